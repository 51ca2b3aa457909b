/*
 * Handles the clicks, keys, row buttons and links of the contact outline. A single click starts a
 * timer that fires once the double-click interval plus 0.025 s has passed, and then toggles the
 * selected contact's extended row. A double click cancels that timer and any pending link timer,
 * then runs the default action chosen in the preferences. `_expandOnClick` is shared state: a
 * button or link click clears it so that the pending row click leaves the extended row alone, and
 * the delayed row click and the double click set it again. Before each button query, `updateData`
 * works out the call, IM, SMS and group-chat flags afresh from the enabled accounts and the
 * feature switches.
 */
#include "app/calls/VideoWindow.h"
#include "app/contacts/ContactListController.h"
#include "app/contacts/ContactOperations.h"
#include "app/contacts/ContactWithGroup.h"
#include "app/core/AppController.h"
#include "app/main_window/PrimaryModuleController.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/FeaturesService.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/StartupService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"

#include <algorithm>

namespace {

// One interval for the whole process, 0.5 seconds until `setDoubleClickInterval` changes it, so
// the change applies to every list of contacts.
double& doubleClickIntervalSetting() {
    static double interval = 0.5;
    return interval;
}

// With no features service, every feature counts as unavailable.
bool feature(std::string_view name) {
    const auto features = StartupService::instance().featuresService();
    return features && features->featureAvailable(name);
}

// Characters a value keeps in a URL; every other byte is written as %XX.
std::string percentEncoded(std::string_view text, std::string_view keep) {
    // Letters, digits, "-._~" and the characters in `keep` are copied as they are; every other
    // byte becomes two upper-case hex digits taken from its high and low nibble. For example, a
    // space (0x20) becomes "%20".
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::string_view("-._~").find(c) != std::string_view::npos ||
            keep.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        }
    }
    return out;
}

// A null field is never a JID.
bool isJid(const std::shared_ptr<OVField>& field) {
    return field && field->name() == OVField::fieldJidAddr;
}

} // namespace

double ContactListController::doubleClickInterval() {
    return doubleClickIntervalSetting();
}

void ContactListController::setDoubleClickInterval(double seconds) {
    doubleClickIntervalSetting() = seconds;
}

std::string ContactListController::mailtoURL(std::string_view address) {
    return "mailto:" + percentEncoded(address, "@+!$'*,;=");
}

std::string ContactListController::webURL(std::string_view address) {
    // An address shorter than four characters does not begin with "http".
    const bool http = address.size() >= 4 &&
                      std::equal(address.begin(), address.begin() + 4, "http", [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) == b;
                      });
    const std::string encoded = percentEncoded(address, ":/?#[]@!$&'()*+,;=%");
    return http ? encoded : "http://" + encoded;
}

bool ContactListController::respondsToAction(std::string_view action) const {
    return action == "rowClick:" || action == "rowDoubleClick:" || respondsToListAction(action);
}

// The list's own actions are checked before the row clicks. An unknown action returns false, so
// the caller can pass it on.
bool ContactListController::tryToPerform(std::string_view action, platform::Object* sender) {
    if (respondsToListAction(action)) {
        return performListAction(action, sender);
    }
    if (action == "rowClick:") {
        rowClick();
    } else if (action == "rowDoubleClick:") {
        rowDoubleClick();
    } else {
        return false;
    }
    return true;
}

// Restarting the timer means only the last click of a series counts. Because the delay is 0.025 s
// longer than the interval, a double click arrives first and cancels it.
void ContactListController::rowClick() {
    cancel(_rowClickTimer);
    _rowClickTimer = platform::Timer::scheduledTimerWithTimeInterval(
        doubleClickInterval() + 0.025, false, [this](platform::Timer&) {
            // The timer is cleared before the work runs, so a later `cancel` finds nothing
            // pending.
            _rowClickTimer.reset();
            rowClickDelayed();
        });
}

