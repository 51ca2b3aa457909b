/*
 * Builds and runs the Quick Transfer pane, a three-column table inside a scroll view with Add,
 * Edit and Remove buttons. view() builds the widgets lazily. viewWillShow wires the buttons and
 * double-click to action strings that actions() maps to add, edit and remove, subscribes to
 * QuickTransferRefreshNotification, then calls setup to attach the table's data source and
 * delegate. Row data lives in the static QuickTransferList; remove, a click in the default column
 * and the refresh notification all go through quickTransferListChanged, which reloads the table
 * and saves the list. viewDidHide and the destructor undo the observer and table links.
 */
#include "app/preferences/PrefsQuickTransferController.h"

#include "app/base/ActionTable.h"
#include "app/preferences/PrefsPaneKit.h"
#include "app/preferences/QuickTransferEditController.h"
#include "app/preferences/QuickTransferList.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TableHeaderView.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"
#include "support/Notifications.h"

namespace {
// Pane size in points. The scroll view and buttons below are placed from these two numbers.
constexpr double kWidth = 520, kHeight = 280;
// These selector strings are both the actions set on the widgets and the keys of actions(), so a
// change here keeps them matched.
constexpr std::string_view kAdd = "add:", kEdit = "edit:", kRemove = "remove:";
} // namespace

PrefsQuickTransferController::PrefsQuickTransferController() = default;

// The table is handed to the scroll view, so it may outlive this controller. Clearing its data
// source, delegate and target keeps a live table from calling into a destroyed controller.
PrefsQuickTransferController::~PrefsQuickTransferController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_transfersTable) {
        _transfersTable->setDataSource(nullptr);
        _transfersTable->setDelegate(nullptr);
        _transfersTable->setTarget(nullptr);
    }
}

std::shared_ptr<platform::View> PrefsQuickTransferController::view() {
    // The view is built on first request only; later calls return the same view.
    if (!_view)
        buildView();
    return _view;
}

void PrefsQuickTransferController::buildView() {
    _view = prefs_pane::paneView(kWidth, kHeight);
    // The scroll view is inset 16 points on each side and sits 52 points up, so it is 488 wide by
    // 212 tall (520−32, 280−68). That leaves the strip below for the buttons, which span y 14 to
    // 42.
    auto scroll = std::make_shared<platform::ScrollView>(platform::Rect(16, 52, kWidth - 32, kHeight - 68));
    scroll->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    _transfersTable = std::make_shared<platform::TableView>(platform::Rect(0, 0, kWidth - 34, 100));
    // The set widths add up to 56+200+220 = 476 points. sizeLastColumnToFit then stretches Number
    // to fill what remains of the table's width.
    const struct {
        const char* identifier;
        const char* key;
        const char* english;
        double width;
    } columns[] = {{"select", "msg.quicktransfer.column.default", "Default", 56},
                   {"display", "msg.quicktransfer.column.name", "Name", 200},
                   {"number", "msg.quicktransfer.column.number", "Number", 220}};
    for (const auto& c : columns) {
        auto column = std::make_shared<platform::TableColumn>(c.identifier);
        column->setWidth(c.width);
        column->headerCell()->setStringValue(QXLS(c.key, c.english));
        // Only the default column gets an untitled radio-button cell and is editable. A click
        // there arrives in tableViewSetObjectValue; the other columns are read-only.
        if (std::string_view(c.identifier) == "select") {
            auto cell = std::make_shared<platform::ButtonCell>();
            cell->setButtonType(platform::RadioButton);
            cell->setTitle("");
            column->setDataCell(cell);
            column->setEditable(true);
        } else {
            column->setEditable(false);
        }
        _transfersTable->addTableColumn(column);
    }
    // With empty selection allowed and only one row at a time, selectedRow is either -1 or the
    // single row that Edit and Remove act on.
    _transfersTable->setAllowsEmptySelection(true);
    _transfersTable->setAllowsMultipleSelection(false);
    // The numbers take the rest of the table's width, as the pane grows too.
    _transfersTable->setColumnAutoresizingStyle(
        platform::TableViewColumnAutoresizingStyle::LastColumnOnlyAutoresizingStyle);
    scroll->setDocumentView(_transfersTable);
    // The last column is sized after the columns are added and the table is placed in the scroll
    // view.
    _transfersTable->sizeLastColumnToFit();
    _view->addSubview(scroll);
    // Each button is 90 by 28 at y 14. The x positions 16, 112 and 208 leave 6-point gaps (16+90 =
    // 106, then 112).
    auto button = [&](const char* key, const char* english, double x) {
        auto made = std::make_shared<platform::Button>(platform::Rect(x, 14, 90, 28));
        made->setTitle(QXLS(key, english));
        _view->addSubview(made);
        return made;
    };
    _addButton = button("msg.quicktransfer.add", "Add...", 16);
    _editButton = button("msg.quicktransfer.edit", "Edit...", 112);
    _removeButton = button("msg.quicktransfer.remove", "Remove", 208);
}

