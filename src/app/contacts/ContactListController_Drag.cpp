// The contact list: dragging contact rows between groups, onto another contact (to combine
// them) and out of the list; dropping files onto a contact sends them.
#include "app/contacts/ContactEditorController.h"
#include "app/contacts/ContactListController.h"
#include "app/contacts/ContactOperations.h"
#include "app/contacts/ContactWithGroup.h"
#include "app/core/AppController.h"
#include "app/base/SheetsTracker.h"
#include "app/main_window/MainAppWindow.h"
#include "engine/FeaturesService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/WindowServer.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"
#include "support/Notifications.h"

#include <algorithm>

namespace {

// Implements drag and drop for the contact outline view. Starting a drag records the dragged
// contact rows in _draggedItems and declares an internal pasteboard type with empty data, so the
// rows themselves never travel on the pasteboard. Validating a drop allows drags from the list
// unless they contain a group, and allows file lists from elsewhere only while _hasGroupChat holds
// and the target is not a group. Accepting a drop does one of three things: it sends the dropped
// files to a contact, moves contacts into the target group in batches grouped by source group, or
// asks through a yes/no sheet whether to combine contacts, in which case combineContactAlertDidEnd
// finishes the merge.
bool feature(std::string_view name) {
    const auto features = StartupService::instance().featuresService();
    return features && features->featureAvailable(name);
}

// Items that are not OVEntity objects, or are entities of any other type, count as not groups.
bool isGroup(const platform::OutlineItem& item) {
    auto entity = std::dynamic_pointer_cast<OVEntity>(item);
    return entity && entity->type() == OVEntity::typeGroup;
}

// A linear search of the declared types; the match must be exact.
bool offers(const platform::Pasteboard& pasteboard, std::string_view type) {
    const auto types = pasteboard.types();
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Splits the newline-separated file-name string into paths and skips empty segments. For example,
// "a\n\nb" gives "a" and "b". A missing string gives an empty list.
std::vector<std::string> filePaths(const platform::Pasteboard& pasteboard) {
    std::vector<std::string> paths;
    const auto names = pasteboard.stringForType(ContactListController::kFileNamesPboardType);
    if (!names) {
        return paths;
    }
    std::size_t start = 0;
    // The comparison is <= so that a last segment with no newline after it is still taken. Once
    // start passes the string's size, the loop stops.
    while (start <= names->size()) {
        // When no newline is found, find returns npos, which is capped to the size so the segment
        // runs to the end of the string.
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
    const auto& sources = contact.entitiesAll();
    // The check uses the first underlying entity, or the contact itself when it has none.
    const OVEntity& first = sources.empty() ? contact : *sources.front();
    return first.providerProtocol() == OVProviderProtocol::protocolMacAddressBook;
}

} // namespace

// Refuses a drag that is empty or contains any group row. The rows are kept in _draggedItems for
// outlineViewAcceptDrop, and only the internal contact type is declared.
bool ContactListController::outlineViewWriteItems(platform::OutlineView&,
                                                  const std::vector<platform::OutlineItem>& items,
                                                  platform::Pasteboard& pasteboard) {
    if (items.empty() || std::any_of(items.begin(), items.end(), isGroup)) {
        return false;
    }
    _draggedItems.assign(items.begin(), items.end());
    pasteboard.declareTypes({std::string(QXDragDropContactType)}, this);
    pasteboard.setDataForType({}, QXDragDropContactType);
    return true;
}

platform::DragOperation
ContactListController::outlineViewValidateDrop(platform::OutlineView&, platform::DraggingInfo& info,
                                               const platform::OutlineItem& item, long) {
    auto& pasteboard = info.draggingPasteboard();
    // This branch handles a drag that started in this list. Its rows are read back from the data
    // source, and when the data source cannot report them, the drop is allowed.
    if (info.draggingSource() == _contactOutlineView.get() &&
        offers(pasteboard, QXDragDropContactType)) {
        const auto* source =
            dynamic_cast<const DraggedItemsSource*>(_contactOutlineView->dataSource());
        if (!source) {
            return platform::DragOperationGeneric;
        }
        const auto rows = source->draggedItems();
        return std::any_of(rows.begin(), rows.end(), isGroup) ? platform::DragOperationNone
                                                              : platform::DragOperationGeneric;
    }
    // For drags from outside the list, only file lists are accepted, only while _hasGroupChat
    // holds after updateData, and never onto a group row.
    updateData();
    if (offers(pasteboard, kFileNamesPboardType) && _hasGroupChat) {
        return isGroup(item) ? platform::DragOperationNone : platform::DragOperationGeneric;
    }
    return platform::DragOperationNone;
}

bool ContactListController::outlineViewAcceptDrop(platform::OutlineView& outlineView,
                                                  platform::DraggingInfo& info,
                                                  const platform::OutlineItem& item, long) {
    const auto targetRow = std::dynamic_pointer_cast<ContactWithGroup>(item);
    // A drop from outside the list always reports success, whether or not the target row was a
    // contact that files could be sent to.
    if (info.draggingSource() != _contactOutlineView.get()) {
        // Files from elsewhere go to the contact they are dropped on.
        const auto contact = targetRow ? targetRow->contact() : nullptr;
        if (contact && (contact->type() == OVEntity::typeLogicalContact ||
                        contact->type() == OVEntity::typePhysicalContact)) {
            ContactOperations::instance().sendFiles(filePaths(info.draggingPasteboard()), contact);
        }
        return true;
    }
    const auto targetEntity = std::dynamic_pointer_cast<OVEntity>(item);
    // targetGroup stays null when the drop lands on a contact row or on empty space.
    const auto targetGroup =
        targetEntity && targetEntity->type() == OVEntity::typeGroup ? targetEntity : nullptr;

    // collected holds the contacts of the batch being built, and lastSource holds the group that
    // batch comes from.
    std::vector<std::shared_ptr<OVEntity>> collected;
    std::shared_ptr<OVEntity> lastSource;
    bool moved = false;
    // Moves the batch from one source group into targetGroup. A failure is only logged, success
    // sets moved, and the batch is always emptied.
    const auto move = [&](const std::shared_ptr<OVEntity>& from) {
        if (auto error = _contactManager->moveContacts(collected, from, targetGroup)) {
            platform::Logf("Contacts: the contacts cannot be moved: %@", *error);
        } else {
            moved = true;
        }
        collected.clear();
    };
    for (const auto& dragged : _draggedItems) {
        const auto row = std::dynamic_pointer_cast<ContactWithGroup>(dragged);
        if (!row) {
            continue; // groups never start a drag; anything else is passed over
        }
        const auto& contact = row->contact();
        // For a group target, consecutive rows with the same parent form one batch, and a change
        // of parent sends the pending batch. For example, with rows A and B in g1 and C in g2, A
        // and B move from g1 when C is reached, and C moves from g2 after the loop. A read-only
        // target collects nothing, so lastSource stays null.
        if (targetGroup) {
            if (targetGroup->isReadOnly()) {
                continue;
            }
            // The parent comes from the outline view, falling back to the row's own group.
            auto parent = std::dynamic_pointer_cast<OVEntity>(outlineView.parentForItem(dragged));
            if (!parent) {
                parent = row->group();
            }
            if (parent != lastSource) {
                if (lastSource && !collected.empty()) {
                    move(lastSource);
                }
                lastSource = parent;
            }
            // Rows already in the target, rows without a parent and rows in read-only groups are
            // left out of the batch.
            if (parent && parent != targetGroup && !parent->isReadOnly()) {
                collected.push_back(contact);
            }
        } else if (targetRow) {
            // A contact shown in two groups is dragged as two rows: it is one contact, and
            // never combined with itself.
            const auto same = [&](const std::shared_ptr<OVEntity>& other) {
                return other == contact || (other && other->isEqualToInterface(*contact));
            };
            if (!same(targetRow->contact()) &&
                std::none_of(collected.begin(), collected.end(), same)) {
                collected.push_back(contact);
            }
        } else {
            const auto& present =
                _entityRoot ? _entityRoot->entities() : std::vector<std::shared_ptr<OVEntity>>{};
            if (std::find(present.begin(), present.end(), contact) == present.end()) {
                collected.push_back(contact);
            }
        }
    }
    // Sends the last batch, because the loop only sends a batch when the parent changes.
    if (!collected.empty() && lastSource && targetGroup) {
        move(lastSource);
        setExpandedItem(nullptr);
    } else if (!collected.empty() && targetRow) {
        if (!feature("contactMergingEnabled")) {
            _contactOutlineView->deselectAll(nullptr);
            return false;
        }
        // The target contact joins the list, and address-book contacts are then dropped. Dragging
        // one address-book contact onto another contact leaves only one kept contact, so no alert
        // appears.
        collected.push_back(targetRow->contact());
        std::vector<std::shared_ptr<OVEntity>> kept;
        for (const auto& contact : collected) {
            if (!fromAddressBook(*contact)) {
                kept.push_back(contact);
            }
        }
        if (kept.size() >= 2) {
            // The sheet goes on the list's own window, or on the main window when the view has
            // none.
            platform::Window* window = _view->window();
            if (!window) {
                if (AppController* app = AppController::sharedAppController()) {
                    window = app->mainWindow();
                }
            }
            _combineAlert = OrvantaExtensions::sheetYesNo(
                window,
                [this, kept](platform::Alert& alert, int returnCode) {
                    if (platform::Panel* panel = alert.window()) {
                        SheetsTracker::sharedController().deRegisterSheet(panel, this);
                        panel->orderOut(nullptr);
                    }
                    combineContactAlertDidEnd(returnCode, kept);
                },
                QXLS("msg.opt.dialog.caption.combine", "Combine Contacts"),
                QXLS("msg.opt.dialog.message.combine", "Do you want to combine these contacts?"),
                platform::AlertStyle::Informational);
            // The alert is registered with SheetsTracker only when it is actually shown as a
            // sheet.
            if (platform::Panel* panel = _combineAlert ? _combineAlert->window() : nullptr;
                panel && panel->isSheet()) {
                SheetsTracker::sharedController().registerSheet(panel->sharedWindow(), this);
            }
        }
    }
    _contactOutlineView->deselectAll(nullptr);
    // Returns true only when at least one batch moved. The combine path returns false even when it
    // opens the alert.
    return moved;
}

// Releases the alert, merges only on the first button, and opens the editor for the merged contact
// when the merge returns one.
void ContactListController::combineContactAlertDidEnd(
    int returnCode, const std::vector<std::shared_ptr<OVEntity>>& contacts) {
    _combineAlert.reset();
    if (returnCode != platform::AlertFirstButtonReturn || !_contactManager) {
        return;
    }
    if (auto merged = _contactManager->mergeContacts(contacts)) {
        ContactEditorController::openForContact(merged);
    }
    setExpandedItem(nullptr);
}
