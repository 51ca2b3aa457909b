/*
 * Tests that events raised by a simulated engine reach the application controller's handlers, and
 * that those handlers produce windows, notifications, status messages, and dock or toolbar state.
 * EventHubTest signs in a demo user, makes an AppController the application delegate with its main
 * window, and attaches it to the event hub's services. TearDown closes sheets, the update window
 * and each shared window controller before dropping the window and scenario. A parameterised table
 * pairs each way of raising an event with the checks its handler must satisfy, while
 * PostedNotifications records notifications by name for counting. The remaining tests cover
 * ordering and timing rules such as the chat-window cascade, queued presence requests, the delayed
 * toolbar reveal, self-clearing deskphone messages, URL token substitution, and detaching.
 */
#include "AppTestSupport.h"
#include "app/base/DockController.h"
#include "app/base/SettingPath.h"
#include "app/base/SheetsTracker.h"
#include "app/calls/VideoWindow.h"
#include "app/contacts/ContactOperations.h"
#include "app/core/AutoUpdateController.h"
#include "app/hosted/ConnectInviteFriendsWindowController.h"
#include "app/hosted/ConnectServiceWindowController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/messaging/ChatInvitationWindowController.h"
#include "app/messaging/FileTransferWindowController.h"
#include "app/messaging/IMWindowController.h"
#include "app/messaging/PresenceRequestWindowController.h"
#include "engine/OVAutoUpdateModel.h"
#include "engine/OVWindowService.h"
#include "engine/Scenario.h"
#include "engine/SimulatedNetwork.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Screen.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/WindowServer.h"
#include "support/Notifications.h"

#include <functional>
#include <optional>

using namespace app_test;

namespace {

// Remote parties used by the scenarios; chat-window checks compare session addresses against these
// exact strings.
constexpr const char* bob = "sip:bob@sip.lumiq.example";
constexpr const char* carol = "sip:carol@sip.lumiq.example";

// The notifications posted under the names a test listens to, in order.
class PostedNotifications {
public:
    // Registers one observer per name, each with this object as observer, so the destructor
    // removes all of them in one call.
    explicit PostedNotifications(std::initializer_list<std::string_view> names) {
        for (auto name : names) {
            platform::NotificationCenter::defaultCenter().addObserver(
                this, name, nullptr,
                [this](const platform::Notification& n) { posted.push_back(n); });
        }
    }
    // The observers capture this, so they must be removed before the object goes. Copying is
    // deleted so no second object shares the registrations.
    ~PostedNotifications() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
    PostedNotifications(const PostedNotifications&) = delete;
    PostedNotifications& operator=(const PostedNotifications&) = delete;

    // Returns the notifications with this name in posting order, or an empty vector if none were
    // posted.
    std::vector<platform::Notification> named(std::string_view name) const {
        std::vector<platform::Notification> result;
        for (const auto& n : posted) {
            if (n.name == name) {
                result.push_back(n);
            }
        }
        return result;
    }

    // Notifications from every listened-to name, in the order they were posted.
    std::vector<platform::Notification> posted;
};

// The helpers reach singletons directly, so expectation lambdas can use them without the fixture.
std::shared_ptr<PhoneService> phone() {
    return StartupService::instance().phoneService();
}
PrimaryModuleController& primary() {
    return PrimaryModuleController::sharedController();
}
std::string statusMessage() {
    return primary().statusMessage().string();
}

// A signed-in, started engine with alice's two accounts enabled, an application controller
// that is the application's delegate and listens to the hub's services, and its main window
// showing the main view, on the manual clock.
class EventHubTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Windows left by earlier tests would otherwise affect the key-window and visibility
        // checks.
        platform::WindowServer::shared().reset();
        initializeDemoEngine();
        feature("connectServiceEnabled", true);
        signInDemoUser();
        // If sign-in failed the test stops here, with the scenario and controller never created.
        if (HasFatalFailure())
            return;
        // The scenario is created only after sign-in has succeeded.
        scenario.emplace();

        controller = std::make_unique<AppController>();
        // The controller becomes the delegate before it is given the main window.
        app().setDelegate(controller.get());
        window = MainAppWindow::makeFromInterfaceDefinition();
        window->awake();
        controller->setMainWindow(window.get());
        window->displayMain();
        // Attaching comes last, after the main window is set and showing the main view, so
        // handlers that touch that window find it.
        controller->attachEventHubServices();
        // Two seconds let start-up events settle before a test raises its own.
        pass(2);
    }
    void TearDown() override {
        // Sheets and the update window are closed first, while the controller that owns the main
        // window still exists.
        SheetsTracker::sharedController().closeAllSheets();
        if (AutoUpdateController* update = AutoUpdateController::sharedAutoUpdateController()) {
            update->close(nullptr);
        }
        // The settle before and after releasing the shared controllers lets queued work run before
        // the next object goes.
        settle();
        controller.reset();
        ChatInvitationWindowController::closeAll();
        PresenceRequestWindowController::releaseSharedPresenceRequestWindowController();
        ConnectServiceWindowController::releaseSharedController();
        ConnectInviteFriendsWindowController::releaseSharedInviteWindowController();
        VideoWindow::sharedVideoWindowRelease();
        DockController::releaseSharedDockController();
        PrimaryModuleController::releaseSharedController();
        FunctionModuleController::releaseSharedController();
        settle();
        // The window goes after the controllers that refer to it, and the scenario after that.
        window.reset();
        scenario.reset();
        platform::WindowServer::shared().reset();
        AppTest::TearDown();
    }

