/*
 * Starts sign-in on the main window and saves that window's settings, each doing nothing without
 * the window; with the login feature off, sign-in shows the splash screen and reports success at
 * once.
 */
#include "app/base/Features.h"
#include "app/core/AppController.h"
#include "app/core/LoginController.h"
#include "app/main_window/MainAppWindow.h"
#include "engine/LoginProfileItem.h"

void AppController::startSignIn() {
    if (!_appWindow)
        return;
    if (featureOn("loginEnabled")) {
        _loginController = LoginController::instance();
        _loginController->initializeWithWindow(*_appWindow);
        const auto profile = _loginController->loginProfile();
        // A missing profile leaves login enabled; only a NO_LOGIN profile turns it off.
        _loginEnabled = !(profile && profile->type() == LoginProfileItem::NO_LOGIN);
    } else {
        _appWindow->displaySplashScreen();
        ovssLoginSucceeded("");
    }
}

void AppController::saveMainWindowSettings() {
    if (_appWindow)
        _appWindow->saveUserSetting();
}
