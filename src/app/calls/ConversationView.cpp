/*
 * The panel view of one call. It draws its background by state, with an optional outline and a
 * focus ring; incoming wins over hold, and hold wins over normal. It passes keyboard, mouse and
 * drag input to `_controller`, and reports focus changes, width changes, touch-key presses and
 * releases, the Escape release and dropped items back through it. A click makes the panel take the
 * focus itself, so the surrounding collection view does not claim it. Escape is tracked from press
 * to release, and holding the call stops any tone and gives up the focus.
 */
#include "app/calls/ConversationView.h"
#include "app/calls/PlainLabels.h"

#include "app/base/Features.h"
#include "engine/CallHistoryService.h"
#include "engine/OVDirectoryItem.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/kit/Event.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/DraggedItems.h"
#include "widgets/QXGradient.h"
#include "widgets/QXOutlinePath.h"

#include <utility>

namespace {

// The keys the call's keypad answers. filterTouchKey tests only the first character of a key event
// against them.
constexpr std::string_view kTouchKeys = "0123456789*#";

} // namespace

ConversationView::ConversationView(const platform::Rect& frame) : platform::View(frame) {}

// Only a change of width is reported; a resize that changes only the height leaves the controller
// alone.
void ConversationView::resizeSubviewsWithOldSize(platform::Size oldSize) {
    platform::View::resizeSubviewsWithOldSize(oldSize);
    if (_controller && frame().width() != oldSize.width)
        _controller->conversationViewWidthChanged();
}

// Returns the first character when it is a touch key, else empty: "5" gives "5", "#x" gives "#",
// and "a" or "" give "".
std::string ConversationView::filterTouchKey(const std::string& characters) {
    if (characters.empty() || kTouchKeys.find(characters.front()) == std::string_view::npos)
        return {};
    return characters.substr(0, 1);
}

void ConversationView::setIncomming(bool incoming) {
    if (_incoming != incoming) {
        _incoming = incoming;
        setNeedsDisplay(true);
    }
}

// Holding stops any DTMF tone still playing before the focus is given up.
void ConversationView::setHold(bool hold) {
    if (hold) {
        if (auto phone = currentPhone())
            phone->getDTMFService()->stopTone();
        // A held call takes no keys: the focus goes back to the window.
        if (auto* w = window(); w && isWindowsFirstResponder())
            w->makeFirstResponder(nullptr);
    }
    const bool changed = _hold != hold;
    _hold = hold;
    if (changed)
        setNeedsDisplay(true);
    // The key-view loop is rebuilt on every call, whether or not the hold state changed.
    if (auto* w = window())
        w->recalculateKeyViewLoop();
}

void ConversationView::setGradients(std::shared_ptr<QXGradient> normal,
                                    std::shared_ptr<QXGradient> incoming,
                                    std::shared_ptr<QXGradient> hold) {
    _normal = std::move(normal);
    _incomingGradient = std::move(incoming);
    _holdGradient = std::move(hold);
    setNeedsDisplay(true);
}

void ConversationView::setOutlinePath(std::shared_ptr<QXOutlinePath> outline) {
    _outline = std::move(outline);
    setNeedsDisplay(true);
}

void ConversationView::setMargins(const QXMargin& margins) {
    _margins = margins;
    setNeedsDisplay(true);
}

bool ConversationView::isWindowsFirstResponder() const {
    const auto* w = window();
    return w && w->firstResponder() == this;
}

bool ConversationView::becomeFirstResponder() {
    _focused = true;
    if (_controller)
        _controller->conversationViewGotFocus();
    setNeedsDisplay(true);
    return true;
}

// Losing the focus also drops a pending Escape press, so a release after the focus comes back does
// nothing.
bool ConversationView::resignFirstResponder() {
    _focused = false;
    _escapePressed = false;
    if (_controller)
        _controller->conversationViewLostFocus();
    setNeedsDisplay(true);
    return true;
}

// A hit on a plain label is taken by the panel itself, so clicks on its text still reach mouseDown
// and focus the panel.
platform::View* ConversationView::hitTest(platform::Point point) {
    platform::View* hit = platform::View::hitTest(point);
    return isPlainLabel(hit) ? this : hit;
}

void ConversationView::mouseDown(const platform::Event& /*event*/) {
    // The click stays here: the collection view around would take the focus for itself.
    if (acceptsFirstResponder())
        if (auto* w = window()) {
            w->makeFirstResponder(this);
            w->recalculateKeyViewLoop();
        }
}

