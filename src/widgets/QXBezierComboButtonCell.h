#pragma once

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/kit/ButtonCell.h"
#include "widgets/QXBezierButtonCell.h"
#include "widgets/QXGradient.h"
#include "widgets/QXOutlinePath.h"

#include <memory>
#include <optional>

// The cell of QXBezierComboButton: a bezier face whose right 20 points are a menu part with a
// separator and a triangle; whichever part is held looks pressed. Unset look fields fall back
// to class-wide defaults of its own, apart from those of QXBezierButtonCell.
class QXBezierComboButtonCell : public QXBezierLookCell,
                                public QXBezierClassDefaults<QXBezierComboButtonCell> {
public:
    // Width of the menu part at the right edge.
    static constexpr double kMenuPartWidth = 20;

    using QXBezierLookCell::QXBezierLookCell;
    std::shared_ptr<platform::Cell> copy() const override;

    // Whether the button shown in `controlView` has a menu part: a control has one while it
    // has a menu; a cell drawn outside a control always shows it.
    static bool hasMenuPart(const platform::View* controlView);

    // Builds the class defaults still missing, then clears the cell's own fields.
    void initialize() override;

    void setMouseOver(bool flag) { _mouseOver = flag; }
    // Which part is held down.
    bool mouseClickedMenu() const { return _mouseClickedMenu; }
    void setMouseClickedMenu(bool flag) { _mouseClickedMenu = flag; }
    bool mouseClickedButton() const { return _mouseClickedButton; }
    void setMouseClickedButton(bool flag) { _mouseClickedButton = flag; }

    // The class-wide defaults and their setters (QXBezierClassDefaults), with the right part's
    // outline, which cells never override.
    static void setDefaultShapeRight(std::shared_ptr<QXOutlinePath> shape);

    void drawInteriorWithFrame(const platform::Rect& cellFrame,
                               platform::View* controlView) override;
    // The whole image scaled into the rectangle, source-atop: only over the face.
    void drawImage(const platform::Image& image, const platform::Rect& frame,
                   platform::View* controlView) override;

protected:
    const QXBezierButtonDefaults& lookDefaults() const override { return defaults(); }

private:
    bool _mouseClickedMenu = false;
    bool _mouseClickedButton = false;
};
