/*
 * Test fixtures for the headless application tests. SignInRecorder registers itself as the startup
 * service's delegate for as long as it lives and records each sign-in callback it hears.
 * MainWindowTest gives every test a fresh application. Its SetUp calls startOver, which releases
 * the shared controllers, clears the window server and image cache, resets onto a bundle and
 * installs the headless screen. Tests then call launch and drive input through `screen`. TearDown
 * releases the controllers and clears the window server, screen backend and main menu.
 */
#pragma once

#include "BuildPaths.h"
#include "app/AppTestSupport.h"
#include "app/calls/CallModuleController.h"
#include "app/core/LoginController.h"
#include "app/main_window/AdvertisementModuleController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/main_window/PrimaryModuleController.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/TextField.h"
#include "platform/kit/WindowServer.h"
#include "platform/screen/HeadlessScreen.h"

#include <functional>

namespace app_test {

// Hears the engine's sign-in answers, as the application controller will.
class SignInRecorder : public OVStartupServicePro {
public:
    // The delegate is set here and removed in the destructor, so it is registered for exactly the
    // recorder's lifetime; copying is deleted so no second object removes the same registration.
    SignInRecorder() { StartupService::instance().setDelegate(this); }
    ~SignInRecorder() override { StartupService::instance().removeDelegate(this); }
    SignInRecorder(const SignInRecorder&) = delete;
    SignInRecorder& operator=(const SignInRecorder&) = delete;

    void ovssLoginStarted() override { ++started; }
    void ovssLoginSucceeded(const std::string& userName) override { succeeded.push_back(userName); }
    void ovssLoginFailed(StartupService::LoginFailureReason reason,
                         const std::string& message) override {
        failed.push_back(message);
        // Only the most recent failure's reason is kept, cast to int; it stays -1 until a failure
        // arrives.
        rejected = static_cast<int>(reason);
    }
    int rejected = -1;

    int started = 0;
    std::vector<std::string> succeeded;
    std::vector<std::string> failed;
};

// The application launched headless up to the login view: the main menu makes the controller
// and the main window, the engine initialises on the manual clock and the view appears.
class MainWindowTest : public AppTest {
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
        platform::Application::resetSharedApplication();
        LoginController::releaseSharedInstance();
        PrimaryModuleController::releaseSharedController();
        FunctionModuleController::releaseSharedController();
        AdvertisementModuleController::releaseSharedController();
        CallModuleController::releaseSharedController();
        // Clearing the URL opener stops a hook installed by one test from reaching the next
        // application.
        LoginController::setURLOpener(nullptr);
    }

    // A fresh application on `bundle`, keeping the defaults file: a restart.
    void startOver(const std::filesystem::path& bundle = build_paths::resourcesDir()) {
        // Both SetUp and every restart go through this, so a restart drops the same shared state
        // that TearDown drops.
        dropControllers();
        platform::WindowServer::shared().reset();
        // The image cache is cleared before resetting onto a possibly different bundle, so images
        // loaded from the previous bundle are not reused.
        platform::Image::clearImageCache();
        reset(bundle);
        // `screen` is re-pointed on each restart, to the screen installed after the reset.
        screen = &platform::HeadlessScreen::install();
    }

    // A copy of the product's bundle whose brand dictionary and demo data `change` edits.
    std::filesystem::path
    bundleWith(const std::function<void(platform::Value& brand, platform::Value& demo)>& change) {
        // The counter gives each copy its own folder (bundle-1, bundle-2, ...) under tmp, so
        // several restarts in one test never overwrite an earlier copy.
        const auto folder = copyBundle(tmp / ("bundle-" + std::to_string(++bundles_)));
        auto brand = platform::Value::readPropertyListFile(folder / "brand.plist");
        auto demo = platform::Value::readPropertyListFile(folder / "engine" / "demo.plist");
        change(*brand, *demo);
        // A failed write is recorded as a test failure, but the folder is still returned and used.
        EXPECT_TRUE(brand->writePropertyListFile(folder / "brand.plist"));
        EXPECT_TRUE(demo->writePropertyListFile(folder / "engine" / "demo.plist"));
        return folder;
    }
    // Restarts on a bundle whose engine offers `profiles`.
    void useProfiles(platform::Value::Array profiles) {
        startOver(bundleWith([&](platform::Value&, platform::Value& demo) {
            // `profiles` is captured by reference; the lambda runs inside bundleWith, before this
            // call returns.
            demo.setObject("loginProfiles", platform::Value(profiles));
        }));
    }
    static platform::Value
    profile(int profileID, std::string_view type,
            std::initializer_list<std::pair<const char*, platform::Value>> more = {}) {
        // For example, profile(3, "sip") yields profileID 3, type "sip" and name "Profile 3";
        // entries in `more` are set afterwards, so a "name" there replaces the default.
        platform::Value entry;
        entry.setObject("profileID", platform::Value(profileID));
        entry.setObject("type", platform::Value(type));
        entry.setObject("name", platform::Value("Profile " + std::to_string(profileID)));
        for (const auto& [key, value] : more)
            entry.setObject(key, value);
        return entry;
    }

    // Loads the main menu and launches; `untilLogin` lets the engine initialise.
    MainAppWindow& launch(bool untilLogin = true) {
        AppController& controller = loadMainMenu();
        MainAppWindow* window = controller.mainWindow();
        EXPECT_NE(window, nullptr);
        app().finishLaunching();
        // Without settling, only finishLaunching has run and the engine has not yet initialised.
        if (untilLogin)
            settle();
        return *window;
    }

    static AppController& controller() { return *AppController::sharedAppController(); }
    static LoginController& login() { return *controller().loginController(); }
    static MainAppWindow& window() { return *controller().mainWindow(); }
    static platform::UserDefaults& defaults() {
        return platform::UserDefaults::standardUserDefaults();
    }
    static void runFor(double seconds) { platform::RunLoop::main().runFor(seconds); }

    // Input through the headless screen, at the middle of a view.
    void click(platform::View& view) {
        const platform::Rect b = view.bounds();
        // The centre of the view's own bounds is converted to window coordinates (nullptr targets
        // the window); a 100×20 view is clicked at its local (50,10).
        screen->click(*view.window(), view.convertPointToView(b.center(), nullptr));
    }
    void typeInto(platform::TextField& field, std::string_view text) {
        // The click comes first so the field takes the keyboard before the text is typed.
        click(field);
        screen->typeText(text);
    }

    platform::HeadlessScreen* screen = nullptr;

private:
    int bundles_ = 0;
};

} // namespace app_test
