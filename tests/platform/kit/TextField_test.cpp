#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/KitTestSupport.h"
#include "platform/kit/Menu.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/WindowServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kittest;
using platform::ActionTarget;
using platform::Control;
using platform::Notification;
using platform::Object;
using platform::Pasteboard;
using platform::TextField;
using platform::TextRange;
using platform::TextView;

class Recorder : public platform::ControlTextEditingDelegate, public ActionTarget {
public:
    std::vector<std::string> calls;
    std::vector<std::string> consume; // commands the delegate performs itself
    bool allowEnd = true;

    void controlTextDidBeginEditing(const Notification&) override { calls.push_back("begin"); }
    void controlTextDidChange(const Notification& n) override {
        calls.push_back("change:" + static_cast<Control*>(n.object)->stringValue());
    }
    void controlTextDidEndEditing(const Notification& n) override {
        calls.push_back("end:" + std::to_string(n.userInfo[platform::TextMovementKey].intValue()));
    }
    bool controlTextShouldEndEditing(Control&, TextView&) override { return allowEnd; }
    bool controlTextViewDoCommandBySelector(Control&, TextView&, std::string_view s) override {
        calls.push_back("command:" + std::string(s));
        return std::find(consume.begin(), consume.end(), s) != consume.end();
    }
    bool tryToPerform(std::string_view action, Object* sender) override {
        if (action != "fieldAction:")
            return false;
        calls.push_back("action:" + static_cast<Control*>(sender)->stringValue());
        return true;
    }
    bool respondsToAction(std::string_view action) const override {
        return action == "fieldAction:";
    }
};

class TextFieldTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        Pasteboard::resetAll();
        window = makeWindow({100, 100, 300, 200});
        window->setContentView(std::make_shared<View>(Rect{0, 0, 300, 200}));
        field = std::make_shared<TextField>(Rect{20, 150, 200, 24});
        field->setDelegate(&recorder);
        field->setTarget(&recorder);
        field->setAction("fieldAction:");
        other = std::make_shared<TextField>(Rect{20, 100, 200, 24});
        window->contentView()->addSubview(field);
        window->contentView()->addSubview(other);
        field->setNextKeyView(other.get());
        other->setNextKeyView(field.get());
        window->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        field->setDelegate(nullptr);
        window.reset();
        Pasteboard::resetAll();
        KitTest::TearDown();
    }
    TextView* editor() const { return field->currentEditor(); }
    void type(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t end = platform::characterEnd(text, i);
            key(text.substr(i, end - i));
            i = end;
        }
    }
    static void press(char32_t function, EventModifierFlags flags = 0) {
        key(platform::utf8FromCodePoint(function), flags);
    }

    Recorder recorder;
    std::shared_ptr<Window> window;
    std::shared_ptr<TextField> field;
    std::shared_ptr<TextField> other;
};

TEST_F(TextFieldTest, ClickStartsEditingWithTheFieldEditorOverTheField) {
    mouse(EventType::LeftMouseDown, *window, {100, 160});
    mouse(EventType::LeftMouseUp, *window, {100, 160});
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(window->firstResponder(), editor());
    EXPECT_EQ(editor()->superview(), field.get());
    EXPECT_TRUE(editor()->isFieldEditor());
    EXPECT_EQ(editor(), window->fieldEditor(false, field.get()));
}

TEST_F(TextFieldTest, TypedKeysReachTheFieldIncludingNonAscii) {
    window->makeFirstResponder(field.get());
    type("Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(field->stringValue(), "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x98\x80");
    ASSERT_GE(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0], "begin");
    EXPECT_EQ(recorder.calls[1], "change:G");
    // Deleting backwards takes whole characters, never a part of one.
    key("\x7f");
    EXPECT_EQ(field->stringValue(), "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC ");
    press(platform::LeftArrowFunctionKey);
    press(platform::LeftArrowFunctionKey);
    key("\x7f");
    EXPECT_EQ(field->stringValue(), "Gr\xC3\xBC\xC3\x9F\x65\xE2\x82\xAC ");
}

