/*
 * Wraps a document view, such as a table, in a scroll view that has a vertical scroller.
 */
#include "app/preferences/PrefsPaneKit.h"

#include "platform/kit/ScrollView.h"

namespace prefs_pane {

std::shared_ptr<platform::View> scrolled(std::shared_ptr<platform::View> document,
                                         const platform::Rect& frame) {
    auto scroll = std::make_shared<platform::ScrollView>(frame);
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(std::move(document));
    return scroll;
}

} // namespace prefs_pane
