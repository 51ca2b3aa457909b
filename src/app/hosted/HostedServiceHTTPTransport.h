#pragma once

#include "app/base/ServiceRequests.h"
#include "engine/HostedServiceClient.h"

// The engine's road to the hosted service: each request a POST through the HTTP loader
// (libcurl, loaded on the first request) with the request's property list as its body, never
// in the URL; its answer handed back on the main run loop.
class HostedServiceHTTPTransport : public HostedServiceTransport {
public:
    ~HostedServiceHTTPTransport() override;
    void send(const std::string& url, const std::string& body, double timeout,
              std::function<void(Response)> done) override;

    // Gives the engine this road unless it has one.
    static void install();

private:
    ServiceRequests requests_;
};
