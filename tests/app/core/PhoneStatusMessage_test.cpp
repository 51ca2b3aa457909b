/*
 * Tests how the app controller builds the status message of PrimaryModuleController from the
 * engine's phone status number, the accounts' states, feature flags, the hosted service
 * connection, hibernation and the conversation service text. SetUp releases the shared
 * PrimaryModuleController and builds an AppController on the engine's phone service; each row of
 * the table test resets the engine and repeats that before setting its state, with the status
 * number set last. A message is checked as an attributed string: its plain text, its link runs as
 * text and action pairs, and the font and centered alignment of every run. The other tests cover
 * the five-second clearing of the ready message, self presence with no accounts, and the action
 * each link sends.
 */
#include "../AppTestSupport.h"
#include "BuildPaths.h"
#include "app/main_window/PrimaryModuleController.h"
#include "engine/OVConnectService.h"
#include "engine/PhoneService.h"
#include "engine/PhoneStatusService.h"
#include "engine/PresenceService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Font.h"
#include "platform/kit/WindowServer.h"
#include "support/Notifications.h"

#include <utility>

using namespace app_test;

namespace {

using Link = std::pair<std::string, std::string>;

// One account of a case: its name, whether it is shown to the user, and its state.
struct AccountState {
    // The defaults describe an enabled SIP account shown to the user with no failure, so a row
    // lists only what differs.
    std::string name;
    OVAccountStatus status = OVAccountStatus::statusEnabled;
    OVAccountFailureCause cause = OVAccountFailureCause::failureNone;
    int sipFailureCode = 0;
    bool viewable = true;
    OVAccountProtocol protocol = OVAccountProtocol::SIPprotocol;
};

// An application controller on the engine's phone service, its accounts set up by each case.
class PhoneStatusMessageTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The shared controller is released first, so the message read through sharedController()
        // does not come from an earlier test.
        PrimaryModuleController::releaseSharedController();
        controller = std::make_unique<AppController>();
        controller->setPhoneService(engine().phoneService());
    }
    void TearDown() override {
        // The app controller goes first, before the shared controller is released and the engine
        // is torn down.
        controller.reset();
        PrimaryModuleController::releaseSharedController();
        AppTest::TearDown();
    }

    AccountService& accounts() const { return *engine().phoneService()->getAccountService(); }
    void addAccounts(const std::vector<AccountState>& states) const {
        // IDs continue after the accounts already present: with two already there, the new ones
        // get 3 and 4; with none, the first gets 1.
        int id = static_cast<int>(accounts().accounts().size());
        for (const auto& state : states) {
            AccountConfig config;
            config.accountID = ++id;
            config.accountName = state.name;
            config.protocol = state.protocol;
            config.viewable = state.viewable;
            accounts().addAccount(config);
            // The status is applied to the account just added, which is the last one in the list.
            accounts().accounts().back()->applyStatus(state.status, state.cause,
                                                      state.sipFailureCode);
        }
    }
    // The engine's phone status number, set after the accounts so that it is not recomputed.
    static void setStatus(int value) {
        engine().phoneService()->getPhoneStatusService()->status()->setValue(value);
    }
    static void feature(std::string_view name, bool on) {
        engine().featuresService()->setFeatureAvailable(name, on);
    }
    static const platform::AttributedString& message() {
        return PrimaryModuleController::sharedController().statusMessage();
    }
    // Each run that carries a link yields its substring and link value, in run order; runs without
    // a link are skipped.
    static std::vector<Link> links() {
        std::vector<Link> result;
        const auto& text = message();
        for (const auto& run : text.runs()) {
            if (run.attributes.link) {
                result.emplace_back(text.string().substr(run.range.location, run.range.length),
                                    *run.attributes.link);
            }
        }
        return result;
    }

    std::unique_ptr<AppController> controller;
};

