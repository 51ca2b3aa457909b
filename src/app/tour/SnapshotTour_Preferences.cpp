#include "app/core/AppController.h"
#include "app/tour/SnapshotTour.h"
#include "app/preferences/PrefsAccountSheetController.h"
#include "app/preferences/PrefsAccountsController.h"
#include "app/preferences/PrefsWindowController.h"
#include "engine/AccountService.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Window.h"

bool SnapshotTour::snapshotPreferences() {
    AppController* app = AppController::sharedAppController();
    if (!app)
        return true;
    app->openPreferenceAccountTab(nullptr);
    if (!PrefsWindowController::sharedControllerExists())
        return true;
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    platform::Window* window = preferences.window();
    auto pane = std::dynamic_pointer_cast<PrefsAccountsController>(preferences.pane("Accounts"));
    if (!window || !pane) {
        fail("the Preferences window has no Accounts pane");
        return false;
    }
    if (!snapshot(*window, "preferences-accounts"))
        return false;
    for (const auto& account : pane->rows()) {
        if (account->protocol() != OVAccount::SIPprotocol)
            continue;
        pane->editor().showAccountSheet(account, *window, false);
        const bool pictured = snapshot(*pane->editor().window(), "account-editor");
        pane->editor().cancel();
        if (!pictured)
            return false;
        break;
    }
    window->performClose(nullptr);
    return true;
}
