/*
 * Shared groundwork for engine tests: a recorder for startup callbacks only, and a gtest fixture
 * that gives each test a fresh engine. The fixture points the main run loop at a manual clock,
 * resets the `StartupService` singleton, and sends its settings to a temporary folder. Time only
 * moves when a test calls `settle` or `pass`, and `startSession` chains initialise, login and
 * start into one ready session.
 */
#pragma once

#include "BuildPaths.h"
#include "engine/StartupService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine_test {

using foundation_test::ScopedEnv;
using foundation_test::TempDir;
using foundation_test::writeFile;

// Writes down every startup callback it hears, as "name" or "name:argument".
class RecordingDelegate : public OVStartupServicePro {
public:
    std::vector<std::string> calls;

    void ovssInitCompleted() override { calls.push_back("InitCompleted"); }
    // Besides the entry, the reason is kept in `failure`.
    void ovssInitFailed(const std::string& reason) override {
        calls.push_back("InitFailed");
        failure = reason;
    }
    void ovssLoginStarted() override { calls.push_back("LoginStarted"); }
    void ovssLoginSucceeded(const std::string& name) override {
        calls.push_back("LoginSucceeded:" + name);
    }
    // Reason and message are both dropped, so every login failure looks the same here.
    void ovssLoginFailed(StartupService::LoginFailureReason, const std::string&) override {
        calls.push_back("LoginFailed");
    }
    void ovssLoginCancelled() override { calls.push_back("LoginCancelled"); }
    void ovssStartCompleted() override { calls.push_back("StartCompleted"); }
    void ovssStartFailed(const std::string&) override { calls.push_back("StartFailed"); }
    void ovssLogoutStarted(StartupService::LogoutReason reason) override {
        // Any reason other than `user` is logged as "other".
        calls.push_back(reason == StartupService::LogoutReason::user ? "LogoutStarted:user"
                                                                     : "LogoutStarted:other");
    }
    void ovssLogoutComplete() override { calls.push_back("LogoutComplete"); }
    void ovssStopped() override { calls.push_back("Stopped"); }

    // Holds the reason from the most recent `InitFailed`; it stays empty if there was none.
    std::string failure;
};

// A fresh engine on a manual clock, with its store in a temporary folder.
class EngineTest : public ::testing::Test {
protected:
    // `tmp` is a fixture member built before `SetUp` runs, so each test gets its own settings
    // folder. The folder is set on the instance obtained after the reset.
    void SetUp() override {
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>());
        platform::Bundle::setMainBundlePath(build_paths::resourcesDir());
        StartupService::resetInstance();
        settingsFolder = tmp / "settings";
        engine().phoneService()->setUserSettingFolder(settingsFolder);
    }
    // Undoes `SetUp` in reverse: the engine is reset first, then the run loop.
    void TearDown() override {
        StartupService::resetInstance();
        platform::RunLoop::resetMain();
    }

    static StartupService& engine() { return StartupService::instance(); }
    // Runs queued work until nothing is left, without advancing the clock.
    static void settle() { platform::RunLoop::main().runUntilIdle(); }
    // Lets simulated time pass: the network's answers due by then arrive.
    static void pass(platform::TimeInterval seconds) {
        platform::RunLoop::main().runFor(seconds);
        // Settling after the clock moves also runs any work queued by the answers that arrived.
        settle();
    }
    static platform::Value credentials(std::string_view user, std::string_view password) {
        // Display name and auth name are left empty; only user and password are given.
        return platform::Value(platform::Value::Dictionary{
            {"username", user}, {"displayname", ""}, {"authname", ""}, {"password", password}});
    }
    // The first profile of the given type, or nullptr.
    static std::shared_ptr<LoginProfileItem> profileOfType(LoginProfileItem::Type type) {
        // Profiles are searched in the order the engine lists them, and the first match wins.
        for (const auto& profile : engine().loginProfiles()) {
            if (profile->type() == type) {
                return profile;
            }
        }
        return nullptr;
    }
    // Initialises, signs in with the demo user and starts, letting every answer arrive.
    static void startSession(std::string_view user = "alice",
                             std::string_view password = "wonderland") {
        initialize();
        settle();
        // If the engine lists no `BUILTIN` profile, `nullptr` is passed on to `login`.
        engine().login(profileOfType(LoginProfileItem::BUILTIN), credentials(user, password));
        // One simulated second lets the login answer arrive before `start` is called.
        pass(1);
        engine().start(std::string(user));
        pass(1);
    }
    static void initialize(std::optional<std::string> userName = std::nullopt) {
        // Passes three named groups plus the names for other and added contacts; `userName` is
        // optional.
        engine().intialize(std::move(userName), {"Friends", "Family", "Work"}, "Others",
                           "Added Contacts");
    }

    TempDir tmp;
    std::filesystem::path settingsFolder;
};

} // namespace engine_test
