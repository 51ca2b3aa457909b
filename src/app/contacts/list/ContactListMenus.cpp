/*
 * Builds a contact list's three menus from the outline's rows. The constructor makes an empty
 * context menu, sets this object as its delegate and installs it on the outline; the destructor
 * undoes both. The Actions and Contacts menus are filled only when their handlers are called. Rows
 * become entities through entitiesOfRows, and fillContactMenu hands them to the configuration's
 * operations in a fixed order: call, IM, SMS, edit. Every handler reads the `_canEdit` predicate
 * and the main window's sheet at the moment it runs, so the menus follow the list's current state
 * rather than a cached one.
 */
#include "app/contacts/list/ContactListMenus.h"

#include "app/base/ContactWithGroup.h"
#include "app/base/Features.h"
#include "app/contacts/list/ContactListDataSource.h"
#include "app/contacts/list/ContactListOperations.h"
#include "app/contacts/list/ContactListSheets.h"
#include "app/contacts/list/ContactListViewOptions.h"
#include "engine/OVConnectService.h"
#include "engine/PhoneService.h"
#include "platform/kit/Application.h"
#include "platform/kit/Event.h"
#include "platform/kit/MenuItem.h"
#include "support/Localization.h"
#include "support/MenuExtensions.h"
#include "widgets/QXOutlineView.h"

#include <algorithm>

namespace {

// Maps a flag to the check mark of a view-option item.
platform::CellStateValue state(bool on) {
    return on ? platform::OnState : platform::OffState;
}

// Compares each item's action string exactly. It is used to leave out an import or export item
// when the application already put its own in the menu.
bool hasItemWithAction(const platform::Menu& menu, std::string_view action) {
    const auto& items = menu.itemArray();
    return std::any_of(items.begin(), items.end(),
                       [&](const auto& item) { return item->action() == action; });
}

} // namespace

ContactListMenus::ContactListMenus(std::shared_ptr<PhoneService> phone, QXOutlineView& outline,
                                   ContactListDataSource& rows,
                                   const ContactListViewOptions& options,
                                   platform::ActionTarget& target,
                                   const ContactListConfiguration& configuration,
                                   std::function<bool()> canEdit)
    : _phoneService(std::move(phone)), _outline(outline), _rows(rows), _options(options),
      _target(target), _config(configuration), _canEdit(std::move(canEdit)),
      _contextMenu(std::make_shared<platform::Menu>("")) {
    _contextMenu->setDelegate(this);
    _outline.setMenu(_contextMenu);
}

ContactListMenus::~ContactListMenus() {
    // The delegate is cleared before the menu is detached, so the menu keeps no pointer to this
    // object once it is gone.
    _contextMenu->setDelegate(nullptr);
    _outline.setMenu(nullptr);
}

// Goes through the rows in the index set's order. A contact row is unwrapped to its contact, and a
// group row, which is an entity itself, is taken as it is. Any other item is skipped, so the
// result can be shorter than the index set, and it is empty for an empty set.
std::vector<std::shared_ptr<OVEntity>>
ContactListMenus::entitiesOfRows(const platform::IndexSet& rows) const {
    std::vector<std::shared_ptr<OVEntity>> entities;
    for (const long row : rows) {
        const auto item = _outline.itemAtRow(row);
        if (auto contactRow = std::dynamic_pointer_cast<ContactWithGroup>(item)) {
            entities.push_back(contactRow->contact());
        } else if (auto group = std::dynamic_pointer_cast<OVEntity>(item)) {
            entities.push_back(group);
        }
    }
    return entities;
}

void ContactListMenus::fillContactMenu(platform::Menu& menu,
                                       const std::vector<std::shared_ptr<OVEntity>>& entities) {
    // The builders take a shared pointer, so the menu passed in must already be owned by one.
    auto shared = menu.shared_from_this();
    auto& operations = *_config.operations;
    operations.callMenuForContacts(entities, shared);
    operations.IMMenuForContacts(entities, shared);
    operations.SMSMenuForContacts(entities, shared);
    operations.editMenuForEntities(entities, shared);
    // Only the very first item is checked, so the menu never opens with a divider. Separators
    // further down stay.
    if (menu.numberOfItems() > 0 && menu.itemAtIndex(0)->isSeparatorItem()) {
        menu.removeItemAtIndex(0);
    }
}

// The context menu.

long ContactListMenus::clickedRow() const {
    // For a right mouse press in the outline's window, the press point is converted into the
    // outline's coordinates. Any other opening event falls back to the row under the hovering
    // mouse.
    if (const platform::Event* event = platform::Application::sharedApplication().currentEvent();
        event && event->type() == platform::EventType::RightMouseDown &&
        event->window() == _outline.window()) {
        return _outline.rowAtPoint(
            _outline.convertPointFromView(event->locationInWindow(), nullptr));
    }
    return _outline.mouseOverRow();
}

