/*
 * Tests the contact editor end to end on the signed-in demo list, and the address rules it relies
 * on. The rules tests call contact_rules directly: validation by address kind, trimming,
 * completing a bare user with a domain, the scheme stored for softphone addresses and the user
 * part of an address. The fixture opens editors through ContactOperations or the list's
 * right-click menu, and types and clicks into the editor's sources as a user would. It then reads
 * sheets, pop-ups and the contacts the manager holds. Many tests restart the program and sign in
 * again to show that what OK saved was stored and read back.
 */
#include "BuildPaths.h"
#include "app/base/SheetsTracker.h"
#include "app/contacts/ContactAddressRules.h"
#include "app/contacts/ContactCell.h"
#include "app/contacts/ContactEditorController.h"
#include "app/contacts/ContactListController.h"
#include "app/contacts/ContactOperations.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/messaging/PresenceRequestWindowController.h"
#include "engine/FeaturesService.h"
#include "engine/OVContactManager.h"
#include "engine/Scenario.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/OutlineView.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Screen.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "support/Notifications.h"
#include "widgets/QXCollectionScrollView.h"
#include "widgets/QXCollectionViewItem.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>

using namespace app_test;

namespace {

// The messages the rules give. A full validation message is the value, then " : ", then one of
// these.
const std::string kDomainMissing =
    "Softphone format invalid. Address must include domain, please re-enter.";
const std::string kUserMissing =
    "Softphone format invalid. Address must include user id, please re-enter.";
const std::string kJidDomainMissing =
    "Instant Message format invalid. Address must include domain, please re-enter.";
const std::string kJidUserMissing =
    "Instant Message format invalid. Address must include user id, please re-enter.";
const std::string kEmail = "Email format invalid, please re-enter.";

} // namespace

// The cases mark the rules' edges. Schemes are taken in any case, and a port does not spoil the
// domain. Letters of any script pass in both parts. A leading + passes in a softphone user but not
// in a chat one. A domain with an empty label, or with nothing after the @, counts as missing.
TEST(ContactAddressRules, AddressesAreCheckedByKindWithLettersOfEveryScript) {
    struct Case {
        std::string_view kind;
        std::string value;
        std::string message; // "" when valid
    } cases[] = {
        {OVField::fieldSoftphone, "bob@sip.example.com", ""},
        {OVField::fieldSoftphone, "sips:bob@sip.example.com", ""},
        {OVField::fieldSoftphone, "SIP:bob@sip.example.com", ""},
        {OVField::fieldSoftphone, "+15550100@sip.example.com", ""},
        {OVField::fieldSoftphone, "zoë@exämple.de", ""},
        {OVField::fieldSoftphone, "łukasz@przykład.pl", ""},
        {OVField::fieldSoftphone, "山田@例え.jp", ""},
        {OVField::fieldSoftphone, "bob", kDomainMissing},
        {OVField::fieldSoftphone, "@sip.example.com", kUserMissing},
        {OVField::fieldSoftphone, "bob smith@sip.example.com", kUserMissing},
        {OVField::fieldSoftphone, "sip:@l2.", kUserMissing},
        {OVField::fieldSoftphone, "sip:sip:@x.example", kUserMissing},
        {OVField::fieldSoftphone, "bob@l2.", kDomainMissing},
        {OVField::fieldSoftphone, "bob@a..example", kDomainMissing},
        {OVField::fieldSoftphone, "bob@", kDomainMissing},
        {OVField::fieldSoftphone, "bob@sip.example.com:5061", ""},
        {OVField::fieldJidAddr, "zoë@chat.exämple.de", ""},
        {OVField::fieldJidAddr, "+bob@chat.example.com", kJidUserMissing},
        {OVField::fieldJidAddr, "bob", kJidDomainMissing},
        {OVField::fieldEmailAddr, "ann.o'neil@example.com", ""},
        {OVField::fieldEmailAddr, "Łukasz@przykład.pl", ""},
        {OVField::fieldEmailAddr, "ann smith@example.com", kEmail},
        {OVField::fieldEmailAddr, "ann@", kEmail},
        {OVField::fieldEmailAddr, "ann@example.", kEmail},
        // Numbers and other kinds are taken as typed.
        {OVField::fieldHomeNum, "call me", ""},
    };
    // validationMessage returns no value for a valid address. value_or("") lets valid and invalid
    // cases share one comparison.
    for (const auto& c : cases) {
        const auto message = contact_rules::validationMessage(c.kind, c.value);
        EXPECT_EQ(message.value_or(""), c.message.empty() ? "" : c.value + " : " + c.message)
            << c.kind << " " << c.value;
    }
}

TEST(ContactAddressRules, TrimmingCompletingAndStoringAddresses) {
    // Trimming also removes Unicode spaces and breaks: the no-break space, ideographic space and
    // line separator, not only ASCII blanks.
    EXPECT_EQ(contact_rules::trimmed(" \tZoë Ångström-Łukasz\u00a0\n"), "Zoë Ångström-Łukasz");
    EXPECT_EQ(contact_rules::trimmed("\u3000山田 太郎\u2028"), "山田 太郎");
    // Only spaces trims to the empty string.
    EXPECT_EQ(contact_rules::trimmed(" \u00a0 "), "");

    struct Completion {
        std::string_view kind;
        const char* shown;
        const char* previous;
        const char* domain;
        const char* value;
    } completions[] = {
        {OVField::fieldSoftphone, "bob", "", "sip.example.com", "bob@sip.example.com"},
        {OVField::fieldSoftphone, " bob ", "sip:old@other.example", "sip.example.com",
         "bob@other.example"},
        {OVField::fieldSoftphone, "bob", "", "", "bob"},
        {OVField::fieldSoftphone, "bob@mine.example", "", "sip.example.com", "bob@mine.example"},
        {OVField::fieldJidAddr, "bob", "", "chat.example.com", "bob@chat.example.com"},
        {OVField::fieldMobileNum, "555 0100", "", "sip.example.com", "555 0100"},
    };
    for (const auto& c : completions)
        EXPECT_EQ(contact_rules::completedValue(c.kind, c.shown, c.previous, c.domain), c.value)
            << c.shown;

    // "sip:" goes in front only of an address without a scheme of its own.
    struct Stored {
        const char* value;
        const char* stored;
    } stored[] = {{"bob@x.example", "sip:bob@x.example"},
                  {"sip:bob@x.example", "sip:bob@x.example"},
                  {"SIP:bob@x.example", "SIP:bob@x.example"},
                  {"sips:bob@x.example", "sips:bob@x.example"}};
    // "SIP:" and "sips:" count as schemes, so neither gets "sip:" added in front.
    for (const auto& c : stored)
        EXPECT_EQ(contact_rules::softphoneStoredValue(c.value), c.stored);

    // The user part, whatever the scheme and its case.
    struct User {
        const char* address;
        const char* user;
    } users[] = {{"sip:bob@sip.example.com:5060", "bob"},
                 {"bob:5060", "bob"},
                 {"bob@other.example", "bob"},
                 {"sips:alice@x", "alice"},
                 {"SIP:alice@x", "alice"},
                 {"tel:+15550100", "+15550100"},
                 {"tel:+15550100;phone-context=x", "+15550100"},
                 {"sip:@l2.", ""}};
    // userPart drops a scheme in any case, the host, a port and tel parameters. "sip:@l2." has no
    // user and gives the empty string.
    for (const auto& c : users)
        EXPECT_EQ(contact_rules::userPart(c.address), c.user) << c.address;
}

