#include "GraphicsTestSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/PangoBridge.h"
#include "platform/graphics/TextLayout.h"

#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using graphics_test::Canvas;
using graphics_test::colorNear;

namespace {

const TextAttributes plain{.font = Font::fontWithName("Lucida Grande", 13),
                           .foregroundColor = Color::blackColor()};

// The bounding box of every pixel with some ink, in pixel coordinates (y up).
Rect inkBox(Canvas& canvas, int width, int height) {
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (canvas.at(x, y).alphaComponent() > 0.02) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    return x1 < 0 ? ZeroRect : Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

} // namespace

TEST(Font, SubstitutionTableMapsRequestedNamesOntoDejaVu) {
    struct Case {
        const char* name;
        const char* family;
        bool bold;
    };
    const Case cases[] = {
        {"Lucida Grande", "DejaVu Sans", false},
        {"Helvetica", "DejaVu Sans", false},
        {"Helvetica-Bold", "DejaVu Sans", true},
        {"Arial Narrow Bold", "DejaVu Sans Condensed", true},
        {"Monaco", "DejaVu Sans Mono", false},
        {"Some Unknown Face", "DejaVu Sans", false},
    };
    for (const auto& c : cases) {
        const Font font = Font::fontWithName(c.name, 10);
        EXPECT_EQ(font.familyName(), c.family) << c.name;
        EXPECT_EQ(font.isBold(), c.bold) << c.name;
        EXPECT_EQ(font.fontName(), c.name);
    }
    EXPECT_EQ(Font::systemFontOfSize(0).pointSize(), 13);
    EXPECT_EQ(Font::menuFontOfSize(0).pointSize(), 14);
    EXPECT_EQ(Font::fontWithName("Helvetica", 0).pointSize(), 12);
    EXPECT_TRUE(Font::boldSystemFontOfSize(11).isBold());
    EXPECT_TRUE(Font::fontWithName("Monaco", 12).isFixedPitch());

    const Font f = Font::systemFontOfSize(13);
    EXPECT_GT(f.ascender(), 0);
    EXPECT_LT(f.descender(), 0);
    EXPECT_GE(f.defaultLineHeightForFont(), f.ascender() - f.descender() - 0.01);
    EXPECT_GT(f.capHeight(), f.xHeight());
    EXPECT_NEAR(Font::systemFontOfSize(26).capHeight(), 2 * f.capHeight(), 0.2);
}

TEST(Text, MeasuredBoxHoldsTheInk) {
    for (const bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "unflipped");
        Canvas canvas(300, 60, flipped);
        const AttributedString text("Hello, Wörld gypq|Åj", plain);
        const Size size = text.size();
        EXPECT_GT(size.width, 50);
        EXPECT_GT(size.height, 10);
        text.drawAtPoint({10, 20});
        const Rect ink = inkBox(canvas, 300, 60);
        ASSERT_FALSE(ink.isEmpty());
        // The measured box in pixel coordinates (y up) where the text was asked to go.
        const Rect box = flipped ? Rect(10, 60 - 20 - size.height, size.width, size.height)
                                 : Rect(10, 20, size.width, size.height);
        const Rect tolerant = box.insetBy(-1, -1);
        EXPECT_TRUE(tolerant.containsRect(ink))
            << "ink " << stringFromRect(ink) << " box " << stringFromRect(box);
        EXPECT_GT(ink.width(), size.width * 0.8);
    }
}

TEST(Text, NonAsciiTextIsMeasuredAndNeverCutInsideACharacter) {
    const std::string text = "Grüße Привет 日本 😀";
    const AttributedString s(text, plain);
    EXPECT_GT(s.size().width, sizeWithAttributes("Gr", plain).width);

    AttributedString styled(text, plain);
    // Byte 3 lies inside "ü" (bytes 2-3): the range grows to whole characters.
    styled.addAttributes({.foregroundColor = Color::redColor()}, {3, 1});
    TextRange effective;
    const TextAttributes a = styled.attributesAtIndex(2, &effective);
    EXPECT_EQ(a.foregroundColor, Color::redColor());
    EXPECT_EQ(effective, (TextRange{2, 2}));

    AttributedString cut(text, plain);
    cut.deleteCharactersInRange({3, 1});
    EXPECT_EQ(cut.string(), "Grße Привет 日本 😀");

    const TextLayout layout(s);
    for (double x = 0; x < s.size().width + 5; x += 1.5) {
        const std::size_t index = layout.characterIndexForPoint({x, 5});
        EXPECT_EQ(characterStart(text, index), index) << "at " << x;
    }
    // Invalid UTF-8 is measured without crashing.
    EXPECT_GT(sizeWithAttributes(std::string("ab\xff\xfe"
                                             "cd\0e",
                                             8),
                                 plain)
                  .width,
              0);
}

