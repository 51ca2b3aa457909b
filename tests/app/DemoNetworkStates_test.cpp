#include "app/ThroughMenu.h"
#include "app/base/SecureTextField.h"
#include "app/calls/CallModuleController.h"
#include "app/calls/ConversationView.h"
#include "app/calls/ParticipantViewController.h"
#include "app/calls/ToastWindowController.h"
#include "app/history/HistoryListController.h"
#include "app/calls/ConversationViewController.h"
#include "app/contacts/ContactListController.h"
#include "app/core/SignInTestSupport.h"
#include "app/hosted/ConnectServiceWindowController.h"
#include "app/hosted/ConnectServiceWindowParts.h"
#include "app/main_window/BrowserTabViewController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/main_window/ToolbarController.h"
#include "app/messaging/IMWindowController.h"
#include "app/preferences/PrefsWindowController.h"
#include "app/troubleshooting/FeedbackWindowController.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "app/troubleshooting/TrsDiagnosticController.h"
#include "engine/AccountService.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/SettingsTreeStore.h"
#include "engine/SimulatedSupportService.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextView.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/WebView.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXImageButton.h"
#include "widgets/QXOutlineView.h"
#include "widgets/QXScalableButton.h"
#include "widgets/QXSearchField.h"

#include <chrono>
#include <filesystem>
#include <sqlite3.h>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

using namespace app_test;

namespace {

// The states the demo's users meet because the network and their provisioning bring them:
// an encrypted call, a message button on the call, a group the company keeps, a message the
// other side's server refuses, the engine's service mode. Each is reached the user's way, with
// the demo data as shipped.
class DemoNetworkStatesTest : public SignInTest {
protected:
    void TearDown() override {
        PrefsWindowController::releaseSharedController();
        SignInTest::TearDown();
    }

    // Runs the manual clock in small steps until `done`, for at most `seconds` of it.
    static bool within(double seconds, const std::function<bool()>& done) {
        for (double passed = 0; passed < seconds && !done(); passed += 0.1) {
            platform::RunLoop::main().runFor(0.1);
            settle();
        }
        return done();
    }
    // Starts the program again and signs in by hand.
    void restartAs(std::string_view user, std::string_view password) {
        startOver();
        platform::UserDefaults::standardUserDefaults().setBool("login.remember.autosignin", false);
        signInToMainView(user, password);
    }
    static CallModuleController& area() { return CallModuleController::sharedController(); }
    static PrimaryModuleController& primary() { return PrimaryModuleController::sharedController(); }
    template <class V> static bool shown(const std::shared_ptr<V>& view) {
        return view && !view->isHiddenOrHasHiddenAncestor();
    }
    // Types the address into the call entry and presses Return; the call's panel once placed.
    ConversationViewController* call(std::string_view address) {
        typeInto(*primary().getCallEntryField(), address);
        screen->key(U'\r');
        if (!within(3, [] { return !area().panels().empty(); }))
            return nullptr;
        return area().panels().back().get();
    }
    // Chooses an item of the dial button's menu for what is typed in the call entry.
    std::string fromDialMenu(std::string_view typed, std::string_view pick) {
        typeInto(*primary().getCallEntryField(), typed);
        settle();
        return throughMenu(
            [&] {
                auto& button = *primary().dialButton();
                const platform::Rect b = button.bounds();
                screen->click(*button.window(),
                              button.convertPointToView({b.maxX() - 5, b.midY()}, nullptr));
            },
            pick);
    }
    static IMWindowController* chatWith(std::string_view address) {
        for (const auto& object : controller().imWindowControllers())
            if (auto* chat = dynamic_cast<IMWindowController*>(object.get());
                chat && chat->imSession() &&
                OVEntity::sameAddress(chat->imSession()->remoteAddress(), std::string(address)))
                return chat;
        return nullptr;
    }
    // The pixels of the lock's gold drawn in the panel, in its top right corner (right of its
    // middle, above its parties' line) or anywhere in it.
    static int lockPixels(ConversationViewController& panel, bool cornerOnly) {
        window().display();
        const auto picture = window().snapshot();
        auto& view = *panel.conversationView();
        platform::Rect area = view.convertRectToView(view.bounds(), nullptr);
        if (cornerOnly)
            area = platform::Rect(area.midX(), area.maxY() - 26, area.width() / 2, 26);
        int gold = 0;
        for (int x = static_cast<int>(area.minX()); x < static_cast<int>(area.maxX()); ++x)
            for (int y = static_cast<int>(area.minY()); y < static_cast<int>(area.maxY()); ++y) {
                const platform::Color c = picture->colorAt(x, y);
                if (c.redComponent() > 0.75 && c.greenComponent() > 0.5 &&
                    c.greenComponent() < 0.8 && c.blueComponent() < 0.3)
                    ++gold;
            }
        return gold;
    }
    static std::string transcript(IMWindowController& chat) {
        return chat.webView()->mainFrameDocument().getElementById("paras").textContent();
    }
};

constexpr std::string_view kNotDelivered =
    "Sorry, your message cannot be delivered. Please try again later.";

} // namespace

