#pragma once

#include "app/contacts/ContactCell.h"

class ContactListCellButtons;
class ContactListClicks;

// The cells' delegate of a list of contacts built from the list's collaborators (the contact
// list, the favourites): a row's buttons and links are what its ContactListCellButtons offers,
// and presses on them go to its ContactListClicks. A press on the more button opens the row's
// menu, as holding it does. The separator stays the list's own question.
class ContactListCellDelegate : public ContactCellDelegate {
public:
    std::vector<CellLink> linksForContact(const OVEntity& contact) override;
    bool buttonAvailable(int type, const OVEntity& contact) override;
    bool buttonHidden(int type, const OVEntity& contact) override;
    bool buttonHasMenu(int type, const OVEntity& contact) override;
    void showMenuForButton(int type, const platform::Rect& frame, const OVEntity& contact) override;
    void buttonClicked(int type, const platform::Rect& frame, const OVEntity& contact) override;
    void linkClicked(const CellLink& link, const OVEntity& contact) override;

protected:
    virtual ContactListCellButtons& cellButtons() = 0;
    virtual ContactListClicks& cellClicks() = 0;
};
