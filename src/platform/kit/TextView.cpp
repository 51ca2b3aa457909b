/*
 * Implements the text view. It keeps its text as a UTF-8 string (plain_), rebuilds an attributed
 * copy from it, and computes the layout lazily. Keys, clicks and menu commands become caret moves
 * and edits. A key goes through commandForKeyEvent to a selector name; the delegate gets first
 * refusal in doCommandBySelector, and tryToPerform then hands the name to performMove,
 * performDeletion or performEditing. Every edit runs shouldChangeTextInRange, recordUndo,
 * replaceCharactersInRange and didChangeText in that order, so the delegate can veto it, undo
 * holds the text from before it, and notifications follow. Positions are byte offsets snapped to
 * user-perceived characters, and selection_ plus anchor_ record which end stays fixed while
 * extending.
 */
#include "platform/kit/TextView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/kit/Cursor.h"
#include "platform/kit/Event.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Decodes the code point starting at `i` (a lone or broken byte reads as itself).
char32_t codePointAt(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t end = characterEnd(s, i);
    // A sequence one byte long, whether ASCII or a stray byte, is returned unchanged.
    if (b < 0x80 || end - i == 1)
        return b;
    // Keeps the lead byte's payload bits for the UTF-8 length its high bits give (3 bits from
    // 0xF0, 4 from 0xE0, else 5), then the loop shifts in 6 bits per continuation byte. For
    // example, 0xC3 0xA9 gives (0xC3 & 0x1F) = 0x03, then (0x03 << 6) | (0xA9 & 0x3F) = 0xC0 |
    // 0x29 = 0xE9.
    char32_t c = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
    for (std::size_t k = i + 1; k < end; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    return c;
}

// Marks that belong to the character before them: combining marks of the common scripts,
// variation selectors, emoji skin tones, and the zero-width joiner (which also pulls in the
// character after it).
bool isExtending(char32_t c) {
    // clusterEnd and isCombiningMark both build on this list, so changing a range here changes
    // both cluster walking and what backspace removes.
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) ||
           (c >= 0x0591 && c <= 0x05C7 && c != 0x05BE && c != 0x05C0 && c != 0x05C3 &&
            c != 0x05C6) ||
           (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x0900 && c <= 0x0903) || (c >= 0x093A && c <= 0x094F && c != 0x093D) ||
           (c >= 0x0951 && c <= 0x0957) || (c >= 0x0962 && c <= 0x0963) || c == 0x0E31 ||
           (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E) ||
           (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || c == 0x200C ||
           c == 0x200D || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0x3099 && c <= 0x309A) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
           (c >= 0xE0100 && c <= 0xE01EF);
}

// clusterEnd joins two adjacent code points from this range into one flag cluster.
bool isRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// The end of the user-perceived character that starts at `i`.
std::size_t clusterEnd(std::string_view s, std::size_t i) {
    // An index at or past the end returns the end, so callers can step through the string without
    // their own bounds checks.
    const std::size_t n = s.size();
    if (i >= n)
        return n;
    const char32_t first = codePointAt(s, i);
    std::size_t j = characterEnd(s, i);
    // CR LF counts as one character, so the caret never stops between the two; no marks are
    // attached after it.
    if (first == '\r' && j < n && s[j] == '\n')
        return j + 1;
    // Only one pair is joined: with four indicators in a row, the first two form one cluster and
    // the next call starts at the third.
    if (isRegionalIndicator(first) && j < n && isRegionalIndicator(codePointAt(s, j)))
        j = characterEnd(s, j);
    // Takes in every following extending mark. For e + U+0301 + U+0301, j steps past both marks
    // and the cluster ends after the second.
    while (j < n) {
        const char32_t c = codePointAt(s, j);
        if (!isExtending(c))
            break;
        j = characterEnd(s, j);
        // After a zero-width joiner the next code point is taken whatever it is, and the loop goes
        // on with any marks after that; a joiner at the very end adds nothing more.
        if (c == 0x200D && j < n)
            j = characterEnd(s, j);
    }
    return j;
}

bool isWordCharacter(char32_t c) {
    // ASCII letters, digits, underscore and apostrophe count as word characters, so "don't" is one
    // word for double-click and Option-arrow.
    if (c < 0x80)
        return std::isalnum(static_cast<int>(c)) || c == '_' || c == '\'';
    // Every non-ASCII code point outside these ranges counts as part of a word, so accented
    // letters, ideographs and emoji all join words; the listed ranges act as separators.
    const bool space = c == 0xA0 || (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) ||
                       (c >= 0xFF00 && c <= 0xFF0F);
    return !space;
}

// Whether a key's characters are text to insert rather than a control or function key.
bool isTypedText(std::string_view characters) {
    // With no characters there is nothing to insert.
    if (characters.empty())
        return false;
    for (std::size_t i = 0; i < characters.size(); i = characterEnd(characters, i)) {
        const char32_t c = codePointAt(characters, i);
        // A single control character (below 0x20, or DEL 0x7F) or a code point in the range that
        // commandForKeyEvent turns into noop: rejects the whole string.
        if (c < 0x20 || c == 0x7F || (c >= 0xF700 && c <= 0xF8FF))
            return false;
    }
    return true;
}

// Command and Control are treated alike, so the edit shortcuts and the keyDown pass-through work
// with either one.
constexpr EventModifierFlags kShift = ShiftKeyMask;
constexpr EventModifierFlags kCommandOrControl = CommandKeyMask | ControlKeyMask;

// Accents and other marks that backspace takes off one at a time, leaving the letter.
bool isCombiningMark(char32_t c) {
    // Excludes 0x200C, 0x200D, 0xFE00–0xFE0F, 0x1F3FB–0x1F3FF and everything from 0xE0000 up.
    // Those stay with the character before them and are deleted together with it, while the
    // remaining marks are deleted alone.
    return isExtending(c) && c != 0x200C && c != 0x200D && !(c >= 0xFE00 && c <= 0xFE0F) &&
           !(c >= 0x1F3FB && c <= 0x1F3FF) && c < 0xE0000;
}

} // namespace

// The laid-out text, cached until invalidateLayout clears valid. Because it sits behind a pointer,
// const methods such as layoutIfNeeded can refill it.
struct TextView::Layout {
    TextLayout text;
    bool valid = false;
};

