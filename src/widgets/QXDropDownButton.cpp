/*
 * Makes a button that drops its menu on a left click instead of acting, by handing the click to a
 * pop-up button cell that shares the button's menu; a right click shows the same menu as a context
 * menu. The frame constructor and awake both run setup, which builds the cell only once. When the
 * menu cannot drop (no menu, disabled, or a sheet on the window), the click goes to the plain
 * button.
 */
#include "widgets/QXDropDownButton.h"

#include "platform/kit/Menu.h"
#include "platform/kit/Window.h"

QXDropDownButton::QXDropDownButton(const platform::Rect& frame) : Button(frame) {
    setup();
}

void QXDropDownButton::awake() {
    Button::awake();
    setup();
}

void QXDropDownButton::setup() {
    if (_popupButtonCell)
        return;
    if (!menu())
        setMenu(std::make_shared<platform::Menu>());
    _popupButtonCell = std::make_shared<platform::PopUpButtonCell>(std::string(), true);
    _popupButtonCell->setPreferredEdge(platform::RectEdge::MaxY);
    _popupButtonCell->setMenu(menu());
}

bool QXDropDownButton::dropsMenu() const {
    return menu() && isEnabled() && !(window() && window()->attachedSheet());
}

void QXDropDownButton::mouseDown(const platform::Event& event) {
    if (!dropsMenu() || !_popupButtonCell) {
        Button::mouseDown(event);
        return;
    }
    // Keeps a strong reference to the button until the menu has closed.
    auto keep = weak_from_this().lock();
    if (platform::MenuDelegate* delegate = menu()->delegate())
        delegate->menuNeedsUpdate(*menu());
    highlight(true);
    _popupButtonCell->performClickWithFrame(bounds(), this);
    // A button hidden while the menu was up stays highlighted until viewDidUnhide clears it.
    if (!isHidden())
        highlight(false);
}

void QXDropDownButton::rightMouseDown(const platform::Event& event) {
    // The context menu: a right click shows the view's menu.
    if (dropsMenu())
        platform::Menu::popUpContextMenu(menu(), event, this);
}

void QXDropDownButton::viewDidUnhide() {
    Button::viewDidUnhide();
    highlight(false);
}
