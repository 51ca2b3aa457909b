/*
 * Connects the app controller to the phone engine's services and turns their callbacks into
 * window, dock, toolbar and status-message changes. attachEventHubServices fills each service
 * field and makes the controller its delegate; detachEventHubServices undoes that and empties the
 * fields. Most handlers use a held field when there is one and otherwise ask currentPhone(), so
 * they still work before attach or after detach. Chat and file-transfer window controllers live in
 * registers kept here and are released on a later run-loop pass. Presence requests queue while the
 * request window is visible, and toolbar commands are forwarded to PrimaryModuleController.
 */
#include "app/base/DockController.h"
#include "app/base/Features.h"
#include "app/base/SettingPath.h"
#include "app/calls/VideoWindow.h"
#include "app/contacts/ContactOperations.h"
#include "app/core/MessageArea.h"
#include "app/core/AppController.h"
#include "app/core/AutoUpdateController.h"
#include "app/core/NotificationController.h"
#include "app/hosted/ConnectInviteFriendsWindowController.h"
#include "app/hosted/ConnectServiceWindowController.h"
#include "app/main_window/DialpadWindowController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/main_window/ToolbarController.h"
#include "app/messaging/ChatInvitationWindowController.h"
#include "app/messaging/FileTransferWindowController.h"
#include "app/messaging/IMWindowController.h"
#include "app/messaging/PresenceRequestWindowController.h"
#include "app/pab/PabContactOperations.h"
#include "engine/OVAutoUpdateModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/Application.h"
#include "platform/kit/Toolbar.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "support/TextExtensions.h"

#include <algorithm>
#include <cctype>

namespace {

// How long a deskphone message that clears itself stays.
constexpr platform::TimeInterval deskphoneMessageDuration = 7.0;
// The pause before a hidden toolbar comes back to show a new voicemail count.
constexpr platform::TimeInterval showToolbarDelay = 0.5;

// Posted with the account as its object, by accountRemoved and by accountStatusChanged, for XMPP
// accounts only.
constexpr std::string_view GroupChatSessionsInvalidated = "GroupChatSessionsInvalidated";

// Keeps the service in its field (the one already held wins) and listens to it.
template <class Service>
void take(std::shared_ptr<Service>& field, std::shared_ptr<Service> service,
          AppController* controller) {
    // A service already held wins over the one offered, so calling attach again never swaps
    // services. The second check reads the field rather than the argument, so the delegate is set
    // on whichever service ends up held, and nothing is set when both are empty.
    if (!field) {
        field = std::move(service);
    }
    if (field) {
        field->setDelegate(controller);
    }
}

// Letting a service go, in three steps: delegate removed, released, cleared.
template <class Service> void release(std::shared_ptr<Service>& field, AppController* controller) {
    // The delegate is removed before the reference is dropped, so the service stops calling this
    // controller even if another owner keeps it alive.
    if (field) {
        field->removeDelegate(controller);
    }
    field.reset();
}

// Every "%s" in the text, of either case, replaced by the replacement.
std::string replacingTokenIgnoringCase(std::string text, const std::string& replacement) {
    // Each '%' is checked for a following 's' or 'S'. Example: "u=%S&x" with "ab" gives "u=ab&x";
    // at then moves past "ab", so a "%s" inside the replacement is never expanded. A '%' at the
    // very end, or one followed by another letter, is left as it is.
    std::size_t at = 0;
    while ((at = text.find('%', at)) != std::string::npos) {
        if (at + 1 < text.size() && std::tolower(static_cast<unsigned char>(text[at + 1])) == 's') {
            text.replace(at, 2, replacement);
            at += replacement.size();
        } else {
            ++at;
        }
    }
    return text;
}

// The first web tab's address as the hosted service gives it: the signed-in user's own,
// kept with that user's settings, never another user's.
void storeWebBrowserURL(const std::shared_ptr<PhoneService>& phone, const std::string& url) {
    // With no phone service nothing is written; the value goes into the phone's user settings, not
    // the shared defaults.
    if (phone)
        SettingPath<std::string>("webBrowser/url1").write(phone->getUserSettings(), url, true);
}

// The dialpad shows the phone status too; it reads it again.
void refreshDialpadPhoneStatus() {
    // Checked first, so sharedController() is only reached when a dialpad exists.
    if (!DialpadWindowController::dialpadExist()) {
        return;
    }
    const auto service = DialpadWindowController::sharedController().phoneStatusService();
    if (const auto status = service ? service->status() : nullptr) {
        status->refresh();
    }
}

// A muted microphone outranks every presence state. Otherwise the status number picks the mode:
// for example 2 or 3 give away, 5 or 6 give dnd, and 0 or any value above 7 gives available.
std::string_view dockModeFor(const PresenceInfoModifier& presence, bool micMuted) {
    if (micMuted) {
        return AM_onCallMuted;
    }
    switch (static_cast<int>(presence.status())) {
    case 1:
        return AM_busy;
    case 2:
    case 3:
        return AM_away;
    case 4:
        return AM_onCall;
    case 5:
    case 6:
        return AM_dnd;
    case 7:
        return AM_offline;
    default:
        return AM_available;
    }
}

// Lets an object go on the next pass of the run loop: the call that dropped it may come from
// inside the object itself.
void releaseLater(std::shared_ptr<platform::Object> object) {
    // The lambda's capture holds a reference until the queued block has run and been discarded, so
    // the last release happens after the current call stack has unwound. A null object queues
    // nothing.
    if (object) {
        platform::RunLoop::main().performInModes([object = std::move(object)] {},
                                                 platform::commonModes());
    }
}

} // namespace

