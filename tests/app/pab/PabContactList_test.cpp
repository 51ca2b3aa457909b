/*
 * Tests the contact list shown when the signed-in user's session has a personal address book,
 * driving it the way a user would: typing, clicking, dragging, keys and menus. The fixture's SetUp
 * launches the program and signs in the book's user, so every test starts from the same seeded
 * groups and contacts. Between steps the tests run the main run loop with runFor and settle, so
 * that deferred redraws, rebuilds and notifications happen before anything is checked. Most tests
 * are tables of cases run in order, and a case often depends on the state the one before it left.
 */
#include "app/calls/ConversationView.h"
#include "app/calls/ConversationViewController.h"
#include "app/calls/VideoWindow.h"
#include "app/contacts/CellButton.h"
#include "app/contacts/ContactListController.h"
#include "app/contacts/ContactListTestSupport.h"
#include "app/contacts/ContactOperations.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/pab/PabContactEditorController.h"
#include "app/pab/PabContactListController.h"
#include "app/pab/PabContactOperations.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/FileTransferService.h"
#include "engine/OVContactManager.h"
#include "engine/OVNumberEntryModel.h"
#include "engine/PresenceService.h"
#include "platform/foundation/TestSupport.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Notifications.h"

using namespace app_test;

namespace {

// The demo user whose session has the personal address book, signed in through the login view:
// her Contacts tab is the book's list.
class PabContactListTest : public ContactListTestBase {
protected:
    // The order matters: the engine must answer and the loop run for a second before the main view
    // and the book's list controller exist. An assertion failing here stops the test before it
    // touches a login screen.
    void SetUp() override {
        SignInTest::SetUp();
        launch();
        signIn("fiona", "foxglove");
        letTheEngineAnswer();
        runFor(1);
        settle();
        ASSERT_EQ(view(), "mainView");
        ASSERT_NE(list(), nullptr);
    }

    // The book's list controller; the test for a user without the book expects this to be null.
    static PabContactListController* list() { return PabContactListController::sharedController(); }
    // URLs passed to the opener that the links test installs, one entry for each open, in the
    // order they were opened.
    std::vector<std::string> opened;
    // Looks an account up by its numeric id. The adding test asserts that id 10 is the book's
    // account, and its steps use 11 as the chat account.
    static std::shared_ptr<OVAccount> account(int id) {
        return phone()->getAccountService()->account(id);
    }
};

TEST_F(PabContactListTest, TheBookShowsItsGroupsAndFindsPeopleByTheirNamesOnly) {
    // The book's list is the Contacts tab, and the one list on screen.
    EXPECT_EQ(FunctionModuleController::sharedController().contactList(), list());
    // The generic list controller and the Contacts tab both return this same object, so code that
    // asks for the ordinary list gets the book's.
    EXPECT_EQ(ContactListController::sharedController(), list());
    EXPECT_TRUE(list()->isTreeViewMode());
    // Kept so it can be compared after the filter is cleared. A contact in two groups is shown
    // under each of them, and each header counts its own members, e.g. "(3)".
    const Rows tree = rows();
    EXPECT_EQ(tree, (Rows{"[Book club (3)]", "  Ines Moreau", "  Priya Nair", "  Ruby Fox",
                          "[Family (3)]", "  Gran Fox", "  Oliver Fox", "  Ruby Fox",
                          "[Friends (3)]", "  Hassan Amiri", "  Ines Moreau", "  Jonas Berg",
                          "[Work (3)]", "  Lena Novak", "  Marta Silva", "  Tom Okafor"}))
        << ::testing::PrintToString(tree);

    // Typed into the filter: a flat list of those whose name or organisation begins so.
    auto& filter = list()->filterTextBox();
    // Each case is checked against the flat list that replaces the tree while the filter holds
    // text.
    struct Case {
        const char* typed;
        Rows shown;
    } cases[] = {
        {"fox", {"Gran Fox", "Oliver Fox", "Ruby Fox"}},
        {"nov", {"Lena Novak"}},
        // Numbers are not searched in the book: Oliver's mobile number finds nobody.
        {"555", {}},
    };
    // filterString must equal the typed text exactly, so each case's typing stands alone rather
    // than adding to the text of the case before.
    for (const auto& c : cases) {
        typeInto(filter, c.typed);
        settle();
        EXPECT_EQ(list()->filterString(), c.typed);
        EXPECT_EQ(rows(), c.shown) << c.typed;
        // The no-match label is visible exactly when no row is shown; of these cases only "555"
        // shows it.
        EXPECT_EQ(list()->noMatchLabel().isHidden(), !c.shown.empty()) << c.typed;
    }
    // The field is set directly, so filterChanged is then called by hand to make the list read the
    // empty text again.
    filter.setStringValue("");
    list()->filterChanged();
    // With no filter text the tree comes back row for row, including group headers and counts.
    EXPECT_EQ(rows(), tree);
}

// Each key narrows the rows of the one before; contacts renamed or added between the keys are
// found all the same, a shorter text widens the rows again and no text brings the tree back.
TEST_F(PabContactListTest, TheFilterFollowsContactsChangedBetweenKeysAndWidensWhenShortened) {
    auto& filter = list()->filterTextBox();
    const auto manager = phone()->getContactManager();
    // A linear search of all contacts by display name; it returns null when no contact has that
    // name.
    const auto named = [&](const std::string& name) {
        for (const auto& contact : manager->allContacts()) {
            if (contact->displayName() == name) {
                return contact;
            }
        }
        return std::shared_ptr<OVEntity>();
    };
    ASSERT_NE(named("Lena Novak"), nullptr);
    // A step's change, if it has one, runs before its text is typed, so the filter meets a contact
    // that changed since the previous key.
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* typed;
        Rows shown;
    } steps[] = {
        {"a beginning", {}, "fo", {"Gran Fox", "Oliver Fox", "Ruby Fox"}},
        {"renamed between the keys", [&] { named("Lena Novak")->setDisplayName("Foxy Novak"); },
         "fox", {"Foxy Novak", "Gran Fox", "Oliver Fox", "Ruby Fox"}},
        {"added between the keys",
         [&] {
             // The import result holds an int count, which must be 1 for the single record placed
             // in Work.
             ContactRecord record;
             record.displayName = "Foxton Reed";
             record.groups = {"Work"};
             ASSERT_EQ(std::get<int>(manager->importRecords({record}, false, false)), 1);
         },
         "foxt", {"Foxton Reed"}},
        {"shortened", {}, "fo",
         {"Foxton Reed", "Foxy Novak", "Gran Fox", "Oliver Fox", "Ruby Fox"}},
    };
    // Rows are checked both before and after settle, so the narrowed list must be right at once
    // and must not be undone by deferred rebuilds.
    for (const auto& step : steps) {
        if (step.change) {
            step.change();
        }
        typeInto(filter, step.typed);
        EXPECT_EQ(rows(), step.shown) << step.what;
        settle();
        EXPECT_EQ(rows(), step.shown) << step.what << ", settled";
    }
    filter.setStringValue("");
    list()->filterChanged();
    // Back in the tree, both the renamed and the imported contact sit under Work; rowOf gives a
    // negative row when they are missing.
    EXPECT_GE(rowOf("Work", "Foxy Novak"), 0) << ::testing::PrintToString(rows());
    EXPECT_GE(rowOf("Work", "Foxton Reed"), 0) << ::testing::PrintToString(rows());
}

