#include "BuildPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PictureDrawing.h"
#include "platform/graphics/PangoBridge.h"
#include "platform/graphics/TextLayout.h"
#include "platform/kit/ClipView.h"
#include "platform/kit/KitTestSupport.h"
#include "platform/kit/ScrollView.h"
#include "platform/web/PageLayout.h"
#include "platform/web/WebPageRenderer.h"
#include "platform/web/WebView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <pango/pango.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kittest::KitTest;
using platform::Color;
using platform::Rect;
using platform::WebPageRenderer;
using platform::WebView;

// Where the reference pictures live; LUMIQ_UPDATE_WEB_REFERENCES=1 writes them anew.
std::filesystem::path referencePath(const std::string& name) {
    return std::filesystem::path(build_paths::sourceDir()) / "tests/platform/web/reference" /
           (name + ".png");
}

// A picture of a window's pixels, top row first, as Cairo keeps them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;

    std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y * width + x)]; }

    static Picture of(platform::Window& window) {
        window.display();
        const platform::WindowPixels pixels = window.backingPixels();
        Picture picture{pixels.width, pixels.height, {}};
        picture.argb.resize(static_cast<std::size_t>(pixels.width * pixels.height));
        for (int y = 0; y < pixels.height; ++y)
            std::memcpy(&picture.argb[static_cast<std::size_t>(y * pixels.width)],
                        pixels.data + y * pixels.stride,
                        static_cast<std::size_t>(pixels.width) * 4);
        return picture;
    }

    bool writePNG(const std::filesystem::path& path) const {
        std::vector<std::uint32_t> copy = argb;
        auto context = platform::GraphicsContext::contextWithPixels(
            reinterpret_cast<unsigned char*>(copy.data()), width, height, width * 4);
        return context->writePNG(path);
    }
};

