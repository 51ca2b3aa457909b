/*
 * Launch-time and application-delegate behaviour of AppController. awake runs after the interface
 * loads: it ends the process when brand.plist cannot be read, and otherwise makes the controller
 * the application's delegate, so sharedAppController returns null until then.
 * applicationWillFinishLaunching copies an old settings folder to its new place, removes
 * leftovers, registers value transformers and initialises the engine.
 * applicationDidFinishLaunching then sets the culture and, when enabled, starts crash reporting.
 * brandDict caches the parsed brand dictionary in _brandDictionary, and the hide and unhide
 * handlers remember and restore the dialpad.
 */
#include "app/core/AppController.h"

#include "app/base/Features.h"
#include "app/base/SettingPath.h"
#include "app/base/StorageAlerts.h"
#include "app/base/TemporaryLeftovers.h"
#include "app/contacts/ContactOperations.h"
#include "app/core/BrandChecks.h"
#include "app/main_window/DialpadWindowController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/main_window/ToolbarController.h"
#include "app/messaging/FileTransferWindowController.h"
#include "app/pab/PabContactOperations.h"
#include "app/preferences/AccountSecretKeeper.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/TextPreparation.h"
#include "support/Localization.h"
#include "support/ValueTransformers.h"
#include "widgets/QXHyperlinkButton.h"
#include "widgets/QXValueTransformers.h"

#include <cstdlib>

namespace {

// "<company>/<product>" of the main bundle's Info, the folder name used in both places.
std::filesystem::path companyAndProductFolder() {
    const auto& bundle = platform::Bundle::mainBundle();
    const std::string company = bundle.objectForInfoDictionaryKey("CompanyName").stringValue();
    return std::filesystem::path(company) / bundle.bundleName();
}

} // namespace

// The controller listens to the startup service from construction on. All toastSlotCount slots
// start free (false).
AppController::AppController() : _logoutReason(StartupService::LogoutReason::user) {
    StartupService::instance().setDelegate(this);
    _toastSlots.assign(toastSlotCount, false);
    _imWindowControllers.reserve(16);
    _imSessions.reserve(16);
}

// Sign-in teardown runs before the services are let go. The application's delegate is cleared only
// while it is still this controller, so a delegate set by someone else stays.
AppController::~AppController() {
    tearDownSignIn();
    detachToastService();
    detachPhoneStatusMessage();
    detachEventHubServices();
    StartupService::instance().removeDelegate(this);
    auto& application = platform::Application::sharedApplication();
    if (application.delegate() == this) {
        application.setDelegate(nullptr);
    }
}

AppController* AppController::sharedAppController() {
    // Null when there is no delegate or it is not an AppController.
    return dynamic_cast<AppController*>(platform::Application::sharedApplication().delegate());
}

const platform::Value& AppController::brandDict() {
    // The reason for a failure is discarded.
    std::string ignored;
    return brandDict(ignored);
}

const platform::Value& AppController::brandDict(std::string& whyNot) {
    // Only a successful read fills the cache. After a failure each call reads the file again and
    // sets whyNot again.
    if (!_brandDictionary) {
        if (auto path = platform::Bundle::mainBundle().pathForResource("brand", "plist")) {
            auto brand = platform::Value::readPropertyListFile(*path, &whyNot);
            if (brand && brand->isDictionary()) {
                // makeUsable gets defaults by section name: MainWindowFrame takes the main
                // window's default frame, and other sections get an empty Value.
                brand_checks::makeUsable(*brand, [](std::string_view section) {
                    return section == "MainWindowFrame" ? MainAppWindow::defaultFrameSection()
                                                        : platform::Value();
                });
                _brandDictionary = std::move(*brand);
            } else if (brand) {
                // The file parsed, but its root is not a dictionary.
                whyNot = "it holds no dictionary";
            }
        } else {
            whyNot = "the bundle has none";
        }
    }
    // A null Value stands for no brand.
    return _brandDictionary ? *_brandDictionary : platform::Value::null();
}

