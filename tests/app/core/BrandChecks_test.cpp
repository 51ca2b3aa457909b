#include "app/core/BrandChecks.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::Value;

class BrandChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setLogSink([this](std::string_view line) { logged.emplace_back(line); });
    }
    void TearDown() override { platform::setLogSink(nullptr); }
    std::vector<std::string> logged;
};

// Texts are cut to 1 KB at a whole character wherever they stand, in sections and in lists;
// shorter ones and other values are left as they are.
TEST_F(BrandChecksTest, LongTextsAreCutAtAWholeCharacter) {
    const std::string euro = "\u20AC"; // three bytes
    const std::string straddling = std::string(1023, 'a') + euro + "tail";
    Value brand(Value::Dictionary{
        {"Dialpad", Value(Value::Dictionary{
                        {"labels", Value(Value::Dictionary{{"1", Value(straddling)}})},
                        {"Gradient", Value("short")},
                        {"horizontalButtonSpace", Value(4)}})},
        {"Buttons", Value(Value::Dictionary{
                        {"defaultShape", Value(Value::Array{Value(std::string(5000, 'm')),
                                                            Value("ok")})}})},
        {"HockeyappIdentifier", Value(std::string(1024, 'h'))}});

    brand_checks::makeUsable(brand, nullptr);

    EXPECT_EQ(*brand["Dialpad"]["labels"]["1"].string(), std::string(1023, 'a'));
    EXPECT_EQ(*brand["Dialpad"]["Gradient"].string(), "short");
    EXPECT_EQ(brand["Dialpad"]["horizontalButtonSpace"].intValue(), 4);
    EXPECT_EQ(*brand["Buttons"]["defaultShape"][0].string(), std::string(1024, 'm'));
    EXPECT_EQ(*brand["Buttons"]["defaultShape"][1].string(), "ok");
    EXPECT_EQ(brand["HockeyappIdentifier"].string()->size(), 1024u) << "at the limit: kept";
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "Warning: the brand's /Buttons/defaultShape/0 is 5000 bytes long; only "
                          "its first 1024 bytes are used.",
                          "Warning: the brand's /Dialpad/labels/1 is 1030 bytes long; only its "
                          "first 1023 bytes are used."}));
}

// However many texts are cut, the log names the first twenty and counts the rest.
TEST_F(BrandChecksTest, ManyCutsAreLoggedInBoundedLines) {
    Value::Dictionary labels;
    for (int i = 0; i < 1000; ++i)
        labels.emplace("key" + std::to_string(i), Value(std::string(2000, 'x')));
    Value brand(Value::Dictionary{{"Dialpad", Value(Value::Dictionary{{"labels", Value(labels)}})}});

    brand_checks::makeUsable(brand, nullptr);

    ASSERT_EQ(logged.size(), 21u);
    EXPECT_EQ(logged.back(), "Warning: 980 more brand texts were cut to 1024 bytes.");
}

// A section the windows read as keys but given as another type falls back whole to its
// default; a missing one stays missing, and entries that are no section are left alone.
TEST_F(BrandChecksTest, ASectionOfTheWrongTypeFallsBackToItsDefault) {
    const struct {
        const char* section;
        Value value;
        Value expected;
    } cases[] = {
        {"MainWindowFrame", Value("a text"),
         Value(Value::Dictionary{{"Modules", Value(Value::Array{Value("m")})}})},
        {"Dialpad", Value(Value::Array{Value(1)}), Value(Value::Dictionary{})},
        {"VideoWindow", Value(12), Value(Value::Dictionary{})},
        {"Logo", Value(true), Value(Value::Dictionary{})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        logged.clear();
        Value brand(Value::Dictionary{{c.section, c.value}, {"HockeyappIdentifier", Value(3)}});

        brand_checks::makeUsable(brand, [](std::string_view section) {
            return section == "MainWindowFrame"
                       ? Value(Value::Dictionary{{"Modules", Value(Value::Array{Value("m")})}})
                       : Value();
        });

        EXPECT_EQ(brand[c.section], c.expected);
        EXPECT_EQ(brand["HockeyappIdentifier"].intValue(), 3);
        EXPECT_TRUE(brand["ContactList"].isNull());
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].rfind("Warning: the brand's " + std::string(c.section) + " is ", 0), 0u)
            << logged[0];
    }
}

} // namespace
