/*
 * Turns a finished directory search into the rows of the tab's outline and keeps those rows
 * consistent between calls. ovdsResultsReady rebuilds _rootItem as the result groups' identifiers
 * sorted by folded name, sets the status text, reloads the table and reopens groups. The outline
 * data-source methods then read entries directly from the service's results map, keyed by those
 * identifiers. Group rows are GroupItem objects cached in _groupItems, and entries are the
 * OVDirectoryItem pointers the service holds. Which groups are open is remembered in
 * _expandedGroups through the expand and collapse notifications.
 */
#include "app/main_window/DirectoryTabViewController.h"

#include "app/main_window/DirectoryCells.h"
#include "engine/DirectoryIndex.h"
#include "engine/DirectoryMatching.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/Button.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "support/Notifications.h"

#include <algorithm>

// What the tab keeps of a search: the engine's results as the outline's groups and entries,
// which groups are open, and what a row shows and drags.

namespace {

DirectoryMatches matchesOf(const std::string& text, const std::string& search, bool wordStart) {
    DirectoryMatches matches;
    for (const auto& range : rangesOfString(text, search, false, wordStart))
        matches.push_back(range);
    return matches;
}

} // namespace

// A group row of the outline: the outline knows its items by object, so each group identifier
// has one object for as long as the tab lives.
class DirectoryTabViewController::GroupItem : public platform::Object {
public:
    explicit GroupItem(std::string identifier) : identifier(std::move(identifier)) {}
    std::string identifier;
};

// A linear search, and the object is created on first request and kept. Returning the same pointer
// for an identifier lets the outline recognise a group across reloads. Objects are never dropped,
// so _groupItems grows by one for each distinct identifier ever seen.
std::shared_ptr<DirectoryTabViewController::GroupItem>
DirectoryTabViewController::groupItem(const std::string& identifier) {
    for (const auto& group : _groupItems)
        if (group->identifier == identifier)
            return group;
    _groupItems.push_back(std::make_shared<GroupItem>(identifier));
    return _groupItems.back();
}

// Clears the root first, so each error path below leaves the outline empty, while the search
// button comes back in every case.
void DirectoryTabViewController::ovdsResultsReady(int status) {
    _rootItem.clear();
    _searchButton->setEnabled(true);
    _searchInProgress = false;
    const std::pair<int, std::pair<const char*, const char*>> texts[] = {
        {DirectoryService::statusConnectionFailed,
         {"msg.corporateddirectory.connectfailed", "Search failed. Cannot connect to the server."}},
        {DirectoryService::statusAuthenticationFailed,
         {"msg.corporateddirectory.authenticationfailed",
          "Search failed. Authentication with directory failed."}},
        {DirectoryService::statusTimeoutReached,
         {"msg.corporateddirectory.timeoutreached",
          "${PRODUCT_NAME} could not retrieve all results because too many names have been "
          "found in the directory or the server has exceeded its time limit for searching. "
          "Please refine your search criteria and try again."}},
        {DirectoryService::statusEmptyResult,
         {"msg.corporateddirectory.emptyresult",
          "No data retrieved from the directory. Please refine your search criteria."}},
        {DirectoryService::statusOtherError,
         {"msg.corporateddirectory.genericerror",
          "Search failed. Error retrieving data from the directory."}},
        {DirectoryService::statusLoading,
         {"msg.corporateddirectory.loading", "Loading data, please wait..."}},
    };
    // The text defaults to whatever the warning field shows now; only a status found in the table
    // replaces it with its localised message.
    std::string text = _ldapWarningField->stringValue();
    for (const auto& [code, message] : texts)
        if (status == code) {
            text = QXLS(message.first, message.second);
            break;
        }
    // A size or time limit cut the answer: what came is shown, under a word that more exist
    // (also while a filter finds nobody among the people loaded).
    const std::size_t limitedAt = _service->limitedAt();
    // limitedAt is zero when the service got the whole answer; any positive value is the count
    // that was kept.
    const bool cut = limitedAt > 0;
    // Only OK, auto-update, or a timeout that still delivered a cut list go on to fill the
    // outline. A timeout with limitedAt 0, or any other listed status, just shows its message over
    // an empty table.
    if (status != DirectoryService::statusOK && status != DirectoryService::statusAutoUpdate &&
        !(status == DirectoryService::statusTimeoutReached && cut)) {
        setStatusText(text, true);
        _tableView->reloadData();
        return;
    }
    // For example, limitedAt 200 in an on-demand search gives "More people match than the 200
    // shown…", which replaces the status message.
    if (cut)
        setStatusText(platform::formatString(_onDemandSearch
                                           ? QXLS("msg.corporateddirectory.morefound",
                                                  "More people match than the %@ shown. Refine "
                                                  "your search to find the others.")
                                           : QXLS("msg.corporateddirectory.moreloaded",
                                                  "Only the first %@ people of the directory are "
                                                  "loaded: the others are not listed."),
                                             std::to_string(limitedAt)),
                      true, true);
    else
        setStatusText(text, false);
    // Only the group keys are taken here; entries stay in the service and are looked up again by
    // key on every data-source call.
    for (const auto& [group, items] : _service->results())
        _rootItem.push_back(group);
    // Groups in the order of their names, letter case aside.
    std::vector<std::pair<std::string, std::string>> keyed;
    // Each group is paired with its folded form, so the sort compares keys while the original
    // identifier stays what is stored and shown. stable_sort keeps the map's order among groups
    // whose keys fold the same.
    for (auto& group : _rootItem)
        keyed.emplace_back(DirectoryIndex::folded(group, false), std::move(group));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    _rootItem.clear();
    for (auto& [key, group] : keyed)
        _rootItem.push_back(std::move(group));
    // Reloading before expanding lets the outline know the group items that expandOrCollapseGroups
    // is about to open or close.
    _tableView->reloadData();
    expandOrCollapseGroups();
}

