/*
 * Runs one process-wide advertisement module: a host view built on first use, holding a web view
 * that loads the brand's advertisement address. setup stores the brand, makes sure the view exists
 * and loads the page. Only if the view already sits in a QXPartitionView stack does it then apply
 * size limits, visibility and spacing, so those take effect only when setup runs after the view is
 * placed. Load results go to the RemotePage, which keeps the failure text. The controller is the
 * web view's load and policy delegate, and its destructor unhooks both.
 */
#include "app/main_window/AdvertisementModuleController.h"

#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "platform/kit/Workspace.h"
#include "support/BrandText.h"
#include "support/Localization.h"
#include "widgets/QXPartitionView.h"

namespace {

// A function-local static holding a unique_ptr, so releaseSharedController can destroy the
// controller and a later sharedController call builds a new one.
std::unique_ptr<AdvertisementModuleController>& sharedInstance() {
    static std::unique_ptr<AdvertisementModuleController> controller;
    return controller;
}

} // namespace

AdvertisementModuleController& AdvertisementModuleController::sharedController() {
    auto& shared = sharedInstance();
    if (!shared)
        shared = std::make_unique<AdvertisementModuleController>();
    return *shared;
}

void AdvertisementModuleController::releaseSharedController() {
    sharedInstance().reset();
}

// Stops the load and unhooks both delegates, so the web view keeps no pointer to the destroyed
// controller.
AdvertisementModuleController::~AdvertisementModuleController() {
    if (_webView) {
        _webView->setFrameLoadDelegate(nullptr);
        _webView->setPolicyDelegate(nullptr);
        _webView->stopLoading();
    }
}

std::shared_ptr<platform::View> AdvertisementModuleController::theView() {
    if (!_theView) {
        // The height of 50 is the module's starting height; only the width follows the stack,
        // while the web view fills the host in both directions.
        _theView = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 50));
        _theView->setAutoresizingMask(platform::ViewWidthSizable);
        _webView = platform::make<platform::WebView>(_theView->bounds());
        _webView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
        _webView->setFrameLoadDelegate(this);
        _webView->setPolicyDelegate(this);
        _theView->addSubview(_webView);
    }
    return _theView;
}

// Calls theView first so that the web view exists before it is dereferenced.
platform::WebView& AdvertisementModuleController::webView() {
    theView();
    return *_webView;
}

std::string AdvertisementModuleController::url() const {
    const std::string* address = _brand["Advertisement"]["URL"].string();
    // A missing or non-string entry gives "", which is still handed to the page loader.
    return address ? TranslateUrlMacros(std::string_view(*address)) : std::string();
}

void AdvertisementModuleController::setup() {
    setup(hub::brand());
}

void AdvertisementModuleController::setup(const platform::Value& brand) {
    // Counted on every call, including those made through setup() with the application's brand.
    ++_setupCount;
    _brand = brand;
    theView();
    reload();
    auto* stack = dynamic_cast<QXPartitionView*>(_theView->superview());
    // Outside a partition stack, or before the view is one of its modules, the page still loads
    // but limits, visibility and spacing are left alone.
    if (!stack)
        return;
    const long index = stack->getModuleIndex(_theView.get());
    if (index < 0)
        return;
    const auto& section = _brand["Advertisement"];
    stack->setModuleConstraints(index, valueWithSizeFromString(section["MinSize"].string()),
                                valueWithSizeFromString(section["MaxSize"].string()));
    stack->setModule(index, featureOn("showAdvertisement"));
    // The one number fills both fields of the module space.
    const auto space = static_cast<float>(brandNumber(section, "ModuleSpace", 0, 0, 1000));
    stack->setModuleSpaceing(index, QXModuleSpace{space, space});
}

void AdvertisementModuleController::reload() {
    _page.load(webView(), url());
}

void AdvertisementModuleController::webViewDidFinishLoad(platform::WebView& /*sender*/,
                                                         const std::string& url) {
    _page.didFinishLoad(url);
}

// A module left blank would look broken: one quiet line says what happened instead.
void AdvertisementModuleController::webViewDidFailLoad(platform::WebView& /*sender*/,
                                                       const platform::WebError& error) {
    // Passes the controller's own web view rather than the sender; RemotePage keeps the text that
    // failureText returns.
    _page.didFailLoad(*_webView, error,
                      QXLS("msg.advertisement.loadfailed", "The advertisement cannot be shown."),
                      std::nullopt, "text-align: center; color: #777777; font-size: 11px;");
}

platform::WebPolicyDecision AdvertisementModuleController::webViewDecidePolicyForNavigationAction(
    platform::WebView& /*sender*/, const platform::WebNavigationAction& /*action*/) {
    // Every in-page navigation stays inside the module.
    return platform::WebPolicyDecision::Use;
}

platform::WebPolicyDecision AdvertisementModuleController::webViewDecidePolicyForNewWindowAction(
    platform::WebView& /*sender*/, const platform::WebNavigationAction& action,
    const std::string& /*frameName*/) {
    // The address goes to the workspace with a completion that ignores its result, and the web
    // view itself opens nothing.
    platform::Workspace::sharedWorkspace().openURL(action.url, [](const std::string&) {});
    return platform::WebPolicyDecision::Ignore;
}
