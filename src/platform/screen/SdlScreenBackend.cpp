#include "platform/screen/SdlScreenBackend.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Application.h"
#include "platform/kit/DragSession.h"
#include "platform/kit/Event.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"
#include "platform/screen/SdlClipboard.h"
#include "platform/screen/SdlFirstPaint.h"
#include "platform/screen/SdlTranslation.h"
#include "platform/screen/X11DragSource.h"
#include "platform/screen/X11ErrorHandler.h"
#include "platform/screen/X11WindowManager.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cairo.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Xlib last: its macros (None, Bool, Status) must not reach the other headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform {

namespace {

using sdl::PixelRect;

// Requests of our own that the window manager may still confirm; older ones are stale.
constexpr std::size_t kRememberedRequests = 8;

// The SDL pixel formats that lay out words as the backing store does (alpha, if any, ignored).
bool sameLayoutAsBackingStore(Uint32 format) {
    return format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
}

// An SDL surface (straight alpha) of an image, for window icons.
SDL_Surface* surfaceFromImage(const Image& image) {
    cairo_surface_t* source = image.cairoSurface();
    if (!source || cairo_surface_status(source) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(source);
    const int width = cairo_image_surface_get_width(source);
    const int height = cairo_image_surface_get_height(source);
    const int stride = cairo_image_surface_get_stride(source);
    const unsigned char* data = cairo_image_surface_get_data(source);
    if (!data || width <= 0 || height <= 0)
        return nullptr;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const Uint32*>(data + y * stride);
        auto* out = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(surface->pixels) +
                                              y * surface->pitch);
        for (int x = 0; x < width; ++x) {
            const Uint32 p = in[x];
            const Uint32 a = p >> 24;
            if (a == 0 || a == 255) {
                out[x] = a ? p : 0;
                continue;
            }
            // Cairo keeps colours premultiplied; SDL's icons take them straight.
            auto channel = [&](int shift) {
                return std::min<Uint32>(255, (((p >> shift) & 0xff) * 255 + a / 2) / a) << shift;
            };
            out[x] = (a << 24) | channel(16) | channel(8) | channel(0);
        }
    }
    return surface;
}

// What a window is to the window manager.
enum class WindowKind {
    Normal,
    // Attached to the top of its parent, modal for it alone.
    Sheet,
    // Moves and stacks with its parent (docked panels, strips).
    Child,
    // Titled and kept above the others (Always on Top, floating panels, modal alerts).
    Floating,
    // Menus, completion lists, tool tips, bubbles and toasts: override-redirect, never managed.
    PopUp,
};

WindowKind kindOf(const Window& window) {
    if (window.isSheet())
        return WindowKind::Sheet;
    if (window.parentWindow())
        return WindowKind::Child;
    if (window.level() >= PopUpMenuWindowLevel)
        return WindowKind::PopUp;
    if (window.level() > NormalWindowLevel)
        return (window.styleMask() & TitledWindowMask) ? WindowKind::Floating : WindowKind::PopUp;
    return WindowKind::Normal;
}

bool keptAbove(const Window& window) {
    return kindOf(window) == WindowKind::Floating;
}

x11::WindowRole roleOf(const Window& window, WindowKind kind) {
    switch (kind) {
    case WindowKind::Sheet:
        return x11::WindowRole::Dialog;
    case WindowKind::Child:
        return x11::WindowRole::Utility;
    case WindowKind::Floating:
        return window.level() >= ModalPanelWindowLevel ? x11::WindowRole::Dialog
                                                        : x11::WindowRole::Utility;
    case WindowKind::PopUp:
        if (window.level() >= PopUpMenuWindowLevel)
            return window.canBecomeKeyWindow() ? x11::WindowRole::PopUpMenu
                                               : x11::WindowRole::Notification;
        return x11::WindowRole::ToolTip;
    case WindowKind::Normal:
        break;
    }
    return (window.styleMask() & UtilityWindowMask) ? x11::WindowRole::Utility
                                                    : x11::WindowRole::Normal;
}

} // namespace

struct SdlScreenBackend::Impl {
    // The run-loop source: SDL's queue and the loop's timers are waited on together, since
    // the loop passes its next timer date as the timeout. The wait is a poll of the X
    // connection and of an event counter that other threads bump to cut it short: SDL's own
    // wake-up sends an X event to one of our windows from the waking thread, which fails
    // with BadWindow when that window is being destroyed at the same moment.
    class Source final : public RunLoopSource {
    public:
        explicit Source(Impl& impl) : impl_(impl) {}
        bool waitAndDispatch(TimeInterval timeout) override { return impl_.wait(timeout); }
        void wakeUp() override { impl_.wakeUp(); }

    private:
        Impl& impl_;
    };

    struct Record {
        Window* window = nullptr;
        int number = 0;
        SDL_Window* sdl = nullptr;
        Uint32 id = 0;
        bool shown = false;
        // The kit has drawn the window at least once, so there is something to show.
        bool hasContent = false;
        bool presenting = false;
        Rect pendingDirty;
        int presents = 0;
        // Where the X window is as far as we know: what we asked for or the window manager
        // reported last.
        PixelRect placed;
        std::deque<PixelRect> requested;
        std::shared_ptr<Image> icon;
        WindowStyleMask style = 0;
        // The X window, known once SDL made it.
        unsigned long xwindow = 0;
        // Ordered in by the kit, mapped on the next pass once the kit has decided whether
        // the window takes the keyboard.
        bool mapPending = false;
        // What the window is to the window manager, as last mapped.
        bool overrideRedirect = false;
        bool above = false;
        // Shown for something the user did not ask for: marked for attention when mapped,
        // and put next to the key window once the manager has it (behind it, or in front
        // where the kit's order has it so), since the manager puts a window that does not
        // get the keyboard where it likes.
        bool wantsAttention = false;
        bool placeBesideKey = false;
        // Marked for attention, until it becomes key.
        bool attentionShown = false;
        // Iconified by the window manager at the kit's or the user's request: the manager
        // still has it, so it is mapped again as it is, and the manager brings it back.
        bool iconic = false;
        // The server has mapped the window since the kit last asked for it: before that a
        // manager may still be placing its frame, and where the window seems to be is not
        // where it goes. A move heard meanwhile is read once the window maps.
        bool mappedOnServer = false;
        bool movedWhileUnmapped = false;
        // The size limits last put into the window's hints.
        std::array<int, 4> sizeLimits{};
        // The size the window's shape was cut for (transparent corners), -1 when none.
        int shapedWidth = -1;
        int shapedHeight = -1;
    };

    explicit Impl(SdlScreenBackend& owner) : owner(owner), source(*this) {}

    SdlScreenBackend& owner;
    Source source;
    // Written by wakeUp from any thread, read by the waiting main thread.
    int wakeFd = -1;
    // The X connection SDL reads its events from, known once the first window exists.
    int displayFd = -1;
    std::unordered_map<Window*, Record> records;
    std::unordered_map<Uint32, Window*> byId;
    // The main display in root-window pixels; kit screen coordinates start at its lower left.
    SDL_Rect mainBounds{0, 0, 0, 0};
    // A motion not yet posted: consecutive motions of one batch become one event.
    bool haveMotion = false;
    SDL_MouseMotionEvent motion{};
    // The characters a key gave when it went down, for its key-up.
    std::unordered_map<int, std::pair<std::string, std::string>> keyCharacters;
    long eventNumber = 0;
    bool focusLostInBatch = false;
    FirstPaintHandler firstPaint;
    bool firstPaintDone = false;
    // The general pasteboard's link to the clipboard while this backend runs SDL.
    PasteboardBackend* clipboard = nullptr;
    // The application's tile picture, the icon of windows without one of their own.
    std::shared_ptr<Image> applicationIcon;
    // The X connection SDL opened, and the window manager's conventions over it.
    Display* xdisplay = nullptr;
    std::unique_ptr<x11::WindowManager> wm;
    // The kit's key window should have the keyboard: checked on the next pass.
    bool focusWanted = false;
    // Without a window manager the X stacking follows the kit's order: checked on the next
    // pass.
    bool restackWanted = false;
    // Some window waits for its map (Record::mapPending).
    bool mapsPending = false;
    // The X window we last gave the keyboard to and whose focus event has not come yet:
    // focus events of other windows that were on their way are stale until it comes, or until
    // the user presses a key or a button.
    unsigned long focusRequested = 0;
    // The window manager's decorations as last read off a mapped window.
    EdgeInsets lastDecorations;
    // Drags out to other programs: the protocol's source, made at the first such drag; the
    // server time of the newest input seen while it needs X events (SDL hands them over as
    // system events, asked for only then); how many drags of the kit hold it.
    std::unique_ptr<x11::DragSource> dragSource;
    unsigned long lastServerTime = 0;
    bool rawEventsOn = false;
    int externalDrags = 0;
    // A menu tracks: the pointer stays grabbed (holdPointerCapture).
    bool pointerCaptured = false;
    // Outlives the backend in the kit's drag sessions: set to false when the backend goes.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    class OutsideDrag;
    bool isOurWindow(unsigned long xwindow) const {
        return std::any_of(records.begin(), records.end(),
                           [xwindow](const auto& entry) { return entry.second.xwindow == xwindow; });
    }
    // The root pixel of a kit screen point.
    std::pair<int, int> rootPixel(Point screen) const {
        return {static_cast<int>(std::lround(screen.x + mainBounds.x)),
                static_cast<int>(std::lround(rootBottom() - screen.y))};
    }
    void handleRawEvent(const XEvent& event);
    // While a menu tracks the program grabs the pointer itself, for the root window with its
    // own windows' events reported as usual: a press anywhere else reaches the program as a
    // raw event of the root window, which becomes a press at that screen point (the menu closes
    // at it). SDL's capture would not do: SDL grabs for a window of its own and lets the
    // pointer go whenever the pointer enters one of its windows, also one entered as the grab
    // begins (a menu that opens under the pointer, the grab's own crossing into its window),
    // so that the grab went as soon as it came. SDL still lets the pointer go when the pointer
    // enters one of the program's windows; the grab is made again after each batch of events.
    void holdPointerCapture();
    void pressBesideOurWindows(const XButtonEvent& event);
    // Raw X events stay off once no drag needs them.
    void settleRawEvents();

