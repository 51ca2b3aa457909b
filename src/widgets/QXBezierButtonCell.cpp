/*
 * Draws the bezier cells. Free functions lay out the image and title, draw the title and paint the
 * disabled and transparent faces. QXBezierLookCell resolves each look field from the cell's own
 * value, then the class default, then a built-in constant.
 * QXBezierButtonCell::drawInteriorWithFrame uses these in a fixed order: it fills the face,
 * strokes the border, draws the image and title, and lays the veil last. initialize must run
 * buildMissing before clearLook, so that every emptied field has a default to fall back on.
 */
#include "widgets/QXBezierButtonCell.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Compositing.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/kit/View.h"

#include <algorithm>
#include <utility>

using platform::AttributedString;
using platform::BezierPath;
using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

// The built-in gradients are parsed only when buildMissing finds that default empty. The
// transparent one is parsed once, on the first transparent draw.
constexpr const char* kNormalGradient =
    "linear@-90.0:c(0.59,0.59,0.59,1.0)@0.0,c(0.86,0.86,0.86,1.0)@1.0";
constexpr const char* kPressedGradient = "linear@90.0:c(0.39,0.39,0.39,1.0)@0.0,c(0.58,0.58,0.58,"
                                         "1.0)@0.22,c(0.60,0.60,0.60,1.0)@1.0";
constexpr const char* kTransparentGradient = "linear@-90.0:c(1,1,1,0.1)@0.0,c(0.9,0.9,0.9,0.1)@1.0";
// These are also the last fallback of effectiveBorderColor and effectiveFontColor, for when a
// default is emptied after buildMissing has run.
constexpr Color kBuiltInBorder = QXBezierBuiltInBorderColor;
constexpr Color kBuiltInFont = QXBezierBuiltInFontColor;

// The right 20.5 points of the frame, rounded on the right side only.
std::shared_ptr<QXOutlinePath> builtInRightShape() {
    // Built only when buildMissing is asked for a right shape; QXBezierButtonCell::initialize asks
    // with false.
    auto shape = std::make_shared<QXOutlinePath>();
    shape->moveTo(Point(-20.5, 0.5), Point(1, 0));
    shape->lineTo(Point(-3.5, 0.5), Point(1, 0));
    shape->curveTo(Point(-0.5, 3.5), Point(-1.5, 0.5), Point(-0.5, 1.5), Point(1, 0));
    shape->lineTo(Point(-0.5, -3.5), Point(1, 1));
    shape->curveTo(Point(-3.5, -0.5), Point(-0.5, -1.5), Point(-1.5, -0.5), Point(1, 1));
    shape->lineTo(Point(-20.5, -0.5), Point(1, 1));
    shape->endPath();
    return shape;
}

} // namespace

std::shared_ptr<QXOutlinePath> QXBezierButtonBuiltInShape() {
    auto shape = std::make_shared<QXOutlinePath>();
    shape->moveTo(Point(3.5, 0.5), Point(0, 0));
    shape->lineTo(Point(-3.5, 0.5), Point(1, 0));
    shape->curveTo(Point(-0.5, 3.5), Point(-1.5, 0.5), Point(-0.5, 1.5), Point(1, 0));
    shape->lineTo(Point(-0.5, -3.5), Point(1, 1));
    shape->curveTo(Point(-3.5, -0.5), Point(-0.5, -1.5), Point(-1.5, -0.5), Point(1, 1));
    shape->lineTo(Point(3.5, -0.5), Point(0, 1));
    shape->curveTo(Point(0.5, -3.5), Point(1.5, -0.5), Point(0.5, -1.5), Point(0, 1));
    shape->lineTo(Point(0.5, 3.5), Point(0, 0));
    shape->curveTo(Point(3.5, 0.5), Point(0.5, 1.5), Point(1.5, 0.5), Point(0, 0));
    shape->endPath();
    return shape;
}

