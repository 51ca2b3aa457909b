#include "app/hosted/HostedServiceHTTPTransport.h"

#include "app/base/URLEscaping.h"

HostedServiceHTTPTransport::~HostedServiceHTTPTransport() = default;

void HostedServiceHTTPTransport::install() {
    if (!HostedServiceClient::transport())
        HostedServiceClient::setTransport(std::make_shared<HostedServiceHTTPTransport>());
}

namespace {

constexpr std::size_t kLongestQuery = 2048;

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
        target += "?request=" + percentEncoded(body, {});
    }
    requests_.start(std::move(target), std::move(options), std::move(done));
}
