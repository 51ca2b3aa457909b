/*
 * Tests the tab view by building a window that holds a 200 by 100 tab view and adding items that
 * each carry a 10 by 10 view. Selection is driven by direct calls, action names, mouse clicks and
 * arrow keys. LoggingDelegate turns each callback into a string, so a test can compare the whole
 * order of callbacks in one check. The tests also check which item's view is the tab view's only
 * subview, how the tab type sets the content rectangle, and how tabs are drawn.
 */
#include "KitTestSupport.h"
#include "platform/graphics/Image.h"
#include "platform/kit/TabView.h"
#include "platform/kit/TabViewItem.h"

namespace kittest {
namespace {

using platform::TabView;
using platform::TabViewDelegate;
using platform::TabViewItem;
using platform::TabViewType;

// Records "should", "will" and "did" with the item identifier, and "count" with the item total
// read after the change, so adding three items logs count 1, count 2 and count 3.
class LoggingDelegate : public TabViewDelegate {
public:
    bool tabViewShouldSelectTabViewItem(TabView&, TabViewItem* item) override {
        log.push_back("should " + item->identifier());
        // Vetoes only the item named by refused; the selection test sets it to b to check that a
        // veto stops the will and did calls.
        return item->identifier() != refused;
    }
    void tabViewWillSelectTabViewItem(TabView&, TabViewItem* item) override {
        log.push_back("will " + item->identifier());
    }
    void tabViewDidSelectTabViewItem(TabView&, TabViewItem* item) override {
        log.push_back("did " + item->identifier());
    }
    void tabViewDidChangeNumberOfTabViewItems(TabView& tabView) override {
        log.push_back("count " + std::to_string(tabView.numberOfTabViewItems()));
    }

    std::vector<std::string> log;
    std::string refused;
};

class TabViewTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // The 200 by 100 tab view frame is what every expected content rectangle in the type test
        // is computed from.
        window = makeWindow({100, 100, 220, 220});
        tabView = make<TabView>(Rect(10, 10, 200, 100));
        window->contentView()->addSubview(tabView);
    }
    void TearDown() override {
        // The delegate is cleared first because each test keeps its delegate as a local, which is
        // already destroyed when TearDown runs.
        tabView->setDelegate(nullptr);
        tabView.reset();
        window.reset();
        KitTest::TearDown();
    }

    // The label copies the identifier, and the small view is resized to the content rectangle
    // whenever its item is selected.
    std::shared_ptr<TabViewItem> addItem(const std::string& identifier) {
        auto item = make<TabViewItem>(identifier);
        item->setLabel(identifier);
        item->setView(std::make_shared<View>(Rect(0, 0, 10, 10)));
        tabView->addTabViewItem(item);
        return item;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<TabView> tabView;
};

TEST_F(TabViewTest, SelectingAsksTheDelegateAndSwapsTheItemViews) {
    // With no tabs and no border, the content rectangle equals the bounds, which the frame check
    // below relies on.
    tabView->setTabViewType(TabViewType::NoTabsNoBorder);
    LoggingDelegate delegate;
    tabView->setDelegate(&delegate);
    auto a = addItem("a");
    auto b = addItem("b");
    auto c = addItem("c");

    // The first item in becomes selected on its own.
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"count 1", "should a", "will a", "did a",
                                                      "count 2", "count 3"}));
    // The first item added runs the full should, will and did sequence before the second count is
    // logged; later items are added without being selected.
    ASSERT_EQ(tabView->selectedTabViewItem(), a.get());
    EXPECT_EQ(a->view()->superview(), tabView.get());
    EXPECT_EQ(a->view()->frame(), tabView->bounds());

    delegate.log.clear();
    tabView->selectTabViewItem(c.get());
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"should c", "will c", "did c"}));
    // Selecting c detaches a's view, so only the selected item's view stays a subview.
    EXPECT_EQ(tabView->subviews().size(), 1u);
    EXPECT_EQ(c->view()->superview(), tabView.get());
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(c->tabState(), platform::TabState::Selected);
    EXPECT_EQ(a->tabState(), platform::TabState::Background);

    delegate.log.clear();
    delegate.refused = "b";
    tabView->selectTabViewItem(b.get());
    // After the veto, only "should b" is logged and c stays selected.
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"should b"}));
    EXPECT_EQ(tabView->selectedTabViewItem(), c.get());

    // An item of no tab view, or the selected one again, changes nothing.
    auto stranger = make<TabViewItem>("x");
    delegate.log.clear();
    tabView->selectTabViewItem(stranger.get());
    tabView->selectTabViewItem(c.get());
    // Neither call reaches the delegate at all, not even its should callback.
    EXPECT_TRUE(delegate.log.empty());
}

