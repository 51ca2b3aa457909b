/*
 * Carries out the module's toolbar and menu commands, each first recorded by its action name
 * through record. Toggles driven by a button or menu item read the sender's own state through
 * senderIsOn. The engine's call options are flipped by toggleCallOption, which reads and writes
 * them through member pointers on the phone's conversation service. The dialpad goes into the
 * owner's module stack or into a shared window, as the brand says, and the keyboard then returns
 * to a call view or the call entry. validateToggle keeps the toggles' menu items in step with the
 * engine's state.
 */
#include "app/main_window/PrimaryModuleCommands.h"

#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "app/calls/CallModuleController.h"
#include "app/calls/VideoWindow.h"
#include "app/history/HistoryListController.h"
#include "app/main_window/DialpadViewController.h"
#include "app/main_window/DialpadWindowController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/main_window/ToolbarController.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/PhoneService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "support/Localization.h"
#include "support/Notifications.h"

namespace {

// The state a toggle's sender asks for: a button's or menu item's own state.
bool senderIsOn(platform::Object* sender) {
    // A button is checked before a menu item; any other sender, null included, counts as asking
    // for off, since both casts then give null.
    if (auto* button = dynamic_cast<platform::Button*>(sender))
        return button->state() == platform::OnState;
    if (auto* item = dynamic_cast<platform::MenuItem*>(sender))
        return item->state() == platform::OnState;
    return false;
}

} // namespace

PrimaryModuleCommands::~PrimaryModuleCommands() = default;

void PrimaryModuleCommands::toggleDialpad(platform::Object* sender) {
    record("toggleDialpad:");
    const bool show = senderIsOn(sender);
    // The brand's "attachToMainWindow" on means the floating window beside the main window.
    const bool floating = hub::brand()["Dialpad"]["attachToMainWindow"].boolValue();
    // Docked: the view joins or leaves the module stack. Floating: showing brings up the shared
    // window, while hiding closes it only when one exists, so hiding never creates a window.
    if (!floating)
        showDockedDialpad(show);
    else if (show)
        DialpadWindowController::sharedController().showWindow(sender);
    else if (DialpadWindowController::dialpadExist())
        DialpadWindowController::sharedController().close();
    // Runs on every path, so the keyboard leaves the dialpad whether it was shown or hidden.
    giveFocusBack();
}

// The dialpad joins the bottom of the module's stack, or leaves it.
void PrimaryModuleCommands::showDockedDialpad(bool show) {
    // Checking _dockedDialpad turns a repeated show or hide into no change, so at most one docked
    // dialpad exists.
    if (show && !_dockedDialpad) {
        _dockedDialpad = std::make_shared<DialpadViewController>();
        // Index 100 lies past the end of any stack of up to 100 views, so addView appends the
        // dialpad and it is laid out at the bottom.
        _owner.addView(_dockedDialpad->view(), 100);
    } else if (!show && _dockedDialpad) {
        _owner.removeView(_dockedDialpad->view());
        // The controller is dropped only after its view left the stack, so the next show builds a
        // fresh one.
        _dockedDialpad.reset();
    }
}

// A call's view takes the keyboard back when there is one; the call entry otherwise.
void PrimaryModuleCommands::giveFocusBack() {
    // The call module is asked only when its shared controller already exists; the &&
    // short-circuits, so this never creates one.
    const bool callTookFocus =
        CallModuleController::sharedControllerExists() &&
        CallModuleController::sharedController().makeCallViewFirstResponder();
    if (!callTookFocus)
        hub::focusCallEntry();
}

void PrimaryModuleCommands::toggleSpeakerPhone(platform::Object* sender) {
    record("toggleSpeakerPhone:");
    const bool on = senderIsOn(sender);
    // The speaker is set only when a phone exists, but the notification below is posted either
    // way, carrying the requested state under SpeakerPhoneEnabled.
    if (auto phone = currentPhone())
        phone->enableSpeaker(on);
    platform::Value::Dictionary info;
    info.emplace(std::string(SpeakerPhoneEnabled), platform::Value(on));
    platform::NotificationCenter::defaultCenter().postNotificationName(
        SpeakerPhoneEnabledNotification, nullptr, platform::Value(std::move(info)));
}

void PrimaryModuleCommands::toggleVideo(platform::Object* sender) {
    record("toggleVideo:");
    ToolbarController::sharedController().setupToolbarVideoButton();
    VideoWindow& window = VideoWindow::sharedVideoWindow();
    // A button asks for the state it shows; anything else (a menu item) turns the window over.
    const auto* button = dynamic_cast<platform::Button*>(sender);
    const bool show = button ? button->state() == platform::OnState : !window.isVisible();
    if (show) {
        window.orderFront(sender);
        window.makeKeyWindow();
    } else {
        window.close();
    }
    // Refreshed after the window changed, so the toolbar's video button can follow the window.
    hub::updateToolbar();
}

