/*
 * Keeps an ordered list of items, adds each item's view as a subview, and stacks the views top
 * down or left to right with their margins and alignment. Every insert, delete and plain show
 * re-runs layoutViews, which sets the frames and reports the required size to the delegate when it
 * changed. With animation on, show, hide, remove and swap wrap the real view in a holder view. The
 * holder takes the view's slot in the layout while the animation runs on the real view inside it.
 * The record stays in _animations under the animation's address until finishAnimation puts the
 * real view back. Drops are accepted and handed to the delegate.
 */
#include "widgets/QXCollectionView.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/kit/Window.h"
#include "widgets/QXCollectionViewItem.h"
#include "widgets/QXGradient.h"

#include <algorithm>

using platform::Rect;
using platform::Size;
using platform::View;

QXCollectionView::QXCollectionView(const Rect& frame) : View(frame) {
    _objects.reserve(10);
}

// Running animations are stopped only after they stop talking to this view, so that no
// callback reaches it while it goes away.
QXCollectionView::~QXCollectionView() {
    // Only items still pointing back at this view are detached.
    for (auto& item : _objects)
        if (item->collectionView() == this)
            item->setCollectionView(nullptr);
    _objects.clear();
    // The records move to a local map, so the stops below work on it while _animations is already
    // empty.
    auto animations = std::move(_animations);
    _animations.clear();
    for (auto& [key, record] : animations) {
        if (record._animation) {
            record._animation->setDelegate(nullptr);
            record._animation->stopAnimation();
        }
    }
    _gradient.reset();
}

bool QXCollectionView::contains(const QXCollectionViewItem* item) const {
    // Matches by address; null never matches.
    return item && std::any_of(_objects.begin(), _objects.end(),
                               [item](const auto& object) { return object.get() == item; });
}

void QXCollectionView::insertItem(const std::shared_ptr<QXCollectionViewItem>& item, long index) {
    // Null items and items already listed are ignored.
    if (!item || contains(item.get()))
        return;
    // Example: with 3 items, -5 becomes 0 and 99 becomes 3, an append.
    index = std::clamp(index, 0L, static_cast<long>(_objects.size()));
    item->setCollectionView(this);
    const auto& view = item->view();
    if (view) {
        // The view starts hidden and takes no room until showItem makes it visible.
        view->setHidden(true);
        addSubview(view);
    }
    _objects.insert(_objects.begin() + index, item);
    if (view) {
        // The new view is linked into the key loop between its neighbours' views; a neighbour
        // without a view leaves that link unset.
        if (index > 0)
            if (const auto& previous = _objects[index - 1]->view())
                previous->setNextKeyView(view.get());
        if (index + 1 < static_cast<long>(_objects.size()))
            if (const auto& next = _objects[index + 1]->view())
                view->setNextKeyView(next.get());
    }
    layoutViews();
}

void QXCollectionView::appendItem(const std::shared_ptr<QXCollectionViewItem>& item) {
    insertItem(item, static_cast<long>(_objects.size()));
}

// A hidden item has nothing to fade, so it goes at once rather than leave an empty gap for
// the length of an animation.
void QXCollectionView::removeItem(const std::shared_ptr<QXCollectionViewItem>& item) {
    // Only a listed, visible item fades out; the record's remove flag makes finishAnimation delete
    // it when the fade ends.
    if (_animate && contains(item.get()) && isItemVisible(item.get())) {
        CVAnimation record;
        record.setItem(item);
        record.setShowing(false);
        record.setRemove(true);
        record.setFadeIn(true);
        record.setReveal(false);
        animateViewItem(std::move(record));
    } else {
        deleteItem(item);
    }
}

void QXCollectionView::removeAllItems() {
    // Iterates a copy, because a direct removal erases from _objects during the loop.
    const auto items = _objects;
    for (const auto& item : items)
        removeItem(item);
}

