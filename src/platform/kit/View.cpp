/*
 * Implements the view tree: each view's geometry, its place among its siblings, drawing and
 * invalidation, hit testing, coordinate conversion, tracking areas, cursor rectangles and the
 * key-view loop. A view owns its subviews through shared_ptr, while the back pointers to its
 * superview and window are raw and are cleared whenever a view leaves. Geometry changes do two
 * things: they mark the old area dirty in the superview and the new area dirty in the view, and
 * each dirty rectangle is converted to base coordinates and handed to the window, which does the
 * drawing. Every conversion climbs to the window's base coordinates and then comes back down, so a
 * null view stands for the base.
 */
#include "platform/kit/View.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/kit/Event.h"
#include "platform/kit/Window.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <set>

namespace platform {

namespace {

// A missing view counts as unflipped, so a top view's base is treated as having y pointing up.
bool flippedOf(const View* view) {
    return view && view->isFlipped();
}

// A point of `view`'s coordinates in its superview's (or, for a top view, in the base).
Point toSuperview(const View& view, Point p) {
    const Rect frame = view.frame();
    const Point q{p.x - view.bounds().origin.x, p.y - view.bounds().origin.y};
    // Example: frame (10,20,100,50), bounds origin (0,0). With matching flipping, the point (5,5)
    // maps to (15,25). For a flipped view in an unflipped superview, it maps to (15, 70-5) =
    // (15,65).
    if (view.isFlipped() == flippedOf(view.superview()))
        return {frame.minX() + q.x, frame.minY() + q.y};
    return {frame.minX() + q.x, frame.maxY() - q.y};
}

// Inverse of toSuperview: take off the frame origin, mirror y within the frame height when the
// flipping differs, then add the bounds origin. Example: with the flipped case above, (15,65)
// gives q (5,45), which mirrors to (5,5).
Point fromSuperview(const View& view, Point p) {
    const Rect frame = view.frame();
    Point q{p.x - frame.minX(), p.y - frame.minY()};
    if (view.isFlipped() != flippedOf(view.superview()))
        q.y = frame.height() - q.y;
    return {q.x + view.bounds().origin.x, q.y + view.bounds().origin.y};
}

// A null view leaves the point as it is; this is what makes a null view mean base coordinates in
// the convert methods.
Point toBase(const View* view, Point p) {
    for (; view; view = view->superview())
        p = toSuperview(*view, p);
    return p;
}

Point fromBase(const View* view, Point p) {
    // The chain is collected first so that the conversions run from the topmost ancestor down,
    // which is the reverse of the order toBase uses.
    std::vector<const View*> chain;
    for (; view; view = view->superview())
        chain.push_back(view);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = fromSuperview(**it, p);
    return p;
}

Rect rectFromCorners(Point a, Point b) {
    // Takes the minimum of the two corners and the absolute difference, because a y-flip can swap
    // which corner is the lower one.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

template <class F> Rect mapRect(const Rect& r, F map) {
    // Mapping two opposite corners is enough because every conversion here is a translation or a y
    // mirror, with no scaling or rotation.
    return rectFromCorners(map(r.origin), map(Point(r.maxX(), r.maxY())));
}

// Every view below `view`, and `view` itself, in drawing order.
template <class F> void forEachView(View& view, F f) {
    f(view);
    // The subviews are copied so that a callback which adds or removes subviews does not disturb
    // the loop.
    auto subviews = view.subviews();
    for (const auto& sub : subviews)
        forEachView(*sub, f);
}

} // namespace

View::View(const Rect& frame) : frame_(frame) {}

View::~View() {
    // Subviews can outlive this view when someone else also holds them, so their back pointers,
    // responder link and window are cleared first. The window is told so that it drops a first
    // responder that lives inside this view, and tracking areas lose their pointer to it.
    for (const auto& sub : subviews_) {
        sub->superview_ = nullptr;
        if (sub->nextResponder() == this)
            sub->setNextResponder(nullptr);
        if (sub->window_)
            sub->setWindow(nullptr);
    }
    if (window_)
        window_->viewRemovedFromWindow(this);
    for (const auto& area : trackingAreas_)
        area->view_ = nullptr;
}

void View::setFrame(const Rect& frame) {
    setFrameOrigin(frame.origin);
    setFrameSize(frame.size);
}

void View::setFrameOrigin(Point origin) {
    if (frame_.origin == origin)
        return;
    // The superview marks the old frame dirty before the move so that the uncovered area is
    // redrawn. After the move, setNeedsDisplay marks the new place.
    if (superview_)
        superview_->setNeedsDisplayInRect(frame_);
    frame_.origin = origin;
    setNeedsDisplay(true);
    if (window_)
        window_->invalidateTrackingAreas();
}

void View::setFrameSize(Size size) {
    if (frame_.size == size)
        return;
    if (superview_)
        superview_->setNeedsDisplayInRect(frame_);
    // The old size is kept because autoresizing subviews share out the difference between it and
    // the new size.
    const Size old = frame_.size;
    frame_.size = size;
    if (autoresizesSubviews_)
        resizeSubviewsWithOldSize(old);
    setNeedsDisplay(true);
    updateTrackingAreas();
    if (window_)
        window_->invalidateTrackingAreas();
}

void View::setBoundsOrigin(Point origin) {
    if (boundsOrigin_ == origin)
        return;
    // Scrolling changes only what the bounds show; the frame stays where it is, and the whole
    // bounds are redrawn.
    boundsOrigin_ = origin;
    setNeedsDisplay(true);
}

void View::setBounds(const Rect& bounds) {
    setBoundsOrigin(bounds.origin);
    // The bounds size is always the frame size, so setting the bounds resizes the frame.
    setFrameSize(bounds.size);
}

void View::addSubview(std::shared_ptr<View> view) {
    addSubview(std::move(view), WindowOrderingMode::Above, nullptr);
}

void View::addSubview(std::shared_ptr<View> view, WindowOrderingMode place, View* relativeTo) {
    // A null view, or this view itself, is ignored. A view that already has a superview is first
    // removed, so it is never listed twice.
    if (!view || view.get() == this)
        return;
    if (view->superview_)
        view->removeFromSuperview();
    view->viewWillMoveToSuperview(this);
    auto position = subviews_.end();
    // Above with no relative view appends the subview, so it is drawn last and sits in front;
    // Below with no relative view puts it first. A relativeTo that is not a subview falls back to
    // the end.
    if (relativeTo) {
        auto it = std::find_if(subviews_.begin(), subviews_.end(),
                               [&](const auto& s) { return s.get() == relativeTo; });
        if (it != subviews_.end())
            position = place == WindowOrderingMode::Below ? it : it + 1;
    } else if (place == WindowOrderingMode::Below) {
        position = subviews_.begin();
    }
    View* raw = view.get();
    subviews_.insert(position, view);
    raw->superview_ = this;
    // Events the subview leaves unhandled go on to this view.
    raw->setNextResponder(this);
    if (raw->window_ != window_)
        raw->setWindow(window_);
    didAddSubview(raw);
    raw->viewDidMoveToSuperview();
    raw->setNeedsDisplay(true);
}

void View::removeFromSuperview() {
    View* superview = superview_;
    if (!superview)
        return;
    // The view is looked up in its superview's list; if it is not found, nothing is changed.
    auto it = std::find_if(superview->subviews_.begin(), superview->subviews_.end(),
                           [&](const auto& s) { return s.get() == this; });
    if (it == superview->subviews_.end())
        return;
    // The superview's reference keeps this view alive until the end of the call.
    std::shared_ptr<View> keep = *it;
    superview->willRemoveSubview(this);
    superview->setNeedsDisplayInRect(frame_);
    viewWillMoveToSuperview(nullptr);
    if (window_)
        setWindow(nullptr);
    // The view is found again because willRemoveSubview, the move hook and setWindow may all have
    // changed the list, which would make the old iterator invalid.
    it = std::find_if(superview->subviews_.begin(), superview->subviews_.end(),
                      [&](const auto& s) { return s.get() == this; });
    if (it != superview->subviews_.end())
        superview->subviews_.erase(it);
    superview_ = nullptr;
    // The responder link is cleared only if it still points at the old superview, so a link set
    // elsewhere is kept.
    if (nextResponder() == superview)
        setNextResponder(nullptr);
    viewDidMoveToSuperview();
}

void View::replaceSubview(View* oldView, std::shared_ptr<View> newView) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& s) { return s.get() == oldView; });
    if (it == subviews_.end()) {
        addSubview(std::move(newView));
        return;
    }
    // The sibling just above oldView is recorded before the removal, so newView takes the same
    // slot; if oldView was frontmost, newView is appended. An oldView that is not a subview just
    // means newView is added in front.
    View* above = (it + 1 != subviews_.end()) ? (it + 1)->get() : nullptr;
    oldView->removeFromSuperview();
    if (above)
        addSubview(std::move(newView), WindowOrderingMode::Below, above);
    else
        addSubview(std::move(newView));
}

