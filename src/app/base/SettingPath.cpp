#include "app/base/SettingPath.h"

#include "app/base/Features.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"

std::shared_ptr<SettingBlock> preferenceSettings() {
    const auto phone = currentPhone();
    return phone ? phone->getPreferenceSettings() : nullptr;
}
