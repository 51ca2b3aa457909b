/*
 * Checks which Preferences panes the feature switches and the backdoor give, and the title the
 * alerts pane puts on the window, on a headless screen. Each case first switches every listed
 * feature off, then turns on its own, shows a fresh shared window and compares its pane
 * identifiers.
 */
#include "app/AppTestSupport.h"
#include "app/preferences/PrefsWindowController.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/WindowServer.h"
#include "platform/screen/HeadlessScreen.h"

namespace app_test {
namespace {

class PreferencesPanesTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        platform::HeadlessScreen::install();
    }
    // Releases the shared controller before the window server and screen backend are reset, and
    // turns the backdoor off so it does not reach the next test.
    void TearDown() override {
        PrefsWindowController::releaseSharedController();
        engine().setBackdoor(false);
        platform::WindowServer::shared().reset();
        platform::setScreenBackend(nullptr);
        AppTest::TearDown();
    }
};

// Which panes the feature switches give, in toolbar order.
TEST_F(PreferencesPanesTest, TheGatesOfThePaneTable) {
    // Every feature the cases touch; each case starts from all of them off.
    const std::vector<const char*> all = {
        "application_prefs_page", "account_settings", "privacy_prefs_page",
        "quick_transfer_prefs_page", "alerts_prefs_page", "device_config_prefs_page",
        "bandwidth_saver_prefs_page", "network_prefs_page", "audio_codecs_prefs_page",
        "video_codecs_prefs_page", "call_automation_prefs_page", "directory_prefs_page",
        "allow_gab", "advanced_prefs_page", "connectServiceEnabled", "toastsEnabled"};
    // `on` is what a case switches on, and `panes` the identifiers expected in toolbar order. For
    // example, "directory_prefs_page" alone gives {"Directory"}, but adding "allow_gab" gives
    // none.
    const struct {
        std::vector<const char*> on;
        bool backdoor;
        std::vector<std::string> panes;
    } cases[] = {
        {{"bandwidth_saver_prefs_page", "network_prefs_page", "audio_codecs_prefs_page"},
         false,
         {"BandwidthSaver"}},
        {{"directory_prefs_page", "allow_gab"}, false, {}},
        {{"directory_prefs_page"}, false, {"Directory"}},
        {{"video_codecs_prefs_page"}, false, {"Codecs"}},
        {{"connectServiceEnabled", "alerts_prefs_page"},
         false,
         {"Alerts", "DiallingPreferences", "PrivacyOptions"}},
        {{},
         true,
         {"Application", "Accounts", "Privacy", "QuickTransfer", "Alerts", "Devices",
          "BandwidthSaver", "CallAutomation", "Directory", "Advanced", "DiallingPreferences",
          "PrivacyOptions"}},
    };
    for (const auto& c : cases) {
        for (const char* name : all)
            engine().featuresService()->setFeatureAvailable(name, false);
        for (const char* name : c.on)
            engine().featuresService()->setFeatureAvailable(name, true);
        engine().setBackdoor(c.backdoor);
        auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
        preferences.showWindow(nullptr);
        EXPECT_EQ(preferences.prefIdentifiers(), c.panes);
        // Released so that the next case's window is built from its own switches.
        PrefsWindowController::releaseSharedController();
    }
    // The label of the alerts pane follows "toastsEnabled".
    engine().featuresService()->setFeatureAvailable("alerts_prefs_page", true);
    // The pane keeps the identifier "Alerts" while its title follows "toastsEnabled": on gives
    // "Preferences - Alerts", off gives "Preferences - Sounds".
    for (const auto& [toasts, title] : {std::pair{true, "Preferences - Alerts"},
                                        std::pair{false, "Preferences - Sounds"}}) {
        engine().featuresService()->setFeatureAvailable("toastsEnabled", toasts);
        auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
        preferences.showWindow(nullptr);
        preferences.displayViewWithIdentifier("Alerts", false);
        EXPECT_EQ(preferences.window()->title(), title);
        PrefsWindowController::releaseSharedController();
    }
}

} // namespace
} // namespace app_test
