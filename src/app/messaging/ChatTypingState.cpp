/*
 * Reports the user's typing to a ChatState. Each non-empty input change sends composing and
 * restarts a single-shot timer of typingInterval that sends paused; an empty input sends active at
 * once. stop cancels the pending timer, and forget also drops the state, so later input changes do
 * nothing.
 */
#include "app/messaging/ChatTypingState.h"

#include "engine/OVIMService.h"

ChatTypingState::ChatTypingState(std::shared_ptr<ChatState> state) : _state(std::move(state)) {}

ChatTypingState::~ChatTypingState() {
    stop();
}

void ChatTypingState::inputChanged(bool empty) {
    if (!_state) {
        return;
    }
    stop();
    if (empty) {
        _state->active();
        return;
    }
    _state->composing();
    // The timer holds the state weakly, so a state dropped by forget gets no paused.
    std::weak_ptr<ChatState> state = _state;
    _timer = platform::Timer::scheduledTimerWithTimeInterval(typingInterval, false,
                                                             [this, state](platform::Timer&) {
                                                                 _timer.reset();
                                                                 if (auto typing = state.lock()) {
                                                                     typing->paused();
                                                                 }
                                                             });
}

void ChatTypingState::stop() {
    if (_timer) {
        _timer->invalidate();
        _timer.reset();
    }
}

void ChatTypingState::forget() {
    stop();
    _state.reset();
}