void PrimaryModuleCommands::toggleCallOption(const char* action,
                                             bool (ConversationService::*on)() const,
                                             void (ConversationService::*set)(bool)) {
    record(action);
    if (auto calls = conversationService()) {
        ((*calls).*set)(!((*calls).*on)());
        hub::updateToolbar();
    }
}

void PrimaryModuleCommands::toggleDeskphone() {
    toggleCallOption("toggleDeskphone:", &ConversationService::usingDeskphone,
                     &ConversationService::setUseDeskphone);
}

void PrimaryModuleCommands::toggleAnonymousCalling() {
    // These action strings must match, spelling included, the ones validateToggle compares, or the
    // menu item would no longer show this option.
    toggleCallOption("togglAnonymousCalling:", &ConversationService::anonymous,
                     &ConversationService::setAnonymous);
}

void PrimaryModuleCommands::toggleAutoAnswer() {
    toggleCallOption("togglAutoAnswer:", &ConversationService::autoAnswer,
                     &ConversationService::setAutoAnswer);
}

void PrimaryModuleCommands::toggleLettersToNumbers() {
    toggleCallOption("togglLettersToNumbers:", &ConversationService::lettersToNumbers,
                     &ConversationService::setLettersToNumbers);
}

void PrimaryModuleCommands::voiceMailPressed() {
    record("voiceMailPressed:");
}

void PrimaryModuleCommands::missedCallsPressed() {
    record("missedCallsPressed:");
    // The history list, only if it exists, is filtered to missed calls with an empty search text;
    // every history entry is then marked reviewed and the history tab shown.
    if (auto* history = HistoryListController::sharedHistoryListController())
        history->filterChanged("", HistoryListController::kindMissed);
    if (auto phone = currentPhone())
        phone->getCallHistoryService()->setReviewedAll();
    FunctionModuleController::sharedController().displayTab("history", true);
}

std::optional<bool> PrimaryModuleCommands::validateToggle(platform::MenuItem& item,
                                                          std::string_view action) const {
    const auto calls = conversationService();
    auto show = [&](bool on) { item.setState(on ? platform::OnState : platform::OffState); };
    // For these three options the check mark shows the engine's value and the item is enabled
    // while the service is available; with no service the item is disabled and its state left as
    // it was.
    if (action == "togglAnonymousCalling:" || action == "togglAutoAnswer:" ||
        action == "togglLettersToNumbers:") {
        if (!calls)
            return false;
        show(action == "togglAnonymousCalling:" ? calls->anonymous()
             : action == "togglAutoAnswer:"     ? calls->autoAnswer()
                                                : calls->lettersToNumbers());
        return calls->isAvailable();
    }
    // The video item changes its title, not its state, and is always enabled; the window is looked
    // at only when one exists, so validating never creates it.
    if (action == "toggleVideo:") {
        const bool shown = VideoWindow::videoWindowExist() && VideoWindow::sharedVideoWindow().isVisible();
        item.setTitle(shown ? QXLS("msg.toolbar.camera.menuoff", "Turn off video display")
                            : QXLS("msg.toolbar.camera.menu", "Turn on video display"));
        return true;
    }
    if (action == "toggleDeskphone:") {
        if (!calls)
            return false;
        show(calls->usingDeskphone());
        // The check mark shows the engine's value, but whether the item may be chosen depends on
        // deskphoneAvailable, not on the service.
        return deskphoneAvailable();
    }
    // Any other action is left to the caller, which for the controller means the dial menu.
    return std::nullopt;
}

// The deskphone can be used with a subscription address set and an enabled call account.
bool PrimaryModuleCommands::deskphoneAvailable() {
    const auto phone = currentPhone();
    if (!phone)
        return false;
    const auto uri = SettingPath<std::string>("preferences/devices/deskphoneSubscriptionUri")
                         .read(phone->getPreferenceSettings());
    const auto account = phone->getAccountService()->defaultAccount(OVAccount::featureCall);
    // Both conditions are needed: a set subscription URI with a disabled default call account
    // answers false, as does having no call account at all.
    return !uri.empty() && account && account->status() == OVAccount::statusEnabled;
}

std::shared_ptr<ConversationService> PrimaryModuleCommands::conversationService() {
    const auto phone = currentPhone();
    return phone ? phone->getConversationService() : nullptr;
}
