/*
 * Builds the status text shown in the primary module's status area from the current phone status
 * and keeps it current. updatePhoneStatusMessage is the entry point: it attaches the account
 * service, cancels any pending auto-hide, reads the status and picks a message through
 * phoneStatusMessage and its per-status helpers. The helpers share the controller's account
 * service, the hide timer and the last seen status. A ready message arms a timer that clears the
 * area after a few seconds. detachPhoneStatusMessage undoes the timer and the delegate
 * registrations made here.
 */
#include "app/base/Features.h"
#include "app/base/SettingPath.h"
#include "app/core/MessageArea.h"
#include "app/core/AppController.h"
#include "app/main_window/AdvertisementModuleController.h"
#include "app/main_window/PrimaryModuleController.h"
#include "engine/OVConnectService.h"
#include "engine/PhoneService.h"
#include "engine/PhoneStatusService.h"
#include "engine/PresenceService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Font.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "support/TextExtensions.h"

namespace {

// How long the ready message stays before it clears itself.
constexpr platform::TimeInterval readyMessageDuration = 5.0;

// True only for the enabled and enabling statuses; makeFirstActiveAccountReport uses it to pick
// the account that reports to this controller.
bool isEnabledOrEnabling(const OVAccount& account) {
    return account.status() == OVAccount::statusEnabled ||
           account.status() == OVAccount::statusEnabling;
}

// The name the user gave the account, from its settings.
std::string settingsName(const OVAccount& account) {
    // The settings prefix depends on protocol: XMPP accounts read
    // "xmppAccount/account/accountName", and every other protocol reads the "sipAccount" key.
    const char* kind = account.protocol() == OVAccount::XMPPprotocol ? "xmppAccount" : "sipAccount";
    return SettingPath<std::string>(std::string(kind) + "/account/accountName")
        .read(account.getSettings());
}

// Maps a failure cause to a localized hint. Any other cause yields an empty string, so the account
// still gets its name line, followed by an empty reason line.
std::string failureReason(OVAccountFailureCause cause) {
    switch (cause) {
    case OVAccountFailureCause::failureCredentials:
        return QXLS("msg.phone.status.failure_credentials",
                    "Verify your user ID, password and/or authorization name.");
    case OVAccountFailureCause::failureConnectionError:
        return QXLS("msg.phone.status.failure_connection_error",
                    "Verify your server addresses or contact your administrator.");
    case OVAccountFailureCause::failureServerNotFound:
        return QXLS("msg.phone.status.failure_server_notfound",
                    "Server not found. Verify your network data.");
    default:
        return {};
    }
}

// The header followed by a name line and a reason line for every account that failed.
std::string failureDetails(std::string text, const AccountService* accounts) {
    // With no account service the header is returned unchanged, with no account lines.
    if (!accounts) {
        return text;
    }
    for (const auto& account : accounts->accounts()) {
        if (!account) {
            continue;
        }
        std::string reason;
        // A positive SIP failure code takes priority over the failure cause. An account with no
        // code and cause failureNone has not failed and is skipped.
        if (account->sipFailureCode() > 0) {
            reason = platform::formatString(QXLS("msg.phone.status.tryAgainLater",
                                                 "Problem at server, error %i. Try again later."),
                                            account->sipFailureCode());
        } else if (account->failureCause() == OVAccountFailureCause::failureNone) {
            continue;
        } else {
            reason = failureReason(account->failureCause());
        }
        const std::string nameLine = platform::formatString(
            QXLS("msg.phone.status.accountFailedToEnable", "Account: %@ could not be enabled."),
            settingsName(*account));
        // Each failed account adds a name line and a reason line, separated by newlines. The
        // header already ends in "\n", so a blank line follows it. For example, "Account failed to
        // enable\n", then "\n", then "Account: Work could not be enabled.", then "\n" and the
        // reason.
        text = text.empty() ? platform::formatString("%@\n%@", nameLine, reason)
                            : platform::formatString("%@\n%@\n%@", text, nameLine, reason);
    }
    return text;
}

} // namespace