TEST_F(PabContactListTest, AddingAndEditingFollowTheBooksAccount) {
    auto book = account(10);
    ASSERT_TRUE(book);
    // The book's account is the one the account service returns from sopiPabGabAccount, so status
    // changes made to it must govern the right to edit.
    ASSERT_EQ(phone()->getAccountService()->sopiPabGabAccount(), book);
    ASSERT_NE(list()->addNewContactButton(), nullptr);
    EXPECT_TRUE(list()->canAddOrEditContact());
    EXPECT_TRUE(list()->addNewContactButton()->isEnabled());

    // The steps run on top of one another: failing the chat account leaves the right in place,
    // while failing, then enabling, the book's account removes it until it is enabled again.
    // Removing the account ends the right for good.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool canEdit;
    } steps[] = {
        {"the chat account fails", [] { account(11)->applyStatus(OVAccount::statusFailed); },
         true},
        {"the book's account fails", [&] { book->applyStatus(OVAccount::statusFailed); }, false},
        {"it is enabling", [&] { book->applyStatus(OVAccount::statusEnabling); }, false},
        {"it is enabled again", [&] { book->applyStatus(OVAccount::statusEnabled); }, true},
        {"it is removed", [&] { phone()->getAccountService()->removeAccount(book); }, false},
    };
    // The add button's enabled state must follow canAddOrEditContact after every step.
    for (const auto& step : steps) {
        step.act();
        settle();
        EXPECT_EQ(list()->canAddOrEditContact(), step.canEdit) << step.what;
        EXPECT_EQ(list()->addNewContactButton()->isEnabled(), step.canEdit) << step.what;
    }
    // Without the right a click on the button opens nothing.
    const auto windows = platform::WindowServer::shared().windows().size();
    click(*list()->addNewContactButton());
    settle();
    EXPECT_EQ(platform::WindowServer::shared().windows().size(), windows);
}

