#pragma once

#include "app/base/FunctionTabViewController.h"
#include "platform/web/WebView.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Alert;
}

// A web tab: the page its settings name ("webBrowser" urlN and titleN), handed over again on
// every pass of the tabs, shown in the program's own web view. Its command links act on the
// phone: "placecall", "viewcontact", "addcontact", "sendmessage" and "openPreferencesAdvanced",
// written as the link's scheme or its first word ("placecall:target=1001;displayas=Dave"),
// and only on pages of the configured page's origin; SIP and telephone links ("sip:",
// "sips:", "tel:", "callto:") are dialled from any page, read by the rules of a link from
// another program (a link they refuse is told in a sheet, never dialled). Links for a new window go to the
// desktop's browser. A page or picture that cannot be loaded is replaced by an error text in
// the page (and a sheet with a way to the Files/Web preferences when that feature is on).
class BrowserTabViewController : public FunctionTabViewController,
                                 public platform::WebPolicyDelegate,
                                 public platform::WebFrameLoadDelegate,
                                 public platform::WebResourceLoadDelegate,
                                 public platform::WebUIDelegate {
public:
    explicit BrowserTabViewController(std::string title);
    ~BrowserTabViewController() override;
    BrowserTabViewController(const BrowserTabViewController&) = delete;
    BrowserTabViewController& operator=(const BrowserTabViewController&) = delete;

    // The tab's content: the web view filling it, made on first use.
    std::shared_ptr<platform::WebView> webView();

    // Loads the page (its macros translated); an empty address shows "Reason: URL is empty!".
    void setupWith(std::string url);
    // The address last given, untranslated.
    const std::string& url() const { return _url; }
    // While its label is dragged the page stops loading.
    void tabViewWillMove();
    void tabViewMoved() { _moving = false; }
    bool isMoving() const { return _moving; }
    void cleanup();

    // Replaces the page by "Error Loading Page" over `text`, which is shown as it reads (never
    // as markup), with the "Open Preferences" link when the feature "web_panel_prefs" is on.
    void displayMessage(std::string_view text);
    // Whether the page shown is that error display.
    bool isShowingMessage() const { return _showingMessage; }

    // The value of the parameter `parameter` ("target=") of a command link: "%20" read as a
    // blank, the text after the first ":" split at ";", the first segment holding the name
    // giving the rest after as many characters as the name has. nullopt when none does.
    static std::optional<std::string> specialOpGetParameter(std::string_view link,
                                                            std::string_view parameter);
    // The command a link written so names ("placecall", ...), or "" when it names none: the
    // word must be the whole link, or be followed by ":", ";" or "?".
    static std::string commandOfLink(std::string_view href);
    // The number a SIP or telephone link dials (the scheme taken off), or nullopt when the
    // link is not one.
    static std::optional<std::string> dialledNumberOfLink(std::string_view url);

    // The load-error sheet while it is up.
    platform::Alert* loadErrorAlert() const { return _loadErrorAlert.get(); }
    // The sheet saying why a link was not dialled, while it is up.
    platform::Alert* refusedLinkAlert() const { return _refusedLinkAlert.get(); }

    // Web view delegates.
    platform::WebPolicyDecision
    webViewDecidePolicyForNavigationAction(platform::WebView& sender,
                                           const platform::WebNavigationAction& action) override;
    platform::WebPolicyDecision
    webViewDecidePolicyForNewWindowAction(platform::WebView& sender,
                                          const platform::WebNavigationAction& action,
                                          const std::string& frameName) override;
    void webViewDidFinishLoad(platform::WebView& sender, const std::string& url) override;
    void webViewResourceDidFailLoading(platform::WebView& sender,
                                       const platform::WebError& error) override;
    std::vector<std::shared_ptr<platform::MenuItem>> webViewContextMenuItemsForElement(
        platform::WebView& sender, const platform::WebElementInfo& element,
        std::vector<std::shared_ptr<platform::MenuItem>> defaultMenuItems) override;

private:
    // Acts on a command or SIP link; false when the link is an ordinary one here.
    bool handleLink(const platform::WebNavigationAction& action);
    void performCommand(const std::string& command, const std::string& link);
    // Calls what a SIP or telephone link dials, or says why it dials nothing.
    void dialLink(const std::string& link);
    void refuseLink(const std::string& link, const std::string& why);
    void dial(const std::string& number);
    // Whether the page shown may give commands: it is of the configured page's origin, or it
    // is the error display.
    bool pageMayCommand() const;
    void pageLoadErrorAlertDidEnd(int returnCode);

    std::string _url;
    // The address loaded, macros translated.
    std::string _loadedURL;
    // The configured page's origin, and the one it was redirected to.
    std::vector<std::string> _trustedOrigins;
    // The configured page has not been shown yet and no link has been followed since.
    bool _awaitingConfiguredPage = false;
    std::shared_ptr<platform::WebView> _webView;
    std::shared_ptr<platform::Alert> _loadErrorAlert;
    std::shared_ptr<platform::Alert> _refusedLinkAlert;
    bool _moving = false;
    bool _showingMessage = false;
};
