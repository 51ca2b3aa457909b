#pragma once

#include "platform/kit/OutlineView.h"
#include "widgets/QXOutlineView.h"

#include <memory>
#include <optional>

class ContactListDataSource;

// The outline's data source and delegate of a list of contacts built from the list's
// collaborators (the contact list, the favourites), for what its ContactListDataSource answers:
// the rows, their object values, cells and heights; and the row the mouse leaves or enters
// drawn again. How many rows there are, which rows open or are group rows, and what a new
// selection does stay the list's own.
class ContactListOutlineRows : public platform::OutlineViewDataSource,
                               public QXOutlineViewDelegate {
public:
    platform::OutlineItem outlineViewChild(platform::OutlineView& outlineView, long index,
                                           const platform::OutlineItem& item) override;
    platform::Value
    outlineViewObjectValueForTableColumn(platform::OutlineView& outlineView,
                                         platform::TableColumn* column,
                                         const platform::OutlineItem& item) override;
    std::optional<std::shared_ptr<platform::Cell>>
    outlineViewDataCellForTableColumn(platform::OutlineView& outlineView,
                                      platform::TableColumn* column,
                                      const platform::OutlineItem& item) override;
    void outlineViewWillDisplayCell(platform::OutlineView& outlineView, platform::Cell& cell,
                                    platform::TableColumn* column,
                                    const platform::OutlineItem& item) override;
    std::optional<double> outlineViewHeightOfRowByItem(platform::OutlineView& outlineView,
                                                       const platform::OutlineItem& item) override;
    void outlineViewMouseChangedFromRow(QXOutlineView& outlineView, long previousRow,
                                        long newRow) override;

protected:
    virtual ContactListDataSource& outlineRows() = 0;
};
