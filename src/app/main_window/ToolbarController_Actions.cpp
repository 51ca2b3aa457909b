/*
 * Carries out the toolbar controls' actions through a table built once: most rows hand the action
 * to the hub under the name the hub knows, some act on the phone, connect or account services
 * directly, and most end with updateToolbar so the strip shows the new state. The voicemail and
 * accounts buttons pop up menus that hang below the button, and a voicemail item carries its
 * account, which voiceMailCall takes back to dial. The speaker mute button's picture is chosen by
 * volume step and redrawn with a level dot only when the step or level differs from what it
 * already shows.
 */
#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Helpers.h"
#include "app/base/Hub.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/main_window/ToolbarController.h"
#include "engine/AccountService.h"
#include "engine/OVConnectService.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Slider.h"
#include "support/Localization.h"
#include "widgets/QXImageButton.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

namespace {

// The actions that the application controller passes on to the call-entry module, and the
// names it knows them by.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kForwarded = {{
    {"toggleDialpad:", "toggleDialpad:"},
    {"toggleVideo:", "toggleVideo:"},
    {"toggleSpeakerPhone:", "toggleSpeakerPhone:"},
    {"missedCallPressed:", "missedCallsPressed:"},
    {"presenceChanged:", "presenceChanged:"},
    {"toggleAutoAnswer:", "toggleAutoAnswer:"},
    {"toggleAnonymous:", "toggleAnonymousCalling:"},
    {"toggleLettersToNumbers:", "toggleLettersToNumbers:"},
}};

// The sender passes through unchanged, so whatever handles the command sees the same control that
// was clicked.
void forward(std::string_view action, platform::Object* sender) {
    hub::performCommand(action, sender);
}

// Senders that are not buttons, such as menu items or null, are left as they are.
void turnOff(platform::Object* sender) {
    if (auto* button = dynamic_cast<platform::Button*>(sender))
        button->setState(platform::OffState);
}

// Dials the account's voicemail address as an audio conversation titled with the localized word
// Voicemail; without a phone, a conversation service, an account or an address it does nothing.
void callVoicemail(const std::shared_ptr<OVAccount>& account) {
    const auto service = currentPhone();
    const auto calls = service ? service->getConversationService() : nullptr;
    if (!calls || !account || account->callVoicemailUri().empty())
        return;
    calls->audioConversation(account->callVoicemailUri(), -1,
                             QXLS("msg.toolbar.call_voicemail", "Voicemail"), account);
}

} // namespace

