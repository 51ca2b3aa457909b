#include "app/contacts/list/ContactListOperations.h"

#include "app/contacts/ContactEditorController.h"
#include "app/contacts/ContactOperations.h"
#include "engine/OVContactManager.h"

namespace {

class ContactTabOperations final : public ContactListOperations {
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
        auto contact = manager.createLogicalEntity();
        if (!ContactEditorController::doesDisplay(contact)) {
            ContactEditorController::openForContact(contact);
        }
    }
    void editContact(const std::shared_ptr<OVEntity>& contact) override {
        ContactEditorController::openForContact(contact);
    }

private:
    static ContactOperations& ops() { return ContactOperations::instance(); }
};

} // namespace

ContactListOperations& ContactListOperations::contactOperations() {
    static ContactTabOperations operations;
    return operations;
}
