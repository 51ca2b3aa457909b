/*
 * Checks that the main window's parts keep their distance from its right edge when the window is
 * resized by its frame. The window is signed in and has an incoming call, so a contact row, the
 * contact list, the search field, a call panel with its End button and the toolbar are all on
 * screen. Each part's gap is recorded once at the starting width. The window is then resized
 * through the window server to three widths, and each gap must stay within half a point of its
 * recorded value.
 */
#include "app/calls/ConversationViewController.h"
#include "app/contacts/ContactListController.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/ToolbarController.h"
#include "platform/kit/ClipView.h"
#include "widgets/QXImageButton.h"
#include "widgets/QXCollectionViewItem.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace app_test;

namespace {

using platform::Rect;
using platform::View;

// The main window as a user resizes it by its frame: the window manager reports the new frame
// and the window lays itself out again.
class WindowWidthTest : public SignInTest {
protected:
    // What of the window stands right of a rectangle of a view, in the window's points.
    static double gapRightOf(const View& view, const Rect& rect) {
        // The rect is converted to window coordinates by passing a null view, and its right edge
        // is taken from the frame's width, so a negative result means the rect runs past the
        // window's right side.
        return view.window()->frame().width() - view.convertRectToView(rect, nullptr).maxX();
    }
    static double gapRightOf(const View& view) { return gapRightOf(view, view.bounds()); }

    static void resizeTo(platform::Window& window, double width, double height) {
        // The new frame keeps the old left edge and the old top edge, since y becomes old maxY
        // minus the new height: with f = (100, 200, 800, 600) and height 600, y stays 200.
        const Rect f = window.frame();
        platform::WindowServer::shared().windowMovedByScreen(
            window, Rect(f.minX(), f.maxY() - height, width, height));
        // Settling lets the window finish its new layout before any gap is read.
        settle();
    }
};

TEST_F(WindowWidthTest, RowsPanelsAndTheToolbarFollowTheMainWindowsWidth) {
    signInToMainView();
    Scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob");
    settle();
    auto& calls = CallModuleController::sharedController();
    // The watch list below reads panels().front(), so exactly one panel must exist.
    ASSERT_EQ(calls.panels().size(), 1u);
    ContactListController* contacts = ContactListController::sharedController();
    ASSERT_NE(contacts, nullptr);
    QXOutlineView& list = contacts->contactOutlineView();
    ASSERT_GT(list.numberOfRows(), 0);
    const View& strip = *ToolbarController::sharedController().theView();
    ASSERT_NE(strip.window(), nullptr) << "the toolbar shows";

    MainAppWindow& w = window();
    struct Watched {
        std::string name;
        std::function<double()> gap;
        double before = 0;
    };
    // The rightmost visible control is the one with the smallest gap; hidden subviews are skipped,
    // and 1e9 stays as the result if none is visible.
    const auto rightmostOfStrip = [&strip] {
        double gap = 1e9;
        for (const auto& view : strip.subviews())
            if (!view->isHidden())
                gap = std::min(gap, gapRightOf(*view));
        return gap;
    };
    std::vector<Watched> watched = {
        {"contact row", [&] { return gapRightOf(list, list.frameOfCellAtColumn(0, 0)); }},
        {"contact list", [&] { return gapRightOf(*list.superview()); }},
        {"search field", [&] { return gapRightOf(contacts->filterTextBox()); }},
        {"call panel",
         [&] { return gapRightOf(*calls.panels().front()->conversationViewItem()->view()); }},
        {"call panel's End button",
         [&] { return gapRightOf(*calls.panels().front()->outlets().close); }},
        {"toolbar strip", [&] { return gapRightOf(strip); }},
        {"toolbar's rightmost control", rightmostOfStrip},
    };
    for (auto& item : watched) {
        // Baselines are taken at the starting width, before any resize.
        item.before = item.gap();
        EXPECT_GE(item.before, 0) << item.name << " ends inside the window";
    }

    const double height = w.frame().height();
    // The widths shrink and then grow again, so the layout is checked in both directions.
    for (const double width : {560.0, 340.0, 420.0}) {
        SCOPED_TRACE(width);
        resizeTo(w, width, height);
        // If the window server kept some other width, the gaps would be compared at the wrong
        // size, so this width stops here.
        ASSERT_EQ(w.frame().width(), width);
        // Each keeps its distance from the window's right edge, so nothing is cut and no band
        // is left empty.
        for (const auto& item : watched)
            EXPECT_NEAR(item.gap(), item.before, 0.5) << item.name;
    }
}

} // namespace
