#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/kit/Responder.h"
#include "support/PresenceMessageTranslator.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <class Owner>
class ActionTable;

class OVAccount;
class OVDirectoryItem;
class OVEntity;
class OVField;
class Conversation;

namespace platform {
class Alert;
class Menu;
class MenuItem;
class MenuDelegate;
class Window;
} // namespace platform

// The contacts a menu or an action works on: groups and contacts, as selected.
using ContactSelection = std::vector<std::shared_ptr<OVEntity>>;

// A status word of the engine and the localised text it is shown as.
struct PresenceWord {
    std::string_view engineWord;
    std::string_view key;
    std::string_view defaultText;
};

// Where the operations of the contact list and those of the personal address book part ways.
// One code serves both; the two sets of rules (ContactOperations.cpp) stand side by side.
struct ContactOperationsRules {
    // "Merge Contacts" and "Split Contacts" in the menus.
    bool offersMergeAndSplit = true;
    // Address submenus leave out addresses that are blank once trimmed.
    bool skipsBlankAddresses = false;
    // The drop menu of the call area needs a contact with two or more callable addresses.
    bool audioCallMenuNeedsSeveralAddresses = false;
    // Broadcasts need the engine's feature "allow_im_broadcast".
    bool broadcastNeedsFeature = true;
    // A group chat invites only those who are online.
    bool groupChatNeedsOnline = true;
    // A contact's one chat address is offered over the chat server before the softphone.
    bool oneChatAddressTriesXmppFirst = false;
    // Several items: alert-list, block and unblock items, and favourites items by counts.
    bool countsSelection = false;
    // The alert list takes only contacts whose "Show Availability" field is true.
    bool alertNeedsShowAvailability = false;
    // The fallback group ("Other Contacts") can be neither renamed nor deleted.
    bool keepsFallbackGroup = false;
    // Deleting several contacts asks whether to delete them "from all groups".
    bool deletesSeveralFromAllGroups = false;
    // The split waits for the menu to close.
    double splitDelay = 0.2;
    // The status words shown as text, and the texts read back as words (first match wins).
    std::span<const PresenceWord> presenceWords;
    std::span<const PresenceWord> presenceWordsBack;

    static ContactOperationsRules contactList();
    static ContactOperationsRules personalAddressBook();
};

// The counts behind the items of a menu for several items.
struct ContactSelectionCounts {
    unsigned numBlockableAddress = 0; // call and chat addresses of contacts that can be blocked
    unsigned numBlocked = 0;          // contacts blocked or partly blocked
    unsigned numUnblocked = 0;        // contacts neither
    unsigned numFav = 0;              // favourites
    unsigned numAlert = 0;            // contacts that may be on the alert list and are
    unsigned numCanAddtoAlert = 0;    // contacts that may be on the alert list
};

