// The chat window: inviting contacts into a group chat (the pick-contacts sheet, then the
// invitation text).
#include "app/core/AppController.h"
#include "app/base/SheetsTracker.h"
#include "app/messaging/IMWindowController.h"
#include "engine/OVContactManager.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"
#include "support/DraggedItems.h"
#include "support/Localization.h"
#include "support/Notifications.h"

#include <algorithm>
#include <cctype>

namespace {

// The contact's chat address: its presence address when that is an XMPP address.
std::shared_ptr<OVField> chatAddressOf(const OVEntity& contact) {
    // Only the primary presence field counts, and only when it is named as a JID address and is
    // not empty; any other kind of presence address yields null, so that contact cannot be
    // invited.
    auto field = contact.getPrimary(OVField::fieldPrimaryTypePresence);
    return field && field->name() == OVField::fieldJidAddr && !field->valueStr().empty() ? field
                                                                                         : nullptr;
}

// The raw status int is cast to the presence enum, and anything OVPresenceData does not class as
// offline counts as online.
bool isOnline(const OVEntity& contact) {
    const auto status = static_cast<OVPresenceStatus>(contact.presenceStatus());
    return !OVPresenceData::isOfflineStatus(status);
}

// Both updateContactlist and addParticipants filter with this. A contact that goes offline, or
// loses its address, between listing and choosing is therefore dropped at the second check.
bool invitable(const std::shared_ptr<OVEntity>& contact) {
    return contact && isOnline(*contact) && chatAddressOf(*contact);
}

std::shared_ptr<platform::Button> sheetButton(const platform::Rect& frame, std::string title,
                                              std::string action, platform::ActionTarget* target) {
    return platform::Button::buttonWithTitle(std::move(title), target, std::move(action), frame);
}

} // namespace

// Builds both sheets once, up front. The pick sheet holds a headerless, multi-select table with
// one column, and this controller is its data source and delegate. The invitation sheet holds a
// read-only wrapping caption above an editable text field. addParticipant and addParticipants
// return early while the sheets are null, so this must run before either of them. All frames are
// fixed points: for example, the 276x230 table sits in a scroll view at (12,56), above the buttons
// on the row at y=12.
void IMWindowController::buildInviteSheets() {
    _pickSheet =
        platform::make<platform::Panel>(platform::Rect(0, 0, 300, 300), platform::TitledWindowMask);
    _pickTable = platform::make<platform::TableView>(platform::Rect(0, 0, 276, 230));
    auto column = std::make_shared<platform::TableColumn>("displayName");
    column->setWidth(270);
    column->setEditable(false);
    _pickTable->addTableColumn(column);
    _pickTable->setHeaderView(nullptr);
    _pickTable->setAllowsMultipleSelection(true);
    _pickTable->setDataSource(this);
    _pickTable->setDelegate(this);
    auto scroll = platform::make<platform::ScrollView>(platform::Rect(12, 56, 276, 230));
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(_pickTable);
    // Select starts disabled in addParticipant. pickContactsSelectionChanged turns it on once a
    // usable row is selected.
    _pickSelectButton =
        sheetButton(platform::Rect(208, 12, 80, 28), QXLS("msg.imchat.group_chat.select", "Select"),
                    "pickContactsSelect:", this);
    auto cancel =
        sheetButton(platform::Rect(120, 12, 80, 28), QXLS("msg.opt.dialog.button.cancel", "Cancel"),
                    "pickContactsCancel:", this);
    // Return chooses, Escape cancels, as in every dialog.
    _pickSelectButton->setKeyEquivalent("\r");
    // Only the pick sheet maps Return; on the invitation sheet below, only Cancel gets a key
    // equivalent.
    cancel->setKeyEquivalent("\x1b");
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             scroll, _pickSelectButton, cancel}) {
        _pickSheet->contentView()->addSubview(view);
    }

    _invitationSheet =
        platform::make<platform::Panel>(platform::Rect(0, 0, 360, 180), platform::TitledWindowMask);
    _invitationCaption = platform::make<platform::TextField>(platform::Rect(12, 120, 336, 48));
    _invitationCaption->setEditable(false);
    _invitationCaption->setBezeled(false);
    _invitationCaption->setDrawsBackground(false);
    _invitationCaption->cell()->setWraps(true);
    _invitationText = platform::make<platform::TextField>(platform::Rect(12, 56, 336, 56));
    // showInvitationSheet prefills this field, and chatInvitationSheetDidEnd reads it back and
    // stores it as the remembered message.
    _invitationText->setEditable(true);
    auto ok = sheetButton(platform::Rect(268, 12, 80, 28), QXLS("msg.opt.dialog.button.ok", "OK"),
                          "chatInvitationOK:", this);
    auto cancelInvitation =
        sheetButton(platform::Rect(180, 12, 80, 28), QXLS("msg.opt.dialog.button.cancel", "Cancel"),
                    "chatInvitationCancel:", this);
    cancelInvitation->setKeyEquivalent("\x1b");
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _invitationCaption, _invitationText, ok, cancelInvitation}) {
        _invitationSheet->contentView()->addSubview(view);
    }
}

