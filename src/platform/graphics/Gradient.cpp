#include "platform/graphics/Gradient.h"

#include "platform/graphics/CacheClock.h"
#include "platform/graphics/CairoBridge.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <array>
#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <numeric>

namespace platform {

namespace {

bool throughBitmaps = true;

struct Stop {
    double location;
    Color color;
};

double finiteLocation(double location) {
    return std::isfinite(location) ? location : 0.0;
}

// Stops ordered by location; equal locations keep the order they were given in.
std::vector<Stop> sortedStops(const std::vector<Color>& colors,
                              const std::vector<double>& locations) {
    std::vector<Stop> stops;
    for (std::size_t i = 0; i < colors.size() && i < locations.size(); ++i)
        stops.push_back({finiteLocation(locations[i]), colors[i]});
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.location < b.location; });
    return stops;
}

void addStops(cairo_pattern_t* pattern, const std::vector<Stop>& stops) {
    for (const auto& stop : stops) {
        const Color& c = stop.color;
        cairo_pattern_add_color_stop_rgba(
            pattern, std::clamp(stop.location, 0.0, 1.0), detail::clampUnit(c.redComponent()),
            detail::clampUnit(c.greenComponent()), detail::clampUnit(c.blueComponent()),
            detail::clampUnit(c.alphaComponent()));
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
}

// Whether the clip is rectangles on the pixel grid, which Cairo fills with a gradient
// directly. Through any other clip (a path's, a rectangle at fractions of a pixel) Cairo clears
// and composites a buffer for each row of the gradient, which costs many times the fill itself.
bool clipIsWholePixels(cairo_t* cr) {
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    bool whole = list->status == CAIRO_STATUS_SUCCESS;
    const auto integral = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    for (int i = 0; whole && i < list->num_rectangles; ++i) {
        const cairo_rectangle_t& r = list->rectangles[i];
        for (double x : {r.x, r.x + r.width}) {
            for (double y : {r.y, r.y + r.height}) {
                double dx = x, dy = y;
                cairo_user_to_device(cr, &dx, &dy);
                whole = whole && integral(dx) && integral(dy);
            }
        }
    }
    cairo_rectangle_list_destroy(list);
    return whole;
}

// The geometry of a gradient's pattern in user space: a linear one's two points, or a radial
// one's two circles.
struct Shape {
    bool radial = false;
    std::array<double, 6> values{}; // x0, y0, x1, y1 (linear); cx0, cy0, r0, cx1, cy1, r1

    cairo_pattern_t* makePattern() const {
        const auto& v = values;
        return radial ? cairo_pattern_create_radial(v[0], v[1], v[2], v[3], v[4], v[5])
                      : cairo_pattern_create_linear(v[0], v[1], v[2], v[3]);
    }
};

// A rectangle of device pixels.
struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(const PixelBox& o) const {
        return o.x >= x && o.y >= y && o.x + o.width <= x + width && o.y + o.height <= y + height;
    }
    bool operator==(const PixelBox&) const = default;
};

// Gradients painted again with the same stops, geometry and transformation come from the
// pixels painted the first time. A window's frame gradient is painted again for every part of
// the window redrawn (a spinner's frame, a field's caret), and a button's face at each change
// of its look. The pixels kept are exactly those Cairo painted: the bitmap a clip that is not
// whole pixels was painted through, or the gradient painted alone over the clip's pixels.
// Cairo computes a gradient's pixel from its own position only, except where it steps along a
// row: so a gradient whose colour changes only from row to row (vertical on the screen) serves
// any part of the pixels kept, any other only the same pixels again.
struct FillKey {
    Shape shape;
    std::array<double, 6> matrix{}; // the transformation to device space
    std::vector<double> stops;      // location, red, green, blue, alpha of each stop
    // The same gradient under the same turn and scale.
    bool sameButPlace(const FillKey& o) const {
        return shape.radial == o.shape.radial && shape.values == o.shape.values &&
               std::equal(matrix.begin(), matrix.begin() + 4, o.matrix.begin()) &&
               stops == o.stops;
    }
};

struct KeptFill {
    FillKey key;
    PixelBox box;           // in device space
    bool sameAlongRows = false;
    cairo_surface_t* pixels = nullptr; // owned
    double used = 0;                   // when last painted from, on the cache's clock
};

