/*
 * Draws one tab label of a branded tab view, either as a flared tab or as a hanging label, with
 * optional gradients, an optional border colour, a centred caption, an optional image and, on the
 * selected tab, an optional close button. drawLabel stores the rectangle it was given in
 * _currentRect. closeButtonRect, closeButtonPath and the mouse methods all measure from that
 * rectangle, so the close button's hit area follows the last label drawn. The mouse methods share
 * _closeButtonState and _closePressed: mouseDownInLabel arms a press, mouseMovedInLabel and
 * mouseExitedLabel pick the button's look, and mouseUpInLabel disarms the press and answers
 * whether the release landed on the button.
 */
#include "widgets/QXTabViewItem.h"

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/TabView.h"
#include "widgets/QXGradient.h"
#include "widgets/QXTabView.h"

#include <algorithm>

using platform::BezierPath;
using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

// Side of the close button's square, and so the diameter of its circle, in points.
constexpr double kCloseSize = 12;

// The flared top shared by the tab shapes: up the left side by `rise`, a 6-point rounded
// corner, across, the other corner, and down the right side by `fall`.
BezierPath flaredShape(Point start, double width, double rise, double fall) {
    // The horizontal steps add up to width (6 + (width - 12) + 6) and the vertical ones to rise +
    // fall. When fall is -rise the path ends level with start, and closePath draws the bottom edge
    // back to it.
    BezierPath path;
    path.moveToPoint(start);
    path.relativeLineToPoint({0, rise});
    path.relativeCurveToPoint({6, 6}, {0, 4}, {2, 6});
    path.relativeLineToPoint({width - 12, 0});
    path.relativeCurveToPoint({6, -6}, {4, 0}, {6, -2});
    path.relativeLineToPoint({0, fall});
    path.closePath();
    return path;
}

// The hanging label: down from the top edge, 5-point rounded corners at the bottom.
BezierPath hangingShape(const Rect& r) {
    BezierPath path;
    // For r = {0, 0, 40, 20} the path starts at (0, 20), runs down to (0, 5), curves to (5, 0),
    // goes across to (35, 0), curves up to (40, 5) and returns to (40, 20).
    path.moveToPoint({r.minX(), r.minY() + r.height()});
    path.relativeLineToPoint({0, 5 - r.height()});
    path.relativeCurveToPoint({5, -5}, {0, -3}, {2, -5});
    path.relativeLineToPoint({r.width() - 10, 0});
    path.relativeCurveToPoint({5, 5}, {3, 0}, {5, 2});
    path.relativeLineToPoint({0, r.height() - 5});
    path.closePath();
    return path;
}

// The label's rectangle once its bottom is pushed 2 points down, so that the tab joins the
// content area below it.
Rect extendedDownwards(const Rect& r) {
    // For {0, 10, 80, 20} this gives {0, 8, 80, 22}, so the top edge stays where it was.
    return {r.minX(), r.minY() - 2, r.width(), r.height() + 2};
}

} // namespace

QXTabViewItem::QXTabViewItem(std::string identifier) : TabViewItem(std::move(identifier)) {}

QXTabViewItem::~QXTabViewItem() = default;

// Returns every label setting to its default, the close button to its normal look, and the
// remembered label rectangle to empty.
void QXTabViewItem::initialize() {
    TabViewItem::initialize();
    _labelStyle = flareLabel();
    _labelActiveGradient.reset();
    _labelInactiveGradient.reset();
    _labelBorderColor.reset();
    _labelHasClose = false;
    _labelHasCaption = true;
    _borderOnInactiveTabs = false;
    _labelImage.reset();
    _closeButtonState = kCloseNormal;
    _currentRect = {};
    _closePressed = false;
}

void QXTabViewItem::awake() {
    TabViewItem::awake();
    initialize();
}

BezierPath QXTabViewItem::labelShape(const Rect& r) const {
    if (_labelStyle == hangingLabel())
        return hangingShape(r);
    // A rise of h - 6 and a fall of 6 - h cancel, so the top, after the 6-point corner, lies on
    // r.maxY. For a 20-point-high r the path goes up 14, reaches 20 at the corner, then comes down
    // 14.
    return flaredShape(r.origin, r.width(), r.height() - 6, 6 - r.height());
}

BezierPath QXTabViewItem::labelBorderShape(const Rect& r) const {
    // Starts a point higher than labelShape with the same rise, so the outline's top sits one
    // point above the fill's top.
    return flaredShape({r.minX(), r.minY() + 1}, r.width(), r.height() - 6, 7 - r.height());
}

