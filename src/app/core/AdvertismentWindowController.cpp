/*
 * Shows a web page named by the brand dictionary in one shared window.
 * sharedAdvertismentWindowController makes the single controller on first use and keeps it in a
 * function-local static. window() loads the "AdvertismentWindow" interface definition when needed;
 * its builder makes the window and web view, links them into the owning controller and schedules
 * awake(), which makes the controller the web view's load and policy delegate. run reads
 * AdvertisementWindow/URL from the brand, brings the window forward and loads the address. Links
 * inside the page load in place, while requests for a new window go to a replaceable opener that
 * by default passes absolute addresses to xdg-open.
 */
#include "app/core/AdvertismentWindowController.h"

#include "app/core/AppController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"
#include "support/Localization.h"
#include "support/StringExtensions.h"

#include <cctype>

namespace {

std::shared_ptr<AdvertismentWindowController>& sharedController() {
    // Made first, the main loop and the window server outlive the shared controller, whose
    // windows and timer they hold.
    platform::RunLoop::main();
    platform::WindowServer::shared();
    static std::shared_ptr<AdvertismentWindowController> controller;
    return controller;
}

// An address with a scheme ("https:", "file:"), which the opener cannot mistake for an option
// or a file name.
bool isAbsoluteURL(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(url.front())))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// An address that fails the check is dropped without any message.
void openWithDesktop(const std::string& url) {
    if (isAbsoluteURL(url))
        OrvantaExtensions::launchDetached({"xdg-open", url});
}

// Function-local static, so setURLOpener and the new-window callback share one opener that exists
// from its first use.
AdvertismentWindowController::URLOpener& urlOpener() {
    static AdvertismentWindowController::URLOpener opener = openWithDesktop;
    return opener;
}

// The interface definition "AdvertismentWindow": a resizable window filled by the web view.
struct AdvertismentWindowBuilder {
    // Without a controller owner the window is still made and handed to the load, but nothing is
    // linked to it and awake is not scheduled.
    static void build(platform::InterfaceDefinitionLoad& load) {
        auto* owner = dynamic_cast<AdvertismentWindowController*>(load.owner());
        auto window = platform::make<platform::Window>(
            platform::Rect{0, 0, 480, 400},
            platform::TitledWindowMask | platform::ClosableWindowMask |
                platform::MiniaturizableWindowMask | platform::ResizableWindowMask);
        window->setTitle(platform::Bundle::mainBundle().bundleName());
        // Closing only hides the window, and _window keeps it for the next run.
        window->setReleasedWhenClosed(false);
        window->setContentMinSize({240, 200});
        // The web view starts at the content view's bounds, and its autoresizing mask keeps it
        // filling the content view as the window is resized.
        auto webView = platform::make<platform::WebView>(window->contentView()->bounds());
        webView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
        window->contentView()->addSubview(webView);
        window->center();
        load.addTopLevelObject(window);
        if (!owner)
            return;
        owner->_window = window;
        owner->_ibWebView = webView;
        // awake runs after the load has finished, when _ibWebView is already set.
        load.wakeLater(static_cast<platform::Awakable*>(owner));
    }
};

} // namespace

AdvertismentWindowController::AdvertismentWindowController() = default;

// Both delegates are cleared so that the web view cannot call back into a controller that has been
// destroyed.
AdvertismentWindowController::~AdvertismentWindowController() {
    if (_ibWebView) {
        _ibWebView->setFrameLoadDelegate(nullptr);
        _ibWebView->setPolicyDelegate(nullptr);
    }
}

// The check keeps repeated window() calls from registering the builder twice.
void AdvertismentWindowController::registerInterfaceDefinition() {
    if (!platform::InterfaceDefinition::isRegistered("AdvertismentWindow"))
        platform::InterfaceDefinition::registerDefinition("AdvertismentWindow",
                                                          &AdvertismentWindowBuilder::build);
}

AdvertismentWindowController& AdvertismentWindowController::sharedAdvertismentWindowController() {
    auto& shared = sharedController();
    if (!shared)
        shared = std::make_shared<AdvertismentWindowController>();
    return *shared;
}

// The window is hidden before the controller goes. The next sharedAdvertismentWindowController
// call makes a fresh controller, which loads a new window.
void AdvertismentWindowController::releaseSharedController() {
    if (auto& shared = sharedController()) {
        if (shared->_window)
            shared->_window->orderOut(nullptr);
        shared.reset();
    }
}

// A null opener restores the desktop opener.
void AdvertismentWindowController::setURLOpener(URLOpener opener) {
    urlOpener() = opener ? std::move(opener) : URLOpener(openWithDesktop);
}

platform::Window* AdvertismentWindowController::window() {
    if (!_window) {
        registerInterfaceDefinition();
        // A failed load leaves _window empty, so this returns null and the next call tries the
        // load again.
        if (!platform::InterfaceDefinition::load("AdvertismentWindow", this))
            platform::Log("The advertisement window cannot be loaded");
    }
    return _window.get();
}

void AdvertismentWindowController::awake() {
    if (!_ibWebView)
        return;
    _ibWebView->setFrameLoadDelegate(this);
    _ibWebView->setPolicyDelegate(this);
}

// With no AppController as the application's delegate, the brand is a null Value, and run(brand)
// finds no address and returns.
void AdvertismentWindowController::run() {
    AppController* controller = AppController::sharedAppController();
    run(controller ? controller->brandDict() : platform::Value::null());
}

void AdvertismentWindowController::run(const platform::Value& brand) {
    // A missing section, a missing key or a value that is not a string gives no address, and
    // nothing is shown.
    const std::string* address = brand["AdvertisementWindow"]["URL"].string();
    if (!address || address->empty())
        return;
    platform::Window* shown = window();
    if (!shown || !_ibWebView)
        return;
    shown->makeKeyAndOrderFront(nullptr);
    // Macros in the address (such as "$language$") are expanded before loading.
    _ibWebView->setMainFrameURL(TranslateUrlMacros(std::string_view(*address)));
}

platform::WebPolicyDecision AdvertismentWindowController::webViewDecidePolicyForNavigationAction(
    platform::WebView& /*sender*/, const platform::WebNavigationAction& /*action*/) {
    // Every navigation inside the page is allowed.
    return platform::WebPolicyDecision::Use;
}

platform::WebPolicyDecision AdvertismentWindowController::webViewDecidePolicyForNewWindowAction(
    platform::WebView& /*sender*/, const platform::WebNavigationAction& action,
    const std::string& /*frameName*/) {
    // Ignore keeps the web view from opening a window of its own, and the address goes to the
    // opener instead.
    urlOpener()(action.url);
    return platform::WebPolicyDecision::Ignore;
}

void AdvertismentWindowController::webViewDidFailLoad(platform::WebView& /*sender*/,
                                                      const platform::WebError& error) {
    // The failure is only logged, and the window stays as it is.
    platform::Log("The advertisement " + error.failingURL +
                  " cannot be shown: " + error.localizedDescription);
}
