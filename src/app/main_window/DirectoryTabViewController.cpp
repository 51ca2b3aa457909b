/*
 * Builds and runs the directory tab: a search row (field, Search, More...), a five-field extended
 * form that replaces it, a two-column outline list in a scroll view, and a wrapping status line
 * over the top of the list. setup must run after construction. It records this controller as the
 * live one, wires the delegates, picks the active source (IPO directory, else LDAP, else the
 * global address book through its account) and decides whether searching waits for Search or
 * follows each keystroke. Queries go to the engine's directory service, and the account callbacks
 * enable or disable searching for the address book. cleanup saves the expanded groups to user
 * defaults, and setup reads them back.
 */
#include "app/main_window/DirectoryTabViewController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "app/base/URLEscaping.h"
#include "app/contacts/ContactOperations.h"
#include "app/main_window/DirectoryCells.h"
#include "engine/DirectoryIndex.h"
#include "engine/DirectoryMatching.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "engine/PhoneStatusService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Color.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"
#include "support/MenuExtensions.h"
#include "support/Notifications.h"

#include <algorithm>
#include <functional>

// The directory tab: its view, the search it asks of the engine and the accounts it follows.
// What it keeps of the results is in DirectoryTabViewController_Results.cpp, what it does with
// the entries found in DirectoryTabViewController_Entries.cpp.

using platform::Rect;
using OrvantaExtensions::sheetOK;

namespace {

// This is the controller that sharedController returns. setup sets it, and the destructor clears
// it only when it still points to the object being destroyed.
DirectoryTabViewController*& liveController() {
    static DirectoryTabViewController* controller = nullptr;
    return controller;
}

constexpr const char* expandedGroupsKey = "directoryList.expanded_groups";
constexpr double searchHeight = 30;
constexpr double extendedHeight = 120;

// Only spaces are trimmed, so "  ab  " becomes "ab" and a text of nothing but spaces becomes "".
std::string trimmedBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::shared_ptr<platform::TextField> editableField(const Rect& frame) {
    auto field = platform::make<platform::TextField>(frame);
    field->setEditable(true);
    field->setSelectable(true);
    field->setBezeled(true);
    return field;
}

// The tab's own view, which says when it is put in a window (the tab shown).
class ShownView : public platform::View {
public:
    ShownView(const Rect& frame, std::function<void()> shown)
        : platform::View(frame), shown_(std::move(shown)) {}
    // This runs on every move. It fires only when the view has a window, so it fires each time the
    // tab is shown and never when the view is removed.
    void viewDidMoveToWindow() override {
        if (window() && shown_)
            shown_();
    }

private:
    std::function<void()> shown_;
};

} // namespace

DirectoryTabViewController::DirectoryTabViewController(std::string title)
    : FunctionTabViewController(std::move(title)) {}

DirectoryTabViewController::~DirectoryTabViewController() {
    // The destructor cuts every link that could call back into this object: the notification
    // observer, the list's delegate and data source, the fields, the menu and both services. The
    // service's filter properties are cleared before the controller stops being its delegate.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_tableView) {
        _tableView->setDelegate(nullptr);
        _tableView->setDataSource(nullptr);
    }
    if (_searchField)
        _searchField->setDelegate(nullptr);
    for (auto* field : {_firstNameField.get(), _lastNameField.get(), _departmentField.get(),
                        _phoneField.get(), _locationField.get()})
        if (field)
            field->setDelegate(nullptr);
    if (_menu)
        _menu->setDelegate(nullptr);
    if (_service) {
        _service->setFilterProperties(std::nullopt);
        _service->removeDelegate(this);
    }
    if (_accountService)
        _accountService->removeDelegate(this);
    if (liveController() == this)
        liveController() = nullptr;
}

DirectoryTabViewController* DirectoryTabViewController::sharedController() {
    return liveController();
}

std::shared_ptr<platform::View> DirectoryTabViewController::view() {
    if (!_view)
        buildView();
    return _view;
}

