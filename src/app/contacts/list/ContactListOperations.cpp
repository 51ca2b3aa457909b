/*
 * Carries out a list's operations by forwarding each one to the ContactOperations object that the
 * stored function returns. That function is called at every use, and its result is never kept.
 * deleteEntities passes false as the second argument of the forwarded delete. addContact first
 * creates an entity in the manager, in the way the NewContacts mode chooses, and then opens it in
 * the editor. contactOperations answers a single object, built on its first call.
 */
#include "app/contacts/list/ContactListOperations.h"

#include "app/contacts/ContactOperations.h"
#include "engine/OVContactManager.h"

using MenuPtr = ContactListOperations::MenuPtr;

MenuPtr ContactOperationsForList::callMenuForContacts(const Selection& selection, MenuPtr menu) {
    return _operations().callMenuForContacts(selection, std::move(menu));
}

MenuPtr ContactOperationsForList::IMMenuForContacts(const Selection& selection, MenuPtr menu) {
    return _operations().IMMenuForContacts(selection, std::move(menu));
}

MenuPtr ContactOperationsForList::SMSMenuForContacts(const Selection& selection, MenuPtr menu) {
    return _operations().SMSMenuForContacts(selection, std::move(menu));
}

MenuPtr ContactOperationsForList::editMenuForEntities(const Selection& selection, MenuPtr menu) {
    return _operations().editMenuForEntities(selection, std::move(menu));
}

platform::ActionTarget& ContactOperationsForList::groupCommandsTarget() {
    return _operations();
}

void ContactOperationsForList::deleteEntities(const Selection& items) {
    _operations().deleteEntities(items, false);
}

void ContactOperationsForList::sendFiles(const std::vector<std::string>& paths,
                                         const std::shared_ptr<OVEntity>& contact) {
    _operations().sendFiles(paths, contact);
}

// In the withEmptyDisplayName mode, the entity is created with its displayName field present but
// empty. In the blank mode, it is created with no fields.
void ContactOperationsForList::addContact(OVContactManager& manager) {
    editContact(_newContacts == NewContacts::withEmptyDisplayName
                    ? manager.createLogicalEntityWithFields({{"displayName", ""}})
                    : manager.createLogicalEntity());
}

void ContactOperationsForList::editContact(const std::shared_ptr<OVEntity>& contact) {
    _operations().editContact(contact);
}

ContactListOperations& ContactListOperations::contactOperations() {
    // This function-local static is built once, on the first call. Every later call gets the same
    // object, and its mode is always blank.
    static ContactOperationsForList operations(&ContactOperations::instance,
                                               ContactOperationsForList::NewContacts::blank);
    return operations;
}