void ContactListController::rowClickDelayed() {
    // Only contact rows get an extended row; a selected group row is left as it is.
    const long row = _contactOutlineView->selectedRow();
    if (row >= 0 &&
        std::dynamic_pointer_cast<ContactWithGroup>(_contactOutlineView->itemAtRow(row))) {
        setExpandedItemAtRow(row);
    }
    // Re-arms the toggle after a button or link click disabled it for this click.
    _expandOnClick = true;
}

// Collects both the old extended row and the clicked row, so the outline measures both again. For
// example, with row 3 extended, a click on row 5 re-measures {3, 5} and extends row 5. A second
// click on row 5 clears the extended item and the selection.
void ContactListController::setExpandedItemAtRow(long row) {
    if (!_expandOnClick) {
        return;
    }
    platform::IndexSet rows;
    if (_expandedItem) {
        // The outline has no row for the old item when its group is collapsed or it was filtered
        // out; only a row it still has is re-measured.
        if (const long current = _contactOutlineView->rowForItem(_expandedItem); current >= 0) {
            rows.insert(current);
        }
    }
    auto item = std::dynamic_pointer_cast<ContactWithGroup>(_contactOutlineView->itemAtRow(row));
    if (item && item == _expandedItem) {
        _expandedItem.reset();
    } else if (item) {
        _expandedItem = item;
    }
    if (_expandedItem) {
        rows.insert(row);
    } else {
        _contactOutlineView->deselectAll(nullptr);
    }
    _contactOutlineView->noteHeightOfRowsWithIndexesChanged(rows);
}

// The pending link is dropped as well as the row click, so neither the link's action nor the
// extended-row toggle runs after a double click.
void ContactListController::rowDoubleClick() {
    cancel(_linkClickTimer);
    _lastClickedLink.reset();
    cancel(_rowClickTimer);
    performDefaultActionOnSelectedRow();
    _expandOnClick = true;
}

// Group rows open or close. For a contact row, the preference "doubleClickAction" picks the
// action: 0 calls, 1 chats, 2 sends an SMS, and 3 mails the first e-mail address. Any other value
// does nothing.
void ContactListController::performDefaultActionOnSelectedRow() {
    const long row = _contactOutlineView->selectedRow();
    if (row < 0) {
        return;
    }
    const auto item = _contactOutlineView->itemAtRow(row);
    // The OVEntity cast is tried first, so any item that is an OVEntity is handled as a group row.
    if (auto group = std::dynamic_pointer_cast<OVEntity>(item)) {
        if (_contactOutlineView->isItemExpanded(item)) {
            _contactOutlineView->collapseItem(item);
        } else {
            _contactOutlineView->expandItem(item);
        }
        return;
    }
    const auto row_ = std::dynamic_pointer_cast<ContactWithGroup>(item);
    if (!row_) {
        return;
    }
    const auto& contact = *row_->contact();
    long action = 0;
    // Without a phone service the action stays 0, and `buttonClicked` then returns at once.
    if (_phoneService) {
        action = _phoneService->getPreferenceSettings()
                     ->sub("preferences")
                     ->sub("application")
                     ->sub("doubleClickAction")
                     ->longSetting();
    }
    switch (action) {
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
        if (feature("sendEmailEnabled") && !contact.emailAddresses().empty()) {
            AppController::openURL(mailtoURL(contact.emailAddresses().front()->valueStr()));
        }
        break;
    default:
        break;
    }
}

// Always returns true, so the outline handles the key no further.
bool ContactListController::enterKeyPressed() {
    performDefaultActionOnSelectedRow();
    return true;
}

// Toggles at once instead of waiting. The pending click timer is cancelled first so that it cannot
// toggle the row back.
bool ContactListController::spaceKeyPressed() {
    cancel(_rowClickTimer);
    const long row = _contactOutlineView->selectedRow();
    if (row < 0) {
        return true;
    }
    const auto item = _contactOutlineView->itemAtRow(row);
    if (std::dynamic_pointer_cast<OVEntity>(item)) {
        if (_contactOutlineView->isItemExpanded(item)) {
            _contactOutlineView->collapseItem(item);
        } else {
            _contactOutlineView->expandItem(item);
        }
    } else {
        setExpandedItemAtRow(row);
    }
    return true;
}

