#include "app/contacts/list/ContactListDataSource.h"

#include "app/base/ContactWithGroup.h"
#include "app/contacts/ContactGroupCell.h"
#include "app/contacts/list/ContactListQuery.h"
#include "app/contacts/list/ContactListViewOptions.h"
#include "platform/kit/TableColumn.h"
#include "support/Localization.h"
#include "widgets/QXOutlineView.h"

#include <algorithm>
#include <cstdint>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// A group's entity; null for a contact's row. Contact rows, nearly every item, are told by
// their type alone: a failing cast would search their class hierarchy on every question.
std::shared_ptr<OVEntity> entityOf(const platform::OutlineItem& item) {
    if (!item)
        return nullptr;
    const platform::Object& object = *item;
    if (typeid(object) == typeid(ContactWithGroup))
        return nullptr;
    return std::dynamic_pointer_cast<OVEntity>(item);
}

// The engine's name of the desktop's address book, shown by the brand's name.
std::string shownGroupName(const OVEntity& group) {
    return group.displayName() == "Mac Address Book"
               ? QXLS("msg.contacts.editor.typename_MacADR", "MAC Address Book")
               : group.displayName();
}

} // namespace

ContactListDataSource::ContactListDataSource(ContactListQuery& query,
                                             const ContactListViewOptions& options,
                                             QXOutlineView& outline, OVEntityObserver& observer,
                                             ContactCellDelegate& cells,
                                             std::function<bool()> chatsPossible)
    : _query(query), _options(options), _outline(outline), _observer(observer), _cells(cells),
      _chatsPossible(std::move(chatsPossible)) {}

ContactListDataSource::~ContactListDataSource() {
    detach();
}

// Building the rows.

void ContactListDataSource::stopSearch() {
    if (_searchSession) {
        _searchSession->stop();
        _searchSession.reset();
    }
}

void ContactListDataSource::detach() {
    forgetRowItems();
    if (_entityRoot) {
        _entityRoot->removeObserver(&_observer);
        _entityRoot.reset();
    }
    stopSearch();
}

void ContactListDataSource::rebuild(const std::string& text) {
    // The search shown so far, for the new one to narrow when the text only grew.
    const auto earlier = std::move(_searchSession);
    if (_entityRoot) {
        _entityRoot->removeObserver(&_observer);
        _observed.erase(_entityRoot.get());
        _entityRoot.reset();
    }
    std::vector<OVSortDescriptor> order;
    if (_options.sortByPresence) {
        order.push_back({"presenceStatus", true, false});
    }
    order.push_back({"displayName", true, true});

    _searchSession = _query.search(text, _options.treeViewMode);
    if (_searchSession && earlier) {
        _searchSession->narrowFrom(earlier);
    }
    // A filtered list always includes offline contacts.
    sortAndFilter(order, _options.showOfflineContacts || !text.empty());
    if (earlier) {
        earlier->stop();
    }

    // A row whose contact and group are still the same objects keeps its item (so the outline
    // keeps its selection and nothing is made again); the old items not taken stay alive
    // until the outline has let go of them. The entities stay observed across the rebuild;
    // those the new rows no longer show are let go after it.
    ++_generation;
    _lastItem.reset();
    _lastRows = nullptr;
    _lastParent.reset();
    markShown(_entityRoot);
    Shape shape = currentShape(text);
    const bool sameShape = shape == _shape;
    const Shape before = std::exchange(_shape, std::move(shape));
    const bool reloaded = sameShape ? reloadChangedParents() : reloadChangedRoot(before);
    if (!reloaded) {
        _outline.reloadData();
        _items.sweep([this](const ItemEntry& entry) { return entry.generation == _generation; });
    }
    forgetParentsNotShown();
    forgetUnshownEntities();
    _replacedItems.clear();
    _lastItem.reset();
    _lastRows = nullptr;
    _lastParent.reset();
    forgetEndedRename();
    _outline.setNeedsDisplay(true);
}

