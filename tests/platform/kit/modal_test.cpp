/*
 * Drives sheets and modal sessions through WindowServer::shared(). SheetTest sets up a 400x300
 * parent filled by a RecordingView and a 200x100 titled panel to use as a sheet. Its cases cover
 * where a sheet hangs and how it follows its parent, and which window holds the keyboard before
 * and after. They also cover queued and chained sheets and destruction without completion. The
 * KitTest cases run modal loops on the main run loop and schedule work in ModalPanelRunLoopMode to
 * watch, stop or abort them, while SheetKeysTest checks how Return and Escape reach a sheet's
 * buttons.
 */
#include "KitTestSupport.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"

#include <algorithm>
#include <functional>

namespace kittest {
namespace {

using platform::AlertFirstButtonReturn;
using platform::AlertSecondButtonReturn;
using platform::ModalPanelRunLoopMode;
using platform::Panel;
using platform::RunAbortedResponse;
using platform::RunStoppedResponse;
using platform::Timer;

class SheetTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        parent = makeWindow({100, 100, 400, 300});
        // Records each event it gets, so an empty list shows that a click on the parent was held
        // back.
        parentView = std::make_shared<RecordingView>(Rect(0, 0, 400, 300));
        parent->contentView()->addSubview(parentView);
        parent->makeKeyAndOrderFront(nullptr);
        sheet = make<Panel>(Rect(0, 0, 200, 100), platform::TitledWindowMask);
    }
    std::shared_ptr<Window> parent;
    std::shared_ptr<RecordingView> parentView;
    std::shared_ptr<Panel> sheet;
};

TEST_F(SheetTest, ASheetHangsFromTheTopEdgeAndEndsWithItsCode) {
    std::vector<int> codes;
    auto& server = WindowServer::shared();
    // In this case it is the completion that orders the sheet out, which is why it is hidden once
    // endSheet returns.
    server.beginSheet(*sheet, *parent, [&](int code) {
        codes.push_back(code);
        // The completion runs with the sheet already detached, so it may order it out.
        EXPECT_EQ(parent->attachedSheet(), nullptr);
        sheet->orderOut(nullptr);
    });
    EXPECT_EQ(parent->attachedSheet(), sheet.get());
    EXPECT_EQ(sheet->sheetParent(), parent.get());
    EXPECT_TRUE(sheet->isSheet());
    // x = 100 + (400 - 200) / 2 = 200 centres the sheet, and the parent's top at 100 + 300 = 400
    // minus the sheet's height 100 gives y 300.
    EXPECT_EQ(sheet->frame(), Rect(200, 300, 200, 100));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isKeyWindow());
    // front() is the frontmost window, so the sheet stands in front of its parent.
    EXPECT_EQ(server.orderedWindows().front(), sheet.get());

    // It moves with its parent.
    parent->setFrameOrigin({110, 100});
    // Moving the parent by 10 moves the sheet by the same 10, from x 200 to 210.
    EXPECT_EQ(sheet->frame().origin, Point(210, 300));

    server.endSheet(*sheet, AlertSecondButtonReturn);
    EXPECT_EQ(codes, std::vector<int>{AlertSecondButtonReturn});
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(parent->isKeyWindow());
    // Ending again, or ending a window that is no sheet, does nothing.
    server.endSheet(*sheet, AlertFirstButtonReturn);
    // Neither this call nor the repeat end above finds an attached sheet, so the completion ran
    // only once.
    server.endSheet(*parent);
    EXPECT_EQ(codes.size(), 1u);
}

TEST_F(SheetTest, ASheetEndedFromOutsideAnswersStoppedAndTheParentIsBlockedMeanwhile) {
    int code = 0;
    WindowServer::shared().beginSheet(*sheet, *parent, [&](int c) { code = c; });
    // While the sheet is up the parent is blocked, and the press reaches none of its views.
    mouse(EventType::LeftMouseDown, *parent, {50, 50});
    EXPECT_TRUE(parentView->events.empty());

    // Ended without a code, the completion receives RunStoppedResponse.
    WindowServer::shared().endSheet(*sheet);
    EXPECT_EQ(code, RunStoppedResponse);
    mouse(EventType::LeftMouseDown, *parent, {50, 50});
    EXPECT_EQ(parentView->events, std::vector<std::string>{"down"});
}