TEST_F(PhoneStatusMessageTest, EachPhoneStatusShowsItsMessageFromTheAccountsState) {
    // Link texts start with a line break because the link run covers the newline before it.
    const std::vector<Link> retryOnly{{"\nClick here to retry", "retryAccount"}};
    const std::vector<Link> openAndRetry{
        {"\nClick here to open Account Preferences", "viewAccount"},
        {"\nClick here to retry", "retryAccount"}};
    // Features, connection, hibernation and conversation text have defaults, so the short rows
    // leave them out.
    const struct Case {
        const char* name;
        int status;
        std::vector<AccountState> accounts;
        std::string message;
        std::vector<Link> links;
        std::vector<std::pair<std::string, bool>> features = {};
        bool hostedConnected = false;
        bool hibernating = false;
        std::string conversationText = {};
    } cases[] = {
        {"ready, one account", 4, {{"Office"}}, "Account enabled. The phone is ready.", {}},
        {"ready, two accounts",
         4,
         {{"Office"}, {"Home"}},
         "All accounts are enabled. The phone is ready.",
         {}},
        {"ready, one of two accounts hidden",
         4,
         {{"Office"},
          {"Hidden", OVAccountStatus::statusEnabled, OVAccountFailureCause::failureNone, 0, false}},
         "Account enabled. The phone is ready.",
         {}},
        {"ready without a default account",
         4,
         {{"Office", OVAccountStatus::statusEnabling}},
         "Account is not ready...",
         {}},
        {"enabling",
         1,
         {{"Office", OVAccountStatus::statusEnabling}},
         "Enabling account, please wait...",
         {}},
        {"partially enabled", 2, {}, "Accounts are partially enabled, please wait...", {}},
        {"no SIP account", 7, {}, "There are no SIP accounts enabled, you cannot make a call.", {}},
        {"network down", 8, {}, "Network Down.", {}},
        {"no accounts, settings link",
         0,
         {},
         "No accounts are enabled. To setup an account, go to Preferences > Account settings",
         {{"Account settings", "viewAccount"}},
         {{"show_account_settings_link", true}}},
        {"none enabled, short",
         6,
         {},
         "No accounts are enabled.",
         {},
         {{"show_account_settings_link", false}}},
        {"none enabled while going to sleep",
         6,
         {},
         "No accounts are registered. System is going into sleep mode",
         {},
         {{"show_account_settings_link", true}},
         false,
         true},
        {"no accounts, hosted service connected, nothing else to say", 0, {}, "", {}, {}, true},
        {"no accounts, hosted service connected, conversation service text",
         0,
         {},
         "Conversations are not available",
         {},
         {},
         true,
         false,
         "Conversations are not available"},
        {"unknown status",
         9,
         {{"Office"}},
         "Conversations are not available",
         {},
         {},
         false,
         false,
         "Conversations are not available"},
        {"failed, one account with a server code",
         5,
         {{"Office", OVAccountStatus::statusFailed, OVAccountFailureCause::failureUnknownError,
           503}},
         "Account failed to enable\n\nAccount: Office could not be enabled.\nProblem at server, "
         "error 503. Try again later.\n\nClick here to open Account Preferences\nClick here to "
         "retry",
         openAndRetry,
         {{"account_settings", true}}},
        {"failed, two accounts with causes, one untouched",
         5,
         {{"Office", OVAccountStatus::statusFailed, OVAccountFailureCause::failureCredentials},
          {"Chat", OVAccountStatus::statusFailed, OVAccountFailureCause::failureServerNotFound, 0,
           true, OVAccountProtocol::XMPPprotocol},
          {"Spare", OVAccountStatus::statusDisabled}},
         "All accounts failed to enable\n\nAccount: Office could not be enabled.\nVerify your "
         "user ID, password and/or authorization name.\nAccount: Chat could not be "
         "enabled.\nServer not found. Verify your network data.\n\nClick here to retry",
         retryOnly,
         {{"account_settings", false}}},
        {"partial failure, a cause without its own words",
         3,
         {{"Office"},
          {"Home", OVAccountStatus::statusFailed, OVAccountFailureCause::failureTLSCert}},
         "Accounts partially enabled. Some accounts have failed to be enabled\n\nAccount: Home "
         "could not be enabled.\n\n\nClick here to retry",
         retryOnly,
         {{"account_settings", false}}},
        {"partial failure, connection error",
         3,
         {{"Office"},
          {"Home", OVAccountStatus::statusFailed, OVAccountFailureCause::failureConnectionError}},
         "Accounts partially enabled. Some accounts have failed to be enabled\n\nAccount: Home "
         "could not be enabled.\nVerify your server addresses or contact your administrator."
         "\n\nClick here to retry",
         retryOnly,
         {{"account_settings", false}}},
    };
    // Every row starts from a reset engine and a new controller, so accounts and features of the
    // previous row do not carry over.
    for (const auto& c : cases) {
        reset(build_paths::resourcesDir());
        PrimaryModuleController::releaseSharedController();
        controller = std::make_unique<AppController>();
        controller->setPhoneService(engine().phoneService());
        for (const auto& [name, on] : c.features) {
            feature(name, on);
        }
        addAccounts(c.accounts);
        // Rows that set hostedConnected connect the hosted service before the message is built.
        engine().phoneService()->getConnectService()->setConnected(c.hostedConnected);
        controller->setHibernationSuspend(c.hibernating);
        controller->setConversationServiceAvailabilityMessage(c.conversationText);
        setStatus(c.status);

        controller->updatePhoneStatusMessage();
        EXPECT_EQ(message().string(), c.message) << c.name;
        EXPECT_EQ(links(), c.links) << c.name;
        // The trailing space keeps status 4 from matching a logged status such as 45.
        EXPECT_TRUE(logged("Phone Status: " + std::to_string(c.status) + " ")) << c.name;
        // An empty message has no runs whose attributes could be checked.
        if (!message().empty()) {
            for (const auto& run : message().runs()) {
                ASSERT_TRUE(run.attributes.font) << c.name;
                EXPECT_EQ(*run.attributes.font, platform::Font::fontWithName("Lucida Grande", 11))
                    << c.name;
                ASSERT_TRUE(run.attributes.paragraphStyle) << c.name;
                EXPECT_EQ(run.attributes.paragraphStyle->alignment, platform::TextAlignment::Center)
                    << c.name;
            }
        }
    }
}

