/*
 * Tests the context menus that ContactOperations builds for the contact list. Each test signs in
 * to the main view, switches engine features on or off and builds a menu for a selection of
 * contacts or of a group. It then compares the menu's flattened item titles with an expected list.
 * The call, text-message, chat and edit builders append to one shared menu in the list's order, so
 * wellSeparated checks that their separators come out with no leading, trailing or doubled "-".
 * Blocks, favourites, merges, read-only groups and extra accounts are set through the engine's
 * services before each menu is built.
 */
#include "app/contacts/ContactOperations.h"
#include "app/core/SignInTestSupport.h"
#include "engine/AccountService.h"
#include "engine/OVConnectService.h"
#include "engine/OVContactManager.h"
#include "engine/OVPrivacyService.h"
#include "engine/Scenario.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "support/Notifications.h"

using namespace app_test;

namespace {

// The contact menus and actions of the demo user's list, signed in with both accounts up. Its
// contacts' presence is watched over SIP; a case that wants a chat presence address says so.
class ContactMenusTest : public SignInTest {
protected:
    // The base sign-in runs first and the main view opens before any contact is read, because the
    // loop below reads the contacts from the signed-in engine's contact manager.
    void SetUp() override {
        SignInTest::SetUp();
        signInToMainView();
        // This changes only the contacts present at this point. A case that needs another presence
        // primary sets it again on that one contact.
        for (const auto& contact : manager()->allContacts())
            contact->setPrimary(OVField::fieldPrimaryTypePresence, OVField::fieldSoftphone);
    }

    static ContactOperations& operations() { return ContactOperations::instance(); }
    static std::shared_ptr<OVContactManager> manager() {
        return engine().phoneService()->getContactManager();
    }
    // Returns the first contact whose display name matches exactly. When none matches it records a
    // non-fatal failure and returns null, so a caller that dereferences the result has to ASSERT
    // on it first, as the feature-switch test does.
    static std::shared_ptr<OVEntity> contact(std::string_view name) {
        for (const auto& c : manager()->allContacts())
            if (c->displayName() == name)
                return c;
        ADD_FAILURE() << "no contact " << name;
        return nullptr;
    }
    // Searches the entities that the root's entitiesAll returns and matches them by exact display
    // name. A miss is reported the same way as in contact().
    static std::shared_ptr<OVEntity> group(std::string_view name) {
        for (const auto& g : manager()->getVeyraRoot()->entitiesAll())
            if (g->displayName() == name)
                return g;
        ADD_FAILURE() << "no group " << name;
        return nullptr;
    }
    // Items as their titles, "-" for a separator, "Title >" before the indented items of
    // its submenu.
    static std::vector<std::string> titles(const platform::Menu* menu, std::string indent = "") {
        // A null menu yields an empty list, so a builder that returns no menu compares equal to
        // Titles{}.
        std::vector<std::string> out;
        if (!menu)
            return out;
        for (const auto& item : menu->itemArray()) {
            if (item->isSeparatorItem()) {
                out.push_back(indent + "-");
            } else if (item->submenu()) {
                out.push_back(indent + item->title() + " >");
                // The recursion adds two spaces at each submenu level. A "Call" submenu holding
                // "Mobile: +15550100" therefore flattens to "Call >" followed by "  Mobile:
                // +15550100".
                for (auto& sub : titles(item->submenu().get(), indent + "  "))
                    out.push_back(sub);
            } else {
                out.push_back(indent + item->title());
            }
        }
        return out;
    }
    // The context menu of a selection, as the list builds it: call, text message, chat, edit.
    static std::vector<std::string> contextMenu(const ContactSelection& selection) {
        // All four builders write into this one menu. Any separator between their blocks comes
        // only from how each builder appends, and wellSeparated checks exactly that.
        auto menu = std::make_shared<platform::Menu>();
        operations().callMenuForContacts(selection, menu);
        operations().SMSMenuForContacts(selection, menu);
        operations().IMMenuForContacts(selection, menu);
        operations().editMenuForEntities(selection, menu);
        return titles(menu.get());
    }
    // Looks only at top-level items and never descends into submenus. The returned pointer is
    // owned by the menu and stays valid only while that menu lives.
    static platform::MenuItem* itemTitled(const platform::Menu& menu, std::string_view title) {
        for (const auto& item : menu.itemArray())
            if (item->title() == title)
                return item.get();
        return nullptr;
    }
    // Sets the twelve listed features to the same value. connectServiceEnabled is forced off in
    // both cases, so the hosted-service marks appear only in the test that turns it back on.
    static void allFeatures(bool on) {
        for (const char* name :
             {"presenceEnabled", "xmppEnabled", "conferencingEnabled", "textMessagingEnabled",
              "instantMessagingEnabled", "favoritesEnabled", "contactMergingEnabled",
              "privacyEnabled", "alertListEnabled", "groupChatEnabled", "xmpp_filetransfer",
              "allow_im_broadcast"})
            engine().featuresService()->setFeatureAvailable(name, on);
        engine().featuresService()->setFeatureAvailable("connectServiceEnabled", false);
    }
    using Titles = std::vector<std::string>;
};

// Compares items only against exactly "-". Separators inside submenus are flattened to an indented
// "  -" and so are not checked here.
bool wellSeparated(const std::vector<std::string>& items) {
    if (items.empty())
        return true;
    if (items.front() == "-" || items.back() == "-")
        return false;
    return std::adjacent_find(items.begin(), items.end(), [](const auto& a, const auto& b) {
               return a == "-" && b == "-";
           }) == items.end();
}

} // namespace

