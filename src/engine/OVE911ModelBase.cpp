/*
 * Formats an address on one line and reaches the session's emergency-address service and its
 * network delays, answering nullptr or 0 when the engine is not running.
 */
#include "engine/OVE911ModelBase.h"

#include "engine/PhoneService.h"
#include "engine/StartupService.h"

std::string OVE911Address::addressString() const {
    std::string line = fields_.address1;
    // Empty parts are skipped along with their separator: "1 Main", "", "Town", "CA", "90000"
    // gives "1 Main, Town, CA 90000".
    for (const std::string* part : {&fields_.address2, &fields_.community}) {
        if (!part->empty())
            line += (line.empty() ? "" : ", ") + *part;
    }
    std::string region = fields_.state;
    if (!fields_.postalCode.empty())
        region += (region.empty() ? "" : " ") + fields_.postalCode;
    if (!region.empty())
        line += (line.empty() ? "" : ", ") + region;
    return line;
}

std::shared_ptr<E911Service> OVE911ModelBase::service() {
    const auto phone = StartupService::instance().phoneService();
    return phone ? phone->getE911Service() : nullptr;
}

double OVE911ModelBase::latency(std::string_view step) {
    const auto engine = service();
    const auto network = engine ? engine->backend() : nullptr;
    return network ? network->latency(step) : 0;
}