// The held phone service is preferred over the current one; with neither, the method returns and
// no field changes. Each service goes through take, so a repeat call keeps what is already held.
// Accounts listed now get the controller as delegate here; accounts that appear later get it in
// accountAdded.
void AppController::attachEventHubServices() {
    const auto phone = _phoneService ? _phoneService : currentPhone();
    if (!phone) {
        return;
    }
    take(_phoneService, phone, this);
    take(_accountService, phone->getAccountService(), this);
    if (_accountService) {
        for (const auto& account : _accountService->accounts()) {
            account->setDelegate(this);
        }
    }
    take(_phoneStatusService, phone->getPhoneStatusService(), this);
    take(_imService, phone->getIMService(), this);
    take(_fileTransferService, phone->getFileTransferService(), this);
    take(_presenceService, phone->getPresenceService(), this);
    take(_notificationService, phone->getNotificationService(), this);
    take(_conversationService, phone->getConversationService(), this);
    // The window service and the connect account model are made with create(), not taken from the
    // phone; passing nullptr when the field is set keeps take from building a second instance only
    // to discard it.
    take(_windowService, _windowService ? nullptr : OVWindowService::create(), this);
    take(_remoteVideoService, phone->getRemoteVideoService(), this);
    take(_deskphoneService, phone->getDeskphoneService(), this);
    // With the feature off, the connect service and its model stay empty, and handlers that check
    // them do nothing.
    if (featureOn("connectServiceEnabled")) {
        take(_connectService, phone->getConnectService(), this);
        take(_connectAccountModel, _connectAccountModel ? nullptr : OVConnectAccountModel::create(),
             this);
    }
}

void AppController::detachEventHubServices() {
    // The pending toolbar timer's block calls back into this controller, so it is cancelled before
    // anything is released.
    if (_showToolbarTimer) {
        _showToolbarTimer->invalidate();
        _showToolbarTimer.reset();
    }
    // The account delegates are removed while _accountService still lists the accounts; after its
    // release the list could no longer be read through the field.
    if (_accountService) {
        for (const auto& account : _accountService->accounts()) {
            account->removeDelegate(this);
        }
    }
    release(_accountService, this);
    release(_phoneService, this);
    release(_phoneStatusService, this);
    release(_imService, this);
    release(_fileTransferService, this);
    release(_presenceService, this);
    release(_notificationService, this);
    release(_conversationService, this);
    release(_windowService, this);
    release(_remoteVideoService, this);
    // The engine's stop lets these two go last.
    release(_deskphoneService, this);
    release(_connectAccountModel, this);
    release(_connectService, this);
}

// Forwarding actions.

void AppController::toggleDialpad(platform::Object* sender) {
    // This action and the nine after it hand the sender unchanged to the shared
    // PrimaryModuleController; no state of this controller changes.
    PrimaryModuleController::sharedController().toggleDialpad(sender);
}

void AppController::toggleSpeakerPhone(platform::Object* sender) {
    PrimaryModuleController::sharedController().toggleSpeakerPhone(sender);
}

void AppController::toggleVideo(platform::Object* sender) {
    PrimaryModuleController::sharedController().toggleVideo(sender);
}

