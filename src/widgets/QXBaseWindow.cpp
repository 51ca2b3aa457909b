/*
 * Builds a skinned window whose root view is a frame view, with the client's content view placed
 * inside it at the frame view's content rectangle, less the toolbar strip. Frame and content
 * conversions pass through the frame view's margins. The window is its own delegate:
 * windowWillResize clamps sizes to the screen and to the content's limits, then tells observer
 * windows of the new size, and moves and resizes make observer windows redisplay. Observer windows
 * are held strongly as child windows below this one, and observer views are hit-tested on each
 * mouse press. Dragging the frame view's resize handle resizes the window by hand. Field editors
 * are shared through a registry, keyed by exact class, that all windows use.
 */
#include "widgets/QXBaseWindow.h"

#include "platform/foundation/Bundle.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Event.h"
#include "platform/kit/Screen.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/UserInput.h"
#include "platform/kit/WindowServer.h"
#include "support/BrandText.h"
#include "widgets/QXContentView.h"
#include "widgets/QXFrameView.h"
#include "widgets/QXGenericFieldEditor.h"
#include "widgets/QXGradient.h"
#include "widgets/QXOutlinePath.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_map>

using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::View;
using platform::Window;

namespace {

// The point of "<opener>x,y)" anywhere in the text; (0, 0) when the opener is missing.
Point pointAfter(std::string_view text, std::string_view opener) {
    // Example: for "h;p(3,4)a(1,2)" and the opener "p(", the text passed on is "3,4". Without a
    // ")", everything after the opener is passed.
    const auto at = text.find(opener);
    if (at == std::string_view::npos)
        return {};
    const auto start = at + opener.size();
    const auto close = text.find(')', start);
    return valueWithPointFromString(text.substr(
        start, close == std::string_view::npos ? std::string_view::npos : close - start));
}

// The widest margin a window's frame has around its content, in points.
constexpr float kMostFrameMargin = 1000;

// Exact field classes that share a window's editors, with whether their editor allows copy
// and paste.
std::unordered_map<std::type_index, bool>& sharedEditorClasses() {
    // A function-local static: one registry for every window, built on first use.
    static std::unordered_map<std::type_index, bool> classes;
    return classes;
}

} // namespace

QXBaseWindow::QXBaseWindow(const Rect& contentRect, platform::WindowStyleMask style,
                           platform::BackingStoreType backing, bool defer, platform::Screen* screen)
    : Window(contentRect, style, backing, defer, screen) {}

QXBaseWindow::~QXBaseWindow() {
    // Clears itself as delegate so no delegate call reaches a window being destroyed.
    if (delegate() == this)
        setDelegate(nullptr);
    // Detaches each observer window. The strong references go with the member afterwards.
    for (const auto& window : _observerWindows)
        removeChildWindow(window.get());
}

void QXBaseWindow::initialize() {
    Window::initialize();
    // Transparent, so the frame view's drawing alone gives the window its shape.
    setOpaque(false);
    setBackgroundColor(platform::Color::clearColor());
    // Being its own delegate routes windowWillResize, windowDidMove and windowDidResize to this
    // class.
    setDelegate(this);
    _allowKeyWindow = true;
    // Puts the resize start point far off any screen.
    _start = {-100000, -100000};
}

QXBaseFrameView* QXBaseWindow::installedFrameView() const {
    // Null until a frame view is installed as the root view.
    return dynamic_cast<QXBaseFrameView*>(rootView());
}

QXBaseFrameView* QXBaseWindow::frameView() {
    if (QXBaseFrameView* existing = installedFrameView())
        return existing;
    // Created lazily at the window's full size and installed through the base class, since the
    // override here places the inner content view instead.
    auto view = platform::make<QXFrameView>(Rect({}, frame().size));
    view->setAutoresizesSubviews(true);
    Window::setContentView(view);
    view->setFrame(Rect({}, frame().size));
    return view.get();
}

