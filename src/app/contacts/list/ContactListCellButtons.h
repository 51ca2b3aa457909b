#pragma once

#include "app/contacts/CellLink.h"
#include "app/contacts/list/ContactCapabilities.h"
#include "app/contacts/list/ContactListConfiguration.h"
#include "app/contacts/list/ContactListOperations.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OVContactManager;
class OVEntity;
class PhoneService;
class QXOutlineView;

namespace platform {
class Menu;
}

// What a contact row's buttons (more, call, chat, text message) and address links offer and
// do: whether a button shows, is enabled or has a menu, what it starts, the menus it pops up
// for the pressed contact (and the other selected ones), and what a link opens. Whether a
// button acts on the primary address or asks among several is the configuration's gestures.
class ContactListCellButtons {
public:
    ContactListCellButtons(std::shared_ptr<PhoneService> phone, QXOutlineView& outline,
                           const ContactListConfiguration& configuration);

    // The capability flags, asked afresh, and as last asked.
    const ContactCapabilities& refreshCapabilities();
    const ContactCapabilities& capabilities() const { return _can; }

    bool hidden(int type, const OVEntity& contact);
    bool available(int type, const OVEntity& contact);
    bool hasMenu(int type, const OVEntity& contact);
    // A button's click: it acts, or (asking among several addresses) pops up its menu at the
    // button's frame.
    void clicked(int type, const platform::Rect& frame, const OVEntity& contact);
    // The menu a button pops up: for the pressed contact first, then the other selected
    // contacts when the pressed one is among two or more selected rows.
    std::shared_ptr<platform::Menu> menu(int type, const OVEntity& contact);
    void showMenu(int type, const platform::Rect& frame, const OVEntity& contact);

    // The lines of the extended row, sorted by address type and address: each address once,
    // a softphone address also for chats and a mobile number also for text messages while
    // those are possible; e-mail addresses only while mail is on, fax numbers as the
    // configuration says.
    std::vector<CellLink> links(const OVEntity& contact);
    // Opens a link: a chat, a text message, a call of the user's default kind for the contact,
    // a mail or a web page. False without a phone.
    bool openLink(const CellLink& link, const std::shared_ptr<OVEntity>& contact);

    // The addresses a link opens, the value percent-encoded: "mailto:" and a web address
    // (with "http://" before one that does not begin with "http").
    static std::string mailtoURL(std::string_view address);
    static std::string webURL(std::string_view address);

private:
    bool onPrimaryAddresses() const;
    bool subscribed(const OVEntity& contact) const;
    ContactListOperations::Selection menuContacts(const OVEntity& pressed) const;
    // A call of the user's default kind (audio, video with the video window in front, or a
    // conference) to the address, for the contact.
    void call(const std::string& address, long long contactId);
    // The book's buttons: they act on a contact's only address of their kind.
    void clickedAskingAmongAddresses(int type, const platform::Rect& frame,
                                     const OVEntity& contact);
    // The favourites' buttons: they act on the contact's primary addresses.
    void clickedOnPrimaryAddresses(int type, const platform::Rect& frame,
                                   const OVEntity& contact);

    std::shared_ptr<PhoneService> _phoneService;
    std::shared_ptr<OVContactManager> _contactManager;
    QXOutlineView& _outline;
    const ContactListConfiguration& _config;
    ContactCapabilities _can;
};
