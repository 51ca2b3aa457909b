#pragma once

#include <memory>

class PhoneService;

// What the user can do with a contact now, from the enabled accounts, the conversation
// service and the feature switches: call (an enabled account for calls and a free line),
// chat, text and chat in groups.
struct ContactCapabilities {
    bool canCall = false;
    bool hasIM = false;
    bool hasSMS = false;
    bool hasGroupChat = false;

    // Asked afresh of the phone's accounts; all off without a phone.
    static ContactCapabilities of(const std::shared_ptr<PhoneService>& phone);
};