TEST_F(ContactMenusTest, AContactsMenuFollowsTheFeatureSwitches) {
    const auto dave = contact("Dave Dunn");
    ASSERT_NE(dave, nullptr);
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, bool>> features;
        Titles expected;
    } cases[] = {
        {"everything on",
         {},
         {"Call >",
          "  Mobile: +15550100",
          "  Softphone: sip:dave@sip.lumiq.example",
          "Video Call >",
          "  Mobile: +15550100",
          "  Softphone: sip:dave@sip.lumiq.example",
          "-",
          "Send Mobile Text Message",
          "-",
          "Send Instant Message >",
          "  Instant Message: dave@chat.lumiq.example",
          "  Softphone: sip:dave@sip.lumiq.example",
          "-",
          "View/Edit Profile",
          "View Call History",
          "Add Contact to Alert List",
          "Block this Person",
          "-",
          "Add to Favorites",
          "Delete Contact"}},
        {"no presence, chat server or alert list",
         {{"presenceEnabled", false}, {"xmppEnabled", false}, {"alertListEnabled", false}},
         {"Call >", "  Mobile: +15550100", "  Other: sip:dave@sip.lumiq.example", "Video Call >",
          "  Mobile: +15550100", "  Other: sip:dave@sip.lumiq.example", "-",
          "Send Mobile Text Message", "-", "Send Instant Message >",
          "  Other: dave@chat.lumiq.example", "  Other: sip:dave@sip.lumiq.example", "-",
          "View/Edit Profile", "View Call History", "Block this Person", "-", "Add to Favorites",
          "Delete Contact"}},
        {"no text messages, chats, privacy or favourites",
         {{"textMessagingEnabled", false},
          {"instantMessagingEnabled", false},
          {"privacyEnabled", false},
          {"favoritesEnabled", false}},
         {"Call >", "  Mobile: +15550100", "  Softphone: sip:dave@sip.lumiq.example",
          "Video Call >", "  Mobile: +15550100", "  Softphone: sip:dave@sip.lumiq.example", "-",
          "View/Edit Profile", "View Call History", "Add Contact to Alert List", "-",
          "Delete Contact"}},
    };
    // Each case starts from every feature on and then switches off only its own list, so no case
    // inherits settings from the one before. In the second case, with presence and the chat server
    // off, the address labels fall back to "Other".
    for (const auto& c : cases) {
        allFeatures(true);
        for (const auto& [name, on] : c.features)
            engine().featuresService()->setFeatureAvailable(name, on);
        // In the third case, turning off text and instant messages drops both of those blocks
        // together with their separators. With privacy and favourites also off, the final block
        // holds only "Delete Contact".
        const auto menu = contextMenu({dave});
        EXPECT_EQ(menu, c.expected) << c.name;
        EXPECT_TRUE(wellSeparated(menu)) << c.name;
        // The same contact twice (in two groups) is one contact.
        EXPECT_EQ(contextMenu({dave, dave}), menu) << c.name;
    }

    // One callable address: flat items; with everything off the call items stand alone.
    allFeatures(false);
    // Frank is not null-checked, so a lookup failure shows up as a failed comparison rather than a
    // crash.
    EXPECT_EQ(contextMenu({contact("Frank Ford")}),
              (Titles{"Call", "Video Call", "-", "View/Edit Profile", "View Call History", "-",
                      "Delete Contact"}));
}

