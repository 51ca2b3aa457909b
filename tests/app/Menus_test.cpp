#include "app/base/Features.h"
#include "app/base/LogoView.h"
#include "app/calls/ConversationView.h"
#include "app/calls/ConversationViewController.h"
#include "app/calls/VideoWindow.h"
#include "app/core/AboutPanelController.h"
#include "app/core/AutoUpdateController.h"
#include "app/core/MainWindowMenuBar.h"
#include "app/core/SignInTestSupport.h"
#include "app/history/HistoryListController.h"
#include "app/hosted/ConnectInviteFriendsWindowController.h"
#include "app/hosted/ConnectServiceWindowController.h"
#include "app/messaging/ChatRoomListWindowController.h"
#include "app/messaging/IMArchiveWindowController.h"
#include "app/messaging/IMBroadcastWindowController.h"
#include "app/messaging/IMWindowController.h"
#include "app/messaging/WorkgroupWindowController.h"
#include "app/troubleshooting/FeedbackWindowController.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/OVConnectService.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "engine/PresenceService.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Workspace.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "support/ValueTransformers.h"
#include "widgets/QXFrameView.h"

#include <cmath>
#include <functional>
#include <map>

namespace app_test {
namespace {

using platform::Menu;
using platform::MenuItem;
using platform::Value;

std::vector<std::string> titlesOf(const Menu& menu) {
    std::vector<std::string> titles;
    for (const auto& item : menu.itemArray())
        if (!item->isHidden())
            titles.push_back(item->isSeparatorItem() ? "-" : item->title());
    return titles;
}

// The application signed in on the manual clock, with its menu bar in the main window.
class MenusTest : public SignInTest {
protected:
    void TearDown() override {
        Menu::setTrackingHook({});
        platform::Alert::setPresentationHook({});
        if (AutoUpdateController* update = AutoUpdateController::sharedAutoUpdateController())
            update->close(nullptr);
        settle();
        AboutPanelController::releaseSharedInstance();
        FeedbackWindowController::releaseSharedFeedbackWindowController();
        IMArchiveWindowController::close();
        ChatRoomListWindowController::releaseSharedChatRoomListWindowController();
        WorkgroupWindowController::releaseSharedController();
        ConnectInviteFriendsWindowController::releaseSharedInviteWindowController();
        ConnectServiceWindowController::releaseSharedController();
        VideoWindow::sharedVideoWindowRelease();
        SignInTest::TearDown();
    }

    void signInAs(std::string_view user, std::string_view password) {
        launch();
        signIn(user, password);
        letTheEngineAnswer();
        ASSERT_EQ(view(), "mainView");
    }

    static MainMenuOutlets menus() { return controller().menuOutlets(); }

    static MainWindowMenuBar* bar() {
        for (const auto& view : window().frameView()->subviews())
            if (auto* found = dynamic_cast<MainWindowMenuBar*>(view.get()))
                return found;
        return nullptr;
    }
    // Every title the bar offers, those behind its chevron included.
    static std::vector<std::string> barTitles() {
        std::vector<std::string> titles;
        for (const auto& slot : bar()->slots())
            if (slot.kind == platform::MenuBarView::SlotKind::Title)
                titles.push_back(slot.item->title());
        for (MenuItem* item : bar()->overflowItems())
            titles.push_back(item->title());
        return titles;
    }

    // Whether the item of that action is enabled, asked along the real responder chain.
    static bool enabled(std::string_view action) {
        MenuItem item("probe", std::string(action), "");
        return menus().appMenu->validateItem(item);
    }

    // Opens a menu of the bar as a click on its title does, and chooses the item titled so
    // (nothing when it is disabled or missing); answers the titles the menu showed.
    static std::vector<std::string> chooseFromBar(std::string_view menuTitle,
                                                  std::string_view itemTitle) {
        std::vector<std::string> shown;
        const std::string wanted(itemTitle);
        Menu::setTrackingHook([&shown, wanted](Menu& menu) {
            shown = titlesOf(menu);
            if (MenuItem* item = menu.itemWithTitle(wanted))
                menu.finishTrackingWithItem(item);
            else
                menu.cancelTracking();
        });
        MenuItem* barItem = menus().appMenu->itemWithTitle(menuTitle);
        EXPECT_NE(barItem, nullptr) << menuTitle;
        if (barItem)
            bar()->openMenuOfItem(barItem);
        Menu::setTrackingHook({});
        return shown;
    }