// The user turns to another window while a sheet is up, then back: a click on the parent (or
// the window manager giving it the keyboard) brings it to the front with its sheet key, so
// the sheet's keys (Escape, Return) answer it. The click itself reaches nothing under the sheet.
TEST_F(SheetTest, TurningBackToAWindowGivesItsSheetTheKeyboard) {
    auto other = makeWindow({600, 100, 300, 200});
    auto& server = WindowServer::shared();
    server.beginSheet(*sheet, *parent, [](int) {});
    struct Turn {
        const char* how;
        std::function<void()> back;
    } turns[] = {
        {"a click on the parent", [&] { mouse(EventType::LeftMouseDown, *parent, {50, 50}); }},
        {"the parent made key", [&] { parent->makeKeyAndOrderFront(nullptr); }},
    };
    // Each turn starts with other as key window and then brings the parent back by a click or by
    // making it key; either way the sheet gets the keyboard and parent moves in front of other.
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.how);
        other->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(other->isKeyWindow());
        turn.back();
        EXPECT_TRUE(sheet->isKeyWindow());
        EXPECT_FALSE(other->isKeyWindow());
        const auto order = server.orderedWindows();
        // Iterators into orderedWindows, frontmost first, so the smaller one belongs to the window
        // further in front.
        const auto at = [&](Window* w) { return std::find(order.begin(), order.end(), w); };
        EXPECT_LT(at(parent.get()), at(other.get())) << "the parent is in front of the other";
        // The click that brought the parent back did not pass through to the view under the sheet.
        EXPECT_TRUE(parentView->events.empty());
    }
    server.endSheet(*sheet);
    EXPECT_TRUE(parent->isKeyWindow()) << "the keyboard stays with the window";
}

// The sheet has the keyboard while another window stands in front of its window (the window
// manager gave the sheet the keyboard straight away): the sheet's completion orders it out, and
// the keyboard goes back to its window, not to the window in front. A completion that gives
// the keyboard to a window of its choice is not overruled.
TEST_F(SheetTest, ASheetOrderedOutAsItEndsGivesTheKeyboardBackToItsWindow) {
    auto other = makeWindow({600, 100, 300, 200});
    auto& server = WindowServer::shared();
    const struct {
        const char* completion;
        bool choosesOther;
    } cases[] = {{"orders the sheet out", false}, {"makes the other window key", true}};
    // The same sheet is begun and ended once per case, each time with that case's completion.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.completion);
        server.beginSheet(*sheet, *parent, [&](int) {
            if (c.choosesOther)
                other->makeKeyWindow();
            sheet->orderOut(nullptr);
        });
        // other is brought to the front while the sheet keeps the keyboard, so the frontmost
        // window is not the sheet's parent when the sheet ends.
        other->orderFront(nullptr);
        sheet->makeKeyWindow();
        ASSERT_TRUE(sheet->isKeyWindow());
        ASSERT_EQ(server.orderedWindows().front(), other.get());
        server.endSheet(*sheet);
        EXPECT_FALSE(sheet->isVisible());
        // Unless the completion picks a window, the keyboard goes back to parent even though other
        // stands in front.
        EXPECT_EQ(server.keyWindow(), c.choosesOther ? other.get() : parent.get());
    }
}

// The parent's delegate may hang a sheet lower than the top of the content (to leave a row it
// asks about in sight); the sheet then moves with the window from there.
TEST_F(SheetTest, TheWindowsDelegateSaysWhereTheSheetHangs) {
    struct Lower : platform::WindowDelegate {
        Rect proposed;
        // Returns a zero-height rect whose y, 220 in the parent's coordinates, is where the
        // sheet's top edge hangs; the sheet keeps its own 200x100 size.
        Rect windowWillPositionSheet(Window&, Window&, Rect offered) override {
            proposed = offered;
            return Rect(offered.minX(), 220, offered.width(), 0);
        }
    } lower;
    parent->setDelegate(&lower);
    WindowServer::shared().beginSheet(*sheet, *parent, [](int) {});
    EXPECT_EQ(lower.proposed.maxY(), 300) << "the top of the content, in the window's coordinates";
    // The sheet's top is at screen y 100 + 220 = 320, so with height 100 its origin y is 220,
    // while x stays the centred 200.
    EXPECT_EQ(sheet->frame(), Rect(200, 220, 200, 100));
    parent->setFrameOrigin({110, 100});
    EXPECT_EQ(sheet->frame().origin, Point(210, 220));
    WindowServer::shared().endSheet(*sheet);
    // The delegate is cleared before lower, a local, goes out of scope.
    parent->setDelegate(nullptr);
}

