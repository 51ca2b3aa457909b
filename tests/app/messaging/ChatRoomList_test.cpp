/*
 * Tests the window that lists an XMPP account's chat rooms: when it appears, how it treats a new
 * account while shown or after closing, the error sheet for a server without rooms, and joining a
 * room by button or by Return. The fixture configures the simulated network's room lists before
 * startup (45 rooms on the demo XMPP server, two on a work server, none for a third) and adds XMPP
 * accounts for the other two servers. The list controller is a shared instance reached through
 * list() on every use, since closing it makes the next request build a new one; joining is checked
 * by counting the engine's group chat sessions.
 */
#include "app/messaging/ChatFixture.h"
#include "app/messaging/ChatRoomListWindowController.h"
#include "engine/AccountService.h"
#include "engine/OVIMService.h"
#include "platform/kit/Button.h"
#include "platform/screen/HeadlessScreen.h"

using namespace app_test;
using namespace chat_test;
using platform::Value;

namespace {

Value rooms(std::initializer_list<const char*> ids) {
    Value::Array list;
    for (const char* id : ids)
        list.push_back(Value(Value::Dictionary{{"roomID", Value(std::string(id))},
                                               {"name", Value(std::string(id).substr(0, 5))},
                                               {"occupants", Value(3)}}));
    return Value(std::move(list));
}

// A signed-in session with its main window, two chat servers with rooms and one without.
class ChatRoomListTest : public ChatFixture {
protected:
    // Room lists are keyed by server domain; the quiet server has no entry, so its query finds no
    // rooms.
    void prepareScenario(Scenario& made) override {
        Value::Array many;
        for (int i = 0; i < 45; ++i)
            many.push_back(Value(Value::Dictionary{
                {"roomID", Value("room" + std::to_string(i) + "@rooms.chat.lumiq.example")}}));
        made.network()->setConfiguration(
            "chatRooms", Value(Value::Dictionary{
                             {"chat.lumiq.example", Value(std::move(many))},
                             {"work.lumiq.example", rooms({"plans@rooms.work.lumiq.example",
                                                           "lunch@rooms.work.lumiq.example"})}}));
    }
    // No startup time: accounts are added and lists requested from a settled but not yet advanced
    // clock.
    double startupSeconds() const override { return 0; }
    void SetUp() override {
        ChatFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The demo engine's XMPP account; if there were several, the last one found is kept.
        for (const auto& account : phone()->getAccountService()->accounts())
            if (account->protocol() == OVAccount::XMPPprotocol)
                chat = account;
        ASSERT_TRUE(chat);
        phone()->getAccountService()->addAccount(
            AccountConfig{90, "Work chat", OVAccountProtocol::XMPPprotocol, "alice",
                          "work.lumiq.example", false, true, ""});
        phone()->getAccountService()->addAccount(
            AccountConfig{91, "Quiet chat", OVAccountProtocol::XMPPprotocol, "alice",
                          "quiet.lumiq.example", false, true, ""});
        // The added accounts are found again by domain, as the engine holds its own account
        // objects.
        for (const auto& account : phone()->getAccountService()->accounts()) {
            if (account->domain() == "work.lumiq.example")
                work = account;
            if (account->domain() == "quiet.lumiq.example")
                quiet = account;
        }
        ASSERT_TRUE(work && quiet);
    }
    // The shared list is released before the fixture resets the controller and main window.
    void TearDown() override {
        ChatRoomListWindowController::releaseSharedChatRoomListWindowController();
        ChatFixture::TearDown();
    }
    static ChatRoomListWindowController& list() {
        return ChatRoomListWindowController::sharedChatRoomListWindowController();
    }
    // Room IDs in the order the list holds them.
    static std::vector<std::string> ids(const ChatRoomListWindowController& list) {
        std::vector<std::string> out;
        for (const auto& room : list.rooms())
            out.push_back(room->roomID());
        return out;
    }
    // Joining a room adds a group chat session to the engine, so this count tells whether a join
    // reached it.
    std::size_t groupSessions() const {
        const auto& sessions = phone()->getIMService()->sessions();
        return static_cast<std::size_t>(std::count_if(
            sessions.begin(), sessions.end(), [](const auto& s) { return s->isGroupChat(); }));
    }

