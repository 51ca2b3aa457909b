/*
 * Runs the Privacy pane: a tab view with a Blocking tab (the non-contacts choice plus blocked
 * addresses and blocked domains) and an Allowed Domains tab that is present only while the
 * presenceEnabled feature is on. The view is built once. On show, viewWillShow takes the current
 * phone's privacy settings and privacy service, wires the actions, observes text edits and
 * PrivacyChangedNotification, then calls setup() to fill the lists and reset the fields. The
 * tables read sorted copies of the service's lists, which are read again after every change;
 * viewDidHide removes the observers and data sources and drops the services and the copies. Each
 * button is enabled only while its field has text or its table has a selection.
 */
#include "app/preferences/PrefsPrivacyController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/SettingPath.h"
#include "app/preferences/PrefsPaneKit.h"
#include "engine/AccountService.h"
#include "engine/DialPlanService.h"
#include "engine/OVContactManager.h"
#include "engine/OVPrivacyService.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/StartupService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/Control.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TabView.h"
#include "platform/kit/TabViewItem.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TableHeaderView.h"
#include "platform/kit/TextField.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "support/StringExtensions.h"

#include <algorithm>

namespace {

// The tab content views are 40 points narrower and 60 shorter than the pane.
constexpr double kWidth = 560, kHeight = 380;
// These strings are both set on the controls and keyed in actions(), so each pair must match.
constexpr std::string_view kChanged = "settingChanged:", kBlock = "block:", kUnblock = "unblock:",
                           kAddWhitelist = "addDomainToWhitelist:",
                           kRemoveWhitelist = "removeDomainFromWhitelist:",
                           kTyped = "entryReturned:";

// Each column is width × share − 2 wide; the whitelist table at 480 gives 262 for domain and 214
// for group. Multiple selection lets unblock and remove act on several rows at once.
std::shared_ptr<platform::TableView> listTable(double width, std::initializer_list<std::pair<const char*, double>> columns) {
    auto table = std::make_shared<platform::TableView>(platform::Rect(0, 0, width, 100));
    for (const auto& [identifier, share] : columns) {
        auto column = std::make_shared<platform::TableColumn>(identifier);
        column->setWidth(width * share - 2);
        column->setEditable(false);
        table->addTableColumn(column);
    }
    table->setAllowsEmptySelection(true);
    table->setAllowsMultipleSelection(true);
    return table;
}

std::shared_ptr<platform::Button> button(const std::string& title, const platform::Rect& frame) {
    auto made = std::make_shared<platform::Button>(frame);
    made->setTitle(title);
    return made;
}

// Sorting fixes the row order the tables show, so selectedOf can map selected row indexes back to
// these same vectors.
void sortedInto(std::vector<std::string>& into, std::vector<std::string> from) {
    std::sort(from.begin(), from.end());
    into = std::move(from);
}

} // namespace

PrefsPrivacyController::PrefsPrivacyController() = default;

// Removes the observers whose blocks capture this, and detaches any tables that were built, so
// nothing calls back into a destroyed object; the null check covers a view that was never built.
PrefsPrivacyController::~PrefsPrivacyController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    for (auto* table : {_blockedAddressTable.get(), _blockedDomainTable.get(), _whitelistDomainTable.get()})
        if (table) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
}

std::shared_ptr<platform::View> PrefsPrivacyController::view() {
    if (!_view)
        buildView();
    return _view;
}

void PrefsPrivacyController::buildView() {
    _view = prefs_pane::paneView(kWidth, kHeight);
    // The tab view is inset 10 points on each side.
    _tab = std::make_shared<platform::TabView>(platform::Rect(10, 10, kWidth - 20, kHeight - 20));
    _tab->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    _generalTabItem = std::make_shared<platform::TabViewItem>("1");
    _generalTabItem->setLabel(QXLS("msg.preferences.privacy.blocking", "Blocking"));
    _generalTabItem->setView(buildBlockingTab());
    _corporateTabItem = std::make_shared<platform::TabViewItem>("2");
    _corporateTabItem->setLabel(QXLS("msg.preferences.privacy.whitelist", "Allowed Domains"));
    _corporateTabItem->setView(buildWhitelistTab());
    // Both tabs are added here; setup removes Allowed Domains while the feature is off.
    _tab->addTabViewItem(_generalTabItem);
    _tab->addTabViewItem(_corporateTabItem);
    _view->addSubview(_tab);
}

