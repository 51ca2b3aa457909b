/*
 * Handles what is dropped on a call panel: address text, a contact row or entity, or a
 * call-history row. A drop goes into the number entry model while the conversation model is
 * forwarding, inviting or transferring; otherwise, if the call can add a participant and
 * "conferencingEnabled" is on, it is called and added. When "primaryNumberEnabled" is off and a
 * contact has several callable addresses, a menu of them pops up at the pointer instead. The
 * chosen item then comes back through callDroppedAddress, which makes the same choice again. Each
 * handled drop ends by refreshing the call buttons.
 */
#include "app/calls/panel/CallPanelDrops.h"

#include "app/base/ContactWithGroup.h"
#include "app/base/Features.h"
#include "app/base/NumberEntrySuggestions.h"
#include "app/calls/ConversationView.h"
#include "app/calls/ConversationViewController.h"
#include "engine/CallHistoryService.h"
#include "engine/OVContactManager.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Event.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Window.h"
#include "support/MenuExtensions.h"
#include "support/ValueTransformers.h"

using Model = OVConversationModel;

bool CallPanelDrops::inTargetEntry(const OVConversationModel* model) {
    if (!model)
        return false;
    const auto state = model->getVisualStateName();
    return state == Model::forwardBeginVisualState ||
           state == Model::invitingToConferenceVisualState ||
           state == Model::transferBeginVisualState;
}

void CallPanelDrops::receive(const platform::Value& item) {
    const auto model = _panel.conversationModel();
    const auto call = _panel.conversation();
    // No model, no call, or a model tied to a related conversation drops the item without
    // refreshing the buttons.
    if (!model || !call || model->getRelatedConversation())
        return;
    // Both conditions are worked out once here and passed down, so each receive path makes the
    // same choice.
    const bool targetEntry = inTargetEntry(model.get());
    const bool conferenceAdd = call->canCallAndAddParticipant() && featureOn("conferencingEnabled");
    if (item.isString()) {
        receiveText(item.stringValue(), targetEntry, conferenceAdd);
    } else {
        const auto object = item.object();
        std::shared_ptr<OVEntity> entity;
        // A contact-list row is unwrapped to its contact; any other object is tried as an entity
        // directly.
        if (auto row = std::dynamic_pointer_cast<ContactWithGroup>(object))
            entity = row->contact();
        else
            entity = std::dynamic_pointer_cast<OVEntity>(object);
        if (entity) {
            // False means a numbers menu is now open, so the buttons are not refreshed yet; that
            // happens in callDroppedAddress once a number is chosen.
            if (!receiveContact(entity, targetEntry, conferenceAdd))
                return;
        } else if (auto entry = std::dynamic_pointer_cast<OVModelCallHistoryItem>(object)) {
            // An object that is neither an entity nor a history row changes nothing, though the
            // buttons are still refreshed below.
            receiveHistoryEntry(*entry, targetEntry, conferenceAdd);
        }
    }
    _panel.updateCallButtons();
}

void CallPanelDrops::receiveText(const std::string& text, bool targetEntry, bool conferenceAdd) {
    // The model always gets the text, even when the panel has no number entry field to show it.
    if (targetEntry) {
        if (auto* field = _panel.outlets().numberEntryTextField.get())
            field->setStringValue(text);
        _panel.numberEntryModel()->setNumberEntered(text);
    } else if (conferenceAdd) {
        // Plain text carries no contact, so -1 is passed where contact drops pass the entity's
        // unique id.
        _panel.conversation()->callAndAddParticipant(text, -1);
    }
}

