#pragma once

class OVField;

// What the engine knows of an address beyond the contact store.
class EntityPresenceHelper {
public:
    // Whether the address of the field belongs to a member of the hosted calling service, as
    // the service reports its members while the user is connected to it (never otherwise).
    static bool hasConnectPresence(const OVField& field);
};