void AppController::toggleDeskphone(platform::Object* sender) {
    PrimaryModuleController::sharedController().toggleDeskphone(sender);
}

void AppController::voiceMailPressed(platform::Object* sender) {
    PrimaryModuleController::sharedController().voiceMailPressed(sender);
}

void AppController::missedCallsPressed(platform::Object* sender) {
    PrimaryModuleController::sharedController().missedCallsPressed(sender);
}

void AppController::presenceChanged(platform::Object* sender) {
    PrimaryModuleController::sharedController().presenceChanged(sender);
}

void AppController::toggleAnonymousCalling(platform::Object* sender) {
    PrimaryModuleController::sharedController().togglAnonymousCalling(sender);
}

void AppController::toggleAutoAnswer(platform::Object* sender) {
    PrimaryModuleController::sharedController().togglAutoAnswer(sender);
}

void AppController::toggleLettersToNumbers(platform::Object* sender) {
    PrimaryModuleController::sharedController().togglLettersToNumbers(sender);
}

void AppController::startFocusConference(platform::Object* /*sender*/) {
    // The held conversation service is used, else the current phone's; with neither, nothing
    // happens.
    const auto phone = _phoneService ? _phoneService : currentPhone();
    const auto conversations = _conversationService
                                   ? _conversationService
                                   : (phone ? phone->getConversationService() : nullptr);
    if (conversations) {
        conversations->conferenceFocusConversation();
    }
}

void AppController::findFriends(platform::Object* /*sender*/) {
    // The model is empty when connectServiceEnabled is off or before attach, and then the action
    // does nothing.
    if (_connectAccountModel) {
        _connectAccountModel->findFriends();
    }
}

void AppController::showToolBarCallback(platform::Object* /*sender*/) {
    if (_appWindow) {
        // The call toggles, so it hides a visible toolbar; the voicemail timer checks visibility
        // before calling it.
        _appWindow->toggleToolbarShown(nullptr);
    }
}

void AppController::connectionServiceOperation(platform::Object* sender) {
    if (!_connectAccountModel) {
        return;
    }
    // A toolbar sender never signs out: it falls through to sign in or sign up. Any other sender
    // signs out first when the model offers it. Example: a toolbar press with showSignOut true but
    // showSignIn and showSignUp false does nothing.
    const bool fromToolbar = dynamic_cast<ToolbarController*>(sender) != nullptr;
    if (!fromToolbar && _connectAccountModel->showSignOut()) {
        // Closing takes each window out of the register, so walk a copy.
        const auto controllers = _imWindowControllers;
        for (const auto& controller : controllers) {
            // Entries of the copy that aren't IM window controllers are skipped; chat windows
            // close before the sign-out runs.
            if (auto* window = dynamic_cast<IMWindowController*>(controller.get())) {
                window->close();
            }
        }
        _connectAccountModel->signOut();
    } else if (_connectAccountModel->showSignIn()) {
        _connectAccountModel->signIn();
    } else if (_connectAccountModel->showSignUp()) {
        _connectAccountModel->signUp();
    }
}

bool AppController::performEventHubAction(std::string_view action, platform::Object* sender) {
    // The toolbar and hub commands of the action table; other commands are refused here.
    static constexpr std::string_view hubActions[] = {
        "toggleDialpad:",          "toggleSpeakerPhone:",   "toggleVideo:",
        "toggleDeskphone:",        "voiceMailPressed:",     "missedCallsPressed:",
        "presenceChanged:",        "toggleAnonymousCalling:", "toggleAutoAnswer:",
        "toggleLettersToNumbers:", "startFocusConference:", "findFriends:",
        "showToolBarCallback:",    "connectionServiceOperation:", "showMainWindow:",
    };
    // The match is on the full text, colon included, so "toggleDialpad" without it is refused.
    // Only the listed names reach the action table, so its other entries can't be triggered
    // through this method.
    if (std::find(std::begin(hubActions), std::end(hubActions), action) == std::end(hubActions))
        return false;
    return actions().perform(*this, action, sender);
}

std::shared_ptr<PresenceRequest> AppController::nextPresenceRequest() {
    // Entries come off the front, so requests leave in arrival order; entries that aren't
    // PresenceRequest are dropped along the way. Null is returned once the queue is empty.
    while (!_presenceRequests.empty()) {
        auto request = std::dynamic_pointer_cast<PresenceRequest>(_presenceRequests.front());
        _presenceRequests.erase(_presenceRequests.begin());
        if (request) {
            return request;
        }
    }
    return nullptr;
}

