#include "app/pab/PabContactListController.h"

#include "app/contacts/ContactOperations.h"
#include "app/contacts/list/ContactListOperations.h"
#include "app/pab/PabContactOperations.h"

namespace {

// The contact operations behind the book's list.
ContactOperations& bookOperations() {
    return PabContactOperations::instance();
}

} // namespace

PabContactListController* PabContactListController::sharedController() {
    return dynamic_cast<PabContactListController*>(ContactListController::sharedController());
}

ContactListOperations& PabContactListController::operations() {
    // A new contact of the book starts with an empty display name.
    static ContactOperationsForList operations(
        &bookOperations, ContactOperationsForList::NewContacts::withEmptyDisplayName);
    return operations;
}

PabContactListController::PabContactListController(std::shared_ptr<PhoneService> phone)
    : ContactListController(std::move(phone),
                            ContactListConfiguration::personalAddressBook(operations())) {}
