/*
 * Checks how DirtyRegion merges the rectangles added to it. Overlapping, touching or contained
 * rectangles join, distant ones stay apart and empty ones are dropped. Past kMaxRects parts,
 * everything collapses into one bounding rectangle, which take() hands over while leaving the
 * region empty.
 */
#include "platform/kit/DirtyRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using platform::DirtyRegion;
using platform::Rect;

// Sorts by minY and then minX, so the comparison does not depend on the order in which the region
// keeps its parts.
std::vector<Rect> sorted(std::vector<Rect> rects) {
    std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) {
        return a.minY() != b.minY() ? a.minY() < b.minY() : a.minX() < b.minX();
    });
    return rects;
}

TEST(DirtyRegion, KeepsApartWhatIsFarApartAndJoinsWhatOverlaps) {
    struct Case {
        std::string name;
        std::vector<Rect> added;
        std::vector<Rect> parts;
    };
    // In the chain case the gap from 40 to 60 between the first two is bridged by 30–70, so all
    // three become 0–100; the corner case overlaps only a 10x10 square and stays two.
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"empty rectangles are no change", {{5, 5, 0, 10}, {5, 5, 10, 0}}, {}},
        {"one", {{10, 10, 20, 20}}, {{10, 10, 20, 20}}},
        {"top and bottom stay two", {{0, 0, 300, 20}, {0, 400, 300, 50}},
         {{0, 0, 300, 20}, {0, 400, 300, 50}}},
        {"inside one already", {{0, 0, 100, 100}, {10, 10, 5, 5}}, {{0, 0, 100, 100}}},
        {"holding one already", {{10, 10, 5, 5}, {0, 0, 100, 100}}, {{0, 0, 100, 100}}},
        {"side by side join", {{0, 0, 50, 20}, {50, 0, 50, 20}}, {{0, 0, 100, 20}}},
        {"a join reaching a third joins it too",
         {{0, 0, 40, 10}, {60, 0, 40, 10}, {30, 0, 40, 10}},
         {{0, 0, 100, 10}}},
        {"a small overlap in a corner stays two", {{0, 0, 100, 100}, {90, 90, 100, 100}},
         {{0, 0, 100, 100}, {90, 90, 100, 100}}},
    };
    for (const Case& c : cases) {
        DirtyRegion region;
        for (const Rect& r : c.added)
            region.add(r);
        EXPECT_EQ(sorted(region.rects()), sorted(c.parts)) << c.name;
        EXPECT_EQ(region.isEmpty(), c.parts.empty()) << c.name;
    }
}

TEST(DirtyRegion, ManyScatteredPartsBecomeTheirBounds) {
    DirtyRegion region;
    // Runs kMaxRects + 1 times, one past the limit, adding 10x10 squares on a diagonal 100 apart
    // so that no two overlap or touch.
    for (int i = 0; i <= static_cast<int>(DirtyRegion::kMaxRects); ++i)
        region.add({static_cast<double>(i) * 100, static_cast<double>(i) * 100, 10, 10});
    ASSERT_EQ(region.rects().size(), 1u);
    const double last = static_cast<double>(DirtyRegion::kMaxRects) * 100;
    // The bounds run from the first square's corner at the origin to the far corner of the last
    // one, at kMaxRects * 100 + 10 on each axis.
    EXPECT_EQ(region.rects()[0], Rect(0, 0, last + 10, last + 10));

    const std::vector<Rect> taken = region.take();
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_TRUE(region.isEmpty());
}

} // namespace
