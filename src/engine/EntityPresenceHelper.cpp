/*
 * Tells whether a field's address is among the members the backend lists under "connectMembers",
 * comparing addresses with OVEntity::sameAddress. It answers false when the connect service is
 * missing or not connected, or when the context, backend, member list or address is missing or
 * empty.
 */
#include "engine/EntityPresenceHelper.h"

#include "engine/EngineBackend.h"
#include "engine/OVConnectService.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"

bool EntityPresenceHelper::hasConnectPresence(const OVField& field) {
    StartupService& engine = StartupService::instance();
    const auto phone = engine.phoneService();
    const auto connect = phone ? phone->getConnectService() : nullptr;
    // backend() is asked for only when a context exists.
    const auto backend = engine.context() ? engine.backend() : nullptr;
    if (!connect || !connect->isConnected() || !backend || field.valueStr().empty()) {
        return false;
    }
    const auto members = backend->configuration("connectMembers");
    const auto* list = members.array();
    if (!list) {
        return false;
    }
    for (const auto& member : *list) {
        if (const auto* address = member.string();
            address && OVEntity::sameAddress(*address, field.valueStr())) {
            return true;
        }
    }
    return false;
}
