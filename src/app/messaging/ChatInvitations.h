#pragma once

#include "app/messaging/ChatContext.h"
#include "platform/kit/TableView.h"

#include <memory>
#include <string>
#include <vector>

class OVEntity;

namespace platform {
class ActionTarget;
class Button;
class Panel;
class TextField;
} // namespace platform

// Inviting contacts into a group chat: a sheet of the contacts that can be invited (online,
// with a chat (XMPP) presence address), sorted by name, then a sheet for the invitation text,
// which offers the application's last one and remembers the edited one, also when cancelled.
// The sheets' buttons send their actions to `target`.
class ChatInvitations : public platform::TableViewDataSource, public platform::TableViewDelegate {
public:
    ChatInvitations(const ChatContext& chat, platform::ActionTarget& target);
    ~ChatInvitations() override;
    ChatInvitations(const ChatInvitations&) = delete;
    ChatInvitations& operator=(const ChatInvitations&) = delete;

    // The Add button: the pick-contacts sheet.
    void addParticipant();
    // The contacts (picked, dropped or given when the chat started) go through the invitation
    // sheet; only those that can be invited.
    void addParticipants(const std::vector<std::shared_ptr<OVEntity>>& contacts);
    void pickContactsSelect();
    void pickContactsCancel();
    void chatInvitationOK();
    void chatInvitationCancel();

    const std::vector<std::shared_ptr<OVEntity>>& candidates() const { return _candidates; }
    platform::TableView* pickTable() const { return _pickTable.get(); }
    platform::Button* pickSelectButton() const { return _pickSelectButton.get(); }
    bool isPickSheetShown() const { return _pickSheetShown; }
    bool isInvitationSheetShown() const { return _invitationSheetShown; }
    std::string caption() const;
    platform::TextField* invitationTextField() const { return _invitationText.get(); }
    // The addresses invited, for the program's tests.
    const std::vector<std::string>& invited() const { return _invited; }

    long numberOfRowsInTableView(platform::TableView& tableView) override;
    platform::Value tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                       platform::TableColumn* column,
                                                       long row) override;
    void tableViewSelectionDidChange(const platform::Notification& notification) override;

private:
    void buildSheets(platform::ActionTarget& target);
    void updateCandidates();
    void pickSheetDidEnd(int returnCode);
    void showInvitationSheet(std::vector<std::shared_ptr<OVEntity>> contacts);
    void invitationSheetDidEnd(int returnCode);

    const ChatContext& _chat;
    std::vector<std::shared_ptr<OVEntity>> _candidates;
    std::vector<std::shared_ptr<OVEntity>> _contactsToInvite;
    std::vector<std::string> _invited;
    std::shared_ptr<platform::Panel> _pickSheet;
    std::shared_ptr<platform::TableView> _pickTable;
    std::shared_ptr<platform::Button> _pickSelectButton;
    std::shared_ptr<platform::Button> _pickCancelButton;
    std::shared_ptr<platform::Panel> _invitationSheet;
    std::shared_ptr<platform::TextField> _invitationCaption;
    std::shared_ptr<platform::TextField> _invitationText;
    std::shared_ptr<platform::Button> _invitationOKButton;
    std::shared_ptr<platform::Button> _invitationCancelButton;
    bool _pickSheetShown = false;
    bool _invitationSheetShown = false;
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};
