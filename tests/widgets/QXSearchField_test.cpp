/*
 * Tests the search field's suggestion list. The fixture puts a QXSearchField in a window, makes an
 * Owner both its filter delegate and its table's data source, and gives it the keyboard. Typed
 * text reaches the Owner through textDidChange, which asks the field for suggestions. The field
 * then calls applySearchFilter, and the table reads the rebuilt rows back through the data source
 * methods. Each test drives keys and clicks through `input`, then checks the list's visibility,
 * size and selection and what the Owner logged.
 */
#include "TextFieldTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/ClipView.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/Scroller.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextView.h"
#include "widgets/QXGenericFieldEditor.h"
#include "widgets/QXSearchField.h"
#include "widgets/QXTextField.h"
#include "widgets/QXToolWindow.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace textfield_test {
namespace {

using platform::make;

// The owner of a search field: its suggestions (the names starting with the text), and what
// the field told it.
class Owner : public QXSearchFieldFilterDelegate, public platform::TableViewDataSource {
public:
    // `names` is the pool of candidates. `rows` holds the current matches the table shows and is
    // rebuilt on every filter. `filtered` keeps each text the field asked to filter, in order, and
    // `log` keeps callbacks such as "picked:1".
    std::vector<std::string> names;
    std::vector<std::string> rows;
    std::vector<std::string> filtered;
    std::vector<std::string> log;
    QXSearchField* field = nullptr;
    // Opens the list whenever the text changes, as the call entry does when new suggestions
    // arrive.
    bool opensOnChange = true;

    // Matching is a byte-wise prefix test. For "Al", compare(0, 2, "Al") takes "Al" from "Alan"
    // and matches, but takes "Bo" from "Bob" and does not. An empty text matches every name, and a
    // name shorter than the text never matches.
    void applySearchFilter(const std::string& text) override {
        filtered.push_back(text);
        rows.clear();
        for (const auto& name : names)
            if (name.compare(0, text.size(), text) == 0)
                rows.push_back(name);
    }
    // Only the row index is kept, so tests can count entries with count("picked:").
    void rowEntryPicked(long row) override { log.push_back("picked:" + std::to_string(row)); }
    void rowEntryDoubleClicked(long row) override {
        log.push_back("doubleClicked:" + std::to_string(row));
    }
    // Records the key's characters and gives no answer of its own.
    std::optional<bool> keyPressed(const Event& event) override {
        log.push_back("key:" + event.characters());
        return std::nullopt;
    }
    void textFieldLostFocus(QXTextField&) override { log.push_back("lostFocus"); }
    // Gated by `opensOnChange` so tests can check that typing alone opens nothing. `field` is null
    // once a test has released the field.
    void textDidChange(const platform::Notification&) override {
        if (opensOnChange && field)
            field->tryShowSuggestions(false);
    }

    // Reports the size of the last filter's result, so the table always shows exactly `rows`.
    long numberOfRowsInTableView(platform::TableView&) override {
        return static_cast<long>(rows.size());
    }
    platform::Value tableViewObjectValueForTableColumn(platform::TableView&, platform::TableColumn*,
                                                       long row) override {
        // at() throws on a row outside `rows` rather than reading past it.
        return platform::Value(rows.at(static_cast<std::size_t>(row)));
    }
    // Counts log entries that start with `prefix`, since rfind(prefix, 0) == 0 is a starts-with
    // test.
    int count(const std::string& prefix) const {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const auto& entry) {
            return entry.rfind(prefix, 0) == 0;
        }));
    }
};

class QXSearchFieldTest : public FieldWindowTest {
protected:
    // The field is awakened and wired to the Owner before it takes the keyboard. `owner.field` is
    // set so textDidChange can reach the field.
    void SetUp() override {
        FieldWindowTest::SetUp();
        field = make<QXSearchField>(Rect(40, 200, 200, 22));
        content->addSubview(field);
        field->awake();
        field->setDataSource(&owner);
        field->setDelegate(&owner);
        owner.field = field.get();
        owner.names = {"Alan", "Albert", "Alice", "Bob"};
        window->makeFirstResponder(field.get());
    }
    // Releases the field before the base fixture's own teardown runs.
    void TearDown() override {
        field.reset();
        FieldWindowTest::TearDown();
    }