    // The Dock menu as the bar's icon opens it, choosing the item titled so when given.
    static std::shared_ptr<Menu> dockMenu() { return controller().applicationDockMenu(app()); }
};

TEST_F(MenusTest, TheMenuBarSitsInTheWindowsTopStripLeftOfTheLogo) {
    launch();
    MainWindowMenuBar* menuBar = bar();
    ASSERT_NE(menuBar, nullptr);
    EXPECT_FALSE(menuBar->isHidden());
    const platform::Rect frame = menuBar->frame();
    const platform::Rect host = window().frameView()->bounds();
    EXPECT_EQ(frame.height(), 24) << "the skin's top strip";
    EXPECT_NEAR(frame.maxY(), host.maxY(), 0.01);
    EXPECT_LE(frame.maxX(), window().logoView()->frame().minX());
    // The application menu is titled with the product, then the menus in order; the icon
    // comes first.
    ASSERT_FALSE(menuBar->slots().empty());
    EXPECT_EQ(menuBar->slots().front().kind, platform::MenuBarView::SlotKind::Icon);
    EXPECT_EQ(barTitles(), (std::vector<std::string>{"Lumiq", "Contacts", "Actions", "Calls",
                                                     "Phone", "View", "Window", "Help"}));

    // It stays in the strip when the window changes height for the main view.
    signIn("alice", "wonderland");
    letTheEngineAnswer();
    EXPECT_NEAR(menuBar->frame().maxY(), window().frameView()->bounds().maxY(), 0.01);
    EXPECT_EQ(menuBar->frame().height(), 24);

    // A real click on the first title opens the application menu; About opens its panel.
    std::string opened;
    Menu::setTrackingHook([&opened](Menu& menu) {
        opened = menu.title();
        menu.finishTrackingWithItem(menu.itemAtIndex(0));
    });
    const auto slots = menuBar->slots();
    screen->click(window(), menuBar->convertPointToView(slots[1].frame.center(), nullptr));
    Menu::setTrackingHook({});
    EXPECT_EQ(opened, "NewApplication");
    ASSERT_NE(AboutPanelController::sharedInstance().panelToDisplay, nullptr);
    EXPECT_TRUE(AboutPanelController::sharedInstance().panelToDisplay->isVisible());
    AboutPanelController::sharedInstance().hidePanel();
}

TEST_F(MenusTest, TheBarLeavesOutTheMenusTheFeatureSwitchesRemove) {
    const struct {
        bool contacts;
        bool actions;
        std::vector<std::string> titles;
    } cases[] = {
        {true, true, {"Lumiq", "Contacts", "Actions", "Calls", "Phone", "View", "Window", "Help"}},
        {true, false, {"Lumiq", "Contacts", "Calls", "Phone", "View", "Window", "Help"}},
        {false, true, {"Lumiq", "Calls", "Phone", "View", "Window", "Help"}},
    };
    for (const auto& c : cases) {
        startClean();
        setFeatures({{"contactsEnabled", c.contacts}, {"actionMenuEnabled", c.actions}});
        launch();
        EXPECT_EQ(barTitles(), c.titles) << c.contacts << c.actions;
    }
}

// Validation by action over the application's states: before sign-in, while signing in,
// signed in, and signed in with a sheet on the main window.
TEST_F(MenusTest, ItemsAreEnabledByActionAndState) {
    enum State { LoginView, SigningIn, SignedIn, Sheet };
    const struct {
        const char* action;
        bool at[4];
    } rows[] = {
        {"openPreferencesWindow:", {false, false, true, false}},
        {"openTroubleshootingWindow:", {false, false, true, false}},
        {"openABoutPanel:", {true, true, true, false}},
        {"softphoneHelp:", {true, true, true, false}},
        {"checkForUpdates:", {false, false, true, false}},
        {"alwaysOnTop:", {true, true, true, false}},
        {"logout:", {false, false, true, false}},
        {"openIMArchiveWindow:", {false, false, true, false}},
        {"quit:", {true, false, true, false}},
        {"openFeedbackWindow:", {false, false, true, false}},
        {"pullFromMobile:", {false, false, false, false}},
        {"toggleDialpad:", {false, false, true, false}},
        {"retryAccounts:", {false, false, true, false}},
        {"performMiniaturize:", {true, true, true, false}},
    };
    const auto check = [&](State state) {
        for (const auto& row : rows)
            EXPECT_EQ(enabled(row.action), row.at[state]) << row.action << " in state " << state;
    };
    launch();
    check(LoginView);
    signIn("alice", "wonderland");
    ASSERT_TRUE(login().loggingIn());
    check(SigningIn);
    letTheEngineAnswer();
    check(SignedIn);

    auto alert = std::make_shared<platform::Alert>();
    alert->setMessageText("Busy");
    alert->beginSheetModalForWindow(window(), [](int) {});
    ASSERT_NE(controller().mainWnidowAttachedSheet(), nullptr);
    check(Sheet);
    // The contact sheets' type menus stay usable under their own sheet.
    for (const char* action : {"chooseImportTypeChange:", "chooseExportTypeChange:"}) {
        MenuItem item("type", action, "");
        EXPECT_EQ(controller().validateMenuItem(item), std::optional<bool>(true)) << action;
    }
    app().endSheet(*alert->window(), 1000);
    EXPECT_TRUE(enabled("logout:"));
}

TEST_F(MenusTest, PullFromMobileFollowsTheConversationService) {
    useConfiguration("pullFromMobile", Value(true));
    signInAs("alice", "wonderland");
    EXPECT_TRUE(enabled("pullFromMobile:"));
    EXPECT_TRUE(app().sendAction("pullFromMobile:", nullptr, nullptr));
    settle();
    const auto calls = engine().phoneService()->getConversationService()->getAllConversations();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front()->participants().front()->displayName(), "Call Handoff from Mobile");
}

TEST_F(MenusTest, AlwaysOnTopShowsAndFlipsTheSettingForTheWindow) {
    signInAs("alice", "wonderland");
    const auto& defaults = platform::UserDefaults::standardUserDefaults();
    EXPECT_FALSE(defaults.boolForKey("mainPhone.ui.alwaysOnTop"));
    EXPECT_EQ(window().level(), platform::NormalWindowLevel);

    std::vector<std::string> shown = chooseFromBar("Window", "Always on Top");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Always on Top"), shown.end());
    EXPECT_TRUE(defaults.boolForKey("mainPhone.ui.alwaysOnTop"));
    EXPECT_EQ(window().level(), platform::FloatingWindowLevel);
    MenuItem* item = nullptr;
    for (const auto& entry : menus().windowMenu->itemArray())
        if (entry->action() == "alwaysOnTop:")
            item = entry.get();
    ASSERT_NE(item, nullptr);
    menus().windowMenu->update();
    EXPECT_EQ(item->state(), platform::OnState) << "the tick follows the setting";

    chooseFromBar("Window", "Always on Top");
    EXPECT_FALSE(defaults.boolForKey("mainPhone.ui.alwaysOnTop"));
    EXPECT_EQ(window().level(), platform::NormalWindowLevel);
    menus().windowMenu->update();
    EXPECT_EQ(item->state(), platform::OffState);
}

// The feedback command was enabled once the engine had started but acted only while logged
// out, so it never acted. It now opens the window whenever its item is enabled.
TEST_F(MenusTest, FeedbackOpensWheneverItsItemIsEnabled) {
    setFeatures({{"connectServiceEnabled", true}});
    launch();
    EXPECT_FALSE(enabled("openFeedbackWindow:"));
    controller().openFeedbackWindow(nullptr);
    EXPECT_FALSE(FeedbackWindowController::sharedFeedbackWindowControllerExists())
        << "nothing before the engine has started";

    signIn("alice", "wonderland");
    letTheEngineAnswer();
    const std::vector<std::string> help = chooseFromBar("Help", "Send Feedback...");
    EXPECT_NE(std::find(help.begin(), help.end(), "Send Feedback..."), help.end());
    ASSERT_TRUE(FeedbackWindowController::sharedFeedbackWindowControllerExists());
    ASSERT_NE(FeedbackWindowController::lastController(), nullptr);
    EXPECT_TRUE(FeedbackWindowController::lastController()->window()->isVisible());
}

TEST_F(MenusTest, TheHelpMenuShowsFeedbackAndUpdatesByFeatureAndServer) {
    // The demo's own switch "feedbackEnabled" offers feedback without the hosted service.
    const struct {
        bool connect;
        bool feedback;
        const char* server;
        bool feedbackShown;
        bool checkShown;
    } cases[] = {
        {false, false, "https://updates.lumiq.example/lumiq", false, true},
        {false, true, "https://updates.lumiq.example/lumiq", true, true},
        {true, false, "https://updates.lumiq.example/lumiq", true, true},
        {true, false, "", true, false},
    };
    for (const auto& c : cases) {
        startClean(bundleWithDemo([&](Value& demo) {
            Value configuration = demo["configuration"];
            Value settings = configuration["appSettings"];
            settings.setObject("feature:auto_update:code_server_url", Value(c.server));
            configuration.setObject("appSettings", settings);
            demo.setObject("configuration", configuration);
        }));
        setFeatures({{"connectServiceEnabled", c.connect},
                     {"feedbackEnabled", c.feedback},
                     {"auto_update_code", true}});
        signInAs("alice", "wonderland");
        const std::vector<std::string> help = chooseFromBar("Help", "");
        const auto has = [&](const char* title) {
            return std::find(help.begin(), help.end(), title) != help.end();
        };
        EXPECT_EQ(has("Send Feedback..."), c.feedbackShown) << c.connect << c.feedback << c.server;
        EXPECT_EQ(has("Check for updates..."), c.checkShown) << c.connect << c.feedback << c.server;
    }
}

TEST_F(MenusTest, AnUpdateOnOfferShowsItsItemAndRetitlesTheCheck) {
    setFeatures({{"auto_update_code", true}});
    signInAs("alice", "wonderland");
    EXPECT_TRUE(menus().ibUpdateAvailableMenuItem->isHidden());
    Scenario().updateAvailable("2.0");
    settle();
    EXPECT_FALSE(menus().ibUpdateAvailableMenuItem->isHidden());
    const std::vector<std::string> help = chooseFromBar("Help", "");
    EXPECT_NE(std::find(help.begin(), help.end(), "Update available..."), help.end());
    ASSERT_NE(menus().ibCheckUpdateMenuItem->image(), nullptr);
    EXPECT_EQ(menus().ibCheckUpdateMenuItem->image()->size(), platform::Size(16, 16));

    // Pointing at the update item starts the check and closes the menu.
    bool tracking = true;
    Menu::setTrackingHook([&](Menu& menu) {
        platform::Window* shown = menu.trackingWindow();
        const double row = std::ceil(menu.font().defaultLineHeightForFont()) + 4;
        double top = 4;
        for (const auto& item : menu.itemArray()) {
            if (item->isHidden())
                continue;
            if (item == menus().ibUpdateAvailableMenuItem)
                break;
            top += item->isSeparatorItem() ? 10 : row;
        }
        platform::WindowServer::shared().postEvent(platform::Event::mouseEvent(
            platform::EventType::MouseMoved,
            {shown->frame().width() / 2, shown->frame().height() - top - row / 2}, 0, shown));
        // Would choose About if the menu stayed open.
        platform::WindowServer::shared().postEvent(platform::Event::mouseEvent(
            platform::EventType::LeftMouseUp,
            {shown->frame().width() / 2, shown->frame().height() - 4 - row / 2}, 0, shown));
    });
    EXPECT_FALSE(bar()->openMenuOfItem(menus().appMenu->itemAtIndex(0)));
    Menu::setTrackingHook({});
    tracking = menus().applicationMenu->isTracking();
    EXPECT_FALSE(tracking);
    runFor(2);
    settle();
    EXPECT_NE(AutoUpdateController::sharedAutoUpdateController(), nullptr) << "the check ran";

    Scenario().noUpdate();
    settle();
    EXPECT_TRUE(menus().ibUpdateAvailableMenuItem->isHidden());
}

// Dave's session turns the update check on and the demo's update server offers him a new
// version: the Help menu checks, the window offers it, and once put off the application menu
// and the Help menu say that an update is there. Alice's session never checks.
TEST_F(MenusTest, DavesSessionIsOfferedAnUpdateThroughTheMenus) {
    const auto has = [](const std::vector<std::string>& titles, std::string_view title) {
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    };
    signInAs("alice", "wonderland");
    EXPECT_FALSE(has(chooseFromBar("Help", ""), "Check for updates..."));
    chooseFromBar("Lumiq", "Logout");
    letTheEngineAnswer();
    ASSERT_EQ(view(), "login");

    signIn("dave", "diver");
    letTheEngineAnswer();
    ASSERT_EQ(view(), "mainView");
    EXPECT_FALSE(has(chooseFromBar("Lumiq", ""), "Update available...")) << "not checked yet";
    EXPECT_TRUE(has(chooseFromBar("Help", "Check for updates..."), "Check for updates..."));
    runFor(2);
    settle();
    AutoUpdateController* update = AutoUpdateController::sharedAutoUpdateController();
    ASSERT_NE(update, nullptr);
    ASSERT_EQ(update->currentContentView(), update->newVersionView());
    EXPECT_TRUE(update->window()->isVisible());
    EXPECT_EQ(update->newVersion()->stringValue(), "New version: 2.1.0");
    EXPECT_NE(update->releaseNote()->stringValue().find("Faster start"), std::string::npos);
    ASSERT_FALSE(update->laterButton()->isHidden()) << "an offer the user may put off";
    update->laterButton()->performClick(nullptr);
    settle();
    EXPECT_EQ(AutoUpdateController::sharedAutoUpdateController(), nullptr);

    EXPECT_TRUE(has(chooseFromBar("Lumiq", ""), "Update available..."));
    const std::vector<std::string> help = chooseFromBar("Help", "Update available...");
    EXPECT_TRUE(has(help, "Update available..."));
    EXPECT_FALSE(has(help, "Check for updates..."));
    runFor(2);
    settle();
    update = AutoUpdateController::sharedAutoUpdateController();
    ASSERT_NE(update, nullptr) << "the offer again";
    EXPECT_EQ(update->currentContentView(), update->newVersionView());
}

TEST_F(MenusTest, TheContactsMenuIsFilledOnlyWhileSignedIn) {
    int asked = 0;
    Menu* passed = nullptr;
    auto observer = std::make_shared<int>();
    platform::NotificationCenter::defaultCenter().addObserver(
        observer.get(), MenuUpdateContactList, nullptr, [&](const platform::Notification& n) {
            ++asked;
            passed = dynamic_cast<Menu*>(n.userInfo[ContextMenu].object().get());
            passed->addItemWithTitle("Dave Dunn", "", "");
        });
    launch();
    // Logged out after a failed sign-in: the application's two commands alone, disabled (the
    // menu never opens empty), and nobody asked.
    Scenario().failNextLogin(OVLoginFailureReason::loginFailureServerRejected);
    signIn("alice", "wonderland");
    letTheEngineAnswer();
    ASSERT_TRUE(controller().isLoggedOut());
    const std::vector<std::string> loggedOut = chooseFromBar("Contacts", "");
    EXPECT_EQ(loggedOut, (std::vector<std::string>{"Import Contacts...", "Export Contacts..."}));
    for (const auto& item : menus().contactMenu->itemArray())
        EXPECT_FALSE(item->isEnabled()) << item->title();
    EXPECT_EQ(asked, 0);

    signIn("alice", "wonderland");
    letTheEngineAnswer();
    const std::vector<std::string> shown = chooseFromBar("Contacts", "");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(passed, menus().contactMenu.get());
    // The application's items lead; the contact list's commands follow those of others.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3),
              (std::vector<std::string>{"Import Contacts...", "Export Contacts...", "Dave Dunn"}));
    EXPECT_NE(std::find(shown.begin(), shown.end(), "New Group"), shown.end());
    // Opening again rebuilds it rather than adding to it.
    EXPECT_EQ(chooseFromBar("Contacts", "").size(), shown.size());
    platform::NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(MenusTest, TheActionsMenuOffersTheFocusedListOrSaysThereIsNoTarget) {
    signInAs("alice", "wonderland");
    const std::vector<std::string> shown = chooseFromBar("Actions", "");
    EXPECT_EQ(shown, std::vector<std::string>{"No current target"});
    EXPECT_FALSE(menus().actionMenu->itemAtIndex(0)->isEnabled());
}

TEST_F(MenusTest, TheChatRoomItemFollowsTheEnabledChatAccounts) {
    // Bob has no chat account, Alice one, Dora two.
    startOver(bundleWithDemo([](Value& demo) {
        Value users = demo["users"];
        Value dora = users[0];
        dora.setObject("username", Value("dora"));
        Value accounts = dora["accounts"];
        Value second = accounts[1];
        second.setObject("accountID", Value(20));
        second.setObject("accountName", Value("Dora (Work chat)"));
        second.setObject("domain", Value("work.lumiq.example"));
        Value first = accounts[1];
        first.setObject("accountID", Value(21));
        first.setObject("accountName", Value("Dora (Chat)"));
        Value sip = accounts[0];
        sip.setObject("accountID", Value(22));
        sip.setObject("accountName", Value("Dora (SIP)"));
        dora.setObject("accounts", Value(Value::Array{sip, first, second}));
        users.mutableArray()->push_back(dora);
        demo.setObject("users", users);
    }));
    const auto bundle = platform::Bundle::mainBundle().bundlePath();
    const struct {
        const char* user;
        std::vector<std::string> domains;
    } cases[] = {
        {"bob", {}},
        {"alice", {"chat.lumiq.example"}},
        {"dora", {"chat.lumiq.example", "work.lumiq.example"}},
    };
    for (const auto& c : cases) {
        startClean(bundle);
        signInAs(c.user, std::string_view(c.user) == "bob" ? "builder" : "wonderland");
        runFor(1);
        settle();
        controller().menuNeedsUpdate(*menus().viewMenu);
        MenuItem& item = *menus().chatRoomListMenuItem;
        SCOPED_TRACE(c.user);
        if (c.domains.empty()) {
            EXPECT_TRUE(item.action().empty());
            EXPECT_FALSE(enabled(item.action()));
            EXPECT_EQ(item.submenu(), nullptr);
            continue;
        }
        EXPECT_EQ(item.action(), "openChatRoomListWindow:");
        EXPECT_EQ(item.target(), &controller());
        if (c.domains.size() == 1) {
            EXPECT_EQ(item.submenu(), nullptr);
            auto account = std::dynamic_pointer_cast<OVAccount>(item.representedObject().object());
            ASSERT_NE(account, nullptr);
            EXPECT_EQ(account->domain(), c.domains[0]);
            controller().openChatRoomListWindow(&item);
            settle(); // the list shows once its rooms are in
            EXPECT_EQ(ChatRoomListWindowController::sharedChatRoomListWindowController().account(),
                      account);
            ChatRoomListWindowController::releaseSharedChatRoomListWindowController();
            continue;
        }
        ASSERT_NE(item.submenu(), nullptr);
        EXPECT_EQ(item.submenu()->title(), "blubber");
        EXPECT_EQ(titlesOf(*item.submenu()), c.domains);
        EXPECT_TRUE(item.representedObject().isNull());
        // The parent item carries no account and opens nothing.
        controller().openChatRoomListWindow(&item);
        EXPECT_FALSE(ChatRoomListWindowController::isWindowExist());
        controller().openChatRoomListWindow(item.submenu()->itemAtIndex(0));
        settle(); // the list shows once its rooms are in
        ASSERT_TRUE(ChatRoomListWindowController::sharedChatRoomListWindowController().account());
        EXPECT_EQ(
            ChatRoomListWindowController::sharedChatRoomListWindowController().account()->domain(),
            "chat.lumiq.example");
        ChatRoomListWindowController::releaseSharedChatRoomListWindowController();
    }
}

TEST_F(MenusTest, TheHostedServiceItemFollowsTheAccountModelWithTheShareItem) {
    setFeatures({{"connectServiceEnabled", true}});
    signInAs("alice", "wonderland");
    runFor(1);
    settle();
    Menu& application = *menus().applicationMenu;
    controller().menuNeedsUpdate(application);
    const MenuItem& connect = *menus().ibConnectServiceMenuItem;
    EXPECT_EQ(connect.title(), "Register for Corvane") << "not signed in: signing up comes first";
    EXPECT_EQ(connect.action(), "connectionServiceOperation:");
    EXPECT_EQ(controller().shareMenuItem(), nullptr) << "made on first need";

    Scenario().hostedServiceSignIn(true);
    runFor(1);
    settle();
    controller().menuNeedsUpdate(application);
    EXPECT_EQ(connect.title(), "Sign out of Corvane");
    MenuItem* share = controller().shareMenuItem();
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(application.indexOfItem(share), application.indexOfItem(&connect) + 1);
    ASSERT_NE(share->submenu(), nullptr);
    EXPECT_EQ(titlesOf(*share->submenu()),
              (std::vector<std::string>{"Twitter", "Facebook", "LinkedIn", "Email"}));
    EXPECT_EQ(share->submenu()->itemAtIndex(0)->representedObject().stringValue(),
              "https://twitter.example/share?text=Lumiq");
    controller().menuNeedsUpdate(application);
    EXPECT_EQ(std::count(application.itemArray().begin(), application.itemArray().end(),
                         share->shared_from_this()),
              1)
        << "inserted once";

    // A share item sends its address to the desktop.
    std::vector<std::string> opened;
    AppController::setURLOpener([&](const std::string& url) { opened.push_back(url); });
    share->submenu()->performActionForItemAtIndex(1);
    EXPECT_EQ(opened,
              std::vector<std::string>{"https://facebook.example/share?u=https://lumiq.example"});

    Scenario().hostedServiceSignIn(false);
    runFor(1);
    settle();
    controller().menuNeedsUpdate(application);
    EXPECT_EQ(application.indexOfItem(share), -1);
    EXPECT_EQ(controller().shareMenuItem(), share) << "kept for later";
}

// A user whose session turns the hosted service on finds its item in the application menu
// from the first opening, and loses it again with the session; a user without it never sees
// it. The menu signs in (through the service's window) and out.
TEST_F(MenusTest, TheHostedServiceItemComesAndGoesWithTheSessionThatTurnsItOn) {
    const auto has = [](const std::vector<std::string>& titles, std::string_view title) {
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    };
    launch();
    EXPECT_FALSE(has(chooseFromBar("Lumiq", ""), "Register for Corvane")) << "at the login view";

    signIn("casey", "lighthouse");
    letTheEngineAnswer();
    ASSERT_EQ(view(), "mainView");
    std::vector<std::string> shown = chooseFromBar("Lumiq", "Register for Corvane");
    EXPECT_TRUE(has(shown, "Register for Corvane"));
    EXPECT_FALSE(has(shown, "Share with Contacts"));
    runFor(1);
    settle();
    ASSERT_NE(ConnectServiceWindowController::sharedController(), nullptr)
        << "the item opens the service's window";
    EXPECT_EQ(ConnectServiceWindowController::sharedController()->currentPageName(), "signin");
    ConnectServiceWindowController::releaseSharedController();

    // Signed in to the service: the item signs out, with the share item just below it.
    Scenario().hostedServiceSignIn(true);
    runFor(1);
    settle();
    shown = chooseFromBar("Lumiq", "Sign out of Corvane");
    const auto at = std::find(shown.begin(), shown.end(), "Sign out of Corvane");
    ASSERT_NE(at, shown.end());
    ASSERT_NE(at + 1, shown.end());
    EXPECT_EQ(*(at + 1), "Share with Contacts");
    runFor(1);
    settle();
    EXPECT_FALSE(currentPhone()->getConnectService()->isSignedIn()) << "signed out by the item";
    shown = chooseFromBar("Lumiq", "");
    EXPECT_TRUE(has(shown, "Register for Corvane"));
    EXPECT_FALSE(has(shown, "Share with Contacts"));

    // Logged out, then Alice, whose session leaves the service off.
    chooseFromBar("Lumiq", "Logout");
    letTheEngineAnswer();
    ASSERT_EQ(view(), "login");
    EXPECT_FALSE(has(chooseFromBar("Lumiq", ""), "Register for Corvane")) << "gone with Casey";
    signIn("alice", "wonderland");
    letTheEngineAnswer();
    ASSERT_EQ(view(), "mainView");
    shown = chooseFromBar("Lumiq", "");
    EXPECT_FALSE(has(shown, "Register for Corvane"));
    EXPECT_FALSE(has(shown, "Sign out of Corvane"));
    EXPECT_TRUE(has(shown, "Logout")) << "the rest of the menu is as before";
}

TEST_F(MenusTest, TheDockMenuFollowsTheState) {
    launch();
    // Not signed in: only Logout, which waits for the engine.
    std::shared_ptr<Menu> menu = dockMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titlesOf(*menu), std::vector<std::string>{"Logout"});
    EXPECT_EQ(menu->itemAtIndex(0)->target(), &controller());
    EXPECT_EQ(menu->itemAtIndex(0)->keyEquivalent(), "");

