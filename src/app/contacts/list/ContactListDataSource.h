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
    // The rows under one parent (a group, the tree's root or a search's root) as the parent
    // last showed them: each child by address, with its item (a group's for a group at the
    // top level, else a contact row's).
    struct ChildRow {
        const OVEntity* entity = nullptr;
        std::shared_ptr<platform::Object> item;
        bool group = false;
    };
    struct ParentRows {
        std::shared_ptr<OVEntity> parent; // the one the rows were matched under
        std::vector<ChildRow> rows;
        unsigned generation = 0;
        unsigned long long shownChanges = 0; // the parent's count when they were matched
    };
    // What the rows were last built for: with the same root, text and options, a rebuild
    // reads again only the parents whose shown children changed since.
    struct Shape {
        const OVEntity* root = nullptr;
        std::string text;
        bool tree = false;
        bool offlineShown = false;
        bool byPresence = false;
        bool condensed = false;
        bool operator==(const Shape&) const = default;
    };
    Shape currentShape(const std::string& text) const;
    // Reloads the outline for a rebuild of the same shape: the parents shown before whose
    // children changed are read again, the others stay shown as they were. False when the
    // root's own children changed (the whole outline is read again then).
    bool reloadChangedParents();
    // Reloads the outline for a rebuild of a search whose rows changed (its root kept or made
    // again), all else the same: the rows of the old root are compared with the root's
    // children now, and only the runs that differ are read again. False when the rows shown
    // are not the old root's (the whole outline is read again then).
    bool reloadChangedRoot(const Shape& before);
    // The runs that turn the old rows into the rows of the shown children (old rows kept
    // where an entity stays in order); false when an entity is shown twice, a row is a
    // group's, or most rows are new (reading them all is then as cheap). The contact rows the
    // same at both ends (a burst changes a few rows of many) are passed over by comparing
    // addresses, and only the rows between them are placed by address: those ends are left
    // in _sameFront and _sameBack for matchRows.
    bool runsBetween(const std::vector<ChildRow>& old,
                     const std::vector<std::shared_ptr<OVEntity>>& shown,
                     std::vector<platform::TableView::RowsReplaced>& runs);
    ParentRows* parentRows(const platform::OutlineItem& item,
                           const std::shared_ptr<OVEntity>*& parent);
    // `oldPlaced`: _places holds the entity of each old row between the ends runsBetween found
    // the same (_sameFront and _sameBack rows) at its place already; those ends are taken as
    // they are.
    void matchRows(ParentRows& rows, const std::shared_ptr<OVEntity>& parent,
                   const std::vector<std::shared_ptr<OVEntity>>& shown, bool oldPlaced = false);
    std::shared_ptr<ContactWithGroup> newRowItem(const std::shared_ptr<OVEntity>& contact,
                                                 const std::shared_ptr<OVEntity>& parent);
    void dropRows(std::vector<ChildRow>& rows);
    platform::OutlineItem groupItem(const std::shared_ptr<OVEntity>& group);
    void markShown(const std::shared_ptr<OVEntity>& entity);
    void countRow(const std::shared_ptr<OVEntity>& contact);
    struct Observed;
    Observed& observed(const std::shared_ptr<OVEntity>& entity);
    void forgetParentsNotShown();
    void forgetUnshownEntities();
    void forgetRowItems();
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
    // The contact rows, by parent: its address, or null for any search's root (a search makes
    // its root again each time it runs, and a contact keeps its row from one search to the
    // next). A rebuild matches each parent's children against its rows in step, so a row
    // whose contact is where it was costs a comparison of addresses and no look-up: what a
    // rebuild walks is the parents' shown lists and these arrays, in order. Parents the
    // outline did not ask about in a rebuild (closed groups) lose their rows after it.
    std::unordered_map<const OVEntity*, ParentRows> _parents;
    // The outline asks for a parent's children in turn: the last parent asked about.
    platform::OutlineItem _lastItem;
    ParentRows* _lastRows = nullptr;
    std::shared_ptr<OVEntity> _lastParent;
    // A parent's rows by their entities' addresses while they are matched, only once a child
    // is not where it was: the position among the old rows, or -1 - the new row's.
    struct RowPlace {
        const OVEntity* key = nullptr;
        long place = 0;
        bool used = false;
    };
    struct AddressHash {
        std::size_t operator()(const OVEntity* entity) const noexcept;
    };
    FlatTable<RowPlace, AddressHash> _places;
    // The new root's children by address while reloadChangedRoot compares them.
    FlatTable<RowPlace, AddressHash> _newPlaces;
    std::vector<long> _takenAt;
    // The rows runsBetween found the same at the front and at the back, for matchRows.
    std::size_t _sameFront = 0;
    std::size_t _sameBack = 0;
    // Group items by the group's id; each with the last rebuild that asked for it. The old
    // items not taken stay alive until the outline has let go of them, after the reload.
    struct ItemEntry {
        long long key = 0;
        std::shared_ptr<platform::Object> item;
        unsigned generation = 0;
        bool used = false;
    };
    struct IdHash {
        std::size_t operator()(long long id) const noexcept;
    };
    FlatTable<ItemEntry, IdHash> _items;
    // Items dropped (rows gone, groups replaced), let go after the rebuild.
    std::vector<std::shared_ptr<platform::Object>> _replacedItems;
    // The entities the observer was added to, by address: the contacts by the number of rows
    // showing them, the groups and the root by the last rebuild that showed them; the weak
    // pointer tells whether the one at that address is still the one observed. An entity is
    // let go of once no row shows it and the last rebuild did not show it as a group: only
    // the entities whose rows were dropped and the groups shown before are looked at.
    struct Observed {
        const OVEntity* key = nullptr;
        std::weak_ptr<OVEntity> entity;
        long rows = 0;
        unsigned generation = 0;
        bool used = false;
    };
    FlatTable<Observed, AddressHash> _observed;
    // Contacts whose rows were dropped, and the groups and roots the last rebuild showed.
    std::vector<const OVEntity*> _released;
    std::vector<const OVEntity*> _shownBefore;
    std::vector<const OVEntity*> _shownNow;
    unsigned _generation = 0;
    Shape _shape;
    std::set<std::weak_ptr<OVEntity>, std::owner_less<std::weak_ptr<OVEntity>>> _expandedGroups;
    std::shared_ptr<ContactWithGroup> _expandedItem;
    std::shared_ptr<OVEntity> _editingItem;
};
