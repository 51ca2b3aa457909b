#pragma once

#include "engine/EngineBackend.h"
#include "engine/VoiceMailStore.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The network of the demo: users, their accounts and contacts, login profiles, servers and
// delays, read from a property list (the main bundle's "engine/demo.plist"). Every answer
// arrives on the main run loop after the delay of its step, in every run-loop mode. A test or
// the demo changes what the other side will answer next (a rejected sign-in, a failing
// download) through the operations at the end.
class SimulatedNetwork : public EngineBackend {
public:
    // The demo data of the main bundle; an empty network when the file cannot be read.
    static std::shared_ptr<SimulatedNetwork> fromMainBundle();
    static std::filesystem::path defaultDemoFile();
    // nullptr when the file is missing or not a dictionary.
    static std::shared_ptr<SimulatedNetwork> fromFile(const std::filesystem::path& file);
    explicit SimulatedNetwork(platform::Value demo = platform::Value::Dictionary{});

    platform::TimeInterval latency(std::string_view step) const override;
    // How fast the demo's people and servers answer, for the whole process: every step's
    // delay is multiplied by it (1, the demo's own pace, unless set; the tour of the windows
    // plays it faster, since it pictures states and not the waits between them).
    static void setPace(double factor);
    platform::Value configuration(std::string_view key) const override;

    std::vector<LoginProfileItem> loginProfiles() const override;
    void authenticate(const LoginRequest& request,
                      std::function<void(const LoginAnswer&)> done) override;
    void cancelAuthentication() override;
    void signOut(std::function<void()> done) override;

    std::vector<AccountConfig> accountsFor(const std::string& loginName) const override;
    std::vector<ContactConfig> contactsFor(const std::string& loginName) const override;
    // The user's "sharedGroups" of the demo data, else the demo's own.
    std::vector<std::string> sharedGroupsFor(const std::string& loginName) const override;
    // The user's "features" of the demo data (name to yes or no).
    std::map<std::string, bool> sessionFeatures(const std::string& loginName) const override;
    // The user's "preferences" of the demo data (group to key to value).
    std::vector<ProvisionedPreference>
    provisionedPreferences(const std::string& loginName) const override;
    void registerAccount(const AccountConfig& account,
                         std::function<void(const AccountAnswer&)> done) override;
    void unregisterAccount(int accountID, std::function<void()> done) override;

    void publishPresence(OVPresenceStatus status, const std::string& message,
                         std::function<void()> done) override;

    // Logs "call <id> <address>" ("videoCall" for video), with " over hosted service" for a
    // call the hosted service carries.
    void placeCall(const std::string& callIdentifier, const std::string& address, bool video,
                   bool overHostedService, std::function<void(RemoteCallEvent)> progress) override;
    void hangUp(const std::string& callIdentifier) override;
    RemoteAnswer remoteAnswerFor(const std::string& address) const override;
    // The parties agree to add video after the delay "videoRequest", unless told to refuse;
    // their picture is a moving test picture at 30 frames a second.
    void requestVideo(const std::string& callIdentifier,
                      std::function<void(bool accepted)> answer) override;
    std::unique_ptr<VideoFrameSource> remoteVideo(const std::string& callIdentifier) override;
    // Messages are delivered, except to the demo data's "undeliverableAddresses" (matched
    // without regard to case and scheme), whose server refuses them.
    void sendMessage(const std::string& address, const std::string& text,
                     std::function<void(bool delivered)> done) override;