void ContactListMenus::menuNeedsUpdate(platform::Menu& menu) {
    // The delegate can be asked about menus other than its own context menu; those are left
    // untouched.
    if (&menu != _contextMenu.get()) {
        return;
    }
    // An in-place rename is ended before the menu is rebuilt, so no field editor stays open under
    // the menu.
    _outline.abortEditing();
    _rows.setEditingItem(nullptr);
    // The menu is emptied before the early returns below, so a refused menu opens empty instead of
    // showing the previous contents.
    OrvantaExtensions::removeAllItems(menu);
    const long mouseRow = clickedRow();
    // A negative row means no row lies under the point.
    if (!_canEdit() || mainWindowHasSheet() || mouseRow < 0) {
        return;
    }
    if (_config.gestures ==
        ContactListConfiguration::Gestures::clickExtendsDoubleClickActsOnPrimaryAddresses) {
        // The selection is left as it is: the menu is for the selection when the row under
        // the mouse is in it, else for that row alone, and offers nothing with no selection.
        const auto& selected = _outline.selectedRowIndexes();
        if (!selected.empty()) {
            // With rows 2 and 3 selected, a right click on row 3 gives a menu for rows 2 and 3,
            // and one on row 5 gives a menu for row 5 alone. With nothing selected, the menu stays
            // empty even over row 5.
            fillContactMenu(menu, entitiesOfRows(selected.count(mouseRow)
                                                     ? selected
                                                     : platform::IndexSet{mouseRow}));
        }
        return;
    }
    // A right click inside the selection acts on the whole selection; elsewhere it selects the
    // row under the mouse and acts on it (a group's menu, with Rename and Delete, included).
    if (!_outline.selectedRowIndexes().count(mouseRow)) {
        // Replaces the selection with the clicked row, so the menu and the visible selection
        // agree.
        _outline.selectRowIndexes(platform::IndexSet{mouseRow}, false);
    }
    fillContactMenu(menu, entitiesOfRows(_outline.selectedRowIndexes()));
}

// The Actions menu.

void ContactListMenus::remoteMenuNeedsUpdate(platform::Menu& menu) {
    OrvantaExtensions::removeAllItems(menu);
    const auto& selected = _outline.selectedRowIndexes();
    // Unlike the context menu, this menu follows only the selection, with no mouse row involved.
    if (!_canEdit() || mainWindowHasSheet() || selected.empty()) {
        return;
    }
    fillContactMenu(menu, entitiesOfRows(selected));
}

// The Contacts menu.

std::shared_ptr<platform::MenuItem> ContactListMenus::addItem(platform::Menu& menu,
                                                              const char* key,
                                                              const char* english,
                                                              std::string action) {
    return OrvantaExtensions::addItemWithTitle(menu, QXLS(key, english), &_target,
                                               std::move(action), "");
}

void ContactListMenus::contactMenuNeedsUpdate(platform::Menu& menu) {
    // The application has emptied the menu and put its own import and export commands first;
    // the list adds its commands and view options after them.
    if (mainWindowHasSheet()) {
        return;
    }
    // The count of the application's own items. The disabling loop below starts after them, so
    // those items stay usable without the right to edit.
    const auto first = menu.numberOfItems();
    if (first > 0) {
        // The divider is added only when the application's items are above it.
        menu.addItem(platform::MenuItem::separatorItem());
    }
    addListCommands(menu);
    menu.addItem(platform::MenuItem::separatorItem());
    addAccountCommands(menu);
    addViewOptions(menu);
    if (_options.treeViewMode) {
        menu.addItem(platform::MenuItem::separatorItem());
        addExpandCollapse(menu);
    }
    // Without the right to edit, the list's items are there but none can be chosen.
    const bool editable = _canEdit();
    // Automatic enabling is turned off when editing is not allowed; otherwise the menu could
    // enable the items again after they are disabled by hand.
    menu.setAutoenablesItems(editable);
    if (!editable) {
        for (auto index = first; index < menu.numberOfItems(); ++index) {
            menu.itemAtIndex(index)->setEnabled(false);
        }
    }
}

void ContactListMenus::addListCommands(platform::Menu& menu) {
    addItem(menu, "msg.menuitem.tree.newgroup", "New Group", "contextNewGroup:");
    addItem(menu, "msg.menuitem.tree.addcontact", "Add Contact", "addContact:");
    addSelectedGroupCommands(menu);
}

