/*
 * Builds and runs the contact list: a 320 by 260 view holding a filter field, an outline inside a
 * scroll view, a hidden no-match label and an optional add-contact button. The outline's
 * questions, clicks, menus, groups, group chat and drag and drop go to collaborators made once in
 * buildCollaborators, which share the query, the view options and the outline. A
 * PhoneServiceStarted notification starts listening: settings are loaded, then the list is
 * updated. cleanup saves settings and detaches, and the view-option actions change `_options` and
 * redraw. The most recently constructed controller is the shared one until it is destroyed.
 */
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
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/Button.h"
#include "platform/kit/Control.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "support/BrandText.h"
#include "support/Localization.h"
#include "support/Notifications.h"

#include <algorithm>

// The contact list: what it is built of, its life and the user's view options. Its rows are
// in ContactListController_Rows.cpp, what the user asks of it in ContactListController_Input.cpp.

namespace {

// A function-local static that is returned by reference, so the constructor and destructor can
// assign it; it points at a controller without owning it.
ContactListController*& sharedInstance() {
    static ContactListController* controller = nullptr;
    return controller;
}

// The filter row's height; the filter and add button sit 2 points inside it (y 238, 20 tall), and
// the outline gets the remaining 236 points.
constexpr double kFilterHeight = 24;

// Returns the brand's ContactList section, or a static empty value when there is no hub; being
// static, it outlives the call, as the returned reference needs.
const platform::Value& brandContactList() {
    static const platform::Value none;
    if (hub::exists()) {
        return hub::brand()["ContactList"];
    }
    return none;
}

// How far the brand moves the rows' indent, with groups shown or not.
int brandIndentCorrection(const platform::Value& brand, bool grouped) {
    // The key follows the grouped flag, so every switch of treeViewMode must recompute the indent,
    // as contextFilterShowGroups does.
    return static_cast<int>(
        brandNumber(brand, grouped ? "GroupIndent" : "NoGroupIndent", 0, -1000, 1000));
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
    // Without a phone service both managers stay null; listSuspended then reports true and detach
    // skips the delegate removal.
    if (_phoneService) {
        _contactManager = _phoneService->getContactManager();
        _presenceService = _phoneService->getPresenceService();
        _contactManager->setDelegate(this);
        _presenceService->setDelegate(this);
    }
    // The managers are fetched first because buildView, through buildCollaborators, hands
    // `_contactManager` to the configured query.
    buildView();
    if (_config.editing == ContactListConfiguration::Editing::whileAddressBookAccountEnabled) {
        _bookAccount = std::make_unique<ContactListBookAccount>(
            _phoneService, static_cast<ContactListBookAccountDelegate&>(*this));
    }
    // Runs after the book account exists, so that account is in place when the editing right is
    // first worked out.
    editingRightChanged();
    // Registered last, so sharedController never returns a half-built list.
    sharedInstance() = this;
}

ContactListController::~ContactListController() {
    // Sheets opened by this list are closed before any of its parts go away.
    SheetsTracker::sharedController().closeSheetsForCreator(this);
    _menus.reset();
    // Removes the observers and delegates again, whether or not cleanup already ran.
    detach();
    // The outline is cut off from this controller so it cannot call back into a destroyed object.
    _contactOutlineView->setDataSource(nullptr);
    _contactOutlineView->setDelegate(nullptr);
    // A controller built later has already taken the shared slot; it keeps it.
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
    // At x 4 and y 238 (260 − 24 + 2) with a height of 20; with the button its width is 288,
    // ending at 292 just before the button at 296.
    _filterTextBox = platform::make<platform::TextField>(
        platform::Rect(4, 260 - kFilterHeight + 2, filterWidth, kFilterHeight - 4));
    _filterTextBox->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    _filterTextBox->setPlaceholderString("Search contacts");
    _view->addSubview(_filterTextBox);
    // 236 tall (260 − 24), the same height the scroll view gets in buildOutline.
    _contactOutlineView = platform::make<QXOutlineView>(platform::Rect(0, 0, 320, 236));
    // The tag by which the main window's Actions menu knows the focused list is this one.
    _contactOutlineView->setTag(kContactListTag);
    // The collaborators answer the outline's questions from the moment it has a data source.
    buildCollaborators();
    // Comes after buildCollaborators: setDataSource here makes the outline start asking the data
    // source for rows.
    buildOutline();
    buildNoMatchLabel();
    if (_config.addContactButton) {
        buildAddContactButton();
    }
    // Called once every subview is added.
    _contactOutlineView->awake();
    _contactOutlineView->setTrackMouseOver(true);
    // Accepts contacts dragged within the application and files dropped from elsewhere.
    _contactOutlineView->registerForDraggedTypes(
        {std::string(QXDragDropContactType), std::string(kFileNamesPboardType)});
    // Rows dragged out offer other programs whatever they do with a drop (cards and text).
    _contactOutlineView->setDraggingSourceOperationMask(platform::DragOperationEvery, false);
    // Last, because one observer is tied to the group collaborator's new-group field, which
    // buildCollaborators creates.
    observeNotifications();
}

std::shared_ptr<platform::ScrollView>
ContactListController::scrollViewForOutline(platform::OutlineView& outline, double height) {
    auto scrollView = std::make_shared<platform::ScrollView>(platform::Rect(0, 0, 320, height));
    scrollView->setHasVerticalScroller(true);
    scrollView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    // The outline has only this one column, 320 wide and without a header, and it is also the
    // outline column.
    auto column = std::make_shared<platform::TableColumn>("name");
    column->setWidth(320);
    outline.addTableColumn(column);
    outline.setOutlineTableColumn(column.get());
    outline.setHeaderView(nullptr);
    // The rows follow the list's width when the window is resized.
    outline.setColumnAutoresizingStyle(
        platform::TableViewColumnAutoresizingStyle::LastColumnOnlyAutoresizingStyle);
    return scrollView;
}

void ContactListController::buildOutline() {
    _scrollView = scrollViewForOutline(*_contactOutlineView, 260 - kFilterHeight);
    // With zero spacing the rows touch; their height is the minimum of a normal-type cell.
    _contactOutlineView->setIntercellSpacing({0, 0});
    _contactOutlineView->setAllowsMultipleSelection(true);
    _contactOutlineView->setRowHeight(ContactCell::minSizeForType(ContactCell::normalType).height);
    _contactOutlineView->setDataSource(this);
    _contactOutlineView->setDelegate(this);
    _contactOutlineView->setTarget(this);
    // These action names are resolved through actions(), which maps them to rowClick and
    // rowDoubleClick.
    _contactOutlineView->setAction("rowClick:");
    _contactOutlineView->setDoubleAction("rowDoubleClick:");
    _scrollView->setDocumentView(_contactOutlineView);
    _view->addSubview(_scrollView);
}

void ContactListController::buildNoMatchLabel() {
    // Starts empty and hidden at y 196 (260 − 24 − 40), just under the filter, and wraps onto up
    // to two lines in its 32 points.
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
    // A 20-point square at x 296, the room the filter leaves free when this button is configured.
    _addNewContactButton = platform::make<platform::Button>(platform::Rect(
        320 - kFilterHeight, 260 - kFilterHeight + 2, kFilterHeight - 4, kFilterHeight - 4));
    _addNewContactButton->setTitle("+");
    _addNewContactButton->setToolTip(QXLS("msg.menuitem.tree.addcontact", "Add Contact"));
    // Only the left margin stretches, so the button stays pinned to the right edge as the view
    // widens.
    _addNewContactButton->setAutoresizingMask(platform::ViewMinXMargin | platform::ViewMinYMargin);
    _addNewContactButton->setTarget(this);
    _addNewContactButton->setAction("addContact:");
    _view->addSubview(_addNewContactButton);
}

void ContactListController::buildCollaborators() {
    // Sets up the address-book import before any menu can offer it.
    ContactImportWindowController::install();
    auto& outline = *_contactOutlineView;
    _query = _config.makeQuery(_contactManager);
    // Built first, since the clicks, menus, groups and drag-and-drop helpers are all handed this
    // data source; the lambda keeps its own copy of the phone pointer and says no when there is no
    // phone service.
    _dataSource = std::make_unique<ContactListDataSource>(
        *_query, _options, outline, static_cast<OVEntityObserver&>(*this),
        static_cast<ContactCellDelegate&>(*this),
        [phone = _phoneService] { return phone && phone->getIMService()->newIMAllowed(); });
    _buttons = std::make_unique<ContactListCellButtons>(_phoneService, outline, _config);
    // Depends on the data source and the cell buttons, so it must come after both.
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
    // Filtered by sender, so only edits in this list's filter field re-filter it.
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
                           // The menu travels in userInfo under ContextMenu; a notification
                           // without a Menu object there is ignored.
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
    // At shutdown any rename in progress is abandoned, not committed.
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
    // Wraps a hub command that takes a sender so it fits the table: the controller and the real
    // sender are ignored and nullptr is passed.
    const auto app = [](void (*command)(platform::Object*)) {
        return [command](C&, platform::Object*) { command(nullptr); };
    };
    // Built once on first use and shared by every controller.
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
             // The sender is cast to a menu item; any other sender arrives as nullptr.
             list.contextGroupChat(dynamic_cast<platform::MenuItem*>(sender));
         }},
    };
    return table;
}

