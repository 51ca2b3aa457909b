/*
 * Gives every event handler the default of passing the event to nextResponder_, ending in
 * noResponderFor, and has a dying responder tell each window that still names it first responder.
 */
#include "platform/kit/Responder.h"

#include "platform/kit/Event.h"
#include "platform/kit/Window.h"

namespace platform {

Responder::~Responder() {
    // Moved out first, so that firstResponderGone calls, which may edit firstResponderOf_, do not
    // change the list being walked.
    const std::vector<Window*> windows = std::move(firstResponderOf_);
    for (Window* window : windows)
        window->firstResponderGone(this);
}

// Each handler forwards the same event unchanged; an override can call the base version to keep
// that default.
#define PASS_ON(name)                                                                              \
    void Responder::name(const Event& event) {                                                     \
        if (nextResponder_)                                                                        \
            nextResponder_->name(event);                                                           \
        else                                                                                       \
            noResponderFor(event);                                                                 \
    }

PASS_ON(mouseDown)
PASS_ON(mouseUp)
PASS_ON(mouseDragged)
PASS_ON(mouseMoved)
PASS_ON(mouseEntered)
PASS_ON(mouseExited)
PASS_ON(rightMouseDown)
PASS_ON(rightMouseUp)
PASS_ON(rightMouseDragged)
PASS_ON(otherMouseDown)
PASS_ON(otherMouseUp)
PASS_ON(otherMouseDragged)
PASS_ON(scrollWheel)
PASS_ON(keyDown)
PASS_ON(keyUp)
PASS_ON(flagsChanged)
PASS_ON(cursorUpdate)

#undef PASS_ON

// An unhandled key down ends here silently: a beep would tell the user nothing useful.
void Responder::noResponderFor(const Event& /*event*/) {}

} // namespace platform
