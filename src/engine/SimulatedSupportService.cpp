#include "engine/SimulatedSupportService.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A log may be large; a bigger post is refused before it is read.
constexpr std::size_t kMaxPost = 96 * 1024 * 1024;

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

} // namespace

SimulatedSupportService::~SimulatedSupportService() {
    stop();
}

bool SimulatedSupportService::start() {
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

void SimulatedSupportService::stop() {
    if (!running())
        return;
    stop_ = true;
    acceptor_.join();
    ::close(listener_);
    listener_ = -1;
    port_ = 0;
}

std::string SimulatedSupportService::address() const {
    return running() ? "http://127.0.0.1:" + std::to_string(port_) : std::string();
}

void SimulatedSupportService::setBehaviour(Behaviour behaviour, double slowSeconds) {
    std::lock_guard lock(mutex_);
    behaviour_ = behaviour;
    slowSeconds_ = slowSeconds;
}

int SimulatedSupportService::received(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = received_.find(path);
    return it == received_.end() ? 0 : it->second;
}

std::size_t SimulatedSupportService::lastSize(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = sizes_.find(path);
    return it == sizes_.end() ? 0 : it->second;
}

SimulatedSupportService& SimulatedSupportService::demo() {
    static SimulatedSupportService* service = [] {
        auto* made = new SimulatedSupportService; // lives as long as the program
        if (made->start())
            platform::Log("Support service: the demo service answers at " + made->address());
        else
            platform::Log("Support service: the demo service cannot listen on the loopback");
        return made;
    }();
    return *service;
}

void SimulatedSupportService::acceptLoop() {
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

void SimulatedSupportService::serve(int client) {
    std::string request;
    std::string buffer(64 * 1024, '\0');
    std::size_t headerEnd = std::string::npos;
    std::size_t contentLength = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + contentLength)
            break;
        pollfd waiting{client, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const ssize_t got = ::recv(client, buffer.data(), buffer.size(), 0);
        if (got <= 0)
            return;
        request.append(buffer.data(), static_cast<std::size_t>(got));
        // A large post keeps the connection as long as it keeps coming.
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        if (headerEnd == std::string::npos &&
            (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
            for (std::size_t at = 0; at < headerEnd;) {
                const std::size_t end = request.find("\r\n", at);
                std::string line = request.substr(at, end - at);
                for (auto& c : line)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (line.rfind("content-length:", 0) == 0)
                    contentLength = std::strtoul(line.c_str() + 15, nullptr, 10);
                else if (line == "expect: 100-continue")
                    sendAll(client, "HTTP/1.1 100 Continue\r\n\r\n");
                at = end + 2;
            }
            if (contentLength > kMaxPost) {
                sendAll(client, response(413, "Payload Too Large", "text/plain", "too large"));
                return;
            }
        }
    }
    if (headerEnd == std::string::npos || request.size() < headerEnd + 4 + contentLength)
        return;
    const std::size_t start = request.find(' ') + 1;
    const std::string method = request.substr(0, start - 1);
    const std::string target = request.substr(start, request.find(' ', start) - start);
    const std::string path = target.substr(0, target.find('?'));
    const std::string body = request.substr(headerEnd + 4, contentLength);
    Behaviour behaviour;
    double slow;
    {
        std::lock_guard lock(mutex_);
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
    const bool isLog = path == "/logs" || path == "/logs/file";
    if (method != "POST" || (!isLog && path != "/feedback")) {
        sendAll(client, response(404, "Not Found", "text/plain", "no such operation"));
        return;
    }
    // A gzip stream begins 1f 8b; feedback is a property-list dictionary.
    const bool wellFormed =
        isLog ? body.size() > 2 && static_cast<unsigned char>(body[0]) == 0x1f &&
                    static_cast<unsigned char>(body[1]) == 0x8b
              : [&] {
                    const auto parsed = platform::Value::fromPropertyList(body);
                    return parsed && parsed->isDictionary();
                }();
    if (!wellFormed) {
        sendAll(client, response(400, "Bad Request", "text/plain", "unreadable post"));
        return;
    }
    platform::Value answer{platform::Value::Dictionary{}};
    answer.setObject("result", "ok");
    {
        std::lock_guard lock(mutex_);
        ++received_[path];
        sizes_[path] = body.size();
        answer.setObject("reference", "LQ-" + std::to_string(nextReference_++));
    }
    sendAll(client, response(200, "OK", "application/xml", answer.toPropertyList()));
}
