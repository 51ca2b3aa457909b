/*
 * Tests OutlineView through a small tree of Node objects. Tree serves the tree as both data source
 * and delegate. It logs expand, collapse and selection notifications, edited values and accepted
 * drops, and it can refuse expansion or retarget a drop. The fixture places the outline in a
 * vertically scrolling view in a key window. visibleRows renders each shown row as its name
 * indented by one space per level, and most checks compare against that. The last tests change the
 * data, reload only some children, and require the same rows, row rectangles, selection and scroll
 * position that a full reloadData then gives.
 */
#include "platform/kit/ClipView.h"
#include "platform/kit/KitTestSupport.h"
#include "platform/kit/ListViewTestSupport.h"
#include "platform/kit/OutlineView.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextView.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kittest;
using platform::Cell;
using platform::DraggingInfo;
using platform::DragOperation;
using platform::Notification;
using platform::Object;
using platform::OutlineItem;
using platform::OutlineView;
using platform::Pasteboard;
using platform::ScrollView;
using platform::TableColumn;

// A node is expandable (group) when flagged or when it has children. Leaves such as "Zed" and
// "Eve" are therefore not expandable.
struct Node : Object {
    Node(std::string n, std::vector<std::shared_ptr<Node>> c = {}, bool g = false)
        : name(std::move(n)), children(std::move(c)), group(g || !children.empty()) {}
    std::string description() const override { return name; }
    std::string name;
    std::vector<std::shared_ptr<Node>> children;
    bool group;
};

// Converts an outline item back to its Node; a null item (the root) yields null.
std::shared_ptr<Node> node(const OutlineItem& item) {
    return std::dynamic_pointer_cast<Node>(item);
}

// The outline passes a null item for the invisible root, which is logged as "(root)".
std::string nameOf(const OutlineItem& item) {
    return item ? node(item)->name : "(root)";
}

// Friends (Ann, Bob), Work (Carl, Dana (Eve)), Zed.
class Tree : public platform::OutlineViewDataSource, public platform::OutlineViewDelegate {
public:
    Tree() { rebuild(); }
    // Every call creates new Node objects. Because the outline tracks items by identity, a rebuild
    // makes earlier expansion and selection refer to items that no longer exist.
    void rebuild() {
        dana = std::make_shared<Node>("Dana", std::vector{std::make_shared<Node>("Eve")});
        work = std::make_shared<Node>("Work", std::vector{std::make_shared<Node>("Carl"), dana});
        friends = std::make_shared<Node>(
            "Friends", std::vector{std::make_shared<Node>("Ann"), std::make_shared<Node>("Bob")});
        root = {friends, work, std::make_shared<Node>("Zed")};
    }

    // Top-level items. friends, work and dana keep direct handles to the groups that the tests
    // expand and change.
    std::vector<std::shared_ptr<Node>> root;
    std::shared_ptr<Node> friends, work, dana;
    // Delegate notifications in the order they arrive, e.g. "expanded Work" or "selection".
    std::vector<std::string> calls;
    bool mayExpand = true;
    // Committed edits, each as "old name=new value".
    std::vector<std::string> sets;
    // Accepted drops, each as "dragged->target" with the child index the outline gave.
    std::vector<std::pair<std::string, long>> drops;
    // When set, validation moves every drop to this item and child index.
    std::optional<std::pair<OutlineItem, long>> retarget;

    // A null item means the root, so the count is the number of top-level items.
    long outlineViewNumberOfChildrenOfItem(OutlineView&, const OutlineItem& item) override {
        return static_cast<long>(item ? node(item)->children.size() : root.size());
    }
    OutlineItem outlineViewChild(OutlineView&, long index, const OutlineItem& item) override {
        return item ? node(item)->children[static_cast<std::size_t>(index)]
                    : root[static_cast<std::size_t>(index)];
    }
    bool outlineViewIsItemExpandable(OutlineView&, const OutlineItem& item) override {
        return node(item)->group;
    }
    Value outlineViewObjectValueForTableColumn(OutlineView&, TableColumn*,
                                               const OutlineItem& item) override {
        return Value(nameOf(item));
    }
    bool outlineViewSetObjectValue(OutlineView&, const Value& value, TableColumn*,
                                   const OutlineItem& item) override {
        sets.push_back(nameOf(item) + "=" + value.stringValue());
        return true;
    }
    // Only the first dragged item's name goes onto the pasteboard. Drops later read it back under
    // "test.node".
    bool outlineViewWriteItems(OutlineView&, const std::vector<OutlineItem>& items,
                               Pasteboard& pasteboard) override {
        pasteboard.declareTypes({"test.node"}, nullptr);
        pasteboard.setStringForType(nameOf(items.front()), "test.node");
        return true;
    }
    DragOperation outlineViewValidateDrop(OutlineView& outline, DraggingInfo&, const OutlineItem&,
                                          long) override {
        // Retargeting happens inside validation, so the item and index passed on to acceptance are
        // the ones set here.
        if (retarget)
            outline.setDropItem(retarget->first, retarget->second);
        return platform::DragOperationGeneric;
    }
    bool outlineViewAcceptDrop(OutlineView&, DraggingInfo& info, const OutlineItem& item,
                               long index) override {
        drops.emplace_back(info.draggingPasteboard().stringForType("test.node").value_or("") +
                               "->" + nameOf(item),
                           index);
        return true;
    }