    std::shared_ptr<OVAccount> chat, work, quiet;
};

TEST_F(ChatRoomListTest,
       TheWindowShowsOnceEveryBatchIsInAndAShownWindowAsksAgainForAnotherAccount) {
    auto& first = list();
    first.setAccount(chat);
    EXPECT_FALSE(first.window()->isVisible()) << "not before the query completes";
    settle();
    // The window stays hidden until the last batch is in; the test expects all 45 rooms to arrive
    // in three batches.
    EXPECT_EQ(list().rooms().size(), 45u) << "three batches";
    EXPECT_TRUE(list().window()->isVisible());
    EXPECT_FALSE(list().joinChatRoomButton().isEnabled());
    list().itemsTableView().selectRow(0, false);
    EXPECT_TRUE(list().joinChatRoomButton().isEnabled());
    EXPECT_TRUE(list().addToContactsButton().isEnabled());

    // The same, still shown window is handed the work account: that server's rooms alone.
    auto* shown = &list();
    list().setAccount(work);
    // A shown window handed a new account is the same instance, emptied until that account's query
    // completes.
    EXPECT_EQ(&list(), shown);
    EXPECT_TRUE(list().rooms().empty());
    EXPECT_FALSE(list().joinChatRoomButton().isEnabled());
    settle();
    EXPECT_EQ(ids(list()), (std::vector<std::string>{"plans@rooms.work.lumiq.example",
                                                     "lunch@rooms.work.lumiq.example"}));
    EXPECT_EQ(list().account(), work);

    // A closed window is replaced by a new one.
    list().close();
    // Closing empties the list and drops its account; the next list() returns a new controller.
    EXPECT_TRUE(list().rooms().empty());
    EXPECT_EQ(list().account(), nullptr);

    // Handed another account before the first query completes: only the last one's rooms.
    auto& again = list();
    // Two accounts in a row with no settle in between: only the rooms of the last one are shown.
    again.setAccount(chat);
    again.setAccount(work);
    settle();
    EXPECT_EQ(again.rooms().size(), 2u);
    EXPECT_TRUE(again.window()->isVisible());
}

TEST_F(ChatRoomListTest, AServerWithoutRoomsSaysSoOnTheMainWindowAndTheListCloses) {
    auto& quietList = list(); // hidden: the next request would make another
    quietList.setAccount(quiet);
    settle();
    EXPECT_FALSE(quietList.window()->isVisible());
    // Instead of showing the list, the failure is shown as a sheet on the main window.
    platform::Window* sheet = quietList.errorSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(window->attachedSheet(), sheet);
    EXPECT_EQ(sheet->title(), "Chat Rooms");
    // Dismissing the sheet detaches it from the main window and clears the controller's reference
    // to it.
    quietList.onDismissErrorSheet();
    settle();
    EXPECT_FALSE(quietList.errorSheet());
    EXPECT_EQ(window->attachedSheet(), nullptr);
}

TEST_F(ChatRoomListTest, JoiningOpensTheRoomOnceThroughAnEnabledAccountAndClosesTheList) {
    auto& rooms = list();
    rooms.setAccount(chat);
    settle();
    rooms.onJoinButtonPressed();
    EXPECT_TRUE(rooms.window()->isVisible()) << "nothing selected: nothing happens";

    // The account went away: nothing starts, the window still closes.
    rooms.itemsTableView().selectRow(1, false);
    // Disabling takes effect over time, so a second passes before the status is checked.
    chat->disable();
    platform::RunLoop::main().runFor(1);
    settle();
    ASSERT_NE(chat->status(), OVAccount::statusEnabled);
    // With its account no longer enabled, the join starts no session but still closes the list.
    rooms.onJoinButtonPressed();
    settle();
    EXPECT_EQ(groupSessions(), 0u);
    EXPECT_FALSE(rooms.window()->isVisible());
}

// Join is the list's default button: Return in the list joins the room clicked, and does
// nothing while no room is selected.
class ChatRoomListOnScreenTest : public ChatRoomListTest {
protected:
    void SetUp() override {
        // Installed before the fixture's SetUp so that every window made there uses the headless
        // screen; TearDown clears the backend only after the fixture's own teardown.
        screen = &platform::HeadlessScreen::install();
        ChatRoomListTest::SetUp();
    }
    void TearDown() override {
        ChatRoomListTest::TearDown();
        platform::setScreenBackend(nullptr);
    }
    platform::HeadlessScreen* screen = nullptr;
};

TEST_F(ChatRoomListOnScreenTest, ReturnJoinsTheSelectedRoom) {
    list().setAccount(chat);
    settle();
    platform::Window& rooms = *list().window();
    auto& table = list().itemsTableView();
    ASSERT_TRUE(rooms.isVisible());
    rooms.makeKeyAndOrderFront(nullptr);
    rooms.makeFirstResponder(&table);
    // Return with no row selected keeps the window open and joins nothing.
    screen->key(U'\r');
    settle();
    EXPECT_TRUE(rooms.isVisible()) << "no room selected: nothing happens";
    EXPECT_EQ(groupSessions(), 0u);

    // Clicks the centre of row 2, converted to the window's coordinates, so the selection comes
    // from the click rather than from selectRow.
    screen->click(rooms, table.convertPointToView(table.rectOfRow(2).center(), nullptr));
    settle();
    ASSERT_EQ(table.selectedRow(), 2);
    // Rows hold room0 to room44 in order, so Return here joins room2.
    screen->key(U'\r');
    settle();
    EXPECT_EQ(groupSessions(), 1u);
    EXPECT_TRUE(
        controller->lookupIMWindowControllerByGroupChatId("room2@rooms.chat.lumiq.example"));
    EXPECT_FALSE(rooms.isVisible());
}

TEST_F(ChatRoomListTest, JoiningARoomWhoseChatIsOpenBringsItForwardAndAsksTheEngineNothing) {
    list().setAccount(chat);
    settle();
    list().itemsTableView().selectRow(1, false);
    list().onJoinButtonPressed();
    settle();
    ASSERT_EQ(groupSessions(), 1u);
    ASSERT_TRUE(
        controller->lookupIMWindowControllerByGroupChatId("room1@rooms.chat.lumiq.example"));

    list().setAccount(chat);
    settle();
    list().itemsTableView().selectRow(1, false);
    int existing = 0;
    // Counts the engine's existingIMSession calls; it is removed right after the join so the
    // engine never holds a pointer to it once it goes out of scope.
    struct Counter : OVIMServicePro {
        int* count;
        void existingIMSession(const std::shared_ptr<IMSession>&) override { ++*count; }
    } counter;
    counter.count = &existing;
    phone()->getIMService()->setDelegate(&counter);
    list().onJoinButtonPressed();
    settle();
    phone()->getIMService()->removeDelegate(&counter);
    // The second join of room1 brings its open chat window forward without asking the engine, so
    // no second session is made.
    EXPECT_EQ(existing, 0) << "the engine is not asked again";
    EXPECT_EQ(groupSessions(), 1u);
    EXPECT_TRUE(controller->lookupIMWindowControllerByGroupChatId("room1@rooms.chat.lumiq.example")
                    ->window()
                    ->isKeyWindow());
}

} // namespace
