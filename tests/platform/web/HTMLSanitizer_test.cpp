#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/HTMLSanitizer.h"

#include <gtest/gtest.h>

namespace {

using platform::HTMLDocument;
using platform::HTMLSanitizer;
using Policy = HTMLSanitizer::Policy;

// Whether anything in a cleaned fragment could run: script or frame-like elements, handler
// attributes, or an address in a scheme that runs code, read the way the DOM reads it.
std::string activeContent(const std::string& html) {
    auto document = HTMLDocument::parse("<html><body>" + html + "</body></html>");
    for (const char* tag : {"script", "iframe", "frame", "frameset", "object", "embed", "applet",
                            "svg", "math", "meta", "link", "base", "form", "input", "button"})
        if (!document->getElementsByTagName(tag).empty())
            return std::string("a ") + tag + " element";
    for (const platform::DOMElement& element : document->getElementsByTagName("*")) {
        for (const char* attribute : {"href", "src", "background", "action"}) {
            const std::string value = element.getAttribute(attribute);
            if (!value.empty() && !HTMLSanitizer::isSafeURL(value, true))
                return std::string("an unsafe ") + attribute + ": " + value;
        }
    }
    // Any "on..." attribute is a handler.
    for (const platform::DOMElement& element : document->getElementsByTagName("*")) {
        const std::string markup = element.outerHTML();
        const std::string open = markup.substr(0, markup.find('>'));
        std::string lower;
        for (char c : open)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (std::size_t at = lower.find(" on"); at != std::string::npos;
             at = lower.find(" on", at + 1))
            if (lower.find('=', at) != std::string::npos &&
                lower.find_first_of(" =", at + 1) == lower.find('=', at))
                return "a handler attribute in " + open;
        if (lower.find("expression(") != std::string::npos ||
            lower.find("javascript:") != std::string::npos)
            return "script in " + open;
    }
    return {};
}

TEST(HTMLSanitizer, NothingExecutableSurvivesAHostileTable) {
    struct Case {
        const char* html;
        // Text that must still be there (formatting and words kept), or "".
        const char* kept;
    };
    const Case cases[] = {
        {"<script>alert(1)</script>safe", "safe"},
        {"<SCRIPT SRC=//evil.example/x.js></SCRIPT><b>bold</b>", "<b>bold</b>"},
        {"<img src=x onerror=alert(1)>", ""},
        {"<img src=\"x.png\" OnError=\"alert(1)\" alt=pic>", "x.png"},
        {"<a href=\"javascript:alert(1)\">link</a>", "link"},
        {"<a href=\"JaVaScRiPt:alert(1)\">link</a>", "link"},
        {"<a href=\" javascript:alert(1)\">x</a>", "x"},
        {"<a href=\"java\tscript:alert(1)\">x</a>", "x"},
        {"<a href=\"&#106;avascript:alert(1)\">x</a>", "x"},
        {"<a href=\"&#x6A;avascript&#58;alert(1)\">x</a>", "x"},
        {"<a href=\"vbscript:msgbox(1)\">x</a>", "x"},
        {"<a href=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==\">x</a>", "x"},
        {"<iframe src=\"https://evil.example\"></iframe><p>after</p>", "<p>after</p>"},
        {"<object data=x.swf></object>text<embed src=x.swf>", "text"},
        {"<svg onload=alert(1)><circle/></svg>ok", "ok"},
        {"<math><mi xlink:href=\"javascript:alert(1)\">x</mi></math>ok", "ok"},
        {"<div style=\"width: expression(alert(1)); color: red\">s</div>", "color: red"},
        {"<div style=\"background:url(javascript:alert(1))\">s</div>", "s"},
        {"<p style=\"-moz-binding:url(x.xml#y)\">p</p>", "p"},
        {"<scr<script>ipt>alert(1)</scr</script>ipt>", ""},
        {"<<script>script>alert(1)<</script>/script>", ""},
        {"<div><p><b><i>deep <script>x()</script>nest</i></b></p></div>", "<i>deep nest</i>"},
        {"<p>unclosed <b>bold <a href=\"http://ok.example/\">link", "http://ok.example/"},
        {"<!--[if IE]><script>alert(1)</script><![endif]-->visible", "visible"},
        {"<style>@import 'http://evil.example/x.css';</style>t", "t"},
        {"<form action=\"http://evil.example\"><input value=x><button>b</button></form>f", "f"},
        {"<meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\">m", "m"},
        {"<base href=\"javascript:alert(1)//\"><a href=\"x\">rel</a>", "rel"},
        {"<body onload=alert(1)>body text</body>", "body text"},
        {"&lt;script&gt;alert(1)&lt;/script&gt;", "&lt;script&gt;"},
        {"<table border=1><tr><td bgcolor=red onmouseover=x()>cell</td></tr></table>",
         "bgcolor=\"red\""},
        {"<font color=blue face=serif size=4>f</font><ul><li>one</li></ul>",
         "<font color=\"blue\" face=\"serif\" size=\"4\">f</font>"},
    };
    for (const Case& c : cases) {
        const std::string cleaned = HTMLSanitizer::sanitizeFragment(c.html, Policy::Page);
        EXPECT_EQ(activeContent(cleaned), "") << c.html << "\n -> " << cleaned;
        EXPECT_NE(cleaned.find(c.kept), std::string::npos) << c.html << "\n -> " << cleaned;
        // Cleaning what was cleaned changes nothing.
        EXPECT_EQ(HTMLSanitizer::sanitizeFragment(cleaned, Policy::Page), cleaned) << c.html;
    }
}

// A party's message may name the program's own pictures by name; a name the bundle has not is
// refused by the sanitiser, so that no view searches the bundle for it while it lays the
// message out. The bundle's names are listed once: a file that comes later is not looked for.
TEST(HTMLSanitizer, ATranscriptKeepsOnlyThePictureNamesTheBundleHas) {
    const auto before = platform::Bundle::mainBundle().bundlePath();
    foundation_test::TempDir bundle;
    foundation_test::writeFile(bundle / "images" / "Happy.svg", "<svg/>");
    foundation_test::writeFile(bundle / "sounds" / "ring.wav", "RIFF");
    platform::Bundle::setMainBundlePath(bundle.path());
    std::string message;
    for (int i = 0; i < 500; ++i)
        message += "<img src=\"resource:Missing" + std::to_string(i) + ".svg\" alt=\"m\">";
    const std::string kept = HTMLSanitizer::sanitizeFragment(
        R"(<img src="resource:Happy.svg"><img src="resource:Happy"><img src="resource:ring">)" +
            message,
        Policy::Transcript);
    EXPECT_NE(kept.find(R"(src="resource:Happy.svg")"), std::string::npos) << kept;
    EXPECT_NE(kept.find(R"(src="resource:Happy")"), std::string::npos) << "by its stem too";
    EXPECT_NE(kept.find(R"(src="resource:ring")"), std::string::npos);
    EXPECT_EQ(kept.find("Missing"), std::string::npos);

    foundation_test::writeFile(bundle / "images" / "Late.svg", "<svg/>");
    EXPECT_EQ(HTMLSanitizer::sanitizeFragment(R"(<img src="resource:Late.svg">)",
                                              Policy::Transcript)
                  .find("src="),
              std::string::npos)
        << "listed once, not searched again";
    // Another bundle is listed anew.
    foundation_test::TempDir other;
    foundation_test::writeFile(other / "Late.svg", "<svg/>");
    platform::Bundle::setMainBundlePath(other.path());
    EXPECT_NE(HTMLSanitizer::sanitizeFragment(R"(<img src="resource:Late.svg">)",
                                              Policy::Transcript)
                  .find(R"(src="resource:Late.svg")"),
              std::string::npos);
    platform::Bundle::setMainBundlePath(before);
}

TEST(HTMLSanitizer, TranscriptsFetchNothingAndShowNoLocalFileButTheProgramsOwn) {
    const auto bundle = platform::Bundle::mainBundle().bundlePath();
    platform::Bundle::setMainBundlePath("/opt/app/resources");
    const std::string cleaned = HTMLSanitizer::sanitizeFragment(
        R"(<img src="https://tracker.example/pixel.gif" alt="[pixel]">)"
        R"(<img src="file:///opt/app/resources/smiley.svg" alt="smile">)"
        R"(<img src="resource:smiley.svg" alt="own">)"
        R"(<img src="//cdn.example/x.png">)"
        R"(<i src="http://tracker.example/i"></i><a src="http://tracker.example/a">a</a>)"
        R"(<p style="background: url(http://tracker.example/b.png); color: green">g</p>)"
        R"(<style>p{color:red}</style><a href="https://example.org/">a link stays</a>)",
        Policy::Transcript);
    EXPECT_EQ(cleaned.find("tracker"), std::string::npos) << cleaned;
    EXPECT_EQ(cleaned.find("cdn.example"), std::string::npos) << cleaned;
    EXPECT_EQ(cleaned.find("<style"), std::string::npos) << cleaned;
    EXPECT_NE(cleaned.find("[pixel]"), std::string::npos) << "a dropped picture leaves its alt";
    EXPECT_NE(cleaned.find("file:///opt/app/resources/smiley.svg"), std::string::npos) << cleaned;
    EXPECT_EQ(cleaned.find("resource:"), std::string::npos) << "not a picture of this bundle";
    // A page from the network shows none of the program's own files.
    EXPECT_EQ(HTMLSanitizer::sanitizeFragment(R"(<img src="resource:smiley.svg">)", Policy::Page)
                  .find("src="),
              std::string::npos);
    EXPECT_NE(cleaned.find("color: green"), std::string::npos) << cleaned;
    EXPECT_NE(cleaned.find("https://example.org/"), std::string::npos) << cleaned;

    // Every other local file, however it is named, and every link to one, goes.
    const char* local[] = {
        R"(<img src="file:///dev/zero" alt="z">)",
        R"(<img src="/dev/zero" alt="z">)",
        R"(<img src="FILE://localhost/dev/urandom" alt="z">)",
        R"(<img src="file:///opt/app/resources/../../../etc/shadow" alt="z">)",
        R"(<img src="file:///opt/app/resources%2F..%2F..%2F..%2Fdev%2Fzero" alt="z">)",
        R"(<img src="file:///opt/app/resources-evil/x.png" alt="z">)",
        R"(<img src="smiley.svg" alt="z">)",
        R"(<img src="../../dev/zero" alt="z">)",
        R"(<img src="resource:../../dev/zero" alt="z">)",
        R"(<img src="resource:%2E%2E%2Fdev%2Fzero" alt="z">)",
        R"(<img src="resource:/dev/zero" alt="z">)",
        R"(<a href="resource:smiley.svg">z</a>)",
        R"x(<p style="background:url(file:///dev/zero)">z</p>)x",
        R"x(<p style="background:url(fifo)">z</p>)x",
        R"(<a href="file:///etc/passwd">z</a>)",
        R"(<a href="relative/path">z</a>)",
        R"(<a href="/etc/passwd">z</a>)",
    };
    for (const char* html : local) {
        const std::string clean = HTMLSanitizer::sanitizeFragment(html, Policy::Transcript);
        EXPECT_EQ(clean.find("dev"), std::string::npos) << html << " -> " << clean;
        EXPECT_EQ(clean.find("etc"), std::string::npos) << html << " -> " << clean;
        EXPECT_EQ(clean.find("src="), std::string::npos) << html << " -> " << clean;
        EXPECT_EQ(clean.find("href="), std::string::npos) << html << " -> " << clean;
        EXPECT_EQ(clean.find("url("), std::string::npos) << html << " -> " << clean;
        EXPECT_NE(clean.find("z"), std::string::npos) << html << " -> " << clean;
    }
    // The page finds its own blocks by id: a party's ids and names go.
    EXPECT_EQ(HTMLSanitizer::sanitizeFragment(
                  R"(<div id="archive_div" name="paras" class="c">x</div>)", Policy::Transcript),
              R"(<div class="c">x</div>)");
    // Links the transcript may follow when clicked, the live chat and the archive alike.
    for (const char* url : {"https://example.org/", "mailto:a@example.org", "sip:bob@example.org",
                            "tel:123", "#there"})
        EXPECT_TRUE(HTMLSanitizer::isSafeTranscriptLink(url)) << url;
    for (const char* url : {"file:///etc/passwd", " FiLe:/etc/passwd", "/etc/passwd", "x/y",
                            "javascript:alert(1)", "data:text/html,x", ""})
        EXPECT_FALSE(HTMLSanitizer::isSafeTranscriptLink(url)) << url;

    // A page may show pictures from the network.
    EXPECT_NE(
        HTMLSanitizer::sanitizeFragment(R"(<img src="https://cdn.example/x.png">)", Policy::Page)
            .find("https://cdn.example/x.png"),
        std::string::npos);
    platform::Bundle::setMainBundlePath(bundle);
}

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A transcript's fragment nests no deeper than its limits: what lies deeper becomes its text,
// words still apart and nothing active brought back; a page is left as it came.
TEST(HTMLSanitizer, TranscriptsFlattenWhatNestsPastTheirLimits) {
    const int tables = HTMLSanitizer::kTranscriptTableNesting;
    const int elements = HTMLSanitizer::kTranscriptNesting;
    const struct {
        const char* what;
        std::string html;
        bool flattened;
        int tablesLeft; // "<table" in the cleaned fragment, -1 for any
        std::string text; // shown as text, words apart
    } cases[] = {
        {"tables at the limit", repeated("<table><tr><td>", tables) + "x", false, tables, "x"},
        {"a table past the limit",
         repeated("<table><tr><td>", tables + 1) + "a</td><td>b", true, tables, "a b"},
        {"tables 20 deep", repeated("<table><tr><td>", 20) + "deep", true, tables, "deep"},
        {"boxes that measure their content",
         repeated("<div style=\"DISPLAY : inline-table\">", 20) + "box", true, 0, "box"},
        {"plain inline styles nest freely",
         repeated("<span style=\"display:inline\">", elements - 1) + "in", false, 0, "in"},
        {"elements past the limit", repeated("<div>", elements + 4) + "para<br>graph", true, 0,
         "para graph"},
        {"deep script stays out",
         repeated("<table><tr><td>", 6) + "t<script>alert(1)</script><style>p{}</style>", true,
         tables, "t"},
    };
    for (const auto& c : cases) {
        bool flattened = !c.flattened;
        const std::string clean =
            HTMLSanitizer::sanitizeFragment(c.html, Policy::Transcript, &flattened);
        EXPECT_EQ(flattened, c.flattened) << c.what;
        std::size_t count = 0;
        for (auto at = clean.find("<table"); at != std::string::npos;
             at = clean.find("<table", at + 1))
            ++count;
        if (c.tablesLeft >= 0)
            EXPECT_EQ(count, static_cast<std::size_t>(c.tablesLeft)) << c.what << ": " << clean;
        EXPECT_NE(clean.find(c.text), std::string::npos) << c.what << ": " << clean;
        EXPECT_EQ(activeContent(clean), "") << c.what;
        EXPECT_EQ(clean.find("alert"), std::string::npos) << c.what << ": " << clean;
    }
    // A page keeps its nesting.
    const std::string page =
        HTMLSanitizer::sanitizeFragment(repeated("<table><tr><td>", 8) + "p", Policy::Page);
    std::size_t count = 0;
    for (auto at = page.find("<table"); at != std::string::npos; at = page.find("<table", at + 1))
        ++count;
    EXPECT_EQ(count, 8u);
}

// A PNG's signature and header alone, claiming `wide` x `high` pixels, as a data: address.
std::string claimedPNG(std::uint32_t wide, std::uint32_t high) {
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (std::uint32_t value : {wide, high})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xFF);
    bytes += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
    return "data:image/png;base64," + foundation_test::base64(bytes);
}

// A transcript's pictures are held to one bound of pixels together, read from their headers:
// those past it (or with no header to read) become links to them that say their size, a
// style's picture past it goes; and the bound on elements may restart at each block of a
// level (an archived transcript's messages).
TEST(HTMLSanitizer, TranscriptsBoundTheirPicturesTogetherAndTheElementsOfEachBlock) {
    HTMLSanitizer::Bounds bounds;
    bounds.mostPicturePixels = 100 * 100;
    bounds.withheldPictureText = [](long wide, long high) {
        return "[" + std::to_string(wide) + "x" + std::to_string(high) + "]";
    };
    const std::string small = claimedPNG(60, 60), huge = claimedPNG(9000, 9000);
    const std::string html = "<img src=\"" + small + "\"><img src=\"" + small +
                             "\"><p style=\"background: URL( '" + claimedPNG(10, 10) +
                             "' )\">p</p><img src=\"" + huge +
                             "\"><img src=\"data:image/png;base64,bm90IGEgcGljdHVyZQ==\">"
                             "<p style=\"color: red; background: url('" +
                             huge + "')\">q</p>";
    HTMLSanitizer::Report report;
    const std::string clean =
        HTMLSanitizer::sanitizeFragment(html, Policy::Transcript, bounds, report);
    auto document = HTMLDocument::parse("<html><body>" + clean + "</body></html>");
    const auto pictures = document->getElementsByTagName("img");
    ASSERT_EQ(pictures.size(), 2u) << clean;
    EXPECT_EQ(report.picturePixels, 60u * 60 * 2 + 10 * 10);
    EXPECT_EQ(report.picturesWithheld, 3u);
    const auto links = document->getElementsByTagName("a");
    ASSERT_EQ(links.size(), 2u) << clean;
    EXPECT_EQ(links[0].getAttribute("href"), huge);
    EXPECT_EQ(links[0].getAttribute("class"), HTMLSanitizer::kWithheldPictureClass);
    EXPECT_EQ(links[0].textContent(), "[9000x9000]");
    EXPECT_EQ(links[1].textContent(), "[0x0]");
    const auto paragraphs = document->getElementsByTagName("p");
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_NE(paragraphs[0].getAttribute("style").find("URL("), std::string::npos);
    EXPECT_EQ(paragraphs[1].getAttribute("style"), "color: red") << "its picture is past the bound";
    // Cleaned again (an archived transcript shown), the links stay and nothing more goes.
    HTMLSanitizer::Report again;
    EXPECT_EQ(HTMLSanitizer::sanitizeFragment(clean, Policy::Transcript, bounds, again), clean);
    EXPECT_EQ(again.picturesWithheld, 0u);
    EXPECT_TRUE(HTMLSanitizer::isSafeTranscriptLink(huge));
    EXPECT_FALSE(HTMLSanitizer::isSafeTranscriptLink("data:image/svg+xml;base64,PHN2Zy8+"));
    EXPECT_FALSE(HTMLSanitizer::isSafeTranscriptLink("data:text/html;base64,PHA+"));

    HTMLSanitizer::Bounds blocks;
    blocks.mostElements = 3;
    blocks.eachBlockAtLevel = 2;
    HTMLSanitizer::Report counted;
    const std::string kept = HTMLSanitizer::sanitizeFragment(
        "<div><div><b>1</b><b>2</b><b>3</b></div><div><i>1</i><i>2</i></div></div>",
        Policy::Transcript, blocks, counted);
    EXPECT_TRUE(counted.tooManyElements);
    EXPECT_FALSE(counted.nestedTooDeep);
    EXPECT_EQ(kept, "<div><div><b>1</b><b>2</b>3 </div><div><i>1</i><i>2</i></div></div>");
}

// A picture's address is read once, as the view reads it: blanks and control characters
// around it, and tabs and line breaks inside it, do not carry a picture past the bound, and the
// cleaned fragment holds the address in the form that was counted.
TEST(HTMLSanitizer, APicturesAddressIsBoundedAsTheViewReadsIt) {
    HTMLSanitizer::Bounds bounds;
    bounds.mostPicturePixels = 100 * 100;
    const std::string huge = claimedPNG(9000, 9000), small = claimedPNG(60, 60);
    const std::string rest = huge.substr(4); // after "data"
    const std::string spellings[] = {
        " " + huge,     "&#9;" + huge,       "\n\t " + huge,     "&#13;&#10;" + huge,
        huge + "  ",    "da&#9;ta" + rest,  "DA&#10;TA" + rest,
        "d\na\rta" + rest,
    };
    for (const std::string& spelled : spellings) {
        SCOPED_TRACE(spelled.substr(0, 16));
        HTMLSanitizer::Report report;
        const std::string clean = HTMLSanitizer::sanitizeFragment(
            "<img src=\"" + spelled + "\"><img src=\" " + small + "\">", Policy::Transcript,
            bounds, report);
        EXPECT_EQ(report.picturesWithheld, 1u) << clean;
        EXPECT_EQ(report.picturePixels, 60u * 60u);
        ASSERT_EQ(report.countedPictures.size(), 1u);
        EXPECT_EQ(report.countedPictures[0], small) << "as the view reads it";
        auto document = HTMLDocument::parse("<html><body>" + clean + "</body></html>");
        const auto pictures = document->getElementsByTagName("img");
        ASSERT_EQ(pictures.size(), 1u) << clean;
        EXPECT_EQ(pictures[0].getAttribute("src"), small);
    }
    // A character the view keeps inside the scheme makes no data: address, but a file beside
    // the page: no picture at all.
    HTMLSanitizer::Report report;
    const std::string clean = HTMLSanitizer::sanitizeFragment(
        "<img src=\"da&#12;ta" + rest + "\" alt=\"none\">", Policy::Transcript, bounds, report);
    EXPECT_EQ(clean.find("src="), std::string::npos) << clean;
    EXPECT_TRUE(report.countedPictures.empty());
}

TEST(HTMLSanitizer, WholePagesKeepTheirTitleAndStyle) {
    const std::string cleaned = HTMLSanitizer::sanitizeDocument(
        "<html onload=x()><head onclick=x() src=\"../secret\"><title>T</title><script>x()</script>"
        "<style>h1{color:red}</style><link rel=stylesheet href=http://e/x.css></head>"
        "<body><h1>Head</h1></body></html>",
        Policy::Page);
    auto document = HTMLDocument::parse(cleaned);
    EXPECT_EQ(document->title(), "T");
    EXPECT_EQ(document->getElementsByTagName("script").size(), 0u);
    EXPECT_EQ(document->getElementsByTagName("link").size(), 0u);
    EXPECT_EQ(document->getElementsByTagName("style").size(), 1u);
    EXPECT_FALSE(document->documentElement().hasAttribute("onload"));
    // The head's own attributes are cleaned as any element's.
    const auto heads = document->getElementsByTagName("head");
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_FALSE(heads[0].hasAttribute("onclick"));
    EXPECT_FALSE(heads[0].hasAttribute("src"));
    EXPECT_EQ(document->body().textContent(), "Head");
}

} // namespace