namespace {

// Everything keeps its distance to the tab's top edge as the tab takes its size.
void keepTops(platform::View& tab) {
    // Adds the flexible bottom margin to each subview's existing mask instead of replacing the
    // mask.
    for (const auto& view : tab.subviews())
        view->setAutoresizingMask(view->autoresizingMask() | platform::ViewMinYMargin);
}

} // namespace

std::shared_ptr<platform::View> PrefsPrivacyController::buildBlockingTab() {
    using namespace prefs_pane;
    // top is 320; rows are laid out downward from it.
    auto tab = std::make_shared<platform::View>(platform::Rect(0, 0, kWidth - 40, kHeight - 60));
    const double top = tab->frame().height();
    tab->addSubview(label(QXLS("msg.preferences.privacy.nonContacts", "People who are not my contacts:"),
                          platform::Rect(10, top - 26, 220, 20)));
    // Tag 1 means blocked; setup and settingChanged turn the tag into the boolean
    // blockNonContacts.
    _blockNonContactsMatrix =
        radioMatrix(platform::Rect(232, top - 48, 280, 42),
                    {{QXLS("msg.preferences.privacy.allowNonContacts", "Can call and message me"), 0},
                     {QXLS("msg.preferences.privacy.blockNonContacts", "Are blocked"), 1}});
    tab->addSubview(_blockNonContactsMatrix);
    // half is (560 − 40 − 30) / 2 = 245, so the address column starts at x 10, the domain column
    // at 265, with 10 points between them.
    const double half = (kWidth - 40 - 30) / 2;
    for (bool domains : {false, true}) {
        const double x = domains ? 20 + half : 10;
        tab->addSubview(label(domains ? QXLS("msg.preferences.privacy.blockedDomains", "Blocked domains")
                                      : QXLS("msg.preferences.privacy.blockedAddresses", "Blocked addresses"),
                              platform::Rect(x, top - 78, half, 18)));
        // 76 points shorter than the column, leaving room for the 70-point Block button at its
        // right.
        auto field = std::make_shared<platform::TextField>(platform::Rect(x, top - 106, half - 76, 22));
        auto blockButton = button(QXLS("msg.preferences.privacy.block", "Block"), platform::Rect(x + half - 70, top - 108, 70, 26));
        auto table = listTable(half - 20, {{"address", 1.0}});
        // A single unlabeled column needs no header.
        table->setHeaderView(nullptr);
        // Runs from y 44 up to top − 112, between the entry row and the Unblock button.
        auto scroll = std::make_shared<platform::ScrollView>(platform::Rect(x, 44, half, top - 156));
        scroll->setHasVerticalScroller(true);
        scroll->setDocumentView(table);
        auto unblockButton = button(QXLS("msg.preferences.privacy.unblock", "Unblock"), platform::Rect(x + half - 90, 10, 90, 26));
        // The two columns share what the window gives beyond the pane's width.
        using platform::ViewMinXMargin, platform::ViewMaxXMargin, platform::ViewWidthSizable;
        const auto column = domains ? ViewMinXMargin | ViewWidthSizable : ViewWidthSizable | ViewMaxXMargin;
        // The domain column's buttons keep their right offset; the address column's buttons float
        // as the columns widen.
        const auto edge = domains ? ViewMinXMargin : ViewMinXMargin | ViewMaxXMargin;
        for (const auto& [view, mask] : {std::pair{std::static_pointer_cast<platform::View>(field), column},
                                         std::pair{std::static_pointer_cast<platform::View>(blockButton), edge},
                                         std::pair{std::static_pointer_cast<platform::View>(scroll), column},
                                         std::pair{std::static_pointer_cast<platform::View>(unblockButton), edge}}) {
            view->setAutoresizingMask(mask);
            tab->addSubview(view);
        }
        // After the four adds above, the fifth subview from the end is this column's label, which
        // then floats with the column.
        if (domains)
            tab->subviews()[tab->subviews().size() - 5]->setAutoresizingMask(ViewMinXMargin | ViewMaxXMargin);
        (domains ? _blockDomainTextField : _blockAddressTextField) = field;
        (domains ? _blockDomainButton : _blockAddressButton) = blockButton;
        (domains ? _blockedDomainTable : _blockedAddressTable) = table;
        (domains ? _unblockDomainButton : _unblockAddressButton) = unblockButton;
    }
    return tab;
}

