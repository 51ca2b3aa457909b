/*
 * Drives mouse, key, tracking-area and cursor events through windows and checks which view or
 * window each one reaches. EventsTest builds a key KeyWindow holding left and right side by side,
 * with inner nested in right; all three are RecordingViews logging into one vector, and KeyWindow
 * keeps the characters of keys no view took. Events either go through the mouse and key helpers or
 * are posted to the shared WindowServer queue and then dispatched by dispatchPendingEvents or by
 * the main run loop. The queued tests show that a mouseDown handler can pull later events itself,
 * and that a press queued before a resize still lands on the view that was under it.
 */
#include "KitTestSupport.h"
#include "platform/kit/Cursor.h"

namespace kittest {
namespace {

using platform::TrackingArea;

// A window that records the keys nobody else took.
class KeyWindow : public Window {
public:
    using Window::Window;
    // Reached only when a key passed every view in the chain, so unhandled lists what nothing else
    // took.
    void keyDown(const Event& event) override { unhandled.push_back(event.characters()); }
    std::vector<std::string> unhandled;
};

class EventsTest : public KitTest {
protected:
    // In window coordinates left spans 10..110 on both axes, right spans 150..250 by 10..110, and
    // inner, offset 20,20 within right, spans 170..210 by 30..70; the traces below rely on these.
    void SetUp() override {
        KitTest::SetUp();
        window = make<KeyWindow>(Rect(100, 100, 300, 200), platform::TitledWindowMask);
        left = std::make_shared<RecordingView>(Rect(10, 10, 100, 100), "left", &log);
        right = std::make_shared<RecordingView>(Rect(150, 10, 100, 100), "right", &log);
        inner = std::make_shared<RecordingView>(Rect(20, 20, 40, 40), "inner", &log);
        window->contentView()->addSubview(left);
        window->contentView()->addSubview(right);
        right->addSubview(inner);
        window->makeKeyAndOrderFront(nullptr);
    }
    std::vector<std::string> log;
    std::shared_ptr<KeyWindow> window;
    std::shared_ptr<RecordingView> left, right, inner;
};

TEST_F(EventsTest, AClickReachesTheViewUnderItAndDragsFollowTheDown) {
    left->acceptsFirst = true;
    mouse(EventType::LeftMouseDown, *window, {50, 50});
    mouse(EventType::LeftMouseDragged, *window, {200, 50}); // over the right view now
    // The up lands outside left as well, yet all three events go to left: the view that took the
    // down keeps the drag and the up.
    mouse(EventType::LeftMouseUp, *window, {200, 150});
    EXPECT_EQ(log, (std::vector<std::string>{"left:down", "left:dragged", "left:up"}));
    EXPECT_EQ(left->locations.back(), Point(200, 150)); // window coordinates as given
    // left accepts first responder, so the down also made it first responder.
    EXPECT_EQ(window->firstResponder(), left.get());

    // The next click goes by the new hit test; a view refusing first responder leaves it.
    log.clear();
    mouse(EventType::LeftMouseDown, *window, {180, 40}); // inner: 150+20 .. 150+60
    mouse(EventType::LeftMouseUp, *window, {180, 40});
    EXPECT_EQ(log, (std::vector<std::string>{"inner:down", "inner:up"}));
    // inner's acceptsFirst is not set, so clicking it leaves left as first responder.
    EXPECT_EQ(window->firstResponder(), left.get());
}

TEST_F(EventsTest, AnUnhandledMouseDownTravelsUpTheViewsToTheWindow) {
    struct Passing : View {
        using View::View;
    };
    // Passing overrides nothing. It spans 10..20 in window coordinates inside left, the click at
    // 15,15 hits it, and the down still ends up logged by left.
    auto plain = std::make_shared<Passing>(Rect(0, 0, 10, 10));
    left->addSubview(plain);
    mouse(EventType::LeftMouseDown, *window, {15, 15});
    EXPECT_EQ(log, (std::vector<std::string>{"left:down"}));
}

TEST_F(EventsTest, KeysReachTheFirstResponderAndFallBackAlongTheChain) {
    inner->acceptsFirst = true;
    ASSERT_TRUE(window->makeFirstResponder(inner.get()));
    key("a");
    EXPECT_EQ(log, (std::vector<std::string>{"inner:key:a"}));

    // inner passes on: its superview gets it next, then (passing too) the window.
    log.clear();
    inner->passKeys = true;
    right->passKeys = true;
    key("b");
    EXPECT_EQ(log, (std::vector<std::string>{"inner:keyPassed", "right:keyPassed"}));
    // Neither view kept b, so it ended in KeyWindow::keyDown.
    EXPECT_EQ(window->unhandled, (std::vector<std::string>{"b"}));

    // With no first responder view, the window takes keys directly.
    window->makeFirstResponder(nullptr);
    key("c");
    // c goes straight to the window, which adds it after b.
    EXPECT_EQ(window->unhandled, (std::vector<std::string>{"b", "c"}));
}

TEST_F(EventsTest, KeyEquivalentsGoToViewsThenTheMenuBeforeTheFirstResponder) {
    struct Shortcut : View {
        using View::View;
        bool performKeyEquivalent(const Event& e) override {
            return e.charactersIgnoringModifiers() == "k";
        }
    };
    // The view has an empty frame yet is still asked: k never reaches the menu handler, so
    // Shortcut took it.
    window->contentView()->addSubview(std::make_shared<Shortcut>(Rect()));
    std::vector<std::string> menu;
    WindowServer::shared().setMenuKeyEquivalentHandler([&](const Event& e) {
        menu.push_back(e.characters());
        return e.characters() == "m";
    });
    key("k", platform::CommandKeyMask);
    key("m", platform::CommandKeyMask);
    key("x", platform::CommandKeyMask);
    // k was taken by the view before the menu saw it, m by the menu, and only x, which nothing
    // took, reached the window as an ordinary key.
    EXPECT_EQ(menu, (std::vector<std::string>{"m", "x"}));
    EXPECT_EQ(window->unhandled, (std::vector<std::string>{"x"}));
}

TEST_F(KitTest, TabMovesAlongTheKeyViewLoop) {
    auto plain = makeWindow();
    auto a = std::make_shared<RecordingView>(Rect(0, 0, 10, 10));
    auto b = std::make_shared<RecordingView>(Rect(20, 0, 10, 10));
    a->acceptsFirst = b->acceptsFirst = true;
    a->passKeys = b->passKeys = true;
    plain->contentView()->addSubview(a);
    plain->contentView()->addSubview(b);
    // a and b point at each other, so tab moves forward along this two-view loop and shift-tab
    // from a steps back to b.
    a->setNextKeyView(b.get());
    b->setNextKeyView(a.get());
    plain->makeKeyAndOrderFront(nullptr);
    plain->makeFirstResponder(a.get());
    key("\t");
    EXPECT_EQ(plain->firstResponder(), b.get());
    key("\t");
    EXPECT_EQ(plain->firstResponder(), a.get());
    key("\t", platform::ShiftKeyMask);
    EXPECT_EQ(plain->firstResponder(), b.get());
}

TEST_F(EventsTest, TrackingAreasHearEnteredMovedAndExitedWithTheirUserInfo) {
    // The area covers left's own 0..100 square, which is 10..110 in window coordinates, and
    // carries a dictionary with row set to 3.
    auto area = std::make_shared<TrackingArea>(
        Rect(0, 0, 100, 100),
        platform::TrackingMouseEnteredAndExited | platform::TrackingMouseMoved |
            platform::TrackingActiveAlways,
        left.get(), Value(Value::Dictionary{{"row", Value(3)}}));
    left->addTrackingArea(area);

    mouse(EventType::MouseMoved, *window, {5, 5}); // outside (left starts at 10,10)
    mouse(EventType::MouseMoved, *window, {20, 20});
    mouse(EventType::MouseMoved, *window, {30, 30});
    mouse(EventType::MouseMoved, *window, {120, 30}); // left's right edge is at 110
    mouse(EventType::MouseMoved, *window, {130, 30});
    EXPECT_EQ(left->events, (std::vector<std::string>{"entered", "moved", "moved", "exited"}));
    // Four events result, each carrying the area's dictionary, and the first is at 20,20 where the
    // pointer came in.
    ASSERT_EQ(left->userData.size(), 4u);
    for (const auto& info : left->userData)
        EXPECT_EQ(info.objectForKey("row").intValue(), 3);
    EXPECT_EQ(left->locations[0], Point(20, 20));
}

TEST_F(EventsTest, TrackingAreasFollowActivityDragsAndHiding) {
    // keyOnly reports only while its window is key, while duringDrag is always active and keeps
    // reporting during drags.
    auto keyOnly = std::make_shared<TrackingArea>(
        Rect(0, 0, 100, 100),
        platform::TrackingMouseEnteredAndExited | platform::TrackingActiveInKeyWindow, left.get());
    left->addTrackingArea(keyOnly);
    auto duringDrag = std::make_shared<TrackingArea>(Rect(0, 0, 100, 100),
                                                     platform::TrackingMouseEnteredAndExited |
                                                         platform::TrackingActiveAlways |
                                                         platform::TrackingEnabledDuringMouseDrag,
                                                     right.get());
    right->addTrackingArea(duringDrag);

    // A drag over the right view reports there (enabled during drags) but not over the left.
    mouse(EventType::LeftMouseDown, *window, {5, 150});
    mouse(EventType::LeftMouseDragged, *window, {50, 50});
    mouse(EventType::LeftMouseDragged, *window, {200, 50});
    mouse(EventType::LeftMouseUp, *window, {200, 50});
    EXPECT_EQ(left->events, std::vector<std::string>{});
    EXPECT_EQ(right->events, (std::vector<std::string>{"entered"}));

    // Hiding the view ends its area at the next move.
    right->setHidden(true);
    mouse(EventType::MouseMoved, *window, {201, 50});
    EXPECT_EQ(right->events, (std::vector<std::string>{"entered", "exited"}));

    // An area active only in the key window stays quiet in a window that is not key.
    auto other = makeWindow({500, 500, 100, 100});
    other->makeKeyAndOrderFront(nullptr);
    mouse(EventType::MouseMoved, *window, {50, 50});
    EXPECT_EQ(left->events, std::vector<std::string>{});
    // Once window is key again, a move over left enters keyOnly.
    window->makeKeyWindow();
    mouse(EventType::MouseMoved, *window, {51, 50});
    EXPECT_EQ(left->events, (std::vector<std::string>{"entered"}));
}

TEST_F(EventsTest, CursorUpdateAreasHearOnlyCursorUpdatesOnEntering) {
    left->addTrackingArea(std::make_shared<TrackingArea>(
        Rect(0, 0, 100, 100), platform::TrackingCursorUpdate | platform::TrackingActiveAlways,
        left.get()));
    // 50,50 is inside left's area and 150,150 is outside every view, so the pointer enters twice;
    // a cursor-update area reports only the entries and logs no exit.
    mouse(EventType::MouseMoved, *window, {50, 50});
    mouse(EventType::MouseMoved, *window, {150, 150});
    mouse(EventType::MouseMoved, *window, {50, 50});
    EXPECT_EQ(left->events, (std::vector<std::string>{"cursorUpdate", "cursorUpdate"}));
}

TEST_F(EventsTest, MovingToAnotherWindowExitsTheAreasOfTheFirst) {
    left->addTrackingArea(std::make_shared<TrackingArea>(
        Rect(0, 0, 100, 100),
        platform::TrackingMouseEnteredAndExited | platform::TrackingActiveAlways, left.get()));
    auto other = makeWindow({600, 100, 100, 100});
    other->orderFront(nullptr);
    mouse(EventType::MouseMoved, *window, {50, 50});
    // A move reported in other ends the pointer's stay in window, so left's area exits although
    // 50,50 in window would still be inside it.
    mouse(EventType::MouseMoved, *other, {50, 50});
    EXPECT_EQ(left->events, (std::vector<std::string>{"entered", "exited"}));
}

// A window shown over the key window without taking the keyboard (a call's video, say) stays
// over it until the user clicks the key window, or its sheet: then the key window comes to the
// front with its sheet, as a window that was not key does. A click on the front window moves
// nothing.
TEST_F(EventsTest, AClickBringsTheKeyWindowAndItsSheetOverAWindowShownOverIt) {
    // In screen coordinates over spans 150..450 by 150..350 and overlaps window's 100..400 by
    // 100..300.
    auto over = makeWindow({150, 150, 300, 200});
    const auto order = [] { return WindowServer::shared().orderedWindows(); };
    over->orderFront(nullptr);
    ASSERT_TRUE(window->isKeyWindow());
    ASSERT_EQ(order().front(), over.get()) << "the window shown last is in front";
    // window is already key, yet the click brings it in front of over.
    mouse(EventType::LeftMouseDown, *window, {50, 50});
    mouse(EventType::LeftMouseUp, *window, {50, 50});
    EXPECT_EQ(order(), (std::vector<Window*>{window.get(), over.get()}));
    mouse(EventType::LeftMouseDown, *window, {60, 60});
    mouse(EventType::LeftMouseUp, *window, {60, 60});
    EXPECT_EQ(order(), (std::vector<Window*>{window.get(), over.get()}));

    auto sheet = makeWindow({0, 0, 200, 80});
    // The sheet is attached to window, over is then brought to the front again, and the sheet is
    // made key.
    WindowServer::shared().beginSheet(*sheet, *window, nullptr);
    over->orderFront(nullptr);
    sheet->makeKeyWindow();
    ASSERT_EQ(order().front(), over.get());
    mouse(EventType::LeftMouseDown, *sheet, {10, 10});
    mouse(EventType::LeftMouseUp, *sheet, {10, 10});
    // A click on the sheet brings both the sheet and its window in front of over.
    EXPECT_EQ(order(), (std::vector<Window*>{sheet.get(), window.get(), over.get()}))
        << "the sheet and its window in front";
    EXPECT_TRUE(sheet->isKeyWindow());
    // Ends the sheet with code 0 so it does not outlive the test.
    WindowServer::shared().endSheet(*sheet, 0);
}

TEST_F(EventsTest, MouseMovedReachesTheFirstResponderOnlyWhenAskedFor) {
    left->acceptsFirst = true;
    window->makeFirstResponder(left.get());
    mouse(EventType::MouseMoved, *window, {50, 50});
    EXPECT_TRUE(left->events.empty());
    window->setAcceptsMouseMovedEvents(true);
    mouse(EventType::MouseMoved, *window, {50, 50});
    EXPECT_EQ(left->events, (std::vector<std::string>{"moved"}));
    EXPECT_EQ(window->mouseLocationOutsideOfEventStream(), Point(50, 50));
}

TEST_F(EventsTest, AMouseDownHandlerCanReadTheRestOfTheClickFromTheQueue) {
    // Controls track a click in their own loop: the up never reaches mouseUp separately.
    struct Tracking : RecordingView {
        using RecordingView::RecordingView;
        void mouseDown(const Event& e) override {
            note("down", e);
            // The up was posted right after the down, so it is already queued when this call runs.
            // With the deadline one unit past now and the last argument true, it returns the up
            // and takes it out of the queue.
            auto next = WindowServer::shared().nextEventMatchingMask(
                platform::LeftMouseUpMask | platform::LeftMouseDraggedMask,
                RunLoop::main().now() + 1, platform::EventTrackingRunLoopMode, true);
            if (next)
                note(next->type() == EventType::LeftMouseUp ? "trackedUp" : "trackedDrag", *next);
        }
    };
    auto tracker = std::make_shared<Tracking>(Rect(0, 0, 5, 5));
    window->contentView()->addSubview(tracker);
    WindowServer::shared().postEvent(
        Event::mouseEvent(EventType::LeftMouseDown, {2, 2}, 0, window.get()));
    WindowServer::shared().postEvent(
        Event::mouseEvent(EventType::LeftMouseUp, {2, 2}, 0, window.get()));
    WindowServer::shared().dispatchPendingEvents();
    EXPECT_EQ(tracker->events, (std::vector<std::string>{"down", "trackedUp"}));
    // 0: the handler removed the up, so dispatch never delivered it as a separate event.
    EXPECT_EQ(WindowServer::shared().queuedEventCount(), 0u);
}

// A press placed while the window was taller, then the window shrinks with its top edge kept
// (a notice gone from the middle): the press still lands on what was under it at the top.
TEST_F(EventsTest, APressQueuedBeforeTheWindowShrankLandsWhereTheUserClicked) {
    // bar spans y 180..200 at the top of the 200-high content, and ViewMinYMargin lets the space
    // below it change, so bar keeps its place under the top edge.
    auto bar = std::make_shared<RecordingView>(Rect(0, 180, 300, 20), "bar", &log);
    bar->setAutoresizingMask(platform::ViewMinYMargin);
    window->contentView()->addSubview(bar);
    WindowServer::shared().postEvent(
        Event::mouseEvent(EventType::LeftMouseDown, {5, 188}, 0, window.get()));
    WindowServer::shared().postEvent(
        Event::mouseEvent(EventType::LeftMouseUp, {5, 188}, 0, window.get()));
    // The top stays at 300 (100+200 before, 150+150 after) while the height drops by 50, so bar
    // moves down to 130..150.
    window->setFrame(Rect(100, 150, 300, 150), false);
    WindowServer::shared().dispatchPendingEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"bar:down", "bar:up"}));
    // 188 - 50 = 138: the press is delivered 50 lower, at the point that now lies over bar.
    EXPECT_EQ(bar->locations.front(), Point(5, 138));
}

