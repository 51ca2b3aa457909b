#include "app/base/SettingPath.h"

#include "engine/PhoneService.h"
#include "engine/StartupService.h"

std::shared_ptr<SettingBlock> preferenceSettings() {
    const auto phone = StartupService::instance().phoneService();
    return phone ? phone->getPreferenceSettings() : nullptr;
}
