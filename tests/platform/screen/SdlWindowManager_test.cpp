// The SDL backend and the desktop's window manager, on a virtual X server of the test's own,
// once under openbox and once with no manager at all: windows the user opens come to the
// front with the keyboard, windows the other party causes do not take it, pop-ups are never
// managed and give the keyboard back, sheets belong to their window and end as cancelled
// when the manager closes them, frames survive being read back, transparent corners are cut.
#include "ManagedScreenTest.h"
#include "XClientErrors.h"
#include "XTestInput.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuBarView.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Screen.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/ToolTip.h"
#include "platform/screen/X11WindowManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Named before Xlib, whose macro `Above` would hide it.
constexpr platform::WindowOrderingMode kInFront = platform::WindowOrderingMode::Above;

// Xlib last: it defines macros (None, Bool, Status) that other headers must not see.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace {

std::pair<int, int> operator+(std::pair<int, int> a, std::pair<int, int> b) {
    return {a.first + b.first, a.second + b.second};
}

using platform::Application;
using platform::Color;
using platform::make;
using platform::Panel;
using platform::Rect;
using sdltest::PaintedView;

// A window that paints a rounded shape and leaves its corners transparent.
class RoundedView : public platform::View {
public:
    using View::View;
    void drawRect(const Rect& /*dirtyRect*/) override {
        auto* context = platform::GraphicsContext::currentContext();
        context->setFillColor(Color(0.9, 0.3, 0.2));
        // A square inset by 10 points on every side, so the corners stay clear.
        context->fillRect(bounds().insetBy(10, 10));
    }
};

class SdlWindowManager : public sdltest::ManagedScreenTest {
protected:
    void SetUp() override {
        ManagedScreenTest::SetUp();
        if (!ready())
            return;
        query = XOpenDisplay(server->display().c_str());
        ASSERT_NE(query, nullptr);
        sdltest::surviveGoneWindows(query);
        conventions = std::make_unique<platform::x11::WindowManager>(query);
    }
    void TearDown() override {
        windows.clear();
        conventions.reset();
        if (query)
            XCloseDisplay(query);
        ManagedScreenTest::TearDown();
    }

    std::shared_ptr<platform::Window> open(const Rect& frame, platform::WindowStyleMask style,
                                           bool key = true) {
        auto window = make<sdltest::KeyableWindow>(frame, style);
        window->setContentView(make<PaintedView>(Rect({}, frame.size), Color(0.2, 0.5, 0.8)));
        window->setTitle("Window " + std::to_string(windows.size() + 1));
        if (key)
            window->makeKeyAndOrderFront(nullptr);
        windows.push_back(window);
        return window;
    }
    unsigned long xid(const platform::Window& window) const {
        return backend->x11WindowId(window);
    }
    // Runs the program's loop until `done` holds, as seen by a second client of the server.
    // A manager that has just claimed the screen may still be loading its theme and fonts
    // (seconds on a busy machine) before it maps anything: only a real failure waits it out.
    static bool settle(const std::function<bool()>& done) {
        return sdltest::runUntil(done, 60.0);
    }
    bool viewable(unsigned long window) const {
        XWindowAttributes attributes{};
        XSync(query, False);
        return XGetWindowAttributes(query, window, &attributes) &&
               attributes.map_state == IsViewable;
    }
    bool hasKeyboard(const platform::Window& window) const {
        XSync(query, False);
        return conventions->focusedWindow() == xid(window);
    }
    // The window is above the other, as the server (or the manager) stacks them.
    bool above(const platform::Window& upper, const platform::Window& lower) const {
        XSync(query, False);
        const auto order = conventions->stackingOrder();
        const auto find = [&](unsigned long id) { return std::find(order.begin(), order.end(), id); };
        if (!managed()) {
            // Without a manager the windows are the root's own children.
            return find(xid(upper)) > find(xid(lower)) && find(xid(upper)) != order.end();
        }
        return find(xid(upper)) != order.end() && find(xid(lower)) != order.end() &&
               find(xid(upper)) > find(xid(lower));
    }
    // Where the server has the window's client area, in root pixels.
    std::pair<int, int> placed(const platform::Window& window) const {
        XSync(query, False);
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(query, xid(window), DefaultRootWindow(query), 0, 0, &x, &y, &child);
        return {x, y};
    }
    std::vector<Atom> atoms(unsigned long window, const char* property) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<Atom> result;
        if (XGetWindowProperty(query, window, XInternAtom(query, property, False), 0, 64, False,
                               XA_ATOM, &type, &format, &count, &after, &data) == Success &&
            data && format == 32)
            result.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
        if (data)
            XFree(data);
        return result;
    }
    bool hasAtom(unsigned long window, const char* property, const char* name) const {
        const auto list = atoms(window, property);
        return std::find(list.begin(), list.end(), XInternAtom(query, name, False)) != list.end();
    }
    void closeAsTheManagerWould(unsigned long window) {
        sdltest::closeAsTheManagerWould(query, window, managed());
    }

    Display* query = nullptr;
    std::unique_ptr<platform::x11::WindowManager> conventions;
    std::vector<std::shared_ptr<platform::Window>> windows;
};

