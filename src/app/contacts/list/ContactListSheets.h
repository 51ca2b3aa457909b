#pragma once

#include <memory>
#include <string>

namespace platform {
class Alert;
class Window;
} // namespace platform

// The main window, on which a contact list opens its sheets, or nullptr.
platform::Window* contactListSheetWindow();
// Whether a sheet is attached to the main window: the list's menus stay empty meanwhile.
bool mainWindowHasSheet();
// A critical sheet on the main window saying what could not be done; the caller keeps it.
std::shared_ptr<platform::Alert> warnOnMainWindow(const std::string& message,
                                                  const std::string& info);
