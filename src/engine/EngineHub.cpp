/*
 * Passes what the network and the host system report unasked on to the phone's services, as the
 * EngineEvents implementation. Each handler takes the phone service from the shared EngineContext
 * and drops the news when it is gone; many also drop it unless a session has started. Lookups by
 * call identifier, account ID or address ignore what matches nothing. A notice that wants an
 * answer is polled on the main run loop through the context's post until the interface answers it
 * or handles it. The hub keeps its own state only in the sleep watch.
 */
#include "engine/EngineHub.h"

#include "engine/EngineContext.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"

void EngineHub::logoutRequested(OVLogoutReason reason) {
    // startup() returns null once the engine has shut down, so a logout asked for after that, or
    // outside a session, is dropped.
    if (auto* startup = context_->startup(); startup && context_->started()) {
        startup->requestLogout(reason);
    }
}

void EngineHub::networkChanged(bool up) {
    auto phone = context_->phone();
    // A report equal to the context's current networkUp value returns here, so a repeated "down"
    // does not disable the accounts a second time.
    if (!phone || up == context_->networkUp()) {
        return;
    }
    // The status goes to the phone whether or not a session runs; only the accounts wait for a
    // started session.
    phone->reportNetworkStatus(up);
    if (!context_->started()) {
        return;
    }
    // Nothing stays registered without a network; the accounts come back with it.
    if (up) {
        phone->getAccountService()->enableAll();
    } else {
        phone->getAccountService()->disableAll(false);
    }
}

void EngineHub::watchSystemSleep() {
    // Only the first call sets up a watch; later calls keep it.
    if (!sleepWatch_) {
        sleepWatch_ =
            platform::SystemSleep::watch([this](bool suspending) { systemSleep(suspending); });
    }
}

void EngineHub::systemSleep(bool suspended) {
    // suspended is true when the system goes to sleep and false on waking, passed straight on as
    // the hibernation state.
    if (auto* startup = context_->startup()) {
        startup->setHibernating(suspended);
    }
}

void EngineHub::accountStatusReported(int accountID, const AccountAnswer& answer) {
    auto phone = context_->phone();
    auto account =
        phone && context_->started() ? phone->getAccountService()->account(accountID) : nullptr;
    if (!account) {
        return;
    }
    // The report settles the account's own request before the new status is applied.
    account->cancelPendingRequest();
    if (answer.enabled) {
        account->applyStatus(OVAccountStatus::statusEnabled);
    } else {
        // A refusal carries the failure cause and SIP code from the answer into the failed status.
        account->applyStatus(OVAccountStatus::statusFailed, answer.failureCause,
                             answer.sipFailureCode);
    }
}

void EngineHub::accountWithdrawn(int accountID) {
    auto phone = context_->phone();
    auto service = phone && context_->started() ? phone->getAccountService() : nullptr;
    auto account = service ? service->account(accountID) : nullptr;
    if (!account) {
        return;
    }
    account->cancelPendingRequest();
    // The account gets its shutdown status while the service still holds it, and only then leaves
    // the service.
    account->applyStatus(OVAccountStatus::statusShutdown);
    service->withdrawAccount(account);
}

void EngineHub::voiceMailCountReported(int count) {
    if (auto phone = context_->phone(); phone && context_->started()) {
        // One total, not tied to an account; the overload below sets the count for a single
        // account.
        phone->getAccountService()->setNewVoiceMailCount(count);
    }
}

void EngineHub::accountVoiceMailReported(int accountID, int count) {
    if (auto phone = context_->phone(); phone && context_->started()) {
        const auto service = phone->getAccountService();
        service->setNewVoiceMailCount(service->account(accountID), count);
    }
}

void EngineHub::noticeReceived(Notification::Type type, const std::string& extraInfo) {
    if (auto phone = context_->phone()) {
        // Delivered without checking for a started session, unlike the answering overload's
        // callers might need.
        phone->getNotificationService()->deliver(std::make_shared<Notification>(type, extraInfo));
    }
}

namespace {

// The engine looks at a notice it awaits an answer for until the interface has handled it.
constexpr platform::TimeInterval kNoticeAnswerLookSeconds = 0.1;

// Polls every kNoticeAnswerLookSeconds: an answer already given runs answered at once, before the
// context is even looked at. The polling stops without calling answered when the engine is gone or
// the notice was handled with no answer. For example, a notice answered 0.25 seconds after
// delivery is seen on the third pass, at about 0.3 seconds.
void awaitNoticeAnswer(const std::weak_ptr<EngineContext>& context,
                       std::shared_ptr<Notification> notice,
                       std::function<void(Notification::Answer)> answered) {
    if (const auto answer = notice->answer()) {
        answered(*answer);
        return;
    }
    auto engine = context.lock();
    if (!engine || notice->hasBeenHandled()) {
        return;
    }
    // post is itself guarded, so a pass queued before shutDown does not run after it.
    engine->post(kNoticeAnswerLookSeconds,
                 [context, notice = std::move(notice), answered = std::move(answered)]() mutable {
                     awaitNoticeAnswer(context, std::move(notice), std::move(answered));
                 });
}

} // namespace

