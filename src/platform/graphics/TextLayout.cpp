/*
 * Lays out and draws attributed text with Pango. Impl owns one PangoLayout, and rebuild() turns
 * the text, its runs and the first run's paragraph style into Pango text, attributes, alignment,
 * tabs, wrapping and ellipsizing; it reruns after every change of text or width. The queries read
 * Pango extents and positions, convert Pango units back to doubles, and shift them by
 * alignmentOffset() so that clipped lines line up. A per-thread recency cache keyed by text and
 * width hands out shared, immutable layouts, and cached() builds fresh, uncached ones once that
 * thread's cache has been destroyed. Drawing goes through the current GraphicsContext's Cairo
 * context.
 */
#include "platform/graphics/TextLayout.h"

#include "platform/graphics/CacheClock.h"
#include "platform/graphics/CairoBridge.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/PangoBridge.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <list>
#include <pango/pangocairo.h>
#include <string_view>
#include <unordered_map>

namespace platform {

namespace {

// Clamps to [0, 1] and scales to Pango's 16-bit channel range, e.g. 0.5 gives lround(32767.5) =
// 32768.
guint16 channel16(double v) {
    return static_cast<guint16>(std::lround(detail::clampUnit(v) * 65535));
}

// Pango needs valid UTF-8; a stray byte becomes "?" so that byte indexes stay the same.
std::string validUTF8(const std::string& text) {
    // Works on a copy: g_utf8_validate reports the first invalid byte in `bad`, that one byte
    // becomes '?', and validation resumes just after it, so "a\xffb" becomes "a?b" with the same
    // length of 3.
    std::string out = text;
    const char* start = out.data();
    const char* end = start + out.size();
    const char* p = start;
    while (p < end) {
        const gchar* bad = nullptr;
        if (g_utf8_validate(p, end - p, &bad))
            break;
        const std::size_t at = static_cast<std::size_t>(bad - start);
        // A failure placed at the very end leaves no byte to replace, so the loop stops instead of
        // writing past the string.
        if (bad == end)
            break;
        out[at] = '?';
        p = start + at + 1;
    }
    // Pango also stops at NUL bytes, which the string may legitimately hold.
    for (auto& c : out) {
        // One byte is swapped for one byte, so run offsets still match the caller's string.
        if (c == '\0')
            c = ' ';
    }
    return out;
}

// Natural, Left and Justified all map to PANGO_ALIGN_LEFT; rebuild() adds justification
// separately.
PangoAlignment pangoAlignment(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::Right:
        return PANGO_ALIGN_RIGHT;
    case TextAlignment::Center:
        return PANGO_ALIGN_CENTER;
    default:
        return PANGO_ALIGN_LEFT;
    }
}

PangoTabAlign pangoTab(TextTabType type) {
    switch (type) {
    case TextTabType::Right:
        return PANGO_TAB_RIGHT;
    case TextTabType::Center:
        return PANGO_TAB_CENTER;
    case TextTabType::Decimal:
        return PANGO_TAB_DECIMAL;
    default:
        return PANGO_TAB_LEFT;
    }
}

// Pango measures in units of 1/PANGO_SCALE, so 2048 units is 2.0 at the usual scale of 1024.
double units(int value) {
    return static_cast<double>(value) / PANGO_SCALE;
}

Rect rectOf(const PangoRectangle& r) {
    return {units(r.x), units(r.y), units(r.width), units(r.height)};
}

} // namespace

// Holds the layout's only reference, released in the destructor; copying is deleted because two
// copies would unref the same layout. rebuild() fills `alignment` and `clipping` for
// alignmentOffset().
struct TextLayout::Impl {
    AttributedString text;
    double width = 0;
    PangoLayout* layout = nullptr;
    bool clipping = false;
    TextAlignment alignment = TextAlignment::Natural;

