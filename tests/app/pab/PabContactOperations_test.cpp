#include "app/base/ContactWithGroup.h"
#include "app/contacts/ContactEditorController.h"
#include "app/core/AppController.h"
#include "app/core/SignInTestSupport.h"
#include "app/history/HistoryListController.h"
#include "app/hosted/ConnectInviteFriendsWindowController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/messaging/IMArchiveWindowController.h"
#include "app/messaging/IMBroadcastWindowController.h"
#include "app/messaging/IMWindowController.h"
#include "app/pab/PabContactEditorController.h"
#include "app/pab/PabContactListController.h"
#include "app/pab/PabContactOperations.h"
#include "engine/AccountService.h"
#include "engine/FileTransferService.h"
#include "engine/OVConnectService.h"
#include "engine/OVContactManager.h"
#include "engine/OVPrivacyService.h"
#include "engine/PhoneService.h"
#include "engine/Scenario.h"
#include "engine/SimulatedNetwork.h"
#include "platform/foundation/TestSupport.h"
#include "platform/kit/Button.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/TabView.h"
#include "platform/kit/TabViewItem.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "widgets/QXOutlineView.h"

#include <algorithm>

using namespace app_test;

namespace {

using Titles = std::vector<std::string>;

// Fiona's personal address book, signed in with her calling account (the book's) and her chat
// account up: menus are opened by right-clicking rows of her list and items chosen in them.
class PabOperationsTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        signInAsFiona();
    }
    void signInAsFiona() {
        launch();
        signIn("fiona", "foxglove");
        letTheEngineAnswer();
        runFor(1);
        settle();
        ASSERT_EQ(view(), "mainView");
        ASSERT_NE(list(), nullptr);
        allFeatures(true);
    }
    // A new start of the program, signed in again by hand.
    void restart() {
        startOver();
        platform::UserDefaults::standardUserDefaults().setBool("login.remember.autosignin", false);
        signInAsFiona();
    }

    static PabContactListController* list() { return PabContactListController::sharedController(); }
    static QXOutlineView& outline() { return list()->contactOutlineView(); }
    static PabContactOperations& operations() { return PabContactOperations::instance(); }
    static std::shared_ptr<OVContactManager> manager() {
        return engine().phoneService()->getContactManager();
    }
    static std::shared_ptr<OVEntity> find(std::string_view name) {
        for (const auto& c : manager()->allContacts())
            if (c->displayName() == name)
                return c;
        for (const auto& g : manager()->getVeyraRoot()->entitiesAll())
            if (g->displayName() == name)
                return g;
        return nullptr;
    }
    static std::string blockState(std::string_view name) {
        const auto contact = find(name);
        const auto field = contact ? contact->getFieldByName(OVField::fieldBlockState) : nullptr;
        return field ? field->valueStr() : std::string(OVField::stateNotBlocked);
    }
    static void allFeatures(bool on) {
        for (const char* name :
             {"presenceEnabled", "xmppEnabled", "conferencingEnabled", "textMessagingEnabled",
              "instantMessagingEnabled", "favoritesEnabled", "contactMergingEnabled",
              "privacyEnabled", "alertListEnabled", "groupChatEnabled", "xmpp_filetransfer",
              "allow_im_broadcast"})
            engine().featuresService()->setFeatureAvailable(name, on);
        engine().featuresService()->setFeatureAvailable("connectServiceEnabled", false);
        engine().featuresService()->setFeatureAvailable("allow_pab", true);
    }

    // The row of a group, or of a contact under a group.
    static long rowOf(std::string_view groupName, std::string_view contactName = {}) {
        for (long row = 0; row < outline().numberOfRows(); ++row) {
            const auto item = outline().itemAtRow(row);
            if (auto g = std::dynamic_pointer_cast<OVEntity>(item)) {
                if (contactName.empty() && g->displayName() == groupName)
                    return row;
            } else if (auto r = std::dynamic_pointer_cast<ContactWithGroup>(item)) {
                if (r->contact()->displayName() == contactName &&
                    r->group()->displayName() == groupName)
                    return row;
            }
        }
        ADD_FAILURE() << "no row " << groupName << " / " << contactName;
        return -1;
    }

    // Items as their titles, "-" for a separator, "Title >" before the indented items of
    // its submenu.
    static Titles titles(const platform::Menu& menu, const std::string& indent = "") {
        Titles out;
        for (const auto& item : menu.itemArray()) {
            if (item->isHidden())
                continue;
            if (item->isSeparatorItem()) {
                out.push_back(indent + "-");
            } else if (item->submenu()) {
                out.push_back(indent + item->title() + " >");
                for (auto& sub : titles(*item->submenu(), indent + "  "))
                    out.push_back(sub);
            } else {
                out.push_back(indent + item->title());
            }
        }
        return out;
    }

    // Selects the rows, right-clicks the first and answers what the context menu showed. With
    // `choose` ("Title", or "Parent > Title" for an item of a submenu) that item is chosen.
    Titles rightClick(const std::vector<long>& rows, const std::string& choose = "") {
        Titles shown;
        platform::IndexSet selection;
        for (long row : rows)
            selection.insert(row);
        outline().selectRowIndexes(selection, false);
        outline().scrollRowToVisible(rows.front());
        settle();
        std::shared_ptr<platform::Menu> submenu;
        long subIndex = -1;
        platform::Menu::setTrackingHook([&](platform::Menu& menu) {
            shown = titles(menu);
            const auto slash = choose.find(" > ");
            const std::string top = choose.substr(0, slash);
            const long at = choose.empty() ? -1 : menu.indexOfItemWithTitle(top);
            if (at >= 0 && slash == std::string::npos) {
                menu.finishTrackingWithItem(menu.itemAtIndex(at));
                return;
            }
            if (at >= 0 && menu.itemAtIndex(at)->submenu()) {
                submenu = menu.itemAtIndex(at)->submenu();
                subIndex = submenu->indexOfItemWithTitle(choose.substr(slash + 3));
            }
            menu.cancelTracking();
        });
        const auto& rect = outline().rectOfRow(rows.front());
        const auto point = outline().convertPointToView(rect.center(), nullptr);
        screen->moveMouse(window(), point);
        screen->rightClick(window(), point);
        platform::Menu::setTrackingHook({});
        settle();
        if (!choose.empty() && choose.find(" > ") != std::string::npos) {
            EXPECT_GE(subIndex, 0) << choose << " in " << ::testing::PrintToString(shown);
            if (submenu && subIndex >= 0)
                submenu->performActionForItemAtIndex(subIndex);
            settle();
        } else if (!choose.empty()) {
            EXPECT_NE(std::find(shown.begin(), shown.end(), choose), shown.end())
                << choose << " in " << ::testing::PrintToString(shown);
        }
        return shown;
    }
    Titles rightClick(long row, const std::string& choose = "") {
        return rightClick(std::vector<long>{row}, choose);
    }

    // The sheet on the main window, as "caption | text".
    static std::string sheet() {
        platform::Alert* alert = operations().shownAlert();
        if (!alert || window().attachedSheet() != static_cast<platform::Window*>(alert->window()))
            return "";
        return alert->messageText() + " | " + alert->informativeText();
    }
    static void answer(std::size_t button) {
        platform::Alert* alert = operations().shownAlert();
        ASSERT_NE(alert, nullptr);
        alert->pressButtonForTesting(button);
        runFor(0.05);
        settle();
    }
    static bool has(const Titles& menu, std::string_view title) {
        return std::find(menu.begin(), menu.end(), title) != menu.end();
    }
};

