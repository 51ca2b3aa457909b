#pragma once

#include <cstdint>
#include <vector>

struct _XDisplay;

namespace platform::x11 {

// What a top-level X window is to the window manager (_NET_WM_WINDOW_TYPE). Pop-up menus,
// tool tips and notifications are override-redirect windows the manager never sees; the type
// still tells a compositor how to draw them.
enum class WindowRole { Normal, Dialog, Utility, Notification, PopUpMenu, ToolTip };

// The conventions of the desktop's window manager (EWMH and ICCCM) for one X connection.
// Windows are X window ids; 0 is none. Every call flushes nothing; the caller's next event
// read or present does.
class WindowManager {
public:
    explicit WindowManager(_XDisplay* display) : display_(display) {}

    // A window manager that follows EWMH runs on the screen (_NET_SUPPORTING_WM_CHECK names
    // a live window). Asked again each time: one may start or stop while the program runs.
    bool running() const;

    // Before the window is first mapped.
    void setRole(unsigned long window, WindowRole role) const;
    void setTransientFor(unsigned long window, unsigned long parent) const;
    // The position the program gives is that of the window's client area, not of the frame
    // the manager puts around it, so a frame read back and set again lands where it was.
    void keepClientPosition(unsigned long window) const;
    // Resizes the window; one the user cannot resize keeps its fixed size in its hints, so
    // the manager lets the program's own change through.
    void resize(unsigned long window, int width, int height, bool userResizable) const;
    // The sizes the user may give the window, in its hints.
    void setSizeLimits(unsigned long window, int minWidth, int minHeight, int maxWidth,
                       int maxHeight) const;
    // _NET_WM_USER_TIME: the server time of the user's last action that led to the window;
    // 0 asks the manager not to give the window the keyboard when it is mapped.
    void setUserTime(unsigned long window, unsigned long time) const;
    // The newest _NET_WM_USER_TIME of the given windows (0 when none has one).
    unsigned long newestUserTime(const std::vector<unsigned long>& windows) const;

    // _NET_WM_STATE entries, set as a property before the window is mapped, else asked of
    // the manager (or written directly when none runs).
    enum class State { Modal, KeptAbove, SkipTaskbar, DemandsAttention };
    void setState(unsigned long window, State state, bool on, bool mapped) const;

    // Raises the window and gives it the keyboard: through the manager when one runs
    // (_NET_ACTIVE_WINDOW, as the application, with the user's time), else directly, with
    // the focus falling back to the root window rather than to nothing if it is unmapped.
    void activate(unsigned long window, unsigned long userTime, bool viewable) const;
    // Asks the manager to iconify the window (ICCCM's WM_CHANGE_STATE); only a manager does.
    void iconify(unsigned long window) const;
    // The window's ICCCM state as the manager set it (WM_STATE: 1 normal, 3 iconic), 0 when
    // it has none (withdrawn, or no manager).
    long wmState(unsigned long window) const;
    // Asks the manager to put the window right below `sibling` (_NET_RESTACK_WINDOW).
    void restackBelow(unsigned long window, unsigned long sibling) const;
    // ... or right above it.
    void restackAbove(unsigned long window, unsigned long sibling) const;
    // Gives the keyboard without raising (the manager's activation raises, so only without
    // one).
    void focusWithoutManager(unsigned long window) const;
    // The window that has the keyboard, or 0.
    unsigned long focusedWindow() const;
    // The top-level windows, bottom to top (XQueryTree of the root).
    std::vector<unsigned long> stackingOrder() const;

    // The parts of the window that are not transparent, as rows of runs, become its shape
    // (the X shape extension), so the corners of rounded windows show what is behind them.
    // An empty list removes the shape.
    struct Run {
        int x = 0, y = 0, width = 0, height = 0;
    };
    void setShape(unsigned long window, const std::vector<Run>& runs) const;
    bool hasShapeExtension() const;

private:
    unsigned long atom(const char* name) const;
    _XDisplay* display_;
};

// The runs of pixels whose alpha is above zero in a premultiplied ARGB image, merged into
// rectangles where consecutive rows have the same runs. Empty when every pixel is opaque
// (no shape needed).
std::vector<WindowManager::Run> opaqueRuns(const std::uint8_t* pixels, int width, int height,
                                           int stride);

} // namespace platform::x11
