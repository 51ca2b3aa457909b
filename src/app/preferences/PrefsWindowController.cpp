/*
 * Runs the Preferences window. paneRows gives each pane's place, caption and feature gate, and
 * defaultPaneMakers gives the controller created for each identifier. setupToolbar adds the panes
 * and hooks an observer on the current phone's preference root; a refused write is rolled back,
 * the shown pane is redisplayed, and a warning sheet shows the reason. Closing the window commits
 * the root unless the application is terminating. While a restart is pending, a close is held back
 * behind a Restart / Not Now sheet, and the sheet's answer decides what happens next.
 */
#include "app/preferences/PrefsWindowController.h"

#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SheetsTracker.h"
#include "app/preferences/PrefsAccountsController.h"
#include "app/preferences/PrefsAdvancedController.h"
#include "app/preferences/PrefsAlertsSoundsController.h"
#include "app/preferences/PrefsApplicationController.h"
#include "app/preferences/PrefsCallAutomationController.h"
#include "app/preferences/PrefsCodecsController.h"
#include "app/preferences/PrefsDevicesController.h"
#include "app/preferences/PrefsDirectoryController.h"
#include "app/preferences/PrefsHostedServicePanes.h"
#include "app/preferences/PrefsNetworkController.h"
#include "app/preferences/PrefsPrivacyController.h"
#include "app/preferences/PrefsQuickTransferController.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/StartupService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using PaneRow = PrefsWindowController::PaneRow;

// The caption is returned as a function, so the localized text is looked up each time a label is
// asked for, not once when the static rows are built. It captures pointers to string literals,
// which last for the whole program.
std::function<std::string()> caption(const char* key, const char* english) {
    return [key, english] { return QXLS(key, english); };
}

// One row per pane, in toolbar order: its identifier, label and the feature gate.
const std::vector<PaneRow>& paneRows() {
    // The rows are built once, but captions and gates are stored as functions, so feature switches
    // and language are read again whenever they are called.
    static const std::vector<PaneRow> rows = {
        {"Application", caption("msg.preferences.application.caption", "Application"),
         [] { return featureOn("application_prefs_page"); }},
        {"Accounts", caption("msg.preferences.accounts.caption", "Accounts"),
         [] { return featureOn("account_settings"); }},
        {"Privacy", caption("msg.preferences.privacy.caption", "Privacy"),
         [] { return featureOn("privacy_prefs_page"); }},
        {"QuickTransfer", caption("msg.preferences.quickTransfer.caption", "Quick Transfer"),
         [] { return featureOn("quick_transfer_prefs_page"); }},
        {"Alerts",
         [] {
             // The same pane is labeled Alerts when toastsEnabled is on and Sounds otherwise.
             return featureOn("toastsEnabled") ? QXLS("msg.preferences.alerts.caption", "Alerts")
                                               : QXLS("msg.preferences.sounds.caption", "Sounds");
         },
         [] { return featureOn("alerts_prefs_page"); }},
        {"Devices", caption("msg.preferences.devices.caption", "Devices"),
         [] { return featureOn("device_config_prefs_page"); }},
        {"BandwidthSaver", caption("msg.preferences.bandwidthSaver.caption", "Bandwidth Saver"),
         [] { return featureOn("bandwidth_saver_prefs_page"); }},
        {"Network", caption("msg.preferences.network.caption", "Network"),
         [] {
             // Network yields to BandwidthSaver. With both network_prefs_page and
             // bandwidth_saver_prefs_page on, only Bandwidth Saver appears.
             return featureOn("network_prefs_page") && !featureOn("bandwidth_saver_prefs_page");
         }},
        {"Codecs", caption("msg.preferences.codecs.caption", "Codecs"),
         [] {
             // Codecs needs either the audio or the video codecs switch, and it is also hidden
             // whenever Bandwidth Saver is on.
             return (featureOn("audio_codecs_prefs_page") ||
                     featureOn("video_codecs_prefs_page")) &&
                    !featureOn("bandwidth_saver_prefs_page");
         }},
        {"CallAutomation", caption("msg.preferences.callAutomation.caption", "Calls"),
         [] { return featureOn("call_automation_prefs_page"); }},
        {"Directory", caption("msg.preferences.directory.caption", "Directory"),
         [] { return featureOn("directory_prefs_page") && !featureOn("allow_gab"); }},
        {"Advanced", caption("msg.preferences.location.caption", "Files/Web"),
         [] { return featureOn("advanced_prefs_page"); }},
        {"DiallingPreferences", caption("msg.preferences.dialling.caption", "Dialing Preferences"),
         [] { return featureOn("connectServiceEnabled"); }},
        {"PrivacyOptions", caption("msg.preferences.privacyoption.caption", "Privacy Options"),
         [] { return featureOn("connectServiceEnabled"); }},
    };
    return rows;
}

} // namespace