// Each member is filled only while it is empty, so values set at start-up are kept.
// highlightGradient and showBorder are never touched.
void QXBezierButtonDefaults::buildMissing(bool withRightShape) {
    if (!shape)
        shape = QXBezierButtonBuiltInShape();
    if (withRightShape && !shapeRight)
        shapeRight = builtInRightShape();
    if (!normalGradient)
        normalGradient = QXGradient::gradientFromString(std::string_view(kNormalGradient));
    if (!pressedGradient)
        pressedGradient = QXGradient::gradientFromString(std::string_view(kPressedGradient));
    if (!borderColor)
        borderColor = kBuiltInBorder;
    if (!fontColor)
        fontColor = kBuiltInFont;
}

QXBezierContentLayout QXBezierLayoutContent(const platform::ButtonCell& cell,
                                            const platform::Image* image, const Rect& content,
                                            const Rect& title) {
    QXBezierContentLayout layout;
    layout.titleRect = title;
    // With no image, an invalid image or the NoImage position, the layout is returned unchanged:
    // drawsImage false, title rectangle as given.
    if (!image || !image->isValid() || cell.imagePosition() == platform::CellImagePosition::NoImage)
        return layout;
    double w = image->size().width, h = image->size().height;
    // The negated tests also reject NaN sizes, not just zero or negative ones.
    if (!(w > 0) || !(h > 0))
        return layout;
    // The aspect ratio a keeps the proportional modes in shape. For example, a 40x20 image (a = 2)
    // in 30x30 content under ProportionallyDown becomes w = 30, h = 15; its height then fits.
    const double a = w / h;
    const double kw = content.width(), kh = content.height();
    const auto scaleDown = [&] {
        if (w > kw) {
            w = kw;
            h = kw / a;
        }
        if (h > kh) {
            h = kh;
            w = a * kh;
        }
    };
    switch (cell.imageScaling()) {
    case platform::ImageScaling::ProportionallyUpOrDown:
        // The image grows to fill the width, then the height, which can overshoot; scaleDown
        // brings it back. For example, a 10x5 image in 30x30 goes to 30x15, then 60x30, then back
        // to 30x15.
        if (w < kw) {
            w = kw;
            h = kw / a;
        }
        if (h < kh) {
            h = kh;
            w = a * kh;
        }
        scaleDown();
        break;
    case platform::ImageScaling::ProportionallyDown:
        scaleDown();
        break;
    case platform::ImageScaling::None:
        // Each axis is clipped on its own, so the aspect ratio can change.
        w = std::min(w, kw);
        h = std::min(h, kh);
        break;
    case platform::ImageScaling::AxesIndependently:
        w = kw;
        h = kh;
        break;
    }

    // The image is centred horizontally for every position except left and right. The title keeps
    // whatever the image leaves along the image's axis.
    const double kx = content.minX(), ky = content.minY();
    const double centredX = kx + (kw - w) / 2;
    Rect& t = layout.titleRect;
    switch (cell.imagePosition()) {
    case platform::CellImagePosition::ImageBelow:
        layout.imageRect = Rect(centredX, ky, w, h);
        // The image sits at the content's minimum y, and the title starts just past it. With 30
        // points of content height and a 15-point image, the title gets y = ky + 15 and a height
        // of 15.
        t.origin.y = ky + h;
        t.size.height = kh - h;
        break;
    case platform::CellImagePosition::ImageAbove:
        layout.imageRect = Rect(centredX, ky + (kh - h), w, h);
        t.size.height = kh - h;
        break;
    case platform::CellImagePosition::ImageLeft:
        layout.imageRect = Rect(kx, ky, w, h);
        t.origin.x = kx + w;
        t.size.width = kw - w;
        break;
    case platform::CellImagePosition::ImageRight:
        layout.imageRect = Rect(kx + (kw - w), ky, w, h);
        t.size.width = kw - w;
        break;
    // The default case covers ImageOnly and ImageOverlaps: the title rectangle stays whole, and
    // the image is centred at the minimum y.
    default: // image only, overlapping
        layout.imageRect = Rect(centredX, ky, w, h);
        break;
    }
    layout.drawsImage = true;
    return layout;
}