TEST_F(EventsTest, PostedEventsAreDispatchedByTheRunLoopWithCurrentEventSet) {
    struct Peek : RecordingView {
        using RecordingView::RecordingView;
        void mouseDown(const Event& e) override {
            note("down", e);
            if (const Event* current = WindowServer::shared().currentEvent())
                type = current->type();
        }
        EventType type{};
    };
    // peek spans 0..10 by 150..160, so the press at 5,155 hits it.
    auto peek = std::make_shared<Peek>(Rect(0, 150, 10, 10));
    window->contentView()->addSubview(peek);
    window->postEvent(Event::mouseEvent(EventType::LeftMouseDown, {5, 155}, 0, window.get()),
                      false);
    // Posting does not deliver the event: nothing is logged until the run loop runs.
    EXPECT_TRUE(peek->events.empty());
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(peek->events, (std::vector<std::string>{"down"}));
    EXPECT_EQ(peek->type, EventType::LeftMouseDown);
    // currentEvent was the down while it was handled and is null again afterwards.
    EXPECT_EQ(WindowServer::shared().currentEvent(), nullptr);
}

TEST_F(KitTest, EventsCarryFixedNumbersAndKeyCodes) {
    // The numeric values of these event types and of the command mask are pinned, so any
    // renumbering fails here.
    EXPECT_EQ(static_cast<int>(EventType::LeftMouseDown), 1);
    EXPECT_EQ(static_cast<int>(EventType::MouseExited), 9);
    EXPECT_EQ(static_cast<int>(EventType::ScrollWheel), 22);
    EXPECT_EQ(static_cast<int>(EventType::OtherMouseDragged), 27);
    EXPECT_EQ(platform::CommandKeyMask, 1u << 20);

    struct KeyCase {
        char32_t character;
        unsigned short keyCode;
    };
    // a and A share key code 0: the case of the character does not change the key.
    const KeyCase keys[] = {{platform::PageUpFunctionKey, 116},
                            {platform::PageDownFunctionKey, 121},
                            {platform::LeftArrowFunctionKey, 123},
                            {platform::RightArrowFunctionKey, 124},
                            {platform::DownArrowFunctionKey, 125},
                            {platform::UpArrowFunctionKey, 126},
                            {platform::DeleteCharacter, 51},
                            {platform::CarriageReturnCharacter, 36},
                            {platform::EscapeCharacter, 53},
                            {platform::TabCharacter, 48},
                            {U'a', 0},
                            {U'A', 0},
                            {U'?', 44}};
    for (const auto& k : keys)
        EXPECT_EQ(platform::keyCodeForCharacter(k.character), k.keyCode)
            << static_cast<unsigned>(k.character);
    // A character with no key gives nullopt rather than some default code.
    EXPECT_EQ(platform::keyCodeForCharacter(U'é'), std::nullopt);

    // Built from the character alone, the key event still reports the key code that goes with it.
    const Event e = Event::keyEvent(EventType::KeyDown,
                                    platform::utf8FromCodePoint(platform::UpArrowFunctionKey));
    EXPECT_EQ(e.keyCode(), 126);
    EXPECT_EQ(platform::firstCodePoint(e.characters()), platform::UpArrowFunctionKey);
    EXPECT_EQ(platform::firstCodePoint("é"), U'é');
    // The empty string yields 0.
    EXPECT_EQ(platform::firstCodePoint(""), 0u);

    // An event outliving its window answers no window.
    Event orphan;
    {
        auto w = makeWindow();
        orphan = Event::mouseEvent(EventType::LeftMouseDown, {1, 1}, 0, w.get());
        EXPECT_EQ(orphan.window(), w.get());
    }
    // Once w's scope has ended, the event answers no window, so it cannot be used to reach the old
    // window.
    EXPECT_EQ(orphan.window(), nullptr);
}

} // namespace
} // namespace kittest

