#include "app/contacts/ContactAddressRules.h"
#include "app/pab/PabContactEditorController.h"
#include "engine/PhoneService.h"
#include "support/Localization.h"

#include <algorithm>

// Writing the form into the contact store: a new contact moves into the address book's
// provider, each value goes into its field with the types it may be used for, the softphone
// address becomes the contact's primary one, "Show Availability" and the alert list are kept in
// step, and the contact is put into its group (made when there is none of that name).

namespace {

std::shared_ptr<OVEntity> firstSourceOf(const std::shared_ptr<OVEntity>& contact) {
    if (!contact || contact->type() == OVEntity::typeGroup) {
        return nullptr;
    }
    const auto& sources = contact->entitiesAll();
    return sources.empty() ? contact : sources.front();
}

// The user part of a softphone address: "sip:" left out, up to the first "@".
std::string userOf(std::string text) {
    for (auto at = text.find("sip:"); at != std::string::npos; at = text.find("sip:")) {
        text.erase(at, 4);
    }
    return text.substr(0, text.find('@'));
}

// Whether the book has a group the user may change.
bool hasWritableGroup(OVContactManager& manager) {
    const auto root = manager.getVeyraRoot();
    const auto& groups = root->entities();
    return std::any_of(groups.begin(), groups.end(),
                       [](const auto& group) { return !group->isReadOnly(); });
}

// The group a contact goes into when the book has no group it may join: made in the book's
// provider. nullptr when the store cannot keep it.
std::shared_ptr<OVEntity> fallbackGroup(OVContactManager& manager, const std::string& provider) {
    if (hasWritableGroup(manager)) {
        return nullptr;
    }
    auto group = manager.createGroup(QXLS("msg.phone.fallback_group", "Other Contacts"));
    if (group) {
        group->setProvider(provider);
    }
    return group;
}

// Each value present is trimmed, kept so in the form; false when it is absent.
bool presentTrimmed(std::optional<std::string>& value) {
    if (value) {
        *value = contact_rules::trimmed(*value);
    }
    return value.has_value();
}

// The first refusal of the store is the one told.
void keepFirst(std::optional<std::string>& refused, std::optional<std::string> error) {
    if (!refused && error) {
        refused = std::move(error);
    }
}

// A present value is written into its field; an absent one removes the field.
void writeField(OVEntity& source, std::optional<std::string>& value, std::string_view name,
                int type) {
    if (presentTrimmed(value)) {
        source.updateField(std::string(name), *value, type);
    } else if (source.getFieldByName(name)) {
        source.removeField(name);
    }
}

} // namespace

std::optional<std::string> PabContactEditorController::save() {
    const auto contact = _contact;
    auto source = firstSourceOf(contact);
    const auto manager = _phoneService ? _phoneService->getContactManager() : nullptr;
    if (!source || !manager) {
        return std::nullopt;
    }
    const std::string provider = _account ? _account->providerId() : std::string();
    // As the book was before the save: a new contact may bring its fallback group in with it.
    const bool writableGroup = hasWritableGroup(*manager);

    if (_isNewContact) {
        if (auto refused = moveIntoBook(contact, source, *manager, provider)) {
            return refused;
        }
        source = firstSourceOf(contact);
        if (!source) {
            return std::nullopt;
        }
    }
    writeFields(*contact, *source);
    if (!_showAvailability) {
        takeOffAlertList(*contact);
    }
    std::optional<std::string> refused = leaveUnchosenGroups(contact);
    keepFirst(refused, joinChosenGroups(contact, *manager, provider, writableGroup));
    keepFirst(refused, contact->saveCommand());
    return refused;
}

std::optional<std::string>
PabContactEditorController::moveIntoBook(const std::shared_ptr<OVEntity>& contact,
                                         const std::shared_ptr<OVEntity>& source,
                                         OVContactManager& manager, const std::string& provider) {
    // The contact moves into the book: a source of another provider goes, a new source of the
    // book's comes. A contact not stored yet is stored straight into its group, so that no
    // group is made on the way for it to leave again. A source of the book's is there already
    // when an earlier OK was refused by the store: it stays, and the contact is stored again.
    const bool inBook = source != contact && !provider.empty() && source->provider() == provider;
    if (!inBook) {
        if (source != contact) {
            source->deleteCommand();
        }
        contact->addEntity(manager.createPhysicalEntity(provider));
    }
    if (contact->groupToAdd().empty() && !_selectedGroups.empty()) {
        contact->setGroupToAdd(_selectedGroups.front());
    } else if (contact->groupToAdd().empty()) {
        if (const auto group = fallbackGroup(manager, provider)) {
            contact->setGroupToAdd(group->displayName());
        }
    }
    return contact->saveCommand();
}

