#include "platform/kit/Window.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Cursor.h"
#include "platform/kit/DirtyRegion.h"
#include "platform/kit/Screen.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolTip.h"
#include "platform/kit/WindowServer.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <typeindex>

namespace platform {

namespace {

int nextWindowNumber = 1;

// The first text field one can type in, in reading order.
View* firstTextFieldInReadingOrder(View* root);

// The keypad's Enter presses what Return presses.
Event returnKeyEvent(const Event& event) {
    return Event::keyEvent(EventType::KeyDown, "\r", event.modifierFlags() & ~NumericPadKeyMask,
                           event.window());
}

Window::FieldEditorFactory& fieldEditorFactory() {
    static Window::FieldEditorFactory factory;
    return factory;
}

void post(std::string_view name, Window* window) {
    NotificationCenter::defaultCenter().postNotificationName(name, window);
}

template <class F> void forEachView(View* view, F f) {
    if (!view)
        return;
    f(*view);
    auto subviews = view->subviews();
    for (const auto& sub : subviews)
        forEachView(sub.get(), f);
}

Rect interpolate(const Rect& a, const Rect& b, double t) {
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return {mix(a.minX(), b.minX()), mix(a.minY(), b.minY()), mix(a.width(), b.width()),
            mix(a.height(), b.height())};
}

// The smallest rectangle of whole device pixels holding `rect`.
Rect onWholePixels(const Rect& rect, double scale) {
    const Rect pixels =
        Rect(rect.minX() * scale, rect.minY() * scale, rect.width() * scale, rect.height() * scale)
            .integral();
    return {pixels.minX() / scale, pixels.minY() / scale, pixels.width() / scale,
            pixels.height() / scale};
}

bool isActive(const TrackingArea& area, const Window& window) {
    const TrackingAreaOptions o = area.options();
    if (o & (TrackingActiveAlways | TrackingActiveInActiveApp))
        return true;
    if (o & TrackingActiveInKeyWindow)
        return window.isKeyWindow();
    if (o & TrackingActiveWhenFirstResponder)
        return window.isKeyWindow() && window.firstResponder() == area.view();
    return false;
}

} // namespace

struct Window::Impl {
    std::unique_ptr<GraphicsContext> store;
    DirtyRegion dirty;
    std::weak_ptr<View> mouseDownView[3];
    std::weak_ptr<View> initialFirstResponder;
    std::shared_ptr<View> fieldEditor;
    // The editors of fields that edit in one of their own kind, by the field's class.
    std::map<std::type_index, std::shared_ptr<View>> ownFieldEditors;
    std::map<Window*, WindowOrderingMode> childPlaces;
    std::set<Window*> hiddenWithParent;
    bool trackingDirty = true;
    bool cursorRectsDirty = true;
    bool animating = false;
    Rect userFrame;
    // Where the focus ring was last drawn.
    Rect focusRing;

