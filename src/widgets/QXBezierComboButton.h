#pragma once

#include "widgets/QXBezierComboButtonCell.h"
#include "widgets/QXBezierLookButton.h"

#include <memory>

// A split button drawn like the bezier button: the left part sends the action, a click in the
// right 20 points pops the button's menu up. A button without a menu has no menu part: it is
// drawn and clicked as a plain button.
class QXBezierComboButton : public QXBezierLookButton<QXBezierComboButtonCell> {
public:
    explicit QXBezierComboButton(const platform::Rect& frame = {});
    static std::shared_ptr<QXBezierComboButton>
    initWithCoder(const platform::Rect& frame, std::shared_ptr<platform::Cell> decodedCell);

    QXBezierComboButtonCell* comboCell() const { return lookCell(); }

    // The button part (up to 20 points from the right edge, or the whole button without a
    // menu; one or two clicks) clicks; a single click on the menu part pops the menu up.
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
};
