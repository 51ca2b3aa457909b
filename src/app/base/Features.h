#pragma once

#include "engine/StartupService.h"

#include <memory>
#include <string_view>

class PhoneService;

// Whether the engine offers the feature switch `name`; no when the engine has no features
// service (as a message to nil would answer).
inline bool featureOn(std::string_view name) {
    const auto features = StartupService::instance().featuresService();
    return features && features->featureAvailable(name);
}

// Whether the engine has started the signed-in session (and not yet ended it).
inline bool engineStarted() {
    return StartupService::instance().started();
}

// The running phone service; nullptr before sign-in has made one and after it is gone.
inline std::shared_ptr<PhoneService> currentPhone() {
    return StartupService::instance().phoneService();
}
