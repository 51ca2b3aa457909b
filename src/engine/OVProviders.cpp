/*
 * Keeps a provider id for each entity in one map for the whole process, keyed by the entity's
 * uniqueId. An unknown entity answers an empty id.
 */
#include "engine/OVProviders.h"

#include "engine/OVContactManager.h"

#include <map>

namespace {
// A function-local static, so the map is built on first use.
std::map<long long, std::string>& providers() {
    static std::map<long long, std::string> table;
    return table;
}
} // namespace

std::string providerIdOf(const OVEntity& entity) {
    auto it = providers().find(entity.uniqueId());
    return it == providers().end() ? std::string() : it->second;
}

void setProviderIdOf(const OVEntity& entity, std::string providerId) {
    // Setting an empty id erases the entry rather than storing "".
    if (providerId.empty())
        providers().erase(entity.uniqueId());
    else
        providers()[entity.uniqueId()] = std::move(providerId);
}
