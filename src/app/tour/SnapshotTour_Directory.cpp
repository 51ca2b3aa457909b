#include "app/base/Features.h"
#include "app/base/SettingPath.h"
#include "app/core/AppController.h"
#include "app/main_window/DirectoryTabViewController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/preferences/PrefsWindowController.h"
#include "app/tour/SnapshotTour.h"
#include "engine/DirectoryService.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/StartupService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"

namespace {

platform::TimeInterval now() {
    return platform::RunLoop::main().now();
}

std::shared_ptr<SettingBlock> preference(std::string_view group, std::string_view key) {
    return SettingBranch::preferences(group, key).make();
}

} // namespace

// The demo user's directory is LDAP without a server; the tour shows the tab over the
// directory the engine plays (the IP Office list, loaded whole and filtered as one types).
void SnapshotTour::startDirectory() {
    if (auto ipo = preference("IPODirectory", "enableIPODirectory"))
        ipo->setBoolSetting(true, true);
    if (auto live = preference("IPODirectory", "searchOnDemand"))
        live->setBoolSetting(false, true);
    FunctionModuleController::sharedController().reloadTabs();
    FunctionModuleController::sharedController().displayTab("directory", true);
    _stage = Stage::waitForDirectory;
    _stepStarted = now();
}

bool SnapshotTour::pollDirectory() {
    auto* tab = DirectoryTabViewController::sharedController();
    AppController* app = AppController::sharedAppController();
    MainAppWindow* window = app ? app->mainWindow() : nullptr;
    // The stage waits, and times out, until the tab lists the demo directory.
    auto phone = currentPhone();
    if (!tab || !window || !phone || tab->tableView()->numberOfRows() == 0)
        return false;
    // The filter's answer comes from its own thread: the picture waits for it.
    if (tab->searchField()->stringValue() != "de") {
        tab->searchField()->setStringValue("de");
        phone->getDirectoryService()->setFilter("de");
        return false;
    }
    if (phone->getDirectoryService()->isSearching())
        return false;
    if (!snapshot(*window, "directory"))
        return true;
    tab->searchField()->setStringValue({});
    phone->getDirectoryService()->setFilter({});
    if (auto ipo = preference("IPODirectory", "enableIPODirectory"))
        ipo->setBoolSetting(false, true);
    FunctionModuleController::sharedController().reloadTabs();
    FunctionModuleController::sharedController().displayTab("contacts", true);

    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    preferences.showWindow(nullptr);
    preferences.displayViewWithIdentifier("Directory", false);
    if (platform::Window* prefs = preferences.window()) {
        if (!snapshot(*prefs, "preferences-directory"))
            return true;
        prefs->performClose(nullptr);
    }
    _stage = Stage::waitForCalls;
    _stepStarted = now();
    return true;
}