TEST_F(PhoneStatusMessageTest, TheReadyMessageClearsItselfAfterFiveSecondsUnlessReplaced) {
    addAccounts({{"Office"}, {"Home"}});
    int refreshes = 0;
    // Counts ContactListRefreshNotification posted by the controller; a ready update posts exactly
    // one.
    platform::NotificationCenter::defaultCenter().addObserver(
        &refreshes, ContactListRefreshNotification, controller.get(),
        [&](const platform::Notification&) { ++refreshes; });
    setStatus(4);
    controller->updatePhoneStatusMessage();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(message().string(), "All accounts are enabled. The phone is ready.");
    // Only the first enabled account takes the controller as its delegate; the account service
    // takes it too.
    EXPECT_TRUE(accounts().accounts()[0]->delegates().contains(controller.get()))
        << "the first enabled account reports to the controller";
    EXPECT_FALSE(accounts().accounts()[1]->delegates().contains(controller.get()));
    EXPECT_TRUE(accounts().delegates().contains(controller.get()));

    // At 4.9 s the message is still up; the extra 0.1 s reaches five seconds, clears it and leaves
    // no timer.
    platform::RunLoop::main().runFor(4.9);
    EXPECT_FALSE(message().empty());
    platform::RunLoop::main().runFor(0.1);
    EXPECT_TRUE(message().empty());
    EXPECT_EQ(controller->hideStatusMessageTimer(), nullptr);

    // A failure within the five seconds stays.
    controller->updatePhoneStatusMessage();
    platform::RunLoop::main().runFor(2);
    accounts().accounts()[1]->applyStatus(OVAccountStatus::statusFailed,
                                          OVAccountFailureCause::failureCredentials);
    setStatus(3);
    controller->updatePhoneStatusMessage();
    EXPECT_EQ(controller->hideStatusMessageTimer(), nullptr);
    platform::RunLoop::main().runFor(10);
    EXPECT_NE(message().string().find("Account: Home could not be enabled."), std::string::npos);
    // The observer is removed here, so no later update in this test counts as a refresh.
    platform::NotificationCenter::defaultCenter().removeObserver(&refreshes);

    // The controller going away leaves no timer and no delegate behind.
    accounts().accounts()[1]->applyStatus(OVAccountStatus::statusEnabled);
    setStatus(4);
    controller->updatePhoneStatusMessage();
    // The timer is kept, so its state can be checked after the controller is gone.
    const std::shared_ptr<platform::Timer> timer = controller->hideStatusMessageTimer();
    ASSERT_TRUE(timer && timer->isValid());
    // Destroying the controller invalidates the pending timer and leaves no delegate on the
    // account service or the first account.
    controller.reset();
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(accounts().delegates().empty());
    EXPECT_TRUE(accounts().accounts()[0]->delegates().empty());
}