void AppController::moveSettingsFolder(const std::filesystem::path& oldFolder,
                                       const std::filesystem::path& newFolder) {
    auto& files = platform::FileManager::defaultManager();
    bool newIsFolder = false;
    const bool newExists = files.fileExistsAtPath(newFolder, &newIsFolder);
    bool oldIsFolder = false;
    const bool oldExists = files.fileExistsAtPath(oldFolder, &oldIsFolder);
    // The copy happens only when the old path is a folder and the new path is not a folder. For
    // example, with the new path missing and the old folder present, the parent is created and the
    // folder is copied. When both are folders, nothing happens.
    if ((newExists && newIsFolder) || !oldExists || !oldIsFolder) {
        return;
    }
    // The parent must exist before the copy can place the folder in it.
    files.createDirectoryAtPath(newFolder.parent_path(), true);
    files.copyItemAtPath(oldFolder, newFolder);
}

void AppController::awake() {
    std::string why;
    if (!brandDict(why).isDictionary()) {
        // Every window is drawn from the brand dictionary, so there is nothing to show without
        // it. The process ends with a failing status: a failure must not read as success.
        platform::Logf("FATAL ERROR: the brand dictionary (brand.plist) cannot be read: %@", why);
        platform::finishPreparingText();
        // The failing status reports the missing brand to whatever started the process.
        std::exit(EXIT_FAILURE);
    }
    // The support links of every window lead where the brand says.
    QXHyperlinkButton::setBrandHyperlinks(brandDict()["Hyperlinks"]);
    // This is set only after the brand check passes.
    platform::Application::sharedApplication().setDelegate(this);
}

void AppController::applicationWillFinishLaunching(const platform::Notification& /*notification*/) {
    const auto folder = companyAndProductFolder();
    // The move runs first, so the failure reports and the leftover removal below act on the new
    // folder.
    moveSettingsFolder(platform::preferencesDirectory() / folder,
                       platform::applicationSupportDirectory() / folder);
    StorageAlerts::reportSettingsSaveFailures();
    const auto phone = currentPhone();
    // With no current phone an empty path is passed as the user's folder.
    removeTemporaryLeftovers(platform::applicationSupportDirectory() / folder,
                             phone ? std::filesystem::path(phone->getUserSettingFolder())
                                   : std::filesystem::path());
    // Files being received when the program was killed.
    for (const auto& path : FileTransferRequest::removeLeftovers(
             FileTransferWindowController::configuredTransferFolder()))
        platform::Logf("Removed %@, left behind by a file transfer that never finished",
                       path.string());
    // The transformers must exist before the engine starts, because the start leads to the windows
    // that bind to them by name.
    registerTransformers();
    initializeEngine();
}

void AppController::initializeEngine() {
    // The user name last used to sign in is handed to the startup service.
    auto userName =
        platform::UserDefaults::standardUserDefaults().stringForKey("login.last_value.username");
    auto& startup = StartupService::instance();
    // Without a phone service, the secret keeper, the call-history report and the notification
    // listening are all skipped.
    if (auto phone = startup.phoneService()) {
        AccountSecretKeeper::install(*phone);
        StorageAlerts::reportCallHistoryFailures(*phone->getCallHistoryService());
        // Notices come outside a session too: a sign-in that meets another instance of the
        // user asks before the session starts, and a session the network logged out hears why
        // after it ended.
        if (_notificationService != phone->getNotificationService()) {
            // The old service loses this delegate before the switch. When initializeEngine runs
            // again with the same service, nothing changes.
            if (_notificationService)
                _notificationService->removeDelegate(this);
            _notificationService = phone->getNotificationService();
            _notificationService->setDelegate(this);
        }
    }
    // The default group names are localised, with English fallbacks.
    startup.intialize(std::move(userName),
                      {QXLS("msg.phone.default_group_1", "Friends"),
                       QXLS("msg.phone.default_group_2", "Family"),
                       QXLS("msg.phone.default_group_3", "Work")},
                      QXLS("msg.phone.fallback_group", "Others"),
                      QXLS("msg.phone.added_friends_group", "Added Contacts"));
    // This locale-based culture is replaced at launch end by the translated "$language$".
    startup.setCulture(platform::currentLocaleIdentifier());
}