    bool outlineViewShouldExpandItem(OutlineView&, const OutlineItem&) override {
        return mayExpand;
    }
    void outlineViewItemDidExpand(const Notification& n) override {
        // The expanded or collapsed item is taken from the notification's user info.
        calls.push_back("expanded " + nameOf(n.userInfo[platform::OutlineViewItemKey].object()));
    }
    void outlineViewItemDidCollapse(const Notification& n) override {
        calls.push_back("collapsed " + nameOf(n.userInfo[platform::OutlineViewItemKey].object()));
    }
    void outlineViewSelectionDidChange(const Notification&) override {
        calls.push_back("selection");
    }
};

class OutlineViewTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        Pasteboard::resetAll();
        // The scroll view leaves a 20-unit strip at the bottom of the content view. The outline's
        // own 100×100 frame is narrower than its two columns (150 + 60).
        window = makeWindow({100, 100, 300, 220});
        window->setContentView(std::make_shared<View>(Rect{0, 0, 300, 220}));
        scroll = std::make_shared<ScrollView>(Rect{0, 20, 300, 200});
        scroll->setHasVerticalScroller(true);
        outline = makeOutline<OutlineView>();
        window->contentView()->addSubview(scroll);
        window->makeKeyAndOrderFront(nullptr);
    }
    // Any drag is cancelled, and data source and delegate are detached, before the window goes, so
    // no callback reaches tree during teardown.
    void TearDown() override {
        platform::DragSession::cancelCurrent();
        outline->setDataSource(nullptr);
        outline->setDelegate(nullptr);
        window.reset();
        Pasteboard::resetAll();
        KitTest::TearDown();
    }
    // A template, so a subclass such as ShiftedOutline gets the same two columns, no header and
    // the same data source. Installing it as the scroll view's document view replaces the previous
    // outline.
    template <class T> std::shared_ptr<T> makeOutline() {
        auto view = make<T>(Rect{0, 0, 100, 100});
        auto name = std::make_shared<TableColumn>("name");
        name->setWidth(150);
        view->addTableColumn(name);
        auto note = std::make_shared<TableColumn>("note");
        note->setWidth(60);
        view->addTableColumn(note);
        view->setDataSource(&tree);
        view->setDelegate(&tree);
        view->setHeaderView(nullptr);
        scroll->setDocumentView(view);
        return view;
    }
    // A row's level becomes leading spaces, e.g. Eve at level 2 gives "  Eve".
    std::vector<std::string> visibleRows() const {
        std::vector<std::string> names;
        for (long r = 0; r < outline->numberOfRows(); ++r)
            names.push_back(std::string(static_cast<std::size_t>(outline->levelForRow(r)), ' ') +
                            nameOf(outline->itemAtRow(r)));
        return names;
    }
    // x defaults to 60, clear of the disclosure triangle. fraction picks a height within the row:
    // 0.1 is near its top, 0.95 near its bottom, which the drop test uses to aim between rows.
    Point rowPoint(long row, double x = 60, double fraction = 0.5) const {
        const Rect r = outline->rectOfRow(row);
        return outline->convertPointToView({x, r.minY() + r.height() * fraction}, nullptr);
    }

    Tree tree;
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<OutlineView> outline;
};

using Rows = std::vector<std::string>;

