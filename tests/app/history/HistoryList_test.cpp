#include "app/base/DockController.h"
#include "app/base/SettingPath.h"
#include "app/calls/VideoWindow.h"
#include "app/contacts/ContactOperations.h"
#include "app/core/SignInTestSupport.h"
#include "app/history/HistoryDetailsController.h"
#include "app/history/HistoryListController.h"
#include "app/pab/PabContactEditorController.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/main_window/ToolbarController.h"
#include "engine/AccountService.h"
#include "engine/AutoCompleteIndex.h"
#include "engine/CallHistoryService.h"
#include "engine/FullDisk.h"
#include "engine/ConversationService.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/SimulatedNetwork.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Window.h"
#include "widgets/QXImageButton.h"
#include "widgets/QXImageButtonCell.h"
#include "widgets/QXSearchField.h"
#include "widgets/QXToolWindow.h"

using namespace app_test;

namespace {

// Signed in as the demo user with the History tab in front.
class HistoryListTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        signInToMainView();
        showHistory();
    }
    void TearDown() override {
        platform::Menu::setTrackingHook({});
        HistoryDetailsController::reset();
        if (VideoWindow::videoWindowExist())
            VideoWindow::sharedVideoWindowRelease();
        SignInTest::TearDown();
    }

    static void showHistory() {
        FunctionModuleController::sharedController().displayTab("history", true);
        settle();
    }
    static std::shared_ptr<PhoneService> phone() { return engine().phoneService(); }
    static SimulatedNetwork* network() { return Scenario(engine()).network(); }
    static HistoryListController& list() {
        auto* shared = HistoryListController::sharedHistoryListController();
        EXPECT_NE(shared, nullptr);
        return *shared;
    }
    static QXTableView& table() { return *list().callHistoryTable(); }
    // The rows as shown: the name column's text.
    static std::vector<std::string> rows() {
        std::vector<std::string> out;
        const long name = table().columnWithIdentifier("name");
        for (long row = 0; row < table().numberOfRows(); ++row)
            out.push_back(table().preparedCellAtColumn(name, row)->stringValue());
        return out;
    }
    static platform::Point pointOfRow(long row) {
        return table().convertPointToView(table().rectOfRow(row).center(), nullptr);
    }
    void clickRow(long row, platform::EventModifierFlags flags = 0) {
        screen->click(*table().window(), pointOfRow(row), flags);
        settle();
    }
    // Right-clicks the row and answers the titles of its menu; chooses `choose` when given.
    std::vector<std::string> contextMenuOfRow(long row, std::string_view choose = {}) {
        std::vector<std::string> titles;
        platform::Menu::setTrackingHook([&](platform::Menu& menu) {
            for (const auto& item : menu.itemArray())
                titles.push_back(item->isSeparatorItem() ? "-" : item->title());
            const long index = choose.empty() ? -1 : menu.indexOfItemWithTitle(choose);
            if (index >= 0)
                menu.finishTrackingWithItem(menu.itemAtIndex(index));
            else
                menu.cancelTracking();
        });
        screen->moveMouse(*table().window(), pointOfRow(row));
        screen->rightClick(*table().window(), pointOfRow(row));
        platform::Menu::setTrackingHook({});
        settle();
        return titles;
    }
    std::vector<std::string> placedCalls() const {
        std::vector<std::string> placed;
        for (const auto& request : network()->requests())
            if (request.rfind("call ", 0) == 0 || request.rfind("videoCall ", 0) == 0)
                placed.push_back(request);
        return placed;
    }
    // A call from the party that nobody answers: the caller hangs up while it rings.
    void missedCallFrom(const std::string& address, const std::string& name) {
        Scenario scenario(engine());
        scenario.incomingCall(address, name);
        settle();
        const auto calls = phone()->getConversationService()->getAllConversations();
        ASSERT_FALSE(calls.empty());
        scenario.remoteHangsUp(calls.back()->callIdentifier());
        runFor(0.5);
        settle();
    }
    // Places a call by typing the address into the call entry and pressing Return, talks for a
    // while and hangs up.
    void placeAndEndCall(std::string_view address) {
        auto& field = *PrimaryModuleController::sharedController().getCallEntryField();
        click(field);
        screen->typeText(address);
        screen->key(U'\r');
        runFor(3);
        settle();
        for (const auto& call : phone()->getConversationService()->getAllConversations())
            call->end();
        runFor(1);
        settle();
    }
    // Signs out and in again as the demo user: the history is read back from its store.
    void signOutAndInAgain() {
        controller().logout(nullptr);
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return view() == "login"; }, 30));
        signIn("alice", "wonderland");
        letTheEngineAnswer();
        runFor(1);
        settle();
    }
    // Keeps `count` missed calls from parties "caller<n>", oldest first.
    void keepMissedCalls(int count) {
        for (int n = 0; n < count; ++n)
            missedCallFrom("sip:caller" + std::to_string(n) + "@x.example",
                           "Caller " + std::to_string(n));
    }
};