    signIn("alice", "wonderland");
    letTheEngineAnswer();
    runFor(1);
    settle();
    EXPECT_EQ(titlesOf(*dockMenu()), (std::vector<std::string>{"My Availability", "Logout"}));

    // A call from a contact: its end item names the contact, the address type and address.
    Scenario().incomingCall("sip:dave@sip.lumiq.example", "Dave");
    runFor(1);
    app().sendAction("answerIncomingCall:", nullptr, nullptr);
    runFor(2);
    settle();
    const auto calls = CallModuleController::sharedController().conversations();
    ASSERT_EQ(calls.size(), 1u);
    const std::string type =
        ContactAddressStringTransformer()
            .transformedValue(Value(static_cast<int>(
                calls.front()->participants().front()->getCallInfo()->addressType())))
            .stringValue();
    menu = dockMenu();
    EXPECT_EQ(titlesOf(*menu), (std::vector<std::string>{"End Call - Dave Dunn [" + type +
                                                             ": dave@sip.lumiq.example]",
                                                         "Mute", "My Availability", "Logout"}));
    EXPECT_EQ(menu->itemAtIndex(0)->representedObject().object(), calls.front());

    // The availability copies the toolbar's presence menu without its hidden items, the own
    // presence ticked, and sends the choice on to the primary module.
    MenuItem* availability = menu->itemWithTitle("My Availability");
    ASSERT_NE(availability->submenu(), nullptr);
    std::vector<std::string> expected;
    for (const auto& item : ToolbarController::sharedController().status().menu()->itemArray())
        if (!item->isHidden())
            expected.push_back(item->isSeparatorItem() ? "-" : item->title());
    EXPECT_EQ(titlesOf(*availability->submenu()), expected);
    const auto self = engine().phoneService()->getPresenceService()->getSelfPresence();
    std::vector<std::string> ticked;
    for (const auto& item : availability->submenu()->itemArray())
        if (item->state() == platform::OnState) {
            ticked.push_back(item->title());
            EXPECT_EQ(item->tag(), static_cast<long>(self->status()));
        }
    EXPECT_EQ(ticked.size(), 1u);

    // Chosen from the bar's icon: Mute mutes, then the end item ends the call.
    Menu::setTrackingHook([](Menu& m) { m.finishTrackingWithItem(m.itemWithTitle("Mute")); });
    EXPECT_TRUE(bar()->openIconMenu());
    EXPECT_TRUE(engine().phoneService()->micMuted());
    EXPECT_NE(dockMenu()->itemWithTitle("Unmute"), nullptr);
    Menu::setTrackingHook([](Menu& m) { m.finishTrackingWithItem(m.itemAtIndex(0)); });
    EXPECT_TRUE(bar()->openIconMenu());
    Menu::setTrackingHook({});
    runFor(1);
    settle();
    EXPECT_FALSE(calls.front()->isLive());

    // The custom-presence sheet takes the availability away.
    PrimaryModuleController::sharedController().setCustomPresenceSheetVisible(true);
    EXPECT_EQ(dockMenu()->itemWithTitle("My Availability"), nullptr);
    PrimaryModuleController::sharedController().setCustomPresenceSheetVisible(false);
}

TEST_F(MenusTest, WithoutSignInOrANetworkThereIsNoDockMenu) {
    setFeatures({{"loginEnabled", false}});
    launch();
    runFor(1);
    settle();
    ASSERT_TRUE(engine().started());
    EXPECT_NE(dockMenu(), nullptr);
    EXPECT_EQ(dockMenu()->itemWithTitle("Logout"), nullptr) << "no sign-in, no Logout";
    Scenario().dropNetwork();
    runFor(1);
    settle();
    EXPECT_EQ(dockMenu(), nullptr);
}

// The menu bar without the mouse: F10 over the call entry opens the first menu, Right the
// next, Escape closes it; nothing was typed into the entry and nothing was chosen.
TEST_F(MenusTest, F10OpensTheMenuBarAndTheArrowsWalkItWhileTheCallEntryHasTheKeys) {
    signInAs("alice", "wonderland");
    settle();
    const std::vector<std::string> titles = barTitles();
    ASSERT_GE(titles.size(), 2u);
    std::vector<std::string> opened;
    Menu::setTrackingHook([&opened](Menu& menu) {
        opened.push_back(menu.title());
        const char32_t next =
            opened.size() == 1 ? platform::RightArrowFunctionKey : platform::EscapeCharacter;
        platform::WindowServer::shared().postEvent(platform::Event::keyEvent(
            platform::EventType::KeyDown, platform::utf8FromCodePoint(next), 0, &window()));
    });
    screen->key(platform::F1FunctionKey + 9);
    settle();
    Menu::setTrackingHook({});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(menus().appMenu->itemWithTitle(titles[0])->submenu()->title(), opened[0]);
    EXPECT_EQ(menus().appMenu->itemWithTitle(titles[1])->submenu()->title(), opened[1]);
    EXPECT_EQ(bar()->openItem(), nullptr);
    EXPECT_TRUE(PrimaryModuleController::sharedController().getCallEntryField()->stringValue().empty());
}

