/*
 * Implements the base cell: it holds an object value (optionally with attributed text), a state,
 * enabled and highlighted flags, a border or bezel and text attributes, and draws either an image
 * or text inside a control's frame. Most setters store the value and then ask the owning control
 * view to redraw through redrawControl. Two free helpers serve cells in general: matching a
 * key-down event against a key equivalent, and placing a scaled, aligned image in a frame. Mouse
 * tracking runs trackMouse's loop, which calls startTrackingAt, then continueTracking per move,
 * then stopTracking. Editing puts a field editor into the control view as a subview, and
 * endEditing takes it out again.
 */
#include "platform/kit/Cell.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Control.h"
#include "platform/kit/Event.h"
#include "platform/kit/TextView.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace platform {

namespace {

// A function-local static, so action() can hand out a reference that outlives the call.
const std::string& emptyString() {
    static const std::string empty;
    return empty;
}

// Lowercases byte by byte; the cast to unsigned char keeps bytes above 127 from reaching
// std::tolower as negative values, which it does not accept.
std::string lowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

// Only a key-down event and a non-empty key can match, and only Shift, Control, Alternate and
// Command are compared; any other bits in the mask or the event are ignored. Example: key "S" with
// mask Command expects Command plus Shift, so Command-Shift-s matches and Command-s does not.
bool keyEquivalentMatchesEvent(std::string_view key, unsigned modifierMask, const Event& event) {
    if (key.empty() || event.type() != EventType::KeyDown)
        return false;
    constexpr EventModifierFlags relevant =
        ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask;
    EventModifierFlags expected = modifierMask & relevant;
    // A single upper-case letter implies Shift: key "A" with an empty mask expects exactly
    // ShiftKeyMask.
    if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0])))
        expected |= ShiftKeyMask;
    // Uses the characters ignoring modifiers, falling back to the plain characters only when that
    // string is empty.
    std::string typed = event.charactersIgnoringModifiers();
    if (typed.empty())
        typed = event.characters();
    // Shift is the Shift key's alone: a letter in upper case because Caps Lock is on is still
    // the key without Shift.
    EventModifierFlags flags = event.modifierFlags() & relevant;
    // A sign or digit is the character itself, with whatever Shift the layout needs to type
    // it ("?" on most layouts, "1" on some): the event carries the character Shift made.
    if (key.size() == 1 && std::isgraph(static_cast<unsigned char>(key[0])) &&
        !std::isalpha(static_cast<unsigned char>(key[0]))) {
        // Shift is dropped on both sides, so key "?" matches whether or not the event had Shift
        // and whether or not the mask asked for it.
        flags &= ~ShiftKeyMask;
        expected &= ~ShiftKeyMask;
    }
    // Case-insensitive once the flags agree: typed "a" matches key "A".
    return flags == expected && lowerAscii(typed) == lowerAscii(key);
}

