#pragma once

#include "app/contacts/ContactOperations.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OVEntity;

// The personal address book's contact operations, used instead of ContactOperations while the
// engine's feature "allow_pab" is on (ContactOperations::inUse() chooses). They are the contact
// operations under the address book's rules (ContactOperationsRules::personalAddressBook():
// no merge or split, counts behind the menus of several items, the alert list only for those
// who show their availability, the fallback group kept), with three parts of their own:
// blocking (every call and chat address of the selection, asking first when an address is
// shared with another contact; PabContactOperations_Blocking.cpp) and the way to the contact
// editor, which only the book's account allows. Its rules carry its presence words
// ("Available" reads "Connected"; "Out To Lunch" and "On Vacation" are words of their own).
class PabContactOperations : public ContactOperations {
public:
    // The one instance, made on first use; it registers itself as the address book's
    // operations and presence-message translator.
    static PabContactOperations& instance();

    PabContactOperations();
    ~PabContactOperations() override;

    // The one way from the address book to the contact editor: nothing for nil; an editor
    // that shows the contact comes to the front; otherwise, while the book's account allows
    // editing, the contact opens in a new editor.
    void editContact(const std::shared_ptr<OVEntity>& contact) override;
    // Whether the book's account lets contacts be added and edited now.
    bool canAddOrEditContact() const override;

    // Blocks (or unblocks) every address of the contacts and group members the item
    // represents (a contact, a group or the selection), then tells the privacy pane.
    void block(const platform::Value& object, bool blocked) override;

    // The addresses a block or an unblock sends to the privacy service: chat-server
    // addresses (sent over XMPP) and the others (sent over both protocols). Blocking sends
    // only addresses for calls and presence, each once.
    struct BlockLists {
        std::vector<std::string> other;
        std::vector<std::string> xmpp;
    };
    static BlockLists blockLists(const ContactSelection& selection, bool blocking);
    // The addresses of the lists that two or more contacts hold, each once, in list order.
    static std::vector<std::string> sharedAddresses(const BlockLists& lists);
    // The question asked before blocking shared addresses: the addresses, one a line, then the
    // warning.
    static std::string sharedAddressesWarning(const std::vector<std::string>& shared);

private:
    // The privacy service blocks or unblocks the lists (the other addresses over SIP and
    // XMPP, then the chat-server addresses over XMPP) and the privacy pane hears of it.
    void applyBlockLists(const BlockLists& lists, bool blocked);
};
