/*
 * Tests windows and the shared window server under the kit test fixture. It covers front-to-back
 * order by level and recency, child windows, key and main status with delegate calls and
 * notifications, closing, miniaturizing and frame geometry. Drawing is checked through snapshots,
 * and RunLoop::main().runUntilIdle() stands for the loop pass that displays dirty windows. The
 * fixture's clock times an animated resize. Later tests cover a skinned window that nests its
 * content, clicks on back and closed windows, and window-manager resizes that pass through the
 * size limits and the delegate.
 */
#include "KitTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Screen.h"

namespace kittest {
namespace {

using platform::Color;
using platform::FloatingWindowLevel;
using platform::NormalWindowLevel;
using platform::PopUpMenuWindowLevel;
using platform::WindowOrderingMode;

// Turns windows into their numbers, which EXPECT_EQ compares and prints as plain ints.
std::vector<int> numbers(const std::vector<Window*>& windows) {
    std::vector<int> out;
    for (Window* w : windows)
        out.push_back(w->windowNumber());
    return out;
}

TEST_F(KitTest, WindowsAreOrderedByLevelThenRecency) {
    auto a = makeWindow();
    auto b = makeWindow();
    auto floating = makeWindow();
    auto menu = makeWindow();
    floating->setLevel(FloatingWindowLevel);
    menu->setLevel(PopUpMenuWindowLevel);
    auto& server = WindowServer::shared();

    menu->orderFront(nullptr);
    floating->orderFront(nullptr);
    a->orderFront(nullptr);
    b->orderFront(nullptr);
    // The list runs front to back: higher levels first, and within the normal level the window
    // ordered front last comes first.
    EXPECT_EQ(numbers(server.orderedWindows()),
              numbers({menu.get(), floating.get(), b.get(), a.get()}));

    a->orderFront(nullptr);
    EXPECT_EQ(numbers(server.orderedWindows()),
              numbers({menu.get(), floating.get(), a.get(), b.get()}));
    b->orderWindow(WindowOrderingMode::Above, a->windowNumber());
    // Index 2 is the first slot after the two higher-level windows, just above a; Below then puts
    // b at index 3, just under it.
    EXPECT_EQ(server.orderedWindows()[2], b.get());
    b->orderWindow(WindowOrderingMode::Below, a->windowNumber());
    EXPECT_EQ(server.orderedWindows()[3], b.get());
    // Raising a window's level moves it among the higher ones.
    b->setLevel(PopUpMenuWindowLevel);
    // b lands at index 1, after menu, which was at that level already.
    EXPECT_EQ(server.orderedWindows()[1], b.get());

    a->orderOut(nullptr);
    EXPECT_FALSE(a->isVisible());
    // orderedWindows lists only what is on screen, while windows() still counts the hidden a.
    EXPECT_EQ(server.orderedWindows().size(), 3u);
    EXPECT_EQ(server.windows().size(), 4u);
    // windowAtPoint answers the frontmost window under the point and skips one that ignores mouse
    // events, which leaves b.
    EXPECT_EQ(server.windowAtPoint({150, 150}), menu.get());
    menu->setIgnoresMouseEvents(true);
    EXPECT_EQ(server.windowAtPoint({150, 150}), b.get());
}

TEST_F(KitTest, ChildWindowsMoveAndOrderWithTheirParent) {
    auto parent = makeWindow({100, 100, 300, 200});
    auto below = makeWindow({90, 90, 50, 50});
    auto above = makeWindow({400, 100, 50, 50});
    auto stranger = makeWindow({0, 0, 10, 10});
    parent->orderFront(nullptr);
    // below is shown right under the parent and above right over it; stranger, ordered front
    // afterwards, covers the whole group.
    parent->addChildWindow(below.get(), WindowOrderingMode::Below);
    parent->addChildWindow(above.get(), WindowOrderingMode::Above);
    stranger->orderFront(nullptr);
    EXPECT_TRUE(below->isVisible());
    EXPECT_EQ(below->parentWindow(), parent.get());
    EXPECT_EQ(numbers(WindowServer::shared().orderedWindows()),
              numbers({stranger.get(), above.get(), parent.get(), below.get()}));

    // Ordering the parent front brings its children with it, keeping one on each side.
    parent->orderFront(nullptr);
    EXPECT_EQ(numbers(WindowServer::shared().orderedWindows()),
              numbers({above.get(), parent.get(), below.get(), stranger.get()}));

    // The parent moves by (+20, -20), so below goes from (90, 90) to (110, 70) and above from
    // (400, 100) to (420, 80).
    parent->setFrame({120, 80, 300, 200}, false);
    EXPECT_EQ(below->frame(), Rect(110, 70, 50, 50));
    EXPECT_EQ(above->frame(), Rect(420, 80, 50, 50));

    // Hidden with the parent, back with it; a child ordered out on its own stays out.
    parent->orderOut(nullptr);
    EXPECT_FALSE(above->isVisible());
    parent->orderFront(nullptr);
    EXPECT_TRUE(above->isVisible());
    // above is hidden on its own here, so the parent's next orderFront leaves it out while below
    // returns.
    above->orderOut(nullptr);
    parent->orderOut(nullptr);
    parent->orderFront(nullptr);
    EXPECT_FALSE(above->isVisible());
    EXPECT_TRUE(below->isVisible());

    parent->removeChildWindow(below.get());
    EXPECT_EQ(below->parentWindow(), nullptr);
    // Once removed, below keeps its frame when the parent moves.
    parent->setFrame({0, 0, 300, 200}, false);
    EXPECT_EQ(below->frame(), Rect(110, 70, 50, 50));
    below.reset(); // a destroyed child leaves its parent
    above.reset();
    // Destroying both children empties the parent's list without a removeChildWindow call.
    EXPECT_TRUE(parent->childWindows().empty());
}

TEST_F(KitTest, KeyAndMainStatusMoveAsWindowsComeAndGo) {
    struct Watcher : platform::WindowDelegate {
        void windowDidBecomeKey(Window&) override { log.push_back("becomeKey"); }
        void windowDidResignKey(Window&) override { log.push_back("resignKey"); }
        void windowDidBecomeMain(Window&) override { log.push_back("becomeMain"); }
        void windowDidResignMain(Window&) override { log.push_back("resignMain"); }
        std::vector<std::string> log;
    } watcher;
    int resignMainNotices = 0;
    // The observer is keyed by &watcher, which removeObserver uses at the end to unregister it.
    platform::NotificationCenter::defaultCenter().addObserver(
        &watcher, platform::WindowDidResignMainNotification, nullptr,
        [&](const platform::Notification&) { ++resignMainNotices; });

    auto first = makeWindow();
    auto second = makeWindow();
    auto borderless = makeWindow({0, 0, 10, 10}, platform::BorderlessWindowMask);
    first->setDelegate(&watcher);
    first->makeKeyAndOrderFront(nullptr);
    second->makeKeyAndOrderFront(nullptr);
    // first gets becomeKey then becomeMain; when second takes over, first loses key before main.
    EXPECT_EQ(watcher.log,
              (std::vector<std::string>{"becomeKey", "becomeMain", "resignKey", "resignMain"}));
    // Only first ever resigned main, so the notice came once.
    EXPECT_EQ(resignMainNotices, 1);

    // A borderless window does not take key unless it says it can.
    borderless->makeKeyAndOrderFront(nullptr);
    // The borderless window is ordered front, but second keeps key.
    EXPECT_TRUE(second->isKeyWindow());

    second->orderOut(nullptr);
    // Hiding the key and main window hands both to first, not to the borderless window.
    EXPECT_TRUE(first->isKeyWindow());
    EXPECT_TRUE(first->isMainWindow());
    first.reset();
    // With first destroyed, second hidden and the borderless window unable to take key, no window
    // is key.
    EXPECT_EQ(WindowServer::shared().keyWindow(), nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(&watcher);
}

TEST_F(KitTest, ClosingAsksTheDelegateAndTellsIt) {
    struct Gate : platform::WindowDelegate {
        bool windowShouldClose(Window&) override { return allow; }
        void windowWillClose(Window&) override { ++willClose; }
        bool allow = false;
        int willClose = 0;
    } gate;
    auto window = makeWindow();
    window->setDelegate(&gate);
    window->makeKeyAndOrderFront(nullptr);
    // windowShouldClose answers false, so the close stops there and windowWillClose is not called.
    window->performClose(nullptr);
    EXPECT_TRUE(window->isVisible());
    gate.allow = true;
    window->performClose(nullptr);
    // Once allowed, the window is ordered out, the delegate hears windowWillClose once, and key
    // status goes.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(gate.willClose, 1);
    EXPECT_FALSE(window->isKeyWindow());
    window->setDelegate(nullptr);
}

TEST_F(KitTest, MiniaturizingHidesAndTellsTheDelegate) {
    struct Mini : platform::WindowDelegate {
        void windowWillMiniaturize(Window&) override { log.push_back("will"); }
        void windowDidDeminiaturize(Window&) override { log.push_back("didDe"); }
        std::vector<std::string> log;
    } mini;
    auto window = makeWindow();
    window->setDelegate(&mini);
    window->orderFront(nullptr);
    // Miniaturizing both flags the window and hides it; deminiaturizing undoes both.
    window->miniaturize(nullptr);
    EXPECT_TRUE(window->isMiniaturized());
    EXPECT_FALSE(window->isVisible());
    window->deminiaturize(nullptr);
    EXPECT_FALSE(window->isMiniaturized());
    EXPECT_TRUE(window->isVisible());
    // Each delegate call came once, in this order.
    EXPECT_EQ(mini.log, (std::vector<std::string>{"will", "didDe"}));
    window->setDelegate(nullptr);
}

TEST_F(KitTest, GeometryCallsKeepTheirAnchors) {
    auto window = makeWindow({100, 100, 300, 200});
    auto content = window->contentView();
    window->setContentSize({400, 150});
    // The new height is 150 with the top kept, so y = 300 - 150 = 150, and the content view fills
    // the new size.
    EXPECT_EQ(window->frame(), Rect(100, 150, 400, 150)); // the top edge stays at 300
    EXPECT_EQ(content->frame(), Rect(0, 0, 400, 150));

    window->setFrameTopLeftPoint({10, 800});
    // A top-left of (10, 800) with height 150 gives origin y 650.
    EXPECT_EQ(window->frame(), Rect(10, 650, 400, 150));
    const Point next = window->cascadeTopLeftFromPoint({50, 700});
    EXPECT_EQ(window->frame().origin, Point(50, 550));
    // The window's top-left goes to the given point, so the origin is 700 - 150 = 550. The
    // returned point for the next window is 20 right and 20 down.
    EXPECT_EQ(next, Point(70, 680));

    // Centred on the default screen's visible frame (1440 x 878), a third down.
    window->center();
    // x = (1440 - 400) / 2 = 520. Of the 878 - 150 = 728 points left over vertically, a third lies
    // above, so y = 878 - 242.67 - 150 = 485.33, which lands on 485.
    EXPECT_EQ(window->frame().origin, Point(520, 485));
    EXPECT_EQ(window->screen(), platform::Screen::mainScreen());
    EXPECT_EQ(platform::Screen::mainScreen()->visibleFrame(), Rect(0, 0, 1440, 878));

    // Base points are relative to the frame origin, so (1, 2) gains (520, 485).
    EXPECT_EQ(window->convertBaseToScreen({1, 2}), Point(521, 487));
    EXPECT_EQ(window->convertScreenToBase({521, 487}), Point(1, 2));
    EXPECT_EQ(window->convertRectToScreen({1, 2, 3, 4}), Rect(521, 487, 3, 4));
}

TEST_F(KitTest, AnAnimatedFrameChangeBlocksForItsDurationOnTheClock) {
    struct Paced : Window {
        using Window::Window;
        // 0.04 s for every 150 points.
        platform::TimeInterval animationResizeTime(const Rect& f) const override {
            // Going from width 200 to 350 changes 150 points, so the resize takes 150 / 150 * 0.04
            // = 0.04 s.
            return (std::abs(f.width() - frame().width()) +
                    std::abs(f.height() - frame().height())) /
                   150.0 * 0.04;
        }
    };
    struct Resizes : platform::WindowDelegate {
        void windowDidResize(Window&) override { ++count; }
        int count = 0;
    } resizes;
    auto window = make<Paced>(Rect(0, 0, 200, 100), platform::BorderlessWindowMask);
    window->setDelegate(&resizes);
    window->orderFront(nullptr);
    bool defaultTimerFired = false;
    // A 0.01 s one-shot timer in the default mode, due well inside the 0.04 s animation.
    platform::Timer::scheduledTimerWithTimeInterval(
        0.01, false, [&](platform::Timer&) { defaultTimerFired = true; });
    const double start = clock->now();
    window->setFrame({0, 0, 350, 100}, true, true);
    // setFrame returns only after the clock has moved forward by the whole duration.
    EXPECT_NEAR(clock->now() - start, 0.04, 1e-9);
    EXPECT_EQ(window->frame(), Rect(0, 0, 350, 100));
    EXPECT_GE(resizes.count, 2); // at least one step on the way and the end
    EXPECT_FALSE(window->isAnimatingFrame());
    EXPECT_FALSE(defaultTimerFired); // the animation ran in the event-tracking mode

    // Without a visible window, or without a change of size, the frame is set at once.
    const double before = clock->now();
    // Only the origin changes here, so no time passes.
    window->setFrame({10, 10, 350, 100}, true, true);
    EXPECT_EQ(clock->now(), before);
    window->setDelegate(nullptr);
}

// Fills (0, 0, 20, 10) of its bounds red: the lower left corner unflipped, the upper left
// flipped.
class CornerView : public View {
public:
    CornerView(const Rect& frame, bool flipped) : View(frame), flipped_(flipped) {}
    bool isFlipped() const override { return flipped_; }
    void drawRect(const Rect&) override {
        Color::redColor().setFill();
        platform::RectFill({0, 0, 20, 10});
    }

private:
    bool flipped_;
};

// Compares each RGBA component to within 0.01 and tags a failure with where.
void expectColor(const Color& actual, const Color& expected, const std::string& where) {
    EXPECT_NEAR(actual.redComponent(), expected.redComponent(), 0.01) << where;
    EXPECT_NEAR(actual.greenComponent(), expected.greenComponent(), 0.01) << where;
    EXPECT_NEAR(actual.blueComponent(), expected.blueComponent(), 0.01) << where;
    EXPECT_NEAR(actual.alphaComponent(), expected.alphaComponent(), 0.01) << where;
}

TEST_F(KitTest, ASnapshotShowsWhatTheViewsDrew) {
    for (bool flipped : {false, true}) {
        auto window = makeWindow({0, 0, 100, 80});
        window->setBackgroundColor(Color::whiteColor());
        window->contentView()->addSubview(
            std::make_shared<CornerView>(Rect(10, 10, 60, 50), flipped));
        auto image = window->snapshot();
        ASSERT_EQ(image->pixelsWide(), 100);
        ASSERT_EQ(image->pixelsHigh(), 80);
        const std::string kind = flipped ? "flipped" : "unflipped";
        // colorAt counts rows from the bottom, like the window.
        const int redY = flipped ? 55 : 15;
        const int otherY = flipped ? 15 : 55;
        expectColor(image->colorAt(15, redY), Color::redColor(), kind + " red corner");
        expectColor(image->colorAt(29, redY), Color::redColor(), kind + " red corner edge");
        expectColor(image->colorAt(31, redY), Color::whiteColor(), kind + " right of red");
        expectColor(image->colorAt(15, otherY), Color::whiteColor(), kind + " other corner");
        expectColor(image->colorAt(5, 5), Color::whiteColor(), kind + " outside the view");
    }
}

TEST_F(KitTest, ViewsRedrawWhatChangedAndHiddenViewsDrawNothing) {
    auto window = makeWindow({0, 0, 100, 80});
    window->setBackgroundColor(Color::clearColor());
    auto corner = std::make_shared<CornerView>(Rect(0, 0, 100, 80), false);
    window->contentView()->addSubview(corner);
    window->orderFront(nullptr);
    // orderFront displayed the window at once, so nothing is left dirty.
    EXPECT_FALSE(window->viewsNeedDisplay());
    expectColor(window->snapshot()->colorAt(5, 5), Color::redColor(), "drawn");

    corner->setHidden(true);
    EXPECT_TRUE(window->viewsNeedDisplay());
    RunLoop::main().runUntilIdle(); // the loop displays dirty windows by itself
    EXPECT_FALSE(window->viewsNeedDisplay());
    // With a clear background and the only view hidden, the pixel is fully clear.
    expectColor(window->snapshot()->colorAt(5, 5), Color::clearColor(), "hidden");

    corner->setHidden(false);
    corner->setFrameOrigin({50, 40});
    // The snapshot shows the view at its new origin without a loop pass in between; red now covers
    // x 50 to 70 and y 40 to 50.
    auto image = window->snapshot();
    expectColor(image->colorAt(55, 45), Color::redColor(), "moved");
    expectColor(image->colorAt(5, 5), Color::clearColor(), "old place");

    // A half-transparent view is composited at its alpha.
    corner->setAlphaValue(0.5);
    const Color half = window->snapshot()->colorAt(55, 45);
    // Red over a clear background keeps about the view's 0.5 alpha.
    EXPECT_NEAR(half.alphaComponent(), 0.5, 0.02);
}

TEST_F(KitTest, ChangesFarApartRedrawOnlyTheirOwnParts) {
    // Three bands; what each was asked to draw is written down.
    struct Band : View {
        Band(const Rect& frame, Color colour) : View(frame), colour(std::move(colour)) {}
        void drawRect(const Rect& dirty) override {
            drawn.push_back(dirty);
            colour.setFill();
            platform::RectFill(bounds());
        }
        Color colour;
        std::vector<Rect> drawn;
    };
    auto window = makeWindow({0, 0, 100, 90});
    window->setBackgroundColor(Color::whiteColor());
    auto bottom = std::make_shared<Band>(Rect(0, 0, 100, 20), Color::redColor());
    auto middle = std::make_shared<Band>(Rect(0, 20, 100, 50), Color::greenColor());
    auto top = std::make_shared<Band>(Rect(0, 70, 100, 20), Color::blueColor());
    for (const auto& band : {bottom, middle, top})
        window->contentView()->addSubview(band);
    window->orderFront(nullptr);
    RunLoop::main().runUntilIdle();
    // Forgets the first display so that only later draws are counted.
    middle->drawn.clear();

    // The top and the bottom change in one pass: the middle is not drawn again, and the
    // picture is the one a whole redraw makes.
    top->colour = Color::yellowColor();
    bottom->colour = Color::blackColor();
    top->setNeedsDisplay(true);
    bottom->setNeedsDisplay(true);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(middle->drawn.empty());
    ASSERT_FALSE(top->drawn.empty());
    // The dirty rect arrives in the band's own coordinates: all of its 100x20 bounds.
    EXPECT_EQ(top->drawn.back(), Rect(0, 0, 100, 20));
    const auto parts = window->snapshot();
    // display() redraws the whole window, giving the reference picture that the partly redrawn one
    // is compared against.
    window->display();
    const auto whole = window->snapshot();
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {50, 45}, {95, 85}})
        expectColor(parts->colorAt(x, y), whole->colorAt(x, y),
                    "at " + std::to_string(x) + "," + std::to_string(y));
    expectColor(parts->colorAt(5, 85), Color::yellowColor(), "top");
    expectColor(parts->colorAt(5, 5), Color::blackColor(), "bottom");

