/*
 * Shows a configured web page in a function tab and turns its links into phone actions. A clicked
 * link is first matched against the application commands, which run only when the page lies within
 * a trusted origin or is the tab's own error message. It is then matched against the dialled
 * schemes, which go through the dial plan and may be refused with a sheet. setupWith sets the
 * trusted origins from the configured address, and the first page that finishes loading before any
 * link is followed adds one more. Load failures replace the page with an error message and may
 * raise an alert sheet registered with the sheets tracker, which the destructor closes.
 */
#include "app/main_window/BrowserTabViewController.h"

#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "app/base/SheetsTracker.h"
#include "app/base/URLEntry.h"
#include "app/main_window/PrimaryModuleController.h"
#include "engine/ConversationService.h"
#include "engine/DialPlanService.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Window.h"
#include "platform/kit/Workspace.h"
#include "platform/web/LocalResource.h"
#include "support/HTMLEscaping.h"
#include "support/Localization.h"
#include "support/StringExtensions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>

using platform::WebPolicyDecision;

namespace {

// The link names a page may use as application commands; they are also registered with the web
// view as application link schemes, and commandOfLink matches them as whole words, so
// "placecall:..." is a command but "placecallx" is not.
constexpr std::array<std::string_view, 5> kCommands = {
    "placecall", "viewcontact", "addcontact", "sendmessage", "openPreferencesAdvanced"};

// The schemes of the links that are dialled, longest first so that "sips://" goes whole.
constexpr std::array<std::string_view, 6> kDialledSchemes = {"sips://", "sip://", "sips:",
                                                             "sip:",    "callto:", "tel:"};

// Style shared by the reason line and the preferences link of the error message.
constexpr std::string_view kMessageStyle = "font-size:14px; padding:5px 5px;";

// Only the text is lowercased, never the prefix, so every prefix passed in is lowercase; e.g.
// "SIP:100" starts with "sip:".
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::lowercase(std::string(text.substr(0, prefix.size()))) == prefix;
}

// Where a page comes from: "scheme://host:port" for the web, "file:" and the page's folder
// for a file (pages in that folder and below it count as the same origin). "" for neither.
std::string originOf(const std::string& url) {
    if (startsWithIgnoringCase(url, "file:")) {
        const std::optional<std::string> path = platform::pathFromFileURL(url);
        if (!path)
            return {};
        return "file:" + std::filesystem::path(*path).lexically_normal().parent_path().string() +
               "/";
    }
    const std::size_t slashes = url.find("://");
    // Anything that is not a file URL and has no "://", such as "mailto:x", has no origin.
    if (slashes == std::string::npos)
        return {};
    const std::string scheme = platform::lowercase(url.substr(0, slashes));
    if (scheme != "http" && scheme != "https")
        return {};
    std::string authority = url.substr(slashes + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    authority = platform::lowercase(authority);
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket))
        authority += scheme == "https" ? ":443" : ":80";
    return scheme + "://" + authority;
}

bool withinOrigin(const std::string& origin, const std::string& url) {
    // An empty origin matches nothing, so a configured address with no origin trusts no page.
    if (origin.empty())
        return false;
    // File origins match by folder prefix of the normalised path, so "../" cannot climb out of the
    // trusted folder; web origins must match exactly, port included.
    if (origin.starts_with("file:")) {
        const std::optional<std::string> path =
            startsWithIgnoringCase(url, "file:") ? platform::pathFromFileURL(url) : std::nullopt;
        return path &&
               ("file:" + std::filesystem::path(*path).lexically_normal().string())
                   .starts_with(origin);
    }
    return originOf(url) == origin;
}

// Addresses the desktop's browser may be given for a new window: the web's and mail's, never
// a file of this computer or a scheme some other program would act on.
bool browserMayOpen(const std::string& url) {
    for (std::string_view scheme : {"http:", "https:", "mailto:"})
        if (startsWithIgnoringCase(url, scheme))
            return true;
    return false;
}

} // namespace

