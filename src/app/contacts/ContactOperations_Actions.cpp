/*
 * Carries out the contact list's context-menu commands. Each menu item sent to ContactOperations
 * is looked up by its selector in one static ActionTable. The handler reads the item's represented
 * object, which may be a field, an address string, an entity, an array of entities or a
 * dictionary, and turns it into calls on the current phone's services. Helpers in the anonymous
 * namespace convert that object into fields, entities, call targets or flattened contact lists.
 * Contact changes are saved one at a time, with one sheet at the end naming the first refusal.
 * Deletion first asks through a warning sheet that the sheets tracker follows while it shows, and
 * file sending runs a chooser, filters the chosen paths and hands them to the file-transfer
 * service.
 */
#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SheetsTracker.h"
#include "app/contacts/ContactEditorController.h"
#include "app/contacts/ContactListController.h"
#include "app/contacts/ContactOperations.h"
#include "engine/AccountService.h"
#include "engine/ChatInstances.h"
#include "engine/ConversationService.h"
#include "engine/EntityPresenceHelper.h"
#include "engine/FeaturesService.h"
#include "engine/FileTransferService.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/OVPrivacyService.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Alert.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/Panel.h"
#include "platform/kit/WindowServer.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"
#include "support/Notifications.h"

#include <algorithm>
#include <filesystem>

namespace {

// Yields null when the value holds no object or holds an object that is not an OVField, so callers
// test the result rather than the value's kind.
std::shared_ptr<OVField> fieldOf(const platform::Value& object) {
    return std::dynamic_pointer_cast<OVField>(object.object());
}

// Like fieldOf, but for any OVEntity, groups included; callers that need a person use contactOf
// instead.
std::shared_ptr<OVEntity> entityOf(const platform::Value& object) {
    return std::dynamic_pointer_cast<OVEntity>(object.object());
}

// Narrows entityOf to anything that is not a group. A group or a non-entity gives null, so a
// handler that needs a person does nothing for a group.
std::shared_ptr<OVEntity> contactOf(const platform::Value& object) {
    auto entity = entityOf(object);
    return entity && entity->type() != OVEntity::typeGroup ? entity : nullptr;
}

// The address and the contact's identity an address item calls: a field's value and its
// contact (a merged contact's, for a field of one of its sources), or a bare address and -1.
std::optional<std::pair<std::string, long long>> callTarget(const platform::Value& object) {
    if (const auto field = fieldOf(object)) {
        auto contact = field->parentEntity();
        // Only one level is climbed: for a source's field the merged contact's id is used, and if
        // that parent is null the id falls back to -1 below.
        if (contact && contact->type() == OVEntity::typePhysicalContact) {
            contact = contact->parentEntity();
        }
        return std::make_pair(field->valueStr(), contact ? contact->uniqueId() : -1LL);
    }
    // An empty string gives no target, so a call action on an empty address does nothing.
    if (object.isString() && !object.stringValue().empty()) {
        return std::make_pair(object.stringValue(), -1LL);
    }
    return std::nullopt;
}

// The members of the groups in the list, and its contacts.
std::vector<std::shared_ptr<OVEntity>> contactsIn(const ContactSelection& items) {
    // Only one level of groups is expanded and nothing is deduplicated: a contact selected
    // directly and also inside a selected group appears twice, and every action walking this list
    // acts on it twice.
    std::vector<std::shared_ptr<OVEntity>> contacts;
    for (const auto& item : items) {
        if (item->type() == OVEntity::typeGroup) {
            for (const auto& member : item->entitiesAll()) {
                contacts.push_back(member);
            }
        } else {
            contacts.push_back(item);
        }
    }
    return contacts;
}

// True only for a softphone or chat address that the IM service would accept for a new session. A
// softphone address is asked about without XMPP and a chat address with it; any other field kind,
// or no current phone, gives false.
bool canOpenChat(const OVField& address) {
    const auto service = currentPhone();
    if (!service) {
        return false;
    }
    if (address.name() == OVField::fieldSoftphone) {
        return service->getIMService()->canNewIMSession(address.valueStr(), false, false);
    }
    if (address.name() == OVField::fieldJidAddr) {
        return service->getIMService()->canNewIMSession(address.valueStr(), true, false);
    }
    return false;
}

// Does nothing when there is no current phone; the two flags choose the transport that
// newIMSession is asked to use.
void openChat(const std::string& address, bool viaXMPP, bool viaSms) {
    if (const auto service = currentPhone()) {
        service->getIMService()->newIMSession(address, viaXMPP, viaSms);
    }
}

// Only the first match is replaced and no match leaves the text unchanged; it fills the single %i
// of the file-limit message.
void replaceFirst(std::string& text, std::string_view what, const std::string& with) {
    if (const auto at = text.find(what); at != std::string::npos) {
        text.replace(at, what.size(), with);
    }
}

} // namespace