// Bob's account reaches its server over TLS with SRTP media: his call shows the encrypted
// mark once the other side answers, and loses it when it ends. Alice's account is plain: no
// mark. Bob's provisioning keeps the call panel's own message button, which opens a chat with
// the party called.
TEST_F(DemoNetworkStatesTest, AnEncryptedAccountsCallShowsTheMarkAndOffersItsMessageButton) {
    signInToMainView("bob", "builder");
    auto* panel = call("alice");
    ASSERT_NE(panel, nullptr);
    const auto conversation = panel->conversation();
    EXPECT_EQ(lockPixels(*panel, false), 0) << "no lock while it rings out";
    ASSERT_TRUE(within(5, [&] { return conversation->isEstablished(); }));
    // The lock is drawn at the panel's top right, and nowhere else.
    const int drawn = lockPixels(*panel, true);
    EXPECT_GE(drawn, 40);
    EXPECT_EQ(lockPixels(*panel, false), drawn);
    ASSERT_TRUE(shown(panel->outlets().im));
    EXPECT_TRUE(panel->outlets().im->isEnabled());

    click(*panel->outlets().im);
    ASSERT_TRUE(within(1, [] { return chatWith("sip:alice@sip.lumiq.example") != nullptr; }));
    EXPECT_TRUE(conversation->isLive()) << "the call goes on beside the chat";

    click(*panel->outlets().close);
    ASSERT_TRUE(within(2, [&] { return !conversation->isLive(); }));
    if (auto* still = area().panelOf(conversation.get())) {
        EXPECT_EQ(lockPixels(*still, false), 0) << "an ended call is not secure";
        EXPECT_FALSE(shown(still->outlets().im));
    }
}

TEST_F(DemoNetworkStatesTest, APlainAccountsCallHasNoEncryptedMark) {
    signInToMainView("alice", "wonderland");
    auto* panel = call("bob");
    ASSERT_NE(panel, nullptr);
    const auto conversation = panel->conversation();
    ASSERT_TRUE(within(5, [&] { return conversation->isEstablished(); }));
    EXPECT_EQ(lockPixels(*panel, false), 0);
    EXPECT_FALSE(shown(panel->outlets().im)) << "Alice's panel keeps messages in its drop-down";
}

