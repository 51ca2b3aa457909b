#pragma once

#include "engine/LoginProfileItem.h"
#include "engine/OVConstants.h"
#include "engine/StartupTypes.h"
#include "engine/VideoFrameSource.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class EngineEvents;

// The engine's two faces towards the network. EngineBackend carries what the engine asks of
// the servers (sign-in, registration, calls, messages, updates), each answered later through
// a completion on the main run loop; EngineEvents is what the servers and the host system
// tell the engine unasked. The simulation implements the first and drives the second, so a
// real signalling stack can take its place without the services or the interface changing.

struct LoginRequest {
    int profileID = 0;
    LoginProfileItem::Type profileType = LoginProfileItem::Type::MANUAL;
    std::string server;
    std::string username;
    std::string displayname;
    std::string authname;
    std::string password;
};

struct LoginAnswer {
    enum class Outcome { succeeded, failed, profileUpdated };
    Outcome outcome = Outcome::failed;
    OVLoginFailureReason reason = OVLoginFailureReason::loginFailureUnknown;
    // The failure text, or the message that comes with a profile update ("" when none).
    std::string message;
    // The name the server signed the user in with.
    std::string userName;
};

struct AccountConfig {
    int accountID = 0;
    std::string accountName;
    OVAccountProtocol protocol = OVAccountProtocol::SIPprotocol;
    std::string userName;
    std::string domain;
    bool toEnable = true;
    // Whether the account is shown to the user (counted in the status texts).
    bool viewable = true;
    // The address that reaches the account's voicemail box ("" when it has none), and whether
    // the user keeps voicemail on for it.
    std::string voicemailUri;
    bool voicemailEnabled = true;
    // An account of the hosted calling service, which the user does not edit.
    bool connectService = false;
    // How a SIP account reaches its server as provisioned (0 UDP, 1 TCP, 2 automatic, 3 TLS;
    // -1 when the provisioning does not say) and whether it encrypts the media of its calls
    // (SRTP, which only TLS allows); the user's own settings of the account take their place
    // once kept.
    int transport = -1;
    bool srtp = false;
    // The account that holds the user's personal address book (one at most).
    bool addressBook = false;
};

struct AccountAnswer {
    bool enabled = false;
    OVAccountFailureCause failureCause = OVAccountFailureCause::failureNone;
    int sipFailureCode = 0;
};

struct ContactConfig {
    std::string displayName;
    std::vector<std::string> groups;
    // Address fields by field name ("softphone", "jid", "mobile").
    std::map<std::string, std::string> fields;
    OVPresenceStatus presenceStatus = OVPresenceStatus::statusOffline;
    std::string presenceMessage;
    // Whether the network reports the presence of one of the addresses.
    bool presenceKnown = false;
};

struct UpdateInfo {
    bool available = false;
    bool mandatory = false;
    std::string newAppVersion;
    std::string releaseNotesUrl;
    std::vector<std::string> releaseNotes;
};

// What becomes of a call placed to the network.
// What the other side of a call does: rings, answers, is busy or unreachable, rejects the call,
// hangs up, puts it on hold and takes it off, or transfers this side to another party.
enum class RemoteCallEvent {
    ringing,
    answered,
    busy,
    unreachable,
    ended,
    rejected,
    heldByRemote,
    resumedByRemote,
    transferredByRemote
};
// How the party of an address takes calls: answers after ringing, is busy, lets it ring, or
// cannot be reached.
enum class RemoteAnswer { answers, busy, noAnswer, unreachable };

// What a group chat's room tells of itself: someone came in or left, wrote, or the room's
// state changed (a code of IMSession::GroupChatStatus with what it is about and why).
struct GroupChatEvent {
    enum class Kind { joined, left, message, status };
    std::string room;
    Kind kind = Kind::status;
    std::string address;
    std::string displayName;
    std::string text;
    int code = 0;
    std::string info;
    std::string reason;

    static GroupChatEvent make(std::string room, Kind kind, std::string address = {},
                               std::string displayName = {}, std::string text = {}) {
        GroupChatEvent event;
        event.room = std::move(room);
        event.kind = kind;
        event.address = std::move(address);
        event.displayName = std::move(displayName);
        event.text = std::move(text);
        return event;
    }
};

// An emergency street address as the provisioning service takes it: the street line, a
// second line (suite, floor), the community (city), the state's code and the postal code.
struct E911AddressFields {
    std::string address1;
    std::string address2;
    std::string community;
    std::string state;
    std::string postalCode;
    friend bool operator==(const E911AddressFields&, const E911AddressFields&) = default;
};

// What the provisioning service says of an address: taken (as the one match, written the
// service's way), found several times (the user chooses among the matches), malformed
// (invalid), refused (not registered with the service), or no answer at all.
// A field of a typed emergency address that the service cannot read.
enum class E911InvalidField { houseNumber, city, state, postalCode };

