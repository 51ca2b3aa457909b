/*
 * Pops the button's menu up by lending it to a fresh pop-up cell that clicks itself at the
 * button's frame, shifted back 3 points on both axes.
 */
#include "widgets/QXBezierLookButton.h"

#include "platform/kit/Menu.h"
#include "platform/kit/PopUpButtonCell.h"
#include "platform/kit/View.h"

void QXBezierPopUpMenuOffFrame(platform::Button& button) {
    auto popUp = std::make_shared<platform::PopUpButtonCell>("accounts", true);
    popUp->setMenu(button.menu());
    platform::Rect frame = button.frame();
    frame.origin.x -= 3;
    frame.origin.y -= 3;
    popUp->performClickWithFrame(frame, button.superview());
}
