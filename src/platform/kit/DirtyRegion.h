#pragma once

#include "platform/graphics/Geometry.h"

#include <vector>

namespace platform {

// What of a window needs drawing: a few rectangles, not their union, so that a control that
// changed at the top and a message that changed at the bottom do not redraw everything
// between them. A rectangle that overlaps another, or lies so close to it that drawing their
// union costs no more than drawing both, joins it; past kMaxRects the region is one rectangle.
class DirtyRegion {
public:
    static constexpr std::size_t kMaxRects = 8;

    bool isEmpty() const { return rects_.empty(); }
    const std::vector<Rect>& rects() const { return rects_; }
    // The smallest rectangle holding every part.
    Rect bounds() const;

    void add(const Rect& rect);
    void clear() { rects_.clear(); }
    // Answers the parts and empties the region.
    std::vector<Rect> take();

private:
    std::vector<Rect> rects_;
};

} // namespace platform
