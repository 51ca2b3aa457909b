/*
 * Lays out the subviews of registered container views, and stacks the containers themselves in a
 * superview, in coordinates whose y grows upward. addView records a container with its size
 * limits. Registering it for vertical or horizontal layout wraps each current subview in a
 * ControlLayout, records for each side either the gap to the container's edge or the gap to the
 * nearest control on that side, and sorts the list. layoutView and minimumSizeOfView work only
 * from those recorded gaps, so a container must be registered after its subviews are in place, and
 * again whenever they change. arrangeAllViewsTopDownInSuperview shares the spare height among the
 * containers within their limits, then stacks them from the top, centred.
 */
#include "widgets/QXViewLayoutManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

using platform::Rect;
using platform::Size;
using platform::View;

namespace {

bool hasMask(const View& view, platform::AutoresizingMask bit) {
    return (view.autoresizingMask() & bit) != 0;
}

// The upper limit wins over the lower one when they disagree, then the lower one applies, so an
// inconsistent pair still gives one answer.
double clampTo(double value, double lower, double upper) {
    return std::max(lower, std::min(value, upper));
}

// The comparators need not be a strict weak ordering for every set of frames, which std::sort
// does not tolerate; a stable insertion sort gives a defined order for any answers (and the
// lists are a handful of controls).
template <class Compare> void sortControls(LayoutView::Controls& controls, Compare compare) {
    for (std::size_t i = 1; i < controls.size(); ++i) {
        for (std::size_t j = i; j > 0 && compare(*controls[j], *controls[j - 1]) < 0; --j)
            std::swap(controls[j], controls[j - 1]);
    }
}

// The comparisons are strict, so frames that only share an edge, such as x ranges 0..10 and
// 10..20, do not overlap.
bool overlapsHorizontally(const Rect& a, const Rect& b) {
    return b.maxX() > a.minX() && a.maxX() > b.minX();
}

bool overlapsVertically(const Rect& a, const Rect& b) {
    return b.maxY() > a.minY() && a.maxY() > b.minY();
}

enum class Side { top, bottom, left, right };

// The control nearest to `control` that lies wholly on `side` of it and overlaps it across the
// other axis; of several at the same distance, the first in the list.
ControlLayout* nearestNeighbour(const ControlLayout& control, const LayoutView::Controls& controls,
                                Side side) {
    const Rect k = control.view()->frame();
    ControlLayout* best = nullptr;
    double bestGap = 0;
    for (const auto& other : controls) {
        const Rect o = other->view()->frame();
        double gap = 0;
        bool across = false;
        switch (side) {
        case Side::top:
            gap = o.minY() - k.maxY();
            across = overlapsHorizontally(k, o);
            break;
        case Side::bottom:
            gap = k.minY() - o.maxY();
            across = overlapsHorizontally(k, o);
            break;
        case Side::left:
            gap = k.minX() - o.maxX();
            across = overlapsVertically(k, o);
            break;
        case Side::right:
            gap = o.minX() - k.maxX();
            across = overlapsVertically(k, o);
            break;
        }
        // A gap of zero or less is skipped, so touching or overlapping controls are never
        // neighbours, and neither is the control itself.
        if (across && gap > 0 && (!best || gap < bestGap)) {
            best = other.get();
            bestGap = gap;
        }
    }
    return best;
}

// The first visible control from `control` on, following `next`.
template <class Next> const ControlLayout* firstVisible(const ControlLayout* control, Next next) {
    // A hidden control is passed over by following its own neighbour on the same side; a null link
    // ends the chain.
    while (control && control->view()->isHidden())
        control = next(*control);
    return control;
}

} // namespace

ControlLayout::ControlLayout(std::shared_ptr<View> view) : _myself(std::move(view)) {}

// Orders column by column from left to right, and within a column from the top down. A result of
// -1 puts this control first, 1 puts it after `other`, and 0 (when it contains `other`) leaves the
// pair as they are. For example, with equal x ranges, this control at y 0..10 and `other` at y
// 20..30 gives 1, so the higher control comes first.
int ControlLayout::sortTopDown(const ControlLayout& other) const {
    const Rect k = _myself->frame();
    const Rect o = other._myself->frame();
    if (k.containsRect(o))
        return 0;
    if (k.minX() > o.maxX())
        return 1;
    if (k.maxX() <= o.minX())
        return -1;
    return o.minY() >= k.maxY() ? 1 : -1;
}