struct E911CheckAnswer {
    enum class Outcome { accepted, choose, invalid, refused, failed };
    Outcome outcome = Outcome::failed;
    std::vector<E911AddressFields> matches;
    // With `invalid`: which fields are wrong, in the order of the form.
    std::vector<E911InvalidField> invalidFields;
};

class EngineBackend {
public:
    virtual ~EngineBackend() = default;

    // Seconds the network takes for a step ("login", "accountEnable", "callAnswer"...); the
    // engine's own simulated work waits as long.
    virtual platform::TimeInterval latency(std::string_view step) const = 0;
    // Provisioning data by key: addresses, application settings, switches. Null when absent.
    virtual platform::Value configuration(std::string_view key) const = 0;

    virtual std::vector<LoginProfileItem> loginProfiles() const = 0;
    virtual void authenticate(const LoginRequest& request,
                              std::function<void(const LoginAnswer&)> done) = 0;
    virtual void cancelAuthentication() = 0;
    virtual void signOut(std::function<void()> done) = 0;

    // The accounts and contacts of a session; a name the network does not know gets the
    // accounts of a session without sign-in.
    virtual std::vector<AccountConfig> accountsFor(const std::string& loginName) const = 0;
    virtual std::vector<ContactConfig> contactsFor(const std::string& loginName) const = 0;
    // The contact groups the server keeps for everyone, which the user may not change.
    virtual std::vector<std::string> sharedGroupsFor(const std::string& /*loginName*/) const {
        return {};
    }
    virtual void registerAccount(const AccountConfig& account,
                                 std::function<void(const AccountAnswer&)> done) = 0;
    virtual void unregisterAccount(int accountID, std::function<void()> done) = 0;

    virtual void publishPresence(OVPresenceStatus status, const std::string& message,
                                 std::function<void()> done) = 0;

    // Places a call; over the hosted service's own account when overHostedService is set,
    // else through the user's account.
    virtual void placeCall(const std::string& callIdentifier, const std::string& address,
                           bool video, bool overHostedService,
                           std::function<void(RemoteCallEvent)> progress) = 0;
    virtual void hangUp(const std::string& callIdentifier) = 0;
    // How the party of the address would take a call now (a transfer asks before handing over).
    virtual RemoteAnswer remoteAnswerFor(const std::string& /*address*/) const {
        return RemoteAnswer::answers;
    }
    virtual void sendMessage(const std::string& address, const std::string& text,
                             std::function<void(bool delivered)> done) = 0;

    // Asks the other party of the call to add video to it; answers whether it agreed.
    virtual void requestVideo(const std::string& /*callIdentifier*/,
                              std::function<void(bool accepted)> answer) {
        answer(false);
    }
    // The other party's picture in a call with video, a stream of frames; nullptr when none
    // comes.
    virtual std::unique_ptr<VideoFrameSource> remoteVideo(const std::string& /*callIdentifier*/) {
        return nullptr;
    }

    // Something the party of a chat does of their own accord once they have answered: offers
    // the user a file, has someone new ask to see the user's presence, or invites the user into
    // a room. By default nobody does anything.
    struct PartyInitiative {
        // A screen share is a message of theirs with the viewer's Join address in it.
        enum class Kind { fileOffer, presenceRequest, roomInvitation, screenShare };
        Kind kind = Kind::fileOffer;
        std::string address;     // who acts: the file's sender, the one asking, the inviter
        std::string displayName; // their name
        std::string subject;     // the file's name, or the room
        std::string message;     // the request's or the invitation's text
    };
    virtual std::optional<PartyInitiative> initiativeAfterReply(const std::string& /*address*/,
                                                                const std::string& /*sent*/) {
        return std::nullopt;
    }

    // How the other party answers a delivered message, if it does: its typing state, then its
    // reply (plain text). By default nobody answers.
    virtual void awaitReply(const std::string& /*address*/,
                            std::function<void(int typingState)> /*typing*/,
                            std::function<void(const std::string& reply)> /*reply*/) {}