// Life cycle.

bool ContactListController::listSuspended() const {
    // No contact manager means no phone service was given, so such a list never counts as live.
    if (!_contactManager) {
        return true;
    }
    return hub::isLoggedOut() || hub::isTerminating();
}

void ContactListController::startListening() {
    // The options are loaded before the update, so the first rows already follow the saved view
    // settings.
    _listening = true;
    _waitingForFirstUpdate = true;
    loadUserSettings();
    updateContactList();
}

void ContactListController::cleanup() {
    // Settings are saved only while listening, meaning they were loaded; detach then clears
    // `_listening`, so saving must come first.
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
    // Does nothing unless the data source has a row being edited; the data source's editing item
    // is cleared as well so it does not linger.
    if (_dataSource->editingItem()) {
        _contactOutlineView->abortEditing();
        _dataSource->setEditingItem(nullptr);
    }
}

void ContactListController::detach() {
    _listening = false;
    // Pending refreshes and clicks are cancelled before the observers and delegates go, so none
    // fires on a detached list.
    _refresh.cancelAll();
    _clicks->cancel();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    _dataSource->detach();
    if (_bookAccount) {
        _bookAccount->detach();
    }
    // The presence service was fetched together with the contact manager, so one check covers
    // both.
    if (_contactManager) {
        _contactManager->removeDelegate(this);
        _presenceService->removeDelegate(this);
    }
}

