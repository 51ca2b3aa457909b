#pragma once

#include "app/contacts/CellLink.h"
#include "app/contacts/list/ContactListConfiguration.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <optional>

class ContactListCellButtons;
class ContactListDataSource;
class OVEntity;
class PhoneService;
class QXOutlineView;

namespace platform {
class Timer;
}

// Clicks and keys on a contact list. A single click toggles the selected contact's extended
// row once the double-click interval (and 0.025 s) has passed; a double click cancels it and
// a pending link click, and runs the default action (the user's double-click setting: call,
// chat, text or mail). A press on a row's button or link keeps the click from toggling the
// row; a link runs once the double-click interval has passed without a double click.
class ContactListClicks {
public:
    ContactListClicks(std::shared_ptr<PhoneService> phone, QXOutlineView& outline,
                      ContactListDataSource& rows, ContactListCellButtons& buttons,
                      const ContactListConfiguration& configuration);
    ~ContactListClicks();
    ContactListClicks(const ContactListClicks&) = delete;
    ContactListClicks& operator=(const ContactListClicks&) = delete;

    static double doubleClickInterval();
    static void setDoubleClickInterval(double seconds);

    // Whether a single click also toggles the extended row where a double click does.
    void setSingleClickExtends(bool on) { _singleClickExtends = on; }
    void rowClick();
    void rowDoubleClick();
    void setExpandedItemAtRow(long row);
    void performDefaultActionOnSelectedRow();
    bool enterKeyPressed();
    bool spaceKeyPressed();
    bool deleteKeyPressed();

    void buttonClicked(int type, const platform::Rect& frame, const OVEntity& contact);
    void showMenuForButton(int type, const platform::Rect& frame, const OVEntity& contact);
    void linkClicked(const CellLink& link, const OVEntity& contact);
    // Stops the pending clicks.
    void cancel();

private:
    void rowClickDelayed();
    void linkClickDelayed(const CellLink& link, const std::shared_ptr<OVEntity>& contact);
    // Opens a closed group or closes an open one.
    void toggleGroup(const std::shared_ptr<platform::Object>& item);
    // The row's group opens or closes, the contact's extended row opens or closes.
    void toggleRow(long row);
    bool doubleClickExtends() const;
    // The double-click setting: 0 call, 1 chat, 2 text message, 3 mail.
    long defaultAction() const;

    std::shared_ptr<PhoneService> _phoneService;
    QXOutlineView& _outline;
    ContactListDataSource& _rows;
    ContactListCellButtons& _buttons;
    const ContactListConfiguration& _config;
    std::shared_ptr<platform::Timer> _rowClickTimer;
    std::shared_ptr<platform::Timer> _linkClickTimer;
    std::optional<CellLink> _lastClickedLink;
    std::shared_ptr<OVEntity> _lastClickedContact;
    bool _expandOnClick = true;
    bool _singleClickExtends = false;
};