namespace {

// The editor over the demo user's list, signed in with both accounts up.
class ContactEditorTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        signInToMainView();
    }
    void TearDown() override {
        // Closes any editor a test left open, so no window or sheet survives into the next test.
        ContactEditorController::cleanup();
        SignInTest::TearDown();
    }
    static std::shared_ptr<OVContactManager> manager() {
        return engine().phoneService()->getContactManager();
    }
    // Searches contacts first, then the entities under the root, which is how group names are
    // found too. Returns null when neither matches.
    static std::shared_ptr<OVEntity> find(std::string_view name) {
        for (const auto& c : manager()->allContacts())
            if (c->displayName() == name)
                return c;
        for (const auto& g : manager()->getVeyraRoot()->entitiesAll())
            if (g->displayName() == name)
                return g;
        return nullptr;
    }
    // The editor opened last, which is the newest one when a test has a second open.
    static ContactEditorController& editor() {
        const auto& open = ContactEditorController::openControllers();
        EXPECT_FALSE(open.empty());
        return *open.back();
    }
    // Source i of the newest editor. at() throws when the editor has fewer sources.
    static ContactContentController& source(std::size_t i = 0) { return *editor().sources().at(i); }
    // The sheet on the editor's window, as "caption | text".
    static std::string sheet() {
        // With no editor open there is no sheet, so tests can compare with "" after everything has
        // closed.
        if (ContactEditorController::openControllers().empty())
            return "";
        platform::Alert* alert = editor().shownAlert();
        // An alert that is not the window's attached sheet counts as no sheet, so a dismissed
        // alert reads as "".
        if (!alert ||
            editor().window().attachedSheet() != static_cast<platform::Window*>(alert->window()))
            return "";
        return alert->messageText() + " | " + alert->informativeText();
    }
    void press(std::size_t button) {
        platform::Alert* alert = editor().shownAlert();
        ASSERT_NE(alert, nullptr);
        // Button 0 is the alert's first button (Yes or OK in these tests) and 1 its second. settle
        // lets the alert's handler run before the test looks.
        alert->pressButtonForTesting(button);
        settle();
    }
    // Adds an address the way the user does: kind chosen, value typed, Add clicked.
    void addAddress(std::string_view kind, std::string_view value) {
        auto& s = source();
        // The kind pop-up's items follow addressChoices, so the kind's position there is its index
        // in the pop-up.
        const auto& choices = s.addressChoices();
        const auto at = std::find(choices.begin(), choices.end(), kind);
        ASSERT_NE(at, choices.end()) << kind;
        s.addressTypePopup().selectItemAtIndex(at - choices.begin());
        typeInto(s.addressField(), value);
        // After Add the row holds the completed value: a softphone "zoe" is read back with the
        // account's domain added.
        click(s.addButton());
        settle();
    }
    // A new start of the program, signed in again by hand.
    void restart() {
        // startOver discards the running program. Auto sign-in is turned off so that
        // signInToMainView signs in by hand.
        startOver();
        platform::UserDefaults::standardUserDefaults().setBool("login.remember.autosignin", false);
        signInToMainView();
    }
    // Sorted name=value strings, so the comparison ignores the order of fields.
    static std::vector<std::string> addressesOf(const OVEntity& contact) {
        std::vector<std::string> out;
        for (const auto& field : contact.addresses())
            out.push_back(field->name() + "=" + field->valueStr());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Whether the contact list shows a row of that name.
    static bool listShows(const std::string& name) {
        auto* list = FunctionModuleController::sharedController().contactList();
        if (!list)
            return false;
        auto& outline = list->contactOutlineView();
        // Compares the text the first column shows for each row, which can differ from a contact's
        // own name.
        auto* column = outline.tableColumns().front().get();
        for (long row = 0; row < outline.numberOfRows(); ++row) {
            const auto item = outline.itemAtRow(row);
            if (list->outlineViewObjectValueForTableColumn(outline, column, item).stringValue() ==
                name)
                return true;
        }
        return false;
    }
    static std::vector<std::string> groupsOf(const OVEntity& contact) {
        std::vector<std::string> out;
        for (const auto& parent : contact.parentEntities())
            out.push_back(parent->displayName());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Right-clicks the contact's row in the list and chooses `choice` in its menu (nothing
    // with ""); answers every title the menu showed, its submenus' included.
    std::vector<std::string> rightClickRow(const std::string& name, const std::string& choice) {
        auto& outline = FunctionModuleController::sharedController().contactList()->contactOutlineView();
        auto* list = FunctionModuleController::sharedController().contactList();
        auto* column = outline.tableColumns().front().get();
        // Takes the first row whose text matches.
        long row = -1;
        for (long r = 0; r < outline.numberOfRows() && row < 0; ++r)
            if (list->outlineViewObjectValueForTableColumn(outline, column, outline.itemAtRow(r))
                    .stringValue() == name)
                row = r;
        EXPECT_GE(row, 0) << name;
        std::vector<std::string> shown;
        if (row < 0)
            return shown;
        // Recursive: each submenu's titles follow its parent item's title, in menu order.
        std::function<void(const platform::Menu&)> collect = [&](const platform::Menu& menu) {
            for (const auto& item : menu.itemArray()) {
                if (item->isSeparatorItem() || item->isHidden())
                    continue;
                shown.push_back(item->title());
                if (item->submenu())
                    collect(*item->submenu());
            }
        };
        // The hook runs in place of tracking the mouse. It records the titles, then picks the item
        // with the chosen title or cancels the menu, also when no item has that title.
        platform::Menu::setTrackingHook([&](platform::Menu& menu) {
            collect(menu);
            const long at = choice.empty() ? -1 : menu.indexOfItemWithTitle(choice);
            if (at >= 0)
                menu.finishTrackingWithItem(menu.itemAtIndex(at));
            else
                menu.cancelTracking();
        });
        // Scrolled into view and settled first, so rectOfRow gives a visible place to click.
        outline.scrollRowToVisible(row);
        settle();
        // The row's centre converted to window coordinates (a null target view).
        const auto at = outline.convertPointToView(outline.rectOfRow(row).center(), nullptr);
        screen->moveMouse(window(), at);
        screen->rightClick(window(), at);
        // Cleared right after the click, so menus later in the test track normally.
        platform::Menu::setTrackingHook({});
        settle();
        return shown;
    }
};

// Everything OK could write on a contact and its sources, as text: names, groups, provider,
// each field with its value, types and defaults, and the field serving each role.
std::string stateOf(const OVEntity& contact) {
    std::string out = contact.displayName() + " [";
    std::vector<std::string> groups;
    for (const auto& parent : contact.parentEntities())
        groups.push_back(parent->displayName());
    std::sort(groups.begin(), groups.end());
    for (const auto& group : groups)
        out += group + ",";
    out += "] provider=" + contact.provider() +
           " protocol=" + std::to_string(static_cast<int>(contact.providerProtocol())) + "\n";
    for (const auto& field : contact.fields()) {
        // The name OK writes down is the one the contact goes by, compared above.
        if (field->name() == OVField::fieldDisplayName && field->valueStr() == contact.displayName())
            continue;
        out += "  " + field->name() + "=" + field->valueStr() +
               " type=" + std::to_string(field->type()) + " defaults=";
        // Checks the default bits 1, 2, 4 up to 2048, the twelve lowest.
        for (int bit = 1; bit < (1 << 12); bit <<= 1)
            if (field->isDefault(bit))
                out += std::to_string(bit) + ",";
        out += "\n";
    }
    for (const auto role : {OVField::fieldPrimaryTypeCall, OVField::fieldPrimaryTypeSMS,
                            OVField::fieldPrimaryTypePresence, OVField::fieldPrimaryTypeAvatar}) {
        // A role with no field shows "-", so a role lost on save changes the text.
        const auto field = contact.getPrimary(role);
        out += "  primary." + std::string(OVEntity::primaryRoleName(role)) + "=" +
               (field ? field->name() : "-") + "\n";
    }
    // Each source is written the same way under the contact, so a source that changed also changes
    // the text.
    for (const auto& source : contact.entitiesAll())
        out += "  source " + stateOf(*source);
    return out;
}

} // namespace

// OK on an editor the user changed nothing in stores the contact as it was, whatever its
// addresses: a chat address watched for presence, numbers only, several sources.
TEST_F(ContactEditorTest, OKOnAnUntouchedEditorSavesEveryDemoContactAsItWas) {
    // The pointers are kept, so after the loop the same objects are described again and compared
    // text to text.
    std::vector<std::pair<std::shared_ptr<OVEntity>, std::string>> before;
    for (const auto& contact : manager()->allContacts())
        before.emplace_back(contact, stateOf(*contact));
    // More than five demo contacts, so the round trip covers several kinds of address.
    ASSERT_GT(before.size(), 5u);
    const auto dave = find("Dave Dunn");
    ASSERT_NE(dave, nullptr);
    // His menu offers what his chat address brings: files and a group chat.
    const auto daveMenu = rightClickRow("Dave Dunn", "");
    // rfind at position 0 is a prefix test, so a title that goes on past these words still
    // matches.
    for (const std::string offered : {"Send Files...", "Start Group Chat with"})
        ASSERT_TRUE(std::any_of(daveMenu.begin(), daveMenu.end(),
                                [&](const auto& title) { return title.rfind(offered, 0) == 0; }))
            << offered << " in " << ::testing::PrintToString(daveMenu);

    for (const auto& [contact, state] : before) {
        SCOPED_TRACE(contact->displayName());
        // Dave from his menu in the list, the others from the same item's action.
        if (contact == dave)
            rightClickRow("Dave Dunn", "View/Edit Profile");
        else
            ContactOperations::instance().editContact(contact);
        settle();
        // One editor at a time: the previous one must have closed on OK.
        ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
        if (contact == dave) {
            // His own source shows the chat address his presence is watched on.
            EXPECT_EQ(source().presencePopup().titleOfSelectedItem(), "dave@chat.lumiq.example");
            EXPECT_EQ(editor().defaultPresencePopup().titleOfSelectedItem(),
                      "dave@chat.lumiq.example");
        }
        click(editor().okButton());
        // runFor lets timed work after OK run before settle. The assertion below shows any sheet
        // that kept the editor open.
        runFor(0.05);
        settle();
        ASSERT_TRUE(ContactEditorController::openControllers().empty()) << sheet();
    }
    for (const auto& [contact, state] : before)
        EXPECT_EQ(stateOf(*contact), state);
    // The menu after all the saves equals the one before, so OK kept the chat address that the
    // menu's items depend on.
    EXPECT_EQ(rightClickRow("Dave Dunn", ""), daveMenu);
}