void AppController::removeIMWindowController(IMWindowController* controller) {
    // A forced shutdown closes every window itself and needs the register whole meanwhile.
    if (_forceShutDown || !controller) {
        return;
    }
    // Matched by raw pointer, so an unknown controller, or a second call for one already removed,
    // finds nothing and changes nothing.
    const auto it = std::find_if(_imWindowControllers.begin(), _imWindowControllers.end(),
                                 [&](const auto& entry) { return entry.get() == controller; });
    if (it != _imWindowControllers.end()) {
        auto removed = std::move(*it);
        _imWindowControllers.erase(it);
        // Out of the register now but released on the next run-loop pass, since this call can come
        // from inside the controller's own close.
        releaseLater(std::move(removed));
    }
}

void AppController::fileTransferCompleted(const std::shared_ptr<FileTransferRequest>& request) {
    if (_forceShutDown || !request) {
        return;
    }
    // The request knows its delegate only as a FileTransferRequestPro; each register entry is cast
    // to FileTransferWindowController and compared through that interface, so the match is the
    // window controller serving this request.
    const auto* delegate = request->delegate();
    const auto it = std::find_if(
        _fileTransferRequests.begin(), _fileTransferRequests.end(), [&](const auto& entry) {
            const auto* controller = dynamic_cast<FileTransferWindowController*>(entry.get());
            return controller && static_cast<const FileTransferRequestPro*>(controller) == delegate;
        });
    if (it != _fileTransferRequests.end()) {
        auto removed = std::move(*it);
        _fileTransferRequests.erase(it);
        // The report comes from inside the window's controller.
        releaseLater(std::move(removed));
    }
}

// Messaging.

void AppController::imSessionAdded(const std::shared_ptr<IMSession>& session) {
    if (!session) {
        return;
    }
    // One window controller per session; the register keeps it alive until
    // removeIMWindowController takes it out.
    auto controller = std::make_shared<IMWindowController>(session);
    // The first chat window opens in the middle of the screen, the next ones cascade from it.
    if (_imWindowControllers.empty()) {
        _imWindowCascadePoint = platform::Point();
        controller->window()->center();
    }
    // Each cascade returns the point for the next window, so the stored point moves on with every
    // session and restarts from the centred window once the register is empty.
    _imWindowCascadePoint = controller->window()->cascadeTopLeftFromPoint(_imWindowCascadePoint);
    _imWindowControllers.push_back(controller);
    _imSessions.push_back(session);
    // Pending participants are only used by a group chat; a one-to-one session leaves them waiting
    // for a later group session.
    if (session->isGroupChat() && !_participantsToAdd.empty()) {
        // Contacts as they are; an address stands for the contact that holds it.
        std::vector<std::shared_ptr<OVEntity>> contacts =
            contactSelectionFromValue(platform::Value(_participantsToAdd));
        auto phone = currentPhone();
        // String values are looked up as addresses and only the first match is added; an address
        // with no match is dropped, and without a phone no string is resolved.
        for (const auto& value : _participantsToAdd) {
            if (value.isString() && phone) {
                const auto found = phone->getContactManager()->lookup("", *value.string(), "");
                if (!found.empty()) {
                    contacts.push_back(found.front());
                }
            }
        }
        controller->addParticipants(contacts);
        // Cleared once used, so the next group session starts with no pending participants.
        _participantsToAdd.clear();
    }
}

void AppController::imSessionRemoved(const std::shared_ptr<IMSession>& session) {
    if (!session) {
        return;
    }
    // The window controller is found through the session's delegate; a session whose delegate
    // isn't one still leaves _imSessions below unless a forced shutdown is under way.
    auto* controller = dynamic_cast<IMWindowController*>(session->delegate());
    platform::Window* window = controller ? controller->window() : nullptr;
    if (window && window->isVisible()) {
        controller->sessionTerminated();
    }
    // During a forced shutdown the session is left in _imSessions.
    if (_forceShutDown) {
        return;
    }
    if (window && (window->isVisible() || window->isMiniaturized())) {
        controller->sessionTerminated();
        // Signed in to the connect service but not connected: the chat window is closed as well as
        // told the session ended.
        if (_connectService && _connectService->isSignedIn() && !_connectService->isConnected()) {
            controller->close();
        }
    }
    std::erase_if(_imSessions, [&](const auto& entry) { return entry.get() == session.get(); });
}