// Work expanded gives Friends 0, Work 1, Carl 2, Dana 3, Zed 4. Eve is hidden under collapsed
// Dana, so her row is -1. Row 7 is out of range, giving level -1, and row -1 gives no item.
TEST_F(OutlineViewTest, ExpandingAndCollapsingShowsChildrenAtTheirLevels) {
    EXPECT_EQ(visibleRows(), (Rows{"Friends", "Work", "Zed"}));
    EXPECT_TRUE(outline->isExpandable(tree.work));
    EXPECT_FALSE(outline->isItemExpanded(tree.work));
    outline->expandItem(tree.work);
    EXPECT_EQ(visibleRows(), (Rows{"Friends", "Work", " Carl", " Dana", "Zed"}));
    EXPECT_EQ(outline->parentForItem(tree.dana), tree.work);
    EXPECT_EQ(outline->levelForItem(tree.dana), 1);
    EXPECT_EQ(outline->rowForItem(tree.dana), 3);
    EXPECT_EQ(outline->rowForItem(tree.dana->children[0]), -1);
    EXPECT_EQ(outline->levelForRow(7), -1);
    EXPECT_EQ(outline->itemAtRow(-1), nullptr);

    // A recursive expand also opens Dana. Work is already open, so only "expanded Dana" is logged.
    outline->expandItem(tree.work, true);
    EXPECT_EQ(visibleRows(), (Rows{"Friends", "Work", " Carl", " Dana", "  Eve", "Zed"}));
    // Collapsing hides the descendants but remembers which of them were open.
    outline->collapseItem(tree.work);
    EXPECT_EQ(visibleRows(), (Rows{"Friends", "Work", "Zed"}));
    outline->expandItem(tree.work);
    EXPECT_EQ(visibleRows(), (Rows{"Friends", "Work", " Carl", " Dana", "  Eve", "Zed"}));
    // A recursive collapse also closes Dana; the log shows Dana collapsed before Work.
    // Re-expanding Work alone therefore shows Dana closed.
    outline->collapseItem(tree.work, true);
    outline->expandItem(tree.work);
    EXPECT_EQ(visibleRows(), (Rows{"Friends", "Work", " Carl", " Dana", "Zed"}));
    EXPECT_EQ(tree.calls, (Rows{"expanded Work", "expanded Dana", "collapsed Work", "expanded Work",
                                "collapsed Dana", "collapsed Work", "expanded Work"}));

    // An item out of sight opens when its parent does.
    outline->collapseItem(tree.work);
    // Dana is hidden here, yet expanding her is kept and takes effect once Work opens.
    outline->expandItem(tree.dana);
    outline->expandItem(tree.work);
    EXPECT_EQ(visibleRows(), (Rows{"Friends", "Work", " Carl", " Dana", "  Eve", "Zed"}));

    // A null item with children true opens every group. Friends, Work and Dana open, giving 3 + 2
    // + 2 + 1 = 8 rows.
    outline->expandItem(nullptr, true);
    EXPECT_EQ(outline->numberOfRows(), 8);
    outline->collapseItem(nullptr, true);
    EXPECT_EQ(visibleRows(), (Rows{"Friends", "Work", "Zed"}));
}

TEST_F(OutlineViewTest, ExpandingSeveralItemsAtOnceIsExpandingEachInTurn) {
    // Zed (selected) moves below both groups' children; Dana, out of sight, is only marked and
    // the leaf and the repeat change nothing.
    outline->selectRowIndexes({2}, false);
    tree.calls.clear();
    // Afterwards the rows are Friends 0, Ann 1, Bob 2, Work 3, Carl 4, Dana 5, Eve 6, Zed 7. The
    // selection follows Zed from row 2 to row 7, and notifications come in list order.
    outline->expandItems({tree.work, tree.dana, tree.root[2], tree.friends, tree.work});
    EXPECT_EQ(visibleRows(),
              (Rows{"Friends", " Ann", " Bob", "Work", " Carl", " Dana", "  Eve", "Zed"}));
    EXPECT_EQ(tree.calls, (Rows{"expanded Work", "expanded Friends"}));
    EXPECT_EQ(outline->itemAtRow(outline->selectedRow()), tree.root[2]);
    EXPECT_EQ(outline->rowForItem(tree.dana->children[0]), 6);

    // A refusing delegate keeps the items closed.
    outline->collapseItem(nullptr, true);
    tree.mayExpand = false;
    tree.calls.clear();
    outline->expandItems({tree.friends, tree.work});
    EXPECT_EQ(visibleRows(), (Rows{"Friends", "Work", "Zed"}));
    EXPECT_TRUE(tree.calls.empty());
}

TEST_F(OutlineViewTest, TheDelegateMayRefuseToExpand) {
    tree.mayExpand = false;
    outline->expandItem(tree.friends);
    EXPECT_EQ(outline->numberOfRows(), 3);
    EXPECT_TRUE(tree.calls.empty());
    // A leaf does not expand.
    tree.mayExpand = true;
    // Row 2 is Zed, a leaf, so asking to expand it leaves the row count at 3.
    outline->expandItem(outline->itemAtRow(2));
    EXPECT_EQ(outline->numberOfRows(), 3);
}

TEST_F(OutlineViewTest, DisclosureTrianglesAreClicked) {
    // Only expandable rows get a triangle frame. Row 2 (Zed) gets an empty Rect.
    const Rect triangle = outline->frameOfOutlineCellAtRow(0);
    ASSERT_FALSE(triangle.isEmpty());
    EXPECT_EQ(outline->frameOfOutlineCellAtRow(2), Rect{});
    const Point on = outline->convertPointToView(triangle.center(), nullptr);
    // A click on the triangle toggles the group without touching the selection.
    Input::click(*window, on);
    EXPECT_EQ(visibleRows(), (Rows{"Friends", " Ann", " Bob", "Work", "Zed"}));
    EXPECT_TRUE(outline->selectedRowIndexes().empty());
    Input::click(*window, on);
    EXPECT_EQ(outline->numberOfRows(), 3);
    // With Option the descendants open too.
    const Point work =
        outline->convertPointToView(outline->frameOfOutlineCellAtRow(1).center(), nullptr);
    // Row 1 is Work. With Option held, the click opens Dana inside it as well.
    Input::click(*window, work, platform::AlternateKeyMask);
    EXPECT_EQ(visibleRows(), (Rows{"Friends", "Work", " Carl", " Dana", "  Eve", "Zed"}));
    // Next to the triangle a click selects.
    Input::click(*window, rowPoint(3));
    EXPECT_EQ(outline->selectedRow(), 3);
}

