/*
 * Draws the combo button's cell. The face is the cell's outline or its plain frame, filled with
 * the pressed or normal gradient and bordered. While the button has a menu part, a separator, a
 * gradient over the right part and a triangle follow, then the image and title. The two click
 * flags are set through their setters and cleared by initialize; they pick which gradient each
 * part gets and whether the alternate image shows. Class-wide defaults supply the right part's
 * outline, the border switch and the look values the cell leaves unset.
 */
#include "widgets/QXBezierComboButtonCell.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Compositing.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/kit/Control.h"
#include "platform/kit/View.h"

#include <utility>

using platform::AttributedString;
using platform::BezierPath;
using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

// Strokes a copy, so the caller's path keeps its own line width.
void strokeWithDefaultWidth(const BezierPath& path) {
    BezierPath line = path;
    line.setLineWidth(BezierPath::defaultLineWidth());
    line.stroke();
}

} // namespace

// Copies every field, the two click flags included.
std::shared_ptr<platform::Cell> QXBezierComboButtonCell::copy() const {
    return std::make_shared<QXBezierComboButtonCell>(*this);
}

void QXBezierComboButtonCell::initialize() {
    ButtonCell::initialize();
    // The class defaults are built before the cell's own look is cleared, so cleared fields have
    // class values to fall back to.
    classDefaults().buildMissing(true);
    clearLook();
    _mouseClickedMenu = false;
    _mouseClickedButton = false;
}

void QXBezierComboButtonCell::setDefaultShapeRight(std::shared_ptr<QXOutlinePath> shape) {
    classDefaults().shapeRight = std::move(shape);
}

bool QXBezierComboButtonCell::hasMenuPart(const platform::View* controlView) {
    // A null view, or one that is not a control, counts as having a menu part.
    const auto* control = dynamic_cast<const platform::Control*>(controlView);
    return !control || control->menu();
}

void QXBezierComboButtonCell::drawInteriorWithFrame(const Rect& cellFrame,
                                                    platform::View* controlView) {
    const bool menuPart = hasMenuPart(controlView);
    const double fh = cellFrame.height();
    // The separator runs down the middle of the pixel column just left of the menu part.
    QXOutlinePath separator;
    separator.moveTo(Point(-kMenuPartWidth - 0.5, 1.0), Point(1, 0));
    separator.lineTo(Point(-kMenuPartWidth - 0.5, -1.0), Point(1, 1));
    separator.setFrame(cellFrame);
    QXOutlinePath triangle;
    // The base ends sit 13.5 and 7.5 in from the right edge and the tip 10.5, so the triangle is 6
    // wide. Base and tip lie half the height minus 2 and minus 1 from opposite edges, so they are
    // 3 apart at any height: 8 and 9 in a 20-high frame.
    triangle.moveTo(Point(-13.5, fh * 0.5 - 2.0), Point(1, 0));
    triangle.lineTo(Point(-7.5, fh * 0.5 - 2.0), Point(1, 0));
    triangle.lineTo(Point(-10.5, fh * -0.5 + 1.0), Point(1, 1));
    triangle.setFrame(cellFrame);

    BezierPath face = BezierPath::bezierPathWithRect(cellFrame);
    // The outline is fitted to this frame before its path is read; without one the face is the
    // plain rectangle.
    if (QXOutlinePath* shape = effectiveShape()) {
        shape->setFrame(cellFrame);
        face = shape->bezierPath();
    }
    // A transparent cell draws nothing else, not even the disabled veil.
    if (isTransparent()) {
        QXBezierFillTransparent(face);
        return;
    }
    QXGradient* faceGradient =
        _mouseClickedButton && isEnabled() ? effectivePressedGradient() : effectiveNormalGradient();
    if (faceGradient)
        faceGradient->drawInBezierPath(face);

    {
        // The saver keeps the border colour from reaching the drawing that follows.
        platform::GraphicsStateSaver saver;
        effectiveBorderColor().set();
        if (isBordered() && classDefaults().showBorder)
            strokeWithDefaultWidth(face);
        if (menuPart)
            strokeWithDefaultWidth(separator.bezierPath());
    }

    if (menuPart && isEnabled() && classDefaults().shapeRight) {
        // The held part looks pressed, the other as at rest.
        QXGradient* rightGradient = _mouseClickedMenu     ? effectivePressedGradient()
                                    : _mouseClickedButton ? effectiveNormalGradient()
                                                          : nullptr;
        if (rightGradient) {
            QXOutlinePath& right = *classDefaults().shapeRight;
            right.setFrame(cellFrame);
            rightGradient->drawInBezierPath(right.bezierPath());
        }
    }

    if (menuPart) {
        platform::GraphicsStateSaver saver;
        drawnFontColor().set();
        strokeWithDefaultWidth(triangle.bezierPath());
        triangle.bezierPath().fill();
    }

    // Example: a 100×24 frame gives a 94×20 content rect and, with a menu part, a title rect 74
    // wide.
    const Rect content = cellFrame.insetBy(3, 2);
    Rect titleRect = content;
    if (menuPart)
        titleRect.size.width -= kMenuPartWidth;
    const std::shared_ptr<platform::Image>& picture =
        _mouseClickedButton && alternateImage() ? alternateImage() : image();
    QXBezierContentLayout layout = QXBezierLayoutContent(*this, picture.get(), content, titleRect);
    if (layout.drawsImage)
        drawImage(*picture, layout.imageRect, controlView);
    if (imagePosition() != platform::CellImagePosition::ImageOnly) {
        if (!classDefaults().showBorder)
            layout.titleRect.origin.x += 2;
        drawTitle(attributedTitle(), layout.titleRect, controlView);
    }
    // The veil goes on last, so it covers title, image and triangle alike.
    if (!isEnabled())
        QXBezierVeil(face);
}

void QXBezierComboButtonCell::drawImage(const platform::Image& image, const Rect& frame,
                                        platform::View* /*controlView*/) {
    image.drawInRect(frame, Rect(), platform::CompositingOperation::SourceAtop, 1.0, true);
}
