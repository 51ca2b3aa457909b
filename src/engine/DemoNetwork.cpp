/*
 * Simulates a sign-in network on top of SimulatedNetwork, adding conflicts with other sessions of
 * the same user. When a shared folder is set, each signed-in program writes a record per user
 * holding its pid and state. Sessions poll that record every second, and a newer one from another
 * running process forces this session out. Delayed work runs on the main run loop only while
 * alive_ exists and the session, attempt or deskphone round still matches, so bumping a counter
 * cancels earlier pending work. Events reach the engine through reach_, via tell.
 */
#include "engine/DemoNetwork.h"

#include "engine/EngineHub.h"
#include "engine/OVAutoCompleteItem.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// How often a session looks whether another program took its user's sign-in over.
constexpr platform::TimeInterval kSignInWatchSeconds = 1.0;

// One line per user in the shared folder: the program's process id and what it does.
struct SignInRecord {
    long pid = 0;
    std::string state; // "idle", "call" or "emergency"
};

// Lowercases letters and keeps digits, '.', '-' and '_', replacing anything else with '_': 'User
// 1' becomes 'user_1.signin'. The folder is dereferenced, so callers check it is set first.
std::filesystem::path signInRecordFile(const std::string& userName) {
    std::string name;
    for (unsigned char c : userName) {
        name += std::isalnum(c) || c == '.' || c == '-' || c == '_'
                    ? static_cast<char>(std::tolower(c))
                    : '_';
    }
    return *DemoNetwork::signInFolder() / (name + ".signin");
}

std::optional<SignInRecord> readSignInRecord(const std::string& userName) {
    if (!DemoNetwork::signInFolder()) {
        return std::nullopt;
    }
    std::ifstream in(signInRecordFile(userName));
    SignInRecord record;
    // A missing file, a malformed line or a pid of zero or less all read as no record.
    if (!(in >> record.pid >> record.state) || record.pid <= 0) {
        return std::nullopt;
    }
    return record;
}