class KeptFills {
public:
    ~KeptFills() { clear(); }
    // The pixels kept for `key` that give those of `box`, or null, and where their first pixel
    // goes. Pixels kept for the same box size at the same place within whole pixels serve
    // anywhere (a row of buttons' faces); those of a gradient that changes only from row to row
    // serve any part of their box.
    const KeptFill* find(const FillKey& key, const PixelBox& box, bool sameAlongRows, int* x,
                         int* y) {
        for (auto it = fills_.begin(); it != fills_.end(); ++it) {
            if (!it->key.sameButPlace(key))
                continue;
            const auto& m = it->key.matrix;
            if (it->box.width == box.width && it->box.height == box.height &&
                m[4] - it->box.x == key.matrix[4] - box.x &&
                m[5] - it->box.y == key.matrix[5] - box.y) {
                *x = box.x;
                *y = box.y;
            } else if (sameAlongRows && it->sameAlongRows && m[4] == key.matrix[4] &&
                       m[5] == key.matrix[5] && it->box.contains(box)) {
                *x = it->box.x;
                *y = it->box.y;
            } else {
                continue;
            }
            it->used = detail::drawingCacheNow();
            std::rotate(fills_.begin(), it, it + 1); // most recently used first
            return &fills_.front();
        }
        return nullptr;
    }
    // Takes a reference to `pixels`, whose device offset must be nothing.
    void keep(FillKey key, const PixelBox& box, bool sameAlongRows, cairo_surface_t* pixels) {
        const long area = static_cast<long>(box.width) * box.height;
        if (area > maxPixels)
            return;
        const double now = detail::drawingCacheNow();
        while (!fills_.empty() && (fills_.size() >= maxFills || kept_ + area > maxPixels ||
                                   now - fills_.back().used > detail::kDrawingCacheUnusedFor)) {
            kept_ -= static_cast<long>(fills_.back().box.width) * fills_.back().box.height;
            cairo_surface_destroy(fills_.back().pixels);
            fills_.pop_back();
        }
        fills_.insert(fills_.begin(),
                      {std::move(key), box, sameAlongRows, cairo_surface_reference(pixels), now});
        kept_ += area;
    }
    long pixelsKept() const { return kept_; }
    void clear() {
        for (auto& fill : fills_)
            cairo_surface_destroy(fill.pixels);
        fills_.clear();
        kept_ = 0;
    }

private:
    // About 4 MB: a few windows' frames and a dozen buttons' faces; none left unused for
    // kDrawingCacheUnusedFor seconds.
    static constexpr std::size_t maxFills = 24;
    static constexpr long maxPixels = 1 << 20;
    std::vector<KeptFill> fills_;
    long kept_ = 0;
};

thread_local std::size_t paintedFromKept = 0;

KeptFills& keptFills() {
    thread_local KeptFills fills;
    return fills;
}

// The position Cairo gives a coordinate in its 16.16 fixed point.
long long fixed16(double v) {
    return std::llrint(v * 65536.0);
}

// Whether the context maps user space onto the pixels by a unit scale, a flip and a whole
// pixel shift at most, the case where kept pixels are the same as those painted anew.
bool onThePixelGrid(cairo_t* cr, const cairo_matrix_t& m) {
    const auto unit = [](double v) { return v == 1.0 || v == -1.0; };
    if (!unit(m.xx) || !unit(m.yy) || m.xy != 0.0 || m.yx != 0.0)
        return false;
    cairo_surface_t* target = cairo_get_group_target(cr);
    double ox = 0, oy = 0, sx = 1, sy = 1;
    cairo_surface_get_device_offset(target, &ox, &oy);
    cairo_surface_get_device_scale(target, &sx, &sy);
    return sx == 1.0 && sy == 1.0 && ox == std::round(ox) && oy == std::round(oy);
}

// The clip's extents in device pixels, as Cairo bounds a group pushed there.
PixelBox clipBox(cairo_t* cr) {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_user_to_device(cr, &x1, &y1);
    cairo_user_to_device(cr, &x2, &y2);
    const int left = static_cast<int>(std::floor(std::min(x1, x2)));
    const int top = static_cast<int>(std::floor(std::min(y1, y2)));
    const int right = static_cast<int>(std::ceil(std::max(x1, x2)));
    const int bottom = static_cast<int>(std::ceil(std::max(y1, y2)));
    return {left, top, right - left, bottom - top};
}

