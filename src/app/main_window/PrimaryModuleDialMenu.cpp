/*
 * Builds and runs the dial button's pull-down menu. setButton makes a fresh menu with the owning
 * module as its delegate and the button's target, and style later attaches that menu to the
 * button. Each time the menu opens, rebuild refills it with the call kinds the features allow and
 * the message items for the typed text, and validate enables each item from the call entry's
 * model. Every item sends its action string to the owner, which calls back here. The default call
 * kind indexes kCallKinds, titles the button and is written to the phone's preference settings,
 * from which restoreDefault reads it back.
 */
#include "app/main_window/PrimaryModuleDialMenu.h"

#include "app/base/Features.h"
#include "app/base/SettingPath.h"
#include "app/calls/CallModuleController.h"
#include "app/main_window/PrimaryModuleCallEntry.h"
#include "app/main_window/PrimaryModuleController.h"
#include "engine/AccountService.h"
#include "engine/DialPlanService.h"
#include "engine/DialString.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/Event.h"
#include "platform/kit/MenuItem.h"
#include "support/BrandText.h"
#include "support/Localization.h"
#include "support/MenuExtensions.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXGradient.h"

#include <algorithm>
#include <regex>

namespace {

// The old yes-or-no video default; convertOldDefault removes it once it has been turned into a
// call action.
constexpr std::string_view kVideoCallAsDefaultKey = "mainPhone.videoCallAsDefault";

// A kind of call as the dial button and its menu offer it: the button's title while it is the
// default, the menu's item placing it and the item making it the default.
struct CallKind {
    const char* buttonKey;
    const char* buttonTitle;
    const char* callKey;
    const char* callTitle;
    const char* callAction;
    const char* defaultKey;
    const char* defaultTitle;
    const char* defaultAction;
};

// Indexed by the call method, 0 audio, 1 video, 2 conference; addCallKind and setDefaultCallAction
// index it directly, so the order must match. The audio button reads "Call" while its menu item
// reads "Audio Call".
constexpr CallKind kCallKinds[] = {
    {"msg.menuitem.call_action.call", "Call", "msg.menuitem.call_action.audio_call", "Audio Call",
     "contextAudioCall:", "msg.menuitem.call_action.audio_call_default",
     "Set \"Audio Call\" as Default Action", "contextSetAudioCallAsDefault:"},
    {"msg.menuitem.call_action.video_call", "Video Call", "msg.menuitem.call_action.video_call",
     "Video Call", "contextVideoCall:", "msg.menuitem.call_action.video_call_default",
     "Set \"Video Call\" as Default Action", "contextSetVideoCallAsDefault:"},
    {"msg.menuitem.call_action.conference_call", "Conference Call",
     "msg.menuitem.call_action.start_conference", "Start Conference Call",
     "contextStartConferenceCall:", "msg.menuitem.call_action.conference_call_default",
     "Set \"Conference Call\" as Default Action", "contextSetConferenceCallAsDefault:"},
};

// An account counts toward offering instant messages only when it is enabled and has its IM
// feature on.
bool enabledForMessages(const OVAccount& account) {
    return account.status() == OVAccount::statusEnabled &&
           account.isFeatureEnabled(OVAccount::featureIM);
}

} // namespace

// The button and menu are shared and may be held elsewhere, so their target and delegate are
// cleared and they send nothing more to the owner once this object is gone.
PrimaryModuleDialMenu::~PrimaryModuleDialMenu() {
    if (_button)
        _button->setTarget(nullptr);
    if (_menu)
        _menu->setDelegate(nullptr);
}

void PrimaryModuleDialMenu::setButton(std::shared_ptr<QXBezierComboButton> button) {
    _button = std::move(button);
    // Each call replaces the menu; it reaches the button only in style, so style must follow
    // setButton.
    _menu = std::make_shared<platform::Menu>();
    _menu->setDelegate(&_owner);
    // The pull-down's title item: a menu with no item does not open, and the rest of the menu
    // is built as it opens.
    OrvantaExtensions::addItemWithTitle(*_menu, "", nullptr, "", "");
    _button->setTarget(&_owner);
    // A click on the button's body calls with the owner's "callParticipant:"; the pull-down's
    // items carry their own actions.
    _button->setAction("callParticipant:");
}

void PrimaryModuleDialMenu::style(const platform::Value& brand) {
    if (!_button)
        return;
    // The brand section's values are strings parsed into gradients and colours. The title is reset
    // to "Call" here, so restoreDefault must come after style for the button to show a video or
    // conference default.
    _button->setNormalGradient(QXGradient::gradientFromString(brand["DialButtonGradient"].string()));
    _button->setPressedGradient(
        QXGradient::gradientFromString(brand["DialButtonGradientPressed"].string()));
    _button->setBorderColor(colorWithRGBAfromString(brand["DialButtonBorderColor"].string()));
    _button->setFontColor(colorWithRGBAfromString(brand["DialButtonFontColor"].string()));
    _button->setMenu(_menu);
    _button->setTitle(QXLS("msg.menuitem.call_action.call", "Call"));
}