    // A part whose edges fall inside pixels is drawn on whole pixels: no half-covered seam.
    middle->drawn.clear();
    middle->setNeedsDisplayInRect({10.5, 10.25, 20, 10});
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(middle->drawn.size(), 1u);
    // The edges 10.5 to 30.5 and 10.25 to 20.25 are widened outward to whole pixels: 10 to 31 and
    // 10 to 21.
    EXPECT_EQ(middle->drawn[0], Rect(10, 10, 21, 11));
    // Window point (10, 30) is the middle band's (10, 10), the corner of the widened rect.
    expectColor(window->snapshot()->colorAt(10, 30), Color::greenColor(), "seam");
}

TEST_F(KitTest, ResizesPaintOnceOnTheLoopsNextPass) {
    struct Counting : View {
        using View::View;
        void drawRect(const Rect&) override { ++draws; }
        int draws = 0;
    };
    auto window = makeWindow({0, 0, 100, 80});
    auto view = std::make_shared<Counting>(Rect(0, 0, 100, 80));
    view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    window->setContentView(view);
    window->orderFront(nullptr);
    RunLoop::main().runUntilIdle();
    // The first display happens on the loop pass after orderFront.
    ASSERT_EQ(view->draws, 1);

    // Every road that resizes, with or without its display flag: nothing is drawn inside it.
    window->setContentSize({120, 90});
    window->setFrame({0, 0, 140, 90}, true);
    window->setFrame({0, 0, 150, 100}, false);
    window->setFrame({5, 5, 150, 100}, true); // moved only: nothing to draw again
    // None of the four calls draws by itself, whatever its display flag.
    EXPECT_EQ(view->draws, 1);
    EXPECT_TRUE(window->viewsNeedDisplay());
    RunLoop::main().runUntilIdle();
    // All the changes are drawn in one go on the next pass.
    EXPECT_EQ(view->draws, 2);
    EXPECT_FALSE(window->viewsNeedDisplay());
    EXPECT_EQ(window->snapshot()->pixelsWide(), 150);
    // Taking the snapshot does not call drawRect again.
    EXPECT_EQ(view->draws, 2);
}

TEST_F(KitTest, ASkinnedWindowCanPutItsContentInsideAFrameView) {
    // What skinned windows do: the platform content view is a frame view, and contentView
    // answers the view inside it.
    struct Skinned : Window {
        using Window::Window;
        void initialize() override {
            frameView = std::make_shared<View>();
            // Calls the base setContentView by name, since the override would nest frameView
            // inside itself; rootView then answers frameView.
            Window::setContentView(frameView);
        }
        View* contentView() const override { return child.get(); }
        void setContentView(std::shared_ptr<View> view) override {
            // Takes the previous inner view out before the new one takes its place.
            if (child)
                child->removeFromSuperview();
            child = std::move(view);
            // Inset 10 on each side, so 300x200 gives (10, 10, 280, 180). The sizable mask grows
            // it to 380 wide when the window reaches 400.
            child->setFrame(rootView()->bounds().insetBy(10, 10));
            child->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
            frameView->addSubview(child);
        }
        std::shared_ptr<View> frameView;
        std::shared_ptr<View> child;
    };
    auto window = make<Skinned>(Rect(0, 0, 300, 200), platform::BorderlessWindowMask);
    auto content = std::make_shared<RecordingView>(Rect());
    window->setContentView(content);
    EXPECT_EQ(window->contentView(), content.get());
    EXPECT_EQ(window->rootView(), window->frameView.get());
    EXPECT_EQ(content->frame(), Rect(10, 10, 280, 180));
    window->setFrame({0, 0, 400, 200}, false);
    EXPECT_EQ(content->frame(), Rect(10, 10, 380, 180));
    EXPECT_EQ(content->window(), window.get());
    window->orderFront(nullptr);
    // The click reaches the inner view through the frame view.
    mouse(EventType::LeftMouseDown, *window, {50, 50});
    EXPECT_EQ(content->events, std::vector<std::string>{"down"});
}

} // namespace
} // namespace kittest