void QXBaseWindow::setFrameView(std::shared_ptr<QXBaseFrameView> view) {
    // The weak reference is locked so the content view survives its removal and can be moved into
    // the new frame view.
    auto content = _childContentView.lock();
    if (content)
        content->removeFromSuperview();
    Window::setContentView(view);
    if (!view)
        return;
    // The base window sizes its content view by the content rectangle; the frame view fills
    // the whole window.
    view->setFrame(Rect({}, frame().size));
    if (content)
        view->addSubview(content);
}

void QXBaseWindow::setContentView(std::shared_ptr<View> view) {
    auto current = _childContentView.lock();
    // Setting the same view again is a no-op, avoiding a remove and re-add.
    if (view == current)
        return;
    if (current)
        current->removeFromSuperview();
    // Kept only weakly here.
    _childContentView = view;
    if (!view)
        return;
    QXBaseFrameView* holder = frameView();
    // Sized to the content rectangle below any toolbar strip, and resized with the frame view.
    view->setFrame(contentViewFrame(Rect({}, frame().size)));
    view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    holder->addSubview(view);
}

View* QXBaseWindow::contentView() const {
    return _childContentView.lock().get();
}

QXContentView* QXBaseWindow::qxContentView() const {
    return dynamic_cast<QXContentView*>(contentView());
}

void QXBaseWindow::setContentSize(Size size) {
    Rect f = frame();
    // The toolbar's strip comes on top of the content.
    Size proposal = frameRectForContentRect(Rect({}, size)).size;
    if (toolbarVisible())
        proposal.height += toolbar()->height();
    // Clamped by this window's own delegate method.
    const Size clamped = windowWillResize(*this, proposal);
    // Keeps the top edge fixed. Example: origin y 100 with height 300, grown to 400, moves the
    // origin to y 0, so the top stays at 400.
    f.origin.y -= clamped.height - f.height();
    f.size = clamped;
    setFrame(f, true);
    if (View* content = contentView())
        content->setFrame(contentViewFrame(f));
}

Size QXBaseWindow::contentSize() const {
    return contentViewFrame(frame()).size;
}

Rect QXBaseWindow::frameRectForContentRect(const Rect& contentRect) const {
    // The platform conversion runs first, then the frame view's margins are applied when one is
    // installed.
    const Rect rect = Window::frameRectForContentRect(contentRect);
    if (QXBaseFrameView* view = installedFrameView())
        return view->frameRectForContentRect(rect);
    return rect;
}

Rect QXBaseWindow::contentRectForFrameRect(const Rect& frameRect) const {
    const Rect rect = Window::contentRectForFrameRect(frameRect);
    if (QXBaseFrameView* view = installedFrameView())
        return view->contentRectForFrameRect(rect);
    return rect;
}

Rect QXBaseWindow::contentViewFrame(const Rect& frameRect) const {
    Rect rect = contentRectForFrameRect(frameRect);
    if (toolbarVisible())
        rect.size.height = std::max(0.0, rect.height() - toolbar()->height());
    return rect;
}

double QXBaseWindow::toolbarTopInset() const {
    QXBaseFrameView* view = installedFrameView();
    if (!view)
        return 0;
    const Rect whole({}, frame().size);
    const Rect content = view->contentRectForFrameRect(whole);
    // Example: a 300-high frame whose content ends at y 280 gives 20.
    return std::max(0.0, whole.maxY() - content.maxY());
}

void QXBaseWindow::setBkgGradient(std::shared_ptr<QXGradient> gradient) {
    // Only a QXFrameView takes these; frameView() creates one if needed.
    if (auto* view = dynamic_cast<QXFrameView*>(frameView()))
        view->setGradient(std::move(gradient));
}

void QXBaseWindow::setBkgPath(std::shared_ptr<QXOutlinePath> path) {
    if (auto* view = dynamic_cast<QXFrameView*>(frameView()))
        view->setOutlinePath(std::move(path));
}

void QXBaseWindow::setBkgMarginsLeft(float left, float right, float top, float bottom) {
    // The margins lie around the content, each from 0 to kMostFrameMargin (one that is no
    // number is 0): a negative one, from a brand say, would leave a frame smaller than what it
    // holds, down to one of no size that nothing can be drawn in.
    for (float* margin : {&left, &right, &top, &bottom})
        *margin = std::isfinite(*margin) ? std::clamp(*margin, 0.0f, kMostFrameMargin) : 0.0f;
    if (auto* view = dynamic_cast<QXFrameView*>(frameView()))
        view->setMarginsLeft(left, right, top, bottom);
}

