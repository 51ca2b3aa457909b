/*
 * Exercises the platform Value type end to end: how each kind coerces to numbers, text and truth
 * values, how lookups and writes behave on misses and on the wrong kind, equality, deep copies and
 * descriptions, and round trips through XML and binary property lists, both in memory and through
 * files. Table-driven tests loop over their rows under SCOPED_TRACE so that a failure names its
 * row. Binary inputs are also built by hand with the bplist helpers, to reach malformed and
 * shared-object shapes the writer never produces. Each refusal is matched against a phrase in the
 * reason string the reader fills in.
 */
#include "platform/foundation/BinaryPlistBytes.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/PlainXMLPropertyListReader.h"
#include "platform/foundation/Value.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using platform::Date;
using platform::PropertyListFormat;
using platform::Value;

namespace {

// One row of the coercion table: a value and what each accessor should answer for it. floatValue
// has no column of its own; it is checked against doubleValue narrowed to float.
struct Coercion {
    const char* label;
    Value value;
    double doubleValue;
    int intValue;
    std::int64_t integerValue;
    bool boolValue;
    const char* stringValue;
};

// Object subclass with a fixed description. It separates a handle's own description from the
// default class-and-address form, and two instances show that handles compare by identity rather
// than by text.
class Named : public platform::Object {
public:
    std::string description() const override { return "named"; }
};

// The string rows show the reading rules: leading whitespace is skipped and the longest numeric
// prefix is read, so "-1.5e2px" gives -150 as a double but -1 as an integer, and "2e" keeps 2
// because its exponent has no digits. For truth, the rows expect YES or true, or a nonzero digit
// after any sign and zeros: "000" is false and "  -007" true. ".25" is false even though it reads
// as 0.25.
TEST(ValueTest, CoercionsBetweenNumbersStringsAndTruthValues) {
    const Coercion cases[] = {
        {"null", Value(), 0, 0, 0, false, ""},
        {"true", Value(true), 1, 1, 1, true, "1"},
        {"false", Value(false), 0, 0, 0, false, "0"},
        {"integer", Value(42), 42, 42, 42, true, "42"},
        {"negative integer", Value(-7), -7, -7, -7, true, "-7"},
        {"wide integer saturates as int", Value(5000000000LL), 5e9, INT_MAX, 5000000000LL, true,
         "5000000000"},
        {"real", Value(0.5), 0.5, 0, 0, true, "0.5"},
        {"whole real", Value(1.0), 1, 1, 1, true, "1"},
        {"negative real truncates", Value(-2.75), -2.75, -2, -2, true, "-2.75"},
        {"leading blanks then number", Value("  3.5abc"), 3.5, 3, 3, true, "  3.5abc"},
        {"no number", Value("abc"), 0, 0, 0, false, "abc"},
        {"signed with exponent", Value("-1.5e2px"), -150, -1, -1, true, "-1.5e2px"},
        {"exponent without digits", Value("2e"), 2, 2, 2, true, "2e"},
        {"leading dot", Value(".25"), 0.25, 0, 0, false, ".25"},
        {"YES", Value("YES"), 0, 0, 0, true, "YES"},
        {"true text", Value("true"), 0, 0, 0, true, "true"},
        {"NO", Value("NO"), 0, 0, 0, false, "NO"},
        {"zeros then digit", Value("  -007"), -7, -7, -7, true, "  -007"},
        {"only zeros", Value("000"), 0, 0, 0, false, "000"},
        {"tab and newline blanks", Value("\t\n 12"), 12, 12, 12, true, "\t\n 12"},
        {"huge text integer saturates", Value("99999999999999999999"), 1e20, INT_MAX, LLONG_MAX,
         true, "99999999999999999999"},
        {"array", Value(Value::Array{Value(1)}), 0, 0, 0, false, ""},
        {"data", Value(Value::Data{1, 2}), 0, 0, 0, false, ""},
    };
    // intValue saturates at INT_MAX while integerValue keeps 64 bits, as the wide-integer and
    // huge-text rows show; collections and data answer zero, false and empty text.
    for (const Coercion& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.doubleValue);
        EXPECT_FLOAT_EQ(c.value.floatValue(), static_cast<float>(c.doubleValue));
        EXPECT_EQ(c.value.intValue(), c.intValue);
        EXPECT_EQ(c.value.integerValue(), c.integerValue);
        EXPECT_EQ(c.value.boolValue(), c.boolValue);
        EXPECT_EQ(c.value.stringValue(), c.stringValue);
    }
}

