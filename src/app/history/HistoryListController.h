#pragma once

#include "app/base/ActionTable.h"
#include "app/base/FunctionTabViewController.h"
#include "engine/CallHistoryService.h"
#include "platform/foundation/Object.h"
#include "platform/kit/Menu.h"
#include "platform/kit/Responder.h"
#include "support/DraggedItems.h"
#include "widgets/QXTableView.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OVEntity;
class PhoneService;
namespace platform {
class MenuItem;
class PopUpButton;
class ScrollView;
class TextField;
} // namespace platform

// The History tab: the engine's call history as a table, newest first, narrowed by call kind
// (the pop-up) and by text (the filter field). A row opens the details bubble on a double click
// or Return, acts through its context menu (call, video call, add to the running call, edit or
// add the contact, block or unblock, delete), and is dragged onto call targets. The controller
// also relays the engine's missed-call count to the toolbar and the Dock. The rows are the
// engine's rows (newest first), read as they show: the list copies nothing of a long history.
class HistoryListController : public FunctionTabViewController,
                              public platform::Object,
                              public TableActionTarget<HistoryListController>,
                              public platform::MenuDelegate,
                              public platform::TableViewDataSource,
                              public QXTableViewDelegate,
                              public OVCallHistoryServicePro,
                              public DraggedItemsSource {
public:
    using Item = std::shared_ptr<OVModelCallHistoryItem>;

    // The call kinds of the pop-up (its items' tags) and of the engine's filter.
    static constexpr int kindAll = -1;
    static constexpr int kindDialed = OVModelCallHistoryItem::typeDialed;
    static constexpr int kindReceived = OVModelCallHistoryItem::typeReceived;
    static constexpr int kindMissed = OVModelCallHistoryItem::typeMissed;

    // The list while the History tab exists, else nullptr.
    static HistoryListController* sharedHistoryListController();

    explicit HistoryListController(std::string title);
    ~HistoryListController() override;
    HistoryListController(const HistoryListController&) = delete;
    HistoryListController& operator=(const HistoryListController&) = delete;

    // The tab's content: the kind pop-up and the filter field above the table.
    std::shared_ptr<platform::View> historyView() const { return _view; }

    // Listens to the engine's history (at "PhoneServiceStarted", or at once when the engine runs).
    void startListening();
    // Leaves the engine and empties the list.
    void cleanup();

    // Sets the filter from outside (the missed-calls button, a contact's "View Call History"):
    // the text goes into the field and the pop-up selects the kind, without marking anything
    // reviewed.
    void filterChanged(std::string_view text, int kind);
    // The pop-up's and the filter field's actions.
    void filterChanged(platform::Object* sender);
    void filterTextChanged(platform::Object* sender);
    int currentFilter() const { return _currentFilter; }

    // The table's double action, and Return and the delete keys.
    void tableRowDoubleClicked(platform::Object* sender);
    bool enterKeyPressed() override;
    bool tableViewShouldDeleteRow(QXTableView& tableView, long row) override;
    // Opens the details bubble for the item at `pos` (a point in the table's window).
    void openDetailsForCallItem(const Item& item, platform::Point pos);
    // Opens the contact's editor, through the contact operations of the active stack.
    void openContactDetails(const std::shared_ptr<OVEntity>& contact);

    // Removes every item of the selected rows and selects the row that took the first one's
    // place (the last row when the deleted rows were the last; none when the list is empty).
    void deleteSelection(platform::Object* sender);

    // The context menu: the table's own (the row under the mouse) and the main window's (the
    // selected row).
    void menuNeedsUpdate(platform::Menu& menu) override;
    void remoteMenuNeedsUpdate(platform::Menu& menu);
    void addContextualItems(platform::Menu& menu, long row);
    std::shared_ptr<platform::Menu> contextMenu() const { return _contextMenu; }

    // The physical contact whose display name is the item's, or nullptr.
    std::shared_ptr<OVEntity> lookupContactByDisplayName(const OVModelCallHistoryItem& item) const;

    std::optional<bool> validateMenuItem(platform::MenuItem& item) override;
    friend class TableActionTarget<HistoryListController>;
    static const ActionTable<HistoryListController>& actions();

    // The engine's history.
    void callHistoryItemAdded(const Item& item) override;
    void callHistoryItemRemoved(const Item& item) override;
    void callHistoryItemAllUpdated() override;
    void redialHistoryItemAdded(const Item& item) override;
    void redialHistoryItemRemoved(const Item& item) override;
    void redialHistoryItemAllUpdated() override;
    void missedCallCountUpdate(int count) override;

    // Table data source and delegate.
    long numberOfRowsInTableView(platform::TableView& tableView) override;
    platform::Value tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                       platform::TableColumn* column,
                                                       long row) override;
    void tableViewWillDisplayCell(platform::TableView& tableView, platform::Cell& cell,
                                  platform::TableColumn* column, long row) override;
    // Drag source: the rows travel as QXDragDropCallHistoryItemType with empty data.
    bool tableViewWriteRowsWithIndexes(platform::TableView& tableView,
                                       const platform::IndexSet& rows,
                                       platform::Pasteboard& pasteboard) override;
    std::vector<std::shared_ptr<platform::Object>> draggedItems() const override;

    // What the tab shows.
    CallHistoryRows arrangedObjects() const;
    const std::vector<Item>& redialItems() const { return _redialHistoryItems; }
    QXTableView* callHistoryTable() const { return _callHistoryTable.get(); }
    platform::TextField* filterTextField() const { return _filterTextField.get(); }
    platform::PopUpButton* filterPopUp() const { return _filterPopUp.get(); }

private:
    void buildView();
    Item itemAt(long row) const;
    void applyFilter(const std::string& text, int kind);
    void contextCallNumber(platform::Object* sender);
    void contextVideoCallNumber(platform::Object* sender);
    void contextAddContactToCall(platform::Object* sender);
    void contextAddContact(platform::Object* sender);
    void contextViewProfileMember(platform::Object* sender);
    void contextBlock(platform::Object* sender, bool block);
    void contextDelete(platform::Object* sender);
    void contextDeleteAllCalls(platform::Object* sender);
    // Deletes the calls of these rows in one go: the engine takes them out of the list
    // together.
    void removeRows(const std::vector<long>& rows);
    bool sheetOnMainWindow() const;
    bool canCallNow() const;

    std::shared_ptr<PhoneService> _phoneService;
    std::shared_ptr<CallHistoryService> _callHistoryService;
    std::vector<Item> _redialHistoryItems;
    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::ScrollView> _scrollView;
    std::shared_ptr<QXTableView> _callHistoryTable;
    std::shared_ptr<platform::TextField> _filterTextField;
    std::shared_ptr<platform::PopUpButton> _filterPopUp;
    std::shared_ptr<platform::Menu> _contextMenu;
    std::vector<Item> _draggedItems;
    int _currentFilter = -1;
};