namespace kittest {
namespace {

TEST_F(EventsTest, TheCursorFollowsTheCursorRectsUnderThePointer) {
    struct Linky : RecordingView {
        using RecordingView::RecordingView;
        void resetCursorRects() override {
            ++resets;
            addCursorRect({0, 0, 50, 50}, platform::Cursor::pointingHandCursor());
        }
        int resets = 0;
    };
    // link spans 10..110 in window coordinates, and its cursor rectangle covers 10..60.
    auto link = std::make_shared<Linky>(Rect(10, 10, 100, 100));
    window->contentView()->addSubview(link);
    mouse(EventType::MouseMoved, *window, {20, 20});
    EXPECT_EQ(platform::Cursor::currentCursor(), platform::Cursor::pointingHandCursor());
    mouse(EventType::MouseMoved, *window, {80, 80}); // in the view, outside its rectangle
    EXPECT_EQ(platform::Cursor::currentCursor(), platform::Cursor::arrowCursor());
    // The cursor rectangles were built once and served both moves.
    EXPECT_EQ(link->resets, 1);

    // Rebuilt after a move of the view.
    link->setFrameOrigin({60, 60});
    mouse(EventType::MouseMoved, *window, {80, 80});
    EXPECT_EQ(platform::Cursor::currentCursor(), platform::Cursor::pointingHandCursor());
    EXPECT_EQ(link->resets, 2);
    // Once link is hidden, its cursor rectangle no longer counts and the pointer shows the arrow.
    link->setHidden(true);
    mouse(EventType::MouseMoved, *window, {81, 80});
    EXPECT_EQ(platform::Cursor::currentCursor(), platform::Cursor::arrowCursor());
}

} // namespace
} // namespace kittest
