/*
 * Checks that windows, sheets and alerts end up wholly inside the visible frame of a single fake
 * screen, and that frames which already fit are kept. OneScreen is installed through useScreen,
 * and visible() reads the main screen's visible frame back for the checks. The main test runs a
 * table of awkward placements on two screen sizes. Before each case it resets the shared window
 * server, and it holds extra objects in a keep vector until the frame is checked. Further tests
 * trace how a sheet follows its parent, how zoom respects a maximum size, and how
 * fitRectInVisibleFrame moves or cuts a rect.
 */
#include "platform/kit/Alert.h"
#include "platform/kit/KitTestSupport.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Screen.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kittest;
using platform::Alert;

// One display of the given size, with a 24-point panel kept free at its top.
class OneScreen : public platform::ScreenBackend {
public:
    explicit OneScreen(Size size) : size_(size) {}
    std::string name() const override { return "test"; }
    std::vector<platform::ScreenDescription> screens() const override {
        // Reports one screen whose visible frame drops a 24-point band from the top: for 1280x1024
        // that is (0, 0, 1280, 1000), for 640x400 it is (0, 0, 640, 376).
        return {{Rect({}, size_), Rect(0, 0, size_.width, size_.height - 24), 1.0}};
    }

private:
    Size size_;
};

class WindowPlacementTest : public KitTest {
protected:
    void TearDown() override {
        // Clears any presentation hook a test left behind, since a hook may capture by reference
        // locals that are gone once the test ends.
        Alert::setPresentationHook({});
        KitTest::TearDown();
    }
    static void useScreen(Size size) {
        platform::setScreenBackend(std::make_unique<OneScreen>(size));
        // Called after the backend is swapped, so that the main screen and visibleFrame() read by
        // the checks come from the new size.
        platform::screensChanged();
    }
    // Read anew on each call, so it follows the latest useScreen.
    static Rect visible() { return platform::Screen::mainScreen()->visibleFrame(); }
};

// The window the program places wrongly in each case, and the window to look at afterwards.
struct Case {
    const char* name;
    // place builds the case and returns the window to check. Anything else that must stay alive
    // through the check, such as a sheet's parent or the alert object, goes into keep, since the
    // loop holds only the returned window.
    std::function<std::shared_ptr<Window>(WindowPlacementTest&,
                                          std::vector<std::shared_ptr<void>>&)>
        place;
};

std::shared_ptr<Window> titled(Rect frame) {
    return make<Window>(frame, platform::TitledWindowMask | platform::ResizableWindowMask);
}

