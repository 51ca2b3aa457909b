/*
 * Lays out views from per-attribute constraints that tie an edge, centre or width of a view to a
 * value of a source view or of the superview's bounds. Each managed view has one container that
 * holds at most one constraint per attribute. layout walks the visible views and places a view's
 * sources first by recursion. A stack of views in progress breaks cycles, and a set of placed
 * views records which views are done. Computed frames collect in a map keyed by view and are
 * applied only when every view is worked out; after that each view's tool tip is set again. Hidden
 * sources are passed over by following their own constraint for the same attribute.
 */
#include "widgets/QXConstraintLayoutManager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

using platform::Rect;
using platform::View;
using Attribute = QXViewConstraint::Attribute;

namespace {

// One axis of a frame: its origin and its length.
struct Span {
    double origin;
    double length;
};

// Edge or centre 1 (min), 2 (mid) or 3 (max) of a span.
double spanValue(Span span, int which) {
    // The x attributes arrive here as they are, and the y ones arrive shifted down by 4, so both
    // axes share this 1-3 numbering. For origin 10 and length 20 the values are min 10, mid 20 and
    // max 30.
    switch (which) {
    case 1:
        return span.origin;
    case 2:
        return span.origin + span.length / 2;
    default:
        return span.origin + span.length;
    }
}

// Puts edge or centre `which` of the span at `target`; with a kept edge or centre, the span is
// stretched so that the kept one stays where it was.
Span moveSpan(Span span, int which, double target, int kept) {
    // Take origin 10 and length 20, which spans 10 to 30. Moving min to 0 while keeping max gives
    // {0, 30}. Moving mid to 25 while keeping min gives {10, 30}, whose mid is 25. Moving max to
    // 40 while keeping mid gives {0, 40}, still centred on 20.
    const double min0 = span.origin;
    const double mid0 = span.origin + span.length / 2;
    const double max0 = span.origin + span.length;
    // Keeping the very edge that is being moved counts as keeping none, so that case takes the
    // plain move.
    switch (kept == which ? 0 : kept) {
    case 1:
        return {min0, which == 2 ? 2 * (target - min0) : target - min0};
    case 2:
        if (which == 1)
            return {target, 2 * (mid0 - target)};
        return {2 * mid0 - target, 2 * (target - mid0)};
    case 3:
        if (which == 1)
            return {target, max0 - target};
        return {2 * target - max0, 2 * (max0 - target)};
    default:
        // With nothing kept, the span keeps its length and shifts, so moving mid to 25 gives {15,
        // 20}.
        return {target - (which == 2   ? span.length / 2
                          : which == 3 ? span.length
                                       : 0),
                span.length};
    }
}

// The attribute of the same axis to keep while `attr` changes: the view's constraint for it
// decides. Width never keeps.
Attribute keptAttribute(const ViewContainer& container, Attribute attr) {
    // The first of the two that the view has a constraint for wins, and 0 means nothing is kept.
    // MinX keeps MaxX when there is one, so a view with both edges constrained is stretched
    // instead of moved.
    auto pick = [&container](Attribute first, Attribute second) -> Attribute {
        if (container.constraint(first))
            return first;
        if (container.constraint(second))
            return second;
        return 0;
    };
    switch (attr) {
    case QXViewConstraint::MinX:
        return pick(QXViewConstraint::MaxX, QXViewConstraint::MidX);
    case QXViewConstraint::MidX:
        return pick(QXViewConstraint::MinX, QXViewConstraint::MaxX);
    case QXViewConstraint::MaxX:
        return pick(QXViewConstraint::MinX, QXViewConstraint::MidX);
    case QXViewConstraint::MinY:
        return pick(QXViewConstraint::MaxY, QXViewConstraint::MidY);
    case QXViewConstraint::MidY:
        return pick(QXViewConstraint::MinY, QXViewConstraint::MaxY);
    case QXViewConstraint::MaxY:
        return pick(QXViewConstraint::MinY, QXViewConstraint::MidY);
    default:
        return 0;
    }
}

bool contains(const std::vector<const View*>& stack, const View* view) {
    return std::find(stack.begin(), stack.end(), view) != stack.end();
}

} // namespace

QXViewConstraint::QXViewConstraint(Attribute attr, std::shared_ptr<View> srcView, Attribute srcAttr,
                                   double offset)
    : _srcView(std::move(srcView)), _offset(offset), _srcAttr(srcAttr), _attr(attr) {}

QXViewConstraint QXViewConstraint::constraintWithAttribute(Attribute attr,
                                                           std::shared_ptr<View> srcView,
                                                           Attribute srcAttr, double offset) {
    return QXViewConstraint(attr, std::move(srcView), srcAttr, offset);
}

ViewContainer::ViewContainer(std::shared_ptr<View> view) : _view(std::move(view)) {}

const QXViewConstraint* ViewContainer::constraint(Attribute attr) const {
    const auto found = _constraints.find(attr);
    return found == _constraints.end() ? nullptr : &found->second;
}

