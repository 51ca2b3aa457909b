#pragma once

#include <memory>
#include <string>
#include <vector>

class ContactOperations;
class OVContactManager;
class OVEntity;

namespace platform {
class ActionTarget;
class Menu;
} // namespace platform

// The contact operations a list hands its menus, keys, row buttons and drops to: the menus
// of the selected contacts and groups, deleting them, sending files, and opening the contact
// editor. Each list names its own (ContactListConfiguration::operations): the Contacts tab the
// contact operations, the personal address book's list those of the book.
class ContactListOperations {
public:
    using Selection = std::vector<std::shared_ptr<OVEntity>>;
    using MenuPtr = std::shared_ptr<platform::Menu>;

    virtual ~ContactListOperations() = default;

    // The menu builders: each appends to the menu it is given, or makes a new one when given
    // none, and answers it (nullptr where the menu does not apply).
    virtual MenuPtr callMenuForContacts(const Selection& selection, MenuPtr menu) = 0;
    virtual MenuPtr IMMenuForContacts(const Selection& selection, MenuPtr menu) = 0;
    virtual MenuPtr SMSMenuForContacts(const Selection& selection, MenuPtr menu) = 0;
    virtual MenuPtr editMenuForEntities(const Selection& selection, MenuPtr menu) = 0;
    // Where the Contacts menu's items for the selected group (rename, delete) go.
    virtual platform::ActionTarget& groupCommandsTarget() = 0;

    // Asks, then deletes the contacts and groups.
    virtual void deleteEntities(const Selection& items) = 0;
    virtual void sendFiles(const std::vector<std::string>& paths,
                           const std::shared_ptr<OVEntity>& contact) = 0;
    // A new contact, in the contact editor.
    virtual void addContact(OVContactManager& manager) = 0;
    // An existing contact (a merged one, after combining), in the contact editor.
    virtual void editContact(const std::shared_ptr<OVEntity>& contact) = 0;

    // The Contacts tab's: the contact operations and the contact editor.
    static ContactListOperations& contactOperations();
};

// A list's operations carried out by contact operations, asked for at each use.
class ContactOperationsForList final : public ContactListOperations {
public:
    // How a contact added from the list starts.
    enum class NewContacts { blank, withEmptyDisplayName };

    ContactOperationsForList(ContactOperations& (*operations)(), NewContacts newContacts)
        : _operations(operations), _newContacts(newContacts) {}

    MenuPtr callMenuForContacts(const Selection& selection, MenuPtr menu) override;
    MenuPtr IMMenuForContacts(const Selection& selection, MenuPtr menu) override;
    MenuPtr SMSMenuForContacts(const Selection& selection, MenuPtr menu) override;
    MenuPtr editMenuForEntities(const Selection& selection, MenuPtr menu) override;
    platform::ActionTarget& groupCommandsTarget() override;
    void deleteEntities(const Selection& items) override;
    void sendFiles(const std::vector<std::string>& paths,
                   const std::shared_ptr<OVEntity>& contact) override;
    void addContact(OVContactManager& manager) override;
    void editContact(const std::shared_ptr<OVEntity>& contact) override;

private:
    ContactOperations& (*_operations)();
    NewContacts _newContacts;
};
