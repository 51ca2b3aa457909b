#pragma once

#include "app/contacts/ContactListController.h"

#include <memory>

class PhoneService;

// The personal address book's list: the Contacts tab while the engine's "allow_pab" is on.
// It is the contact list configured for the address book
// (ContactListConfiguration::personalAddressBook): the same rows, cells, view options, filter,
// groups, menus and drag and drop, with the book's own query, a settling delay of 0.1 s, an
// add-contact button beside the filter, adding and editing allowed only while the account
// holding the book is enabled, a double click that opens a contact's addresses, and the
// book's contact operations behind its menus, keys, buttons and drops.
class PabContactListController : public ContactListController {
public:
    // The one list while it lives, or nullptr (the ordinary list is the one on screen, or
    // none is).
    static PabContactListController* sharedController();

    explicit PabContactListController(std::shared_ptr<PhoneService> phone);

    // What the book's list hands its menus, keys, row buttons and drops to.
    static ContactListOperations& operations();
};
