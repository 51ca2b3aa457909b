/*
 * Shows rows from a data source in TableColumns, asking the delegate for row heights, cells,
 * selection permission and type-select strings. Row tops are a cached prefix-sum table, built only
 * when the delegate sizes rows and otherwise computed from rowHeight_; rowsDidChange resets it,
 * rowsReplaced patches it, and tile sizes the table and header to the columns, rows and clip view.
 * Drawing prepares one shared cell per column for each row in turn. The selection is a sorted
 * index set with an anchor for ranges; mouse, arrows and type-select change it, while editing
 * borrows the window's field editor and drags use above/on drop positions.
 */
#include "platform/kit/TableView.h"

#include "platform/foundation/Format.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/ClipView.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableHeaderView.h"
#include "platform/kit/TextFieldCell.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// How far the pointer must move with the button down before rows are dragged.
constexpr double kDragThreshold = 4;
// Typing again after this pause starts a new type-select search.
constexpr double kTypeSelectTimeout = 1.0;

// Characters below space, DEL and the code points 0xF700...0xF8FF neither start nor extend a
// search.
bool isTypeSelectCharacter(char32_t c) {
    return c >= 0x20 && c != 0x7f && !(c >= 0xF700 && c <= 0xF8FF);
}

// The window's field editor, with the plain text view as the editor when nobody registered
// another kind.
TextView* fieldEditorOf(Window& window, Object* client) {
    // If the window offers no TextView, a factory that makes a field-editor TextView is installed
    // through Window's static setter and the window is asked again. The result may still be null,
    // and callers check for that.
    if (auto* editor = dynamic_cast<TextView*>(window.fieldEditor(true, client)))
        return editor;
    Window::setFieldEditorFactory([] {
        auto editor = std::make_shared<TextView>();
        editor->setFieldEditor(true);
        return std::static_pointer_cast<View>(editor);
    });
    return dynamic_cast<TextView*>(window.fieldEditor(true, client));
}

// Both ends are included, in either order: rowRange(5, 2) gives {2, 3, 4, 5}. Rows go in ascending
// order, so the end hint fits each insert.
IndexSet rowRange(long from, long to) {
    IndexSet rows;
    for (long r = std::min(from, to); r <= std::max(from, to); ++r)
        rows.insert(rows.end(), r);
    return rows;
}

} // namespace

// The header is created at the table's width and points back to the table; tile later keeps its
// width in step with the table's.
TableView::TableView(const Rect& frame) : Control(frame) {
    headerView_ = std::make_shared<TableHeaderView>(
        Rect{0, 0, frame.width(), TableHeaderView::kDefaultHeight});
    headerView_->setTableView(this);
}

// Clears the back pointers that other objects may still hold to this table: a drag it started, the
// field editor's delegate, the header, the columns and their data cells. Only the pointers that
// still name this table are cleared, so objects already handed to another table keep theirs.
TableView::~TableView() {
    if (DragSession* session = DragSession::current(); session && session->draggingSource() == this)
        DragSession::cancelCurrent();
    if (auto editor = std::dynamic_pointer_cast<TextView>(editor_.lock()))
        if (editor->delegate() == this)
            editor->setDelegate(nullptr);
    if (headerView_ && headerView_->tableView() == this)
        headerView_->setTableView(nullptr);
    for (const auto& column : columns_) {
        if (column->tableView() == this)
            column->setTableView(nullptr);
        if (column->dataCell() && column->dataCell()->controlView() == this)
            column->dataCell()->setControlView(nullptr);
    }
}

// rowsDidChange drops the cached count and geometry, so the next query asks the new source.
void TableView::setDataSource(TableViewDataSource* dataSource) {
    dataSource_ = dataSource;
    rowsDidChange();
}

// The delegate also serves as the Control's text-editing delegate (textShouldBeginEditing reads it
// there). Row heights come from it, so the geometry is reset.
void TableView::setDelegate(TableViewDelegate* delegate) {
    delegate_ = delegate;
    Control::setDelegate(delegate);
    rowsDidChange();
}

// Columns.

void TableView::addTableColumn(std::shared_ptr<TableColumn> column) {
    // A null column is ignored. The column is pointed at this table so that its width and
    // visibility changes come back here.
    if (!column)
        return;
    column->setTableView(this);
    columns_.push_back(std::move(column));
    columnDidChange(nullptr);
}

// Any edit in progress is aborted, because the edited column is held by index and the indexes
// shift once a column is removed.
void TableView::removeTableColumn(TableColumn* column) {
    auto it = std::find_if(columns_.begin(), columns_.end(),
                           [&](const auto& c) { return c.get() == column; });
    if (it == columns_.end())
        return;
    if (editedColumn_ >= 0)
        abortEditing();
    (*it)->setTableView(nullptr);
    columns_.erase(it);
    columnDidChange(nullptr);
}

// The column is erased and then inserted into the shortened list, so it lands at index `to`:
// moving 0 to 2 in [A, B, C, D] gives [B, C, A, D]. Indexes that are out of range, or equal, do
// nothing.
void TableView::moveColumn(long from, long to) {
    const long count = numberOfColumns();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    auto column = columns_[from];
    columns_.erase(columns_.begin() + from);
    columns_.insert(columns_.begin() + to, std::move(column));
    columnDidChange(nullptr);
}

// A linear search that returns the first column with that identifier, or −1.
long TableView::columnWithIdentifier(std::string_view identifier) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i]->identifier() == identifier)
            return static_cast<long>(i);
    return -1;
}

TableColumn* TableView::tableColumnWithIdentifier(std::string_view identifier) const {
    const long index = columnWithIdentifier(identifier);
    return index < 0 ? nullptr : columns_[index].get();
}

// tile applies the new style at once.
void TableView::setColumnAutoresizingStyle(TableViewColumnAutoresizingStyle style) {
    autoresizingStyle_ = style;
    tile();
}

// The room is the clip view's width, or the table's own frame outside a clip view. The last
// visible column takes what the others and every gap leave. With a clip 500 wide, spacing 3 and
// visible widths 100 and 150: others = 103 + 153 = 256, so the last column gets 500 − 256 − 3 =
// 241. setWidth clamps to the column's limits, so the fit can fall short.
void TableView::sizeLastColumnToFit() {
    const ClipView* clip = dynamic_cast<ClipView*>(superview());
    const double available = clip ? clip->bounds().width() : frame().width();
    TableColumn* last = nullptr;
    double others = 0;
    for (const auto& column : columns_) {
        if (column->isHidden())
            continue;
        if (last)
            others += last->width() + intercellSpacing_.width;
        last = column.get();
    }
    if (last)
        last->setWidth(available - others - intercellSpacing_.width);
}

// While tile runs, it changes column widths itself, and the guard keeps those changes from
// starting another tile. The table and the header are redrawn either way.
void TableView::columnDidChange(TableColumn* /*column*/) {
    if (!tiling_)
        tile();
    setNeedsDisplay(true);
    if (headerView_)
        headerView_->setNeedsDisplay(true);
}

// These forward header clicks from the header view to the delegate, when there is one.
void TableView::mouseDownInHeaderOfTableColumn(TableColumn& column) {
    if (delegate_)
        delegate_->tableViewMouseDownInHeaderOfTableColumn(*this, column);
}

void TableView::didClickTableColumn(TableColumn& column) {
    if (delegate_)
        delegate_->tableViewDidClickTableColumn(*this, column);
}

// Rows and geometry.

