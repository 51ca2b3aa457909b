/*
 * Both functions look up the running phone and answer nullptr without one. The tab address prefers
 * the user's own non-empty setting and otherwise makes the shared preference.
 */
#include "app/base/SettingPath.h"

#include "app/base/Features.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"

std::shared_ptr<SettingBlock> preferenceSettings() {
    const auto phone = currentPhone();
    return phone ? phone->getPreferenceSettings() : nullptr;
}

std::shared_ptr<SettingBlock> webTabAddressSetting(int number) {
    const auto phone = currentPhone();
    if (!phone)
        return nullptr;
    const std::string key = "url" + std::to_string(number);
    const auto user = phone->getUserSettings();
    const auto group = user ? user->existingSub("webBrowser") : nullptr;
    // A user block that exists but holds an empty string falls through to the shared preference,
    // so a cleared user address does not hide the shared one.
    if (auto own = group ? group->existingSub(key) : nullptr; own && !own->stringSetting().empty())
        return own;
    // make creates whatever blocks of "preferences/webBrowser/urlN" are missing, so a tab that was
    // never written still gets a block to write to.
    return SettingBranch::preferences("webBrowser", key).make(phone->getPreferenceSettings());
}