ContactListDataSource::Shape ContactListDataSource::currentShape(const std::string& text) const {
    return {_entityRoot.get(),       text,
            _options.treeViewMode,   _options.showOfflineContacts,
            _options.sortByPresence, _options.condensedView};
}

bool ContactListDataSource::reloadChangedParents() {
    // Every parent with rows matched since the last rebuild has a record of them; an open
    // group without one showed no rows, and is read again once it has some.
    const auto recordOf = [this](const std::shared_ptr<OVEntity>& parent) -> ParentRows* {
        const auto found = _parents.find(parent->uniqueId() < 0 ? nullptr : parent.get());
        return found != _parents.end() && found->second.parent == parent ? &found->second : nullptr;
    };
    const auto changedSince = [](const ParentRows* rows, const OVEntity& parent) {
        return rows ? parent.shownChanges() != rows->shownChanges : !parent.entities().empty();
    };
    ParentRows* rootRows = recordOf(_entityRoot);
    if (changedSince(rootRows, *_entityRoot)) {
        // A search's rows (the search kept its result) are compared; the tree's groups came
        // or went, and are read whole.
        return searching() && reloadChangedRoot(_shape);
    }
    std::vector<ParentRows*> kept;
    if (rootRows) {
        kept.push_back(rootRows);
    }
    std::vector<platform::OutlineView::ChildRuns> changed;
    std::vector<platform::OutlineItem> whole;
    if (_options.treeViewMode && !searching()) {
        for (const auto& group : _entityRoot->entities()) {
            if (group->type() != OVEntity::typeGroup) {
                continue;
            }
            platform::OutlineItem item = itemForGroup(group);
            if (!_outline.isItemExpanded(item)) {
                continue; // closed: its rows, if any, are forgotten after this rebuild
            }
            ParentRows* rows = recordOf(group);
            if (!changedSince(rows, *group)) {
                if (rows) {
                    kept.push_back(rows);
                }
                continue;
            }
            // The runs of its rows that changed, when its rows are the ones matched last;
            // else read whole.
            platform::OutlineView::ChildRuns entry{std::move(item), {}};
            if (!rows || rows->generation + 1 != _generation ||
                !runsBetween(rows->rows, group->entities(), entry.runs)) {
                whole.push_back(std::move(entry.item));
                continue;
            }
            matchRows(*rows, group, group->entities(), true);
            changed.push_back(std::move(entry));
        }
    }
    // The parents that stay, and the groups and root the last rebuild showed, are shown by
    // this one too.
    for (ParentRows* rows : kept) {
        rows->generation = _generation;
    }
    for (const OVEntity* key : _shownBefore) {
        if (Observed* entry = _observed.find(key); entry && entry->generation != _generation) {
            entry->generation = _generation;
            _shownNow.push_back(key);
        }
    }
    _items.forEach([this](ItemEntry& entry) { entry.generation = _generation; });
    if (!changed.empty()) {
        _outline.reloadChildRuns(changed);
    }
    if (!whole.empty()) {
        _outline.reloadChildrenOfItems(whole);
    }
    return true;
}

bool ContactListDataSource::reloadChangedRoot(const Shape& before) {
    Shape now = _shape;
    now.root = before.root;
    if (!searching() || !(now == before) || _entityRoot->uniqueId() >= 0) {
        return false;
    }
    // The rows shown are the old root's when its record was matched by the last rebuild (or
    // a reload since) and holds as many rows as the outline shows.
    const auto found = _parents.find(nullptr);
    if (found == _parents.end()) {
        return false;
    }
    ParentRows& record = found->second;
    std::vector<platform::TableView::RowsReplaced> runs;
    if (!record.parent || record.parent.get() != before.root ||
        record.generation + 1 != _generation ||
        static_cast<long>(record.rows.size()) != _outline.numberOfRows() ||
        !runsBetween(record.rows, _entityRoot->entities(), runs)) {
        return false;
    }
    // The rows matched to the new root now, so that the outline's questions find them, and
    // the outline told of the runs alone.
    matchRows(record, _entityRoot, _entityRoot->entities(), true);
    _items.sweep([this](const ItemEntry& entry) { return entry.generation == _generation; });
    if (!runs.empty()) {
        _outline.reloadChildrenOfRoot(runs);
    }
    return true;
}

