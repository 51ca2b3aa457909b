/*
 * Docks a borderless skinned window beside another QXBaseWindow and slides it out from behind that
 * window or back in. Docking registers this window as the parent's observer window, so the parent
 * keeps a strong reference to it and holds it as a child window below itself; the parent's move
 * and resize callbacks then reach displayIfNeeded here, which puts the window back at its docked
 * place. open and close run slideAnimation and track `_state`, and `_sliding` stops docking while
 * an animation moves the frame. Without a window to dock to, each override falls through to
 * QXBaseWindow.
 */
#include "widgets/QXAttachWindow.h"

#include "platform/kit/Animation.h"
#include "support/BrandText.h"

#include <algorithm>

using platform::Rect;

// The requested style is ignored. `_initSize` is read from the frame once the base exists, and it
// becomes the size each slide-out aims for.
QXAttachWindow::QXAttachWindow(const Rect& contentRect, platform::WindowStyleMask /*style*/,
                               platform::BackingStoreType backing, bool defer,
                               platform::Screen* screen)
    : QXBaseWindow(contentRect, platform::BorderlessWindowMask, backing, defer, screen),
      _initSize(frame().size) {}

QXAttachWindow::QXAttachWindow(KeepStyle, const Rect& contentRect, platform::WindowStyleMask style,
                               platform::BackingStoreType backing, bool defer,
                               platform::Screen* screen)
    : QXBaseWindow(contentRect, style, backing, defer, screen), _initSize(frame().size) {}

QXAttachWindow::~QXAttachWindow() = default;

QXBaseWindow* QXAttachWindow::attachWindow() const {
    // Null once the parent is gone, or when the docked window is not a QXBaseWindow.
    return dynamic_cast<QXBaseWindow*>(_attachWindow.lock().get());
}

// Compares raw pointers against the parent's strong references to its observer windows.
bool QXAttachWindow::isObserving(QXBaseWindow& window) const {
    const auto& observers = window.observerWindows();
    return std::any_of(observers.begin(), observers.end(),
                       [this](const auto& observer) { return observer.get() == this; });
}

// Registered once however often it opens, so that one close is enough to stop following.
void QXAttachWindow::observe(QXBaseWindow& window) {
    if (!isObserving(window))
        window.addObserverWindow(this);
}

void QXAttachWindow::stopObserving(QXBaseWindow& window) {
    window.removeObserverWindow(this);
}

void QXAttachWindow::setAttachWindow(QXBaseWindow* window) {
    // Dropping this window as an observer releases the parent's strong reference to it, so this
    // local one keeps the window alive until the method returns; open, close and slideAnimation do
    // the same.
    auto keep = sharedWindow();
    QXBaseWindow* former = attachWindow();
    // Docking again to the same window keeps the existing registration.
    if (former && former != window)
        stopObserving(*former);
    if (window) {
        // Collapsed to an empty frame until open slides it out. It follows the parent from now on,
        // but displayIfNeeded docks it only while it is open.
        setFrame(Rect(), false);
        observe(*window);
    }
    _attachWindow = window ? window->weak_from_this() : std::weak_ptr<platform::Window>();
}

void QXAttachWindow::open() {
    QXBaseWindow* parent = attachWindow();
    if (!parent)
        return;
    auto keep = sharedWindow();
    observe(*parent);
    // Only a closed window slides out, so repeated open calls do not replay the animation.
    if (_state == stateClosed)
        slideAnimation(true);
    _state = stateOpen;
}

void QXAttachWindow::close() {
    QXBaseWindow* parent = attachWindow();
    if (!parent) {
        QXBaseWindow::close();
        return;
    }
    auto keep = sharedWindow();
    stopObserving(*parent);
    // Likewise, a window that is already closed is not slid in again.
    if (_state != stateClosed)
        slideAnimation(false);
    _state = stateClosed;
}

void QXAttachWindow::orderFront(platform::Object* sender) {
    QXBaseWindow::orderFront(sender);
    if (attachWindow())
        open();
}

