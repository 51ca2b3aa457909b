/*
 * Tests a web view inside a window. The fixture builds a 400 by 300 window with the view filling
 * its content view and one recording delegate serving as both frame-load and policy delegate.
 * Helpers write pages to a temporary folder, find link areas by the end of their URL, and click
 * them through the window's mouse events. Load reports, deferred layout, the rest of long parses
 * and scrolling all happen on the main run loop, so tests drive it with runUntilIdle or runFor.
 * Pictures read or decoded on a thread are polled against a wall-clock deadline.
 */
#include "BuildPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"
#include "platform/kit/ClipView.h"
#include "platform/kit/KitTestSupport.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/ScrollView.h"
#include "platform/web/LocalResource.h"
#include "platform/web/WebView.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

using kittest::KitTest;
using platform::EventType;
using platform::Point;
using platform::Rect;
using platform::RunLoop;
using platform::WebError;
using platform::WebErrorCode;
using platform::WebNavigationAction;
using platform::WebPolicyDecision;
using platform::WebView;

// Writes down what the view tells its delegates and answers as told.
class RecordingDelegate : public platform::WebFrameLoadDelegate,
                          public platform::WebPolicyDelegate {
public:
    // Each finished load appends its URL in order, so a test can compare the whole vector to check
    // both how many loads finished and which ones.
    void webViewDidFinishLoad(WebView&, const std::string& url) override {
        finished.push_back(url);
    }
    // The whole error is kept so tests can check both its code and that it carries a description.
    void webViewDidFailLoad(WebView&, const WebError& error) override { failed.push_back(error); }
    WebPolicyDecision
    webViewDecidePolicyForNavigationAction(WebView&, const WebNavigationAction& action) override {
        // The action is recorded before the decision is returned, so a test sees the request even
        // when the view is told to ignore it.
        navigations.push_back(action);
        // Tests change navigationDecision between clicks, so the view either follows the link
        // (Use) or stays on the page (Ignore).
        return navigationDecision;
    }
    WebPolicyDecision webViewDecidePolicyForNewWindowAction(WebView&,
                                                            const WebNavigationAction& action,
                                                            const std::string&) override {
        // New-window requests are always ignored here, so any load the view made for one would
        // show as a changed mainFrameURL.
        newWindows.push_back(action);
        return WebPolicyDecision::Ignore;
    }

    std::vector<std::string> finished;
    std::vector<WebError> failed;
    std::vector<WebNavigationAction> navigations;
    std::vector<WebNavigationAction> newWindows;
    // Use by default, so a navigation proceeds unless a test switches this to Ignore.
    WebPolicyDecision navigationDecision = WebPolicyDecision::Use;
};

// Each test gets a fresh window, view and delegate. Both delegate setters take the address of the
// fixture's own member.
class WebViewTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // The window and the view share the 400 by 300 size. The tests compare page heights
        // against 300 and treat points such as (390, 290) as inside the view.
        window = makeWindow({100, 100, 400, 300});
        webView = platform::make<WebView>(Rect{0, 0, 400, 300});
        window->contentView()->addSubview(webView);
        window->orderFront(nullptr); // clicks reach only a window on the screen
        // The view holds a plain address of the fixture's delegate, so the view must be gone
        // before the delegate is destroyed.
        webView->setFrameLoadDelegate(&delegate);
        webView->setPolicyDelegate(&delegate);
    }
    void TearDown() override {
        // Members are destroyed in reverse order, which would destroy the delegate before webView
        // and window. Dropping both here first means that no view can still report to a destroyed
        // delegate.
        webView.reset();
        window.reset();
        KitTest::TearDown();
    }

    std::string writePage(const std::string& name, const std::string& html) {
        const std::filesystem::path path = tmp / name;
        // The unnamed stream is flushed and closed at the end of this statement, so the file is
        // complete before any load reads it.
        std::ofstream(path) << html;
        return "file://" + path.string();
    }

    // Returns a reference into the areas member, which is refilled on every call. A reference from
    // an earlier call is therefore only good until the next call.
    const platform::WebLinkArea& link(const std::string& urlEnd) {
        // On a miss, the test records a non-fatal failure and gets this default-constructed area,
        // so it carries on. click then stops at its own check if the area has no rects.
        static const platform::WebLinkArea none;
        areas = webView->linkAreas();
        for (const auto& area : areas)
            if (area.url.ends_with(urlEnd))
                return area;
        ADD_FAILURE() << "no link to " << urlEnd;
        return none;
    }

    // A click in the middle of a link's first line, through the window.
    void click(const platform::WebLinkArea& area) {
        // An ASSERT inside a void helper returns only from the helper. The calling test goes on
        // running.
        ASSERT_FALSE(area.rects.empty());
        // Converting to a nil view gives window coordinates, which is what the window's mouse
        // events take.
        const Point inWindow = webView->convertPointToView(area.rects.front().center(), nullptr);
        // Press and release land on the same point. A press on one link and a release on another
        // follows neither.
        mouse(EventType::LeftMouseDown, *window, inWindow);
        mouse(EventType::LeftMouseUp, *window, inWindow);
    }

    foundation_test::TempDir tmp;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<WebView> webView;
    RecordingDelegate delegate;
    // Storage for link(): the references it returns point in here.
    std::vector<platform::WebLinkArea> areas;
};