void View::setSubviews(std::vector<std::shared_ptr<View>> views) {
    // Works on a copy, since removing a view changes subviews_. Views that stay are removed and
    // added again by addSubview, so the final order follows `views`.
    auto current = subviews_;
    for (const auto& view : current)
        if (std::find(views.begin(), views.end(), view) == views.end())
            view->removeFromSuperview();
    for (auto& view : views)
        addSubview(view);
}

bool View::isDescendantOf(const View* view) const {
    // A view counts as a descendant of itself.
    for (const View* v = this; v; v = v->superview_)
        if (v == view)
            return true;
    return false;
}

View* View::ancestorSharedWithView(const View* view) const {
    // Returns the nearest ancestor of this view, starting with the view itself, that also contains
    // `view`. It gives nullptr when `view` is null or the two views are in separate trees.
    for (const View* v = this; v; v = v->superview_)
        if (view && view->isDescendantOf(v))
            return const_cast<View*>(v);
    return nullptr;
}

View* View::viewWithTag(long tag) {
    // Depth first, in preorder: this view, then each subview from back to front.
    if (this->tag() == tag)
        return this;
    for (const auto& sub : subviews_)
        if (View* found = sub->viewWithTag(tag))
            return found;
    return nullptr;
}

std::shared_ptr<View> View::sharedView() {
    // Empty for a view that no shared_ptr owns.
    return weak_from_this().lock();
}