void ContactListMenus::addSelectedGroupCommands(platform::Menu& menu) {
    // The selected group can be renamed or deleted from here as from its own menu.
    const auto selection = entitiesOfRows(_outline.selectedRowIndexes());
    // Only a single selected group that is not read-only gets Rename and Delete.
    if (selection.size() != 1 || selection.front()->type() != OVEntity::typeGroup ||
        selection.front()->isReadOnly()) {
        return;
    }
    // Where the fallback group keeps its name, it is not offered for renaming or deleting.
    if (_config.groupNames == ContactListConfiguration::GroupNames::unlikeAnyRowKeepingFallback &&
        selection.front()->displayName() == QXLS("msg.phone.fallback_group", "Other Contacts")) {
        return;
    }
    // The group travels with each item as its value, so the action knows which group to act on.
    const platform::Value group(std::static_pointer_cast<platform::Object>(selection.front()));
    // These items target the operations' group-command object, not the list's target.
    auto& operations = _config.operations->groupCommandsTarget();
    OrvantaExtensions::addItemWithTitle(menu,
                                        QXLS("msg.contextmenuitem.renamegroup", "Rename Group"),
                                        &operations, "renameItems:", "", group);
    OrvantaExtensions::addItemWithTitle(menu,
                                        QXLS("msg.contextmenuitem.deletegroup", "Delete Group"),
                                        &operations, "deleteItems:", "", group);
}

void ContactListMenus::addAccountCommands(platform::Menu& menu) {
    bool accountItems = false;
    if (featureOn("connectServiceEnabled")) {
        // While not connected, Find Contacts is still shown but is disabled and carries no action.
        const auto connect = _phoneService ? _phoneService->getConnectService() : nullptr;
        const bool connected = connect && connect->isConnected();
        auto item = addItem(menu, "msg.menuitem.tree.findFriends", "Find Contacts...",
                            connected ? "contextFindFriends:" : "");
        item->setEnabled(connected);
        accountItems = true;
    }
    // The check is for the application's action name, not the list's own `contextImportContacts:`.
    if (featureOn("contactImportEnabled") && !hasItemWithAction(menu, "importContacts:")) {
        addItem(menu, "msg.menuitem.tree.import", "Import Contacts", "contextImportContacts:");
        accountItems = true;
    }
    if (featureOn("contactExportEnabled") && !hasItemWithAction(menu, "exportContacts:")) {
        addItem(menu, "msg.menuitem.tree.export", "Export Contacts", "contextExportContacts:");
        accountItems = true;
    }
    if (accountItems) {
        menu.addItem(platform::MenuItem::separatorItem());
    }
}

void ContactListMenus::addViewOptions(platform::Menu& menu) {
    // Presence controls both the offline filter and the two sort items.
    const bool presence = featureOn("presenceEnabled");
    if (presence) {
        addItem(menu, "msg.menuitem.tree.showoffline", "Show Offline Contacts",
                "contextFilterShowOffline:")
            ->setState(state(_options.showOfflineContacts));
    }
    addItem(menu, "msg.menuitem.tree.showgroups", "Show Groups", "contextFilterShowGroups:")
        ->setState(state(_options.treeViewMode));
    menu.addItem(platform::MenuItem::separatorItem());
    // The two list items are exclusive: when condensedView is true, only Minimum list is checked.
    addItem(menu, "msg.menuitem.tree.minlist", "Minimum list", "contextFilterShowMinimum:")
        ->setState(state(_options.condensedView));
    addItem(menu, "msg.menuitem.tree.expandedlist", "Expanded list", "contextFilterShowExpanded:")
        ->setState(state(!_options.condensedView));
    if (presence) {
        menu.addItem(platform::MenuItem::separatorItem());
        addItem(menu, "msg.menuitem.tree.sortbyname", "Sort by Name", "contextFilterSortByName:")
            ->setState(state(!_options.sortByPresence));
        addItem(menu, "msg.menuitem.tree.sortbyonline", "Sort by Online Status",
                "contextFilterSortyByStatus:")
            ->setState(state(_options.sortByPresence));
    }
}

void ContactListMenus::addExpandCollapse(platform::Menu& menu) {
    // Each top group sets exactly one of the two flags. A mix of expanded and collapsed groups
    // shows both items, and no groups shows neither.
    bool anyExpanded = false;
    bool anyCollapsed = false;
    for (const auto& group : _rows.topGroups()) {
        (_outline.isItemExpanded(group) ? anyExpanded : anyCollapsed) = true;
    }
    if (anyExpanded) {
        addItem(menu, "msg.menuitem.tree.collapseGroups", "Collapse All Groups",
                "contextCollapseGroups:");
    }
    if (anyCollapsed) {
        addItem(menu, "msg.menuitem.tree.expandGroups", "Expand All Groups",
                "contextExpandGroups:");
    }
}
