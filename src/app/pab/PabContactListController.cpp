#include "app/pab/PabContactListController.h"

#include "app/contacts/ContactEditorController.h"
#include "app/contacts/ContactOperations.h"
#include "app/contacts/list/ContactListOperations.h"
#include "engine/OVContactManager.h"

namespace {

// The book's operations. Its contact menus and actions are those of the contact operations;
// a new contact starts with an empty display name.
class BookOperations final : public ContactListOperations {
public:
    MenuPtr callMenuForContacts(const Selection& selection, MenuPtr menu) override {
        return ops().callMenuForContacts(selection, std::move(menu));
    }
    MenuPtr IMMenuForContacts(const Selection& selection, MenuPtr menu) override {
        return ops().IMMenuForContacts(selection, std::move(menu));
    }
    MenuPtr SMSMenuForContacts(const Selection& selection, MenuPtr menu) override {
        return ops().SMSMenuForContacts(selection, std::move(menu));
    }
    MenuPtr editMenuForEntities(const Selection& selection, MenuPtr menu) override {
        return ops().editMenuForEntities(selection, std::move(menu));
    }
    platform::ActionTarget& groupCommandsTarget() override { return ops(); }
    void deleteEntities(const Selection& items) override { ops().deleteEntities(items, false); }
    void sendFiles(const std::vector<std::string>& paths,
                   const std::shared_ptr<OVEntity>& contact) override {
        ops().sendFiles(paths, contact);
    }
    void addContact(OVContactManager& manager) override {
        editContact(manager.createLogicalEntityWithFields({{"displayName", ""}}));
    }
    void editContact(const std::shared_ptr<OVEntity>& contact) override {
        if (contact && !ContactEditorController::doesDisplay(contact)) {
            ContactEditorController::openForContact(contact);
        }
    }

private:
    static ContactOperations& ops() { return ContactOperations::instance(); }
};

} // namespace

PabContactListController* PabContactListController::sharedController() {
    return dynamic_cast<PabContactListController*>(ContactListController::sharedController());
}

ContactListOperations& PabContactListController::operations() {
    static BookOperations operations;
    return operations;
}

PabContactListController::PabContactListController(std::shared_ptr<PhoneService> phone)
    : ContactListController(std::move(phone),
                            ContactListConfiguration::personalAddressBook(operations())) {}