TEST_F(ContactMenusTest, BlockStatesFavouritesAndSourcesChangeTheEditItems) {
    allFeatures(true);
    const auto frank = contact("Frank Ford");
    const auto erin = contact("Erin Evans");
    // Blocks Frank's SIP address through the privacy service. The edit menu then shows "Unblock
    // this Person" in place of "Block this Person".
    engine().phoneService()->getPrivacyService()->blockAddresses({"sip:frank@sip.lumiq.example"},
                                                                 OVAccountProtocol::SIPprotocol);
    frank->setFavourite(true);
    // When given a null menu, editMenuForEntities builds and returns a menu of its own, which
    // titles() flattens.
    const auto menu = operations().editMenuForEntities({frank}, nullptr);
    EXPECT_EQ(titles(menu.get()),
              (Titles{"View/Edit Profile", "View Call History", "Add Contact to Alert List",
                      "Unblock this Person", "-", "Remove from Favorites", "Delete Contact"}));

    // Partly blocked: both; a merged contact can be split; offline still joins the alert list.
    engine().phoneService()->getPrivacyService()->blockAddresses({"erin@chat.lumiq.example"},
                                                                 OVAccountProtocol::XMPPprotocol);
    // Merging is expected to keep Erin as the surviving contact. The ASSERT stops the test before
    // the menu check if another entity comes back. After the merge the menu offers "Split
    // Contacts".
    const auto merged = manager()->mergeContacts({erin, contact("Lars Nilsson")});
    ASSERT_EQ(merged, erin);
    EXPECT_EQ(titles(operations().editMenuForEntities({erin}, nullptr).get()),
              (Titles{"View/Edit Profile", "View Call History", "Add Contact to Alert List",
                      "Unblock this Person", "Block this Person", "-", "Add to Favorites",
                      "Split Contacts", "Delete Contact"}));
}

TEST_F(ContactMenusTest, GroupAndSelectionMenus) {
    allFeatures(true);
    const auto family = group("Family");
    struct Case {
        const char* name;
        bool favourites;
        bool alertList;
        bool readOnly;
        Titles expected;
    } cases[] = {
        {"all on",
         true,
         true,
         false,
         {"Broadcast Instant Message", "-", "Add Contacts in Group to Alert List", "-",
          "Add Contacts in Group to Favorites", "-", "Add Contact to Group", "-", "New Group",
          "Rename Group", "Delete Group"}},
        {"no favourites",
         false,
         true,
         false,
         {"Broadcast Instant Message", "-", "Add Contacts in Group to Alert List", "-",
          "Add Contact to Group", "-", "New Group", "Rename Group", "Delete Group"}},
        {"nothing but the group's own",
         false,
         false,
         false,
         {"Broadcast Instant Message", "-", "Add Contact to Group", "-", "New Group",
          "Rename Group", "Delete Group"}},
        {"read only",
         true,
         true,
         true,
         {"Broadcast Instant Message", "-", "Read only group. Cannot be deleted!",
          "Add Contacts in Group to Alert List", "-", "Add Contacts in Group to Favorites"}},
    };
    for (const auto& c : cases) {
        engine().featuresService()->setFeatureAvailable("favoritesEnabled", c.favourites);
        engine().featuresService()->setFeatureAvailable("alertListEnabled", c.alertList);
        family->setReadOnly(c.readOnly);
        const auto menu = contextMenu({family});
        // A group has no call or text-message items; its chat block offers a broadcast.
        EXPECT_EQ(menu, c.expected) << c.name;
        EXPECT_TRUE(wellSeparated(menu)) << c.name;
    }
    // Clears read-only again so that the checks below see an editable group.
    family->setReadOnly(false);

    // Some favourites: both favourites items.
    engine().featuresService()->setFeatureAvailable("alertListEnabled", false);
    // With Frank marked as a favourite, the group holds both favourites and non-favourites, so the
    // menu offers both the add and the remove item.
    contact("Frank Ford")->setFavourite(true);
    EXPECT_EQ(contextMenu({family}),
              (Titles{"Broadcast Instant Message", "-", "Add Contacts in Group to Favorites",
                      "Remove Contacts in Group from Favorites", "-", "Add Contact to Group", "-",
                      "New Group", "Rename Group", "Delete Group"}));

    // Several contacts: broadcast, the selection's edit items; no merge with a contact of the
    // desktop's address book among them.
    const ContactSelection two{contact("Dave Dunn"), contact("Grace Hall")};
    EXPECT_EQ(contextMenu(two),
              (Titles{"Broadcast Instant Message", "-", "Add Selection to Favorites",
                      "Merge Contacts", "Delete Selected Items"}));
    // Giving Grace the desktop address book's provider protocol takes "Merge Contacts" out of the
    // selection's menu. The broadcast and favourites items are unchanged.
    contact("Grace Hall")->setProviderProtocol(OVProviderProtocol::protocolMacAddressBook);
    EXPECT_EQ(contextMenu(two), (Titles{"Broadcast Instant Message", "-",
                                        "Add Selection to Favorites", "Delete Selected Items"}));

    // A contact reached on the chat server and online: one group-chat item per chat account.
    contact("Dave Dunn")->setPrimary(OVField::fieldPrimaryTypePresence, OVField::fieldJidAddr);
    // A null menu argument makes IMMenuForContacts return its own menu. With a single chat
    // account, the group-chat item names only the chat server's domain.
    const auto chat = operations().IMMenuForContacts(two, nullptr);
    EXPECT_EQ(titles(chat.get()), (Titles{"Broadcast Instant Message",
                                          "Start Group Chat with chat.lumiq.example ..."}));
    // A second chat account on the same server: each item names its own account.
    auto accounts = engine().phoneService()->getAccountService();
    // Account 88 is added disabled and then given the enabled status directly. With two chat
    // accounts on one server, each item names its account as user@domain.
    AccountConfig work;
    work.accountID = 88;
    work.accountName = "Work chat";
    work.protocol = OVAccount::XMPPprotocol;
    work.userName = "alice.work";
    work.domain = "chat.lumiq.example";
    work.toEnable = false;
    accounts->addAccount(work);
    accounts->account(88)->applyStatus(OVAccount::statusEnabled);
    EXPECT_EQ(titles(operations().IMMenuForContacts(two, nullptr).get()),
              (Titles{"Broadcast Instant Message",
                      "Start Group Chat with alice@chat.lumiq.example ...",
                      "Start Group Chat with alice.work@chat.lumiq.example ..."}));
}

