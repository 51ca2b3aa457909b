/*
 * Builds the context menu for directory entries and carries out its actions. menuNeedsUpdate and
 * contextMenuUpdateRequest decide which entries the menu is for, and contextMenuUpdate then fills
 * it with items whose selector names and represented values (a number, an address, an entry, an
 * array of entries or a contact) say what to do. When the user picks an item, the action table
 * routes its selector to a handler that reads that value back from the sending menu item. For a
 * single entry, _menuEntry links the menu build to placeCall. Adding to contacts goes through the
 * directory service, whose result arrives in ovdsAddOrUpdateComplete.
 */
#include "app/main_window/DirectoryTabViewController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/URLEscaping.h"
#include "app/contacts/ContactOperations.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "engine/PhoneStatusService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Window.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"
#include "support/MenuExtensions.h"
#include "support/Notifications.h"

#include <algorithm>

// What the tab does with the entries found: its context menu and the calls, messages and
// contacts it asks of the engine for them.

using OrvantaExtensions::addItemWithTitle;
using OrvantaExtensions::removeAllItems;

// The context menu.

std::vector<std::shared_ptr<OVDirectoryItem>> DirectoryTabViewController::selectedEntries() const {
    // Each selected row is checked on its own, so group rows inside a selection are skipped rather
    // than ending the loop.
    std::vector<std::shared_ptr<OVDirectoryItem>> entries;
    for (long row : _tableView->selectedRowIndexes())
        if (auto entry = std::dynamic_pointer_cast<OVDirectoryItem>(_tableView->itemAtRow(row)))
            entries.push_back(entry);
    return entries;
}

void DirectoryTabViewController::menuNeedsUpdate(platform::Menu& menu) {
    // The menu is cleared first, so a sheet on the main window or a click on no entry leaves the
    // menu empty.
    removeAllItems(menu);
    if (hub::mainWindowHasSheet())
        return;
    // Stays -1 when the outline has no window; otherwise the current mouse position is converted
    // into outline coordinates to find the clicked row.
    long row = -1;
    if (platform::Window* window = _tableView->window())
        row = _tableView->rowAtPoint(
            _tableView->convertPointFromView(window->mouseLocationOutsideOfEventStream(), nullptr));
    auto clicked = std::dynamic_pointer_cast<OVDirectoryItem>(_tableView->itemAtRow(row));
    auto selected = selectedEntries();
    const bool inSelection =
        clicked && std::find(selected.begin(), selected.end(), clicked) != selected.end();
    // A click inside the selection acts on the whole selection; any other click acts on the
    // clicked row alone. Example: with rows 2 and 5 selected, a right-click on row 5 covers both,
    // while a right-click on row 7 covers only row 7.
    if (selected.empty() || !inSelection) {
        if (!clicked)
            return;
        contextMenuUpdate({clicked}, menu);
        return;
    }
    contextMenuUpdate(selected, menu);
}

// The notification-driven path uses only the selection, never the mouse position; a userInfo
// "ContextMenu" value that is not a menu is ignored.
void DirectoryTabViewController::contextMenuUpdateRequest(const platform::Notification& notification) {
    if (hub::mainWindowHasSheet())
        return;
    if (auto menu = std::dynamic_pointer_cast<platform::Menu>(
            notification.userInfo["ContextMenu"].object()))
        contextMenuUpdate(selectedEntries(), *menu);
}

void DirectoryTabViewController::addCallMenuItem(platform::MenuItem& item, const std::string& name,
                                                 const std::string& number,
                                                 const std::string& action) {
    if (auto submenu = item.submenu())
        addItemWithTitle(*submenu, name + ": " + number, this, action, "",
                         platform::Value(number));
}

