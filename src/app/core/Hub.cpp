#include "app/base/Hub.h"

#include "app/calls/VideoWindow.h"
#include "app/core/AppController.h"
#include "app/contacts/ContactEditorController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/preferences/PrefsWindowController.h"

#include <string>

namespace hub {

platform::Window* mainWindow() {
    AppController* controller = AppController::sharedAppController();
    return controller ? controller->mainWindow() : nullptr;
}

void showVideoWindow(platform::Object* sender) {
    auto& window = VideoWindow::sharedVideoWindow();
    if (!window.isVisible())
        window.orderFront(sender);
}

void addPartyToContacts(std::string_view displayName, std::string_view address,
                        std::string_view fieldType) {
    ContactEditorController::addParty(displayName, address, fieldType);
}

void showPreferencesPane(platform::Object* sender, std::string_view identifier) {
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    preferences.showWindow(sender);
    preferences.displayViewWithIdentifier(std::string(identifier), false);
}

} // namespace hub