    Impl() : layout(pango_layout_new(detail::pangoContext())) {}
    ~Impl() { g_object_unref(layout); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void rebuild() {
        const std::string content = validUTF8(text.string());
        pango_layout_set_text(layout, content.c_str(), static_cast<int>(content.size()));

        // The first run's attributes set the paragraph style and base font for the whole layout;
        // empty text falls back to default attributes.
        const TextAttributes first = text.empty() ? TextAttributes{} : text.attributesAtIndex(0);
        const ParagraphStyle& style = first.effectiveParagraphStyle();
        alignment = style.alignment;

        // The description is freed right after setting because Pango keeps its own copy.
        PangoFontDescription* baseFont = detail::newFontDescription(first.effectiveFont());
        pango_layout_set_font_description(layout, baseFont);
        pango_font_description_free(baseFont);

        PangoAttrList* list = pango_attr_list_new();
        // Pango takes byte offsets that begin characters; a run of a string cut anywhere (a
        // label split inside a character) is moved to the start of the character it falls in.
        for (const auto& run : text.runs()) {
            // A run lying wholly inside one character ends with start equal to end and is skipped.
            const auto start = static_cast<guint>(characterStart(content, run.range.location));
            const auto end = static_cast<guint>(characterStart(content, run.range.end()));
            if (start >= end)
                continue;
            // Each attribute gets the run's byte range, and the list takes ownership of it on
            // insert.
            auto add = [&](PangoAttribute* attribute) {
                attribute->start_index = start;
                attribute->end_index = end;
                pango_attr_list_insert(list, attribute);
            };
            const TextAttributes& a = run.attributes;
            PangoFontDescription* desc = detail::newFontDescription(a.effectiveFont());
            add(pango_attr_font_desc_new(desc));
            pango_font_description_free(desc);
            const Color fg = a.effectiveForegroundColor();
            add(pango_attr_foreground_new(channel16(fg.redComponent()),
                                          channel16(fg.greenComponent()),
                                          channel16(fg.blueComponent())));
            // Alpha needs its own attribute because the colour attribute carries only red, green
            // and blue.
            add(pango_attr_foreground_alpha_new(channel16(fg.alphaComponent())));
            if (a.backgroundColor) {
                const Color& bg = *a.backgroundColor;
                add(pango_attr_background_new(channel16(bg.redComponent()),
                                              channel16(bg.greenComponent()),
                                              channel16(bg.blueComponent())));
                add(pango_attr_background_alpha_new(channel16(bg.alphaComponent())));
            }
            // Only the low byte of the style is examined: UnderlineStyleDouble there gives a
            // double line, and any other non-none value gives a single one.
            if (a.underlineStyle && *a.underlineStyle != UnderlineStyleNone) {
                const int u = *a.underlineStyle;
                add(pango_attr_underline_new((u & 0xff) == UnderlineStyleDouble
                                                 ? PANGO_UNDERLINE_DOUBLE
                                                 : PANGO_UNDERLINE_SINGLE));
            }
        }
        // The layout keeps its own reference to the list, so ours is dropped straight away.
        pango_layout_set_attributes(layout, list);
        pango_attr_list_unref(list);

        pango_layout_set_alignment(layout, pangoAlignment(style.alignment));
        pango_layout_set_justify(layout, style.alignment == TextAlignment::Justified);
        pango_layout_set_spacing(layout, static_cast<int>(style.lineSpacing * PANGO_SCALE));
        // Pango's indent is the first line's offset relative to the others, e.g. a first-line head
        // indent of 20 and a head indent of 5 give 15 points.
        pango_layout_set_indent(
            layout, static_cast<int>((style.firstLineHeadIndent - style.headIndent) * PANGO_SCALE));

        // TRUE means the positions are in pixels, rounded here to whole points; no stops passes
        // nullptr so Pango uses its defaults, and the array is freed because Pango copies it.
        PangoTabArray* tabs = pango_tab_array_new(static_cast<gint>(style.tabStops.size()), TRUE);
        for (std::size_t i = 0; i < style.tabStops.size(); ++i)
            pango_tab_array_set_tab(tabs, static_cast<gint>(i), pangoTab(style.tabStops[i].type),
                                    static_cast<gint>(std::lround(style.tabStops[i].location)));
        pango_layout_set_tabs(layout, style.tabStops.empty() ? nullptr : tabs);
        pango_tab_array_free(tabs);

        // Ellipsizing and clipping are reset on every rebuild so that a previous line-break mode
        // does not carry over. A height of -1 limits each ellipsized paragraph to one line.
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
        pango_layout_set_height(layout, -1);
        clipping = false;
        // Only a positive, finite width bounds the lines; 0, negative or infinite widths leave
        // them unbounded.
        const bool wraps = width > 0 && std::isfinite(width);
        switch (style.lineBreakMode) {
        case LineBreakMode::ByWordWrapping:
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            break;
        case LineBreakMode::ByCharWrapping:
            pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
            break;
        case LineBreakMode::ByClipping:
            clipping = true;
            break;
        case LineBreakMode::ByTruncatingHead:
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_START);
            break;
        case LineBreakMode::ByTruncatingTail:
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            break;
        case LineBreakMode::ByTruncatingMiddle:
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
            break;
        }
        // Clipped lines are never wrapped: they are laid out unbounded and aligned by hand.
        pango_layout_set_width(
            layout, wraps && !clipping ? static_cast<int>(std::min(width, 1e6) * PANGO_SCALE) : -1);
    }

