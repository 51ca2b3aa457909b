/*
 * Shows a data source's tree as the flat rows of a table. Rows are read lazily in depth-first
 * order: each Row keeps the item's raw pointer, a slot in items_ that holds the owning reference,
 * its parent's slot, its level and whether it is expandable. rowOfItem_ is an open-addressed hash
 * from item pointer to row. After a partial reload the rows are spliced and the splice is
 * recorded, and each lookup replays the splices made since its entry was written; the index is
 * built again after 16 splices or once it is half full. Expanded items are kept by address with a
 * weak reference. Reloads, expansion and collapse keep the selection and the edited cell by item,
 * and the TableView hooks at the end turn rows into items for the data source and delegate.
 */
#include "platform/kit/OutlineView.h"

#include "platform/foundation/PointerSlot.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/kit/Control.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace platform {

namespace {

// A data source whose items contain themselves would otherwise expand for ever.
constexpr long kMaxDepth = 256;

} // namespace

OutlineView::OutlineView(const Rect& frame) : TableView(frame) {}

OutlineView::~OutlineView() = default;

// The rows are read again from the new data source the next time ensureRows runs.
void OutlineView::setDataSource(OutlineViewDataSource* dataSource) {
    dataSource_ = dataSource;
    rowsBuilt_ = false;
    rowsDidChange();
}

// The table's own delegate is set to none and the outline delegate is stored both in delegate_,
// where the item-based hooks below reach it, and as the Control's delegate.
void OutlineView::setDelegate(OutlineViewDelegate* delegate) {
    TableView::setDelegate(nullptr);
    delegate_ = delegate;
    Control::setDelegate(delegate);
    rowsDidChange();
}

// The chosen column is only compared with the table's columns and never dereferenced, so a column
// that was removed falls back to the first visible one; with no visible column the answer is null.
TableColumn* OutlineView::outlineTableColumn() const {
    for (const auto& column : tableColumns())
        if (column.get() == outlineColumn_)
            return outlineColumn_;
    for (const auto& column : tableColumns())
        if (!column->isHidden())
            return column.get();
    return nullptr;
}

void OutlineView::setOutlineTableColumn(TableColumn* column) {
    outlineColumn_ = column;
    setNeedsDisplay(true);
}

void OutlineView::setIndentationPerLevel(double indentation) {
    indentationPerLevel_ = indentation;
    setNeedsDisplay(true);
}

// The tree.

void OutlineView::ensureRows() const {
    // Const so that queries can build the rows on demand; the caches it fills change inside a
    // const method, and the building steps are reached through const_cast.
    if (rowsBuilt_)
        return;
    // Set before reading, so a data source that asks for rows while answering gets the rows read
    // so far and does not start a second build.
    rowsBuilt_ = true;
    rows_.clear();
    items_.clear();
    // Slots index items_, so the free list is cleared along with it.
    freeSlots_.clear();
    auto* self = const_cast<OutlineView*>(this);
    if (dataSource_)
        self->appendChildren(nullptr, kNoSlot, 0, rows_);
    // Runs even without a data source, so lookups find an empty 16-slot table and answer -1.
    self->reindex();
}

// Answers the slot that owns the item for a row: a slot freed by releaseRows is reused before
// items_ grows. Reloading and collapsing therefore recycle slots instead of making items_ longer
// each time.
std::uint32_t OutlineView::holdItem(OutlineItem item) {
    if (!freeSlots_.empty()) {
        const std::uint32_t slot = freeSlots_.back();
        freeSlots_.pop_back();
        items_[slot] = std::move(item);
        return slot;
    }
    items_.push_back(std::move(item));
    return static_cast<std::uint32_t>(items_.size() - 1);
}

// Drops the references held by rows [first, last) and frees their slots; the caller still erases
// or overwrites the rows themselves.
void OutlineView::releaseRows(const std::vector<Row>& rows, std::size_t first, std::size_t last) {
    for (std::size_t r = first; r < last; ++r) {
        items_[rows[r].slot].reset();
        freeSlots_.push_back(rows[r].slot);
    }
}

// Appends the children of `parent` (null for the top level) in depth-first order, recursing into
// children that are expandable and expanded. Each row gets parentSlot, so children can find their
// parent's row record.
void OutlineView::appendChildren(OutlineItem parent, std::uint32_t parentSlot, long level,
                                 std::vector<Row>& out) {
    // Levels 0 through kMaxDepth are listed; children deeper than that are left out.
    if (!dataSource_ || level > kMaxDepth)
        return;
    const long count = dataSource_->outlineViewNumberOfChildrenOfItem(*this, parent);
    for (long i = 0; i < count; ++i) {
        OutlineItem child = dataSource_->outlineViewChild(*this, i, parent);
        // A null child is skipped, so fewer rows than `count` may be appended.
        if (!child)
            continue;
        const bool expandable = dataSource_->outlineViewIsItemExpandable(*this, child);
        const std::uint32_t slot = holdItem(child);
        out.push_back(
            {child.get(), slot, parentSlot, static_cast<std::int32_t>(level), expandable});
        // The child is moved only after holdItem took its copy and the row kept its raw pointer.
        if (expandable && isItemExpanded(child))
            appendChildren(std::move(child), slot, level + 1, out);
    }
}

// Builds the index from scratch: the size is a power of two, at least 16 and at least twice the
// row count. For example 20 rows give 16, then 32, then 64 slots. The mask wraps the linear probe.
// Splices are cleared because every entry now stores a row of the current rows.
void OutlineView::reindex() {
    std::size_t slots = 16;
    while (slots < rows_.size() * 2)
        slots *= 2;
    rowOfItem_.assign(slots, {});
    splices_.clear();
    indexEntries_ = 0;
    const std::size_t mask = slots - 1;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const Object* item = rows_[r].item;
        // An item shown twice answers its first row.
        for (std::size_t i = pointerSlot(item, mask);; i = (i + 1) & mask) {
            if (rowOfItem_[i].item == item)
                break;
            if (!rowOfItem_[i].item) {
                rowOfItem_[i] = {item, static_cast<long>(r), 0};
                ++indexEntries_;
                break;
            }
        }
    }
}

