/*
 * Answers a contact row's button and link questions for the list. hidden, available, hasMenu and
 * links each refresh the capability flags first, so every answer follows what the phone can do at
 * that moment. clicked takes one of three paths by the configuration's gestures: asking among
 * several addresses, acting on the primary addresses, or a default path that falls back to the
 * first address of a kind. Menus come from the configuration's operations for the pressed contact
 * and the other selected contacts, and pop up just beside the button's frame. Calls of the user's
 * default kind go through call.
 */
#include "app/contacts/list/ContactListCellButtons.h"

#include "app/base/ContactWithGroup.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/URLEscaping.h"
#include "app/contacts/CellButton.h"
#include "engine/ConversationService.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Menu.h"
#include "widgets/QXOutlineView.h"

#include <algorithm>

namespace {

// Null-safe. Its result is the flag passed to canNewIMSession that says whether the address is a
// chat-server one.
bool isJid(const std::shared_ptr<OVField>& field) {
    return field && field->name() == OVField::fieldJidAddr;
}

} // namespace

ContactListCellButtons::ContactListCellButtons(std::shared_ptr<PhoneService> phone,
                                               QXOutlineView& outline,
                                               const ContactListConfiguration& configuration)
    : _phoneService(std::move(phone)), _outline(outline), _config(configuration) {
    // Without a phone the contact manager stays empty, so subscribed answers false.
    if (_phoneService) {
        _contactManager = _phoneService->getContactManager();
    }
}

std::string ContactListCellButtons::mailtoURL(std::string_view address) {
    // Qualified so that it calls the free function; unqualified lookup inside a member would find
    // this static member and recurse.
    return ::mailtoURL(address);
}

std::string ContactListCellButtons::webURL(std::string_view address) {
    return ::webURL(address);
}

const ContactCapabilities& ContactListCellButtons::refreshCapabilities() {
    // Overwrites the stored flags that capabilities() returns afterwards.
    _can = ContactCapabilities::of(_phoneService);
    return _can;
}

bool ContactListCellButtons::onPrimaryAddresses() const {
    return _config.gestures ==
           ContactListConfiguration::Gestures::clickExtendsDoubleClickActsOnPrimaryAddresses;
}

bool ContactListCellButtons::subscribed(const OVEntity& contact) const {
    // Where the buttons keep to the addresses, a subscription alone offers no chat.
    if (onPrimaryAddresses()) {
        return false;
    }
    const auto presence = contact.defaultPresence();
    // Needs a default presence whose status is not none, a contact manager, and a presence
    // subscription to the contact.
    return presence && presence->status() != OVPresenceStatus::statusNone && _contactManager &&
           _contactManager->presenceSubscription(contact);
}

bool ContactListCellButtons::hidden(int type, const OVEntity& contact) {
    refreshCapabilities();
    switch (type) {
    case CellButton::buttonTypeCall:
        // Hidden unless calls are possible and the contact has a primary call field.
        return !(_can.canCall && contact.getPrimary(OVField::fieldPrimaryTypeCall));
    case CellButton::buttonTypeChat: {
        const auto addresses = contact.imAddresses();
        // A chat or softphone address makes the chat button show even without a subscription.
        const bool reachable = std::any_of(addresses.begin(), addresses.end(), [](const auto& a) {
            return a->name() == OVField::fieldJidAddr || a->name() == OVField::fieldSoftphone;
        });
        return !(_can.hasIM && (subscribed(contact) || reachable));
    }
    case CellButton::buttonTypeSMS:
        // Acting on primary addresses needs a primary SMS field; otherwise the button shows
        // whenever text messages are possible, even for a contact with no number.
        return !(_can.hasSMS &&
                 (!onPrimaryAddresses() || contact.getPrimary(OVField::fieldPrimaryTypeSMS)));
    default:
        // The more button and any unknown type are never hidden.
        return false;
    }
}

