/*
 * Keeps at most one video-call window, built lazily by sharedVideoWindow together with its
 * VideoView and VideoController and dropped by sharedVideoWindowRelease. Depending on the brand's
 * attachToMainWindow setting, the window is either borderless and attached to the main window or a
 * free titled window that is placed beside the main window and remembers its last frame. Showing
 * the window starts the controller's camera and sets the content size from the view. Ordering it
 * out or closing it stops the camera, and the toolbar's camera button is told after each change.
 * An application-shutdown notification closes or hides the window, and resizing keeps the view's
 * picture aspect.
 */
#include "app/calls/VideoWindow.h"

#include "app/base/Hub.h"
#include "app/base/LogoView.h"
#include "app/base/ToolbarControllerPrt.h"
#include "app/calls/CallModuleController.h"
#include "app/calls/VideoController.h"
#include "app/calls/VideoView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/Screen.h"
#include "support/Notifications.h"
#include "widgets/QXBaseFrameView.h"

namespace {

// A function-local static, so the slot exists before first use; an empty pointer means no window
// exists yet.
std::shared_ptr<VideoWindow>& sharedInstance() {
    static std::shared_ptr<VideoWindow> window;
    return window;
}

const platform::Value& brandSection() {
    static const platform::Value empty;
    return hub::brand()["VideoWindow"];
}

// The style of the undocked window; the docked one is borderless instead.
constexpr platform::WindowStyleMask freeStyle =
    platform::TitledWindowMask | platform::ClosableWindowMask | platform::ResizableWindowMask;

} // namespace

VideoWindow::VideoWindow(bool docked, const platform::Rect& contentRect)
    : QXAttachWindow(KeepStyle{}, contentRect, docked ? platform::BorderlessWindowMask : freeStyle),
      _docked(docked) {
    // The docked form collapses until it slides open; the free one keeps its size.
    if (docked) {
        setAllowKeyWindow(true);
    }
}