void AppController::existingIMSession(const std::shared_ptr<IMSession>& session) {
    // A null session, or one whose delegate isn't an IM window controller, does nothing; otherwise
    // the window already open for it comes to the front.
    auto* controller = session ? dynamic_cast<IMWindowController*>(session->delegate()) : nullptr;
    if (controller) {
        controller->window()->makeKeyAndOrderFront(nullptr);
    }
}

void AppController::newChatInvitation(const std::shared_ptr<ChatInvitation>& invitation) {
    if (invitation) {
        ChatInvitationWindowController::initWithChatInvitation(invitation);
    }
}

// Presence.

void AppController::selfPresenceUpdated(const std::shared_ptr<PresenceInfoModifier>& /*presence*/) {
    // The argument is ignored and self presence is read from the service, which is why
    // micMutedChanged can pass null. Without a phone the microphone counts as not muted. The
    // presence message is kept in _selfPresenceMessage.
    const auto phone = _phoneService ? _phoneService : currentPhone();
    const auto service =
        _presenceService ? _presenceService : (phone ? phone->getPresenceService() : nullptr);
    const auto self = service ? service->getSelfPresence() : nullptr;
    if (!self) {
        return;
    }
    DockController::sharedDockController().setMode(dockModeFor(*self, phone && phone->micMuted()));
    PrimaryModuleController::sharedController().selfPresenceChanged(self);
    _selfPresenceMessage = self->message();
}

// The session's presence came up (and with it the reset of the user's own): the stored one
// comes back now.
void AppController::presenceInitialized(OVAccountProtocol /*protocol*/) {
    restoreStoredPresence();
}

void AppController::presenceRequest(const std::shared_ptr<PresenceRequest>& request) {
    if (!request) {
        return;
    }
    auto& window = PresenceRequestWindowController::sharedPresenceRequestWindowController();
    // One request shows at a time; while the window is visible, later requests wait in
    // _presenceRequests for nextPresenceRequest.
    if (window.window()->isVisible()) {
        _presenceRequests.push_back(request);
    } else {
        window.showPresenceRequest(request);
    }
}

// Accounts.

void AppController::accountAdded(const std::shared_ptr<OVAccount>& account) {
    if (account) {
        // Accounts added after attach need the controller as delegate too, or their status changes
        // would never reach it.
        account->setDelegate(this);
    }
}

void AppController::accountRemoved(const std::shared_ptr<OVAccount>& account) {
    // Removing an account of any other protocol posts nothing.
    if (account && account->protocol() == OVAccount::XMPPprotocol) {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            GroupChatSessionsInvalidated, account.get());
    }
}

void AppController::accountStatusChanged(const std::shared_ptr<OVAccount>& account,
                                         OVAccountStatus status) {
    // An XMPP account going disabled, failed or shut down posts the same notice as its removal;
    // every status change, posted or not, still runs the steps below.
    if (account && account->protocol() == OVAccount::XMPPprotocol &&
        (status == OVAccount::statusDisabled || status == OVAccount::statusFailed ||
         status == OVAccount::statusShutdown)) {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            GroupChatSessionsInvalidated, account.get());
    }
    auto& primary = PrimaryModuleController::sharedController();
    if (const auto conversations = primary.conversationService()) {
        conversations->useLocalAccountForCall();
    }
    primary.accountChanged();

    const auto phone = _phoneService ? _phoneService : currentPhone();
    const auto statusService = _phoneStatusService
                                   ? _phoneStatusService
                                   : (phone ? phone->getPhoneStatusService() : nullptr);
    // A missing status service or status reads as 0, which is in the set below. Example: status 5
    // with the connect service connected and its bypass on switches the bypass off; status 2
    // leaves it as it is.
    const int phoneStatus =
        statusService && statusService->status() ? statusService->status()->value() : 0;
    const bool callsCannotGoLocally = phoneStatus == 0 || phoneStatus == 1 || phoneStatus == 5 ||
                                      phoneStatus == 6 || phoneStatus == 7 || phoneStatus == 8;
    if (callsCannotGoLocally && _connectService && _connectService->isConnected() &&
        _connectService->byPassConnectAccountForCall()) {
        _connectService->setByPassConnectAccountForCall(false);
    }
    // The status message and toolbar are refreshed after every account status change, whatever the
    // phone status.
    updatePhoneStatusMessage();
    updateToolbar();
}

