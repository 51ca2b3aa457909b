/*
 * Turns SVG bytes into a drawable document by one of two routes. The first is a small hand-written
 * reader for a narrow subset of SVG, which builds a tree of nodes with copied-down styles and
 * absolute path operations and draws it with Cairo. The second is the system SVG library, loaded
 * at run time. SvgDocument::parse tries the reader first and falls back to the library whenever
 * the reader rejects anything, so the reader never draws a document halfway. Gradients are kept in
 * a map by id and looked up at draw time, after finish() has checked that every name used in the
 * drawn tree exists.
 */
#include "platform/graphics/SvgDocument.h"

#include "platform/foundation/SharedLibrary.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <cairo.h>
#include <cctype>
#include <charconv>
#include <cmath>
#include <librsvg/rsvg.h>
#include <map>
#include <string_view>
#include <vector>

namespace platform::detail {

namespace {

// Groups nested deeper than this are not the plain kind.
constexpr std::size_t kDeepestNesting = 32;

// ---- The plain kind, drawn by our own code ----
//
// What it accepts: an <svg> root with width and height in plain numbers (px allowed) and
// perhaps a view box; <g>, <defs>, <rect>, <circle>, <ellipse>, <path> (every command but the
// arc), <linearGradient> in bounding-box units with its <stop>s; the presentation attributes
// fill, stroke (a #rgb or #rrggbb colour, none, or a gradient's url), fill-opacity, fill-rule,
// stroke-width, stroke-opacity, stroke-linecap, stroke-linejoin, stroke-miterlimit and
// opacity; comments and an XML declaration. Anything else (text, styles, transforms, units,
// entities...) leaves the document to the SVG library. The shapes are built and painted as the
// library builds and paints them, so both draw the same pixels.

struct Rgb {
    // Channels as fractions from 0 to 1, the form cairo_set_source_rgba takes.
    double r = 0, g = 0, b = 0;
};

// A fill or stroke: nothing, a flat colour in `color`, or a gradient named by the id in `gradient`
// and looked up only when the shape is drawn.
struct Paint {
    enum class Kind { None, Color, Gradient } kind = Kind::None;
    Rgb color;
    std::string gradient;
};

struct Style {
    // SVG's initial values: black fill, no stroke, width 1, miter limit 4, butt caps and miter
    // joins. A child element starts from a copy of its parent's Style, which is how inheritance
    // works here.
    Paint fill{Paint::Kind::Color, {}, {}};
    double fillOpacity = 1;
    bool evenOdd = false;
    Paint stroke;
    double strokeWidth = 1;
    double strokeOpacity = 1;
    double miterLimit = 4;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
};

// One path step in absolute user units. Move and Line use v[0] and v[1], Curve uses all six (two
// control points, then the end point), and Close uses none.
struct PathOp {
    enum class Kind { Move, Line, Curve, Close } kind;
    double v[6];
};

// Either a group (`group` true, which draws only its children) or a shape (which draws `path` with
// `style`). `opacity` is not copied to children; it is applied once per node in draw.
struct Node {
    bool group = false;
    double opacity = 1;
    Style style;
    std::vector<PathOp> path;
    std::vector<Node> children;
};

struct GradientStop {
    double offset;
    Rgb color;
    double opacity;
};

// The coordinates are fractions of the shape's bounding box; the defaults run horizontally from
// its left edge to its right edge.
struct LinearGradient {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 0;
    std::vector<GradientStop> stops;
};

// XML whitespace only, with no dependence on the locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// A whole plain number ("12", "-0.5", "1e2"); nothing for anything else.
std::optional<double> number(std::string_view s) {
    s = trimmed(s);
    // std::from_chars takes no leading plus sign, so it is dropped here; a second sign after it
    // still fails.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Trailing text such as "12em" fails because `end` must reach the end of the string.
    // from_chars accepts "inf" and "nan", which the isfinite test turns away.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A length in user units: a number, perhaps in px.
std::optional<double> length(std::string_view s) {
    s = trimmed(s);
    // The size check keeps a bare "px" from becoming an empty string. "12px" gives 12, and "12 px"
    // also gives 12 because number trims the blank left behind.
    if (s.size() > 2 && s.substr(s.size() - 2) == "px")
        s.remove_suffix(2);
    return number(s);
}

// A gradient's coordinate or a stop's offset: a number or a percentage.
std::optional<double> fraction(std::string_view s) {
    s = trimmed(s);
    // "50%" gives 0.5; "%" alone fails, since number rejects the empty string.
    if (!s.empty() && s.back() == '%') {
        const auto n = number(s.substr(0, s.size() - 1));
        return n ? std::optional<double>(*n / 100) : std::nullopt;
    }
    return number(s);
}

std::optional<Rgb> hexColor(std::string_view s) {
    s = trimmed(s);
    if (s.empty() || s.front() != '#')
        return std::nullopt;
    s.remove_prefix(1);
    int channels[3];
    // For three digits `step` is 1, so hi and lo read the same digit: "#f80" gives 0xff, 0x88 and
    // 0x00. For six digits `step` is 2 and each channel takes a pair. Any other length fails.
    if (s.size() == 3 || s.size() == 6) {
        const std::size_t step = s.size() / 3;
        for (int i = 0; i < 3; ++i) {
            // A negative result from hexDigitValue is treated as a character that is not a hex
            // digit.
            const int hi = platform::text_encoding::hexDigitValue(s[i * step]);
            const int lo = platform::text_encoding::hexDigitValue(s[i * step + step - 1]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            channels[i] = hi * 16 + lo;
        }
        return Rgb{channels[0] / 255.0, channels[1] / 255.0, channels[2] / 255.0};
    }
    return std::nullopt;
}

std::optional<Paint> paint(std::string_view s) {
    s = trimmed(s);
    if (s == "none")
        return Paint{};
    // The size check ensures a non-empty id: "url(#a)" has seven characters and yields "a".
    if (s.starts_with("url(#") && s.ends_with(")") && s.size() > 6)
        return Paint{Paint::Kind::Gradient, {}, std::string(s.substr(5, s.size() - 6))};
    if (const auto color = hexColor(s))
        return Paint{Paint::Kind::Color, *color, {}};
    return std::nullopt;
}

// Opacity values are clamped to 0...1 and kept in steps of 1/255, as the library keeps them.
std::optional<double> opacity(std::string_view s) {
    const auto n = number(s);
    // Example: 0.5 becomes round(127.5) = 128, so 128/255 (about 0.502); 1.7 clamps to 1.
    return n ? std::optional<double>(std::round(std::clamp(*n, 0.0, 1.0) * 255) / 255)
             : std::nullopt;
}

// Path data, every command but the arc, into absolute moves, lines and cubic curves (a
// quadratic one raised to its cubic), as the library turns them.
bool parsePathData(std::string_view d, std::vector<PathOp>& ops) {
    // Walks the string once with `at`. Each command letter is followed by one or more argument
    // sets, and the command repeats while the next token starts a number. Relative coordinates are
    // added to the current point as it stands before each set, so "l 1 0 1 0" ends two units to
    // the right.
    std::size_t at = 0;
    const auto skip = [&] {
        while (at < d.size() && (isSpace(d[at]) || d[at] == ','))
            ++at;
    };
    // Finds the end of a number by hand so that numbers written together split correctly: a second
    // dot or a sign starts the next number, so "1.5.5" reads as 1.5 then .5, and "10-5" as 10 then
    // -5.
    const auto readNumber = [&](double& out) {
        skip();
        std::size_t start = at;
        if (at < d.size() && (d[at] == '-' || d[at] == '+'))
            ++at;
        bool digits = false, dot = false;
        while (at < d.size()) {
            const char c = d[at];
            if (c >= '0' && c <= '9') {
                digits = true;
                ++at;
            } else if (c == '.' && !dot) {
                dot = true;
                ++at;
            } else {
                break;
            }
        }
        // An exponent is taken only when a digit follows the e and its optional sign. Otherwise
        // the e is left unread, is later taken as a command letter, and fails.
        if (digits && at < d.size() && (d[at] == 'e' || d[at] == 'E')) {
            std::size_t e = at + 1;
            if (e < d.size() && (d[e] == '-' || d[e] == '+'))
                ++e;
            if (e < d.size() && d[e] >= '0' && d[e] <= '9') {
                at = e;
                while (at < d.size() && d[at] >= '0' && d[at] <= '9')
                    ++at;
            }
        }
        if (!digits)
            return false;
        std::string_view text = d.substr(start, at - start);
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
    };
    // A number rather than a letter after an argument set means the same command repeats.
    const auto startsNumber = [&] {
        skip();
        return at < d.size() &&
               ((d[at] >= '0' && d[at] <= '9') || d[at] == '-' || d[at] == '+' || d[at] == '.');
    };

    double cx = 0, cy = 0;         // current point
    double sx = 0, sy = 0;         // start of the subpath
    double lastCx = 0, lastCy = 0; // the last curve's second control point, for S and T
    // Decides for S and T whether the previous command was a curve of the same kind, which is when
    // its control point is reflected.
    char previous = 0;
    // No drawing command is allowed before a move, so a path must begin with M or m.
    bool hasCurrent = false;
    skip();
    while (at < d.size()) {
        const char command = d[at++];
        const bool relative = command >= 'a' && command <= 'z';
        const char upper = relative ? static_cast<char>(command - 'a' + 'A') : command;
        bool first = true;
        do {
            // The base for relative coordinates, taken afresh for each argument set.
            const double bx = relative ? cx : 0, by = relative ? cy : 0;
            double v[6];
            switch (upper) {
            case 'M':
            case 'L':
            case 'T':
                if (!readNumber(v[0]) || !readNumber(v[1]))
                    return false;
                v[0] += bx;
                v[1] += by;
                // Only the first pair after M moves; later pairs fall through to the Line branch
                // below.
                if (upper == 'M' && first) {
                    ops.push_back({PathOp::Kind::Move, {v[0], v[1]}});
                    sx = v[0];
                    sy = v[1];
                } else if (upper == 'T') {
                    if (!hasCurrent)
                        return false;
                    // After Q or T, the last quadratic control point is reflected through the
                    // current point. After anything else, the control point is the current point
                    // itself, which makes the curve a straight line.
                    const bool smooth = previous == 'Q' || previous == 'T';
                    const double qx = smooth ? 2 * cx - lastCx : cx;
                    const double qy = smooth ? 2 * cy - lastCy : cy;
                    // A quadratic from P0 through Q to P2 becomes a cubic with controls P0 + 2/3(Q
                    // − P0) and P2 + 2/3(Q − P2).
                    ops.push_back({PathOp::Kind::Curve,
                                   {cx + 2.0 / 3.0 * (qx - cx), cy + 2.0 / 3.0 * (qy - cy),
                                    v[0] + 2.0 / 3.0 * (qx - v[0]), v[1] + 2.0 / 3.0 * (qy - v[1]),
                                    v[0], v[1]}});
                    // The quadratic control point, not the cubic ones, is kept for a following T.
                    lastCx = qx;
                    lastCy = qy;
                } else {
                    if (!hasCurrent)
                        return false;
                    ops.push_back({PathOp::Kind::Line, {v[0], v[1]}});
                }
                cx = v[0];
                cy = v[1];
                break;
            case 'H':
            case 'V':
                if (!hasCurrent || !readNumber(v[0]))
                    return false;
                if (upper == 'H')
                    cx = v[0] + bx;
                else
                    cy = v[0] + by;
                // H and V change one coordinate and keep the other from the current point.
                ops.push_back({PathOp::Kind::Line, {cx, cy}});
                break;
            case 'C':
            case 'S': {
                if (!hasCurrent)
                    return false;
                int i = 0;
                // S takes its first control point from the reflection of the previous cubic's
                // second control point, or from the current point after anything else, and reads
                // only two pairs.
                if (upper == 'S') {
                    const bool smooth = previous == 'C' || previous == 'S';
                    v[0] = smooth ? 2 * cx - lastCx : cx;
                    v[1] = smooth ? 2 * cy - lastCy : cy;
                    i = 2;
                }
                for (int k = i; k < 6; k += 2) {
                    if (!readNumber(v[k]) || !readNumber(v[k + 1]))
                        return false;
                    v[k] += bx;
                    v[k + 1] += by;
                }
                ops.push_back({PathOp::Kind::Curve, {v[0], v[1], v[2], v[3], v[4], v[5]}});
                // The second control point is kept for a following S to reflect.
                lastCx = v[2];
                lastCy = v[3];
                cx = v[4];
                cy = v[5];
                break;
            }
            case 'Q': {
                if (!hasCurrent)
                    return false;
                for (int k = 0; k < 4; k += 2) {
                    if (!readNumber(v[k]) || !readNumber(v[k + 1]))
                        return false;
                    v[k] += bx;
                    v[k + 1] += by;
                }
                // Example: from (0,0), "Q 3 3 6 0" gives the cubic controls (2,2) and (4,2),
                // ending at (6,0).
                ops.push_back({PathOp::Kind::Curve,
                               {cx + 2.0 / 3.0 * (v[0] - cx), cy + 2.0 / 3.0 * (v[1] - cy),
                                v[2] + 2.0 / 3.0 * (v[0] - v[2]), v[3] + 2.0 / 3.0 * (v[1] - v[3]),
                                v[2], v[3]}});
                lastCx = v[0];
                lastCy = v[1];
                cx = v[2];
                cy = v[3];
                break;
            }
            // Z takes no arguments and never repeats. A number written right after it is then read
            // as a command letter and fails. Closing moves the current point back to the subpath's
            // start, so a relative command after Z is measured from there.
            case 'Z':
                if (!hasCurrent)
                    return false;
                ops.push_back({PathOp::Kind::Close, {}});
                cx = sx;
                cy = sy;
                break;
            default:
                return false; // arcs and anything unknown
            }
            hasCurrent = true;
            // Further pairs after a move are lines.
            previous = upper == 'M' ? 'L' : upper;
            first = false;
        } while (upper != 'Z' && startsNumber());
        skip();
    }
    return true;
}

// The library's quarter ellipse: a cubic whose handles are this fraction of the radius.
constexpr double kArcMagic = 0.5522847498;

// Draws four cubic quarters, clockwise in y-down coordinates, starting from the rightmost point. A
// radius of zero, below zero or NaN adds nothing, since !(r > 0) catches all three. With rx = 10,
// each handle lies about 5.52 from its end point.
void ellipse(std::vector<PathOp>& ops, double cx, double cy, double rx, double ry) {
    if (!(rx > 0) || !(ry > 0))
        return;
    const double m = kArcMagic;
    ops.push_back({PathOp::Kind::Move, {cx + rx, cy}});
    ops.push_back({PathOp::Kind::Curve, {cx + rx, cy + m * ry, cx + m * rx, cy + ry, cx, cy + ry}});
    ops.push_back({PathOp::Kind::Curve, {cx - m * rx, cy + ry, cx - rx, cy + m * ry, cx - rx, cy}});
    ops.push_back({PathOp::Kind::Curve, {cx - rx, cy - m * ry, cx - m * rx, cy - ry, cx, cy - ry}});
    ops.push_back({PathOp::Kind::Curve, {cx + m * rx, cy - ry, cx + rx, cy - m * ry, cx + rx, cy}});
    ops.push_back({PathOp::Kind::Close, {}});
}

void rectangle(std::vector<PathOp>& ops, double x, double y, double w, double h,
               std::optional<double> rxGiven, std::optional<double> ryGiven) {
    if (!(w > 0) || !(h > 0))
        return;
    // A missing radius takes the other one's value, and both missing give 0.
    double rx = rxGiven.value_or(ryGiven.value_or(0));
    double ry = ryGiven.value_or(rxGiven.value_or(0));
    // Radii are limited to half the side: w = 10, h = 4, rx = 3 and no ry give rx = 3, with ry
    // clamped from 3 down to 2.
    rx = std::clamp(rx, 0.0, w / 2);
    ry = std::clamp(ry, 0.0, h / 2);
    // A zero radius on either axis gives square corners: four lines back to the start, then a
    // close.
    if (rx == 0 || ry == 0) {
        ops.push_back({PathOp::Kind::Move, {x, y}});
        ops.push_back({PathOp::Kind::Line, {x + w, y}});
        ops.push_back({PathOp::Kind::Line, {x + w, y + h}});
        ops.push_back({PathOp::Kind::Line, {x, y + h}});
        ops.push_back({PathOp::Kind::Line, {x, y}});
        ops.push_back({PathOp::Kind::Close, {}});
        return;
    }
    const double mx = kArcMagic * rx, my = kArcMagic * ry;
    // Rounded corners: the path starts just after the top-left corner and goes clockwise, adding
    // one line and one quarter curve per side.
    ops.push_back({PathOp::Kind::Move, {x + rx, y}});
    ops.push_back({PathOp::Kind::Line, {x + w - rx, y}});
    ops.push_back({PathOp::Kind::Curve, {x + w - rx + mx, y, x + w, y + ry - my, x + w, y + ry}});
    ops.push_back({PathOp::Kind::Line, {x + w, y + h - ry}});
    ops.push_back(
        {PathOp::Kind::Curve, {x + w, y + h - ry + my, x + w - rx + mx, y + h, x + w - rx, y + h}});
    ops.push_back({PathOp::Kind::Line, {x + rx, y + h}});
    ops.push_back({PathOp::Kind::Curve, {x + rx - mx, y + h, x, y + h - ry + my, x, y + h - ry}});
    ops.push_back({PathOp::Kind::Line, {x, y + ry}});
    ops.push_back({PathOp::Kind::Curve, {x, y + ry - my, x + rx - mx, y, x + rx, y}});
    ops.push_back({PathOp::Kind::Close, {}});
}

// One start tag: its name, attributes, and whether it closes itself.
struct Tag {
    // Views into the document text, used only while it is read; every name kept afterwards is
    // copied into a std::string.
    std::string_view name;
    std::vector<std::pair<std::string_view, std::string_view>> attributes;
    bool selfClosing = false;
    bool closing = false;
};

// The hand-read document. root_ holds the drawn tree, gradients_ holds the gradients by id, and
// defs_ holds the definitions' nodes apart from the tree so that nothing inside them is drawn.
class PlainSvg final : public SvgDocument {
public:
    // A failed read gives nullptr rather than a partial document, which lets the caller try the
    // library instead.
    static std::shared_ptr<const PlainSvg> parse(std::string_view text) {
        auto document = std::make_shared<PlainSvg>();
        if (!document->read(text))
            return nullptr;
        return document;
    }

    // The width and height from the root's attributes, both positive once readRoot has succeeded.
    std::optional<Size> intrinsicSize() const override { return Size(width_, height_); }
    bool isPlain() const override { return true; }

    void render(cairo_t* cr, double width, double height) const override {
        // One scale for both axes, the smaller one, so the whole view box fits and keeps its
        // shape. A 24x24 box drawn into 48x32 gets a scale of 32/24, is drawn 32x32, and is moved
        // 8 across and 0 down.
        const double scale = std::min(width / viewBox_.width(), height / viewBox_.height());
        // The view box is positive after readRoot, but a zero, negative or NaN target size still
        // stops drawing here.
        if (!(width > 0) || !(height > 0) || !(scale > 0) || !std::isfinite(scale))
            return;
        // save and restore undo the clip and the transforms, so the caller's context is left as it
        // was.
        cairo_save(cr);
        // Drops any path the caller left behind, which cairo_rectangle would otherwise add to the
        // clip.
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_clip(cr);
        cairo_translate(cr, (width - viewBox_.width() * scale) / 2,
                        (height - viewBox_.height() * scale) / 2);
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, -viewBox_.minX(), -viewBox_.minY());
        for (const Node& node : root_.children)
            draw(cr, node);
        cairo_restore(cr);
    }

    // Reads the whole document; false when it is not of the plain kind.
    bool read(std::string_view text) {
        // Reads the tags in a single pass without building a document tree. `open` and `names`
        // move in step, one entry per open element, so each end tag must match the name on top.
        std::size_t at = 0;
        std::vector<Node*> open;         // the elements whose children come next
        std::vector<std::string> names;  // their tag names
        // Points into gradients_; std::map elements stay in place when others are added.
        LinearGradient* gradient = nullptr;
        bool rootSeen = false;
        while (true) {
            // Only blanks between tags: text content is not of the plain kind.
            while (at < text.size() && text[at] != '<') {
                if (!isSpace(text[at]))
                    return false;
                ++at;
            }
            if (at >= text.size())
                break;
            // Comments may appear anywhere between tags and are skipped whole; a comment with no
            // end fails.
            if (text.substr(at, 4) == "<!--") {
                const auto end = text.find("-->", at + 4);
                if (end == std::string_view::npos)
                    return false;
                at = end + 3;
                continue;
            }
            // Processing instructions, such as the XML declaration, are allowed only before the
            // root.
            if (text.substr(at, 2) == "<?") {
                if (rootSeen)
                    return false;
                const auto end = text.find("?>", at + 2);
                if (end == std::string_view::npos)
                    return false;
                at = end + 2;
                continue;
            }
            // A DOCTYPE or CDATA section fails here, because '!' cannot start a tag name.
            Tag tag;
            if (!readTag(text, at, tag))
                return false;
            if (tag.closing) {
                if (names.empty() || names.back() != tag.name)
                    return false;
                // Ending a gradient or a stop lets the following tags be read as shapes again.
                if (tag.name == "linearGradient")
                    gradient = nullptr;
                if (tag.name == "stop")
                    stopOpen_ = false;
                names.pop_back();
                open.pop_back();
                if (names.empty()) {
                    // Nothing but blanks and comments after the root.
                    while (at < text.size() && isSpace(text[at]))
                        ++at;
                    while (text.substr(at, 4) == "<!--") {
                        const auto end = text.find("-->", at + 4);
                        if (end == std::string_view::npos)
                            return false;
                        at = end + 3;
                        while (at < text.size() && isSpace(text[at]))
                            ++at;
                    }
                    // finish runs only after the whole text is read, so a gradient may be named
                    // before it is defined.
                    return at == text.size() && finish();
                }
                continue;
            }
            if (!rootSeen) {
                if (tag.name != "svg" || !readRoot(tag))
                    return false;
                rootSeen = true;
                // A self-closed root is a valid, blank document.
                if (tag.selfClosing)
                    return finish();
                // The root's children go into root_.children, and render draws them directly;
                // root_ itself is never passed to draw.
                open.push_back(&root_);
                names.emplace_back("svg");
                continue;
            }
            // Deeper nesting than an icon has is left to the library (drawing recurses).
            if (open.empty() || open.size() > kDeepestNesting)
                return false;
            // The pointers in `open` stay valid because a node's children vector grows only while
            // that node is on top of the stack, so no vector holding an open node is ever appended
            // to.
            Node* parent = open.back();
            // A stop holds nothing.
            if (stopOpen_)
                return false;
            if (gradient) {
                // Only stops inside a gradient.
                if (tag.name != "stop" || !readStop(tag, *gradient))
                    return false;
                if (!tag.selfClosing) {
                    names.emplace_back(tag.name);
                    // Gradients and stops push the parent again only so that `open` and `names`
                    // keep the same length for the pops.
                    open.push_back(parent);
                    stopOpen_ = true;
                }
                continue;
            }
            if (tag.name == "linearGradient") {
                std::string id;
                LinearGradient g;
                // A gradient needs an id, and a second gradient with the same id fails.
                if (!readGradient(tag, id, g) || gradients_.count(id))
                    return false;
                gradient = &(gradients_[id] = std::move(g));
                if (tag.selfClosing)
                    gradient = nullptr;
                else {
                    names.emplace_back(tag.name);
                    open.push_back(parent);
                }
                continue;
            }
            if (tag.name == "defs" || tag.name == "g") {
                // Definitions draw nothing themselves: their node is left out of the tree.
                Node group;
                group.group = true;
                // Inheritance is by copy: the group starts from its parent's style, and its own
                // attributes override it.
                group.style = parent->style;
                // Groups take no geometry, so any attribute other than id and the style ones
                // fails.
                if (!readStyle(tag, group, nullptr, {}))
                    return false;
                if (tag.name == "defs") {
                    // Held through unique_ptr so its address stays the same when defs_ grows while
                    // its children are being added.
                    defs_.push_back(std::make_unique<Node>(std::move(group)));
                    if (!tag.selfClosing) {
                        names.emplace_back(tag.name);
                        open.push_back(defs_.back().get());
                    }
                    continue;
                }
                parent->children.push_back(std::move(group));
                if (!tag.selfClosing) {
                    names.emplace_back(tag.name);
                    open.push_back(&parent->children.back());
                }
                continue;
            }
            Node shape;
            shape.style = parent->style;
            if (!readShape(tag, shape))
                return false;
            parent->children.push_back(std::move(shape));
            if (!tag.selfClosing) {
                // A shape holds nothing; its end tag must come next.
                Tag end;
                while (at < text.size() && isSpace(text[at]))
                    ++at;
                // Even a comment between a shape's start and end tags fails.
                if (!readTag(text, at, end) || !end.closing || end.name != tag.name)
                    return false;
            }
        }
        return false; // the root was never closed
    }

    Node root_;
    // Set by readRoot; viewBox_ defaults to the whole width and height, starting at the origin.
    double width_ = 0, height_ = 0;
    Rect viewBox_;

private:
    std::map<std::string, LinearGradient, std::less<>> gradients_;
    // Definition nodes live here, off the drawn tree. Their children are read like any group's but
    // are never drawn.
    std::vector<std::unique_ptr<Node>> defs_;
    // True while a stop that is not self-closed is open; until its end tag comes, any other tag
    // fails.
    bool stopOpen_ = false;

    // Reads one tag starting at the '<' at `at` and leaves `at` just past its '>'. Anything other
    // than a name, quoted attributes and an optional '/' fails. Names take letters, digits, '-'
    // and '_', so a prefixed name such as svg:rect fails.
    static bool readTag(std::string_view text, std::size_t& at, Tag& tag) {
        if (at >= text.size() || text[at] != '<')
            return false;
        ++at;
        if (at < text.size() && text[at] == '/') {
            tag.closing = true;
            ++at;
        }
        const std::size_t nameStart = at;
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) ||
                                    text[at] == '-' || text[at] == '_'))
            ++at;
        tag.name = text.substr(nameStart, at - nameStart);
        if (tag.name.empty())
            return false;
        while (true) {
            while (at < text.size() && isSpace(text[at]))
                ++at;
            if (at >= text.size())
                return false;
            if (text[at] == '>') {
                ++at;
                return true;
            }
            if (text[at] == '/' && !tag.closing) {
                if (at + 1 >= text.size() || text[at + 1] != '>')
                    return false;
                at += 2;
                tag.selfClosing = true;
                return true;
            }
            // An end tag carries no attributes.
            if (tag.closing)
                return false;
            // Attribute names end at '=', a blank, '>' or '/'; whether a name is known is checked
            // only where it is used.
            const std::size_t keyStart = at;
            while (at < text.size() && text[at] != '=' && !isSpace(text[at]) && text[at] != '>' &&
                   text[at] != '/')
                ++at;
            const std::string_view key = text.substr(keyStart, at - keyStart);
            while (at < text.size() && isSpace(text[at]))
                ++at;
            if (key.empty() || at >= text.size() || text[at] != '=')
                return false;
            ++at;
            while (at < text.size() && isSpace(text[at]))
                ++at;
            if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
                return false;
            const char quote = text[at++];
            // The value runs to the next matching quote, so the other kind of quote may appear
            // inside it.
            const auto end = text.find(quote, at);
            if (end == std::string_view::npos)
                return false;
            const std::string_view value = text.substr(at, end - at);
            // Entities and markup in values are not of the plain kind.
            if (value.find_first_of("&<") != std::string_view::npos)
                return false;
            // A repeated attribute fails, so later lookups never have to choose between two
            // copies.
            for (const auto& [k, v] : tag.attributes)
                if (k == key)
                    return false;
            tag.attributes.emplace_back(key, value);
            at = end + 1;
        }
    }

