/*
 * Tests the open and save panels, run as sheets on a parent window, and a radio-button matrix.
 * Input arrives as simulated mouse events or as text typed into the path field. SetUp builds a
 * scratch folder of mixed files and makes the parent window key. begin attaches a panel as a sheet
 * and captures its completion code in result, so each test can tell whether the sheet has ended.
 * The tests then check which names are listed, when OK is enabled, and the code and filename the
 * panel reports.
 */
#include "platform/foundation/TestSupport.h"
#include "platform/kit/Button.h"
#include "platform/kit/KitTestSupport.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"

#include <filesystem>
#include <optional>

using namespace kittest;
using platform::Button;
using platform::Matrix;
using platform::OpenPanel;
using platform::SavePanel;
namespace fs = std::filesystem;

namespace {

class OpenPanelTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // A mix of file types: an upper-case extension, another type, and a dot-prefixed file. The
        // expected listing later shows "a.CSV" kept and ".hidden.csv" dropped.
        for (const char* name : {"b.csv", "a.CSV", "notes.txt", "cards.vcf", ".hidden.csv"}) {
            foundation_test::writeFile(tmp / "docs" / name, "x");
        }
        // "deeper" stays empty; it exists only so "sub" has a folder to list as "deeper/" before
        // its "c.csv".
        fs::create_directories(tmp / "docs" / "sub" / "deeper");
        foundation_test::writeFile(tmp / "docs" / "sub" / "c.csv", "x");
        // The parent is made key and front so sheets have a visible window to attach to.
        parent = makeWindow({100, 100, 600, 500});
        parent->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        // Teardown undoes SetUp in reverse: the parent window goes before the base class's
        // teardown.
        parent.reset();
        KitTest::TearDown();
    }

    // A click the way a user makes it, through the window server.
    static void click(View& view, long clicks = 1) {
        Window* window = view.window();
        ASSERT_NE(window, nullptr);
        const Point centre =
            view.convertPointToView({view.bounds().midX(), view.bounds().midY()}, nullptr);
        mouse(EventType::LeftMouseDown, *window, centre, clicks);
        mouse(EventType::LeftMouseUp, *window, centre, clicks);
    }
    // The point is 10 units right of the row's left edge, at mid-height, in window coordinates.
    // For clicks = 2 it sends a down/up pair with count 1, then one with count 2, the way a real
    // double click arrives.
    static void clickRow(SavePanel& panel, long row, long clicks = 1) {
        auto* table = panel.fileTable();
        const Rect r = table->rectOfRow(row);
        const Point p = table->convertPointToView({r.minX() + 10, r.midY()}, nullptr);
        for (long c = 1; c <= clicks; ++c) {
            mouse(EventType::LeftMouseDown, *panel.fileTable()->window(), p, c);
            mouse(EventType::LeftMouseUp, *panel.fileTable()->window(), p, c);
        }
    }
    // The handler stores the panel's return code. Right after the sheet starts, result is empty
    // unless the panel ended at once. Tests assert on that to show the sheet is still up.
    std::optional<int> begin(SavePanel& panel) {
        result.reset();
        panel.beginSheetModalForWindow(*parent, [this](int code) { result = code; });
        EXPECT_EQ(parent->attachedSheet(), &panel);
        return result;
    }

    // Holds the scratch folder tree that SetUp fills.
    foundation_test::TempDir tmp;
    std::shared_ptr<Window> parent;
    // Set only by the completion handler passed in begin; cleared at each begin.
    std::optional<int> result;
};

// With csv allowed and hidden names left out, the rows are 0 "..", 1 "sub/", 2 "a.CSV" and 3
// "b.csv". The row numbers clicked below refer to this order.
TEST_F(OpenPanelTest, AFileOfAnAllowedTypeIsChosenFromTheList) {
    auto panel = OpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowedFileTypes({"csv"});
    panel->setMessage("Pick one");
    panel->setDirectory(tmp / "docs");
    EXPECT_EQ(panel->listedNames(), (std::vector<std::string>{"..", "sub/", "a.CSV", "b.csv"}))
        << "folders first, then files of the type, hidden ones left out";
    EXPECT_FALSE(begin(*panel).has_value());
    EXPECT_FALSE(panel->okButton()->isEnabled()) << "a folder is no file";

    // Row 3 is "b.csv". A single click selects it and puts its full path in the field, which
    // enables OK.
    clickRow(*panel, 3);
    EXPECT_EQ(panel->pathField()->stringValue(), (tmp / "docs" / "b.csv").string());
    ASSERT_TRUE(panel->okButton()->isEnabled());
    click(*panel->okButton());
    EXPECT_EQ(result, platform::FileHandlingPanelOKButton);
    // The expected path is normalized because the panel reports a lexically normal path.
    EXPECT_EQ(panel->filename(), (tmp / "docs" / "b.csv").lexically_normal());
    EXPECT_EQ(parent->attachedSheet(), nullptr);
    EXPECT_FALSE(panel->isVisible());

    // The same panel is run a second time; begin clears the earlier result.
    begin(*panel);
    panel->pathField()->setStringValue("notes.txt");
    // Sending pathEntered: is what pressing Return in the field does. The name resolves against
    // the folder shown, and its type is not csv, so the sheet must stay up.
    panel->tryToPerform("pathEntered:", panel->pathField());
    EXPECT_FALSE(result.has_value()) << "a file of another type is refused";
    // Row 1 is "sub/". The second click of the pair has count 2, so the panel enters the folder
    // instead of ending.
    clickRow(*panel, 1, 2);
    EXPECT_EQ(panel->directory(), (tmp / "docs" / "sub").lexically_normal())
        << "a double click opens a folder";
    EXPECT_EQ(panel->listedNames(), (std::vector<std::string>{"..", "deeper/", "c.csv"}));
    // In "sub" the rows are "..", "deeper/" and "c.csv", so row 2 is the file. A double click on
    // it ends the sheet with OK.
    clickRow(*panel, 2, 2);
    EXPECT_EQ(result, platform::FileHandlingPanelOKButton) << "a double click chooses a file";
    EXPECT_EQ(panel->filename(), tmp / "docs" / "sub" / "c.csv");
}

