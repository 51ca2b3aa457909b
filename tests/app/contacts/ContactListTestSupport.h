#pragma once

#include "app/base/ContactWithGroup.h"
#include "app/contacts/ContactListController.h"
#include "app/core/SignInTestSupport.h"
#include "engine/OVContactManager.h"
#include "engine/PresenceService.h"
#include "platform/kit/DragSession.h"
#include "platform/kit/OutlineView.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/TableColumn.h"

#include <string>
#include <string_view>
#include <vector>

namespace app_test {

// Where each row of an outline is drawn, top to bottom.
inline std::vector<platform::Rect> rowRects(platform::OutlineView& view) {
    std::vector<platform::Rect> out;
    for (long row = 0; row < view.numberOfRows(); ++row)
        out.push_back(view.rectOfRow(row));
    return out;
}

// The contact list on the main window (the ordinary one or the personal address book's), as
// the tests of both read and drive it.
class ContactListTestBase : public SignInTest {
protected:
    using Rows = std::vector<std::string>;

    static std::shared_ptr<PhoneService> phone() { return engine().phoneService(); }
    static std::shared_ptr<OVContactManager> manager() { return phone()->getContactManager(); }
    static ContactListController& shown() { return *ContactListController::sharedController(); }
    static QXOutlineView& outline() { return shown().contactOutlineView(); }
    static void presence(const std::string& address, OVPresenceStatus status) {
        phone()->getPresenceService()->contactPresenceChanged(address, status, "");
    }
    // The rows as the outline shows them: groups as "[label]", contacts indented by level.
    static Rows rows() {
        std::vector<std::string> out;
        auto* column = outline().tableColumns().front().get();
        for (long row = 0; row < outline().numberOfRows(); ++row) {
            const auto item = outline().itemAtRow(row);
            const auto label =
                shown().outlineViewObjectValueForTableColumn(outline(), column, item).stringValue();
            if (std::dynamic_pointer_cast<OVEntity>(item))
                out.push_back("[" + label + "]");
            else
                out.push_back(
                    std::string(static_cast<std::size_t>(outline().levelForRow(row)) * 2, ' ') +
                    label);
        }
        return out;
    }
    static std::shared_ptr<OVEntity> group(std::string_view name) {
        for (const auto& g : manager()->getVeyraRoot()->entitiesAll())
            if (g->displayName() == name)
                return g;
        return nullptr;
    }
    static std::shared_ptr<OVEntity> contact(std::string_view name) {
        for (const auto& c : manager()->allContacts())
            if (c->displayName() == name)
                return c;
        return nullptr;
    }
    // The names of a group's contacts, sorted.
    static std::vector<std::string> membersOf(std::string_view name) {
        std::vector<std::string> names;
        if (const auto g = group(name))
            for (const auto& c : g->entitiesAll())
                names.push_back(c->displayName());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The row of a contact under a group (or of the group itself with an empty contact).
    static long rowOf(std::string_view groupName, std::string_view contactName = {}) {
        for (long row = 0; row < outline().numberOfRows(); ++row) {
            const auto item = outline().itemAtRow(row);
            if (auto g = std::dynamic_pointer_cast<OVEntity>(item)) {
                if (contactName.empty() && g->displayName() == groupName)
                    return row;
            } else if (auto r = std::dynamic_pointer_cast<ContactWithGroup>(item)) {
                if (r->contact()->displayName() == contactName && r->group() &&
                    r->group()->displayName() == groupName)
                    return row;
            }
        }
        return -1;
    }
    // The centre of a row in the main window's base coordinates, the row scrolled into sight.
    static platform::Point rowPoint(long row) {
        outline().scrollRowToVisible(row);
        return outline().convertPointToView(outline().rectOfRow(row).center(), nullptr);
    }
};

} // namespace app_test