void DirectoryTabViewController::buildView() {
    const double width = 300, height = 300;
    _view = platform::make<ShownView>(Rect(0, 0, width, height), [this] {
        // The first time the tab is shown: the directory's library is loaded while the user
        // types.
        if (_service && ldapActive())
            _service->prepareLdap();
    });
    _view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);

    // Coordinates count from the bottom, so the search row sits across the top 30 points of the
    // tab.
    _normalSearchView =
        platform::make<platform::View>(Rect(0, height - searchHeight, width, searchHeight));
    _normalSearchView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    // The field leaves 135 points for the two buttons at first; layoutSearchField recomputes its
    // width once the options are known.
    _searchField = editableField(Rect(5, 4, width - 135, 22));
    _searchField->setAutoresizingMask(platform::ViewWidthSizable);
    _searchField->setPlaceholderString(QXLS("msg.corporateddirectory.search", "Search"));
    _searchButton = platform::Button::buttonWithTitle(
        QXLS("msg.corporateddirectory.searchbutton", "Search"), this, "search:",
        Rect(width - 128, 2, 62, 26));
    _searchButton->setAutoresizingMask(platform::ViewMinXMargin);
    _moreButton = platform::Button::buttonWithTitle(
        QXLS("msg.corporateddirectory.more", "More..."), this, "showMoreSearchOptions:",
        Rect(width - 64, 2, 60, 26));
    _moreButton->setAutoresizingMask(platform::ViewMinXMargin);
    _normalSearchView->addSubview(_searchField);
    _normalSearchView->addSubview(_searchButton);
    _normalSearchView->addSubview(_moreButton);
    _view->addSubview(_normalSearchView);

    _extendSearchView = platform::make<platform::View>(Rect(0, 0, width, extendedHeight));
    _extendSearchView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    const std::pair<std::shared_ptr<platform::TextField>*, std::pair<const char*, const char*>>
        fields[] = {
            {&_firstNameField, {"msg.corporateddirectory.firstname", "First name"}},
            {&_lastNameField, {"msg.corporateddirectory.lastname", "Last name"}},
            {&_departmentField, {"msg.corporateddirectory.department", "Department"}},
            {&_phoneField, {"msg.corporateddirectory.phone", "Phone"}},
            {&_locationField, {"msg.corporateddirectory.location", "Location"}},
        };
    // The form's rows go down 22 points each from the top: first name at 98, then 76, 54, 32, and
    // location at 10.
    double y = extendedHeight - 22;
    for (const auto& [field, label] : fields) {
        auto caption = platform::TextField::labelWithString(QXLS(label.first, label.second),
                                                            Rect(5, y + 2, 80, 18));
        _extendSearchView->addSubview(caption);
        *field = editableField(Rect(88, y, width - 160, 20));
        (*field)->setAutoresizingMask(platform::ViewWidthSizable);
        _extendSearchView->addSubview(*field);
        y -= 22;
    }
    _searchButtonInExtendedView = platform::Button::buttonWithTitle(
        QXLS("msg.corporateddirectory.searchbutton", "Search"), this, "search:",
        Rect(width - 68, extendedHeight - 26, 64, 24));
    auto less = platform::Button::buttonWithTitle(QXLS("msg.corporateddirectory.less", "Less"),
                                                  this, "hideMoreSearchOptions:",
                                                  Rect(width - 68, extendedHeight - 52, 64, 24));
    auto clear = platform::Button::buttonWithTitle(QXLS("msg.corporateddirectory.clear", "Clear"),
                                                   this, "clearExtendedSearch:",
                                                   Rect(width - 68, extendedHeight - 78, 64, 24));
    for (const auto& button : {_searchButtonInExtendedView, less, clear}) {
        button->setAutoresizingMask(platform::ViewMinXMargin);
        _extendSearchView->addSubview(button);
    }

    _scrollView = platform::make<platform::ScrollView>(Rect(0, 0, width, height - searchHeight));
    _scrollView->setHasVerticalScroller(true);
    _scrollView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    _tableView = platform::make<QXOutlineView>(Rect(0, 0, width, height - searchHeight));
    // The tag by which the main window's Actions menu knows the focused list is this one.
    _tableView->setTag(204);
    auto name = std::make_shared<platform::TableColumn>("name");
    name->setWidth(width * 0.6);
    name->setEditable(false);
    auto number = std::make_shared<platform::TableColumn>("number");
    // At the starting width of 300, the columns are 180 and 116 wide; the uniform autoresizing
    // style then keeps that share.
    number->setWidth(width * 0.4 - 4);
    number->setEditable(false);
    _tableView->addTableColumn(name);
    _tableView->addTableColumn(number);
    _tableView->setHeaderView(nullptr);
    _tableView->setAllowsMultipleSelection(true);
    _tableView->setColumnAutoresizingStyle(
        platform::TableViewColumnAutoresizingStyle::UniformColumnAutoresizingStyle);
    _scrollView->setDocumentView(_tableView);
    _view->addSubview(_scrollView);

    // The status line starts hidden and empty; placeStatusLine gives it its real size and place.
    _ldapWarningField = platform::TextField::labelWithString({}, Rect(5, 0, width - 10, 34));
    _ldapWarningField->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    _ldapWarningField->setTextColor(platform::Color::darkGrayColor());
    _ldapWarningField->setLineBreakMode(platform::LineBreakMode::ByWordWrapping);
    _ldapWarningField->cell()->setWraps(true);
    _ldapWarningField->setHidden(true);
    _view->addSubview(_ldapWarningField);
    const Rect table = _scrollView->frame();
    _ldapWarningField->setFrameOrigin(
        {5, table.minY() + table.height() - _ldapWarningField->frame().height()});
}

