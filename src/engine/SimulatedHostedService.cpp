/*
 * Simulates a hosted account service for the demo and for tests. A loopback HTTP server hands each
 * request to serve, which records it, then waits or garbles the answer as SimulatedAnswering says,
 * decodes the property list the request carries and passes it to answer. answer picks the rule by
 * path: sign-up, phone codes, sign-in, validation, recovery, friend matching and invitations.
 * These rules read and change accounts_, codes_ and invited_ under mutex_, and the test accessors
 * read them under the same lock. Accounts are keyed by line, the number or number "x" extension;
 * demo builds one shared instance that also logs through tell.
 */
#include "engine/SimulatedHostedService.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextEncoding.h"

#include <chrono>
#include <thread>

namespace {

using platform::text_encoding::hexDigitValue;

// Every answer is a dictionary whose "result" key names the outcome; some rules add more keys to
// it.
platform::Value result(std::string_view text) {
    platform::Value answer{platform::Value::Dictionary{}};
    answer.setObject("result", std::string(text));
    return answer;
}

std::string field(const platform::Value& request, std::string_view key) {
    return request[key].stringValue();
}

// A line and its extension reach the same account only together.
std::string lineOf(const platform::Value& request) {
    // Example: number "5551234" with ext "12" gives "5551234x12". Without ext the line is the bare
    // number, so the two lines are different accounts.
    const std::string ext = field(request, "ext");
    return ext.empty() ? field(request, "number") : field(request, "number") + "x" + ext;
}

// The percent-decoded value of `name` in a query ("a=1&b=2"), or "".
std::string queryValue(const std::string& query, const std::string& name) {
    // An empty query gets one pass with an empty pair. After the last pair, end is query.size(),
    // so at moves past the end and the loop stops.
    std::size_t at = 0;
    while (at <= query.size()) {
        const std::size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        // The whole "name=" is compared, so "request" matches neither a pair named "requests" nor
        // one named "xrequest".
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            std::string out;
            for (std::size_t i = name.size() + 1; i < pair.size(); ++i) {
                // A '%' followed by two hex digits becomes one byte, e.g. "%41" gives 'A' (4*16+1
                // = 65). A '%' without two valid digits after it is copied unchanged.
                if (pair[i] == '%' && i + 2 < pair.size() && hexDigitValue(pair[i + 1]) >= 0 &&
                    hexDigitValue(pair[i + 2]) >= 0) {
                    out += static_cast<char>(hexDigitValue(pair[i + 1]) * 16 +
                                             hexDigitValue(pair[i + 2]));
                    i += 2;
                } else {
                    out += pair[i] == '+' ? ' ' : pair[i];
                }
            }
            return out;
        }
        // Only the first pair with the name counts.
        at = end + 1;
    }
    return {};
}

} // namespace

// Entries with an empty number are dropped, and a later entry with the same number replaces an
// earlier one. A missing "validated" counts as validated, so only an explicit false makes sign-in
// answer "notValidated".
SimulatedHostedService::SimulatedHostedService(const platform::Value& accounts) {
    if (const auto* list = accounts.array())
        for (const auto& entry : *list) {
            Account account;
            account.number = entry["number"].stringValue();
            account.email = entry["email"].stringValue();
            account.password = entry["password"].stringValue();
            account.validated = entry["validated"].isNull() || entry["validated"].boolValue();
            if (!account.number.empty())
                accounts_[account.number] = account;
        }
}

SimulatedHostedService::~SimulatedHostedService() {
    stop();
}

bool SimulatedHostedService::start() {
    return server_.start();
}

void SimulatedHostedService::stop() {
    server_.stop();
}

bool SimulatedHostedService::running() const {
    return server_.running();
}

std::string SimulatedHostedService::address() const {
    return server_.url();
}

void SimulatedHostedService::setBehaviour(Behaviour behaviour, double slowSeconds) {
    answering_.set(behaviour, slowSeconds);
}

// Returns "" when no code is pending for that line. Confirm and reset erase a code once it has
// been used.
std::string SimulatedHostedService::codeSentTo(const std::string& number) const {
    std::lock_guard lock(mutex_);
    const auto it = codes_.find(number);
    return it == codes_.end() ? std::string() : it->second;
}

