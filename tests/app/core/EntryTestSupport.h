/*
 * A gtest fixture that gives each entry test a fresh application state on a manual clock. SetUp
 * resets the main run loop, bundle path, shared application, window server and startup service. It
 * then points the engine's settings at a temporary folder and captures every log line. TearDown
 * undoes these steps in roughly reverse order. The static helpers drive time: settle drains
 * pending work and pass advances the clock first. startEngine and startEngineAndAccounts bring the
 * engine up in two stages on top of them.
 */
#pragma once

#include "BuildPaths.h"
#include "app/calls/VideoWindow.h"
#include "app/core/AppController.h"
#include "engine/ConversationService.h"
#include "engine/Scenario.h"
#include "engine/SimulatedNetwork.h"
#include "engine/StartupService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/kit/Application.h"
#include "platform/kit/WindowServer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace entry_test {

using foundation_test::ScopedEnv;
using foundation_test::TempDir;

// The simulated engine on a manual clock with its store in a temporary folder, an empty
// window server, and the log captured.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The run loop is reset first, onto a new ManualClock, so that everything reset or created
        // below schedules its work on this test's clock.
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>());
        platform::Bundle::setMainBundlePath(build_paths::resourcesDir());
        platform::Application::resetSharedApplication();
        platform::WindowServer::shared().reset();
        StartupService::resetInstance();
        // engine() is called after resetInstance, so the settings folder is set on the fresh
        // instance and lands inside this test's TempDir.
        engine().phoneService()->setUserSettingFolder(tmp / "settings");
        // The sink captures `this`, so it is cleared in TearDown before the fixture and its `log`
        // go away.
        platform::setLogSink([this](std::string_view line) { log.emplace_back(line); });
    }
    void TearDown() override {
        VideoWindow::sharedVideoWindowRelease();
        StartupService::resetInstance();
        platform::setLogSink(nullptr);
        platform::WindowServer::shared().reset();
        platform::Application::resetSharedApplication();
        platform::RunLoop::resetMain();
    }

    static StartupService& engine() { return StartupService::instance(); }
    static std::shared_ptr<ConversationService> calls() {
        return engine().phoneService()->getConversationService();
    }
    static std::vector<std::shared_ptr<Conversation>> conversations() {
        return calls()->getAllConversations();
    }
    static void settle() { platform::RunLoop::main().runUntilIdle(); }
    // Runs the loop for `seconds` of clock time in `mode`, then drains whatever that made ready,
    // so timers due exactly at the end have fired.
    static void pass(platform::TimeInterval seconds,
                     platform::RunLoopMode mode = platform::DefaultRunLoopMode) {
        platform::RunLoop::main().runFor(seconds, mode);
        platform::RunLoop::main().runUntilIdle(mode);
    }
    static platform::TimeInterval now() { return platform::RunLoop::main().now(); }
    // Initialises and starts the engine without waiting for its accounts.
    static void startEngine() {
        // The engine is initialised and started in two steps, settling after each so work queued
        // by initialisation is done before start.
        engine().intialize(std::nullopt, {"Friends", "Family", "Work"}, "Others", "Added Contacts");
        settle();
        engine().start("alice");
        settle();
    }
    // Starts the engine and lets its accounts come up, so calls are allowed.
    static void startEngineAndAccounts() {
        startEngine();
        // One second of clock time lets the accounts come up. ASSERT_TRUE returns only from this
        // helper, so a caller still runs on after a failure.
        pass(1);
        ASSERT_TRUE(calls()->newConversationAllowed());
    }
    // True when any captured line contains `text` as a substring.
    bool logged(std::string_view text) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    TempDir tmp;
    std::vector<std::string> log;
};

} // namespace entry_test
