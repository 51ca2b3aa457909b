/*
 * Builds the dial button's pull-down menu from scratch each time it is about to open, validates
 * its items and runs their actions. Call, video and conference items come from feature flags, each
 * followed by an Alt alternate that sets it as the default. The instant-message item depends on
 * the entered text: it is cleaned, looked up as a contact, and instantMessageEntry decides whether
 * to use XMPP and what object the item carries. The send actions read that represented object back
 * to open a session, then clear the entered number.
 */
#include "app/base/Features.h"
#include "app/calls/CallModuleController.h"
#include "app/main_window/PrimaryModuleController.h"
#include "engine/AccountService.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/StartupService.h"
#include "platform/kit/Event.h"
#include "platform/kit/MenuItem.h"
#include "support/Localization.h"
#include "support/MenuExtensions.h"

#include <regex>

namespace {

// An account counts for messaging only when it is enabled and its IM feature is on.
bool enabledForMessages(const OVAccount& account) {
    return account.status() == OVAccount::statusEnabled &&
           account.isFeatureEnabled(OVAccount::featureIM);
}

} // namespace

// Strips only parentheses, plus, minus and spaces; e.g. "+1 (555) 123-4567" becomes "15551234567",
// while letters, dots and '@' are kept.
std::string PrimaryModuleController::cleanedNumber(std::string_view entered) {
    std::string cleaned;
    for (char c : entered)
        if (c != '(' && c != ')' && c != '+' && c != '-' && c != ' ')
            cleaned += c;
    return cleaned;
}

// With a contact, the cleaned text must match one of its fields, tried bare, then with "sip:" and
// then "jid:" prefixed. A jid field qualifies only if some enabled IM account is XMPP; a softphone
// field qualifies only if some enabled IM account is not. Any other field gives nullopt.
std::optional<PrimaryModuleController::MessageEntry> PrimaryModuleController::instantMessageEntry(
    const std::string& cleaned, const std::shared_ptr<OVEntity>& contact,
    const std::vector<std::shared_ptr<OVAccount>>& accounts) {
    if (contact) {
        bool xmpp = false, other = false;
        for (const auto& account : accounts)
            if (account && enabledForMessages(*account))
                (account->protocol() == OVAccount::XMPPprotocol ? xmpp : other) = true;
        auto field = contact->fieldForAddress(cleaned);
        if (!field)
            field = contact->fieldForAddress("sip:" + cleaned);
        if (!field)
            field = contact->fieldForAddress("jid:" + cleaned);
        if (!field)
            return std::nullopt;
        // The field itself becomes the represented object; sendInstantMessage later reads its
        // valueStr().
        const platform::Value represented(std::static_pointer_cast<platform::Object>(field));
        if (field->name() == OVField::fieldJidAddr && xmpp)
            return MessageEntry{true, represented};
        if (field->name() == OVField::fieldSoftphone && other)
            return MessageEntry{false, represented};
        return std::nullopt;
    }
    static const std::regex address(R"(^[a-zA-Z0-9_\.\-]+@[a-zA-Z0-9\-]+\.[a-zA-Z0-9\-\.]+$)");
    if (!std::regex_match(cleaned, address))
        return std::nullopt;
    // The regex guarantees an '@', so find never returns npos here.
    const std::string domain = cleaned.substr(cleaned.find('@') + 1);
    for (const auto& account : accounts)
        if (account && account->domain() == domain && account->status() == OVAccount::statusEnabled)
            return MessageEntry{account->protocol() == OVAccount::XMPPprotocol,
                                platform::Value(cleaned)};
    return std::nullopt;
}

