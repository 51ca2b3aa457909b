/*
 * Passes subscribe and unsubscribe requests to the engine's deskphone network and keeps the status
 * the engine later reports through setStatus, telling delegates only when it changes. connect and
 * disconnect do nothing unless a context is present and its backend is a DeskphoneNetwork.
 */
#include "engine/OVDeskphoneService.h"

#include "engine/DeskphoneNetwork.h"
#include "engine/EngineBackend.h"
#include "engine/EngineContext.h"
#include "engine/PhoneService.h"

void OVDeskphoneService::setStatus(OVDeskphoneStatus status) {
    if (status == status_) {
        return;
    }
    status_ = status;
    notifyDelegates([&](OVDeskphoneServicePro& d) { d.ovdsStatusChanged(status); });
}

// The network reports what becomes of the request: the status changes when it does.
void OVDeskphoneService::connect() {
    // connect also needs a started context with a phone, and it skips requests while the status is
    // connecting or connected.
    const auto phone = context_ && context_->started() ? context_->phone() : nullptr;
    const auto backend = phone ? context_->backend() : nullptr;
    auto* network = dynamic_cast<DeskphoneNetwork*>(backend.get());
    if (!network || status_ == OVDeskphoneStatus::connected ||
        status_ == OVDeskphoneStatus::connecting) {
        return;
    }
    // The subscription URI is the string at preferences, devices, deskphoneSubscriptionUri.
    network->subscribeDeskphone(phone->getPreferenceSettings()
                                    ->sub("preferences")
                                    ->sub("devices")
                                    ->sub("deskphoneSubscriptionUri")
                                    ->stringSetting());
}

void OVDeskphoneService::disconnect() {
    const auto backend = context_ ? context_->backend() : nullptr;
    if (auto* network = dynamic_cast<DeskphoneNetwork*>(backend.get())) {
        network->unsubscribeDeskphone();
    }
}
