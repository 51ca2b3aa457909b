/*
 * Passes the contact list's input callbacks on to the helper objects the controller holds: cell
 * queries go to _dataSource and _buttons, clicks and keys to _clicks, menus to _menus, group
 * creation and renaming to _groups, chat invitations to _groupChat, and drag and drop to
 * _dragDrop. Most methods only forward, so the real behaviour lives in those helpers. A few steps
 * the controller decides for itself: bringing the window forward before a new group, clearing the
 * edited item when the outline's text editing ends, and gating new contacts on the editing right.
 */
#include "app/contacts/ContactListController.h"

#include "app/base/ContactWithGroup.h"
#include "app/base/Hub.h"
#include "app/base/SheetsTracker.h"
#include "app/contacts/ContactEditorController.h"
#include "app/contacts/list/ContactListCellButtons.h"
#include "app/contacts/list/ContactListClicks.h"
#include "app/contacts/list/ContactListDataSource.h"
#include "app/contacts/list/ContactListGroupChat.h"
#include "app/contacts/list/ContactListMenus.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"

// What the user asks of the list: clicks and keys on its rows, its menus, new and renamed
// groups and group chats.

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
    // Called on the class rather than on _clicks, so the interval is not held per controller and a
    // change reaches every list.
    return ContactListClicks::doubleClickInterval();
}

void ContactListController::setDoubleClickInterval(double seconds) {
    ContactListClicks::setDoubleClickInterval(seconds);
}

// Both URL builders are class calls on ContactListCellButtons, needing no controller state.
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
    // The view may not be in a window yet; then nothing is raised, but the new group is still
    // started.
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

// The sheet's return code is passed through untouched; _groups decides whether it means OK or
// cancel.
void ContactListController::sheetNewGroupDidEnd(int returnCode) {
    _groups->sheetNewGroupDidEnd(returnCode);
}

void ContactListController::textChanged() {
    _groups->textChanged();
}

void ContactListController::showGroups() {
    // In tree view mode groups are already the rows, so this does nothing there; only the flat
    // view changes its filter.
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

// The column is ignored: whether a cell may be edited depends on the row's item alone.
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
    // Other controls also send this notification, such as the filter field; only the outline's own
    // end of editing clears the edited item.
    if (notification.object == _contactOutlineView.get()) {
        _dataSource->setEditingItem(nullptr);
    }
}

// Group chat.

void ContactListController::contextGroupChatRequest(const platform::Notification& notification) {
    _groupChat->request(notification);
}

// The menu item may be null; reading it is left to _groupChat.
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
    // With no contact manager nothing can be added or edited, whatever the account allows.
    if (!_contactManager) {
        return false;
    }
    // With no book account the right is granted; with one, the account decides. For example, a
    // manager present and no account gives true.
    return !_bookAccount || _bookAccount->canAddOrEditContact();
}

void ContactListController::editingRightChanged() {
    // The button may not exist; the rows are still reloaded.
    if (_addNewContactButton) {
        _addNewContactButton->setEnabled(canAddOrEditContact());
    }
    // Rows may show what the right allows.
    if (_listening) {
        // Rows are redrawn only while _listening is set.
        reloadContactData();
    }
}

void ContactListController::addContact() {
    // Returning silently lets menus and keys call this without checking the right first.
    if (!canAddOrEditContact()) {
        return;
    }
    // The personal address book has an editor of its own, which makes the contact on saving.
    if (_bookAccount) {
        // A null argument opens the personal editor for a contact not yet made.
        hub::showPersonalContactEditor(nullptr);
        return;
    }
    // canAddOrEditContact has just shown _contactManager to be non-null, so dereferencing it here
    // is sound.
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
    // The proposed child index is dropped; validation depends only on the dragging info and the
    // target item.
    return _dragDrop->validateDrop(info, item);
}

bool ContactListController::outlineViewAcceptDrop(platform::OutlineView& outlineView,
                                                  platform::DraggingInfo& info,
                                                  const platform::OutlineItem& item, long) {
    // Unlike writing and validating, accepting a drop also needs the outline view itself.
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
    // The contacts the combine alert asked about come back with its return code, so _dragDrop can
    // merge them or not.
    _dragDrop->combineContactAlertDidEnd(returnCode, contacts);
}

const std::shared_ptr<platform::Alert>& ContactListController::combineAlert() const {
    return _dragDrop->combineAlert();
}