TEST_F(ContactEditorTest, ANewContactIsTypedInSavedWithOKAndKeptOverARestart) {
    // Records posts of ContactAddNewNotification from here on. One new contact must post once.
    auto& posted = recordNotifications({ContactAddNewNotification});
    // The group is passed as a platform Value, and the editor opens with it chosen, first in the
    // groups pop-up.
    ContactOperations::instance().addNewContactToGroup(
        platform::Value(std::static_pointer_cast<platform::Object>(find("Family"))));
    settle();
    ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
    EXPECT_TRUE(editor().window().isVisible());
    EXPECT_EQ(editor().groupsPopup().itemAtIndex(0)->title(), "Family");

    // Names with letters of several scripts, to show they survive typing, saving and reloading.
    typeInto(source().firstNameField(), "Zoë");
    typeInto(source().lastNameField(), "Ångström-Łukasz");
    addAddress(OVField::fieldMobileNum, "+15550111");
    addAddress(OVField::fieldWorkNum, "+15550122");
    addAddress(OVField::fieldSoftphone, "zoe");
    // Three rows, in the order they were added.
    ASSERT_EQ(source().rows().size(), 3u);
    // The softphone address got the account's domain and is the one presence is watched on.
    EXPECT_EQ(source().rows()[2]->addressValue, "zoe@sip.lumiq.example");
    EXPECT_EQ(editor().defaultPresencePopup().titleOfSelectedItem(), "zoe@sip.lumiq.example");
    // The first callable address is the default for calls, the last mobile for text messages.
    EXPECT_EQ(editor().defaultCallPopup().titleOfSelectedItem(), "+15550111");
    EXPECT_EQ(editor().defaultSMSPopup().titleOfSelectedItem(), "+15550111");

    click(editor().okButton());
    settle();
    EXPECT_TRUE(ContactEditorController::openControllers().empty());
    EXPECT_EQ(posted.size(), 1u);
    const auto expected = std::vector<std::string>{
        "mobile=+15550111", "softphone=sip:zoe@sip.lumiq.example", "work=+15550122"};
    auto zoe = find("Zoë Ångström-Łukasz");
    ASSERT_NE(zoe, nullptr);
    EXPECT_EQ(addressesOf(*zoe), expected);
    EXPECT_EQ(groupsOf(*zoe), std::vector<std::string>{"Family"});
    EXPECT_EQ(zoe->getPrimary(OVField::fieldPrimaryTypeCall)->name(), OVField::fieldMobileNum);
    // The list shows the new contact after a short run of the clock.
    runFor(0.05);
    settle();
    EXPECT_TRUE(listShows("Zoë Ångström-Łukasz"));

    // After a fresh start the contact is read from storage: the same addresses, group and first
    // name.
    restart();
    zoe = find("Zoë Ångström-Łukasz");
    ASSERT_NE(zoe, nullptr);
    EXPECT_EQ(addressesOf(*zoe), expected);
    EXPECT_EQ(groupsOf(*zoe), std::vector<std::string>{"Family"});
    EXPECT_EQ(zoe->getFieldByName(OVField::fieldFirstName)->valueStr(), "Zoë");
    runFor(0.05);
    settle();
    EXPECT_TRUE(listShows("Zoë Ångström-Łukasz"));
}

TEST_F(ContactEditorTest, ANewContactOpensItsGroupAndClearsTheFilter) {
    auto* list = FunctionModuleController::sharedController().contactList();
    ASSERT_NE(list, nullptr);
    // Family closed, and a filter typed that finds nobody.
    auto& outline = list->contactOutlineView();
    // Family is collapsed and a filter matching nobody is typed. A contact new in Family shows
    // only when both are undone.
    outline.collapseItem(find("Family"));
    typeInto(list->filterTextBox(), "zzz");
    settle();
    ASSERT_EQ(list->filterString(), "zzz");
    ContactOperations::instance().addNewContactToGroup(
        platform::Value(std::static_pointer_cast<platform::Object>(find("Family"))));
    settle();
    typeInto(source().displayNameField(), "Zoe Zed");
    addAddress(OVField::fieldMobileNum, "+15550177");
    click(editor().okButton());
    runFor(0.05);
    settle();
    EXPECT_EQ(list->filterTextBox().stringValue(), "");
    EXPECT_EQ(list->filterString(), "");
    // Tree view with the group expanded, so the new row is visible in its group.
    EXPECT_TRUE(list->isTreeViewMode());
    EXPECT_TRUE(outline.isItemExpanded(find("Family")));
    EXPECT_TRUE(listShows("Zoe Zed"));
}

TEST_F(ContactEditorTest, ANewContactWaitsForAResponseUntilTheNetworkAnswers) {
    ContactOperations::instance().addNewContactToGroup(
        platform::Value(std::static_pointer_cast<platform::Object>(find("Family"))));
    settle();
    typeInto(source().displayNameField(), "Quill Quest");
    // A softphone user with no presence on the network yet, so the subscription stays pending.
    addAddress(OVField::fieldSoftphone, "quill");
    click(editor().okButton());
    runFor(0.05);
    settle();
    const auto zoe = find("Quill Quest");
    ASSERT_NE(zoe, nullptr);
    ContactCell cell;
    // A cell on its own over the saved contact reads the contact's presence text directly.
    cell.setContact(zoe);
    EXPECT_TRUE(zoe->defaultPresence()->subscriptionPending());
    EXPECT_EQ(cell.presenceText(), "Waiting for response");
    // A presence change from the network for that address ends the pending subscription.
    Scenario().presenceChange("sip:quill@sip.lumiq.example", OVPresenceStatus::statusAvailable,
                              "Available");
    runFor(0.05);
    settle();
    EXPECT_FALSE(zoe->defaultPresence()->subscriptionPending());
    EXPECT_EQ(cell.presenceText(), "Available");
    // The personal address book's rows use its own words.
    const auto features = StartupService::instance().featuresService();
    // allow_pab changes only the words. It is switched back so that later code reads as before.
    features->setFeatureAvailable("allow_pab", true);
    EXPECT_EQ(cell.presenceText(), "Connected");
    features->setFeatureAvailable("allow_pab", false);

    // Someone the network knows shows their presence at once.
    ContactOperations::instance().addNewContactToGroup(
        platform::Value(std::static_pointer_cast<platform::Object>(find("Family"))));
    settle();
    typeInto(source().displayNameField(), "Erin Again");
    addAddress(OVField::fieldSoftphone, "erin");
    click(editor().okButton());
    runFor(0.05);
    settle();
    ASSERT_NE(find("Erin Again"), nullptr);
    EXPECT_FALSE(find("Erin Again")->defaultPresence()->subscriptionPending());
}

TEST_F(ContactEditorTest, AnEditedNameShowsInTheList) {
    // A new display name, then (display name emptied) a new first name.
    struct Case {
        const char* displayName;
        const char* firstName;
        const char* shown;
    } cases[] = {{"David Dunn", "Dave", "David Dunn"}, {"", "Davey", "Davey Dunn"}};
    // The name shown after each case, because the next case finds the contact by it.
    std::string was = "Dave Dunn";
    for (const auto& c : cases) {
        ContactOperations::instance().editContact(find(was));
        settle();
        ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
        typeInto(source().displayNameField(), c.displayName);
        typeInto(source().firstNameField(), c.firstName);
        click(editor().okButton());
        runFor(0.05);
        settle();
        EXPECT_TRUE(ContactEditorController::openControllers().empty()) << sheet();
        EXPECT_NE(find(c.shown), nullptr) << c.shown;
        EXPECT_TRUE(listShows(c.shown)) << c.shown;
        // The old name must be gone from the list, not merely joined by the new one.
        EXPECT_FALSE(listShows(was)) << was;
        was = c.shown;
    }
}