// Rebuilds _inviteCandidates, whose order is the table's row order. The list is cleared first, so
// a missing phone service or contact manager leaves it empty, and in that case the table is not
// reloaded.
void IMWindowController::updateContactlist() {
    _inviteCandidates.clear();
    auto p = StartupService::instance().phoneService();
    auto manager = p ? p->getContactManager() : nullptr;
    if (!manager) {
        return;
    }
    auto search = manager->getContacts();
    // The search is started, its result is read at once, and the search is stopped after the loop.
    // A null result gives an empty loop.
    search->start();
    const auto result = search->result();
    for (const auto& contact :
         result ? result->entitiesAll() : std::vector<std::shared_ptr<OVEntity>>{}) {
        // Duplicates are found by isEqualToInterface with a linear scan of what is already kept,
        // so building the list grows with the square of the number of contacts.
        if (invitable(contact) &&
            std::none_of(_inviteCandidates.begin(), _inviteCandidates.end(),
                         [&](const auto& other) { return other->isEqualToInterface(*contact); })) {
            _inviteCandidates.push_back(contact);
        }
    }
    search->stop();
    // The sort is stable and ignores case. For example, "bob", "Alice", "Bob" becomes "Alice",
    // "bob", "Bob", with the two Bobs keeping the order the search gave them.
    std::stable_sort(
        _inviteCandidates.begin(), _inviteCandidates.end(), [](const auto& a, const auto& b) {
            return platform::lowercase(a->displayName()) < platform::lowercase(b->displayName());
        });
    if (_pickTable) {
        _pickTable->reloadData();
    }
}

void IMWindowController::addParticipant() {
    // Only one invite flow runs at a time: nothing happens while either sheet is showing, or
    // before buildInviteSheets has run.
    if (!_pickSheet || _pickSheetShown || _invitationSheetShown) {
        return;
    }
    updateContactlist();
    _pickSelectButton->setEnabled(false);
    _pickTable->deselectAll(nullptr);
    if (!_inviteCandidates.empty()) {
        _pickTable->scrollRowToVisible(0);
    }
    // The flag is set before beginSheet because pickContactsSelect and pickContactsCancel act only
    // while it is true.
    _pickSheetShown = true;
    // The completion holds only a weak reference to _lifetime. If the controller is destroyed
    // before the sheet ends, pickContactsSheetDidEnd is not called.
    std::weak_ptr<int> alive = _lifetime;
    platform::Application::sharedApplication().beginSheet(*_pickSheet, *_window,
                                                          [this, alive](int code) {
                                                              if (alive.lock()) {
                                                                  pickContactsSheetDidEnd(code);
                                                              }
                                                          });
    // The sheet is registered with SheetsTracker here and deregistered in pickContactsSheetDidEnd.
    SheetsTracker::sharedController().registerSheet(_pickSheet, this);
}

