/*
 * Tests how a push button and text fields in one window turn clicks, key equivalents and typed
 * keys into actions, state changes, drawing and value changes. Each test starts from the fixture's
 * key window, whose content view holds a button titled "Press" with action "pressed:". Clicks are
 * posted to the shared WindowServer as down/up pairs and dispatched at once. Target records every
 * action it answers and its sender, so a test can check what reached it and from where.
 */
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/Control.h"
#include "platform/kit/KitTestSupport.h"
#include "platform/kit/TextField.h"
#include "platform/kit/WindowServer.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kittest;
using platform::ActionTarget;
using platform::Button;
using platform::Object;
using platform::TextField;

// Answers the actions it is told to and writes down who sent them.
class Target : public ActionTarget {
public:
    explicit Target(std::vector<std::string> actions) : actions_(std::move(actions)) {}
    // A refused action leaves both vectors untouched. An accepted one appends to both, so
    // performed[i] and senders[i] always describe the same call.
    bool tryToPerform(std::string_view action, Object* sender) override {
        if (!respondsToAction(action))
            return false;
        performed.emplace_back(action);
        senders.push_back(sender);
        return true;
    }
    bool respondsToAction(std::string_view action) const override {
        // Exact string match against the list given at construction; "pressed" without the colon
        // would not match "pressed:".
        return std::find(actions_.begin(), actions_.end(), action) != actions_.end();
    }
    std::vector<std::string> performed;
    std::vector<Object*> senders;

private:
    std::vector<std::string> actions_;
};

// A window delegate that takes part in the responder chain.
class ChainDelegate : public platform::WindowDelegate, public Target {
public:
    using Target::Target;
};

// Every test gets a fresh window and button from SetUp. TearDown clears the delegate before
// releasing the window, because the delegates used here are locals of the test body and are gone
// by then.
class ControlsTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow({100, 100, 300, 200});
        window->setContentView(std::make_shared<View>(Rect{0, 0, 300, 200}));
        // The frame covers x 20–120 and y 20–50, so the point (70, 35) that the tests click is its
        // centre, and (200, 150) or (250, 150) lie well outside it.
        button = std::make_shared<Button>(Rect{20, 20, 100, 30});
        button->setTitle("Press");
        button->setAction("pressed:");
        window->contentView()->addSubview(button);
        // The window is made key and front before any test sends it mouse or key events.
        window->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        // Runs before reset so the window never holds a delegate pointer after the owning test has
        // returned.
        window->setDelegate(nullptr);
        window.reset();
        KitTest::TearDown();
    }
    // Both events are queued before dispatch, so the release is already waiting when the press is
    // handled; clicks is passed through as the click count.
    void click(Point p, long clicks = 1) {
        WindowServer::shared().postEvent(
            Event::mouseEvent(EventType::LeftMouseDown, p, 0, window.get(), clicks));
        WindowServer::shared().postEvent(
            Event::mouseEvent(EventType::LeftMouseUp, p, 0, window.get(), clicks));
        WindowServer::shared().dispatchPendingEvents();
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Button> button;
};

TEST_F(ControlsTest, ClickInsideSendsTheActionToTheTarget) {
    Target target({"pressed:"});
    button->setTarget(&target);
    click({70, 35});
    ASSERT_EQ(target.performed, std::vector<std::string>{"pressed:"});
    EXPECT_EQ(target.senders[0], button.get());
    // The highlight shown during the press must be cleared once the release has been handled.
    EXPECT_FALSE(button->isHighlighted());
}

// With no target set, the action has to reach the window's delegate through the responder chain.
TEST_F(ControlsTest, ClickWithoutTargetTravelsTheResponderChain) {
    ChainDelegate delegate({"pressed:"});
    window->setDelegate(&delegate);
    click({70, 35});
    EXPECT_EQ(delegate.performed, std::vector<std::string>{"pressed:"});
    // Cleared here as well as in TearDown, before the local delegate is destroyed at the closing
    // brace.
    window->setDelegate(nullptr);
}