TEST_F(OutlineViewTest, SelectionStaysWithItsItems) {
    Input::click(*window, rowPoint(2));
    EXPECT_EQ(outline->itemAtRow(outline->selectedRow()), tree.root[2]);
    tree.calls.clear();
    // Expanding Friends above Zed pushes Zed from row 2 to row 4. The selected item is unchanged,
    // so no selection notification is posted.
    outline->expandItem(tree.friends);
    EXPECT_EQ(outline->selectedRow(), 4);
    EXPECT_TRUE(std::find(tree.calls.begin(), tree.calls.end(), "selection") == tree.calls.end());
    // A selected child hidden by a collapse leaves the selection.
    Input::click(*window, rowPoint(1));
    tree.calls.clear();
    outline->collapseItem(tree.friends);
    EXPECT_TRUE(outline->selectedRowIndexes().empty());
    // The selection change is announced before the collapse itself.
    EXPECT_EQ(tree.calls, (Rows{"selection", "collapsed Friends"}));
}

TEST_F(OutlineViewTest, ReloadKeepsExpandedItemsAndSelectionByIdentity) {
    outline->expandItem(tree.work, true);
    outline->selectRowIndexes({outline->rowForItem(tree.dana)}, false);
    // Zed is removed behind the outline's back; the reload must drop its row but keep Work and
    // Dana open and Dana selected.
    tree.root.pop_back();
    outline->reloadData();
    EXPECT_EQ(visibleRows(), (Rows{"Friends", "Work", " Carl", " Dana", "  Eve"}));
    EXPECT_EQ(outline->itemAtRow(outline->selectedRow()), tree.dana);
    // New objects are new items, even with the same names.
    tree.rebuild();
    outline->reloadData();
    EXPECT_EQ(visibleRows(), (Rows{"Friends", "Work", "Zed"}));
    EXPECT_TRUE(outline->selectedRowIndexes().empty());
}

// The outline column's cells are indented by level × indentationPerLevel + 16. With the default
// 16: Work (level 0) gets 16, Carl (level 1) 32, Eve (level 2) 48. Other columns are never
// indented.
TEST_F(OutlineViewTest, CellFramesAreIndentedByLevelInTheOutlineColumn) {
    outline->expandItem(tree.work, true);
    const auto base = [&](long column, long row) {
        // Calling the TableView version bypasses the outline's override and gives the unindented
        // frame.
        return outline->TableView::frameOfCellAtColumn(column, row);
    };
    struct Case {
        long row;
        double indent;
    };
    for (const Case c : {Case{1, 16}, Case{2, 32}, Case{4, 48}}) {
        const Rect frame = outline->frameOfCellAtColumn(0, c.row);
        EXPECT_EQ(frame.minX(), base(0, c.row).minX() + c.indent) << c.row;
        EXPECT_EQ(frame.maxX(), base(0, c.row).maxX()) << c.row;
        EXPECT_EQ(outline->frameOfCellAtColumn(1, c.row), base(1, c.row));
    }
    // The triangle of Dana (level 1) starts at level × 16 = 16, just before her cell.
    EXPECT_EQ(outline->frameOfOutlineCellAtRow(3).minX(), base(0, 3).minX() + 16);
    outline->setIndentationPerLevel(10);
    // Eve (level 2) with an indentation of 10: 2 × 10 + 16 = 36.
    EXPECT_EQ(outline->frameOfCellAtColumn(0, 4).minX(), base(0, 4).minX() + 36);
    // Making the second column the outline column moves the indentation there; column 0 then
    // matches the plain table frame.
    outline->setOutlineTableColumn(outline->tableColumns()[1].get());
    EXPECT_EQ(outline->frameOfCellAtColumn(0, 4), base(0, 4));
    EXPECT_EQ(outline->frameOfCellAtColumn(1, 4).minX(), base(1, 4).minX() + 36);
}

// A subclass that moves its cells, as the branded outline does; editing follows its frames.
class ShiftedOutline : public OutlineView {
public:
    using OutlineView::OutlineView;
    // Widens each cell by 12 to the left, keeping its right edge in place.
    Rect frameOfCellAtColumn(long column, long row) const override {
        Rect frame = OutlineView::frameOfCellAtColumn(column, row);
        frame.origin.x -= 12;
        frame.size.width += 12;
        return frame;
    }
};

