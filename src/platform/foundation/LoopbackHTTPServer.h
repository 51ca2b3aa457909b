#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

// A small HTTP/1.1 server on the loopback interface, a thread for each connection, one request
// a connection. The handler answers each request (on the connection's thread); the demo's
// hosted service and the tests' web pages both run on it.
class LoopbackHTTPServer {
public:
    struct Request {
        std::string method;
        std::string target; // the path with its query
        std::string path;
        std::string query; // after "?", without it
        std::string body;
    };
    struct Response {
        int status = 200;
        std::string reason = "OK";
        std::string contentType = "text/plain";
        std::string body;
        // No answer at all: the connection is held until the server stops.
        bool silent = false;
        // A body without end: after the headers, chunks as long as `next` gives them (it
        // answers false to end) and the client takes them.
        std::function<bool(std::string& chunk)> stream;
    };
    using Handler = std::function<Response(const Request&)>;

    // Requests larger than `maxRequest` bytes are answered 413, at once when their headers
    // announce a body that makes them so. A client that asks to be told before it sends its
    // body ("Expect: 100-continue") is told to go on.
    explicit LoopbackHTTPServer(Handler handler, std::size_t maxRequest = 8 * 1024 * 1024);
    ~LoopbackHTTPServer();
    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    // Listens on a free port of 127.0.0.1; false when no socket could be had.
    bool start();
    // Closes the listener, ends the connections (a silent or streaming one too) and waits for
    // their threads.
    void stop();
    bool running() const { return listener_ >= 0; }
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`; "" when not running.
    std::string url(std::string_view path = {}) const;
    // Whether the server is stopping: a handler that waits should give up.
    bool stopping() const { return stop_; }

private:
    void acceptLoop();
    void serve(int client);

    Handler handler_;
    std::size_t maxRequest_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex_;
    std::vector<Connection> connections_;
};

} // namespace platform