TEST_F(WindowPlacementTest, WindowsSheetsAndAlertsOpenWhollyOnTheVisibleScreen) {
    const Case cases[] = {
        {"a sheet wider than its narrow parent at the left edge",
         [](auto&, auto& keep) {
             // Centred on this 260-wide parent, the 420-wide sheet would start at x = 0 + (260 -
             // 420) / 2 = -80, left of the screen.
             auto parent = titled({0, 300, 260, 300});
             parent->makeKeyAndOrderFront(nullptr);
             auto sheet = make<platform::Panel>(Rect{0, 0, 420, 180}, platform::TitledWindowMask);
             WindowServer::shared().beginSheet(*sheet, *parent, {});
             keep.push_back(parent);
             return sheet;
         }},
        {"a sheet taller than the room below its parent's top",
         [](auto&, auto& keep) {
             // The parent's top is at 10 + 120 = 130, so a 260-tall sheet hung from it would reach
             // down to -130.
             auto parent = titled({40, 10, 300, 120});
             parent->makeKeyAndOrderFront(nullptr);
             auto sheet = make<platform::Panel>(Rect{0, 0, 380, 260}, platform::TitledWindowMask);
             WindowServer::shared().beginSheet(*sheet, *parent, {});
             keep.push_back(parent);
             return sheet;
         }},
        {"an alert sheet with a long text on a window in the bottom left corner",
         [](auto&, auto& keep) {
             auto parent = titled({-30, -20, 200, 150});
             parent->makeKeyAndOrderFront(nullptr);
             auto alert = Alert::alert();
             alert->setMessageText("Do you really want to quit?");
             // A 600-character text makes the alert large, and its parent already lies past the
             // bottom-left corner, so it cannot fit where it hangs.
             alert->setInformativeText(std::string(600, 'x'));
             alert->addButtonWithTitle("Quit");
             alert->addButtonWithTitle("Cancel");
             alert->beginSheetModalForWindow(*parent, {});
             keep.push_back(parent);
             keep.push_back(alert);
             return alert->window()->sharedWindow();
         }},
        {"a modal alert",
         [](auto&, auto&) {
             auto alert = Alert::alert();
             alert->setMessageText("Contact Import Failed!");
             std::shared_ptr<Window> shown;
             // runModal calls the hook while the alert is up, so the frame is checked there, and
             // pressing button 0 ends the modal run. The hook captures shown by reference and is
             // cleared right after runModal returns, before shown goes out of scope.
             Alert::setPresentationHook([&](Alert& a) {
                 shown = a.window()->sharedWindow();
                 EXPECT_TRUE(shown->isVisible());
                 // Looked at while it is up.
                 const Rect f = shown->frame();
                 EXPECT_TRUE(platform::Screen::mainScreen()->visibleFrame().containsRect(f))
                     << platform::stringFromRect(f);
                 a.pressButtonForTesting(0);
             });
             alert->runModal();
             Alert::setPresentationHook({});
             return shown;
         }},
        {"a frame saved on a larger screen",
         [](auto&, auto&) {
             auto window = titled({0, 0, 320, 500});
             // Puts the top-left far outside both test screens, as a frame remembered from a
             // bigger display would.
             window->setFrameTopLeftPoint({2300, 1400});
             window->makeKeyAndOrderFront(nullptr);
             return window;
         }},
        {"a frame larger than the screen",
         [](auto&, auto&) {
             // Bigger than either screen in both directions, so fitting must cut the size, not
             // only move the frame.
             auto window = titled({-100, -100, 3000, 2000});
             window->makeKeyAndOrderFront(nullptr);
             return window;
         }},
        {"a visible window grown upwards past the top, as a zoom keeping its bottom does",
         [](auto&, auto&) {
             auto window = titled({100, 200, 300, 200});
             window->makeKeyAndOrderFront(nullptr);
             Rect grown = window->frame();
             // Only the height changes and the origin stays, so the top rises to 200 + 900 = 1100,
             // above the tops of both visible frames (1000 and 376).
             grown.size.height = 900;
             window->setFrame(grown, true, true);
             return window;
         }},
        {"a zoom and the zoom back",
         [](auto&, auto&) {
             auto window = titled({100, 100, 300, 200});
             window->makeKeyAndOrderFront(nullptr);
             window->zoom(nullptr);
             EXPECT_EQ(window->frame(), platform::Screen::mainScreen()->visibleFrame());
             // The second zoom restores the frame from before the first one, which fits on both
             // screens.
             window->zoom(nullptr);
             return window;
         }},
        {"a window ordered in again after being moved away while hidden",
         [](auto&, auto&) {
             auto window = titled({100, 100, 300, 200});
             window->makeKeyAndOrderFront(nullptr);
             window->orderOut(nullptr);
             // Moved far off screen while hidden; ordering it in must bring it back onto the
             // visible frame.
             window->setFrameOrigin({-2000, 5000});
             window->orderFront(nullptr);
             return window;
         }},
    };
    // On the small screen, frames that fit the large one must also be placed, such as the 500-tall
    // window.
    for (Size screen : {Size{1280, 1024}, Size{640, 400}}) {
        useScreen(screen);
        for (const Case& c : cases) {
            // Clears the windows of earlier cases so that none of them affect this placement.
            WindowServer::shared().reset();
            std::vector<std::shared_ptr<void>> keep;
            const std::shared_ptr<Window> window = c.place(*this, keep);
            ASSERT_TRUE(window) << c.name;
            const Rect f = window->frame();
            EXPECT_TRUE(visible().containsRect(f))
                << c.name << " on " << screen.width << "x" << screen.height << ": "
                << platform::stringFromRect(f);
            // A frame cut down to nothing would pass the containment check, so its size must stay
            // positive.
            EXPECT_GT(f.width(), 0) << c.name;
            EXPECT_GT(f.height(), 0) << c.name;
        }
    }
}