TEST_F(MenusTest, CallCommandsFromTheChainAndTheControlShortcuts) {
    for (bool transfers : {false, true}) {
        startClean();
        setFeatures({{"transfersEnabled", transfers}});
        signInAs("alice", "wonderland");
        runFor(1);
        Scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob");
        runFor(1);
        settle();
        // Control-N answers, Control-T transfers only with the feature.
        screen->key(U'n', platform::ControlKeyMask);
        runFor(2);
        settle();
        const auto calls = CallModuleController::sharedController().conversations();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls.front()->connectionStatus(), Conversation::statusConnected);
        screen->key(U't', platform::ControlKeyMask);
        auto& panel = *CallModuleController::sharedController().panels().front();
        EXPECT_EQ(panel.isTransfering(), transfers) << "the answered panel has the focus";
        panel.cancel(nullptr);
    }
    // Hold through the menu bar, Control-M mutes, Control-E ends.
    chooseFromBar("Calls", "Hold or Resume");
    runFor(1);
    const auto call = CallModuleController::sharedController().conversations().front();
    EXPECT_TRUE(call->isHoldingLocally());
    screen->key(U'm', platform::ControlKeyMask);
    EXPECT_TRUE(engine().phoneService()->micMuted());
    screen->key(U'e', platform::ControlKeyMask);
    runFor(1);
    settle();
    EXPECT_FALSE(call->isLive());
    // An answered call is nothing to redial: the item is disabled and choosing it is refused.
    EXPECT_FALSE(enabled("redial:"));
    chooseFromBar("Calls", "Redial");
    EXPECT_EQ(PrimaryModuleController::sharedController().redialRequests(), 0);
}

TEST_F(MenusTest, WindowCommandsOpenOnTheirPanesOnlyWhenTheStateAllows) {
    launch();
    // Logged out: Preferences and Troubleshooting stay shut even when asked directly.
    Scenario().failNextLogin(OVLoginFailureReason::loginFailureServerRejected);
    signIn("alice", "wonderland");
    letTheEngineAnswer();
    ASSERT_TRUE(controller().isLoggedOut());
    controller().openPreferencesWindow(nullptr);
    controller().openTroubleshootingWindow(nullptr);
    controller().openPreferenceDeviceTab(nullptr);
    EXPECT_FALSE(PrefsWindowController::sharedControllerExists());
    EXPECT_FALSE(TroubleshootingWindowController::sharedControllerExists());

    signIn("alice", "wonderland");
    letTheEngineAnswer();
    // The menu's key equivalent reaches the same command.
    screen->key(U',', platform::CommandKeyMask);
    ASSERT_TRUE(PrefsWindowController::sharedControllerExists());
    EXPECT_TRUE(PrefsWindowController::sharedPreferncesWindowController().window()->isVisible());
    for (const auto& [action, pane] : std::vector<std::pair<std::string, std::string>>{
             {"openPreferenceAccountTab:", "Accounts"}, {"openPreferenceDeviceTab:", "Devices"}}) {
        EXPECT_TRUE(app().sendAction(action, nullptr, nullptr));
        auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
        EXPECT_TRUE(preferences.window()->isVisible()) << action;
        EXPECT_EQ(preferences.currentIdentifier(), std::optional<std::string>(pane)) << action;
    }
    EXPECT_TRUE(app().sendAction("openTroubleshootingAudioTab:", nullptr, nullptr));
    EXPECT_EQ(TroubleshootingWindowController::sharedTroubleshootingWindowController()
                  .currentIdentifier(),
              std::optional<std::string>("Audio"));
    chooseFromBar("View", "Message Archive");
    EXPECT_TRUE(IMArchiveWindowController::sharedIMArchiveWindowController().window()->isVisible());

    // The account pane is not offered through its shortcut without its feature.
    PrefsWindowController::releaseSharedController();
    engine().featuresService()->setFeatureAvailable("account_settings", false);
    controller().openPreferenceAccountTab(nullptr);
    EXPECT_FALSE(PrefsWindowController::sharedControllerExists());
}

TEST_F(MenusTest, RetryEnablesTheFailedAccountsTheUserWantsEnabled) {
    signInAs("alice", "wonderland");
    runFor(1);
    settle();
    auto accounts = engine().phoneService()->getAccountService();
    auto sip = accounts->accountNamed("Alice (SIP)");
    auto chat = accounts->accountNamed("Alice (Chat)");
    ASSERT_TRUE(sip && chat);
    chat->disable();
    runFor(1);
    Scenario().accountFails("Alice (SIP)", OVAccountFailureCause::failureServerNotAvailable, 503);
    Scenario().accountFails("Alice (Chat)", OVAccountFailureCause::failureServerNotAvailable, 503);
    runFor(1);
    settle();
    ASSERT_EQ(sip->status(), OVAccount::statusFailed);
    ASSERT_EQ(chat->status(), OVAccount::statusFailed);
    ASSERT_FALSE(chat->toEnable());

    // The status message's retry link sends the same command along the chain.
    EXPECT_TRUE(
        PrimaryModuleController::sharedController().statusMessageLinkClicked("retryAccount"));
    runFor(1);
    settle();
    EXPECT_EQ(sip->status(), OVAccount::statusEnabled);
    EXPECT_EQ(chat->status(), OVAccount::statusFailed) << "the user does not want it enabled";
}

TEST_F(MenusTest, ChatWindowsAreFoundBySessionContactAndRoom) {
    signInAs("alice", "wonderland");
    auto oneToOne = std::make_shared<IMSession>(nullptr, "s1", "room@chat.lumiq.example", "Room",
                                                true, false, false);
    auto group = std::make_shared<IMSession>(nullptr, "s2", "room@chat.lumiq.example", "Room", true,
                                             false, true);
    controller().imSessionAdded(oneToOne);
    controller().imSessionAdded(group);
    ASSERT_EQ(controller().imWindowControllers().size(), 2u);
    auto* first = dynamic_cast<IMWindowController*>(controller().imWindowControllers()[0].get());
    auto* second = dynamic_cast<IMWindowController*>(controller().imWindowControllers()[1].get());

    EXPECT_EQ(controller().lookupIMWindowControllerByIMSession(oneToOne), first);
    EXPECT_EQ(controller().lookupIMWindowControllerByIMSession(group), second);
    EXPECT_EQ(controller().lookupIMWindowControllerByIMSession(nullptr), nullptr);
    // A one-to-one session with the same address is no room.
    EXPECT_EQ(controller().lookupIMWindowControllerByGroupChatId("room@chat.lumiq.example"),
              second);
    EXPECT_EQ(controller().lookupIMWindowControllerByGroupChatId(""), nullptr);
    EXPECT_EQ(controller().lookupIMWindowControllerByContact(nullptr), nullptr);

    // Ordering: a key chat window is brought forward instead of another.
    second->window()->makeKeyAndOrderFront(nullptr);
    EXPECT_EQ(controller().currentKeyIMWindow(), second->window());
    EXPECT_FALSE(controller().shouldOrderWindowFront());
    first->window()->orderFront(nullptr);
    EXPECT_FALSE(controller().shouldOrderIMWindowFront());
    EXPECT_TRUE(second->window()->isKeyWindow());
    window().makeKeyAndOrderFront(nullptr);
    EXPECT_EQ(controller().currentKeyIMWindow(), nullptr);
    EXPECT_TRUE(controller().shouldOrderIMWindowFront());
    EXPECT_FALSE(controller().shouldOrderWindowFront()) << "the main window is key";
}

} // namespace
} // namespace app_test

namespace app_test {
namespace {

TEST_F(MenusTest, CallCommandsAreEnabledOnlyWithACallTheyCanActOn) {
    const std::vector<std::string> actions = {
        "answerIncomingCall:",   "declineIncomingCall:",       "hangUpOrEndTransferActiveCall:",
        "toggleHoldActiveCall:", "performTransferActiveCall:", "toggleMicMute:"};
    const auto enabledNow = [&] {
        std::vector<bool> result;
        for (const auto& action : actions)
            result.push_back(enabled(action));
        return result;
    };
    signInAs("alice", "wonderland");
    runFor(1);
    // Each step does something to the call (the first places it) and names the commands it
    // leaves enabled, in the order above.
    const struct {
        const char* state;
        std::string action;
        std::vector<bool> enabled;
    } steps[] = {
        {"no call", "", {false, false, false, false, false, false}},
        {"ringing", "incoming", {true, true, false, false, false, false}},
        {"connected", "answerIncomingCall:", {false, false, true, true, true, true}},
        // A held call has no room for a transfer's number: Transfer waits for the resume.
        {"held", "toggleHoldActiveCall:", {false, false, true, true, false, true}},
        {"resumed", "toggleHoldActiveCall:", {false, false, true, true, true, true}},
        {"ended", "hangUpOrEndTransferActiveCall:", {false, false, false, false, false, false}},
    };
    for (const auto& step : steps) {
        if (step.action == "incoming")
            Scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob");
        else if (!step.action.empty())
            app().sendAction(step.action, nullptr, nullptr);
        runFor(2);
        settle();
        EXPECT_EQ(enabledNow(), step.enabled) << step.state;
    }
}

// Hears which items of a menu light up under the pointer.
struct HighlightRecorder : platform::MenuDelegate {
    void menuWillHighlightItem(Menu& /*menu*/, MenuItem* item) override {
        lit.push_back(item ? item->title() : std::string("-"));
    }
    std::vector<std::string> lit;
};

TEST_F(MenusTest, TheAvailabilitySubmenuLightsUnderThePointerAndTicksTheChosenStatus) {
    signInAs("alice", "wonderland");
    runFor(1);
    settle();
    const auto ticked = [] {
        std::vector<std::string> titles;
        const auto menu = dockMenu();
        MenuItem* availability = menu->itemWithTitle("My Availability");
        for (const auto& item : availability->submenu()->itemArray())
            if (item->state() == platform::OnState)
                titles.push_back(item->title());
        return titles;
    };
    const std::vector<std::string> before = ticked();
    ASSERT_EQ(before.size(), 1u);
    // A status other than the ticked one.
    const auto menu = dockMenu();
    MenuItem* availability = menu->itemWithTitle("My Availability");
    std::string wanted;
    long wantedRow = 0;
    for (const auto& item : availability->submenu()->itemArray()) {
        if (!item->isSeparatorItem() && !item->isHidden() && item->title() != before.front()) {
            wanted = item->title();
            break;
        }
        ++wantedRow;
    }
    ASSERT_FALSE(wanted.empty());

    HighlightRecorder recorder;
    Menu::setTrackingHook([&](Menu& menu) {
        MenuItem* item = menu.itemWithTitle("My Availability");
        ASSERT_NE(item, nullptr);
        item->submenu()->setDelegate(&recorder);
        platform::Window* window = menu.trackingWindow();
        const double row = std::ceil(menu.font().defaultLineHeightForFont()) + 4;
        const platform::Rect frame = window->frame();
        // Over the availability row, then across into its submenu, which opens level with it,
        // down to the wanted status, and a click there.
        const platform::Point over(frame.width() / 2, frame.height() - 4 - row / 2);
        app().postEvent(
            platform::Event::mouseEvent(platform::EventType::MouseMoved, over, 0, window), false);
        double top = 4;
        for (long i = 0; i < wantedRow; ++i)
            top += item->submenu()->itemAtIndex(i)->isSeparatorItem() ? 10 : row;
        const platform::Point status(frame.maxX() + 30, frame.maxY() - top - row / 2);
        for (auto type : {platform::EventType::MouseMoved, platform::EventType::LeftMouseDown,
                          platform::EventType::LeftMouseUp})
            app().postEvent(platform::Event::mouseEvent(type, status, 0, nullptr), false);
    });
    EXPECT_TRUE(bar()->openIconMenu());
    Menu::setTrackingHook({});
    runFor(1);
    settle();

    ASSERT_FALSE(recorder.lit.empty()) << "the submenu lit nothing under the pointer";
    EXPECT_EQ(recorder.lit.back(), wanted);
    EXPECT_EQ(ticked(), std::vector<std::string>{wanted}) << "the new status alone is ticked";
}

TEST_F(MenusTest, AnOpenMenuHoldsUpNeitherTheSignInNorAQuit) {
    launch();
    signIn("alice", "wonderland");
    ASSERT_TRUE(login().loggingIn());
    // The menu stays open while the sign-in's delay, the server and the engine take their
    // time; they all go on in the menu's own loop.
    bool mainViewWhileOpen = false;
    Menu::setTrackingHook([&](Menu& menu) {
        platform::RunLoop::main().runFor(LoginController::kLoginDelay + 2.0,
                                         platform::EventTrackingRunLoopMode);
        mainViewWhileOpen = view() == "mainView" && menu.isTracking();
        menu.cancelTracking();
    });
    EXPECT_FALSE(bar()->openIconMenu());
    EXPECT_TRUE(mainViewWhileOpen);
    ASSERT_EQ(view(), "mainView");

    // A quit (here a signal's) while a menu is open closes the menu and goes through.
    bool closedByQuit = false;
    Menu::setTrackingHook([&](Menu& menu) {
        app().terminateForSignal();
        closedByQuit = !menu.isTracking();
    });
    EXPECT_FALSE(bar()->openIconMenu()) << "nothing chosen";
    Menu::setTrackingHook({});
    EXPECT_TRUE(closedByQuit);
    EXPECT_TRUE(app().isTerminated());
}

} // namespace
} // namespace app_test