void AppController::voiceMailUpdate() {
    const auto phone = _phoneService ? _phoneService : currentPhone();
    const auto accounts =
        _accountService ? _accountService : (phone ? phone->getAccountService() : nullptr);
    // With no account service the count is 0. The toolbar work only runs when the count differs
    // from the last one; the same count twice does nothing there.
    const int count = accounts ? accounts->newVoiceMailCount() : 0;
    if (count != _lastVoiceMailCount) {
        _lastVoiceMailCount = count;
        const auto toolbar = _appWindow ? _appWindow->toolbar() : nullptr;
        // A visible toolbar needs no timer; only a hidden one is scheduled to show.
        if (toolbar && !toolbar->isVisible()) {
            // One pending show at a time: two quick changes must not show and hide it again.
            if (_showToolbarTimer) {
                _showToolbarTimer->invalidate();
            }
            _showToolbarTimer = platform::Timer::scheduledTimerWithTimeInterval(
                showToolbarDelay, false, [this](platform::Timer&) {
                    _showToolbarTimer.reset();
                    const auto shown = _appWindow ? _appWindow->toolbar() : nullptr;
                    if (shown && !shown->isVisible()) {
                        showToolBarCallback(nullptr);
                    }
                });
        }
    }
    // With the feature on, the count is posted on every call, changed or not.
    if (featureOn("show_voicemail_count")) {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            VoiceMailCountNotification, nullptr,
            platform::Value(platform::Value::Dictionary{
                {std::string(VoiceMailCount), platform::Value(count)}}));
    }
}

// Phone status and service availability.

void AppController::phoneStatusChange(const std::shared_ptr<OVPhoneStatus>& /*status*/) {
    updatePhoneStatusMessage();
    updateToolbar();
    refreshDialpadPhoneStatus();
}

void AppController::ovsaAvailabilityChanged(const std::shared_ptr<OVServiceAvailability>& service) {
    const auto phone = _phoneService ? _phoneService : currentPhone();
    const auto conversations = _conversationService
                                   ? _conversationService
                                   : (phone ? phone->getConversationService() : nullptr);
    // Only reports about the conversation service in use count; reports for any other service are
    // ignored.
    if (!service || !conversations || !service->isEqualToInterface(conversations.get())) {
        return;
    }
    // The message stays empty when the service is available without
    // show_ready_to_call_status_message, and for accountNotReady or other. An empty message is
    // still stored, clearing the one before, but the status message is only refreshed for a
    // non-empty one.
    std::string message;
    if (service->isAvailable()) {
        if (featureOn("show_ready_to_call_status_message")) {
            message =
                QXLS("msg.service_availability.conversation_service.available", "Ready to Call");
        }
    } else {
        switch (service->unAvailableReason()) {
        case OVUnavailableReason::unknown:
            message = QXLS("msg.service_availability.conversation_service.reason.unknown",
                           "Cannot make or receive calls at this time");
            break;
        case OVUnavailableReason::starting:
            message = QXLS("msg.service_availability.conversation_service.reason.starting",
                           "Initializing phone...");
            break;
        case OVUnavailableReason::resourceRelated:
            message = QXLS("msg.service_availability.conversation_service.reason.resource_related",
                           "Registering account...");
            break;
        case OVUnavailableReason::networkProblem:
            message = QXLS("msg.service_availability.conversation_service.reason.network_problem",
                           "There is a network problem");
            break;
        case OVUnavailableReason::accountNotReady:
        case OVUnavailableReason::other:
            break;
        }
    }
    setConversationServiceAvailabilityMessage(message);
    if (!message.empty()) {
        updatePhoneStatusMessage();
    }
}

// Devices and levels.

void AppController::speakerEnabledChanged(bool /*enabled*/) {
    updateToolbar();
}

void AppController::micMutedChanged(bool /*muted*/) {
    if (featureOn("presenceEnabled")) {
        // Self presence is recomputed because a muted microphone puts the dock in its muted mode.
        selfPresenceUpdated(nullptr);
    }
    updateToolbar();
}

void AppController::speakerOutputLevelChanged(int percent) {
    // The percent is posted under EntryPercent as given, with no range check; the microphone level
    // below is posted the same way.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        UpdateSpeakerOutputLevelNotification, nullptr,
        platform::Value(
            platform::Value::Dictionary{{std::string(EntryPercent), platform::Value(percent)}}));
}

