/*
 * These tests walk the engine along its startup path and check the callbacks it reports at each
 * step: the demo login profiles, sign-in and its failures, cancel and stop, starting a session
 * with its accounts, logout and a final stop. The StartupRoadTest fixture attaches an
 * EngineRecorder to the engine, and each test reads the recorded callback names through calls()
 * and the recorder's heard, heardAny and log helpers. Time moves only through settle() and
 * pass(seconds), so each server delay is checked by stepping the clock. A Scenario changes the
 * backend's next answer or its configuration from inside a single test.
 */
#include "EngineRecorder.h"
#include "EngineTestSupport.h"
#include "engine/Scenario.h"
#include "engine/SimulatedNetwork.h"

#include <algorithm>

using namespace engine_test;

namespace {

class StartupRoadTest : public EngineTest {
protected:
    // The recorder is handed engine() only after the base fixture's setup has run.
    void SetUp() override {
        EngineTest::SetUp();
        recorder = std::make_unique<EngineRecorder>(engine());
    }
    // The order mirrors SetUp: the recorder is released before the base fixture tears down.
    void TearDown() override {
        recorder.reset();
        EngineTest::TearDown();
    }
    // Returns a reference, so a test can clear the log and then read only what follows.
    std::vector<std::string>& calls() { return recorder->calls; }
    // Settles after initialize() so the initialisation callbacks land before the log is cleared,
    // leaving only the callbacks the test itself triggers.
    void initialized() {
        initialize();
        settle();
        calls().clear();
    }
    std::unique_ptr<EngineRecorder> recorder;
};

// The demo backend offers three profiles in a fixed order: BUILTIN, then MANUAL, then NO_LOGIN.
TEST_F(StartupRoadTest, TheDemoProfilesCarryEveryFieldTheSignInViewReads) {
    const auto profiles = engine().loginProfiles();
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0]->type(), LoginProfileItem::BUILTIN);
    EXPECT_EQ(profiles[0]->profileID(), 1);
    EXPECT_EQ(profiles[0]->data(), "https://provisioning.lumiq.example/config");
    EXPECT_EQ(profiles[0]->autoLoginTimeout(), 3);
    EXPECT_TRUE(profiles[0]->askUsername());
    EXPECT_TRUE(profiles[0]->requiresPassword());
    EXPECT_FALSE(profiles[0]->askAuthName());
    EXPECT_EQ(profiles[1]->type(), LoginProfileItem::MANUAL);
    EXPECT_TRUE(profiles[1]->askAuthName());
    EXPECT_FALSE(profiles[1]->requiresAuthName());
    EXPECT_EQ(profiles[1]->autoLoginTimeout(), -1) << "no automatic sign-in unless provisioned";
    EXPECT_EQ(profiles[2]->type(), LoginProfileItem::NO_LOGIN);
    EXPECT_FALSE(profiles[2]->askUsername());
    EXPECT_FALSE(profiles[2]->requiresPassword());
    // Compares shared pointers, so this checks that a second read returns the same objects and not
    // equal copies.
    EXPECT_EQ(engine().loginProfiles(), profiles) << "the same objects until read again";
}

// The login.profileTypes preference filters the profiles, and initialize() reads it again. The
// setting lists NO_LOGIN before MANUAL, yet MANUAL comes first in the result, so the order follows
// the engine and not the setting.
TEST_F(StartupRoadTest, AnEngineSettingChoosesWhichProfileTypesAreOffered) {
    auto types =
        engine().phoneService()->getPreferenceSettings()->sub("login")->sub("profileTypes");
    types->setValue(platform::Value(platform::Value::Array{"NO_LOGIN", "MANUAL"}), true);
    initialize();
    settle();
    const auto profiles = engine().loginProfiles();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0]->type(), LoginProfileItem::MANUAL);
    EXPECT_EQ(profiles[1]->type(), LoginProfileItem::NO_LOGIN);

    // An empty array is not treated as "no filter". It removes every profile.
    types->setValue(platform::Value(platform::Value::Array{}), true);
    initialize();
    settle();
    EXPECT_TRUE(engine().loginProfiles().empty()) << "an empty list offers nothing";
}