public:
    // Advances the manual clock by the given time and then drains whatever became ready.
    static void pass(double seconds) {
        platform::RunLoop::main().runFor(seconds);
        idle();
    }
    static void idle() { platform::RunLoop::main().runUntilIdle(); }
    static void feature(std::string_view name, bool on) {
        StartupService::instance().featuresService()->setFeatureAvailable(name, on);
    }
    // Returns nullptr when the index is out of range or the controller is not a chat window, so
    // tests can assert before using it.
    IMWindowController* chatWindow(std::size_t index) const {
        const auto& controllers = controller->imWindowControllers();
        return index < controllers.size()
                   ? dynamic_cast<IMWindowController*>(controllers[index].get())
                   : nullptr;
    }
    std::shared_ptr<OVAccount> account(std::string_view name) const {
        return phone()->getAccountService()->accountNamed(name);
    }
    // The first web tab's address as the signed-in user has it.
    std::string webBrowserURL() const {
        // An empty string when the user has no address setting for the first tab.
        const auto address = webTabAddressSetting(1);
        return address ? address->stringSetting() : std::string();
    }
    // The first web tab's address shared by every user.
    std::string sharedWebBrowserURL() const {
        // Read from the shared preference tree under preferences, webBrowser, url1, not from the
        // signed-in user's settings.
        return phone()
            ->getPreferenceSettings()
            ->sub("preferences")
            ->sub("webBrowser")
            ->sub("url1")
            ->stringSetting();
    }

    // Optional so it can be built after sign-in and destroyed in TearDown before the window server
    // is reset.
    std::optional<Scenario> scenario;
    std::unique_ptr<AppController> controller;
    std::shared_ptr<MainAppWindow> window;
};

// One engine event: how the test makes the engine raise it, and what its handler must have
// done afterwards.
struct EventCase {
    // Also used as the test-name suffix, so it must be a valid test name.
    const char* name;
    std::function<void(EventHubTest&)> raise;
    std::function<void(EventHubTest&, const PostedNotifications&)> expect;
};

class EngineEventReachesItsHandler : public EventHubTest,
                                     public ::testing::WithParamInterface<EventCase> {};