bool CallPanelDrops::receiveContact(const std::shared_ptr<OVEntity>& entity, bool targetEntry,
                                    bool conferenceAdd) {
    // Entities other than physical or logical contacts are ignored, but true is returned so the
    // buttons still refresh.
    if (entity->type() != OVEntity::typePhysicalContact &&
        entity->type() != OVEntity::typeLogicalContact)
        return true;
    // Only with two or more callable addresses; a contact with one falls through to its primary
    // number.
    if (!featureOn("primaryNumberEnabled") && entity->callableAddresses().size() > 1) {
        offerNumbersOf(entity);
        return false;
    }
    const auto primary = entity->getPrimary(OVField::fieldPrimaryTypeCall);
    // No primary call number, or one with nothing to display, leaves the entry and the call
    // unchanged.
    if (!primary || primary->valueStrToDisplay().empty())
        return true;
    if (targetEntry) {
        _panel.numberEntryModel()->setObjectEntered(primary->valueStr(), entity->displayName(),
                                                    addressTypeOfFieldName(primary->name()),
                                                    entity->uniqueId());
        focusNumberEntry();
    } else if (conferenceAdd) {
        _panel.conversation()->callAndAddParticipant(primary->valueStr(), entity->uniqueId());
    }
    return true;
}

void CallPanelDrops::receiveHistoryEntry(const OVModelCallHistoryItem& entry, bool targetEntry,
                                         bool conferenceAdd) {
    const long long contact = entry.record().entityID;
    if (targetEntry) {
        // Email history rows are skipped only for target entry; the conference path below still
        // calls their address.
        if (entry.addressType() == OVAddressType::email)
            return;
        // Softphone addresses go in raw; others use their display form.
        _panel.numberEntryModel()->setObjectEntered(entry.addressType() == OVAddressType::softphone
                                                        ? entry.address()
                                                        : entry.addressToDisplay(),
                                                    entry.display(), entry.addressType(), contact);
        focusNumberEntry();
    } else if (conferenceAdd) {
        _panel.conversation()->callAndAddParticipant(entry.address(), contact);
    }
}

void CallPanelDrops::focusNumberEntry() {
    auto* field = _panel.outlets().numberEntryTextField.get();
    if (field && field->window())
        field->window()->makeFirstResponder(field);
}

// A menu of the numbers at the pointer, each adding that number.
void CallPanelDrops::offerNumbersOf(const std::shared_ptr<OVEntity>& entity) {
    auto menu = std::make_shared<platform::Menu>();
    menu->setAutoenablesItems(false);
    for (const auto& address : entity->callableAddresses()) {
        const std::string title =
            platform::formatString("%@ [%@: %@]", entity->displayName(),
                                   addressTypeLabel(addressTypeOfFieldName(address->name())),
                                   address->valueStrToDisplay());
        auto added = OrvantaExtensions::addItemWithTitle(*menu, title, &_panel,
                                                         "contextCallDroppedAddress:", "",
                                                         platform::Value(address->valueStr()));
        // The tag carries the entity's unique id, which callDroppedAddress reads back as the
        // contact id.
        added->setTag(static_cast<long>(entity->uniqueId()));
    }
    // Kept so lastMenu can return it.
    _menu = menu;
    auto* view = _panel.conversationView();
    auto* window = view ? view->window() : nullptr;
    if (!window)
        return;
    // A left mouse-down is built at the pointer's current window position, so the menu opens where
    // the drop ended.
    const auto event = platform::Event::mouseEvent(platform::EventType::LeftMouseDown,
                                                   window->mouseLocationOutsideOfEventStream());
    platform::Menu::popUpContextMenu(menu, event, view);
}

void CallPanelDrops::callDroppedAddress(const platform::MenuItem& item) {
    const auto model = _panel.conversationModel();
    const auto call = _panel.conversation();
    // Rechecked at choice time, since the call or its state may have changed while the menu was
    // open.
    if (!item.representedObject().isString() || !call || !model || model->getRelatedConversation())
        return;
    const std::string address = item.representedObject().stringValue();
    // The item's full title, with name, type and number, becomes the display name, and the address
    // type is given as other.
    if (inTargetEntry(model.get()))
        _panel.numberEntryModel()->setObjectEntered(address, item.title(), OVAddressType::other,
                                                    item.tag());
    else if (call->canCallAndAddParticipant() && featureOn("conferencingEnabled"))
        call->callAndAddParticipant(address, item.tag());
    _panel.updateCallButtons();
}
