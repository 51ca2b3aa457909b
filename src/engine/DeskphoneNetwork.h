#pragma once

#include <string>

// A network that serves desk phones, which the engine finds on its backend. Subscribing to the
// desk phone at an address routes the user's calls through it; the device's status comes back
// unasked (EngineEvents::deskphoneStatusReported): connecting, then connected, or failed when
// the address cannot be reached. Ending the subscription reports disconnecting, then
// disconnected; without a subscription there is nothing to end and nothing is reported.
class DeskphoneNetwork {
public:
    virtual ~DeskphoneNetwork() = default;
    virtual void subscribeDeskphone(const std::string& address) = 0;
    virtual void unsubscribeDeskphone() = 0;
};