TEST_F(TextFieldTest, CombiningMarksStayWithTheirLetter) {
    window->makeFirstResponder(field.get());
    // "e" with a combining acute accent, then "x".
    field->setStringValue("e\xCC\x81x");
    editor()->setSelectedRange({3, 0});
    press(platform::LeftArrowFunctionKey);
    EXPECT_EQ(editor()->selectedRange(), (TextRange{0, 0}));
    press(platform::RightArrowFunctionKey, platform::ShiftKeyMask);
    EXPECT_EQ(editor()->selectedRange(), (TextRange{0, 3}));
    // A selection asked for inside the cluster grows to the whole of it.
    editor()->setSelectedRange({1, 1});
    EXPECT_EQ(editor()->selectedRange(), (TextRange{0, 3}));
    // Backspace after a letter with an accent takes the accent first.
    editor()->setSelectedRange({3, 0});
    key("\x7f");
    EXPECT_EQ(field->stringValue(), "ex");
}

TEST_F(TextFieldTest, SelectionWithShiftArrowsAndReplacingIt) {
    window->makeFirstResponder(field.get());
    type("hello world");
    press(platform::LeftArrowFunctionKey, platform::ShiftKeyMask);
    press(platform::LeftArrowFunctionKey, platform::ShiftKeyMask);
    EXPECT_EQ(editor()->selectedRange(), (TextRange{9, 2}));
    press(platform::LeftArrowFunctionKey, platform::ShiftKeyMask | platform::AlternateKeyMask);
    EXPECT_EQ(editor()->selectedRange(), (TextRange{6, 5}));
    type("there");
    EXPECT_EQ(field->stringValue(), "hello there");
    press(platform::HomeFunctionKey);
    press(platform::DeleteFunctionKey);
    EXPECT_EQ(field->stringValue(), "ello there");
}

TEST_F(TextFieldTest, MouseSelectsAndPlacesTheCaret) {
    field->setStringValue("alpha beta gamma");
    window->makeFirstResponder(field.get());
    TextView* fe = editor();
    const Rect caretAtEnd = fe->insertionPointRect();
    // A click at the left end of the text puts the caret at the start.
    const Point fieldLeft = field->convertPointToView(fe->frame().origin, nullptr);
    mouse(EventType::LeftMouseDown, *window, {fieldLeft.x + 1, 162});
    mouse(EventType::LeftMouseUp, *window, {fieldLeft.x + 1, 162});
    EXPECT_EQ(fe->selectedRange(), (TextRange{0, 0}));
    EXPECT_LT(fe->insertionPointRect().minX(), caretAtEnd.minX());
    // A double click selects the word under the pointer.
    const Point wordBeta = field->convertPointToView(
        fe->convertPointToView(
            {fe->textStorage().attributedSubstringFromRange({0, 7}).size().width, 5}, field.get()),
        nullptr);
    mouse(EventType::LeftMouseDown, *window, wordBeta, 2);
    mouse(EventType::LeftMouseUp, *window, wordBeta, 2);
    EXPECT_EQ(fe->selectedRange(), (TextRange{6, 4}));
}

TEST_F(TextFieldTest, ReturnSendsTheActionAndKeepsEditing) {
    window->makeFirstResponder(field.get());
    type("abc");
    key("\r");
    ASSERT_GE(recorder.calls.size(), 3u);
    const std::vector<std::string> tail(recorder.calls.end() - 3, recorder.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"command:insertNewline:", "end:16", "action:abc"}));
    EXPECT_EQ(field->cell()->stringValue(), "abc");
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->selectedRange(), (TextRange{0, 3}));
}

TEST_F(TextFieldTest, TabMovesToTheNextKeyViewWithoutAction) {
    window->makeFirstResponder(field.get());
    type("x");
    key("\t");
    EXPECT_EQ(field->currentEditor(), nullptr);
    ASSERT_NE(other->currentEditor(), nullptr);
    EXPECT_EQ(window->firstResponder(), other->currentEditor());
    EXPECT_EQ(recorder.calls.back(), "end:17");
    EXPECT_EQ(field->stringValue(), "x");
    // Ending by a click elsewhere sends the action only when asked to.
    field->setSendsActionOnEndEditing(true);
    window->makeFirstResponder(field.get());
    window->makeFirstResponder(nullptr);
    EXPECT_EQ(recorder.calls.back(), "action:x");
}

// A label one may select in, as a window shows an account or an address: a click selects in it,
// but Tab passes it by, as it does a read-only text view (its editor would wear no ring).
std::shared_ptr<TextField> selectableLabel(View& in, Rect frame) {
    auto label = TextField::labelWithString("alice@example.org", frame);
    label->setSelectable(true);
    in.addSubview(label);
    return label;
}