    // The demo's parties answer every delivered message with the next of the demo data's
    // "messageReplies", typing first.
    // After every fourth answer from the same party, the party does something of their own
    // (a file, then someone new asking for the user's presence, then a room invitation, in
    // turn); a message that asks for one ("file", "room", "friend") gets it at once.
    std::optional<PartyInitiative> initiativeAfterReply(const std::string& address,
                                                        const std::string& sent) override;
    void awaitReply(const std::string& address, std::function<void(int typingState)> typing,
                    std::function<void(const std::string& reply)> reply) override;
    // A user's "networkOutage" ("after", "lasts" and "every" seconds) takes the network away
    // from the session now and again, as a flaky connection does.
    // Every "presenceDrift" seconds (none when it is 0) the next contact of the demo data
    // that has a "presenceCycle" moves to the next status of its cycle; the contacts take
    // turns. The first status of a cycle comes with the contact's own message, the others with
    // their status word.
    void watchPresence(const std::string& loginName, PresenceReport report) override;
    void stopWatchingPresence() override;
    // The demo's parties call the user: each of the demo data's "callers" every "every"
    // seconds (first after that long); one of "ringsBack" declines a call and calls back
    // "after" seconds later (from its "callsBackFrom" address, where it has one: a withheld
    // number); one of "callsBackWhenMissed" calls back "after" seconds after the
    // user gave up calling them before they answered.
    //
    // The session's accounts have news of their own: an account described as failing whose
    // "failure" has "recoversAfter" registers after that many seconds, its server back (and
    // registers from then on, until the session ends); one with "withdrawnAfter" is taken
    // from the session by its administrator after that many seconds.
    void watchCallers(const std::string& loginName, CallerReport report) override;
    void stopWatchingCallers() override;
    // One of the "callers" with "leavesVoiceMail" whom nobody answered leaves a message on the
    // session's line, when it has a voicemail box (an account with a "voicemailUri"): the
    // line's new messages, first the configuration's "voiceMailCount", go up by one. A call
    // to an account's box that stays up "voiceMailListen" seconds (configuration) hears its
    // messages, and the box has none new. The box's count is kept by user in the file given
    // (keepStoresIn), so that a later session finds its messages still new.
    void callerGaveUp(const std::string& address) override;
    void keepStoresIn(const std::optional<std::filesystem::path>& file) override;
    // The session's line's new messages; nullopt for a line without a box.
    std::optional<int> newVoiceMails() const override;
    // The demo's rooms: the room says it is ready, then the demo data's "roomMembers" come in
    // one after another and each says their "says"; the last of them leaves again. Someone
    // invited comes in a moment later.
    void joinRoom(const std::string& room,
                  std::function<void(const GroupChatEvent&)> events) override;
    void inviteToRoom(const std::string& room, const std::string& address,
                      const std::string& message) override;
    // The server keeps the rooms it lists (configuration "chatRooms", any server).
    bool keepsRoom(const std::string& room) const override;
    // After "roomRemoval": a member removed from a room the user is in leaves it and does
    // nothing more there (until invited again); a kept room, or one the user is not in,
    // refuses.
    void removeFromRoom(const std::string& room, const std::string& address,
                        std::function<void(bool removed)> done) override;
    // Files: the parties take what is offered to them after "fileTransfer" seconds, unless
    // told otherwise; what they offer holds the content set for it, or a few lines naming it.
    void offerFiles(const std::string& address, const std::vector<std::string>& names,
                    std::function<void(bool accepted)> answer) override;
    std::string offeredFileContent(const std::string& address,
                                   const std::string& name) const override;
    void fileDelivered(const std::string& address, const std::string& name,
                       const std::string& content) override;
    bool fileTransferBreaks() override;
    void checkForUpdates(const std::string& loginName,
                         std::function<void(const UpdateInfo&)> done) override;
    void
    downloadUpdate(const std::string& version, const std::filesystem::path& folder,
                   std::function<void(const std::optional<std::filesystem::path>&)> done) override;

    void connectHostedService(bool signIn, std::function<void(bool connected)> done) override;
    void fetchWebToken(std::function<void(const std::string&)> done) override;
    // A user's "hostedServiceOutage" ("after" and "lasts" seconds) takes the service's
    // connection away that long after the session's first sign-in to it, once a session, and
    // brings it back, while signed in.
    void hostedServiceSignedIn(bool signedIn) override;
    // A user's "supportServiceOutOfReach" keeps the session from the support service, as a
    // firewall that cuts the connection would: every log and feedback posted fails.
    bool reachesSupportService() const override { return !supportOutOfReach_; }

    // The demo's parties have their "manners" (a list of the demo data: a party's
    // "addresses" and what they do), told to the engine through EngineEvents as they happen:
    // "plainTextOnly", a party whose chat client reads plain text only, says so when a
    // message reaches them; "writesRichText" (HTML around "%@", the reply), a party who
    // answers in rich text; "leavesChatAfter" (seconds), a party who leaves the chat that long
    // after answering; "holdsCallAfter" and "holdsFor" (seconds), a party who puts an answered
    // call on hold a while and comes back; "addsVideoAfter" (seconds), a party who adds video
    // to an answered audio call. The conference bridge's "conferenceGuests" (each with
    // "address", "name", "joinsAfter" and, for one who goes again, "leavesAfter" seconds
    // after the bridge answered) come onto a conference the user called.
    void attachEvents(EventSink tell) override { tell_ = std::move(tell); }