    // Draws each part, then shows them at once.
    static void displayParts(Window& window, std::vector<Rect> parts);
};

Window::Window(const Rect& contentRect, WindowStyleMask style, BackingStoreType /*backing*/,
               bool /*defer*/, Screen* /*screen*/)
    : impl_(std::make_unique<Impl>()), windowNumber_(nextWindowNumber++), styleMask_(style),
      frame_(contentRect) {
    setFirstResponderPointer(this);
    rootView_ = std::make_shared<View>(Rect({}, frame_.size));
    rootView_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    rootView_->setNextResponder(this);
    rootView_->setWindow(this);
    WindowServer::shared().registerWindow(this);
    if (ScreenBackend* backend = screenBackend())
        backend->windowCreated(*this);
}

Window::~Window() {
    setFirstResponderPointer(nullptr);
    if (ScreenBackend* backend = screenBackend())
        backend->windowDestroyed(*this);
    WindowServer::shared().unregisterWindow(this);
    if (parentWindow_)
        parentWindow_->removeChildWindow(this);
    for (Window* child : std::vector<Window*>(childWindows_))
        removeChildWindow(child);
    if (rootView_) {
        rootView_->setWindow(nullptr);
        if (rootView_->nextResponder() == this)
            rootView_->setNextResponder(nullptr);
    }
}

Window* Window::windowWithNumber(int windowNumber) {
    return WindowServer::shared().windowWithNumber(windowNumber);
}

std::shared_ptr<Window> Window::sharedWindow() {
    return weak_from_this().lock();
}

void Window::setStyleMask(WindowStyleMask style) {
    styleMask_ = style;
    if (ScreenBackend* backend = screenBackend())
        backend->windowPropertiesChanged(*this);
}

void Window::setTitle(std::string title) {
    title_ = std::move(title);
    if (ScreenBackend* backend = screenBackend())
        backend->windowPropertiesChanged(*this);
}

void Window::setFrame(const Rect& proposed, bool display, bool animate) {
    const Rect frame = isVisible() && (styleMask_ & TitledWindowMask)
                           ? constrainFrameRect(proposed, nullptr)
                           : proposed;
    if (animate && isVisible()) {
        const TimeInterval duration = animationResizeTime(frame);
        if (duration > 0 && !impl_->animating) {
            runFrameAnimation(frame, display, duration);
            return;
        }
    }
    applyFrame(frame, display, false);
}

// The default pace of an animated resize: 0.2 s for every 150 points the size changes by.
TimeInterval Window::animationResizeTime(const Rect& newFrame) const {
    return (std::abs(newFrame.width() - frame_.width()) +
            std::abs(newFrame.height() - frame_.height())) /
           150.0 * 0.2;
}

bool Window::isAnimatingFrame() const {
    return impl_->animating;
}

// An animated frame change blocks its caller: it runs the main loop in the
// event-tracking mode until the frame arrives, so a manual clock moves by the duration.
void Window::runFrameAnimation(const Rect& frame, bool display, TimeInterval duration) {
    auto keep = sharedWindow();
    RunLoop& loop = RunLoop::main();
    const Rect start = frame_;
    const TimeInterval began = loop.now();
    const TimeInterval end = began + duration;
    bool done = false;
    impl_->animating = true;
    std::shared_ptr<Timer> timer;
    // Steps come every 1/60 s, and the last one exactly when the duration is over.
    std::function<void()> schedule = [&] {
        const TimeInterval next = std::min(loop.now() + 1.0 / 60.0, end);
        timer = Timer::timerWithTimeInterval(next - loop.now(), false, [&](Timer&) {
            const double t = loop.now() >= end - 1e-9
                                 ? 1.0
                                 : std::clamp((loop.now() - began) / duration, 0.0, 1.0);
            applyFrame(t >= 1.0 ? frame : interpolate(start, frame, t), display, false);
            if (t >= 1.0)
                done = true;
            else
                schedule();
        });
        loop.addTimer(timer, {EventTrackingRunLoopMode, DefaultRunLoopMode, ModalPanelRunLoopMode});
    };
    schedule();
    loop.runUntil([&done] { return done; }, duration + 1.0, EventTrackingRunLoopMode);
    if (timer)
        timer->invalidate();
    impl_->animating = false;
    if (!done)
        applyFrame(frame, display, false);
}

// A resize only marks the window for drawing, with or without `display`: it paints on the
// loop's next pass, once, however many times its size changed before then.
void Window::applyFrame(const Rect& frame, bool /*display*/, bool fromScreen) {
    const Rect old = frame_;
    if (old == frame)
        return;
    frame_ = frame;
    const bool moved = old.origin != frame.origin;
    const bool resized = old.size != frame.size;
    if (moved) {
        const double dx = frame.minX() - old.minX();
        const double dy = frame.minY() - old.minY();
        for (Window* child : std::vector<Window*>(childWindows_))
            if (child != attachedSheet_)
                child->applyFrame(child->frame().offsetBy(dx, dy), false, false);
    }
    // The sheet hangs from the top edge, centred: it follows the edge and the middle, and stays
    // put when the window grows or shrinks below it (a band of the window going away).
    if (attachedSheet_ && (moved || resized) &&
        std::find(childWindows_.begin(), childWindows_.end(), attachedSheet_) !=
            childWindows_.end()) {
        const double dx = std::round(frame.midX() - old.midX());
        const double dy = frame.maxY() - old.maxY();
        if (dx != 0 || dy != 0)
            attachedSheet_->applyFrame(attachedSheet_->frame().offsetBy(dx, dy), false, false);
    }
    if (resized) {
        if (old.height() != frame.height())
            WindowServer::shared().windowHeightChanged(windowNumber(),
                                                       frame.height() - old.height());
        if (rootView_)
            rootView_->setFrame(Rect({}, frame.size));
        invalidateBaseRect(Rect({}, frame.size));
        invalidateTrackingAreas();
    }
    if (!fromScreen)
        if (ScreenBackend* backend = screenBackend())
            backend->windowFrameChanged(*this);
    if (moved) {
        if (delegate_)
            delegate_->windowDidMove(*this);
        post(WindowDidMoveNotification, this);
    }
    if (resized) {
        if (delegate_)
            delegate_->windowDidResize(*this);
        post(WindowDidResizeNotification, this);
    }
}

void Window::setFrameOrigin(Point origin) {
    setFrame(Rect(origin, frame_.size), true);
}

void Window::setFrameTopLeftPoint(Point point) {
    setFrameOrigin({point.x, point.y - frame_.height()});
}

// Cascaded windows step 20 points right and down from the previous window's top left.
Point Window::cascadeTopLeftFromPoint(Point point) {
    if (point != ZeroPoint)
        setFrameTopLeftPoint(point);
    return {frame_.minX() + 20, frame_.maxY() - 20};
}

void Window::center() {
    Screen* s = screen();
    if (!s)
        return;
    const Rect visible = visibleFrameForFrame(s);
    const double x = std::floor(visible.midX() - frame_.width() / 2);
    const double y = std::floor(visible.minY() + (visible.height() - frame_.height()) * 2 / 3);
    setFrameOrigin({x, y});
}

Rect Window::constrainFrameRect(const Rect& frameRect, const Screen* screen) const {
    if (!screen)
        screen = screenForRect(frameRect);
    return screen ? fitRectInVisibleFrame(frameRect, visibleFrameForFrame(screen)) : frameRect;
}

Rect Window::visibleFrameForFrame(const Screen* screen) const {
    if (!screen)
        screen = this->screen();
    if (!screen)
        return {};
    const Rect visible = screen->visibleFrame();
    const ScreenBackend* backend = screenBackend();
    const EdgeInsets d = backend ? backend->windowDecorations(*this) : EdgeInsets{};
    return {visible.minX() + d.left, visible.minY() + d.bottom,
            std::max(0.0, visible.width() - d.left - d.right),
            std::max(0.0, visible.height() - d.top - d.bottom)};
}

Rect Window::frameRectForContentRect(const Rect& contentRect) const {
    return contentRect;
}

Rect Window::contentRectForFrameRect(const Rect& frameRect) const {
    return frameRect;
}

void Window::setContentSize(Size size) {
    const Rect content = contentRectForFrameRect(frame_);
    Rect frame = frameRectForContentRect(Rect(content.origin, size));
    frame.origin.y = frame_.maxY() - frame.height();
    frame.origin.x = frame_.minX();
    setFrame(frame, true);
}

Size Window::contentMinSize() const {
    return contentRectForFrameRect(Rect({}, minSize_)).size;
}

void Window::setContentMinSize(Size size) {
    minSize_ = frameRectForContentRect(Rect({}, size)).size;
}

Size Window::contentMaxSize() const {
    return contentRectForFrameRect(Rect({}, maxSize_)).size;
}

void Window::setContentMaxSize(Size size) {
    maxSize_ = frameRectForContentRect(Rect({}, size)).size;
}

void Window::setContentView(std::shared_ptr<View> view) {
    if (view == rootView_)
        return;
    if (!view)
        view = std::make_shared<View>();
    if (rootView_) {
        rootView_->setWindow(nullptr);
        if (rootView_->nextResponder() == this)
            rootView_->setNextResponder(nullptr);
    }
    if (view->superview())
        view->removeFromSuperview();
    rootView_ = std::move(view);
    rootView_->setFrame(Rect({}, contentRectForFrameRect(frame_).size));
    rootView_->setNextResponder(this);
    rootView_->setWindow(this);
    invalidateTrackingAreas();
    invalidateBaseRect(Rect({}, frame_.size));
}

void Window::setLevel(WindowLevel level) {
    if (level_ == level)
        return;
    level_ = level;
    WindowServer::shared().normalizeOrder();
    if (ScreenBackend* backend = screenBackend())
        backend->windowPropertiesChanged(*this);
}

void Window::setAlphaValue(double alpha) {
    if (alphaValue_ == alpha)
        return;
    alphaValue_ = alpha;
    if (ScreenBackend* backend = screenBackend())
        backend->windowPropertiesChanged(*this);
}

void Window::setHasShadow(bool flag) {
    hasShadow_ = flag;
    if (ScreenBackend* backend = screenBackend())
        backend->windowPropertiesChanged(*this);
}

void Window::setOpaque(bool flag) {
    opaque_ = flag;
    if (ScreenBackend* backend = screenBackend())
        backend->windowPropertiesChanged(*this);
}

void Window::setBackgroundColor(const Color& color) {
    backgroundColor_ = color;
    invalidateBaseRect(Rect({}, frame_.size));
}

void Window::orderFront(Object* /*sender*/) {
    orderIn(WindowOrderingMode::Above, nullptr);
}

void Window::orderBack(Object* /*sender*/) {
    orderIn(WindowOrderingMode::Below, nullptr);
}

void Window::orderFrontRegardless() {
    orderIn(WindowOrderingMode::Above, nullptr);
}

void Window::orderWindow(WindowOrderingMode place, int otherWindowNumber) {
    if (place == WindowOrderingMode::Out)
        orderOut(nullptr);
    else
        orderIn(place, otherWindowNumber ? windowWithNumber(otherWindowNumber) : nullptr);
}

void Window::orderIn(WindowOrderingMode place, Window* relativeTo) {
    miniaturized_ = false;
    if (parentWindow_)
        parentWindow_->impl_->hiddenWithParent.erase(this);
    const bool wasVisible = visible_;
    if (!wasVisible && (styleMask_ & TitledWindowMask))
        applyFrame(constrainFrameRect(frame_, nullptr), false, false);
    visible_ = true;
    WindowServer::shared().orderWindow(this, static_cast<int>(place), relativeTo);
    if (!wasVisible) {
        invalidateTrackingAreas();
        displayIfNeeded();
    }
    if (ScreenBackend* backend = screenBackend())
        backend->windowOrderedIn(*this);
    // Children hidden with this window come back with it.
    for (Window* child : std::vector<Window*>(childWindows_))
        if (impl_->hiddenWithParent.erase(child))
            child->orderIn(WindowOrderingMode::Above, this);
}

void Window::orderOut(Object* /*sender*/) {
    if (parentWindow_)
        parentWindow_->impl_->hiddenWithParent.erase(this);
    for (Window* child : std::vector<Window*>(childWindows_)) {
        if (child->visible_) {
            child->orderOut(nullptr);
            impl_->hiddenWithParent.insert(child);
        }
    }
    if (!visible_)
        return;
    visible_ = false;
    ToolTips::shared().windowOrderedOut(*this);
    WindowServer::shared().orderWindow(this, static_cast<int>(WindowOrderingMode::Out), nullptr);
    if (ScreenBackend* backend = screenBackend())
        backend->windowOrderedOut(*this);
    WindowServer::shared().chooseNewKeyAndMainWindow(this);
}

void Window::showChildWithThisWindow(Window* child) {
    if (std::find(childWindows_.begin(), childWindows_.end(), child) != childWindows_.end())
        impl_->hiddenWithParent.insert(child);
}

void Window::makeKeyAndOrderFront(Object* sender) {
    orderFront(sender);
    makeKeyWindow();
    if (canBecomeMainWindow())
        makeMainWindow();
}

void Window::orderFrontWithoutActivation(WindowOrderingMode place) {
    Window* key = WindowServer::shared().keyWindow();
    // Behind the whole of the window the user works in: a sheet or a child in use stays over
    // its window, so the new one goes behind that window.
    while (key && (key->sheetParent_ || key->parentWindow_))
        key = key->sheetParent_ ? key->sheetParent_ : key->parentWindow_;
    if (place == WindowOrderingMode::Below && key && key != this && key->isVisible() &&
        key->level() == level_)
        orderIn(WindowOrderingMode::Below, key);
    else
        orderIn(WindowOrderingMode::Above, nullptr);
    if (!isKeyWindow())
        requestUserAttention();
}

void Window::requestUserAttention() {
    if (!visible_)
        return;
    if (ScreenBackend* backend = screenBackend())
        backend->windowWantsAttention(*this);
}

void Window::performClose(Object* /*sender*/) {
    if (delegate_ && !delegate_->windowShouldClose(*this))
        return;
    close();
}

void Window::close() {
    auto keep = sharedWindow();
    if (delegate_)
        delegate_->windowWillClose(*this);
    post(WindowWillCloseNotification, this);
    orderOut(nullptr);
    for (Window* child : std::vector<Window*>(childWindows_))
        removeChildWindow(child);
    if (parentWindow_)
        parentWindow_->removeChildWindow(this);
    WindowServer::shared().chooseNewKeyAndMainWindow(this);
}

void Window::miniaturize(Object* /*sender*/) {
    // Where nobody keeps an iconified window for the user to bring back, the window stays:
    // taken off the screen, it would be out of reach.
    if (miniaturized_ || !screenKeepsMiniaturizedWindows())
        return;
    if (delegate_)
        delegate_->windowWillMiniaturize(*this);
    post(WindowWillMiniaturizeNotification, this);
    // Set first, so that the screen hands the window to the desktop as iconified rather than
    // taking it away.
    miniaturized_ = true;
    orderOut(nullptr);
    if (delegate_)
        delegate_->windowDidMiniaturize(*this);
    post(WindowDidMiniaturizeNotification, this);
}

void Window::deminiaturize(Object* /*sender*/) {
    if (!miniaturized_)
        return;
    orderIn(WindowOrderingMode::Above, nullptr);
    if (delegate_)
        delegate_->windowDidDeminiaturize(*this);
    post(WindowDidDeminiaturizeNotification, this);
}

// Zooming toggles between the screen's visible frame and the frame the user had before.
void Window::zoom(Object* /*sender*/) {
    Screen* s = screen();
    if (!s)
        return;
    if (zoomed_) {
        zoomed_ = false;
        setFrame(impl_->userFrame, true, true);
    } else {
        impl_->userFrame = frame_;
        zoomed_ = true;
        // The screen's visible area within the window's size limits: a window that may not
        // grow so far keeps its left edge where it fits and its top at the area's top.
        const Rect visible = visibleFrameForFrame(s);
        const Size size{std::clamp(visible.width(), std::min(minSize_.width, visible.width()),
                                   std::max(minSize_.width, maxSize_.width)),
                        std::clamp(visible.height(), std::min(minSize_.height, visible.height()),
                                   std::max(minSize_.height, maxSize_.height))};
        const double x = std::clamp(frame_.minX(), visible.minX(),
                                    std::max(visible.minX(), visible.maxX() - size.width));
        setFrame(Rect(x, visible.maxY() - size.height, size.width, size.height), true, true);
    }
}

bool Window::isKeyWindow() const {
    return WindowServer::shared().keyWindow() == this;
}

bool Window::isMainWindow() const {
    return WindowServer::shared().mainWindow() == this;
}

bool Window::canBecomeKeyWindow() const {
    return (styleMask_ & (TitledWindowMask | ResizableWindowMask)) != 0;
}

bool Window::canBecomeMainWindow() const {
    return (styleMask_ & (TitledWindowMask | ResizableWindowMask)) != 0;
}

void Window::makeKeyWindow() {
    if (canBecomeKeyWindow())
        WindowServer::shared().setKeyWindow(this);
}

void Window::makeMainWindow() {
    if (canBecomeMainWindow())
        WindowServer::shared().setMainWindow(this);
}

void Window::becomeKeyWindow() {
    if (firstResponder_ == this) {
        // Only a view still in the window: one of a content view swapped out since would hold
        // the keyboard from outside it and be left pointed at when it goes.
        if (View* initial = initialFirstResponder(); initial && initial->window() == this)
            makeFirstResponder(initial);
        else if (isSheet())
            // A sheet that names no first responder starts in its first text field, as
            // dialogs do: what the user types goes there, and Return to its default button.
            if (View* field = firstTextFieldInReadingOrder(rootView_.get()))
                makeFirstResponder(field);
    }
    invalidateTrackingAreas();
    updateFocusRing();
    if (delegate_)
        delegate_->windowDidBecomeKey(*this);
    post(WindowDidBecomeKeyNotification, this);
}

void Window::resignKeyWindow() {
    invalidateTrackingAreas();
    updateFocusRing();
    if (delegate_)
        delegate_->windowDidResignKey(*this);
    post(WindowDidResignKeyNotification, this);
}

void Window::becomeMainWindow() {
    if (delegate_)
        delegate_->windowDidBecomeMain(*this);
    post(WindowDidBecomeMainNotification, this);
}

void Window::resignMainWindow() {
    if (delegate_)
        delegate_->windowDidResignMain(*this);
    post(WindowDidResignMainNotification, this);
}

bool Window::makeFirstResponder(Responder* responder) {
    if (!responder)
        responder = this;
    if (responder == firstResponder_)
        return true;
    if (firstResponder_ && firstResponder_ != this && !firstResponder_->resignFirstResponder())
        return false;
    // The window holds the post while the new responder decides.
    setFirstResponderPointer(this);
    invalidateTrackingAreas();
    if (responder != this && !responder->becomeFirstResponder()) {
        updateFocusRing();
        return false;
    }
    // A text field hands the post on to its field editor from inside becomeFirstResponder;
    // that nested choice stands.
    if (firstResponder_ == this)
        setFirstResponderPointer(responder);
    updateFocusRing();
    return true;
}

Rect Window::keyboardFocusRingRect() const {
    const auto* view = dynamic_cast<const View*>(firstResponder_);
    // A view that fills the window (its content) has the keyboard when nothing in it does: a
    // ring round the whole window would say nothing.
    if (!view || view->window() != this || !isKeyWindow() || !visible_ ||
        view == rootView_.get() || view == contentView())
        return {};
    const Rect ring = view->focusRingRect().intersection(view->visibleRect());
    if (ring.isEmpty())
        return {};
    return view->convertRectToView(ring, nullptr);
}

void Window::updateFocusRing() {
    const Rect ring = keyboardFocusRingRect();
    if (ring == impl_->focusRing)
        return;
    if (!impl_->focusRing.isEmpty())
        invalidateBaseRect(impl_->focusRing.insetBy(-1, -1));
    if (!ring.isEmpty())
        invalidateBaseRect(ring.insetBy(-1, -1));
    impl_->focusRing = ring;
}

View* Window::initialFirstResponder() const {
    return impl_->initialFirstResponder.lock().get();
}

void Window::setInitialFirstResponder(View* view) {
    impl_->initialFirstResponder = view ? view->weak_from_this() : std::weak_ptr<View>();
}

View* Window::fieldEditor(bool createFlag, Object* client) {
    // A field's own kind of editor wins over any other: a password is never edited in the
    // ordinary editor, which shows what is typed.
    if (const auto* field = dynamic_cast<const TextField*>(client)) {
        const std::type_index kind(typeid(*field));
        auto found = impl_->ownFieldEditors.find(kind);
        if (found != impl_->ownFieldEditors.end())
            return found->second.get();
        if (createFlag)
            if (auto own = field->makeOwnFieldEditor())
                return (impl_->ownFieldEditors[kind] = std::move(own)).get();
    }
    if (delegate_)
        if (View* editor = delegate_->windowWillReturnFieldEditor(*this, client))
            return editor;
    if (!impl_->fieldEditor && createFlag && fieldEditorFactory())
        impl_->fieldEditor = fieldEditorFactory()();
    return impl_->fieldEditor.get();
}

void Window::setFieldEditorFactory(FieldEditorFactory factory) {
    fieldEditorFactory() = std::move(factory);
}

void Window::endEditingFor(Object* object) {
    View* editor = fieldEditor(false, object);
    if (!editor || firstResponder_ != editor)
        return;
    if (!makeFirstResponder(this))
        setFirstResponderPointer(this);
}

namespace {

// Text that can be read but not typed into: a click still selects in it, and the editor that
// does so wears no ring.
bool readOnlyText(const View& view) {
    if (const auto* text = dynamic_cast<const TextView*>(&view))
        return !text->isEditable();
    if (const auto* field = dynamic_cast<const TextField*>(&view))
        return !field->isEditable();
    return false;
}

// Tab stops where what is typed shows: it passes over a view too small in sight to be seen or
// clicked (a band folded to a line) and over read-only text (a label one may select in).
bool largeEnoughInSight(const View& view) {
    constexpr double least = 6;
    if (readOnlyText(view))
        return false;
    const Rect shown = view.visibleRect();
    return shown.width() >= least && shown.height() >= least;
}

// Views placed in the window, in reading order: rows from the top, each row from the left. A
// view whose top is less than half its height, or the row's first view's, below that first
// view's top is on the row, so that a check box and the taller pop-up beside it are read left
// to right.
void sortInReadingOrder(std::vector<std::pair<Rect, View*>>& placed) {
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first.maxY() > b.first.maxY(); });
    for (auto row = placed.begin(); row != placed.end();) {
        const Rect first = row->first;
        const auto end = std::find_if(std::next(row), placed.end(), [&](const auto& v) {
            return first.maxY() - v.first.maxY() >=
                   std::min(first.height(), v.first.height()) / 2;
        });
        std::stable_sort(row, end, [](const auto& a, const auto& b) {
            return a.first.minX() < b.first.minX();
        });
        row = end;
    }
}

