#pragma once

#include "app/contacts/CellLink.h"
#include "app/contacts/ContactOperations.h"
#include "app/contacts/list/ContactCapabilities.h"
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
// for the pressed contact (and the other selected ones), and what a link opens.
class ContactListCellButtons {
public:
    ContactListCellButtons(std::shared_ptr<PhoneService> phone, QXOutlineView& outline);

    // The capability flags, asked afresh, and as last asked.
    const ContactCapabilities& refreshCapabilities();
    const ContactCapabilities& capabilities() const { return _can; }

    bool hidden(int type, const OVEntity& contact);
    bool available(int type, const OVEntity& contact);
    bool hasMenu(int type, const OVEntity& contact) const;
    void clicked(int type, const OVEntity& contact);
    // The menu a button pops up: for the pressed contact first, then the other selected
    // contacts when the pressed one is among two or more selected rows.
    std::shared_ptr<platform::Menu> menu(int type, const OVEntity& contact);
    void showMenu(int type, const platform::Rect& frame, const OVEntity& contact);

    // The lines of the extended row: the addresses that call, chat, text, mail or browse.
    static std::vector<CellLink> links(const OVEntity& contact);
    // Opens a link: a chat, a text message, a call of the user's default kind for the
    // selected contact, a mail or a web page. False without a phone.
    bool openLink(const CellLink& link);

    // The addresses a link opens, the value percent-encoded: "mailto:" and a web address
    // (with "http://" before one that does not begin with "http").
    static std::string mailtoURL(std::string_view address);
    static std::string webURL(std::string_view address);

private:
    bool subscribed(const OVEntity& contact) const;
    ContactSelection menuContacts(const OVEntity& pressed) const;
    void callSelectedContact(const std::string& address);

    std::shared_ptr<PhoneService> _phoneService;
    std::shared_ptr<OVContactManager> _contactManager;
    QXOutlineView& _outline;
    ContactCapabilities _can;
};