    // The demo's emergency service ("emergencyService" of the demo data): its users, the
    // streets it refuses and the addresses it finds more than once.
    bool emergencyAddressRequired(const std::string& loginName) const override;
    void checkEmergencyAddress(const E911AddressFields& address,
                               std::function<void(const E911CheckAnswer&)> done) override;
    void provisionEmergencyAddress(const E911AddressFields& address,
                                   std::function<void(bool provisioned)> done) override;
    // The answer the service gives an address, at once.
    E911CheckAnswer emergencyAddressAnswer(const E911AddressFields& address) const;

    // What the other side does next.
    void setLatency(std::string_view step, platform::TimeInterval seconds);
    void setConfiguration(std::string_view key, platform::Value value);
    // The next sign-in is answered so, whatever its credentials.
    void answerNextLogin(LoginAnswer answer);
    // The next registration of the account fails so (once).
    void failNextRegistration(int accountID, AccountAnswer answer);
    // What the update server offers from now on (a user's own "update" of the demo data
    // answers that user's checks).
    void setUpdate(UpdateInfo info);
    const UpdateInfo& update() const { return update_; }
    void failNextDownload() { failNextDownload_ = true; }
    void setMessageDelivery(bool delivered) { messagesDelivered_ = delivered; }
    // Whether the parties agree when asked to add video to a call, from now on.
    void setVideoRequestsAccepted(bool accepted) { videoRequestsAccepted_ = accepted; }
    // What the parties answer to messages from now on (nothing when empty).
    void setMessageReplies(std::vector<std::string> replies);
    // How calls to the address are taken from now on (matched without regard to case and
    // scheme), in place of the demo data's busy and unanswered lists.
    void setRemoteAnswer(std::string_view address, RemoteAnswer answer);

    // What the parties do with files from now on: take offers or turn them down; the content
    // of a file they offer; the next transfer's connection breaks off half way (once).
    void setFileOffersAccepted(bool accepted) { fileOffersAccepted_ = accepted; }
    void setOfferedFileContent(const std::string& address, const std::string& name,
                               std::string content);
    void breakNextFileTransfer() { breakNextFileTransfer_ = true; }
    struct DeliveredFile {
        std::string address;
        std::string name;
        std::string content;
    };
    // The files the parties received whole, in order.
    const std::vector<DeliveredFile>& deliveredFiles() const { return deliveredFiles_; }

    // What the engine asked for, in order ("authenticate alice", "register 1", "publish 0
    // Available", "call call-1 sip:bob@...", "hangUp call-1", "message bob@... hello"): the
    // last 500 to 1,000 requests, so that a long session keeps no more.
    const std::vector<std::string>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
    // Calls placed and not yet ended, by the user or the other side.
    std::size_t callsInProgress() const { return placed_.size(); }

private:
    const platform::Value* userNamed(std::string_view name) const;
    // The manners of the party of the address (a dictionary of the demo data), if it has any.
    const platform::Value* mannerOf(std::string_view address) const;
    // Tells the engine the event after `seconds`, unless the network is gone by then or the
    // placed call `whileCall` (when given) has ended.
    void tellLater(double seconds, std::function<void(EngineEvents&)> event,
                   const std::string& whileCall = {});
    // What the party of an answered call does during it, by their manners.
    void callMannersAfterAnswer(const std::string& callIdentifier, const std::string& address,
                                bool video);
    // Tells the engine the event after `seconds`, while the session's watch lasts.
    void tellInSession(unsigned watch, double seconds, std::function<void(EngineEvents&)> event);