bool wellSeparated(const Titles& items) {
    if (items.empty())
        return true;
    if (items.front() == "-" || items.back() == "-")
        return false;
    return std::adjacent_find(items.begin(), items.end(), [](const auto& a, const auto& b) {
               return a == "-" && b == "-";
           }) == items.end();
}

} // namespace

// The context menu of each kind of selection, with every feature on: what the book offers and
// what it leaves out (no merge or split; the alert list only for those who show their
// availability).
TEST_F(PabOperationsTest, TheContextMenuOfEachSelection) {
    // Gran shows her availability and has a home number; Jonas does not show it.
    find("Gran Fox")->setFavourite(true);
    struct Case {
        const char* what;
        std::vector<long> rows;
        Titles expected;
    } cases[] = {
        {"one contact, three addresses",
         {rowOf("Family", "Gran Fox")},
         {"Call >", "  Home: +15550201", "  Softphone: sip:gran@sip.lumiq.example", "Video Call >",
          "  Home: +15550201", "  Softphone: sip:gran@sip.lumiq.example", "-",
          "Send Instant Message >", "  Instant Message: gran@chat.lumiq.example",
          "  Softphone: sip:gran@sip.lumiq.example", "Start Group Chat with chat.lumiq.example ...",
          "-", "View/Edit Profile", "View Call History", "Add Contact to Alert List",
          "Block this Person", "-", "Remove from Favorites", "Delete Contact"}},
        {"one contact who hides his availability",
         {rowOf("Friends", "Jonas Berg")},
         // One callable address: plain items, no submenu.
         {"Call", "Video Call", "-", "Send Instant Message >",
          "  Instant Message: jonas@chat.lumiq.example", "  Softphone: sip:jonas@sip.lumiq.example",
          "Start Group Chat with chat.lumiq.example ...", "-", "View/Edit Profile",
          "View Call History", "Block this Person", "-", "Add to Favorites", "Delete Contact"}},
        {"several contacts (one a favourite)",
         {rowOf("Family", "Gran Fox"), rowOf("Friends", "Jonas Berg")},
         {"Broadcast Instant Message", "Start Group Chat with chat.lumiq.example ...", "-",
          "Add Selected Contacts to Alert List", "Block Selected Contacts", "-",
          "Add Selection to Favorites", "Remove Selection from Favorites",
          "Delete Selected Items"}},
        {"one group",
         {rowOf("Work")},
         {"Broadcast Instant Message", "Start Group Chat with chat.lumiq.example ...", "-",
          "Add Contacts in Group to Alert List", "-", "Add Contacts in Group to Favorites", "-",
          "Add Contact to Group", "-", "New Group", "Rename Group", "Delete Group"}},
        {"two groups: the groups' wording, no blocking",
         {rowOf("Work"), rowOf("Friends")},
         {"Broadcast Instant Message", "Start Group Chat with chat.lumiq.example ...", "-",
          "Add Selected Groups to Alert List", "-", "Add Selection to Favorites",
          "Delete Selected Items"}},
    };
    for (const auto& c : cases) {
        const auto menu = rightClick(c.rows);
        EXPECT_EQ(menu, c.expected) << c.what << ": " << ::testing::PrintToString(menu);
        EXPECT_TRUE(wellSeparated(menu)) << c.what;
    }
    // Ruby in two groups, both rows selected: one contact's menu.
    const auto ruby = rightClick({rowOf("Family", "Ruby Fox"), rowOf("Book club", "Ruby Fox")});
    EXPECT_TRUE(has(ruby, "View/Edit Profile")) << ::testing::PrintToString(ruby);
    EXPECT_TRUE(has(ruby, "Delete Contact"));
    EXPECT_FALSE(has(ruby, "Delete Selected Items"));
    // A merged contact offers no split; contacts offer no merge.
    ASSERT_NE(manager()->mergeContacts({find("Marta Silva"), find("Tom Okafor")}), nullptr);
    settle();
    EXPECT_FALSE(has(rightClick(rowOf("Work", "Marta Silva")), "Split Contacts"));
    EXPECT_FALSE(has(rightClick({rowOf("Friends", "Hassan Amiri"), rowOf("Friends", "Jonas Berg")}),
                     "Merge Contacts"));
}

