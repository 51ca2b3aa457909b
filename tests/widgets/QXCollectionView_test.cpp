/*
 * Exercises QXCollectionView, which stacks item views top-down or left to right, reports its
 * required size to a delegate, fades items in and out, and takes drops. Each test's fixture
 * installs a ManualClock-driven main run loop, so animations advance only when a test calls
 * runFor. SizeRecorder acts as the delegate and collects every requested size and drop. Data
 * tables hold layout cases that two tests share. AnimatedCollectionTest builds a twin collection
 * without animation, and the animated runs must end with the twin's frames and size.
 */
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Pasteboard.h"
#include "widgets/QXCollectionView.h"
#include "widgets/QXCollectionViewItem.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::make;
using platform::Rect;
using platform::Size;
using platform::View;
using Item = QXCollectionViewItem;

// Delegate that records what the collection tells it, so tests can check how many size reports
// arrive and with which sizes.
class SizeRecorder : public QXCollectionViewDelegate {
public:
    void collectionViewRequiresSize(QXCollectionView& /*view*/, Size size) override {
        sizes.push_back(size);
    }
    // Counts each drop and accepts it, so a drop passed through the collection returns true and
    // bumps drops.
    bool collectionViewDragInfo(QXCollectionView& /*view*/,
                                platform::DraggingInfo& /*info*/) override {
        ++drops;
        return true;
    }
    std::vector<Size> sizes;
    int drops = 0;
};

// Fixture with one 300 x 200 collection whose delegate is the recorder, and a controllable main
// run loop.
class CollectionViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock starts at 10.0 rather than zero, and it only moves when a test runs the loop
        // for a set time, which makes fade timings exact.
        clock = std::make_shared<platform::ManualClock>(10.0);
        platform::RunLoop::resetMain(clock);
        collection = make<QXCollectionView>(Rect(0, 0, 300, 200));
        collection->setDelegate(&recorder);
    }
    void TearDown() override {
        // The collection is released while the manual run loop is still installed, before the main
        // loop goes back to its default.
        collection.reset();
        platform::RunLoop::resetMain();
    }

    // An item whose view is `size` big, shown or not.
    std::shared_ptr<Item> addItem(const std::string& tag, Size size, bool shown = true) {
        // The tag is only used by lookups; the view's origin is zero and its frame size becomes
        // the item's starting size.
        auto item = std::make_shared<Item>(tag);
        item->setView(make<View>(Rect({}, size)));
        collection->appendItem(item);
        // Items that are not shown stay hidden, since insertion leaves them hidden until showItem
        // is called.
        if (shown)
            collection->showItem(item, true);
        return item;
    }

    // Frames in item order, including hidden items, because viewItems keeps them in its list.
    std::vector<Rect> frames() const {
        std::vector<Rect> result;
        for (const auto& item : collection->viewItems())
            result.push_back(item->view()->frame());
        return result;
    }

    std::shared_ptr<platform::ManualClock> clock;
    SizeRecorder recorder;
    std::shared_ptr<QXCollectionView> collection;
};

// One item in a layout case; alignment values 0 start, 1 centre, 2 end, 3 fill, as the layout
// tables show.
struct ItemSpec {
    Size size;
    QXMargin margin;
    int alignment = 1;
    bool hidden = false;
};

struct LayoutCase {
    const char* name;
    int layout;
    std::vector<ItemSpec> items;
    std::vector<Rect> expected;
};

