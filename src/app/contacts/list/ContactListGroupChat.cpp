/*
 * Runs the group-chat invitation sheet, a panel built once in the constructor and shown again for
 * each invitation. Both entry points reduce to a list of addresses and a caption and go through
 * begin: request takes a notification's addresses and names, and inviteFromMenuItem takes a menu
 * item's contact or group, or the selected rows. The sheet's buttons send their actions to the
 * list's target by name, while ok and cancel end the sheet with 1 or -1. sheetDidEnd then saves
 * the edited text as the next default and, on a positive code, starts the chat with the addresses
 * begin stored. _chatInvitationShowing keeps a second sheet from opening and stops ok or cancel
 * from ending a sheet that is not shown.
 */
#include "app/contacts/list/ContactListGroupChat.h"

#include "app/base/ContactWithGroup.h"
#include "app/base/Hub.h"
#include "app/base/SheetsTracker.h"
#include "app/contacts/list/ContactListSheets.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "widgets/QXOutlineView.h"

namespace {

// Only the first occurrence is replaced; text without the placeholder comes back unchanged.
std::string replacedFirst(std::string text, std::string_view placeholder, std::string_view with) {
    if (const auto at = text.find(placeholder); at != std::string::npos) {
        text.replace(at, placeholder.size(), with);
    }
    return text;
}

// The separator goes in only after a non-empty result, so {"Ann", "Bo"} gives "Ann, Bo" and an
// empty first part adds no leading separator.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) {
            out += separator;
        }
        out += part;
    }
    return out;
}

// A value that is not an array, such as a missing key, gives an empty list; each element is taken
// by its string value.
std::vector<std::string> stringsOf(const platform::Value& list) {
    std::vector<std::string> strings;
    if (const auto* array = list.array()) {
        for (const auto& value : *array) {
            strings.push_back(value.stringValue());
        }
    }
    return strings;
}

} // namespace

// The sheet's views exist from construction on, so begin and the accessors use them without
// checks.
ContactListGroupChat::ContactListGroupChat(std::shared_ptr<PhoneService> phone,
                                           QXOutlineView& outline, platform::ActionTarget& target,
                                           const void* sheetOwner)
    : _phoneService(std::move(phone)), _outline(outline), _target(target),
      _sheetOwner(sheetOwner) {
    buildSheet();
}

ContactListGroupChat::~ContactListGroupChat() = default;

void ContactListGroupChat::buildSheet() {
    constexpr double width = 380, height = 170;
    _chatInvitationSheet = platform::make<platform::Panel>(platform::Rect{0, 0, width, height},
                                                           platform::TitledWindowMask);
    // The panel is kept after it closes, so the same sheet and fields serve every invitation.
    _chatInvitationSheet->setReleasedWhenClosed(false);
    auto content = std::make_shared<platform::View>(platform::Rect{0, 0, width, height});
    _chatInvitationCaptionTextField =
        platform::TextField::labelWithString({}, platform::Rect{20, 108, width - 40, 44});
    // The names of many people take more than one line.
    _chatInvitationCaptionTextField->cell()->setWraps(true);
    _chatInvitationTextField =
        std::make_shared<platform::TextField>(platform::Rect{20, 50, width - 40, 50});
    _chatInvitationOKButton =
        std::make_shared<platform::Button>(platform::Rect{width - 100, 12, 80, 26});
    _chatInvitationOKButton->setTitle(QXLS("msg.opt.dialog.button.ok", "OK"));
    // Return confirms and Escape cancels, through the same actions as the buttons.
    _chatInvitationOKButton->setKeyEquivalent("\r");
    _chatInvitationOKButton->setAction("chatInvitationOK:");
    _chatInvitationOKButton->setTarget(&_target);
    _chatInvitationCancelButton =
        std::make_shared<platform::Button>(platform::Rect{width - 190, 12, 80, 26});
    _chatInvitationCancelButton->setTitle(QXLS("msg.opt.dialog.button.cancel", "Cancel"));
    _chatInvitationCancelButton->setKeyEquivalent("\x1b");
    _chatInvitationCancelButton->setAction("chatInvitationCancel:");
    _chatInvitationCancelButton->setTarget(&_target);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _chatInvitationCaptionTextField, _chatInvitationTextField, _chatInvitationOKButton,
             _chatInvitationCancelButton}) {
        content->addSubview(view);
    }
    _chatInvitationSheet->setContentView(content);
}

void ContactListGroupChat::request(const platform::Notification& notification) {
    // Addresses and display names arrive as separate arrays; the names are joined into one
    // caption, so two names give "Ann, Bo".
    begin(stringsOf(notification.userInfo[GroupChatAddresses]),
          joined(stringsOf(notification.userInfo[GroupChatDisplayName]), ", "));
}