// Scales the image by `scaling`, then places it in `frame` by `alignment`, with top and bottom
// read according to `flipped`.
Rect rectForImageInFrame(Size imageSize, const Rect& frame, ImageScaling scaling,
                         ImageAlignment alignment, bool flipped) {
    Size size = imageSize;
    // A zero or negative side gives an empty rectangle at the frame's origin, which also keeps the
    // division for `fit` away from zero.
    if (imageSize.width <= 0 || imageSize.height <= 0)
        return {frame.origin, ZeroSize};
    // The largest factor that keeps both sides inside the frame: a 200x100 image in a 100x100
    // frame gives min(0.5, 1) = 0.5.
    const double fit = std::min(frame.width() / imageSize.width, frame.height() / imageSize.height);
    switch (scaling) {
    case ImageScaling::AxesIndependently:
        size = frame.size;
        break;
    case ImageScaling::ProportionallyUpOrDown:
        size = {imageSize.width * fit, imageSize.height * fit};
        break;
    // Only shrinks: with fit 0.5 the 200x100 image becomes 100x50; with fit above 1 it keeps its
    // natural size.
    case ImageScaling::ProportionallyDown:
        if (fit < 1)
            size = {imageSize.width * fit, imageSize.height * fit};
        break;
    // Keeps the natural size even when it is larger than the frame; centring then places it partly
    // outside.
    case ImageScaling::None:
        break;
    }
    // Centred unless the alignment says otherwise: the 100x50 image in a 100x100 frame at 0,0
    // lands at x 0, y 25.
    double x = frame.minX() + (frame.width() - size.width) / 2;
    double y = frame.minY() + (frame.height() - size.height) / 2;
    // In a flipped view y grows downward, so the top edge is minY; otherwise the image's top sits
    // at maxY.
    const double top = flipped ? frame.minY() : frame.maxY() - size.height;
    const double bottom = flipped ? frame.maxY() - size.height : frame.minY();
    switch (alignment) {
    case ImageAlignment::Center:
        break;
    case ImageAlignment::Top:
        y = top;
        break;
    case ImageAlignment::TopLeft:
        y = top;
        x = frame.minX();
        break;
    case ImageAlignment::TopRight:
        y = top;
        x = frame.maxX() - size.width;
        break;
    case ImageAlignment::Left:
        x = frame.minX();
        break;
    case ImageAlignment::Bottom:
        y = bottom;
        break;
    case ImageAlignment::BottomLeft:
        y = bottom;
        x = frame.minX();
        break;
    case ImageAlignment::BottomRight:
        y = bottom;
        x = frame.maxX() - size.width;
        break;
    case ImageAlignment::Right:
        x = frame.maxX() - size.width;
        break;
    }
    return {x, y, size.width, size.height};
}

Cell::Cell() = default;

Cell::Cell(std::string text) : objectValue_(std::move(text)) {}

// An image cell gets the Image type together with its image.
Cell::Cell(std::shared_ptr<Image> image) : type_(CellType::Image), image_(std::move(image)) {}

Cell::~Cell() = default;

Cell::Cell(const Cell& other) = default;

std::shared_ptr<Cell> Cell::copy() const {
    return std::make_shared<Cell>(*this);
}

// The cell redraws through its own control view; a cell without one changes without a redraw.
void Cell::redrawControl() {
    if (controlView_)
        controlView_->setNeedsDisplay(true);
}

void Cell::setType(CellType type) {
    if (type_ == type)
        return;
    type_ = type;
    // Switching to Text with a null value stores an empty string, so stringValue and drawing have
    // text to work on.
    if (type == CellType::Text && objectValue_.isNull())
        objectValue_ = Value(std::string());
    redrawControl();
}

void Cell::setObjectValue(Value value) {
    // The same plain value again changes nothing on screen.
    if (!attributedValue_ && objectValue_ == value)
        return;
    // Dropping the attributed value makes stringValue and attributedStringValue follow the new
    // plain value.
    objectValue_ = std::move(value);
    attributedValue_.reset();
    redrawControl();
}

std::string Cell::stringValue() const {
    // An attributed value, when set, takes precedence over the object value.
    if (attributedValue_)
        return attributedValue_->string();
    return objectValue_.stringValue();
}

void Cell::setStringValue(std::string value) {
    setObjectValue(Value(std::move(value)));
}

TextAttributes Cell::textAttributes() const {
    TextAttributes attributes;
    attributes.font = font_;
    // Disabled cells draw their text in the disabled control colour.
    attributes.foregroundColor =
        enabled_ ? Color::controlTextColor() : Color::disabledControlTextColor();
    ParagraphStyle style;
    style.alignment = alignment_;
    style.lineBreakMode = lineBreakMode_;
    // A cell that does not wrap keeps its text on one line.
    if (!wraps_ && (lineBreakMode_ == LineBreakMode::ByWordWrapping ||
                    lineBreakMode_ == LineBreakMode::ByCharWrapping))
        style.lineBreakMode = LineBreakMode::ByClipping;
    attributes.paragraphStyle = style;
    return attributes;
}