// Tab goes on through the fields and the buttons in sight that can be pressed, in reading
// order and round, and Shift+Tab back, passing labels by. The button that has the keyboard wears a ring drawn
// over the window (a field being typed into shows its caret and its own ring), and Space
// presses it; the ring goes while another window has the keyboard.
TEST_F(TextFieldTest, TabReachesTheButtonsInSightWearingARingAndSpacePressesThem) {
    struct Presses : ActionTarget {
        std::vector<std::string> pressed;
        bool tryToPerform(std::string_view action, Object* sender) override {
            if (action != "press:")
                return false;
            pressed.push_back(static_cast<platform::Button*>(sender)->title());
            return true;
        }
        bool respondsToAction(std::string_view action) const override { return action == "press:"; }
    } presses;
    const auto button = [&](const char* title, Rect frame) {
        auto b = platform::Button::buttonWithTitle(title, &presses, "press:", frame);
        window->contentView()->addSubview(b);
        return b;
    };
    // Reading order without a loop of the window's making.
    field->setNextKeyView(nullptr);
    other->setNextKeyView(nullptr);
    const auto label = selectableLabel(*window->contentView(), {20, 70, 200, 16});
    ASSERT_TRUE(label->acceptsFirstResponder());
    const auto ok = button("OK", {20, 40, 80, 24});
    const auto off = button("Off", {110, 40, 80, 24});
    off->setEnabled(false);
    const auto hidden = button("Hidden", {200, 40, 80, 24});
    hidden->setHidden(true);
    const auto cancel = button("Cancel", {20, 10, 80, 24});
    const auto holder = [&]() -> View* {
        for (TextField* f : {field.get(), other.get()})
            if (f->currentEditor() && window->firstResponder() == f->currentEditor())
                return f;
        return dynamic_cast<View*>(window->firstResponder());
    };
    const auto ringPixel = [&](const Rect& ring) {
        window->display();
        return window->snapshot()->colorAt(static_cast<int>(ring.minX()) + 1,
                                           static_cast<int>(ring.midY()));
    };
    const Rect okInWindow = ok->convertRectToView(ok->bounds(), nullptr);
    const platform::Color before = ringPixel(okInWindow);

    window->makeFirstResponder(field.get());
    EXPECT_TRUE(window->keyboardFocusRingRect().isEmpty()) << "a field shows its own ring";
    const std::vector<View*> forward{other.get(), ok.get(), cancel.get(), field.get()};
    for (View* expected : forward) {
        key("\t");
        EXPECT_EQ(holder(), expected);
    }
    key("\t", platform::ShiftKeyMask);
    EXPECT_EQ(holder(), cancel.get());
    key("\t", platform::ShiftKeyMask);
    EXPECT_EQ(holder(), ok.get());
    key("\t", platform::ShiftKeyMask);
    EXPECT_EQ(holder(), other.get());
    key("\t");
    ASSERT_EQ(holder(), ok.get());

    EXPECT_EQ(window->keyboardFocusRingRect(), okInWindow);
    const platform::Color ringed = ringPixel(okInWindow);
    EXPECT_GT(ringed.blueComponent(), 0.8);
    EXPECT_LT(ringed.redComponent(), 0.5);
    EXPECT_NE(ringed, before);
    key(" ");
    key("x");
    EXPECT_EQ(presses.pressed, std::vector<std::string>{"OK"});

    // Another window with the keyboard: no ring here, and back when this one has it again.
    auto front = makeWindow({500, 100, 100, 100});
    front->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(window->keyboardFocusRingRect().isEmpty());
    EXPECT_EQ(ringPixel(okInWindow), before);
    window->makeKeyAndOrderFront(nullptr);
    EXPECT_EQ(window->keyboardFocusRingRect(), okInWindow);
    // A button that goes out of sight takes the ring with it.
    ok->setHidden(true);
    EXPECT_TRUE(window->keyboardFocusRingRect().isEmpty());
}