// The view of the loop after (or before) `from` that Tab stops at.
View* keyViewAlongLoop(View* from, int step) {
    std::set<View*> seen{from};
    View* v = step > 0 ? from->nextValidKeyView() : from->previousValidKeyView();
    while (v && !largeEnoughInSight(*v) && seen.insert(v).second)
        v = step > 0 ? v->nextValidKeyView() : v->previousValidKeyView();
    return v && largeEnoughInSight(*v) ? v : nullptr;
}

// Where a window set no key-view loop (or not through this view), Tab follows the views that
// take the keyboard in reading order: rows from the top, each row from the left, round the
// end. `from` null answers the first (or, going back, the last) of them.
View* neighbourInReadingOrder(View* root, const View* fieldEditor, View* from, int step) {
    std::vector<std::pair<Rect, View*>> placed;
    forEachView(root, [&](View& v) {
        if (&v != fieldEditor && (&v == from || (v.canBecomeKeyView() && largeEnoughInSight(v))))
            placed.emplace_back(v.convertRectToView(v.bounds(), nullptr), &v);
    });
    sortInReadingOrder(placed);
    const auto count = static_cast<long>(placed.size());
    if (!from)
        return count == 0 ? nullptr : (step > 0 ? placed.front() : placed.back()).second;
    long at = 0;
    while (at < count && placed[static_cast<std::size_t>(at)].second != from)
        ++at;
    if (at == count || count < 2)
        return nullptr;
    return placed[static_cast<std::size_t>((at + step + count) % count)].second;
}