namespace {

// The splices the index follows before it is made again.
constexpr std::size_t kSplicesBeforeReindex = 16;

} // namespace

// Probes from the item's hash slot; an empty slot ends the search with -1. Old entries are never
// removed, so one pointer can have several entries. Each match replays only the splices recorded
// after it was written (entry.splices counts those it had already seen) and is accepted only if
// the row it lands on still shows that item; otherwise the probe goes on.
OutlineView::IndexEntry* OutlineView::indexEntry(const Object* item, long& row) const {
    row = -1;
    if (!item || rowOfItem_.empty())
        return nullptr;
    const std::size_t mask = rowOfItem_.size() - 1;
    for (std::size_t i = pointerSlot(item, mask);; i = (i + 1) & mask) {
        IndexEntry& entry = rowOfItem_[i];
        if (!entry.item)
            return nullptr;
        if (entry.item != item)
            continue;
        long r = entry.row;
        for (std::size_t k = entry.splices; k < splices_.size() && r >= 0; ++k)
            r = rowAfter(splices_[k], r);
        if (r >= 0 && r < static_cast<long>(rows_.size()) &&
            rows_[static_cast<std::size_t>(r)].item == item) {
            row = r;
            return &entry;
        }
    }
}

// Maps a row from before the splice to the row after it, or -1 if the row was removed. Runs are
// sorted and ends[k] is runs[k].row + removed. Example: runs {2, removed 3, inserted 1} and {10,
// removed 0, inserted 4} give ends [5, 10] and shiftBefore [0, -2, 2]. Row 7 becomes 5, row 3
// becomes -1, and row 10 becomes 12, because rows are inserted before it.
long OutlineView::rowAfter(const Splice& splice, long row) {
    // The runs that ended at or before the row shift it; the next one took it when it began
    // at or before it.
    const auto next = std::upper_bound(splice.ends.begin(), splice.ends.end(), row);
    const auto k = static_cast<std::size_t>(next - splice.ends.begin());
    if (k < splice.runs.size() && splice.runs[k].row <= row)
        return -1;
    return row + splice.shiftBefore[k];
}

// Updates the index after replaceRuns without building it again. `runs` must be sorted and must
// not overlap; their rows and removed counts are in old row numbers. The index is built whole when
// it is empty, when 16 splices are pending, or when the entries plus the inserted rows would fill
// more than half the slots, which keeps the probe guarantee.
void OutlineView::reindexReplaced(const std::vector<RowsReplaced>& runs) {
    long inserted = 0;
    for (const RowsReplaced& run : runs)
        inserted += run.inserted;
    if (rowOfItem_.empty() || splices_.size() >= kSplicesBeforeReindex ||
        (indexEntries_ + static_cast<std::size_t>(inserted)) * 2 > rowOfItem_.size()) {
        reindex();
        return;
    }
    Splice splice;
    splice.runs = runs;
    splice.ends.reserve(runs.size());
    splice.shiftBefore.reserve(runs.size() + 1);
    long shift = 0;
    for (const RowsReplaced& run : runs) {
        // The first old row past each run, for the binary search in rowAfter.
        splice.ends.push_back(run.row + run.removed);
        splice.shiftBefore.push_back(shift);
        // shiftBefore[k] is the net change made by the runs before run k; the extra last element
        // is the total change.
        shift += run.inserted - run.removed;
    }
    splice.shiftBefore.push_back(shift);
    splices_.push_back(std::move(splice));
    // Entries written now have already seen every splice, so lookups replay none for them.
    const std::size_t now = splices_.size();
    const std::size_t mask = rowOfItem_.size() - 1;
    // The inserted rows, each run's in the rows as they are now.
    shift = 0;
    for (const RowsReplaced& run : runs) {
        // The run's first row in the new rows. In the example above the first run changes the
        // count by -2, so the second run's inserted rows start at new row 8.
        const long first = run.row + shift;
        for (long r = first; r < first + run.inserted; ++r) {
            const Object* item = rows_[static_cast<std::size_t>(r)].item;
            long shownAt = -1;
            // The item is already indexed and still shown at another row.
            if (IndexEntry* entry = indexEntry(item, shownAt)) {
                // Shown twice: the first row answers.
                if (shownAt > r)
                    *entry = {item, r, now};
                continue;
            }
            for (std::size_t i = pointerSlot(item, mask);; i = (i + 1) & mask) {
                if (!rowOfItem_[i].item) {
                    rowOfItem_[i] = {item, r, now};
                    ++indexEntries_;
                    break;
                }
            }
        }
        shift += run.inserted - run.removed;
    }
}

// The table's row count; reading it builds the rows.
long OutlineView::numberOfRowsFromDataSource() {
    ensureRows();
    return static_cast<long>(rows_.size());
}

