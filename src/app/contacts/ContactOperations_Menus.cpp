/*
 * Builds the contact list's context menus. Separate builders add call, audio-call, SMS, IM and
 * edit blocks to a shared menu, and each item targets this ContactOperations object with a
 * selector from the action table. The item's represented object is the field, entity, selection
 * array or dictionary its action will act on. Builders read enabled accounts through AccountFacts
 * and check feature switches each time they run, so a menu reflects the state when it opens.
 * SeparatedBlock and addSeparator keep builders called one after another from leaving empty blocks
 * or doubled separators. The counting helpers at the end decide which alert-list, block and
 * favourite items appear, and the alert actions use the same eligibility test.
 */
#include "app/contacts/ContactOperations.h"
#include "app/base/Features.h"
#include "engine/AccountService.h"
#include "engine/ArchiveService.h"
#include "engine/ConversationService.h"
#include "engine/EntityPresenceHelper.h"
#include "engine/FeaturesService.h"
#include "engine/FileTransferService.h"
#include "engine/OVConnectService.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "engine/PhoneStatusService.h"
#include "engine/StartupService.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "support/Localization.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Set from outside through setFavouritesMenuDelegate. A menu whose delegate matches it gets the
// delete-from-favourites selector, and while it is null no menu counts as the favourites menu.
platform::MenuDelegate* favouritesMenuDelegate = nullptr;

// The enabled accounts, as the gates of the menus count them.
struct AccountFacts {
    bool sms = false;
    bool im = false;
    bool sipIM = false;
    bool xmppIM = false;
    std::vector<std::shared_ptr<OVAccount>> xmpp;

    // Only enabled accounts count. sms is set by any account with the SMS feature and im by any
    // with IM; sipIM and xmppIM narrow IM to one protocol. xmpp lists every enabled XMPP account,
    // with or without IM. Everything stays false or empty without a current phone.
    AccountFacts() {
        const auto service = currentPhone();
        if (!service) {
            return;
        }
        for (const auto& account : service->getAccountService()->accounts()) {
            if (account->status() != OVAccount::statusEnabled) {
                continue;
            }
            sms = sms || account->isFeatureEnabled(OVAccount::featureSMS);
            if (account->isFeatureEnabled(OVAccount::featureIM)) {
                im = true;
                sipIM = sipIM || account->protocol() == OVAccount::SIPprotocol;
                xmppIM = xmppIM || account->protocol() == OVAccount::XMPPprotocol;
            }
            if (account->protocol() == OVAccount::XMPPprotocol) {
                xmpp.push_back(account);
            }
        }
    }
};

// The contact a selection names when it names exactly one identity, else nullptr.
std::shared_ptr<OVEntity> oneContact(const ContactSelection& selection) {
    // Every item must be non-null and equal, by isEqualToInterface, to the first one. Example: the
    // same contact reached from two rows gives that contact, while two different contacts give
    // null.
    if (selection.empty() || !selection.front()) {
        return nullptr;
    }
    for (const auto& item : selection) {
        if (!item || !item->isEqualToInterface(*selection.front())) {
            return nullptr;
        }
    }
    return selection.front();
}

bool isGroup(const std::shared_ptr<OVEntity>& entity) {
    return entity && entity->type() == OVEntity::typeGroup;
}

bool isJid(const std::shared_ptr<OVField>& field) {
    return field && field->name() == OVField::fieldJidAddr;
}

// An address whose shown value is empty once blanks are trimmed.
bool isBlank(const OVField& field) {
    // The displayed value is trimmed, not the stored one, so an empty display string counts as
    // blank.
    return field.valueStrToDisplay().find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

std::vector<std::shared_ptr<OVField>>
sortedAddresses(std::vector<std::shared_ptr<OVField>> fields) {
    // Orders by field name, then by value, and the stable sort keeps equal pairs in their incoming
    // order, so a contact's addresses always appear in the same order.
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
        return std::tie(a->name(), a->valueStr()) < std::tie(b->name(), b->valueStr());
    });
    return fields;
}

// Wraps a field so an action can recover it with fieldOf.
platform::Value fieldValue(const std::shared_ptr<OVField>& field) {
    return platform::Value(std::static_pointer_cast<platform::Object>(field));
}

platform::Value entityValue(const std::shared_ptr<OVEntity>& entity) {
    return platform::Value(std::static_pointer_cast<platform::Object>(entity));
}

// The call the user is in: established and not held here, else any established one.
std::shared_ptr<Conversation> liveConversation(const ConversationService& service) {
    // Example: a held established call followed by an active one gives the active call; with only
    // held calls the first of them is returned; with none established the result is null.
    std::shared_ptr<Conversation> established;
    for (const auto& conversation : service.getAllConversations()) {
        if (!conversation->isEstablished()) {
            continue;
        }
        if (!conversation->isHoldingLocally()) {
            return conversation;
        }
        if (!established) {
            established = conversation;
        }
    }
    return established;
}

