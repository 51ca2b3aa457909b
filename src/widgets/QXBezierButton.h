#pragma once

#include "widgets/QXBezierButtonCell.h"
#include "widgets/QXBezierLookButton.h"

#include <memory>

// The branded push button: a gradient-filled outline with an optional border, drawn by a
// QXBezierButtonCell. With a menu, a click pops the menu up under the button after the
// action.
class QXBezierButton : public QXBezierLookButton<QXBezierButtonCell> {
public:
    explicit QXBezierButton(const platform::Rect& frame = {});
    // A button an interface definition made with the platform's plain cell, re-typed as a
    // QXBezierButtonCell.
    static std::shared_ptr<QXBezierButton>
    initWithCoder(const platform::Rect& frame, std::shared_ptr<platform::Cell> decodedCell);

    QXBezierButtonCell* bezierCell() const { return lookCell(); }

    // The platform's click, then the menu when the button has one.
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;

    // Pops the button's menu up from a pull-down cell just off the button's frame.
    void popUpMenu();

private:
    // The click's release was still to come when the platform's tracking returned: the menu
    // waits for it.
    bool menuAfterRelease_ = false;
};
