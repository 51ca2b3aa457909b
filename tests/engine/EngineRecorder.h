/*
 * A test listener that registers itself as the delegate of the startup service, the phone service,
 * each service reached through it, and a window service it creates, then turns every callback into
 * one text entry in `calls`. Registration happens in the constructor and is undone on the same
 * services in the destructor, so a recorder's lifetime brackets what it hears. Callbacks that
 * carry an object also keep the newest one in a `last...` field, so a test can act on it
 * afterwards. `heard` checks that expected entries appear in order, and `log` joins everything
 * into one line for failure messages.
 */
#pragma once

#include "engine/OVAutoUpdateModel.h"
#include "engine/OVWindowService.h"
#include "engine/StartupService.h"

#include <memory>
#include <string>
#include <vector>

namespace engine_test {

// Listens to the startup service and every service of the phone service at once, and writes
// each callback down as "name" or "name:argument", in the order heard. Tests compare the log
// with what the interface should hear.
class EngineRecorder : public OVStartupServicePro,
                       public OVPhoneServicePro,
                       public OVPhoneStatusServicePro,
                       public OVAccountServicePro,
                       public OVPresenceServicePro,
                       public OVConversationServicePro,
                       public OVIMServicePro,
                       public OVFileTransferServicePro,
                       public OVToastServicePro,
                       public OVNotificationServicePro,
                       public OVDeskphoneServicePro,
                       public OVConnectServicePro,
                       public OVVideoServicePro,
                       public OVWindowServicePro {
public:
    // The engine is held by reference and used again in the destructor, so the `StartupService`
    // passed here must outlive the recorder.
    explicit EngineRecorder(StartupService& engine) : engine_(engine) {
        // The phone service is fetched once here and reused for every sub-service registration
        // below.
        auto phone = engine.phoneService();
        engine.setDelegate(this);
        phone->setDelegate(this);
        phone->getPhoneStatusService()->setDelegate(this);
        phone->getAccountService()->setDelegate(this);
        phone->getPresenceService()->setDelegate(this);
        phone->getConversationService()->setDelegate(this);
        phone->getIMService()->setDelegate(this);
        phone->getFileTransferService()->setDelegate(this);
        phone->getToastService()->setDelegate(this);
        phone->getNotificationService()->setDelegate(this);
        phone->getDeskphoneService()->setDelegate(this);
        phone->getConnectService()->setDelegate(this);
        // The remote and local video services both report to this same object, so a video entry in
        // the log does not say which of the two sent it.
        phone->getRemoteVideoService()->setDelegate(this);
        phone->getLocalVideoService()->setDelegate(this);
        // The window service is made here rather than taken from the engine. It is kept in
        // `windowService_` so it stays alive with the recorder and can be unregistered in the
        // destructor.
        windowService_ = OVWindowService::create();
        windowService_->setDelegate(this);
    }
    // Mirrors the constructor service for service. `phoneService()` is asked for again through
    // `engine_`, so the engine must still exist at this point.
    ~EngineRecorder() override {
        auto phone = engine_.phoneService();
        engine_.removeDelegate(this);
        phone->removeDelegate(this);
        phone->getPhoneStatusService()->removeDelegate(this);
        phone->getAccountService()->removeDelegate(this);
        phone->getPresenceService()->removeDelegate(this);
        phone->getConversationService()->removeDelegate(this);
        phone->getIMService()->removeDelegate(this);
        phone->getFileTransferService()->removeDelegate(this);
        phone->getToastService()->removeDelegate(this);
        phone->getNotificationService()->removeDelegate(this);
        phone->getDeskphoneService()->removeDelegate(this);
        phone->getConnectService()->removeDelegate(this);
        phone->getRemoteVideoService()->removeDelegate(this);
        phone->getLocalVideoService()->removeDelegate(this);
        windowService_->removeDelegate(this);
    }

    // Entries are kept in arrival order. Integers are written in decimal and booleans as YES or NO
    // after the colon, so a muted microphone appears as "micMutedChanged:YES".
    std::vector<std::string> calls;
    // The objects of the last callbacks that carried one.
    std::shared_ptr<Conversation> lastConversation;
    // Set by both `imSessionAdded` and `existingIMSession`, so it holds whichever of the two came
    // last.
    std::shared_ptr<IMSession> lastSession;
    std::shared_ptr<Toast> lastToast;
    std::shared_ptr<Notification> lastNotification;
    std::shared_ptr<PresenceRequest> lastPresenceRequest;
    std::shared_ptr<ChatInvitation> lastInvitation;
    // Shared by incoming and outgoing transfers; it holds the newest of either kind.
    std::shared_ptr<FileTransferRequest> lastTransfer;
    // Like the other `last...` fields, this is overwritten on each call and never cleared.
    std::shared_ptr<OVModel> lastShownModel;

    // Whether the log holds these entries in this order (others may come between).
    bool heard(const std::vector<std::string>& expected) const {
        // Greedy subsequence match. For example, with calls [A, B, A, C], expected [A, C] advances
        // `next` at the first A, skips B and the second A, and matches C, so the result is true.
        // Expected [C, A] matches C only at the end and finds no A after it, so the result is
        // false. An empty list is always true. Duplicates such as [A, A] need two separate A
        // entries.
        std::size_t next = 0;
        for (const auto& call : calls) {
            if (next < expected.size() && call == expected[next]) {
                ++next;
            }
        }
        // True only if every expected entry was matched in turn.
        return next == expected.size();
    }
    // Entries compare as whole strings, so "LoginSucceeded" does not match "LoginSucceeded:alice".
    bool heardAny(const std::string& call) const { return heard({call}); }
    // Each entry is followed by one space, trailing space included. The result is meant for
    // printing, not for comparison.
    std::string log() const {
        std::string text;
        for (const auto& call : calls) {
            text += call + " ";
        }
        return text;
    }

    // Startup.
    void ovssInitCompleted() override { add("InitCompleted"); }
    // The failure text is dropped; only the name is logged.
    void ovssInitFailed(const std::string&) override { add("InitFailed"); }
    void ovssLoginStarted() override { add("LoginStarted"); }
    void ovssLoginSucceeded(const std::string& name) override { add("LoginSucceeded:" + name); }
    void ovssLoginFailed(OVLoginFailureReason reason, const std::string& message) override {
        // Only two reasons have their own names; every other reason is logged as "unknown".
        const char* why = reason == OVLoginFailureReason::loginFailureServerRejected ? "rejected"
                          : reason == OVLoginFailureReason::loginFailureServerUnreachable
                              ? "unreachable"
                              : "unknown";
        // An empty message adds nothing, so a rejection gives "LoginFailed:rejected", while a
        // rejection with message "bad password" gives "LoginFailed:rejected:bad password".
        add(std::string("LoginFailed:") + why + (message.empty() ? "" : ":" + message));
    }
    void ovssLoginCancelled() override { add("LoginCancelled"); }
    void ovssLoginProfileUpdated(const std::string& message) override {
        add("LoginProfileUpdated:" + message);
    }
    void ovssStartCompleted() override { add("StartCompleted"); }
    void ovssStartFailed(const std::string&) override { add("StartFailed"); }
    void ovssLogoutStarted(OVLogoutReason reason) override {
        add("LogoutStarted:" + reasonName(reason));
    }
    void ovssLogoutRequested(OVLogoutReason reason) override {
        add("LogoutRequested:" + reasonName(reason));
    }
    void ovssLogoutComplete() override { add("LogoutComplete"); }
    void ovssStopped() override { add("Stopped"); }
    void ovssHibernationSuspend() override { add("HibernationSuspend"); }
    void ovssHibernationResume() override { add("HibernationResume"); }

    // Phone service.
    void contactMigrationComplete() override { add("contactMigrationComplete"); }
    void userNameUpdated() override { add("userNameUpdated"); }
    // The bool overload of `add` is chosen here, giving for example "speakerEnabledChanged:YES".
    void speakerEnabledChanged(bool on) override { add("speakerEnabledChanged:", on); }
    void micMutedChanged(bool muted) override { add("micMutedChanged:", muted); }
    // The int overload is chosen here, so a level of 75 is logged as
    // "speakerOutputLevelChanged:75".
    void speakerOutputLevelChanged(int p) override { add("speakerOutputLevelChanged:", p); }
    void microphoneInputLevelChanged(int p) override { add("microphoneInputLevelChanged:", p); }
    void mediaDevicesChanged() override { add("mediaDevicesChanged"); }
    void networkStatusChanged(bool up) override { add("networkStatusChanged:", up); }
    void speakerVolumeChanged(int volume) override { add("speakerVolumeChanged:", volume); }

    // Phone status and accounts.
    void phoneStatusChange(const std::shared_ptr<OVPhoneStatus>& status) override {
        // Which `add` overload runs depends on the type `value()` returns.
        add("phoneStatusChange:", status->value());
    }
    void accountAdded(const std::shared_ptr<OVAccount>& a) override {
        add("accountAdded:" + a->accountName());
    }
    void accountRemoved(const std::shared_ptr<OVAccount>& a) override {
        add("accountRemoved:" + a->accountName());
    }
    void accountStatusChanged(const std::shared_ptr<OVAccount>& a,
                              OVAccountStatus status) override {
        // An enabled account named "work" gives "accountStatusChanged:work:enabled".
        add("accountStatusChanged:" + a->accountName() + ":" + statusName(status));
    }
    void voiceMailUpdate() override {
        // The callback itself carries no count. The number logged is whatever the account service
        // reports at the moment it notifies.
        add("voiceMailUpdate:", engine_.phoneService()->getAccountService()->newVoiceMailCount());
    }

    // Presence.
    void selfPresenceUpdated(const std::shared_ptr<PresenceInfoModifier>& p) override {
        // The status is logged as its integer value, not as a name.
        add("selfPresenceUpdated:", static_cast<int>(p->status()));
    }
    void presenceRequest(const std::shared_ptr<PresenceRequest>& r) override {
        // Kept so a test can answer the request after hearing it.
        lastPresenceRequest = r;
        add("presenceRequest:" + r->address());
    }
    void presenceUpdated(const std::string& address, OVAccountProtocol, OVPresenceStatus status,
                         const std::string&, bool) override {
        // Only the address and status are logged. Two updates that differ only in protocol or in
        // the ignored arguments give identical entries.
        add("presenceUpdated:" + address + ":" + std::to_string(static_cast<int>(status)));
    }
    void presenceInitialized(OVAccountProtocol) override { add("presenceInitialized"); }

    // Calls.
    void conversationAdded(const std::shared_ptr<Conversation>& c, bool incoming, bool) override {
        // The third argument is ignored; only the direction is logged.
        lastConversation = c;
        add(std::string("conversationAdded:") + (incoming ? "in" : "out"));
    }
    void conversationRemoved(const std::shared_ptr<Conversation>& c, bool) override {
        // The removed conversation's connection status is logged, and `lastConversation` keeps its
        // old value.
        add("conversationRemoved:", c->connectionStatus());
    }
    void ovsaAvailabilityChanged(const std::shared_ptr<OVServiceAvailability>& s) override {
        // Both branches become a `std::string`, so the single-string `add` runs. The entry is
        // either "available" or the unavailability reason as an integer.
        add(s->isAvailable() ? "ovsaAvailabilityChanged:available"
                             : "ovsaAvailabilityChanged:" +
                                   std::to_string(static_cast<int>(s->unAvailableReason())));
    }

    // Messaging and files.
    void imSessionAdded(const std::shared_ptr<IMSession>& s) override {
        // The session is logged by its remote address.
        lastSession = s;
        add("imSessionAdded:" + s->remoteAddress());
    }
    void imSessionRemoved(const std::shared_ptr<IMSession>& s) override {
        add("imSessionRemoved:" + s->remoteAddress());
    }
    void existingIMSession(const std::shared_ptr<IMSession>& s) override {
        lastSession = s;
        add("existingIMSession:" + s->remoteAddress());
    }
    void newChatInvitation(const std::shared_ptr<ChatInvitation>& i) override {
        // Kept so a test can accept or decline the invitation.
        lastInvitation = i;
        add("newChatInvitation:" + i->roomAddress());
    }
    void incomingFileTransfer(const std::shared_ptr<FileTransferRequest>& r) override {
        // Kept so a test can act on the transfer.
        lastTransfer = r;
        add("incomingFileTransfer:" + r->remoteAddress());
    }
    void outgoingFileTransfer(const std::shared_ptr<FileTransferRequest>& r) override {
        lastTransfer = r;
        add("outgoingFileTransfer:" + r->remoteAddress());
    }

    // Toasts, notices, devices, hosted service, video, windows.
    void toastAdded(const std::shared_ptr<Toast>& t) override {
        lastToast = t;
        // The toast type goes through whichever `add` overload matches its type.
        add("toastAdded:", t->type());
    }
    // Removal does not clear `lastToast`.
    void toastRemoved(const std::shared_ptr<Toast>& t) override { add("toastRemoved:", t->type()); }
    void ovnsNewNotification(const std::shared_ptr<Notification>& n) override {
        lastNotification = n;
        // The notification is identified in the log by its extra info.
        add("ovnsNewNotification:" + n->getExtraInfo());
    }
    void ovdsStatusChanged(OVDeskphoneStatus status) override {
        // The deskphone status is logged as its integer value.
        add("ovdsStatusChanged:", static_cast<int>(status));
    }
    // Logged as YES or NO through the bool overload.
    void ovcsIsConnected(bool connected) override { add("ovcsIsConnected:", connected); }
    void ovcsIsSignedIn(bool signedIn) override { add("ovcsIsSignedIn:", signedIn); }
    void ovcsWebTokenChanged() override { add("ovcsWebTokenChanged"); }
    void ovvsIncomingVideoCallAccepted() override { add("ovvsIncomingVideoCallAccepted"); }
    void ovvsVideoRequestedByRemote() override { add("ovvsVideoRequestedByRemote"); }
    // The raw state number is logged.
    void ovvsStateChangedTo(int state) override { add("ovvsStateChangedTo:", state); }
    void ovvsSendingMyVideo(bool sending) override { add("ovvsSendingMyVideo:", sending); }
    void ovvsWaitingForRemoteVideo() override { add("ovvsWaitingForRemoteVideo"); }
    void ovvsRemoteVideoStopped() override { add("ovvsRemoteVideoStopped"); }
    void ovvsRemoteVideoRecieived() override { add("ovvsRemoteVideoRecieived"); }
    void ovvsRemoteDisplayNameUpdate() override { add("ovvsRemoteDisplayNameUpdate"); }
    void ovvsInitialNegotiationSucceeded() override { add("ovvsInitialNegotiationSucceeded"); }
    void ovvsVideoRequestAcceptebByRemote() override { add("ovvsVideoRequestAcceptebByRemote"); }
    void ovvsVideoRequestFailed() override { add("ovvsVideoRequestFailed"); }
    void ovmdWindowServiceOnShow(const std::shared_ptr<OVModel>& model) override {
        lastShownModel = model;
        // The model is identified by its visual state name.
        add("ovmdWindowServiceOnShow:" + model->getVisualStateName());
    }

private:
    // Takes the entry by value and moves it into the log, avoiding a second copy.
    void add(std::string call) { calls.push_back(std::move(call)); }
    // Chosen when the second argument is an `int`; the number is appended straight after the
    // prefix, which already ends in a colon.
    void add(const std::string& call, int value) { add(call + std::to_string(value)); }
    // Chosen for `bool` arguments, so YES or NO follows the prefix.
    void add(const std::string& call, bool value) { add(call + (value ? "YES" : "NO")); }
    // A value outside the listed cases, such as an integer cast to the enum, falls through to "?".
    static std::string reasonName(OVLogoutReason reason) {
        switch (reason) {
        case OVLogoutReason::user:
            return "user";
        case OVLogoutReason::reRegistrationFailed:
            return "reRegistrationFailed";
        case OVLogoutReason::serverForced:
            return "serverForced";
        }
        return "?";
    }
    // Any status outside the six cases becomes "?".
    static std::string statusName(OVAccountStatus status) {
        switch (status) {
        case OVAccountStatus::statusEnabling:
            return "enabling";
        case OVAccountStatus::statusEnabled:
            return "enabled";
        case OVAccountStatus::statusDisabling:
            return "disabling";
        case OVAccountStatus::statusDisabled:
            return "disabled";
        case OVAccountStatus::statusFailed:
            return "failed";
        case OVAccountStatus::statusShutdown:
            return "shutdown";
        }
        return "?";
    }

    // Not owned; see the constructor for the lifetime rule.
    StartupService& engine_;
    // Owns the window service created in the constructor.
    std::shared_ptr<OVWindowService> windowService_;
};

} // namespace engine_test