TEST_F(SheetTest, ASecondSheetWaitsForTheFirst) {
    auto second = make<Panel>(Rect(0, 0, 100, 50), platform::TitledWindowMask);
    std::vector<int> codes;
    auto& server = WindowServer::shared();
    server.beginSheet(*sheet, *parent, [&](int c) { codes.push_back(c); });
    server.beginSheet(*second, *parent, [&](int c) { codes.push_back(c + 1); });
    // The second sheet is queued and not shown while the first is still attached.
    EXPECT_EQ(parent->attachedSheet(), sheet.get());
    EXPECT_FALSE(second->isVisible());
    server.endSheet(*sheet, 0);
    EXPECT_EQ(parent->attachedSheet(), second.get());
    EXPECT_TRUE(second->isVisible());
    server.endSheet(*second, 1);
    // Completions run in end order; the second adds 1 to its code 1, giving {0, 2}.
    EXPECT_EQ(codes, (std::vector<int>{0, 2}));
}

TEST_F(SheetTest, AnEndHandlerMayBeginTheNextSheetOnTheSameParent) {
    // A sheet begun from the first one's end handler is attached at once; it must not be
    // taken for a waiting sheet, begun a second time and lost.
    auto second = make<Panel>(Rect(0, 0, 100, 50), platform::TitledWindowMask);
    std::vector<int> codes;
    auto& server = WindowServer::shared();
    server.beginSheet(*sheet, *parent, [&](int c) {
        codes.push_back(c);
        // Begun from inside the first completion, this sheet is attached at once; its code 1 plus
        // 10 gives the recorded 11.
        server.beginSheet(*second, *parent, [&](int c2) { codes.push_back(c2 + 10); });
    });
    server.endSheet(*sheet, 0);
    EXPECT_EQ(parent->attachedSheet(), second.get());
    server.endSheet(*second, 1);
    EXPECT_EQ(parent->attachedSheet(), nullptr);
    EXPECT_EQ(codes, (std::vector<int>{0, 11}));
}

TEST_F(SheetTest, DestroyingASheetOrItsParentDetachesWithoutCompletion) {
    int calls = 0;
    WindowServer::shared().beginSheet(*sheet, *parent, [&](int) { ++calls; });
    // Dropping the fixture's handle destroys the sheet; it comes off parent's attached sheet and
    // child windows, and its completion never runs.
    sheet.reset();
    EXPECT_EQ(parent->attachedSheet(), nullptr);
    EXPECT_TRUE(parent->childWindows().empty());

    auto another = make<Panel>(Rect(0, 0, 100, 50), platform::TitledWindowMask);
    WindowServer::shared().beginSheet(*another, *parent, [&](int) { ++calls; });
    parent.reset();
    EXPECT_EQ(another->sheetParent(), nullptr);
    EXPECT_EQ(another->parentWindow(), nullptr);
    // The parent is already gone, so ending the sheet runs no completion and calls stays 0.
    WindowServer::shared().endSheet(*another);
    EXPECT_EQ(calls, 0);
}

TEST_F(KitTest, AModalLoopRunsInTheModalModeOnly) {
    auto other = makeWindow({0, 0, 200, 200});
    auto otherView = std::make_shared<RecordingView>(Rect(0, 0, 200, 200));
    other->contentView()->addSubview(otherView);
    other->orderFront(nullptr);
    auto dialog = make<Panel>(Rect(300, 300, 200, 100), platform::TitledWindowMask);

    bool defaultTimerFired = false;
    // Scheduled in the default mode, so it cannot fire while the modal loop runs only
    // ModalPanelRunLoopMode.
    Timer::scheduledTimerWithTimeInterval(0.1, false, [&](Timer&) { defaultTimerFired = true; });
    bool sawModalWindow = false;
    // Registered for the modal mode only, so it runs inside the session at 0.2 and sees the dialog
    // as the modal window.
    RunLoop::main().performAfterDelay(0.2,
                                      [&] {
                                          sawModalWindow =
                                              WindowServer::shared().modalWindow() == dialog.get();
                                          // Clicks on other windows are refused while the session
                                          // runs.
                                          mouse(EventType::LeftMouseDown, *other, {10, 10});
                                      },
                                      {ModalPanelRunLoopMode});
    RunLoop::main().performAfterDelay(
        0.5, [] { WindowServer::shared().stopModalWithCode(AlertFirstButtonReturn); },
        {ModalPanelRunLoopMode});

    const double start = clock->now();
    EXPECT_EQ(WindowServer::shared().runModalForWindow(*dialog), AlertFirstButtonReturn);
    // The loop returns exactly when the perform at 0.5 stops it, with no time spent beyond that.
    EXPECT_DOUBLE_EQ(clock->now() - start, 0.5);
    EXPECT_FALSE(defaultTimerFired);
    EXPECT_TRUE(sawModalWindow);
    EXPECT_TRUE(otherView->events.empty());
    EXPECT_TRUE(dialog->isKeyWindow());
    EXPECT_EQ(WindowServer::shared().modalWindow(), nullptr);

    // Back in the default mode, the timer held back during the session fires at last.
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(defaultTimerFired);
}

