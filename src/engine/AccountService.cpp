/*
 * Keeps the phone's accounts and their settings, registration state, default choices and voicemail
 * counts. Each `OVAccount` mirrors its configuration into a settings block and reads it back
 * whenever settings are committed. `enable` and `disable` post backend requests, and a generation
 * counter drops answers that a later request has superseded. `AccountService` owns the account
 * list and a per-login `choices_` block holding the default account per feature and the removed
 * provisioned ids. `beginSession` must run before accounts are inserted, so that each account's
 * block is attached to the store under "account/<login>/<id>". Status changes reach the account's
 * delegates first, then the service, which updates the phone's status, availability and presence.
 */
#include "engine/AccountService.h"

#include "engine/ConversationService.h"
#include "engine/EngineContext.h"
#include "engine/PhoneService.h"
#include "engine/SettingLists.h"
#include "engine/SettingsTreeStore.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace {

// Gives the leaf name used both under an account's "features" block and in `choices_`. A value
// outside the four cases falls back to "call".
const char* featureKey(OVAccountFeature feature) {
    switch (feature) {
    case OVAccountFeature::featureCall:
        return "call";
    case OVAccountFeature::featureIM:
        return "im";
    case OVAccountFeature::featureSMS:
        return "sms";
    case OVAccountFeature::featurePresence:
        return "presence";
    }
    return "call";
}

// Ids below this belong to provisioned accounts. New user accounts get this id or higher.
constexpr int kFirstUserAccountID = 1000;
// The provisioned accounts the user removed, by id, in the user's "accounts" scope.
constexpr const char* kRemovedProvisioned = "removedProvisioned";

} // namespace

// Seeds the settings block from the config under "<kind>/account". The security leaves are written
// only for non-XMPP accounts with a transport of 0 or more. SRTP is stored as on only with
// transport 3, so SRTP requested with transport 1 is stored as off.
OVAccount::OVAccount(std::shared_ptr<EngineContext> context, AccountConfig config)
    : context_(std::move(context)), config_(std::move(config)), toEnable_(config_.toEnable),
      settings_(std::make_shared<SettingBlock>()) {
    auto account = settings_->sub(settingsKind())->sub("account");
    account->sub("accountName")->setStringSetting(config_.accountName, true);
    account->sub("userName")->setStringSetting(config_.userName, true);
    account->sub("domain")->setStringSetting(config_.domain, true);
    account->sub("enabled")->setBoolSetting(config_.toEnable, true);
    if (config_.protocol != OVAccountProtocol::XMPPprotocol && config_.transport >= 0) {
        auto security = settings_->sub(settingsKind())->sub("security");
        security->sub("transport")->setLongSetting(config_.transport, true);
        security->sub("srtp")->setBoolSetting(config_.srtp && config_.transport == 3, true);
    }
}

// Only SIP accounts count. `existingSub` reads without creating leaves, and the committed values
// must be transport 3 and SRTP on; an uncommitted edit does not count.
bool OVAccount::encryptsCalls() const {
    if (config_.protocol != OVAccountProtocol::SIPprotocol)
        return false;
    const auto security = settings_->existingSub(settingsKind());
    const auto block = security ? security->existingSub("security") : nullptr;
    const auto transport = block ? block->existingSub("transport") : nullptr;
    const auto srtp = block ? block->existingSub("srtp") : nullptr;
    return transport && srtp && transport->committedValue().integerValue() == 3 &&
           srtp->committedValue().boolValue();
}

// Only XMPP accounts use "xmppAccount". SIP, Facebook and address-book accounts all share
// "sipAccount".
std::string OVAccount::settingsKind() const {
    return config_.protocol == OVAccountProtocol::XMPPprotocol ? "xmppAccount" : "sipAccount";
}

// Needs the account to be owned by a `shared_ptr` already, since it takes `weak_from_this`. The
// observer holds only a weak pointer, so the block never keeps the account alive. The final call
// loads any values already committed in the attached store.
void OVAccount::setUpSettings() {
    std::weak_ptr<OVAccount> weak = weak_from_this();
    settings_->setCommitObserver([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->settingsCommitted();
        if (auto phone = self->context_ ? self->context_->phone() : nullptr)
            phone->getAccountService()->accountSettingsCommitted(self);
    });
    settingsCommitted();
}