// Each case raises its event, then the parameterised test runs two seconds and calls the
// expectation.
const EventCase eventCases[] = {
    {"MessageFromANewPartyOpensAChatWindow",
     [](EventHubTest& t) { t.scenario->incomingMessage(bob, "Hello", "Bob Baker"); },
     [](EventHubTest& t, const PostedNotifications&) {
         ASSERT_EQ(t.controller->imWindowControllers().size(), 1u);
         ASSERT_EQ(t.controller->imSessions().size(), 1u);
         auto* chat = t.chatWindow(0);
         ASSERT_NE(chat, nullptr);
         // The session and the window belong to the party that sent the message.
         EXPECT_EQ(chat->imSession()->remoteAddress(), bob);
         EXPECT_TRUE(chat->window()->isVisible());
         EXPECT_EQ(chat->window()->title(), "Chat with Bob Baker");
     }},
    {"ChatEndedByTheOtherPartyTellsItsWindow",
     [](EventHubTest& t) {
         // Draining between the message and the end makes the window exist before its session
         // ends.
         t.scenario->incomingMessage(bob, "Bye", "Bob Baker");
         EventHubTest::idle();
         t.scenario->chatEnded(bob);
     },
     [](EventHubTest& t, const PostedNotifications&) {
         EXPECT_TRUE(t.controller->imSessions().empty());
         ASSERT_NE(t.chatWindow(0), nullptr);
         // A visible window hears it twice.
         EXPECT_EQ(t.chatWindow(0)->sessionTerminatedCount(), 2);
         EXPECT_TRUE(t.chatWindow(0)->window()->isVisible());
     }},
    {"OpeningAChatThatIsOpenBringsItsWindowForward",
     [](EventHubTest& t) {
         t.scenario->incomingMessage(bob, "Hello", "Bob Baker");
         EventHubTest::idle();
         // The main window is made key first, so the chat window must be brought forward to become
         // key.
         t.window->makeKeyAndOrderFront(nullptr);
         // Asking for a session with a party who already has one brings that window forward
         // instead of adding a second.
         phone()->getIMService()->newIMSession(bob, true, false);
     },
     [](EventHubTest& t, const PostedNotifications&) {
         ASSERT_EQ(t.controller->imWindowControllers().size(), 1u);
         EXPECT_TRUE(t.chatWindow(0)->window()->isKeyWindow());
     }},
    {"ChatInvitationIsShown",
     [](EventHubTest& t) {
         t.scenario->chatInvitation("room@chat.lumiq.example", bob, "Bob Baker", "Join us");
     },
     [](EventHubTest&, const PostedNotifications&) {
         const auto& open = ChatInvitationWindowController::openControllers();
         ASSERT_EQ(open.size(), 1u);
         // The window holds the room the invitation was for.
         EXPECT_EQ(open[0]->invitation()->roomAddress(), "room@chat.lumiq.example");
         EXPECT_TRUE(open[0]->window()->isVisible());
     }},
    {"PresenceRequestIsShown",
     [](EventHubTest& t) { t.scenario->presenceRequest(carol, "Carol Cole", "Let me see"); },
     [](EventHubTest& t, const PostedNotifications&) {
         auto& window = PresenceRequestWindowController::sharedPresenceRequestWindowController();
         ASSERT_NE(window.request(), nullptr);
         EXPECT_EQ(window.request()->address(), carol);
         EXPECT_TRUE(window.window()->isVisible());
         // The request being shown does not count as waiting.
         EXPECT_EQ(t.controller->waitingPresenceRequestCount(), 0u);
     }},
    {"OwnPresencePublishedSetsTheDockModeAndThePresenceControl",
     [](EventHubTest&) {
         // The published busy status is what sets the dock mode and the presence control.
         const auto self = phone()->getPresenceService()->getSelfPresence();
         self->setStatus(OVPresenceStatus::statusBusy);
         self->setMessage("In a meeting");
         self->publish();
     },
     [](EventHubTest& t, const PostedNotifications&) {
         EXPECT_EQ(DockController::sharedDockController().mode(), AM_busy);
         EXPECT_EQ(primary().selfPresence(), phone()->getPresenceService()->getSelfPresence());
         EXPECT_EQ(t.controller->selfPresenceMessage(), "In a meeting");
     }},
    {"ChatAccountFailingInvalidatesGroupChats",
     [](EventHubTest& t) {
         t.scenario->accountFails("Alice (Chat)", OVAccountFailureCause::failureCredentials);
     },
     [](EventHubTest& t, const PostedNotifications& posted) {
         const auto invalidated = posted.named("GroupChatSessionsInvalidated");
         ASSERT_EQ(invalidated.size(), 1u);
         // The notification's object is the account that failed.
         EXPECT_EQ(invalidated[0].object, t.account("Alice (Chat)").get());
         ASSERT_NE(primary().accountInUseTextField(), nullptr);
         EXPECT_EQ(primary().accountInUseTextField()->stringValue(), "")
             << "one call account: no account-for-calls line";
         // The status message is printed on failure so the actual text shows.
         EXPECT_NE(statusMessage().find("Accounts partially enabled"), std::string::npos)
             << statusMessage();
     }},
    {"ChatAccountWithdrawnInvalidatesGroupChats",
     [](EventHubTest& t) { t.scenario->accountRemoved("Alice (Chat)"); },
     [](EventHubTest& t, const PostedNotifications& posted) {
         EXPECT_EQ(t.account("Alice (Chat)"), nullptr);
         // Once as it shuts down, once as it goes.
         EXPECT_EQ(posted.named("GroupChatSessionsInvalidated").size(), 2u);
     }},
    {"VoiceMailCountIsPosted", [](EventHubTest& t) { t.scenario->voiceMail(5); },
     [](EventHubTest&, const PostedNotifications& posted) {
         // Listened to by the parameterised test, which registers this name before raising.
         const auto counts = posted.named(VoiceMailCountNotification);
         ASSERT_EQ(counts.size(), 1u);
         // The count travels in the notification's user info.
         EXPECT_EQ(counts[0].userInfo[VoiceMailCount].intValue(), 5);
     }},
    {"NetworkDropShowsThePhoneStatusAndKeepsTheServiceMessage",
     [](EventHubTest& t) { t.scenario->dropNetwork(); },
     [](EventHubTest& t, const PostedNotifications&) {
         EXPECT_EQ(statusMessage(), "Network Down.");
         EXPECT_EQ(t.controller->conversationServiceAvailabilityMessage(),
                   "There is a network problem");
     }},
    {"AudioLevelsArePostedAsPercent",
     [](EventHubTest& t) {
         // Reporting is enabled before the levels are raised.
         phone()->enableReportingAudioDeviceLevels(true);
         t.scenario->audioLevels(40, 70);
     },
     [](EventHubTest&, const PostedNotifications& posted) {
         const auto speaker = posted.named(UpdateSpeakerOutputLevelNotification);
         const auto mic = posted.named(UpdateMicOutputLevelNotification);
         ASSERT_EQ(speaker.size(), 1u);
         ASSERT_EQ(mic.size(), 1u);
         // Levels come through unchanged as percent values: 40 for the speaker and 70 for the
         // microphone.
         EXPECT_EQ(speaker[0].userInfo["percent"].intValue(), 40);
         EXPECT_EQ(mic[0].userInfo["percent"].intValue(), 70);
     }},
    {"OfferedFilesOpenATransferWindow",
     [](EventHubTest& t) { t.scenario->fileTransferOffered(bob, "Bob Baker", {"notes.txt"}); },
     [](EventHubTest& t, const PostedNotifications&) {
         ASSERT_EQ(t.controller->fileTransferRequests().size(), 1u);
         auto* transfer = dynamic_cast<FileTransferWindowController*>(
             t.controller->fileTransferRequests()[0].get());
         ASSERT_NE(transfer, nullptr);
         EXPECT_TRUE(transfer->request()->isIncoming());
         // The window controller makes itself the request's delegate.
         EXPECT_EQ(transfer->request()->delegate(), transfer);
         EXPECT_TRUE(transfer->window()->isVisible());
     }},
    {"EngineNoticeBecomesASheetOnTheMainWindow",
     [](EventHubTest& t) {
         // A notice from the engine is shown as a sheet attached to the main window.
         t.scenario->notice(Notification::typeResourceConflict_AnotherInstanceWasForcedOut);
     },
     [](EventHubTest& t, const PostedNotifications&) {
         EXPECT_NE(t.window->attachedSheet(), nullptr);
     }},
    {"DeskphoneStatusIsShownUnderTheCallEntry",
     [](EventHubTest& t) { t.scenario->deskphoneStatus(OVDeskphoneStatus::connecting); },
     [](EventHubTest&, const PostedNotifications&) {
         EXPECT_EQ(statusMessage(), "Connecting to Deskphone, please wait...");
     }},
    {"HostedServiceConnectedFetchesTheWebTokenForTheWebTab",
     [](EventHubTest& t) { t.scenario->hostedServiceConnection(true); },
     [](EventHubTest& t, const PostedNotifications&) {
         const auto token = phone()->getConnectService()->webToken();
         ASSERT_FALSE(token.empty());
         // The token is appended to the user's own hosted-home address, while the shared address
         // stays the plain portal page.
         EXPECT_EQ(t.webBrowserURL(),
                   "file://%INSTROOT%/html/hosted-home.html?token=" + token);
         EXPECT_EQ(t.sharedWebBrowserURL(), "file://%INSTROOT%/html/portal.html")
             << "the user's own, not every user's";
         // One tab reload follows the connection.
         EXPECT_EQ(FunctionModuleController::sharedController().reloadTabsCount(), 1);
     }},
    {"HostedServiceSignInClearsTheBypass",
     [](EventHubTest& t) {
         // The bypass is set first so the check shows sign-in clearing it.
         phone()->getConnectService()->setByPassConnectAccountForCall(true);
         t.scenario->hostedServiceSignIn(true);
     },
     [](EventHubTest&, const PostedNotifications&) {
         EXPECT_FALSE(phone()->getConnectService()->byPassConnectAccountForCall());
     }},
    {"HostedServiceSetUpRequestOpensItsWindow",
     [](EventHubTest& t) { t.controller->connectionServiceOperation(nullptr); },
     [](EventHubTest&, const PostedNotifications&) {
         auto* window = ConnectServiceWindowController::sharedController();
         ASSERT_NE(window, nullptr);
         ASSERT_NE(window->model(), nullptr);
         EXPECT_EQ(window->model()->visualStateName(), "signIn");
         EXPECT_TRUE(window->window()->isVisible());
     }},
    {"UpdateCheckOpensTheUpdateWindow",
     [](EventHubTest& t) {
         t.scenario->updateAvailable("9.9", {"Faster"});
         EventHubTest::idle();
         // An update is made available first, then the check opens the window in the
         // update-available state.
         OVAutoUpdateModel::create()->checkForUpdates();
     },
     [](EventHubTest&, const PostedNotifications&) {
         auto* update = AutoUpdateController::sharedAutoUpdateController();
         ASSERT_NE(update, nullptr);
         EXPECT_EQ(update->model()->visualStateName(),
                   OVAutoUpdateDialogModel::updateAvailableVisualState);
     }},
    {"RemoteVideoRequestOpensTheVideoWindow",
     [](EventHubTest& t) {
         // The other party adds video to the call being talked on.
         t.scenario->incomingCall(bob, "Bob Baker");
         EventHubTest::idle();
         const auto calls = phone()->getConversationService()->getAllConversations();
         ASSERT_EQ(calls.size(), 1u);
         // The call is answered before the request, so video is added to a call in progress.
         calls[0]->answer();
         EventHubTest::idle();
         t.scenario->remoteVideoRequest();
     },
     [](EventHubTest&, const PostedNotifications&) {
         ASSERT_TRUE(VideoWindow::videoWindowExist());
         EXPECT_TRUE(VideoWindow::sharedVideoWindow().isVisible());
     }},
    {"AnsweredVideoCallOpensTheVideoWindow",
     [](EventHubTest& t) {
         // The third argument makes the incoming call a video call, and answering it opens the
         // video window.
         t.scenario->incomingCall(bob, "Bob Baker", true);
         EventHubTest::idle();
         const auto calls = phone()->getConversationService()->getAllConversations();
         ASSERT_EQ(calls.size(), 1u);
         calls[0]->answer();
     },
     [](EventHubTest&, const PostedNotifications&) {
         ASSERT_TRUE(VideoWindow::videoWindowExist());
         EXPECT_TRUE(VideoWindow::sharedVideoWindow().isVisible());
     }},
    {"MutedMicrophoneShowsInTheDock", [](EventHubTest&) { phone()->muteMic(true); },
     [](EventHubTest&, const PostedNotifications&) {
         // Muting the microphone sets the dock to the on-call-muted mode.
         EXPECT_EQ(DockController::sharedDockController().mode(), AM_onCallMuted);
     }},
    {"SpeakerChangeUpdatesTheToolbar", [](EventHubTest&) { phone()->enableSpeaker(true); },
     [](EventHubTest&, const PostedNotifications&) {
         // At least one toolbar update since the controller was released at the start of the case.
         EXPECT_GE(ToolbarController::sharedController().updateCount(), 1);
     }},
};