// Paints `pixels`, whose first pixel lies at device position (x, y), through the clip.
void paintKept(cairo_t* cr, cairo_surface_t* pixels, int x, int y, CompositingOperation operation) {
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, pixels, x, y);
    cairo_set_matrix(cr, &matrix);
    detail::paintWithOperation(cr, operation);
}

// The pixels of a gradient whose colour changes only from row to row over `box`: one column
// painted by Cairo, each of its pixels then repeated along its row. Opaque, they are kept
// without alpha.
cairo_surface_t* rowsOf(cairo_pattern_t* pattern, const cairo_matrix_t& matrix,
                        const PixelBox& box, bool opaque) {
    const cairo_format_t format = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    cairo_surface_t* column = cairo_image_surface_create(format, 1, box.height);
    cairo_t* cr = cairo_create(column);
    cairo_matrix_t shifted = matrix;
    shifted.x0 -= box.x;
    shifted.y0 -= box.y;
    cairo_set_matrix(cr, &shifted);
    cairo_set_source(cr, pattern);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(column);

    cairo_surface_t* pixels = cairo_image_surface_create(format, box.width, box.height);
    cairo_surface_flush(pixels);
    const unsigned char* from = cairo_image_surface_get_data(column);
    unsigned char* to = cairo_image_surface_get_data(pixels);
    const int fromStride = cairo_image_surface_get_stride(column);
    const int toStride = cairo_image_surface_get_stride(pixels);
    if (from && to) {
        for (int y = 0; y < box.height; ++y) {
            std::uint32_t value;
            std::memcpy(&value, from + static_cast<std::ptrdiff_t>(y) * fromStride, 4);
            auto* row = reinterpret_cast<std::uint32_t*>(to + static_cast<std::ptrdiff_t>(y) * toStride);
            std::fill_n(row, box.width, value);
        }
    }
    cairo_surface_mark_dirty(pixels);
    cairo_surface_destroy(column);
    return pixels;
}