TEST_F(ContactEditorTest, AnOpenEditorIsFoundByAnyFormOfItsAddresses) {
    // Dave: softphone sip:dave@sip.lumiq.example, chat dave@chat.lumiq.example, +15550100.
    ContactOperations::instance().editContact(find("Dave Dunn"));
    settle();
    ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
    struct Case {
        const char* address;
        bool found;
    } cases[] = {
        {"sip:dave@sip.lumiq.example", true},
        {"sips:dave@sip.lumiq.example", true},
        {"SIP:dave@sip.lumiq.example", true},
        {"dave@chat.lumiq.example", true},
        {"tel:+15550100", true},
        {"+15550100", true},
        {"sip:erin@sip.lumiq.example", false},
        {"tel:+15550199", false},
        {"sip:@l2.", false},
    };
    for (const auto& c : cases) {
        // A chat's Add Contact: an open editor for the address comes forward, else one opens.
        ContactEditorController::addParty("Someone", c.address, OVField::fieldSoftphone);
        settle();
        EXPECT_EQ(ContactEditorController::openControllers().size(), c.found ? 1u : 2u)
            << c.address;
        // A second editor opened. It is the newest, so editor() cancels it and the first stays for
        // the next case.
        if (ContactEditorController::openControllers().size() > 1) {
            click(editor().cancelButton()); // the new one, unchanged: it just closes
            settle();
        }
    }
}

TEST_F(ContactEditorTest, CancelAsksOnlyWhenSomethingChanged) {
    const auto dave = find("Dave Dunn");
    ContactOperations::instance().editContact(dave);
    settle();
    ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
    // Asking again brings the same editor forward.
    ContactOperations::instance().editContact(dave);
    EXPECT_EQ(ContactEditorController::openControllers().size(), 1u);
    EXPECT_EQ(source().displayNameField().stringValue(), "Dave Dunn");

    click(editor().cancelButton());
    settle();
    EXPECT_TRUE(ContactEditorController::openControllers().empty()) << "nothing changed";
    // Escape is the Cancel button's key.
    ContactOperations::instance().editContact(dave);
    settle();
    ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
    // Escape goes through the screen like a key press on the editor's window.
    screen->key(U'\x1b');
    settle();
    EXPECT_TRUE(ContactEditorController::openControllers().empty()) << "closed by Escape";

    ContactOperations::instance().editContact(dave);
    settle();
    typeInto(source().displayNameField(), "David Dunn");
    screen->key(U'\x1b');
    settle();
    EXPECT_EQ(sheet(), "Discard Changes | This contact was changed. Do you want to close it "
                       "without saving the changes?");
    press(1); // No: the editor stays with what was typed.
    ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
    EXPECT_EQ(source().displayNameField().stringValue(), "David Dunn");
    // Cancel on the still-changed editor asks again.
    click(editor().cancelButton());
    settle();
    press(0); // Yes
    EXPECT_TRUE(ContactEditorController::openControllers().empty());
    // Yes closed without saving, so the stored name is unchanged.
    EXPECT_EQ(dave->displayName(), "Dave Dunn");
}

TEST_F(ContactEditorTest, OKRefusesInvalidOrEmptyContactsAndKeepsTheInput) {
    const struct {
        std::string_view kind;
        const char* value;
        const char* sheet;
    } cases[] = {
        {OVField::fieldJidAddr, "+zoe@chat.lumiq.example",
         "Warning | +zoe@chat.lumiq.example : Instant Message format invalid. Address must "
         "include user id, please re-enter."},
        {OVField::fieldEmailAddr, "zoe at example.com",
         "Warning | zoe at example.com : Email format invalid, please re-enter."},
        {OVField::fieldSoftphone, "@sip.lumiq.example",
         "Warning | @sip.lumiq.example : Softphone format invalid. Address must include user "
         "id, please re-enter."},
        {OVField::fieldSoftphone, "sip:@l2.",
         "Warning | sip:@l2. : Softphone format invalid. Address must include user id, please "
         "re-enter."},
    };
    // The contact count before the cases: none of the refused editors may add a contact.
    const auto before = manager()->allContacts().size();
    for (const auto& c : cases) {
        ContactOperations::instance().addNewContactToGroup(
            platform::Value(std::static_pointer_cast<platform::Object>(find("Work"))));
        settle();
        typeInto(source().displayNameField(), "Zoë");
        addAddress(c.kind, c.value);
        // OK checks the rows before saving. An invalid row stops the save with a warning that
        // names its value.
        click(editor().okButton());
        settle();
        EXPECT_EQ(sheet(), c.sheet);
        // Dismissing the warning leaves the editor open with the row kept.
        press(0);
        EXPECT_EQ(source().rows().size(), 1u);
        // Closed by cleanup, so the typed contact is dropped without going through Cancel.
        ContactEditorController::cleanup();
        settle();
    }
    // Only blanks: nothing to save.
    ContactOperations::instance().addNewContactToGroup(
        platform::Value(std::static_pointer_cast<platform::Object>(find("Work"))));
    settle();
    // A display name of spaces trims to empty. With no address either, the contact has nothing to
    // save.
    typeInto(source().displayNameField(), "   ");
    click(editor().okButton());
    settle();
    EXPECT_EQ(sheet(), "Warning | Cannot save empty contact");
    EXPECT_EQ(manager()->allContacts().size(), before);
}

TEST_F(ContactEditorTest, GroupsMoveTheContactAndTheLastGroupStays) {
    const auto dave = find("Dave Dunn");
    const auto before = groupsOf(*dave);
    ASSERT_EQ(before.size(), 1u);
    ContactOperations::instance().editContact(dave);
    settle();
    auto& groups = editor().groupsPopup();
    // Sends the pop-up item's action to the editor, as choosing the item would, which toggles that
    // group.
    const auto choose = [&](const std::string& name) {
        auto* item = groups.itemWithTitle(name);
        ASSERT_NE(item, nullptr) << name;
        editor().tryToPerform(item->action(), item);
    };
    choose(before[0]); // the only group: stays ticked
    EXPECT_EQ(editor().selectedGroups(), before);
    const std::string other = before[0] == "Family" ? "Work" : "Family";
    // The other group on, then the first off. Unticking works once another group stays chosen.
    choose(other);
    choose(before[0]);
    EXPECT_EQ(editor().selectedGroups(), std::vector<std::string>{other});
    // The chosen group comes first in the pop-up.
    EXPECT_EQ(groups.itemAtIndex(0)->title(), other);
    click(editor().okButton());
    settle();
    EXPECT_EQ(groupsOf(*dave), std::vector<std::string>{other});

    restart();
    ASSERT_NE(find("Dave Dunn"), nullptr);
    EXPECT_EQ(groupsOf(*find("Dave Dunn")), std::vector<std::string>{other});
}

namespace {

std::vector<std::string> titlesOf(platform::PopUpButton& popUp) {
    std::vector<std::string> out;
    for (const auto& item : popUp.itemArray())
        out.push_back(item->title());
    return out;
}

} // namespace

TEST_F(ContactEditorTest, AMarkedSourceLeavesTheContactWhenSavedAndTheMarkCanBeTakenBack) {
    // Joins two demo contacts into one with two sources.
    const auto merged = manager()->mergeContacts({find("Erin Evans"), find("Frank Ford")});
    ASSERT_NE(merged, nullptr);
    ContactOperations::instance().editContact(merged);
    settle();
    ASSERT_EQ(editor().sources().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Each source of a merged contact can be removed. Neither offers a split.
        EXPECT_FALSE(source(i).removeButton().isHidden()) << i;
        EXPECT_TRUE(source(i).splitButton().isHidden()) << i;
        EXPECT_FALSE(source(i).showMarkedArea()) << i;
    }
    const std::vector<std::string> both{"sip:erin@sip.lumiq.example",
                                        "sip:frank@sip.lumiq.example"};
    EXPECT_EQ(titlesOf(editor().defaultCallPopup()), both);

    click(source(1).removeButton());
    settle();
    EXPECT_TRUE(source(1).markedDelete());
    EXPECT_TRUE(source(1).showMarkedArea());
    EXPECT_EQ(source(1).markedText().stringValue(), "Marked For Deletion");
    EXPECT_EQ(source(1).markedText().font().pointSize(), 26);
    // A marked source offers neither its addresses nor its name.
    EXPECT_EQ(titlesOf(editor().defaultCallPopup()),
              std::vector<std::string>{"sip:erin@sip.lumiq.example"});
    EXPECT_EQ(titlesOf(editor().displayAsPopup()), std::vector<std::string>{"Erin Evans"});

    // Taking the mark back brings the second source's address back into the call pop-up.
    click(source(1).cancelMarkButton());
    settle();
    EXPECT_FALSE(source(1).markedDelete());
    EXPECT_FALSE(source(1).showMarkedArea());
    EXPECT_EQ(titlesOf(editor().defaultCallPopup()), both);

    click(source(1).removeButton());
    settle();
    // OK with the mark in place drops that source: only the first contact's addresses stay, and
    // the other contact is gone, also after a restart.
    click(editor().okButton());
    settle();
    ASSERT_TRUE(ContactEditorController::openControllers().empty()) << sheet();
    const std::vector<std::string> erinOnly{"jid=erin@chat.lumiq.example",
                                            "softphone=sip:erin@sip.lumiq.example"};
    EXPECT_EQ(addressesOf(*merged), erinOnly);
    EXPECT_EQ(merged->entitiesAll().size(), 1u);
    EXPECT_EQ(find("Frank Ford"), nullptr);

    restart();
    const auto erin = find("Erin Evans");
    ASSERT_NE(erin, nullptr);
    EXPECT_EQ(addressesOf(*erin), erinOnly);
    EXPECT_EQ(find("Frank Ford"), nullptr);
}

