/*
 * A text field with optional image buttons at its left and right, an optional rounded bezel it
 * draws itself, a placeholder or item string drawn over an empty field, and an optional pull-down
 * menu. Each button has an active and an inactive set of normal, hover and pressed images.
 * chooseImage picks one image for the button's state and scales a copy to the frame, and the area
 * methods place it. drawRect and the mouse methods use those same areas, so drawing and hit
 * testing agree. A release over the right button sends its active or inactive action, by default
 * clear or showMenu on the field itself through tryToPerform. Focus, text and key events are
 * passed on to _myDelegate.
 */
#include "widgets/QXTextField.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Application.h"
#include "platform/kit/Control.h"
#include "platform/kit/Event.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButtonCell.h"
#include "platform/kit/TrackingArea.h"
#include "platform/kit/Window.h"
#include "support/MenuExtensions.h"
#include "support/TextExtensions.h"
#include "widgets/QXTextFieldCell.h"

#include <algorithm>
#include <cmath>
#include <string>

using platform::AttributedString;
using platform::Color;
using platform::Image;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// A side button's look, kept in _leftButtonState and _rightButtonState, which chooseImage uses to
// pick the hover or pressed image.
constexpr int kNormal = 0;
constexpr int kHover = 1;
constexpr int kPressed = 2;

// The size an image of `size` is drawn at in a frame `height` high: images taller than the
// frame less 4 points shrink to that height, keeping their proportions.
Size cappedSize(Size size, double height) {
    // Example: in a 22-point frame the limit is 18, so a 36×24 image becomes 27×18. An image of
    // zero height is returned unchanged rather than divided by.
    const double limit = std::max(0.0, height - 4);
    if (size.height <= limit || size.height <= 0)
        return size;
    return {size.width * limit / size.height, limit};
}

// Takes an image out of the name cache, as the button sets do with images they let go of.
void unregister(std::shared_ptr<Image>& image) {
    if (image && !image->name().empty())
        image->setName("");
    image.reset();
}

bool isRoundedBezel(const platform::TextFieldCell* cell) {
    // A null cell counts as not rounded.
    return cell && cell->bezelStyle() == platform::TextFieldBezelStyle::Rounded;
}

} // namespace

QXTextField::QXTextField(const Rect& frame) : TextField(frame) {
    // The cell of every field of this class, set up as the platform field's own.
    auto cell = std::make_shared<QXTextFieldCell>();
    cell->setEditable(true);
    cell->setSelectable(true);
    cell->setBezeled(true);
    cell->setDrawsBackground(true);
    setCell(std::move(cell));
    // The right button's two actions default to the field's own clear and showMenu, which
    // tryToPerform and respondsToAction handle.
    _rbaTarget = this;
    _rbaAction = "clear";
    _rbiTarget = this;
    _rbiAction = "showMenu";
}

QXTextField::~QXTextField() {
    // All twelve images leave the name cache before the field lets them go.
    for (auto* image : {&_rbaN, &_rbaH, &_rbaP, &_rbiN, &_rbiH, &_rbiP, &_lbaN, &_lbaH, &_lbaP,
                        &_lbiN, &_lbiH, &_lbiP})
        unregister(*image);
    if (_rbTrackingArea)
        removeTrackingArea(_rbTrackingArea.get());
    _rbTrackingArea.reset();
    _placeholder.reset();
    _popUpCell.reset();
}

std::type_index QXTextField::cellClass() {
    return typeid(QXTextFieldCell);
}

// Returns the field to its defaults: no button images, both buttons normal, no right-button
// tracking area, the default right-button actions, no placeholder or menu, and no rounded bezel.
void QXTextField::initialize() {
    TextField::initialize();
    _rbaN = _rbaH = _rbaP = _rbiN = _rbiH = _rbiP = nullptr;
    _lbaN = _lbaH = _lbaP = _lbiN = _lbiH = _lbiP = nullptr;
    _rightButtonState = kNormal;
    _leftButtonState = kNormal;
    if (_rbTrackingArea)
        removeTrackingArea(_rbTrackingArea.get());
    _rbTrackingArea.reset();
    _rbaTarget = this;
    _rbaAction = "clear";
    _rbiTarget = this;
    _rbiAction = "showMenu";
    _releaseKeyOnCancel = false;
    _placeholder.reset();
    _popUpCell.reset();
    _activePlaceholder = true;
    _placeholderAlignment = 0;
    _radius = 0;
}