void PrimaryModuleDialMenu::cancelTracking() {
    if (_menu)
        _menu->cancelTracking();
}

platform::MenuItem& PrimaryModuleDialMenu::addItem(platform::Menu& menu, std::string title,
                                                   std::string action,
                                                   platform::Value represented) {
    // Every item targets the owner with the given action string and no key equivalent; the
    // represented object is the payload its handler reads back.
    auto item =
        OrvantaExtensions::addItemWithTitle(menu, std::move(title), &_owner, std::move(action), "");
    item->setRepresentedObject(std::move(represented));
    return *item;
}

// The item placing the kind of call, and the one making it the default, which stands in for it
// while Alt is held.
void PrimaryModuleDialMenu::addCallKind(platform::Menu& menu, std::string_view feature, int kind) {
    // A feature that is off drops both the call item and its default-making alternate.
    if (!featureOn(feature))
        return;
    const CallKind& offered = kCallKinds[kind];
    addItem(menu, QXLS(offered.callKey, offered.callTitle), offered.callAction);
    auto& makeDefault =
        addItem(menu, QXLS(offered.defaultKey, offered.defaultTitle), offered.defaultAction);
    // An alternate with the Alt mask replaces the item just before it while Alt is held, so it
    // must be added right after its call item.
    makeDefault.setAlternate(true);
    makeDefault.setKeyEquivalentModifierMask(platform::AlternateKeyMask);
}

void PrimaryModuleDialMenu::rebuild(platform::Menu& menu) {
    // The owner is delegate of other menus too; only this menu is rebuilt here.
    if (&menu != _menu.get())
        return;
    OrvantaExtensions::removeAllItems(menu);
    // The pull-down's title item: it names the menu and never shows as a row, even when the
    // menu is rebuilt while it opens.
    menu.addItemWithTitle("", "", "")->setHidden(true);
    addCallKind(menu, "callingEnabled", 0);
    addCallKind(menu, "allow_video", 1);
    // With server-based conferencing on, no conference kind is offered, whatever
    // conferencingEnabled says.
    if (!featureOn("server_based_conference"))
        addCallKind(menu, "conferencingEnabled", 2);
    addMessageItems(menu);
}

// The instant message for what was typed, when an account takes it, and the text message.
void PrimaryModuleDialMenu::addMessageItems(platform::Menu& menu) {
    const std::string entered = _entry.entered();
    const auto& phone = _entry.phone();
    if (featureOn("instantMessagingEnabled") && phone) {
        // For example, "+1 (555) 123-4567" becomes "15551234567".
        std::string cleaned = cleanedNumber(entered);
        // A bare name is the user the dial plan completes it to, as Call places it.
        if (DialString(cleaned).kind() == DialString::Kind::name)
            if (std::string completed = phone->getDialPlanService()->dialString(cleaned);
                completed.starts_with("sip:"))
                cleaned = completed.substr(4);
        // Only the first contact found is considered.
        const auto found = phone->getContactManager()->lookup("", cleaned, "");
        const auto entry = instantMessageEntry(cleaned, found.empty() ? nullptr : found.front(),
                                               phone->getAccountService()->accounts());
        if (entry && entry->viaXMPP)
            addItem(menu, QXLS("msg.menuitem.call_action.imxmpp", "Send Instant Message"),
                    "contextSendInstantMessageViaXMPP:", entry->represented);
        else if (entry)
            addItem(menu, QXLS("msg.menuitem.call_action.im", "Send Instant Message"),
                    "contextSendInstantMessage:", entry->represented);
    }
    // The SMS item carries the text as typed, not the cleaned number.
    if (featureOn("textMessagingEnabled"))
        addItem(menu, QXLS("msg.menuitem.call_action.sms", "Send Mobile Text Message (SMS)"),
                "contextSendInstantMessageViaSMS:", platform::Value(entered));
}

bool PrimaryModuleDialMenu::validate(const platform::MenuItem& item) const {
    const std::string& action = item.action();
    const auto& model = _entry.callEntryModel();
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
    // Items not listed, the default-making alternates and the hidden title among them, are always
    // enabled.
    return true;
}

std::shared_ptr<SettingBlock> PrimaryModuleDialMenu::defaultCallActionSetting() const {
    // The entry's phone is preferred and currentPhone is the fallback; with neither there is no
    // setting and the default lives only in memory.
    const auto phone = _entry.phone() ? _entry.phone() : currentPhone();
    if (!phone)
        return nullptr;
    return setting_paths::defaultCallAction.make(phone->getPreferenceSettings());
}

void PrimaryModuleDialMenu::setDefaultCallAction(int value) {
    // The clamp keeps the table index in range: -1 titles the button for audio and 7 for
    // conference.
    const CallKind& kind = kCallKinds[std::clamp(value, 0, 2)];
    if (_button)
        _button->setTitle(QXLS(kind.buttonKey, kind.buttonTitle));
    _defaultCallMethod = value;
    if (auto setting = defaultCallActionSetting())
        setting->setLongSetting(value, true);
}