// The title of the add-to-call item, when one goes into the menu.
std::optional<std::string> addToCallTitle(bool forContacts) {
    const auto service = currentPhone();
    if (!service || !featureOn("conferencingEnabled")) {
        return std::nullopt;
    }
    const auto conversations = service->getConversationService();
    const auto live = liveConversation(*conversations);
    if (!live || !live->canCallAndAddParticipant()) {
        return std::nullopt;
    }
    // A conference takes the conference wording before any other check, for contacts and bare
    // addresses alike.
    if (live->isConference()) {
        return QXLS("msg.contextmenuitem.addtoconference", "Add to Conference Call");
    }
    // For contacts, with server-based conferencing on, a plain call offers no add item.
    if (forContacts && featureOn("server_based_conference")) {
        return std::nullopt;
    }
    // A plain call offers the item only when there is no conference anywhere, the live call has no
    // related conversation, and its first participant's connectionStatus equals the 4 tested here.
    if (!conversations->hasConference() && !live->getRelatedConversation() &&
        !live->participants().empty() && live->participants().front()->connectionStatus() == 4) {
        return QXLS("msg.contextmenuitem.addtocall", "Add to Call");
    }
    return std::nullopt;
}

bool canIM(const std::string& address, bool viaXMPP) {
    const auto service = currentPhone();
    // False without a current phone; SMS is never requested.
    return service && service->getIMService()->canNewIMSession(address, viaXMPP, false);
}

// A separator, unless the menu is empty or ends with one already: menus built one block after
// another never start with a separator or show two in a row.
bool addSeparator(platform::Menu& menu) {
    // Reports whether a separator was added, so SeparatedBlock knows whether it has one to take
    // away.
    const long count = menu.numberOfItems();
    if (count == 0 || menu.itemAtIndex(count - 1)->isSeparatorItem()) {
        return false;
    }
    menu.addItem(platform::MenuItem::separatorItem());
    return true;
}

// Separators the menu ends with go.
void trimTrailingSeparators(platform::Menu& menu) {
    // Loops because the menu can end with several separators in a row.
    while (menu.numberOfItems() > 0 &&
           menu.itemAtIndex(menu.numberOfItems() - 1)->isSeparatorItem()) {
        menu.removeItemAtIndex(menu.numberOfItems() - 1);
    }
}

// Opens a block with a separator; the block's end takes it away when nothing followed it.
class SeparatedBlock {
public:
    // The index is read before the separator is added, so it is the separator's own index when one
    // was added.
    explicit SeparatedBlock(platform::Menu& menu)
        : menu_(menu), index_(menu.numberOfItems()), added_(addSeparator(menu)) {}
    void closeIfEmpty() {
        // Example: a menu of 3 items gets its separator at index 3; if nothing follows, the count
        // is 4, that is 3 + 1, and the separator is removed.
        if (added_ && menu_.numberOfItems() == index_ + 1) {
            remove();
        }
    }
    void remove() {
        // Clearing added_ makes a later remove or closeIfEmpty do nothing.
        if (added_) {
            menu_.removeItemAtIndex(index_);
            added_ = false;
        }
    }

private:
    platform::Menu& menu_;
    long index_;
    bool added_;
};

} // namespace

void ContactOperations::setFavouritesMenuDelegate(platform::MenuDelegate* delegate) {
    favouritesMenuDelegate = delegate;
}

std::string ContactOperations::addressTypeLabel(std::string_view fieldName) {
    struct Label {
        std::string_view field;
        std::string_view key;
        std::string_view text;
    };
    // A field name missing from the table gives an empty label, and addressLabel then reads ": "
    // followed by the value.
    static constexpr Label labels[] = {
        {OVField::fieldSoftphone, "msg.shared.cm.softphone", "Softphone"},
        {OVField::fieldJidAddr, "msg.shared.cm.jabber", "Instant Message"},
        {OVField::fieldHomeNum, "msg.shared.cm.home", "Home"},
        {OVField::fieldWorkNum, "msg.shared.cm.work", "Work"},
        {OVField::fieldMobileNum, "msg.shared.cm.mobile", "Mobile"},
        {OVField::fieldPagerNum, "msg.shared.cm.pager", "Pager"},
        {OVField::fieldEmailAddr, "msg.shared.cm.email", "E-mail"},
        {OVField::fieldFaxNum, "msg.shared.cm.fax", "Fax"},
        {OVField::fieldWebAddress, "msg.shared.cm.web", "Website"},
        {OVField::fieldOtherAddress, "msg.shared.cm.other", "Other"},
    };
    for (const auto& label : labels) {
        if (label.field == fieldName) {
            return QXLS(label.key, label.text);
        }
    }
    return {};
}

std::string ContactOperations::addressLabel(const OVField& field) const {
    std::string_view type = field.name();
    // A softphone address with presence off, or a chat address with XMPP off, is labelled as Other
    // so that the disabled service's name does not show.
    if ((type == OVField::fieldSoftphone && !featureOn("presenceEnabled")) ||
        (type == OVField::fieldJidAddr && !featureOn("xmppEnabled"))) {
        type = OVField::fieldOtherAddress;
    }
    // Example: a home number reads "Home: " followed by its displayed value.
    return addressTypeLabel(type) + ": " + field.valueStrToDisplay();
}

std::shared_ptr<platform::MenuItem> ContactOperations::addItem(platform::Menu& menu,
                                                               std::string title,
                                                               std::string action,
                                                               platform::Value object) const {
    // The item has no key equivalent. Its target is this object, cast from const because the
    // builders are const, and its represented object is what the action later reads.
    auto item = std::make_shared<platform::MenuItem>(std::move(title), std::move(action), "");
    item->setTarget(const_cast<ContactOperations*>(this));
    item->setRepresentedObject(std::move(object));
    menu.addItem(item);
    return item;
}