    bool readRoot(const Tag& tag) {
        std::optional<double> width, height;
        std::optional<Rect> box;
        for (const auto& [key, value] : tag.attributes) {
            // version is accepted with any value; xmlns must be the SVG namespace.
            if (key == "xmlns" || key == "version") {
                if (key == "xmlns" && value != "http://www.w3.org/2000/svg")
                    return false;
            } else if (key == "width") {
                width = length(value);
                if (!width)
                    return false;
            } else if (key == "height") {
                height = length(value);
                if (!height)
                    return false;
            } else if (key == "viewBox") {
                // Four numbers separated by blanks and at most one comma each, such as "0 0 24 24"
                // or "0,0,24,24". A fifth value, or a width or height that is not positive, fails.
                double v[4];
                std::string_view rest = value;
                for (double& n : v) {
                    rest = trimmed(rest);
                    std::size_t end = 0;
                    while (end < rest.size() && !isSpace(rest[end]) && rest[end] != ',')
                        ++end;
                    const auto parsed = number(rest.substr(0, end));
                    if (!parsed)
                        return false;
                    n = *parsed;
                    rest.remove_prefix(end);
                    rest = trimmed(rest);
                    if (!rest.empty() && rest.front() == ',')
                        rest.remove_prefix(1);
                }
                if (!trimmed(rest).empty() || !(v[2] > 0) || !(v[3] > 0))
                    return false;
                box = Rect(v[0], v[1], v[2], v[3]);
            } else {
                // Presentation attributes on the root are inherited like a group's.
                Node probe;
                // The root's own opacity must stay 1: `probe` receives it, and any other value
                // fails the document.
                if (!readStyleAttribute(key, value, root_.style, probe.opacity) ||
                    probe.opacity != 1)
                    return false;
            }
        }
        // Width and height are required; a document with only a view box is left to the library.
        if (!width || !height || !(*width > 0) || !(*height > 0))
            return false;
        width_ = *width;
        height_ = *height;
        viewBox_ = box.value_or(Rect(0, 0, width_, height_));
        return true;
    }

