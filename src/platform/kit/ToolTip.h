#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>

namespace platform {

class Event;
class TextField;
class View;
class Window;

// The program's tool tips: a view's toolTip() shows in a small window below the pointer once
// the pointer has rested on the view a moment. Leaving the view, a press, a key or the view's
// window going away takes it away; after a press the view shows no tip again until the pointer
// has left it. The tip's window is a pop-up that never takes the keyboard. One tip shows at a
// time; the window server hands every event it dispatches to `noteEvent`.
class ToolTips {
public:
    static constexpr TimeInterval delay = 0.8;

    static ToolTips& shared();

    // An event the window server dispatches to `window` (null: to no window that takes it).
    void noteEvent(const Event& event, Window* window);
    void windowOrderedOut(const Window& window);

    // The tip's window while a tip shows, and its text.
    Window* shownWindow() const;
    std::string shownText() const;
    // Takes the tip away and forgets the view under the pointer.
    void reset();

private:
    void hide();
    void show();
    void pointerOver(View* view, Point screenPoint);

    std::weak_ptr<View> candidate_;
    std::weak_ptr<View> suppressed_;
    std::shared_ptr<Timer> timer_;
    Point pointer_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<TextField> label_;
};

} // namespace platform