std::shared_ptr<platform::View> PrefsPrivacyController::buildWhitelistTab() {
    using namespace prefs_pane;
    auto tab = std::make_shared<platform::View>(platform::Rect(0, 0, kWidth - 40, kHeight - 60));
    const double top = tab->frame().height();
    // 500 points: the tab's width less 10 on each side.
    const double width = kWidth - 60;
    tab->addSubview(label(QXLS("msg.preferences.privacy.whitelistExplain",
                               "People at these domains may add me; they join the group chosen."),
                          platform::Rect(10, top - 26, width, 20)));
    tab->addSubview(label(QXLS("msg.preferences.privacy.domain", "Domain:"), platform::Rect(10, top - 54, 60, 20)));
    _whitelistDomainTextField = std::make_shared<platform::TextField>(platform::Rect(72, top - 56, 180, 22));
    tab->addSubview(_whitelistDomainTextField);
    tab->addSubview(label(QXLS("msg.preferences.privacy.group", "Group:"), platform::Rect(260, top - 54, 50, 20)));
    _groupPopup = std::make_shared<platform::PopUpButton>(platform::Rect(312, top - 58, 120, 26));
    tab->addSubview(_groupPopup);
    _addDomainToWhitelistButton = button(QXLS("msg.preferences.privacy.add", "Add"), platform::Rect(width - 70, top - 58, 80, 26));
    tab->addSubview(_addDomainToWhitelistButton);
    _whitelistDomainTable = listTable(width - 20, {{"domain", 0.55}, {"group", 0.45}});
    _whitelistDomainTable->tableColumnWithIdentifier("domain")->headerCell()->setStringValue(
        QXLS("msg.preferences.privacy.domainColumn", "Domain"));
    _whitelistDomainTable->tableColumnWithIdentifier("group")->headerCell()->setStringValue(
        QXLS("msg.preferences.privacy.groupColumn", "Group"));
    auto scroll = std::make_shared<platform::ScrollView>(platform::Rect(10, 44, width, top - 110));
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(_whitelistDomainTable);
    tab->addSubview(scroll);
    _removeDomainFromWhitelistButton = button(QXLS("msg.preferences.privacy.remove", "Remove"), platform::Rect(width - 80, 10, 90, 26));
    tab->addSubview(_removeDomainFromWhitelistButton);
    // The list widens but keeps its height; keepTops below also adds a flexible bottom margin to
    // every subview of this tab.
    scroll->setAutoresizingMask(platform::ViewWidthSizable);
    for (platform::View* view : {static_cast<platform::View*>(_addDomainToWhitelistButton.get()),
                                 static_cast<platform::View*>(_removeDomainFromWhitelistButton.get())})
        view->setAutoresizingMask(platform::ViewMinXMargin);
    keepTops(*tab);
    return tab;
}