TEST_F(PhoneStatusMessageTest, WithNoAccountsThePresenceIsSetToAvailableWhenPresenceIsOn) {
    // Runs once with presence on and once with it off, each on a reset engine and a new
    // controller.
    for (const bool presence : {true, false}) {
        reset(build_paths::resourcesDir());
        controller = std::make_unique<AppController>();
        controller->setPhoneService(engine().phoneService());
        feature("presenceEnabled", presence);
        const auto self = engine().phoneService()->getPresenceService()->getSelfPresence();
        // Self presence is set to status 3 with "Busy" first, so a change made by the update can
        // be seen.
        self->setStatus(3);
        self->setMessage("Busy");
        setStatus(0);
        controller->updatePhoneStatusMessage();
        // Only with presence on are status 0 and "Available" set; with it off, status 3 and "Busy"
        // stay.
        EXPECT_EQ(self->status() == OVPresenceStatus{0}, presence);
        EXPECT_EQ(self->message() == "Available", presence);
    }
}

// Collects the actions that travel the responder chain.
class RecordingTarget : public platform::ActionTarget {
public:
    // Every action is recorded and reported as handled, so each action that reaches this target
    // ends here.
    bool tryToPerform(std::string_view action, platform::Object*) override {
        actions.emplace_back(action);
        return true;
    }
    bool respondsToAction(std::string_view) const override { return true; }
    std::vector<std::string> actions;
};

TEST_F(PhoneStatusMessageTest, TheMessageLinksCarryOutTheirActions) {
    RecordingTarget target;
    // The recording target is made the tail of the responder chain for the link clicks below.
    platform::WindowServer::shared().setChainTail(
        [&] { return std::vector<platform::ActionTarget*>{&target}; });
    auto& area = PrimaryModuleController::sharedController();
    EXPECT_TRUE(area.statusMessageLinkClicked("viewAccount"));
    EXPECT_TRUE(area.statusMessageLinkClicked("retryAccount"));
    // configureDeskphone sends openPreferenceDeviceTab:, and app:findFriends sends findFriends:.
    EXPECT_TRUE(area.statusMessageLinkClicked("configureDeskphone"));
    EXPECT_TRUE(area.statusMessageLinkClicked("app:findFriends"));
    // somethingElse is reported as handled, yet the expected list holds only four actions, so it
    // sends none.
    EXPECT_TRUE(area.statusMessageLinkClicked("somethingElse"))
        << "a click on any link is handled, even one that does nothing";
    EXPECT_EQ(target.actions,
              (std::vector<std::string>{"openPreferenceAccountTab:", "retryAccounts:",
                                        "openPreferenceDeviceTab:", "findFriends:"}));
    // The tail is cleared because the target is local to this test.
    platform::WindowServer::shared().setChainTail({});

    // The desk phone is not in use here, so a retry has nothing to subscribe to; the retry of a
    // failed desk phone is walked from the toolbar's button in the Devices pane's tests.
    const auto deskphone = engine().phoneService()->getDeskphoneService();
    // With the desk phone not in use, the retry is still handled and its status stays disconnected
    // once the run loop settles.
    EXPECT_TRUE(area.statusMessageLinkClicked("retryDeskphone"));
    settle();
    EXPECT_EQ(deskphone->status(), OVDeskphoneStatus::disconnected);
}

} // namespace
