/*
 * Rebuilds the contact editor's pop-ups from the editor's state and writes the user's picks back
 * into it. Each builder reads the sources or address rows and skips blank or unusable ones. It
 * also settles the default it shows: a default that is no longer offered is replaced or reset, so
 * the fields save() stores match what the menus show. chooseFromMenu is the one entry point for
 * item actions. It maps an item's tag back to an index in _sources, _callAddresses or
 * _presenceAddresses, stores the choice and calls updateDisplay.
 */
#include "app/base/Features.h"
#include "app/contacts/ContactEditorController.h"
#include "engine/AccountService.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"

#include <algorithm>

// The editor's contact-wide choices: groups, which source's name is shown, and the default
// call, presence and text-message addresses. Each builder empties its pop-up first; items
// target the editor and carry their choice as tag (a position, counted from 1) or, for
// groups, the group name.

namespace {

// Gives an empty list when no phone is current, so callers can run any_of or none_of without a
// null check; with no accounts, no presence or SMS address is ever offered.
std::vector<std::shared_ptr<OVAccount>> accounts() {
    const auto phone = currentPhone();
    return phone ? phone->getAccountService()->accounts()
                 : std::vector<std::shared_ptr<OVAccount>>{};
}

// Strips only space characters, not tabs or newlines, from both ends; a string of spaces alone
// gives an empty string, which the builders take as no entry. Example: "  a b " gives begin 2 and
// last non-space 4, so substr(2, 3) is "a b".
std::string trimmedSpaces(const std::string& text) {
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// Each item's target is cleared before removal, so an item still held elsewhere no longer sends
// its action to the editor.
void empty(platform::PopUpButton& popUp) {
    for (const auto& item : popUp.itemArray()) {
        item->setTarget(nullptr);
    }
    popUp.removeAllItems();
}

// An empty action leaves the item with neither target nor action, which is how the title and None
// items are made inert; the returned pointer is only good while the item stays in the pop-up's
// menu.
platform::MenuItem* addItem(platform::PopUpButton& popUp, std::string title, std::string action,
                            platform::ActionTarget* target, long tag) {
    // Added to the menu itself: the pop-up would drop an earlier item of the same title (the
    // groups' title item can be a group's name).
    auto added = std::make_shared<platform::MenuItem>(std::move(title), "", "");
    popUp.menu()->addItem(added);
    platform::MenuItem* item = added.get();
    item->setTag(tag);
    if (!action.empty()) {
        item->setTarget(target);
        item->setAction(std::move(action));
    }
    return item;
}

} // namespace

// Gives the first group in the root's list that isn't read-only. It is empty when there is no
// contact manager or every group is read-only. save() falls back to it when no group is selected.
std::string ContactEditorController::getDefaultGroup() const {
    if (_contactManager) {
        for (const auto& group : _contactManager->getVeyraRoot()->entitiesAll()) {
            if (!group->isReadOnly()) {
                return group->displayName();
            }
        }
    }
    return {};
}

void ContactEditorController::groupMenuNeedsUpdate() {
    empty(*_popUpGroups);
    // Writable names are gathered in root order without duplicates, so two writable groups with
    // the same display name give a single item.
    std::vector<std::string> writable;
    if (_contactManager) {
        for (const auto& group : _contactManager->getVeyraRoot()->entitiesAll()) {
            if (!group->isReadOnly() && std::find(writable.begin(), writable.end(),
                                                  group->displayName()) == writable.end()) {
                writable.push_back(group->displayName());
            }
        }
    }
    const std::string other = QXLS("msg.contact.newGroup", "Other");
    // A contact with no group gets the first writable group, or the placeholder name when none is
    // writable; since this runs on every rebuild, _selectedGroups is never empty afterwards.
    if (_selectedGroups.empty()) {
        _selectedGroups.push_back(writable.empty() ? other : writable.front());
    }
    // The first item names all chosen groups joined by ", ", e.g. {"Work", "Friends"} gives "Work,
    // Friends"; it has no action and tag 0.
    std::string title;
    for (const auto& name : _selectedGroups) {
        title += (title.empty() ? "" : ", ") + name;
    }
    addItem(*_popUpGroups, title, "", this, 0);
    // With nothing writable, the only choice is the placeholder, shown checked and inert, so
    // groups cannot be changed here.
    if (writable.empty()) {
        addItem(*_popUpGroups, other, "", this, 0)->setState(platform::OnState);
        return;
    }
    for (const auto& name : writable) {
        // The group name rides on the item as its represented object for chooseFromMenu to read
        // back; the on/off state marks membership, so the pop-up acts as a set of check boxes.
        auto* item = addItem(*_popUpGroups, name, "updateGroupsForContact:", this, 0);
        item->setRepresentedObject(platform::Value(name));
        const bool selected = std::find(_selectedGroups.begin(), _selectedGroups.end(), name) !=
                              _selectedGroups.end();
        item->setState(selected ? platform::OnState : platform::OffState);
    }
}

// Toggles one group. A name not yet chosen is added, and a chosen one is removed unless it is the
// only one. Example: {A} toggling A stays {A}, while {A, B} toggling A gives {B}. The menu is
// rebuilt at once so the title and check marks follow.
void ContactEditorController::updateGroupsForContact(const std::string& name) {
    const auto it = std::find(_selectedGroups.begin(), _selectedGroups.end(), name);
    if (it == _selectedGroups.end()) {
        _selectedGroups.push_back(name);
    } else if (_selectedGroups.size() >= 2) {
        // The last group stays: a contact is always in one.
        _selectedGroups.erase(it);
    }
    groupMenuNeedsUpdate();
}

void ContactEditorController::avatarMenuNeedsUpdate() {
    for (const auto& item : _avatarMenu->itemArray()) {
        item->setTarget(nullptr);
    }
    _avatarMenu->removeAllItems();
    _avatarMenu->addItem(std::make_shared<platform::MenuItem>("", "", ""));
    std::shared_ptr<ContactContentController> first;
    bool current = false;
    // Only sources with an avatar image get an item, tagged with the source index plus one so tag
    // 0 never names a source; sources 0 and 2 with images give tags 1 and 3.
    for (std::size_t i = 0; i < _sources.size(); ++i) {
        auto image = _sources[i]->avatarImage();
        if (!image) {
            continue;
        }
        if (!first) {
            first = _sources[i];
        }
        current = current || _sources[i] == _defaultAvatar;
        auto item = std::make_shared<platform::MenuItem>("", "updateDefaultForAvatar:", "");
        image->setSize(platform::Size(64, 64));
        item->setImage(image);
        item->setTag(static_cast<long>(i) + 1);
        item->setTarget(this);
        item->setState(_sources[i] == _defaultAvatar ? platform::OnState : platform::OffState);
        _avatarMenu->addItem(item);
    }
    // If the chosen avatar's source has no image any more, or none was chosen, the first source
    // with an image becomes the default; with no images at all it becomes null and the button
    // shows the sample image.
    if (!current) {
        _defaultAvatar = first;
    }
    const auto shown = _defaultAvatar ? _defaultAvatar->avatarImage() : nullptr;
    _avatarButton->setImage(shown ? shown : platform::Image::imageNamed("AvatarSample"));
}

void ContactEditorController::displayMenuNeedsUpdate() {
    empty(*_popUpDisplayAs);
    // A display source marked for deletion is dropped before the loop, so the first usable source
    // can take its place below.
    if (_defaultDisplay && _defaultDisplay->markedDelete()) {
        _defaultDisplay.reset();
    }
    long selected = -1;
    for (std::size_t i = 0; i < _sources.size(); ++i) {
        const std::string name = _sources[i]->displayName();
        // Sources whose name is empty or only spaces, or that are marked for deletion, are not
        // offered.
        if (trimmedSpaces(name).empty() || _sources[i]->markedDelete()) {
            continue;
        }
        // The first offered source becomes the default when none is set, and its name becomes the
        // contact's display name.
        if (!_defaultDisplay) {
            _defaultDisplay = _sources[i];
            _displayName = name;
        }
        addItem(*_popUpDisplayAs, name, "updateDefaultForDisplay:", this, static_cast<long>(i) + 1);
        if (_sources[i] == _defaultDisplay) {
            // selected is a position in the pop-up, not in _sources, because skipped sources leave
            // gaps; the tag still carries the source index.
            selected = _popUpDisplayAs->numberOfItems() - 1;
        }
    }
    // A default that isn't among the offered items, for instance one whose name was blanked, is
    // kept, but the pop-up then shows None.
    if (selected >= 0) {
        _popUpDisplayAs->selectItemAtIndex(selected);
    } else {
        addItem(*_popUpDisplayAs, QXLS("msg.contact.menu.none", "None"), "", this, 0);
    }
    // Fewer than two items means a single name or None alone, leaving nothing to choose, so the
    // pop-up and its label are hidden.
    const bool hidden = _popUpDisplayAs->numberOfItems() < 2;
    _popUpDisplayAs->setHidden(hidden);
    _contactDisplayAsLabel->setHidden(hidden);
}

// Rows with a blank address are skipped. The first offered row becomes the default if none is set.
// A default that isn't offered is reset, so save() then sets no primary call field.
void ContactEditorController::addressForCallMenuNeedsUpdate() {
    empty(*_defaultCallPopup);
    long selected = -1;
    for (std::size_t i = 0; i < _callAddresses.size(); ++i) {
        const auto& row = _callAddresses[i];
        const std::string title = trimmedSpaces(row->addressValue);
        if (title.empty()) {
            continue;
        }
        if (!_defaultCall) {
            _defaultCall = row;
        }
        addItem(*_defaultCallPopup, title, "updateDefaultCallAddress:", this,
                static_cast<long>(i) + 1);
        if (row == _defaultCall) {
            selected = _defaultCallPopup->numberOfItems() - 1;
        }
    }
    if (selected >= 0) {
        _defaultCallPopup->selectItemAtIndex(selected);
    } else {
        _defaultCall.reset();
        addItem(*_defaultCallPopup, QXLS("msg.contact.menu.none", "None"), "", this, 0);
    }
}

void ContactEditorController::addressForPresenceMenuNeedsUpdate() {
    empty(*_defaultPresencePopup);
    const auto all = accounts();
    long selected = -1;
    for (std::size_t i = 0; i < _presenceAddresses.size(); ++i) {
        const auto& row = _presenceAddresses[i];
        // Only softphone and chat-address rows qualify; the domain is the part after the first
        // '@', or the whole address when it has none.
        if (row->addressType != OVField::fieldSoftphone &&
            row->addressType != OVField::fieldJidAddr) {
            continue;
        }
        const std::string title = trimmedSpaces(row->addressValue);
        const auto at = title.find('@');
        const std::string domain = at == std::string::npos ? title : title.substr(at + 1);
        // Offered only while an enabled account serves its domain.
        if (title.empty() || std::none_of(all.begin(), all.end(), [&](const auto& account) {
                return account->domain() == domain && account->status() == OVAccount::statusEnabled;
            })) {
            continue;
        }
        addItem(*_defaultPresencePopup, title, "updateDefaultPresenceAddress:", this,
                static_cast<long>(i) + 1);
        if (row == _defaultPresence) {
            selected = _defaultPresencePopup->numberOfItems() - 1;
        }
    }
    // With no default among the offered items, the last offered one is chosen.
    if (selected < 0 && _defaultPresencePopup->numberOfItems() > 0) {
        selected = _defaultPresencePopup->numberOfItems() - 1;
    }
    if (selected >= 0) {
        _defaultPresencePopup->selectItemAtIndex(selected);
        // The default is read back from the selected item's tag, so it is always one of the
        // offered rows.
        _defaultPresence = _presenceAddresses[_defaultPresencePopup->selectedItem()->tag() - 1];
    } else {
        _defaultPresence.reset();
        // Unlike the call menu, this None item carries the action with tag 0, which chooseFromMenu
        // maps to a null default.
        addItem(*_defaultPresencePopup, QXLS("msg.contact.menu.none", "None"),
                "updateDefaultPresenceAddress:", this, 0);
    }
    _defaultPresencePopup->setHidden(!_defaultPresence);
    _defaultPresenceLabel->setHidden(!_defaultPresence);
}

void ContactEditorController::addressForSMSMenuNeedsUpdate() {
    empty(*_defaultSMSPopup);
    const auto all = accounts();
    // Mobile numbers are offered only while some enabled account has SMS turned on; otherwise the
    // default is cleared and the pop-up and its label are hidden.
    const bool sms = std::any_of(all.begin(), all.end(), [](const auto& account) {
        return account->status() == OVAccount::statusEnabled &&
               account->isFeatureEnabled(OVAccount::featureSMS);
    });
    long selected = -1;
    if (sms) {
        for (std::size_t i = 0; i < _callAddresses.size(); ++i) {
            const auto& row = _callAddresses[i];
            const std::string title = trimmedSpaces(row->addressValue);
            if (row->addressType != OVField::fieldMobileNum || title.empty()) {
                continue;
            }
            addItem(*_defaultSMSPopup, title, "updateDefaultSMSAddress:", this,
                    static_cast<long>(i) + 1);
            if (row == _defaultSMS) {
                selected = _defaultSMSPopup->numberOfItems() - 1;
            }
        }
        // Without a choice the last mobile number is the one for text messages.
        if (selected < 0 && _defaultSMSPopup->numberOfItems() > 0) {
            selected = _defaultSMSPopup->numberOfItems() - 1;
        }
    }
    if (selected >= 0) {
        _defaultSMSPopup->selectItemAtIndex(selected);
        _defaultSMS = _callAddresses[_defaultSMSPopup->selectedItem()->tag() - 1];
    } else {
        _defaultSMS.reset();
        addItem(*_defaultSMSPopup, QXLS("msg.contact.menu.none", "None"),
                "updateDefaultSMSAddress:", this, 0);
    }
    _defaultSMSPopup->setHidden(!_defaultSMS);
    _defaultSMSLabel->setHidden(!_defaultSMS);
}

// Senders that aren't menu items are ignored. Groups return early because updateGroupsForContact
// rebuilds its own menu; every other action stores the choice and then calls updateDisplay.
void ContactEditorController::chooseFromMenu(std::string_view action, platform::Object* sender) {
    const auto* item = dynamic_cast<platform::MenuItem*>(sender);
    if (!item) {
        return;
    }
    // Maps a tag to a row, with out-of-range tags giving null: in a list of two rows, tag 2 gives
    // the second row, while tags 0 and 3 give null.
    const auto at = [&](const std::vector<EditableAddressPtr>& list) -> EditableAddressPtr {
        const long tag = item->tag();
        return tag > 0 && tag <= static_cast<long>(list.size()) ? list[tag - 1] : nullptr;
    };
    if (action == "updateGroupsForContact:") {
        if (item->representedObject().isString()) {
            updateGroupsForContact(item->representedObject().stringValue());
        }
        return;
    }
    if (action == "updateDefaultForAvatar:") {
        const long tag = item->tag();
        if (tag > 0 && tag <= static_cast<long>(_sources.size())) {
            _defaultAvatar = _sources[tag - 1];
        }
    } else if (action == "updateDefaultForDisplay:") {
        const long tag = item->tag();
        if (tag > 0 && tag <= static_cast<long>(_sources.size())) {
            _defaultDisplay = _sources[tag - 1];
            _displayName = _defaultDisplay->displayName();
        }
    } else if (action == "updateDefaultCallAddress:") {
        // A pick only replaces the call default and never clears it, whereas presence and SMS take
        // the null that the None item's tag 0 yields.
        if (auto row = at(_callAddresses)) {
            _defaultCall = row;
        }
    } else if (action == "updateDefaultPresenceAddress:") {
        _defaultPresence = at(_presenceAddresses);
    } else if (action == "updateDefaultSMSAddress:") {
        _defaultSMS = at(_callAddresses);
    }
    updateDisplay();
}
