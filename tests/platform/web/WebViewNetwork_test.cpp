#include "platform/foundation/TestSupport.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/KitTestSupport.h"
#include "platform/kit/ScrollView.h"
#include "platform/web/WebView.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using kittest::KitTest;
using platform::RunLoop;
using platform::WebError;
using platform::WebErrorCode;
using platform::WebView;

// A plain HTTP server on the loopback interface, one thread a connection. Its pages: /ok,
// /missing (404), /loop (redirects to itself), /silent (reads the request, never answers),
// /big (a body far larger than the view takes), /script (a page with active content).
class LoopbackServer {
public:
    // Binding with the zero-filled address leaves the port at 0, so the kernel picks a free one
    // and getsockname reads it back. The acceptor thread starts last, after listener_ and port_
    // are set.
    LoopbackServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 16);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    // The acceptor is joined before connections_ is walked, so no thread can append to the vector
    // during the joins. Each connection thread checks stop_ at least every 20 ms, so the joins
    // return soon after it is set.
    ~LoopbackServer() {
        stop_ = true;
        acceptor_.join();
        close(listener_);
        for (std::thread& t : connections_)
            t.join();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // What /picture.png and /local serve; set before the first request.
    std::string picture;
    std::string localPage;

private:
    // The 20 ms poll keeps accept from blocking, so the loop sees stop_ soon after the destructor
    // sets it.
    void acceptLoop() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = accept(listener_, nullptr, nullptr);
            if (client >= 0)
                connections_.emplace_back([this, client] { serve(client); });
        }
    }

    void serve(int client) {
        std::string request;
        char buffer[4096];
        // Reads until the blank line that ends the headers, giving up when the peer closes or
        // errors. Any request body is ignored.
        while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
            pollfd waiting{client, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // The path is the text between the first and second space of the request line, so "GET /ok
        // HTTP/1.1" gives "/ok".
        const std::size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        // The connection is held open without a reply until the server stops, so only the client's
        // own timeout can end the load.
        if (path == "/silent") {
            while (!stop_)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (path == "/big") {
            // Sends no Content-Length, so the client can only find the size by counting bytes. 256
            // chunks of 16 KiB make 4 MiB, far above the fixture's 64 KiB maxBytes.
            sendAll(client,
                    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n");
            const std::string chunk(16 * 1024, 'x');
            // The loop stops as soon as a send fails, for example once the client has closed the
            // connection.
            for (int i = 0; i < 256 && !stop_; ++i)
                if (!sendAll(client, chunk))
                    break;
        } else if (path == "/picture.png" || path == "/gallery" || path == "/local") {
            // The /gallery page names the picture by a relative path, so it is fetched from this
            // same server.
            const std::string body = path == "/gallery" ? "<p>Look:</p><img src=\"/picture.png\">"
                                     : path == "/local" ? localPage
                                                        : picture;
            sendAll(client, std::string("HTTP/1.1 200 OK\r\nContent-Type: ") +
                                (path == "/picture.png" ? "image/png" : "text/html") +
                                "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body);
        } else if (path == "/latin1") {
            // The 13 bytes are 3 for "<p>", 3 for "Caf", one byte for each of the two accented
            // letters, 1 for the space and 4 for "</p>". The accented letters are single Latin-1
            // bytes, not UTF-8.
            sendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=ISO-8859-1\r\n"
                            "Content-Length: 13\r\nConnection: close\r\n\r\n<p>Caf\xe9 \xe0</p>");
        } else if (path == "/loop") {
            // Each answer sends the client back to the same path, so redirects never end.
            sendAll(client, "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n"
                            "Connection: close\r\n\r\n");
        } else if (path == "/ok" || path == "/script") {
            // The /script body carries active content in three forms: an event attribute, a script
            // element and a javascript: link.
            const std::string body =
                path == "/ok" ? "<html><head><title>Served</title></head><body><p>Over the "
                                "wire</p></body></html>"
                              : "<p onclick=\"steal()\">Hello<script>steal()</script> <a "
                                "href=\"javascript:steal()\">there</a></p>";
            sendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                            "Content-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                body);
        } else {
            sendAll(client, "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n"
                            "Content-Length: 9\r\nConnection: close\r\n\r\nNot found");
        }
        close(client);
    }

    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
    // Returns false on the first failed or zero-length send.
    static bool sendAll(int client, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    int listener_ = -1;
    int port_ = 0;
    // Read by the acceptor and every connection thread, and set only by the destructor.
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_;
};

// Keeps every finish URL and failure in the order the view reports them, so tests can count them.
class RecordingLoadDelegate : public platform::WebFrameLoadDelegate {
public:
    void webViewDidFinishLoad(WebView&, const std::string& url) override {
        finished.push_back(url);
    }
    void webViewDidFailLoad(WebView&, const WebError& error) override { failed.push_back(error); }
    std::vector<std::string> finished;
    std::vector<WebError> failed;
};

class WebViewNetworkTest : public KitTest {
protected:
    // A 2 second timeout and connect timeout make /silent fail fast, and the 64 * 1024 = 65536
    // byte limit makes /big too large.
    void SetUp() override {
        KitTest::SetUp();
        // In a window, as the program shows its pages: a page is laid out, and its pictures
        // asked for, once it can be seen.
        window = makeWindow({100, 100, 400, 300});
        webView = platform::make<WebView>(platform::Rect{0, 0, 400, 300});
        window->contentView()->addSubview(webView);
        webView->setFrameLoadDelegate(&delegate);
        platform::HTTPLoader::Options options;
        options.timeout = 2;
        options.connectTimeout = 2;
        options.maxBytes = 64 * 1024;
        webView->setNetworkOptions(options);
    }
    // Drops the fixture's reference to the view before the window's.
    void TearDown() override {
        webView.reset();
        window.reset();
        KitTest::TearDown();
    }

    // Runs the main loop (on the wall clock: the fetch happens on another thread) until the
    // delegate hears how the load went.
    void waitForOutcome(double seconds = 10) {
        // The deadline is on the wall clock because the fetch runs on another thread, and a fake
        // clock would not move it.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (delegate.finished.empty() && delegate.failed.empty() &&
               std::chrono::steady_clock::now() < deadline) {
            RunLoop::main().runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One more pass after the loop delivers anything queued right behind the outcome.
        RunLoop::main().runUntilIdle();
    }

    // Clears both records first, so each call sees only the outcome of its own load. It also
    // checks that the failure has a description and names the URL asked for.
    WebErrorCode failureOf(const std::string& url) {
        delegate.failed.clear();
        delegate.finished.clear();
        webView->loadURL(url);
        waitForOutcome();
        EXPECT_TRUE(delegate.finished.empty()) << url;
        if (delegate.failed.size() != 1) {
            ADD_FAILURE() << url << " reported " << delegate.failed.size() << " failures";
            // UnsupportedURL is a code no caller expects, so the caller's own check fails as well.
            return WebErrorCode::UnsupportedURL;
        }
        EXPECT_FALSE(delegate.failed[0].localizedDescription.empty()) << url;
        EXPECT_EQ(delegate.failed[0].failingURL, url);
        return delegate.failed[0].code;
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<WebView> webView;
    RecordingLoadDelegate delegate;
};

// One view is used for the whole test, so the later failures must leave the first page's text and
// address in place.
TEST_F(WebViewNetworkTest, LoadsAPageOverHTTPAndReportsEveryFailureWithItsReason) {
    LoopbackServer server;
    webView->loadURL(server.url("/ok"));
    // Fetching is asynchronous, so loadURL returns while the load is still in progress.
    EXPECT_TRUE(webView->isLoading());
    waitForOutcome();
    ASSERT_EQ(delegate.finished, std::vector<std::string>{server.url("/ok")});
    EXPECT_EQ(webView->renderedText(), "Over the wire");
    EXPECT_EQ(webView->title(), "Served");
    EXPECT_FALSE(webView->isLoading());

    EXPECT_EQ(failureOf(server.url("/missing")), WebErrorCode::HTTPError);
    EXPECT_EQ(delegate.failed[0].httpStatusCode, 404);
    EXPECT_EQ(failureOf(server.url("/loop")), WebErrorCode::TooManyRedirects);
    EXPECT_EQ(failureOf(server.url("/big")), WebErrorCode::ResponseTooLarge);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(server.url("/silent")), WebErrorCode::TimedOut);
    // With the 2 second timeouts, a timeout that took 8 seconds or more would show the options
    // were not used.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    EXPECT_EQ(webView->renderedText(), "Over the wire") << "failed loads keep the page shown";
    EXPECT_EQ(webView->mainFrameURL(), server.url("/ok")) << "and its address";

    delegate.finished.clear();
    delegate.failed.clear();
    // Only the view's reading of the charset named in the Content-Type header can turn the raw
    // bytes into the expected text.
    webView->loadURL(server.url("/latin1"));
    waitForOutcome();
    EXPECT_EQ(webView->renderedText(), "Caf\u00e9 \u00e0") << "read in the character set named";
}

// Drawing the picture itself and serving its PNG bytes lets the test look for its exact colour on
// screen.
TEST_F(WebViewNetworkTest, APagesPicturesFromTheNetworkAppearWhenTheyArrive) {
    // A 30 x 20 green picture.
    auto image = std::make_shared<platform::Image>(platform::Size{30, 20});
    image->lockFocus();
    platform::GraphicsContext::currentContext()->setFillColor(platform::Color(0, 1, 0, 1));
    platform::GraphicsContext::currentContext()->fillRect({0, 0, 30, 20});
    image->unlockFocus();
    foundation_test::TempDir folder;
    ASSERT_TRUE(image->writePNG(folder / "picture.png"));
    std::ifstream in(folder / "picture.png", std::ios::binary);
    LoopbackServer server;
    // Set before any request, because the connection threads read picture and localPage without a
    // lock.
    server.picture.assign(std::istreambuf_iterator<char>(in), {});
    server.localPage =
        "<p>Local:</p><img src=\"file://" + (folder / "picture.png").string() + "\">";

    // This local window shadows the fixture's, and the web view becomes its whole content.
    auto window = makeWindow({100, 100, 400, 300}, platform::BorderlessWindowMask);
    window->setContentView(webView);
    webView->loadURL(server.url("/gallery"));
    waitForOutcome();
    ASSERT_EQ(delegate.finished.size(), 1u);
    // Green anywhere in the window: the picture came and the page was drawn again.
    const auto pictureShown = [&] {
        webView->updateLayout();
        window->displayIfNeeded();
        const platform::WindowPixels pixels = window->backingPixels();
        for (int y = 0; y < pixels.height; ++y) {
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride);
            for (int x = 0; x < pixels.width; ++x)
                if ((row[x] & 0xffffff) == 0x00ff00)
                    return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool shown = false;
    // Polls every 10 ms for up to 10 seconds, because the picture is fetched after the page has
    // already finished loading.
    while (!(shown = pictureShown()) && std::chrono::steady_clock::now() < deadline) {
        RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(shown) << "the picture is drawn";

    // A page from the network cannot show a file of this computer.
    delegate.finished.clear();
    webView->loadURL(server.url("/local"));
    waitForOutcome();
    ASSERT_EQ(delegate.finished.size(), 1u);
    EXPECT_FALSE(pictureShown());
    // Detaches the view before this window goes out of scope, while the fixture still holds the
    // view.
    window->setContentView(nullptr);
}

TEST_F(WebViewNetworkTest, PagesFromTheNetworkAreCleanedBeforeTheyReachTheDom) {
    LoopbackServer server;
    webView->loadURL(server.url("/script"));
    waitForOutcome();
    ASSERT_EQ(delegate.finished.size(), 1u);
    // Searching the serialised DOM for "steal" catches the event attribute, the script's contents
    // and the javascript: link at once.
    const std::string html = webView->mainFrameDocument().serialize();
    EXPECT_EQ(html.find("steal"), std::string::npos) << html;
    // "Hello there" shows the script's text is gone, not turned into visible text, while the
    // link's text is kept.
    EXPECT_EQ(webView->renderedText(), "Hello there");
}

// What a web tab relies on: links in its own schemes survive the sanitiser and reach the
// policy delegate but are never loaded; a page from the network never leads to a local file;
// a picture that fails reaches the resource-load delegate.
TEST_F(WebViewNetworkTest, OwnLinkSchemesAskThePolicyLocalFilesStayOutAndFailedPicturesAreTold) {
    // Records both every link the policy is asked about and every failed subresource. It answers
    // Use to every navigation, so blocked loads are down to the view, not the policy.
    struct Recorder : platform::WebPolicyDelegate, platform::WebResourceLoadDelegate {
        platform::WebPolicyDecision
        webViewDecidePolicyForNavigationAction(WebView&,
                                               const platform::WebNavigationAction& a) override {
            asked.push_back(a.href);
            return platform::WebPolicyDecision::Use;
        }
        void webViewResourceDidFailLoading(WebView&, const WebError& error) override {
            failed.push_back(error);
        }
        std::vector<std::string> asked;
        std::vector<WebError> failed;
    } recorder;
    LoopbackServer server;
    server.localPage = "<p>Own</p><a href=\"placecall:target=1\">call</a> "
                       "<a href=\"file:///etc/hostname\">file</a> <a href=\"foo:bar\">foo</a>"
                       "<img src=\"/missing.png\">";
    webView->setPolicyDelegate(&recorder);
    webView->setResourceLoadDelegate(&recorder);
    // The scheme is registered as "PlaceCall" but the links use "placecall", so a match must
    // ignore case.
    webView->setApplicationLinkSchemes({"PlaceCall"});
    webView->loadURL(server.url("/local"));
    waitForOutcome();
    ASSERT_EQ(delegate.finished.size(), 1u);
    std::vector<std::string> hrefs;
    for (const auto& link : webView->mainFrameDocument().getElementsByTagName("a"))
        hrefs.push_back(link.getAttribute("href"));
    // The foo: link's href is emptied, while the application scheme and the file link keep theirs.
    EXPECT_EQ(hrefs, (std::vector<std::string>{"placecall:target=1", "file:///etc/hostname", ""}));

    // The policy should be asked only about the own-scheme link, and the file link should never
    // reach it.
    webView->followLink("placecall:target=1", "");
    webView->followLink("file:///etc/hostname", "");
    EXPECT_EQ(recorder.asked, std::vector<std::string>{"placecall:target=1"});
    EXPECT_FALSE(webView->isLoading()) << "used, an own link still loads nothing";
    // Running the loop gives any deferred navigation its chance, and the address must still be the
    // page's.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(webView->mainFrameURL(), server.url("/local"));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The missing picture is fetched after the page finishes, so the test polls until its failure
    // is reported.
    while (recorder.failed.empty() && std::chrono::steady_clock::now() < deadline) {
        RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(recorder.failed.size(), 1u);
    EXPECT_EQ(recorder.failed[0].failingURL, server.url("/missing.png"));
    // The server answers /missing.png with 404, which the view reports as HTTPError.
    EXPECT_EQ(recorder.failed[0].code, WebErrorCode::HTTPError);
    webView->setPolicyDelegate(nullptr);
    webView->setResourceLoadDelegate(nullptr);
}

TEST_F(WebViewNetworkTest, ALoadCutShortByTheViewGoingAwayReportsNothing) {
    LoopbackServer server;
    webView->loadURL(server.url("/silent"));
    // Releasing the view right after loadURL, while /silent holds the request, must leave the
    // fixture's delegate without any callback.
    webView.reset();
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(delegate.failed.empty());
    EXPECT_TRUE(delegate.finished.empty());
}

// A TLS server run by the openssl command with a certificate made for the test.
class TLSServer {
public:
    // The certificate lasts one day and names localhost and 127.0.0.1. Once the view trusts it,
    // only its signer can make a load fail. ready_ stays false if either the openssl req step or
    // the wait for a listener fails.
    explicit TLSServer(const std::filesystem::path& folder) {
        certificate_ = folder / "cert.pem";
        const std::filesystem::path key = folder / "key.pem";
        const std::string make =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
            "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
            key.string() + "' -out '" + certificate_.string() + "' >/dev/null 2>&1";
        ready_ = std::system(make.c_str()) == 0;
        if (!ready_)
            return;
        // A free port: the kernel picks one, which is given back for the server to take.
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        close(probe);
        std::ofstream(folder / "index.html") << "<p>Secure page</p>";
        pid_ = fork();
        // The child moves into the folder because -WWW serves files relative to the working
        // directory. _exit ends a failed child without running the parent's exit handlers.
        if (pid_ == 0) {
            if (chdir(folder.c_str()) != 0)
                _exit(127);
            const std::string port = std::to_string(port_);
            execlp("openssl", "openssl", "s_server", "-quiet", "-accept", port.c_str(), "-cert",
                   certificate_.c_str(), "-key", key.c_str(), "-WWW", nullptr);
            _exit(127);
        }
        ready_ = waitUntilListening();
    }

    // pid_ stays -1 when no child was started. Otherwise the child is stopped and then reaped with
    // waitpid.
    ~TLSServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool ready() const { return ready_; }
    std::string url(const std::string& host) const {
        return "https://" + host + ":" + std::to_string(port_) + "/index.html";
    }
    const std::filesystem::path& certificate() const { return certificate_; }

private:
    // Tries to connect up to 200 times, 25 ms apart, so it waits about 5 seconds. If exec failed,
    // no connection ever succeeds and it returns false.
    bool waitUntilListening() {
        for (int attempt = 0; attempt < 200; ++attempt) {
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(port_));
            const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(s);
            if (up)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    std::filesystem::path certificate_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

TEST_F(WebViewNetworkTest, HTTPSChecksTheServersCertificate) {
    foundation_test::TempDir folder;
    TLSServer server(folder.path());
    // Without the openssl command, ready() is false and the test stops here with the message.
    ASSERT_TRUE(server.ready()) << "the openssl command is needed";

    // Self-signed: no authority the system knows vouches for it.
    EXPECT_EQ(failureOf(server.url("127.0.0.1")), WebErrorCode::BadServerCertificate);

    // Trusted, the same server's page loads.
    platform::HTTPLoader::Options trusting;
    // Only caFile is set, so every other option takes its default value from Options.
    trusting.caFile = server.certificate().string();
    webView->setNetworkOptions(trusting);
    delegate.failed.clear();
    webView->loadURL(server.url("127.0.0.1"));
    waitForOutcome();
    ASSERT_EQ(delegate.finished.size(), 1u);
    EXPECT_EQ(webView->renderedText(), "Secure page");
}

} // namespace