// The demo's "withheld" declines a call and rings back with its number withheld: the toast,
// the call panel and History each show a caller who cannot be named, messaged or called back.
TEST_F(DemoNetworkStatesTest, AWithheldCallerRingsBackAndIsShownAsOne) {
    signInToMainView("bob", "builder");
    auto* placed = call("withheld");
    ASSERT_NE(placed, nullptr);
    const auto first = placed->conversation();
    ASSERT_TRUE(within(8, [&] {
        return !area().panels().empty() && area().panels().back()->conversation() != first &&
               area().panels().back()->conversation()->isRinging();
    }));
    auto& ringing = *area().panels().back();
    const auto party = ringing.conversation()->participants().front();
    EXPECT_EQ(party->address(), "sip:anonymous@anonymous.invalid");

    ASSERT_EQ(controller().toastWindowControllers().size(), 1u);
    const auto& toast = controller().toastWindowControllers().front()->outlets();
    EXPECT_EQ(toast.displayNameText->stringValue(), "Caller has withheld identity");
    EXPECT_EQ(toast.addressText->stringValue(), "Phone number not available");

    ASSERT_EQ(ringing.participantRows().size(), 1u);
    const auto& row = ringing.participantRows().front()->outlets();
    EXPECT_EQ(row.numberLine->stringValue(), "Caller has withheld identity");
    EXPECT_FALSE(shown(row.addContactButton)) << "nobody to add";
    // Bob's panels offer the IM button to a party that takes messages; this one takes none.
    EXPECT_FALSE(shown(ringing.outlets().im));
    EXPECT_TRUE(shown(ringing.outlets().decline));

    click(*ringing.outlets().decline);
    runFor(0.5);
    settle();
    FunctionModuleController::sharedController().displayTab("history", true);
    settle();
    auto* history = HistoryListController::sharedHistoryListController();
    ASSERT_NE(history, nullptr);
    auto& table = *history->callHistoryTable();
    ASSERT_GE(table.numberOfRows(), 1);
    const long name = table.columnWithIdentifier("name");
    EXPECT_EQ(table.preparedCellAtColumn(name, 0)->stringValue(), "Anonymous");
    // The row's menu offers no call back, only deleting.
    std::vector<std::string> titles;
    platform::Menu::setTrackingHook([&](platform::Menu& menu) {
        for (const auto& item : menu.itemArray())
            if (!item->isSeparatorItem())
                titles.push_back(item->title());
        menu.cancelTracking();
    });
    const auto point = table.convertPointToView(table.rectOfRow(0).center(), nullptr);
    screen->moveMouse(*table.window(), point);
    screen->rightClick(*table.window(), point);
    platform::Menu::setTrackingHook({});
    settle();
    EXPECT_EQ(titles, (std::vector<std::string>{"Delete", "Delete All Calls"}));
}

// A chat opened from a call's IM button is named as the call names its party: "Call Me" rings
// back as such, and its chat says so, never the bare address.
TEST_F(DemoNetworkStatesTest, AChatFromACallsMessageButtonTakesTheNameTheCallShows) {
    signInToMainView("bob", "builder");
    auto* placed = call("callme");
    ASSERT_NE(placed, nullptr);
    const auto first = placed->conversation();
    ASSERT_TRUE(within(8, [&] {
        return !area().panels().empty() && area().panels().back()->conversation() != first &&
               area().panels().back()->conversation()->isRinging();
    }));
    auto& ringing = *area().panels().back();
    ASSERT_EQ(ringing.participantRows().size(), 1u);
    EXPECT_EQ(ringing.participantRows().front()->outlets().callerLine->stringValue(), "Call Me");
    ASSERT_TRUE(shown(ringing.outlets().im));
    click(*ringing.outlets().im);
    IMWindowController* chat = nullptr;
    ASSERT_TRUE(within(1, [&] {
        return (chat = chatWith("sip:callme@sip.lumiq.example")) != nullptr;
    }));
    EXPECT_EQ(chat->window()->title(), "Chat with Call Me");
    EXPECT_TRUE(ringing.conversation()->isRinging()) << "the call rings on beside the chat";
}

// With the call panel's drop-down (everyone's provisioning but bob's) the "..." button carries
// the messages to the party: on alice's call with Gabriel it opens a chat with him, and a
// text-message session with his mobile number, while the call goes on.
TEST_F(DemoNetworkStatesTest, TheCallPanelsMenuOpensAChatAndATextToTheParty) {
    signInToMainView("alice", "wonderland");
    auto* panel = call("gabriel");
    ASSERT_NE(panel, nullptr);
    const auto gabriel = panel->conversation();
    ASSERT_TRUE(within(5, [&] { return gabriel->isEstablished(); }));
    settle();
    EXPECT_FALSE(shown(panel->outlets().im)) << "the drop-down takes the IM button's place";
    ASSERT_TRUE(shown(panel->outlets().actionMenuButton));
    const struct {
        const char* item;
        const char* address;
        const char* title;
        bool sms;
    } roads[] = {
        {"Send Instant Message", "sip:gabriel@sip.lumiq.example", "Chat with Gabriel Silva", false},
        {"Send Mobile Text Message", "+15550137", "Mobile Text Messaging [SMS] with Gabriel Silva",
         true},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.item);
        const std::string menu =
            throughMenu([&] { click(*panel->outlets().actionMenuButton); }, road.item);
        EXPECT_NE(menu.find(road.item), std::string::npos) << menu;
        IMWindowController* chat = nullptr;
        ASSERT_TRUE(within(1, [&] { return (chat = chatWith(road.address)) != nullptr; }));
        EXPECT_EQ(chat->window()->title(), road.title);
        EXPECT_EQ(chat->imSession()->isSms(), road.sms);
        EXPECT_TRUE(chat->window()->isVisible());
    }
    EXPECT_TRUE(gabriel->isEstablished()) << "the call goes on beside the chats";
}

