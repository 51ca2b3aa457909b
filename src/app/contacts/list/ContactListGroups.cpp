/*
 * Handles group names for a contact list through a sheet for creating a group and through in-place
 * renaming in the outline. newGroup fills the sheet with a free proposed name and shows it.
 * textChanged checks the typed name, and newGroupOK or newGroupCancel end the sheet with 1 or -1,
 * so that sheetNewGroupDidEnd creates the group only on 1. Renaming starts through renameGroup or
 * shouldEdit, both gated by renamable, and setName commits it. The data source's editing item
 * marks the group being edited; newGroup and setName clear it.
 */
#include "app/contacts/list/ContactListGroups.h"

#include "app/base/ContactWithGroup.h"
#include "app/base/SheetsTracker.h"
#include "app/contacts/list/ContactListDataSource.h"
#include "app/contacts/list/ContactListSheets.h"
#include "engine/OVContactManager.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "widgets/QXOutlineView.h"

#include <algorithm>

namespace {

// Only the first placeholder is replaced; without one the text is returned as it was.
std::string replacedFirst(std::string text, std::string_view placeholder, std::string_view with) {
    if (const auto at = text.find(placeholder); at != std::string::npos) {
        text.replace(at, placeholder.size(), with);
    }
    return text;
}

} // namespace

ContactListGroups::ContactListGroups(std::shared_ptr<OVContactManager> contactManager,
                                     QXOutlineView& outline, ContactListDataSource& rows,
                                     platform::ActionTarget& target, const void* sheetOwner,
                                     ContactListGroupsDelegate& delegate,
                                     ContactListConfiguration::GroupNames names)
    : _contactManager(std::move(contactManager)), _outline(outline), _rows(rows), _target(target),
      _sheetOwner(sheetOwner), _delegate(delegate), _names(names) {
    // The panel and its views are built once here and reused for every new group.
    buildNewGroupPanel();
}

ContactListGroups::~ContactListGroups() = default;

void ContactListGroups::buildNewGroupPanel() {
    constexpr double width = 320, height = 120;
    _newGroupPanel = platform::make<platform::Panel>(platform::Rect{0, 0, width, height},
                                                     platform::TitledWindowMask);
    // Kept after closing, so the same panel serves each new group.
    _newGroupPanel->setReleasedWhenClosed(false);
    auto content = std::make_shared<platform::View>(platform::Rect{0, 0, width, height});
    _newGroupTextField =
        std::make_shared<platform::TextField>(platform::Rect{20, 78, width - 40, 22});
    _newGroupWarningTextField =
        platform::TextField::labelWithString({}, platform::Rect{20, 40, width - 40, 34});
    _newGroupWarningTextField->setTextColor(platform::Color::redColor());
    // The warning takes two lines beside a sheet this narrow.
    _newGroupWarningTextField->cell()->setWraps(true);
    _newGroupOKButton = std::make_shared<platform::Button>(platform::Rect{width - 100, 12, 80, 26});
    _newGroupOKButton->setTitle(QXLS("msg.opt.dialog.button.ok", "OK"));
    // Return and Escape trigger the same actions as the buttons, which go to the list's target by
    // name.
    _newGroupOKButton->setKeyEquivalent("\r");
    _newGroupOKButton->setAction("newGroupOK:");
    _newGroupOKButton->setTarget(&_target);
    _newGroupCancelButton =
        std::make_shared<platform::Button>(platform::Rect{width - 190, 12, 80, 26});
    _newGroupCancelButton->setTitle(QXLS("msg.opt.dialog.button.cancel", "Cancel"));
    _newGroupCancelButton->setKeyEquivalent("\x1b");
    _newGroupCancelButton->setAction("newGroupCancel:");
    _newGroupCancelButton->setTarget(&_target);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _newGroupTextField, _newGroupWarningTextField, _newGroupOKButton,
             _newGroupCancelButton}) {
        content->addSubview(view);
    }
    _newGroupPanel->setContentView(content);
}

