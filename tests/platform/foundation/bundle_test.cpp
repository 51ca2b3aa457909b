/*
 * Tests strings-table parsing and Bundle lookups over a folder built in a fresh temporary
 * directory. The strings tests pass text straight to parseStringsTable and check comments,
 * escapes, bare words, skipped bad entries and duplicate keys. BundleTest's fixture writes an
 * Info.plist, a strings table and resources in subfolders before each test. Those tests check info
 * keys, resource search by name and type, the fallback for localized strings, the encodings a
 * table may use, and repointing the main bundle.
 */
#include "BuildPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using foundation_test::ScopedEnv;
using foundation_test::TempDir;
using foundation_test::writeFile;
using platform::Bundle;
using platform::parseStringsTable;
using platform::Value;

namespace fs = std::filesystem;

namespace {

// The raw string keeps every backslash as typed, so each escape is decoded by the table parser,
// not by the compiler.
TEST(StringsTableTest, ParsesCommentsEscapesAndBareWords) {
    const char* text = R"(/* Interface texts.
   "commented.out" = "no"; */
// "line.comment" = "no";
"msg.plain" = "Plain text";
"msg.escapes" = "Say \"hi\"\tthen\\leave";
"msg.newline" = "one\ntwo";
"msg.literal" = "keep \\n as typed";
"msg.unicode" = "caf\u00e9 \U263A \ud83d\ude00";
"msg.octal" = "A\101";
"msg.utf8" = "Zoë — 電話";
bare.key = bareValue;
"msg.spaced"   =
    "across lines" ;
"msg.multi" = "first
second";
"msg.same";
"msg.comment.between" /* note */ = /* note */ "ok"; // trailing
"msg.empty" = "";
)";
    const auto table = parseStringsTable(text);
    // msg.octal shows \101, octal 65, read as the letter A. msg.same shows that an entry with only
    // a key maps to the key itself.
    const std::vector<std::pair<std::string_view, std::string_view>> expected = {
        {"msg.plain", "Plain text"},
        {"msg.escapes", "Say \"hi\"\tthen\\leave"},
        {"msg.newline", "one\ntwo"},
        {"msg.literal", "keep \\n as typed"},
        {"msg.unicode", "café ☺ 😀"},
        {"msg.octal", "AA"},
        {"msg.utf8", "Zoë — 電話"},
        {"bare.key", "bareValue"},
        {"msg.spaced", "across lines"},
        {"msg.multi", "first\nsecond"},
        {"msg.same", "msg.same"},
        {"msg.comment.between", "ok"},
        {"msg.empty", ""},
    };
    // entries() is compared with the sorted list, so it must return the entries ordered by key,
    // whatever their order in the file.
    auto sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(table.entries(), sorted);
}

// A missing semicolon drops only that entry: parsing resumes at the next key, as good.2 shows.
TEST(StringsTableTest, MalformedEntriesAreSkippedAndTheRestKept) {
    const char* text = R"("good.1" = "one";
"missing.semicolon" = "x"
"good.2" = "two";
"missing.equals" "y";
= "no key";
"no.value" = ;
"good.3" = "three";
"unterminated" = "never closed;
)";
    const auto table = parseStringsTable(text);
    // Only the three good entries survive, and the unterminated value at the end must not swallow
    // any entry already kept.
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.find("good.1"), "one");
    EXPECT_EQ(table.find("good.2"), "two");
    EXPECT_EQ(table.find("good.3"), "three");
    EXPECT_EQ(table.find("missing.semicolon"), std::nullopt);
    // Empty input, an unclosed comment and a value ending in a lone backslash each give an empty
    // table rather than an error.
    EXPECT_TRUE(parseStringsTable("").empty());
    EXPECT_TRUE(parseStringsTable("/* never closed").empty());
    EXPECT_TRUE(parseStringsTable("\"a\" = \"b\\").empty());
}

// Lookups must match whole keys only, so the prefix a.fir and the key zz, which sorts past every
// key, both give nullopt.
TEST(StringsTableTest, KeysInAnyOrderAreFoundAndTheLastOfTwinsHolds) {
    const auto table = parseStringsTable(R"("z.last" = "Z";
"a.first" = "A";
"m.twice" = "old";
"b.escaped" = "\u00e9";
"m.twice" = "new\tvalue";
"a" = "short";
)");
    // Five, not six, because the second m.twice replaces the first.
    EXPECT_EQ(table.size(), 5u);
    EXPECT_EQ(table.find("m.twice"), "new\tvalue");
    EXPECT_EQ(table.find("b.escaped"), "é");
    EXPECT_EQ(table.find("a"), "short");
    EXPECT_EQ(table.find("z.last"), "Z");
    EXPECT_EQ(table.find("a.fir"), std::nullopt);
    EXPECT_EQ(table.find("zz"), std::nullopt);
}