// Accepts either one entity or an array of them. Array elements that are not entities are dropped,
// and any other value (string, dictionary, null) gives an empty selection, which callers treat as
// nothing to do.
ContactSelection contactSelectionFromValue(const platform::Value& object) {
    ContactSelection selection;
    if (auto entity = entityOf(object)) {
        selection.push_back(std::move(entity));
    } else if (const auto* array = object.array()) {
        for (const auto& element : *array) {
            if (auto member = entityOf(element)) {
                selection.push_back(std::move(member));
            }
        }
    }
    return selection;
}

// The inverse of contactSelectionFromValue. It always builds an array, even for one entity, so a
// menu item built from a selection carries the whole list back to its action.
platform::Value valueFromContactSelection(const ContactSelection& selection) {
    platform::Value::Array array;
    for (const auto& entity : selection) {
        array.emplace_back(std::static_pointer_cast<platform::Object>(entity));
    }
    return platform::Value(std::move(array));
}

// The represented object of the menu item that sends an action; null from another sender.
static const platform::Value& objectOf(platform::Object* sender) {
    // The static empty value lets both branches return a reference that outlives the call.
    static const platform::Value none;
    const auto* item = dynamic_cast<platform::MenuItem*>(sender);
    return item ? item->representedObject() : none;
}

// Each action acts on the represented object of the menu item that sends it.
const ActionTable<ContactOperations>& ContactOperations::actions() {
    using Ops = ContactOperations;
    // Adapts a member that takes the sender's represented object into the table's handler shape,
    // so most rows only name the member.
    const auto on = [](void (Ops::*member)(const platform::Value&)) {
        return [member](Ops& ops, platform::Object* sender) { (ops.*member)(objectOf(sender)); };
    };
    // Builds the validator for the two chat rows. An item that carries no field stays enabled. A
    // field-backed item is enabled only when the IM service accepts a new session for that address
    // over the given transport, and it is disabled when there is no current phone.
    const auto chatValidation = [](bool viaXMPP) {
        return [viaXMPP](Ops&, platform::MenuItem& item) {
            const auto field = fieldOf(item.representedObject());
            const auto service = currentPhone();
            return !field || (service && service->getIMService()->canNewIMSession(
                                             field->valueStr(), viaXMPP, false));
        };
    };
    // Built once on first use and shared by every instance. Each row maps a selector string used
    // by the menu builders to its handler, and only the two chat rows carry validators.
    static const ActionTable<Ops> table{
        {"call:", on(&Ops::call)},
        {"videoCall:", on(&Ops::videoCall)},
        {"addToCall:", on(&Ops::addToCall)},
        {"sendIM:", on(&Ops::sendIM), chatValidation(false)},
        {"sendIMViaXMPP:", on(&Ops::sendIMViaXMPP), chatValidation(true)},
        {"sendSMS:", on(&Ops::sendSMS)},
        {"broadcastIM:", on(&Ops::broadcastIM)},
        {"broadcastSms:", on(&Ops::broadcastSms)},
        {"startGroupChat:", on(&Ops::startGroupChat)},
        {"sendFilesXMPP:",
         [](Ops& ops, platform::Object* sender) {
             // Only a single non-group contact reaches the chooser; a group or any other value
             // does nothing.
             if (auto contact = contactOf(objectOf(sender)))
                 ops.requestFileTransfer(contact);
         }},
        {"editContactAction:",
         [](Ops& ops, platform::Object* sender) {
             if (auto contact = contactOf(objectOf(sender)))
                 ops.editContact(contact);
         }},
        {"addNewContactToGroup:", on(&Ops::addNewContactToGroup)},
        {"newGroup:", on(&Ops::newGroup)},
        {"renameItems:", on(&Ops::renameItems)},
        {"deleteItems:", [](Ops& ops, platform::Object* sender) { ops.deleteFrom(sender, false); }},
        {"deleteItemsFromFavourites:",
         [](Ops& ops, platform::Object* sender) { ops.deleteFrom(sender, true); }},
        {"addToFav:", on(&Ops::addToFav)},
        {"removeFromFav:", on(&Ops::removeFromFav)},
        {"addToAlertList:", on(&Ops::addToAlertList)},
        {"removeFromAlertList:", on(&Ops::removeFromAlertList)},
        {"block:", [](Ops& ops, platform::Object* sender) { ops.block(objectOf(sender), true); }},
        {"unblock:", [](Ops& ops, platform::Object* sender) { ops.block(objectOf(sender), false); }},
        {"mergeItems:", on(&Ops::mergeItems)},
        {"splitItems:", on(&Ops::splitItems)},
        {"showCallHistory:", on(&Ops::showCallHistory)},
        {"viewIMArchive:", on(&Ops::viewIMArchive)},
        {"inviteFriend:",
         [](Ops& ops, platform::Object* sender) { ops.inviteOneFriend(contactOf(objectOf(sender))); }},
        {"inviteFriends:", on(&Ops::inviteFriends)},
    };
    return table;
}

