#pragma once

#include "app/base/ServiceRequests.h"
#include "engine/SupportServiceClient.h"

#include <atomic>
#include <memory>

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
    // False once this road is gone: progress a request reported before then, still on its way
    // to the main run loop, is dropped with the request.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    ServiceRequests requests_;
};
