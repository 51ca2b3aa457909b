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

// The group a contact goes into when the book has no group it may join: made in the book's
// provider. nullptr when the store cannot keep it.
std::shared_ptr<OVEntity> fallbackGroup(OVContactManager& manager, const std::string& provider) {
    const auto root = manager.getVeyraRoot();
    const auto& groups = root->entities();
    if (std::any_of(groups.begin(), groups.end(),
                    [](const auto& group) { return !group->isReadOnly(); })) {
        return nullptr;
    }
    auto group = manager.createGroup(QXLS("msg.phone.fallback_group", "Other Contacts"));
    if (group) {
        group->setProvider(provider);
    }
    return group;
}

} // namespace

void PabContactEditorController::save() {
    const auto contact = _contact;
    auto source = firstSourceOf(contact);
    const auto manager = _phoneService ? _phoneService->getContactManager() : nullptr;
    if (!source || !manager) {
        return;
    }
    const std::string provider = _account ? _account->providerId() : std::string();

    if (_isNewContact) {
        // The contact moves into the book: a source of another provider goes, a new source of
        // the book's comes. A contact not stored yet is stored straight into its group, so
        // that no group is made on the way for it to leave again.
        if (source != contact) {
            source->deleteCommand();
        }
        contact->addEntity(manager->createPhysicalEntity(provider));
        if (contact->groupToAdd().empty() && !_selectedGroups.empty()) {
            contact->setGroupToAdd(_selectedGroups.front());
        } else if (contact->groupToAdd().empty()) {
            if (const auto group = fallbackGroup(*manager, provider)) {
                contact->setGroupToAdd(group->displayName());
            }
        }
        contact->saveCommand();
        source = firstSourceOf(contact);
        if (!source) {
            return;
        }
    }

    // Each value present is trimmed, kept so in the form and written; an absent one removes
    // its field (the nickname and the softphone address are never absent after validation).
    const auto present = [](std::optional<std::string>& value) {
        if (value) {
            *value = contact_rules::trimmed(*value);
        }
        return value.has_value();
    };
    const auto write = [&](std::optional<std::string>& value, std::string_view name, int type) {
        if (present(value)) {
            source->updateField(std::string(name), *value, type);
        } else if (source->getFieldByName(name)) {
            source->removeField(name);
        }
    };

    if (present(_nickName)) {
        source->updateField(std::string(OVField::fieldDisplayName), *_nickName,
                            OVField::fieldTypeName);
        contact->updateField(std::string(OVField::fieldGuid), *_nickName,
                             OVField::fieldTypeMetaData);
    }
    write(_firstName, OVField::fieldFirstName, OVField::fieldTypeName);
    write(_lastName, OVField::fieldLastName, OVField::fieldTypeName);

    if (present(_softphone)) {
        const std::string& address = *_softphone;
        const auto previous = source->getFieldByName(OVField::fieldSoftphone);
        if (_showAvailability) {
            // Another user is another party: the old address goes first. Only the host
            // changed: the field stays and takes the new value.
            if (previous && userOf(previous->valueStr()) != userOf(address)) {
                source->removeField(OVField::fieldSoftphone);
            }
            source->updateField(std::string(OVField::fieldSoftphone), address,
                                OVField::fieldTypeVoiceVideo | OVField::fieldTypeIM |
                                    OVField::fieldTypePresence | OVField::fieldTypePrimaryCall);
            contact->clearPrimaryFields();
            const auto field = source->getFieldByName(OVField::fieldSoftphone);
            if (field) {
                field->setDefault(OVField::fieldTypePresence);
            }
            contact->setPrimary(field, OVField::fieldPrimaryTypePresence);
            contact->setPrimary(field, OVField::fieldPrimaryTypeCall);
        } else {
            if (previous) {
                source->removeField(OVField::fieldSoftphone);
            }
            source->updateField(std::string(OVField::fieldSoftphone), address,
                                OVField::fieldTypeVoiceVideo | OVField::fieldTypeIM |
                                    OVField::fieldTypePrimaryCall);
            contact->clearPrimaryFields();
            contact->setPrimary(source->getFieldByName(OVField::fieldSoftphone),
                                OVField::fieldPrimaryTypeCall);
        }
    }
    write(_mobileNum, OVField::fieldMobileNum,
          OVField::fieldTypeVoiceVideo | OVField::fieldTypeSMS);
    write(_businessNum, OVField::fieldWorkNum, OVField::fieldTypeVoiceVideo);
    write(_homeNum, OVField::fieldHomeNum, OVField::fieldTypeVoiceVideo);
    write(_faxNum, OVField::fieldFaxNum, OVField::fieldTypeNone);
    write(_pagerNum, OVField::fieldPagerNum, OVField::fieldTypeNone);
    write(_email, OVField::fieldEmailAddr, OVField::fieldTypeNone);
    source->updateField(
        "Show Availability",
        std::string(_showAvailability ? OVField::fieldValueTrue : OVField::fieldValueFalse),
        OVField::fieldTypeNone);

    // A contact whose availability is not shown never stays on the alert list.
    if (!_showAvailability) {
        contact->removeField(OVField::fieldAlertEnabled);
        contact->removeField(OVField::fieldAlertIsPersistent);
        const auto offTheList = [](OVEntity& entity) {
            entity.updateField(std::string(OVField::fieldAlertEnabled),
                               std::string(OVField::fieldValueFalse), OVField::fieldTypeMetaData);
            entity.updateField(std::string(OVField::fieldAlertIsPersistent),
                               std::string(OVField::fieldValueFalse), OVField::fieldTypeMetaData);
        };
        for (const auto& physical : std::vector(contact->entitiesAll())) {
            offTheList(*physical);
        }
        for (const auto& parent : contact->parentEntities()) {
            if (parent->type() != OVEntity::typeGroup) {
                offTheList(*parent);
            }
        }
        offTheList(*contact);
    }

    const auto chosen = [this](const std::string& name) {
        return std::find(_selectedGroups.begin(), _selectedGroups.end(), name) !=
               _selectedGroups.end();
    };
    // The groups it leaves: every group it is in that is not chosen.
    for (const auto& parent : contact->parentEntities()) {
        if (parent->type() == OVEntity::typeGroup && !chosen(parent->displayName())) {
            parent->removeEntity(contact);
            parent->saveCommand();
        }
    }
    // The groups it joins. It never goes into a group the user may not change: with no group
    // chosen it joins the first writable one.
    const auto root = manager->getVeyraRoot();
    const auto rootEntities = root->entities();
    const auto writable = std::find_if(rootEntities.begin(), rootEntities.end(),
                                       [](const auto& entity) { return !entity->isReadOnly(); });
    const auto join = [&](const std::shared_ptr<OVEntity>& group) {
        if (group) {
            group->addEntity(contact);
            group->saveCommand();
        }
    };
    if (writable == rootEntities.end()) {
        join(fallbackGroup(*manager, provider));
    } else if (_selectedGroups.empty()) {
        join(*writable);
    } else {
        for (const auto& name : _selectedGroups) {
            const auto named =
                std::find_if(rootEntities.begin(), rootEntities.end(),
                             [&](const auto& e) { return e->displayName() == name; });
            join(named != rootEntities.end() ? *named : manager->createGroup(name));
        }
    }
    contact->saveCommand();
}