AttributedString Cell::attributedStringValue() const {
    if (attributedValue_)
        return *attributedValue_;
    // Without an attributed value, one is built afresh from stringValue and textAttributes on each
    // call.
    return AttributedString(stringValue(), textAttributes());
}

void Cell::setAttributedStringValue(AttributedString value) {
    // Mirrors the plain string into the object value; unlike setObjectValue, this always redraws,
    // even for equal input.
    objectValue_ = Value(value.string());
    attributedValue_ = std::move(value);
    redrawControl();
}

void Cell::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    redrawControl();
}

void Cell::setState(CellStateValue state) {
    // Any value other than Off or Mixed becomes On, and Mixed becomes On when mixed state is not
    // allowed; for example 5 becomes On. An unchanged state skips the redraw.
    if (state == MixedState && !allowsMixedState_)
        state = OnState;
    else if (state != MixedState && state != OffState)
        state = OnState;
    if (state_ == state)
        return;
    state_ = state;
    redrawControl();
}

// Cycles Off to On, On to Mixed when allowed, otherwise On to Off; Mixed goes to Off.
CellStateValue Cell::nextState() const {
    if (state_ == OffState)
        return OnState;
    if (state_ == OnState && allowsMixedState_)
        return MixedState;
    return OffState;
}

void Cell::setEnabled(bool flag) {
    if (enabled_ == flag)
        return;
    enabled_ = flag;
    redrawControl();
}

void Cell::setHighlighted(bool flag) {
    if (highlighted_ == flag)
        return;
    highlighted_ = flag;
    redrawControl();
}

void Cell::highlight(bool flag, const Rect& /*cellFrame*/, View* controlView) {
    setHighlighted(flag);
    // Also marks the view passed in, which need not be the cell's own control view.
    if (controlView)
        controlView->setNeedsDisplay(true);
}

void Cell::setEditable(bool flag) {
    editable_ = flag;
    redrawControl();
}

void Cell::setSelectable(bool flag) {
    selectable_ = flag;
    redrawControl();
}

void Cell::setBordered(bool flag) {
    bordered_ = flag;
    // Border and bezel exclude each other: turning one on clears the other, while turning one off
    // leaves the other as it is.
    if (flag)
        bezeled_ = false;
    redrawControl();
}

void Cell::setBezeled(bool flag) {
    bezeled_ = flag;
    if (flag)
        bordered_ = false;
    redrawControl();
}

bool Cell::acceptsFirstResponder() const {
    // Only an enabled, selectable cell that does not refuse first responder accepts it.
    return !refusesFirstResponder_ && enabled_ && isSelectable();
}

void Cell::setAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    redrawControl();
}

void Cell::setFont(const Font& font) {
    font_ = font;
    redrawControl();
}

void Cell::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    redrawControl();
}

const std::string& Cell::action() const {
    // The base cell has no action and answers an empty string.
    return emptyString();
}

// A bezel takes 2 points on each side and a border 1: a 100x20 bezeled bounds gives 96x16.
Rect Cell::drawingRectForBounds(const Rect& bounds) const {
    if (bezeled_)
        return bounds.insetBy(2, 2);
    if (bordered_)
        return bounds.insetBy(1, 1);
    return bounds;
}

Rect Cell::titleRectForBounds(const Rect& bounds) const {
    const Rect drawing = drawingRectForBounds(bounds);
    // Text cells lose 2 more points on the left and right; cellSizeForBounds adds the matching 4
    // to text widths.
    return type_ == CellType::Text ? drawing.insetBy(2, 0) : drawing;
}

Rect Cell::imageRectForBounds(const Rect& bounds) const {
    const Rect drawing = drawingRectForBounds(bounds);
    if (!image_)
        return drawing;
    return rectForImageInFrame(image_->size(), drawing, ImageScaling::ProportionallyDown);
}