// Runs only when at least one item has an image: every other non-separator item then gets a blank
// icon so the titles line up. Without the named blank image, an empty image the size of the first
// found image is used.
void ContactOperations::fillMenuImage(platform::Menu& menu) {
    const auto& items = menu.itemArray();
    const auto withImage =
        std::find_if(items.begin(), items.end(), [](const auto& item) { return item->image(); });
    if (withImage == items.end()) {
        return;
    }
    auto blank = platform::Image::imageNamed("addressIconBlank");
    if (!blank) {
        blank = std::make_shared<platform::Image>();
        blank->setSize((*withImage)->image()->size());
    }
    for (const auto& item : items) {
        if (!item->image() && !item->isSeparatorItem()) {
            item->setImage(blank);
        }
    }
}

ContactOperations::MenuPtr
ContactOperations::callMenuForNonContacts(MenuPtr menu, std::string_view address) const {
    if (!menu) {
        menu = std::make_shared<platform::Menu>();
    }
    const auto service = currentPhone();
    if (!service) {
        return menu;
    }
    const auto conversations = service->getConversationService();
    const platform::Value object{std::string(address)};
    if (conversations->canAudioConversation()) {
        addItem(*menu, QXLS("msg.contextmenuitem.call", "Call"), "call:", object);
    }
    if (conversations->canVideoConversation()) {
        addItem(*menu, QXLS("msg.contextmenuitem.videocall", "Video Call"), "videoCall:", object);
    }
    // Passing false skips the server-based conference rule that applies only to contacts.
    if (const auto title = addToCallTitle(false)) {
        addItem(*menu, *title, "addToCall:", object);
    }
    return menu;
}

ContactOperations::MenuPtr ContactOperations::callMenuForContacts(const ContactSelection& selection,
                                                                  MenuPtr menu) const {
    // Needs one non-group contact with at least one callable address; otherwise the result is null
    // and the given menu is left untouched.
    const auto contact = oneContact(selection);
    if (!contact || isGroup(contact) || contact->callableAddresses().empty()) {
        return nullptr;
    }
    const auto addresses = sortedAddresses(contact->callableAddresses());
    if (!menu) {
        menu = std::make_shared<platform::Menu>();
    }
    const auto service = currentPhone();
    const auto conversations = service ? service->getConversationService() : nullptr;
    // The block opens before the audio test, so remove() can take its separator away again when
    // there is no audio.
    SeparatedBlock block(*menu);
    const bool audio =
        conversations && conversations->canAudioConversation() && conversations->isAvailable();
    const bool video = conversations && conversations->canVideoConversation();
    // Without audio there are no call items at all, not even video or add-to-call, and the menu is
    // returned without the separator.
    if (!audio) {
        block.remove();
        return menu;
    }
    const auto addToCall = addToCallTitle(true);
    struct Entry {
        std::string title;
        std::string action;
    };
    // The entries come in this order: add to call, call, then video call.
    std::vector<Entry> entries;
    if (addToCall) {
        entries.push_back({*addToCall, "addToCall:"});
    }
    entries.push_back({QXLS("msg.contextmenuitem.call", "Call"), "call:"});
    if (video) {
        entries.push_back({QXLS("msg.contextmenuitem.videocall", "Video Call"), "videoCall:"});
    }
    for (const auto& entry : entries) {
        // A contact with one address gets direct items that carry that field. With several
        // addresses, each entry becomes a submenu that lists every address under its label.
        if (addresses.size() == 1) {
            addItem(*menu, entry.title, entry.action, fieldValue(addresses.front()));
            continue;
        }
        auto submenu = std::make_shared<platform::Menu>("blubber");
        for (const auto& address : addresses) {
            // Blank addresses are skipped only when the rules say so, so a submenu can come out
            // empty when every address is blank.
            if (_rules.skipsBlankAddresses && isBlank(*address)) {
                continue;
            }
            auto item =
                addItem(*submenu, addressLabel(*address), entry.action, fieldValue(address));
            // Addresses with connect presence show the connect icon, and fillMenuImage then pads
            // the rest.
            if (EntityPresenceHelper::hasConnectPresence(*address)) {
                item->setImage(platform::Image::imageNamed("connect"));
            }
        }
        fillMenuImage(*submenu);
        auto holder = std::make_shared<platform::MenuItem>(entry.title, "", "");
        holder->setSubmenu(submenu);
        menu->addItem(holder);
    }
    block.closeIfEmpty();
    return menu;
}

ContactOperations::MenuPtr
ContactOperations::audioCallMenuForContacts(const ContactSelection& selection, MenuPtr menu,
                                            bool isConference) const {
    const auto contact = oneContact(selection);
    // Unlike callMenuForContacts, an empty callable list passes unless the rules demand two
    // addresses; the menu then gets no address items and its separator is closed.
    if (!contact || isGroup(contact) ||
        (_rules.audioCallMenuNeedsSeveralAddresses && contact->callableAddresses().size() < 2)) {
        return nullptr;
    }
    if (!menu) {
        menu = std::make_shared<platform::Menu>();
    }
    SeparatedBlock block(*menu);
    const auto service = currentPhone();
    const auto conversations = service ? service->getConversationService() : nullptr;
    // Items go straight into the menu, one per address, each either calling or adding to the call
    // according to isConference.
    if (conversations && conversations->canAudioConversation() && conversations->isAvailable()) {
        for (const auto& address : sortedAddresses(contact->callableAddresses())) {
            if (_rules.skipsBlankAddresses && isBlank(*address)) {
                continue;
            }
            auto item = addItem(*menu, addressLabel(*address),
                                isConference ? "addToCall:" : "call:", fieldValue(address));
            if (EntityPresenceHelper::hasConnectPresence(*address)) {
                item->setImage(platform::Image::imageNamed("connect"));
            }
        }
        // The padding covers every item in the menu, including those added by earlier builders.
        fillMenuImage(*menu);
    }
    block.closeIfEmpty();
    return menu;
}

