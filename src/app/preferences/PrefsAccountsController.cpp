/*
 * Lists the viewable accounts of the current phone's account service in a table, and lets the user
 * add, edit, remove, enable and disable them and choose the preferred accounts for calls and SMS.
 * viewWillShow ties the pane to the service, becomes its delegate and the table's data source, and
 * viewDidHide undoes this; between the two, engine callbacks such as accountAdded and
 * accountRemoved rebuild the preferred pop-ups and reload the table. Every data-source method
 * reads rows() afresh, so a row index means whatever the service lists at that moment. Editing
 * opens the account sheet or the notice sheet, and removal waits for a yes/no sheet that keeps the
 * asked account by weak reference. While the pane shows, the window may grow, and viewWillHide
 * puts it back.
 */
#include "app/preferences/PrefsAccountsController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SheetsTracker.h"
#include "app/preferences/PrefsAccountNoticeSheetController.h"
#include "app/preferences/PrefsAccountSheetController.h"
#include "engine/ConversationService.h"
#include "engine/OVContactManager.h"
#include "engine/OVProviders.h"
#include "engine/PhoneService.h"
#include "engine/PhoneStatusService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"

#include <algorithm>
#include <utility>

namespace {

// The scroll view sits 16 in from each side and starts at y 122, above the add and remove row at y
// 88, so its height is 352 - 138 = 214 and its top ends at 336, 16 below the pane's top.
constexpr double kWidth = 600, kHeight = 352;
// The SMS account's row, below the call account's, with a margin under it wider than the one
// at the pane's sides: the pop-ups stand clear of the window's bottom edge.
constexpr double kSmsLabelY = 30, kSmsPopUpY = 26;
// rebuildPreferred enables the whole add pop-up only while fewer than this many accounts are
// viewable, so 10 accounts still allow one more and 11 allow none.
constexpr std::size_t kMostAccounts = 11;

bool isMacAddressBook(const OVAccount& account) {
    return account.protocol() == OVAccount::MacAddressBookProtocol;
}

} // namespace

// Both sheet controllers are made once and live as long as the pane, but their delegate is this
// pane only between viewWillShow and viewDidHide.
PrefsAccountsController::PrefsAccountsController()
    : _accountEditController(std::make_shared<PrefsAccountSheetController>()),
      _accountFbckController(std::make_shared<PrefsAccountNoticeSheetController>()) {}

// Detaches from the service, the table and the editor so that none of them calls back into a pane
// being destroyed.
PrefsAccountsController::~PrefsAccountsController() {
    if (_accountService)
        _accountService->removeDelegate(this);
    if (_accounts) {
        _accounts->setDataSource(nullptr);
        _accounts->setDelegate(nullptr);
    }
    _accountEditController->setDelegate(nullptr);
}

// Built on first use; viewWillShow calls this first, so every control exists before the pane
// touches it.
std::shared_ptr<platform::View> PrefsAccountsController::view() {
    if (!_view)
        buildView();
    return _view;
}

