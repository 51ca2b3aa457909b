#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

// How a contact list shows its rows: groups (the tree) or one flat list, offline contacts or
// not, condensed rows or normal ones, sorted by name or by presence first. A list keeps them
// in user defaults under keys of its own and takes the first values from the brand.
class ContactListViewOptions {
public:
    // The user-default keys of one list.
    struct Keys {
        std::string_view flatViewMode;
        std::string_view condensedView;
        std::string_view sortByPresence;
        std::string_view hideOfflineContacts;
    };
    // The keys of the Contacts tab, "mainPhone.contactList.*".
    static const Keys contactListKeys;

    explicit ContactListViewOptions(Keys keys) : _keys(keys) {}

    // Reads the user defaults; a key without a value first gets the brand's default
    // ("DefaultShowGroup", "DefaultCondensedView" of the brand dictionary given).
    void load(const platform::Value& brand);
    void save() const;

    bool treeViewMode = true;
    bool showOfflineContacts = true;
    bool condensedView = false;
    bool sortByPresence = false;

private:
    Keys _keys;
};
