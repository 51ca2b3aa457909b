/*
 * Loads and saves the list's four display options in user defaults, under the list's own keys. Two
 * of them are seeded from the brand on the first load. flatViewMode and hideOfflineContacts are
 * stored inverted from the fields they back.
 */
#include "app/contacts/list/ContactListViewOptions.h"

#include "platform/foundation/UserDefaults.h"

const ContactListViewOptions::Keys ContactListViewOptions::contactListKeys{
    "mainPhone.contactList.flatViewMode", "mainPhone.contactList.condensedView",
    "mainPhone.contactList.sortByPresence", "mainPhone.contactList.hideOfflineContacts"};

void ContactListViewOptions::load(const platform::Value& brand) {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // Only a missing key takes the brand's value, so a choice the user saved survives. A brand
    // DefaultShowGroup of true stores flatViewMode false, which loads as tree view.
    if (defaults.objectForKey(_keys.flatViewMode).isNull()) {
        defaults.setBool(_keys.flatViewMode, !brand["DefaultShowGroup"].boolValue());
    }
    if (defaults.objectForKey(_keys.condensedView).isNull()) {
        defaults.setBool(_keys.condensedView, brand["DefaultCondensedView"].boolValue());
    }
    treeViewMode = !defaults.boolForKey(_keys.flatViewMode);
    condensedView = defaults.boolForKey(_keys.condensedView);
    sortByPresence = defaults.boolForKey(_keys.sortByPresence);
    showOfflineContacts = !defaults.boolForKey(_keys.hideOfflineContacts);
}

void ContactListViewOptions::save() const {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // Written inverted to match load: treeViewMode true is stored as flatViewMode false.
    defaults.setBool(_keys.flatViewMode, !treeViewMode);
    defaults.setBool(_keys.condensedView, condensedView);
    defaults.setBool(_keys.sortByPresence, sortByPresence);
    defaults.setBool(_keys.hideOfflineContacts, !showOfflineContacts);
    defaults.synchronize();
}
