#pragma once

#include "app/base/ServiceRequests.h"
#include "engine/SupportServiceClient.h"

// The engine's road to the support service: each post a POST through the HTTP loader
// (libcurl, loaded on the first request), its progress and answer handed back on the main
// run loop.
class SupportServiceHTTPTransport : public SupportServiceTransport {
public:
    ~SupportServiceHTTPTransport() override;
    void post(const std::string& url, const std::string& contentType, std::string body,
              double timeout, std::function<void(double sent)> progress,
              std::function<void(Response)> done) override;

    // Gives the engine this road unless it has one.
    static void install();

private:
    ServiceRequests requests_;
};
