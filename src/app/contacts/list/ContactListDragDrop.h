#pragma once

#include "platform/kit/OutlineView.h"
#include "platform/kit/Pasteboard.h"

#include <memory>
#include <string_view>
#include <vector>

class ContactListCellButtons;
class ContactListOperations;
class ContactListDataSource;
class OVContactManager;
class OVEntity;
class QXOutlineView;

namespace platform {
class Alert;
class View;
} // namespace platform

// Drag and drop on a contact list: contact rows to other groups, onto another contact
// (combining them, after asking, where contacts may be merged: never in the personal address
// book) and out to the call area; files from elsewhere onto a contact send them through the
// list's operations. Groups are never dragged. Dragged out of the program, the rows are the
// contacts' vCards and a line of text each (name and address) for the program they land in.
class ContactListDragDrop {
public:
    // The pasteboard type of dragged files: their paths, one a line.
    static constexpr std::string_view kFileNamesPboardType = platform::FilenamesPboardType;
    // What the rows are to other programs: one vCard 3.0 a contact (under both names programs
    // ask for) and "Name <address>" lines.
    static constexpr std::string_view kVCardType = "text/vcard";
    static constexpr std::string_view kLegacyVCardType = "text/x-vcard";
    static constexpr std::string_view kTextType = "text/plain;charset=utf-8";

    // The pasteboard owner is the list's object that hands out the dragged items; the combine
    // sheet is registered under the sheet owner.
    ContactListDragDrop(std::shared_ptr<OVContactManager> contactManager, QXOutlineView& outline,
                        ContactListDataSource& rows, ContactListCellButtons& buttons,
                        platform::View& listView, platform::Object& pasteboardOwner,
                        const void* sheetOwner, ContactListOperations& operations);
    ~ContactListDragDrop();
    ContactListDragDrop(const ContactListDragDrop&) = delete;
    ContactListDragDrop& operator=(const ContactListDragDrop&) = delete;

    bool writeItems(const std::vector<platform::OutlineItem>& items,
                    platform::Pasteboard& pasteboard);
    platform::DragOperation validateDrop(platform::DraggingInfo& info,
                                         const platform::OutlineItem& item);
    bool acceptDrop(platform::OutlineView& outlineView, platform::DraggingInfo& info,
                    const platform::OutlineItem& item);
    void combineContactAlertDidEnd(int returnCode,
                                   const std::vector<std::shared_ptr<OVEntity>>& contacts);

    const std::vector<std::shared_ptr<platform::Object>>& draggedItems() const {
        return _draggedItems;
    }
    void setDraggedItems(std::vector<std::shared_ptr<platform::Object>> items) {
        _draggedItems = std::move(items);
    }
    // The combine question while it is shown.
    const std::shared_ptr<platform::Alert>& combineAlert() const { return _combineAlert; }
    // With true, a combined contact stays only in the groups of the contact it was dropped on
    // (the favourites, where the groups are out of sight); by default it keeps them all.
    void setCombinedKeepsTargetGroups(bool flag) { _combinedKeepsTargetGroups = flag; }

private:
    // Files from elsewhere go to the contact they are dropped on.
    void dropFiles(platform::DraggingInfo& info, const platform::OutlineItem& item);
    // Moves the dragged contacts into the group, from each source group in turn.
    bool moveToGroup(platform::OutlineView& outlineView,
                     const std::shared_ptr<OVEntity>& targetGroup);
    // The dragged contacts that can be combined with the target's contact.
    std::vector<std::shared_ptr<OVEntity>> contactsToCombine(const std::shared_ptr<OVEntity>& target) const;
    void askToCombine(std::vector<std::shared_ptr<OVEntity>> contacts);
    // The contact leaves every group but those given, and is saved so.
    static void keepOnlyGroups(const std::shared_ptr<OVEntity>& contact,
                               const std::vector<std::shared_ptr<OVEntity>>& groups);

    std::shared_ptr<OVContactManager> _contactManager;
    QXOutlineView& _outline;
    ContactListDataSource& _rows;
    ContactListCellButtons& _buttons;
    platform::View& _listView;
    platform::Object& _pasteboardOwner;
    const void* _sheetOwner;
    ContactListOperations& _operations;
    std::vector<std::shared_ptr<platform::Object>> _draggedItems;
    std::shared_ptr<platform::Alert> _combineAlert;
    // The contact the others were dropped on, while the combine question is shown.
    std::shared_ptr<OVEntity> _combineTarget;
    bool _combinedKeepsTargetGroups = false;
};