void OutlineView::reloadData() {
    // While the view is owned by a shared_ptr, keep holds it alive until the method returns, since
    // the delegate, observers and data source run during it.
    auto keep = weak_from_this().lock();
    std::vector<OutlineItem> selected;
    // Selected items are read only from built rows, and indexes past the end of rows_ are skipped.
    if (rowsBuilt_)
        for (long row : selectedRowIndexes())
            if (row < static_cast<long>(rows_.size()))
                selected.push_back(itemOf(rows_[static_cast<std::size_t>(row)]));
    // The item of selectedRow is kept so its new row can be handed to setSelectionQuietly.
    const OutlineItem last = itemAtRow(selectedRow());
    // The field editor edits an item: when the item is no longer at its row, what was typed
    // would go to another, so the editing ends.
    const OutlineItem edited =
        rowsBuilt_ && editedRow() >= 0 && editedRow() < static_cast<long>(rows_.size())
            ? itemOf(rows_[static_cast<std::size_t>(editedRow())])
            : nullptr;
    // Entries whose item has died are dropped. isItemExpanded already ignores them because it
    // compares the locked item, but without this they would stay in the map.
    for (auto it = expanded_.begin(); it != expanded_.end();)
        it = it->second.expired() ? expanded_.erase(it) : std::next(it);
    rowsBuilt_ = false;
    rowsDidChange();
    // A null edited item answers -1 here, so any edit in progress also ends when no item could be
    // read for it.
    if (editedRow() >= numberOfRows() || (editedRow() >= 0 && rowForItem(edited) != editedRow()))
        abortEditing();
    IndexSet next;
    for (const OutlineItem& item : selected)
        if (const long row = rowForItem(item); row >= 0)
            next.insert(row);
    // The selection counts as changed only if a selected item is no longer shown. For example, 3
    // selected items with one gone leave 2 rows, and the change is posted.
    bool changed = next.size() != selected.size();
    if (next.empty() && !allowsEmptySelection() && numberOfRows() > 0) {
        next.insert(0);
        changed = true;
    }
    // Items that only moved to other rows are reselected without a notification.
    setSelectionQuietly(std::move(next), rowForItem(last));
    if (changed)
        postSelectionDidChange();
}

// A null item (the top level) or rows not yet built fall back to a whole reload. Each remaining
// item that is shown and expanded gives the run of rows after it with a deeper level, which is its
// descendants, and that run is read again through replaceRuns.
void OutlineView::reloadChildrenOfItems(const std::vector<OutlineItem>& items) {
    if (!rowsBuilt_ ||
        std::any_of(items.begin(), items.end(), [](const OutlineItem& item) { return !item; })) {
        reloadData();
        return;
    }
    // As in reloadData, keep holds the view alive while the data source answers.
    auto keep = weak_from_this().lock();
    // The runs of rows to read again: each open item's descendants, by their first row; an
    // item inside another's run is read with it.
    std::vector<RunParent> parents;
    std::vector<RowRun> runs;
    for (const OutlineItem& item : items) {
        const long row = rowForItem(item);
        // An item that is hidden, a leaf or collapsed has no child rows to read.
        if (row < 0 || !rows_[static_cast<std::size_t>(row)].expandable || !isItemExpanded(item))
            continue;
        const Row& parent = rows_[static_cast<std::size_t>(row)];
        long end = row + 1;
        while (end < static_cast<long>(rows_.size()) &&
               rows_[static_cast<std::size_t>(end)].level > parent.level)
            ++end;
        runs.push_back({row + 1, end, parents.size()});
        // Children sit one level below the item and point at its slot.
        parents.push_back({item, parent.slot, parent.level + 1});
    }
    if (runs.empty())
        return;
    // Descendant runs either nest or are disjoint. After sorting, a run that starts before the end
    // of the last run kept lies inside it and is dropped.
    std::sort(runs.begin(), runs.end(),
              [](const RowRun& a, const RowRun& b) { return a.row < b.row; });
    std::vector<RowRun> outer;
    for (const RowRun& run : runs)
        if (outer.empty() || run.row >= outer.back().end)
            outer.push_back(run);
    replaceRuns(parents, outer);
}

// Each ChildRuns names an item and runs in child indexes (row = index among the old children,
// removed, inserted). When the item's rows are exactly its children, only those runs are spliced;
// otherwise its whole set of descendant rows is read again.
void OutlineView::reloadChildRuns(const std::vector<ChildRuns>& items) {
    if (!rowsBuilt_ || !dataSource_) {
        reloadData();
        return;
    }
    auto keep = weak_from_this().lock();
    // Each item's rows: its children alone, none of them with rows of its own, unless it is
    // read whole.
    struct Place {
        const ChildRuns* entry = nullptr;
        long first = 0;
        long end = 0;
        RunParent parent;
        bool whole = false;
    };
    std::vector<Place> places;
    for (const ChildRuns& entry : items) {
        const OutlineItem& item = entry.item;
        // A null item stands for the top level: every row, children at level 0 with no parent
        // slot.
        Place place{&entry, 0, static_cast<long>(rows_.size()), {item, kNoSlot, 0}};
        if (item) {
            const long row = rowForItem(item);
            if (row < 0 || !rows_[static_cast<std::size_t>(row)].expandable ||
                !isItemExpanded(item))
                continue;
            const Row& parent = rows_[static_cast<std::size_t>(row)];
            place.parent.level = parent.level + 1;
            place.parent.slot = parent.slot;
            place.first = row + 1;
            place.end = place.first;
            // The level test uses >=, so the range takes in grandchildren too; it equals the
            // children alone only when none of them is expanded.
            while (place.end < static_cast<long>(rows_.size()) &&
                   rows_[static_cast<std::size_t>(place.end)].level >= place.parent.level)
                ++place.end;
        }
        // Its rows are its children alone unless one of them is shown expanded.
        bool fits = true;
        // Any expanded item shown inside the range, even one with no children, makes the item be
        // read whole.
        for (const auto& [address, weak] : expanded_) {
            long row = -1;
            indexEntry(address, row);
            if (row >= place.first && row < place.end &&
                isItemExpanded(itemOf(rows_[static_cast<std::size_t>(row)]))) {
                fits = false;
                break;
            }
        }
        long count = place.end - place.first;
        long last = 0;
        // The runs must ascend without overlapping, have no negative counts and lie within the old
        // children. `count` then gives the new number of children, which must match the data
        // source. Example: 5 children with runs {1, 2, 1} and {4, 0, 3} give 5 - 1 + 3 = 7.
        for (const RowsReplaced& run : entry.runs) {
            fits = fits && run.row >= last && run.removed >= 0 && run.inserted >= 0 &&
                   run.row + run.removed <= place.end - place.first;
            last = run.row + run.removed;
            count += run.inserted - run.removed;
        }
        fits = fits && count == dataSource_->outlineViewNumberOfChildrenOfItem(*this, item);
        // The top level cannot be read whole as a run, so it reloads everything.
        if (!fits && !item) {
            reloadData();
            return;
        }
        place.whole = !fits;
        places.push_back(std::move(place));
    }
    // An item listed twice, or inside another read whole, is read with the first.
    const auto covered = [&](std::size_t k) {
        for (std::size_t o = 0; o < places.size(); ++o) {
            if (o == k)
                continue;
            const Place& a = places[k];
            const Place& b = places[o];
            if (a.entry->item == b.entry->item ? o < k
                                               : b.whole && a.first >= b.first && a.end <= b.end)
                return true;
        }
        return false;
    };
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < places.size(); ++k)
        if (!covered(k))
            order.push_back(k);
    // replaceRuns and reindexReplaced need the runs in row order.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return places[a].first < places[b].first; });
    std::vector<RunParent> parents;
    std::vector<RowRun> runs;
    for (const std::size_t k : order) {
        const Place& place = places[k];
        const std::size_t parent = parents.size();
        parents.push_back(place.parent);
        if (place.whole) {
            runs.push_back({place.first, place.end, parent});
            continue;
        }
        // Each run's new children by their index among the item's new children: the
        // children before it, shifted by the runs before it.
        long shift = 0;
        // Old rows first + run.row for `removed` rows are replaced by new children starting at
        // run.row + shift. In the example, the first run reads new child 1 and the shift becomes
        // -1; the second replaces nothing at old child 4 and reads new children 3 to 5.
        for (const RowsReplaced& run : place.entry->runs) {
            runs.push_back({place.first + run.row, place.first + run.row + run.removed, parent,
                            false, run.row + shift, run.inserted});
            shift += run.inserted - run.removed;
        }
    }
    if (runs.empty())
        return;
    // A new child shown expanded, or missing, brings rows a whole reload would show.
    if (!replaceRuns(parents, runs))
        reloadData();
}