TEST_F(OutlineViewTest, EditingByItemUsesTheSubclassFrames) {
    // The current outline is detached before a ShiftedOutline replaces it as the scroll view's
    // document view.
    outline->setDataSource(nullptr);
    outline->setDelegate(nullptr);
    outline = makeOutline<ShiftedOutline>();
    outline->expandItem(tree.friends);
    // After Friends opens, row 2 is Bob.
    outline->editColumn(0, 2, nullptr, true);
    platform::TextView* editor = outline->currentEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->string(), "Bob");
    // The editor lies inside the overridden frame and starts left of the unshifted one. This shows
    // editing placed it using the subclass's frame.
    EXPECT_TRUE(outline->frameOfCellAtColumn(0, 2).containsRect(editor->frame()));
    EXPECT_LT(editor->frame().minX(), outline->OutlineView::frameOfCellAtColumn(0, 2).minX());
    Input::typeText("Rob");
    // Return commits the typed text through the data source, recorded as "Bob=Rob".
    Input::key(platform::CarriageReturnCharacter);
    EXPECT_EQ(tree.sets, Rows{"Bob=Rob"});
    outline->editColumn(0, 0, nullptr, true);
    // Aborting ends the editor without sending a value, so sets still holds one entry.
    EXPECT_TRUE(outline->abortEditing());
    EXPECT_EQ(outline->currentEditor(), nullptr);
    EXPECT_EQ(tree.sets.size(), 1u);
    // Collapsing the row being edited ends the editing without a value.
    outline->editColumn(0, 1, nullptr, true);
    outline->collapseItem(tree.friends);
    EXPECT_EQ(outline->currentEditor(), nullptr);
    EXPECT_EQ(tree.sets.size(), 1u);
}

// Row 1 is Work. Right opens it; Down twice reaches Dana (Work 1, Carl 2, Dana 3).
TEST_F(OutlineViewTest, ArrowKeysExpandCollapseAndClimb) {
    window->makeFirstResponder(outline.get());
    outline->selectRowIndexes({1}, false);
    Input::key(platform::RightArrowFunctionKey);
    EXPECT_TRUE(outline->isItemExpanded(tree.work));
    Input::key(platform::DownArrowFunctionKey);
    Input::key(platform::DownArrowFunctionKey);
    EXPECT_EQ(outline->itemAtRow(outline->selectedRow()), tree.dana);
    Input::key(platform::RightArrowFunctionKey, platform::AlternateKeyMask);
    EXPECT_TRUE(outline->isItemExpanded(tree.dana));
    // Left on an expanded item collapses it. Left on a collapsed one moves the selection to its
    // parent, and Left again collapses the parent.
    Input::key(platform::LeftArrowFunctionKey);
    EXPECT_FALSE(outline->isItemExpanded(tree.dana));
    Input::key(platform::LeftArrowFunctionKey);
    EXPECT_EQ(outline->itemAtRow(outline->selectedRow()), tree.work);
    Input::key(platform::LeftArrowFunctionKey);
    EXPECT_FALSE(outline->isItemExpanded(tree.work));
    EXPECT_EQ(visibleRows(), (Rows{"Friends", "Work", "Zed"}));
}

TEST_F(OutlineViewTest, DropsNameTheirItemAndChildIndex) {
    outline->expandItem(tree.friends);
    outline->expandItem(tree.work);
    // Friends, Ann, Bob, Work, Carl, Dana, Zed
    outline->registerForDraggedTypes({"test.node"});
    // The rows are Friends 0, Ann 1, Bob 2, Work 3, Carl 4, Dana 5, Zed 6. Dropping Ann mid-row on
    // Work targets Work itself, shown as index -1.
    Input::drag(*window, rowPoint(1), rowPoint(3));
    // Near the top of Dana's row, the drop falls between Carl and Dana, which is child index 1 of
    // Work.
    Input::drag(*window, rowPoint(1), rowPoint(5, 60, 0.1));
    // Near the bottom of Zed's row, the drop falls after Zed among the top-level items, index 3,
    // with the root (null) as target.
    Input::drag(*window, rowPoint(2), rowPoint(6, 60, 0.95));
    // From here on, validation redirects every drop to Friends at index 0, and acceptance sees
    // that target.
    tree.retarget = std::make_pair(OutlineItem(tree.friends), 0L);
    Input::drag(*window, rowPoint(2), rowPoint(6));
    EXPECT_EQ(tree.drops,
              (std::vector<std::pair<std::string, long>>{
                  {"Ann->Work", -1}, {"Ann->Work", 1}, {"Bob->(root)", 3}, {"Bob->Friends", 0}}));
    // After the drags no drop row remains marked.
    EXPECT_EQ(outline->dropRow(), -1);
}

