/*
 * Shows a view's tool tip after the pointer rests on it. The tracking area reports entry and exit,
 * and entry records the pointer in screen coordinates and starts a one-shot timer of kDelay. When
 * the timer fires, show builds the borderless tip window once, sizes it to the text, places it
 * near the pointer and records it in file-wide weak pointers. Exit cancels the timer and hides the
 * recorded tip, so the static readers and hide act on whichever watcher showed it last.
 */
#include "widgets/QXToolTip.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/kit/Event.h"
#include "platform/kit/TextField.h"

#include <algorithm>
#include <cmath>

namespace {

// The tip shown now, whichever watcher shows it.
std::weak_ptr<platform::Window>& shownTip() {
    // Held weakly, so a destroyed watcher's window is not kept alive here; lock then yields null.
    static std::weak_ptr<platform::Window> shown;
    return shown;
}
std::weak_ptr<platform::TextField>& shownLabel() {
    static std::weak_ptr<platform::TextField> shown;
    return shown;
}

} // namespace

// A null view gives no watcher, since the constructor dereferences the view.
std::shared_ptr<QXToolTip> QXToolTip::attach(const std::shared_ptr<platform::View>& view) {
    return view ? std::make_shared<QXToolTip>(view) : nullptr;
}

QXToolTip::QXToolTip(const std::shared_ptr<platform::View>& view) : _view(view) {
    _area = std::make_shared<platform::TrackingArea>(
        platform::Rect(), platform::TrackingMouseEnteredAndExited |
                              platform::TrackingActiveAlways | platform::TrackingInVisibleRect,
        this);
    // The area names this object as its owner, so its events reach mouseEntered and mouseExited.
    view->addTrackingArea(_area);
}

QXToolTip::~QXToolTip() {
    // The timer's callback captures a raw this, so it must not fire after destruction.
    if (_timer)
        _timer->invalidate();
    if (_window && _window->isVisible())
        _window->orderOut(nullptr);
    if (auto view = _view.lock())
        view->removeTrackingArea(_area.get());
}

void QXToolTip::mouseEntered(const platform::Event& event) {
    // Events from any other tracking area are ignored.
    if (event.trackingArea() != _area.get())
        return;
    // Screen coordinates are needed because the tip window is placed on the screen.
    _pointer = event.window() ? event.window()->convertBaseToScreen(event.locationInWindow())
                              : event.locationInWindow();
    if (_timer)
        _timer->invalidate();
    // Entering again restarts the delay. The callback drops _timer before showing, so a later exit
    // finds no timer.
    _timer = platform::Timer::scheduledTimerWithTimeInterval(kDelay, false,
                                                             [this](platform::Timer&) {
                                                                 _timer.reset();
                                                                 show();
                                                             });
}

void QXToolTip::mouseExited(const platform::Event& event) {
    if (event.trackingArea() != _area.get())
        return;
    if (_timer) {
        _timer->invalidate();
        _timer.reset();
    }
    // This hides whichever tip is shown, even one from another watcher.
    hide();
}

void QXToolTip::show() {
    auto view = _view.lock();
    if (!view || view->toolTip().empty() || view->isHiddenOrHasHiddenAncestor() ||
        !view->window() || !view->window()->isVisible())
        return;
    // Only one tip shows at a time.
    hide();
    if (!_window) {
        _window = platform::make<platform::Window>(platform::Rect(0, 0, 10, 10),
                                                   platform::BorderlessWindowMask);
        _window->setLevel(platform::PopUpMenuWindowLevel);
        _window->setIgnoresMouseEvents(true);
        _window->setHasShadow(true);
        _window->setBackgroundColor(platform::Color(1.0, 1.0, 0.88, 1));
        _label = platform::TextField::labelWithString("", platform::Rect(0, 0, 10, 10));
        _label->setFont(platform::Font::systemFontOfSize(11));
        _window->contentView()->addSubview(_label);
    }
    _label->setStringValue(view->toolTip());
    _label->sizeToFit();
    const platform::Size text = _label->frame().size;
    // Worked example: text 50.3 by 13.2 gives a 59 by 18 window, with the label at (4, 2, 51, 14).
    const platform::Size size{std::ceil(text.width) + 8, std::ceil(text.height) + 4};
    _label->setFrame(platform::Rect(4, 2, size.width - 8, size.height - 4));
    // Below and a little right of the pointer, as tool tips go; kept on the screen.
    platform::Rect frame(_pointer.x + 2, _pointer.y - 22 - size.height, size.width, size.height);
    frame = _window->constrainFrameRect(frame, nullptr);
    _window->setFrame(frame, true);
    _window->orderFront(nullptr);
    shownTip() = _window;
    shownLabel() = _label;
}

platform::Window* QXToolTip::shownWindow() {
    auto window = shownTip().lock();
    return window && window->isVisible() ? window.get() : nullptr;
}

std::string QXToolTip::shownText() {
    auto label = shownLabel().lock();
    // Without a visible tip this returns an empty string.
    return shownWindow() && label ? label->stringValue() : std::string();
}

void QXToolTip::hide() {
    if (auto* window = shownWindow())
        window->orderOut(nullptr);
}