// The built-in server answers 0.5 s after the request. At 0.4 s only LoginStarted has been heard.
// At 0.4 + 0.1 = 0.5 s the answer arrives.
TEST_F(StartupRoadTest, SignInIsAnsweredAfterTheServersDelay) {
    initialized();
    engine().login(profileOfType(LoginProfileItem::BUILTIN), credentials("Alice", "wonderland"));
    // loggingIn() is already true straight after login(), before any time passes.
    EXPECT_TRUE(engine().loggingIn());
    settle();
    EXPECT_EQ(calls(), (std::vector<std::string>{"LoginStarted"}));
    pass(0.4);
    EXPECT_EQ(calls(), (std::vector<std::string>{"LoginStarted"})) << "the server takes 0.5 s";
    pass(0.1);
    // userNameUpdated comes before LoginSucceeded, and the name "Alice" comes back lowercased as
    // "alice".
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"LoginStarted", "userNameUpdated", "LoginSucceeded:alice"}))
        << "the server's spelling of the name";
    EXPECT_EQ(engine().phoneService()->userName(), "alice");
    EXPECT_FALSE(engine().loggingIn());
}

TEST_F(StartupRoadTest, SignInFailuresCarryTheServersReason) {
    const struct {
        const char* name;
        LoginProfileItem::Type profile;
        std::string server;
        std::string user;
        std::string password;
        std::string expected;
    } cases[] = {
        {"wrong password", LoginProfileItem::BUILTIN, "", "alice", "nope", "LoginFailed:rejected"},
        {"unknown user", LoginProfileItem::BUILTIN, "", "mallory", "x", "LoginFailed:rejected"},
        {"empty fields", LoginProfileItem::BUILTIN, "", "", "", "LoginFailed:rejected"},
        {"unreachable manual server", LoginProfileItem::MANUAL, "sip://nowhere.example:5060/x",
         "alice", "wonderland", "LoginFailed:unreachable"},
        {"reachable manual server with port", LoginProfileItem::MANUAL,
         "sip://sip.lumiq.example:5060/path", "alice", "wonderland", "LoginSucceeded:alice"},
        {"no login needs no credentials", LoginProfileItem::NO_LOGIN, "", "", "",
         "LoginSucceeded:"},
    };
    // Each case calls initialized() again, which clears the log, so front() and back() belong to
    // that case only. pass(1) is longer than the 0.5 s server delay.
    for (const auto& c : cases) {
        initialized();
        auto profile = profileOfType(c.profile);
        ASSERT_TRUE(profile) << c.name;
        // An empty server keeps the profile's own data. Otherwise the manual profile is pointed at
        // the case's address.
        if (!c.server.empty()) {
            profile->setData(c.server);
        }
        engine().login(profile, credentials(c.user, c.password));
        pass(1);
        EXPECT_EQ(calls().front(), "LoginStarted") << c.name;
        EXPECT_EQ(calls().back(), c.expected) << c.name;
    }
}

// The Scenario decides the next answer even when the credentials would succeed. The failure text
// is appended to the reason in the callback name.
TEST_F(StartupRoadTest, TheScenarioDecidesTheNextAnswerWhateverTheCredentials) {
    Scenario scenario;
    initialized();
    scenario.failNextLogin(OVLoginFailureReason::loginFailureServerUnreachable, "Try later");
    engine().login(profileOfType(LoginProfileItem::BUILTIN), credentials("alice", "wonderland"));
    pass(1);
    EXPECT_EQ(calls().back(), "LoginFailed:unreachable:Try later");

    // The profiles are captured before the update so the pointers can be compared afterwards.
    const auto before = engine().loginProfiles();
    scenario.updateProfileOnNextLogin("Your profile was updated");
    engine().login(before.front(), credentials("alice", "wonderland"));
    pass(1);
    EXPECT_EQ(calls().back(), "LoginProfileUpdated:Your profile was updated");
    EXPECT_FALSE(engine().loggingIn()) << "a profile update ends the sign-in";
    const auto after = engine().loginProfiles();
    ASSERT_EQ(after.size(), before.size());
    // A profile update makes the engine read its profiles again, so the pointers differ from the
    // 49 check even though the count stays the same.
    EXPECT_NE(after.front(), before.front()) << "the profiles are read again";

    engine().login(after.front(), credentials("alice", "wonderland"));
    pass(1);
    EXPECT_EQ(calls().back(), "LoginSucceeded:alice") << "the override lasts one sign-in";
}