// A window whose loop follows its views builds it again at each Tab: a button added after the
// loop was made is reached, one hidden since is passed over, and a field's editor is never a
// stop of its own.
TEST_F(TextFieldTest, ALoopThatFollowsTheViewsTakesInButtonsAddedLater) {
    field->setNextKeyView(nullptr);
    other->setNextKeyView(nullptr);
    window->recalculateKeyViewLoop();
    window->setAutorecalculatesKeyViewLoop(true);
    const auto later = platform::Button::buttonWithTitle("Later", nullptr, "", {20, 40, 80, 24});
    const auto gone = platform::Button::buttonWithTitle("Gone", nullptr, "", {20, 10, 80, 24});
    window->contentView()->addSubview(later);
    window->contentView()->addSubview(gone);
    gone->setHidden(true);
    selectableLabel(*window->contentView(), {20, 70, 200, 16});
    window->makeFirstResponder(field.get());
    key("\t");
    EXPECT_EQ(window->firstResponder(), other->currentEditor());
    key("\t");
    EXPECT_EQ(window->firstResponder(), later.get());
    key("\t");
    EXPECT_EQ(window->firstResponder(), field->currentEditor());
    key("\t", platform::ShiftKeyMask);
    EXPECT_EQ(window->firstResponder(), later.get());
}

// Controls side by side are read left to right though the taller one's top is a little higher
// (a check box and the pop-up it governs), in reading order and in a loop made from the views.
TEST_F(TextFieldTest, TabReadsARowOfControlsOfDifferentHeightsLeftToRight) {
    field->setNextKeyView(nullptr);
    other->setNextKeyView(nullptr);
    const auto check = platform::Button::buttonWithTitle("Away", nullptr, "", {20, 60, 120, 20});
    const auto popUp = platform::Button::buttonWithTitle("Call", nullptr, "", {150, 57, 120, 26});
    const auto below = platform::Button::buttonWithTitle("Below", nullptr, "", {20, 20, 120, 26});
    for (const auto& b : {check, popUp, below})
        window->contentView()->addSubview(b);
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop made from the views" : "reading order");
        if (loop) {
            window->recalculateKeyViewLoop();
            window->setAutorecalculatesKeyViewLoop(true);
        }
        window->makeFirstResponder(other.get());
        key("\t");
        EXPECT_EQ(window->firstResponder(), check.get());
        key("\t");
        EXPECT_EQ(window->firstResponder(), popUp.get());
        key("\t");
        EXPECT_EQ(window->firstResponder(), below.get());
        key("\t", platform::ShiftKeyMask);
        key("\t", platform::ShiftKeyMask);
        EXPECT_EQ(window->firstResponder(), check.get());
    }
}

// A window whose content is swapped starts its keyboard in the new content when it becomes key
// again, never in a field of the content it no longer shows (which would hold the keyboard from
// outside the window and leave it pointed at when it goes).
TEST_F(TextFieldTest, ASwappedContentsFieldNeverGetsTheKeyboardBack) {
    auto before = std::make_shared<View>(Rect{0, 0, 300, 200});
    auto gone = std::make_shared<TextField>(Rect{20, 150, 200, 24});
    before->addSubview(gone);
    window->setContentView(before);
    window->recalculateKeyViewLoop();
    window->makeFirstResponder(nullptr);
    auto after = std::make_shared<View>(Rect{0, 0, 300, 200});
    auto kept = std::make_shared<TextField>(Rect{20, 150, 200, 24});
    after->addSubview(kept);
    window->setContentView(after);
    window->recalculateKeyViewLoop();
    auto front = makeWindow({500, 100, 100, 100});
    front->makeKeyAndOrderFront(nullptr);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_NE(kept->currentEditor(), nullptr);
    EXPECT_EQ(window->firstResponder(), kept->currentEditor());
    before.reset();
    gone.reset();
    key("\t");
    key("x");
}

TEST_F(TextFieldTest, DelegateTakesCommandsAndCanRefuseTheEnd) {
    recorder.consume = {"insertNewline:", "cancelOperation:", "moveUp:"};
    window->makeFirstResponder(field.get());
    type("a");
    key("\r");
    key("\x1b");
    press(platform::UpArrowFunctionKey);
    EXPECT_NE(editor(), nullptr);
    EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), std::string("action:a")), 0);
    EXPECT_EQ(recorder.calls.back(), "command:moveUp:");

    recorder.allowEnd = false;
    EXPECT_FALSE(window->makeFirstResponder(other.get()));
    EXPECT_EQ(window->firstResponder(), editor());
    recorder.allowEnd = true;
    EXPECT_TRUE(window->makeFirstResponder(other.get()));
}