TEST_F(ContactEditorTest, ASourceMarkedForSplittingSplitsTheWholeContact) {
    const auto merged =
        manager()->mergeContacts({find("Dave Dunn"), find("Erin Evans"), find("Frank Ford")});
    ASSERT_NE(merged, nullptr);
    ContactOperations::instance().editContact(merged);
    settle();
    ASSERT_EQ(editor().sources().size(), 3u);
    // Split is sent as an action, as its menu item would send it.
    source(2).tryToPerform("split:", nullptr);
    EXPECT_TRUE(source(2).markedSplit());
    EXPECT_EQ(source(2).markedText().stringValue(), "Marked For Split");
    EXPECT_FALSE(source(2).removeButton().isHidden() && !source(2).showMarkedArea());
    click(editor().okButton());
    settle();
    ASSERT_TRUE(ContactEditorController::openControllers().empty()) << sheet();
    // Splitting one source splits them all: each former contact exists again with no sub-sources.
    for (const char* name : {"Dave Dunn", "Erin Evans", "Frank Ford"}) {
        ASSERT_NE(find(name), nullptr) << name;
        EXPECT_TRUE(find(name)->entitiesAll().empty()) << name;
    }
    restart();
    for (const char* name : {"Dave Dunn", "Erin Evans", "Frank Ford"}) {
        ASSERT_NE(find(name), nullptr) << name;
        // After a restart each former contact still has its addresses.
        EXPECT_EQ(find(name)->addresses().empty(), false) << name;
    }
}

TEST_F(ContactEditorTest, SourcesBroughtInAreMergedOnOKRemovedAtOnceOrLeftAloneWhenEmptied) {
    const auto dave = find("Dave Dunn");
    const auto erin = find("Erin Evans");
    const auto erinAddresses = addressesOf(*erin);
    const auto daveAddresses = addressesOf(*dave);

    // Brought in and removed again: it goes at once and nothing of it changes.
    ContactOperations::instance().editContact(dave);
    settle();
    // addContact brings the other contact in as a new source. Neither contact changes before OK.
    editor().addContact(erin);
    settle();
    ASSERT_EQ(editor().sources().size(), 2u);
    EXPECT_TRUE(source(1).isNew());
    EXPECT_TRUE(editor().isContactAdded(erin));
    // The contact's own single source is deleted from the list, not from here.
    EXPECT_TRUE(source(0).removeButton().isHidden());
    click(source(1).removeButton());
    settle();
    EXPECT_EQ(editor().sources().size(), 1u);
    EXPECT_FALSE(editor().isContactAdded(erin));
    click(editor().okButton());
    settle();
    EXPECT_EQ(addressesOf(*dave), daveAddresses);
    ASSERT_NE(find("Erin Evans"), nullptr);
    EXPECT_EQ(addressesOf(*find("Erin Evans")), erinAddresses);

    // Brought in and emptied row by row: the other contact is not deleted.
    ContactOperations::instance().editContact(dave);
    settle();
    editor().addContact(erin);
    settle();
    // Removes rows one at a time through each row's own remove button until none remain.
    while (!source(1).rows().empty())
        click(*source(1).removeButtonOf(source(1).rows().front()));
    // The names are emptied too, so the source has nothing left to save.
    for (auto* field :
         {&source(1).firstNameField(), &source(1).lastNameField(), &source(1).displayNameField()})
        field->setStringValue("");
    click(editor().okButton());
    settle();
    ASSERT_TRUE(ContactEditorController::openControllers().empty()) << sheet();
    ASSERT_NE(find("Erin Evans"), nullptr);
    EXPECT_EQ(addressesOf(*find("Erin Evans")), erinAddresses);
    // The emptied source left the other contact alone, and the edited contact ends with no
    // sub-sources.
    EXPECT_TRUE(dave->entitiesAll().empty());

    // Brought in and kept: merged into the contact, which keeps its name.
    ContactOperations::instance().editContact(dave);
    settle();
    editor().addContact(erin);
    settle();
    click(editor().okButton());
    settle();
    ASSERT_TRUE(ContactEditorController::openControllers().empty()) << sheet();
    auto merged = find("Dave Dunn");
    ASSERT_NE(merged, nullptr);
    // Two sources, its own and the one brought in. The other contact is no longer found by its
    // name.
    EXPECT_EQ(merged->entitiesAll().size(), 2u);
    EXPECT_EQ(find("Erin Evans"), nullptr);
    restart();
    merged = find("Dave Dunn");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->entitiesAll().size(), 2u);
    EXPECT_EQ(find("Erin Evans"), nullptr);
}