    // Sets one presentation attribute. A false result, for any name or value outside the subset,
    // rejects the whole document.
    static bool readStyleAttribute(std::string_view key, std::string_view value, Style& style,
                                   double& nodeOpacity) {
        if (key == "fill" || key == "stroke") {
            const auto p = paint(value);
            if (!p)
                return false;
            (key == "fill" ? style.fill : style.stroke) = *p;
        } else if (key == "fill-opacity" || key == "stroke-opacity" || key == "opacity") {
            const auto o = opacity(value);
            if (!o)
                return false;
            (key == "fill-opacity" ? style.fillOpacity
                                   : key == "stroke-opacity" ? style.strokeOpacity : nodeOpacity) =
                *o;
        } else if (key == "fill-rule") {
            if (value != "nonzero" && value != "evenodd")
                return false;
            style.evenOdd = value == "evenodd";
        } else if (key == "stroke-width") {
            const auto w = length(value);
            // Zero is accepted and turns stroking off in draw; a negative width fails.
            if (!w || *w < 0)
                return false;
            style.strokeWidth = *w;
        } else if (key == "stroke-miterlimit") {
            const auto m = number(value);
            // Values below 1 fail.
            if (!m || *m < 1)
                return false;
            style.miterLimit = *m;
        } else if (key == "stroke-linecap") {
            if (value == "butt")
                style.cap = CAIRO_LINE_CAP_BUTT;
            else if (value == "round")
                style.cap = CAIRO_LINE_CAP_ROUND;
            else if (value == "square")
                style.cap = CAIRO_LINE_CAP_SQUARE;
            else
                return false;
        } else if (key == "stroke-linejoin") {
            if (value == "miter")
                style.join = CAIRO_LINE_JOIN_MITER;
            else if (value == "round")
                style.join = CAIRO_LINE_JOIN_ROUND;
            else if (value == "bevel")
                style.join = CAIRO_LINE_JOIN_BEVEL;
            else
                return false;
        } else {
            return false;
        }
        return true;
    }