void PrefsAccountsController::buildView() {
    _view = platform::make<platform::View>(platform::Rect(0, 0, kWidth, kHeight));
    // Width follows the window and height stays fixed; letWindowGrow makes the height sizable for
    // as long as the window may grow.
    _view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    auto scroll =
        std::make_shared<platform::ScrollView>(platform::Rect(16, 122, kWidth - 32, kHeight - 138));
    scroll->setHasVerticalScroller(true);
    scroll->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    _accounts = platform::make<QXTableView>(platform::Rect(0, 0, kWidth - 34, kHeight - 162));
    // One entry per table column: the identifier is what the data-source methods compare against,
    // titleKey and title are the localization key and its default, and kind picks the data cell.
    struct Column {
        const char* identifier;
        const char* titleKey;
        const char* title;
        double width;
        enum { text, check, image } kind;
    };
    // The widths add up to 640, wider than the 566-point table; once viewWillShow removes the
    // presence column they add up to 590, and the uniform autoresizing style below shares out the
    // difference.
    const Column columns[] = {
        // The addresses ("user@domain") are the longest texts: their column gets the room.
        {"enabled", "msg.preferences.accounts.column.enabled", "Enabled", 56, Column::check},
        {"name", "msg.preferences.accounts.column.name", "Account", 110, Column::text},
        {"userName", "msg.preferences.accounts.column.user", "User", 234, Column::text},
        {"protocol", "msg.preferences.accounts.column.protocol", "Protocol", 60, Column::text},
        {"status", "msg.preferences.accounts.column.status", "Status", 50, Column::image},
        {"call", "msg.preferences.accounts.column.call", "Call", 40, Column::image},
        {"sms", "msg.preferences.accounts.column.sms", "SMS", 40, Column::image},
        {"presence", "msg.preferences.accounts.column.presence", "Presence", 50, Column::image},
    };
    for (const Column& c : columns) {
        auto column = std::make_shared<platform::TableColumn>(c.identifier);
        column->setWidth(c.width);
        column->headerCell()->setStringValue(QXLS(c.titleKey, c.title));
        // The checkbox column is the only editable one, and tableViewSetObjectValue accepts edits
        // from no column other than "enabled".
        if (c.kind == Column::check) {
            auto check = std::make_shared<platform::ButtonCell>();
            check->setButtonType(platform::SwitchButton);
            check->setTitle("");
            column->setDataCell(check);
            column->setEditable(true);
        } else {
            if (c.kind == Column::image)
                column->setDataCell(std::make_shared<platform::ImageCell>());
            column->setEditable(false);
        }
        _accounts->addTableColumn(column);
        // The column is kept here because viewWillShow may take it out of the table when text
        // messaging is off; this reference lets a later show put the same column back.
        if (std::string_view(c.identifier) == "sms")
            _smsColumn = column;
    }
    // The columns share the table's width: names and addresses are not cut short while
    // part of the table stays empty.
    _accounts->setColumnAutoresizingStyle(platform::TableViewColumnAutoresizingStyle::UniformColumnAutoresizingStyle);
    scroll->setDocumentView(_accounts);

    _addAccount = std::make_shared<platform::PopUpButton>(platform::Rect(16, 88, 44, 26), true);
    // Items keep the enabled state that menuNeedsUpdate gives each of them instead of being
    // enabled automatically.
    _addAccount->setAutoenablesItems(false);
    _removeAccount = std::make_shared<platform::Button>(platform::Rect(64, 88, 44, 26));
    _removeAccount->setTitle("-");
    _removeAccount->setTarget(this);
    // The selector is resolved through actions(), so its spelling must match a key of that table.
    _removeAccount->setAction("removeAccount:");

    // Both preferred rows start here but stay hidden until rebuildPreferred finds at least two
    // candidate accounts; the SMS row may move up into the call row's place.
    _preferredCallAccountLabel = platform::TextField::labelWithString(
        QXLS("msg.preferences.accounts.preferredCall", "Preferred account for calls:"),
        platform::Rect(16, 60, 220, 20));
    _preferredCallAccount =
        std::make_shared<platform::PopUpButton>(platform::Rect(240, 56, 240, 26));
    _preferredSMSAccountLabel = platform::TextField::labelWithString(
        QXLS("msg.preferences.accounts.preferredSMS", "Preferred account for SMS:"),
        platform::Rect(16, kSmsLabelY, 220, 20));
    _preferredSMSAccount = std::make_shared<platform::PopUpButton>(platform::Rect(240, kSmsPopUpY, 240, 26));
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             scroll, _addAccount, _removeAccount, _preferredCallAccountLabel,
             _preferredCallAccount, _preferredSMSAccountLabel, _preferredSMSAccount})
        _view->addSubview(view);
}

// Recomputed on each call; it is empty before viewWillShow has found a service and after
// viewDidHide has dropped it, so the table then shows no rows.
std::vector<std::shared_ptr<OVAccount>> PrefsAccountsController::rows() const {
    return _accountService ? _accountService->viewableAccounts()
                           : std::vector<std::shared_ptr<OVAccount>>{};
}

// The order matters: view() builds the controls, the service is looked up before rebuildAll uses
// it, and the four preferred controls are hidden first so that only the rows rebuildAll finds
// worth showing appear.
void PrefsAccountsController::viewWillShow(QXPrefWindowController& controller) {
    view();
    _controller = &controller;
    _phoneService = currentPhone();
    _accountService = _phoneService ? _phoneService->getAccountService() : nullptr;
    _preferredCallAccount->setHidden(true);
    _preferredCallAccountLabel->setHidden(true);
    _preferredSMSAccount->setHidden(true);
    _preferredSMSAccountLabel->setHidden(true);
    rebuildAll();
    // The check by identifier keeps the SMS column from being removed twice or added twice when
    // the pane shows repeatedly.
    if (!featureOn("textMessagingEnabled")) {
        if (_accounts->tableColumnWithIdentifier("sms"))
            _accounts->removeTableColumn(_smsColumn.get());
    } else if (!_accounts->tableColumnWithIdentifier("sms")) {
        _accounts->addTableColumn(_smsColumn);
    }
    if (_accountService && !featureOn("macAddressBookEnabled"))
        _accountService->setHideMacAddressBookAccount(true);
    // No reference to this column is kept, so once it has been removed it never comes back; later
    // shows find nothing to remove.
    if (auto* presence = _accounts->tableColumnWithIdentifier("presence"))
        _accounts->removeTableColumn(presence);
    if (_accountService)
        _accountService->setDelegate(this);
    _accounts->setDataSource(this);
    _accounts->setDelegate(this);
    _accounts->setAllowsEmptySelection(true);
    _accounts->setAllowsMultipleSelection(false);
    // No selection at first, so updateButtons below leaves the remove button disabled.
    _accounts->deselectAll(nullptr);
    _accounts->setSendActionOnEnter(true);
    _accounts->setTarget(this);
    // A double-click and the Enter key both reach editAccount through the actions table.
    _accounts->setDoubleAction("editAccount:");
    _accountEditController->setDelegate(this);
    _accountFbckController->setDelegate(this);
    _accounts->reloadData();
    // Both run after the data is reloaded, so the menu and the remove button match the rows the
    // table now shows.
    menuNeedsUpdate();
    updateButtons();
}