TEST_F(KitTest, ModalSessionsStopAbortAndNest) {
    auto outer = make<Panel>(Rect(0, 0, 100, 100), platform::TitledWindowMask);
    auto inner = make<Panel>(Rect(0, 0, 50, 50), platform::TitledWindowMask);
    int innerResult = 0;
    // At 0.1 into the outer session this schedules an abort for 0.1 later, then runs the inner
    // session, which blocks until that abort. The abort ends only the inner session; the outer one
    // is modal again, and stopModal ends it with RunStoppedResponse.
    RunLoop::main().performAfterDelay(
        0.1,
        [&] {
            RunLoop::main().performAfterDelay(0.1, [] { WindowServer::shared().abortModal(); },
                                              {ModalPanelRunLoopMode});
            innerResult = WindowServer::shared().runModalForWindow(*inner);
            EXPECT_EQ(WindowServer::shared().modalWindow(), outer.get());
            WindowServer::shared().stopModal();
        },
        {ModalPanelRunLoopMode});
    EXPECT_EQ(WindowServer::shared().runModalForWindow(*outer), RunStoppedResponse);
    EXPECT_EQ(innerResult, RunAbortedResponse);
}

TEST_F(KitTest, AModalSessionNothingCanEndIsAbortedInsteadOfSpinning) {
    std::vector<std::string> lines;
    platform::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    auto dialog = make<Panel>(Rect(0, 0, 100, 100), platform::TitledWindowMask);
    // With nothing scheduled that could stop it, the session ends at once with RunAbortedResponse
    // and logs one line, which the sink collects.
    EXPECT_EQ(WindowServer::shared().runModalForWindow(*dialog), RunAbortedResponse);
    platform::setLogSink(nullptr);
    EXPECT_EQ(lines.size(), 1u);

    // A modal window that is destroyed ends its session too.
    auto doomed = make<Panel>(Rect(0, 0, 100, 100), platform::TitledWindowMask);
    // The session runs on *raw because doomed is emptied at 0.1 while the session is still going;
    // that destruction ends the session as aborted.
    Window* raw = doomed.get();
    RunLoop::main().performAfterDelay(0.1, [&] { doomed.reset(); }, {ModalPanelRunLoopMode});
    EXPECT_EQ(WindowServer::shared().runModalForWindow(*raw), RunAbortedResponse);
}

TEST_F(KitTest, ModalSessionsCanBeRunAPassAtATime) {
    auto dialog = make<Panel>(Rect(0, 0, 100, 100), platform::TitledWindowMask);
    auto& server = WindowServer::shared();
    auto session = server.beginModalSessionForWindow(*dialog);
    // With a modal-mode perform pending and nothing having stopped the session, one pass returns
    // RunContinuesResponse.
    RunLoop::main().performAfterDelay(0.05, [] {}, {ModalPanelRunLoopMode});
    EXPECT_EQ(server.runModalSession(session), platform::RunContinuesResponse);
    server.stopModalWithCode(5);
    // The next pass reports the code given to stopModalWithCode.
    EXPECT_EQ(server.runModalSession(session), 5);
    server.endModalSession(session);
    EXPECT_EQ(server.modalWindow(), nullptr);
}


// A sheet's buttons answer Return and Escape as an alert's do: from the text field the user
// types in, and from anywhere else in the sheet.
class SheetKeysTest : public SheetTest, public platform::ActionTarget {
protected:
    void SetUp() override {
        SheetTest::SetUp();
        sheet->setContentView(std::make_shared<View>(Rect(0, 0, 200, 100)));
        field = std::make_shared<platform::TextField>(Rect(10, 60, 180, 22));
        ok = std::make_shared<platform::Button>(Rect(110, 10, 80, 26));
        ok->setKeyEquivalent("\r");
        ok->setAction("ok:");
        ok->setTarget(this);
        cancel = std::make_shared<platform::Button>(Rect(20, 10, 80, 26));
        cancel->setKeyEquivalent("\x1b");
        cancel->setAction("cancel:");
        cancel->setTarget(this);
        for (const auto& view : std::initializer_list<std::shared_ptr<View>>{field, ok, cancel})
            sheet->contentView()->addSubview(view);
        // Only the sheet begun here orders itself out in its completion; the sheets the cases
        // begin again only record their codes.
        WindowServer::shared().beginSheet(*sheet, *parent, [this](int code) {
            codes.push_back(code);
            sheet->orderOut(nullptr);
        });
    }
    // Records the action followed by the field's current text and ends the sheet with 1 for ok: or
    // 0 for cancel:; field: is only recorded and leaves the sheet up.
    bool tryToPerform(std::string_view action, platform::Object*) override {
        if (action == "ok:" || action == "cancel:") {
            actions.push_back(std::string(action) + field->stringValue());
            WindowServer::shared().endSheet(*sheet, action == "ok:" ? 1 : 0);
            return true;
        }
        if (action == "field:") {
            actions.push_back("field:" + field->stringValue());
            return true;
        }
        return false;
    }
    bool respondsToAction(std::string_view action) const override {
        return action == "ok:" || action == "cancel:" || action == "field:";
    }
    // Sends one key event per character, so the field receives them as if typed.
    void type(std::string_view text) {
        for (const char c : text)
            key(std::string(1, c));
    }