void TableView::rowsDidChange() {
    // −1 marks the count as unknown, so numberOfRows asks the data source again, and
    // ensureGeometry rebuilds the offsets lazily. Tracking areas and cursor rects follow the row
    // rectangles, so the window must recompute them.
    numberOfRows_ = -1;
    geometryValid_ = false;
    rowOffsets_.clear();
    tile();
    setNeedsDisplay(true);
    if (Window* window = this->window()) {
        window->invalidateTrackingAreas();
        window->invalidateCursorRectsForView(this);
    }
}

// Patches the offset table instead of rebuilding it. The runs are read in ascending row order, in
// the old numbering. Without a cache, or when the data source's new count disagrees with old +
// inserted − removed, the whole geometry is reset.
void TableView::rowsReplaced(const std::vector<RowsReplaced>& runs) {
    if (!geometryValid_ || rowOffsets_.empty()) {
        rowsDidChange();
        return;
    }
    // rowOffsets_ holds one more entry than there are rows (the bottom edge), so this is the old
    // row count.
    const long before = static_cast<long>(rowOffsets_.size()) - 1;
    long expected = before;
    for (const RowsReplaced& run : runs)
        expected += run.inserted - run.removed;
    numberOfRows_ = -1;
    if (numberOfRows() != expected) {
        rowsDidChange();
        return;
    }
    // The rows before the first run keep their offsets; a stretch of rows between runs keeps
    // its steps, so its offsets are the old ones shifted by what the runs before it changed
    // (one pass over memory, no sum row by row); only the inserted rows' heights are asked.
    std::vector<double>& offsets = nextOffsets_;
    // nextOffsets_ is swapped with rowOffsets_ at the end, so its storage is reused on the next
    // call.
    offsets.resize(static_cast<std::size_t>(expected) + 1);
    // Offsets 0...row of the first run are copied; offset `row` is the top of the first changed
    // row, which is unchanged. Example: old rows of 20 with no spacing give [0, 20, 40, 60, 80,
    // 100]; a run at row 2 removing 1 and inserting 2 rows of 30 copies [0, 20, 40].
    const std::size_t kept =
        runs.empty() ? rowOffsets_.size() : static_cast<std::size_t>(runs.front().row) + 1;
    std::copy(rowOffsets_.begin(), rowOffsets_.begin() + static_cast<long>(kept), offsets.begin());
    std::size_t at = kept - 1; // the offset last written, of the new rows
    long old = runs.empty() ? before : runs.front().row;
    // The last pass (i == runs.size()) copies the tail after the final run. Continuing the
    // example: rows 3 and 4 get 70 and 100, then old rows 3...4 keep their steps shifted by 100 −
    // 60 = 40, giving [0, 20, 40, 70, 100, 120, 140].
    for (std::size_t i = 0; i <= runs.size(); ++i) {
        const long end = i < runs.size() ? runs[i].row : before;
        if (old < end) {
            const double shift = offsets[at] - rowOffsets_[static_cast<std::size_t>(old)];
            const auto from = rowOffsets_.begin() + old + 1;
            std::transform(from, from + (end - old), offsets.begin() + static_cast<long>(at) + 1,
                           [shift](double offset) { return offset + shift; });
            at += static_cast<std::size_t>(end - old);
            old = end;
        }
        if (i == runs.size())
            break;
        for (long r = 0; r < runs[i].inserted; ++r) {
            // Heights are asked by new row index. A missing answer uses rowHeight_, and a negative
            // one counts as zero.
            const double height = delegateHeightOfRow(static_cast<long>(at)).value_or(rowHeight_);
            offsets[at + 1] = offsets[at] + std::max(0.0, height) + intercellSpacing_.height;
            ++at;
        }
        // The removed old rows are skipped without copying anything.
        old += runs[i].removed;
    }
    rowOffsets_.swap(offsets);
    tile();
    setNeedsDisplay(true);
    if (Window* window = this->window()) {
        window->invalidateTrackingAreas();
        window->invalidateCursorRectsForView(this);
    }
}

// Rebuilds everything, then trims the state that refers to rows that no longer exist. An edit on a
// vanished row is aborted. The selected rows below the new count are kept, so {2, 7, 9} with 8
// rows becomes {2, 7}. If an empty selection is not allowed, row 0 is selected. A notification is
// posted only when the selection really changed.
void TableView::reloadData() {
    rowsDidChange();
    const long rows = numberOfRows();
    if (editedRow_ >= rows)
        abortEditing();
    IndexSet kept(selection_.begin(), selection_.lower_bound(rows));
    if (kept.empty() && !allowsEmptySelection_ && rows > 0)
        kept.insert(0);
    if (setSelectionQuietly(std::move(kept), lastSelected_ < rows ? lastSelected_ : -1))
        postSelectionDidChange();
}

// Simply a full reload.
void TableView::noteNumberOfRowsChanged() {
    reloadData();
}

// Which rows changed is ignored: every offset is rebuilt, while the row count stays cached.
void TableView::noteHeightOfRowsWithIndexesChanged(const IndexSet& /*rows*/) {
    geometryValid_ = false;
    rowOffsets_.clear();
    tile();
    setNeedsDisplay(true);
    if (Window* window = this->window())
        window->invalidateTrackingAreas();
}

// Cached in a mutable field until rowsDidChange or rowsReplaced clears it. A negative answer from
// the data source counts as no rows.
long TableView::numberOfRows() const {
    if (numberOfRows_ < 0)
        numberOfRows_ = std::max(0L, const_cast<TableView*>(this)->numberOfRowsFromDataSource());
    return numberOfRows_;
}

// An unchanged height returns early, so it costs no geometry reset.
void TableView::setRowHeight(double height) {
    if (height == rowHeight_)
        return;
    rowHeight_ = height;
    geometryValid_ = false;
    rowOffsets_.clear();
    tile();
    setNeedsDisplay(true);
}

// The same early return as setRowHeight; both values feed every row offset.
void TableView::setIntercellSpacing(Size spacing) {
    if (spacing == intercellSpacing_)
        return;
    intercellSpacing_ = spacing;
    geometryValid_ = false;
    rowOffsets_.clear();
    tile();
    setNeedsDisplay(true);
}

// Heights are asked once per reload; a delegate that does not size rows leaves the table on the
// arithmetic of one height, which is what keeps the geometry of huge tables free.
void TableView::ensureGeometry() const {
    // The valid flag is set before any delegate call, and an empty table leaves the table empty.
    if (geometryValid_)
        return;
    geometryValid_ = true;
    rowOffsets_.clear();
    const long rows = numberOfRows();
    if (rows == 0)
        return;
    auto* self = const_cast<TableView*>(this);
    // Row 0 probes the delegate. With no answer the cache stays empty and rowTop falls back to
    // arithmetic. Once it answers, rows without an answer use rowHeight_. Heights 20 and 30 with
    // spacing 2 give [0, 22, 54].
    const std::optional<double> first = self->delegateHeightOfRow(0);
    if (!first)
        return;
    rowOffsets_.resize(static_cast<std::size_t>(rows) + 1);
    rowOffsets_[0] = 0;
    for (long r = 0; r < rows; ++r) {
        const double height = r == 0 ? *first : self->delegateHeightOfRow(r).value_or(rowHeight_);
        rowOffsets_[r + 1] = rowOffsets_[r] + std::max(0.0, height) + intercellSpacing_.height;
    }
}

// The row may equal numberOfRows(), which gives the bottom edge. Without a cache, the top is row ×
// (rowHeight_ + spacing).
double TableView::rowTop(long row) const {
    ensureGeometry();
    if (!rowOffsets_.empty())
        return rowOffsets_[static_cast<std::size_t>(row)];
    return row * (rowHeight_ + intercellSpacing_.height);
}