// Builds text_ at once, so the attributed copy matches plain_ even before the first setString.
TextView::TextView(const Rect& frame) : View(frame), layout_(std::make_unique<Layout>()) {
    rebuildStorage();
}

TextView::~TextView() = default;

const std::string& TextView::string() const {
    return plain_;
}

// Replacing the whole text asks no delegate and posts no change or selection notification. It puts
// the caret at the end, drops undo and redo history and resets horizontal scroll.
void TextView::setString(std::string text) {
    plain_ = std::move(text);
    rebuildStorage();
    selection_ = {plain_.size(), 0};
    anchor_ = plain_.size();
    undoStack_.clear();
    redoStack_.clear();
    lastEdit_ = EditKind::Other;
    scrollX_ = 0;
    scrollToInsertionPoint();
}

// Rebuilds text_ from plain_ plus the current font, color, alignment and wrap mode; each setter of
// one of these calls it.
void TextView::rebuildStorage() {
    TextAttributes attributes;
    attributes.font = font_;
    attributes.foregroundColor = textColor_;
    ParagraphStyle style;
    style.alignment = alignment_;
    style.lineBreakMode = wrapsLines_ ? LineBreakMode::ByWordWrapping : LineBreakMode::ByClipping;
    attributes.paragraphStyle = style;
    text_ = AttributedString(plain_, attributes);
    // Styled runs apply only while their string equals plain_ exactly. After any edit they no
    // longer match, and the text falls back to the base attributes until setStyledRuns is called
    // again.
    if (styledRuns_ && styledRuns_->string() == plain_) {
        for (const auto& run : styledRuns_->runs())
            text_.addAttributes(run.attributes, run.range);
    }
    invalidateLayout();
}

void TextView::setStyledRuns(AttributedString runs) {
    styledRuns_ = std::move(runs);
    rebuildStorage();
}

void TextView::invalidateLayout() {
    // The layout is rebuilt lazily at the next layoutIfNeeded, so a burst of setter calls costs a
    // single layout.
    layout_->valid = false;
    setNeedsDisplay(true);
}

void TextView::layoutIfNeeded() const {
    if (layout_->valid)
        return;
    // Wrapped text is laid out at the bounds width minus both side insets, at least 1; for
    // example, bounds 200 wide with inset 5 give 190. Unwrapped text is laid out with width 0.
    const double width = wrapsLines_ ? std::max(1.0, bounds().width() - 2 * inset_.width) : 0;
    layout_->text = TextLayout(text_, width);
    layout_->valid = true;
}

void TextView::setFont(const Font& font) {
    font_ = font;
    rebuildStorage();
}

void TextView::setTextColor(const Color& color) {
    textColor_ = color;
    rebuildStorage();
}

void TextView::setAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    rebuildStorage();
}

void TextView::setBackgroundColor(const Color& color) {
    backgroundColor_ = color;
    setNeedsDisplay(true);
}

void TextView::setDrawsBackground(bool flag) {
    drawsBackground_ = flag;
    setNeedsDisplay(true);
}

// The early return avoids a rebuild when nothing changes. Switching resets scrollX_, because
// scrollToInsertionPoint keeps wrapped text at scroll 0.
void TextView::setWrapsLines(bool flag) {
    if (wrapsLines_ == flag)
        return;
    wrapsLines_ = flag;
    scrollX_ = 0;
    rebuildStorage();
}

// Insets change only the layout width and origin, so the storage is kept.
void TextView::setTextContainerInset(Size inset) {
    inset_ = inset;
    invalidateLayout();
}

void TextView::setEditable(bool flag) {
    editable_ = flag;
    setNeedsDisplay(true);
}

void TextView::setSelectable(bool flag) {
    selectable_ = flag;
    setNeedsDisplay(true);
}

void TextView::setDelegate(TextViewDelegate* delegate) {
    delegate_ = delegate;
    // Each editing session asks textShouldBeginEditing again at its first change.
    beganEditing_ = false;
}

// A new size changes both the wrap width and the visible width, so the layout and the horizontal
// scroll are both redone.
void TextView::setFrameSize(Size size) {
    View::setFrameSize(size);
    invalidateLayout();
    scrollToInsertionPoint();
}

// Character boundaries: walk clusters from the start, which is cheap at the sizes a text
// field or a small text view holds and never lands inside a character.
std::size_t TextView::previousBoundary(std::size_t index) const {
    // Walks clusters from 0 and remembers the start of the last one that begins before index. For
    // "ab" + é (bytes a, b, 0xC3, 0xA9), index 4 and index 3 (inside é) both return 2.
    std::size_t last = 0;
    for (std::size_t i = 0; i < index && i < plain_.size();) {
        last = i;
        i = clusterEnd(plain_, i);
        if (i >= index)
            break;
    }
    // Index 0 has no previous character, so it stays 0.
    return index == 0 ? 0 : last;
}

// Returns the end of the cluster that contains index or starts at it, or the end of the text. In
// "ab" + é, index 2 and index 3 both give 4.
std::size_t TextView::nextBoundary(std::size_t index) const {
    std::size_t i = 0;
    while (i < plain_.size() && i <= index) {
        const std::size_t next = clusterEnd(plain_, i);
        if (next > index)
            return next;
        i = next;
    }
    return plain_.size();
}

// Two passes: first back over separators, then back over word characters, landing at the start of
// the previous word. In "one two " from 8, the first pass steps back over the trailing blank to 7,
// and the second pass steps back over "two" to 4.
std::size_t TextView::previousWordBoundary(std::size_t index) const {
    std::size_t i = index;
    while (i > 0) {
        const std::size_t p = previousBoundary(i);
        if (isWordCharacter(codePointAt(plain_, p)))
            break;
        i = p;
    }
    while (i > 0) {
        const std::size_t p = previousBoundary(i);
        if (!isWordCharacter(codePointAt(plain_, p)))
            break;
        i = p;
    }
    return i;
}

// Mirrors previousWordBoundary: skips separators, then word characters, stopping just past the
// next word. From 3 in "one two " it returns 7.
std::size_t TextView::nextWordBoundary(std::size_t index) const {
    std::size_t i = index;
    while (i < plain_.size() && !isWordCharacter(codePointAt(plain_, i)))
        i = clusterEnd(plain_, i);
    while (i < plain_.size() && isWordCharacter(codePointAt(plain_, i)))
        i = clusterEnd(plain_, i);
    return i;
}