ContactOperations::MenuPtr ContactOperations::SMSMenuForContacts(const ContactSelection& selection,
                                                                 MenuPtr menu) const {
    const auto contact = oneContact(selection);
    // AccountFacts is built for this check alone, and any enabled account with SMS is enough.
    if (!AccountFacts().sms || !contact || !featureOn("textMessagingEnabled") || isGroup(contact)) {
        return nullptr;
    }
    if (!menu) {
        menu = std::make_shared<platform::Menu>();
    }
    SeparatedBlock block(*menu);
    const auto addresses = sortedAddresses(contact->smsAddresses());
    const std::string title = QXLS("msg.contextmenuitem.sendsms", "Send Mobile Text Message");
    // One SMS address gives a direct item. None gives nothing, and the separator is closed.
    // Several give a submenu labelled by each displayed value, without the type.
    if (addresses.size() == 1) {
        addItem(*menu, title, "sendSMS:", fieldValue(addresses.front()));
    } else if (addresses.size() > 1) {
        auto submenu = std::make_shared<platform::Menu>("blubber");
        for (const auto& address : addresses) {
            addItem(*submenu, address->valueStrToDisplay(), "sendSMS:", fieldValue(address));
        }
        auto holder = std::make_shared<platform::MenuItem>(title, "", "");
        holder->setSubmenu(submenu);
        menu->addItem(holder);
    }
    block.closeIfEmpty();
    return menu;
}

ContactOperations::MenuPtr ContactOperations::IMMenuForContacts(const ContactSelection& selection,
                                                                MenuPtr menu) const {
    const AccountFacts accounts;
    const bool imOn = featureOn("instantMessagingEnabled");
    const bool xmppUsable = accounts.xmppIM && featureOn("xmppEnabled");
    // Needs an enabled IM account and the IM feature; xmppUsable only gates the group-chat items
    // further down.
    if (!accounts.im || !imOn || selection.empty()) {
        return nullptr;
    }
    if (!menu) {
        menu = std::make_shared<platform::Menu>();
    }
    // The distinct contacts, and everyone reachable in a group chat (as often as met).
    std::vector<std::shared_ptr<OVEntity>> distinct;
    std::unordered_set<long long> seen;
    platform::Value::Array chatAddresses;
    platform::Value::Array chatNames;
    // A contact goes into the group-chat lists when its primary presence address is a chat address
    // and either its presence status is neither 7 nor 8 or the rules do not require that.
    // Addresses and names are pushed together, so they stay aligned by index.
    const auto meet = [&](const std::shared_ptr<OVEntity>& contact) {
        if (seen.insert(contact->uniqueId()).second) {
            distinct.push_back(contact);
        }
        const auto presence = contact->getPrimary(OVField::fieldPrimaryTypePresence);
        const bool online = contact->presenceStatus() != 7 && contact->presenceStatus() != 8;
        if ((online || !_rules.groupChatNeedsOnline) && isJid(presence)) {
            chatAddresses.emplace_back(presence->valueStr());
            chatNames.emplace_back(contact->displayName());
        }
    };
    for (const auto& item : selection) {
        if (isGroup(item)) {
            for (const auto& member : item->entitiesAll()) {
                meet(member);
            }
        } else if (item) {
            meet(item);
        }
    }
    SeparatedBlock block(*menu);
    // The single-contact branch needs the first item not to be a group, so a group with one member
    // goes to the broadcast test and gets no single chat item.
    if (distinct.size() == 1 && !isGroup(selection.front())) {
        const auto& contact = distinct.front();
        const std::string title = QXLS("msg.contextmenuitem.sendim", "Send Instant Message");
        const auto addresses = sortedAddresses(contact->imAddresses());
        const auto service = currentPhone();
        // With the connect service on, the single item carries the whole contact, and sendIM hands
        // it to the hub instead of opening a chat on an address.
        if (featureOn("connectServiceEnabled")) {
            // Only an active subscription: one still waiting for its answer offers no chat.
            if (contact->defaultPresence() && !contact->defaultPresence()->subscriptionPending() &&
                service && service->getContactManager()->presenceSubscription(*contact)) {
                addItem(*menu, title, "sendIM:", entityValue(contact));
            }
        } else if (addresses.size() == 1) {
            const auto& address = addresses.front();
            // The chat server is asked first for a chat address only: the softphone's address
            // is no chat server's.
            const bool xmppFirst = _rules.oneChatAddressTriesXmppFirst && isJid(address);
            if (xmppFirst && canIM(address->valueStr(), true)) {
                addItem(*menu, title, "sendIMViaXMPP:", fieldValue(address));
            } else if (canIM(address->valueStr(), false)) {
                addItem(*menu, title, "sendIM:", fieldValue(address));
            } else if (isJid(address) && canIM(address->valueStr(), true)) {
                addItem(*menu, title, "sendIMViaXMPP:", fieldValue(address));
            }
        } else if (addresses.size() > 1) {
            auto submenu = std::make_shared<platform::Menu>("blubber");
            for (const auto& address : addresses) {
                if (_rules.skipsBlankAddresses && isBlank(*address)) {
                    continue;
                }
                // In the submenu the transport follows the address kind and no canIM check is
                // made; the chat validators in the action table decide whether each address's item
                // is enabled.
                addItem(*submenu, addressLabel(*address),
                        isJid(address) ? "sendIMViaXMPP:" : "sendIM:", fieldValue(address));
            }
            auto holder = std::make_shared<platform::MenuItem>(title, "", "");
            holder->setSubmenu(submenu);
            menu->addItem(holder);
        }
        // Sending files needs a chat primary address, the file-transfer feature, a presence status
        // other than 7 and 8, and room for a new outgoing transfer.
        if (isJid(contact->getPrimary(OVField::fieldPrimaryTypePresence)) &&
            featureOn("xmpp_filetransfer") && contact->presenceStatus() != 7 &&
            contact->presenceStatus() != 8 && service &&
            service->getFileTransferService()->canNewOutgoingFileTransfer()) {
            addItem(*menu, QXLS("msg.contextmenuitem.sendfile", "Send Files..."),
                    "sendFilesXMPP:", entityValue(contact));
        }
    } else if (distinct.size() >= 2 && canBroadcastIM(selection)) {
        addItem(*menu, QXLS("msg.contextmenuitem.broadcastim", "Broadcast Instant Message"),
                "broadcastIM:", valueFromContactSelection(selection));
    }
    // One item per enabled XMPP account, each carrying a dictionary with the collected addresses,
    // names and the account for startGroupChat to post.
    if (featureOn("groupChatEnabled") && xmppUsable && !chatAddresses.empty()) {
        // An account is named by its domain; where two share the domain, by its address, so
        // that no two items read alike.
        const auto sharesDomain = [&](const OVAccount& account) {
            // Example: two accounts on the same domain read as user@domain, while a lone account
            // reads as its domain; an account with no user name keeps the bare domain.
            return std::count_if(accounts.xmpp.begin(), accounts.xmpp.end(), [&](const auto& a) {
                       return a->domain() == account.domain();
                   }) > 1;
        };
        for (const auto& account : accounts.xmpp) {
            platform::Value::Dictionary chat{
                {"GroupChatAddresses", platform::Value(chatAddresses)},
                {"GroupChatDisplayName", platform::Value(chatNames)},
                {"OVAccount",
                 platform::Value(std::static_pointer_cast<platform::Object>(account))}};
            std::string title =
                QXLS("msg.contextmenuitem.groupchataccount", "Start Group Chat with %@ ...");
            if (const auto at = title.find("%@"); at != std::string::npos) {
                title.replace(at, 2,
                              sharesDomain(*account) && !account->userName().empty()
                                  ? account->userName() + "@" + account->domain()
                                  : account->domain());
            }
            addItem(*menu, title, "startGroupChat:", platform::Value(std::move(chat)));
        }
    }
    block.closeIfEmpty();
    return menu;
}