Size Cell::cellSize() const {
    // Measures against 10000x10000 bounds, so wrapping text has practically unlimited width.
    return cellSizeForBounds({0, 0, 1e4, 1e4});
}

// Example: non-wrapping text measuring 50.3x14.2 in a bezeled cell gives content ceil(50.3)+4 = 55
// by ceil(14.2) = 15, then 59x19 with the bezel. Wrapping text is measured at the bounds width
// minus 4. Types other than Image and Text have no content size.
Size Cell::cellSizeForBounds(const Rect& bounds) const {
    Size content;
    if (type_ == CellType::Image) {
        if (image_)
            content = image_->size();
    } else if (type_ == CellType::Text) {
        const AttributedString text = attributedStringValue();
        if (wraps_) {
            const Rect used = text.boundingRectWithSize({bounds.width() - 4, 0});
            content = {std::ceil(used.width()) + 4, std::ceil(used.height())};
        } else {
            const Size size = text.size();
            content = {std::ceil(size.width) + 4, std::ceil(size.height)};
        }
        if (text.empty())
            content.height = std::ceil(font_.defaultLineHeightForFont());
    }
    const double border = bezeled_ ? 2 : bordered_ ? 1 : 0;
    return {content.width + 2 * border, content.height + 2 * border};
}

void Cell::drawWithFrame(const Rect& cellFrame, View* controlView) {
    GraphicsContext* context = GraphicsContext::currentContext();
    if (context && (bezeled_ || bordered_)) {
        // The saver keeps the frame colour from leaking into later drawing; bezels draw in grey
        // 0.55, borders in black.
        GraphicsStateSaver saver;
        context->setFillColor(bezeled_ ? Color::colorWithCalibratedWhite(0.55, 1)
                                       : Color::blackColor());
        FrameRect(cellFrame);
    }
    drawInteriorWithFrame(cellFrame, controlView);
}

void Cell::drawInteriorWithFrame(const Rect& cellFrame, View* controlView) {
    if (type_ == CellType::Image) {
        if (!image_)
            return;
        const bool flipped = controlView && controlView->isFlipped();
        const Rect r =
            rectForImageInFrame(image_->size(), drawingRectForBounds(cellFrame),
                                ImageScaling::ProportionallyDown, ImageAlignment::Center, flipped);
        // A disabled image cell draws at half opacity.
        image_->drawInRect(r, ZeroRect, CompositingOperation::SourceOver, enabled_ ? 1.0 : 0.5,
                           true);
        return;
    }
    if (type_ != CellType::Text)
        return;
    // While a field editor shows the text, the cell leaves it to the editor.
    if (auto* control = dynamic_cast<Control*>(controlView); control && control->currentEditor())
        return;
    attributedStringValue().drawInRect(titleRectForBounds(cellFrame));
}

CellHitResult Cell::hitTestForEvent(const Event& event, const Rect& cellFrame, View* controlView) {
    if (!controlView)
        return CellHitNone;
    // The event's window point is converted into the control view's coordinates before testing it
    // against cellFrame.
    const Point p = controlView->convertPointFromView(event.locationInWindow(), nullptr);
    if (!controlView->mouseInRect(p, cellFrame))
        return CellHitNone;
    CellHitResult result = CellHitContentArea;
    // An editable or selectable cell adds the editable-text-area flag to the content hit.
    if (isEditable() || isSelectable())
        result |= CellHitEditableTextArea;
    return result;
}

// The base cell always starts tracking; overrides can refuse and make trackMouse answer false at
// once.
bool Cell::startTrackingAt(Point /*startPoint*/, View* /*controlView*/) {
    return true;
}

bool Cell::continueTracking(Point /*lastPoint*/, Point /*currentPoint*/, View* /*controlView*/) {
    return true;
}

void Cell::stopTracking(Point /*lastPoint*/, Point /*stopPoint*/, View* /*controlView*/,
                        bool /*mouseIsUp*/) {}