// The hard line start is just after the previous '\n'. Searching from index - 1 makes a caret
// sitting right after a newline start the new line. When wrapping, the layout's hit at the far
// left of the caret's row gives the visual row start; the later of the two, capped at index, is
// used.
std::size_t TextView::lineStart(std::size_t index) const {
    std::size_t start = plain_.rfind('\n', index == 0 ? 0 : index - 1);
    start = (start == std::string::npos || index == 0) ? 0 : start + 1;
    if (wrapsLines_ && !plain_.empty()) {
        layoutIfNeeded();
        const Rect caret = layout_->text.caretRectForIndex(index);
        const std::size_t visual = layout_->text.characterIndexForPoint({-1e6, caret.midY()});
        start = std::max(start, std::min(visual, index));
    }
    return start;
}

// The hard end is the next '\n' at or after index. When wrapping, the layout's hit at the far
// right of the caret's row ends the visual row instead, if it comes first.
std::size_t TextView::lineEnd(std::size_t index) const {
    std::size_t end = plain_.find('\n', index);
    if (end == std::string::npos)
        end = plain_.size();
    if (wrapsLines_ && !plain_.empty()) {
        layoutIfNeeded();
        const Rect caret = layout_->text.caretRectForIndex(index);
        std::size_t visual = layout_->text.characterIndexForPoint({1e6, caret.midY()});
        // A wrapped line ends before the blank that broke it.
        if (visual < end && visual > index && plain_[visual - 1] == ' ')
            --visual;
        // Only a visual end at or after index is taken, so the result never lies before the caret.
        if (visual >= index)
            end = std::min(end, visual);
    }
    return end;
}

// Without wrapping, or with no text, up goes to 0 and down to the end, whatever newlines the text
// holds.
std::size_t TextView::verticalMove(std::size_t index, int direction) const {
    if (!wrapsLines_ || plain_.empty())
        return direction < 0 ? 0 : plain_.size();
    layoutIfNeeded();
    const Rect caret = layout_->text.caretRectForIndex(index);
    // Probes one point above or below the caret's row; a probe outside the used rect clamps to the
    // start or end of the text.
    const double y = direction < 0 ? caret.minY() - 1 : caret.maxY() + 1;
    const Rect used = layout_->text.usedRect();
    if (y < used.minY())
        return 0;
    if (y >= used.maxY())
        return plain_.size();
    // previousBoundary(nextBoundary(i)) snaps the layout's hit to the start of the cluster that
    // holds it, so the caret never lands inside a character.
    return previousBoundary(nextBoundary(layout_->text.characterIndexForPoint({caret.minX(), y})));
}

// Clamps both ends to the text, then widens them to cluster edges. The start becomes anchor_, so
// callers that extend a selection (moveTo) must put their anchor back afterwards.
void TextView::setSelectedRange(TextRange range) {
    std::size_t start = std::min(range.location, plain_.size());
    std::size_t end = std::min(range.end(), plain_.size());
    // Outwards to whole characters.
    if (start > 0 && start < plain_.size() && previousBoundary(nextBoundary(start)) != start)
        start = previousBoundary(start);
    if (end > 0 && end < plain_.size() && previousBoundary(nextBoundary(end)) != end)
        end = nextBoundary(end);
    // For example, {3,0} inside the two-byte é at 2..4 becomes {2,2}: the start drops to 2 and the
    // end rises to 4.
    const TextRange snapped{start, end - start};
    // Only a real change posts the selection notification; scrolling and redraw happen on every
    // call.
    const bool changed = snapped != selection_;
    selection_ = snapped;
    anchor_ = start;
    scrollToInsertionPoint();
    setNeedsDisplay(true);
    if (changed)
        postNotification(TextViewDidChangeSelectionNotification,
                         &TextViewDelegate::textViewDidChangeSelection);
}

void TextView::moveTo(std::size_t index, bool extend) {
    // Any caret move ends undo coalescing, so typing after a move starts a new undo step.
    lastEdit_ = EditKind::Other;
    index = std::min(index, plain_.size());
    if (!extend) {
        setSelectedRange({index, 0});
        return;
    }
    // Extending spans from the saved anchor to index in either direction, then restores anchor_,
    // which setSelectedRange reset to the range start. For example, anchor 5 and index 2 give
    // {2,3} with anchor_ still 5.
    const std::size_t anchor = anchor_;
    const TextRange range{std::min(anchor, index),
                          std::max(anchor, index) - std::min(anchor, index)};
    setSelectedRange(range);
    anchor_ = anchor;
}

// Only a field editor that has a delegate runs the end-of-editing handshake in
// resignFirstResponder and endEditingWithMovement.
bool TextView::isEditingSession() const {
    return isFieldEditor() && delegate_ != nullptr;
}

// Checks every user edit. Non-editable text refuses. Before the session's first change the
// delegate may refuse through textShouldBeginEditing, then it may veto this particular change. The
// begin-editing notification goes out once, only after both agree.
bool TextView::shouldChangeTextInRange(TextRange range, std::string_view replacement) {
    if (!editable_)
        return false;
    if (!beganEditing_ && delegate_ && !delegate_->textShouldBeginEditing(*this))
        return false;
    if (delegate_ && !delegate_->textViewShouldChangeTextInRange(*this, range, replacement))
        return false;
    if (!beganEditing_) {
        beganEditing_ = true;
        postNotification(TextDidBeginEditingNotification, &TextViewDelegate::textDidBeginEditing);
    }
    return true;
}

void TextView::didChangeText() {
    postNotification(TextDidChangeNotification, &TextViewDelegate::textDidChange);
}

// The raw replacement, with no checks, undo or notification; callers run shouldChangeTextInRange
// and recordUndo before it and didChangeText after it. The caret lands after the new text:
// replacing {2,3} with "xy" leaves it at 4.
void TextView::replaceCharactersInRange(TextRange range, std::string_view text) {
    const std::size_t start = std::min(range.location, plain_.size());
    const std::size_t end = std::min(range.end(), plain_.size());
    plain_.replace(start, end - start, text);
    rebuildStorage();
    const std::size_t caret = start + text.size();
    selection_ = {caret, 0};
    anchor_ = caret;
    scrollToInsertionPoint();
}

