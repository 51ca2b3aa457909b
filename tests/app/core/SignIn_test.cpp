/*
 * Drives the application from launch through the login view to the main view and checks each way
 * that road can branch: failed and cancelled sign-ins, a forced logout, quitting, the no-login
 * path, an engine that cannot initialise or start, contact migration, the intro video, the
 * diagnostic-logging notice and where the user name shows. Every test uses the SignInTest fixture:
 * it launches, types credentials through the headless screen and advances the manual clock with
 * runFor or letTheEngineAnswer. Tests that loop over cases call startClean at the top of each pass
 * so defaults and the settings folder from one case do not reach the next. Alerts are caught
 * through Alert's presentation hook, which either answers them or keeps them for the test to
 * inspect.
 */
#include "app/core/SignInTestSupport.h"
#include "app/main_window/ToolbarController.h"
#include "app/troubleshooting/TrsDiagnosticController.h"
#include "engine/PhoneService.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "support/Notifications.h"
#include "platform/graphics/Image.h"
#include "widgets/QXScalableButton.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace app_test {
namespace {

using platform::Value;

// What the warning dialog of a phone that cannot start said, and whether the application had
// already gone when it was shown.
struct ShownAlert {
    std::string message;
    std::string information;
    platform::AlertStyle style = platform::AlertStyle::Warning;
    // Sampled at the moment the alert is presented, so a test can tell whether the warning came
    // before the application terminated or after it.
    bool terminatedBefore = false;
};

// Answers every application-modal alert with its first button, keeping what it showed.
std::vector<ShownAlert>& answerModalAlertsWithOK() {
    // Static so the capture-free hook can reach it; the returned reference outlives the call, and
    // clear() empties what an earlier test recorded.
    static std::vector<ShownAlert> shown;
    shown.clear();
    platform::Alert::setPresentationHook([](platform::Alert& alert) {
        // Sheets are left alone: only application-modal alerts are recorded and answered, so any
        // sheet stays up for the test to handle.
        if (alert.window() && alert.window()->isSheet())
            return;
        shown.push_back({alert.messageText(), alert.informativeText(), alert.alertStyle(),
                         platform::Application::sharedApplication().isTerminated()});
        // Pressing the first button ends the modal run; without it, launch() or the sign-in would
        // stay inside the alert.
        alert.pressButtonForTesting(0);
    });
    return shown;
}

TEST_F(SignInTest, TypedCredentialsLeadFromTheLoginViewToTheMainView) {
    launch();
    ASSERT_EQ(view(), "login");
    // No window setting has been saved yet, so this start counts as a first run; the restart at
    // the end of the test checks the opposite case.
    EXPECT_EQ(engine().phoneService()->defaultPhoneApplicationRequests(), 1)
        << "a first run asks to become the default phone application";
    // Recording begins after launch, so only what the sign-in posts is counted, and the order
    // checked below is the order of posting.
    auto& posted = recordNotifications({ApplicationNotification, "PhoneServiceStarted"});

    signIn("alice", "wonderland");
    EXPECT_TRUE(login().loggingIn());
    letTheEngineAnswer();

    EXPECT_TRUE(engine().started());
    EXPECT_EQ(engine().phoneService()->userName(), "alice");
    EXPECT_EQ(view(), "mainView");
    EXPECT_TRUE(window().isVisible());
    ASSERT_EQ(posted, (std::vector<std::string>{std::string(ApplicationNotification),
                                                "PhoneServiceStarted"}));
    // postedUserInfo runs parallel to posted, so index 0 is the userInfo of
    // ApplicationNotification.
    EXPECT_TRUE(postedUserInfo()[0][ApplicationReady].boolValue());
    EXPECT_TRUE(controller().isLoggedIn());
    EXPECT_EQ(controller().loginController(), nullptr) << "the login view is discarded";
    EXPECT_EQ(window().indexOfViewNamed("login"), -1);
    EXPECT_EQ(PrimaryModuleController::sharedController().setupCount(), 1);
    EXPECT_TRUE(CallModuleController::sharedController().hasServices());
    EXPECT_EQ(AdvertisementModuleController::sharedController().setupCount(), 1);
    EXPECT_EQ(FunctionModuleController::sharedController().setupCount(), 1);
    EXPECT_EQ(ToolbarController::sharedController().setupCount(), 1);
    EXPECT_EQ(ToolbarController::sharedController().displayName(), "alice")
        << "the running engine announces the signed-in name";
    EXPECT_EQ(ToolbarController::sharedController().username()->stringValue(), "alice");

    // The toasts listen from now on: an incoming call shows one.
    Scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob Baker");
    // One second of the manual clock lets the simulated incoming call reach the controller and
    // raise its toast.
    runFor(1.0);
    EXPECT_EQ(controller().toastWindowControllers().size(), 1u);

    // A restart where the window has saved its place is no first run.
    window().saveUserSetting();
    // startOver keeps the defaults file, so the window setting saved just above is read again and
    // launch() does not ask to become the default phone application.
    startOver();
    launch();
    EXPECT_EQ(engine().phoneService()->defaultPhoneApplicationRequests(), 0);
}

TEST_F(SignInTest, AFailedSignInShowsTheReasonInTheLoginView) {
    const struct {
        const char* name;
        const char* user;
        const char* password;
        // When empty, no failure is armed and the simulated engine itself rejects the wrong
        // password or the unknown user.
        std::optional<std::pair<OVLoginFailureReason, std::string>> scenario;
        std::string shown;
    } cases[] = {
        {"the engine's own message", "alice", "wonderland",
         std::pair{OVLoginFailureReason::loginFailureServerRejected,
                   std::string("Account suspended, call the help desk")},
         "Account suspended, call the help desk"},
        {"wrong password", "alice", "queen", std::nullopt,
         "Your login credentials were rejected by the server."},
        {"unknown user", "mallory", "secret", std::nullopt,
         "Your login credentials were rejected by the server."},
        {"server unreachable", "alice", "wonderland",
         std::pair{OVLoginFailureReason::loginFailureServerUnreachable, std::string()},
         "The login server is not reachable, please try again later."},
        {"no reason given", "alice", "wonderland",
         std::pair{OVLoginFailureReason::loginFailureUnknown, std::string()},
         "An unknown error occured, please try again later"},
    };
    for (const auto& c : cases) {
        // Each case starts from a first start, so the previous case's failed login view and
        // defaults do not leak into this one.
        startClean();
        launch();
        // The failure is armed before signIn so it applies to the very login request this case
        // sends.
        if (c.scenario)
            Scenario().failNextLogin(c.scenario->first, c.scenario->second);

        signIn(c.user, c.password);
        letTheEngineAnswer();

        EXPECT_EQ(view(), "login") << c.name;
        EXPECT_EQ(login().errorMsg()->stringValue(), c.shown) << c.name;
        EXPECT_FALSE(login().loggingIn()) << c.name;
        EXPECT_TRUE(controller().isLoggedOut()) << c.name;
        EXPECT_FALSE(engine().started()) << c.name;
    }

    // The user corrects the password and gets in.
    signIn("alice", "wonderland");
    letTheEngineAnswer();
    EXPECT_EQ(view(), "mainView");
}

TEST_F(SignInTest, CancellingASignInReturnsToTheLoginView) {
    launch();
    signIn("alice", "wonderland");
    // Only the login view's delay passes, not the server's answer, so the request is still pending
    // when the button is clicked.
    runFor(LoginController::kLoginDelay);
    ASSERT_TRUE(engine().loggingIn()) << "the request is with the server";

    // Clicking the login button while a request is pending cancels it; the view then returns to
    // its idle state.
    click(*login().loginButton());
    settle();
    // Five seconds gives a late answer time to arrive, so engine().started() staying false shows
    // the cancelled answer was dropped.
    runFor(5.0);

    EXPECT_EQ(view(), "login");
    EXPECT_FALSE(login().loggingIn());
    EXPECT_TRUE(controller().isLoggedOut());
    EXPECT_FALSE(controller().isLoggedIn());
    EXPECT_FALSE(engine().started()) << "the cancelled answer never starts the engine";

    // Return alone, with no retyping, re-submits the username and password the fields kept.
    screen->key(U'\r');
    letTheEngineAnswer();
    EXPECT_EQ(view(), "mainView") << "the fields kept their text for the next try";
}

TEST_F(SignInTest, OpenSheetsAreClosedBeforeAForcedLogout) {
    launch();
    signIn("alice", "wonderland");
    letTheEngineAnswer();
    ASSERT_EQ(view(), "mainView");

    // Two sheets of two creators, one of which begins another sheet from its end handler
    // (that one belongs to nobody and stays for the login view to carry on without it).
    int creatorA = 0;
    // The two ints serve only as distinct addresses, the creator keys the sheets tracker groups
    // sheets by.
    int creatorB = 0;
    std::vector<std::string> ended;
    // Begins an alert sheet on the main window and registers it under `creator`; its end handler
    // records the name, whether the engine was still running and whether the end came from
    // RunStoppedResponse, then deregisters the sheet. For example, a sheet stopped during the
    // logout with the engine up records "first while started stopped".
    auto begin = [&](const char* name, const void* creator) {
        auto alert = platform::Alert::alert();
        alert->setMessageText(name);
        // The handler holds the alert only weakly, so the alert is not kept alive by its own end
        // handler.
        std::weak_ptr<platform::Alert> weak = alert;
        alert->beginSheetModalForWindow(window(), [&, name, weak, creator](int code) {
            ended.push_back(std::string(name) + (engine().started() ? " while started" : "") +
                            (code == platform::RunStoppedResponse ? " stopped" : ""));
            if (auto shown = weak.lock())
                SheetsTracker::sharedController().deRegisterSheet(shown->window(), creator);
        });
        // Registration happens after beginSheetModalForWindow, when the alert's window exists and
        // is attached.
        SheetsTracker::sharedController().registerSheet(alert->window()->sharedWindow(), creator);
    };
    begin("first", &creatorA);
    ASSERT_NE(window().attachedSheet(), nullptr);
    begin("second", &creatorB);

    // The simulated server ends the session; the controller must end every tracked sheet before
    // the engine stops, which the recorded "while started" shows.
    Scenario().serverForcedLogout();
    settle();

    EXPECT_EQ(ended, (std::vector<std::string>{"first while started stopped",
                                               "second while started stopped"}))
        << "each sheet ends before the session goes down";
    EXPECT_EQ(window().attachedSheet(), nullptr);
    // Both end handlers deregistered their sheets, so no creator is left in the tracker.
    EXPECT_EQ(SheetsTracker::sharedController().creatorCount(), 0u);
    EXPECT_EQ(controller().logoutReason(), StartupService::serverForced);

    // The engine is initialised again and the sign-in road starts over.
    runFor(2.0);
    settle();
    EXPECT_FALSE(engine().started());
    EXPECT_EQ(view(), "login");
    EXPECT_TRUE(controller().isLoggedOut());
    signIn("alice", "wonderland");
    letTheEngineAnswer();
    EXPECT_EQ(view(), "mainView");
}

TEST_F(SignInTest, QuittingClosesOpenSheetsThenStopsTheEngine) {
    launch();
    signIn("alice", "wonderland");
    letTheEngineAnswer();
    ASSERT_TRUE(engine().started());

    int creator = 0;
    std::vector<std::string> ended;
    auto alert = platform::Alert::alert();
    alert->beginSheetModalForWindow(window(), [&](int code) {
        ended.push_back(std::string(engine().started() ? "while started" : "after the stop") +
                        (code == platform::RunStoppedResponse ? ", stopped" : ""));
    });
    SheetsTracker::sharedController().registerSheet(alert->window()->sharedWindow(), &creator);

    // Terminating first stops the tracked sheet while the engine still runs, then stops the
    // engine, whose stop lets the application finish with status 0.
    app().terminate(nullptr);

    EXPECT_EQ(ended, std::vector<std::string>{"while started, stopped"});
    EXPECT_TRUE(app().isTerminated()) << "the engine's stop lets the application go";
    EXPECT_EQ(app().exitStatus(), 0);
    EXPECT_FALSE(engine().started());
    EXPECT_TRUE(controller().isForceShutDown());
    // After the forced shutdown the window is back on its splash view.
    EXPECT_EQ(view(), "splash");
}

TEST_F(SignInTest, TheMenusFollowTheFeatureSwitches) {
    using Item = std::shared_ptr<platform::MenuItem> MainMenuOutlets::*;
    const struct {
        const char* feature;
        Item item;
        // True only for loginEnabled: its item shows even with the switch off, because the start
        // without sign-in re-shows Logout.
        bool shownWhenOff;
    } rows[] = {
        {"conversationArchiveEnabled", &MainMenuOutlets::imArchiveMenuItem, false},
        {"show_tool_bar", &MainMenuOutlets::toolbarMenuItem, false},
        {"xmppEnabled", &MainMenuOutlets::chatRoomListMenuItem, false},
        {"auto_update_code", &MainMenuOutlets::ibCheckUpdateMenuItem, false},
        // Without sign-in the engine starts at once, and the sign-in callback shows Logout
        // again: no profile of the no-login kind signed in.
        {"loginEnabled", &MainMenuOutlets::ibLogoutMenuItem, true},
        {"n_way_conferencing", &MainMenuOutlets::ibServerConferenceMenuItem, false},
        {"connectServiceEnabled", &MainMenuOutlets::ibConnectServiceMenuItem, false},
    };
    // Each row is checked with its switch on and off, a fresh start every time, so 7 rows give 14
    // launches.
    for (bool on : {true, false}) {
        for (const auto& row : rows) {
            startClean();
            setFeatures({{row.feature, on}});
            launch();
            const MainMenuOutlets menus = controller().menuOutlets();
            ASSERT_NE(menus.*row.item, nullptr) << row.feature;
            // The item is visible when the switch is on or the row says it shows anyway; for
            // example loginEnabled off gives false || true, so Logout is visible.
            EXPECT_EQ(!(menus.*row.item)->isHidden(), on || row.shownWhenOff)
                << row.feature << " " << on;
            // The workgroup item is hidden whatever the switches are.
            EXPECT_TRUE(menus.workgroupMenuItem->isHidden()) << "never shown";
        }
    }
}

TEST_F(SignInTest, TheContactsAndActionsMenusLeaveTheMenuBarWithTheirSwitches) {
    const struct {
        bool contacts;
        bool actions;
        bool contactsInBar;
        bool actionsInBar;
    } cases[] = {
        {true, true, true, true},
        {true, false, true, false},
        {false, true, false, false},
        {false, false, false, false},
    };
    for (const auto& c : cases) {
        startClean();
        setFeatures({{"contactsEnabled", c.contacts}, {"actionMenuEnabled", c.actions}});
        launch();
        const MainMenuOutlets menus = controller().menuOutlets();
        platform::Menu* bar = platform::Menu::mainMenu();
        // The application's menu outlet is the menu bar, so removing a submenu's item from it
        // takes the menu out of the bar.
        ASSERT_EQ(bar, menus.appMenu.get());
        EXPECT_EQ(bar->indexOfItemWithSubmenu(menus.contactMenu.get()) >= 0, c.contactsInBar);
        EXPECT_EQ(bar->indexOfItemWithSubmenu(menus.actionMenu.get()) >= 0, c.actionsInBar);
        // A menu that leaves the bar also has its outlet cleared to null, not merely hidden.
        EXPECT_EQ(menus.ibContactMenuItem != nullptr, c.contactsInBar) << "forgotten too";
        EXPECT_EQ(menus.ibActionsMenuItem != nullptr, c.actionsInBar);
    }
}

TEST_F(SignInTest, TheHelpItemsFollowTheBrandAndTheUpdateSwitch) {
    const struct {
        const char* helpURL;
        bool autoUpdate;
        bool helpShown;
        bool separatorShown;
    } cases[] = {
        {"https://help.lumiq.example", false, true, true},
        {"", true, false, true},
        {"", false, false, false},
        {nullptr, false, false, false},
    };
    for (const auto& c : cases) {
        // Every case edits a fresh copy of the bundle at the same path and restarts on it.
        const auto bundle = copyBundle(tmp / "help-bundle");
        auto brand = Value::readPropertyListFile(bundle / "brand.plist");
        Value menus = (*brand)["Menus"];
        Value help = menus["Help"];
        // A null URL replaces the Help dictionary with an empty one, so the key is absent; an
        // empty string keeps the key with no text.
        if (c.helpURL)
            help.setObject("online_help_url", Value(c.helpURL));
        else
            help = Value(Value::Dictionary{});
        menus.setObject("Help", help);
        brand->setObject("Menus", menus);
        ASSERT_TRUE(brand->writePropertyListFile(bundle / "brand.plist"));
        startClean(bundle);
        setFeatures({{"auto_update_code", c.autoUpdate}});
        launch();
        const MainMenuOutlets outlets = controller().menuOutlets();
        EXPECT_EQ(!outlets.ibOnlineSupportMenuItem->isHidden(), c.helpShown) << c.helpURL;
        EXPECT_EQ(!outlets.ibHelpSeparatorMenuItem->isHidden(), c.separatorShown) << c.helpURL;
    }
}

TEST_F(SignInTest, WithoutSignInTheSplashLeadsStraightToTheMainView) {
    // SetUp already started a fresh application, so the switch is set before launch() reads it.
    setFeatures({{"loginEnabled", false}});
    // Recording starts before launch, because without sign-in the engine starts during launch
    // itself.
    auto& posted = recordNotifications({"PhoneServiceStarted"});
    launch();
    settle();

    EXPECT_EQ(controller().loginController(), nullptr);
    EXPECT_TRUE(engine().started());
    // Without sign-in the engine runs as its default user, not a typed one.
    EXPECT_EQ(engine().phoneService()->userName(), "default_user");
    EXPECT_EQ(view(), "mainView");
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_FALSE(controller().menuOutlets().ibLogoutMenuItem->isHidden())
        << "no profile of the no-login kind signed in, so Logout shows again";
}

TEST_F(SignInTest, TheNoLoginProfileHidesLogout) {
    launch();
    platform::PopUpButton& menu = *login().profilesMenu();
    long index = -1;
    // Scans the profiles menu for the no-login profile; if several match, the last one is chosen.
    for (long i = 0; i < menu.numberOfItems(); ++i) {
        auto profile = std::dynamic_pointer_cast<LoginProfileItem>(
            menu.itemAtIndex(i)->representedObject().object());
        if (profile && profile->type() == LoginProfileItem::NO_LOGIN)
            index = i;
    }
    ASSERT_GE(index, 0);
    menu.selectItemAtIndex(index);
    // The login action is called directly, with no sender, instead of through a click or Return.
    login().login(nullptr);
    letTheEngineAnswer();

    EXPECT_EQ(view(), "mainView");
    // Signing in with the no-login profile hides Logout and turns sign-in off for the session.
    EXPECT_TRUE(controller().menuOutlets().ibLogoutMenuItem->isHidden());
    EXPECT_FALSE(controller().loginEnabled());
}

TEST_F(SignInTest, AnEngineThatCannotInitialiseWarnsThenQuitsWithAFailureStatus) {
    // A plain file where the settings folder belongs makes creating that folder fail when the
    // engine initialises.
    writeFile(tmp / "data" / "Orvanta" / "Lumiq", "a file where the settings folder belongs");
    // The hook goes in before launch, because the critical alert is shown during launch itself.
    auto& shown = answerModalAlertsWithOK();
    launch();

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "Lumiq could not be started correctly");
    EXPECT_NE(shown[0].information.find("cannot create the folder " +
                                        (tmp / "data" / "Orvanta" / "Lumiq").string()),
              std::string::npos)
        << shown[0].information;
    EXPECT_NE(shown[0].information.find("Lumiq will close now."), std::string::npos);
    EXPECT_EQ(shown[0].style, platform::AlertStyle::Critical);
    EXPECT_FALSE(shown[0].terminatedBefore) << "the warning comes first";
    EXPECT_TRUE(app().isTerminated());
    // Any non-zero status is accepted; only success is ruled out.
    EXPECT_NE(app().exitStatus(), 0);
}

