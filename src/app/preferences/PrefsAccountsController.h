#pragma once

#include "app/base/ActionTable.h"
#include "app/preferences/PrefsAccountSheet.h"
#include "engine/AccountService.h"
#include "widgets/QXPrefWindowController.h"
#include "widgets/QXTableView.h"

#include <memory>
#include <optional>

template <class Owner> class ActionTable;

class PhoneService;
class PrefsAccountSheetController;
class PrefsAccountNoticeSheetController;
namespace platform {
class Alert;
class Button;
class PopUpButton;
class TextField;
class View;
} // namespace platform

// The "Accounts" pane: the engine's accounts with an enable check box, name, user, protocol,
// status and capability columns; an add menu for SIP and XMPP accounts; removal after a
// question; editing in the account editor (or the notice sheet for a social-network
// account); and the preferred accounts for calls, SMS and instant messages. It listens to the
// account service while shown, and takes its answers also when they come inside the call
// that caused them.
class PrefsAccountsController : public QXPrefPane,
                                public TableActionTarget<PrefsAccountsController>,
                                public QXTableViewDelegate,
                                public platform::TableViewDataSource,
                                public OVAccountServicePro,
                                public PrefsAccountSheetDelegate {
public:
    PrefsAccountsController();
    ~PrefsAccountsController() override;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidShow(QXPrefWindowController& controller) override;
    // A sheet that would cover the chosen row (the question before removing its account)
    // hangs below it instead, while it fits in the window.
    platform::Rect positionSheet(platform::Window& sheet, const platform::Rect& proposed) override;
    void viewWillHide(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    void addAccount(OVAccountProtocol protocol);
    void removeAccount();
    void editAccount();
    void updateButtons();
    // Rebuilds the add menu's items from the feature switches and the accounts of the moment.
    void menuNeedsUpdate();

    QXTableView* table() const { return _accounts.get(); }
    platform::PopUpButton* addButton() const { return _addAccount.get(); }
    platform::Button* removeButton() const { return _removeAccount.get(); }
    platform::PopUpButton* preferredCallAccount() const { return _preferredCallAccount.get(); }
    platform::PopUpButton* preferredSMSAccount() const { return _preferredSMSAccount.get(); }
    PrefsAccountSheetController& editor() const { return *_accountEditController; }
    PrefsAccountNoticeSheetController& noticeSheet() const { return *_accountFbckController; }
    std::vector<std::shared_ptr<OVAccount>> rows() const;

    // Table.
    long numberOfRowsInTableView(platform::TableView& tableView) override;
    platform::Value tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                       platform::TableColumn* column,
                                                       long row) override;
    bool tableViewSetObjectValue(platform::TableView& tableView, const platform::Value& value,
                                 platform::TableColumn* column, long row) override;
    void tableViewWillDisplayCell(platform::TableView& tableView, platform::Cell& cell,
                                  platform::TableColumn* column, long row) override;
    void tableViewSelectionDidChange(const platform::Notification& notification) override;
    bool tableViewShouldDeleteRow(QXTableView& tableView, long row) override;

    // Engine.
    void accountAdded(const std::shared_ptr<OVAccount>& account) override;
    void accountRemoved(const std::shared_ptr<OVAccount>& account) override;
    void accountStatusChanged(const std::shared_ptr<OVAccount>& account,
                              OVAccountStatus status) override;
    void accountChanged(const std::shared_ptr<OVAccount>& account) override;
    // Editor.
    void accountUpdated(const std::shared_ptr<OVAccount>& account, bool created) override;

    // The image names of the status and capability columns.
    static std::string statusImageName(const OVAccount& account, int phoneStatus);
    static std::string capabilityImageName(const OVAccount& account, OVAccountFeature feature);
    static std::string protocolLabel(const OVAccount& account);

private:
    friend class TableActionTarget<PrefsAccountsController>;
    static const ActionTable<PrefsAccountsController>& actions();
    void buildView();
    void rebuildPreferred(OVAccountFeature feature);
    void rebuildIMDefault();
    void rebuildAll();
    void reload();
    void accountSelected(platform::Object* sender, OVAccountFeature feature);
    std::shared_ptr<OVAccount> selectedAccount() const;
    void setEnabled(const std::shared_ptr<OVAccount>& account, bool on);
    void removeAddressBookContacts(const OVAccount& account);
    void letWindowGrow(platform::Window& window);
    void restoreWindow(platform::Window& window);

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<QXTableView> _accounts;
    std::shared_ptr<platform::PopUpButton> _addAccount;
    std::shared_ptr<platform::Button> _removeAccount;
    std::shared_ptr<platform::PopUpButton> _preferredCallAccount;
    std::shared_ptr<platform::TextField> _preferredCallAccountLabel;
    std::shared_ptr<platform::PopUpButton> _preferredSMSAccount;
    std::shared_ptr<platform::TextField> _preferredSMSAccountLabel;
    std::shared_ptr<PrefsAccountSheetController> _accountEditController;
    std::shared_ptr<PrefsAccountNoticeSheetController> _accountFbckController;
    std::shared_ptr<PhoneService> _phoneService;
    std::shared_ptr<AccountService> _accountService;
    std::shared_ptr<platform::TableColumn> _smsColumn;
    std::shared_ptr<platform::Alert> _removeAlert;
    // The account the question before removing is about.
    std::weak_ptr<OVAccount> _removeAsked;
    QXPrefWindowController* _controller = nullptr;
    // What the window was before the pane let it grow, given back when the pane goes.
    struct FixedWindow {
        platform::WindowStyleMask style = 0;
        platform::Size minSize;
        double width = 0;
    };
    std::optional<FixedWindow> _fixedWindow;
};
