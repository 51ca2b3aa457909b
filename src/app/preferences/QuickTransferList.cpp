/*
 * Keeps the quick transfers as one process-wide model made of three parallel vectors, loaded
 * lazily from three settings leaves and written back by save. Every function reads through
 * allQuickTransfers. It loads again when preferenceSettings() returns a settings root other than
 * the one it loaded from, and it trims the vectors to a common length. Edits change only the
 * vectors in memory until save writes them; reset and revertQuickTransferStates throw unsaved
 * edits away. A QuickTransferList instance only serves a table view, reading cells through valueAt
 * and turning a click in the select column into makeDefault.
 */
#include "app/preferences/QuickTransferList.h"

#include "app/base/SettingPath.h"
#include "engine/SettingBlock.h"
#include "engine/SettingLists.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/TableColumn.h"
#include "support/Notifications.h"

#include <algorithm>
#include <optional>

namespace {

// An empty optional means the model is not loaded yet; the next allQuickTransfers call fills it.
std::optional<QuickTransferList::Lists>& model() {
    static std::optional<QuickTransferList::Lists> lists;
    return lists;
}

// The settings the model was loaded from: another engine's (a new sign-in) loads it afresh.
std::weak_ptr<SettingBlock>& loadedFrom() {
    static std::weak_ptr<SettingBlock> root;
    return root;
}

// Resolves "preferences/quickTransfer/<key>"; a null leaf leaves the model empty on load and skips
// that list on save.
std::shared_ptr<SettingBlock> listLeaf(const char* key) {
    return SettingBranch(std::string("preferences/quickTransfer/") + key).make();
}

// Yields one flag per element of the leaf's value, in order.
std::vector<bool> boolList(const SettingBlock& leaf) {
    std::vector<bool> flags;
    const platform::Value value = leaf.value();
    for (std::size_t i = 0; i < value.count(); ++i)
        flags.push_back(value[i].boolValue());
    return flags;
}

} // namespace

QuickTransferList::Lists& QuickTransferList::allQuickTransfers() {
    auto& lists = model();
    const auto root = preferenceSettings();
    // If the earlier settings root no longer exists, lock() returns null, which differs from a
    // live root and forces a reload.
    if (lists && root != loadedFrom().lock())
        lists.reset();
    if (!lists) {
        lists.emplace();
        loadedFrom() = root;
        auto names = listLeaf("quickTransferNames");
        auto numbers = listLeaf("quickTransferAddresses");
        auto flags = listLeaf("quickTransferAsDefault");
        // If any of the three leaves is missing, all three vectors stay empty, so the model is
        // never partly loaded.
        if (names && numbers && flags) {
            lists->display = stringListSetting(*names);
            lists->number = stringListSetting(*numbers);
            lists->select = boolList(*flags);
        }
        // For example, 3 names, 3 addresses and 2 flags give a count of 2, so the third name and
        // the third address are dropped.
        const std::size_t count =
            std::min({lists->display.size(), lists->number.size(), lists->select.size()});
        lists->display.resize(count);
        lists->number.resize(count);
        lists->select.resize(count);
    }
    return *lists;
}

long QuickTransferList::transferListSize() {
    // The size of select is the entry count, because load trims all three vectors to the same
    // length.
    return static_cast<long>(allQuickTransfers().select.size());
}

std::string QuickTransferList::itemSummaryAt(long index) {
    const Lists& lists = allQuickTransfers();
    if (index < 0 || index >= static_cast<long>(lists.select.size()))
        return {};
    const auto at = static_cast<std::size_t>(index);
    // For example, the name "Desk" with the number "204" gives "Desk [204]".
    return lists.display[at] + " [" + lists.number[at] + "]";
}

std::string QuickTransferList::transferNumberAt(long index) {
    const Lists& lists = allQuickTransfers();
    if (index < 0 || index >= static_cast<long>(lists.number.size()))
        return {};
    return lists.number[static_cast<std::size_t>(index)];
}

void QuickTransferList::removeEntry(long row) {
    Lists& lists = allQuickTransfers();
    if (row < 0 || row >= static_cast<long>(lists.select.size()))
        return;
    const auto at = static_cast<std::size_t>(row);
    // The flag is read before the erase. If the removed row was the default, the first remaining
    // row becomes the default; an empty list ends with no default.
    const bool wasDefault = lists.select[at];
    lists.display.erase(lists.display.begin() + row);
    lists.number.erase(lists.number.begin() + row);
    lists.select.erase(lists.select.begin() + row);
    if (wasDefault && !lists.select.empty())
        lists.select[0] = true;
}

