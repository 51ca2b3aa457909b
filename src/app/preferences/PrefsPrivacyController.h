/*
 * Declares the Privacy pane controller, which acts as the pane, the target of its buttons'
 * actions, and the data source and delegate of its tables. It owns every widget and service
 * through shared pointers and hands out raw pointers to them through the accessors. It also keeps
 * three string vectors, which blockedAddresses, blockedDomains and whitelistDomains return by
 * reference. Action strings reach the private members through the befriended TableActionTarget and
 * the static actions() table.
 */
#pragma once

#include "app/base/ActionTable.h"
#include "platform/kit/TableView.h"
#include "widgets/QXPrefWindowController.h"

#include <memory>
#include <string>
#include <vector>

// The header is already included above, so this declaration only restates the template's name.
template <class Owner> class ActionTable;

// These types are held only through shared_ptr members, so a forward declaration is enough here.
class OVPrivacyService;
class PhoneService;
class SettingBlock;
namespace platform {
class Button;
class Matrix;
class PopUpButton;
class TabView;
class TabViewItem;
class TextField;
class View;
} // namespace platform

// The "Privacy" pane: whether people who are not contacts are blocked, the blocked addresses
// and domains with blocking and unblocking, and, with presence, the white-listed domains with
// the contact group their people join. The engine's privacy service keeps the lists; the pane
// writes only preferences/privacy/blockNonContacts, committed. Blocks made elsewhere show at
// once (PrivacyChangedNotification).
class PrefsPrivacyController : public QXPrefPane,
                               public TableActionTarget<PrefsPrivacyController>,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate {
public:
    PrefsPrivacyController();
    ~PrefsPrivacyController() override;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    void setup();
    void updateTables();
    void updateDomainWhitelistTable();
    void settingChanged();
    // Return in one of the entry fields.
    void entryReturned(platform::Object* sender);
    void block(platform::Object* sender);
    void unblock(platform::Object* sender);
    void addDomainToWhitelist();
    void removeDomainFromWhitelist();
    void textChanged();

    // The accessors return raw pointers that do not own the widgets. A pointer is valid only while
    // the matching member still holds its object, and it is null before the view exists.
    platform::TabView* tab() const { return _tab.get(); }
    platform::Matrix* blockNonContactsMatrix() const { return _blockNonContactsMatrix.get(); }
    platform::TextField* blockAddressTextField() const { return _blockAddressTextField.get(); }
    platform::TextField* blockDomainTextField() const { return _blockDomainTextField.get(); }
    platform::Button* blockAddressButton() const { return _blockAddressButton.get(); }
    platform::Button* blockDomainButton() const { return _blockDomainButton.get(); }
    platform::Button* unblockAddressButton() const { return _unblockAddressButton.get(); }
    platform::Button* unblockDomainButton() const { return _unblockDomainButton.get(); }
    platform::TableView* blockedAddressTable() const { return _blockedAddressTable.get(); }
    platform::TableView* blockedDomainTable() const { return _blockedDomainTable.get(); }
    platform::TextField* whitelistDomainTextField() const { return _whitelistDomainTextField.get(); }
    platform::PopUpButton* groupPopup() const { return _groupPopup.get(); }
    platform::Button* addDomainToWhitelistButton() const { return _addDomainToWhitelistButton.get(); }
    platform::TableView* whitelistDomainTable() const { return _whitelistDomainTable.get(); }
    platform::Button* removeDomainFromWhitelistButton() const { return _removeDomainFromWhitelistButton.get(); }
    // These references point into the controller's own vectors, so a later change to a vector can
    // invalidate a reference or iterator taken earlier.
    const std::vector<std::string>& blockedAddresses() const { return _allBlockedAddresses; }
    const std::vector<std::string>& blockedDomains() const { return _allBlockedDomains; }
    const std::vector<std::string>& whitelistDomains() const { return _allWhitelistDomains; }

    // These are the table callbacks. Row counts and cell values come from this controller.
    long numberOfRowsInTableView(platform::TableView& tableView) override;
    platform::Value tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                       platform::TableColumn* column,
                                                       long row) override;
    void tableViewSelectionDidChange(const platform::Notification& notification) override;

private:
    // The friend declaration lets the action-dispatch base reach the private actions() table.
    friend class TableActionTarget<PrefsPrivacyController>;
    // The action table is a single static instance shared by every controller of this class.
    static const ActionTable<PrefsPrivacyController>& actions();
    void buildView();
    std::shared_ptr<platform::View> buildBlockingTab();
    // The address that blocking the typed text blocks; "" with the reason when there is none.
    std::string blockableAddress(const std::string& text, std::string* whyNot) const;
    std::shared_ptr<platform::View> buildWhitelistTab();
    std::vector<std::string> selectedOf(const platform::TableView& table,
                                        const std::vector<std::string>& rows) const;

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::TabView> _tab;
    // The pane keeps two tab items, and both belong to _tab.
    std::shared_ptr<platform::TabViewItem> _generalTabItem;
    std::shared_ptr<platform::TabViewItem> _corporateTabItem;
    std::shared_ptr<platform::Matrix> _blockNonContactsMatrix;
    std::shared_ptr<platform::TextField> _blockAddressTextField, _blockDomainTextField;
    std::shared_ptr<platform::Button> _blockAddressButton, _blockDomainButton;
    std::shared_ptr<platform::Button> _unblockAddressButton, _unblockDomainButton;
    std::shared_ptr<platform::TableView> _blockedAddressTable, _blockedDomainTable;
    std::shared_ptr<platform::TextField> _whitelistDomainTextField;
    std::shared_ptr<platform::PopUpButton> _groupPopup;
    std::shared_ptr<platform::Button> _addDomainToWhitelistButton;
    std::shared_ptr<platform::TableView> _whitelistDomainTable;
    std::shared_ptr<platform::Button> _removeDomainFromWhitelistButton;
    // The address, domain and white-list string vectors are kept side by side. Their contents are
    // what the const accessors above return.
    std::vector<std::string> _allBlockedAddresses, _allBlockedDomains, _allWhitelistDomains;
    // The pane shares ownership of its services and the privacy SettingBlock with whoever else
    // holds them.
    std::shared_ptr<PhoneService> _phoneService;
    std::shared_ptr<OVPrivacyService> _privacyService;
    std::shared_ptr<SettingBlock> _privacySettings;
};