void QXTextField::awake() {
    TextField::awake();
    initialize();
    // The definition made a plain cell; ours takes over the settings that matter.
    const std::shared_ptr<platform::Cell> old = sharedCell();
    auto cell = std::make_shared<QXTextFieldCell>(old->stringValue());
    cell->setType(platform::CellType::Text);
    cell->setEnabled(old->isEnabled());
    cell->setEditable(old->isEditable());
    cell->setBezeled(old->isBezeled());
    cell->setSelectable(old->isSelectable());
    cell->setLineBreakMode(old->lineBreakMode());
    cell->setAlignment(old->alignment());
    cell->setSendsActionOnEndEditing(old->sendsActionOnEndEditing());
    cell->setScrollable(old->isScrollable());
    cell->setState(old->state());
    cell->setTarget(old->target());
    cell->setAction(old->action());
    cell->setFont(old->font());
    // The platform keeps a control's tag in its cell; a new cell must not lose it.
    cell->setTag(old->tag());
    // An old cell that is not a text-field cell leaves the placeholder text empty. The placeholder
    // below is drawn in the field's font, italic and grey.
    std::string placeholderText;
    if (const auto* oldText = dynamic_cast<const platform::TextFieldCell*>(old.get())) {
        cell->setBezelStyle(oldText->bezelStyle());
        cell->setBackgroundColor(oldText->backgroundColor());
        cell->setDrawsBackground(oldText->drawsBackground());
        placeholderText = oldText->placeholderString();
    }
    setCell(std::move(cell));
    _hasValue = false;
    platform::TextAttributes attributes;
    attributes.font = font().fontWithItalic(true);
    attributes.foregroundColor = Color::grayColor();
    _placeholder = AttributedString(std::move(placeholderText), attributes);
}

void QXTextField::loadImageSet(std::shared_ptr<Image>& n, std::shared_ptr<Image>& h,
                               std::shared_ptr<Image>& p, std::string_view base) {
    unregister(n);
    unregister(h);
    unregister(p);
    // Example: base "search" loads search_n, search_h and search_p when search_n exists. Otherwise
    // it loads plain "search" as the normal image, and hover and pressed stay empty for
    // chooseImage to fall back from.
    const std::string name(base);
    n = Image::imageNamed(name + "_n");
    if (n) {
        h = Image::imageNamed(name + "_h");
        p = Image::imageNamed(name + "_p");
    } else {
        n = Image::imageNamed(name);
    }
    setNeedsDisplay(true);
}

void QXTextField::setActiveRightButtonNamed(std::string_view base) {
    loadImageSet(_rbaN, _rbaH, _rbaP, base);
    // The right button's tracking area is sized from its image, so it is rebuilt; the left button
    // has no tracking area to update.
    updateTrackingAreas();
}

void QXTextField::setInactiveRightButtonNamed(std::string_view base) {
    loadImageSet(_rbiN, _rbiH, _rbiP, base);
    updateTrackingAreas();
}

void QXTextField::setActiveLeftButtonNamed(std::string_view base) {
    loadImageSet(_lbaN, _lbaH, _lbaP, base);
}

void QXTextField::setInactiveLeftButtonNamed(std::string_view base) {
    loadImageSet(_lbiN, _lbiH, _lbiP, base);
}

void QXTextField::setActiveRightButtonTarget(platform::ActionTarget* target, std::string action) {
    _rbaTarget = target;
    _rbaAction = std::move(action);
}

void QXTextField::setInactiveRightButtonTarget(platform::ActionTarget* target, std::string action) {
    _rbiTarget = target;
    _rbiAction = std::move(action);
}

void QXTextField::setUsesMenu(bool flag) {
    // Turning the menu off drops the pop-up cell, after which showMenu does nothing; turning it on
    // creates the cell only once.
    if (!flag) {
        _popUpCell.reset();
        return;
    }
    if (_popUpCell)
        return;
    _popUpCell = std::make_shared<platform::PopUpButtonCell>(std::string(), true);
    _popUpCell->setPreferredEdge(platform::RectEdge::MaxY);
}

