/*
 * Implements the second call's strip on the view side: it redraws as it gains and loses focus,
 * passes dial keys to its controller and sends right-clicks, including those on its plain labels,
 * to the controller's menu. Hold state and focus are linked, because acceptsFirstResponder refuses
 * the focus while `_onHold` is set.
 */
#include "app/calls/RelatedConversationView.h"
#include "app/calls/PlainLabels.h"

#include "app/calls/ConversationView.h"
#include "app/calls/RelatedConversationViewController.h"
#include "platform/kit/Box.h"
#include "platform/kit/Event.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"

#include <string_view>

RelatedConversationView::RelatedConversationView(const platform::Rect& frame)
    : platform::View(frame) {}

std::string RelatedConversationView::filterTouchKey(const std::string& characters) {
    return ConversationView::filterTouchKey(characters);
}

void RelatedConversationView::viewDidMoveToWindow() {
    // A strip that comes takes the keys at once.
    if (auto* w = window(); w && !_onHold)
        w->makeFirstResponder(this);
}

void RelatedConversationView::setHold(bool hold) {
    if (_box)
        _box->setBorderColor(hold ? platform::Color(0.5, 0.5, 0.5, 1)
                                  : platform::Color(0.83, 0.83, 0.83, 1));
    _onHold = hold;
    setNeedsDisplay(true);
    // The Tab order is rebuilt because whether this view can take the focus has just changed with
    // `_onHold`.
    if (auto* w = window())
        w->recalculateKeyViewLoop();
}

bool RelatedConversationView::becomeFirstResponder() {
    _focused = true;
    setNeedsDisplay(true);
    return true;
}

bool RelatedConversationView::resignFirstResponder() {
    _focused = false;
    setNeedsDisplay(true);
    return true;
}

bool RelatedConversationView::isWindowsFirstResponder() const {
    const auto* w = window();
    return w && w->firstResponder() == this;
}

void RelatedConversationView::keyDown(const platform::Event& event) {
    // Keys that arrive while another view holds the window's focus are dropped, not passed on.
    if (!isWindowsFirstResponder())
        return;
    const auto flags = event.modifierFlags();
    if ((flags & (platform::CommandKeyMask | platform::ControlKeyMask)) || event.isARepeat()) {
        platform::View::keyDown(event);
        return;
    }
    // Any key that isn't a dial key is swallowed here and does not reach View::keyDown.
    if (!filterTouchKey(event.characters()).empty() && _controller)
        _controller->keyPressedOnView(event);
}

void RelatedConversationView::keyUp(const platform::Event& event) {
    // A key that isn't a dial key is dropped before the modifiers are checked, so only Command
    // with a dial key reaches View::keyUp.
    if (filterTouchKey(event.characters()).empty())
        return;
    if (event.modifierFlags() & platform::CommandKeyMask)
        platform::View::keyUp(event);
    else if (_controller)
        _controller->keyReleasedOnView(event);
}

platform::View* RelatedConversationView::hitTest(platform::Point point) {
    platform::View* hit = platform::View::hitTest(point);
    // A click on a non-editable, non-selectable text field reports the strip itself, so
    // rightMouseDown runs here; other subviews such as the buttons keep their own hits.
    return isPlainLabel(hit) ? this : hit;
}

void RelatedConversationView::rightMouseDown(const platform::Event& event) {
    if (_controller)
        _controller->contextMenuRequested(event);
}
