/*
 * Keeps UTF-8 text with a vector of runs that covers it in order, each run giving attributes to a
 * byte range. Every edit first widens its range with clampToCharacters, cuts runs at the range
 * ends with splitAt, then changes, drops or inserts runs, and finishes with normalize, which
 * renumbers locations and merges equal neighbours. Measuring and drawing get a layout from
 * TextLayout::cached for this string and a wrap width, 0 meaning no wrapping. The free functions
 * wrap plain text in a one-run string and measure or draw that.
 */
#include "platform/graphics/AttributedString.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"

#include <algorithm>

namespace platform {

namespace {

// A UTF-8 continuation byte has the form 10xxxxxx, so a range end sitting on one would split a
// character.
bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

const ParagraphStyle& ParagraphStyle::defaultParagraphStyle() {
    static const ParagraphStyle style;
    return style;
}

// Twelve left tabs at 28, 56, … 336 points.
std::vector<TextTab> ParagraphStyle::defaultTabStops() {
    std::vector<TextTab> tabs;
    for (int i = 1; i <= 12; ++i)
        tabs.push_back({TextTabType::Left, 28.0 * i});
    return tabs;
}

// Only set fields of `other` replace these, so merging can never clear an attribute;
// removeAttribute does that.
void TextAttributes::merge(const TextAttributes& other) {
    if (other.font)
        font = other.font;
    if (other.foregroundColor)
        foregroundColor = other.foregroundColor;
    if (other.backgroundColor)
        backgroundColor = other.backgroundColor;
    if (other.underlineStyle)
        underlineStyle = other.underlineStyle;
    if (other.link)
        link = other.link;
    if (other.toolTip)
        toolTip = other.toolTip;
    if (other.paragraphStyle)
        paragraphStyle = other.paragraphStyle;
}

Font TextAttributes::effectiveFont() const {
    return font ? *font : Font::fontWithName("Helvetica", 12);
}

Color TextAttributes::effectiveForegroundColor() const {
    return foregroundColor ? *foregroundColor : Color::blackColor();
}

const ParagraphStyle& TextAttributes::effectiveParagraphStyle() const {
    return paragraphStyle ? *paragraphStyle : ParagraphStyle::defaultParagraphStyle();
}

// Empty text gets no run, so an empty string has an empty runs_ and the runs always cover exactly
// the text.
AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : text_(std::move(text)) {
    if (!text_.empty())
        runs_.push_back({{0, text_.size()}, std::move(attributes)});
}

// The start is clamped to the text size and moved to the start of its character by characterStart;
// the end is pushed forward past continuation bytes. Example: in "aé" (bytes 61 C3 A9), {0,2} ends
// on A9, so end grows to 3 and the result is {0,3}.
TextRange AttributedString::clampToCharacters(TextRange range) const {
    const std::size_t size = text_.size();
    const std::size_t start = characterStart(text_, std::min(range.location, size));
    // Comparing the length with the bytes left, instead of adding, keeps location + length from
    // overflowing for a huge length such as SIZE_MAX.
    std::size_t end =
        range.length > size - std::min(range.location, size) ? size : range.location + range.length;
    while (end < size && isContinuation(text_[end]))
        ++end;
    return {start, std::max(start, end) - start};
}

// Skips empty runs, recomputes each location from the lengths before it, so callers may leave
// locations stale, and merges runs with equal attributes. Example: {0,3,A}, {3,0,B}, {3,2,A}
// becomes {0,5,A}.
void AttributedString::normalize() {
    std::vector<Run> merged;
    std::size_t position = 0;
    for (auto& run : runs_) {
        if (run.range.length == 0)
            continue;
        run.range.location = position;
        position += run.range.length;
        if (!merged.empty() && merged.back().attributes == run.attributes)
            merged.back().range.length += run.range.length;
        else
            merged.push_back(std::move(run));
    }
    runs_ = std::move(merged);
}

// Only a run that strictly contains `index` is cut, so an index at a run boundary or past the end
// changes nothing and a repeated call is harmless. Example: run {2,6} cut at 5 becomes {2,3} and
// {5,3}.
void AttributedString::splitAt(std::size_t index) {
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        Run& run = runs_[i];
        if (index > run.range.location && index < run.range.end()) {
            Run tail{{index, run.range.end() - index}, run.attributes};
            run.range.length = index - run.range.location;
            runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return;
        }
    }
}

// Takes the first run ending after `index`; an index at or past the end falls back to the last
// run, and an empty string answers default attributes with {0,0}.
TextAttributes AttributedString::attributesAtIndex(std::size_t index,
                                                   TextRange* effectiveRange) const {
    if (runs_.empty()) {
        if (effectiveRange)
            *effectiveRange = {0, 0};
        return {};
    }
    const Run* found = &runs_.back();
    for (const auto& run : runs_) {
        if (index < run.range.end()) {
            found = &run;
            break;
        }
    }
    if (effectiveRange)
        *effectiveRange = found->range;
    return found->attributes;
}

// After both splits each run lies wholly inside or wholly outside the range, so the containment
// test below picks exactly the range's runs.
template <class Change> void AttributedString::changeRuns(TextRange range, Change change) {
    range = clampToCharacters(range);
    if (range.length == 0)
        return;
    splitAt(range.location);
    splitAt(range.end());
    for (auto& run : runs_) {
        if (run.range.location >= range.location && run.range.end() <= range.end())
            change(run.attributes);
    }
    normalize();
}

void AttributedString::setAttributes(const TextAttributes& attributes, TextRange range) {
    changeRuns(range, [&](TextAttributes& a) { a = attributes; });
}

void AttributedString::addAttributes(const TextAttributes& attributes, TextRange range) {
    changeRuns(range, [&](TextAttributes& a) { a.merge(attributes); });
}

void AttributedString::removeAttribute(TextAttribute attribute, TextRange range) {
    changeRuns(range, [&](TextAttributes& a) {
        switch (attribute) {
        case TextAttribute::Font:
            a.font.reset();
            break;
        case TextAttribute::ForegroundColor:
            a.foregroundColor.reset();
            break;
        case TextAttribute::BackgroundColor:
            a.backgroundColor.reset();
            break;
        case TextAttribute::UnderlineStyle:
            a.underlineStyle.reset();
            break;
        case TextAttribute::Link:
            a.link.reset();
            break;
        case TextAttribute::ToolTip:
            a.toolTip.reset();
            break;
        case TextAttribute::ParagraphStyle:
            a.paragraphStyle.reset();
            break;
        }
    });
}

// effectiveParagraphStyle copies the default style where a run has none, so such runs get the
// default style with the new alignment.
void AttributedString::setAlignment(TextAlignment alignment, TextRange range) {
    changeRuns(range, [&](TextAttributes& a) {
        ParagraphStyle style = a.effectiveParagraphStyle();
        style.alignment = alignment;
        a.paragraphStyle = style;
    });
}

void AttributedString::appendAttributedString(const AttributedString& other) {
    insertAttributedString(other, text_.size());
}

// `index` is snapped back to a character start and a run boundary is made there; the other
// string's runs go before the first run starting at or after it, or at the end when none does
// (appending, or an empty receiver). Their locations are still the other string's, and normalize
// renumbers them.
void AttributedString::insertAttributedString(const AttributedString& other, std::size_t index) {
    if (other.empty())
        return;
    index = characterStart(text_, std::min(index, text_.size()));
    splitAt(index);
    std::vector<Run> runs;
    bool inserted = false;
    for (auto& run : runs_) {
        if (!inserted && run.range.location >= index) {
            runs.insert(runs.end(), other.runs_.begin(), other.runs_.end());
            inserted = true;
        }
        runs.push_back(std::move(run));
    }
    if (!inserted)
        runs.insert(runs.end(), other.runs_.begin(), other.runs_.end());
    runs_ = std::move(runs);
    text_.insert(index, other.text_);
    normalize();
}

void AttributedString::deleteCharactersInRange(TextRange range) {
    range = clampToCharacters(range);
    if (range.length == 0)
        return;
    splitAt(range.location);
    splitAt(range.end());
    // Runs after the deleted range keep stale locations until normalize recomputes them from the
    // lengths.
    std::erase_if(runs_, [&](const Run& run) {
        return run.range.location >= range.location && run.range.end() <= range.end();
    });
    text_.erase(range.location, range.length);
    normalize();
}

// Attributes are read before the delete: those of the first replaced character, else of the
// character before the insertion point, else of the first character; an empty receiver gives
// defaults. Example: inserting at {3,0} in "abcdef" takes the attributes at byte 2. Empty
// replacement text makes a string without runs, which insertAttributedString ignores.
void AttributedString::replaceCharactersInRange(TextRange range, std::string_view text) {
    range = clampToCharacters(range);
    TextAttributes attributes;
    if (range.length > 0)
        attributes = attributesAtIndex(range.location);
    else if (range.location > 0)
        attributes = attributesAtIndex(range.location - 1);
    else if (!text_.empty())
        attributes = attributesAtIndex(0);
    deleteCharactersInRange(range);
    insertAttributedString(AttributedString(std::string(text), attributes), range.location);
}

// Each run is cut to its overlap with the range and shifted so the range starts at 0.
AttributedString AttributedString::attributedSubstringFromRange(TextRange range) const {
    range = clampToCharacters(range);
    AttributedString out;
    out.text_ = text_.substr(range.location, range.length);
    for (const auto& run : runs_) {
        const std::size_t start = std::max(run.range.location, range.location);
        const std::size_t end = std::min(run.range.end(), range.end());
        if (end > start)
            out.runs_.push_back({{start - range.location, end - start}, run.attributes});
    }
    out.normalize();
    return out;
}

// Width 0 lays out without wrapping.
Size AttributedString::size() const {
    return TextLayout::cached(*this, 0)->usedRect().size;
}

Rect AttributedString::boundingRectWithSize(Size size) const {
    return TextLayout::cached(*this, size.width)->usedRect();
}

// In unflipped coordinates y grows upwards, so the top-left corner of the text box lies the
// layout's height above the given bottom-left point.
void AttributedString::drawAtPoint(Point point) const {
    auto* context = GraphicsContext::currentContext();
    if (!context || text_.empty())
        return;
    const auto layout = TextLayout::cached(*this, 0);
    const double height = layout->usedRect().maxY();
    const Point topLeft = context->isFlipped() ? point : Point(point.x, point.y + height);
    layout->drawAtTopLeft(topLeft);
}

// The clip is set after saver is made, so the state saver keeps was taken before clipping.
void AttributedString::drawInRect(const Rect& rect) const {
    auto* context = GraphicsContext::currentContext();
    if (!context || text_.empty() || rect.isEmpty())
        return;
    const auto layout = TextLayout::cached(*this, rect.width());
    GraphicsStateSaver saver;
    context->clipToRect(rect);
    layout->drawAtTopLeft(context->isFlipped() ? rect.origin : Point(rect.minX(), rect.maxY()));
}

// Each call builds a temporary one-run string and gets its layout through TextLayout::cached.
Size sizeWithAttributes(std::string_view text, const TextAttributes& attributes) {
    return AttributedString(std::string(text), attributes).size();
}

void drawAtPoint(std::string_view text, Point point, const TextAttributes& attributes) {
    AttributedString(std::string(text), attributes).drawAtPoint(point);
}

void drawInRect(std::string_view text, const Rect& rect, const TextAttributes& attributes) {
    AttributedString(std::string(text), attributes).drawInRect(rect);
}

} // namespace platform