void QXTextField::setRadius(float radius) {
    _radius = radius;
    setNeedsDisplay(true);
}

void QXTextField::setPlaceholderString(std::optional<AttributedString> placeholder) {
    _placeholder = std::move(placeholder);
    setNeedsDisplay(true);
}

void QXTextField::setItemString(std::optional<AttributedString> itemString) {
    _itemString = std::move(itemString);
    setNeedsDisplay(true);
}

void QXTextField::setShowActivePlaceholder(bool flag) {
    _activePlaceholder = flag;
    setNeedsDisplay(true);
}

void QXTextField::setPlaceholderAlignment(int alignment) {
    _placeholderAlignment = alignment;
    setNeedsDisplay(true);
}

void QXTextField::setStringValue(std::string value) {
    // _hasValue chooses the left button's image set, the active set when there is text.
    _hasValue = !value.empty();
    TextField::setStringValue(std::move(value));
    setNeedsDisplay(true);
}

void QXTextField::clear() {
    // Holds the field through the delegate call below.
    auto keep = weak_from_this().lock();
    _itemString.reset();
    setStringValue(std::string());
    selectText(this);
    if (_myDelegate)
        _myDelegate->clearPressed();
    // Set false again after the delegate has run.
    _hasValue = false;
    setNeedsDisplay(true);
}

void QXTextField::showMenu() {
    if (!_popUpCell)
        return;
    auto keep = weak_from_this().lock();
    // The local copy keeps the pop-up cell alive for the whole call, even if the delegate turns
    // the menu off meanwhile.
    auto cell = _popUpCell;
    // A fresh menu is built on every call, filled by the delegate and popped up from the field's
    // bounds.
    auto menu = std::make_shared<platform::Menu>();
    // A pull-down's first item is its title, which the menu does not show.
    menu->addItem(
        std::make_shared<platform::MenuItem>(std::string(), std::string(), std::string()));
    if (_myDelegate)
        _myDelegate->dropDownMenuWillShowMenu(*this, *menu);
    cell->setMenu(menu);
    cell->performClickWithFrame(bounds(), this);
    setNeedsDisplay(true);
}

void QXTextField::tidyup() {
    // Closes the pop-up's menu at once when one has been set.
    if (_popUpCell && _popUpCell->menu())
        OrvantaExtensions::abruptClose(*_popUpCell->menu());
}

double QXTextField::buttonOffset() const {
    // Unbezeled fields keep their buttons 1 point from the edge, rounded bezels 3 points and other
    // bezels 2.
    if (!cell()->isBezeled())
        return 1;
    return isRoundedBezel(textFieldCell()) ? 3 : 2;
}

double QXTextField::textSpacing() const {
    if (!cell()->isBezeled())
        return 2;
    // The negative spacing lets a rounded field's text area reach 6 points into the width its
    // button images take. Other fields keep 2 points between text and image.
    return isRoundedBezel(textFieldCell()) ? -6 : 2;
}

std::shared_ptr<Image> QXTextField::chooseImage(const Rect& frame, bool active, bool needsBoth,
                                                int state, const ImageSet& activeSet,
                                                const ImageSet& inactiveSet) const {
    // With needsBoth, as the right button asks, the image appears only when both sets have a
    // normal image; the left button needs only the set asked for.
    if (needsBoth && (!activeSet.normal || !inactiveSet.normal))
        return nullptr;
    std::shared_ptr<Image> chosen = active ? activeSet.normal : inactiveSet.normal;
    if (!chosen)
        return nullptr;
    // A variant comes from the active set when active and present, else from the inactive set,
    // else the normal image. For example, active hover with only an inactive hover image yields
    // the inactive hover image.
    const auto variant = [&](const std::shared_ptr<Image>& fromActive,
                             const std::shared_ptr<Image>& fromInactive) {
        if (active && fromActive)
            return fromActive;
        return fromInactive ? fromInactive : chosen;
    };
    if (state == kHover)
        chosen = variant(activeSet.hover, inactiveSet.hover);
    else if (state == kPressed)
        chosen = variant(activeSet.pressed, inactiveSet.pressed);
    // The stored image is never resized: the caller gets its own copy.
    auto copy = chosen->copy();
    const Size size = copy->size();
    const Size capped = cappedSize(size, frame.height());
    if (capped != size)
        copy->setSize(capped);
    return copy;
}