// milo's account takes calls from his mobile and hands them to it: his call panel's "..."
// offers to push the call talked on, which is transferred to the mobile and leaves this phone.
// alice's session hands nothing to a mobile: her menu has no such item.
TEST_F(DemoNetworkStatesTest, MilosCallIsPushedToHisMobileFromTheCallPanel) {
    const struct {
        const char* user;
        const char* password;
        bool handsOver;
    } sessions[] = {{"alice", "wonderland", false}, {"milo", "handoff", true}};
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.user);
        const bool handsOver = session.handsOver;
        if (handsOver)
            restartAs(session.user, session.password);
        else
            signInToMainView(session.user, session.password);
        auto* panel = call("dave");
        ASSERT_NE(panel, nullptr);
        const auto dave = panel->conversation();
        ASSERT_TRUE(within(5, [&] { return dave->isEstablished(); }));
        settle();
        const std::string menu = throughMenu([&] { click(*panel->outlets().actionMenuButton); },
                                             "Pushing call to Mobile");
        EXPECT_EQ(menu.find("Pushing call to Mobile") != std::string::npos, handsOver) << menu;
        if (!handsOver) {
            click(*panel->outlets().close);
            ASSERT_TRUE(within(2, [] { return area().panels().empty(); }));
            continue;
        }
        ASSERT_TRUE(within(1, [&] {
            return panel->callStatus()->stringValue() ==
                   "Transfer: calling sip:handoff@sip.lumiq.example";
        })) << panel->callStatus()->stringValue();
        // Dave talks for minutes before he hangs up: gone at once, the call went to the mobile.
        ASSERT_TRUE(within(3, [] { return area().panels().empty(); }));
        EXPECT_FALSE(dave->isLive());
        EXPECT_EQ(dave->transferState(), Conversation::Transfer::succeeded);
    }
}

namespace {

// The main window's contact list: its group rows, their menus by right-click.
struct GroupRows {
    platform::HeadlessScreen* const& screen; // the fixture's, which a restart replaces
    static QXOutlineView& outline() {
        return FunctionModuleController::sharedController().contactList()->contactOutlineView();
    }
    static long rowOf(std::string_view name) {
        for (long row = 0; row < outline().numberOfRows(); ++row)
            if (auto g = std::dynamic_pointer_cast<OVEntity>(outline().itemAtRow(row));
                g && g->type() == OVEntity::typeGroup && g->displayName() == name)
                return row;
        return -1L;
    }
    // The items of the group's menu, "|" between them; chooses `pick` when given.
    std::string menuOf(std::string_view name, std::string_view pick = {}) {
        const long row = rowOf(name);
        EXPECT_GE(row, 0) << name;
        if (row < 0)
            return "no row";
        outline().scrollRowToVisible(row);
        platform::RunLoop::main().runUntilIdle();
        const auto at = outline().convertPointToView(outline().rectOfRow(row).center(), nullptr);
        auto& window = *AppController::sharedAppController()->mainWindow();
        return throughMenu(
            [&] {
                screen->moveMouse(window, at);
                screen->rightClick(window, at);
            },
            pick);
    }
    // Whether the menu is that of a group the user may change, or of a read-only one.
    static void expectChangeable(const std::string& menu, bool changeable) {
        EXPECT_EQ(menu.find("Read only group. Cannot be deleted!") == std::string::npos,
                  changeable)
            << menu;
        for (const char* change : {"Rename Group", "Delete Group", "Add Contact to Group"})
            EXPECT_EQ(menu.find(change) != std::string::npos, changeable)
                << change << " in " << menu;
    }
};

} // namespace

