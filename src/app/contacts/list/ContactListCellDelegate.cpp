/*
 * Forwards a row cell's questions about links and buttons to the cell-buttons object, and its
 * presses and link clicks to the click handler, reached through cellButtons() and cellClicks().
 * Menu pop-ups go to the click handler too, not straight to the buttons' showMenu.
 */
#include "app/contacts/list/ContactListCellDelegate.h"

#include "app/contacts/list/ContactListCellButtons.h"
#include "app/contacts/list/ContactListClicks.h"

std::vector<CellLink> ContactListCellDelegate::linksForContact(const OVEntity& contact) {
    return cellButtons().links(contact);
}

bool ContactListCellDelegate::buttonAvailable(int type, const OVEntity& contact) {
    return cellButtons().available(type, contact);
}

bool ContactListCellDelegate::buttonHidden(int type, const OVEntity& contact) {
    return cellButtons().hidden(type, contact);
}

bool ContactListCellDelegate::buttonHasMenu(int type, const OVEntity& contact) {
    return cellButtons().hasMenu(type, contact);
}

void ContactListCellDelegate::showMenuForButton(int type, const platform::Rect& frame,
                                                const OVEntity& contact) {
    cellClicks().showMenuForButton(type, frame, contact);
}

void ContactListCellDelegate::buttonClicked(int type, const platform::Rect& frame,
                                            const OVEntity& contact) {
    // The more button never reaches the handler's buttonClicked; its click only opens the menu.
    if (type == CellButton::buttonTypeMoreMenu) {
        // A click opens the row's menu as a press held on the button does.
        cellClicks().showMenuForButton(type, frame, contact);
        return;
    }
    cellClicks().buttonClicked(type, frame, contact);
}

void ContactListCellDelegate::linkClicked(const CellLink& link, const OVEntity& contact) {
    // Link clicks are passed on unchanged; the handler decides what they open.
    cellClicks().linkClicked(link, contact);
}