    // The style attributes of an element, and `geometry` collecting the names it allows.
    static bool readStyle(const Tag& tag, Node& node,
                          std::map<std::string_view, std::string_view>* geometry,
                          std::initializer_list<std::string_view> allowed) {
        for (const auto& [key, value] : tag.attributes) {
            // id is accepted and ignored on shapes and groups; gradients read their own id in
            // readGradient.
            if (key == "id")
                continue;
            // Geometry attributes go into `geometry` unparsed. When `allowed` is empty, `geometry`
            // is never dereferenced, so groups may pass nullptr.
            if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) {
                (*geometry)[key] = value;
                continue;
            }
            if (!readStyleAttribute(key, value, node.style, node.opacity))
                return false;
        }
        return true;
    }

    // Each kind of shape lists the geometry attributes it allows, and any other element name fails
    // the document.
    static bool readShape(const Tag& tag, Node& node) {
        std::map<std::string_view, std::string_view> g;
        // A missing attribute gives the fallback value; one that is present but unreadable gives
        // nullopt, which fails the shape.
        const auto get = [&](std::string_view key, double fallback) -> std::optional<double> {
            const auto it = g.find(key);
            return it == g.end() ? std::optional<double>(fallback) : length(it->second);
        };
        if (tag.name == "rect") {
            if (!readStyle(tag, node, &g, {"x", "y", "width", "height", "rx", "ry"}))
                return false;
            // A rect without a width or height gets 0, and rectangle then adds no path, so it
            // draws nothing.
            const auto x = get("x", 0), y = get("y", 0), w = get("width", 0), h = get("height", 0);
            std::optional<double> rx, ry;
            // The radii are read apart from `get` so that a missing one stays nullopt for
            // rectangle's fallback rule.
            if (g.count("rx") && !(rx = length(g["rx"])))
                return false;
            if (g.count("ry") && !(ry = length(g["ry"])))
                return false;
            if (!x || !y || !w || !h)
                return false;
            // Negative radii are as good as missing ones.
            if (rx && *rx < 0)
                rx.reset();
            if (ry && *ry < 0)
                ry.reset();
            rectangle(node.path, *x, *y, *w, *h, rx, ry);
        } else if (tag.name == "circle") {
            if (!readStyle(tag, node, &g, {"cx", "cy", "r"}))
                return false;
            const auto cx = get("cx", 0), cy = get("cy", 0), r = get("r", 0);
            if (!cx || !cy || !r)
                return false;
            ellipse(node.path, *cx, *cy, *r, *r);
        } else if (tag.name == "ellipse") {
            if (!readStyle(tag, node, &g, {"cx", "cy", "rx", "ry"}))
                return false;
            const auto cx = get("cx", 0), cy = get("cy", 0), rx = get("rx", 0),
                       ry = get("ry", 0);
            if (!cx || !cy || !rx || !ry)
                return false;
            ellipse(node.path, *cx, *cy, *rx, *ry);
        } else if (tag.name == "path") {
            if (!readStyle(tag, node, &g, {"d"}))
                return false;
            // A path with no d, or an empty one, has no operations and draws nothing.
            if (const auto it = g.find("d"); it != g.end() && !parsePathData(it->second, node.path))
                return false;
        } else {
            return false;
        }
        return true;
    }

    // Any attribute other than these, such as a link to another gradient or a transform, fails.
    static bool readGradient(const Tag& tag, std::string& id, LinearGradient& g) {
        for (const auto& [key, value] : tag.attributes) {
            if (key == "id") {
                id = std::string(value);
            } else if (key == "gradientUnits") {
                if (value != "objectBoundingBox")
                    return false;
            } else if (key == "spreadMethod") {
                if (value != "pad")
                    return false;
            } else if (key == "x1" || key == "y1" || key == "x2" || key == "y2") {
                const auto f = fraction(value);
                if (!f)
                    return false;
                (key == "x1" ? g.x1 : key == "y1" ? g.y1 : key == "x2" ? g.x2 : g.y2) = *f;
            } else {
                return false;
            }
        }
        // An id is required, since a shape can reach a gradient only through it.
        return !id.empty();
    }

    static bool readStop(const Tag& tag, LinearGradient& g) {
        // Defaults: offset 0, black, fully opaque.
        GradientStop stop{0, {}, 1};
        for (const auto& [key, value] : tag.attributes) {
            if (key == "offset") {
                const auto f = fraction(value);
                if (!f)
                    return false;
                // Offsets are clamped to 0...1 and then raised to the previous stop's offset: 0.6
                // followed by 0.4 stores 0.6 twice.
                stop.offset = std::clamp(*f, 0.0, 1.0);
            } else if (key == "stop-color") {
                const auto c = hexColor(value);
                if (!c)
                    return false;
                stop.color = *c;
            } else if (key == "stop-opacity") {
                const auto o = opacity(value);
                if (!o)
                    return false;
                stop.opacity = *o;
            } else {
                return false;
            }
        }
        // Each offset at least the one before.
        if (!g.stops.empty())
            stop.offset = std::max(stop.offset, g.stops.back().offset);
        g.stops.push_back(stop);
        return true;
    }

    // Every gradient a shape names must exist.
    bool finish() const {
        // A recursive lambda that is passed itself as `self`. It walks only the tree under root_,
        // which is the one render draws.
        const auto check = [&](const auto& self, const Node& node) -> bool {
            for (const Paint* p : {&node.style.fill, &node.style.stroke})
                if (p->kind == Paint::Kind::Gradient && !gradients_.count(p->gradient))
                    return false;
            return std::all_of(node.children.begin(), node.children.end(),
                               [&](const Node& child) { return self(self, child); });
        };
        return check(check, root_);
    }

    static void appendPath(cairo_t* cr, const std::vector<PathOp>& ops) {
        // Starts from an empty path so that a shape never joins the previous shape's outline.
        cairo_new_path(cr);
        for (const PathOp& op : ops) {
            switch (op.kind) {
            case PathOp::Kind::Move:
                cairo_move_to(cr, op.v[0], op.v[1]);
                break;
            case PathOp::Kind::Line:
                cairo_line_to(cr, op.v[0], op.v[1]);
                break;
            case PathOp::Kind::Curve:
                cairo_curve_to(cr, op.v[0], op.v[1], op.v[2], op.v[3], op.v[4], op.v[5]);
                break;
            case PathOp::Kind::Close:
                cairo_close_path(cr);
                break;
            }
        }
    }

    // Sets the paint as the source; false when it paints nothing.
    bool setSource(cairo_t* cr, const Paint& paint, double alpha, const Rect& box) const {
        switch (paint.kind) {
        case Paint::Kind::None:
            return false;
        case Paint::Kind::Color:
            cairo_set_source_rgba(cr, paint.color.r, paint.color.g, paint.color.b, alpha);
            return true;
        case Paint::Kind::Gradient:
            break;
        }
        const auto it = gradients_.find(paint.gradient);
        // No stops, or a bounding box with no width or no height (a horizontal or vertical line,
        // for example), paints nothing.
        if (it == gradients_.end() || it->second.stops.empty() || !(box.width() > 0) ||
            !(box.height() > 0))
            return false;
        const LinearGradient& g = it->second;
        // A single stop is painted as a flat colour, without a pattern.
        if (g.stops.size() == 1) {
            const GradientStop& s = g.stops.front();
            cairo_set_source_rgba(cr, s.color.r, s.color.g, s.color.b, s.opacity * alpha);
            return true;
        }
        cairo_pattern_t* pattern = cairo_pattern_create_linear(g.x1, g.y1, g.x2, g.y2);
        cairo_matrix_t matrix;
        // The gradient's coordinates are in the unit box. This matrix maps the unit box onto the
        // shape's box, and its inverse is set because Cairo's pattern matrix maps user space to
        // pattern space. For a box at (10,20) sized 30x40, pattern point (1,0) lands on (40,20).
        cairo_matrix_init(&matrix, box.width(), 0, 0, box.height(), box.minX(), box.minY());
        cairo_matrix_invert(&matrix);
        cairo_pattern_set_matrix(pattern, &matrix);
        // Pad extends the end colours beyond the first and last stops, as spreadMethod pad
        // requires.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        for (const GradientStop& s : g.stops)
            cairo_pattern_add_color_stop_rgba(pattern, s.offset, s.color.r, s.color.g, s.color.b,
                                              s.opacity * alpha);
        cairo_set_source(cr, pattern);
        // cairo_set_source holds its own reference, so releasing this one leaves the source alive.
        cairo_pattern_destroy(pattern);
        return true;
    }

    void draw(cairo_t* cr, const Node& node) const {
        // A fully transparent node, and everything under it, is skipped.
        if (node.opacity <= 0)
            return;
        // A partly transparent node is drawn into a group and painted once with its alpha, so
        // overlapping children do not show through each other.
        const bool composite = node.opacity < 1;
        if (composite)
            cairo_push_group(cr);
        if (node.group) {
            for (const Node& child : node.children)
                draw(cr, child);
        } else if (!node.path.empty()) {
            const Style& s = node.style;
            appendPath(cr, node.path);
            double x0, y0, x1, y1;
            // The box used for gradients is the path's extents in the current user space, taken
            // before stroking, so the stroke width does not widen it.
            cairo_path_extents(cr, &x0, &y0, &x1, &y1);
            const Rect box(x0, y0, x1 - x0, y1 - y0);
            cairo_set_fill_rule(cr, s.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            // Fill first, then stroke over it, both on the same preserved path; the fill or stroke
            // opacity is multiplied into the colour or stop alpha.
            if (setSource(cr, s.fill, s.fillOpacity, box))
                cairo_fill_preserve(cr);
            if (s.strokeWidth > 0 && setSource(cr, s.stroke, s.strokeOpacity, box)) {
                cairo_set_line_width(cr, s.strokeWidth);
                cairo_set_line_cap(cr, s.cap);
                cairo_set_line_join(cr, s.join);
                cairo_set_miter_limit(cr, s.miterLimit);
                cairo_stroke_preserve(cr);
            }
            // Clears the preserved path so that it does not carry into the next node.
            cairo_new_path(cr);
        }
        if (composite) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, node.opacity);
        }
    }
};