// The company keeps "Support" for everyone: its menu says it is read only and offers no
// change, also after a restart; a group of the user's own offers them.
TEST_F(DemoNetworkStatesTest, TheCompanysSharedGroupCannotBeChanged) {
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start ? "after a restart" : "at the first sign-in");
        if (start)
            restartAs("alice", "wonderland");
        else
            signInToMainView("alice", "wonderland");
        ASSERT_FALSE(HasFatalFailure());
        GroupRows rows{screen};
        GroupRows::expectChangeable(rows.menuOf("Support"), false);
        GroupRows::expectChangeable(rows.menuOf("Work"), true);
    }
}

// Fiona's personal book has no company group. A group she makes called "Support", or one she
// renames to it, is hers like any other, with its people, after a restart too.
TEST_F(DemoNetworkStatesTest, AUsersOwnGroupNamedLikeTheCompanysStaysHers) {
    signInToMainView("fiona", "foxglove");
    GroupRows rows{screen};
    const auto restart = [&] {
        restartAs("fiona", "foxglove");
        ASSERT_FALSE(HasFatalFailure());
    };
    const auto typeName = [&](std::string_view name) {
        screen->typeText(name);
        screen->key(U'\r');
        runFor(0.3);
        settle();
    };
    // Made through the group menu's New Group sheet.
    const std::string family = rows.menuOf("Family", "New Group");
    ASSERT_NE(family.find("New Group"), std::string::npos) << family;
    settle();
    auto* list = FunctionModuleController::sharedController().contactList();
    ASSERT_EQ(window().attachedSheet(), &list->newGroupPanel());
    typeInto(list->newGroupTextField(), "Support");
    typeName("");
    ASSERT_GE(GroupRows::rowOf("Support"), 0);
    restart();
    ASSERT_FALSE(HasFatalFailure());
    GroupRows::expectChangeable(rows.menuOf("Support"), true);

    // Renamed away, and another group renamed to the name, with its people.
    rows.menuOf("Support", "Rename Group");
    settle();
    typeName("Old Support");
    ASSERT_GE(GroupRows::rowOf("Old Support"), 0);
    rows.menuOf("Work", "Rename Group");
    settle();
    typeName("Support");
    ASSERT_GE(GroupRows::rowOf("Support"), 0);
    restart();
    ASSERT_FALSE(HasFatalFailure());
    GroupRows::expectChangeable(rows.menuOf("Support"), true);
    GroupRows::expectChangeable(rows.menuOf("Old Support"), true);
    const auto support = engine().phoneService()->getContactManager();
    std::vector<std::string> members;
    for (const auto& group : support->getVeyraRoot()->entitiesAll())
        if (group->displayName() == "Support")
            for (const auto& contact : group->entitiesAll())
                members.push_back(contact->displayName());
    EXPECT_NE(std::find(members.begin(), members.end(), "Lena Novak"), members.end());
}