void ContactListGroupChat::inviteFromMenuItem(platform::MenuItem* item) {
    std::vector<std::shared_ptr<OVEntity>> contacts;
    // With no item, an empty value is used in place of the represented object.
    const platform::Value represented = item ? item->representedObject() : platform::Value();
    // One address of a contact, chosen in its menu.
    if (represented.dictionary()) {
        const auto contact = std::dynamic_pointer_cast<OVEntity>(represented["CONTACT"].object());
        const std::string address = represented["ADDRESS"].stringValue();
        // An empty address opens the sheet with no addresses, and a missing contact leaves the
        // caption's name empty.
        begin(address.empty() ? std::vector<std::string>{} : std::vector<std::string>{address},
              contact ? contact->displayName() : std::string());
        return;
    }
    const auto object = represented.object();
    bool oneContact = false;
    // A list row gives its contact, a group entity all its member entities, and any other entity
    // itself; an object of another type leaves the list empty.
    if (auto row = std::dynamic_pointer_cast<ContactWithGroup>(object)) {
        contacts.push_back(row->contact());
        oneContact = true;
    } else if (auto entity = std::dynamic_pointer_cast<OVEntity>(object)) {
        if (entity->type() == OVEntity::typeGroup) {
            contacts = entity->entities();
        } else {
            contacts.push_back(entity);
            oneContact = true;
        }
    } else if (!object) {
        // Only selected rows that are contacts count; selected groups are skipped.
        for (const long row : _outline.selectedRowIndexes()) {
            if (auto contactRow =
                    std::dynamic_pointer_cast<ContactWithGroup>(_outline.itemAtRow(row))) {
                contacts.push_back(contactRow->contact());
            }
        }
    }
    std::vector<std::string> addresses;
    std::vector<std::string> names;
    for (const auto& contact : contacts) {
        // Only contacts whose primary presence field is a chat address are invited and named. In a
        // group of three with two such contacts, two addresses and two names remain.
        const auto field = contact->getPrimary(OVField::fieldPrimaryTypePresence);
        if (field && field->name() == OVField::fieldJidAddr) {
            addresses.push_back(field->valueStrToDisplay());
            names.push_back(contact->displayName());
        }
    }
    // A contact chosen alone is named whether or not it has a chat address.
    if (oneContact && names.empty() && !contacts.empty()) {
        names.push_back(contacts.front()->displayName());
    }
    // The sheet opens even when no address was found.
    begin(std::move(addresses), joined(names, ", "));
}

void ContactListGroupChat::begin(std::vector<std::string> addresses, const std::string& names) {
    // Nothing opens without the hub, without a window to attach the sheet to, or while an
    // invitation is already shown; the request is dropped, not queued.
    platform::Window* window = contactListSheetWindow();
    if (!hub::exists() || !window || _chatInvitationShowing) {
        return;
    }
    _chatInvitationCaptionTextField->setStringValue(
        replacedFirst(QXLS("msg.imchat.group_chat.inviter_caption",
                           "You have selected: %@. Please enter invitation text:"),
                      "%@", names));
    // When no message is stored, the default text is stored first, so the field starts with it.
    if (hub::groupChatInvitationMessage().empty()) {
        hub::setGroupChatInvitationMessage(
            QXLS("msg.imchat.group_chat.invite_message", "Please join my Group Chat..."));
    }
    _chatInvitationTextField->setStringValue(hub::groupChatInvitationMessage());
    _chatInvitationAddresses = std::move(addresses);
    // Set before beginSheet, so ok, cancel and a second begin see the sheet as shown from here on.
    _chatInvitationShowing = true;
    platform::Application::sharedApplication().beginSheet(
        *_chatInvitationSheet, *window, [this](int code) { sheetDidEnd(code); });
    // The sheet is registered under the list's sheet owner, and sheetDidEnd removes it under the
    // same owner.
    SheetsTracker::sharedController().registerSheet(_chatInvitationSheet, _sheetOwner);
}

void ContactListGroupChat::ok() {
    // Ending with 1 makes sheetDidEnd start the chat; without a shown sheet nothing happens.
    if (_chatInvitationShowing) {
        platform::Application::sharedApplication().endSheet(*_chatInvitationSheet, 1);
    }
}

void ContactListGroupChat::cancel() {
    // Ending with -1 starts no chat, but the edited text is still kept.
    if (_chatInvitationShowing) {
        platform::Application::sharedApplication().endSheet(*_chatInvitationSheet, -1);
    }
}

void ContactListGroupChat::sheetDidEnd(int returnCode) {
    // Cleared first, so a new invitation can begin from here on.
    _chatInvitationShowing = false;
    SheetsTracker::sharedController().deRegisterSheet(_chatInvitationSheet.get(), _sheetOwner);
    _chatInvitationSheet->orderOut(nullptr);
    const std::string text = _chatInvitationTextField->stringValue();
    // The text is saved whether the sheet ended with OK or Cancel.
    hub::setGroupChatInvitationMessage(text);
    // A moved-from vector is left in an unspecified state, so it is cleared to start empty for the
    // next invitation.
    const auto addresses = std::move(_chatInvitationAddresses);
    _chatInvitationAddresses.clear();
    // Only a positive code, as ok gives, starts the chat, and only when a phone service is
    // present.
    if (returnCode > 0 && _phoneService) {
        if (!_phoneService->getIMService()->newGroupChatSession(addresses, text)) {
            // The warning is kept in _shownAlert while it is shown.
            _shownAlert = warnOnMainWindow(
                QXLS("msg.imchat.group_chat.notstarted", "The group chat could not be started."),
                {});
        }
    }
}