TEST_F(HistoryListTest, PlacedAndMissedCallsAreListedBadgedShownCalledBackAndDeletedForGood) {
    placeAndEndCall("sip:dave@sip.lumiq.example");
    missedCallFrom("sip:zoe@elsewhere.example", "Zoe Zimmer");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Zoe Zimmer", "Dave Dunn"})) << "newest first";

    // The missed call reaches the toolbar's badge and the Dock's.
    auto* missed = ToolbarController::sharedController().button(ToolbarController::missedCallsTag);
    ASSERT_NE(missed, nullptr);
    EXPECT_EQ(missed->imageCell()->badgeText().string(), "1");
    EXPECT_EQ(DockController::sharedDockController().missedCallBadge().count(), 1u);

    // A double click opens the details bubble; its call button calls back by the default
    // call action (video here).
    setting_paths::defaultCallAction.write(1, true);
    screen->doubleClick(*table().window(), pointOfRow(0));
    settle();
    auto& details = HistoryDetailsController::sharedHistoryDetailsController();
    ASSERT_TRUE(details.isVisible());
    EXPECT_EQ(details.displayName(), "Zoe Zimmer");
    EXPECT_EQ(details.number(), "zoe@elsewhere.example");
    EXPECT_EQ(details.type(), "Missed");
    EXPECT_FALSE(details.avatarShown()) << "no contact holds the address";
    network()->clearRequests();
    click(*details.callButton());
    settle();
    EXPECT_FALSE(details.isVisible());
    ASSERT_EQ(placedCalls().size(), 1u);
    EXPECT_EQ(placedCalls().front().rfind("videoCall ", 0), 0u) << placedCalls().front();
    EXPECT_NE(placedCalls().front().find("sip:zoe@elsewhere.example"), std::string::npos);
    for (const auto& call : phone()->getConversationService()->getAllConversations())
        call->end();
    runFor(1);
    settle();
    // The call back is listed by the address it went to (the caller's name came with her call).
    ASSERT_EQ(rows(),
              (std::vector<std::string>{"zoe@elsewhere.example", "Zoe Zimmer", "Dave Dunn"}));

    // The Delete key deletes the selected row; the deletion outlives a restart.
    clickRow(2);
    screen->key(platform::DeleteCharacter);
    settle();
    const std::vector<std::string> kept{"zoe@elsewhere.example", "Zoe Zimmer"};
    EXPECT_EQ(rows(), kept);
    // What a restart reads: the store, opened afresh, holds the calls left.
    AutoCompleteIndex store;
    ASSERT_EQ(store.open(engine().store().file()), std::nullopt);
    store.setOwner("alice");
    std::vector<std::string> stored;
    for (const auto& call : store.endedCalls())
        stored.push_back(call.display.empty() ? call.address : call.display);
    EXPECT_EQ(stored, kept);
    EXPECT_EQ(DockController::sharedDockController().missedCallBadge().count(), 1u)
        << "the missed call was not looked at yet";
}