    QXToolWindow& dropdown() const { return *field->dropdown(); }
    platform::TableView& table() const { return *field->dataView(); }
    long selected() const { return table().selectedRow(); }
    // Whether the selected row lies inside the part of the table in sight, top to bottom.
    bool selectionInSight() const {
        // Both rectangles are in the table's coordinates. If the visible part spans 0 to 57 and
        // row 3 spans 57 to 76, the row is out of sight.
        const Rect visible = table().visibleRect();
        const Rect row = table().rectOfRow(selected());
        return visible.minY() <= row.minY() && row.maxY() <= visible.maxY();
    }
    // Sends the same key `times` times, each as a separate key event.
    void press(char32_t key, int times = 1) {
        for (int i = 0; i < times; ++i)
            input->key(key);
    }
    // Ten names starting with "a", so every one of them is a suggestion for "a".
    void tenSuggestions() {
        // Produces "a0 suggestion" through "a9 suggestion", which is more rows than the three the
        // list shows.
        owner.names.clear();
        for (int i = 0; i < 10; ++i)
            owner.names.push_back("a" + std::to_string(i) + " suggestion");
    }

    Owner owner;
    std::shared_ptr<QXSearchField> field;
};

TEST_F(QXSearchFieldTest, TheListOpensUnderTheFieldSizedToItsRows) {
    EXPECT_FALSE(field->isDropDownVisible());
    EXPECT_NE(dynamic_cast<QXGenericFieldEditor*>(field->currentEditor()), nullptr);
    // Typing opens the list because the Owner's textDidChange asks for suggestions.
    input->type("Al");
    ASSERT_TRUE(field->isDropDownVisible());
    EXPECT_EQ(owner.rows, (std::vector<std::string>{"Alan", "Albert", "Alice"}));
    // Anchored 10 points right of the field's left edge and 1 point below it, on the screen.
    const Point anchor = window->convertBaseToScreen(Point(40 + 10, 200 - 1));
    EXPECT_EQ(dropdown().frame().minX(), anchor.x);
    EXPECT_EQ(dropdown().frame().maxY(), anchor.y);
    // Three rows of 17 plus their spacing of 2; the column as wide as its widest row plus 5.
    double widest = 0;
    // Measures each of the three rows' prepared cells and keeps the widest width plus 5.
    for (long row = 0; row < 3; ++row)
        widest = std::max(widest, table().preparedCellAtColumn(0, row)->cellSize().width + 5);
    const platform::TableColumn& column = *table().tableColumns()[0];
    EXPECT_EQ(column.width(), widest);
    // Height: 3 × 17 + 3 × 2 = 57. Width: the column plus 3.
    EXPECT_EQ(dropdown().contentView()->frame().size, Size(widest + 3, 57));
    EXPECT_EQ(field->lastSearch(), std::optional<std::string>("Al"));
    // The keyboard stays with the field.
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(window->firstResponder(), field->currentEditor());
    EXPECT_EQ(selected(), -1);
}

TEST_F(QXSearchFieldTest, TheListFollowsTheTextAndClosesWhenNothingMatches) {
    input->type("Al");
    ASSERT_TRUE(field->isDropDownVisible());
    input->type("i");
    EXPECT_EQ(owner.rows, std::vector<std::string>{"Alice"});
    // With one match, the height is 17 + 2 = 19.
    EXPECT_EQ(dropdown().contentView()->frame().height(), 19);
    input->type("x");
    EXPECT_TRUE(owner.rows.empty());
    // Fading out: closed for the keys at once, off the screen once the fade is over.
    EXPECT_FALSE(field->isDropDownVisible());
    // Runs the main loop long enough for the fade to end, so the window itself is off the screen.
    platform::RunLoop::main().runFor(0.3);
    EXPECT_FALSE(dropdown().isVisible());
    // The field keeps the typed text even though nothing matched.
    EXPECT_EQ(field->stringValue(), "Alix");

    // Typing alone does not open the list; its owner does.
    owner.opensOnChange = false;
    // Backspace leaves "Ali", which matches "Alice", yet the list stays shut because no owner asks
    // for it.
    input->key(platform::BackspaceCharacter);
    EXPECT_FALSE(dropdown().isVisible());
}

TEST_F(QXSearchFieldTest, TheSameTextIsNotFilteredTwiceButDownAlwaysFiltersAgain) {
    owner.opensOnChange = false;
    input->type("Al");
    // No filter ran, since nothing asked for suggestions.
    EXPECT_TRUE(owner.filtered.empty());
    field->tryShowSuggestions(false);
    field->tryShowSuggestions(false);
    // The second call with the same text does not filter again, so "Al" appears once.
    EXPECT_EQ(owner.filtered, std::vector<std::string>{"Al"});
    input->key(platform::EscapeCharacter);
    EXPECT_FALSE(field->isDropDownVisible());
    input->key(platform::DownArrowFunctionKey);
    // Down filters "Al" again although the text is unchanged, and reopens the list.
    EXPECT_EQ(owner.filtered, (std::vector<std::string>{"Al", "Al"}));
    EXPECT_TRUE(field->isDropDownVisible());
}