void AppController::microphoneInputLevelChanged(int percent) {
    platform::NotificationCenter::defaultCenter().postNotificationName(
        UpdateMicOutputLevelNotification, nullptr,
        platform::Value(
            platform::Value::Dictionary{{std::string(EntryPercent), platform::Value(percent)}}));
}

// File transfers.

void AppController::incomingFileTransfer(const std::shared_ptr<FileTransferRequest>& request) {
    if (request) {
        // An incoming transfer's window controller is kept in the register but not brought
        // forward; fileTransferCompleted takes it out again.
        _fileTransferRequests.push_back(std::make_shared<FileTransferWindowController>(request));
    }
}

void AppController::outgoingFileTransfer(const std::shared_ptr<FileTransferRequest>& request) {
    if (!request) {
        return;
    }
    auto controller = std::make_shared<FileTransferWindowController>(request);
    _fileTransferRequests.push_back(controller);
    // An outgoing transfer brings the app to the front as well as the window.
    platform::Application::sharedApplication().activateIgnoringOtherApps(true);
    controller->window()->makeKeyAndOrderFront(nullptr);
}

// Engine notices.

void AppController::ovnsNewNotification(const std::shared_ptr<Notification>& notification) {
    NotificationController::sharedController().doNotificationForWindow(notification, _appWindow);
}

// Deskphone.

void AppController::ovdsStatusChanged(OVDeskphoneStatus status) {
    // A pending hide timer is cancelled first, so a message from an earlier status can never clear
    // the new one.
    if (_hideStatusMessageTimer) {
        _hideStatusMessageTimer->invalidate();
        _hideStatusMessageTimer.reset();
    }
    platform::AttributedString message;
    // Only the connected and disconnected messages clear themselves after
    // deskphoneMessageDuration; connecting, disconnecting and failed stay until the next status.
    bool hides = false;
    switch (status) {
    case OVDeskphoneStatus::connecting:
        message = platform::AttributedString(
            QXLS("msg.deskphone.status.enabling", "Connecting to Deskphone, please wait..."));
        break;
    case OVDeskphoneStatus::connected:
        message = platform::AttributedString(
            QXLS("msg.deskphone.status.connected", "Deskphone connected"));
        hides = true;
        break;
    case OVDeskphoneStatus::disconnecting:
        message = platform::AttributedString(
            QXLS("msg.deskphone.status.disconnecting", "Disconnecting Deskphone, please wait..."));
        break;
    case OVDeskphoneStatus::disconnected:
        message = platform::AttributedString(
            QXLS("msg.deskphone.status.disconnected", "Deskphone disconnected"));
        hides = true;
        break;
    case OVDeskphoneStatus::failed:
        message = platform::AttributedString(
            QXLS("msg.deskphone.status.deskphone.failed",
                 "Cannot make or receive calls at this time\nFailed to connect to Deskphone"));
        // The failed message carries two links whose targets are the strings retryDeskphone and
        // configureDeskphone.
        message.appendAttributedString(OrvantaExtensions::hyperlinkFromString(
            QXLS("msg.phone.status.deskphone.retry", "\n\nClick here to retry"), "retryDeskphone"));
        message.appendAttributedString(OrvantaExtensions::hyperlinkFromString(
            QXLS("msg.phone.status.deskphone.configure", "\nClick here to configure"),
            "configureDeskphone"));
        break;
    case OVDeskphoneStatus::other:
        break;
    }
    auto& primary = PrimaryModuleController::sharedController();
    // Status other leaves the message empty: the status area is cleared and no timer is set.
    if (message.empty()) {
        primary.setStatusMessage(platform::AttributedString());
        return;
    }
    primary.setStatusMessage(centredStatusText(std::move(message)));
    if (hides) {
        _hideStatusMessageTimer = platform::Timer::scheduledTimerWithTimeInterval(
            deskphoneMessageDuration, false,
            [this](platform::Timer& timer) { hideMessageAreaDelayCallback(timer); });
    }
}

// Hosted service.