std::shared_ptr<Image> QXTextField::getRightImageForFrame(const Rect& frame, bool active) const {
    return chooseImage(frame, active, true, _rightButtonState, {_rbaN, _rbaH, _rbaP},
                       {_rbiN, _rbiH, _rbiP});
}

std::shared_ptr<Image> QXTextField::getLeftImageForFrame(const Rect& frame, bool active) const {
    return chooseImage(frame, active, false, _leftButtonState, {_lbaN, _lbaH, _lbaP},
                       {_lbiN, _lbiH, _lbiP});
}

Rect QXTextField::rightButtonAreaForFrame(const Rect& frame) const {
    // Falls back to the inactive image when there is no active one, so the area is found whichever
    // image is drawn.
    auto image = getRightImageForFrame(frame, true);
    if (!image)
        image = getRightImageForFrame(frame, false);
    if (!image)
        return {};
    const Size s = image->size();
    // Example: a 200×22 frame at the origin, a 16×16 image and an offset of 2 give {182, 3, 16,
    // 16}. The button is right-aligned and centred vertically, with the top gap rounded up.
    return {frame.minX() + frame.width() - s.width - buttonOffset(),
            frame.minY() + std::ceil((frame.height() - s.height) * 0.5), s.width, s.height};
}

Rect QXTextField::leftButtonAreaForFrame(const Rect& frame) const {
    const auto image = getLeftImageForFrame(frame, _hasValue);
    if (!image)
        return {};
    const Size s = image->size();
    // The left button is placed from x = buttonOffset() rather than frame.minX, and its image
    // follows _hasValue.
    return {buttonOffset(), frame.minY() + std::ceil((frame.height() - s.height) * 0.5), s.width,
            s.height};
}

Rect QXTextField::textAreaForFrame(const Rect& frame) const {
    Rect area = frame;
    const double spacing = textSpacing();
    // Each side image takes its width plus the spacing off the text area. Example: a 200-point
    // frame with a 16-point right image leaves 182 points at spacing 2, or 190 on a rounded field
    // where the spacing is -6.
    auto right = getRightImageForFrame(frame, true);
    if (!right)
        right = getRightImageForFrame(frame, false);
    if (right)
        area.size.width -= right->size().width + spacing;
    auto left = getLeftImageForFrame(frame, true);
    if (!left)
        left = getLeftImageForFrame(frame, false);
    if (left) {
        area.size.width -= left->size().width + spacing;
        area.origin.x += left->size().width + spacing;
    }
    // A rounded bezel takes _radius more points off the left.
    if (_radius > 0) {
        area.size.width -= _radius;
        area.origin.x += _radius;
    }
    return area;
}

void QXTextField::setKeyboardFocusRingNeedsDisplayInRect(const Rect& rect) {
    // Redraws from the field's left edge to 30 points beyond the given rectangle's width.
    Rect wider = rect;
    wider.origin.x = 0;
    wider.size.width += 30;
    setNeedsDisplayInRect(wider);
}