// Replaces each run's rows [row, end) with rows read from the data source, either whole through
// appendChildren or as a span of child indexes. `runs` must be sorted and must not overlap.
// Answers false when a span met a null child or a child shown expanded, whose descendants a span
// does not read.
bool OutlineView::replaceRuns(const std::vector<RunParent>& parents,
                              const std::vector<RowRun>& runs) {
    std::vector<OutlineItem> selected;
    for (long row : selectedRowIndexes())
        if (row < static_cast<long>(rows_.size()))
            selected.push_back(itemOf(rows_[static_cast<std::size_t>(row)]));
    const OutlineItem last = itemAtRow(selectedRow());
    const OutlineItem edited = editedRow() >= 0 && editedRow() < static_cast<long>(rows_.size())
                                   ? itemOf(rows_[static_cast<std::size_t>(editedRow())])
                                   : nullptr;
    for (auto it = expanded_.begin(); it != expanded_.end();)
        it = it->second.expired() ? expanded_.erase(it) : std::next(it);

    // The new rows are read first, the old ones' items let go of after: an item kept from one
    // reading to the next stays alive in between.
    bool asRead = true;
    std::vector<Row> read;
    // Run k's new rows are read[readFrom[k], readFrom[k + 1]); the extra element closes the last
    // run.
    std::vector<std::size_t> readFrom(runs.size() + 1);
    for (std::size_t k = 0; k < runs.size(); ++k) {
        readFrom[k] = read.size();
        const RowRun& run = runs[k];
        const RunParent& parent = parents[run.parent];
        if (run.whole) {
            // For a whole run, parent.level is already the children's level.
            appendChildren(parent.item, parent.slot, parent.level, read);
            continue;
        }
        for (long i = run.from; i < run.from + run.count; ++i) {
            OutlineItem child = dataSource_->outlineViewChild(*this, i, parent.item);
            if (!child) {
                asRead = false;
                continue;
            }
            const bool expandable = dataSource_->outlineViewIsItemExpandable(*this, child);
            asRead = asRead && !(expandable && isItemExpanded(child));
            read.push_back({child.get(), holdItem(std::move(child)), parent.slot,
                            static_cast<std::int32_t>(parent.level), expandable});
        }
    }
    readFrom[runs.size()] = read.size();
    // Old items are released only after every run was read.
    for (const RowRun& run : runs)
        releaseRows(rows_, static_cast<std::size_t>(run.row), static_cast<std::size_t>(run.end));

    // Row and removed are in old row numbers, inserted is the new count, as reindexReplaced and
    // rowsReplaced take them.
    std::vector<RowsReplaced> replaced(runs.size());
    for (std::size_t k = 0; k < runs.size(); ++k)
        replaced[k] = {runs[k].row, runs[k].end - runs[k].row,
                       static_cast<long>(readFrom[k + 1] - readFrom[k])};
    if (runs.size() <= 2) {
        // A run or two spliced in place, the last first: the rows after each move once, as a
        // block (a row's record is plain data).
        for (std::size_t k = runs.size(); k-- > 0;) {
            const long row = replaced[k].row;
            const long removed = replaced[k].removed;
            const long inserted = replaced[k].inserted;
            if (inserted > removed)
                rows_.insert(rows_.begin() + row + removed,
                             static_cast<std::size_t>(inserted - removed), Row{});
            std::copy(read.begin() + static_cast<long>(readFrom[k]),
                      read.begin() + static_cast<long>(readFrom[k + 1]), rows_.begin() + row);
            if (inserted < removed)
                rows_.erase(rows_.begin() + row + inserted, rows_.begin() + row + removed);
        }
    } else {
        // The rows made again in one pass: the runs read again, the rows between them copied.
        std::vector<Row> next;
        // The runs ascend, so copying alternately from rows_ and from read keeps the order.
        next.reserve(rows_.size() + read.size());
        std::size_t from = 0;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            next.insert(next.end(), rows_.begin() + static_cast<long>(from),
                        rows_.begin() + runs[k].row);
            next.insert(next.end(), read.begin() + static_cast<long>(readFrom[k]),
                        read.begin() + static_cast<long>(readFrom[k + 1]));
            from = static_cast<std::size_t>(runs[k].end);
        }
        next.insert(next.end(), rows_.begin() + static_cast<long>(from), rows_.end());
        rows_.swap(next);
    }
    // The index follows the splice before anything looks up rows, and the table then hears the
    // same runs.
    reindexReplaced(replaced);
    rowsReplaced(replaced);

    // The edited cell and the selection are restored by item, as in reloadData.
    if (editedRow() >= numberOfRows() || (editedRow() >= 0 && rowForItem(edited) != editedRow()))
        abortEditing();
    IndexSet kept;
    for (const OutlineItem& item : selected)
        if (const long row = rowForItem(item); row >= 0)
            kept.insert(row);
    bool changed = kept.size() != selected.size();
    if (kept.empty() && !allowsEmptySelection() && numberOfRows() > 0) {
        kept.insert(0);
        changed = true;
    }
    setSelectionQuietly(std::move(kept), rowForItem(last));
    if (changed)
        postSelectionDidChange();
    return asRead;
}