TEST_P(SdlWindowManager, AWindowTheUserOpensComesToTheFrontWithTheKeyboard) {
    auto first = open(Rect(100, 300, 300, 200), platform::TitledWindowMask);
    ASSERT_TRUE(settle([&] { return hasKeyboard(*first); }));
    // The second opens over the first; neither is kept above the other.
    auto second = open(Rect(150, 250, 300, 200), platform::TitledWindowMask);
    ASSERT_TRUE(settle([&] { return hasKeyboard(*second) && above(*second, *first); }));
    EXPECT_FALSE(hasAtom(xid(*second), "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));
    // Brought forward again, the first takes both back.
    first->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(settle([&] { return hasKeyboard(*first) && above(*first, *second); }));
    // Always on Top is the only way to be kept above, and it can be undone.
    second->setLevel(platform::FloatingWindowLevel);
    EXPECT_TRUE(settle([&] { return hasAtom(xid(*second), "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"); }));
    second->setLevel(platform::NormalWindowLevel);
    EXPECT_TRUE(settle([&] { return !hasAtom(xid(*second), "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"); }));
}

// A chat the other party opened waits behind the window the user types in; an offer or an
// invitation, which wants an answer, shows in front of it. Neither takes the keyboard; both
// ask for attention until the user turns to them. A window already open asks the same way.
TEST_P(SdlWindowManager, AWindowTheOtherPartyCausesLeavesTheKeyboardAndAsksForAttention) {
    auto working = open(Rect(100, 300, 300, 200), platform::TitledWindowMask);
    ASSERT_TRUE(settle([&] { return hasKeyboard(*working); }));
    const auto demandsAttention = [&](const platform::Window& window) {
        return hasAtom(xid(window), "_NET_WM_STATE", "_NET_WM_STATE_DEMANDS_ATTENTION");
    };
    auto chat = open(Rect(150, 250, 300, 200), platform::TitledWindowMask, false);
    chat->orderFrontWithoutActivation();
    ASSERT_TRUE(settle([&] { return viewable(xid(*chat)); }));
    // Anything the program still had to say to the server has been said.
    ASSERT_TRUE(settle([&] { return above(*working, *chat); }));
    EXPECT_TRUE(hasKeyboard(*working));
    EXPECT_TRUE(demandsAttention(*chat));

    auto offer = open(Rect(200, 200, 300, 200), platform::TitledWindowMask, false);
    offer->orderFrontWithoutActivation(kInFront);
    ASSERT_TRUE(settle([&] { return viewable(xid(*offer)); }));
    ASSERT_TRUE(settle([&] { return above(*offer, *working) && above(*working, *chat); }));
    EXPECT_TRUE(hasKeyboard(*working));
    EXPECT_TRUE(working->isKeyWindow());
    EXPECT_TRUE(demandsAttention(*offer));

    // The user turns to the offer: it has the keyboard and asks no more.
    offer->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(settle([&] { return hasKeyboard(*offer) && !demandsAttention(*offer); }));

    // A window already open asks again (a message in a chat the user does not look at).
    working->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(settle([&] { return hasKeyboard(*working); }));
    offer->requestUserAttention();
    EXPECT_TRUE(settle([&] { return demandsAttention(*offer); }));
    EXPECT_TRUE(hasKeyboard(*working));
}

// While the user types into a sheet, a chat the other party opened waits behind the sheet's
// window, not between the window and its sheet, where it would hide the sheet.
TEST_P(SdlWindowManager, AWindowTheOtherPartyCausesWaitsBehindTheWindowOfTheSheetInUse) {
    auto working = open(Rect(100, 200, 400, 300), platform::TitledWindowMask);
    ASSERT_TRUE(settle([&] { return hasKeyboard(*working); }));
    auto sheet = make<Panel>(Rect(0, 0, 240, 100), platform::TitledWindowMask);
    sheet->setContentView(make<PaintedView>(Rect(0, 0, 240, 100), Color(0.8, 0.8, 0.8)));
    windows.push_back(sheet);
    Application::sharedApplication().beginSheet(*sheet, *working,
                                                [&](int) { sheet->orderOut(nullptr); });
    ASSERT_TRUE(settle([&] { return viewable(xid(*sheet)) && hasKeyboard(*sheet); }));

    auto chat = open(Rect(150, 150, 300, 300), platform::TitledWindowMask, false);
    chat->orderFrontWithoutActivation();
    ASSERT_TRUE(settle([&] { return viewable(xid(*chat)); }));
    EXPECT_TRUE(settle([&] { return above(*working, *chat) && above(*sheet, *chat); }));
    EXPECT_TRUE(hasKeyboard(*sheet));
    EXPECT_TRUE(sheet->isKeyWindow());
    Application::sharedApplication().endSheet(*sheet, platform::CancelButton);
}

// Minimize hands the window to the manager as iconified (it stays in the task bar); without
// one nobody would keep it for the user, and the window stays where it is. Shown again by the
// program, it comes back with the keyboard. Under a manager the user's own iconify and the
// task bar's choice reach the kit too.
TEST_P(SdlWindowManager, MinimizeIconifiesTheWindowAndItComesBack) {
    constexpr long kNormal = NormalState;
    constexpr long kIconic = IconicState;
    auto other = open(Rect(500, 300, 200, 150), platform::TitledWindowMask);
    const Rect asked(100, 300, 300, 200);
    auto window = open(asked, platform::TitledWindowMask | platform::MiniaturizableWindowMask);
    ASSERT_TRUE(settle([&] { return hasKeyboard(*window); }));
    const unsigned long id = xid(*window);
    // Back from its icon it is where it was, in the kit as on the server: the manager's
    // animation, which moves the frame from the icon's place while the window already shows,
    // is not where the window is.
    const std::pair<int, int> expected{
        static_cast<int>(asked.minX()),
        static_cast<int>(platform::Screen::mainScreen()->frame().height() - asked.maxY())};
    const auto whereItWas = [&] { return window->frame() == asked && placed(*window) == expected; };
    EXPECT_EQ(platform::screenKeepsMiniaturizedWindows(), managed());
    window->performMiniaturize(nullptr);
    if (!managed()) {
        EXPECT_FALSE(window->isMiniaturized());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(settle([&] { return viewable(id) && hasKeyboard(*window); }));
        return;
    }
    EXPECT_TRUE(window->isMiniaturized());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(settle([&] {
        return !viewable(id) && conventions->wmState(id) == kIconic &&
               hasAtom(id, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN");
    }));
    // The server's word of the unmap does not undo it in the kit.
    EXPECT_TRUE(settle([&] { return hasKeyboard(*other); }));
    EXPECT_TRUE(window->isMiniaturized());

    // Shown again by the program (started again, the Window menu).
    window->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(settle([&] {
        return viewable(id) && hasKeyboard(*window) && above(*window, *other) &&
               conventions->wmState(id) == kNormal && whereItWas();
    })) << "the kit has the window at "
        << window->frame().minX() << "," << window->frame().minY();
    EXPECT_FALSE(hasAtom(id, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"));

    // The user iconifies it with the manager, then chooses it in the task bar.
    conventions->iconify(id);
    XSync(query, False);
    ASSERT_TRUE(settle([&] { return window->isMiniaturized() && !window->isVisible(); }));
    XEvent choose{};
    choose.xclient.type = ClientMessage;
    choose.xclient.window = id;
    choose.xclient.message_type = XInternAtom(query, "_NET_ACTIVE_WINDOW", False);
    choose.xclient.format = 32;
    choose.xclient.data.l[0] = 2; // a pager
    XSendEvent(query, DefaultRootWindow(query), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &choose);
    XSync(query, False);
    EXPECT_TRUE(settle([&] {
        return window->isVisible() && !window->isMiniaturized() && viewable(id) &&
               hasKeyboard(*window) && window->isKeyWindow() && whereItWas();
    })) << "the kit has the window at "
        << window->frame().minX() << "," << window->frame().minY();
}

TEST_P(SdlWindowManager, PopUpsAreNeverManagedAndTheKeyboardComesBackAfterThem) {
    auto working = open(Rect(100, 300, 300, 200), platform::TitledWindowMask);
    ASSERT_TRUE(settle([&] { return hasKeyboard(*working); }));
    // A completion list: borderless, floating, never key.
    auto list = make<platform::Window>(Rect(100, 260, 300, 40), platform::BorderlessWindowMask);
    list->setContentView(make<PaintedView>(Rect(0, 0, 300, 40), Color(1, 1, 1)));
    list->setLevel(platform::FloatingWindowLevel);
    list->orderFront(nullptr);
    windows.push_back(list);
    ASSERT_TRUE(settle([&] { return viewable(xid(*list)); }));
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(query, xid(*list), &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_TRUE(hasKeyboard(*working));
    // A menu that takes the keyboard while it is open gives it back when it closes.
    auto menu = make<sdltest::KeyableWindow>(Rect(200, 200, 120, 80), platform::BorderlessWindowMask);
    menu->setContentView(make<PaintedView>(Rect(0, 0, 120, 80), Color(0.9, 0.9, 0.9)));
    menu->setLevel(platform::PopUpMenuWindowLevel);
    menu->makeKeyAndOrderFront(nullptr);
    windows.push_back(menu);
    ASSERT_TRUE(settle([&] { return hasKeyboard(*menu); }));
    menu->orderOut(nullptr);
    working->makeKeyWindow();
    EXPECT_TRUE(settle([&] { return hasKeyboard(*working); }));
    list->orderOut(nullptr);
    EXPECT_TRUE(settle([&] { return !viewable(xid(*list)) && hasKeyboard(*working); }));
}

TEST_P(SdlWindowManager, ASheetBelongsToItsWindowAndTheManagersCloseCancelsIt) {
    auto parent = open(Rect(100, 200, 400, 300), platform::TitledWindowMask);
    ASSERT_TRUE(settle([&] { return hasKeyboard(*parent); }));
    auto sheet = make<Panel>(Rect(0, 0, 240, 100), platform::TitledWindowMask);
    sheet->setContentView(make<PaintedView>(Rect(0, 0, 240, 100), Color(0.8, 0.8, 0.8)));
    windows.push_back(sheet);
    std::optional<int> ended;
    Application::sharedApplication().beginSheet(*sheet, *parent, [&](int code) {
        ended = code;
        sheet->orderOut(nullptr);
    });
    ASSERT_TRUE(settle([&] { return viewable(xid(*sheet)) && hasKeyboard(*sheet); }));
    ::Window transientFor = 0;
    ASSERT_TRUE(XGetTransientForHint(query, xid(*sheet), &transientFor));
    EXPECT_EQ(transientFor, xid(*parent));
    EXPECT_TRUE(hasAtom(xid(*sheet), "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));
    EXPECT_TRUE(hasAtom(xid(*sheet), "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
    // At the top centre of its window, on the server too.
    EXPECT_EQ(sheet->frame().maxY(), parent->frame().maxY());
    EXPECT_EQ(sheet->frame().midX(), parent->frame().midX());
    EXPECT_TRUE(settle([&] { return placed(*sheet) == placed(*parent) + std::pair<int, int>(80, 0); }))
        << placed(*sheet).first << "," << placed(*sheet).second << " against "
        << placed(*parent).first << "," << placed(*parent).second;
    // Titled after its window, not "Unnamed Window".
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(query, xid(*sheet), &name));
    EXPECT_EQ(std::string(name ? name : ""), parent->title());
    if (name)
        XFree(name);

    closeAsTheManagerWould(xid(*sheet));
    ASSERT_TRUE(settle([&] { return ended.has_value(); }));
    EXPECT_EQ(*ended, platform::CancelButton);
    EXPECT_FALSE(parent->attachedSheet());
    EXPECT_TRUE(settle([&] { return hasKeyboard(*parent) && parent->isKeyWindow(); }));
}

// A sheet on a sheet ends, then its parent sheet is ordered out and the window takes the
// keyboard back. The manager may hand the keyboard to the parent sheet before it has seen
// that sheet withdrawn; that late focus must not bring the sheet back.
TEST_P(SdlWindowManager, ASheetOrderedOutStaysOutWhenTheKeyboardReachesItLate) {
    sdltest::XTestInput input;
    std::string noInput;
    if (!input.open(server->display(), noInput))
        GTEST_SKIP() << noInput;
    auto parent = open(Rect(100, 200, 400, 300), platform::TitledWindowMask);
    parent->makeFirstResponder(parent->contentView());
    ASSERT_TRUE(settle([&] { return hasKeyboard(*parent); }));
    const auto sheetOn = [&](platform::Window& owner, double width) {
        auto sheet = make<Panel>(Rect(0, 0, width, 100), platform::TitledWindowMask);
        sheet->setContentView(make<PaintedView>(Rect(0, 0, width, 100), Color(0.8, 0.8, 0.8)));
        sheet->makeFirstResponder(sheet->contentView());
        windows.push_back(sheet);
        Application::sharedApplication().beginSheet(*sheet, owner, [](int) {});
        return sheet;
    };
    auto address = sheetOn(*parent, 300);
    ASSERT_TRUE(settle([&] { return viewable(xid(*address)) && hasKeyboard(*address); }));
    auto choice = sheetOn(*address, 240);
    ASSERT_TRUE(settle([&] { return viewable(xid(*choice)) && hasKeyboard(*choice); }));

    // The choice ends (its parent sheet is key again), then the parent sheet is ordered out.
    Application::sharedApplication().endSheet(*choice, platform::OKButton);
    choice->orderOut(nullptr);
    Application::sharedApplication().endSheet(*address, platform::OKButton);
    address->orderOut(nullptr);
    parent->makeKeyWindow();
    ASSERT_TRUE(settle([&] {
        return !viewable(xid(*address)) && !viewable(xid(*choice)) && hasKeyboard(*parent);
    }));

    // The manager's late focus for the withdrawn sheet; a key typed after it shows when the
    // program has taken it in.
    XEvent focus{};
    focus.xfocus.type = FocusIn;
    focus.xfocus.display = query;
    focus.xfocus.window = xid(*address);
    focus.xfocus.mode = NotifyNormal;
    focus.xfocus.detail = NotifyNonlinear;
    ASSERT_NE(XSendEvent(query, xid(*address), False, FocusChangeMask, &focus), 0);
    XSync(query, False);
    input.key("a");
    const auto typedIn = [](platform::Window& window) {
        return !static_cast<PaintedView*>(window.contentView())
                    ->of(platform::EventType::KeyDown)
                    .empty();
    };
    ASSERT_TRUE(settle([&] { return typedIn(*parent) || typedIn(*address); }));
    EXPECT_TRUE(typedIn(*parent)) << "the key went to the withdrawn sheet";
    EXPECT_FALSE(address->isVisible());
    EXPECT_FALSE(viewable(xid(*address)));
    EXPECT_TRUE(parent->isKeyWindow());
    EXPECT_TRUE(settle([&] { return hasKeyboard(*parent); }));
}

TEST_P(SdlWindowManager, AFrameReadBackAndSetAgainLandsWhereItWas) {
    const double screenHeight = platform::Screen::mainScreen()->frame().height();
    const auto expected = [&](const Rect& frame) {
        return std::pair<int, int>(static_cast<int>(frame.minX()),
                                   static_cast<int>(screenHeight - frame.maxY()));
    };
    const Rect asked(180, 240, 320, 220);
    auto first = open(asked, platform::TitledWindowMask);
    // The manager has placed it (and told the kit) where it was asked to be.
    ASSERT_TRUE(settle([&] {
        return viewable(xid(*first)) && placed(*first) == expected(asked) &&
               first->frame() == asked;
    })) << "placed at " << placed(*first).first << "," << placed(*first).second;
    // A frame kept in the settings and given to the next window lands on the same pixels.
    const Rect kept = first->frame();
    first->orderOut(nullptr);
    auto second = open(kept, platform::TitledWindowMask);
    EXPECT_TRUE(settle([&] {
        return viewable(xid(*second)) && placed(*second) == expected(kept) &&
               second->frame() == kept;
    })) << "placed at " << placed(*second).first << "," << placed(*second).second;
}

// A manager frames a window as openbox does: the frame is made in the root's corner, the window
// moved inside it, and the frame then put where the window asked to be without a word to the
// window. A kit that read its place while the frame sat in the corner and kept it would show
// that window there the next time it is ordered in.
// The test is the manager: no other runs.
class SdlFramingManager : public SdlWindowManager {};

TEST_P(SdlFramingManager, AWindowFramedInTheScreensCornerFirstIsWhereItsFrameIsPut) {
    Display* manager = XOpenDisplay(server->display().c_str());
    ASSERT_NE(manager, nullptr);
    sdltest::surviveGoneWindows(manager);
    const ::Window root = DefaultRootWindow(manager);
    XSelectInput(manager, root, SubstructureRedirectMask | SubstructureNotifyMask);
    const ::Window check = XCreateSimpleWindow(manager, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom supporting = XInternAtom(manager, "_NET_SUPPORTING_WM_CHECK", False);
    for (const ::Window on : {root, check})
        XChangeProperty(manager, on, supporting, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    XSync(manager, False);
    ::Window client = 0;
    const auto serve = [&] {
        while (XPending(manager) > 0) {
            XEvent event;
            XNextEvent(manager, &event);
            if (event.type == MapRequest && !client)
                client = event.xmaprequest.window;
            else if (event.type == ConfigureRequest)
                XResizeWindow(manager, event.xconfigurerequest.window,
                              static_cast<unsigned>(event.xconfigurerequest.width),
                              static_cast<unsigned>(event.xconfigurerequest.height));
        }
        XFlush(manager);
    };

    const double screenHeight = platform::Screen::mainScreen()->frame().height();
    const Rect asked(400, 200, 320, 220);
    const std::pair<int, int> expected{static_cast<int>(asked.minX()),
                                       static_cast<int>(screenHeight - asked.maxY())};
    auto window = open(asked, platform::TitledWindowMask);
    ASSERT_TRUE(settle([&] { return serve(), client != 0; }));
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(manager, client, &attributes));
    const int left = 1, top = 22;
    const ::Window frame =
        XCreateSimpleWindow(manager, root, 0, 0, static_cast<unsigned>(attributes.width + 2 * left),
                            static_cast<unsigned>(attributes.height + top + left), 0, 0, 0);
    XAddToSaveSet(manager, client);
    XReparentWindow(manager, client, frame, 0, 0);
    XMoveWindow(manager, client, left, top);
    XSync(manager, False);
    // The kit takes in the window's move inside the frame while the frame is in the corner:
    // its own connection synced has every event the server sent it so far.
    SDL_SysWMinfo kit;
    SDL_VERSION(&kit.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(SDL_GetWindowFromID(backend->sdlWindowId(*window)), &kit));
    XSync(kit.info.x11.display, False);
    while (backend->processPendingEvents()) {
    }
    XMoveWindow(manager, frame, expected.first - left, expected.second - top);
    XMapWindow(manager, client);
    XMapWindow(manager, frame);
    XSync(manager, False);
    EXPECT_TRUE(settle([&] {
        serve();
        return viewable(xid(*window)) && placed(*window) == expected && window->frame() == asked;
    })) << "the kit has the window at "
        << window->frame().minX() << "," << window->frame().minY() << ", the server at "
        << placed(*window).first << "," << placed(*window).second;
    // Ordered out and in again, it comes back where it was.
    window->orderOut(nullptr);
    XSync(query, False);
    window->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(settle([&] { return serve(), window->frame() == asked; }));
    windows.clear();
    XCloseDisplay(manager);
}

TEST_P(SdlWindowManager, TheTransparentCornersOfABorderlessWindowAreCutOut) {
    auto window = make<sdltest::KeyableWindow>(Rect(300, 300, 100, 100),
                                               platform::BorderlessWindowMask);
    window->setOpaque(false);
    window->setBackgroundColor(Color(0, 0, 0, 0));
    window->setContentView(make<RoundedView>(Rect(0, 0, 100, 100)));
    window->makeKeyAndOrderFront(nullptr);
    windows.push_back(window);
    ASSERT_TRUE(settle([&] { return viewable(xid(*window)); }));
    const auto inShape = [&](int x, int y) {
        int count = 0;
        int ordering = 0;
        XRectangle* rectangles =
            XShapeGetRectangles(query, xid(*window), ShapeBounding, &count, &ordering);
        bool inside = false;
        for (int i = 0; i < count; ++i)
            inside = inside || (x >= rectangles[i].x && x < rectangles[i].x + rectangles[i].width &&
                                y >= rectangles[i].y && y < rectangles[i].y + rectangles[i].height);
        if (rectangles)
            XFree(rectangles);
        return inside;
    };
    EXPECT_TRUE(settle([&] { return !inShape(2, 2) && inShape(50, 50); }));
    EXPECT_FALSE(inShape(97, 97));
}

TEST_P(SdlWindowManager, AToolTipShowsUnderThePointerAndNeverTakesTheKeyboard) {
    sdltest::XTestInput input;
    std::string noInput;
    if (!input.open(server->display(), noInput))
        GTEST_SKIP() << noInput;
    auto working = open(Rect(100, 300, 300, 200), platform::TitledWindowMask);
    working->contentView()->setToolTip("Dialpad");
    ASSERT_TRUE(settle([&] { return hasKeyboard(*working); }));
    const auto [x, y] = placed(*working);
    input.move(x + 40, y + 40);
    input.move(x + 42, y + 41);
    auto& tips = platform::ToolTips::shared();
    ASSERT_TRUE(settle([&] {
        return tips.shownWindow() && viewable(xid(*tips.shownWindow()));
    }));
    EXPECT_EQ(tips.shownText(), "Dialpad");
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(query, xid(*tips.shownWindow()), &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    // Below the pointer, not under it.
    EXPECT_GT(placed(*tips.shownWindow()).second, y + 41);
    EXPECT_TRUE(hasKeyboard(*working));
    EXPECT_TRUE(working->isKeyWindow());
    // Leaving the window takes it away; the keyboard stays where it was.
    platform::Window* tip = tips.shownWindow();
    const unsigned long tipId = xid(*tip);
    input.move(x + 600, y + 300);
    EXPECT_TRUE(settle([&] { return !tips.shownWindow() && !viewable(tipId); }));
    EXPECT_TRUE(hasKeyboard(*working));
}

// The menu bar of a window too narrow for its titles, on the real screen: the chevron's list
// opens with a click, the pointer resting on a row opens that title's menu beside the list,
// Left closes it, Down and Right open the next one's, and Return chooses there. The user's
// side runs on a thread of its own, since the program's side is inside the menu's loop; it
// watches the server for the menus' windows.
TEST_P(SdlWindowManager, TheChevronsListOpensTheHiddenTitlesMenusBesideIt) {
    sdltest::XTestInput input;
    std::string noInput;
    if (!input.open(server->display(), noInput))
        GTEST_SKIP() << noInput;
    class Target : public platform::ActionTarget {
    public:
        bool tryToPerform(std::string_view action, platform::Object* /*sender*/) override {
            performed.emplace_back(action);
            return true;
        }
        bool respondsToAction(std::string_view /*action*/) const override { return true; }
        std::vector<std::string> performed;
    } target;
    auto working = open(Rect(100, 300, 300, 200), platform::TitledWindowMask);
    auto titles = std::make_shared<platform::Menu>("Main");
    for (const char* title : {"File", "Edit", "View", "Window", "Help"}) {
        auto submenu = std::make_shared<platform::Menu>(title);
        for (const char* entry : {"First", "Second"})
            submenu->addItemWithTitle(std::string(title) + " " + entry,
                                      std::string(title) + entry + ":", "")
                ->setTarget(&target);
        titles->addItemWithTitle(title, {}, {})->setSubmenu(submenu);
    }
    auto bar = make<platform::MenuBarView>(Rect(0, 176, 130, 24));
    bar->setMenu(titles);
    working->contentView()->addSubview(bar);
    working->contentView()->setNeedsDisplay(true);
    const auto hidden = bar->overflowItems();
    ASSERT_GE(hidden.size(), 2u);
    ASSERT_TRUE(settle([&] { return hasKeyboard(*working); }));

    // The override-redirect windows on the screen (the menus), bottom to top.
    struct Shown {
        int x, y, width, height;
    };
    std::atomic<bool> done{false};
    std::string failure;
    std::vector<Shown> seen;
    std::thread user([&] {
        sdltest::XTestInput hands;
        std::string why;
        Display* eyes = XOpenDisplay(server->display().c_str());
        sdltest::surviveGoneWindows(eyes);
        if (!eyes || !hands.open(server->display(), why)) {
            failure = "no second connection";
            done = true;
            return;
        }
        const auto menus = [eyes] {
            std::vector<Shown> found;
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(eyes, DefaultRootWindow(eyes), &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count; ++i) {
                    XWindowAttributes a{};
                    if (XGetWindowAttributes(eyes, children[i], &a) && a.override_redirect &&
                        a.map_state == IsViewable && a.width > 2 && a.c_class == InputOutput)
                        found.push_back({a.x, a.y, a.width, a.height});
                }
                if (children)
                    XFree(children);
            }
            return found;
        };
        // Waits (a minute at most) until the server shows that many menus.
        const auto until = [&](std::size_t count, const char* what) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < end) {
                if (auto now = menus(); now.size() == count) {
                    seen = now;
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            failure = what;
            return false;
        };
        if (until(1, "the list open after the click on the chevron")) {
            const Shown list = seen.front();
            const int rowHeight = list.height / static_cast<int>(hidden.size());
            hands.move(list.x + list.width / 2, list.y + rowHeight / 2);
            if (until(2, "the first hidden title's menu open beside the list")) {
                if (seen.back().x < list.x + list.width - 4)
                    failure = "the menu does not open beside the list";
                hands.key("Left");
                if (until(1, "the menu closed by Left")) {
                    hands.key("Down");
                    hands.key("Right");
                    if (until(2, "the second hidden title's menu open by Right")) {
                        hands.key("Return");
                        until(0, "every menu closed after Return");
                    }
                }
            }
        }
        if (!failure.empty())
            hands.key("Escape");
        XCloseDisplay(eyes);
        done = true;
    });
    const platform::Rect chevron = bar->slots().back().frame;
    ASSERT_EQ(bar->slots().back().kind, platform::MenuBarView::SlotKind::Overflow);
    const platform::Point at = bar->convertPointToView(chevron.center(), nullptr);
    const auto [x, y] = placed(*working);
    input.click(x + static_cast<int>(at.x),
                y + static_cast<int>(working->frame().height() - at.y));
    const bool finished = settle([&] { return done.load(); });
    if (!finished)
        platform::Menu::cancelAllTracking();
    user.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(target.performed, std::vector<std::string>{hidden[1]->title() + "First:"});
    for (platform::MenuItem* item : hidden)
        EXPECT_EQ(item->submenu()->supermenu(), titles.get()) << item->title();
    EXPECT_TRUE(settle([&] { return hasKeyboard(*working); }));
}

INSTANTIATE_TEST_SUITE_P(UnderAManagerAndWithout, SdlWindowManager, ::testing::Values(false, true),
                         sdltest::managerName);
INSTANTIATE_TEST_SUITE_P(TheTests, SdlFramingManager, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "OwnManager"; });

} // namespace
