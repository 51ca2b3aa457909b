/*
 * Connects the primary module to its status message area and its account-for-calls label. The
 * message getters, setters and dismiss forward to _messageArea, which must be set, since it is
 * used without a check. Clicked links in a status message are matched by substring and sent as
 * actions, or retried on the deskphone service. The label names the call account only when at
 * least two accounts can place calls.
 */
#include "app/base/Features.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/main_window/PrimaryModuleMessageArea.h"
#include "engine/OVDeskphoneService.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Application.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "support/StringExtensions.h"

// Any notification removal clears the whole message, whatever its identifier.
void PrimaryModuleController::ovmdNotificationModelMessageRemoved(const std::string&) {
    setStatusMessage(platform::AttributedString());
}

void PrimaryModuleController::setStatusMessage(const platform::AttributedString& message) {
    _messageArea->setMessage(message);
}

const platform::AttributedString& PrimaryModuleController::statusMessage() const {
    return _messageArea->message();
}

platform::View* PrimaryModuleController::messageView() const {
    return _messageArea->view();
}

void PrimaryModuleController::dismissMessage(platform::Object* /*sender*/) {
    _messageArea->dismiss();
}

// Links are tested in this order and the first match wins; true is returned even for a link that
// matches nothing.
bool PrimaryModuleController::statusMessageLinkClicked(std::string_view link) {
    auto& application = platform::Application::sharedApplication();
    auto contains = [&](std::string_view name) {
        return link.find(name) != std::string_view::npos;
    };
    // The preferences, the account retry and the friend finder are the application
    // controller's commands; the links send the same actions along the responder chain so both
    // roads behave alike.
    if (contains("viewAccount")) {
        // With a null target, the action goes along the responder chain, with this controller as
        // the sender.
        application.sendAction("openPreferenceAccountTab:", nullptr, this);
    } else if (contains("retryAccount")) {
        application.sendAction("retryAccounts:", nullptr, this);
    } else if (contains("retryDeskphone")) {
        // Deskphone retry is handled here; it is skipped when there is no phone or no deskphone
        // service.
        const auto phone = currentPhone();
        if (const auto deskphone = phone ? phone->getDeskphoneService() : nullptr)
            deskphone->retrySubscription();
    } else if (contains("configureDeskphone")) {
        application.sendAction("openPreferenceDeviceTab:", nullptr, this);
    } else if (contains("findFriends")) {
        application.sendAction("findFriends:", nullptr, this);
    }
    return true;
}

// Example: with one enabled call account the line stays empty and the label is cleared; with two
// or more it names the conversation service's account for calls.
void PrimaryModuleController::accountChanged() {
    if (!_accountInUseTextField)
        return;
    auto phone = currentPhone();
    std::string line;
    if (phone) {
        int enabled = 0;
        for (const auto& account : phone->getAccountService()->accounts())
            if (account->isFeatureEnabled(OVAccountFeature::featureCall) &&
                account->status() == OVAccountStatus::statusEnabled)
                ++enabled;
        const auto forCall = phone->getConversationService()->accountForCall();
        if (forCall && enabled >= 2)
            line = platform::formatString(QXLS("msg.accountForCalls", "Account for calls: %@"),
                                          forCall->accountName());
    }
    _accountInUseTextField->setStringValue(line);
}

// If the item does not carry an account, null is passed to setAccountForCall and the label is
// cleared.
void PrimaryModuleController::toggleAccountForCall(platform::MenuItem* item) {
    auto phone = currentPhone();
    if (!item || !phone || !_accountInUseTextField)
        return;
    auto account = std::dynamic_pointer_cast<OVAccount>(item->representedObject().object());
    phone->getConversationService()->setAccountForCall(account);
    _accountInUseTextField->setStringValue(
        account ? platform::formatString(QXLS("msg.accountForCalls", "Account for calls: %@"),
                                         account->accountName())
                : std::string());
}