void QXCollectionView::deleteItem(const std::shared_ptr<QXCollectionViewItem>& item) {
    auto it = std::find(_objects.begin(), _objects.end(), item);
    if (it != _objects.end()) {
        if (const auto& view = item->view()) {
            // The previous key view is linked past this one before the view leaves, so the loop of
            // key views stays closed.
            if (View* previous = view->previousKeyView())
                previous->setNextKeyView(view->nextKeyView());
            view->removeFromSuperview();
        }
        item->setCollectionView(nullptr);
        _objects.erase(it);
    }
    // Layout runs even when the item was not listed.
    layoutViews();
}

std::shared_ptr<QXCollectionViewItem>
QXCollectionView::findItemWithTag(std::string_view tag) const {
    // Returns the first item with that tag, or null.
    for (const auto& item : _objects)
        if (item->itemTag() == tag)
            return item;
    return nullptr;
}

std::int32_t QXCollectionView::indexOfItem(const QXCollectionViewItem* item) const {
    for (std::size_t i = 0; i < _objects.size(); ++i)
        if (_objects[i].get() == item)
            return static_cast<std::int32_t>(i);
    return NotFound;
}

std::shared_ptr<QXCollectionViewItem> QXCollectionView::itemAtIndex(long index) const {
    // An index out of range on either side gives null.
    if (index < 0 || index >= static_cast<long>(_objects.size()))
        return nullptr;
    return _objects[index];
}

void QXCollectionView::makeKeyItem(const QXCollectionViewItem* item) {
    // Without the item's view or a window, nothing changes.
    if (item && item->view() && window())
        window()->makeFirstResponder(item->view().get());
}

// Asking for the state the item is already heading to changes nothing; the animation's own
// target counts, not the holder that stands in for the view meanwhile.
void QXCollectionView::showItem(const std::shared_ptr<QXCollectionViewItem>& item, bool visible) {
    // An unlisted item, or one without a view, is ignored.
    if (!contains(item.get()) || !item->view() || isItemVisible(item.get()) == visible)
        return;
    if (_animate) {
        CVAnimation record;
        record.setItem(item);
        record.setShowing(visible);
        record.setFadeIn(true);
        record.setReveal(false);
        animateViewItem(std::move(record));
    } else {
        item->view()->setHidden(!visible);
        layoutViews();
    }
}

void QXCollectionView::swapView(std::shared_ptr<View> view,
                                const std::shared_ptr<QXCollectionViewItem>& item) {
    // Ignored for a null view, an unlisted item, or the view the item already shows.
    if (!view || !contains(item.get()) || view == item->view())
        return;
    // A show or hide still running for the item ends first, so the view swapped out is the
    // real one and not its holder.
    if (const CVAnimation* running = recordForItem(item.get()))
        std::shared_ptr<platform::ViewAnimation>(running->_animation)->stopAnimation();
    // The view coming in may still be fading out from an earlier swap (swapped back at once):
    // that fade is cut short too, so that it neither fights the fade in nor hides the view
    // when it ends.
    std::shared_ptr<platform::ViewAnimation> leaving;
    // The fade is only found inside the loop and stopped after it, because stopping runs
    // finishAnimation, which erases from _animations.
    for (const auto& [key, record] : _animations)
        if (record._leave && record._realView.lock() == view)
            leaving = record._animation;
    if (leaving)
        leaving->stopAnimation();
    // Without animation, or with no current view to fade out, the views are exchanged at once.
    if (!_animate || !item->view()) {
        if (item->view())
            item->view()->removeFromSuperview();
        addSubview(view);
        item->setView(std::move(view));
        return;
    }
    // The old view fades out in a leave record, which recordForItem skips, so the fade in below
    // counts as the item's own show.
    CVAnimation outgoing;
    outgoing.setItem(item);
    outgoing.setShowing(false);
    outgoing.setLeave(true);
    animateViewItem(std::move(outgoing));

    // Added hidden, so it does not appear at full strength before the fade in unhides it.
    view->setHidden(true);
    addSubview(view);
    item->setView(view);
    CVAnimation incoming;
    incoming.setItem(item);
    incoming.setShowing(true);
    animateViewItem(std::move(incoming));
}