void QXBaseWindow::setResizeHandle(std::string_view text) {
    // Expected text: "<image>;p(x,y)a(x,y)". Without a semicolon the image name is empty.
    const auto semicolon = text.find(';');
    const std::string_view name =
        semicolon == std::string_view::npos ? std::string_view() : text.substr(0, semicolon);
    setResizeHandle(name, pointAfter(text, "p("), pointAfter(text, "a("));
}

void QXBaseWindow::setResizeHandle(std::string_view imageName, Point pos, Point anchor) {
    std::shared_ptr<platform::Image> image;
    // A resource that is not found leaves the image null, which is still handed to the frame view.
    if (auto path = platform::Bundle::mainBundle().pathForResource(imageName))
        image = platform::Image::imageWithContentsOfFile(*path);
    frameView()->setResize(std::move(image), pos, anchor);
}

void QXBaseWindow::setSkinFromBrandSection(const platform::Value& section, bool showResize) {
    setBkgGradient(QXGradient::gradientFromString(section["Gradient"].string()));
    const QXMargin margin =
        marginFromRectValue(valueWithRectFromString(section["Margin"].string()));
    setBkgMarginsLeft(margin.left, margin.right, margin.top, margin.bottom);
    const platform::Value& path = section["Path"];
    // A Path that is not an array clears the outline.
    setBkgPath(path.isArray() ? std::make_shared<QXOutlinePath>(QXOutlinePath::initFromArray(path))
                              : nullptr);
    const std::string* resize = section["Resize"].string();
    // A missing Resize gives an empty name and (0, 0) for both points.
    setResizeHandle(resize ? std::string_view(*resize) : std::string_view());
    frameView()->showResize(showResize);
}

bool QXBaseWindow::canBecomeKeyWindow() const {
    // The flag can only refuse key status; it never grants it.
    return _allowKeyWindow && Window::canBecomeKeyWindow();
}

void QXBaseWindow::addObserverView(View* view) {
    if (!view)
        return;
    // Held strongly. Views with no shared owner fail to lock and are skipped, and a view added
    // twice is kept twice.
    if (auto held = view->weak_from_this().lock())
        _observerViews.push_back(std::move(held));
}

void QXBaseWindow::removeObserverView(View* view) {
    auto it = std::find_if(_observerViews.begin(), _observerViews.end(),
                           [view](const auto& held) { return held.get() == view; });
    // Removes just the first match.
    if (it != _observerViews.end())
        _observerViews.erase(it);
}

void QXBaseWindow::notifyObserverViews() {
    const Event* event = platform::WindowServer::shared().currentEvent();
    // Acts only during a mouse-down event. `_notifying` stops nested calls from a hit test.
    if (!event || _notifying)
        return;
    const EventType type = event->type();
    if (type != EventType::LeftMouseDown && type != EventType::RightMouseDown &&
        type != EventType::OtherMouseDown)
        return;
    // An observer's own hit test may reach a frame view of this window again.
    _notifying = true;
    const Point location = event->locationInWindow();
    // Iterates over a copy, so observers may register or unregister during a hit test.
    const auto views = _observerViews;
    for (const auto& view : views)
        view->hitTest(location);
    _notifying = false;
}

void QXBaseWindow::addObserverWindow(Window* window) {
    if (!window)
        return;
    // Windows with no shared owner are ignored. Added below as a child window, the observer stays
    // behind this window.
    auto held = window->sharedWindow();
    if (!held)
        return;
    _observerWindows.push_back(std::move(held));
    addChildWindow(window, platform::WindowOrderingMode::Below);
}

void QXBaseWindow::removeObserverWindow(Window* window) {
    auto it = std::find_if(_observerWindows.begin(), _observerWindows.end(),
                           [window](const auto& held) { return held.get() == window; });
    if (it == _observerWindows.end())
        return;
    // This copy keeps the window alive through removeChildWindow, since erasing may drop the last
    // owner.
    auto held = *it;
    _observerWindows.erase(it);
    removeChildWindow(window);
}