TEST_P(EngineEventReachesItsHandler, AndIsHandled) {
    const EventCase& c = GetParam();
    // Released so the toolbar controller built during this case starts its update count from zero.
    ToolbarController::releaseSharedController();
    // Listening starts before the event is raised, so nothing posted by its handler is missed.
    PostedNotifications posted{"GroupChatSessionsInvalidated", VoiceMailCountNotification,
                               UpdateSpeakerOutputLevelNotification,
                               UpdateMicOutputLevelNotification};
    c.raise(*this);
    // Two seconds cover handlers that act after a delay.
    pass(2);
    c.expect(*this, posted);
}

// Each instance is named after its case, for example
// Events/EngineEventReachesItsHandler.AndIsHandled/VoiceMailCountIsPosted.
INSTANTIATE_TEST_SUITE_P(Events, EngineEventReachesItsHandler, ::testing::ValuesIn(eventCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first chat window opens in the middle of the screen, and the first after all were
// closed starts there again.
TEST_F(EventHubTest, ChatWindowsCascadeAndStartOverOnceAllAreClosed) {
    // Two parties before any draining give two chat windows.
    scenario->incomingMessage(bob, "One", "Bob Baker");
    scenario->incomingMessage(carol, "Two", "Carol Cole");
    idle();
    ASSERT_EQ(controller->imWindowControllers().size(), 2u);
    const platform::Rect first = chatWindow(0)->window()->frame();
    const platform::Rect second = chatWindow(1)->window()->frame();
    // The first in the middle of the screen (not at its corner), the next cascaded from it:
    ASSERT_TRUE(chatWindow(0)->window()->screen());
    // Centred horizontally on the screen's visible frame, within one point.
    EXPECT_NEAR(first.midX(), chatWindow(0)->window()->screen()->visibleFrame().midX(), 1.0);
    // Cascaded: right of the first, and lower unless the screen has no room below.
    EXPECT_EQ(second.minX(), first.minX() + 20);
    // The second is 20 further right, and 20 lower unless the screen had no room and it kept the
    // first's bottom edge.
    EXPECT_TRUE(second.maxY() == first.maxY() - 20 || second.minY() == first.minY());

    // Closing both and draining empties the list, which restarts the cascade.
    chatWindow(1)->close();
    chatWindow(0)->close();
    idle();
    EXPECT_TRUE(controller->imWindowControllers().empty());

    scenario->incomingMessage("sip:dave@sip.lumiq.example", "Three", "Dave");
    idle();
    ASSERT_EQ(controller->imWindowControllers().size(), 1u);
    const platform::Rect third = chatWindow(0)->window()->frame();
    // The window after all were closed takes the first window's position again.
    EXPECT_EQ(third.minX(), first.minX());
    EXPECT_EQ(third.maxY(), first.maxY());
}

TEST_F(EventHubTest, GroupChatTakesTheParticipantsWaitingForIt) {
    // Contacts reached over chat: one handed over as the contact, one by its chat address.
    const auto manager = phone()->getContactManager();
    // Each lookup is expected to return at least one contact, of which the first is used.
    const auto dave = manager->lookup("", "dave@chat.lumiq.example", "").front();
    const auto chloe = manager->lookup("", "chloe@chat.lumiq.example", "").front();
    for (const auto& contact : {dave, chloe})
        contact->setPrimary(OVField::fieldPrimaryTypePresence, OVField::fieldJidAddr);
    // Queued as a contact object and as a plain chat address.
    controller->setParticipantsToAdd(
        {platform::Value(std::static_pointer_cast<platform::Object>(dave)),
         platform::Value("chloe@chat.lumiq.example")});
    scenario->incomingMessage("sip:dave@sip.lumiq.example", "A one-to-one chat", "Dave");
    idle();
    // A one-to-one chat neither invites the queued participants nor takes them.
    EXPECT_TRUE(chatWindow(0)->invitedParticipants().empty());
    EXPECT_EQ(controller->participantsToAdd().size(), 2u);

    scenario->chatInvitation("room@chat.lumiq.example", bob, "Bob Baker");
    idle();
    // Accepting the group invitation opens a second chat window, which takes the queue and closes
    // the invitation window.
    ChatInvitationWindowController::openControllers().front()->accept(nullptr);
    pass(1);
    ASSERT_EQ(controller->imWindowControllers().size(), 2u);
    EXPECT_TRUE(controller->participantsToAdd().empty());
    EXPECT_TRUE(ChatInvitationWindowController::openControllers().empty());
    // They are invited once the invitation text is confirmed.
    auto* group = chatWindow(1);
    ASSERT_TRUE(group->isInvitationSheetShown());
    EXPECT_TRUE(group->invitedParticipants().empty());
    // Confirming the invitation text invites them in the order they were queued.
    group->chatInvitationOK();
    idle();
    EXPECT_EQ(group->invitedParticipants(),
              (std::vector<std::string>{"dave@chat.lumiq.example", "chloe@chat.lumiq.example"}));
}

TEST_F(EventHubTest, ChatEndedWhileSignedInToAnUnreachableHostedServiceClosesItsWindow) {
    scenario->hostedServiceSignIn(true);
    scenario->incomingMessage(bob, "Hello", "Bob Baker");
    idle();
    // Disconnecting after sign-in makes the chat's end close its window, unlike the table case
    // where the window stays.
    phone()->getConnectService()->setConnected(false);
    scenario->chatEnded(bob);
    idle();
    EXPECT_TRUE(controller->imSessions().empty());
    EXPECT_TRUE(controller->imWindowControllers().empty());
}

// Requests that come while one is shown wait; each answer brings the oldest waiting one, and
// the window closes when none is left.
TEST_F(EventHubTest, PresenceRequestsWaitAndAreShownOldestFirst) {
    // Three requests arrive before any draining, so the first is shown and the other two wait.
    for (const char* who : {carol, bob, "sip:dave@sip.lumiq.example"}) {
        scenario->presenceRequest(who, "", "May I?");
    }
    idle();
    auto& window = PresenceRequestWindowController::sharedPresenceRequestWindowController();
    const auto first = window.request();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->address(), carol);
    EXPECT_EQ(controller->waitingPresenceRequestCount(), 2u);

    // Each answer is recorded on its request and the oldest waiting request is shown next.
    window.allow(nullptr);
    const auto second = window.request();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->address(), bob);
    EXPECT_EQ(controller->waitingPresenceRequestCount(), 1u);

    window.ignore(nullptr);
    const auto third = window.request();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->address(), "sip:dave@sip.lumiq.example");

    window.block(nullptr);
    EXPECT_FALSE(window.window()->isVisible());
    // With none left after the third answer, the window hides and there is no next request.
    EXPECT_EQ(controller->nextPresenceRequest(), nullptr);
    EXPECT_EQ(first->answer(), PresenceRequest::Answer::accepted);
    EXPECT_EQ(second->answer(), PresenceRequest::Answer::ignored);
    EXPECT_EQ(third->answer(), PresenceRequest::Answer::blocked);

    // A request after the window closed is shown at once again.
    scenario->presenceRequest(bob, "Bob Baker");
    idle();
    EXPECT_TRUE(window.window()->isVisible());
    EXPECT_EQ(controller->waitingPresenceRequestCount(), 0u);
}

