#include "engine/SimulatedHostedService.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxRequest = 64 * 1024;

bool sendAll(int socket, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string response(int status, const std::string& reason, const std::string& type,
                     const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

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
    const std::string ext = field(request, "ext");
    return ext.empty() ? field(request, "number") : field(request, "number") + "x" + ext;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The percent-decoded value of `name` in a query ("a=1&b=2"), or "".
std::string queryValue(const std::string& query, const std::string& name) {
    std::size_t at = 0;
    while (at <= query.size()) {
        const std::size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            std::string out;
            for (std::size_t i = name.size() + 1; i < pair.size(); ++i) {
                if (pair[i] == '%' && i + 2 < pair.size() && hexDigit(pair[i + 1]) >= 0 &&
                    hexDigit(pair[i + 2]) >= 0) {
                    out += static_cast<char>(hexDigit(pair[i + 1]) * 16 + hexDigit(pair[i + 2]));
                    i += 2;
                } else {
                    out += pair[i] == '+' ? ' ' : pair[i];
                }
            }
            return out;
        }
        at = end + 1;
    }
    return {};
}

} // namespace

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
    if (running())
        return true;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return false;
    }
    listener_ = listener;
    port_ = ntohs(address.sin_port);
    stop_ = false;
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

void SimulatedHostedService::stop() {
    if (!running())
        return;
    stop_ = true;
    acceptor_.join();
    ::close(listener_);
    listener_ = -1;
    port_ = 0;
}

std::string SimulatedHostedService::address() const {
    return running() ? "http://127.0.0.1:" + std::to_string(port_) : std::string();
}

void SimulatedHostedService::setBehaviour(Behaviour behaviour, double slowSeconds) {
    std::lock_guard lock(mutex_);
    behaviour_ = behaviour;
    slowSeconds_ = slowSeconds;
}

std::string SimulatedHostedService::codeSentTo(const std::string& number) const {
    std::lock_guard lock(mutex_);
    const auto it = codes_.find(number);
    return it == codes_.end() ? std::string() : it->second;
}

int SimulatedHostedService::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = asked_.find(path);
    return it == asked_.end() ? 0 : it->second;
}

bool SimulatedHostedService::hasAccount(const std::string& number,
                                        const std::string& password) const {
    std::lock_guard lock(mutex_);
    const auto it = accounts_.find(number);
    return it != accounts_.end() && it->second.confirmed &&
           (password.empty() || it->second.password == password);
}

SimulatedHostedService& SimulatedHostedService::demo(const platform::Value& accounts) {
    static SimulatedHostedService* service = [&] {
        auto* made = new SimulatedHostedService(accounts); // lives as long as the program
        made->logCodes_ = true;
        if (made->start())
            platform::Log("Hosted service: the demo service answers at " + made->address());
        else
            platform::Log("Hosted service: the demo service cannot listen on the loopback");
        return made;
    }();
    return *service;
}

// One connection at a time: a request is a few hundred bytes, read with a deadline, answered
// and closed.
void SimulatedHostedService::acceptLoop() {
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            serve(client);
            ::close(client);
        }
    }
}

void SimulatedHostedService::serve(int client) {
    std::string request;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos;
    std::size_t contentLength = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + contentLength)
            break;
        pollfd waiting{client, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(got));
        if (request.size() > kMaxRequest) {
            sendAll(client, response(413, "Payload Too Large", "text/plain", "too large"));
            return;
        }
        if (headerEnd == std::string::npos &&
            (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
            for (std::size_t at = 0; at < headerEnd;) {
                const std::size_t end = request.find("\r\n", at);
                std::string line = request.substr(at, end - at);
                for (auto& c : line)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (line.rfind("content-length:", 0) == 0)
                    contentLength = std::strtoul(line.c_str() + 15, nullptr, 10);
                at = end + 2;
            }
            if (contentLength > kMaxRequest)
                return;
        }
    }
    if (headerEnd == std::string::npos || request.size() < headerEnd + 4 + contentLength)
        return;
    const std::size_t start = request.find(' ') + 1;
    const std::string method = request.substr(0, start - 1);
    const std::string target = request.substr(start, request.find(' ', start) - start);
    const std::size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    Behaviour behaviour;
    double slow;
    {
        std::lock_guard lock(mutex_);
        ++asked_[path];
        behaviour = behaviour_;
        slow = slowSeconds_;
    }
    if (behaviour == Behaviour::slow) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(slow);
        while (!stop_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (behaviour == Behaviour::nonsense) {
        sendAll(client, response(200, "OK", "application/xml", "<plist><dict><key>res"));
        return;
    }
    // The request's property list: a POST's body, or a GET's query parameter "request".
    std::string carried;
    if (method == "POST")
        carried = request.substr(headerEnd + 4);
    else if (method == "GET" && question != std::string::npos)
        carried = queryValue(target.substr(question + 1), "request");
    const auto body = platform::Value::fromPropertyList(carried);
    if (!body || !body->dictionary()) {
        sendAll(client, response(400, "Bad Request", "text/plain", "a property list is expected"));
        return;
    }
    platform::Value answered;
    {
        std::lock_guard lock(mutex_);
        answered = answer(path, *body);
    }
    if (answered.isNull()) {
        sendAll(client, response(404, "Not Found", "text/plain", "no such operation"));
        return;
    }
    sendAll(client, response(200, "OK", "application/xml", answered.toPropertyList()));
}

// The service's rules. Called with the mutex held.
platform::Value SimulatedHostedService::answer(const std::string& path,
                                               const platform::Value& request) {
    const std::string line = lineOf(request);
    if (path == "/signup/check") {
        const Account* account = accountByNumber(line);
        return result(account && account->confirmed ? "registered" : "available");
    }
    if (path == "/signup") {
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
        if (!account || code == codes_.end() || code->second != field(request, "code"))
            return result("mismatch");
        account->confirmed = true;
        codes_.erase(code);
        return result("confirmed");
    }
    if (path == "/signin") {
        const std::string login = field(request, "ext").empty()
                                      ? field(request, "username")
                                      : field(request, "username") + "x" + field(request, "ext");
        const Account* account = accountByLogin(login);
        if (!account || account->password != field(request, "password"))
            return result("authFailed");
        return result(account->validated ? "ok" : "notValidated");
    }
    if (path == "/signin/validate") {
        Account* account = accountByLogin(field(request, "username"));
        if (!account)
            return result("unknown");
        tell("Hosted service: validation e-mail sent to " + account->email);
        account->validated = true;
        return result("sent");
    }
    if (path == "/recover/email") {
        for (const auto& [number, account] : accounts_)
            if (account.confirmed && account.email == field(request, "email")) {
                tell("Hosted service: password e-mail sent to " + account.email);
                return result("sent");
            }
        return result("unknown");
    }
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

// Four digits, never the same twice in a row.
std::string SimulatedHostedService::newCode() {
    codeSeed_ = (codeSeed_ * 7919 + 104729) % 9000;
    return std::to_string(1000 + codeSeed_);
}

SimulatedHostedService::Account* SimulatedHostedService::accountByNumber(const std::string& number) {
    const auto it = accounts_.find(number);
    return it == accounts_.end() ? nullptr : &it->second;
}

SimulatedHostedService::Account* SimulatedHostedService::accountByLogin(const std::string& login) {
    for (auto& [number, account] : accounts_)
        if (account.confirmed && (account.email == login || number == login))
            return &account;
    return nullptr;
}

void SimulatedHostedService::tell(const std::string& line) const {
    if (logCodes_)
        platform::RunLoop::main().postFromAnyThread([line] { platform::Log(line); });
}