    // The session's accounts' own news (see watchCallers).
    void accountNewsLater(unsigned watch, const platform::Value& user);
    // The account whose voicemail box is at the address, if the session has one (0 if not).
    int voiceMailBoxAt(std::string_view address) const;
    // The address of the voicemail box of the session's line ("" when it has none): the first
    // account with one, as the engine counts a line's messages.
    std::string lineVoiceMailBox() const;
    // The session's user, their line's new voicemails, and their accounts whose failing
    // server came back.
    std::string sessionUser_;
    int lineVoiceMails_ = 0;
    // The line's new messages are now `count`, on file too.
    void keepLineVoiceMails(int count);
    VoiceMailStore voiceMails_;
    std::set<int> recovered_;
    bool supportOutOfReach_ = false;
    // The user's network goes away after `seconds` for `lasts` seconds, then again every
    // `every` seconds (once when 0), while the session's watch lasts.
    void networkOutageLater(unsigned watch, double seconds, double lasts, double every);
    // Whether an outage of the session has the network down now; the session's end brings it
    // back, as the outage was the session's.
    bool outageDown_ = false;
    // The session's hosted-service outage (a dictionary of the demo data, or null) and the
    // watch of the session whose outage is under way or over.
    platform::Value hostedOutage_;
    unsigned hostedOutageWatch_ = 0;
    bool hostedSignedIn_ = false;
    // A party whose client reads plain text only says so when a message reaches them.
    void tellIfPlainTextOnly(const std::string& address);
    // Seconds of the demo at the process's pace.
    static platform::TimeInterval paced(double seconds);
    EventSink tell_;
    // Runs the work after the step's delay, unless the network is gone by then.
    std::uint64_t later(std::string_view step, std::function<void()> work) const;
    LoginAnswer judge(const LoginRequest& request) const;
    // A room the user is in: where its news goes, and who was removed from it (lower case).
    struct Room {
        std::function<void(const GroupChatEvent&)> events;
        std::set<std::string> removed;
    };
    std::map<std::string, std::shared_ptr<Room>> rooms_;

    platform::Value demo_;
    std::optional<LoginAnswer> nextLogin_;
    std::vector<std::pair<int, AccountAnswer>> nextRegistrationFailures_;
    UpdateInfo update_;
    bool failNextDownload_ = false;
    bool messagesDelivered_ = true;
    bool videoRequestsAccepted_ = true;
    // Calls hung up before the remote side answered get no more progress. A call's answers
    // come within the network's delays (seconds), so only the last hang-ups are remembered.
    static constexpr std::size_t kHungUpKept = 64;
    std::set<std::string> hungUp_;
    std::deque<std::string> hungUpOrder_;
    std::map<std::string, RemoteAnswer> remoteAnswers_;
    unsigned authentication_ = 0;
    int webTokens_ = 0;
    std::size_t nextReply_ = 0;
    std::map<std::string, int> repliesByParty_;
    int nextInitiative_ = 0;
    int newcomers_ = 0;
    struct DriftingContact {
        std::string address;
        std::string message;
        std::vector<OVPresenceStatus> cycle;
        std::size_t next = 1;
    };
    void drift(unsigned watch);
    std::vector<DriftingContact> drifting_;
    std::size_t nextDrifting_ = 0;
    PresenceReport presenceReport_;
    // Each watch has its own number; a stopped watch's timer finds a different one.
    unsigned presenceWatch_ = 0;
    // A party of the demo data's list `key` (a dictionary with "address"), if the address is
    // theirs, whichever way it is written.
    const platform::Value* listedParty(std::string_view key, std::string_view address) const;
    // The party calls the user after `seconds`, if the watch is still the same then.
    void callUserLater(const platform::Value& party, double seconds);
    void periodicCall(unsigned watch, std::size_t caller);
    CallerReport callerReport_;
    unsigned callerWatch_ = 0;
    // Placed calls until they end (hung up, or ended or refused by the other side): the
    // address called, whether the party answered, where the call's progress goes, and the
    // other side's next step, cancelled when the user hangs up. An ended call keeps nothing
    // here, not even its progress (which holds the call's record weakly).
    struct PlacedCall {
        std::string address;
        bool answered = false;
        std::function<void(RemoteCallEvent)> progress;
        std::uint64_t nextStep = 0;
        bool video = false;
    };
    std::map<std::string, PlacedCall> placed_;
    // Tells a placed call what the other side did; false when it is no longer placed. An
    // event that ends the call lets go of it first.
    bool reportToCall(const std::string& callIdentifier, RemoteCallEvent event);
    // The other side's next step for a placed call, after the step's delay.
    void callStepLater(const std::string& callIdentifier, std::string_view step,
                       std::function<void()> work);
    bool fileOffersAccepted_ = true;
    bool breakNextFileTransfer_ = false;
    std::map<std::pair<std::string, std::string>, std::string> offeredFiles_;
    std::vector<DeliveredFile> deliveredFiles_;
    static constexpr std::size_t kRequestsKept = 1000;
    void logRequest(std::string request);
    std::vector<std::string> requests_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
