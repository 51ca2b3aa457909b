#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/kit/View.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/HTTPLoader.h"
#include "platform/web/LocalResource.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Image;
class Menu;
class MenuItem;
class ScrollView;
class WebView;
class WebDocumentView;

// Why a page could not be shown.
enum class WebErrorCode {
    // A scheme the view does not load (only file, http and https are).
    UnsupportedURL,
    FileDoesNotExist,
    CannotReadFile,
    // The server answered with an error status (httpStatusCode says which).
    HTTPError,
    TimedOut,
    TooManyRedirects,
    // The page is larger than the view takes.
    ResponseTooLarge,
    // The server's certificate did not check out.
    BadServerCertificate,
    CannotFindHost,
    CannotConnectToHost,
    NetworkFailure,
    // Content the view does not show (a download, a movie).
    CannotShowContent,
};

struct WebError {
    WebErrorCode code = WebErrorCode::UnsupportedURL;
    std::string failingURL;
    std::string localizedDescription;
    long httpStatusCode = 0;
};

enum class WebNavigationType { LinkClicked, Other };

// What a navigation is about to do: the address (resolved against the page), how it started
// and, for a link, the link's target frame name ("_blank" asks for a new window).
struct WebNavigationAction {
    WebNavigationType navigationType = WebNavigationType::Other;
    std::string url;
    std::string targetName;
    // The link's address as the page wrote it, before it was resolved ("" for none).
    std::string href;
};

enum class WebPolicyDecision { Use, Ignore };

// Hears how loading goes. Every message is optional; answers come on a later pass of the main
// run loop, never from inside the call that started the load.
class WebFrameLoadDelegate {
public:
    virtual ~WebFrameLoadDelegate() = default;
    virtual void webViewDidFinishLoad(WebView& /*sender*/, const std::string& /*url*/) {}
    virtual void webViewDidFailLoad(WebView& /*sender*/, const WebError& /*error*/) {}
};

// Decides what a navigation may do. Without a delegate, navigations in the view are used and
// those that ask for a new window are ignored (the view makes no windows of its own).
class WebPolicyDelegate {
public:
    virtual ~WebPolicyDelegate() = default;
    virtual WebPolicyDecision
    webViewDecidePolicyForNavigationAction(WebView& /*sender*/,
                                           const WebNavigationAction& /*action*/) {
        return WebPolicyDecision::Use;
    }
    virtual WebPolicyDecision
    webViewDecidePolicyForNewWindowAction(WebView& /*sender*/,
                                          const WebNavigationAction& /*action*/,
                                          const std::string& /*frameName*/) {
        return WebPolicyDecision::Ignore;
    }
};

// Hears of every part of a page that could not be loaded: the page itself (also told to the
// frame-load delegate) and each of its pictures. Told on a later pass of the main run loop; a
// load the view gave up itself (a new page asked for, the view gone) is never reported.
class WebResourceLoadDelegate {
public:
    virtual ~WebResourceLoadDelegate() = default;
    virtual void webViewResourceDidFailLoading(WebView& /*sender*/, const WebError& /*error*/) {}
};

// What lies under the pointer when the context menu is asked for.
struct WebElementInfo {
    // The link's resolved address, "" when there is none.
    std::string linkURL;
    std::string imageURL;
    std::string selectedText;
};

// The tags of the context menu's items the view offers.
enum WebMenuItemTag : long {
    WebMenuItemTagOpenLinkInNewWindow = 1,
    WebMenuItemTagDownloadLinkToDisk = 2,
    WebMenuItemTagCopyLinkToClipboard = 3,
    WebMenuItemTagOpenImageInNewWindow = 4,
    WebMenuItemTagDownloadImageToDisk = 5,
    WebMenuItemTagCopyImageToClipboard = 6,
    WebMenuItemTagOpenFrameInNewWindow = 7,
    WebMenuItemTagCopy = 8,
    WebMenuItemTagGoBack = 9,
    WebMenuItemTagGoForward = 10,
    WebMenuItemTagStop = 11,
    WebMenuItemTagReload = 12,
};

// Shapes the view's interface: the context menu. Every message is optional.
class WebUIDelegate {
public:
    virtual ~WebUIDelegate() = default;
    // The items of the menu a right click opens; an empty answer shows no menu.
    virtual std::vector<std::shared_ptr<MenuItem>>
    webViewContextMenuItemsForElement(WebView& /*sender*/, const WebElementInfo& /*element*/,
                                      std::vector<std::shared_ptr<MenuItem>> defaultMenuItems) {
        return defaultMenuItems;
    }
};

// A link as laid out: its resolved address, target and the rectangles of its text in the web
// view's coordinates (one per line it covers).
struct WebLinkArea {
    std::string url;
    std::string targetName;
    std::vector<Rect> rects;
};

