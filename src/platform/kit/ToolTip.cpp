#include "platform/kit/ToolTip.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/kit/Event.h"
#include "platform/kit/Screen.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The view under the point that has a tip, itself or the nearest of its superviews.
View* viewWithTipAt(Window& window, Point location) {
    View* root = window.rootView();
    View* view = root ? root->hitTest(location) : nullptr;
    while (view && view->toolTip().empty())
        view = view->superview();
    return view;
}

} // namespace

ToolTips& ToolTips::shared() {
    // Never destroyed: windows may still go away while the program exits.
    static auto* tips = new ToolTips;
    return *tips;
}

void ToolTips::noteEvent(const Event& event, Window* window) {
    if (window && window == window_.get())
        return;
    switch (event.type()) {
    case EventType::MouseMoved:
        if (!window || !window->isVisible()) {
            pointerOver(nullptr, {});
            return;
        }
        pointerOver(viewWithTipAt(*window, event.locationInWindow()),
                    window->convertBaseToScreen(event.locationInWindow()));
        return;
    case EventType::MouseExited:
        // The pointer left the window (a tracking area's own exit names its area).
        if (!event.trackingArea())
            pointerOver(nullptr, {});
        return;
    case EventType::LeftMouseDown:
    case EventType::RightMouseDown:
    case EventType::OtherMouseDown:
    case EventType::KeyDown:
    case EventType::ScrollWheel:
        // No tip for the view until the pointer leaves it.
        suppressed_ = candidate_;
        hide();
        return;
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
    case EventType::OtherMouseDragged:
        hide();
        return;
    default:
        return;
    }
}

void ToolTips::pointerOver(View* view, Point screenPoint) {
    auto current = candidate_.lock();
    if (view && view == current.get()) {
        // Resting on the same view: the tip goes where the pointer stops.
        if (timer_)
            pointer_ = screenPoint;
        return;
    }
    hide();
    candidate_ = view ? view->weak_from_this() : std::weak_ptr<View>();
    if (suppressed_.lock().get() != view)
        suppressed_.reset();
    if (!view || suppressed_.lock())
        return;
    pointer_ = screenPoint;
    timer_ = Timer::scheduledTimerWithTimeInterval(delay, false, [this](Timer&) {
        timer_.reset();
        show();
    });
}

void ToolTips::windowOrderedOut(const Window& window) {
    auto view = candidate_.lock();
    if (&window == window_.get() || !view || view->window() != &window)
        return;
    candidate_.reset();
    hide();
}

void ToolTips::show() {
    auto view = candidate_.lock();
    Window* owner = view ? view->window() : nullptr;
    if (!view || view->toolTip().empty() || view->isHiddenOrHasHiddenAncestor() || !owner ||
        !owner->isVisible())
        return;
    if (!window_) {
        // A borderless window above the normal ones: a pop-up that never takes the keyboard.
        window_ = make<Window>(Rect(0, 0, 10, 10), BorderlessWindowMask);
        window_->setLevel(StatusWindowLevel);
        window_->setIgnoresMouseEvents(true);
        window_->setHasShadow(true);
        window_->setReleasedWhenClosed(false);
        window_->setBackgroundColor(Color(1.0, 1.0, 0.88, 1));
        label_ = TextField::labelWithString("", Rect(0, 0, 10, 10));
        label_->setFont(Font::toolTipsFontOfSize(Font::toolTipsFontSize()));
        window_->contentView()->addSubview(label_);
    }
    label_->setStringValue(view->toolTip());
    label_->sizeToFit();
    const Size text = label_->frame().size;
    const Size size{std::ceil(text.width) + 8, std::ceil(text.height) + 4};
    window_->contentView()->setFrame(Rect(0, 0, size.width, size.height));
    label_->setFrame(Rect(4, 2, size.width - 8, size.height - 4));
    // Below and a little right of the pointer, as tool tips go; above it where the screen ends,
    // never under the pointer itself.
    Rect frame(pointer_.x + 2, pointer_.y - 22 - size.height, size.width, size.height);
    if (const Screen* screen = owner->screen() ? owner->screen() : Screen::mainScreen()) {
        const Rect visible = screen->visibleFrame();
        if (frame.minY() < visible.minY())
            frame.origin.y = pointer_.y + 12;
        frame.origin.x = std::clamp(frame.minX(), visible.minX(),
                                    std::max(visible.minX(), visible.maxX() - size.width));
    }
    window_->setFrame(frame, true);
    window_->orderFront(nullptr);
}

void ToolTips::hide() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (window_ && window_->isVisible())
        window_->orderOut(nullptr);
}

Window* ToolTips::shownWindow() const {
    return window_ && window_->isVisible() ? window_.get() : nullptr;
}

std::string ToolTips::shownText() const {
    return shownWindow() && label_ ? label_->stringValue() : std::string();
}

void ToolTips::reset() {
    hide();
    candidate_.reset();
    suppressed_.reset();
    window_.reset();
    label_.reset();
}

} // namespace platform
