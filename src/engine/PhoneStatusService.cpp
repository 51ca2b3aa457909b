/*
 * Derives one phone-wide status code from the engine context and its accounts, and tells delegates
 * when that code changes. Both OVPhoneStatus::refresh and update call computeStatus, which reads
 * only the context. refresh overwrites the shared status object's value and tells no one. update
 * stores a new value and calls phoneStatusChange only when it differs from the value last stored.
 */
#include "engine/PhoneStatusService.h"

#include "engine/EngineContext.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"

// Recomputes in place without notifying; delegates hear only of changes made through
// PhoneStatusService::update.
void OVPhoneStatus::refresh() {
    if (context_) {
        value_ = PhoneStatusService::computeStatus(*context_);
    }
}

PhoneStatusService::PhoneStatusService(std::shared_ptr<EngineContext> context)
    : context_(std::move(context)), status_(std::make_shared<OVPhoneStatus>(context_)) {}

int PhoneStatusService::computeStatus(const EngineContext& context) {
    // The checks run in priority order. An engine that has not started reads as noAccounts before
    // the network or session are looked at, and a session still coming reads as enabling even with
    // no phone yet.
    if (!context.started()) {
        return OVPhoneStatus::noAccounts;
    }
    if (!context.networkUp()) {
        return OVPhoneStatus::networkDown;
    }
    if (context.sessionComing()) {
        return OVPhoneStatus::enabling;
    }
    const auto phone = context.phone();
    if (!phone) {
        return OVPhoneStatus::noAccounts;
    }
    const auto& accounts = phone->getAccountService()->accounts();
    if (accounts.empty()) {
        return OVPhoneStatus::noAccounts;
    }
    // Asleep, the accounts wait for the wake: none is on its way.
    const StartupService* startup = context.startup();
    const bool asleep = startup && startup->hibernating();
    // Tallies per account status; sipEnabled records whether any enabled account uses SIP.
    int enabling = 0, enabled = 0, failed = 0;
    bool sipEnabled = false;
    for (const auto& account : accounts) {
        switch (account->status()) {
        case OVAccountStatus::statusEnabling:
            ++enabling;
            break;
        case OVAccountStatus::statusEnabled:
            ++enabled;
            sipEnabled = sipEnabled || account->protocol() == OVAccountProtocol::SIPprotocol;
            break;
        case OVAccountStatus::statusFailed:
            ++failed;
            break;
        case OVAccountStatus::statusDisabled:
            // Asked to come up and not yet on its way (its request waits for the next pass):
            // it is being enabled, not disabled.
            if (account->toEnable() && !asleep)
                ++enabling;
            break;
        default:
            break;
        }
    }
    // Worked cases: one SIP account enabled and one enabling gives partiallyEnabled; one enabled
    // XMPP account alone gives noSipAccount; one enabled and one failed gives partialFailure; only
    // disabled accounts not asked to come up give noneEnabled.
    if (enabling > 0) {
        return enabled > 0 ? OVPhoneStatus::partiallyEnabled : OVPhoneStatus::enabling;
    }
    if (enabled > 0 && failed > 0) {
        return OVPhoneStatus::partialFailure;
    }
    if (enabled > 0) {
        return sipEnabled ? OVPhoneStatus::ready : OVPhoneStatus::noSipAccount;
    }
    if (failed > 0) {
        return OVPhoneStatus::failed;
    }
    return OVPhoneStatus::noneEnabled;
}

void PhoneStatusService::update() {
    if (!context_) {
        return;
    }
    const int value = computeStatus(*context_);
    // Only a change is reported, so repeated updates over the same state notify no one.
    if (value == status_->value()) {
        return;
    }
    status_->setValue(value);
    notifyDelegates([&](OVPhoneStatusServicePro& d) { d.phoneStatusChange(status_); });
}
