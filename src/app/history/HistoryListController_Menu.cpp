/*
 * Builds and serves the History tab's context menu. The table's own menu uses the row under the
 * mouse (menuNeedsUpdate) and the main window's menu uses the selected row
 * (remoteMenuNeedsUpdate). Both go through addContextualItems, which rebuilds the menu and stores
 * the row's history item as each entry's represented object. Each action reads that item back from
 * its sender through itemOf and acts on it through the item itself, the engine or the hub. The
 * action table binds selectors to handlers, and validateMenuItem disables every entry while the
 * main window shows a sheet.
 */
#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/history/HistoryListController.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/OVContactManager.h"
#include "engine/OVPrivacyService.h"
#include "engine/PhoneService.h"
#include "engine/PhoneStatusService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"
#include "support/Notifications.h"

namespace {

// The phone status of a network that is down: no calls are offered then.
constexpr int kNetworkDown = 8;

// Recovers the history item a menu entry carries. It gives nullptr when the sender is not a menu
// item or carries something else, such as the contact of "Edit Contact Profile" or the empty value
// of the bulk-delete entries.
std::shared_ptr<OVModelCallHistoryItem> itemOf(platform::Object* sender) {
    auto* menuItem = dynamic_cast<platform::MenuItem*>(sender);
    return menuItem ? std::dynamic_pointer_cast<OVModelCallHistoryItem>(
                          menuItem->representedObject().object())
                    : nullptr;
}

// While the personal address book is on, contacts are added and edited only while its list
// allows it (the account holding the book is enabled).
bool contactEditingRefused() {
    // With the personal address book feature off, editing is never refused.
    if (!featureOn("allow_pab"))
        return false;
    return !hub::personalContactEditingAllowed();
}

} // namespace

// Binds selector names to handlers. Only contextCallNumber: has a validator, so only that entry
// follows whether an audio call can start right now.
const ActionTable<HistoryListController>& HistoryListController::actions() {
    using H = HistoryListController;
    // A function-local static, so the table is built once, on first use.
    static const ActionTable<H> table{
        {"filterChanged:", [](H& h, platform::Object* s) { h.filterChanged(s); }},
        {"tableRowDoubleClicked:", &H::tableRowDoubleClicked},
        {"contextCallNumber:", &H::contextCallNumber,
         [](H& h, platform::MenuItem&) { return h.canCallNow(); }},
        {"contextVideoCallNumber:", &H::contextVideoCallNumber},
        {"contextAddContactToCall:", &H::contextAddContactToCall},
        {"contextAddContact:", &H::contextAddContact},
        {"contextViewProfileMember:", &H::contextViewProfileMember},
        {"contextBlock:", [](H& h, platform::Object* s) { h.contextBlock(s, true); }},
        {"contextUnblock:", [](H& h, platform::Object* s) { h.contextBlock(s, false); }},
        {"contextDelete:", &H::contextDelete},
        {"contextDeleteSelected:", &H::deleteSelection},
        {"contextDeleteAllCalls:", &H::contextDeleteAllCalls},
    };
    return table;
}

std::optional<bool> HistoryListController::validateMenuItem(platform::MenuItem& item) {
    // A sheet on the main window disables every entry. Otherwise the entry's validator answers,
    // and an entry without an answer counts as enabled.
    if (sheetOnMainWindow())
        return false;
    return actions().validate(*this, item).value_or(true);
}

bool HistoryListController::sheetOnMainWindow() const {
    return hub::mainWindowHasSheet();
}

bool HistoryListController::canCallNow() const {
    // With no phone service or no conversation service, no call can be made.
    const auto calls = _phoneService ? _phoneService->getConversationService() : nullptr;
    return calls && calls->canAudioConversation();
}

// Building the menu.

void HistoryListController::menuNeedsUpdate(platform::Menu& menu) {
    // Emptied first, so a sheet, a missing window or a click outside the rows leaves an empty menu
    // rather than the previous row's entries.
    menu.removeAllItems();
    if (sheetOnMainWindow())
        return;
    platform::Window* window = _callHistoryTable->window();
    if (!window)
        return;
    // The mouse location is in window coordinates. Converting from a nil view maps it into the
    // table's coordinates, so rowAtPoint can find the row.
    const platform::Point point = _callHistoryTable->convertPointFromView(
        window->mouseLocationOutsideOfEventStream(), nullptr);
    const long row = _callHistoryTable->rowAtPoint(point);
    if (row < 0)
        return;
    addContextualItems(menu, row);
}

void HistoryListController::remoteMenuNeedsUpdate(platform::Menu& menu) {
    // Uses the selection rather than the mouse, since this menu does not open over the table.
    addContextualItems(menu, _callHistoryTable->selectedRow());
}

