/*
 * Draws the backdrop of a content area. drawRect either slices its image view's image into nine
 * pieces and stretches them over the whole view, or fills a rounded rectangle with a gradient
 * inside a border colour. Each setter marks the view for redisplay, so changes show on the next
 * draw. The pieces are cut again from the source image on every draw.
 */
#include "widgets/QXBackgroundView.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Compositing.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/kit/ImageView.h"
#include "support/BrandText.h"

namespace {

// The part of `source` at (x, y) of the given size as an image of its own, or none when the
// part is empty.
std::shared_ptr<platform::Image> piece(const platform::Image& source, double x, double y,
                                       double width, double height) {
    // The negated tests also reject NaN. A piece comes out empty when the insets add up to more
    // than the image's size.
    if (!(width > 0) || !(height > 0)) {
        return nullptr;
    }
    // The new image is the drawing target while focus is locked. Copy replaces its pixels
    // outright, transparency included.
    auto part = std::make_shared<platform::Image>(platform::Size(width, height));
    part->lockFocus();
    source.drawInRect(platform::Rect(0, 0, width, height), platform::Rect(x, y, width, height),
                      platform::CompositingOperation::Copy, 1.0);
    part->unlockFocus();
    return part;
}

} // namespace

QXBackgroundView::QXBackgroundView(const platform::Rect& frame) : View(frame) {
    // The same start values as the interface definition's loading gets, here for views built in
    // code.
    QXBackgroundView::initialize();
}

void QXBackgroundView::initialize() {
    View::initialize();
    _viewGradient = nullptr;
    // Slice insets default to 5 on the left, 10 at the top, 10 on the right and 5 at the bottom.
    _viewBorderColor = platform::Color::blackColor();
    _topLeftPoint = platform::Point(5, 10);
    _bottomRightPoint = platform::Point(10, 5);
    _margin = 5;
}

void QXBackgroundView::setViewGradient(std::shared_ptr<QXGradient> gradient) {
    _viewGradient = std::move(gradient);
    setNeedsDisplay(true);
}

void QXBackgroundView::setViewBorderColor(const platform::Color& color) {
    _viewBorderColor = color;
    setNeedsDisplay(true);
}

void QXBackgroundView::setTopLeftPoint(platform::Point point) {
    _topLeftPoint = point;
    setNeedsDisplay(true);
}

void QXBackgroundView::setBottomRightPoint(platform::Point point) {
    _bottomRightPoint = point;
    setNeedsDisplay(true);
}

void QXBackgroundView::setMargin(long margin) {
    _margin = margin;
    setNeedsDisplay(true);
}

bool QXBackgroundView::setBackgroundFromBrand(const platform::Value& section) {
    // With the flag off, the current gradient and margin stay untouched.
    if (!section["ViewDrawBackground"].boolValue())
        return false;
    setViewGradient(QXGradient::gradientFromString(section["ViewBackgroundGradient"].string()));
    // The margin is clamped to 0 through 1000 before it is stored.
    setMargin(static_cast<int>(brandNumber(section, "ViewBackgroundMargin", 0, 0, 1000)));
    return true;
}

void QXBackgroundView::setImage(std::shared_ptr<platform::ImageView> imageView) {
    _image = std::move(imageView);
    setNeedsDisplay(true);
}

void QXBackgroundView::drawRect(const platform::Rect& /*dirtyRect*/) {
    // An image view that holds no image falls back to the gradient area.
    const auto background = _image ? _image->image() : nullptr;
    if (background) {
        // The frame always spans the whole view: fitted into a partly redrawn rectangle, its
        // corners and edges would appear in the middle of the view.
        drawViewAreaWithImage(bounds(), *background);
    } else {
        drawViewArea();
    }
}

void QXBackgroundView::drawViewArea() {
    if (!_viewGradient) {
        return;
    }
    // Example: 200×100 bounds with margin 5 give a 190×90 area at (5, 5). The border colour fills
    // it, then the gradient fills 188×88 inside, leaving a one-point border.
    const auto margin = static_cast<double>(_margin);
    const platform::Rect area = bounds().insetBy(margin, margin);
    _viewBorderColor.setFill();
    platform::BezierPath::bezierPathWithRoundedRect(area, 5, 5).fill();
    _viewGradient->drawInBezierPath(
        platform::BezierPath::bezierPathWithRoundedRect(area.insetBy(1, 1), 5, 5));
}

void QXBackgroundView::drawViewAreaWithImage(const platform::Rect& rect,
                                             const platform::Image& sourceImage) {
    const platform::Size size = sourceImage.size();
    const double width = size.width;
    const double height = size.height;
    const double left = _topLeftPoint.x;
    const double top = _topLeftPoint.y;
    const double right = _bottomRightPoint.x;
    const double bottom = _bottomRightPoint.y;
    // Example: a 40×30 image with insets 5, 10, 10, 5 leaves a 25×15 middle.
    const double middleWidth = width - left - right;
    const double middleHeight = height - top - bottom;

    // Source rows count from the bottom, so the top row starts at height − top. In the example,
    // the top-left piece is 5×10 at (0, 20) and the bottom row lies at y 0 with height 5.
    const auto topLeft = piece(sourceImage, 0, height - top, left, top);
    const auto topEdge = piece(sourceImage, left, height - top, middleWidth, top);
    const auto topRight = piece(sourceImage, width - right, height - top, right, top);
    const auto leftEdge = piece(sourceImage, 0, bottom, left, middleHeight);
    const auto center = piece(sourceImage, left, bottom, middleWidth, middleHeight);
    const auto rightEdge = piece(sourceImage, width - right, bottom, right, middleHeight);
    const auto bottomLeft = piece(sourceImage, 0, 0, left, bottom);
    const auto bottomEdge = piece(sourceImage, left, 0, middleWidth, bottom);
    const auto bottomRight = piece(sourceImage, width - right, 0, right, bottom);

    // The pieces are placed for this view's own flipping, so the picture stands upright
    // whichever way the view's coordinates run.
    platform::DrawNinePartImage(rect, topLeft.get(), topEdge.get(), topRight.get(), leftEdge.get(),
                                center.get(), rightEdge.get(), bottomLeft.get(), bottomEdge.get(),
                                bottomRight.get(), platform::CompositingOperation::SourceOver, 1.0,
                                isFlipped());
}