PrefsWindowController::PaneMakers PrefsWindowController::defaultPaneMakers() {
    // The identifiers here are the same strings as in paneRows, and each call makes a new
    // controller.
    return {
        {"Accounts", [] { return std::make_shared<PrefsAccountsController>(); }},
        {"Advanced", [] { return std::make_shared<PrefsAdvancedController>(); }},
        {"BandwidthSaver", [] { return std::make_shared<PrefsBandwidthSaverController>(); }},
        {"Network", [] { return std::make_shared<PrefsNetworkController>(); }},
        {"Codecs", [] { return std::make_shared<PrefsCodecsController>(); }},
        {"Devices", [] { return std::make_shared<PrefsDevicesController>(); }},
        {"CallAutomation", [] { return std::make_shared<PrefsCallAutomationController>(); }},
        {"Directory", [] { return std::make_shared<PrefsDirectoryController>(); }},
        {"Application", [] { return std::make_shared<PrefsApplicationController>(); }},
        {"Privacy", [] { return std::make_shared<PrefsPrivacyController>(); }},
        {"QuickTransfer", [] { return std::make_shared<PrefsQuickTransferController>(); }},
        {"Alerts", [] { return std::make_shared<PrefsAlertsSoundsController>(); }},
        {"DiallingPreferences", [] { return std::make_shared<PrefsDiallingController>(); }},
        {"PrivacyOptions", [] { return std::make_shared<PrefsPrivacyOptionsController>(); }},
    };
}

PrefsWindowController::~PrefsWindowController() {
    // The refusal observer captures this, so it is removed before the controller goes away.
    stopWatchingRefusedSaves();
}

void PrefsWindowController::setupToolbar() {
    setHorizontalResize(true);
    // The restart flag starts cleared each time the toolbar is set up.
    _restart = false;
    // In the engine's backdoor mode every pane but "Network" and "Codecs", whatever the gates.
    if (StartupService::instance().isBackdoor())
        addPanes(paneRows(), [](const PaneRow& row) {
            return row.identifier != "Network" && row.identifier != "Codecs";
        });
    else
        addPanes(paneRows());
    // The refusal observer is hooked after the panes are added.
    watchRefusedSaves();
}

// A write the settings store refuses (a full disk, a read-only folder, a secret store that
// keeps no password) is told in one sheet with the store's reason; the refused values are
// dropped and the pane shows again what is saved.
void PrefsWindowController::watchRefusedSaves() {
    auto phone = currentPhone();
    auto root = phone ? phone->getPreferenceSettings() : nullptr;
    // Nothing is hooked without a phone or root. A root already being watched is left as it is,
    // and _watchedRoot is weak, so the window never keeps a root alive.
    if (!root || root == _watchedRoot.lock())
        return;
    _watchedRoot = root;
    root->setRefusalObserver([this](SettingBlock& block, const std::string& why) {
        // The block is rolled back before the sheet is scheduled, so the pane reloads the stored
        // values, not the refused ones.
        block.rollback();
        refusedSave(why);
    });
}

void PrefsWindowController::stopWatchingRefusedSaves() {
    if (auto root = _watchedRoot.lock())
        root->setRefusalObserver(nullptr);
    _watchedRoot.reset();
}