void HistoryListController::addContextualItems(platform::Menu& menu, long row) {
    menu.removeAllItems();
    // Every entry gets a localized title, this controller as target, and the given value as
    // represented object for its action to read back.
    const auto add = [&](std::string_view key, std::string_view title, std::string action,
                         platform::Value object) {
        auto item = menu.addItemWithTitle(QXLS(key, title), std::move(action), "");
        item->setTarget(this);
        item->setRepresentedObject(std::move(object));
    };
    // With two or more rows selected, only the bulk delete is offered, whatever row was clicked.
    // deleteSelection reads the selection itself, so the entry carries no object.
    if (_callHistoryTable->numberOfSelectedRows() >= 2) {
        add("msg.callhistory.contextmenuitem.deleteselected", "Delete Selected Items",
            "contextDeleteSelected:", {});
        return;
    }
    const auto item = itemAt(row);
    // No item for the row leaves the menu empty.
    if (!item)
        return;
    const platform::Value object(item);
    const auto calls = _phoneService ? _phoneService->getConversationService() : nullptr;
    // Anonymous parties, or a missing conversation service, skip straight to the delete entries.
    if (!item->isRemotePartyAnonymous() && calls) {
        bool contactOrPrivacy = false;
        const auto live = calls->getLiveConversation();
        // Adding needs conferencing on and a live call that allows it. A conference gets "Add to
        // Conference Call". A one-to-one call gets "Add to Call" only with no other conference, no
        // related conversation, a connected first participant, and server-based conferencing off.
        if (live && featureOn("conferencingEnabled") && live->canCallAndAddParticipant()) {
            if (live->isConference()) {
                add("msg.contextmenuitem.addtoconference", "Add to Conference Call",
                    "contextAddContactToCall:", object);
            } else if (!calls->hasConference() && !live->getRelatedConversation() &&
                       !live->participants().empty() &&
                       live->participants().front()->connectionStatus() ==
                           Participant::statusConnected &&
                       !featureOn("server_based_conference")) {
                add("msg.contextmenuitem.addtocall", "Add to Call", "contextAddContactToCall:",
                    object);
            }
        }
        // A missing status counts as up. The down status hides Call and Video Call even when audio
        // calls are allowed.
        const auto status = _phoneService->getPhoneStatusService()->status();
        const bool networkDown = status && status->value() == kNetworkDown;
        if (calls->canAudioConversation() && !networkDown) {
            add("msg.callhistory.contextmenuitem.call", "Call", "contextCallNumber:", object);
            if (calls->canVideoConversation())
                add("msg.callhistory.contextmenuitem.videocall", "Video Call",
                    "contextVideoCallNumber:", object);
            menu.addItem(platform::MenuItem::separatorItem());
        }
        // The address book's people are found by name too: its calls name them.
        const auto looked = featureOn("allow_pab") && !item->display().empty()
                                ? lookupContactByDisplayName(*item)
                                : nullptr;
        // The first matching case wins. A refused book gives no contact entry. A contact item
        // edits its own contact, a name match in the book edits that person, and anything else is
        // offered Add Contact.
        if (contactEditingRefused()) {
            // No contact item while the book cannot be changed.
        } else if (item->isContact()) {
            if (const auto contact = item->contact()) {
                add("msg.callhistory.contextmenuitem.editcontact", "Edit Contact Profile",
                    "contextViewProfileMember:", platform::Value(contact));
                contactOrPrivacy = true;
            }
        } else if (looked) {
            add("msg.callhistory.contextmenuitem.editcontact", "Edit Contact Profile",
                "contextViewProfileMember:", platform::Value(looked));
            contactOrPrivacy = true;
        } else {
            add("msg.callhistory.contextmenuitem.addcontact", "Add Contact", "contextAddContact:",
                object);
            contactOrPrivacy = true;
        }
        // Block or Unblock follows the privacy service's current answer for this address. It is
        // offered only with privacy on and at least one enabled SIP account.
        if (featureOn("privacyEnabled") && _phoneService->getAccountService()->hasEnabledSipAccounts()) {
            if (_phoneService->getPrivacyService()->isBlocked(item->address()))
                add("msg.callhistory.contextmenuitem.unblock", "Unblock this Number",
                    "contextUnblock:", object);
            else
                add("msg.callhistory.contextmenuitem.block", "Block this Number", "contextBlock:",
                    object);
            contactOrPrivacy = true;
        }
        // The separator appears only when a contact or privacy entry sits between the call entries
        // and Delete.
        if (contactOrPrivacy)
            menu.addItem(platform::MenuItem::separatorItem());
    }
    add("msg.callhistory.contextmenuitem.delete", "Delete", "contextDelete:", object);
    // The bulk entry's title follows the pop-up's selected kind. For example, tag kindMissed gives
    // "Delete Missed Calls", while no selection or kindAll gives "Delete All Calls".
    const auto* selected = _filterPopUp->selectedItem();
    switch (selected ? selected->tag() : kindAll) {
    case kindDialed:
        add("msg.callhistory.contextmenuitem.deletedialedcalls", "Delete Dialed Calls",
            "contextDeleteAllCalls:", {});
        break;
    case kindReceived:
        add("msg.callhistory.contextmenuitem.deletereceivedcalls", "Delete Received Calls",
            "contextDeleteAllCalls:", {});
        break;
    case kindMissed:
        add("msg.callhistory.contextmenuitem.deletemissedcalls", "Delete Missed Calls",
            "contextDeleteAllCalls:", {});
        break;
    default:
        add("msg.callhistory.contextmenuitem.deleteallcalls", "Delete All Calls",
            "contextDeleteAllCalls:", {});
        break;
    }
}

