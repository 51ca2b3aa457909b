/*
 * Tests for a pop-up button hosted in a window. Each test builds a window with a three-item pop-up
 * wired to a recording target, then drives it through selection calls, simulated mouse presses or
 * performClick. Menu tracking is routed through a hook installed with Menu::setTrackingHook. The
 * hook inspects the open menu's window and ends tracking by choosing an item, cancelling or
 * posting events, so every test runs without a real user.
 */
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/KitTestSupport.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/WindowServer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kittest;
using platform::ActionTarget;
using platform::Menu;
using platform::MenuItem;
using platform::Object;
using platform::PopUpButton;

// Records every action it accepts, plus the pop-up's selected title at the moment of sending,
// which shows whether the selection changed before the action went out.
class Target : public ActionTarget {
public:
    // Refuses anything but "choose:" and "command:" so that only those reach the lists. The title
    // is recorded only when the sender is a PopUpButton.
    bool tryToPerform(std::string_view action, Object* sender) override {
        if (!respondsToAction(action))
            return false;
        performed.emplace_back(action);
        if (auto* button = dynamic_cast<PopUpButton*>(sender))
            titles.push_back(button->titleOfSelectedItem());
        return true;
    }
    bool respondsToAction(std::string_view action) const override {
        return action == "choose:" || action == "command:";
    }
    std::vector<std::string> performed;
    std::vector<std::string> titles;
};

class PopUpButtonTest : public KitTest {
protected:
    // The window is made key and ordered front last, so the mouse events sent later reach it. The
    // button spans x 20–170 and y 100–124, so the point {60, 110} used by the tests falls inside
    // it.
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow({100, 100, 300, 200});
        window->setContentView(std::make_shared<View>(Rect{0, 0, 300, 200}));
        popUp = std::make_shared<PopUpButton>(Rect{20, 100, 150, 24});
        popUp->addItemsWithTitles({"Available", "Away", "Busy"});
        popUp->setTarget(&target);
        popUp->setAction("choose:");
        window->contentView()->addSubview(popUp);
        window->makeKeyAndOrderFront(nullptr);
    }
    // The hook is cleared first because it captures locals of the finished test and must not run
    // in a later one.
    void TearDown() override {
        Menu::setTrackingHook({});
        popUp.reset();
        window.reset();
        KitTest::TearDown();
    }

    Target target;
    std::shared_ptr<Window> window;
    std::shared_ptr<PopUpButton> popUp;
};

TEST_F(PopUpButtonTest, SelectionByIndexTitleAndTag) {
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Available");
    // The third item, "Busy", is the one that gets tag 30.
    popUp->itemAtIndex(2)->setTag(30);
    EXPECT_TRUE(popUp->selectItemWithTag(30));
    EXPECT_EQ(popUp->selectedItem(), popUp->itemAtIndex(2));
    EXPECT_EQ(popUp->itemAtIndex(2)->state(), platform::OnState);
    EXPECT_EQ(popUp->itemAtIndex(0)->state(), platform::OffState);
    // A tag that no item has returns false and leaves "Busy" (index 2) selected.
    EXPECT_FALSE(popUp->selectItemWithTag(99));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 2);
    // Titles are unique: adding one again moves it to the end.
    popUp->addItemWithTitle("Away");
    EXPECT_EQ(popUp->itemTitles(), (std::vector<std::string>{"Available", "Busy", "Away"}));
    // Before this call the order is Available, Busy, Away. Removing "Busy" leaves Available, Away,
    // and the selection is then the item at index 1, "Away".
    popUp->removeItemWithTitle("Busy");
    EXPECT_EQ(popUp->numberOfItems(), 2);
    EXPECT_EQ(popUp->selectedItem(), popUp->itemAtIndex(1));
    popUp->removeAllItems();
    // With no items, the selected item is null and its title is empty.
    EXPECT_EQ(popUp->selectedItem(), nullptr);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "");
}