double TableView::rowsHeight() const {
    return rowTop(numberOfRows());
}

// upper_bound finds the first top below y, and the row before it holds y. With offsets [0, 22,
// 54]: y 22 gives row 1; y 60 gives index 2, which is past the last row, so −1. The arithmetic
// path refuses a step of zero or less rather than divide by it.
long TableView::rowAtY(double y) const {
    const long rows = numberOfRows();
    if (y < 0 || rows == 0)
        return -1;
    ensureGeometry();
    long row;
    if (!rowOffsets_.empty()) {
        row = static_cast<long>(std::upper_bound(rowOffsets_.begin(), rowOffsets_.end(), y) -
                                rowOffsets_.begin()) -
              1;
    } else {
        const double step = rowHeight_ + intercellSpacing_.height;
        if (step <= 0)
            return -1;
        row = static_cast<long>(std::floor(y / step));
    }
    return row >= 0 && row < rows ? row : -1;
}

// Hidden columns take no room. Each visible one spans its width plus the horizontal spacing.
double TableView::columnLeft(long column) const {
    double x = 0;
    for (long i = 0; i < column; ++i)
        if (!columns_[i]->isHidden())
            x += columns_[i]->width() + intercellSpacing_.width;
    return x;
}

// A row spans the whole table width, and its height includes the row's share of the spacing.
Rect TableView::rectOfRow(long row) const {
    if (row < 0 || row >= numberOfRows())
        return {};
    const double top = rowTop(row);
    return {0, top, bounds().width(), rowTop(row + 1) - top};
}

// A hidden column is a zero-width strip at its left edge.
Rect TableView::rectOfColumn(long column) const {
    if (column < 0 || column >= numberOfColumns())
        return {};
    const TableColumn& c = *columns_[column];
    const double width = c.isHidden() ? 0 : c.width() + intercellSpacing_.width;
    return {columnLeft(column), 0, width, bounds().height()};
}

// Points beside the table's width hit no row, even at a valid y.
long TableView::rowAtPoint(Point point) const {
    if (point.x < 0 || point.x >= bounds().width())
        return -1;
    return rowAtY(point.y);
}

// Intervals are half-open, so a point on a boundary belongs to the column on its right; points
// past the last column give −1.
long TableView::columnAtPoint(Point point) const {
    double x = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i]->isHidden())
            continue;
        const double width = columns_[i]->width() + intercellSpacing_.width;
        if (point.x >= x && point.x < x + width)
            return static_cast<long>(i);
        x += width;
    }
    return -1;
}

// The rectangle is first clipped to 0...rowsHeight(). The answer is a location and a length.
RowRange TableView::rowsInRect(const Rect& rect) const {
    if (rect.isEmpty() || numberOfRows() == 0)
        return {};
    const double total = rowsHeight();
    const double top = std::max(0.0, rect.minY());
    const double bottom = std::min(total, rect.maxY());
    if (top >= total || bottom <= top)
        return {};
    const long first = rowAtY(top);
    // The row holding the last point inside the rectangle.
    const long last = rowAtY(std::nextafter(bottom, top));
    if (first < 0 || last < first)
        return {};
    return {first, last - first + 1};
}

// The overlap test is strict, so a column that only touches an edge of the rectangle is left out.
std::vector<long> TableView::columnIndexesInRect(const Rect& rect) const {
    std::vector<long> indexes;
    double x = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i]->isHidden())
            continue;
        const double width = columns_[i]->width() + intercellSpacing_.width;
        if (x < rect.maxX() && x + width > rect.minX())
            indexes.push_back(static_cast<long>(i));
        x += width;
    }
    return indexes;
}

// The cell is inset by half the spacing on each side. A column starting at 103 with width 150 and
// spacing 3 gives a cell from x 104.5, 150 wide.
Rect TableView::frameOfCellAtColumn(long column, long row) const {
    const Rect rowRect = rectOfRow(row);
    const Rect columnRect = rectOfColumn(column);
    if (rowRect.isEmpty() || columnRect.width() <= 0)
        return {};
    return {columnRect.minX() + intercellSpacing_.width / 2,
            rowRect.minY() + intercellSpacing_.height / 2,
            columnRect.width() - intercellSpacing_.width,
            rowRect.height() - intercellSpacing_.height};
}

// The delegate's cell wins; when it gives no answer or a null one, the column chooses by row. The
// same cell object comes back for every row of a column, so a caller must draw it before preparing
// the next row.
std::shared_ptr<Cell> TableView::preparedCellAtColumn(long column, long row) {
    if (column < 0 || column >= numberOfColumns())
        return nullptr;
    TableColumn* tableColumn = columns_[column].get();
    std::shared_ptr<Cell> cell;
    if (auto answer = delegateDataCell(tableColumn, row))
        cell = std::move(*answer);
    if (!cell)
        cell = tableColumn->dataCellForRow(row);
    if (!cell)
        return nullptr;
    // One cell serves every row: setting it up for this row must not ask to redraw the table.
    cell->setControlView(nullptr);
    cell->setObjectValue(dataSourceObjectValue(tableColumn, row));
    cell->setHighlighted(isRowSelected(row));
    delegateWillDisplayCell(*cell, tableColumn, row);
    cell->setControlView(this);
    return cell;
}

// The guard stops reentry, since width changes report back through columnDidChange. In the uniform
// style, the difference between the clip width and the visible columns is shared equally among the
// autoresizing columns: clip 600, total 500, two flexible columns, each grows by 50. Differences
// under half a point are ignored, and setWidth clamps, so the total may not match exactly.
void TableView::tile() {
    if (tiling_)
        return;
    tiling_ = true;
    auto* clip = dynamic_cast<ClipView*>(superview());
    if (clip) {
        const double available = clip->bounds().width();
        if (autoresizingStyle_ == TableViewColumnAutoresizingStyle::LastColumnOnlyAutoresizingStyle)
            sizeLastColumnToFit();
        else if (autoresizingStyle_ ==
                 TableViewColumnAutoresizingStyle::UniformColumnAutoresizingStyle) {
            std::vector<TableColumn*> flexible;
            double total = 0;
            for (const auto& column : columns_) {
                if (column->isHidden())
                    continue;
                total += column->width() + intercellSpacing_.width;
                if (column->resizingMask() & TableColumnAutoresizingMask)
                    flexible.push_back(column.get());
            }
            if (!flexible.empty() && std::abs(available - total) >= 0.5) {
                const double share = (available - total) / static_cast<double>(flexible.size());
                for (TableColumn* column : flexible)
                    column->setWidth(column->width() + share);
            }
        }
    }
    double width = columnLeft(numberOfColumns());
    double height = rowsHeight();
    if (clip) {
        // The frame is at least the clip view's size, so the background, stripes and drop line
        // cover the whole visible area.
        width = std::max(width, clip->bounds().width());
        height = std::max(height, clip->bounds().height());
    }
    setFrameSize({width, height});
    if (headerView_) {
        headerView_->setFrameSize({width, headerView_->frame().height()});
        headerView_->setNeedsDisplay(true);
    }
    // A line of scrolling is one row step.
    if (ScrollView* scroll = enclosingScrollView(*this))
        scroll->setVerticalLineScroll(rowHeight_ + intercellSpacing_.height);
    // The flag is cleared before the clip view hears of the new frame, so any tile that this
    // notice starts still runs.
    tiling_ = false;
    if (clip)
        clip->documentViewFrameDidChange();
}

