#pragma once

#include "app/contacts/list/ContactListConfiguration.h"
#include "platform/kit/Menu.h"
#include "platform/kit/OutlineView.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class ContactListDataSource;
class ContactListViewOptions;
class OVEntity;
class PhoneService;
class QXOutlineView;

namespace platform {
class ActionTarget;
class MenuItem;
} // namespace platform

// A contact list's menus: the outline's context menu, filled for the row under the mouse;
// the application's Actions menu, filled for the selection; and the application's Contacts
// menu, which gets the list's commands and view options after the items it has. Every menu
// stays empty while a sheet is on the main window. The list's commands go to its target, the
// contact menus come from its configuration's operations. Without the right to edit the
// contacts, the context and Actions menus stay empty and the Contacts menu's items are
// disabled.
class ContactListMenus : public platform::MenuDelegate {
public:
    ContactListMenus(std::shared_ptr<PhoneService> phone, QXOutlineView& outline,
                     ContactListDataSource& rows, const ContactListViewOptions& options,
                     platform::ActionTarget& target, const ContactListConfiguration& configuration,
                     std::function<bool()> canEdit);
    ~ContactListMenus() override;
    ContactListMenus(const ContactListMenus&) = delete;
    ContactListMenus& operator=(const ContactListMenus&) = delete;

    const std::shared_ptr<platform::Menu>& contextMenu() const { return _contextMenu; }
    // The context menu.
    void menuNeedsUpdate(platform::Menu& menu) override;
    // The Actions menu.
    void remoteMenuNeedsUpdate(platform::Menu& menu);
    // The Contacts menu.
    void contactMenuNeedsUpdate(platform::Menu& menu);

    // The entities of rows, as the menu builders take them.
    std::vector<std::shared_ptr<OVEntity>> entitiesOfRows(const platform::IndexSet& rows) const;

private:
    // The row under the click that opened the menu (the hover row when no click did).
    long clickedRow() const;
    void fillContactMenu(platform::Menu& menu,
                         const std::vector<std::shared_ptr<OVEntity>>& entities);
    std::shared_ptr<platform::MenuItem> addItem(platform::Menu& menu, const char* key,
                                                const char* english, std::string action);
    // The steps of the Contacts menu.
    void addListCommands(platform::Menu& menu);
    void addSelectedGroupCommands(platform::Menu& menu);
    void addAccountCommands(platform::Menu& menu);
    void addViewOptions(platform::Menu& menu);
    void addExpandCollapse(platform::Menu& menu);

    std::shared_ptr<PhoneService> _phoneService;
    QXOutlineView& _outline;
    ContactListDataSource& _rows;
    const ContactListViewOptions& _options;
    platform::ActionTarget& _target;
    const ContactListConfiguration& _config;
    std::function<bool()> _canEdit;
    std::shared_ptr<platform::Menu> _contextMenu;
};
