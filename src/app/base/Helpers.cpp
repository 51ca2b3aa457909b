/*
 * A process-wide helper, made once as a function-local static, that forwards keystrokes from
 * number fields to an OVNumberEntryModel and fills a menu with the choice of call account. On a
 * key press the model first takes the field's whole text, then the event's first character is
 * pressed when any of its characters is a dial key. A release does the same with the character
 * ignoring modifiers. The account menu offers "Auto Select" plus one item per call-capable
 * account, each aimed at the given target with the action "toggleAccountForCall:".
 */
#include "app/base/Helpers.h"

#include "app/base/Features.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/OVNumberEntryModel.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Event.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "support/Localization.h"

namespace {

// The twelve dial keys: digits, star and hash.
constexpr std::string_view kDialKeys = "0123456789*#";

// True when any character of the string is a dial key, not necessarily the first.
bool carriesDialKey(const std::string& characters) {
    return characters.find_first_of(kDialKeys) != std::string::npos;
}

} // namespace

Helpers& Helpers::instance() {
    static Helpers helpers;
    return helpers;
}

void Helpers::numberEntryKeyPressed(const platform::Event& event, OVNumberEntryModel& model,
                                    const std::string& value) {
    model.setNumberEntered(value);
    // The test covers all the characters, but only the first one is pressed; the cast keeps bytes
    // above 127 from turning negative. Example: "5" presses '5'.
    if (carriesDialKey(event.characters()))
        model.keyIsPressed(static_cast<unsigned char>(event.characters().front()));
}

void Helpers::numberEntryKeyReleased(const platform::Event& event, OVNumberEntryModel& model) {
    const std::string& plain = event.charactersIgnoringModifiers();
    // The dial-key test uses characters(), while the released key comes from
    // charactersIgnoringModifiers(); the empty check guards front().
    if (carriesDialKey(event.characters()) && !plain.empty())
        model.keyIsReleased(static_cast<unsigned char>(plain.front()));
}

void Helpers::accountOptions(platform::Menu& menu, platform::ActionTarget& target,
                             bool addSeparator) {
    const auto phone = currentPhone();
    // Without a phone, or with the feature off, the menu is left untouched.
    if (!phone || !featureOn("multipleSipEnabled"))
        return;
    std::vector<std::shared_ptr<OVAccount>> callers;
    for (const auto& account : phone->getAccountService()->accounts())
        if (account->isFeatureEnabled(OVAccountFeature::featureCall))
            callers.push_back(account);
    // With fewer than two call accounts there is no choice to offer, so nothing is added, not even
    // the separator.
    if (callers.size() < 2)
        return;
    if (addSeparator)
        menu.addItem(platform::MenuItem::separatorItem());
    // A null account for the call means automatic selection, which is why "Auto Select" is checked
    // exactly when this is null.
    const auto current = phone->getConversationService()->accountForCall();
    auto automatic = menu.addItemWithTitle(
        QXLS("msg.menuitem.option.multipleAccountAuto", "Auto Select"), "toggleAccountForCall:", "");
    automatic->setTarget(&target);
    automatic->setState(current ? platform::OffState : platform::OnState);
    for (const auto& account : callers) {
        auto item = menu.addItemWithTitle(
            platform::formatString(QXLS("msg.menuitem.option.callAccountName", "Use %@ for calls"),
                                   account->accountName()),
            "toggleAccountForCall:", "");
        item->setTarget(&target);
        // The account travels on the item as its represented object, so the action can tell which
        // one was chosen; "Auto Select" carries none.
        item->setRepresentedObject(
            platform::Value(std::static_pointer_cast<platform::Object>(account)));
        // Compared by pointer, so only the very account object in use is checked.
        item->setState(account == current ? platform::OnState : platform::OffState);
    }
}