void DirectoryTabViewController::setup() {
    // The live controller is recorded before anything else in setup.
    liveController() = this;
    view();
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    _tableView->setIntercellSpacing({0, 1});
    _tableView->setIndentationPerLevel(0);

    // The features are read once, here; the source preferences are read again on every call to
    // ipoActive and ldapActive.
    _LDAPFeatureAvailable = featureOn("directoryEnabled");
    _IPODirectoryFeatureAvailable = featureOn("directoryEnabled");
    // The global address book needs both the global and the personal address book features.
    _gabFeatureAvailable = featureOn("allow_gab") && featureOn("allow_pab");
    _searchInProgress = false;

    _menu = std::make_shared<platform::Menu>("ContextMenu");
    _menu->setDelegate(this);
    _tableView->setMenu(_menu);

    _searchField->setDelegate(this);
    for (auto* field : {_firstNameField.get(), _lastNameField.get(), _departmentField.get(),
                        _phoneField.get(), _locationField.get()})
        field->setDelegate(this);

    // Without a current phone, the service stays null, and search, setupSearchOptions and
    // controlTextDidChange then return early.
    if (auto engine = currentPhone()) {
        _service = engine->getDirectoryService();
        _service->setDelegate(this);
        _accountService = engine->getAccountService();
        _accountService->setDelegate(this);
    }
    _gabAccount = nullptr;
    _rootItem.clear();
    _expandedGroups.clear();
    // Only the string entries of the saved array are taken back.
    if (const auto* saved =
            platform::UserDefaults::standardUserDefaults().objectForKey(expandedGroupsKey).array())
        for (const auto& group : *saved)
            if (const std::string* text = group.string())
                _expandedGroups.insert(*text);

    // Because this starts true, setupSearchOptions resets the search only when the chosen source
    // turns on-demand searching off.
    _onDemandSearch = true;
    setupSearchOptions();

    _tableView->registerForDraggedTypes({std::string(QXDragDropDirectoryItemType)});
    // Drags are allowed with every operation, both within this program and to other programs.
    _tableView->setDraggingSourceOperationMask(platform::DragOperationEvery, true);
    _tableView->setDraggingSourceOperationMask(platform::DragOperationEvery, false);

    platform::NotificationCenter::defaultCenter().addObserver(
        this, ContextMenuUpdateDirectoryList, nullptr,
        [this](const platform::Notification& n) { contextMenuUpdateRequest(n); });
}

void DirectoryTabViewController::cleanup() {
    // This saves the set of expanded groups that setup reads back.
    platform::Value::Array groups;
    for (const auto& group : _expandedGroups)
        groups.emplace_back(group);
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(expandedGroupsKey, platform::Value(std::move(groups)));
    defaults.synchronize();
}

bool DirectoryTabViewController::ipoActive() const {
    return _IPODirectoryFeatureAvailable &&
           SettingPath<bool>::preference("IPODirectory", "enableIPODirectory").read();
}

bool DirectoryTabViewController::ldapActive() const {
    return _LDAPFeatureAvailable && SettingPath<bool>::preference("LDAP", "enableLdap").read();
}

