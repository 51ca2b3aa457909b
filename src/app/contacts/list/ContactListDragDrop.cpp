/*
 * Drags rows out of the contact list and handles drops onto it. writeItems records the dragged
 * rows in _draggedItems and puts them on the pasteboard under the list's own type, plus vCards and
 * text lines for other programs. validateDrop and acceptDrop decide what a drop does: rows from
 * this outline dropped on a group are moved there, rows dropped on a contact lead to a question
 * about combining them, and files from elsewhere are sent to the contact dropped on. moveToGroup
 * and contactsToCombine read _draggedItems, so a drop back onto the outline relies on the earlier
 * writeItems. Combining runs through a yes/no sheet: askToCombine sets _combineTarget and
 * _combineAlert, and combineContactAlertDidEnd clears them, merges the contacts and opens the
 * result for editing.
 */
#include "app/contacts/list/ContactListDragDrop.h"

#include "app/base/ContactWithGroup.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SheetsTracker.h"
#include "app/contacts/ContactOperations.h"
#include "app/contacts/list/ContactListCellButtons.h"
#include "app/contacts/list/ContactListDataSource.h"
#include "app/contacts/list/ContactListOperations.h"
#include "engine/ContactFileFormats.h"
#include "engine/OVContactManager.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/WindowServer.h"
#include "support/AlertExtensions.h"
#include "support/DraggedItems.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "widgets/QXOutlineView.h"

#include <algorithm>
#include <utility>

