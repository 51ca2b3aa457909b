#include "app/contacts/list/ContactListCellButtons.h"

#include "app/base/URLEscaping.h"

#include "app/calls/VideoWindow.h"
#include "app/contacts/CellButton.h"
#include "app/contacts/ContactWithGroup.h"
#include "app/core/AppController.h"
#include "app/main_window/PrimaryModuleController.h"
#include "engine/ConversationService.h"
#include "engine/FeaturesService.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/kit/Menu.h"
#include "widgets/QXOutlineView.h"

#include <algorithm>

namespace {

bool feature(std::string_view name) {
    const auto features = StartupService::instance().featuresService();
    return features && features->featureAvailable(name);
}

bool isJid(const std::shared_ptr<OVField>& field) {
    return field && field->name() == OVField::fieldJidAddr;
}

} // namespace

ContactListCellButtons::ContactListCellButtons(std::shared_ptr<PhoneService> phone,
                                               QXOutlineView& outline)
    : _phoneService(std::move(phone)), _outline(outline) {
    if (_phoneService) {
        _contactManager = _phoneService->getContactManager();
    }
}

std::string ContactListCellButtons::mailtoURL(std::string_view address) {
    return ::mailtoURL(address);
}

std::string ContactListCellButtons::webURL(std::string_view address) {
    return ::webURL(address);
}

const ContactCapabilities& ContactListCellButtons::refreshCapabilities() {
    _can = ContactCapabilities::of(_phoneService);
    return _can;
}

bool ContactListCellButtons::subscribed(const OVEntity& contact) const {
    const auto presence = contact.defaultPresence();
    return presence && presence->status() != OVPresenceStatus::statusNone && _contactManager &&
           _contactManager->presenceSubscription(contact);
}

bool ContactListCellButtons::hidden(int type, const OVEntity& contact) {
    refreshCapabilities();
    switch (type) {
    case CellButton::buttonTypeCall:
        return !(_can.canCall && contact.getPrimary(OVField::fieldPrimaryTypeCall));
    case CellButton::buttonTypeChat: {
        const auto addresses = contact.imAddresses();
        const bool reachable = std::any_of(addresses.begin(), addresses.end(), [](const auto& a) {
            return a->name() == OVField::fieldJidAddr || a->name() == OVField::fieldSoftphone;
        });
        return !(_can.hasIM && (subscribed(contact) || reachable));
    }
    case CellButton::buttonTypeSMS:
        return !_can.hasSMS;
    default:
        return false;
    }
}

