#pragma once

#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Cursor;
class Image;
class Pasteboard;
class RunLoopSource;
class Window;

// A drag of the program's that has left all of its windows, offered to the other programs on
// the screen through the desktop's drag-and-drop protocol. Operations are DragSession's bits.
class ExternalDrag {
public:
    virtual ~ExternalDrag() = default;
    // The pointer is at a screen point outside every window of the program; the program under
    // it hears of the drag. Answers the operation it accepts as far as known (none until it
    // has answered, and where nothing takes drops).
    virtual unsigned movedTo(Point screenPoint, unsigned allowedOperations) = 0;
    // The pointer came back over one of the program's windows, or the drag was cancelled.
    virtual void left() = 0;
    // Released at the point: a program that accepted the drag takes the drop and fetches the
    // data. Answers the operation, none when nothing took it.
    virtual unsigned drop(Point screenPoint) = 0;
};

// One display as a backend describes it.
struct ScreenDescription {
    Rect frame;
    Rect visibleFrame;
    double backingScaleFactor = 1.0;
};

// Where windows appear. The kit tells the backend what happened to its windows; the backend
// shows their pixels (Window::backingPixels or Window::renderInto) and reports input back as
// Events through WindowServer::postEvent, and moves or resizes by the window manager through
// WindowServer::windowMovedByScreen. Every call is on the main thread.
class ScreenBackend {
public:
    virtual ~ScreenBackend() = default;

    virtual std::string name() const = 0;
    // The displays, the main one first. Read once when the backend is installed and again
    // after screensChanged().
    virtual std::vector<ScreenDescription> screens() const = 0;

    virtual void windowCreated(Window& /*window*/) {}
    // The window is being destroyed; forget it.
    virtual void windowDestroyed(Window& /*window*/) {}
    // The window became visible or changed its place in the order (WindowServer::
    // orderedWindows gives the order).
    virtual void windowOrderedIn(Window& /*window*/) {}
    // Also when the window is miniaturized (Window::isMiniaturized is true then): a desktop
    // backend iconifies it instead where it can.
    virtual void windowOrderedOut(Window& /*window*/) {}
    // Whether a window miniaturized now stays within the user's reach, iconified where the
    // user can bring it back (a window manager's task bar, switcher or window list). False
    // where nobody would keep it: the window would only be taken off the screen.
    virtual bool keepsMiniaturizedWindows() const { return true; }
    // While a menu tracks, the pointer's presses anywhere on the screen come to the program,
    // those beside every window of the program (on the desktop, on another program) as events
    // of no window at their screen point, so that such a click still closes the menu.
    virtual void setPointerCaptured(bool /*captured*/) {}
    virtual void windowFrameChanged(Window& /*window*/) {}
    // Level, alpha, shadow, opacity, title or style changed.
    virtual void windowPropertiesChanged(Window& /*window*/) {}
    virtual void windowBecameKey(Window& /*window*/) {}
    // The window showed without the keyboard for something the user did not ask for; a
    // desktop backend marks it for the user's attention (the task bar, the switcher).
    virtual void windowWantsAttention(Window& /*window*/) {}
    // The desktop's own id of the window (an X window), 0 when it has none.
    virtual unsigned long nativeWindowId(const Window& /*window*/) const { return 0; }
    // How far the window manager's frame (title bar, borders) reaches beyond the window's own
    // frame on each side; nothing where no window manager decorates it.
    virtual EdgeInsets windowDecorations(const Window& /*window*/) const { return {}; }
    // The window drew into its backing store; `dirtyRect` is in window base coordinates.
    virtual void windowDidDisplay(Window& /*window*/, const Rect& /*dirtyRect*/) {}

    // The pointer's shape changed (Cursor::set).
    virtual void cursorChanged(const Cursor& /*cursor*/) {}

    // The application's tile (kit/DockTile.h) composed a new picture; a desktop backend shows
    // it as the icon of the application's windows. Null: no picture.
    virtual void applicationIconChanged(std::shared_ptr<Image> /*icon*/) {}

    // The source the main run loop waits on for input, or nullptr.
    virtual RunLoopSource* runLoopSource() { return nullptr; }
    // A drag whose pointer left the program's windows: what the pasteboard holds in the
    // desktop's types (MIME names such as "text/vcard", plain text, file names) is offered to
    // the other programs until the drag ends. Null when the backend cannot (no desktop, or
    // nothing on the pasteboard another program could take); the drag then stays inside.
    virtual std::shared_ptr<ExternalDrag> beginExternalDrag(const Pasteboard& /*pasteboard*/) {
        return nullptr;
    }
    // The pointer in screen coordinates, as the backend last saw it.
    virtual Point mouseLocation() const { return mouseLocation_; }
    void setMouseLocation(Point point) { mouseLocation_ = point; }
    // The program's window the pointer is in now, as the screen has it: none while it rests on
    // another program's window or on the desktop, also where that lies over a window of the
    // program. The default is the front window at mouseLocation().
    virtual Window* windowUnderPointer() const;

    // A picture of the whole of the main screen; the default composites the visible windows
    // back to front over a transparent background.
    virtual std::shared_ptr<Image> snapshotScreen();

private:
    Point mouseLocation_;
};

// Installs the backend (replacing and destroying the previous one); null installs nothing, so
// windows live without being shown and the screens are the default headless one.
void setScreenBackend(std::unique_ptr<ScreenBackend> backend);
ScreenBackend* screenBackend();
// Whether a window miniaturized now would stay within the user's reach: the backend's
// keepsMiniaturizedWindows, true without a backend (the kit's own state is all there is).
// Window::miniaturize leaves a window as it is where it would not.
bool screenKeepsMiniaturizedWindows();
// Counts the installations, so that state handed to one backend is not taken for handed to
// the next (which may live at the same address).
std::uint64_t screenBackendGeneration();
// Re-reads the backend's screens.
void screensChanged();
// The kit's picture of the main screen from the windows' own backing stores, back to front,
// each at its frame and alpha.
std::shared_ptr<Image> compositeScreenImage(const Rect& screenFrame);

} // namespace platform
