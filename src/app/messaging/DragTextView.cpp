/*
 * Lets the chat input take dragged text and file lists without inserting them. It registers for
 * both types, accepts whatever operation the source offers, and on a drop passes the text, or else
 * the newline-separated file paths, to the matching handler.
 */
#include "app/messaging/DragTextView.h"

#include "platform/kit/Pasteboard.h"

DragTextView::DragTextView(const platform::Rect& frame) : TextView(frame) {}

std::vector<std::string> DragTextView::registeredDraggedTypes() const {
    return {std::string(platform::PasteboardTypeString), std::string(fileNamesType)};
}

platform::DragOperation DragTextView::draggingEntered(platform::DraggingInfo& info) {
    return info.draggingSourceOperationMask();
}

bool DragTextView::performDragOperation(platform::DraggingInfo& info) {
    auto& pasteboard = info.draggingPasteboard();
    if (const auto text = pasteboard.stringForType(platform::PasteboardTypeString)) {
        if (textDropHandler_) {
            textDropHandler_(*text);
        }
        return true;
    }
    if (const auto names = pasteboard.stringForType(fileNamesType)) {
        std::vector<std::string> paths;
        std::size_t start = 0;
        while (start <= names->size()) {
            // Splits on line breaks and skips empty lines, so "a\n\nb" gives {a, b}. On the last
            // line find gives npos, which is clamped to the size, and start then passes the end.
            const std::size_t end = std::min(names->find('\n', start), names->size());
            if (end > start) {
                paths.push_back(names->substr(start, end - start));
            }
            start = end + 1;
        }
        if (filesDropHandler_) {
            filesDropHandler_(paths);
        }
    }
    // Returns true even when neither type was present or no handler is set.
    return true;
}