// Orders row by row from the top, and from left to right within a row. This control comes after
// `other` when it lies wholly to the right of it and `other` is not wholly below it, or when
// `other` lies wholly above it. Containment gives 0, and anything else gives -1.
int ControlLayout::sortLeftToRight(const ControlLayout& other) const {
    const Rect k = _myself->frame();
    const Rect o = other._myself->frame();
    if (k.containsRect(o))
        return 0;
    if (k.minX() > o.maxX() && o.maxY() >= k.minY())
        return 1;
    return o.minY() > k.maxY() ? 1 : -1;
}

// Both limits start at the view's current size, so a container whose limits are never set keeps
// that size through every growth and clamp.
LayoutView::LayoutView(std::shared_ptr<View> view)
    : _view(std::move(view)), _minSize(_view->frame().size), _maxSize(_view->frame().size) {}

QXViewLayoutManager::QXViewLayoutManager() {
    _layoutViews.reserve(5);
}

// A null view is ignored. A view already added keeps its entry and its registered controls, and
// only gets the new limits.
void QXViewLayoutManager::addView(std::shared_ptr<View> view, Size minSize, Size maxSize) {
    if (!view)
        return;
    LayoutView* layoutView = findView(view.get());
    if (!layoutView) {
        _layoutViews.push_back(std::make_unique<LayoutView>(std::move(view)));
        layoutView = _layoutViews.back().get();
    }
    layoutView->setMaximumSize(maxSize);
    layoutView->setMinimumSize(minSize);
}

// Drops the container's entry together with its limits; an unknown view changes nothing.
void QXViewLayoutManager::removeView(const View* view) {
    const auto found = std::find_if(_layoutViews.begin(), _layoutViews.end(),
                                    [view](const auto& entry) { return entry->view() == view; });
    if (found != _layoutViews.end())
        _layoutViews.erase(found);
}

void QXViewLayoutManager::setMinimumSize(Size size, const View* view) {
    if (LayoutView* layoutView = findView(view))
        layoutView->setMinimumSize(size);
}

void QXViewLayoutManager::setMaximumSize(Size size, const View* view) {
    if (LayoutView* layoutView = findView(view))
        layoutView->setMaximumSize(size);
}

// Equal limits pin the container, so growViewsHeightBy and setViewsWidthTo then leave it at this
// size.
void QXViewLayoutManager::setRequiredSize(Size size, const View* view) {
    setMinimumSize(size, view);
    setMaximumSize(size, view);
}

// Searches linearly by identity and returns null for a view that was never added.
LayoutView* QXViewLayoutManager::findView(const View* view) const {
    for (const auto& layoutView : _layoutViews) {
        if (layoutView->view() == view)
            return layoutView.get();
    }
    return nullptr;
}

void QXViewLayoutManager::registerViewForVerticalLayout(const View* view) {
    registerView(view, true);
}

void QXViewLayoutManager::registerViewForHorizontalLayout(const View* view) {
    registerView(view, false);
}

// Does nothing for a view that was not added; otherwise it replaces any earlier control list,
// reading the frames as they are now. Neighbour links are raw pointers to the ControlLayouts. The
// sort swaps only the owning pointers and never moves those objects, so the links stay valid for
// as long as this list is kept.
void QXViewLayoutManager::registerView(const View* view, bool topDown) {
    LayoutView* layoutView = findView(view);
    if (!layoutView)
        return;
    LayoutView::Controls controls;
    controls.reserve(view->subviews().size());
    for (const auto& subview : view->subviews())
        controls.push_back(std::make_unique<ControlLayout>(subview));
    // The neighbours are found in subview order (ties keep the first), before sorting.
    createNeighbours(controls);
    if (topDown)
        sortControls(controls, [](const ControlLayout& k, const ControlLayout& o) {
            return k.sortTopDown(o);
        });
    else
        sortControls(controls, [](const ControlLayout& k, const ControlLayout& o) {
            return k.sortLeftToRight(o);
        });
    layoutView->setControls(std::move(controls));
    layoutView->setTopDown(topDown);
}

