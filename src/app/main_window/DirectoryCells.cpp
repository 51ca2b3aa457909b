/*
 * Draws the rows of the directory's results. A group row shows the group's name and its count. An
 * entry row is split between two cells: DSNameCell strokes the left, rounded end of a grey outline
 * and DSNumberCell the right, squared end, so the two columns look like one box. Text is built by
 * marked, which sets font, colour, tail truncation and a yellow background on the matched byte
 * ranges, and textRect places it so its width never goes past the cell's right edge. A highlighted
 * cell with a highlight object closes its outline and fills it with that object.
 */
#include "app/main_window/DirectoryCells.h"

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>

using platform::Point;
using platform::Rect;

namespace {

platform::ParagraphStyle truncatingTail() {
    platform::ParagraphStyle style;
    style.lineBreakMode = platform::LineBreakMode::ByTruncatingTail;
    return style;
}

// Match ranges are clipped to the text: a range starting at or past the end is skipped, and a
// longer one is cut short. For example, "Anna" (4 bytes) with the match (2, 5) highlights only (2,
// 2), which is "na".
platform::AttributedString marked(const std::string& text, const char* font, double size,
                                  std::optional<platform::Color> colour,
                                  const DirectoryMatches& matches) {
    platform::TextAttributes attributes;
    attributes.font = platform::Font::fontWithName(font, size);
    attributes.foregroundColor = colour;
    attributes.paragraphStyle = truncatingTail();
    platform::AttributedString string(text, attributes);
    platform::TextAttributes highlight;
    highlight.backgroundColor = platform::Color::yellowColor();
    for (const auto& [location, length] : matches)
        if (location < text.size())
            string.addAttributes(highlight,
                                 {location, std::min(length, text.size() - location)});
    return string;
}

// The text's own size, its width cut at the frame's right edge.
Rect textRect(const platform::AttributedString& text, const Rect& frame, double x, double y) {
    // For a frame whose maxX is 100 and a 50-wide text drawn at x = 80, the width is 20. A text
    // starting right of the edge gets width 0.
    const platform::Size size = text.size();
    return {x, y, std::max(0.0, std::min(size.width, frame.maxX() - x)), size.height};
}

void fillWhite(const Rect& frame) {
    platform::Color::whiteColor().setFill();
    platform::RectFill(frame);
}

} // namespace

std::shared_ptr<platform::Cell> DSGroupCell::copy() const {
    return std::make_shared<DSGroupCell>(*this);
}

void DSGroupCell::drawInteriorWithFrame(const Rect& frame, platform::View* controlView) {
    QXTableCell::drawInteriorWithFrame(frame, controlView);
    const auto name = marked(_groupName, "Helvetica-BoldOblique", 12, std::nullopt, {});
    const platform::Size nameSize = name.size();
    // The name starts 20 points in and is centred vertically.
    name.drawInRect(textRect(name, frame, frame.minX() + 20,
                             frame.minY() + (frame.height() - nameSize.height) * 0.5));
    const auto count =
        marked(std::to_string(_num), "Helvetica", 10, platform::Color::grayColor(), {});
    const platform::Size countSize = count.size();
    // The count is right-aligned 5 points from the edge, is centred vertically and keeps its full
    // width.
    count.drawInRect({frame.maxX() - countSize.width - 5,
                      frame.minY() + (frame.height() - countSize.height) * 0.5, countSize.width,
                      countSize.height});
}

std::shared_ptr<platform::Cell> DSNameCell::copy() const {
    return std::make_shared<DSNameCell>(*this);
}

Rect DSNameCell::nameRect(const Rect& frame) const {
    // The name is measured without its matches; they only add a background colour, so the size
    // stays the same.
    return textRect(marked(_name, "Helvetica-Bold", 12, std::nullopt, {}), frame,
                    frame.minX() + 25, frame.minY() + 2);
}

Rect DSNameCell::descriptionRect(const Rect& frame) const {
    const auto descr = marked(_descr, "Helvetica", 10, platform::Color::darkGrayColor(), {});
    // The description sits 2 points above the bottom of the frame, and the name sits 2 points
    // below its top.
    return textRect(descr, frame, frame.minX() + 25,
                    frame.maxY() - descr.size().height - 2);
}

void DSNameCell::drawInteriorWithFrame(const Rect& frame, platform::View*) {
    fillWhite(frame);
    const double x = frame.minX(), y = frame.minY(), w = frame.width(), bottom = frame.maxY();
    platform::BezierPath path;
    // The outline runs from the right edge along the bottom, curves up the left side at x + 5.5
    // and returns along the top to the right edge. Its right side stays open so that the number
    // cell next to it continues the box.
    path.moveToPoint({x + w, bottom - 1.5});
    path.lineToPoint({x + 10, bottom - 1.5});
    path.curveToPoint({x + 5.5, bottom - 7}, {x + 7, bottom - 1.5}, {x + 5.5, bottom - 5});
    path.lineToPoint({x + 5.5, y + 7});
    path.curveToPoint({x + 10, y + 1.5}, {x + 5.5, y + 5}, {x + 7, y + 1.5});
    path.lineToPoint({x + w, y + 1.5});
    platform::Color::grayColor().setStroke();
    path.stroke();
    if (isHighlighted() && _highlight) {
        // The path is closed only after the stroke: the closing edge is never drawn, but it bounds
        // the highlight fill.
        path.closePath();
        _highlight->drawInBezierPath(path);
    }
    marked(_name, "Helvetica-Bold", 12, std::nullopt, _nameMatches).drawInRect(nameRect(frame));
    marked(_descr, "Helvetica", 10, platform::Color::darkGrayColor(), _descrMatches)
        .drawInRect(descriptionRect(frame));
}

std::shared_ptr<platform::Cell> DSNumberCell::copy() const {
    return std::make_shared<DSNumberCell>(*this);
}

void DSNumberCell::drawInteriorWithFrame(const Rect& frame, platform::View*) {
    fillWhite(frame);
    const double x = frame.minX(), y = frame.minY(), w = frame.width(), bottom = frame.maxY();
    platform::BezierPath path;
    // The mirror image of the name cell's outline: it is open at the left, where the name cell
    // continues, and has clipped corners at the right.
    path.moveToPoint({x, bottom - 1.5});
    path.lineToPoint({x + w - 4, bottom - 1.5});
    path.lineToPoint({x + w - 2.5, bottom - 3.5});
    path.lineToPoint({x + w - 2.5, y + 3.5});
    path.lineToPoint({x + w - 4, y + 1.5});
    path.lineToPoint({x, y + 1.5});
    platform::Color::grayColor().setStroke();
    path.stroke();
    if (isHighlighted() && _highlight) {
        path.closePath();
        _highlight->drawInBezierPath(path);
    }
    const auto number = marked(_number, "Helvetica", 14, std::nullopt, _numberMatches);
    // The number starts 5 points in, is centred vertically and is cut at the right edge.
    number.drawInRect(textRect(number, frame, x + 5, y + (frame.height() - number.size().height) * 0.5));
}
