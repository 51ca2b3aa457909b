#pragma once

#include "platform/kit/ScrollView.h"

#include <memory>

class QXCollectionView;
class QXCollectionViewItem;

// A scroll view whose document is a top-down collection view: the collection is as wide as the
// visible area and as tall as its items want, never shorter than the visible area, so the items
// start at the top. When the items want more height than there is room for, a vertical scroller
// appears and the items scroll.
class QXCollectionScrollView : public platform::ScrollView {
public:
    explicit QXCollectionScrollView(std::shared_ptr<QXCollectionView> collection,
                                    const platform::Rect& frame = {});

    QXCollectionView* collectionView() const { return _collection.get(); }
    // The least height that still shows the tallest visible item whole, with its margins.
    double minimumVisibleHeight() const;
    // Scrolls the least amount that brings the item's view into sight.
    void scrollItemToVisible(const QXCollectionViewItem& item);

    void tile() override;

private:
    std::shared_ptr<QXCollectionView> _collection;
};