const CVAnimation* QXCollectionView::recordForItem(const QXCollectionViewItem* item) const {
    // Leave records are skipped, since their view no longer belongs to the item.
    for (const auto& [key, record] : _animations)
        if (!record._leave && record._animatedItem.lock().get() == item)
            return &record;
    return nullptr;
}

bool QXCollectionView::isItemVisible(const QXCollectionViewItem* item) const {
    // A running show or hide answers with its target, not with the view's current state.
    if (const CVAnimation* record = recordForItem(item))
        return record->showing();
    if (contains(item))
        return item->view() && !item->view()->isHidden();
    return false;
}

Size QXCollectionView::internalSize(bool includeHidden) const {
    double width = 0;
    double height = 0;
    for (const auto& item : _objects) {
        const auto& view = item->view();
        // Without includeHidden, hidden and viewless items take no room.
        if (!includeHidden && (!view || view->isHidden()))
            continue;
        const QXMargin& m = item->margin();
        const Size requested = item->requestedSize();
        const double itemWidth = requested.width + m.left + m.right;
        const double itemHeight = requested.height + m.top + m.bottom;
        // Example: two items of 100×30 with margins of 5 all round give 110 wide and 80 high top
        // down, or 220 wide and 40 high left to right. Any other layout value gives zero.
        if (_layout == layoutLeftToRight) {
            height = std::max(height, itemHeight);
            width += itemWidth;
        } else if (_layout == layoutTopDown) {
            height += itemHeight;
            width = std::max(width, itemWidth);
        }
    }
    return {width, height};
}

void QXCollectionView::layoutViews() {
    const Rect bounds = this->bounds();
    const Rect frame = this->frame();
    // The cursor starts at the top of the bounds and moves down as y shrinks, so the first item
    // sits highest.
    double cursorY = bounds.height();
    double cursorX = 0;
    const bool topDown = _layout == layoutTopDown;
    const double across = topDown ? frame.width() : frame.height();
    for (const auto& item : _objects) {
        const auto& view = item->view();
        if (!view)
            continue;
        const QXMargin& m = item->margin();
        const double rw = item->requestedSize().width;
        const double rh = item->requestedSize().height;
        Rect r;
        if (topDown) {
            // Example: with bounds 200 high, top and bottom margins of 5 and a 30-high item, y is
            // 165 and the next item starts below 160.
            r.origin.y = cursorY - m.top - rh;
            r.size.height = rh;
            r.size.width = rw;
            switch (item->alignment()) {
            case QXCollectionViewItem::alignStart:
                r.origin.x = m.left;
                break;
            case QXCollectionViewItem::alignCenter:
                r.origin.x = (across - rw) / 2;
                break;
            case QXCollectionViewItem::alignEnd:
                r.origin.x = across - rw - m.right;
                break;
            // Any other alignment fills the width between the margins.
            default:
                r.origin.x = m.left;
                r.size.width = across - m.left - m.right;
                break;
            }
            view->setFrame(r);
            // A hidden view still gets a frame, but the cursor does not move, so the next visible
            // item takes the same slot.
            if (!view->isHidden())
                cursorY = r.origin.y - m.bottom;
        } else {
            // base is zero when bounds and frame are the same height; otherwise it shifts the row
            // by their difference.
            const double base = bounds.height() - frame.height();
            r.origin.x = cursorX + m.left;
            r.size.width = rw;
            r.size.height = rh;
            switch (item->alignment()) {
            case QXCollectionViewItem::alignStart:
                r.origin.y = base + m.bottom;
                break;
            case QXCollectionViewItem::alignCenter:
                r.origin.y = base + (across - rh) / 2.0;
                break;
            case QXCollectionViewItem::alignEnd:
                r.origin.y = bounds.height() - rh - m.top;
                break;
            default:
                r.origin.y = base + m.bottom;
                r.size.height = across - m.top - m.bottom;
                break;
            }
            view->setFrame(r);
            if (!view->isHidden())
                cursorX = r.origin.x + m.right + rw;
        }
        if (!view->isHidden())
            view->setNeedsDisplay(true);
    }
    // Drawn on the window's next pass, with whatever else changed meanwhile.
    setNeedsDisplay(true);
    // requiredSize goes to notifySizeChange, which tells the delegate only of a change.
    notifySizeChange(requiredSize());
}

