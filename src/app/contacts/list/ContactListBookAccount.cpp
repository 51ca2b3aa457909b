/*
 * Tracks the account that holds the list's address book through the account service's delegate
 * callbacks, and turns its arrival, status changes and removal into the add and edit right. Each
 * of these sets the right through setRight, which tells the delegate. The constructor registers as
 * the service's delegate and replays an account that is already there as an arrival. detach, which
 * the destructor also runs, unregisters and drops the service; after that isBookAccount answers
 * false for every account. An engine message replaces the stored warning sheet with a new one.
 */
#include "app/contacts/list/ContactListBookAccount.h"

#include "app/contacts/list/ContactListSheets.h"
#include "engine/PhoneService.h"
#include "platform/kit/Alert.h"
#include "support/Localization.h"

ContactListBookAccount::ContactListBookAccount(std::shared_ptr<PhoneService> phone,
                                               ContactListBookAccountDelegate& delegate)
    : _delegate(delegate) {
    if (phone) {
        _accountService = phone->getAccountService();
        _accountService->setDelegate(this);
        // An account already there when the list is made counts as just added.
        if (auto account = _accountService->sopiPabGabAccount()) {
            accountAdded(account);
        }
    }
}

ContactListBookAccount::~ContactListBookAccount() {
    detach();
}

void ContactListBookAccount::detach() {
    if (_accountService) {
        _accountService->removeDelegate(this);
        _accountService.reset();
    }
}

bool ContactListBookAccount::isBookAccount(const std::shared_ptr<OVAccount>& account) const {
    const auto book = _accountService ? _accountService->sopiPabGabAccount() : nullptr;
    return account && book && book->isEqualToInterface(account);
}

void ContactListBookAccount::setRight(bool canAddOrEdit) {
    _canAddOrEditContact = canAddOrEdit;
    // The delegate is told on every call, even when the right keeps its value.
    _delegate.editingRightChanged();
}

void ContactListBookAccount::accountAdded(const std::shared_ptr<OVAccount>& account) {
    // Only the first book account is taken. Later arrivals while one is held, and accounts that
    // are not the book's, change nothing. The right turns on whatever the account's status is.
    if (_account || !isBookAccount(account)) {
        return;
    }
    _account = account;
    setRight(true);
}

void ContactListBookAccount::accountStatusChanged(const std::shared_ptr<OVAccount>& account,
                                                  OVAccountStatus status) {
    const bool known = _account && _account->isEqualToInterface(account);
    if (!known) {
        // A status report for the book account before its arrival was seen adopts the account
        // here.
        if (!isBookAccount(account)) {
            return;
        }
        _account = account;
    }
    setRight(status == OVAccount::statusEnabled);
}

void ContactListBookAccount::accountRemoved(const std::shared_ptr<OVAccount>& account) {
    if (!_account || !_account->isEqualToInterface(account)) {
        return;
    }
    // Clearing the account lets a later arrival of the book account be taken again.
    _account.reset();
    setRight(false);
}

void ContactListBookAccount::sopiPabEvent(const std::string& message) {
    _warning = warnOnMainWindow(QXLS("msg.opt.dialog.caption.WARNING", "Warning"), message);
}