// Both arguments are ignored: any item reloads the whole tree.
void OutlineView::reloadItem(const OutlineItem& /*item*/, bool /*reloadChildren*/) {
    reloadData();
}

OutlineItem OutlineView::itemAtRow(long row) const {
    ensureRows();
    if (row < 0 || row >= static_cast<long>(rows_.size()))
        return nullptr;
    return itemOf(rows_[static_cast<std::size_t>(row)]);
}

// Answers -1 for a null item or one not shown.
long OutlineView::rowForItem(const OutlineItem& item) const {
    ensureRows();
    long row = -1;
    indexEntry(item.get(), row);
    return row;
}

long OutlineView::levelForRow(long row) const {
    ensureRows();
    if (row < 0 || row >= static_cast<long>(rows_.size()))
        return -1;
    return rows_[static_cast<std::size_t>(row)].level;
}

long OutlineView::levelForItem(const OutlineItem& item) const {
    return levelForRow(rowForItem(item));
}

OutlineItem OutlineView::parentForItem(const OutlineItem& item) const {
    const long row = rowForItem(item);
    return row < 0 ? nullptr : parentOf(rows_[static_cast<std::size_t>(row)]);
}

// A shown item answers the flag read with its row; any other item asks the data source, and a null
// item is not expandable.
bool OutlineView::isExpandable(const OutlineItem& item) const {
    const long row = rowForItem(item);
    if (row >= 0)
        return rows_[static_cast<std::size_t>(row)].expandable;
    return item && dataSource_ &&
           dataSource_->outlineViewIsItemExpandable(const_cast<OutlineView&>(*this), item);
}

// The null item, the top level, always counts as expanded. The weak reference must still lock to
// this very item, so a new object at a dead item's address does not count.
bool OutlineView::isItemExpanded(const OutlineItem& item) const {
    if (!item)
        return true;
    auto it = expanded_.find(item.get());
    return it != expanded_.end() && it->second.lock() == item;
}

// The notification carries the item under OutlineViewItemKey; the delegate hears it before the
// default center posts it.
void OutlineView::postItemNotification(std::string_view name, const OutlineItem& item,
                                       void (OutlineViewDelegate::*message)(const Notification&)) {
    Value info;
    info.setObject(OutlineViewItemKey, Value(item));
    const Notification notification{std::string(name), this, std::move(info)};
    if (delegate_)
        (delegate_->*message)(notification);
    NotificationCenter::defaultCenter().postNotification(notification);
}

// Remaps the selection across one splice just after `row`: rows up to `row` stay put, rows row+1
// to row+removed are lost, and later rows move by inserted - removed. Example: row 4 with 3
// removed loses rows 5 to 7 and moves row 9 to 6. Losing a selected row posts the change; the
// index is built whole.
void OutlineView::rowsSpliced(long row, long removed, long inserted) {
    const auto moved = [&](long r) -> long {
        if (r <= row)
            return r;
        if (r <= row + removed)
            return -1;
        return r - removed + inserted;
    };
    IndexSet next;
    bool lost = false;
    for (long r : selectedRowIndexes()) {
        const long m = moved(r);
        if (m < 0)
            lost = true;
        else
            next.insert(m);
    }
    const long last = selectedRow() < 0 ? -1 : moved(selectedRow());
    reindex();
    rowsDidChange();
    setSelectionQuietly(std::move(next), last);
    if (lost)
        postSelectionDidChange();
}