// The gates of the single contact's and the several items' menus, feature by feature and
// account by account.
TEST_F(PabOperationsTest, FeatureSwitchesAndAccountsGateTheItems) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> gone;
        std::vector<std::string> kept;
    } cases[] = {
        {"no privacy",
         [] {
             setFeatures({{"privacyEnabled", false}});
         },
         {"Block this Person", "Block Selected Contacts"},
         {"Add to Favorites"}},
        // The book's broadcasts need no switch of their own.
        {"no broadcast switch",
         [] {
             setFeatures({{"allow_im_broadcast", false}});
         },
         {},
         {"Broadcast Instant Message"}},
        {"no favourites",
         [] {
             setFeatures({{"favoritesEnabled", false}});
         },
         {"Add to Favorites", "Add Selection to Favorites"},
         {"Block this Person"}},
        {"no alert list",
         [] {
             setFeatures({{"alertListEnabled", false}});
         },
         {"Add Contact to Alert List", "Add Selected Contacts to Alert List"},
         {"Delete Contact"}},
        {"no chats",
         [] {
             setFeatures({{"instantMessagingEnabled", false}});
         },
         {"Send Instant Message >", "Broadcast Instant Message",
          "Start Group Chat with chat.lumiq.example ..."},
         {"Call >", "Add Contact to Alert List"}},
        {"the chat account down",
         [] {
             engine().phoneService()->getAccountService()->account(11)->applyStatus(
                 OVAccount::statusFailed);
         },
         // Fiona's contacts watch presence on the chat server: with no chat account nobody
         // can go on the alert list.
         {"Add Contact to Alert List", "Add Selected Contacts to Alert List",
          "Start Group Chat with chat.lumiq.example ..."},
         {"Block this Person"}},
    };
    const long gran = rowOf("Family", "Gran Fox");
    const long oliver = rowOf("Family", "Oliver Fox");
    for (const auto& c : cases) {
        allFeatures(true);
        engine().phoneService()->getAccountService()->account(11)->applyStatus(
            OVAccount::statusEnabled);
        settle();
        c.change();
        settle();
        Titles shown = rightClick(gran);
        const Titles several = rightClick({gran, oliver});
        shown.insert(shown.end(), several.begin(), several.end());
        for (const auto& title : c.gone)
            EXPECT_FALSE(has(shown, title)) << c.what << ": " << title;
        for (const auto& title : c.kept)
            EXPECT_TRUE(has(shown, title)) << c.what << ": " << title;
    }
}