// For each side, a flexible margin in the mask makes the control follow its nearest neighbour
// there, and the gap to that neighbour is stored. A fixed margin stores the distance to the
// container's edge instead. For example, in a container 100 high, a control whose top is at 80
// with a fixed top margin gets a top space of 20. A flexible side with no neighbour sets neither
// that space nor that link.
void QXViewLayoutManager::createNeighbours(const LayoutView::Controls& controls) {
    for (const auto& entry : controls) {
        ControlLayout& control = *entry;
        const View& view = *control.view();
        const Rect f = view.frame();
        const Size container = view.superview() ? view.superview()->frame().size : Size();

        // Because y grows upward, ViewMaxYMargin is the top margin here, and ViewMinYMargin
        // further down is the bottom one.
        if (hasMask(view, platform::ViewMaxYMargin)) {
            if (ControlLayout* top = findTopNeighbourToView(control, controls)) {
                control.setTopSpace(top->view()->frame().minY() - f.maxY());
                control.setTopNeighbour(top);
            }
        } else {
            control.setTopSpace(container.height - f.maxY());
        }

        if (hasMask(view, platform::ViewMinXMargin)) {
            if (ControlLayout* left = findLeftNeighbourToView(control, controls)) {
                control.setLeftSpace(f.minX() - left->view()->frame().maxX());
                control.setLeftNeighbour(left);
            }
        } else {
            control.setLeftSpace(f.minX());
        }

        if (hasMask(view, platform::ViewMaxXMargin)) {
            if (ControlLayout* right = findRightNeighbourToView(control, controls)) {
                control.setRightSpace(right->view()->frame().minX() - f.maxX());
                control.setRightNeighbour(right);
            }
        } else {
            control.setRightSpace(container.width - f.maxX());
        }

        if (hasMask(view, platform::ViewMinYMargin)) {
            if (ControlLayout* bottom = findBottomNeighbourToView(control, controls)) {
                control.setBottomSpace(f.minY() - bottom->view()->frame().maxY());
                control.setBottomNeighbour(bottom);
            }
        } else {
            control.setBottomSpace(f.minY());
        }
    }
}

ControlLayout* QXViewLayoutManager::findTopNeighbourToView(const ControlLayout& control,
                                                           const LayoutView::Controls& controls) {
    return nearestNeighbour(control, controls, Side::top);
}

ControlLayout*
QXViewLayoutManager::findBottomNeighbourToView(const ControlLayout& control,
                                               const LayoutView::Controls& controls) {
    return nearestNeighbour(control, controls, Side::bottom);
}

ControlLayout* QXViewLayoutManager::findLeftNeighbourToView(const ControlLayout& control,
                                                            const LayoutView::Controls& controls) {
    return nearestNeighbour(control, controls, Side::left);
}

ControlLayout* QXViewLayoutManager::findRightNeighbourToView(const ControlLayout& control,
                                                             const LayoutView::Controls& controls) {
    return nearestNeighbour(control, controls, Side::right);
}

// Neighbours lie strictly to one side, so the recursion through them always ends.
void QXViewLayoutManager::placeControl(ControlLayout& control, const Rect& frame) {
    // The control was already placed in this pass, either directly or as another control's
    // neighbour, so each control is moved only once.
    if (control.placed())
        return;
    View& view = *control.view();
    // Only the origin is computed; the control keeps its width and height.
    const Size size = view.frame().size;
    const double w = size.width;
    const double h = size.height;

    double x = 0;
    // A fixed left margin keeps the recorded distance from the left edge. Otherwise a fixed right
    // margin pins the control to the right edge: a frame width of 300, right space 20 and width 80
    // give x 200. With both margins flexible, the control follows its left neighbour.
    if (!hasMask(view, platform::ViewMinXMargin)) {
        x = control.leftSpace();
    } else if (!hasMask(view, platform::ViewMaxXMargin)) {
        x = frame.width() - control.rightSpace() - w;
    } else {
        // The neighbour is placed first so that its new frame is read. When the neighbour is
        // hidden, the control sits its own left space beyond the first visible control further
        // along the chain; when there is none, it sits at its left space from the edge.
        if (control.leftNeighbour())
            placeControl(*control.leftNeighbour(), frame);
        const ControlLayout* visible = firstVisible(
            control.leftNeighbour(), [](const ControlLayout& c) { return c.leftNeighbour(); });
        x = visible ? visible->view()->frame().maxX() + control.leftSpace() : control.leftSpace();
    }

    double y = 0;
    // Vertically the same choice applies: a fixed bottom margin, else pinned below the top edge by
    // its top space, else hung its top space below the top neighbour.
    if (!hasMask(view, platform::ViewMinYMargin)) {
        y = control.bottomSpace();
    } else if (!hasMask(view, platform::ViewMaxYMargin)) {
        y = frame.height() - control.topSpace() - h;
    } else {
        if (control.topNeighbour())
            placeControl(*control.topNeighbour(), frame);
        const ControlLayout* visible = firstVisible(
            control.topNeighbour(), [](const ControlLayout& c) { return c.topNeighbour(); });
        y = visible ? visible->view()->frame().minY() - control.topSpace() - h
                    : control.bottomSpace();
    }

    // The gap above a control always fits, even when that pushes it out at the bottom.
    if (frame.height() < y + h + control.topSpace())
        y = frame.height() - h - control.topSpace();

    view.setFrame({x, y, w, h});
    control.setPlaced(true);
}

