#pragma once

#include "engine/ServiceHTTPResponse.h"

#include <functional>
#include <memory>
#include <string>

class EngineContext;

// How one post to the maker's support service ended.
struct SupportReply {
    enum class Outcome {
        // The service took it and answered with a readable property-list dictionary.
        accepted,
        // No service address, nothing listening, the host unknown.
        unreachable,
        // The service took longer than the time limit.
        timedOut,
        // The service answered with an HTTP error status or said no ("result" not "ok").
        refused,
        // An answer that is no property-list dictionary.
        unreadable,
    };
    Outcome outcome = Outcome::unreachable;
    long httpStatus = 0;
    // What the service calls the report, to quote to support ("reference").
    std::string reference;

    bool accepted() const { return outcome == Outcome::accepted; }
    // One number for the outcome: the HTTP status once the service answered, else -1
    // (unreachable), -2 (too slow) or -3 (an answer that cannot be read).
    int code() const;
};

// The road to the support service's HTTP address, given to the engine by the program (the
// engine does not speak HTTP itself). A post carries `body` to the address; `progress` hears
// the share of it sent (0 to 1) and `done` the answer, both on the main run loop.
class SupportServiceTransport {
public:
    using Response = ServiceHTTPResponse;
    virtual ~SupportServiceTransport() = default;
    virtual void post(const std::string& url, const std::string& contentType, std::string body,
                      double timeout, std::function<void(double sent)> progress,
                      std::function<void(Response)> done) = 0;
};

// The engine's client of the support service, which takes diagnostic logs ("/logs",
// "/logs/file") and feedback ("/feedback"). The address is the setting
// "preferences/support/serviceAddress" when it is set, else the demo's service, started on
// first use when the engine's configuration has "supportService"; without either the service
// is unreachable. Each answer is a property-list dictionary with "result" ("ok" when taken)
// and, for logs, "reference".
class SupportServiceClient {
public:
    static void setTransport(std::shared_ptr<SupportServiceTransport> transport);
    static std::shared_ptr<SupportServiceTransport> transport();

    static std::string serviceAddress(EngineContext* context);
    // Seconds a post may take (the setting "preferences/support/timeout", else 30).
    static double timeout(EngineContext* context);
    // Posts to the operation's path; `progress` and `done` run on the main run loop while the
    // engine lives.
    static void post(const std::shared_ptr<EngineContext>& context, const std::string& path,
                     const std::string& contentType, std::string body,
                     std::function<void(double sent)> progress,
                     std::function<void(SupportReply)> done);
};