namespace {

std::shared_ptr<platform::Image> pictureOf(const OVEntity& contact) {
    // The picture is kept as the raw bytes of the primary avatar field's string value. Returns
    // null when no field has that role.
    const auto field = contact.getPrimary(OVField::fieldPrimaryTypeAvatar);
    if (!field)
        return nullptr;
    const auto& bytes = field->valueStr();
    return platform::Image::imageWithData(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace

TEST_F(ContactEditorTest, APictureIsChosenInASheetScaledDownAndKeptOverARestart) {
    // The pictures go under HOME, where the open panel's path field can reach them.
    const auto dir = std::filesystem::path(std::getenv("HOME")) / "pictures";
    std::filesystem::create_directories(dir);
    // A file with a picture's extension but text for content.
    std::ofstream(dir / "broken.png") << "not a picture";
    // A red PNG of 300 by 150, larger than the avatar square.
    auto wide = std::make_shared<platform::Image>(platform::Size(300, 150));
    wide->lockFocus();
    platform::Color::redColor().setFill();
    platform::RectFill(platform::Rect(0, 0, 300, 150));
    wide->unlockFocus();
    ASSERT_TRUE(wide->writePNG(dir / "wide.png"));
    // A 60 by 40 JPEG fixture, smaller than the square, copied under a .jpeg name.
    std::filesystem::copy_file(std::filesystem::path(build_paths::sourceDir()) /
                                   "tests/fixtures/red_blue_60x40.jpg",
                               dir / "small.jpeg");

    const auto dave = find("Dave Dunn");
    ContactOperations::instance().editContact(dave);
    settle();
    EXPECT_TRUE(source().avatar().empty());
    EXPECT_FALSE(source().resetAvatarButton().isEnabled());
    // Chooses a file as a user does: button, sheet, path, Select. The sheet must be gone
    // afterwards.
    const auto choose = [&](const std::filesystem::path& file) {
        click(source().avatarButton());
        settle();
        platform::OpenPanel* panel = source().avatarPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(editor().window().attachedSheet(), panel);
        EXPECT_EQ(panel->message(), "Select Image File");
        EXPECT_EQ(panel->okButton()->title(), "Select");
        EXPECT_EQ(panel->allowedFileTypes(), (std::vector<std::string>{"png", "jpg", "jpeg"}));
        typeInto(*panel->pathField(), file.string());
        click(*panel->okButton());
        settle();
        EXPECT_EQ(source().avatarPanel(), nullptr);
    };

    // Not a picture: said so, nothing changes.
    choose(dir / "broken.png");
    EXPECT_EQ(sheet(), "Picture Not Changed | broken.png cannot be read as a picture. Choose a "
                       "PNG or JPEG file.");
    press(0);
    EXPECT_TRUE(source().avatar().empty());

    // A picture is scaled to fit the small square, never enlarged.
    const struct {
        const char* file;
        // 300 by 150 scaled by 96/300 = 0.32 gives 96 by 48. 60 by 40 already fits and is kept as
        // it is.
        platform::Size size;
    } pictures[] = {{"wide.png", {96, 48}}, {"small.jpeg", {60, 40}}};
    for (const auto& p : pictures) {
        choose(dir / p.file);
        const auto image = source().avatarImage();
        ASSERT_NE(image, nullptr) << p.file;
        EXPECT_EQ(image->size(), p.size) << p.file;
        EXPECT_TRUE(source().resetAvatarButton().isEnabled());
        EXPECT_EQ(source().avatarButton().toolTip(), p.file);
        // The source holding the chosen picture becomes the contact's default picture.
        EXPECT_EQ(editor().defaultAvatar(), &source());
    }
    // The sources' pictures are offered for the contact's picture (after an empty item).
    ASSERT_EQ(editor().avatarMenu().numberOfItems(), 2);
    // The menu shows pictures at 64 by 64, whatever their stored size.
    EXPECT_EQ(editor().avatarMenu().itemAtIndex(1)->image()->size(), platform::Size(64, 64));

    click(editor().okButton());
    settle();
    ASSERT_TRUE(ContactEditorController::openControllers().empty()) << sheet();
    ASSERT_NE(pictureOf(*dave), nullptr);
    // The picture chosen last, the 60 by 40 one, is the one saved.
    EXPECT_EQ(pictureOf(*dave)->size(), platform::Size(60, 40));

    restart();
    ASSERT_NE(find("Dave Dunn"), nullptr);
    const auto kept = pictureOf(*find("Dave Dunn"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->size(), platform::Size(60, 40));

    // Taken away again.
    ContactOperations::instance().editContact(find("Dave Dunn"));
    settle();
    EXPECT_FALSE(source().avatar().empty());
    // Reset empties the picture and disables itself. OK then removes the stored picture.
    click(source().resetAvatarButton());
    settle();
    EXPECT_TRUE(source().avatar().empty());
    EXPECT_FALSE(source().resetAvatarButton().isEnabled());
    click(editor().okButton());
    settle();
    EXPECT_EQ(pictureOf(*find("Dave Dunn")), nullptr);
}

TEST_F(ContactEditorTest, AChatAddressBecomesARosterSourceWatchedThroughItsCheckBox) {
    ContactOperations::instance().addNewContactToGroup(
        platform::Value(std::static_pointer_cast<platform::Object>(find("Family"))));
    settle();
    typeInto(source().displayNameField(), "Zoë");
    addAddress(OVField::fieldSoftphone, "zoe");
    // A source of the user's own list: the pop-up, no check box, no button yet.
    EXPECT_FALSE(source().presencePopup().isHidden());
    EXPECT_TRUE(source().presenceCheckBox().isHidden());
    EXPECT_TRUE(source().presenceTextField().isHidden());
    // Create contact appears only once a chat address has been added.
    EXPECT_TRUE(source().createContactButton().isHidden());
    addAddress(OVField::fieldJidAddr, "zoe");
    EXPECT_EQ(source().jidPresenceAddress()->addressValue, "zoe@chat.lumiq.example");
    EXPECT_FALSE(source().createContactButton().isHidden());

    click(source().createContactButton());
    settle();
    // Create contact opens an introduction sheet for the request.
    EXPECT_EQ(editor().window().attachedSheet(), &source().introSheet());
    typeInto(source().introTextView(), "Hi, it's Alice");
    click(source().introContinueButton());
    settle();
    EXPECT_EQ(editor().window().attachedSheet(), nullptr);
    EXPECT_EQ(source().introTextView().stringValue(), "") << "emptied for the next time";
    ASSERT_EQ(editor().sources().size(), 2u);
    // The address moved into a roster source of its own.
    EXPECT_EQ(source(0).rows().size(), 1u);
    EXPECT_TRUE(source(0).createContactButton().isHidden());
    auto& roster = source(1);
    EXPECT_TRUE(roster.isNew());
    EXPECT_EQ(roster.kindLabel().stringValue(), "XMPP");
    EXPECT_TRUE(roster.isReadOnly());
    EXPECT_TRUE(roster.presencePopup().isHidden());
    EXPECT_FALSE(roster.presenceCheckBox().isHidden());
    EXPECT_TRUE(roster.presenceCheckBox().isEnabled()) << "Alice's chat account serves it";
    EXPECT_EQ(roster.presenceTextField().stringValue(), "zoe@chat.lumiq.example");
    EXPECT_TRUE(roster.createContactButton().isHidden());
    // The new roster source starts out watched for presence.
    EXPECT_NE(roster.presenceCheckBox().state(), platform::OffState);
    EXPECT_EQ(titlesOf(editor().defaultPresencePopup()),
              (std::vector<std::string>{"zoe@sip.lumiq.example", "zoe@chat.lumiq.example"}));

    // Unticked: the roster address is no presence address any more.
    click(roster.presenceCheckBox());
    settle();
    EXPECT_EQ(roster.presenceCheckBox().state(), platform::OffState);
    EXPECT_EQ(titlesOf(editor().defaultPresencePopup()),
              std::vector<std::string>{"zoe@sip.lumiq.example"});

    click(editor().okButton());
    settle();
    ASSERT_TRUE(ContactEditorController::openControllers().empty()) << sheet();
    auto zoe = find("Zoë");
    ASSERT_NE(zoe, nullptr);
    // Saved with two sources: the user's own and the roster one.
    EXPECT_EQ(zoe->entitiesAll().size(), 2u);
    const std::vector<std::string> expected{"jid=zoe@chat.lumiq.example",
                                            "softphone=sip:zoe@sip.lumiq.example"};
    EXPECT_EQ(addressesOf(*zoe), expected);
    EXPECT_EQ(groupsOf(*zoe), std::vector<std::string>{"Family"});
    restart();
    zoe = find("Zoë");
    ASSERT_NE(zoe, nullptr);
    EXPECT_EQ(addressesOf(*zoe), expected);
    EXPECT_EQ(groupsOf(*zoe), std::vector<std::string>{"Family"});
}

TEST_F(ContactEditorTest, AChatAddressOfAnotherContactOffersToMergeThatContact) {
    const auto erin = find("Erin Evans");
    const auto erinAddresses = addressesOf(*erin);
    ContactOperations::instance().addNewContactToGroup(
        platform::Value(std::static_pointer_cast<platform::Object>(find("Work"))));
    settle();
    typeInto(source().displayNameField(), "E. Evans");
    addAddress(OVField::fieldMobileNum, "+15550177");
    addAddress(OVField::fieldJidAddr, "erin@chat.lumiq.example");
    // The chat address belongs to another contact, so Create contact and the introduction lead to
    // a merge question instead of a new roster source.
    const auto ask = [&] {
        click(source().createContactButton());
        settle();
        click(source().introContinueButton());
        settle();
        EXPECT_EQ(sheet(), "Merge Contacts | A contact already exist with "
                           "erin@chat.lumiq.example! Do you want to merge the existing "
                           "contact with this one?");
    };
    ask();
    press(1); // No: nothing moves.
    EXPECT_EQ(editor().sources().size(), 1u);
    EXPECT_EQ(source().rows().size(), 2u);
    ask();
    press(0); // Yes: her sources come in and the address leaves the typed one.
    ASSERT_EQ(editor().sources().size(), 2u);
    EXPECT_EQ(source(0).rows().size(), 1u);
    EXPECT_EQ(source(1).entity(), erin);
    EXPECT_TRUE(source(1).isNew());
    // Added sources show at the bottom of the stack.
    EXPECT_DOUBLE_EQ(editor().scrolledFromTop(),
                     editor().addressScrollView().documentView()->frame().size.height -
                         editor().addressScrollView().documentVisibleRect().size.height);

    click(editor().okButton());
    settle();
    ASSERT_TRUE(ContactEditorController::openControllers().empty()) << sheet();
    auto merged = find("E. Evans");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->entitiesAll().size(), 2u);
    EXPECT_EQ(find("Erin Evans"), nullptr);
    // The other contact's addresses plus the typed mobile number, sorted like addressesOf.
    auto all = erinAddresses;
    all.push_back("mobile=+15550177");
    std::sort(all.begin(), all.end());
    EXPECT_EQ(addressesOf(*merged), all);
}

TEST_F(ContactEditorTest, ManySourcesScrollInsideAWindowThatShowsTwoOfThem) {
    const auto merged =
        manager()->mergeContacts({find("Dave Dunn"), find("Erin Evans"), find("Frank Ford")});
    ASSERT_NE(merged, nullptr);
    ContactOperations::instance().editContact(merged);
    settle();
    ASSERT_EQ(editor().sources().size(), 3u);
    auto& scroll = editor().addressScrollView();
    const double stack = scroll.documentView()->frame().size.height;
    // With three sources the scroll view is two thirds of the stack high, so one source is out of
    // sight.
    EXPECT_DOUBLE_EQ(scroll.frame().size.height, stack / 3 * 2);
    EXPECT_EQ(editor().scrolledFromTop(), 0) << "opens on the first source";
    EXPECT_LT(scroll.frame().size.height, stack);
    // The window stays on the screen.
    ASSERT_NE(platform::Screen::mainScreen(), nullptr);
    const auto frame = editor().window().frame();
    // The window lies within the screen's visible frame from bottom to top.
    const auto screen = platform::Screen::mainScreen()->visibleFrame();
    EXPECT_GE(frame.origin.y, screen.origin.y);
    EXPECT_LE(frame.origin.y + frame.size.height, screen.origin.y + screen.size.height);
    editor().scrollToBottom();
    EXPECT_DOUBLE_EQ(editor().scrolledFromTop(), stack - scroll.documentVisibleRect().size.height);
}

// The sources are the items of the editor's collection, in order; a source that grows or
// goes takes the window with it, and the first source stays at the top of the stack.
TEST_F(ContactEditorTest, TheSourcesStackAsItemsTheWindowFollows) {
    ContactOperations::instance().editContact(find("Dave Dunn"));
    settle();
    editor().addContact(find("Erin Evans"));
    settle();
    auto& stack = editor().collectionView();
    EXPECT_EQ(editor().addressScrollView().documentView(), &stack);
    const auto itemsAreSources = [&] {
        const auto& items = stack.viewItems();
        ASSERT_EQ(items.size(), editor().sources().size());
        // The first item's top is the stack's top, and each next item starts where the one before
        // ended.
        double top = stack.bounds().height();
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->representedObject(), editor().sources()[i]) << i;
            EXPECT_EQ(items[i]->view(), source(i).view()) << i;
            EXPECT_FALSE(items[i]->view()->isHidden()) << i;
            EXPECT_DOUBLE_EQ(items[i]->requestedSize().height, source(i).height()) << i;
            EXPECT_DOUBLE_EQ(items[i]->view()->frame().maxY(), top) << i << ": no gap, no overlap";
            top = items[i]->view()->frame().minY();
        }
    };
    itemsAreSources();
    const auto content = [&] { return editor().window().contentView()->frame().size.height; };
    const auto shownStack = [&] { return editor().addressScrollView().frame().size.height; };
    // The default-address lines under the stack show only what the sources offer.
    const auto foot = [&] { return editor().addressScrollView().frame().minY(); };
    // Two sources fit, so the shown stack is their sum and nothing scrolls.
    EXPECT_DOUBLE_EQ(shownStack(), source(0).height() + source(1).height());

    // A row more in the first source: its item and the window grow by the row.
    const double windowBefore = content();
    const double footBefore = foot();
    const double sourceBefore = source(0).height();
    addAddress(OVField::fieldMobileNum, "+15550123");
    const double grown = source(0).height() - sourceBefore;
    ASSERT_GT(grown, 0);
    itemsAreSources();
    // The window grows by the row plus however far the foot's top moved.
    EXPECT_DOUBLE_EQ(content(), windowBefore + grown + (foot() - footBefore));
    EXPECT_DOUBLE_EQ(shownStack(), source(0).height() + source(1).height());

    // The source brought in goes: its item goes and the window shrinks by its height.
    const double second = source(1).height();
    click(source(1).removeButton());
    settle();
    ASSERT_EQ(editor().sources().size(), 1u);
    itemsAreSources();
    // Removing the brought-in source shrinks the window by its height and scrolls back to the top.
    EXPECT_DOUBLE_EQ(content(), windowBefore + grown - second + (foot() - footBefore));
    EXPECT_EQ(editor().scrolledFromTop(), 0);
}

// The default-address lines at the editor's foot stand one under the other right under the
// address list, the lines the contact has no use for taking no room: no empty band above
// "Default call address" or between the lines.
TEST_F(ContactEditorTest, TheFootsLinesCloseUpOverTheLinesNotShown) {
    ContactOperations::instance().editContact(find("Dave Dunn"));
    settle();
    std::vector<platform::PopUpButton*> shown;
    for (platform::PopUpButton* popUp :
         {&editor().displayAsPopup(), &editor().defaultCallPopup(),
          &editor().defaultPresencePopup(), &editor().defaultSMSPopup()})
        if (!popUp->isHidden())
            shown.push_back(popUp);
    ASSERT_FALSE(shown.empty());
    ASSERT_LT(shown.size(), 4u) << "the case needs a line not shown";
    // The display-as line is hidden for this contact, so the call line comes first.
    EXPECT_EQ(shown.front(), &editor().defaultCallPopup());
    const double footTop = editor().addressScrollView().frame().minY();
    // 12 points below the address list's bottom edge.
    EXPECT_DOUBLE_EQ(footTop - shown.front()->frame().maxY(), 12);
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_DOUBLE_EQ(shown[i - 1]->frame().minY() - shown[i]->frame().minY(), 28);
    // The last line stays above the OK button.
    EXPECT_GE(shown.back()->frame().minY(), editor().okButton().frame().maxY());
}

TEST_F(ContactEditorTest, WithTheConnectServiceNoSourceShowsAPresenceSection) {
    setFeatures({{"connectServiceEnabled", true}});
    ContactOperations::instance().editContact(find("Dave Dunn"));
    settle();
    // Creates a chat roster source directly, without the introduction sheet.
    ASSERT_TRUE(editor().createXmppContact("Dave", "dave.dunn@chat.lumiq.example", "Hello"));
    ASSERT_EQ(editor().sources().size(), 2u);
    EXPECT_EQ(source(1).kindLabel().stringValue(), "XMPP");
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(source(i).presenceLabel().isHidden()) << i;
        EXPECT_TRUE(source(i).presencePopup().isHidden()) << i;
        EXPECT_TRUE(source(i).presenceCheckBox().isHidden()) << i;
        EXPECT_TRUE(source(i).presenceTextField().isHidden()) << i;
    }
}