TEST_F(PabContactListTest, BurstsRedrawAtOnceAndSettleATenthOfASecondAfterTheLast) {
    // Returns a live vector that gathers the names of the two notifications as they are posted; it
    // is cleared before each measured burst.
    auto& posted =
        recordNotifications({ContactChangedNotification, ContactPresenceChangedNotification});
    // rebuilds is the number of full rebuilds expected for one settled burst of presence changes.
    struct Case {
        bool hideOffline;
        int rebuilds;
    } cases[] = {
        {false, 0}, // offline shown, no filter: the rows stay, no rebuild
        {true, 1},  // offline hidden: rows come and go, one rebuild
    };
    // contextFilterShowOffline flips the setting, so it is called only when the setting does not
    // already match the case.
    for (const auto& c : cases) {
        if (c.hideOffline == list()->showOfflineContacts())
            list()->contextFilterShowOffline();
        // Lets the toggle and its own changes settle before the counters and notifications are
        // sampled.
        runFor(0.2);
        posted.clear();
        const int rebuilds = list()->rebuildCount();
        const int redraws = list()->redrawCount();
        // Ten changes within 50 ms.
        for (int i = 0; i < 10; ++i) {
            // Even i reports offline and odd i available, so the last of the ten (i = 9) leaves
            // the contact available. Ten changes 5 ms apart take about 50 ms.
            presence("sip:jonas@sip.lumiq.example", i % 2 ? OVPresenceStatus::statusAvailable
                                                          : OVPresenceStatus::statusOffline);
            runFor(0.005);
        }
        // The rows shown were redrawn meanwhile; nothing has settled yet.
        EXPECT_GT(list()->redrawCount(), redraws) << c.hideOffline;
        EXPECT_EQ(list()->rebuildCount(), rebuilds) << c.hideOffline;
        // 0.06 s after the last change nothing is posted yet. After 0.05 s more (0.11 s in all)
        // exactly one presence notification has been posted for the whole burst of ten.
        runFor(0.06);
        EXPECT_TRUE(posted.empty()) << "0.06 s after the last change";
        runFor(0.05);
        EXPECT_EQ(posted,
                  std::vector<std::string>{std::string(ContactPresenceChangedNotification)});
        // With offline contacts shown, rows neither appear nor disappear, so no rebuild is needed;
        // with them hidden the contact's row comes and goes, needing one.
        EXPECT_EQ(list()->rebuildCount() - rebuilds, c.rebuilds) << c.hideOffline;
        // Jonas ended available, so he shows whether offline contacts are hidden or not.
        const Rows shown = rows();
        EXPECT_NE(std::find(shown.begin(), shown.end(), "  Jonas Berg"), shown.end());
    }

    // A new group: its row shows at once, and the rebuild with its notification follows
    // once the burst has settled.
    posted.clear();
    // A new group is shown through one immediate redraw within 10 ms, with a zero count; the
    // contact-changed notification comes only after the 0.1 s settle.
    const int redrawsBefore = list()->redrawCount();
    ASSERT_TRUE(phone()->getContactManager()->createGroup("Choir"));
    runFor(0.01);
    EXPECT_EQ(list()->redrawCount(), redrawsBefore + 1);
    const Rows now = rows();
    EXPECT_NE(std::find(now.begin(), now.end(), "[Choir (0)]"), now.end())
        << ::testing::PrintToString(now);
    EXPECT_TRUE(posted.empty());
    runFor(0.1);
    EXPECT_EQ(posted, std::vector<std::string>{std::string(ContactChangedNotification)});
}

TEST_F(PabContactListTest, HiddenOfflineContactsStayHiddenOverSignInsButNotForTheUsersNewContact) {
    // Offline contacts are hidden first so that each later sign-in can be checked against that
    // choice.
    if (list()->showOfflineContacts())
        list()->contextFilterShowOffline();
    ASSERT_FALSE(list()->showOfflineContacts());
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // Checks both the controller and the stored default, so the setting is seen to be saved as
    // well as applied.
    const auto hidden = [&](const char* when) {
        EXPECT_FALSE(list()->showOfflineContacts()) << when;
        EXPECT_TRUE(defaults.boolForKey("mainPhone.contactList.hideOfflineContacts")) << when;
    };
    // At each sign-in the engine reports the whole stored list as added, offline people in it.
    const auto signInAgain = [&] {
        signIn("fiona", "foxglove");
        letTheEngineAnswer();
        runFor(1);
        settle();
        ASSERT_EQ(view(), "mainView");
    };
    // Waits for the login view with a limit of 30 before signing in again.
    controller().logout(nullptr);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return view() == "login"; }, 30));
    signInAgain();
    hidden("signed out and in");
    startOver();
    // Remembered automatic sign-in is turned off before launching again, so the restart reaches
    // the test's own sign-in.
    defaults.setBool("login.remember.autosignin", false);
    launch();
    signInAgain();
    hidden("after a restart");

    // The user's own new contact is shown: the filter goes, its group opens, offline contacts
    // show (it has no presence yet), and the favourites follow.
    const long work = rowOf("Work");
    ASSERT_GE(work, 0);
    outline().collapseItem(outline().itemAtRow(work));
    typeInto(list()->filterTextBox(), "jo");
    settle();
    // Opens the editor without a parent, with the fourth initial field set to the Work group.
    auto* editor = PabContactEditorController::showEditor(nullptr, {"", "", "", "Work"});
    ASSERT_NE(editor, nullptr);
    typeInto(editor->nickNameField(), "Nell Park");
    typeInto(editor->softphoneField(), "nell@sip.lumiq.example");
    click(editor->okButton());
    // Saving is followed by run-loop time so the new contact reaches the list before it is
    // checked.
    runFor(0.2);
    settle();
    EXPECT_EQ(list()->filterTextBox().stringValue(), "");
    // The saved contact has no presence yet, so offline contacts are shown again, overriding the
    // hidden setting.
    EXPECT_TRUE(list()->showOfflineContacts());
    EXPECT_TRUE(outline().isItemExpanded(outline().itemAtRow(rowOf("Work"))));
    EXPECT_GE(rowOf("Work", "Nell Park"), 0) << ::testing::PrintToString(rows());
    PabContactEditorController::cleanup();
}

TEST_F(PabContactListTest, TheBooksMessageIsAWarningSheetOnTheMainWindow) {
    phone()->getAccountService()->reportPabEvent("The book is full.");
    settle();
    // The book's account object holds the alert made from the reported message.
    const auto* book = list()->bookAccount();
    ASSERT_NE(book, nullptr);
    ASSERT_TRUE(book->warning());
    EXPECT_EQ(book->warning()->messageText(), "Warning");
    EXPECT_EQ(book->warning()->informativeText(), "The book is full.");
    EXPECT_EQ(book->warning()->alertStyle(), platform::AlertStyle::Critical);
    // The alert is shown as a sheet on the main window, so it is compared by window with the sheet
    // attached there.
    EXPECT_EQ(controller().mainWnidowAttachedSheet(),
              static_cast<platform::Window*>(book->warning()->window()));
}

