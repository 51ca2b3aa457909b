/*
 * Runs the history tab: a filter pop-up and a search field above a table of call-history rows,
 * which are read from the engine's call history service. The service holds the rows and applies
 * the filter. As the service's delegate, this controller hears when items are added, removed or
 * all updated, and reloads the table from arrangedObjects, which asks the service again each time.
 * The controller attaches to the service when the phone service starts, or at once if the engine
 * already runs, and detaches in cleanup. Rows open the shared details bubble on a double-click or
 * Enter, and can be deleted or dragged out as call-history items; the missed-call count is posted
 * as a notification.
 */
#include "app/history/HistoryListController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/history/HistoryDetailsController.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "support/ValueTransformers.h"

#include <algorithm>

namespace {

// The tab's first frame. The filter bar takes the top kFilterHeight points and the scroll view
// gets the rest: 260 - 28 leaves 232 points of table.
constexpr double kWidth = 320;
constexpr double kHeight = 260;
constexpr double kFilterHeight = 28;
// The history table's tag: the main window's menus ask the focused list by it.
constexpr long kHistoryTableTag = 202;

// A plain pointer that does not own the tab. The constructor sets it; the destructor clears it
// only if it still names that instance, so an older tab's teardown cannot unregister a newer one.
HistoryListController*& sharedInstance() {
    static HistoryListController* instance = nullptr;
    return instance;
}

} // namespace

// Null before any tab is built and after the registered one is destroyed.
HistoryListController* HistoryListController::sharedHistoryListController() {
    return sharedInstance();
}

// Registers itself as the shared tab, then observes three things: the phone starting, text changes
// in its own filter field only, and requests to fill a context menu for the history list. The
// observer blocks capture this, so the destructor must remove them first.
HistoryListController::HistoryListController(std::string title)
    : FunctionTabViewController(std::move(title)) {
    buildView();
    sharedInstance() = this;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, "PhoneServiceStarted", nullptr,
                       [this](const platform::Notification&) { startListening(); });
    center.addObserver(this, platform::ControlTextDidChangeNotification, _filterTextField.get(),
                       [this](const platform::Notification&) {
                           filterTextChanged(_filterTextField.get());
                       });
    center.addObserver(this, ContextMenuUpdateHistoryList, nullptr,
                       [this](const platform::Notification& notification) {
                           if (auto menu = std::dynamic_pointer_cast<platform::Menu>(
                                   notification.userInfo[ContextMenu].object()))
                               remoteMenuNeedsUpdate(*menu);
                       });
    // The tab is made once the engine runs: it has started already.
    if (engineStarted())
        startListening();
}

// The order matters. Observers go first, so no notification reaches a half-torn tab. cleanup
// leaves the engine while the table still exists, since it reloads the table. Last, every view
// that points back here loses that pointer.
HistoryListController::~HistoryListController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    cleanup();
    _callHistoryTable->setDataSource(nullptr);
    _callHistoryTable->setDelegate(nullptr);
    _callHistoryTable->setTarget(nullptr);
    _contextMenu->setDelegate(nullptr);
    _contextMenu->cancelTracking();
    _filterPopUp->setTarget(nullptr);
    _redialHistoryItems.clear();
    if (sharedInstance() == this)
        sharedInstance() = nullptr;
}