    // Coordinates.
    double rootBottom() const { return mainBounds.y + mainBounds.h; }
    PixelRect toPixels(const Rect& frame) const {
        return sdl::pixelRectFromFrame(frame.offsetBy(mainBounds.x, 0), rootBottom());
    }
    Rect toFrame(const PixelRect& rect) const {
        return sdl::frameFromPixelRect(rect, rootBottom()).offsetBy(-mainBounds.x, 0);
    }
    Point screenPoint(double rootX, double rootY) const {
        return sdl::screenPointFromRootPixel(rootX - mainBounds.x, rootY, rootBottom());
    }

    void readMainBounds() {
        if (SDL_GetNumVideoDisplays() < 1 || SDL_GetDisplayBounds(0, &mainBounds) != 0)
            mainBounds = SDL_Rect{0, 0, 1440, 900};
    }

    Record* record(const Window& window) {
        auto it = records.find(const_cast<Window*>(&window));
        return it == records.end() ? nullptr : &it->second;
    }
    Record& ensureRecord(Window& window) {
        Record& rec = records[&window];
        rec.window = &window;
        rec.number = window.windowNumber();
        return rec;
    }
    // The live kit window of an SDL window id, or nullptr.
    Window* windowForId(Uint32 id) const {
        auto it = byId.find(id);
        if (it == byId.end())
            return nullptr;
        // The number is looked up again so that a window gone meanwhile answers nullptr.
        return WindowServer::shared().windowWithNumber(it->second->windowNumber()) == it->second
                   ? it->second
                   : nullptr;
    }

    // Window management.
    bool createSdlWindow(Window& window, Record& rec);
    // How the window manager should treat the window, set before each map.
    void prepareToMap(Window& window, Record& rec);
    void map(Window& window, Record& rec);
    void mapPendingWindows();
    void restackWithoutManager();
    void giveKeyboardToKeyWindow();
    // The kit's pending requests reach the X server: windows mapped, stacked and focused.
    void syncWithServer();
    // Where the pointer is on the screen now, in the server's pixels from the top-left.
    void pointerNow(int& rootX, int& rootY) const;
    void updateShape(Window& window, Record& rec, const WindowPixels& pixels);
    void applyProperties(Window& window, Record& rec);
    void applyFrame(Window& window, Record& rec);
    void applySizeLimits(Window& window, Record& rec);
    void present(Window& window, Record& rec, const Rect& requested);
    void destroySdlWindow(Record& rec);

    // Events.
    bool wait(TimeInterval timeout);
    void wakeUp();
    bool drain();
    void handle(SDL_Event& event);
    void flushMotion();
    void handleWindowEvent(const SDL_WindowEvent& event);
    void placeBesideKeyWindow(Window& window, Record& rec);
    void focusGained(Window& window, Record& rec);
    void handleButton(const SDL_MouseButtonEvent& event);
    void handleMotion(const SDL_MouseMotionEvent& event);
    void handleWheel(const SDL_MouseWheelEvent& event);
    void handleKey(const SDL_KeyboardEvent& event);
    void handleText(const SDL_TextInputEvent& event);
    // What a key types and what it is ignoring the modifiers but Shift: SDL names a key by its
    // character without Shift, and Shift makes a capital of a letter, but which sign Shift
    // makes of another key ("?" of "/" on a US layout) is the layout's, asked of the server.
    std::string charactersForKey(int keycode, unsigned sdlModifiers) const;
    std::string charactersIgnoringModifiersForKey(int keycode, unsigned sdlModifiers) const;
    std::string shiftedCharacter(int keycode) const;
    // Files dropped from another program: gathered until the drop is complete, then handed to
    // the view under the pointer as a drop of file names.
    void handleDrop(SDL_DropEvent& event);
    std::vector<std::string> droppedFiles;
    void reportFrame(Window& window, Record& rec, const PixelRect& reported);
    // Where the server has the window's client area now, in root pixels: SDL works a place out
    // when it reads the event, from the window's parent then, which may no longer be the
    // parent the event was about (a manager that stopped gives its windows back to the root,
    // where their places are root coordinates again).
    std::optional<std::pair<int, int>> positionOnServer(const Record& rec) const;
    void followPositionOnServer(Window& window, Record& rec);
    // The window manager's close button on a sheet: what Escape does (its Cancel button),
    // else the sheet ends as cancelled. Nothing stays modal afterwards.
    void cancelSheet(Window& sheet);
    void post(const Event& event) { WindowServer::shared().postEvent(event); }
    TimeInterval now() const { return RunLoop::main().now(); }
};

// ---- Windows ---------------------------------------------------------------------------

bool SdlScreenBackend::Impl::createSdlWindow(Window& window, Record& rec) {
    const PixelRect r = toPixels(window.frame());
    Uint32 flags = SDL_WINDOW_HIDDEN;
    const WindowStyleMask style = window.styleMask();
    if (!(style & TitledWindowMask))
        flags |= SDL_WINDOW_BORDERLESS;
    if (style & ResizableWindowMask)
        flags |= SDL_WINDOW_RESIZABLE;
    // Override-redirect, window types, stacking states and the keyboard are the backend's own
    // business (prepareToMap): SDL's show would hand every window the keyboard when no window
    // manager runs.
    rec.sdl = SDL_CreateWindow(window.title().c_str(), r.x, r.y, r.width, r.height, flags);
    if (!rec.sdl) {
        Log(std::string("SDL cannot create a window: ") + SDL_GetError());
        return false;
    }
    rec.id = SDL_GetWindowID(rec.sdl);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(rec.sdl, &info) && info.subsystem == SDL_SYSWM_X11) {
        rec.xwindow = static_cast<unsigned long>(info.info.x11.window);
        if (!xdisplay) {
            xdisplay = info.info.x11.display;
            wm = std::make_unique<x11::WindowManager>(xdisplay);
            displayFd = XConnectionNumber(xdisplay);
        }
    }
    rec.placed = r;
    rec.requested.clear();
    rec.style = style;
    byId[rec.id] = &window;
    applyProperties(window, rec);
    if (const auto& icon = rec.icon ? rec.icon : applicationIcon)
        if (SDL_Surface* surface = surfaceFromImage(*icon)) {
            SDL_SetWindowIcon(rec.sdl, surface);
            SDL_FreeSurface(surface);
        }
    return true;
}

void SdlScreenBackend::Impl::applyProperties(Window& window, Record& rec) {
    if (!rec.sdl)
        return;
    const WindowStyleMask style = window.styleMask();
    SDL_SetWindowTitle(rec.sdl, window.title().c_str());
    if ((style & TitledWindowMask) != (rec.style & TitledWindowMask))
        SDL_SetWindowBordered(rec.sdl, (style & TitledWindowMask) ? SDL_TRUE : SDL_FALSE);
    if ((style & ResizableWindowMask) != (rec.style & ResizableWindowMask)) {
        // SDL's own call moves and sizes the window back to where and how SDL last saw it;
        // under X11 the manager is told by the hints alone: fixed at the size placed, or the
        // window's limits (below).
        rec.sizeLimits = {};
        if (xdisplay && rec.xwindow) {
            if (!(style & ResizableWindowMask) && rec.placed.width > 0 && rec.placed.height > 0)
                wm->setSizeLimits(rec.xwindow, rec.placed.width, rec.placed.height,
                                  rec.placed.width, rec.placed.height);
        } else {
            SDL_SetWindowResizable(rec.sdl, (style & ResizableWindowMask) ? SDL_TRUE : SDL_FALSE);
        }
    }
    rec.style = style;
    SDL_SetWindowOpacity(rec.sdl, static_cast<float>(std::clamp(window.alphaValue(), 0.0, 1.0)));
    // Always on Top (a floating level) changes while the window shows; the rest of what the
    // level means to the window manager waits for the next map.
    if (rec.shown && wm && !rec.overrideRedirect) {
        const bool above = keptAbove(window);
        if (above != rec.above) {
            wm->setState(rec.xwindow, x11::WindowManager::State::KeptAbove, above, true);
            rec.above = above;
        }
    }
    applySizeLimits(window, rec);
}

