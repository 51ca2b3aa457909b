/*
 * Runs the favourites tab: a filter field over an outline that lists favourite contacts. buildView
 * makes the views, and setup(phone) connects the engine's contact, account and presence services.
 * setup(phone) also builds the list helpers (data source, cell buttons, clicks, menus and drag and
 * drop), which all share the one outline and configuration. Rows are rebuilt only after
 * startListening, which runs at setup when the engine is already up, or later on
 * PhoneServiceStarted. Engine callbacks then schedule delayed rebuilds, while filter and account
 * changes rebuild at once. cleanup and the destructor undo these registrations, and the destructor
 * also clears the shared instance pointer.
 */
#include "app/favorites/FavouritesTabViewController.h"

#include "app/base/ContactWithGroup.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SheetsTracker.h"
#include "app/contacts/CellButton.h"
#include "app/contacts/ContactListController.h"
#include "app/contacts/ContactOperations.h"
#include "app/contacts/list/ContactListCellButtons.h"
#include "app/contacts/list/ContactListClicks.h"
#include "app/contacts/list/ContactListDataSource.h"
#include "app/contacts/list/ContactListDragDrop.h"
#include "app/contacts/list/ContactListMenus.h"
#include "app/contacts/list/ContactListOperations.h"
#include "app/pab/PabContactListController.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Control.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "support/Notifications.h"

#include <algorithm>

namespace {

// The tab that setup last ran on. The destructor clears it only while it still points at that tab.
FavouritesTabViewController*& sharedInstance() {
    static FavouritesTabViewController* controller = nullptr;
    return controller;
}

// The filter row's height. The field sits 2 points inside it at y = 238 with height 20, and the
// 236-high scroll view fills the rest of the 260-high view.
constexpr double kFilterHeight = 24;

// True when any of the pasteboard's types equals type.
bool offers(const platform::Pasteboard& pasteboard, std::string_view type) {
    const auto types = pasteboard.types();
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace

// Empty text lists every contact. Otherwise the trimmed text with "%" appended is matched against
// four name fields, so " ann " becomes "ann%". Either session is then limited to favourites.
// Returns null when there is no contact manager; the second argument is ignored.
std::shared_ptr<OVSearchSession> FavouritesQuery::search(const std::string& text, bool) {
    if (!_contactManager) {
        return nullptr;
    }
    std::shared_ptr<OVSearchSession> session;
    if (text.empty()) {
        session = _contactManager->getContacts();
    } else {
        const std::string pattern = platform::trimmedWhitespace(text) + "%";
        session =
            _contactManager->createSearch({{std::string(OVField::fieldDisplayName), pattern},
                                           {std::string(OVField::fieldFirstName), pattern},
                                           {std::string(OVField::fieldLastName), pattern},
                                           {std::string(OVField::fieldOrganization), pattern}},
                                          {});
    }
    session->setIsFavourite(true);
    return session;
}

FavouritesTabViewController* FavouritesTabViewController::sharedController() {
    return sharedInstance();
}

FavouritesTabViewController::FavouritesTabViewController(std::string title)
    : FunctionTabViewController(std::move(title)) {
    buildView();
}

// ContactOperations' menu delegate is cleared before _menus is destroyed, so it never points at
// freed menus. The outline's hooks to this object are cut before it goes away.
FavouritesTabViewController::~FavouritesTabViewController() {
    SheetsTracker::sharedController().closeSheetsForCreator(this);
    cleanup();
    ContactOperations::setFavouritesMenuDelegate(nullptr);
    _menus.reset();
    _contactOutlineView->setDataSource(nullptr);
    _contactOutlineView->setDelegate(nullptr);
    _contactOutlineView->setTarget(nullptr);
    if (_accountService) {
        _accountService->removeDelegate(this);
    }
    if (_contactManager) {
        _contactManager->removeDelegate(this);
    }
    if (_presenceService) {
        _presenceService->removeDelegate(this);
    }
    if (sharedInstance() == this) {
        sharedInstance() = nullptr;
    }
}

// Building.

void FavouritesTabViewController::buildView() {
    _view = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 260));
    _view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    _filterTextBox = platform::make<platform::TextField>(
        platform::Rect(4, 260 - kFilterHeight + 2, 312, kFilterHeight - 4));
    _filterTextBox->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    _filterTextBox->setPlaceholderString(
        QXLS("msg.favorites.filter.placeholder", "Search favorites"));
    _view->addSubview(_filterTextBox);