void QXBaseWindow::observedWindowWillResize(Window& /*window*/, Size /*size*/) {
    // A docked window redisplays, and thus re-docks, when the window it follows resizes.
    displayIfNeeded();
}

void QXBaseWindow::setHeightKeepingTop(double height) {
    Rect f = frame();
    // Keeps the top edge in place as the height changes.
    f.origin.y += f.height() - height;
    f.size.height = height;
    setFrame(f, true);
}

void QXBaseWindow::toggleToolbarShown(platform::Object* sender) {
    QXContentView* content = qxContentView();
    if (!content || !content->hasToolbar() || !toolbar()) {
        // Content that wants no toolbar gets any existing toolbar hidden.
        if (toolbar())
            setToolbarShown(false);
        return;
    }
    const Rect f = frame();
    // Probes how much of 100 more points the limits allow. Example: height 600, allowed 650,
    // excess 50. With the toolbar hidden, the window first shrinks to 550; with it shown, it
    // shrinks to 645.
    const double allowed = windowWillResize(*this, {f.width(), f.height() + 100}).height;
    const double excess = f.height() + 100 - allowed;
    if (excess > 0.1 && !isToolbarShown())
        setHeightKeepingTop(allowed - 100);
    else if (excess > 5)
        setHeightKeepingTop(allowed - 5);
    Window::toggleToolbarShown(sender);
    if (View* shown = contentView())
        shown->setFrame(contentViewFrame(frame()));
    const Rect after = frame();
    const Size clamped = windowWillResize(*this, after.size);
    if (std::abs(clamped.height - after.height()) > 0.1)
        setHeightKeepingTop(clamped.height);
}

bool QXBaseWindow::toolbarVisible() const {
    QXContentView* content = qxContentView();
    return content && content->hasToolbar() && toolbar() && isToolbarShown();
}

void QXBaseWindow::mouseDown(const Event& event) {
    // A press on the resize handle records its screen position. The base mouseDown still runs.
    if (QXBaseFrameView* view = installedFrameView();
        view && view->pointInResize(event.locationInWindow()))
        _start = convertBaseToScreen(event.locationInWindow());
    Window::mouseDown(event);
}

void QXBaseWindow::mouseDragged(const Event& event) {
    if (!isResizing()) {
        Window::mouseDragged(event);
        return;
    }
    const Point q = convertBaseToScreen(event.locationInWindow());
    Rect f = frame();
    // Width follows rightward motion and height follows downward motion, since screen y grows
    // upward. Example: start (100, 100), pointer (120, 90): width +20, height +10.
    const Size proposal{f.width() + (q.x - _start.x), f.height() - (q.y - _start.y)};
    const Size clamped = [&] {
        const platform::LiveResize byTheUser;
        return windowWillResize(*this, proposal);
    }();
    // The start point moves only by what was applied, so a drag the limits stopped takes
    // effect again as soon as the pointer comes back.
    _start.x += clamped.width - f.width();
    _start.y += f.height() - clamped.height;
    // Moves the origin down so the top edge stays fixed.
    f.origin.y += f.height() - clamped.height;
    f.size = clamped;
    setFrame(f, true);
}

void QXBaseWindow::mouseUp(const Event& event) {
    if (isResizing()) {
        // Applies the release position as a last drag step, then moves the start point off screen.
        mouseDragged(event);
        _start = {-10000, -10000};
        return;
    }
    Window::mouseUp(event);
}

Size QXBaseWindow::contentLeastFrame(const QXContentView& content) const {
    return frameRectForContentRect(Rect({}, content.minimumSize())).size;
}

Size QXBaseWindow::leastFrameSize() const {
    Size least = minSize();
    QXContentView* content = qxContentView();
    // Only resizable content raises the window's minimum size.
    if (content && content->canResize()) {
        const Size needed = contentLeastFrame(*content);
        least = {std::max(least.width, needed.width), std::max(least.height, needed.height)};
    }
    return least;
}