TEST_F(TextFieldTest, ChangeNotificationReachesObserversOfAnyObject) {
    std::vector<const Object*> senders;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, "NSControlTextDidChangeNotification", nullptr,
        [&](const Notification& n) { senders.push_back(n.object); });
    window->makeFirstResponder(other.get());
    type("q");
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], other.get());
}

TEST_F(TextFieldTest, CopyCutPasteAndUndoThroughThePasteboard) {
    window->makeFirstResponder(field.get());
    type("one two");
    press(platform::LeftArrowFunctionKey, platform::ShiftKeyMask | platform::AlternateKeyMask);
    key("c", platform::ControlKeyMask);
    EXPECT_EQ(Pasteboard::generalPasteboard().stringForType(platform::PasteboardTypeString),
              std::optional<std::string>("two"));
    key("x", platform::CommandKeyMask);
    EXPECT_EQ(field->stringValue(), "one ");
    press(platform::HomeFunctionKey);
    key("v", platform::CommandKeyMask);
    EXPECT_EQ(field->stringValue(), "twoone ");
    // Pasted line breaks become blanks in a one-line field.
    Pasteboard::generalPasteboard().writeString("a\nb");
    key("v", platform::CommandKeyMask);
    EXPECT_EQ(field->stringValue(), "twoa bone ");
    key("z", platform::CommandKeyMask);
    EXPECT_EQ(field->stringValue(), "twoone ");
    key("z", platform::CommandKeyMask);
    key("z", platform::CommandKeyMask);
    EXPECT_EQ(field->stringValue(), "one two");
    key("z", platform::CommandKeyMask | platform::ShiftKeyMask);
    EXPECT_EQ(field->stringValue(), "one ");
}

// Caps Lock gives the field's shortcut keys capitals but no Shift: they still select, copy,
// cut and paste, and only Shift held makes Ctrl+Shift+Z the redo.
TEST_F(TextFieldTest, CapsLockLeavesTheEditingKeysWhatTheyAre) {
    constexpr EventModifierFlags caps = platform::AlphaShiftKeyMask;
    window->makeFirstResponder(field.get());
    type("one two");
    key("A", platform::CommandKeyMask | caps);
    key("C", platform::CommandKeyMask | caps);
    EXPECT_EQ(Pasteboard::generalPasteboard().stringForType(platform::PasteboardTypeString),
              std::optional<std::string>("one two"));
    key("X", platform::CommandKeyMask | caps);
    EXPECT_EQ(field->stringValue(), "");
    key("V", platform::CommandKeyMask | caps);
    key("V", platform::ControlKeyMask | caps);
    EXPECT_EQ(field->stringValue(), "one twoone two");
    key("Z", platform::CommandKeyMask | caps);
    EXPECT_EQ(field->stringValue(), "one two");
    key("Z", platform::CommandKeyMask | caps | platform::ShiftKeyMask);
    EXPECT_EQ(field->stringValue(), "one twoone two");
}

TEST_F(TextFieldTest, TypingUndoesAsOneStep) {
    window->makeFirstResponder(field.get());
    type("abc");
    key("\x7f");
    key("\x7f");
    type("xy");
    key("z", platform::CommandKeyMask);
    EXPECT_EQ(field->stringValue(), "a");
    key("z", platform::CommandKeyMask);
    EXPECT_EQ(field->stringValue(), "abc");
    key("z", platform::CommandKeyMask);
    EXPECT_EQ(field->stringValue(), "");
}

TEST_F(TextFieldTest, ReadOnlyFieldSelectsButDoesNotChange) {
    field->setEditable(false);
    field->setStringValue("fixed");
    window->makeFirstResponder(field.get());
    ASSERT_NE(editor(), nullptr);
    type("zz");
    key("\x7f");
    EXPECT_EQ(field->stringValue(), "fixed");
    EXPECT_EQ(std::count_if(recorder.calls.begin(), recorder.calls.end(),
                            [](const std::string& c) { return c.rfind("command:", 0) != 0; }),
              0);
}