void View::setWindow(Window* window) {
    if (window_ == window)
        return;
    // Order matters here. The old window drops any first responder inside this view before the
    // pointer changes. Each tracking area resets its inside flag to its assume-inside option, and
    // only then do the subviews move and the hooks run.
    viewWillMoveToWindow(window);
    if (window_)
        window_->viewRemovedFromWindow(this);
    window_ = window;
    for (const auto& area : trackingAreas_)
        area->inside_ = (area->options_ & TrackingAssumeInside) != 0;
    auto subviews = subviews_;
    for (const auto& sub : subviews)
        sub->setWindow(window);
    viewDidMoveToWindow();
    updateTrackingAreas();
    if (window_) {
        // A dirty rectangle left over from before is dropped, and then the whole bounds are marked
        // dirty in the new window.
        dirtyRect_ = {};
        setNeedsDisplay(true);
    }
}

void View::setHidden(bool hidden) {
    if (hidden_ == hidden)
        return;
    // The superview marks the frame dirty whether the view is hiding or showing, because a hidden
    // view's pixels must go.
    if (superview_)
        superview_->setNeedsDisplayInRect(frame_);
    hidden_ = hidden;
    if (window_)
        window_->invalidateTrackingAreas();
    if (hidden) {
        if (window_) {
            if (auto* responder = dynamic_cast<View*>(window_->firstResponder());
                responder && responder->isDescendantOf(this))
                window_->makeFirstResponder(nullptr);
        }
        viewDidHide();
    } else {
        setNeedsDisplay(true);
        // viewDidUnhide always reaches this view, but a descendant only gets it when it and every
        // view above it are now unhidden.
        forEachView(*this, [this](View& v) {
            if (&v == this || !v.isHiddenOrHasHiddenAncestor())
                v.viewDidUnhide();
        });
    }
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden_)
            return true;
    return false;
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
    auto subviews = subviews_;
    for (const auto& sub : subviews)
        sub->resizeWithOldSuperviewSize(oldSize);
}

// The superview's change of size is shared evenly among the flexible parts of each axis (the
// margin at the small coordinate, the size, the margin at the large one), so that a view
// keeps its proportions. In a flipped superview the bottom margin is the one at the large y.
void View::resizeWithOldSuperviewSize(Size oldSize) {
    // A view with no superview, or with no flexible part, keeps its frame.
    if (!superview_ || autoresizingMask_ == ViewNotSizable)
        return;
    const Size newSize = superview_->frame().size;
    Rect f = frame_;
    const AutoresizingMask m = autoresizingMask_;

    const int xParts = ((m & ViewMinXMargin) ? 1 : 0) + ((m & ViewWidthSizable) ? 1 : 0) +
                       ((m & ViewMaxXMargin) ? 1 : 0);
    if (xParts > 0) {
        // Example: the superview's width grows from 100 to 160 with the mask
        // MinXMargin|WidthSizable. That is two parts, so the share is 30: the width grows by 30
        // and x moves by 30, which leaves the right margin as it was. Widths never drop below 0.
        const double share = (newSize.width - oldSize.width) / xParts;
        if (m & ViewWidthSizable)
            f.size.width = std::max(0.0, f.size.width + share);
        if (m & ViewMinXMargin)
            f.origin.x += share;
    }
    const int yParts = ((m & ViewMinYMargin) ? 1 : 0) + ((m & ViewHeightSizable) ? 1 : 0) +
                       ((m & ViewMaxYMargin) ? 1 : 0);
    if (yParts > 0) {
        const double share = (newSize.height - oldSize.height) / yParts;
        if (m & ViewHeightSizable)
            f.size.height = std::max(0.0, f.size.height + share);
        // The origin moves only when the margin at the small-y side has a share. That margin is
        // MinYMargin in an unflipped superview and MaxYMargin in a flipped one.
        const AutoresizingMask movesOrigin =
            superview_->isFlipped() ? ViewMaxYMargin : ViewMinYMargin;
        if (m & movesOrigin)
            f.origin.y += share;
    }
    // Going through setFrame redraws the view and, in turn, autoresizes its own subviews.
    setFrame(f);
}