TEST(ValueTest, RealsDescribeThemselvesInTheShortestRoundTripForm) {
    const std::pair<double, const char*> cases[] = {
        {0.5, "0.5"}, {1.0, "1"}, {0.1, "0.1"}, {-3.25, "-3.25"}, {1.0 / 3.0, "0.3333333333333333"},
    };
    for (const auto& [real, text] : cases) {
        EXPECT_EQ(Value(real).description(), text);
        // std::stod of the description must give back the exact double, not merely a close one, so
        // the shortest form may never drop a needed digit.
        EXPECT_EQ(std::stod(Value(real).description()), real);
    }
}

// Lookups never fail on a miss: a missing key, an index past the end, or a subscript on a string
// all answer null, so a chain of subscripts can go on without checks and still coerce to zero.
TEST(ValueTest, MissesAnswerNullAllTheWayDownAChain) {
    Value brand;
    brand.setObject("A", Value(Value::Dictionary{{"B", Value("2.5")}}));
    EXPECT_FLOAT_EQ(brand["A"]["B"].floatValue(), 2.5f);
    EXPECT_TRUE(brand["A"]["missing"]["deeper"].isNull());
    EXPECT_EQ(brand["A"]["missing"].floatValue(), 0.0f);
    EXPECT_TRUE(brand[3].isNull());
    EXPECT_TRUE(Value("text")["key"].isNull());
    // Compared by address: a miss returns a reference to the one shared object from Value::null(),
    // not a fresh value.
    EXPECT_EQ(&brand["nothing"], &Value::null());
    EXPECT_EQ(Value(Value::Array{Value(1), Value(2)})[1].intValue(), 2);
    EXPECT_TRUE(Value(Value::Array{Value(1)})[1].isNull());
    // A null C string and an empty object handle both build a null value rather than an empty
    // string or an object.
    EXPECT_TRUE(Value(static_cast<const char*>(nullptr)).isNull());
    EXPECT_TRUE(Value(Value::ObjectHandle()).isNull());
}

TEST(ValueTest, WritingTurnsNullIntoCollectionsButLeavesOtherTypesAlone) {
    Value dictionary;
    // setObject on a null value first turns it into an empty dictionary, as isDictionary then
    // shows.
    dictionary.setObject("k", Value(1));
    EXPECT_TRUE(dictionary.isDictionary());
    // Setting a key that is already there replaces its value, so count stays at one.
    dictionary.setObject("k", Value(2));
    EXPECT_EQ(dictionary.count(), 1u);
    EXPECT_EQ(dictionary["k"].intValue(), 2);
    dictionary.removeObjectForKey("k");
    // Removing a key that is not there changes nothing and does not fail.
    dictionary.removeObjectForKey("absent");
    EXPECT_EQ(dictionary.count(), 0u);

    Value array;
    // append on a null value turns it into an array first, as setObject does for dictionaries.
    array.append(Value("a"));
    array.append(Value("b"));
    EXPECT_TRUE(array.isArray());
    EXPECT_EQ(array.count(), 2u);

    Value text("t");
    // On a string, neither setObject nor append changes anything, as the equality after both calls
    // shows.
    text.setObject("k", Value(1));
    text.append(Value(1));
    EXPECT_EQ(text, Value("t"));
}

// Numbers compare by value whatever their kind, and true equals 1. A numeric string never equals a
// number, and null never equals zero.
TEST(ValueTest, NumbersCompareByValueAcrossKinds) {
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_NE(Value(1), Value(1.5));
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_NE(Value(), Value(0));
    EXPECT_EQ(Value(Value::Array{Value("a"), Value(2)}), Value(Value::Array{Value("a"), Value(2)}));
    auto object = std::make_shared<Named>();
    // Handles compare by the object they point to: both Named instances describe themselves the
    // same, yet the two different objects are unequal.
    EXPECT_EQ(Value(Value::ObjectHandle(object)), Value(Value::ObjectHandle(object)));
    EXPECT_NE(Value(Value::ObjectHandle(object)),
              Value(Value::ObjectHandle(std::make_shared<Named>())));
}