namespace app_test {
namespace {

TEST_F(MenusTest, TheHelpItemOpensItsAddressInTheUsersLanguageAndAFailureIsSaid) {
    launch();
    std::vector<std::string> opened;
    AppController::setURLOpener([&](const std::string& url) { opened.push_back(url); });
    controller().softphoneHelp(nullptr);
    AppController::setURLOpener(nullptr);
    const std::string language = TranslateUrlMacros(std::string_view("$language$"));
    ASSERT_FALSE(language.empty());
    EXPECT_EQ(opened, std::vector<std::string>{"https://help.orvanta.example/lumiq/" + language +
                                               "/index.html"});

    // The desktop cannot open it: the user hears why, in a sheet on the main window.
    platform::Workspace::sharedWorkspace().setOpenerProgram("/nonexistent/opener");
    std::vector<std::string> said;
    std::vector<bool> onTheMainWindow;
    platform::Alert::setPresentationHook([&](platform::Alert& alert) {
        said.push_back(alert.messageText() + " | " + alert.informativeText());
        onTheMainWindow.push_back(alert.window() && alert.window()->isSheet() &&
                                  alert.window()->sheetParent() == controller().mainWindow());
        alert.pressButtonForTesting(0);
    });
    controller().softphoneHelp(nullptr);
    settle();
    platform::Workspace::sharedWorkspace().setOpenerProgram({});
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("could not be opened"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("/index.html"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("/nonexistent/opener is not installed"), std::string::npos) << said[0];
    EXPECT_EQ(onTheMainWindow, std::vector<bool>{true});
}

} // namespace
} // namespace app_test

#include "app/base/ContactWithGroup.h"
#include "app/contacts/ContactListController.h"
#include "app/favorites/FavouritesTabViewController.h"
#include "app/main_window/FunctionModuleController.h"
#include "engine/OVContactManager.h"
#include "engine/SimulatedNetwork.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/PopUpButton.h"
#include "widgets/QXImageButton.h"
#include "widgets/QXOutlineView.h"

namespace app_test {
namespace {

// The states a user opens the menus in.
enum class MenuState { LoginView, MainView, OneCall, ChatInFront };

const char* nameOf(MenuState state) {
    switch (state) {
    case MenuState::LoginView:
        return "login view";
    case MenuState::MainView:
        return "main view";
    case MenuState::OneCall:
        return "one call";
    case MenuState::ChatInFront:
        return "a chat in front";
    }
    return "?";
}

// An item reached from the menu that opens: the indices of the submenus' parent items on the
// way and the item's own index.
struct ItemPath {
    std::vector<long> indices;
    std::string title;
    // Showing its check mark as the menu opened.
    bool ticked = false;
};

// Walks every menu a user can open in one state, the menu bar's, the toolbar's and the
// contact, group and call menus, each opened by a click as a user opens it: no menu opens
// empty, and every item it offers enabled, chosen by the pointer (or the keyboard inside a
// submenu) in a fresh start of the state, either changes something the program shows or
// keeps, or opens a window.
class MenuWalkTest : public MenusTest, public ::testing::WithParamInterface<MenuState> {
protected:
    void TearDown() override {
        forgetObservers();
        MenusTest::TearDown();
    }

    // A fresh start up to the state.
    void reach(MenuState state) {
        forgetObservers();
        // Calls end as the user would end them before the restart.
        if (engine().started())
            if (auto calls = engine().phoneService()->getConversationService();
                calls && !calls->getAllConversations().empty()) {
                for (const auto& call : calls->getAllConversations())
                    call->end();
                runFor(2);
                settle();
            }
        releaseWindows();
        startClean();
        // The call panel gathers its commands in its actions menu.
        setFeatures({{"call_panel_dropdown", true}});
        launch();
        if (state == MenuState::LoginView)
            return;
        signIn("alice", "wonderland");
        letTheEngineAnswer();
        runFor(1);
        settle();
        ASSERT_EQ(view(), "mainView");
        if (state == MenuState::OneCall) {
            Scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob Baker");
            runFor(1);
            settle();
            // Control-N answers, as the Calls menu's Answer would.
            screen->key(U'n', platform::ControlKeyMask);
            runFor(2);
            settle();
            ASSERT_EQ(CallModuleController::sharedController().panels().size(), 1u);
        }
        if (state == MenuState::ChatInFront) {
            Scenario().incomingMessage("sip:carol@sip.lumiq.example", "Hello", "Carol Cole");
            runFor(1);
            settle();
            ASSERT_FALSE(controller().imWindowControllers().empty());
            auto* chat =
                dynamic_cast<IMWindowController*>(controller().imWindowControllers()[0].get());
            ASSERT_NE(chat, nullptr);
            chat->window()->makeKeyAndOrderFront(nullptr);
            settle();
            ASSERT_TRUE(chat->window()->isKeyWindow());
        }
    }

    // The windows the restart does not take down by itself.
    void releaseWindows() {
        Menu::setTrackingHook({});
        platform::Alert::setPresentationHook({});
        AppController::setURLOpener(nullptr);
        if (AutoUpdateController* update = AutoUpdateController::sharedAutoUpdateController())
            update->close(nullptr);
        AboutPanelController::releaseSharedInstance();
        FeedbackWindowController::releaseSharedFeedbackWindowController();
        IMArchiveWindowController::close();
        ChatRoomListWindowController::releaseSharedChatRoomListWindowController();
        WorkgroupWindowController::releaseSharedController();
        ConnectInviteFriendsWindowController::releaseSharedInviteWindowController();
        // The video display a choice turned on would stay up into the next start.
        VideoWindow::sharedVideoWindowRelease();
        // So would a broadcast window, into the next test of the suite sharing this process,
        // where it would enable "Bring All to Front" in the first round only.
        IMBroadcastWindowController::closeAll();
    }

    // A menu and the click that opens it; a title behind the menu bar's chevron is chosen from
    // the chevron's list first.
    struct Opener {
        std::string name;
        std::function<void()> click;
        std::string chevronTitle = {};
    };
    static constexpr std::string_view kChevron = "\u00BB";
    // Answers true when the menu is the chevron's list, having chosen the title from it.
    static bool passChevron(Menu& menu, const Opener& opener) {
        if (opener.chevronTitle.empty() || menu.title() != kChevron)
            return false;
        const long index = menu.indexOfItemWithTitle(opener.chevronTitle);
        const auto frame = menu.frameOfItemAtIndex(index);
        if (!frame) {
            ADD_FAILURE() << opener.chevronTitle << " is not behind the chevron";
            menu.cancelTracking();
            return true;
        }
        for (auto type : {platform::EventType::LeftMouseDown, platform::EventType::LeftMouseUp})
            app().postEvent(
                platform::Event::mouseEvent(type, frame->center(), 0, menu.trackingWindow()),
                false);
        return true;
    }

    static ContactListController* contactList() {
        return FunctionModuleController::sharedController().contactList();
    }
    // The first row of the contact list that shows a contact (or a group).
    static long firstRow(bool group) {
        auto* list = contactList();
        if (!list)
            return -1;
        auto& outline = list->contactOutlineView();
        for (long row = 0; row < outline.numberOfRows(); ++row) {
            const auto item = outline.itemAtRow(row);
            const bool isGroup = std::dynamic_pointer_cast<OVEntity>(item) != nullptr;
            const bool isContact = std::dynamic_pointer_cast<ContactWithGroup>(item) != nullptr;
            if (group ? isGroup : isContact)
                return row;
        }
        return -1;
    }

    // The menus of the state, found anew after each restart (their views are new).
    std::vector<Opener> openers(MenuState state) {
        std::vector<Opener> found;
        for (const auto& slot : bar()->slots()) {
            if (slot.kind != platform::MenuBarView::SlotKind::Title)
                continue;
            const std::string title = slot.item->title();
            found.push_back({"menu bar: " + title, [this, title] {
                                 for (const auto& now : bar()->slots())
                                     if (now.kind == platform::MenuBarView::SlotKind::Title &&
                                         now.item->title() == title)
                                         screen->click(window(), bar()->convertPointToView(
                                                                     now.frame.center(), nullptr));
                             }});
        }
        // A title behind the chevron opens its menu from the chevron's list as a submenu
        // there (the menu bar's own tests walk that list); here it opens as the bar opens a
        // hidden title's menu, below the chevron, so that its items are walked from its top.
        for (MenuItem* hidden : bar()->overflowItems()) {
            const std::string title = hidden->title();
            found.push_back({"menu bar: " + title, [title] {
                                 for (MenuItem* now : bar()->overflowItems())
                                     if (now->title() == title)
                                         bar()->openMenuOfItem(now);
                             }});
        }
        if (state == MenuState::LoginView)
            return found;

        auto& toolbar = ToolbarController::sharedController();
        const auto clickable = [](platform::View* view) {
            if (!view || !view->window() || view->isHiddenOrHasHiddenAncestor())
                return false;
            auto* control = dynamic_cast<platform::Control*>(view);
            return !control || control->isEnabled();
        };
        if (clickable(&toolbar.status()))
            found.push_back({"toolbar: availability", [this] {
                                 click(ToolbarController::sharedController().status());
                             }});
        for (long tag : {long(ToolbarController::accountsTag), long(ToolbarController::moreTag)})
            if (clickable(toolbar.button(tag)))
                found.push_back({"toolbar: button " + std::to_string(tag), [this, tag] {
                                     click(*ToolbarController::sharedController().button(tag));
                                 }});

        for (bool group : {false, true}) {
            if (firstRow(group) < 0)
                continue;
            found.push_back(
                {group ? "group row" : "contact row", [this, group] {
                     auto& outline = contactList()->contactOutlineView();
                     const long row = firstRow(group);
                     outline.scrollRowToVisible(row);
                     settle();
                     const platform::Point at =
                         outline.convertPointToView(outline.rectOfRow(row).center(), nullptr);
                     screen->moveMouse(*outline.window(), at);
                     screen->rightClick(*outline.window(), at);
                 }});
        }
        if (state == MenuState::OneCall) {
            const auto& panels = CallModuleController::sharedController().panels();
            EXPECT_TRUE(!panels.empty() && clickable(panels.front()->outlets().actionMenuButton.get()))
                << "the call panel shows its actions button";
            found.push_back({"call panel", [this] {
                                 const auto& panels = CallModuleController::sharedController().panels();
                                 if (!panels.empty() && panels.front()->outlets().actionMenuButton)
                                     click(*panels.front()->outlets().actionMenuButton);
                             }});
        }
        return found;
    }