void writeSignInRecord(const std::string& userName, const SignInRecord& record) {
    if (!DemoNetwork::signInFolder()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(*DemoNetwork::signInFolder(), ec);
    // Written beside and renamed, so that another program never reads half a line.
    const auto file = signInRecordFile(userName);
    // The process id in the temporary name keeps two programs writing for the same user apart.
    const auto partial = file.string() + "." + std::to_string(::getpid());
    {
        std::ofstream out(partial, std::ios::trunc);
        out << record.pid << ' ' << record.state << '\n';
        if (!out) {
            platform::Log("The demo network cannot keep the sign-in of " + userName);
            return;
        }
    }
    std::filesystem::rename(partial, file, ec);
    // If the rename fails, the temporary file is removed and the old record stays.
    if (ec) {
        std::filesystem::remove(partial, ec);
    }
}

bool programRuns(long pid) {
    // kill with signal 0 only checks that the process exists. EPERM means it exists but belongs to
    // someone else, so it still counts as running.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The user part of an address ("911" of "sip:911@sip.lumiq.example").
std::string dialledUser(std::string_view address) {
    std::string user = OVSpaceItem::addressWithoutScheme(address);
    // Without '@', find gives npos and the whole remainder is returned.
    return user.substr(0, user.find('@'));
}

} // namespace

namespace {
std::optional<std::filesystem::path>& sharedSignInFolder() {
    // Function-local static shared by every DemoNetwork in the process; it stays empty until
    // shareSignInsIn is called.
    static std::optional<std::filesystem::path> folder;
    return folder;
}
} // namespace

void DemoNetwork::shareSignInsIn(std::filesystem::path folder) {
    sharedSignInFolder() = std::move(folder);
}

const std::optional<std::filesystem::path>& DemoNetwork::signInFolder() {
    return sharedSignInFolder();
}

namespace {

bool demoNameMatches(std::string_view a, std::string_view b) {
    // Case-insensitive equality that first requires equal lengths.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Events after which the network forgets the call.
bool endsTheCall(RemoteCallEvent event) {
    return event == RemoteCallEvent::busy || event == RemoteCallEvent::unreachable ||
           event == RemoteCallEvent::rejected || event == RemoteCallEvent::ended;
}

} // namespace

std::shared_ptr<DemoNetwork> DemoNetwork::fromMainBundle() {
    const auto file = defaultDemoFile();
    auto demo = platform::Value::readPropertyListFile(file);
    if (!demo || !demo->isDictionary()) {
        platform::Logf("Engine: the demo network cannot be read from %@; nobody can sign in",
                       file.string());
        // An empty dictionary gives a network with no users.
        return std::make_shared<DemoNetwork>(platform::Value::Dictionary{});
    }
    return std::make_shared<DemoNetwork>(std::move(*demo));
}

DemoNetwork::DemoNetwork(platform::Value demo) : SimulatedNetwork(demo), demo_(std::move(demo)) {}

void DemoNetwork::tell(std::function<void(EngineHub&)> work) const {
    // Without reach_, events are dropped.
    if (reach_) {
        reach_(std::move(work));
    }
}

void DemoNetwork::inSession(unsigned session, platform::TimeInterval delay,
                            std::function<void()> work) {
    // Runs work after the delay only if this network still exists and session_ has not moved on.
    // The modal and tracking modes let it fire during panels and drags too.
    std::weak_ptr<bool> alive = alive_;
    platform::RunLoop::main().performAfterDelay(delay,
                                                [this, alive, session, work = std::move(work)] {
                                                    if (alive.lock() && session == session_) {
                                                        work();
                                                    }
                                                },
                                                {platform::DefaultRunLoopMode,
                                                 platform::ModalPanelRunLoopMode,
                                                 platform::EventTrackingRunLoopMode});
}

const platform::Value* DemoNetwork::demoUser(std::string_view name) const {
    if (const auto* users = demo_["users"].array()) {
        for (const auto& user : *users) {
            // An empty name never matches, and 'username' is compared without regard to case.
            if (!name.empty() && demoNameMatches(user["username"].stringValue(), name)) {
                return &user;
            }
        }
    }
    return nullptr;
}

void DemoNetwork::authenticate(const LoginRequest& request,
                               std::function<void(const LoginAnswer&)> done) {
    // Each attempt gets a number. cancelAuthentication or a newer attempt bumps attempt_, which
    // invalidates an answer still pending in settleSignIn.
    const unsigned attempt = ++attempt_;
    std::weak_ptr<bool> alive = alive_;
    SimulatedNetwork::authenticate(
        request, [this, alive, attempt, done = std::move(done)](const LoginAnswer& answer) {
            // Only a successful sign-in with a user name checks for other sessions; any other
            // answer passes straight through.
            if (alive.lock() && answer.outcome == LoginAnswer::Outcome::succeeded &&
                !answer.userName.empty()) {
                settleSignIn(attempt, answer, done);
                return;
            }
            done(answer);
        });
}

void DemoNetwork::cancelAuthentication() {
    ++attempt_;
    SimulatedNetwork::cancelAuthentication();
}

DemoNetwork::Elsewhere DemoNetwork::elsewhereFor(const std::string& userName) const {
    if (const auto* user = demoUser(userName)) {
        // The demo file can fake another session. Unknown or missing states fall through to the
        // shared record.
        const std::string state = (*user)["elsewhere"]["state"].stringValue();
        if (state == "signedIn") {
            return Elsewhere::signedIn;
        }
        if (state == "onACall") {
            return Elsewhere::onACall;
        }
        if (state == "onAnEmergencyCall") {
            return Elsewhere::onAnEmergencyCall;
        }
    }
    const auto record = readSignInRecord(userName);
    // A record of this process, or of a process no longer running, counts as no other session.
    if (!record || record->pid == ::getpid() || !programRuns(record->pid)) {
        return Elsewhere::none;
    }
    // Any state other than 'emergency' or 'call', including 'idle', means merely signed in.
    return record->state == "emergency" ? Elsewhere::onAnEmergencyCall
           : record->state == "call"    ? Elsewhere::onACall
                                        : Elsewhere::signedIn;
}

void DemoNetwork::settleSignIn(unsigned attempt, const LoginAnswer& answer,
                               const std::function<void(const LoginAnswer&)>& done) {
    // Without reach_ no question can be asked, so the sign-in goes ahead.
    const Elsewhere other = reach_ ? elsewhereFor(answer.userName) : Elsewhere::none;
    // Another session that is merely signed in is forced out without asking, and sessionStarted
    // later tells the user so.
    otherForcedOut_ = other == Elsewhere::signedIn;
    if (other == Elsewhere::none || other == Elsewhere::signedIn) {
        takeSignIn(answer.userName);
        done(answer);
        return;
    }
    // The sign-in waits for the user's answer; a later sign-in or a cancel drops it.
    std::weak_ptr<bool> alive = alive_;
    const bool emergency = other == Elsewhere::onAnEmergencyCall;
    auto answered = [this, alive, attempt, answer, emergency, done](Notification::Answer given) {
        if (!alive.lock() || attempt != attempt_) {
            return;
        }
        // An emergency call elsewhere is never taken over, whatever the answer; a call elsewhere
        // is taken over only on yes.
        if (!emergency && given == Notification::Answer::yes) {
            takeSignIn(answer.userName);
            done(answer);
            return;
        }
        // Back to the login: the engine ends the sign-in as a cancelled one.
        tell([](EngineHub& events) { events.signInDeclined(); });
    };
    tell([emergency, answered = std::move(answered)](EngineHub& events) {
        events.noticeReceived(
            emergency ? Notification::typeResourceConflict_AnotherInstanceIsOnAnEmergencyCall
                      : Notification::typeResourceConflict_AnotherInstanceIsOnACall,
            "", answered);
    });
}

void DemoNetwork::takeSignIn(const std::string& userName) {
    sessionUser_ = userName;
    // Starts idle; watchSignIn updates the state as calls come and go.
    recordedState_ = "idle";
    writeSignInRecord(userName, {::getpid(), recordedState_});
}

std::string DemoNetwork::callState() const {
    if (calls_.empty()) {
        return "idle";
    }
    // Emergency outranks call: a single call to a listed emergency number makes the whole state
    // 'emergency', for example 'sip:911@host' with '911' listed.
    if (const auto* numbers = demo_["configuration"]["emergencyNumbers"].array()) {
        for (const auto& [id, call] : calls_) {
            const std::string dialled = dialledUser(call.address);
            if (std::any_of(numbers->begin(), numbers->end(),
                            [&](const platform::Value& n) { return n.stringValue() == dialled; })) {
                return "emergency";
            }
        }
    }
    return "call";
}

void DemoNetwork::placeCall(const std::string& callIdentifier, const std::string& address,
                            bool video, bool overHostedService,
                            std::function<void(RemoteCallEvent)> progress) {
    // The caller's progress is kept here and the base network's events go through the wrapper, so
    // calls ended by forceOut or hangUp hear nothing more.
    calls_[callIdentifier] = {address, progress};
    std::weak_ptr<bool> alive = alive_;
    SimulatedNetwork::placeCall(callIdentifier, address, video, overHostedService,
                                [this, alive, callIdentifier](RemoteCallEvent event) {
                                    if (!alive.lock()) {
                                        return;
                                    }
                                    // A call the network ended itself hears nothing more.
                                    auto call = calls_.find(callIdentifier);
                                    if (call == calls_.end()) {
                                        return;
                                    }
                                    // progress is copied before the erase, because erasing the
                                    // entry destroys the stored callback.
                                    auto progress = call->second.progress;
                                    if (endsTheCall(event)) {
                                        calls_.erase(call);
                                    }
                                    progress(event);
                                });
}

void DemoNetwork::hangUp(const std::string& callIdentifier) {
    calls_.erase(callIdentifier);
    SimulatedNetwork::hangUp(callIdentifier);
}

void DemoNetwork::subscribeDeskphone(const std::string& address) {
    deskphoneSubscribed_ = true;
    // A new round makes pending reports from an earlier subscribe or unsubscribe stale.
    ++deskphoneRound_;
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    std::string host = OVSpaceItem::addressWithoutScheme(address);
    host = lower(host.substr(host.find('@') + 1));
    host = host.substr(0, host.find_first_of(":;>/? "));
    // An empty host, or one listed under refusedDeskphoneHosts, ends in failed.
    bool refused = host.empty();
    if (const auto* hosts = demo_["refusedDeskphoneHosts"].array()) {
        refused =
            refused || std::any_of(hosts->begin(), hosts->end(), [&](const platform::Value& h) {
                return lower(h.stringValue()) == host;
            });
    }
    // Connecting is reported at once, and the result follows after the demo's deskphone latency.
    tellDeskphone(0, OVDeskphoneStatus::connecting);
    tellDeskphone(latency("deskphone"),
                  refused ? OVDeskphoneStatus::failed : OVDeskphoneStatus::connected);
}

void DemoNetwork::unsubscribeDeskphone() {
    // Only a subscribed deskphone reports disconnecting, so a second unsubscribe does nothing.
    if (!std::exchange(deskphoneSubscribed_, false)) {
        return;
    }
    ++deskphoneRound_;
    tellDeskphone(0, OVDeskphoneStatus::disconnecting);
    tellDeskphone(latency("deskphone"), OVDeskphoneStatus::disconnected);
}

void DemoNetwork::tellDeskphone(platform::TimeInterval delay, OVDeskphoneStatus status) {
    std::weak_ptr<bool> alive = alive_;
    platform::RunLoop::main().performAfterDelay(
        delay,
        [this, alive, round = deskphoneRound_, status] {
            if (alive.lock() && round == deskphoneRound_) {
                tell([status](EngineHub& events) { events.deskphoneStatusReported(status); });
            }
        },
        {platform::DefaultRunLoopMode, platform::ModalPanelRunLoopMode,
         platform::EventTrackingRunLoopMode});
}

void DemoNetwork::downloadUpdate(
    const std::string& version, const std::filesystem::path& folder,
    std::function<void(const std::optional<std::filesystem::path>&)> done) {
    const auto* user = demoUser(sessionUser_);
    // The user's downloadFails count makes downloads fail until that many have failed on this
    // network; later ones go through.
    const auto failing = user ? (*user)["update"]["downloadFails"].intValue() : 0;
    if (downloadsFailed_ < failing) {
        ++downloadsFailed_;
        failNextDownload();
    }
    SimulatedNetwork::downloadUpdate(version, folder, std::move(done));
}

void DemoNetwork::watchCallers(const std::string& loginName, CallerReport report) {
    sessionStarted(loginName);
    SimulatedNetwork::watchCallers(loginName, std::move(report));
}

void DemoNetwork::stopWatchingCallers() {
    sessionEnded();
    SimulatedNetwork::stopWatchingCallers();
}

void DemoNetwork::sessionStarted(const std::string& loginName) {
    // A new session number makes the scheduled work of any earlier session stale, even when the
    // user is unknown.
    const unsigned session = ++session_;
    const auto* user = demoUser(loginName);
    if (!user) {
        return;
    }
    sessionUser_ = loginName;
    // Set by settleSignIn and cleared here, so only the first session after that sign-in shows the
    // notice.
    if (std::exchange(otherForcedOut_, false)) {
        inSession(session, latency("login"), [this] {
            tell([](EngineHub& events) {
                events.noticeReceived(
                    Notification::typeResourceConflict_AnotherInstanceWasForcedOut, "");
            });
        });
    }
    // Other programs are looked for only where the program shares its sign-ins.
    if (signInFolder()) {
        inSession(session, kSignInWatchSeconds, [this, session] { watchSignIn(session); });
    }
    // A numeric signsInAfter simulates another program taking the sign-in after that many seconds.
    if (const auto& other = (*user)["elsewhere"]["signsInAfter"]; other.isNumber()) {
        inSession(session, other.doubleValue(), [this] {
            forceOut(Notification::typeResourceConflict_AnotherInstanceForcedUsOut, "");
        });
    }
    if (const auto& update = (*user)["configurationUpdate"]; update.isDictionary()) {
        const double start = update["after"].doubleValue();
        const std::string notice = update["notice"].stringValue();
        const std::string message = update["message"].stringValue();
        inSession(session, start, [this, notice] {
            tell([notice](EngineHub& events) { events.otherNotice(notice); });
        });
        // The notice shows at 'after' seconds and the forced sign-out follows 'noticeFor' seconds
        // later: with after 10 and noticeFor 5, the sign-out comes at 15.
        inSession(session, start + update["noticeFor"].doubleValue(), [this, message] {
            forceOut(Notification::typeConfigUpdate_ForcedOut, message);
        });
    }
    if ((*user)["update"]["announced"].boolValue()) {
        std::weak_ptr<bool> alive = alive_;
        // The announcement is dropped if the session ended before the check answered.
        checkForUpdates(loginName, [this, alive, session](const UpdateInfo& info) {
            if (alive.lock() && session == session_) {
                tell([info](EngineHub& events) { events.updateAnnounced(info); });
            }
        });
    }
}

void DemoNetwork::watchSignIn(unsigned session) {
    // A stale session, or one without a user, stops the polling.
    if (session != session_ || sessionUser_.empty()) {
        return;
    }
    const auto record = readSignInRecord(sessionUser_);
    // Another running process wrote the record last, so it signed in later and this session gives
    // way.
    if (record && record->pid != ::getpid() && programRuns(record->pid)) {
        forceOut(Notification::typeResourceConflict_AnotherInstanceForcedUsOut, "");
        return;
    }
    // Keeps the record telling what this session does, for the next program that signs in.
    if (const std::string state = callState(); !record || state != recordedState_) {
        recordedState_ = state;
        writeSignInRecord(sessionUser_, {::getpid(), state});
    }
    // Reschedules itself; polling ends once session_ changes.
    inSession(session, kSignInWatchSeconds, [this, session] { watchSignIn(session); });
}

void DemoNetwork::forceOut(Notification::Type type, std::string text) {
    // Once: the session stops listening, and its user is no longer signed in here (a record
    // still naming this program goes; one another program wrote stays).
    ++session_;
    if (const auto record = readSignInRecord(sessionUser_); record && record->pid == ::getpid()) {
        std::error_code ec;
        std::filesystem::remove(signInRecordFile(sessionUser_), ec);
    }
    sessionUser_.clear();
    // The network ends the session's calls itself: they are over whatever the user answers.
    const auto calls = std::exchange(calls_, {});
    for (const auto& [id, call] : calls) {
        call.progress(RemoteCallEvent::ended);
    }
    // The notice waits for signOut, which shows it once the sign-out finishes.
    noticeAfterSignOut_.emplace(type, std::move(text));
    tell([](EngineHub& events) { events.logoutRequested(OVLogoutReason::serverForced); });
}

void DemoNetwork::signOut(std::function<void()> done) {
    // Taken out so that it is shown at most once.
    auto notice = std::exchange(noticeAfterSignOut_, std::nullopt);
    std::weak_ptr<bool> alive = alive_;
    SimulatedNetwork::signOut([this, alive, notice, done = std::move(done)] {
        done();
        if (notice && alive.lock()) {
            tell([notice](EngineHub& events) {
                events.noticeReceived(notice->first, notice->second);
            });
        }
    });
}

void DemoNetwork::sessionEnded() {
    // Bumping session_ ends polling and pending session work, even when no user is signed in.
    ++session_;
    if (sessionUser_.empty()) {
        return;
    }
    // The record goes with this program's session; one another program wrote stays.
    if (const auto record = readSignInRecord(sessionUser_); record && record->pid == ::getpid()) {
        std::error_code ec;
        std::filesystem::remove(signInRecordFile(sessionUser_), ec);
    }
    sessionUser_.clear();
}
