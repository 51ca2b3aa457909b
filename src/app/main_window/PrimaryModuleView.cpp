/*
 * Makes the primary module's view a drop target that turns dropped contacts, call history entries
 * and directory results into calls. Every drag is accepted as a copy. performDragOperation sorts
 * the dropped items by kind and hands them to the matching receiver, which places an audio, video
 * or conference call according to the default call action setting. A dropped contact may instead
 * fill _cef with its number or pop up a menu of its numbers.
 */
#include "app/main_window/PrimaryModuleView.h"

#include "app/base/ContactWithGroup.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "app/contacts/ContactOperations.h"
#include "engine/CallHistoryService.h"
#include "engine/ConversationService.h"
#include "engine/OVContactManager.h"
#include "engine/OVDirectoryItem.h"
#include "engine/PhoneService.h"
#include "platform/kit/Event.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Window.h"
#include "support/DraggedItems.h"
#include "widgets/QXSearchField.h"

namespace {

std::shared_ptr<ConversationService> conversations() {
    auto phone = currentPhone();
    return phone ? phone->getConversationService() : nullptr;
}

bool applicationSetting(std::string_view name) {
    return SettingPath<bool>("preferences/application/" + std::string(name)).read();
}

// Unwraps a contact-with-group row to its contact; only physical and logical contacts pass, and
// anything else gives null.
std::shared_ptr<OVEntity> contactOf(const std::shared_ptr<platform::Object>& item) {
    std::shared_ptr<OVEntity> entity;
    if (auto row = std::dynamic_pointer_cast<ContactWithGroup>(item))
        entity = row->contact();
    else
        entity = std::dynamic_pointer_cast<OVEntity>(item);
    if (entity && (entity->type() == OVEntity::typePhysicalContact ||
                   entity->type() == OVEntity::typeLogicalContact))
        return entity;
    return nullptr;
}

} // namespace

PrimaryModuleView::PrimaryModuleView(const platform::Rect& frame) : platform::View(frame) {}

std::vector<std::string> PrimaryModuleView::registeredDraggedTypes() const {
    return callTargetDraggedTypes();
}

// Every drag is shown as a copy whatever it holds; performDragOperation does the filtering.
platform::DragOperation PrimaryModuleView::draggingEntered(platform::DraggingInfo& /*info*/) {
    return platform::DragOperationCopy;
}

std::optional<platform::DragOperation>
PrimaryModuleView::draggingUpdated(platform::DraggingInfo& /*info*/) {
    return platform::DragOperationCopy;
}

// Returns true even for an unknown kind, so the drop counts as accepted with nothing done.
bool PrimaryModuleView::performDragOperation(platform::DraggingInfo& info) {
    switch (draggedKindOf(info)) {
    case DraggedKind::contacts:
        receiveDraggedContact(info);
        break;
    case DraggedKind::callHistoryItems:
        receiveDraggedCallHistoryItem(info);
        break;
    case DraggedKind::directoryItems:
        receiveDraggedDirectoryItem(info);
        break;
    case DraggedKind::none:
        break;
    }
    return true;
}

// 0 means audio, 1 video, and any other value conference, as the switches below read it.
long PrimaryModuleView::defaultCallAction() {
    return static_cast<long>(setting_paths::defaultCallAction.read());
}

void PrimaryModuleView::showVideoWindow() {
    hub::showVideoWindow();
}

void PrimaryModuleView::receiveDraggedContact(platform::DraggingInfo& info) {
    auto calls = conversations();
    if (!calls)
        return;
    const bool immediately = applicationSetting("callImmediatelyUponSelection");
    const bool primaryNumber = featureOn("primaryNumberEnabled");
    // With immediate calling each usable contact is called in turn; otherwise handling stops at
    // the first contact with a primary call number.
    for (const auto& item : draggedItemsOf(info)) {
        const auto contact = contactOf(item);
        if (!contact)
            continue;
        // With primary numbers off, a contact with two or more callable addresses gets the number
        // menu, and no later dropped item is handled.
        if (!primaryNumber && contact->callableAddresses().size() >= 2) {
            offerNumbers(contact);
            return;
        }
        const auto field = contact->getPrimary(OVField::fieldPrimaryTypeCall);
        // Contacts without a primary call value are skipped.
        if (!field || field->valueStr().empty())
            continue;
        // Not calling immediately: the number is put into _cef and its delegate is told the text
        // changed, as if typed.
        if (!immediately) {
            if (_cef) {
                _cef->setStringValue(field->valueStrToDisplay());
                if (auto* delegate = _cef->delegate())
                    delegate->textDidChange(platform::Notification{});
            }
            return;
        }
        switch (defaultCallAction()) {
        case 0:
            calls->audioConversation(field->valueStr(), contact->uniqueId());
            break;
        case 1:
            calls->videoConversation(field->valueStr(), contact->uniqueId());
            showVideoWindow();
            break;
        default:
            calls->conferenceConversation(field->valueStr(), contact->uniqueId());
            break;
        }
    }
}

void PrimaryModuleView::receiveDraggedCallHistoryItem(platform::DraggingInfo& info) {
    for (const auto& item : draggedItemsOf(info)) {
        auto entry = std::dynamic_pointer_cast<OVModelCallHistoryItem>(item);
        // Anonymous parties are skipped, along with items that are not call history entries.
        if (!entry || entry->isRemotePartyAnonymous())
            continue;
        switch (defaultCallAction()) {
        case 0:
            entry->audioCall();
            break;
        case 1:
            entry->videoCall();
            showVideoWindow();
            break;
        default:
            entry->conferenceCall();
            break;
        }
    }
}

void PrimaryModuleView::receiveDraggedDirectoryItem(platform::DraggingInfo& info) {
    for (const auto& item : draggedItemsOf(info)) {
        auto result = std::dynamic_pointer_cast<OVDirectoryItem>(item);
        if (!result)
            continue;
        // The action is read again for each dropped item.
        switch (defaultCallAction()) {
        case 0:
            result->call();
            break;
        case 1:
            result->videoCall();
            showVideoWindow();
            break;
        default:
            result->conferenceCall();
            break;
        }
    }
}

void PrimaryModuleView::offerNumbers(const std::shared_ptr<OVEntity>& contact) {
    // The contact's own call menu, which calls the chosen number itself.
    auto menu = ContactOperations::instance().audioCallMenuForContacts({contact}, nullptr, false);
    if (!menu)
        return;
    auto* w = window();
    if (!w || menu->numberOfItems() == 0)
        return;
    const auto event = platform::Event::mouseEvent(platform::EventType::LeftMouseDown,
                                                   w->mouseLocationOutsideOfEventStream());
    platform::Menu::popUpContextMenu(menu, event, this);
}