TEST_F(WindowPlacementTest, APlacementThatFitsIsKeptAndTheUsersMovesAreLeftAlone) {
    useScreen({1280, 1024});
    auto parent = titled({400, 300, 600, 400});
    parent->makeKeyAndOrderFront(nullptr);
    // A frame that already fits is left exactly as given.
    EXPECT_EQ(parent->frame(), Rect(400, 300, 600, 400));
    auto sheet = make<platform::Panel>(Rect{0, 0, 420, 180}, platform::TitledWindowMask);
    WindowServer::shared().beginSheet(*sheet, *parent, {});
    // x = 400 + (600 - 420) / 2 = 490. The parent's top is 300 + 400 = 700, so the 180-tall sheet
    // starts at 700 - 180 = 520.
    EXPECT_EQ(sheet->frame(), Rect(490, 520, 420, 180)) << "at the top of the parent, centred";

    // The user drags the window half off the screen: the window manager's word stands, and
    // the sheet goes along.
    WindowServer::shared().windowMovedByScreen(*parent, {1000, 300, 600, 400});
    EXPECT_EQ(parent->frame(), Rect(1000, 300, 600, 400));
    // The parent moved 600 to the right and the sheet went with it: 490 + 600 = 1090, even though
    // the sheet now reaches past the 1280-wide screen.
    EXPECT_EQ(sheet->frame(), Rect(1090, 520, 420, 180));
}

// A sheet hangs from its window's top edge: the window shrinking or growing below it (a band
// of the window going away, the top kept) leaves it where it is, and a change of the top edge
// or the width takes it along, centred.
TEST_F(WindowPlacementTest, ASheetStaysPutWhileItsWindowChangesBelowIt) {
    useScreen({1280, 1024});
    auto parent = titled({400, 300, 600, 400});
    parent->makeKeyAndOrderFront(nullptr);
    auto sheet = make<platform::Panel>(Rect{0, 0, 420, 180}, platform::TitledWindowMask);
    WindowServer::shared().beginSheet(*sheet, *parent, {});
    // Starts from (490, 520, 420, 180), the same sheet frame as in the test above.
    const Rect placed = sheet->frame();
    const struct {
        const char* name;
        Rect window;
        Rect sheet;
    } cases[] = {
        {"40 px shorter, the top kept", {400, 340, 600, 360}, placed},
        {"40 px taller, the top kept", {400, 260, 600, 440}, placed},
        {"the top 30 px lower, the height kept", {400, 270, 600, 400}, placed.offsetBy(0, -30)},
        {"200 px wider to the right", {400, 270, 800, 400}, placed.offsetBy(100, -30)},
    };
    // Each case sets a whole frame. The third moves the top from 700 to 670. The fourth keeps that
    // top and widens to 800, so the sheet is centred at 400 + (800 - 420) / 2 = 590, which is 100
    // right of 490.
    for (const auto& c : cases) {
        parent->setFrame(c.window, false);
        EXPECT_EQ(parent->frame(), c.window) << c.name;
        EXPECT_EQ(sheet->frame(), c.sheet) << c.name;
    }
    WindowServer::shared().endSheet(*sheet, 0);
}

TEST(FitRectInVisibleFrame, MovesTheLeastAndCutsOnlyWhatIsTooLong) {
    // Against 1280x1000: (-50, 908) at height 200 tops out at 1108, so it moves to x 0, y 800.
    // (1200, -30) ends at x 1400, so it moves to x 1080, y 0. A 2000 width is cut to 1280 at x 0.
    // A 1400 height is cut to the visible 1000, which leaves y 0 as the only origin.
    const Rect visible(0, 0, 1280, 1000);
    const struct {
        Rect in, out;
    } cases[] = {
        {{10, 10, 100, 100}, {10, 10, 100, 100}},
        {{-50, 908, 420, 200}, {0, 800, 420, 200}},
        {{1200, -30, 200, 100}, {1080, 0, 200, 100}},
        {{100, 100, 2000, 300}, {0, 100, 1280, 300}},
        // Too tall: the top stays where it was, if that is on the screen.
        {{100, -500, 300, 1400}, {100, 0, 300, 1000}},
        {{100, 500, 300, 1400}, {100, 0, 300, 1000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::fitRectInVisibleFrame(c.in, visible), c.out)
            << platform::stringFromRect(c.in);
}

} // namespace

namespace {

// Zoom fills the visible area as far as the window's size limits let it: a window that may not
// be so wide keeps its left edge where it fits, its top at the area's top, and zooms back.
TEST_F(WindowPlacementTest, AZoomKeepsToTheWindowsSizeLimits) {
    useScreen({1280, 800});
    auto window = titled({900, 100, 300, 200});
    window->setMaxSize({500, 10000});
    window->makeKeyAndOrderFront(nullptr);
    window->zoom(nullptr);
    // Left edge 900 plus the 500-point maximum would end at 1400, so the left edge becomes 1280 -
    // 500 = 780. The height is the visible 800 - 24 = 776.
    EXPECT_EQ(window->frame(), Rect(1280 - 500, 0, 500, visible().height()));
    window->zoom(nullptr);
    EXPECT_EQ(window->frame(), Rect(900, 100, 300, 200));
}

} // namespace
