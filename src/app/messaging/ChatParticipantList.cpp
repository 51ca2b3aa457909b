/*
 * Shows a group chat's participants in a table with Add and Remove buttons and a right-click menu,
 * keeps the window title current, and writes the room's events into the transcript. Participants
 * are read from the session on every call, so row indexes always refer to the session's current
 * order. statusUpdate sends each session status to a transcript alert, a nickname-and-password
 * prompt, or an error sheet, and the last two can close the chat through the delegate on the next
 * run-loop pass. Contacts dropped on the table go to the delegate to invite. Deferred callbacks
 * check a weak pointer to _lifetime first.
 */
#include "app/messaging/ChatParticipantList.h"

#include "app/base/Features.h"
#include "app/messaging/ChatMessageHTML.h"
#include "app/messaging/ChatTranscript.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/AlertExtensions.h"
#include "support/DraggedItems.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "widgets/QXTableView.h"

namespace {

// The room's default subject: its announcement is no news.
constexpr std::string_view kDefaultSubject = "Anything and Everything";

// Names and server text are escaped before they go into transcript alerts, so a name containing <
// or & shows as text.
std::string escaped(const std::string& text) {
    return chat_html::escapeHtmlEntities(text);
}

// The user part of an address: "sip:bob@x.example" is "bob".
std::string userOf(const std::string& address) {
    // With no '@', the whole string is kept; then everything up to the first colon goes. So
    // "room:lobby" gives "lobby" and a bare "bob" stays "bob".
    std::string user = address.substr(0, address.find('@'));
    if (const auto colon = user.find(':'); colon != std::string::npos) {
        user.erase(0, colon + 1);
    }
    return user;
}

// The object a menu item sending an action stands for (none from a button).
platform::Value representedObjectOf(platform::Object* sender) {
    // A button or null sender gives an empty value, which participantOfItem treats as no
    // participant.
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    return item ? item->representedObject() : platform::Value();
}

} // namespace

// chat, transcript, delegate and target are kept by reference and must outlive this object.
ChatParticipantList::ChatParticipantList(const ChatContext& chat, ChatTranscript& transcript,
                                         ChatParticipantListDelegate& delegate,
                                         platform::ActionTarget& target)
    : _chat(chat), _transcript(transcript), _delegate(delegate), _target(target) {
    // A branded table: a right click pops its menu up for the row under the pointer.
    _table = platform::make<QXTableView>(platform::Rect(0, 0, listWidth, 200));
    auto column = std::make_shared<platform::TableColumn>("displayName");
    column->setWidth(listWidth - 2);
    column->setEditable(false);
    _table->addTableColumn(column);
    _table->setHeaderView(nullptr);
    _table->setDataSource(this);
    _table->setDelegate(this);
    // Only contact drags are registered; tableViewValidateDrop accepts nothing else.
    _table->registerForDraggedTypes({std::string(QXDragDropContactType)});
    _contextMenu = std::make_shared<platform::Menu>("ParticipantContextMenu");
    // The menu starts empty; menuNeedsUpdate fills it each time it opens.
    _contextMenu->setDelegate(this);
    _table->setMenu(_contextMenu);
    _scrollView = platform::make<platform::ScrollView>(platform::Rect(0, 0, listWidth, 200));
    _scrollView->setHasVerticalScroller(true);
    _scrollView->setDocumentView(_table);
    _removeButton = platform::make<platform::Button>(platform::Rect(0, 0, 64, 24));
    _removeButton->setTitle(QXLS("msg.imchat.group_chat.remove", "Remove"));
    _removeButton->setTarget(&target);
    _removeButton->setAction("removeParticipant:");
    // tableViewSelectionDidChange enables it when the selected row allows removal.
    _removeButton->setEnabled(false);
    _addButton = platform::make<platform::Button>(platform::Rect(0, 0, 64, 24));
    _addButton->setTitle(QXLS("msg.imchat.group_chat.add", "Add..."));
    _addButton->setTarget(&target);
    _addButton->setAction("addParticipant:");
}

