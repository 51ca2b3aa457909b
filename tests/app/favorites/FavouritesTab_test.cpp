/*
 * Drives the Favourites tab through a signed-in main window and checks what its rows show and do.
 * It covers marking and unmarking favourites, filtering, deleting behind a confirming sheet, drag
 * and drop and combining, row buttons and links, and the row and Actions menus. It also checks
 * that presence bursts are folded into one rebuild. The FavouritesTabTest fixture signs in through
 * SignInTest and reads rows through the tab controller acting as the outline's data source. It
 * right-clicks rows under a menu-tracking hook that records titles and picks an item, and counts
 * placed calls in the simulated network's request log. UI steps are followed by settle(), and
 * clicks meant to stay single are spaced a second apart so they never make a double click.
 */
#include "app/SmallDisk.h"
#include "app/base/ContactWithGroup.h"
#include "app/base/SettingPath.h"
#include "app/contacts/CellButton.h"
#include "app/contacts/ContactCell.h"
#include "app/contacts/ContactEditorController.h"
#include "app/contacts/ContactListTestSupport.h"
#include "app/contacts/ContactListController.h"
#include "app/contacts/ContactOperations.h"
#include "app/core/AppController.h"
#include "app/core/SignInTestSupport.h"
#include "app/favorites/FavouritesTabViewController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/main_window/PrimaryModuleController.h"
#include "engine/AccountService.h"
#include "engine/ContactFileFormats.h"
#include "engine/ConversationService.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/PhoneStatusService.h"
#include "engine/PresenceService.h"
#include "engine/SettingBlock.h"
#include "engine/SimulatedNetwork.h"
#include "platform/kit/Alert.h"
#include "platform/kit/DragSession.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"

#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

using namespace app_test;

namespace {

using Rows = std::vector<std::string>;

// A drag of rows from `source` whose items are on `board`.
struct Drag : platform::DraggingInfo {
    // Pasteboard the dragged items were written to; it is held by reference, so it must outlive
    // the Drag.
    platform::Pasteboard& board;
    // The outline the drag starts in; the tests pass either the Contacts tab's outline or the
    // Favourites outline.
    platform::Object* source;
    Drag(platform::Pasteboard& b, platform::Object* s) : board(b), source(s) {}
    platform::Pasteboard& draggingPasteboard() const override { return board; }
    platform::Object* draggingSource() const override { return source; }
    // A fixed origin and no destination window: the tests call the drop methods directly rather
    // than moving a real drag.
    platform::Point draggingLocation() const override { return {}; }
    platform::Window* draggingDestinationWindow() const override { return nullptr; }
    // The source allows every operation, so the operation a drop validation answers is decided by
    // the destination alone.
    platform::DragOperation draggingSourceOperationMask() const override {
        return platform::DragOperationEvery;
    }
    // A constant sequence number: each Drag object stands for a single drag session.
    long draggingSequenceNumber() const override { return 1; }
    // Returns a reference to the member below, which is never set and so stays an empty pointer.
    const std::shared_ptr<platform::Image>& draggedImage() const override { return image; }
    std::shared_ptr<platform::Image> image;
};

// Signed in as a demo user with the Favourites tab at hand.
class FavouritesTabTest : public SignInTest {
protected:
    // Clears any menu tracking hook a test left set, for example when an assertion returned early
    // between setting and clearing it, so the hook cannot reach later tests.
    void TearDown() override {
        platform::Menu::setTrackingHook({});
        SignInTest::TearDown();
    }

    // A start of the program on the same data: the user signs in again.
    void restart(std::string_view user, std::string_view password) {
        // Starts the program over on the same stored data; this is how the tests check that
        // favourite marks, deletions and merges were saved.
        startOver();
        // Auto sign-in is turned off, so the explicit sign-in with the given user and password is
        // what opens the main view.
        platform::UserDefaults::standardUserDefaults().setBool("login.remember.autosignin", false);
        signInToMainView(user, password);
    }

