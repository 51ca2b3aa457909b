#include "app/contacts/list/ContactListConfiguration.h"

#include "app/contacts/list/ContactListQuery.h"

// The two lists. Both show the engine's contact tree the same way (groups or one flat list,
// offline contacts or not, sorted by name or presence, the same row cells and heights, the
// same capability rule for the row buttons: enabled accounts, the conversation service, the
// feature switches and the network) and keep their view options under the same user-default
// keys, so that the options chosen in one are those of the other. They differ only here.

ContactListConfiguration ContactListConfiguration::contactsTab() {
    ContactListConfiguration list;
    // Names and organisation by their beginning, numbers by any part of them.
    list.makeQuery = [](std::shared_ptr<OVContactManager> manager) {
        return std::make_unique<ContactStoreQuery>(std::move(manager),
                                                   ContactStoreQuery::Numbers::byAnyPart);
    };
    list.optionKeys = ContactListViewOptions::contactListKeys;
    list.refreshDelay = 0.01;
    list.refresh = Refresh::byKind;
    list.editing = Editing::always;
    list.addContactButton = false;
    list.name = "contacts";
    return list;
}

ContactListConfiguration ContactListConfiguration::personalAddressBook() {
    ContactListConfiguration list;
    // Display, first and last name and organisation by their beginning only.
    list.makeQuery = [](std::shared_ptr<OVContactManager> manager) {
        return std::make_unique<ContactStoreQuery>(std::move(manager),
                                                   ContactStoreQuery::Numbers::no);
    };
    list.optionKeys = ContactListViewOptions::contactListKeys;
    list.refreshDelay = 0.1;
    list.refresh = Refresh::redrawThenSettle;
    list.editing = Editing::whileAddressBookAccountEnabled;
    list.addContactButton = true;
    list.name = "personal address book";
    return list;
}