View* firstTextFieldInReadingOrder(View* root) {
    View* first = nullptr;
    Rect firstRect;
    forEachView(root, [&](View& v) {
        auto* field = dynamic_cast<TextField*>(&v);
        if (!field || !field->isEditable() || !v.canBecomeKeyView())
            return;
        const Rect r = v.convertRectToView(v.bounds(), nullptr);
        if (!first || r.maxY() > firstRect.maxY() ||
            (r.maxY() == firstRect.maxY() && r.minX() < firstRect.minX())) {
            first = &v;
            firstRect = r;
        }
    });
    return first;
}

// A window whose loop follows its views builds it again as Tab is pressed, from the views in
// it then.
void refreshKeyViewLoop(Window& window) {
    if (window.autorecalculatesKeyViewLoop())
        window.recalculateKeyViewLoop();
}

} // namespace

void Window::selectNextKeyView(Object* /*sender*/) {
    refreshKeyViewLoop(*this);
    if (auto* view = dynamic_cast<View*>(firstResponder_)) {
        selectKeyViewFollowingView(view);
        return;
    }
    View* initial = initialFirstResponder();
    if (initial && initial->canBecomeKeyView())
        makeFirstResponder(initial);
    else if (initial)
        selectKeyViewFollowingView(initial);
    else if (View* first = neighbourInReadingOrder(rootView_.get(), impl_->fieldEditor.get(),
                                                   nullptr, 1))
        makeFirstResponder(first);
}

