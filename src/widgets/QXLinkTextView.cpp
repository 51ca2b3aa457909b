#include "widgets/QXLinkTextView.h"

#include "platform/kit/Event.h"

QXLinkTextView::QXLinkTextView(const platform::Rect& frame) : platform::TextView(frame) {
    setEditable(false);
}

void QXLinkTextView::setAttributedText(platform::AttributedString text) {
    // The same message again is not laid out and drawn again.
    if (text == _text && string() == _text.string())
        return;
    _text = std::move(text);
    setString(_text.string());
    setStyledRuns(_text);
}

std::string QXLinkTextView::linkAtPoint(platform::Point point) const {
    if (_text.empty() || string() != _text.string())
        return {};
    const std::size_t index = characterIndexForPoint(point);
    // A point past the end of a line reads as the line's end: only a character under the
    // point counts.
    if (index >= _text.length())
        return {};
    const auto attributes = _text.attributesAtIndex(index);
    return attributes.link.value_or(std::string());
}

void QXLinkTextView::mouseDown(const platform::Event& event) {
    const platform::Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (const std::string link = linkAtPoint(p); !link.empty() && _linkHandler) {
        _linkHandler(link);
        return;
    }
    platform::TextView::mouseDown(event);
}
