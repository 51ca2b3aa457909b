/*
 * Tests the preferences and troubleshooting windows on a headless screen. The engine's feature
 * switches decide which panes each window lists. The cases also check how a window closes along
 * with an attached sheet, how unknown pane names and the diagnostic-log notification are handled,
 * and that Escape or Ctrl+W closes each window. Both windows are shared singletons, so a case
 * releases them whenever a later step needs them rebuilt from new switches. TearDown releases them
 * before it resets the window server and the screen backend.
 */
#include "app/AppTestSupport.h"
#include "app/preferences/PrefsWindowController.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "app/troubleshooting/TrsDiagnosticController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Event.h"
#include "platform/kit/Panel.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"
#include "platform/screen/HeadlessScreen.h"
#include "support/Notifications.h"

namespace app_test {
namespace {

// The preferences and troubleshooting windows on the headless screen, with the engine's
// feature switches set by each case.
class PaneWindowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The headless screen is installed before any window is built, and TearDown removes it by
        // clearing the screen backend.
        platform::HeadlessScreen::install();
    }
    void TearDown() override {
        // Both controllers are released before the window server is reset, so their windows go
        // while the server that holds them still exists.
        PrefsWindowController::releaseSharedController();
        TroubleshootingWindowController::releaseSharedController();
        platform::WindowServer::shared().reset();
        platform::setScreenBackend(nullptr);
        AppTest::TearDown();
    }
    // Each pair turns one named feature on or off. Features that are not listed keep their current
    // state.
    static void setFeatures(std::initializer_list<std::pair<const char*, bool>> features) {
        for (const auto& [name, on] : features)
            engine().featuresService()->setFeatureAvailable(name, on);
    }
};

// There are two cases, all switches on and all off. The troubleshooting window goes from four
// panes to "Audio" and "Devices", and preferences from four panes to "Devices" and "Advanced".
TEST_F(PaneWindowTest, TheFeatureSwitchesChooseThePanes) {
    const struct {
        bool video;
        bool logging;
        bool accounts;
        bool transfers;
        std::vector<std::string> troubleshooting;
        std::vector<std::string> preferences;
    } cases[] = {
        {true,
         true,
         true,
         true,
         {"Audio", "Video", "Devices", "Diagnostics"},
         {"Accounts", "QuickTransfer", "Devices", "Advanced"}},
        {false, false, false, false, {"Audio", "Devices"}, {"Devices", "Advanced"}},
    };
    // These pages are turned off once, before the loop, so that only the four switches each case
    // sets can change the preference panes.
    for (const char* page : {"application_prefs_page", "privacy_prefs_page", "alerts_prefs_page",
                             "network_prefs_page", "audio_codecs_prefs_page",
                             "video_codecs_prefs_page", "call_automation_prefs_page",
                             "bandwidth_saver_prefs_page", "directory_prefs_page"})
        engine().featuresService()->setFeatureAvailable(page, false);
    for (const auto& c : cases) {
        setFeatures({{"allow_video", c.video},
                     {"loggingEnabled", c.logging},
                     {"account_settings", c.accounts},
                     {"quick_transfer_prefs_page", c.transfers},
                     {"device_config_prefs_page", true},
                     {"advanced_prefs_page", true}});
        auto& troubleshooting =
            TroubleshootingWindowController::sharedTroubleshootingWindowController();
        troubleshooting.showWindow(nullptr);
        EXPECT_EQ(troubleshooting.prefIdentifiers(), c.troubleshooting);
        EXPECT_TRUE(troubleshooting.window()->isVisible());
        // The title names the first pane, "Audio", in both cases.
        EXPECT_EQ(troubleshooting.window()->title(), "Troubleshooting - Audio");

        auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
        preferences.showWindow(nullptr);
        EXPECT_EQ(preferences.prefIdentifiers(), c.preferences);
        EXPECT_TRUE(preferences.horizontalResize());

        // Both windows are released so that the next case rebuilds them from its own switches
        // instead of reusing the panes already built.
        TroubleshootingWindowController::releaseSharedController();
        PrefsWindowController::releaseSharedController();
    }
}