// The configuration follows the committed settings: the next registration uses them.
void OVAccount::settingsCommitted() {
    auto account = settings_->sub(settingsKind())->sub("account");
    config_.accountName = account->sub("accountName")->committedValue().stringValue();
    config_.userName = account->sub("userName")->committedValue().stringValue();
    config_.domain = account->sub("domain")->committedValue().stringValue();
    // A null committed "enabled" value leaves the current enable flag unchanged.
    const auto& enabled = account->sub("enabled")->committedValue();
    if (!enabled.isNull())
        toEnable_ = config_.toEnable = enabled.boolValue();
}

void OVAccount::setToEnable(bool flag) {
    toEnable_ = flag;
    settings_->sub(settingsKind())->sub("account")->sub("enabled")->setBoolSetting(flag, true);
}

// Availability depends on the protocol alone: SIP has every feature, XMPP has IM and presence,
// Facebook has IM only, the address book has none.
bool OVAccount::isFeatureAvailable(OVAccountFeature feature) const {
    switch (config_.protocol) {
    case OVAccountProtocol::SIPprotocol:
        return true;
    case OVAccountProtocol::XMPPprotocol:
        return feature == OVAccountFeature::featureIM ||
               feature == OVAccountFeature::featurePresence;
    case OVAccountProtocol::FacebookProtocol:
        return feature == OVAccountFeature::featureIM;
    case OVAccountProtocol::MacAddressBookProtocol:
        return false;
    }
    return false;
}

bool OVAccount::isFeatureEnabled(OVAccountFeature feature) const {
    if (!isFeatureAvailable(feature))
        return false;
    auto features = settings_->existingSub(settingsKind());
    features = features ? features->existingSub("features") : nullptr;
    auto leaf = features ? features->existingSub(featureKey(feature)) : nullptr;
    // A missing leaf or a null value counts as enabled, so every available feature is on until it
    // is switched off.
    return !leaf || leaf->value().isNull() || leaf->boolSetting();
}

void OVAccount::setFeatureEnabled(OVAccountFeature feature, bool enabled) {
    settings_->sub(settingsKind())->sub("features")->sub(featureKey(feature))->setBoolSetting(
        enabled, false);
}

// Compares by account id, not by pointer.
bool OVAccount::isDefaultForFeature(OVAccountFeature feature) const {
    auto phone = context_ ? context_->phone() : nullptr;
    auto chosen = phone ? phone->getAccountService()->defaultAccount(feature) : nullptr;
    return chosen && chosen->accountID() == accountID();
}

// The flag is set even when nothing is sent, so a later `enableAll` still picks this account up.
void OVAccount::enable() {
    toEnable_ = true;
    if (!context_ || status_ == OVAccountStatus::statusEnabling ||
        status_ == OVAccountStatus::statusEnabled) {
        return;
    }
    // Each request bumps the generation, and the posted task and the backend answer both give up
    // if it has moved on. Example: enable takes 5 and disable takes 6 before the answer comes; the
    // enable answer then sees 6 ≠ 5 and is ignored.
    const unsigned generation = ++requestGeneration_;
    std::weak_ptr<OVAccount> weak = weak_from_this();
    context_->post([weak, generation] {
        auto self = weak.lock();
        if (!self || generation != self->requestGeneration_ || !self->context_->started()) {
            return;
        }
        // Enabling is applied only when the task runs. Until then the check above still sees the
        // old status, so a second `enable` posts again and the first task is dropped by the
        // generation test.
        self->applyStatus(OVAccountStatus::statusEnabling);
        self->context_->backend()->registerAccount(
            self->config_, self->context_->guard([weak, generation](const AccountAnswer& answer) {
                auto account = weak.lock();
                if (!account || generation != account->requestGeneration_) {
                    return;
                }
                if (answer.enabled) {
                    account->applyStatus(OVAccountStatus::statusEnabled);
                } else {
                    account->applyStatus(OVAccountStatus::statusFailed, answer.failureCause,
                                         answer.sipFailureCode);
                }
            }));
    });
}