// A web view over an HTML document. It loads local pages (file: addresses, absolute paths, the
// bundle's html pages), pages over http and https (cleaned by HTMLSanitizer first) and HTML
// given as text, and draws them with their style sheets: blocks, inline text, tables, lists,
// images, borders and backgrounds, scrolling vertically when the page is taller than the view.
// Nothing is ever run: there is no script. A click on a link asks the policy delegate before
// anything is followed; dragging selects text, which Copy puts on the pasteboard. Whoever
// edits the document through its DOM sees the change on the next frame, and an element
// appended at the end of a block is laid out alone.
class WebView : public View {
public:
    explicit WebView(const Rect& frame = {});
    ~WebView() override;

    // Starts loading what lays pages out on a thread of its own, for a web view about to be
    // made: the first then finds it ready.
    static void prepareInBackground();

    // Loads an address: "file:" URLs and absolute paths are read from disk, http and https
    // fetched; any other scheme fails with UnsupportedURL, and "" stops loading. Relative
    // references in the page resolve against it. The outcome reaches the frame-load delegate
    // on a later pass of the main loop; a failed load keeps the page shown before.
    void loadURL(std::string_view url);
    void stopLoading();
    bool isLoading() const { return loader_ != nullptr; }
    // Whether pictures the page shows are still being read or fetched (the page is laid out
    // again as each arrives).
    bool isLoadingImages() const {
        return !imageLoaders_.empty() || !localImageLoaders_.empty() || !dataDecodes_.empty() ||
               !waitingDataDecodes_.empty();
    }
    // The pixels of the decoded pictures the view holds (what its pictures take in memory,
    // four bytes a pixel).
    std::uint64_t picturePixelsHeld() const;
    // Pictures carried in data: addresses. A view showing markup cleaned under a picture bound
    // (a transcript) shows only the pictures that bound counted, each told to it (by its
    // address as cleaning left it) before the markup is shown; any other data: picture is not
    // decoded. By default every one is.
    void setShowsCountedDataPicturesOnly(bool only);
    void countDataPicture(std::string_view url);
    // The most pixels the carried pictures (of data: addresses) may hold decoded together; none
    // by default. Past it, the pictures drawn longest ago go back to their placeholder (a blank
    // of their size, so nothing moves) and are decoded again when drawn; a picture that does
    // not fit beside those on the screen stays a placeholder until some leave the screen.
    void setCarriedPictureBudget(std::optional<std::uint64_t> pixels);
    // The carried pictures given back to their placeholder so far.
    std::uint64_t carriedPicturesGivenBack() const { return givenBack_; }
    // Time limits, redirect limit and size cap of fetches over the network.
    void setNetworkOptions(HTTPLoader::Options options) { networkOptions_ = std::move(options); }
    // The same, under the name callers of the main frame use.
    void setMainFrameURL(std::string_view url) { loadURL(url); }
    // The bundle's page `name` ("name.html" at the top or in html/).
    void loadBundlePage(std::string_view name);
    void loadHTMLString(std::string_view html, std::string baseURL = {});
    void reload();
    // The address of the page shown (or being loaded), "" for none.
    const std::string& mainFrameURL() const { return url_; }
    // The page shown; never null (an empty document before the first load).
    HTMLDocument& mainFrameDocument() const { return *document_; }

    WebFrameLoadDelegate* frameLoadDelegate() const { return frameLoadDelegate_; }
    // Not owned; whoever sets a delegate clears it before going away.
    void setFrameLoadDelegate(WebFrameLoadDelegate* delegate) { frameLoadDelegate_ = delegate; }
    WebPolicyDelegate* policyDelegate() const { return policyDelegate_; }
    void setPolicyDelegate(WebPolicyDelegate* delegate) { policyDelegate_ = delegate; }
    WebUIDelegate* UIDelegate() const { return uiDelegate_; }
    void setUIDelegate(WebUIDelegate* delegate) { uiDelegate_ = delegate; }
    WebResourceLoadDelegate* resourceLoadDelegate() const { return resourceLoadDelegate_; }
    void setResourceLoadDelegate(WebResourceLoadDelegate* delegate) {
        resourceLoadDelegate_ = delegate;
    }

    // Schemes of the owner's own ("placecall") that links in this view may carry besides the
    // web's: pages from the network keep such links, and a click on one goes to the policy
    // delegate like any link. Such an address is never loaded, whatever the delegate answers.
    void setApplicationLinkSchemes(std::vector<std::string> schemes);
    const std::vector<std::string>& applicationLinkSchemes() const { return appSchemes_; }

    // Follows a link as a click does: the policy delegate decides; a used navigation loads
    // the address here. A link that could run something is never followed, nor one from a
    // page of the network to a file of this computer.
    void followLink(std::string_view href, std::string_view targetName);

