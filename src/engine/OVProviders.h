#pragma once

#include <string>

class OVEntity;

// The provider that brought an entity: the account's providerId ("account-<id>") for what an
// account's source (the desktop address book) keeps in the contact store, empty for the
// user's own. Kept by the engine beside the store, by the entity's identity, for the session.
std::string providerIdOf(const OVEntity& entity);
void setProviderIdOf(const OVEntity& entity, std::string providerId);