TEST_F(PopUpButtonTest, ClickOpensTheMenuAndTheChoiceSelectsAndSendsTheAction) {
    bool itemOverButton = false;
    Menu::setTrackingHook([&](Menu& m) {
        // The selected item's row is over the button.
        const platform::Rect frame = m.trackingWindow()->frame();
        const platform::Rect button = window->convertRectToScreen(popUp->frame());
        // The top of the menu window must lie between 8 points below and 12 points above the
        // button's top edge, so the selected first row lines up with the button.
        itemOverButton = frame.maxY() > button.maxY() - 8 && frame.maxY() < button.maxY() + 12;
        EXPECT_GE(frame.width(), popUp->frame().width());
        // Choosing index 1 ("Away") should send "choose:" after the selection has changed, which
        // the recorded title checks.
        m.finishTrackingWithItem(m.itemAtIndex(1));
    });
    mouse(EventType::LeftMouseDown, *window, {60, 110});
    EXPECT_TRUE(itemOverButton);
    EXPECT_EQ(target.performed, std::vector<std::string>{"choose:"});
    EXPECT_EQ(target.titles, std::vector<std::string>{"Away"});
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    EXPECT_FALSE(popUp->isHighlighted());
}

TEST_F(PopUpButtonTest, AClickOpensTheMenuAndASecondClickChooses) {
    // The release of the opening click lands on the menu, which opens over the button: it
    // keeps the menu open (else it would choose the selected item). A click on an item
    // afterwards chooses it.
    Menu::setTrackingHook([&](Menu& m) {
        Window* shown = m.trackingWindow();
        // The press point is converted from the button window to the screen and then into the menu
        // window, where the release must land.
        const Point press = shown->convertScreenToBase(window->convertBaseToScreen({60, 110}));
        ASSERT_TRUE(shown->frame().containsPoint(window->convertBaseToScreen({60, 110})));
        // With three equal rows, height/6 is the centre of the lowest row, which the test expects
        // to be the third item, "Busy".
        const Point busy{shown->frame().width() / 2, shown->frame().height() / 6};
        // These events are queued for the tracking loop to read after the hook returns. The
        // release comes first, then a move, press and release over "Busy".
        WindowServer::shared().postEvent(
            Event::mouseEvent(EventType::LeftMouseUp, press, 0, shown));
        for (auto type : {EventType::MouseMoved, EventType::LeftMouseDown, EventType::LeftMouseUp})
            WindowServer::shared().postEvent(Event::mouseEvent(type, busy, 0, shown));
    });
    mouse(EventType::LeftMouseDown, *window, {60, 110});
    EXPECT_EQ(target.titles, std::vector<std::string>{"Busy"});
    EXPECT_EQ(popUp->indexOfSelectedItem(), 2);
}