void PrimaryModuleDialMenu::restoreDefault() {
    const auto setting = defaultCallActionSetting();
    // With no setting, audio; a stored 4 becomes conference (2).
    const long stored = setting ? setting->longSetting() : 0;
    // Anything but audio or video is a conference.
    setDefaultCallAction(stored == 0 || stored == 1 ? static_cast<int>(stored) : 2);
}

void PrimaryModuleDialMenu::convertOldDefault() {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // A stored true converts to video (1) and false to audio (0); removing the key afterwards
    // makes the conversion happen once.
    const platform::Value& old = defaults.objectForKey(kVideoCallAsDefaultKey);
    if (old.isNull())
        return;
    setDefaultCallAction(old.boolValue() ? 1 : 0);
    defaults.removeObjectForKey(kVideoCallAsDefaultKey);
}

void PrimaryModuleDialMenu::callWithDefault() {
    _entry.call(_defaultCallMethod);
}

void PrimaryModuleDialMenu::startConferenceCall() {
    // The shared call controller is told to start with a conference before the entry places the
    // conference call.
    CallModuleController::sharedController().setStartCallWithConference(true);
    _entry.call(2);
}

void PrimaryModuleDialMenu::checkVoiceMail(platform::MenuItem* item) {
    if (!item)
        return;
    // Items whose represented object is not an account do nothing.
    if (const auto account =
            std::dynamic_pointer_cast<OVAccount>(item->representedObject().object()))
        account->checkVoiceMail();
}

void PrimaryModuleDialMenu::sendInstantMessage(platform::Object* sender, bool viaXMPP) {
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    const auto& phone = _entry.phone();
    if (!item || !phone)
        return;
    const platform::Value& represented = item->representedObject();
    std::string address;
    // A contact's field gives its stored value; a plain string is the address matched by domain;
    // anything else opens no session.
    if (auto field = std::dynamic_pointer_cast<OVField>(represented.object()))
        address = field->valueStr();
    else if (represented.isString())
        address = represented.stringValue();
    else
        return;
    // The third argument is false here and true on the SMS path below.
    phone->getIMService()->newIMSession(address, viaXMPP, false);
    // The address went to the chat, as a called one goes to its call.
    _entry.clearEntered();
}

void PrimaryModuleDialMenu::sendTextMessage(platform::Object* sender) {
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    const auto& phone = _entry.phone();
    if (!item || !phone || !item->representedObject().isString())
        return;
    phone->getIMService()->newIMSession(item->representedObject().stringValue(), false, true);
    _entry.clearEntered();
}

std::string PrimaryModuleDialMenu::cleanedNumber(std::string_view entered) {
    std::string cleaned;
    for (char c : entered)
        if (c != '(' && c != ')' && c != '+' && c != '-' && c != ' ')
            cleaned += c;
    return cleaned;
}

std::optional<PrimaryModuleDialMenu::MessageEntry> PrimaryModuleDialMenu::instantMessageEntry(
    const std::string& cleaned, const std::shared_ptr<OVEntity>& contact,
    const std::vector<std::shared_ptr<OVAccount>>& accounts) {
    if (contact) {
        // These record which kinds of enabled, IM-capable account exist: XMPP or any other
        // protocol.
        bool xmpp = false, other = false;
        for (const auto& account : accounts)
            if (account && enabledForMessages(*account))
                (account->protocol() == OVAccount::XMPPprotocol ? xmpp : other) = true;
        // The address is tried as given, then with a "sip:" prefix, then with a "jid:" prefix.
        auto field = contact->fieldForAddress(cleaned);
        if (!field)
            field = contact->fieldForAddress("sip:" + cleaned);
        if (!field)
            field = contact->fieldForAddress("jid:" + cleaned);
        if (!field)
            return std::nullopt;
        const platform::Value represented(std::static_pointer_cast<platform::Object>(field));
        // A JID field needs an XMPP account, a softphone field a non-XMPP one; any other field
        // offers nothing.
        if (field->name() == OVField::fieldJidAddr && xmpp)
            return MessageEntry{true, represented};
        if (field->name() == OVField::fieldSoftphone && other)
            return MessageEntry{false, represented};
        return std::nullopt;
    }
    static const std::regex address(R"(^[a-zA-Z0-9_\.\-]+@[a-zA-Z0-9\-]+\.[a-zA-Z0-9\-\.]+$)");
    if (!std::regex_match(cleaned, address))
        return std::nullopt;
    // Neither class in the pattern allows "@", so the domain is everything after the single "@".
    const std::string domain = cleaned.substr(cleaned.find('@') + 1);
    // The first enabled account with that domain decides the route; this path checks only the
    // account's status, not its IM feature.
    for (const auto& account : accounts)
        if (account && account->domain() == domain && account->status() == OVAccount::statusEnabled)
            return MessageEntry{account->protocol() == OVAccount::XMPPprotocol,
                                platform::Value(cleaned)};
    return std::nullopt;
}