void PrefsPrivacyController::viewWillShow(QXPrefWindowController&) {
    view();
    // Without a running phone, the settings and the service stay null, and every action below
    // leaves the stored state unchanged.
    _phoneService = currentPhone();
    _privacySettings =
        _phoneService
            ? SettingBranch::preferences("privacy").make(_phoneService->getPreferenceSettings())
            : nullptr;
    _privacyService = _phoneService ? _phoneService->getPrivacyService() : nullptr;
    _blockNonContactsMatrix->setTarget(this);
    _blockNonContactsMatrix->setAction(std::string(kChanged));
    // The block and unblock buttons of both columns share one action each; the handler tells them
    // apart by sender.
    for (auto [control, action] : {std::pair{_blockAddressButton.get(), kBlock}, std::pair{_blockDomainButton.get(), kBlock},
                                   std::pair{_unblockAddressButton.get(), kUnblock},
                                   std::pair{_unblockDomainButton.get(), kUnblock}}) {
        control->setTarget(this);
        control->setAction(std::string(action));
    }
    // Return in an entry field does what the button beside it does.
    for (platform::TextField* field : {_blockAddressTextField.get(), _blockDomainTextField.get(),
                                       _whitelistDomainTextField.get()}) {
        field->setTarget(this);
        field->setAction(std::string(kTyped));
    }
    // The whitelist buttons are wired only when the feature is on; otherwise setup removes their
    // tab.
    if (featureOn("presenceEnabled")) {
        _addDomainToWhitelistButton->setTarget(this);
        _addDomainToWhitelistButton->setAction(std::string(kAddWhitelist));
        _removeDomainFromWhitelistButton->setTarget(this);
        _removeDomainFromWhitelistButton->setAction(std::string(kRemoveWhitelist));
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    // A nil object means a text change in any control triggers textChanged. Both blocks capture
    // this, which is why viewDidHide and the destructor remove them.
    center.addObserver(this, platform::ControlTextDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { textChanged(); });
    center.addObserver(this, PrivacyChangedNotification, nullptr,
                       [this](const platform::Notification&) { updateTables(); });
    // setup runs after the observers are added, so privacy changes arriving from then on also
    // refresh the lists.
    setup();
}

void PrefsPrivacyController::setup() {
    // Each showing opens on the Blocking tab.
    _tab->selectTabViewItem(_generalTabItem.get());
    auto setting = _privacySettings ? _privacySettings->sub("blockNonContacts") : nullptr;
    // A missing setting shows tag 0, "Can call and message me".
    _blockNonContactsMatrix->selectCellWithTag(setting && setting->boolSetting() ? 1 : 0);
    // Without a service, the lists keep what viewDidHide left them, which is empty.
    if (_privacyService) {
        sortedInto(_allBlockedAddresses, _privacyService->blockedAddresses());
        sortedInto(_allBlockedDomains, _privacyService->blockedDomains());
    }
    for (auto* table : {_blockedAddressTable.get(), _blockedDomainTable.get()}) {
        // The data source is set before reloadData so the reload reads this object's vectors.
        table->setDataSource(this);
        table->setDelegate(this);
        table->deselectAll(nullptr);
        table->reloadData();
    }
    _blockAddressTextField->setStringValue("");
    _blockDomainTextField->setStringValue("");
    // Fields are empty and nothing is selected at this point, so all four buttons start disabled.
    for (platform::Button* b : {_blockAddressButton.get(), _blockDomainButton.get(), _unblockAddressButton.get(),
                                _unblockDomainButton.get()})
        b->setEnabled(false);
    if (featureOn("presenceEnabled")) {
        // Adds the tab back if an earlier showing removed it.
        if (_tab->indexOfTabViewItem(_corporateTabItem.get()) < 0)
            _tab->addTabViewItem(_corporateTabItem);
        if (_privacyService)
            sortedInto(_allWhitelistDomains, _privacyService->whitelistedDomains());
        _whitelistDomainTable->setDataSource(this);
        _whitelistDomainTable->setDelegate(this);
        _addDomainToWhitelistButton->setEnabled(false);
        _removeDomainFromWhitelistButton->setEnabled(false);
        _whitelistDomainTextField->setStringValue("");
        _whitelistDomainTable->deselectAll(nullptr);
        _whitelistDomainTable->reloadData();
        _groupPopup->removeAllItems();
        // The popup offers only contact groups that are not read-only; if there are none, a single
        // "Other" item is offered instead.
        if (_phoneService)
            if (auto root = _phoneService->getContactManager()->getVeyraRoot())
                for (const auto& group : root->entities())
                    if (group && !group->isReadOnly())
                        _groupPopup->addItemWithTitle(group->displayName());
        if (_groupPopup->numberOfItems() == 0)
            _groupPopup->addItemWithTitle(QXLS("msg.contact.newGroup", "Other"));
    } else if (_tab->indexOfTabViewItem(_corporateTabItem.get()) >= 0) {
        _tab->removeTabViewItem(_corporateTabItem.get());
    }
}

// Undoes viewWillShow and setup; the whitelist table is detached only while the feature is on.
void PrefsPrivacyController::viewDidHide(QXPrefWindowController&) {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (featureOn("presenceEnabled")) {
        _whitelistDomainTable->setDataSource(nullptr);
        _whitelistDomainTable->setDelegate(nullptr);
        _allWhitelistDomains.clear();
    }
    for (auto* table : {_blockedAddressTable.get(), _blockedDomainTable.get()}) {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
    }
    _phoneService.reset();
    _privacyService.reset();
    _privacySettings.reset();
    _allBlockedAddresses.clear();
    _allBlockedDomains.clear();
}

// Runs on PrivacyChangedNotification and after each block or unblock; it does not touch the
// whitelist, which has its own refresh.
void PrefsPrivacyController::updateTables() {
    if (!_privacyService)
        return;
    sortedInto(_allBlockedAddresses, _privacyService->blockedAddresses());
    sortedInto(_allBlockedDomains, _privacyService->blockedDomains());
    _blockedAddressTable->reloadData();
    _blockedDomainTable->reloadData();
}

void PrefsPrivacyController::updateDomainWhitelistTable() {
    if (!_privacyService)
        return;
    sortedInto(_allWhitelistDomains, _privacyService->whitelistedDomains());
    _whitelistDomainTable->reloadData();
}

// Tag 1 writes true, committed; without settings the choice is not stored.
void PrefsPrivacyController::settingChanged() {
    if (_privacySettings)
        _privacySettings->sub("blockNonContacts")->setBoolSetting(_blockNonContactsMatrix->selectedTag() == 1, true);
}

// Only the two Block buttons act; any other sender just causes a refresh. An address is resolved
// before blocking, while a domain is blocked as typed once trimmed. A successful block disables
// the button and clears the field.
void PrefsPrivacyController::block(platform::Object* sender) {
    const bool address = sender == _blockAddressButton.get();
    const bool domain = sender == _blockDomainButton.get();
    if ((address || domain) && _privacyService) {
        platform::TextField& field = address ? *_blockAddressTextField : *_blockDomainTextField;
        // Trimming means text made only of spaces blocks nothing.
        std::string text = OrvantaExtensions::whitespaceAndNewlineTrimmed(field.stringValue());
        if (!text.empty() && address) {
            // The address blocked is the party a call to the text would reach, as that party
            // shows when it calls: a name, a number or an extension alone is completed at the
            // calling account's domain as the call entry completes it. What cannot be
            // completed is refused, and the text stays for the user to finish.
            std::string whyNot;
            text = blockableAddress(text, &whyNot);
            if (text.empty()) {
                OrvantaExtensions::sheetOK(
                    _view ? _view->window() : nullptr,
                    QXLS("msg.preferences.privacy.cannotBlock", "This address cannot be blocked."),
                    whyNot, platform::AlertStyle::Informational);
                // The early return skips clearing the field, so the text stays for the user to
                // finish.
                updateTables();
                return;
            }
        }
        if (!text.empty()) {
            if (address) {
                // The address is blocked under both the SIP and XMPP protocols, and unblock
                // removes it from both.
                _privacyService->blockAddresses({text}, OVAccount::SIPprotocol);
                _privacyService->blockAddresses({text}, OVAccount::XMPPprotocol);
            } else {
                _privacyService->blockDomains({text});
            }
            static_cast<platform::Button*>(sender)->setEnabled(false);
            field.setStringValue("");
        }
    }
    updateTables();
}

// With no dial plan, the text is returned unchanged. A failed resolution gives empty plus the
// resolver's reason. A result without '@' is accepted only when the typed text is a phone number.
// whyNot must be non-null on the refusing paths.
std::string PrefsPrivacyController::blockableAddress(const std::string& text, std::string* whyNot) const {
    const auto dialPlan = _phoneService ? _phoneService->getDialPlanService() : nullptr;
    if (!dialPlan)
        return text;
    const DialPlanService::Resolution resolved = dialPlan->resolveParty(text);
    if (!resolved) {
        *whyNot = resolved.whyNot;
        return {};
    }
    if (resolved.address.find('@') == std::string::npos && !DialPlanService::isPhoneNumber(text)) {
        *whyNot = QXLS("msg.preferences.privacy.wholeAddress",
                       "Type the whole address, with its domain: name@example.com.");
        return {};
    }
    return resolved.address;
}

void PrefsPrivacyController::entryReturned(platform::Object* sender) {
    if (sender == _blockAddressTextField.get())
        block(_blockAddressButton.get());
    else if (sender == _blockDomainTextField.get())
        block(_blockDomainButton.get());
    else if (sender == _whitelistDomainTextField.get() && featureOn("presenceEnabled"))
        addDomainToWhitelist();
}

std::vector<std::string> PrefsPrivacyController::selectedOf(const platform::TableView& table,
                                                            const std::vector<std::string>& rows) const {
    std::vector<std::string> chosen;
    // Selected indexes are mapped into the sorted copy; an index past its end, such as one left
    // after the list shrank, is skipped.
    for (long row : table.selectedRowIndexes())
        if (row >= 0 && row < static_cast<long>(rows.size()))
            chosen.push_back(rows[static_cast<std::size_t>(row)]);
    return chosen;
}

void PrefsPrivacyController::unblock(platform::Object* sender) {
    // Only the two Unblock buttons act; an empty selection sends nothing to the service.
    if (_privacyService && sender == _unblockAddressButton.get()) {
        const auto chosen = selectedOf(*_blockedAddressTable, _allBlockedAddresses);
        if (!chosen.empty()) {
            _privacyService->unblockAddresses(chosen, OVAccount::SIPprotocol);
            _privacyService->unblockAddresses(chosen, OVAccount::XMPPprotocol);
        }
    } else if (_privacyService && sender == _unblockDomainButton.get()) {
        const auto chosen = selectedOf(*_blockedDomainTable, _allBlockedDomains);
        if (!chosen.empty())
            _privacyService->unblockDomains(chosen);
    }
    updateTables();
    // What was chosen has gone from the list.
    for (auto [table, button] : {std::pair{_blockedAddressTable.get(), _unblockAddressButton.get()},
                                 std::pair{_blockedDomainTable.get(), _unblockDomainButton.get()}}) {
        // Every table loses its selection and every Unblock button is disabled, not only the
        // sender's.
        table->deselectAll(nullptr);
        button->setEnabled(false);
    }
}

void PrefsPrivacyController::addDomainToWhitelist() {
    // The selected group's title becomes the domain's default group, or an empty string when
    // nothing is selected.
    const platform::MenuItem* group = _groupPopup->selectedItem();
    const std::string domain = OrvantaExtensions::whitespaceAndNewlineTrimmed(_whitelistDomainTextField->stringValue());
    if (!domain.empty() && _privacyService) {
        _privacyService->whitelistDomains({domain});
        _privacyService->setDefaultGroupForDomain(domain, group ? group->title() : std::string());
    }
    // The button is disabled and the field cleared even when nothing was added.
    _addDomainToWhitelistButton->setEnabled(false);
    _whitelistDomainTextField->setStringValue("");
    updateDomainWhitelistTable();
}

void PrefsPrivacyController::removeDomainFromWhitelist() {
    // Several selected domains are removed at once; the selection is cleared after the list is
    // read again.
    const auto chosen = selectedOf(*_whitelistDomainTable, _allWhitelistDomains);
    if (!chosen.empty() && _privacyService)
        _privacyService->unwhitelistDomains(chosen);
    updateDomainWhitelistTable();
    _whitelistDomainTable->deselectAll(nullptr);
    _removeDomainFromWhitelistButton->setEnabled(false);
}

void PrefsPrivacyController::textChanged() {
    // The buttons test for non-empty text without trimming, so spaces enable a button that block
    // or add then ignores.
    _blockAddressButton->setEnabled(!_blockAddressTextField->stringValue().empty());
    _blockDomainButton->setEnabled(!_blockDomainTextField->stringValue().empty());
    if (featureOn("presenceEnabled"))
        _addDomainToWhitelistButton->setEnabled(!_whitelistDomainTextField->stringValue().empty());
}

// Each table is recognized by identity; an unknown table has no rows.
long PrefsPrivacyController::numberOfRowsInTableView(platform::TableView& tableView) {
    if (&tableView == _blockedAddressTable.get())
        return static_cast<long>(_allBlockedAddresses.size());
    if (&tableView == _blockedDomainTable.get())
        return static_cast<long>(_allBlockedDomains.size());
    if (&tableView == _whitelistDomainTable.get())
        return static_cast<long>(_allWhitelistDomains.size());
    return 0;
}

platform::Value PrefsPrivacyController::tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                                         platform::TableColumn* column, long row) {
    const std::vector<std::string>* rows = nullptr;
    if (&tableView == _blockedAddressTable.get())
        rows = &_allBlockedAddresses;
    else if (&tableView == _blockedDomainTable.get())
        rows = &_allBlockedDomains;
    else if (&tableView == _whitelistDomainTable.get())
        rows = &_allWhitelistDomains;
    // Returns an empty value for an unknown table or a row outside the copy.
    if (!rows || row < 0 || row >= static_cast<long>(rows->size()))
        return {};
    const std::string& value = (*rows)[static_cast<std::size_t>(row)];
    if (&tableView == _whitelistDomainTable.get() && column && column->identifier() == "group")
        return platform::Value(_privacyService ? _privacyService->getDefaultGroupForDomain(value) : std::string());
    return platform::Value(value);
}

