#pragma once

#include "app/messaging/ChatContext.h"
#include "platform/kit/Menu.h"
#include "platform/kit/TableView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChatTranscript;
class OVEntity;

namespace platform {
class ActionTarget;
class Button;
class MenuItem;
class ScrollView;
class TextField;
} // namespace platform

// What a group chat's participant list needs of its chat window.
class ChatParticipantListDelegate {
public:
    virtual ~ChatParticipantListDelegate() = default;
    // Contacts dropped on the list are offered the invitation sheet.
    virtual void inviteContacts(const std::vector<std::shared_ptr<OVEntity>>& contacts) = 0;
    // After a refusal the user gave up, or a failure was told: the window goes.
    virtual void closeChat() = 0;
};

// A group chat's members: the list beside the transcript with its Remove and Add buttons and
// its menu, the window's title that counts them, and the room's news (joins, departures and
// the room's status codes told in the transcript; refusals asking for a nickname and password;
// failures told before the window closes). The buttons and menu items send their actions to
// `target`.
class ChatParticipantList : public platform::TableViewDataSource,
                            public platform::TableViewDelegate,
                            public platform::MenuDelegate {
public:
    static constexpr double listWidth = 130;

    ChatParticipantList(const ChatContext& chat, ChatTranscript& transcript,
                        ChatParticipantListDelegate& delegate, platform::ActionTarget& target);
    ~ChatParticipantList() override;
    ChatParticipantList(const ChatParticipantList&) = delete;
    ChatParticipantList& operator=(const ChatParticipantList&) = delete;

    platform::TableView* table() const { return _table.get(); }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return _scrollView; }
    const std::shared_ptr<platform::Button>& removeButton() const { return _removeButton; }
    const std::shared_ptr<platform::Button>& addButton() const { return _addButton; }
    // Places the list, under it the Remove and Add buttons, in `frame`.
    void layout(const platform::Rect& frame);

    std::vector<std::shared_ptr<ChatParticipant>> participants() const;
    // The room as the user knows it: its name, else its address's user part.
    std::string roomName() const;
    // A member as the user knows them: the contact's name, else the name the room gives,
    // else the user part of the address.
    std::string participantName(const ChatParticipant& participant) const;
    // The window's title: the room's name (or "Group Chat") and the count of members.
    void updateTitle();

    // The list's menu for the row (none over no row or for a persistent room).
    std::vector<std::shared_ptr<platform::MenuItem>> menuItems(long row) const;
    void menuNeedsUpdate(platform::Menu& menu) override;
    // The member a menu item stands for (its address), or nullptr.
    std::shared_ptr<ChatParticipant> participantOfItem(platform::Object* sender) const;
    void removeSelected();
    void startPrivateConversation(platform::Object* sender);
    void removeParticipant(platform::Object* sender);
    // The session has ended: the list empties and nobody can be added.
    void sessionEnded();

    void participantAdded(const ChatParticipant& participant);
    void participantRemoved(const ChatParticipant& participant);
    void statusUpdate(int code, const std::string& info, const std::string& reason);
    void promptForNicknameAndPassword(const std::string& caption);
    void displayUnrecoverableError(const std::string& text);

    long numberOfRowsInTableView(platform::TableView& tableView) override;
    platform::Value tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                       platform::TableColumn* column,
                                                       long row) override;
    void tableViewSelectionDidChange(const platform::Notification& notification) override;
    platform::DragOperation tableViewValidateDrop(platform::TableView& tableView,
                                                  platform::DraggingInfo& info, long row,
                                                  platform::TableViewDropOperation op) override;
    bool tableViewAcceptDrop(platform::TableView& tableView, platform::DraggingInfo& info, long row,
                             platform::TableViewDropOperation op) override;

private:
    void closeOnNextPass();

    const ChatContext& _chat;
    ChatTranscript& _transcript;
    ChatParticipantListDelegate& _delegate;
    platform::ActionTarget& _target;
    std::shared_ptr<platform::TableView> _table;
    // The table's context menu, filled as it opens with the items of the row under the
    // pointer.
    std::shared_ptr<platform::Menu> _contextMenu;
    // The join sheet's fields, kept from one refusal to the next with what the user typed.
    std::shared_ptr<platform::TextField> _nicknameField;
    std::shared_ptr<platform::TextField> _passwordField;
    std::shared_ptr<platform::ScrollView> _scrollView;
    std::shared_ptr<platform::Button> _removeButton;
    std::shared_ptr<platform::Button> _addButton;
    // Held by the list alone: sheet answers and tasks hold it weakly.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};