void ConversationView::keyDown(const platform::Event& event) {
    if (!isWindowsFirstResponder())
        return;
    // Escape acts when released, and only when it was pressed here: an Escape that closed a
    // menu, a pop-up or a list above the panel was theirs, and so is its release.
    if (event.characters() == "\x1b") {
        if (!event.isARepeat())
            _escapePressed = true;
        return;
    }
    const auto flags = event.modifierFlags();
    // Shortcuts with Command or Control, and auto-repeats, go up the responder chain. Only single
    // presses of touch keys reach the controller; any other key is dropped.
    if ((flags & (platform::CommandKeyMask | platform::ControlKeyMask)) || event.isARepeat()) {
        platform::View::keyDown(event);
        return;
    }
    if (!filterTouchKey(event.characters()).empty() && _controller)
        _controller->keyPressedOnView(event);
}

// Unlike keyDown, this does not check focus. A touch key released with Command goes up the chain,
// the same way its press did.
void ConversationView::keyUp(const platform::Event& event) {
    if (!filterTouchKey(event.characters()).empty()) {
        if (event.modifierFlags() & platform::CommandKeyMask)
            platform::View::keyUp(event);
        else if (_controller)
            _controller->keyReleasedOnView(event);
        return;
    }
    // std::exchange clears the flag whether or not it was set, so each press fires
    // escapeKeyPressed at most once.
    if (event.characters() == "\x1b" && std::exchange(_escapePressed, false) && _controller)
        _controller->escapeKeyPressed();
}

void ConversationView::drawRect(const platform::Rect& /*dirtyRect*/) {
    // The drawn area is the bounds less the margins. The outline, if there is one, is fitted to
    // it; otherwise a rounded rectangle inset by 1.5 with radius 6 is used.
    const platform::Rect inner(bounds().origin.x + _margins.left,
                               bounds().origin.y + _margins.bottom,
                               bounds().width() - _margins.left - _margins.right,
                               bounds().height() - _margins.top - _margins.bottom);
    platform::BezierPath path;
    if (_outline) {
        _outline->setFrame(inner);
        path = _outline->bezierPath();
    } else {
        path = platform::BezierPath::bezierPathWithRoundedRect(inner.insetBy(1.5, 1.5), 6, 6);
    }
    // When the chosen state has no gradient, the path is filled with a flat color for that same
    // state.
    const auto& gradient = _incoming ? _incomingGradient : _hold ? _holdGradient : _normal;
    if (gradient) {
        gradient->drawInBezierPath(path);
    } else {
        (_incoming ? platform::Color(0.87, 0.93, 0.85, 1)
         : _hold   ? platform::Color(0.90, 0.90, 0.90, 1)
                   : platform::Color(0.96, 0.97, 0.99, 1))
            .setFill();
        path.fill();
    }
    // Focus is read from the window, not from `_focused`. A focused panel gets a 2-point stroke in
    // its own color instead of a 1-point one.
    const bool focused = isWindowsFirstResponder();
    (focused ? platform::Color(0.25, 0.5, 0.9, 1) : platform::Color(0.6, 0.63, 0.7, 1)).setStroke();
    path.setLineWidth(focused ? 2 : 1);
    path.stroke();
}

std::vector<std::string> ConversationView::registeredDraggedTypes() const {
    return callTargetDraggedTypes();
}

// Every drag over the panel is accepted as a copy; items are filtered by kind only on drop.
platform::DragOperation ConversationView::draggingEntered(platform::DraggingInfo& /*info*/) {
    return platform::DragOperationCopy;
}

std::optional<platform::DragOperation>
ConversationView::draggingUpdated(platform::DraggingInfo& /*info*/) {
    return platform::DragOperationCopy;
}

bool ConversationView::prepareForDragOperation(platform::DraggingInfo& /*info*/) {
    return true;
}

// The drop is always reported as handled. Every contact is passed on. Of call-history items only
// the first non-anonymous one is passed. Of directory items only the first is used, and only its
// first callable address, so a first result with no addresses ends the search with nothing sent.
bool ConversationView::performDragOperation(platform::DraggingInfo& info) {
    if (!_controller)
        return true;
    const auto items = draggedItemsOf(info);
    switch (draggedKindOf(info)) {
    case DraggedKind::contacts:
        for (const auto& item : items)
            if (_controller)
                _controller->receivedDraggedItem(platform::Value(item));
        break;
    case DraggedKind::callHistoryItems:
        for (const auto& item : items)
            if (auto entry = std::dynamic_pointer_cast<OVModelCallHistoryItem>(item);
                entry && !entry->isRemotePartyAnonymous()) {
                if (_controller)
                    _controller->receivedDraggedItem(platform::Value(item));
                break;
            }
        break;
    case DraggedKind::directoryItems:
        for (const auto& item : items)
            if (auto result = std::dynamic_pointer_cast<OVDirectoryItem>(item)) {
                if (!result->callableAddresses().empty() && _controller)
                    _controller->receivedDraggedItem(
                        platform::Value(result->callableAddresses().front()));
                break;
            }
        break;
    case DraggedKind::none:
        break;
    }
    return true;
}