    // Items that the menu offers enabled, submenus walked, as the menu shows them open.
    static void collect(Menu& menu, std::vector<long> prefix, std::vector<ItemPath>& out,
                        std::vector<std::string>& emptyMenus, const std::string& where) {
        long shown = 0;
        for (long i = 0; i < menu.numberOfItems(); ++i) {
            MenuItem& item = *menu.itemAtIndex(i);
            if (!Menu::showsItem(item) || item.isSeparatorItem())
                continue;
            ++shown;
            if (!item.isEnabled())
                continue;
            std::vector<long> path = prefix;
            path.push_back(i);
            if (item.submenu()) {
                item.submenu()->update();
                collect(*item.submenu(), path, out, emptyMenus, where + " > " + item.title());
            } else {
                out.push_back({path, item.title(), item.state() == platform::OnState});
            }
        }
        if (shown == 0)
            emptyMenus.push_back(where);
    }

    // Chooses the item: a click on its row; inside a submenu, the pointer over the parent's
    // row opens it, the arrow keys go down to the item and Return chooses it.
    static void choose(Menu& menu, const ItemPath& path) {
        platform::Window* shown = menu.trackingWindow();
        ASSERT_NE(shown, nullptr);
        const auto frame = menu.frameOfItemAtIndex(path.indices.front());
        ASSERT_TRUE(frame);
        const platform::Point center = frame->center();
        if (path.indices.size() == 1) {
            for (auto type : {platform::EventType::LeftMouseDown, platform::EventType::LeftMouseUp})
                app().postEvent(platform::Event::mouseEvent(type, center, 0, shown), false);
            return;
        }
        app().postEvent(
            platform::Event::mouseEvent(platform::EventType::MouseMoved, center, 0, shown), false);
        Menu* level = menu.itemAtIndex(path.indices.front())->submenu().get();
        for (std::size_t depth = 1; depth < path.indices.size(); ++depth) {
            level->update();
            long downs = 1;
            for (long i = 0; i < path.indices[depth]; ++i) {
                const MenuItem& item = *level->itemAtIndex(i);
                if (!item.isSeparatorItem() && Menu::showsItem(item) && item.isEnabled())
                    ++downs;
            }
            const auto key = [&](char32_t c) {
                app().postEvent(platform::Event::keyEvent(platform::EventType::KeyDown,
                                                          platform::utf8FromCodePoint(c), 0, shown),
                                false);
            };
            for (long i = 0; i < downs; ++i)
                key(platform::DownArrowFunctionKey);
            if (depth + 1 < path.indices.size()) {
                key(platform::RightArrowFunctionKey);
                level = level->itemAtIndex(path.indices[depth])->submenu().get();
            } else {
                key(U'\r');
            }
        }
    }

    // What the program shows and keeps, as far as the menus' commands reach.
    std::string fingerprint() const {
        std::string out = view() + "|";
        for (platform::Window* w : app().windows())
            if (w->isVisible() && w->level() < platform::PopUpMenuWindowLevel)
                out += std::to_string(w->windowNumber()) + (w->isKeyWindow() ? "*" : "") + ",";
        const platform::Window& main = window();
        out += "|" + platform::stringFromRect(main.frame()) + "|" +
               std::to_string(static_cast<int>(main.level())) + (main.isMiniaturized() ? "m" : "") +
               (main.toolbar() && main.toolbar()->isVisible() ? "t" : "") +
               (app().isHidden() ? "h" : "") + (app().isTerminated() ? "q" : "");
        if (platform::Window* key = app().keyWindow())
            out += "|fr" + std::to_string(reinterpret_cast<std::uintptr_t>(key->firstResponder()));
        out += "|mainfr" + std::to_string(reinterpret_cast<std::uintptr_t>(main.firstResponder()));
        out += "|" + platform::UserDefaults::standardUserDefaults().dictionaryRepresentation()
                         .description();
        if (auto phone = engine().phoneService()) {
            out += std::string("|") + (phone->micMuted() ? "M" : "") +
                   (phone->speakerMuted() ? "S" : "");
            // The call options of the Phone menu and the toolbar.
            if (auto calls = phone->getConversationService())
                out += std::string("|opt") + (calls->anonymous() ? "A" : "") +
                       (calls->autoAnswer() ? "a" : "") + (calls->lettersToNumbers() ? "L" : "") +
                       (calls->usingDeskphone() ? "D" : "");
            if (auto calls = phone->getConversationService())
                for (const auto& call : calls->getAllConversations())
                    out += "|call" + std::to_string(call->connectionStatus()) +
                           (call->isHoldingLocally() ? "h" : "") +
                           (call->canStopRecording() ? "r" : "");
        }
        if (auto* network = Scenario(engine()).network())
            out += "|n" + std::to_string(network->requests().size());
        out += "|p" + std::to_string(platform::Pasteboard::generalPasteboard().changeCount());
        out += "|im" + std::to_string(controller().imWindowControllers().size());
        // The function tab in front and what the History tab lists.
        if (auto* tabs = FunctionModuleController::sharedController().tabView())
            if (auto* selected = tabs->selectedTabViewItem())
                out += "|tab" + selected->identifier();
        if (auto* history = HistoryListController::sharedHistoryListController())
            out += "|history" + history->filterTextField()->stringValue();
        // The contacts' favourite and alert marks.
        if (engine().started())
            if (auto contacts = engine().phoneService()->getContactManager()) {
                out += "|marks";
                for (const auto& contact : contacts->allContacts()) {
                    const auto alert = contact->getFieldByName(OVField::fieldAlertEnabled);
                    out += contact->favourite() ? "F" : "-";
                    out += alert && alert->valueStr() == OVField::fieldValueTrue ? "A" : "-";
                }
            }
        for (const auto& tab : FunctionModuleController::sharedController().shownTabs())
            out += "|tab " + tab;
        // The contact list as shown: its rows, their order and heights.
        if (ContactListController* list = contactList()) {
            const auto& outline = list->contactOutlineView();
            out += "|rows";
            for (long row = 0; row < outline.numberOfRows(); ++row)
                out += " " +
                       std::to_string(reinterpret_cast<std::uintptr_t>(outline.itemAtRow(row).get())) +
                       ":" + std::to_string(static_cast<int>(outline.rectOfRow(row).height()));
        }
        return out;
    }

    // Listens to what the program announces, the menus' own traffic left out.
    void listen() {
        announced = 0;
        announcedNames.clear();
        platform::NotificationCenter::defaultCenter().addObserver(
            this, "", nullptr, [this](const platform::Notification& n) {
                if (n.name.rfind("NS", 0) == 0 || n.name == MenuUpdateContactList ||
                    n.name == ContextMenuUpdateContactList)
                    return;
                ++announced;
                announcedNames += n.name + " ";
            });
        listening = true;
    }
    void forgetObservers() {
        if (listening)
            platform::NotificationCenter::defaultCenter().removeObserver(this);
        listening = false;
    }

    // What the choice set going is done; nothing else is let happen (no time passes, so the
    // engine's own timers cannot pass for an effect of the choice).
    static void letTimePass() { settle(); }