bool ContactListDataSource::runsBetween(const std::vector<ChildRow>& old,
                                        const std::vector<std::shared_ptr<OVEntity>>& shown,
                                        std::vector<platform::TableView::RowsReplaced>& runs) {
    runs.clear();
    // Most of the rows new: reading them all costs no more than comparing.
    const std::size_t kept = std::min(old.size(), shown.size());
    if (shown.size() > 2 * kept) {
        return false;
    }
    // The contact rows whose entities are the same on both sides, from the front and from
    // the back: the walk below keeps them as they are, and no entity between them is found
    // among them unless it is shown twice on one side.
    std::size_t front = 0;
    while (front < kept && !old[front].group && old[front].entity == shown[front].get()) {
        ++front;
    }
    std::size_t back = 0;
    while (back < kept - front && !old[old.size() - 1 - back].group &&
           old[old.size() - 1 - back].entity == shown[shown.size() - 1 - back].get()) {
        ++back;
    }
    _sameFront = front;
    _sameBack = back;
    const std::size_t oldEnd = old.size() - back;
    const std::size_t shownEnd = shown.size() - back;
    // Each entity's place among the old rows and among the new children between those ends;
    // one shown twice (either side), or a group, is not compared.
    _places.clear();
    _places.reserve(oldEnd - front + shownEnd - front);
    for (std::size_t k = front; k < oldEnd; ++k) {
        auto [place, added] = _places.insert(old[k].entity);
        if (!added || old[k].group) {
            return false;
        }
        place->place = static_cast<long>(k);
    }
    _newPlaces.clear();
    _newPlaces.reserve(shownEnd - front);
    for (std::size_t k = front; k < shownEnd; ++k) {
        auto [place, added] = _newPlaces.insert(shown[k].get());
        if (!added) {
            return false;
        }
        place->place = static_cast<long>(k);
    }
    // Old rows and new children walked in step: a pair of the same entity stays; between
    // such pairs, an old row whose entity is not shown (or was passed among the new) goes, a
    // child not among the old rows (or passed among them) comes. Where both are shown further
    // on, the one whose other place is nearer stays for now: what moved far is taken out and
    // put in again. The pairs kept are in the same order on both sides, so the rows kept and
    // the runs read again give the new children in order.
    // The ends found the same are such pairs already.
    std::size_t i = front;
    std::size_t j = front;
    bool open = false;
    while (i < oldEnd || j < shownEnd) {
        if (i < oldEnd && j < shownEnd && old[i].entity == shown[j].get()) {
            open = false;
            ++i;
            ++j;
            continue;
        }
        if (!open) {
            runs.push_back({static_cast<long>(i), 0, 0});
            open = true;
        }
        const RowPlace* newPlace = i < oldEnd ? _newPlaces.find(old[i].entity) : nullptr;
        const RowPlace* oldPlace = j < shownEnd ? _places.find(shown[j].get()) : nullptr;
        const bool oldGoes = i < oldEnd && (j >= shownEnd || !newPlace ||
                                            newPlace->place < static_cast<long>(j));
        const bool newComes = j < shownEnd && (i >= oldEnd || !oldPlace ||
                                               oldPlace->place < static_cast<long>(i));
        if (oldGoes || (!newComes && newPlace->place - static_cast<long>(j) >
                                         oldPlace->place - static_cast<long>(i))) {
            ++runs.back().removed;
            ++i;
        } else {
            ++runs.back().inserted;
            ++j;
        }
    }
    long inserted = 0;
    for (const auto& run : runs) {
        inserted += run.inserted;
    }
    return static_cast<std::size_t>(inserted) * 2 <= shown.size();
}

void ContactListDataSource::forgetEndedRename() {
    if (_editingItem && _outline.editedRow() < 0) {
        _editingItem.reset();
    }
}