// Blocking from the menu, the question when a number is shared, unblocking, and the block
// kept after a restart.
TEST_F(PabOperationsTest, BlockingAsksAboutSharedNumbersAndSurvivesARestart) {
    auto& posted = recordNotifications({PrivacyChangedNotification});
    // Ruby shares Gran's home number.
    const auto ruby = find("Ruby Fox");
    ruby->updateField(std::string(OVField::fieldHomeNum), "+15550201");
    ruby->saveCommand();
    settle();

    // Jonas shares nothing: blocked at once.
    rightClick(rowOf("Friends", "Jonas Berg"), "Block this Person");
    EXPECT_EQ(sheet(), "");
    EXPECT_EQ(blockState("Jonas Berg"), OVField::stateBlocked);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_TRUE(has(rightClick(rowOf("Friends", "Jonas Berg")), "Unblock this Person"));

    // Gran's home number is Ruby's too: the question lists it; No blocks nothing at all.
    rightClick(rowOf("Family", "Gran Fox"), "Block this Person");
    EXPECT_EQ(sheet(), "Warning | +15550201\n\nThis contact contains above numbers shared by "
                       "your other contacts. If you block this contact, none of your contacts "
                       "will be able to contact you from the shared numbers. Are you sure you "
                       "want to block this contact?");
    answer(1); // No
    EXPECT_EQ(blockState("Gran Fox"), OVField::stateNotBlocked);
    EXPECT_EQ(blockState("Ruby Fox"), OVField::stateNotBlocked);
    EXPECT_EQ(posted.size(), 1u);
    // Yes blocks Gran, and Ruby is partly blocked through the shared number: she is offered both.
    rightClick(rowOf("Family", "Gran Fox"), "Block this Person");
    answer(0);
    EXPECT_EQ(blockState("Gran Fox"), OVField::stateBlocked);
    EXPECT_EQ(blockState("Ruby Fox"), OVField::statePartiallyBlocked);
    EXPECT_EQ(posted.size(), 2u);
    const auto rubyMenu = rightClick(rowOf("Family", "Ruby Fox"));
    EXPECT_TRUE(has(rubyMenu, "Unblock this Person") && has(rubyMenu, "Block this Person"))
        << ::testing::PrintToString(rubyMenu);

    // After a restart the blocks are still there, and Unblock lifts Jonas's.
    restart();
    EXPECT_EQ(blockState("Jonas Berg"), OVField::stateBlocked);
    EXPECT_EQ(blockState("Gran Fox"), OVField::stateBlocked);
    const auto& privacy = *engine().phoneService()->getPrivacyService();
    EXPECT_TRUE(privacy.isBlocked("sip:jonas@sip.lumiq.example"));
    auto& again = recordNotifications({PrivacyChangedNotification});
    rightClick(rowOf("Friends", "Jonas Berg"), "Unblock this Person");
    EXPECT_EQ(blockState("Jonas Berg"), OVField::stateNotBlocked);
    EXPECT_FALSE(privacy.isBlocked("sip:jonas@sip.lumiq.example"));
    EXPECT_FALSE(privacy.isBlocked("jonas@chat.lumiq.example"));
    EXPECT_EQ(again.size(), 1u);
    restart();
    EXPECT_EQ(blockState("Jonas Berg"), OVField::stateNotBlocked);
    EXPECT_EQ(blockState("Gran Fox"), OVField::stateBlocked);

    // Several selected: "Block Selected Contacts" and "Unblock Selected Contacts" act on all.
    const long hassan = rowOf("Friends", "Hassan Amiri");
    const long jonas = rowOf("Friends", "Jonas Berg");
    rightClick({hassan, jonas}, "Block Selected Contacts");
    EXPECT_EQ(blockState("Hassan Amiri"), OVField::stateBlocked);
    EXPECT_EQ(blockState("Jonas Berg"), OVField::stateBlocked);
    const auto both = rightClick({hassan, jonas});
    EXPECT_FALSE(has(both, "Block Selected Contacts")) << ::testing::PrintToString(both);
    rightClick({hassan, jonas}, "Unblock Selected Contacts");
    EXPECT_EQ(blockState("Hassan Amiri"), OVField::stateNotBlocked);
    EXPECT_EQ(blockState("Jonas Berg"), OVField::stateNotBlocked);
}