// The limits follow the window's least frame, which its content may raise after any layout;
// they are asked for again at each change and each present, and sent only when they differ.
// A least size over the frame the window has (a screen too small for it) is not asked of the
// manager, which would otherwise resize the window on its own.
void SdlScreenBackend::Impl::applySizeLimits(Window& window, Record& rec) {
    if (!rec.sdl)
        return;
    const WindowStyleMask style = window.styleMask();
    const Size least = window.leastFrameSize();
    const Size frame = window.frame().size;
    const Size maxSize = window.maxSize();
    const auto pixels = [](double points) { return static_cast<int>(std::lround(points)); };
    const int minWidth = std::max(1, pixels(std::min(least.width, frame.width)));
    const int minHeight = std::max(1, pixels(std::min(least.height, frame.height)));
    const int maxWidth = std::clamp(pixels(maxSize.width), 1, 16384);
    const int maxHeight = std::clamp(pixels(maxSize.height), 1, 16384);
    const std::array<int, 4> limits{minWidth, minHeight, maxWidth, maxHeight};
    const bool x11 = xdisplay && rec.xwindow;
    // Under X11 a window the user cannot resize keeps the fixed hints it was given when it
    // became so (applyProperties).
    if (limits == rec.sizeLimits || (x11 && !(style & ResizableWindowMask)))
        return;
    rec.sizeLimits = limits;
    if (x11) {
        // SDL's own calls move the window back to where SDL last saw it and raise it over the
        // others each time; the limits go into the hints alone.
        wm->setSizeLimits(rec.xwindow, minWidth, minHeight, maxWidth, maxHeight);
        return;
    }
    SDL_SetWindowMinimumSize(rec.sdl, minWidth, minHeight);
    if (style & ResizableWindowMask)
        SDL_SetWindowMaximumSize(rec.sdl, maxWidth, maxHeight);
}

void SdlScreenBackend::Impl::applyFrame(Window& window, Record& rec) {
    if (!rec.sdl)
        return;
    const PixelRect r = toPixels(window.frame());
    if (r == rec.placed)
        return;
    if (r.x != rec.placed.x || r.y != rec.placed.y) {
        // The position is the client area's (the window keeps its place under the manager's
        // frame, see prepareToMap); SDL's own move would take the frame off it again and
        // wait for the manager to answer.
        if (xdisplay && rec.xwindow)
            XMoveWindow(xdisplay, rec.xwindow, r.x, r.y);
        else
            SDL_SetWindowPosition(rec.sdl, r.x, r.y);
    }
    if (r.width != rec.placed.width || r.height != rec.placed.height) {
        // Limits first: the manager holds the window to the hints it has.
        applySizeLimits(window, rec);
        // SDL's own resize of a window the user cannot resize also moves it back to where SDL
        // last saw it and raises it.
        if (xdisplay && rec.xwindow)
            wm->resize(rec.xwindow, r.width, r.height,
                       (window.styleMask() & ResizableWindowMask) != 0);
        else
            SDL_SetWindowSize(rec.sdl, r.width, r.height);
    }
    rec.placed = r;
    rec.requested.push_back(r);
    while (rec.requested.size() > kRememberedRequests)
        rec.requested.pop_front();
}

void SdlScreenBackend::Impl::destroySdlWindow(Record& rec) {
    if (!rec.sdl)
        return;
    byId.erase(rec.id);
    SDL_DestroyWindow(rec.sdl);
    rec.sdl = nullptr;
    rec.id = 0;
    rec.shown = false;
}

void SdlScreenBackend::Impl::prepareToMap(Window& window, Record& rec) {
    const WindowKind kind = kindOf(window);
    rec.overrideRedirect = kind == WindowKind::PopUp;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = rec.overrideRedirect ? True : False;
    XChangeWindowAttributes(xdisplay, rec.xwindow, CWOverrideRedirect, &attributes);
    wm->setRole(rec.xwindow, roleOf(window, kind));
    const Window* owner = kind == WindowKind::Sheet   ? window.sheetParent()
                          : kind == WindowKind::Child ? window.parentWindow()
                                                      : nullptr;
    const Record* ownerRecord = owner ? record(*owner) : nullptr;
    wm->setTransientFor(rec.xwindow, ownerRecord ? ownerRecord->xwindow : 0);
    // A sheet has no title of its own; the manager shows its window's.
    if (kind == WindowKind::Sheet && window.title().empty() && owner)
        SDL_SetWindowTitle(rec.sdl, owner->title().c_str());
    if (rec.overrideRedirect)
        return;
    wm->keepClientPosition(rec.xwindow);
    using State = x11::WindowManager::State;
    rec.above = kind == WindowKind::Floating;
    wm->setState(rec.xwindow, State::Modal, kind == WindowKind::Sheet, false);
    wm->setState(rec.xwindow, State::KeptAbove, rec.above, false);
    wm->setState(rec.xwindow, State::SkipTaskbar,
                 kind != WindowKind::Normal && kind != WindowKind::Floating, false);
    wm->setState(rec.xwindow, State::DemandsAttention, rec.wantsAttention, false);
    rec.attentionShown = rec.wantsAttention;
    rec.wantsAttention = false;
    // The manager gives the keyboard on map to a window the user's last action led to, and
    // to no other: a window the other party caused asks for attention instead. A window whose
    // sheet has the keyboard is the one the user works in (brought back with its sheet by a
    // second start): it comes to the front as the key window would, not behind the others.
    const Window* key = WindowServer::shared().keyWindow();
    if (key == &window || (key && key->sheetParent() == &window)) {
        std::vector<unsigned long> ours;
        for (const auto& [kitWindow, other] : records)
            if (other.xwindow && other.shown)
                ours.push_back(other.xwindow);
        if (const unsigned long time = wm->newestUserTime(ours))
            wm->setUserTime(rec.xwindow, time);
    } else {
        wm->setUserTime(rec.xwindow, 0);
        rec.placeBesideKey = kind == WindowKind::Normal || kind == WindowKind::Floating;
    }
}

void SdlScreenBackend::Impl::map(Window& window, Record& rec) {
    rec.mapPending = false;
    if (!rec.sdl)
        return;
    if (xdisplay && rec.xwindow) {
        // What the window is to the manager was said before its first map and stands; the
        // manager owns its states now.
        if (!rec.iconic) {
            prepareToMap(window, rec);
            // Where the kit has it: a manager that let the window go may have left it
            // elsewhere on the server, and maps it where it finds it.
            const PixelRect r = toPixels(window.frame());
            XMoveWindow(xdisplay, rec.xwindow, r.x, r.y);
            rec.placed.x = r.x;
            rec.placed.y = r.y;
        }
        rec.iconic = false;
        rec.mappedOnServer = false;
        XMapRaised(xdisplay, rec.xwindow);
    } else {
        SDL_ShowWindow(rec.sdl);
    }
    rec.shown = true;
    // The kit drew the window before ordering it in; the first expose shows it again.
    rec.hasContent = true;
    present(window, rec, Rect({}, window.frame().size));
    restackWanted = true;
}

void SdlScreenBackend::Impl::mapPendingWindows() {
    // Every pass of the run loop asks; only a pass after an order-in has anything to do.
    if (!mapsPending)
        return;
    mapsPending = false;
    // Back to front, so that each map lands above the ones before it.
    auto ordered = WindowServer::shared().orderedWindows();
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
        if (Record* rec = record(**it); rec && rec->mapPending)
            map(**it, *rec);
}

void SdlScreenBackend::Impl::restackWithoutManager() {
    // Front to back, as XRestackWindows takes them.
    std::vector<::Window> stack;
    for (Window* window : WindowServer::shared().orderedWindows())
        if (const Record* rec = record(*window); rec && rec->shown && rec->xwindow)
            stack.push_back(rec->xwindow);
    if (stack.size() > 1)
        XRestackWindows(xdisplay, stack.data(), static_cast<int>(stack.size()));
}

void SdlScreenBackend::Impl::giveKeyboardToKeyWindow() {
    Window* key = WindowServer::shared().keyWindow();
    const Record* rec = key ? record(*key) : nullptr;
    if (!rec || !rec->shown || !rec->xwindow || !Application::sharedApplication().isActive())
        return;
    if (wm->focusedWindow() == rec->xwindow) {
        focusRequested = 0;
        return;
    }
    focusRequested = rec->xwindow;
    if (rec->overrideRedirect || !wm->running()) {
        wm->focusWithoutManager(rec->xwindow);
        return;
    }
    std::vector<unsigned long> ours;
    for (const auto& [kitWindow, other] : records)
        if (other.xwindow && other.shown)
            ours.push_back(other.xwindow);
    wm->activate(rec->xwindow, wm->newestUserTime(ours), true);
}

