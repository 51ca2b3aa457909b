#include "app/contacts/ContactListController.h"

#include "app/base/ContactWithGroup.h"
#include "app/base/Hub.h"
#include "app/contacts/list/ContactListDataSource.h"
#include "app/contacts/list/ContactListQuery.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "widgets/QXOutlineView.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

// What the list keeps: its rows, rebuilt from the contacts and their presence as the engine
// tells of changes, and the outline's view of them.

namespace {

std::shared_ptr<OVEntity> entityOf(const platform::OutlineItem& item) {
    return std::dynamic_pointer_cast<OVEntity>(item);
}

} // namespace

// The rows.

void ContactListController::updateContactList() {
    if (listSuspended()) {
        return;
    }
    ++_rebuildCount;
    _presenceDrawn = OVEntity::presenceGeneration();
    const std::string text = platform::trimmedWhitespace(_filterString);
    _dataSource->rebuild(text);
    showNoMatch(text);
    expandGroupsAtFirstUpdate();
}

void ContactListController::showNoMatch(const std::string& text) {
    // A filter that finds nobody says so instead of leaving a blank list.
    const bool nobody = !text.empty() && entityRoot()->entities().empty();
    if (nobody) {
        _noMatchLabel->setStringValue(platform::formatString(
            QXLS("msg.contacts.filter.nomatch", "No contacts match \u201c%@\u201d"), text));
    }
    _noMatchLabel->setHidden(!nobody);
}

void ContactListController::expandGroupsAtFirstUpdate() {
    // Every group starts open, once the list first has groups (the session's contacts come
    // after the engine has started).
    if (_waitingForFirstUpdate && _options.treeViewMode && !_dataSource->searching() &&
        !entityRoot()->entitiesAll().empty()) {
        _waitingForFirstUpdate = false;
        contextExpandGroups();
    }
}

void ContactListController::synchronizeExpandCollapse() {
    if (!entityRoot()) {
        return;
    }
    const bool filtered = !platform::trimmedWhitespace(_filterString).empty();
    // A copy: expanding reads the lists again.
    for (const auto& group : _dataSource->topGroups()) {
        const platform::OutlineItem item = _dataSource->itemForGroup(group);
        if (filtered || _dataSource->groupWasExpanded(group)) {
            _contactOutlineView->expandItem(item);
        } else {
            _contactOutlineView->collapseItem(item);
        }
    }
}

void ContactListController::setExpandedAllGroups(bool expanded) {
    // A copy: expanding reads the lists again.
    const auto groups = _dataSource->topGroups();
    if (expanded) {
        _contactOutlineView->expandItems({groups.begin(), groups.end()});
        return;
    }
    for (const auto& group : groups) {
        _contactOutlineView->collapseItem(group);
    }
}

void ContactListController::contextExpandGroups() {
    setExpandedAllGroups(true);
}

void ContactListController::contextCollapseGroups() {
    setExpandedAllGroups(false);
}

void ContactListController::reloadContactData() {
    _refresh.cancel(ContactListRefresh::Kind::redraw);
    if (_config.refresh == ContactListConfiguration::Refresh::byKind &&
        _refresh.pending(ContactListRefresh::Kind::rows)) {
        contactChangedCallback(); // the rebuild redraws anyway
        return;
    }
    ++_redrawCount;
    _presenceDrawn = OVEntity::presenceGeneration();
    _contactOutlineView->reloadData();
    _dataSource->forgetEndedRename();
    _contactOutlineView->setNeedsDisplay(true);
}

