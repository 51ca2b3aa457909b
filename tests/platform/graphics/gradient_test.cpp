#include "GraphicsTestSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"

#include <cairo.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;
using graphics_test::Canvas;
using graphics_test::colorNear;

namespace {

const Color red = Color::redColor();
const Color blue = Color::blueColor();
const Gradient redToBlue(red, blue);

// Where along a radial gradient from a point at `c` to a circle of radius R at `e` the point
// `p` lies: the largest t with |p - c - t(e - c)| = t R.
double radialLocation(Point p, Point c, Point e, double R) {
    const double dx = e.x - c.x, dy = e.y - c.y;
    const double px = p.x - c.x, py = p.y - c.y;
    const double a = dx * dx + dy * dy - R * R;
    const double b = -2 * (px * dx + py * dy);
    const double cc = px * px + py * py;
    const double disc = std::sqrt(b * b - 4 * a * cc);
    const double t1 = (-b + disc) / (2 * a), t2 = (-b - disc) / (2 * a);
    return std::max(t1, t2) >= 0 && std::max(t1, t2) <= 1 ? std::max(t1, t2) : std::min(t1, t2);
}

} // namespace

TEST(Gradient, InterpolatesBetweenStopsAndHoldsTheEnds) {
    const Gradient g({red, Color::greenColor(), blue}, {0.0, 0.25, 1.0});
    EXPECT_EQ(g.numberOfColorStops(), 3u);
    EXPECT_TRUE(colorNear(g.interpolatedColorAtLocation(-1), red));
    EXPECT_TRUE(colorNear(g.interpolatedColorAtLocation(0.125), Color(0.5, 0.5, 0, 1)));
    EXPECT_TRUE(colorNear(g.interpolatedColorAtLocation(0.625), Color(0, 0.5, 0.5, 1)));
    EXPECT_TRUE(colorNear(g.interpolatedColorAtLocation(2), blue));

    // Stops given out of order are used in location order.
    const Gradient unordered({blue, red}, {1.0, 0.0});
    EXPECT_TRUE(colorNear(unordered.interpolatedColorAtLocation(0.1), Color(0.9, 0, 0.1, 1)));
    // More colours than locations: the extra colour is dropped, not read past the end.
    EXPECT_EQ(Gradient({red, blue, red}, {0.0, 1.0}).numberOfColorStops(), 2u);
}