// A changed count brings a hidden toolbar back after half a second; an unchanged one is posted
// again but leaves the toolbar alone.
TEST_F(EventHubTest, VoiceMailCountBringsAHiddenToolbarBack) {
    const auto toolbar = window->toolbar();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(toolbar->isVisible());
    PostedNotifications posted{VoiceMailCountNotification};

    // Hiding the toolbar first, so the voicemail count has something to bring back.
    window->toggleToolbarShown(nullptr);
    ASSERT_FALSE(toolbar->isVisible());
    scenario->voiceMail(3);
    // Still hidden at 0.4 s and shown by 0.6 s, so the reveal falls between the two.
    pass(0.4);
    EXPECT_FALSE(toolbar->isVisible());
    pass(0.2);
    EXPECT_TRUE(toolbar->isVisible());

    window->toggleToolbarShown(nullptr);
    // The same count of 3 is posted again but does not reveal the toolbar.
    scenario->voiceMail(3);
    pass(1);
    EXPECT_FALSE(toolbar->isVisible()) << "an unchanged count leaves the toolbar hidden";
    const auto counts = posted.named(VoiceMailCountNotification);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1].userInfo[VoiceMailCount].intValue(), 3);

    // Two changes in quick succession show it once; it does not flip back out.
    scenario->voiceMail(4);
    idle();
    scenario->voiceMail(5);
    pass(1);
    EXPECT_TRUE(toolbar->isVisible());

    feature("show_voicemail_count", false);
    scenario->voiceMail(6);
    pass(1);
    // Five counts were raised in this test and four notifications were posted in all.
    EXPECT_EQ(posted.named(VoiceMailCountNotification).size(), 4u);
}