void PrimaryModuleController::menuNeedsUpdate(platform::Menu& menu) {
    // Any other menu is left untouched.
    if (&menu != _ibDialMenu.get())
        return;
    // Items are removed and rebuilt so they match the current flags and entered text.
    OrvantaExtensions::removeAllItems(menu);
    auto add = [&](std::string title, std::string action,
                   platform::Value represented = {}) -> platform::MenuItem& {
        auto item = OrvantaExtensions::addItemWithTitle(menu, std::move(title), this,
                                                        std::move(action), "");
        item->setRepresentedObject(std::move(represented));
        return *item;
    };
    // Each set-as-default item stands in for the call before it while Alt is held.
    auto alternate = [](platform::MenuItem& item) {
        item.setAlternate(true);
        item.setKeyEquivalentModifierMask(platform::AlternateKeyMask);
    };
    // The pull-down's title item: it names the menu and never shows as a row, even when the
    // menu is rebuilt while it opens.
    menu.addItemWithTitle("", "", "")->setHidden(true);
    if (featureOn("callingEnabled")) {
        add(QXLS("msg.menuitem.call_action.audio_call", "Audio Call"), "contextAudioCall:");
        alternate(add(QXLS("msg.menuitem.call_action.audio_call_default",
                           "Set \"Audio Call\" as Default Action"),
                      "contextSetAudioCallAsDefault:"));
    }
    if (featureOn("allow_video")) {
        add(QXLS("msg.menuitem.call_action.video_call", "Video Call"), "contextVideoCall:");
        alternate(add(QXLS("msg.menuitem.call_action.video_call_default",
                           "Set \"Video Call\" as Default Action"),
                      "contextSetVideoCallAsDefault:"));
    }
    // Conference is offered only when conferencing is on and not server-based.
    if (featureOn("conferencingEnabled") && !featureOn("server_based_conference")) {
        add(QXLS("msg.menuitem.call_action.start_conference", "Start Conference Call"),
            "contextStartConferenceCall:");
        alternate(add(QXLS("msg.menuitem.call_action.conference_call_default",
                           "Set \"Conference Call\" as Default Action"),
                      "contextSetConferenceCallAsDefault:"));
    }
    // Empty when no number entry model is set.
    const std::string entered = _numberEntryModel ? _numberEntryModel->numberEntered() : "";
    if (featureOn("instantMessagingEnabled") && _phoneService) {
        const std::string cleaned = cleanedNumber(entered);
        // Only the first contact found is used; with none, the address path in instantMessageEntry
        // applies.
        const auto found = _phoneService->getContactManager()->lookup("", cleaned, "");
        const auto entry = instantMessageEntry(cleaned, found.empty() ? nullptr : found.front(),
                                               _phoneService->getAccountService()->accounts());
        if (entry && entry->viaXMPP)
            add(QXLS("msg.menuitem.call_action.imxmpp", "Send Instant Message"),
                "contextSendInstantMessageViaXMPP:", entry->represented);
        else if (entry)
            add(QXLS("msg.menuitem.call_action.im", "Send Instant Message"),
                "contextSendInstantMessage:", entry->represented);
    }
    // The SMS item carries the raw entered text, not the cleaned one.
    if (featureOn("textMessagingEnabled"))
        add(QXLS("msg.menuitem.call_action.sms", "Send Mobile Text Message (SMS)"),
            "contextSendInstantMessageViaSMS:", platform::Value(entered));
}

// Toggle actions are decided first; the call and message items depend on the call entry model and
// are disabled without one; any other action stays enabled.
std::optional<bool> PrimaryModuleController::validateMenuItem(platform::MenuItem& item) {
    if (auto toggle = validateToggle(item))
        return toggle;
    const std::string& action = item.action();
    const auto model = _callEntryModel;
    if (action == "contextAudioCall:")
        return model && model->canAudioCall();
    if (action == "contextVideoCall:")
        return model && model->canVideoCall();
    if (action == "contextStartConferenceCall:")
        return model && model->canConferenceCall();
    if (action == "contextSendInstantMessage:" || action == "contextSendInstantMessageViaXMPP:")
        return model && model->canSendIm();
    if (action == "contextSendInstantMessageViaSMS:")
        return model && model->canSendSms();
    return true;
}

// Does nothing unless the item's represented object is an account.
void PrimaryModuleController::contextCheckVoiceMail(platform::MenuItem* item) {
    if (!item)
        return;
    if (const auto account =
            std::dynamic_pointer_cast<OVAccount>(item->representedObject().object()))
        account->checkVoiceMail();
}

void PrimaryModuleController::contextAudioCall(platform::Object* /*sender*/) {
    call(0);
}

void PrimaryModuleController::contextVideoCall(platform::Object* /*sender*/) {
    call(1);
}

void PrimaryModuleController::contextStartConferenceCall(platform::Object* /*sender*/) {
    // The conference flag is set on the call module before the call is placed.
    CallModuleController::sharedController().setStartCallWithConference(true);
    call(2);
}

// The represented object is either a contact field, whose value is sent, or a plain address
// string; with anything else no session opens and the entry is kept.
void PrimaryModuleController::sendInstantMessage(platform::Object* sender, bool viaXMPP) {
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    if (!item || !_phoneService)
        return;
    const platform::Value& represented = item->representedObject();
    std::string address;
    if (auto field = std::dynamic_pointer_cast<OVField>(represented.object()))
        address = field->valueStr();
    else if (represented.isString())
        address = represented.stringValue();
    else
        return;
    _phoneService->getIMService()->newIMSession(address, viaXMPP, false);
    // The address went to the chat, as a called one goes to its call.
    if (_numberEntryModel)
        _numberEntryModel->clearNumberEntered();
}

void PrimaryModuleController::contextSendInstantMessage(platform::Object* sender) {
    sendInstantMessage(sender, false);
}

void PrimaryModuleController::contextSendInstantMessageViaXMPP(platform::Object* sender) {
    sendInstantMessage(sender, true);
}

void PrimaryModuleController::contextSendInstantMessageViaSMS(platform::Object* sender) {
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    // SMS needs the string stored when the menu was built; it opens the session with the third
    // argument true.
    if (!item || !_phoneService || !item->representedObject().isString())
        return;
    _phoneService->getIMService()->newIMSession(item->representedObject().stringValue(), false,
                                                true);
    if (_numberEntryModel)
        _numberEntryModel->clearNumberEntered();
}