TEST_F(QXSearchFieldTest, ArrowsWalkEveryRowOfALongListThreeRowsHigh) {
    tenSuggestions();
    owner.opensOnChange = false;
    input->type("a");
    // With the list closed, the first Down only opens it and selects nothing. Each later Down
    // selects the next row.
    input->key(platform::DownArrowFunctionKey);
    ASSERT_TRUE(field->isDropDownVisible());
    // Ten rows still give a list only three rows high: 57 points.
    EXPECT_EQ(dropdown().contentView()->frame().height(), 57);
    EXPECT_EQ(selected(), -1);
    for (long row = 0; row < 10; ++row) {
        input->key(platform::DownArrowFunctionKey);
        ASSERT_EQ(selected(), row);
        EXPECT_TRUE(selectionInSight()) << "row " << row;
    }
    // Down on the last row changes nothing.
    input->key(platform::DownArrowFunctionKey);
    EXPECT_EQ(selected(), 9);
    for (long row = 8; row >= 0; --row) {
        input->key(platform::UpArrowFunctionKey);
        ASSERT_EQ(selected(), row);
        EXPECT_TRUE(selectionInSight()) << "row " << row;
    }
    // Up on the first row clears the selection; Return then picks nothing and closes the list.
    input->key(platform::UpArrowFunctionKey);
    EXPECT_EQ(selected(), -1);
    EXPECT_EQ(field->stringValue(), "a");
    input->key(platform::CarriageReturnCharacter);
    // The log holds no pick, because Return with no selection reports nothing.
    EXPECT_EQ(owner.count("picked:"), 0);
    EXPECT_FALSE(field->isDropDownVisible());
}

// A list with more rows than it shows has its scroll bar beside the rows: the whole of each
// row's text stays left of it.
TEST_F(QXSearchFieldTest, ALongListsScrollBarLeavesTheEndsOfItsRowsInSight) {
    tenSuggestions();
    input->type("a");
    ASSERT_TRUE(field->isDropDownVisible());
    ASSERT_EQ(table().numberOfRows(), 10);
    auto* scroll = platform::enclosingScrollView(table());
    ASSERT_NE(scroll, nullptr);
    const platform::Scroller* bar = scroll->verticalScroller();
    // The message explains a missing or hidden bar.
    ASSERT_TRUE(bar && !bar->isHidden()) << "ten rows in three show no scroll bar";
    // Where the bar and the end of each row's text are, in the list's window.
    const Rect barFrame = bar->convertRectToView(bar->bounds(), nullptr);
    const platform::View& clip = *table().superview();
    // The clip view's right edge, in window coordinates, must not pass the bar's left edge.
    EXPECT_LE(clip.convertRectToView(clip.bounds(), nullptr).maxX(), barFrame.minX());
    const long last = static_cast<long>(table().tableColumns().size()) - 1;
    const Rect column = table().rectOfColumn(last);
    for (long row = 0; row < 10; ++row) {
        const auto cell = table().preparedCellAtColumn(last, row);
        ASSERT_TRUE(cell);
        // The text's end is the column's left edge plus the cell's natural width, converted to
        // window coordinates.
        const double textEnd =
            table().convertPointToView({column.minX() + cell->cellSize().width, 0}, nullptr).x;
        EXPECT_LE(textEnd, barFrame.minX()) << "row " << row << " runs under the scroll bar";
    }
}

TEST_F(QXSearchFieldTest, ReturnOrEnterPicksTheSelectedRowAndClosesTheListAtOnce) {
    // Runs once for Return and once for Enter. Each pass starts from an empty field.
    for (const char32_t key : {platform::CarriageReturnCharacter, platform::EnterCharacter}) {
        SCOPED_TRACE(int(key));
        field->setStringValue("");
        input->type("Al");
        // The list is already open from typing, so the first Down selects row 0 and the second
        // selects row 1.
        press(platform::DownArrowFunctionKey, 2);
        ASSERT_EQ(selected(), 1);
        // Clearing the log leaves only what Return or Enter reports.
        owner.log.clear();
        input->key(key);
        EXPECT_EQ(owner.log, std::vector<std::string>{"picked:1"});
        EXPECT_FALSE(dropdown().isVisible());
        // A pick also clears the remembered search.
        EXPECT_FALSE(field->lastSearch().has_value());
    }
}