// Title, style and script give no text. Runs of spaces collapse, and the heading is trimmed.
TEST_F(WebViewTest, DrawsTheTextAsParagraphs) {
    webView->loadHTMLString(R"(<html><head><title>T</title><style>p{color:red}</style>
        <script>alert(1)</script></head><body>
        <h1>  Heading </h1>
        <p>Some   spread
           out <b>bold</b>text.<br>Next line</p>
        <ul><li>one</li><li>two</li></ul>
        <pre>a  b
c</pre></body></html>)");
    // "<b>bold</b>text" joins with no space, and <br> gives a line break. Each list item gets a
    // bullet, and <pre> keeps its two spaces and its line break.
    EXPECT_EQ(webView->renderedText(), "Heading\nSome spread out boldtext.\nNext line\n"
                                       "\u2022 one\n\u2022 two\na  b\nc");
}

TEST_F(WebViewTest, LoadsLocalPagesAndReportsOnALaterPass) {
    const std::string url = writePage("page.html", "<p>Hello</p>");
    webView->loadURL(url);
    // The page is already rendered when loadURL returns. Only the delegate's report waits for the
    // run loop.
    EXPECT_EQ(webView->renderedText(), "Hello");
    EXPECT_TRUE(delegate.finished.empty()) << "the delegate hears nothing inside loadURL";
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate.finished, std::vector<std::string>{url});
    EXPECT_EQ(webView->mainFrameURL(), url);
}

TEST_F(WebViewTest, APageLoadedOutsideAWindowIsLaidOutWhenPutInOneOrAskedAbout) {
    std::string html;
    // Sixty paragraphs make the page much taller than the 300 point view.
    for (int i = 0; i < 60; ++i)
        html += "<p>line " + std::to_string(i) + "</p>";
    // This view is never put in a window, so nothing lays it out on its own.
    auto away = platform::make<WebView>(Rect{0, 0, 400, 300});
    away->loadHTMLString(html);
    RunLoop::main().runUntilIdle();
    platform::View* page = away->scrollView()->documentView();
    // Even after a run-loop pass, a view outside any window has no page taller than itself.
    EXPECT_LE(page->frame().height(), 300) << "nobody can see it: no page yet";

    // Put in a window (as a tab is chosen), it is laid out on the next pass, before drawing.
    window->contentView()->addSubview(away);
    // Adding the view to a window is not enough. The layout comes on the next run-loop pass.
    RunLoop::main().runUntilIdle();
    // More than twice the view's height shows that all sixty lines were laid out.
    EXPECT_GT(page->frame().height(), 300 * 2);
    away->removeFromSuperview();

    // Asked about while away, it answers from the page.
    auto asked = platform::make<WebView>(Rect{0, 0, 400, 300});
    // This view is never in a window and no run loop runs. renderedText alone makes it lay the
    // page out.
    asked->loadHTMLString("<p>one</p><p>two</p>");
    EXPECT_EQ(asked->renderedText(), "one\ntwo");
}

TEST_F(WebViewTest, PagesThatCannotLoadFailAndKeepThePageShown) {
    webView->loadHTMLString("<p>kept</p>");
    struct Case {
        std::string url;
        WebErrorCode code;
    };
    // Schemes the view cannot load give UnsupportedURL. A missing local file, a file URL naming
    // another host, and a bare path with no scheme all give FileDoesNotExist.
    const Case cases[] = {
        {"ftp://ads.example.com/banner?user=1", WebErrorCode::UnsupportedURL},
        {"javascript:alert(1)", WebErrorCode::UnsupportedURL},
        {"mailto:someone@example.com", WebErrorCode::UnsupportedURL},
        {"file://" + (tmp / "missing.html").string(), WebErrorCode::FileDoesNotExist},
        {"file://otherhost/etc/hosts", WebErrorCode::FileDoesNotExist},
        {(tmp / "missing.html").string(), WebErrorCode::FileDoesNotExist},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the size check counts only this URL's failure.
        delegate.failed.clear();
        webView->loadURL(c.url);
        // Failures are reported on a run-loop pass, like finished loads.
        RunLoop::main().runUntilIdle();
        ASSERT_EQ(delegate.failed.size(), 1u) << c.url;
        EXPECT_EQ(delegate.failed[0].code, c.code) << c.url;
        EXPECT_FALSE(delegate.failed[0].localizedDescription.empty());
        // A failed load leaves the previous page shown.
        EXPECT_EQ(webView->renderedText(), "kept") << c.url;
    }
    // The string load's finish report arrived on the first case's runUntilIdle. None of the
    // failing URLs added another.
    EXPECT_TRUE(delegate.finished.size() == 1) << "only the string load finished";
}