// Bounds 300 x 200 throughout; margins are (left, right, top, bottom).
const QXMargin kMargin{5, 7, 3, 2};
// The coordinates are flipped: y is measured up from the bottom. In topDownStart the first item's
// y is 200 - 3 (top) - 40 = 157 and its x is the left margin 5. The second item's y is 157 - 2
// (bottom) - 10 = 145. Centre ignores margins, giving x = (300 - 100) / 2 = 100. End gives x = 300
// - 7 - 100 = 193. Fill gives width 300 - 5 - 7 = 288, and alignment 7 fills the same as 3. Left
// to right, x advances by 5 + 100 + 7, so the second item lands at 112. The centred 41-high item
// sits at (200 - 41) / 2 = 79.5. A hidden item still gets a frame but takes no room.
const std::vector<LayoutCase> kLayoutCases = {
    {"topDownStart",
     1,
     {{{100, 40}, kMargin, 0}, {{50, 10}, {}, 0}},
     {{5, 157, 100, 40}, {0, 145, 50, 10}}},
    {"topDownCentreIgnoresMargins", 1, {{{100, 40}, kMargin, 1}}, {{100, 157, 100, 40}}},
    {"topDownEnd", 1, {{{100, 40}, kMargin, 2}}, {{193, 157, 100, 40}}},
    {"topDownFill",
     1,
     {{{100, 40}, kMargin, 3}, {{50, 10}, {}, 7}},
     {{5, 157, 288, 40}, {0, 145, 300, 10}}},
    {"topDownHiddenTakesNoRoom",
     1,
     {{{100, 40}, {}, 0}, {{80, 30}, kMargin, 0, true}, {{60, 20}, {}, 0}},
     {{0, 160, 100, 40}, {5, 127, 80, 30}, {0, 140, 60, 20}}},
    {"leftToRightStart",
     0,
     {{{100, 40}, kMargin, 0}, {{50, 10}, {}, 0}},
     {{5, 2, 100, 40}, {112, 0, 50, 10}}},
    {"leftToRightCentre", 0, {{{100, 41}, kMargin, 1}}, {{5, 79.5, 100, 41}}},
    {"leftToRightEnd", 0, {{{100, 40}, kMargin, 2}}, {{5, 157, 100, 40}}},
    {"leftToRightFill", 0, {{{100, 40}, kMargin, 3}}, {{5, 2, 100, 195}}},
    {"leftToRightHiddenTakesNoRoom",
     0,
     {{{100, 40}, {}, 0}, {{80, 30}, kMargin, 0, true}, {{60, 20}, {}, 0}},
     {{0, 0, 100, 40}, {105, 2, 80, 30}, {100, 0, 60, 20}}},
    // Any layout but top-down stacks left to right.
    {"otherLayoutIsLeftToRight",
     5,
     {{{100, 40}, {}, 0}, {{60, 20}, {}, 0}},
     {{0, 0, 100, 40}, {100, 0, 60, 20}}},
};