void EngineHub::noticeReceived(Notification::Type type, const std::string& extraInfo,
                               std::function<void(Notification::Answer)> answered) {
    // The notice is shared between the notification service and the polling passes, which keep it
    // alive until they stop.
    auto phone = context_->phone();
    if (!phone) {
        return;
    }
    auto notice = std::make_shared<Notification>(type, extraInfo);
    phone->getNotificationService()->deliver(notice);
    // The first look happens right after delivery, so an answer given while delivering runs
    // answered without waiting on the run loop.
    awaitNoticeAnswer(context_, std::move(notice), std::move(answered));
}

void EngineHub::signInDeclined() {
    // Cancels only a login in progress; at any other time the decline does nothing.
    if (auto* startup = context_->startup(); startup && startup->loggingIn()) {
        startup->cancelLogin();
    }
}

void EngineHub::incomingCall(const std::string& address, const std::string& displayName,
                             bool video) {
    if (auto phone = context_->phone()) {
        phone->getConversationService()->receiveCall(address, displayName, video);
    }
}

void EngineHub::remoteCallEvent(const std::string& callIdentifier, RemoteCallEvent event) {
    auto phone = context_->phone();
    auto conversation =
        phone ? phone->getConversationService()->conversation(callIdentifier) : nullptr;
    if (conversation) {
        conversation->remoteEvent(event);
    }
}

void EngineHub::remoteVideoRequested(const std::string& callIdentifier) {
    if (auto phone = context_->phone(); phone && context_->started()) {
        const auto calls = phone->getConversationService();
        // An empty identifier means the conversation being talked on now.
        if (auto call = callIdentifier.empty() ? calls->getLiveConversation()
                                               : calls->conversation(callIdentifier)) {
            call->remoteAddsVideo();
        }
    }
}

void EngineHub::conferencePartyJoined(const std::string& callIdentifier, const std::string& address,
                                      const std::string& displayName, bool connected) {
    auto phone = context_->phone();
    auto call = phone ? phone->getConversationService()->conversation(callIdentifier) : nullptr;
    // Only a live call takes conference news; an ended or unknown one ignores it.
    if (!call || !call->isLive()) {
        return;
    }
    // The party is always added first; with connected true it is then marked connected, so a party
    // reported on the line arrives as joined and connected in that order.
    call->serverParticipantJoins(address, displayName);
    if (connected) {
        call->serverParticipantConnected(address);
    }
}

void EngineHub::conferencePartyLeft(const std::string& callIdentifier, const std::string& address) {
    auto phone = context_->phone();
    auto call = phone ? phone->getConversationService()->conversation(callIdentifier) : nullptr;
    if (call && call->isLive()) {
        call->serverParticipantLeaves(address);
    }
}

void EngineHub::messageReceived(const std::string& address, const std::string& displayName,
                                const std::string& text, bool viaSms) {
    if (auto phone = context_->phone()) {
        phone->getIMService()->receiveMessage(address, displayName, text, viaSms);
    }
}

void EngineHub::chatInvitationReceived(const std::string& roomAddress, const std::string& address,
                                       const std::string& displayName, const std::string& message) {
    if (auto phone = context_->phone(); phone && context_->started()) {
        phone->getIMService()->receiveInvitation(
            std::make_shared<ChatInvitation>(context_, roomAddress, address, displayName, message));
    }
}

void EngineHub::richMessageReceived(const std::string& address, const std::string& displayName,
                                    const std::string& text, const std::string& html) {
    if (auto phone = context_->phone()) {
        phone->getIMService()->receiveMessage(address, displayName, text, false, html);
    }
}

void EngineHub::remoteTypingChanged(const std::string& address, int state) {
    auto phone = context_->phone();
    // News for an address with no session found is dropped.
    if (auto session = phone ? phone->getIMService()->findSession(address, false) : nullptr) {
        session->remoteTypingStateChanged(state);
    }
}

void EngineHub::remotePlainTextOnly(const std::string& address) {
    auto phone = context_->phone();
    if (auto session = phone ? phone->getIMService()->findSession(address, false) : nullptr) {
        session->remoteDoesNotSupportHTML();
    }
}