void PrefsWindowController::refusedSave(const std::string& why) {
    // The reason is overwritten on every refusal. Several refusals before the delayed block runs
    // end in one sheet showing only the last reason.
    _refusedReason = why;
    if (_tellingRefusal)
        return;
    _tellingRefusal = true;
    // Once the write that was refused is over: the pane shown reads its settings again (its
    // hiding may write and be refused too), then one sheet tells the last reason, on the
    // Preferences, or on the main window when they have closed.
    platform::RunLoop::main().performAfterDelay(0, [this, alive = std::weak_ptr<bool>(_alive)] {
        if (!alive.lock())
            return;
        platform::Window* window = isWindowLoaded() ? this->window() : nullptr;
        // A sheet up on the window (this one's, or a pane's with the user's work) is not
        // ended for it.
        if (auto identifier = currentIdentifier();
            identifier && window && window->isVisible() && !window->attachedSheet()) {
            // Hiding and then redisplaying the same identifier makes the pane read its settings
            // again. A refusal during the hide only updates _refusedReason, because
            // _tellingRefusal is still true.
            hideCurrentView();
            displayViewWithIdentifier(*identifier, false);
        }
        // The flag is cleared only after the redisplay, so refusals raised by it do not schedule a
        // second block.
        _tellingRefusal = false;
        if (!window || !window->isVisible())
            window = hub::mainWindow();
        // The sheet is skipped if an alert is already up, there is no window, or another sheet is
        // attached. The reason stays stored in _refusedReason.
        if (_refusedSaveAlert || !window || window->attachedSheet())
            return;
        _refusedSaveAlert = platform::Alert::alert();
        _refusedSaveAlert->setMessageText(
            QXLS("msg.preferences.notSaved", "Your change could not be saved."));
        _refusedSaveAlert->setInformativeText(_refusedReason);
        _refusedSaveAlert->setAlertStyle(platform::AlertStyle::Warning);
        // When the sheet ends, it is removed from the tracker and the alert is released, so a
        // later refusal can show a new one.
        _refusedSaveAlert->beginSheetModalForWindow(*window, [this](int) {
            if (_refusedSaveAlert && _refusedSaveAlert->window())
                SheetsTracker::sharedController().deRegisterSheet(_refusedSaveAlert->window(),
                                                                  this);
            _refusedSaveAlert.reset();
        });
        if (platform::Panel* panel = _refusedSaveAlert->window())
            SheetsTracker::sharedController().registerSheet(
                std::shared_ptr<platform::Window>(_refusedSaveAlert,
                                                  static_cast<platform::Window*>(panel)),
                this);
    });
}

void PrefsWindowController::commitGlobalSettings() {
    // The commit happens only when both a phone and its preference root exist.
    if (auto phone = currentPhone())
        if (auto root = phone->getPreferenceSettings())
            root->commit();
}

bool PrefsWindowController::windowShouldClose(platform::Window& sender) {
    // Without a pending restart the window closes at once. If the restart sheet is already up, the
    // close is refused again without stacking a second sheet.
    if (!_restart)
        return true;
    if (_restartAlert)
        return false;
    _restartAlert = platform::Alert::alert();
    _restartAlert->setMessageText(QXLS("msg.opt.dialog.caption.WARNING", "Warning"));
    _restartAlert->setInformativeText(
        QXLS("msg.opt.dialog.message.restart",
             "Restart the application for changes to take effect. Click restart to continue."));
    _restartAlert->addButtonWithTitle(QXLS("msg.opt.dialog.button.restart", "Restart"));
    _restartAlert->addButtonWithTitle(QXLS("msg.opt.dialog.button.notNow", "Not Now"));
    _restartAlert->setAlertStyle(platform::AlertStyle::Warning);
    _restartAlert->beginSheetModalForWindow(sender, [this](int code) { restartAlertDidEnd(code); });
    if (platform::Panel* panel = _restartAlert->window())
        SheetsTracker::sharedController().registerSheet(
            std::shared_ptr<platform::Window>(_restartAlert, static_cast<platform::Window*>(panel)),
            this);
    // The close is always refused here, and restartAlertDidEnd then decides. The window is ordered
    // out either way.
    return false;
}

void PrefsWindowController::restartAlertDidEnd(int returnCode) {
    // The alert is moved out first, so _restartAlert is empty from here on and a later close can
    // show a fresh sheet.
    auto alert = std::move(_restartAlert);
    if (alert && alert->window())
        SheetsTracker::sharedController().deRegisterSheet(alert->window(), this);
    if (platform::Window* window = isWindowLoaded() ? this->window() : nullptr)
        window->orderOut(this);
    // A code of 1000 is taken as Restart. Any other code is treated as Not Now.
    if (returnCode == 1000) {
        // What the panes wrote is kept before the program goes.
        commitGlobalSettings();
        hub::restartApplication(this);
        return;
    }
    // After Not Now the flag is cleared, so the next close goes through without asking.
    _restart = false;
}

void PrefsWindowController::windowWillClose(platform::Window& window) {
    if (!hub::isTerminating())
        commitGlobalSettings();
    QXPaneWindowController::windowWillClose(window);
}
