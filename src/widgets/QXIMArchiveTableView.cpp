/*
 * A table view whose delete and forward-delete keys ask a QXIMArchiveTableViewDelegate to delete
 * the selection. Other list characters page-scroll through QXListScrollPage. Unless the delegate
 * reports that it deleted, every key still reaches the plain table view afterwards.
 */
#include "widgets/QXIMArchiveTableView.h"

#include "platform/kit/ClipView.h"
#include "platform/kit/Event.h"
#include "platform/kit/ScrollView.h"
#include "widgets/QXTableView.h"

QXIMArchiveTableView::QXIMArchiveTableView(const platform::Rect& frame)
    : platform::TableView(frame) {}

void QXIMArchiveTableView::keyDown(const platform::Event& event) {
    auto keep = weak_from_this().lock();
    if (const std::optional<char32_t> c = QXListKeyCharacter(event)) {
        switch (*c) {
        case platform::DeleteCharacter:
        case platform::DeleteFunctionKey:
            if (auto* d = dynamic_cast<QXIMArchiveTableViewDelegate*>(delegate());
                d && d->deleteSelection(*this))
                return;
            break;
        default:
            QXListScrollPage(*this, *c);
            break;
        }
    }
    platform::TableView::keyDown(event);
}