void QuickTransferList::updateEntry(const std::string& name, const std::string& number,
                                    bool isDefault, long row) {
    Lists& lists = allQuickTransfers();
    // A new default first clears every other flag, so only the entry written below is left as the
    // default.
    if (isDefault && !lists.select.empty())
        std::fill(lists.select.begin(), lists.select.end(), false);
    // A negative row, or a row past the end, appends; for example, row -1 on a list of 2 entries
    // adds row 2.
    if (row < 0 || row >= static_cast<long>(lists.select.size())) {
        lists.select.push_back(isDefault);
        lists.display.push_back(name);
        lists.number.push_back(number);
    } else {
        const auto at = static_cast<std::size_t>(row);
        lists.select[at] = isDefault;
        lists.display[at] = name;
        lists.number[at] = number;
    }
    // If no row is the default, for example after the first entry is added without the flag, row 0
    // becomes the default.
    if (!lists.select.empty() && std::none_of(lists.select.begin(), lists.select.end(), [](bool b) { return b; }))
        lists.select[0] = true;
}

void QuickTransferList::makeDefault(long row) {
    Lists& lists = allQuickTransfers();
    if (row < 0 || row >= static_cast<long>(lists.select.size()))
        return;
    std::fill(lists.select.begin(), lists.select.end(), false);
    lists.select[static_cast<std::size_t>(row)] = true;
}

// Both functions drop the model, so the next read loads the settings again and unsaved edits are
// lost.
void QuickTransferList::revertQuickTransferStates() {
    model().reset();
}

void QuickTransferList::reset() {
    model().reset();
}

void QuickTransferList::save() {
    const Lists& lists = allQuickTransfers();
    // Each list is written only if its leaf resolves; true passes commit, as the header says.
    if (auto names = listLeaf("quickTransferNames"))
        setStringListSetting(*names, lists.display, true);
    if (auto numbers = listLeaf("quickTransferAddresses"))
        setStringListSetting(*numbers, lists.number, true);
    if (auto flags = listLeaf("quickTransferAsDefault")) {
        platform::Value::Array array;
        // The flags are stored as an array of booleans, the same shape that boolList reads back.
        for (bool flag : lists.select)
            array.emplace_back(flag);
        flags->setValue(platform::Value(std::move(array)), true);
    }
}

platform::Value QuickTransferList::valueAt(const std::string& column, long row) {
    const Lists& lists = allQuickTransfers();
    // A negative row gives an empty value, and so does a row past the end of the named column.
    if (row < 0)
        return {};
    const auto at = static_cast<std::size_t>(row);
    // The select column is returned as 1 or 0, for a checkbox cell.
    if (column == "select")
        return at < lists.select.size() ? platform::Value(lists.select[at] ? 1 : 0) : platform::Value();
    if (column == "display")
        return at < lists.display.size() ? platform::Value(lists.display[at]) : platform::Value();
    if (column == "number")
        return at < lists.number.size() ? platform::Value(lists.number[at]) : platform::Value();
    return {};
}

std::unique_ptr<QuickTransferList> QuickTransferList::createDelegateFor(platform::TableView& table) {
    // The table keeps raw pointers to the returned object, so the caller must keep it alive while
    // the table uses it.
    auto list = std::make_unique<QuickTransferList>(&table);
    table.setDataSource(list.get());
    table.setDelegate(list.get());
    return list;
}

void QuickTransferList::releaseDelegate(platform::TableView& table) {
    table.setDelegate(nullptr);
    table.setDataSource(nullptr);
}

// The table is unhooked only if it still points at this instance and not at a newer one; the model
// is then dropped, so the next use loads it again.
QuickTransferList::~QuickTransferList() {
    if (_table && _table->dataSource() == this)
        releaseDelegate(*_table);
    reset();
}

long QuickTransferList::numberOfRowsInTableView(platform::TableView&) {
    return transferListSize();
}

platform::Value QuickTransferList::tableViewObjectValueForTableColumn(platform::TableView&,
                                                                      platform::TableColumn* column,
                                                                      long row) {
    return column ? valueAt(column->identifier(), row) : platform::Value();
}

bool QuickTransferList::tableViewSetObjectValue(platform::TableView&, const platform::Value&,
                                                platform::TableColumn* column, long row) {
    // Only the select column can be edited. The value passed in is ignored, so any edit in that
    // column makes the row the default.
    if (!column || column->identifier() != "select")
        return false;
    makeDefault(row);
    platform::NotificationCenter::defaultCenter().postNotificationName(QuickTransferRefreshNotification);
    return true;
}

// Passes the selection change on as an application notification.
void QuickTransferList::tableViewSelectionDidChange(const platform::Notification&) {
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QuickTransferSelectionChangedNotification);
}
