/*
 * Shared fixture for chat window tests: SetUp builds a signed-in demo engine, a Scenario that
 * drives the simulated network, an AppController and the main window, then runs the manual clock
 * for startupSeconds(). Subclasses shape the network through prepareScenario, which runs before
 * the controller exists, so its settings are in place when the controller attaches to the engine's
 * event hub services. Tests move time with pass() and settle(), reach chat windows through
 * chatWith() or openChat(), and TearDown closes sheets and windows and releases shared controllers
 * before resetting the controller, window and scenario.
 */
#pragma once

#include "app/AppTestSupport.h"
#include "app/base/DockController.h"
#include "app/base/SheetsTracker.h"
#include "app/contacts/ContactEditorController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/messaging/ChatInvitationWindowController.h"
#include "app/messaging/IMArchiveWindowController.h"
#include "app/messaging/IMWindowController.h"
#include "app/messaging/PresenceRequestWindowController.h"
#include "engine/OVContactManager.h"
#include "engine/Scenario.h"
#include "engine/SimulatedNetwork.h"
#include "platform/kit/WindowServer.h"

#include <memory>
#include <optional>
#include <string_view>

namespace chat_test {

// Looked up on each call rather than cached, so it follows whatever engine initializeDemoEngine
// set up for the current test.
inline std::shared_ptr<PhoneService> phone() {
    return StartupService::instance().phoneService();
}

// A signed-in, started engine and an application controller that opens chat windows for the
// engine's sessions, on the manual clock; the other parties do not answer unless told.
class ChatFixture : public app_test::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        platform::WindowServer::shared().reset();
        initializeDemoEngine({"Friends"});
        signInDemoUser();
        // After a fatal failure in engine start or sign-in, the scenario, controller and window
        // stay empty and the test body stops at its first use check.
        if (HasFatalFailure())
            return;
        // Built after sign-in and before the controller, so prepareScenario's network settings are
        // in effect for everything the controller sets up.
        scenario.emplace();
        prepareScenario(*scenario);
        controller = std::make_unique<AppController>();
        app().setDelegate(controller.get());
        window = MainAppWindow::makeFromInterfaceDefinition();
        window->awake();
        controller->setMainWindow(window.get());
        window->displayMain();
        controller->attachEventHubServices();
        // With zero startup seconds no time passes; only the work already queued runs.
        if (startupSeconds() > 0)
            pass(startupSeconds());
        else
            settle();
    }
    void TearDown() override {
        SheetsTracker::sharedController().closeAllSheets();
        ChatInvitationWindowController::closeAll();
        PresenceRequestWindowController::releaseSharedPresenceRequestWindowController();
        // The archive window a chat's action opened shows this test's archive only.
        IMArchiveWindowController::close();
        ContactEditorController::cleanup();
        // Lets the closing work of sheets and windows run while the controller still exists,
        // before it is reset.
        settle();
        controller.reset();
        DockController::releaseSharedDockController();
        PrimaryModuleController::releaseSharedController();
        FunctionModuleController::releaseSharedController();
        settle();
        window.reset();
        scenario.reset();
        platform::WindowServer::shared().reset();
        AppTest::TearDown();
    }

    // The network before the application starts: by default nobody answers a message.
    virtual void prepareScenario(Scenario& made) { made.network()->setMessageReplies({}); }
    // How long the application runs before a test starts.
    virtual double startupSeconds() const { return 2; }

    // Advances the manual clock by the given seconds, firing the timers due in that span, then
    // drains the follow-up work; pass(0.1) is how tests let a scenario message arrive and its chat
    // window open.
    static void pass(double seconds) {
        platform::RunLoop::main().runFor(seconds);
        settle();
    }
    static void settle() { platform::RunLoop::main().runUntilIdle(); }
    // Returns the first chat controller whose session's remote address matches by
    // OVEntity::sameAddress; controllers without a session are skipped, and nullptr means no chat
    // is open for the address.
    IMWindowController* chatWith(std::string_view address) const {
        for (const auto& object : controller->imWindowControllers()) {
            auto* chat = dynamic_cast<IMWindowController*>(object.get());
            if (chat && chat->imSession() &&
                OVEntity::sameAddress(chat->imSession()->remoteAddress(), std::string(address))) {
                return chat;
            }
        }
        return nullptr;
    }
    // Asks the engine for a new session and passes 0.1 seconds so the controller can open its
    // window; the result can still be nullptr if none opened.
    IMWindowController* openChat(std::string_view address, bool viaXMPP = false,
                                 bool viaSms = false) {
        phone()->getIMService()->newIMSession(std::string(address), viaXMPP, viaSms);
        pass(0.1);
        return chatWith(address);
    }
    // Looks the address up in the contact manager with the other two arguments empty and keeps
    // only the first match, or nullptr when none matches.
    static std::shared_ptr<OVEntity> contactWith(std::string_view address) {
        const auto found = phone()->getContactManager()->lookup("", address, "");
        return found.empty() ? nullptr : found.front();
    }

    // Optional so it is created only after a successful sign-in and destroyed in TearDown before
    // the window server is reset.
    std::optional<Scenario> scenario;
    std::unique_ptr<AppController> controller;
    std::shared_ptr<MainAppWindow> window;
};

} // namespace chat_test
