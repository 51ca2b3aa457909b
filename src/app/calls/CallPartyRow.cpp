/*
 * Helpers for the rows that show a remote party of a call: choosing the picture, binding the
 * call's address once, deciding on and doing add-to-contacts, and making and closing the party's
 * actions menu. The helpers keep no state; the row holds the address and the menu they give back,
 * and takeCallAddress writes into the row's address through its reference.
 */
#include "app/calls/CallPartyRow.h"

#include "app/base/Hub.h"
#include "engine/ConversationService.h"
#include "engine/OVContactManager.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "support/MenuExtensions.h"

#include <span>

namespace call_party {

// The avatar field's value is read as raw image bytes. A missing contact, an empty field, or bytes
// the image loader cannot decode all fall back to the sample avatar.
std::shared_ptr<platform::Image> contactPicture(const std::shared_ptr<OVEntity>& contact) {
    std::shared_ptr<platform::Image> picture;
    if (contact) {
        if (const auto field = contact->getPrimary(OVField::fieldPrimaryTypeAvatar);
            field && !field->valueStr().empty()) {
            const std::string& bytes = field->valueStr();
            picture = platform::Image::imageWithData(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        }
    }
    return picture ? picture : platform::Image::imageNamed("AvatarSample");
}

// Does nothing once `address` is set or when there is no info, so later call infos never replace
// the first address. The delegate is set only on a non-null address.
void takeCallAddress(const std::shared_ptr<CallInfo>& info, std::shared_ptr<OVAddress>& address,
                     OVAddressPro* delegate) {
    if (address || !info)
        return;
    address = info->callAddress();
    if (address)
        address->setDelegate(delegate);
}

// A null address counts as unknown, so the offer stands unless the caller is anonymous.
bool offersAddToContacts(const std::shared_ptr<OVAddress>& address, bool anonymous) {
    const bool known = address && (address->isContact() || address->matchMultipleContacts());
    return !known && !anonymous;
}

void addToContacts(const std::shared_ptr<Participant>& participant) {
    if (participant)
        hub::addPartyToContacts(participant->displayName(), participant->address(),
                                OVFieldNames::fieldSoftphone);
}

// The menu is made empty, and its delegate fills it. Without a button the menu is still returned
// but not hung anywhere.
std::shared_ptr<platform::Menu> makeActionsMenu(platform::MenuDelegate* delegate,
                                                const std::shared_ptr<platform::Button>& button) {
    auto menu = std::make_shared<platform::Menu>();
    menu->setDelegate(delegate);
    if (button)
        button->setMenu(menu);
    return menu;
}

// The delegate is cleared before the close, so the closing menu cannot call back into a row that
// is going away.
void closeActionsMenu(const std::shared_ptr<platform::Menu>& menu) {
    if (!menu)
        return;
    menu->setDelegate(nullptr);
    OrvantaExtensions::abruptClose(*menu);
}

} // namespace call_party