// The drag and the release both land at (200, 150), outside the button's 20–120 x range, so the
// press is abandoned and nothing is sent.
TEST_F(ControlsTest, ReleaseOutsideOrDisabledSendsNothing) {
    Target target({"pressed:"});
    button->setTarget(&target);
    WindowServer::shared().postEvent(
        Event::mouseEvent(EventType::LeftMouseDown, {70, 35}, 0, window.get()));
    WindowServer::shared().postEvent(
        Event::mouseEvent(EventType::LeftMouseDragged, {200, 150}, 0, window.get()));
    WindowServer::shared().postEvent(
        Event::mouseEvent(EventType::LeftMouseUp, {200, 150}, 0, window.get()));
    WindowServer::shared().dispatchPendingEvents();
    EXPECT_TRUE(target.performed.empty());
    EXPECT_FALSE(button->isHighlighted());

    // A disabled button ignores even a click at its centre, so performed stays empty.
    button->setEnabled(false);
    click({70, 35});
    EXPECT_TRUE(target.performed.empty());
}

// Events handed to the window one at a time (no queue to read the release from) still make
// one click: the control finishes it when the release arrives.
TEST_F(ControlsTest, ClickDeliveredEventByEventStillClicks) {
    Target target({"pressed:"});
    button->setTarget(&target);
    // sendEvent bypasses the queue, so the press is handled with no release yet available; the
    // button must stay highlighted and wait.
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseDown, {70, 35}, 0, window.get()));
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(target.performed.empty());
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseUp, {70, 35}, 0, window.get()));
    EXPECT_EQ(target.performed.size(), 1u);
    EXPECT_FALSE(button->isHighlighted());
}

// Each case resets to OffState and then clicks three times. Momentary stays 0. Switch, toggle and
// push-on-push-off alternate 1, 0, 1. Radio turns on and stays on.
TEST_F(ControlsTest, ButtonTypesMoveStateOnClick) {
    struct Case {
        int type;
        std::vector<int> states; // after each of three clicks
    };
    const Case cases[] = {
        {platform::MomentaryPushInButton, {0, 0, 0}}, {platform::SwitchButton, {1, 0, 1}},
        {platform::ToggleButton, {1, 0, 1}},          {platform::PushOnPushOffButton, {1, 0, 1}},
        {platform::RadioButton, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        button->setButtonType(c.type);
        button->setState(platform::OffState);
        std::vector<int> seen;
        for (int i = 0; i < 3; ++i) {
            click({70, 35});
            seen.push_back(button->state());
        }
        EXPECT_EQ(seen, c.states) << "type " << c.type;
    }
}

TEST_F(ControlsTest, MixedStateOnlyWhenAllowed) {
    button->setButtonType(platform::SwitchButton);
    button->setState(platform::MixedState);
    // Mixed is refused while it is not allowed and comes out as On.
    EXPECT_EQ(button->state(), platform::OnState);
    button->setAllowsMixedState(true);
    button->setState(platform::OffState);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        button->performClick(nullptr);
        seen.push_back(button->state());
    }
    // Once mixed is allowed the cycle runs Off→On→Mixed→Off: starting from 0, the clicks give 1,
    // then -1, then 0.
    EXPECT_EQ(seen, (std::vector<int>{1, -1, 0}));
}

TEST_F(ControlsTest, KeyEquivalentClicksTheButton) {
    Target target({"pressed:"});
    button->setTarget(&target);
    button->setKeyEquivalent("d");
    button->setKeyEquivalentModifierMask(platform::CommandKeyMask);
    // The modifiers must equal the mask exactly: Command alone clicks, Command+Shift does not, and
    // a hidden button never answers.
    key("d", platform::CommandKeyMask);
    EXPECT_EQ(target.performed.size(), 1u);
    key("d", platform::CommandKeyMask | platform::ShiftKeyMask);
    EXPECT_EQ(target.performed.size(), 1u);
    button->setHidden(true);
    key("d", platform::CommandKeyMask);
    EXPECT_EQ(target.performed.size(), 1u);
}

