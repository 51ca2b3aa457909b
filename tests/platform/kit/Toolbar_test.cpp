/*
 * Exercises a window's toolbar strip with a delegate that supplies a selectable Call button, the
 * flexible space and a Search item backed by a resizable view. The fixture makes a 400x300 key
 * window and a toolbar tied to that delegate. Each case attaches the toolbar and checks where the
 * strip sits, how items are laid out or dropped when space runs short, and how a click sends
 * Call's action and selects it. It also covers hiding the strip and its height in each display and
 * size mode.
 */
#include "platform/graphics/Image.h"
#include "platform/kit/KitTestSupport.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "platform/kit/WindowServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kittest;
using platform::ActionTarget;
using platform::Object;
using platform::Toolbar;
using platform::ToolbarDisplayMode;
using platform::ToolbarItem;
using platform::ToolbarSizeMode;

// Serves both as the toolbar's delegate and as Call's action target; the item factory reads the
// public size fields when it runs, so a case can change them before setToolbar to shape the strip.
class Provider : public platform::ToolbarDelegate, public ActionTarget {
public:
    // The default and allowed sets are the same list; only Call is in the selectable set.
    std::vector<std::string> defaults{
        "Call", std::string(platform::ToolbarFlexibleSpaceItemIdentifier), "Search"};
    std::vector<std::string> selectable{"Call"};
    std::shared_ptr<View> searchView = std::make_shared<View>(Rect{0, 0, 120, 22});
    Size searchMin{100, 22};
    Size searchMax{200, 22};
    std::vector<std::string> performed;

    std::vector<std::string> toolbarDefaultItemIdentifiers(Toolbar&) override { return defaults; }
    std::vector<std::string> toolbarAllowedItemIdentifiers(Toolbar&) override { return defaults; }
    std::vector<std::string> toolbarSelectableItemIdentifiers(Toolbar&) override {
        return selectable;
    }
    // Gives null for every identifier except Search and Call, the flexible space included, so the
    // three items seen after setToolbar mean the toolbar makes that item itself.
    std::shared_ptr<ToolbarItem> toolbarItemForItemIdentifier(Toolbar&, const std::string& id,
                                                              bool) override {
        auto item = std::make_shared<ToolbarItem>(id);
        item->setLabel(id);
        if (id == "Search") {
            item->setView(searchView);
            item->setMinSize(searchMin);
            item->setMaxSize(searchMax);
        } else if (id == "Call") {
            item->setImage(std::make_shared<platform::Image>(platform::Size{32, 32}));
            item->setTarget(this);
            item->setAction("call:");
        } else {
            return nullptr;
        }
        return item;
    }
    // Only call: is recorded, so performed holds one entry for each Call click.
    bool tryToPerform(std::string_view action, Object*) override {
        if (action != "call:")
            return false;
        performed.emplace_back(action);
        return true;
    }
    bool respondsToAction(std::string_view action) const override { return action == "call:"; }
};

class ToolbarStripTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow({100, 100, 400, 300});
        window->setContentView(std::make_shared<View>(Rect{0, 0, 400, 300}));
        window->makeKeyAndOrderFront(nullptr);
        toolbar = std::make_shared<Toolbar>("MainToolbar");
        toolbar->setDelegate(&provider);
    }
    // Unhooks the toolbar from the window and from provider before the fixture's members go, since
    // the toolbar was handed a plain pointer to provider.
    void TearDown() override {
        window->setToolbar(nullptr);
        toolbar->setDelegate(nullptr);
        window.reset();
        KitTest::TearDown();
    }

    Provider provider;
    std::shared_ptr<Window> window;
    std::shared_ptr<Toolbar> toolbar;
};

TEST_F(ToolbarStripTest, WindowShowsTheItemsAsAStripAtTheTop) {
    window->setToolbar(toolbar);
    ASSERT_EQ(toolbar->items().size(), 3u);
    View* strip = toolbar->toolbarView();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->superview(), window->rootView());
    // maxY 300 together with width 400 puts the strip flush against the top edge of the 400x300
    // content, across its whole width.
    EXPECT_EQ(strip->frame().maxY(), 300);
    EXPECT_EQ(strip->frame().width(), 400);
    EXPECT_EQ(strip->frame().height(), toolbar->height());
    // The search view sits in the strip at the right, grown to its maximum width by the
    // flexible space's neighbour rule.
    View* search = provider.searchView.get();
    EXPECT_EQ(search->superview(), strip);
    // 200 is searchMax, the widest Search may grow; a maxX near 396 leaves a margin of about 4 at
    // the right edge.
    EXPECT_EQ(search->frame().width(), 200);
    EXPECT_NEAR(search->frame().maxX(), 396, 0.5);
}