bool ContactListCellButtons::available(int type, const OVEntity& contact) {
    refreshCapabilities();
    // Fetched once for the chat and SMS cases; it is null without a phone.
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
        // When a primary presence field exists, it alone decides; the other chat addresses are not
        // tried.
        if (const auto presence = contact.getPrimary(OVField::fieldPrimaryTypePresence)) {
            return im->canNewIMSession(presence->valueStr(), isJid(presence), false);
        }
        const auto addresses = contact.imAddresses();
        return std::any_of(addresses.begin(), addresses.end(), [&](const auto& a) {
            // A chat address may be reached through the chat server or, failing that, the
            // softphone's account.
            return im->canNewIMSession(a->valueStr(), isJid(a), false) ||
                   (onPrimaryAddresses() && isJid(a) &&
                    im->canNewIMSession(a->valueStr(), false, false));
        });
    }
    case CellButton::buttonTypeSMS: {
        const auto sms = contact.getPrimary(OVField::fieldPrimaryTypeSMS);
        // The final true asks for a text-message session to the primary SMS number.
        return _can.hasSMS && sms && im && im->canNewIMSession(sms->valueStr(), false, true);
    }
    default:
        return false;
    }
}

bool ContactListCellButtons::hasMenu(int type, const OVEntity& contact) {
    // What the phone can do now, as for the buttons shown: not what it could at the last
    // drawing of a row.
    refreshCapabilities();
    switch (type) {
    case CellButton::buttonTypeMoreMenu:
        return true;
    case CellButton::buttonTypeCall: {
        // With allow_video on, one callable address already gets a menu; with it off, two or more
        // are needed. For example, one address with video off gives 1 > 1, so no menu.
        const std::size_t needed = featureOn("allow_video") ? 0 : 1;
        return _can.canCall && contact.callableAddresses().size() > needed;
    }
    case CellButton::buttonTypeChat:
        // A chat menu appears with a primary presence field, with group chat, or when more than
        // one row is selected.
        return _can.hasIM && (contact.getPrimary(OVField::fieldPrimaryTypePresence) ||
                              _can.hasGroupChat || _outline.numberOfSelectedRows() > 1);
    case CellButton::buttonTypeSMS:
        // A text menu appears only for a contact with a primary SMS field while several rows are
        // selected.
        return _can.hasSMS && contact.getPrimary(OVField::fieldPrimaryTypeSMS) &&
               _outline.numberOfSelectedRows() > 1;
    default:
        return false;
    }
}

void ContactListCellButtons::clicked(int type, const platform::Rect& frame,
                                     const OVEntity& contact) {
    if (!_phoneService) {
        return;
    }
    // The asking gesture is checked before the primary-address one; any other gesture takes the
    // default path below.
    if (_config.gestures == ContactListConfiguration::Gestures::doubleClickExtends) {
        clickedAskingAmongAddresses(type, frame, contact);
        return;
    }
    if (onPrimaryAddresses()) {
        clickedOnPrimaryAddresses(type, frame, contact);
        return;
    }
    switch (type) {
    case CellButton::buttonTypeCall: {
        auto field = contact.getPrimary(OVField::fieldPrimaryTypeCall);
        // Without a primary call field, the first callable address is called; with none at all,
        // nothing happens. The default path always places an audio call.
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
        // shared_from_this needs the contact to be owned by a shared_ptr. The const is cast away
        // for the hub call.
        auto self = std::const_pointer_cast<OVEntity>(contact.shared_from_this());
        hub::chatWithContact(self);
        break;
    }
    case CellButton::buttonTypeSMS: {
        auto field = contact.getPrimary(OVField::fieldPrimaryTypeSMS);
        if (!field && !contact.smsAddresses().empty()) {
            field = contact.smsAddresses().front();
        }
        // Only a mobile number starts a text message; any other SMS field does nothing.
        if (field && field->name() == OVField::fieldMobileNum) {
            _phoneService->getIMService()->newIMSession(field->valueStr(), false, true);
        }
        break;
    }
    default:
        break;
    }
}

