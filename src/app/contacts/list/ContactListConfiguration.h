#pragma once

#include "app/contacts/list/ContactListQuery.h"
#include "app/contacts/list/ContactListViewOptions.h"

#include <functional>
#include <memory>

class ContactListOperations;
class OVContactManager;

// What sets one list of contacts apart from another that shows contacts the same way: the
// collaborators in this folder and ContactListController serve both lists the program has,
// the ordinary Contacts tab and the personal address book's list. Both are made by one function
// in ContactListConfiguration.cpp, whose arguments are every difference between them.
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
        // `sopiPabGabAccount`); that account's messages are shown as a "Warning" sheet. Without
        // the right the list's menus offer nothing.
        whileAddressBookAccountEnabled,
    };
    // How the rows answer the mouse and the keys.
    enum class Gestures {
        // A single click opens or closes the contact's extended row once the double-click
        // interval has passed; a double click and Return run the user's double-click action
        // (call, chat, text or mail). A link acts once the double-click interval has passed
        // without a double click, and a row button acts on the contact's primary address.
        clickExtendsDoubleClickActs,
        // A double click and Return open or close the contact's extended row (a group's,
        // the group); a single click selects (see singleClickExtendsKey). A link acts at once.
        // A row button acts when the contact has one address of its kind, calling in the
        // user's default way, and pops up its menu to choose among several.
        doubleClickExtends,
        // As clickExtendsDoubleClickActs, except that a link acts at once and the row buttons
        // keep to the contact's primary addresses: while "primaryNumberEnabled" is off the call
        // button (and a double click that calls) asks among the callable addresses unless there
        // is exactly one, else it calls the primary address; chat is offered where a session
        // can be opened on the contact's addresses; a text message goes only to a primary
        // address that is the mobile number.
        clickExtendsDoubleClickActsOnPrimaryAddresses,
    };
    // Which names a group renamed in place may not take.
    enum class GroupNames {
        // That of another group.
        unlikeOtherGroups,
        // That of any row shown, contacts included; the fallback group of the contacts in no
        // group keeps its name.
        unlikeAnyRowKeepingFallback,
    };

    // Which entities are the rows, for a contact store.
    std::function<std::unique_ptr<ContactListQuery>(std::shared_ptr<OVContactManager>)> makeQuery;
    // Where the view options are kept.
    ContactListViewOptions::Keys optionKeys;
    double refreshDelay = 0.01;
    Refresh refresh = Refresh::byKind;
    Editing editing = Editing::always;
    Gestures gestures = Gestures::clickExtendsDoubleClickActs;
    GroupNames groupNames = GroupNames::unlikeOtherGroups;
    // A user default that, set, lets a single click open or close the contact's extended row
    // as well, once the double-click interval has passed (doubleClickExtends only; a double
    // click then still toggles it once). Read with the view options, never written.
    const char* singleClickExtendsKey = nullptr;
    // Whether a fax number is a line of the extended row (one that opens nothing).
    bool faxLinks = false;
    // Whether an add-contact button sits beside the filter field.
    bool addContactButton = false;
    // What the menus, keys, buttons and drops hand their work to; never null.
    ContactListOperations* operations = nullptr;
    // The tour's and the tests' name of the list.
    const char* name = "contacts";

    // The ordinary Contacts tab.
    static ContactListConfiguration contactsTab();
    // The Favourites tab: the Contacts tab's rows with its own gestures, handing its work to
    // `operations` (those of the contact list in use).
    static ContactListConfiguration favouritesTab(ContactListOperations& operations);
    // The personal address book's list, in the Contacts tab while the engine's "allow_pab" is
    // on, handing its work to the book's operations.
    static ContactListConfiguration personalAddressBook(ContactListOperations& operations);
};