// Enables Select when at least one selected row lies inside the current candidate list and is
// online. Out-of-range rows are ignored. The chat address is not checked here; addParticipants
// checks it again.
void IMWindowController::pickContactsSelectionChanged() {
    bool any = false;
    for (const auto row : _pickTable->selectedRowIndexes()) {
        if (row >= 0 && row < static_cast<long>(_inviteCandidates.size()) &&
            isOnline(*_inviteCandidates[static_cast<std::size_t>(row)])) {
            any = true;
        }
    }
    _pickSelectButton->setEnabled(any);
}

void IMWindowController::pickContactsSelect() {
    if (_pickSheetShown) {
        // Code 1 means choose and -1 means cancel. The end handler treats any code at or below
        // zero as cancel.
        platform::Application::sharedApplication().endSheet(*_pickSheet, 1);
    }
}

void IMWindowController::pickContactsCancel() {
    if (_pickSheetShown) {
        platform::Application::sharedApplication().endSheet(*_pickSheet, -1);
    }
}

// Clearing the flag, deregistering and hiding the panel happen for every return code. Only a
// positive code goes on to collect the selected rows.
void IMWindowController::pickContactsSheetDidEnd(int returnCode) {
    _pickSheetShown = false;
    SheetsTracker::sharedController().deRegisterSheet(_pickSheet.get(), this);
    _pickSheet->orderOut(nullptr);
    if (returnCode <= 0) {
        return;
    }
    std::vector<std::shared_ptr<OVEntity>> chosen;
    for (const auto row : _pickTable->selectedRowIndexes()) {
        if (row >= 0 && row < static_cast<long>(_inviteCandidates.size())) {
            chosen.push_back(_inviteCandidates[static_cast<std::size_t>(row)]);
        }
    }
    // The rows are copied out of _inviteCandidates before addParticipants runs. That call may open
    // the invitation sheet, which the pick sheet's shown flag no longer blocks.
    addParticipants(chosen);
}

// Shared entry point for the pick sheet and for drops on the participant table. Only invitable
// contacts are kept, and duplicates among them are not removed. With none left, or with no
// invitation sheet built, nothing happens.
void IMWindowController::addParticipants(const std::vector<std::shared_ptr<OVEntity>>& contacts) {
    std::vector<std::shared_ptr<OVEntity>> kept;
    for (const auto& contact : contacts) {
        if (invitable(contact)) {
            kept.push_back(contact);
        }
    }
    if (kept.empty() || !_invitationSheet) {
        return;
    }
    showInvitationSheet(std::move(kept));
}

void IMWindowController::showInvitationSheet(std::vector<std::shared_ptr<OVEntity>> contacts) {
    // A second call while the sheet is showing is ignored, and the contacts passed to it are not
    // kept.
    if (_invitationSheetShown) {
        return;
    }
    std::string names;
    for (const auto& contact : contacts) {
        // The separator is added only once names holds text. For example, Ann and Bo give "Ann,
        // Bo", but an empty first display name leaves the next name without a leading comma.
        names += names.empty() ? "" : ", ";
        names += contact->displayName();
    }
    _invitationCaption->setStringValue(
        platform::formatString(QXLS("msg.imchat.group_chat.inviter_caption",
                                    "You have selected: %@. Please enter invitation text:"),
                               names));
    AppController* app = AppController::sharedAppController();
    std::string message = app ? app->groupChatInvitationMessage() : std::string();
    // If there is no remembered message, the localized default is used, and it is stored back so
    // the next invitation starts from it too.
    if (message.empty()) {
        message = QXLS("msg.imchat.group_chat.invite_message", "Please join my Group Chat...");
        if (app) {
            app->setGroupChatInvitationMessage(message);
        }
    }
    _invitationText->setStringValue(message);
    // The contacts wait here until chatInvitationSheetDidEnd takes them.
    _contactsToInvite = std::move(contacts);
    _invitationSheetShown = true;
    std::weak_ptr<int> alive = _lifetime;
    platform::Application::sharedApplication().beginSheet(*_invitationSheet, *_window,
                                                          [this, alive](int code) {
                                                              if (alive.lock()) {
                                                                  chatInvitationSheetDidEnd(code);
                                                              }
                                                          });
    SheetsTracker::sharedController().registerSheet(_invitationSheet, this);
}