void PabContactEditorController::writeFields(OVEntity& contact, OVEntity& source) {
    // The nickname and the softphone address are never absent after validation.
    if (presentTrimmed(_nickName)) {
        source.updateField(std::string(OVField::fieldDisplayName), *_nickName,
                           OVField::fieldTypeName);
        contact.updateField(std::string(OVField::fieldGuid), *_nickName,
                            OVField::fieldTypeMetaData);
    }
    writeField(source, _firstName, OVField::fieldFirstName, OVField::fieldTypeName);
    writeField(source, _lastName, OVField::fieldLastName, OVField::fieldTypeName);
    if (presentTrimmed(_softphone)) {
        writeSoftphone(contact, source, *_softphone);
    }
    writeField(source, _mobileNum, OVField::fieldMobileNum,
               OVField::fieldTypeVoiceVideo | OVField::fieldTypeSMS);
    writeField(source, _businessNum, OVField::fieldWorkNum, OVField::fieldTypeVoiceVideo);
    writeField(source, _homeNum, OVField::fieldHomeNum, OVField::fieldTypeVoiceVideo);
    writeField(source, _faxNum, OVField::fieldFaxNum, OVField::fieldTypeNone);
    writeField(source, _pagerNum, OVField::fieldPagerNum, OVField::fieldTypeNone);
    writeField(source, _email, OVField::fieldEmailAddr, OVField::fieldTypeNone);
    source.updateField(
        "Show Availability",
        std::string(_showAvailability ? OVField::fieldValueTrue : OVField::fieldValueFalse),
        OVField::fieldTypeNone);
}

void PabContactEditorController::writeSoftphone(OVEntity& contact, OVEntity& source,
                                                const std::string& address) {
    const auto previous = source.getFieldByName(OVField::fieldSoftphone);
    if (_showAvailability) {
        // Another user is another party: the old address goes first. Only the host changed:
        // the field stays and takes the new value.
        if (previous && userOf(previous->valueStr()) != userOf(address)) {
            source.removeField(OVField::fieldSoftphone);
        }
        source.updateField(std::string(OVField::fieldSoftphone), address,
                           OVField::fieldTypeVoiceVideo | OVField::fieldTypeIM |
                               OVField::fieldTypePresence | OVField::fieldTypePrimaryCall);
        contact.clearPrimaryFields();
        const auto field = source.getFieldByName(OVField::fieldSoftphone);
        if (field) {
            field->setDefault(OVField::fieldTypePresence);
        }
        contact.setPrimary(field, OVField::fieldPrimaryTypePresence);
        contact.setPrimary(field, OVField::fieldPrimaryTypeCall);
    } else {
        if (previous) {
            source.removeField(OVField::fieldSoftphone);
        }
        source.updateField(std::string(OVField::fieldSoftphone), address,
                           OVField::fieldTypeVoiceVideo | OVField::fieldTypeIM |
                               OVField::fieldTypePrimaryCall);
        contact.clearPrimaryFields();
        contact.setPrimary(source.getFieldByName(OVField::fieldSoftphone),
                           OVField::fieldPrimaryTypeCall);
    }
}

void PabContactEditorController::takeOffAlertList(OVEntity& contact) {
    // A contact whose availability is not shown never stays on the alert list.
    contact.removeField(OVField::fieldAlertEnabled);
    contact.removeField(OVField::fieldAlertIsPersistent);
    const auto offTheList = [](OVEntity& entity) {
        entity.updateField(std::string(OVField::fieldAlertEnabled),
                           std::string(OVField::fieldValueFalse), OVField::fieldTypeMetaData);
        entity.updateField(std::string(OVField::fieldAlertIsPersistent),
                           std::string(OVField::fieldValueFalse), OVField::fieldTypeMetaData);
    };
    for (const auto& physical : std::vector(contact.entitiesAll())) {
        offTheList(*physical);
    }
    for (const auto& parent : contact.parentEntities()) {
        if (parent->type() != OVEntity::typeGroup) {
            offTheList(*parent);
        }
    }
    offTheList(contact);
}

std::optional<std::string>
PabContactEditorController::leaveUnchosenGroups(const std::shared_ptr<OVEntity>& contact) {
    const auto chosen = [this](const std::string& name) {
        return std::find(_selectedGroups.begin(), _selectedGroups.end(), name) !=
               _selectedGroups.end();
    };
    // What it leaves: every entity holding it whose name is not chosen, a group or not.
    std::optional<std::string> refused;
    for (const auto& parent : contact->parentEntities()) {
        if (!chosen(parent->displayName())) {
            parent->removeEntity(contact);
            keepFirst(refused, parent->saveCommand());
        }
    }
    return refused;
}

std::optional<std::string>
PabContactEditorController::joinChosenGroups(const std::shared_ptr<OVEntity>& contact,
                                             OVContactManager& manager,
                                             const std::string& provider, bool writableGroup) {
    // The groups it joins. A book without a group the user may change gets one; with no
    // group chosen it joins the book's first group.
    const auto root = manager.getVeyraRoot();
    const auto rootEntities = root->entities();
    std::optional<std::string> refused;
    const auto join = [&](const std::shared_ptr<OVEntity>& group) {
        if (group) {
            group->addEntity(contact);
            keepFirst(refused, group->saveCommand());
        }
    };
    if (!writableGroup) {
        // The fallback group a new contact was stored into on its way in, else a new one.
        const std::string fallback = QXLS("msg.phone.fallback_group", "Other Contacts");
        const auto made =
            std::find_if(rootEntities.begin(), rootEntities.end(), [&](const auto& e) {
                return !e->isReadOnly() && e->displayName() == fallback;
            });
        join(made != rootEntities.end() ? *made : fallbackGroup(manager, provider));
    } else if (_selectedGroups.empty() && !rootEntities.empty()) {
        join(rootEntities.front());
    } else {
        for (const auto& name : _selectedGroups) {
            const auto named =
                std::find_if(rootEntities.begin(), rootEntities.end(),
                             [&](const auto& e) { return e->displayName() == name; });
            join(named != rootEntities.end() ? *named : manager.createGroup(name));
        }
    }
    return refused;
}
