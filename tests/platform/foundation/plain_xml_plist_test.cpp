/*
 * Checks that the plain XML property list reader agrees with libplist. An accepted document is
 * read by readPlainXMLPropertyList and also by Value::fromPropertyList after throughLibplist adds
 * a comment that makes the plain reader decline; the two results must serialise and compare equal.
 * Documents outside the plain reader's subset must be refused by it, and fromPropertyList must
 * then give the same outcome and error text as the forced libplist path. The shipped resource
 * lists and over-deep nesting are checked the same way.
 */
#include "BuildPaths.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PlainXMLPropertyListReader.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using platform::PropertyListFormat;
using platform::Value;

namespace {

// Nesting limit handed to the plain reader; the deep case below uses 600 levels to exceed it.
constexpr int kDepth = 512;

// The same document with a comment before its root element: the plain reader leaves it to
// libplist, which skips the comment, so this is what libplist makes of the document.
std::string throughLibplist(const std::string& document) {
    std::string forced = document;
    const std::size_t root = forced.find("<plist");
    // Without a plist element the comment goes at the very start, still ahead of any root.
    forced.insert(root == std::string::npos ? 0 : root, "<!-- read by libplist -->\n");
    return forced;
}

// Equal values of the same kinds: the XML form tells an integer from a real.
void expectSameReading(const std::string& document, const std::string& label) {
    // The plain reader must accept every document given here, so a decline shows up as a gap in
    // what it reads.
    const auto direct = platform::readPlainXMLPropertyList(document, kDepth);
    ASSERT_TRUE(direct.has_value()) << label << " was not read directly";
    std::string why;
    const auto general = Value::fromPropertyList(throughLibplist(document), &why);
    ASSERT_TRUE(general.has_value()) << label << ": " << why;
    EXPECT_EQ(direct->toPropertyList(PropertyListFormat::XML),
              general->toPropertyList(PropertyListFormat::XML))
        << label;
    EXPECT_TRUE(*direct == *general) << label;
}

// Puts a body inside the usual XML declaration, document type and plist element, which is the
// prolog the plain reader accepts; other prologs are tried further down.
std::string wrapped(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// The bodies cover what the plain reader handles: each scalar kind, empty forms, white space kept
// in text, nesting, a duplicate key where the last value wins, the named entities, dates, the
// 64-bit limits, reals in several spellings including infinities, base64 data broken by white
// space, and unsorted keys.
TEST(PlainXMLPropertyListTest, ReadsWhatLibplistReads) {
    const struct {
        const char* label;
        const char* body;
    } cases[] = {
        {"kinds", "<dict>\n\t<key>s</key>\n\t<string>text with \"quotes\" and ünïcode</string>\n"
                  "\t<key>i</key><integer>42</integer><key>n</key><integer>-17</integer>"
                  "<key>z</key><integer>0</integer><key>big</key><integer>999999999999999999</integer>"
                  "<key>r</key><real>0.1</real><key>w</key><real>2</real>"
                  "<key>m</key><real>-180.25</real><key>t</key><true/><key>f</key><false/></dict>"},
        {"empty texts and containers",
         "<dict><key></key><string></string><key>e</key><string/><key>d</key><dict/>"
         "<key>a</key><array/></dict>"},
        {"white space kept in texts", "<array><string>  two\n lines\t</string><string> </string></array>"},
        {"nesting", "<array><dict><key>x</key><array><array><integer>1</integer></array></array>"
                    "</dict><dict/></array>"},
        {"a key given twice keeps its last value",
         "<dict><key>k</key><string>first</string><key>k</key><string>last</string></dict>"},
        {"named entities", "<dict><key>a &amp; b</key><string>&lt;tag&gt; &quot;q&quot; "
                           "&apos;s &amp;amp;</string></dict>"},
        {"dates in whole seconds", "<array><date>2020-01-01T00:00:00Z</date>"
                                   "<date>1990-06-15T12:30:45Z</date></array>"},
        {"64-bit integers", "<array><integer>1234567890123456789</integer>"
                            "<integer>9223372036854775807</integer>"
                            "<integer>-9223372036854775808</integer></array>"},
        {"reals as written", "<array><real>1e3</real><real>1.0000000000000001e+300</real>"
                             "<real>-2.5e-300</real><real>+infinity</real>"
                             "<real>-infinity</real></array>"},
        {"data", "<dict><key>d</key><data>\n\tAAEC/+9h\n\tYQ==\n\t</data>"
                 "<key>e</key><data>\n\t</data><key>f</key><data>YWI=</data></dict>"},
        {"keys out of order", "<dict><key>b</key><integer>2</integer><key>a</key><integer>1</integer>"
                              "<key>c</key><integer>3</integer></dict>"},
    };
    for (const auto& c : cases)
        expectSameReading(wrapped(c.body), c.label);
    // A document with no declaration or document type must still be read directly.
    expectSameReading("<plist><dict><key>bare</key><true/></dict></plist>", "no prolog");
}

TEST(PlainXMLPropertyListTest, ReadsTheShippedListsAsLibplistDoes) {
    int lists = 0;
    // Walks the resource directory recursively and checks each .plist it finds.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(build_paths::resourcesDir())) {
        if (entry.path().extension() != ".plist")
            continue;
        const auto contents =
            platform::FileManager::defaultManager().contentsAtPath(entry.path());
        ASSERT_TRUE(contents.has_value()) << entry.path();
        expectSameReading(*contents, entry.path().string());
        ++lists;
    }
    // Keeps a wrong or empty resource path from passing with nothing read.
    EXPECT_GT(lists, 0);
}

TEST(PlainXMLPropertyListTest, LeavesEverythingElseToLibplist) {
    // Each body lies outside the plain reader's subset: references other than the named entities,
    // comments, CDATA, carriage returns, a scalar root, misplaced or valueless keys, numbers not
    // in plain decimal form or out of range, malformed base64, dates in other forms, non-empty
    // booleans, an unescaped '>', mismatched or unclosed tags, and trailing text.
    const char* const bodies[] = {
        "<dict><key>a</key><string>fish &#38; chips</string></dict>", // numeric reference
        "<dict><key>a</key><string>fish &and; chips</string></dict>", // unknown entity
        "<dict><key>a</key><string>fish & chips</string></dict>",     // bare ampersand
        "<dict><!-- note --><key>a</key><true/></dict>",              // comment
        "<array><string><![CDATA[x]]></string></array>",              // section
        "<dict><key>a</key><string>a\r\nb</string></dict>",           // carriage return
        "<string>alone</string>",                                     // no container at the top
        "<dict><key>a</key></dict>",                                  // key without a value
        "<array><key>a</key></array>",                                // key outside a dictionary
        "<array><integer>010</integer></array>",                      // octal to libplist
        "<array><integer>0x10</integer></array>",
        "<array><integer>+5</integer></array>",
        "<array><integer> 5</integer></array>",
        "<array><integer>9223372036854775808</integer></array>",      // does not fit
        "<array><integer>12345678901234567890</integer></array>",
        "<array><real>1e</real></array>",
        "<array><real>.5</real></array>",
        "<array><real>1.</real></array>",
        "<array><real>nan</real></array>",
        "<array><data>AAE</data></array>",                             // unpadded
        "<array><data>AA=A</data></array>",
        "<array><data>AA==AAAA</data></array>",
        "<array><data>AA*A</data></array>",
        "<array><date>2020-1-01T00:00:00Z</date></array>",             // not as written
        "<array><true></true></array>",
        "<array><string>a > b</string></array>",
        "<array></dict>",
        "<array>",
        "<dict><key>a</key><true/></dict> trailing",
    };
    for (const char* body : bodies) {
        const std::string document = wrapped(body);
        EXPECT_FALSE(platform::readPlainXMLPropertyList(document, kDepth).has_value()) << body;
        std::string whyDirect;
        std::string whyGeneral;
        // The unaltered document goes through fromPropertyList and must reach the same outcome and
        // error text as the commented copy, so falling back from the plain reader changes nothing
        // a caller sees.
        const auto direct = Value::fromPropertyList(document, &whyDirect);
        const auto general = Value::fromPropertyList(throughLibplist(document), &whyGeneral);
        EXPECT_EQ(direct.has_value(), general.has_value()) << body;
        EXPECT_EQ(whyDirect, whyGeneral) << body;
        // Values are compared only when both succeed; when both fail, the matching messages above
        // are the check.
        if (direct && general)
            EXPECT_EQ(direct->toPropertyList(PropertyListFormat::XML),
                      general->toPropertyList(PropertyListFormat::XML))
                << body;
    }
    // A declaration or document type other than the usual ones (libplist minds their quotes).
    for (const char* prolog : {"<?xml versio\"n=1.0?>", "<?xml version='1.0'?>", "<!DOCTYPE plist>"})
        EXPECT_FALSE(platform::readPlainXMLPropertyList(
                         std::string(prolog) + "<plist version=\"1.0\"><dict/></plist>", kDepth)
                         .has_value())
            << prolog;
    // Nesting beyond the limit is left to the general reader, which refuses it.
    std::string deep;
    // 600 nested arrays exceed the kDepth of 512.
    for (int i = 0; i < 600; ++i)
        deep += "<array>";
    for (int i = 0; i < 600; ++i)
        deep += "</array>";
    EXPECT_FALSE(platform::readPlainXMLPropertyList(wrapped(deep), kDepth).has_value());
    // No error string is passed here; only the refusal matters.
    EXPECT_FALSE(Value::fromPropertyList(wrapped(deep)).has_value());
}

} // namespace
