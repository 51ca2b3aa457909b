/*
 * Handles clicks on the branded push button: the platform's tracking runs first, then an enabled
 * button with a menu pops that menu up off its frame. If tracking returns while the cell is still
 * highlighted, menuAfterRelease_ holds the menu back until mouseUp.
 */
#include "widgets/QXBezierButton.h"

#include "platform/kit/Menu.h"

#include <utility>

QXBezierButton::QXBezierButton(const platform::Rect& frame) : QXBezierLookButton(frame) {}

std::shared_ptr<QXBezierButton>
QXBezierButton::initWithCoder(const platform::Rect& frame,
                              std::shared_ptr<platform::Cell> decodedCell) {
    return decoded<QXBezierButton>(frame, std::move(decodedCell));
}

void QXBezierButton::mouseDown(const platform::Event& event) {
    // A strong reference keeps the button alive until the handler returns, even if the click's
    // action drops every other reference to it.
    auto keep = weak_from_this().lock();
    // Cleared first so that a flag left by an earlier click cannot open the menu.
    menuAfterRelease_ = false;
    Button::mouseDown(event);
    // A disabled button neither clicks nor opens its menu.
    if (!menu() || !isEnabled())
        return;
    // Still highlighted: the platform's tracking is waiting for the release (mouseUp).
    if (cell()->isHighlighted()) {
        menuAfterRelease_ = true;
        return;
    }
    popUpMenu();
}

void QXBezierButton::mouseUp(const platform::Event& event) {
    auto keep = weak_from_this().lock();
    Button::mouseUp(event);
    if (menuAfterRelease_) {
        menuAfterRelease_ = false;
        popUpMenu();
    }
}

void QXBezierButton::popUpMenu() {
    if (!menu())
        return;
    auto keep = weak_from_this().lock();
    // The cell is redrawn before the menu opens and again after it closes.
    drawCell(cell());
    popUpMenuOffFrame();
    drawCell(cell());
}