// An example at width 300: right is 296. With More shown at x 236, the field ends at 232. With
// Search also shown, it ends at 236 - 62 - 6 = 168. With Search alone, the field ends at 300 - 68
// = 232 and the button moves to x 234. The field keeps at least 40 points of width.
void DirectoryTabViewController::layoutSearchField() {
    const double right = _normalSearchView->frame().width() - 4;
    double end = right;
    if (_moreButtonShown)
        end = _moreButton->frame().minX() - 4;
    if (_searchButtonShown)
        end = (_moreButtonShown ? _moreButton->frame().minX() : right + 4) -
              _searchButton->frame().width() - 6;
    if (_searchButtonShown && !_moreButtonShown)
        _searchButton->setFrameOrigin({right - _searchButton->frame().width(), 2});
    Rect frame = _searchField->frame();
    frame.size.width = std::max(40.0, end - frame.minX());
    _searchField->setFrame(frame);
}

void DirectoryTabViewController::setupSearchOptions() {
    if (!_service)
        return;
    const bool ipo = ipoActive();
    // When both the IPO directory and LDAP are enabled, the IPO directory wins.
    const bool ldap = !ipo && ldapActive();
    if (ipo)
        _service->setFilterProperties(std::vector<std::string>{"displayName"});
    else if (ldap)
        _service->setFilterProperties(std::vector<std::string>{"displayName", "title", "work"});

    bool onDemand = true;
    if (ipo) {
        onDemand = SettingPath<bool>::preference("IPODirectory", "searchOnDemand").read();
        _moreButtonShown = false;
    } else if (ldap) {
        onDemand = SettingPath<bool>::preference("LDAP", "searchOnDemand").read();
        _moreButtonShown = true;
    } else if (_gabFeatureAvailable) {
        // For the global address book, on-demand searching stays on, and searching needs the
        // account the account service names.
        _gabAccount = _accountService ? _accountService->sopiPabGabAccount() : nullptr;
        if (!_gabAccount)
            setStatusText(QXLS("msg.corporateddirectory.notavailable",
                               "Directory search is not available."),
                          true);
        _moreButtonShown = false;
    }
    _moreButton->setHidden(!_moreButtonShown);
    // A source that does not wait for Search loads its whole listing at once.
    if ((ipo || ldap) && !_gabFeatureAvailable && !onDemand)
        _service->performQuery();

    // This runs only when the mode changes: the Search buttons follow the new mode, the text and
    // the filter are emptied, and a search runs under the new mode.
    if (onDemand != _onDemandSearch) {
        _searchButtonShown = onDemand;
        _searchButton->setHidden(!onDemand);
        _searchButtonInExtendedView->setHidden(!onDemand);
        _searchField->setStringValue({});
        _service->setFilter("");
        _onDemandSearch = onDemand;
        search(nullptr);
    }
    _onDemandSearch = onDemand;
    layoutSearchField();
    // The directory made its source while the tab is shown.
    if (ldap && _view && _view->window())
        _service->prepareLdap();
}

std::string DirectoryTabViewController::searchText() const {
    return _searchField ? _searchField->stringValue() : std::string();
}

bool DirectoryTabViewController::anySearchText() const {
    for (auto* field : {_searchField.get(), _firstNameField.get(), _lastNameField.get(),
                        _departmentField.get(), _phoneField.get(), _locationField.get()})
        if (field && !field->stringValue().empty())
            return true;
    return false;
}

bool DirectoryTabViewController::isExtendedSearchOpen() const {
    return _extendSearchView && _extendSearchView->superview();
}

platform::TextField* DirectoryTabViewController::extendedField(int index) const {
    const std::shared_ptr<platform::TextField>* fields[] = {
        &_firstNameField, &_lastNameField, &_departmentField, &_phoneField, &_locationField};
    // Indices 0 to 4 are first name, last name, department, phone and location; any other index
    // gives nullptr.
    return index >= 0 && index < 5 ? fields[index]->get() : nullptr;
}

void DirectoryTabViewController::setStatusText(const std::string& text, bool shown,
                                               bool overResults) {
    std::string shownText = text;
    // A refused certificate or another reason the source gave is worth the user's reading.
    if (_service && !_service->lastFailureReason().empty() && shown &&
        text != QXLS("msg.corporateddirectory.loading", "Loading data, please wait..."))
        shownText += "\n" + _service->lastFailureReason();
    _ldapWarningField->setStringValue(shownText);
    _ldapWarningField->setHidden(!shown);
    _statusOverResults = shown && overResults;
    placeStatusLine();
}