// Answers from the table alone, whatever the sender, so this object claims every listed selector
// when asked.
bool ContactOperations::respondsToAction(std::string_view action) const {
    return actions().responds(action);
}

// Only a menu item sends these (its represented object is what they act on).
bool ContactOperations::tryToPerform(std::string_view action, platform::Object* sender) {
    // Any other sender is refused before the table is consulted, and false lets the action be
    // handled elsewhere.
    return dynamic_cast<platform::MenuItem*>(sender) && actions().perform(*this, action, sender);
}

std::optional<bool> ContactOperations::validateMenuItem(platform::MenuItem& item) {
    // When the table gives no answer the item counts as enabled, so the returned optional always
    // holds a value.
    return actions().validate(*this, item).value_or(true);
}

// An empty or non-entity object skips deleteEntities entirely, so no question sheet appears.
void ContactOperations::deleteFrom(platform::Object* sender, bool fromFavourites) {
    const auto items = contactSelectionFromValue(objectOf(sender));
    if (!items.empty()) {
        deleteEntities(items, fromFavourites);
    }
}

// With no current phone, or no target (neither a field nor a non-empty string), the call is
// dropped without a message.
void ContactOperations::call(const platform::Value& object) {
    const auto service = currentPhone();
    if (const auto target = callTarget(object); target && service) {
        service->getConversationService()->audioConversation(target->first, target->second);
    }
}

void ContactOperations::videoCall(const platform::Value& object) {
    const auto service = currentPhone();
    if (const auto target = callTarget(object); target && service) {
        service->getConversationService()->videoConversation(target->first, target->second);
        // The video window is shown right after the conversation is requested; the request's
        // result is not read.
        hub::showVideoWindow();
    }
}

void ContactOperations::addToCall(const platform::Value& object) {
    const auto service = currentPhone();
    const auto target = callTarget(object);
    if (!target || !service) {
        return;
    }
    // Only the first conversation that is both established and able to add a participant gets the
    // target. The loop returns after that one invitation, and if no conversation qualifies nothing
    // happens.
    for (const auto& conversation : service->getConversationService()->getAllConversations()) {
        if (conversation->isEstablished() && conversation->canCallAndAddParticipant()) {
            conversation->callAndAddParticipant(target->first, target->second);
            return;
        }
    }
}

void ContactOperations::sendIM(const platform::Value& object) {
    // A field opens a chat on its own address without XMPP or SMS. Anything else goes to the hub
    // as a contact, which is null for a group or a non-entity value.
    if (const auto field = fieldOf(object)) {
        openChat(field->valueStr(), false, false);
        return;
    }
    hub::chatWithContact(contactOf(object));
}

void ContactOperations::sendIMViaXMPP(const platform::Value& object) {
    // For a contact rather than a field, its primary presence address stands in. The chat is
    // always requested over XMPP, whatever kind that address is.
    auto field = fieldOf(object);
    if (!field) {
        if (const auto contact = contactOf(object)) {
            field = contact->getPrimary(OVField::fieldPrimaryTypePresence);
        }
    }
    if (field) {
        openChat(field->valueStr(), true, false);
    }
}

// Only a field-backed item sends a text; a contact or string value does nothing.
void ContactOperations::sendSMS(const platform::Value& object) {
    if (const auto field = fieldOf(object)) {
        openChat(field->valueStr(), false, true);
    }
}

bool ContactOperations::canBroadcastIM(const ContactSelection& items) const {
    // The feature gate applies only when the rules ask for it; otherwise the answer depends only
    // on the addresses.
    if (_rules.broadcastNeedsFeature && !featureOn("allow_im_broadcast")) {
        return false;
    }
    // Stops at the first contact, after group expansion, that has any IM address the current phone
    // could chat with, so one reachable person is enough to allow the broadcast.
    for (const auto& contact : contactsIn(items)) {
        const auto addresses = contact->imAddresses();
        if (std::any_of(addresses.begin(), addresses.end(),
                        [](const auto& address) { return canOpenChat(*address); })) {
            return true;
        }
    }
    return false;
}

void ContactOperations::broadcastIM(const platform::Value& object) {
    // Uses the same test as canBroadcastIM but keeps every qualifying contact. Contacts without a
    // usable IM address are left out, and no hub call is made when none qualifies.
    std::vector<std::shared_ptr<OVEntity>> recipients;
    for (const auto& contact : contactsIn(contactSelectionFromValue(object))) {
        const auto addresses = contact->imAddresses();
        if (std::any_of(addresses.begin(), addresses.end(),
                        [](const auto& address) { return canOpenChat(*address); })) {
            recipients.push_back(contact);
        }
    }
    if (!recipients.empty()) {
        hub::broadcastTo(recipients);
    }
}

void ContactOperations::broadcastSms(const platform::Value& object) {
    // Unlike broadcastIM, no address is checked: every contact in the expanded selection goes to
    // the hub with the SMS flag set.
    const auto recipients = contactsIn(contactSelectionFromValue(object));
    if (!recipients.empty()) {
        hub::broadcastTo(recipients, true);
    }
}