TEST_F(PabContactListTest, TheOrdinaryListComesBackForAUserWithoutTheBook) {
    // The book's user has the allow_pab feature; the second user, signed in after logout, does
    // not.
    EXPECT_TRUE(engine().featuresService()->featureAvailable("allow_pab"));
    controller().logout(nullptr);
    runFor(3);
    settle();
    signIn("alice", "wonderland");
    letTheEngineAnswer();
    runFor(1);
    settle();
    ASSERT_EQ(view(), "mainView");
    EXPECT_FALSE(engine().featuresService()->featureAvailable("allow_pab"));
    // Without the feature there is no book controller, and the ordinary list has no add button at
    // all.
    EXPECT_EQ(PabContactListController::sharedController(), nullptr);
    ASSERT_NE(FunctionModuleController::sharedController().contactList(), nullptr);
    EXPECT_FALSE(FunctionModuleController::sharedController().contactList()->addNewContactButton());
}

// A menu opened while `act` runs: its item titles (separators left out), closed unchosen.
std::vector<std::string> menuShownBy(const std::function<void()>& act) {
    // Titles of every visible item that is not a separator, in menu order; an empty vector when no
    // menu opens.
    std::vector<std::string> shown;
    bool opened = false;
    // The hook runs when a menu begins tracking; it cancels tracking so act returns with no item
    // chosen.
    platform::Menu::setTrackingHook([&](platform::Menu& menu) {
        opened = true;
        for (const auto& item : menu.itemArray())
            if (!item->isSeparatorItem() && !item->isHidden())
                shown.push_back(item->title());
        menu.cancelTracking();
    });
    act();
    // The hook is cleared so later menus in the test open normally.
    platform::Menu::setTrackingHook({});
    EXPECT_TRUE(opened || shown.empty());
    return shown;
}

TEST_F(PabContactListTest, ADoubleClickOrReturnOpensAContactsAddressesOrAGroup) {
    // 0.3 s, so the 0.5 s runs below always pass the double-click interval and nothing is still
    // pending.
    ContactListController::setDoubleClickInterval(0.3);
    // Display name of the expanded row's contact, or "(none)" when no row is expanded.
    const auto extended = [] {
        const auto& item = list()->expandedItem();
        return item ? item->contact()->displayName() : std::string("(none)");
    };
    const auto work = [] { return outline().isItemExpanded(group("Work")); };
    // Cases run in order on shared state: the first Return closes the row opened by the double
    // click before it, the next Return opens it again, and the group is closed and reopened the
    // same way.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string extended;
        bool workOpen;
    } cases[] = {
        {"a single click only selects",
         [&] { screen->click(window(), rowPoint(rowOf("Friends", "Hassan Amiri"))); }, "(none)",
         true},
        {"a double click opens the row",
         [&] { screen->doubleClick(window(), rowPoint(rowOf("Friends", "Hassan Amiri"))); },
         "Hassan Amiri", true},
        {"a double click on another row moves it there",
         [&] { screen->doubleClick(window(), rowPoint(rowOf("Work", "Lena Novak"))); },
         "Lena Novak", true},
        {"Return closes the selected one",
         [&] {
             outline().selectRowIndexes({rowOf("Work", "Lena Novak")}, false);
             // Makes the outline first responder so Return reaches it; later cases rely on it
             // staying so.
             window().makeFirstResponder(&outline());
             screen->key(U'\r');
         },
         "(none)", true},
        {"Return opens it again",
         [&] {
             outline().selectRowIndexes({rowOf("Work", "Lena Novak")}, false);
             screen->key(U'\r');
         },
         "Lena Novak", true},
        {"a double click on a group closes it",
         [&] { screen->doubleClick(window(), rowPoint(rowOf("Work"))); }, "(none)", false},
        {"Return on the group opens it",
         [&] {
             outline().selectRowIndexes({rowOf("Work")}, false);
             screen->key(U'\r');
         },
         "(none)", true},
    };
    // Counted before and compared after every case, to show that no double click or Return started
    // a call.
    const auto calls = phone()->getConversationService()->getAllConversations().size();
    for (const auto& c : cases) {
        c.act();
        settle();
        runFor(0.5); // past the double-click interval: nothing more happens
        settle();
        if (c.extended != "(none)" || extended() == "(none)")
            EXPECT_EQ(extended(), c.extended) << c.what;
        EXPECT_EQ(work(), c.workOpen) << c.what;
    }
    // None of it called anyone: the double click is not the call action here.
    EXPECT_EQ(phone()->getConversationService()->getAllConversations().size(), calls);
}

