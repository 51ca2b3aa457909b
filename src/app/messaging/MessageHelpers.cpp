/*
 * Picks the address and network for a new chat with a contact and asks the current phone's chat
 * service to open the session, answering only whether the service returned one.
 */
#include "app/messaging/MessageHelpers.h"

#include "app/base/Features.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"

bool MessageHelpers::newIMSessionWithContact(const std::shared_ptr<OVEntity>& contact) {
    const auto phone = currentPhone();
    const auto im = phone ? phone->getIMService() : nullptr;
    if (!contact || !im) {
        return false;
    }
    // The presence address decides the network at once: the chat goes where the presence
    // comes from, or nowhere.
    if (const auto presence = contact->presenceAddress()) {
        if (presence->name() == OVField::fieldJidAddr) {
            return im->newIMSession(presence->valueStr(), true, false) != nullptr;
        }
        if (presence->name() == OVField::fieldSoftphone) {
            return im->newIMSession(presence->valueStr(), false, false) != nullptr;
        }
        return false;
    }
    for (const auto& address : contact->imAddresses()) {
        const auto& value = address->valueStr();
        // An XMPP address the server refuses still gets the SIP check on the next line. Any other
        // kind of address goes straight to that check, so the first address that passes either
        // check wins.
        if (address->name() == OVField::fieldJidAddr && im->canNewIMSession(value, true, false)) {
            return im->newIMSession(value, true, false) != nullptr;
        }
        if (im->canNewIMSession(value, false, false)) {
            return im->newIMSession(value, false, false) != nullptr;
        }
    }
    return false;
}