TEST_F(WebViewTest, NoReportReachesADelegateAfterTheViewIsGone) {
    webView->loadURL("ftp://example.com/");
    // The last subview of the content view is the web view added in SetUp. Removing it and
    // resetting the pointer leaves the test holding no reference to the view.
    window->contentView()->subviews().back()->removeFromSuperview();
    webView.reset();
    RunLoop::main().runUntilIdle();
    // The failure queued by loadURL is never delivered, because its view no longer exists.
    EXPECT_TRUE(delegate.failed.empty());
}

TEST_F(WebViewTest, ALinkForANewWindowGoesToThePolicyDelegateOnly) {
    const std::string url = writePage(
        "ad.html", R"(<p>Visit <a href="https://shop.example.com/offer" target="_blank">our
        shop</a> or <a href="next.html">the next page</a>.</p>)");
    const std::string next = writePage("next.html", "<h2>Next</h2>");
    webView->loadURL(url);

    // This reference stays good only until the next call to link.
    const auto& shop = link("/offer");
    EXPECT_EQ(shop.targetName, "_blank");
    // A target of _blank sends the click to the new-window policy, not to the navigation policy.
    click(shop);
    ASSERT_EQ(delegate.newWindows.size(), 1u);
    EXPECT_EQ(delegate.newWindows[0].url, "https://shop.example.com/offer");
    EXPECT_EQ(delegate.newWindows[0].navigationType, platform::WebNavigationType::LinkClicked);
    EXPECT_TRUE(delegate.navigations.empty());
    EXPECT_EQ(webView->mainFrameURL(), url) << "an ignored new window loads nothing here";

    // A press on one link and a release on another follows neither.
    const Point down = webView->convertPointToView(link("/offer").rects.front().center(), nullptr);
    const Point up = webView->convertPointToView(link("next.html").rects.front().center(), nullptr);
    mouse(EventType::LeftMouseDown, *window, down);
    mouse(EventType::LeftMouseUp, *window, up);
    EXPECT_EQ(delegate.newWindows.size(), 1u);
    EXPECT_TRUE(delegate.navigations.empty());

    // With Ignore, the click is recorded as a navigation but the page stays.
    delegate.navigationDecision = WebPolicyDecision::Ignore;
    click(link("next.html"));
    ASSERT_EQ(delegate.navigations.size(), 1u);
    // The relative href "next.html" is resolved against the page's own file URL, giving exactly
    // the URL writePage returned.
    EXPECT_EQ(delegate.navigations[0].url, next) << "resolved against the page";
    EXPECT_EQ(webView->mainFrameURL(), url);

    delegate.navigationDecision = WebPolicyDecision::Use;
    // With Use, the local page loads before the click returns: no run-loop pass is needed for
    // mainFrameURL and the text to change.
    click(link("next.html"));
    EXPECT_EQ(webView->mainFrameURL(), next);
    EXPECT_EQ(webView->renderedText(), "Next");
}