void Window::selectPreviousKeyView(Object* /*sender*/) {
    refreshKeyViewLoop(*this);
    if (auto* view = dynamic_cast<View*>(firstResponder_)) {
        selectKeyViewPrecedingView(view);
        return;
    }
    if (View* initial = initialFirstResponder())
        selectKeyViewPrecedingView(initial);
    else if (View* last = neighbourInReadingOrder(rootView_.get(), impl_->fieldEditor.get(),
                                                  nullptr, -1))
        makeFirstResponder(last);
}

void Window::selectKeyViewFollowingView(View* view) {
    refreshKeyViewLoop(*this);
    View* next = view ? keyViewAlongLoop(view, 1) : nullptr;
    if (!next && view && !view->nextKeyView() && !view->previousKeyView())
        next = neighbourInReadingOrder(rootView_.get(), impl_->fieldEditor.get(), view, 1);
    if (next)
        makeFirstResponder(next);
}

void Window::selectKeyViewPrecedingView(View* view) {
    refreshKeyViewLoop(*this);
    View* previous = view ? keyViewAlongLoop(view, -1) : nullptr;
    if (!previous && view && !view->nextKeyView() && !view->previousKeyView())
        previous = neighbourInReadingOrder(rootView_.get(), impl_->fieldEditor.get(), view, -1);
    if (previous)
        makeFirstResponder(previous);
}

void Window::recalculateKeyViewLoop() {
    // The views that take clicks, and those Tab alone reaches (buttons, tab views) in sight
    // now; never a field's editor, which stands in for its field.
    std::vector<View*> views;
    forEachView(rootView_.get(), [&](View& v) {
        const auto* text = dynamic_cast<const TextView*>(&v);
        if ((text && text->isFieldEditor()) || (!v.acceptsFirstResponder() && !v.canBecomeKeyView()))
            return;
        views.push_back(&v);
    });
    if (views.empty())
        return;
    std::vector<std::pair<Rect, View*>> placed;
    for (View* v : views)
        placed.emplace_back(v->convertRectToView(v->bounds(), nullptr), v);
    sortInReadingOrder(placed);
    for (std::size_t i = 0; i < placed.size(); ++i)
        placed[i].second->setNextKeyView(placed[(i + 1) % placed.size()].second);
    // The window starts in the first view that takes clicks, never in a button nor in a label.
    if (!initialFirstResponder() || initialFirstResponder()->window() != this)
        for (const auto& [rect, view] : placed)
            if (view->acceptsFirstResponder() && !readOnlyText(*view)) {
                setInitialFirstResponder(view);
                break;
            }
}

void Window::sendEvent(const Event& event) {
    auto keep = sharedWindow();
    switch (event.type()) {
    case EventType::KeyDown:
        (firstResponder_ ? firstResponder_ : this)->keyDown(event);
        break;
    case EventType::KeyUp:
        (firstResponder_ ? firstResponder_ : this)->keyUp(event);
        break;
    case EventType::FlagsChanged:
        (firstResponder_ ? firstResponder_ : this)->flagsChanged(event);
        break;
    default:
        if (event.isMouseEvent())
            dispatchMouse(event);
        break;
    }
}

bool Window::performKeyEquivalent(const Event& event) {
    auto root = rootView_;
    return root && root->performKeyEquivalent(event);
}

