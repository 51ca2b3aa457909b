#include "app/contacts/ContactListController.h"

#include "app/base/ContactWithGroup.h"
#include "app/base/Hub.h"
#include "app/base/SheetsTracker.h"
#include "app/contacts/ContactEditorController.h"
#include "app/contacts/ContactImportWindowController.h"
#include "app/contacts/list/ContactListCellButtons.h"
#include "app/contacts/list/ContactListClicks.h"
#include "app/contacts/list/ContactListDataSource.h"
#include "app/contacts/list/ContactListDragDrop.h"
#include "app/contacts/list/ContactListGroupChat.h"
#include "app/contacts/list/ContactListMenus.h"
#include "app/contacts/list/ContactListQuery.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Button.h"
#include "platform/kit/Control.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "support/Notifications.h"

#include <algorithm>

namespace {

ContactListController*& sharedInstance() {
    static ContactListController* controller = nullptr;
    return controller;
}

constexpr double kFilterHeight = 24;

const platform::Value& brandContactList() {
    static const platform::Value none;
    if (hub::exists()) {
        return hub::brand()["ContactList"];
    }
    return none;
}

std::shared_ptr<OVEntity> entityOf(const platform::OutlineItem& item) {
    return std::dynamic_pointer_cast<OVEntity>(item);
}

} // namespace

ContactListController* ContactListController::sharedController() {
    return sharedInstance();
}

// A redraw that keeps the rows current while a burst settles comes on the next pass.
ContactListController::ContactListController(std::shared_ptr<PhoneService> phone,
                                             ContactListConfiguration configuration)
    : _phoneService(std::move(phone)), _config(std::move(configuration)),
      _refresh(*this, _config.refreshDelay,
               _config.refresh == ContactListConfiguration::Refresh::redrawThenSettle
                   ? 0.0
                   : _config.refreshDelay) {
    if (_phoneService) {
        _contactManager = _phoneService->getContactManager();
        _presenceService = _phoneService->getPresenceService();
        _contactManager->setDelegate(this);
        _presenceService->setDelegate(this);
    }
    buildView();
    if (_config.editing == ContactListConfiguration::Editing::whileAddressBookAccountEnabled) {
        _bookAccount = std::make_unique<ContactListBookAccount>(
            _phoneService, static_cast<ContactListBookAccountDelegate&>(*this));
    }
    editingRightChanged();
    sharedInstance() = this;
}

ContactListController::~ContactListController() {
    SheetsTracker::sharedController().closeSheetsForCreator(this);
    _menus.reset();
    detach();
    _contactOutlineView->setDataSource(nullptr);
    _contactOutlineView->setDelegate(nullptr);
    if (sharedInstance() == this) {
        sharedInstance() = nullptr;
    }
}

// Building.

void ContactListController::buildView() {
    _view = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 260));
    _view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    // With an add-contact button the filter leaves it room on its right.
    const double filterWidth = _config.addContactButton ? 312 - kFilterHeight : 312;
    _filterTextBox = platform::make<platform::TextField>(
        platform::Rect(4, 260 - kFilterHeight + 2, filterWidth, kFilterHeight - 4));
    _filterTextBox->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    _filterTextBox->setPlaceholderString("Search contacts");
    _view->addSubview(_filterTextBox);
    _contactOutlineView = platform::make<QXOutlineView>(platform::Rect(0, 0, 320, 236));
    // The tag by which the main window's Actions menu knows the focused list is this one.
    _contactOutlineView->setTag(kContactListTag);
    // The collaborators answer the outline's questions from the moment it has a data source.
    buildCollaborators();
    buildOutline();
    buildNoMatchLabel();
    if (_config.addContactButton) {
        buildAddContactButton();
    }
    _contactOutlineView->awake();
    _contactOutlineView->setTrackMouseOver(true);
    _contactOutlineView->registerForDraggedTypes(
        {std::string(QXDragDropContactType), std::string(kFileNamesPboardType)});
    // Rows dragged out offer other programs whatever they do with a drop (cards and text).
    _contactOutlineView->setDraggingSourceOperationMask(platform::DragOperationEvery, false);
    observeNotifications();
}