// Cuts the callbacks from the menu, its items, the table and the buttons, since those shared views
// can outlive this object.
ChatParticipantList::~ChatParticipantList() {
    _contextMenu->setDelegate(nullptr);
    for (const auto& item : _contextMenu->itemArray()) {
        item->setTarget(nullptr);
    }
    _table->setDataSource(nullptr);
    _table->setDelegate(nullptr);
    _removeButton->setTarget(nullptr);
    _addButton->setTarget(nullptr);
}

// The bottom 28 units of frame hold the buttons and the list takes the rest, clamped at zero: a
// 20-high frame gets a list 0 high. Remove sits at the left edge and Add, 64 wide, at the right.
void ChatParticipantList::layout(const platform::Rect& frame) {
    constexpr double kButtonsRow = 28;
    _scrollView->setFrame(platform::Rect(frame.minX(), frame.minY() + kButtonsRow, frame.width(),
                                         std::max(0.0, frame.height() - kButtonsRow)));
    _removeButton->setFrameOrigin(platform::Point(frame.minX(), frame.minY() + 2));
    _addButton->setFrameOrigin(platform::Point(frame.maxX() - 64, frame.minY() + 2));
}

// Returns a fresh copy each call, or an empty list without a session.
std::vector<std::shared_ptr<ChatParticipant>> ChatParticipantList::participants() const {
    return _chat.session ? _chat.session->chatParticipants()
                         : std::vector<std::shared_ptr<ChatParticipant>>{};
}

std::string ChatParticipantList::roomName() const {
    if (!_chat.session) {
        return {};
    }
    const std::string& shown = _chat.session->remoteDisplayName();
    const std::string room = _chat.session->groupChatId();
    if (!shown.empty() && shown != room) {
        return shown;
    }
    // A room started here has only the identifier made for it: the chat goes by "Group Chat".
    if (OVIMService::isStartedRoom(room)) {
        return {};
    }
    return userOf(room);
}

std::string ChatParticipantList::participantName(const ChatParticipant& participant) const {
    const std::string& address = participant.address();
    if (!participant.isSelf() && !address.empty()) {
        // A known person goes by the name the user keeps them under.
        auto p = currentPhone();
        if (auto contacts = p ? p->getContactManager() : nullptr) {
            // Looks up by address alone and takes the first match.
            const auto found = contacts->lookup("", address, "");
            if (!found.empty() && !found.front()->displayName().empty()) {
                return found.front()->displayName();
            }
        }
    }
    const std::string& name = participant.displayName();
    if (!name.empty() && name != address) {
        return name;
    }
    return address.empty() ? name : userOf(address);
}

// Only a count of exactly 1 uses the singular form; 0 uses the plural. With room "lobby" and 3
// participants the title reads "lobby - 3 participants".
void ChatParticipantList::updateTitle() {
    const auto count = static_cast<int>(participants().size());
    // The room's name first, so that two group chats can be told apart.
    const std::string room = roomName();
    if (!room.empty()) {
        _chat.window->setTitle(platform::formatString(
            count == 1 ? QXLS("msg.imchat.group_chat.room_title_single", "%@ - %i participant")
                       : QXLS("msg.imchat.group_chat.room_title", "%@ - %i participants"),
            room, count));
        return;
    }
    _chat.window->setTitle(platform::formatString(
        count == 1 ? QXLS("msg.imchat.group_chat.title_single", "Group Chat - %i participant")
                   : QXLS("msg.imchat.group_chat.title", "Group Chat - %i participants"),
        count));
}

// The list.

long ChatParticipantList::numberOfRowsInTableView(platform::TableView&) {
    return static_cast<long>(participants().size());
}

platform::Value ChatParticipantList::tableViewObjectValueForTableColumn(platform::TableView&,
                                                                        platform::TableColumn*,
                                                                        long row) {
    const auto list = participants();
    if (row < 0 || row >= static_cast<long>(list.size())) {
        return {};
    }
    return platform::Value(participantName(*list[static_cast<std::size_t>(row)]));
}

