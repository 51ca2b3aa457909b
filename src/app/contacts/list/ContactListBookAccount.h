#pragma once

#include "engine/AccountService.h"

#include <memory>
#include <string>

class PhoneService;

namespace platform {
class Alert;
}

// Told when the right to add and edit contacts changed.
class ContactListBookAccountDelegate {
public:
    virtual ~ContactListBookAccountDelegate() = default;
    virtual void editingRightChanged() = 0;
};

// The account that holds a list's address book (the engine's `sopiPabGabAccount`): contacts
// may be added and edited from the list while it is enabled. The right comes with the account's
// arrival, whatever its status then, and afterwards follows its status: on when it is reported
// enabled, off in any other status and once it is removed. The account's own messages are
// shown as a "Warning" sheet on the main window.
class ContactListBookAccount : private OVAccountServicePro {
public:
    ContactListBookAccount(std::shared_ptr<PhoneService> phone,
                           ContactListBookAccountDelegate& delegate);
    ~ContactListBookAccount() override;
    ContactListBookAccount(const ContactListBookAccount&) = delete;
    ContactListBookAccount& operator=(const ContactListBookAccount&) = delete;

    // The address book's account once seen, or nullptr.
    const std::shared_ptr<OVAccount>& account() const { return _account; }
    bool canAddOrEditContact() const { return _canAddOrEditContact; }
    // The last message's sheet while it is shown.
    const std::shared_ptr<platform::Alert>& warning() const { return _warning; }
    // Stops listening to the engine.
    void detach();

private:
    void accountAdded(const std::shared_ptr<OVAccount>& account) override;
    void accountRemoved(const std::shared_ptr<OVAccount>& account) override;
    void accountStatusChanged(const std::shared_ptr<OVAccount>& account,
                              OVAccountStatus status) override;
    void sopiPabEvent(const std::string& message) override;
    bool isBookAccount(const std::shared_ptr<OVAccount>& account) const;
    void setRight(bool canAddOrEdit);

    std::shared_ptr<AccountService> _accountService;
    ContactListBookAccountDelegate& _delegate;
    std::shared_ptr<OVAccount> _account;
    bool _canAddOrEditContact = false;
    std::shared_ptr<platform::Alert> _warning;
};