void ContactListController::buildOutline() {
    _scrollView =
        std::make_shared<platform::ScrollView>(platform::Rect(0, 0, 320, 260 - kFilterHeight));
    _scrollView->setHasVerticalScroller(true);
    _scrollView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    auto column = std::make_shared<platform::TableColumn>("name");
    column->setWidth(320);
    _contactOutlineView->addTableColumn(column);
    _contactOutlineView->setOutlineTableColumn(column.get());
    _contactOutlineView->setHeaderView(nullptr);
    // The rows follow the list's width when the window is resized.
    _contactOutlineView->setColumnAutoresizingStyle(
        platform::TableViewColumnAutoresizingStyle::LastColumnOnlyAutoresizingStyle);
    _contactOutlineView->setIntercellSpacing({0, 0});
    _contactOutlineView->setAllowsMultipleSelection(true);
    _contactOutlineView->setRowHeight(ContactCell::minSizeForType(ContactCell::normalType).height);
    _contactOutlineView->setDataSource(this);
    _contactOutlineView->setDelegate(this);
    _contactOutlineView->setTarget(this);
    _contactOutlineView->setAction("rowClick:");
    _contactOutlineView->setDoubleAction("rowDoubleClick:");
    _scrollView->setDocumentView(_contactOutlineView);
    _view->addSubview(_scrollView);
}

void ContactListController::buildNoMatchLabel() {
    _noMatchLabel = platform::TextField::labelWithString(
        "", platform::Rect(8, 260 - kFilterHeight - 40, 304, 32));
    _noMatchLabel->setAlignment(platform::TextAlignment::Center);
    _noMatchLabel->setTextColor(platform::Color(0.4, 0.4, 0.4, 1));
    _noMatchLabel->cell()->setWraps(true);
    _noMatchLabel->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    _noMatchLabel->setHidden(true);
    _view->addSubview(_noMatchLabel);
}

void ContactListController::buildAddContactButton() {
    _addNewContactButton = platform::make<platform::Button>(
        platform::Rect(320 - kFilterHeight, 260 - kFilterHeight + 2, kFilterHeight - 4,
                       kFilterHeight - 4));
    _addNewContactButton->setTitle("+");
    _addNewContactButton->setToolTip(QXLS("msg.menuitem.tree.addcontact", "Add Contact"));
    _addNewContactButton->setAutoresizingMask(platform::ViewMinXMargin | platform::ViewMinYMargin);
    _addNewContactButton->setTarget(this);
    _addNewContactButton->setAction("addContact:");
    _view->addSubview(_addNewContactButton);
}

void ContactListController::buildCollaborators() {
    ContactImportWindowController::install();
    auto& outline = *_contactOutlineView;
    _query = _config.makeQuery(_contactManager);
    _dataSource = std::make_unique<ContactListDataSource>(
        *_query, _options, outline, static_cast<OVEntityObserver&>(*this),
        static_cast<ContactCellDelegate&>(*this), [phone = _phoneService] {
            return phone && phone->getIMService()->newIMAllowed();
        });
    _buttons = std::make_unique<ContactListCellButtons>(_phoneService, outline, _config);
    _clicks = std::make_unique<ContactListClicks>(_phoneService, outline, *_dataSource, *_buttons,
                                                  _config);
    _menus =
        std::make_unique<ContactListMenus>(_phoneService, outline, *_dataSource, _options, *this,
                                           _config, [this] { return canAddOrEditContact(); });
    _groups = std::make_unique<ContactListGroups>(
        _contactManager, outline, *_dataSource, *this, this,
        static_cast<ContactListGroupsDelegate&>(*this), _config.groupNames);
    _groupChat = std::make_unique<ContactListGroupChat>(_phoneService, outline, *this, this);
    _dragDrop =
        std::make_unique<ContactListDragDrop>(_contactManager, outline, *_dataSource, *_buttons,
                                              *_view, *this, this, *_config.operations);
}