// ---- Through the SVG library, opened at the first document that needs it ----

struct RsvgLibrary {
    // Entry points filled in from the library loaded at run time rather than linked in, so when
    // the library cannot be loaded, rsvgLibrary gives null.
    decltype(&rsvg_handle_new_from_data) newFromData = nullptr;
    decltype(&rsvg_handle_render_document) renderDocument = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsicSizeInPixels = nullptr;
    decltype(&rsvg_handle_get_intrinsic_dimensions) intrinsicDimensions = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    decltype(&g_error_free) errorFree = nullptr;
};

const RsvgLibrary* rsvgLibrary() {
    return loadOnce<RsvgLibrary>({"librsvg-2.so.2", "librsvg-2.so"},
                                 [](const SharedLibrary& shared, RsvgLibrary& l) {
                                     // Succeeds only when all six symbols are found;
                                     // parseWithLibrary reports a null result as the library not
                                     // loading.
                                     return shared.find(l.newFromData, "rsvg_handle_new_from_data") &&
                                            shared.find(l.renderDocument,
                                                        "rsvg_handle_render_document") &&
                                            shared.find(l.intrinsicSizeInPixels,
                                                        "rsvg_handle_get_intrinsic_size_in_pixels") &&
                                            shared.find(l.intrinsicDimensions,
                                                        "rsvg_handle_get_intrinsic_dimensions") &&
                                            shared.find(l.unref, "g_object_unref") &&
                                            shared.find(l.errorFree, "g_error_free");
                                 });
}

