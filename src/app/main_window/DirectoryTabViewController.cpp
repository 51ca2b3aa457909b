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

using platform::Rect;
using OrvantaExtensions::addItemWithTitle;
using OrvantaExtensions::removeAllItems;
using OrvantaExtensions::sheetOK;

namespace {

DirectoryTabViewController*& liveController() {
    static DirectoryTabViewController* controller = nullptr;
    return controller;
}

constexpr const char* expandedGroupsKey = "directoryList.expanded_groups";
constexpr double searchHeight = 30;
constexpr double extendedHeight = 120;

std::string trimmedBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

DirectoryMatches matchesOf(const std::string& text, const std::string& search, bool wordStart) {
    DirectoryMatches matches;
    for (const auto& range : rangesOfString(text, search, false, wordStart))
        matches.push_back(range);
    return matches;
}

std::shared_ptr<platform::TextField> editableField(const Rect& frame) {
    auto field = platform::make<platform::TextField>(frame);
    field->setEditable(true);
    field->setSelectable(true);
    field->setBezeled(true);
    return field;
}

} // namespace

// A group row of the outline: the outline knows its items by object, so each group identifier
// has one object for as long as the tab lives.
class DirectoryTabViewController::GroupItem : public platform::Object {
public:
    explicit GroupItem(std::string identifier) : identifier(std::move(identifier)) {}
    std::string identifier;
};

DirectoryTabViewController::DirectoryTabViewController(std::string title)
    : FunctionTabViewController(std::move(title)) {}

DirectoryTabViewController::~DirectoryTabViewController() {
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
    _view = platform::make<platform::View>(Rect(0, 0, width, height));
    _view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);

    _normalSearchView =
        platform::make<platform::View>(Rect(0, height - searchHeight, width, searchHeight));
    _normalSearchView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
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
    liveController() = this;
    view();
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    _tableView->setIntercellSpacing({0, 1});
    _tableView->setIndentationPerLevel(0);

    _LDAPFeatureAvailable = featureOn("directoryEnabled");
    _IPODirectoryFeatureAvailable = featureOn("directoryEnabled");
    _gabFeatureAvailable = featureOn("allow_gab") && featureOn("allow_pab");
    _searchInProgress = false;

    _menu = std::make_shared<platform::Menu>("ContextMenu");
    _menu->setDelegate(this);
    _tableView->setMenu(_menu);

    _searchField->setDelegate(this);
    for (auto* field : {_firstNameField.get(), _lastNameField.get(), _departmentField.get(),
                        _phoneField.get(), _locationField.get()})
        field->setDelegate(this);

    if (auto engine = currentPhone()) {
        _service = engine->getDirectoryService();
        _service->setDelegate(this);
        _accountService = engine->getAccountService();
        _accountService->setDelegate(this);
    }
    _gabAccount = nullptr;
    _rootItem.clear();
    _expandedGroups.clear();
    if (const auto* saved =
            platform::UserDefaults::standardUserDefaults().objectForKey(expandedGroupsKey).array())
        for (const auto& group : *saved)
            if (const std::string* text = group.string())
                _expandedGroups.insert(*text);

    _onDemandSearch = true;
    setupSearchOptions();

    _tableView->registerForDraggedTypes({std::string(QXDragDropDirectoryItemType)});
    _tableView->setDraggingSourceOperationMask(platform::DragOperationEvery, true);
    _tableView->setDraggingSourceOperationMask(platform::DragOperationEvery, false);

    platform::NotificationCenter::defaultCenter().addObserver(
        this, ContextMenuUpdateDirectoryList, nullptr,
        [this](const platform::Notification& n) { contextMenuUpdateRequest(n); });
}

