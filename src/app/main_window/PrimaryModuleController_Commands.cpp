/*
 * Runs the toolbar and menu toggle commands of the primary module and keeps their menu items in
 * step. Each command first appends its action name to _performedCommands. It then takes the wanted
 * state from the sender, or flips the conversation service's current setting, applies it to the
 * dialpad, speaker, video window or call options, and refreshes the toolbar. validateToggle sets
 * check marks and titles for the same actions and returns an enabled flag, or nullopt for actions
 * it does not handle. The conversation service is looked up again through the startup service's
 * phone service on every call, so with no phone the option commands and checks do nothing or
 * disable.
 */
#include "app/base/SettingPath.h"
#include "app/calls/CallModuleController.h"
#include "app/calls/VideoWindow.h"
#include "app/core/AppController.h"
#include "app/history/HistoryListController.h"
#include "app/main_window/DialpadViewController.h"
#include "app/main_window/DialpadWindowController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/main_window/ToolbarController.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/PhoneService.h"
#include "engine/PresenceService.h"
#include "engine/StartupService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "support/PresenceMessageTranslator.h"

namespace {

// The state a toggle's sender asks for: a button's or menu item's own state.
bool senderIsOn(platform::Object* sender) {
    // A null sender or one that is neither a button nor a menu item falls through to false, so
    // such a toggle always hides or turns off.
    if (auto* button = dynamic_cast<platform::Button*>(sender))
        return button->state() == platform::OnState;
    if (auto* item = dynamic_cast<platform::MenuItem*>(sender))
        return item->state() == platform::OnState;
    return false;
}

// Shared by the option toggles below; does nothing while no application controller exists.
void updateToolbar() {
    if (auto* controller = AppController::sharedAppController())
        controller->updateToolbar();
}

} // namespace

// Shows or hides the dialpad either as the floating window or as a view docked in this module,
// chosen by the brand setting read below, then hands keyboard focus back.
void PrimaryModuleController::toggleDialpad(platform::Object* sender) {
    _performedCommands.emplace_back("toggleDialpad:");
    const bool show = senderIsOn(sender);
    auto* app = AppController::sharedAppController();
    // The brand's "attachToMainWindow" on means the floating window beside the main window.
    const bool floating = app && app->brandDict()["Dialpad"]["attachToMainWindow"].boolValue();
    if (floating) {
        if (show)
            DialpadWindowController::sharedController().showWindow(sender);
        else if (DialpadWindowController::dialpadExist())
            DialpadWindowController::sharedController().close();
    } else if (show) {
        // The guard keeps a second docked view from being added when the dialpad is already shown.
        if (!_dockedDialpad) {
            _dockedDialpad = std::make_shared<DialpadViewController>();
            addView(_dockedDialpad->view(), 100);
        }
    } else if (_dockedDialpad) {
        removeView(_dockedDialpad->view());
        // Dropping the controller after removing its view means the next show builds a fresh one.
        _dockedDialpad.reset();
    }
    // sharedController() is reached only when sharedControllerExists() is true; if there is no
    // call module or it declines focus, the call entry field takes it.
    const bool callTookFocus =
        CallModuleController::sharedControllerExists() &&
        CallModuleController::sharedController().makeCallViewFirstResponder();
    if (!callTookFocus && app)
        app->setCallEntryFieldFocus();
}

void PrimaryModuleController::toggleSpeakerPhone(platform::Object* sender) {
    _performedCommands.emplace_back("toggleSpeakerPhone:");
    const bool on = senderIsOn(sender);
    // The speaker is switched only when a phone service exists, but the notification below is
    // posted either way with the requested state under the SpeakerPhoneEnabled key.
    if (auto phone = StartupService::instance().phoneService())
        phone->enableSpeaker(on);
    platform::Value::Dictionary info;
    info.emplace(std::string(SpeakerPhoneEnabled), platform::Value(on));
    platform::NotificationCenter::defaultCenter().postNotificationName(
        SpeakerPhoneEnabledNotification, nullptr, platform::Value(std::move(info)));
}

void PrimaryModuleController::toggleVideo(platform::Object* sender) {
    _performedCommands.emplace_back("toggleVideo:");
    ToolbarController::sharedController().setupToolbarVideoButton();
    VideoWindow& window = VideoWindow::sharedVideoWindow();
    // A button asks for the state it shows; anything else (a menu item) turns the window over.
    const auto* button = dynamic_cast<platform::Button*>(sender);
    // Example: a menu item chosen while the window is visible gives show false, so the window
    // closes; a button in the on state always brings it to the front and makes it key.
    const bool show = button ? button->state() == platform::OnState : !window.isVisible();
    if (show) {
        window.orderFront(sender);
        window.makeKeyWindow();
    } else {
        window.close();
    }
    if (AppController* app = AppController::sharedAppController())
        app->updateToolbar();
}