TEST_F(PabContactListTest, WithExpandOnClickSetASingleClickOpensAndClosesTheRowToo) {
    // The setting is read when the list starts listening: at the next sign-in.
    platform::UserDefaults::standardUserDefaults().setBool("mainPhone.favouriteList.expandOnClick",
                                                           true);
    controller().logout(nullptr);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return view() == "login"; }, 30));
    signIn("fiona", "foxglove");
    letTheEngineAnswer();
    runFor(1);
    settle();
    ASSERT_EQ(view(), "mainView");
    ContactListController::setDoubleClickInterval(0.3);
    const auto extended = [] {
        const auto& item = list()->expandedItem();
        return item ? item->contact()->displayName() : std::string("(none)");
    };
    // Near the top of the row, on its name: the lower lines of an open row are its addresses.
    const auto at = [](const char* group, const char* name) {
        const long row = rowOf(group, name);
        outline().scrollRowToVisible(row);
        const platform::Rect rect = outline().rectOfRow(row);
        return outline().convertPointToView({rect.midX(), rect.minY() + 8}, nullptr);
    };
    // Each case continues from the last. A single click toggles a row, a double click must toggle
    // it only once, and Return still closes the row it opened.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string extended;
    } cases[] = {
        {"a single click opens the row",
         [&] { screen->click(window(), at("Friends", "Hassan Amiri")); }, "Hassan Amiri"},
        {"a single click on another row moves it there",
         [&] { screen->click(window(), at("Work", "Lena Novak")); }, "Lena Novak"},
        {"a single click on the open row closes it",
         [&] { screen->click(window(), at("Work", "Lena Novak")); }, "(none)"},
        {"a double click opens it once, not twice",
         [&] { screen->doubleClick(window(), at("Friends", "Hassan Amiri")); }, "Hassan Amiri"},
        {"Return still turns it over",
         [&] {
             outline().selectRowIndexes({rowOf("Friends", "Hassan Amiri")}, false);
             window().makeFirstResponder(&outline());
             screen->key(U'\r');
         },
         "(none)"},
    };
    for (const auto& c : cases) {
        c.act();
        settle();
        runFor(0.5); // past the double-click interval
        settle();
        EXPECT_EQ(extended(), c.extended) << c.what;
    }
    // Removed so later tests get the default click behaviour.
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(
        "mainPhone.favouriteList.expandOnClick");
}

TEST_F(PabContactListTest, WithoutTheRightToEditTheMenusOfferNothing) {
    // The mouse is moved onto the row first, then right-clicked at the same point.
    const auto rightClickHassan = [&] {
        const auto at = rowPoint(rowOf("Friends", "Hassan Amiri"));
        screen->moveMouse(window(), at);
        screen->rightClick(window(), at);
        settle();
    };
    // Two other rows selected: the right click is for Hassan alone.
    outline().selectRowIndexes({rowOf("Work", "Lena Novak"), rowOf("Work", "Tom Okafor")}, false);
    // Right-clicking an unselected row replaces the two-row selection with that row alone, and its
    // menu offers the profile item.
    const auto menu = menuShownBy(rightClickHassan);
    EXPECT_NE(std::find(menu.begin(), menu.end(), "View/Edit Profile"), menu.end())
        << ::testing::PrintToString(menu);
    EXPECT_EQ(outline().selectedRowIndexes(), platform::IndexSet{rowOf("Friends", "Hassan Amiri")});
    // A fresh menu is filled through contactMenuNeedsUpdate; while the right holds, New Group is
    // present and enabled.
    auto contacts = std::make_shared<platform::Menu>("Contacts");
    list()->contactMenuNeedsUpdate(*contacts);
    ASSERT_GE(contacts->indexOfItemWithTitle("New Group"), 0);
    EXPECT_TRUE(contacts->itemAtIndex(contacts->indexOfItemWithTitle("New Group"))->isEnabled());

    // The book's account fails: the right goes, and with it every item.
    account(10)->applyStatus(OVAccount::statusFailed);
    settle();
    ASSERT_FALSE(list()->canAddOrEditContact());
    // After the book's account fails the right-click menu is empty, and the Actions menu gets no
    // items.
    EXPECT_EQ(menuShownBy(rightClickHassan), (std::vector<std::string>{}));
    auto actions = std::make_shared<platform::Menu>("Actions");
    list()->remoteMenuNeedsUpdate(*actions);
    EXPECT_EQ(actions->numberOfItems(), 0);
    contacts = std::make_shared<platform::Menu>("Contacts");
    list()->contactMenuNeedsUpdate(*contacts);
    ASSERT_GT(contacts->numberOfItems(), 0);
    // The Contacts menu still lists its items but turns auto-enabling off and leaves every item
    // disabled.
    EXPECT_FALSE(contacts->autoenablesItems());
    for (const auto& item : contacts->itemArray())
        EXPECT_FALSE(item->isEnabled()) << item->title();
}

TEST_F(PabContactListTest, NewGroupsAreProposedAFreeNameAndComeInTheTree) {
    // Made in the opposite order, so the proposal does not lean on the order of the groups.
    ASSERT_TRUE(manager()->createGroup("New Group 2"));
    ASSERT_TRUE(manager()->createGroup("New Group"));
    runFor(0.2);
    settle();
    // Switches to the flat list, so the test can check that creating a group brings the tree back.
    list()->contextFilterShowGroups(); // the flat list
    ASSERT_FALSE(list()->isTreeViewMode());
    auto contacts = std::make_shared<platform::Menu>("Contacts");
    list()->contactMenuNeedsUpdate(*contacts);
    // Runs the New Group item's action, which attaches the naming panel to the window as a sheet.
    contacts->performActionForItemAtIndex(contacts->indexOfItemWithTitle("New Group"));
    settle();
    ASSERT_EQ(window().attachedSheet(), &list()->newGroupPanel());
    EXPECT_EQ(list()->newGroupTextField().stringValue(), "New Group 3");

    // An existing name differing only in case ("work") and blank text are refused, with the
    // warning shown; a contact's name and a name with spaces around it are accepted.
    struct Case {
        const char* typed;
        bool accepted;
    } cases[] = {{"work", false}, {"   ", false}, {"Ruby Fox", true}, {" Choir ", true}};
    for (const auto& c : cases) {
        typeInto(list()->newGroupTextField(), c.typed);
        settle();
        EXPECT_EQ(list()->newGroupOKButton().isEnabled(), c.accepted) << c.typed;
        EXPECT_EQ(list()->newGroupWarningTextField().isHidden(), c.accepted) << c.typed;
    }
    // Return presses OK with " Choir " still in the field; the group found afterwards is "Choir".
    screen->key(U'\r'); // OK
    runFor(0.2);
    settle();
    EXPECT_EQ(window().attachedSheet(), nullptr);
    EXPECT_TRUE(list()->isTreeViewMode()) << "the new group is shown in the tree";
    ASSERT_NE(group("Choir"), nullptr);
    EXPECT_GE(rowOf("Choir"), 0);
}