TEST_F(WebViewTest, ClicksAnywhereOnALinkFollowItAndBesideItNothing) {
    webView->loadHTMLString(R"(<p>Plain words then <a href="file:///x.html">a link</a></p>)");
    // Ignore keeps the page in place, so every click on the link adds one navigation and nothing
    // else.
    delegate.navigationDecision = WebPolicyDecision::Ignore;
    const Rect first = link("x.html").rects.front();
    const auto clickAt = [&](Point p) {
        const Point inWindow = webView->convertPointToView(p, nullptr);
        mouse(EventType::LeftMouseDown, *window, inWindow);
        mouse(EventType::LeftMouseUp, *window, inWindow);
    };
    // The three points are 40 left of, 60 right of, and 40 below the link's first rect.
    for (Point p : {Point{first.minX() - 40, first.midY()}, Point{first.maxX() + 60, first.midY()},
                    Point{first.midX(), first.maxY() + 40}})
        clickAt(p);
    EXPECT_TRUE(delegate.navigations.empty());
    // Every part of every character, the right halves included.
    std::size_t expected = 0;
    // One click per point of width, each half a point into its column. A rect from 100 to 130
    // gives 30 clicks at 100.5 through 129.5, and each must add exactly one navigation.
    for (double x = first.minX() + 0.5; x < first.maxX(); x += 1.0) {
        clickAt({x, first.midY()});
        EXPECT_EQ(delegate.navigations.size(), ++expected) << "at x " << x;
    }
}

TEST_F(WebViewTest, TheSpaceBeforeALinkIsNotPartOfIt) {
    webView->loadHTMLString(R"(<p>two.   <a href="file:///x.html">Buy</a> <br> next</p>)");
    // The three spaces collapse to one. The space before <br> and the one after it are dropped.
    EXPECT_EQ(webView->renderedText(), "two. Buy\nnext");
    platform::TextAttributes body;
    // The expected widths are measured with Helvetica 13, the font this expectation uses for body
    // text.
    body.font = platform::Font::fontWithName("Helvetica", 13);
    const Rect linkRect = link("x.html").rects.front();
    // The link is as wide as its word alone, within one point.
    EXPECT_NEAR(linkRect.width(), platform::sizeWithAttributes("Buy", body).width, 1.0);
    // The link starts no earlier than the 8 point margin plus the width of "two. ", less one
    // point. So the space is drawn before the link, not inside it.
    EXPECT_GE(linkRect.minX() - 8, platform::sizeWithAttributes("two. ", body).width - 1.0)
        << "8 is the page margin";
}

TEST_F(WebViewTest, DomEditsChangeWhatIsShown) {
    webView->loadHTMLString(R"(<div id="log"><p>first</p></div>)");
    platform::HTMLDocument& document = webView->mainFrameDocument();
    // appendChild with a tag name returns the new element, so text and a child can be added to it
    // at once.
    platform::DOMElement line = document.getElementById("log").appendChild("p");
    line.appendText("second ");
    line.appendChild("a").setAttribute("href", "file:///more.html");
    // The new link has an href but no text yet, so it has no rects and no area is listed.
    EXPECT_TRUE(webView->linkAreas().empty()) << "a link without text has nothing to click";
    // The test expects "second more" here. So children() lists elements only: [1] is the new
    // paragraph and [0] is its link, not the text "second ".
    document.getElementById("log").children()[1].children()[0].setInnerText("more");
    EXPECT_EQ(webView->renderedText(), "first\nsecond more");
    // With text, the link now has an area to click.
    EXPECT_EQ(webView->linkAreas().size(), 1u);
}

TEST_F(WebViewTest, LinksAreDrawnBlueAndLongPagesScroll) {
    std::string html = R"(<p><a href="file:///x.html">LINKLINK</a></p>)";
    for (int i = 0; i < 60; ++i)
        html += "<p>line " + std::to_string(i) + "</p>";
    webView->loadHTMLString(html);
    const Rect inWindow = webView->convertRectToView(link("x.html").rects.front(), nullptr);
    const platform::WindowPixels pixels = window->backingPixels();
    bool blue = false;
    for (int x = int(inWindow.minX()); x < int(inWindow.maxX()); ++x) {
        // Pixel rows are counted from the other edge, so the row is the buffer height minus the y
        // of the link's middle.
        const int row = pixels.height - int(inWindow.midY());
        // stride is the byte length of one row, which is why the row start is computed in bytes
        // before the cast.
        const auto* p = reinterpret_cast<const std::uint32_t*>(pixels.data + row * pixels.stride);
        const std::uint32_t argb = p[x];
        // In the ARGB value, the low byte is blue and bits 16 to 23 are red. The test looks for a
        // pixel with strong blue and little red.
        if ((argb & 0xff) > 0x80 && ((argb >> 16) & 0xff) < 0x40)
            blue = true;
    }
    EXPECT_TRUE(blue);
    platform::View* document = webView->scrollView()->documentView();
    EXPECT_GT(document->frame().height(), 300 * 2);
    // The page grows downward only: its width stays within the 400 point view.
    EXPECT_LE(document->frame().width(), 400);
}

TEST_F(WebViewTest, MessagesAppendedThroughTheDomShowOnTheNextPassAndCanBeScrolledTo) {
    std::string page = "<style>.m{margin:6px 0}</style><div id=paras>";
    for (int i = 0; i < 40; ++i)
        page += "<div class=m>line " + std::to_string(i) + "</div>";
    webView->loadHTMLString(page + "</div>");
    platform::HTMLDocument& document = webView->mainFrameDocument();
    platform::View* pageView = webView->scrollView()->documentView();
    // The height before the edit, to show that the append makes the page grow.
    const double height = pageView->frame().height();

    // createElement makes an element that is not yet in the page. It shows only once appended.
    platform::DOMElement entry = document.createElement("div");
    entry.setClassName("m");
    entry.setInnerHTML("<b>newest</b> line");
    document.getElementById("paras").appendChild(entry);
    RunLoop::main().runUntilIdle();
    // The pass lays out the appended element without anyone asking for text or layout.
    EXPECT_GT(pageView->frame().height(), height) << "the page grew before anyone asked";
    EXPECT_TRUE(webView->renderedText().ends_with("line 39\nnewest line"));

    // Scrolled on the next pass, with the page as it is then.
    entry.scrollIntoView(false);
    RunLoop::main().runUntilIdle();
    const Rect visible = webView->scrollView()->contentView()->bounds();
    // Within 9 points: the last message's 6 point bottom margin plus the body's margin can sit
    // below it.
    EXPECT_NEAR(visible.maxY(), pageView->frame().height(), 9) << "at the bottom";
    document.getElementById("paras").firstElementChild().scrollIntoView(true);
    RunLoop::main().runUntilIdle();
    // True aligns to the top. The first message starts below the 8 point body margin and its own 6
    // point top margin, so the top is 14.
    EXPECT_EQ(webView->scrollView()->contentView()->bounds().minY(), 8 + 6)
        << "the body's margin and the message's";

    // An element asked for and then taken out is not looked for.
    platform::DOMElement gone = document.getElementById("paras").appendChild("div");
    gone.appendText("short-lived");
    gone.scrollIntoView(true);
    // A pending scroll to a removed element is dropped, and the element's text is gone from the
    // page.
    gone.remove();
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(webView->renderedText().ends_with("short-lived"));

    // Appending into a table, which the page's two readers build differently, still shows.
    webView->loadHTMLString("<table><tr><td id=cell>a</td></tr></table>");
    // The div goes inside the table cell, and its text shows on its own line after the cell's
    // text.
    webView->mainFrameDocument().getElementById("cell").appendChild("div").appendText("b");
    EXPECT_EQ(webView->renderedText(), "a\nb");
}

TEST_F(WebViewTest, DraggingSelectsWordsAndCopyPutsThemOnThePasteboard) {
    // Clears all pasteboards, so the later check sees only what this test copied.
    platform::Pasteboard::resetAll();
    webView->loadHTMLString("<p>alpha beta gamma</p><p>delta <a href=x>link</a></p>");
    const auto runs = [&] {
        // The words' places: the links give the last; the first line is at the top.
        return webView->linkAreas();
    }();
    ASSERT_EQ(runs.size(), 1u);
    const Rect linkRect = runs[0].rects.front();
    // x 10 and 30 points above the link's line lands on the first paragraph's line.
    const Point start = webView->convertPointToView({10, linkRect.midY() - 30}, nullptr);
    // 12 points left of the link is just past "delta", so the drag ends before the link.
    const Point end = webView->convertPointToView({linkRect.minX() - 12, linkRect.midY()}, nullptr);
    mouse(EventType::LeftMouseDown, *window, start);
    mouse(EventType::LeftMouseDragged, *window, end);
    mouse(EventType::LeftMouseUp, *window, end);
    EXPECT_EQ(webView->selectedText(), "alpha beta gamma\ndelta");
    // Control-C copies the selection to the general pasteboard.
    key("c", platform::ControlKeyMask);
    EXPECT_EQ(
        platform::Pasteboard::generalPasteboard().stringForType(platform::PasteboardTypeString),
        "alpha beta gamma\ndelta");

    webView->selectAll();
    // Select-all joins paragraphs with a line break and includes the link's text.
    EXPECT_EQ(webView->selectedText(), "alpha beta gamma\ndelta link");
    webView->loadHTMLString("<p>new page</p>");
    EXPECT_EQ(webView->selectedText(), "") << "a new page has nothing selected";
    // copySelection reports false when there is nothing selected.
    EXPECT_FALSE(webView->copySelection());
}

TEST_F(WebViewTest, TheContextMenuOffersWhatIsUnderThePointerAndTheDelegateTrimsIt) {
    webView->loadHTMLString(R"(<p><a href="https://example.org/a">a link</a> and text</p>)");
    const platform::WebLinkArea& area = link("/a");
    ASSERT_FALSE(area.rects.empty());
    // Lists the tags of a menu's items in order, so a whole menu can be compared in one
    // expectation.
    const auto tags = [](const std::shared_ptr<platform::Menu>& menu) {
        std::vector<long> result;
        for (const auto& item : menu->itemArray())
            result.push_back(item->tag());
        return result;
    };
    // Over a link, the menu offers opening it in a new window, then copying it.
    std::shared_ptr<platform::Menu> menu = webView->contextMenuAt(area.rects.front().center());
    ASSERT_TRUE(menu);
    EXPECT_EQ(tags(menu), (std::vector<long>{platform::WebMenuItemTagOpenLinkInNewWindow,
                                             platform::WebMenuItemTagCopyLinkToClipboard}));
    platform::Pasteboard::resetAll();
    // Performs the copy item's action by its selector on the item's target, as choosing it would.
    menu->itemArray()[1]->target()->tryToPerform("webMenuItem:", menu->itemArray()[1].get());
    EXPECT_EQ(
        platform::Pasteboard::generalPasteboard().stringForType(platform::PasteboardTypeString),
        "https://example.org/a");
    // Opening in a new window asks the new-window policy. The recording delegate ignores it, so
    // nothing opens.
    menu->itemArray()[0]->target()->tryToPerform("webMenuItem:", menu->itemArray()[0].get());
    ASSERT_EQ(delegate.newWindows.size(), 1u) << "a new window goes through the policy";
    EXPECT_EQ(delegate.newWindows[0].url, "https://example.org/a");

    struct Trim : platform::WebUIDelegate {
        std::vector<std::shared_ptr<platform::MenuItem>> webViewContextMenuItemsForElement(
            WebView&, const platform::WebElementInfo& element,
            std::vector<std::shared_ptr<platform::MenuItem>> items) override {
            seen = element.linkURL;
            // Keeps only the copy item, so the test can tell that the view shows the list the
            // delegate returns.
            std::erase_if(items, [](const auto& item) {
                return item->tag() != platform::WebMenuItemTagCopyLinkToClipboard;
            });
            return items;
        }
        std::string seen;
    } trim;
    webView->setUIDelegate(&trim);
    menu = webView->contextMenuAt(area.rects.front().center());
    EXPECT_EQ(trim.seen, "https://example.org/a");
    EXPECT_EQ(tags(menu), std::vector<long>{platform::WebMenuItemTagCopyLinkToClipboard});
    // A point in the view's bottom-right corner is away from any link, and the view returns no
    // menu there.
    EXPECT_FALSE(webView->contextMenuAt({390, 290})) << "nothing to offer away from the link";
    // trim is a local object. Clearing the delegate keeps the view from holding its address after
    // this test.
    webView->setUIDelegate(nullptr);
}

TEST_F(WebViewTest, ABurstOfAppendedMessagesShowsItsEndFirstAndStaysAtTheBottomWhenWhole) {
    webView->loadHTMLString("<style>.m{margin:6px 0}</style><div id=paras></div><p>below</p>");
    platform::HTMLDocument& document = webView->mainFrameDocument();
    platform::DOMElement paras = document.getElementById("paras");
    paras.appendChild("div").appendText("Welcome");
    // Welcome is laid out before the burst starts.
    RunLoop::main().runUntilIdle();
    for (int i = 0; i < 600; ++i) {
        platform::DOMElement message = document.createElement("div");
        message.setClassName("m");
        message.setInnerText("Message " + std::to_string(i) + " with a few more words in it");
        paras.appendChild(message);
        // Each message asks to be scrolled to the bottom. Only the last request's effect is
        // checked.
        message.scrollIntoView(false);
    }
    RunLoop::main().runUntilIdle();
    window->displayIfNeeded();
    platform::View* pageView = webView->scrollView()->documentView();
    const auto visible = [&] { return webView->scrollView()->contentView()->bounds(); };
    const double first = pageView->frame().height();
    // Fewer than 10 points for each of 600 messages: only the newest part of the burst is laid out
    // so far.
    EXPECT_LT(first, 600 * 10) << "only the newest messages are laid out yet";
    EXPECT_GT(first, visible().height());
    const double fromBottom = first - visible().maxY();
    // The view is scrolled to the newest message. Only the "below" paragraph and margins may
    // remain under it.
    EXPECT_LT(fromBottom, 60) << "the newest message is in sight, above the paragraph below";

    // A tenth of a second of run loop lets the rest of the burst be laid out.
    RunLoop::main().runFor(0.1);
    const double whole = pageView->frame().height();
    EXPECT_GT(whole, 600 * 15);
    // After the whole burst is laid out, the scroll keeps the same distance from the bottom,
    // within a point.
    EXPECT_NEAR(whole - visible().maxY(), fromBottom, 1) << "as far from the bottom as before";
    const std::string text = webView->renderedText();
    EXPECT_NE(text.find("Welcome\nMessage 0 with"), std::string::npos);
    EXPECT_TRUE(text.ends_with("Message 599 with a few more words in it\nbelow"));
}

TEST_F(WebViewTest, ALongPageShowsItsBeginningFirstAndTheRestOnALaterPass) {
    std::string page = "<style>p{color:#333}</style><div id=all>";
    // Paragraphs are added until the markup reaches 100 KiB.
    for (int i = 0; page.size() < 100 * 1024; ++i)
        page += "<p>Paragraph " + std::to_string(i) + " with enough words to wrap once.</p>";
    webView->loadHTMLString(page + "</div><p id=end>The end</p>");
    platform::View* pageView = webView->scrollView()->documentView();
    const double first = pageView->frame().height();
    window->displayIfNeeded();
    // Drawing lays out only the beginning. The page height does not change.
    EXPECT_EQ(pageView->frame().height(), first) << "drawing keeps to the beginning";
    EXPECT_FALSE(webView->mainFrameDocument().isParsed()) << "only the beginning was parsed";
    RunLoop::main().runFor(0.1);
    EXPECT_TRUE(webView->mainFrameDocument().isParsed());
    const double whole = pageView->frame().height();
    // More than four times the first height shows how much was left for the later pass.
    EXPECT_GT(whole, first * 4);
    EXPECT_TRUE(webView->renderedText().ends_with("The end"));

    // Whoever asks about the page before then gets all of it.
    webView->loadHTMLString(page + "</div><p id=end>The end</p>");
    // Loading the same markup again and asking for text at once parses the whole page before
    // answering.
    EXPECT_TRUE(webView->renderedText().ends_with("The end"));
    // The whole page then has exactly the height the late pass gave it.
    EXPECT_EQ(pageView->frame().height(), whole);
}

TEST_F(WebViewTest, ALongPageHeavyWithMarkupStillFillsTheViewAtItsFirstPaint) {
    // Each line carries a long attribute: a few kilobytes of it make a few lines only.
    std::string page;
    for (int i = 0; page.size() < 100 * 1024; ++i)
        page += "<p title=\"" + std::string(400, 'x') + "\">Line " + std::to_string(i) + "</p>";
    webView->loadHTMLString(page);
    window->displayIfNeeded();
    platform::View* pageView = webView->scrollView()->documentView();
    const double first = pageView->frame().height();
    // Even so, the first paint fills more than the visible height.
    EXPECT_GT(first, webView->scrollView()->contentView()->bounds().height())
        << "the beginning reaches past the bottom of the view";
    RunLoop::main().runFor(0.1);
    // The rest is laid out only when the run loop gets time.
    EXPECT_GT(pageView->frame().height(), first * 4) << "the rest came later";
}

// A picture a page carries in a data: address is decoded on a thread when it is more than a
// small one: the page is laid out at once with the size its header gives, and the picture's
// arrival only repaints it. A link to such a picture goes to the policy delegate and is never
// loaded by the view.
TEST_F(WebViewTest, ACarriedPictureIsDecodedOnAThreadAndLaidOutAtItsSizeAtOnce) {
    std::ifstream in(build_paths::sourceDir() + "/tests/fixtures/bilevel_1000x1000.png",
                     std::ios::binary);
    // Reads the whole fixture file, byte for byte, into a string.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string url = "data:image/png;base64," + foundation_test::base64(bytes);
    // The same data address serves as a link's target and as the picture's source.
    webView->loadHTMLString("<p><a href=\"" + url + "\">open</a></p><img src=\"" + url + "\">");
    webView->updateLayout();
    platform::View* page = webView->scrollView()->documentView();
    const double height = page->frame().height();
    // Taller than 1000 before decoding: the layout already reserves the picture's size from its
    // header.
    EXPECT_GT(height, 1000) << "laid out at the header's size before it is decoded";
    EXPECT_TRUE(webView->isLoadingImages());
    // The decoding thread answers on the wall clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 2 ms, up to 30 seconds, running the main loop so the decoded picture can arrive.
    while (webView->isLoadingImages() && std::chrono::steady_clock::now() < deadline) {
        RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(webView->isLoadingImages());
    webView->updateLayout();
    // One million pixels is the decoded 1000 by 1000 picture.
    EXPECT_EQ(webView->picturePixelsHeld(), 1'000'000u);
    // The picture's arrival repaints the page but does not change its height.
    EXPECT_EQ(page->frame().height(), height);

    delegate.navigationDecision = WebPolicyDecision::Use;
    const std::string shown = webView->mainFrameURL();
    // The last 8 characters of the data address are enough for link()'s suffix match to find this
    // link.
    click(link(url.substr(url.size() - 8)));
    ASSERT_EQ(delegate.navigations.size(), 1u);
    EXPECT_EQ(delegate.navigations.front().url, url);
    RunLoop::main().runUntilIdle();
    // Even with Use, the view does not load the data address. The shown page stays the same.
    EXPECT_EQ(webView->mainFrameURL(), shown) << "the view loads no data: address";
}

// The program's own pictures are named by a short address that says nothing of where it is
// installed; the view reads them from the bundle, wherever that is, and a name that leaves the
// bundle's folders loads nothing. Such a picture is in the page from its first layout, at its
// size: what follows it never moves when it comes (and a long page is not laid out again).
TEST_F(WebViewTest, TheProgramsOwnPicturesLoadByTheirShortAddressWhereverTheBundleIs) {
    // Saved so the real bundle path can be restored after the loop.
    const std::filesystem::path before = platform::Bundle::mainBundle().bundlePath();
    const std::filesystem::path picture =
        build_paths::sourceDir() + "/tests/fixtures/red_blue_60x40.jpg";
    // Polls every 2 ms, up to 30 seconds, laying out and running the loop until no picture is
    // loading, then lays out once more.
    const auto waitForPictures = [this] {
        // Local files are read on a thread, which answers on the wall clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            webView->updateLayout();
            RunLoop::main().runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (webView->isLoadingImages() && std::chrono::steady_clock::now() < deadline);
        webView->updateLayout();
    };
    // Bundles at two depths, so a short address must not depend on where the bundle is installed.
    for (const std::string folder : {"short", "a/much/deeper/folder/than/the/first/one/was"}) {
        SCOPED_TRACE(folder);
        const std::filesystem::path bundle = tmp / folder;
        std::filesystem::create_directories(bundle / "images");
        std::filesystem::copy_file(picture, bundle / "images" / "Face.jpg");
        // A picture beside the bundle, not in it.
        std::filesystem::copy_file(picture, bundle.parent_path() / "Secret.jpg");
        platform::Bundle::setMainBundlePath(bundle);
        // A name inside the bundle's images folder gets the short address "resource:" plus the
        // bare name.
        EXPECT_EQ(platform::ownResourceURL("Face.jpg"), "resource:Face.jpg");
        // A view of its own: a view keeps the pictures it read.
        webView->removeFromSuperview();
        webView = platform::make<WebView>(Rect{0, 0, 400, 300});
        window->contentView()->addSubview(webView);
        webView->loadHTMLString(
            "<p><img src=\"resource:Face.jpg\"><a href=\"#after\">after</a></p>",
            writePage("page.html", "<p>x</p>"));
        webView->updateLayout();
        EXPECT_FALSE(webView->isLoadingImages());
        // 60 by 40 pixels held right after the first layout, with nothing still loading: the
        // picture is there from the start.
        EXPECT_EQ(webView->picturePixelsHeld(), 60u * 40u);
        const std::vector<Rect> after = link("#after").rects;
        ASSERT_EQ(after.size(), 1u);
        // The word after the picture starts at least the picture's 60 point width from the left.
        EXPECT_GE(after.front().minX(), 60) << "the word after the picture is beside it";
        waitForPictures();
        // Waiting for any thread work does not move the link's rects.
        EXPECT_EQ(link("#after").rects, after) << "and stays there";
        for (const std::string address :
             {"resource:images/Face.jpg", "resource:../Secret.jpg",
              "resource:%2E%2E%2FSecret.jpg", "resource:/etc/passwd", "resource:..",
              "resource:Missing.jpg"}) {
            webView->loadHTMLString("<p>none <img src=\"" + address + "\"></p>",
                                    writePage("page.html", "<p>x</p>"));
            waitForPictures();
            // Still exactly one 60 by 40 picture held, so none of these addresses added a picture.
            EXPECT_EQ(webView->picturePixelsHeld(), 60u * 40u) << address << ": nothing more";
        }
        // A name leaving the bundle gets no short address at all.
        EXPECT_EQ(platform::ownResourceURL("../Secret.jpg"), "");
    }
    platform::Bundle::setMainBundlePath(before);
}

// A view that shows only the carried pictures a bound counted decodes no other, however its
// address is spelled; a counted one shows however the markup spells it.
TEST_F(WebViewTest, AViewOfCountedPicturesDecodesNoOtherCarriedPicture) {
    const auto dataURL = [](const std::string& name, const std::string& type) {
        // Reads a fixture file and wraps it as a base64 data address of the given image type.
        std::ifstream in(build_paths::sourceDir() + "/tests/fixtures/" + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        return "data:image/" + type + ";base64," + foundation_test::base64(bytes);
    };
    const std::string small = dataURL("red_blue_60x40.jpg", "jpeg");
    const std::string large = dataURL("bilevel_1000x1000.png", "png");
    // Loads the page, waits up to 30 seconds for any decoding, and returns how many picture pixels
    // the view then holds.
    const auto shown = [this](const std::string& html) {
        webView->loadHTMLString(html);
        // The decoding thread answers on the wall clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            webView->updateLayout();
            RunLoop::main().runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (webView->isLoadingImages() && std::chrono::steady_clock::now() < deadline);
        webView->updateLayout();
        return webView->picturePixelsHeld();
    };
    // With this flag set, the view decodes data pictures only after countDataPicture has been
    // called for them.
    webView->setShowsCountedDataPicturesOnly(true);
    webView->countDataPicture(small);
    // The small picture's address starts with a tab character reference and a space. The large one
    // appears once after a space, and once with a newline reference inside "data" (the substr(4)
    // drops the first four characters, "data").
    const std::string page = "<p><img src=\"&#9; " + small + "\"><img src=\" " + large +
                             "\"><img src=\"da&#10;ta" + large.substr(4) + "\"></p>";
    // Only the counted small picture, 60 by 40, is decoded. Neither spelling of the large one is.
    EXPECT_EQ(shown(page), 60u * 40u);
    webView->countDataPicture(large);
    // Once the large picture is counted, it is decoded as well, adding its 1000 by 1000 pixels one
    // time.
    EXPECT_EQ(shown(page), 60u * 40u + 1'000'000u);
}

} // namespace