namespace {

// The window `window`'s group (it, its sheets and children) hangs from when another window of
// the same level lies over the group; null when the group is in front.
Window* coveredGroupRoot(Window* window) {
    const auto up = [](const Window* w) {
        return w->sheetParent() ? w->sheetParent() : w->parentWindow();
    };
    Window* root = window;
    while (up(root))
        root = up(root);
    const auto inGroup = [&](const Window* w) {
        while (w && w != root)
            w = up(w);
        return w == root;
    };
    for (Window* w : WindowServer::shared().orderedWindows()) {
        if (!w->isVisible() || w->level() != root->level())
            continue;
        return inGroup(w) ? nullptr : root;
    }
    return nullptr;
}

} // namespace

void Window::dispatchMouse(const Event& event) {
    const Point location = event.locationInWindow();
    auto root = rootView_;
    const auto hitView = [&]() -> std::shared_ptr<View> {
        View* hit = root ? root->hitTest(location) : nullptr;
        return hit ? hit->sharedView() : nullptr;
    };
    const auto slot = [](EventType type) {
        switch (type) {
        case EventType::RightMouseDown:
        case EventType::RightMouseUp:
        case EventType::RightMouseDragged:
            return 1;
        case EventType::OtherMouseDown:
        case EventType::OtherMouseUp:
        case EventType::OtherMouseDragged:
            return 2;
        default:
            return 0;
        }
    };

    switch (event.type()) {
    case EventType::LeftMouseDown:
    case EventType::RightMouseDown:
    case EventType::OtherMouseDown: {
        updateTrackingAreasFor(event);
        if (event.type() == EventType::LeftMouseDown && canBecomeKeyWindow()) {
            if (!isKeyWindow()) {
                orderFront(nullptr);
                makeKeyWindow();
                if (canBecomeMainWindow())
                    makeMainWindow();
            } else if (Window* covered = coveredGroupRoot(this)) {
                // The key window under another of its level, as it is after a window shown
                // without taking the keyboard: a click brings it, and its sheets, to the front.
                covered->orderFront(nullptr);
            }
        }
        auto view = hitView();
        impl_->mouseDownView[slot(event.type())] = view;
        if (!view) {
            if (event.type() == EventType::LeftMouseDown)
                mouseDown(event);
            else if (event.type() == EventType::RightMouseDown)
                rightMouseDown(event);
            else
                otherMouseDown(event);
            return;
        }
        if (event.type() == EventType::LeftMouseDown) {
            if (view->acceptsFirstResponder() && firstResponder_ != view.get())
                makeFirstResponder(view.get());
            view->mouseDown(event);
        } else if (event.type() == EventType::RightMouseDown) {
            view->rightMouseDown(event);
        } else {
            view->otherMouseDown(event);
        }
        return;
    }
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
    case EventType::OtherMouseDragged:
    case EventType::LeftMouseUp:
    case EventType::RightMouseUp:
    case EventType::OtherMouseUp: {
        const int s = slot(event.type());
        std::shared_ptr<View> view = impl_->mouseDownView[s].lock();
        Responder* target = view ? static_cast<Responder*>(view.get()) : this;
        if (event.isMouseUp())
            impl_->mouseDownView[s].reset();
        updateTrackingAreasFor(event);
        switch (event.type()) {
        case EventType::LeftMouseDragged:
            target->mouseDragged(event);
            break;
        case EventType::RightMouseDragged:
            target->rightMouseDragged(event);
            break;
        case EventType::OtherMouseDragged:
            target->otherMouseDragged(event);
            break;
        case EventType::LeftMouseUp:
            target->mouseUp(event);
            break;
        case EventType::RightMouseUp:
            target->rightMouseUp(event);
            break;
        default:
            target->otherMouseUp(event);
            break;
        }
        return;
    }
    case EventType::MouseMoved:
        updateTrackingAreasFor(event);
        updateCursorFor(location);
        if (acceptsMouseMovedEvents_)
            (firstResponder_ ? firstResponder_ : this)->mouseMoved(event);
        return;
    case EventType::ScrollWheel: {
        auto view = hitView();
        if (view)
            view->scrollWheel(event);
        else
            scrollWheel(event);
        return;
    }
    case EventType::MouseEntered:
    case EventType::MouseExited:
        if (TrackingArea* area = event.trackingArea()) {
            if (Responder* owner = area->owner()) {
                if (event.type() == EventType::MouseEntered)
                    owner->mouseEntered(event);
                else
                    owner->mouseExited(event);
            }
        } else if (event.type() == EventType::MouseExited) {
            mouseExitedWindow(event);
        } else {
            updateTrackingAreasFor(event);
        }
        return;
    default:
        return;
    }
}

// Each mouse event compares the pointer with every live tracking area: areas it left hear
// mouseExited first, then areas it entered hear mouseEntered, then areas that ask for moves
// hear mouseMoved. While a button is held, only areas enabled during drags are followed.
void Window::updateTrackingAreasFor(const Event& event) {
    if (impl_->trackingDirty) {
        impl_->trackingDirty = false;
        forEachView(rootView_.get(), [](View& v) { v.updateTrackingAreas(); });
    }
    const bool dragging = event.isMouseDragged();
    const bool moving = event.type() == EventType::MouseMoved || dragging;
    const Point location = event.locationInWindow();
    std::vector<std::shared_ptr<TrackingArea>> exits, enters, moves;
    forEachView(rootView_.get(), [&](View& v) {
        for (const auto& area : v.trackingAreas()) {
            if (dragging && !(area->options() & TrackingEnabledDuringMouseDrag))
                continue;
            bool inside = false;
            if (visible_ && isActive(*area, *this) && !v.isHiddenOrHasHiddenAncestor()) {
                const Point p = v.convertPointFromView(location, nullptr);
                const Rect r = area->effectiveRect().intersection(v.visibleRect());
                inside = v.mouseInRect(p, r);
            }
            if (inside != area->inside_) {
                area->inside_ = inside;
                if (area->options() & (TrackingMouseEnteredAndExited | TrackingCursorUpdate))
                    (inside ? enters : exits).push_back(area);
            }
            if (inside && moving && (area->options() & TrackingMouseMoved))
                moves.push_back(area);
        }
    });
    for (const auto& area : exits)
        if (Responder* owner = area->owner();
            owner && (area->options() & TrackingMouseEnteredAndExited))
            owner->mouseExited(event.withTrackingArea(EventType::MouseExited, area));
    for (const auto& area : enters) {
        if (Responder* owner = area->owner();
            owner && (area->options() & TrackingMouseEnteredAndExited))
            owner->mouseEntered(event.withTrackingArea(EventType::MouseEntered, area));
        if (area->options() & TrackingCursorUpdate)
            if (Responder* owner = area->owner())
                owner->cursorUpdate(event.withTrackingArea(EventType::CursorUpdate, area));
    }
    for (const auto& area : moves)
        if (Responder* owner = area->owner())
            owner->mouseMoved(event.withTrackingArea(EventType::MouseMoved, area));
}

