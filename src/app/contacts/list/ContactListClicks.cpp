/*
 * Turns clicks, double clicks and keys on a contact outline into row toggles, default actions and
 * deletions. A single click schedules a timer set a little beyond the double-click interval, and a
 * double click cancels it, so only one of the two acts. The _expandOnClick flag is shared state: a
 * press on a button, menu or link clears it, so the row click or double click carrying that press
 * leaves the row alone, and the row and key handlers set it back. The destructor cancels both
 * timers because their callbacks capture this.
 */
#include "app/contacts/list/ContactListClicks.h"

#include "app/base/ContactWithGroup.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "app/contacts/CellButton.h"
#include "app/contacts/list/ContactListCellButtons.h"
#include "app/contacts/list/ContactListDataSource.h"
#include "app/contacts/list/ContactListOperations.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "platform/foundation/RunLoop.h"
#include "widgets/QXOutlineView.h"

#include <utility>

namespace {

// A function-local static shared by every instance, so setDoubleClickInterval changes it for all
// lists; it starts at 0.5 seconds.
double& doubleClickIntervalSetting() {
    static double interval = 0.5;
    return interval;
}

// Invalidates before dropping the handle, so a scheduled callback never fires afterwards; calling
// it on a null timer does nothing.
void cancelTimer(std::shared_ptr<platform::Timer>& timer) {
    if (timer) {
        timer->invalidate();
        timer.reset();
    }
}

} // namespace

ContactListClicks::ContactListClicks(std::shared_ptr<PhoneService> phone, QXOutlineView& outline,
                                     ContactListDataSource& rows, ContactListCellButtons& buttons,
                                     const ContactListConfiguration& configuration)
    : _phoneService(std::move(phone)), _outline(outline), _rows(rows), _buttons(buttons),
      _config(configuration) {}

bool ContactListClicks::doubleClickExtends() const {
    return _config.gestures == ContactListConfiguration::Gestures::doubleClickExtends;
}

ContactListClicks::~ContactListClicks() {
    cancel();
}

double ContactListClicks::doubleClickInterval() {
    return doubleClickIntervalSetting();
}

void ContactListClicks::setDoubleClickInterval(double seconds) {
    doubleClickIntervalSetting() = seconds;
}

void ContactListClicks::cancel() {
    cancelTimer(_rowClickTimer);
    cancelTimer(_linkClickTimer);
}

// Rows.

void ContactListClicks::rowClick() {
    cancelTimer(_rowClickTimer);
    // In doubleClickExtends mode without the single-click option, nothing is scheduled; the click
    // only re-arms the flag so the next double click can toggle the row.
    if (doubleClickExtends() && !_singleClickExtends) {
        // A single click only selects; the press on a button or link is over.
        _expandOnClick = true;
        return;
    }
    // At the default interval this fires after 0.525 s, so a second click arriving within the
    // interval reaches rowDoubleClick first and cancels it.
    _rowClickTimer = platform::Timer::scheduledTimerWithTimeInterval(
        doubleClickInterval() + 0.025, false, [this](platform::Timer&) {
            // Reset before acting so the member no longer holds a timer that has already fired.
            _rowClickTimer.reset();
            rowClickDelayed();
        });
}

void ContactListClicks::rowClickDelayed() {
    const long row = _outline.selectedRow();
    // Only contact rows toggle; a group row or an empty selection just re-arms the flag.
    if (row >= 0 && std::dynamic_pointer_cast<ContactWithGroup>(_outline.itemAtRow(row))) {
        setExpandedItemAtRow(row);
    }
    _expandOnClick = true;
}

void ContactListClicks::setExpandedItemAtRow(long row) {
    // A button or link press in this click leaves the extended row as it is.
    if (!_expandOnClick) {
        return;
    }
    // Gathers both the previous and the new extended row, so both heights are recomputed; for
    // example, with row 3 extended and row 7 clicked, rows 3 and 7 are noted.
    platform::IndexSet rows;
    if (const auto& expanded = _rows.expandedItem()) {
        if (const long current = _outline.rowForItem(expanded); current >= 0) {
            rows.insert(current);
        }
    }
    auto item = std::dynamic_pointer_cast<ContactWithGroup>(_outline.itemAtRow(row));
    // The same contact collapses and a different one replaces it; when nothing ends up extended,
    // the selection is cleared.
    if (item && item == _rows.expandedItem()) {
        _rows.replaceExpandedItem(nullptr);
    } else if (item) {
        _rows.replaceExpandedItem(item);
    }
    if (_rows.expandedItem()) {
        rows.insert(row);
    } else {
        _outline.deselectAll(nullptr);
    }
    _outline.noteHeightOfRowsWithIndexesChanged(rows);
}

void ContactListClicks::rowDoubleClick() {
    // Drops a pending link click and the single-click timer, so neither runs after the double
    // click.
    cancelTimer(_linkClickTimer);
    _lastClickedLink.reset();
    _lastClickedContact.reset();
    cancelTimer(_rowClickTimer);
    _rows.setEditingItem(nullptr);
    if (doubleClickExtends()) {
        // A double click on a row's button or link was that button's or link's.
        if (_expandOnClick) {
            toggleRow(_outline.clickedRow());
        }
    } else {
        performDefaultActionOnSelectedRow();
    }
    _expandOnClick = true;
}