TEST_F(SignInTest, AnEngineThatCannotStartWarnsThenQuitsWithAFailureStatus) {
    launch();
    // Installed after launch so only the alert raised by the failed start is recorded.
    auto& shown = answerModalAlertsWithOK();
    // The failure is armed for the next start, which the sign-in below triggers.
    Scenario().failNextStart();
    signIn("alice", "wonderland");
    letTheEngineAnswer();

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].information, "Lumiq could not be started correctly and will close now.");
    EXPECT_FALSE(shown[0].terminatedBefore);
    EXPECT_TRUE(app().isTerminated());
    EXPECT_NE(app().exitStatus(), 0) << "a failure must not report success";
    EXPECT_FALSE(engine().started());
}

TEST_F(SignInTest, ContactsOfAnOlderVersionAreMigratedBeforeTheMainView) {
    for (bool shipsContacts : {true, false}) {
        // The demo configuration asks for migration, so a view named "importing" comes between the
        // sign-in and the main view.
        const auto bundle = bundleWithDemo([](Value& demo) {
            Value configuration = demo["configuration"];
            configuration.setObject("contactMigrationRequired", Value(true));
            demo.setObject("configuration", configuration);
        });
        if (shipsContacts)
            writeFile(bundle / "InternalContacts.csv", "Name,Number\nHelp Desk,100\n");
        startClean(bundle);
        auto& posted = recordNotifications({"PhoneServiceStarted"});
        launch();
        signIn("alice", "wonderland");
        // kLoginDelay plus 0.6 s lands while the import runs; the later second lets it finish.
        runFor(LoginController::kLoginDelay + 0.6);
        settle();

        EXPECT_EQ(view(), "importing") << shipsContacts;
        // PhoneServiceStarted is not yet posted: the engine waits for the migration.
        EXPECT_TRUE(posted.empty());
        const auto copied = tmp / "data" / "Orvanta" / "Lumiq" / "InternalContacts.csv";
        // The contacts file reaches the settings folder only when the bundle ships one; the
        // migration finishes either way.
        EXPECT_EQ(std::filesystem::exists(copied), shipsContacts);

        runFor(1.0);
        settle();
        EXPECT_EQ(view(), "mainView") << shipsContacts;
        EXPECT_EQ(posted.size(), 1u);
        EXPECT_FALSE(engine().phoneService()->contactMigrationRequired());
    }
}

