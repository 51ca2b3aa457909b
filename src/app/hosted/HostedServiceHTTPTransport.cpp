#include "app/hosted/HostedServiceHTTPTransport.h"

HostedServiceHTTPTransport::~HostedServiceHTTPTransport() = default;

void HostedServiceHTTPTransport::install() {
    if (!HostedServiceClient::transport())
        HostedServiceClient::setTransport(std::make_shared<HostedServiceHTTPTransport>());
}

void HostedServiceHTTPTransport::send(const std::string& url, const std::string& body,
                                      double timeout, std::function<void(Response)> done) {
    platform::HTTPLoader::Options options;
    options.timeout = timeout;
    options.connectTimeout = timeout;
    options.maxRedirects = 0;
    options.maxBytes = 4 * 1024 * 1024;
    // Every request is a POST: sign-in, sign-up and reset carry passwords and codes, which in
    // a URL would stand in the logs of every server and proxy on the way.
    options.postBody = body;
    options.postContentType = "application/xml";
    requests_.start(url, std::move(options), std::move(done));
}