TEST_F(HistoryListTest, DeletingTheLastRowsSelectsTheNewLastRowAndAnEmptyListNothing) {
    keepMissedCalls(5);
    ASSERT_EQ(table().numberOfRows(), 5);
    // Rows 3 to 4 (the last two) selected with shift-click, then Delete.
    clickRow(3);
    clickRow(4, platform::ShiftKeyMask);
    ASSERT_EQ(table().numberOfSelectedRows(), 2);
    screen->key(platform::DeleteCharacter);
    settle();
    EXPECT_EQ(table().numberOfRows(), 3);
    EXPECT_EQ(table().selectedRowIndexes(), (platform::IndexSet{2}))
        << "the row that took the first deleted one's place is past the end: the last one";

    // Deleting rows in the middle selects the row that took the first one's place.
    clickRow(0);
    screen->key(platform::DeleteCharacter);
    settle();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Caller 3", "Caller 2"}));
    EXPECT_EQ(table().selectedRowIndexes(), (platform::IndexSet{0}));

    // Everything gone: nothing is selected.
    clickRow(0);
    clickRow(1, platform::ShiftKeyMask);
    screen->key(platform::DeleteCharacter);
    settle();
    EXPECT_EQ(table().numberOfRows(), 0);
    EXPECT_TRUE(table().selectedRowIndexes().empty());
}

TEST_F(HistoryListTest, DeleteAllCallsRemovesEveryShownCallWhileTheEngineTakesThemOut) {
    keepMissedCalls(3);
    placeAndEndCall("sip:dave@sip.lumiq.example");
    ASSERT_EQ(table().numberOfRows(), 4);

    // The missed kind: the bulk item names it and removes the missed calls only.
    list().filterPopUp()->selectItemWithTag(HistoryListController::kindMissed);
    list().filterChanged(list().filterPopUp());
    settle();
    ASSERT_EQ(table().numberOfRows(), 3);
    const auto titles = contextMenuOfRow(1, "Delete Missed Calls");
    EXPECT_EQ(titles.back(), "Delete Missed Calls");
    EXPECT_EQ(table().numberOfRows(), 0);
    list().filterPopUp()->selectItemWithTag(HistoryListController::kindAll);
    list().filterChanged(list().filterPopUp());
    settle();
    EXPECT_EQ(rows(), std::vector<std::string>{"Dave Dunn"});
}

TEST_F(HistoryListTest, TheContextMenuOffersWhatTheRowAllows) {
    missedCallFrom("sip:zoe@elsewhere.example", "Zoe Zimmer");
    missedCallFrom("sip:anonymous@anonymous.invalid", "");
    placeAndEndCall("sip:dave@sip.lumiq.example");
    ASSERT_EQ(table().numberOfRows(), 3);
    const std::vector<std::string> contact = contextMenuOfRow(0);
    EXPECT_EQ(contact, (std::vector<std::string>{"Call", "Video Call", "-", "Edit Contact Profile",
                                                 "Block this Number", "-", "Delete",
                                                 "Delete All Calls"}));
    EXPECT_EQ(contextMenuOfRow(1), (std::vector<std::string>{"Delete", "Delete All Calls"}))
        << "an anonymous caller can only be deleted";
    EXPECT_EQ(contextMenuOfRow(2)[3], "Add Contact");

    // Blocking from the menu leaves the calls already made as they were (they rang); the menu
    // then offers to unblock.
    contextMenuOfRow(2, "Block this Number");
    EXPECT_EQ(rows()[2], "Zoe Zimmer");
    EXPECT_EQ(contextMenuOfRow(2)[4], "Unblock this Number");
    // Her next call is turned away: that call, and only that one, is marked.
    runFor(1);
    Scenario(engine()).incomingCall("sip:zoe@elsewhere.example", "Zoe Zimmer");
    runFor(0.5);
    settle();
    ASSERT_EQ(table().numberOfRows(), 4);
    EXPECT_EQ(rows()[0], "Zoe Zimmer (Blocked)");
    EXPECT_EQ(rows()[3], "Zoe Zimmer");
    // So again when the history is read back from the store at the next sign-in.
    signOutAndInAgain();
    showHistory();
    ASSERT_EQ(table().numberOfRows(), 4);
    EXPECT_EQ(rows()[0], "Zoe Zimmer (Blocked)");
    EXPECT_EQ(rows()[3], "Zoe Zimmer");

    // Two rows selected: one item, whatever row the mouse is on.
    clickRow(0);
    clickRow(2, platform::CommandKeyMask);
    EXPECT_EQ(contextMenuOfRow(1), std::vector<std::string>{"Delete Selected Items"});
}