// Decided by the single selectedRow. Remove is enabled only when that row is someone other than
// self, the session is not persistent, and the user hosts it.
void ChatParticipantList::tableViewSelectionDidChange(const platform::Notification&) {
    const auto list = participants();
    const long row = _table->selectedRow();
    const bool other = row >= 0 && row < static_cast<long>(list.size()) &&
                       !list[static_cast<std::size_t>(row)]->isSelf();
    _removeButton->setEnabled(other && _chat.session && !_chat.session->isPersistent() &&
                              _chat.session->host());
}

// The list is copied once before removing, so each selected index keeps pointing at the
// participant it showed even if the session's list shrinks during the loop. Does nothing in
// persistent sessions.
void ChatParticipantList::removeSelected() {
    if (!_chat.session || _chat.session->isPersistent()) {
        return;
    }
    const auto list = participants();
    for (const auto row : _table->selectedRowIndexes()) {
        if (row >= 0 && row < static_cast<long>(list.size())) {
            _chat.session->removeChatParticipant(list[static_cast<std::size_t>(row)]);
        }
    }
}

// Returns no items without a session, in a persistent session, for a row outside the list (-1 when
// the click misses every row), or for self. Each item carries the participant's address rather
// than the row, so the action finds the right person even if the list has changed by then.
std::vector<std::shared_ptr<platform::MenuItem>> ChatParticipantList::menuItems(long row) const {
    std::vector<std::shared_ptr<platform::MenuItem>> items;
    const auto list = participants();
    if (!_chat.session || _chat.session->isPersistent() || row < 0 ||
        row >= static_cast<long>(list.size())) {
        return items;
    }
    const auto& participant = list[static_cast<std::size_t>(row)];
    if (participant->isSelf()) {
        return items;
    }
    const auto add = [&](std::string title, std::string action) {
        auto item = std::make_shared<platform::MenuItem>(std::move(title), std::move(action), "");
        item->setTarget(&_target);
        item->setRepresentedObject(platform::Value(participant->address()));
        items.push_back(item);
    };
    add(QXLS("msg.contextmenuitem.startprivateconversation", "Start Private Conversation"),
        "contextStartPrivateConversation:");
    if (_chat.session->host()) {
        add(QXLS("msg.contextmenuitem.removeparticipant", "Remove Participant"),
            "contextRemoveParticipant:");
    }
    return items;
}

// Rebuilt on every opening from the row under the pointer, converted into table coordinates. With
// no window, the menu stays empty.
void ChatParticipantList::menuNeedsUpdate(platform::Menu& menu) {
    menu.removeAllItems();
    platform::Window* window = _table->window();
    if (!window) {
        return;
    }
    const platform::Point point =
        _table->convertPointFromView(window->mouseLocationOutsideOfEventStream(), nullptr);
    for (auto& item : menuItems(_table->rowAtPoint(point))) {
        menu.addItem(std::move(item));
    }
}

// Resolved by address when the action fires. Null when the sender is not a menu item with a
// string, there is no session, or that participant has gone.
std::shared_ptr<ChatParticipant>
ChatParticipantList::participantOfItem(platform::Object* sender) const {
    const platform::Value address = representedObjectOf(sender);
    return address.isString() && _chat.session
               ? _chat.session->participantWithAddress(*address.string())
               : nullptr;
}

void ChatParticipantList::startPrivateConversation(platform::Object* sender) {
    auto participant = participantOfItem(sender);
    if (auto p = currentPhone(); participant && p) {
        // Opens a one-to-one session with the participant's address.
        p->getIMService()->newIMSession(participant->address(), true, false);
    }
}

// participantOfItem returns non-null only when the session exists, so _chat.session is set here.
void ChatParticipantList::removeParticipant(platform::Object* sender) {
    if (auto participant = participantOfItem(sender)) {
        _chat.session->removeChatParticipant(participant);
    }
}

// The reload lets the table show whatever the session now lists. Both buttons are disabled for
// good; nothing here enables Add again.
void ChatParticipantList::sessionEnded() {
    _table->reloadData();
    _removeButton->setEnabled(false);
    _addButton->setEnabled(false);
}