TEST_F(OutlineViewTest, RowHeightsByItem) {
    class Heights : public Tree {
    public:
        std::optional<double> outlineViewHeightOfRowByItem(OutlineView&,
                                                           const OutlineItem& item) override {
            // Groups are 10 high and leaves 30, so rows of different kinds have clearly different
            // heights.
            return node(item)->group ? 10.0 : 30.0;
        }
    } heights;
    outline->setDataSource(&heights);
    outline->setDelegate(&heights);
    outline->expandItem(heights.friends);
    // Friends 10, Ann 30, Bob 30, each plus 2 of spacing.
    EXPECT_EQ(outline->rectOfRow(1), (Rect{0, 12, outline->bounds().width(), 32}));
    // Bob's row spans y = 44 to 76, so y = 50 lands on row 2. Row 3 (Work) then starts at 76.
    EXPECT_EQ(outline->rowAtPoint({5, 50}), 2);
    EXPECT_EQ(outline->rectOfRow(3).minY(), 76);
}

// Reading again only the children of some items leaves the outline as a whole reload would:
// the same rows at the same levels and places (the rows not read keep their heights), the
// selection on the same items and the list scrolled where it was.
TEST_F(OutlineViewTest, ReloadingTheChildrenOfSomeItemsShowsWhatAWholeReloadShows) {
    // Leaf heights grow with the name's length, e.g. "Pal 10" is 36. A row given another row's
    // height would then show in the rect comparison.
    class Heights : public Tree {
    public:
        std::optional<double> outlineViewHeightOfRowByItem(OutlineView&,
                                                           const OutlineItem& item) override {
            return node(item)->group ? 10.0 : 30.0 + static_cast<double>(node(item)->name.size());
        }
    };
    // Finds a child by name, so a case can erase "Bob" wherever it sits.
    const auto named = [](std::vector<std::shared_ptr<Node>>& nodes, const std::string& name) {
        return std::find_if(nodes.begin(), nodes.end(),
                            [&](const auto& n) { return n->name == name; });
    };
    struct Case {
        const char* what;
        const char* selected;
        // Each case changes the tree, and reloaded names the items whose children are read again.
        std::function<void(Heights&)> change; // the tree changed under the outline
        std::function<std::vector<OutlineItem>(Heights&)> reloaded;
        // Closes Work before the change, to check that a closed group's new children appear once
        // it opens.
        bool collapseWork = false;
    };
    const Case cases[] = {
        {"a child comes before the selected one", "Bob",
         [](Heights& t) {
             t.friends->children.insert(t.friends->children.begin(), std::make_shared<Node>("Al"));
         },
         [](Heights& t) { return std::vector<OutlineItem>{t.friends}; }},
        {"the selected child goes", "Bob",
         [&](Heights& t) { t.friends->children.erase(named(t.friends->children, "Bob")); },
         [](Heights& t) { return std::vector<OutlineItem>{t.friends}; }},
        {"the selected child moves to the end, rows follow in another group", "Ann",
         [](Heights& t) {
             std::rotate(t.friends->children.begin(), t.friends->children.begin() + 1,
                         t.friends->children.end());
             t.work->children.push_back(std::make_shared<Node>("Xavier"));
         },
         [](Heights& t) {
             return std::vector<OutlineItem>{t.work, t.friends};
         }},
        {"an open child inside a group read again", "Zed",
         [](Heights& t) {
             t.dana->children.push_back(std::make_shared<Node>("Fay"));
             t.work->children.insert(t.work->children.begin(), std::make_shared<Node>("Ben"));
         },
         [](Heights& t) {
             return std::vector<OutlineItem>{t.dana, t.work};
         }},
        {"a closed group's children change", "Zed",
         [](Heights& t) { t.work->children.push_back(std::make_shared<Node>("Yves")); },
         [](Heights& t) { return std::vector<OutlineItem>{t.work}; }, true},
        {"the root stands for the whole outline", "Carl",
         [](Heights& t) { t.root.insert(t.root.begin(), std::make_shared<Node>("Aardvark")); },
         [](Heights&) { return std::vector<OutlineItem>{nullptr}; }},
    };
    // Each case starts from a new data source and a full reload. Friends gets twelve extra
    // children so the list scrolls. The test records the state after the partial reload, then
    // reloads everything and compares rows, rects and selected item.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heights heights;
        for (int i = 0; i < 12; ++i) // long enough to scroll
            heights.friends->children.push_back(std::make_shared<Node>("Pal " + std::to_string(i)));
        outline->setDataSource(&heights);
        outline->setDelegate(&heights);
        // A full reload is needed because the data source was just swapped.
        outline->reloadData();
        outline->expandItem(heights.friends);
        outline->expandItem(heights.work, true);
        if (c.collapseWork)
            outline->collapseItem(heights.work);
        for (long r = 0; r < outline->numberOfRows(); ++r)
            if (nameOf(outline->itemAtRow(r)) == c.selected)
                outline->selectRowIndexes({r}, false);
        const OutlineItem selected = outline->itemAtRow(outline->selectedRow());
        // Scrolled to y = 90, so the test can check that the partial reload keeps the visible area
        // in place.
        scroll->contentView()->scrollToPoint({0, 90});
        const Rect visible = scroll->documentVisibleRect();

        c.change(heights);
        outline->reloadChildrenOfItems(c.reloaded(heights));
        const Rows rows = visibleRows();
        std::vector<Rect> rects;
        for (long r = 0; r < outline->numberOfRows(); ++r)
            rects.push_back(outline->rectOfRow(r));
        const OutlineItem selectedAfter = outline->itemAtRow(outline->selectedRow());
        EXPECT_EQ(scroll->documentVisibleRect(), visible);

        outline->reloadData();
        EXPECT_EQ(rows, visibleRows());
        std::vector<Rect> fresh;
        for (long r = 0; r < outline->numberOfRows(); ++r)
            fresh.push_back(outline->rectOfRow(r));
        EXPECT_EQ(rects, fresh);
        EXPECT_EQ(selectedAfter, outline->itemAtRow(outline->selectedRow()));
        // A selected item still in the outline stays selected; one that is gone leaves nothing
        // selected.
        EXPECT_EQ(selectedAfter, outline->rowForItem(selected) >= 0 ? selected : nullptr);
        if (c.collapseWork) {
            outline->expandItem(heights.work);
            const Rows opened = visibleRows();
            EXPECT_NE(std::find(opened.begin(), opened.end(), " Yves"), opened.end());
        }
        // heights is destroyed at the end of this iteration, so the outline goes back to the
        // fixture's tree before then.
        outline->setDataSource(&tree);
        outline->setDelegate(&tree);
    }
}