void TableView::viewDidMoveToSuperview() {
    Control::viewDidMoveToSuperview();
    // tile takes the size of a new clip view at once.
    tile();
}

void TableView::resizeWithOldSuperviewSize(Size oldSize) {
    // Inside a clip view, tile sizes the table, not its autoresizing mask.
    if (dynamic_cast<ClipView*>(superview()))
        tile();
    else
        Control::resizeWithOldSuperviewSize(oldSize);
}

// Selection.

long TableView::selectedRow() const {
    // The row the user last selected, if it is still selected; otherwise the highest selected row,
    // or −1.
    if (lastSelected_ >= 0 && isRowSelected(lastSelected_))
        return lastSelected_;
    return selection_.empty() ? -1 : *selection_.rbegin();
}

// lastSelected_ is updated even when the set is unchanged. The return says whether the set
// changed, and callers post the notification. Only the symmetric difference is redrawn: going from
// {1, 2, 3} to {3, 4} redraws rows 1, 2 and 4; more than 64 changed rows redraw the whole table.
bool TableView::setSelectionQuietly(IndexSet rows, long lastSelected) {
    lastSelected_ = lastSelected;
    if (rows == selection_)
        return false;
    // Only the rows that change are redrawn, unless that is a long list.
    IndexSet changed;
    std::set_symmetric_difference(rows.begin(), rows.end(), selection_.begin(), selection_.end(),
                                  std::inserter(changed, changed.end()));
    selection_ = std::move(rows);
    if (changed.size() > 64) {
        setNeedsDisplay(true);
    } else {
        for (long row : changed)
            setNeedsDisplayInRect(rectOfRow(row));
    }
    return true;
}

void TableView::selectRowIndexes(const IndexSet& rows, bool byExtendingSelection) {
    const long count = numberOfRows();
    // Rows outside 0...count−1 are dropped. With single selection only the highest one stays. Rows
    // set in code are not offered to delegateShouldSelectRow.
    IndexSet wanted(rows.lower_bound(0), rows.lower_bound(count));
    if (!allowsMultipleSelection_ && wanted.size() > 1)
        wanted = {*wanted.rbegin()};
    IndexSet next = (byExtendingSelection && allowsMultipleSelection_) ? selection_ : IndexSet{};
    next.insert(wanted.begin(), wanted.end());
    // An empty request keeps the anchor and the last-selected row.
    const long last = wanted.empty() ? lastSelected_ : *wanted.rbegin();
    if (!wanted.empty())
        anchorRow_ = last;
    if (setSelectionQuietly(std::move(next), last))
        postSelectionDidChange();
}

void TableView::selectRow(long row, bool byExtendingSelection) {
    selectRowIndexes({row}, byExtendingSelection);
}

void TableView::deselectRow(long row) {
    if (!isRowSelected(row))
        return;
    IndexSet next = selection_;
    next.erase(row);
    // Clearing lastSelected_ for this row makes selectedRow fall back to the highest row still
    // selected.
    if (setSelectionQuietly(std::move(next), lastSelected_ == row ? -1 : lastSelected_))
        postSelectionDidChange();
}

void TableView::deselectAll(Object* /*sender*/) {
    // When an empty selection is not allowed, nothing happens.
    if (!allowsEmptySelection_)
        return;
    if (setSelectionQuietly({}, -1))
        postSelectionDidChange();
}

void TableView::selectAll(Object* /*sender*/) {
    if (!allowsMultipleSelection_)
        return;
    // The highest row becomes the last selected; a table with no rows ends with an empty set and
    // −1.
    const long count = numberOfRows();
    IndexSet all;
    for (long r = 0; r < count; ++r)
        all.insert(all.end(), r);
    if (setSelectionQuietly(std::move(all), count - 1))
        postSelectionDidChange();
}

void TableView::scrollRowToVisible(long row) {
    const Rect rect = rectOfRow(row);
    if (!rect.isEmpty())
        scrollRectToVisible(*this, rect);
}

void TableView::scrollColumnToVisible(long column) {
    const Rect rect = rectOfColumn(column);
    if (rect.width() > 0) {
        // The rectangle keeps the current vertical position and is one point high, so only
        // horizontal scrolling happens.
        const Rect visible = visibleRect();
        scrollRectToVisible(*this, {rect.minX(), visible.minY(), rect.width(), 1});
    }
}

void TableView::postSelectionDidChange() {
    // The delegate and then the default center receive the same notification.
    const Notification notification{std::string(TableViewSelectionDidChangeNotification), this, {}};
    if (delegate_)
        delegate_->tableViewSelectionDidChange(notification);
    NotificationCenter::defaultCenter().postNotification(notification);
}

void TableView::postSelectionIsChanging() {
    const Notification notification{
        std::string(TableViewSelectionIsChangingNotification), this, {}};
    if (delegate_)
        delegate_->tableViewSelectionIsChanging(notification);
    NotificationCenter::defaultCenter().postNotification(notification);
}

// Data source and delegate answers.

long TableView::numberOfRowsFromDataSource() {
    // Without a data source there are no rows, no values and no drops, and writes are refused.
    return dataSource_ ? dataSource_->numberOfRowsInTableView(*this) : 0;
}

Value TableView::dataSourceObjectValue(TableColumn* column, long row) {
    return dataSource_ ? dataSource_->tableViewObjectValueForTableColumn(*this, column, row)
                       : Value();
}

bool TableView::dataSourceSetObjectValue(const Value& value, TableColumn* column, long row) {
    return dataSource_ && dataSource_->tableViewSetObjectValue(*this, value, column, row);
}

bool TableView::dataSourceWriteRows(const IndexSet& rows, Pasteboard& pasteboard) {
    return dataSource_ && dataSource_->tableViewWriteRowsWithIndexes(*this, rows, pasteboard);
}

DragOperation TableView::dataSourceValidateDrop(DraggingInfo& info, long row,
                                                TableViewDropOperation operation) {
    return dataSource_ ? dataSource_->tableViewValidateDrop(*this, info, row, operation)
                       : DragOperationNone;
}

bool TableView::dataSourceAcceptDrop(DraggingInfo& info, long row,
                                     TableViewDropOperation operation) {
    return dataSource_ && dataSource_->tableViewAcceptDrop(*this, info, row, operation);
}

std::optional<std::shared_ptr<Cell>> TableView::delegateDataCell(TableColumn* column, long row) {
    // Without a delegate, answers are empty, so the table uses its own defaults: any row
    // selectable, any cell editable, rowHeight_ heights.
    return delegate_ ? delegate_->tableViewDataCellForTableColumn(*this, column, row)
                     : std::nullopt;
}

void TableView::delegateWillDisplayCell(Cell& cell, TableColumn* column, long row) {
    if (delegate_)
        delegate_->tableViewWillDisplayCell(*this, cell, column, row);
}

bool TableView::delegateShouldSelectRow(long row) {
    return !delegate_ || delegate_->tableViewShouldSelectRow(*this, row);
}

std::optional<double> TableView::delegateHeightOfRow(long row) {
    return delegate_ ? delegate_->tableViewHeightOfRow(*this, row) : std::nullopt;
}

bool TableView::delegateShouldEdit(TableColumn* column, long row) {
    return !delegate_ || delegate_->tableViewShouldEditTableColumn(*this, column, row);
}

std::optional<bool> TableView::delegateShouldTrackCell(Cell& cell, TableColumn* column, long row) {
    return delegate_ ? delegate_->tableViewShouldTrackCell(*this, cell, column, row) : std::nullopt;
}