// Copying a value copies its nested collections too: appending through the copy's mutable
// dictionary leaves the original's list at one element.
TEST(ValueTest, CopiesAreDeep) {
    Value original;
    original.setObject("list", Value(Value::Array{Value(1)}));
    Value copy = original;
    copy.mutableDictionary()->at("list").append(Value(2));
    EXPECT_EQ(original["list"].count(), 1u);
    EXPECT_EQ(copy["list"].count(), 2u);
}

// Collections print in the old-style text form: one item per line, indented four spaces per level,
// and dictionary entries as "key = value;" in key order (list before name). Strings are quoted
// when they hold a space, as "b c" is.
TEST(ValueTest, DescriptionsOfCollectionsUseTheOldStyleForm) {
    Value array(Value::Array{Value("a"), Value("b c"), Value(1)});
    EXPECT_EQ(array.description(), "(\n    a,\n    \"b c\",\n    1\n)");

    Value nested;
    nested.setObject("name", Value("Ann"));
    nested.setObject("list", Value(Value::Array{Value(0.5)}));
    EXPECT_EQ(nested.description(), "{\n    list = (\n        0.5\n    );\n    name = Ann;\n}");

    EXPECT_EQ(Value(Value::Array{}).description(), "(\n)");
    // Five bytes print as 0102abcd followed by ef: a space goes after every fourth byte.
    EXPECT_EQ(Value(Value::Data{0x01, 0x02, 0xab, 0xcd, 0xef}).description(), "<0102abcd ef>");
    // A Date of zero seconds is the reference date, printed in UTC with a +0000 offset.
    EXPECT_EQ(Value(Date{0}).description(), "2001-01-01 00:00:00 +0000");
    EXPECT_EQ(Value().description(), "(null)");
    EXPECT_EQ(Value(Value::ObjectHandle(std::make_shared<Named>())).description(), "named");
}

// Only the brackets, the class name and a 0x address are checked, because the address differs from
// run to run.
TEST(ValueTest, ObjectsDescribeThemselvesByClassAndAddress) {
    platform::Object plain;
    const std::string text = plain.description();
    EXPECT_EQ(text.front(), '<');
    EXPECT_EQ(text.back(), '>');
    EXPECT_NE(text.find("platform::Object"), std::string::npos);
    EXPECT_NE(text.find("0x"), std::string::npos);
}

TEST(ValueTest, DatesConvertToAndFromUnixTime) {
    // 978307200 is the Unix time of the reference date, as this line asserts, so one day later
    // adds 86400 to the Unix time.
    EXPECT_DOUBLE_EQ(Date::fromUnixTime(978307200.0).secondsSinceReferenceDate, 0.0);
    EXPECT_DOUBLE_EQ(Date{86400}.unixTime(), 978307200.0 + 86400);
    const double now = static_cast<double>(std::time(nullptr));
    // Date::now is compared with the system clock to within two seconds, allowing for the time
    // between the two reads.
    EXPECT_NEAR(Date::now().unixTime(), now, 2.0);
    // A date past any calendar describes itself as nothing instead of overflowing.
    for (double seconds : {1.9e129, -1.9e129, 1e300, 0x1p63}) {
        // SCOPED_TRACE prints the seconds, so a failure shows which of the four values went wrong.
        SCOPED_TRACE(seconds);
        EXPECT_EQ(Value(Date{seconds}).description(), "");
    }
}