void ContactListDataSource::sortAndFilter(const std::vector<OVSortDescriptor>& order,
                                          bool showOffline) {
    if (_searchSession) {
        _searchSession->setResolveMulticontacts(true);
        _searchSession->setEntityType(OVEntity::typePhysicalContact);
        _searchSession->start();
        _entityRoot = _searchSession->result();
        _entityRoot->setHideOfflineContacts(!showOffline);
    } else {
        _entityRoot = _query.tree();
        for (const auto& group : _entityRoot->entitiesAll()) {
            group->setHideOfflineContacts(!showOffline);
            group->setSortDescriptors(order);
        }
    }
    _entityRoot->addObserver(&_observer);
    _entityRoot->setSortDescriptors(order);
}

namespace {

// The bits of a 64-bit value mixed, so that the table's low bits depend on all of them.
std::size_t mixed(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return static_cast<std::size_t>(x);
}

} // namespace

std::size_t ContactListDataSource::IdHash::operator()(long long id) const noexcept {
    return mixed(static_cast<std::uint64_t>(id));
}

std::size_t ContactListDataSource::AddressHash::operator()(const OVEntity* entity) const noexcept {
    return mixed(reinterpret_cast<std::uintptr_t>(entity));
}

// Observing.

ContactListDataSource::Observed&
ContactListDataSource::observed(const std::shared_ptr<OVEntity>& entity) {
    auto [entry, added] = _observed.insert(entity.get());
    // The same control block is the same entity (the weak pointer keeps the block, so no
    // other entity can have it), found without reading the entity.
    if (!added && (entry->entity.owner_before(entity) || entity.owner_before(entry->entity))) {
        // An entity that died left its address to this one.
        entry->rows = 0;
        entry->generation = 0;
        added = true;
    }
    if (added) {
        entry->entity = entity;
        entity->addObserver(&_observer);
    }
    return *entry;
}

void ContactListDataSource::markShown(const std::shared_ptr<OVEntity>& entity) {
    Observed& entry = observed(entity);
    if (entry.generation != _generation) {
        entry.generation = _generation;
        _shownNow.push_back(entity.get());
    }
}

void ContactListDataSource::countRow(const std::shared_ptr<OVEntity>& contact) {
    ++observed(contact).rows;
}

void ContactListDataSource::forgetUnshownEntities() {
    // Released rows first: a contact that moved to another row is counted there already.
    const auto letGoIfUnshown = [this](const OVEntity* key) {
        Observed* entry = _observed.find(key);
        if (!entry || entry->rows > 0 || entry->generation == _generation) {
            return;
        }
        if (auto entity = entry->entity.lock()) {
            entity->removeObserver(&_observer);
        }
        _observed.erase(key);
    };
    for (const OVEntity* key : _released) {
        if (Observed* entry = _observed.find(key)) {
            --entry->rows;
        }
    }
    for (const OVEntity* key : _released) {
        letGoIfUnshown(key);
    }
    // Groups shown before, and those marked by a reload between the rebuilds.
    for (const auto* shown : {&_shownBefore, &_shownNow}) {
        for (const OVEntity* key : *shown) {
            letGoIfUnshown(key);
        }
    }
    _released.clear();
    _shownBefore = std::move(_shownNow);
    _shownNow.clear();
}

void ContactListDataSource::forgetRowItems() {
    _observed.forEach([this](const Observed& observed) {
        if (auto entity = observed.entity.lock()) {
            entity->removeObserver(&_observer);
        }
    });
    _observed.clear();
    _released.clear();
    _shownBefore.clear();
    _shownNow.clear();
    _lastItem.reset();
    _lastRows = nullptr;
    _lastParent.reset();
    _parents.clear();
    _items.clear();
    _replacedItems.clear();
}

std::vector<std::shared_ptr<OVEntity>> ContactListDataSource::topGroups() const {
    std::vector<std::shared_ptr<OVEntity>> groups;
    if (_entityRoot) {
        for (const auto& entity : _entityRoot->entities()) {
            if (entity->type() == OVEntity::typeGroup) {
                groups.push_back(entity);
            }
        }
    }
    return groups;
}