void View::setNeedsDisplay(bool flag) {
    if (flag)
        setNeedsDisplayInRect(bounds());
    else
        dirtyRect_ = {};
}

void View::setNeedsDisplayInRect(const Rect& rect) {
    // The rectangle is cut to the bounds and empty ones are ignored. The dirty area grows as the
    // bounding union of everything marked.
    const Rect r = rect.intersection(bounds());
    if (r.isEmpty())
        return;
    dirtyRect_ = dirtyRect_.isEmpty() ? r : dirtyRect_.unionWith(r);
    invalidateInWindow(r);
}

void View::invalidateInWindow(const Rect& rect) {
    // A view with no window, or one hidden by itself or an ancestor, tells no window.
    if (!window_ || isHiddenOrHasHiddenAncestor())
        return;
    window_->invalidateBaseRect(convertRectToView(rect, nullptr));
}

void View::display() {
    displayRect(bounds());
}

void View::displayRect(const Rect& rect) {
    // Draws at once through the window, which redraws everything under that base area from the
    // root down, not this view alone.
    if (window_)
        window_->displayBaseRect(convertRectToView(rect.intersection(bounds()), nullptr));
}

void View::displayIfNeeded() {
    // The window draws its whole dirty region, not only this view's part.
    if (window_ && needsDisplay())
        window_->displayIfNeeded();
}

void View::drawRect(const Rect& /*dirtyRect*/) {}

Rect View::visibleRect() const {
    if (isHiddenOrHasHiddenAncestor())
        return {};
    // Works in base coordinates: the view's bounds are cut by every ancestor's bounds and by the
    // window's size, then converted back.
    Rect r = convertRectToView(bounds(), nullptr);
    for (const View* a = superview_; a; a = a->superview_)
        r = r.intersection(a->convertRectToView(a->bounds(), nullptr));
    if (window_)
        r = r.intersection(Rect({}, window_->frame().size));
    if (r.isEmpty())
        return {};
    return convertRectFromView(r, nullptr);
}

void View::setAlphaValue(double alpha) {
    if (alphaValue_ == alpha)
        return;
    alphaValue_ = alpha;
    setNeedsDisplay(true);
}

void View::drawHierarchy(const Rect& dirtyInSuperview) {
    GraphicsContext* context = GraphicsContext::currentContext();
    // Nothing is drawn when there is no current context, when the view is hidden, or when alpha is
    // 0 or less.
    if (!context || hidden_ || alphaValue_ <= 0)
        return;
    const Rect dirty = dirtyInSuperview.intersection(frame_);
    if (dirty.isEmpty())
        return;
    GraphicsStateSaver saver;
    // Moves to the frame origin, mirrors across the frame height when the context's flipping
    // differs from this view's, then shifts by the bounds origin, so drawRect sees bounds
    // coordinates.
    context->translate(frame_.minX(), frame_.minY());
    if (context->isFlipped() != isFlipped())
        context->flipCoordinates(frame_.height());
    context->translate(-boundsOrigin_.x, -boundsOrigin_.y);
    const Rect local =
        mapRect(dirty, [this](Point p) { return fromSuperview(*this, p); }).intersection(bounds());
    context->clipToRect(local);
    // With partial alpha, the view and its subviews are drawn into a cairo group and painted once,
    // so overlapping subviews fade as one layer.
    const bool group = alphaValue_ < 1.0;
    if (group)
        cairo_push_group(context->cairo());
    drawRect(local);
    auto subviews = subviews_;
    for (const auto& sub : subviews)
        sub->drawHierarchy(local);
    if (group) {
        cairo_pop_group_to_source(context->cairo());
        cairo_paint_with_alpha(context->cairo(), alphaValue_);
    }
}