void ContactListController::redrawPresenceChangedRows() {
    const auto changed = OVEntity::presenceChangedSince(_presenceDrawn);
    // The extended row's height follows its contact's presence text: measured again whole.
    if (!changed || expandedItem() ||
        (_config.refresh == ContactListConfiguration::Refresh::byKind &&
         _refresh.pending(ContactListRefresh::Kind::rows))) {
        reloadContactData();
        return;
    }
    _refresh.cancel(ContactListRefresh::Kind::redraw);
    ++_redrawCount;
    _presenceDrawn = OVEntity::presenceGeneration();
    // The contacts of the rows in sight (a screenful), then each change looked up among them.
    QXOutlineView& outline = *_contactOutlineView;
    const platform::RowRange inSight = outline.rowsInRect(outline.visibleRect());
    std::vector<std::pair<const OVEntity*, long>> shown;
    for (long row = inSight.location; row < inSight.location + inSight.length; ++row) {
        const platform::OutlineItem item = outline.itemAtRow(row);
        const platform::Object* object = item.get();
        if (const auto* contactRow = dynamic_cast<const ContactWithGroup*>(object)) {
            shown.emplace_back(contactRow->contact().get(), row);
        }
    }
    std::sort(shown.begin(), shown.end());
    for (const OVEntity* entity : *changed) {
        auto at = std::lower_bound(shown.begin(), shown.end(),
                                   std::make_pair(entity, std::numeric_limits<long>::min()));
        for (; at != shown.end() && at->first == entity; at = std::next(at)) {
            if (at->second >= 0) {
                outline.setNeedsDisplayInRect(outline.rectOfRow(at->second));
                at->second = -1 - at->second; // drawn once
            }
        }
    }
    _dataSource->forgetEndedRename();
}

void ContactListController::updateContactListDelayed() {
    _refresh.restart(ContactListRefresh::Kind::rows);
}

void ContactListController::filterChanged() {
    const std::string text = _filterTextBox->stringValue();
    if (text == _filterString) {
        return;
    }
    _filterString = text;
    // Only an extended row needs the rows measured again; the rebuild measures them anyway.
    if (expandedItem()) {
        setExpandedItem(nullptr);
    }
    updateContactList();
    synchronizeExpandCollapse();
}

void ContactListController::addingNewContact(const platform::Notification& notification) {
    auto contact =
        std::dynamic_pointer_cast<OVEntity>(notification.userInfo["NewContact"].object());
    if (!contact || contact->type() == OVEntity::typeGroup) {
        return;
    }
    // The groups it went into open, so that the user sees it; while the rows are a flat list
    // (a filter, the flat view) they are only remembered open, for the tree that comes back.
    const auto root = _contactManager ? _contactManager->getVeyraRoot() : nullptr;
    const bool treeShown = entityRoot() && entityRoot() == root && !_dataSource->searching();
    for (const auto& parent : contact->parentEntities()) {
        const auto top = root ? root->entities() : std::vector<std::shared_ptr<OVEntity>>();
        const auto group = std::find_if(top.begin(), top.end(), [&](const auto& entity) {
            return platform::equalsIgnoringCase(entity->displayName(), parent->displayName());
        });
        if (group == top.end()) {
            continue;
        }
        if (!treeShown) {
            _dataSource->groupDidExpand(*group);
            continue;
        }
        const platform::OutlineItem item = _dataSource->itemForGroup(*group);
        if (!_contactOutlineView->isItemExpanded(item)) {
            _contactOutlineView->expandItem(item);
        }
    }
    if (!_filterTextBox->stringValue().empty()) {
        _filterTextBox->setStringValue("");
        filterChanged();
    }
    // So that the new contact is seen, whatever its presence; the favourites follow.
    _options.showOfflineContacts = true;
    viewOptionsChanged();
}

const std::shared_ptr<OVEntity>& ContactListController::entityRoot() const {
    return _dataSource->entityRoot();
}

const std::shared_ptr<ContactWithGroup>& ContactListController::expandedItem() const {
    return _dataSource->expandedItem();
}

void ContactListController::setExpandedItem(std::shared_ptr<ContactWithGroup> item) {
    _dataSource->setExpandedItem(std::move(item));
}

// Refreshing after engine callbacks.

void ContactListController::contactChangedCallback() {
    _refresh.cancel(ContactListRefresh::Kind::rows);
    updateContactList();
    synchronizeExpandCollapse();
    platform::NotificationCenter::defaultCenter().postNotificationName(ContactChangedNotification);
    hub::refreshPresenceRequests();
    hub::updateToasts();
}