void SdlScreenBackend::Impl::syncWithServer() {
    mapPendingWindows();
    if (!xdisplay || (!restackWanted && !focusWanted))
        return;
    // Under a manager the stacking is its business: what the program raises, it activates.
    if (restackWanted && !wm->running())
        restackWithoutManager();
    restackWanted = false;
    if (focusWanted) {
        focusWanted = false;
        giveKeyboardToKeyWindow();
    }
    XFlush(xdisplay);
}

void SdlScreenBackend::Impl::present(Window& window, Record& rec, const Rect& requested) {
    if (!rec.sdl || !rec.shown)
        return;
    applySizeLimits(window, rec);
    if (rec.presenting) {
        // Reading the backing store let the kit draw what was still pending; that goes out
        // with the present under way.
        rec.pendingDirty = rec.pendingDirty.unionWith(requested);
        return;
    }
    rec.presenting = true;
    const WindowPixels pixels = window.backingPixels();
    rec.presenting = false;
    const Rect dirty = requested.unionWith(rec.pendingDirty);
    rec.pendingDirty = {};
    if (!pixels.data)
        return;
    updateShape(window, rec, pixels);
    SDL_Surface* surface = SDL_GetWindowSurface(rec.sdl);
    if (!surface) {
        Log(std::string("SDL has no surface for a window: ") + SDL_GetError());
        return;
    }
    const int width = std::min(pixels.width, surface->w);
    const int height = std::min(pixels.height, surface->h);
    // The dirty rectangle is in window base points, y upwards; rows count from the top.
    const double scale = pixels.scale > 0 ? pixels.scale : 1.0;
    const double pointsHigh = pixels.height / scale;
    int x0 = static_cast<int>(std::floor(dirty.minX() * scale));
    int x1 = static_cast<int>(std::ceil(dirty.maxX() * scale));
    int y0 = static_cast<int>(std::floor((pointsHigh - dirty.maxY()) * scale));
    int y1 = static_cast<int>(std::ceil((pointsHigh - dirty.minY()) * scale));
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, 0, width);
    y0 = std::clamp(y0, 0, height);
    y1 = std::clamp(y1, 0, height);
    if (x1 <= x0 || y1 <= y0)
        return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    const unsigned char* from = pixels.data + y0 * pixels.stride + x0 * 4;
    auto* to = static_cast<unsigned char*>(surface->pixels) + y0 * surface->pitch +
               x0 * surface->format->BytesPerPixel;
    if (sameLayoutAsBackingStore(surface->format->format)) {
        for (int y = y0; y < y1; ++y) {
            std::memcpy(to, from, static_cast<std::size_t>(x1 - x0) * 4);
            from += pixels.stride;
            to += surface->pitch;
        }
    } else {
        SDL_ConvertPixels(x1 - x0, y1 - y0, SDL_PIXELFORMAT_ARGB8888, from, pixels.stride,
                          surface->format->format, to, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    const SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
    if (SDL_UpdateWindowSurfaceRects(rec.sdl, &area, 1) != 0) {
        Log(std::string("SDL cannot present a window: ") + SDL_GetError());
        return;
    }
    ++rec.presents;
    if (!firstPaintDone) {
        firstPaintDone = true;
        if (firstPaint)
            firstPaint(window);
    } else if (mainViewPaintAwaited()) {
        reportFirstPaintAndExit();
    }
}

void SdlScreenBackend::Impl::updateShape(Window& window, Record& rec, const WindowPixels& pixels) {
    // Only windows without the manager's frame draw their own edges, and only those that are
    // not opaque have corners to cut.
    if (!xdisplay || !rec.xwindow || (window.styleMask() & TitledWindowMask) || window.isOpaque())
        return;
    if (pixels.width == rec.shapedWidth && pixels.height == rec.shapedHeight)
        return;
    rec.shapedWidth = pixels.width;
    rec.shapedHeight = pixels.height;
    wm->setShape(rec.xwindow, x11::opaqueRuns(pixels.data, pixels.width, pixels.height,
                                              pixels.stride));
}

// ---- Events ----------------------------------------------------------------------------

bool SdlScreenBackend::Impl::wait(TimeInterval timeout) {
    // Pumping reads everything the X connection holds, so once nothing is queued a poll of
    // its socket sees the next event arrive.
    if (drain())
        return true;
    if (timeout <= 0)
        return false;
    // Whole milliseconds, rounded up so that a timer is never woken for too early.
    const double ms = std::ceil(timeout * 1000.0);
    const int waitMs = ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {displayFd, POLLIN, 0}};
    // Without an X connection to watch (before the first window, or SDL's off-screen driver
    // in tests) the queue is looked at again every few milliseconds.
    const bool haveDisplay = displayFd >= 0;
    const int limit = haveDisplay ? waitMs : std::min(waitMs, 5);
    if (::poll(fds, haveDisplay ? 2 : 1, limit) > 0 && (fds[0].revents & POLLIN)) {
        eventfd_t count = 0;
        [[maybe_unused]] const int read = eventfd_read(wakeFd, &count);
    }
    return drain();
}

void SdlScreenBackend::Impl::wakeUp() {
    [[maybe_unused]] const int written = eventfd_write(wakeFd, 1);
}

bool SdlScreenBackend::Impl::drain() {
    syncWithServer();
    bool handled = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) {
        handle(event);
        handled = true;
    }
    flushMotion();
    if (handled && rawEventsOn)
        settleRawEvents();
    if (handled && pointerCaptured)
        holdPointerCapture();
    // What the events asked for (a window closed, a click) reaches the server before the loop
    // sleeps.
    syncWithServer();
    if (focusLostInBatch) {
        focusLostInBatch = false;
        // Focus moved to another program, not to another of our windows: no window of ours
        // has it, and we are not giving it to one either.
        if (!SDL_GetKeyboardFocus() && !focusRequested &&
            Application::sharedApplication().isActive())
            Application::sharedApplication().deactivate();
    }
    return handled;
}

void SdlScreenBackend::Impl::handle(SDL_Event& event) {
    if (event.type == SDL_MOUSEMOTION) {
        // Only the last of a run of motions matters; it goes out before anything else does.
        if (haveMotion &&
            (motion.windowID != event.motion.windowID || motion.state != event.motion.state))
            flushMotion();
        motion = event.motion;
        haveMotion = true;
        return;
    }
    flushMotion();
    switch (event.type) {
    case SDL_WINDOWEVENT:
        handleWindowEvent(event.window);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        handleButton(event.button);
        break;
    case SDL_MOUSEWHEEL:
        handleWheel(event.wheel);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handleKey(event.key);
        break;
    case SDL_TEXTINPUT:
        handleText(event.text);
        break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
        handleDrop(event.drop);
        break;
    case SDL_SYSWMEVENT:
        if (event.syswm.msg && event.syswm.msg->subsystem == SDL_SYSWM_X11)
            handleRawEvent(event.syswm.msg->msg.x11.event);
        break;
    default:
        break;
    }
}

// ---- Drags out to other programs -------------------------------------------------------

class SdlScreenBackend::Impl::OutsideDrag final : public ExternalDrag {
public:
    OutsideDrag(Impl& impl) : impl_(impl), alive_(impl.alive) { ++impl_.externalDrags; }
    ~OutsideDrag() override {
        if (!live())
            return;
        --impl_.externalDrags;
        impl_.settleRawEvents();
    }
    unsigned movedTo(Point screenPoint, unsigned allowedOperations) override {
        if (!live())
            return DragOperationNone;
        // Only a copy is offered: the program's data stay where they are.
        if (!(allowedOperations & DragOperationCopy)) {
            impl_.dragSource->leave();
            return DragOperationNone;
        }
        const auto [x, y] = impl_.rootPixel(screenPoint);
        impl_.dragSource->moveTo(x, y, impl_.lastServerTime);
        return impl_.dragSource->accepted() ? DragOperationCopy : DragOperationNone;
    }
    void left() override {
        if (live())
            impl_.dragSource->leave();
    }
    unsigned drop(Point screenPoint) override {
        if (!live())
            return DragOperationNone;
        const auto [x, y] = impl_.rootPixel(screenPoint);
        if (!impl_.dragSource->target())
            impl_.dragSource->moveTo(x, y, impl_.lastServerTime);
        return impl_.dragSource->drop(impl_.lastServerTime) ? DragOperationCopy
                                                            : DragOperationNone;
    }

private:
    bool live() const { return !alive_.expired() && *alive_.lock() && impl_.dragSource; }
    Impl& impl_;
    std::weak_ptr<bool> alive_;
};

void SdlScreenBackend::Impl::handleRawEvent(const XEvent& event) {
    switch (event.type) {
    case MotionNotify:
        lastServerTime = event.xmotion.time;
        break;
    case ButtonPress:
    case ButtonRelease:
        lastServerTime = event.xbutton.time;
        break;
    case KeyPress:
    case KeyRelease:
        lastServerTime = event.xkey.time;
        break;
    default:
        break;
    }
    if (pointerCaptured && (event.type == ButtonPress || event.type == ButtonRelease))
        pressBesideOurWindows(event.xbutton);
    if (dragSource)
        dragSource->handleEvent(event);
}