// The count includes requests answered with nonsense, 400 or 404, because serve counts a request
// before it judges it.
int SimulatedHostedService::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = asked_.find(path);
    return it == asked_.end() ? 0 : it->second;
}

std::vector<std::string> SimulatedHostedService::requestLines() const {
    std::lock_guard lock(mutex_);
    return requestLines_;
}

// Only a confirmed account counts; an empty password skips the password check.
bool SimulatedHostedService::hasAccount(const std::string& number,
                                        const std::string& password) const {
    std::lock_guard lock(mutex_);
    const auto it = accounts_.find(number);
    return it != accounts_.end() && it->second.confirmed &&
           (password.empty() || it->second.password == password);
}

// The static is built on the first call only. Later calls get the same instance, and the accounts
// they pass are ignored.
SimulatedHostedService& SimulatedHostedService::demo(const platform::Value& accounts) {
    static SimulatedHostedService* service = [&] {
        auto* made = new SimulatedHostedService(accounts); // lives as long as the program
        made->logCodes_ = true;
        SimulatedAnswering::startDemo(*made, "Hosted service");
        return made;
    }();
    return *service;
}

// A request: the property list it carries (a POST's body, or a GET's query parameter
// "request") to the operation of its path, as the service behaves now.
platform::LoopbackHTTPServer::Response
SimulatedHostedService::serve(const platform::LoopbackHTTPServer::Request& request) {
    using Response = platform::LoopbackHTTPServer::Response;
    const auto plain = [](int status, const char* reason, const char* text) {
        Response response;
        response.status = status;
        response.reason = reason;
        response.body = text;
        return response;
    };
    {
        // Recorded before the behaviour applies, so tests see a request even while it is delayed
        // or when it is answered with nonsense.
        std::lock_guard lock(mutex_);
        ++asked_[request.path];
        requestLines_.push_back(request.method + " " + request.target);
    }
    // mutex_ is released by now, so a slow answer blocks neither other requests nor the test
    // accessors.
    const Behaviour behaviour = answering_.await(server_);
    // An unfinished property list, which the client cannot parse.
    if (behaviour == Behaviour::nonsense) {
        Response response;
        response.contentType = "application/xml";
        response.body = "<plist><dict><key>res";
        return response;
    }
    std::string carried;
    if (request.method == "POST")
        carried = request.body;
    else if (request.method == "GET")
        carried = queryValue(request.query, "request");
    const auto body = platform::Value::fromPropertyList(carried);
    // Only a dictionary is accepted; an array or a scalar gets 400 as well.
    if (!body || !body->dictionary())
        return plain(400, "Bad Request", "a property list is expected");
    platform::Value answered;
    {
        std::lock_guard lock(mutex_);
        answered = answer(request.path, *body);
    }
    // answer returns a null Value for a path it does not know.
    if (answered.isNull())
        return plain(404, "Not Found", "no such operation");
    Response response;
    response.contentType = "application/xml";
    response.body = answered.toPropertyList();
    return response;
}