// The fixture builds the bundle folder inside its TempDir before each test, and the folder is
// removed when the fixture ends.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Value info;
        info.setObject("CFBundleName", Value("Lumiq Test"));
        info.setObject("CFBundleIdentifier", Value("com.example.test"));
        info.setObject("CompanyName", Value("Example"));
        // Info.plist is written with Value's own property-list output, so the tests read back what
        // the program itself writes.
        writeFile(dir / "Info.plist", info.toPropertyList());
        // The file gets a doubled backslash before n, which the parser turns into one backslash
        // and a plain n. The placeholder is kept as typed, as the lookup test expects.
        writeFile(dir / "Messages.strings", "\"msg.hello\" = \"Hello\\\\n${PRODUCT_NAME}\";\n");
        // Files at the top level and in the images, sounds and html subfolders give the
        // resource-search cases something to find at each depth.
        writeFile(dir / "brand.plist", "x");
        writeFile(dir / "images" / "logo.svg", "svg");
        writeFile(dir / "images" / "logo.png", "png");
        writeFile(dir / "sounds" / "ring.wav", "wav");
        writeFile(dir / "html" / "chat.html", "html");
        writeFile(dir / "README", "plain");
    }
    TempDir dir;
};

TEST_F(BundleTest, ReadsTheInfoDictionary) {
    Bundle bundle(dir.path());
    EXPECT_EQ(bundle.bundleName(), "Lumiq Test");
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.test");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CompanyName").stringValue(), "Example");
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("Missing").isNull());
    EXPECT_EQ(bundle.resourcePath(), dir.path());

    // A bundle over a missing folder still answers, with an empty dictionary and empty names.
    Bundle empty(dir / "nowhere");
    EXPECT_TRUE(empty.infoDictionary().isDictionary());
    EXPECT_EQ(empty.bundleName(), "");
}

TEST_F(BundleTest, FindsResourcesByNameAndType) {
    Bundle bundle(dir.path());
    // An empty type matches any extension, and a leading dot in the type is accepted. When
    // logo.svg and logo.png share a name, the png is returned. A name may include a subfolder, and
    // folders such as images are found too.
    const struct {
        const char* name;
        const char* type;
        std::optional<fs::path> expected;
    } cases[] = {
        {"brand", "plist", dir / "brand.plist"},
        {"brand.plist", "", dir / "brand.plist"},
        {"brand", "", dir / "brand.plist"},
        {"logo", "svg", dir / "images" / "logo.svg"},
        {"logo", ".png", dir / "images" / "logo.png"},
        {"logo", "", dir / "images" / "logo.png"},
        {"ring", "wav", dir / "sounds" / "ring.wav"},
        {"chat", "html", dir / "html" / "chat.html"},
        {"README", "", dir / "README"},
        {"images", "", dir / "images"},
        {"html/chat", "html", dir / "html" / "chat.html"},
        {"logo", "gif", std::nullopt},
        {"missing", "", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.type);
        EXPECT_EQ(bundle.pathForResource(c.name, c.type), c.expected);
    }
}

TEST_F(BundleTest, LocalizedStringsFallBackToTheGivenValue) {
    Bundle bundle(dir.path());
    // The backslash-n and the placeholder come back as the file stored them, without expansion.
    EXPECT_EQ(bundle.localizedStringForKey("msg.hello", "*|default|*", "Messages"),
              "Hello\\n${PRODUCT_NAME}");
    // A missing key gives the default. With an empty default it gives the key itself, and a
    // missing table also falls back to the default.
    EXPECT_EQ(bundle.localizedStringForKey("msg.absent", "*|default|*", "Messages"), "*|default|*");
    EXPECT_EQ(bundle.localizedStringForKey("msg.absent", "", "Messages"), "msg.absent");
    EXPECT_EQ(bundle.localizedStringForKey("msg.hello", "fallback", "NoSuchTable"), "fallback");
}

TEST_F(BundleTest, StringTablesMayBeUtf16OrPropertyLists) {
    // "k" = "é☺"; as UTF-16 little-endian with a byte-order mark.
    const std::u16string text = u"\"k\" = \"\u00e9\u263a\";\n";
    // FF FE is the little-endian byte-order mark, and each UTF-16 unit then follows low byte
    // first.
    std::string bytes = "\xff\xfe";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xff);
        bytes += static_cast<char>(unit >> 8);
    }
    writeFile(dir / "Utf16.strings", bytes);
    // A table may also be a property-list dictionary, written here by Value.
    writeFile(dir / "Plist.strings",
              Value(Value::Dictionary{{"k", Value("from plist")}}).toPropertyList());
    // UTF-8 with a byte-order mark, which must not become part of the first key.
    writeFile(dir / "Bom.strings", "\xef\xbb\xbf\"k\" = \"bom\";");
    Bundle bundle(dir.path());
    EXPECT_EQ(bundle.localizedStringForKey("k", "", "Utf16"), "é☺");
    EXPECT_EQ(bundle.localizedStringForKey("k", "", "Plist"), "from plist");
    EXPECT_EQ(bundle.localizedStringForKey("k", "", "Bom"), "bom");
}

// mainBundle returns the same object throughout: setMainBundlePath changes where it reads, not
// which object callers hold. The path is put back to the build's resources so later tests see the
// usual main bundle.
TEST_F(BundleTest, MainBundleCanBeRepointedAndKeepsItsIdentity) {
    Bundle& main = Bundle::mainBundle();
    Bundle::setMainBundlePath(dir.path());
    EXPECT_EQ(&main, &Bundle::mainBundle());
    EXPECT_EQ(main.bundleName(), "Lumiq Test");
    Bundle::setMainBundlePath(build_paths::resourcesDir());
    EXPECT_EQ(Bundle::mainBundle().bundlePath(), fs::path(build_paths::resourcesDir()));
}

} // namespace