namespace kittest {
namespace {

TEST_F(KitTest, AClickOnABackWindowBringsItForwardAndActsAtOnceButNotOnAClosedOne) {
    auto back = makeWindow({0, 0, 200, 200});
    auto front = makeWindow({50, 50, 200, 200});
    auto view = std::make_shared<RecordingView>(Rect(0, 0, 200, 200));
    back->contentView()->addSubview(view);
    back->makeKeyAndOrderFront(nullptr);
    front->makeKeyAndOrderFront(nullptr);
    // The one click raises back to the front as key and main, and is also delivered to the view.
    mouse(EventType::LeftMouseDown, *back, {10, 10});
    EXPECT_TRUE(back->isKeyWindow());
    EXPECT_TRUE(back->isMainWindow());
    EXPECT_EQ(WindowServer::shared().orderedWindows().front(), back.get());
    EXPECT_EQ(view->events, std::vector<std::string>{"down"});

    // A click delivered after its window was closed (Ctrl+W pressed just before it) must not
    // bring the window back: it goes nowhere, and the keyboard stays where the close left it.
    view->events.clear();
    back->performClose(nullptr);
    ASSERT_TRUE(front->isKeyWindow());
    // Both the down and the up go to a window that is already ordered out.
    mouse(EventType::LeftMouseDown, *back, {10, 10});
    mouse(EventType::LeftMouseUp, *back, {10, 10});
    EXPECT_FALSE(back->isVisible());
    EXPECT_TRUE(front->isKeyWindow());
    EXPECT_EQ(view->events, std::vector<std::string>{});
}

} // namespace
} // namespace kittest

