/*
 * Runs the two sheets that invite contacts into a group chat, both attached to the chat window: a
 * pick sheet listing the contacts that can be invited, and a sheet for the invitation text.
 * addParticipant refreshes the candidate list and opens the pick sheet. Its Select and Cancel
 * actions end that sheet with 1 or -1, and pickSheetDidEnd hands the selected rows to
 * addParticipants, which filters them again and opens the text sheet. invitationSheetDidEnd saves
 * the edited text, then on OK asks the group-chat session to add each contact's chat address and
 * records it in _invited. Sheet handlers hold a weak pointer to _lifetime, so a sheet that ends
 * after this object is gone does nothing.
 */
#include "app/messaging/ChatInvitations.h"

#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SheetsTracker.h"
#include "engine/OVContactManager.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"

#include <algorithm>

namespace {

// The contact's chat address: its presence address when that is an XMPP address.
std::shared_ptr<OVField> chatAddressOf(const OVEntity& contact) {
    // getPrimary can return null, and the field counts only when it is the JID kind with a
    // non-empty value; anything else gives null.
    auto field = contact.getPrimary(OVField::fieldPrimaryTypePresence);
    return field && field->name() == OVField::fieldJidAddr && !field->valueStr().empty() ? field
                                                                                         : nullptr;
}

bool isOnline(const OVEntity& contact) {
    const auto status = static_cast<OVPresenceStatus>(contact.presenceStatus());
    return !OVPresenceData::isOfflineStatus(status);
}

// Both filters use this: updateCandidates when listing, and addParticipants again, because dropped
// or given contacts skip the list and a listed contact may change between opening and choosing.
bool invitable(const std::shared_ptr<OVEntity>& contact) {
    return contact && isOnline(*contact) && chatAddressOf(*contact);
}

std::shared_ptr<platform::Button> sheetButton(const platform::Rect& frame, std::string title,
                                              std::string action, platform::ActionTarget* target) {
    return platform::Button::buttonWithTitle(std::move(title), target, std::move(action), frame);
}

} // namespace

// _chat is kept by reference, so the ChatContext must outlive this object. The sheets are built
// once here and reused for every invitation.
ChatInvitations::ChatInvitations(const ChatContext& chat, platform::ActionTarget& target)
    : _chat(chat) {
    buildSheets(target);
}

// The table and buttons are shared views that can outlive this object, so their callbacks into it
// and into the target are cut first.
ChatInvitations::~ChatInvitations() {
    _pickTable->setDataSource(nullptr);
    _pickTable->setDelegate(nullptr);
    for (const auto& button : {_pickSelectButton, _pickCancelButton, _invitationOKButton,
                               _invitationCancelButton}) {
        button->setTarget(nullptr);
    }
}

void ChatInvitations::buildSheets(platform::ActionTarget& target) {
    _pickSheet =
        platform::make<platform::Panel>(platform::Rect(0, 0, 300, 300), platform::TitledWindowMask);
    _pickTable = platform::make<platform::TableView>(platform::Rect(0, 0, 276, 230));
    auto column = std::make_shared<platform::TableColumn>("displayName");
    column->setWidth(270);
    column->setEditable(false);
    _pickTable->addTableColumn(column);
    _pickTable->setHeaderView(nullptr);
    // Several contacts can be invited at once; the selection handler and pickSheetDidEnd read
    // every selected row.
    _pickTable->setAllowsMultipleSelection(true);
    // Cleared again in the destructor.
    _pickTable->setDataSource(this);
    _pickTable->setDelegate(this);
    auto scroll = platform::make<platform::ScrollView>(platform::Rect(12, 56, 276, 230));
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(_pickTable);
    _pickSelectButton =
        sheetButton(platform::Rect(208, 12, 80, 28), QXLS("msg.imchat.group_chat.select", "Select"),
                    "pickContactsSelect:", &target);
    _pickCancelButton =
        sheetButton(platform::Rect(120, 12, 80, 28), QXLS("msg.opt.dialog.button.cancel", "Cancel"),
                    "pickContactsCancel:", &target);
    // Return chooses, Escape cancels, as in every dialog.
    _pickSelectButton->setKeyEquivalent("\r");
    _pickCancelButton->setKeyEquivalent("\x1b");
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             scroll, _pickSelectButton, _pickCancelButton}) {
        _pickSheet->contentView()->addSubview(view);
    }

    _invitationSheet =
        platform::make<platform::Panel>(platform::Rect(0, 0, 360, 180), platform::TitledWindowMask);
    _invitationCaption = platform::make<platform::TextField>(platform::Rect(12, 120, 336, 48));
    _invitationCaption->setEditable(false);
    _invitationCaption->setBezeled(false);
    _invitationCaption->setDrawsBackground(false);
    // Wrapping lets a long list of names flow over the caption's 48-unit height instead of being
    // cut off on one line.
    _invitationCaption->cell()->setWraps(true);
    _invitationText = platform::make<platform::TextField>(platform::Rect(12, 56, 336, 56));
    // Editable, because the user rewrites the invitation here; its value is read when the sheet
    // ends.
    _invitationText->setEditable(true);
    _invitationOKButton = sheetButton(platform::Rect(268, 12, 80, 28),
                                      QXLS("msg.opt.dialog.button.ok", "OK"), "chatInvitationOK:",
                                      &target);
    _invitationCancelButton =
        sheetButton(platform::Rect(180, 12, 80, 28), QXLS("msg.opt.dialog.button.cancel", "Cancel"),
                    "chatInvitationCancel:", &target);
    // Escape cancels this sheet too; OK gets no key equivalent, unlike Select on the pick sheet.
    _invitationCancelButton->setKeyEquivalent("\x1b");
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _invitationCaption, _invitationText, _invitationOKButton, _invitationCancelButton}) {
        _invitationSheet->contentView()->addSubview(view);
    }
}