void PrimaryModuleController::toggleDeskphone(platform::Object* /*sender*/) {
    _performedCommands.emplace_back("toggleDeskphone:");
    // These option toggles ignore the sender and invert the service's current value; the toolbar
    // is refreshed only when a conversation service exists.
    if (auto calls = conversationService()) {
        calls->setUseDeskphone(!calls->usingDeskphone());
        updateToolbar();
    }
}

// Only records the command; it has no other effect.
void PrimaryModuleController::voiceMailPressed(platform::Object* /*sender*/) {
    _performedCommands.emplace_back("voiceMailPressed:");
}

void PrimaryModuleController::missedCallsPressed(platform::Object* /*sender*/) {
    _performedCommands.emplace_back("missedCallsPressed:");
    // Missed calls: the history list is filtered to the missed kind with empty search text, every
    // history entry is marked reviewed, and the history tab is shown.
    if (auto* history = HistoryListController::sharedHistoryListController())
        history->filterChanged("", HistoryListController::kindMissed);
    if (auto phone = StartupService::instance().phoneService())
        phone->getCallHistoryService()->setReviewedAll();
    FunctionModuleController::sharedController().displayTab("history", true);
}

void PrimaryModuleController::togglAnonymousCalling(platform::Object* /*sender*/) {
    _performedCommands.emplace_back("togglAnonymousCalling:");
    if (auto calls = conversationService()) {
        calls->setAnonymous(!calls->anonymous());
        updateToolbar();
    }
}

void PrimaryModuleController::togglAutoAnswer(platform::Object* /*sender*/) {
    _performedCommands.emplace_back("togglAutoAnswer:");
    if (auto calls = conversationService()) {
        calls->setAutoAnswer(!calls->autoAnswer());
        updateToolbar();
    }
}

void PrimaryModuleController::togglLettersToNumbers(platform::Object* /*sender*/) {
    _performedCommands.emplace_back("togglLettersToNumbers:");
    if (auto calls = conversationService()) {
        calls->setLettersToNumbers(!calls->lettersToNumbers());
        updateToolbar();
    }
}

// Validates with the item's own action.
std::optional<bool> PrimaryModuleController::validateToggle(platform::MenuItem& item) const {
    return validateToggle(item, item.action());
}

// Returns nullopt for actions it does not know, so the caller can go on to other checks; for known
// ones it may set the item's state or title and returns whether it is enabled.
std::optional<bool> PrimaryModuleController::validateToggle(platform::MenuItem& item,
                                                            std::string_view action) const {
    const auto calls = conversationService();
    auto show = [&](bool on) { item.setState(on ? platform::OnState : platform::OffState); };
    if (action == "togglAnonymousCalling:" || action == "togglAutoAnswer:" ||
        action == "togglLettersToNumbers:") {
        // With no conversation service the item is disabled and its check state is left as it was.
        if (!calls)
            return false;
        // The nested conditional reads the getter that matches the action.
        show(action == "togglAnonymousCalling:" ? calls->anonymous()
             : action == "togglAutoAnswer:"     ? calls->autoAnswer()
                                                : calls->lettersToNumbers());
        // Enabled depends on the service's availability, not on whether the option is on.
        return calls->isAvailable();
    }
    if (action == "toggleVideo:") {
        // videoWindowExist() is checked first so no video window is fetched just to build a title;
        // the title offers the opposite of what is shown now.
        const bool shown = VideoWindow::videoWindowExist() && VideoWindow::sharedVideoWindow().isVisible();
        item.setTitle(shown ? QXLS("msg.toolbar.camera.menuoff", "Turn off video display")
                            : QXLS("msg.toolbar.camera.menu", "Turn on video display"));
        return true;
    }
    if (action == "toggleDeskphone:") {
        if (!calls)
            return false;
        // The check mark is set before the phone checks, so it reflects the setting even when the
        // item ends up disabled.
        show(calls->usingDeskphone());
        const auto phone = StartupService::instance().phoneService();
        if (!phone)
            return false;
        const auto uri = SettingPath<std::string>("preferences/devices/deskphoneSubscriptionUri")
                             .read(phone->getPreferenceSettings());
        const auto account = phone->getAccountService()->defaultAccount(OVAccount::featureCall);
        // Enabled only when a deskphone subscription URI is configured and the default call
        // account is enabled; an empty URI alone disables it.
        return !uri.empty() && account &&
               account->status() == OVAccount::statusEnabled;
    }
    return std::nullopt;
}

// Null when there is no phone service; every caller checks for that.
std::shared_ptr<ConversationService> PrimaryModuleController::conversationService() const {
    const auto phone = StartupService::instance().phoneService();
    return phone ? phone->getConversationService() : nullptr;
}
