#pragma once

#include "BuildPaths.h"
#include "app/AppTestSupport.h"
#include "app/base/SheetsTracker.h"
#include "app/calls/CallModuleController.h"
#include "app/calls/VideoWindow.h"
#include "app/contacts/ContactEditorController.h"
#include "app/core/LoginController.h"
#include "app/core/MainMenu.h"
#include "app/hosted/ConnectVideoController.h"
#include "app/hosted/E911AddressConfirmationController.h"
#include "app/hosted/E911ProvisioningController.h"
#include "app/main_window/AdvertisementModuleController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/preferences/PrefsWindowController.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "engine/Scenario.h"
#include "engine/SettingsTreeStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/TextField.h"
#include "platform/kit/WindowServer.h"
#include "platform/screen/HeadlessScreen.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace app_test {

// The application launched headless, as main() does it, on the manual clock with the
// simulated engine: tests type into the login view through the headless screen and let the
// engine's delays pass with runFor.
class SignInTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        startOver();
    }
    void TearDown() override {
        dropControllers();
        platform::WindowServer::shared().reset();
        platform::setScreenBackend(nullptr);
        platform::Menu::setMainMenu(nullptr);
        AppTest::TearDown();
    }

    void dropControllers() {
        platform::Alert::setPresentationHook({});
        for (const auto& observer : observed_)
            platform::NotificationCenter::defaultCenter().removeObserver(observer.get());
        observed_.clear();
        platform::Application::resetSharedApplication();
        SheetsTracker::sharedController().closeAllSheets();
        // Contact editors a test left open would count in the next one's.
        ContactEditorController::cleanup();
        LoginController::releaseSharedInstance();
        LoginController::setURLOpener(nullptr);
        AppController::setURLOpener(nullptr);
        PrimaryModuleController::releaseSharedController();
        FunctionModuleController::releaseSharedController();
        AdvertisementModuleController::releaseSharedController();
        CallModuleController::releaseSharedController();
        E911ProvisioningController::releaseInstance();
        E911AddressConfirmationController::releaseInstance();
        ConnectVideoController::releaseInstance();
        // Tests of a suite share a process: a video window one left shown is not the next's.
        VideoWindow::sharedVideoWindowRelease();
        PrefsWindowController::releaseSharedController();
        TroubleshootingWindowController::releaseSharedController();
    }

    // A fresh application on `bundle`, keeping the defaults file: a restart.
    void startOver(const std::filesystem::path& bundle = build_paths::resourcesDir()) {
        dropControllers();
        platform::WindowServer::shared().reset();
        platform::Image::clearImageCache();
        reset(bundle);
        screen = &platform::HeadlessScreen::install();
    }

    // A first start: no defaults, no settings folder. The previous run's unsaved defaults are
    // written before the folder goes, as at its quit, or they would land in the new start.
    void startClean(const std::filesystem::path& bundle = build_paths::resourcesDir()) {
        dropControllers();
        platform::UserDefaults::standardUserDefaults().synchronize();
        std::filesystem::remove_all(tmp / "config");
        std::filesystem::remove_all(tmp / "data");
        startOver(bundle);
    }

    // Where the program keeps its settings file and stores.
    std::filesystem::path settingsFolder() const { return tmp / "data" / "Orvanta" / "Lumiq"; }
    // Writes preference leaves ("preferences/LDAP/queryTimeout") into the settings file as a
    // hand edit or a provisioning tool leaves them; the next start reads them.
    void writeSettingsFile(const std::vector<SettingsTreeStore::Leaf>& leaves) {
        std::filesystem::create_directories(settingsFolder());
        SettingsTreeStore store;
        ASSERT_EQ(store.open(settingsFolder() / SettingsTreeStore::fileName), std::nullopt);
        ASSERT_EQ(store.write("preferences", leaves), std::nullopt);
    }

    // A copy of the product's bundle whose demo data `change` edits.
    std::filesystem::path bundleWithDemo(const std::function<void(platform::Value& demo)>& change) {
        const auto folder = copyBundle(tmp / ("bundle-" + std::to_string(++bundles_)));
        auto demo = platform::Value::readPropertyListFile(folder / "engine" / "demo.plist");
        change(*demo);
        EXPECT_TRUE(demo->writePropertyListFile(folder / "engine" / "demo.plist"));
        return folder;
    }
    // A copy of the product's bundle whose brand dictionary `change` edits.
    std::filesystem::path
    bundleWithBrand(const std::function<void(platform::Value& brand)>& change) {
        const auto folder = copyBundle(tmp / ("bundle-" + std::to_string(++bundles_)));
        auto brand = platform::Value::readPropertyListFile(folder / "brand.plist");
        change(*brand);
        EXPECT_TRUE(brand->writePropertyListFile(folder / "brand.plist"));
        return folder;
    }
    // The provisioned configuration of the demo data gets `key` = `value`.
    void useConfiguration(std::string_view key, platform::Value value) {
        startOver(bundleWithDemo([&](platform::Value& demo) {
            platform::Value configuration = demo["configuration"];
            configuration.setObject(std::string(key), std::move(value));
            demo.setObject("configuration", std::move(configuration));
        }));
    }

    static void setFeatures(std::initializer_list<std::pair<const char*, bool>> features) {
        for (const auto& [name, on] : features)
            engine().featuresService()->setFeatureAvailable(name, on);
    }

    // Loads the main menu and launches; the engine initialises and the login view appears.
    MainAppWindow& launch() {
        AppController& controller = loadMainMenu();
        EXPECT_NE(controller.mainWindow(), nullptr);
        app().finishLaunching();
        settle();
        return *controller.mainWindow();
    }

    static AppController& controller() { return *AppController::sharedAppController(); }
    static LoginController& login() { return *controller().loginController(); }
    static MainAppWindow& window() { return *controller().mainWindow(); }
    static std::string view() { return window().currentViewName(); }
    static void runFor(double seconds) { platform::RunLoop::main().runFor(seconds); }

    void click(platform::View& view) {
        const platform::Rect b = view.bounds();
        screen->click(*view.window(), view.convertPointToView(b.center(), nullptr));
    }
    // Replaces the field's text by typing, as a user does after clearing it.
    void typeInto(platform::TextField& field, std::string_view text) {
        field.setStringValue("");
        click(field);
        screen->typeText(text);
    }
    // Types the credentials into the login view and presses Return.
    void signIn(std::string_view user, std::string_view password) {
        typeInto(*login().username(), user);
        typeInto(*login().password(), password);
        screen->key(U'\r');
    }
    // Launches and signs in as a demo user (alice unless named), up to the main view.
    void signInToMainView(std::string_view user = "alice", std::string_view password = "wonderland") {
        launch();
        signIn(user, password);
        letTheEngineAnswer();
        runFor(1);
        settle();
        ASSERT_EQ(view(), "mainView") << user;
    }
    // Long enough for the login view's delay, the server's answer and the engine's start.
    static void letTheEngineAnswer() {
        runFor(LoginController::kLoginDelay + 2.0);
        settle();
    }

    // Records the names of the notifications posted, in order, from now on.
    std::vector<std::string>& recordNotifications(std::initializer_list<std::string_view> names) {
        posted_.clear();
        postedInfo_.clear();
        auto record = std::make_shared<int>();
        observed_.push_back(record);
        for (std::string_view name : names)
            platform::NotificationCenter::defaultCenter().addObserver(
                record.get(), name, nullptr, [this](const platform::Notification& n) {
                    posted_.push_back(n.name);
                    postedInfo_.push_back(n.userInfo);
                });
        return posted_;
    }
    const std::vector<platform::Value>& postedUserInfo() const { return postedInfo_; }

    platform::HeadlessScreen* screen = nullptr;

private:
    int bundles_ = 0;
    std::vector<std::shared_ptr<int>> observed_;
    std::vector<std::string> posted_;
    std::vector<platform::Value> postedInfo_;
};

} // namespace app_test