// Builds a dictionary holding one entry of every kind the writers keep, with edge values: both
// 64-bit integer extremes, non-ASCII and markup characters, empty string, data and containers, and
// dates on both sides of the reference date. Some tests call it more than once and compare the
// results, so it must build the same tree each time.
Value sampleTree() {
    Value root;
    root.setObject("string", Value("plain"));
    root.setObject("unicode", Value("Zoë — 電話 ☎ <&> \"quoted\""));
    root.setObject("empty", Value(""));
    root.setObject("negative", Value(-42));
    // The lowest and highest 64-bit integers check that neither format narrows the integer kind at
    // either end.
    root.setObject("lowest", Value(static_cast<long long>(INT64_MIN)));
    root.setObject("highest", Value(static_cast<long long>(INT64_MAX)));
    root.setObject("zero", Value(0));
    root.setObject("real", Value(0.1));
    root.setObject("negativeReal", Value(-1234.5));
    root.setObject("yes", Value(true));
    root.setObject("no", Value(false));
    root.setObject("data", Value(Value::Data{0x00, 0xff, 0x10, 0x80}));
    root.setObject("emptyData", Value(Value::Data{}));
    root.setObject("date", Value(Date{123456789}));
    // -31536000 seconds is 365 days before the reference date, which the XML test below writes as
    // 2000-01-02.
    root.setObject("pastDate", Value(Date{-31536000}));
    Value inner;
    inner.setObject("list", Value(Value::Array{Value(1), Value("two"), Value(Value::Array{})}));
    inner.setObject("deeper", Value(Value::Dictionary{{"leaf", Value(3.5)}}));
    root.setObject("nested", inner);
    root.setObject("emptyDictionary", Value(Value::Dictionary{}));
    return root;
}

// Runs each round-trip test once per format, and GetParam gives the format for that run.
class PropertyListRoundTrip : public ::testing::TestWithParam<PropertyListFormat> {};

TEST_P(PropertyListRoundTrip, KeepsEveryTypeAndValue) {
    const Value tree = sampleTree();
    const std::string bytes = tree.toPropertyList(GetParam());
    ASSERT_FALSE(bytes.empty());
    // rfind at position 0 tests for the bplist00 prefix, so the test can tell which writer ran.
    const bool binary = bytes.rfind("bplist00", 0) == 0;
    EXPECT_EQ(binary, GetParam() == PropertyListFormat::Binary);

    auto back = Value::fromPropertyList(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, tree);
    // Equality of numbers crosses kinds, so check the kinds survived too.
    EXPECT_EQ((*back)["negative"].type(), Value::Type::Integer);
    // integerValue reads the value as 64 bits, so an exact INT64_MIN shows that the full range
    // survived the trip.
    EXPECT_EQ((*back)["lowest"].integerValue(), INT64_MIN);
    EXPECT_EQ((*back)["real"].type(), Value::Type::Real);
    EXPECT_EQ((*back)["yes"].type(), Value::Type::Bool);
    EXPECT_EQ((*back)["nested"]["list"][1].stringValue(), "two");
}

// Nulls and object handles have no property-list form. The entry holding an object is dropped, so
// two entries come back, and the null inside the array is skipped, leaving only its string.
TEST_P(PropertyListRoundTrip, LeavesOutNullsAndObjects) {
    Value tree;
    tree.setObject("kept", Value(1));
    tree.setObject("object", Value(Value::ObjectHandle(std::make_shared<Named>())));
    tree.setObject("list", Value(Value::Array{Value(), Value("x")}));
    auto back = Value::fromPropertyList(tree.toPropertyList(GetParam()));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->count(), 2u);
    EXPECT_TRUE((*back)["object"].isNull());
    EXPECT_EQ((*back)["list"], Value(Value::Array{Value("x")}));
}

// The lambda names each instance XML or Binary, so test names show the format instead of an index.
INSTANTIATE_TEST_SUITE_P(Formats, PropertyListRoundTrip,
                         ::testing::Values(PropertyListFormat::XML, PropertyListFormat::Binary),
                         [](const auto& info) {
                             return info.param == PropertyListFormat::XML ? "XML" : "Binary";
                         });

TEST(ValueTest, BinaryDatesKeepTheirFractionOnBothSidesOfTheReferenceDate) {
    // One fraction after the reference date and one before it; each must come back within a
    // microsecond.
    for (double seconds : {12345.5, -100.25}) {
        Value tree(Value::Array{Value(Date{seconds})});
        auto back = Value::fromPropertyList(tree.toPropertyList(PropertyListFormat::Binary));
        ASSERT_TRUE(back.has_value());
        // date() answers a null pointer when the value is not a date, so it is checked before
        // being dereferenced.
        ASSERT_NE((*back)[0].date(), nullptr);
        EXPECT_NEAR((*back)[0].date()->secondsSinceReferenceDate, seconds, 1e-6);
    }
}