// Builds the filter bar and the table once. The pop-up items carry the filter kinds as tags, which
// filterChanged reads back. The table's three read-only columns are "type" (an image cell), "name"
// and "date", the ids the data source switches on.
void HistoryListController::buildView() {
    _view = platform::make<platform::View>(platform::Rect(0, 0, kWidth, kHeight));
    _view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);

    _filterPopUp = std::make_shared<platform::PopUpButton>(
        platform::Rect(4, kHeight - kFilterHeight + 2, 112, kFilterHeight - 4));
    _filterPopUp->setAutoresizingMask(platform::ViewMinYMargin);
    const std::pair<int, std::string> kinds[] = {
        {kindAll, QXLS("msg.callhistory.filter.all", "All Calls")},
        {kindDialed, QXLS("msg.callhistory.filter.dialed", "Dialed")},
        {kindReceived, QXLS("msg.callhistory.filter.received", "Received")},
        {kindMissed, QXLS("msg.callhistory.filter.missed", "Missed")},
    };
    for (const auto& [tag, title] : kinds) {
        _filterPopUp->addItemWithTitle(title);
        _filterPopUp->lastItem()->setTag(tag);
    }
    _filterPopUp->selectItemWithTag(kindAll);
    _filterPopUp->setTarget(this);
    _filterPopUp->setAction("filterChanged:");
    _view->addSubview(_filterPopUp);

    _filterTextField = platform::make<platform::TextField>(
        platform::Rect(120, kHeight - kFilterHeight + 2, kWidth - 124, kFilterHeight - 4));
    _filterTextField->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    _filterTextField->setPlaceholderString(QXLS("msg.callhistory.filter.search", "Search history"));
    _view->addSubview(_filterTextField);

    _scrollView = std::make_shared<platform::ScrollView>(
        platform::Rect(0, 0, kWidth, kHeight - kFilterHeight));
    _scrollView->setHasVerticalScroller(true);
    _scrollView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    _callHistoryTable =
        platform::make<QXTableView>(platform::Rect(0, 0, kWidth, kHeight - kFilterHeight));
    _callHistoryTable->setTag(kHistoryTableTag);
    struct Column {
        const char* identifier;
        double width;
        bool image;
    };
    for (const Column& c : {Column{"type", 22, true}, Column{"name", 168, false},
                            Column{"date", 130, false}}) {
        auto column = std::make_shared<platform::TableColumn>(c.identifier);
        column->setWidth(c.width);
        column->setEditable(false);
        if (c.image)
            column->setDataCell(std::make_shared<platform::ImageCell>());
        _callHistoryTable->addTableColumn(column);
    }
    _callHistoryTable->setHeaderView(nullptr);
    _callHistoryTable->setColumnAutoresizingStyle(
        platform::TableViewColumnAutoresizingStyle::LastColumnOnlyAutoresizingStyle);
    _callHistoryTable->setRowHeight(20);
    _callHistoryTable->setUsesAlternatingRowBackgroundColors(true);
    _callHistoryTable->setAllowsMultipleSelection(true);
    _callHistoryTable->setAllowsEmptySelection(true);
    _callHistoryTable->setDataSource(this);
    _callHistoryTable->setDelegate(this);
    _callHistoryTable->setTarget(this);
    _callHistoryTable->setDoubleAction("tableRowDoubleClicked:");
    _callHistoryTable->registerForDraggedTypes({std::string(QXDragDropCallHistoryItemType)});
    // Rows may be dragged with any operation, both inside the app and out of it.
    _callHistoryTable->setDraggingSourceOperationMask(platform::DragOperationEvery, true);
    _callHistoryTable->setDraggingSourceOperationMask(platform::DragOperationEvery, false);
    _contextMenu = std::make_shared<platform::Menu>("ContextMenu");
    _contextMenu->setDelegate(this);
    _callHistoryTable->setMenu(_contextMenu);
    _scrollView->setDocumentView(_callHistoryTable);
    _view->addSubview(_scrollView);
}

// Does nothing without a phone. If called again, it first leaves the old service so only one
// service reports to this tab, then takes the new service's redial list and reloads the table.
void HistoryListController::startListening() {
    auto phone = currentPhone();
    if (!phone)
        return;
    if (_callHistoryService)
        _callHistoryService->removeDelegate(this);
    _phoneService = phone;
    _callHistoryService = phone->getCallHistoryService();
    _callHistoryService->setDelegate(this);
    _redialHistoryItems = _callHistoryService->redialHistoryItems();
    _callHistoryTable->reloadData();
}

// Drops the engine references. After this, arrangedObjects is empty, so the reload shows no rows.
// A second call only reloads again.
void HistoryListController::cleanup() {
    _phoneService.reset();
    if (_callHistoryService)
        _callHistoryService->removeDelegate(this);
    _callHistoryService.reset();
    _draggedItems.clear();
    if (_callHistoryTable)
        _callHistoryTable->reloadData();
}

// Asks the service on every call, so row indexes always refer to its current filtered order.
// Without a service the list is empty.
CallHistoryRows HistoryListController::arrangedObjects() const {
    return _callHistoryService ? _callHistoryService->callHistoryItems() : CallHistoryRows();
}

// A negative row (no clicked or selected row) gives null. A non-negative row must be below the
// current row count.
HistoryListController::Item HistoryListController::itemAt(long row) const {
    if (row < 0)
        return nullptr;
    return arrangedObjects()[static_cast<std::size_t>(row)];
}

// Filtering.

void HistoryListController::applyFilter(const std::string& text, int kind) {
    // A negative kind filters by text alone; any other kind filters by both text and kind. Without
    // a service, nothing is filtered.
    if (!_callHistoryService)
        return;
    if (kind >= 0)
        _callHistoryService->applyFilter(text, kind);
    else
        _callHistoryService->applyFilter(text);
}

// Takes the kind from the selected pop-up item's tag (All when no item is selected) and the text
// from the field, so the pop-up and typing share one path.
void HistoryListController::filterChanged(platform::Object* /*sender*/) {
    const auto* selected = _filterPopUp->selectedItem();
    const int kind = selected ? static_cast<int>(selected->tag()) : kindAll;
    applyFilter(_filterTextField->stringValue(), kind);
    // Looking at the missed calls, or leaving them, counts as having seen them.
    if ((kind == kindMissed || _currentFilter == kindMissed) && _callHistoryService)
        _callHistoryService->setReviewedAll();
    // Remembered so that switching away from Missed also marks the missed calls reviewed.
    _currentFilter = kind;
}