// While search text exists, every group opens but _expandedGroups is left alone, so the user's own
// choice returns once the search is cleared.
void DirectoryTabViewController::expandOrCollapseGroups() {
    if (anySearchText()) {
        for (const auto& group : _rootItem)
            _tableView->expandItem(groupItem(group), true);
        return;
    }
    // A lone ungrouped group shows its entries at the root with no group row, so there is nothing
    // to remember.
    if (_rootItem.size() == 1 && _rootItem.front() == DirectoryService::ungroupedGroupID()) {
        _expandedGroups.clear();
        return;
    }
    // kept only holds remembered groups still present, so groups that left the results are
    // forgotten.
    std::set<std::string> kept;
    for (const auto& group : _rootItem) {
        if (_expandedGroups.count(group)) {
            _tableView->expandItem(groupItem(group), true);
            kept.insert(group);
        } else {
            _tableView->collapseItem(groupItem(group));
        }
    }
    _expandedGroups = std::move(kept);
}

// Only re-enables searching; the results and the status text are left to ovdsResultsReady.
void DirectoryTabViewController::ovdsSearchComplete() {
    _searchButton->setEnabled(true);
    _searchInProgress = false;
}

// A null item means the root. With several groups, the root counts them. With only the ungrouped
// group, the root counts that group's entries directly. A group row counts its entries, and an
// entry has no children. A group missing from the results counts 0.
long DirectoryTabViewController::outlineViewNumberOfChildrenOfItem(
    platform::OutlineView&, const platform::OutlineItem& item) {
    if (!_service)
        return 0;
    const auto& results = _service->results();
    std::string group;
    if (!item) {
        if (!(_rootItem.size() == 1 && _rootItem.front() == DirectoryService::ungroupedGroupID()))
            return static_cast<long>(_rootItem.size());
        group = DirectoryService::ungroupedGroupID();
    } else if (auto* row = dynamic_cast<GroupItem*>(item.get())) {
        group = row->identifier;
    } else {
        return 0;
    }
    auto found = results.find(group);
    return found == results.end() ? 0 : static_cast<long>(found->second.size());
}

// Must agree with outlineViewNumberOfChildrenOfItem for each case. Root children are cached
// GroupItem objects, or ungrouped entries directly. Any index out of range gives null rather than
// failing.
platform::OutlineItem DirectoryTabViewController::outlineViewChild(
    platform::OutlineView&, long index, const platform::OutlineItem& item) {
    if (!_service || index < 0)
        return nullptr;
    std::string group;
    if (!item) {
        if (!(_rootItem.size() == 1 && _rootItem.front() == DirectoryService::ungroupedGroupID()))
            return index < static_cast<long>(_rootItem.size()) ? groupItem(_rootItem[index])
                                                               : nullptr;
        group = DirectoryService::ungroupedGroupID();
    } else if (auto* row = dynamic_cast<GroupItem*>(item.get())) {
        group = row->identifier;
    } else {
        return nullptr;
    }
    const auto& results = _service->results();
    auto found = results.find(group);
    if (found == results.end() || index >= static_cast<long>(found->second.size()))
        return nullptr;
    return found->second[static_cast<std::size_t>(index)];
}

bool DirectoryTabViewController::outlineViewIsItemExpandable(platform::OutlineView&,
                                                            const platform::OutlineItem& item) {
    // Only group rows can open; entries are always leaves.
    return dynamic_cast<GroupItem*>(item.get()) != nullptr;
}

// The identifier, a dash and the column's identifier, e.g. "Sales-name" for a group or
// "<UUID>-number" for an entry. A missing column gives an empty suffix.
platform::Value DirectoryTabViewController::outlineViewObjectValueForTableColumn(
    platform::OutlineView&, platform::TableColumn* column, const platform::OutlineItem& item) {
    const std::string columnName = column ? column->identifier() : std::string();
    if (auto* group = dynamic_cast<GroupItem*>(item.get()))
        return platform::Value(group->identifier + "-" + columnName);
    if (auto* entry = dynamic_cast<OVDirectoryItem*>(item.get()))
        return platform::Value(entry->UUID() + "-" + columnName);
    return {};
}