void AppController::updatePhoneStatusMessage() {
    // Done first so the later helpers can see the account service, its viewable count and its
    // accounts.
    attachAccountService();
    // Cancels the auto-hide left by an earlier ready message so it cannot clear the message built
    // now; readyStatusMessage may arm a new one.
    if (_hideStatusMessageTimer) {
        _hideStatusMessageTimer->invalidate();
        _hideStatusMessageTimer.reset();
    }

    // Sign-in hands the services over; until then they are read from the phone service.
    const auto statusService = _phoneStatusService ? _phoneStatusService
                               : _phoneService     ? _phoneService->getPhoneStatusService()
                                                   : nullptr;
    const auto connectService = _connectService ? _connectService
                                : _phoneService ? _phoneService->getConnectService()
                                                : nullptr;
    // A missing service or status object falls back to 0.
    const long status =
        statusService && statusService->status() ? statusService->status()->value() : 0;
    platform::Log(platform::formatString("Phone Status: %ld ", status));
    // The page may depend on the accounts now registered: it is asked for again each time
    // the phone becomes ready.
    if (status == OVPhoneStatus::ready && _lastPhoneStatus != OVPhoneStatus::ready &&
        featureOn("showAdvertisement"))
        AdvertisementModuleController::sharedController().reload();
    // Stored only after the check, so the advertisement page reloads on the change into ready and
    // not on repeated ready updates.
    _lastPhoneStatus = status;

    platform::AttributedString message = phoneStatusMessage(status, connectService.get());
    // When the status gives no text, the conversation-service message is used. If that is empty
    // too, an empty message is set, which clears the status area.
    if (message.empty()) {
        message = platform::AttributedString(_conversationServiceAvailabilityMessage);
    }
    if (!message.empty())
        message = centredStatusText(std::move(message));
    PrimaryModuleController::sharedController().setStatusMessage(message);
}

void AppController::attachAccountService() {
    // The service is fetched only once. Later calls keep the stored service, and the delegate is
    // set only when the fetch succeeds.
    if (!_accountService && _phoneService) {
        _accountService = _phoneService->getAccountService();
        if (_accountService) {
            _accountService->setDelegate(this);
        }
    }
}

// Only the first enabled or enabling account, in list order, gets this controller as delegate.
// With no service, or no such account, nothing happens.
void AppController::makeFirstActiveAccountReport() {
    if (!_accountService) {
        return;
    }
    for (const auto& account : _accountService->accounts()) {
        if (account && isEnabledOrEnabling(*account)) {
            account->setDelegate(this);
            break;
        }
    }
}

platform::AttributedString AppController::phoneStatusMessage(long status,
                                                             OVConnectService* connectService) {
    // More than one viewable account selects the plural wording in the ready and all-failed
    // messages.
    const bool severalAccounts = _accountService && _accountService->viewableAccountCount() > 1;
    switch (status) {
    case OVPhoneStatus::ready:
        return readyStatusMessage(severalAccounts);
    case OVPhoneStatus::noAccounts:
    case OVPhoneStatus::noneEnabled:
        // With no usable accounts but a connected connect service, an empty message is returned,
        // so updatePhoneStatusMessage falls back to the conversation-service message.
        if (connectService && connectService->isConnected()) {
            return {};
        }
        return noAccountsStatusMessage();
    case OVPhoneStatus::enabling:
        return platform::AttributedString(
            QXLS("msg.phone.status.enabling", "Enabling account, please wait..."));
    case OVPhoneStatus::partiallyEnabled:
        return platform::AttributedString(QXLS("msg.phone.status.partiallyEnabled",
                                               "Accounts are partially enabled, please wait..."));
    case OVPhoneStatus::noSipAccount: {
        platform::AttributedString message(
            QXLS("msg.phone.status.nosipaccount",
                 "There are no SIP accounts enabled, you cannot make a call."));
        // Besides returning the warning, this registers the first active account as reporter.
        makeFirstActiveAccountReport();
        return message;
    }
    case OVPhoneStatus::networkDown:
        return platform::AttributedString(QXLS("msg.phone.status.networkdown", "Network Down."));
    case OVPhoneStatus::partialFailure:
    case OVPhoneStatus::failed:
        // partialFailure selects the partial header; failed picks its wording from the account
        // count.
        return failureStatusMessage(status == OVPhoneStatus::partialFailure, severalAccounts);
    default:
        return {};
    }
}