BezierPath QXTabViewItem::inactiveLabelShape(const Rect& r) const {
    if (_labelStyle == hangingLabel())
        return hangingShape(r);
    // The rise is one point less than the outline's, so the inactive fill's top lands on r.maxY.
    // The fall of 6.5 - h ends the right side half a point above r.minY.
    return flaredShape({r.minX(), r.minY() + 1}, r.width(), r.height() - 7, 6.5 - r.height());
}

BezierPath QXTabViewItem::inactiveLabelBorderShape(const Rect& r) const {
    return flaredShape({r.minX(), r.minY() + 1}, r.width(), r.height() - 6, 6.5 - r.height());
}

void QXTabViewItem::drawLabel(bool /*shouldTruncateLabel*/, const Rect& rect) {
    platform::GraphicsStateSaver saver;
    // Remembered for closeButtonRect, which the hit tests in the mouse methods depend on.
    _currentRect = rect;
    const Rect inner = rect.insetBy(1, 1);
    Rect shape = inner;
    const bool selected = tabState() == platform::TabState::Selected;
    // Unselected labels get a background only when _borderOnInactiveTabs is set; otherwise only
    // their caption and image are drawn.
    if (selected || _borderOnInactiveTabs) {
        shape = extendedDownwards(inner);
        // Without a border colour there is nothing to outline with.
        if (_labelBorderColor) {
            _labelBorderColor->set();
            (selected ? labelBorderShape(shape) : inactiveLabelBorderShape(shape)).stroke();
        }
        // The gradient is drawn after the stroke, so where the two paths overlap the fill lies
        // over the outline.
        const auto& gradient = selected ? _labelActiveGradient : _labelInactiveGradient;
        if (gradient)
            gradient->drawInBezierPath(selected ? labelShape(shape) : inactiveLabelShape(shape));
        if (selected && _labelHasClose)
            drawCloseButton(_closeButtonState);
    }

    platform::Font font = tabView() ? tabView()->font() : platform::Font();
    platform::TextAttributes attributes;
    platform::ParagraphStyle paragraph;
    paragraph.alignment = platform::TextAlignment::Center;
    paragraph.lineBreakMode = platform::LineBreakMode::ByTruncatingTail;
    attributes.paragraphStyle = paragraph;
    attributes.font = font;

    // The caption takes the part of the label left in sight: the selected label keeps clear
    // of its close button; any other label gives up the edge its nearer neighbour is drawn over
    // (labels nearer the selected one lie over farther ones).
    Rect text = shape;
    if (selected && _labelHasClose) {
        // Example: for a label at x = 0 with no overlap, the button spans 3 to 15 and the inset
        // text starts at 1. That gives clear = 17, so the caption starts at x = 18, three points
        // past the button.
        const double clear = closeButtonRect().maxX() + 3 - text.minX();
        text.origin.x += clear;
        text.size.width -= clear;
    }
    const auto* strip = dynamic_cast<const QXTabView*>(tabView());
    // A negative label spacing means neighbouring labels overlap by that amount. A spacing of -8
    // gives covered = 8; a spacing of zero or more gives 0.
    const double covered = strip ? std::max(0.0, -static_cast<double>(strip->labelSpacing())) : 0;
    if (!selected && covered > 0) {
        const long index = strip->indexOfTabViewItem(this);
        // With nothing selected, chosen is one past the last index, so every label counts as left
        // of the selection and gives up its right edge.
        const long chosen = strip->selectedTabViewItem()
                                ? strip->indexOfTabViewItem(strip->selectedTabViewItem())
                                : strip->numberOfTabViewItems();
        if (index < chosen) {
            text.size.width -= covered;
        } else if (index > chosen) {
            text.origin.x += covered;
            text.size.width -= covered;
        }
    }
    text.size.width = std::max(0.0, text.width());
    platform::Size caption = platform::sizeWithAttributes(label(), attributes);
    // A caption that is too wide gets one retry a point smaller; anything still too wide is cut at
    // the tail by the paragraph style.
    if (caption.width > text.width()) {
        font = font.fontWithSize(font.pointSize() - 1);
        attributes.font = font;
        caption = platform::sizeWithAttributes(label(), attributes);
    }
    double captionY = text.minY() + (text.height() - caption.height) * 0.5;
    // With an image, the caption shrinks three more points and sits 2 points from the text
    // rectangle's minY edge, and the image takes the space beyond the caption.
    if (_labelImage) {
        font = font.fontWithSize(font.pointSize() - 3);
        attributes.font = font;
        caption = platform::sizeWithAttributes(label(), attributes);
        captionY = text.minY() + 2;
    }
    if (_labelHasCaption)
        platform::drawInRect(label(), Rect(text.minX(), captionY, text.width(), caption.height),
                             attributes);
    if (_labelImage) {
        // Example: a 60 by 80 shape with a 14-point caption gives side = min(60 - 26, 80) = 34,
        // centred at x = minX + 23. A side of zero or less draws no image.
        const double side = std::min(shape.height() - (caption.height + 12), shape.width());
        if (side > 0)
            _labelImage->drawInRect(Rect(shape.minX() + (shape.width() - side) * 0.5,
                                         captionY + caption.height + 2, side, side),
                                    platform::ZeroRect, platform::CompositingOperation::SourceOver,
                                    1.0, true);
    }
}