// A first SIP account for a user who has none (once signed in: before, the engine has no
// accounts to show).
void PrefsAccountsController::viewDidShow(QXPrefWindowController& controller) {
    if (platform::Window* window = controller.window())
        letWindowGrow(*window);
    if (_accountService && engineStarted() && _accountService->viewableAccounts().empty())
        addAccount(OVAccount::SIPprotocol);
}

void PrefsAccountsController::viewWillHide(QXPrefWindowController& controller) {
    // The window is not loaded only so that it can be restored: a pane whose window never loaded
    // has nothing to put back.
    if (platform::Window* window = controller.isWindowLoaded() ? controller.window() : nullptr)
        restoreWindow(*window);
}

// A long list of accounts or long addresses want more room: while this pane shows, the user
// may make the window larger (never smaller than it opened, so the toolbar and the controls
// below the table stay whole). The table takes what is added; the controls keep to the
// bottom left.
void PrefsAccountsController::letWindowGrow(platform::Window& window) {
    // Once the window has been grown its state is already recorded; recording again would take the
    // grown state for the original.
    if (_fixedWindow)
        return;
    _fixedWindow = FixedWindow{window.styleMask(), window.minSize(), window.frame().width()};
    // The current frame becomes the minimum, so the user can widen and heighten the window but
    // never make it smaller than it opened.
    window.setMinSize(window.frame().size);
    window.setShowsResizeIndicator(true);
    _view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    window.setStyleMask(_fixedWindow->style | platform::ResizableWindowMask);
}

// The other panes get the window as they know it: fixed, at its width before, the pane at
// its own height again.
void PrefsAccountsController::restoreWindow(platform::Window& window) {
    if (!_fixedWindow)
        return;
    // Clearing the record lets the next show record the window anew.
    const FixedWindow fixed = *std::exchange(_fixedWindow, std::nullopt);
    window.setStyleMask(fixed.style);
    window.setMinSize(fixed.minSize);
    window.setShowsResizeIndicator(false);
    _view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    // Only the width goes back: a window the user widened from 600 to 800 is set to 600 again, and
    // the pane's own height is restored below.
    if (window.frame().width() != fixed.width) {
        platform::Rect frame = window.frame();
        frame.size.width = fixed.width;
        window.setFrame(frame, true, false);
    }
    _view->setFrameSize({_view->frame().width(), kHeight});
}

// Dropping the services empties rows(), and clearing the sheets' delegates stops them calling back
// into a pane that no longer shows.
void PrefsAccountsController::viewDidHide(QXPrefWindowController&) {
    if (_accountService)
        _accountService->removeDelegate(this);
    _accountService.reset();
    _phoneService.reset();
    _accountEditController->setDelegate(nullptr);
    _accountFbckController->setDelegate(nullptr);
    _controller = nullptr;
}

void PrefsAccountsController::reload() {
    if (_accounts)
        _accounts->reloadData();
}

// Null with no table, no selection, or a selected row past the end of the current rows.
std::shared_ptr<OVAccount> PrefsAccountsController::selectedAccount() const {
    const auto shown = rows();
    const long row = _accounts ? _accounts->selectedRow() : -1;
    return row >= 0 && row < static_cast<long>(shown.size()) ? shown[static_cast<std::size_t>(row)]
                                                             : nullptr;
}

namespace {

// Whether the user may remove the account: never the address book's, and a SIP or XMPP one
// only where the administrator's switches let them.
bool removable(const OVAccount& account) {
    if (isMacAddressBook(account))
        return false;
    if (account.protocol() == OVAccount::SIPprotocol && !featureOn("remove_sip_account"))
        return false;
    if (account.protocol() == OVAccount::XMPPprotocol && !featureOn("remove_xmpp_account"))
        return false;
    return true;
}

} // namespace

void PrefsAccountsController::updateButtons() {
    auto account = selectedAccount();
    // Disabled with no selection, and for an account that removable() refuses.
    _removeAccount->setEnabled(account && removable(*account));
}