platform::OutlineItem
ContactListDataSource::itemForGroup(const std::shared_ptr<OVEntity>& group) const {
    const auto* cached = _items.find(group->uniqueId());
    return cached && cached->item ? cached->item : platform::OutlineItem(group);
}

void ContactListDataSource::setExpandedItem(std::shared_ptr<ContactWithGroup> item) {
    _expandedItem = std::move(item);
    platform::IndexSet rows;
    for (long row = 0; row < _outline.numberOfRows(); ++row) {
        rows.insert(row);
    }
    _outline.noteHeightOfRowsWithIndexesChanged(rows);
    _outline.setNeedsDisplay(true);
}

// Row items.

std::shared_ptr<ContactWithGroup>
ContactListDataSource::newRowItem(const std::shared_ptr<OVEntity>& contact,
                                  const std::shared_ptr<OVEntity>& parent) {
    auto row = std::make_shared<ContactWithGroup>(contact, parent);
    countRow(contact);
    // The extended row follows its contact onto the new item.
    if (_expandedItem && _expandedItem->contact() == contact &&
        (_expandedItem->group() == parent || _expandedItem->group()->uniqueId() < 0 ||
         parent->uniqueId() < 0)) {
        _expandedItem = row;
    }
    return row;
}

platform::OutlineItem ContactListDataSource::groupItem(const std::shared_ptr<OVEntity>& group) {
    auto* entry = _items.insert(group->uniqueId()).first;
    if (entry->generation != _generation || !entry->item) {
        if (entry->item && entry->item != group) {
            _replacedItems.push_back(std::move(entry->item));
        }
        entry->item = group;
        entry->generation = _generation;
    }
    markShown(group);
    return entry->item;
}

void ContactListDataSource::dropRows(std::vector<ChildRow>& rows) {
    for (ChildRow& row : rows) {
        if (row.item && !row.group) {
            _released.push_back(row.entity);
            _replacedItems.push_back(std::move(row.item));
        }
    }
    rows.clear();
}

void ContactListDataSource::forgetParentsNotShown() {
    for (auto it = _parents.begin(); it != _parents.end();) {
        if (it->second.generation == _generation) {
            ++it;
            continue;
        }
        dropRows(it->second.rows);
        it = _parents.erase(it);
    }
}