    int announced = 0;
    std::string announcedNames;
    bool listening = false;
};

TEST_P(MenuWalkTest, EveryMenuHasItemsAndEveryEnabledItemDoesSomething) {
    const MenuState state = GetParam();
    reach(state);
    if (HasFatalFailure())
        return;
    // Each menu opened and closed again: it shows items, and the round changes nothing, so
    // that a change seen after a choice is the choice's.
    std::vector<std::pair<std::string, ItemPath>> items;
    const std::size_t menuCount = openers(state).size();
    ASSERT_GT(menuCount, 0u);
    for (std::size_t m = 0; m < menuCount; ++m) {
        const Opener opener = openers(state)[m];
        std::vector<std::string> empty;
        bool opened = false;
        std::string open;
        std::vector<ItemPath> found;
        Menu::setTrackingHook([&](Menu& menu) {
            if (passChevron(menu, opener))
                return;
            opened = true;
            open = fingerprint();
            collect(menu, {}, found, empty, opener.name);
            listen();
            menu.cancelTracking();
        });
        opener.click();
        Menu::setTrackingHook({});
        letTimePass();
        EXPECT_TRUE(opened) << nameOf(state) << ": " << opener.name << " opened no menu";
        EXPECT_TRUE(empty.empty()) << nameOf(state) << ": empty menu " << empty.front();
        EXPECT_EQ(fingerprint(), open) << nameOf(state) << ": " << opener.name;
        EXPECT_EQ(announced, 0) << nameOf(state) << ": " << opener.name << ": " << announcedNames;
        forgetObservers();
        for (auto& path : found)
            items.emplace_back(opener.name, path);
    }

    ASSERT_FALSE(items.empty());
    for (const auto& entry : items) {
        const std::string& menuName = entry.first;
        const ItemPath& path = entry.second;
        SCOPED_TRACE(std::string(nameOf(state)) + ": " + menuName + " > " + path.title);
        reach(state);
        if (HasFatalFailure())
            return;
        int alerts = 0;
        int urls = 0;
        platform::Alert::setPresentationHook([&alerts](platform::Alert& alert) {
            ++alerts;
            // The last button, by convention the one that cancels.
            alert.pressButtonForTesting(alert.buttons().empty() ? 0 : alert.buttons().size() - 1);
        });
        AppController::setURLOpener([&urls](const std::string&) { ++urls; });
        Opener opener;
        for (const auto& candidate : openers(state))
            if (candidate.name == menuName)
                opener = candidate;
        ASSERT_TRUE(opener.click);
        bool reached = false;
        std::string before;
        Menu::setTrackingHook([&](Menu& menu) {
            if (passChevron(menu, opener))
                return;
            // The same item as the first time, at the end of the same way.
            MenuItem* item = nullptr;
            Menu* level = &menu;
            for (long index : path.indices) {
                item = level ? level->itemAtIndex(index) : nullptr;
                if (!item)
                    break;
                if (item->submenu()) {
                    level = item->submenu().get();
                    level->update();
                }
            }
            reached = item && item->title() == path.title && item->isEnabled();
            before = fingerprint();
            listen();
            if (reached)
                choose(menu, path);
            else
                menu.cancelTracking();
        });
        opener.click();
        Menu::setTrackingHook({});
        letTimePass();
        EXPECT_TRUE(reached) << "the menu changed between two openings";
        const bool changed = fingerprint() != before || announced > 0 || alerts > 0 || urls > 0;
        // Bringing all to front raises the program's windows over other programs': nothing
        // inside the program shows it (it is enabled only with a window besides the main one).
        // A choice already made (its check mark shows, as the current sorting does) may be
        // chosen again to no effect.
        if (path.title != "Bring All to Front" && !path.ticked)
            EXPECT_TRUE(changed) << "the item did nothing";
        forgetObservers();
    }
}

INSTANTIATE_TEST_SUITE_P(States, MenuWalkTest,
                         ::testing::Values(MenuState::LoginView, MenuState::MainView,
                                           MenuState::OneCall, MenuState::ChatInFront),
                         [](const ::testing::TestParamInfo<MenuState>& info) {
                             std::string name = nameOf(info.param);
                             std::erase_if(name, [](char c) { return c == ' '; });
                             return name;
                         });

} // namespace
} // namespace app_test

#include "app/calls/VideoWindow.h"
#include "platform/kit/Screen.h"
#include "app/contacts/ContactContentController.h"
#include "app/contacts/ContactEditorController.h"
#include "app/contacts/ContactOperations.h"
#include "engine/OVContactManager.h"

namespace app_test {
namespace {

// The Window menu's Zoom, by the menu bar: the main window fills the screen's visible area,
// and the second Zoom puts it back where the user had it.
TEST_F(MenusTest, ZoomFillsTheVisibleAreaAndZoomAgainRestores) {
    signInAs("alice", "wonderland");
    const platform::Rect before = window().frame();
    const platform::Rect visible = window().screen()->visibleFrame();
    ASSERT_NE(before, visible);
    EXPECT_TRUE(enabled("performZoom:"));
    chooseFromBar("Window", "Zoom");
    runFor(1);
    settle();
    const platform::Rect zoomed = window().frame();
    EXPECT_TRUE(visible.containsRect(zoomed)) << platform::stringFromRect(zoomed);
    EXPECT_GT(zoomed.height(), before.height()) << platform::stringFromRect(zoomed);
    EXPECT_NEAR(zoomed.maxY(), visible.maxY(), 0.5) << "up to the top of the visible area";

    chooseFromBar("Window", "Zoom");
    runFor(1);
    settle();
    EXPECT_EQ(window().frame(), before);
}

// Control-W closes the window the user works in through the Window menu's Close Window,
// whatever window that is; Escape closes the About panel and the video window.
TEST_F(MenusTest, ControlWClosesTheKeyWindowAndEscapeClosesPanels) {
    signInAs("alice", "wonderland");
    const std::vector<std::string> shown = chooseFromBar("Window", "");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Close Window"), shown.end());

    chooseFromBar("View", "Message Archive");
    platform::Window* archive = IMArchiveWindowController::sharedIMArchiveWindowController().window();
    ASSERT_TRUE(archive->isVisible());
    archive->makeKeyAndOrderFront(nullptr);
    screen->key(U'w', platform::CommandKeyMask);
    settle();
    EXPECT_FALSE(archive->isVisible());

    for (char32_t key : {U'w', U'\x1b'}) {
        chooseFromBar("Lumiq", menus().applicationMenu->itemAtIndex(0)->title());
        auto& about = AboutPanelController::sharedInstance();
        if (!about.panelToDisplay || !about.panelToDisplay->isVisible()) {
            ADD_FAILURE() << "About did not open";
            break;
        }
        about.panelToDisplay->makeKeyAndOrderFront(nullptr);
        screen->key(key, key == U'w' ? platform::CommandKeyMask : 0);
        settle();
        EXPECT_FALSE(about.panelToDisplay->isVisible()) << static_cast<int>(key);
    }

    auto& video = VideoWindow::sharedVideoWindow();
    video.makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(video.isVisible());
    screen->key(U'\x1b');
    settle();
    EXPECT_FALSE(video.isVisible());
    VideoWindow::sharedVideoWindowRelease();

    // The main window closes as with its close button (it hides), and the menu reopens it.
    window().makeKeyAndOrderFront(nullptr);
    screen->key(U'w', platform::CommandKeyMask);
    settle();
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(app().sendAction("showMainWindow:", nullptr, nullptr));
    EXPECT_TRUE(window().isVisible());
}

// Tab and Shift+Tab walk a window's fields in reading order where the window set no order of
// its own: the contact editor's name fields and back.
TEST_F(MenusTest, TabAndShiftTabMoveThroughAWindowsFields) {
    signInAs("alice", "wonderland");
    auto manager = engine().phoneService()->getContactManager();
    std::shared_ptr<OVEntity> family;
    for (const auto& group : manager->getVeyraRoot()->entitiesAll())
        if (group->displayName() == "Family")
            family = group;
    ASSERT_TRUE(family);
    ContactOperations::instance().addNewContactToGroup(
        platform::Value(std::static_pointer_cast<platform::Object>(family)));
    settle();
    ASSERT_FALSE(ContactEditorController::openControllers().empty());
    auto& editor = *ContactEditorController::openControllers().back();
    platform::Window& w = editor.window();
    w.makeKeyAndOrderFront(nullptr);
    auto& source = *editor.sources().at(0);
    platform::TextField& first = source.firstNameField();
    platform::TextField& last = source.lastNameField();
    click(first);
    const auto editing = [&w](platform::TextField& field) {
        auto* responder = w.firstResponder();
        return responder == &field || (field.currentEditor() && responder == field.currentEditor());
    };
    ASSERT_TRUE(editing(first));
    screen->typeText("Ann");
    screen->key(U'\t');
    EXPECT_TRUE(editing(last)) << "Tab goes on to the last name";
    EXPECT_EQ(first.stringValue(), "Ann") << "and keeps what was typed";
    screen->key(U'\t', platform::ShiftKeyMask);
    EXPECT_TRUE(editing(first)) << "Shift+Tab comes back";
    // Round the whole window and back to where it started.
    int steps = 0;
    do {
        screen->key(U'\t');
        ++steps;
    } while (!editing(first) && steps < 50);
    EXPECT_TRUE(editing(first)) << "the loop closes";
    EXPECT_GT(steps, 1);
    editor.window().close();
}

} // namespace
} // namespace app_test

namespace app_test {
namespace {

// Call needs something entered in the call field, Redial a call made before, Start Conference
// a conference focus and a free line: each is enabled exactly when choosing it places a call.
TEST_F(MenusTest, CallRedialAndConferenceAreEnabledOnlyWithSomethingToCall) {
    signInAs("alice", "wonderland");
    runFor(1);
    settle();
    auto calls = engine().phoneService()->getConversationService();
    const auto history = engine().phoneService()->getCallHistoryService();
    EXPECT_FALSE(enabled("placeCall:")) << "nothing entered";
    EXPECT_EQ(enabled("redial:"), !history->redialHistoryItems().empty());
    EXPECT_TRUE(enabled("startFocusConference:")) << "the demo configures a focus";

    // Something typed: Call places it.
    QXSearchField* field = PrimaryModuleController::sharedController().getCallEntryField();
    ASSERT_NE(field, nullptr);
    typeInto(*field, "5550100");
    settle();
    EXPECT_TRUE(enabled("placeCall:"));
    chooseFromBar("Calls", "Call");
    runFor(1);
    settle();
    ASSERT_EQ(calls->getAllConversations().size(), 1u);
    EXPECT_FALSE(enabled("placeCall:")) << "the field emptied with the call";
    calls->getAllConversations().front()->end();
    runFor(2);
    settle();

    // The number called is there to redial now; choosing Redial calls it again.
    ASSERT_FALSE(history->redialHistoryItems().empty());
    EXPECT_TRUE(enabled("redial:"));
    const std::size_t before = calls->getAllConversations().size();
    chooseFromBar("Calls", "Redial");
    runFor(1);
    settle();
    EXPECT_GT(calls->getAllConversations().size(), before);

    // The call field's drop-down lists the calls made; picking one calls it again.
    for (const auto& call : calls->getAllConversations())
        call->end();
    runFor(2);
    settle();
    platform::Menu dropDown("");
    PrimaryModuleController::sharedController().dropDownMenuWillShowMenu(*field, dropDown);
    ASSERT_GT(dropDown.numberOfItems(), 0);
    EXPECT_NE(dropDown.itemAtIndex(0)->title().find("5550100"), std::string::npos);
    const std::size_t beforePick = calls->getAllConversations().size();
    dropDown.performActionForItemAtIndex(0);
    runFor(1);
    settle();
    EXPECT_GT(calls->getAllConversations().size(), beforePick);
}

// Without a conference focus in the configuration there is nothing to start.
TEST_F(MenusTest, StartConferenceNeedsAConferenceFocus) {
    useConfiguration("conferenceFocusAddress", Value(""));
    signInAs("alice", "wonderland");
    runFor(1);
    settle();
    EXPECT_FALSE(enabled("startFocusConference:"));
}

// The Phone menu switches the call options the toolbar switches, each item showing the
// option's state, and the video display item saying what choosing it does.
TEST_F(MenusTest, ThePhoneMenuSwitchesCallOptionsAndShowsTheirState) {
    signInAs("alice", "wonderland");
    runFor(1);
    settle();
    auto calls = engine().phoneService()->getConversationService();
    // The menu as the bar opens it: each shown item's title, state and whether it can be chosen.
    struct Shown {
        bool on = false, enabled = false;
    };
    auto open = [&](std::string_view choose = {}) {
        std::map<std::string, Shown> shown;
        const std::string wanted(choose);
        Menu::setTrackingHook([&](Menu& menu) {
            for (const auto& item : menu.itemArray())
                if (!item->isSeparatorItem())
                    shown[item->title()] = {item->state() == platform::OnState, item->isEnabled()};
            if (MenuItem* item = wanted.empty() ? nullptr : menu.itemWithTitle(wanted))
                menu.finishTrackingWithItem(item);
            else
                menu.cancelTracking();
        });
        bar()->openMenuOfItem(menus().appMenu->itemWithTitle("Phone"));
        Menu::setTrackingHook({});
        settle();
        return shown;
    };

    auto shown = open();
    ASSERT_TRUE(shown.count("Turn on video display"));
    EXPECT_FALSE(shown["Anonymous Calling"].on);
    EXPECT_TRUE(shown["Anonymous Calling"].enabled);
    EXPECT_FALSE(shown["Use Desk Phone"].enabled) << "no desk phone to subscribe to";

    // Each option flips the engine's switch and the next opening shows it ticked.
    const std::pair<std::string, std::function<bool()>> options[] = {
        {"Anonymous Calling", [&] { return calls->anonymous(); }},
        {"Auto Answer", [&] { return calls->autoAnswer(); }},
        {"Letters to Digits", [&] { return calls->lettersToNumbers(); }},
    };
    for (const auto& [title, engineState] : options) {
        const bool before = engineState();
        open(title);
        EXPECT_NE(engineState(), before) << title;
        EXPECT_EQ(open()[title].on, engineState()) << title;
    }

    // The video display comes and goes, and the item says which it will do.
    open("Turn on video display");
    ASSERT_TRUE(VideoWindow::videoWindowExist());
    EXPECT_TRUE(VideoWindow::sharedVideoWindow().isVisible());
    shown = open("Turn off video display");
    EXPECT_TRUE(shown.count("Turn off video display"));
    EXPECT_FALSE(VideoWindow::sharedVideoWindow().isVisible());
    EXPECT_TRUE(open().count("Turn on video display"));
    VideoWindow::sharedVideoWindowRelease();
}

} // namespace
} // namespace app_test

namespace app_test {
namespace {

// A contact clicked in a list that shows a search (the favourites, the contacts filtered) stays
// selected when the list is built again, as a presence or a contact change does every few
// seconds, and the Actions menu opened from the bar offers it then.
TEST_F(MenusTest, TheActionsMenuOffersAContactClickedInASearchedListAfterItsRefresh) {
    signInAs("alice", "wonderland");
    runFor(1);
    settle();
    const auto contactAt = [](const char* address) {
        const auto found =
            engine().phoneService()->getContactManager()->lookup("", address, "");
        return found.empty() ? nullptr : found.front();
    };
    const auto change = [&](const char* address, bool favourite) {
        auto contact = contactAt(address);
        ASSERT_NE(contact, nullptr) << address;
        contact->setFavourite(favourite);
        contact->saveCommand();
        runFor(0.5);
        settle();
    };
    change("sip:dave@sip.lumiq.example", true);
    auto& tabs = FunctionModuleController::sharedController();
    ContactListController& contacts = *tabs.contactList();
    struct Case {
        const char* what;
        const char* tab;
        std::function<QXOutlineView&()> outline;
        std::function<int()> rebuilds;
    };
    const std::vector<Case> cases{
        {"favourites", "favourites",
         []() -> QXOutlineView& {
             return FavouritesTabViewController::sharedController()->contactOutlineView();
         },
         [] { return FavouritesTabViewController::sharedController()->rebuildCount(); }},
        {"contacts filtered", "contacts",
         [&]() -> QXOutlineView& { return contacts.contactOutlineView(); },
         [&] { return contacts.rebuildCount(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tabs.displayTab(c.tab, true);
        settle();
        if (std::string_view(c.tab) == "contacts") {
            typeInto(contacts.filterTextBox(), "dave");
            runFor(0.5);
            settle();
        }
        QXOutlineView& outline = c.outline();
        ASSERT_EQ(outline.numberOfRows(), 1);
        screen->click(window(),
                      outline.convertPointToView(outline.rectOfRow(0).center(), nullptr));
        runFor(1);
        settle();
        ASSERT_EQ(window().firstResponder(), &outline);
        ASSERT_EQ(outline.selectedRow(), 0);
        const int before = c.rebuilds();
        change("sip:frank@sip.lumiq.example", true);
        for (int waited = 0; c.rebuilds() == before && waited < 100; ++waited)
            runFor(0.1);
        settle();
        ASSERT_GT(c.rebuilds(), before) << "the list built again";
        EXPECT_EQ(outline.selectedRow(), 0);
        const std::vector<std::string> shown = chooseFromBar("Actions", "");
        EXPECT_NE(std::find(shown.begin(), shown.end(), "Call"), shown.end())
            << ::testing::PrintToString(shown);
        change("sip:frank@sip.lumiq.example", false);
    }
}

// With a contact selected in the contact list that has the keyboard, the Actions menu offers
// what the list's own menu offers for it.
TEST_F(MenusTest, TheActionsMenuOffersTheSelectedContactOfTheFocusedList) {
    signInAs("alice", "wonderland");
    runFor(1);
    settle();
    ContactListController* list = ContactListController::sharedController();
    ASSERT_NE(list, nullptr);
    QXOutlineView& outline = list->contactOutlineView();
    long contactRow = -1;
    for (long row = 0; row < outline.numberOfRows() && contactRow < 0; ++row)
        if (!outline.isExpandable(outline.itemAtRow(row)))
            contactRow = row;
    ASSERT_GE(contactRow, 0) << "a contact in the list";
    outline.selectRow(contactRow, false);
    ASSERT_TRUE(window().makeFirstResponder(&outline));
    const std::vector<std::string> shown = chooseFromBar("Actions", "");
    EXPECT_GT(shown.size(), 1u);
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "No current target"), shown.end());
}

// A key as the menus read it: its character in lower case and its modifiers, Shift included
// for an upper-case key.
struct MenuKey {
    std::string key;
    platform::EventModifierFlags mask = 0;
    auto operator<=>(const MenuKey&) const = default;
};

MenuKey menuKeyOf(const MenuItem& item) {
    MenuKey key{item.keyEquivalent(), item.keyEquivalentModifierMask()};
    if (key.key.size() == 1 && std::isupper(static_cast<unsigned char>(key.key[0]))) {
        key.mask |= platform::ShiftKeyMask;
        key.key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key.key[0])));
    }
    return key;
}

// Every item of the menu and its submenus that shows a key, by that key; an item whose key
// another item already shows goes into `clashes` with both paths.
void collectMenuKeys(const Menu& menu, const std::string& path,
                     std::map<MenuKey, const MenuItem*>& keys, std::vector<std::string>& clashes) {
    for (const auto& item : menu.itemArray()) {
        if (item->isHidden() || item->isSeparatorItem())
            continue;
        if (item->submenu()) {
            collectMenuKeys(*item->submenu(), path + " > " + item->title(), keys, clashes);
            continue;
        }
        if (item->keyEquivalent().empty())
            continue;
        const auto [at, added] = keys.emplace(menuKeyOf(*item), item.get());
        if (!added)
            clashes.push_back(path + " > " + item->title() + " shows the key of " +
                              at->second->title());
    }
}

// The menus' keys checked against the call keys and against each other: every call key
// (Ctrl with the letter; Super gives the same in the main window) is the Calls menu's item of
// that command, no key is shown by two items, and each tab's key in the View menu shows or
// hides its tab as the item says, before the menu was ever opened too.
TEST_F(MenusTest, EveryMenuKeyDoesWhatItsItemSaysAndNoKeyDoesTwoThings) {
    signInAs("alice", "wonderland");
    auto& tabs = FunctionModuleController::sharedController();
    const auto shown = [&tabs](const std::string& identifier) {
        const auto list = tabs.shownTabs();
        return std::find(list.begin(), list.end(), identifier) != list.end();
    };
    const auto selected = [&tabs] {
        const platform::TabViewItem* item =
            tabs.tabView() ? tabs.tabView()->selectedTabViewItem() : nullptr;
        return item ? item->identifier() : std::string();
    };
    ASSERT_TRUE(shown("browser1")) << "the web tab Portal";
    ASSERT_EQ(selected(), "contacts");
    // Ctrl+1 hides Portal although the View menu never opened; the menu then offers to show it.
    screen->key(U'1', platform::CommandKeyMask);
    settle();
    EXPECT_FALSE(shown("browser1"));
    EXPECT_EQ(selected(), "contacts") << "the tab in sight stays";
    const std::vector<std::string> view = chooseFromBar("View", "");
    EXPECT_NE(std::find(view.begin(), view.end(), "Show Portal"), view.end())
        << ::testing::PrintToString(view);
    screen->key(U'1', platform::CommandKeyMask);
    settle();
    EXPECT_TRUE(shown("browser1"));
    EXPECT_EQ(selected(), "browser1") << "a tab shown comes to the front";

    // Each tab item's key, pressed twice: the first does what the item says, the second the
    // opposite, and the tab is where it was.
    // A key rebuilds the menu's tab items: the table is read from the menu first.
    struct TabItem {
        std::string identifier, title;
        MenuKey key;
    };
    std::vector<TabItem> tabItems;
    chooseFromBar("View", "");
    for (const auto& item : menus().viewMenu->itemArray())
        if (const std::string* identifier = item->representedObject().string();
            identifier && !item->keyEquivalent().empty())
            tabItems.push_back({*identifier, item->title(), menuKeyOf(*item)});
    EXPECT_GE(tabItems.size(), 5u) << "Contacts, Favorites, History, Directory and Portal";
    for (const TabItem& item : tabItems) {
        const bool hides = item.title.starts_with("Hide ");
        ASSERT_EQ(shown(item.identifier), hides) << item.title;
        const auto press = [&] {
            const char32_t c = static_cast<unsigned char>(item.key.key[0]);
            screen->key((item.key.mask & platform::ShiftKeyMask) ? std::toupper(c) : c,
                        item.key.mask);
            settle();
        };
        press();
        EXPECT_EQ(shown(item.identifier), !hides) << item.title << " by its key";
        press();
        EXPECT_EQ(shown(item.identifier), hides) << item.title << " by its key, again";
    }

    std::map<MenuKey, const MenuItem*> keys;
    std::vector<std::string> clashes;
    chooseFromBar("View", "");
    collectMenuKeys(*menus().appMenu, "", keys, clashes);
    EXPECT_TRUE(clashes.empty()) << ::testing::PrintToString(clashes);

    // The main window's call keys: each letter is the Calls menu's key for the same command.
    const std::map<char, std::string> callKeys = {{'d', "declineIncomingCall:"},
                                                  {'e', "hangUpOrEndTransferActiveCall:"},
                                                  {'h', "toggleHoldActiveCall:"},
                                                  {'m', "toggleMicMute:"},
                                                  {'n', "answerIncomingCall:"},
                                                  {'p', "placeCall:"},
                                                  {'r', "redial:"},
                                                  {'t', "performTransferActiveCall:"},
                                                  {'9', "openTroubleshootingAudioTab:"}};
    for (const auto& [letter, action] : callKeys) {
        const auto found = keys.find(MenuKey{std::string(1, letter), platform::CommandKeyMask});
        if (letter == '9') {
            // The audio pane's key has no menu item; no item takes it either.
            EXPECT_TRUE(found == keys.end() || found->second->action() == action);
            continue;
        }
        ASSERT_NE(found, keys.end()) << "Ctrl+" << letter << " shown by no menu item";
        EXPECT_EQ(found->second->action(), action) << "Ctrl+" << letter;
    }
}

// Ctrl+N answers the call that rings back, Ctrl+H holds it and takes it off hold, Ctrl+M
// mutes it and Ctrl+E ends it; the program is never hidden or minimised by them, and a held
// Ctrl+H acts once.
TEST_F(MenusTest, TheCallKeysActOnTheCallAndAHeldKeyActsOnce) {
    signInAs("alice", "wonderland");
    runFor(1);
    auto& calls = CallModuleController::sharedController();
    click(*PrimaryModuleController::sharedController().getCallEntryField());
    screen->typeText("callme");
    screen->key(U'\r');
    const auto ringing = [&]() -> std::shared_ptr<Conversation> {
        for (const auto& panel : calls.panels())
            if (auto call = panel->conversation(); call && call->isIncoming() && call->isRinging())
                return call;
        return nullptr;
    };
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ringing() != nullptr; }, 15))
        << "Call Me rings back";
    const auto call = ringing();
    // A click on the panel first: the keys still reach the call.
    click(*calls.panels().front()->conversationView());
    screen->key(U'n', platform::CommandKeyMask);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return call->isEstablished(); }, 5));
    settle();

    screen->key(U'h', platform::CommandKeyMask);
    runFor(1);
    EXPECT_TRUE(call->isHoldingLocally());
    screen->keyDown(U'h', platform::CommandKeyMask, true);
    screen->keyDown(U'h', platform::CommandKeyMask, true);
    runFor(1);
    EXPECT_TRUE(call->isHoldingLocally()) << "a held key does not repeat the command";
    screen->key(U'h', platform::CommandKeyMask);
    runFor(1);
    EXPECT_FALSE(call->isHoldingLocally());

    screen->key(U'm', platform::CommandKeyMask);
    settle();
    EXPECT_TRUE(engine().phoneService()->micMuted());
    EXPECT_FALSE(app().isHidden());
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(window().isMiniaturized());

    screen->key(U'e', platform::CommandKeyMask);
    runFor(1);
    settle();
    EXPECT_FALSE(call->isLive());
}

} // namespace
} // namespace app_test