void OutlineView::expandItem(const OutlineItem& item, bool expandChildren) {
    auto keep = weak_from_this().lock();
    ensureRows();
    // For the null item, only a recursive expansion means anything: it expands every top-level
    // item together with its descendants.
    if (!item) {
        if (!expandChildren)
            return;
        std::vector<OutlineItem> top;
        for (const Row& r : rows_)
            if (r.level == 0 && r.expandable)
                top.push_back(itemOf(r));
        for (const OutlineItem& child : top)
            expandItem(child, true);
        return;
    }
    long row = rowForItem(item);
    // appendChildren checks isItemExpanded, so an item remembered here shows its children once its
    // parent is expanded.
    if (row < 0) {
        // Out of sight: it opens when its parent does.
        if (isExpandable(item) && !isItemExpanded(item) &&
            (!delegate_ || delegate_->outlineViewShouldExpandItem(*this, item)))
            expanded_[item.get()] = item;
        return;
    }
    if (!rows_[static_cast<std::size_t>(row)].expandable)
        return;
    const long level = rows_[static_cast<std::size_t>(row)].level;
    if (!isItemExpanded(item)) {
        if (delegate_ && !delegate_->outlineViewShouldExpandItem(*this, item))
            return;
        postItemNotification(OutlineViewItemWillExpandNotification, item,
                             &OutlineViewDelegate::outlineViewItemWillExpand);
        expanded_[item.get()] = item;
        std::vector<Row> children;
        appendChildren(item, rows_[static_cast<std::size_t>(row)].slot, level + 1, children);
        // Rows below the item are about to move down, so an edit there ends rather than write to
        // another row.
        if (editedRow() > row)
            abortEditing();
        // The delegate, observers and data source have run since the row was found, so it is
        // looked up again.
        row = rowForItem(item);
        rows_.insert(rows_.begin() + row + 1, children.begin(), children.end());
        rowsSpliced(row, 0, static_cast<long>(children.size()));
        postItemNotification(OutlineViewItemDidExpandNotification, item,
                             &OutlineViewDelegate::outlineViewItemDidExpand);
    }
    if (!expandChildren)
        return;
    // Already-expanded items come here too, so expandChildren reaches every level below.
    row = rowForItem(item);
    std::vector<OutlineItem> children;
    for (std::size_t r = static_cast<std::size_t>(row) + 1;
         r < rows_.size() && rows_[r].level > level; ++r)
        if (rows_[r].level == level + 1 && rows_[r].expandable)
            children.push_back(itemOf(rows_[r]));
    for (const OutlineItem& child : children)
        expandItem(child, true);
}

// Expands several shown items with one whole reload instead of one splice per item. Duplicates are
// dropped, and items the batch cannot take go through expandItem one at a time. Every will-expand
// notification comes before the rows change and every did-expand one after.
void OutlineView::expandItems(const std::vector<OutlineItem>& items) {
    auto keep = weak_from_this().lock();
    ensureRows();
    std::vector<OutlineItem> opening;
    long first = -1;
    for (const OutlineItem& item : items) {
        if (std::find(opening.begin(), opening.end(), item) != opening.end())
            continue;
        const long row = rowForItem(item);
        if (row < 0 || !rows_[static_cast<std::size_t>(row)].expandable || isItemExpanded(item)) {
            // Out of sight, a leaf or open already: as one at a time.
            expandItem(item);
            continue;
        }
        if (delegate_ && !delegate_->outlineViewShouldExpandItem(*this, item))
            continue;
        opening.push_back(item);
        first = first < 0 ? row : std::min(first, row);
    }
    if (opening.empty())
        return;
    for (const OutlineItem& item : opening)
        postItemNotification(OutlineViewItemWillExpandNotification, item,
                             &OutlineViewDelegate::outlineViewItemWillExpand);
    for (const OutlineItem& item : opening)
        expanded_[item.get()] = item;
    // `first` is the lowest row being expanded; rows below it move.
    if (editedRow() > first)
        abortEditing();
    // The rows again, once; the selection follows its items.
    reloadData();
    for (const OutlineItem& item : opening)
        postItemNotification(OutlineViewItemDidExpandNotification, item,
                             &OutlineViewDelegate::outlineViewItemDidExpand);
}

// For the null item, only a recursive collapse means anything: it collapses every top-level item
// and its descendants.
void OutlineView::collapseItem(const OutlineItem& item, bool collapseChildren) {
    auto keep = weak_from_this().lock();
    ensureRows();
    if (!item) {
        if (!collapseChildren)
            return;
        std::vector<OutlineItem> top;
        for (const Row& r : rows_)
            if (r.level == 0 && r.expandable)
                top.push_back(itemOf(r));
        for (const OutlineItem& child : top)
            collapseItem(child, true);
        return;
    }
    long row = rowForItem(item);
    if (row < 0) {
        // Not in sight: it is only forgotten as expanded.
        expanded_.erase(item.get());
        return;
    }
    const long level = rows_[static_cast<std::size_t>(row)].level;
    if (collapseChildren) {
        // Deepest first, so that each collapse is told as it happens.
        std::vector<OutlineItem> descendants;
        for (std::size_t r = static_cast<std::size_t>(row) + 1;
             r < rows_.size() && rows_[r].level > level; ++r)
            if (isItemExpanded(itemOf(rows_[r])))
                descendants.push_back(itemOf(rows_[r]));
        // The descendants were collected in row order, so going backward collapses each child
        // before its parent. Descendants are collapsed even if the delegate then refuses to
        // collapse the item itself.
        for (auto it = descendants.rbegin(); it != descendants.rend(); ++it)
            collapseItem(*it, false);
        // The descendants' collapse removed rows, so the row is looked up again.
        row = rowForItem(item);
        if (row < 0)
            return;
    }
    if (!isItemExpanded(item))
        return;
    if (delegate_ && !delegate_->outlineViewShouldCollapseItem(*this, item))
        return;
    postItemNotification(OutlineViewItemWillCollapseNotification, item,
                         &OutlineViewDelegate::outlineViewItemWillCollapse);
    // The will-collapse observers may have changed the rows.
    row = rowForItem(item);
    if (row < 0)
        return;
    expanded_.erase(item.get());
    std::size_t end = static_cast<std::size_t>(row) + 1;
    while (end < rows_.size() && rows_[end].level > level)
        ++end;
    const long removed = static_cast<long>(end) - row - 1;
    // Only an edit inside the removed rows ends.
    if (editedRow() > row && editedRow() <= row + removed)
        abortEditing();
    releaseRows(rows_, static_cast<std::size_t>(row) + 1, end);
    rows_.erase(rows_.begin() + row + 1, rows_.begin() + static_cast<long>(end));
    rowsSpliced(row, removed, 0);
    postItemNotification(OutlineViewItemDidCollapseNotification, item,
                         &OutlineViewDelegate::outlineViewItemDidCollapse);
}