    // The horizontal shift that aligns unbounded (clipped) lines within the width.
    double alignmentOffset() const {
        // An offset exists only for clipped lines within a positive width; every other layout is
        // already aligned by Pango.
        if (!clipping || !(width > 0))
            return 0;
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        const double used = units(logical.width);
        // With width 100 and 40 used, Center gives 30 and Right gives 60; text wider than the
        // width gives a negative shift.
        switch (alignment) {
        case TextAlignment::Center:
            return (width - used) / 2;
        case TextAlignment::Right:
            return width - used;
        default:
            return 0;
        }
    }
};

// Rebuilding at once gives even an empty layout its base font and settings.
TextLayout::TextLayout() : impl_(std::make_unique<Impl>()) {
    impl_->rebuild();
}

TextLayout::TextLayout(const AttributedString& text, double width)
    : impl_(std::make_unique<Impl>()) {
    impl_->text = text;
    impl_->width = width;
    impl_->rebuild();
}

TextLayout::~TextLayout() = default;
// A moved-from layout holds a null impl_ and must not be queried.
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

namespace {

// The layouts used last, the most recent first. A key's hash covers the text, the runs'
// ranges and the width; entries with the same hash are told apart by comparing them whole.
// At most kMostEntries are kept, and none left unused for kDrawingCacheUnusedFor seconds.
class LayoutCache {
public:
    // Looks the hash up and compares width and text in full to rule out collisions. A hit is
    // spliced to the front, which keeps the list iterators stored in index_ valid; a miss builds a
    // new layout.
    std::shared_ptr<const TextLayout> find(const AttributedString& text, double width) {
        const double now = detail::drawingCacheNow();
        const std::size_t hash = hashOf(text, width);
        auto [first, last] = index_.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            const TextLayout& layout = *it->second->layout;
            if (layout.width() == width && layout.attributedString() == text) {
                order_.splice(order_.begin(), order_, it->second);
                it->second->used = now;
                return it->second->layout;
            }
        }
        auto layout = std::make_shared<const TextLayout>(text, width);
        // Long texts (a page, a transcript) are laid out for themselves and not kept.
        if (text.length() > kLongestKept)
            return layout;
        order_.push_front({hash, layout, now});
        index_.emplace(hash, order_.begin());
        // The new entry sits at the front, so the back is always the oldest. Age is checked only
        // when an entry is added, so stale entries can remain until the next miss.
        while (order_.size() > kMostEntries ||
               now - order_.back().used > detail::kDrawingCacheUnusedFor)
            dropOldest();
        return layout;
    }

    std::size_t size() const { return order_.size(); }
    void clear() {
        order_.clear();
        index_.clear();
    }

private:
    static constexpr std::size_t kMostEntries = 1024;
    static constexpr std::size_t kLongestKept = 4096;

    struct Entry {
        std::size_t hash;
        std::shared_ptr<const TextLayout> layout;
        double used; // when last asked for, on the cache's clock
    };

    // Erases the index entry pointing at this exact list node among those sharing its hash before
    // popping it, so no iterator is left dangling.
    void dropOldest() {
        const auto oldest = std::prev(order_.end());
        auto [from, to] = index_.equal_range(oldest->hash);
        for (auto it = from; it != to; ++it) {
            if (it->second == oldest) {
                index_.erase(it);
                break;
            }
        }
        order_.pop_back();
    }

    // Combines hash_combine-style over the string, width, run ranges and font point sizes; other
    // attributes are left out of the hash, and find() tells such entries apart by full comparison.
    static std::size_t hashOf(const AttributedString& text, double width) {
        std::size_t hash = std::hash<std::string_view>()(text.string());
        const auto mix = [&hash](std::size_t value) {
            hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
        };
        mix(std::hash<double>()(width));
        for (const auto& run : text.runs()) {
            mix(run.range.location);
            mix(run.range.length);
            if (run.attributes.font)
                mix(std::hash<double>()(run.attributes.font->pointSize()));
        }
        return hash;
    }

    std::list<Entry> order_;
    // Maps a hash to list nodes; a multimap because different keys may share a hash.
    std::unordered_multimap<std::size_t, std::list<Entry>::iterator> index_;
};

// A thread's cache goes before the program's static objects are destroyed; text laid out from
// their destructors (a window kept in a static, closed at exit) is laid out without it.
thread_local bool layoutCacheGone = false;

// Its destructor runs at thread exit and sets the flag, so later calls on that thread bypass the
// cache.
struct ThreadLayoutCache {
    LayoutCache cache;
    ~ThreadLayoutCache() { layoutCacheGone = true; }
};

// Built on first use in each thread, so threads never share entries.
ThreadLayoutCache& threadLayoutCache() {
    thread_local ThreadLayoutCache cache;
    return cache;
}

} // namespace