    // The text as drawn: the lines joined by line breaks, list items with their bullet.
    std::string renderedText() const;
    // The links as drawn now.
    std::vector<WebLinkArea> linkAreas() const;
    ScrollView* scrollView() const { return scrollView_.get(); }
    // The page's title.
    std::string title() const { return document_->title(); }

    // The selected text ("" for none); selectAll selects the whole page.
    std::string selectedText() const;
    void selectAll();
    // Puts the selected text on the general pasteboard; false when nothing is selected.
    bool copySelection();
    // The menu a right click at a point of the view would show (nullptr for none).
    std::shared_ptr<Menu> contextMenuAt(Point point);
    // Brings the page up to date with its DOM now, instead of on the next frame.
    void updateLayout();

    bool isFlipped() const override { return true; }
    void resizeSubviewsWithOldSize(Size oldSize) override;
    // The context menu's own items ("webMenuItem:", told apart by their tags).
    bool tryToPerform(std::string_view action, Object* sender) override;

private:
    friend class WebDocumentView;
    void showDocument(std::unique_ptr<HTMLDocument> document, std::string url);
    void reportLater(std::function<void(WebFrameLoadDelegate&)> message);
    void reportResourceFailureLater(WebError error);
    bool isApplicationLink(std::string_view url) const;
    void fail(WebErrorCode code, const std::string& url, std::string description,
              long httpStatusCode = 0);
    void networkLoadFinished(const std::string& requested, HTTPResult result);
    // The picture an address names: the program's own (a "resource:" address) and a small one
    // of a data: address at once, from disk and from the network later (the page is laid out
    // again when it comes). A larger picture of a data: address is decoded on a thread; until
    // it is, a transparent stand-in of the size its header gives is laid out, so that its
    // arrival only repaints.
    std::shared_ptr<Image> imageForURL(const std::string& url);
    // The program's own picture `name` of the bundle, read and decoded now (null when missing
    // or unreadable, a failure reported).
    std::shared_ptr<Image> ownPicture(const std::string& url, const std::string& name);
    std::shared_ptr<Image> dataImageForURL(const std::string& url);
    // Starts the waiting decodes of data: pictures, as many at once as allowed.
    void startDataDecodes();
    // A carried picture: its placeholder (null for one that cannot be shown), its picture
    // while decoded, its pixels and when it was last drawn.
    struct CarriedPicture {
        std::shared_ptr<Image> standIn;
        std::shared_ptr<Image> decoded;
        std::uint64_t pixels = 0;
        // The screenful it was last drawn in (0: never), and the order of its last drawing
        // (or of its first sight, before it was drawn).
        std::uint64_t shownIn = 0;
        std::uint64_t lastUse = 0;
        bool decoding = false;
    };
    // Decodes the picture now or on a thread, when the budget has room for it once pictures
    // not on the screen are given back.
    void decodeCarriedPicture(const std::string& url, CarriedPicture& picture);
    bool makeRoomForPicture(std::uint64_t pixels, const std::string& url);
    // Drawing: the pictures asked for are on the screen (a new screenful when the visible part
    // of the page moved).
    void beginDrawingPictures(const Rect& visible);
    void endDrawingPictures() { drawing_ = false; }

    std::unique_ptr<HTMLDocument> document_;
    std::string url_;
    std::shared_ptr<ScrollView> scrollView_;
    std::shared_ptr<WebDocumentView> documentView_;
    WebFrameLoadDelegate* frameLoadDelegate_ = nullptr;
    WebPolicyDelegate* policyDelegate_ = nullptr;
    WebUIDelegate* uiDelegate_ = nullptr;
    WebResourceLoadDelegate* resourceLoadDelegate_ = nullptr;
    std::vector<std::string> appSchemes_;
    HTTPLoader::Options networkOptions_;
    std::unique_ptr<HTTPLoader> loader_;
    // The address of the page shown while another loads.
    std::string shownURL_;
    std::map<std::string, std::shared_ptr<Image>> images_;
    std::map<std::string, std::unique_ptr<HTTPLoader>> imageLoaders_;
    std::map<std::string, std::unique_ptr<LocalFileLoader>> localImageLoaders_;
    // Pictures of data: addresses being decoded, and those waiting their turn (address, bytes).
    std::map<std::string, std::unique_ptr<BackgroundJob>> dataDecodes_;
    std::deque<std::pair<std::string, std::string>> waitingDataDecodes_;
    std::map<std::string, CarriedPicture> carried_;
    std::optional<std::uint64_t> carriedBudget_;
    std::uint64_t screenful_ = 0;
    std::uint64_t useClock_ = 0;
    std::uint64_t givenBack_ = 0;
    std::optional<Rect> lastVisible_;
    bool drawing_ = false;
    // The data: pictures counted, by a digest of their addresses, when only those are shown.
    bool countedDataPicturesOnly_ = false;
    std::set<std::string> countedDataPictures_;
    // Tasks posted for the delegate hold it weakly, so none runs after the view is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace platform