// The service's rules. Called with the mutex held.
platform::Value SimulatedHostedService::answer(const std::string& path,
                                               const platform::Value& request) {
    const std::string line = lineOf(request);
    // A sign-up that is still unconfirmed leaves the line "available".
    if (path == "/signup/check") {
        const Account* account = accountByNumber(line);
        return result(account && account->confirmed ? "registered" : "available");
    }
    if (path == "/signup") {
        // A new sign-up overwrites an unconfirmed account on the line. An e-mail clash counts only
        // against confirmed accounts.
        if (Account* known = accountByNumber(line); known && known->confirmed)
            return result("registered");
        for (const auto& [number, account] : accounts_)
            if (account.confirmed && account.email == field(request, "email"))
                return result("emailInUse");
        Account account;
        account.number = line;
        account.email = field(request, "email");
        account.password = field(request, "password");
        account.firstName = field(request, "firstName");
        account.lastName = field(request, "lastName");
        account.confirmed = false;
        accounts_[line] = account;
        return result("ok");
    }
    if (path == "/signup/call" || path == "/recover/call") {
        const Account* account = accountByNumber(line);
        const bool signUp = path == "/signup/call";
        // Sign-up calls need an unconfirmed account and recovery calls a confirmed one. For
        // example, recovery for an unconfirmed line answers "unknown". A new call replaces any
        // code pending for the line.
        if (!account || account->confirmed == signUp)
            return result(signUp ? "unreachable" : "unknown");
        const std::string code = newCode();
        codes_[line] = code;
        tell("Hosted service: calling " + line + " with the code " + code);
        return result("calling");
    }
    if (path == "/signup/confirm") {
        Account* account = accountByNumber(line);
        const auto code = codes_.find(line);
        // On success the code is erased, so it works once. A wrong code leaves it pending for
        // another try.
        if (!account || code == codes_.end() || code->second != field(request, "code"))
            return result("mismatch");
        account->confirmed = true;
        codes_.erase(code);
        return result("confirmed");
    }
    if (path == "/signin") {
        // Example: username "5551234" with ext "12" gives "5551234x12". It is checked against
        // confirmed accounts' e-mail or line.
        const std::string login = field(request, "ext").empty()
                                      ? field(request, "username")
                                      : field(request, "username") + "x" + field(request, "ext");
        const Account* account = accountByLogin(login);
        if (!account || account->password != field(request, "password"))
            return result("authFailed");
        platform::Value answer = result(account->validated ? "ok" : "notValidated");
        answer.setObject("number", account->number);
        return answer;
    }
    if (path == "/signin/validate") {
        // Unlike sign-in, the username is looked up without the extension. The account is marked
        // validated at once.
        Account* account = accountByLogin(field(request, "username"));
        if (!account)
            return result("unknown");
        tell("Hosted service: validation e-mail sent to " + account->email);
        account->validated = true;
        return result("sent");
    }
    if (path == "/recover/email") {
        // The e-mail is compared exactly as written here. The first confirmed match gets "sent",
        // and no match gets "unknown".
        for (const auto& [number, account] : accounts_)
            if (account.confirmed && account.email == field(request, "email")) {
                tell("Hosted service: password e-mail sent to " + account.email);
                return result("sent");
            }
        return result("unknown");
    }
    if (path == "/friends/match")
        return matchFriends(request);
    if (path == "/invite")
        return invite(request);
    if (path == "/recover/reset") {
        Account* account = accountByNumber(line);
        const auto code = codes_.find(line);
        if (!account || code == codes_.end() || code->second != field(request, "code"))
            return result("mismatch");
        account->password = field(request, "password");
        codes_.erase(code);
        return result("reset");
    }
    return {};
}

namespace {

// A number as the service keeps it: its digits, with the country code 1 before ten of them.
std::string serviceNumber(const std::string& text) {
    // Example: "(555) 123-4567" gives "15551234567". "+44 20 1234 5678" keeps its 12 digits as
    // they are.
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits.size() == 10)
        digits.insert(digits.begin(), '1');
    return digits;
}