TEST(Text, RunsJoinedInsideACharacterAreDrawnWholeAgainAndAgain) {
    // Two fragments of a label cut inside characters ("é" and "😀") each bring their own
    // attributes, so the joined string has runs starting inside a character.
    struct Case {
        std::string first, second;
    };
    const Case cases[] = {
        {"{x\xC3", "\xA9}"},
        {"\xF0\x9F", "\x98\x80 dial"},
        {"\xF0", "\x9F\x98\x80"},
        {"a\xE6\x97", "\xA5"
                      "b"},
    };
    for (const auto& c : cases) {
        AttributedString joined(c.first, plain);
        joined.appendAttributedString(
            AttributedString(c.second, {.font = Font::fontWithName("Lucida Grande", 18),
                                        .foregroundColor = Color::redColor(),
                                        .underlineStyle = UnderlineStyleSingle}));
        ASSERT_GE(joined.runs().size(), 2u) << c.first;
        const TextLayout layout(joined, 200);
        EXPECT_GT(layout.usedRect().width(), 0) << c.first;
        Canvas canvas(220, 60);
        for (int i = 0; i < 300; ++i)
            layout.drawAtTopLeft({2, 58});
        EXPECT_FALSE(inkBox(canvas, 220, 60).isEmpty()) << c.first;
        for (double x = 0; x < layout.usedRect().width() + 4; x += 2) {
            const std::size_t index = layout.characterIndexForPoint({x, 5});
            EXPECT_EQ(characterStart(joined.string(), index), index) << c.first << " at " << x;
        }
    }
}

TEST(Text, WrappingTruncationAndAlignment) {
    const std::string words = "The quick brown fox jumps over the lazy dog again and again";
    const AttributedString s(words, plain);
    const Rect oneLine = s.boundingRectWithSize({0, 0});
    const Rect wrapped = s.boundingRectWithSize({120, 0});
    EXPECT_LE(wrapped.width(), 120);
    EXPECT_GT(wrapped.height(), oneLine.height() * 2.5);
    EXPECT_GT(TextLayout(s, 120).lineCount(), 2u);

    ParagraphStyle truncating;
    truncating.lineBreakMode = LineBreakMode::ByTruncatingTail;
    TextAttributes attributes = plain;
    attributes.paragraphStyle = truncating;
    const TextLayout tail(AttributedString(words, attributes), 120);
    EXPECT_EQ(tail.lineCount(), 1u);
    EXPECT_LE(tail.usedRect().width(), 120);

    ParagraphStyle centred;
    centred.alignment = TextAlignment::Center;
    centred.lineBreakMode = LineBreakMode::ByClipping;
    attributes.paragraphStyle = centred;
    const TextLayout middle(AttributedString("ab", attributes), 200);
    const Rect used = middle.usedRect();
    EXPECT_NEAR(used.midX(), 100, 0.5);
}

// Names come in every script: each draws with real glyphs, the system's fonts standing in
// for what DejaVu lacks, in the regular, bold and fixed-pitch faces alike.
TEST(Text, EveryScriptDrawsWithRealGlyphs) {
    const char* names[] = {
        "Zoë Müller-Łukasiewicz", "Ελένη Παπαδοπούλου", "Ирина Петрова", "王小明",
        "山田 花子", "김민수",        "محمد علي",            "דוד כהן",       "😀 👍🏽 👨‍👩‍👧 ❤️",
        "अनिता शर्मा", "রাহুল দাস", "பிரியா குமார்", "สมชาย ใจดี", "ნინო ბერიძე",
    };
    const Font fonts[] = {Font::fontWithName("Lucida Grande", 13),
                          Font::fontWithName("Helvetica-Bold", 13),
                          Font::fontWithName("Monaco", 12)};
    for (const Font& font : fonts) {
        for (const char* name : names) {
            SCOPED_TRACE(font.fontName() + ": " + name);
            const AttributedString text(name, {.font = font,
                                               .foregroundColor = Color::blackColor()});
            EXPECT_EQ(TextLayout(text).unknownGlyphsCount(), 0u);
            Canvas canvas(300, 40);
            text.drawAtPoint({5, 10});
            const Rect ink = inkBox(canvas, 300, 40);
            EXPECT_GT(ink.width(), text.size().width * 0.6);
        }
    }
    // The check sees a character no font has: it is drawn as a box.
    EXPECT_EQ(TextLayout(AttributedString("a\uE000b", plain)).unknownGlyphsCount(), 1u);

    // Emoji come from the colour emoji font, not as black outlines.
    Canvas canvas(60, 40);
    AttributedString("😀", {.font = Font::systemFontOfSize(26),
                           .foregroundColor = Color::blackColor()})
        .drawAtPoint({5, 5});
    bool coloured = false;
    for (int y = 0; y < 40 && !coloured; ++y)
        for (int x = 0; x < 60 && !coloured; ++x) {
            const Color c = canvas.at(x, y);
            coloured = c.alphaComponent() > 0.5 &&
                       std::max({c.redComponent(), c.greenComponent(), c.blueComponent()}) -
                               std::min({c.redComponent(), c.greenComponent(),
                                         c.blueComponent()}) >
                           0.3;
        }
    EXPECT_TRUE(coloured);
}