TEST_F(HistoryListTest, TheMissedCallsButtonAndViewCallHistoryFilterTheList) {
    keepMissedCalls(2);
    placeAndEndCall("sip:dave@sip.lumiq.example");
    FunctionModuleController::sharedController().displayTab("contacts", true);
    settle();
    auto* missed = ToolbarController::sharedController().button(ToolbarController::missedCallsTag);
    ASSERT_TRUE(missed && missed->isEnabled());
    click(*missed);
    settle();
    EXPECT_EQ(FunctionModuleController::sharedController().tabView()->selectedTabViewItem()
                  ->identifier(),
              "history");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Caller 1", "Caller 0"}));
    EXPECT_EQ(list().filterPopUp()->selectedItem()->tag(), HistoryListController::kindMissed);
    EXPECT_EQ(phone()->getCallHistoryService()->missedCallCount(), 0);
    EXPECT_EQ(DockController::sharedDockController().missedCallBadge().count(), 0u);
    EXPECT_FALSE(missed->isEnabled());

    // Typing narrows the list by name or address.
    list().filterChanged("", HistoryListController::kindAll);
    click(*list().filterTextField());
    screen->typeText("caller1");
    settle();
    EXPECT_EQ(rows(), std::vector<std::string>{"Caller 1"});

    // A contact's "View Call History" lists that contact's calls, of every kind.
    ContactOperations::instance().showCallHistory(platform::Value(
        phone()->getContactManager()->lookup("", "sip:dave@sip.lumiq.example", "").front()));
    settle();
    EXPECT_EQ(rows(), std::vector<std::string>{"Dave Dunn"});
    EXPECT_EQ(list().filterTextField()->stringValue(), "Dave Dunn");
    EXPECT_EQ(list().filterPopUp()->selectedItem()->tag(), HistoryListController::kindAll);
}

TEST_F(HistoryListTest, ARowDraggedOntoTheCallEntryCallsItsAddressByTheDefaultCallAction) {
    missedCallFrom("sip:zoe@elsewhere.example", "Zoe Zimmer");
    missedCallFrom("sip:anonymous@anonymous.invalid", "");
    ASSERT_EQ(table().numberOfRows(), 2);
    auto& entry = *PrimaryModuleController::sharedController().getCallEntryField();
    struct Case {
        const char* row;
        long action;
        std::vector<std::string> placed;
    } cases[] = {
        {"Zoe Zimmer", 0, {"call sip:zoe@elsewhere.example"}},
        {"Zoe Zimmer", 1, {"videoCall sip:zoe@elsewhere.example"}},
        {"anonymous@anonymous.invalid", 0, {}}, // an anonymous caller cannot be called back
    };
    for (const auto& c : cases) {
        setting_paths::defaultCallAction.write(c.action, true);
        runFor(1); // each drag its own press, not a double click
        network()->clearRequests();
        // Each call back adds a row and an ended call's panel may move the list: the points are
        // taken afresh.
        const auto shown = rows();
        const auto row = std::find(shown.begin(), shown.end(), c.row);
        ASSERT_NE(row, shown.end()) << c.row;
        screen->drag(*table().window(), pointOfRow(row - shown.begin()),
                     entry.convertPointToView(entry.bounds().center(), nullptr));
        settle();
        std::vector<std::string> placed;
        for (const auto& call : placedCalls())
            placed.push_back(call.substr(0, call.find(' ')) + " " +
                             call.substr(call.rfind(' ') + 1));
        EXPECT_EQ(placed, c.placed) << c.row << " " << c.action;
        for (const auto& call : phone()->getConversationService()->getAllConversations())
            call->end();
        runFor(1);
        settle();
        if (VideoWindow::videoWindowExist())
            VideoWindow::sharedVideoWindowRelease();
    }
}