// Does nothing without a phone or a voicemail URI. Otherwise it starts an audio conversation to
// that URI through this account.
void OVAccount::checkVoiceMail() {
    auto phone = context_ ? context_->phone() : nullptr;
    if (!phone || config_.voicemailUri.empty()) {
        return;
    }
    phone->getConversationService()->audioConversation(config_.voicemailUri, -1, "Voicemail",
                                                       shared_from_this());
}

// Mirrors `enable`, but the posted task does not check `started()`.
void OVAccount::disable() {
    toEnable_ = false;
    if (!context_ || status_ == OVAccountStatus::statusDisabled ||
        status_ == OVAccountStatus::statusDisabling) {
        return;
    }
    const unsigned generation = ++requestGeneration_;
    std::weak_ptr<OVAccount> weak = weak_from_this();
    context_->post([weak, generation] {
        auto self = weak.lock();
        if (!self || generation != self->requestGeneration_) {
            return;
        }
        self->applyStatus(OVAccountStatus::statusDisabling);
        self->context_->backend()->unregisterAccount(
            self->accountID(), self->context_->guard([weak, generation] {
                auto account = weak.lock();
                if (account && generation == account->requestGeneration_) {
                    account->applyStatus(OVAccountStatus::statusDisabled);
                }
            }));
    });
}

void OVAccount::applyStatus(OVAccountStatus status, OVAccountFailureCause cause,
                            int sipFailureCode) {
    // Failure details are stored only for Failed and cleared for Enabled and Enabling; other
    // statuses keep the last failure. They are updated even when the status itself is unchanged,
    // in which case nobody is notified.
    if (status == OVAccountStatus::statusFailed) {
        failureCause_ = cause;
        sipFailureCode_ = sipFailureCode;
    } else if (status == OVAccountStatus::statusEnabled ||
               status == OVAccountStatus::statusEnabling) {
        failureCause_ = OVAccountFailureCause::failureNone;
        sipFailureCode_ = 0;
    }
    if (status == status_) {
        return;
    }
    status_ = status;
    auto self = shared_from_this();
    notifyDelegates([&](OVAccountPro& d) { d.accountStatusChangedToStatus(self, status); });
    if (auto phone = context_ ? context_->phone() : nullptr) {
        phone->getAccountService()->accountChangedStatus(self);
    }
}

AccountService::AccountService(std::shared_ptr<EngineContext> context)
    : context_(std::move(context)) {}

// Linear search; with duplicate ids or names, the first account in list order wins.
std::shared_ptr<OVAccount> AccountService::account(int accountID) const {
    auto it = std::find_if(accounts_.begin(), accounts_.end(),
                           [&](const auto& a) { return a->accountID() == accountID; });
    return it == accounts_.end() ? nullptr : *it;
}

std::shared_ptr<OVAccount> AccountService::accountNamed(std::string_view accountName) const {
    auto it = std::find_if(accounts_.begin(), accounts_.end(),
                           [&](const auto& a) { return a->accountName() == accountName; });
    return it == accounts_.end() ? nullptr : *it;
}

// Address-book accounts are hidden only while `hideMacAddressBook_` is set.
std::vector<std::shared_ptr<OVAccount>> AccountService::viewableAccounts() const {
    std::vector<std::shared_ptr<OVAccount>> shown;
    for (const auto& account : accounts_)
        if (account->isViewable() &&
            !(hideMacAddressBook_ &&
              account->protocol() == OVAccountProtocol::MacAddressBookProtocol))
            shown.push_back(account);
    return shown;
}

std::vector<std::shared_ptr<OVAccount>> AccountService::accounts(OVAccountFeature feature) const {
    std::vector<std::shared_ptr<OVAccount>> found;
    for (const auto& account : accounts_)
        if (account->isFeatureEnabled(feature))
            found.push_back(account);
    return found;
}

// Returns the first account whose config has `addressBook` set.
std::shared_ptr<OVAccount> AccountService::sopiPabGabAccount() const {
    const auto found = std::find_if(accounts_.begin(), accounts_.end(),
                                    [](const auto& account) { return account->config().addressBook; });
    return found == accounts_.end() ? nullptr : *found;
}