// The contact refresh is posted and the reporter account is set each time a ready message is
// built. That happens on every update while the status is ready, not only on the change into it.
platform::AttributedString AppController::readyStatusMessage(bool severalAccounts) {
    platform::NotificationCenter::defaultCenter().postNotificationName(
        ContactListRefreshNotification, this);
    makeFirstActiveAccountReport();
    // The phone counts as not ready when there is no account service, or no default account for
    // either calls or presence. In that case no hide timer is armed, so the text stays until the
    // next update.
    const bool noDefaultAccount =
        !_accountService || (!_accountService->defaultAccount(OVAccount::featureCall) &&
                             !_accountService->defaultAccount(OVAccount::featurePresence));
    if (noDefaultAccount) {
        return platform::AttributedString(
            QXLS("msg.service_availability.conversation_service.reason.account_not_ready",
                 "Account is not ready..."));
    }
    platform::AttributedString message(
        severalAccounts
            ? QXLS("msg.phone.status.enabled", "All accounts are enabled. The phone is ready.")
            : QXLS("msg.phone.status.enabledOneAccount", "Account enabled. The phone is ready."));
    // The timer's lambda captures this. It is cancelled by the next updatePhoneStatusMessage or by
    // detachPhoneStatusMessage.
    _hideStatusMessageTimer = platform::Timer::scheduledTimerWithTimeInterval(
        readyMessageDuration, false,
        [this](platform::Timer& timer) { hideMessageAreaDelayCallback(timer); });
    return message;
}

platform::AttributedString AppController::noAccountsStatusMessage() {
    platform::AttributedString message;
    // Hibernation takes priority over the settings-link wording.
    if (_hibernationSuspend) {
        message = platform::AttributedString(
            QXLS("msg.phone.status.hibernationSuspend",
                 "No accounts are registered. System is going into sleep mode"));
    } else if (featureOn("show_account_settings_link")) {
        message = platform::AttributedString(
            QXLS("msg.phone.status.allaccountdisabled",
                 "No accounts are enabled. To setup an account, go to Preferences > "));
        message.appendAttributedString(OrvantaExtensions::hyperlinkFromString(
            QXLS("msg.phone.status.allaccountdisabled2", "Account settings"), "viewAccount"));
    } else {
        message = platform::AttributedString(
            QXLS("msg.phone.status.allaccountdisabled.short", "No accounts are enabled."));
    }
    // With no account enabled the user shows as available.
    if (featureOn("presenceEnabled")) {
        // The presence service handed over at sign-in is preferred; otherwise it is read from the
        // phone service. If there is no self presence, nothing is published.
        const auto presence = _presenceService ? _presenceService
                              : _phoneService  ? _phoneService->getPresenceService()
                                               : nullptr;
        if (const auto self = presence ? presence->getSelfPresence() : nullptr) {
            self->setStatus(0);
            self->setMessage("Available");
            self->publish();
        }
    }
    return message;
}

platform::AttributedString AppController::failureStatusMessage(bool partial, bool severalAccounts) {
    std::string header;
    if (partial) {
        header = QXLS("msg.phone.status.partialEnablingFailure",
                      "Accounts partially enabled. Some accounts have failed to be enabled\n");
    } else if (severalAccounts) {
        header = QXLS("msg.phone.status.allAccountsFailed", "All accounts failed to enable\n");
    } else {
        header = QXLS("msg.phone.status.accountFailed", "Account failed to enable\n");
    }
    // Returns the header followed by one name and reason pair for each failed account.
    const std::string details = failureDetails(std::move(header), _accountService.get());
    // A trailing newline ends the details; each link text starts with "\n" of its own.
    platform::AttributedString message(platform::formatString("%@\n", details));
    if (featureOn("account_settings")) {
        message.appendAttributedString(OrvantaExtensions::hyperlinkFromString(
            QXLS("msg.phone.status.account.open", "\nClick here to open Account Preferences"),
            "viewAccount"));
    }
    // The retry link is always appended; the preferences link appears only when the
    // account_settings feature is on.
    message.appendAttributedString(OrvantaExtensions::hyperlinkFromString(
        QXLS("msg.phone.status.account.retry", "\nClick here to retry"), "retryAccount"));
    return message;
}

// Releases the timer and then clears the status area with an empty message.
void AppController::hideMessageAreaDelayCallback(platform::Timer& timer) {
    timer.invalidate();
    _hideStatusMessageTimer.reset();
    PrimaryModuleController::sharedController().setStatusMessage(platform::AttributedString());
}

// Cancels the timer so its callback cannot reach the controller later. The delegate is removed
// from the service and from every non-null account, not only the one registered by
// makeFirstActiveAccountReport. _accountService itself stays set, so attachAccountService will not
// fetch it again.
void AppController::detachPhoneStatusMessage() {
    if (_hideStatusMessageTimer) {
        _hideStatusMessageTimer->invalidate();
        _hideStatusMessageTimer.reset();
    }
    if (_accountService) {
        _accountService->removeDelegate(this);
        for (const auto& account : _accountService->accounts()) {
            if (account) {
                account->removeDelegate(this);
            }
        }
    }
}