// Coalesces runs of one kind. A snapshot of the text before the edit is taken only when the kind
// differs from the last edit or is Other, so a run of typed characters undoes as one step.
void TextView::recordUndo(EditKind kind) {
    if (!allowsUndo_)
        return;
    if (kind == EditKind::Other || kind != lastEdit_) {
        undoStack_.push_back({plain_, selection_});
        // A long editing session keeps the last hundred steps.
        if (undoStack_.size() > 100)
            undoStack_.erase(undoStack_.begin());
    }
    // Any new edit clears redo, even one that was coalesced into the previous step.
    redoStack_.clear();
    lastEdit_ = kind;
}

bool TextView::insertText(std::string_view text) {
    // keep holds a strong reference while delegate callbacks run, so the view outlives a callback
    // that drops its other owners.
    auto keep = weak_from_this().lock();
    const TextRange range = selection_;
    if (!shouldChangeTextInRange(range, text))
        return false;
    // Only an insertion at an empty selection with no newline counts as typing. Replacing a
    // selection or inserting a newline starts its own undo step.
    const bool typing = range.length == 0 && text.find('\n') == std::string_view::npos;
    recordUndo(typing ? EditKind::Typing : EditKind::Other);
    replaceCharactersInRange(range, text);
    didChangeText();
    return true;
}

void TextView::deleteRange(TextRange range, EditKind kind) {
    // An empty range does nothing and never reaches the delegate.
    if (range.length == 0)
        return;
    auto keep = weak_from_this().lock();
    if (!shouldChangeTextInRange(range, {}))
        return;
    recordUndo(kind);
    replaceCharactersInRange(range, {});
    didChangeText();
}

// The delegate hears the notification first, through the given member function, then the default
// notification center posts it with this view as its object.
void TextView::postNotification(std::string_view name,
                                void (TextViewDelegate::*message)(const Notification&),
                                Value userInfo) {
    const Notification notification{std::string(name), this, std::move(userInfo)};
    if (delegate_)
        (delegate_->*message)(notification);
    NotificationCenter::defaultCenter().postNotification(notification);
}

// Reads the unmodified characters when present, so Shift or Option do not change which key is
// seen. Shift selects the AndModifySelection form of a move, and Command's line or document
// variant wins over Option's word variant. For example, Shift+Option+Left gives
// moveWordLeftAndModifySelection:.
std::optional<std::string> TextView::commandForKeyEvent(const Event& event) {
    const EventModifierFlags flags = event.modifierFlags();
    const bool shift = flags & kShift;
    const bool option = flags & AlternateKeyMask;
    const bool command = flags & CommandKeyMask;
    const char32_t c = firstCodePoint(event.charactersIgnoringModifiers().empty()
                                          ? event.characters()
                                          : event.charactersIgnoringModifiers());
    const auto select = [shift](std::string base) {
        return shift ? base + "AndModifySelection:" : base + ":";
    };
    switch (c) {
    case LeftArrowFunctionKey:
        return select(command ? "moveToBeginningOfLine" : option ? "moveWordLeft" : "moveLeft");
    case RightArrowFunctionKey:
        return select(command ? "moveToEndOfLine" : option ? "moveWordRight" : "moveRight");
    case UpArrowFunctionKey:
        return select(command ? "moveToBeginningOfDocument" : "moveUp");
    case DownArrowFunctionKey:
        return select(command ? "moveToEndOfDocument" : "moveDown");
    case HomeFunctionKey:
        return select(command ? "moveToBeginningOfDocument" : "moveToBeginningOfLine");
    case EndFunctionKey:
        return select(command ? "moveToEndOfDocument" : "moveToEndOfLine");
    case PageUpFunctionKey:
        return std::string(shift ? "pageUpAndModifySelection:" : "pageUp:");
    case PageDownFunctionKey:
        return std::string(shift ? "pageDownAndModifySelection:" : "pageDown:");
    case DeleteCharacter:
    case BackspaceCharacter:
        return std::string(command  ? "deleteToBeginningOfLine:"
                           : option ? "deleteWordBackward:"
                                    : "deleteBackward:");
    case DeleteFunctionKey:
        return std::string(option ? "deleteWordForward:" : "deleteForward:");
    case CarriageReturnCharacter:
    case NewlineCharacter:
    case EnterCharacter:
        if (option)
            return std::string("insertNewlineIgnoringFieldEditor:");
        if (flags & ControlKeyMask)
            return std::string("insertLineBreak:");
        return std::string("insertNewline:");
    case TabCharacter:
        if (option)
            return std::string("insertTabIgnoringFieldEditor:");
        return std::string(shift ? "insertBacktab:" : "insertTab:");
    case BackTabCharacter:
        return std::string("insertBacktab:");
    case EscapeCharacter:
        return std::string("cancelOperation:");
    default:
        break;
    }
    // Any other key in this range is swallowed as noop: rather than typed; nullopt below means the
    // key is text or belongs elsewhere.
    if (c >= 0xF700 && c <= 0xF8FF)
        return std::string("noop:");
    return std::nullopt;
}

void TextView::keyDown(const Event& event) {
    auto keep = weak_from_this().lock();
    if (auto command = commandForKeyEvent(event)) {
        // In a sheet or a modal dialog, Escape that the field's delegate does not take cancels
        // it, as its Cancel button would; so it does in a window whose Cancel button has Escape
        // for its key (an editor). Elsewhere it stays the field's: a search field in a window
        // closes its list and clears, and the window is not closed under the user's typing.
        if (*command == "cancelOperation:" && isFieldEditor() && window()) {
            // The delegate gets first refusal of Escape, as it does for every other command.
            if (delegate_ && delegate_->textViewDoCommandBySelector(*this, *command))
                return;
            if (window()->isSheet() || WindowServer::shared().modalWindow() == window()) {
                View::keyDown(event);
                return;
            }
            // Otherwise a window key equivalent bound to Escape handles it; failing that, the
            // view's own cancelOperation: does nothing.
            if (!window()->performKeyEquivalent(event))
                tryToPerform(*command, this);
            return;
        }
        // Every other command goes to the delegate first, then to tryToPerform.
        doCommandBySelector(*command);
        return;
    }
    // Keys held with Command or Control, and keys whose characters are not typed text, go to
    // View::keyDown instead of being inserted.
    if ((event.modifierFlags() & kCommandOrControl) || !isTypedText(event.characters())) {
        View::keyDown(event);
        return;
    }
    insertText(event.characters());
}