// Rebuilt from scratch on each call. With sipEnabled on, multipleSipEnabled off and one SIP
// account present, sip is false, so the SIP item is disabled and gets the one-account suffix; with
// sipEnabled off it is disabled without the suffix.
void PrefsAccountsController::menuNeedsUpdate() {
    const auto shown = rows();
    auto has = [&](OVAccountProtocol protocol) {
        return std::any_of(shown.begin(), shown.end(),
                           [&](const auto& a) { return a->protocol() == protocol; });
    };
    const bool sip = featureOn("sipEnabled") &&
                     (featureOn("multipleSipEnabled") || !has(OVAccount::SIPprotocol));
    const bool xmpp = featureOn("xmppEnabled") &&
                      (featureOn("multipleXmppEnabled") || !has(OVAccount::XMPPprotocol));
    // An item off because an account of its kind is there says so in its title.
    const auto title = [&](const std::string& text, bool allowed, const char* enabled,
                           OVAccountProtocol protocol) {
        if (allowed || !featureOn(enabled) || !has(protocol))
            return text;
        return text + " " + QXLS("msg.contextmenuitem.oneAccountOnly", "(one account of this kind only)");
    };
    _addAccount->removeAllItems();
    // The first item, "+", stands as the pop-up's visible title and has no action.
    _addAccount->addItemWithTitle("+");
    _addAccount->addItemWithTitle(title(QXLS("msg.contextmenuitem.addsipaccount", "New SIP Account..."),
                                        sip, "sipEnabled", OVAccount::SIPprotocol));
    auto* sipItem = _addAccount->lastItem();
    sipItem->setTarget(this);
    sipItem->setAction("addSipAccount:");
    // Adding also needs its own administrator switch, on top of the protocol being allowed.
    sipItem->setEnabled(sip && featureOn("add_new_sip_account"));
    // The SIP item is always listed, if only disabled; the XMPP item is listed only while XMPP is
    // enabled.
    if (featureOn("xmppEnabled")) {
        _addAccount->addItemWithTitle(
            title(QXLS("msg.contextmenuitem.addxmppaccount", "New XMPP Account..."), xmpp,
                  "xmppEnabled", OVAccount::XMPPprotocol));
        auto* xmppItem = _addAccount->lastItem();
        xmppItem->setTarget(this);
        xmppItem->setAction("addXmppAccount:");
        xmppItem->setEnabled(xmpp && featureOn("add_new_xmpp_account"));
    }
}

// Does nothing until a service is bound. With the connect service on and no accounts at all, the
// service gets a SIP add first and then the requested one, so a SIP request adds twice.
void PrefsAccountsController::addAccount(OVAccountProtocol protocol) {
    if (!_accountService)
        return;
    if (featureOn("connectServiceEnabled") && _accountService->accounts().empty())
        _accountService->addAccount(OVAccount::SIPprotocol);
    _accountService->addAccount(protocol);
}

void PrefsAccountsController::accountAdded(const std::shared_ptr<OVAccount>& account) {
    // Table and menu are refreshed first, so they show the new account even when no sheet opens.
    reload();
    menuNeedsUpdate();
    // A sheet opens only while the pane shows, since _controller is set only between viewWillShow
    // and viewDidHide, and never for a connect-service account.
    if (!account || account->isConnectServiceAccount() || !_controller)
        return;
    platform::Window* window = _controller->window();
    if (!window)
        return;
    // The editor edits SIP and XMPP accounts; a desktop address book that the engine adds has
    // nothing to edit (as Edit does nothing for it), and a Cancel would remove it.
    if (account->protocol() == OVAccount::FacebookProtocol)
        _accountFbckController->showAccountSheet(account, *window, false);
    else if (!isMacAddressBook(*account))
        _accountEditController->showAccountSheet(account, *window, true);
}

// Gated by a global switch and then by a switch per protocol; address-book accounts open nothing,
// and the remaining protocol goes to the notice sheet.
void PrefsAccountsController::editAccount() {
    if (!featureOn("edit_account_settings") || !_controller || !_controller->window())
        return;
    auto account = selectedAccount();
    if (!account)
        return;
    platform::Window& window = *_controller->window();
    switch (account->protocol()) {
    case OVAccount::FacebookProtocol:
        _accountFbckController->showAccountSheet(account, window, false);
        break;
    case OVAccount::MacAddressBookProtocol:
        break;
    case OVAccount::SIPprotocol:
        if (featureOn("edit_sip_account_settings"))
            _accountEditController->showAccountSheet(account, window, false);
        break;
    case OVAccount::XMPPprotocol:
        if (featureOn("edit_xmpp_account_settings"))
            _accountEditController->showAccountSheet(account, window, false);
        break;
    }
}