void ContactListController::loadUserSettings() {
    const platform::Value& brand = brandContactList();
    _options.load(brand);
    // The single-click setting is read only when the configuration names a defaults key; otherwise
    // the clicks keep their own default.
    if (const char* key = _config.singleClickExtendsKey) {
        auto& defaults = platform::UserDefaults::standardUserDefaults();
        _clicks->setSingleClickExtends(defaults.boolForKey(key));
    }
    _contactOutlineView->setIndentCorrection(brandIndentCorrection(brand, _options.treeViewMode));
}

void ContactListController::saveUserSettings() const {
    _options.save();
}

// View options.

void ContactListController::viewOptionsChanged() {
    // The rows are rebuilt first, then expansion is synced to them, and the favourites follow
    // last.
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
    // Selection is dropped and the expanded item cleared because switching between grouped and
    // flat rows changes which rows exist.
    _contactOutlineView->deselectAll(nullptr);
    _options.treeViewMode = !_options.treeViewMode;
    _contactOutlineView->setIndentCorrection(
        brandIndentCorrection(brandContactList(), _options.treeViewMode));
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
    // Set rather than toggled, so choosing the same density twice changes nothing; unlike the
    // filter and sort actions it only reloads the data, without viewOptionsChanged's update and
    // expand or collapse sync.
    _options.condensedView = true;
    reloadContactData();
    favouritesFollowViewOptions();
}

void ContactListController::contextFilterShowExpanded() {
    _options.condensedView = false;
    reloadContactData();
    favouritesFollowViewOptions();
}