BrowserTabViewController::BrowserTabViewController(std::string title)
    : FunctionTabViewController(std::move(title)) {}

BrowserTabViewController::~BrowserTabViewController() {
    // A sheet still up ends now: its handler must not outlive the tab.
    SheetsTracker::sharedController().closeSheetsForCreator(this);
    _loadErrorAlert.reset();
    _refusedLinkAlert.reset();
    // Stopping the load and then detaching every delegate leaves the web view with no pointer back
    // to this object.
    if (_webView) {
        _webView->stopLoading();
        _webView->setPolicyDelegate(nullptr);
        _webView->setFrameLoadDelegate(nullptr);
        _webView->setResourceLoadDelegate(nullptr);
        _webView->setUIDelegate(nullptr);
    }
}

std::shared_ptr<platform::WebView> BrowserTabViewController::webView() {
    if (!_webView) {
        // Built on first use; the controller serves as all four of its delegates, and the command
        // names are registered as application link schemes.
        _webView = platform::make<platform::WebView>(platform::Rect(0, 0, 300, 200));
        _webView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
        _webView->setPolicyDelegate(this);
        _webView->setFrameLoadDelegate(this);
        _webView->setResourceLoadDelegate(this);
        _webView->setUIDelegate(this);
        _webView->setApplicationLinkSchemes(
            std::vector<std::string>(kCommands.begin(), kCommands.end()));
    }
    return _webView;
}

void BrowserTabViewController::setupWith(std::string url) {
    _url = std::move(url);
    // _url keeps the address as configured; _loadedURL has its macros filled in, but only while
    // there is a current phone.
    _loadedURL = currentPhone() ? TranslateUrlMacros(std::string_view(_url)) : _url;
    // Trust restarts from the loaded address alone, so origins learned from an earlier page are
    // dropped.
    _trustedOrigins = {originOf(_loadedURL)};
    // Lets the first finished load add its final address as a trusted origin (see
    // webViewDidFinishLoad).
    _awaitingConfiguredPage = true;
    _showingMessage = false;
    webView()->setMainFrameURL(_loadedURL);
    // The empty address is still loaded first; the message then replaces the page's document.
    if (_url.empty())
        displayMessage(QXLS("msg.opt.dialog.message.webPageEmptyUrl", "Reason: URL is empty!"));
}

void BrowserTabViewController::tabViewWillMove() {
    // Loading stops while the tab moves; _moving stays set until cleanup, which also forgets the
    // configured address but leaves the trusted origins as they are.
    _moving = true;
    if (_webView)
        _webView->stopLoading();
}

void BrowserTabViewController::cleanup() {
    _moving = false;
    _url.clear();
}

// Replaces the document with an error heading, the given reason and, with the feature
// "web_panel_prefs", a link to openPreferencesAdvanced; _showingMessage then lets that link run as
// a command although the message has no trusted origin.
void BrowserTabViewController::displayMessage(std::string_view text) {
    platform::HTMLDocument& document = webView()->mainFrameDocument();
    // Built whole outside the tree and put in at once, so that the page is laid out once.
    platform::DOMElement page = document.createElement("div");
    const auto addBlock = [&](std::string_view style) {
        platform::DOMElement block = document.createElement("div");
        block.setAttribute("style", style);
        return page.appendChild(block);
    };
    addBlock("font-size:22px; font-weight:bold; padding:5px 5px;")
        .setInnerText(QXLS("msg.opt.dialog.caption.webPageLoadFailed", "Error Loading Page"));
    // The reason may carry an address or a server's words: text, never markup.
    addBlock(kMessageStyle).setInnerText(text);
    // The label is escaped because, unlike the reason, it goes in as markup.
    if (featureOn("web_panel_prefs"))
        addBlock(kMessageStyle)
            .setInnerHTML(platform::formatString(
                "<a href='openPreferencesAdvanced'>%@</a>",
                escapedHTMLText(QXLS("msg.opt.dialog.button.openPreferencesAdvanced",
                                     "Open Preferences"))));
    document.replaceDocumentElement(page);
    _showingMessage = true;
}