// Clears every placed flag first, so each control moves once in this pass. Hidden controls are not
// placed for themselves, but they still are when a visible control follows them as neighbours.
// Only the container's width and height are used, so positions are in the container's own
// coordinates.
void QXViewLayoutManager::layoutView(const View* view) {
    LayoutView* layoutView = findView(view);
    if (!layoutView)
        return;
    for (const auto& control : layoutView->controls())
        control->setPlaced(false);
    const Rect frame = view->frame();
    for (const auto& control : layoutView->controls()) {
        if (!control->view()->isHidden())
            placeControl(*control, frame);
    }
}

// Returns zero for an unknown view. The probe moves the controls and leaves them marked as placed,
// so layoutView must run again before they are shown. Example: a control pinned to the top with
// top space 10, height 20 and bottom space 5 lands at y -30 in the probe, so the height needed is
// 5 - (-30) = 35.
Size QXViewLayoutManager::minimumSizeOfView(const View* view) {
    LayoutView* layoutView = findView(view);
    if (!layoutView)
        return {};
    const auto& controls = layoutView->controls();

    double minW = 0;
    for (const auto& control : controls) {
        control->setPlaced(false);
        minW = std::max(minW, control->leftSpace() + control->view()->frame().width() +
                                  control->rightSpace());
    }
    // In a frame of no height, controls pinned to the top land below zero; the minimum height
    // is what lifts every one of them above its bottom gap.
    const Rect probe{0, 0, minW, 0};
    for (const auto& control : controls)
        placeControl(*control, probe);

    double minH = 0;
    for (const auto& control : controls) {
        if (control->view()->isHidden())
            continue;
        const Rect f = control->view()->frame();
        minW = std::max(minW, f.maxX() + control->rightSpace());
        // minH ends as the largest value of bottomSpace minus minY over the visible controls, and
        // never below zero.
        if (f.minY() + minH - control->bottomSpace() < 0)
            minH = control->bottomSpace() - f.minY();
    }
    return {minW, minH};
}

// Sums the widths and the heights of the visible containers, each clamped into its own limits;
// hidden ones add nothing.
Size QXViewLayoutManager::calculateRequiredSize() const {
    Size total;
    for (const auto& layoutView : _layoutViews) {
        if (layoutView->view()->isHidden())
            continue;
        const Size size = layoutView->view()->frame().size;
        const Size lower = layoutView->minimumSize();
        const Size upper = layoutView->maximumSize();
        total.width += clampTo(size.width, lower.width, upper.width);
        total.height += clampTo(size.height, lower.height, upper.height);
    }
    return total;
}

