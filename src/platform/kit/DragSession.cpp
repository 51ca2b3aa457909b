/*
 * Carries out drags inside the program and drops arriving from other programs. beginDrag ends any
 * drag under way, keeps the new session in one static slot and follows the drag events already
 * queued; later events reach the session through the source view's mouseDragged and mouseUp. Each
 * move finds the deepest view under the pointer whose registered types the pasteboard offers, and
 * sends the exit, enter and update messages as destinations change. Where no program window lies
 * under the pointer, the drag is handed to the screen backend. On release, finish offers the drop
 * to the destination or the external drag, then tells the source the resulting operation.
 */
#include "platform/kit/DragSession.h"

#include "platform/graphics/Image.h"
#include "platform/kit/Control.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"

#include <algorithm>

namespace platform {

namespace {

// The single slot for the drag under way: beginDrag fills it, while mouseUp and cancelCurrent
// empty it.
std::unique_ptr<DragSession>& currentSession() {
    static std::unique_ptr<DragSession> session;
    return session;
}

// Shared by sessions and outside drops, so their sequence numbers never repeat: a first drag gets
// 1 and an outside drop after it gets 2.
long nextSequenceNumber = 0;

// An empty type list never matches, so a destination that registers no types is always skipped.
bool offersAny(const Pasteboard& pasteboard, const std::vector<std::string>& types) {
    return pasteboard.availableTypeFromArray(types).has_value();
}

// What the destination of a drop from another program learns: where, and what; no source.
class OutsideDrop final : public DraggingInfo {
public:
    OutsideDrop(Pasteboard& pasteboard, Point location, Window* window)
        : pasteboard_(pasteboard), location_(location), window_(window),
          sequence_(++nextSequenceNumber) {}
    Pasteboard& draggingPasteboard() const override { return pasteboard_; }
    Object* draggingSource() const override { return nullptr; }
    Point draggingLocation() const override { return location_; }
    Window* draggingDestinationWindow() const override { return window_; }
    // With no source to ask, a drop from outside offers copying only.
    DragOperation draggingSourceOperationMask() const override { return DragOperationCopy; }
    long draggingSequenceNumber() const override { return sequence_; }
    const std::shared_ptr<Image>& draggedImage() const override { return image_; }

private:
    Pasteboard& pasteboard_;
    Point location_;
    Window* window_;
    long sequence_;
    std::shared_ptr<Image> image_;
};

} // namespace

bool DragSession::dropFromOutside(Point screenPoint, Pasteboard& pasteboard) {
    Window* window = WindowServer::shared().windowAtPoint(screenPoint);
    View* root = window ? window->rootView() : nullptr;
    // A window with a sheet attached takes no drop from outside.
    if (!root || window->attachedSheet())
        return false;
    // Climbs from the hit view through its superviews, so the deepest view whose types match is
    // the only one asked.
    for (View* view = root->hitTest(window->convertScreenToBase(screenPoint)); view;
         view = view->superview()) {
        auto* destination = dynamic_cast<DraggingDestination*>(view);
        if (!destination || !offersAny(pasteboard, destination->registeredDraggedTypes()))
            continue;
        // Holds a strong reference so the view outlives the callbacks below, even if one of them
        // removes it.
        auto keep = view->weak_from_this().lock();
        OutsideDrop drop(pasteboard, window->convertScreenToBase(screenPoint), window);
        // A refusal at entry, or a failed prepare or perform, ends with draggingExited and false;
        // only success gets concludeDragOperation.
        if (destination->draggingEntered(drop) == DragOperationNone) {
            destination->draggingExited(&drop);
            return false;
        }
        if (!destination->prepareForDragOperation(drop) ||
            !destination->performDragOperation(drop)) {
            destination->draggingExited(&drop);
            return false;
        }
        destination->concludeDragOperation(drop);
        return true;
    }
    return false;
}

DragSession* DragSession::beginDrag(View& sourceView, DraggingSource* source,
                                    std::shared_ptr<Image> image, Point /*imageLocation*/,
                                    const Event& event, Pasteboard& pasteboard) {
    // The earlier drag ends without a drop, so its destination and source hear that it ended.
    cancelCurrent();
    currentSession().reset(new DragSession());
    DragSession* session = currentSession().get();
    session->sourceView_ = sourceView.weak_from_this();
    session->source_ = source;
    session->image_ = std::move(image);
    session->pasteboard_ = &pasteboard;
    session->sequence_ = ++nextSequenceNumber;
    if (source)
        source->draggedImageBeganAt(session->image_.get(), session->screenPointOf(event));
    // This first move sends draggingEntered to a destination already under the pointer at the
    // down.
    session->moveTo(event);
    // Events already waiting are followed here, so the drag follows the mouse
    // until the release; later ones come through the source view.
    while (current() == session) {
        // An empty answer leaves the session current, and the source view's later events carry it
        // on.
        auto next = nextEventForTracking(LeftMouseDraggedMask | LeftMouseUpMask);
        if (!next)
            break;
        if (next->type() == EventType::LeftMouseUp) {
            session->mouseUp(*next);
            break;
        }
        session->mouseDragged(*next);
    }
    // Null when the queued release already finished the drag, because mouseUp took the session out
    // of the slot.
    return current();
}

DragSession* DragSession::current() {
    return currentSession().get();
}

void DragSession::cancelCurrent() {
    // Moved out first, so current() is already null while the exit messages run; the session is
    // destroyed on return.
    std::unique_ptr<DragSession> session = std::move(currentSession());
    if (!session)
        return;
    if (DraggingDestination* destination = session->destination())
        destination->draggingExited(session.get());
    if (session->outside_ && session->external_)
        session->external_->left();
    if (session->source_)
        session->source_->draggedImageEndedAt(session->image_.get(), {}, DragOperationNone);
}

DragSession::~DragSession() = default;

Object* DragSession::draggingSource() const {
    // A source that is also an Object is reported as itself; otherwise the source view is used,
    // which is null once that view is gone.
    if (auto* object = dynamic_cast<Object*>(source_))
        return object;
    return sourceView_.lock().get();
}

Window* DragSession::draggingDestinationWindow() const {
    return Window::windowWithNumber(destinationWindow_);
}

DragOperation DragSession::draggingSourceOperationMask() const {
    // Option narrows the mask to copying: Copy|Move (17) & Copy gives 1, while Move alone gives
    // None.
    DragOperation mask =
        source_ ? source_->draggingSourceOperationMaskForLocal(true) : DragOperationEvery;
    if (flags_ & AlternateKeyMask)
        mask &= DragOperationCopy;
    return mask;
}

Point DragSession::screenPointOf(const Event& event) const {
    // Without any window, the event location is taken as a screen point.
    if (Window* window = event.window())
        return window->convertBaseToScreen(event.locationInWindow());
    if (auto view = sourceView_.lock(); view && view->window())
        return view->window()->convertBaseToScreen(event.locationInWindow());
    return event.locationInWindow();
}

View* DragSession::destinationAt(Point screenPoint) const {
    Window* window = WindowServer::shared().windowAtPoint(screenPoint);
    View* root = window ? window->rootView() : nullptr;
    if (!root)
        return nullptr;
    for (View* view = root->hitTest(window->convertScreenToBase(screenPoint)); view;
         view = view->superview()) {
        auto* destination = dynamic_cast<DraggingDestination*>(view);
        if (destination && offersAny(*pasteboard_, destination->registeredDraggedTypes()))
            return view;
    }
    return nullptr;
}

DraggingDestination* DragSession::destination() const {
    return dynamic_cast<DraggingDestination*>(destinationView_.lock().get());
}

bool DragSession::moveOutside(Point screen) {
    // Over one of the program's windows, any outside drag shown is ended and the answer is false.
    if (WindowServer::shared().windowAtPoint(screen)) {
        if (outside_ && external_)
            external_->left();
        outside_ = false;
        return false;
    }
    // The backend is asked only once per session; after a refusal external_ stays null for the
    // rest of the drag.
    if (!askedForExternal_) {
        askedForExternal_ = true;
        const DragOperation allowed =
            source_ ? source_->draggingSourceOperationMaskForLocal(false) : DragOperationNone;
        if (allowed != DragOperationNone)
            if (ScreenBackend* backend = screenBackend())
                external_ = backend->beginExternalDrag(*pasteboard_);
    }
    if (!external_)
        return false;
    outside_ = true;
    // source_ is set here, since external_ is only created when a source allows an operation.
    DragOperation allowed = source_->draggingSourceOperationMaskForLocal(false);
    if (flags_ & AlternateKeyMask)
        allowed &= DragOperationCopy;
    operation_ = external_->movedTo(screen, allowed);
    return true;
}

void DragSession::moveTo(const Event& event) {
    flags_ = event.modifierFlags();
    const Point screen = screenPointOf(event);
    View* view = destinationAt(screen);
    auto keep = view ? view->weak_from_this().lock() : nullptr;
    DraggingDestination* old = destination();
    auto* now = dynamic_cast<DraggingDestination*>(view);
    // With nothing under the pointer, the location stays in screen points and the window number is
    // 0.
    if (view && view->window()) {
        destinationWindow_ = view->window()->windowNumber();
        location_ = view->window()->convertScreenToBase(screen);
    } else {
        destinationWindow_ = 0;
        location_ = screen;
    }
    // A change of destination sends draggingExited to the old one, and the new one's
    // draggingEntered answer replaces operation_. Over the same destination, a nullopt from
    // draggingUpdated keeps the last answer.
    if (now != old) {
        if (old)
            old->draggingExited(this);
        destinationView_ = keep;
        operation_ = now ? now->draggingEntered(*this) : DragOperationNone;
    } else if (now) {
        if (auto operation = now->draggingUpdated(*this))
            operation_ = *operation;
    }
    // A view without a destination also takes this path, and moveOutside then ends the outside
    // drag.
    if (!view) {
        moveOutside(screen);
    } else if (outside_ && external_) {
        external_->left();
        outside_ = false;
    }
    if (source_)
        source_->draggedImageMovedTo(image_.get(), screen);
}

void DragSession::mouseDragged(const Event& event) {
    moveTo(event);
}

void DragSession::mouseUp(const Event& event) {
    // The session leaves the current slot first, so that a drop handler may start another.
    std::unique_ptr<DragSession> self;
    // Only this session is taken out of the slot; self destroys it after finish returns.
    if (currentSession().get() == this)
        self = std::move(currentSession());
    finish(event);
}

void DragSession::finish(const Event& event) {
    // The release is handled as a last move first, so the drop goes to the destination under the
    // release point.
    moveTo(event);
    DragOperation result = DragOperationNone;
    if (outside_ && external_) {
        outside_ = false;
        result = external_->drop(screenPointOf(event));
    } else if (DraggingDestination* destination = this->destination()) {
        auto keep = destinationView_.lock();
        // A destination whose last answer was None gets draggingExited instead of the drop.
        if (operation_ != DragOperationNone && destination->prepareForDragOperation(*this) &&
            destination->performDragOperation(*this)) {
            destination->concludeDragOperation(*this);
            result = operation_;
        } else {
            destination->draggingExited(this);
        }
    }
    // The source hears None when nobody took the drop.
    if (source_)
        source_->draggedImageEndedAt(image_.get(), screenPointOf(event), result);
}

} // namespace platform
