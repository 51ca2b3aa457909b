#pragma once

#include <memory>
#include <string>
#include <vector>

class PhoneService;
class QXOutlineView;

namespace platform {
class ActionTarget;
class Alert;
class Button;
class MenuItem;
struct Notification;
class Panel;
class TextField;
} // namespace platform

// The group-chat invitation sheet of a contact list, on the main window: it names the invited
// contacts, lets the user edit the invitation text (kept for the next time) and starts the
// group chat. The sheet's buttons send their actions to the list's target.
class ContactListGroupChat {
public:
    ContactListGroupChat(std::shared_ptr<PhoneService> phone, QXOutlineView& outline,
                         platform::ActionTarget& target, const void* sheetOwner);
    ~ContactListGroupChat();
    ContactListGroupChat(const ContactListGroupChat&) = delete;
    ContactListGroupChat& operator=(const ContactListGroupChat&) = delete;

    // For the addresses a contact menu asks for.
    void request(const platform::Notification& notification);
    // For a menu item's contact, group or (none) the selection.
    void inviteFromMenuItem(platform::MenuItem* item);
    void ok();
    void cancel();
    void sheetDidEnd(int returnCode);

    platform::Panel& sheet() const { return *_chatInvitationSheet; }
    platform::TextField& captionTextField() const { return *_chatInvitationCaptionTextField; }
    platform::TextField& textField() const { return *_chatInvitationTextField; }

private:
    void buildSheet();
    void begin(std::vector<std::string> addresses, const std::string& names);

    std::shared_ptr<PhoneService> _phoneService;
    QXOutlineView& _outline;
    platform::ActionTarget& _target;
    const void* _sheetOwner;

    std::shared_ptr<platform::Panel> _chatInvitationSheet;
    std::shared_ptr<platform::TextField> _chatInvitationCaptionTextField;
    std::shared_ptr<platform::TextField> _chatInvitationTextField;
    std::shared_ptr<platform::Button> _chatInvitationOKButton;
    std::shared_ptr<platform::Button> _chatInvitationCancelButton;
    bool _chatInvitationShowing = false;
    std::vector<std::string> _chatInvitationAddresses;
    std::shared_ptr<platform::Alert> _shownAlert;
};