TEST_F(TabViewTest, RemovingTheSelectedItemLeavesNoSelectionAndKeepsTheItemWhole) {
    LoggingDelegate delegate;
    tabView->setDelegate(&delegate);
    auto a = addItem("a");
    auto b = addItem("b");
    std::weak_ptr<View> aView = a->view();
    delegate.log.clear();

    tabView->removeTabViewItem(a.get());
    // Removing the selected item logs only the count and does not select b in its place.
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"count 1"}));
    EXPECT_EQ(tabView->selectedTabViewItem(), nullptr);
    EXPECT_TRUE(tabView->subviews().empty());
    EXPECT_EQ(a->tabView(), nullptr);
    // The removed item keeps the same view, so it can be added again whole.
    EXPECT_EQ(a->view(), aView.lock());
    EXPECT_EQ(tabView->indexOfTabViewItem(a.get()), TabView::NotFound);

    // Removing what is not there is ignored; adding to a non-empty tab view selects nothing.
    tabView->removeTabViewItem(a.get());
    tabView->addTabViewItem(a);
    EXPECT_EQ(tabView->selectedTabViewItem(), nullptr);
    // The re-added item goes after b, at index 1, and stays unselected because the tab view is not
    // empty.
    EXPECT_EQ(tabView->indexOfTabViewItem(a.get()), 1);
    EXPECT_EQ(b->tabView(), tabView.get());
}

TEST_F(TabViewTest, NextAndPreviousStopAtTheEnds) {
    for (const char* id : {"a", "b", "c"})
        addItem(id);
    const struct {
        long from;
        bool next;
        long expected;
    } cases[] = {{0, true, 1}, {2, true, 2}, {1, false, 0}, {0, false, 0}};
    for (const auto& c : cases) {
        tabView->selectTabViewItemAtIndex(c.from);
        if (c.next)
            tabView->selectNextTabViewItem(nullptr);
        else
            tabView->selectPreviousTabViewItem(nullptr);
        EXPECT_EQ(tabView->indexOfTabViewItem(tabView->selectedTabViewItem()), c.expected)
            << c.from << (c.next ? " next" : " previous");
    }
    tabView->selectLastTabViewItem(nullptr);
    EXPECT_EQ(tabView->selectedTabViewItem()->identifier(), "c");
    tabView->selectTabViewItemWithIdentifier("b");
    EXPECT_EQ(tabView->selectedTabViewItem()->identifier(), "b");
    // Sending the action by its name reaches the tab view as the target, and the call returns true
    // when the tab view handles it.
    EXPECT_TRUE(
        WindowServer::shared().sendAction("selectFirstTabViewItem:", tabView.get(), nullptr));
    EXPECT_EQ(tabView->selectedTabViewItem()->identifier(), "a");
}

TEST_F(TabViewTest, TheTypeDecidesTheContentRectangle) {
    auto a = addItem("a");
    // The y axis grows upward, so bottom tabs raise the content to y 26. Bezel types inset 2 on
    // each side and tabs take 24: for top tabs the height is 100 - 2 - 2 - 24 = 72 and the width
    // is 200 - 4 = 196. A line border insets 1, and no border insets nothing.
    const struct {
        TabViewType type;
        Rect content;
    } cases[] = {
        {TabViewType::TopTabsBezelBorder, {2, 2, 196, 72}},
        {TabViewType::LeftTabsBezelBorder, {26, 2, 172, 96}},
        {TabViewType::BottomTabsBezelBorder, {2, 26, 196, 72}},
        {TabViewType::RightTabsBezelBorder, {2, 2, 172, 96}},
        {TabViewType::NoTabsBezelBorder, {2, 2, 196, 96}},
        {TabViewType::NoTabsLineBorder, {1, 1, 198, 98}},
        {TabViewType::NoTabsNoBorder, {0, 0, 200, 100}},
    };
    for (const auto& c : cases) {
        tabView->setTabViewType(c.type);
        EXPECT_EQ(tabView->contentRect(), c.content) << static_cast<int>(c.type);
        // Each type change refits the selected item's view to the new content rectangle.
        EXPECT_EQ(a->view()->frame(), c.content) << static_cast<int>(c.type);
    }
    // A resize refits the selected view.
    tabView->setFrame(Rect(10, 10, 150, 60));
    // The last case left NoTabsNoBorder in place, so after the resize the view fills the full 150
    // by 60 bounds.
    EXPECT_EQ(a->view()->frame(), Rect(0, 0, 150, 60));
}