ContactOperations::MenuPtr ContactOperations::editMenuForEntities(const ContactSelection& selection,
                                                                  MenuPtr menu) const {
    // Identity here is uniqueId, so the same contact selected twice counts once, and null items
    // are dropped.
    std::vector<std::shared_ptr<OVEntity>> identities;
    std::unordered_set<long long> seen;
    for (const auto& item : selection) {
        if (item && seen.insert(item->uniqueId()).second) {
            identities.push_back(item);
        }
    }
    if (identities.empty()) {
        return nullptr;
    }
    if (identities.size() == 1) {
        // With one identity, the first selected item picks the single-group or single-contact
        // menu.
        return isGroup(selection.front()) ? editMenuForSingleGroup(selection.front(), menu)
                                          : editMenuForSingleContact(selection.front(), menu);
    }
    return editMenuForSeveral(selection, menu);
}

ContactOperations::MenuPtr ContactOperations::editMenuForSeveral(const ContactSelection& selection,
                                                                 MenuPtr menu) const {
    const AccountFacts accounts;
    std::vector<std::shared_ptr<OVEntity>> contacts;
    std::unordered_set<long long> seen;
    ContactSelectionCounts counts;
    int contactItems = 0;
    int groupItems = 0;
    int ownContacts = 0;
    int members = 0;
    // Each contact counts once, whether selected, in a selected group or both.
    const auto meet = [&](const std::shared_ptr<OVEntity>& contact, bool selected) {
        if (!seen.insert(contact->uniqueId()).second) {
            return;
        }
        contacts.push_back(contact);
        // Only directly selected contacts are checked. The contact's first source, or the contact
        // itself when it was never merged, must not come from the Mac address book for it to count
        // as its own, and merging requires every contact row to count.
        if (selected) {
            const auto sources = contact->entitiesAll();
            const auto& first = sources.empty() ? contact : sources.front();
            if (first->providerProtocol() != OVProviderProtocol::protocolMacAddressBook) {
                ++ownContacts;
            }
        }
        // members counts contacts that have at least one connect-presence address; the break keeps
        // each contact to one count.
        for (const auto& address : contact->addresses()) {
            if (EntityPresenceHelper::hasConnectPresence(*address)) {
                ++members;
                break;
            }
        }
        updateMenuDataFromContact(contact, accounts.sipIM, accounts.xmppIM, counts);
    };
    for (const auto& item : selection) {
        if (isGroup(item)) {
            ++groupItems;
            for (const auto& member : item->entitiesAll()) {
                meet(member, false);
            }
        } else if (item) {
            ++contactItems;
            meet(item, true);
        }
    }
    // When the walk finds a single contact and no group was selected, the single-contact menu is
    // used instead.
    if (contacts.size() == 1 && groupItems == 0) {
        return editMenuForSingleContact(selection.front(), menu);
    }
    if (!menu) {
        menu = std::make_shared<platform::Menu>();
    }
    const platform::Value object = valueFromContactSelection(selection);
    addSeparator(*menu);
    const auto service = currentPhone();
    // The invite item appears when at least one walked contact has no connect presence.
    if (featureOn("connectServiceEnabled") && service &&
        service->getConnectService()->isConnected() &&
        members < static_cast<int>(contacts.size())) {
        addItem(*menu, QXLS("msg.contextmenuitem.inviteFriend", "Invite to Corvane"),
                "inviteFriends:", object);
    }
    // With countsSelection off, no alert-list or block items are offered, and the favourites part
    // offers only the add item.
    if (_rules.countsSelection) {
        bool added = false;
        // The wording follows whether any contact row was selected, not the counts.
        const bool contactWording = contactItems > 0;
        if (featureOn("alertListEnabled") && accounts.im) {
            if (counts.numAlert > 0) {
                addItem(*menu,
                        contactWording
                            ? QXLS("msg.contextmenuitem.removeSelectedContactsFromAlertList",
                                   "Remove Selected Contacts from Alert List")
                            : QXLS("msg.contextmenuitem.removeSelectedGroupsFromAlertList",
                                   "Remove Selected Groups from Alert List"),
                        "removeFromAlertList:", object);
                added = true;
            }
            // Add is offered while some eligible entity is not listed. The counts include the
            // sources of merged contacts, so they can exceed the number of contacts.
            if (counts.numCanAddtoAlert > 0 && counts.numCanAddtoAlert != counts.numAlert) {
                addItem(*menu,
                        contactWording
                            ? QXLS("msg.contextmenuitem.addSelectedContactsToAlertList",
                                   "Add Selected Contacts to Alert List")
                            : QXLS("msg.contextmenuitem.addSelectedGroupsToAlertList",
                                   "Add Selected Groups to Alert List"),
                        "addToAlertList:", object);
                added = true;
            }
        }
        if (featureOn("privacyEnabled") && contactItems > 0 && counts.numBlockableAddress > 0) {
            const auto selected = static_cast<unsigned>(selection.size());
            // The blocked and unblocked counts cover walked contacts but are compared with the
            // number of selected rows. Example: 3 rows, one blocked and two unblocked, show both
            // items.
            if (counts.numBlocked > 0 && counts.numUnblocked < selected) {
                addItem(*menu, QXLS("msg.contextmenuitem.unblockAll", "Unblock Selected Contacts"),
                        "unblock:", object);
                added = true;
            }
            if (counts.numUnblocked > 0 && counts.numBlocked < selected) {
                addItem(*menu, QXLS("msg.contextmenuitem.blockAll", "Block Selected Contacts"),
                        "block:", object);
                added = true;
            }
        }
        if (added) {
            addSeparator(*menu);
        }
    }
    if (featureOn("favoritesEnabled") && !contacts.empty()) {
        // Example: 4 walked contacts, all favourites, show only remove; with 3 favourites both
        // items show.
        if (!_rules.countsSelection || counts.numFav < contacts.size()) {
            addItem(*menu, QXLS("msg.contextmenuitem.addAllToFav", "Add Selection to Favorites"),
                    "addToFav:", object);
        }
        if (_rules.countsSelection && counts.numFav > 0) {
            addItem(*menu,
                    QXLS("msg.contextmenuitem.removeAllFromFav", "Remove Selection from Favorites"),
                    "removeFromFav:", object);
        }
    }
    // Merging needs at least two contact rows, and all of them must count as own contacts.
    if (_rules.offersMergeAndSplit && featureOn("contactMergingEnabled") && contactItems >= 2 &&
        ownContacts == contactItems) {
        addItem(*menu, QXLS("msg.contextmenuitem.merge", "Merge Contacts"), "mergeItems:", object);
    }
    // The delete item's selector depends on the menu's delegate matching the registered favourites
    // delegate.
    const bool favourites = favouritesMenuDelegate && menu->delegate() == favouritesMenuDelegate;
    addItem(*menu, QXLS("msg.contextmenuitem.deletehighlighted", "Delete Selected Items"),
            favourites ? "deleteItemsFromFavourites:" : "deleteItems:", object);
    return menu;
}