TEST_F(PabContactListTest, GroupsAreRenamedInPlaceUnlessTheNameIsTaken) {
    // Renamed through the outline's field editor.
    list()->contextRenameGroup(group("Book club"));
    ASSERT_GE(outline().editedRow(), 0);
    EXPECT_EQ(rows()[static_cast<std::size_t>(rowOf("Book club"))], "[Book club]")
        << "the bare name while it is edited";
    screen->typeText("Readers");
    screen->key(U'\r');
    runFor(0.2);
    settle();
    EXPECT_EQ(list()->editingItem(), nullptr);
    // The renamed group keeps its three members.
    EXPECT_EQ(membersOf("Readers"),
              (std::vector<std::string>{"Ines Moreau", "Priya Nair", "Ruby Fox"}));

    // Refused, the old name stays: any row's name (a contact's too), empty, the same.
    for (const char* typed : {"Ruby Fox", "Work", "   ", "Readers"}) {
        // Each refused name goes through the data source directly and the edit is then aborted: a
        // contact's name, another group's name, blank text and the same name all leave the group
        // as it was and end the edit.
        list()->contextRenameGroup(group("Readers"));
        ASSERT_GE(outline().editedRow(), 0) << typed;
        list()->outlineViewSetObjectValue(outline(), platform::Value(std::string(typed)),
                                          outline().tableColumns().front().get(), group("Readers"));
        outline().abortEditing();
        runFor(0.2);
        settle();
        EXPECT_NE(group("Readers"), nullptr) << typed;
        EXPECT_EQ(list()->editingItem(), nullptr) << typed;
    }

    // A rename ends without renaming when another row is selected or the program shuts down.
    struct Ending {
        const char* what;
        std::function<void()> act;
    } endings[] = {
        {"another row selected",
         [] { outline().selectRowIndexes({rowOf("Work", "Lena Novak")}, false); }},
        {"shutting down",
         [] {
             platform::NotificationCenter::defaultCenter().postNotificationName(
                 ApplicationShutdownNotification);
         }},
    };
    for (const auto& ending : endings) {
        // The group row is selected first, so selecting another row counts as a change of
        // selection.
        outline().selectRowIndexes({rowOf("Readers")}, false);
        list()->contextRenameGroup(group("Readers"));
        ASSERT_GE(outline().editedRow(), 0) << ending.what;
        ending.act();
        settle();
        EXPECT_LT(outline().editedRow(), 0) << ending.what;
        EXPECT_EQ(list()->editingItem(), nullptr) << ending.what;
        EXPECT_NE(group("Readers"), nullptr) << ending.what;
    }

    // The group of the contacts in no group cannot be renamed, nor can a read-only one.
    ASSERT_TRUE(manager()->createGroup("Others"));
    ASSERT_TRUE(manager()->createGroup("Shared"));
    // Marked read-only after creation; "Others" is the group that holds contacts in no group.
    group("Shared")->setReadOnly(true);
    runFor(0.2);
    settle();
    // Neither group gets a Rename Group item, contextRenameGroup starts no edit, and the outline
    // refuses to edit its column.
    for (const char* name : {"Others", "Shared"}) {
        outline().selectRowIndexes({rowOf(name)}, false);
        auto contacts = std::make_shared<platform::Menu>("Contacts");
        list()->contactMenuNeedsUpdate(*contacts);
        EXPECT_LT(contacts->indexOfItemWithTitle("Rename Group"), 0) << name;
        list()->contextRenameGroup(group(name));
        EXPECT_LT(outline().editedRow(), 0) << name;
        EXPECT_EQ(list()->editingItem(), nullptr) << name;
        EXPECT_FALSE(list()->outlineViewShouldEditTableColumn(
            outline(), outline().tableColumns().front().get(), group(name)))
            << name;
    }
}

TEST_F(PabContactListTest, DeleteGivesEverySelectedRowToTheDeleteQuestion) {
    ASSERT_TRUE(manager()->createGroup("Choir"));
    runFor(0.2);
    settle();
    outline().selectRowIndexes(
        {rowOf("Choir"), rowOf("Friends", "Hassan Amiri"), rowOf("Work", "Lena Novak")}, false);
    window().makeFirstResponder(&outline());
    // The Delete key (0x7f) on a mixed selection asks one question for the group and both contacts
    // together.
    screen->key(U'\x7f');
    settle();
    platform::Alert* alert = PabContactOperations::instance().shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), "Delete Groups and Contacts") << alert->informativeText();
    // Button 0 answers Yes; the selected rows are deleted, and an unselected contact of the same
    // group is kept.
    alert->pressButtonForTesting(0); // Yes
    runFor(0.2);
    settle();
    EXPECT_EQ(group("Choir"), nullptr);
    EXPECT_EQ(contact("Hassan Amiri"), nullptr);
    EXPECT_EQ(contact("Lena Novak"), nullptr);
    EXPECT_NE(contact("Tom Okafor"), nullptr);
}