TEST_F(TabViewTest, ClicksOnTabsAndArrowKeysSelect) {
    // Tall enough for a column of three side tabs.
    tabView->setFrame(Rect(10, 10, 200, 200));
    for (const char* id : {"One", "Two", "Three"})
        addItem(id);
    window->makeKeyAndOrderFront(nullptr);
    for (auto type : {TabViewType::TopTabsBezelBorder, TabViewType::BottomTabsBezelBorder,
                      TabViewType::LeftTabsBezelBorder, TabViewType::RightTabsBezelBorder}) {
        tabView->setTabViewType(type);
        // Starting each type at the first item makes the click on the third tab a real change of
        // selection.
        tabView->selectFirstTabViewItem(nullptr);
        // The tab rectangle is in tab view coordinates; it must not lie in the content area or
        // overlap the second tab.
        const Rect tab = tabView->tabRectForItemAtIndex(2);
        ASSERT_FALSE(tab.isEmpty());
        EXPECT_FALSE(tab.intersects(tabView->contentRect())) << static_cast<int>(type);
        // Tabs do not overlap one another.
        EXPECT_FALSE(tab.intersects(tabView->tabRectForItemAtIndex(1))) << static_cast<int>(type);
        // A nullptr target converts to window coordinates, which is what the mouse events take.
        const Point inWindow = tabView->convertPointToView(tab.center(), nullptr);
        mouse(EventType::LeftMouseDown, *window, inWindow);
        mouse(EventType::LeftMouseUp, *window, inWindow);
        EXPECT_EQ(tabView->selectedTabViewItem()->identifier(), "Three") << static_cast<int>(type);
    }
    tabView->setTabViewType(TabViewType::TopTabsBezelBorder);
    ASSERT_TRUE(window->makeFirstResponder(tabView.get()));
    // Starting from Three, left arrow moves to Two and right arrow moves back.
    key(platform::utf8FromCodePoint(platform::LeftArrowFunctionKey));
    EXPECT_EQ(tabView->selectedTabViewItem()->identifier(), "Two");
    key(platform::utf8FromCodePoint(platform::RightArrowFunctionKey));
    EXPECT_EQ(tabView->selectedTabViewItem()->identifier(), "Three");

    // Without tabs nothing is hit and nothing takes the keyboard.
    tabView->setTabViewType(TabViewType::NoTabsNoBorder);
    // The rectangle is still asked for, but with no tabs, a hit test at its centre finds no item.
    EXPECT_EQ(tabView->tabViewItemAtPoint(tabView->tabRectForItemAtIndex(0).center()), nullptr);
    EXPECT_FALSE(tabView->acceptsFirstResponder());
}

// The field inside a's view holds the keyboard. Selecting b detaches that view, and first
// responder falls back to the window itself.
TEST_F(TabViewTest, TheKeyboardFocusLeavesWithTheViewThatHadIt) {
    auto a = addItem("a");
    addItem("b");
    auto field = std::make_shared<RecordingView>(Rect(0, 0, 5, 5));
    field->acceptsFirst = true;
    a->view()->addSubview(field);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->makeFirstResponder(field.get()));

    tabView->selectTabViewItemAtIndex(1);
    EXPECT_EQ(window->firstResponder(), window.get());
}

// Adding the item to another tab view takes it out of the first one, and the empty receiver
// selects it.
TEST_F(TabViewTest, ItemsMoveBetweenTabViewsAndReplaceTheirViews) {
    auto a = addItem("a");
    auto other = make<TabView>(Rect(0, 0, 50, 50));
    other->addTabViewItem(a);
    EXPECT_EQ(tabView->numberOfTabViewItems(), 0);
    EXPECT_EQ(a->tabView(), other.get());
    EXPECT_EQ(other->selectedTabViewItem(), a.get());

    // Replacing the view of the selected item swaps it in place.
    auto old = a->view();
    auto replacement = std::make_shared<View>();
    a->setView(replacement);
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_EQ(replacement->superview(), other.get());
    EXPECT_EQ(replacement->frame(), other->contentRect());

    // Items outlive their tab view.
    other.reset();
    // Destroying the tab view clears the item's back pointer while the item itself lives on.
    EXPECT_EQ(a->tabView(), nullptr);
}

// The probe sits 4 points in from the left and 3 below the top of each tab, converted to window
// pixels. It expects a red component of 1.0 for the selected tab and 0.85 for the unselected one.
TEST_F(TabViewTest, TheSelectedTabIsDrawnLighter) {
    addItem("a");
    addItem("b");
    window->orderFront(nullptr);
    auto image = window->snapshot();
    // Just inside the top edge of each tab, clear of the label.
    auto probe = [&](long index) {
        const Rect tab = tabView->tabRectForItemAtIndex(index);
        const Point p = tabView->convertPointToView(Point(tab.minX() + 4, tab.maxY() - 3), nullptr);
        return image->colorAt(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    EXPECT_NEAR(probe(0).redComponent(), 1.0, 0.02);
    EXPECT_NEAR(probe(1).redComponent(), 0.85, 0.02);
}

} // namespace
} // namespace kittest