namespace {

// Turning connectServiceEnabled on overrides the setting allFeatures always leaves off. The
// sign-in is then given a short run of the run loop and a settle before the ASSERT requires a live
// connection.
TEST_F(ContactMenusTest, HostedServiceMembersCarryItsMarkAndAreNotInvited) {
    // The demo's service counts Dave among its members, not Frank.
    allFeatures(true);
    engine().featuresService()->setFeatureAvailable("connectServiceEnabled", true);
    Scenario().hostedServiceSignIn(true);
    runFor(0.1);
    settle();
    ASSERT_TRUE(engine().phoneService()->getConnectService()->isConnected());
    // Builds only the call and edit blocks, which hold the address items and the invite item under
    // test.
    const auto menuOf = [](const std::shared_ptr<OVEntity>& who) {
        auto menu = std::make_shared<platform::Menu>();
        operations().callMenuForContacts({who}, menu);
        operations().editMenuForEntities({who}, menu);
        return menu;
    };
    // Searches top-level items and one level of submenu items in menu order. It returns at the
    // first item with the title, true only when that item's image is the one named "connect". A
    // missing title counts as not marked.
    const auto marked = [](const platform::Menu& menu, std::string_view title) {
        for (const auto& item : menu.itemArray()) {
            if (item->submenu()) {
                for (const auto& inner : item->submenu()->itemArray())
                    if (inner->title() == title)
                        return inner->image() == platform::Image::imageNamed("connect");
            }
            if (item->title() == title)
                return item->image() == platform::Image::imageNamed("connect");
        }
        return false;
    };
    const auto dave = menuOf(contact("Dave Dunn"));
    EXPECT_TRUE(marked(*dave, "Softphone: sip:dave@sip.lumiq.example"));
    EXPECT_FALSE(marked(*dave, "Mobile: +15550100"));
    // A member of the hosted service gets no invite item; the non-member Frank does.
    EXPECT_EQ(itemTitled(*dave, "Invite to Corvane"), nullptr);
    const auto frank = menuOf(contact("Frank Ford"));
    EXPECT_NE(itemTitled(*frank, "Invite to Corvane"), nullptr);

    // With the hosted service, a chat is offered only over an active subscription: not while
    // the contact's answer to the request is awaited.
    const auto chatOffered = [](const std::shared_ptr<OVEntity>& who) {
        // Looks for a top-level item titled exactly "Send Instant Message". A null menu counts as
        // no chat offered.
        const auto menu = operations().IMMenuForContacts({who}, nullptr);
        return menu && itemTitled(*menu, "Send Instant Message") != nullptr;
    };
    const auto daveContact = contact("Dave Dunn");
    // The ASSERT guards the dereferences of defaultPresence below. Toggling the pending flag on
    // and back off shows that the chat item depends only on that flag.
    ASSERT_TRUE(daveContact->defaultPresence());
    EXPECT_TRUE(chatOffered(daveContact));
    daveContact->defaultPresence()->setSubscriptionPending(true);
    EXPECT_FALSE(chatOffered(daveContact));
    daveContact->defaultPresence()->setSubscriptionPending(false);
    EXPECT_TRUE(chatOffered(daveContact));

    // Signed out of the service, nobody is a member.
    Scenario().hostedServiceSignIn(false);
    runFor(0.1);
    settle();
    // menuOf is called again so that the marks reflect the state after sign-out, not a menu built
    // before it.
    EXPECT_FALSE(marked(*menuOf(contact("Dave Dunn")), "Softphone: sip:dave@sip.lumiq.example"));
}

} // namespace