void Window::mouseExitedWindow(const Event& event) {
    std::vector<std::shared_ptr<TrackingArea>> exits;
    forEachView(rootView_.get(), [&](View& v) {
        for (const auto& area : v.trackingAreas()) {
            if (!area->inside_)
                continue;
            area->inside_ = false;
            if (area->options() & TrackingMouseEnteredAndExited)
                exits.push_back(area);
        }
    });
    for (const auto& area : exits)
        if (Responder* owner = area->owner())
            owner->mouseExited(event.withTrackingArea(EventType::MouseExited, area));
}

void Window::keyDown(const Event& event) {
    const bool commandOrControl = event.modifierFlags() & (CommandKeyMask | ControlKeyMask);
    const char32_t c = firstCodePoint(event.charactersIgnoringModifiers());
    if (!commandOrControl && (c == TabCharacter || c == BackTabCharacter)) {
        if (c == BackTabCharacter || (event.modifierFlags() & ShiftKeyMask))
            selectPreviousKeyView(this);
        else
            selectNextKeyView(this);
        return;
    }
    // Return and Escape nobody in the window took press the buttons whose keys they are (the
    // default button, Cancel), in every window and sheet.
    if (!commandOrControl && (c == CarriageReturnCharacter || c == EnterCharacter ||
                              c == EscapeCharacter) &&
        performKeyEquivalent(c == EnterCharacter ? returnKeyEvent(event) : event))
        return;
    // Keys nobody in the window took: Escape asks the delegate to cancel, Command-W (Ctrl+W
    // on the desktop) to close. A delegate that does not answer them leaves them be.
    const bool command = event.modifierFlags() & CommandKeyMask;
    const std::string_view request = c == EscapeCharacter && !commandOrControl ? "cancelOperation:"
                                     : command && (c == U'w' || c == U'W')     ? "performClose:"
                                                                               : "";
    if (auto* target = dynamic_cast<ActionTarget*>(delegate_);
        target && !request.empty() && target->respondsToAction(request)) {
        target->tryToPerform(request, this);
        return;
    }
    Responder::keyDown(event);
}

Point Window::mouseLocationOutsideOfEventStream() const {
    return convertScreenToBase(WindowServer::shared().mouseLocation());
}

void Window::postEvent(const Event& event, bool atStart) {
    WindowServer::shared().postEvent(event, atStart);
}

Point Window::convertBaseToScreen(Point point) const {
    return {point.x + frame_.minX(), point.y + frame_.minY()};
}

Point Window::convertScreenToBase(Point point) const {
    return {point.x - frame_.minX(), point.y - frame_.minY()};
}

Rect Window::convertRectToScreen(const Rect& rect) const {
    return rect.offsetBy(frame_.minX(), frame_.minY());
}

Rect Window::convertRectFromScreen(const Rect& rect) const {
    return rect.offsetBy(-frame_.minX(), -frame_.minY());
}

void Window::invalidateTrackingAreas() {
    impl_->trackingDirty = true;
    impl_->cursorRectsDirty = true;
}

void Window::invalidateCursorRectsForView(View* /*view*/) {
    impl_->cursorRectsDirty = true;
}

void Window::resetCursorRects() {
    discardCursorRects();
    forEachView(rootView_.get(), [](View& v) { v.resetCursorRects(); });
    impl_->cursorRectsDirty = false;
}

void Window::discardCursorRects() {
    forEachView(rootView_.get(), [](View& v) { v.discardCursorRects(); });
    impl_->cursorRectsDirty = true;
}

// The cursor of the front-most cursor rectangle under the pointer, else the arrow; only views
// that are shown count, and a rectangle is cut to its view's visible part.
void Window::updateCursorFor(Point location) {
    if (!cursorRectsEnabled_)
        return;
    if (impl_->cursorRectsDirty)
        resetCursorRects();
    Cursor* cursor = nullptr;
    forEachView(rootView_.get(), [&](View& v) {
        if (v.cursorRects().empty() || v.isHiddenOrHasHiddenAncestor())
            return;
        const Point p = v.convertPointFromView(location, nullptr);
        const Rect visible = v.visibleRect();
        for (const auto& [rect, c] : v.cursorRects())
            if (v.mouseInRect(p, rect.intersection(visible)))
                cursor = c;
    });
    (cursor ? cursor : Cursor::arrowCursor())->set();
}

void Window::setFirstResponderPointer(Responder* responder) {
    if (responder == firstResponder_)
        return;
    if (firstResponder_ && firstResponder_ != this)
        std::erase(firstResponder_->firstResponderOf_, this);
    firstResponder_ = responder;
    if (responder && responder != this)
        responder->firstResponderOf_.push_back(this);
}

void Window::firstResponderGone(Responder* responder) {
    if (responder != firstResponder_)
        return;
    // Only the window's own part is touched: the responder is half destroyed.
    firstResponder_ = this;
    invalidateTrackingAreas();
    updateFocusRing();
}

void Window::viewRemovedFromWindow(View* view) {
    if (auto* responder = dynamic_cast<View*>(firstResponder_);
        responder && responder->isDescendantOf(view))
        setFirstResponderPointer(this);
    invalidateTrackingAreas();
    updateFocusRing();
}

void Window::invalidateBaseRect(const Rect& rect) {
    const Rect r = rect.intersection(Rect({}, frame_.size));
    if (r.isEmpty())
        return;
    const bool wasClean = impl_->dirty.isEmpty();
    impl_->dirty.add(r);
    // Dirty windows draw themselves on the loop's next pass, without being asked.
    if (wasClean && visible_) {
        const int number = windowNumber_;
        RunLoop::main().performInModes(
            [number] {
                if (Window* window = Window::windowWithNumber(number))
                    if (window->isVisible())
                        window->displayIfNeeded();
            },
            commonModes());
    }
}

void Window::display() {
    impl_->dirty.clear();
    impl_->dirty.add(Rect({}, frame_.size));
    displayIfNeeded();
}