std::shared_ptr<OVEntity>
HistoryListController::lookupContactByDisplayName(const OVModelCallHistoryItem& item) const {
    // Runs a search over physical contacts with multicontacts resolved and reads its result right
    // after start. A missing manager, search or result gives nullptr.
    const auto contacts = _phoneService ? _phoneService->getContactManager() : nullptr;
    const auto search = contacts ? contacts->getContacts() : nullptr;
    if (!search)
        return nullptr;
    search->setResolveMulticontacts(true);
    search->setEntityType(OVEntity::typePhysicalContact);
    search->start();
    const auto result = search->result();
    if (!result)
        return nullptr;
    // By the name the contact shows: one stored without a display-name field of its own (every
    // contact but those saved through the editor) has it all the same.
    for (const auto& entity : result->entities()) {
        // The comparison is exact and the first match wins, so of two contacts with the same name,
        // the one earlier in the result is returned.
        if (entity->displayName() == item.display())
            return entity;
    }
    return nullptr;
}

// The menu's actions.

void HistoryListController::contextCallNumber(platform::Object* sender) {
    if (const auto item = itemOf(sender))
        item->audioCall();
}

void HistoryListController::contextVideoCallNumber(platform::Object* sender) {
    if (const auto item = itemOf(sender)) {
        item->videoCall();
        // The video window is shown only when the sender carried an item and the call was started.
        hub::showVideoWindow(sender);
    }
}

void HistoryListController::contextAddContactToCall(platform::Object* sender) {
    const auto item = itemOf(sender);
    const auto calls = _phoneService ? _phoneService->getConversationService() : nullptr;
    const auto live = calls ? calls->getLiveConversation() : nullptr;
    if (!item || !live)
        return;
    const auto contact = item->contact();
    // -1 stands for "no contact" when the item has none.
    live->callAndAddParticipant(item->address(), contact ? contact->uniqueId() : -1);
}

void HistoryListController::contextAddContact(platform::Object* sender) {
    const auto item = itemOf(sender);
    // Checked again at action time, since the book's state can change after the menu was built.
    if (!item || contactEditingRefused())
        return;
    std::string address = item->address();
    // An address without '@' gets the item's account domain. For example, "1001" with domain D
    // becomes "1001@D", while an address that already has '@', or an item with an empty domain,
    // keeps the address unchanged.
    if (address.find('@') == std::string::npos && !item->accountDomain().empty())
        address += "@" + item->accountDomain();
    hub::addPartyToContacts(item->display(), address, OVField::fieldSoftphone);
}

void HistoryListController::contextViewProfileMember(platform::Object* sender) {
    auto* menuItem = dynamic_cast<platform::MenuItem*>(sender);
    // This entry's represented object is the contact entity, not a history item, so itemOf does
    // not apply.
    if (const auto contact = menuItem ? std::dynamic_pointer_cast<OVEntity>(
                                            menuItem->representedObject().object())
                                      : nullptr)
        openContactDetails(contact);
}

void HistoryListController::openContactDetails(const std::shared_ptr<OVEntity>& contact) {
    // Guarded here too, since openContactDetails is also public and reached without the menu.
    if (contact && !contactEditingRefused())
        hub::editContact(contact);
}

void HistoryListController::contextBlock(platform::Object* sender, bool block) {
    const auto item = itemOf(sender);
    if (!item)
        return;
    if (block)
        item->block();
    else
        item->unblock();
    // Other observers learn of the change through the notification. The table redraws so its cells
    // are asked again.
    platform::NotificationCenter::defaultCenter().postNotificationName(PrivacyChangedNotification,
                                                                       this);
    _callHistoryTable->setNeedsDisplay(true);
}

void HistoryListController::contextDelete(platform::Object* sender) {
    // Only the engine is told; the table is not touched here.
    if (const auto item = itemOf(sender))
        item->remove();
}

void HistoryListController::contextDeleteAllCalls(platform::Object* /*sender*/) {
    // Indices 0..n-1 of the rows as shown, so calls hidden by the filter survive. For example,
    // with the Missed filter and three rows shown, rows {0,1,2} go and the dialed and received
    // calls remain.
    std::vector<long> rows(arrangedObjects().size());
    for (std::size_t row = 0; row < rows.size(); ++row)
        rows[row] = static_cast<long>(row);
    removeRows(rows);
    // Deselected afterwards because the selected rows no longer exist.
    _callHistoryTable->deselectAll(nullptr);
}