// Each case gets a new collection without the recorder as its delegate. Margin and alignment are
// set after the item is shown, so the expected frames prove that these setters lay the items out
// again.
TEST_F(CollectionViewTest, LayoutPlacesEveryItem) {
    for (const auto& c : kLayoutCases) {
        SCOPED_TRACE(c.name);
        collection = make<QXCollectionView>(Rect(0, 0, 300, 200));
        collection->setLayout(c.layout);
        for (const auto& spec : c.items) {
            auto item = addItem("", spec.size, !spec.hidden);
            item->setMargin(spec.margin);
            item->setAlignment(spec.alignment);
        }
        ASSERT_EQ(frames().size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(frames()[i], c.expected[i]) << "item " << i;
    }
}

// A window resized across the stack (wider for a top-down stack, taller for a left-to-right
// one) places the items as a fresh layout at the new size would, without asking the delegate
// for another size.
TEST_F(CollectionViewTest, AResizeAcrossTheStackPlacesTheItemsAgain) {
    // Each case sizes a fresh collection, lays it out once, and then compares the frames that
    // setFrameSize produced against those from an explicit layoutViews at the new size.
    for (const auto& c : kLayoutCases) {
        SCOPED_TRACE(c.name);
        collection = make<QXCollectionView>(Rect(0, 0, 300, 200));
        collection->setDelegate(&recorder);
        collection->setLayout(c.layout);
        for (const auto& spec : c.items) {
            auto item = addItem("", spec.size, !spec.hidden);
            item->setMargin(spec.margin);
            item->setAlignment(spec.alignment);
        }
        collection->layoutViews();
        // Layout 1 is top-down; every other value stacks left to right.
        const bool topDown = c.layout == 1;
        // Along a top-down stack too: the items stay at its top.
        for (const double along : {260.0, 150.0, 200.0}) {
            // Resizes along the stack run only for top-down cases; for left-to-right ones the loop
            // leaves at once.
            if (!topDown)
                break;
            collection->setFrameSize({300, along});
            const std::vector<Rect> resized = frames();
            collection->layoutViews();
            EXPECT_EQ(resized, frames()) << "300 x " << along;
        }
        for (const double across : {420.0, 160.0}) {
            // Across means width for top-down and height for left to right. Both a grow (420) and
            // a shrink (160) are tried.
            const Size size = topDown ? Size(across, 200) : Size(300, across);
            recorder.sizes.clear();
            collection->setFrameSize(size);
            const std::vector<Rect> resized = frames();
            // A resize across the stack never changes the stack's required length, so the delegate
            // must hear nothing.
            EXPECT_TRUE(recorder.sizes.empty());
            collection->layoutViews();
            EXPECT_EQ(resized, frames()) << size.width << " x " << size.height;
        }
    }
    // What fills the stack's width follows it.
    collection = make<QXCollectionView>(Rect(0, 0, 300, 200));
    auto filling = addItem("", {100, 40});
    filling->setAlignment(QXCollectionViewItem::alignFill);
    collection->layoutViews();
    collection->setFrameSize({520, 200});
    // A filling item with no margins takes the whole new width: 520.
    EXPECT_EQ(filling->view()->frame().width(), 520);
}

// In top-down, the width is the widest visible item and the height is the sum: max(100, 120) = 120
// and 40 + 30 = 70.
TEST_F(CollectionViewTest, RequiredSizeCountsVisibleItemsAndMargins) {
    auto first = addItem("a", {100, 40});
    auto second = addItem("b", {120, 30});
    EXPECT_EQ(collection->requiredSize(), Size(120, 70));
    collection->showItem(second, false);
    EXPECT_EQ(collection->requiredSize(), Size(100, 40));
    // Unlike requiredSize, requiredSizeOfAllObjects still counts the hidden item.
    EXPECT_EQ(collection->requiredSizeOfAllObjects(), Size(120, 70));

    first->setMargin(1, 2, 3, 4);
    // Margins (1, 2, 3, 4) add left+right and top+bottom: 100 + 3 = 103 and 40 + 7 = 47.
    EXPECT_EQ(collection->requiredSize(), Size(103, 47));
    collection->setLayout(0);
    collection->showItem(second, true);
    // Left to right, widths add and the height is the tallest: 103 + 120 = 223 and max(47, 30) =
    // 47.
    EXPECT_EQ(collection->requiredSize(), Size(223, 47));
    // Layouts other than the two known ones count nothing.
    collection->setLayout(2);
    EXPECT_EQ(collection->requiredSize(), Size(0, 0));
}

TEST_F(CollectionViewTest, DelegateHearsOnlyOfChangedSizes) {
    // The sizes reported while adding are cleared, so only later reports count.
    auto item = addItem("a", {100, 40});
    recorder.sizes.clear();
    collection->layoutViews();
    collection->layoutViews();
    // Two layouts in a row with nothing changed must not report the unchanged size again.
    EXPECT_TRUE(recorder.sizes.empty());
    item->setRequestedSize({100, 50});
    collection->layoutViews();
    ASSERT_EQ(recorder.sizes.size(), 1u);
    EXPECT_EQ(recorder.sizes[0], Size(100, 50));
    // Hiding the only item shrinks the stack to nothing.
    collection->showItem(item, false);
    // showItem reports the new size by itself, with no layoutViews call in between.
    ASSERT_EQ(recorder.sizes.size(), 2u);
    EXPECT_EQ(recorder.sizes[1], Size(0, 0));
}

// insertItem at 1 puts b between a and c in the list and in the nextKeyView chain.
TEST_F(CollectionViewTest, InsertionClampsItsIndexAndMendsTheKeyLoop) {
    auto a = addItem("a", {10, 10});
    auto c = addItem("c", {10, 10});
    auto b = std::make_shared<Item>("b");
    b->setView(make<View>(Rect(0, 0, 10, 10)));
    collection->insertItem(b, 1);
    EXPECT_TRUE(b->view()->isHidden()) << "inserted items wait to be shown";
    EXPECT_EQ(b->collectionView(), collection.get());
    EXPECT_EQ(a->view()->nextKeyView(), b->view().get());
    EXPECT_EQ(b->view()->nextKeyView(), c->view().get());

    auto first = std::make_shared<Item>("first");
    first->setView(make<View>(Rect(0, 0, 10, 10)));
    // Index -3 clamps to 0 and 99 clamps to the end. The list becomes first, a, b, c, last, so
    // last is at 4.
    collection->insertItem(first, -3);
    auto last = std::make_shared<Item>("last");
    last->setView(make<View>(Rect(0, 0, 10, 10)));
    collection->insertItem(last, 99);
    EXPECT_EQ(collection->indexOfItem(first.get()), 0);
    EXPECT_EQ(collection->indexOfItem(last.get()), 4);
    EXPECT_EQ(first->view()->nextKeyView(), a->view().get());
    EXPECT_EQ(c->view()->nextKeyView(), last->view().get());

    // Deleting closes the loop over the item.
    collection->deleteItem(b);
    EXPECT_EQ(a->view()->nextKeyView(), c->view().get());
    EXPECT_EQ(b->collectionView(), nullptr);
    EXPECT_EQ(b->view()->superview(), nullptr);
    EXPECT_EQ(collection->viewItems().size(), 4u);
}

// One item only, so index 1 is already past the end.
TEST_F(CollectionViewTest, LookupsAnswerNothingForWhatIsNotThere) {
    auto a = addItem("a", {10, 10});
    // A stranger item that was never added to the collection.
    Item stranger("x");
    EXPECT_EQ(collection->findItemWithTag("a"), a);
    EXPECT_EQ(collection->findItemWithTag("x"), nullptr);
    EXPECT_EQ(collection->indexOfItem(&stranger), 2147483647);
    EXPECT_EQ(collection->itemAtIndex(-1), nullptr);
    EXPECT_EQ(collection->itemAtIndex(1), nullptr);
    EXPECT_EQ(collection->itemAtIndex(0), a);
    EXPECT_FALSE(collection->isItemVisible(&stranger));

    // Operations on a stranger do nothing, but deleting one still lays out.
    auto outsider = std::make_shared<Item>("y");
    outsider->setView(make<View>(Rect(0, 0, 10, 10)));
    // Showing state is not touched for an item outside the list; the view was never hidden, so
    // false here proves nothing was changed.
    collection->showItem(outsider, false);
    EXPECT_FALSE(outsider->view()->isHidden());
    collection->removeItem(outsider);
    EXPECT_EQ(outsider->collectionView(), nullptr);
    // Layout 2 counts nothing, so the single size reported by the delete of the outsider is 0 x 0.
    collection->setLayout(2);
    recorder.sizes.clear();
    collection->deleteItem(outsider);
    EXPECT_EQ(collection->viewItems().size(), 1u);
    ASSERT_EQ(recorder.sizes.size(), 1u);
    EXPECT_EQ(recorder.sizes[0], Size(0, 0));
}

// With animation off, removeItem takes the same path as deleteItem and starts no animation.
TEST_F(CollectionViewTest, RemovingWithoutAnimationDeletesAtOnce) {
    auto a = addItem("a", {100, 40});
    collection->removeItem(a);
    EXPECT_TRUE(collection->viewItems().empty());
    EXPECT_EQ(a->collectionView(), nullptr);
    EXPECT_EQ(collection->runningAnimationCount(), 0u);
}

// Three items, the middle one 50 high with margins and filling the width: the animations put
// a holder in its place, which must not change what it asks for.
class AnimatedCollectionTest : public CollectionViewTest {
protected:
    // Built after the base SetUp, so these items also report to the recorder.
    void SetUp() override {
        CollectionViewTest::SetUp();
        build(*this);
    }
    static void build(AnimatedCollectionTest& t) {
        t.first = t.addItem("first", {100, 40});
        // The middle item is 50 high with 6 above and below and fills the width: 300 - 4 - 4 = 292
        // wide.
        t.middle = t.addItem("middle", {120, 50});
        t.middle->setMargin(4, 4, 6, 6);
        t.middle->setAlignment(3);
        t.last = t.addItem("last", {80, 30});
    }
    // The frames and size of a twin collection that got `change` without animation.
    std::pair<std::vector<Rect>, Size>
    expectedAfter(const std::function<void(QXCollectionView&, Item&)>& change) {
        // Parks the real collection and items, builds an identical collection, applies change
        // without animation, and then restores the originals. The twin has no delegate, so the
        // recorder hears nothing from it.
        auto saved = collection;
        auto savedItems = std::vector{first, middle, last};
        collection = make<QXCollectionView>(Rect(0, 0, 300, 200));
        build(*this);
        // The lambda gets the twin's middle item, not the one under test.
        change(*collection, *middle);
        auto result = std::make_pair(frames(), collection->requiredSize());
        collection = saved;
        first = savedItems[0];
        middle = savedItems[1];
        last = savedItems[2];
        return result;
    }

    std::shared_ptr<Item> first, middle, last;
};

TEST_F(AnimatedCollectionTest, RemovalFadesOutThenEndsAsAnImmediateRemoval) {
    // A twin with the middle item removed at once gives the frames and size the animated removal
    // must end with.
    const auto expected = expectedAfter(
        [](QXCollectionView& view, Item&) { view.removeItem(view.findItemWithTag("middle")); });
    collection->setAnimate(true);
    const auto real = middle->view();
    collection->removeItem(middle);

    // During the fade the item keeps its place in the list but already reads as not visible.
    EXPECT_EQ(collection->indexOfItem(middle.get()), 1) << "stays until the fade ends";
    EXPECT_FALSE(collection->isItemVisible(middle.get()));
    // The item's view is swapped for a holder that contains the real view, so the fade works on
    // the real view inside it.
    const auto holder = middle->view();
    EXPECT_NE(holder, real);
    EXPECT_EQ(real->superview(), holder.get());
    EXPECT_EQ(collection->runningAnimationCount(), 1u);

    platform::RunLoop::main().runFor(0.125);
    // At 0.125 s of a 0.25 s fade, a linear fade puts alpha at 0.5. The 0.07 tolerance allows for
    // the timer's step.
    EXPECT_NEAR(real->alphaValue(), 0.5, 0.07) << "linear fade";
    EXPECT_EQ(collection->indexOfItem(middle.get()), 1);

    platform::RunLoop::main().runFor(0.125);
    // At 0.25 s the fade is over and the removal finishes as an immediate one would: the item is
    // out of the list and the holder is gone.
    EXPECT_EQ(collection->indexOfItem(middle.get()), QXCollectionView::NotFound);
    EXPECT_EQ(middle->collectionView(), nullptr);
    EXPECT_EQ(middle->view(), real) << "the item gets its own view back";
    EXPECT_EQ(real->superview(), nullptr);
    EXPECT_EQ(holder->superview(), nullptr);
    EXPECT_EQ(collection->runningAnimationCount(), 0u);
    EXPECT_EQ(frames(), expected.first);
    EXPECT_EQ(collection->requiredSize(), expected.second);
    // Only first and last remain as subviews; the holder is not left behind.
    EXPECT_EQ(collection->subviews().size(), 2u);
}

TEST_F(AnimatedCollectionTest, HidingAndShowingFadeAndEndAsWithoutAnimation) {
    // Expected end state: the same twin, with the middle item hidden without animation.
    const auto hidden = expectedAfter([](QXCollectionView& view, Item& item) {
        view.showItem(view.findItemWithTag(item.itemTag()), false);
    });
    collection->setAnimate(true);
    const auto real = middle->view();
    // Captured before hiding, so the show that follows can be checked against it.
    const auto shown = std::make_pair(frames(), collection->requiredSize());

    collection->showItem(middle, false);
    EXPECT_FALSE(collection->isItemVisible(middle.get()));
    platform::RunLoop::main().runFor(0.25);
    EXPECT_EQ(middle->view(), real);
    EXPECT_TRUE(real->isHidden());
    // After a fade-out the view is hidden, and its alpha is put back to 1 so that a later plain
    // show is fully opaque.
    EXPECT_DOUBLE_EQ(real->alphaValue(), 1.0);
    EXPECT_EQ(frames(), hidden.first);
    EXPECT_EQ(collection->requiredSize(), hidden.second);

    collection->showItem(middle, true);
    // isItemVisible reports the request at once, even before the fade-in has made the view
    // visible.
    EXPECT_TRUE(collection->isItemVisible(middle.get()))
        << "answers for the animation, not the view's own hidden state";
    platform::RunLoop::main().runFor(0.1);
    // 0.1 s into a 0.25 s fade-in gives alpha 0.1 / 0.25 = 0.4.
    EXPECT_NEAR(real->alphaValue(), 0.4, 0.07); // within one 60 Hz step
    platform::RunLoop::main().runFor(0.15);
    EXPECT_EQ(middle->view(), real);
    EXPECT_FALSE(real->isHidden());
    EXPECT_DOUBLE_EQ(real->alphaValue(), 1.0);
    EXPECT_EQ(frames(), shown.first);
    EXPECT_EQ(collection->requiredSize(), shown.second);
    EXPECT_EQ(collection->subviews().size(), 3u);
}

// A show that arrives 0.1 s into a hide replaces that animation instead of queueing behind it, so
// only one runs.
TEST_F(AnimatedCollectionTest, AContraryRequestMidwayTakesOver) {
    collection->setAnimate(true);
    const auto real = middle->view();
    const auto shown = std::make_pair(frames(), collection->requiredSize());
    collection->showItem(middle, false);
    platform::RunLoop::main().runFor(0.1);
    collection->showItem(middle, true);
    EXPECT_TRUE(collection->isItemVisible(middle.get()));
    EXPECT_EQ(collection->runningAnimationCount(), 1u);
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(middle->view(), real);
    EXPECT_FALSE(real->isHidden());
    EXPECT_DOUBLE_EQ(real->alphaValue(), 1.0);
    EXPECT_EQ(frames(), shown.first);
    // The item ends just as before the hide, with three subviews, which shows the hide's holder
    // was removed.
    EXPECT_EQ(collection->subviews().size(), 3u) << "no holder left behind";
}

TEST_F(AnimatedCollectionTest, RevealGrowsFromTheMiddle) {
    // The item is hidden without animation before animation is turned on, so the reveal starts
    // from hidden.
    collection->showItem(middle, false);
    collection->setAnimate(true);
    const auto real = middle->view();
    // A hand-built animation record that asks to show the item with a reveal instead of a fade.
    CVAnimation record;
    record.setItem(middle);
    record.setShowing(true);
    record.setReveal(true);
    collection->animateViewItem(record);
    // The reveal starts at zero height, centred on the item's 50-high height (y = 25), with the
    // fill width of 292.
    EXPECT_EQ(real->frame(), Rect(0, 25, 292, 0));
    platform::RunLoop::main().runFor(0.125);
    EXPECT_NEAR(real->frame().height(), 25, 3.4);
    platform::RunLoop::main().runFor(0.125);
    EXPECT_FALSE(real->isHidden());
    EXPECT_EQ(middle->view(), real);
    // The end frame is the normal layout position: y = 200 - 40 - 6 - 50 = 104, x = 4.
    EXPECT_EQ(real->frame(), Rect(4, 104, 292, 50));
    // A reveal leaves the item's requested size as it was.
    EXPECT_EQ(middle->requestedSize(), Size(120, 50));
}

TEST_F(AnimatedCollectionTest, AnimatedSwapLeavesTheNewViewShownAndTheOldOneGone) {
    collection->setAnimate(true);
    const auto old = middle->view();
    auto replacement = make<View>(Rect(0, 0, 90, 20));
    // An animated swap runs two animations, fading the old view out and the new one in, and the
    // item counts as visible throughout.
    collection->swapView(replacement, middle);
    EXPECT_TRUE(collection->isItemVisible(middle.get()));
    EXPECT_EQ(collection->runningAnimationCount(), 2u);
    platform::RunLoop::main().runFor(0.25);
    EXPECT_EQ(collection->runningAnimationCount(), 0u);
    EXPECT_EQ(middle->view(), replacement);
    EXPECT_FALSE(replacement->isHidden());
    EXPECT_EQ(replacement->superview(), collection.get());
    EXPECT_TRUE(old->isHidden());
    EXPECT_EQ(old->superview(), nullptr);
    // The item's requested size becomes the new view's frame size.
    EXPECT_EQ(middle->requestedSize(), Size(90, 20));
    EXPECT_EQ(collection->subviews().size(), 3u);

    // Without animation the view is replaced at once.
    collection->setAnimate(false);
    auto third = make<View>(Rect(0, 0, 70, 10));
    // With animation off the swap is done at once: the old view is detached and the requested size
    // follows the new view.
    collection->swapView(third, middle);
    EXPECT_EQ(middle->view(), third);
    EXPECT_EQ(replacement->superview(), nullptr);
    EXPECT_EQ(middle->requestedSize(), Size(70, 10));
}

// Swapped to and fro while earlier swaps still run (a call held and taken off hold in quick
// presses): once all are over, the view swapped in last is shown in the collection and the
// other one is gone, whichever swap's fade ends first.
TEST_F(AnimatedCollectionTest, SwapsToAndFroMidSwapLeaveTheLastViewShown) {
    // Each case leaves the item holding view A, which sets up the start state for the next case.
    collection->setAnimate(true);
    const auto a = middle->view();
    auto b = make<View>(Rect(0, 0, 90, 20));
    // Each case: the pauses between the swaps, which go B, A, B... in turn.
    const std::vector<std::vector<double>> cases = {
        {0.0}, {0.05}, {0.05, 0.05}, {0.01, 0.12}, {0.05, 0.05, 0.05}, {0.15, 0.01, 0.1}};
    for (const auto& pauses : cases) {
        const std::string name = ::testing::PrintToString(pauses);
        // in is the view just swapped in and out is the other one. Both are swapped again after
        // every pause.
        std::shared_ptr<View> in = b, out = a;
        collection->swapView(in, middle);
        for (const double pause : pauses) {
            // A pause of 0 swaps back before any time passes; 0.12 or 0.15 lets the first fade get
            // most of the way, or all the way, before the next swap.
            platform::RunLoop::main().runFor(pause);
            std::swap(in, out);
            collection->swapView(in, middle);
        }
        // The view coming in stays in the collection all the while, though the fade that took
        // it out earlier ends meanwhile.
        for (int step = 0; step < 10; ++step) {
            platform::RunLoop::main().runFor(0.05);
            EXPECT_FALSE(in->isHidden()) << name << " at step " << step;
            EXPECT_NE(in->superview(), nullptr) << name << " at step " << step;
        }
        EXPECT_EQ(collection->runningAnimationCount(), 0u) << name;
        EXPECT_EQ(middle->view(), in) << name;
        EXPECT_FALSE(in->isHidden()) << name;
        EXPECT_DOUBLE_EQ(in->alphaValue(), 1.0) << name;
        EXPECT_EQ(in->superview(), collection.get()) << name;
        EXPECT_EQ(out->superview(), nullptr) << name;
        EXPECT_EQ(collection->subviews().size(), 3u) << name;
        // Back to A, without animation, for the next case.
        collection->setAnimate(false);
        // Resets to A without animation, with no fades still running, for the next case.
        collection->swapView(a, middle);
        collection->setAnimate(true);
    }
}

TEST_F(AnimatedCollectionTest, RemoveAllFadesEveryItemAndEmptiesTheList) {
    collection->setAnimate(true);
    // last is fully hidden before removeAllItems, so it is removed at once rather than faded.
    collection->showItem(last, false);
    platform::RunLoop::main().runFor(0.25);
    collection->removeAllItems();
    // The two visible items stay in the list while they fade out.
    EXPECT_EQ(collection->viewItems().size(), 2u) << "the hidden item goes at once";
    platform::RunLoop::main().runFor(0.25);
    EXPECT_TRUE(collection->viewItems().empty());
    EXPECT_TRUE(collection->subviews().empty());
    EXPECT_EQ(collection->requiredSize(), Size(0, 0));
    // The last size the delegate hears once everything is gone is 0 x 0.
    EXPECT_EQ(recorder.sizes.back(), Size(0, 0));
}

TEST_F(AnimatedCollectionTest, GoingAwayMidAnimationStopsEverything) {
    collection->setAnimate(true);
    // A removal and a hide are both in flight when the collection is destroyed.
    collection->removeItem(middle);
    collection->showItem(last, false);
    collection.reset();
    // Destroying the collection detaches items at once, without waiting for their fades.
    EXPECT_EQ(middle->collectionView(), nullptr);
    platform::RunLoop::main().runFor(0.5);
    // No timers are left queued on the run loop after the collection has gone.
    EXPECT_EQ(platform::RunLoop::main().pendingCount(), 0u);
}

// Minimal drag info: a real named pasteboard, no source or window, and a move mask. The
// collection's copy answer below does not depend on that mask.
class FakeDrag : public platform::DraggingInfo {
public:
    platform::Pasteboard& draggingPasteboard() const override { return board; }
    platform::Object* draggingSource() const override { return nullptr; }
    platform::Point draggingLocation() const override { return {}; }
    platform::Window* draggingDestinationWindow() const override { return nullptr; }
    platform::DragOperation draggingSourceOperationMask() const override {
        return platform::DragOperationMove;
    }
    long draggingSequenceNumber() const override { return 1; }
    const std::shared_ptr<platform::Image>& draggedImage() const override { return image; }
    // Mutable so the const draggingPasteboard can hand out a non-const reference.
    mutable platform::Pasteboard board{"test-drag"};
    std::shared_ptr<platform::Image> image;
};

// Entering and updating answer copy even though the source offers only move. performDragOperation
// returns what the delegate returns.
TEST_F(CollectionViewTest, DropsAreCopiesHandedToTheDelegate) {
    FakeDrag drag;
    EXPECT_EQ(collection->draggingEntered(drag), platform::DragOperationCopy);
    EXPECT_EQ(collection->draggingUpdated(drag), platform::DragOperationCopy);
    EXPECT_TRUE(collection->prepareForDragOperation(drag));
    EXPECT_TRUE(collection->performDragOperation(drag));
    EXPECT_EQ(recorder.drops, 1);
    collection->setDelegate(nullptr);
    // With no delegate the drop fails.
    EXPECT_FALSE(collection->performDragOperation(drag));
    QXCollectionViewDelegate silent;
    collection->setDelegate(&silent);
    // The base delegate, which does not override collectionViewDragInfo, declines the drop.
    EXPECT_FALSE(collection->performDragOperation(drag));
}

} // namespace
