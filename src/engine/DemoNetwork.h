#pragma once

#include "engine/DeskphoneNetwork.h"
#include "engine/NotificationService.h"
#include "engine/OVDeskphoneService.h"
#include "engine/SimulatedNetwork.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class EngineHub;

// The network the program runs: the simulation of the demo data, which also tells the engine
// what nobody asked for, through the engine's hub.
//
// Sessions of the same user meet. The demo's programs on this computer keep who is signed in
// as whom, and whether on a call or an emergency call (a call to one of the configuration's
// "emergencyNumbers"), in one shared folder (shareSignInsIn); a user's "elsewhere" of the demo
// data plays such a program instead ("state": "signedIn", "onACall" or "onAnEmergencyCall";
// "signsInAfter": seconds into the session). A sign-in that meets another session of its user:
// - idle: signs in, and that session is logged out (the notice "another instance was forced
//   out" follows the start);
// - on a call: asks first; yes takes the line over, no ends the sign-in as a cancelled one;
// - on an emergency call: refuses, once the user has read why.
// A session another one took over has its calls ended and is logged out; the notice that says
// so comes once the logout is over.
//
// A user's "configurationUpdate" ("after" seconds into the session, a toast "notice", then
// "noticeFor" seconds later a logout whose notice says "message"), an "update" the server
// "announced" (told the session at its start, unasked) and an update whose first
// "downloadFails" downloads in the program fail come to the session by themselves.
//
// Desk phones: a subscription is connected after the "deskphone" delay, unless the address
// names no host or one of the demo data's "refusedDeskphoneHosts" (without regard to case),
// where it fails; its end is disconnected as long after. Each request drops what the one
// before still had to tell.
class DemoNetwork : public SimulatedNetwork, public DeskphoneNetwork {
public:
    // The demo data of the main bundle; an empty network when the file cannot be read.
    static std::shared_ptr<DemoNetwork> fromMainBundle();
    explicit DemoNetwork(platform::Value demo);

    // Where the network tells the engine's hub what nobody asked (set by the engine that made
    // the network; without it the network tells nothing and meets no other session).
    using EngineReach = std::function<void(std::function<void(EngineHub&)>)>;
    void reachEngine(EngineReach tell) { reach_ = std::move(tell); }

    // The folder the demo's programs on this computer share (the program sets it as it
    // starts; without one, a program meets only the "elsewhere" of the demo data).
    static void shareSignInsIn(std::filesystem::path folder);
    static const std::optional<std::filesystem::path>& signInFolder();

    void authenticate(const LoginRequest& request,
                      std::function<void(const LoginAnswer&)> done) override;
    void cancelAuthentication() override;
    void signOut(std::function<void()> done) override;
    // A session's news comes from the start of its watch for callers to the watch's end.
    void watchCallers(const std::string& loginName, CallerReport report) override;
    void stopWatchingCallers() override;
    void placeCall(const std::string& callIdentifier, const std::string& address, bool video,
                   bool overHostedService, std::function<void(RemoteCallEvent)> progress) override;
    void hangUp(const std::string& callIdentifier) override;
    void
    downloadUpdate(const std::string& version, const std::filesystem::path& folder,
                   std::function<void(const std::optional<std::filesystem::path>&)> done) override;
    void subscribeDeskphone(const std::string& address) override;
    void unsubscribeDeskphone() override;

private:
    // Tells the desk phone's status after the delay, unless a later request came meanwhile.
    void tellDeskphone(platform::TimeInterval delay, OVDeskphoneStatus status);
    unsigned deskphoneRound_ = 0;
    bool deskphoneSubscribed_ = false;
    enum class Elsewhere { none, signedIn, onACall, onAnEmergencyCall };
    const platform::Value* demoUser(std::string_view name) const;
    Elsewhere elsewhereFor(const std::string& userName) const;
    void settleSignIn(unsigned attempt, const LoginAnswer& answer,
                      const std::function<void(const LoginAnswer&)>& done);
    // Keeps this program as the user's signed-in session in the shared folder.
    void takeSignIn(const std::string& userName);
    std::string callState() const;
    void sessionStarted(const std::string& loginName);
    void sessionEnded();
    void watchSignIn(unsigned session);
    // The network logs the session out; the notice follows the logout.
    void forceOut(Notification::Type type, std::string text);
    void tell(std::function<void(EngineHub&)> work) const;
    // Runs the work after the delay, while the network lives and the session is the same.
    void inSession(unsigned session, platform::TimeInterval delay, std::function<void()> work);

    platform::Value demo_;
    EngineReach reach_;
    unsigned attempt_ = 0;
    std::string sessionUser_;
    std::string recordedState_;
    unsigned session_ = 0;
    bool otherForcedOut_ = false;
    std::optional<std::pair<Notification::Type, std::string>> noticeAfterSignOut_;
    // Downloads of a user's update that failed in this program, against its "downloadFails".
    int downloadsFailed_ = 0;
    // Calls placed and not yet over: the address, and where their progress goes.
    struct OpenCall {
        std::string address;
        std::function<void(RemoteCallEvent)> progress;
    };
    std::map<std::string, OpenCall> calls_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
