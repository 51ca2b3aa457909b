#include "app/contacts/list/ContactCapabilities.h"

#include "app/base/Features.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/PhoneService.h"
#include "engine/PhoneStatusService.h"

ContactCapabilities ContactCapabilities::of(const std::shared_ptr<PhoneService>& phone) {
    bool sms = false;
    bool im = false;
    bool xmpp = false;
    if (phone) {
        for (const auto& account : phone->getAccountService()->accounts()) {
            if (account->status() != OVAccount::statusEnabled) {
                continue;
            }
            sms = sms || account->isFeatureEnabled(OVAccount::featureSMS);
            if (account->isFeatureEnabled(OVAccount::featureIM)) {
                im = true;
                xmpp = xmpp || account->protocol() == OVAccount::XMPPprotocol;
            }
        }
    }
    ContactCapabilities can;
    can.canCall = phone && phone->getConversationService()->isAvailable();
    can.hasIM = im && featureOn("instantMessagingEnabled");
    can.hasSMS = sms && featureOn("textMessagingEnabled");
    can.hasGroupChat = can.hasIM && xmpp && featureOn("groupChatEnabled");
    // With the network down nothing can be started; files still go to a group chat's members.
    if (const auto status = phone ? phone->getPhoneStatusService()->status() : nullptr;
        status && status->value() == OVPhoneStatus::networkDown) {
        can.canCall = can.hasIM = can.hasSMS = false;
    }
    return can;
}