// What a block or an unblock sends: chat-server addresses over XMPP only, the others over
// both protocols; a block only call and presence addresses, each once.
TEST_F(PabOperationsTest, BlockListsKeepChatAddressesApartAndEachAddressOnce) {
    const auto hassan = find("Hassan Amiri");
    const auto ines = find("Ines Moreau");
    // Ines has Hassan's chat address too, and an e-mail address.
    ines->updateField(std::string(OVField::fieldJidAddr), "hassan@chat.lumiq.example");
    ines->updateField(std::string(OVField::fieldEmailAddr), "ines@example.org");
    const auto blocking = PabContactOperations::blockLists({hassan, ines}, true);
    EXPECT_EQ(blocking.xmpp, (std::vector<std::string>{"hassan@chat.lumiq.example"}));
    EXPECT_EQ(blocking.other, (std::vector<std::string>{"sip:hassan@sip.lumiq.example",
                                                        "sip:ines@sip.lumiq.example"}));
    EXPECT_EQ(PabContactOperations::sharedAddresses(blocking),
              (std::vector<std::string>{"hassan@chat.lumiq.example"}));
    const auto unblocking = PabContactOperations::blockLists({hassan, ines}, false);
    EXPECT_EQ(unblocking.xmpp,
              (std::vector<std::string>{"hassan@chat.lumiq.example", "hassan@chat.lumiq.example"}));
    EXPECT_EQ(unblocking.other,
              (std::vector<std::string>{"sip:hassan@sip.lumiq.example",
                                        "sip:ines@sip.lumiq.example", "ines@example.org"}));
    // A group stands for its members.
    const auto work = PabContactOperations::blockLists({find("Work")}, true);
    EXPECT_EQ(work.xmpp.size(), 3u);
}