void EngineHub::chatEndedByRemote(const std::string& address) {
    auto phone = context_->phone();
    auto session = phone ? phone->getIMService()->findSession(address, false) : nullptr;
    if (session) {
        session->terminate();
    }
}

void EngineHub::groupChatEvent(const GroupChatEvent& event) {
    if (auto phone = context_->phone(); phone && context_->started()) {
        phone->getIMService()->groupChatEvent(event);
    }
}

void EngineHub::presenceChanged(const std::string& address, OVPresenceStatus status,
                                const std::string& message) {
    if (auto phone = context_->phone(); phone && context_->started()) {
        phone->getPresenceService()->contactPresenceChanged(address, status, message);
    }
}

void EngineHub::presenceRequested(const std::string& address, const std::string& displayName,
                                  int accountID, const std::string& inviteMessage) {
    auto phone = context_->phone();
    if (!phone || !context_->started()) {
        return;
    }
    // An unknown account ID falls back to the default account with the presence feature.
    auto account = phone->getAccountService()->account(accountID);
    if (!account) {
        account = phone->getAccountService()->defaultAccount(OVAccountFeature::featurePresence);
    }
    phone->getPresenceService()->receivePresenceRequest(
        std::make_shared<PresenceRequest>(address, displayName, account, inviteMessage));
}

void EngineHub::fileTransferOffered(const std::string& address, const std::string& displayName,
                                    const std::vector<std::string>& files) {
    if (auto phone = context_->phone()) {
        phone->getFileTransferService()->receiveOffer(address, displayName, files);
    }
}

void EngineHub::alertListNotice(const std::string& address) {
    auto phone = context_->phone();
    if (!phone || !context_->started()) {
        return;
    }
    auto toast = std::make_shared<Toast>(Toast::typeAlertList);
    const auto matches = phone->getContactManager()->lookup("", address, "");
    // The first contact matching the address gives the toast its contact and name; with no match
    // the address itself is shown.
    toast->setContact(matches.empty() ? nullptr : matches.front());
    toast->setDisplay(matches.empty() ? address : matches.front()->displayName(), address);
    phone->getToastService()->addToast(toast);
}

void EngineHub::otherNotice(const std::string& text) {
    auto phone = context_->phone();
    if (!phone || !context_->started()) {
        return;
    }
    auto toast = std::make_shared<Toast>(Toast::typeOther);
    toast->setDisplay(text, "");
    phone->getToastService()->addToast(toast);
}

void EngineHub::noticesWithdrawn() {
    if (auto phone = context_->phone()) {
        auto service = phone->getToastService();
        // The list is taken by value, so removing toasts inside the loop does not disturb it.
        const auto toasts = service->toasts();
        for (const auto& toast : toasts) {
            // Ringing calls keep their toasts; every other kind goes.
            if (toast->type() != Toast::typeIncomingCall) {
                service->removeToast(toast);
            }
        }
    }
}

void EngineHub::mediaDevicesChanged(Toast::DeviceEvent event, const std::string& device) {
    auto phone = context_->phone();
    if (!phone) {
        return;
    }
    // Reported to the phone even without a session, before the toast is shown.
    phone->reportMediaDevicesChanged();
    auto toast = std::make_shared<Toast>(Toast::typeDevice);
    toast->setDevice(event, device);
    toast->setDisplay(device, "");
    phone->getToastService()->addToast(toast);
}

void EngineHub::audioLevelsMeasured(int speakerPercent, int microphonePercent) {
    if (auto phone = context_->phone()) {
        phone->reportAudioLevels(speakerPercent, microphonePercent);
    }
}

void EngineHub::deskphoneStatusReported(OVDeskphoneStatus status) {
    if (auto phone = context_->phone()) {
        phone->getDeskphoneService()->setStatus(status);
    }
}

void EngineHub::updateAnnounced(const UpdateInfo& info) {
    if (auto phone = context_->phone()) {
        phone->autoUpdater()->announce(info);
    }
}

void EngineHub::hostedServiceChanged(bool connected, bool signedIn) {
    auto phone = context_->phone();
    if (!phone) {
        return;
    }
    const auto service = phone->getConnectService();
    // The chats run over the service's connection while signed in to it: they end when the
    // connection is lost under the sign-in, after the service says so, so that each chat's end
    // finds it signed in and not connected.
    const bool lost = service->isSignedIn() && signedIn && service->isConnected() && !connected;
    service->setState(connected, signedIn);
    if (lost && context_->started()) {
        // endAll runs after setState, once the service reads signed in and not connected.
        phone->getIMService()->endAll();
    }
}
