#include "app/core/SignInTestSupport.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/main_window/ToolbarController.h"
#include "widgets/QXImageButton.h"
#include "platform/kit/Button.h"
#include "platform/kit/Window.h"

#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

using namespace app_test;

namespace {

// Every button the main window shows takes a click at its middle: no label, field or
// other view drawn over it catches the click instead. A button whose middle lies outside
// what its superviews show (a list scrolled past it) is not asked for.
struct Reach {
    int buttons = 0;
    std::vector<std::string> covered;
};
Reach reachOfButtons(platform::Window& window) {
    Reach reach;
    std::vector<std::string>& covered = reach.covered;
    platform::View* root = window.rootView();
    const auto walk = [&](const auto& self, platform::View& view) -> void {
        if (view.isHidden())
            return;
        if (auto* button = dynamic_cast<platform::Button*>(&view);
            button && view.bounds().width() > 0 && view.bounds().height() > 0) {
            const platform::Point middle =
                view.convertPointToView(view.bounds().center(), nullptr);
            bool shown = true;
            for (const platform::View* at = &view; at; at = at->superview())
                shown = shown && at->bounds().containsPoint(at->convertPointFromView(middle, nullptr));
            reach.buttons += shown ? 1 : 0;
            const platform::View* hit = shown ? root->hitTest(middle) : nullptr;
            if (shown && hit != &view && !(hit && hit->isDescendantOf(&view)))
                covered.push_back(std::string(typeid(view).name()) + " \"" + button->title() +
                                  "\" " + view.toolTip() + " under " +
                                  (hit ? typeid(*hit).name() : std::string("nothing")));
        }
        for (const auto& sub : view.subviews())
            self(self, *sub);
    };
    if (root)
        walk(walk, *root);
    return reach;
}

class ButtonsReachedTest : public SignInTest {};

} // namespace

TEST_F(ButtonsReachedTest, EveryButtonOfTheMainWindowTakesAClickAtItsMiddle) {
    const auto expectAllReached = [](std::string_view what, int atLeast) {
        const Reach reach = reachOfButtons(window());
        EXPECT_GE(reach.buttons, atLeast) << what;
        EXPECT_EQ(reach.covered, std::vector<std::string>()) << what;
    };
    launch();
    EXPECT_EQ(view(), "login");
    expectAllReached("login view", 6);

    signIn("alice", "wonderland");
    letTheEngineAnswer();
    runFor(1);
    settle();
    ASSERT_EQ(view(), "mainView");
    // With the ready message and its close button, then once the message went.
    expectAllReached("ready message", 11);
    runFor(10);
    settle();
    expectAllReached("main view", 10);

    // A call to bob, and the docked dial pad its toolbar button shows.
    typeInto(*PrimaryModuleController::sharedController().getCallEntryField(), "bob");
    screen->key(U'\r');
    runFor(3);
    settle();
    expectAllReached("a call", 14);
    click(*ToolbarController::sharedController().button(ToolbarController::keyPadTag));
    runFor(0.5);
    settle();
    expectAllReached("a call and the dial pad", 26);
}