void ContactListCellButtons::clickedOnPrimaryAddresses(int type, const platform::Rect& frame,
                                                       const OVEntity& contact) {
    switch (type) {
    case CellButton::buttonTypeCall:
        // With the primary-number feature off, any count of callable addresses but one, zero
        // included, shows the menu. Otherwise the primary call field gets an audio call, and
        // without one nothing happens.
        if (!featureOn("primaryNumberEnabled") && contact.callableAddresses().size() != 1) {
            showMenu(type, frame, contact);
        } else if (const auto field = contact.getPrimary(OVField::fieldPrimaryTypeCall)) {
            _phoneService->getConversationService()->audioConversation(field->valueStr(),
                                                                       contact.uniqueId());
        }
        break;
    case CellButton::buttonTypeChat:
        hub::chatWithContact(std::const_pointer_cast<OVEntity>(contact.shared_from_this()));
        break;
    case CellButton::buttonTypeSMS:
        if (const auto field = contact.getPrimary(OVField::fieldPrimaryTypeSMS);
            field && field->name() == OVField::fieldMobileNum) {
            _phoneService->getIMService()->newIMSession(field->valueStr(), false, true);
        }
        break;
    default:
        break;
    }
}

void ContactListCellButtons::clickedAskingAmongAddresses(int type, const platform::Rect& frame,
                                                         const OVEntity& contact) {
    // The primary field when it is the only address of the kind, else that address.
    const auto only = [&](const std::vector<std::shared_ptr<OVField>>& addresses,
                          OVField::PrimaryType role) -> std::shared_ptr<OVField> {
        // Null unless there is exactly one address. With one, the primary field is preferred when
        // it exists.
        if (addresses.size() != 1) {
            return nullptr;
        }
        auto primary = contact.getPrimary(role);
        return primary ? primary : addresses.front();
    };
    switch (type) {
    case CellButton::buttonTypeCall:
        if (const auto field = only(contact.callableAddresses(), OVField::fieldPrimaryTypeCall)) {
            // This path uses the user's default kind of call, where the other paths place audio
            // calls.
            call(field->valueStr(), contact.uniqueId());
            return;
        }
        break;
    case CellButton::buttonTypeChat:
        if (contact.imAddresses().size() == 1) {
            hub::chatWithContact(std::const_pointer_cast<OVEntity>(contact.shared_from_this()));
            return;
        }
        break;
    case CellButton::buttonTypeSMS:
        // One SMS address that is not a mobile number returns without starting anything and
        // without a menu.
        if (contact.smsAddresses().size() == 1) {
            const auto field = only(contact.smsAddresses(), OVField::fieldPrimaryTypeSMS);
            if (field && field->name() == OVField::fieldMobileNum) {
                _phoneService->getIMService()->newIMSession(field->valueStr(), false, true);
            }
            return;
        }
        break;
    default:
        // The more button and unknown types do nothing here, with no menu.
        return;
    }
    // None or several: the user chooses in the button's menu.
    showMenu(type, frame, contact);
}