namespace {

// Every kind pop-up of the editor shows its whole title ("Instant Message" the longest) beside
// its address field, in the rows added and in the row that adds one.
TEST_F(ContactEditorTest, KindPopUpsShowTheirWholeTitleBesideTheirFields) {
    ContactOperations::instance().addNewContactToGroup(
        platform::Value(std::static_pointer_cast<platform::Object>(find("Family"))));
    settle();
    ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
    addAddress(OVField::fieldJidAddr, "zoe@chat.lumiq.example");
    auto& s = source();
    const auto& choices = s.addressChoices();
    const auto at = std::find(choices.begin(), choices.end(), OVField::fieldJidAddr);
    ASSERT_NE(at, choices.end());
    s.addressTypePopup().selectItemAtIndex(at - choices.begin());
    settle();
    auto& popUp = s.addressTypePopup();
    EXPECT_EQ(popUp.titleOfSelectedItem(), "Instant Message");
    // At least as wide as its cell needs for the selected title, and ending left of the address
    // field.
    EXPECT_GE(popUp.frame().width(), popUp.cell()->cellSize().width) << "no title cut short";
    EXPECT_LT(popUp.frame().maxX(), s.addressField().frame().minX());
}

} // namespace

TEST_F(ContactEditorTest, AContactTakenFromItsGroupBehindTheEditorEndsItWithOneTrackedWarning) {
    // The list filtered to nobody: the editor hears its contact itself, not through the list.
    auto* list = FunctionModuleController::sharedController().contactList();
    ASSERT_NE(list, nullptr);
    // A filter matching nobody keeps the contact out of the list, so only the editor's own watch
    // sees the change.
    typeInto(list->filterTextBox(), "zzz");
    runFor(0.05);
    settle();
    using Change = std::function<void(const std::shared_ptr<OVEntity>&)>;
    struct Case {
        const char* what;
        Change change;
        bool warned;
    } cases[] = {
        {"renamed", [](const auto& dave) { dave->setDisplayName("Dave Dunn"); }, false},
        // Moved there and back and there again in one turn: one look, one warning.
        {"moved to Family",
         [](const auto& dave) {
             ASSERT_FALSE(manager()->moveContacts({dave}, find("Friends"), find("Family")));
             ASSERT_FALSE(manager()->moveContacts({dave}, find("Family"), find("Friends")));
             ASSERT_FALSE(manager()->moveContacts({dave}, find("Friends"), find("Family")));
         },
         true},
        {"deleted", [](const auto& dave) { manager()->deleteContacts({dave}); }, true},
    };
    for (const auto& c : cases) {
        const auto dave = find("Dave Dunn");
        ASSERT_NE(dave, nullptr) << c.what;
        ContactOperations::instance().editContact(dave);
        settle();
        ASSERT_EQ(ContactEditorController::openControllers().size(), 1u) << c.what;
        auto* opened = &editor();
        // contactChecks counts the times the editor looked at its contact. A burst of changes must
        // not be looked at while it happens.
        const int looked = opened->contactChecks();
        c.change(dave);
        EXPECT_EQ(opened->contactChecks(), looked) << c.what << ": looked at after the burst";
        // Running the clock lets the deferred look happen once.
        runFor(0.05);
        settle();
        EXPECT_FALSE(opened->isContactUpdatePending()) << c.what;
        if (!c.warned) {
            EXPECT_EQ(sheet(), "") << c.what;
            // A rename brings one look and no warning, and the editor stays usable.
            EXPECT_EQ(opened->contactChecks(), looked + 1) << c.what;
            click(opened->cancelButton());
            settle();
            EXPECT_TRUE(ContactEditorController::openControllers().empty()) << c.what;
            continue;
        }
        EXPECT_EQ(sheet(), "Warning | Changes to this contact could not be applied.") << c.what;
        // The warning is registered once with SheetsTracker under the editor, and it is the sheet
        // attached to the window.
        const auto tracked = SheetsTracker::sharedController().sheetsForCreator(opened);
        ASSERT_EQ(tracked.size(), 1u) << c.what;
        EXPECT_EQ(tracked.front().get(), opened->window().attachedSheet()) << c.what;
        press(0);
        EXPECT_TRUE(ContactEditorController::openControllers().empty()) << c.what;
        // Answering closes the editor and unregisters the sheet.
        EXPECT_TRUE(SheetsTracker::sharedController().sheetsForCreator(opened).empty()) << c.what;
    }
    // The last case deleted the contact.
    EXPECT_EQ(find("Dave Dunn"), nullptr);
}

