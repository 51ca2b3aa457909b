/*
 * Carries out the user's answers to the presence request shown, each ending in
 * processNextPresenceRequest, which shows the next request or hides the window. Allow first
 * requires an enabled account and a contact manager. For an XMPP request whose address already
 * matches a contact, it renames that contact and adds the chosen group to it. Otherwise addContact
 * creates a new contact, and only after that is the request accepted. Ignore and block just pass
 * the answer to the request.
 */
#include "app/contacts/ContactOperations.h"
#include "app/messaging/PresenceRequestWindowController.h"
#include "engine/OVContactManager.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "support/StringExtensions.h"

#include <algorithm>

void PresenceRequestWindowController::allow(platform::Object* /*sender*/) {
    // Held locally so the request stays alive through the accept calls below, whatever later
    // happens to _request.
    const auto request = _request;
    if (!request) {
        processNextPresenceRequest();
        return;
    }
    // An account that is not up cannot answer; the request stays unanswered.
    const auto account = request->account();
    if (!account || account->status() != OVAccount::statusEnabled || !_contactManager) {
        processNextPresenceRequest();
        return;
    }
    if (request->accountProtocol() == OVAccount::XMPPprotocol) {
        // Looked up by address alone; only the first match is updated.
        const auto matches = _contactManager->lookup("", request->address(), "");
        if (!matches.empty()) {
            const auto& contact = matches.front();
            const auto name =
                OrvantaExtensions::whitespaceAndNewlineTrimmed(_displayAs->stringValue());
            // A blank or whitespace-only name keeps the contact's current name.
            if (!name.empty()) {
                contact->updateField(std::string(OVField::fieldDisplayName), name,
                                     OVField::fieldTypeName);
                contact->setDisplayName(name);
                contact->saveCommand();
            }
            if (const auto group = selectedGroup()) {
                // Collects the contact's current group names and adds the chosen one.
                // setContactGroups gets the whole list, and only when the chosen name is not
                // already there.
                std::vector<std::string> groups;
                for (const auto& parent : contact->parentEntities())
                    if (parent->type() == OVEntity::typeGroup)
                        groups.push_back(parent->displayName());
                if (std::find(groups.begin(), groups.end(), group->displayName()) == groups.end()) {
                    groups.push_back(group->displayName());
                    _contactManager->setContactGroups(contact, groups);
                }
            }
            request->accept();
            processNextPresenceRequest();
            return;
        }
    }
    addContact();
    request->accept();
    processNextPresenceRequest();
}

void PresenceRequestWindowController::addContact() {
    const bool xmpp = _request->accountProtocol() == OVAccount::XMPPprotocol;
    // The group chosen, or a new one named as the item when it stands for none.
    const auto group = selectedGroup();
    // With the placeholder chosen, groupName is that item's title, e.g. "Other".
    const std::string groupName = group ? group->displayName() : _groups->titleOfSelectedItem();
    const auto name = OrvantaExtensions::whitespaceAndNewlineTrimmed(_displayAs->stringValue());
    std::shared_ptr<OVEntity> contact;
    if (xmpp) {
        // A contact of the roster of the account the request came to.
        contact = ContactOperations::instance().createXMPPEntity(name, _request->address(), "",
                                                                 _request->account());
    } else {
        // Every request that is not XMPP gets a contact whose address is a softphone field.
        contact = ContactOperations::instance().createContact(name, _request->address(),
                                                              OVField::fieldSoftphone);
    }
    // When creation fails nothing is saved, and allow still accepts the request.
    if (!contact)
        return;
    if (const auto softphone = contact->getFieldByName(OVField::fieldSoftphone)) {
        // The address serves calls, chats and presence, and is the first choice for each.
        contact->updateField(std::string(OVField::fieldSoftphone), softphone->valueStr(),
                             OVField::fieldTypeVoiceVideo | OVField::fieldTypeIM |
                                 OVField::fieldTypePresence);
        contact->setPrimary(OVField::fieldPrimaryTypePresence, OVField::fieldSoftphone);
        contact->setPrimary(OVField::fieldPrimaryTypeCall, OVField::fieldSoftphone);
    }
    // The group is set before the save, so it goes in with the contact.
    contact->setGroupToAdd(groupName);
    contact->saveCommand();
}

void PresenceRequestWindowController::ignore(platform::Object* /*sender*/) {
    if (_request)
        _request->ignore();
    processNextPresenceRequest();
}

void PresenceRequestWindowController::block(platform::Object* /*sender*/) {
    // Without a request shown, block and ignore only move on to the next request.
    if (_request)
        _request->block();
    processNextPresenceRequest();
}
