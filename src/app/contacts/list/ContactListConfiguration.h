#pragma once

#include "app/contacts/list/ContactListViewOptions.h"

#include <functional>
#include <memory>

class ContactListQuery;
class OVContactManager;

// What sets one list of contacts apart from another that shows contacts the same way: the
// collaborators in this folder and ContactListController serve both lists the program has,
// the ordinary Contacts tab and the personal address book's list. The two are defined side by
// side in ContactListConfiguration.cpp, so that every difference between them is read there.
struct ContactListConfiguration {
    // How the list follows a burst of engine callbacks.
    enum class Refresh {
        // Property changes redraw, collection changes rebuild, presence reports refresh the
        // presences, each kind once, `refreshDelay` after the last callback of that kind; a
        // redraw due while a rebuild is pending becomes the rebuild.
        byKind,
        // Every change also redraws the rows on the next pass of the run loop, so that the rows
        // shown stay current, and the burst settles into one rebuild (one presence refresh for
        // presence reports) `refreshDelay` after its last callback; a change of a contact's
        // properties (its name, for one) rebuilds too.
        redrawThenSettle,
    };
    // Who may add contacts and edit them from the list.
    enum class Editing {
        // Anyone, while there is a contact store.
        always,
        // Only while the account that holds the address book is enabled (the engine's
        // `sopiPabGabAccount`); that account's messages are shown as a "Warning" sheet.
        whileAddressBookAccountEnabled,
    };

    // Which entities are the rows, for a contact store.
    std::function<std::unique_ptr<ContactListQuery>(std::shared_ptr<OVContactManager>)> makeQuery;
    // Where the view options are kept.
    ContactListViewOptions::Keys optionKeys;
    double refreshDelay = 0.01;
    Refresh refresh = Refresh::byKind;
    Editing editing = Editing::always;
    // Whether an add-contact button sits beside the filter field.
    bool addContactButton = false;
    // The tour's and the tests' name of the list.
    const char* name = "contacts";

    // The ordinary Contacts tab.
    static ContactListConfiguration contactsTab();
    // The personal address book's list, in the Contacts tab while the engine's "allow_pab" is
    // on.
    static ContactListConfiguration personalAddressBook();
};