// The account asked about travels with the question: whatever the table shows when it is
// answered, only that account is removed, and only while the engine still has it.
void PrefsAccountsController::removeAccount() {
    auto account = selectedAccount();
    // The Delete key asks too: an account the button may not remove is not removed by it.
    if (!account || !removable(*account) || !_view || !_view->window() || _removeAlert)
        return;
    // The handler holds only a weak reference and does not keep the account alive; _removeAsked
    // lets accountRemoved find the question for an account that goes away.
    std::weak_ptr<OVAccount> asked = account;
    _removeAsked = account;
    _removeAlert = OrvantaExtensions::sheetYesNo(
        _view->window(),
        [this, asked](platform::Alert& alert, int code) {
            // While the application terminates the handler does nothing, not even clearing
            // _removeAlert.
            if (hub::isTerminating())
                return;
            // Undoes the registration made after the sheet was created below.
            if (alert.window())
                SheetsTracker::sharedController().deRegisterSheet(alert.window(), this);
            _removeAlert.reset();
            auto account = asked.lock();
            // Only the code 1000 goes on to remove; accountRemoved ends the question with 1001 and
            // so returns here.
            if (code != 1000 || !account || !_accountService)
                return;
            // The engine may already have dropped the account while the question was up, and then
            // nothing is removed.
            const auto& all = _accountService->accounts();
            if (std::find(all.begin(), all.end(), account) == all.end())
                return;
            _accountService->removeAccount(account);
            hub::updateToolbar();
        },
        QXLS("msg.opt.dialog.caption.WARNING", "Warning"),
        // Named as its row shows it (the sheet hangs below the row, see positionSheet).
        platform::formatString(QXLS("msg.opt.dialog.message.remove_named_account",
                                    "Are you sure you want to remove the account \u201C%@\u201D?"),
                               account->accountName()),
        platform::AlertStyle::Warning);
    // The aliasing shared_ptr points at the alert's panel but shares ownership of the alert, so
    // the tracker's reference keeps the whole alert alive.
    if (platform::Panel* panel = _removeAlert ? _removeAlert->window() : nullptr)
        SheetsTracker::sharedController().registerSheet(
            std::shared_ptr<platform::Window>(_removeAlert, static_cast<platform::Window*>(panel)),
            this);
}

// Moves the sheet's top edge under the selected row when the sheet at its proposed place would
// cover that row. The proposal stands with no selection, a table outside the pane's window, a row
// scrolled out of view, a row left uncovered, or no room below the row.
platform::Rect PrefsAccountsController::positionSheet(platform::Window& sheet,
                                                      const platform::Rect& proposed) {
    const long row = _accounts ? _accounts->selectedRow() : -1;
    const platform::Window* window = _view ? _view->window() : nullptr;
    if (row < 0 || !window || _accounts->window() != window)
        return proposed;
    // Only the visible part of the row counts, and a row scrolled away gives an empty rectangle.
    const platform::Rect shown = _accounts->rectOfRow(row).intersection(_accounts->visibleRect());
    if (shown.isEmpty())
        return proposed;
    // In the window's base coordinates, upwards like the proposed edge.
    const platform::Rect inWindow = _accounts->convertRectToView(shown, nullptr);
    const double height = sheet.frame().height();
    // For a proposed top edge at 400 and a sheet 150 high, a row counts as covered when its top is
    // above 250 and its bottom below 400.
    const bool covered =
        inWindow.maxY() > proposed.maxY() - height && inWindow.minY() < proposed.maxY();
    // Under a window manager the sheet wears its title bar above it: the whole frame hangs
    // below the row, the bar included.
    const platform::ScreenBackend* backend = platform::screenBackend();
    // No backend, or a negative top decoration, means no bar.
    const double bar = backend ? std::max(0.0, backend->windowDecorations(sheet).top) : 0.0;
    // A row with its bottom at 300 and a 22-point bar leaves 300 - 22 - 150 = 128 points, so the
    // sheet moves and its top edge goes to 278; a negative result leaves it where proposed.
    if (!covered || inWindow.minY() - bar - height < 0)
        return proposed;
    return platform::Rect(proposed.minX(), inWindow.minY() - bar, proposed.width(), 0);
}

// The Delete key goes through the same question and switches; the account goes only when the
// question's handler removes it.
bool PrefsAccountsController::tableViewShouldDeleteRow(QXTableView&, long) {
    removeAccount();
    return true;
}

long PrefsAccountsController::numberOfRowsInTableView(platform::TableView&) {
    return static_cast<long>(rows().size());
}

// Short text for the protocol column; any protocol not listed falls to the last string.
std::string PrefsAccountsController::protocolLabel(const OVAccount& account) {
    switch (account.protocol()) {
    case OVAccount::SIPprotocol:
        return "SIP";
    case OVAccount::XMPPprotocol:
        return "XMPP";
    case OVAccount::FacebookProtocol:
        return "FBCK";
    case OVAccount::MacAddressBookProtocol:
        return "MADR";
    }
    return "UKWN";
}

// A failed account shows the offline image when the phone status value is 8, else the failed one;
// any status not listed shows in progress.
std::string PrefsAccountsController::statusImageName(const OVAccount& account, int phoneStatus) {
    switch (account.status()) {
    case OVAccount::statusEnabled:
        return "AccountConnection_Good";
    case OVAccount::statusFailed:
        return phoneStatus == 8 ? "AccountConnection_Offline" : "AccountConnection_Failed";
    case OVAccount::statusDisabled:
    case OVAccount::statusShutdown:
        return "AccountConnection_Offline";
    default:
        return "AccountConnection_InProgress";
    }
}

std::string PrefsAccountsController::capabilityImageName(const OVAccount& account,
                                                         OVAccountFeature feature) {
    if (!account.isFeatureEnabled(feature))
        return "AccountCapability_no";
    // The default image needs the account both to be default for the feature and enabled: a failed
    // default account shows the plain yes image.
    if (account.isDefaultForFeature(feature) && account.status() == OVAccount::statusEnabled)
        return "AccountCapability_default";
    return "AccountCapability_yes";
}