// XML lists write a date as calendar text with as much of the second as it has, and read it
// back exactly: fractions on both sides of the reference date, years past 9999 and before 1.
// The text other readers know (whole seconds, four-digit years) stays as it was.
TEST(ValueTest, XmlDatesAreWrittenAsCalendarTextAndReadBackExactly) {
    const struct {
        double seconds;
        std::string text;
    } cases[] = {
        {0, "2001-01-01T00:00:00Z"},
        {-31536000, "2000-01-02T00:00:00Z"},
        {3e9, "2096-01-25T05:20:00Z"},
        {0.5, "2001-01-01T00:00:00.5Z"},
        {-0.25, "2000-12-31T23:59:59.75Z"},
        {1e9 + 0.125, "2032-09-09T01:46:40.125Z"},
        {1e-300, "2001-01-01T00:00:00." + std::string(299, '0') + "1Z"},
        {-1e-300, "2000-12-31T23:59:59." + std::string(300, '9') + "Z"},
        {1.0 / 3, "2001-01-01T00:00:00.3333333333333333Z"},
        {4e17, "+12675497403-09-23T15:06:40Z"},
        {-6.4e10, "-0028-12-03T06:13:20Z"},
    };
    // Beside every other kind the writer writes, so that the list is read back by the same
    // reader whatever else it holds.
    const Value others(Value::Dictionary{
        {"photo", Value(Value::Data{0, 1, 2, 250, 251})},
        {"smallest", Value(std::numeric_limits<long long>::min())},
        {"huge", Value(1e300)},
        {"endless", Value(-std::numeric_limits<double>::infinity())}});
    // Each date goes into a copy of the others dictionary, is written as XML, is found there as
    // literal date text, and is read back and compared exactly, with no tolerance.
    for (const auto& c : cases) {
        Value tree = others;
        tree.setObject("when", Value(Date{c.seconds}));
        const std::string xml = tree.toPropertyList(PropertyListFormat::XML);
        // Streaming xml after each check prints the whole list when that check fails.
        EXPECT_NE(xml.find("<date>" + c.text + "</date>"), std::string::npos) << xml;
        const auto back = Value::fromPropertyList(xml);
        ASSERT_TRUE(back) << xml;
        ASSERT_NE((*back)["when"].date(), nullptr) << xml;
        // Exact equality means the written text must hold every digit the double needs: 1e-300
        // needs 299 zeros before its one digit.
        EXPECT_EQ((*back)["when"].date()->secondsSinceReferenceDate, c.seconds) << xml;
        EXPECT_TRUE(*back == tree) << xml;
    }
    // Each text breaks one rule: a day that February 2001 lacks, hour 24, a plus sign on a
    // four-digit year, year minus zero, a dot with no fraction digits, and a one-digit month.
    // readPropertyListDate must answer empty for every one of them.
    for (const char* text : {"2001-02-29T00:00:00Z", "2001-01-01T24:00:00Z", "+2001-01-01T00:00:00Z",
                             "-0000-01-01T00:00:00Z", "2001-01-01T00:00:00.Z", "2001-1-01T00:00:00Z"})
        EXPECT_FALSE(platform::readPropertyListDate(text)) << text;
}

TEST(ValueTest, ReadsHandWrittenXml) {
    // A hand-written list: the character reference &#233; must become UTF-8 é, and &amp; a plain
    // ampersand.
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
    <key>Width</key><integer>-12</integer>
    <key>Alpha</key><real>0.75</real>
    <key>Name</key><string>Caf&#233; &amp; bar</string>
    <key>On</key><true/>
</dict>
</plist>)";
    // fromPropertyList also accepts a string_view; the raw literal is passed that way.
    auto value = Value::fromPropertyList(std::string_view(xml));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ((*value)["Width"].integerValue(), -12);
    EXPECT_DOUBLE_EQ((*value)["Alpha"].doubleValue(), 0.75);
    EXPECT_EQ((*value)["Name"].stringValue(), "Café & bar");
    EXPECT_TRUE((*value)["On"].boolValue());
}