// A message to an address the other side's server no longer serves comes back: the chat says
// it was not delivered. One to a demo party goes through without the notice.
TEST_F(DemoNetworkStatesTest, AMessageTheOtherServerRefusesIsToldInTheChat) {
    signInToMainView("alice", "wonderland");
    const struct {
        const char* address;
        bool delivered;
    } cases[] = {{"former@sip.lumiq.example", false}, {"carol@sip.lumiq.example", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string shown = fromDialMenu(c.address, "Send Instant Message");
        ASSERT_NE(shown.find("Send Instant Message"), std::string::npos) << shown;
        IMWindowController* chat = nullptr;
        ASSERT_TRUE(within(1, [&] { return (chat = chatWith(c.address)) != nullptr; }));
        auto* input = chat->inputView();
        ASSERT_NE(input, nullptr);
        click(*input);
        screen->typeText("Are you still there?");
        screen->key(U'\r');
        settle();
        ASSERT_TRUE(within(3, [&] {
            return transcript(*chat).find("Are you still there?") != std::string::npos;
        }));
        runFor(3);
        settle();
        EXPECT_EQ(transcript(*chat).find(kNotDelivered) != std::string::npos, !c.delivered)
            << transcript(*chat);
    }
}

// Dave's session is opened in the engine's service mode: his Preferences offer every pane but
// Network and Codecs, whatever the switches. Alice's are the switches'.
TEST_F(DemoNetworkStatesTest, AServiceModeSessionShowsEveryPreferencePaneButTwo) {
    const std::vector<std::string> serviceMode = {
        "Application", "Accounts",  "Privacy",  "QuickTransfer",       "Alerts",        "Devices",
        "BandwidthSaver", "CallAutomation", "Directory", "Advanced", "DiallingPreferences",
        "PrivacyOptions"};
    const auto panesOpened = [&] {
        screen->key(U',', platform::CommandKeyMask);
        settle();
        auto panes = PrefsWindowController::sharedPreferncesWindowController().prefIdentifiers();
        PrefsWindowController::releaseSharedController();
        return panes;
    };
    signInToMainView("dave", "diver");
    EXPECT_EQ(panesOpened(), serviceMode);

    startOver();
    platform::UserDefaults::standardUserDefaults().setBool("login.remember.autosignin", false);
    signInToMainView("alice", "wonderland");
    EXPECT_NE(panesOpened(), serviceMode);
}

// Frank rings every seven minutes and hangs up when nobody answers, leaving a message: the
// toolbar's voicemail button counts it with the two the line had. A press on the button calls
// the box, which reads the messages out; heard to the end, none is new and the badge goes.
TEST_F(DemoNetworkStatesTest, AMissedCallerLeavesAMessageThatTheBoxReadsOut) {
    signInToMainView("alice", "wonderland");
    auto* messages = ToolbarController::sharedController().button(ToolbarController::messagesTag);
    ASSERT_NE(messages, nullptr);
    const auto badge = [messages] { return messages->imageCell()->badgeText().string(); };
    EXPECT_EQ(badge(), "2");
    ASSERT_TRUE(within(480, [] { return !area().panels().empty(); })) << "Frank rings";
    EXPECT_EQ(badge(), "2") << "no message while he rings";
    ASSERT_TRUE(within(40, [&] { return badge() == "3"; })) << badge();

    ASSERT_FALSE(messages->isHiddenOrHasHiddenAncestor());
    ASSERT_TRUE(messages->isEnabled());
    click(*messages);
    ASSERT_TRUE(within(5, [] {
        for (const auto& panel : area().panels())
            if (auto call = panel->conversation();
                call && call->participantWithAddress("sip:voicemail@sip.lumiq.example"))
                return true;
        return false;
    })) << "the box called";
    EXPECT_EQ(badge(), "3") << "not heard yet";
    ASSERT_TRUE(within(15, [&] { return badge().empty(); })) << badge();
}

namespace {

// The voicemail rows the engine keeps in its database, as "user box new-messages", in order.
std::vector<std::string> storedVoiceMailRows(const std::filesystem::path& file) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT user, box, new_messages FROM voicemail_boxes "
                               "ORDER BY user, box",
                               -1, &select, nullptr) == SQLITE_OK)
            while (sqlite3_step(select) == SQLITE_ROW)
                rows.push_back(
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))) +
                    " " + reinterpret_cast<const char*>(sqlite3_column_text(select, 1)) + " " +
                    std::to_string(sqlite3_column_int(select, 2)));
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return rows;
}

} // namespace

// The toolbar's voicemail badge counts the signed-in user's own box: nothing for a line
// without one, whatever another user's box holds. A message left stays new over a restart,
// as the engine keeps the box's count by user, until the box is heard.
TEST_F(DemoNetworkStatesTest, TheVoiceMailBadgeCountsTheUsersOwnNewMessagesOverRestarts) {
    const auto badge = [] {
        auto* messages =
            ToolbarController::sharedController().button(ToolbarController::messagesTag);
        return messages ? messages->imageCell()->badgeText().string() : std::string("no button");
    };
    const std::filesystem::path database = settingsFolder() / "engine.sqlite";
    signInToMainView("alice", "wonderland");
    EXPECT_EQ(badge(), "2");
    ASSERT_TRUE(within(480, [] { return !area().panels().empty(); })) << "Frank rings";
    ASSERT_TRUE(within(40, [&] { return badge() == "3"; })) << badge();
    EXPECT_EQ(storedVoiceMailRows(database),
              std::vector<std::string>{"alice sip:voicemail@sip.lumiq.example 3"});

    for (const auto& [user, password] :
         {std::pair{"kate", "newserver"}, std::pair{"casey", "lighthouse"}}) {
        restartAs(user, password);
        EXPECT_EQ(badge(), "") << user << " has no box";
    }
    EXPECT_EQ(storedVoiceMailRows(database),
              std::vector<std::string>{"alice sip:voicemail@sip.lumiq.example 3"});

    restartAs("alice", "wonderland");
    EXPECT_EQ(badge(), "3") << "the message left is still new";
    auto* messages = ToolbarController::sharedController().button(ToolbarController::messagesTag);
    ASSERT_NE(messages, nullptr);
    click(*messages);
    ASSERT_TRUE(within(15, [&] { return badge().empty(); })) << badge();
    EXPECT_EQ(storedVoiceMailRows(database),
              std::vector<std::string>{"alice sip:voicemail@sip.lumiq.example 0"});
    restartAs("alice", "wonderland");
    EXPECT_EQ(badge(), "") << "heard, none is new at the next start";
}