// Example: "placecall:target=123;%20displayas=Bob" becomes "placecall:target=123; displayas=Bob";
// the text after the first colon splits at ';' into "target=123" and "displayas=Bob" (leading
// spaces dropped), and "displayas=" gives "Bob". The first segment containing the parameter wins,
// with the parameter's length cut from its front; no match gives nullopt.
std::optional<std::string>
BrowserTabViewController::specialOpGetParameter(std::string_view link,
                                                std::string_view parameter) {
    std::string text(link);
    replaceOccurrencesIgnoringCase(text, "%20", " ");
    const std::size_t colon = text.find(':');
    std::string_view rest(text);
    if (colon != std::string::npos)
        rest.remove_prefix(colon + 1);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(';'), rest.size());
        std::string_view segment = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        segment.remove_prefix(std::min(segment.find_first_not_of(' '), segment.size()));
        // An empty parameter skips every segment, so it always gives nullopt.
        if (segment.empty() || parameter.empty())
            continue;
        if (segment.find(parameter) != std::string_view::npos)
            return std::string(segment.substr(std::min(parameter.size(), segment.size())));
    }
    return std::nullopt;
}

// Whitespace is trimmed first, so " placecall;target=1" still names "placecall"; no match gives
// "".
std::string BrowserTabViewController::commandOfLink(std::string_view href) {
    const std::string link = OrvantaExtensions::whitespaceAndNewlineTrimmed(href);
    for (std::string_view command : kCommands)
        if (link.starts_with(command) &&
            (link.size() == command.size() || link[command.size()] == ':' ||
             link[command.size()] == ';'))
            return std::string(command);
    return {};
}

std::optional<std::string> BrowserTabViewController::dialledNumberOfLink(std::string_view url) {
    const std::string link = OrvantaExtensions::whitespaceAndNewlineTrimmed(url);
    for (std::string_view scheme : kDialledSchemes)
        if (startsWithIgnoringCase(link, scheme))
            return link.substr(scheme.size());
    return std::nullopt;
}

bool BrowserTabViewController::pageMayCommand() const {
    // The error message page always may, since its only command link is the tab's own; otherwise
    // the document's base URL must lie within a trusted origin, and with no web view the empty URL
    // matches none.
    if (_showingMessage)
        return true;
    const std::string& page = _webView ? _webView->mainFrameDocument().baseURL() : std::string();
    return std::any_of(_trustedOrigins.begin(), _trustedOrigins.end(),
                       [&](const std::string& origin) { return withinOrigin(origin, page); });
}

bool BrowserTabViewController::handleLink(const platform::WebNavigationAction& action) {
    const std::string href = action.href.empty() ? action.url : action.href;
    // Commands come first and need a permitted page; a command link from any other page is not
    // run, and since no command starts with a dialled scheme it falls through and returns false.
    if (const std::string command = commandOfLink(href); !command.empty() && pageMayCommand()) {
        performCommand(command, OrvantaExtensions::whitespaceAndNewlineTrimmed(href));
        return true;
    }
    if (dialledNumberOfLink(href)) {
        dialLink(OrvantaExtensions::whitespaceAndNewlineTrimmed(href));
        return true;
    }
    return false;
}

WebPolicyDecision BrowserTabViewController::webViewDecidePolicyForNavigationAction(
    platform::WebView& /*sender*/, const platform::WebNavigationAction& action) {
    // Only clicked links are filtered; loads, reloads, redirects and form posts go through as they
    // are.
    if (action.navigationType != platform::WebNavigationType::LinkClicked)
        return WebPolicyDecision::Use;
    if (handleLink(action))
        return WebPolicyDecision::Ignore;
    // A local page leads to the files beside it, never to others of this computer.
    if (startsWithIgnoringCase(action.url, "file:") &&
        !std::any_of(_trustedOrigins.begin(), _trustedOrigins.end(),
                     [&](const std::string& origin) { return withinOrigin(origin, action.url); }))
        return WebPolicyDecision::Ignore;
    // Once a link is followed, the page reached is no longer the configured one, so its origin is
    // not added to the trusted ones.
    _awaitingConfiguredPage = false;
    return WebPolicyDecision::Use;
}