TEST_F(EventHubTest, DeskphoneMessagesAndWhichOnesClearThemselves) {
    const struct {
        // The expected text, whether it clears at seven seconds, and each link as the text it
        // covers and its target.
        OVDeskphoneStatus status;
        std::string text;
        bool clearsAfterSevenSeconds;
        std::vector<std::pair<std::string, std::string>> links;
    } cases[] = {
        {OVDeskphoneStatus::connecting, "Connecting to Deskphone, please wait...", false, {}},
        {OVDeskphoneStatus::connected, "Deskphone connected", true, {}},
        {OVDeskphoneStatus::disconnecting, "Disconnecting Deskphone, please wait...", false, {}},
        {OVDeskphoneStatus::disconnected, "Deskphone disconnected", true, {}},
        {OVDeskphoneStatus::failed,
         "Cannot make or receive calls at this time\nFailed to connect to Deskphone"
         "\n\nClick here to retry\nClick here to configure",
         false,
         {{"\n\nClick here to retry", "retryDeskphone"},
          {"\nClick here to configure", "configureDeskphone"}}},
        {OVDeskphoneStatus::other, "", false, {}},
    };
    for (const auto& c : cases) {
        // An older message is set first, so even an empty new status visibly replaces it.
        primary().setStatusMessage(platform::AttributedString("an older message"));
        controller->ovdsStatusChanged(c.status);
        const auto& message = primary().statusMessage();
        EXPECT_EQ(message.string(), c.text);
        std::vector<std::pair<std::string, std::string>> links;
        // Gathers every run carrying a link, taking its text from the run's range.
        for (const auto& run : message.runs()) {
            if (run.attributes.link) {
                links.emplace_back(message.string().substr(run.range.location, run.range.length),
                                   *run.attributes.link);
            }
        }
        EXPECT_EQ(links, c.links) << c.text;
        // Nonempty messages start with an 11-point, centred run.
        if (!message.empty()) {
            const auto& run = message.runs().front();
            ASSERT_TRUE(run.attributes.font);
            EXPECT_EQ(run.attributes.font->pointSize(), 11);
            ASSERT_TRUE(run.attributes.paragraphStyle);
            EXPECT_EQ(run.attributes.paragraphStyle->alignment, platform::TextAlignment::Center);
        }
        // At 6.9 s the message is still shown; by 7.1 s it is gone only for statuses that clear
        // themselves.
        pass(6.9);
        EXPECT_EQ(statusMessage(), c.text) << c.text;
        pass(0.2);
        EXPECT_EQ(statusMessage(), c.clearsAfterSevenSeconds ? "" : c.text) << c.text;
    }
    // A new status stops the pending clear of the one before.
    controller->ovdsStatusChanged(OVDeskphoneStatus::connected);
    pass(3);
    controller->ovdsStatusChanged(OVDeskphoneStatus::connecting);
    pass(5);
    EXPECT_EQ(statusMessage(), "Connecting to Deskphone, please wait...");
}