    static std::shared_ptr<PhoneService> phone() { return engine().phoneService(); }
    // A Scenario over the engine gives the simulated network whose request log placedCalls() reads
    // and clearRequests() empties.
    static SimulatedNetwork* network() { return Scenario(engine()).network(); }
    // The tab's shared controller; it is also the data source rows() reads, and it owns the filter
    // box, rebuild count and combine alert the tests inspect.
    static FavouritesTabViewController& favourites() {
        auto* shared = FavouritesTabViewController::sharedController();
        EXPECT_NE(shared, nullptr);
        return *shared;
    }
    static QXOutlineView& outline() { return favourites().contactOutlineView(); }
    static ContactListController& contacts() {
        return *FunctionModuleController::sharedController().contactList();
    }
    // Shows the tab by identifier, then settles so its view is laid out before rows are read.
    static void showTab(std::string_view identifier) {
        FunctionModuleController::sharedController().displayTab(identifier, true);
        settle();
    }
    // Answers the string of every row the outline shows, in row order, asked of the data source
    // for the first column. Filtered-out items are absent, and an empty outline gives an empty
    // list.
    static Rows rowsOf(platform::OutlineView& outline, platform::OutlineViewDataSource& source) {
        Rows out;
        // front() needs the outline to have at least one column.
        auto* column = outline.tableColumns().front().get();
        for (long row = 0; row < outline.numberOfRows(); ++row)
            out.push_back(
                source.outlineViewObjectValueForTableColumn(outline, column, outline.itemAtRow(row))
                    .stringValue());
        return out;
    }
    static Rows rows() { return rowsOf(outline(), favourites()); }
    // Index of the first row whose text equals name exactly, or -1 when none does; for example,
    // shown rows {A, B} and name B give 1.
    static long rowNamed(platform::OutlineView& outline, platform::OutlineViewDataSource& source,
                         std::string_view name) {
        const Rows shown = rowsOf(outline, source);
        const auto found = std::find(shown.begin(), shown.end(), name);
        return found == shown.end() ? -1 : static_cast<long>(found - shown.begin());
    }
    // Centre of the row's rectangle converted to window coordinates (a nullptr view), which is
    // what the simulated screen's mouse events take.
    static platform::Point pointOfRow(platform::OutlineView& outline, long row) {
        return outline.convertPointToView(outline.rectOfRow(row).center(), nullptr);
    }
    // Right-clicks the row; answers the menu's titles and chooses `choose` when given.
    Rows contextMenuOfRow(platform::OutlineView& outline, long row, std::string_view choose = {}) {
        Rows titles;
        // Runs when the right click pops the menu up. Separators are recorded as "-" so tests can
        // check that a menu neither starts nor ends with one.
        platform::Menu::setTrackingHook([&](platform::Menu& menu) {
            for (const auto& item : menu.itemArray())
                titles.push_back(item->isSeparatorItem() ? "-" : item->title());
            // An empty choose, or a title not in the menu (index -1), cancels tracking, so only
            // the titles are gathered and no item is performed.
            const long index = choose.empty() ? -1 : menu.indexOfItemWithTitle(choose);
            if (index >= 0)
                menu.finishTrackingWithItem(menu.itemAtIndex(index));
            else
                menu.cancelTracking();
        });
        screen->moveMouse(*outline.window(), pointOfRow(outline, row));
        screen->rightClick(*outline.window(), pointOfRow(outline, row));
        // The hook is cleared as soon as the click returns; it captured titles and choose by
        // reference, so it must not outlive this call.
        platform::Menu::setTrackingHook({});
        // Settling lets the chosen item's action run before the titles are returned.
        settle();
        return titles;
    }
    // Keeps only requests that start with "call " or "videoCall "; rfind(prefix, 0) == 0 is a
    // starts-with test.
    static std::vector<std::string> placedCalls() {
        std::vector<std::string> placed;
        for (const auto& request : network()->requests())
            if (request.rfind("call ", 0) == 0 || request.rfind("videoCall ", 0) == 0)
                placed.push_back(request);
        return placed;
    }
    // Ends every conversation, then runs the loop for a second so ended calls are gone before the
    // next case counts placed calls.
    static void endCalls() {
        for (const auto& call : phone()->getConversationService()->getAllConversations())
            call->end();
        runFor(1);
        settle();
    }
    // Writes the long setting at preferences/application/doubleClickAction; the tests use 0 to
    // call and 3 to open an e-mail.
    static void setDoubleClickAction(long action) {
        phone()
            ->getPreferenceSettings()
            ->sub("preferences")
            ->sub("application")
            ->sub("doubleClickAction")
            ->setLongSetting(action, true);
    }
    // Looks up by address alone, with the other arguments empty, and answers the first match or
    // nullptr. After two contacts are combined, both of their addresses answer the same contact.
    static std::shared_ptr<OVEntity> contactAt(const std::string& address) {
        const auto found = phone()->getContactManager()->lookup("", address, "");
        return found.empty() ? nullptr : found.front();
    }
    // Marks the contacts as favourites as the contact menu does.
    static void makeFavourites(std::initializer_list<const char*> addresses) {
        // ASSERT_NE in this void helper returns only from the helper, so the test goes on with the
        // favourites marked before the missing one.
        for (const char* address : addresses) {
            auto contact = contactAt(address);
            ASSERT_NE(contact, nullptr) << address;
            contact->setFavourite(true);
            contact->saveCommand();
        }
        // A short run lets the saved marks reach the tab before settling.
        runFor(0.05);
        settle();
    }
};

// Follows one favourite through its life: added from the Contacts tab's row menu, kept across a
// restart, called by double click and by a drag onto the call entry, then removed and kept removed
// across another restart.
TEST_F(FavouritesTabTest, AFavouriteIsMadeFoundCalledDraggedAndRemovedAcrossRestarts) {
    signInToMainView("alice", "wonderland");
    showTab("favourites");
    EXPECT_EQ(rows(), Rows{}) << "no favourites yet";

    // From the contact's menu in the Contacts tab.
    showTab("contacts");
    // Filtering the contact list first makes sure the contact has a visible row to right-click.
    typeInto(contacts().filterTextBox(), "dave");
    settle();
    auto& contactOutline = contacts().contactOutlineView();
    // ASSERT so that a missing row (-1) is never right-clicked.
    const long dave = rowNamed(contactOutline, contacts(), "Dave Dunn");
    ASSERT_GE(dave, 0);
    // The chosen title must also be among the recorded titles, which proves the item existed to be
    // chosen rather than the menu being cancelled.
    const Rows menu = contextMenuOfRow(contactOutline, dave, "Add to Favorites");
    ASSERT_NE(std::find(menu.begin(), menu.end(), "Add to Favorites"), menu.end())
        << ::testing::PrintToString(menu);
    // A short run lets the saved mark reach the Favourites tab before it is shown.
    runFor(0.05);
    settle();
    showTab("favourites");
    EXPECT_EQ(rows(), Rows{"Dave Dunn"});

    // The mark is kept with the contact: the next start lists it.
    restart("alice", "wonderland");
    showTab("favourites");
    ASSERT_EQ(rows(), Rows{"Dave Dunn"});

    // A double click calls (the double-click action 0) as the call button does: Dave has
    // several numbers, so the call menu asks which unless the primary one is to be used.
    setDoubleClickAction(0);
    // primaryNumber sets the feature flag for the case; asks says whether a number menu is
    // expected instead of a call.
    struct DoubleClick {
        bool primaryNumber;
        bool asks;
    } doubleClicks[] = {{false, true}, {true, false}};
    for (const auto& c : doubleClicks) {
        setFeatures({{"primaryNumberEnabled", c.primaryNumber}});
        runFor(1); // each its own double click
        // Emptying the request log makes placedCalls() count only this case's calls.
        network()->clearRequests();
        bool asked = false;
        // Any menu that pops up means the number was asked for; it is cancelled, so no call is
        // placed in that case.
        platform::Menu::setTrackingHook([&](platform::Menu& menu) {
            asked = true;
            menu.cancelTracking();
        });
        screen->doubleClick(*outline().window(), pointOfRow(outline(), 0));
        settle();
        platform::Menu::setTrackingHook({});
        EXPECT_EQ(asked, c.asks) << c.primaryNumber;
        // ASSERT so front() below is read only when exactly one call was both expected and placed.
        ASSERT_EQ(placedCalls().size(), c.asks ? 0u : 1u) << c.primaryNumber;
        if (!c.asks) {
            EXPECT_EQ(placedCalls().front().rfind("call ", 0), 0u) << placedCalls().front();
            EXPECT_NE(placedCalls().front().find(" sip:dave@sip.lumiq.example"),
                      std::string::npos);
        }
        EXPECT_EQ(favourites().expandedItem(), nullptr) << "a double click never extends the row";
        endCalls();
    }
    // The flag is put back to off, so the drag below meets the number menu for a contact with
    // several numbers.
    setFeatures({{"primaryNumberEnabled", false}});

    // Dragged onto the call entry. Dave has more than one number: the entry offers them, and
    // the one chosen is called.
    runFor(1); // no longer a double click
    network()->clearRequests();
    Rows offered;
    // Records every offered title, then picks the first item whose title holds the softphone
    // address. Without such an item the menu is cancelled and no call is placed, which the size
    // check below catches.
    platform::Menu::setTrackingHook([&](platform::Menu& menu) {
        for (const auto& item : menu.itemArray())
            offered.push_back(item->title());
        for (const auto& item : menu.itemArray())
            if (item->title().find("dave@sip.lumiq.example") != std::string::npos) {
                menu.finishTrackingWithItem(item.get());
                return;
            }
        menu.cancelTracking();
    });
    // The call entry field of the primary module is the drop target; the drag ends at its centre
    // in window coordinates.
    auto& entry = *PrimaryModuleController::sharedController().getCallEntryField();
    screen->drag(*outline().window(), pointOfRow(outline(), 0),
                 entry.convertPointToView(entry.bounds().center(), nullptr));
    settle();
    platform::Menu::setTrackingHook({});
    // One menu item is expected for each callable address of the contact.
    EXPECT_EQ(offered.size(), contactAt("sip:dave@sip.lumiq.example")->callableAddresses().size())
        << ::testing::PrintToString(offered);
    ASSERT_EQ(placedCalls().size(), 1u) << ::testing::PrintToString(offered);
    EXPECT_NE(placedCalls().front().find(" sip:dave@sip.lumiq.example"), std::string::npos);
    endCalls();

    // "Remove from Favorites" takes Dave out of the favourites and leaves him in the contacts.
    outline().selectRowIndexes(platform::IndexSet{0}, false);
    // The row is selected first because the row menu acts on the selection.
    contextMenuOfRow(outline(), 0, "Remove from Favorites");
    runFor(0.05);
    settle();
    EXPECT_EQ(rows(), Rows{});
    ASSERT_NE(contactAt("sip:dave@sip.lumiq.example"), nullptr);
    EXPECT_FALSE(contactAt("sip:dave@sip.lumiq.example")->favourite());

    // After the restart the tab stays empty while the Contacts tab still lists the contact, so
    // only the mark was removed.
    restart("alice", "wonderland");
    showTab("favourites");
    EXPECT_EQ(rows(), Rows{});
    EXPECT_GE(rowNamed(contacts().contactOutlineView(), contacts(), "Dave Dunn"), 0);
}

// The Delete key deletes the selected favourites from the contacts, after a question on the
// main window that says so; No keeps everything.
TEST_F(FavouritesTabTest, TheDeleteKeyDeletesTheSelectedContactsAfterSayingSo) {
    signInToMainView("alice", "wonderland");
    makeFavourites({"sip:dave@sip.lumiq.example", "sip:erin@sip.lumiq.example",
                    "sip:frank@sip.lumiq.example"});
    showTab("favourites");
    ASSERT_EQ(rows(), (Rows{"Dave Dunn", "Erin Evans", "Frank Ford"}));
    // The names to select with the sheet's expected caption and message: one contact gets the
    // singular wording, two the plural.
    struct Case {
        Rows selected;
        const char* caption;
        const char* message;
    } cases[] = {
        {{"Dave Dunn"},
         "Delete Contact",
         "This contact will also be deleted from your contact list. To delete only from "
         "Favorites, use Remove From Favorites. Are you sure you want to delete this contact?"},
        {{"Erin Evans", "Frank Ford"},
         "Delete Contacts",
         "These contacts will also be deleted from your contact list. To delete only from "
         "Favorites, use Remove From Favorites. Are you sure you want to delete these "
         "contacts?"},
    };
    // Each case deletes twice: first answered No, which must change nothing, then Yes, which must
    // remove the selected contacts.
    for (const auto& c : cases) {
        const Rows before = rows();
        // Clicks each listed name, the first plainly and the rest with Shift, so the selection
        // grows to exactly those rows; then presses Delete. An ASSERT inside this lambda returns
        // only from the lambda.
        const auto selectAndPressDelete = [&] {
            platform::EventModifierFlags flags = 0;
            for (const auto& name : c.selected) {
                const long row = rowNamed(outline(), favourites(), name);
                ASSERT_GE(row, 0) << name;
                runFor(1); // each its own click
                // On the name: an extended row's middle holds its address links.
                const auto rect = outline().rectOfRow(row);
                // Eight points below the row's top lands on the name line whatever the row's
                // height.
                screen->click(*outline().window(),
                              outline().convertPointToView({rect.midX(), rect.minY() + 8},
                                                           nullptr),
                              flags);
                // From the second name on, Shift extends the selection instead of replacing it.
                flags = platform::ShiftKeyMask;
            }
            settle();
            // The selection count is checked before Delete so a misplaced click cannot delete the
            // wrong contacts.
            ASSERT_EQ(outline().selectedRowIndexes().size(), c.selected.size());
            screen->key(platform::DeleteCharacter);
            settle();
        };
        selectAndPressDelete();
        // ContactOperations exposes the alert it is showing; the question must be a sheet attached
        // to the main window.
        platform::Alert* question = ContactOperations::instance().shownAlert();
        ASSERT_NE(question, nullptr) << c.caption;
        EXPECT_EQ(window().attachedSheet(), question->window()) << "on the main window";
        EXPECT_EQ(question->messageText(), c.caption);
        EXPECT_EQ(question->informativeText(), c.message);
        // No: nothing goes.
        question->pressButtonForTesting(1);
        runFor(0.05);
        settle();
        EXPECT_EQ(rows(), before) << c.caption;
        for (const auto& name : c.selected)
            EXPECT_GE(rowNamed(contacts().contactOutlineView(), contacts(), name), 0) << name;

        // Yes: the contacts leave the favourites and the contact list.
        selectAndPressDelete();
        question = ContactOperations::instance().shownAlert();
        ASSERT_NE(question, nullptr) << c.caption;
        // Button 0 is Yes, as button 1 was No above.
        question->pressButtonForTesting(0);
        runFor(0.05);
        settle();
        // Answering the question must take the sheet off the main window.
        EXPECT_EQ(window().attachedSheet(), nullptr);
        for (const auto& name : c.selected) {
            EXPECT_LT(rowNamed(outline(), favourites(), name), 0) << name;
            EXPECT_LT(rowNamed(contacts().contactOutlineView(), contacts(), name), 0) << name;
        }
    }
    EXPECT_EQ(rows(), Rows{});
    // So it is kept.
    restart("alice", "wonderland");
    EXPECT_EQ(contactAt("sip:dave@sip.lumiq.example"), nullptr);
    EXPECT_EQ(contactAt("sip:frank@sip.lumiq.example"), nullptr);
}

// A delete the contact store refuses (a full disk) is told, and nobody is gone.
TEST_F(FavouritesTabTest, ADeleteTheStoreRefusesIsToldAndKeepsTheContact) {
    // A 16 MiB disk (16u << 20 bytes) mounted for the data directory. When the host cannot mount
    // one, the test is skipped with the disk's error.
    SmallDisk disk(tmp / "data", 16u << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here: " << disk.error();
    // Settings cannot be saved either while the disk is full: that notice is answered as it
    // comes.
    platform::Alert::setPresentationHook([](platform::Alert& alert) {
        // Alerts shown as windows of their own are answered at once; sheets are left for the test
        // to read and answer.
        if (alert.window() && !alert.window()->isSheet())
            alert.pressButtonForTesting(0);
    });
    signInToMainView("alice", "wonderland");
    makeFavourites({"sip:dave@sip.lumiq.example"});
    showTab("favourites");
    ASSERT_EQ(rows(), Rows{"Dave Dunn"});
    screen->click(*outline().window(), pointOfRow(outline(), 0));
    settle();
    // The disk is filled after the row is selected and before Delete, so only the delete meets the
    // full disk.
    disk.fill();
    screen->key(platform::DeleteCharacter);
    settle();
    platform::Alert* question = ContactOperations::instance().shownAlert();
    ASSERT_NE(question, nullptr);
    question->pressButtonForTesting(0); // Yes
    settle();
    // After Yes, the alert ContactOperations shows is the refusal that replaces the question.
    platform::Alert* told = ContactOperations::instance().shownAlert();
    ASSERT_NE(told, nullptr) << "the refusal is told";
    EXPECT_EQ(told->messageText(), "Contacts Not Deleted");
    EXPECT_NE(told->informativeText().find("your contacts are as they were"), std::string::npos)
        << told->informativeText();
    ASSERT_EQ(window().attachedSheet(), told->window()) << "on the main window";
    // The refusal is answered while the disk is still full; the space is released only afterwards.
    told->pressButtonForTesting(0);
    disk.release();
    runFor(0.05);
    settle();
    // The presentation hook is cleared before the checks, so later alerts are no longer answered
    // automatically.
    platform::Alert::setPresentationHook({});
    EXPECT_EQ(rows(), Rows{"Dave Dunn"});
    EXPECT_NE(contactAt("sip:dave@sip.lumiq.example"), nullptr);
}

TEST_F(FavouritesTabTest, TheFilterFindsFavouritesByTheBeginningOfTheirNames) {
    signInToMainView("alice", "wonderland");
    makeFavourites({"sip:dave@sip.lumiq.example", "sip:erin@sip.lumiq.example",
                    "sip:frank@sip.lumiq.example"});
    showTab("favourites");
    const Rows all = rows();
    ASSERT_EQ(all.size(), 3u) << ::testing::PrintToString(all);
    struct Case {
        const char* typed;
        Rows shown;
    } cases[] = {
        {"er", {"Erin Evans"}},
        {"FR", {"Frank Ford"}},
        {"unn", {}},  // the beginning of a name only
        {"   ", all}, // blanks: every favourite
    };
    // typeInto replaces the field's text in each case. The filter string is kept exactly as typed,
    // blanks and letter case included, while matching ignores case, as "FR" shows.
    for (const auto& c : cases) {
        typeInto(favourites().filterTextBox(), c.typed);
        settle();
        EXPECT_EQ(favourites().filterString(), c.typed);
        EXPECT_EQ(rows(), c.shown) << '"' << c.typed << '"';
    }
    // The same text again builds nothing.
    const int before = favourites().rebuildCount();
    // The field still holds the last case's text, so this call sees no change.
    favourites().filterChanged();
    EXPECT_EQ(favourites().rebuildCount(), before);
}

TEST_F(FavouritesTabTest, EngineChangesSettleIntoOneRebuild) {
    signInToMainView("alice", "wonderland");
    makeFavourites({"sip:dave@sip.lumiq.example", "sip:frank@sip.lumiq.example"});
    showTab("favourites");
    const int before = favourites().rebuildCount();
    // Twenty changes for one contact, alternating available and away by the parity of n, with no
    // run of the loop between them.
    for (int n = 0; n < 20; ++n)
        phone()->getPresenceService()->contactPresenceChanged(
            "sip:dave@sip.lumiq.example",
            n % 2 ? OVPresenceStatus::statusAvailable : OVPresenceStatus::statusAway, "");
    EXPECT_EQ(favourites().rebuildCount(), before) << "nothing until the burst settles";
    // Waiting twice the update delay lets the burst settle into exactly one rebuild.
    runFor(FavouritesTabViewController::kUpdateDelay * 2);
    settle();
    EXPECT_EQ(favourites().rebuildCount(), before + 1);

    // Another list's favourite mark reaches the tab through the contact list's change.
    makeFavourites({"sip:erin@sip.lumiq.example"});
    EXPECT_EQ(rows().size(), 3u) << ::testing::PrintToString(rows());
}

TEST_F(FavouritesTabTest, RowsFollowTheContactListsViewOptions) {
    signInToMainView("alice", "wonderland");
    makeFavourites({"sip:dave@sip.lumiq.example", "sip:erin@sip.lumiq.example"});
    showTab("favourites");
    ASSERT_EQ(rows().size(), 2u);
    // An expanded row is 35 points high and a condensed (minimum) one 25; the tab takes both from
    // the contact list's view options.
    EXPECT_EQ(outline().rectOfRow(0).height(), 35.0);
    contacts().contextFilterShowMinimum();
    settle();
    EXPECT_TRUE(favourites().viewOptions().condensedView);
    EXPECT_EQ(outline().rectOfRow(0).height(), 25.0);
    contacts().contextFilterShowExpanded();
    settle();
    EXPECT_EQ(outline().rectOfRow(0).height(), 35.0);

    // Erin is offline: hidden with the offline contacts, shown again by a filter.
    if (contacts().showOfflineContacts())
        contacts().contextFilterShowOffline();
    // contextFilterShowOffline toggles the option, so above it is called only while offline
    // contacts are shown; settling lets the tab take the change.
    settle();
    EXPECT_FALSE(favourites().viewOptions().showOfflineContacts);
    EXPECT_EQ(rows(), Rows{"Dave Dunn"});
    // A filter shows offline favourites even while offline contacts are hidden.
    typeInto(favourites().filterTextBox(), "erin");
    settle();
    EXPECT_EQ(rows(), Rows{"Erin Evans"});
    // Toggled back, so offline contacts are shown again for later tests.
    contacts().contextFilterShowOffline();
}

TEST_F(FavouritesTabTest, TheContextMenuDeletesContactsOnlyAfterSayingSo) {
    signInToMainView("alice", "wonderland");
    makeFavourites({"sip:dave@sip.lumiq.example", "sip:frank@sip.lumiq.example"});
    showTab("favourites");
    ASSERT_EQ(rows(), (Rows{"Dave Dunn", "Frank Ford"}));
    // The row menu is for the selection: Frank is selected.
    outline().selectRowIndexes(platform::IndexSet{1}, false);
    // No title is chosen, so the menu is cancelled and only its titles are checked.
    const Rows menu = contextMenuOfRow(outline(), 1);
    ASSERT_NE(std::find(menu.begin(), menu.end(), "Remove from Favorites"), menu.end())
        << ::testing::PrintToString(menu);
    ASSERT_NE(std::find(menu.begin(), menu.end(), "Delete Contact"), menu.end());
    // The menu must neither start nor end with a separator.
    EXPECT_NE(menu.front(), "-");
    EXPECT_NE(menu.back(), "-");

    // "Remove from Favorites" keeps the contact.
    contextMenuOfRow(outline(), 1, "Remove from Favorites");
    runFor(0.05);
    settle();
    EXPECT_EQ(rows(), Rows{"Dave Dunn"});
    EXPECT_NE(contactAt("sip:frank@sip.lumiq.example"), nullptr);

    // "Delete Contact" says the contact goes from the contacts too, and only then deletes it.
    platform::Alert* question = nullptr;
    // The hook only records the alert without answering it, so the contact must still exist until
    // Yes is pressed.
    platform::Alert::setPresentationHook([&](platform::Alert& alert) { question = &alert; });
    outline().selectRowIndexes(platform::IndexSet{0}, false);
    contextMenuOfRow(outline(), 0, "Delete Contact");
    settle();
    platform::Alert::setPresentationHook({});
    ASSERT_NE(question, nullptr);
    // The message is read before the answer is given and checked afterwards.
    const std::string message = question->informativeText();
    EXPECT_NE(contactAt("sip:dave@sip.lumiq.example"), nullptr) << "not before the answer";
    question->pressButtonForTesting(0);
    runFor(0.05);
    settle();
    EXPECT_NE(message.find("also be deleted from your contact list"), std::string::npos) << message;
    EXPECT_EQ(rows(), Rows{});
    EXPECT_EQ(contactAt("sip:dave@sip.lumiq.example"), nullptr);
}

// With the favourites in the keyboard's focus, the main window's Actions menu acts on their
// selection.
TEST_F(FavouritesTabTest, TheActionsMenuActsOnTheSelectedFavourites) {
    signInToMainView("alice", "wonderland");
    makeFavourites({"sip:dave@sip.lumiq.example", "sip:frank@sip.lumiq.example"});
    showTab("favourites");
    // A fresh Actions menu that the window fills from its first responder. With the outline
    // focused and nothing selected, no item is added.
    auto menu = std::make_shared<platform::Menu>("Actions");
    window().makeFirstResponder(&outline());
    window().addFocusContextualItems(*menu);
    EXPECT_EQ(menu->numberOfItems(), 0) << "nothing selected";
    outline().selectRowIndexes(platform::IndexSet{1}, false);
    // Filled again once the second row is selected.
    window().addFocusContextualItems(*menu);
    Rows titles;
    for (const auto& item : menu->itemArray())
        titles.push_back(item->isSeparatorItem() ? "-" : item->title());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Remove from Favorites"), titles.end())
        << ::testing::PrintToString(titles);
    ASSERT_FALSE(titles.empty());
    EXPECT_NE(titles.front(), "-");
    // The Delete Contact item is checked only by its action selector and is not performed, so
    // nothing is deleted here.
    const long remove = menu->indexOfItemWithTitle("Delete Contact");
    ASSERT_GE(remove, 0);
    EXPECT_EQ(menu->itemAtIndex(remove)->action(), "deleteItemsFromFavourites:");
    // Performing Remove from Favorites on the selected second row leaves only the first favourite.
    menu->performActionForItemAtIndex(menu->indexOfItemWithTitle("Remove from Favorites"));
    runFor(0.05);
    settle();
    EXPECT_EQ(rows(), Rows{"Dave Dunn"});
}

TEST_F(FavouritesTabTest, RowsOfTheTabAloneAreDroppedOnIt) {
    signInToMainView("alice", "wonderland");
    makeFavourites({"sip:dave@sip.lumiq.example"});
    showTab("favourites");
    ASSERT_EQ(rows(), Rows{"Dave Dunn"});
    // A contact dragged from the Contacts tab is not taken.
    showTab("contacts");
    auto& contactOutline = contacts().contactOutlineView();
    const long frank = rowNamed(contactOutline, contacts(), "Frank Ford");
    ASSERT_GE(frank, 0);
    auto* pasteboard = &platform::Pasteboard::pasteboardWithName("favourites test drag");
    // The Contacts controller writes its own row to the named pasteboard, and a Drag from the
    // contact outline carrying it must be refused.
    ASSERT_TRUE(contacts().outlineViewWriteItems(contactOutline, {contactOutline.itemAtRow(frank)},
                                                 *pasteboard));
    Drag foreign(*pasteboard, &contactOutline);
    EXPECT_EQ(favourites().outlineViewValidateDrop(outline(), foreign, outline().itemAtRow(0), -1),
              platform::DragOperationNone);
    showTab("favourites");
    // The same pasteboard, now written by the Favourites controller for its first row, is taken
    // when the drag comes from its own outline.
    ASSERT_TRUE(
        favourites().outlineViewWriteItems(outline(), {outline().itemAtRow(0)}, *pasteboard));
    Drag own(*pasteboard, &outline());
    EXPECT_EQ(favourites().outlineViewValidateDrop(outline(), own, outline().itemAtRow(0), -1),
              platform::DragOperationGeneric);
    EXPECT_EQ(favourites().draggedItems().size(), 1u);

    // A favourite dropped onto another asks to combine them, where contacts can be combined.
    makeFavourites({"sip:frank@sip.lumiq.example"});
    ASSERT_EQ(rows(), (Rows{"Dave Dunn", "Frank Ford"}));
    // merging and book set the contactMergingEnabled and allow_pab flags; asked says whether the
    // combine question is expected, which is only with merging on and the book off.
    struct Case {
        bool merging;
        bool book;
        bool asked;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    // Each case rewrites the first row to the pasteboard and drops it onto the second row.
    for (const auto& c : cases) {
        setFeatures({{"contactMergingEnabled", c.merging}, {"allow_pab", c.book}});
        outline().selectRowIndexes(platform::IndexSet{0}, false);
        ASSERT_TRUE(
            favourites().outlineViewWriteItems(outline(), {outline().itemAtRow(0)}, *pasteboard));
        // The drop answers false whether or not a question follows; combining waits for the
        // answer.
        EXPECT_FALSE(
            favourites().outlineViewAcceptDrop(outline(), own, outline().itemAtRow(1), -1));
        settle();
        EXPECT_EQ(favourites().combineAlert() != nullptr, c.asked) << c.merging << c.book;
        if (!c.asked)
            EXPECT_EQ(outline().selectedRow(), 0) << "the selection stays";
        // Any question shown is answered No, so nothing is combined in any case.
        if (window().attachedSheet())
            favourites().combineAlert()->pressButtonForTesting(1); // No
        settle();
    }
    // allow_pab is set back to off for the checks that follow.
    setFeatures({{"allow_pab", false}});
    EXPECT_EQ(rows(), (Rows{"Dave Dunn", "Frank Ford"})) << "nothing combined";
}

TEST_F(FavouritesTabTest, ACombinedFavouriteKeepsOnlyTheGroupsOfTheOneItWasDroppedOn) {
    signInToMainView("alice", "wonderland");
    setFeatures({{"contactMergingEnabled", true}, {"allow_pab", false}});
    makeFavourites({"sip:erin@sip.lumiq.example", "sip:frank@sip.lumiq.example"});
    showTab("favourites");
    ASSERT_EQ(rows(), (Rows{"Erin Evans", "Frank Ford"}));
    // Sorted names of the groups a contact belongs to, so the comparisons do not depend on group
    // order.
    const auto groupsOf = [](const OVEntity& contact) {
        Rows names;
        for (const auto& parent : contact.parentEntities())
            names.push_back(parent->displayName());
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_EQ(groupsOf(*contactAt("sip:erin@sip.lumiq.example")), Rows{"Work"});
    ASSERT_EQ(groupsOf(*contactAt("sip:frank@sip.lumiq.example")), (Rows{"Family", "Friends"}));
    // Erin dragged onto Frank, and Yes.
    // One step: a short first move inside the list would select rows instead.
    screen->drag(*outline().window(), pointOfRow(outline(), 0), pointOfRow(outline(), 1), 1);
    settle();
    ASSERT_NE(favourites().combineAlert(), nullptr);
    favourites().combineAlert()->pressButtonForTesting(0);
    runFor(0.1);
    settle();
    const auto merged = contactAt("sip:frank@sip.lumiq.example");
    ASSERT_NE(merged, nullptr);
    // Both addresses now answer the same contact.
    EXPECT_EQ(merged, contactAt("sip:erin@sip.lumiq.example")) << "one contact now";
    // Only the groups of the contact dropped on remain; the dragged contact's group is gone.
    EXPECT_EQ(groupsOf(*merged), (Rows{"Family", "Friends"}));
    ContactEditorController::cleanup();
    // So it is kept.
    restart("alice", "wonderland");
    const auto kept = contactAt("sip:erin@sip.lumiq.example");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(groupsOf(*kept), (Rows{"Family", "Friends"}));
}

TEST_F(FavouritesTabTest, RowButtonsKeepToThePrimaryAddressesAndLinksActAtOnce) {
    signInToMainView("alice", "wonderland");
    // Text messaging is turned on so an SMS button can exist, and the primary number off so that a
    // contact with several addresses is asked about.
    setFeatures({{"textMessagingEnabled", true}, {"primaryNumberEnabled", false}});
    // Dave: softphone, mobile and chat addresses; Frank: a softphone address alone.
    makeFavourites({"sip:dave@sip.lumiq.example", "sip:frank@sip.lumiq.example"});
    showTab("favourites");
    ASSERT_EQ(rows(), (Rows{"Dave Dunn", "Frank Ford"}));
    const auto dave = contactAt("sip:dave@sip.lumiq.example");
    const auto frank = contactAt("sip:frank@sip.lumiq.example");
    // The text-message button is there only for a primary text address, the mobile number.
    EXPECT_FALSE(favourites().buttonHidden(CellButton::buttonTypeSMS, *dave));
    EXPECT_TRUE(favourites().buttonHidden(CellButton::buttonTypeSMS, *frank));

    // The call button: one address is called at once; several are asked among unless the
    // primary one is to be used.
    struct Case {
        const char* who;
        bool primaryNumber;
        bool asks;
    } cases[] = {{"Frank Ford", false, false}, {"Dave Dunn", false, true}, {"Dave Dunn", true, false}};
    // Each case clicks the call button through buttonClicked with an empty second argument, which
    // bypasses the mouse, and counts placed calls.
    for (const auto& c : cases) {
        setFeatures({{"primaryNumberEnabled", c.primaryNumber}});
        network()->clearRequests();
        bool asked = false;
        platform::Menu::setTrackingHook([&](platform::Menu& menu) {
            asked = true;
            menu.cancelTracking();
        });
        // Picks the contact by the case's name; only the two names in the table occur.
        const auto& contact = std::string(c.who) == "Dave Dunn" ? dave : frank;
        favourites().buttonClicked(CellButton::buttonTypeCall, {}, *contact);
        settle();
        platform::Menu::setTrackingHook({});
        EXPECT_EQ(asked, c.asks) << c.who << " " << c.primaryNumber;
        EXPECT_EQ(placedCalls().size(), c.asks ? 0u : 1u) << c.who << " " << c.primaryNumber;
        endCalls();
    }

    // A link acts at once, not after the double-click interval.
    network()->clearRequests();
    // The default call action is set to 0 before clicking a link.
    setting_paths::defaultCallAction.write(0, true);
    const auto links = favourites().linksForContact(*frank);
    // The voice and video link among those the tab builds for the contact.
    const auto call = std::find_if(links.begin(), links.end(), [](const CellLink& link) {
        return link.communicationType == OVField::fieldTypeVoiceVideo;
    });
    ASSERT_NE(call, links.end());
    // Only a settle follows the click, with no wait for the double-click interval, so the call
    // must be placed at once.
    favourites().linkClicked(*call, *frank);
    settle();
    EXPECT_EQ(placedCalls().size(), 1u);
    endCalls();
}

// The call button of a row calls while another call is up (a line is free), and is off while
// no enabled account places calls.
TEST_F(FavouritesTabTest, TheCallButtonCallsBesideACallUpAndIsOffWithoutAnAccountForCalls) {
    signInToMainView("alice", "wonderland");
    setFeatures({{"primaryNumberEnabled", true}});
    makeFavourites({"sip:frank@sip.lumiq.example"});
    showTab("favourites");
    ASSERT_EQ(rows(), Rows{"Frank Ford"});
    // The row's call button as drawn under the mouse, and a click where it is.
    const auto callButton = [this] {
        screen->moveMouse(*outline().window(), pointOfRow(outline(), 0));
        settle();
        const auto cell =
            std::dynamic_pointer_cast<ContactCell>(outline().preparedCellAtColumn(0, 0));
        EXPECT_NE(cell, nullptr);
        // The geometry is asked for the frame of the cell at column 0, row 0, the only favourite's
        // row.
        const auto frame = cell->geometryForFrame(outline().frameOfCellAtColumn(0, 0))
                               .buttons[CellButton::buttonTypeCall];
        auto button = cell->buttons()[CellButton::buttonTypeCall];
        button.frame = frame;
        return button;
    };
    const auto clickCallButton = [&] {
        runFor(1); // not a double click
        const auto button = callButton();
        screen->click(*outline().window(),
                      outline().convertPointToView(button.frame.center(), nullptr));
        settle();
    };
    const auto calls = phone()->getConversationService();

    // A first audio call to another contact, answered by the simulated remote; up to 100 runs of
    // 0.05 s, five seconds in all, wait for it to be established.
    const auto first = calls->audioConversation("sip:dave@sip.lumiq.example", -1);
    ASSERT_NE(first, nullptr);
    Scenario(engine()).remoteAnswers(first->callIdentifier());
    // The loop stops early as soon as the call is up; the ASSERT after it fails if it never is.
    for (int pass = 0; pass < 100 && !first->isEstablished(); ++pass)
        runFor(0.05);
    ASSERT_TRUE(first->isEstablished());
    const auto up = callButton();
    EXPECT_TRUE(up.available && !up.hidden) << "a line is free beside the call";
    network()->clearRequests();
    clickCallButton();
    ASSERT_EQ(placedCalls().size(), 1u);
    EXPECT_NE(placedCalls().front().find("sip:frank@sip.lumiq.example"), std::string::npos);
    EXPECT_EQ(calls->getAllConversations().size(), 2u);
    endCalls();

    // The account for calls no longer places them: no call button, and a click there calls
    // nobody.
    const auto account = phone()->getAccountService()->defaultAccount(OVAccount::featureCall);
    ASSERT_NE(account, nullptr);
    // With the default calling account unable to call, the button must be unavailable and hidden,
    // and a click where it was drawn must place nothing.
    account->setFeatureEnabled(OVAccount::featureCall, false);
    const auto off = callButton();
    EXPECT_FALSE(off.available);
    EXPECT_TRUE(off.hidden);
    network()->clearRequests();
    clickCallButton();
    EXPECT_EQ(placedCalls(), std::vector<std::string>{});
    // The feature is turned back on, and the button must be available again.
    account->setFeatureEnabled(OVAccount::featureCall, true);
    EXPECT_TRUE(callButton().available);
}

TEST_F(FavouritesTabTest, TheRowMenuIsForTheSelectionOrTheRowUnderTheMouseAndSelectsNothing) {
    signInToMainView("alice", "wonderland");
    makeFavourites({"sip:dave@sip.lumiq.example", "sip:frank@sip.lumiq.example"});
    showTab("favourites");
    ASSERT_EQ(rows(), (Rows{"Dave Dunn", "Frank Ford"}));
    const auto has = [](const Rows& titles, const std::string& title) {
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    };
    // Nothing selected: nothing offered.
    outline().deselectAll(nullptr);
    // With nothing selected the menu has no items, and the right click selects nothing.
    EXPECT_EQ(contextMenuOfRow(outline(), 1), Rows{});
    EXPECT_TRUE(outline().selectedRowIndexes().empty());
    // Dave selected, Frank's row clicked with the right button: Frank's menu, Dave still the
    // selection.
    outline().selectRowIndexes(platform::IndexSet{0}, false);
    // A right click on an unselected row gives that row's menu and leaves the selection as it was.
    const Rows frankMenu = contextMenuOfRow(outline(), 1);
    EXPECT_EQ(outline().selectedRowIndexes(), platform::IndexSet{0});
    EXPECT_FALSE(frankMenu.empty());
    // A single row's menu does not offer deleting selected items.
    EXPECT_FALSE(has(frankMenu, "Delete Selected Items")) << ::testing::PrintToString(frankMenu);
    // Both selected, either row: the menu of both.
    outline().selectRowIndexes(platform::IndexSet{0, 1}, false);
    const Rows both = contextMenuOfRow(outline(), 1);
    EXPECT_TRUE(has(both, "Delete Selected Items")) << ::testing::PrintToString(both);
}

// The double-click action "e-mail" opens a mail to the first address, escaped into the link.
TEST_F(FavouritesTabTest, TheMailDoubleClickEscapesTheAddress) {
    signInToMainView("alice", "wonderland");
    setFeatures({{"sendEmailEnabled", true}});
    auto dave = contactAt("sip:dave@sip.lumiq.example");
    ASSERT_NE(dave, nullptr);
    // The e-mail address holds a space and a plus, so the escaping can be seen in the link.
    dave->updateField(std::string(OVField::fieldEmailAddr), "dave dunn+work@example.com");
    makeFavourites({"sip:dave@sip.lumiq.example"});
    showTab("favourites");
    ASSERT_EQ(rows(), Rows{"Dave Dunn"});
    std::vector<std::string> opened;
    // The URL opener is replaced, so the link is recorded instead of opened.
    AppController::setURLOpener([&](const std::string& url) { opened.push_back(url); });
    setDoubleClickAction(3);
    screen->doubleClick(*outline().window(), pointOfRow(outline(), 0));
    settle();
    AppController::setURLOpener(nullptr);
    // Only the space is escaped, as %20; the plus stays as it is.
    EXPECT_EQ(opened, Rows{"mailto:dave%20dunn+work@example.com"});
}

TEST_F(FavouritesTabTest, WithTheNetworkDownNoRowOffersACallAChatOrATextMessage) {
    signInToMainView("alice", "wonderland");
    makeFavourites({"sip:gabriel@sip.lumiq.example"});
    showTab("favourites");
    ASSERT_EQ(rows(), Rows{"Gabriel Silva"});
    const auto gabriel = contactAt("sip:gabriel@sip.lumiq.example");
    // Availability of the call, chat, SMS and more-menu buttons, in that order.
    const auto offered = [&] {
        std::vector<bool> out;
        for (int type : {CellButton::buttonTypeCall, CellButton::buttonTypeChat,
                         CellButton::buttonTypeSMS, CellButton::buttonTypeMoreMenu})
            out.push_back(favourites().buttonAvailable(type, *gabriel));
        return out;
    };
    const auto online = offered();
    ASSERT_TRUE(online[0] && online[1]) << "a call and a chat while the network is up";
    auto status = phone()->getPhoneStatusService()->status();
    const int was = status->value();
    status->setValue(OVPhoneStatus::networkDown);
    // With the network down, only the more-menu button is offered.
    EXPECT_EQ(offered(), (std::vector<bool>{false, false, false, true}));
    // The status value read before is restored, and the buttons must be as they were before.
    status->setValue(was);
    EXPECT_EQ(offered(), online);
}

// The personal address book's people are favourites the same way, with the book's options.
TEST_F(FavouritesTabTest, TheAddressBooksPeopleAreFavouritesToo) {
    signInToMainView("fiona", "foxglove");
    auto book = phone()->getContactManager()->allContacts();
    // The contact is found by display name among all the contacts of this user's address book.
    auto ruby = std::find_if(book.begin(), book.end(),
                             [](const auto& c) { return c->displayName() == "Ruby Fox"; });
    ASSERT_NE(ruby, book.end());
    (*ruby)->setFavourite(true);
    (*ruby)->saveCommand();
    runFor(0.2);
    settle();
    showTab("favourites");
    // She belongs to two groups but has one row in the tab.
    EXPECT_EQ(rows(), Rows{"Ruby Fox"}) << "one row, though she is in two groups";
    // While the book may not be edited (its account, her calling account, is down), her menu
    // still offers what can be done: a chat.
    auto bookAccount = phone()->getAccountService()->sopiPabGabAccount();
    ASSERT_NE(bookAccount, nullptr);
    // The book's account is set to failed, so the book may not be edited while her menu is read.
    bookAccount->applyStatus(OVAccount::statusFailed);
    settle();
    outline().selectRowIndexes(platform::IndexSet{0}, false);
    const Rows menu = contextMenuOfRow(outline(), 0);
    EXPECT_NE(std::find(menu.begin(), menu.end(), "Send Instant Message"), menu.end())
        << ::testing::PrintToString(menu);
    // The account is enabled again, and the condensed option is checked and then turned back to
    // expanded.
    bookAccount->applyStatus(OVAccount::statusEnabled);
    settle();
    contacts().contextFilterShowMinimum();
    settle();
    EXPECT_TRUE(favourites().viewOptions().condensedView);
    contacts().contextFilterShowExpanded();
}

} // namespace

// A burst of presence changes reads again only the runs of rows that changed. What the user
// sees must be what a whole reload shows: the same rows in the same order and places, and the
// same favourite selected (or none, when it went), whatever the view options and filter.
TEST_F(FavouritesTabTest, AfterABurstOfPresenceChangesTheRowsAreThoseOfAWholeReload) {
    signInToMainView("alice", "wonderland");
    // Address of pal number n; the pals are numbered 10 to 39, so every name has two digits.
    const auto pal = [](int n) { return "sip:pal" + std::to_string(n) + "@x.example"; };
    // Thirty imported records, all in the Friends group, each with a softphone address alone.
    std::vector<ContactRecord> records;
    for (int i = 10; i < 40; ++i) {
        ContactRecord record;
        record.displayName = "Pal " + std::to_string(i);
        record.fields = {{"softphone", pal(i)}};
        record.groups = {"Friends"};
        records.push_back(record);
    }
    const auto manager = phone()->getContactManager();
    // importRecords answers a variant; std::get<int> throws if it holds anything else, and 30
    // means every record was imported.
    ASSERT_EQ(std::get<int>(manager->importRecords(records, true, true)), 30);
    for (int i = 10; i < 40; ++i) {
        auto contact = contactAt(pal(i));
        ASSERT_NE(contact, nullptr);
        contact->setFavourite(true);
        contact->saveCommand();
    }
    // Reports a presence change to the engine, as the network would.
    const auto presence = [](const std::string& address, OVPresenceStatus status) {
        phone()->getPresenceService()->contactPresenceChanged(address, status, "");
    };
    // Mirrors the last status reported for each pal, keyed by number, so expected() can work out
    // the rows without reading the tab.
    std::map<int, OVPresenceStatus> status;
    const auto report = [&](int n, OVPresenceStatus now) {
        presence(pal(n), now);
        status[n] = now;
    };
    // Pals whose number divides by 3 start away and the rest available; for example 12 is away and
    // 13 available.
    for (int i = 10; i < 40; ++i)
        report(i, i % 3 ? OVPresenceStatus::statusAvailable : OVPresenceStatus::statusAway);
    runFor(0.05);
    showTab("favourites");
    // The pals' rows as the options ask: those the filter finds, without the offline ones when
    // hidden, by presence first when asked, then by name.
    const auto expected = [&](bool byPresence, bool hideOffline, const std::string& filter) {
        std::vector<int> shown;
        // A pal is kept when offline contacts are shown, when a filter is typed, or when it is not
        // offline, and only when its name starts with the filter.
        for (const auto& [n, now] : status)
            if ((!hideOffline || !filter.empty() || now != OVPresenceStatus::statusOffline) &&
                ("Pal " + std::to_string(n)).rfind(filter, 0) == 0)
                shown.push_back(n);
        // stable_sort keeps name order within one status. With byPresence false the comparator is
        // always false, so the map's numeric order, which is also name order for two-digit
        // numbers, stands.
        std::stable_sort(shown.begin(), shown.end(),
                         [&](int a, int b) { return byPresence && status[a] < status[b]; });
        Rows names;
        for (int n : shown)
            names.push_back("Pal " + std::to_string(n));
        return names;
    };
    // Keeps only the pals' rows, so rows of any other favourite do not disturb the comparison.
    const auto pals = [](const Rows& shown) {
        Rows out;
        for (const auto& row : shown)
            if (row.rfind("Pal ", 0) == 0)
                out.push_back(row);
        return out;
    };

    const auto away = OVPresenceStatus::statusAway;
    const auto busy = OVPresenceStatus::statusBusy;
    const auto offline = OVPresenceStatus::statusOffline;
    const auto available = OVPresenceStatus::statusAvailable;
    using Change = std::pair<int, OVPresenceStatus>;
    struct Case {
        const char* what;
        bool byPresence;
        bool hideOffline;
        const char* filter;
        const char* selected;
        std::vector<Change> burst;
        bool selectionStays;
    };
    // Each case sets the sort, offline option and filter, selects a favourite, reports a burst,
    // then compares the result with a whole reload.
    const Case cases[] = {
        {"favourites go offline and come back at several places",
         false,
         true,
         "",
         "Pal 25",
         {{11, offline}, {14, offline}, {30, offline}, {33, offline}, {12, available}},
         true},
        {"the selected favourite goes offline",
         false,
         true,
         "",
         "Pal 20",
         {{20, offline}, {37, offline}},
         false},
        {"favourites move by their presence, the selected one among them",
         true,
         false,
         "",
         "Pal 13",
         {{13, busy}, {38, available}, {16, away}, {22, offline}, {10, available}},
         true},
        {"a filter, moves and leavings",
         true,
         true,
         "Pal 2",
         "Pal 24",
         {{24, away}, {21, offline}, {27, available}, {11, offline}},
         true},
        {"offline shown and sorted by name: no row moves",
         false,
         false,
         "",
         "Pal 31",
         {{31, offline}, {32, busy}, {10, offline}},
         true},
        {"every favourite changes", true, false, "", "Pal 39", {}, true},
    };
    // Name of the selected row, or an empty string when nothing is selected or the index is past
    // the rows.
    const auto selectedName = [] {
        const Rows shown = rows();
        const long row = outline().selectedRow();
        return row >= 0 && row < static_cast<long>(shown.size())
                   ? shown[static_cast<std::size_t>(row)]
                   : std::string();
    };
    // Row rectangles, compared before and after the reload to prove the rows kept their places.
    const auto rects = [] { return rowRects(outline()); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.byPresence)
            contacts().contextFilterSortByStatus();
        else
            contacts().contextFilterSortByName();
        // contextFilterShowOffline toggles, so it is called only when the current option differs
        // from the one the case wants.
        if (contacts().showOfflineContacts() == c.hideOffline)
            contacts().contextFilterShowOffline();
        // The filter is set on the field directly and then announced with filterChanged, without
        // typing.
        favourites().filterTextBox().setStringValue(c.filter);
        favourites().filterChanged();
        runFor(0.05);
        settle();
        const long selected = rowNamed(outline(), favourites(), c.selected);
        ASSERT_GE(selected, 0) << ::testing::PrintToString(rows());
        outline().selectRowIndexes({selected}, false);
        const int rebuilds = favourites().rebuildCount();

        // An empty burst changes every pal: odd numbers go busy and even numbers available.
        std::vector<Change> burst = c.burst;
        if (burst.empty())
            for (int i = 10; i < 40; ++i)
                burst.emplace_back(i, i % 2 ? busy : available);
        for (const auto& [n, now] : burst)
            report(n, now);
        runFor(FavouritesTabViewController::kUpdateDelay * 2);
        settle();
        // However many rows changed, the burst must give exactly one rebuild.
        ASSERT_EQ(favourites().rebuildCount() - rebuilds, 1);
        const Rows shown = rows();
        const auto places = rects();
        const std::string selectedAfter = selectedName();
        if (c.selectionStays)
            EXPECT_EQ(selectedAfter, c.selected);
        else
            EXPECT_NE(selectedAfter, c.selected);
        EXPECT_EQ(pals(shown), expected(c.byPresence, c.hideOffline, c.filter));

        // A whole reload must show the same rows, in the same places, with the same selection as
        // the partial rebuild did.
        outline().reloadData();
        EXPECT_EQ(shown, rows());
        EXPECT_EQ(places, rects());
        EXPECT_EQ(selectedAfter, selectedName());
    }
    // The filter, the name sort and showing offline contacts are put back so later tests start
    // from the usual options.
    favourites().filterTextBox().setStringValue("");
    favourites().filterChanged();
    contacts().contextFilterSortByName();
    if (!contacts().showOfflineContacts())
        contacts().contextFilterShowOffline();
}