View* View::hitTest(Point point) {
    if (hidden_)
        return nullptr;
    // The point is in the superview's coordinates, so the superview's flipping decides which edges
    // are inside.
    if (!platform::mouseInRect(point, frame_, flippedOf(superview_)))
        return nullptr;
    const Point local = fromSuperview(*this, point);
    // Subviews are tried front to back, the reverse of drawing order, so the frontmost one that is
    // hit wins; if none is, the view itself is the hit.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest(local))
            return hit;
    return this;
}

bool View::mouseInRect(Point point, const Rect& rect) const {
    return platform::mouseInRect(point, rect, isFlipped());
}

bool View::performKeyEquivalent(const Event& event) {
    // The view only passes the event to its subviews; the first one that is not hidden and takes
    // it ends the search.
    auto subviews = subviews_;
    for (const auto& sub : subviews)
        if (!sub->isHidden() && sub->performKeyEquivalent(event))
            return true;
    return false;
}

Point View::convertPointFromView(Point point, const View* view) const {
    return fromBase(this, toBase(view, point));
}

Point View::convertPointToView(Point point, const View* view) const {
    return fromBase(view, toBase(this, point));
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
    return mapRect(rect, [&](Point p) { return convertPointFromView(p, view); });
}

Rect View::convertRectToView(const Rect& rect, const View* view) const {
    return mapRect(rect, [&](Point p) { return convertPointToView(p, view); });
}

Size View::convertSizeFromView(Size size, const View* view) const {
    // Sizes go through a rectangle at the origin, and rectFromCorners keeps them non-negative even
    // across a flip.
    return convertRectFromView(Rect({}, size), view).size;
}

Size View::convertSizeToView(Size size, const View* view) const {
    return convertRectToView(Rect({}, size), view).size;
}

void View::addTrackingArea(std::shared_ptr<TrackingArea> area) {
    if (!area)
        return;
    // A null area is ignored. Adding the same area twice lists it twice.
    area->view_ = this;
    trackingAreas_.push_back(std::move(area));
}

void View::removeTrackingArea(const TrackingArea* area) {
    auto it = std::find_if(trackingAreas_.begin(), trackingAreas_.end(),
                           [&](const auto& a) { return a.get() == area; });
    if (it == trackingAreas_.end())
        return;
    (*it)->view_ = nullptr;
    trackingAreas_.erase(it);
}

void View::addCursorRect(const Rect& rect, Cursor* cursor) {
    // A null cursor or an empty rectangle is ignored. removeCursorRect drops every entry matching
    // both the rectangle and the cursor.
    if (cursor && !rect.isEmpty())
        cursorRects_.emplace_back(rect, cursor);
}

void View::removeCursorRect(const Rect& rect, Cursor* cursor) {
    std::erase_if(cursorRects_,
                  [&](const auto& r) { return r.first == rect && r.second == cursor; });
}

void View::discardCursorRects() {
    cursorRects_.clear();
}

View* View::nextKeyView() const {
    return nextKeyView_.lock().get();
}

void View::setNextKeyView(View* view) {
    // The old neighbour's back link is cleared only if it points here. The new view's previous
    // link is overwritten, so a view's previous is the last view that named it.
    if (View* old = nextKeyView())
        if (old->previousKeyView() == this)
            old->previousKeyView_.reset();
    nextKeyView_ = view ? view->weak_from_this() : std::weak_ptr<View>();
    if (view)
        view->previousKeyView_ = weak_from_this();
}

View* View::previousKeyView() const {
    return previousKeyView_.lock().get();
}

bool View::canBecomeKeyView() const {
    // Needs a window, a view willing to be first responder, no hidden ancestor, and some part in
    // sight.
    return window_ && acceptsFirstResponder() && !isHiddenOrHasHiddenAncestor() &&
           !visibleRect().isEmpty();
}

// Loops of key views may close anywhere, not only at the view asked, so each walk stops at the
// first view it meets twice.
View* View::nextValidKeyView() const {
    // `seen` starts with this view, so the walk ends when it comes back round. Example: with
    // A→B→C→B and neither B nor C able to take the keyboard, the walk from A visits B and C, then
    // stops at B and gives nullptr.
    std::set<const View*> seen{this};
    for (View* v = nextKeyView(); v && seen.insert(v).second; v = v->nextKeyView())
        if (v->canBecomeKeyView())
            return v;
    return nullptr;
}

View* View::previousValidKeyView() const {
    std::set<const View*> seen{this};
    for (View* v = previousKeyView(); v && seen.insert(v).second; v = v->previousKeyView())
        if (v->canBecomeKeyView())
            return v;
    return nullptr;
}

std::string View::description() const {
    return Object::description() + " frame " + stringFromRect(frame_);
}

} // namespace platform
