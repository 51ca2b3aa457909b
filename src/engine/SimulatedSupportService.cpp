/*
 * Runs the demo support service on a loopback HTTP server. The constructor hands serve to the
 * server with a request limit of the largest post plus header room; start, stop and address only
 * forward to it. serve waits as the behaviour setting says, then checks the method, path and body
 * shape before counting the post and answering with a numbered reference. received_, sizes_ and
 * nextReference_ are shared between serve and the readers under mutex_.
 */
#include "engine/SimulatedSupportService.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"

#include <chrono>
#include <thread>

namespace {

// A log may be large; a bigger post is refused before it is read.
constexpr std::size_t kMaxPost = 96 * 1024 * 1024;
// Room for the request line and headers beside the largest post.
constexpr std::size_t kHeaderRoom = 64 * 1024;

using Response = platform::LoopbackHTTPServer::Response;

Response response(int status, std::string reason, std::string type, std::string body) {
    Response made;
    made.status = status;
    made.reason = std::move(reason);
    made.contentType = std::move(type);
    made.body = std::move(body);
    return made;
}

} // namespace

SimulatedSupportService::SimulatedSupportService()
    : server_(
          [this](const platform::LoopbackHTTPServer::Request& request) { return serve(request); },
          kMaxPost + kHeaderRoom) {}

SimulatedSupportService::~SimulatedSupportService() {
    // Stopping here ends the server before any member it uses is destroyed.
    stop();
}

bool SimulatedSupportService::start() {
    return server_.start();
}

void SimulatedSupportService::stop() {
    server_.stop();
}

std::string SimulatedSupportService::address() const {
    return server_.url();
}

void SimulatedSupportService::setBehaviour(Behaviour behaviour, double slowSeconds) {
    answering_.set(behaviour, slowSeconds);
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
    // The static initializer runs once, on the first call, and starts the service then. The object
    // is never deleted, so it stays valid for the whole run.
    static SimulatedSupportService* service = [] {
        auto* made = new SimulatedSupportService; // lives as long as the program
        SimulatedAnswering::startDemo(*made, "Support service");
        return made;
    }();
    return *service;
}

platform::LoopbackHTTPServer::Response
SimulatedSupportService::serve(const platform::LoopbackHTTPServer::Request& request) {
    // The wait comes first, so a slow setting also delays requests that end up refused. "nonsense"
    // answers 200 with a cut-off body whatever was asked.
    const Behaviour behaviour = answering_.await(server_);
    if (behaviour == Behaviour::nonsense)
        return response(200, "OK", "application/xml", "<plist><dict><key>res");
    const std::string& path = request.path;
    const std::string& body = request.body;
    const bool isLog = path == "/logs" || path == "/logs/file";
    // Paths must match exactly; any method but POST, or any other path, gets 404.
    if (request.method != "POST" || (!isLog && path != "/feedback"))
        return response(404, "Not Found", "text/plain", "no such operation");
    // A gzip stream begins 1f 8b; feedback is a property-list dictionary.
    const bool wellFormed = isLog
                                ? body.size() > 2 && static_cast<unsigned char>(body[0]) == 0x1f &&
                                      static_cast<unsigned char>(body[1]) == 0x8b
                                : [&] {
                                      const auto parsed = platform::Value::fromPropertyList(body);
                                      return parsed && parsed->isDictionary();
                                  }();
    if (!wellFormed)
        return response(400, "Bad Request", "text/plain", "unreadable post");
    platform::Value answer{platform::Value::Dictionary{}};
    answer.setObject("result", "ok");
    {
        // Only well-formed posts are counted, so refused ones leave counts and references
        // unchanged.
        std::lock_guard lock(mutex_);
        ++received_[path];
        sizes_[path] = body.size();
        // References start at LQ-10417 and rise by one for each accepted post, across all paths.
        answer.setObject("reference", "LQ-" + std::to_string(nextReference_++));
    }
    return response(200, "OK", "application/xml", answer.toPropertyList());
}