// The list's window never becomes key, yet the selection belongs to the field being typed in:
// it is drawn in the active colour while the field's window is key, and not once it is not.
TEST_F(QXSearchFieldTest, TheSelectedRowIsDrawnActiveWhileTheFieldsWindowIsKey) {
    // Compares red, green and blue within 0.01 and ignores alpha.
    const auto near = [](Color a, Color b) {
        return std::abs(a.redComponent() - b.redComponent()) < 0.01 &&
               std::abs(a.greenComponent() - b.greenComponent()) < 0.01 &&
               std::abs(a.blueComponent() - b.blueComponent()) < 0.01;
    };
    input->type("Al");
    input->key(platform::DownArrowFunctionKey);
    ASSERT_EQ(selected(), 0);
    ASSERT_FALSE(dropdown().isKeyWindow());
    const auto selectionPixel = [&] {
        // The air right of the text in the selected row.
        const Rect row = table().rectOfRow(0);
        // Two points in from the row's right end, which lands on blank selection background rather
        // than text.
        const Point p = table().convertPointToView({row.maxX() - 2, row.midY()}, nullptr);
        return dropdown().snapshot()->colorAt(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    ASSERT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(near(selectionPixel(), Color::alternateSelectedControlColor()));

    // Another window taking the key status leaves the field's window inactive.
    auto other = make<platform::Window>(Rect(700, 100, 200, 100), platform::TitledWindowMask);
    other->makeKeyAndOrderFront(nullptr);
    ASSERT_FALSE(window->isKeyWindow());
    EXPECT_FALSE(table().isSelectionEmphasized());
}

TEST_F(QXSearchFieldTest, EscapeClosesTheListFirstAndClearsTheFieldAfter) {
    input->type("Al");
    ASSERT_TRUE(field->isDropDownVisible());
    input->key(platform::EscapeCharacter);
    EXPECT_FALSE(field->isDropDownVisible());
    EXPECT_EQ(field->stringValue(), "Al");
    input->key(platform::EscapeCharacter);
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_NE(field->currentEditor(), nullptr);
}

TEST_F(QXSearchFieldTest, BlankInputLeavesTheFieldEmpty) {
    // Spaces and tabs alone leave the field empty. Leading blanks before "Al" are dropped.
    input->type("  ");
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_FALSE(field->hasValue());
    input->type(" \t");
    EXPECT_EQ(field->stringValue(), "");
    input->type(" Al");
    EXPECT_EQ(field->stringValue(), "Al");
}

TEST_F(QXSearchFieldTest, AMouseDownElsewhereInTheWindowClosesTheListButNotInTheField) {
    // The field registers itself once as a watcher of the window's clicks.
    EXPECT_EQ(window->observerViews().size(), 1u);
    input->type("Al");
    // A click inside the field leaves the list open.
    input->click(*field, Point(100, 11));
    EXPECT_TRUE(field->isDropDownVisible());
    input->click(*content, Point(20, 20));
    EXPECT_FALSE(field->isDropDownVisible());
    // Leaving the window, the field stops watching its clicks.
    field->removeFromSuperview();
    EXPECT_TRUE(window->observerViews().empty());
}

TEST_F(QXSearchFieldTest, AnyWindowResigningMainClosesTheListAtOnce) {
    input->type("Al");
    ASSERT_TRUE(dropdown().isVisible());
    auto other = make<QXBaseWindow>(Rect(700, 100, 200, 100), platform::ResizableWindowMask);
    other->setContentView(std::make_shared<platform::View>(Rect(0, 0, 200, 100)));
    // The notification comes from an unrelated window, yet it still closes the list and forgets
    // the search.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        platform::WindowDidResignMainNotification, other.get());
    EXPECT_FALSE(dropdown().isVisible());
    EXPECT_FALSE(field->lastSearch().has_value());
}

TEST_F(QXSearchFieldTest, EndingTheEditingClosesTheList) {
    auto other = make<QXTextField>(Rect(40, 100, 200, 22));
    content->addSubview(other);
    input->type("Al");
    ASSERT_TRUE(field->isDropDownVisible());
    // Giving the keyboard to another field ends the editing. The Owner hears about it once.
    window->makeFirstResponder(other.get());
    EXPECT_FALSE(field->isDropDownVisible());
    EXPECT_FALSE(field->lastSearch().has_value());
    EXPECT_EQ(owner.count("lostFocus"), 1);
}

TEST_F(QXSearchFieldTest, HeldKeysRepeatOnlyWhereTheyShould) {
    owner.opensOnChange = false;
    // A letter held down types once while the field does not allow repeats.
    input->keyDown('b');
    // The second argument marks a press as a key repeat. These repeats add nothing while repeats
    // are off.
    input->keyDown('b', true);
    input->keyDown('b', true);
    input->keyUp('b');
    EXPECT_EQ(field->stringValue(), "b");
    field->setAllowAutoRepeat(true);
    input->keyDown('b', true);
    EXPECT_EQ(field->stringValue(), "bb");
    field->setAllowAutoRepeat(false);

    // Delete keeps deleting.
    input->type("bbb");
    // The field holds "bbbbb" after typing. The press and its two repeats delete three characters,
    // leaving "bb".
    input->keyDown(platform::DeleteCharacter);
    input->keyDown(platform::DeleteCharacter, true);
    input->keyDown(platform::DeleteCharacter, true);
    EXPECT_EQ(field->stringValue(), "bb");

    // Down keeps moving through the suggestions.
    tenSuggestions();
    field->setStringValue("a");
    // Down opens the list, and the four repeats select rows 0 to 3.
    input->keyDown(platform::DownArrowFunctionKey);
    ASSERT_TRUE(field->isDropDownVisible());
    for (int i = 0; i < 4; ++i)
        input->keyDown(platform::DownArrowFunctionKey, true);
    EXPECT_EQ(selected(), 3);
}

TEST_F(QXSearchFieldTest, ADoubleClickOnARowTellsTheDelegateAndSendsTheAction) {
    ActionRecorder target;
    field->setTarget(&target);
    field->setAction("dial:");
    input->type("Al");
    ASSERT_TRUE(field->isDropDownVisible());
    const Point row = table().convertPointToView(table().rectOfRow(2).center(), nullptr);
    Input inList(dropdown());
    // The second press and release carry a click count of 2, which makes a double click on row 2.
    inList.mouse(EventType::LeftMouseDown, row, 1);
    inList.mouse(EventType::LeftMouseUp, row, 1);
    inList.mouse(EventType::LeftMouseDown, row, 2);
    inList.mouse(EventType::LeftMouseUp, row, 2);
    EXPECT_EQ(owner.log.back(), "doubleClicked:2");
    ASSERT_EQ(target.actions, std::vector<std::string>{"dial:"});
    // The action is sent with no sender.
    EXPECT_EQ(target.senders[0], nullptr);
    // The keyboard never left the field.
    EXPECT_EQ(window->firstResponder(), field->currentEditor());
}

TEST_F(QXSearchFieldTest, AFieldGoingAwayClosesItsListAndAsksItsDataSourceNothing) {
    class Counting : public platform::TableViewDataSource {
    public:
        int asked = 0;
        // The comma operator counts the question, then answers 3 rows.
        long numberOfRowsInTableView(platform::TableView&) override { return ++asked, 3; }
    } counting;
    field->setDataSource(&counting);
    // Opens the list at once, without any typing.
    field->tryShowSuggestions(true);
    ASSERT_TRUE(dropdown().isVisible());
    const int before = counting.asked;
    // A weak pointer shows whether the list's window outlives the field.
    std::weak_ptr<platform::Window> list = dropdown().sharedWindow();
    field->removeFromSuperview();
    // Cleared so the Owner never calls into the released field.
    owner.field = nullptr;
    field.reset();
    EXPECT_EQ(counting.asked, before);
    EXPECT_TRUE(list.expired());
}

TEST_F(QXSearchFieldTest, NonASCIITextFiltersAndSizesTheListByWholeCharacters) {
    owner.names = {"Zoë Ångström", "Zoltán", "Zoë Brontë"};
    input->type("Zo");
    EXPECT_EQ(owner.rows.size(), 3u);
    // "ë" takes two bytes in UTF-8. The byte-wise prefix test still matches both "Zoë" names.
    input->type("ë");
    EXPECT_EQ(owner.filtered.back(), "Zoë");
    EXPECT_EQ(owner.rows, (std::vector<std::string>{"Zoë Ångström", "Zoë Brontë"}));
    // Two rows of 17 + 2 give 38.
    EXPECT_EQ(dropdown().contentView()->frame().height(), 38);
    input->key(platform::BackspaceCharacter);
    EXPECT_EQ(field->stringValue(), "Zo");
    // Backspace removed the whole "ë" rather than a single byte, so the filtered text is valid
    // UTF-8.
    EXPECT_TRUE(isWholeUTF8(owner.filtered.back()));
    EXPECT_EQ(owner.rows.size(), 3u);
}

} // namespace
} // namespace textfield_test