void ContactListController::observeNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, "PhoneServiceStarted", nullptr,
                       [this](const platform::Notification&) { startListening(); });
    center.addObserver(this, platform::ControlTextDidChangeNotification, _filterTextBox.get(),
                       [this](const platform::Notification&) { filterChanged(); });
    center.addObserver(
        this, ContactAddNewNotification, nullptr,
        [this](const platform::Notification& notification) { addingNewContact(notification); });
    center.addObserver(this, platform::ControlTextDidChangeNotification,
                       &_groups->newGroupTextField(),
                       [this](const platform::Notification&) { textChanged(); });
    center.addObserver(this, ContextMenuUpdateContactList, nullptr,
                       [this](const platform::Notification& notification) {
                           if (auto menu = std::dynamic_pointer_cast<platform::Menu>(
                                   notification.userInfo[ContextMenu].object())) {
                               remoteMenuNeedsUpdate(*menu);
                           }
                       });
    center.addObserver(this, MenuUpdateContactList, nullptr,
                       [this](const platform::Notification& notification) {
                           if (auto menu = std::dynamic_pointer_cast<platform::Menu>(
                                   notification.userInfo[ContextMenu].object())) {
                               contactMenuNeedsUpdate(*menu);
                           }
                       });
    center.addObserver(this, ApplicationShutdownNotification, nullptr,
                       [this](const platform::Notification&) { abortEditing(); });
    center.addObserver(this, ContextGroupChat, nullptr,
                       [this](const platform::Notification& notification) {
                           contextGroupChatRequest(notification);
                       });
}

// The actions.

const ActionTable<ContactListController>& ContactListController::actions() {
    using C = ContactListController;
    const auto app = [](void (*command)(platform::Object*)) {
        return [command](C&, platform::Object*) { command(nullptr); };
    };
    static const ActionTable<C> table{
        {"rowClick:", &C::rowClick},
        {"rowDoubleClick:", &C::rowDoubleClick},
        {"contextNewGroup:", &C::contextNewGroup},
        {"addContact:", &C::addContact},
        {"contextFindFriends:", app(&hub::findFriends)},
        {"contextImportContacts:", app(&hub::importContacts)},
        {"contextExportContacts:", app(&hub::exportContacts)},
        {"contextFilterShowOffline:", &C::contextFilterShowOffline},
        {"contextFilterShowGroups:", &C::contextFilterShowGroups},
        {"contextFilterShowMinimum:", &C::contextFilterShowMinimum},
        {"contextFilterShowExpanded:", &C::contextFilterShowExpanded},
        {"contextFilterSortByName:", &C::contextFilterSortByName},
        {"contextFilterSortyByStatus:", &C::contextFilterSortByStatus},
        {"contextCollapseGroups:", &C::contextCollapseGroups},
        {"contextExpandGroups:", &C::contextExpandGroups},
        {"newGroupOK:", &C::newGroupOK},
        {"newGroupCancel:", &C::newGroupCancel},
        {"chatInvitationOK:", &C::chatInvitationOK},
        {"chatInvitationCancel:", &C::chatInvitationCancel},
        {"contextGroupChat:",
         [](C& list, platform::Object* sender) {
             list.contextGroupChat(dynamic_cast<platform::MenuItem*>(sender));
         }},
    };
    return table;
}

// Life cycle.

bool ContactListController::listSuspended() const {
    if (!_contactManager) {
        return true;
    }
    return hub::isLoggedOut() || hub::isTerminating();
}

void ContactListController::startListening() {
    _listening = true;
    _waitingForFirstUpdate = true;
    loadUserSettings();
    updateContactList();
}

void ContactListController::cleanup() {
    abortEditing();
    if (_listening) {
        saveUserSettings();
    }
    // An address-book import open for the session goes with it.
    if (ContactImportWindowController* import = ContactImportWindowController::instance()) {
        import->cancel();
    }
    detach();
}

void ContactListController::abortEditing() {
    if (_dataSource->editingItem()) {
        _contactOutlineView->abortEditing();
        _dataSource->setEditingItem(nullptr);
    }
}

void ContactListController::detach() {
    _listening = false;
    _refresh.cancelAll();
    _clicks->cancel();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    _dataSource->detach();
    if (_bookAccount) {
        _bookAccount->detach();
    }
    if (_contactManager) {
        _contactManager->removeDelegate(this);
        _presenceService->removeDelegate(this);
    }
}

void ContactListController::loadUserSettings() {
    const platform::Value& brand = brandContactList();
    _options.load(brand);
    _contactOutlineView->setIndentCorrection(
        brand[_options.treeViewMode ? "GroupIndent" : "NoGroupIndent"].intValue());
}

void ContactListController::saveUserSettings() const {
    _options.save();
}

// The rows.