// Geometry and drawing.

Rect OutlineView::frameOfCellAtColumn(long column, long row) const {
    Rect frame = TableView::frameOfCellAtColumn(column, row);
    if (frame.isEmpty() || column < 0 || column >= numberOfColumns() ||
        tableColumns()[column].get() != outlineTableColumn())
        return frame;
    const double indent = levelForRow(row) * indentationPerLevel_ + kDisclosureWidth;
    frame.origin.x += indent;
    frame.size.width = std::max(0.0, frame.width() - indent);
    return frame;
}

// The triangle has its own rect only on expandable rows: kDisclosureWidth wide at the row's
// indentation in the unindented outline cell, which is the gap the cell's indent leaves.
Rect OutlineView::frameOfOutlineCellAtRow(long row) const {
    ensureRows();
    if (row < 0 || row >= static_cast<long>(rows_.size()) ||
        !rows_[static_cast<std::size_t>(row)].expandable)
        return {};
    TableColumn* column = outlineTableColumn();
    const auto& columns = tableColumns();
    const auto it = std::find_if(columns.begin(), columns.end(),
                                 [&](const auto& c) { return c.get() == column; });
    if (it == columns.end())
        return {};
    const Rect base = TableView::frameOfCellAtColumn(it - columns.begin(), row);
    if (base.isEmpty())
        return {};
    return {base.minX() + levelForRow(row) * indentationPerLevel_, base.minY(), kDisclosureWidth,
            base.height()};
}

void OutlineView::drawRow(long row, const Rect& clipRect) {
    TableView::drawRow(row, clipRect);
    const Rect triangle = frameOfOutlineCellAtRow(row);
    if (!triangle.isEmpty() && triangle.intersects(clipRect))
        drawDisclosureTriangle(triangle, isItemExpanded(itemAtRow(row)));
}

void OutlineView::drawDisclosureTriangle(const Rect& frame, bool expanded) {
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!context)
        return;
    // The triangle is at most 9 points across and fits the smaller side of its frame; an expanded
    // item's triangle points down and a collapsed one's points right.
    const double size = std::min({frame.width(), frame.height(), 9.0});
    const Point c = frame.center();
    const double h = size / 2;
    BezierPath path;
    // The outline is flipped: smaller y is higher on the screen.
    if (expanded) {
        path.moveToPoint({c.x - h, c.y - h / 2});
        path.lineToPoint({c.x + h, c.y - h / 2});
        path.lineToPoint({c.x, c.y + h});
    } else {
        path.moveToPoint({c.x - h / 2, c.y - h});
        path.lineToPoint({c.x + h, c.y});
        path.lineToPoint({c.x - h / 2, c.y + h});
    }
    path.closePath();
    context->setFillColor(Color::colorWithCalibratedWhite(0.45, 1));
    context->fillPath(path);
}

// Events.

void OutlineView::mouseDown(const Event& event) {
    auto keep = weak_from_this().lock();
    const Point p = pointInView(event, *this);
    const long row = rowAtPoint(p);
    const Rect triangle = frameOfOutlineCellAtRow(row);
    if (!triangle.isEmpty() && mouseInRect(p, triangle) && isEnabled()) {
        const OutlineItem item = itemAtRow(row);
        const bool all = event.modifierFlags() & AlternateKeyMask;
        if (isItemExpanded(item))
            collapseItem(item, all);
        else
            expandItem(item, all);
        return;
    }
    TableView::mouseDown(event);
}

// Right arrow expands the selected item; left arrow collapses it when it is open, otherwise moves
// the selection to its parent. Option applies to the descendants as well. Other keys, or no
// selected row, go to the table.
void OutlineView::keyDown(const Event& event) {
    auto keep = weak_from_this().lock();
    const char32_t c = firstCodePoint(event.charactersIgnoringModifiers());
    const long row = selectedRow();
    if ((c != LeftArrowFunctionKey && c != RightArrowFunctionKey) || row < 0) {
        TableView::keyDown(event);
        return;
    }
    const OutlineItem item = itemAtRow(row);
    const bool all = event.modifierFlags() & AlternateKeyMask;
    const bool expandable = isExpandable(item);
    if (c == RightArrowFunctionKey) {
        if (expandable)
            expandItem(item, all);
        // Right arrow on a leaf is consumed and does nothing.
        return;
    }
    if (expandable && isItemExpanded(item)) {
        collapseItem(item, all);
        return;
    }
    // A top-level item has no parent row, so the selection stays.
    if (const long parentRow = rowForItem(parentForItem(item)); parentRow >= 0) {
        selectRowIndexes({parentRow}, false);
        scrollRowToVisible(parentRow);
    }
}

// Header clicks go to the outline delegate only.
void OutlineView::mouseDownInHeaderOfTableColumn(TableColumn& column) {
    if (delegate_)
        delegate_->outlineViewMouseDownInHeaderOfTableColumn(*this, column);
}

void OutlineView::didClickTableColumn(TableColumn& column) {
    if (delegate_)
        delegate_->outlineViewDidClickTableColumn(*this, column);
}

// Dragging.

long OutlineView::childIndexOfRow(long row) const {
    const long level = levelForRow(row);
    long index = 0;
    for (long r = row - 1; r >= 0; --r) {
        const long l = rows_[static_cast<std::size_t>(r)].level;
        if (l < level)
            break;
        if (l == level)
            ++index;
    }
    return index;
}