std::optional<std::string> TableView::delegateTypeSelectString(TableColumn* column, long row) {
    return delegate_ ? delegate_->tableViewTypeSelectStringForTableColumn(*this, column, row)
                     : std::nullopt;
}

// Appearance.

void TableView::setUsesAlternatingRowBackgroundColors(bool flag) {
    // These appearance setters only store the value and redraw.
    alternatingRows_ = flag;
    setNeedsDisplay(true);
}

void TableView::setGridStyleMask(TableViewGridLineStyle mask) {
    gridStyle_ = mask;
    setNeedsDisplay(true);
}

void TableView::setGridColor(const Color& color) {
    gridColor_ = color;
    setNeedsDisplay(true);
}

void TableView::setBackgroundColor(const Color& color) {
    backgroundColor_ = color;
    setNeedsDisplay(true);
}

void TableView::setHeaderView(std::shared_ptr<TableHeaderView> headerView) {
    // The old header is detached and removed from wherever it sits. The scroll view then re-tiles
    // to place the new one.
    if (headerView_ && headerView_->tableView() == this)
        headerView_->setTableView(nullptr);
    if (headerView_)
        headerView_->removeFromSuperview();
    headerView_ = std::move(headerView);
    if (headerView_)
        headerView_->setTableView(this);
    tile();
    if (ScrollView* scroll = enclosingScrollView(*this))
        scroll->tile();
}

bool TableView::isOpaque() const {
    // With stripes, drawBackgroundInClipRect covers the dirty area row by row and past the last
    // row, so nothing underneath shows through.
    return backgroundColor_.alphaComponent() >= 1 || alternatingRows_;
}

// Drawing.

void TableView::drawRect(const Rect& dirtyRect) {
    // The order matters: background, selection, then grid, with the cells above them and the drop
    // indicator last so that no cell covers it.
    drawBackgroundInClipRect(dirtyRect);
    highlightSelectionInClipRect(dirtyRect);
    drawGridInClipRect(dirtyRect);
    const RowRange rows = rowsInRect(dirtyRect);
    for (long row = rows.location; row < rows.end(); ++row)
        drawRow(row, dirtyRect);
    const Rect drop = dropHighlightRect();
    if (!drop.isEmpty()) {
        if (GraphicsContext* context = GraphicsContext::currentContext()) {
            context->setFillColor(Color::keyboardFocusIndicatorColor());
            FrameRectWithWidthUsingOperation(drop, 2, CompositingOperation::SourceOver);
        }
    }
}

void TableView::drawBackgroundInClipRect(const Rect& clipRect) {
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!context)
        return;
    if (!alternatingRows_) {
        context->setFillColor(backgroundColor_);
        context->fillRect(clipRect);
        return;
    }
    // Stripes are picked by row index modulo the number of colors, and the fill past the rows
    // keeps counting, so the pattern carries on.
    const std::vector<Color> colors = Color::controlAlternatingRowBackgroundColors();
    const RowRange rows = rowsInRect(clipRect);
    for (long row = rows.location; row < rows.end(); ++row) {
        context->setFillColor(colors[static_cast<std::size_t>(row) % colors.size()]);
        context->fillRect(rectOfRow(row).intersection(clipRect));
    }
    // Past the last row the stripes go on at the standard height down the clip rectangle.
    const double step = rowHeight_ + intercellSpacing_.height;
    double y = rowsHeight();
    long index = numberOfRows();
    if (step <= 0 || clipRect.maxY() <= y)
        return;
    // Whole steps above the clip rectangle are skipped. With rows ending at 100, a step of 20 and
    // a clip from 150 to 200: skip 2, start at 140 with index rows + 2, and fill 140, 160 and 180,
    // clipped.
    if (clipRect.minY() > y) {
        const long skip = static_cast<long>(std::floor((clipRect.minY() - y) / step));
        y += skip * step;
        index += skip;
    }
    for (; y < clipRect.maxY(); y += step, ++index) {
        context->setFillColor(colors[static_cast<std::size_t>(index) % colors.size()]);
        context->fillRect(Rect{clipRect.minX(), y, clipRect.width(), step}.intersection(clipRect));
    }
}

bool TableView::isSelectionEmphasized() const {
    // The delegate may decide. Otherwise the selection is emphasized while the window is key and
    // either the table or its field editor is first responder.
    if (delegate_)
        if (auto answer = delegate_->tableViewIsSelectionEmphasized(const_cast<TableView&>(*this)))
            return *answer;
    const Window* window = this->window();
    const Responder* first = window ? window->firstResponder() : nullptr;
    return window && window->isKeyWindow() &&
           (first == this || (first && first == currentEditor()));
}

void TableView::highlightSelectionInClipRect(const Rect& clipRect) {
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!context || selection_.empty())
        return;
    context->setFillColor(isSelectionEmphasized() ? Color::alternateSelectedControlColor()
                                                  : Color::secondarySelectedControlColor());
    const RowRange rows = rowsInRect(clipRect);
    // Only the selected rows in the dirty rows are visited, starting from lower_bound.
    for (auto it = selection_.lower_bound(rows.location);
         it != selection_.end() && *it < rows.end(); ++it)
        context->fillRect(rectOfRow(*it).intersection(clipRect));
}

void TableView::drawGridInClipRect(const Rect& clipRect) {
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!context || gridStyle_ == TableViewGridNone)
        return;
    context->setFillColor(gridColor_);
    // The lines lie one point inside each column's or row's right or bottom edge, that is, inside
    // the spacing.
    if (gridStyle_ & TableViewSolidVerticalGridLineMask) {
        for (long column : columnIndexesInRect(clipRect)) {
            const Rect c = rectOfColumn(column);
            context->fillRect({c.maxX() - 1, clipRect.minY(), 1, clipRect.height()});
        }
    }
    if (gridStyle_ & TableViewSolidHorizontalGridLineMask) {
        const RowRange rows = rowsInRect(clipRect);
        for (long row = rows.location; row < rows.end(); ++row) {
            const Rect r = rectOfRow(row);
            context->fillRect(Rect{clipRect.minX(), r.maxY() - 1, clipRect.width(), 1});
        }
    }
}

// The delegate gives a cell for a null column to draw the whole row as one cell. There is no
// fallback to the column's cells.
std::shared_ptr<Cell> TableView::preparedFullWidthCell(long row) {
    std::shared_ptr<Cell> cell;
    if (auto answer = delegateDataCell(nullptr, row))
        cell = std::move(*answer);
    if (!cell)
        return nullptr;
    cell->setControlView(nullptr);
    cell->setObjectValue(dataSourceObjectValue(nullptr, row));
    cell->setHighlighted(isRowSelected(row));
    delegateWillDisplayCell(*cell, nullptr, row);
    cell->setControlView(this);
    return cell;
}

// The frame runs from the first visible cell's left edge to the last one's right edge; it is empty
// when no column is visible.
Rect TableView::frameOfFullWidthCellAtRow(long row) const {
    Rect frame;
    bool first = true;
    for (long column = 0; column < numberOfColumns(); ++column) {
        if (columns_[column]->isHidden())
            continue;
        const Rect cell = frameOfCellAtColumn(column, row);
        if (cell.isEmpty())
            continue;
        if (first) {
            frame = cell;
            first = false;
        } else {
            frame.size.width = cell.maxX() - frame.minX();
        }
    }
    return frame;
}