    std::shared_ptr<platform::TextField> field;
    std::shared_ptr<platform::Button> ok, cancel;
    std::vector<std::string> actions;
    std::vector<int> codes;
};

TEST_F(SheetKeysTest, ReturnAndEscapeInTheFieldPressTheSheetsButtons) {
    ASSERT_TRUE(sheet->isKeyWindow());
    // The sheet starts in its text field.
    ASSERT_NE(field->currentEditor(), nullptr);
    EXPECT_EQ(sheet->firstResponder(), field->currentEditor());
    // The field holds "away" when Return comes, so OK records ok:away and the completion gets code
    // 1.
    type("away");
    key("\r");
    EXPECT_EQ(actions, std::vector<std::string>{"ok:away"});
    EXPECT_EQ(codes, std::vector<int>{1});
    EXPECT_EQ(parent->attachedSheet(), nullptr);
    EXPECT_TRUE(parent->isKeyWindow());

    // Escape where no field takes it presses Cancel.
    WindowServer::shared().beginSheet(*sheet, *parent, [this](int code) { codes.push_back(code); });
    // With Cancel as first responder Escape presses it; the field still holds "away", hence
    // cancel:away.
    sheet->makeFirstResponder(cancel.get());
    key("\x1b");
    EXPECT_EQ(actions.back(), "cancel:away");
    EXPECT_EQ(codes, (std::vector<int>{1, 0}));
    EXPECT_EQ(parent->attachedSheet(), nullptr);

    // Escape typed in the sheet's field cancels the sheet too.
    WindowServer::shared().beginSheet(*sheet, *parent, [this](int code) { codes.push_back(code); });
    sheet->makeFirstResponder(field.get()); // selects what the field holds
    // Typing x replaces the selected "away", so Cancel then records cancel:x.
    type("x");
    key("\x1b");
    EXPECT_EQ(actions.back(), "cancel:x");
    EXPECT_EQ(codes, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(parent->attachedSheet(), nullptr);
}

TEST_F(SheetKeysTest, KeysOutsideAFieldAndTheKeypadsEnterPressThemToo) {
    // With the sheet itself as first responder no field or button sees the key first; the key sent
    // with NumericPadKeyMask presses OK while the field is empty, hence "ok:".
    sheet->makeFirstResponder(sheet.get());
    key("\x03", platform::NumericPadKeyMask);
    EXPECT_EQ(actions, std::vector<std::string>{"ok:"});

    WindowServer::shared().beginSheet(*sheet, *parent, [this](int code) { codes.push_back(code); });
    sheet->makeFirstResponder(ok.get());
    // Escape pressed with OK as first responder still goes to Cancel.
    key("\x1b");
    EXPECT_EQ(actions.back(), "cancel:");
    EXPECT_EQ(codes, (std::vector<int>{1, 0}));
}

TEST_F(SheetKeysTest, AFieldWithAnActionOfItsOwnKeepsItsReturnAndADisabledButtonIsNotPressed) {
    field->setTarget(this);
    field->setAction("field:");
    // With its own target and action, Return in the field fires field: and the sheet stays
    // attached.
    sheet->makeFirstResponder(field.get());
    type("a");
    key("\r");
    EXPECT_EQ(actions, std::vector<std::string>{"field:a"});
    EXPECT_EQ(parent->attachedSheet(), sheet.get());

    field->setAction("");
    ok->setEnabled(false);
    // The field no longer has an action, so Return would fall to OK, but OK is disabled: nothing
    // is recorded and the sheet stays.
    key("\r");
    EXPECT_EQ(actions, std::vector<std::string>{"field:a"});
    EXPECT_EQ(parent->attachedSheet(), sheet.get());
}

} // namespace
} // namespace kittest