// New groups.

bool ContactListGroups::groupExists(const std::string& name) const {
    // Without a contact manager no group counts as existing, so every non-empty name passes.
    if (!_contactManager) {
        return false;
    }
    auto search = _contactManager->getGroups();
    // The search is started and stopped at once, and its result is read right after.
    search->start();
    search->stop();
    const auto groups = search->result()->entities();
    return std::any_of(groups.begin(), groups.end(), [&](const auto& group) {
        // Case is ignored: with "Work" present, "work" counts as existing.
        return platform::equalsIgnoringCase(group->displayName(), name);
    });
}

std::string ContactListGroups::proposedGroupName() const {
    std::string proposal = QXLS("msg.menuitem.tree.newgroup", "New Group");
    // Tries "New Group", then numbers from 2 up; with "New Group" and "New Group 2" present it
    // returns "New Group 3". Each try runs a full group search.
    for (int number = 2; groupExists(proposal); ++number) {
        proposal = replacedFirst(QXLS("msg.menuitem.tree.newgroup1", "New Group %i"), "%i",
                                 std::to_string(number));
    }
    return proposal;
}

void ContactListGroups::newGroup() {
    // A rename in progress is ended and its editing item cleared before the sheet opens.
    _outline.abortEditing();
    _rows.setEditingItem(nullptr);
    // Field, warning and OK are reset before the window check, so with no window they are reset
    // but no sheet shows.
    _newGroupTextField->setStringValue(proposedGroupName());
    _newGroupWarningTextField->setHidden(true);
    _newGroupOKButton->setEnabled(true);
    platform::Window* window = contactListSheetWindow();
    if (!window) {
        return;
    }
    // Set before beginSheet, so textChanged and the buttons act only while the sheet is shown.
    _newGroupShowing = true;
    platform::Application::sharedApplication().beginSheet(
        *_newGroupPanel, *window, [this](int code) { sheetNewGroupDidEnd(code); });
    SheetsTracker::sharedController().registerSheet(_newGroupPanel, _sheetOwner);
}

void ContactListGroups::textChanged() {
    if (!_newGroupShowing) {
        return;
    }
    // For example, "  Work " is trimmed to "Work"; if "work" exists, the warning shows and OK is
    // disabled.
    const std::string name = platform::trimmedWhitespace(_newGroupTextField->stringValue());
    const bool valid = !name.empty() && !groupExists(name);
    // The text is set on every change; only its visibility follows the check.
    _newGroupWarningTextField->setStringValue(
        QXLS("msg.opt.dialog.message.newGroupNotAllow",
             "Empty or duplicate group names are not allowed"));
    _newGroupWarningTextField->setHidden(valid);
    _newGroupOKButton->setEnabled(valid);
}

void ContactListGroups::newGroupOK() {
    if (_newGroupShowing) {
        // The panel is ordered out before the sheet ends, and sheetNewGroupDidEnd orders it out
        // again.
        _newGroupPanel->orderOut(nullptr);
        platform::Application::sharedApplication().endSheet(*_newGroupPanel, 1);
    }
}

void ContactListGroups::newGroupCancel() {
    if (_newGroupShowing) {
        _newGroupPanel->orderOut(nullptr);
        platform::Application::sharedApplication().endSheet(*_newGroupPanel, -1);
    }
}

void ContactListGroups::sheetNewGroupDidEnd(int returnCode) {
    _newGroupShowing = false;
    SheetsTracker::sharedController().deRegisterSheet(_newGroupPanel.get(), _sheetOwner);
    _newGroupPanel->orderOut(nullptr);
    // Cancel ends with -1, so any code below 1 creates nothing.
    if (returnCode < 1 || !_contactManager) {
        return;
    }
    // The delegate is asked to show the groups before the group is created, whether or not
    // creation succeeds.
    _delegate.showGroups();
    // The name as validated: without the blanks around it.
    const std::string name = platform::trimmedWhitespace(_newGroupTextField->stringValue());
    // A failed creation shows a warning kept in _shownAlert; success shows nothing.
    if (!_contactManager->createGroup(name)) {
        _shownAlert =
            warnOnMainWindow(QXLS("msg.contacts.group.notcreated", "The group could not be created."),
                             {});
    }
}

