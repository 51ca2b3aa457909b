#include "platform/foundation/LoopbackHTTPServer.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

bool sendAll(int socket, std::string_view data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a peer that has closed into an error return here, instead
        // of a SIGPIPE that would end the process; the loop covers sends that write only part.
        const ssize_t n = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        // Zero or an error ends the write as failed; callers take it as the client being gone.
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string head(int status, const std::string& reason, const std::string& type,
                 const std::string* length) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                       "\r\nContent-Type: " + type + "\r\n";
    // With no length, which is the streaming case, the body ends when the connection closes, as
    // the Connection: close header tells the client.
    if (length)
        text += "Content-Length: " + *length + "\r\n";
    return text + "Connection: close\r\n\r\n";
}

} // namespace

LoopbackHTTPServer::LoopbackHTTPServer(Handler handler, std::size_t maxRequest)
    : handler_(std::move(handler)), maxRequest_(maxRequest) {}

LoopbackHTTPServer::~LoopbackHTTPServer() {
    stop();
}

bool LoopbackHTTPServer::start() {
    // A second start keeps the listener and port already open.
    if (listener_ >= 0)
        return true;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return false;
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Zero-initialised, so the port is 0 and bind chooses a free one, which getsockname then reads
    // back into `address`.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return false;
    }
    port_ = ntohs(address.sin_port);
    listener_ = listener;
    // Cleared so that a server stopped and started again serves again.
    stop_ = false;
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

void LoopbackHTTPServer::stop() {
    if (listener_ < 0)
        return;
    // Set first, because the acceptor and the connection threads look at it at least every 20 ms,
    // apart from time spent inside the handler or its stream callback.
    stop_ = true;
    if (acceptor_.joinable())
        acceptor_.join();
    ::close(listener_);
    listener_ = -1;
    std::vector<Connection> connections;
    {
        std::lock_guard lock(mutex_);
        // Swapped out under the lock and joined outside it; no connection can be added now because
        // the acceptor has already ended.
        connections.swap(connections_);
    }
    for (Connection& connection : connections)
        connection.thread.join();
}

std::string LoopbackHTTPServer::url(std::string_view path) const {
    if (listener_ < 0)
        return {};
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackHTTPServer::acceptLoop() {
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 20 ms timeout lets the loop see stop_; a timeout and an error are both simply
        // retried.
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard lock(mutex_);
        // Threads of answered connections are joined as new ones come.
        for (auto it = connections_.begin(); it != connections_.end();) {
            // `done` is set last by the connection thread, after its socket is closed, so this
            // join returns at once.
            if (*it->done) {
                it->thread.join();
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The socket is closed here after serve() returns, whichever way serve() left.
        connections_.push_back({std::thread([this, client, done] {
                                    serve(client);
                                    ::close(client);
                                    *done = true;
                                }),
                                done});
    }
}

// Reads one request (with a deadline that moves on while data keeps coming), asks the
// handler, answers.
void LoopbackHTTPServer::serve(int client) {
    // The send result is ignored because the connection is closed right after in every case.
    const auto tooLarge = [&] {
        const std::string body = "too large";
        const std::string length = std::to_string(body.size());
        sendAll(client, head(413, "Payload Too Large", "text/plain", &length) + body);
    };
    std::string request;
    std::string buffer(64 * 1024, '\0');
    std::size_t headerEnd = std::string::npos;
    std::size_t contentLength = 0;
    // The deadline is reset after each receive, so it ends only a connection that has sent nothing
    // for 10 s.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        // Complete once the headers, the blank line and the announced body are in, e.g. headerEnd
        // 100 and Content-Length 20 need 124 bytes.
        if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + contentLength)
            break;
        pollfd waiting{client, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const ssize_t got = ::recv(client, buffer.data(), buffer.size(), 0);
        // The peer closed or the receive failed, so nothing is answered.
        if (got <= 0)
            return;
        request.append(buffer.data(), static_cast<std::size_t>(got));
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Checked against the bytes received, so a request with no Content-Length is capped too.
        if (request.size() > maxRequest_) {
            tooLarge();
            return;
        }
        // The headers are parsed once, on the first receive that brings the blank line.
        if (headerEnd == std::string::npos &&
            (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
            bool expectsContinue = false;
            // Each line's "\r\n" is found before headerEnd, since headerEnd itself points at one;
            // lines are lowered so header names match in any case.
            for (std::size_t at = 0; at < headerEnd;) {
                const std::size_t end = request.find("\r\n", at);
                std::string line = request.substr(at, end - at);
                for (auto& c : line)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // 15 is the length of "content-length:"; strtoull skips the blanks after the
                // colon.
                if (line.rfind("content-length:", 0) == 0)
                    contentLength = std::strtoull(line.c_str() + 15, nullptr, 10);
                else if (line == "expect: 100-continue")
                    expectsContinue = true;
                at = end + 2;
            }
            // A body announced too large is refused before it is sent.
            if (contentLength > maxRequest_ - (headerEnd + 4)) {
                tooLarge();
                return;
            }
            if (expectsContinue)
                sendAll(client, "HTTP/1.1 100 Continue\r\n\r\n");
        }
    }
    // The loop also ends on stop or on the idle deadline with the request incomplete; then nothing
    // is sent.
    if (headerEnd == std::string::npos || request.size() < headerEnd + 4 + contentLength)
        return;
    Request parsed;
    // For "GET /a?b=1 HTTP/1.1", method is "GET", target runs to the next space ("/a?b=1"), path
    // is "/a" and query is "b=1".
    const std::size_t start = request.find(' ') + 1;
    parsed.method = request.substr(0, start - 1);
    parsed.target = request.substr(start, request.find(' ', start) - start);
    const std::size_t question = parsed.target.find('?');
    parsed.path = parsed.target.substr(0, question);
    if (question != std::string::npos)
        parsed.query = parsed.target.substr(question + 1);
    // Only contentLength bytes are taken; any bytes after them are ignored.
    parsed.body = request.substr(headerEnd + 4, contentLength);

    Response response = handler_(parsed);
    // The thread waits here, so stop() returns for this connection only once it sees stop_.
    if (response.silent) {
        while (!stop_)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
    if (response.stream) {
        if (!sendAll(client, head(response.status, response.reason, response.contentType,
                                  nullptr) + response.body))
            return;
        std::string chunk;
        // The callback fills `chunk`; the loop ends when it returns false, a send fails, or the
        // server stops.
        while (!stop_ && response.stream(chunk) && sendAll(client, chunk))
            chunk.clear();
        return;
    }
    const std::string length = std::to_string(response.body.size());
    sendAll(client, head(response.status, response.reason, response.contentType, &length) +
                        response.body);
}

} // namespace platform