WebPolicyDecision BrowserTabViewController::webViewDecidePolicyForNewWindowAction(
    platform::WebView& /*sender*/, const platform::WebNavigationAction& action,
    const std::string& /*frameName*/) {
    // Nothing opens a new window inside the app: a command or dial link is handled here, a web or
    // mail address goes to the desktop's browser, and anything else is dropped.
    if (!handleLink(action) && browserMayOpen(action.url))
        platform::Workspace::sharedWorkspace().openURL(action.url, {});
    return WebPolicyDecision::Ignore;
}

void BrowserTabViewController::webViewDidFinishLoad(platform::WebView& /*sender*/,
                                                    const std::string& url) {
    // A newly loaded page is no longer the message, so the message's command permission ends.
    _showingMessage = false;
    // The configured page may have been redirected (to https, to its server's login page):
    // where it ended up is its origin too.
    if (_awaitingConfiguredPage) {
        _awaitingConfiguredPage = false;
        // Only the first finished load after setupWith adds an origin, and only when it has a web
        // or file origin.
        if (std::string origin = originOf(url); !origin.empty())
            _trustedOrigins.push_back(std::move(origin));
    }
}

void BrowserTabViewController::webViewResourceDidFailLoading(platform::WebView& sender,
                                                             const platform::WebError& error) {
    // Only failures of this tab's own web view count. The message is shown every time; the sheet
    // only while the window is visible, the feature "web_panel_prefs" is on and no earlier error
    // sheet is up.
    if (&sender != _webView.get())
        return;
    const std::string text = platform::formatString(
        QXLS("msg.opt.dialog.message.webPageLoadFailed", "Reason: %@"), error.localizedDescription);
    displayMessage(text);
    platform::Window* window = _webView->window();
    if (!window || !window->isVisible() || !featureOn("web_panel_prefs") || _loadErrorAlert)
        return;
    _loadErrorAlert = platform::Alert::alert();
    _loadErrorAlert->addButtonWithTitle(QXLS("msg.opt.dialog.button.ok", "OK"));
    _loadErrorAlert->addButtonWithTitle(
        QXLS("msg.opt.dialog.button.openPreferencesAdvanced", "Open Preferences"));
    _loadErrorAlert->setMessageText(
        QXLS("msg.opt.dialog.caption.webPageLoadFailed", "Error Loading Page"));
    _loadErrorAlert->setInformativeText(text);
    _loadErrorAlert->setAlertStyle(platform::AlertStyle::Warning);
    _loadErrorAlert->beginSheetModalForWindow(
        *window, [this](int code) { pageLoadErrorAlertDidEnd(code); });
    // The aliasing shared_ptr shares the alert's ownership while pointing at its panel, so the
    // alert stays alive as long as the tracker holds the sheet.
    if (platform::Panel* panel = _loadErrorAlert->window())
        SheetsTracker::sharedController().registerSheet(
            std::shared_ptr<platform::Window>(_loadErrorAlert,
                                              static_cast<platform::Window*>(panel)),
            this);
}

void BrowserTabViewController::pageLoadErrorAlertDidEnd(int returnCode) {
    // Moving the alert out empties the member, so the next failure can raise a new sheet, while
    // the local copy keeps the alert alive until it is deregistered and hidden.
    const auto alert = std::move(_loadErrorAlert);
    if (alert && alert->window()) {
        SheetsTracker::sharedController().deRegisterSheet(alert->window(), this);
        alert->window()->orderOut(nullptr);
    }
    // The return code 1001 opens the Advanced pane of preferences; any other code only closes the
    // sheet.
    if (returnCode == 1001)
        hub::showPreferencesPane(nullptr, "Advanced");
}