// With files off, only folders are listed. OK is enabled from the start because the folder shown
// can itself be chosen.
TEST_F(OpenPanelTest, AFolderIsChosenByPathOrAsTheOneShown) {
    auto panel = OpenPanel::openPanel();
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setDirectory(tmp.path());
    begin(*panel);
    EXPECT_EQ(panel->listedNames(), (std::vector<std::string>{"..", "docs/"}))
        << "no files in a folder chooser";
    EXPECT_EQ(panel->pathField()->stringValue(), panel->directory().string())
        << "the field names the folder shown from the start";
    EXPECT_TRUE(panel->okButton()->isEnabled());
    // A relative path resolves against the shown folder (tmp), so "docs/sub" opens tmp/docs/sub
    // instead of ending the sheet.
    panel->pathField()->setStringValue("docs/sub");
    panel->tryToPerform("pathEntered:", panel->pathField());
    EXPECT_EQ(panel->directory(), (tmp / "docs" / "sub").lexically_normal())
        << "Return on a folder's path opens it";
    EXPECT_EQ(panel->pathField()->stringValue(), panel->directory().string())
        << "the field keeps saying which folder is shown";
    EXPECT_TRUE(panel->okButton()->isEnabled());
    // OK with nothing else named chooses the folder currently shown.
    click(*panel->okButton());
    EXPECT_EQ(result, platform::FileHandlingPanelOKButton);
    EXPECT_EQ(panel->filename(), (tmp / "docs" / "sub").lexically_normal());
}

// Both the Cancel button and an end imposed from the window server report the cancel code.
TEST_F(OpenPanelTest, CancelAndAnEndFromOutsideAnswerCancel) {
    auto panel = OpenPanel::openPanel();
    panel->setDirectory(tmp / "docs");
    begin(*panel);
    click(*panel->cancelButton());
    EXPECT_EQ(result, platform::FileHandlingPanelCancelButton);
    // After a cancel the filename is empty, not the folder shown.
    EXPECT_EQ(panel->filename(), fs::path());

    begin(*panel);
    // The sheet is ended directly, bypassing the panel's buttons. The handler must still run and
    // answer cancel.
    WindowServer::shared().endSheet(*panel);
    EXPECT_EQ(result, platform::FileHandlingPanelCancelButton);
    EXPECT_FALSE(panel->isVisible());
}

// Each name is tried in tmp/docs. "out.csv" is new and of the allowed type. "b.csv" already
// exists, and the test expects it to be accepted too. "out.txt" is the wrong type, "sub" names a
// folder, "gone/out.csv" lies in a folder that does not exist, and an empty name is refused.
TEST_F(OpenPanelTest, ASavePanelWantsANewNameInAFolderThatExists) {
    auto panel = SavePanel::savePanel();
    panel->setAllowedFileTypes({"csv"});
    panel->setDirectory(tmp / "docs");
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"out.csv", true}, {"b.csv", true},         {"out.txt", false},
                 {"sub", false},    {"gone/out.csv", false}, {"", false}};
    for (const auto& c : cases) {
        panel->setNameFieldStringValue(c.text);
        EXPECT_EQ(panel->okButton()->isEnabled(), c.valid) << c.text;
    }
}

// Buttons are added with a tag each; selectedTag reports the tag of the one that is on.
TEST_F(OpenPanelTest, ARadioMatrixKeepsOneButtonOn) {
    // A target that accepts every action and records its name, so the test can count what the
    // matrix sent.
    struct Target : platform::ActionTarget {
        bool tryToPerform(std::string_view action, platform::Object*) override {
            heard.emplace_back(action);
            return true;
        }
        bool respondsToAction(std::string_view) const override { return true; }
        std::vector<std::string> heard;
    } target;
    auto matrix = make<Matrix>(Rect{10, 10, 200, 60});
    matrix->setTarget(&target);
    matrix->setAction("optionChanged:");
    matrix->addRadioButton("Keep", 1);
    matrix->addRadioButton("Replace", 0);
    parent->contentView()->addSubview(matrix);
    // Tags 1 and 0 are used so the selected tag can be told apart from a default of zero.
    EXPECT_EQ(matrix->selectedTag(), 1) << "the first is on";

    // Clicking "Replace" turns it on, turns "Keep" off, and sends the action once.
    click(*matrix->buttons()[1]);
    EXPECT_EQ(matrix->selectedTag(), 0);
    EXPECT_EQ(matrix->buttons()[0]->state(), platform::OffState);
    EXPECT_EQ(target.heard, std::vector<std::string>{"optionChanged:"});
    click(*matrix->buttons()[1]);
    // Clicking a radio button that is already on does not turn it off.
    EXPECT_EQ(matrix->selectedTag(), 0) << "a second click leaves it on";

    // An unknown tag returns false and leaves the current choice as it was.
    EXPECT_FALSE(matrix->selectCellWithTag(7));
    EXPECT_EQ(matrix->selectedTag(), 0);
    EXPECT_TRUE(matrix->selectCellWithTag(1));
    EXPECT_EQ(matrix->selectedTag(), 1);
    // target lives on this test's stack, but the matrix stays in the parent window until TearDown.
    // Clearing the target keeps the matrix from pointing at a destroyed object.
    matrix->setTarget(nullptr);
}

} // namespace