void TextView::doCommandBySelector(std::string_view selector) {
    auto keep = weak_from_this().lock();
    if (delegate_ && delegate_->textViewDoCommandBySelector(*this, selector))
        return;
    tryToPerform(selector, this);
}

// Only the first responder claims the edit shortcuts; non-key events, and views that are not
// focused, take View's path.
bool TextView::performKeyEquivalent(const Event& event) {
    if (event.type() != EventType::KeyDown || !window() || window()->firstResponder() != this)
        return View::performKeyEquivalent(event);
    const EventModifierFlags flags = event.modifierFlags();
    // Without Command or Control, or with Option, the key is not an edit shortcut here; returning
    // false leaves it to others.
    if (!(flags & kCommandOrControl) || (flags & AlternateKeyMask))
        return false;
    const std::string& keys = event.charactersIgnoringModifiers();
    // Only a single-byte key is considered, so a non-ASCII key never matches.
    if (keys.size() != 1)
        return false;
    const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(keys[0])));
    // Shift held, not a letter's case: with Caps Lock on, Ctrl+A still selects everything.
    const bool shift = (flags & kShift) != 0;
    // With Shift, only the redo is the field's: Ctrl+Shift+C and the like stay the menus' keys
    // (the View menu shows the Contacts tab's).
    if (shift && key != 'z')
        return false;
    std::string_view action;
    switch (key) {
    case 'a':
        action = "selectAll:";
        break;
    case 'c':
        action = "copy:";
        break;
    case 'x':
        action = "cut:";
        break;
    case 'v':
        action = "paste:";
        break;
    case 'z':
        action = shift ? "redo:" : "undo:";
        break;
    case 'y':
        action = "redo:";
        break;
    default:
        return false;
    }
    // Returns true whenever a shortcut matched, even if the action then does nothing (copy with no
    // selection), so the key does not go on to the menus.
    tryToPerform(action, this);
    return true;
}

// Works out where a plain move starts. With a selection, actions naming Left, Backward or Up start
// from its start and all others from its end, so with {2,3} moveLeft: uses 2 and moveRight: uses
// 5.
bool TextView::tryToPerform(std::string_view action, Object* sender) {
    const std::size_t caret = selection_.length
                                  ? (action.find("Left") != std::string_view::npos ||
                                             action.find("Backward") != std::string_view::npos ||
                                             action.find("Up") != std::string_view::npos
                                         ? selection_.location
                                         : selection_.end())
                                  : selection_.location;
    // The moving end of a selection being extended.
    const std::size_t head =
        selection_.location == anchor_ ? selection_.end() : selection_.location;
    // The handlers are tried in order and the first that knows the name acts; false means none of
    // them did.
    return performMove(action, caret, head) || performDeletion(action, caret) ||
           performEditing(action, sender);
}

// The caret's moves and the selection's extensions; false for any other action.
bool TextView::performMove(std::string_view action, std::size_t caret, std::size_t head) {
    // Plain left and right collapse a selection onto its start or end instead of stepping past it.
    // Extending moves start from head, so repeated presses grow or shrink from the moving end.
    // Page up and down go all the way to the document's ends.
    const auto move = [&](std::size_t to) { moveTo(to, false); };
    const auto extend = [&](std::size_t to) { moveTo(to, true); };
    if (action == "moveLeft:")
        move(selection_.length ? selection_.location : previousBoundary(caret));
    else if (action == "moveRight:")
        move(selection_.length ? selection_.end() : nextBoundary(caret));
    else if (action == "moveLeftAndModifySelection:" || action == "moveBackwardAndModifySelection:")
        extend(previousBoundary(head));
    else if (action == "moveRightAndModifySelection:" || action == "moveForwardAndModifySelection:")
        extend(nextBoundary(head));
    else if (action == "moveBackward:")
        move(selection_.length ? selection_.location : previousBoundary(caret));
    else if (action == "moveForward:")
        move(selection_.length ? selection_.end() : nextBoundary(caret));
    else if (action == "moveWordLeft:" || action == "moveWordBackward:")
        move(previousWordBoundary(caret));
    else if (action == "moveWordRight:" || action == "moveWordForward:")
        move(nextWordBoundary(caret));
    else if (action == "moveWordLeftAndModifySelection:")
        extend(previousWordBoundary(head));
    else if (action == "moveWordRightAndModifySelection:")
        extend(nextWordBoundary(head));
    else if (action == "moveUp:")
        move(verticalMove(caret, -1));
    else if (action == "moveDown:")
        move(verticalMove(caret, 1));
    else if (action == "moveUpAndModifySelection:")
        extend(verticalMove(head, -1));
    else if (action == "moveDownAndModifySelection:")
        extend(verticalMove(head, 1));
    else if (action == "moveToBeginningOfLine:" || action == "moveToBeginningOfParagraph:")
        move(lineStart(caret));
    else if (action == "moveToEndOfLine:" || action == "moveToEndOfParagraph:")
        move(lineEnd(caret));
    else if (action == "moveToBeginningOfLineAndModifySelection:")
        extend(lineStart(head));
    else if (action == "moveToEndOfLineAndModifySelection:")
        extend(lineEnd(head));
    else if (action == "moveToBeginningOfDocument:" || action == "pageUp:")
        move(0);
    else if (action == "moveToEndOfDocument:" || action == "pageDown:")
        move(plain_.size());
    else if (action == "moveToBeginningOfDocumentAndModifySelection:" ||
             action == "pageUpAndModifySelection:")
        extend(0);
    else if (action == "moveToEndOfDocumentAndModifySelection:" ||
             action == "pageDownAndModifySelection:")
        extend(plain_.size());
    else
        return false;
    return true;
}