Size QXBaseWindow::windowWillResize(Window& sender, Size frameSize) {
    double w = frameSize.width;
    double h = frameSize.height;
    if (platform::Screen* screen = sender.screen()) {
        // Capped by the visible frame of the window's screen.
        const Rect visible = sender.visibleFrameForFrame(screen);
        w = std::min(w, visible.width());
        h = std::min(h, visible.height());
    } else {
        w = std::min(0.0, w);
        h = std::min(0.0, h);
    }
    // For any window other than this one, the screen cap is the only limit.
    if (&sender != this)
        return {w, h};
    QXContentView* content = qxContentView();
    if (!content)
        return {w, h};
    if (!content->canResize()) {
        // Content that cannot resize pins the frame to the frame around the content's current
        // size.
        const Size fixed = frameRectForContentRect(content->frame()).size;
        w = fixed.width;
        h = fixed.height;
    }
    const Size minF = contentLeastFrame(*content);
    const Size maxF = frameRectForContentRect(Rect({}, content->maximumSize())).size;
    // Without a visible toolbar, the maximum height drops by 40 but never below the minimum.
    // Example: 800 maximum and 300 minimum give 760.
    const double maxHeight =
        toolbarVisible() ? maxF.height : std::max(maxF.height - 40, minF.height);
    // Where the minimum and maximum conflict, the minimum wins.
    h = std::max(minF.height, std::min(maxHeight, h));
    w = std::max(minF.width, std::min(maxF.width, w));
    // Observers learn the clamped size through a copy of the list, so they may change the list
    // meanwhile.
    const auto observers = _observerWindows;
    for (const auto& observer : observers)
        if (auto* base = dynamic_cast<QXBaseWindow*>(observer.get()))
            base->observedWindowWillResize(sender, {w, h});
    return {w, h};
}

void QXBaseWindow::tellObserverWindowsToDisplay() {
    // Iterates over a copy for the same reason.
    const auto observers = _observerWindows;
    for (const auto& observer : observers)
        if (auto* base = dynamic_cast<QXBaseWindow*>(observer.get()))
            base->displayIfNeeded();
}

void QXBaseWindow::windowDidMove(Window& /*window*/) {
    tellObserverWindowsToDisplay();
}

void QXBaseWindow::windowDidResize(Window& /*window*/) {
    tellObserverWindowsToDisplay();
}

bool QXBaseWindow::isToolbarShown() const {
    return toolbar() && toolbar()->isVisible();
}

void QXBaseWindow::setToolbarShown(bool shown) {
    if (toolbar())
        toolbar()->setVisible(shown);
}

void QXBaseWindow::registerSharedFieldEditorClass(std::type_index fieldClass, bool allowCopyPaste) {
    // Registering a class again overwrites its flag.
    sharedEditorClasses()[fieldClass] = allowCopyPaste;
}

void QXBaseWindow::unregisterSharedFieldEditorClass(std::type_index fieldClass) {
    sharedEditorClasses().erase(fieldClass);
}

platform::View* QXBaseWindow::fieldEditor(bool createFlag, platform::Object* client) {
    if (client) {
        const auto& classes = sharedEditorClasses();
        // The exact class decides: a subclass of a search field edits in the window's own
        // editor.
        if (auto found = classes.find(std::type_index(typeid(*client))); found != classes.end()) {
            const bool allowCopyPaste = found->second;
            // Two editors, one for each flag, each shared by every client of a registered class in
            // this window.
            auto& editor = allowCopyPaste ? _genericFieldEditor : _genericNoCopyPasteFieldEditor;
            // Created only when asked to, sized to the client's frame when the client is a view.
            if (!editor && createFlag) {
                const auto* view = dynamic_cast<const View*>(client);
                editor = platform::make<QXGenericFieldEditor>(view ? view->frame() : Rect());
                editor->setAllowCopyPaste(allowCopyPaste);
            }
            if (editor) {
                if (allowCopyPaste)
                    editor->setAllowCopyPaste(true);
                return editor.get();
            }
        }
    }
    // Null clients, unregistered classes and editors that were not created fall back to the
    // platform's editor.
    return Window::fieldEditor(createFlag, client);
}
