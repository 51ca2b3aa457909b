#pragma once

#include "app/contacts/ContactListController.h"

#include <memory>

class PhoneService;

// The personal address book's list: the Contacts tab while the engine's "allow_pab" is on.
// It is the contact list configured for the address book
// (ContactListConfiguration::personalAddressBook): the same rows, cells, view options, filter,
// groups and refresh timers, with the book's own query, a settling delay of 0.1 s, an
// add-contact button beside the filter, and adding and editing allowed only while the
// account holding the book is enabled.
class PabContactListController : public ContactListController {
public:
    // The one list while it lives, or nullptr (the ordinary list is the one on screen, or
    // none is).
    static PabContactListController* sharedController();

    explicit PabContactListController(std::shared_ptr<PhoneService> phone);
};