void DirectoryTabViewController::cleanup() {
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
        _gabAccount = _accountService ? _accountService->sopiPabGabAccount() : nullptr;
        if (!_gabAccount)
            setStatusText(QXLS("msg.corporateddirectory.notavailable",
                               "Directory search is not available."),
                          true);
        _moreButtonShown = false;
    }
    _moreButton->setHidden(!_moreButtonShown);
    if ((ipo || ldap) && !_gabFeatureAvailable && !onDemand)
        _service->performQuery();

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
    if (_onDemandSearch || !_service)
        return;
    if (notification.object == _searchField.get()) {
        _service->setFilter(_searchField->stringValue());
        return;
    }
    for (auto* field : {_firstNameField.get(), _lastNameField.get(), _departmentField.get(),
                        _phoneField.get(), _locationField.get()})
        if (notification.object == field) {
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
    if (selector != "insertNewline:")
        return false;
    if (_searchButton->isEnabled())
        search(nullptr);
    return true;
}

void DirectoryTabViewController::search(platform::Object*) {
    if (!_service)
        return;
    if (isExtendedSearchOpen()) {
        _service->performOnDemandQueryExtended(
            _firstNameField->stringValue(), _lastNameField->stringValue(), "",
            _departmentField->stringValue(), _phoneField->stringValue(),
            _locationField->stringValue());
        return;
    }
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
    extended.origin = {normal.minX(), normal.minY() + normal.height() - extended.height()};
    _extendSearchView->setFrame(extended);
    _view->addSubview(_extendSearchView);
    _normalSearchView->setHidden(true);
    Rect scroll = _scrollView->frame();
    scroll.size.height -= extended.height() - normal.height();
    _scrollView->setFrame(scroll);
    placeStatusLine();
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
    scroll.size.height += _extendSearchView->frame().height() - _normalSearchView->frame().height();
    _scrollView->setFrame(scroll);
    placeStatusLine();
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

std::shared_ptr<DirectoryTabViewController::GroupItem>
DirectoryTabViewController::groupItem(const std::string& identifier) {
    for (const auto& group : _groupItems)
        if (group->identifier == identifier)
            return group;
    _groupItems.push_back(std::make_shared<GroupItem>(identifier));
    return _groupItems.back();
}

void DirectoryTabViewController::ovdsResultsReady(int status) {
    _rootItem.clear();
    _searchButton->setEnabled(true);
    _searchInProgress = false;
    const std::pair<int, std::pair<const char*, const char*>> texts[] = {
        {DirectoryService::statusConnectionFailed,
         {"msg.corporateddirectory.connectfailed", "Search failed. Cannot connect to the server."}},
        {DirectoryService::statusAuthenticationFailed,
         {"msg.corporateddirectory.authenticationfailed",
          "Search failed. Authentication with directory failed."}},
        {DirectoryService::statusTimeoutReached,
         {"msg.corporateddirectory.timeoutreached",
          "${PRODUCT_NAME} could not retrieve all results because too many names have been "
          "found in the directory or the server has exceeded its time limit for searching. "
          "Please refine your search criteria and try again."}},
        {DirectoryService::statusEmptyResult,
         {"msg.corporateddirectory.emptyresult",
          "No data retrieved from the directory. Please refine your search criteria."}},
        {DirectoryService::statusOtherError,
         {"msg.corporateddirectory.genericerror",
          "Search failed. Error retrieving data from the directory."}},
        {DirectoryService::statusLoading,
         {"msg.corporateddirectory.loading", "Loading data, please wait..."}},
    };
    std::string text = _ldapWarningField->stringValue();
    for (const auto& [code, message] : texts)
        if (status == code) {
            text = QXLS(message.first, message.second);
            break;
        }
    // A size or time limit cut the answer: what came is shown, under a word that more exist
    // (also while a filter finds nobody among the people loaded).
    const std::size_t limitedAt = _service->limitedAt();
    const bool cut = limitedAt > 0;
    if (status != DirectoryService::statusOK && status != DirectoryService::statusAutoUpdate &&
        !(status == DirectoryService::statusTimeoutReached && cut)) {
        setStatusText(text, true);
        _tableView->reloadData();
        return;
    }
    if (cut)
        setStatusText(platform::formatString(_onDemandSearch
                                           ? QXLS("msg.corporateddirectory.morefound",
                                                  "More people match than the %@ shown. Refine "
                                                  "your search to find the others.")
                                           : QXLS("msg.corporateddirectory.moreloaded",
                                                  "Only the first %@ people of the directory are "
                                                  "loaded: the others are not listed."),
                                             std::to_string(limitedAt)),
                      true, true);
    else
        setStatusText(text, false);
    for (const auto& [group, items] : _service->results())
        _rootItem.push_back(group);
    // Groups in the order of their names, letter case aside.
    std::vector<std::pair<std::string, std::string>> keyed;
    for (auto& group : _rootItem)
        keyed.emplace_back(DirectoryIndex::folded(group, false), std::move(group));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    _rootItem.clear();
    for (auto& [key, group] : keyed)
        _rootItem.push_back(std::move(group));
    _tableView->reloadData();
    expandOrCollapseGroups();
}

void DirectoryTabViewController::expandOrCollapseGroups() {
    if (anySearchText()) {
        for (const auto& group : _rootItem)
            _tableView->expandItem(groupItem(group), true);
        return;
    }
    if (_rootItem.size() == 1 && _rootItem.front() == DirectoryService::ungroupedGroupID()) {
        _expandedGroups.clear();
        return;
    }
    std::set<std::string> kept;
    for (const auto& group : _rootItem) {
        if (_expandedGroups.count(group)) {
            _tableView->expandItem(groupItem(group), true);
            kept.insert(group);
        } else {
            _tableView->collapseItem(groupItem(group));
        }
    }
    _expandedGroups = std::move(kept);
}

void DirectoryTabViewController::ovdsSearchComplete() {
    _searchButton->setEnabled(true);
    _searchInProgress = false;
}

long DirectoryTabViewController::outlineViewNumberOfChildrenOfItem(
    platform::OutlineView&, const platform::OutlineItem& item) {
    if (!_service)
        return 0;
    const auto& results = _service->results();
    std::string group;
    if (!item) {
        if (!(_rootItem.size() == 1 && _rootItem.front() == DirectoryService::ungroupedGroupID()))
            return static_cast<long>(_rootItem.size());
        group = DirectoryService::ungroupedGroupID();
    } else if (auto* row = dynamic_cast<GroupItem*>(item.get())) {
        group = row->identifier;
    } else {
        return 0;
    }
    auto found = results.find(group);
    return found == results.end() ? 0 : static_cast<long>(found->second.size());
}

platform::OutlineItem DirectoryTabViewController::outlineViewChild(
    platform::OutlineView&, long index, const platform::OutlineItem& item) {
    if (!_service || index < 0)
        return nullptr;
    std::string group;
    if (!item) {
        if (!(_rootItem.size() == 1 && _rootItem.front() == DirectoryService::ungroupedGroupID()))
            return index < static_cast<long>(_rootItem.size()) ? groupItem(_rootItem[index])
                                                               : nullptr;
        group = DirectoryService::ungroupedGroupID();
    } else if (auto* row = dynamic_cast<GroupItem*>(item.get())) {
        group = row->identifier;
    } else {
        return nullptr;
    }
    const auto& results = _service->results();
    auto found = results.find(group);
    if (found == results.end() || index >= static_cast<long>(found->second.size()))
        return nullptr;
    return found->second[static_cast<std::size_t>(index)];
}

bool DirectoryTabViewController::outlineViewIsItemExpandable(platform::OutlineView&,
                                                            const platform::OutlineItem& item) {
    return dynamic_cast<GroupItem*>(item.get()) != nullptr;
}

platform::Value DirectoryTabViewController::outlineViewObjectValueForTableColumn(
    platform::OutlineView&, platform::TableColumn* column, const platform::OutlineItem& item) {
    const std::string columnName = column ? column->identifier() : std::string();
    if (auto* group = dynamic_cast<GroupItem*>(item.get()))
        return platform::Value(group->identifier + "-" + columnName);
    if (auto* entry = dynamic_cast<OVDirectoryItem*>(item.get()))
        return platform::Value(entry->UUID() + "-" + columnName);
    return {};
}

std::optional<double>
DirectoryTabViewController::outlineViewHeightOfRowByItem(platform::OutlineView&,
                                                         const platform::OutlineItem& item) {
    return dynamic_cast<GroupItem*>(item.get()) ? 20.0 : 30.0;
}

std::optional<std::shared_ptr<platform::Cell>>
DirectoryTabViewController::outlineViewDataCellForTableColumn(platform::OutlineView&,
                                                              platform::TableColumn* column,
                                                              const platform::OutlineItem& item) {
    if (auto* group = dynamic_cast<GroupItem*>(item.get())) {
        auto cell = std::make_shared<DSGroupCell>();
        cell->initialize();
        cell->setGroupName(group->identifier == DirectoryService::ungroupedGroupID()
                               ? QXLS("msg.lists.ungrouped_name", "Ungrouped")
                               : group->identifier);
        const auto& results = _service->results();
        auto found = results.find(group->identifier);
        cell->setGroupItems(found == results.end() ? 0 : static_cast<int>(found->second.size()));
        return std::shared_ptr<platform::Cell>(cell);
    }
    auto* entry = dynamic_cast<OVDirectoryItem*>(item.get());
    if (!entry || !column)
        return std::shared_ptr<platform::Cell>();
    const std::string search = searchText();
    if (column->identifier() == "name") {
        auto cell = std::make_shared<DSNameCell>();
        cell->initialize();
        cell->setName(entry->displayName());
        cell->setDescription(entry->title());
        if (!search.empty()) {
            cell->setNameMatches(matchesOf(entry->displayName(), search, true));
            cell->setDescriptionMatches(matchesOf(entry->title(), search, true));
        }
        cell->setIsContact(false);
        return std::shared_ptr<platform::Cell>(cell);
    }
    if (column->identifier() == "number") {
        auto cell = std::make_shared<DSNumberCell>();
        cell->initialize();
        const std::string& number = !entry->work().empty()     ? entry->work()
                                    : !entry->sipUri().empty() ? entry->sipUri()
                                                               : entry->mobile();
        cell->setNumber(number);
        if (!search.empty())
            cell->setNumberMatches(matchesOf(number, search, false));
        return std::shared_ptr<platform::Cell>(cell);
    }
    return std::shared_ptr<platform::Cell>();
}

bool DirectoryTabViewController::outlineViewWriteItems(
    platform::OutlineView&, const std::vector<platform::OutlineItem>& items,
    platform::Pasteboard& pasteboard) {
    for (const auto& item : items) {
        auto* entry = dynamic_cast<OVDirectoryItem*>(item.get());
        if (!entry || !entry->canCall())
            return false;
    }
    _draggedItems.assign(items.begin(), items.end());
    pasteboard.declareTypes({std::string(QXDragDropDirectoryItemType)}, nullptr);
    pasteboard.setDataForType({}, QXDragDropDirectoryItemType);
    return true;
}

std::vector<std::shared_ptr<platform::Object>> DirectoryTabViewController::draggedItems() const {
    return _draggedItems;
}

void DirectoryTabViewController::outlineViewItemDidExpand(
    const platform::Notification& notification) {
    if (notification.object != _tableView.get() || !searchText().empty())
        return;
    if (auto group = std::dynamic_pointer_cast<GroupItem>(
            notification.userInfo[platform::OutlineViewItemKey].object()))
        _expandedGroups.insert(group->identifier);
}

void DirectoryTabViewController::outlineViewItemDidCollapse(
    const platform::Notification& notification) {
    if (notification.object != _tableView.get() || !searchText().empty())
        return;
    if (auto group = std::dynamic_pointer_cast<GroupItem>(
            notification.userInfo[platform::OutlineViewItemKey].object()))
        _expandedGroups.erase(group->identifier);
}

// Accounts: the global address book is served by one account, whose state the tab follows.
void DirectoryTabViewController::accountStatusChanged(const std::shared_ptr<OVAccount>& account,
                                                      OVAccountStatus) {
    if (!_gabFeatureAvailable || !account)
        return;
    if (account != _gabAccount) {
        if (!_accountService || account != _accountService->sopiPabGabAccount())
            return;
        _gabAccount = account;
    }
    _rootItem.clear();
    _tableView->reloadData();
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
    sheetOK(hub::mainWindow(), QXLS("msg.opt.dialog.caption.WARNING", "Warning"), message,
            platform::AlertStyle::Critical);
    _searchInProgress = false;
    _ldapWarningField->setStringValue(QXLS("msg.corporateddirectory.genericerror",
                                           "Search failed. Error retrieving data from the directory."));
    placeStatusLine();
    _searchButton->setEnabled(true);
}

// The context menu.

std::vector<std::shared_ptr<OVDirectoryItem>> DirectoryTabViewController::selectedEntries() const {
    std::vector<std::shared_ptr<OVDirectoryItem>> entries;
    for (long row : _tableView->selectedRowIndexes())
        if (auto entry = std::dynamic_pointer_cast<OVDirectoryItem>(_tableView->itemAtRow(row)))
            entries.push_back(entry);
    return entries;
}

void DirectoryTabViewController::menuNeedsUpdate(platform::Menu& menu) {
    removeAllItems(menu);
    if (hub::mainWindowHasSheet())
        return;
    long row = -1;
    if (platform::Window* window = _tableView->window())
        row = _tableView->rowAtPoint(
            _tableView->convertPointFromView(window->mouseLocationOutsideOfEventStream(), nullptr));
    auto clicked = std::dynamic_pointer_cast<OVDirectoryItem>(_tableView->itemAtRow(row));
    auto selected = selectedEntries();
    const bool inSelection =
        clicked && std::find(selected.begin(), selected.end(), clicked) != selected.end();
    if (selected.empty() || !inSelection) {
        if (!clicked)
            return;
        contextMenuUpdate({clicked}, menu);
        return;
    }
    contextMenuUpdate(selected, menu);
}

void DirectoryTabViewController::contextMenuUpdateRequest(const platform::Notification& notification) {
    if (hub::mainWindowHasSheet())
        return;
    if (auto menu = std::dynamic_pointer_cast<platform::Menu>(
            notification.userInfo["ContextMenu"].object()))
        contextMenuUpdate(selectedEntries(), *menu);
}

void DirectoryTabViewController::addCallMenuItem(platform::MenuItem& item, const std::string& name,
                                                 const std::string& number,
                                                 const std::string& action) {
    if (auto submenu = item.submenu())
        addItemWithTitle(*submenu, name + ": " + number, this, action, "",
                         platform::Value(number));
}

void DirectoryTabViewController::contextMenuUpdate(
    const std::vector<std::shared_ptr<OVDirectoryItem>>& items, platform::Menu& menu) {
    removeAllItems(menu);
    _menuEntry.reset();
    auto engine = currentPhone();
    if (!engine || items.empty())
        return;
    if (engine->getPhoneStatusService()->status()->value() == OVPhoneStatus::networkDown) {
        if (items.size() == 1 && !items.front()->email().empty())
            addItemWithTitle(menu, QXLS("msg.contextmenuitem.email", "Send E-mail..."), this,
                             "sendEmail:", "", platform::Value(items.front()->email()));
        return;
    }
    const bool ipo = ipoActive();
    if (items.size() >= 2) {
        if (ipo)
            return;
        if (std::any_of(items.begin(), items.end(),
                        [&](const auto& item) { return !existingContact(*item); })) {
            platform::Value::Array all;
            for (const auto& item : items)
                all.emplace_back(std::static_pointer_cast<platform::Object>(item));
            addItemWithTitle(menu, QXLS("msg.contextmenuitem.addToContacts", "Add to Contacts"),
                             this, "addOrUpdateContact:", "", platform::Value(std::move(all)));
        }
        return;
    }
    const auto& entry = items.front();
    _menuEntry = entry;
    const auto contact = existingContact(*entry);
    auto calls = engine->getConversationService();
    if (calls->canAudioConversation() && calls->isAvailable() && entry->canCall()) {
        std::vector<std::pair<std::shared_ptr<platform::MenuItem>, std::string>> callItems;
        auto live = calls->getLiveConversation();
        if (live && live->canCallAndAddParticipant() && featureOn("conferencingEnabled")) {
            std::string title;
            if (live->isConference())
                title = QXLS("msg.contextmenuitem.addtoconference", "Add to Conference Call");
            else if (!calls->hasConference() && !live->getRelatedConversation() &&
                     !live->participants().empty() &&
                     live->participants().front()->connectionStatus() == 4 &&
                     !featureOn("server_based_conference"))
                title = QXLS("msg.contextmenuitem.addtocall", "Add to Call");
            if (!title.empty())
                callItems.emplace_back(menu.addItemWithTitle(title, "", ""), "addToCall:");
        }
        callItems.emplace_back(
            menu.addItemWithTitle(QXLS("msg.contextmenuitem.call", "Call"), "", ""), "call:");
        if (calls->canVideoConversation())
            callItems.emplace_back(
                menu.addItemWithTitle(QXLS("msg.contextmenuitem.videocall", "Video Call"), "", ""),
                "videoCall:");
        const std::pair<const std::string*, std::string> numbers[] = {
            {&entry->work(), QXLS("msg.shared.cm.work", "Work")},
            {&entry->sipUri(), QXLS("msg.shared.cm.softphone", "Softphone")},
            {&entry->mobile(), QXLS("msg.shared.cm.mobile", "Mobile")},
            {&entry->phone(), _gabFeatureAvailable ? QXLS("msg.shared.cm.home", "Home")
                                                   : QXLS("msg.shared.cm.other", "Other")},
        };
        for (auto& [item, action] : callItems) {
            item->setSubmenu(std::make_shared<platform::Menu>());
            for (const auto& [number, label] : numbers)
                if (!number->empty())
                    addCallMenuItem(*item, label, *number, action);
        }
        menu.addItem(platform::MenuItem::separatorItem());
        if (featureOn("allow_gab") && featureOn("allow_pab")) {
            if (!entry->sipUri().empty() &&
                (featureOn("connectServiceEnabled") ||
                 engine->getIMService()->canNewIMSession(entry->sipUri(), false, false))) {
                addItemWithTitle(menu, QXLS("msg.contextmenuitem.sendim", "Send Instant Message"),
                                 this, "sendIM:", "", platform::Value(entry->sipUri()));
                menu.addItem(platform::MenuItem::separatorItem());
            }
            const auto& accounts = engine->getAccountService()->accounts();
            const bool sms = std::any_of(accounts.begin(), accounts.end(), [](const auto& a) {
                return a->status() == OVAccount::statusEnabled &&
                       a->isFeatureEnabled(OVAccountFeature::featureSMS);
            });
            if (!entry->mobile().empty() && sms && featureOn("textMessagingEnabled")) {
                addItemWithTitle(menu,
                                 QXLS("msg.contextmenuitem.sendsms", "Send Mobile Text Message"),
                                 this, "sendSMS:", "", platform::Value(entry->mobile()));
                menu.addItem(platform::MenuItem::separatorItem());
            }
        }
    }
    if (!entry->email().empty())
        addItemWithTitle(menu, QXLS("msg.contextmenuitem.email", "Send E-mail..."), this,
                         "sendEmail:", "", platform::Value(entry->email()));
    const std::string update = QXLS("msg.contextmenuitem.updateContacts", "Update Contact");
    const std::string add = QXLS("msg.contextmenuitem.addToContacts", "Add to Contacts");
    if (ipo) {
        if (contact)
            addItemWithTitle(menu, update, this, "updateIPOContact:", "",
                             platform::Value(std::static_pointer_cast<platform::Object>(contact)));
        else
            addItemWithTitle(menu, add, this, "addIPOContact:", "",
                             platform::Value(std::static_pointer_cast<platform::Object>(entry)));
        return;
    }
    addItemWithTitle(menu, contact ? update : add, this, "addOrUpdateContact:", "",
                     platform::Value(std::static_pointer_cast<platform::Object>(entry)));
}

std::shared_ptr<OVEntity> DirectoryTabViewController::existingContact(const OVDirectoryItem& entry) const {
    auto engine = currentPhone();
    if (!engine)
        return nullptr;
    auto session = engine->getContactManager()->getContacts();
    session->setResolveMulticontacts(true);
    session->setEntityType(OVEntity::Type::typePhysicalContact);
    session->start();
    auto result = session->result();
    if (!result)
        return nullptr;
    auto callAccount = engine->getAccountService()->defaultAccount(OVAccountFeature::featureCall);
    for (const auto& contact : result->entitiesAll()) {
        if (auto guid = contact->getFieldByName(OVField::fieldGuid)) {
            if (guid->valueStr() == entry.UUID())
                return contact;
            continue;
        }
        if (auto softphone = contact->getFieldByName(OVField::fieldSoftphone)) {
            std::string address = entry.sipUri();
            if (softphone->valueStr().find("sip:") != std::string::npos && callAccount)
                address = "sip:" + entry.sipUri() + "@" + callAccount->domain();
            if (softphone->valueStr() == address)
                return contact;
            continue;
        }
        if (auto work = contact->getFieldByName(OVField::fieldWorkNum)) {
            if (work->valueStr() == entry.work())
                return contact;
            continue;
        }
        if (auto mobile = contact->getFieldByName(OVField::fieldMobileNum)) {
            if (mobile->valueStr() == entry.mobile())
                return contact;
            continue;
        }
        if (contact->displayName() == entry.displayName())
            return contact;
    }
    return nullptr;
}

const ActionTable<DirectoryTabViewController>& DirectoryTabViewController::actions() {
    static const ActionTable<DirectoryTabViewController> table{
        {"search:", &DirectoryTabViewController::search},
        {"showMoreSearchOptions:", &DirectoryTabViewController::showMoreSearchOptions},
        {"hideMoreSearchOptions:", &DirectoryTabViewController::hideMoreSearchOptions},
        {"clearExtendedSearch:", &DirectoryTabViewController::clearExtendedSearch},
        {"call:",
         [](DirectoryTabViewController& c, platform::Object* sender) { c.placeCall(sender, 0); }},
        {"videoCall:",
         [](DirectoryTabViewController& c, platform::Object* sender) { c.placeCall(sender, 1); }},
        {"addToCall:",
         [](DirectoryTabViewController& c, platform::Object* sender) { c.placeCall(sender, 2); }},
        {"sendIM:", [](DirectoryTabViewController& c,
                       platform::Object* sender) { c.sendMessage(sender, false); }},
        {"sendSMS:", [](DirectoryTabViewController& c,
                        platform::Object* sender) { c.sendMessage(sender, true); }},
        {"sendEmail:", &DirectoryTabViewController::sendEmail},
        {"addOrUpdateContact:", &DirectoryTabViewController::addOrUpdateContact},
        {"addIPOContact:", &DirectoryTabViewController::addIPOContact},
        {"updateIPOContact:", &DirectoryTabViewController::updateIPOContact},
    };
    return table;
}

namespace {
const platform::Value* representedOf(platform::Object* sender) {
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    return item ? &item->representedObject() : nullptr;
}
} // namespace

void DirectoryTabViewController::placeCall(platform::Object* sender, int kind) {
    const platform::Value* represented = representedOf(sender);
    const std::string* address = represented ? represented->string() : nullptr;
    auto engine = currentPhone();
    if (!address || !engine)
        return;
    // The person is the one the menu was built for, which need not be the selected row.
    auto entry = _menuEntry.lock();
    auto contact = entry ? existingContact(*entry) : nullptr;
    const long long id = contact ? contact->uniqueId() : -1;
    const std::string name = contact ? contact->displayName()
                             : entry ? entry->displayName()
                                     : std::string();
    auto calls = engine->getConversationService();
    if (kind == 0) {
        calls->audioConversation(*address, id, name, nullptr);
    } else if (kind == 1) {
        calls->videoConversation(*address, id, name, nullptr);
        // As every other list does, the video window comes to the front unless it is shown.
        hub::showVideoWindow(sender);
    } else if (auto live = calls->getLiveConversation()) {
        live->callAndAddParticipant(*address, id);
    }
}

void DirectoryTabViewController::sendMessage(platform::Object* sender, bool sms) {
    const platform::Value* represented = representedOf(sender);
    const std::string* address = represented ? represented->string() : nullptr;
    if (auto engine = currentPhone(); engine && address)
        engine->getIMService()->newIMSession(*address, false, sms);
}

void DirectoryTabViewController::sendEmail(platform::Object* sender) {
    const platform::Value* represented = representedOf(sender);
    if (const std::string* address = represented ? represented->string() : nullptr)
        hub::openURL(mailtoURL(*address));
}

void DirectoryTabViewController::addOrUpdateContact(platform::Object* sender) {
    const platform::Value* represented = representedOf(sender);
    auto engine = currentPhone();
    if (!represented || !engine || !_service)
        return;
    std::vector<std::string> guids;
    if (auto entry = std::dynamic_pointer_cast<OVDirectoryItem>(represented->object()))
        guids.push_back(entry->UUID());
    else if (const auto* array = represented->array())
        for (const auto& value : *array)
            if (auto one = std::dynamic_pointer_cast<OVDirectoryItem>(value.object()))
                guids.push_back(one->UUID());
    if (guids.empty())
        return;
    auto manager = engine->getContactManager();
    const std::string name = QXLS("msg.directory.defaultGroupName", "Directory Contacts");
    std::shared_ptr<OVEntity> group;
    for (const auto& top : manager->getVeyraRoot()->entitiesAll())
        if (top->displayName() == name)
            group = top;
    if (!group)
        group = manager->createGroup(name);
    _service->performAddOrUpdate(group, guids);
}

void DirectoryTabViewController::addIPOContact(platform::Object* sender) {
    const platform::Value* represented = representedOf(sender);
    auto entry = represented ? std::dynamic_pointer_cast<OVDirectoryItem>(represented->object())
                             : nullptr;
    if (!entry)
        return;
    // An editor already adding the person comes forward; otherwise the new contact carries
    // every name and address the entry gives.
    const std::string& address = entry->sipUri().empty() ? entry->work() : entry->sipUri();
    if (!address.empty() && hub::contactEditorHoldsAddress(address))
        return;
    if (auto contact = ContactOperations::instance().createContactFromDirectoryItem(*entry))
        hub::openContactEditor(contact);
}

void DirectoryTabViewController::updateIPOContact(platform::Object* sender) {
    const platform::Value* represented = representedOf(sender);
    if (auto contact =
            represented ? std::dynamic_pointer_cast<OVEntity>(represented->object()) : nullptr)
        hub::editContact(contact);
}

void DirectoryTabViewController::ovdsAddOrUpdateComplete(
    const std::shared_ptr<OVDirectoryAddOrUpdateResult>& result) {
    _searchButton->setEnabled(true);
    _searchInProgress = false;
    if (!result || result->entities.size() != 1)
        return;
    // The editor of the contact stack in use opens the contact.
    hub::editContact(result->entities.front());
}