// A portal address kept by an earlier version as everyone's first web tab (the hosted
// service's, on a host nobody serves) belongs to nobody now: the next user's Portal tab shows
// the program's own page, and the file keeps that.
TEST_F(DemoNetworkStatesTest, AnOldPortalAddressKeptForEveryoneGivesTheTabItsOwnPageAgain) {
    for (const char* stored :
         {"https://portal.lumiq.example/", "https://portal.lumiq.example/home?token=4f2a9c"}) {
        startClean();
        writeSettingsFile({{"preferences/webBrowser/url1", platform::Value(stored)}});
        signInToMainView("bob", "builder");
        const auto& records = FunctionModuleController::sharedController().records();
        ASSERT_TRUE(records.count("browser1"));
        auto* web =
            dynamic_cast<BrowserTabViewController*>(records.at("browser1").controller.get());
        ASSERT_NE(web, nullptr);
        EXPECT_EQ(web->url(), "file://%INSTROOT%/html/portal.html") << stored;
        EXPECT_FALSE(web->isShowingMessage()) << stored;
        const auto body = web->webView()->mainFrameDocument().body();
        EXPECT_NE(body ? body.textContent().find("Lumiq Portal") : std::string::npos,
                  std::string::npos)
            << stored;
        SettingsTreeStore store;
        ASSERT_EQ(store.open(settingsFolder() / SettingsTreeStore::fileName), std::nullopt);
        for (const auto& [path, value] : store.load("preferences"))
            if (path == "preferences/webBrowser/url1")
                EXPECT_EQ(value.stringValue(), "file://%INSTROOT%/html/portal.html") << stored;
    }
}

// Tess's office firewall cuts every connection to the support service: the log she sends and
// the feedback she posts fail, and the windows say so, as they say any failure.
TEST_F(DemoNetworkStatesTest, LogsAndFeedbackSentFromBehindTessFirewallFailAndSaySo) {
    signInToMainView("tess", "firewall");
    const int logsBefore = SimulatedSupportService::demo().received("/logs");
    auto& troubleshooting =
        TroubleshootingWindowController::sharedTroubleshootingWindowController();
    troubleshooting.showWindow(nullptr);
    troubleshooting.displayViewWithIdentifier("Diagnostics", false);
    TrsDiagnosticController& pane = *troubleshooting.diagnostics();
    pane.viewLog();
    ASSERT_EQ(pane.currentStep(), pane.sendLogView());
    click(*pane.sendLogButton());
    EXPECT_EQ(pane.currentStep(), pane.logSendingView());
    ASSERT_TRUE(within(10, [&] { return pane.currentStep() == pane.sendLogFailedView(); }));
    pane.finishLogging();
    troubleshooting.close();

    auto& form = FeedbackWindowController::sharedFeedbackWindowController();
    form.showFeedbackWindow();
    settle();
    click(*form.satificationRating()->cells()[3]);
    form.commentText()->setString("Calls are clear.");
    click(*form.commitButton());
    ASSERT_TRUE(form.confirmPanel()->isSheet());
    ASSERT_TRUE(within(10, [&] { return !form.feedback()->isSubmitting(); }));
    EXPECT_NE(form.confirmText()->stringValue().find("cannot be reached"), std::string::npos)
        << form.confirmText()->stringValue();
    click(*form.confirmButton());
    EXPECT_EQ(form.commentText()->string(), "Calls are clear.") << "kept for another try";
    EXPECT_EQ(SimulatedSupportService::demo().received("/logs"), logsBefore) << "nothing arrived";
    FeedbackWindowController::releaseSharedFeedbackWindowController();
}