void QXCollectionView::resizeSubviewsWithOldSize(Size oldSize) {
    View::resizeSubviewsWithOldSize(oldSize);
    const bool topDown = _layout == layoutTopDown;
    const Rect frame = this->frame();
    // A top-down stack grown or shrunk along itself keeps its items at its top, where a fresh
    // layout puts them: no empty band above the first item, none cut off there.
    if (topDown && frame.height() != oldSize.height) {
        double cursorY = bounds().height();
        for (const auto& item : _objects) {
            const auto& view = item->view();
            if (!view)
                continue;
            const QXMargin& m = item->margin();
            const double y = cursorY - m.top - item->requestedSize().height;
            view->setFrameOrigin({view->frame().minX(), y});
            if (!view->isHidden())
                cursorY = y - m.bottom;
        }
    }
    // Only a change across the stack re-fits the views: their position and breadth across are
    // recomputed, and the other axis is left as it is.
    if (topDown ? frame.width() == oldSize.width : frame.height() == oldSize.height)
        return;
    const double across = topDown ? frame.width() : frame.height();
    const double base = bounds().height() - frame.height();
    for (const auto& item : _objects) {
        const auto& view = item->view();
        if (!view)
            continue;
        const QXMargin& m = item->margin();
        const double before = topDown ? m.left : m.bottom;
        const double after = topDown ? m.right : m.top;
        const double requested =
            topDown ? item->requestedSize().width : item->requestedSize().height;
        double start = before;
        double breadth = requested;
        switch (item->alignment()) {
        case QXCollectionViewItem::alignStart:
            break;
        case QXCollectionViewItem::alignCenter:
            start = (across - requested) / 2;
            break;
        case QXCollectionViewItem::alignEnd:
            start = across - requested - after;
            break;
        default:
            // Example: filling across 300 with margins of 10 and 10 gives 280.
            breadth = across - before - after;
            break;
        }
        Rect r = view->frame();
        if (topDown) {
            r.origin.x = start;
            r.size.width = breadth;
        } else {
            r.origin.y = base + start;
            r.size.height = breadth;
        }
        view->setFrame(r);
    }
}

void QXCollectionView::notifySizeChange(Size size) {
    // _currentSize is updated on every call; the delegate hears only of a change, and only when
    // one is set.
    const bool changed = size != _currentSize;
    _currentSize = size;
    if (changed && _delegate)
        _delegate->collectionViewRequiresSize(*this, size);
}