TEST_F(ContactEditorTest, TheEditorsQuestionEndsWithTheEditorOrWithEveryonesSheets) {
    // A changed editor asks before it is closed; whatever ends the editor's sheets from outside
    // (logging out, closing the editor, quitting) takes the question.
    struct Case {
        const char* what;
        std::function<void()> end;
        bool editorStays;
    } cases[] = {
        {"all sheets closed", [] { SheetsTracker::sharedController().closeAllSheets(); }, true},
        {"editor closed", [] { ContactEditorController::close(find("Dave Dunn")); }, false},
        {"shutdown", [] { ContactEditorController::cleanup(); }, false},
    };
    for (const auto& c : cases) {
        ContactOperations::instance().editContact(find("Dave Dunn"));
        settle();
        ASSERT_EQ(ContactEditorController::openControllers().size(), 1u) << c.what;
        const auto opened = ContactEditorController::openControllers().back();
        typeInto(source().firstNameField(), "Davey");
        click(opened->cancelButton());
        settle();
        ASSERT_EQ(sheet(), "Discard Changes | This contact was changed. Do you want to close it "
                           "without saving the changes?")
            << c.what;
        ASSERT_NE(opened->window().attachedSheet(), nullptr);
        // A weak pointer, because ending the question may destroy its window. Destroyed counts as
        // gone, like hidden.
        const std::weak_ptr<platform::Window> question =
            opened->window().attachedSheet()->sharedWindow();
        c.end();
        settle();
        EXPECT_EQ(opened->window().attachedSheet(), nullptr) << c.what;
        EXPECT_TRUE(question.expired() || !question.lock()->isVisible()) << c.what;
        EXPECT_TRUE(SheetsTracker::sharedController().sheetsForCreator(opened.get()).empty())
            << c.what;
        EXPECT_EQ(ContactEditorController::openControllers().size(), c.editorStays ? 1u : 0u)
            << c.what;
        // Only closing all sheets keeps the editor. Its Cancel must then ask afresh.
        if (c.editorStays) {
            // The window answers again: its own close box asks anew.
            click(opened->cancelButton());
            settle();
            EXPECT_NE(sheet(), "") << c.what;
            press(0);
        }
        EXPECT_TRUE(ContactEditorController::openControllers().empty()) << c.what;
        // In every case the typed first name was never saved.
        EXPECT_EQ(find("Dave Dunn")->getFieldByName(OVField::fieldFirstName)->valueStr(), "Dave");
    }
}

// A contact the user cannot change in any of its sources opens with a blank source of the
// user's own above them: a roster entry made by accepting a presence request on the chat
// account, or an entry of a directory. A contact of the desktop's address book is edited
// there and gets none.
TEST_F(ContactEditorTest, AContactWithNoEditableSourceOpensWithABlankOneOfTheUsersOwn) {
    // A chat presence request to the user's chat account from someone not yet among the contacts.
    Scenario().presenceRequest("gina@chat.lumiq.example", "Gina Green", {}, "Alice (Chat)");
    settle();
    auto& request = PresenceRequestWindowController::sharedPresenceRequestWindowController();
    ASSERT_TRUE(request.window() && request.window()->isVisible());
    platform::Button* allow = nullptr;
    // Walks the window's view tree for the button titled Allow.
    std::function<void(platform::View&)> look = [&](platform::View& view) {
        if (auto* button = dynamic_cast<platform::Button*>(&view); button && button->title() == "Allow")
            allow = button;
        for (const auto& child : view.subviews())
            look(*child);
    };
    look(*request.window()->contentView());
    ASSERT_NE(allow, nullptr);
    // Allowing the request adds a roster contact on the chat protocol.
    click(*allow);
    runFor(0.1);
    settle();
    const auto gina = find("Gina Green");
    ASSERT_NE(gina, nullptr);
    ASSERT_EQ(gina->providerProtocol(), OVProviderProtocol::protocolXmpp);

    // Creates and saves a contact in Work with a mobile number and the given protocol, then finds
    // it by name.
    const auto madeWith = [&](OVProviderProtocol protocol, const char* name) {
        auto contact = manager()->createLogicalEntityWithFields(
            {{"displayName", name}, {"mobile", "+15550199"}});
        contact->setProviderProtocol(protocol);
        contact->setGroupToAdd("Work");
        contact->saveCommand();
        return find(name);
    };
    struct Case {
        std::shared_ptr<OVEntity> contact;
        bool blank;
    } cases[] = {
        {gina, true},
        {madeWith(OVProviderProtocol::protocolLdap, "Lee Directory"), true},
        {madeWith(OVProviderProtocol::protocolMacAddressBook, "Ada Desktop"), false},
        {find("Erin Evans"), false},
    };
    // Roster and directory contacts get a blank source of the user's own first. A desktop address
    // book contact and an ordinary demo contact do not.
    for (const auto& c : cases) {
        ASSERT_NE(c.contact, nullptr);
        SCOPED_TRACE(c.contact->displayName());
        if (c.contact == gina)
            rightClickRow("Gina Green", "View/Edit Profile");
        else
            ContactOperations::instance().editContact(c.contact);
        settle();
        ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
        ASSERT_EQ(editor().sources().size(), c.blank ? 2u : 1u);
        if (c.blank) {
            auto& own = source(0);
            EXPECT_TRUE(own.isNew());
            EXPECT_FALSE(own.isReadOnly());
            EXPECT_TRUE(own.firstNameField().isEditable());
            EXPECT_FALSE(own.addressField().isHidden());
            EXPECT_TRUE(own.avatarButton().isEnabled());
            EXPECT_TRUE(source(1).isReadOnly());
        }
        click(editor().cancelButton());
        settle();
        // cleanup closes anything Cancel left open, so the next case opens exactly one editor.
        ContactEditorController::cleanup();
    }

    // What is typed into the blank source joins Gina's contact at OK, beside her roster entry.
    rightClickRow("Gina Green", "View/Edit Profile");
    settle();
    ASSERT_EQ(editor().sources().size(), 2u);
    addAddress(OVField::fieldSoftphone, "gina");
    click(editor().okButton());
    runFor(0.05);
    settle();
    ASSERT_TRUE(ContactEditorController::openControllers().empty()) << sheet();
    // Looked up by the chat address: one contact holds both the roster address and the typed
    // softphone one, still named as the roster entry.
    const auto merged = manager()->lookup("", "gina@chat.lumiq.example", "");
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(addressesOf(*merged.front()),
              (std::vector<std::string>{"jid=gina@chat.lumiq.example",
                                        "softphone=sip:gina@sip.lumiq.example"}));
    EXPECT_EQ(merged.front()->displayName(), "Gina Green");
    // Releases the shared request window so it does not carry into the next test.
    PresenceRequestWindowController::releaseSharedPresenceRequestWindowController();
}