// Wraps one librsvg handle, which it owns and releases when destroyed; copying is deleted so the
// handle is released only once.
class LibrarySvg final : public SvgDocument {
public:
    LibrarySvg(const RsvgLibrary& library, RsvgHandle* handle) : library_(library), handle_(handle) {}
    ~LibrarySvg() override { library_.unref(handle_); }
    LibrarySvg(const LibrarySvg&) = delete;
    LibrarySvg& operator=(const LibrarySvg&) = delete;

    std::optional<Size> intrinsicSize() const override {
        double w = 0, h = 0;
        // The pixel size comes first. When the library gives none, or a size that is not positive,
        // the view box size stands in, and with neither one the document has no size of its own.
        if (library_.intrinsicSizeInPixels(handle_, &w, &h) && w > 0 && h > 0)
            return Size(w, h);
        gboolean hasViewBox = FALSE;
        RsvgRectangle viewBox{};
        // Only the view box is asked for; the null pointers skip the width and height.
        library_.intrinsicDimensions(handle_, nullptr, nullptr, nullptr, nullptr, &hasViewBox,
                                     &viewBox);
        if (hasViewBox && viewBox.width > 0 && viewBox.height > 0)
            return Size(viewBox.width, viewBox.height);
        return std::nullopt;
    }
    bool isPlain() const override { return false; }