// Rows are fetched again for each cell; a null column or an index outside them gives an empty
// value.
platform::Value PrefsAccountsController::tableViewObjectValueForTableColumn(
    platform::TableView&, platform::TableColumn* column, long row) {
    const auto shown = rows();
    if (!column || row < 0 || row >= static_cast<long>(shown.size()))
        return {};
    const OVAccount& account = *shown[static_cast<std::size_t>(row)];
    const std::string& id = column->identifier();
    const std::string macLabel = QXLS("msg.contacts.editor.typename_MacADR", "MAC Address Book");
    if (id == "enabled")
        return platform::Value(account.toEnable() ? 1 : 0);
    if (id == "name")
        return platform::Value(isMacAddressBook(account) ? macLabel : account.accountName());
    if (id == "userName") {
        if (isMacAddressBook(account))
            return platform::Value(macLabel);
        // User "u" with domain "d" shows as "u@d", and with no domain as "u".
        return platform::Value(account.domain().empty()
                                   ? account.userName()
                                   : account.userName() + "@" + account.domain());
    }
    if (id == "protocol")
        return platform::Value(protocolLabel(account));
    // Stays empty for any other column, the presence column among them, so no image is named.
    std::string image;
    if (id == "status") {
        int phoneStatus = 0;
        // Without a phone service or a status the value stays 0, which statusImageName handles
        // like any other value not equal to 8.
        if (_phoneService)
            if (auto status = _phoneService->getPhoneStatusService()->status())
                phoneStatus = status->value();
        image = statusImageName(account, phoneStatus);
    } else if (id == "call") {
        image = capabilityImageName(account, OVAccount::featureCall);
    } else if (id == "sms") {
        image = capabilityImageName(account, OVAccount::featureSMS);
    }
    return image.empty() ? platform::Value() : platform::Value(image);
}

void PrefsAccountsController::tableViewWillDisplayCell(platform::TableView&, platform::Cell& cell,
                                                       platform::TableColumn* column, long row) {
    const auto shown = rows();
    if (!column || row < 0 || row >= static_cast<long>(shown.size()))
        return;
    // Image cells get the image named by the column's value, and no image when that value is not a
    // string.
    if (dynamic_cast<platform::ImageCell*>(&cell)) {
        const platform::Value name = tableViewObjectValueForTableColumn(*_accounts, column, row);
        cell.setImage(name.isString() ? platform::Image::imageNamed(name.stringValue()) : nullptr);
        return;
    }
    if (column->identifier() != "enabled")
        return;
    const OVAccount& account = *shown[static_cast<std::size_t>(row)];
    // Checkboxes of other protocols stay enabled; SIP, XMPP and address-book ones follow the
    // administrator's switches.
    bool enabled = true;
    if (account.protocol() == OVAccount::SIPprotocol)
        enabled = featureOn("accounts_user_control_of_sip_acct_enable");
    else if (account.protocol() == OVAccount::XMPPprotocol)
        enabled = featureOn("accounts_user_control_of_xmpp_acct_enable");
    else if (isMacAddressBook(account))
        enabled = featureOn("accounts_user_control_of_mac_addr_book_acct_enable");
    cell.setEnabled(enabled);
}

bool PrefsAccountsController::tableViewSetObjectValue(platform::TableView&,
                                                      const platform::Value& value,
                                                      platform::TableColumn* column, long row) {
    // Edits count only in the "enabled" column and for a row still within the current rows.
    const auto shown = rows();
    if (!column || column->identifier() != "enabled" || row < 0 ||
        row >= static_cast<long>(shown.size()))
        return false;
    const auto& account = shown[static_cast<std::size_t>(row)];
    const int on = value.intValue();
    // Checking enables only a disabled or shut-down account, and unchecking disables only an
    // enabled or failed one; an account in any other state is left as it is, though the edit is
    // still accepted.
    if (on == 1 && (account->status() == OVAccount::statusDisabled ||
                    account->status() == OVAccount::statusShutdown)) {
        if (isMacAddressBook(*account)) {
            // The desktop address book's contacts come in groups: the generic contact list
            // shows groups, also when the personal address book's list is the one on screen.
            hub::showContactGroups();
        }
        account->setToEnable(true);
        account->enable();
    } else if (on == 0 && (account->status() == OVAccount::statusEnabled ||
                           account->status() == OVAccount::statusFailed)) {
        account->setToEnable(false);
        account->disable();
        // The address book's contacts go only after the account has been disabled.
        if (isMacAddressBook(*account))
            removeAddressBookContacts(*account);
    }
    return true;
}