TEST_F(HistoryListTest, TheBubblesCallFollowsTheDefaultCallActionAndShowsTheVideoWindow) {
    missedCallFrom("sip:zoe@elsewhere.example", "Zoe Zimmer");
    struct Case {
        long action;
        const char* placed;
        bool video;
    } cases[] = {{0, "call", false}, {1, "videoCall", true}};
    for (const auto& c : cases) {
        setting_paths::defaultCallAction.write(c.action, true);
        runFor(1); // each its own double click
        network()->clearRequests();
        const auto shown = rows();
        const auto row = std::find(shown.begin(), shown.end(), "Zoe Zimmer");
        ASSERT_NE(row, shown.end());
        screen->doubleClick(*table().window(), pointOfRow(row - shown.begin()));
        settle();
        auto& details = HistoryDetailsController::sharedHistoryDetailsController();
        ASSERT_TRUE(details.isVisible()) << c.placed;
        ASSERT_NE(details.callButton(), nullptr);
        click(*details.callButton());
        settle();
        ASSERT_EQ(placedCalls().size(), 1u) << c.placed;
        EXPECT_EQ(placedCalls().front().substr(0, placedCalls().front().find(' ')), c.placed);
        EXPECT_EQ(VideoWindow::videoWindowExist() && VideoWindow::sharedVideoWindow().isVisible(),
                  c.video)
            << c.placed;
        EXPECT_FALSE(details.isVisible()) << c.placed;
        for (const auto& call : phone()->getConversationService()->getAllConversations())
            call->end();
        runFor(1);
        settle();
        if (VideoWindow::videoWindowExist())
            VideoWindow::sharedVideoWindowRelease();
    }
}

// A start of the program after a session with calls: the user signs in again and finds the
// list and the missed calls not looked at as they were.
TEST_F(HistoryListTest, TheListAndTheMissedCountOutliveARestartOfTheProgram) {
    keepMissedCalls(2);
    placeAndEndCall("sip:dave@sip.lumiq.example");
    const std::vector<std::string> before = rows();
    ASSERT_EQ(before, (std::vector<std::string>{"Dave Dunn", "Caller 1", "Caller 0"}));
    ASSERT_EQ(DockController::sharedDockController().missedCallBadge().count(), 2u);

    controller().quit(nullptr);
    settle();
    ASSERT_TRUE(app().isTerminated());
    // The demo remembers the details and signs in by itself at the next start, once the
    // profile's countdown has run out: typing over the remembered details meanwhile would
    // hand that sign-in empty ones.
    startOver();
    launch();
    EXPECT_TRUE(login().autoLoginInProgress());
    for (int second = 0; second < 30 && view() != "mainView"; ++second) {
        runFor(1);
        settle();
    }
    ASSERT_EQ(view(), "mainView");
    showHistory();
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(phone()->getCallHistoryService()->missedCallCount(), 2);
    EXPECT_EQ(DockController::sharedDockController().missedCallBadge().count(), 2u);
    auto* missed = ToolbarController::sharedController().button(ToolbarController::missedCallsTag);
    ASSERT_NE(missed, nullptr);
    EXPECT_EQ(missed->imageCell()->badgeText().string(), "2");
}