// The operations on contacts that the rest of the interface calls: the contacts made from an
// address, a directory entry or a chat address, and the presence words, engine word to display
// text and back. The one instance registers itself as the contact list's presence-message
// translator when it is first asked for, which the application does at start-up.
//
// It also builds every contact menu (ContactOperations_Menus.cpp) and carries out what the
// items ask (ContactOperations_Actions.cpp): each builder appends to the caller's menu, or to
// a new one when given none, opens its block with a separator and takes it away again when it
// added nothing. Items target this object and hold what they act on as their represented
// object: an address field, a contact or group, a selection, an address, or a group chat.
class ContactOperations : public platform::Object,
                          public PresenceMessageTranslator,
                          public platform::ActionTarget {
public:
    static ContactOperations& instance();
    // The operations of the contacts in use, asked afresh at each call: the personal address
    // book's while the engine's "allow_pab" is on, else the contact list's.
    static ContactOperations& inUse();
    // The address book's operations register here (nullptr unregisters), so that this layer
    // finds them without knowing them.
    static void setPersonalAddressBookOperations(ContactOperations* operations);

    ContactOperations();
    ~ContactOperations() override;
    ContactOperations(const ContactOperations&) = delete;
    ContactOperations& operator=(const ContactOperations&) = delete;

    // An engine status word ("Away") gives its localised text; anything else is the user's
    // own note, shown on one line.
    std::string translatePresenceMessage(std::string_view message) const override;
    // A localised status text gives the engine's word; any other text comes back unchanged.
    std::string translatePresenceMessageReverse(std::string_view text) const override;

    // A custom note on one line: blanks and line ends trimmed at both ends, the remaining lines
    // joined by one space.
    static std::string presenceNoteOnOneLine(std::string_view note);

    // A new contact of the signed-in user's contact manager for an address typed or received:
    // the fields of quickContactFields. nullptr before the engine has a phone service.
    std::shared_ptr<OVEntity> createContact(std::string_view displayName, std::string_view address,
                                            std::string_view fieldName) const;
    // A new contact of a directory entry, with every name and address the entry gives: display,
    // first and last name, softphone (the entry's SIP user completed with the default calling
    // account's domain), chat, home, work and mobile numbers and e-mail. nullptr before the
    // engine has a phone service.
    std::shared_ptr<OVEntity> createContactFromDirectoryItem(const OVDirectoryItem& item) const;
    static std::vector<std::pair<std::string, std::string>>
    directoryItemFields(const OVDirectoryItem& item, std::string_view callDomain);
    // A new chat contact of the roster of the account `provider` (the account that serves
    // it): the fields of quickContactFields for the chat address, an XMPP contact whose
    // provider is the account. Not stored until saved. nullptr before the engine has a phone
    // service, or without an account. The introduction is for the roster request, which the
    // network here does not take.
    std::shared_ptr<OVEntity> createXMPPEntity(const std::string& displayName,
                                               const std::string& jid,
                                               const std::string& introMessage,
                                               const std::shared_ptr<OVAccount>& provider) const;
    // The fields of such a contact: the display name (the given one, else the address up to
    // its "@") and the address under `fieldName`. The address loses any leading scheme
    // ("sip:", "SIPS:", "tel:" ...) and then whatever follows a ":" (a port).
    static std::vector<std::pair<std::string, std::string>>
    quickContactFields(std::string_view displayName, std::string_view address,
                       std::string_view fieldName);

    // Menu builders. nullptr where the menu does not apply (see each); otherwise the menu
    // given, or a new one.
    using MenuPtr = std::shared_ptr<platform::Menu>;
    // Call, video call and add-to-call items for an address that is no contact's.
    MenuPtr callMenuForNonContacts(MenuPtr menu, std::string_view address) const;
    // One contact with callable addresses: call, video call and add to call, each with a
    // submenu of the addresses when there are several.
    MenuPtr callMenuForContacts(const ContactSelection& selection, MenuPtr menu) const;
    // One contact: an item per callable address, calling it or adding it to the call.
    MenuPtr audioCallMenuForContacts(const ContactSelection& selection, MenuPtr menu,
                                     bool isConference) const;
    // One contact, an account for text messages and text messaging on.
    MenuPtr SMSMenuForContacts(const ContactSelection& selection, MenuPtr menu) const;
    // An account for chats, chats on and a selection: chat, send files, broadcast, group chat.
    MenuPtr IMMenuForContacts(const ContactSelection& selection, MenuPtr menu) const;
    // The edit items of one group, one contact or of several items; nullptr for none.
    MenuPtr editMenuForEntities(const ContactSelection& selection, MenuPtr menu) const;
    MenuPtr editMenuForSingleGroup(const std::shared_ptr<OVEntity>& group, MenuPtr menu) const;
    MenuPtr editMenuForSingleContact(const std::shared_ptr<OVEntity>& contact, MenuPtr menu) const;
    // When an item of the menu has a picture, the others get a blank one of the same size, so
    // that the titles line up.
    static void fillMenuImage(platform::Menu& menu);
    // The label of a kind of address ("Mobile" for the mobile number); empty for other fields.
    static std::string addressTypeLabel(std::string_view fieldName);
    // The label of an address in a menu of several: "<type>: <address>".
    std::string addressLabel(const OVField& field) const;
    // A menu whose delegate is the favourites list deletes from the favourites.
    static void setFavouritesMenuDelegate(platform::MenuDelegate* delegate);

    const ContactOperationsRules& rules() const { return _rules; }
    // The group of the contacts in no group of their own ("Other Contacts").
    static bool isFallbackGroup(const std::shared_ptr<OVEntity>& entity);

    // Whether the contact's "Show Availability" field is true (on its first source when it is
    // merged): only then may the address book put it on the alert list.
    bool showAvailChecked(const std::shared_ptr<OVEntity>& contact) const;
    // Whether the contact can be on the alert list: its presence address is the softphone
    // while a SIP account takes chats, or the chat address while a chat account does (and,
    // in the address book, it shows its availability).
    bool alertEligible(const std::shared_ptr<OVEntity>& contact, bool sipIM, bool xmppIM) const;
    // Adds one contact to the counts of a menu for several items.
    void updateMenuDataFromContact(const std::shared_ptr<OVEntity>& contact, bool sipIM,
                                   bool xmppIM, ContactSelectionCounts& counts) const;
    void updateAlertCount(const std::shared_ptr<OVEntity>& contact, bool sipIM, bool xmppIM,
                          unsigned& numAlert, unsigned& numCanAddtoAlert) const;

    // Actions: each reads the item's represented object; a wrong kind of object does nothing.
    bool respondsToAction(std::string_view action) const override;
    // The actions this controller answers, with what performs and validates each.
    static const ActionTable<ContactOperations>& actions();
    bool tryToPerform(std::string_view action, platform::Object* sender) override;
    std::optional<bool> validateMenuItem(platform::MenuItem& item) override;

    void call(const platform::Value& object);
    void videoCall(const platform::Value& object);
    void addToCall(const platform::Value& object);
    void sendIM(const platform::Value& object);
    void sendIMViaXMPP(const platform::Value& object);
    void sendSMS(const platform::Value& object);
    void broadcastIM(const platform::Value& object);
    // A text message to every selected contact and group member.
    void broadcastSms(const platform::Value& object);
    void startGroupChat(const platform::Value& object);
    void sendFilesXMPP(const platform::Value& object);
    void addNewContactToGroup(const platform::Value& object);
    void newGroup(const platform::Value& object);
    void renameItems(const platform::Value& object);
    void addToFav(const platform::Value& object);
    void removeFromFav(const platform::Value& object);
    void addToAlertList(const platform::Value& object);
    void removeFromAlertList(const platform::Value& object);
    virtual void block(const platform::Value& object, bool blocked);
    void mergeItems(const platform::Value& object);
    // The split runs a moment later (the rules' delay), once the menu has closed.
    void splitItems(const platform::Value& object);
    void splitItemsCallback(const std::shared_ptr<OVEntity>& contact);
    void showCallHistory(const platform::Value& object);
    void viewIMArchive(const platform::Value& object);
    void inviteFriends(const platform::Value& object);

    // Opens the contact in the contact editor (or brings its editor forward).
    virtual void editContact(const std::shared_ptr<OVEntity>& contact);
    // Whether contacts may be added or edited now (the address book's account decides there).
    virtual bool canAddOrEditContact() const { return true; }
    void inviteOneFriend(const std::shared_ptr<OVEntity>& contact);
    // Asks before deleting groups and contacts (an empty group goes at once).
    void deleteEntities(const ContactSelection& items, bool fromFavourites);
    // Whether a broadcast to the selection can reach anyone: the feature is on and a contact
    // has an address a chat can be opened on.
    bool canBroadcastIM(const ContactSelection& items) const;
    // Asks for files to send to the contact, then sends them.
    void requestFileTransfer(const std::shared_ptr<OVEntity>& contact);
    // Sends the existing, non-folder paths to the contact's chat address, unless they are more
    // than the engine sends at once (a warning then).
    void sendFiles(const std::vector<std::string>& paths, const std::shared_ptr<OVEntity>& contact);
    void deleteGroup(const std::shared_ptr<OVEntity>& group);

    // Tells the user, on the main window, that the contact store refused a change to the
    // contacts (a mark, a flag, a move) for `reason`: it shows only until the program quits.
    static void changeNotSaved(const std::string& reason);
    // The alert the operations show now (a question or a notice), or nullptr.
    platform::Alert* shownAlert() const;

protected:
    // Operations under other rules; they do not register as the contact list's translator.
    explicit ContactOperations(ContactOperationsRules rules);
    // A Yes/No question (`done` given) or a notice, as a sheet on the main window.
    void showSheet(const std::string& message, const std::string& info,
                   std::function<void(int)> done = {});

private:
    // Deletes the selection the sender represents, from the favourites or the list.
    void deleteFrom(platform::Object* sender, bool fromFavourites);
    // Deletes the items at once; a refusal of the contact store is told on the main window.
    static void deleteNow(const ContactSelection& items);
    std::shared_ptr<platform::MenuItem> addItem(platform::Menu& menu, std::string title,
                                                std::string action,
                                                platform::Value object = {}) const;
    // The edit items of several distinct items.
    MenuPtr editMenuForSeveral(const ContactSelection& selection, MenuPtr menu) const;

    ContactOperationsRules _rules;
    std::weak_ptr<platform::Alert> _shownAlert;
};

// The selection an item or an action acts on: a single entity becomes a one-element list;
// anything but entities is left out.
ContactSelection contactSelectionFromValue(const platform::Value& object);
// The entity list as an item's represented object.
platform::Value valueFromContactSelection(const ContactSelection& selection);