// The contacts a desktop address-book account brought leave the contact store with it: its
// group when the account's provider has one, else the contacts of the group "Mac Address Book"
// whose first source the account brought from the book.
void PrefsAccountsController::removeAddressBookContacts(const OVAccount& account) {
    // The group search is started and stopped before its result is read, and a missing manager,
    // search or result leaves the contacts untouched.
    auto manager = _phoneService ? _phoneService->getContactManager() : nullptr;
    auto search = manager ? manager->getGroups() : nullptr;
    if (!search)
        return;
    search->start();
    search->stop();
    auto result = search->result();
    if (!result)
        return;
    const auto groups = result->entities();
    // A group of the account's own provider wins: it is deleted whole and the name-based pass is
    // skipped.
    for (const auto& group : groups)
        if (providerIdOf(*group) == account.providerId()) {
            manager->deleteContacts({group});
            return;
        }
    // Only the first group with this name is searched; the method returns after it even when
    // nothing in it matched.
    for (const auto& group : groups) {
        if (group->displayName() != "Mac Address Book")
            continue;
        std::vector<std::shared_ptr<OVEntity>> doomed;
        for (const auto& contact : group->entitiesAll()) {
            const auto& sources = contact->entitiesAll();
            // A contact without sources is checked by itself, and it is deleted only when the
            // provider matches and the address book's unique-id field is present.
            const OVEntity& first = sources.empty() ? *contact : *sources.front();
            if (providerIdOf(first) == account.providerId() &&
                first.getFieldByName("MacAddressBookUniqueId"))
                doomed.push_back(contact);
        }
        if (!doomed.empty())
            manager->deleteContacts(doomed);
        return;
    }
}

void PrefsAccountsController::tableViewSelectionDidChange(const platform::Notification&) {
    updateButtons();
}

namespace {
// Only when the hub exists.
void tellCallEntry() {
    if (hub::exists())
        hub::callEntryAccountChanged();
}
} // namespace

// Candidates are the accounts for the feature, with connect-service accounts left out of the call
// list. Fewer than two hide the row, and a single candidate becomes the default when there is
// none. Two or more are listed with the default selected, and when none is default and none is
// current, the first becomes default and is selected.
void PrefsAccountsController::rebuildPreferred(OVAccountFeature feature) {
    if (!_accountService)
        return;
    const bool call = feature == OVAccount::featureCall;
    auto& popUp = call ? _preferredCallAccount : _preferredSMSAccount;
    auto& label = call ? _preferredCallAccountLabel : _preferredSMSAccountLabel;
    popUp->removeAllItems();
    auto current = _accountService->defaultAccount(feature);
    std::vector<std::shared_ptr<OVAccount>> candidates;
    for (const auto& account : _accountService->accounts(feature))
        if (!call || !account->isConnectServiceAccount())
            candidates.push_back(account);
    // An account turned off leaves the preference to the first one that is on, so that the
    // pop-up shows the account calls and messages really use.
    const auto off = [](const OVAccount& account) {
        return account.status() == OVAccount::statusDisabled ||
               account.status() == OVAccount::statusShutdown;
    };
    // With defaults A off, B on and C on, B becomes the default and the call entry is told; when
    // every candidate is off, the off default stays.
    if (current && off(*current)) {
        const auto on = std::find_if(candidates.begin(), candidates.end(),
                                     [&](const auto& account) { return !off(*account); });
        if (on != candidates.end()) {
            _accountService->setDefaultAccount(feature, *on);
            current = *on;
            tellCallEntry();
        }
    }
    if (candidates.size() < 2) {
        popUp->setHidden(true);
        label->setHidden(true);
        if (!current && candidates.size() == 1)
            _accountService->setDefaultAccount(feature, candidates.front());
    } else {
        // The SMS pop-up takes the call pop-up's row while that is hidden, and goes back to
        // its own row when the call pop-up shows again.
        if (!call) {
            // This reads the call row's hidden state as it stands now; rebuildAll and
            // accountSelected rebuild calls before SMS, so that state is already final.
            const bool up = _preferredCallAccount->isHidden() && _preferredCallAccountLabel->isHidden();
            popUp->setFrameOrigin(
                {popUp->frame().minX(), up ? _preferredCallAccount->frame().minY() : kSmsPopUpY});
            label->setFrameOrigin(
                {label->frame().minX(), up ? _preferredCallAccountLabel->frame().minY() : kSmsLabelY});
        }
        popUp->setHidden(false);
        label->setHidden(false);
        long select = -1;
        for (const auto& account : candidates) {
            popUp->addItemWithTitle(account->accountName());
            auto* item = popUp->lastItem();
            item->setTarget(this);
            item->setAction(call ? "callAccountSelected:" : "smsAccountSelected:");
            // Items carry the account ID, not the account, and accountSelected looks the account
            // up again through the service.
            item->setRepresentedObject(platform::Value(static_cast<long long>(account->accountID())));
            if (account->isDefaultForFeature(feature))
                select = popUp->numberOfItems() - 1;
        }
        // When the current default is not among the candidates, nothing is selected here and the
        // default stays as it is.
        if (select < 0 && !current) {
            select = 0;
            _accountService->setDefaultAccount(feature, candidates.front());
        }
        if (select >= 0)
            popUp->selectItemAtIndex(select);
        popUp->synchronizeTitleAndSelectedItem();
    }
    // Done on the call pass only; this enables the whole pop-up, while its items keep what
    // menuNeedsUpdate gave them.
    if (call)
        _addAccount->setEnabled(_accountService->viewableAccounts().size() < kMostAccounts);
}