// An example: with the list 270 high and a 36-point notice shown over the results, the room is
// min(40, 240) = 40, so the list becomes 230 high and the notice sits at its former top.
// _statusRoom remembers the room, so calling this twice never shrinks the list twice.
void DirectoryTabViewController::placeStatusLine() {
    if (!_scrollView || !_ldapWarningField)
        return;
    // The room taken from the results for a notice shown above them is given back first.
    Rect scroll = _scrollView->frame();
    scroll.size.height += _statusRoom;
    _statusRoom = 0;
    Rect line = _ldapWarningField->frame();
    line.size.width = std::max(40.0, scroll.width() - 10);
    if (!_ldapWarningField->isHidden()) {
        // As high as the whole text wraps to, so that it is never cut.
        line.size.height = std::max(
            18.0, _ldapWarningField->cell()->cellSizeForBounds(Rect(0, 0, line.width(), 1e6)).height);
        if (_statusOverResults)
            _statusRoom = std::min(line.height() + 4, std::max(0.0, scroll.height() - 30));
    }
    const double top = scroll.minY() + scroll.height();
    scroll.size.height -= _statusRoom;
    _scrollView->setFrame(scroll);
    _ldapWarningField->setFrame(Rect(5, top - line.height(), line.width(), line.height()));
}

void DirectoryTabViewController::controlTextDidChange(const platform::Notification& notification) {
    // The filter follows each keystroke only when searching does not wait for Search.
    if (_onDemandSearch || !_service)
        return;
    if (notification.object == _searchField.get()) {
        _service->setFilter(_searchField->stringValue());
        return;
    }
    for (auto* field : {_firstNameField.get(), _lastNameField.get(), _departmentField.get(),
                        _phoneField.get(), _locationField.get()})
        if (notification.object == field) {
            // A change in any one extended field sends all five of their values together.
            _service->setFilterExtended(_firstNameField->stringValue(),
                                        _lastNameField->stringValue(), "",
                                        _departmentField->stringValue(),
                                        _phoneField->stringValue(), _locationField->stringValue());
            return;
        }
}

bool DirectoryTabViewController::controlTextViewDoCommandBySelector(platform::Control&,
                                                                    platform::TextView&,
                                                                    std::string_view selector) {
    // Only Return is handled. Returning true tells the field the key was consumed, even when
    // Search is disabled and nothing runs.
    if (selector != "insertNewline:")
        return false;
    if (_searchButton->isEnabled())
        search(nullptr);
    return true;
}

void DirectoryTabViewController::search(platform::Object*) {
    if (!_service)
        return;
    // While the extended form is open, its fields are searched instead of the single field.
    if (isExtendedSearchOpen()) {
        _service->performOnDemandQueryExtended(
            _firstNameField->stringValue(), _lastNameField->stringValue(), "",
            _departmentField->stringValue(), _phoneField->stringValue(),
            _locationField->stringValue());
        return;
    }
    // For the global address book, a non-blank text clears the results, shows the loading notice
    // and disables Search. It stays disabled until an account event or sopiGabEvent enables it
    // again.
    if (_gabFeatureAvailable && !trimmedBlanks(searchText()).empty()) {
        _searchButton->setEnabled(false);
        _rootItem.clear();
        _tableView->reloadData();
        setStatusText(QXLS("msg.corporateddirectory.loading", "Loading data, please wait..."),
                      true);
        _searchInProgress = true;
    }
    _service->performOnDemandQuery(searchText());
}

void DirectoryTabViewController::showMoreSearchOptions(platform::Object*) {
    if (isExtendedSearchOpen())
        return;
    const Rect normal = _normalSearchView->frame();
    Rect extended = _extendSearchView->frame();
    extended.size.width = normal.width();
    // The two rows' top edges are aligned: with origins at the bottom, the top is minY plus
    // height.
    extended.origin = {normal.minX(), normal.minY() + normal.height() - extended.height()};
    _extendSearchView->setFrame(extended);
    _view->addSubview(_extendSearchView);
    _normalSearchView->setHidden(true);
    Rect scroll = _scrollView->frame();
    // The list gives up the difference in height, 120 - 30 = 90 points.
    scroll.size.height -= extended.height() - normal.height();
    _scrollView->setFrame(scroll);
    placeStatusLine();
    // Opening the form resets the expanded groups and the single field, and in live mode also the
    // filter.
    _expandedGroups.clear();
    _searchField->setStringValue({});
    if (!_onDemandSearch)
        _service->setFilter("");
}