namespace {

// Listed means the alert-enabled field holds the true marker; a missing field means not listed.
bool onAlertList(const OVEntity& contact) {
    const auto field = contact.getFieldByName(OVField::fieldAlertEnabled);
    return field && field->valueStr() == OVField::fieldValueTrue;
}

bool alertListUsable(const AccountFacts& accounts) {
    const auto service = currentPhone();
    // Also needs a current phone and a phone status value other than 8.
    return featureOn("alertListEnabled") && accounts.im && service &&
           service->getPhoneStatusService()->status()->value() != 8;
}

} // namespace

ContactOperations::MenuPtr
ContactOperations::editMenuForSingleGroup(const std::shared_ptr<OVEntity>& group,
                                          MenuPtr menu) const {
    if (!menu) {
        menu = std::make_shared<platform::Menu>();
    }
    const platform::Value object = entityValue(group);
    addSeparator(*menu);
    // A read-only group gets a notice item with no action and no target.
    if (group->isReadOnly()) {
        menu->addItem(std::make_shared<platform::MenuItem>(
            QXLS("msg.contextmenuitem.readonly", "Read only group. Cannot be deleted!"), "", ""));
    }
    const AccountFacts accounts;
    int members = 0;
    int favourites = 0;
    int eligible = 0;
    int listed = 0;
    // Counts members one level into nested groups: a group inside the group adds its own members,
    // not itself.
    const auto tally = [&](const std::shared_ptr<OVEntity>& member) {
        ++members;
        favourites += member->favourite() ? 1 : 0;
        if (alertEligible(member, accounts.sipIM, accounts.xmppIM)) {
            ++eligible;
            listed += onAlertList(*member) ? 1 : 0;
        }
    };
    for (const auto& member : group->entitiesAll()) {
        if (isGroup(member)) {
            for (const auto& inner : member->entitiesAll()) {
                tally(inner);
            }
        } else {
            tally(member);
        }
    }
    if (alertListUsable(accounts)) {
        bool removeAdded = false;
        if (listed > 0) {
            addItem(*menu,
                    QXLS("msg.contextmenuitem.removeGroupFromAlertList",
                         "Remove Contacts in Group from Alert List"),
                    "removeFromAlertList:", object);
            removeAdded = true;
        }
        // Example: 5 eligible members with 2 listed give both the remove and the add item; with
        // all 5 listed only remove appears.
        if (listed < eligible) {
            addItem(*menu,
                    QXLS("msg.contextmenuitem.addGroupToAlertList",
                         "Add Contacts in Group to Alert List"),
                    "addToAlertList:", object);
            addSeparator(*menu);
        } else if (removeAdded) {
            addSeparator(*menu);
        }
    }
    bool favouriteAdded = false;
    if (featureOn("favoritesEnabled") && members > 0) {
        if (favourites < members) {
            addItem(*menu,
                    QXLS("msg.contextmenuitem.addGroupToFav", "Add Contacts in Group to Favorites"),
                    "addToFav:", object);
            favouriteAdded = true;
        }
        if (favourites > 0) {
            addItem(*menu,
                    QXLS("msg.contextmenuitem.removeGroupFromFav",
                         "Remove Contacts in Group from Favorites"),
                    "removeFromFav:", object);
            favouriteAdded = true;
        }
    }
    // Editing items exist only for writable groups. A fallback group protected by the rules keeps
    // add and new group but loses rename and delete.
    if (!group->isReadOnly()) {
        if (favouriteAdded) {
            addSeparator(*menu);
        }
        addItem(*menu, QXLS("msg.contextmenuitem.addgroup", "Add Contact to Group"),
                "addNewContactToGroup:", object);
        addSeparator(*menu);
        addItem(*menu, QXLS("msg.menuitem.tree.newgroup", "New Group"), "newGroup:", object);
        if (!_rules.keepsFallbackGroup || !isFallbackGroup(group)) {
            addItem(*menu, QXLS("msg.contextmenuitem.renamegroup", "Rename Group"),
                    "renameItems:", object);
            addItem(*menu, QXLS("msg.contextmenuitem.deletegroup", "Delete Group"),
                    "deleteItems:", object);
        }
    }
    // The block opens with a separator only after other items, and leaves none at the end.
    trimTrailingSeparators(*menu);
    return menu;
}