platform::DragOperation ChatParticipantList::tableViewValidateDrop(platform::TableView&,
                                                                   platform::DraggingInfo& info,
                                                                   long,
                                                                   platform::TableViewDropOperation) {
    // Row and drop position are ignored: contacts may be dropped anywhere on the table.
    return draggedKindOf(info) == DraggedKind::contacts ? platform::DragOperationGeneric
                                                        : platform::DragOperationNone;
}

bool ChatParticipantList::tableViewAcceptDrop(platform::TableView&, platform::DraggingInfo& info,
                                              long, platform::TableViewDropOperation) {
    if (draggedKindOf(info) != DraggedKind::contacts) {
        return false;
    }
    std::vector<std::shared_ptr<OVEntity>> contacts;
    // Dragged items that are not contacts are skipped. The drop still returns true when the
    // session is missing or ended, so it is accepted with no invitation sent.
    for (const auto& item : draggedItemsOf(info)) {
        if (auto contact = std::dynamic_pointer_cast<OVEntity>(item)) {
            contacts.push_back(std::move(contact));
        }
    }
    // Inviting needs the session and a room the user may invite into.
    if (_chat.session && !_chat.ended) {
        _delegate.inviteContacts(contacts);
    }
    return true;
}

// The room's news.

void ChatParticipantList::participantAdded(const ChatParticipant& participant) {
    // Reloaded before the alert and the title, so the table already shows the new participant.
    _table->reloadData();
    _transcript.addAlert(
        platform::formatString(QXLS("msg.imchat.group_chat.join", "%@ has joined the Group Chat"),
                               escaped(participantName(participant))));
    updateTitle();
}

void ChatParticipantList::participantRemoved(const ChatParticipant& participant) {
    _table->reloadData();
    _transcript.addAlert(
        platform::formatString(QXLS("msg.imchat.group_chat.gone", "%@ has left the Group Chat"),
                               escaped(participantName(participant))));
    updateTitle();
}

void ChatParticipantList::statusUpdate(int code, const std::string& info,
                                       const std::string& reason) {
    const auto alert = [&](std::string text) { _transcript.addAlert(std::move(text)); };
    // Codes not listed here produce nothing.
    switch (code) {
    case IMSession::statusReady:
        alert(escaped(QXLS("msg.imchat.group_chat.ready", "Group Chat ready!")));
        break;
    case IMSession::statusAlreadyInvited:
        alert(platform::formatString(QXLS("msg.imchat.group_chat.already_invited",
                                          "Can't invite %@, already a participant."),
                                     escaped(info)));
        break;
    case IMSession::statusInviteSent:
        alert(platform::formatString(
            QXLS("msg.imchat.group_chat.invite_sent", "You have invited %@ to the Group Chat"),
            escaped(info)));
        break;
    case IMSession::statusInviteDeclined:
        alert(platform::formatString(
            QXLS("msg.imchat.group_chat.decline", "%@ has declined invitation: %@"), escaped(info),
            escaped(reason)));
        break;
    case IMSession::statusPasswordRequired:
        promptForNicknameAndPassword(
            QXLS("msg.imchat.group_chat.password_required", "Valid password required"));
        break;
    case IMSession::statusReservedNicknameRequired:
        promptForNicknameAndPassword(
            QXLS("msg.imchat.group_chat.reserved_nickname_required", "Reserved nickname required"));
        break;
    case IMSession::statusNameConflict:
        promptForNicknameAndPassword(QXLS("msg.imchat.group_chat.name_conflict", "Name conflict"));
        break;
    case IMSession::statusBanned:
        displayUnrecoverableError(
            QXLS("msg.imchat.group_chat.user_banned", "Banned from chat room"));
        break;
    case IMSession::statusRoomNotFound:
        displayUnrecoverableError(QXLS("msg.imchat.group_chat.not_found", "Chat room not found"));
        break;
    case IMSession::statusCreationRestricted:
        displayUnrecoverableError(
            QXLS("msg.imchat.group_chat.creation_restricted", "Can not create chat room"));
        break;
    case IMSession::statusNotMember:
        displayUnrecoverableError(
            QXLS("msg.imchat.group_chat.not_member", "You must be a member to join chat room"));
        break;
    case IMSession::statusMaxUsersReached:
        displayUnrecoverableError(
            QXLS("msg.imchat.group_chat.max_users_reached", "Maximum users reached for chat room"));
        break;
    case IMSession::statusSubjectChanged:
        if (info != kDefaultSubject) {
            alert(escaped(QXLS("msg.imchat.group_chat.subject_changed", "Subject changed")));
        }
        break;
    case IMSession::statusError:
        alert(escaped(QXLS("msg.imchat.group_chat.error", "Error encountered")));
        break;
    case IMSession::statusClosed:
        alert(escaped(QXLS("msg.imchat.group_chat.ended", "Group Chat has been closed")));
        break;
    default:
        // 13 and anything above 15 tell nothing.
        break;
    }
}