// Renaming in place.

bool ContactListGroups::renamable(const std::shared_ptr<OVEntity>& group) const {
    // Null, non-group and read-only entities are never renamable.
    if (!group || group->type() != OVEntity::typeGroup || group->isReadOnly()) {
        return false;
    }
    // The group of the contacts in no group keeps its name where the configuration says so.
    return _names != ContactListConfiguration::GroupNames::unlikeAnyRowKeepingFallback ||
           group->displayName() != QXLS("msg.phone.fallback_group", "Other Contacts");
}

bool ContactListGroups::nameTaken(const std::string& name) const {
    // In this configuration a new name must also differ from the name of every row shown, group or
    // contact.
    if (_names == ContactListConfiguration::GroupNames::unlikeAnyRowKeepingFallback) {
        for (long row = 0; row < _outline.numberOfRows(); ++row) {
            const auto item = _outline.itemAtRow(row);
            const auto entity = std::dynamic_pointer_cast<OVEntity>(item);
            const auto contact = std::dynamic_pointer_cast<ContactWithGroup>(item);
            if ((entity && entity->displayName() == name) ||
                (contact && contact->contact()->displayName() == name)) {
                return true;
            }
        }
    }
    // Every group under the root is compared with exact case, unlike groupExists.
    for (const auto& other : _contactManager->getVeyraRoot()->entitiesAll()) {
        if (other->type() == OVEntity::typeGroup && other->displayName() == name) {
            return true;
        }
    }
    return false;
}

void ContactListGroups::renameGroup(const std::shared_ptr<OVEntity>& group) {
    if (!renamable(group)) {
        return;
    }
    // A group that has no row in the outline cannot be edited in place.
    const long row = _outline.rowForItem(group);
    if (row < 0) {
        return;
    }
    // The group is marked as the editing item before editing of column 0 starts.
    _rows.setEditingItem(group);
    _outline.editColumn(0, row, nullptr, true);
}

bool ContactListGroups::shouldEdit(const platform::OutlineItem& item) {
    auto group = std::dynamic_pointer_cast<OVEntity>(item);
    if (!renamable(group)) {
        return false;
    }
    // The group is marked as the editing item only when editing is allowed.
    _rows.setEditingItem(group);
    return true;
}

bool ContactListGroups::setName(const platform::Value& value, const platform::OutlineItem& item) {
    auto group = std::dynamic_pointer_cast<OVEntity>(item);
    // The editing mark is cleared on every commit, accepted or not.
    _rows.setEditingItem(nullptr);
    if (!group || group->type() != OVEntity::typeGroup || !_contactManager) {
        return false;
    }
    std::string text = value.stringValue();
    // Line breaks become spaces before trimming, so "Team", a line break and "A" give "Team A".
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    const std::string name = platform::trimmedWhitespace(text);
    // Empty, unchanged or taken names leave the group as it was, without a warning. True is
    // returned here as in every later case; only a non-group or a missing manager gives false.
    if (name.empty() || name == group->displayName() || nameTaken(name)) {
        return true;
    }
    // A returned error is shown with the warning, and the delegate is not told.
    if (auto error = _contactManager->renameGroup(group, name)) {
        _shownAlert = warnOnMainWindow(
            QXLS("msg.contacts.group.notrenamed", "The group could not be renamed."), *error);
        return true;
    }
    // Only a successful rename tells the delegate that the groups changed.
    _delegate.groupsChanged();
    return true;
}