ContactOperations::MenuPtr
ContactOperations::editMenuForSingleContact(const std::shared_ptr<OVEntity>& contact,
                                            MenuPtr menu) const {
    if (!menu) {
        menu = std::make_shared<platform::Menu>();
    }
    const platform::Value object = entityValue(contact);
    const auto service = currentPhone();
    addSeparator(*menu);
    addItem(*menu, QXLS("msg.contextmenuitem.editcontact", "View/Edit Profile"),
            "editContactAction:", object);
    // Call history needs a callable address, and the archive item needs an archived message for
    // one of the IM addresses.
    if (!contact->callableAddresses().empty()) {
        addItem(*menu, QXLS("msg.contextmenuitem.contactcallhistory", "View Call History"),
                "showCallHistory:", object);
    }
    const auto chats = contact->imAddresses();
    if (service && std::any_of(chats.begin(), chats.end(), [&](const auto& address) {
            return service->getArchiveService()->latestFor(address->valueStr()) != nullptr;
        })) {
        addItem(*menu, QXLS("msg.contextmenuitem.viewarchive", "View Message Archive"),
                "viewIMArchive:", object);
    }
    const auto addresses = contact->addresses();
    const bool member = std::any_of(addresses.begin(), addresses.end(), [](const auto& a) {
        return EntityPresenceHelper::hasConnectPresence(*a);
    });
    if (featureOn("connectServiceEnabled") && service &&
        service->getConnectService()->isConnected() && !member) {
        addItem(*menu, QXLS("msg.contextmenuitem.inviteFriend", "Invite to Corvane"),
                "inviteFriend:", object);
    }
    const AccountFacts accounts;
    if (featureOn("alertListEnabled") && accounts.im &&
        alertEligible(contact, accounts.sipIM, accounts.xmppIM)) {
        // A listed contact can be removed. An unlisted one can be added only when its default
        // presence exists and its status is not statusNone.
        if (onAlertList(*contact)) {
            addItem(*menu,
                    QXLS("msg.contextmenuitem.removeContactFromAlertList",
                         "Remove Contact from Alert List"),
                    "removeFromAlertList:", object);
        } else if (contact->defaultPresence() &&
                   contact->defaultPresence()->status() != OVPresenceStatus::statusNone) {
            addItem(*menu,
                    QXLS("msg.contextmenuitem.addContactToAlertList", "Add Contact to Alert List"),
                    "addToAlertList:", object);
        }
    }
    if (featureOn("privacyEnabled") &&
        (!contact->callableAddresses().empty() || !contact->imAddresses().empty())) {
        const auto state = contact->getFieldByName(OVField::fieldBlockState);
        const std::string value = state ? state->valueStr() : std::string();
        // Both items can show: a partially blocked contact that canBeBlocked gets both unblock and
        // block.
        if (state && (value == OVField::stateBlocked || value == OVField::statePartiallyBlocked)) {
            addItem(*menu, QXLS("msg.contextmenuitem.unblock", "Unblock this Person"),
                    "unblock:", object);
        }
        // A contact with no block-state field counts as not blocked.
        if (contact->canBeBlocked() && (!state || value == OVField::stateNotBlocked ||
                                        value == OVField::statePartiallyBlocked)) {
            addItem(*menu, QXLS("msg.contextmenuitem.block", "Block this Person"),
                    "block:", object);
        }
    }
    addSeparator(*menu);
    if (featureOn("favoritesEnabled")) {
        if (contact->favourite()) {
            addItem(*menu, QXLS("msg.contextmenuitem.removeFromFav", "Remove from Favorites"),
                    "removeFromFav:", object);
        } else {
            addItem(*menu, QXLS("msg.contextmenuitem.addToFav", "Add to Favorites"),
                    "addToFav:", object);
        }
    }
    // Split is offered for a contact with two or more sources.
    if (_rules.offersMergeAndSplit && featureOn("contactMergingEnabled") &&
        contact->entitiesAll().size() >= 2) {
        addItem(*menu, QXLS("msg.contextmenuitem.split", "Split Contacts"), "splitItems:", object);
    }
    const bool favourites = favouritesMenuDelegate && menu->delegate() == favouritesMenuDelegate;
    addItem(*menu, QXLS("msg.contextmenuitem.deletecontact", "Delete Contact"),
            favourites ? "deleteItemsFromFavourites:" : "deleteItems:", object);
    return menu;
}