// Deleting from the menu: the book's questions, the fallback group never deleted.
TEST_F(PabOperationsTest, DeletingAsksTheBooksQuestionsAndKeepsTheFallbackGroup) {
    // A contact in no group lands in the fallback group.
    auto loner = manager()->createLogicalEntityWithFields(
        {{std::string(OVField::fieldDisplayName), "Zoe Lone"},
         {std::string(OVField::fieldSoftphone), "sip:zoe@sip.lumiq.example"}});
    loner->saveCommand();
    runFor(0.2);
    settle();
    const std::string fallback = QXLS("msg.phone.fallback_group", "Other Contacts");
    ASSERT_NE(find(fallback), nullptr);
    const auto fallbackMenu = rightClick(rowOf(fallback));
    EXPECT_FALSE(has(fallbackMenu, "Rename Group")) << ::testing::PrintToString(fallbackMenu);
    EXPECT_FALSE(has(fallbackMenu, "Delete Group"));
    EXPECT_TRUE(has(fallbackMenu, "New Group"));
    // Nor from the Contacts menu while it is selected.
    auto contacts = std::make_shared<platform::Menu>("Contacts");
    list()->contactMenuNeedsUpdate(*contacts);
    EXPECT_LT(contacts->indexOfItemWithTitle("Rename Group"), 0);
    EXPECT_LT(contacts->indexOfItemWithTitle("Delete Group"), 0);
    // Deleting it alone (from the Delete key's path) does nothing.
    operations().deleteEntities({find(fallback)}, false);
    settle();
    EXPECT_EQ(sheet(), "");
    EXPECT_NE(find("Zoe Lone"), nullptr);

    using Row = std::pair<const char*, const char*>;
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::string choose;
        std::string question;
        std::vector<std::string> deletedOnYes;
    } cases[] = {
        {"one contact",
         {{"Friends", "Jonas Berg"}},
         "Delete Contact",
         "Delete Contact | Are you sure you want to delete \u201cJonas Berg\u201d?",
         {"Jonas Berg"}},
        {"a contact in two groups",
         {{"Family", "Ruby Fox"}},
         "Delete Contact",
         "Delete Contact | Are you sure you want to delete \u201cRuby Fox\u201d from all groups?",
         {"Ruby Fox"}},
        {"several contacts",
         {{"Work", "Lena Novak"}, {"Work", "Tom Okafor"}},
         "Delete Selected Items",
         "Delete Contacts | Are you sure you want to delete these contacts from all groups?",
         {"Lena Novak", "Tom Okafor"}},
        {"a group with members",
         {{"Book club", ""}},
         "Delete Group",
         "Delete Groups and Contacts | Delete the group \u201cBook club\u201d and all its "
         "contacts?",
         {"Book club", "Priya Nair", "Ines Moreau"}},
    };
    const auto rowsOf = [](const std::vector<Row>& names) {
        std::vector<long> rows;
        for (const auto& [group, name] : names)
            rows.push_back(rowOf(group, name));
        return rows;
    };
    for (const auto& c : cases) {
        // No keeps everyone.
        rightClick(rowsOf(c.rows), c.choose);
        EXPECT_EQ(sheet(), c.question) << c.what;
        answer(1);
        for (const auto& name : c.deletedOnYes)
            EXPECT_NE(find(name), nullptr) << c.what << ": " << name;
        // Yes deletes.
        rightClick(rowsOf(c.rows), c.choose);
        answer(0);
        runFor(0.2);
        settle();
        for (const auto& name : c.deletedOnYes)
            EXPECT_EQ(find(name), nullptr) << c.what << ": " << name;
    }
    // The Delete key asks the same question of the selected row.
    outline().selectRowIndexes({rowOf("Friends", "Hassan Amiri")}, false);
    window().makeFirstResponder(&outline());
    screen->key(platform::DeleteCharacter);
    settle();
    EXPECT_EQ(sheet(), "Delete Contact | Are you sure you want to delete \u201cHassan Amiri\u201d?");
    answer(0);
    runFor(0.2);
    settle();
    EXPECT_EQ(find("Hassan Amiri"), nullptr);

    // The fallback group with another: the other goes, the fallback group stays.
    manager()->createGroup("Empty");
    runFor(0.2);
    settle();
    operations().deleteEntities({find(fallback), find("Empty")}, false);
    settle();
    EXPECT_EQ(sheet(), "");
    EXPECT_EQ(find("Empty"), nullptr);
    EXPECT_NE(find(fallback), nullptr);
    EXPECT_NE(find("Zoe Lone"), nullptr);
}

// Favourites and the alert list from the menus, kept in the store.
TEST_F(PabOperationsTest, FavouritesAndTheAlertListAreKeptAcrossARestart) {
    rightClick(rowOf("Family", "Oliver Fox"), "Add to Favorites");
    EXPECT_TRUE(find("Oliver Fox")->favourite());
    rightClick(rowOf("Work"), "Add Contacts in Group to Favorites");
    for (const char* name : {"Lena Novak", "Marta Silva", "Tom Okafor"})
        EXPECT_TRUE(find(name)->favourite()) << name;
    rightClick(rowOf("Family", "Oliver Fox"), "Add Contact to Alert List");
    // Jonas does not show his availability: a group's alert item passes him by.
    rightClick(rowOf("Friends"), "Add Contacts in Group to Alert List");
    const auto onList = [](std::string_view name) {
        const auto field = find(name)->getFieldByName(OVField::fieldAlertEnabled);
        return field && field->valueStr() == OVField::fieldValueTrue;
    };
    EXPECT_TRUE(onList("Oliver Fox"));
    EXPECT_TRUE(onList("Hassan Amiri"));
    EXPECT_FALSE(onList("Jonas Berg"));

    restart();
    EXPECT_TRUE(find("Oliver Fox")->favourite());
    EXPECT_TRUE(find("Tom Okafor")->favourite());
    EXPECT_TRUE(onList("Oliver Fox"));
    const auto menu = rightClick(rowOf("Family", "Oliver Fox"));
    EXPECT_TRUE(has(menu, "Remove from Favorites"));
    EXPECT_TRUE(has(menu, "Remove Contact from Alert List"));
    rightClick(rowOf("Family", "Oliver Fox"), "Remove from Favorites");
    rightClick(rowOf("Family", "Oliver Fox"), "Remove Contact from Alert List");
    rightClick({rowOf("Work", "Lena Novak"), rowOf("Work", "Tom Okafor")},
               "Remove Selection from Favorites");
    EXPECT_FALSE(find("Oliver Fox")->favourite());
    EXPECT_FALSE(onList("Oliver Fox"));
    EXPECT_FALSE(find("Lena Novak")->favourite());
    EXPECT_TRUE(find("Marta Silva")->favourite());
    restart();
    EXPECT_FALSE(find("Oliver Fox")->favourite());
    EXPECT_FALSE(find("Tom Okafor")->favourite());
    EXPECT_TRUE(find("Marta Silva")->favourite());
}