// Built on the first call and shared by every controller afterwards; the rows keep their own
// copies of the helper lambdas, so those locals are needed only while the table is being built.
const ActionTable<ToolbarController>& ToolbarController::actions() {
    using T = ToolbarController;
    using Row = ActionTable<T>::Row;
    // A button's action, after which the toolbar shows the new state.
    const auto thenUpdate = [](auto step) {
        // The step runs first, so updateToolbar sees the state the step has just changed.
        return [step](T& toolbar, platform::Object* sender) {
            std::invoke(step, toolbar, sender);
            toolbar.updateToolbar();
        };
    };
    // Takes the control's integer value as the new speaker volume; a sender that is not a control,
    // or no phone, changes nothing.
    const auto setVolume = [](T&, platform::Object* sender) {
        const auto service = currentPhone();
        const auto* control = dynamic_cast<platform::Control*>(sender);
        if (service && control)
            service->setSpeakerVolume(control->intValue());
    };
    static const ActionTable<T> table = [&] {
        std::vector<Row> rows;
        // Each of these goes to the hub under its hub name; for example missedCallPressed: is sent
        // as missedCallsPressed: and toggleAnonymous: as toggleAnonymousCalling:.
        for (const auto& [own, hub] : kForwarded)
            rows.emplace_back(own, [own = own, hub = hub](T& toolbar, platform::Object* sender) {
                forward(hub, sender);
                // The missed calls button is set off again after each press, so it never stays
                // shown as on.
                if (own == "missedCallPressed:")
                    turnOff(sender);
                // toggleVideo: is the only forwarded action not followed by updateToolbar; the
                // camera button is set through setVideoState when the video window changes.
                if (own != "toggleVideo:")
                    toolbar.updateToolbar();
            });
        // Not in kForwarded: the desk phone action keeps the same name for the hub.
        rows.emplace_back("toggleDeskphone:", thenUpdate([](T&, platform::Object* sender) {
                              forward("toggleDeskphone:", sender);
                          }));
        // voicemailPressed already ends with updateToolbar, so it is not wrapped.
        rows.emplace_back("voicemailPressed:", &T::voicemailPressed);
        // Only a menu item carries an account, so any other sender is ignored.
        rows.emplace_back("voiceMailCall:", [](T& toolbar, platform::Object* sender) {
            if (auto* item = dynamic_cast<platform::MenuItem*>(sender))
                toolbar.voiceMailCall(*item);
        });
        rows.emplace_back("selectAccounts:", thenUpdate(&T::selectAccounts));
        // When signed in to the connect service, the button's new state decides whether calls
        // bypass the connect account; when not signed in, the hub runs its connection operation
        // for this toolbar instead.
        rows.emplace_back("toggleConnect:", thenUpdate([](T& toolbar, platform::Object* sender) {
                              const auto service = currentPhone();
                              const auto connect =
                                  service ? service->getConnectService() : nullptr;
                              if (connect && connect->isSignedIn()) {
                                  const auto* button = dynamic_cast<platform::Button*>(sender);
                                  connect->setByPassConnectAccountForCall(
                                      button && button->state() == platform::OnState);
                              } else {
                                  hub::connectionServiceOperation(&toolbar);
                              }
                          }));
        // The button's new state is the wanted mute; a sender that is not a button unmutes.
        rows.emplace_back("toggleSpeakerMute:", thenUpdate([](T&, platform::Object* sender) {
                              const auto service = currentPhone();
                              const auto* button = dynamic_cast<platform::Button*>(sender);
                              if (service)
                                  service->muteSpeaker(button &&
                                                       button->state() == platform::OnState);
                          }));
        rows.emplace_back("speakerVolumeChange:", thenUpdate(setVolume));
        // speakerVolumeChange: redraws the strip after setting the volume, while volumeChanged:
        // only sets it.
        rows.emplace_back("volumeChanged:", setVolume);
        // Answered, so respondsToAction reports them, but performing them changes nothing.
        rows.emplace_back("grabCall:", [](T&) {});
        rows.emplace_back("showMore:", [](T&) {});
        return ActionTable<T>(std::move(rows));
    }();
    return table;
}

bool ToolbarController::respondsToAction(std::string_view action) const {
    return actions().responds(action);
}

bool ToolbarController::tryToPerform(std::string_view action, platform::Object* sender) {
    return actions().perform(*this, action, sender);
}

std::vector<std::shared_ptr<OVAccount>> ToolbarController::callableVoicemailAccounts() const {
    // The phone service taken at set-up comes first; before set-up the current phone is asked.
    const auto service = phoneService_ ? phoneService_ : currentPhone();
    const auto accounts = service ? service->getAccountService() : nullptr;
    if (!accounts)
        return {};
    std::vector<std::shared_ptr<OVAccount>> found;
    if (featureOn("show_voicemail_always")) {
        for (const auto& account : accounts->accounts())
            if (account->voicemailEnabled())
                found.push_back(account);
    } else {
        // Without the switch the account service's own list of accounts with new voicemails is
        // used as given.
        found = accounts->accountsWithNewVoiceMails();
    }
    std::erase_if(found, [](const auto& account) { return account->callVoicemailUri().empty(); });
    return found;
}

void ToolbarController::popUpMenu(platform::Menu& menu, platform::View& inView,
                                  const platform::Rect& frame) {
    // The menu hangs from the button's lower left corner, 4 points further down.
    const double below = inView.isFlipped() ? frame.maxY() + 4 : frame.minY() - 4;
    // With no positioning item, the menu's top left sits at the computed point in inView's
    // coordinates.
    menu.popUpMenuPositioningItem(nullptr, {frame.minX(), below}, &inView);
}

void ToolbarController::voicemailPressed(platform::Object* sender) {
    const auto accounts = callableVoicemailAccounts();
    auto* messages = button(messagesTag);
    // One callable account is dialled at once, several open a menu of them, and none only resets
    // the button.
    if (accounts.size() == 1) {
        callVoicemail(accounts.front());
    } else if (accounts.size() > 1 && messages && messages->superview()) {
        platform::Menu menu("voicemails");
        menu.setFont(platform::Font::systemFontOfSize(10));
        for (const auto& account : accounts) {
            // For an account named Office with 2 new voicemails the title reads "Office - (2
            // new)".
            const std::string title =
                platform::formatString(QXLS("msg.toolbar.call_voicemail_x", "%@ - (%i new)"),
                                       account->accountName(), account->newVoiceMailCount());
            auto item = menu.addItemWithTitle(title, "voiceMailCall:", "");
            item->setTarget(this);
            // The account rides in the item as a platform object; voiceMailCall casts it back to
            // OVAccount, and an item holding anything else calls nothing.
            item->setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(
                std::const_pointer_cast<OVAccount>(account))));
        }
        popUpMenu(menu, *messages->superview(), messages->frame());
    }
    // Both the sender and the messages button are set off, so the button does not stay pressed
    // after the menu or the call.
    turnOff(sender ? sender : messages);
    if (messages)
        messages->setState(platform::OffState);
    updateToolbar();
}