void ContactListClicks::toggleRow(long row) {
    // Ignores out-of-range rows, including -1 when nothing is clicked or selected.
    if (row < 0 || row >= _outline.numberOfRows()) {
        return;
    }
    const auto item = _outline.itemAtRow(row);
    // Group rows are OVEntity items, while contact rows are ContactWithGroup.
    if (std::dynamic_pointer_cast<OVEntity>(item)) {
        toggleGroup(item);
    } else {
        setExpandedItemAtRow(row);
    }
}

void ContactListClicks::toggleGroup(const std::shared_ptr<platform::Object>& item) {
    if (_outline.isItemExpanded(item)) {
        _outline.collapseItem(item);
    } else {
        _outline.expandItem(item);
    }
}

long ContactListClicks::defaultAction() const {
    // With no phone service the action falls back to 0, a call.
    if (!_phoneService) {
        return 0;
    }
    return static_cast<long>(
        SettingPath<std::int64_t>::preference("application", "doubleClickAction")
            .read(_phoneService->getPreferenceSettings()));
}

void ContactListClicks::performDefaultActionOnSelectedRow() {
    const long row = _outline.selectedRow();
    if (row < 0) {
        return;
    }
    const auto item = _outline.itemAtRow(row);
    if (std::dynamic_pointer_cast<OVEntity>(item)) {
        toggleGroup(item);
        return;
    }
    const auto contactRow = std::dynamic_pointer_cast<ContactWithGroup>(item);
    if (!contactRow) {
        return;
    }
    const auto& contact = *contactRow->contact();
    // Values above 3 do nothing; mail also needs the feature switch and at least one address, and
    // uses the first one.
    switch (defaultAction()) {
    case 0:
        buttonClicked(CellButton::buttonTypeCall, {}, contact);
        break;
    case 1:
        buttonClicked(CellButton::buttonTypeChat, {}, contact);
        break;
    case 2:
        buttonClicked(CellButton::buttonTypeSMS, {}, contact);
        break;
    case 3:
        if (featureOn("sendEmailEnabled") && !contact.emailAddresses().empty()) {
            hub::openURL(
                ContactListCellButtons::mailtoURL(contact.emailAddresses().front()->valueStr()));
        }
        break;
    default:
        break;
    }
}

// Keys.

bool ContactListClicks::enterKeyPressed() {
    // Every path returns true, so the key always counts as handled.
    if (_rows.editingItem()) {
        return true; // Return ends the rename
    }
    if (doubleClickExtends()) {
        _expandOnClick = true;
        toggleRow(_outline.selectedRow());
    } else {
        performDefaultActionOnSelectedRow();
    }
    return true;
}

bool ContactListClicks::spaceKeyPressed() {
    cancelTimer(_rowClickTimer);
    _expandOnClick = true;
    toggleRow(_outline.selectedRow());
    return true;
}

bool ContactListClicks::deleteKeyPressed() {
    ContactListOperations::Selection items;
    for (long row : _outline.selectedRowIndexes()) {
        const auto item = _outline.itemAtRow(row);
        if (auto group = std::dynamic_pointer_cast<OVEntity>(item)) {
            // Read-only groups are skipped; a contact row deletes its contact. When nothing
            // qualifies, no operation is called.
            if (!group->isReadOnly()) {
                items.push_back(group);
            }
        } else if (auto contactRow = std::dynamic_pointer_cast<ContactWithGroup>(item)) {
            items.push_back(contactRow->contact());
        }
    }
    if (!items.empty()) {
        _config.operations->deleteEntities(items);
    }
    return true;
}

// Row buttons and links.

void ContactListClicks::buttonClicked(int type, const platform::Rect& frame,
                                      const OVEntity& contact) {
    // Cleared so that the row click or double click delivering this press does not also toggle the
    // row.
    _expandOnClick = false;
    _buttons.clicked(type, frame, contact);
}

void ContactListClicks::showMenuForButton(int type, const platform::Rect& frame,
                                          const OVEntity& contact) {
    _expandOnClick = false;
    _buttons.showMenu(type, frame, contact);
}

void ContactListClicks::linkClicked(const CellLink& link, const OVEntity& contact) {
    cancelTimer(_linkClickTimer);
    // Holds the contact as a shared pointer so it stays alive while the link waits for the timer.
    auto self = std::const_pointer_cast<OVEntity>(contact.shared_from_this());
    _expandOnClick = false;
    // Only clickExtendsDoubleClickActs waits out the double-click interval; the other modes open
    // the link at once.
    if (_config.gestures != ContactListConfiguration::Gestures::clickExtendsDoubleClickActs) {
        linkClickDelayed(link, self);
        return;
    }
    _lastClickedLink = link;
    _lastClickedContact = std::move(self);
    _linkClickTimer = platform::Timer::scheduledTimerWithTimeInterval(
        doubleClickInterval() + 0.025, false, [this](platform::Timer&) {
            _linkClickTimer.reset();
            // Takes the pending link out and hands the contact over with std::exchange, leaving
            // both members empty for the next click.
            if (auto pending = std::move(_lastClickedLink)) {
                _lastClickedLink.reset();
                linkClickDelayed(*pending, std::exchange(_lastClickedContact, nullptr));
            }
        });
}

void ContactListClicks::linkClickDelayed(const CellLink& link,
                                         const std::shared_ptr<OVEntity>& contact) {
    // Clears the flag again only when the link actually opened.
    if (_buttons.openLink(link, contact)) {
        _expandOnClick = false;
    }
}