TEST_F(HistoryListTest, CallsKeptOutOfOrderAreListedNewestFirstAndSoAgainAtTheNextSignIn) {
    // Calls reach the store in another order than they began (a call that ends late, a clock
    // set back): the list goes by when each began, newest first, calls of one moment by the
    // order they were kept.
    auto history = phone()->getCallHistoryService();
    const double then = 1.7e9;
    int kept = 0;
    for (const auto& [name, started] : std::vector<std::pair<std::string, double>>{
             {"Began second", then - 200}, {"Began last", then - 10}, {"Began first", then - 900},
             {"Same moment, kept first", then - 500}, {"Same moment, kept last", then - 500}}) {
        CallHistoryRecord record;
        record.address = "sip:caller" + std::to_string(kept++) + "@x.example";
        record.display = name;
        record.incoming = true;
        record.started = started;
        history->addCall(record);
    }
    settle();
    const std::vector<std::string> newestFirst{"Began last", "Began second",
                                               "Same moment, kept last",
                                               "Same moment, kept first", "Began first"};
    EXPECT_EQ(rows(), newestFirst);

    signOutAndInAgain();
    ASSERT_EQ(view(), "mainView");
    showHistory();
    EXPECT_EQ(rows(), newestFirst) << "read back from the store";
}

TEST_F(HistoryListTest, TheDetailsBubblePointsAtItsRowInAScrolledList) {
    keepMissedCalls(14);
    ASSERT_EQ(table().numberOfRows(), 14);
    table().scrollRowToVisible(13);
    settle();
    ASSERT_GT(table().visibleRect().minY(), 0) << "the list is scrolled";
    const platform::Rect row = table().convertRectToView(table().rectOfRow(13), nullptr);
    const platform::Rect visible = table().convertRectToView(table().visibleRect(), nullptr);
    ASSERT_GE(row.minY(), visible.minY()) << "the last row is in sight";
    screen->doubleClick(*table().window(), pointOfRow(13));
    settle();
    auto& details = HistoryDetailsController::sharedHistoryDetailsController();
    ASSERT_TRUE(details.isVisible());
    EXPECT_EQ(details.displayName(), "Caller 0");
    const platform::Point expected = table().window()->convertBaseToScreen(
        {visible.minX() + 0.3 * visible.width(), row.minY() + row.height() / 2});
    EXPECT_EQ(details.bubble()->anchor(), expected);
    // The bubble stands beside the anchor, not away from it.
    const platform::Rect bubble = details.bubble()->frame();
    EXPECT_LE(std::abs(bubble.midY() - expected.y), bubble.height() / 2 + 1);
    EXPECT_LE(std::min(std::abs(bubble.minX() - expected.x), std::abs(bubble.maxX() - expected.x)),
              40.0);
}

// The disk fills: a call the history cannot keep is not listed (it would be gone after a
// restart) and the user is told once, not once a call; once there is room calls are kept and
// listed again, and the next refusal is told again.
class HistoryOnAFullDiskTest : public HistoryListTest {
protected:
    // Made before the program opens its store, so that it knows the store's connections.
    engine_test::FullDisk disk;
};