// The deletions; false for any other action.
bool TextView::performDeletion(std::string_view action, std::size_t caret) {
    if (action == "deleteBackward:") {
        if (selection_.length)
            deleteRange(selection_);
        else if (caret > 0) {
            // Backspace removes a whole cluster, except that a trailing combining mark goes alone.
            // For e + U+0301 (0x65 0xCC 0x81) with the caret at 3, from is 0 and last is 1, a
            // combining mark, so only bytes 1..3 are deleted and the e stays.
            std::size_t from = previousBoundary(caret);
            const std::size_t last = characterStart(plain_, caret - 1);
            if (last > from && isCombiningMark(codePointAt(plain_, last)))
                from = last;
            // Backspace passes EditKind::Deleting, so successive backspaces coalesce into one undo
            // step.
            deleteRange({from, caret - from}, EditKind::Deleting);
        }
    } else if (action == "deleteForward:") {
        if (selection_.length)
            deleteRange(selection_);
        else
            deleteRange({caret, nextBoundary(caret) - caret});
    } else if (action == "deleteWordBackward:") {
        if (selection_.length)
            deleteRange(selection_);
        else {
            const std::size_t from = previousWordBoundary(caret);
            deleteRange({from, caret - from});
        }
    } else if (action == "deleteWordForward:") {
        if (selection_.length)
            deleteRange(selection_);
        else
            deleteRange({caret, nextWordBoundary(caret) - caret});
    } else if (action == "deleteToBeginningOfLine:") {
        if (selection_.length)
            deleteRange(selection_);
        else {
            const std::size_t from = lineStart(caret);
            deleteRange({from, caret - from});
        }
    } else if (action == "deleteToEndOfLine:" || action == "deleteToEndOfParagraph:") {
        // With a selection, only the selection is removed, as for every deletion here.
        const std::size_t to = lineEnd(caret);
        if (selection_.length)
            deleteRange(selection_);
        else
            deleteRange({caret, (to == caret ? nextBoundary(caret) : to) - caret});
    } else {
        return false;
    }
    return true;
}

// Insertions, the field editor's ends of editing and the edit menu's commands; false for any
// other action.
bool TextView::performEditing(std::string_view action, Object* sender) {
    // In a field editor, Return and Tab end editing and pass the movement to the delegate instead
    // of inserting. The IgnoringFieldEditor forms always insert.
    if (action == "insertNewline:") {
        if (isFieldEditor())
            endEditingWithMovement(ReturnTextMovement);
        else
            insertText("\n");
    } else if (action == "insertLineBreak:") {
        if (isFieldEditor())
            endEditingWithMovement(ReturnTextMovement);
        else
            insertText("\n");
    } else if (action == "insertTab:") {
        if (isFieldEditor())
            endEditingWithMovement(TabTextMovement);
        else if (!isEditable() && window())
            // Text that takes no typing hands Tab on, as a field does.
            window()->selectKeyViewFollowingView(this);
        else
            insertText("\t");
    } else if (action == "insertBacktab:") {
        // Backtab never inserts: outside a field editor it moves focus back when there is a
        // window.
        if (isFieldEditor())
            endEditingWithMovement(BacktabTextMovement);
        else if (window())
            window()->selectKeyViewPrecedingView(this);
    } else if (action == "insertNewlineIgnoringFieldEditor:") {
        insertText("\n");
    } else if (action == "insertTabIgnoringFieldEditor:") {
        insertText("\t");
    } else if (action == "cancelOperation:" || action == "noop:") {
        // Nothing to complete or cancel in a plain text view.
    } else if (action == "selectAll:") {
        selectAll(sender);
    } else if (action == "copy:") {
        copy(sender);
    } else if (action == "cut:") {
        cut(sender);
    } else if (action == "paste:") {
        paste(sender);
    } else if (action == "undo:") {
        undo(sender);
    } else if (action == "redo:") {
        redo(sender);
    } else {
        return false;
    }
    return true;
}

// Kept in step by hand with the names that performMove, performDeletion and performEditing accept.
bool TextView::respondsToAction(std::string_view action) const {
    static constexpr std::string_view known[] = {"moveLeft:",
                                                 "moveRight:",
                                                 "moveUp:",
                                                 "moveDown:",
                                                 "moveBackward:",
                                                 "moveForward:",
                                                 "moveWordLeft:",
                                                 "moveWordRight:",
                                                 "moveWordBackward:",
                                                 "moveWordForward:",
                                                 "moveLeftAndModifySelection:",
                                                 "moveRightAndModifySelection:",
                                                 "moveUpAndModifySelection:",
                                                 "moveDownAndModifySelection:",
                                                 "moveBackwardAndModifySelection:",
                                                 "moveForwardAndModifySelection:",
                                                 "moveWordLeftAndModifySelection:",
                                                 "moveWordRightAndModifySelection:",
                                                 "moveToBeginningOfLine:",
                                                 "moveToEndOfLine:",
                                                 "moveToBeginningOfParagraph:",
                                                 "moveToEndOfParagraph:",
                                                 "moveToBeginningOfLineAndModifySelection:",
                                                 "moveToEndOfLineAndModifySelection:",
                                                 "moveToBeginningOfDocument:",
                                                 "moveToEndOfDocument:",
                                                 "moveToBeginningOfDocumentAndModifySelection:",
                                                 "moveToEndOfDocumentAndModifySelection:",
                                                 "pageUp:",
                                                 "pageDown:",
                                                 "pageUpAndModifySelection:",
                                                 "pageDownAndModifySelection:",
                                                 "deleteBackward:",
                                                 "deleteForward:",
                                                 "deleteWordBackward:",
                                                 "deleteWordForward:",
                                                 "deleteToBeginningOfLine:",
                                                 "deleteToEndOfLine:",
                                                 "deleteToEndOfParagraph:",
                                                 "insertNewline:",
                                                 "insertLineBreak:",
                                                 "insertTab:",
                                                 "insertBacktab:",
                                                 "insertNewlineIgnoringFieldEditor:",
                                                 "insertTabIgnoringFieldEditor:",
                                                 "cancelOperation:",
                                                 "noop:",
                                                 "selectAll:",
                                                 "copy:",
                                                 "cut:",
                                                 "paste:",
                                                 "undo:",
                                                 "redo:"};
    return std::find(std::begin(known), std::end(known), action) != std::end(known);
}

// Cut, paste, undo and redo also need the view to be editable, and paste needs a string on the
// general pasteboard; nullopt means this view has no answer for the item.
std::optional<bool> TextView::validateMenuItem(MenuItem& item) {
    const std::string& action = item.action();
    if (action == "copy:")
        return selection_.length > 0;
    if (action == "cut:")
        return selection_.length > 0 && editable_;
    if (action == "paste:")
        return editable_ && Pasteboard::generalPasteboard().availableTypeFromArray(
                                {std::string(PasteboardTypeString)}) != std::nullopt;
    if (action == "undo:")
        return editable_ && canUndo();
    if (action == "redo:")
        return editable_ && canRedo();
    if (action == "selectAll:")
        return isSelectable() && !plain_.empty();
    return std::nullopt;
}