void AppController::ovcsIsConnected(bool connected) {
    updateToolbar();
    refreshDialpadPhoneStatus();
    const auto phone = _phoneService ? _phoneService : currentPhone();
    const auto connect =
        _connectService ? _connectService : (phone ? phone->getConnectService() : nullptr);
    if (connected) {
        // On connecting, a stored presence message and status are published again, unless
        // remote_presence_synchronization is on. The message goes back through the PAB operations
        // when allow_pab is on, else through the contact operations.
        auto& defaults = platform::UserDefaults::standardUserDefaults();
        const auto stored = defaults.stringForKey("mainPhone.presence.message");
        if (stored && !featureOn("remote_presence_synchronization")) {
            const auto service = _presenceService ? _presenceService
                                                  : (phone ? phone->getPresenceService() : nullptr);
            if (const auto self = service ? service->getSelfPresence() : nullptr) {
                self->setStatus(
                    static_cast<int>(defaults.integerForKey("mainPhone.presence.status")));
                self->setMessage(
                    featureOn("allow_pab")
                        ? PabContactOperations::instance().translatePresenceMessageReverse(*stored)
                        : ContactOperations::instance().translatePresenceMessageReverse(*stored));
                self->publish();
            }
        }
        if (connect) {
            // The token is fetched here; a changed token arrives in ovcsWebTokenChanged, which
            // writes the signed-in address.
            connect->fetchWebToken();
        }
    } else {
        // On disconnecting, the first web tab returns to the plain portal address, the tabs
        // reload, and the connect service and invite windows close.
        if (connect) {
            storeWebBrowserURL(phone, connect->portalUrl());
        }
        FunctionModuleController::sharedController().reloadTabs();
        if (auto* window = ConnectServiceWindowController::sharedController()) {
            window->close();
        }
        if (ConnectInviteFriendsWindowController::sharedInviteWindowControllerExists()) {
            ConnectInviteFriendsWindowController::sharedInviteWindowController().close();
        }
    }
    const auto statusService = _phoneStatusService
                                   ? _phoneStatusService
                                   : (phone ? phone->getPhoneStatusService() : nullptr);
    const int status =
        statusService && statusService->status() ? statusService->status()->value() : 0;
    // The status message is only refreshed for statuses 0, 6 and 7; 0 also stands for a missing
    // status.
    if (status == 0 || status == 6 || status == 7) {
        updatePhoneStatusMessage();
    }
}

void AppController::ovcsIsSignedIn(bool /*signedIn*/) {
    // Any sign-in change, in either direction, clears the bypass; the toolbar is only updated when
    // the bypass was set.
    if (_connectService && _connectService->byPassConnectAccountForCall()) {
        _connectService->setByPassConnectAccountForCall(false);
        updateToolbar();
    }
}

void AppController::ovcsWebTokenChanged() {
    const auto phone = _phoneService ? _phoneService : currentPhone();
    const auto connect =
        _connectService ? _connectService : (phone ? phone->getConnectService() : nullptr);
    if (!connect) {
        return;
    }
    // With an empty signed-in address nothing is stored and the tabs are not reloaded. Example:
    // "…?t=%s" with token "abc" is stored as "…?t=abc"; an address without the placeholder is
    // stored as it is.
    const std::string address = connect->portalUrlSignedIn();
    if (address.empty()) {
        return;
    }
    storeWebBrowserURL(phone, replacingTokenIgnoringCase(address, connect->webToken()));
    FunctionModuleController::sharedController().reloadTabs();
}

void AppController::ovmdWindowServiceOnShow(const std::shared_ptr<OVModel>& model) {
    // A setup model reuses an existing shared window rather than making one from this model, so an
    // open window keeps the model it was made with. initSharedController for the update dialog may
    // return null, and then nothing is shown.
    if (auto setup = std::dynamic_pointer_cast<OVConnectServiceSetupModel>(model)) {
        auto* window = ConnectServiceWindowController::sharedController();
        if (!window) {
            window = ConnectServiceWindowController::initSharedController(std::move(setup));
        }
        window->showWindow(this);
    } else if (auto update = std::dynamic_pointer_cast<OVAutoUpdateDialogModel>(model)) {
        if (auto* window = AutoUpdateController::initSharedController(update)) {
            window->display();
        }
    }
    // Web addresses and other models are not shown.
}

// Remote video.

void AppController::ovvsIncomingVideoCallAccepted() {
    // The video window is only brought forward when none exists yet; an existing one is left where
    // it is. The remote-request callback below does the same.
    if (!VideoWindow::videoWindowExist()) {
        VideoWindow::sharedVideoWindow().orderFront(nullptr);
    }
}

void AppController::ovvsVideoRequestedByRemote() {
    if (!VideoWindow::videoWindowExist()) {
        VideoWindow::sharedVideoWindow().orderFront(nullptr);
    }
}
