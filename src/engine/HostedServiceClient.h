#pragma once

#include "engine/ServiceHTTPResponse.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <string>

class EngineContext;

// What came back from one request to the hosted service.
struct HostedServiceReply {
    enum class Outcome {
        // The service answered with a readable property-list dictionary.
        answered,
        // No answer: no service address, nothing listening, the host unknown.
        unreachable,
        // The service took longer than the time limit.
        timedOut,
        // An answer that is no property-list dictionary, or an HTTP error status.
        unreadable,
    };
    Outcome outcome = Outcome::unreachable;
    // The HTTP status (0 without an answer) and the service's "code" when it gave one.
    long httpStatus = 0;
    long serviceCode = 0;
    platform::Value body;

    bool answered() const { return outcome == Outcome::answered; }
    std::string result() const { return body["result"].stringValue(); }
    // The two numbers the windows show for a failure: the HTTP status (0 without an answer),
    // and the service's code, or for a failure on the way -1 (unreachable), -2 (too slow) or
    // -3 (an answer that cannot be read).
    long errorId() const { return httpStatus; }
    long errorCode() const;
};

// The road to the service's HTTP address, given to the engine by the program (the engine does
// not speak HTTP itself). A request carries `body` to the address; `done` runs on the main run
// loop.
class HostedServiceTransport {
public:
    using Response = ServiceHTTPResponse;
    virtual ~HostedServiceTransport() = default;
    virtual void send(const std::string& url, const std::string& body, double timeout,
                      std::function<void(Response)> done) = 0;
};

// The engine's client of the hosted service. The address is the user default
// "connectServiceAddress" when it is set, else the demo service's, started on first use when
// the engine's configuration has "hostedService" accounts; without either the service is
// unreachable.
class HostedServiceClient {
public:
    static void setTransport(std::shared_ptr<HostedServiceTransport> transport);
    static std::shared_ptr<HostedServiceTransport> transport();
    // Seconds a request may take (the user default "connectServiceTimeout", else 10).
    static double timeout();

    static std::string serviceAddress(EngineContext* context);
    // Sends `request` to the operation's path ("/signup/check"); `done` runs on the main run
    // loop while the engine lives.
    static void call(const std::shared_ptr<EngineContext>& context, const std::string& path,
                     const platform::Value& request, std::function<void(HostedServiceReply)> done);
};