void ToolbarController::voiceMailCall(platform::MenuItem& item) {
    callVoicemail(std::dynamic_pointer_cast<OVAccount>(item.representedObject().object()));
}

void ToolbarController::selectAccounts(platform::Object* /*sender*/) {
    auto* accountsButton = button(accountsTag);
    // The menu is placed in theView_'s coordinates, so both the button and the view must exist.
    if (!accountsButton || !theView_)
        return;
    // The button shows as on only while the menu is open for choosing.
    accountsButton->setState(platform::OnState);
    platform::Menu menu("accounts menu");
    menu.setFont(platform::Font::menuFontOfSize(12));
    Helpers::instance().accountOptions(menu, PrimaryModuleController::sharedController(), false);
    // The button's frame is in its superview's coordinates; converting it lets the menu hang
    // correctly in theView_ even when the button sits in a nested view.
    const platform::Rect frame =
        accountsButton->superview()
            ? theView_->convertRectFromView(accountsButton->frame(), accountsButton->superview())
            : accountsButton->frame();
    popUpMenu(menu, *theView_, frame);
    accountsButton->setState(platform::OffState);
}

void ToolbarController::updateSpeakerMuteImage(int level) {
    if (!speakerMute_)
        return;
    const auto service = phoneService_ ? phoneService_ : currentPhone();
    const bool muted = !service || service->speakerMuted();
    // Volume maps to pictures in bands of 35: a volume of 0 to 34 gives speakerVolume_1, 35 to 69
    // speakerVolume_2, 70 to 104 speakerVolume_3; muted, or no phone, is step 0 with level 0.
    const int step = muted ? 0 : service->speakerVolume() / 35 + 1;
    // The picture shown already is not drawn again.
    const std::pair<int, int> shown{step, muted ? 0 : level};
    // The cache counts only while an image is set, so a cleared image is drawn again even for an
    // unchanged step and level.
    if (speakerMuteShown_ == shown && speakerMute_->image())
        return;
    speakerMuteShown_ = shown;
    if (muted) {
        speakerMute_->setImage(platform::Image::imageNamed("speakerVolume_0"));
        return;
    }
    const auto base = platform::Image::imageNamed("speakerVolume_" + std::to_string(step));
    // A missing picture for the step leaves the button without an image.
    speakerMute_->setImage(base ? drawIndicator(*base, level) : nullptr);
}

std::shared_ptr<platform::Image> ToolbarController::drawIndicator(const platform::Image& image,
                                                                  int level) {
    const platform::Size size = image.size();
    auto drawn = std::make_shared<platform::Image>(size);
    drawn->lockFocus();
    image.drawInRect(platform::Rect(0, 0, size.width, size.height));
    // A 10-point grey well with a darker outline is drawn at x 0, y height-10 of the new image.
    const platform::Rect well(0, size.height - 10, 10, 10);
    platform::BezierPath grey = platform::BezierPath::bezierPathWithOvalInRect(well);
    platform::Color::colorWithCalibratedWhite(0.6, 1).setFill();
    grey.fill();
    platform::Color::colorWithCalibratedWhite(0.4, 1).setStroke();
    grey.stroke();
    // The level sets the dot's diameter, rounding up by tens: level 0 gives no dot, 1 to 10 gives
    // 1, 45 gives 5, and 100 gives 10, which fills the well; out-of-range levels are clamped
    // first.
    const int diameter = (std::clamp(level, 0, 100) + 9) / 10;
    if (diameter > 0) {
        // The dot is centred on the well's centre (5, height-5) to within the half point lost by
        // integer halving.
        const platform::Rect dot(5 - diameter / 2, size.height - 5 - diameter / 2, diameter,
                                 diameter);
        platform::Color::colorWithCalibratedRed(0.2, 0.8, 0.2, 1).setFill();
        platform::BezierPath::bezierPathWithOvalInRect(dot).fill();
    }
    drawn->unlockFocus();
    return drawn;
}