// Cancelling twice produces a single LoginCancelled. pass(2) covers the server delay, so a late
// LoginSucceeded would show up in the log.
TEST_F(StartupRoadTest, ACancelledOrStoppedSignInNeverAnswers) {
    initialized();
    engine().login(profileOfType(LoginProfileItem::BUILTIN), credentials("alice", "wonderland"));
    settle();
    engine().cancelLogin();
    engine().cancelLogin();
    pass(2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"LoginStarted", "LoginCancelled"}));

    calls().clear();
    engine().login(profileOfType(LoginProfileItem::BUILTIN), credentials("alice", "wonderland"));
    settle();
    // stop() also silences a pending sign-in: only Stopped follows LoginStarted.
    engine().stop();
    pass(2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"LoginStarted", "Stopped"}));

    calls().clear();
    // With no sign-in pending, cancelLogin() reports nothing at all, not even LoginCancelled.
    engine().cancelLogin();
    pass(1);
    EXPECT_TRUE(calls().empty()) << "nothing to cancel, nothing answered";
}

// Both logins are issued before any time passes. Only one LoginStarted appears, and bob's result
// is the only answer, so the wrong password for alice is never reported.
TEST_F(StartupRoadTest, ASecondSignInReplacesTheFirst) {
    initialized();
    engine().login(profileOfType(LoginProfileItem::BUILTIN), credentials("alice", "nope"));
    engine().login(profileOfType(LoginProfileItem::BUILTIN), credentials("bob", "builder"));
    pass(1);
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"LoginStarted", "userNameUpdated", "LoginSucceeded:bob"}));
}

// There is no initialized() call here. login() still reports LoginStarted and then fails with the
// engine's own message.
TEST_F(StartupRoadTest, SignInBeforeInitialisationFails) {
    engine().login(profileOfType(LoginProfileItem::BUILTIN), credentials("alice", "wonderland"));
    pass(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"LoginStarted", "LoginFailed:unknown:The "
                                                                 "engine is not initialised."}));
}

