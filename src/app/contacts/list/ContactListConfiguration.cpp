#include "app/contacts/list/ContactListConfiguration.h"

#include "app/contacts/list/ContactListOperations.h"

// The two lists. Both show the engine's contact tree the same way (groups or one flat list,
// offline contacts or not, sorted by name or presence, the same row cells and heights, the
// same capability rule for the row buttons: enabled accounts, the conversation service, the
// feature switches and the network) and keep their view options under the same user-default
// keys, so that the options chosen in one are those of the other. The arguments of `list` are
// all that sets them apart.

namespace {

using Config = ContactListConfiguration;

Config list(const char* name, ContactStoreQuery::Numbers numbers, double refreshDelay,
            Config::Refresh refresh, Config::Editing editing, Config::Gestures gestures,
            Config::GroupNames groupNames, bool faxLinks, ContactListOperations& operations) {
    Config config;
    config.makeQuery = [numbers](std::shared_ptr<OVContactManager> manager) {
        return std::make_unique<ContactStoreQuery>(std::move(manager), numbers);
    };
    config.optionKeys = ContactListViewOptions::contactListKeys;
    config.refreshDelay = refreshDelay;
    config.refresh = refresh;
    config.editing = editing;
    config.gestures = gestures;
    config.groupNames = groupNames;
    config.faxLinks = faxLinks;
    // The right to add follows an account only where there is a button to show it.
    config.addContactButton = editing == Config::Editing::whileAddressBookAccountEnabled;
    config.operations = &operations;
    config.name = name;
    return config;
}

} // namespace

ContactListConfiguration ContactListConfiguration::contactsTab() {
    // Names and organisation by their beginning, numbers by any part of them.
    return list("contacts", ContactStoreQuery::Numbers::byAnyPart, 0.01, Refresh::byKind,
                Editing::always, Gestures::clickExtendsDoubleClickActs,
                GroupNames::unlikeOtherGroups, false, ContactListOperations::contactOperations());
}

ContactListConfiguration
ContactListConfiguration::favouritesTab(ContactListOperations& operations) {
    return list("favourites", ContactStoreQuery::Numbers::byAnyPart, 0.01, Refresh::byKind,
                Editing::always, Gestures::clickExtendsDoubleClickActsOnPrimaryAddresses,
                GroupNames::unlikeOtherGroups, false, operations);
}

ContactListConfiguration
ContactListConfiguration::personalAddressBook(ContactListOperations& operations) {
    // Display, first and last name and organisation by their beginning only.
    Config config = list("personal address book", ContactStoreQuery::Numbers::no, 0.1,
                         Refresh::redrawThenSettle, Editing::whileAddressBookAccountEnabled,
                         Gestures::doubleClickExtends, GroupNames::unlikeAnyRowKeepingFallback,
                         true, operations);
    config.singleClickExtendsKey = "mainPhone.favouriteList.expandOnClick";
    return config;
}
