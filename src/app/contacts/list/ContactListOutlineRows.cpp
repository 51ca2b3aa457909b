/*
 * Answers the outline's data-source and delegate questions by forwarding each one to the
 * ContactListDataSource that a subclass supplies through outlineRows(). outlineRows() is called
 * anew in every callback. Most callbacks drop the outline and column arguments their target does
 * not take. Only the mouse moving between rows is handled here, by redrawing the rows involved.
 */
#include "app/contacts/list/ContactListOutlineRows.h"

#include "app/contacts/list/ContactListDataSource.h"

platform::OutlineItem ContactListOutlineRows::outlineViewChild(platform::OutlineView&, long index,
                                                               const platform::OutlineItem& item) {
    return outlineRows().child(index, item);
}

platform::Value ContactListOutlineRows::outlineViewObjectValueForTableColumn(
    platform::OutlineView&, platform::TableColumn* column, const platform::OutlineItem& item) {
    return outlineRows().objectValue(column, item);
}

std::optional<std::shared_ptr<platform::Cell>>
ContactListOutlineRows::outlineViewDataCellForTableColumn(platform::OutlineView&,
                                                          platform::TableColumn* column,
                                                          const platform::OutlineItem& item) {
    return outlineRows().cell(column, item);
}

void ContactListOutlineRows::outlineViewWillDisplayCell(platform::OutlineView& outlineView,
                                                        platform::Cell& cell,
                                                        platform::TableColumn*,
                                                        const platform::OutlineItem& item) {
    outlineRows().willDisplayCell(outlineView, cell, item);
}

std::optional<double>
ContactListOutlineRows::outlineViewHeightOfRowByItem(platform::OutlineView& outlineView,
                                                     const platform::OutlineItem& item) {
    return outlineRows().rowHeight(outlineView, item);
}

void ContactListOutlineRows::outlineViewMouseChangedFromRow(QXOutlineView& outlineView,
                                                            long previousRow, long newRow) {
    // Both the row the mouse left and the row it entered are redrawn, so the hover highlight
    // moves. A negative row means no row and is skipped: going from -1 to row 4 redraws only row
    // 4.
    for (long row : {previousRow, newRow}) {
        if (row >= 0) {
            outlineView.setNeedsDisplayInRect(outlineView.rectOfRow(row));
        }
    }
}