TEST_F(StartupRoadTest, StartBringsTheAccountsUpAndLogoutTakesThemDown) {
    initialized();
    engine().start("alice");
    settle();
    EXPECT_TRUE(engine().started());
    // The phone reads enabling from the start: the accounts the session brings are on their
    // way, never reported missing or disabled while they come.
    ASSERT_GE(calls().size(), 2u);
    EXPECT_EQ(calls()[0], "phoneStatusChange:1");
    EXPECT_EQ(calls()[1], "StartCompleted") << "the session comes after the answer";
    EXPECT_TRUE(recorder->heard({"StartCompleted", "accountAdded:Alice (SIP)",
                                 "accountAdded:Alice (Chat)", "voiceMailUpdate:2"}));
    EXPECT_TRUE(recorder->heard({"StartCompleted", "voiceMailUpdate:2", "userNameUpdated"}))
        << "the name is told again once the engine runs: " << recorder->log();
    // After 0.1 s both accounts report enabling.
    pass(0.1);
    EXPECT_TRUE(recorder->heard({"accountStatusChanged:Alice (SIP):enabling",
                                 "accountStatusChanged:Alice (Chat):enabling"}));
    // During start the phone status never drops to 0 or 6. It stays at 1 until the accounts are
    // enabled.
    for (const char* disabled : {"phoneStatusChange:0", "phoneStatusChange:6"})
        EXPECT_FALSE(recorder->heardAny(disabled)) << recorder->log();
    const auto phone = engine().phoneService();
    EXPECT_EQ(phone->getPhoneStatusService()->status()->value(), 1);
    EXPECT_FALSE(phone->getConversationService()->newConversationAllowed());

    // At 0.1 + 0.4 = 0.5 s after start, both accounts are enabled and the status has stepped
    // through 2 to 4. Only then are new conversations and presence allowed.
    pass(0.4);
    EXPECT_TRUE(
        recorder->heard({"accountStatusChanged:Alice (SIP):enabled", "phoneStatusChange:2",
                         "ovsaAvailabilityChanged:available", "presenceInitialized",
                         "accountStatusChanged:Alice (Chat):enabled", "phoneStatusChange:4"}))
        << recorder->log();
    EXPECT_EQ(phone->getPhoneStatusService()->status()->value(), 4);
    EXPECT_TRUE(phone->getConversationService()->newConversationAllowed());
    EXPECT_TRUE(phone->getPresenceService()->presenceAllowed());
    EXPECT_EQ(phone->getAccountService()->defaultAccount(OVAccount::featureCall)->accountName(),
              "Alice (SIP)");
    // The contact list matches the simulated network's contacts for alice, the user passed to
    // start().
    EXPECT_EQ(phone->getContactManager()->allContacts().size(),
              SimulatedNetwork::fromMainBundle()->contactsFor("alice").size());

    calls().clear();
    engine().logout(OVLogoutReason::user);
    settle();
    EXPECT_FALSE(engine().started());
    EXPECT_TRUE(recorder->heard({"LogoutStarted:user", "accountStatusChanged:Alice (SIP):shutdown",
                                 "phoneStatusChange:0", "accountRemoved:Alice (SIP)",
                                 "accountRemoved:Alice (Chat)"}))
        << recorder->log();
    // rfind with position 0 is a prefix test. It counts every phoneStatusChange entry, and there
    // must be exactly one.
    EXPECT_EQ(std::count_if(calls().begin(), calls().end(),
                            [](const auto& c) { return c.rfind("phoneStatusChange", 0) == 0; }),
              1)
        << "the status falls straight to 0";
    // Logout removes the accounts right away, but LogoutComplete waits a further 0.3 s for the
    // server.
    EXPECT_FALSE(recorder->heardAny("LogoutComplete")) << "the server has not let go yet";
    pass(0.3);
    EXPECT_EQ(calls().back(), "LogoutComplete");
    EXPECT_TRUE(phone->getAccountService()->accounts().empty());
    EXPECT_TRUE(phone->getContactManager()->allContacts().empty());
    // After logout the engine is no longer initialised, so the start() below reports only
    // StartFailed.
    EXPECT_FALSE(engine().initialized()) << "the engine waits to be initialised again";

    calls().clear();
    engine().start("alice");
    settle();
    EXPECT_EQ(calls(), (std::vector<std::string>{"StartFailed"}));
}

TEST_F(StartupRoadTest, TheWholeRoadTwiceAndThenStop) {
    for (const char* user : {"alice", "bob"}) {
        initialize();
        settle();
        engine().login(profileOfType(LoginProfileItem::BUILTIN),
                       credentials(user, user == std::string("alice") ? "wonderland" : "builder"));
        pass(1);
        engine().start(user);
        pass(1);
        engine().logout(OVLogoutReason::user);
        pass(1);
    }
    initialize();
    settle();
    engine().stop();
    settle();
    // The expected list runs through both rounds, the third initialisation and the final stop.
    EXPECT_TRUE(
        recorder->heard({"InitCompleted", "LoginStarted", "LoginSucceeded:alice", "StartCompleted",
                         "LogoutStarted:user", "LogoutComplete", "InitCompleted", "LoginStarted",
                         "LoginSucceeded:bob", "StartCompleted", "LogoutStarted:user",
                         "LogoutComplete", "InitCompleted", "Stopped"}))
        << recorder->log();
    // stop() leaves the engine's store closed.
    EXPECT_FALSE(engine().store().isOpen());
}

