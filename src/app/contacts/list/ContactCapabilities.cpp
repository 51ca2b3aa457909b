#include "app/contacts/list/ContactCapabilities.h"

#include "app/base/Features.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/PhoneService.h"
#include "engine/PhoneStatusService.h"

ContactCapabilities ContactCapabilities::of(const std::shared_ptr<PhoneService>& phone) {
    bool call = false;
    bool sms = false;
    bool im = false;
    bool xmpp = false;
    if (phone) {
        for (const auto& account : phone->getAccountService()->accounts()) {
            if (account->status() != OVAccount::statusEnabled) {
                continue;
            }
            call = call || account->isFeatureEnabled(OVAccount::featureCall);
            sms = sms || account->isFeatureEnabled(OVAccount::featureSMS);
            if (account->isFeatureEnabled(OVAccount::featureIM)) {
                im = true;
                xmpp = xmpp || account->protocol() == OVAccount::XMPPprotocol;
            }
        }
    }
    ContactCapabilities can;
    // An enabled account places calls and a call may be placed now (a line is free: one
    // call up does not stop the next).
    can.canCall = call && phone->getConversationService()->canAudioConversation();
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