TEST_F(PopUpButtonTest, CancelledMenuChangesNothingAndDisabledButtonDoesNotOpen) {
    int opened = 0;
    Menu::setTrackingHook([&](Menu& m) {
        ++opened;
        m.cancelTracking();
    });
    // performClick opens the menu the same way a click does, so the hook runs once. Cancelling
    // sends no action and keeps index 0.
    popUp->performClick(nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(target.performed.empty());
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    popUp->setEnabled(false);
    // While the button is disabled the press does not open the menu, so the count stays at 1.
    mouse(EventType::LeftMouseDown, *window, {60, 110});
    EXPECT_EQ(opened, 1);
}

TEST_F(PopUpButtonTest, PullDownShowsItsTitleItemOnlyAsTitle) {
    auto menu = std::make_shared<Menu>();
    menu->addItemWithTitle("accounts", "", "");
    menu->addItemWithTitle("Sign in", "command:", "")->setTarget(&target);
    menu->addItemWithTitle("Sign out", "command:", "")->setTarget(&target);
    popUp->setPullsDown(true);
    popUp->setMenu(menu);
    // In a pull-down, item 0 supplies the button's title.
    EXPECT_EQ(popUp->cell()->title(), "accounts");
    bool titleHidden = false;
    Menu::setTrackingHook([&](Menu& m) {
        titleHidden = m.itemAtIndex(0)->isHidden();
        // Opens below the button.
        const platform::Rect button = window->convertRectToScreen(popUp->frame());
        // The menu's top edge must be at or below the button's bottom edge, with half a point of
        // tolerance.
        EXPECT_LE(m.trackingWindow()->frame().maxY(), button.minY() + 0.5);
        // "Sign out" has its own action, so the target gets "command:" rather than the button's
        // "choose:".
        m.finishTrackingWithItem(m.itemAtIndex(2));
    });
    popUp->performClick(nullptr);
    EXPECT_TRUE(titleHidden);
    // Item 0 is hidden only while the menu is open.
    EXPECT_FALSE(menu->itemAtIndex(0)->isHidden());
    // An item with an action of its own sends that, and a pull-down keeps its title.
    EXPECT_EQ(target.performed, std::vector<std::string>{"command:"});
    EXPECT_EQ(popUp->cell()->title(), "accounts");
}

// The face shows its picture: a pull-down's title item's (alone, centred left of the arrow),
// a pop-up's chosen item's (before its title).
TEST_F(PopUpButtonTest, TheFaceDrawsThePictureOfItsItem) {
    // Builds a 12×12 image filled with one colour.
    const auto square = [](const platform::Color& colour) {
        auto image = std::make_shared<platform::Image>(platform::Size{12, 12});
        image->lockFocus();
        colour.setFill();
        platform::RectFill({0, 0, 12, 12});
        image->unlockFocus();
        return image;
    };
    // Two colours match when each RGB component differs by less than 0.1.
    const auto near = [](const platform::Color& a, const platform::Color& b) {
        return std::abs(a.redComponent() - b.redComponent()) < 0.1 &&
               std::abs(a.greenComponent() - b.greenComponent()) < 0.1 &&
               std::abs(a.blueComponent() - b.blueComponent()) < 0.1;
    };
    const platform::Color red = platform::Color::redColor();
    const platform::Color blue = platform::Color::blueColor();
    auto pullDown = std::make_shared<PopUpButton>(Rect{20, 40, 40, 22}, true);
    pullDown->addItemWithTitle("");
    pullDown->itemAtIndex(0)->setImage(square(red));
    pullDown->addItemWithTitle("Happy");
    window->contentView()->addSubview(pullDown);
    popUp->itemAtIndex(1)->setImage(square(blue));
    popUp->selectItemAtIndex(1);
    window->display();
    const auto shot = window->snapshot();
    // The pull-down's picture sits in the 10 points left of its 18-point arrow.
    const Rect face = pullDown->frame();
    bool redFace = false;
    // The face spans x 20–60 and the arrow takes its last 18 points, so the samples run from x =
    // 26 to 41 along the vertical middle.
    for (double x = face.minX() + 6; x < face.maxX() - 18; ++x)
        redFace =
            redFace || near(shot->colorAt(static_cast<int>(x), static_cast<int>(face.midY())), red);
    EXPECT_TRUE(redFace) << "the smiley-like picture of a pull-down with no title";
    // The pop-up's chosen item's picture comes before "Away".
    const Rect chosen = popUp->frame();
    // At x = 32, 12 points into the face, the chosen item's blue square should show.
    EXPECT_TRUE(
        near(shot->colorAt(static_cast<int>(chosen.minX() + 12), static_cast<int>(chosen.midY())),
             blue));
    // Item 0 has no image, so the same spot must no longer be blue after the redraw.
    popUp->selectItemAtIndex(0);
    window->display();
    EXPECT_FALSE(near(window->snapshot()->colorAt(static_cast<int>(chosen.minX() + 12),
                                                  static_cast<int>(chosen.midY())),
                      blue))
        << "another item, no picture";
}

} // namespace