void ContactListController::contactPresenceChangedCallback() {
    _refresh.cancel(ContactListRefresh::Kind::presences);
    if (hub::isForceShutDown()) {
        return;
    }
    // Only icons and texts change unless offline contacts are hidden, the list is filtered or
    // sorted by presence: then rows come, go or move.
    if (_options.showOfflineContacts && platform::trimmedWhitespace(_filterString).empty() &&
        !_options.sortByPresence) {
        redrawPresenceChangedRows();
    } else {
        viewOptionsChanged();
    }
    platform::NotificationCenter::defaultCenter().postNotificationName(
        ContactPresenceChangedNotification);
}

void ContactListController::changed(ContactListRefresh::Kind kind) {
    if (_config.refresh == ContactListConfiguration::Refresh::redrawThenSettle) {
        _refresh.restart(ContactListRefresh::Kind::redraw);
        if (kind == ContactListRefresh::Kind::redraw) {
            return;
        }
    }
    _refresh.restart(kind);
}

void ContactListController::ovetOnPropertyChanged() {
    changed(_config.refresh == ContactListConfiguration::Refresh::redrawThenSettle
                ? ContactListRefresh::Kind::rows
                : ContactListRefresh::Kind::redraw);
}

void ContactListController::ovetOnFieldPropertyChanged() {
    changed(ContactListRefresh::Kind::redraw);
}

void ContactListController::ovetOnEntityCollectionChanged() {
    changed(ContactListRefresh::Kind::rows);
}

void ContactListController::ovetOnFieldCollectionChanged() {
    changed(ContactListRefresh::Kind::rows);
}

void ContactListController::ContactsAdded(const std::vector<std::shared_ptr<OVEntity>>&) {
    // The view options stay as the user set them: the engine reports as added every contact
    // it loads (each sign-in, an import, a split), not only one the user has just made, which
    // shows itself through addingNewContact.
    changed(ContactListRefresh::Kind::rows);
}

void ContactListController::ContactsRemoved(
    const std::vector<std::shared_ptr<OVEntity>>& contacts) {
    if (expandedItem() &&
        std::find(contacts.begin(), contacts.end(), expandedItem()->contact()) != contacts.end()) {
        setExpandedItem(nullptr);
    }
    changed(ContactListRefresh::Kind::rows);
}

void ContactListController::presenceUpdated(const std::string& /*address*/,
                                            OVAccountProtocol /*protocol*/,
                                            OVPresenceStatus /*status*/,
                                            const std::string& /*message*/, bool /*forceUpdate*/) {
    changed(ContactListRefresh::Kind::presences);
}

// The outline's data source and delegate.

long ContactListController::outlineViewNumberOfChildrenOfItem(platform::OutlineView&,
                                                              const platform::OutlineItem& item) {
    return _dataSource->numberOfChildren(item);
}

bool ContactListController::outlineViewIsItemExpandable(platform::OutlineView&,
                                                        const platform::OutlineItem& item) {
    return _dataSource->isGroupRow(item);
}

bool ContactListController::outlineViewIsGroupItem(platform::OutlineView&,
                                                   const platform::OutlineItem& item) {
    return _dataSource->isGroupRow(item);
}

void ContactListController::outlineViewSelectionDidChange(const platform::Notification&) {
    const auto& editing = _dataSource->editingItem();
    if (editing && !_contactOutlineView->selectedRowIndexes().count(
                       _contactOutlineView->rowForItem(editing))) {
        abortEditing();
    }
}

void ContactListController::outlineViewItemDidExpand(const platform::Notification& notification) {
    if (auto group = entityOf(notification.userInfo[platform::OutlineViewItemKey].object())) {
        _dataSource->groupDidExpand(group);
    }
}

void ContactListController::outlineViewItemDidCollapse(const platform::Notification& notification) {
    if (auto group = entityOf(notification.userInfo[platform::OutlineViewItemKey].object())) {
        _dataSource->groupDidCollapse(group);
    }
}