// Every case must fail outright rather than yield a partial value: empty input, text of neither
// format, XML cut short or with an unclosed dict, junk after a binary header, a truncated binary
// list, and four zero bytes.
TEST(ValueTest, MalformedBytesAreNotAPropertyList) {
    // The first 40 bytes of a real binary list keep a valid header while the rest of the list is
    // gone.
    const std::string truncatedBinary =
        sampleTree().toPropertyList(PropertyListFormat::Binary).substr(0, 40);
    const std::string cases[] = {
        "",
        "not a plist at all",
        "<?xml version=\"1.0\"?><plist><dict><key>a</key>",
        "<plist><dict><key>a</key><integer>1</integer></plist>",
        "bplist00garbage",
        truncatedBinary,
        std::string("\0\0\0\0", 4),
        // Latin-1 text in an XML list: the writer would alter it, so it is refused on reading.
        "<plist><dict><key>name</key><string>Zo\xeb</string></dict></plist>",
        "<plist><dict><key>\xc0\xaf</key><string>overlong</string></dict></plist>",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(Value::fromPropertyList(bytes).has_value());
    }
}

TEST(ValueTest, TextIsCheckedForUtf8WhereverTheBadBytesLie) {
    // Long runs of ASCII are checked several bytes at a time: a character of two, three or
    // four bytes, and bytes that are no UTF-8, at every place of a string and its alignment.
    const auto list = [](const std::string& text) {
        return "<plist><dict><key>k</key><string>" + text + "</string></dict></plist>";
    };
    // Well-formed characters that must come back unchanged wherever they are placed.
    const std::string good[] = {"\xc3\xab", "\xe2\x82\xac", "\xf0\x9f\x93\x9e"};
    // Byte runs that are not valid UTF-8; each must be refused with a reason naming UTF-8.
    const std::string bad[] = {"\xeb", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xff"};
    // Inserting at every offset from 0 through 17 into seventeen letters puts the bytes at each
    // position and alignment of the multi-byte checks, including the very end of the string.
    for (std::size_t at = 0; at <= 17; ++at) {
        for (const auto& character : good) {
            std::string text(17, 'a');
            text.insert(at, character);
            const auto value = Value::fromPropertyList(list(text));
            ASSERT_TRUE(value.has_value()) << at;
            EXPECT_EQ((*value)["k"].stringValue(), text) << at;
        }
        for (const auto& bytes : bad) {
            std::string text(17, 'a');
            text.insert(at, bytes);
            // whyNot receives the reader's reason; it must mention UTF-8 so that the refusal is
            // known to have the right cause.
            std::string whyNot;
            EXPECT_FALSE(Value::fromPropertyList(list(text), &whyNot).has_value()) << at;
            EXPECT_NE(whyNot.find("UTF-8"), std::string::npos) << whyNot;
        }
    }
    // Bad bytes after the closing plist tag must be found as well, so the check covers the whole
    // input and not only string contents.
    for (const auto& bytes : bad) {
        std::string whyNot;
        EXPECT_FALSE(Value::fromPropertyList(list("abc") + bytes, &whyNot).has_value());
        EXPECT_NE(whyNot.find("UTF-8"), std::string::npos) << "at the very end: " << whyNot;
    }
}

namespace bplist = foundation_test::bplist;

// Lists the format allows but no reader may trust: each is refused with its reason, none
// aborts or reads outside the bytes (the sanitizers watch the latter).
TEST(ValueTest, MalformedBinaryListsAreRefusedWithAReason) {
    const double inf = std::numeric_limits<double>::infinity();
    // 600 arrays, each holding the next and ending in a string: a chain deeper than the reader
    // accepts.
    std::vector<std::string> nested;
    for (int i = 0; i < 600; ++i)
        nested.push_back(bplist::array({i + 1}, 2));
    nested.push_back(bplist::ascii("leaf"));
    // Thirty levels of [previous, previous]: a few hundred bytes that would be 2^30 copies.
    std::vector<std::string> doubling{bplist::ascii("x")};
    for (int i = 1; i <= 30; ++i)
        doubling.push_back(bplist::array({i - 1, i - 1}));
    // Overwriting the list's final byte makes it point to an offset table outside its bytes, which
    // must be refused with a reason naming the offset table.
    std::string tableOutside = bplist::list({bplist::ascii("x")});
    tableOutside[tableOutside.size() - 1] = '\x7f';
    std::string objectOutside = bplist::list({bplist::ascii("x")});
    objectOutside[10] = '\x60'; // the offset table's one entry points into the trailer
    const struct {
        const char* label;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"UTF-16 key with a NUL", bplist::nulInKey(), "NUL"},
        {"ASCII key with a NUL",
         bplist::list(
             {bplist::entry(1, 2), bplist::ascii(std::string("a\0b", 3)), bplist::ascii("v")}),
         "NUL"},
        {"NaN date", bplist::nanDate(), "date"},
        {"infinite date", bplist::list({bplist::array({1}), bplist::date(inf)}), "date"},
        {"minus infinite date", bplist::list({bplist::array({1}), bplist::date(-inf)}), "date"},
        {"date beyond any calendar", bplist::list({bplist::array({1}), bplist::date(1e300)}),
         "beyond any calendar"},
        {"array holding itself", bplist::list({bplist::array({0})}), "contains itself"},
        {"two arrays holding each other", bplist::list({bplist::array({1}), bplist::array({0})}),
         "contains itself"},
        {"reference past the objects", bplist::list({bplist::array({5})}), "beyond"},
        {"top object past the objects", bplist::list({bplist::ascii("x")}, 3), "top object"},
        {"offset table outside", tableOutside, "offset table"},
        {"object outside", objectOutside, "outside"},
        {"string longer than the list", bplist::list({bplist::marker(0x5, 12) + "ab"}),
         "runs past"},
        {"length that is not an integer", bplist::list({"\x5f\x51x"}), "length"},
        {"huge length", bplist::list({"\xaf\x13" + bplist::bigEndian(~0ull, 8)}), "runs past"},
        {"key that is not a string", bplist::list({bplist::entry(1, 1), "\x10\x05"}),
         "not a string"},
        {"null object", bplist::list({bplist::array({1}), std::string(1, '\0')}), "unknown kind"},
        {"unknown marker", bplist::list({"\x70"}), "unknown kind"},
        {"nested too deeply", bplist::list(nested, 0, 2), "nested too deeply"},
        {"shared objects doubling", bplist::list(doubling, 30), "expand"},
        {"only the header", "bplist00", "known version"},
        {"another version", "bplist15" + std::string(40, '\0'), "known version"},
    };
    // Each case must fail, and its reason must contain the given phrase, so a list refused for the
    // wrong cause still fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string why;
        EXPECT_FALSE(Value::fromPropertyList(c.bytes, &why).has_value());
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// Objects shared by many containers are copied wherever they are referenced: what the copies
// take in memory is counted, and a list whose values would take far more than its size (or
// more than a bound whatever its size) is refused with the reason. Lists of the same sizes
// whose values take memory in proportion, sharing included, still read.
TEST(ValueTest, SharedObjectsMayNotExpandPastTheMemoryAListMayTake) {
    // Each case's arguments follow its label: levels, entries per level, then the list size given
    // in the label (0 in the first case).
    const struct {
        const char* label;
        std::string bytes;
    } refused[] = {
        {"a million numbers in three levels", bplist::sharedNumbers(3, 100, 0)},
        {"three levels of 250 in a server's answer of 256 KB",
         bplist::sharedNumbers(3, 250, 256 << 10)},
        {"four levels of 40 in 64 KB", bplist::sharedNumbers(4, 40, 64 << 10)},
        // Within what its size allows, past the bound on every list.
        {"five levels of 20 in 4 MB", bplist::sharedNumbers(5, 20, 4 << 20)},
    };
    // Every one of them must be refused with the phrase about expanding past the memory bound.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        std::string why;
        EXPECT_FALSE(Value::fromPropertyList(c.bytes, &why).has_value());
        EXPECT_NE(why.find("expand past the"), std::string::npos) << why;
    }

    // Written by the value writer, which writes each distinct object once: every dictionary's
    // keys and the flags they share are one object each.
    Value::Array people;
    // favourite alternates between true and false, so only two flag objects are shared across all
    // 20,000 dictionaries.
    for (int i = 0; i < 20'000; ++i) {
        Value person{Value::Dictionary{}};
        person.setObject("name", "Person number " + std::to_string(i));
        person.setObject("number", std::to_string(5'550'000 + i));
        person.setObject("favourite", i % 2 == 0);
        person.setObject("groups", Value(Value::Array{"Colleagues", "Friends"}));
        people.push_back(std::move(person));
    }
    const struct {
        const char* label;
        Value value;
    } read[] = {
        {"twenty thousand people", Value(people)},
        {"two hundred thousand flags", Value(Value::Array(200'000, Value(true)))},
        {"a text of a megabyte", Value(std::string(1 << 20, 'x'))},
    };
    // Each value is written by the binary writer and must read back equal; a failure message adds
    // the reason and the byte count.
    for (const auto& c : read) {
        SCOPED_TRACE(c.label);
        const std::string bytes = c.value.toPropertyList(PropertyListFormat::Binary);
        std::string why;
        const auto back = Value::fromPropertyList(bytes, &why);
        ASSERT_TRUE(back.has_value()) << why << " (" << bytes.size() << " bytes)";
        EXPECT_EQ(*back, c.value);
    }
}

TEST(ValueTest, HandBuiltBinaryListsReadAsTheirWritersMeant) {
    const std::u16string clef = u"\U0001D11E";
    // The hand-built list holds a UTF-16 string with a surrogate pair and a lone surrogate, a
    // string of twenty characters, an integer that must read as 42, and a set that must read as an
    // array.
    const std::string shared = bplist::list({
        bplist::marker(0xD, 4) + std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8),
        bplist::ascii("text"),
        bplist::ascii("long"),
        bplist::ascii("number"),
        bplist::ascii("set"),
        bplist::utf16(u"Zo\u00eb " + clef + u" \xd800!"),
        "\x5f\x10\x14" + std::string(20, 'z'),
        "\x14" + std::string(15, '\0') + "\x2a",
        bplist::marker(0xC, 2) + "\x01\x01",
    });
    std::string why;
    auto value = Value::fromPropertyList(shared, &why);
    ASSERT_TRUE(value.has_value()) << why;
    // A lone surrogate becomes U+FFFD; a pair is one character.
    EXPECT_EQ((*value)["text"].stringValue(), "Zoë \xF0\x9D\x84\x9E \xEF\xBF\xBD!");
    EXPECT_EQ((*value)["long"].stringValue(), std::string(20, 'z'));
    EXPECT_EQ((*value)["number"], Value(42));
    // The set reads back as an array that keeps both of its entries, in order.
    EXPECT_EQ((*value)["set"], Value(Value::Array{Value("text"), Value("text")}));
}

TEST(ValueTest, WritesFilesAtomicallyAndReadsThemBack) {
    // The temporary directory gives the test a place to write and to count files.
    foundation_test::TempDir dir;
    const auto file = dir / "tree.plist";
    // The file is written twice, the second time as binary over the first, so replacing an
    // existing file is covered.
    ASSERT_TRUE(sampleTree().writePropertyListFile(file));
    ASSERT_TRUE(sampleTree().writePropertyListFile(file, PropertyListFormat::Binary));
    auto back = Value::readPropertyListFile(file);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, sampleTree());
    // Only the file itself: no temporary left next to it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    // A missing file, a missing folder and a null root all fail; the null root fails because null
    // has no property-list form, as the round-trip tests show.
    EXPECT_FALSE(Value::readPropertyListFile(dir / "missing.plist").has_value());
    EXPECT_FALSE(sampleTree().writePropertyListFile(dir / "no-such-folder" / "x.plist"));
    EXPECT_FALSE(Value().writePropertyListFile(dir / "null.plist"));
}

} // namespace