Rect QXBezierDrawTitle(const AttributedString& title, const Rect& rect, const Color& fontColor) {
    // The height is measured with the text wrapped to the rectangle's width; an empty title
    // measures 0.
    const double used =
        title.empty() ? 0 : platform::TextLayout(title, rect.width()).usedRect().height();
    Rect titleRect = rect;
    // For example, a 20-point rectangle and a 14-point title move the origin up by 3.
    titleRect.origin.y += (rect.height() - used) * 0.5;
    titleRect.size.height = used;
    // Only the first character's paragraph style and font are kept, and the colour is always
    // replaced by fontColor. Attributes of later runs are dropped.
    if (!title.string().empty()) {
        const platform::TextAttributes first = title.attributesAtIndex(0);
        platform::TextAttributes attributes;
        attributes.foregroundColor = fontColor;
        attributes.paragraphStyle = first.paragraphStyle;
        attributes.font = first.font;
        platform::drawInRect(title.string(), titleRect, attributes);
    }
    return titleRect;
}

Color QXBezierDisabledFontColor(const Color& fontColor) {
    return fontColor.blendedColorWithFraction(0.8, Color::grayColor());
}

void QXBezierVeil(const BezierPath& path) {
    // Filling the path with source-atop is what compositing a veil image of the frame with
    // source-atop gives, without an image whose flipping would have to match the view's.
    platform::GraphicsContext* context = platform::GraphicsContext::currentContext();
    // Without a current graphics context nothing is drawn.
    if (!context)
        return;
    // The saver restores the compositing operation when it goes out of scope, so later drawing is
    // not affected.
    platform::GraphicsStateSaver saver;
    context->setCompositingOperation(platform::CompositingOperation::SourceAtop);
    platform::Gradient(Color::colorWithCalibratedWhite(0.6, 0.2),
                       Color::colorWithCalibratedWhite(0.7, 0.2))
        .drawInBezierPath(path, 135);
}

void QXBezierFillTransparent(const BezierPath& path) {
    // Function-local static: parsed once and shared by every transparent cell.
    static const auto gradient =
        QXGradient::gradientFromString(std::string_view(kTransparentGradient));
    gradient->drawInBezierPath(path);
}

std::shared_ptr<platform::Cell> QXBezierButtonCell::copy() const {
    // Copy construction copies the look fields' shared pointers, so the copy refers to the same
    // shape and gradient objects.
    return std::make_shared<QXBezierButtonCell>(*this);
}

void QXBezierButtonCell::initialize() {
    ButtonCell::initialize();
    // Any look set on the cell before initialize is discarded by clearLook.
    classDefaults().buildMissing(false);
    clearLook();
}

void QXBezierLookCell::clearLook() {
    // The mouse-over state is reset along with the look.
    _shape = nullptr;
    _normalState = nullptr;
    _pressedState = nullptr;
    _highlightState = nullptr;
    _border.reset();
    _fontColor.reset();
    _mouseOver = false;
}

void QXBezierLookCell::setShape(std::shared_ptr<QXOutlinePath> shape) {
    _shape = std::move(shape);
    redrawControl();
}

void QXBezierLookCell::setNormalGradient(std::shared_ptr<QXGradient> gradient) {
    _normalState = std::move(gradient);
    redrawControl();
}

void QXBezierLookCell::setPressedGradient(std::shared_ptr<QXGradient> gradient) {
    _pressedState = std::move(gradient);
    redrawControl();
}

void QXBezierLookCell::setHighlightGradient(std::shared_ptr<QXGradient> gradient) {
    // Unlike the other setters it does not redraw, since drawing never reads this gradient.
    _highlightState = std::move(gradient);
}

void QXBezierLookCell::setBorderColor(std::optional<Color> color) {
    _border = color;
    redrawControl();
}

void QXBezierLookCell::setFontColor(std::optional<Color> color) {
    _fontColor = color;
    redrawControl();
}

QXOutlinePath* QXBezierLookCell::effectiveShape() const {
    // Can answer nullptr when both are empty. The drawing code then falls back to the frame
    // rectangle for a missing shape and draws no face for a missing gradient.
    return _shape ? _shape.get() : lookDefaults().shape.get();
}