bool ContactListCellButtons::available(int type, const OVEntity& contact) {
    refreshCapabilities();
    const auto im = _phoneService ? _phoneService->getIMService() : nullptr;
    switch (type) {
    case CellButton::buttonTypeMoreMenu:
        return true;
    case CellButton::buttonTypeCall:
        return _can.canCall && contact.getPrimary(OVField::fieldPrimaryTypeCall);
    case CellButton::buttonTypeChat: {
        if (!_can.hasIM || !im) {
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
        return _can.hasSMS && sms && im && im->canNewIMSession(sms->valueStr(), false, true);
    }
    default:
        return false;
    }
}

bool ContactListCellButtons::hasMenu(int type, const OVEntity& contact) const {
    switch (type) {
    case CellButton::buttonTypeMoreMenu:
        return true;
    case CellButton::buttonTypeCall: {
        const std::size_t needed = feature("allow_video") ? 0 : 1;
        return _can.canCall && contact.callableAddresses().size() > needed;
    }
    case CellButton::buttonTypeChat:
        return _can.hasIM && (contact.getPrimary(OVField::fieldPrimaryTypePresence) ||
                              _can.hasGroupChat || _outline.numberOfSelectedRows() > 1);
    case CellButton::buttonTypeSMS:
        return _can.hasSMS && contact.getPrimary(OVField::fieldPrimaryTypeSMS) &&
               _outline.numberOfSelectedRows() > 1;
    default:
        return false;
    }
}

void ContactListCellButtons::clicked(int type, const OVEntity& contact) {
    if (!_phoneService) {
        return;
    }
    switch (type) {
    case CellButton::buttonTypeCall: {
        auto field = contact.getPrimary(OVField::fieldPrimaryTypeCall);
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
        auto self = std::const_pointer_cast<OVEntity>(contact.shared_from_this());
        ContactOperations::inUse().sendIM(
            platform::Value(std::static_pointer_cast<platform::Object>(self)));
        break;
    }
    case CellButton::buttonTypeSMS: {
        auto field = contact.getPrimary(OVField::fieldPrimaryTypeSMS);
        if (!field && !contact.smsAddresses().empty()) {
            field = contact.smsAddresses().front();
        }
        if (field && field->name() == OVField::fieldMobileNum) {
            _phoneService->getIMService()->newIMSession(field->valueStr(), false, true);
        }
        break;
    }
    default:
        break;
    }
}

ContactSelection ContactListCellButtons::menuContacts(const OVEntity& pressed) const {
    ContactSelection contacts;
    const auto self = std::const_pointer_cast<OVEntity>(pressed.shared_from_this());
    if (_outline.numberOfSelectedRows() >= 2) {
        bool among = false;
        for (long row : _outline.selectedRowIndexes()) {
            auto item = std::dynamic_pointer_cast<ContactWithGroup>(_outline.itemAtRow(row));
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

std::shared_ptr<platform::Menu> ContactListCellButtons::menu(int type, const OVEntity& contact) {
    const auto contacts = menuContacts(contact);
    auto& operations = ContactOperations::inUse();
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
        return nullptr;
    }
}

void ContactListCellButtons::showMenu(int type, const platform::Rect& frame,
                                      const OVEntity& contact) {
    if (const auto shown = menu(type, contact)) {
        shown->setAutoenablesItems(false);
        shown->popUpMenuPositioningItem(nullptr, {frame.minX() - 3, frame.maxY()}, &_outline);
    }
}

// Links.

std::vector<CellLink> ContactListCellButtons::links(const OVEntity& contact) {
    std::vector<CellLink> links;
    for (const auto& field : contact.fields()) {
        const bool communicates = field->hasType(OVField::fieldTypeVoiceVideo |
                                                 OVField::fieldTypeIM | OVField::fieldTypeSMS) ||
                                  field->name() == OVField::fieldEmailAddr ||
                                  field->name() == OVField::fieldWebAddress;
        if (communicates) {
            links.emplace_back(field->valueStrToDisplay(), field->valueStr(), field->name(),
                               field->type(), field);
        }
    }
    return links;
}

bool ContactListCellButtons::openLink(const CellLink& link) {
    if (!_phoneService) {
        return false;
    }
    const auto im = _phoneService->getIMService();
    if (link.communicationType == OVField::fieldTypeIM) {
        im->newIMSession(link.address, link.addressType == OVField::fieldJidAddr, false);
    } else if (link.communicationType == OVField::fieldTypeSMS) {
        im->newIMSession(link.address, false, true);
    } else if (link.communicationType == OVField::fieldTypeVoiceVideo) {
        callSelectedContact(link.address);
    } else if (link.addressType == OVField::fieldEmailAddr) {
        AppController::openURL(mailtoURL(link.address));
    } else if (link.addressType == OVField::fieldWebAddress) {
        AppController::openURL(webURL(link.address));
    }
    return true;
}

void ContactListCellButtons::callSelectedContact(const std::string& address) {
    const long row = _outline.selectedRow();
    auto item =
        row >= 0 ? std::dynamic_pointer_cast<ContactWithGroup>(_outline.itemAtRow(row)) : nullptr;
    if (!item) {
        return;
    }
    const auto id = item->contact()->uniqueId();
    const auto conversations = _phoneService->getConversationService();
    const int method = PrimaryModuleController::sharedController().defaulCallMethod();
    if (method == 1) {
        conversations->videoConversation(address, id);
        VideoWindow& window = VideoWindow::sharedVideoWindow();
        if (!window.isVisible()) {
            window.orderFront(nullptr);
        }
    } else if (method == 2) {
        conversations->conferenceConversation(address, id);
    } else {
        conversations->audioConversation(address, id);
    }
}
