#include "app/messaging/MessageHelpers.h"

#include "app/base/Features.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"

namespace {

// Whether a chat can be opened on the address, over XMPP for a chat address and over SIP for
// a softphone address; no other kind of address carries a chat.
bool canOpenChat(const OVIMService& im, const OVField& address) {
    if (address.name() == OVField::fieldSoftphone) {
        return im.canNewIMSession(address.valueStr(), false, false);
    }
    if (address.name() == OVField::fieldJidAddr) {
        return im.canNewIMSession(address.valueStr(), true, false);
    }
    return false;
}

} // namespace

void MessageHelpers::newIMSessionWithContact(const std::shared_ptr<OVEntity>& contact) {
    const auto phone = currentPhone();
    const auto im = phone ? phone->getIMService() : nullptr;
    if (!contact || !im) {
        return;
    }
    const auto open = [&](const OVField& address) {
        im->newIMSession(address.valueStr(), address.name() == OVField::fieldJidAddr, false);
    };
    if (const auto presence = contact->presenceAddress(); presence && canOpenChat(*im, *presence)) {
        open(*presence);
        return;
    }
    for (const auto& address : contact->imAddresses()) {
        if (canOpenChat(*im, *address)) {
            open(*address);
            return;
        }
    }
}