// Read-only groups are left out, and contact rows give their contacts. When nothing can be
// deleted, `deleteEntities` is not called.
bool ContactListController::deleteKeyPressed() {
    ContactSelection items;
    for (long row : _contactOutlineView->selectedRowIndexes()) {
        const auto item = _contactOutlineView->itemAtRow(row);
        if (auto group = std::dynamic_pointer_cast<OVEntity>(item)) {
            if (!group->isReadOnly()) {
                items.push_back(group);
            }
        } else if (auto contactRow = std::dynamic_pointer_cast<ContactWithGroup>(item)) {
            items.push_back(contactRow->contact());
        }
    }
    if (!items.empty()) {
        ContactOperations::instance().deleteEntities(items, false);
    }
    return true;
}

// Row buttons.

void ContactListController::updateData() {
    // XMPP counts only for enabled accounts that have IM. Group chat needs IM, such an XMPP
    // account and the "groupChatEnabled" feature.
    bool sms = false;
    bool im = false;
    bool xmpp = false;
    if (_phoneService) {
        for (const auto& account : _phoneService->getAccountService()->accounts()) {
            if (account->status() != OVAccount::statusEnabled) {
                continue;
            }
            sms = sms || account->isFeatureEnabled(OVAccount::featureSMS);
            if (account->isFeatureEnabled(OVAccount::featureIM)) {
                im = true;
                xmpp = xmpp || account->protocol() == OVAccount::XMPPprotocol;
            }
        }
    }
    _canCall = _phoneService && _phoneService->getConversationService()->isAvailable();
    _hasIM = im && feature("instantMessagingEnabled");
    _hasSMS = sms && feature("textMessagingEnabled");
    _hasGroupChat = _hasIM && xmpp && feature("groupChatEnabled");
}

// True only when the contact's default presence has a status other than none and the contact
// manager holds a presence subscription for it.
bool ContactListController::subscribed(const OVEntity& contact) const {
    const auto presence = contact.defaultPresence();
    return presence && presence->status() != OVPresenceStatus::statusNone && _contactManager &&
           _contactManager->presenceSubscription(contact);
}

// The chat button stays visible when IM is on and the contact is subscribed or has a JID or
// softphone address. The SMS button depends only on the SMS flag, and every other type is never
// hidden.
bool ContactListController::buttonHidden(int type, const OVEntity& contact) {
    updateData();
    switch (type) {
    case CellButton::buttonTypeCall:
        return !(_canCall && contact.getPrimary(OVField::fieldPrimaryTypeCall));
    case CellButton::buttonTypeChat: {
        const auto addresses = contact.imAddresses();
        const bool reachable = std::any_of(addresses.begin(), addresses.end(), [](const auto& a) {
            return a->name() == OVField::fieldJidAddr || a->name() == OVField::fieldSoftphone;
        });
        return !(_hasIM && (subscribed(contact) || reachable));
    }
    case CellButton::buttonTypeSMS:
        return !_hasSMS;
    default:
        return false;
    }
}

// When the contact has a primary presence field, that address alone decides chat; otherwise any IM
// address for which a session can be opened is enough.
bool ContactListController::buttonAvailable(int type, const OVEntity& contact) {
    updateData();
    const auto im = _phoneService ? _phoneService->getIMService() : nullptr;
    switch (type) {
    case CellButton::buttonTypeMoreMenu:
        return true;
    case CellButton::buttonTypeCall:
        return _canCall && contact.getPrimary(OVField::fieldPrimaryTypeCall);
    case CellButton::buttonTypeChat: {
        if (!_hasIM || !im) {
            return false;
        }
        if (subscribed(contact)) {
            return true;
        }
        if (const auto presence = contact.getPrimary(OVField::fieldPrimaryTypePresence)) {
            return im->canNewIMSession(presence->valueStr(), isJid(presence), false);
        }
        const auto addresses = contact.imAddresses();
        return std::any_of(addresses.begin(), addresses.end(), [&](const auto& a) {
            return im->canNewIMSession(a->valueStr(), isJid(a), false);
        });
    }
    case CellButton::buttonTypeSMS: {
        const auto sms = contact.getPrimary(OVField::fieldPrimaryTypeSMS);
        return _hasSMS && sms && im && im->canNewIMSession(sms->valueStr(), false, true);
    }
    default:
        return false;
    }
}

