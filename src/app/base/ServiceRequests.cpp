/*
 * Runs HTTP loads and owns each loader in a shared list until its completion callback, which turns
 * the result into a ServiceHTTPResponse and passes it to done.
 */
#include "app/base/ServiceRequests.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>

ServiceRequests::ServiceRequests() : loaders_(std::make_shared<Loaders>()) {}

ServiceRequests::~ServiceRequests() = default;

void ServiceRequests::start(std::string url, platform::HTTPLoader::Options options,
                            std::function<void(ServiceHTTPResponse)> done) {
    std::weak_ptr<Loaders> weak = loaders_;
    // The callback must find its own loader in the list, but the loader's address exists only once
    // it is built, so the slot is filled right after construction.
    auto slot = std::make_shared<const platform::HTTPLoader*>(nullptr);
    auto loader = std::make_unique<platform::HTTPLoader>(
        std::move(url), std::move(options),
        [weak, done = std::move(done), slot](platform::HTTPResult result) {
            const platform::HTTPLoader* finished = *slot;
            ServiceHTTPResponse response;
            using Status = platform::HTTPResult::Status;
            // reached means a server answered, even with an HTTP error status; a timeout is
            // reported separately.
            response.reached =
                result.status == Status::Loaded || result.status == Status::HTTPError;
            response.timedOut = result.status == Status::TimedOut;
            response.status = result.statusCode;
            response.body = std::move(result.body);
            if (auto loaders = weak.lock()) {
                const auto it = std::find_if(loaders->begin(), loaders->end(),
                                             [&](const auto& l) { return l.get() == finished; });
                if (it != loaders->end()) {
                    // The last owner moves into a task posted to the main run loop, so the loader
                    // is destroyed there after this callback returns, not inside it.
                    auto gone = std::shared_ptr<platform::HTTPLoader>(std::move(*it));
                    loaders->erase(it);
                    platform::RunLoop::main().postFromAnyThread([gone] {});
                }
            }
            done(std::move(response));
        });
    *slot = loader.get();
    loaders_->push_back(std::move(loader));
}