// Containers not already in `superview` are added to it, hidden ones too, but only visible ones
// count towards the height in use.
Size QXViewLayoutManager::arrangeAllViewsTopDownInSuperview(View& superview) {
    const Size area = superview.frame().size;

    double used = 0;
    for (const auto& layoutView : _layoutViews) {
        if (!layoutView->view()->isHidden())
            used += layoutView->view()->frame().height();
        if (layoutView->view()->superview() != &superview)
            superview.addSubview(layoutView->sharedView());
    }

    // The share is recomputed on every pass over the containers that can still change, so the
    // spare height is used up without being overshot: a pass cannot change the sign of the rest
    // (the check guards against rounding), and the pass limit against limits that disagree.
    double rest = area.height - used;
    const std::size_t passLimit = 2 * _layoutViews.size() + 2;
    // Example: an area 300 high holds two containers 100 high with maxima 120 and 500. On the
    // first pass, a rest of 100 over 2 open containers gives 50 each; the first stops at 120, so
    // 70 is used and 30 is left. On the next pass only the second is open; it takes all 30 and
    // ends at 180, leaving 0.
    for (std::size_t pass = 0; pass < passLimit && std::abs(rest) > 0.01; ++pass) {
        std::size_t open = 0;
        for (const auto& layoutView : _layoutViews) {
            const View& view = *layoutView->view();
            if (view.isHidden())
                continue;
            // A container off its limit on the far side moves too: growing snaps one above its
            // maximum down to it, which frees height for the others.
            const double limit =
                rest > 0 ? layoutView->maximumSize().height : layoutView->minimumSize().height;
            if (view.frame().height() != limit)
                ++open;
        }
        if (open == 0)
            break;
        // The share goes to every visible container, not only the open ones; those already at
        // their limit stay there through the clamp in growViewsHeightBy.
        const double grown = growViewsHeightBy(rest / static_cast<double>(open));
        const double left = rest - grown;
        if (std::abs(grown) < 0.01 || (left > 0) != (rest > 0)) {
            rest = left;
            break;
        }
        rest = left;
    }

    // Widths are set after the heights, each container clamped into its own width limits, hidden
    // ones included.
    setViewsWidthTo(area.width);

    // Stacks from the top edge down and centres each container: a container 300 wide in an area
    // 400 wide gets x 50. The returned height is what was actually stacked, which can differ from
    // the area's height when limits stop the growth.
    double y = area.height;
    double stacked = 0;
    for (const auto& layoutView : _layoutViews) {
        View& view = *layoutView->view();
        if (view.isHidden())
            continue;
        const Size size = view.frame().size;
        y -= size.height;
        stacked += size.height;
        view.setFrame({(area.width - size.width) * 0.5, y, size.width, size.height});
    }
    return {area.width, stacked};
}

Size QXViewLayoutManager::arrangeAllViewsLeftRightInSuperview(View& superview) {
    // Returns the superview's size and moves nothing.
    return superview.frame().size;
}

// Adds `amount` to each visible container's height, clamping only in the direction of the change:
// growing is capped at the maximum and shrinking is floored at the minimum. Returns the change
// actually made, which can be less than `amount` times the count; for a container past its limit,
// that container's change can even have the opposite sign.
double QXViewLayoutManager::growViewsHeightBy(double amount) {
    double growth = 0;
    for (const auto& layoutView : _layoutViews) {
        View& view = *layoutView->view();
        if (view.isHidden())
            continue;
        const Size size = view.frame().size;
        double height = size.height + amount;
        if (amount > 0)
            height = std::min(height, layoutView->maximumSize().height);
        else if (amount < 0)
            height = std::max(height, layoutView->minimumSize().height);
        view.setFrameSize({size.width, height});
        growth += height - size.height;
    }
    return growth;
}

// Applies the same rule as growViewsHeightBy, to widths.
double QXViewLayoutManager::growViewsWidthBy(double amount) {
    double growth = 0;
    for (const auto& layoutView : _layoutViews) {
        View& view = *layoutView->view();
        if (view.isHidden())
            continue;
        const Size size = view.frame().size;
        double width = size.width + amount;
        if (amount > 0)
            width = std::min(width, layoutView->maximumSize().width);
        else if (amount < 0)
            width = std::max(width, layoutView->minimumSize().width);
        view.setFrameSize({width, size.height});
        growth += width - size.width;
    }
    return growth;
}

// Clamps `width` into each container's own limits; unlike the growth methods, it also sizes hidden
// containers.
void QXViewLayoutManager::setViewsWidthTo(double width) {
    for (const auto& layoutView : _layoutViews) {
        View& view = *layoutView->view();
        view.setFrameSize(
            {clampTo(width, layoutView->minimumSize().width, layoutView->maximumSize().width),
             view.frame().height()});
    }
}

// Works as setViewsWidthTo does, for heights.
void QXViewLayoutManager::setViewsHeightTo(double height) {
    for (const auto& layoutView : _layoutViews) {
        View& view = *layoutView->view();
        view.setFrameSize({view.frame().width(), clampTo(height, layoutView->minimumSize().height,
                                                         layoutView->maximumSize().height)});
    }
}