TEST_F(HistoryOnAFullDiskTest, ACallTheStoreRefusesIsToldOnceAndNotListed) {
    std::vector<std::string> told;
    platform::Alert::setPresentationHook([&told](platform::Alert& alert) {
        if (alert.window() && alert.window()->isSheet())
            return;
        told.push_back(alert.messageText());
        alert.pressButtonForTesting(0);
    });
    const auto stored = [] {
        AutoCompleteIndex store;
        EXPECT_EQ(store.open(engine().store().file()), std::nullopt);
        store.setOwner("alice");
        std::vector<std::string> names;
        for (const auto& call : store.endedCalls())
            names.push_back(call.display.empty() ? call.address : call.display);
        return names;
    };
    const auto historyAlerts = [&told] {
        return std::count(told.begin(), told.end(), "Call History Not Saved");
    };
    placeAndEndCall("sip:dave@sip.lumiq.example");
    ASSERT_EQ(rows(), std::vector<std::string>{"Dave Dunn"});

    disk.fill();
    int placed = 0;
    for (; placed < 40 && historyAlerts() == 0; ++placed)
        placeAndEndCall("sip:caller" + std::to_string(placed) + "@x.example");
    ASSERT_EQ(historyAlerts(), 1) << "the store refused a call within " << placed;
    for (int n = 0; n < 3; ++n)
        placeAndEndCall("sip:more" + std::to_string(n) + "@x.example");
    EXPECT_EQ(historyAlerts(), 1) << "told once, not once a call";
    EXPECT_TRUE(logged("History: the call with sip:more2@x.example cannot be saved"));
    const std::vector<std::string> listed = rows();
    EXPECT_LT(listed.size(), static_cast<std::size_t>(placed + 4)) << "refused calls are not listed";
    EXPECT_EQ(listed, stored()) << "what is listed is what a restart finds";

    disk.release();
    placeAndEndCall("sip:erin@sip.lumiq.example");
    ASSERT_FALSE(rows().empty());
    EXPECT_EQ(rows().front(), "Erin Evans");
    EXPECT_EQ(rows(), stored());

    disk.fill();
    for (int n = 0; n < 40 && historyAlerts() == 1; ++n)
        placeAndEndCall("sip:late" + std::to_string(n) + "@x.example");
    EXPECT_EQ(historyAlerts(), 2) << "a refusal after a kept call is told again";
    EXPECT_EQ(rows(), stored());
    platform::Alert::setPresentationHook({});
}

// The personal address book's user: contacts are added from History only while the book's
// account is enabled.
class HistoryBookTest : public HistoryListTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        launch();
        signIn("fiona", "foxglove");
        letTheEngineAnswer();
        runFor(1);
        settle();
        ASSERT_EQ(view(), "mainView");
        showHistory();
    }
};

TEST_F(HistoryBookTest, ContactItemsFollowTheBooksAccount) {
    missedCallFrom("sip:zoe@elsewhere.example", "Zoe Zimmer");
    ASSERT_EQ(table().numberOfRows(), 1);
    const auto has = [](const std::vector<std::string>& titles, const char* title) {
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    };
    EXPECT_TRUE(has(contextMenuOfRow(0), "Add Contact"));
    auto book = phone()->getAccountService()->sopiPabGabAccount();
    ASSERT_NE(book, nullptr);
    book->applyStatus(OVAccount::statusFailed);
    settle();
    const auto titles = contextMenuOfRow(0);
    EXPECT_FALSE(has(titles, "Add Contact")) << ::testing::PrintToString(titles);
    EXPECT_FALSE(has(titles, "Edit Contact Profile"));
    EXPECT_TRUE(has(titles, "Delete"));
    book->applyStatus(OVAccount::statusEnabled);
    settle();
    EXPECT_TRUE(has(contextMenuOfRow(0), "Add Contact"));
}

TEST_F(HistoryBookTest, ACallUnderABookContactsNameOffersThatContactNotANewOne) {
    // Lena calls from a number the book does not hold, under the name the book has for her.
    missedCallFrom("sip:lena.home@elsewhere.example", "Lena Novak");
    ASSERT_EQ(rows(), std::vector<std::string>{"Lena Novak"});
    const auto titles = contextMenuOfRow(0, "Edit Contact Profile");
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Add Contact"), 0)
        << ::testing::PrintToString(titles);
    ASSERT_EQ(PabContactEditorController::openControllers().size(), 1u)
        << ::testing::PrintToString(titles);
    const auto& opened = PabContactEditorController::openControllers().front();
    EXPECT_FALSE(opened->isNewContact());
    EXPECT_EQ(opened->nickNameField().stringValue(), "Lena Novak");
    PabContactEditorController::cleanup();
}

} // namespace