// The cell's mouse-inside flag must follow the pointer as it moves on and off the button.
TEST_F(ControlsTest, BorderOnlyWhileMouseInsideFollowsThePointer) {
    button->setShowsBorderOnlyWhileMouseInside(true);
    auto* cell = button->buttonCell();
    mouse(EventType::MouseMoved, *window, {70, 35});
    EXPECT_TRUE(cell->isMouseInside());
    mouse(EventType::MouseMoved, *window, {250, 150});
    EXPECT_FALSE(cell->isMouseInside());

    // Laid out again while the pointer is over it (the window's views re-measured as a toolbar
    // does when another window shows), the button still hears the pointer leave, within its
    // window or for another window; taken out of its window, it has the pointer leave at once.
    const platform::Rect frame = button->frame();
    auto other = makeWindow({500, 100, 100, 100});
    other->setContentView(std::make_shared<View>(Rect{0, 0, 100, 100}));
    // way 0 moves the pointer off the button within its window, way 1 moves it into the other
    // window, and way 2 removes the button from the view tree.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        mouse(EventType::MouseMoved, *window, {70, 35});
        ASSERT_TRUE(cell->isMouseInside());
        // The width grows by 1, 2 or 3, so each pass sets a frame that really differs from the
        // current one and forces a new layout while the pointer is inside.
        button->setFrame({frame.origin, {frame.width() + 1 + way, frame.height()}});
        if (way == 0)
            mouse(EventType::MouseMoved, *window, {250, 150});
        else if (way == 1)
            mouse(EventType::MouseMoved, *other, {50, 50});
        else
            button->removeFromSuperview();
        EXPECT_FALSE(cell->isMouseInside());
    }
}

// Probes: (25, 25) lies inside the bezel and left of the title, (20, 35) sits on the bezel's left
// edge, and the title is searched in x 40–99, y 28–43.
TEST_F(ControlsTest, PushButtonDrawsItsBezelAndTitle) {
    window->display();
    auto image = window->snapshot();
    ASSERT_TRUE(image);
    // Inside the bezel, away from the title: the light face; outside: the window background.
    const platform::Color face = image->colorAt(25, 25);
    EXPECT_NEAR(face.redComponent(), 0.96, 0.02);
    const platform::Color border = image->colorAt(20, 35);
    EXPECT_LT(border.redComponent(), 0.7);
    // Some pixel of the title is dark.
    bool dark = false;
    for (int x = 40; x < 100 && !dark; ++x)
        for (int y = 28; y < 44 && !dark; ++y)
            dark = image->colorAt(x, y).redComponent() < 0.3;
    EXPECT_TRUE(dark);

    button->highlight(true);
    window->display();
    // Highlighting darkens the face from about 0.96 to about 0.72 red.
    EXPECT_NEAR(window->snapshot()->colorAt(25, 25).redComponent(), 0.72, 0.02);
}

// The field is never added to a window; coercion happens in the control and its cell alone.
TEST_F(ControlsTest, ValuesCoerceThroughTheCell) {
    auto field = std::make_shared<TextField>(Rect{20, 100, 200, 24});
    field->setStringValue("42.5 apples");
    // The leading number is parsed and the trailing text ignored: "42.5 apples" gives 42 as an int
    // and 42.5 as a float.
    EXPECT_EQ(field->intValue(), 42);
    EXPECT_FLOAT_EQ(field->floatValue(), 42.5f);
    field->setIntValue(7);
    EXPECT_EQ(field->stringValue(), "7");
    field->setTag(12);
    EXPECT_EQ(field->tag(), 12);
    // The tag set on the control is readable from its cell too.
    EXPECT_EQ(field->cell()->tag(), 12);
    // A button's value is its state.
    button->setState(platform::OnState);
    EXPECT_EQ(button->intValue(), 1);
    button->setIntValue(0);
    EXPECT_EQ(button->state(), platform::OffState);
}