// The event reaches delegates only while such an account exists.
void AccountService::reportPabEvent(const std::string& message) {
    if (sopiPabGabAccount()) {
        notifyDelegates([&](OVAccountServicePro& d) { d.sopiPabEvent(message); });
    }
}

// A stored choice wins only if that account still exists and has the feature enabled; 0 means no
// choice. Otherwise the first account in list order that is Enabled with the feature is used.
// Example: a choice of 1001 for a removed account falls through to that search.
std::shared_ptr<OVAccount> AccountService::defaultAccount(OVAccountFeature feature) const {
    if (choices_) {
        auto leaf = choices_->existingSub(featureKey(feature));
        const auto chosen = leaf ? leaf->longSetting() : 0;
        if (auto account = chosen ? this->account(static_cast<int>(chosen)) : nullptr;
            account && account->isFeatureEnabled(feature))
            return account;
    }
    for (const auto& account : accounts_) {
        if (account->status() == OVAccountStatus::statusEnabled &&
            account->isFeatureEnabled(feature)) {
            return account;
        }
    }
    return nullptr;
}

// A null account stores 0, which clears the choice. Without a session this creates a block not
// attached to any store.
void AccountService::setDefaultAccount(OVAccountFeature feature,
                                       const std::shared_ptr<OVAccount>& account) {
    if (!choices_)
        choices_ = std::make_shared<SettingBlock>();
    choices_->sub(featureKey(feature))->setLongSetting(account ? account->accountID() : 0, true);
}

bool AccountService::hasEnabledSipAccounts() const {
    return std::any_of(accounts_.begin(), accounts_.end(), [](const auto& a) {
        return a->protocol() == OVAccountProtocol::SIPprotocol &&
               a->status() == OVAccountStatus::statusEnabled;
    });
}

int AccountService::viewableAccountCount() const {
    return static_cast<int>(std::count_if(accounts_.begin(), accounts_.end(),
                                          [](const auto& a) { return a->isViewable(); }));
}

// For example, id 1000 gives "account/<login>/1000".
std::string AccountService::scopeFor(int accountID) const {
    return "account/" + loginName_ + "/" + std::to_string(accountID);
}

// Replaces any earlier choices with a fresh block attached to "accounts/<login>".
void AccountService::beginSession(std::shared_ptr<SettingsTreeStore> store,
                                  std::string loginName) {
    store_ = std::move(store);
    loginName_ = std::move(loginName);
    choices_ = std::make_shared<SettingBlock>();
    if (store_)
        choices_->attachStore(store_, "accounts/" + loginName_);
}

// The store is attached before `setUpSettings`, so its first `settingsCommitted` reads the stored
// values over the config.
std::shared_ptr<OVAccount> AccountService::insert(const AccountConfig& config) {
    auto account = std::make_shared<OVAccount>(context_, config);
    if (store_)
        account->settings_->attachStore(store_, scopeFor(config.accountID));
    account->setUpSettings();
    accounts_.push_back(account);
    return account;
}

// Only provisioned ids are ever filtered; user ids are always added.
void AccountService::addAccount(const AccountConfig& config) {
    // A provisioned account the user removed stays removed at later sign-ins.
    if (choices_ && config.accountID < kFirstUserAccountID) {
        const auto removed = longListSetting(*choices_->sub(kRemovedProvisioned));
        if (std::find(removed.begin(), removed.end(), config.accountID) != removed.end())
            return;
    }
    auto account = insert(config);
    notifyDelegates([&](OVAccountServicePro& d) { d.accountAdded(account); });
}

namespace {

// Accepts only 1 to 9 digits after the prefix, so `stoi` cannot overflow. A scope ending in "1001"
// gives 1001; one ending in "1001/x" or "" gives none.
std::optional<int> accountIDOfScope(const std::string& scope, std::size_t prefixLength) {
    const std::string digits = scope.substr(prefixLength);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(digits);
}

} // namespace

