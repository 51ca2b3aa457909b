#pragma once

#include <memory>

class CallInfo;
class OVAddress;
class OVAddressPro;
class OVEntity;
class Participant;

namespace platform {
class Button;
class Image;
class Menu;
class MenuDelegate;
} // namespace platform

// What the rows that show a remote party of a call (a participant of the panel, the second
// call's strip, the incoming call's toast) do alike.
namespace call_party {

// The contact's picture, else the sample avatar.
std::shared_ptr<platform::Image> contactPicture(const std::shared_ptr<OVEntity>& contact);

// The address of the call, taken once: the first call info that has one gives it, and the
// row starts hearing of it.
void takeCallAddress(const std::shared_ptr<CallInfo>& info, std::shared_ptr<OVAddress>& address,
                     OVAddressPro* delegate);

// Whether the row offers to add the party to the contacts: not for a contact, nor for an
// address several contacts hold, nor for a caller who withheld their identity.
bool offersAddToContacts(const std::shared_ptr<OVAddress>& address, bool anonymous);

// Adds the party to the contacts under its name and softphone address.
void addToContacts(const std::shared_ptr<Participant>& participant);

// The pull-down menu of what can be done to the party, filled by `delegate` as it opens and
// hung on `button`.
std::shared_ptr<platform::Menu> makeActionsMenu(platform::MenuDelegate* delegate,
                                                const std::shared_ptr<platform::Button>& button);
// Closes the menu (open or not) when the row goes; it no longer asks its delegate.
void closeActionsMenu(const std::shared_ptr<platform::Menu>& menu);

} // namespace call_party
