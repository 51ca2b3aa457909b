#pragma once

#include "engine/ServiceHTTPResponse.h"
#include "platform/web/HTTPLoader.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The requests a service's road has in flight through the HTTP loader. Each loader is kept
// until it has answered, then let go on a later pass of the main run loop (its answer runs
// inside it) before `done` hears the answer, so that a new request can follow at once.
// Requests still in flight when this goes are dropped with it.
class ServiceRequests {
public:
    ServiceRequests();
    ~ServiceRequests();
    ServiceRequests(const ServiceRequests&) = delete;
    ServiceRequests& operator=(const ServiceRequests&) = delete;

    void start(std::string url, platform::HTTPLoader::Options options,
               std::function<void(ServiceHTTPResponse)> done);

private:
    using Loaders = std::vector<std::unique_ptr<platform::HTTPLoader>>;
    std::shared_ptr<Loaders> loaders_;
};