TEST_F(PaneWindowTest, OpenedOnAPaneAndClosedWithItsSheet) {
    auto& troubleshooting =
        TroubleshootingWindowController::sharedTroubleshootingWindowController();
    troubleshooting.showWindow(nullptr);
    troubleshooting.displayViewWithIdentifier("Diagnostics", false);
    EXPECT_EQ(troubleshooting.currentIdentifier(), "Diagnostics");
    platform::Window* window = troubleshooting.window();

    auto sheet =
        platform::make<platform::Window>(platform::Rect(0, 0, 200, 80), platform::TitledWindowMask);
    int ended = 0;
    // The sheet's handler checks its return code and counts its calls, so a second ending would
    // show up in ended.
    platform::WindowServer::shared().beginSheet(*sheet, *window, [&](int code) {
        EXPECT_EQ(code, 0);
        ++ended;
    });
    // Closing the window must end the attached sheet exactly once, with code 0, before the window
    // hides.
    troubleshooting.close();
    EXPECT_EQ(ended, 1) << "the attached sheet ends with 0";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->attachedSheet(), nullptr);

    // Unknown identifiers change nothing; asked for the log with no logging session, the
    // logging pane offers the problem sheet to start one.
    troubleshooting.showWindow(nullptr);
    troubleshooting.displayViewWithIdentifier("Diagnostics", false);
    const auto shown = troubleshooting.currentIdentifier();
    // An identifier no pane has is ignored, and the current pane stays as it was.
    troubleshooting.displayViewWithIdentifier("Nothing", false);
    EXPECT_EQ(troubleshooting.currentIdentifier(), shown);
    // The notification asks for the log while no logging session exists. The diagnostics pane
    // answers by attaching its logging panel as a sheet, opened at the categories step.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        SendDiagnosticLogNotification);
    TrsDiagnosticController* pane = troubleshooting.diagnostics().get();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(window->attachedSheet(), pane->loggingPanel());
    EXPECT_EQ(pane->currentStep(), pane->categoriesView());
}

// Covers four combinations: each of the two windows with each of the two keys. Showing every pane
// of a window must write nothing to stderr, and the key must hide the window.
TEST_F(PaneWindowTest, EscapeAndCtrlWCloseThemAndPaneChangesPrintNothing) {
    using platform::Event;
    using platform::EventType;
    const struct {
        const char* name;
        // A plain function pointer fits here because neither lambda captures anything.
        QXPrefWindowController& (*controller)();
    } windows[] = {
        {"troubleshooting",
         []() -> QXPrefWindowController& {
             return TroubleshootingWindowController::sharedTroubleshootingWindowController();
         }},
        {"preferences",
         []() -> QXPrefWindowController& {
             return PrefsWindowController::sharedPreferncesWindowController();
         }},
    };
    const struct {
        const char* name;
        Event event;
    } keys[] = {
        {"Escape", Event::keyEvent(EventType::KeyDown, "\x1b", 0, nullptr)},
        // The desktop screen gives Ctrl the Command flag.
        {"Ctrl+W", Event::keyEvent(EventType::KeyDown, "w", platform::CommandKeyMask, nullptr)},
    };
    auto& server = platform::WindowServer::shared();
    for (const auto& w : windows) {
        for (const auto& k : keys) {
            // The controller is fetched again for each key; it was not released, so the same
            // window is shown again after the previous key closed it.
            QXPrefWindowController& controller = w.controller();
            // Capture starts before showWindow, so anything printed while the window opens also
            // fails the check.
            testing::internal::CaptureStderr();
            controller.showWindow(nullptr);
            for (const auto& identifier : controller.prefIdentifiers())
                controller.displayViewWithIdentifier(identifier, false);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << w.name;
            platform::Window* window = controller.window();
            ASSERT_TRUE(window->isVisible());
            // The event is posted to the server rather than to the window, so the window must be
            // the key window for the key to reach it.
            ASSERT_EQ(server.keyWindow(), window);
            server.postEvent(k.event);
            server.dispatchPendingEvents();
            EXPECT_FALSE(window->isVisible()) << w.name << ", " << k.name;
        }
    }
}

} // namespace
} // namespace app_test
