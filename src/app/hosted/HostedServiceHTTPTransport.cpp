#include "app/hosted/HostedServiceHTTPTransport.h"

#include "platform/foundation/RunLoop.h"
#include "platform/web/HTTPLoader.h"

#include <algorithm>
#include <cctype>

HostedServiceHTTPTransport::~HostedServiceHTTPTransport() = default;

void HostedServiceHTTPTransport::install() {
    if (!HostedServiceClient::transport())
        HostedServiceClient::setTransport(std::make_shared<HostedServiceHTTPTransport>());
}

namespace {

constexpr std::size_t kLongestQuery = 2048;

// Every byte but the unreserved ones as %XX.
std::string percentEncoded(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

void HostedServiceHTTPTransport::send(const std::string& url, const std::string& body,
                                      double timeout, std::function<void(Response)> done) {
    platform::HTTPLoader::Options options;
    options.timeout = timeout;
    options.connectTimeout = timeout;
    options.maxRedirects = 0;
    options.maxBytes = 4 * 1024 * 1024;
    // Small requests travel as a GET's query; long ones (a whole address book) as a POST.
    std::string target = url;
    if (body.size() > kLongestQuery) {
        options.postBody = body;
        options.postContentType = "application/xml";
    } else {
        target += "?request=" + percentEncoded(body);
    }
    std::weak_ptr<HostedServiceHTTPTransport> weak = weak_from_this();
    auto slot = std::make_shared<const platform::HTTPLoader*>(nullptr);
    auto loader = std::make_unique<platform::HTTPLoader>(
        std::move(target), std::move(options), [weak, done = std::move(done), slot](platform::HTTPResult result) {
            const platform::HTTPLoader* finished = *slot;
            Response response;
            using Status = platform::HTTPResult::Status;
            response.reached = result.status == Status::Loaded || result.status == Status::HTTPError;
            response.timedOut = result.status == Status::TimedOut;
            response.status = result.statusCode;
            response.body = std::move(result.body);
            // The loader is let go before the answer is told, so that a new request can follow.
            if (auto self = weak.lock()) {
                auto& loaders = self->loaders_;
                const auto it = std::find_if(loaders.begin(), loaders.end(),
                                             [&](const auto& l) { return l.get() == finished; });
                if (it != loaders.end()) {
                    auto gone = std::move(*it);
                    loaders.erase(it);
                    platform::RunLoop::main().postFromAnyThread(
                        [gone = std::shared_ptr<platform::HTTPLoader>(std::move(gone))] {});
                }
            }
            done(std::move(response));
        });
    *slot = loader.get();
    loaders_.push_back(std::move(loader));
}