void ContactOperations::startGroupChat(const platform::Value& object) {
    // The dictionary built by the IM menu (addresses, names and account) is forwarded unchanged as
    // the notification's user info. Any other value is ignored.
    if (!object.isDictionary()) {
        return;
    }
    platform::NotificationCenter::defaultCenter().postNotificationName(ContextGroupChat, nullptr,
                                                                       object);
}

void ContactOperations::addNewContactToGroup(const platform::Value& object) {
    const auto group = entityOf(object);
    // Refused for a non-group, or when canAddOrEditContact says no, before any entity is created.
    if (!group || group->type() != OVEntity::typeGroup || !canAddOrEditContact()) {
        return;
    }
    const auto service = currentPhone();
    if (!service) {
        return;
    }
    // The new logical entity records the group by its display name, not by reference, and it is
    // handed to the editor unsaved.
    auto contact = service->getContactManager()->createLogicalEntity();
    contact->setGroupToAdd(group->displayName());
    editContact(contact);
}

void ContactOperations::newGroup(const platform::Value& /*object*/) {
    // The value is ignored. The list controller's shared instance handles the new group, and
    // nothing happens when there is no list controller.
    if (auto* list = ContactListController::sharedController()) {
        list->contextNewGroup();
    }
}

void ContactOperations::renameItems(const platform::Value& object) {
    // Only a group is renamed, and the list controller does the editing.
    if (const auto group = entityOf(object); group && group->type() == OVEntity::typeGroup) {
        if (auto* list = ContactListController::sharedController()) {
            list->contextRenameGroup(group);
        }
    }
}

namespace {

// Saves contacts one by one and tells the user once, at the end, when the store refused any.
class Saves {
public:
    // saveCommand returns an error text on failure. Only the first one is kept, so later refusals
    // are dropped and the user sees one sheet per batch that names the first reason.
    void save(OVEntity& contact) {
        if (auto error = contact.saveCommand(); error && !_refused) {
            _refused = std::move(error);
        }
    }
    // Call once after the last save; nothing is shown when every save succeeded.
    void tellRefusal() const {
        if (_refused) {
            ContactOperations::changeNotSaved(*_refused);
        }
    }

private:
    std::optional<std::string> _refused;
};

} // namespace

// Members of selected groups are marked one by one, and a group entity itself is never flagged.
// Each contact is saved right after its flag is set, so a failure part-way leaves the earlier
// contacts changed.
void ContactOperations::addToFav(const platform::Value& object) {
    Saves saves;
    for (const auto& contact : contactsIn(contactSelectionFromValue(object))) {
        contact->setFavourite(true);
        saves.save(*contact);
    }
    saves.tellRefusal();
}

// Mirror of addToFav with the flag cleared; a contact that was not a favourite is still written
// and saved.
void ContactOperations::removeFromFav(const platform::Value& object) {
    Saves saves;
    for (const auto& contact : contactsIn(contactSelectionFromValue(object))) {
        contact->setFavourite(false);
        saves.save(*contact);
    }
    saves.tellRefusal();
}

namespace {

// Looks only at enabled accounts with the IM feature: sip is set when any of them uses SIP, and
// xmpp when any uses XMPP. Both stay false without a current phone. Built once per add action and
// passed to alertEligible.
struct ChatAccounts {
    bool sip = false;
    bool xmpp = false;
    ChatAccounts() {
        const auto service = currentPhone();
        if (!service) {
            return;
        }
        for (const auto& account : service->getAccountService()->accounts()) {
            if (account->status() == OVAccount::statusEnabled &&
                account->isFeatureEnabled(OVAccount::featureIM)) {
                sip = sip || account->protocol() == OVAccount::SIPprotocol;
                xmpp = xmpp || account->protocol() == OVAccount::XMPPprotocol;
            }
        }
    }
};

// The contacts the alert-list actions walk: the members of groups and of merged contacts,
// then the items that are contacts.
std::vector<std::shared_ptr<OVEntity>> alertListWalk(const ContactSelection& items) {
    std::vector<std::shared_ptr<OVEntity>> walk;
    for (const auto& item : items) {
        // A contact with two or more sources is treated like a group here, so its sources are
        // walked, and the contact itself follows in the second loop. Example: a merged contact
        // with sources A and B walks A, B, then the merged contact.
        if (item->type() == OVEntity::typeGroup || item->entitiesAll().size() >= 2) {
            for (const auto& member : item->entitiesAll()) {
                walk.push_back(member);
            }
        }
    }
    // A group contributes only its members; every non-group item follows after all the expanded
    // members.
    for (const auto& item : items) {
        if (item->type() != OVEntity::typeGroup) {
            walk.push_back(item);
        }
    }
    return walk;
}

} // namespace