std::string lowered(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Which of the friends are members (by a number or an e-mail address of theirs) and which of
// the others can be invited (they have an e-mail address). Friend items are [type, value]
// pairs; e-mail items have the type 9.
platform::Value SimulatedHostedService::matchFriends(const platform::Value& request) {
    // Only confirmed accounts can match. E-mails are keyed in lower case, so case does not matter,
    // and friend numbers (types 5 to 8) go through serviceNumber before lookup.
    std::map<std::string, const Account*> byNumber;
    std::map<std::string, const Account*> byEmail;
    for (const auto& [number, account] : accounts_) {
        if (!account.confirmed)
            continue;
        byNumber[number] = &account;
        if (!account.email.empty())
            byEmail[lowered(account.email)] = &account;
    }
    platform::Value members{platform::Value::Array{}};
    platform::Value addresses{platform::Value::Array{}};
    platform::Value invitable{platform::Value::Array{}};
    const auto* friends = request["friends"].array();
    for (std::size_t i = 0; friends && i < friends->size(); ++i) {
        const Account* member = nullptr;
        bool hasEmail = false;
        // A friend that is not an array is neither member nor invitable. Among its items, the
        // first one that matches an account decides the member.
        if (const auto* items = (*friends)[i].array()) {
            for (const auto& item : *items) {
                const auto type = item[0].integerValue();
                const std::string value = item[1].stringValue();
                if (type == 9) {
                    hasEmail = hasEmail || !value.empty();
                    if (auto it = byEmail.find(lowered(value)); it != byEmail.end())
                        member = member ? member : it->second;
                } else if (type >= 5 && type <= 8) {
                    if (auto it = byNumber.find(serviceNumber(value)); it != byNumber.end())
                        member = member ? member : it->second;
                }
            }
        }
        // A match wins over having an e-mail. addresses runs parallel to members: addresses[k] is
        // the number of the friend at index members[k].
        if (member) {
            members.append(static_cast<long long>(i));
            addresses.append(member->number);
        } else if (hasEmail) {
            invitable.append(static_cast<long long>(i));
        }
    }
    platform::Value answer = result("ok");
    answer.setObject("members", std::move(members));
    answer.setObject("addresses", std::move(addresses));
    answer.setObject("invitable", std::move(invitable));
    return answer;
}

// Invitations by e-mail, all or none: an address of a member, or of a domain that does not
// exist (".invalid"), is refused with the reason.
platform::Value SimulatedHostedService::invite(const platform::Value& request) {
    const auto* invitees = request["invitees"].array();
    if (!invitees || invitees->empty()) {
        platform::Value refused = result("refused");
        refused.setObject("reason", "There is nobody to invite.");
        return refused;
    }
    // Every invitee is checked before any is recorded, so one refused address refuses the whole
    // batch.
    for (const auto& invitee : *invitees) {
        const std::string email = invitee["email"].stringValue();
        std::string reason;
        for (const auto& [number, account] : accounts_)
            if (account.confirmed && lowered(account.email) == lowered(email))
                reason = email + " is already on Corvane.";
        // Without an '@', find gives npos, and npos + 1 wraps to 0, so domain is the whole
        // address. The check below refuses such an address anyway.
        const std::string domain = lowered(email.substr(email.find('@') + 1));
        if (reason.empty() && (email.find('@') == std::string::npos ||
                               (domain.size() >= 8 && domain.ends_with(".invalid"))))
            reason = "The address " + email + " does not exist.";
        if (!reason.empty()) {
            platform::Value refused = result("refused");
            refused.setObject("reason", reason);
            return refused;
        }
    }
    // Recorded for invitationsSent and told in the demo's log.
    for (const auto& invitee : *invitees) {
        invited_.push_back(invitee["email"].stringValue());
        tell("Hosted service: invitation sent to " + invitee["email"].stringValue());
    }
    return result("sent");
}

std::vector<std::string> SimulatedHostedService::invitationsSent() const {
    std::lock_guard lock(mutex_);
    return invited_;
}

// Four digits, never the same twice in a row.
std::string SimulatedHostedService::newCode() {
    // The seed stays in 0..8999, so the code is 1000..9999. Example: a seed of 0 becomes 104729 %
    // 9000 = 5729, giving "6729".
    codeSeed_ = (codeSeed_ * 7919 + 104729) % 9000;
    return std::to_string(1000 + codeSeed_);
}

SimulatedHostedService::Account*
SimulatedHostedService::accountByNumber(const std::string& number) {
    // Pointers into the std::map stay valid across later insertions. Callers use them only while
    // mutex_ is held.
    const auto it = accounts_.find(number);
    return it == accounts_.end() ? nullptr : &it->second;
}

SimulatedHostedService::Account* SimulatedHostedService::accountByLogin(const std::string& login) {
    // The login matches either the e-mail, exactly, or the line key. If several match, the first
    // in key order wins.
    for (auto& [number, account] : accounts_)
        if (account.confirmed && (account.email == login || number == login))
            return &account;
    return nullptr;
}

// Only the demo instance logs. The line is posted to the main run loop, so it is written there
// rather than on the server thread that holds mutex_.
void SimulatedHostedService::tell(const std::string& line) const {
    if (logCodes_)
        platform::RunLoop::main().postFromAnyThread([line] { platform::Log(line); });
}