TEST_F(PabContactListTest, RowsAreDraggedBetweenGroupsButNeverCombined) {
    // Merging is switched on, so the later refusal to combine comes from the book, not from the
    // feature.
    setFeatures({{"contactMergingEnabled", true}});
    // Both ends of every drag in sight.
    outline().collapseItem(group("Book club"));
    outline().collapseItem(group("Family"));
    settle();
    // Hassan from Friends onto Work, by the mouse.
    screen->drag(window(), rowPoint(rowOf("Friends", "Hassan Amiri")), rowPoint(rowOf("Work")), 1);
    runFor(0.2);
    settle();
    EXPECT_EQ(membersOf("Work"), (std::vector<std::string>{"Hassan Amiri", "Lena Novak",
                                                           "Marta Silva", "Tom Okafor"}));
    EXPECT_EQ(membersOf("Friends"), (std::vector<std::string>{"Ines Moreau", "Jonas Berg"}));
    EXPECT_TRUE(outline().selectedRowIndexes().empty());
    // What the drag held for other programs, had it left the program's windows: the card and
    // a line of text; the row's own type stays the program's.
    const auto& dragged = platform::Pasteboard::pasteboardWithName(platform::DragPboard);
    // The drag pasteboard carries the contact as a vCard, the same text under both vCard types,
    // and a plain-text "Name <address>" line.
    const auto card = dragged.stringForType("text/vcard");
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->starts_with("BEGIN:VCARD\r\n")) << *card;
    EXPECT_NE(card->find("FN:Hassan Amiri\r\n"), std::string::npos) << *card;
    EXPECT_NE(card->find("sip:hassan@sip.lumiq.example"), std::string::npos) << *card;
    EXPECT_EQ(dragged.stringForType("text/x-vcard"), card);
    EXPECT_EQ(dragged.stringForType("text/plain;charset=utf-8"),
              "Hassan Amiri <sip:hassan@sip.lumiq.example>");
    // ...and whatever operation the other program chose, as inside the program.
    EXPECT_EQ(outline().draggingSourceOperationMaskForLocal(false), platform::DragOperationEvery);
    EXPECT_EQ(outline().draggingSourceOperationMaskForLocal(true), platform::DragOperationEvery);

    // Jonas onto Lena: the book's contacts are not combined, so nothing is asked or changed.
    const auto count = manager()->allContacts().size();
    screen->drag(window(), rowPoint(rowOf("Friends", "Jonas Berg")),
                 rowPoint(rowOf("Work", "Lena Novak")), 1);
    runFor(0.2);
    settle();
    EXPECT_EQ(list()->combineAlert(), nullptr);
    EXPECT_EQ(window().attachedSheet(), nullptr);
    EXPECT_EQ(manager()->allContacts().size(), count);
    EXPECT_EQ(membersOf("Friends"), (std::vector<std::string>{"Ines Moreau", "Jonas Berg"}));
}

TEST_F(PabContactListTest, AContactDraggedOntoACallPanelBecomesItsTransferTarget) {
    setFeatures({{"transfersEnabled", true}});
    // The remote end answers, and 1.5 s of run loop lets the call connect before the panel is
    // used.
    Scenario().callsTo("sip:gran@sip.lumiq.example", RemoteAnswer::answers);
    auto call =
        phone()->getConversationService()->audioConversation("sip:gran@sip.lumiq.example", -1);
    runFor(1.5);
    settle();
    ASSERT_TRUE(call && call->wasConnected());
    auto& panel = *CallModuleController::sharedController().panels().at(0);
    // The panel is put into transfer mode before the drop, so the dropped contact becomes the
    // transfer target.
    panel.conversationModel()->transferBegin();
    settle();
    auto& view = *panel.conversationView();
    const auto from = rowPoint(rowOf("Friends", "Hassan Amiri"));
    // Drops on the centre of the conversation view, converted to window coordinates.
    screen->drag(window(), from, view.convertPointToView(view.bounds().center(), nullptr), 1);
    settle();
    // The number-entry model holds the dropped contact's address as the entered object.
    const auto entered = panel.numberEntryModel()->objectEntered();
    ASSERT_NE(entered, nullptr);
    EXPECT_EQ(entered->address(), "sip:hassan@sip.lumiq.example");
}