// Answers the row of the item's child at `index`, or, when index is past its last child, the row
// just after its descendants, where a drop at the end lands. An item not shown answers -1; a null
// item stands for the top level.
long OutlineView::rowOfChild(const OutlineItem& item, long index) const {
    long r = 0;
    long level = 0;
    if (item) {
        const long parentRow = rowForItem(item);
        if (parentRow < 0)
            return -1;
        r = parentRow + 1;
        level = levelForRow(parentRow) + 1;
    }
    long count = 0;
    for (; r < static_cast<long>(rows_.size()) && rows_[static_cast<std::size_t>(r)].level >= level;
         ++r) {
        if (rows_[static_cast<std::size_t>(r)].level == level && count++ == index)
            return r;
    }
    return r;
}

// Lets the data source retarget a drop: onto the item's row, or above the row where that child
// would go.
void OutlineView::setDropItem(const OutlineItem& item, long childIndex) {
    dropItem_ = item;
    dropChildIndex_ = childIndex;
    if (childIndex == OutlineViewDropOnItemIndex)
        setDropRow(rowForItem(item), TableViewDropOperation::On);
    else
        setDropRow(rowOfChild(item, childIndex), TableViewDropOperation::Above);
}

// Turns the table's drop row into an item and a child index: onto the row's item, at the end of
// the top level past the last row, or otherwise before the row's item among its siblings. The data
// source may change the target while it validates.
DragOperation OutlineView::dataSourceValidateDrop(DraggingInfo& info, long row,
                                                  TableViewDropOperation operation) {
    ensureRows();
    const long rows = static_cast<long>(rows_.size());
    if (operation == TableViewDropOperation::On) {
        dropItem_ = itemAtRow(row);
        dropChildIndex_ = OutlineViewDropOnItemIndex;
    } else if (row >= rows) {
        dropItem_ = nullptr;
        dropChildIndex_ = static_cast<long>(
            std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.level == 0; }));
    } else {
        dropItem_ = parentOf(rows_[static_cast<std::size_t>(row)]);
        dropChildIndex_ = childIndexOfRow(row);
    }
    if (!dataSource_)
        return DragOperationNone;
    // Copies: the data source may move the target while it answers.
    const OutlineItem item = dropItem_;
    return dataSource_->outlineViewValidateDrop(*this, info, item, dropChildIndex_);
}

// Uses the target left by the last validation or by setDropItem; the table's row and operation are
// ignored.
bool OutlineView::dataSourceAcceptDrop(DraggingInfo& info, long /*row*/,
                                       TableViewDropOperation /*operation*/) {
    const OutlineItem item = dropItem_;
    return dataSource_ && dataSource_->outlineViewAcceptDrop(*this, info, item, dropChildIndex_);
}

bool OutlineView::dataSourceWriteRows(const IndexSet& rows, Pasteboard& pasteboard) {
    if (!dataSource_)
        return false;
    std::vector<OutlineItem> items;
    // Rows with no item are left out of the items written.
    for (long row : rows)
        if (OutlineItem item = itemAtRow(row))
            items.push_back(std::move(item));
    return dataSource_->outlineViewWriteItems(*this, items, pasteboard);
}

// Data source and delegate answers by item.

Value OutlineView::dataSourceObjectValue(TableColumn* column, long row) {
    return dataSource_
               ? dataSource_->outlineViewObjectValueForTableColumn(*this, column, itemAtRow(row))
               : Value();
}

bool OutlineView::dataSourceSetObjectValue(const Value& value, TableColumn* column, long row) {
    return dataSource_ &&
           dataSource_->outlineViewSetObjectValue(*this, value, column, itemAtRow(row));
}

// With no delegate these answer nullopt, leaving the choice to the table.
std::optional<std::shared_ptr<Cell>> OutlineView::delegateDataCell(TableColumn* column, long row) {
    return delegate_ ? delegate_->outlineViewDataCellForTableColumn(*this, column, itemAtRow(row))
                     : std::nullopt;
}

void OutlineView::delegateWillDisplayCell(Cell& cell, TableColumn* column, long row) {
    if (delegate_)
        delegate_->outlineViewWillDisplayCell(*this, cell, column, itemAtRow(row));
}

// With no delegate every row may be selected and every cell edited.
bool OutlineView::delegateShouldSelectRow(long row) {
    return !delegate_ || delegate_->outlineViewShouldSelectItem(*this, itemAtRow(row));
}

std::optional<double> OutlineView::delegateHeightOfRow(long row) {
    return delegate_ ? delegate_->outlineViewHeightOfRowByItem(*this, itemAtRow(row))
                     : std::nullopt;
}

bool OutlineView::delegateShouldEdit(TableColumn* column, long row) {
    return !delegate_ || delegate_->outlineViewShouldEditTableColumn(*this, column, itemAtRow(row));
}

std::optional<bool> OutlineView::delegateShouldTrackCell(Cell& cell, TableColumn* column,
                                                         long row) {
    return delegate_ ? delegate_->outlineViewShouldTrackCell(*this, cell, column, itemAtRow(row))
                     : std::nullopt;
}

std::optional<std::string> OutlineView::delegateTypeSelectString(TableColumn* column, long row) {
    return delegate_
               ? delegate_->outlineViewTypeSelectStringForTableColumn(*this, column, itemAtRow(row))
               : std::nullopt;
}

// The selection notifications carry the outline view's names and no user info; the delegate hears
// them before the default center posts them.
void OutlineView::postSelectionDidChange() {
    const Notification notification{
        std::string(OutlineViewSelectionDidChangeNotification), this, {}};
    if (delegate_)
        delegate_->outlineViewSelectionDidChange(notification);
    NotificationCenter::defaultCenter().postNotification(notification);
}

void OutlineView::postSelectionIsChanging() {
    const Notification notification{
        std::string(OutlineViewSelectionIsChangingNotification), this, {}};
    if (delegate_)
        delegate_->outlineViewSelectionIsChanging(notification);
    NotificationCenter::defaultCenter().postNotification(notification);
}

} // namespace platform
