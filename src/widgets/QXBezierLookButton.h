#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/kit/Button.h"
#include "support/ConvertObjectIntoSubclass.h"
#include "widgets/QXBezierButtonCell.h"
#include "widgets/QXGradient.h"
#include "widgets/QXOutlinePath.h"

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Pops the button's menu up from a pull-down cell just off the button's frame.
void QXBezierPopUpMenuOffFrame(platform::Button& button);

// What the bezier buttons share around their cell `Cell` (a QXBezierLookCell): the cell's
// look, read and set through the button, the set-up from an interface definition, and the
// pop-up of the button's menu. A flipped view, like every control here.
template <class Cell> class QXBezierLookButton : public platform::Button {
public:
    explicit QXBezierLookButton(const platform::Rect& frame) : Button(frame) {
        setCell(platform::make<Cell>());
    }

    bool isFlipped() const override { return true; }

    // The button's cell; null when it is of another kind (the look is then empty and its
    // setters do nothing).
    Cell* lookCell() const { return dynamic_cast<Cell*>(cell()); }

    std::shared_ptr<QXOutlinePath> shape() const { return get(&Cell::shape); }
    void setShape(std::shared_ptr<QXOutlinePath> shape) { set(&Cell::setShape, std::move(shape)); }
    std::shared_ptr<QXGradient> normalGradient() const { return get(&Cell::normalGradient); }
    void setNormalGradient(std::shared_ptr<QXGradient> gradient) {
        set(&Cell::setNormalGradient, std::move(gradient));
    }
    std::shared_ptr<QXGradient> pressedGradient() const { return get(&Cell::pressedGradient); }
    void setPressedGradient(std::shared_ptr<QXGradient> gradient) {
        set(&Cell::setPressedGradient, std::move(gradient));
    }
    std::shared_ptr<QXGradient> highlightGradient() const { return get(&Cell::highlightGradient); }
    void setHighlightGradient(std::shared_ptr<QXGradient> gradient) {
        set(&Cell::setHighlightGradient, std::move(gradient));
    }
    std::optional<platform::Color> borderColor() const { return get(&Cell::borderColor); }
    void setBorderColor(std::optional<platform::Color> color) { set(&Cell::setBorderColor, color); }
    std::optional<platform::Color> fontColor() const { return get(&Cell::fontColor); }
    void setFontColor(std::optional<platform::Color> color) { set(&Cell::setFontColor, color); }

    // A right click is swallowed.
    void rightMouseDown(const platform::Event& /*event*/) override {}

protected:
    // A button `Made` an interface definition made with the platform's plain cell, re-typed
    // as a `Cell`.
    template <class Made>
    static std::shared_ptr<Made> decoded(const platform::Rect& frame,
                                         std::shared_ptr<platform::Cell> decodedCell) {
        auto button = std::make_shared<Made>(frame);
        if (decodedCell)
            button->setCell(std::move(decodedCell));
        if (!button->lookCell())
            ConvertCellOfControl<Cell, platform::ButtonCell>(*button);
        return button;
    }

    void popUpMenuOffFrame() { QXBezierPopUpMenuOffFrame(*this); }

private:
    template <class Value> Value get(const Value& (QXBezierLookCell::*getter)() const) const {
        const Cell* c = lookCell();
        return c ? (c->*getter)() : Value{};
    }
    template <class Value>
    void set(void (QXBezierLookCell::*setter)(Value), std::type_identity_t<Value> value) {
        if (Cell* c = lookCell()) {
            (c->*setter)(std::move(value));
            setNeedsDisplay(true);
        }
    }
};
