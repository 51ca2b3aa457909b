/*
 * Splits clicks on the combo button between its button part and a menu part kMenuPartWidth wide at
 * the large-x end. A single or double click inside the button part performs the click. Otherwise a
 * single click on an enabled button pops the menu. Around each action the cell's flags are set and
 * cleared with a redraw, so the cell can show which part is pressed.
 */
#include "widgets/QXBezierComboButton.h"

#include "platform/foundation/Log.h"
#include "platform/kit/View.h"

#include <utility>

QXBezierComboButton::QXBezierComboButton(const platform::Rect& frame)
    : QXBezierLookButton(frame) {}

std::shared_ptr<QXBezierComboButton>
QXBezierComboButton::initWithCoder(const platform::Rect& frame,
                                   std::shared_ptr<platform::Cell> decodedCell) {
    return decoded<QXBezierComboButton>(frame, std::move(decodedCell));
}

void QXBezierComboButton::mouseDown(const platform::Event& event) {
    // A strong reference keeps the button alive while performClick or the menu runs.
    auto keep = weak_from_this().lock();
    const platform::Point p = platform::pointInView(event, *this);
    const platform::Size size = frame().size;
    QXBezierComboButtonCell* combo = comboCell();
    // Without a menu the whole button is the button part.
    const double buttonPartWidth = QXBezierComboButtonCell::hasMenuPart(this)
                                       ? size.width - QXBezierComboButtonCell::kMenuPartWidth
                                       : size.width;
    // x and y must be strictly above 0 and at most the width and height. Triple and later clicks
    // fall through, and the check below then ignores them.
    if (p.x > 0 && p.x <= buttonPartWidth && p.y > 0 && p.y <= size.height &&
        event.clickCount() <= 2) {
        platform::Logf("point %@, frame %@", platform::stringFromPoint(p),
                       platform::stringFromRect(frame()));
        // Set before the redraw so that the button part draws pressed, and cleared after the
        // action returns.
        if (combo)
            combo->setMouseClickedButton(true);
        drawCell(cell());
        // This path does not check isEnabled.
        performClick(this);
        if (combo)
            combo->setMouseClickedButton(false);
        return;
    }
    // More than one click outside the button part does nothing, nor does a disabled button's
    // menu part.
    if (event.clickCount() > 1 || !isEnabled())
        return;
    if (combo)
        combo->setMouseClickedMenu(true);
    drawCell(cell());
    // The menu flag stays set until the menu has closed, and the following redraw shows it
    // released.
    popUpMenuOffFrame();
    if (combo)
        combo->setMouseClickedMenu(false);
    drawCell(cell());
}

void QXBezierComboButton::mouseUp(const platform::Event& /*event*/) {
    // Clears any pressed button part left from a click, then redraws.
    if (QXBezierComboButtonCell* combo = comboCell())
        combo->setMouseClickedButton(false);
    drawCell(cell());
}