std::optional<double>
DirectoryTabViewController::outlineViewHeightOfRowByItem(platform::OutlineView&,
                                                         const platform::OutlineItem& item) {
    // 20 for group rows and 30 for entry rows.
    return dynamic_cast<GroupItem*>(item.get()) ? 20.0 : 30.0;
}

std::optional<std::shared_ptr<platform::Cell>>
DirectoryTabViewController::outlineViewDataCellForTableColumn(platform::OutlineView&,
                                                              platform::TableColumn* column,
                                                              const platform::OutlineItem& item) {
    // A fresh group cell each call, titled with a localised word for the ungrouped group and
    // counting that group's entries (0 if it left the results).
    if (auto* group = dynamic_cast<GroupItem*>(item.get())) {
        auto cell = std::make_shared<DSGroupCell>();
        cell->initialize();
        cell->setGroupName(group->identifier == DirectoryService::ungroupedGroupID()
                               ? QXLS("msg.lists.ungrouped_name", "Ungrouped")
                               : group->identifier);
        const auto& results = _service->results();
        auto found = results.find(group->identifier);
        cell->setGroupItems(found == results.end() ? 0 : static_cast<int>(found->second.size()));
        return std::shared_ptr<platform::Cell>(cell);
    }
    // Anything that is not an entry, or any call with no column, gets an empty cell pointer, as do
    // columns other than name and number.
    auto* entry = dynamic_cast<OVDirectoryItem*>(item.get());
    if (!entry || !column)
        return std::shared_ptr<platform::Cell>();
    const std::string search = searchText();
    if (column->identifier() == "name") {
        auto cell = std::make_shared<DSNameCell>();
        cell->initialize();
        cell->setName(entry->displayName());
        cell->setDescription(entry->title());
        // Matches are computed only while there is search text. Name and title match at word
        // starts, while the number below matches anywhere.
        if (!search.empty()) {
            cell->setNameMatches(matchesOf(entry->displayName(), search, true));
            cell->setDescriptionMatches(matchesOf(entry->title(), search, true));
        }
        cell->setIsContact(false);
        return std::shared_ptr<platform::Cell>(cell);
    }
    if (column->identifier() == "number") {
        auto cell = std::make_shared<DSNumberCell>();
        cell->initialize();
        // Work number first, then SIP URI, then mobile. For example, an empty work number and a
        // non-empty sipUri shows the URI even if a mobile exists.
        const std::string& number = !entry->work().empty()     ? entry->work()
                                    : !entry->sipUri().empty() ? entry->sipUri()
                                                               : entry->mobile();
        cell->setNumber(number);
        if (!search.empty())
            cell->setNumberMatches(matchesOf(number, search, false));
        return std::shared_ptr<platform::Cell>(cell);
    }
    return std::shared_ptr<platform::Cell>();
}

// All or nothing: one non-entry or one entry that cannot be called refuses the whole drag and
// leaves _draggedItems as it was. The pasteboard only announces the type with empty data; the
// receiver gets the items themselves through draggedItems().
bool DirectoryTabViewController::outlineViewWriteItems(
    platform::OutlineView&, const std::vector<platform::OutlineItem>& items,
    platform::Pasteboard& pasteboard) {
    for (const auto& item : items) {
        auto* entry = dynamic_cast<OVDirectoryItem*>(item.get());
        if (!entry || !entry->canCall())
            return false;
    }
    _draggedItems.assign(items.begin(), items.end());
    pasteboard.declareTypes({std::string(QXDragDropDirectoryItemType)}, nullptr);
    pasteboard.setDataForType({}, QXDragDropDirectoryItemType);
    return true;
}

std::vector<std::shared_ptr<platform::Object>> DirectoryTabViewController::draggedItems() const {
    return _draggedItems;
}

// Ignores other outlines and any expansion made while search text exists, since
// expandOrCollapseGroups opens every group during a search and those openings must not be
// remembered.
void DirectoryTabViewController::outlineViewItemDidExpand(
    const platform::Notification& notification) {
    if (notification.object != _tableView.get() || !searchText().empty())
        return;
    if (auto group = std::dynamic_pointer_cast<GroupItem>(
            notification.userInfo[platform::OutlineViewItemKey].object()))
        _expandedGroups.insert(group->identifier);
}

// Same filtering as on expand, so a collapse during a search does not erase a remembered group.
void DirectoryTabViewController::outlineViewItemDidCollapse(
    const platform::Notification& notification) {
    if (notification.object != _tableView.get() || !searchText().empty())
        return;
    if (auto group = std::dynamic_pointer_cast<GroupItem>(
            notification.userInfo[platform::OutlineViewItemKey].object()))
        _expandedGroups.erase(group->identifier);
}