// The video decodes on the media framework's threads in real time: the test lets real time
// pass, the run loop taking what they post, until the state it waits for (or 20 s).
static bool waitInRealTime(const std::function<bool()>& done) {
    // A real-time deadline of 20 seconds, not a manual-clock one, because the decoder threads run
    // on the wall clock.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
        // Each pass lets the run loop handle what the decoder threads posted, then sleeps 5 ms of
        // real time so those threads can get ahead.
        platform::RunLoop::main().runFor(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Checked once more so a state reached during the last pass before the deadline still counts.
    return done();
}

TEST_F(SignInTest, TheIntroVideoPlaysToItsEndBeforeTheEngineStarts) {
    // Restarts on a bundle whose demo configuration turns the intro video on.
    useConfiguration("introVideo", Value(true));
    launch();
    signIn("alice", "wonderland");
    runFor(LoginController::kLoginDelay + 0.6);
    settle();

    // The video page is shown in place of the engine's start, which waits for it.
    EXPECT_EQ(view(), "connectVideo");
    EXPECT_FALSE(engine().started());
    auto video = ConnectVideoController::instance();
    ASSERT_EQ(video->openError(), "");
    // The video plays in real time while the steps above run on the test's clock: on a loaded
    // machine it may have reached its end already, and then Watch again shows.
    EXPECT_NE(video->isPlaying(), !video->watchAgainButton()->isHidden());
    // Pictures are drawn, from half a second in, and the end shows Watch again.
    ASSERT_TRUE(waitInRealTime([&] { return video->movieView()->picturesShown() > 10; }));
    ASSERT_TRUE(video->movieView()->shownImage());
    // Shows that a decoded frame reached the view at the video's width of 640 pixels.
    EXPECT_EQ(video->movieView()->shownImage()->pixelsWide(), 640);
    ASSERT_TRUE(waitInRealTime([&] { return !video->watchAgainButton()->isHidden(); }));
    EXPECT_FALSE(video->isPlaying());
    EXPECT_TRUE(video->watchAgainButton()->isEnabled());
    EXPECT_FALSE(engine().started());

    // Watch again plays it from the start; Start ends it and the engine starts.
    click(*video->watchAgainButton());
    // The button is disabled while the video plays again.
    EXPECT_FALSE(video->watchAgainButton()->isEnabled());
    EXPECT_TRUE(video->isPlaying());
    // The launch button is the page's Start: it ends the video and starts the engine at once, even
    // mid-play.
    click(*video->launchButton());
    settle();
    EXPECT_TRUE(engine().started());
    EXPECT_EQ(engine().phoneService()->userName(), "alice");
    EXPECT_EQ(view(), "mainView");
    EXPECT_EQ(window().indexOfViewNamed("connectVideo"), -1);
    // Leaving the page releases the controller as well as removing its view.
    EXPECT_FALSE(ConnectVideoController::instanceExists());
}

// Start while the video plays, and a video that cannot be opened: either way Start goes on to
// the engine; the broken one says on its page that it cannot be played.
class IntroVideoSkipTest : public SignInTest, public ::testing::WithParamInterface<bool> {};

TEST_P(IntroVideoSkipTest, StartGoesOnToTheEngineEvenWhenTheVideoCannotBeOpened) {
    const bool broken = GetParam();
    // The file holds text, not video, so opening it fails; the demo configuration points at it
    // only in the broken case.
    const auto file = tmp / "broken.webm";
    std::ofstream(file) << "this is no video";
    startOver(bundleWithDemo([&](Value& demo) {
        Value configuration = demo["configuration"];
        configuration.setObject("introVideo", Value(true));
        if (broken)
            configuration.setObject("introVideoFile", Value(file.string()));
        demo.setObject("configuration", std::move(configuration));
    }));
    launch();
    signIn("alice", "wonderland");
    runFor(LoginController::kLoginDelay + 0.6);
    settle();
    ASSERT_EQ(view(), "connectVideo");
    auto video = ConnectVideoController::instance();
    // openError is empty exactly when the video opened, and its text is shown if this expectation
    // fails.
    EXPECT_EQ(video->openError().empty(), !broken) << video->openError();
    if (broken)
        EXPECT_FALSE(video->isPlaying());
    else // playing, unless a loaded machine let it reach its end (then Watch again shows)
        EXPECT_NE(video->isPlaying(), !video->watchAgainButton()->isHidden());
    // Start stays available even when the video cannot be opened, so the user is never stuck on
    // this page.
    EXPECT_FALSE(video->launchButton()->isHidden());
    click(*video->launchButton());
    settle();
    EXPECT_TRUE(engine().started());
    EXPECT_EQ(view(), "mainView");
    EXPECT_FALSE(ConnectVideoController::instanceExists());
}

INSTANTIATE_TEST_SUITE_P(PlayingOrBroken, IntroVideoSkipTest, ::testing::Bool());

TEST_F(SignInTest, RunningDiagnosticLoggingIsAnnouncedTwoSecondsAfterTheStart) {
    const struct {
        std::size_t button;
        bool troubleshootingShown;
        bool stillLogging;
    } cases[] = {{0, true, true}, {1, false, false}, {2, false, true}};
    for (const auto& c : cases) {
        startClean();
        launch();
        auto logging = engine().phoneService()->getDiagnosticService()->getDiagnosticLogging();
        // Logging is already running when the engine starts, which is what makes the notice
        // appear.
        logging->startLogging();
        auto& posted = recordNotifications({SendDiagnosticLogNotification});
        std::shared_ptr<platform::Alert> notice;
        platform::Alert::setPresentationHook(
            [&](platform::Alert& alert) { notice = alert.shared_from_this(); });
        signIn("alice", "wonderland");
        runFor(LoginController::kLoginDelay + 0.5);
        settle();
        ASSERT_TRUE(engine().started());
        // 1.9 s and then 0.2 s more put the checks on both sides of the two-second mark.
        runFor(1.9);
        EXPECT_EQ(window().attachedSheet(), nullptr) << "not before two seconds";
        runFor(0.2);

        ASSERT_NE(notice, nullptr) << c.button;
        EXPECT_EQ(window().attachedSheet(), notice->window());
        EXPECT_EQ(notice->messageText(), "Diagnostic Logging");
        EXPECT_EQ(notice->alertStyle(), platform::AlertStyle::Informational);
        std::vector<std::string> titles;
        for (const auto& button : notice->buttons())
            titles.push_back(button->title());
        EXPECT_EQ(titles,
                  (std::vector<std::string>{"Send Report", "Stop Logging", "Continue Logging"}));
        // The notice is tracked as a sheet of the application controller, so a forced logout or
        // quit would close it too.
        const auto registered = SheetsTracker::sharedController().sheetsForCreator(&controller());
        ASSERT_EQ(registered.size(), 1u);
        EXPECT_EQ(registered[0].get(), notice->window()) << "registered as the controller's";

        notice->pressButtonForTesting(c.button);
        settle();

        EXPECT_EQ(window().attachedSheet(), nullptr);
        EXPECT_TRUE(SheetsTracker::sharedController().sheetsForCreator(&controller()).empty());
        const bool shown = TroubleshootingWindowController::sharedControllerExists() &&
                           TroubleshootingWindowController::sharedTroubleshootingWindowController()
                               .window()
                               ->isVisible();
        EXPECT_EQ(shown, c.troubleshootingShown) << c.button;
        if (c.troubleshootingShown) {
            auto& troubleshooting =
                TroubleshootingWindowController::sharedTroubleshootingWindowController();
            EXPECT_EQ(troubleshooting.currentIdentifier(), "Diagnostics");
            // The session's log is offered to send: its preview on the logging sheet.
            TrsDiagnosticController* pane = troubleshooting.diagnostics().get();
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(troubleshooting.window()->attachedSheet(), pane->loggingPanel());
            EXPECT_EQ(pane->currentStep(), pane->sendLogView()) << "the log to send";
        }
        // SendDiagnosticLogNotification is posted only by Send Report, the case that opens
        // Troubleshooting.
        EXPECT_EQ(posted.size(), c.troubleshootingShown ? 1u : 0u);
        EXPECT_EQ(logging->isLoggingStarted(), c.stillLogging) << c.button;
        // The hook captures `notice`, a local of this pass, by reference; it is cleared before
        // that local goes out of scope.
        platform::Alert::setPresentationHook({});
    }
}

TEST_F(SignInTest, TheUserNameGoesToTheToolbarOrTheTitle) {
    for (bool presence : {true, false}) {
        startClean();
        setFeatures({{"presenceEnabled", presence}});
        launch();
        // A name change before the engine runs is not shown anywhere.
        engine().phoneService()->updateUserName("early");
        EXPECT_EQ(ToolbarController::sharedController().displayName(), "")
            << "nothing before the engine runs";
        signIn("alice", "wonderland");
        letTheEngineAnswer();
        // The name the user signed in with is shown without any later change of it.
        if (presence)
            EXPECT_EQ(ToolbarController::sharedController().displayName(), "alice");
        else
            EXPECT_EQ(window().title(), "Lumiq - alice");
        // A later change from the engine follows the same rule: the toolbar with presence on and
        // the title with it off.
        engine().phoneService()->updateUserName("Alice Archer");
        if (presence) {
            EXPECT_EQ(ToolbarController::sharedController().displayName(), "Alice Archer");
            EXPECT_EQ(window().title(), "Lumiq");
        } else {
            EXPECT_EQ(ToolbarController::sharedController().displayName(), "");
            EXPECT_EQ(window().title(), "Lumiq - Alice Archer");
        }
    }
}

} // namespace
} // namespace app_test