// Paints the current clip of the current context with the gradient's pattern, or with its
// only colour. Painting over through a clip that is not whole pixels, the gradient is first
// painted into a bitmap of the clip's bounding pixels, without the clip, and that bitmap is
// painted through it: the same pixels at a fraction of the cost.
void paint(const std::vector<Stop>& stops, const Shape& shape) {
    auto* context = GraphicsContext::currentContext();
    if (!context || stops.empty())
        return;
    cairo_t* cr = context->cairo();
    if (stops.size() == 1) {
        detail::setSourceColor(cr, stops.front().color);
        detail::paintWithOperation(cr, context->compositingOperation());
        return;
    }
    // Only for painting over: other operations give other roundings at the clip's edges, or
    // (those that clear what the source does not cover) other pixels.
    const CompositingOperation operation = context->compositingOperation();
    const bool over = operation == CompositingOperation::SourceOver ||
                      operation == CompositingOperation::Highlight;

    // Pixels kept from an earlier fill of the same gradient.
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    const bool keepable = throughBitmaps && over && onThePixelGrid(cr, matrix);
    const bool throughBitmap = throughBitmaps && over && !clipIsWholePixels(cr);
    FillKey key;
    PixelBox box;
    bool sameAlongRows = false;
    // Kept without alpha, opaque pixels are copied rather than blended when painted.
    bool opaque = false;
    if (keepable) {
        box = clipBox(cr);
        if (box.width <= 0 || box.height <= 0)
            return; // nothing to paint
        key.shape = shape;
        key.matrix = {matrix.xx, matrix.yx, matrix.xy, matrix.yy, matrix.x0, matrix.y0};
        key.stops.reserve(stops.size() * 5);
        for (const auto& stop : stops) {
            const Color& c = stop.color;
            key.stops.insert(key.stops.end(), {std::clamp(stop.location, 0.0, 1.0),
                                               detail::clampUnit(c.redComponent()),
                                               detail::clampUnit(c.greenComponent()),
                                               detail::clampUnit(c.blueComponent()),
                                               detail::clampUnit(c.alphaComponent())});
        }
        opaque = std::all_of(stops.begin(), stops.end(), [](const Stop& stop) {
            return detail::clampUnit(stop.color.alphaComponent()) == 1.0;
        });
        // A linear gradient running along user y, which the matrix keeps along device y.
        sameAlongRows =
            !shape.radial && fixed16(shape.values[0]) == fixed16(shape.values[2]) &&
            fixed16(shape.values[1]) != fixed16(shape.values[3]);
        // A gradient that changes along rows is kept only as the bitmap painted through a clip
        // that is not whole pixels, and serves only that again.
        int x = 0, y = 0;
        const KeptFill* kept =
            sameAlongRows || throughBitmap ? keptFills().find(key, box, sameAlongRows, &x, &y)
                                           : nullptr;
        if (kept) {
            ++paintedFromKept;
            paintKept(cr, kept->pixels, x, y, operation);
            return;
        }
    }

    cairo_pattern_t* pattern = shape.makePattern();
    if (!pattern)
        return;
    addStops(pattern, stops);
    if (keepable && sameAlongRows) {
        cairo_surface_t* pixels = rowsOf(pattern, matrix, box, opaque);
        cairo_pattern_destroy(pattern);
        paintKept(cr, pixels, box.x, box.y, operation);
        keptFills().keep(std::move(key), box, sameAlongRows, pixels);
        cairo_surface_destroy(pixels);
        return;
    }
    if (throughBitmap) {
        cairo_push_group(cr);
        cairo_reset_clip(cr);
    }
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
    if (throughBitmap) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_pop_group_to_source(cr);
    }
    detail::paintWithOperation(cr, operation);
    if (keepable && throughBitmap) {
        // Keep the bitmap painted through the clip, with its first pixel at the box's corner.
        cairo_surface_t* pixels = nullptr;
        double ox = 0, oy = 0;
        if (cairo_pattern_get_surface(cairo_get_source(cr), &pixels) == CAIRO_STATUS_SUCCESS)
            cairo_surface_get_device_offset(pixels, &ox, &oy);
        if (pixels && cairo_surface_get_type(pixels) == CAIRO_SURFACE_TYPE_IMAGE &&
            cairo_image_surface_get_width(pixels) == box.width &&
            cairo_image_surface_get_height(pixels) == box.height && ox == -box.x &&
            oy == -box.y) {
            cairo_surface_set_device_offset(pixels, 0, 0);
            if (opaque) {
                cairo_surface_t* copy =
                    cairo_image_surface_create(CAIRO_FORMAT_RGB24, box.width, box.height);
                cairo_t* copier = cairo_create(copy);
                cairo_set_source_surface(copier, pixels, 0, 0);
                cairo_set_operator(copier, CAIRO_OPERATOR_SOURCE);
                cairo_paint(copier);
                cairo_destroy(copier);
                cairo_surface_flush(copy);
                keptFills().keep(std::move(key), box, sameAlongRows, copy);
                cairo_surface_destroy(copy);
            } else {
                keptFills().keep(std::move(key), box, sameAlongRows, pixels);
            }
        }
    }
}

bool finite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

std::size_t detail::gradientFillsPaintedFromKeptPixels() {
    return paintedFromKept;
}

long detail::gradientPixelsKept() {
    return keptFills().pixelsKept();
}

void detail::letGoOfGradientPixels() {
    keptFills().clear();
}

void detail::setGradientsPaintThroughBitmaps(bool flag) {
    throughBitmaps = flag;
    keptFills().clear();
}

Gradient::Gradient(const Color& startingColor, const Color& endingColor)
    : colors_{startingColor, endingColor}, locations_{0.0, 1.0} {}

Gradient::Gradient(std::vector<Color> colors) : colors_(std::move(colors)) {
    const std::size_t n = colors_.size();
    for (std::size_t i = 0; i < n; ++i)
        locations_.push_back(n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1));
}

Gradient::Gradient(std::vector<Color> colors, const std::vector<double>& locations) {
    setStops(std::move(colors), locations);
}

Gradient::Gradient(const std::vector<std::pair<Color, double>>& colorsAndLocations) {
    for (const auto& [color, location] : colorsAndLocations) {
        colors_.push_back(color);
        locations_.push_back(location);
    }
}

void Gradient::setStops(std::vector<Color> colors, std::vector<double> locations) {
    const std::size_t n = std::min(colors.size(), locations.size());
    colors.resize(n);
    locations.resize(n);
    colors_ = std::move(colors);
    locations_ = std::move(locations);
}

bool Gradient::getColor(Color* color, double* location, std::size_t index) const {
    if (index >= colors_.size())
        return false;
    if (color)
        *color = colors_[index];
    if (location)
        *location = locations_[index];
    return true;
}

