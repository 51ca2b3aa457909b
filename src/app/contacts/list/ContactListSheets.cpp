/*
 * Sends the contact list's sheets to the hub's main window: it gives the window to attach them to,
 * says whether a sheet is already shown, and shows a critical OK warning.
 */
#include "app/contacts/list/ContactListSheets.h"

#include "app/base/Hub.h"
#include "platform/kit/Alert.h"
#include "support/AlertExtensions.h"

platform::Window* contactListSheetWindow() {
    return hub::mainWindow();
}

bool mainWindowHasSheet() {
    return hub::mainWindowHasSheet();
}

std::shared_ptr<platform::Alert> warnOnMainWindow(const std::string& message,
                                                  const std::string& info) {
    return OrvantaExtensions::sheetOK(contactListSheetWindow(), message, info,
                                      platform::AlertStyle::Critical);
}
