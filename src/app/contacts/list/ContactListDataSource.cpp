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

namespace {

// A group's entity; null for a contact's row. Contact rows, nearly every item, are told by
// their type alone: a failing cast would search their class hierarchy on every question.
std::shared_ptr<OVEntity> entityOf(const platform::OutlineItem& item) {
    if (!item || typeid(*item) == typeid(ContactWithGroup)) {
        return nullptr;
    }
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
    // Sized once for the rows to come, so that no table is rehashed while they are asked for.
    std::size_t rows = 0;
    for (const auto& entity : _entityRoot->entities()) {
        rows += 1 + (entity->type() == OVEntity::typeGroup ? entity->entities().size() : 0);
    }
    _items.reserve(std::max(rows, _items.size()));
    _observed.reserve(rows + 1);
    ++_generation;
    auto* root = _observed.insert(_entityRoot.get()).first;
    root->entity = _entityRoot;
    root->generation = _generation;
    _outline.reloadData();
    _items.sweep([this](const ItemEntry& entry) { return entry.generation == _generation; });
    _replacedItems.clear();
    forgetUnshownEntities();
    forgetEndedRename();
    _outline.setNeedsDisplay(true);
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

long long addressKey(const OVEntity* entity) {
    return static_cast<long long>(reinterpret_cast<std::uintptr_t>(entity));
}

} // namespace

std::size_t ContactListDataSource::ItemKeyHash::operator()(const ItemKey& key) const noexcept {
    return mixed(static_cast<std::uint64_t>(key.id) * 0x9E3779B97F4A7C15ULL ^
                 static_cast<std::uint64_t>(key.parent));
}

std::size_t ContactListDataSource::AddressHash::operator()(const OVEntity* entity) const noexcept {
    return mixed(reinterpret_cast<std::uintptr_t>(entity));
}

void ContactListDataSource::observe(const std::shared_ptr<OVEntity>& entity) {
    if (!entity) {
        return;
    }
    auto [observed, added] = _observed.insert(entity.get());
    observed->generation = _generation;
    // The same control block is the same entity (the weak pointer keeps the block, so no
    // other entity can have it), found without reading the entity.
    if (!added && !observed->entity.owner_before(entity) &&
        !entity.owner_before(observed->entity)) {
        return;
    }
    observed->entity = entity; // new, or an entity that died left its address to this one
    entity->addObserver(&_observer);
}

void ContactListDataSource::forgetUnshownEntities() {
    _observed.sweep([this](const Observed& observed) {
        if (observed.generation == _generation) {
            return true;
        }
        if (auto entity = observed.entity.lock()) {
            entity->removeObserver(&_observer);
        }
        return false;
    });
}

void ContactListDataSource::forgetRowItems() {
    _observed.forEach([this](const Observed& observed) {
        if (auto entity = observed.entity.lock()) {
            entity->removeObserver(&_observer);
        }
    });
    _observed.clear();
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
    const auto* cached = _items.find(ItemKey{group->uniqueId(), 0});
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
ContactListDataSource::rowItem(const std::shared_ptr<OVEntity>& contact,
                               const std::shared_ptr<OVEntity>& parent) {
    // A search makes its root again each time it runs: under one, a contact keeps its row
    // from one search to the next (and with it the outline's selection), as its extended row
    // does.
    const bool searchRoot = parent->uniqueId() < 0;
    auto [entry, added] = _items.insert(
        ItemKey{addressKey(contact.get()), searchRoot ? -1 : addressKey(parent.get())});
    if (!added && entry->item) {
        // Handed out already in this rebuild, or the last one's row of the same contact in
        // the same group (or search).
        auto row = std::static_pointer_cast<ContactWithGroup>(entry->item);
        if (entry->generation != _generation) {
            entry->generation = _generation;
            observe(contact);
            row->setGroup(parent);
        }
        return row;
    }
    auto row = std::make_shared<ContactWithGroup>(contact, parent);
    entry->item = row;
    entry->generation = _generation;
    observe(contact);
    // The extended row follows its contact onto the new item.
    if (_expandedItem && _expandedItem->contact() == contact &&
        (_expandedItem->group() == parent || _expandedItem->group()->uniqueId() < 0 ||
         parent->uniqueId() < 0)) {
        _expandedItem = row;
    }
    return row;
}

platform::OutlineItem ContactListDataSource::groupItem(const std::shared_ptr<OVEntity>& group) {
    auto* entry = _items.insert(ItemKey{group->uniqueId(), 0}).first;
    if (entry->generation != _generation || !entry->item) {
        if (entry->item) {
            _replacedItems.push_back(std::move(entry->item));
        }
        entry->item = group;
        entry->generation = _generation;
        observe(group);
    }
    return entry->item;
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
    if (!item) {
        if (!_entityRoot || index < 0 ||
            index >= static_cast<long>(_entityRoot->entities().size())) {
            return nullptr;
        }
        const auto& entity = _entityRoot->entities()[static_cast<std::size_t>(index)];
        if (entity->type() == OVEntity::typeGroup) {
            return groupItem(entity);
        }
        return rowItem(entity, _entityRoot);
    }
    auto group = entityOf(item);
    if (!group || index < 0 || index >= static_cast<long>(group->entities().size())) {
        return nullptr;
    }
    return rowItem(group->entities()[static_cast<std::size_t>(index)], group);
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