TEST(Gradient, LinearAnglesRunEdgeToEdgeAndCornerToCorner) {
    struct Case {
        double angle;
        Point start, end; // pixels holding the first and last colour
    };
    const Case cases[] = {
        {0, {0, 50}, {99, 50}}, {90, {50, 0}, {50, 99}},  {-90, {50, 99}, {50, 0}},
        {45, {0, 0}, {99, 99}}, {180, {99, 50}, {0, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        Canvas canvas(100, 100);
        redToBlue.drawInRect({0, 0, 100, 100}, c.angle);
        EXPECT_TRUE(colorNear(canvas.at(int(c.start.x), int(c.start.y)), red, 0.03));
        EXPECT_TRUE(colorNear(canvas.at(int(c.end.x), int(c.end.y)), blue, 0.03));
        EXPECT_TRUE(colorNear(canvas.at(50, 50), Color(0.5, 0, 0.5, 1), 0.03));
    }
    // Across a square at 45 degrees, the other two corners are half way.
    Canvas canvas(100, 100);
    redToBlue.drawInRect({0, 0, 100, 100}, 45);
    EXPECT_TRUE(colorNear(canvas.at(0, 99), Color(0.5, 0, 0.5, 1), 0.03));
}

TEST(Gradient, LinearGradientSpansTheRectangleNotTheCanvas) {
    Canvas canvas(100, 40);
    redToBlue.drawInRect({20, 10, 40, 20}, 0);
    EXPECT_TRUE(colorNear(canvas.at(20, 15), red, 0.03));
    EXPECT_TRUE(colorNear(canvas.at(59, 15), blue, 0.03));
    EXPECT_TRUE(colorNear(canvas.at(40, 20), Color(0.5, 0, 0.5, 1), 0.03));
    EXPECT_TRUE(colorNear(canvas.at(19, 15), Color::clearColor()));
    EXPECT_TRUE(colorNear(canvas.at(60, 15), Color::clearColor()));
    EXPECT_TRUE(colorNear(canvas.at(40, 30), Color::clearColor()));
}

TEST(Gradient, AngleIsCounterClockwiseInTheViewsOwnCoordinates) {
    // In a flipped context y grows downwards, so 90 degrees runs from the top of the screen.
    Canvas canvas(20, 20, true);
    redToBlue.drawInRect({0, 0, 20, 20}, 90);
    EXPECT_TRUE(colorNear(canvas.at(10, 19), red, 0.05));
    EXPECT_TRUE(colorNear(canvas.at(10, 0), blue, 0.05));
}

TEST(Gradient, RadialStartsAtTheCentreAndCoversTheRectangle) {
    struct Case {
        Point relative;
    };
    const Case cases[] = {{{0, 0}}, {{0.5, 0.5}}, {{1, 0}}, {{-1, -1}}};
    const Rect rect(0, 0, 100, 60);
    for (const auto& c : cases) {
        SCOPED_TRACE(stringFromPoint(c.relative));
        Canvas canvas(100, 60);
        redToBlue.drawInRect(rect, c.relative);
        // The start circle is a point at the centre of the rectangle.
        EXPECT_TRUE(colorNear(canvas.at(50, 30), red, 0.03));

        const Point centre = rect.center();
        const Point end{centre.x + c.relative.x * 50, centre.y + c.relative.y * 30};
        double radius = 0;
        for (Point k : {Point(0, 0), Point(100, 0), Point(0, 60), Point(100, 60)})
            radius = std::max(radius, std::hypot(k.x - end.x, k.y - end.y));
        for (Point pixel : {Point(0, 0), Point(99, 0), Point(0, 59), Point(99, 59), Point(80, 30),
                            Point(50, 5)}) {
            const Point p{pixel.x + 0.5, pixel.y + 0.5};
            const double t = radialLocation(p, centre, end, radius);
            EXPECT_TRUE(colorNear(canvas.at(int(pixel.x), int(pixel.y)),
                                  redToBlue.interpolatedColorAtLocation(t), 0.03))
                << "pixel " << stringFromPoint(pixel) << " at " << t;
        }
    }
    // The farthest corner from an off-centre end circle gets the end colour.
    Canvas canvas(100, 60);
    redToBlue.drawInRect(rect, Point(1, 1));
    EXPECT_TRUE(colorNear(canvas.at(0, 0), blue, 0.03));
}

TEST(Gradient, PathVariantsUseThePathBoundsAndClipToThePath) {
    Canvas canvas(100, 100);
    const BezierPath oval = BezierPath::bezierPathWithOvalInRect({0, 0, 100, 100});
    redToBlue.drawInBezierPath(oval, 0);
    EXPECT_TRUE(colorNear(canvas.at(1, 50), red, 0.05));
    EXPECT_TRUE(colorNear(canvas.at(98, 50), blue, 0.05));
    EXPECT_TRUE(colorNear(canvas.at(2, 2), Color::clearColor()));

    Canvas radial(100, 100);
    redToBlue.drawInBezierPath(BezierPath::bezierPathWithRect({50, 50, 50, 50}), Point(0, 0));
    EXPECT_TRUE(colorNear(radial.at(75, 75), red, 0.05));
    EXPECT_TRUE(colorNear(radial.at(25, 25), Color::clearColor()));
}

TEST(Gradient, DegenerateGradientsDrawFlatOrNothing) {
    Canvas canvas(10, 10);
    Gradient({Color::greenColor()}, std::vector<double>{0.5}).drawInRect({0, 0, 5, 10}, 30);
    Gradient().drawInRect({5, 0, 5, 10}, 0);
    EXPECT_TRUE(colorNear(canvas.at(2, 5), Color::greenColor()));
    EXPECT_TRUE(colorNear(canvas.at(7, 5), Color::clearColor()));
    // Non-finite input is ignored rather than poisoning the context.
    redToBlue.drawInRect({0, 0, 10, 10}, std::nan(""));
    Gradient({red, blue}, {std::nan(""), 1e300}).drawInRect({0, 0, 10, 10}, 0);
    redToBlue.drawInRect({0, 0, 10, 10}, Point(INFINITY, 0));
    canvas.touch();
    Color::whiteColor().setFill();
    RectFill({0, 0, 1, 1});
    canvas.touch();
    EXPECT_TRUE(colorNear(canvas.at(0, 0), Color::whiteColor()));
}

// Through a clip of a path or of a rectangle at fractions of a pixel, the gradient is painted
// through a bitmap of the clip's pixels; every pixel must be the one Cairo paints when the
// gradient goes straight through the clip, over a background, for each compositing operation.
TEST(Gradient, ClippedFillsPaintThePixelsCairoPaintsDirectly) {
    const BezierPath rounded = BezierPath::bezierPathWithRoundedRect({3.5, 2.25, 30, 17}, 6, 6);
    const BezierPath oval = BezierPath::bezierPathWithOvalInRect({10.3, 4.6, 21, 14});
    const Gradient threeStops({Color(1, 0, 0, 1), Color(0, 1, 0, 0.4), Color(0, 0, 1, 1)});
    const struct {
        const char* name;
        std::function<void()> draw;
    } fills[] = {
        {"linear in a rounded path", [&] { threeStops.drawInBezierPath(rounded, 90); }},
        {"radial in an oval", [&] { threeStops.drawInBezierPath(oval, Point(0.3, -0.2)); }},
        {"linear in a rectangle between pixels", [&] { threeStops.drawInRect({2.5, 3.25, 31, 12.5}, 30); }},
        {"linear in whole pixels", [&] { threeStops.drawInRect({2, 3, 31, 12}, 0); }},
    };
    for (const auto operation : {CompositingOperation::SourceOver, CompositingOperation::Copy,
                                 CompositingOperation::SourceIn}) {
        for (const auto& fill : fills) {
            SCOPED_TRACE(fill.name);
            // Ours, and the same drawing painted straight through the clip.
            auto drawn = GraphicsContext::bitmapContext(40, 24, 1.0, false);
            auto direct = GraphicsContext::bitmapContext(40, 24, 1.0, false);
            for (auto* context : {drawn.get(), direct.get()}) {
                ContextScope scope(*context);
                Color(0.2, 0.4, 0.6, 0.8).setFill();
                RectFill({0, 0, 40, 24});
                context->setCompositingOperation(operation);
            }
            {
                ContextScope scope(*drawn);
                fill.draw();
            }
            {
                ContextScope scope(*direct);
                detail::setGradientsPaintThroughBitmaps(false);
                fill.draw();
                detail::setGradientsPaintThroughBitmaps(true);
            }
            drawn->flush();
            direct->flush();
            cairo_surface_t* a = cairo_get_target(drawn->cairo());
            cairo_surface_t* b = cairo_get_target(direct->cairo());
            const int bytes = cairo_image_surface_get_stride(a) * cairo_image_surface_get_height(a);
            int most = 0, count = 0;
            for (int i = 0; i < bytes; ++i) {
                const int d = std::abs(cairo_image_surface_get_data(a)[i] - cairo_image_surface_get_data(b)[i]);
                most = std::max(most, d);
                count += d > 0;
            }
            EXPECT_EQ(most, 0) << count << " bytes differ, operation "
                               << static_cast<int>(operation);
        }
    }
}

// A gradient painted again, whole or in part (a window's frame under each part redrawn, a
// button's face), is painted from the pixels kept the first time. Every pixel must be the one
// Cairo paints anew, over whatever lies beneath by then, whether the colour changes from row
// to row only (any part of the kept pixels serves) or along rows too (only the same pixels, or
// the same number of them at the same place within a pixel).
TEST(Gradient, FillsPaintedAgainAreThePixelsPaintedAnew) {
    const Gradient opaque(Color(0.59, 0.59, 0.59, 1), Color(0.86, 0.86, 0.86, 1));
    const Gradient translucent(Color(0.8, 0.8, 0.8, 0.3), Color(0.2, 0.5, 0.9, 0.7));
    // Flat beyond its middle fifth: the top and bottom rows lie past the stops.
    const Gradient narrow({Color(1, 0, 0, 1), Color(0, 0, 1, 1)}, {0.4, 0.6});
    const BezierPath rounded = BezierPath::bezierPathWithRoundedRect({2.5, 1.5, 33, 20}, 5, 5);
    const struct {
        const char* name;
        bool flipped;
        Point shift;
        std::function<void()> draw;
        bool fromKept = true; // whether some part is painted from kept pixels
    } fills[] = {
        {"vertical in a rectangle", false, {0, 0}, [&] { opaque.drawInRect({0, 0, 40, 24}, -90); }},
        {"vertical, flipped, shifted by a fraction", true, {3, 7.4142},
         [&] { opaque.drawInRect({-2, -6, 34, 20}, 90); }},
        {"vertical past its stops", false, {0, 0}, [&] { narrow.drawInRect({1, 0, 38, 24}, 90); }},
        {"vertical in a rounded path", false, {0, 0}, [&] { opaque.drawInBezierPath(rounded, -90); }},
        {"translucent in a path, flipped", true, {0, 0.5859},
         [&] { translucent.drawInBezierPath(rounded, 90); }},
        {"translucent at -75 degrees in a path", false, {4, 0.5859},
         [&] { translucent.drawInBezierPath(rounded, -75); }},
        {"at 30 degrees in a rectangle", false, {0, 0}, [&] { opaque.drawInRect({2, 3, 31, 12}, 30); }, false},
        {"radial in a path", false, {0, 0}, [&] { translucent.drawInBezierPath(rounded, Point(0.3, -0.2)); }},
    };
    // The fill, then parts of it again over a changed background, then the whole again.
    const Rect parts[] = {{5, 4, 10, 8}, {0, 0, 40, 2}, {0, 22, 40, 2}, {20, 10, 16, 16}, {0, 0, 40, 24}};
    for (const auto& fill : fills) {
        SCOPED_TRACE(fill.name);
        auto kept = GraphicsContext::bitmapContext(80, 24, 1.0, fill.flipped);
        auto anew = GraphicsContext::bitmapContext(80, 24, 1.0, fill.flipped);
        const std::size_t before = detail::gradientFillsPaintedFromKeptPixels();
        for (auto* context : {anew.get(), kept.get()}) {
            detail::setGradientsPaintThroughBitmaps(context == kept.get());
            ContextScope scope(*context);
            Color(0.2, 0.4, 0.6, 0.8).setFill();
            RectFill({0, 0, 80, 24});
            context->translate(fill.shift.x, fill.shift.y);
            fill.draw();
            for (const Rect& part : parts) {
                const Rect shifted(part.origin.offsetBy(-fill.shift.x, -fill.shift.y), part.size);
                Color(0.9, 0.1, 0.3, 0.5).setFill();
                RectFill(shifted);
                GraphicsStateSaver saver;
                context->clipToRect(shifted);
                fill.draw();
            }
            // The same fill whole pixels further on, as in a row of buttons.
            context->translate(40, 0);
            fill.draw();
        }
        detail::setGradientsPaintThroughBitmaps(true);
        EXPECT_EQ(detail::gradientFillsPaintedFromKeptPixels() > before, fill.fromKept);
        kept->flush();
        anew->flush();
        cairo_surface_t* a = cairo_get_target(kept->cairo());
        cairo_surface_t* b = cairo_get_target(anew->cairo());
        const int bytes = cairo_image_surface_get_stride(a) * cairo_image_surface_get_height(a);
        int count = 0;
        for (int i = 0; i < bytes; ++i)
            count += cairo_image_surface_get_data(a)[i] != cairo_image_surface_get_data(b)[i];
        EXPECT_EQ(count, 0) << "bytes differ";
    }
}

// Pixels kept for a gradient no window has painted for a minute (on the main loop's clock) go
// when the next fill is kept: a toast's frame does not stay until the cache is full. A fill
// painted again within the minute still comes from its kept pixels.
TEST(Gradient, KeptPixelsUnusedForAMinuteAreLetGo) {
    auto clock = std::make_shared<ManualClock>(1e12);
    RunLoop::resetMain(clock);
    detail::setGradientsPaintThroughBitmaps(true); // and nothing kept
    const Gradient frame(Color(0.59, 0.59, 0.59, 1), Color(0.86, 0.86, 0.86, 1));
    const Gradient other(Color(0.2, 0.4, 0.6, 1), Color(0.9, 0.9, 0.9, 1));
    auto context = GraphicsContext::bitmapContext(40, 24, 1.0, false);
    ContextScope scope(*context);
    const auto paintedFromKept = [&](const Gradient& gradient) {
        const std::size_t before = detail::gradientFillsPaintedFromKeptPixels();
        gradient.drawInRect({0, 0, 40, 24}, -90);
        return detail::gradientFillsPaintedFromKeptPixels() > before;
    };
    EXPECT_FALSE(paintedFromKept(frame));
    clock->advance(40);
    EXPECT_TRUE(paintedFromKept(frame));
    clock->advance(61);
    EXPECT_FALSE(paintedFromKept(other)); // kept, and the frame's pixels unused for 61 s go
    EXPECT_FALSE(paintedFromKept(frame));
    EXPECT_TRUE(paintedFromKept(other));
    RunLoop::resetMain();
}