void ViewContainer::setConstraint(const QXViewConstraint& constraint) {
    // A second constraint for the same attribute replaces the first.
    _constraints.insert_or_assign(constraint.attr(), constraint);
}

QXViewConstraintLayoutManager::QXViewConstraintLayoutManager() {
    _views.reserve(15);
    _placedViews.reserve(15);
    _stack.reserve(15);
}

void QXViewConstraintLayoutManager::addConstraint(const QXViewConstraint& constraint,
                                                  std::shared_ptr<View> view) {
    // A null view is ignored. The first constraint for a view creates its container, which then
    // holds the view.
    if (!view)
        return;
    ViewContainer* container = findContainer(view.get());
    if (!container) {
        _views.push_back(std::make_unique<ViewContainer>(std::move(view)));
        container = _views.back().get();
    }
    container->setConstraint(constraint);
}

void QXViewConstraintLayoutManager::resetConstraintsForView(const View* view) {
    // This drops the view's container with all of its constraints; the view's current frame stays
    // as it is.
    const auto found = std::find_if(_views.begin(), _views.end(),
                                    [view](const auto& entry) { return entry->view() == view; });
    if (found != _views.end())
        _views.erase(found);
}

ViewContainer* QXViewConstraintLayoutManager::findContainer(const View* view) const {
    for (const auto& container : _views) {
        if (container->view() == view)
            return container.get();
    }
    return nullptr;
}

void QXViewConstraintLayoutManager::layout() {
    // Placement state starts empty on every pass, so nothing carries over from an earlier layout.
    _placedViews.clear();
    _stack.clear();
    _placedFrames.clear();
    // Hidden views are not placed and keep their frames. A view already placed as another's source
    // is placed again when the loop reaches it, starting from its computed frame.
    for (const auto& container : _views) {
        if (!container->view()->isHidden())
            placeView(*container->view());
    }
    // Frames are set only after every placement, so a calculation reads the computed frames of its
    // sources through placedFrame.
    for (const auto& container : _views) {
        View& view = *container->view();
        if (const auto placed = _placedFrames.find(&view); placed != _placedFrames.end())
            view.setFrame(placed->second);
    }
    _placedViews.clear();
    _stack.clear();
    _placedFrames.clear();
    // Each view's tool tip is read, cleared and set again once the frames have moved.
    for (const auto& container : _views) {
        View& view = *container->view();
        std::string toolTip = view.toolTip();
        view.removeAllToolTips();
        view.setToolTip(std::move(toolTip));
    }
}

void QXViewConstraintLayoutManager::placeView(View& view) {
    // The stack marks the placements in progress, so a source that depends back on one of them is
    // caught.
    _stack.push_back(&view);
    // The superview is the fixed frame of reference, never placed itself.
    if (view.superview())
        _placedViews.insert(view.superview());
    calculatePlacement(view);
    _stack.pop_back();
    // A view is marked placed only when all its attributes are done.
    _placedViews.insert(&view);
}

void QXViewConstraintLayoutManager::calculatePlacement(View& view) {
    // Width last: it reads the view's final x.
    static constexpr Attribute order[] = {QXViewConstraint::MinX, QXViewConstraint::MaxX,
                                          QXViewConstraint::MidX, QXViewConstraint::MinY,
                                          QXViewConstraint::MaxY, QXViewConstraint::MidY,
                                          QXViewConstraint::Width};
    // MinX runs before MaxX. Take a frame at x 0 with width 50: MinX to 10 keeping MaxX gives x 10
    // and width 40, then MaxX to 80 keeping MinX gives width 70.
    for (Attribute attr : order)
        calculateConstraintOfView(view, attr);
}

void QXViewConstraintLayoutManager::calculateConstraintOfView(View& view, Attribute attr) {
    // A view with no container, or with no constraint for this attribute, keeps its value for this
    // attribute.
    const ViewContainer* container = findContainer(&view);
    if (!container)
        return;
    const QXViewConstraint* constraint = container->constraint(attr);
    if (!constraint)
        return;
    const QXViewConstraint* link = nullptr;
    View* source = resolveSource(attr, view, &link);
    // Hidden sources that lead to the superview: the view takes the place of the last of them,
    // with that one's edge and offset (the margin of a row's first button).
    if (link && (!source || source == view.superview()))
        constraint = link;
    // From here on, a null source means the reference is the superview's bounds.
    if (source == view.superview())
        source = nullptr;
    // When a source is caught on the stack, this attribute is left unapplied on this pass.
    if (source) {
        // A source waiting on the stack is waiting for this very placement: skip the cycle.
        if (contains(_stack, source))
            return;
        // A source that is not yet placed is placed first, by recursion, so the frame read below
        // is its computed one.
        if (!_placedViews.contains(source))
            placeView(*source);
    }
    Rect reference;
    Attribute srcAttr = constraint->srcAttr();
    if (source) {
        reference = placedFrame(*source);
    } else {
        if (view.superview())
            reference = {0, 0, view.superview()->frame().width(),
                         view.superview()->frame().height()};
        // Against the superview a constraint always pairs like with like: MaxX with offset -10
        // puts the right edge 10 short of the superview's width.
        srcAttr = attr;
    }
    // The change builds on the frame computed so far, so each attribute in the order adds to the
    // ones before it.
    _placedFrames[&view] = changedFrame(attr, placedFrame(view), reference, srcAttr,
                                        constraint->offset(), keptAttribute(*container, attr));
}