// Runs of children read again, the other rows kept: the outline shows what a whole reload
// shows (rows, heights, selection), also when the runs do not describe the change (a child
// shown expanded, counts that do not add up), where it reads those children again whole.
TEST_F(OutlineViewTest, ReadingRunsOfChildrenShowsWhatAWholeReloadShows) {
    class Sized : public Tree {
    public:
        std::optional<double> outlineViewHeightOfRowByItem(OutlineView&,
                                                           const OutlineItem& item) override {
            // Heights grow with name length: "P3" gets 22 and "Pal 3b" 26.
            return 20.0 + static_cast<double>(node(item)->name.size());
        }
    };
    using Runs = std::vector<platform::TableView::RowsReplaced>;
    using Items = std::vector<OutlineView::ChildRuns>;
    const auto leaf = [](const std::string& name) { return std::make_shared<Node>(name); };
    struct Case {
        const char* what;
        bool tree; // Friends and Work open (Dana too), else a flat list of 14
        const char* selected;
        std::function<Items(Sized&)> change; // the children changed, and the runs told
    };
    const Case cases[] = {
        {"the selected row goes", false, "P3",
         [](Sized& t) {
             t.root.erase(t.root.begin() + 3);
             return Items{{nullptr, Runs{{3, 1, 0}}}};
         }},
        {"rows come at three places, one after the last", false, "P5",
         [&](Sized& t) {
             t.root.insert(t.root.begin() + 14, leaf("Late"));
             t.root.insert(t.root.begin() + 6, leaf("Mid"));
             t.root.insert(t.root.begin(), leaf("First"));
             return Items{{nullptr, Runs{{0, 0, 1}, {6, 0, 1}, {14, 0, 1}}}};
         }},
        {"a row moves down, another is replaced by two", false, "P1",
         [&](Sized& t) {
             auto moved = t.root[1];
             t.root.erase(t.root.begin() + 1);
             t.root.insert(t.root.begin() + 9, moved);
             t.root[5] = leaf("Five a");
             t.root.insert(t.root.begin() + 6, leaf("Five b"));
             return Items{{nullptr, Runs{{1, 1, 0}, {6, 1, 2}, {10, 0, 1}}}};
         }},
        {"the runs miss a change: read again", false, "P2",
         [&](Sized& t) {
             t.root.push_back(leaf("Extra"));
             // The runs leave the count at 14 − 1 + 1 = 14, but the data source now reports 15.
             // The outline must notice and read the root's children whole.
             return Items{{nullptr, Runs{{2, 1, 1}}}};
         }},
        {"runs in a group, another read whole for its open child", true, "Pal 4",
         [&](Sized& t) {
             // Friends: Bob leaves old index 1, and "Pal 3b" comes before old index 6 (Pal 4).
             // Work's run is also given, but Work has an open child (Dana), so it is read whole.
             t.friends->children.erase(t.friends->children.begin() + 1); // Bob
             t.friends->children.insert(t.friends->children.begin() + 5, leaf("Pal 3b"));
             t.work->children.insert(t.work->children.begin(), leaf("Abe"));
             return Items{{t.friends, Runs{{1, 1, 0}, {6, 0, 1}}}, {t.work, Runs{{0, 0, 1}}}};
         }},
        {"a group's runs that miss a change, and a child's open group", true, "Carl",
         [&](Sized& t) {
             t.friends->children.push_back(leaf("Pal 99"));
             t.dana->children.push_back(leaf("Fay"));
             // Friends gets an empty run list although a child was added, so the counts do not
             // match. Dana, open inside Work, gets a correct run for Fay.
             return Items{{t.friends, Runs{}}, {t.dana, Runs{{1, 0, 1}}}};
         }},
    };
    // Rows, rects, selection and the item-to-row lookup after reading runs must match a full
    // reload of the same data.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sized sized;
        if (c.tree) {
            for (int i = 0; i < 12; ++i) // long enough to scroll
                sized.friends->children.push_back(leaf("Pal " + std::to_string(i)));
        } else {
            sized.root.clear();
            for (int i = 0; i < 14; ++i)
                sized.root.push_back(leaf("P" + std::to_string(i)));
        }
        outline->setDataSource(&sized);
        outline->setDelegate(&sized);
        outline->reloadData();
        if (c.tree) {
            outline->expandItem(sized.friends);
            outline->expandItem(sized.work, true);
        }
        for (long r = 0; r < outline->numberOfRows(); ++r)
            if (nameOf(outline->itemAtRow(r)) == c.selected)
                outline->selectRowIndexes({r}, false);
        const OutlineItem selected = outline->itemAtRow(outline->selectedRow());
        ASSERT_NE(selected, nullptr);
        scroll->contentView()->scrollToPoint({0, 60});

        outline->reloadChildRuns(c.change(sized));
        const Rows rows = visibleRows();
        std::vector<Rect> rects;
        std::vector<long> found;
        for (long r = 0; r < outline->numberOfRows(); ++r) {
            rects.push_back(outline->rectOfRow(r));
            // Mapping each row's item back to its row checks that the outline's item-to-row lookup
            // was rebuilt along with the rows.
            found.push_back(outline->rowForItem(outline->itemAtRow(r)));
        }
        const OutlineItem selectedAfter = outline->itemAtRow(outline->selectedRow());

        outline->reloadData();
        EXPECT_EQ(rows, visibleRows());
        std::vector<Rect> fresh;
        std::vector<long> foundAfterReload;
        for (long r = 0; r < outline->numberOfRows(); ++r) {
            fresh.push_back(outline->rectOfRow(r));
            foundAfterReload.push_back(outline->rowForItem(outline->itemAtRow(r)));
        }
        EXPECT_EQ(rects, fresh);
        EXPECT_EQ(found, foundAfterReload);
        EXPECT_EQ(selectedAfter, outline->itemAtRow(outline->selectedRow()));
        EXPECT_EQ(selectedAfter, outline->rowForItem(selected) >= 0 ? selected : nullptr);
        outline->setDataSource(&tree);
        outline->setDelegate(&tree);
    }
}

