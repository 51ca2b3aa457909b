#include "app/contacts/list/ContactListSheets.h"

#include "app/core/AppController.h"
#include "app/main_window/MainAppWindow.h"
#include "platform/kit/Alert.h"
#include "support/AlertExtensions.h"

platform::Window* contactListSheetWindow() {
    AppController* app = AppController::sharedAppController();
    return app ? app->mainWindow() : nullptr;
}

bool mainWindowHasSheet() {
    AppController* app = AppController::sharedAppController();
    return app && app->mainWnidowAttachedSheet() != nullptr;
}

std::shared_ptr<platform::Alert> warnOnMainWindow(const std::string& message,
                                                  const std::string& info) {
    return OrvantaExtensions::sheetOK(contactListSheetWindow(), message, info,
                                      platform::AlertStyle::Critical);
}