void TableView::drawRow(long row, const Rect& clipRect) {
    // A full-width cell replaces the per-column cells of that row.
    if (auto cell = preparedFullWidthCell(row)) {
        const Rect frame = frameOfFullWidthCellAtRow(row);
        if (frame.intersects(clipRect))
            cell->drawWithFrame(frame, this);
        return;
    }
    for (long column : columnIndexesInRect(clipRect)) {
        // The edited cell is left out: the field editor shows it.
        if (row == editedRow_ && column == editedColumn_)
            continue;
        const Rect frame = frameOfCellAtColumn(column, row);
        if (!frame.intersects(clipRect))
            continue;
        if (auto cell = preparedCellAtColumn(column, row))
            cell->drawWithFrame(frame, this);
    }
}

// Mouse.

void TableView::clickSelect(long row, EventModifierFlags flags) {
    // Outside every row, a plain click clears the selection where emptiness is allowed. Command on
    // a selected row removes it, unless it is the only one and emptiness is not allowed. Command
    // adds a row with multiple selection; without it, the click acts as a plain one. Shift selects
    // from the anchor to the row, keeping the anchor and filtering the rest through the delegate.
    // A plain click selects just the row and moves the anchor there.
    const bool command = flags & CommandKeyMask;
    const bool shift = flags & ShiftKeyMask;
    if (row < 0) {
        if (!command && !shift && allowsEmptySelection_ && setSelectionQuietly({}, -1))
            postSelectionDidChange();
        return;
    }
    bool changed = false;
    if (command && isRowSelected(row)) {
        if (selection_.size() > 1 || allowsEmptySelection_) {
            IndexSet next = selection_;
            next.erase(row);
            changed =
                setSelectionQuietly(std::move(next), lastSelected_ == row ? -1 : lastSelected_);
        }
    } else if (command && allowsMultipleSelection_) {
        if (delegateShouldSelectRow(row)) {
            IndexSet next = selection_;
            next.insert(row);
            anchorRow_ = row;
            changed = setSelectionQuietly(std::move(next), row);
        }
    } else if (shift && allowsMultipleSelection_ && anchorRow_ >= 0) {
        IndexSet next;
        for (long r : rowRange(anchorRow_, row))
            if (r == anchorRow_ || delegateShouldSelectRow(r))
                next.insert(r);
        changed = setSelectionQuietly(std::move(next), row);
    } else if (delegateShouldSelectRow(row)) {
        anchorRow_ = row;
        changed = setSelectionQuietly({row}, row);
    }
    if (changed)
        postSelectionDidChange();
}

// Tracking is asked of the delegate, or else of the cell's hit test. Only a track that the cell
// reports as completed changes anything: the cell advances its state, the new value goes to the
// data source, and the cell's action is sent with the table as sender.
bool TableView::trackCellAt(long column, long row, const Event& event) {
    auto cell = preparedCellAtColumn(column, row);
    if (!cell)
        return false;
    TableColumn* tableColumn = columns_[column].get();
    const Rect frame = frameOfCellAtColumn(column, row);
    const std::optional<bool> answer = delegateShouldTrackCell(*cell, tableColumn, row);
    const bool track =
        answer ? *answer : (cell->hitTestForEvent(event, frame, this) & CellHitTrackableArea) != 0;
    if (!track)
        return false;
    if (!cell->trackMouse(event, frame, this, true))
        return false;
    cell->setNextState();
    dataSourceSetObjectValue(cell->objectValue(), tableColumn, row);
    if (!cell->action().empty())
        WindowServer::shared().sendAction(cell->action(), cell->target(), this);
    setNeedsDisplayInRect(rectOfRow(row));
    return true;
}

void TableView::mouseDown(const Event& event) {
    // A strong reference is held for the handler's length, because delegate and data-source calls
    // may drop the table's last owner.
    auto keep = weak_from_this().lock();
    if (!isEnabled())
        return;
    const Point p = pointInView(event, *this);
    const long row = rowAtPoint(p);
    const long column = columnAtPoint(p);
    clickedRow_ = row;
    clickedColumn_ = column;
    press_ = {};
    // A double click edits in place only when no double action is set and the column is editable
    // with a text-field cell the delegate allows; otherwise it is an ordinary press.
    if (event.clickCount() >= 2 && row >= 0 && column >= 0 && doubleAction_.empty()) {
        TableColumn* tableColumn = columns_[column].get();
        auto cell = preparedCellAtColumn(column, row);
        if (tableColumn->isEditable() && dynamic_cast<TextFieldCell*>(cell.get()) &&
            delegateShouldEdit(tableColumn, row)) {
            editColumn(column, row, &event, true);
            return;
        }
    }
    // The selection at the press is saved so that mouseUp can tell whether a drag-selection
    // changed anything.
    press_.active = true;
    press_.point = p;
    press_.row = row;
    press_.clickCount = event.clickCount();
    press_.selectionBefore = selection_;
    clickSelect(row, event.modifierFlags());
    // A cell that tracked the click ends the press, so neither a drag nor the mouseUp action
    // follows.
    if (row >= 0 && column >= 0 && trackCellAt(column, row, event))
        press_.active = false;
}

void TableView::startRowDrag(const Event& event) {
    press_.dragStarted = true;
    // The whole selection is dragged if the pressed row is in it; otherwise only that row is.
    IndexSet rows = isRowSelected(press_.row) ? selection_ : IndexSet{press_.row};
    Pasteboard& pasteboard = Pasteboard::pasteboardWithName(DragPboard);
    pasteboard.clearContents();
    // If the data source writes nothing, dragStarted stays set, so no second attempt is made, and
    // the press stays active for drag-selection.
    if (!dataSourceWriteRows(rows, pasteboard))
        return;
    press_.active = false;
    DragSession::beginDrag(*this, this, nullptr, press_.point, event, pasteboard);
}

// Like a shift click, except that it posts the is-changing notification; mouseUp posts the
// did-change one once.
void TableView::dragSelectTo(long row) {
    if (anchorRow_ < 0 || row < 0)
        return;
    IndexSet next;
    for (long r : rowRange(anchorRow_, row))
        if (r == anchorRow_ || delegateShouldSelectRow(r))
            next.insert(r);
    if (setSelectionQuietly(std::move(next), row)) {
        press_.dragSelected = true;
        postSelectionIsChanging();
    }
}

void TableView::mouseDragged(const Event& event) {
    // While a drag session runs, it takes the pointer's moves.
    if (DragSession* session = DragSession::current()) {
        session->mouseDragged(event);
        return;
    }
    if (!press_.active)
        return;
    auto keep = weak_from_this().lock();
    const Point p = pointInView(event, *this);
    const double dx = p.x - press_.point.x, dy = p.y - press_.point.y;
    // A row drag starts after 4 points of travel from a press on a row, before any drag-selection.
    // Vertical motion starts it only with verticalMotionCanBeginDrag_; otherwise dx must dominate.
    // For example, dx 3, dy 5 gives distance 5.83, which is mostly vertical, so it selects rather
    // than drags.
    if (!press_.dragStarted && !press_.dragSelected && press_.row >= 0 &&
        std::hypot(dx, dy) >= kDragThreshold &&
        (verticalMotionCanBeginDrag_ || std::abs(dx) > std::abs(dy))) {
        startRowDrag(event);
        if (!press_.active)
            return;
    }
    if (!allowsMultipleSelection_ || numberOfRows() == 0)
        return;
    long row = rowAtY(p.y);
    // Above the rows the first row is taken, and below them the last.
    if (row < 0)
        row = p.y < 0 ? 0 : numberOfRows() - 1;
    dragSelectTo(row);
    scrollRowToVisible(row);
}

