#pragma once

// The desktop's address book lives in a module of its own, loaded the first time the book is
// asked for: its service's client libraries (and all they bring) are large, and the program
// should not load them at every start for a feature most sessions never use.

#include "platform/system/AddressBook.h"

#include <string>
#include <variant>
#include <vector>

namespace platform {

// What the module borrows from the program, so that it links against the service's libraries
// alone.
struct DesktopAddressBookHooks {
    std::variant<std::vector<AddressBookPerson>, std::string> (*peopleOfVCards)(std::string text);
};

// The module's one entry (extern "C", found with dlsym): the desktop's address books, or nullptr
// with why in `error` when the service cannot be reached.
using DesktopAddressBookOpen = AddressBook* (*)(const DesktopAddressBookHooks* hooks,
                                                std::string* error);
inline constexpr const char* kDesktopAddressBookOpenSymbol = "lumiq_desktop_address_book_open";
inline constexpr const char* kDesktopAddressBookModuleName = "liblumiq_desktop_book.so";

} // namespace platform