void DirectoryTabViewController::contextMenuUpdate(
    const std::vector<std::shared_ptr<OVDirectoryItem>>& items, platform::Menu& menu) {
    // _menuEntry is reset before any early return, so an empty or multi-entry menu never leaves an
    // earlier person linked to placeCall.
    removeAllItems(menu);
    _menuEntry.reset();
    auto engine = currentPhone();
    if (!engine || items.empty())
        return;
    // With the network down, the only offer is e-mail, and only for a single entry that has an
    // address.
    if (engine->getPhoneStatusService()->status()->value() == OVPhoneStatus::networkDown) {
        if (items.size() == 1 && !items.front()->email().empty())
            addItemWithTitle(menu, QXLS("msg.contextmenuitem.email", "Send E-mail..."), this,
                             "sendEmail:", "", platform::Value(items.front()->email()));
        return;
    }
    const bool ipo = ipoActive();
    // With two or more entries, one "Add to Contacts" item carries all of them as an array, and it
    // appears when at least one is not yet a contact. Example: for three entries of which two are
    // already contacts, the item is shown and still carries all three.
    if (items.size() >= 2) {
        if (ipo)
            return;
        if (std::any_of(items.begin(), items.end(),
                        [&](const auto& item) { return !existingContact(*item); })) {
            platform::Value::Array all;
            for (const auto& item : items)
                all.emplace_back(std::static_pointer_cast<platform::Object>(item));
            addItemWithTitle(menu, QXLS("msg.contextmenuitem.addToContacts", "Add to Contacts"),
                             this, "addOrUpdateContact:", "", platform::Value(std::move(all)));
        }
        return;
    }
    const auto& entry = items.front();
    _menuEntry = entry;
    const auto contact = existingContact(*entry);
    auto calls = engine->getConversationService();
    // Calling needs audio support, an available service and an entry that can be called.
    if (calls->canAudioConversation() && calls->isAvailable() && entry->canCall()) {
        std::vector<std::pair<std::shared_ptr<platform::MenuItem>, std::string>> callItems;
        auto live = calls->getLiveConversation();
        // The add-to-call item offers "Add to Conference Call" in a conference. On a plain call it
        // offers "Add to Call" only when there is no other conference or related conversation and
        // the first participant's status matches; otherwise nothing is added.
        if (live && live->canCallAndAddParticipant() && featureOn("conferencingEnabled")) {
            std::string title;
            if (live->isConference())
                title = QXLS("msg.contextmenuitem.addtoconference", "Add to Conference Call");
            else if (!calls->hasConference() && !live->getRelatedConversation() &&
                     !live->participants().empty() &&
                     live->participants().front()->connectionStatus() == 4 &&
                     !featureOn("server_based_conference"))
                title = QXLS("msg.contextmenuitem.addtocall", "Add to Call");
            if (!title.empty())
                callItems.emplace_back(menu.addItemWithTitle(title, "", ""), "addToCall:");
        }
        // The top-level call items get no action of their own: each action is kept beside its item
        // and given to the numbered lines in its submenu.
        callItems.emplace_back(
            menu.addItemWithTitle(QXLS("msg.contextmenuitem.call", "Call"), "", ""), "call:");
        if (calls->canVideoConversation())
            callItems.emplace_back(
                menu.addItemWithTitle(QXLS("msg.contextmenuitem.videocall", "Video Call"), "", ""),
                "videoCall:");
        // Submenus list the numbers in this order: Work, Softphone, Mobile, then Home or Other.
        // Example: an entry with only a work and a mobile number gets "Work: …" and "Mobile: …"
        // under each call item.
        const std::pair<const std::string*, std::string> numbers[] = {
            {&entry->work(), QXLS("msg.shared.cm.work", "Work")},
            {&entry->sipUri(), QXLS("msg.shared.cm.softphone", "Softphone")},
            {&entry->mobile(), QXLS("msg.shared.cm.mobile", "Mobile")},
            {&entry->phone(), _gabFeatureAvailable ? QXLS("msg.shared.cm.home", "Home")
                                                   : QXLS("msg.shared.cm.other", "Other")},
        };
        for (auto& [item, action] : callItems) {
            item->setSubmenu(std::make_shared<platform::Menu>());
            for (const auto& [number, label] : numbers)
                if (!number->empty())
                    addCallMenuItem(*item, label, *number, action);
        }
        menu.addItem(platform::MenuItem::separatorItem());
        // Instant and text messages are offered only when both the "allow_gab" and "allow_pab"
        // features are on.
        if (featureOn("allow_gab") && featureOn("allow_pab")) {
            if (!entry->sipUri().empty() &&
                (featureOn("connectServiceEnabled") ||
                 engine->getIMService()->canNewIMSession(entry->sipUri(), false, false))) {
                addItemWithTitle(menu, QXLS("msg.contextmenuitem.sendim", "Send Instant Message"),
                                 this, "sendIM:", "", platform::Value(entry->sipUri()));
                menu.addItem(platform::MenuItem::separatorItem());
            }
            const auto& accounts = engine->getAccountService()->accounts();
            // Texting needs at least one enabled account with the SMS feature, as well as a mobile
            // number and the "textMessagingEnabled" feature.
            const bool sms = std::any_of(accounts.begin(), accounts.end(), [](const auto& a) {
                return a->status() == OVAccount::statusEnabled &&
                       a->isFeatureEnabled(OVAccountFeature::featureSMS);
            });
            if (!entry->mobile().empty() && sms && featureOn("textMessagingEnabled")) {
                addItemWithTitle(menu,
                                 QXLS("msg.contextmenuitem.sendsms", "Send Mobile Text Message"),
                                 this, "sendSMS:", "", platform::Value(entry->mobile()));
                menu.addItem(platform::MenuItem::separatorItem());
            }
        }
    }
    // E-mail is offered whether or not the call section was built.
    if (!entry->email().empty())
        addItemWithTitle(menu, QXLS("msg.contextmenuitem.email", "Send E-mail..."), this,
                         "sendEmail:", "", platform::Value(entry->email()));
    const std::string update = QXLS("msg.contextmenuitem.updateContacts", "Update Contact");
    const std::string add = QXLS("msg.contextmenuitem.addToContacts", "Add to Contacts");
    // On IPO, updating carries the existing contact and adding carries the entry. Elsewhere one
    // selector carries the entry in both cases, and only the title differs.
    if (ipo) {
        if (contact)
            addItemWithTitle(menu, update, this, "updateIPOContact:", "",
                             platform::Value(std::static_pointer_cast<platform::Object>(contact)));
        else
            addItemWithTitle(menu, add, this, "addIPOContact:", "",
                             platform::Value(std::static_pointer_cast<platform::Object>(entry)));
        return;
    }
    addItemWithTitle(menu, contact ? update : add, this, "addOrUpdateContact:", "",
                     platform::Value(std::static_pointer_cast<platform::Object>(entry)));
}