    // The presence of the session's contacts as it changes on the network, reported through
    // `report` (an address, its status and message) until the watch stops. By default
    // nothing changes.
    using PresenceReport = std::function<void(const std::string& address, OVPresenceStatus status,
                                              const std::string& message)>;
    virtual void watchPresence(const std::string& /*loginName*/, PresenceReport /*report*/) {}
    virtual void stopWatchingPresence() {}
    // Calls the network's parties place to the user of the session, reported through `report`
    // (the caller's address, name, whether with video, and after how many seconds of ringing
    // the caller gives up; 0 for never) until the watch stops. By default nobody calls.
    using CallerReport =
        std::function<void(const std::string& address, const std::string& displayName, bool video,
                           double givesUpAfter)>;
    virtual void watchCallers(const std::string& /*loginName*/, CallerReport /*report*/) {}
    virtual void stopWatchingCallers() {}
    // A party calling the user hung up before anyone answered (a missed call). What follows,
    // a message left on the user's voicemail say, is the network's; by default nothing.
    virtual void callerGaveUp(const std::string& /*address*/) {}
    // Where the network may keep what it holds for the users on this computer (the engine's
    // database; nullopt for none), told before each session's watch begins.
    virtual void keepStoresIn(const std::optional<std::filesystem::path>& /*file*/) {}
    // The new messages on the voicemail box of the session's line at its start, nullopt when
    // the line has no box. By default the configuration's "voiceMailCount", if any.
    virtual std::optional<int> newVoiceMails() const {
        const platform::Value count = configuration("voiceMailCount");
        return count.isNumber() ? std::optional<int>(count.intValue()) : std::nullopt;
    }
    // The user signed in to the hosted service, or out of it, however that came about. What
    // the network does with the connection meanwhile is its own; by default nothing.
    virtual void hostedServiceSignedIn(bool /*signedIn*/) {}
    // Whether the session reaches the maker's support service (logs and feedback posted there);
    // by default it does.
    virtual bool reachesSupportService() const { return true; }
    // Group chats: the user came into the room; what happens there comes back through
    // `events` for as long as the engine runs. By default the room stays quiet.
    virtual void joinRoom(const std::string& /*room*/,
                          std::function<void(const GroupChatEvent&)> /*events*/) {}
    virtual void inviteToRoom(const std::string& /*room*/, const std::string& /*address*/,
                              const std::string& /*message*/) {}
    virtual void joinRoomAgain(const std::string& /*room*/, const std::string& /*nickname*/,
                               const std::string& /*password*/) {}
    // Whether the server keeps the room when everyone has left it (a persistent room). By
    // default it keeps none.
    virtual bool keepsRoom(const std::string& /*room*/) const { return false; }
    // Asks the room the user made to remove a member: when it does, the member leaves as the
    // room tells (a `left` event) before `done` hears true. By default rooms refuse.
    virtual void removeFromRoom(const std::string& /*room*/, const std::string& /*address*/,
                                std::function<void(bool removed)> done) {
        done(false);
    }

    // File transfers. How the party of the address answers files offered to it; by default
    // it takes them at once.
    virtual void offerFiles(const std::string& /*address*/,
                            const std::vector<std::string>& /*names*/,
                            std::function<void(bool accepted)> answer) {
        answer(true);
    }
    // The content of the file the party of the address offers under the name.
    virtual std::string offeredFileContent(const std::string& /*address*/,
                                           const std::string& /*name*/) const {
        return {};
    }
    // A file sent to the party of the address arrived whole.
    virtual void fileDelivered(const std::string& /*address*/, const std::string& /*name*/,
                               const std::string& /*content*/) {}
    // Whether the connection of the transfer now starting breaks off half way.
    virtual bool fileTransferBreaks() { return false; }

    // What the update server offers the signed-in user.
    virtual void checkForUpdates(const std::string& loginName,
                                 std::function<void(const UpdateInfo&)> done) = 0;
    // Downloads the version into the folder; answers the file, or nullopt when it failed.
    virtual void
    downloadUpdate(const std::string& version, const std::filesystem::path& folder,
                   std::function<void(const std::optional<std::filesystem::path>&)> done) = 0;

    // The feature switches the network turns on or off for the user's session (the personal
    // address book, for one); by default none.
    virtual std::map<std::string, bool> sessionFeatures(const std::string& /*loginName*/) const {
        return {};
    }
    // Preferences the network provisions for the user (group, key and value: a directory the
    // administrator chose, for one); written into the settings when the session starts. By
    // default none.
    struct ProvisionedPreference {
        std::string group, key;
        platform::Value value;
    };
    virtual std::vector<ProvisionedPreference>
    provisionedPreferences(const std::string& /*loginName*/) const {
        return {};
    }

    // Emergency addresses. Whether the user's line needs an emergency address on file; by
    // default no line does.
    virtual bool emergencyAddressRequired(const std::string& /*loginName*/) const {
        return false;
    }
    // Checks an address with the provisioning service; by default it is taken as typed.
    virtual void checkEmergencyAddress(const E911AddressFields& address,
                                       std::function<void(const E911CheckAnswer&)> done) {
        done(E911CheckAnswer{E911CheckAnswer::Outcome::accepted, {address}, {}});
    }
    // Registers the address as the line's emergency address; answers whether it was.
    virtual void provisionEmergencyAddress(const E911AddressFields& /*address*/,
                                           std::function<void(bool provisioned)> done) {
        done(true);
    }

    // Signs in to (or out of) the hosted service; answers whether it is connected afterwards.
    virtual void connectHostedService(bool signIn, std::function<void(bool connected)> done) = 0;
    virtual void fetchWebToken(std::function<void(const std::string&)> done) = 0;

    // Where the network tells the engine what happens unasked (a party's typing, a hold, a
    // conference's newcomer): `tell` runs its argument with the engine's EngineEvents on the
    // main run loop, or not at all once that engine is gone. The engine attaches it when it
    // takes the network; by default the network tells nothing.
    using EventSink = std::function<void(const std::function<void(EngineEvents&)>& event)>;
    virtual void attachEvents(EventSink /*tell*/) {}
};