namespace {

// Only an OVEntity of group type counts; contact rows (ContactWithGroup items) and any other
// object give false.
bool isGroup(const platform::OutlineItem& item) {
    auto entity = std::dynamic_pointer_cast<OVEntity>(item);
    return entity && entity->type() == OVEntity::typeGroup;
}

// An exact match against the types the pasteboard declares.
bool offers(const platform::Pasteboard& pasteboard, std::string_view type) {
    const auto types = pasteboard.types();
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Newline-separated names are split and empty pieces skipped. For "a\n\nb" (size 4): end 1 gives
// "a", then end 2 equals start 2 and is skipped, then find gives npos, min makes it 4, and "b" is
// taken. start becomes 5 and the loop stops.
std::vector<std::string> filePaths(const platform::Pasteboard& pasteboard) {
    std::vector<std::string> paths;
    const auto names = pasteboard.stringForType(ContactListDragDrop::kFileNamesPboardType);
    if (!names) {
        return paths;
    }
    std::size_t start = 0;
    // The `<=` together with the min against the size lets the last name count when it has no
    // trailing newline.
    while (start <= names->size()) {
        const std::size_t end = std::min(names->find('\n', start), names->size());
        if (end > start) {
            paths.push_back(names->substr(start, end - start));
        }
        start = end + 1;
    }
    return paths;
}

// Contacts of the desktop's address book are never combined with others.
bool fromAddressBook(const OVEntity& contact) {
    // A combined contact is judged by its first source, and a contact without sources by itself.
    const auto& sources = contact.entitiesAll();
    const OVEntity& first = sources.empty() ? contact : *sources.front();
    return first.providerProtocol() == OVProviderProtocol::protocolMacAddressBook;
}

// The contact as a card: its name, its fields (a combined contact's from its sources too) and
// the group its row is in.
ContactRecord cardOf(const OVEntity& contact, const OVEntity* group) {
    ContactRecord record;
    record.displayName = contact.displayName();
    // Metadata fields and empty values are skipped, and a name already in the record is not added
    // again. The contact's own values therefore come before those of its sources, in their order.
    const auto take = [&record](const OVEntity& entity) {
        for (const auto& field : entity.fields())
            if (!field->hasType(OVField::fieldTypeMetaData) && !field->valueStr().empty() &&
                !record.field(field->name()))
                record.fields.emplace_back(field->name(), field->valueStr());
    };
    take(contact);
    // Group-type sources hold no card fields and are passed over.
    for (const auto& source : contact.entitiesAll())
        if (source && source->type() != OVEntity::typeGroup)
            take(*source);
    if (group)
        record.groups.push_back(group->displayName());
    return record;
}

// "Name <address>" with the address calls go to (else the first), the name or the address
// alone when the other is missing.
std::string textLineOf(const OVEntity& contact) {
    // Without a primary call address, the first of all addresses is used.
    auto address = contact.getPrimary(OVField::fieldPrimaryTypeCall);
    if (!address) {
        const auto all = contact.addresses();
        if (!all.empty())
            address = all.front();
    }
    const std::string value = address ? address->valueStr() : std::string();
    if (value.empty())
        return contact.displayName();
    if (contact.displayName().empty())
        return value;
    return contact.displayName() + " <" + value + ">";
}

} // namespace

ContactListDragDrop::ContactListDragDrop(std::shared_ptr<OVContactManager> contactManager,
                                         QXOutlineView& outline, ContactListDataSource& rows,
                                         ContactListCellButtons& buttons, platform::View& listView,
                                         platform::Object& pasteboardOwner, const void* sheetOwner,
                                         ContactListOperations& operations)
    : _contactManager(std::move(contactManager)), _outline(outline), _rows(rows), _buttons(buttons),
      _listView(listView), _pasteboardOwner(pasteboardOwner), _sheetOwner(sheetOwner),
      _operations(operations) {}

ContactListDragDrop::~ContactListDragDrop() = default;

bool ContactListDragDrop::writeItems(const std::vector<platform::OutlineItem>& items,
                                     platform::Pasteboard& pasteboard) {
    // A selection with any group in it starts no drag, so only contact rows are ever dragged.
    if (items.empty() || std::any_of(items.begin(), items.end(), isGroup)) {
        return false;
    }
    // Kept for moveToGroup and contactsToCombine, which read the rows again when the drop lands on
    // this outline.
    _draggedItems.assign(items.begin(), items.end());
    pasteboard.declareTypes({std::string(QXDragDropContactType)}, &_pasteboardOwner);
    // The list's own type carries no data, because the rows travel in _draggedItems.
    pasteboard.setDataForType({}, QXDragDropContactType);
    // For other programs, should the drag leave the program's windows.
    std::string cards;
    std::string text;
    for (const auto& item : items) {
        const auto row = std::dynamic_pointer_cast<ContactWithGroup>(item);
        // Rows without a contact add neither a card nor a text line.
        if (!row || !row->contact()) {
            continue;
        }
        cards += contact_files::writeVCard(cardOf(*row->contact(), row->group().get()));
        text += (text.empty() ? "" : "\n") + textLineOf(*row->contact());
    }
    // When no row had a contact, only the list's own type is offered.
    if (!cards.empty()) {
        pasteboard.addTypes({std::string(kVCardType), std::string(kLegacyVCardType),
                             std::string(kTextType)},
                            &_pasteboardOwner);
        pasteboard.setStringForType(cards, kVCardType);
        pasteboard.setStringForType(cards, kLegacyVCardType);
        pasteboard.setStringForType(text, kTextType);
    }
    return true;
}

platform::DragOperation ContactListDragDrop::validateDrop(platform::DraggingInfo& info,
                                                          const platform::OutlineItem& item) {
    auto& pasteboard = info.draggingPasteboard();
    // Rows from this outline can be dropped unless they include a group. A data source that is not
    // a DraggedItemsSource cannot be asked, and the drop is allowed.
    if (info.draggingSource() == &_outline && offers(pasteboard, QXDragDropContactType)) {
        const auto* source = dynamic_cast<const DraggedItemsSource*>(_outline.dataSource());
        if (!source) {
            return platform::DragOperationGeneric;
        }
        const auto rows = source->draggedItems();
        return std::any_of(rows.begin(), rows.end(), isGroup) ? platform::DragOperationNone
                                                              : platform::DragOperationGeneric;
    }
    // Files are accepted only while group chat is possible, and never on a group row.
    if (offers(pasteboard, kFileNamesPboardType) && _buttons.refreshCapabilities().hasGroupChat) {
        return isGroup(item) ? platform::DragOperationNone : platform::DragOperationGeneric;
    }
    return platform::DragOperationNone;
}

bool ContactListDragDrop::acceptDrop(platform::OutlineView& outlineView,
                                     platform::DraggingInfo& info,
                                     const platform::OutlineItem& item) {
    // Any drop that does not come from this outline is handled as files, and true is returned
    // whether or not any were sent.
    if (info.draggingSource() != &_outline) {
        dropFiles(info, item);
        return true;
    }
    bool moved = false;
    if (isGroup(item)) {
        moved = moveToGroup(outlineView, std::dynamic_pointer_cast<OVEntity>(item));
    } else if (const auto targetRow = std::dynamic_pointer_cast<ContactWithGroup>(item)) {
        // Empty when every dragged row shows the target contact itself.
        auto contacts = contactsToCombine(targetRow->contact());
        if (!contacts.empty()) {
            // The personal address book's contacts are never combined.
            if (!featureOn("contactMergingEnabled") || featureOn("allow_pab")) {
                _outline.deselectAll(nullptr);
                return false;
            }
            // The target goes last, where askToCombine looks for it.
            contacts.push_back(targetRow->contact());
            askToCombine(std::move(contacts));
        }
    }
    _outline.deselectAll(nullptr);
    // A combine returns false, and only a move that succeeded at least once returns true.
    return moved;
}

void ContactListDragDrop::dropFiles(platform::DraggingInfo& info,
                                    const platform::OutlineItem& item) {
    const auto targetRow = std::dynamic_pointer_cast<ContactWithGroup>(item);
    const auto contact = targetRow ? targetRow->contact() : nullptr;
    // Only logical or physical contacts receive files, and drops on other rows do nothing.
    if (contact && (contact->type() == OVEntity::typeLogicalContact ||
                    contact->type() == OVEntity::typePhysicalContact)) {
        _operations.sendFiles(filePaths(info.draggingPasteboard()), contact);
    }
}

bool ContactListDragDrop::moveToGroup(platform::OutlineView& outlineView,
                                      const std::shared_ptr<OVEntity>& targetGroup) {
    std::vector<std::shared_ptr<OVEntity>> collected;
    std::shared_ptr<OVEntity> lastSource;
    bool moved = false;
    std::optional<std::string> refused;
    // One call moves the batch from a single source group and clears it. Only the first error is
    // kept for the alert, and every error is logged.
    const auto move = [&](const std::shared_ptr<OVEntity>& from) {
        if (auto error = _contactManager->moveContacts(collected, from, targetGroup)) {
            platform::Logf("Contacts: the contacts cannot be moved: %@", *error);
            refused = refused ? refused : error;
        } else {
            moved = true;
        }
        collected.clear();
    };
    for (const auto& dragged : _draggedItems) {
        const auto row = std::dynamic_pointer_cast<ContactWithGroup>(dragged);
        // With a read-only target every row is passed over, so nothing moves.
        if (!row || targetGroup->isReadOnly()) {
            continue; // groups never start a drag; anything else is passed over
        }
        // The source is the row's parent in the outline, or else the group the row item records.
        auto parent = std::dynamic_pointer_cast<OVEntity>(outlineView.parentForItem(dragged));
        if (!parent) {
            parent = row->group();
        }
        // Consecutive rows with the same parent form one batch, and a change of parent flushes the
        // previous one. Rows from A, A, B, A make three calls: A with two contacts, then B, then A
        // with one.
        if (parent != lastSource) {
            if (lastSource && !collected.empty()) {
                move(lastSource);
            }
            lastSource = parent;
        }
        // Rows already in the target, in a read-only group or without a parent are not moved.
        if (parent && parent != targetGroup && !parent->isReadOnly()) {
            collected.push_back(row->contact());
        }
    }
    // The last batch is flushed here. The extended row is cleared only in this case, since a moved
    // contact's row may be gone.
    if (!collected.empty() && lastSource) {
        move(lastSource);
        _rows.setExpandedItem(nullptr);
    }
    // At most one alert is shown, with the first refusal.
    if (refused) {
        ContactOperations::changeNotSaved(*refused);
    }
    return moved;
}

void ContactListDragDrop::keepOnlyGroups(const std::shared_ptr<OVEntity>& contact,
                                         const std::vector<std::shared_ptr<OVEntity>>& groups) {
    // Groups are matched with isEqualToInterface rather than by pointer.
    const auto kept = [&](const std::shared_ptr<OVEntity>& parent) {
        return std::any_of(groups.begin(), groups.end(),
                           [&](const auto& group) { return group->isEqualToInterface(*parent); });
    };
    bool left = false;
    // Only group parents that are not listed are removed, and other kinds of parent are left
    // alone.
    for (const auto& parent : contact->parentEntities()) {
        if (parent->type() == OVEntity::typeGroup && !kept(parent)) {
            parent->removeEntity(contact);
            left = true;
        }
    }
    // Nothing is saved unless a group was left.
    if (!left) {
        return;
    }
    if (auto refused = contact->saveCommand()) {
        ContactOperations::changeNotSaved(*refused);
    }
}

std::vector<std::shared_ptr<OVEntity>>
ContactListDragDrop::contactsToCombine(const std::shared_ptr<OVEntity>& target) const {
    std::vector<std::shared_ptr<OVEntity>> collected;
    for (const auto& dragged : _draggedItems) {
        const auto row = std::dynamic_pointer_cast<ContactWithGroup>(dragged);
        if (!row) {
            continue;
        }
        const auto& contact = row->contact();
        // A contact shown in two groups is dragged as two rows: it is one contact, and never
        // combined with itself.
        const auto same = [&](const std::shared_ptr<OVEntity>& other) {
            // Compares by pointer first, then by isEqualToInterface. It is used against both the
            // target and the contacts collected so far, so neither the target nor a repeat is
            // added.
            return other == contact || (other && other->isEqualToInterface(*contact));
        };
        if (!same(target) && std::none_of(collected.begin(), collected.end(), same)) {
            collected.push_back(contact);
        }
    }
    return collected;
}

void ContactListDragDrop::askToCombine(std::vector<std::shared_ptr<OVEntity>> contacts) {
    // The contact dropped on comes last.
    _combineTarget = contacts.empty() ? nullptr : contacts.back();
    std::vector<std::shared_ptr<OVEntity>> kept;
    for (const auto& contact : contacts) {
        if (!fromAddressBook(*contact)) {
            kept.push_back(contact);
        }
    }
    // With fewer than two contacts left there is nothing to combine, and no sheet is shown.
    if (kept.size() < 2) {
        return;
    }
    // When the list view is not in a window, the sheet attaches to the main window.
    platform::Window* window = _listView.window();
    if (!window) {
        window = hub::mainWindow();
    }
    // Copied into the handler so that it deregisters the sheet under the same owner that
    // registered it.
    const void* owner = _sheetOwner;
    _combineAlert = OrvantaExtensions::sheetYesNo(
        window,
        [this, owner, kept](platform::Alert& alert, int returnCode) {
            // The sheet is deregistered and hidden before the answer is acted on.
            if (platform::Panel* panel = alert.window()) {
                SheetsTracker::sharedController().deRegisterSheet(panel, owner);
                panel->orderOut(nullptr);
            }
            combineContactAlertDidEnd(returnCode, kept);
        },
        QXLS("msg.opt.dialog.caption.combine", "Combine Contacts"),
        QXLS("msg.opt.dialog.message.combine", "Do you want to combine these contacts?"),
        platform::AlertStyle::Informational);
    // Registered only when the alert really came up as a sheet.
    if (platform::Panel* panel = _combineAlert ? _combineAlert->window() : nullptr;
        panel && panel->isSheet()) {
        SheetsTracker::sharedController().registerSheet(panel->sharedWindow(), owner);
    }
}

void ContactListDragDrop::combineContactAlertDidEnd(
    int returnCode, const std::vector<std::shared_ptr<OVEntity>>& contacts) {
    // The alert and target are cleared first, whatever the answer.
    _combineAlert.reset();
    const auto target = std::exchange(_combineTarget, nullptr);
    // Only the first button merges, and any other answer leaves the contacts as they were.
    if (returnCode != platform::AlertFirstButtonReturn || !_contactManager) {
        return;
    }
    // Read before the merge, so these are the groups the target was in when it was dropped on.
    const auto targetGroups =
        target ? target->parentEntities() : std::vector<std::shared_ptr<OVEntity>>();
    if (auto merged = _contactManager->mergeContacts(contacts)) {
        // When set, the merged contact keeps only the groups of the contact that was dropped on.
        if (_combinedKeepsTargetGroups && target) {
            keepOnlyGroups(merged, targetGroups);
        }
        _operations.editContact(merged);
    }
    // The extended row is cleared even when the merge returned nothing.
    _rows.setExpandedItem(nullptr);
}