void ContactListController::updateContactList() {
    if (listSuspended()) {
        return;
    }
    ++_rebuildCount;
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
    _contactOutlineView->reloadData();
    _dataSource->forgetEndedRename();
    _contactOutlineView->setNeedsDisplay(true);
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
    setExpandedItem(nullptr);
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

// View options.

void ContactListController::viewOptionsChanged() {
    updateContactList();
    synchronizeExpandCollapse();
    favouritesFollowViewOptions();
}

void ContactListController::favouritesFollowViewOptions() const {
    // The favourites show their rows as the list in use does.
    if (sharedController() == this) {
        hub::favouritesFollowContactList();
    }
}

void ContactListController::contextFilterShowGroups() {
    _contactOutlineView->deselectAll(nullptr);
    _options.treeViewMode = !_options.treeViewMode;
    _contactOutlineView->setIndentCorrection(
        brandContactList()[_options.treeViewMode ? "GroupIndent" : "NoGroupIndent"].intValue());
    if (expandedItem()) {
        setExpandedItem(nullptr);
    }
    viewOptionsChanged();
}

void ContactListController::contextFilterShowOffline() {
    _options.showOfflineContacts = !_options.showOfflineContacts;
    viewOptionsChanged();
}

void ContactListController::contextFilterSortByName() {
    _options.sortByPresence = false;
    viewOptionsChanged();
}

void ContactListController::contextFilterSortByStatus() {
    _options.sortByPresence = true;
    viewOptionsChanged();
}

void ContactListController::contextFilterShowMinimum() {
    _options.condensedView = true;
    reloadContactData();
    favouritesFollowViewOptions();
}

void ContactListController::contextFilterShowExpanded() {
    _options.condensedView = false;
    reloadContactData();
    favouritesFollowViewOptions();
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
        reloadContactData();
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

// The cells' delegate.

bool ContactListController::shouldDisplaySeparator(const platform::OutlineItem& rowItem) {
    return _dataSource->shouldDisplaySeparator(rowItem);
}

std::shared_ptr<platform::Menu> ContactListController::menuForButton(int type,
                                                                     const OVEntity& contact) {
    return _buttons->menu(type, contact);
}

// Clicks and keys.

double ContactListController::doubleClickInterval() {
    return ContactListClicks::doubleClickInterval();
}

void ContactListController::setDoubleClickInterval(double seconds) {
    ContactListClicks::setDoubleClickInterval(seconds);
}

std::string ContactListController::mailtoURL(std::string_view address) {
    return ContactListCellButtons::mailtoURL(address);
}

std::string ContactListController::webURL(std::string_view address) {
    return ContactListCellButtons::webURL(address);
}

void ContactListController::rowClick() {
    _clicks->rowClick();
}

void ContactListController::rowDoubleClick() {
    _clicks->rowDoubleClick();
}

void ContactListController::setExpandedItemAtRow(long row) {
    _clicks->setExpandedItemAtRow(row);
}

void ContactListController::performDefaultActionOnSelectedRow() {
    _clicks->performDefaultActionOnSelectedRow();
}

bool ContactListController::enterKeyPressed() {
    return _clicks->enterKeyPressed();
}

bool ContactListController::spaceKeyPressed() {
    return _clicks->spaceKeyPressed();
}

bool ContactListController::deleteKeyPressed() {
    return _clicks->deleteKeyPressed();
}

// Menus.

const std::shared_ptr<platform::Menu>& ContactListController::contextMenu() const {
    return _menus->contextMenu();
}

void ContactListController::menuNeedsUpdate(platform::Menu& menu) {
    _menus->menuNeedsUpdate(menu);
}

void ContactListController::remoteMenuNeedsUpdate(platform::Menu& menu) {
    _menus->remoteMenuNeedsUpdate(menu);
}

void ContactListController::contactMenuNeedsUpdate(platform::Menu& menu) {
    _menus->contactMenuNeedsUpdate(menu);
}

// Groups.

void ContactListController::contextNewGroup() {
    if (platform::Window* window = _view->window()) {
        window->makeKeyAndOrderFront(nullptr);
    }
    _groups->newGroup();
}

void ContactListController::newGroupOK() {
    _groups->newGroupOK();
}

void ContactListController::newGroupCancel() {
    _groups->newGroupCancel();
}

void ContactListController::sheetNewGroupDidEnd(int returnCode) {
    _groups->sheetNewGroupDidEnd(returnCode);
}

void ContactListController::textChanged() {
    _groups->textChanged();
}

void ContactListController::showGroups() {
    if (!_options.treeViewMode) {
        contextFilterShowGroups();
    }
}

void ContactListController::contextRenameGroup(const std::shared_ptr<OVEntity>& group) {
    _groups->renameGroup(group);
}

const std::shared_ptr<OVEntity>& ContactListController::editingItem() const {
    return _dataSource->editingItem();
}

bool ContactListController::outlineViewShouldEditTableColumn(platform::OutlineView&,
                                                             platform::TableColumn*,
                                                             const platform::OutlineItem& item) {
    return _groups->shouldEdit(item);
}

bool ContactListController::outlineViewSetObjectValue(platform::OutlineView&,
                                                      const platform::Value& value,
                                                      platform::TableColumn*,
                                                      const platform::OutlineItem& item) {
    return _groups->setName(value, item);
}

void ContactListController::controlTextDidEndEditing(const platform::Notification& notification) {
    if (notification.object == _contactOutlineView.get()) {
        _dataSource->setEditingItem(nullptr);
    }
}

// Group chat.

void ContactListController::contextGroupChatRequest(const platform::Notification& notification) {
    _groupChat->request(notification);
}

void ContactListController::contextGroupChat(platform::MenuItem* item) {
    _groupChat->inviteFromMenuItem(item);
}

void ContactListController::chatInvitationOK() {
    _groupChat->ok();
}

void ContactListController::chatInvitationCancel() {
    _groupChat->cancel();
}

void ContactListController::chatInvitationSheetDidEnd(int returnCode) {
    _groupChat->sheetDidEnd(returnCode);
}

platform::Panel& ContactListController::chatInvitationSheet() const {
    return _groupChat->sheet();
}

platform::TextField& ContactListController::chatInvitationCaptionTextField() const {
    return _groupChat->captionTextField();
}

platform::TextField& ContactListController::chatInvitationTextField() const {
    return _groupChat->textField();
}

// Adding a contact.

bool ContactListController::canAddOrEditContact() const {
    if (!_contactManager) {
        return false;
    }
    return !_bookAccount || _bookAccount->canAddOrEditContact();
}

void ContactListController::editingRightChanged() {
    if (_addNewContactButton) {
        _addNewContactButton->setEnabled(canAddOrEditContact());
    }
    // Rows may show what the right allows.
    if (_listening) {
        reloadContactData();
    }
}

void ContactListController::addContact() {
    if (!canAddOrEditContact()) {
        return;
    }
    // The personal address book has an editor of its own, which makes the contact on saving.
    if (_bookAccount) {
        hub::showPersonalContactEditor(nullptr);
        return;
    }
    _config.operations->addContact(*_contactManager);
}

// Drag and drop.

bool ContactListController::outlineViewWriteItems(platform::OutlineView&,
                                                  const std::vector<platform::OutlineItem>& items,
                                                  platform::Pasteboard& pasteboard) {
    return _dragDrop->writeItems(items, pasteboard);
}

platform::DragOperation
ContactListController::outlineViewValidateDrop(platform::OutlineView&, platform::DraggingInfo& info,
                                               const platform::OutlineItem& item, long) {
    return _dragDrop->validateDrop(info, item);
}

bool ContactListController::outlineViewAcceptDrop(platform::OutlineView& outlineView,
                                                  platform::DraggingInfo& info,
                                                  const platform::OutlineItem& item, long) {
    return _dragDrop->acceptDrop(outlineView, info, item);
}

std::vector<std::shared_ptr<platform::Object>> ContactListController::draggedItems() const {
    return _dragDrop->draggedItems();
}

void ContactListController::setDraggedItems(std::vector<std::shared_ptr<platform::Object>> items) {
    _dragDrop->setDraggedItems(std::move(items));
}

void ContactListController::combineContactAlertDidEnd(
    int returnCode, const std::vector<std::shared_ptr<OVEntity>>& contacts) {
    _dragDrop->combineContactAlertDidEnd(returnCode, contacts);
}

const std::shared_ptr<platform::Alert>& ContactListController::combineAlert() const {
    return _dragDrop->combineAlert();
}