void ContactOperations::addToAlertList(const platform::Value& object) {
    // Eligibility is judged for each walked entity, so a merged contact and each of its sources
    // pass or fail on their own primary presence address.
    const ChatAccounts accounts;
    Saves saves;
    for (const auto& contact : alertListWalk(contactSelectionFromValue(object))) {
        if (alertEligible(contact, accounts.sip, accounts.xmpp)) {
            // The flag is written as metadata with the true marker, and each changed entity is
            // saved at once. Ineligible entities are neither changed nor saved.
            contact->updateField(std::string(OVField::fieldAlertEnabled),
                                 std::string(OVField::fieldValueTrue), OVField::fieldTypeMetaData);
            saves.save(*contact);
        }
    }
    saves.tellRefusal();
}

void ContactOperations::removeFromAlertList(const platform::Value& object) {
    Saves saves;
    for (const auto& contact : alertListWalk(contactSelectionFromValue(object))) {
        const auto field = contact->getFieldByName(OVField::fieldAlertEnabled);
        // The address book takes off whoever shows their availability, listed or not.
        const bool listed = field && field->valueStr() == OVField::fieldValueTrue;
        // With the show-availability rule, the test is that checkbox rather than the current flag,
        // so an entity that is not listed is still rewritten and saved. Without the rule, only
        // listed entities change.
        if (_rules.alertNeedsShowAvailability ? showAvailChecked(contact) : listed) {
            // Both the enabled and the persistent flags are cleared together with the false
            // marker.
            for (auto name : {OVField::fieldAlertEnabled, OVField::fieldAlertIsPersistent}) {
                contact->updateField(std::string(name), std::string(OVField::fieldValueFalse),
                                     OVField::fieldTypeMetaData);
            }
            saves.save(*contact);
        }
    }
    saves.tellRefusal();
}

void ContactOperations::block(const platform::Value& object, bool blocked) {
    // Only a single non-group contact is handled; without one, or without a current phone, nothing
    // is sent and no notification is posted.
    const auto contact = contactOf(object);
    const auto service = currentPhone();
    if (!contact || !service) {
        return;
    }
    // IM addresses come first, then callable ones; an address found in both lists is sent twice.
    std::vector<std::string> addresses;
    for (const auto& field : contact->imAddresses()) {
        addresses.push_back(field->valueStr());
    }
    for (const auto& field : contact->callableAddresses()) {
        addresses.push_back(field->valueStr());
    }
    const auto privacy = service->getPrivacyService();
    // The same address list goes to the privacy service once for SIP and once for XMPP, without
    // sorting the addresses by the protocol they belong to.
    for (auto protocol : {OVAccountProtocol::SIPprotocol, OVAccountProtocol::XMPPprotocol}) {
        if (blocked) {
            privacy->blockAddresses(addresses, protocol);
        } else {
            privacy->unblockAddresses(addresses, protocol);
        }
    }
    // Posted after every request that reached the privacy service, even with an empty address
    // list, so observers can refresh.
    platform::NotificationCenter::defaultCenter().postNotificationName(PrivacyChangedNotification,
                                                                       this, {});
}

void ContactOperations::mergeItems(const platform::Value& object) {
    const auto service = currentPhone();
    if (!featureOn("contactMergingEnabled") || !service) {
        return;
    }
    // The distinct contacts first: a contact selected twice (in two groups) is one, and the
    // others' primary fields are cleared only once a merge of two or more is certain.
    std::vector<std::shared_ptr<OVEntity>> contacts;
    for (const auto& item : contactSelectionFromValue(object)) {
        // Groups and contacts from the Mac address book are skipped, so they never take part in a
        // merge.
        if (item->type() == OVEntity::typeGroup ||
            item->providerProtocol() == OVProviderProtocol::protocolMacAddressBook) {
            continue;
        }
        if (std::none_of(contacts.begin(), contacts.end(),
                         [&](const auto& c) { return c->isEqualToInterface(*item); })) {
            contacts.push_back(item);
        }
    }
    // Fewer than two distinct contacts after filtering means no merge and no change.
    if (contacts.size() < 2) {
        return;
    }
    // Every contact but the first loses its primary fields and is saved before the merge, so only
    // the first contact still has primary fields going into mergeContacts.
    for (std::size_t i = 1; i < contacts.size(); ++i) {
        contacts[i]->clearPrimaryFields();
        contacts[i]->saveCommand();
    }
    // The merged contact, when the manager returns one, is saved and then opened in the editor.
    if (const auto merged = service->getContactManager()->mergeContacts(contacts)) {
        merged->saveCommand();
        editContact(merged);
    }
}

void ContactOperations::splitItems(const platform::Value& object) {
    // Only the non-group check is made now. The timer's closure keeps a shared pointer to the
    // contact until it fires, and the callback makes its own checks then.
    const auto contact = contactOf(object);
    if (!contact) {
        return;
    }
    // Once the menu has closed.
    platform::Timer::scheduledTimerWithTimeInterval(
        _rules.splitDelay, false,
        [this, contact](platform::Timer&) { splitItemsCallback(contact); });
}

