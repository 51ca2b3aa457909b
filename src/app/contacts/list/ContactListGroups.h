#pragma once

#include "app/contacts/list/ContactListConfiguration.h"
#include "platform/kit/OutlineView.h"

#include <memory>
#include <string>

class ContactListDataSource;
class OVContactManager;
class OVEntity;
class QXOutlineView;

namespace platform {
class ActionTarget;
class Alert;
class Button;
class Panel;
class TextField;
class View;
} // namespace platform

// What the groups' editing needs of its list.
class ContactListGroupsDelegate {
public:
    virtual ~ContactListGroupsDelegate() = default;
    // A group was created: the list shows groups, so that it is seen.
    virtual void showGroups() = 0;
    // A group was renamed: the rows are built again.
    virtual void groupsChanged() = 0;
};

// Groups of a contact list: the new-group sheet on the main window (proposing a name no group
// has yet, refusing empty and duplicate names) and renaming a group in place, in the
// outline's field editor, where the configuration says which names a renamed group may not
// take. The sheet's buttons send their actions to the list's target.
class ContactListGroups {
public:
    ContactListGroups(std::shared_ptr<OVContactManager> contactManager, QXOutlineView& outline,
                      ContactListDataSource& rows, platform::ActionTarget& target,
                      const void* sheetOwner, ContactListGroupsDelegate& delegate,
                      ContactListConfiguration::GroupNames names);
    ~ContactListGroups();
    ContactListGroups(const ContactListGroups&) = delete;
    ContactListGroups& operator=(const ContactListGroups&) = delete;

    void newGroup();
    void newGroupOK();
    void newGroupCancel();
    void sheetNewGroupDidEnd(int returnCode);
    // Validates the name typed in the new-group sheet.
    void textChanged();
    platform::Panel& newGroupPanel() const { return *_newGroupPanel; }
    platform::TextField& newGroupTextField() const { return *_newGroupTextField; }
    platform::TextField& newGroupWarningTextField() const { return *_newGroupWarningTextField; }
    platform::Button& newGroupOKButton() const { return *_newGroupOKButton; }

    void renameGroup(const std::shared_ptr<OVEntity>& group);
    bool shouldEdit(const platform::OutlineItem& item);
    bool setName(const platform::Value& value, const platform::OutlineItem& item);

private:
    void buildNewGroupPanel();
    // "New Group", or "New Group <n>" with the first number no group has.
    std::string proposedGroupName() const;
    bool groupExists(const std::string& name) const;
    // Whether the group may be renamed in place at all.
    bool renamable(const std::shared_ptr<OVEntity>& group) const;
    // Whether a group may not be renamed to the name (trimmed, not empty, not its own).
    bool nameTaken(const std::string& name) const;

    std::shared_ptr<OVContactManager> _contactManager;
    QXOutlineView& _outline;
    ContactListDataSource& _rows;
    platform::ActionTarget& _target;
    const void* _sheetOwner;
    ContactListGroupsDelegate& _delegate;
    ContactListConfiguration::GroupNames _names;

    std::shared_ptr<platform::Panel> _newGroupPanel;
    std::shared_ptr<platform::TextField> _newGroupTextField;
    std::shared_ptr<platform::TextField> _newGroupWarningTextField;
    std::shared_ptr<platform::Button> _newGroupOKButton;
    std::shared_ptr<platform::Button> _newGroupCancelButton;
    bool _newGroupShowing = false;
    std::shared_ptr<platform::Alert> _shownAlert;
};
