#pragma once

#include <string_view>

namespace platform {
class Object;
class Window;
} // namespace platform

// What a feature asks of another feature's windows. The hub answers (app/core/Hub.cpp), so a
// feature includes this header and not the other feature's.
namespace hub {

// The main window; nullptr while there is none.
platform::Window* mainWindow();

// The video window comes to the front when it is not shown (it is made on first use).
void showVideoWindow(platform::Object* sender = nullptr);

// The contact editor opens on a new contact holding the party's address as a field of
// `fieldType`.
void addPartyToContacts(std::string_view displayName, std::string_view address,
                        std::string_view fieldType);

// The preferences window comes up showing the pane `identifier`.
void showPreferencesPane(platform::Object* sender, std::string_view identifier);

} // namespace hub