// A word longer than its frame never runs out of it: it wraps inside the width when the text
// wraps, and is cut with an ellipsis when the text truncates.
TEST(Text, LongWordsStayInsideTheirFrame) {
    const char* words[] = {"Pneumonoultramicroscopicsilicovolcanoconiosis",
                           "https://example.org/a/very/long/path/without/any/blanks",
                           "東京都千代田区丸の内一丁目九番一号東京駅",
                           "ومنهجياتهموالمستخدمينوالمستخدماتفيالشركات"};
    const double width = 80;
    for (const char* word : words) {
        SCOPED_TRACE(word);
        for (const LineBreakMode mode : {LineBreakMode::ByWordWrapping,
                                         LineBreakMode::ByCharWrapping}) {
            ParagraphStyle style;
            style.lineBreakMode = mode;
            TextAttributes attributes = plain;
            attributes.paragraphStyle = style;
            const TextLayout layout(AttributedString(word, attributes), width);
            EXPECT_LE(layout.usedRect().maxX(), width + 0.5);
            EXPECT_GT(layout.lineCount(), 1u);
        }
        for (const LineBreakMode mode : {LineBreakMode::ByTruncatingTail,
                                         LineBreakMode::ByTruncatingMiddle,
                                         LineBreakMode::ByTruncatingHead}) {
            ParagraphStyle style;
            style.lineBreakMode = mode;
            TextAttributes attributes = plain;
            attributes.paragraphStyle = style;
            const TextLayout layout(AttributedString(word, attributes), width);
            EXPECT_EQ(layout.lineCount(), 1u);
            EXPECT_LE(layout.usedRect().maxX(), width + 0.5);
            EXPECT_GE(layout.usedRect().minX(), -0.5);
        }
        // Drawn in a rectangle, the ink stays in it.
        Canvas canvas(200, 100);
        AttributedString(word, plain).drawInRect({20, 10, width, 80});
        const Rect ink = inkBox(canvas, 200, 100);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(Rect(20, 10, width, 80).containsRect(ink)) << stringFromRect(ink);
    }
}

TEST(Text, TabStopsPlaceColumns) {
    ParagraphStyle style;
    style.tabStops = {{TextTabType::Right, 100}};
    TextAttributes attributes = plain;
    attributes.paragraphStyle = style;
    const TextLayout layout(AttributedString("a\t12", attributes), 0);
    // The right tab ends the "12" column at 100 points.
    EXPECT_NEAR(layout.usedRect().maxX(), 100, 1.0);
}

TEST(Text, DrawInRectWrapsFromTheTopAndClips) {
    Canvas canvas(100, 100);
    AttributedString s("Line one line two line three line four line five line six", plain);
    s.drawInRect({0, 50, 100, 30});
    const Rect ink = inkBox(canvas, 100, 100);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.minY(), 50);
    EXPECT_LE(ink.maxY(), 80);
    EXPECT_GT(ink.maxY(), 72); // starts at the top of the rectangle
}

TEST(AttributedString, RunsMergeSplitAndFollowEdits) {
    AttributedString s("hello world", plain);
    s.addAttributes({.link = std::string("viewAccount")}, {6, 5});
    ASSERT_EQ(s.runs().size(), 2u);
    EXPECT_EQ(s.runs()[1].range, (TextRange{6, 5}));
    EXPECT_EQ(s.attributesAtIndex(7).link, "viewAccount");

    s.replaceCharactersInRange({0, 5}, "goodbye");
    EXPECT_EQ(s.string(), "goodbye world");
    EXPECT_EQ(s.attributesAtIndex(8).link, "viewAccount");
    EXPECT_FALSE(s.attributesAtIndex(0).link);

    AttributedString tail(" !", {.underlineStyle = UnderlineStyleSingle});
    s.appendAttributedString(tail);
    EXPECT_EQ(s.attributesAtIndex(s.length() - 1).underlineStyle, UnderlineStyleSingle);
    s.removeAttribute(TextAttribute::Link, {0, s.length()});
    EXPECT_FALSE(s.attributesAtIndex(8).link);
    EXPECT_EQ(s.runs().size(), 2u); // equal neighbours merged again

    s.setAlignment(TextAlignment::Center, {0, 3});
    EXPECT_EQ(s.attributesAtIndex(0).effectiveParagraphStyle().alignment, TextAlignment::Center);
    EXPECT_EQ(s.attributesAtIndex(5).effectiveParagraphStyle().alignment, TextAlignment::Natural);

    const AttributedString sub = s.attributedSubstringFromRange({8, 100});
    EXPECT_EQ(sub.string(), "world !");
    EXPECT_EQ(sub.attributesAtIndex(sub.length() - 1).underlineStyle, UnderlineStyleSingle);
}

