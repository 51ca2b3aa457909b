// The chat window: group chats (the participant list, invitations, the room's news).
#include "app/core/AppController.h"
#include "app/messaging/ChatMessageHTML.h"
#include "app/messaging/IMWindowController.h"
#include "engine/OVContactManager.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "support/Notifications.h"

namespace {

// The room's default subject: its announcement is no news.
constexpr std::string_view kDefaultSubject = "Anything and Everything";

// Names and texts from the room are escaped before they go into the transcript alerts, which are
// HTML.
std::string escaped(const std::string& text) {
    return chat_html::escapeHtmlEntities(text);
}

} // namespace

// The table has one non-editable column and no header. The window is its data source and delegate,
// and it accepts dragged contacts. Remove starts disabled until another member is selected. The
// invitation sheets are built last.
void IMWindowController::buildParticipantList() {
    _participantTable = platform::make<platform::TableView>(platform::Rect(0, 0, 130, 200));
    auto column = std::make_shared<platform::TableColumn>("displayName");
    column->setWidth(128);
    column->setEditable(false);
    _participantTable->addTableColumn(column);
    _participantTable->setHeaderView(nullptr);
    _participantTable->setDataSource(this);
    _participantTable->setDelegate(this);
    _participantTable->registerForDraggedTypes({std::string(QXDragDropContactType)});
    _participantScrollView = platform::make<platform::ScrollView>(platform::Rect(0, 0, 130, 200));
    _participantScrollView->setHasVerticalScroller(true);
    _participantScrollView->setDocumentView(_participantTable);
    _window->contentView()->addSubview(_participantScrollView);
    _removeButton = platform::make<platform::Button>(platform::Rect(0, 0, 130, 24));
    _removeButton->setTitle(QXLS("msg.imchat.group_chat.remove", "Remove"));
    _removeButton->setTarget(this);
    _removeButton->setAction("removeParticipant:");
    _removeButton->setEnabled(false);
    _window->contentView()->addSubview(_removeButton);
    _addButton = platform::make<platform::Button>(platform::Rect(0, 0, 64, 24));
    _addButton->setTitle(QXLS("msg.imchat.group_chat.add", "Add..."));
    _addButton->setTarget(this);
    _addButton->setAction("addParticipant:");
    _window->contentView()->addSubview(_addButton);
    // Remove is created 130 wide and then shrunk, so both buttons end up 64 by 24.
    _removeButton->setFrameSize(platform::Size(64, 24));
    buildInviteSheets();
}

// Each call asks the session afresh, and row numbers are read against that snapshot. With no
// session the list is empty.
std::vector<std::shared_ptr<ChatParticipant>> IMWindowController::participants() const {
    return _imSession ? _imSession->chatParticipants()
                      : std::vector<std::shared_ptr<ChatParticipant>>{};
}

namespace {

// The user part of an address: "sip:bob@x.example" is "bob".
std::string userOf(const std::string& address) {
    // The address is cut at its first '@' (the whole of it when there is none), then everything up
    // to the first colon is dropped. For example, "xmpp:a:b@c" gives "a:b", and "room" stays
    // "room".
    std::string user = address.substr(0, address.find('@'));
    if (const auto colon = user.find(':'); colon != std::string::npos) {
        user.erase(0, colon + 1);
    }
    return user;
}

} // namespace

std::string IMWindowController::roomName() const {
    if (!_imSession) {
        return {};
    }
    const std::string& shown = _imSession->remoteDisplayName();
    const std::string room = _imSession->groupChatId();
    if (!shown.empty() && shown != room) {
        return shown;
    }
    return userOf(room);
}