// Typing reruns the pop-up path, so the chosen kind stays in force.
void HistoryListController::filterTextChanged(platform::Object* /*sender*/) {
    filterChanged(_filterPopUp.get());
}

// Sets the filter from outside. Both controls are updated to match, with All shown for a negative
// kind. Unlike the pop-up path, this does not mark missed calls reviewed or change _currentFilter.
void HistoryListController::filterChanged(std::string_view text, int kind) {
    _filterTextField->setStringValue(std::string(text));
    _filterPopUp->selectItemWithTag(kind < 0 ? kindAll : kind);
    applyFilter(std::string(text), kind);
}

// Rows.

void HistoryListController::tableRowDoubleClicked(platform::Object* /*sender*/) {
    // The bubble is anchored 30% of the way across the visible table, at the vertical middle of
    // the clicked row, both in window coordinates. A table 320 wide at x 0 and a row at y 100 with
    // height 20 give the point (96, 110).
    const long row = _callHistoryTable->clickedRow();
    if (row < 0)
        return;
    const platform::Rect rect = _callHistoryTable->convertRectToView(
        _callHistoryTable->rectOfRow(row), nullptr);
    const platform::Rect table = _callHistoryTable->convertRectToView(
        _callHistoryTable->visibleRect(), nullptr);
    if (auto item = itemAt(row))
        openDetailsForCallItem(item, {table.origin.x + 0.3 * table.size.width,
                                      rect.origin.y + rect.size.height / 2});
}

// Anchors the bubble the same way as a double-click, but for the selected row. It returns true
// even with no selection, so the key always counts as handled.
bool HistoryListController::enterKeyPressed() {
    const long row = _callHistoryTable->selectedRow();
    if (row < 0)
        return true;
    const platform::Rect rect = _callHistoryTable->convertRectToView(
        _callHistoryTable->rectOfRow(row), nullptr);
    const platform::Rect table = _callHistoryTable->convertRectToView(
        _callHistoryTable->visibleRect(), nullptr);
    if (auto item = itemAt(row))
        openDetailsForCallItem(item, {table.origin.x + 0.3 * table.size.width,
                                      rect.origin.y + rect.size.height / 2});
    return true;
}

// Creates the shared bubble on first use and anchors it in the table's window.
void HistoryListController::openDetailsForCallItem(const Item& item, platform::Point pos) {
    HistoryDetailsController::sharedHistoryDetailsController().openForCallItem(
        item, _callHistoryTable->window(), pos);
}

// Deletes the whole selection, not just the row asked about, and reports the row handled.
bool HistoryListController::tableViewShouldDeleteRow(QXTableView& /*tableView*/, long /*row*/) {
    deleteSelection(nullptr);
    return true;
}

// Maps table rows to the service's item ids using the current rows, skipping negative rows and id
// 0. All of them are removed in one call, so every index is read before any row shifts.
void HistoryListController::removeRows(const std::vector<long>& rows) {
    if (!_callHistoryService)
        return;
    const auto shown = arrangedObjects();
    std::vector<long long> ids;
    ids.reserve(rows.size());
    for (const long row : rows)
        if (const long long id = row >= 0 ? shown.id(static_cast<std::size_t>(row)) : 0)
            ids.push_back(id);
    _callHistoryService->remove(std::move(ids));
}

// Does nothing when no row is selected.
void HistoryListController::deleteSelection(platform::Object* /*sender*/) {
    const auto& selected = _callHistoryTable->selectedRowIndexes();
    if (selected.empty())
        return;
    const long first = *selected.begin();
    removeRows(std::vector<long>(selected.begin(), selected.end()));
    // The row that took the first deleted one's place, or the last row when the deleted rows
    // were the last; nothing in an empty list.
    const long count = static_cast<long>(arrangedObjects().size());
    if (count == 0) {
        _callHistoryTable->deselectAll(nullptr);
        return;
    }
    // Deleting rows 3 and 4 of 5 leaves 3 rows, so with first = 3 the selection goes to min(3, 2),
    // which is row 2.
    _callHistoryTable->selectRowIndexes({std::min(first, count - 1)}, false);
}

// The engine's history.

void HistoryListController::callHistoryItemAdded(const Item& /*item*/) {
    // The engine keeps its list newest first; the table shows the same order.
    _callHistoryTable->reloadData();
}