    _contactOutlineView = platform::make<QXOutlineView>(platform::Rect(0, 0, 320, 236));
    _contactOutlineView->setTag(kOutlineTag);
    _scrollView =
        ContactListController::scrollViewForOutline(*_contactOutlineView, 260 - kFilterHeight);
    _scrollView->setDocumentView(_contactOutlineView);
    _view->addSubview(_scrollView);
}

// Uses the current phone, which may be null.
void FavouritesTabViewController::setup() {
    setup(currentPhone());
}

// Without a phone, the services stay null, the query has no manager and the outline reports no
// rows.
void FavouritesTabViewController::setup(std::shared_ptr<PhoneService> phone) {
    // Set before anything else, so the tab counts as shared even when no phone is present.
    sharedInstance() = this;
    _phoneService = std::move(phone);
    if (_phoneService) {
        _contactManager = _phoneService->getContactManager();
        _accountService = _phoneService->getAccountService();
        _presenceService = _phoneService->getPresenceService();
        _contactManager->setDelegate(this);
        _accountService->setDelegate(this);
        _presenceService->setDelegate(this);
    }

    auto& outline = *_contactOutlineView;
    _query = std::make_unique<FavouritesQuery>(_contactManager);
    _dataSource = std::make_unique<ContactListDataSource>(
        *_query, _options, outline, static_cast<OVEntityObserver&>(*this),
        static_cast<ContactCellDelegate&>(*this),
        [phone = _phoneService] { return phone && phone->getIMService()->newIMAllowed(); });
    // A single function-local static, so every instance of this tab uses the same operations
    // object.
    static ContactOperationsForList operationsInUse(&ContactOperations::inUse,
                                                    ContactOperationsForList::NewContacts::blank);
    _config = ContactListConfiguration::favouritesTab(operationsInUse);
    _buttons = std::make_unique<ContactListCellButtons>(_phoneService, outline, _config);
    _clicks = std::make_unique<ContactListClicks>(_phoneService, outline, *_dataSource, *_buttons,
                                                  _config);
    // The favourites' menus offer calls and chats whether or not contacts may be edited.
    _menus = std::make_unique<ContactListMenus>(_phoneService, outline, *_dataSource, _options,
                                                *this, _config, [] { return true; });
    // The contact menus opened here delete from the favourites' point of view.
    ContactOperations::setFavouritesMenuDelegate(_menus.get());
    _dragDrop =
        std::make_unique<ContactListDragDrop>(_contactManager, outline, *_dataSource, *_buttons,
                                              *_view, *this, this, *_config.operations);
    // Combined here, a contact stays in the groups of the one it was dropped on.
    _dragDrop->setCombinedKeepsTargetGroups(true);

    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, "PhoneServiceStarted", nullptr,
                       [this](const platform::Notification&) { startListening(); });
    center.addObserver(this, ContactChangedNotification, nullptr,
                       [this](const platform::Notification&) { updateContactList(); });
    center.addObserver(this, ContextMenuUpdateFavoriteList, nullptr,
                       [this](const platform::Notification& notification) {
                           contextMenuUpdateRequest(notification);
                       });
    center.addObserver(this, platform::ControlTextDidChangeNotification, _filterTextBox.get(),
                       [this](const platform::Notification&) { filterChanged(); });

    outline.registerForDraggedTypes({std::string(QXDragDropContactType),
                                     std::string(ContactListDragDrop::kFileNamesPboardType)});
    // Rows may be dragged out with any operation, both within the app and to other applications.
    outline.setDraggingSourceOperationMask(platform::DragOperationEvery, true);
    outline.setDraggingSourceOperationMask(platform::DragOperationEvery, false);
    outline.setDataSource(this);
    outline.setTarget(this);
    outline.setDelegate(this);
    outline.setIntercellSpacing({0, 0});
    outline.setAllowsMultipleSelection(true);
    outline.awake();
    outline.setTrackMouseOver(true);
    outline.setRowHeight(ContactCell::minSizeForType(ContactCell::normalType).height);
    // The action names are looked up in actions(), which must list every selector set here.
    outline.setAction("rowClick:");
    // startListening returns without effect until _setUp is true, so the flag is set before it may
    // be called.
    _setUp = true;
    // The tab is made once the engine runs: it has started already.
    if (engineStarted()) {
        startListening();
    }
}

// Only after setup. The double-click action is set here, so double-clicks do nothing until the
// engine runs.
void FavouritesTabViewController::startListening() {
    if (!_setUp) {
        return;
    }
    _listening = true;
    _contactOutlineView->setDoubleAction("rowDoubleClick:");
    updateContactList();
    updateData();
}