void PrefsPrivacyController::tableViewSelectionDidChange(const platform::Notification& notification) {
    auto* table = dynamic_cast<platform::TableView*>(notification.object);
    if (!table)
        return;
    // A selection in a table enables that table's remove or unblock button, and clearing it
    // disables the button.
    const bool selected = table->numberOfSelectedRows() > 0;
    if (table == _blockedAddressTable.get())
        _unblockAddressButton->setEnabled(selected);
    else if (table == _blockedDomainTable.get())
        _unblockDomainButton->setEnabled(selected);
    else if (table == _whitelistDomainTable.get())
        _removeDomainFromWhitelistButton->setEnabled(selected);
}

const ActionTable<PrefsPrivacyController>& PrefsPrivacyController::actions() {
    // Built once; a selection string that is not listed here reaches no method.
    static const ActionTable<PrefsPrivacyController> table{
        {kChanged, &PrefsPrivacyController::settingChanged},
        {kBlock, &PrefsPrivacyController::block},
        {kUnblock, &PrefsPrivacyController::unblock},
        {kAddWhitelist, &PrefsPrivacyController::addDomainToWhitelist},
        {kRemoveWhitelist, &PrefsPrivacyController::removeDomainFromWhitelist},
        {kTyped, &PrefsPrivacyController::entryReturned},
    };
    return table;
}