TEST_F(EventHubTest, ConversationServiceAvailabilityBecomesTheKeptMessage) {
    scenario->dropNetwork();
    idle();
    EXPECT_EQ(controller->conversationServiceAvailabilityMessage(), "There is a network problem");
    // After the network returns the message reads "Registering account..." until registration
    // finishes two seconds later.
    scenario->restoreNetwork();
    idle();
    EXPECT_EQ(controller->conversationServiceAvailabilityMessage(), "Registering account...");
    pass(2);
    EXPECT_EQ(controller->conversationServiceAvailabilityMessage(), "Ready to Call");

    // With this feature off the ready message is replaced by an empty one.
    feature("show_ready_to_call_status_message", false);
    scenario->dropNetwork();
    idle();
    scenario->restoreNetwork();
    pass(2);
    EXPECT_EQ(controller->conversationServiceAvailabilityMessage(), "");
}

TEST_F(EventHubTest, WebTokenFillsEveryTokenMarkOfEitherCase) {
    // A configured portal address with upper- and lower-case token marks and an unrelated mark.
    scenario->network()->setConfiguration(
        "portalUrlSignedIn", platform::Value("https://portal.lumiq.example/%S/home?token=%s&x=%d"));
    scenario->hostedServiceConnection(true);
    pass(1);
    const auto token = phone()->getConnectService()->webToken();
    ASSERT_FALSE(token.empty());
    // Both token marks are replaced and %d is left as it was.
    EXPECT_EQ(webBrowserURL(),
              "https://portal.lumiq.example/" + token + "/home?token=" + token + "&x=%d");
}