// A cell that notes where it is drawn.
struct NotingCell : Cell {
    explicit NotingCell(std::string what, std::vector<std::pair<std::string, Rect>>& frames)
        : what(std::move(what)), frames(frames) {}
    void drawWithFrame(const Rect& frame, platform::View*) override {
        frames.emplace_back(what, frame);
    }
    std::string what;
    // The vector belongs to the data source that made the cell, which must outlive the drawing.
    std::vector<std::pair<std::string, Rect>>& frames;
};

// Groups get one cell for the whole row (asked for with no column); other rows a cell a column.
struct HeadedTree : Tree {
    std::vector<std::pair<std::string, Rect>> drawn;
    std::optional<std::shared_ptr<Cell>>
    outlineViewDataCellForTableColumn(OutlineView&, TableColumn* column,
                                      const OutlineItem& item) override {
        if (node(item)->group)
            return std::make_shared<NotingCell>(nameOf(item) + (column ? "/" + column->identifier()
                                                                       : std::string("/row")),
                                                drawn);
        if (!column)
            return std::shared_ptr<Cell>();
        return std::make_shared<NotingCell>(nameOf(item) + "/" + column->identifier(), drawn);
    }
};

TEST_F(OutlineViewTest, ACellGivenForNoColumnDrawsTheWholeRowOnce) {
    HeadedTree headed;
    outline->setDataSource(&headed);
    outline->setDelegate(&headed);
    outline->reloadData();
    outline->expandItem(headed.friends);
    window->display();
    std::vector<std::string> drawn;
    for (const auto& [what, frame] : headed.drawn)
        drawn.push_back(what);
    // Groups draw only their row cell, open (Friends) or closed (Work). Leaves draw one cell per
    // column.
    EXPECT_EQ(drawn, (std::vector<std::string>{"Friends/row", "Ann/name", "Ann/note", "Bob/name",
                                               "Bob/note", "Work/row", "Zed/name", "Zed/note"}));
    // From where the outline column's cell begins (after the disclosure triangle) to the end
    // of the last column.
    const Rect row = headed.drawn.front().second;
    // The row cell starts where column 0's indented cell starts, at the same height, and runs to
    // the end of the last column.
    EXPECT_EQ(row.minX(), outline->frameOfCellAtColumn(0, 0).minX());
    EXPECT_EQ(row.maxX(), outline->frameOfCellAtColumn(1, 0).maxX());
    EXPECT_EQ(row.minY(), outline->frameOfCellAtColumn(0, 0).minY());
    outline->setDataSource(&tree);
    outline->setDelegate(&tree);
}

} // namespace