// The fields are made once and reused for every prompt, which keeps what the user typed between
// refusals.
void ChatParticipantList::promptForNicknameAndPassword(const std::string& caption) {
    if (!_nicknameField) {
        _nicknameField = platform::make<platform::TextField>(platform::Rect(0, 30, 240, 24));
        _passwordField = platform::make<platform::TextField>(platform::Rect(0, 0, 240, 24));
        _nicknameField->setPlaceholderString(QXLS("msg.imchat.group_chat.nickname", "Nickname"));
        _passwordField->setPlaceholderString(QXLS("msg.imchat.group_chat.password", "Password"));
    }
    // The name the room refused stays for the user to change; the session's name is offered
    // only while the field is empty.
    if (_nicknameField->stringValue().empty() && _chat.session) {
        _nicknameField->setStringValue(_chat.session->localDisplayName());
    }
    auto nickname = _nicknameField;
    auto password = _passwordField;
    // A view has one superview, so both fields leave the previous prompt's container before
    // joining the new one.
    nickname->removeFromSuperview();
    password->removeFromSuperview();
    auto fields = platform::make<platform::View>(platform::Rect(0, 0, 240, 56));
    fields->addSubview(nickname);
    fields->addSubview(password);
    auto sheet = platform::Alert::alert();
    sheet->setMessageText(caption);
    sheet->setAccessoryView(fields);
    sheet->addButtonWithTitle(QXLS("msg.imchat.group_chat.join_button", "Join"));
    OrvantaExtensions::addButton(*sheet, QXLS("msg.opt.dialog.button.cancel", "Cancel"));
    std::weak_ptr<int> alive = _lifetime;
    // The handler holds its own shared pointers to the fields, so their values can still be read
    // after the alert's view is released.
    sheet->beginSheetModalForWindow(*_chat.window, [this, alive, nickname, password](int code) {
        if (!alive.lock()) {
            return;
        }
        // Only code 1000 joins, with the fields' current values; every other answer, Cancel
        // included, closes the chat.
        if (code == 1000 && _chat.session) {
            _chat.session->joinConference(nickname->stringValue(), password->stringValue());
        } else {
            closeOnNextPass();
        }
    });
}

// Any answer to the critical sheet closes the chat.
void ChatParticipantList::displayUnrecoverableError(const std::string& text) {
    auto sheet = platform::Alert::alert();
    sheet->setMessageText(text);
    sheet->setAlertStyle(platform::AlertStyle::Critical);
    std::weak_ptr<int> alive = _lifetime;
    sheet->beginSheetModalForWindow(*_chat.window, [this, alive](int) {
        if (alive.lock()) {
            closeOnNextPass();
        }
    });
}

void ChatParticipantList::closeOnNextPass() {
    // Once the sheet has gone.
    std::weak_ptr<int> alive = _lifetime;
    // Common modes let the block run even while the run loop is in a modal or tracking mode. The
    // weak pointer is checked again because the object may be destroyed before the block runs.
    platform::RunLoop::main().performInModes(
        [this, alive] {
            if (alive.lock()) {
                _delegate.closeChat();
            }
        },
        platform::commonModes());
}