Color Gradient::interpolatedColorAtLocation(double location) const {
    const auto stops = sortedStops(colors_, locations_);
    if (stops.empty())
        return Color::clearColor();
    if (!(location > stops.front().location))
        return stops.front().color;
    if (location >= stops.back().location)
        return stops.back().color;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (location <= stops[i].location) {
            const Stop& a = stops[i - 1];
            const Stop& b = stops[i];
            const double span = b.location - a.location;
            const double f = span > 0 ? (location - a.location) / span : 1.0;
            return a.color.blendedColorWithFraction(f, b.color);
        }
    }
    return stops.back().color;
}

void Gradient::drawFromPoint(Point start, Point end) const {
    if (!finite(start) || !finite(end))
        return;
    paint(sortedStops(colors_, locations_), Shape{false, {start.x, start.y, end.x, end.y, 0, 0}});
}

void Gradient::drawFromCenter(Point startCenter, double startRadius, Point endCenter,
                              double endRadius) const {
    if (!finite(startCenter) || !finite(endCenter) || !std::isfinite(startRadius) ||
        !std::isfinite(endRadius))
        return;
    paint(sortedStops(colors_, locations_),
          Shape{true,
                {startCenter.x, startCenter.y, std::max(0.0, startRadius), endCenter.x,
                 endCenter.y, std::max(0.0, endRadius)}});
}

namespace {

// The linear gradient's ends for a rectangle: through the centre along the angle, as far as
// the corners reach in that direction.
std::pair<Point, Point> linearEnds(const Rect& rect, double angle) {
    const double radians = angle * std::numbers::pi / 180.0;
    const double dx = std::cos(radians), dy = std::sin(radians);
    const double half = (std::abs(rect.width() * dx) + std::abs(rect.height() * dy)) / 2;
    const Point c = rect.center();
    return {{c.x - dx * half, c.y - dy * half}, {c.x + dx * half, c.y + dy * half}};
}

struct Radial {
    Point start;
    Point end;
    double radius;
};

Radial radialGeometry(const Rect& rect, Point relative) {
    const Point c = rect.center();
    const Point e{c.x + relative.x * rect.width() / 2, c.y + relative.y * rect.height() / 2};
    double radius = 0;
    for (const Point corner : {Point(rect.minX(), rect.minY()), Point(rect.maxX(), rect.minY()),
                               Point(rect.minX(), rect.maxY()), Point(rect.maxX(), rect.maxY())})
        radius = std::max(radius, std::hypot(corner.x - e.x, corner.y - e.y));
    return {c, e, radius};
}

} // namespace

void Gradient::drawInRect(const Rect& rect, double angle) const {
    auto* context = GraphicsContext::currentContext();
    if (!context || rect.isEmpty() || !std::isfinite(angle))
        return;
    GraphicsStateSaver saver;
    context->clipToRect(rect);
    const auto [start, end] = linearEnds(rect, angle);
    drawFromPoint(start, end);
}

void Gradient::drawInRect(const Rect& rect, Point relativeCenterPosition) const {
    auto* context = GraphicsContext::currentContext();
    if (!context || rect.isEmpty() || !finite(relativeCenterPosition))
        return;
    GraphicsStateSaver saver;
    context->clipToRect(rect);
    const Radial r = radialGeometry(rect, relativeCenterPosition);
    drawFromCenter(r.start, 0, r.end, r.radius);
}

void Gradient::drawInBezierPath(const BezierPath& path, double angle) const {
    auto* context = GraphicsContext::currentContext();
    const Rect bounds = path.bounds();
    if (!context || bounds.isEmpty() || !std::isfinite(angle))
        return;
    GraphicsStateSaver saver;
    context->clipToPath(path);
    const auto [start, end] = linearEnds(bounds, angle);
    drawFromPoint(start, end);
}

void Gradient::drawInBezierPath(const BezierPath& path, Point relativeCenterPosition) const {
    auto* context = GraphicsContext::currentContext();
    const Rect bounds = path.bounds();
    if (!context || bounds.isEmpty() || !finite(relativeCenterPosition))
        return;
    GraphicsStateSaver saver;
    context->clipToPath(path);
    const Radial r = radialGeometry(bounds, relativeCenterPosition);
    drawFromCenter(r.start, 0, r.end, r.radius);
}

} // namespace platform