void ContactListDataSource::matchRows(ParentRows& rows, const std::shared_ptr<OVEntity>& parent,
                                      const std::vector<std::shared_ptr<OVEntity>>& shown,
                                      bool oldPlaced) {
    std::vector<ChildRow> old = std::move(rows.rows);
    std::vector<ChildRow>& now = rows.rows;
    now.clear();
    now.reserve(shown.size());
    // A search's new root: the rows taken over move under it.
    const bool regroup = rows.parent != parent;
    rows.parent = parent;
    rows.generation = _generation;
    rows.shownChanges = parent->shownChanges();
    const bool top = parent == _entityRoot;
    // Old rows in step with the shown children are taken in turn; at the first child out of
    // step the old rows are placed by address, and each taken one noted, so that a child
    // shown twice gets the item it got first.
    // Placed by runsBetween, the rows it found the same at both ends are taken as they are,
    // and only those between them are looked for.
    const std::size_t front = oldPlaced ? _sameFront : 0;
    const std::size_t back = oldPlaced ? _sameBack : 0;
    const std::size_t oldEnd = old.size() - back;
    const std::size_t shownEnd = shown.size() - back;
    // Contact rows taken as they are, as a block (under a search's new root, moved there).
    const auto takeAsTheyAre = [&](std::size_t first, std::size_t last) {
        const auto begin = old.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = old.begin() + static_cast<std::ptrdiff_t>(last);
        if (regroup) {
            for (auto it = begin; it != end; ++it) {
                std::static_pointer_cast<ContactWithGroup>(it->item)->setGroup(parent);
            }
        }
        now.insert(now.end(), std::make_move_iterator(begin), std::make_move_iterator(end));
    };
    takeAsTheyAre(0, front);
    std::size_t next = front;
    bool placed = false;
    for (std::size_t i = front; i < shownEnd; ++i) {
        const std::shared_ptr<OVEntity>& entity = shown[i];
        long from = -1;
        if (next < oldEnd && old[next].entity == entity.get()) {
            from = static_cast<long>(next++);
        } else {
            if (!placed) {
                placed = true;
                _takenAt.assign(oldEnd, -1);
                if (!oldPlaced) {
                    _places.clear();
                    _places.reserve(old.size() + shown.size() - i);
                    for (std::size_t k = 0; k < old.size(); ++k) {
                        auto [place, added] = _places.insert(old[k].entity);
                        if (added) {
                            place->place = static_cast<long>(k);
                        }
                    }
                }
                for (std::size_t k = 0; k < next; ++k) {
                    _takenAt[k] = static_cast<long>(k); // in step so far
                }
            }
            if (const RowPlace* place = _places.find(entity.get())) {
                const long at = place->place < 0 ? -1 - place->place
                                                 : _takenAt[static_cast<std::size_t>(place->place)];
                if (at >= 0) {
                    // Shown twice: the same item, a row more.
                    ChildRow again = now[static_cast<std::size_t>(at)];
                    if (!again.group) {
                        countRow(entity);
                    }
                    now.push_back(std::move(again));
                    continue;
                }
                from = place->place;
                if (static_cast<std::size_t>(from) >= next) {
                    next = static_cast<std::size_t>(from) + 1;
                }
            }
        }
        if (from >= 0) {
            ChildRow& row = old[static_cast<std::size_t>(from)];
            if (placed) {
                _takenAt[static_cast<std::size_t>(from)] = static_cast<long>(i);
            }
            if (row.group) {
                row.item = groupItem(entity);
            } else if (regroup) {
                std::static_pointer_cast<ContactWithGroup>(row.item)->setGroup(parent);
            }
            now.push_back(std::move(row));
            continue;
        }
        if (top && entity->type() == OVEntity::typeGroup) {
            now.push_back({entity.get(), groupItem(entity), true});
        } else {
            now.push_back({entity.get(), newRowItem(entity, parent), false});
        }
        if (placed) {
            _places.insert(entity.get()).first->place = -1 - static_cast<long>(i);
        }
    }
    takeAsTheyAre(oldEnd, old.size());
    dropRows(old);
}

ContactListDataSource::ParentRows*
ContactListDataSource::parentRows(const platform::OutlineItem& item,
                                  const std::shared_ptr<OVEntity>*& parent) {
    if (item && item == _lastItem) {
        parent = &_lastParent;
        return _lastRows;
    }
    std::shared_ptr<OVEntity> group;
    if (item) {
        group = entityOf(item);
        if (!group) {
            return nullptr;
        }
    }
    const std::shared_ptr<OVEntity>& entity = item ? group : _entityRoot;
    if (!entity) {
        return nullptr;
    }
    ParentRows* rows = &_parents[entity->uniqueId() < 0 ? nullptr : entity.get()];
    if (!item) {
        parent = &_entityRoot;
        return rows;
    }
    _lastItem = item;
    _lastRows = rows;
    _lastParent = std::move(group);
    parent = &_lastParent;
    return rows;
}

long ContactListDataSource::numberOfChildren(const platform::OutlineItem& item) const {
    if (!item) {
        return _entityRoot ? static_cast<long>(_entityRoot->entities().size()) : 0;
    }
    if (auto group = entityOf(item); group && group->type() == OVEntity::typeGroup) {
        return static_cast<long>(group->entities().size());
    }
    return 0;
}

