#pragma once

#include "platform/foundation/RunLoop.h"

#include <memory>

namespace platform {
class Window;
} // namespace platform

// How a chat window tells the user of a new message: the new-message tone (for the first
// message of a session, or while the window is not key, when the sound settings allow it),
// one Dock badge while the window is not key (however many messages come; it goes once the
// window is key or closes), the application's attention, and a miniaturised window brought
// back (behind the chat the user types in).
class ChatNewMessageAlerts {
public:
    static constexpr platform::TimeInterval unreadCheckInterval = 0.5;

    explicit ChatNewMessageAlerts(platform::Window& window);
    ~ChatNewMessageAlerts();
    ChatNewMessageAlerts(const ChatNewMessageAlerts&) = delete;
    ChatNewMessageAlerts& operator=(const ChatNewMessageAlerts&) = delete;

    void messageReceived(bool firstOne);
    // The window became key or closes: the badge goes.
    void stop();
    bool isBadgeShown() const { return static_cast<bool>(_unreadTimer); }

private:
    void startUnreadTimer();

    platform::Window& _window;
    std::shared_ptr<platform::Timer> _unreadTimer;
};