TEST_F(ControlsTest, SizeToFitTakesTheTitle) {
    button->setTitle("A much longer title");
    button->sizeToFit();
    const double wide = button->frame().width();
    button->setTitle("A");
    button->sizeToFit();
    EXPECT_LT(button->frame().width(), wide);
    // The width follows the title, while the height never drops below 22 even for the one-letter
    // title.
    EXPECT_GE(button->frame().height(), 22);
}

// The whole road in one window: a click on a text field starts editing, typed keys (accented
// and all) reach the first responder, and a click on the button sends its action with the
// field's text already there.
TEST_F(ControlsTest, ButtonAndTextFieldInOneWindow) {
    auto field = std::make_shared<TextField>(Rect{20, 120, 200, 24});
    window->contentView()->addSubview(field);
    Target target({"pressed:"});
    button->setTarget(&target);

    // (100, 130) falls inside the field's frame (x 20–220, y 120–144), so the click starts editing
    // and the field editor becomes first responder.
    click({100, 130});
    ASSERT_NE(field->currentEditor(), nullptr);
    EXPECT_EQ(window->firstResponder(), field->currentEditor());
    // The accented key is a multi-byte string and must be appended whole, not byte by byte.
    for (const char* k : {"h", "\xC3\xA9", "l", "l", "o"})
        key(k);
    EXPECT_EQ(field->stringValue(), "h\xC3\xA9llo");

    click({70, 35});
    EXPECT_EQ(target.performed, std::vector<std::string>{"pressed:"});
    // Clicking the button takes focus from the editor, but the typed text must stay in the field.
    EXPECT_EQ(field->stringValue(), "h\xC3\xA9llo");
}

} // namespace

namespace {

// A control set to what it shows already asks for no drawing; a change still does.
TEST_F(ControlsTest, SettingWhatAControlShowsAlreadyDrawsNothing) {
    // Everything is drawn once and checked clean, so each step starts with nothing pending.
    auto field = std::make_shared<TextField>(Rect{20, 80, 150, 22});
    field->setStringValue("Ready");
    window->contentView()->addSubview(field);
    const auto icon = std::make_shared<platform::Image>(platform::Size{8, 8});
    button->setImage(icon);
    button->setState(platform::OnState);
    window->displayIfNeeded();
    ASSERT_FALSE(window->viewsNeedDisplay());

    struct Step {
        std::string name;
        std::function<void()> apply;
        bool draws;
    };
    const std::vector<Step> steps = {
        {"same text", [&] { field->setStringValue("Ready"); }, false},
        {"same enabling", [&] { field->setEnabled(true); }, false},
        {"same state", [&] { button->setState(platform::OnState); }, false},
        {"same image", [&] { button->setImage(icon); }, false},
        {"same title", [&] { button->setTitle("Press"); }, false},
        {"new text", [&] { field->setStringValue("Busy"); }, true},
        {"disabled", [&] { field->setEnabled(false); }, true},
        {"new state", [&] { button->setState(platform::OffState); }, true},
        {"new image", [&] { button->setImage(nullptr); }, true},
    };
    // Steps run in order and depend on it: "disabled" and "new state" only count as changes
    // because the earlier same-value steps left the field enabled and the button on.
    // displayIfNeeded after each step clears the flag for the next one.
    for (const Step& step : steps) {
        step.apply();
        EXPECT_EQ(window->viewsNeedDisplay(), step.draws) << step.name;
        window->displayIfNeeded();
    }
    EXPECT_EQ(field->stringValue(), "Busy");
    EXPECT_FALSE(field->isEnabled());
    EXPECT_EQ(button->state(), platform::OffState);
}

} // namespace