// Carol's first calling account fails to register (its server does not answer), so her phone
// never says it is ready. A minute and a half into her session the server is back: the
// account registers without her asking, and the phone is ready.
TEST_F(DemoNetworkStatesTest, AFailingAccountRegistersUnaskedOnceItsServerIsBack) {
    signInToMainView("carol", "singer");
    const auto message = [] { return primary().statusMessage().string(); };
    const auto ready = [&] { return message().find("The phone is ready") != std::string::npos; };
    EXPECT_FALSE(within(80, ready)) << message();
    EXPECT_TRUE(within(20, ready)) << message();
}

// Owen's administrator takes his old exchange's account away half a minute into his session:
// the toolbar's account menu lists it until then; after, it is gone from the session and from
// the menu (which a single account no longer needs), and his own line is still up.
TEST_F(DemoNetworkStatesTest, AnAccountTheAdministratorWithdrawsLeavesTheSession) {
    signInToMainView("owen", "handset");
    auto* accounts = ToolbarController::sharedController().button(ToolbarController::accountsTag);
    ASSERT_NE(accounts, nullptr);
    const auto listed = [&] {
        settle();
        return throughMenu([&] { click(*accounts); });
    };
    std::string menu = listed();
    EXPECT_NE(menu.find("Owen (Old PBX)"), std::string::npos) << menu;
    EXPECT_NE(menu.find("Owen (SIP)"), std::string::npos) << menu;
    ASSERT_TRUE(within(35, [] {
        return !engine().phoneService()->getAccountService()->accountNamed("Owen (Old PBX)");
    }));
    menu = listed();
    EXPECT_EQ(menu.find("Owen (Old PBX)"), std::string::npos) << menu;
    const auto line = engine().phoneService()->getAccountService()->accountNamed("Owen (SIP)");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->status(), OVAccount::statusEnabled);
}

// Casey's provider offers the hosted service. Signed in to it from the toolbar's button, the
// service is connected: the button says calls go over it, and a contact who is not a member
// can be invited from the contact's menu.
TEST_F(DemoNetworkStatesTest, SigningInToTheHostedServiceConnectsIt) {
    signInToMainView("casey", "lighthouse");
    auto& toolbar = ToolbarController::sharedController();
    auto* connect = toolbar.button(ToolbarController::connectTag);
    ASSERT_NE(connect, nullptr);
    ASSERT_FALSE(connect->isHiddenOrHasHiddenAncestor());
    EXPECT_EQ(connect->toolTip(), "Sign-up or sign-in to Corvane");
    auto* list = FunctionModuleController::sharedController().contactList();
    ASSERT_NE(list, nullptr);
    auto& outline = list->contactOutlineView();
    const auto contactMenu = [&] {
        long row = 0;
        while (row < outline.numberOfRows() &&
               std::dynamic_pointer_cast<OVEntity>(outline.itemAtRow(row)))
            ++row;
        EXPECT_LT(row, outline.numberOfRows()) << "a contact row";
        outline.scrollRowToVisible(row);
        settle();
        const auto at = outline.convertPointToView(outline.rectOfRow(row).center(), nullptr);
        return throughMenu([&] {
            screen->moveMouse(window(), at);
            screen->rightClick(window(), at);
        });
    };
    EXPECT_EQ(contactMenu().find("Invite to Corvane"), std::string::npos);

    click(*connect);
    // The demo's service answers on a thread of its own: both clocks run.
    const auto bothClocks = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            platform::RunLoop::main().runFor(0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        settle();
        return done();
    };
    ASSERT_TRUE(bothClocks([] { return ConnectServiceWindowController::sharedController(); }));
    auto* hosted = ConnectServiceWindowController::sharedController();
    ASSERT_EQ(hosted->currentPageName(), "signin");
    typeInto(*hosted->parts().signInUserName, "casey@lumiq.example");
    typeInto(*hosted->parts().signInPassword, "corvane123");
    click(*hosted->parts().signInWithButton);
    ASSERT_TRUE(bothClocks([] { return !ConnectServiceWindowController::sharedController(); }));
    ASSERT_TRUE(bothClocks([&] {
        return connect->toolTip() ==
               "The Corvane calling is enabled. Calls will attempt to complete over Corvane.";
    })) << connect->toolTip();
    EXPECT_NE(contactMenu().find("Invite to Corvane"), std::string::npos);
}