void SdlScreenBackend::Impl::settleRawEvents() {
    if (rawEventsOn && externalDrags == 0 && !pointerCaptured &&
        (!dragSource || dragSource->idle())) {
        rawEventsOn = false;
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    }
}

std::shared_ptr<ExternalDrag> SdlScreenBackend::beginExternalDrag(const Pasteboard& pasteboard) {
    Impl& impl = *impl_;
    if (!impl.xdisplay)
        return nullptr;
    // What the pasteboard holds in the desktop's types: MIME types as they are (plain text in
    // the names text programs ask for too), file names as a URI list.
    std::vector<x11::DragSource::Offer> offers;
    const auto offerText = [&offers](const std::string& text) {
        for (const char* name : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"})
            offers.emplace_back(name, text);
    };
    for (const std::string& type : pasteboard.types()) {
        const auto value = pasteboard.stringForType(type);
        if (!value)
            continue;
        if (type == FilenamesPboardType) {
            std::vector<std::string> paths;
            std::size_t start = 0;
            while (start <= value->size()) {
                const std::size_t end = std::min(value->find('\n', start), value->size());
                if (end > start)
                    paths.push_back(value->substr(start, end - start));
                start = end + 1;
            }
            if (!paths.empty())
                offers.emplace_back("text/uri-list", x11::uriListOfPaths(paths));
        } else if (type == PasteboardTypeString) {
            offerText(*value);
        } else if (type.find('/') != std::string::npos) {
            if (type.starts_with("text/plain"))
                offerText(*value);
            else
                offers.emplace_back(type, *value);
        }
    }
    if (offers.empty())
        return nullptr;
    if (!impl.dragSource)
        impl.dragSource = std::make_unique<x11::DragSource>(
            impl.xdisplay, [&impl](unsigned long xwindow) { return impl.isOurWindow(xwindow); });
    // The targets' answers and requests come as X events for the source's window.
    if (!impl.rawEventsOn) {
        impl.rawEventsOn = true;
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    if (!impl.dragSource->begin(std::move(offers), impl.lastServerTime)) {
        impl.settleRawEvents();
        return nullptr;
    }
    return std::make_shared<Impl::OutsideDrag>(impl);
}

void SdlScreenBackend::Impl::handleDrop(SDL_DropEvent& event) {
    if (event.type == SDL_DROPBEGIN) {
        droppedFiles.clear();
    } else if (event.type == SDL_DROPFILE && event.file) {
        droppedFiles.emplace_back(event.file);
    }
    if (event.file) {
        SDL_free(event.file);
        event.file = nullptr;
    }
    if (event.type != SDL_DROPCOMPLETE || droppedFiles.empty()) {
        return;
    }
    std::string paths;
    for (const auto& path : droppedFiles) {
        paths += (paths.empty() ? "" : "\n") + path;
    }
    droppedFiles.clear();
    // The drop happens where the pointer is: the program the files come from holds it.
    int rootX = 0;
    int rootY = 0;
    pointerNow(rootX, rootY);
    auto& pasteboard = Pasteboard::pasteboardWithName("files from another program");
    pasteboard.declareTypes({std::string(FilenamesPboardType)}, nullptr);
    pasteboard.setStringForType(paths, FilenamesPboardType);
    if (!DragSession::dropFromOutside(screenPoint(rootX, rootY), pasteboard)) {
        Log("Dropped files were not taken where they fell");
    }
}

void SdlScreenBackend::Impl::pointerNow(int& rootX, int& rootY) const {
    // X is asked directly, as SDL's global pointer position can be one it kept from before.
    ::Window rootWindow = 0;
    ::Window child = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned buttons = 0;
    if (!xdisplay || !XQueryPointer(xdisplay, DefaultRootWindow(xdisplay), &rootWindow, &child,
                                    &rootX, &rootY, &windowX, &windowY, &buttons))
        SDL_GetGlobalMouseState(&rootX, &rootY);
}

Window* SdlScreenBackend::windowUnderPointer() const {
    const Impl& impl = *impl_;
    if (!impl.xdisplay)
        return ScreenBackend::windowUnderPointer();
    // From the root down through the windows that hold the pointer (a manager's frame holds
    // its client), to the first that is one of ours on the screen.
    ::Window parent = DefaultRootWindow(impl.xdisplay);
    for (;;) {
        ::Window rootWindow = 0;
        ::Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int windowX = 0;
        int windowY = 0;
        unsigned buttons = 0;
        if (!XQueryPointer(impl.xdisplay, parent, &rootWindow, &child, &rootX, &rootY, &windowX,
                           &windowY, &buttons) ||
            !child)
            return nullptr;
        for (const auto& [window, rec] : impl.records)
            if (rec.xwindow == child)
                return rec.shown && window->isVisible() ? window : nullptr;
        parent = child;
    }
}

void SdlScreenBackend::Impl::flushMotion() {
    if (!haveMotion)
        return;
    haveMotion = false;
    handleMotion(motion);
}

void SdlScreenBackend::Impl::reportFrame(Window& window, Record& rec, const PixelRect& reported) {
    if (reported == rec.placed)
        return;
    // A position or size we asked for earlier arrives late: the newer request stands.
    for (auto it = rec.requested.begin(); it != rec.requested.end(); ++it) {
        if (*it == reported) {
            rec.requested.erase(rec.requested.begin(), it + 1);
            return;
        }
    }
    rec.placed = reported;
    rec.requested.clear();
    WindowServer::shared().windowMovedByScreen(window, toFrame(reported));
}

std::optional<std::pair<int, int>>
SdlScreenBackend::Impl::positionOnServer(const Record& rec) const {
    if (!xdisplay || !rec.xwindow)
        return std::nullopt;
    int x = 0;
    int y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(xdisplay, rec.xwindow, DefaultRootWindow(xdisplay), 0, 0, &x, &y,
                               &child))
        return std::nullopt;
    return std::pair{x, y};
}

void SdlScreenBackend::Impl::followPositionOnServer(Window& window, Record& rec) {
    if (const auto position = positionOnServer(rec)) {
        PixelRect reported = rec.placed;
        reported.x = position->first;
        reported.y = position->second;
        reportFrame(window, rec, reported);
    }
}

void SdlScreenBackend::Impl::cancelSheet(Window& sheet) {
    auto keep = sheet.sharedWindow();
    const std::string escape(1, '\x1b');
    const Event press = Event::keyEventWithType(EventType::KeyDown, {}, 0, now(),
                                                sheet.windowNumber(), escape, escape, false,
                                                KeyCode::Escape);
    if (sheet.performKeyEquivalent(press) || !sheet.isSheet())
        return;
    WindowServer::shared().endSheet(sheet, CancelButton);
    sheet.orderOut(nullptr);
}

void SdlScreenBackend::Impl::handleWindowEvent(const SDL_WindowEvent& event) {
    Window* window = windowForId(event.windowID);
    if (!window)
        return;
    Record* rec = record(*window);
    if (!rec)
        return;
    // A window off the screen stays where the kit has it: what the server says of its place
    // then (a manager letting it go puts it back on the root) is not the user's doing.
    if ((event.event == SDL_WINDOWEVENT_MOVED || event.event == SDL_WINDOWEVENT_SIZE_CHANGED) &&
        !rec->shown)
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_MOVED: {
        if (xdisplay && rec->xwindow) {
            // A manager reparents the window into a frame made at the root's corner, moves
            // the window inside it (the move we hear of) and only then puts the frame where
            // the window asked to be, telling nobody: the window would seem to sit in the
            // screen's corner. Where the manager put it is read once the server maps it.
            if (rec->mappedOnServer || !wm || !wm->running())
                followPositionOnServer(*window, *rec);
            else
                rec->movedWhileUnmapped = true;
            break;
        }
        PixelRect reported = rec->placed;
        reported.x = event.data1;
        reported.y = event.data2;
        reportFrame(*window, *rec, reported);
        break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        PixelRect reported = rec->placed;
        // A move that comes with the resize was reported just before it.
        reported.width = event.data1;
        reported.height = event.data2;
        reportFrame(*window, *rec, reported);
        // The surface was made again at the new size: show everything.
        present(*window, *rec, Rect({}, window->frame().size));
        break;
    }
    case SDL_WINDOWEVENT_SHOWN:
        // Mapped again by the server as a manager that stops lets the window go: it is where
        // the manager left it on the root. A manager maps a window once it has placed its
        // frame, where a move heard before is read; one that brings a window back from its
        // icon moves the frame from the icon's place while the window shows, and the window
        // is where it was.
        if (!wm || !wm->running() || rec->movedWhileUnmapped)
            followPositionOnServer(*window, *rec);
        rec->mappedOnServer = true;
        rec->movedWhileUnmapped = false;
        if (rec->placeBesideKey)
            placeBesideKeyWindow(*window, *rec);
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        rec->mappedOnServer = false;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // SDL says so for every unmap; only a window the manager iconified (its minimize
        // button, a task bar) is minimized in the kit too. Its sheets and children go with it.
        if (rec->shown && window->isVisible() && !window->isMiniaturized() && !window->isSheet() &&
            wm->running() && wm->wmState(rec->xwindow) == IconicState) {
            auto keep = window->sharedWindow();
            window->miniaturize(nullptr);
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // The manager brought an iconified window back (the user chose it in the task bar):
        // it is on the screen already, and the kit shows it again.
        if (window->isMiniaturized() && rec->iconic) {
            auto keep = window->sharedWindow();
            rec->iconic = false;
            rec->shown = true;
            window->deminiaturize(nullptr);
        }
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        if (rec->hasContent)
            present(*window, *rec, Rect({}, window->frame().size));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focusGained(*window, *rec);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        focusLostInBatch = true;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        if (window->isSheet())
            cancelSheet(*window);
        else
            window->performClose(nullptr);
        break;
    case SDL_WINDOWEVENT_ENTER:
    case SDL_WINDOWEVENT_LEAVE: {
        // No motion reports that the pointer left, and SDL drops the motion of a pointer that
        // comes in where it was last seen; one motion from where it is now lets the kit's
        // tracking areas see it go or come (a button's pointer-over look follows).
        int rootX = 0;
        int rootY = 0;
        pointerNow(rootX, rootY);
        const Point screen = screenPoint(rootX, rootY);
        owner.setMouseLocation(screen);
        const Rect frame = window->frame();
        const Event moved = Event::mouseEventWithType(
            EventType::MouseMoved, Point(screen.x - frame.minX(), screen.y - frame.minY()),
            sdl::modifierFlagsFromSdl(SDL_GetModState()), now(), window->windowNumber(),
            ++eventNumber, 0, 0);
        post(moved);
        break;
    }
    default:
        break;
    }
}

// A window shown without the keyboard goes right behind or in front of the one the user works
// in, as in the kit's order; the manager has it now and may have put it anywhere (openbox puts
// it under the focused window).
void SdlScreenBackend::Impl::placeBesideKeyWindow(Window& window, Record& rec) {
    rec.placeBesideKey = false;
    const Window* key = WindowServer::shared().keyWindow();
    const Record* keyRecord = key ? record(*key) : nullptr;
    if (keyRecord && keyRecord->shown && keyRecord->xwindow && wm->running()) {
        const auto order = WindowServer::shared().orderedWindows();
        const auto at = [&order](const Window* w) {
            return std::find(order.begin(), order.end(), w) - order.begin();
        };
        // Front to back.
        if (at(&window) < at(key))
            wm->restackAbove(rec.xwindow, keyRecord->xwindow);
        else
            wm->restackBelow(rec.xwindow, keyRecord->xwindow);
    }
}

// The manager gave the window the keyboard.
void SdlScreenBackend::Impl::focusGained(Window& window, Record& rec) {
    // A window we gave the keyboard to a moment ago may get it before the one we gave it
    // to since; that stale focus is not the user's choice.
    if (focusRequested && focusRequested != rec.xwindow)
        return;
    // A window the program has ordered out may still get the keyboard from the manager
    // (it hands it back to a sheet's parent before it has seen that parent withdrawn):
    // that focus is stale too, and must not bring the window back. The keyboard goes to
    // the program's key window again.
    if (!rec.shown || !window.isVisible()) {
        focusWanted = true;
        return;
    }
    focusRequested = 0;
    if (!Application::sharedApplication().isActive())
        Application::sharedApplication().activateIgnoringOtherApps(true);
    if (!window.isKeyWindow() && window.canBecomeKeyWindow()) {
        // The user (or the window manager for the user) chose this window: it is the
        // front one now in the kit's order too. A sheet stands for its window, which the
        // manager raised with it.
        if (Window* parent = window.sheetParent())
            parent->orderFront(nullptr);
        window.orderFront(nullptr);
        window.makeKeyWindow();
    }
    if (!window.isMainWindow() && window.canBecomeMainWindow())
        window.makeMainWindow();
}

void SdlScreenBackend::Impl::handleButton(const SDL_MouseButtonEvent& event) {
    if (event.which == SDL_TOUCH_MOUSEID)
        return;
    Window* window = windowForId(event.windowID);
    if (!window)
        return;
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    if (down) {
        // A click gives its window the keyboard, whatever became of earlier requests.
        focusRequested = 0;
        if (window->canBecomeKeyWindow()) {
            focusWanted = true;
            // Without a manager nobody else hands the program the keyboard for the click (a
            // manager that stopped leaves it to nobody): the program takes it itself.
            auto& application = Application::sharedApplication();
            if (wm && !application.isActive() && !wm->running())
                application.activateIgnoringOtherApps(true);
        }
    }
    EventType type;
    long button = 0;
    switch (event.button) {
    case SDL_BUTTON_LEFT:
        type = down ? EventType::LeftMouseDown : EventType::LeftMouseUp;
        button = 0;
        break;
    case SDL_BUTTON_RIGHT:
        type = down ? EventType::RightMouseDown : EventType::RightMouseUp;
        button = 1;
        break;
    case SDL_BUTTON_MIDDLE:
        type = down ? EventType::OtherMouseDown : EventType::OtherMouseUp;
        button = 2;
        break;
    default:
        type = down ? EventType::OtherMouseDown : EventType::OtherMouseUp;
        button = event.button - 1;
        break;
    }
    const Rect frame = window->frame();
    const Point location = sdl::windowPointFromPixel(event.x, event.y, frame.height());
    owner.setMouseLocation(location.offsetBy(frame.minX(), frame.minY()));
    const Event kitEvent =
        Event::mouseEventWithType(type, location, sdl::modifierFlagsFromSdl(SDL_GetModState()),
                                  now(), window->windowNumber(), ++eventNumber,
                                  std::max<long>(1, event.clicks), down ? 1.0f : 0.0f)
            .withButtonNumber(button);
    post(kitEvent);
}

void SdlScreenBackend::Impl::handleMotion(const SDL_MouseMotionEvent& event) {
    if (event.which == SDL_TOUCH_MOUSEID)
        return;
    Window* window = windowForId(event.windowID);
    if (!window)
        return;
    EventType type = EventType::MouseMoved;
    long button = 0;
    if (event.state & SDL_BUTTON_LMASK) {
        type = EventType::LeftMouseDragged;
    } else if (event.state & SDL_BUTTON_RMASK) {
        type = EventType::RightMouseDragged;
        button = 1;
    } else if (event.state) {
        type = EventType::OtherMouseDragged;
        button = 2;
    }
    const Rect frame = window->frame();
    const Point location = sdl::windowPointFromPixel(event.x, event.y, frame.height());
    owner.setMouseLocation(location.offsetBy(frame.minX(), frame.minY()));
    const Event kitEvent = Event::mouseEventWithType(
                               type, location, sdl::modifierFlagsFromSdl(SDL_GetModState()), now(),
                               window->windowNumber(), ++eventNumber, 0, event.state ? 1.0f : 0.0f)
                               .withButtonNumber(button)
                               .withDeltas(event.xrel, event.yrel);
    post(kitEvent);
}

void SdlScreenBackend::Impl::handleWheel(const SDL_MouseWheelEvent& event) {
    if (event.which == SDL_TOUCH_MOUSEID)
        return;
    Window* window = windowForId(event.windowID);
    if (!window)
        return;
    const Rect frame = window->frame();
    const Point location = sdl::windowPointFromPixel(event.mouseX, event.mouseY, frame.height());
    const Point deltas = sdl::scrollDeltasFromSdl(event.preciseX, event.preciseY,
                                                  event.direction == SDL_MOUSEWHEEL_FLIPPED);
    post(Event::scrollWheelEvent(location, deltas.x, deltas.y,
                                 sdl::modifierFlagsFromSdl(SDL_GetModState()), window));
}

std::string SdlScreenBackend::Impl::shiftedCharacter(int keycode) const {
    const bool sign = keycode > 0x20 && keycode != 0x7f && !(keycode & SDLK_SCANCODE_MASK) &&
                      !(keycode >= 'a' && keycode <= 'z');
    if (!xdisplay || !sign)
        return {};
    // Key symbols of Latin-1 are their code points; the others are Unicode's, offset.
    const auto character = static_cast<KeySym>(keycode);
    const KeySym symbol = character <= 0xff ? character : character + 0x1000000;
    const ::KeyCode key = XKeysymToKeycode(xdisplay, symbol);
    XkbStateRec state{};
    if (!key || XkbGetState(xdisplay, XkbUseCoreKbd, &state) != Success)
        return {};
    unsigned int consumed = 0;
    KeySym shifted = 0;
    if (!XkbLookupKeySym(xdisplay, key, XkbBuildCoreState(ShiftMask, state.group), &consumed,
                         &shifted))
        return {};
    char32_t result = 0;
    if ((shifted > 0x20 && shifted < 0x7f) || (shifted >= 0xa0 && shifted <= 0xff))
        result = static_cast<char32_t>(shifted);
    else if (shifted >= 0x1000100 && shifted <= 0x110ffff)
        result = static_cast<char32_t>(shifted - 0x1000000);
    return result ? utf8FromCodePoint(result) : std::string();
}

std::string SdlScreenBackend::Impl::charactersForKey(int keycode, unsigned sdlModifiers) const {
    if (sdlModifiers & KMOD_SHIFT)
        if (std::string shifted = shiftedCharacter(keycode); !shifted.empty())
            return shifted;
    return sdl::charactersForKeycode(keycode, sdlModifiers);
}

std::string SdlScreenBackend::Impl::charactersIgnoringModifiersForKey(int keycode,
                                                                      unsigned sdlModifiers) const {
    if (sdlModifiers & KMOD_SHIFT)
        if (std::string shifted = shiftedCharacter(keycode); !shifted.empty())
            return shifted;
    return sdl::charactersIgnoringModifiersForKeycode(keycode, sdlModifiers);
}

void SdlScreenBackend::Impl::handleKey(const SDL_KeyboardEvent& event) {
    // The user acts where the keyboard is now.
    focusRequested = 0;
    Window* window = windowForId(event.windowID);
    const int number = window ? window->windowNumber() : 0;
    const int scancode = event.keysym.scancode;
    const int keycode = event.keysym.sym;
    const unsigned mod = event.keysym.mod;
    const sdl::KeyDescription key = sdl::describeKey(scancode, keycode);
    const EventModifierFlags flags = sdl::modifierFlagsFromSdl(mod) | key.keyFlags;
    const unsigned short keyCode = key.keyCode == 0xffff ? 0 : key.keyCode;
    if (key.isModifier) {
        if (!event.repeat)
            post(Event::keyEventWithType(EventType::FlagsChanged, {}, flags, now(), number, {}, {},
                                         false, keyCode));
        return;
    }
    if (event.type == SDL_KEYUP) {
        auto it = keyCharacters.find(scancode);
        std::string characters;
        std::string ignoring;
        if (it != keyCharacters.end()) {
            characters = std::move(it->second.first);
            ignoring = std::move(it->second.second);
            keyCharacters.erase(it);
        } else if (!key.fixedCharacters.empty()) {
            characters = ignoring = key.fixedCharacters;
        } else {
            characters = charactersForKey(keycode, mod);
            ignoring = charactersIgnoringModifiersForKey(keycode, mod);
        }
        post(Event::keyEventWithType(EventType::KeyUp, {}, flags, now(), number, characters,
                                     ignoring, false, keyCode));
        return;
    }
    // The text a key types comes as a text-input event queued right behind its key-down.
    // Keys that type nothing (function keys, Ctrl and Super combinations) leave a text event
    // that follows them alone: an input method may have committed it.
    std::string text;
    SDL_Event next;
    const bool mayType = key.fixedCharacters.empty() && !(mod & (KMOD_CTRL | KMOD_GUI));
    if (mayType && SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
        next.type == SDL_TEXTINPUT) {
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        text = next.text.text;
    } else if (!mayType && key.fixedCharacters.empty() &&
               SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
               next.type == SDL_TEXTINPUT) {
        // With Ctrl or Super held the key is a shortcut: the text the server makes of it ("1"
        // for Ctrl+1) is the same key again, not typing of its own, and would act twice.
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    }
    std::string characters;
    std::string ignoring;
    if (!key.fixedCharacters.empty()) {
        characters = ignoring = key.fixedCharacters;
        if (key.keyCode == KeyCode::Tab && (flags & ShiftKeyMask))
            characters = ignoring = utf8FromCodePoint(BackTabCharacter);
    } else if (!text.empty()) {
        characters = text;
        // Ignoring the modifiers, a key is the layout's character of it, in upper case only with
        // Shift (Caps Lock's capitals are typed, not compared); text an input method or a dead
        // key made stands as it came, unless the key is a shortcut.
        const bool shortcut = (flags & (CommandKeyMask | ControlKeyMask | AlternateKeyMask)) != 0;
        const bool keysOwn = text == charactersForKey(keycode, mod);
        ignoring = shortcut || keysOwn ? charactersIgnoringModifiersForKey(keycode, mod) : text;
        if (ignoring.empty())
            ignoring = text;
    } else {
        characters = charactersForKey(keycode, mod);
        ignoring = charactersIgnoringModifiersForKey(keycode, mod);
    }
    keyCharacters[scancode] = {characters, ignoring};
    post(Event::keyEventWithType(EventType::KeyDown, {}, flags, now(), number, characters, ignoring,
                                 event.repeat != 0, keyCode));
}

void SdlScreenBackend::Impl::handleText(const SDL_TextInputEvent& event) {
    // Text without a key-down of its own: an input method committed it.
    Window* window = windowForId(event.windowID);
    const std::string text = event.text;
    if (text.empty())
        return;
    post(Event::keyEventWithType(EventType::KeyDown, {},
                                 sdl::modifierFlagsFromSdl(SDL_GetModState()), now(),
                                 window ? window->windowNumber() : 0, text, text, false, 0));
}

// ---- The backend -----------------------------------------------------------------------

std::unique_ptr<SdlScreenBackend> SdlScreenBackend::create(std::string* error) {
    // X11 places windows at absolute positions; an SDL_VIDEODRIVER the user set still wins.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // Cairo draws in software; a GL framebuffer would only cost start-up time and memory.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The application turns SIGINT and SIGTERM into terminate() itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Every poll pumps the X connection, so that nothing waits in Xlib's queue while the loop
    // sleeps on the connection's socket.
    SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
    // SDL prints what it logs to standard error itself: to the log instead, which never waits
    // for a reader.
    SDL_LogSetOutputFunction(
        [](void*, int, SDL_LogPriority, const char* message) { Log(message); }, nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // SDL opens the session bus as video starts; libdbus keeps a read buffer for the life of
    // the process that LeakSanitizer would report after every test.
    __lsan_disable();
#endif
    const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    if (started != 0) {
        if (error)
            *error = SDL_GetError();
        return nullptr;
    }
    // Xlib's own handler ends the process on any error, also on one about a window that went
    // while a request to it was on its way.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
        X11ErrorHandler::install();
    std::unique_ptr<SdlScreenBackend> backend(new SdlScreenBackend());
    Impl& impl = *backend->impl_;
    impl.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    impl.readMainBounds();
    // Input the backend does not use stays out of the queue.
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    SDL_StartTextInput();
    auto clipboard = std::make_unique<SdlClipboard>();
    impl.clipboard = clipboard.get();
    Pasteboard::setGeneralBackend(std::move(clipboard));
    if (paintToReport() == PaintToReport::FirstWindow)
        backend->setFirstPaintHandler([](Window&) { reportFirstPaintAndExit(); });
    else if (paintToReport() == PaintToReport::MainView)
        backend->setFirstPaintHandler([](Window&) { reportFirstPaint(); });
    return backend;
}

SdlScreenBackend::SdlScreenBackend() : impl_(std::make_unique<Impl>(*this)) {}

SdlScreenBackend::~SdlScreenBackend() {
    *impl_->alive = false;
    impl_->dragSource.reset();
    for (auto& [window, rec] : impl_->records)
        impl_->destroySdlWindow(rec);
    impl_->records.clear();
    if (impl_->clipboard && Pasteboard::generalBackend() == impl_->clipboard)
        Pasteboard::setGeneralBackend(nullptr);
    if (impl_->wakeFd >= 0)
        ::close(impl_->wakeFd);
    // The last requests may name a window that went meanwhile (a drag's target that closed
    // before its finish came): their errors are read now, while the program's handler lets
    // them go. SDL puts Xlib's own back (which ends the process) before closing the connection.
    if (impl_->xdisplay)
        XSync(impl_->xdisplay, False);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last user of SDL lets it close its D-Bus connection and the rest of its state too.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

std::vector<ScreenDescription> SdlScreenBackend::screens() const {
    impl_->readMainBounds();
    std::vector<ScreenDescription> result;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds;
        SDL_Rect usable;
        if (SDL_GetDisplayBounds(i, &bounds) != 0)
            continue;
        if (SDL_GetDisplayUsableBounds(i, &usable) != 0)
            usable = bounds;
        ScreenDescription description;
        description.frame = impl_->toFrame({bounds.x, bounds.y, bounds.w, bounds.h});
        description.visibleFrame = impl_->toFrame({usable.x, usable.y, usable.w, usable.h});
        result.push_back(description);
    }
    if (result.empty()) {
        ScreenDescription fallback;
        fallback.frame = fallback.visibleFrame = Rect(0, 0, 1440, 900);
        result.push_back(fallback);
    }
    return result;
}

void SdlScreenBackend::windowCreated(Window& window) {
    impl_->ensureRecord(window);
}

void SdlScreenBackend::windowDestroyed(Window& window) {
    auto it = impl_->records.find(&window);
    if (it == impl_->records.end())
        return;
    impl_->destroySdlWindow(it->second);
    impl_->records.erase(it);
}

void SdlScreenBackend::windowOrderedIn(Window& window) {
    Impl::Record& rec = impl_->ensureRecord(window);
    if (!rec.sdl && !impl_->createSdlWindow(window, rec))
        return;
    impl_->applyFrame(window, rec);
    if (!rec.shown) {
        // Mapped on the next pass, when the kit has said whether the window takes the
        // keyboard (makeKeyAndOrderFront orders it in first, then makes it key). Without X
        // (SDL's off-screen driver) there is nobody to tell and it shows at once.
        // Pop-ups never take the keyboard from the manager, so they have nothing to wait for:
        // a menu is on the server as soon as the kit shows it.
        rec.mapPending = true;
        impl_->mapsPending = true;
        if (!rec.xwindow || kindOf(window) == WindowKind::PopUp) {
            impl_->map(window, rec);
            if (impl_->xdisplay)
                XSync(impl_->xdisplay, False);
        }
        return;
    }
    impl_->restackWanted = true;
    // Under a window manager, a window the program brings to the front with the keyboard is
    // raised by the manager when it is activated.
    if (window.isKeyWindow())
        impl_->focusWanted = true;
}

void SdlScreenBackend::windowOrderedOut(Window& window) {
    Impl::Record* rec = impl_->record(window);
    if (!rec || !rec->sdl)
        return;
    rec->mapPending = false;
    if (!rec->shown)
        return;
    // Minimized under a manager, the window is iconified: it stays in the task bar and the
    // switcher. Without one nobody would, so it is taken away as any other.
    if (impl_->xdisplay && rec->xwindow && window.isMiniaturized() && !rec->overrideRedirect &&
        impl_->wm->running()) {
        impl_->wm->iconify(rec->xwindow);
        rec->iconic = true;
    } else if (impl_->xdisplay && rec->xwindow)
        XWithdrawWindow(impl_->xdisplay, rec->xwindow, DefaultScreen(impl_->xdisplay));
    else
        SDL_HideWindow(rec->sdl);
    rec->shown = false;
    // The keyboard goes back to the window the user works in, not to nothing.
    impl_->focusWanted = true;
}

bool SdlScreenBackend::keepsMiniaturizedWindows() const {
    // On X only a window manager iconifies (see windowOrderedOut); without X nothing is on a
    // screen to be reached and the kit's own state is all there is.
    return !impl_->xdisplay || (impl_->wm && impl_->wm->running());
}

void SdlScreenBackend::setPointerCaptured(bool captured) {
    if (!impl_->xdisplay || impl_->pointerCaptured == captured)
        return;
    impl_->pointerCaptured = captured;
    if (captured) {
        // The presses beside the program's windows come as raw events of the root window.
        if (!impl_->rawEventsOn) {
            impl_->rawEventsOn = true;
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        }
        impl_->holdPointerCapture();
        return;
    }
    XUngrabPointer(impl_->xdisplay, CurrentTime);
    XFlush(impl_->xdisplay);
    impl_->settleRawEvents();
}

void SdlScreenBackend::Impl::holdPointerCapture() {
    // Grabbing again what this client holds already changes nothing on the server.
    const int grabbed = XGrabPointer(xdisplay, DefaultRootWindow(xdisplay), True,
                                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                     GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
    if (grabbed != GrabSuccess)
        Logf("The pointer cannot be grabbed for a menu (X says %d)", grabbed);
}

// A press or release reported for the root window while the pointer is grabbed: it lies beside
// every window of the program (those report their own), on the desktop or another program.
void SdlScreenBackend::Impl::pressBesideOurWindows(const XButtonEvent& event) {
    if (event.window != DefaultRootWindow(xdisplay) || event.button > 3)
        return;
    const bool down = event.type == ButtonPress;
    const EventType type = event.button == 1 ? (down ? EventType::LeftMouseDown : EventType::LeftMouseUp)
                           : event.button == 3
                               ? (down ? EventType::RightMouseDown : EventType::RightMouseUp)
                               : (down ? EventType::OtherMouseDown : EventType::OtherMouseUp);
    const Point screen = screenPoint(event.x_root, event.y_root);
    owner.setMouseLocation(screen);
    // No window: the point is the screen's.
    post(Event::mouseEventWithType(type, screen, sdl::modifierFlagsFromSdl(SDL_GetModState()),
                                   now(), 0, ++eventNumber, 1, down ? 1.0f : 0.0f)
             .withButtonNumber(event.button == 1 ? 0 : event.button == 3 ? 1 : 2));
}

void SdlScreenBackend::windowFrameChanged(Window& window) {
    if (Impl::Record* rec = impl_->record(window))
        impl_->applyFrame(window, *rec);
}

void SdlScreenBackend::windowPropertiesChanged(Window& window) {
    if (Impl::Record* rec = impl_->record(window))
        impl_->applyProperties(window, *rec);
}

void SdlScreenBackend::windowBecameKey(Window& window) {
    impl_->focusWanted = true;
    // The user turned to it: nothing to ask any more (a manager does this itself; without
    // one nobody would).
    Impl::Record* rec = impl_->record(window);
    if (rec)
        rec->wantsAttention = false;
    if (rec && rec->attentionShown && rec->xwindow && rec->shown && !rec->overrideRedirect) {
        rec->attentionShown = false;
        impl_->wm->setState(rec->xwindow, x11::WindowManager::State::DemandsAttention, false,
                            true);
    }
}

void SdlScreenBackend::windowWantsAttention(Window& window) {
    Impl::Record* rec = impl_->record(window);
    if (!rec || !rec->xwindow || !impl_->wm)
        return;
    if (rec->mapPending) {
        rec->wantsAttention = true;
    } else if (rec->shown && !rec->overrideRedirect) {
        rec->attentionShown = true;
        impl_->wm->setState(rec->xwindow, x11::WindowManager::State::DemandsAttention, true, true);
    }
}

void SdlScreenBackend::windowDidDisplay(Window& window, const Rect& dirtyRect) {
    Impl::Record& rec = impl_->ensureRecord(window);
    rec.hasContent = true;
    impl_->present(window, rec, dirtyRect);
}

RunLoopSource* SdlScreenBackend::runLoopSource() {
    return &impl_->source;
}

void SdlScreenBackend::setWindowIcon(Window& window, std::shared_ptr<Image> icon) {
    Impl::Record& rec = impl_->ensureRecord(window);
    rec.icon = std::move(icon);
    if (!rec.sdl)
        return;
    if (!rec.icon) {
        // SDL has no call to remove an icon; a fully transparent one comes closest.
        if (SDL_Surface* blank =
                SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888)) {
            SDL_SetWindowIcon(rec.sdl, blank);
            SDL_FreeSurface(blank);
        }
        return;
    }
    if (SDL_Surface* surface = surfaceFromImage(*rec.icon)) {
        SDL_SetWindowIcon(rec.sdl, surface);
        SDL_FreeSurface(surface);
    }
}

void SdlScreenBackend::applicationIconChanged(std::shared_ptr<Image> icon) {
    impl_->applicationIcon = std::move(icon);
    if (!impl_->applicationIcon)
        return;
    SDL_Surface* surface = surfaceFromImage(*impl_->applicationIcon);
    if (!surface)
        return;
    for (auto& [window, rec] : impl_->records)
        if (rec.sdl && !rec.icon)
            SDL_SetWindowIcon(rec.sdl, surface);
    SDL_FreeSurface(surface);
}

void SdlScreenBackend::setFirstPaintHandler(FirstPaintHandler handler) {
    impl_->firstPaint = std::move(handler);
}

bool SdlScreenBackend::processPendingEvents() {
    return impl_->drain();
}

std::uint32_t SdlScreenBackend::sdlWindowId(const Window& window) const {
    const Impl::Record* rec = impl_->record(window);
    return rec ? rec->id : 0;
}

unsigned long SdlScreenBackend::x11WindowId(const Window& window) const {
    const Impl::Record* rec = impl_->record(window);
    if (!rec || !rec->sdl)
        return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(rec->sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

EdgeInsets SdlScreenBackend::windowDecorations(const Window& window) const {
    // A manager that stopped took its decorations with it (its frame extents may stay behind
    // on the windows it let go).
    if (impl_->wm && !impl_->wm->running())
        return impl_->lastDecorations = EdgeInsets{};
    const Impl::Record* rec = impl_->record(window);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (rec && rec->sdl && SDL_GetWindowBordersSize(rec->sdl, &top, &left, &bottom, &right) == 0 &&
        top + left + bottom + right > 0)
        impl_->lastDecorations = EdgeInsets{double(top), double(left), double(bottom), double(right)};
    return impl_->lastDecorations;
}

int SdlScreenBackend::presentCount(const Window& window) const {
    const Impl::Record* rec = impl_->record(window);
    return rec ? rec->presents : 0;
}

} // namespace platform