// Starting as default_user without signing in yields a single Local (SIP) account, which still
// brings the phone status to 4.
TEST_F(StartupRoadTest, StartWithoutSignInUsesTheAccountsOfASessionWithoutLogin) {
    initialized();
    engine().start("default_user");
    pass(1);
    const auto accounts = engine().phoneService()->getAccountService()->accounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts.front()->accountName(), "Local (SIP)");
    EXPECT_EQ(engine().phoneService()->getPhoneStatusService()->status()->value(), 4);

    calls().clear();
    // A repeated start() reports StartCompleted again but adds no account or status callbacks.
    engine().start("default_user");
    pass(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"StartCompleted"}))
        << "a second start changes nothing";
}

// startSession() comes from the base fixture. The stop removes the session's accounts and closes
// the store within one settle().
TEST_F(StartupRoadTest, AStopDuringTheSessionEndsItAndClosesTheStore) {
    startSession();
    calls().clear();
    engine().stop();
    settle();
    EXPECT_EQ(calls().back(), "Stopped");
    EXPECT_TRUE(recorder->heardAny("accountRemoved:Alice (SIP)"));
    EXPECT_FALSE(engine().started());
    EXPECT_FALSE(engine().store().isOpen());
    pass(2);
    EXPECT_EQ(calls().back(), "Stopped") << "nothing arrives after the stop";
}

// A file that cannot be parsed and a file that is absent both give nullptr from fromFile().
TEST_F(StartupRoadTest, WithoutReadableDemoDataNobodyCanSignIn) {
    writeFile(tmp / "broken.plist", "not a property list");
    EXPECT_EQ(SimulatedNetwork::fromFile(tmp / "broken.plist"), nullptr);
    EXPECT_EQ(SimulatedNetwork::fromFile(tmp / "missing.plist"), nullptr);

    // A default-constructed SimulatedNetwork has no profiles, so the login below uses a hand-built
    // profile.
    engine().setBackend(std::make_shared<SimulatedNetwork>());
    EXPECT_TRUE(engine().loginProfiles().empty());
    initialized();
    engine().login(std::make_shared<LoginProfileItem>(1, "Any", LoginProfileItem::MANUAL),
                   credentials("alice", "wonderland"));
    pass(1);
    EXPECT_EQ(calls().back(), "LoginFailed:rejected");
    engine().start("alice");
    pass(1);
    EXPECT_TRUE(engine().phoneService()->getAccountService()->accounts().empty());
    // Start with an empty backend brings no accounts, and the phone status stays at 0.
    EXPECT_EQ(engine().phoneService()->getPhoneStatusService()->status()->value(), 0);
}

// Without the provisioned introVideo setting nothing plays. With it, the video plays once for each
// user name.
TEST_F(StartupRoadTest, TheIntroVideoPlaysOncePerNameWhenProvisioned) {
    initialized();
    EXPECT_FALSE(engine().playIntroVideo("alice"));
    Scenario scenario;
    scenario.network()->setConfiguration("introVideo", true);
    EXPECT_TRUE(engine().playIntroVideo("alice"));
    EXPECT_FALSE(engine().playIntroVideo("alice"));
    EXPECT_TRUE(engine().playIntroVideo("bob"));
}

// The recorder is dropped and the StartupService instance reset while a sign-in is pending.
// pass(2) outlasts the 0.5 s server delay, so a fresh recorder on the same engine hearing nothing
// shows that the old answer is discarded.
TEST_F(StartupRoadTest, AnEngineDroppedMidSignInAnswersNothingMore) {
    initialized();
    engine().login(profileOfType(LoginProfileItem::BUILTIN), credentials("alice", "wonderland"));
    settle();
    recorder.reset();
    StartupService::resetInstance();
    EngineRecorder fresh(engine());
    pass(2);
    EXPECT_TRUE(fresh.calls.empty()) << fresh.log();
}

} // namespace