// Restores the user accounts (id ≥ 1000) stored for this login that are not already in the list,
// skipping empty scopes. The protocol is taken from the first stored leaf's path. All other fields
// come from the stored settings when the account is inserted, and a stored "enabled" value
// overrides `toEnable = false`.
void AccountService::addStoredAccounts() {
    if (!store_)
        return;
    const std::string prefix = "account/" + loginName_ + "/";
    for (const auto& scope : store_->scopes(prefix)) {
        const auto accountID = accountIDOfScope(scope, prefix.size());
        if (!accountID || *accountID < kFirstUserAccountID || account(*accountID))
            continue;
        const auto leaves = store_->load(scope);
        if (leaves.empty())
            continue;
        AccountConfig config;
        config.accountID = *accountID;
        config.protocol = leaves.front().first.rfind("xmppAccount/", 0) == 0
                              ? OVAccountProtocol::XMPPprotocol
                              : OVAccountProtocol::SIPprotocol;
        config.toEnable = false;
        addAccount(config);
    }
}

// Picks one above the highest id found in memory or in the store, and at least 1000. With accounts
// 1000 and 1003 and a stored scope 1005, the new id is 1006, so it never inherits an old scope's
// settings.
std::shared_ptr<OVAccount> AccountService::addAccount(OVAccountProtocol protocol) {
    int accountID = kFirstUserAccountID;
    for (const auto& account : accounts_)
        accountID = std::max(accountID, account->accountID() + 1);
    if (store_) {
        const std::string prefix = "account/" + loginName_ + "/";
        for (const auto& scope : store_->scopes(prefix))
            if (const auto stored = accountIDOfScope(scope, prefix.size()))
                accountID = std::max(accountID, *stored + 1);
    }
    AccountConfig config;
    config.accountID = accountID;
    config.protocol = protocol;
    config.toEnable = false;
    auto account = insert(config);
    notifyDelegates([&](OVAccountServicePro& d) { d.accountAdded(account); });
    return account;
}

// Accounts not in the list are ignored. The backend is unregistered only for Enabled, Enabling or
// Failed accounts, and its answer is discarded.
void AccountService::removeAccount(const std::shared_ptr<OVAccount>& account) {
    if (!account || std::find(accounts_.begin(), accounts_.end(), account) == accounts_.end())
        return;
    const auto status = account->status();
    if ((status == OVAccountStatus::statusEnabled || status == OVAccountStatus::statusEnabling ||
         status == OVAccountStatus::statusFailed) &&
        context_ && context_->backend())
        context_->backend()->unregisterAccount(account->accountID(), [] {});
    // Cancelling first and removing the commit observer keep a late backend answer or commit from
    // reaching a removed account.
    account->cancelPendingRequest();
    account->settings_->setCommitObserver(nullptr);
    if (store_) {
        // The block is detached before its scope is deleted. A failed delete is only logged, and
        // the removal goes on.
        account->settings_->attachStore(nullptr, {});
        if (auto error = store_->removeScope(scopeFor(account->accountID())))
            platform::Logf("The settings of account %@ cannot be removed: %@",
                           account->accountName(), *error);
    }
    // Any feature whose default was this account goes back to 0, which `defaultAccount` reads as
    // no choice.
    if (choices_)
        for (OVAccountFeature feature :
             {OVAccountFeature::featureCall, OVAccountFeature::featureIM,
              OVAccountFeature::featureSMS, OVAccountFeature::featurePresence})
            if (auto leaf = choices_->existingSub(featureKey(feature));
                leaf && leaf->longSetting() == account->accountID())
                leaf->setLongSetting(0, true);
    // Provisioned ids are appended to the removed list, so `addAccount` skips them at later
    // sign-ins.
    if (choices_ && account->accountID() < kFirstUserAccountID) {
        platform::Value::Array removed;
        for (auto id : longListSetting(*choices_->sub(kRemovedProvisioned)))
            removed.emplace_back(static_cast<long long>(id));
        removed.emplace_back(static_cast<long long>(account->accountID()));
        choices_->sub(kRemovedProvisioned)->setValue(platform::Value(std::move(removed)), true);
    }
    withdrawAccount(account);
    if (auto phone = context_ ? context_->phone() : nullptr) {
        phone->getPhoneStatusService()->update();
        phone->getConversationService()->updateAvailability();
    }
}