// A field given the keyboard while disabled (a window's first responder kept through a sign-in
// that disables and then enables the field) refuses typing until enabled, then types in the
// field's own colour rather than the disabled grey its editor began with.
TEST_F(TextFieldTest, AFieldEnabledWhileHoldingTheKeyboardTypesInItsOwnColour) {
    field->setTextColor(platform::Color::blueColor());
    field->setEnabled(false);
    window->makeFirstResponder(field.get());
    type("no");
    EXPECT_EQ(field->stringValue(), "");
    field->setEnabled(true);
    ASSERT_NE(editor(), nullptr);
    type("456");
    EXPECT_EQ(field->stringValue(), "456");
    EXPECT_EQ(editor()->textColor(), platform::Color::blueColor());
}

TEST_F(TextFieldTest, EditorContextMenuHasTheStandardItems) {
    window->makeFirstResponder(field.get());
    auto menu = editor()->menuForEvent(Event());
    std::vector<std::string> titles;
    for (const auto& item : menu->itemArray())
        titles.push_back(item->isSeparatorItem() ? "-" : item->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Cut", "Copy", "Paste", "-", "Select All"}));
}

TEST_F(TextFieldTest, PlaceholderShowsWhileEmptyAndNotEditing) {
    field->setPlaceholderString("Search");
    window->display();
    bool grey = false;
    auto image = window->snapshot();
    for (int x = 25; x < 90 && !grey; ++x)
        for (int y = 152; y < 172 && !grey; ++y) {
            const double r = image->colorAt(x, y).redComponent();
            grey = r > 0.3 && r < 0.8;
        }
    EXPECT_TRUE(grey);
}

TEST_F(TextFieldTest, FocusRingShowsWhileTyping) {
    const auto ringAt = [&] {
        window->display();
        const platform::Color c = window->snapshot()->colorAt(21, 162);
        return c.blueComponent() > 0.8 && c.redComponent() < 0.6;
    };
    EXPECT_FALSE(ringAt());
    window->makeFirstResponder(field.get());
    EXPECT_TRUE(ringAt());
    window->makeFirstResponder(other.get());
    EXPECT_FALSE(ringAt());
}

TEST_F(TextFieldTest, LongTextScrollsToKeepTheCaretInSight) {
    window->makeFirstResponder(field.get());
    type(std::string(80, 'm'));
    TextView* fe = editor();
    EXPECT_GT(fe->horizontalScrollOffset(), 0);
    EXPECT_LE(fe->insertionPointRect().maxX(), fe->bounds().maxX());
    EXPECT_GE(fe->insertionPointRect().minX(), fe->bounds().minX());
    press(platform::HomeFunctionKey);
    EXPECT_EQ(fe->horizontalScrollOffset(), 0);
}

// Text in a right-to-left script reads from the right while it is typed: each character
// typed goes to the left of the one before, the start of the text is at the right, and a
// long text keeps the caret in sight at both ends.
TEST_F(TextFieldTest, RightToLeftTextShowsInItsOrderWhileTyped) {
    window->makeFirstResponder(field.get());
    const std::string word = "\u05E9\u05DC\u05D5\u05DD"; // four Hebrew letters
    type(word);
    EXPECT_EQ(field->stringValue(), word);
    TextView* fe = editor();
    ASSERT_NE(fe, nullptr);
    double previous = 1e9;
    for (std::size_t i = 0; i <= word.size(); i = platform::characterEnd(word, i)) {
        fe->setSelectedRange({i, 0});
        const double x = fe->insertionPointRect().minX();
        EXPECT_LT(x, previous) << "caret before character at " << i;
        previous = x;
        if (i == word.size())
            break;
    }
    // A click at the right end of the text puts the caret at its start.
    fe->setSelectedRange({0, 0});
    const double start = fe->insertionPointRect().minX();
    EXPECT_EQ(fe->characterIndexForPoint({start - 1, 5}), 0u);
    fe->setSelectedRange({word.size(), 0});

    // Many words: the caret stays in sight at the end and, after Home, at the start.
    std::string longer;
    for (int i = 0; i < 12; ++i)
        longer += " " + word;
    type(longer);
    for (const bool home : {false, true}) {
        if (home)
            press(platform::HomeFunctionKey);
        EXPECT_LE(fe->insertionPointRect().maxX(), fe->bounds().maxX()) << home;
        EXPECT_GE(fe->insertionPointRect().minX(), fe->bounds().minX()) << home;
    }
}

} // namespace