std::string IMWindowController::invitationCaption() const {
    // Returns an empty string before buildInviteSheets has created the caption.
    return _invitationCaption ? _invitationCaption->stringValue() : std::string();
}

void IMWindowController::chatInvitationOK() {
    if (_invitationSheetShown) {
        platform::Application::sharedApplication().endSheet(*_invitationSheet, 1);
    }
}

void IMWindowController::chatInvitationCancel() {
    if (_invitationSheetShown) {
        platform::Application::sharedApplication().endSheet(*_invitationSheet, -1);
    }
}

// Hiding the sheet, deregistering it and saving the text happen for every return code. Invitations
// go out only for a positive code, with a live session, in a group chat.
void IMWindowController::chatInvitationSheetDidEnd(int returnCode) {
    _invitationSheetShown = false;
    SheetsTracker::sharedController().deRegisterSheet(_invitationSheet.get(), this);
    _invitationSheet->orderOut(nullptr);
    const std::string message = _invitationText->stringValue();
    // The text is remembered for the next group chat, also when the user cancels.
    if (AppController* app = AppController::sharedAppController()) {
        app->setGroupChatInvitationMessage(message);
    }
    // A moved-from vector is valid but its contents are unspecified, so it is cleared explicitly.
    // This also keeps a cancelled list out of the next invitation.
    const auto contacts = std::move(_contactsToInvite);
    _contactsToInvite.clear();
    if (returnCode <= 0 || !_imSession || !_groupChat) {
        return;
    }
    for (const auto& contact : contacts) {
        // Each contact's address is read again now, and contacts without one are skipped. Each
        // address sent is appended to _invitedParticipants.
        if (const auto address = chatAddressOf(*contact)) {
            _invitedParticipants.push_back(address->valueStr());
            _imSession->addChatParticipant(address->valueStr(), message, contact->displayName());
        }
    }
}

platform::DragOperation
IMWindowController::tableViewValidateDrop(platform::TableView& tableView,
                                          platform::DraggingInfo& info, long,
                                          platform::TableViewDropOperation) {
    // This delegate may serve other tables. Only contacts dragged onto the participant table are
    // accepted.
    if (&tableView != _participantTable.get() || draggedKindOf(info) != DraggedKind::contacts) {
        return platform::DragOperationNone;
    }
    return platform::DragOperationGeneric;
}

bool IMWindowController::tableViewAcceptDrop(platform::TableView& tableView,
                                             platform::DraggingInfo& info, long,
                                             platform::TableViewDropOperation) {
    if (&tableView != _participantTable.get() || draggedKindOf(info) != DraggedKind::contacts) {
        return false;
    }
    std::vector<std::shared_ptr<OVEntity>> contacts;
    for (const auto& item : draggedItemsOf(info)) {
        // Dragged items that are not OVEntity objects are skipped without error.
        if (auto contact = std::dynamic_pointer_cast<OVEntity>(item)) {
            contacts.push_back(std::move(contact));
        }
    }
    // Inviting needs the session and a room the user may invite into.
    if (_imSession && !_isEnded) {
        addParticipants(contacts);
    }
    // The drop is reported as accepted even when nothing is invited because the session is gone or
    // has ended.
    return true;
}