// The call button gets a menu when there are two or more callable addresses, or just one when
// "allow_video" is on (`needed` is then 0, and 1 > 0). The SMS button gets a menu only when two or
// more rows are selected.
bool ContactListController::buttonHasMenu(int type, const OVEntity& contact) {
    switch (type) {
    case CellButton::buttonTypeMoreMenu:
        return true;
    case CellButton::buttonTypeCall: {
        const std::size_t needed = feature("allow_video") ? 0 : 1;
        return _canCall && contact.callableAddresses().size() > needed;
    }
    case CellButton::buttonTypeChat:
        return _hasIM && (contact.getPrimary(OVField::fieldPrimaryTypePresence) || _hasGroupChat ||
                          _contactOutlineView->numberOfSelectedRows() > 1);
    case CellButton::buttonTypeSMS:
        return _hasSMS && contact.getPrimary(OVField::fieldPrimaryTypeSMS) &&
               _contactOutlineView->numberOfSelectedRows() > 1;
    default:
        return false;
    }
}

void ContactListController::buttonClicked(int type, const platform::Rect& frame,
                                          const OVEntity& contact) {
    // Cleared so that the single-click timer, which is already running, does not toggle the
    // extended row.
    _expandOnClick = false;
    if (!_phoneService) {
        return;
    }
    switch (type) {
    case CellButton::buttonTypeMoreMenu:
        // A click opens the row's menu as a press held on the button does.
        showMenuForButton(type, frame, contact);
        break;
    case CellButton::buttonTypeCall: {
        auto field = contact.getPrimary(OVField::fieldPrimaryTypeCall);
        // Falls back to the first callable address when no primary call field is set.
        if (!field && !contact.callableAddresses().empty()) {
            field = contact.callableAddresses().front();
        }
        if (field) {
            _phoneService->getConversationService()->audioConversation(field->valueStr(),
                                                                       contact.uniqueId());
        }
        break;
    }
    case CellButton::buttonTypeChat: {
        // `shared_from_this` requires the contact to be owned by a `shared_ptr`.
        auto self = std::const_pointer_cast<OVEntity>(contact.shared_from_this());
        ContactOperations::instance().sendIM(
            platform::Value(std::static_pointer_cast<platform::Object>(self)));
        break;
    }
    case CellButton::buttonTypeSMS: {
        auto field = contact.getPrimary(OVField::fieldPrimaryTypeSMS);
        if (!field && !contact.smsAddresses().empty()) {
            field = contact.smsAddresses().front();
        }
        // An SMS goes only to a mobile-number field; with any other field the click does nothing.
        if (field && field->name() == OVField::fieldMobileNum) {
            _phoneService->getIMService()->newIMSession(field->valueStr(), false, true);
        }
        break;
    }
    default:
        break;
    }
}

// The pressed contact comes first, and the other selected contact rows follow in row order. For
// example, with A, B and C selected, pressing B gives [B, A, C]. Pressing D, which is not among
// them, or with one row selected, gives just [D].
ContactSelection ContactListController::menuContacts(const OVEntity& pressed) {
    ContactSelection contacts;
    const auto self = std::const_pointer_cast<OVEntity>(pressed.shared_from_this());
    if (_contactOutlineView->numberOfSelectedRows() >= 2) {
        bool among = false;
        for (long row : _contactOutlineView->selectedRowIndexes()) {
            auto item =
                std::dynamic_pointer_cast<ContactWithGroup>(_contactOutlineView->itemAtRow(row));
            if (!item) {
                continue;
            }
            if (item->contact()->isEqualToInterface(pressed)) {
                among = true;
            } else {
                contacts.push_back(item->contact());
            }
        }
        if (!among) {
            contacts.clear();
        }
    }
    contacts.insert(contacts.begin(), self);
    return contacts;
}

