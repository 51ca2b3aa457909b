#pragma once

#include "platform/foundation/LoopbackHTTPServer.h"

#include <map>
#include <mutex>
#include <string>

namespace app_test {

// Web pages on the program's loopback HTTP server, for the windows that show remote pages and
// post to services. Pages are set before they are asked for (HTML unless another content type
// is given); any other path answers 500, "/silent" (and what is under it) reads the request and
// never answers, and "/endless" sends a page that never ends. A request's body is kept, the
// last one by path.
class LoopbackHTTPServer {
public:
    LoopbackHTTPServer() { server_.start(); }
    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    std::string url(const std::string& path) const { return server_.url(path); }
    void setPage(const std::string& path, std::string html,
                 std::string contentType = "text/html; charset=utf-8") {
        std::lock_guard<std::mutex> lock(mutex_);
        pages_[path] = std::move(html);
        types_[path] = std::move(contentType);
    }
    int requests(const std::string& path) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = asked_.find(path);
        return it == asked_.end() ? 0 : it->second;
    }
    std::string lastBody(const std::string& path) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = bodies_.find(path);
        return it == bodies_.end() ? std::string() : it->second;
    }

private:
    using Request = platform::LoopbackHTTPServer::Request;
    using Response = platform::LoopbackHTTPServer::Response;

    // Pages are found by the whole target, the query included ("/next?placecall").
    Response answer(const Request& request) {
        Response response;
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string& target = request.target;
        ++asked_[target];
        if (!request.body.empty())
            bodies_[request.path] = request.body;
        if (target == "/silent" || target.rfind("/silent/", 0) == 0) {
            response.silent = true;
        } else if (target == "/endless") {
            response.contentType = "text/html";
            response.body = "<html><body>";
            response.stream = [](std::string& chunk) {
                chunk.assign(64 * 1024, 'x');
                return true;
            };
        } else if (auto it = pages_.find(target); it != pages_.end()) {
            response.contentType = types_[target];
            response.body = it->second;
        } else {
            response.status = 500;
            response.reason = "Internal Server Error";
            response.contentType = "text/html";
            response.body = "Broken";
        }
        return response;
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::string> pages_;
    std::map<std::string, std::string> types_;
    std::map<std::string, int> asked_;
    std::map<std::string, std::string> bodies_;
    // Declared last, so destroyed first: its threads end before the pages go.
    platform::LoopbackHTTPServer server_{
        [this](const Request& request) { return answer(request); }};
};

} // namespace app_test
