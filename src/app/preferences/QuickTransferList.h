#pragma once

#include "platform/kit/TableView.h"

#include <memory>
#include <string>
#include <vector>

// The user's quick transfers: named transfer targets, one of them the default, kept in the
// settings as three lists of equal length (preferences/quickTransfer: quickTransferNames,
// quickTransferAddresses, quickTransferAsDefault). The list is loaded once and is the one copy
// that the Quick Transfer pane, its dialog and the call panels' transfer menu share; lists of
// unequal length in the settings are cut to the shortest on load, so an entry always has a
// name, an address and a flag.
class QuickTransferList : public platform::TableViewDataSource, public platform::TableViewDelegate {
public:
    struct Lists {
        std::vector<bool> select;
        std::vector<std::string> display;
        std::vector<std::string> number;
    };

    // The model, loaded from the settings on first use.
    static Lists& allQuickTransfers();
    static long transferListSize();
    // "name [number]"; "" for an index that is no entry.
    static std::string itemSummaryAt(long index);
    static std::string transferNumberAt(long index);
    static void removeEntry(long row);
    // Appends (row below 0) or replaces the row; a non-empty list keeps exactly one default.
    static void updateEntry(const std::string& name, const std::string& number, bool isDefault,
                            long row);
    // Forget the model: the next use loads it again from the settings.
    static void revertQuickTransferStates();
    static void reset();
    // Writes the model to the settings, committed.
    static void save();

    // A data source bound to the table (kept by the caller while the table uses it).
    static std::unique_ptr<QuickTransferList> createDelegateFor(platform::TableView& table);
    static void releaseDelegate(platform::TableView& table);

    explicit QuickTransferList(platform::TableView* table) : _table(table) {}
    ~QuickTransferList() override;

    long numberOfRowsInTableView(platform::TableView& tableView) override;
    platform::Value tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                       platform::TableColumn* column,
                                                       long row) override;
    bool tableViewSetObjectValue(platform::TableView& tableView, const platform::Value& value,
                                 platform::TableColumn* column, long row) override;
    void tableViewSelectionDidChange(const platform::Notification& notification) override;

    // The cell of a column ("select", "display" or "number") at a row, shared with the pane.
    static platform::Value valueAt(const std::string& column, long row);
    // Makes the row the only default.
    static void makeDefault(long row);

private:
    platform::TableView* _table;
};