void QXTextField::drawRect(const Rect& dirtyRect) {
    const Rect b = bounds();
    const double r = _radius;
    platform::GraphicsContext* context = platform::GraphicsContext::currentContext();
    platform::TextView* editor = currentEditor();
    const bool appActive = platform::Application::sharedApplication().isActive();
    // With no radius the platform field draws itself; the rounded bezel below is drawn only when
    // there is a graphics context.
    if (r <= 0) {
        TextField::drawRect(dirtyRect);
    } else if (context) {
        // An active app with an enabled field gets the darker border, 0.5 to 0.6 white, against
        // 0.7 to 0.8 otherwise.
        const bool lit = appActive && isEnabled();
        const double a = lit ? 0.5 : 0.7;
        const double bLevel = lit ? 0.6 : 0.8;
        const auto border = platform::BezierPath::bezierPathWithRoundedRect(
            Rect(0, 0, b.width(), b.height()), r + 1, r + 1);
        // The border gradient fills the whole rounded bounds. A 10-point light grey band and then
        // the white body, both inset by about a point, are painted over it, leaving the gradient
        // showing only at the edge.
        platform::Gradient(Color::colorWithCalibratedWhite(a, 1),
                           Color::colorWithCalibratedWhite(bLevel, 1))
            .drawInBezierPath(border, 90);
        context->setFillColor(Color::colorWithCalibratedWhite(0.88, 1));
        context->fillPath(platform::BezierPath::bezierPathWithRoundedRect(
            Rect(1.2, 1.2, b.width() - 2, 10), r, r));
        context->setFillColor(Color::whiteColor());
        context->fillPath(platform::BezierPath::bezierPathWithRoundedRect(
            Rect(1, 2, b.width() - 2, b.height() - 3), r, r));
        platform::Window* window = this->window();
        // The ring is drawn only while this field's editor has the keyboard in the active app.
        if (editor && window && window->firstResponder() == editor && appActive) {
            // A view draws only inside its bounds here, so the ring goes just inside the edge.
            platform::GraphicsStateSaver saver;
            platform::DrawFocusRing(platform::BezierPath::bezierPathWithRoundedRect(
                Rect(0, 0, b.width(), b.height()).insetBy(3, 3), std::max(0.0, r - 2),
                std::max(0.0, r - 2)));
        } else if (!editor) {
            // While editing, the editor shows the text; drawing it here too would double it.
            const Rect t = textAreaForFrame(b);
            attributedStringValue().drawInRect(Rect(t.minX() + 3.5, 3, t.width() - 5, t.height()));
        }
    }
    // The right image follows rightButtonActive() and the left one follows _hasValue. Both are
    // drawn over the bezel and text, and the placeholder goes on top of them.
    if (auto right = getRightImageForFrame(b, rightButtonActive()))
        right->drawInRect(rightButtonAreaForFrame(b), Rect(),
                          platform::CompositingOperation::SourceAtop, 1.0, true);
    if (auto left = getLeftImageForFrame(b, _hasValue)) {
        left->setFlipped(isFlipped());
        left->drawInRect(leftButtonAreaForFrame(b), Rect(),
                         platform::CompositingOperation::SourceAtop, 1.0);
    }
    drawPlaceholderAndItemString(b);
}

void QXTextField::drawPlaceholderAndItemString(const Rect& b) {
    const Rect right = rightButtonAreaForFrame(b);
    const Rect left = leftButtonAreaForFrame(b);
    const Rect text = textAreaForFrame(b);
    // Example: with no left button the left area is empty at x = 0, so x0 is 2.
    const double x0 = left.minX() + left.width() + 2;
    // Without a right button the space runs to the field's own right end.
    const double width =
        right.isEmpty() ? b.width() - buttonOffset() - x0 : right.minX() - right.width() - x0;
    // Centred on the placeholder; an item string shown without one is centred on itself.
    const AttributedString* centred =
        _placeholder ? &*_placeholder : (_itemString ? &*_itemString : nullptr);
    const double height = centred ? centred->size().height : 0;
    // Centred in the text area's height, shifted by one point.
    const double y = (text.height() - height) * 0.5 + 1;
    if (!_itemString) {
        // The placeholder shows only over an empty field and, while editing, only when
        // _activePlaceholder is set.
        if (_placeholder && !_hasValue && (!currentEditor() || _activePlaceholder)) {
            const double w = _placeholder->size().width;
            double x = x0;
            // Alignment 1 puts the placeholder against the right end of the room, 0 centres it,
            // and any other value starts it at x0.
            if (_placeholderAlignment == 1)
                x = x0 + width - w;
            else if (_placeholderAlignment == 0)
                x = x0 + (width - w) * 0.5;
            // Wider than the room: it starts where typed text starts, never under the caret,
            // and is cut only where it would run under the right button (or past the end).
            const double from = std::max(x, x0);
            const double end = right.isEmpty() ? b.width() - buttonOffset() : right.minX() - 2;
            AttributedString shown = *_placeholder;
            platform::TextAttributes cut;
            // Keeps the first character's paragraph style and changes only its line break mode to
            // tail truncation.
            cut.paragraphStyle = shown.empty()
                                     ? platform::ParagraphStyle{}
                                     : shown.attributesAtIndex(0).effectiveParagraphStyle();
            cut.paragraphStyle->lineBreakMode = platform::LineBreakMode::ByTruncatingTail;
            shown.addAttributes(cut, {0, shown.length()});
            shown.drawInRect(Rect(from, y, std::max(0.0, end - from), height));
        }
        return;
    }
    // The item string shows only while the field has no text; it is cut to the room's width and
    // drawn 12 points in from x0.
    if (!_hasValue) {
        const AttributedString shown =
            OrvantaExtensions::truncateForWidth(*_itemString, static_cast<int>(width));
        shown.drawInRect(Rect(x0 + 12, y, width, text.height()));
    }
}