void AppController::registerTransformers() {
    // Only the two interface-state transformers are looked up by name; the others are made by
    // the code that uses them. The presence-message transformers reach the contact stacks
    // through the translators these two singletons register on first use.
    QXValueTransformers::registerTransformers();
    // The presence helpers draw the brand's icon set; they find it through this one.
    platform::ValueTransformer::setValueTransformer(
        std::make_shared<PresenceStatusIconTransformer>(brandDict()),
        "PresenceStatusIconTransformer");
    // The call panels' mute binding.
    platform::ValueTransformer::setValueTransformer(std::make_shared<MicMuteTransformer>(),
                                                    "MicMuteTransformer");
    // Only the side effect of constructing these singletons is wanted here.
    ContactOperations::instance();
    PabContactOperations::instance();
}

void AppController::applicationDidFinishLaunching(const platform::Notification& /*notification*/) {
    auto& startup = StartupService::instance();
    startup.setCulture(TranslateUrlMacros("$language$"));

    const platform::Value& identifier = brandDict()["HockeyappIdentifier"];
    // Crash reporting starts only with the feature on and a non-empty string identifier. Otherwise
    // the manager is never touched.
    if (featureOn("hockeyappCcrashReportingEnabled") && identifier.isString() &&
        !identifier.string()->empty()) {
        auto& manager = platform::BITHockeyManager::sharedHockeyManager();
        // The manager is configured with the bundle's company name and this controller as its
        // delegate.
        manager.configureWithIdentifier(
            *identifier.string(),
            platform::Bundle::mainBundle().objectForInfoDictionaryKey("CompanyName").stringValue(),
            this);
        // These settings are made before startManager.
        manager.setExceptionInterceptionEnabled(true);
        manager.setLoggingEnabled(false);
        manager.setAskUserDetails(true);
        manager.startManager();
    }
}

void AppController::applicationWillResignActive(const platform::Notification& /*notification*/) {
    // A key tone must never keep sounding while the application is in the background.
    auto& startup = StartupService::instance();
    // Before the engine has started, nothing is asked of the phone service.
    if (startup.started()) {
        startup.phoneService()->getDTMFService()->stopTone();
    }
}

void AppController::applicationWillHide(const platform::Notification& /*notification*/) {
    // The flag is reset first, so that a hide without a dialpad cannot leave an earlier true
    // behind and make unhide reopen the dialpad.
    _dialPadVisibleBeforeHide = false;
    if (!DialpadWindowController::dialpadExist()) {
        return;
    }
    auto& dialpad = DialpadWindowController::sharedController();
    _dialPadVisibleBeforeHide = dialpad.isVisible();
    // The visibility is also stored as a setting.
    setting_paths::dialpadExpanded.write(_dialPadVisibleBeforeHide, true);
    if (_dialPadVisibleBeforeHide) {
        dialpad.close();
    }
}

void AppController::applicationDidUnhide(const platform::Notification& /*notification*/) {
    // The dialpad is not reopened while the application is terminating.
    if (_dialPadVisibleBeforeHide && !_appIsTerminating) {
        DialpadWindowController::sharedController().showWindow(this);
        updateToolbar();
    }
}

void AppController::applicationWillTerminate(const platform::Notification& /*notification*/) {
    // The main window's place and size are saved for the next start.
    saveMainWindowSettings();
}

void AppController::updateToolbar() {
    ToolbarController::sharedController().updateToolbar();
}