// Runs once per setup, because _setUp guards it. A later call does nothing until setup runs again.
void FavouritesTabViewController::cleanup() {
    if (!_setUp) {
        return;
    }
    _setUp = false;
    _listening = false;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    _refresh.cancelAll();
    _clicks->cancel();
    _dataSource->detach();
}

// The actions.

const ActionTable<FavouritesTabViewController>& FavouritesTabViewController::actions() {
    using C = FavouritesTabViewController;
    // Maps the selector names given to setAction and setDoubleAction onto member functions.
    static const ActionTable<C> table{
        {"rowClick:", &C::rowClick},
        {"rowDoubleClick:", &C::rowDoubleClick},
    };
    return table;
}

// The rows.

void FavouritesTabViewController::updateData() {
    if (_buttons) {
        _buttons->refreshCapabilities();
    }
}

// Copies the sort, offline and condensed choices from the main contact list, which is the
// address-book list when allow_pab is on. The favourites never show as a tree.
void FavouritesTabViewController::readViewOptions() {
    const ContactListController* list = featureOn("allow_pab")
                                            ? PabContactListController::sharedController()
                                            : ContactListController::sharedController();
    if (list) {
        _options.sortByPresence = list->sortByPresence();
        _options.showOfflineContacts = list->showOfflineContacts();
        _options.condensedView = list->condensedView();
    }
    _options.treeViewMode = false;
}

// Does nothing before listening, without a contact manager, or while the app shuts down, logs out
// or terminates. Any pending delayed refresh is cancelled, because this full rebuild covers it.
void FavouritesTabViewController::updateContactList() {
    if (!_listening || !_contactManager) {
        return;
    }
    if (hub::isForceShutDown() || hub::isLoggedOut() || hub::isTerminating()) {
        return;
    }
    _refresh.cancelAll();
    ++_rebuildCount;
    readViewOptions();
    // The text as typed: blanks alone still search (and show offline favourites).
    _dataSource->rebuild(_filterString);
}

// Engine callbacks use this instead of rebuilding at once.
void FavouritesTabViewController::updateContactListDelayed() {
    _refresh.restart(ContactListRefresh::Kind::rows);
}

// Text identical to the last filter causes no rebuild.
void FavouritesTabViewController::filterChanged() {
    const std::string text = _filterTextBox->stringValue();
    if (text == _filterString) {
        return;
    }
    _filterString = text;
    updateContactList();
}

const std::shared_ptr<ContactWithGroup>& FavouritesTabViewController::expandedItem() const {
    return _dataSource->expandedItem();
}

void FavouritesTabViewController::clearExpandedItem() {
    _dataSource->setExpandedItem(nullptr);
}

const std::shared_ptr<OVEntity>& FavouritesTabViewController::entityRoot() const {
    return _dataSource->entityRoot();
}

// Engine callbacks.

void FavouritesTabViewController::ContactsAdded(const std::vector<std::shared_ptr<OVEntity>>&) {
    updateContactListDelayed();
}

void FavouritesTabViewController::ContactsRemoved(
    const std::vector<std::shared_ptr<OVEntity>>& contacts) {
    // The expanded row is dropped when its contact is among the removed ones, so it does not point
    // at a contact that is gone.
    if (const auto& expanded = expandedItem();
        expanded &&
        std::find(contacts.begin(), contacts.end(), expanded->contact()) != contacts.end()) {
        _dataSource->replaceExpandedItem(nullptr);
    }
    updateContactListDelayed();
}

void FavouritesTabViewController::presenceUpdated(const std::string&, OVAccountProtocol,
                                                  OVPresenceStatus, const std::string&, bool) {
    updateContactListDelayed();
}

// Account changes refresh button capabilities and rebuild at once, without the delay.
void FavouritesTabViewController::accountStatusChanged(const std::shared_ptr<OVAccount>&,
                                                       OVAccountStatus) {
    updateData();
    updateContactList();
}

// The outline's data source and delegate.

long FavouritesTabViewController::outlineViewNumberOfChildrenOfItem(
    platform::OutlineView&, const platform::OutlineItem& item) {
    return _contactManager ? _dataSource->numberOfChildren(item) : 0;
}

// The favourites are a flat list: no row expands and none is a group header.
bool FavouritesTabViewController::outlineViewIsItemExpandable(platform::OutlineView&,
                                                              const platform::OutlineItem&) {
    return false;
}

bool FavouritesTabViewController::outlineViewIsGroupItem(platform::OutlineView&,
                                                         const platform::OutlineItem&) {
    return false;
}

