#pragma once

#include "app/messaging/ChatContext.h"
#include "engine/AccountService.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/kit/Menu.h"

#include <memory>
#include <string>

namespace platform {
class Button;
class ImageView;
class PopUpButton;
class TextField;
class View;
class ActionTarget;
} // namespace platform

// What the other party's strip needs of its chat window.
class ChatRemotePartyDelegate {
public:
    virtual ~ChatRemotePartyDelegate() = default;
    // The party's name may have changed: the title follows.
    virtual void remotePartyRenamed() = 0;
    // The party's presence was looked at again: offline or not.
    virtual void remotePartyPresenceChanged(bool offline) = 0;
    // The party's presence changed to a status other than offline.
    virtual void remotePartyCameBack() = 0;
};

// The other party of a one-to-one chat: their contact (followed while the chat is open, a
// burst of the contact's changes redrawn once), their presence, and the strip the toolbar
// shows (avatar, presence picture, name, address, Add Contact and the option menu), with the
// actions on them: add or edit the contact, the archive, calls. While the engine's
// "allow_pab" is on, contacts live in the personal address book: Add Contact is enabled only
// while the book's account (the engine's `sopiPabGabAccount`) is enabled.
class ChatRemoteParty : public OVEntityObserver,
                        public OVPresenceDataPro,
                        private OVAccountServicePro,
                        public platform::MenuDelegate {
public:
    static constexpr platform::TimeInterval contactUpdateInterval = 0.1;

    // The strip is `width` wide; its buttons send their actions to `target`.
    ChatRemoteParty(const ChatContext& chat, ChatRemotePartyDelegate& delegate,
                    std::string remoteAddress,
                    std::string remoteDisplayName, double width, platform::ActionTarget& target);
    ~ChatRemoteParty() override;
    ChatRemoteParty(const ChatRemoteParty&) = delete;
    ChatRemoteParty& operator=(const ChatRemoteParty&) = delete;

    const std::shared_ptr<platform::View>& contactInfoView() const { return _contactInfoView; }
    platform::Button* addContactButton() const { return _addContactButton.get(); }
    platform::ImageView* presenceImageView() const { return _presenceImage.get(); }
    platform::ImageView* avatarView() const { return _avatar.get(); }
    const std::shared_ptr<platform::Menu>& optionMenu() const { return _optionMenu; }

    const std::shared_ptr<OVEntity>& contact() const { return _contact; }
    const std::string& remoteAddress() const { return _remoteAddress; }
    const std::string& remoteDisplayName() const { return _remoteDisplayName; }
    OVPresenceStatus presenceStatus() const { return _presenceStatus; }
    const std::string& presenceInfoMessage() const { return _presenceInfoMessage; }
    // Offline by the contact's presence (never without a contact).
    bool isOffline() const;
    int headerRefreshCount() const { return _headerRefreshCount; }
    bool isContactUpdatePending() const { return static_cast<bool>(_contactUpdateTimer); }

    // Looks the address up in the contacts and draws the strip from what it finds.
    void findContact();
    void setContact(std::shared_ptr<OVEntity> contact);
    // Looks the party up again (also ContactChangedNotification).
    void contactChanged();
    // ContactPresenceChangedNotification.
    void contactPresenceChanged();
    void participantPresenceUpdated();
    // Enables Add Contact while the session lasts.
    void updateControls();
    // Stops following the contact and its presence.
    void detach();

    void menuNeedsUpdate(platform::Menu& menu) override;
    void addContact();
    void editContact();
    void viewContactArchive();
    void callParty(const platform::Value& object, bool video);
    void addPartyToCall(const platform::Value& object);

    void ovetOnPropertyChanged() override { scheduleContactUpdate(); }
    void ovetOnEntityCollectionChanged() override { scheduleContactUpdate(); }
    void ovetOnFieldCollectionChanged() override { scheduleContactUpdate(); }
    void ovetOnPresenceLocatorCollectionChanged() override { scheduleContactUpdate(); }
    void ovetOnPresencePropertyChanged() override { scheduleContactUpdate(); }
    void ovetOnFieldPropertyChanged() override { scheduleContactUpdate(); }
    void ovpdOnPropertyChanged() override;

    // The address book's account followed while "allow_pab" is on, or nullptr.
    const std::shared_ptr<OVAccount>& pabAccount() const { return _pabAccount; }

private:
    void accountAdded(const std::shared_ptr<OVAccount>& account) override;
    void accountRemoved(const std::shared_ptr<OVAccount>& account) override;
    void accountStatusChanged(const std::shared_ptr<OVAccount>& account,
                              OVAccountStatus status) override;
    bool isBookAccount(const std::shared_ptr<OVAccount>& account) const;
    void followBookAccount();
    void buildStrip(double width, platform::ActionTarget& target);
    void scheduleContactUpdate();
    void cancelContactUpdate();
    void setPresenceData(std::shared_ptr<OVPresenceData> presence);
    void takePresence();
    // Presence, name and avatar from the contact; the Add Contact button and avatar shown or
    // not.
    void fillFromContact();
    void updatePresenceImage();
    void observeContactNotifications();

    const ChatContext& _chat;
    ChatRemotePartyDelegate& _delegate;
    std::string _remoteAddress;
    std::string _remoteDisplayName;
    std::shared_ptr<OVEntity> _contact;
    std::shared_ptr<OVPresenceData> _presenceData;
    OVPresenceStatus _presenceStatus = OVPresenceStatus::statusNone;
    std::string _presenceInfoMessage;
    bool _matchesSeveralContacts = false;
    int _headerRefreshCount = 0;
    std::shared_ptr<platform::Timer> _contactUpdateTimer;
    std::shared_ptr<platform::View> _contactInfoView;
    std::shared_ptr<platform::TextField> _displayNameField;
    std::shared_ptr<platform::TextField> _addressField;
    std::shared_ptr<platform::ImageView> _presenceImage;
    std::shared_ptr<platform::ImageView> _avatar;
    std::shared_ptr<platform::Button> _addContactButton;
    std::shared_ptr<platform::PopUpButton> _optionButton;
    std::shared_ptr<platform::Menu> _optionMenu;
    // With "allow_pab": the account service listened to, the book's account and whether it
    // lets a contact be added.
    std::shared_ptr<AccountService> _accountService;
    std::shared_ptr<OVAccount> _pabAccount;
    bool _pabAllowsAdding = true;
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};