Rect QXTabViewItem::closeButtonRect() const {
    // Example: a flared label last drawn at {0, 0, 100, 24} gives y = 6 - 2 = 4, and a label
    // spacing of -8 puts the button at x = 11.
    double y = _currentRect.minY() + (_currentRect.height() - kCloseSize) * 0.5;
    if (_labelStyle == flareLabel())
        y -= 2;
    // Clear of the part of the label drawn over its left neighbour.
    const auto* strip = dynamic_cast<const QXTabView*>(tabView());
    const double overlap = strip ? std::max(0.0, -static_cast<double>(strip->labelSpacing())) : 0;
    return {_currentRect.minX() + 3 + overlap, y, kCloseSize, kCloseSize};
}

BezierPath QXTabViewItem::closeButtonPath() const {
    const Rect r = closeButtonRect();
    const double x = r.minX();
    const double y = r.minY();
    BezierPath path;
    // The cross's diagonals start 3 points in from the square's corners. The circle is appended to
    // the same path, so containsPoint in isOverCloseButton tests the circle as well as the cross.
    path.moveToPoint({x + 3, y + 3});
    path.lineToPoint({x + 9, y + 9});
    path.moveToPoint({x + 3, y + 9});
    path.lineToPoint({x + 9, y + 3});
    path.appendBezierPathWithOvalInRect(r);
    return path;
}

void QXTabViewItem::drawCloseButton(int state) const {
    // Any state other than the three named below keeps the faint default colours.
    if (state == kCloseHidden)
        return;
    Color fill(0.6, 0.6, 0.6, 0.25);
    Color stroke(1, 1, 1, 0.4);
    switch (state) {
    case kCloseNormal:
        fill = Color::colorWithCalibratedRed(0.4, 0.4, 0.4, 0.4);
        stroke = Color::colorWithCalibratedRed(1, 1, 1, 0.8);
        break;
    case kCloseHover:
        fill = Color::colorWithCalibratedRed(0.3, 0.3, 0.3, 0.6);
        stroke = Color::colorWithCalibratedRed(1, 1, 1, 0.8);
        break;
    case kClosePressed:
        fill = Color::colorWithCalibratedRed(0.1, 0.1, 0.1, 0.9);
        stroke = Color::colorWithCalibratedRed(1, 1, 1, 1.0);
        break;
    default:
        break;
    }
    BezierPath path = closeButtonPath();
    fill.setFill();
    path.fill();
    path.setLineWidth(1);
    stroke.setStroke();
    path.stroke();
}

// Only an item that can close has a close button to press or hover.
bool QXTabViewItem::isOverCloseButton(Point point) const {
    return _labelHasClose && closeButtonPath().containsPoint(point);
}

bool QXTabViewItem::mouseDownInLabel(Point point) {
    if (isOverCloseButton(point)) {
        _closeButtonState = kClosePressed;
        _closePressed = true;
        return true;
    }
    _closeButtonState = kCloseNormal;
    _closePressed = false;
    return false;
}

void QXTabViewItem::mouseMovedInLabel(Point point) {
    // While a press is armed, the button looks pressed only as long as the pointer stays over it.
    if (isOverCloseButton(point))
        _closeButtonState = _closePressed ? kClosePressed : kCloseHover;
    else
        _closeButtonState = kCloseNormal;
}

void QXTabViewItem::mouseExitedLabel() {
    // Leaving the label with a press armed shows the hover look rather than the pressed one.
    _closeButtonState = _closePressed ? kCloseHover : kCloseNormal;
}

bool QXTabViewItem::mouseUpInLabel(Point point) {
    // Disarming before mouseMovedInLabel runs makes a release over the button come out as hover,
    // which is the only state that answers true.
    _closePressed = false;
    mouseMovedInLabel(point);
    return _labelHasClose && _closeButtonState == kCloseHover;
}