void ContactOperations::splitItemsCallback(const std::shared_ptr<OVEntity>& contact) {
    const auto service = currentPhone();
    // Only a logical contact is split; a physical contact or anything else returns with no change.
    if (!contact || contact->type() != OVEntity::typeLogicalContact || !service) {
        return;
    }
    // The source list is copied once. Every source with no address gets deleteCommand before the
    // manager splits the contact.
    const auto sources = contact->entitiesAll();
    for (const auto& source : sources) {
        if (source->addresses().empty()) {
            source->deleteCommand();
        }
    }
    service->getContactManager()->splitContact(contact);
}

void ContactOperations::showCallHistory(const platform::Value& object) {
    if (const auto contact = contactOf(object)) {
        // The hub receives only the contact's display name to pick the history.
        hub::showCallHistoryOf(contact->displayName());
    }
}

void ContactOperations::viewIMArchive(const platform::Value& object) {
    if (const auto contact = contactOf(object)) {
        // This object is passed to the hub along with the contact.
        hub::showArchiveOf(this, contact);
    }
}

void ContactOperations::inviteFriends(const platform::Value& object) {
    // Contacts with any address that has connect presence are skipped. Each remaining contact gets
    // its own invitation through inviteOneFriend.
    for (const auto& contact : contactsIn(contactSelectionFromValue(object))) {
        const auto addresses = contact->addresses();
        if (std::none_of(addresses.begin(), addresses.end(), [](const auto& a) {
                return EntityPresenceHelper::hasConnectPresence(*a);
            })) {
            inviteOneFriend(contact);
        }
    }
}

void ContactOperations::inviteOneFriend(const std::shared_ptr<OVEntity>& contact) {
    // Groups and null are ignored. Only the first e-mail address is offered, and a contact without
    // e-mail is invited with an empty address.
    if (!contact || contact->type() == OVEntity::typeGroup) {
        return;
    }
    const auto emails = contact->emailAddresses();
    hub::inviteFriend(this, contact->displayName(), emails.empty() ? "" : emails.front()->valueStr());
}

void ContactOperations::editContact(const std::shared_ptr<OVEntity>& contact) {
    // While the personal address book is the contact stack, its own editor opens.
    if (featureOn("allow_pab")) {
        // In this mode there is no check for an already open editor; groups are still ignored, and
        // the function returns either way.
        if (contact && contact->type() != OVEntity::typeGroup) {
            hub::showPersonalContactEditor(contact);
        }
        return;
    }
    // A contact whose editor is already displayed does not get a second one.
    if (contact && contact->type() != OVEntity::typeGroup &&
        !ContactEditorController::doesDisplay(contact)) {
        ContactEditorController::openForContact(contact);
    }
}

void ContactOperations::deleteGroup(const std::shared_ptr<OVEntity>& group) {
    // Read-only groups and non-groups are left alone, and nothing asks the user first.
    if (group && group->type() == OVEntity::typeGroup && !group->isReadOnly()) {
        group->deleteCommand();
    }
}

// Static and routed through instance(), so the Saves helper can call it without an object; the
// reason text fills the %@ of the message.
void ContactOperations::changeNotSaved(const std::string& reason) {
    instance().showSheet(
        QXLS("msg.opt.dialog.caption.contacts_not_saved", "Contacts Not Saved"),
        platform::formatString(
            QXLS("msg.opt.dialog.message.contacts_not_saved",
                 "A change to your contacts could not be saved (%@). It shows only until "
                 "${PRODUCT_NAME} quits; free some disk space or check the folder's "
                 "permissions, then make it again."),
            reason));
}

void ContactOperations::showSheet(const std::string& message, const std::string& info,
                                  std::function<void(int)> done) {
    // The sheet hangs on the main window, and a null window is passed on to the alert helper as it
    // is.
    platform::Window* window = hub::mainWindow();
    // Runs when a yes/no sheet ends: the panel is deregistered from the sheets tracker before done
    // receives the button code.
    const auto ended = [this, done](platform::Alert& alert, int returnCode) {
        if (platform::Panel* panel = alert.window()) {
            SheetsTracker::sharedController().deRegisterSheet(panel, this);
        }
        if (done) {
            done(returnCode);
        }
    };
    std::shared_ptr<platform::Alert> alert;
    // Without a completion the alert is a plain OK sheet that reports nothing back; with one it
    // asks yes or no and reports the button through ended.
    if (done) {
        alert = OrvantaExtensions::sheetYesNo(window, ended, message, info,
                                              platform::AlertStyle::Warning);
    } else {
        alert = OrvantaExtensions::sheetOK(window, message, info, platform::AlertStyle::Warning);
    }
    if (!alert) {
        return;
    }
    // Only a weak reference is kept, so shownAlert turns null once the alert is released, and each
    // new sheet replaces the last one here.
    _shownAlert = alert;
    // Registered only when the panel really shows as a sheet; a panel shown as a window is not
    // tracked.
    if (platform::Panel* panel = alert->window(); panel && panel->isSheet()) {
        SheetsTracker::sharedController().registerSheet(panel->sharedWindow(), this);
    }
}