// The selected rows are asked for their heights again, since the cells may size differently when
// selected.
void FavouritesTabViewController::outlineViewSelectionDidChange(const platform::Notification&) {
    _contactOutlineView->noteHeightOfRowsWithIndexesChanged(
        _contactOutlineView->selectedRowIndexes());
}

// The cells' delegate.

bool FavouritesTabViewController::shouldDisplaySeparator(const std::shared_ptr<platform::Object>&) {
    return true;
}

// Clicks and keys.

void FavouritesTabViewController::rowClick() {
    _clicks->rowClick();
}

void FavouritesTabViewController::rowDoubleClick() {
    _clicks->rowDoubleClick();
}

void FavouritesTabViewController::performDefaultActionOnSelectedRow() {
    _clicks->performDefaultActionOnSelectedRow();
}

// Always reports the key as handled, even with no selection.
bool FavouritesTabViewController::enterKeyPressed() {
    _clicks->performDefaultActionOnSelectedRow();
    return true;
}

bool FavouritesTabViewController::spaceKeyPressed() {
    return _clicks->spaceKeyPressed();
}

// Rows whose item is not a ContactWithGroup are skipped.
std::vector<std::shared_ptr<OVEntity>> FavouritesTabViewController::selectedContacts() const {
    std::vector<std::shared_ptr<OVEntity>> contacts;
    for (const long row : _contactOutlineView->selectedRowIndexes()) {
        if (auto item =
                std::dynamic_pointer_cast<ContactWithGroup>(_contactOutlineView->itemAtRow(row))) {
            contacts.push_back(item->contact());
        }
    }
    return contacts;
}

// Returns true even when nothing is selected, so the key is always consumed here.
bool FavouritesTabViewController::deleteKeyPressed() {
    // The contacts themselves go, after a question that says so and names the way to take
    // them out of the favourites alone.
    const auto contacts = selectedContacts();
    if (!contacts.empty()) {
        ContactOperations::inUse().deleteEntities(contacts, true);
    }
    return true;
}

// Menus.

const std::shared_ptr<platform::Menu>& FavouritesTabViewController::contextMenu() const {
    // Only valid after setup, which creates _menus.
    return _menus->contextMenu();
}

void FavouritesTabViewController::contextMenuUpdateRequest(
    const platform::Notification& notification) {
    // Notifications whose ContextMenu entry is not a menu are ignored.
    if (auto menu = std::dynamic_pointer_cast<platform::Menu>(
            notification.userInfo[ContextMenu].object())) {
        // Filled as the favourites' own menu, so that deleting a contact says what it means
        // here; the menu's owner gets it back afterwards.
        platform::MenuDelegate* owner = menu->delegate();
        menu->setDelegate(_menus.get());
        _menus->remoteMenuNeedsUpdate(*menu);
        menu->setDelegate(owner);
    }
}

// Drag and drop.

bool FavouritesTabViewController::outlineViewWriteItems(
    platform::OutlineView&, const std::vector<platform::OutlineItem>& items,
    platform::Pasteboard& pasteboard) {
    return _dragDrop->writeItems(items, pasteboard);
}

// Contact drags from any other view get None. Drags of this outline's own rows and of files are
// decided by the drag-and-drop helper.
platform::DragOperation FavouritesTabViewController::outlineViewValidateDrop(
    platform::OutlineView&, platform::DraggingInfo& info, const platform::OutlineItem& item, long) {
    // Rows of this tab and files; contacts dragged from other lists are not taken.
    if (offers(info.draggingPasteboard(), QXDragDropContactType) &&
        info.draggingSource() != _contactOutlineView.get()) {
        return platform::DragOperationNone;
    }
    return _dragDrop->validateDrop(info, item);
}

bool FavouritesTabViewController::outlineViewAcceptDrop(platform::OutlineView& outlineView,
                                                        platform::DraggingInfo& info,
                                                        const platform::OutlineItem& item, long) {
    // Combining is refused at once, the selection kept, where it cannot happen: the address
    // book's contacts are never combined.
    if (info.draggingSource() == _contactOutlineView.get() &&
        (featureOn("allow_pab") || !featureOn("contactMergingEnabled"))) {
        return false;
    }
    return _dragDrop->acceptDrop(outlineView, info, item);
}

std::vector<std::shared_ptr<platform::Object>> FavouritesTabViewController::draggedItems() const {
    return _dragDrop->draggedItems();
}

const std::shared_ptr<platform::Alert>& FavouritesTabViewController::combineAlert() const {
    return _dragDrop->combineAlert();
}