std::vector<std::shared_ptr<platform::MenuItem>>
BrowserTabViewController::webViewContextMenuItemsForElement(
    platform::WebView& /*sender*/, const platform::WebElementInfo& /*element*/,
    std::vector<std::shared_ptr<platform::MenuItem>> /*defaultMenuItems*/) {
    // An empty list, so the page's context menu offers no items.
    return {};
}

void BrowserTabViewController::performCommand(const std::string& command,
                                              const std::string& link) {
    // A missing parameter reads as "". The preferences command needs no phone; every other command
    // needs a current phone and otherwise does nothing.
    const auto parameter = [&](std::string_view name) {
        return specialOpGetParameter(link, name).value_or("");
    };
    if (command == "openPreferencesAdvanced") {
        hub::showPreferencesPane(nullptr, "Advanced");
        return;
    }
    const auto phone = currentPhone();
    if (!phone)
        return;
    if (command == "placecall") {
        const std::string target = parameter("target=");
        if (target.empty())
            return;
        const std::string name = parameter("displayas=");
        const auto conversations = phone->getConversationService();
        const int method = PrimaryModuleController::sharedController().defaulCallMethod();
        // "mode=video" or call method 1 makes a video call, which brings up the video window once
        // it starts; method 2 makes a conference and any other method an audio call.
        if (parameter("mode=") == "video" || method == 1) {
            if (conversations->videoConversation(target, -1, name, nullptr))
                hub::showVideoWindow(nullptr);
        } else if (method == 2) {
            conversations->conferenceConversation(target, -1);
        } else {
            conversations->audioConversation(target, -1, name, nullptr);
        }
    } else if (command == "viewcontact") {
        const std::string target = parameter("target=");
        if (target.empty())
            return;
        // The lookup uses the target alone; the first match opens in the contact editor unless the
        // editor already shows it.
        const auto found = phone->getContactManager()->lookup("", target, "");
        if (!found.empty() && !hub::contactEditorShows(found.front()))
            hub::openContactEditor(found.front());
    } else if (command == "addcontact") {
        // Example: "addcontact:displayas=Ann;lastname=Lee" keeps the display name but not "Lee",
        // because the missing firstname= ends the run.
        std::vector<std::pair<std::string, std::string>> fields;
        // The names go in together and in this order; the first one missing ends the run.
        for (const auto& [name, field] :
             {std::pair{"displayas=", OVField::fieldDisplayName},
              std::pair{"firstname=", OVField::fieldFirstName},
              std::pair{"lastname=", OVField::fieldLastName}}) {
            const std::optional<std::string> value = specialOpGetParameter(link, name);
            if (!value)
                break;
            fields.emplace_back(field, *value);
        }
        // These fields stand alone: each one present is added, whatever else is missing.
        for (const auto& [name, field] : {std::pair{"uri=", OVField::fieldSoftphone},
                                          std::pair{"jabberid=", OVField::fieldJidAddr},
                                          std::pair{"homenumber=", OVField::fieldHomeNum},
                                          std::pair{"businessnumber=", OVField::fieldWorkNum},
                                          std::pair{"mobilenumber=", OVField::fieldMobileNum},
                                          std::pair{"faxnumber=", OVField::fieldFaxNum},
                                          std::pair{"group=", std::string_view("groupToAdd")}})
            if (const std::optional<std::string> value = specialOpGetParameter(link, name))
                fields.emplace_back(field, *value);
        // The editor opens only if the manager makes a contact from the fields.
        if (auto contact = phone->getContactManager()->createLogicalEntityWithFields(fields))
            hub::openContactEditor(contact);
    } else if (command == "sendmessage") {
        const std::string target = parameter("target=");
        if (target.empty())
            return;
        const std::string protocol = parameter("protocol=");
        // Without protocol=, or with any value but "sip" or "sms", the message goes over XMPP;
        // "sms" sets only the SMS flag, and "sip" sets neither.
        const bool viaXMPP = protocol != "sip" && protocol != "sms";
        const bool viaSms = protocol == "sms";
        const auto im = phone->getIMService();
        // A session starts only when the IM service says one can.
        if (im->canNewIMSession(target, viaXMPP, viaSms))
            im->newIMSessionWithName(target, parameter("displayas="), viaXMPP, viaSms);
    }
}