void TextView::selectAll(Object* /*sender*/) {
    if (!isSelectable())
        return;
    // Selecting all also ends undo coalescing.
    lastEdit_ = EditKind::Other;
    setSelectedRange({0, plain_.size()});
}

void TextView::copy(Object* /*sender*/) {
    if (selection_.length == 0)
        return;
    // Writes the selected bytes as they stand, a UTF-8 substring of plain_.
    Pasteboard::generalPasteboard().writeString(
        std::string_view(plain_).substr(selection_.location, selection_.length));
}

void TextView::cut(Object* sender) {
    if (selection_.length == 0 || !editable_)
        return;
    // The range is saved before copy. Deleting through deleteRange lets the delegate veto; after a
    // veto the text is on the pasteboard but still in place.
    const TextRange range = selection_;
    copy(sender);
    deleteRange(range);
}

void TextView::paste(Object* /*sender*/) {
    if (!editable_)
        return;
    auto text = Pasteboard::generalPasteboard().stringForType(PasteboardTypeString);
    if (!text)
        return;
    // A field holds one line: pasted line breaks become blanks.
    if (isFieldEditor() && !wrapsLines_)
        std::replace_if(
            text->begin(), text->end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    // Resetting lastEdit_ before and after keeps a paste from joining the previous typing step and
    // keeps later typing from joining the paste.
    lastEdit_ = EditKind::Other;
    insertText(*text);
    lastEdit_ = EditKind::Other;
}

// Pushes the current state onto redo and restores the last snapshot without asking
// shouldChangeTextInRange. The selection returns to what it was before that edit, and a change
// notification follows.
void TextView::undo(Object* /*sender*/) {
    if (undoStack_.empty() || !editable_)
        return;
    auto keep = weak_from_this().lock();
    redoStack_.push_back({plain_, selection_});
    const Snapshot snapshot = std::move(undoStack_.back());
    undoStack_.pop_back();
    plain_ = snapshot.text;
    rebuildStorage();
    lastEdit_ = EditKind::Other;
    setSelectedRange(snapshot.selection);
    didChangeText();
}

// The reverse of undo; the caret is placed at the end of the recorded selection rather than
// restoring the range.
void TextView::redo(Object* /*sender*/) {
    if (redoStack_.empty() || !editable_)
        return;
    auto keep = weak_from_this().lock();
    undoStack_.push_back({plain_, selection_});
    const Snapshot snapshot = std::move(redoStack_.back());
    redoStack_.pop_back();
    plain_ = snapshot.text;
    rebuildStorage();
    lastEdit_ = EditKind::Other;
    setSelectedRange({snapshot.selection.end(), 0});
    didChangeText();
}

// A fresh menu is built for each right click. Every item except the separator targets this view,
// whose validateMenuItem answers for all four actions.
std::shared_ptr<Menu> TextView::menuForEvent(const Event& /*event*/) {
    auto menu = std::make_shared<Menu>("Text");
    menu->addItemWithTitle("Cut", "cut:", "");
    menu->addItemWithTitle("Copy", "copy:", "");
    menu->addItemWithTitle("Paste", "paste:", "");
    menu->addItem(MenuItem::separatorItem());
    menu->addItemWithTitle("Select All", "selectAll:", "");
    for (const auto& item : menu->itemArray())
        if (!item->isSeparatorItem())
            item->setTarget(this);
    return menu;
}

void TextView::rightMouseDown(const Event& event) {
    auto keep = weak_from_this().lock();
    if (auto menu = menuForEvent(event))
        Menu::popUpContextMenu(menu, event, this);
}

// Layout coordinates map to view coordinates by this offset: the inset, minus horizontal scroll.
// There is no vertical scroll.
Point TextView::layoutOrigin() const {
    return {inset_.width - scrollX_, inset_.height};
}

std::size_t TextView::characterIndexForPoint(Point point) const {
    if (plain_.empty())
        return 0;
    layoutIfNeeded();
    const Point origin = layoutOrigin();
    const Rect used = layout_->text.usedRect();
    // Clamps y half a point inside the used rect, so clicks above or below the text hit its first
    // or last row.
    const double y = std::clamp(point.y - origin.y, used.minY() + 0.5, used.maxY() - 0.5);
    const std::size_t index = layout_->text.characterIndexForPoint({point.x - origin.x, y});
    // Round to the nearer edge of the cluster the point is in.
    const std::size_t before = previousBoundary(nextBoundary(index));
    return before == index ? index : nextBoundary(before) == index ? index : before;
}

// Empty text has no layout to ask, so the caret is placed by alignment: left at 0, centered at
// half the width rounded down, right at width - 1. With a selection that extends forward from its
// anchor, the caret is at the selection's end, otherwise at its start.
Rect TextView::insertionPointRect() const {
    layoutIfNeeded();
    const Point origin = layoutOrigin();
    const double lineHeight = std::ceil(font_.defaultLineHeightForFont());
    Rect caret;
    if (plain_.empty()) {
        const double width = bounds().width() - 2 * inset_.width;
        double x = 0;
        if (alignment_ == TextAlignment::Center)
            x = std::floor(width / 2);
        else if (alignment_ == TextAlignment::Right)
            x = width - 1;
        caret = {x, 0, 1, lineHeight};
    } else {
        caret = layout_->text.caretRectForIndex(selection_.location == anchor_ && selection_.length
                                                    ? selection_.end()
                                                    : selection_.location);
        caret.size.width = 1;
        // A caret rect of zero height from the layout gets the font's line height.
        if (caret.height() <= 0)
            caret.size.height = lineHeight;
    }
    return caret.offsetBy(origin.x, origin.y);
}

Rect TextView::usedRect() const {
    layoutIfNeeded();
    Rect used = layout_->text.usedRect();
    const double lineHeight = font_.defaultLineHeightForFont();
    // At least one line tall, so empty text still reports a line's height.
    if (used.height() < lineHeight)
        used.size.height = lineHeight;
    return used;
}

void TextView::scrollToInsertionPoint() {
    if (wrapsLines_) {
        scrollX_ = 0;
        return;
    }
    layoutIfNeeded();
    const double visible = bounds().width() - 2 * inset_.width;
    if (visible <= 0)
        return;
    const double textWidth = plain_.empty() ? 0 : layout_->text.usedRect().maxX();
    // insertionPointRect already subtracts scrollX_ and adds the inset; undoing both gives the
    // caret's x in layout coordinates.
    const Rect caret = insertionPointRect().offsetBy(scrollX_ - inset_.width, 0);
    // Scrolls only as far as needed. With 100 visible, scrollX_ 0 and the caret at x 150, 150 >
    // 99, so scrollX_ becomes 51; a caret left of scrollX_ scrolls to the caret itself.
    if (caret.minX() - scrollX_ > visible - 1)
        scrollX_ = caret.minX() - visible + 1;
    else if (caret.minX() < scrollX_)
        scrollX_ = caret.minX();
    // Never scrolls below 0, nor past the point where the text's right end plus one caret width
    // meets the right edge.
    scrollX_ = std::clamp(scrollX_, 0.0, std::max(0.0, textWidth + 1 - visible));
    setNeedsDisplay(true);
}

void TextView::mouseDown(const Event& event) {
    if (!isSelectable())
        return;
    auto keep = weak_from_this().lock();
    // A click takes focus first when the view accepts it. A triple click selects the line (the
    // visual row when wrapping), a double click the word or single non-word character under the
    // point, and a single click places the caret, extending from the anchor with Shift.
    if (window() && window()->firstResponder() != this && acceptsFirstResponder())
        window()->makeFirstResponder(this);
    lastEdit_ = EditKind::Other;
    const Point p = convertPointFromView(event.locationInWindow(), nullptr);
    const std::size_t index = characterIndexForPoint(p);
    if (event.clickCount() >= 3) {
        setSelectedRange({lineStart(index), lineEnd(index) - lineStart(index)});
        return;
    }
    if (event.clickCount() == 2) {
        std::size_t start = index;
        std::size_t end = index;
        if (index < plain_.size() && isWordCharacter(codePointAt(plain_, index))) {
            // nextBoundary comes first so the clicked character counts as part of the word.
            // Starting from index 4 on the t of "one two" would skip back over the blank and
            // select from 0.
            start = previousWordBoundary(nextBoundary(index));
            end = nextWordBoundary(index);
        } else if (index < plain_.size()) {
            end = nextBoundary(index);
        }
        setSelectedRange({start, end - start});
        return;
    }
    moveTo(index, (event.modifierFlags() & kShift) != 0);
}

void TextView::mouseDragged(const Event& event) {
    if (!isSelectable())
        return;
    const Point p = convertPointFromView(event.locationInWindow(), nullptr);
    // Dragging extends from anchor_, which the mouseDown that began the drag set.
    moveTo(characterIndexForPoint(p), true);
}

void TextView::mouseUp(const Event& /*event*/) {}

bool TextView::becomeFirstResponder() {
    // Redraws so the caret and the focused selection color appear.
    setNeedsDisplay(true);
    return true;
}

bool TextView::resignFirstResponder() {
    auto keep = weak_from_this().lock();
    // The delegate can refuse to let editing end, which keeps focus here. Otherwise the
    // end-of-editing notification carries OtherTextMovement, since no key moved focus.
    if (isEditingSession()) {
        if (!delegate_->textShouldEndEditing(*this))
            return false;
        Value info;
        info.setObject(TextMovementKey, Value(OtherTextMovement));
        postNotification(TextDidEndEditingNotification, &TextViewDelegate::textDidEndEditing,
                         std::move(info));
    }
    lastEdit_ = EditKind::Other;
    setNeedsDisplay(true);
    return true;
}

// The same handshake as resigning, carrying the Return, Tab or Backtab movement for the delegate.
// It returns false when there is no session or the delegate refuses, and it changes no focus
// itself.
bool TextView::endEditingWithMovement(int movement) {
    auto keep = weak_from_this().lock();
    if (!isEditingSession())
        return false;
    if (!delegate_->textShouldEndEditing(*this))
        return false;
    Value info;
    info.setObject(TextMovementKey, Value(movement));
    postNotification(TextDidEndEditingNotification, &TextViewDelegate::textDidEndEditing,
                     std::move(info));
    return true;
}

void TextView::resetCursorRects() {
    // The I-beam cursor is shown only over selectable text.
    if (isSelectable())
        addCursorRect(bounds(), Cursor::IBeamCursor());
}

// Drawing order: background over the full bounds, then selection, text and caret, all inside a
// clip that keeps the side insets clear.
void TextView::drawRect(const Rect& /*dirtyRect*/) {
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!context)
        return;
    if (drawsBackground_) {
        context->setFillColor(backgroundColor_);
        context->fillRect(bounds());
    }
    layoutIfNeeded();
    const Point origin = layoutOrigin();
    GraphicsStateSaver saver;
    // Clips only horizontally, so scrolled text never draws into the side insets.
    context->clipToRect(bounds().insetBy(inset_.width, 0));
    const bool focused = window() && window()->firstResponder() == this;
    if (selection_.length > 0 && isSelectable()) {
        // The selection is filled one code point at a time from the layout's rects; a view without
        // focus uses the secondary selection color.
        context->setFillColor(focused ? selectionColor_ : Color::secondarySelectedControlColor());
        for (std::size_t i = selection_.location; i < selection_.end();
             i = characterEnd(plain_, i)) {
            Rect box = layout_->text.rectForCharacterAtIndex(i);
            // A selected newline gets a box 4 wide so the selected line break stays visible.
            if (plain_[i] == '\n')
                box.size.width = 4;
            context->fillRect(box.offsetBy(origin.x, origin.y));
        }
    }
    layout_->text.drawAtTopLeft(origin);
    // The caret is drawn only when the view has focus, is editable and has an empty selection;
    // nothing here makes it blink.
    if (focused && selection_.length == 0 && editable_) {
        context->setFillColor(insertionPointColor_);
        context->fillRect(insertionPointRect());
    }
}

std::string TextView::description() const {
    // Appends the text in quotes to View's description.
    return View::description() + " \"" + plain_ + "\"";
}

} // namespace platform
