/*
 * Checks the shared tool-tip controller against a key window holding a text field and two buttons
 * with tips. A tip appears only after the pointer rests on a view for ToolTips::delay, and shows
 * in a window above its owner that never takes the keyboard. It goes away on leaving the view, on
 * a press or key, when the tip is cleared, or when the owner window is ordered out. Each case
 * sends mouse moves and advances the main run loop by fractions or multiples of the delay.
 */
#include "platform/kit/Button.h"
#include "platform/kit/KitTestSupport.h"
#include "platform/kit/TextField.h"
#include "platform/kit/ToolTip.h"

#include <gtest/gtest.h>
#include <memory>

namespace kittest {
namespace {

using platform::ToolTips;

// A key window with a field the user types in and two buttons with tips.
class ToolTipTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow({100, 300, 300, 200});
        field = std::make_shared<platform::TextField>(Rect{10, 160, 200, 24});
        dial = std::make_shared<platform::Button>(Rect{10, 10, 60, 30});
        dial->setToolTip("Dialpad");
        video = std::make_shared<platform::Button>(Rect{100, 10, 60, 30});
        video->setToolTip("Video");
        for (const auto& view : std::initializer_list<std::shared_ptr<View>>{field, dial, video})
            window->contentView()->addSubview(view);
        window->makeKeyAndOrderFront(nullptr);
        // The field's editor, not the field itself, ends up as first responder; the first case
        // checks that showing a tip leaves it there.
        window->makeFirstResponder(field.get());
    }
    // Points are in the window's coordinates: dial spans x 10–70 and video x 100–160, both over y
    // 10–40, so {30,25} is on dial, {120,25} on video and {250,100} on no view with a tip.
    void move(Point location) { mouse(EventType::MouseMoved, *window, location); }
    static ToolTips& tips() { return ToolTips::shared(); }

    std::shared_ptr<Window> window;
    std::shared_ptr<platform::TextField> field;
    std::shared_ptr<platform::Button> dial, video;
};

TEST_F(ToolTipTest, ATipShowsAfterTheDelayBelowThePointerWithoutTheKeyboard) {
    move({30, 25});
    // Half a delay and then a whole one make 1.5 delays in all, so the tip is due only during the
    // second run.
    RunLoop::main().runFor(ToolTips::delay / 2);
    EXPECT_EQ(tips().shownWindow(), nullptr) << "not before the delay";
    RunLoop::main().runFor(ToolTips::delay);
    ASSERT_NE(tips().shownWindow(), nullptr);
    EXPECT_EQ(tips().shownText(), "Dialpad");
    const Rect tip = tips().shownWindow()->frame();
    // A top edge with a smaller screen y than the pointer puts the tip under it, so screen y grows
    // upward here.
    EXPECT_LT(tip.maxY(), window->convertBaseToScreen({30, 25}).y) << "below the pointer";
    EXPECT_GT(tips().shownWindow()->level(), window->level());
    EXPECT_FALSE(tips().shownWindow()->canBecomeKeyWindow());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(window->firstResponder(), field->currentEditor());

    // Another view with a tip: the tip goes, and the other's comes after its own delay.
    move({120, 25});
    // The old tip is gone at once, before any time passes, and Video still takes a full delay
    // counted from this move.
    EXPECT_EQ(tips().shownWindow(), nullptr);
    RunLoop::main().runFor(ToolTips::delay * 1.5);
    EXPECT_EQ(tips().shownText(), "Video");
    // A view without a tip takes it away.
    move({250, 100});
    EXPECT_EQ(tips().shownWindow(), nullptr);
    RunLoop::main().runFor(ToolTips::delay * 2);
    EXPECT_EQ(tips().shownWindow(), nullptr);
}

TEST_F(ToolTipTest, APressOrAKeyHidesTheTipUntilThePointerLeavesTheView) {
    move({30, 25});
    RunLoop::main().runFor(ToolTips::delay * 1.5);
    ASSERT_EQ(tips().shownText(), "Dialpad");
    key("a");
    EXPECT_EQ(tips().shownWindow(), nullptr);
    EXPECT_EQ(field->stringValue(), "a") << "the key went on to the field";
    // Still inside dial: moving within the same view does not bring the tip back, even after two
    // delays.
    move({32, 26});
    RunLoop::main().runFor(ToolTips::delay * 2);
    EXPECT_EQ(tips().shownWindow(), nullptr);
    // Leaving and coming back shows it again.
    move({250, 100});
    // The move to the empty spot just before counts as leaving, so coming back to dial starts a
    // fresh delay.
    move({30, 25});
    RunLoop::main().runFor(ToolTips::delay * 1.5);
    EXPECT_EQ(tips().shownText(), "Dialpad");
    mouse(EventType::LeftMouseDown, *window, {30, 25});
    EXPECT_EQ(tips().shownWindow(), nullptr);
    mouse(EventType::LeftMouseUp, *window, {30, 25});
}

TEST_F(ToolTipTest, NoTipForAViewWhoseWindowWentAwayOrThatLostItsTip) {
    move({30, 25});
    window->orderOut(nullptr);
    RunLoop::main().runFor(ToolTips::delay * 2);
    EXPECT_EQ(tips().shownWindow(), nullptr);

    window->makeKeyAndOrderFront(nullptr);
    // Leaving first makes the next move a fresh entry into video now that the window is back on
    // screen.
    move({250, 100});
    move({120, 25});
    // The tip is cleared while its delay is still running, so nothing shows when the delay ends.
    video->setToolTip("");
    RunLoop::main().runFor(ToolTips::delay * 2);
    EXPECT_EQ(tips().shownWindow(), nullptr);

    // A shown tip goes with its view's window.
    move({30, 25});
    RunLoop::main().runFor(ToolTips::delay * 2);
    ASSERT_NE(tips().shownWindow(), nullptr);
    window->orderOut(nullptr);
    EXPECT_EQ(tips().shownWindow(), nullptr);
}

} // namespace
} // namespace kittest