void DirectoryTabViewController::hideMoreSearchOptions(platform::Object*) {
    if (!isExtendedSearchOpen())
        return;
    _extendSearchView->removeFromSuperview();
    _normalSearchView->setHidden(false);
    Rect scroll = _scrollView->frame();
    // The list gets back the 90 points it gave up when the form opened.
    scroll.size.height += _extendSearchView->frame().height() - _normalSearchView->frame().height();
    _scrollView->setFrame(scroll);
    placeStatusLine();
    // The fields are emptied, and in live mode this also runs a new search.
    clearExtendedSearch(nullptr);
    _expandedGroups.clear();
}

void DirectoryTabViewController::clearExtendedSearch(platform::Object*) {
    for (auto* field : {_firstNameField.get(), _lastNameField.get(), _departmentField.get(),
                        _phoneField.get(), _locationField.get()})
        field->setStringValue({});
    if (!_onDemandSearch)
        search(nullptr);
}

// Accounts: the global address book is served by one account, whose state the tab follows.
void DirectoryTabViewController::accountStatusChanged(const std::shared_ptr<OVAccount>& account,
                                                      OVAccountStatus) {
    if (!_gabFeatureAvailable || !account)
        return;
    // Another account is adopted only when the account service now names it as the global address
    // book account.
    if (account != _gabAccount) {
        if (!_accountService || account != _accountService->sopiPabGabAccount())
            return;
        _gabAccount = account;
    }
    _rootItem.clear();
    _tableView->reloadData();
    // When the account is enabled, Search works again and the notice is hidden.
    if (account->status() == OVAccount::statusEnabled) {
        _searchButton->setEnabled(true);
        _ldapWarningField->setHidden(true);
        _statusOverResults = false;
        placeStatusLine();
        return;
    }
    gabAccountLost();
}

void DirectoryTabViewController::gabAccountLost() {
    _searchButton->setEnabled(false);
    // The message depends on whether a search was waiting when the account was lost.
    std::string text =
        _searchInProgress
            ? QXLS("msg.corporateddirectory.connectfailed",
                   "Search failed. Cannot connect to the server.")
            : QXLS("msg.corporateddirectory.notavailable", "Directory search is not available.");
    _searchInProgress = false;
    _ldapWarningField->setStringValue(text);
    _ldapWarningField->setHidden(false);
    _statusOverResults = false;
    placeStatusLine();
}

void DirectoryTabViewController::accountAdded(const std::shared_ptr<OVAccount>& account) {
    // An added account is taken only while none is held yet, and only when it is the one the
    // account service names.
    if (!_gabFeatureAvailable || _gabAccount || !_accountService ||
        account != _accountService->sopiPabGabAccount())
        return;
    _rootItem.clear();
    _tableView->reloadData();
    _gabAccount = account;
    _searchButton->setEnabled(true);
    _ldapWarningField->setHidden(true);
    _statusOverResults = false;
    placeStatusLine();
}

void DirectoryTabViewController::accountRemoved(const std::shared_ptr<OVAccount>& account) {
    if (!_gabFeatureAvailable || !account || account != _gabAccount)
        return;
    _rootItem.clear();
    _tableView->reloadData();
    _gabAccount = nullptr;
    gabAccountLost();
}

void DirectoryTabViewController::sopiGabEvent(const std::string& message) {
    if (!_gabFeatureAvailable)
        return;
    // The source's message is shown as a critical sheet on the main window, and Search is enabled
    // again.
    sheetOK(hub::mainWindow(), QXLS("msg.opt.dialog.caption.WARNING", "Warning"), message,
            platform::AlertStyle::Critical);
    _searchInProgress = false;
    _ldapWarningField->setStringValue(QXLS("msg.corporateddirectory.genericerror",
                                           "Search failed. Error retrieving data from the directory."));
    placeStatusLine();
    _searchButton->setEnabled(true);
}
