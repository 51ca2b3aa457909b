#pragma once

#include "platform/graphics/AttributedString.h"
#include "platform/kit/TextView.h"

#include <functional>
#include <string>

// A read-only text view whose rich text may hold links: each is drawn with its run's look,
// and a click on one hands its target to the link handler in place of selecting text.
class QXLinkTextView : public platform::TextView {
public:
    using LinkHandler = std::function<void(const std::string& link)>;
    explicit QXLinkTextView(const platform::Rect& frame = {});

    // Shows the text with its attributes (links included).
    void setAttributedText(platform::AttributedString text);
    const platform::AttributedString& attributedText() const { return _text; }
    void setLinkHandler(LinkHandler handler) { _linkHandler = std::move(handler); }
    // The link at a point of the view, or "" where there is none.
    std::string linkAtPoint(platform::Point point) const;

    void mouseDown(const platform::Event& event) override;

private:
    platform::AttributedString _text;
    LinkHandler _linkHandler;
};