namespace kittest {
namespace {

TEST_F(KitTest, AResizeByTheWindowManagerPassesTheLimitsAndTheDelegate) {
    struct Clamp : platform::WindowDelegate {
        Size windowWillResize(Window&, Size size) override {
            asked.push_back(size);
            // Records each size it is asked about and caps the height at 250.
            return {size.width, std::min(size.height, 250.0)};
        }
        std::vector<Size> asked;
    } clamp;
    struct Backend : platform::ScreenBackend {
        std::string name() const override { return "test"; }
        std::vector<platform::ScreenDescription> screens() const override {
            return {{Rect(0, 0, 1000, 800), Rect(0, 0, 1000, 800), 1.0}};
        }
        // Records each frame the kit reports to the backend.
        void windowFrameChanged(Window& w) override { told.push_back(w.frame()); }
        std::vector<Rect> told;
    };
    auto backendOwner = std::make_unique<Backend>();
    // Ownership goes to setScreenBackend; the raw pointer is kept to read told afterwards.
    Backend* backend = backendOwner.get();
    platform::setScreenBackend(std::move(backendOwner));

    auto window = makeWindow({100, 100, 300, 200});
    window->setDelegate(&clamp);
    window->setMinSize({200, 150});
    auto& server = WindowServer::shared();

    server.windowMovedByScreen(*window, {150, 120, 300, 200}); // a move: nobody is asked
    EXPECT_EQ(window->frame(), Rect(150, 120, 300, 200));
    EXPECT_TRUE(backend->told.empty());
    EXPECT_TRUE(clamp.asked.empty());

    // Grown at the bottom edge past the delegate's limit, shrunk below the minimum width.
    server.windowMovedByScreen(*window, {150, 20, 100, 300});
    // The minimum width comes first: the 100 width becomes 200 before the delegate sees the size,
    // so it is asked about (200, 300).
    EXPECT_EQ(clamp.asked, std::vector<Size>{Size(200, 300)});
    // The delegate's 250 height under that top gives y = 320 - 250 = 70.
    EXPECT_EQ(window->frame(), Rect(150, 70, 200, 250)); // top edge kept at 320
    ASSERT_EQ(backend->told.size(), 1u);
    // The backend hears once, with the final frame rather than the one the window manager asked
    // for.
    EXPECT_EQ(backend->told[0], window->frame());
    window->setDelegate(nullptr);
    platform::setScreenBackend(nullptr);
}

} // namespace
} // namespace kittest