// A fresh contact query is started and read at once on every call. contextMenuUpdate may call this
// once per selected entry.
std::shared_ptr<OVEntity> DirectoryTabViewController::existingContact(const OVDirectoryItem& entry) const {
    auto engine = currentPhone();
    if (!engine)
        return nullptr;
    auto session = engine->getContactManager()->getContacts();
    session->setResolveMulticontacts(true);
    session->setEntityType(OVEntity::Type::typePhysicalContact);
    session->start();
    auto result = session->result();
    if (!result)
        return nullptr;
    auto callAccount = engine->getAccountService()->defaultAccount(OVAccountFeature::featureCall);
    for (const auto& contact : result->entitiesAll()) {
        // The first identifying field a contact has decides whether it matches, in this order:
        // GUID, softphone, work, mobile, and display name only when none of those is present. A
        // contact whose GUID differs is never matched by its other fields.
        if (auto guid = contact->getFieldByName(OVField::fieldGuid)) {
            if (guid->valueStr() == entry.UUID())
                return contact;
            continue;
        }
        if (auto softphone = contact->getFieldByName(OVField::fieldSoftphone)) {
            std::string address = entry.sipUri();
            // A stored softphone value containing "sip:" is compared with "sip:" + sipUri + "@" +
            // the default call account's domain. Example: a sipUri of 2001 and a domain d give
            // "sip:2001@d". Without a call account, the bare sipUri is compared instead.
            if (softphone->valueStr().find("sip:") != std::string::npos && callAccount)
                address = "sip:" + entry.sipUri() + "@" + callAccount->domain();
            if (softphone->valueStr() == address)
                return contact;
            continue;
        }
        if (auto work = contact->getFieldByName(OVField::fieldWorkNum)) {
            if (work->valueStr() == entry.work())
                return contact;
            continue;
        }
        if (auto mobile = contact->getFieldByName(OVField::fieldMobileNum)) {
            if (mobile->valueStr() == entry.mobile())
                return contact;
            continue;
        }
        if (contact->displayName() == entry.displayName())
            return contact;
    }
    return nullptr;
}

const ActionTable<DirectoryTabViewController>& DirectoryTabViewController::actions() {
    // Built once on first use. The three call selectors share placeCall and differ only in kind,
    // and the two message selectors share sendMessage and differ only in the sms flag.
    static const ActionTable<DirectoryTabViewController> table{
        {"search:", &DirectoryTabViewController::search},
        {"showMoreSearchOptions:", &DirectoryTabViewController::showMoreSearchOptions},
        {"hideMoreSearchOptions:", &DirectoryTabViewController::hideMoreSearchOptions},
        {"clearExtendedSearch:", &DirectoryTabViewController::clearExtendedSearch},
        {"call:",
         [](DirectoryTabViewController& c, platform::Object* sender) { c.placeCall(sender, 0); }},
        {"videoCall:",
         [](DirectoryTabViewController& c, platform::Object* sender) { c.placeCall(sender, 1); }},
        {"addToCall:",
         [](DirectoryTabViewController& c, platform::Object* sender) { c.placeCall(sender, 2); }},
        {"sendIM:", [](DirectoryTabViewController& c,
                       platform::Object* sender) { c.sendMessage(sender, false); }},
        {"sendSMS:", [](DirectoryTabViewController& c,
                        platform::Object* sender) { c.sendMessage(sender, true); }},
        {"sendEmail:", &DirectoryTabViewController::sendEmail},
        {"addOrUpdateContact:", &DirectoryTabViewController::addOrUpdateContact},
        {"addIPOContact:", &DirectoryTabViewController::addIPOContact},
        {"updateIPOContact:", &DirectoryTabViewController::updateIPOContact},
    };
    return table;
}

