#include "app/troubleshooting/SupportServiceHTTPTransport.h"

#include "platform/foundation/RunLoop.h"
#include "platform/web/HTTPLoader.h"

#include <algorithm>
#include <atomic>

SupportServiceHTTPTransport::~SupportServiceHTTPTransport() = default;

void SupportServiceHTTPTransport::install() {
    if (!SupportServiceClient::transport())
        SupportServiceClient::setTransport(std::make_shared<SupportServiceHTTPTransport>());
}

void SupportServiceHTTPTransport::post(const std::string& url, const std::string& contentType,
                                       std::string body, double timeout,
                                       std::function<void(double)> progress,
                                       std::function<void(Response)> done) {
    platform::HTTPLoader::Options options;
    options.timeout = timeout;
    options.connectTimeout = std::min(timeout, 15.0);
    options.maxRedirects = 0;
    options.maxBytes = 256 * 1024;
    options.postBody = std::move(body);
    options.postContentType = contentType;
    if (progress) {
        // The loader's thread hears the progress; the engine hears it on the main run loop.
        auto alive = std::make_shared<std::atomic<bool>>(true);
        options.uploadProgress = [progress, alive](double sent) {
            platform::RunLoop::main().postFromAnyThread([progress, alive, sent] {
                if (alive->load())
                    progress(sent);
            });
        };
    }
    std::weak_ptr<SupportServiceHTTPTransport> weak = weak_from_this();
    auto slot = std::make_shared<const platform::HTTPLoader*>(nullptr);
    auto loader = std::make_unique<platform::HTTPLoader>(
        url, std::move(options),
        [weak, done = std::move(done), slot](platform::HTTPResult result) {
            const platform::HTTPLoader* finished = *slot;
            Response response;
            using Status = platform::HTTPResult::Status;
            response.reached =
                result.status == Status::Loaded || result.status == Status::HTTPError;
            response.timedOut = result.status == Status::TimedOut;
            response.status = result.statusCode;
            response.body = std::move(result.body);
            // The loader is let go on a later pass: this runs inside its completion.
            if (auto self = weak.lock()) {
                auto& loaders = self->loaders_;
                const auto it = std::find_if(loaders.begin(), loaders.end(),
                                             [&](const auto& l) { return l.get() == finished; });
                if (it != loaders.end()) {
                    auto gone = std::shared_ptr<platform::HTTPLoader>(std::move(*it));
                    loaders.erase(it);
                    platform::RunLoop::main().postFromAnyThread([gone] {});
                }
            }
            done(std::move(response));
        });
    *slot = loader.get();
    loaders_.push_back(std::move(loader));
}
