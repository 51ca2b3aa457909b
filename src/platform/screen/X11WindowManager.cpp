/*
 * Carries out the desktop window manager's conventions over one Xlib connection, and turns an
 * image's alpha into window-shape rectangles. Most calls write a property on the window, some
 * after reading the current WM_NORMAL_HINTS or _NET_WM_STATE back so that earlier entries survive.
 * Requests meant for a live manager go as client messages to the root window through
 * askTheManager. setState, activate and stackingOrder call running() first, which syncs the
 * connection twice, and fall back to direct Xlib calls or the plain window tree when no manager
 * answers. opaqueRuns produces the list that setShape sends to the shape extension.
 */
#include "platform/screen/X11WindowManager.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

// Xlib last: its macros (None, Bool, Status) must not reach the other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace platform::x11 {

namespace {

// The first data item of a _NET_WM_STATE request: the action to take on the named entry.
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
// Source indications of EWMH client messages: a normal application, a pager.
constexpr long kSourceApplication = 1;
constexpr long kSourcePager = 2;

// Normal, and any value the switch does not list, fall out of the switch to the normal type.
const char* roleAtomName(WindowRole role) {
    switch (role) {
    case WindowRole::Dialog:
        return "_NET_WM_WINDOW_TYPE_DIALOG";
    case WindowRole::Utility:
        return "_NET_WM_WINDOW_TYPE_UTILITY";
    case WindowRole::Notification:
        return "_NET_WM_WINDOW_TYPE_NOTIFICATION";
    case WindowRole::PopUpMenu:
        return "_NET_WM_WINDOW_TYPE_POPUP_MENU";
    case WindowRole::ToolTip:
        return "_NET_WM_WINDOW_TYPE_TOOLTIP";
    case WindowRole::Normal:
        break;
    }
    return "_NET_WM_WINDOW_TYPE_NORMAL";
}

// DemandsAttention, and any unlisted value, leave the switch and get the attention atom.
const char* stateAtomName(WindowManager::State state) {
    switch (state) {
    case WindowManager::State::Modal:
        return "_NET_WM_STATE_MODAL";
    case WindowManager::State::KeptAbove:
        return "_NET_WM_STATE_ABOVE";
    case WindowManager::State::SkipTaskbar:
        return "_NET_WM_STATE_SKIP_TASKBAR";
    case WindowManager::State::DemandsAttention:
        break;
    }
    return "_NET_WM_STATE_DEMANDS_ATTENTION";
}

// A property of 32-bit items (XIDs, atoms, cardinals) as a list; empty when it is missing.
std::vector<unsigned long> readList(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // Reads at most the first 4096 items; a property of another type or of 8- or 16-bit format
    // gives an empty list, just as a missing one does.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && actualType == type) {
        // Xlib hands 32-bit items back as longs.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

// Returning 0 tells Xlib the error was handled, so it neither reports it nor ends the program.
int ignoreError(Display* /*display*/, XErrorEvent* /*event*/) {
    return 0;
}

// A request of the window manager's conventions about `window`, sent to the root window where
// the manager listens for them.
void askTheManager(Display* display, unsigned long window, Atom type,
                   std::initializer_list<long> data) {
    // Value-initialised, so the data slots the list does not fill stay zero; the list fills data.l
    // from index 0 in order.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    int i = 0;
    for (long value : data)
        event.xclient.data.l[i++] = value;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

} // namespace

unsigned long WindowManager::atom(const char* name) const {
    return XInternAtom(display_, name, False);
}

bool WindowManager::running() const {
    const Window root = DefaultRootWindow(display_);
    const Atom check = atom("_NET_SUPPORTING_WM_CHECK");
    const auto named = readList(display_, root, check, XA_WINDOW);
    if (named.empty() || named.front() == 0)
        return false;
    // A manager that died leaves its property behind; the window it names answers only while
    // it lives, and names itself. Asking a window that is gone is an error here, not a fault.
    XSync(display_, False);
    // The first sync makes errors from earlier requests reach the previous handler; the second
    // makes the read's own error arrive while ignoreError is still installed.
    const XErrorHandler previous = XSetErrorHandler(ignoreError);
    const auto self = readList(display_, named.front(), check, XA_WINDOW);
    XSync(display_, False);
    XSetErrorHandler(previous);
    // E.g. the root names window 0x1e00003 and that window names 0x1e00003 too: a live manager. If
    // that window is gone, the read fails, the list is empty, and the answer is false.
    return !self.empty() && self.front() == named.front();
}

void WindowManager::setRole(unsigned long window, WindowRole role) const {
    // Replace mode with a single atom, so any type set earlier is dropped.
    const Atom type = atom(roleAtomName(role));
    XChangeProperty(display_, window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
}

void WindowManager::setTransientFor(unsigned long window, unsigned long parent) const {
    // A parent of 0 removes WM_TRANSIENT_FOR instead of setting it.
    if (parent)
        XSetTransientForHint(display_, window, parent);
    else
        XDeleteProperty(display_, window, XA_WM_TRANSIENT_FOR);
}

void WindowManager::keepClientPosition(unsigned long window) const {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return;
    long supplied = 0;
    // With no hints on the window, flags start empty; otherwise the hints already there are kept
    // and only the gravity is added.
    if (!XGetWMNormalHints(display_, window, hints, &supplied))
        hints->flags = 0;
    hints->flags |= PWinGravity;
    hints->win_gravity = StaticGravity;
    XSetWMNormalHints(display_, window, hints);
    XFree(hints);
}

void WindowManager::resize(unsigned long window, int width, int height,
                           bool userResizable) const {
    if (!userResizable) {
        if (XSizeHints* hints = XAllocSizeHints()) {
            long supplied = 0;
            if (!XGetWMNormalHints(display_, window, hints, &supplied))
                hints->flags = 0;
            // Min and max equal fix the size, e.g. 400x300 for both. A resizable window's hints
            // are not touched here, so limits set earlier stay.
            hints->min_width = hints->max_width = width;
            hints->min_height = hints->max_height = height;
            hints->flags |= PMinSize | PMaxSize;
            XSetWMNormalHints(display_, window, hints);
            XFree(hints);
        }
    }
    // X refuses a zero size, so the request is raised to at least 1x1; the hints above still take
    // the values as given.
    XResizeWindow(display_, window, static_cast<unsigned>(std::max(1, width)),
                  static_cast<unsigned>(std::max(1, height)));
}

void WindowManager::setSizeLimits(unsigned long window, int minWidth, int minHeight,
                                  int maxWidth, int maxHeight) const {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return;
    long supplied = 0;
    if (!XGetWMNormalHints(display_, window, hints, &supplied))
        hints->flags = 0;
    hints->min_width = minWidth;
    hints->min_height = minHeight;
    // The maximum never falls below the minimum: min 200, max 100 gives max 200.
    hints->max_width = std::max(minWidth, maxWidth);
    hints->max_height = std::max(minHeight, maxHeight);
    hints->flags |= PMinSize | PMaxSize;
    XSetWMNormalHints(display_, window, hints);
    XFree(hints);
}

void WindowManager::setUserTime(unsigned long window, unsigned long time) const {
    // Xlib takes format-32 property data as an array of longs, so the time is passed through an
    // unsigned long.
    const unsigned long value = time;
    XChangeProperty(display_, window, atom("_NET_WM_USER_TIME"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
}

unsigned long WindowManager::newestUserTime(const std::vector<unsigned long>& windows) const {
    const Atom property = atom("_NET_WM_USER_TIME");
    unsigned long newest = 0;
    for (unsigned long window : windows) {
        const auto time = readList(display_, window, property, XA_CARDINAL);
        // Server times wrap after 49 days; a difference read as signed tells which is later.
        if (!time.empty() && time.front() &&
            (!newest || static_cast<long>(static_cast<std::uint32_t>(time.front() - newest)) > 0))
            newest = time.front();
    }
    return newest;
}

void WindowManager::setState(unsigned long window, State state, bool on, bool mapped) const {
    const Atom property = atom("_NET_WM_STATE");
    const Atom entry = atom(stateAtomName(state));
    // Once a manager runs and the window is mapped, the manager owns the property: the request
    // carries the action, the entry, no second entry, and the application as source.
    if (mapped && running()) {
        askTheManager(display_, window, property,
                      {on ? kStateAdd : kStateRemove, static_cast<long>(entry), 0,
                       kSourceApplication});
        return;
    }
    auto entries = readList(display_, window, property, XA_ATOM);
    const bool present = std::find(entries.begin(), entries.end(), entry) != entries.end();
    // Nothing is written when the entry already matches `on`; std::erase removes every copy of the
    // entry.
    if (present == on)
        return;
    if (on)
        entries.push_back(entry);
    else
        std::erase(entries, entry);
    std::vector<Atom> atoms(entries.begin(), entries.end());
    XChangeProperty(display_, window, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
}

void WindowManager::activate(unsigned long window, unsigned long userTime, bool viewable) const {
    if (running()) {
        // Source 1 (application), the user's time, and 0 for the window the request comes from.
        askTheManager(display_, window, atom("_NET_ACTIVE_WINDOW"),
                      {kSourceApplication, static_cast<long>(userTime), 0});
        return;
    }
    // XSetInputFocus on a window that is not viewable is an X error, so the focus is given only
    // when the caller says the window is viewable.
    XRaiseWindow(display_, window);
    if (viewable)
        focusWithoutManager(window);
}

void WindowManager::iconify(unsigned long window) const {
    // XIconifyWindow sends WM_CHANGE_STATE to the root, so without a manager nothing happens.
    XIconifyWindow(display_, window, DefaultScreen(display_));
}

long WindowManager::wmState(unsigned long window) const {
    const Atom state = atom("WM_STATE");
    // WM_STATE is also the property's type; its first item is the state.
    const auto items = readList(display_, window, state, state);
    return items.empty() ? 0 : static_cast<long>(items.front());
}

void WindowManager::restackBelow(unsigned long window, unsigned long sibling) const {
    // As a pager would: an application's own restacking may be refused.
    askTheManager(display_, window, atom("_NET_RESTACK_WINDOW"),
                  {kSourcePager, static_cast<long>(sibling), Below});
}

void WindowManager::restackAbove(unsigned long window, unsigned long sibling) const {
    // Above and Below are Xlib's stack-mode values, sent as the third data item.
    askTheManager(display_, window, atom("_NET_RESTACK_WINDOW"),
                  {kSourcePager, static_cast<long>(sibling), Above});
}

void WindowManager::focusWithoutManager(unsigned long window) const {
    // Back to the root rather than to nothing when the window goes: with the focus on the
    // root, keys still reach the window under the pointer.
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
}

unsigned long WindowManager::focusedWindow() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    // The focus can also be None, which is already 0.
    return focus == PointerRoot ? 0 : focus;
}

std::vector<unsigned long> WindowManager::stackingOrder() const {
    // The manager's list holds client windows from bottom to top. When it is empty, or no manager
    // runs, the root's children are used instead; they are in the same order but can be the
    // manager's frames rather than the clients.
    if (running()) {
        auto clients = readList(display_, DefaultRootWindow(display_),
                                atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
        if (!clients.empty())
            return clients;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> order;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        order.assign(children, children + count);
        if (children)
            XFree(children);
    }
    return order;
}

bool WindowManager::hasShapeExtension() const {
    int eventBase = 0;
    int errorBase = 0;
    return XShapeQueryExtension(display_, &eventBase, &errorBase);
}

void WindowManager::setShape(unsigned long window, const std::vector<Run>& runs) const {
    if (!hasShapeExtension())
        return;
    if (runs.empty()) {
        // Mask pixmap 0 with ShapeSet clears the bounding shape, so the whole rectangle shows.
        XShapeCombineMask(display_, window, ShapeBounding, 0, 0, 0, ShapeSet);
        return;
    }
    std::vector<XRectangle> rectangles;
    rectangles.reserve(runs.size());
    for (const Run& run : runs)
        rectangles.push_back({static_cast<short>(run.x), static_cast<short>(run.y),
                              static_cast<unsigned short>(run.width),
                              static_cast<unsigned short>(run.height)});
    XShapeCombineRectangles(display_, window, ShapeBounding, 0, 0, rectangles.data(),
                            static_cast<int>(rectangles.size()), ShapeSet, Unsorted);
}

// Works row by row: it collects the runs of pixels whose top byte is nonzero, then either extends
// the previous row's rectangles when the runs are identical or starts new one-row rectangles. E.g.
// a 4-wide image whose rows 0 and 1 have alpha 0,1,1,0 and whose row 2 is fully opaque gives
// {1,0,2,2} and {0,2,4,1}.
std::vector<WindowManager::Run> opaqueRuns(const std::uint8_t* pixels, int width, int height,
                                           int stride) {
    std::vector<WindowManager::Run> runs;
    if (!pixels || width <= 0 || height <= 0)
        return runs;
    bool everyPixelShown = true;
    // The runs of the rows above that may still grow downwards: those of the previous row.
    std::vector<std::size_t> open;
    std::vector<std::pair<int, int>> previous;
    std::vector<std::pair<int, int>> current;
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes; each pixel is read as one host-order 32-bit word, alpha in its
        // top 8 bits.
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + y * stride);
        current.clear();
        int x = 0;
        while (x < width) {
            while (x < width && (row[x] >> 24) == 0)
                ++x;
            if (x == width)
                break;
            const int start = x;
            while (x < width && (row[x] >> 24) != 0)
                ++x;
            current.emplace_back(start, x - start);
        }
        if (current.size() != 1 || current.front() != std::pair<int, int>(0, width))
            everyPixelShown = false;
        // Checking open keeps a transparent row that follows another transparent row, or comes
        // first, from growing anything, since neither has rectangles.
        if (current == previous && !open.empty()) {
            for (std::size_t index : open)
                ++runs[index].height;
            continue;
        }
        open.clear();
        for (const auto& [start, length] : current) {
            open.push_back(runs.size());
            runs.push_back({start, y, length, 1});
        }
        previous = current;
    }
    // A fully opaque image needs no shape, and the empty list makes setShape clear it.
    if (everyPixelShown)
        runs.clear();
    return runs;
}

} // namespace platform::x11