void TableView::mouseUp(const Event& event) {
    if (DragSession* session = DragSession::current()) {
        session->mouseUp(event);
        return;
    }
    if (!press_.active)
        return;
    auto keep = weak_from_this().lock();
    press_.active = false;
    // A press that drag-selected reports the change once here, and only if the set differs from
    // the one at the press.
    if (press_.dragSelected && selection_ != press_.selectionBefore)
        postSelectionDidChange();
    // A double click with a double action sends that; any other release sends the single action.
    if (event.clickCount() >= 2 && !doubleAction_.empty())
        sendAction(doubleAction_, target());
    else
        sendAction(action(), target());
}

// Keys.

void TableView::moveSelectionBy(long delta, bool extend) {
    const long rows = numberOfRows();
    if (rows == 0 || delta == 0)
        return;
    extend = extend && allowsMultipleSelection_;
    const long lead = selectedRow();
    const long step = delta > 0 ? 1 : -1;
    // It starts from selectedRow, or from the first or last row when nothing is selected. Rows the
    // delegate refuses are skipped in the same direction, and running off either end does nothing.
    // With anchor 3 and lead 5, shift-down selects {3...6}.
    long target = lead < 0 ? (delta > 0 ? 0 : rows - 1) : lead + delta;
    while (target >= 0 && target < rows && !delegateShouldSelectRow(target))
        target += step;
    if (target < 0 || target >= rows)
        return;
    bool changed;
    if (extend && anchorRow_ >= 0 && anchorRow_ < rows) {
        changed = setSelectionQuietly(rowRange(anchorRow_, target), target);
    } else {
        anchorRow_ = target;
        changed = setSelectionQuietly({target}, target);
    }
    scrollRowToVisible(target);
    if (changed)
        postSelectionDidChange();
}

bool TableView::typeSelect(const Event& event) {
    // Command or control chords are never type-select.
    if (!allowsTypeSelect_ || (event.modifierFlags() & (CommandKeyMask | ControlKeyMask)))
        return false;
    const std::string& text = event.characters();
    if (text.empty() || !isTypeSelectCharacter(firstCodePoint(text)))
        return false;
    const double now = RunLoop::main().now();
    if (typeSelectTime_ < 0 || now - typeSelectTime_ > kTypeSelectTimeout)
        typeSelectBuffer_.clear();
    // A lone leading space is left for other key handling.
    if (typeSelectBuffer_.empty() && text == " ")
        return false;
    typeSelectBuffer_ += text;
    typeSelectTime_ = now;
    const long rows = numberOfRows();
    // The search starts at the selected row itself, so a longer prefix can keep the current row,
    // and it wraps around. Example rows "apple", "banana", "berry": typing b selects banana; e
    // within a second makes "be", and banana fails, so berry is selected.
    const long start = std::max(0L, selectedRow());
    for (long i = 0; i < rows; ++i) {
        const long row = (start + i) % rows;
        for (const auto& column : columns_) {
            if (column->isHidden())
                continue;
            std::optional<std::string> candidate = delegateTypeSelectString(column.get(), row);
            // Without a delegate string, the value's string is compared, case-insensitively, as a
            // prefix.
            if (!candidate)
                candidate = dataSourceObjectValue(column.get(), row).stringValue();
            if (!startsWithIgnoringCase(*candidate, typeSelectBuffer_))
                continue;
            // A matching row the delegate refuses moves the search on to the next row.
            if (!delegateShouldSelectRow(row))
                break;
            anchorRow_ = row;
            const bool changed = setSelectionQuietly({row}, row);
            scrollRowToVisible(row);
            if (changed)
                postSelectionDidChange();
            return true;
        }
    }
    // The key is consumed even without a match, so it does not reach Control::keyDown.
    return true;
}

void TableView::keyDown(const Event& event) {
    auto keep = weak_from_this().lock();
    // Arrows are read from the unmodified characters; shift extends the selection.
    const char32_t c = firstCodePoint(event.charactersIgnoringModifiers());
    const bool shift = event.modifierFlags() & ShiftKeyMask;
    if (c == UpArrowFunctionKey) {
        moveSelectionBy(-1, shift);
        return;
    }
    if (c == DownArrowFunctionKey) {
        moveSelectionBy(1, shift);
        return;
    }
    if (typeSelect(event))
        return;
    Control::keyDown(event);
}

// Selection emphasis follows first-responder status, so both changes redraw.
bool TableView::becomeFirstResponder() {
    setNeedsDisplay(true);
    return true;
}

bool TableView::resignFirstResponder() {
    setNeedsDisplay(true);
    return true;
}

bool TableView::tryToPerform(std::string_view action, Object* sender) {
    // Both actions report themselves handled, even when the flags make them do nothing.
    if (action == "selectAll:") {
        selectAll(sender);
        return true;
    }
    if (action == "deselectAll:") {
        deselectAll(sender);
        return true;
    }
    return Control::tryToPerform(action, sender);
}

bool TableView::respondsToAction(std::string_view action) const {
    return action == "selectAll:" || action == "deselectAll:" || Control::respondsToAction(action);
}

// Editing.

void TableView::editColumn(long column, long row, const Event* event, bool select) {
    Window* window = this->window();
    if (!window || column < 0 || column >= numberOfColumns() || row < 0 || row >= numberOfRows())
        return;
    auto keep = weak_from_this().lock();
    // A cell still being edited keeps its text before another one starts.
    if (currentEditor())
        window->makeFirstResponder(this);
    scrollRowToVisible(row);
    auto prepared = preparedCellAtColumn(column, row);
    if (!prepared)
        return;
    TextView* editor = fieldEditorOf(*window, this);
    if (!editor)
        return;
    auto keepEditor = editor->weak_from_this().lock();
    // An editor still serving another control has that edit aborted first.
    if (auto* other = dynamic_cast<Control*>(editor->delegate()); other && other != this) {
        if (auto* table = dynamic_cast<TableView*>(other))
            table->abortEditing();
        else
            other->abortEditing();
    }
    // A copy is edited, so the shared column cell keeps drawing the other rows unchanged.
    editingCell_ = prepared->copy();
    editingCell_->setControlView(nullptr);
    editingCell_->setEditable(true);
    editingCell_->setHighlighted(false);
    editingCell_->setControlView(this);
    editedRow_ = row;
    editedColumn_ = column;
    editor_ = keepEditor;
    const Rect frame = frameOfCellAtColumn(column, row);
    // A new edit, or one with no event, selects the whole text; with an event, the click places
    // the insertion point.
    if (select || !event)
        editingCell_->selectWithFrame(frame, this, *editor, this, 0,
                                      editingCell_->stringValue().size());
    else
        editingCell_->editWithFrame(frame, this, *editor, this, event);
    // The editor covers one cell; the table's size changes must not stretch it.
    editor->setAutoresizingMask(ViewNotSizable);
    setNeedsDisplayInRect(rectOfRow(row));
}

TextView* TableView::currentEditor() const {
    auto editor = std::dynamic_pointer_cast<TextView>(editor_.lock());
    // The editor counts only while its delegate is this table and it sits inside this table.
    if (!editor || editor->delegate() != this || editor->superview() != this)
        return nullptr;
    return editor.get();
}

void TableView::endEditingSession() {
    // Redraws the row so the cell shows normally again; for −1 rectOfRow is empty.
    const long row = editedRow_;
    editedRow_ = editedColumn_ = -1;
    editingCell_.reset();
    editor_.reset();
    setNeedsDisplayInRect(rectOfRow(row));
}

