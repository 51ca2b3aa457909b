/*
 * Takes two snapshots: the main window showing the web tab, then the Preferences window on its
 * Advanced (Files/Web) pane. If there is no main window or no "browser1" tab record, it returns
 * true at once and takes no snapshot. A missing page or pane calls `fail` and returns false.
 * Otherwise the result is that of the Preferences snapshot, and the Preferences window is closed
 * either way.
 */
#include "app/core/AppController.h"
#include "app/main_window/BrowserTabViewController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/preferences/PrefsWindowController.h"
#include "app/tour/SnapshotTour.h"
#include "platform/kit/Window.h"
#include "platform/web/WebView.h"

bool SnapshotTour::snapshotWebTab() {
    AppController* app = AppController::sharedAppController();
    MainAppWindow* window = app ? app->mainWindow() : nullptr;
    auto& tabs = FunctionModuleController::sharedController();
    const auto record = tabs.records().find("browser1");
    if (!window || record == tabs.records().end())
        return true;
    auto* web = dynamic_cast<BrowserTabViewController*>(record->second.controller.get());
    // The tab is displayed before the page text is checked, so an empty rendering is caught while
    // the tab is in front.
    tabs.displayTab("browser1", true);
    if (!web || web->webView()->renderedText().empty()) {
        fail("the web tab shows no page");
        return false;
    }
    // The window is displayed before the snapshot so that the newly chosen tab is drawn.
    window->display();
    if (!snapshot(*window, "web-tab"))
        return false;
    // Switches back to the contacts tab so later snapshots of the main window do not show the web
    // page.
    tabs.displayTab("contacts", true);

    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    preferences.showWindow(nullptr);
    preferences.displayViewWithIdentifier("Advanced", false);
    platform::Window* shown = preferences.window();
    if (!shown || !preferences.pane("Advanced")) {
        fail("the Preferences window has no Files/Web pane");
        return false;
    }
    const bool pictured = snapshot(*shown, "preferences-files-web");
    // Closes the Preferences window even when the snapshot failed; the snapshot result is kept in
    // `pictured` and returned afterwards.
    shown->performClose(nullptr);
    return pictured;
}