TEST_F(EventHubTest, HostedServiceConnectedRestoresTheStoredOwnPresence) {
    const struct {
        const char* name;
        std::optional<std::string> storedMessage;
        bool remoteSynchronization;
        bool published;
    } cases[] = {
        {"stored message", "Busy", false, true},
        {"the server keeps presence in step", "Busy", true, false},
        {"nothing stored", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        auto& defaults = platform::UserDefaults::standardUserDefaults();
        // A stored status and, per case, a stored message or none.
        defaults.setInteger("mainPhone.presence.status", 1);
        if (c.storedMessage) {
            defaults.setString("mainPhone.presence.message", *c.storedMessage);
        } else {
            defaults.removeObjectForKey("mainPhone.presence.message");
        }
        feature("remote_presence_synchronization", c.remoteSynchronization);
        const auto self = phone()->getPresenceService()->getSelfPresence();
        // Reset so the published status from the previous case does not count.
        self->reset();
        scenario->hostedServiceConnection(true);
        pass(1);
        // Only the case with a stored message and no remote synchronization publishes.
        if (c.published) {
            EXPECT_EQ(self->publishedStatus(), OVPresenceStatus::statusBusy) << c.name;
            EXPECT_EQ(self->publishedMessage(),
                      ContactOperations::instance().translatePresenceMessageReverse("Busy"))
                << c.name;
        } else {
            EXPECT_EQ(self->publishedStatus(), std::nullopt) << c.name;
        }
        // Disconnecting lets the next case's connection arrive as a fresh event.
        scenario->hostedServiceConnection(false);
        pass(1);
    }
}

TEST_F(EventHubTest, HostedServiceLostPointsTheWebTabAtThePortalAndClosesItsWindows) {
    scenario->hostedServiceConnection(true);
    pass(1);
    // Both hosted windows are opened so the lost connection has windows to close.
    ConnectServiceWindowController::initSharedController(nullptr)->showWindow(nullptr);
    ConnectInviteFriendsWindowController::sharedInviteWindowController().showWindow(nullptr);

    scenario->hostedServiceConnection(false);
    pass(1);
    // The user's address points at the hosted portal page, while the shared one stays the plain
    // portal.
    EXPECT_EQ(webBrowserURL(), "file://%INSTROOT%/html/hosted-portal.html");
    EXPECT_EQ(sharedWebBrowserURL(), "file://%INSTROOT%/html/portal.html");
    // Two reloads: one on connecting and one on losing the connection.
    EXPECT_EQ(FunctionModuleController::sharedController().reloadTabsCount(), 2);
    EXPECT_EQ(ConnectServiceWindowController::sharedController(), nullptr);
    EXPECT_FALSE(ConnectInviteFriendsWindowController::sharedInviteWindowControllerExists());
}

// The hosted-service command signs out from the menu, closing the chat windows; from the
// toolbar it only ever signs in or up.
TEST_F(EventHubTest, HostedServiceCommandSignsOutOnlyFromTheMenu) {
    scenario->hostedServiceSignIn(true);
    scenario->incomingMessage(bob, "Hello", "Bob Baker");
    pass(1);
    ASSERT_TRUE(phone()->getConnectService()->isSignedIn());

    // With the toolbar controller as sender the operation leaves the session signed in and the
    // chat window open.
    controller->connectionServiceOperation(&ToolbarController::sharedController());
    pass(1);
    EXPECT_TRUE(phone()->getConnectService()->isSignedIn());
    EXPECT_EQ(controller->imWindowControllers().size(), 1u);

    // Performed as a named action with no sender, it signs out and closes the chat window.
    EXPECT_TRUE(controller->performEventHubAction("connectionServiceOperation:", nullptr));
    pass(1);
    EXPECT_FALSE(phone()->getConnectService()->isSignedIn());
    EXPECT_TRUE(controller->imWindowControllers().empty());
}

TEST_F(EventHubTest, TransferWindowsComeForwardAndGoWhenClosed) {
    // The outgoing transfer's window opens as the key window.
    auto request =
        phone()->getFileTransferService()->newOutgoingFileTransfer(bob, "", "Bob Baker", {"a.txt"});
    ASSERT_NE(request, nullptr);
    idle();
    ASSERT_EQ(controller->fileTransferRequests().size(), 1u);
    auto* transfer =
        dynamic_cast<FileTransferWindowController*>(controller->fileTransferRequests()[0].get());
    ASSERT_NE(transfer, nullptr);
    EXPECT_TRUE(transfer->window()->isKeyWindow());

    scenario->fileTransferOffered(carol, "Carol Cole", {"b.txt"});
    idle();
    ASSERT_EQ(controller->fileTransferRequests().size(), 2u);

    // A cancelled transfer keeps its window so it can show how it ended; only closing the window
    // removes it.
    transfer->cancel(nullptr);
    pass(1);
    ASSERT_EQ(controller->fileTransferRequests().size(), 2u) << "the window tells how it ended";
    EXPECT_EQ(transfer->request()->state(), FileTransferRequest::stateCancelled);
    transfer->closeWindow(nullptr);
    idle();
    ASSERT_EQ(controller->fileTransferRequests().size(), 1u);
    auto* remaining =
        dynamic_cast<FileTransferWindowController*>(controller->fileTransferRequests()[0].get());
    EXPECT_EQ(remaining->request()->remoteAddress(), carol);
}

TEST_F(EventHubTest, MenuCommandsReachThePrimaryModuleUnderItsSpelling) {
    // Each action name paired with the spelling the primary module records; three of them differ.
    const std::pair<const char*, const char*> commands[] = {
        {"toggleDialpad:", "toggleDialpad:"},
        {"toggleSpeakerPhone:", "toggleSpeakerPhone:"},
        {"toggleVideo:", "toggleVideo:"},
        {"toggleDeskphone:", "toggleDeskphone:"},
        {"voiceMailPressed:", "voiceMailPressed:"},
        {"missedCallsPressed:", "missedCallsPressed:"},
        {"presenceChanged:", "presenceChanged:"},
        {"toggleAnonymousCalling:", "togglAnonymousCalling:"},
        {"toggleAutoAnswer:", "togglAutoAnswer:"},
        {"toggleLettersToNumbers:", "togglLettersToNumbers:"},
    };
    std::vector<std::string> expected;
    for (const auto& [action, received] : commands) {
        EXPECT_TRUE(controller->performEventHubAction(action, nullptr)) << action;
        expected.emplace_back(received);
    }
    EXPECT_EQ(primary().performedCommands(), expected);
    // An action the hub does not handle returns false.
    EXPECT_FALSE(controller->performEventHubAction("logout:", nullptr));

    // Starting a focus conference creates one conversation.
    EXPECT_TRUE(controller->performEventHubAction("startFocusConference:", nullptr));
    idle();
    EXPECT_EQ(phone()->getConversationService()->getAllConversations().size(), 1u);

    const auto toolbar = window->toolbar();
    ASSERT_NE(toolbar, nullptr);
    // The toolbar was visible after SetUp, and this action leaves it hidden.
    EXPECT_TRUE(controller->performEventHubAction("showToolBarCallback:", nullptr));
    EXPECT_FALSE(toolbar->isVisible());
}

TEST_F(EventHubTest, DetachingLetsEveryServiceGo) {
    // Detached before any event, so nothing is posted, no window opens, and the service pointers
    // are cleared.
    controller->detachEventHubServices();
    PostedNotifications posted{VoiceMailCountNotification};
    scenario->voiceMail(7);
    scenario->incomingMessage(bob, "Anyone there?");
    scenario->deskphoneStatus(OVDeskphoneStatus::connecting);
    pass(1);
    EXPECT_TRUE(posted.posted.empty());
    EXPECT_TRUE(controller->imWindowControllers().empty());
    EXPECT_EQ(controller->phoneService(), nullptr);
    EXPECT_EQ(controller->presenceService(), nullptr);
}

} // namespace
