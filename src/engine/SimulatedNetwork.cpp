/*
 * Plays the far side of the network for the engine, from a property-list description of a demo:
 * who may sign in and how, their accounts, contacts, presence, callers, rooms and updates. Each
 * answer reaches the engine on the main run loop after a per-step latency, which the process-wide
 * pace scales, and nothing arrives once the network is gone, because every timer checks a weak
 * pointer to `alive_`. Counters (`authentication_`, `callerWatch_`, `presenceWatch_`) number
 * sessions and attempts, so timers from an older one do nothing. Tests steer single answers
 * through the setters at the end, and each request is noted in a bounded log.
 */
#include "engine/SimulatedNetwork.h"

#include "engine/EngineEvents.h"
#include "engine/OVAutoCompleteItem.h"
#include "engine/TestPatternSource.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <utility>

namespace {

// Compares byte by byte, folding each byte through `tolower` in the C locale sense; texts of
// different lengths never match.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The host of a server text: after "//" when there is one, up to the next "/" and without
// a port.
std::string hostOf(std::string_view server) {
    if (auto slashes = server.find("//"); slashes != std::string_view::npos) {
        server.remove_prefix(slashes + 2);
    }
    server = server.substr(0, server.find('/'));
    server = server.substr(0, server.find(':'));
    return std::string(server);
}

// Addresses name one party with or without their scheme, in any case.
std::string answerKey(std::string_view address) {
    // Two spellings of one party give the same key, for instance with and without the scheme or in
    // other letter case, so the demo lists, `remoteAnswers_` and the callers all compare these
    // keys.
    std::string key = OVSpaceItem::addressWithoutScheme(address);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// Anything other than an array, including an absent key, contains nothing.
bool listContains(const platform::Value& list, std::string_view text) {
    if (const auto* array = list.array()) {
        return std::any_of(array->begin(), array->end(), [&](const platform::Value& v) {
            return sameIgnoringCase(v.stringValue(), text);
        });
    }
    return false;
}

// Seconds each step waits before its answer, before the pace is applied, used when the demo's
// "latency" dictionary gives no number for the step. Steps missing here too wait 0.1 s.
const std::map<std::string_view, platform::TimeInterval>& defaultLatencies() {
    static const std::map<std::string_view, platform::TimeInterval> latencies{
        {"login", 0.5},          {"logout", 0.3},          {"accountEnable", 0.4},
        {"accountDisable", 0.1}, {"publish", 0.1},         {"callRing", 0.3},
        {"callAnswer", 1.0},     {"callEnd", 0.1},         {"message", 0.2},
        {"updateCheck", 1.0},    {"updateDownload", 2.0},  {"hostedService", 0.5},
        {"webToken", 0.2},       {"migrateContacts", 0.5}, {"deskphone", 0.5},
        {"fileTransfer", 1.0},   {"messageTyping", 0.6},   {"messageReply", 2.0},
        {"presenceDrift", 0.0},  {"roomReady", 0.3},       {"roomActivity", 1.5},
        {"workgroup", 0.3},      {"callFailedShown", 5.0}, {"initiative", 1.5},
        {"roomRemoval", 0.3},
    };
    return latencies;
}

// Unknown names give no value; `registerAccount` turns that into `failureNone`.
std::optional<OVAccountFailureCause> failureCauseNamed(std::string_view name) {
    static const std::map<std::string_view, OVAccountFailureCause> causes{
        {"none", OVAccountFailureCause::failureNone},
        {"invalidSettings", OVAccountFailureCause::failureInvalidSettings},
        {"serverNotFound", OVAccountFailureCause::failureServerNotFound},
        {"serverNotAvailable", OVAccountFailureCause::failureServerNotAvailable},
        {"connectionError", OVAccountFailureCause::failureConnectionError},
        {"authNotSupported", OVAccountFailureCause::failureAuthNotSupported},
        {"tlsCert", OVAccountFailureCause::failureTLSCert},
        {"credentials", OVAccountFailureCause::failureCredentials},
        {"resourceConflict", OVAccountFailureCause::failureResourceConflict},
        {"unknownError", OVAccountFailureCause::failureUnknownError},
    };
    auto it = causes.find(name);
    return it == causes.end() ? std::nullopt : std::optional(it->second);
}

// A protocol other than the three named ones, including none, is read as SIP.
AccountConfig accountFrom(const platform::Value& v) {
    AccountConfig config;
    config.accountID = v["accountID"].intValue();
    config.accountName = v["accountName"].stringValue();
    const std::string protocol = v["protocol"].stringValue();
    config.protocol = sameIgnoringCase(protocol, "XMPP")   ? OVAccountProtocol::XMPPprotocol
                      : sameIgnoringCase(protocol, "FBCK") ? OVAccountProtocol::FacebookProtocol
                      : sameIgnoringCase(protocol, "MADR")
                          ? OVAccountProtocol::MacAddressBookProtocol
                          : OVAccountProtocol::SIPprotocol;
    config.connectService = v["connectService"].boolValue();
    config.addressBook = v["addressBook"].boolValue();
    // An absent or empty "transport" leaves AccountConfig's default. Otherwise UDP gives 0, TCP 1,
    // TLS 3 and any other text 2.
    if (const std::string transport = v["transport"].stringValue(); !transport.empty()) {
        config.transport = sameIgnoringCase(transport, "UDP")   ? 0
                           : sameIgnoringCase(transport, "TCP") ? 1
                           : sameIgnoringCase(transport, "TLS") ? 3
                                                                : 2;
    }
    config.srtp = v["srtp"].boolValue();
    config.userName = v["userName"].stringValue();
    config.domain = v["domain"].stringValue();
    // These three are true when the key is absent or null and follow the stored value only when
    // one is given.
    config.toEnable = v["toEnable"].isNull() || v["toEnable"].boolValue();
    config.viewable = v["viewable"].isNull() || v["viewable"].boolValue();
    config.voicemailUri = v["voicemailUri"].stringValue();
    config.voicemailEnabled = v["voicemailEnabled"].isNull() || v["voicemailEnabled"].boolValue();
    return config;
}

// Entries are kept in the demo's order; a missing or non-array list gives no accounts.
std::vector<AccountConfig> accountsFrom(const platform::Value& list) {
    std::vector<AccountConfig> accounts;
    if (const auto* array = list.array()) {
        for (const auto& v : *array) {
            accounts.push_back(accountFrom(v));
        }
    }
    return accounts;
}

// Non-string release notes come out as whatever `stringValue` gives for them, not skipped.
UpdateInfo updateFrom(const platform::Value& v) {
    UpdateInfo info;
    info.available = v["available"].boolValue();
    info.mandatory = v["mandatory"].boolValue();
    info.newAppVersion = v["newAppVersion"].stringValue();
    info.releaseNotesUrl = v["releaseNotesUrl"].stringValue();
    if (const auto* notes = v["releaseNotes"].array()) {
        for (const auto& note : *notes) {
            info.releaseNotes.push_back(note.stringValue());
        }
    }
    return info;
}

} // namespace

// The demo ships with the program, under the bundle's resources, in "engine/demo.plist".
std::filesystem::path SimulatedNetwork::defaultDemoFile() {
    return platform::Bundle::mainBundle().resourcePath() / "engine" / "demo.plist";
}

// Null when the file cannot be read or its top level is not a dictionary; the caller decides what
// to do then.
std::shared_ptr<SimulatedNetwork> SimulatedNetwork::fromFile(const std::filesystem::path& file) {
    auto demo = platform::Value::readPropertyListFile(file);
    if (!demo || !demo->isDictionary()) {
        return nullptr;
    }
    return std::make_shared<SimulatedNetwork>(std::move(*demo));
}

// With no readable demo the network still works but is empty: no users, so every login that needs
// one is rejected.
std::shared_ptr<SimulatedNetwork> SimulatedNetwork::fromMainBundle() {
    const auto file = defaultDemoFile();
    if (auto network = fromFile(file)) {
        return network;
    }
    platform::Logf("Engine: the demo network cannot be read from %@; nobody can sign in",
                   file.string());
    return std::make_shared<SimulatedNetwork>();
}

SimulatedNetwork::SimulatedNetwork(platform::Value demo)
    : demo_(std::move(demo)), update_(updateFrom(demo_["update"])) {}

namespace {
// Shared by every network in the process, so setting the pace in one test affects all of them.
double demoPace = 1.0;
} // namespace

// Negative factors become 0, which makes every latency 0 and every answer come on the next
// run-loop pass.
void SimulatedNetwork::setPace(double factor) {
    demoPace = std::max(0.0, factor);
}

platform::TimeInterval SimulatedNetwork::paced(double seconds) {
    return demoPace * seconds;
}

// A number in the demo's "latency" dictionary wins, clamped at 0. Otherwise the built-in table,
// otherwise 0.1 s. Example: at pace 2, an unconfigured "login" waits 2 × 0.5 = 1.0 s, and an
// unlisted "videoRequest" 2 × 0.1 = 0.2 s.
platform::TimeInterval SimulatedNetwork::latency(std::string_view step) const {
    const auto& configured = demo_["latency"][step];
    if (configured.isNumber()) {
        return demoPace * std::max(0.0, configured.doubleValue());
    }
    const auto& defaults = defaultLatencies();
    auto it = defaults.find(step);
    return demoPace * (it == defaults.end() ? 0.1 : it->second);
}

platform::Value SimulatedNetwork::configuration(std::string_view key) const {
    return demo_["configuration"][key];
}

// The log is bounded: once it holds `kRequestsKept` entries the older half goes in one step. With
// a limit of 8, the ninth request first drops the four oldest, then leaves five.
void SimulatedNetwork::logRequest(std::string request) {
    if (requests_.size() >= kRequestsKept)
        requests_.erase(requests_.begin(), requests_.begin() + kRequestsKept / 2);
    requests_.push_back(std::move(request));
}

// Returns the run loop's task number, which `callStepLater` keeps so `hangUp` can cancel a step
// still pending.
std::uint64_t SimulatedNetwork::later(std::string_view step, std::function<void()> work) const {
    // A network dropped with its engine answers nothing more.
    std::weak_ptr<bool> alive = alive_;
    // Scheduled in the modal-panel and event-tracking modes as well, so answers still come while a
    // dialog is up or a menu or drag is being tracked.
    return platform::RunLoop::main().performAfterDelay(latency(step),
                                                [alive, work = std::move(work)] {
                                                    if (alive.lock()) {
                                                        work();
                                                    }
                                                },
                                                {platform::DefaultRunLoopMode,
                                                 platform::ModalPanelRunLoopMode,
                                                 platform::EventTrackingRunLoopMode});
}

// Profiles with a type `typeFromName` cannot read are logged and skipped, so the rest of the list
// still loads.
std::vector<LoginProfileItem> SimulatedNetwork::loginProfiles() const {
    std::vector<LoginProfileItem> profiles;
    const auto* list = demo_["loginProfiles"].array();
    if (!list) {
        return profiles;
    }
    for (const auto& v : *list) {
        const auto type = LoginProfileItem::typeFromName(v["type"].stringValue());
        if (!type) {
            platform::Logf("Engine: login profile %@ has an unknown type %@; left out",
                           v["name"].stringValue(), v["type"].stringValue());
            continue;
        }
        LoginProfileItem profile(v["profileID"].intValue(), v["name"].stringValue(), *type);
        profile.setData(v["data"].stringValue());
        profile.setToken(v["token"].stringValue());
        // Optional settings are set only when the entry holds a number; otherwise the profile's
        // own defaults stand.
        if (v["autoLoginTimeout"].isNumber()) {
            profile.setAutoLoginTimeout(v["autoLoginTimeout"].intValue());
        }
        if (v["allowRemember"].isNumber()) {
            profile.setAllowRemember(v["allowRemember"].boolValue());
        }
        // Each ask and requires flag falls back to the value the profile already has, so the demo
        // need give only the flags that differ.
        auto flag = [&](std::string_view key, bool fallback) {
            return v[key].isNumber() ? v[key].boolValue() : fallback;
        };
        profile.setAsks(flag("askUsername", profile.askUsername()),
                        flag("askDisplayName", profile.askDisplayName()),
                        flag("askAuthName", profile.askAuthName()),
                        flag("askPassword", profile.askPassword()));
        profile.setRequires(flag("requiresUsername", profile.requiresUsername()),
                            flag("requiresDisplayName", profile.requiresDisplayName()),
                            flag("requiresAuthName", profile.requiresAuthName()),
                            flag("requiresPassword", profile.requiresPassword()));
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

// An empty name never matches, even a user whose "username" is empty; the first user whose name
// matches, in any letter case, is returned.
const platform::Value* SimulatedNetwork::userNamed(std::string_view name) const {
    if (const auto* users = demo_["users"].array()) {
        for (const auto& user : *users) {
            if (!name.empty() && sameIgnoringCase(user["username"].stringValue(), name)) {
                return &user;
            }
        }
    }
    return nullptr;
}

// Returns a failed answer, with only a reason, unless one of the success paths below is reached.
LoginAnswer SimulatedNetwork::judge(const LoginRequest& request) const {
    LoginAnswer answer;
    // Profiles that need no login always succeed, with no user name.
    if (request.profileType == LoginProfileItem::Type::NO_LOGIN) {
        answer.outcome = LoginAnswer::Outcome::succeeded;
        return answer;
    }
    const bool serverGiven = request.profileType == LoginProfileItem::Type::MANUAL ||
                             request.profileType == LoginProfileItem::Type::SEMI_MANUAL ||
                             request.profileType == LoginProfileItem::Type::USER_MANUAL ||
                             request.profileType == LoginProfileItem::Type::LOCAL;
    const auto& servers = demo_["reachableServers"];
    // Reachability is checked only for profile types where the user gives the server, and only
    // when the demo has a "reachableServers" array; without one every server counts as reachable.
    if (serverGiven && servers.isArray() && !listContains(servers, hostOf(request.server))) {
        answer.reason = OVLoginFailureReason::loginFailureServerUnreachable;
        return answer;
    }
    const auto* user = userNamed(request.username);
    // User names match in any case, but passwords must match exactly; an unknown user and a wrong
    // password both give the same rejection.
    if (!user || (*user)["password"].stringValue() != request.password) {
        answer.reason = OVLoginFailureReason::loginFailureServerRejected;
        return answer;
    }
    answer.outcome = LoginAnswer::Outcome::succeeded;
    answer.userName = (*user)["username"].stringValue();
    return answer;
}

// An answer set by `answerNextLogin` replaces the judgement once, and is used up even if this
// attempt is later cancelled.
void SimulatedNetwork::authenticate(const LoginRequest& request,
                                    std::function<void(const LoginAnswer&)> done) {
    logRequest("authenticate " + request.username);
    LoginAnswer answer = judge(request);
    if (nextLogin_) {
        answer = *nextLogin_;
        nextLogin_.reset();
    }
    // Each attempt gets a number. A later attempt or `cancelAuthentication` raises
    // `authentication_`, so the older attempt's answer is dropped when its timer fires.
    const unsigned attempt = ++authentication_;
    later("login", [this, attempt, answer, done = std::move(done)] {
        if (attempt == authentication_) {
            done(answer);
        }
    });
}

// Only raises the attempt number; the pending timer still fires but finds its attempt stale and
// calls nothing.
void SimulatedNetwork::cancelAuthentication() {
    logRequest("cancelAuthentication");
    ++authentication_;
}

void SimulatedNetwork::signOut(std::function<void()> done) {
    logRequest("signOut");
    later("logout", std::move(done));
}

// A name that names no user, including an empty one, gets the demo's "noLoginAccounts".
std::vector<AccountConfig> SimulatedNetwork::accountsFor(const std::string& loginName) const {
    if (const auto* user = userNamed(loginName)) {
        return accountsFrom((*user)["accounts"]);
    }
    return accountsFrom(demo_["noLoginAccounts"]);
}

// Only users with a "features" dictionary have any; each entry becomes a name and its boolean.
std::map<std::string, bool> SimulatedNetwork::sessionFeatures(const std::string& loginName) const {
    std::map<std::string, bool> features;
    if (const auto* user = userNamed(loginName)) {
        if (const auto* switches = (*user)["features"].dictionary()) {
            for (const auto& [name, on] : *switches) {
                features.emplace(name, on.boolValue());
            }
        }
    }
    return features;
}

// Flattens the user's "preferences" dictionary of groups, each a dictionary of keys, into one
// entry per group, key and value; groups that are not dictionaries are skipped.
std::vector<EngineBackend::ProvisionedPreference>
SimulatedNetwork::provisionedPreferences(const std::string& loginName) const {
    std::vector<ProvisionedPreference> preferences;
    const auto* user = userNamed(loginName);
    const auto* groups = user ? (*user)["preferences"].dictionary() : nullptr;
    if (!groups) {
        return preferences;
    }
    for (const auto& [group, keys] : *groups) {
        if (const auto* values = keys.dictionary()) {
            for (const auto& [key, value] : *values) {
                preferences.push_back({group, key, value});
            }
        }
    }
    return preferences;
}

// A user's own "sharedGroups" array, even an empty one, replaces the demo-wide list.
std::vector<std::string> SimulatedNetwork::sharedGroupsFor(const std::string& loginName) const {
    const auto* user = userNamed(loginName);
    const auto& list = user && (*user)["sharedGroups"].isArray() ? (*user)["sharedGroups"]
                                                                 : demo_["sharedGroups"];
    std::vector<std::string> names;
    if (const auto* array = list.array()) {
        for (const auto& name : *array) {
            names.push_back(name.stringValue());
        }
    }
    return names;
}

// Same choice as shared groups: the user's "contacts" array if present, else the demo's.
std::vector<ContactConfig> SimulatedNetwork::contactsFor(const std::string& loginName) const {
    const auto* user = userNamed(loginName);
    const auto& list =
        user && (*user)["contacts"].isArray() ? (*user)["contacts"] : demo_["contacts"];
    std::vector<ContactConfig> contacts;
    const auto* array = list.array();
    if (!array) {
        return contacts;
    }
    for (const auto& v : *array) {
        ContactConfig contact;
        contact.displayName = v["displayName"].stringValue();
        if (const auto* groups = v["groups"].array()) {
            for (const auto& group : *groups) {
                contact.groups.push_back(group.stringValue());
            }
        }
        if (const auto* fields = v["fields"].dictionary()) {
            for (const auto& [name, value] : *fields) {
                contact.fields[name] = value.stringValue();
            }
        }
        // The presence is cast straight from the stored integer to `OVPresenceStatus`; without a
        // number the contact keeps ContactConfig's default status.
        if (v["presence"].isNumber()) {
            contact.presenceStatus = static_cast<OVPresenceStatus>(v["presence"].intValue());
        }
        contact.presenceMessage = v["presenceMessage"].stringValue();
        contacts.push_back(std::move(contact));
    }
    return contacts;
}

// By default the account registers and is enabled. A queued forced answer comes first, else a
// failure the demo describes.
void SimulatedNetwork::registerAccount(const AccountConfig& account,
                                       std::function<void(const AccountAnswer&)> done) {
    logRequest("register " + std::to_string(account.accountID));
    AccountAnswer answer{true, OVAccountFailureCause::failureNone, 0};
    // Forced answers are queued in `failNextRegistration` order; the first one for this account is
    // used and removed, so two queued for one account serve two registrations.
    auto forced = std::find_if(nextRegistrationFailures_.begin(), nextRegistrationFailures_.end(),
                               [&](const auto& f) { return f.first == account.accountID; });
    if (forced != nextRegistrationFailures_.end()) {
        answer = forced->second;
        nextRegistrationFailures_.erase(forced);
    } else if (const auto* users = demo_["users"].array()) {
        // An account the demo describes as failing fails the same way, until its server is
        // back.
        for (const auto& user : *users) {
            if (const auto* accounts = user["accounts"].array()) {
                // Every user's accounts are scanned without stopping, so if several carry this
                // account number with a failure, the last one found decides.
                for (const auto& v : *accounts) {
                    const auto& failure = v["failure"];
                    if (v["accountID"].intValue() == account.accountID && failure.isDictionary() &&
                        !recovered_.count(account.accountID)) {
                        answer.enabled = false;
                        answer.failureCause = failureCauseNamed(failure["cause"].stringValue())
                                                  .value_or(OVAccountFailureCause::failureNone);
                        answer.sipFailureCode = failure["sipFailureCode"].intValue();
                    }
                }
            }
        }
    }
    later("accountEnable", [answer, done = std::move(done)] { done(answer); });
}

void SimulatedNetwork::unregisterAccount(int accountID, std::function<void()> done) {
    logRequest("unregister " + std::to_string(accountID));
    later("accountDisable", std::move(done));
}

void SimulatedNetwork::publishPresence(OVPresenceStatus status, const std::string& message,
                                       std::function<void()> done) {
    logRequest("publish " + std::to_string(static_cast<int>(status)) + " " + message);
    later("publish", std::move(done));
}

// The call is known in `placed_` until a final event or `hangUp` removes it; each step is
// scheduled through `callStepLater` so the pending one can be cancelled.
void SimulatedNetwork::placeCall(const std::string& callIdentifier, const std::string& address,
                                 bool video, bool overHostedService,
                                 std::function<void(RemoteCallEvent)> progress) {
    logRequest(std::string(video ? "videoCall " : "call ") + callIdentifier + " " + address +
               (overHostedService ? " over hosted service" : ""));
    placed_[callIdentifier] = {address, false, std::move(progress), 0, video};
    // Parties in "ringsBack" take precedence over every other answer: the call is declined at the
    // ring step and the party calls the user after its "after" seconds.
    if (const auto* party = listedParty("ringsBack", address)) {
        // Declines, and rings the user back a moment later; one that withholds its number
        // calls from the address the network gives such callers.
        platform::Value caller = *party;
        if (const std::string from = caller["callsBackFrom"].stringValue(); !from.empty()) {
            caller.setObject("address", platform::Value(from));
        }
        callStepLater(callIdentifier, "callRing", [this, callIdentifier, caller] {
            // The callback is scheduled only if the call still existed when declined; a call hung
            // up before the ring step gets no callback.
            if (reportToCall(callIdentifier, RemoteCallEvent::rejected)) {
                callUserLater(caller, caller["after"].doubleValue());
            }
        });
        return;
    }
    // Decided when the call is placed, so a later `setRemoteAnswer` does not change a call already
    // ringing.
    const auto answer = remoteAnswerFor(address);
    callStepLater(callIdentifier, "callRing", [this, callIdentifier, answer] {
        switch (answer) {
        case RemoteAnswer::busy:
            reportToCall(callIdentifier, RemoteCallEvent::busy);
            return;
        case RemoteAnswer::unreachable:
            reportToCall(callIdentifier, RemoteCallEvent::unreachable);
            return;
        default:
            // A false return means the user hung up meanwhile, so nothing further is scheduled.
            if (!reportToCall(callIdentifier, RemoteCallEvent::ringing)) {
                return;
            }
            break;
        }
        // An unanswered party rings until the user hangs up; no further step is scheduled.
        if (answer == RemoteAnswer::noAnswer) {
            return;
        }
        callStepLater(callIdentifier, "callAnswer", [this, callIdentifier] {
            // Marked answered before the event is reported, so a hang-up during the report counts
            // as an answered call and brings no missed-call callback.
            if (auto call = placed_.find(callIdentifier); call != placed_.end()) {
                call->second.answered = true;
            }
            if (!reportToCall(callIdentifier, RemoteCallEvent::answered)) {
                return;
            }
            if (auto call = placed_.find(callIdentifier); call != placed_.end()) {
                callMannersAfterAnswer(callIdentifier, call->second.address, call->second.video);
            }
            // People hang up after a while; a network without that delay leaves it to them.
            if (latency("callHangUp") <= 0) {
                return;
            }
            callStepLater(callIdentifier, "callHangUp", [this, callIdentifier] {
                reportToCall(callIdentifier, RemoteCallEvent::ended);
            });
        });
    });
}

// Returns false when the call is no longer in `placed_`, which is how each chained step learns the
// user hung up.
bool SimulatedNetwork::reportToCall(const std::string& callIdentifier, RemoteCallEvent event) {
    auto call = placed_.find(callIdentifier);
    if (call == placed_.end()) {
        return false;
    }
    // The step that fired is no longer pending; a step scheduled next sets its own number again.
    call->second.nextStep = 0;
    // Told from a copy: the call may end, or another be placed, while it hears.
    auto progress = call->second.progress;
    // Final events remove the call before it is told, so a call placed from inside the callback
    // with the same identifier starts clean.
    switch (event) {
    case RemoteCallEvent::busy:
    case RemoteCallEvent::unreachable:
    case RemoteCallEvent::rejected:
    case RemoteCallEvent::ended:
        placed_.erase(call);
        break;
    default:
        break;
    }
    progress(event);
    return true;
}

// A call already gone schedules nothing, which ends its chain of steps.
void SimulatedNetwork::callStepLater(const std::string& callIdentifier, std::string_view step,
                                     std::function<void()> work) {
    if (auto call = placed_.find(callIdentifier); call != placed_.end()) {
        call->second.nextStep = later(step, std::move(work));
    }
}

// Answers planned by `setRemoteAnswer` come first, then "busyAddresses", then
// "unansweredAddresses"; everyone else answers. `unreachable` comes only from a planned answer.
RemoteAnswer SimulatedNetwork::remoteAnswerFor(const std::string& address) const {
    if (auto planned = remoteAnswers_.find(answerKey(address)); planned != remoteAnswers_.end()) {
        return planned->second;
    }
    // The lists name parties, whichever way an address to them is written.
    const auto listed = [&](const platform::Value& list) {
        const auto* array = list.array();
        return array && std::any_of(array->begin(), array->end(), [&](const platform::Value& v) {
                   return answerKey(v.stringValue()) == answerKey(address);
               });
    };
    if (listed(demo_["busyAddresses"])) {
        return RemoteAnswer::busy;
    }
    if (listed(demo_["unansweredAddresses"])) {
        return RemoteAnswer::noAnswer;
    }
    return RemoteAnswer::answers;
}

// Keyed like the lookups, so the plan holds for every spelling of the address and lasts for all
// later calls to it.
void SimulatedNetwork::setRemoteAnswer(std::string_view address, RemoteAnswer answer) {
    remoteAnswers_[answerKey(address)] = answer;
}

// Whether the request is accepted is fixed now, from `videoRequestsAccepted_`; changing that
// switch later does not affect a pending answer.
void SimulatedNetwork::requestVideo(const std::string& callIdentifier,
                                    std::function<void(bool accepted)> answer) {
    logRequest("videoRequest " + callIdentifier);
    const bool accepted = videoRequestsAccepted_;
    later("videoRequest", [this, callIdentifier, accepted, answer = std::move(answer)] {
        // A call hung up in the meantime gets no answer. Only the most recent `kHungUpKept`
        // hang-ups are remembered, so this holds for those identifiers only.
        if (!hungUp_.count(callIdentifier)) {
            answer(accepted);
        }
    });
}

std::unique_ptr<VideoFrameSource> SimulatedNetwork::remoteVideo(const std::string& callIdentifier) {
    logRequest("remoteVideo " + callIdentifier);
    return std::make_unique<TestPatternSource>(640, 480, 30, TestPatternSource::Style::remote);
}

void SimulatedNetwork::hangUp(const std::string& callIdentifier) {
    logRequest("hangUp " + callIdentifier);
    // A repeated hang-up of the same call is not queued twice. Past the limit the oldest
    // identifier is forgotten first.
    if (hungUp_.insert(callIdentifier).second) {
        hungUpOrder_.push_back(callIdentifier);
        if (hungUpOrder_.size() > kHungUpKept) {
            hungUp_.erase(hungUpOrder_.front());
            hungUpOrder_.pop_front();
        }
    }
    // A party the user gave up on before they answered may call back after a while.
    if (auto call = placed_.find(callIdentifier); call != placed_.end()) {
        const std::string address = call->second.address;
        const bool answered = call->second.answered;
        // Cancels the ring, answer or hang-up step still due, so a call the user ended hears
        // nothing more.
        if (call->second.nextStep != 0) {
            platform::RunLoop::main().cancelTask(call->second.nextStep);
        }
        placed_.erase(call);
        // The party calls back only when the call was never answered and it is listed in
        // "callsBackWhenMissed".
        if (const auto* party = listedParty("callsBackWhenMissed", address); party && !answered) {
            callUserLater(*party, (*party)["after"].doubleValue());
        }
    }
}

// The first entry under `key` whose "address" names the same party, or null. The pointer points
// into `demo_` and lasts only until `demo_` changes.
const platform::Value* SimulatedNetwork::listedParty(std::string_view key,
                                                     std::string_view address) const {
    if (const auto* parties = demo_[key].array()) {
        for (const auto& party : *parties) {
            if (answerKey(party["address"].stringValue()) == answerKey(address)) {
                return &party;
            }
        }
    }
    return nullptr;
}

// Starts a session: raising `callerWatch_` silences callers, outages and callbacks scheduled for
// any earlier session.
void SimulatedNetwork::watchCallers(const std::string& loginName, CallerReport report) {
    const unsigned watch = ++callerWatch_;
    callerReport_ = std::move(report);
    hostedOutage_ = platform::Value();
    sessionUser_ = loginName;
    const std::string box = lineVoiceMailBox();
    // No voice-mail box means no messages. Otherwise the voice-mail store's count, or the
    // configured "voiceMailCount" when the store has none.
    lineVoiceMails_ = box.empty() ? 0
                                  : voiceMails_.newMessages(loginName, box)
                                        .value_or(configuration("voiceMailCount").intValue());
    recovered_.clear();
    supportOutOfReach_ = false;
    if (const auto* user = userNamed(loginName)) {
        supportOutOfReach_ = (*user)["supportServiceOutOfReach"].boolValue();
        hostedOutage_ = (*user)["hostedServiceOutage"];
        const auto& outage = (*user)["networkOutage"];
        // An outage is scheduled only when its "after" is positive; it lasts at least one second,
        // and "every" is passed on as given.
        if (outage.isDictionary() && outage["after"].doubleValue() > 0) {
            networkOutageLater(watch, outage["after"].doubleValue(),
                               std::max(1.0, outage["lasts"].doubleValue()),
                               outage["every"].doubleValue());
        }
        accountNewsLater(watch, *user);
    }
    if (const auto* callers = demo_["callers"].array()) {
        for (std::size_t i = 0; i < callers->size(); ++i) {
            const double every = (*callers)[i]["every"].doubleValue();
            // The first call comes after "every" seconds and each one then schedules the next;
            // these periods are not scaled by the pace.
            if (every > 0) {
                std::weak_ptr<bool> alive = alive_;
                platform::RunLoop::main().performAfterDelay(every, [this, alive, watch, i] {
                    if (alive.lock()) {
                        periodicCall(watch, i);
                    }
                });
            }
        }
    }
}

// Raising the session number stops every caller and outage timer of the session. If an outage had
// the network down, the engine is told it is back, since no timer will say so now.
void SimulatedNetwork::stopWatchingCallers() {
    ++callerWatch_;
    callerReport_ = nullptr;
    supportOutOfReach_ = false;
    if (std::exchange(outageDown_, false) && tell_) {
        tell_([](EngineEvents& e) { e.networkChanged(true); });
    }
}

// The chain ends once the session changes or the demo no longer has this caller, for instance
// after the demo's "callers" list changed.
void SimulatedNetwork::periodicCall(unsigned watch, std::size_t caller) {
    const auto* callers = demo_["callers"].array();
    if (watch != callerWatch_ || !callers || caller >= callers->size()) {
        return;
    }
    // Copied, since the demo may change while the call and the next round wait.
    const platform::Value party = (*callers)[caller];
    callUserLater(party, 0);
    std::weak_ptr<bool> alive = alive_;
    platform::RunLoop::main().performAfterDelay(party["every"].doubleValue(),
                                                [this, alive, watch, caller] {
                                                    if (alive.lock()) {
                                                        periodicCall(watch, caller);
                                                    }
                                                });
}

// Everything needed is copied now, so the party's entry may change or go. The call reaches the
// user only if the same session is still on and someone listens; negative delays become 0.
void SimulatedNetwork::callUserLater(const platform::Value& party, double seconds) {
    const unsigned watch = callerWatch_;
    const std::string address = party["address"].stringValue();
    const std::string name = party["name"].stringValue();
    const bool video = party["video"].boolValue();
    const double givesUpAfter = party["givesUpAfter"].doubleValue();
    std::weak_ptr<bool> alive = alive_;
    platform::RunLoop::main().performAfterDelay(
        std::max(0.0, seconds),
        [this, alive, watch, address, name, video, givesUpAfter] {
            if (alive.lock() && watch == callerWatch_ && callerReport_) {
                logRequest("incomingCall " + address);
                callerReport_(address, name, video, givesUpAfter);
            }
        },
        {platform::DefaultRunLoopMode, platform::ModalPanelRunLoopMode,
         platform::EventTrackingRunLoopMode});
}

// Delivery fails when the network delivers no messages or the address is in
// "undeliverableAddresses", compared as party keys.
void SimulatedNetwork::sendMessage(const std::string& address, const std::string& text,
                                   std::function<void(bool delivered)> done) {
    logRequest("message " + address + " " + text);
    // A party's server refuses messages to an address it no longer serves.
    bool refused = false;
    if (const auto* list = demo_["undeliverableAddresses"].array()) {
        refused = std::any_of(list->begin(), list->end(), [&](const platform::Value& v) {
            return answerKey(v.stringValue()) == answerKey(address);
        });
    }
    const bool delivered = messagesDelivered_ && !refused;
    later("message", [delivered, done = std::move(done)] { done(delivered); });
    // Called right away, not after the message latency, and only for messages that get through.
    if (delivered) {
        tellIfPlainTextOnly(address);
    }
}

// Replaces the demo's reply list and starts again from its first reply.
void SimulatedNetwork::setMessageReplies(std::vector<std::string> replies) {
    platform::Value::Array texts;
    for (auto& reply : replies) {
        texts.emplace_back(std::move(reply));
    }
    demo_.setObject("messageReplies", platform::Value(std::move(texts)));
    nextReply_ = 0;
}

namespace {

// Statuses without a word here give an empty text.
std::string statusWord(OVPresenceStatus status) {
    switch (status) {
    case OVPresenceStatus::statusAvailable:
        return "Available";
    case OVPresenceStatus::statusBusy:
        return "Busy";
    case OVPresenceStatus::statusAway:
        return "Away";
    case OVPresenceStatus::statusIdle:
        return "Idle";
    case OVPresenceStatus::statusOnThePhone:
        return "On the phone";
    case OVPresenceStatus::statusNotAvailableForCalls:
        return "Not available for calls";
    case OVPresenceStatus::statusDoNotDisturb:
        return "Do not disturb";
    default:
        return "";
    }
}

} // namespace

// Any earlier watch is stopped first, so only one chain of drift timers is live.
void SimulatedNetwork::watchPresence(const std::string& loginName, PresenceReport report) {
    stopWatchingPresence();
    const auto* user = userNamed(loginName);
    const auto& list =
        user && (*user)["contacts"].isArray() ? (*user)["contacts"] : demo_["contacts"];
    if (const auto* array = list.array()) {
        for (const auto& v : *array) {
            const auto* cycle = v["presenceCycle"].array();
            const auto& fields = v["fields"];
            std::string address = fields["softphone"].stringValue();
            if (address.empty()) {
                address = fields["jid"].stringValue();
            }
            // A contact drifts only with at least two states to cycle through and an address from
            // its "softphone" field, or else its "jid".
            if (!cycle || cycle->size() < 2 || address.empty()) {
                continue;
            }
            // The cycle position starts at 1, so a contact's first drift reports its second state.
            DriftingContact contact{address, v["presenceMessage"].stringValue(), {}, 1};
            for (const auto& status : *cycle) {
                contact.cycle.push_back(static_cast<OVPresenceStatus>(status.intValue()));
            }
            drifting_.push_back(std::move(contact));
        }
    }
    presenceReport_ = std::move(report);
    // With nothing to drift, or a drift latency of 0, no timer is started and presence never
    // changes.
    if (!drifting_.empty() && latency("presenceDrift") > 0) {
        const unsigned watch = presenceWatch_;
        later("presenceDrift", [this, watch] { drift(watch); });
    }
}

void SimulatedNetwork::stopWatchingPresence() {
    ++presenceWatch_;
    drifting_.clear();
    nextDrifting_ = 0;
    presenceReport_ = nullptr;
}

// Contacts take turns, each moving one step along its own cycle. Example: A with three states and
// B with two drift as A[1], B[1], A[2], B[0], A[0].
void SimulatedNetwork::drift(unsigned watch) {
    if (watch != presenceWatch_ || drifting_.empty()) {
        return;
    }
    auto& contact = drifting_[nextDrifting_++ % drifting_.size()];
    const std::size_t step = contact.next++ % contact.cycle.size();
    const OVPresenceStatus status = contact.cycle[step];
    // The contact's own message is used only when its cycle comes back to the first state; other
    // states show their status word.
    const std::string message =
        step == 0 && !contact.message.empty() ? contact.message : statusWord(status);
    // Copied before the report, because the report may stop watching and clear `drifting_`, which
    // would leave `contact` dangling.
    const std::string address = contact.address;
    // Scheduled before reporting, so a report that stops watching still ends the chain: the timer
    // finds `presenceWatch_` raised.
    later("presenceDrift", [this, watch] { drift(watch); });
    if (presenceReport_) {
        presenceReport_(address, status, message);
    }
}

// Joining again replaces the room's state; steps of the earlier join hold only a weak pointer to
// the old state, so they do nothing once it is gone.
void SimulatedNetwork::joinRoom(const std::string& room,
                                std::function<void(const GroupChatEvent&)> events) {
    logRequest("joinRoom " + room);
    auto state = std::make_shared<Room>();
    state->events = events;
    rooms_[room] = state;
    later("roomReady",
          [room, events] { events(GroupChatEvent::make(room, GroupChatEvent::Kind::status)); });
    const auto* members = demo_["roomMembers"].array();
    if (!members || members->empty()) {
        return;
    }
    // Each step a moment after the one before: everyone comes in, each speaks, the last leaves.
    std::vector<GroupChatEvent> steps;
    for (const auto& member : *members) {
        steps.push_back(GroupChatEvent::make(room, GroupChatEvent::Kind::joined,
                                             member["address"].stringValue(),
                                             member["displayName"].stringValue()));
    }
    for (const auto& member : *members) {
        auto said = GroupChatEvent::make(room, GroupChatEvent::Kind::message,
                                         member["address"].stringValue());
        said.text = member["says"].stringValue();
        steps.push_back(said);
    }
    steps.push_back(GroupChatEvent::make(room, GroupChatEvent::Kind::left,
                                         members->back()["address"].stringValue()));
    const platform::TimeInterval pause = latency("roomActivity");
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<Room> weakRoom = state;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        platform::RunLoop::main().performAfterDelay(
            pause * static_cast<double>(i + 1),
            [alive, weakRoom, step = steps[i]] {
                auto room = weakRoom.lock();
                // Someone removed does no more here; a room joined anew plays only its own
                // steps.
                if (alive.lock() && room &&
                    !room->removed.contains(platform::lowercase(step.address))) {
                    room->events(step);
                }
            },
            {platform::DefaultRunLoopMode, platform::ModalPanelRunLoopMode,
             platform::EventTrackingRunLoopMode});
    }
}

// Invitations to a room never joined are ignored. Clearing the removal lets the member's remaining
// scripted steps play again.
void SimulatedNetwork::inviteToRoom(const std::string& room, const std::string& address,
                                    const std::string& message) {
    logRequest("inviteToRoom " + room + " " + address + " " + message);
    const auto found = rooms_.find(room);
    if (found == rooms_.end()) {
        return;
    }
    found->second->removed.erase(platform::lowercase(address));
    later("roomActivity", [events = found->second->events, room, address] {
        events(GroupChatEvent::make(room, GroupChatEvent::Kind::joined, address, address));
    });
}

// Rooms listed under any server in the "chatRooms" configuration, by "roomID" in any case, are
// kept by their server and refuse removals.
bool SimulatedNetwork::keepsRoom(const std::string& room) const {
    const platform::Value listed = configuration("chatRooms");
    const auto* servers = listed.dictionary();
    if (!servers) {
        return false;
    }
    for (const auto& [server, rooms] : *servers) {
        if (const auto* list = rooms.array()) {
            for (const auto& entry : *list) {
                if (const auto* id = entry["roomID"].string();
                    id && platform::equalsIgnoringCase(*id, room)) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Whether removal can succeed is decided now: an unknown or kept room answers false after the
// removal latency.
void SimulatedNetwork::removeFromRoom(const std::string& room, const std::string& address,
                                      std::function<void(bool removed)> done) {
    logRequest("removeFromRoom " + room + " " + address);
    const auto found = rooms_.find(room);
    std::shared_ptr<Room> state =
        found == rooms_.end() || keepsRoom(room) ? nullptr : found->second;
    later("roomRemoval", [state, room, address, done = std::move(done)] {
        if (!state) {
            done(false);
            return;
        }
        // From now on this member's scripted steps in the room are skipped, compared in lower
        // case.
        state->removed.insert(platform::lowercase(address));
        state->events(GroupChatEvent::make(room, GroupChatEvent::Kind::left, address));
        done(true);
    });
}

// A user's own "update" dictionary wins over the demo-wide answer or the one set by `setUpdate`.
void SimulatedNetwork::checkForUpdates(const std::string& loginName,
                                       std::function<void(const UpdateInfo&)> done) {
    logRequest("checkForUpdates");
    const auto* user = userNamed(loginName);
    const UpdateInfo info =
        user && (*user)["update"].isDictionary() ? updateFrom((*user)["update"]) : update_;
    later("updateCheck", [info, done = std::move(done)] { done(info); });
}

void SimulatedNetwork::downloadUpdate(
    const std::string& version, const std::filesystem::path& folder,
    std::function<void(const std::optional<std::filesystem::path>&)> done) {
    logRequest("download " + version);
    // The forced failure is used up by this download whatever its outcome.
    const bool fail = failNextDownload_;
    failNextDownload_ = false;
    later("updateDownload", [version, folder, fail, done = std::move(done)] {
        if (fail) {
            done(std::nullopt);
            return;
        }
        // The simulated package is a small text file, so the install step has a real path.
        std::error_code ec;
        const auto updates = folder / "Updates";
        std::filesystem::create_directories(updates, ec);
        const auto file = updates / ("Lumiq-" + version + ".AppImage");
        std::ofstream out(file, std::ios::binary);
        out << "Lumiq update " << version << "\n";
        out.close();
        // Fails when the folder cannot be made or the file cannot be written; otherwise hands back
        // the written file's path.
        if (ec || !out) {
            done(std::nullopt);
            return;
        }
        done(file);
    });
}

// The service always connects on sign-in and always reports disconnected on sign-out.
void SimulatedNetwork::connectHostedService(bool signIn, std::function<void(bool connected)> done) {
    logRequest(signIn ? "hostedSignIn" : "hostedSignOut");
    later("hostedService", [signIn, done = std::move(done)] { done(signIn); });
}

void SimulatedNetwork::hostedServiceSignedIn(bool signedIn) {
    hostedSignedIn_ = signedIn;
    const double after = hostedOutage_["after"].doubleValue();
    // The outage is scheduled at most once per session: signing in again within it does not repeat
    // it, nor does a session whose user describes no outage.
    if (!signedIn || !hostedOutage_.isDictionary() || !(after > 0) ||
        hostedOutageWatch_ == callerWatch_) {
        return;
    }
    const unsigned watch = callerWatch_;
    hostedOutageWatch_ = watch;
    // Example: "after" 10 and "lasts" 0 give a loss at 10 s and a reconnection at 11 s, since the
    // outage lasts at least one second.
    const double lasts = std::max(1.0, hostedOutage_["lasts"].doubleValue());
    // Told only while the session and its sign-in to the service last, checked again when the
    // engine takes the news: a sign-out meanwhile is never undone.
    for (const bool connected : {false, true}) {
        tellInSession(watch, connected ? after + lasts : after, [this, connected](EngineEvents& e) {
            if (hostedSignedIn_) {
                logRequest(connected ? "hosted service connected"
                                     : "hosted service connection lost");
                e.hostedServiceChanged(connected, true);
            }
        });
    }
}

// Each token differs from the last: "token-1", "token-2" and so on.
void SimulatedNetwork::fetchWebToken(std::function<void(const std::string&)> done) {
    logRequest("fetchWebToken");
    const std::string token = "token-" + std::to_string(++webTokens_);
    later("webToken", [token, done = std::move(done)] { done(token); });
}

// Only latencies asked for later change; timers already scheduled keep their delay.
void SimulatedNetwork::setLatency(std::string_view step, platform::TimeInterval seconds) {
    platform::Value latencies = demo_["latency"];
    latencies.setObject(step, seconds);
    demo_.setObject("latency", std::move(latencies));
}

void SimulatedNetwork::setConfiguration(std::string_view key, platform::Value value) {
    platform::Value configuration = demo_["configuration"];
    configuration.setObject(key, std::move(value));
    demo_.setObject("configuration", std::move(configuration));
}

// Used up by the next `authenticate`, whichever user it is for.
void SimulatedNetwork::answerNextLogin(LoginAnswer answer) {
    nextLogin_ = std::move(answer);
}

// Queued, not replaced: several answers for one account serve that many registrations in order.
void SimulatedNetwork::failNextRegistration(int accountID, AccountAnswer answer) {
    nextRegistrationFailures_.emplace_back(accountID, answer);
}

// The demo-wide update answer from now on; users with their own "update" still get theirs.
void SimulatedNetwork::setUpdate(UpdateInfo info) {
    update_ = std::move(info);
}