std::string IMWindowController::participantName(const ChatParticipant& participant) const {
    const std::string& address = participant.address();
    // The user's own entry, or one with no address, skips the contact lookup.
    if (!participant.isSelf() && !address.empty()) {
        // A known person goes by the name the user keeps them under.
        auto p = StartupService::instance().phoneService();
        if (auto contacts = p ? p->getContactManager() : nullptr) {
            const auto found = contacts->lookup("", address, "");
            // Only the first contact found is used, and only when its display name is not empty.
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

void IMWindowController::updateTitle() {
    // The count is the session's current participants, and it chooses between the singular and
    // plural string: 1 reads "participant", while 0 or 2 read "participants".
    const auto count = static_cast<int>(participants().size());
    // The room's name first, so that two group chats can be told apart.
    const std::string room = roomName();
    if (!room.empty()) {
        _window->setTitle(platform::formatString(
            count == 1 ? QXLS("msg.imchat.group_chat.room_title_single", "%@ - %i participant")
                       : QXLS("msg.imchat.group_chat.room_title", "%@ - %i participants"),
            room, count));
        return;
    }
    _window->setTitle(platform::formatString(
        count == 1 ? QXLS("msg.imchat.group_chat.title_single", "Group Chat - %i participant")
                   : QXLS("msg.imchat.group_chat.title", "Group Chat - %i participants"),
        count));
}

// Participant table.

long IMWindowController::numberOfRowsInTableView(platform::TableView& tableView) {
    // Both the contact-picking table and the participant table use this window as their data
    // source, so each method first checks which table is asking.
    if (&tableView == _pickTable.get()) {
        return static_cast<long>(_inviteCandidates.size());
    }
    return static_cast<long>(participants().size());
}

platform::Value
IMWindowController::tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                       platform::TableColumn*, long row) {
    // A row outside the candidates yields an empty value rather than an out-of-range read.
    if (&tableView == _pickTable.get()) {
        return row >= 0 && row < static_cast<long>(_inviteCandidates.size())
                   ? platform::Value(
                         _inviteCandidates[static_cast<std::size_t>(row)]->displayName())
                   : platform::Value();
    }
    const auto list = participants();
    if (row < 0 || row >= static_cast<long>(list.size())) {
        return {};
    }
    return platform::Value(participantName(*list[static_cast<std::size_t>(row)]));
}

// Remove is enabled only when the selected row is another member, the room is not persistent, and
// the session says the user is host.
void IMWindowController::tableViewSelectionDidChange(const platform::Notification& notification) {
    if (notification.object == _pickTable.get()) {
        pickContactsSelectionChanged();
        return;
    }
    const auto list = participants();
    const long row = _participantTable->selectedRow();
    const bool other = row >= 0 && row < static_cast<long>(list.size()) &&
                       !list[static_cast<std::size_t>(row)]->isSelf();
    _removeButton->setEnabled(other && _imSession && !_imSession->isPersistent() &&
                              _imSession->host());
}

void IMWindowController::removeSelectedParticipants() {
    // A one-to-one chat has no participant list.
    if (!_imSession || _imSession->isPersistent() || !_participantTable) {
        return;
    }
    const auto list = participants();
    // Every selected row is read against a single snapshot taken before the loop, and rows beyond
    // it are skipped.
    for (const auto row : _participantTable->selectedRowIndexes()) {
        if (row >= 0 && row < static_cast<long>(list.size())) {
            _imSession->removeChatParticipant(list[static_cast<std::size_t>(row)]);
        }
    }
}

std::vector<std::shared_ptr<platform::MenuItem>>
IMWindowController::participantMenuItems(long row) const {
    std::vector<std::shared_ptr<platform::MenuItem>> items;
    const auto list = participants();
    // No menu is offered without a session, for a persistent room, for a row outside the list, or
    // for the user's own row.
    if (!_imSession || _imSession->isPersistent() || row < 0 ||
        row >= static_cast<long>(list.size())) {
        return items;
    }
    const auto& participant = list[static_cast<std::size_t>(row)];
    if (participant->isSelf()) {
        return items;
    }
    // Each item targets this window and carries the participant's address as its represented
    // object. The const_cast is needed only because this method is const.
    const auto add = [&](std::string title, std::string action) {
        auto item = std::make_shared<platform::MenuItem>(std::move(title), std::move(action), "");
        item->setTarget(const_cast<IMWindowController*>(this));
        item->setRepresentedObject(platform::Value(participant->address()));
        items.push_back(item);
    };
    add(QXLS("msg.contextmenuitem.startprivateconversation", "Start Private Conversation"),
        "contextStartPrivateConversation:");
    // Only the host is offered removal; anyone may start a private conversation.
    if (_imSession->host()) {
        add(QXLS("msg.contextmenuitem.removeparticipant", "Remove Participant"),
            "contextRemoveParticipant:");
    }
    return items;
}

// The room's news.

void IMWindowController::chatParticipantAdded(const std::shared_ptr<ChatParticipant>& participant) {
    // The table is reloaded only when it was built. The alert and the title use the session's list
    // as it is now.
    if (_participantTable) {
        _participantTable->reloadData();
    }
    _transcript->addAlert(
        platform::formatString(QXLS("msg.imchat.group_chat.join", "%@ has joined the Group Chat"),
                               escaped(participantName(*participant))));
    updateTitle();
}

void IMWindowController::chatParticipantRemoved(
    const std::shared_ptr<ChatParticipant>& participant) {
    if (_participantTable) {
        _participantTable->reloadData();
    }
    _transcript->addAlert(
        platform::formatString(QXLS("msg.imchat.group_chat.gone", "%@ has left the Group Chat"),
                               escaped(participantName(*participant))));
    updateTitle();
}

void IMWindowController::chatStatusUpdate(int code, const std::string& info,
                                          const std::string& reason) {
    const auto alert = [&](std::string text) { _transcript->addAlert(std::move(text)); };
    // Codes that are just news become transcript alerts. Refusals that a nickname or password
    // could overcome ask for them again. Banned, room not found, creation restricted, not a member
    // and room full show a sheet and then close the window.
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
        // Announcing the room's default subject is skipped; any other subject is noted.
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

void IMWindowController::promptForNicknameAndPassword(const std::string& caption) {
    // The nickname field sits above the password field in a 240 by 56 view. The nickname starts as
    // the session's local display name.
    auto fields = platform::make<platform::View>(platform::Rect(0, 0, 240, 56));
    auto nickname = platform::make<platform::TextField>(platform::Rect(0, 30, 240, 24));
    auto password = platform::make<platform::TextField>(platform::Rect(0, 0, 240, 24));
    nickname->setStringValue(_imSession ? _imSession->localDisplayName() : std::string());
    nickname->setPlaceholderString(QXLS("msg.imchat.group_chat.nickname", "Nickname"));
    password->setPlaceholderString(QXLS("msg.imchat.group_chat.password", "Password"));
    fields->addSubview(nickname);
    fields->addSubview(password);
    auto sheet = platform::Alert::alert();
    sheet->setMessageText(caption);
    sheet->setAccessoryView(fields);
    sheet->addButtonWithTitle(QXLS("msg.imchat.group_chat.join_button", "Join"));
    sheet->addButtonWithTitle(QXLS("msg.opt.dialog.button.cancel", "Cancel"));
    // Only the controller holds the lifetime token, so an answer that arrives after the controller
    // is gone does nothing.
    std::weak_ptr<int> alive = _lifetime;
    sheet->beginSheetModalForWindow(*_window, [this, alive, nickname, password](int code) {
        if (!alive.lock()) {
            return;
        }
        // Code 1000 joins again with the fields' nickname and password. Any other answer, or a
        // session that is gone, closes the window on a later pass.
        if (code == 1000 && _imSession) {
            _imSession->joinConference(nickname->stringValue(), password->stringValue());
        } else {
            closeOnNextPass();
        }
    });
}

void IMWindowController::displayUnrecoverableError(const std::string& text) {
    auto sheet = platform::Alert::alert();
    sheet->setMessageText(text);
    sheet->setAlertStyle(platform::AlertStyle::Critical);
    std::weak_ptr<int> alive = _lifetime;
    // Whatever the answer, the window closes afterwards, unless the controller is already gone.
    sheet->beginSheetModalForWindow(*_window, [this, alive](int) {
        if (alive.lock()) {
            closeOnNextPass();
        }
    });
}

// The close is queued on the main run loop in its common modes instead of running within the
// sheet's answer. It is skipped if the controller has gone by then.
void IMWindowController::closeOnNextPass() {
    // Once the sheet has gone.
    std::weak_ptr<int> alive = _lifetime;
    platform::RunLoop::main().performInModes(
        [this, alive] {
            if (alive.lock()) {
                close();
            }
        },
        platform::commonModes());
}