bool QXTextField::pointInArea(const platform::Event& event, const Rect& area) const {
    // An empty area, which a missing button gives, is never hit.
    return !area.isEmpty() && mouseInRect(platform::pointInView(event, *this), area);
}

void QXTextField::updateTrackingAreas() {
    // The area is rebuilt on each call and left out when there is no right image, so enter and
    // exit events follow the right button's current area only.
    TextField::updateTrackingAreas();
    if (_rbTrackingArea) {
        removeTrackingArea(_rbTrackingArea.get());
        _rbTrackingArea.reset();
    }
    const Rect b = bounds();
    if (!getRightImageForFrame(b, true) && !getRightImageForFrame(b, false))
        return;
    _rbTrackingArea = std::make_shared<platform::TrackingArea>(
        rightButtonAreaForFrame(b),
        platform::TrackingMouseEnteredAndExited | platform::TrackingActiveInActiveApp, this);
    addTrackingArea(_rbTrackingArea);
}

void QXTextField::mouseEntered(const platform::Event& event) {
    const Point p = platform::pointInView(event, *this);
    // Which button turns to hover depends on the half of the field the pointer is in.
    if (p.x < bounds().width() / 2)
        _leftButtonState = kHover;
    else
        _rightButtonState = kHover;
    setNeedsDisplay(true);
}

void QXTextField::mouseExited(const platform::Event& event) {
    const Point p = platform::pointInView(event, *this);
    int& state = p.x < bounds().width() / 2 ? _leftButtonState : _rightButtonState;
    // A pressed button keeps its pressed look until mouseUp.
    if (state != kPressed)
        state = kNormal;
    setNeedsDisplay(true);
}

void QXTextField::mouseDown(const platform::Event& event) {
    // Presses outside both buttons return without a redraw; no press is passed on to the platform
    // field.
    const Rect b = bounds();
    if (pointInArea(event, rightButtonAreaForFrame(b)))
        _rightButtonState = kPressed;
    else if (pointInArea(event, leftButtonAreaForFrame(b)))
        _leftButtonState = kPressed;
    else
        return;
    setNeedsDisplay(true);
}

void QXTextField::mouseDragged(const platform::Event& /*event*/) {
    // Presses go to the buttons, never to the editor, so neither do the drags that follow.
}

void QXTextField::mouseUp(const platform::Event& event) {
    auto keep = weak_from_this().lock();
    // A disabled field only redraws, with no state change and no action.
    if (isEnabled()) {
        _rightButtonState = kNormal;
        _leftButtonState = kNormal;
        const Rect b = bounds();
        if (pointInArea(event, rightButtonAreaForFrame(b))) {
            _rightButtonState = kHover;
            // The action is sent only when the right image exists for a field showing text or an
            // item string.
            const bool showsActive = !stringValue().empty() || _itemString.has_value();
            if (getRightImageForFrame(b, showsActive)) {
                const bool active = rightButtonActive();
                // Target and action follow rightButtonActive(), and the action runs only when its
                // target says it responds to it.
                platform::ActionTarget* target = active ? _rbaTarget : _rbiTarget;
                const std::string action = active ? _rbaAction : _rbiAction;
                if (target && target->respondsToAction(action))
                    target->tryToPerform(action, nullptr);
            }
        } else if (pointInArea(event, leftButtonAreaForFrame(b))) {
            _leftButtonState = kHover;
        }
    }
    setNeedsDisplay(true);
}