// Calls, chats, broadcasts, the archive, the history, files and invitations, each chosen in a
// contact's menu, reach their windows.
TEST_F(PabOperationsTest, EachActionOfTheMenuReachesItsWindow) {
    auto* controller = AppController::sharedAppController();
    const auto gran = find("Gran Fox");

    // A call to Gran's softphone, from the Call submenu.
    rightClick(rowOf("Family", "Gran Fox"), "Call > Softphone: sip:gran@sip.lumiq.example");
    runFor(0.5);
    const auto calls = engine().phoneService()->getConversationService()->getAllConversations();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front()->participants().front()->address(), "sip:gran@sip.lumiq.example");
    calls.front()->end();
    runFor(1);
    settle();

    // A chat at her chat address.
    rightClick(rowOf("Family", "Gran Fox"),
               "Send Instant Message > Instant Message: gran@chat.lumiq.example");
    EXPECT_NE(controller->lookupIMWindowControllerByContact(gran.get()), nullptr);

    // A broadcast to a group.
    IMBroadcastWindowController::closeAll();
    rightClick(rowOf("Work"), "Broadcast Instant Message");
    ASSERT_EQ(IMBroadcastWindowController::openControllers().size(), 1u);
    IMBroadcastWindowController::closeAll();
    settle();

    // The history tab, filtered by her name.
    rightClick(rowOf("Family", "Gran Fox"), "View Call History");
    auto* tab = FunctionModuleController::sharedController().tabView()->selectedTabViewItem();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->identifier(), "history");
    auto* history = HistoryListController::sharedHistoryListController();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->filterTextField()->stringValue(), "Gran Fox");

    // Files: the chooser, two files and a folder chosen, the two files go out.
    foundation_test::TempDir folder;
    foundation_test::writeFile(folder / "a.txt", "a");
    foundation_test::writeFile(folder / "b.txt", "bb");
    std::filesystem::create_directory(folder.path() / "sub");
    operations().sendFiles({(folder / "a.txt").string(), (folder / "b.txt").string(),
                            (folder.path() / "sub").string()},
                           gran);
    settle();
    ASSERT_EQ(controller->fileTransferRequests().size(), 1u);
    runFor(3);
    const auto& delivered = Scenario().network()->deliveredFiles();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].address, "gran@chat.lumiq.example");
}