bool ContactOperations::showAvailChecked(const std::shared_ptr<OVEntity>& contact) const {
    if (!contact) {
        return false;
    }
    // A contact that was never merged is its own only source.
    const auto& sources = contact->entitiesAll();
    const auto& source = sources.empty() ? contact : sources.front();
    // The personal address book's own field, written by its editor and the import.
    const auto field = source->getFieldByName("Show Availability");
    // Only the exact true marker counts, and a missing field means unchecked.
    return field && field->valueStr() == OVField::fieldValueTrue;
}

bool ContactOperations::alertEligible(const std::shared_ptr<OVEntity>& contact, bool sipIM,
                                      bool xmppIM) const {
    // Requires a primary presence address and, under the rule, the show-availability check. A
    // softphone address then needs some SIP IM account and a chat address some XMPP IM account;
    // any other kind never qualifies.
    if (!contact) {
        return false;
    }
    const auto presence = contact->getPrimary(OVField::fieldPrimaryTypePresence);
    if (!presence || (_rules.alertNeedsShowAvailability && !showAvailChecked(contact))) {
        return false;
    }
    return (presence->name() == OVField::fieldSoftphone && sipIM) ||
           (presence->name() == OVField::fieldJidAddr && xmppIM);
}

void ContactOperations::updateAlertCount(const std::shared_ptr<OVEntity>& contact, bool sipIM,
                                         bool xmppIM, unsigned& numAlert,
                                         unsigned& numCanAddtoAlert) const {
    // The can-add count rises for every eligible entity and the listed count only among those, so
    // from the same calls numAlert never exceeds numCanAddtoAlert.
    if (alertEligible(contact, sipIM, xmppIM)) {
        ++numCanAddtoAlert;
        numAlert += onAlertList(*contact) ? 1 : 0;
    }
}

void ContactOperations::updateMenuDataFromContact(const std::shared_ptr<OVEntity>& contact,
                                                  bool sipIM, bool xmppIM,
                                                  ContactSelectionCounts& counts) const {
    if (!contact) {
        return;
    }
    // The blockable count adds addresses, not contacts, and only for contacts that canBeBlocked.
    if (contact->canBeBlocked()) {
        counts.numBlockableAddress += static_cast<unsigned>(contact->callableAddresses().size() +
                                                            contact->imAddresses().size());
    }
    counts.numFav += contact->favourite() ? 1 : 0;
    const auto state = contact->getFieldByName(OVField::fieldBlockState);
    const bool blocked = state && (state->valueStr() == OVField::stateBlocked ||
                                   state->valueStr() == OVField::statePartiallyBlocked);
    // Every contact counts as either blocked or unblocked, and partial blocking counts as blocked.
    ++(blocked ? counts.numBlocked : counts.numUnblocked);
    updateAlertCount(contact, sipIM, xmppIM, counts.numAlert, counts.numCanAddtoAlert);
    // A merged contact's sources are counted for alerts after the contact itself, so one merged
    // contact with two sources can add up to three to each alert count.
    if (contact->entitiesAll().size() >= 2) {
        for (const auto& source : contact->entitiesAll()) {
            updateAlertCount(source, sipIM, xmppIM, counts.numAlert, counts.numCanAddtoAlert);
        }
    }
}

// The group is recognised by its localized display name, so a user group given that same name
// counts as the fallback group.
bool ContactOperations::isFallbackGroup(const std::shared_ptr<OVEntity>& entity) {
    return isGroup(entity) &&
           entity->displayName() == QXLS("msg.phone.fallback_group", "Other Contacts");
}