TEST_F(ToolbarStripTest, ClickOnAnItemSendsItsActionAndSelectsIt) {
    window->setToolbar(toolbar);
    // The point (20,30) in strip coordinates, turned into window coordinates, falls on Call, the
    // leftmost item.
    const Point inCall = toolbar->toolbarView()->convertPointToView({20, 30}, nullptr);
    mouse(EventType::LeftMouseDown, *window, inCall);
    mouse(EventType::LeftMouseUp, *window, inCall);
    EXPECT_EQ(provider.performed, std::vector<std::string>{"call:"});
    EXPECT_EQ(toolbar->selectedItemIdentifier(), std::optional<std::string>("Call"));
    // Only selectable identifiers can be selected.
    toolbar->setSelectedItemIdentifier("Search");
    // The Call selection made by the click is cleared rather than kept when a non-selectable
    // identifier is set.
    EXPECT_EQ(toolbar->selectedItemIdentifier(), std::nullopt);
}

TEST_F(ToolbarStripTest, HidingAndToggleTakeTheStripAway) {
    window->setToolbar(toolbar);
    // Hiding takes the strip out of the view tree instead of leaving it there hidden.
    toolbar->setVisible(false);
    EXPECT_EQ(toolbar->toolbarView()->superview(), nullptr);
    window->toggleToolbarShown(nullptr);
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_EQ(toolbar->toolbarView()->superview(), window->rootView());
    window->setToolbar(nullptr);
    EXPECT_EQ(toolbar->window(), nullptr);
    EXPECT_EQ(toolbar->toolbarView()->superview(), nullptr);
}

TEST_F(ToolbarStripTest, ModesChangeTheStripHeight) {
    window->setToolbar(toolbar);
    const double iconAndLabel = toolbar->height();
    toolbar->setDisplayMode(ToolbarDisplayMode::IconOnly);
    const double iconOnly = toolbar->height();
    // The Small size mode stays set through the LabelOnly step, so labelOnly is measured at the
    // small size.
    toolbar->setSizeMode(ToolbarSizeMode::Small);
    const double small = toolbar->height();
    toolbar->setDisplayMode(ToolbarDisplayMode::LabelOnly);
    const double labelOnly = toolbar->height();
    EXPECT_GT(iconAndLabel, iconOnly);
    EXPECT_EQ(iconOnly, 40);
    EXPECT_EQ(small, 32);
    EXPECT_LT(labelOnly, iconAndLabel);
    EXPECT_EQ(toolbar->toolbarView()->frame().height(), labelOnly);
}

TEST_F(ToolbarStripTest, ItemsThatDoNotFitAreNotVisible) {
    window->setToolbar(toolbar);
    EXPECT_EQ(toolbar->visibleItems().size(), 3u);
    // At 120 wide the items no longer all fit; Call, the first item, stays visible and the Search
    // view is taken out of the strip.
    window->setFrame({100, 100, 120, 300}, false);
    const auto visible = toolbar->visibleItems();
    ASSERT_LT(visible.size(), 3u);
    EXPECT_EQ(visible.front()->itemIdentifier(), "Call");
    EXPECT_EQ(provider.searchView->superview(), nullptr);
}

// A window whose only item is a view that asks for more than the window's width (a strip of
// controls made for a wider window) keeps that view inside the window and follows its width.
TEST_F(ToolbarStripTest, AViewWiderThanTheWindowIsNarrowedToIt) {
    provider.defaults = {"Search"};
    provider.searchView->setFrameSize({340, 22});
    provider.searchMin = {340, 22};
    provider.searchMax = {10000, 22};
    window->setToolbar(toolbar);
    // Widths go above 340, below it and back up, so the view must shrink past its 340 minimum and
    // grow again; at 200, for instance, its right edge must fall between 190 and 200.
    for (const double width : {500.0, 300.0, 200.0, 420.0}) {
        SCOPED_TRACE(width);
        window->setFrame({100, 100, width, 300}, false);
        // Unlike the overflowing items in the case above, the lone view is never taken out of the
        // window.
        ASSERT_NE(provider.searchView->window(), nullptr);
        const Rect inWindow = provider.searchView->convertRectToView(
            provider.searchView->bounds(), nullptr);
        EXPECT_GE(inWindow.minX(), 0);
        EXPECT_LE(inWindow.maxX(), width);
        EXPECT_GE(inWindow.maxX(), std::min(width, 340.0) - 10);
    }
}

} // namespace