void HistoryListController::callHistoryItemRemoved(const Item& item) {
    // The engine's rows no longer hold it: its row is where it would stand among them.
    if (!item || !_callHistoryService || !_callHistoryService->passesFilter(*item))
        return;
    const long row = static_cast<long>(_callHistoryService->rowOf(*item));
    // The selection keeps to the rows that stay.
    platform::IndexSet selection;
    // Rows after the removed one move up by one: a selection of {2, 5} with row 4 removed becomes
    // {2, 4}.
    for (long selected : _callHistoryTable->selectedRowIndexes())
        if (selected != row)
            selection.insert(selected > row ? selected - 1 : selected);
    _callHistoryTable->reloadData();
    _callHistoryTable->selectRowIndexes(selection, false);
}

// After a full update, the old selection may point at other items, so it is cleared before
// reloading.
void HistoryListController::callHistoryItemAllUpdated() {
    _callHistoryTable->deselectAll(nullptr);
    _callHistoryTable->reloadData();
}

// Any change to the redial list copies the whole list again from the service.
void HistoryListController::redialHistoryItemAdded(const Item& /*item*/) {
    redialHistoryItemAllUpdated();
}

void HistoryListController::redialHistoryItemRemoved(const Item& /*item*/) {
    redialHistoryItemAllUpdated();
}

// Only the copy is refreshed; the table is not reloaded. Without a service, the old copy stays.
void HistoryListController::redialHistoryItemAllUpdated() {
    if (_callHistoryService)
        _redialHistoryItems = _callHistoryService->redialHistoryItems();
}

// Posts the count under MissedCallsCount to any observer. Then, if the hub exists, it shows the
// main window's toolbar when that toolbar is hidden, and refreshes the toolbar.
void HistoryListController::missedCallCountUpdate(int count) {
    platform::Value info;
    info.setObject(std::string(MissedCallsCount), platform::Value(static_cast<long long>(count)));
    platform::NotificationCenter::defaultCenter().postNotificationName(MissedCallsNotification,
                                                                       nullptr, std::move(info));
    if (!hub::exists())
        return;
    if (auto* window = hub::mainWindow(); window && window->toolbar() &&
                                          !window->toolbar()->isVisible())
        window->toggleToolbarShown(nullptr);
    hub::updateToolbar();
}

// Table.

long HistoryListController::numberOfRowsInTableView(platform::TableView& /*tableView*/) {
    // The row count follows the service's filtered list. It is 0 before the engine is attached and
    // after cleanup.
    return static_cast<long>(arrangedObjects().size());
}

// Switches on the column ids set in buildView: "type" gives the call-type icon, "name" the display
// name and "date" the formatted start time. An unknown column or a missing item gives an empty
// value.
platform::Value HistoryListController::tableViewObjectValueForTableColumn(
    platform::TableView& /*tableView*/, platform::TableColumn* column, long row) {
    const auto item = itemAt(row);
    if (!item || !column)
        return {};
    const std::string& id = column->identifier();
    if (id == "type")
        return CallHistoryStatusIconTransformer().transformedValue(
            platform::Value(static_cast<long long>(item->callType())));
    if (id == "name")
        return HistoryNameDisplayTransformer().transformedValue(platform::Value(item));
    if (id == "date")
        return DateStringTransformer().transformedValue(
            platform::Value(platform::Date::fromUnixTime(item->timeInitiated())));
    return {};
}

// Puts the icon and the name straight into the cell. The date column keeps the value it got from
// the data source.
void HistoryListController::tableViewWillDisplayCell(platform::TableView& tableView,
                                                     platform::Cell& cell,
                                                     platform::TableColumn* column, long row) {
    const auto item = itemAt(row);
    if (!item || !column)
        return;
    if (column->identifier() == "type")
        cell.setImage(platform::imageFromValue(
            tableViewObjectValueForTableColumn(tableView, column, row)));
    else if (column->identifier() == "name")
        cell.setStringValue(
            tableViewObjectValueForTableColumn(tableView, column, row).stringValue());
}

// Collects the dragged rows, leaving out anonymous parties, and refuses the drag when none are
// left. The pasteboard gets only the type, with empty data; the items themselves are kept in
// _draggedItems and handed out by draggedItems.
bool HistoryListController::tableViewWriteRowsWithIndexes(platform::TableView& /*tableView*/,
                                                          const platform::IndexSet& rows,
                                                          platform::Pasteboard& pasteboard) {
    _draggedItems.clear();
    for (long row : rows)
        if (auto item = itemAt(row); item && !item->isRemotePartyAnonymous())
            _draggedItems.push_back(item);
    if (_draggedItems.empty())
        return false;
    pasteboard.declareTypes({std::string(QXDragDropCallHistoryItemType)}, this);
    pasteboard.setDataForType({}, QXDragDropCallHistoryItemType);
    return true;
}

// Copies the last drag's items as generic objects. cleanup empties this list.
std::vector<std::shared_ptr<platform::Object>> HistoryListController::draggedItems() const {
    return {_draggedItems.begin(), _draggedItems.end()};
}