Rect QXViewConstraintLayoutManager::placedFrame(const View& view) const {
    const auto placed = _placedFrames.find(&view);
    // A view that is not placed, or is hidden, is read at its live frame.
    return placed != _placedFrames.end() ? placed->second : view.frame();
}

View* QXViewConstraintLayoutManager::sourceViewForAttribute(Attribute attr,
                                                            const View& view) const {
    // The same walk as layout's, without reporting the substitute constraint.
    return resolveSource(attr, view, nullptr);
}

View* QXViewConstraintLayoutManager::resolveSource(Attribute attr, const View& view,
                                                   const QXViewConstraint** lastLink) const {
    const ViewContainer* container = findContainer(&view);
    const QXViewConstraint* constraint = container ? container->constraint(attr) : nullptr;
    if (lastLink)
        *lastLink = nullptr;
    if (!constraint)
        return nullptr;
    // Hidden sources whose constraints lead round in a circle would be followed for ever; such
    // a chain has no visible source, so the superview is the reference.
    std::vector<const View*> visited;
    View* source = constraint->srcView();
    // A visible source ends the walk at once; each hidden one is passed over through its own
    // constraint for the same attribute.
    while (source && source->isHidden()) {
        // Reaching a hidden view that was already passed means the chain goes round in a circle.
        // The answer is then no source and no link.
        if (contains(visited, source)) {
            if (lastLink)
                *lastLink = nullptr;
            return nullptr;
        }
        visited.push_back(source);
        const ViewContainer* sourceContainer = findContainer(source);
        // A hidden source that has no container is returned as it is, and its frame serves as the
        // reference.
        if (!sourceContainer)
            return source;
        const QXViewConstraint* next = sourceContainer->constraint(attr);
        // A hidden source with no constraint for this attribute leads to the superview, and the
        // link found before it, if any, is still reported.
        if (!next)
            return nullptr;
        if (lastLink)
            *lastLink = next;
        source = next->srcView();
    }
    return source;
}

void QXViewConstraintLayoutManager::changeAttribute(Attribute attr, View& view,
                                                    const View* relativeTo, Attribute srcAttr,
                                                    double offset, Attribute keep) {
    // This applies one constraint straight to the live frames, outside layout. relativeTo is read
    // at its current frame, and a null relativeTo means the superview's bounds.
    Rect reference;
    if (relativeTo) {
        reference = relativeTo->frame();
    } else {
        if (view.superview())
            reference = {0, 0, view.superview()->frame().width(),
                         view.superview()->frame().height()};
        srcAttr = attr;
    }
    view.setFrame(changedFrame(attr, view.frame(), reference, srcAttr, offset, keep));
}

Rect QXViewConstraintLayoutManager::changedFrame(Attribute attr, Rect frame,
                                                 const Rect& reference, Attribute srcAttr,
                                                 double offset, Attribute keep) {
    // These range checks hold only as long as MinX to MaxX and MinY to MaxY each form an unbroken
    // run of attribute values.
    if (attr >= QXViewConstraint::MinX && attr <= QXViewConstraint::MaxX) {
        const Span span{frame.origin.x, frame.size.width};
        // A source attribute of the other axis gives no target: the view's own x, as it is.
        const double target =
            srcAttr >= QXViewConstraint::MinX && srcAttr <= QXViewConstraint::MaxX
                ? spanValue({reference.origin.x, reference.size.width}, srcAttr) + offset
                : frame.origin.x;
        const Span moved = moveSpan(span, attr, target, keep);
        frame.origin.x = moved.origin;
        frame.size.width = moved.length;
    } else if (attr >= QXViewConstraint::MinY && attr <= QXViewConstraint::MaxY) {
        const Span span{frame.origin.y, frame.size.height};
        const double target =
            srcAttr >= QXViewConstraint::MinY && srcAttr <= QXViewConstraint::MaxY
                ? spanValue({reference.origin.y, reference.size.height}, srcAttr - 4) + offset
                : frame.origin.y;
        // The attribute and the kept one are both shifted down by 4 into the 1-3 range; a kept
        // value of 0 stays 0.
        const Span moved = moveSpan(span, attr - 4, target, keep ? keep - 4 : 0);
        frame.origin.y = moved.origin;
        frame.size.height = moved.length;
    } else if (attr == QXViewConstraint::Width) {
        // Width fills to the reference's far edge, less the offset. A reference at x 0 with width
        // 300, a frame at x 20 and an offset of 10 give width 270, so the frame ends at 290. The
        // absolute value also shortens a frame that starts left of the reference. The kept
        // attribute and srcAttr play no part here.
        frame.size.width =
            reference.size.width - std::abs(frame.origin.x - reference.origin.x) - offset;
    }
    return frame;
}