// How many pixels differ from the reference by more than `tolerance` in a channel; -1 when
// the reference is missing or of another size.
long differingPixels(const Picture& picture, const std::filesystem::path& reference,
                     int tolerance = 40) {
    std::shared_ptr<platform::Image> image = platform::Image::imageWithContentsOfFile(reference);
    if (!image || image->pixelsWide() != picture.width || image->pixelsHigh() != picture.height)
        return -1;
    long differing = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // The image counts rows from the bottom.
            const Color expected = image->colorAt(x, picture.height - 1 - y);
            const std::uint32_t got = picture.at(x, y);
            const int channels[3][2] = {
                {int((got >> 16) & 0xff), int(std::lround(expected.redComponent() * 255))},
                {int((got >> 8) & 0xff), int(std::lround(expected.greenComponent() * 255))},
                {int(got & 0xff), int(std::lround(expected.blueComponent() * 255))}};
            for (const auto& [a, b] : channels) {
                if (std::abs(a - b) > tolerance) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return differing;
}

class WebRenderingTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow({100, 100, 360, 420}, platform::BorderlessWindowMask);
        webView = platform::make<WebView>(Rect{0, 0, 360, 420});
        window->setContentView(webView);
        window->orderFront(nullptr); // clicks reach only a window on the screen
    }
    void TearDown() override {
        webView.reset();
        window.reset();
        KitTest::TearDown();
    }

    // Compares what the window shows with the reference picture: at most 1% of the pixels
    // may differ (text edges move a little between font versions).
    void expectLooksLike(const std::string& name) {
        const Picture picture = Picture::of(*window);
        const std::filesystem::path reference = referencePath(name);
        const char* update = std::getenv("LUMIQ_UPDATE_WEB_REFERENCES");
        if (update && std::string(update) == "1") {
            std::filesystem::create_directories(reference.parent_path());
            ASSERT_TRUE(picture.writePNG(reference));
            return;
        }
        const long differing = differingPixels(picture, reference);
        const std::filesystem::path actual = tmp.path() / (name + "-actual.png");
        picture.writePNG(actual);
        ASSERT_GE(differing, 0) << "no reference picture " << reference << "; see " << actual;
        EXPECT_LE(differing, picture.width * picture.height / 100)
            << name << " differs from its reference; see " << actual;
    }

    // Whether the window shows a pixel of the colour.
    bool shows(std::uint32_t colour) {
        const Picture shown = Picture::of(*window);
        for (std::uint32_t pixel : shown.argb)
            if ((pixel & 0xffffff) == colour)
                return true;
        return false;
    }
    // Local pictures are read off the main thread: the run loop runs until the colour shows
    // (the picture has come) or long past when it should have.
    bool waitUntilShown(std::uint32_t colour) {
        for (int i = 0; i < 3000; ++i) {
            platform::RunLoop::main().runFor(0.01);
            if (shows(colour))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // The colour at a point of the web view.
    std::uint32_t pixelAt(const Picture& picture, platform::Point inView) {
        const platform::Point inWindow = webView->convertPointToView(inView, nullptr);
        return picture.at(int(inWindow.x), picture.height - 1 - int(inWindow.y)) & 0xffffff;
    }

    foundation_test::TempDir tmp;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<WebView> webView;
};

TEST_F(WebRenderingTest, APageWithItsStyleLooksAsDrawnBefore) {
    // A 24 x 16 picture, blue on the left and yellow on the right.
    auto picture = std::make_shared<platform::Image>(platform::Size{24, 16});
    picture->lockFocus();
    platform::GraphicsContext::currentContext()->setFillColor(Color(0, 0, 1, 1));
    platform::GraphicsContext::currentContext()->fillRect({0, 0, 12, 16});
    platform::GraphicsContext::currentContext()->setFillColor(Color(1, 1, 0, 1));
    platform::GraphicsContext::currentContext()->fillRect({12, 0, 12, 16});
    picture->unlockFocus();
    ASSERT_TRUE(picture->writePNG(tmp.path() / "swatch.png"));

    webView->loadHTMLString(
        R"(<html><head><style>
          h1 { color: #c00000; font-size: 22px; margin: 4px 0 }
          .note { background: #e0f0ff; border: 2px solid #3060a0; padding: 4px }
          table { border-collapse: collapse; margin-top: 6px }
          td, th { border: 1px solid #444; padding: 2px 6px }
          th { background: #ffe080 }
          .mono { font-family: monospace } .serif { font-family: serif; font-style: italic }
        </style></head><body>
        <h1>Heading</h1>
        <p>Plain text, <b>bold</b>, <span class="serif">serif italic</span> and
           <span class="mono">monospace</span>, then <a href="next.html">a link</a>.</p>
        <div class="note">A box with a border and a background.</div>
        <table><tr><th>Name</th><th>Number</th></tr><tr><td>Alice</td><td>1001</td></tr></table>
        <ul><li>First</li><li>Second</li></ul>
        <p><img src="swatch.png" width="48" height="32"> after the picture</p>
        </body></html>)",
        "file://" + (tmp.path() / "page.html").string());
    ASSERT_TRUE(waitUntilShown(0x0000ff)) << "the picture comes";
    expectLooksLike("styled-page");

    // Whatever the reference says, these must hold.
    const Picture shown = Picture::of(*window);
    const auto containsColour = [&](std::uint32_t colour) {
        for (std::uint32_t pixel : shown.argb)
            if ((pixel & 0xffffff) == colour)
                return true;
        return false;
    };
    EXPECT_TRUE(containsColour(0xe0f0ff)) << "the box's background";
    EXPECT_TRUE(containsColour(0x3060a0)) << "the box's border";
    EXPECT_TRUE(containsColour(0xffe080)) << "the table heading's background";
    EXPECT_TRUE(containsColour(0x0000ff) && containsColour(0xffff00)) << "the picture";
}

TEST_F(WebRenderingTest, AClickOnADrawnLinkAsksThePolicyWithItsAddress) {
    struct Policy : platform::WebPolicyDelegate {
        platform::WebPolicyDecision
        webViewDecidePolicyForNavigationAction(WebView&,
                                               const platform::WebNavigationAction& a) override {
            urls.push_back(a.url);
            return platform::WebPolicyDecision::Ignore;
        }
        std::vector<std::string> urls;
    } policy;
    webView->setPolicyDelegate(&policy);
    webView->loadHTMLString(R"(<table><tr><td>cell</td><td><a href="/there">in a table</a></td>
        </tr></table><h2><a href="#top">heading link</a></h2>)",
                            "file:///pages/here.html");
    const auto areas = webView->linkAreas();
    ASSERT_EQ(areas.size(), 2u);
    for (const auto& area : areas) {
        const platform::Point at =
            webView->convertPointToView(area.rects.front().center(), nullptr);
        mouse(platform::EventType::LeftMouseDown, *window, at);
        mouse(platform::EventType::LeftMouseUp, *window, at);
    }
    EXPECT_EQ(policy.urls,
              (std::vector<std::string>{"file:///there", "file:///pages/here.html#top"}));
    webView->setPolicyDelegate(nullptr);
}

TEST_F(WebRenderingTest, AScrolledLongListPaintsTheRowsInSight) {
    // Row i is 20 points high and coloured 0x40RRGG with its index in green and red.
    std::string page = "<body style='margin:0'><div>";
    const auto colour = [](int row) {
        return 0x400000u | std::uint32_t(row / 256) << 8 | (row % 256);
    };
    char hex[8];
    for (int row = 0; row < 400; ++row) {
        std::snprintf(hex, sizeof hex, "%06x", colour(row));
        page += std::string("<div style='height:20px;background:#") + hex + "'></div>";
    }
    webView->loadHTMLString(page + "</div></body>");
    for (const double top : {0.0, 3000.0, 7000.0}) {
        webView->scrollView()->contentView()->scrollToPoint({0, top});
        const Picture shown = Picture::of(*window);
        for (int k = 0; k < 20; ++k) {
            const int row = int(top) / 20 + k;
            EXPECT_EQ(pixelAt(shown, {10, 10.0 + k * 20}), colour(row)) << "row " << row;
        }
    }
}

// Carried pictures share the view's budget: scrolling down a page of more pictures than it
// holds shows each one as it comes into sight, the ones left behind go back to their
// placeholder, and scrolling back shows them again.
TEST_F(WebRenderingTest, CarriedPicturesPastTheBudgetAreGivenBackAndShownAgainWhenScrolledTo) {
    std::ifstream in(build_paths::sourceDir() + "/tests/fixtures/red_blue_60x40.jpg",
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string encoded = foundation_test::base64(bytes);
    constexpr int kPictures = 8;
    constexpr std::uint64_t kEach = 60 * 40;
    webView->setCarriedPictureBudget(3 * kEach);
    // Eight different addresses of the picture, one at the top of each 500-point block.
    std::string page = "<body style='margin:0'>";
    for (int i = 0; i < kPictures; ++i)
        page += "<div style='height:500px'><img src=\"data:image/jpeg;n=" + std::to_string(i) +
                ";base64," + encoded + "\"></div>";
    webView->loadHTMLString(page + "</body>");
    const auto pictureShownAt = [this](double top) {
        webView->scrollView()->contentView()->scrollToPoint({0, top});
        const Picture shown = Picture::of(*window);
        return pixelAt(shown, {30, 20}) != 0xffffffu && pixelAt(shown, {30, 100}) == 0xffffffu;
    };
    for (int i = 0; i < kPictures; ++i) {
        EXPECT_TRUE(pictureShownAt(i * 500.0)) << "picture " << i;
        EXPECT_LE(webView->picturePixelsHeld(), 3 * kEach) << "picture " << i;
    }
    EXPECT_GE(webView->carriedPicturesGivenBack(), std::uint64_t(kPictures - 3));
    for (int i = kPictures - 1; i >= 0; --i) {
        EXPECT_TRUE(pictureShownAt(i * 500.0)) << "picture " << i << " again";
        EXPECT_LE(webView->picturePixelsHeld(), 3 * kEach);
    }
    // The page never moved: a picture given back keeps its place.
    webView->scrollView()->contentView()->scrollToPoint({0, 0});
    EXPECT_EQ(webView->scrollView()->documentView()->frame().height(), kPictures * 500.0);
}

namespace {

// A page of `count` addresses of a progressive gradient (red at the top, blue at the bottom)
// `side` pixels square, each shown at `shown` points square.
std::string pageOfLargePictures(int count, int side, int shown) {
    std::ifstream in(build_paths::sourceDir() + "/tests/fixtures/gradient_progressive_" +
                         std::to_string(side) + "x" + std::to_string(side) + ".jpg",
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string encoded = foundation_test::base64(bytes);
    const std::string size = std::to_string(shown);
    std::string page = "<body style='margin:0'>";
    for (int i = 0; i < count; ++i)
        page += "<img width=" + size + " height=" + size + " src=\"data:image/jpeg;n=" +
                std::to_string(i) + ";base64," + encoded + "\">";
    return page + "</body>";
}

} // namespace

TEST_F(WebRenderingTest, AViewClosedWhileItsPicturesDecodeStopsTheDecodesInsteadOfWaiting) {
    // A picture whose decode takes far longer than the page's first paint (seconds).
    webView->loadHTMLString(pageOfLargePictures(1, 3000, 100));
    // The first paint lays the page out and starts the decode on its thread.
    Picture::of(*window);
    EXPECT_EQ(webView->picturePixelsHeld(), 0u);
    const std::uint64_t before = platform::pictureDecodesStopped();
    window.reset();
    webView.reset();
    // The view waited for its thread as it went: the decode saw its flag and gave up.
    EXPECT_EQ(platform::pictureDecodesStopped() - before, 1u);
}

TEST_F(WebRenderingTest, ALargePictureShownSmallIsResampledOnceNotAtEveryPaint) {
    webView->loadHTMLString(pageOfLargePictures(3, 1448, 100));
    const auto decoded = [this] {
        const Picture shown = Picture::of(*window);
        for (int i = 0; i < 3; ++i)
            if (pixelAt(shown, {i * 100.0 + 50, 5}) == 0xffffffu)
                return false;
        return true;
    };
    const std::uint64_t atStart = platform::bitmapResamples();
    for (int i = 0; i < 3000 && !decoded(); ++i)
        platform::RunLoop::main().runFor(0.01);
    ASSERT_TRUE(decoded());
    // Each was resampled once, to its copy, when it was first drawn.
    EXPECT_GE(platform::bitmapResamples() - atStart, 3u);
    for (int paint = 0; paint < 5; ++paint) {
        const std::uint64_t before = platform::bitmapResamples();
        webView->setNeedsDisplay(true);
        const Picture shown = Picture::of(*window);
        EXPECT_EQ(platform::bitmapResamples() - before, 0u) << "paint " << paint;
        // Drawn from the copy: red at the top, blue at the bottom of each.
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t top = pixelAt(shown, {i * 100.0 + 50, 2});
            const std::uint32_t bottom = pixelAt(shown, {i * 100.0 + 50, 97});
            EXPECT_GT((top >> 16) & 0xff, 200u) << "picture " << i;
            EXPECT_GT(bottom & 0xff, 200u) << "picture " << i;
        }
    }
}

// A word too long for a box that hides its overflow stays inside the box and ends in an
// ellipsis there, instead of running past it or being cut through a letter; words that fit
// wrap as before.
TEST_F(WebRenderingTest, AWordTooLongForItsBoxEndsInAnEllipsisInsideIt) {
    // Full blocks leave no gap between them: one cut at the box's edge would ink its last
    // column.
    std::string word;
    for (int i = 0; i < 60; ++i)
        word += "\u2588";
    const std::string box = "<div style='margin:10px 120px 0 10px;padding:4px;background:#eef3fb;"
                            "overflow:hidden;font-size:12px;color:#000'>";
    webView->loadHTMLString("<body style='margin:0'>" + box + word + "</div>" + box +
                            "short words wrap inside the box as they did</div></body>");
    const Picture shown = Picture::of(*window);
    const auto dark = [](std::uint32_t pixel) {
        return ((pixel >> 16) & 0xff) < 0x90 && ((pixel >> 8) & 0xff) < 0x90 &&
               (pixel & 0xff) < 0x90;
    };
    // The first box spans x 10 to 240 and y 10 to about 30.
    bool reachesTheEnd = false;
    for (int y = 12; y < 28; ++y) {
        for (int x = 240; x < 350; ++x)
            EXPECT_EQ(pixelAt(shown, {x + 0.5, y + 0.5}), 0xffffffu) << x << "," << y;
        EXPECT_FALSE(dark(pixelAt(shown, {239.5, y + 0.5}))) << "a letter cut at the edge, " << y;
        for (int x = 200; x < 239; ++x)
            reachesTheEnd = reachesTheEnd || dark(pixelAt(shown, {x + 0.5, y + 0.5}));
    }
    EXPECT_TRUE(reachesTheEnd) << "the ellipsis at the end of the box";
    // The long word's line, then the sentence on two.
    const std::string text = webView->renderedText();
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

// A table with a border attribute frames itself and each of its cells, as pages written for
// browsers expect; border="0" and a table without the attribute draw no lines.
TEST_F(WebRenderingTest, ATableWithABorderAttributeDrawsItsCellsBorders) {
    const auto grey = [](std::uint32_t pixel) {
        const int r = int((pixel >> 16) & 0xff), g = int((pixel >> 8) & 0xff),
                  b = int(pixel & 0xff);
        return r < 0xe0 && std::abs(r - g) < 16 && std::abs(g - b) < 16;
    };
    struct Case {
        const char* attribute;
        bool framed;
    };
    for (const Case& c : {Case{" border=\"1\"", true}, Case{" border", true},
                          Case{" border=\"0\"", false}, Case{"", false}}) {
        SCOPED_TRACE(c.attribute);
        // Cells wide and tall enough that a line across them is found at any x or y inside.
        webView->loadHTMLString(
            std::string("<body style='margin:0;font-size:1px;color:white'>") + "<table" +
            c.attribute +
            " style='margin:10px'><tr><td style='width:60px;height:40px'>"
            "</td><td style='width:60px;height:40px'></td></tr></table></body>");
        const Picture shown = Picture::of(*window);
        // A vertical line through the middle of the row meets the table's and the cells' left
        // and right edges; a line across the first cell meets its top and bottom edges.
        int across = 0;
        for (int x = 0; x < 200; ++x)
            across += grey(pixelAt(shown, {x + 0.5, 35.5})) ? 1 : 0;
        int down = 0;
        for (int y = 0; y < 100; ++y)
            down += grey(pixelAt(shown, {45.5, y + 0.5})) ? 1 : 0;
        if (c.framed) {
            EXPECT_GE(across, 4) << "table and cell edges across the row";
            EXPECT_GE(down, 2) << "the cell's top and bottom";
        } else {
            EXPECT_EQ(across, 0);
            EXPECT_EQ(down, 0);
        }
    }
}

// The page below #log after some messages were appended one at a time, against the same page
// laid out whole: positions and heights must agree to the pixel.
TEST(WebPageRendererTest, AnAppendedElementIsLaidOutAloneExactlyAsAWholeLayoutWould) {
    struct Case {
        const char* name;
        const char* style;
        const char* entry;
    };
    const Case cases[] = {
        {"plain blocks", "", "<div>message</div>"},
        {"collapsing margins", "p{margin:10px 0} #log{margin:0}", "<p>a paragraph</p>"},
        {"padding and borders", ".m{padding:3px;border:2px solid red;margin:5px}",
         "<div class=m>boxed <b>words</b> that wrap across the narrow width of the page, "
         "more than once</div>"},
        {"parent with padding", "#log{padding:0 4px 12px;border-bottom:1px solid}", "<div>x</div>"},
        {"a list", "", "<ul><li>one</li><li>two</li></ul>"},
        {"right-to-left text", ".m{padding:3px}",
         "<div class=m>\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD <b>\u05D9\u05E4\u05D4</b>"
         " Tel Aviv \u05DE\u05D0\u05D5\u05D3 \u05DE\u05D0\u05D5\u05D3 \u05D0\u05E8\u05D5\u05DA "
         "\u05DE\u05D0\u05D5\u05D3</div>"},
    };
    for (const Case& c : cases) {
        std::string head = std::string("<html><head><style>") + c.style + "</style></head><body>";
        std::string messages;
        for (int i = 0; i < 5; ++i)
            messages += c.entry;
        const std::string tail = "</div><div id=footer>after the log</div></body></html>";
        const platform::DOMElementPath log{{0, "div"}};
        const platform::DOMElementPath footer{{1, "div"}};

        WebPageRenderer grown;
        grown.setHTML(head + "<div id=log>" + messages + tail);
        grown.layout(240);
        const double before = grown.rectOfElement(footer)->minY();
        for (int i = 0; i < 3; ++i) {
            const WebPageRenderer::Appended appended = grown.appendHTML(log, c.entry);
            ASSERT_TRUE(appended.found) << c.name;
            ASSERT_TRUE(appended.changed) << c.name << ": laid out alone";
            EXPECT_GE(appended.changed->minY(), before - 20) << c.name << ": repaints from the end";
        }
        WebPageRenderer whole;
        whole.setHTML(head + "<div id=log>" + messages + c.entry + c.entry + c.entry + tail);
        whole.layout(240);
        EXPECT_EQ(grown.height(), whole.height()) << c.name;
        EXPECT_EQ(*grown.rectOfElement(footer), *whole.rectOfElement(footer)) << c.name;
        EXPECT_EQ(*grown.rectOfElement(log), *whole.rectOfElement(log)) << c.name;
        EXPECT_EQ(grown.renderedText(), whole.renderedText()) << c.name;
        ASSERT_EQ(grown.textRuns().size(), whole.textRuns().size()) << c.name;
        for (std::size_t i = 0; i < whole.textRuns().size(); ++i)
            EXPECT_EQ(grown.textRuns()[i].rect, whole.textRuns()[i].rect)
                << c.name << ": " << whole.textRuns()[i].text;
    }
}

// The pixels of a page's area drawn on white.
std::vector<std::uint32_t> drawnArea(const WebPageRenderer& page, const Rect& area) {
    const int wide = static_cast<int>(area.width());
    const int high = static_cast<int>(area.height());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(wide * high), 0xffffffffu);
    {
        auto context = platform::GraphicsContext::contextWithPixels(
            reinterpret_cast<unsigned char*>(pixels.data()), wide, high, wide * 4);
        context->translate(-area.minX(), -area.minY());
        page.draw(context->cairo(), area);
    }
    return pixels;
}

// A page of many long words, each different, half of them cut with an ellipsis at their box's
// edge: what the page keeps of its shaped words stays under its bound, and the words it let
// go are measured and drawn again exactly as the first time.
TEST(WebPageRendererTest, ManyLongWordsKeepTheShapedTextUnderItsBoundAndDrawTheSame) {
    std::string body;
    constexpr int kWords = 160;
    for (int i = 0; i < kWords; ++i) {
        std::string word = "w" + std::to_string(i) + "_";
        while (word.size() < 2'000)
            word += static_cast<char>('a' + (word.size() * 7 + static_cast<std::size_t>(i)) % 26);
        body += i % 2 ? "<div style='overflow:hidden'>" + word + "</div>" : "<p>" + word + "</p>";
    }
    const std::string html = "<body style='margin:0;font-size:12px'>" + body + "</body>";
    WebPageRenderer page;
    page.setHTML(html);
    page.layout(300);
    const Rect top{0, 0, 300, 120};
    const std::vector<std::uint32_t> firstDrawn = drawnArea(page, top);
    EXPECT_TRUE(std::any_of(firstDrawn.begin(), firstDrawn.end(), [](std::uint32_t pixel) {
        return (pixel & 0xffffff) != 0xffffff;
    })) << "the first words are drawn";
    // Every word drawn, the first ones long gone from the kept shapes, then the top again.
    drawnArea(page, Rect{0, 0, 300, page.height()});
    const std::size_t bytes = page.shapedTextBytes();
    EXPECT_LE(bytes, platform::PageLayout::kMostShapedTextBytes);
    EXPECT_GT(bytes, platform::PageLayout::kMostShapedTextBytes / 2) << "the bound was reached";
    EXPECT_EQ(drawnArea(page, top), firstDrawn);

    // Laid out at another width, the words measured again agree with a page shaping them anew.
    page.layout(260);
    WebPageRenderer fresh;
    fresh.setHTML(html);
    fresh.layout(260);
    EXPECT_EQ(page.height(), fresh.height());
    ASSERT_EQ(page.textRuns().size(), fresh.textRuns().size());
    for (std::size_t i = 0; i < fresh.textRuns().size(); ++i)
        EXPECT_EQ(page.textRuns()[i].rect, fresh.textRuns()[i].rect) << i;
    EXPECT_LE(page.shapedTextBytes(), platform::PageLayout::kMostShapedTextBytes);
}

// Words of thousands of letters, of every kind a party may send, with the page's font shaped
// whole by Pango in the page's own context.
struct LongWord {
    const char* name;
    std::string text;
};

std::string repeatedTo(const std::string& unit, std::size_t characters) {
    std::string word;
    while (static_cast<std::size_t>(g_utf8_strlen(word.c_str(), -1)) < characters)
        word += unit;
    return word;
}

// Letters in no repeating order, `characters` long, from `alphabet` (of one-byte letters).
std::string scrambled(const std::string& alphabet, std::size_t characters, unsigned seed) {
    std::string word;
    unsigned state = seed;
    while (word.size() < characters) {
        state = state * 1103515245u + 12345u;
        word += alphabet[(state >> 16) % alphabet.size()];
    }
    return word;
}

std::vector<LongWord> longWords() {
    const std::string kerned = "AVTYWLPFaeoyvw.,;:fijlTo";
    return {
        {"smileys", repeatedTo(":D", 31'000)},
        {"kerned letters", scrambled(kerned, 6'000, 7)},
        {"just under the pieces' length", scrambled(kerned, 2'047, 8)},
        {"at the pieces' length", scrambled(kerned, 2'048, 9)},
        {"just over it", scrambled(kerned, 2'049, 10)},
        {"combining marks", repeatedTo("e\u0301a\u0308Vo\u0323\u0302T", 4'000)},
        {"marks piled on a letter", repeatedTo("a\u0301\u0302\u0303\u0304\u0306\u0307\u0308"
                                               "\u030A\u030B\u030C",
                                               4'000)},
        {"emoji", repeatedTo("x\U0001F600\U0001F44D\U0001F3FD\U0001F468\u200D\U0001F469\u200D"
                             "\U0001F467\U0001F1EB\U0001F1F7\u2764\uFE0F",
                             3'000)},
        {"digits and signs", scrambled("0123456789+-.,%$", 5'000, 11)},
        {"Devanagari conjuncts",
         repeatedTo("\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F\u0939\u093F\u0928\u094D"
                    "\u0926\u0940",
                    4'000)},
        {"Thai, from another font", repeatedTo("\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E19\u0E49"
                                               "\u0E33\u0E04\u0E23\u0E31\u0E1A",
                                               3'000)},
        {"Hebrew", repeatedTo("\u05E9\u05DC\u05D5\u05DD", 3'000)},
        {"Latin and Greek", repeatedTo("ab\u03B1\u03B2", 3'000)},
        {"letters joined by no-break spaces", repeatedTo("To\u00A0AV\u00A0", 3'000)},
    };
}

// Pango's width in pixels of `text` shaped whole in the page's font.
int wholeWidth(const std::string& text, int pixelSize) {
    PangoLayout* layout = pango_layout_new(platform::detail::pangoContext());
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(description, pixelSize * double(PANGO_SCALE));
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return static_cast<int>(std::lround(double(logical.width) / PANGO_SCALE));
}

// A word far wider than its box has the width Pango gives it shaped whole, whatever it is made
// of, so that what follows it on its line stands where it would.
TEST(WebPageRendererTest, LongWordsHaveTheWidthOfTheirWholeShape) {
    for (const LongWord& word : longWords()) {
        SCOPED_TRACE(word.name);
        WebPageRenderer page;
        page.setHTML("<body style='margin:0;font-size:13px'><div style='white-space:nowrap'>" +
                     word.text + " after</div></body>");
        page.layout(300);
        const std::vector<platform::WebTextRun>& runs = page.textRuns();
        const auto it =
            std::find_if(runs.begin(), runs.end(),
                         [&](const platform::WebTextRun& run) { return run.text.size() > 1'000; });
        ASSERT_NE(it, runs.end());
        ASSERT_EQ(it->text, word.text) << "one word";
        EXPECT_EQ(it->rect.width(), wholeWidth(word.text, 13));
        // The next word a blank away, at its right or, after right-to-left text, at its left.
        const Rect after = runs.back().rect;
        ASSERT_EQ(runs.back().text, "after");
        const double blank = wholeWidth(" ", 13);
        EXPECT_TRUE(after.minX() == it->rect.maxX() + blank ||
                    after.maxX() + blank == it->rect.minX())
            << after.minX() << " " << it->rect.minX() << "-" << it->rect.maxX();
    }
}

// A long word cut at its box's edge with an ellipsis is drawn exactly as its first 2,000
// characters are, shaped whole and cut at the same edge, and again the same once its shapes
// are found kept; in a narrow box and in one as wide as a few hundred of its letters.
TEST(WebPageRendererTest, ALongWordCutAtItsBoxsEdgeIsDrawnAsItsBeginning) {
    for (const LongWord& word : longWords()) {
        for (const int boxWidth : {251, 1100}) {
            SCOPED_TRACE(std::string(word.name) + ", " + std::to_string(boxWidth));
            const auto page = [&](const std::string& text) {
                return "<body style='margin:0;font-size:13px'><div style='margin:4px;width:" +
                       std::to_string(boxWidth) + "px;overflow:hidden'>" + text + "</div></body>";
            };
            const char* const start = word.text.c_str();
            const std::string beginning(
                start, static_cast<const char*>(g_utf8_offset_to_pointer(start, 2'000)));
            WebPageRenderer whole;
            whole.setHTML(page(word.text));
            whole.layout(boxWidth + 50);
            WebPageRenderer cut;
            cut.setHTML(page(beginning));
            cut.layout(boxWidth + 50);
            const Rect area{0, 0, double(boxWidth + 50), 40};
            const std::vector<std::uint32_t> drawn = drawnArea(whole, area);
            EXPECT_EQ(drawn, drawnArea(cut, area));
            EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](std::uint32_t pixel) {
                return (pixel & 0xffffff) != 0xffffff;
            }));
            EXPECT_EQ(drawnArea(whole, area), drawn);
        }
    }
}

// Text in a right-to-left script reads from the right: its words go leftwards from the right
// edge, line after line, while a left-to-right name inside keeps its own order and a
// left-to-right paragraph stays as it was. Copied, the text keeps its reading order.
TEST(WebPageRendererTest, RightToLeftLinesReadFromTheRight) {
    const std::string shalom = "\u05E9\u05DC\u05D5\u05DD";
    const std::string olam = "\u05E2\u05D5\u05DC\u05DD";
    const std::string very = "\u05DE\u05D0\u05D5\u05D3";
    std::string wrapping;
    for (int i = 0; i < 8; ++i)
        wrapping += (i ? " " : "") + (i % 2 ? olam : very);
    WebPageRenderer renderer;
    renderer.setHTML("<body style='margin:0'><p style='margin:0'>" + shalom + " " + olam + " " +
                     very + "</p><p style='margin:0'>" + shalom + " Tel Aviv " + olam +
                     "</p><p style='margin:0'>Hello big world</p>"
                     "<p style='margin:0;width:120px'>" + wrapping + "</p></body>");
    renderer.layout(200);
    std::vector<std::vector<platform::WebTextRun>> lines;
    for (const platform::WebTextRun& run : renderer.textRuns()) {
        if (run.blank)
            continue;
        if (run.startsLine || lines.empty())
            lines.emplace_back();
        lines.back().push_back(run);
    }
    ASSERT_GE(lines.size(), 5u) << renderer.renderedText();
    const auto leftwards = [](const std::vector<platform::WebTextRun>& line, double rightEdge) {
        EXPECT_NEAR(line.front().rect.maxX(), rightEdge, 1.0) << line.front().text;
        for (std::size_t i = 1; i < line.size(); ++i)
            EXPECT_LE(line[i].rect.maxX(), line[i - 1].rect.minX() + 0.5) << line[i].text;
    };
    leftwards(lines[0], 200);
    // Shalom, then the name read left to right, then olam at the left.
    ASSERT_EQ(lines[1].size(), 4u);
    EXPECT_NEAR(lines[1][0].rect.maxX(), 200, 1.0);
    EXPECT_LT(lines[1][1].rect.maxX(), lines[1][2].rect.minX()) << "Tel before Aviv";
    EXPECT_LT(lines[1][2].rect.maxX(), lines[1][0].rect.minX());
    EXPECT_LT(lines[1][3].rect.maxX(), lines[1][1].rect.minX());
    ASSERT_EQ(lines[2].size(), 3u);
    EXPECT_EQ(lines[2][0].rect.minX(), 0) << "left to right stays";
    EXPECT_LT(lines[2][0].rect.maxX(), lines[2][1].rect.minX());
    for (std::size_t i = 3; i < lines.size(); ++i)
        leftwards(lines[i], 120);
    EXPECT_GT(lines.size(), 4u) << "the long paragraph wraps";

    std::string expected = shalom + " " + olam + " " + very + "\n" + shalom + " Tel Aviv " +
                           olam + "\nHello big world\n";
    std::string copied = renderer.renderedText();
    ASSERT_TRUE(copied.starts_with(expected)) << copied;
    copied = copied.substr(expected.size());
    std::replace(copied.begin(), copied.end(), '\n', ' ');
    EXPECT_EQ(copied, wrapping);

    // A block ends a paragraph: the name after a right-to-left message stays at the left.
    WebPageRenderer message;
    message.setHTML("<body style='margin:0'><div>" + shalom + " " + olam +
                    "<p style='margin:0'></p><span>alice</span></div></body>");
    message.layout(200);
    const platform::WebTextRun& name = message.textRuns().back();
    ASSERT_EQ(name.text, "alice");
    EXPECT_EQ(name.rect.minX(), 0);
    EXPECT_NEAR(message.textRuns().front().rect.maxX(), 200, 1.0);
}

// The words of a line of text in the order they stand from left to right.
using WordOrder = std::vector<std::string>;

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// As a text field lays the line out: each word's place is the middle of its characters' boxes.
WordOrder fieldOrder(const std::string& text) {
    const platform::TextLayout layout{platform::AttributedString(text)};
    std::vector<std::pair<double, std::string>> placed;
    std::size_t at = 0;
    for (const std::string& word : wordsOf(text)) {
        at = text.find(word, at);
        double left = 1e9;
        double right = -1e9;
        for (std::size_t i = at; i < at + word.size(); i = platform::characterEnd(text, i)) {
            const Rect box = layout.rectForCharacterAtIndex(i);
            left = std::min(left, box.minX());
            right = std::max(right, box.maxX());
        }
        placed.emplace_back((left + right) / 2, word);
        at += word.size();
    }
    std::sort(placed.begin(), placed.end());
    WordOrder order;
    for (const auto& [x, word] : placed)
        order.push_back(word);
    return order;
}

// As a page draws the first line: its words by their left edges.
WordOrder pageOrder(const WebPageRenderer& renderer) {
    std::vector<platform::WebTextRun> line;
    for (const platform::WebTextRun& run : renderer.textRuns()) {
        if (run.blank)
            continue;
        if (run.startsLine && !line.empty())
            break;
        line.push_back(run);
    }
    std::sort(line.begin(), line.end(),
              [](const auto& a, const auto& b) { return a.rect.minX() < b.rect.minX(); });
    WordOrder order;
    for (const platform::WebTextRun& run : line)
        order.push_back(run.text);
    return order;
}

// A line mixing scripts reads the same in a message bubble as in the text field it was typed
// in: words of a right-to-left script turn around within a left-to-right line, and left-to-right
// names and numbers keep their own order within a right-to-left line.
TEST(WebPageRendererTest, MixedDirectionLinesStandAsInATextField) {
    const std::string marhaba = "\u0645\u0631\u062D\u0628\u0627";
    const std::string bik = "\u0628\u0643";
    const std::string shalom = "\u05E9\u05DC\u05D5\u05DD";
    const std::string olam = "\u05E2\u05D5\u05DC\u05DD";
    const std::string lines[] = {
        marhaba + " " + bik,
        marhaba + " Bob Smith 123 " + bik,
        "Hello " + marhaba + " " + bik + " 42 ok",
        "Call " + shalom + " " + olam + " at 10 now",
        shalom + " 2026 " + olam + " Tel Aviv",
        "Plain words only",
    };
    for (const std::string& text : lines) {
        WebPageRenderer renderer;
        // As a chat writes a message: a styled run in the bubble, the name line below it.
        renderer.setHTML("<body style='margin:0'><div style='padding:5px 8px'><span style=\" "
                         "color: #000000; font-size: 13px\"><font face=\"Arial\">" +
                         text + "</font></span><p style='margin:0'><b>alice</b></p></div></body>");
        renderer.layout(400);
        EXPECT_EQ(pageOrder(renderer), fieldOrder(text)) << text;
        // Copied, the words come in the order they were typed.
        EXPECT_TRUE(renderer.renderedText().starts_with(text)) << renderer.renderedText();
    }
}

// Pages name the fonts the program substitutes (a chat's "Arial", a page's "Helvetica"): they
// are drawn with the same families as the rest of the program, never with whatever the
// system's font matching picks for them.
TEST(WebPageRendererTest, FamiliesTheFontTableSubstitutesAreDrawnWithItsFamilies) {
    const auto widthIn = [](const std::string& family) {
        WebPageRenderer renderer;
        renderer.setHTML("<body style='margin:0'><span style=\"font-family: " + family +
                         "; font-size: 20px\">Wide Words Written</span></body>");
        renderer.layout(600);
        double right = 0;
        for (const platform::WebTextRun& run : renderer.textRuns())
            right = std::max(right, run.rect.maxX());
        return right;
    };
    const double sans = widthIn("'DejaVu Sans'");
    const double mono = widthIn("'DejaVu Sans Mono'");
    ASSERT_NE(sans, mono);
    const struct {
        const char* family;
        double width;
    } cases[] = {
        {"Helvetica", sans},       {"Arial", sans},
        {"'Lucida Grande'", sans}, {"'Helvetica Neue', Arial", sans},
        {"sans-serif", sans},      {"'Courier New'", mono},
        {"Courier", mono},         {"monospace", mono},
    };
    for (const auto& c : cases)
        EXPECT_EQ(widthIn(c.family), c.width) << c.family;
}

// An entry appended to a page already shown wears the colours, faces and sizes its own markup
// gives it, whichever way the markup says so, drawn to the pixel as the page built whole draws it.
TEST(WebPageRendererTest, AnAppendedEntryWearsItsOwnColoursAsTheWholePageDrawsIt) {
    struct Case {
        const char* name;
        const char* entry;
        std::uint32_t ink; // the colour its words must be drawn in, as 0xRRGGBB
    };
    const Case cases[] = {
        {"a style attribute inside the entry",
         "<div class=m><span style=\" color: #ff0000; font-weight:bold; font-size: 14px\">"
         "<font face=\"Arial\">red words</font></span></div>",
         0xff0000},
        {"a style attribute around bold",
         "<div class=m><span style=\"color: #1f5fa6\"><b>blue words</b></span></div>", 0x1f5fa6},
        {"a font's colour and size attributes",
         "<div class=m><font color=\"#00a000\" size=\"5\">green words</font></div>", 0x00a000},
        {"the entry's own style", "<div class=m style=\"color:#a000a0\"><i>purple words</i></div>",
         0xa000a0},
        {"a paragraph's alignment and colour",
         "<div class=m><p align=right style=\"color:#ff8000\">orange words</p></div>", 0xff8000},
    };
    const std::string head = "<html><head><style>body{color:#1d2330;margin:0} .m{padding:4px} "
                             ".m p{margin:0}</style></head><body><div id=log><div class=m>first</div>";
    const std::string tail = "</div></body></html>";
    const auto near = [](std::uint32_t pixel, std::uint32_t ink) {
        for (int shift : {0, 8, 16}) {
            const int drawn = static_cast<int>((pixel >> shift) & 0xff);
            const int wanted = static_cast<int>((ink >> shift) & 0xff);
            if (std::abs(drawn - wanted) > 24)
                return false;
        }
        return true;
    };
    for (const Case& c : cases) {
        WebPageRenderer grown;
        grown.setHTML(head + tail);
        grown.layout(240);
        ASSERT_TRUE(grown.appendHTML({{0, "div"}}, c.entry).found) << c.name;
        if (grown.needsLayout())
            grown.layout(240);
        WebPageRenderer whole;
        whole.setHTML(head + c.entry + tail);
        whole.layout(240);
        ASSERT_EQ(grown.height(), whole.height()) << c.name;
        const Rect area{0, 0, 240, whole.height()};
        const std::vector<std::uint32_t> drawn = drawnArea(grown, area);
        EXPECT_TRUE(drawn == drawnArea(whole, area)) << c.name << ": drawn as the whole page";
        const auto inked = std::count_if(drawn.begin(), drawn.end(),
                                         [&](std::uint32_t pixel) { return near(pixel, c.ink); });
        EXPECT_GE(inked, 20) << c.name << ": its words in their colour";
    }
}

// The page's rules that depend on where an entry stands (a child of the log, after another
// entry, the log's first child or not, what the log's size makes of a relative one) style an
// appended entry as they style it in the page built whole, and a rule for the body's own
// children does not reach it.
TEST(WebPageRendererTest, AnAppendedEntryIsStyledByThePagesRulesWhereItNowStands) {
    const std::string head =
        "<html><head><style>body{margin:0;color:#202020} #log{font-size:20px}"
        " #log > div{color:#c00000} .m + .m{padding-left:30px} .m:first-child{color:#00a000}"
        " body > div > .m{margin-top:6px}"
        " body > .m{color:#ff00ff} .m b{font-size:1.5em}"
        "</style></head><body><div id=log><div class=m>first</div>";
    const std::string tail = "</div></body></html>";
    const char* const entries[] = {
        "<div class=m>second <b>bold</b></div>",
        "<div class=m>one</div><div class=m>two</div><div class=m>three</div>",
        "plain words <div class=m>then an entry</div>",
    };
    for (const char* entry : entries) {
        WebPageRenderer grown;
        grown.setHTML(head + tail);
        grown.layout(240);
        ASSERT_TRUE(grown.appendHTML({{0, "div"}}, entry).found) << entry;
        if (grown.needsLayout())
            grown.layout(240);
        WebPageRenderer whole;
        whole.setHTML(head + entry + tail);
        whole.layout(240);
        ASSERT_EQ(grown.height(), whole.height()) << entry;
        const Rect area{0, 0, 240, whole.height()};
        EXPECT_TRUE(drawnArea(grown, area) == drawnArea(whole, area))
            << entry << ": drawn as the whole page";
    }
}

// The CPU time of the process so far, in seconds.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string copies(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Whatever a page nests, it is laid out within the nesting bounds: content nested past them
// (boxes whose layout measures their content before placing it, which multiplies its cost at
// each level, or any element too deep) is laid out as its text, which shows, at a small cost.
// Pages nested within the bounds keep their boxes.
TEST(WebPageRendererTest, ContentNestedPastTheBoundsIsLaidOutAsItsText) {
    using platform::PageLayout;
    const int measuring = PageLayout::kMostMeasuringNesting;
    struct Case {
        std::string what;
        std::string body;
        // An element of the page by its path below the body, and whether it keeps its box.
        platform::DOMElementPath deepest;
        bool kept;
    };
    const auto tables = [](int levels) {
        platform::DOMElementPath path;
        for (int i = 0; i < levels; ++i) {
            path.emplace_back(0, "table");
            path.emplace_back(0, "tbody");
            path.emplace_back(0, "tr");
            path.emplace_back(0, "td");
        }
        return path;
    };
    const auto chain = [](int levels, const char* tag) {
        return platform::DOMElementPath(static_cast<std::size_t>(levels), {0, tag});
    };
    const Case cases[] = {
        {"tables 18 deep", copies("<table><tr><td>", 18) + "deep inside", tables(18), false},
        {"tables 20 deep, words at each level",
         copies("<table border=1><tr><td>level<td>", 20) + "deep inside", {}, false},
        {"boxes that shrink to fit, 40 deep",
         copies("<span style='display:inline-block'>", 40) + "deep inside",
         chain(40, "span"), false},
        {"floats 40 deep", copies("<div style='float:left'>", 40) + "deep inside",
         chain(40, "div"), false},
        {"positioned boxes 40 deep", copies("<div style='position:absolute'>", 40) +
                                         "deep inside", chain(40, "div"), false},
        {"boxes a style sheet shrinks, 40 deep",
         "<style>i{display:inline-block}</style>" + copies("<i>", 40) + "deep inside",
         chain(40, "i"), false},
        {"blocks 250 deep", copies("<div>", 250) + "deep inside", chain(250, "div"), false},
        {"tables as deep as allowed", copies("<table><tr><td>", measuring) + "deep inside",
         tables(measuring), true},
        {"blocks 80 deep", copies("<div>", 80) + "deep inside", chain(80, "div"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WebPageRenderer page;
        const double started = cpuSeconds();
        page.setHTML("<html><body>top words " + c.body + "</body></html>");
        page.layout(400);
        std::string text = page.renderedText();
        std::replace(text.begin(), text.end(), '\n', ' ');
        EXPECT_LT(cpuSeconds() - started, 2.0) << "laid out at a small cost";
        EXPECT_NE(text.find("top words"), std::string::npos) << text.substr(0, 200);
        EXPECT_NE(text.find("deep inside"), std::string::npos) << text.substr(0, 200);
        if (!c.deepest.empty())
            EXPECT_EQ(page.rectOfElement(c.deepest).has_value(), c.kept);
    }
}

TEST(WebPageRendererTest, AppendsItCannotPlaceAloneLayTheWholePageOut) {
    WebPageRenderer renderer;
    renderer.setHTML("<body><div id=log>text <span>inline</span></div>"
                     "<div style='float:left' id=f><div>x</div></div></body>");
    renderer.layout(300);
    // Inline content among the log's children: the line must be broken again.
    WebPageRenderer::Appended appended = renderer.appendHTML({{0, "div"}}, "<span>more</span>");
    EXPECT_TRUE(appended.found);
    EXPECT_FALSE(appended.changed);
    EXPECT_TRUE(renderer.needsLayout());
    renderer.layout(300);
    EXPECT_EQ(renderer.renderedText(), "text inlinemore\nx");
    // A floating parent moves what flows beside it.
    appended = renderer.appendHTML({{1, "div"}}, "<div>y</div>");
    EXPECT_FALSE(appended.changed);
    // A path the page does not have is reported, and nothing changes.
    EXPECT_FALSE(renderer.appendHTML({{5, "div"}}, "<div>z</div>").found);
    EXPECT_FALSE(renderer.appendHTML({{0, "p"}}, "<div>z</div>").found);
}

TEST(WebPageRendererTest, LinksInAnAreaAreFoundWithOrWithoutTheWholePagesLinks) {
    std::string page = "<body style='margin:0'><div>";
    for (int row = 0; row < 300; ++row)
        page += "<div style='height:20px'><a href='#r" + std::to_string(row) + "'>row</a></div>";
    WebPageRenderer renderer;
    renderer.setHTML(page + "</div></body>");
    renderer.layout(300);
    const Rect area{0, 100 * 20 + 5, 300, 40};
    const auto hrefs = [](const std::vector<platform::WebPageLink>& links) {
        std::vector<std::string> result;
        for (const auto& link : links)
            result.push_back(link.href);
        return result;
    };
    const std::vector<std::string> expected{"#r100", "#r101", "#r102"};
    EXPECT_EQ(hrefs(renderer.linksIn(area)), expected);
    EXPECT_EQ(renderer.links().size(), 300u);
    EXPECT_EQ(hrefs(renderer.linksIn(area)), expected);
}

// A page naming devices, FIFOs and huge files as pictures: none is read (a FIFO is never even
// opened for reading), the run loop never waits for one, and the page's real picture shows.
TEST_F(WebRenderingTest, PicturesThatAreNoFilesOrTooLargeAreNeverReadAndHoldNothingUp) {
    auto picture = std::make_shared<platform::Image>(platform::Size{24, 16});
    picture->lockFocus();
    platform::GraphicsContext::currentContext()->setFillColor(Color(0, 0, 1, 1));
    platform::GraphicsContext::currentContext()->fillRect({0, 0, 24, 16});
    picture->unlockFocus();
    ASSERT_TRUE(picture->writePNG(tmp.path() / "blue.png"));
    const std::filesystem::path fifo = tmp.path() / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path huge = tmp.path() / "huge.png";
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 32);
    const std::string rows[] = {
        "file:///dev/zero",
        "/dev/zero",
        "file://" + fifo.string(),
        fifo.string(),
        "fifo.png",
        "file://" + huge.string(),
        "huge.png",
        "file:///dev/urandom",
        "file:///proc/self/fd/0",
    };
    for (const auto& source : rows) {
        webView->loadHTMLString("<p><img src=\"" + source +
                                    "\"> <img src=\"blue.png\"></p>"
                                    "<div style=\"background:url(" +
                                    source + ")\">x</div>",
                                "file://" + (tmp.path() / "page.html").string());
        EXPECT_TRUE(waitUntilShown(0x0000ff)) << source;
        // Nobody holds the FIFO open for reading, nor waits to.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_LT(writer, 0) << source;
        if (writer >= 0)
            ::close(writer);
        webView->loadHTMLString("<p>cleared</p>");
        platform::RunLoop::main().runUntilIdle();
    }
}

} // namespace