// Once the thread's cache is gone, each call builds a new layout that is not kept.
std::shared_ptr<const TextLayout> TextLayout::cached(const AttributedString& text, double width) {
    if (layoutCacheGone)
        return std::make_shared<const TextLayout>(text, width);
    return threadLayoutCache().cache.find(text, width);
}

std::size_t detail::textLayoutsKept() {
    return layoutCacheGone ? 0 : threadLayoutCache().cache.size();
}

void detail::letGoOfTextLayouts() {
    if (!layoutCacheGone)
        threadLayoutCache().cache.clear();
}

// Every setter reruns the full rebuild, attributes included.
void TextLayout::setAttributedString(const AttributedString& text) {
    impl_->text = text;
    impl_->rebuild();
}

const AttributedString& TextLayout::attributedString() const {
    return impl_->text;
}

void TextLayout::setWidth(double width) {
    impl_->width = width;
    impl_->rebuild();
}

double TextLayout::width() const {
    return impl_->width;
}

// Empty text gives ZeroRect rather than Pango's extents for an empty line.
Rect TextLayout::usedRect() const {
    if (impl_->text.empty())
        return ZeroRect;
    PangoRectangle logical;
    pango_layout_get_extents(impl_->layout, nullptr, &logical);
    return rectOf(logical).offsetBy(impl_->alignmentOffset(), 0);
}

Rect TextLayout::inkRect() const {
    if (impl_->text.empty())
        return ZeroRect;
    PangoRectangle ink;
    pango_layout_get_extents(impl_->layout, &ink, nullptr);
    return rectOf(ink).offsetBy(impl_->alignmentOffset(), 0);
}

// Pango counts one line for empty text; this reports 0.
std::size_t TextLayout::lineCount() const {
    return impl_->text.empty()
               ? 0
               : static_cast<std::size_t>(pango_layout_get_line_count(impl_->layout));
}

std::size_t TextLayout::unknownGlyphsCount() const {
    return impl_->text.empty()
               ? 0
               : static_cast<std::size_t>(pango_layout_get_unknown_glyphs_count(impl_->layout));
}

// Unlike the other queries, this neither special-cases empty text nor applies the alignment shift.
double TextLayout::firstBaseline() const {
    return units(pango_layout_get_baseline(impl_->layout));
}

// Pango returns the byte index of the grapheme hit plus how many characters to step past it, e.g.
// the right half of a two-byte "é" at 0 gives index 0, trailing 1, hence 2. The byte lengths match
// the caller's string because validUTF8 keeps every length.
std::size_t TextLayout::characterIndexForPoint(Point point) const {
    const std::string& s = impl_->text.string();
    if (s.empty())
        return 0;
    const double x = point.x - impl_->alignmentOffset();
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(impl_->layout, static_cast<int>(x * PANGO_SCALE),
                             static_cast<int>(point.y * PANGO_SCALE), &index, &trailing);
    std::size_t at = static_cast<std::size_t>(std::max(0, index));
    for (int i = 0; i < trailing && at < s.size(); ++i)
        at = characterEnd(s, at);
    return std::min(at, s.size());
}

Rect TextLayout::caretRectForIndex(std::size_t index) const {
    index = characterStart(impl_->text.string(), index);
    PangoRectangle strong;
    pango_layout_get_cursor_pos(impl_->layout, static_cast<int>(index), &strong, nullptr);
    return rectOf(strong).offsetBy(impl_->alignmentOffset(), 0);
}

Rect TextLayout::rectForCharacterAtIndex(std::size_t index) const {
    index = characterStart(impl_->text.string(), index);
    PangoRectangle box;
    pango_layout_index_to_pos(impl_->layout, static_cast<int>(index), &box);
    Rect r = rectOf(box);
    // Right-to-left characters come back with negative widths; they are flipped so that the width
    // is positive.
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    return r.offsetBy(impl_->alignmentOffset(), 0);
}

// Draws nothing without a current context or with empty text. Save and restore keep the
// translation, flip, operator and source from leaking to later drawing; black is only the source
// for text that no run colours.
void TextLayout::drawAtTopLeft(Point topLeft) const {
    auto* context = GraphicsContext::currentContext();
    if (!context || impl_->text.empty())
        return;
    cairo_t* cr = context->cairo();
    cairo_save(cr);
    cairo_translate(cr, topLeft.x, topLeft.y);
    // Pango lays out downwards; in unflipped coordinates that means turning y around.
    if (!context->isFlipped())
        cairo_scale(cr, 1, -1);
    cairo_set_operator(
        cr, static_cast<cairo_operator_t>(detail::cairoOperator(context->compositingOperation())));
    detail::setSourceColor(cr, Color::blackColor());
    cairo_move_to(cr, impl_->alignmentOffset(), 0);
    pango_cairo_show_layout(cr, impl_->layout);
    cairo_restore(cr);
}

} // namespace platform
