#include "app/base/Hub.h"

#include "app/calls/VideoWindow.h"
#include "app/core/AppController.h"
#include "app/contacts/ContactEditorController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/messaging/IMWindowController.h"
#include "app/pab/PabContactOperations.h"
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

void clearCallEntrySuggestion() {
    PrimaryModuleController::sharedController().clearSuggestion();
}

void toggleAnonymousCalling() {
    PrimaryModuleController::sharedController().togglAnonymousCalling(nullptr);
}

void showChatWindowOf(const std::shared_ptr<IMSession>& session) {
    auto* app = AppController::sharedAppController();
    if (const auto chat = app ? app->lookupIMWindowControllerByIMSession(session) : nullptr)
        if (chat->window())
            chat->window()->makeKeyAndOrderFront(nullptr);
}

bool personalContactAllowsAlerts(const std::shared_ptr<OVEntity>& contact) {
    return PabContactOperations::instance().showAvailChecked(contact);
}

} // namespace hub