    void render(cairo_t* cr, double width, double height) const override {
        // The whole target is the viewport, and the library fits the document into it.
        RsvgRectangle viewport{0, 0, width, height};
        library_.renderDocument(handle_, cr, &viewport, nullptr);
    }

private:
    // Refers to the structure rsvgLibrary returned, which this object does not own.
    const RsvgLibrary& library_;
    RsvgHandle* handle_;
};

} // namespace

std::shared_ptr<const SvgDocument> SvgDocument::parsePlain(std::span<const std::uint8_t> bytes) {
    // The bytes are read in place as text. The resulting document keeps no view of them, since
    // every name it stores is copied.
    return PlainSvg::parse(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::shared_ptr<const SvgDocument> SvgDocument::parseWithLibrary(std::span<const std::uint8_t> bytes,
                                                                 std::string* error) {
    const RsvgLibrary* library = rsvgLibrary();
    if (!library) {
        if (error)
            *error = "the SVG library cannot be loaded";
        return nullptr;
    }
    GError* failure = nullptr;
    RsvgHandle* handle = library->newFromData(bytes.data(), bytes.size(), &failure);
    if (!handle) {
        if (error)
            *error = failure && failure->message ? failure->message : "not a vector document";
        // The error is freed on both paths, including when a handle came back with one set.
        if (failure)
            library->errorFree(failure);
        return nullptr;
    }
    if (failure)
        library->errorFree(failure);
    // The handle's one reference passes to LibrarySvg, which releases it.
    return std::make_shared<LibrarySvg>(*library, handle);
}

std::shared_ptr<const SvgDocument> SvgDocument::parse(std::span<const std::uint8_t> bytes,
                                                      std::string* error) {
    // The plain reader goes first, and anything it rejects goes to the library; only the library
    // route sets `error`.
    if (auto plain = parsePlain(bytes))
        return plain;
    return parseWithLibrary(bytes, error);
}

} // namespace platform::detail