namespace {
// Returns null for any sender that is not a menu item, so every handler below does nothing when
// called from elsewhere.
const platform::Value* representedOf(platform::Object* sender) {
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    return item ? &item->representedObject() : nullptr;
}
} // namespace

void DirectoryTabViewController::placeCall(platform::Object* sender, int kind) {
    const platform::Value* represented = representedOf(sender);
    const std::string* address = represented ? represented->string() : nullptr;
    auto engine = currentPhone();
    if (!address || !engine)
        return;
    // The person is the one the menu was built for, which need not be the selected row.
    auto entry = _menuEntry.lock();
    auto contact = entry ? existingContact(*entry) : nullptr;
    // A person who is not a contact is called with id -1 and the entry's display name; with no
    // linked entry, the name is empty.
    const long long id = contact ? contact->uniqueId() : -1;
    const std::string name = contact ? contact->displayName()
                             : entry ? entry->displayName()
                                     : std::string();
    auto calls = engine->getConversationService();
    if (kind == 0) {
        calls->audioConversation(*address, id, name, nullptr);
    } else if (kind == 1) {
        calls->videoConversation(*address, id, name, nullptr);
        // The video window turns over: shown, it closes; hidden, it comes to the front.
        hub::toggleVideoWindow(sender);
    } else if (auto live = calls->getLiveConversation()) {
        live->callAndAddParticipant(*address, id);
    }
}

void DirectoryTabViewController::sendMessage(platform::Object* sender, bool sms) {
    const platform::Value* represented = representedOf(sender);
    const std::string* address = represented ? represented->string() : nullptr;
    if (auto engine = currentPhone(); engine && address)
        engine->getIMService()->newIMSession(*address, false, sms);
}

void DirectoryTabViewController::sendEmail(platform::Object* sender) {
    const platform::Value* represented = representedOf(sender);
    if (const std::string* address = represented ? represented->string() : nullptr)
        hub::openURL(mailtoURL(*address));
}

// A single entry comes from a one-entry menu and an array from a multi-entry menu; array elements
// that are not entries are skipped, and nothing is sent if no UUID is collected.
void DirectoryTabViewController::addOrUpdateContact(platform::Object* sender) {
    const platform::Value* represented = representedOf(sender);
    auto engine = currentPhone();
    if (!represented || !engine || !_service)
        return;
    std::vector<std::string> guids;
    if (auto entry = std::dynamic_pointer_cast<OVDirectoryItem>(represented->object()))
        guids.push_back(entry->UUID());
    else if (const auto* array = represented->array())
        for (const auto& value : *array)
            if (auto one = std::dynamic_pointer_cast<OVDirectoryItem>(value.object()))
                guids.push_back(one->UUID());
    if (guids.empty())
        return;
    auto manager = engine->getContactManager();
    const std::string name = QXLS("msg.directory.defaultGroupName", "Directory Contacts");
    std::shared_ptr<OVEntity> group;
    // The group is looked up by its localized name among the top-level entities; if several share
    // that name, the last one wins, and one is created when none exists.
    for (const auto& top : manager->getVeyraRoot()->entitiesAll())
        if (top->displayName() == name)
            group = top;
    if (!group)
        group = manager->createGroup(name);
    _service->performAddOrUpdate(group, guids);
}

void DirectoryTabViewController::addIPOContact(platform::Object* sender) {
    const platform::Value* represented = representedOf(sender);
    auto entry = represented ? std::dynamic_pointer_cast<OVDirectoryItem>(represented->object())
                             : nullptr;
    if (!entry)
        return;
    // An editor already adding the person comes forward; otherwise the new contact carries
    // every name and address the entry gives.
    const std::string& address = entry->sipUri().empty() ? entry->work() : entry->sipUri();
    if (!address.empty() && hub::contactEditorHoldsAddress(address))
        return;
    if (auto contact = ContactOperations::instance().createContactFromDirectoryItem(*entry))
        hub::openContactEditor(contact);
}

void DirectoryTabViewController::updateIPOContact(platform::Object* sender) {
    const platform::Value* represented = representedOf(sender);
    if (auto contact =
            represented ? std::dynamic_pointer_cast<OVEntity>(represented->object()) : nullptr)
        hub::editContact(contact);
}

void DirectoryTabViewController::ovdsAddOrUpdateComplete(
    const std::shared_ptr<OVDirectoryAddOrUpdateResult>& result) {
    // The search button is re-enabled and the in-progress flag cleared even when the result is
    // null.
    _searchButton->setEnabled(true);
    _searchInProgress = false;
    // Only a result with exactly one entity opens an editor, so adding several entries opens none.
    if (!result || result->entities.size() != 1)
        return;
    // The editor of the contact stack in use opens the contact.
    hub::editContact(result->entities.front());
}
