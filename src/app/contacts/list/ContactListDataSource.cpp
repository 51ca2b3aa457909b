#include "app/contacts/list/ContactListDataSource.h"

#include "app/base/ContactWithGroup.h"
#include "app/contacts/ContactGroupCell.h"
#include "app/contacts/list/ContactListQuery.h"
#include "app/contacts/list/ContactListViewOptions.h"
#include "platform/kit/TableColumn.h"
#include "support/Localization.h"
#include "widgets/QXOutlineView.h"

#include <algorithm>

namespace {

std::shared_ptr<OVEntity> entityOf(const platform::OutlineItem& item) {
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
    stopSearch();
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
    // A filtered list always includes offline contacts.
    sortAndFilter(order, _options.showOfflineContacts || !text.empty());

    // A row whose contact and group are still the same objects keeps its item (so the outline
    // keeps its selection and nothing is made again); the old items not taken stay alive
    // until the outline has let go of them. The entities stay observed across the rebuild;
    // those the new rows no longer show are let go after it.
    _previousItems = std::move(_cgDictionary);
    _cgDictionary.clear();
    // Sized once for the rows to come, so that no table is rehashed while they are asked for.
    std::size_t rows = 0;
    for (const auto& entity : _entityRoot->entities()) {
        rows += 1 + (entity->type() == OVEntity::typeGroup ? entity->entities().size() : 0);
    }
    _cgDictionary.reserve(rows);
    _observed.reserve(rows + 1);
    ++_generation;
    _observed.insert_or_assign(_entityRoot.get(), Observed{_entityRoot, _generation});
    _outline.reloadData();
    _previousItems.clear();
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

std::size_t ContactListDataSource::ItemKeyHash::operator()(const ItemKey& key) const noexcept {
    const std::size_t id = std::hash<long long>{}(key.id);
    const std::size_t parent = std::hash<long long>{}(key.parent);
    return (id * 0x9E3779B97F4A7C15ULL) ^ (parent + (key.group ? 0x632BE59BD9B4E019ULL : 0));
}

void ContactListDataSource::observe(const std::shared_ptr<OVEntity>& entity) {
    if (!entity) {
        return;
    }
    auto [it, added] = _observed.try_emplace(entity.get(), Observed{entity, _generation});
    if (!added) {
        it->second.generation = _generation;
        if (it->second.entity.lock() == entity) {
            return;
        }
        it->second.entity = entity; // an entity that died left its address to this one
    }
    entity->addObserver(&_observer);
}

void ContactListDataSource::forgetUnshownEntities() {
    for (auto it = _observed.begin(); it != _observed.end();) {
        if (it->second.generation == _generation) {
            ++it;
            continue;
        }
        if (auto entity = it->second.entity.lock()) {
            entity->removeObserver(&_observer);
        }
        it = _observed.erase(it);
    }
}

void ContactListDataSource::forgetRowItems() {
    for (const auto& [address, observed] : _observed) {
        if (auto entity = observed.entity.lock()) {
            entity->removeObserver(&_observer);
        }
    }
    _observed.clear();
    _cgDictionary.clear();
    _previousItems.clear();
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
    const auto cached = _cgDictionary.find(ItemKey{group->uniqueId(), 0, true});
    return cached != _cgDictionary.end() ? cached->second : platform::OutlineItem(group);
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
    const ItemKey key{contact->uniqueId(), parent->uniqueId(), false};
    if (auto previous = _previousItems.find(key); previous != _previousItems.end()) {
        const auto* kept = dynamic_cast<const ContactWithGroup*>(previous->second.get());
        if (kept && kept->contact() == contact && kept->group() == parent &&
            !_cgDictionary.contains(key)) {
            auto row = std::static_pointer_cast<ContactWithGroup>(previous->second);
            _cgDictionary.insert(_previousItems.extract(previous));
            observe(contact);
            return row;
        }
    }
    auto& cached = _cgDictionary[key];
    auto row = std::dynamic_pointer_cast<ContactWithGroup>(cached);
    if (!row) {
        row = std::make_shared<ContactWithGroup>(contact, parent);
        cached = row;
        observe(contact);
        // The extended row follows its contact onto the new item.
        if (_expandedItem && _expandedItem->contact() == contact &&
            (_expandedItem->group() == parent || _expandedItem->group()->uniqueId() < 0 ||
             parent->uniqueId() < 0)) {
            _expandedItem = row;
        }
    }
    return row;
}

platform::OutlineItem ContactListDataSource::groupItem(const std::shared_ptr<OVEntity>& group) {
    auto& cached = _cgDictionary[ItemKey{group->uniqueId(), 0, true}];
    if (!cached) {
        cached = group;
        observe(group);
    }
    return cached;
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
