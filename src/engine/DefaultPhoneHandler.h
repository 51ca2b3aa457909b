#pragma once

#include <filesystem>
#include <string>

// The desktop's handler of "sip:", "tel:" and "callto:" links (the program's desktop entry,
// set and asked with xdg-mime, as scripts/install-desktop-entry does).
namespace default_phone_handler {

inline constexpr const char* kDesktopEntry = "lumiq.desktop";

// Whether the desktop knows the program's entry (in a data folder's "applications").
bool desktopEntryInstalled();
// Whether the entry handles all three schemes.
bool isDefault();
// Makes the entry the handler of the three schemes; false when xdg-mime failed.
bool makeDefault();
// Takes the entry off the three schemes in the user's mimeapps.list (others' choices stay);
// false when the file could not be written (it is then left as it was).
bool clearDefault();

} // namespace default_phone_handler
