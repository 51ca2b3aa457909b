/*
 * Shows a shared screen as a web page in one resizable window, owned by a shared instance made on
 * demand. loadURL brings the window forward, titles it with the remote user and loads the address
 * through _page, which also takes the web view's finish and failure callbacks. Closing blanks the
 * web view and clears the page but keeps the controller, so a later loadURL reuses the same
 * window. Navigation within the page is allowed, and requests to open new windows are ignored.
 */
#include "app/messaging/ScreenShareWindowController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/WindowServer.h"
#include "support/Localization.h"

namespace {

std::unique_ptr<ScreenShareWindowController>& sharedInstance() {
    // The main loop and the window server outlive the controller, whose window they hold.
    platform::RunLoop::main();
    platform::WindowServer::shared();
    // Function statics are destroyed in the reverse order of their construction, which is why the
    // two calls above come before this one.
    static std::unique_ptr<ScreenShareWindowController> controller;
    return controller;
}

} // namespace

ScreenShareWindowController& ScreenShareWindowController::sharedScreenShareWindowController() {
    auto& shared = sharedInstance();
    if (!shared)
        shared = std::make_unique<ScreenShareWindowController>();
    return *shared;
}

void ScreenShareWindowController::releaseSharedController() {
    sharedInstance().reset();
}

ScreenShareWindowController::ScreenShareWindowController()
    : _window(platform::make<platform::Window>(
          platform::Rect(0, 0, 800, 600),
          platform::TitledWindowMask | platform::ClosableWindowMask |
              platform::MiniaturizableWindowMask | platform::ResizableWindowMask)) {
    _window->setReleasedWhenClosed(false);
    // The window cannot be shrunk below 320 by 240, so the web view always keeps some room.
    _window->setContentMinSize({320, 240});
    _window->setTitle(QXLS("msg.screenshare.windowtitle.withoutremote", "Shared Screen"));
    _window->setDelegate(this);
    _webView = platform::make<platform::WebView>(_window->contentView()->bounds());
    _webView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    _webView->setFrameLoadDelegate(this);
    _webView->setPolicyDelegate(this);
    _window->contentView()->addSubview(_webView);
    _window->center();
}

// The delegates are cleared before loading stops, so no callback raised by stopping reaches a
// controller being destroyed.
ScreenShareWindowController::~ScreenShareWindowController() {
    _webView->setFrameLoadDelegate(nullptr);
    _webView->setPolicyDelegate(nullptr);
    _webView->stopLoading();
    _window->setDelegate(nullptr);
    _window->orderOut(nullptr);
    _page.clear();
}

void ScreenShareWindowController::loadURL(const std::string& url, const std::string& remoteUser) {
    // Brought forward only when hidden, and even when the address is the one already loaded.
    if (!_window->isVisible())
        _window->makeKeyAndOrderFront(nullptr);
    // For the same address, the title and the stored remote user stay as they were, even if
    // remoteUser differs.
    if (_page.url() == url)
        return;
    _remoteUser = remoteUser;
    // The name is the title's text as it is, whatever it looks like.
    _window->setTitle(remoteUser.empty()
                          ? QXLS("msg.screenshare.windowtitle.withoutremote", "Shared Screen")
                          : platform::formatString(QXLS("msg.screenshare.windowtitle.withremote",
                                                        "Shared Screen from %@"),
                                                   remoteUser));
    _page.load(*_webView, url);
}

bool ScreenShareWindowController::windowShouldClose(platform::Window& /*sender*/) {
    // Loading an empty address drops the page shown, and _page is cleared with it.
    _webView->setMainFrameURL("");
    _page.clear();
    _window->orderOut(nullptr);
    // Allows the close. The window object is kept, since it is not released when closed, and the
    // controller can show it again.
    return true;
}

void ScreenShareWindowController::webViewDidFinishLoad(platform::WebView& /*sender*/,
                                                       const std::string& url) {
    _page.didFinishLoad(url);
}

// A page that failed leaves a message in the window, never a blank one; the same address
// may be asked for again.
void ScreenShareWindowController::webViewDidFailLoad(platform::WebView& /*sender*/,
                                                     const platform::WebError& error) {
    _page.didFailLoad(
        *_webView, error,
        _remoteUser.empty()
            ? QXLS("msg.screenshare.loadfailed.withoutremote", "The shared screen cannot be shown.")
            : platform::formatString(QXLS("msg.screenshare.loadfailed.withremote",
                                          "The screen %@ shares cannot be shown."),
                                     _remoteUser),
        error.localizedDescription, "margin: 40px; text-align: center;");
}

platform::WebPolicyDecision ScreenShareWindowController::webViewDecidePolicyForNavigationAction(
    platform::WebView& /*sender*/, const platform::WebNavigationAction& /*action*/) {
    // Every navigation within the shared page is allowed.
    return platform::WebPolicyDecision::Use;
}

platform::WebPolicyDecision ScreenShareWindowController::webViewDecidePolicyForNewWindowAction(
    platform::WebView& /*sender*/, const platform::WebNavigationAction& /*action*/,
    const std::string& /*frameName*/) {
    // Requests to open a new window are always refused, so the page stays in this one window.
    return platform::WebPolicyDecision::Ignore;
}