platform::OutlineItem ContactListDataSource::child(long index, const platform::OutlineItem& item) {
    const std::shared_ptr<OVEntity>* parent = nullptr;
    ParentRows* rows = parentRows(item, parent);
    if (!rows) {
        return nullptr;
    }
    const auto& shown = (*parent)->entities();
    if (index < 0 || index >= static_cast<long>(shown.size())) {
        return nullptr;
    }
    const auto at = static_cast<std::size_t>(index);
    // Matched again when the parent was not matched in this rebuild, or its children changed
    // since (a reload between rebuilds).
    if (rows->generation != _generation || rows->parent != *parent ||
        rows->rows.size() != shown.size() || rows->rows[at].entity != shown[at].get()) {
        matchRows(*rows, *parent, shown);
    }
    return rows->rows[at].item;
}

bool ContactListDataSource::isGroupRow(const platform::OutlineItem& item) const {
    auto group = entityOf(item);
    return _options.treeViewMode && group && group->type() == OVEntity::typeGroup;
}

platform::Value ContactListDataSource::objectValue(platform::TableColumn* column,
                                                   const platform::OutlineItem& item) const {
    if (!column || column->identifier() != "name") {
        return {};
    }
    if (auto group = entityOf(item)) {
        if (group == _editingItem) {
            return group->displayName(); // renamed as it is, without the count
        }
        const std::string name = shownGroupName(*group);
        const auto shown = group->entities().size();
        const auto all = group->entitiesAll().size();
        if (all > 0 && !_options.showOfflineContacts && _chatsPossible && _chatsPossible()) {
            return name + " (" + std::to_string(shown) + "/" + std::to_string(all) + ")";
        }
        return name + " (" + std::to_string(all) + ")";
    }
    if (auto row = std::dynamic_pointer_cast<ContactWithGroup>(item)) {
        return row->contact()->displayName();
    }
    return {};
}

// Cells and heights.

std::shared_ptr<platform::Cell> ContactListDataSource::cell(platform::TableColumn* column,
                                                            const platform::OutlineItem& item) {
    if (!column) {
        return nullptr;
    }
    if (auto group = entityOf(item)) {
        auto cell = std::make_shared<ContactGroupCell>();
        cell->setGroupName(shownGroupName(*group));
        cell->setGroupItems(static_cast<int>(group->entities().size()));
        cell->setTotalNum(static_cast<int>(group->entitiesAll().size()));
        cell->setShowTotal(!_options.showOfflineContacts);
        cell->setEditable(true);
        cell->setSelectable(true);
        cell->setLineBreakMode(platform::LineBreakMode::ByTruncatingTail);
        return cell;
    }
    auto cell = std::make_shared<ContactCell>();
    cell->setDelegate(&_cells);
    cell->setType(item && item == _expandedItem ? ContactCell::extendedType
                  : _options.condensedView      ? ContactCell::condensedType
                                                : ContactCell::normalType);
    cell->setContact(item);
    return cell;
}

void ContactListDataSource::willDisplayCell(platform::OutlineView& outlineView,
                                            platform::Cell& cell,
                                            const platform::OutlineItem& item) const {
    if (auto* contactCell = dynamic_cast<ContactCell*>(&cell)) {
        const long row = outlineView.rowForItem(item);
        contactCell->setDisplayButtons(row >= 0 && row == _outline.mouseOverRow());
    }
}

double ContactListDataSource::rowHeight(platform::OutlineView& outlineView,
                                        const platform::OutlineItem& item) {
    if (entityOf(item)) {
        return outlineView.rowHeight() - 10;
    }
    if (item && item == _expandedItem) {
        ContactCell cell;
        cell.setDelegate(&_cells);
        cell.setType(ContactCell::extendedType);
        cell.setContact(item);
        return cell.minSize().height;
    }
    return _options.condensedView ? 25.0 : 35.0;
}

bool ContactListDataSource::shouldDisplaySeparator(const platform::OutlineItem& rowItem) const {
    if (!_options.treeViewMode || _searchSession) {
        return true;
    }
    const long row = _outline.rowForItem(rowItem);
    if (row < 0 || row + 1 >= _outline.numberOfRows()) {
        return true;
    }
    return _outline.levelForRow(row + 1) != 0;
}
