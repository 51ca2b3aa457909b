/*
 * Works out whether the desktop must open an address to answer the emergency disclaimer: the
 * accept or reject address, with the phone's URL macros filled in, is returned unless the
 * backend's "disclaimerAnswersInNetwork" switch is on, which only logs.
 */
#include "engine/DisclaimerAnswer.h"

#include "engine/EngineBackend.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Log.h"

std::optional<std::string> answerEmergencyDisclaimer(PhoneService& phone, bool accepted) {
    const std::string address = phone.resolveUrlMacros(accepted ? phone.disclaimerAcceptUrl()
                                                                : phone.disclaimerRejectUrl());
    // No address configured for this answer means nothing to open, whatever the network switch
    // says.
    if (address.empty())
        return std::nullopt;
    const auto context = phone.context();
    const auto backend = context ? context->backend() : nullptr;
    if (backend && backend->configuration("disclaimerAnswersInNetwork").boolValue()) {
        platform::Logf("Emergency service: the disclaimer answered (%@)", address);
        return std::nullopt;
    }
    return address;
}
