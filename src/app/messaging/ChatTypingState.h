#pragma once

#include "platform/foundation/RunLoop.h"

#include <memory>

class ChatState;

// What the other party is told of the user's typing: composing while the input has text,
// paused after typingInterval without a change, active once the input is empty again.
class ChatTypingState {
public:
    static constexpr platform::TimeInterval typingInterval = 10;

    explicit ChatTypingState(std::shared_ptr<ChatState> state);
    ~ChatTypingState();
    ChatTypingState(const ChatTypingState&) = delete;
    ChatTypingState& operator=(const ChatTypingState&) = delete;

    // The input changed; `empty` when it holds nothing now.
    void inputChanged(bool empty);
    // Sent, or the chat ended: no paused comes.
    void stop();
    // The session ended: nothing more is told.
    void forget();
    bool isTyping() const { return static_cast<bool>(_timer); }

private:
    std::shared_ptr<ChatState> _state;
    std::shared_ptr<platform::Timer> _timer;
};
