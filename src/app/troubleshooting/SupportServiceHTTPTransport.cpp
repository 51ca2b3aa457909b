/*
 * Hands the engine's support-service posts to the platform HTTP loader as POST requests and
 * forwards their upload progress to the main run loop. A shared alive flag, cleared by the
 * destructor, lets progress already queued there be dropped once the transport is gone.
 */
#include "app/troubleshooting/SupportServiceHTTPTransport.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>

SupportServiceHTTPTransport::~SupportServiceHTTPTransport() {
    *alive_ = false;
}

void SupportServiceHTTPTransport::install() {
    // Installs only when the engine has no transport yet, so a transport set earlier is kept.
    if (!SupportServiceClient::transport())
        SupportServiceClient::setTransport(std::make_shared<SupportServiceHTTPTransport>());
}

void SupportServiceHTTPTransport::post(const std::string& url, const std::string& contentType,
                                       std::string body, double timeout,
                                       std::function<void(double)> progress,
                                       std::function<void(Response)> done) {
    platform::HTTPLoader::Options options;
    options.timeout = timeout;
    // Connecting may take at most 15 seconds: a 60-second post must connect within 15, a 5-second
    // one within 5.
    options.connectTimeout = std::min(timeout, 15.0);
    options.maxRedirects = 0;
    // Redirects are not followed, and the answer is capped at 256 × 1024 = 262144 bytes.
    options.maxBytes = 256 * 1024;
    options.postBody = std::move(body);
    options.postContentType = contentType;
    if (progress) {
        // The loader's thread hears the progress; the engine hears it on the main run loop,
        // while this road is there.
        options.uploadProgress = [progress, alive = alive_](double sent) {
            platform::RunLoop::main().postFromAnyThread([progress, alive, sent] {
                if (alive->load())
                    progress(sent);
            });
        };
    }
    requests_.start(url, std::move(options), std::move(done));
}