VideoWindow::~VideoWindow() {
    // Drops the shutdown observer, whose callback captures this, so a late notification cannot
    // reach a destroyed window.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

bool VideoWindow::videoWindowExist() {
    return sharedInstance() != nullptr;
}

VideoWindow& VideoWindow::sharedVideoWindow() {
    auto& shared = sharedInstance();
    if (!shared) {
        // What the interface definition holds: the window, its video view and the controller
        // that owns them, woken in that order.
        const bool docked = brandSection()["attachToMainWindow"].boolValue();
        auto controller = std::make_shared<VideoController>();
        auto window = platform::make<VideoWindow>(docked, platform::Rect(0, 0, 640, 480));
        auto view = platform::make<VideoView>(platform::Rect(0, 0, 640, 480));
        view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
        window->setVideoView(view);
        window->setController(controller);
        controller->setView(view);
        controller->setWindow(window.get());
        view->awake();
        // Never smaller than the picture with its buttons over it.
        window->setContentMinSize(view->minimumSize());
        window->awake();
        controller->awakeFromNib();
        shared = window;
    }
    return *shared;
}

void VideoWindow::sharedVideoWindowRelease() {
    // Moving out leaves the shared slot empty, so videoWindowExist turns false before teardown.
    // The window dies with the local pointer unless something else owns it.
    if (auto window = std::move(sharedInstance())) {
        window->orderOut(nullptr);
        window->setAttachWindow(nullptr);
        window->setController(nullptr);
    }
}

void VideoWindow::setController(std::shared_ptr<VideoController> controller) {
    if (_controller) {
        // Clears the old controller's back pointer before it is replaced, so the old controller
        // does not keep pointing at this window.
        _controller->setWindow(nullptr);
    }
    _controller = std::move(controller);
}

void VideoWindow::awake() {
    const platform::Value& brand = brandSection();
    setSkinFromBrandSection(brand);
    // The window is hidden rather than released on close, since the shared slot still owns it and
    // may show it again.
    setReleasedWhenClosed(false);
    _logoView = LogoView::initOnView(*frameView(), brand["Logo"]);
    if (_videoView) {
        setContentView(_videoView);
    }
    const bool onTop =
        platform::UserDefaults::standardUserDefaults().boolForKey("mainPhone.ui.alwaysOnTop");
    // The alwaysOnTop user default chooses a floating or normal window level once, at wake-up.
    setLevel(onTop ? platform::FloatingWindowLevel : platform::NormalWindowLevel);
    if (_docked) {
        // The window is attached only when the main window is a QXBaseWindow; otherwise it stays
        // unattached, but the brand's attachment settings are still applied.
        if (auto* main = dynamic_cast<QXBaseWindow*>(hub::mainWindow())) {
            setAttachWindow(main);
        }
        setAttachmentFromBrandSection(brand);
    } else {
        center();
    }
}

void VideoWindow::placeBeforeShowing() {
    // Only a free, unattached, hidden and non-miniaturized window is moved; a window already on
    // screen keeps the place the user gave it.
    if (_docked || attachWindow() || isVisible() || isMiniaturized()) {
        return;
    }
    platform::Screen* screen = this->screen();
    if (_lastShownFrame) {
        setFrame(constrainFrameRect(*_lastShownFrame, screen), false);
        return;
    }
    const platform::Window* main = hub::mainWindow();
    if (!main || !main->isVisible() || !screen) {
        return;
    }
    constexpr double gap = 8;
    const platform::Rect visible = visibleFrameForFrame(screen);
    const platform::Rect beside = main->frame();
    platform::Rect placed = frame();
    // Aligns the top edges of the two windows.
    placed.origin.y = beside.maxY() - placed.height();
    // On the side with more room; a screen too narrow for both pushes it over the main window's
    // edge rather than off the screen.
    const bool right = visible.maxX() - beside.maxX() >= beside.minX() - visible.minX();
    // For example, with the screen's visible area spanning 0 to 1440 and the main window spanning
    // 200 to 800, the right side has 640 of room and the left has 200, so x becomes 808.
    placed.origin.x = right ? beside.maxX() + gap : beside.minX() - gap - placed.width();
    setFrame(constrainFrameRect(placed, screen), false);
}

void VideoWindow::tellToolbar() {
    if (_toolBar) {
        _toolBar->setVideoState(isVisible());
    } else {
        hub::updateToolbar();
    }
}

void VideoWindow::orderFront(platform::Object* sender) {
    // Holds a strong reference from sharedWindow for the rest of the call.
    auto keep = sharedWindow();
    // The window is placed before it is ordered front, so it does not appear first at its old
    // spot.
    placeBeforeShowing();
    QXAttachWindow::orderFront(sender);
    // The toolbar's camera button follows the window whoever shows it.
    tellToolbar();
    if (_controller) {
        _controller->startCamera(this);
    }
    if (_videoView) {
        setContentSize(_videoView->contentSize());
    }
    // The flag keeps the window from registering its shutdown observer twice when it is shown
    // repeatedly.
    if (!_observingShutdown) {
        _observingShutdown = true;
        platform::NotificationCenter::defaultCenter().addObserver(
            this, ApplicationShutdownNotification, nullptr,
            [this](const platform::Notification& n) { shouldClose(n); });
    }
}

void VideoWindow::orderOut(platform::Object* sender) {
    auto keep = sharedWindow();
    if (!_docked && !attachWindow() && isVisible()) {
        // Records the frame so the next placeBeforeShowing restores this spot instead of placing
        // the window beside the main window again.
        _lastShownFrame = frame();
    }
    if (attachWindow() && attachToLeft()) {
        // Docked on the left it slides closed; the picture stops being taken and sent all the
        // same, since nobody can see that it still is.
        if (isVisible()) {
            if (CallModuleController::sharedControllerExists()) {
                CallModuleController::sharedController().cameraStopped();
            }
            if (_controller) {
                _controller->stopCamera(this);
            }
        }
        QXAttachWindow::orderOut(sender);
    } else {
        if (isVisible() || isMiniaturized()) {
            if (CallModuleController::sharedControllerExists()) {
                CallModuleController::sharedController().cameraStopped();
            }
            if (_controller) {
                _controller->stopCamera(this);
            }
            // Both branches order the window out; a miniaturized window is also closed.
            if (isVisible()) {
                QXAttachWindow::orderOut(sender);
            } else {
                QXAttachWindow::orderOut(sender);
                QXAttachWindow::close();
            }
        }
        // Clears the flag so the next orderFront registers the observer again. The docked-left
        // branch keeps its observer.
        if (_observingShutdown) {
            _observingShutdown = false;
            platform::NotificationCenter::defaultCenter().removeObserver(this);
        }
    }
    tellToolbar();
}

void VideoWindow::close() {
    // Closed (the toolbar's camera button, a menu), the picture is no longer taken or sent.
    if (isVisible() || isMiniaturized()) {
        if (CallModuleController::sharedControllerExists()) {
            CallModuleController::sharedController().cameraStopped();
        }
        if (_controller) {
            _controller->stopCamera(this);
        }
    }
    QXAttachWindow::close();
    tellToolbar();
}

void VideoWindow::keyDown(const platform::Event& event) {
    // Escape without Command or Control closes the window; with those modifiers, or for any other
    // key, the event goes to the base class.
    if (platform::firstCodePoint(event.charactersIgnoringModifiers()) == platform::EscapeCharacter &&
        !(event.modifierFlags() & (platform::CommandKeyMask | platform::ControlKeyMask))) {
        performClose(this);
        return;
    }
    QXAttachWindow::keyDown(event);
}

void VideoWindow::shouldClose(const platform::Notification& /*notification*/) {
    // Mirrors the split in orderOut: a window docked on the left is closed, any other is ordered
    // out.
    if (attachWindow() && attachToLeft()) {
        close();
    } else {
        orderOut(nullptr);
    }
}

platform::Size VideoWindow::windowWillResize(platform::Window& sender, platform::Size frameSize) {
    const platform::Size proposed = QXAttachWindow::windowWillResize(sender, frameSize);
    if (!_videoView) {
        return proposed;
    }
    // Converts the proposed frame to its content size, lets the view correct the height for its
    // aspect while keeping the width, and converts the result back to a frame size.
    const platform::Rect content = contentRectForFrameRect({{0, 0}, proposed});
    const platform::Size corrected = _videoView->willResize(content.size);
    return frameRectForContentRect({{0, 0}, corrected}).size;
}

void VideoWindow::setContentView(std::shared_ptr<platform::View> view) {
    QXAttachWindow::setContentView(view);
    if (auto* video = dynamic_cast<VideoView*>(view.get())) {
        // Runs the view's aspect rule once on its current frame; the returned size is not applied
        // here.
        video->willResize(video->frame().size);
    }
}