void PrefsQuickTransferController::viewWillShow(QXPrefWindowController&) {
    // The call to view() makes sure the table and buttons exist before they are wired.
    view();
    // The settings leaf is fetched on each show and released in viewDidHide.
    _quickTransferSettings = prefs_pane::leaf("quickTransfer/quickTransferNames");
    for (auto [button, action] : {std::pair{_addButton.get(), kAdd}, std::pair{_editButton.get(), kEdit},
                                  std::pair{_removeButton.get(), kRemove}}) {
        button->setTarget(this);
        button->setAction(std::string(action));
    }
    _transfersTable->setTarget(this);
    _transfersTable->setDoubleAction(std::string(kEdit));
    // The observer is added on every show and removed on every hide. The pairing keeps a second
    // show from adding a second callback.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, QuickTransferRefreshNotification, nullptr,
        [this](const platform::Notification&) { quickTransferListChanged(); });
    setup();
}

void PrefsQuickTransferController::setup() {
    // setup reattaches the data source and delegate that viewDidHide cleared, then reloads the
    // table.
    _transfersTable->setDataSource(this);
    _transfersTable->setDelegate(this);
    _transfersTable->reloadData();
    // Clearing the selection matches the buttons: Add is on, while Edit and Remove stay off until
    // a row is selected.
    _transfersTable->deselectAll(nullptr);
    _addButton->setEnabled(true);
    _editButton->setEnabled(false);
    _removeButton->setEnabled(false);
}

void PrefsQuickTransferController::viewDidHide(QXPrefWindowController&) {
    // Taking first-responder status away from whatever control holds it happens before the table's
    // delegate and data source are cleared.
    if (_view && _view->window())
        _view->window()->makeFirstResponder(nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    _transfersTable->setDelegate(nullptr);
    _transfersTable->setDataSource(nullptr);
    _quickTransferSettings.reset();
}

void PrefsQuickTransferController::add() {
    // A new entry is opened with an empty name and number, not as the default, and with row -1
    // where edit passes the selected row.
    QuickTransferEditController::sharedController().runModal("", "", false, -1);
}

void PrefsQuickTransferController::edit() {
    const long row = _transfersTable->selectedRow();
    // The selection is checked against the list's current size. For example, row 3 in a
    // three-entry list returns without opening the dialog.
    if (row < 0 || row >= QuickTransferList::transferListSize())
        return;
    const auto& lists = QuickTransferList::allQuickTransfers();
    const auto at = static_cast<std::size_t>(row);
    // Copies: the dialog changes the list these come from.
    const std::string name = lists.display[at], number = lists.number[at];
    QuickTransferEditController::sharedController().runModal(name, number, lists.select[at], row);
}

void PrefsQuickTransferController::remove() {
    const long row = _transfersTable->selectedRow();
    // Only a missing selection (-1) is rejected here. The removal is then saved through
    // quickTransferListChanged.
    if (row < 0)
        return;
    QuickTransferList::removeEntry(row);
    quickTransferListChanged();
}

void PrefsQuickTransferController::quickTransferListChanged() {
    // The row count is marked stale before the reload so the table asks again how many rows there
    // are. The list is saved only after the table shows it.
    _transfersTable->noteNumberOfRowsChanged();
    _transfersTable->reloadData();
    QuickTransferList::save();
}

long PrefsQuickTransferController::numberOfRowsInTableView(platform::TableView&) {
    // The row count is the size of the list's display column.
    return static_cast<long>(QuickTransferList::allQuickTransfers().display.size());
}

platform::Value PrefsQuickTransferController::tableViewObjectValueForTableColumn(
    platform::TableView&, platform::TableColumn* column, long row) {
    // Without a column the cell gets an empty Value; otherwise the list answers by column
    // identifier and row.
    return column ? QuickTransferList::valueAt(column->identifier(), row) : platform::Value();
}

// The value passed in is not read. Any edit in the default column makes that row the default, and
// edits to other columns return false.
bool PrefsQuickTransferController::tableViewSetObjectValue(platform::TableView&, const platform::Value&,
                                                           platform::TableColumn* column, long row) {
    if (!column || column->identifier() != "select")
        return false;
    QuickTransferList::makeDefault(row);
    quickTransferListChanged();
    return true;
}

void PrefsQuickTransferController::tableViewSelectionDidChange(const platform::Notification&) {
    // selectedRow is -1 when nothing is selected, so Edit and Remove are enabled together exactly
    // when a row is selected.
    const bool selected = _transfersTable->selectedRow() >= 0;
    _editButton->setEnabled(selected);
    _removeButton->setEnabled(selected);
}

const ActionTable<PrefsQuickTransferController>& PrefsQuickTransferController::actions() {
    // This static table is built on first call and shared afterwards.
    static const ActionTable<PrefsQuickTransferController> table{
        {kAdd, &PrefsQuickTransferController::add},
        {kEdit, &PrefsQuickTransferController::edit},
        {kRemove, &PrefsQuickTransferController::remove},
    };
    return table;
}