// An object of the thread destroyed after the thread's layout cache (a window kept in a static
// and closed at exit is one) still lays its text out, and gets the same layout as before.
TEST(Text, TextLaidOutAfterTheThreadsCacheWentIsLaidOutAlone) {
    const AttributedString text("Closed at exit", plain);
    const double expected = TextLayout::cached(text, 200)->usedRect().width();
    double late = 0;
    std::thread([&] {
        struct LaysOutAtExit {
            const AttributedString& text;
            double& width;
            ~LaysOutAtExit() { width = TextLayout::cached(text, 200)->usedRect().width(); }
        };
        // Made before the cache, so destroyed after it.
        thread_local LaysOutAtExit atExit{text, late};
        (void)atExit;
        EXPECT_GT(TextLayout::cached(text, 200)->usedRect().width(), 0);
    }).join();
    EXPECT_DOUBLE_EQ(late, expected);
}

// A layout kept for text drawn again goes once unused for a minute on the main loop's clock,
// when the next one is kept: a call's panel gone does not leave its texts until the cache is
// full. One used again within the minute is the same layout.
TEST(Text, CachedLayoutsUnusedForAMinuteAreLetGo) {
    auto clock = std::make_shared<ManualClock>(1e12);
    RunLoop::resetMain(clock);
    const AttributedString shown("Shown all along", plain);
    const AttributedString gone("A call's panel, gone", plain);
    const auto first = TextLayout::cached(shown, 0);
    const auto panel = TextLayout::cached(gone, 0);
    const std::size_t kept = detail::textLayoutsKept();
    clock->advance(40);
    EXPECT_EQ(TextLayout::cached(shown, 0), first);
    clock->advance(30);
    TextLayout::cached(AttributedString("The next call", plain), 0);
    EXPECT_EQ(detail::textLayoutsKept(), kept); // one kept, the panel's text gone
    EXPECT_EQ(TextLayout::cached(shown, 0), first);
    EXPECT_NE(TextLayout::cached(gone, 0), panel);
    RunLoop::resetMain();
}

// The context set up on a thread of its own for the windows shown next lays text out as the
// one in use did, and the metrics it measured there are the ones Font gives from then on.
TEST(Text, TheNextWindowsTextSetUpInTheBackgroundMeasuresAsBefore) {
    const std::vector<Font> shownBefore{Font::boldSystemFontOfSize(12),
                                        Font::fontWithName("Arial Narrow Bold", 11.5),
                                        Font::fontWithName("Helvetica-BoldOblique", 12)};
    const auto width = [](const Font& font) {
        return TextLayout(AttributedString("Signed in as Alice (1)", {.font = font}))
            .usedRect()
            .width();
    };
    std::vector<double> widths;
    for (const Font& font : shownBefore)
        widths.push_back(width(font));
    const Font small = Font::fontWithName("Helvetica", 13.5);
    const double ascender = small.ascender();
    const double capHeight = small.capHeight();
    auto* before = detail::pangoContext();

    // Twice the size, not measured before: its metrics come from the fonts' thread.
    const Font large = small.fontWithSize(27);
    platform::prepareNextTextInBackground({large});
    platform::prepareNextTextInBackground({Font::systemFontOfSize(40)}); // only the first counts
    platform::useNextPreparedText();
    EXPECT_NE(detail::pangoContext(), before);
    for (std::size_t i = 0; i < shownBefore.size(); ++i)
        EXPECT_DOUBLE_EQ(width(shownBefore[i]), widths[i]) << shownBefore[i].fontName();
    EXPECT_NEAR(large.ascender(), 2 * ascender, 0.05);
    EXPECT_NEAR(large.capHeight(), 2 * capHeight, 0.05);
    platform::useNextPreparedText(); // nothing more to take
    EXPECT_NE(detail::pangoContext(), before);
}
