#include "app/contacts/list/ContactListClicks.h"

#include "app/contacts/CellButton.h"
#include "app/contacts/ContactOperations.h"
#include "app/contacts/ContactWithGroup.h"
#include "app/contacts/list/ContactListCellButtons.h"
#include "app/contacts/list/ContactListDataSource.h"
#include "app/core/AppController.h"
#include "engine/FeaturesService.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/StartupService.h"
#include "platform/foundation/RunLoop.h"
#include "widgets/QXOutlineView.h"

namespace {

double& doubleClickIntervalSetting() {
    static double interval = 0.5;
    return interval;
}

bool feature(std::string_view name) {
    const auto features = StartupService::instance().featuresService();
    return features && features->featureAvailable(name);
}

void cancelTimer(std::shared_ptr<platform::Timer>& timer) {
    if (timer) {
        timer->invalidate();
        timer.reset();
    }
}

} // namespace

ContactListClicks::ContactListClicks(std::shared_ptr<PhoneService> phone, QXOutlineView& outline,
                                     ContactListDataSource& rows, ContactListCellButtons& buttons)
    : _phoneService(std::move(phone)), _outline(outline), _rows(rows), _buttons(buttons) {}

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
    _rowClickTimer = platform::Timer::scheduledTimerWithTimeInterval(
        doubleClickInterval() + 0.025, false, [this](platform::Timer&) {
            _rowClickTimer.reset();
            rowClickDelayed();
        });
}

void ContactListClicks::rowClickDelayed() {
    const long row = _outline.selectedRow();
    if (row >= 0 && std::dynamic_pointer_cast<ContactWithGroup>(_outline.itemAtRow(row))) {
        setExpandedItemAtRow(row);
    }
    _expandOnClick = true;
}

void ContactListClicks::setExpandedItemAtRow(long row) {
    if (!_expandOnClick) {
        return;
    }
    platform::IndexSet rows;
    if (const auto& expanded = _rows.expandedItem()) {
        if (const long current = _outline.rowForItem(expanded); current >= 0) {
            rows.insert(current);
        }
    }
    auto item = std::dynamic_pointer_cast<ContactWithGroup>(_outline.itemAtRow(row));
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
    cancelTimer(_linkClickTimer);
    _lastClickedLink.reset();
    cancelTimer(_rowClickTimer);
    performDefaultActionOnSelectedRow();
    _expandOnClick = true;
}

void ContactListClicks::toggleGroup(const std::shared_ptr<platform::Object>& item) {
    if (_outline.isItemExpanded(item)) {
        _outline.collapseItem(item);
    } else {
        _outline.expandItem(item);
    }
}

long ContactListClicks::defaultAction() const {
    if (!_phoneService) {
        return 0;
    }
    return _phoneService->getPreferenceSettings()
        ->sub("preferences")
        ->sub("application")
        ->sub("doubleClickAction")
        ->longSetting();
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
    switch (defaultAction()) {
    case 0:
        buttonClicked(CellButton::buttonTypeCall, contact);
        break;
    case 1:
        buttonClicked(CellButton::buttonTypeChat, contact);
        break;
    case 2:
        buttonClicked(CellButton::buttonTypeSMS, contact);
        break;
    case 3:
        if (feature("sendEmailEnabled") && !contact.emailAddresses().empty()) {
            AppController::openURL(
                ContactListCellButtons::mailtoURL(contact.emailAddresses().front()->valueStr()));
        }
        break;
    default:
        break;
    }
}

// Keys.

bool ContactListClicks::spaceKeyPressed() {
    cancelTimer(_rowClickTimer);
    const long row = _outline.selectedRow();
    if (row < 0) {
        return true;
    }
    const auto item = _outline.itemAtRow(row);
    if (std::dynamic_pointer_cast<OVEntity>(item)) {
        toggleGroup(item);
    } else {
        setExpandedItemAtRow(row);
    }
    return true;
}

bool ContactListClicks::deleteKeyPressed() {
    ContactSelection items;
    for (long row : _outline.selectedRowIndexes()) {
        const auto item = _outline.itemAtRow(row);
        if (auto group = std::dynamic_pointer_cast<OVEntity>(item)) {
            if (!group->isReadOnly()) {
                items.push_back(group);
            }
        } else if (auto contactRow = std::dynamic_pointer_cast<ContactWithGroup>(item)) {
            items.push_back(contactRow->contact());
        }
    }
    if (!items.empty()) {
        ContactOperations::inUse().deleteEntities(items, false);
    }
    return true;
}

// Row buttons and links.

void ContactListClicks::buttonClicked(int type, const OVEntity& contact) {
    _expandOnClick = false;
    _buttons.clicked(type, contact);
}

void ContactListClicks::showMenuForButton(int type, const platform::Rect& frame,
                                          const OVEntity& contact) {
    _expandOnClick = false;
    _buttons.showMenu(type, frame, contact);
}

void ContactListClicks::linkClicked(const CellLink& link) {
    cancelTimer(_linkClickTimer);
    _lastClickedLink = link;
    _linkClickTimer = platform::Timer::scheduledTimerWithTimeInterval(
        doubleClickInterval() + 0.025, false, [this](platform::Timer&) {
            _linkClickTimer.reset();
            if (auto pending = std::move(_lastClickedLink)) {
                _lastClickedLink.reset();
                linkClickDelayed(*pending);
            }
        });
    _expandOnClick = false;
}

void ContactListClicks::linkClickDelayed(const CellLink& link) {
    if (_buttons.openLink(link)) {
        _expandOnClick = false;
    }
}