platform::Alert* ContactOperations::shownAlert() const {
    // Null once the alert is gone or no longer showing, so callers can tell a finished sheet from
    // a live one.
    const auto alert = _shownAlert.lock();
    return alert && alert->isShowing() ? alert.get() : nullptr;
}

void ContactOperations::deleteEntities(const ContactSelection& selection, bool fromFavourites) {
    const auto service = currentPhone();
    if (!service) {
        return;
    }
    // The address book's fallback group is never deleted; the question speaks of what goes.
    ContactSelection items;
    for (const auto& item : selection) {
        // Null items are dropped here as well.
        if (item && !(_rules.keepsFallbackGroup && isFallbackGroup(item))) {
            items.push_back(item);
        }
    }
    if (items.empty()) {
        return;
    }
    // Writable groups and their direct member counts are tallied apart from everything else, so in
    // these numbers a read-only group counts as a contact.
    int groups = 0;
    int contacts = 0;
    int members = 0;
    for (const auto& item : items) {
        if (item->type() == OVEntity::typeGroup && !item->isReadOnly()) {
            ++groups;
            members += static_cast<int>(item->entitiesAll().size());
        } else {
            ++contacts;
        }
    }
    std::string caption;
    std::string message;
    const std::string groupsCaption =
        QXLS("msg.opt.dialog.caption.deletecontactgroup", "Delete Groups and Contacts");
    if (items.size() == 1) {
        const auto& item = items.front();
        // Example: one writable empty group gives groups 1 and members 0, and it is deleted at
        // once with no question.
        if (groups == 1 && members == 0) {
            deleteNow(items);
            return;
        }
        // A contact with two or more parent entities is asked about as being deleted from all
        // groups.
        const bool inSeveralGroups = item->parentEntities().size() >= 2;
        // The question names what goes, so that the user knows whom they are deleting.
        if (groups == 1) {
            caption = groupsCaption;
            message = platform::formatString(
                QXLS("msg.opt.dialog.message.deletenamedgroup",
                     "Delete the group \u201c%@\u201d and all its contacts?"),
                item->displayName());
        } else {
            caption = QXLS("msg.opt.dialog.caption.deletecontact", "Delete Contact");
            message = platform::formatString(
                inSeveralGroups
                    ? QXLS("msg.opt.dialog.message.deletenamedcontactinallgroups",
                           "Are you sure you want to delete \u201c%@\u201d from all groups?")
                    : QXLS("msg.opt.dialog.message.deletenamedcontact",
                           "Are you sure you want to delete \u201c%@\u201d?"),
                item->displayName());
        }
        // From the favourites list the named question gives way to the warning that the contact
        // also leaves the contact list, even when the item is a group.
        if (fromFavourites) {
            message = QXLS("msg.opt.dialog.message.deleteContactFromFavorites",
                           "This contact will also be deleted from your contact list. To delete "
                           "only from Favorites, use Remove From Favorites. Are you sure you "
                           "want to delete this contact?");
        }
    } else {
        // Several items that are all empty writable groups are deleted without a question.
        // Example: two empty groups give contacts 0 and members 0.
        if (contacts == 0 && members == 0) {
            deleteNow(items);
            return;
        }
        if (contacts == 0) {
            caption = groupsCaption;
            message = QXLS("msg.opt.dialog.message.deletegroups",
                           "Delete the groups and all their contacts?");
        } else if (groups == 0) {
            caption = QXLS("msg.opt.dialog.caption.deletecontacts", "Delete Contacts");
            // The rules decide whether the several-contacts question speaks of all groups.
            message = _rules.deletesSeveralFromAllGroups
                          ? QXLS("msg.opt.dialog.message.deletecontactsinallgroups",
                                 "Are you sure you want to delete these contacts from all groups?")
                          : QXLS("msg.opt.dialog.message.deletecontacts",
                                 "Are you sure you want to delete these contacts?");
        } else {
            caption = groupsCaption;
            message = QXLS("msg.opt.dialog.message.deletecontactgroup",
                           "Delete all highlighted contacts, groups and all its contacts?");
        }
        if (fromFavourites) {
            message = QXLS("msg.opt.dialog.message.deleteContactsFromFavorites",
                           "These contacts will also be deleted from your contact list. To "
                           "delete only from Favorites, use Remove From Favorites. Are you sure "
                           "you want to delete these contacts?");
        }
    }
    // Read-only groups count as items but are never deleted.
    ContactSelection doomed;
    for (const auto& item : items) {
        if (item->type() != OVEntity::typeGroup || !item->isReadOnly()) {
            doomed.push_back(item);
        }
    }
    // The closure holds its own copy of the list, so the selection can change while the sheet
    // shows. Only the first button deletes.
    showSheet(caption, message, [doomed](int returnCode) {
        if (returnCode == platform::AlertFirstButtonReturn) {
            deleteNow(doomed);
        }
    });
}

