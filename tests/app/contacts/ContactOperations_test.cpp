/*
 * Tests the text helpers of ContactOperations and PabContactOperations. These cover translating
 * presence words in both directions through a temporary bundle's strings, choosing between the two
 * by the allow_pab feature, and building field lists for quick contacts and directory entries. The
 * two classes map the same engine words onto different keys, so their translations differ, and one
 * class's reverse mapping is not the inverse of its forward mapping. A known word with no string
 * in the bundle comes back wrapped in "*|...|*". Text that matches no word exactly is taken as the
 * user's own note: it is trimmed and put on one line.
 */
#include "BuildPaths.h"
#include "app/contacts/ContactOperations.h"
#include "app/pab/PabContactOperations.h"
#include "engine/OVDirectoryItem.h"
#include "engine/StartupService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/Value.h"
#include "support/Localization.h"
#include "support/PresenceMessageTranslator.h"

#include <gtest/gtest.h>

namespace {

using foundation_test::TempDir;
using foundation_test::writeFile;

// A bundle that translates a few presence words, so that translated and untranslated texts
// can be told apart.
class PresenceWordsTest : public ::testing::Test {
protected:
    // The files are written before the main bundle path changes and the localization cache is
    // reset, so the first lookup reads these strings. The startup service is reset so its features
    // come from this bundle's empty features plist.
    void SetUp() override {
        const auto bundle = tmp / "Words.bundle";
        writeFile(bundle / "Info.plist",
                  platform::Value(platform::Value::Dictionary{{"CFBundleName", "Lumiq"}})
                      .toPropertyList());
        writeFile(bundle / "engine" / "features.plist",
                  platform::Value(platform::Value::Dictionary{}).toPropertyList());
        writeFile(bundle / "Messages.strings", R"(
"msg.presence.status.available" = "Erreichbar";
"msg.presence.status.connected" = "Verbunden";
"msg.presence.status.away" = "Abwesend";
"msg.presence.status.busy" = "Beschäftigt";
"msg.presence.status.OutToLunch" = "Beim Essen";
)");
        platform::Bundle::setMainBundlePath(bundle);
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>());
        resetLocalizationCache();
        StartupService::resetInstance();
    }
    // Resets in the reverse of the setup order and points the main bundle back at the build's
    // resources, so later tests see the real strings again.
    void TearDown() override {
        StartupService::resetInstance();
        resetLocalizationCache();
        platform::Bundle::setMainBundlePath(build_paths::resourcesDir());
    }

    // The temporary directory lives as long as the fixture, which covers every lookup the test
    // makes.
    TempDir tmp;
};

// Worked note case: "Back at\nthree\n o'clock " has each newline replaced by a space, which gives
// two spaces before "o'clock" where a space already followed the newline, and the trailing space
// is trimmed.
TEST_F(PresenceWordsTest, ContactListWords) {
    const auto& operations = ContactOperations::instance();
    const struct {
        const char* engine;
        const char* shown;
    } forward[] = {
        {"Away", "Abwesend"},
        {"Available", "Erreichbar"},
        {"Do not disturb", "*|Do not disturb|*"},
        {"Idle", "*|Idle|*"},
        // The comparison is exact: anything else is the user's own note, on one line.
        {"away", "away"},
        {"Connected", "Connected"},
        {"Out To Lunch", "Out To Lunch"},
        {"  In a meeting\n", "In a meeting"},
        {"Back at\nthree\n o'clock ", "Back at three  o'clock"},
        {"", ""},
    };
    for (const auto& c : forward) {
        EXPECT_EQ(operations.translatePresenceMessage(c.engine), c.shown) << c.engine;
    }
    // Unwrapping "*|Offline|*" returns the bare word. Text that is no translation in this bundle,
    // English words included, is returned unchanged.
    const struct {
        const char* shown;
        const char* engine;
    } reverse[] = {
        {"Abwesend", "Away"}, {"Erreichbar", "Available"}, {"*|Offline|*", "Offline"},
        {"Away", "Away"}, // the English word is no translation here: a note
        {"Lunch", "Lunch"},
    };
    for (const auto& c : reverse) {
        EXPECT_EQ(operations.translatePresenceMessageReverse(c.shown), c.engine) << c.shown;
    }
}

// The address-book operations send both "Available" and "Connected" to the connected string. In
// reverse, both German words come back as "Connected", so "Available" does not round-trip.
TEST_F(PresenceWordsTest, AddressBookWords) {
    const auto& operations = PabContactOperations::instance();
    const struct {
        const char* engine;
        const char* shown;
    } forward[] = {
        {"Available", "Verbunden"},     {"Connected", "Verbunden"},
        {"Out To Lunch", "Beim Essen"}, {"On Vacation", "*|On Vacation|*"},
        {"Busy", "Beschäftigt"},        {"two\nlines", "two lines"},
    };
    for (const auto& c : forward) {
        EXPECT_EQ(operations.translatePresenceMessage(c.engine), c.shown) << c.engine;
    }
    const struct {
        const char* shown;
        const char* engine;
    } reverse[] = {
        {"Erreichbar", "Connected"}, {"Verbunden", "Connected"}, {"Beim Essen", "Out To Lunch"},
        {"Abwesend", "Away"},        {"Beschäftigt", "Busy"},    {"Lunch", "Lunch"},
    };
    for (const auto& c : reverse) {
        EXPECT_EQ(operations.translatePresenceMessageReverse(c.shown), c.engine) << c.shown;
    }
}