// The editor opens only while the book's account allows editing, through one way for a
// contact and for a new one in a group; files chosen from the menu arrive; an invitation
// names the contact.
TEST_F(PabOperationsTest, TheEditorFilesAndInvitationsFromTheMenu) {
    auto book = engine().phoneService()->getAccountService()->account(10);
    ASSERT_TRUE(book);
    // The account down: the list offers no menu, so neither the contact nor a new one opens.
    book->applyStatus(OVAccount::statusFailed);
    settle();
    EXPECT_TRUE(rightClick(rowOf("Family", "Oliver Fox")).empty());
    EXPECT_TRUE(rightClick(rowOf("Family")).empty());
    EXPECT_TRUE(PabContactEditorController::openControllers().empty());
    // Up again: both open, the new contact bound for the group; asking again for Oliver
    // brings his editor forward instead of a second one.
    book->applyStatus(OVAccount::statusEnabled);
    settle();
    rightClick(rowOf("Family", "Oliver Fox"), "View/Edit Profile");
    rightClick(rowOf("Family"), "Add Contact to Group");
    rightClick(rowOf("Family", "Oliver Fox"), "View/Edit Profile");
    const auto& editors = PabContactEditorController::openControllers();
    ASSERT_EQ(editors.size(), 2u);
    EXPECT_EQ(editors[0]->contact(), find("Oliver Fox"));
    EXPECT_TRUE(editors[1]->isNewContact());
    EXPECT_EQ(editors[1]->selectedGroups(), std::vector<std::string>{"Family"});
    PabContactEditorController::cleanup();
    settle();

    // "Send Files..." for Oliver, who is online at his chat address: two files chosen in the
    // chooser go out and arrive.
    foundation_test::TempDir folder;
    foundation_test::writeFile(folder / "plan.txt", "the plan\n");
    foundation_test::writeFile(folder / "list.txt", "the list\n");
    const auto menu = rightClick(rowOf("Family", "Oliver Fox"), "Send Files...");
    auto* panel = dynamic_cast<platform::OpenPanel*>(window().attachedSheet());
    ASSERT_NE(panel, nullptr) << ::testing::PrintToString(menu);
    EXPECT_EQ(panel->okButton()->title(), "Select");
    panel->setDirectory(folder.path());
    settle();
    auto* table = panel->fileTable();
    const auto names = panel->listedNames();
    const auto clickRow = [&](std::string_view name, platform::EventModifierFlags flags) {
        const long row = std::find(names.begin(), names.end(), name) - names.begin();
        screen->click(*panel, table->convertPointToView(table->rectOfRow(row).center(), nullptr),
                      flags);
        settle();
    };
    clickRow("list.txt", 0);
    clickRow("plan.txt", platform::CommandKeyMask);
    click(*panel->okButton());
    settle();
    runFor(3);
    const auto& delivered = Scenario().network()->deliveredFiles();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].address, "oliver@chat.lumiq.example");
    EXPECT_EQ(delivered[1].content, "the plan\n");

    // More files than the engine sends at once: a warning, nothing sent.
    const int most = engine().phoneService()->getFileTransferService()->maxSimultaneousFiles();
    std::vector<std::string> many;
    for (int i = 0; i <= most; ++i) {
        foundation_test::writeFile(folder / ("f" + std::to_string(i)), "x");
        many.push_back((folder / ("f" + std::to_string(i))).string());
    }
    const auto requests = AppController::sharedAppController()->fileTransferRequests().size();
    operations().sendFiles(many, find("Oliver Fox"));
    settle();
    EXPECT_EQ(sheet(), "Warning | Sorry, you can only send a maximum of " + std::to_string(most) +
                           " files at once.");
    EXPECT_EQ(AppController::sharedAppController()->fileTransferRequests().size(), requests);
    answer(0);

    // Invitations to the hosted service while it is connected: the contact's name, no e-mail.
    setFeatures({{"connectServiceEnabled", true}});
    engine().phoneService()->getConnectService()->setConnected(true);
    rightClick(rowOf("Family", "Gran Fox"), "Invite to Corvane");
    auto& invite = ConnectInviteFriendsWindowController::sharedInviteWindowController();
    EXPECT_TRUE(invite.window()->isVisible());
    EXPECT_EQ(invite.invitees(),
              (std::vector<std::pair<std::string, std::string>>{{"Gran Fox", ""}}));
    ConnectInviteFriendsWindowController::releaseSharedInviteWindowController();
}

// A merged contact splits a tenth of a second after the item, once the menu has closed; a
// text-message broadcast goes to every member of a group.
TEST_F(PabOperationsTest, SplitWaitsATenthOfASecondAndTextBroadcastsReachGroups) {
    const auto marta = find("Marta Silva");
    ASSERT_EQ(manager()->mergeContacts({marta, find("Tom Okafor")}), marta);
    platform::MenuItem item("Split", "splitItems:", "");
    item.setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(marta)));
    ASSERT_TRUE(operations().tryToPerform("splitItems:", &item));
    runFor(0.05);
    EXPECT_EQ(marta->entitiesAll().size(), 2u);
    runFor(0.1);
    EXPECT_TRUE(marta->entitiesAll().empty());
    EXPECT_NE(find("Tom Okafor"), nullptr);

    IMBroadcastWindowController::closeAll();
    platform::MenuItem sms("Broadcast", "broadcastSms:", "");
    sms.setRepresentedObject(platform::Value(platform::Value::Array{
        platform::Value(std::static_pointer_cast<platform::Object>(find("Family")))}));
    ASSERT_TRUE(operations().tryToPerform("broadcastSms:", &sms));
    settle();
    ASSERT_EQ(IMBroadcastWindowController::openControllers().size(), 1u);
    EXPECT_TRUE(IMBroadcastWindowController::openControllers().front()->isSms());
    IMBroadcastWindowController::closeAll();
    settle();
}