// Static like changeNotSaved. The manager deletes the whole list in one call and returns a reason
// only when it refuses, and that reason is shown through the shared instance.
void ContactOperations::deleteNow(const ContactSelection& items) {
    const auto service = currentPhone();
    if (!service) {
        return;
    }
    if (auto refused = service->getContactManager()->deleteContacts(items)) {
        instance().showSheet(
            QXLS("msg.opt.dialog.caption.contacts_not_deleted", "Contacts Not Deleted"),
            platform::formatString(
                QXLS("msg.opt.dialog.message.contacts_not_deleted",
                     "Nothing could be deleted (%@): your contacts are as they were. Free some "
                     "disk space or check the folder's permissions, then delete again."),
                *refused));
    }
}

void ContactOperations::requestFileTransfer(const std::shared_ptr<OVEntity>& contact) {
    if (!contact) {
        return;
    }
    // The chooser comes on the contact's chat window when one is open, else on the main
    // window.
    platform::Window* window = hub::chatWindowOfContact(contact);
    if (!window) {
        window = hub::mainWindow();
    }
    if (!window) {
        return;
    }
    // The chosen window is brought forward first, and the chooser then attaches to it as a sheet.
    window->makeKeyAndOrderFront(nullptr);
    auto panel = platform::OpenPanel::openPanel();
    panel->setAllowsMultipleSelection(true);
    panel->setMessage(QXLS("msg.file_transfer.selectfiles", "Select Files:"));
    panel->setPrompt(QXLS("msg.file_transfer.selectbutton", "Select"));
    // The chooser starts in Documents under HOME; with HOME unset it keeps its own default folder.
    const char* home = std::getenv("HOME");
    if (home) {
        panel->setDirectory(std::filesystem::path(home) / "Documents");
    }
    // Only a weak reference to the contact goes into the completion, so a contact released while
    // the chooser is open is not kept alive and gets no files.
    std::weak_ptr<OVEntity> weak = contact;
    panel->beginSheetModalForWindow(*window, [this, panel, weak](int result) {
        // The chosen paths are read before the result is checked, so this also runs on cancel.
        std::vector<std::string> chosen;
        for (const auto& path : panel->filenames()) {
            chosen.push_back(path.string());
        }
        // The panel goes on the next pass, after its own call has returned.
        platform::RunLoop::main().performAfterDelay(0, [panel] {});
        const auto target = weak.lock();
        // Cancelling, or the contact having gone, ends here with nothing sent.
        if (result != platform::FileHandlingPanelOKButton || !target) {
            return;
        }
        sendFiles(chosen, target);
    });
}

void ContactOperations::sendFiles(const std::vector<std::string>& paths,
                                  const std::shared_ptr<OVEntity>& contact) {
    const auto service = currentPhone();
    if (!contact || !service) {
        return;
    }
    std::vector<std::string> files;
    // Paths that do not exist or are directories are dropped without a message. The error code
    // overloads report failures through error instead of throwing.
    for (const auto& path : paths) {
        std::error_code error;
        if (std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error)) {
            files.push_back(path);
        }
    }
    const auto transfers = service->getFileTransferService();
    // Example: with a limit of 5 and 6 usable files the warning reads "a maximum of 5 files" and
    // nothing is sent; exactly 5 files go on.
    const int most = transfers->maxSimultaneousFiles();
    if (static_cast<int>(files.size()) > most) {
        std::string message = QXLS("msg.opt.dialog.message.file_transfer_limit_exceeded",
                                   "Sorry, you can only send a maximum of %i files at once.");
        replaceFirst(message, "%i", std::to_string(most));
        // The warning is a plain OK sheet, stored as the shown alert so shownAlert reports it.
        _shownAlert = OrvantaExtensions::sheetOK(hub::mainWindow(),
                                                 QXLS("msg.opt.dialog.caption.WARNING", "Warning"),
                                                 message, platform::AlertStyle::Critical);
        return;
    }
    const auto presence = contact->defaultPresence();
    const auto address = contact->getPrimary(OVField::fieldPrimaryTypePresence);
    // The transfer needs at least one file, a presence that is not offline, a primary presence
    // address that is a chat address, and room for a new outgoing transfer. Failing any of these
    // ends the call without a message.
    if (files.empty() || !presence || OVPresenceData::isOfflineStatus(presence->status()) ||
        !address || address->name() != OVField::fieldJidAddr ||
        !transfers->canNewOutgoingFileTransfer()) {
        return;
    }
    // The chat address goes with the resource from presenceResourceOf, and the display name labels
    // the transfer.
    transfers->newOutgoingFileTransfer(address->valueStr(), presenceResourceOf(*contact),
                                       contact->displayName(), files);
}