TEST_F(PresenceWordsTest, TheFeatureChoosesWhichOperationsTranslate) {
    // Both instances are created before the feature is first switched, so the free translate
    // functions have both to choose from.
    ContactOperations::instance();
    PabContactOperations::instance();
    auto features = StartupService::instance().featuresService();

    features->setFeatureAvailable("allow_pab", false);
    EXPECT_EQ(currentPresenceMessageTranslator(), &ContactOperations::instance());
    EXPECT_EQ(translatePresenceMessage("Available"), "Erreichbar");
    EXPECT_EQ(translatePresenceMessageReverse("Erreichbar"), "Available");

    features->setFeatureAvailable("allow_pab", true);
    EXPECT_EQ(currentPresenceMessageTranslator(), &PabContactOperations::instance());
    EXPECT_EQ(translatePresenceMessage("Available"), "Verbunden");
    EXPECT_EQ(translatePresenceMessageReverse("Erreichbar"), "Connected");
}

} // namespace

namespace {

// With an empty name, the part of the address before "@" becomes the display name. The scheme is
// cut regardless of case, and so is any ":port" after the host. An address with no "@", such as a
// phone number or "word", fills both fields whole.
TEST(QuickContact, AnyLeadingSchemeAndPortAreCutOffTheAddress) {
    struct Case {
        std::string name, address, storedName, storedAddress;
    } cases[] = {
        {"", "sip:alice@example.com:5060", "alice", "alice@example.com"},
        {"", "sips:alice@example.com", "alice", "alice@example.com"},
        {"", "SIP:Bob@Example.com", "Bob", "Bob@Example.com"},
        {"", "tel:+15550100", "+15550100", "+15550100"},
        {"", "Tel:+15550100", "+15550100", "+15550100"},
        {"", "xmpp:carol@chat.example", "carol", "carol@chat.example"},
        {"", "dave@example.com:5061", "dave", "dave@example.com"},
        {"", "word", "word", "word"},
        {"Erin E.", "sip:erin@x", "Erin E.", "erin@x"},
    };
    for (const auto& c : cases) {
        // The third argument is the field key under which the cleaned address is stored, here
        // "softphone".
        const auto fields = ContactOperations::quickContactFields(c.name, c.address, "softphone");
        ASSERT_EQ(fields.size(), 2u);
        EXPECT_EQ(fields[0], (std::pair<std::string, std::string>{"displayName", c.storedName}))
            << c.address;
        EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"softphone", c.storedAddress}))
            << c.address;
    }
}

} // namespace

namespace {

// A contact made from a directory entry keeps every name and address the entry gives, an
// absent value dropping only itself; the SIP user takes the calling account's domain.
TEST(DirectoryContact, EveryNameAndAddressOfTheEntryIsKept) {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    DirectoryEntryFields full;
    full.displayName = "Wei Zhang";
    full.firstName = "Wei";
    full.lastName = "Zhang";
    full.sipUri = "wzhang";
    full.jabber = "wei@chat.example";
    full.phone = "+1 555 0101";
    full.work = "+1 555 0102";
    full.mobile = "+1 555 0103";
    full.email = "wei@example.com";
    // gaps copies the full entry and then empties three values, to show that each empty value
    // removes only its own pair.
    DirectoryEntryFields gaps = full;
    gaps.firstName.clear();
    gaps.sipUri.clear();
    gaps.work.clear();
    struct Case {
        const char* what;
        DirectoryEntryFields entry;
        std::string domain;
        Fields expected;
    } cases[] = {
        {"a full entry", full, "sip.example",
         Fields{{"displayName", "Wei Zhang"},
                {"firstName", "Wei"},
                {"lastName", "Zhang"},
                {"softphone", "wzhang@sip.example"},
                {"jid", "wei@chat.example"},
                {"home", "+1 555 0101"},
                {"work", "+1 555 0102"},
                {"mobile", "+1 555 0103"},
                {"email", "wei@example.com"}}},
        {"no calling account", full, "",
         Fields{{"displayName", "Wei Zhang"},
                {"firstName", "Wei"},
                {"lastName", "Zhang"},
                {"softphone", "wzhang"},
                {"jid", "wei@chat.example"},
                {"home", "+1 555 0101"},
                {"work", "+1 555 0102"},
                {"mobile", "+1 555 0103"},
                {"email", "wei@example.com"}}},
        {"no first name, SIP user nor work number", gaps, "sip.example",
         Fields{{"displayName", "Wei Zhang"},
                {"lastName", "Zhang"},
                {"jid", "wei@chat.example"},
                {"home", "+1 555 0101"},
                {"mobile", "+1 555 0103"},
                {"email", "wei@example.com"}}},
    };
    for (const auto& c : cases) {
        const OVDirectoryItem item(c.entry, {});
        EXPECT_EQ(ContactOperations::directoryItemFields(item, c.domain), c.expected) << c.what;
    }
}

} // namespace