void BrowserTabViewController::dialLink(const std::string& link) {
    const auto phone = currentPhone();
    if (!phone)
        return;
    // A page is anyone's: its link is read as a link from another program is, and the call
    // goes to what the dial plan makes of it (decoded once), which the call's panel then shows.
    const URLEntryResult call = callForPageLink(link);
    // With no command, a resolution is built from the refusal, so both cases reach the same test
    // and the same refuseLink.
    const auto resolution = call.command
                                ? phone->getDialPlanService()->resolve(call.command->target)
                                : DialPlanService::Resolution{{}, call.refusal};
    if (!resolution) {
        refuseLink(link, resolution.whyNot);
        return;
    }
    // The log and the call both use the address the dial plan produced, not the page's own text.
    platform::Logf("Web tab: the link \"%@\" calls %@", shownLink(link), resolution.address);
    dial(resolution.address);
}

void BrowserTabViewController::refuseLink(const std::string& link, const std::string& why) {
    // Each refusal is logged; a sheet comes up only while the window is visible, carries no other
    // sheet and no refusal sheet is already up, so a page of many links raises at most one at a
    // time.
    platform::Logf("Web tab: the link \"%@\" is not dialled: %@", shownLink(link), why);
    platform::Window* window = _webView ? _webView->window() : nullptr;
    if (!window || !window->isVisible() || window->attachedSheet() || _refusedLinkAlert)
        return;
    _refusedLinkAlert = platform::Alert::alert();
    _refusedLinkAlert->addButtonWithTitle(QXLS("msg.opt.dialog.button.ok", "OK"));
    _refusedLinkAlert->setMessageText(
        QXLS("msg.opt.dialog.caption.linkNotDialled", "Link Not Dialled"));
    _refusedLinkAlert->setInformativeText(platform::formatString(
        QXLS("msg.opt.dialog.message.linkNotDialled",
             "The page's link \"%@\" was not dialled: %@."),
        shownLink(link), why));
    _refusedLinkAlert->setAlertStyle(platform::AlertStyle::Warning);
    _refusedLinkAlert->beginSheetModalForWindow(*window, [this](int) {
        // Emptying the member lets the next refusal show a sheet; the local copy keeps the alert
        // alive until it is hidden.
        const auto alert = std::move(_refusedLinkAlert);
        if (alert && alert->window()) {
            SheetsTracker::sharedController().deRegisterSheet(alert->window(), this);
            alert->window()->orderOut(nullptr);
        }
    });
    // Registered like the load error sheet, with the tracker sharing ownership of the alert
    // through its panel.
    if (platform::Panel* panel = _refusedLinkAlert ? _refusedLinkAlert->window() : nullptr)
        SheetsTracker::sharedController().registerSheet(
            std::shared_ptr<platform::Window>(_refusedLinkAlert,
                                              static_cast<platform::Window*>(panel)),
            this);
}

void BrowserTabViewController::dial(const std::string& number) {
    const auto phone = currentPhone();
    // No number, no phone, or a conversation service that allows no new conversation ends the call
    // without a word.
    if (number.empty() || !phone)
        return;
    const auto conversations = phone->getConversationService();
    if (!conversations->newConversationAllowed())
        return;
    // The setting picks the kind of call: 1 video, 0 audio, any other value a conference.
    const std::int64_t action = setting_paths::defaultCallAction.read();
    if (action == 1)
        conversations->videoConversation(number, -1);
    else if (action == 0)
        conversations->audioConversation(number, -1);
    else
        conversations->conferenceConversation(number, -1);
}
