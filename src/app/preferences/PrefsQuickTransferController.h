#pragma once

#include "app/base/ActionTable.h"
#include "platform/kit/TableView.h"
#include "widgets/QXPrefWindowController.h"

#include <memory>

template <class Owner> class ActionTable;

class SettingBlock;
namespace platform {
class Button;
class View;
} // namespace platform

// The "Quick Transfer" pane: the user's transfer targets in a table (default, name, number)
// with Add, Edit and Remove. The dialog adds and edits; a click in the default column makes
// that row the only default; every change is written to the settings at once, committed.
class PrefsQuickTransferController : public QXPrefPane,
                                     public TableActionTarget<PrefsQuickTransferController>,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate {
public:
    PrefsQuickTransferController();
    ~PrefsQuickTransferController() override;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    void setup();
    void add();
    void edit();
    void remove();
    // Reloads the table and writes the lists to the settings.
    void quickTransferListChanged();

    platform::TableView* transfersTable() const { return _transfersTable.get(); }
    platform::Button* addButton() const { return _addButton.get(); }
    platform::Button* editButton() const { return _editButton.get(); }
    platform::Button* removeButton() const { return _removeButton.get(); }

    long numberOfRowsInTableView(platform::TableView& tableView) override;
    platform::Value tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                       platform::TableColumn* column,
                                                       long row) override;
    bool tableViewSetObjectValue(platform::TableView& tableView, const platform::Value& value,
                                 platform::TableColumn* column, long row) override;
    void tableViewSelectionDidChange(const platform::Notification& notification) override;

private:
    friend class TableActionTarget<PrefsQuickTransferController>;
    static const ActionTable<PrefsQuickTransferController>& actions();
    void buildView();

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::TableView> _transfersTable;
    std::shared_ptr<platform::Button> _addButton, _editButton, _removeButton;
    std::shared_ptr<SettingBlock> _quickTransferSettings;
};
