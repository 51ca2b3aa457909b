/*
 * Checks the markup scanners. tagEnd finds the '>' that closes a tag while skipping quoted
 * attribute values, rawTextElement names a script or style start tag in lower case, and rawTextEnd
 * finds that element's end tag regardless of case.
 */
#include "platform/foundation/MarkupScan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

namespace markup = platform::markup;
constexpr std::size_t npos = std::string_view::npos;

TEST(MarkupScan, TagsEndOutsideQuotesAndRawTextEndsAtItsEndTag) {
    struct Case {
        std::string html;
        std::size_t end;
    };
    const Case tags[] = {
        {"<b>x</b>", 2},
        {"<img alt=\">:(\" src='a>b'>", 24},
        {"<a title=\"open", npos},
        {"<br", npos},
    };
    for (const Case& c : tags)
        EXPECT_EQ(markup::tagEnd(c.html, 0), c.end) << c.html;

    EXPECT_EQ(markup::rawTextElement("<SCRIPT type=x>", 0), "script");
    EXPECT_EQ(markup::rawTextElement("<style>", 0), "style");
    EXPECT_EQ(markup::rawTextElement("<span>", 0), "");
    EXPECT_EQ(markup::rawTextElement("<", 0), "");

    // Scanning starts at 8, just past "<script>"; the "</b" inside the script text does not end
    // it.
    const std::string script = "<script>if (a </b) x();</ScRiPt ><p>";
    EXPECT_EQ(markup::rawTextEnd(script, 8, "script"), script.find("</ScRiPt"));
    EXPECT_EQ(markup::rawTextEnd("<style>p {}", 7, "style"), npos);
}

} // namespace