QXGradient* QXBezierLookCell::effectiveNormalGradient() const {
    return _normalState ? _normalState.get() : lookDefaults().normalGradient.get();
}

QXGradient* QXBezierLookCell::effectivePressedGradient() const {
    return _pressedState ? _pressedState.get() : lookDefaults().pressedGradient.get();
}

Color QXBezierLookCell::effectiveBorderColor() const {
    return _border.value_or(lookDefaults().borderColor.value_or(kBuiltInBorder));
}

Color QXBezierLookCell::effectiveFontColor() const {
    return _fontColor.value_or(lookDefaults().fontColor.value_or(kBuiltInFont));
}

Color QXBezierLookCell::drawnFontColor() const {
    return isEnabled() ? effectiveFontColor() : QXBezierDisabledFontColor(effectiveFontColor());
}

void QXBezierButtonCell::drawInteriorWithFrame(const Rect& cellFrame, platform::View* controlView) {
    // The shape may be the class default shared by every cell, so it is re-framed to this cell
    // before each use.
    BezierPath path = BezierPath::bezierPathWithRect(cellFrame);
    if (QXOutlinePath* shape = effectiveShape()) {
        shape->setFrame(cellFrame);
        path = shape->bezierPath();
    }
    // A transparent cell gets only the faint fill: no border, image, title or veil.
    if (isTransparent()) {
        QXBezierFillTransparent(path);
        return;
    }
    // The pressed gradient is used only while the cell is both highlighted and enabled.
    QXGradient* face =
        isHighlighted() && isEnabled() ? effectivePressedGradient() : effectiveNormalGradient();
    if (face)
        face->drawInBezierPath(path);
    // A border needs both the cell to be bordered and the class defaults to show borders.
    if (isBordered() && classDefaults().showBorder) {
        platform::GraphicsStateSaver saver;
        effectiveBorderColor().setStroke();
        BezierPath border = path;
        border.setLineWidth(BezierPath::defaultLineWidth());
        border.stroke();
    }

    // The content is inset 3 points on each side horizontally and 2 vertically. It also serves as
    // the rectangle the title may start from.
    const Rect content = cellFrame.insetBy(3, 2);
    // The alternate image replaces the image only while the cell is highlighted and has one.
    const std::shared_ptr<platform::Image>& picture =
        isHighlighted() && alternateImage() ? alternateImage() : image();
    const QXBezierContentLayout layout =
        QXBezierLayoutContent(*this, picture.get(), content, content);
    if (layout.drawsImage)
        drawImage(*picture, layout.imageRect, controlView);
    // The title is skipped only for ImageOnly. In other positions it may overlap the image.
    if (imagePosition() != platform::CellImagePosition::ImageOnly)
        drawTitle(attributedTitle(), layout.titleRect, controlView);
    // Last, so that the veil greys the face, image and title alike.
    if (!isEnabled())
        QXBezierVeil(path);
}

void QXBezierButtonCell::drawImage(const platform::Image& image, const Rect& frame,
                                   platform::View* /*controlView*/) {
    // An empty source rectangle draws the whole image, composited source-over at full opacity.
    image.drawInRect(frame, Rect(), platform::CompositingOperation::SourceOver, 1.0, true);
}

void QXBezierLookCell::drawWithFrame(const Rect& cellFrame, platform::View* controlView) {
    // No platform bezel is drawn; the interior is the whole look.
    drawInteriorWithFrame(cellFrame, controlView);
}

Rect QXBezierLookCell::drawTitle(const AttributedString& title, const Rect& frame,
                                 platform::View* /*controlView*/) {
    // The colour comes from drawnFontColor, so a disabled cell's title is greyed.
    return QXBezierDrawTitle(title, frame, drawnFontColor());
}

void QXBezierLookCell::mouseEntered(const platform::Event& /*event*/) {
    // Only recorded here; none of the drawing code reads it.
    _mouseOver = true;
}

void QXBezierLookCell::mouseExited(const platform::Event& /*event*/) {
    _mouseOver = false;
}
