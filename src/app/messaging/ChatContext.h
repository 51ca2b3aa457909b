#pragma once

#include "engine/OVIMService.h"

#include <memory>

namespace platform {
class Window;
} // namespace platform

// What a chat window's parts share: the session (nullptr once it has ended), what kind of chat
// it is, and the window. The chat window owns it and outlives its parts.
struct ChatContext {
    std::shared_ptr<IMSession> session;
    platform::Window* window = nullptr;
    bool sms = false;
    bool groupChat = false;
    // The session has ended (or had when the window opened).
    bool ended = false;
};
