#pragma once

#include "app/contacts/ContactCell.h"
#include "app/contacts/list/FlatTable.h"
#include "engine/OVContactManager.h"
#include "platform/kit/OutlineView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

class ContactListQuery;
class ContactListViewOptions;
class ContactWithGroup;
class QXOutlineView;

// The rows of a contact list: the entities its query gives (groups, or the contacts of a
// search), the row items handed to the outline (kept so that reloads hand it the same
// objects), the extended contact row, the group being renamed and the groups the user left
// open. It answers the outline's questions about rows, cells and heights; the list's
// controller passes them on.
class ContactListDataSource {
public:
    // The observer is told of every entity shown; the cells get the cell delegate. A group's
    // name counts its shown contacts beside all of them only while `chatsPossible` answers
    // true (presence, and so hidden offline contacts, come with chats).
    ContactListDataSource(ContactListQuery& query, const ContactListViewOptions& options,
                          QXOutlineView& outline, OVEntityObserver& observer,
                          ContactCellDelegate& cells, std::function<bool()> chatsPossible);
    ~ContactListDataSource();
    ContactListDataSource(const ContactListDataSource&) = delete;
    ContactListDataSource& operator=(const ContactListDataSource&) = delete;

    // Asks the query again for the filter text (trimmed) and the options, and reloads the
    // outline with the new rows.
    void rebuild(const std::string& text);
    // Lets go of the rows, the root and the search.
    void detach();

    // The rows' entity root: the tree's root or the search's result.
    const std::shared_ptr<OVEntity>& entityRoot() const { return _entityRoot; }
    // Whether a search lists the rows (a filter or the flat list) rather than the tree.
    bool searching() const { return _searchSession != nullptr; }
    // The top-level groups of the rows (none while a search lists them).
    std::vector<std::shared_ptr<OVEntity>> topGroups() const;
    // The outline's item of a group: the one handed out before, or the group itself.
    platform::OutlineItem itemForGroup(const std::shared_ptr<OVEntity>& group) const;

    // The contact row shown extended, or nullptr. Setting it re-measures every row.
    const std::shared_ptr<ContactWithGroup>& expandedItem() const { return _expandedItem; }
    void setExpandedItem(std::shared_ptr<ContactWithGroup> item);
    // Without re-measuring: the caller re-measures the rows it changed.
    void replaceExpandedItem(std::shared_ptr<ContactWithGroup> item) {
        _expandedItem = std::move(item);
    }
    // The group whose name is edited in place.
    const std::shared_ptr<OVEntity>& editingItem() const { return _editingItem; }
    void setEditingItem(std::shared_ptr<OVEntity> group) { _editingItem = std::move(group); }
    // After the rows were built again: a rename the outline ended (its group moved to
    // another row or left) is over, and the group shows its count again.
    void forgetEndedRename();
    // Open groups, remembered across rebuilds.
    void groupDidExpand(const std::shared_ptr<OVEntity>& group) { _expandedGroups.insert(group); }
    void groupDidCollapse(const std::shared_ptr<OVEntity>& group) { _expandedGroups.erase(group); }
    bool groupWasExpanded(const std::shared_ptr<OVEntity>& group) const {
        return _expandedGroups.count(group) > 0;
    }

    // The outline's data source.
    long numberOfChildren(const platform::OutlineItem& item) const;
    platform::OutlineItem child(long index, const platform::OutlineItem& item);
    // Group rows: the expandable ones, in the tree view only.
    bool isGroupRow(const platform::OutlineItem& item) const;
    platform::Value objectValue(platform::TableColumn* column,
                                const platform::OutlineItem& item) const;
    // The outline's delegate: cells and heights.
    std::shared_ptr<platform::Cell> cell(platform::TableColumn* column,
                                         const platform::OutlineItem& item);
    void willDisplayCell(platform::OutlineView& outlineView, platform::Cell& cell,
                         const platform::OutlineItem& item) const;
    double rowHeight(platform::OutlineView& outlineView, const platform::OutlineItem& item);
    // No line under the last contact of a group in the tree.
    bool shouldDisplaySeparator(const platform::OutlineItem& rowItem) const;

private:
    std::shared_ptr<ContactWithGroup> rowItem(const std::shared_ptr<OVEntity>& contact,
                                              const std::shared_ptr<OVEntity>& parent);
    platform::OutlineItem groupItem(const std::shared_ptr<OVEntity>& group);
    void observe(const std::shared_ptr<OVEntity>& entity);
    void forgetRowItems();
    void forgetUnshownEntities();
    void stopSearch();
    void sortAndFilter(const std::vector<OVSortDescriptor>& order, bool showOffline);

    ContactListQuery& _query;
    const ContactListViewOptions& _options;
    QXOutlineView& _outline;
    OVEntityObserver& _observer;
    ContactCellDelegate& _cells;
    std::function<bool()> _chatsPossible;

    std::shared_ptr<OVEntity> _entityRoot;
    std::shared_ptr<OVSearchSession> _searchSession;
    // Row items: a contact's by the addresses of the contact and its parent (the item keeps
    // both alive, so the same addresses are the same objects), a group's by its id and no
    // parent; each with the last rebuild that asked for it. A rebuild hands out again the item
    // of a row that shows the same contact in the same group; the others stay alive until the
    // outline has let go of them, after the reload. Open-addressed, since a rebuild asks for
    // every row of a list that may hold 100,000 contacts.
    struct ItemKey {
        long long id = 0;
        long long parent = 0;
        bool operator==(const ItemKey&) const = default;
    };
    struct ItemKeyHash {
        std::size_t operator()(const ItemKey& key) const noexcept;
    };
    struct ItemEntry {
        ItemKey key;
        std::shared_ptr<platform::Object> item;
        unsigned generation = 0;
        bool used = false;
    };
    FlatTable<ItemEntry, ItemKeyHash> _items;
    // Items replaced during a rebuild, let go after it.
    std::vector<std::shared_ptr<platform::Object>> _replacedItems;
    // The entities the observer was added to, by address; the weak pointer tells whether the
    // one at that address is still the one observed, the generation the last rebuild that
    // showed it (a rebuild lets go of those it did not show, and keeps the others observed).
    struct AddressHash {
        std::size_t operator()(const OVEntity* entity) const noexcept;
    };
    struct Observed {
        const OVEntity* key = nullptr;
        std::weak_ptr<OVEntity> entity;
        unsigned generation = 0;
        bool used = false;
    };
    FlatTable<Observed, AddressHash> _observed;
    unsigned _generation = 0;
    std::set<std::weak_ptr<OVEntity>, std::owner_less<std::weak_ptr<OVEntity>>> _expandedGroups;
    std::shared_ptr<ContactWithGroup> _expandedItem;
    std::shared_ptr<OVEntity> _editingItem;
};