// Takes the account out of the list without touching the store. If it was the account for calls,
// that is cleared.
void AccountService::withdrawAccount(const std::shared_ptr<OVAccount>& account) {
    auto it = std::find(accounts_.begin(), accounts_.end(), account);
    if (it == accounts_.end()) {
        return;
    }
    accounts_.erase(it);
    if (auto phone = context_ ? context_->phone() : nullptr) {
        auto calls = phone->getConversationService();
        if (account->isEqualToInterface(calls->accountForCall()))
            calls->setAccountForCall(nullptr);
    }
    notifyDelegates([&](OVAccountServicePro& d) { d.accountRemoved(account); });
}

// Commits from accounts already removed are ignored.
void AccountService::accountSettingsCommitted(const std::shared_ptr<OVAccount>& account) {
    if (std::find(accounts_.begin(), accounts_.end(), account) == accounts_.end())
        return;
    notifyDelegates([&](OVAccountServicePro& d) { d.accountChanged(account); });
}

// Only accounts whose enable flag is set are enabled.
void AccountService::enableAll() {
    for (const auto& account : accounts_) {
        if (account->toEnable()) {
            account->enable();
        }
    }
}

void AccountService::disableAll(bool remove) {
    // Iterates over a copy, because `withdrawAccount` erases from `accounts_`. The status is set
    // directly, without any backend request.
    const auto accounts = accounts_;
    for (const auto& account : accounts) {
        account->cancelPendingRequest();
        account->applyStatus(remove ? OVAccountStatus::statusShutdown
                                    : OVAccountStatus::statusDisabled);
    }
    // After removal the store and choices are dropped, so the next session needs `beginSession`
    // again.
    if (remove) {
        for (const auto& account : accounts) {
            withdrawAccount(account);
        }
        store_.reset();
        choices_.reset();
        newVoiceMailCount_ = 0;
    }
}

// Credits the count to the first call-enabled account with a voicemail URI, or else to the first
// call-enabled account. Only when there is none is the count kept service-wide. Negative counts
// become 0.
void AccountService::setNewVoiceMailCount(int count) {
    std::shared_ptr<OVAccount> target;
    for (const auto& account : accounts_) {
        if (!account->isFeatureEnabled(OVAccountFeature::featureCall))
            continue;
        if (!account->callVoicemailUri().empty()) {
            target = account;
            break;
        }
        if (!target)
            target = account;
    }
    if (target) {
        setNewVoiceMailCount(target, count);
        return;
    }
    newVoiceMailCount_ = std::max(0, count);
    notifyDelegates([](OVAccountServicePro& d) { d.voiceMailUpdate(); });
}

void AccountService::setNewVoiceMailCount(const std::shared_ptr<OVAccount>& account, int count) {
    if (!account)
        return;
    account->newVoiceMailCount_ = std::max(0, count);
    // The service total is recomputed from all accounts, replacing any earlier service-wide count.
    // With 2 and 3, it becomes 5.
    int total = 0;
    for (const auto& each : accounts_)
        total += each->newVoiceMailCount_;
    newVoiceMailCount_ = total;
    notifyDelegates([](OVAccountServicePro& d) { d.voiceMailUpdate(); });
}

std::vector<std::shared_ptr<OVAccount>> AccountService::accountsWithNewVoiceMails() const {
    std::vector<std::shared_ptr<OVAccount>> found;
    for (const auto& account : accounts_) {
        if (account->newVoiceMailCount() > 0)
            found.push_back(account);
    }
    return found;
}

void AccountService::accountChangedStatus(const std::shared_ptr<OVAccount>& account) {
    const auto status = account->status();
    notifyDelegates([&](OVAccountServicePro& d) { d.accountStatusChanged(account, status); });
    if (auto phone = context_ ? context_->phone() : nullptr) {
        phone->getPhoneStatusService()->update();
        phone->getConversationService()->updateAvailability();
        // Presence is told only when the account has just become Enabled and has presence enabled.
        if (status == OVAccountStatus::statusEnabled &&
            account->isFeatureEnabled(OVAccountFeature::featurePresence)) {
            phone->getPresenceService()->presenceAccountEnabled(account->protocol());
        }
    }
}
