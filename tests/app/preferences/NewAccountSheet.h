/*
 * Opens the Preferences window on its Accounts pane through the application's action, then clicks
 * the pane's Add button on the headless screen while a menu tracking hook picks "New SIP
 * Account...". The account sheet is left attached to the Preferences window for the caller's test
 * to fill, and the pane is returned to reach its controls.
 */
#pragma once

#include "app/AppTestSupport.h"
#include "app/preferences/PrefsAccountsController.h"
#include "app/preferences/PrefsWindowController.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/screen/HeadlessScreen.h"

#include <gtest/gtest.h>
#include <memory>

namespace app_test {

// Preferences, Accounts, Add and "New SIP Account..." by the mouse: the account sheet left
// open on the Preferences window. Answers the pane (nullptr when there is none).
inline std::shared_ptr<PrefsAccountsController> beginNewSipAccount(platform::HeadlessScreen& screen) {
    EXPECT_TRUE(platform::Application::sharedApplication().sendAction("openPreferenceAccountTab:", nullptr, nullptr));
    platform::RunLoop::main().runUntilIdle();
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    auto pane = std::dynamic_pointer_cast<PrefsAccountsController>(preferences.pane("Accounts"));
    if (!pane) {
        ADD_FAILURE() << "no Accounts pane";
        return nullptr;
    }
    // Installed before the click: the menu the Add button drops is finished on the item of that
    // title, or cancelled when it has none, so no menu is left tracking.
    platform::Menu::setTrackingHook([](platform::Menu& menu) {
        const long at = menu.indexOfItemWithTitle("New SIP Account...");
        if (at >= 0)
            menu.finishTrackingWithItem(menu.itemAtIndex(at));
        else
            menu.cancelTracking();
    });
    platform::Button& add = *pane->addButton();
    screen.click(*add.window(), add.convertPointToView(add.bounds().center(), nullptr));
    // Cleared at once, so that menus in later steps are not answered by this hook.
    platform::Menu::setTrackingHook({});
    platform::RunLoop::main().runUntilIdle();
    EXPECT_NE(preferences.window()->attachedSheet(), nullptr);
    return pane;
}

} // namespace app_test
