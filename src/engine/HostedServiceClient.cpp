/*
 * Sends a request to the hosted service as a property list through a transport the program
 * installs, and turns whatever comes back into a HostedServiceReply. The transport is one
 * process-wide pointer set by setTransport; the address comes from the user default or from the
 * demo service built from the engine's configuration, and the time limit from another user
 * default. call resolves address and transport first and, when either is missing, answers
 * unreachable on a posted pass; otherwise the transport's response is sorted into answered,
 * unreachable, timedOut or unreadable.
 */
#include "engine/HostedServiceClient.h"

#include "engine/EngineBackend.h"
#include "engine/EngineContext.h"
#include "engine/SimulatedHostedService.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// A function-local static, so every call reads the one pointer setTransport last stored.
std::shared_ptr<HostedServiceTransport>& sharedTransport() {
    static std::shared_ptr<HostedServiceTransport> transport;
    return transport;
}

} // namespace

long HostedServiceReply::errorCode() const {
    switch (outcome) {
    case Outcome::answered:
        return serviceCode;
    case Outcome::unreachable:
        return -1;
    case Outcome::timedOut:
        return -2;
    case Outcome::unreadable:
        // An unreadable answer keeps the service's code when its body gave one: HTTP 500 with code
        // 42 gives errorId 500 and errorCode 42; with no code it gives -3.
        return serviceCode ? serviceCode : -3;
    }
    return -3;
}

void HostedServiceClient::setTransport(std::shared_ptr<HostedServiceTransport> transport) {
    sharedTransport() = std::move(transport);
}

std::shared_ptr<HostedServiceTransport> HostedServiceClient::transport() {
    return sharedTransport();
}

double HostedServiceClient::timeout() {
    const double seconds =
        platform::UserDefaults::standardUserDefaults().doubleForKey("connectServiceTimeout");
    // Zero, negative, NaN or infinite seconds fall back to 10; 7200 is held to 3600.
    return std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 3600.0) : 10;
}

std::string HostedServiceClient::serviceAddress(EngineContext* context) {
    // A set address wins even without a context.
    if (const auto set = platform::UserDefaults::standardUserDefaults().stringForKey(
            "connectServiceAddress");
        set && !set->empty())
        return *set;
    if (!context)
        return {};
    const platform::Value accounts = context->backend()->configuration("hostedService")["accounts"];
    if (accounts.isNull())
        return {};
    return SimulatedHostedService::demo(accounts).address();
}

void HostedServiceClient::call(const std::shared_ptr<EngineContext>& context,
                               const std::string& path, const platform::Value& request,
                               std::function<void(HostedServiceReply)> done) {
    const std::string address = serviceAddress(context.get());
    const auto road = transport();
    // With a context the answer is wrapped by its guard; without one `done` is used as given.
    auto answer = context ? context->guard(std::move(done)) : std::move(done);
    if (address.empty() || !road) {
        // Told on a later pass, as every answer.
        if (context)
            context->post([answer] { answer(HostedServiceReply{}); });
        return;
    }
    // The URL is the address with the path appended, e.g. the address followed by "/signup/check".
    road->send(address + path, request.toPropertyList(), timeout(),
               [answer, path](HostedServiceTransport::Response response) {
                   HostedServiceReply reply;
                   reply.httpStatus = response.status;
                   if (!response.reached) {
                       reply.outcome = response.timedOut ? HostedServiceReply::Outcome::timedOut
                                                         : HostedServiceReply::Outcome::unreachable;
                       answer(reply);
                       return;
                   }
                   std::string whyNot;
                   const auto body = platform::Value::fromPropertyList(response.body, &whyNot);
                   if (!body)
                       platform::Logf("Hosted service: the answer to %@ cannot be read: %@",
                                      path, whyNot);
                   if (body && body->isDictionary()) {
                       reply.body = *body;
                       // The code is read only from a dictionary body; otherwise serviceCode stays
                       // 0.
                       reply.serviceCode = static_cast<long>(body->objectForKey("code").integerValue());
                   }
                   // Answered needs status 200, a dictionary body and a non-empty "result"; a 200
                   // dictionary without a result counts as unreadable.
                   reply.outcome = response.status == 200 && body && body->isDictionary() &&
                                           !reply.result().empty()
                                       ? HostedServiceReply::Outcome::answered
                                       : HostedServiceReply::Outcome::unreadable;
                   answer(reply);
               });
}