bool TableView::abortEditing() {
    TextView* editor = currentEditor();
    // With no live editor, any leftover session state is cleared and false returned. Otherwise
    // editing ends without writing the value back.
    if (!editor) {
        if (editedRow_ >= 0)
            endEditingSession();
        return false;
    }
    auto keepEditor = editor->weak_from_this().lock();
    editingCell_->endEditing(*editor);
    endEditingSession();
    return true;
}

bool TableView::textShouldBeginEditing(TextView& textView) {
    // A disabled cell refuses, and the control's delegate may veto.
    if (!editingCell_ || !editingCell_->isEnabled())
        return false;
    ControlTextEditingDelegate* delegate = Control::delegate();
    return !delegate || delegate->controlTextShouldBeginEditing(*this, textView);
}

void TableView::textDidEndEditing(const Notification& notification) {
    auto keep = weak_from_this().lock();
    auto* editor = dynamic_cast<TextView*>(notification.object);
    if (!editor || !editingCell_)
        return;
    auto keepEditor = editor->weak_from_this().lock();
    // The movement, the indexes and the value are read before endEditingSession resets them.
    const int movement = notification.userInfo[TextMovementKey].intValue();
    const long row = editedRow_;
    const long column = editedColumn_;
    editingCell_->setStringValue(editor->string());
    const Value value = editingCell_->objectValue();
    editingCell_->endEditing(*editor);
    endEditingSession();
    // The value is written only if its row and column still exist after the edit.
    if (row < numberOfRows() && column < numberOfColumns())
        dataSourceSetObjectValue(value, columns_[column].get(), row);
    postControlNotification(ControlTextDidEndEditingNotification,
                            &ControlTextEditingDelegate::controlTextDidEndEditing, editor,
                            movement);
    Window* window = this->window();
    if (!window)
        return;
    // Tab or backtab moves to the next visible, editable cell of the row that the delegate allows.
    // Past the ends, and after Return, the table itself takes the keyboard.
    if (movement == TabTextMovement || movement == BacktabTextMovement) {
        // Tab moves on to the next cell of the row that may be edited.
        const long step = movement == TabTextMovement ? 1 : -1;
        for (long c = column + step; c >= 0 && c < numberOfColumns(); c += step) {
            TableColumn* next = columns_[c].get();
            if (!next->isHidden() && next->isEditable() && delegateShouldEdit(next, row)) {
                editColumn(c, row, nullptr, true);
                return;
            }
        }
        window->makeFirstResponder(this);
    } else if (movement == ReturnTextMovement) {
        window->makeFirstResponder(this);
    }
}

bool TableView::textViewDoCommandBySelector(TextView& textView, std::string_view selector) {
    // Control's handling goes first; cancelOperation: then discards the edit and refocuses the
    // table.
    if (Control::textViewDoCommandBySelector(textView, selector))
        return true;
    if (selector == "cancelOperation:") {
        auto keep = weak_from_this().lock();
        abortEditing();
        if (Window* window = this->window())
            window->makeFirstResponder(this);
        return true;
    }
    return false;
}

// Dragging.

void TableView::registerForDraggedTypes(std::vector<std::string> types) {
    // New types are appended in order; types already registered are skipped.
    for (auto& type : types)
        if (std::find(draggedTypes_.begin(), draggedTypes_.end(), type) == draggedTypes_.end())
            draggedTypes_.push_back(std::move(type));
}

void TableView::setDropRow(long row, TableViewDropOperation operation) {
    // Both the old and the new indicator are redrawn.
    setNeedsDisplayInRect(dropHighlightRect());
    dropRow_ = row;
    dropOperation_ = operation;
    setNeedsDisplayInRect(dropHighlightRect());
}

void TableView::setDraggingSourceOperationMask(DragOperation mask, bool isLocal) {
    (isLocal ? localDragMask_ : remoteDragMask_) = mask;
}

DragOperation TableView::draggingSourceOperationMaskForLocal(bool isLocal) {
    return isLocal ? localDragMask_ : remoteDragMask_;
}

void TableView::proposedDropForPoint(Point point, long& row, TableViewDropOperation& operation) {
    // An empty table, or a point below the rows, proposes appending above row count. Otherwise the
    // top quarter of a row is above it, the bottom quarter above the next row, and the middle on
    // it. For a row spanning 40...60, y 42 gives fraction 0.1, so above; y 58 gives 0.9, so above
    // the next row; y 50 is on it.
    const long rows = numberOfRows();
    if (rows == 0 || point.y >= rowsHeight()) {
        row = rows;
        operation = TableViewDropOperation::Above;
        return;
    }
    row = std::max(0L, rowAtY(std::max(0.0, point.y)));
    const Rect rect = rectOfRow(row);
    const double fraction = rect.height() > 0 ? (point.y - rect.minY()) / rect.height() : 0.5;
    if (fraction < 0.25) {
        operation = TableViewDropOperation::Above;
    } else if (fraction > 0.75) {
        row += 1;
        operation = TableViewDropOperation::Above;
    } else {
        operation = TableViewDropOperation::On;
    }
}

DragOperation TableView::validateProposedDrop(DraggingInfo& info) {
    long row = -1;
    TableViewDropOperation operation = TableViewDropOperation::On;
    proposedDropForPoint(convertPointFromView(info.draggingLocation(), nullptr), row, operation);
    setDropRow(row, operation);
    // The data source may retarget through setDropRow during validation, and the indicator shows
    // only for a result that is not none, so it is redrawn after the answer.
    dropResult_ = dataSourceValidateDrop(info, dropRow_, dropOperation_);
    setNeedsDisplayInRect(dropHighlightRect());
    return dropResult_;
}

DragOperation TableView::draggingEntered(DraggingInfo& info) {
    validateProposedDrop(info);
    return dropResult_;
}

std::optional<DragOperation> TableView::draggingUpdated(DraggingInfo& info) {
    validateProposedDrop(info);
    return dropResult_;
}

void TableView::draggingExited(DraggingInfo* /*info*/) {
    setNeedsDisplayInRect(dropHighlightRect());
    dropRow_ = -1;
    dropResult_ = DragOperationNone;
}

bool TableView::performDragOperation(DraggingInfo& info) {
    auto keep = weak_from_this().lock();
    // Refused when the last validation answered none.
    if (dropResult_ == DragOperationNone)
        return false;
    return dataSourceAcceptDrop(info, dropRow_, dropOperation_);
}

void TableView::concludeDragOperation(DraggingInfo& /*info*/) {
    setNeedsDisplayInRect(dropHighlightRect());
    dropRow_ = -1;
    dropResult_ = DragOperationNone;
}

Rect TableView::dropHighlightRect() const {
    // On with a negative row highlights the whole visible table. Above draws a 2-point line
    // centred on the row's top, or at the bottom after the last row, clamped at 0: a row top of 60
    // gives 59...61.
    if (dropResult_ == DragOperationNone)
        return {};
    if (dropOperation_ == TableViewDropOperation::On) {
        if (dropRow_ < 0)
            return visibleRect();
        return rectOfRow(dropRow_);
    }
    const double y = dropRow_ >= numberOfRows() ? rowsHeight() : rowTop(std::max(0L, dropRow_));
    return {0, std::max(0.0, y - 1), bounds().width(), 2};
}

std::string TableView::description() const {
    // Asks the data source for the count if it is not cached.
    return View::description() + " rows " + std::to_string(numberOfRows());
}

} // namespace platform