void QXCollectionView::animateViewItem(CVAnimation record) {
    auto item = record._animatedItem.lock();
    // Nothing happens for an item that is gone or has no view.
    if (!item || !contains(item.get()) || !item->view())
        return;
    // One show or hide at a time per item: a newer request takes over from where the older
    // one is cut short.
    if (!record._leave)
        if (const CVAnimation* running = recordForItem(item.get()))
            std::shared_ptr<platform::ViewAnimation>(running->_animation)->stopAnimation();
    // Checked again, since stopping the older animation runs finishAnimation, which can delete the
    // item or change its view.
    if (!contains(item.get()) || !item->view())
        return;

    std::shared_ptr<View> real = item->view();
    record._realView = real;
    // The real view moves to the holder's origin. The holder, of the same size, takes its place in
    // the item, and layout moves the holder while the animation works on the view inside.
    real->setFrameOrigin({0, 0});
    auto holder = platform::make<View>(real->frame());
    holder->setHidden(true);
    holder->addSubview(real);
    addSubview(holder);
    record._holder = holder;
    item->replaceView(holder);
    // The holder is visible before layoutViews runs, so even a hiding item keeps its slot until
    // finishAnimation hides the real view.
    holder->setHidden(false);
    layoutViews();

    platform::ViewAnimationTarget target;
    target.view = real.get();
    const Rect frame = real->frame();
    // Reveal grows or shrinks the frame from a zero-height line at its middle: a 40-high frame at
    // y 0 collapses to y 20 with height 0.
    if (record._reveal) {
        Rect collapsed = frame;
        collapsed.origin.y = frame.midY();
        collapsed.size.height = 0;
        if (record._showing) {
            // Unhidden first, so the growth or fade in can be seen.
            real->setHidden(false);
            target.startFrame = collapsed;
            target.endFrame = frame;
        } else {
            target.startFrame = frame;
            target.endFrame = collapsed;
        }
    } else if (record._showing) {
        real->setHidden(false);
        target.effect = platform::ViewAnimationEffect::FadeIn;
    } else {
        target.effect = platform::ViewAnimationEffect::FadeOut;
    }

    auto animation = std::make_shared<platform::ViewAnimation>(
        std::vector<platform::ViewAnimationTarget>{target});
    animation->setDuration(_duration);
    animation->setAnimationCurve(platform::AnimationCurve::Linear);
    animation->setAnimationBlockingMode(platform::AnimationBlockingMode::Nonblocking);
    animation->setDelegate(this);
    record._animation = animation;
    // Stored under the animation's address before it starts, so callbacks from it find the record.
    _animations[animation.get()] = std::move(record);
    animation->startAnimation();
}

// Ending and stopping share one path; once the record is erased, a later call returns at once.
void QXCollectionView::animationDidEnd(platform::Animation& animation) {
    finishAnimation(animation);
}

void QXCollectionView::animationDidStop(platform::Animation& animation) {
    finishAnimation(animation);
}

void QXCollectionView::finishAnimation(platform::Animation& animation) {
    auto it = _animations.find(&animation);
    if (it == _animations.end())
        return;
    // Copied out, since the map entry is erased at the end.
    const CVAnimation record = it->second;
    auto real = record._realView.lock();
    auto holder = record._holder.lock();
    auto item = record._animatedItem.lock();
    const bool listed = contains(item.get());
    if (real && holder) {
        // The real view takes the slot that layout gave the holder.
        real->setFrame(holder->frame());
        // A fade cut short leaves the view part way; the next one starts from full opacity.
        if (animation.currentProgress() < 1.0)
            real->setAlphaValue(1.0);
        // A leaving view, or one whose item is no longer listed, is removed; otherwise it returns
        // as a direct subview.
        if (record._leave || !listed)
            real->removeFromSuperview();
        else
            addSubview(real);
        holder->removeFromSuperview();
        real->setHidden(!record._showing);
        // The item gets its real view back only while the holder is still its view; a swap may
        // already have given it another.
        if (item && !record._leave && item->view() == holder)
            item->replaceView(real);
    }
    // A pending removal happens only now, after the fade out.
    if (record._removeAfter && item)
        deleteItem(item);
    _animations.erase(&animation);
}

void QXCollectionView::drawRect(const Rect& /*dirtyRect*/) {
    // Cleared first, so only the gradient, when set, shows behind the items.
    platform::Color::clearColor().set();
    platform::RectFill(bounds());
    if (_gradient)
        _gradient->drawInRect(bounds());
}

platform::DragOperation QXCollectionView::draggingEntered(platform::DraggingInfo& /*info*/) {
    // Every drag is offered a copy; nothing about it is checked.
    return platform::DragOperationCopy;
}

std::optional<platform::DragOperation>
QXCollectionView::draggingUpdated(platform::DraggingInfo& /*info*/) {
    return platform::DragOperationCopy;
}

void QXCollectionView::draggingExited(platform::DraggingInfo* /*info*/) {}

bool QXCollectionView::prepareForDragOperation(platform::DraggingInfo& /*info*/) {
    return true;
}

bool QXCollectionView::performDragOperation(platform::DraggingInfo& info) {
    // The drop succeeds only if a delegate takes it.
    return _delegate && _delegate->collectionViewDragInfo(*this, info);
}