// Rebuilds the list from the current phone's contact manager on every opening. Contacts that fail
// invitable are skipped, and later duplicates (by isEqualToInterface) are dropped, keeping the
// first. The list is then sorted by lowercased display name. The sort is stable, so names that
// differ only in case keep the manager's order: "bob", "Alice", "alice" becomes "Alice", "alice",
// "bob".
void ChatInvitations::updateCandidates() {
    _candidates.clear();
    auto p = currentPhone();
    auto manager = p ? p->getContactManager() : nullptr;
    if (!manager) {
        return;
    }
    auto search = manager->getContacts();
    // The result is read right after start; when it is null, the loop sees an empty list and no
    // candidates are added.
    search->start();
    const auto result = search->result();
    for (const auto& contact :
         result ? result->entitiesAll() : std::vector<std::shared_ptr<OVEntity>>{}) {
        if (invitable(contact) &&
            std::none_of(_candidates.begin(), _candidates.end(),
                         [&](const auto& other) { return other->isEqualToInterface(*contact); })) {
            _candidates.push_back(contact);
        }
    }
    search->stop();
    std::stable_sort(_candidates.begin(), _candidates.end(), [](const auto& a, const auto& b) {
        return platform::lowercase(a->displayName()) < platform::lowercase(b->displayName());
    });
    // The table reads _candidates by index, so it must be reloaded whenever the vector is rebuilt.
    _pickTable->reloadData();
}

// Ignored while either sheet is up, so the two sheets never overlap on the chat window. Select is
// disabled and the old selection cleared because row indexes from the previous list would point at
// different contacts after the rebuild.
void ChatInvitations::addParticipant() {
    if (_pickSheetShown || _invitationSheetShown) {
        return;
    }
    updateCandidates();
    _pickSelectButton->setEnabled(false);
    _pickTable->deselectAll(nullptr);
    if (!_candidates.empty()) {
        _pickTable->scrollRowToVisible(0);
    }
    _pickSheetShown = true;
    // If this object is destroyed before the sheet ends, lock yields null and the handler returns
    // without touching freed members.
    std::weak_ptr<int> alive = _lifetime;
    platform::Application::sharedApplication().beginSheet(*_pickSheet, *_chat.window,
                                                          [this, alive](int code) {
                                                              if (alive.lock()) {
                                                                  pickSheetDidEnd(code);
                                                              }
                                                          });
    // Paired with the deRegisterSheet in pickSheetDidEnd.
    SheetsTracker::sharedController().registerSheet(_pickSheet, this);
}

long ChatInvitations::numberOfRowsInTableView(platform::TableView&) {
    return static_cast<long>(_candidates.size());
}

platform::Value ChatInvitations::tableViewObjectValueForTableColumn(platform::TableView&,
                                                                    platform::TableColumn*,
                                                                    long row) {
    // A row outside the list gives an empty value rather than indexing past the vector.
    return row >= 0 && row < static_cast<long>(_candidates.size())
               ? platform::Value(_candidates[static_cast<std::size_t>(row)]->displayName())
               : platform::Value();
}

// Select is enabled only while some selected row is in range and that contact is still online; an
// empty selection leaves it disabled.
void ChatInvitations::tableViewSelectionDidChange(const platform::Notification&) {
    bool any = false;
    for (const auto row : _pickTable->selectedRowIndexes()) {
        if (row >= 0 && row < static_cast<long>(_candidates.size()) &&
            isOnline(*_candidates[static_cast<std::size_t>(row)])) {
            any = true;
        }
    }
    _pickSelectButton->setEnabled(any);
}

// Only acts while the sheet is shown. The code 1 is what pickSheetDidEnd takes as a choice;
// Cancel's -1, or any code of 0 or less, means nothing is invited.
void ChatInvitations::pickContactsSelect() {
    if (_pickSheetShown) {
        platform::Application::sharedApplication().endSheet(*_pickSheet, 1);
    }
}