// Answers true only when the mouse goes up inside cellFrame. Without untilMouseUp, leaving the
// frame ends tracking with false. The highlight follows whether the pointer is inside. A missing
// event ends the loop with false and without stopTracking.
bool Cell::trackMouse(const Event& event, const Rect& cellFrame, View* controlView,
                      bool untilMouseUp) {
    if (!controlView)
        return false;
    // Holds a strong reference to the view for the whole loop, so it outlives the loop even if its
    // owners let it go during tracking.
    auto keep = controlView->weak_from_this().lock();
    Point last = pointInView(event, *controlView);
    if (!startTrackingAt(last, controlView))
        return false;
    for (;;) {
        auto next = nextEventForTracking(LeftMouseUpMask | LeftMouseDraggedMask);
        if (!next)
            return false;
        const Point p = pointInView(*next, *controlView);
        const bool inside = controlView->mouseInRect(p, cellFrame);
        if (next->type() == EventType::LeftMouseUp) {
            stopTracking(last, p, controlView, true);
            return inside;
        }
        if (!inside && !untilMouseUp) {
            stopTracking(last, p, controlView, false);
            return false;
        }
        highlight(inside, cellFrame, controlView);
        if (!continueTracking(last, p, controlView)) {
            stopTracking(last, p, controlView, false);
            return false;
        }
        last = p;
    }
}

// Matches the editor to the cell: same font, alignment and wrapping, no background and no inset,
// so the edited text lines up with the text the cell draws.
TextView& Cell::setUpFieldEditorAttributes(TextView& editor) {
    editor.setFont(font_);
    editor.setAlignment(alignment_);
    editor.setTextColor(enabled_ ? Color::textColor() : Color::disabledControlTextColor());
    editor.setDrawsBackground(false);
    editor.setWrapsLines(wraps_);
    editor.setEditable(isEditable());
    editor.setSelectable(isSelectable());
    editor.setTextContainerInset({0, 0});
    return editor;
}

void Cell::editWithFrame(const Rect& frame, View* controlView, TextView& editor,
                         TextViewDelegate* delegate, const Event* event) {
    // Starts with a caret at the end (selection start at the string's length, length 0); a
    // mouse-down is then passed on so the click can move the caret.
    selectWithFrame(frame, controlView, editor, delegate, stringValue().size(), 0);
    if (event && event->type() == EventType::LeftMouseDown)
        editor.mouseDown(*event);
}

void Cell::selectWithFrame(const Rect& frame, View* controlView, TextView& editor,
                           TextViewDelegate* delegate, std::size_t selectionStart,
                           std::size_t selectionLength) {
    if (!controlView)
        return;
    setUpFieldEditorAttributes(editor);
    editor.setString(stringValue());
    editor.setFieldEditor(true);
    editor.setFrame(titleRectForBounds(frame));
    editor.setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    // The editor is moved into the control view only when it is not already there; adding takes a
    // shared pointer, hence shared_from_this.
    if (editor.superview() != controlView) {
        editor.removeFromSuperview();
        if (auto shared = std::static_pointer_cast<View>(editor.shared_from_this()))
            controlView->addSubview(shared);
    }
    editor.setDelegate(delegate);
    editor.setSelectedRange({selectionStart, selectionLength});
    if (Window* window = controlView->window())
        window->makeFirstResponder(&editor);
    controlView->setNeedsDisplay(true);
}

void Cell::endEditing(TextView& editor) {
    // Keeps the editor alive while it is removed from its superview, which may hold its last
    // owning reference. The delegate is cleared before removal, and the text is cleared after it.
    auto keep = editor.weak_from_this().lock();
    View* controlView = editor.superview();
    editor.setDelegate(nullptr);
    editor.removeFromSuperview();
    editor.setString({});
    if (controlView)
        controlView->setNeedsDisplay(true);
}

} // namespace platform