std::shared_ptr<platform::Menu> ContactListController::menuForButton(int type,
                                                                     const OVEntity& contact) {
    const auto contacts = menuContacts(contact);
    auto& operations = ContactOperations::instance();
    switch (type) {
    case CellButton::buttonTypeMoreMenu:
        return operations.editMenuForEntities(contacts, nullptr);
    case CellButton::buttonTypeCall:
        return operations.callMenuForContacts(contacts, nullptr);
    case CellButton::buttonTypeSMS:
        return operations.SMSMenuForContacts(contacts, nullptr);
    case CellButton::buttonTypeChat:
        return operations.IMMenuForContacts(contacts, nullptr);
    default:
        // A null menu makes `showMenuForButton` show nothing.
        return nullptr;
    }
}

void ContactListController::showMenuForButton(int type, const platform::Rect& frame,
                                              const OVEntity& contact) {
    _expandOnClick = false;
    if (const auto menu = menuForButton(type, contact)) {
        // Automatic enabling is turned off, so the items keep the enabled state the menu builder
        // gave them.
        menu->setAutoenablesItems(false);
        // The menu opens 3 points left of the button's frame at its max Y, in the outline's
        // coordinates.
        menu->popUpMenuPositioningItem(nullptr, {frame.minX() - 3, frame.maxY()},
                                       _contactOutlineView.get());
    }
}

// Links.

void ContactListController::linkClicked(const CellLink& link, const OVEntity&) {
    // Works like a row click: only the most recent link is kept. A double click inside the
    // interval clears it before the timer fires.
    cancel(_linkClickTimer);
    _lastClickedLink = link;
    _linkClickTimer = platform::Timer::scheduledTimerWithTimeInterval(
        doubleClickInterval() + 0.025, false, [this](platform::Timer&) {
            _linkClickTimer.reset();
            if (auto link = std::move(_lastClickedLink)) {
                _lastClickedLink.reset();
                linkClickDelayed(*link);
            }
        });
    _expandOnClick = false;
}

// The communication type is checked first, then the address type.
void ContactListController::linkClickDelayed(const CellLink& link) {
    if (!_phoneService) {
        return;
    }
    const auto im = _phoneService->getIMService();
    if (link.communicationType == OVField::fieldTypeIM) {
        im->newIMSession(link.address, link.addressType == OVField::fieldJidAddr, false);
    } else if (link.communicationType == OVField::fieldTypeSMS) {
        im->newIMSession(link.address, false, true);
    } else if (link.communicationType == OVField::fieldTypeVoiceVideo) {
        // The contact for a call comes from the selected row, not from the link.
        const long row = _contactOutlineView->selectedRow();
        auto item =
            row >= 0
                ? std::dynamic_pointer_cast<ContactWithGroup>(_contactOutlineView->itemAtRow(row))
                : nullptr;
        if (item) {
            const auto id = item->contact()->uniqueId();
            const auto conversations = _phoneService->getConversationService();
            // Method 1 starts a video call and brings the video window to the front, 2 starts a
            // conference, and anything else starts an audio call.
            const int method = PrimaryModuleController::sharedController().defaulCallMethod();
            if (method == 1) {
                conversations->videoConversation(link.address, id);
                VideoWindow& window = VideoWindow::sharedVideoWindow();
                if (!window.isVisible()) {
                    window.orderFront(nullptr);
                }
            } else if (method == 2) {
                conversations->conferenceConversation(link.address, id);
            } else {
                conversations->audioConversation(link.address, id);
            }
        }
    } else if (link.addressType == OVField::fieldEmailAddr) {
        AppController::openURL(mailtoURL(link.address));
    } else if (link.addressType == OVField::fieldWebAddress) {
        AppController::openURL(webURL(link.address));
    }
    _expandOnClick = false;
}