void ChatInvitations::pickContactsCancel() {
    if (_pickSheetShown) {
        platform::Application::sharedApplication().endSheet(*_pickSheet, -1);
    }
}

// The flag is cleared and the sheet deregistered before anything else, so addParticipant can run
// again once this returns. On a choice, selected in-range rows are collected and passed on. The
// invitation sheet checks only its own flag, so it can open from here.
void ChatInvitations::pickSheetDidEnd(int returnCode) {
    _pickSheetShown = false;
    SheetsTracker::sharedController().deRegisterSheet(_pickSheet.get(), this);
    _pickSheet->orderOut(nullptr);
    if (returnCode <= 0) {
        return;
    }
    std::vector<std::shared_ptr<OVEntity>> chosen;
    for (const auto row : _pickTable->selectedRowIndexes()) {
        if (row >= 0 && row < static_cast<long>(_candidates.size())) {
            chosen.push_back(_candidates[static_cast<std::size_t>(row)]);
        }
    }
    addParticipants(chosen);
}

// Invites nothing when no contact passes invitable; for example, with three contacts of which one
// is offline, the sheet names the other two.
void ChatInvitations::addParticipants(const std::vector<std::shared_ptr<OVEntity>>& contacts) {
    std::vector<std::shared_ptr<OVEntity>> kept;
    for (const auto& contact : contacts) {
        if (invitable(contact)) {
            kept.push_back(contact);
        }
    }
    if (!kept.empty()) {
        showInvitationSheet(std::move(kept));
    }
}

// Does nothing while the sheet is already up, and the new contacts are then dropped. Names are
// joined with ", ", so "Ann" and "Bo" give "Ann, Bo" in the caption. With no stored text, the
// localised default is shown and also stored, so the stored text is never empty from then on.
void ChatInvitations::showInvitationSheet(std::vector<std::shared_ptr<OVEntity>> contacts) {
    if (_invitationSheetShown) {
        return;
    }
    std::string names;
    for (const auto& contact : contacts) {
        names += names.empty() ? "" : ", ";
        names += contact->displayName();
    }
    _invitationCaption->setStringValue(
        platform::formatString(QXLS("msg.imchat.group_chat.inviter_caption",
                                    "You have selected: %@. Please enter invitation text:"),
                               names));
    std::string message = hub::groupChatInvitationMessage();
    if (message.empty()) {
        message = QXLS("msg.imchat.group_chat.invite_message", "Please join my Group Chat...");
        hub::setGroupChatInvitationMessage(message);
    }
    _invitationText->setStringValue(message);
    // Kept until the sheet ends, because the send happens in invitationSheetDidEnd.
    _contactsToInvite = std::move(contacts);
    _invitationSheetShown = true;
    std::weak_ptr<int> alive = _lifetime;
    platform::Application::sharedApplication().beginSheet(*_invitationSheet, *_chat.window,
                                                          [this, alive](int code) {
                                                              if (alive.lock()) {
                                                                  invitationSheetDidEnd(code);
                                                              }
                                                          });
    SheetsTracker::sharedController().registerSheet(_invitationSheet, this);
}

// Reads the caption field's current text, which showInvitationSheet last set.
std::string ChatInvitations::caption() const {
    return _invitationCaption->stringValue();
}

// Code 1 sends the invitations; Cancel's -1 only saves the text.
void ChatInvitations::chatInvitationOK() {
    if (_invitationSheetShown) {
        platform::Application::sharedApplication().endSheet(*_invitationSheet, 1);
    }
}

void ChatInvitations::chatInvitationCancel() {
    if (_invitationSheetShown) {
        platform::Application::sharedApplication().endSheet(*_invitationSheet, -1);
    }
}

// The flag is cleared, the sheet deregistered and hidden before the text is read, so a new
// invitation can start even when nothing is sent.
void ChatInvitations::invitationSheetDidEnd(int returnCode) {
    _invitationSheetShown = false;
    SheetsTracker::sharedController().deRegisterSheet(_invitationSheet.get(), this);
    _invitationSheet->orderOut(nullptr);
    const std::string message = _invitationText->stringValue();
    // The text is remembered for the next group chat, also when the user cancels.
    hub::setGroupChatInvitationMessage(message);
    // A moved-from vector has unspecified contents; the clear leaves it surely empty for the next
    // sheet.
    const auto contacts = std::move(_contactsToInvite);
    _contactsToInvite.clear();
    // After a cancel, without a session, or when the chat is not a group chat, the contacts are
    // discarded and nothing is sent.
    if (returnCode <= 0 || !_chat.session || !_chat.groupChat) {
        return;
    }
    for (const auto& contact : contacts) {
        // The address is looked up again at send time; a contact that has lost its chat address
        // since the sheet opened is skipped without notice.
        if (const auto address = chatAddressOf(*contact)) {
            _invited.push_back(address->valueStr());
            _chat.session->addChatParticipant(address->valueStr(), message,
                                              contact->displayName());
        }
    }
}