ContactListOperations::Selection
ContactListCellButtons::menuContacts(const OVEntity& pressed) const {
    ContactListOperations::Selection contacts;
    const auto self = std::const_pointer_cast<OVEntity>(pressed.shared_from_this());
    // With two or more selected rows, the other selected contacts join the pressed one, but only
    // if the pressed contact is among them. For example, with A, B and C selected, pressing B
    // gives [B, A, C], and pressing an unselected D gives [D].
    if (_outline.numberOfSelectedRows() >= 2) {
        bool among = false;
        for (long row : _outline.selectedRowIndexes()) {
            // Rows that are not contact items are skipped.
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
    // The configuration's operations must be set; the pointer is dereferenced without a check.
    auto& operations = *_config.operations;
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
        // showMenu then shows nothing.
        return nullptr;
    }
}

void ContactListCellButtons::showMenu(int type, const platform::Rect& frame,
                                      const OVEntity& contact) {
    if (const auto shown = menu(type, contact)) {
        // Items keep the enabled states the operations gave them. The menu opens 3 points left of
        // the frame's minX, at its maxY edge, in the outline's coordinates.
        shown->setAutoenablesItems(false);
        shown->popUpMenuPositioningItem(nullptr, {frame.minX() - 3, frame.maxY()}, &_outline);
    }
}

// Links.

std::vector<CellLink> ContactListCellButtons::links(const OVEntity& contact) {
    refreshCapabilities();
    const bool mail = featureOn("sendEmailEnabled");
    std::vector<CellLink> links;
    for (const auto& field : contact.addresses()) {
        // Addresses whose displayed text is empty or all whitespace give no line.
        if (platform::trimmedWhitespace(field->valueStrToDisplay()).empty()) {
            continue;
        }
        const std::string& name = field->name();
        const auto add = [&](std::string_view addressType, int communication) {
            // Each link carries the displayed text, the raw value to act on, the address type
            // name, the communication kind and the field.
            links.emplace_back(field->valueStrToDisplay(), field->valueStr(),
                               std::string(addressType), communication, field);
        };
        if (name == OVField::fieldSoftphone) {
            // A softphone address gives a voice or video line, plus a chat line while chat is
            // possible.
            add(name, OVField::fieldTypeVoiceVideo);
            if (_can.hasIM) {
                add(OVField::fieldSoftphone, OVField::fieldTypeIM);
            }
        } else if (name == OVField::fieldJidAddr) {
            add(OVField::fieldJidAddr, OVField::fieldTypeIM);
        } else if (name == OVField::fieldMobileNum) {
            add(name, OVField::fieldTypeVoiceVideo);
            if (_can.hasSMS) {
                add(name, OVField::fieldTypeSMS);
            }
        } else if (name == OVField::fieldWorkNum || name == OVField::fieldHomeNum) {
            add(name, OVField::fieldTypeVoiceVideo);
        } else if (name == OVField::fieldFaxNum) {
            if (_config.faxLinks) {
                // Fax, e-mail and unknown addresses use fieldTypeName as their communication kind,
                // so openLink chooses by the address type instead.
                add(name, OVField::fieldTypeName);
            }
        } else if (name == OVField::fieldEmailAddr) {
            if (mail) {
                add(name, OVField::fieldTypeName);
            }
        } else {
            add(name, OVField::fieldTypeName);
        }
    }
    // Stable, so links that compare equal keep the order of the contact's addresses.
    std::stable_sort(links.begin(), links.end());
    return links;
}

bool ContactListCellButtons::openLink(const CellLink& link,
                                      const std::shared_ptr<OVEntity>& contact) {
    if (!_phoneService) {
        return false;
    }
    const auto im = _phoneService->getIMService();
    if (link.communicationType == OVField::fieldTypeIM) {
        // Whether this is a chat-server session follows from the link's address type.
        im->newIMSession(link.address, link.addressType == OVField::fieldJidAddr, false);
    } else if (link.communicationType == OVField::fieldTypeSMS) {
        im->newIMSession(link.address, false, true);
    } else if (link.communicationType == OVField::fieldTypeVoiceVideo) {
        // Without a contact nothing is called, yet openLink still returns true.
        if (contact) {
            call(link.address, contact->uniqueId());
        }
    } else if (link.addressType == OVField::fieldEmailAddr) {
        hub::openURL(mailtoURL(link.address));
    } else if (link.addressType == OVField::fieldWebAddress) {
        hub::openURL(webURL(link.address));
    }
    // True whenever there is a phone, even when nothing was opened, as for a fax link.
    return true;
}

void ContactListCellButtons::call(const std::string& address, long long contactId) {
    const auto conversations = _phoneService->getConversationService();
    const int method = hub::defaultCallMethod();
    // 0 is audio and 1 is video with the video window shown; any other value places a conference.
    if (method == 0) {
        conversations->audioConversation(address, contactId);
    } else if (method == 1) {
        conversations->videoConversation(address, contactId);
        hub::showVideoWindow(nullptr);
    } else {
        conversations->conferenceConversation(address, contactId);
    }
}