bool QXTextField::acceptsFirstResponder() const {
    // While its editor is active, the field itself declines to take focus.
    if (currentEditor())
        return false;
    return TextField::acceptsFirstResponder();
}

bool QXTextField::becomeFirstResponder() {
    auto keep = weak_from_this().lock();
    // The delegate hears of the focus before the platform field takes it.
    if (_myDelegate)
        _myDelegate->textFieldGotFocus(*this);
    return TextField::becomeFirstResponder();
}

bool QXTextField::resignFirstResponder() {
    if (_myDelegate)
        _myDelegate->textFieldLostFocus(*this);
    return TextField::resignFirstResponder();
}

void QXTextField::textDidChange(const platform::Notification& notification) {
    // Recomputed from the text on each edit.
    _hasValue = !stringValue().empty();
    // The side buttons switch between their active and inactive images.
    setNeedsDisplay(true);
    if (_myDelegate)
        _myDelegate->textDidChange(notification);
}

void QXTextField::textDidEndEditing(const platform::Notification& notification) {
    auto keep = weak_from_this().lock();
    // The editor stood in for the field while it had the keyboard; its session ending is the
    // field losing the focus.
    if (_myDelegate)
        _myDelegate->textFieldLostFocus(*this);
    TextField::textDidEndEditing(notification);
}

void QXTextField::sendActionToTargetIfAnswered() {
    // Sends the field's own action only with a target, a non-empty action and a target that
    // responds to it; the result is ignored.
    platform::ActionTarget* target = this->target();
    const std::string act = action();
    if (target && !act.empty() && target->respondsToAction(act))
        target->tryToPerform(act, nullptr);
}

bool QXTextField::textViewDoCommandBySelector(platform::TextView& textView,
                                              std::string_view selector) {
    auto keep = weak_from_this().lock();
    // A delegate that performed the command has done it: the editor must not do it again.
    if (_myDelegate && _myDelegate->controlTextViewDoCommandBySelector(*this, textView, selector))
        return true;
    // Return and line breaks send the field's action and are consumed, so no newline reaches the
    // text.
    if (selector == "insertNewline:" || selector == "insertLineBreak:") {
        sendActionToTargetIfAnswered();
        return true;
    }
    if (selector == "cancelOperation:") {
        // Cancel clears the field. With _releaseKeyOnCancel set, focus moves to the superview, or
        // to no view if the superview refuses it.
        clear();
        if (_releaseKeyOnCancel)
            if (platform::Window* window = this->window())
                if (!window->makeFirstResponder(superview()))
                    window->makeFirstResponder(nullptr);
        return true;
    }
    return false;
}

std::optional<bool> QXTextField::keyPressed(const platform::Event& event) {
    auto keep = weak_from_this().lock();
    // Any key removes a shown item string.
    if (_itemString) {
        _itemString.reset();
        setNeedsDisplay(true);
    }
    // The answer is never nullopt: with no delegate, or a delegate that answers nullopt, it is
    // false.
    if (!_myDelegate)
        return false;
    return _myDelegate->keyPressed(event).value_or(false);
}

std::optional<bool> QXTextField::keyReleased(const platform::Event& event) {
    if (!_myDelegate)
        return false;
    return _myDelegate->keyReleased(event).value_or(false);
}

bool QXTextField::tryToPerform(std::string_view action, platform::Object* sender) {
    // The three names handled here are the right button's default actions plus tidyup; every other
    // action goes to the platform field.
    if (action == "clear") {
        clear();
        return true;
    }
    if (action == "showMenu") {
        showMenu();
        return true;
    }
    if (action == "tidyup") {
        tidyup();
        return true;
    }
    return TextField::tryToPerform(action, sender);
}

bool QXTextField::respondsToAction(std::string_view action) const {
    // mouseUp checks this before calling tryToPerform, so these names must match the ones handled
    // there, or the right button's default actions are never sent.
    return action == "clear" || action == "showMenu" || action == "tidyup" ||
           TextField::respondsToAction(action);
}