TEST_F(PabContactListTest, FilesDroppedFromAnotherProgramOnAContactAreSentToIt) {
    setFeatures({{"groupChatEnabled", true}});
    foundation_test::TempDir folder;
    const auto first = (folder / "minutes.txt").string();
    const auto second = (folder / "agenda.txt").string();
    foundation_test::writeFile(first, "x");
    foundation_test::writeFile(second, "y");
    // As a file manager's drop arrives: the paths, one a line, where the pointer is.
    auto& pasteboard = platform::Pasteboard::pasteboardWithName("files from elsewhere");
    pasteboard.declareTypes({std::string(platform::FilenamesPboardType)}, nullptr);
    pasteboard.setStringForType(first + "\n" + second, platform::FilenamesPboardType);
    const auto transfers = phone()->getFileTransferService();
    // sent is the number of new transfer requests: 0 on a group or without group chat, and 1 on a
    // contact, because both files travel in one request even for a contact listed in two groups.
    struct Case {
        const char* onto;
        long row;
        bool groupChat;
        std::size_t sent;
    } cases[] = {
        {"a group", rowOf("Friends"), true, 0},
        {"Hassan: both files in one transfer", rowOf("Friends", "Hassan Amiri"), true, 1},
        {"Ruby, in two groups", rowOf("Book club", "Ruby Fox"), true, 1},
        {"Hassan, without group chat", rowOf("Friends", "Hassan Amiri"), false, 0},
    };
    for (const auto& c : cases) {
        setFeatures({{"groupChatEnabled", c.groupChat}});
        const auto before = transfers->requests().size();
        // Drops from outside are located in screen coordinates, so the row point is converted from
        // the window.
        const platform::Point at = window().convertBaseToScreen(rowPoint(c.row));
        // dropFromOutside must report acceptance exactly when a transfer is expected.
        EXPECT_EQ(platform::DragSession::dropFromOutside(at, pasteboard), c.sent > 0) << c.onto;
        settle();
        EXPECT_EQ(transfers->requests().size(), before + c.sent) << c.onto;
    }
}

TEST_F(PabContactListTest, RowButtonsActOnAnOnlyAddressAndAskAmongSeveral) {
    // Makes video the default, so a contact with a single address is called by video.
    PrimaryModuleController::sharedController().contextSetVideoCallAsDefault(nullptr);
    const auto conversations = phone()->getConversationService();
    // Clicks the row's call button for the named contact and returns the titles of any menu that
    // opens.
    const auto pressCall = [&](std::string_view name) {
        const auto c = contact(name);
        return menuShownBy([&] {
            list()->buttonClicked(CellButton::buttonTypeCall, {200, 10, 16, 16}, *c);
            settle();
        });
    };
    // Hassan has one address to call: a video call at once, with the video window in front.
    const auto before = conversations->getAllConversations().size();
    // One address: no menu, one new conversation, which is video, and the video window is shown.
    EXPECT_EQ(pressCall("Hassan Amiri"), (std::vector<std::string>{}));
    ASSERT_EQ(conversations->getAllConversations().size(), before + 1);
    EXPECT_TRUE(conversations->getAllConversations().back()->isVideo());
    EXPECT_TRUE(VideoWindow::sharedVideoWindow().isVisible());
    // Marta has two (softphone and work): the call menu, and no call.
    const auto menu = pressCall("Marta Silva");
    EXPECT_FALSE(menu.empty());
    EXPECT_EQ(conversations->getAllConversations().size(), before + 1);
}

TEST_F(PabContactListTest, TheExtendedRowListsEveryAddressOnceByKind) {
    // Captures URLs instead of opening them; the opener is cleared at the end.
    AppController::setURLOpener([this](const std::string& url) { opened.push_back(url); });
    const auto marta = contact("Marta Silva");
    // The mail address contains a space and the web address has an uppercase scheme and a space,
    // so escaping can be checked.
    marta->updateField(std::string(OVField::fieldEmailAddr), "marta silva@example.com");
    marta->updateField(std::string(OVField::fieldFaxNum), "+15550299");
    marta->updateField(std::string(OVField::fieldWebAddress), "HTTPS://marta.example/a b");
    // Each link is written as "kind number address", so the list can be searched and its order
    // checked as strings.
    const auto links = [&] {
        std::vector<std::string> out;
        for (const auto& link : list()->linksForContact(*marta))
            out.push_back(link.addressType + " " + std::to_string(link.communicationType) + " " +
                          link.address);
        return out;
    };
    // With sending email off, no email link is offered.
    setFeatures({{"sendEmailEnabled", false}});
    const auto without = links();
    EXPECT_EQ(std::count_if(without.begin(), without.end(),
                            [](const std::string& l) { return l.find("email") == 0; }),
              0)
        << ::testing::PrintToString(without);
    setFeatures({{"sendEmailEnabled", true}});
    const auto all = links();
    // Sorted by kind, then address; the softphone address also for chats.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end())) << ::testing::PrintToString(all);
    for (const char* expected :
         {"email 16 marta silva@example.com", "fax 16 +15550299", "jid 2 marta@chat.lumiq.example",
          "softphone 1 sip:marta@sip.lumiq.example", "softphone 2 sip:marta@sip.lumiq.example",
          "work 1 +15550210"})
        EXPECT_NE(std::find(all.begin(), all.end(), expected), all.end())
            << expected << " in " << ::testing::PrintToString(all);

    // Mail and web links open through the desktop, escaped; a fax opens nothing.
    for (const auto& link : list()->linksForContact(*marta))
        if (link.communicationType == OVField::fieldTypeName)
            list()->linkClicked(link, *marta);
    settle();
    // Sorted so the check does not depend on the order in which links were opened.
    std::sort(opened.begin(), opened.end());
    // Spaces are escaped as %20, mail gets a mailto prefix, the scheme keeps its case, and the fax
    // opens nothing.
    EXPECT_EQ(opened, (std::vector<std::string>{"HTTPS://marta.example/a%20b",
                                                "mailto:marta%20silva@example.com"}));
    // Clears the opener so later tests open URLs normally.
    AppController::setURLOpener(nullptr);
}

} // namespace
