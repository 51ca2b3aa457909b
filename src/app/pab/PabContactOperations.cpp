#include "app/pab/PabContactOperations.h"

#include "app/pab/PabContactEditorController.h"
#include "app/pab/PabContactListController.h"

PabContactOperations& PabContactOperations::instance() {
    static PabContactOperations operations;
    return operations;
}

PabContactOperations::PabContactOperations()
    : ContactOperations(ContactOperationsRules::personalAddressBook()) {
    setPresenceMessageTranslator(PresenceMessageTranslatorKind::PersonalAddressBook, this);
    setPersonalAddressBookOperations(this);
}

PabContactOperations::~PabContactOperations() {
    setPersonalAddressBookOperations(nullptr);
    if (presenceMessageTranslator(PresenceMessageTranslatorKind::PersonalAddressBook) == this) {
        setPresenceMessageTranslator(PresenceMessageTranslatorKind::PersonalAddressBook, nullptr);
    }
}

bool PabContactOperations::canAddOrEditContact() const {
    const auto* list = PabContactListController::sharedController();
    return list && list->canAddOrEditContact();
}

void PabContactOperations::editContact(const std::shared_ptr<OVEntity>& contact) {
    if (!contact || contact->type() == OVEntity::typeGroup) {
        return;
    }
    // An editor already showing the contact comes forward even while the book may not be
    // edited; a new one opens only while it may.
    PabContactEditorController::showEditor(contact);
}