// A current IM default is kept unless it is missing or disabled, so a failed or shut-down default
// stays; otherwise the first enabled IM account takes over, and with none enabled nothing changes.
void PrefsAccountsController::rebuildIMDefault() {
    if (!_accountService)
        return;
    auto current = _accountService->defaultAccount(OVAccount::featureIM);
    if (current && current->status() != OVAccount::statusDisabled)
        return;
    for (const auto& account : _accountService->accounts(OVAccount::featureIM))
        if (account->status() == OVAccount::statusEnabled) {
            _accountService->setDefaultAccount(OVAccount::featureIM, account);
            return;
        }
}

// Calls come before SMS, because the SMS row's place depends on whether the call row is hidden.
void PrefsAccountsController::rebuildAll() {
    rebuildPreferred(OVAccount::featureCall);
    rebuildPreferred(OVAccount::featureSMS);
    rebuildIMDefault();
}

void PrefsAccountsController::accountSelected(platform::Object* sender, OVAccountFeature feature) {
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    if (!item || !_accountService)
        return;
    // The ID comes back from the item's represented object; an account the service no longer has
    // leaves the default untouched.
    auto account = _accountService->account(item->representedObject().intValue());
    if (!account)
        return;
    _accountService->setDefaultAccount(feature, account);
    // The SMS row is always rebuilt, since its place follows the call row and its selection may
    // have changed.
    if (feature == OVAccount::featureCall)
        rebuildPreferred(OVAccount::featureCall);
    rebuildPreferred(OVAccount::featureSMS);
    tellCallEntry();
    reload();
}

void PrefsAccountsController::accountStatusChanged(const std::shared_ptr<OVAccount>&,
                                                   OVAccountStatus) {
    // A status change can turn a default off, so the defaults are checked again before the table
    // is redrawn.
    rebuildAll();
    reload();
}

void PrefsAccountsController::accountChanged(const std::shared_ptr<OVAccount>&) {
    rebuildAll();
    reload();
}

void PrefsAccountsController::accountRemoved(const std::shared_ptr<OVAccount>& account) {
    // The editor or the question on an account that has gone (its administrator withdrew it)
    // would act on nothing: it closes, the editor as by Cancel, the question as by No.
    if (account && _accountEditController && _accountEditController->isShowing() &&
        account->isEqualToInterface(_accountEditController->account()))
        _accountEditController->cancel();
    // Ending the question with 1001 makes its handler return as for No.
    if (auto asked = _removeAsked.lock(); account && asked && account->isEqualToInterface(asked))
        if (platform::Panel* question = _removeAlert ? _removeAlert->window() : nullptr)
            platform::Application::sharedApplication().endSheet(*question, 1001);
    rebuildAll();
    // Calls no longer go out on an account that is gone.
    if (_phoneService && account) {
        auto conversations = _phoneService->getConversationService();
        if (conversations && account->isEqualToInterface(conversations->accountForCall()))
            conversations->setAccountForCall(nullptr);
    }
    tellCallEntry();
    reload();
    // A removed account can make a protocol addable again, and the selection may now be gone.
    menuNeedsUpdate();
    updateButtons();
}

void PrefsAccountsController::accountUpdated(const std::shared_ptr<OVAccount>& account,
                                             bool created) {
    // An account the engine has just created is turned on at once, before the defaults are
    // rebuilt.
    if (created && account) {
        account->setToEnable(true);
        account->enable();
    }
    rebuildAll();
    tellCallEntry();
    reload();
}

// Maps the selector strings set on the controls and menu items to members; the table is built
// once, on first use. Each selector given in buildView, menuNeedsUpdate, rebuildPreferred and
// viewWillShow must appear here.
const ActionTable<PrefsAccountsController>& PrefsAccountsController::actions() {
    static const ActionTable<PrefsAccountsController> table{
        {"addSipAccount:",
         [](PrefsAccountsController& c) { c.addAccount(OVAccount::SIPprotocol); }},
        {"addXmppAccount:",
         [](PrefsAccountsController& c) { c.addAccount(OVAccount::XMPPprotocol); }},
        {"removeAccount:", &PrefsAccountsController::removeAccount},
        {"editAccount:", &PrefsAccountsController::editAccount},
        {"callAccountSelected:",
         [](PrefsAccountsController& c, platform::Object* sender) {
             c.accountSelected(sender, OVAccount::featureCall);
         }},
        {"smsAccountSelected:",
         [](PrefsAccountsController& c, platform::Object* sender) {
             c.accountSelected(sender, OVAccount::featureSMS);
         }},
    };
    return table;
}
