#include "platform/kit/DirtyRegion.h"

#include <algorithm>

namespace platform {

namespace {

double area(const Rect& r) {
    return r.isEmpty() ? 0 : r.width() * r.height();
}

// Drawing the union costs no more than drawing the two apart: they overlap, or the gap
// between them is a sliver.
bool worthJoining(const Rect& a, const Rect& b) {
    return area(a.unionWith(b)) <= area(a) + area(b);
}

} // namespace

Rect DirtyRegion::bounds() const {
    Rect all;
    for (const Rect& r : rects_)
        all = all.isEmpty() ? r : all.unionWith(r);
    return all;
}

void DirtyRegion::add(const Rect& rect) {
    if (rect.isEmpty())
        return;
    Rect joined = rect;
    // A join can make the new rectangle reach others: look again until nothing joins.
    for (bool again = true; again;) {
        again = false;
        for (auto it = rects_.begin(); it != rects_.end(); ++it) {
            if (it->containsRect(joined))
                return;
            if (joined.containsRect(*it) || worthJoining(*it, joined)) {
                joined = joined.unionWith(*it);
                rects_.erase(it);
                again = true;
                break;
            }
        }
    }
    rects_.push_back(joined);
    if (rects_.size() > kMaxRects) {
        const Rect all = bounds();
        rects_.assign(1, all);
    }
}

std::vector<Rect> DirtyRegion::take() {
    std::vector<Rect> parts;
    parts.swap(rects_);
    return parts;
}

} // namespace platform