void QXAttachWindow::orderOut(platform::Object* sender) {
    // Attached, it is never ordered out; it stays ordered in but is slid in and collapsed.
    if (attachWindow())
        close();
    else
        QXBaseWindow::orderOut(sender);
}

bool QXAttachWindow::isVisible() const {
    // The collapsed window is still ordered in, so the open state decides visibility.
    if (attachWindow())
        return _state == stateOpen;
    return QXBaseWindow::isVisible();
}

// A slide moves the window itself; docking it meanwhile would undo every step.
void QXAttachWindow::displayIfNeeded() {
    QXBaseWindow* parent = attachWindow();
    if (parent && _state == stateOpen && !_sliding) {
        const Rect p = parent->frame();
        const Rect f = frame();
        // Example: parent minX 100, maxX 500, maxY 700; frame 200×300; offset (5, 10). Docked
        // right, x = 505; docked left, x = 100 − 200 + 5 = −95. In both cases y = 700 − 300 − 10 =
        // 390, so the tops line up, less offset.y.
        const double x = _attachToLeft ? p.minX() - f.width() + _offset.x : p.maxX() + _offset.x;
        const double y = p.maxY() - f.height() - _offset.y;
        setFrame(Rect(x, y, f.width(), f.height()), false);
    }
    QXBaseWindow::displayIfNeeded();
}

void QXAttachWindow::slideAnimation(bool out) {
    QXBaseWindow* parent = attachWindow();
    if (!parent)
        return;
    const Rect p = parent->frame();
    Rect start;
    Rect end;
    if (out) {
        // Beside a window that has no size yet (one never shown), the window comes out at its
        // own size rather than at none.
        const bool sized = p.width() > 0 && p.height() > 0;
        // Example: an initial size of 300×400 beside a 500×350 parent comes out as 300×350.
        const double w = sized ? std::min(_initSize.width, p.width()) : _initSize.width;
        const double h = sized ? std::min(_initSize.height, p.height()) : _initSize.height;
        // The slide starts tucked inside the parent's edge and ends at the docked x. Only x
        // changes.
        start = Rect(_attachToLeft ? p.minX() : p.maxX() - w, p.maxY() - h - _offset.y, w, h);
        end = start;
        end.origin.x = _attachToLeft ? p.minX() - w + _offset.x : p.maxX() + _offset.x;
    } else {
        start = frame();
        // Shrinks to 10 points less than the parent, so it stays hidden behind the parent while
        // moving in to the parent's edge.
        const double w = std::min(start.width(), p.width() - 10);
        const double h = std::min(start.height(), p.height() - 10);
        end = Rect(_attachToLeft ? p.minX() + _offset.x : p.maxX() - w, start.minY(), w, h);
    }

    auto keep = sharedWindow();
    platform::ViewAnimationTarget target;
    target.window = this;
    target.startFrame = start;
    target.endFrame = end;
    auto animation = std::make_shared<platform::ViewAnimation>(
        std::vector<platform::ViewAnimationTarget>{target});
    animation->setDuration(slideDuration);
    animation->setAnimationCurve(platform::AnimationCurve::EaseIn);
    animation->setAnimationBlockingMode(platform::AnimationBlockingMode::Blocking);
    // The blocking animation runs the main loop, and displayIfNeeded calls made meanwhile must not
    // dock the window.
    _sliding = true;
    animation->startAnimation();
    _sliding = false;

    // setContentSize clamps the final size through the base window's resize limits.
    if (out)
        setContentSize(end.size);
    else
        setFrame(Rect(), false);
}

void QXAttachWindow::setAttachmentFromBrandSection(const platform::Value& section) {
    // Farther than any screen reaches.
    constexpr double far = 10000;
    setOffset({brandNumber(section, "attachOffset.x", 0, -far, far),
               brandNumber(section, "attachOffset.y", 0, -far, far)});
    const std::string* position = section["attachPosition"].string();
    // A missing value, or any value other than "left", docks to the right.
    setAttachToLeft(position && *position == "left");
}