void Window::displayIfNeeded() {
    // The focused view may have moved, grown or scrolled since the ring was drawn.
    updateFocusRing();
    if (impl_->dirty.isEmpty())
        return;
    Impl::displayParts(*this, impl_->dirty.take());
    forEachView(rootView_.get(), [](View& v) { v.setNeedsDisplay(false); });
}

bool Window::viewsNeedDisplay() const {
    return !impl_->dirty.isEmpty();
}

void Window::setViewsNeedDisplay(bool flag) {
    if (flag)
        invalidateBaseRect(Rect({}, frame_.size));
    else
        impl_->dirty.clear();
}

void Window::displayBaseRect(const Rect& rect) {
    Impl::displayParts(*this, {rect});
}

void Window::Impl::displayParts(Window& window, std::vector<Rect> rects) {
    const Size size = window.frame_.size;
    const int width = static_cast<int>(std::ceil(size.width));
    const int height = static_cast<int>(std::ceil(size.height));
    if (width <= 0 || height <= 0)
        return;
    const Rect whole({}, size);
    Screen* s = window.screen();
    const double scale = s ? s->backingScaleFactor() : 1.0;
    const int pixelsWide = static_cast<int>(std::ceil(width * scale));
    const int pixelsHigh = static_cast<int>(std::ceil(height * scale));
    Impl& impl = *window.impl_;
    if (!impl.store || impl.store->pixelsWide() != pixelsWide ||
        impl.store->pixelsHigh() != pixelsHigh) {
        impl.store = GraphicsContext::bitmapContext(pixelsWide, pixelsHigh, scale, false);
        rects.assign(1, whole);
    }
    GraphicsContext& context = *impl.store;
    Rect drawn;
    {
        ContextScope scope(context);
        for (const Rect& part : rects) {
            // Whole pixels: an edge through a pixel would be drawn over with the background
            // and only partly with what lies on it, a seam where two parts meet.
            const Rect r = onWholePixels(part, scale).intersection(whole);
            if (r.isEmpty())
                continue;
            drawn = drawn.unionWith(r);
            context.saveGraphicsState();
            context.clipToRect(r);
            context.setFillColor(window.backgroundColor_);
            context.fillRect(r, CompositingOperation::Copy);
            if (auto root = window.rootView_)
                root->drawHierarchy(r);
            // The ring goes over the views, so that no neighbour or scroller hides it: a line
            // just inside the focused view's edge.
            if (const Rect ring = impl.focusRing; !ring.isEmpty() && ring.intersects(r)) {
                BezierPath path = BezierPath::bezierPathWithRoundedRect(ring.insetBy(1, 1), 3, 3);
                path.setLineWidth(2);
                context.setStrokeColor(Color::keyboardFocusIndicatorColor());
                context.strokePath(path);
            }
            context.restoreGraphicsState();
        }
    }
    if (drawn.isEmpty())
        return;
    context.flush();
    if (ScreenBackend* backend = screenBackend())
        backend->windowDidDisplay(window, drawn);
}

std::shared_ptr<Image> Window::snapshot() {
    WindowPixels pixels = backingPixels();
    if (!pixels.data)
        return std::make_shared<Image>();
    return impl_->store->makeImage();
}

WindowPixels Window::backingPixels() {
    if (!impl_->store)
        impl_->dirty.add(Rect({}, frame_.size));
    displayIfNeeded();
    if (!impl_->store)
        return {};
    cairo_surface_t* surface = cairo_get_target(impl_->store->cairo());
    cairo_surface_flush(surface);
    WindowPixels pixels;
    pixels.data = cairo_image_surface_get_data(surface);
    pixels.width = cairo_image_surface_get_width(surface);
    pixels.height = cairo_image_surface_get_height(surface);
    pixels.stride = cairo_image_surface_get_stride(surface);
    pixels.scale = impl_->store->backingScaleFactor();
    return pixels;
}

void Window::renderInto(unsigned char* data, int width, int height, int stride, double scale) {
    auto context = GraphicsContext::contextWithPixels(data, width, height, stride, scale, false);
    const Rect all({}, frame_.size);
    {
        ContextScope scope(*context);
        context->setFillColor(backgroundColor_);
        context->fillRect(all, CompositingOperation::Copy);
        if (auto root = rootView_)
            root->drawHierarchy(all);
    }
    context->flush();
}

void Window::addChildWindow(Window* child, WindowOrderingMode place) {
    if (!child || child == this)
        return;
    if (child->parentWindow_ && child->parentWindow_ != this)
        child->parentWindow_->removeChildWindow(child);
    if (std::find(childWindows_.begin(), childWindows_.end(), child) == childWindows_.end())
        childWindows_.push_back(child);
    impl_->childPlaces[child] =
        place == WindowOrderingMode::Below ? WindowOrderingMode::Below : WindowOrderingMode::Above;
    child->setParentWindow(this);
    if (visible_)
        child->orderIn(impl_->childPlaces[child], this);
    else
        WindowServer::shared().normalizeOrder();
}

void Window::removeChildWindow(Window* child) {
    auto it = std::find(childWindows_.begin(), childWindows_.end(), child);
    if (it == childWindows_.end())
        return;
    childWindows_.erase(it);
    impl_->childPlaces.erase(child);
    impl_->hiddenWithParent.erase(child);
    if (child->parentWindow_ == this)
        child->setParentWindow(nullptr);
    WindowServer::shared().normalizeOrder();
}

void Window::setParentWindow(Window* parent) {
    parentWindow_ = parent;
}

WindowOrderingMode Window::placeOfChild(Window* child) const {
    auto it = impl_->childPlaces.find(child);
    return it == impl_->childPlaces.end() ? WindowOrderingMode::Above : it->second;
}

Screen* Window::screen() const {
    return screenForRect(frame_);
}

// The toolbar puts its strip over the top of the root view while it is attached.
void Window::setToolbar(std::shared_ptr<Toolbar> toolbar) {
    if (toolbar_ == toolbar)
        return;
    if (toolbar_)
        toolbar_->attachToWindow(nullptr);
    toolbar_ = std::move(toolbar);
    if (toolbar_)
        toolbar_->attachToWindow(this);
}

void Window::toggleToolbarShown(Object* /*sender*/) {
    if (toolbar_)
        toolbar_->setVisible(!toolbar_->isVisible());
}

std::string Window::description() const {
    return Object::description() + " #" + std::to_string(windowNumber_) + " \"" + title_ +
           "\" frame " + stringFromRect(frame_);
}

} // namespace platform
