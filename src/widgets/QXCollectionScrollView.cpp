/*
 * Sizes the collection document in tile: it takes the full visible width, and a height that is the
 * larger of what the items need and the visible height. The constructor sets the scroller and
 * border options, installs the collection and tiles once, so the document fits at once.
 */
#include "widgets/QXCollectionScrollView.h"

#include "platform/kit/ClipView.h"
#include "widgets/QXCollectionView.h"
#include "widgets/QXCollectionViewItem.h"

#include <algorithm>

QXCollectionScrollView::QXCollectionScrollView(std::shared_ptr<QXCollectionView> collection,
                                               const platform::Rect& frame)
    : platform::ScrollView(frame), _collection(std::move(collection)) {
    setHasVerticalScroller(true);
    setAutohidesScrollers(true);
    setBorderType(platform::BorderType::NoBorder);
    setDrawsBackground(false);
    setAutoresizingMask(platform::ViewWidthSizable);
    setDocumentView(_collection);
    tile();
}

double QXCollectionScrollView::minimumVisibleHeight() const {
    double tallest = 0;
    for (const auto& item : _collection->viewItems()) {
        // Items without a view, or hidden ones, take no room.
        if (!item->view() || item->view()->isHidden())
            continue;
        const QXMargin& m = item->margin();
        tallest = std::max(tallest, item->requestedSize().height + m.top + m.bottom);
    }
    return tallest;
}

void QXCollectionScrollView::scrollItemToVisible(const QXCollectionViewItem& item) {
    if (const auto& view = item.view())
        platform::scrollRectToVisible(*_collection, view->frame());
}

void QXCollectionScrollView::tile() {
    platform::ScrollView::tile();
    if (!_collection)
        return;
    const platform::Size visible = contentSize();
    const double wanted = _collection->requiredSize().height;
    // Example: a visible height of 300 with items wanting 120 gives 300; items wanting 500 give
    // 500, and the items scroll.
    const platform::Size size{visible.width, std::max(wanted, visible.height)};
    // Only a real change resizes the document and tells the clip view, so repeated tiling does
    // nothing more.
    if (_collection->frame().size != size) {
        _collection->setFrameSize(size);
        if (auto* clip = contentView())
            clip->documentViewFrameDidChange();
    }
}
