/*
 * Turns the brand dictionary's texts in parentheses into colours, points, sizes, rectangles and
 * margins, and turns those values back into text. Each reader trims the text, splits it at commas
 * with fourComponents or twoComponents, and reads each piece with brandFloatValue, which limits
 * how large a number may be to kMostBrandNumber. Each writer narrows each double with
 * narrowToFloat and prints it with one decimal through joined. brandNumber is the separate,
 * range-checked path for numeric entries of a brand section.
 */
#include "support/BrandText.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The characters trimBrandText strips from either end: parentheses, spaces and tabs only, so a
// newline at an end is kept.
bool isTrimmed(char c) {
    return c == '(' || c == ')' || c == ' ' || c == '\t';
}

// The four-component reading shared by colours, rectangles and margins: each of the first
// three numbers is taken up to the next comma (and stays 0 when there is none), the fourth is
// whatever text is left.
std::array<float, 4> fourComponents(std::string_view text) {
    // Value-initialised, so a component whose comma is missing keeps 0.
    std::array<float, 4> c{};
    std::string_view rest = trimBrandText(text);
    for (int i = 0; i < 3; ++i) {
        const auto comma = rest.find(',');
        // Example "(1,2)": the first pass reads 1, the next two find no comma and skip, and the
        // fourth reads "2", giving (1, 0, 0, 2).
        if (comma == std::string_view::npos)
            continue;
        c[i] = brandFloatValue(rest.substr(0, comma));
        rest.remove_prefix(comma + 1);
    }
    c[3] = brandFloatValue(rest);
    return c;
}

std::array<float, 2> twoComponents(std::string_view text) {
    const std::string_view trimmed = trimBrandText(text);
    const auto comma = trimmed.find(',');
    // With no comma both numbers are 0, even when the text holds one number: "(5)" gives (0, 0).
    // Everything after the first comma goes to the second reading, so "(1,2,3)" gives (1, 2).
    if (comma == std::string_view::npos)
        return {0, 0};
    return {brandFloatValue(trimmed.substr(0, comma)), brandFloatValue(trimmed.substr(comma + 1))};
}

std::string oneDecimal(float value) {
    char buffer[64];
    // std::to_chars ignores the process locale, so the decimal point is always '.'. Fixed notation
    // with precision 1 turns 2 into "2.0", and 64 bytes hold the widest fixed float (39 digits, a
    // sign and ".0"). An infinity is written "inf".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::fixed, 1);
    if (result.ec != std::errc())
        return "0.0";
    return std::string(buffer, result.ptr);
}

std::string joined(std::initializer_list<float> values, std::string_view separator) {
    // Example: {1, 1.5} with "," becomes "(1.0,1.5)".
    std::string out = "(";
    bool first = true;
    for (float v : values) {
        if (!first)
            out += separator;
        out += oneDecimal(v);
        first = false;
    }
    return out + ")";
}

} // namespace

std::string_view trimBrandText(std::string_view text) {
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

float brandFloatValue(std::string_view text) {
    const double value = platform::leadingDouble(text);
    // Example: "200000" reads as 200000, which exceeds 100000, so a line is logged and 0 is
    // returned; "-5" passes through as -5.
    if (std::abs(value) > kMostBrandNumber) {
        platform::Logf("The brand number %@ is out of range: 0 is used", std::string(text));
        return 0;
    }
    return static_cast<float>(value);
}

double brandNumber(const platform::Value& section, std::string_view key, double fallback,
                   double least, double most) {
    const platform::Value& entry = section[key];
    // A missing key is not an error: it gives the fallback without a log line.
    if (entry.isNull())
        return fallback;
    const double value = entry.doubleValue();
    // Example: least 0 and most 10 with an entry of 12 logs a line and answers the fallback; the
    // bounds themselves are accepted.
    if (!std::isfinite(value) || value < least || value > most) {
        platform::Logf("The brand entry %@ (%@) is not a number from %g to %g: %g is used",
                       std::string(key), entry.description(), least, most, fallback);
        return fallback;
    }
    return value;
}

float narrowToFloat(double value) {
    // Half a unit above the largest float: from here on, rounding to nearest gives infinity.
    constexpr double overflow = 0x1.ffffffp127;
    // The comparison is made on the double before any cast, so the cast below only ever sees
    // values that round to a finite float.
    if (value >= overflow)
        return std::numeric_limits<float>::infinity();
    if (value <= -overflow)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

platform::Color colorWithRGBAfromString(const std::string* text) {
    if (!text)
        return platform::Color::colorWithCalibratedRed(0.1f, 0.1f, 0.1f, 0.5f);
    return colorWithRGBAfromString(std::string_view(*text));
}

platform::Color colorWithRGBAfromString(std::string_view text) {
    const auto c = fourComponents(text);
    return platform::Color::colorWithCalibratedRed(c[0], c[1], c[2], c[3]);
}

platform::Point valueWithPointFromString(const std::string* text) {
    return text ? valueWithPointFromString(std::string_view(*text)) : platform::ZeroPoint;
}

platform::Point valueWithPointFromString(std::string_view text) {
    const auto c = twoComponents(text);
    return {c[0], c[1]};
}

platform::Size valueWithSizeFromString(const std::string* text) {
    return text ? valueWithSizeFromString(std::string_view(*text)) : platform::ZeroSize;
}

platform::Size valueWithSizeFromString(std::string_view text) {
    const auto c = twoComponents(text);
    return {c[0], c[1]};
}

platform::Rect valueWithRectFromString(const std::string* text) {
    return text ? valueWithRectFromString(std::string_view(*text)) : platform::ZeroRect;
}

platform::Rect valueWithRectFromString(std::string_view text) {
    const auto c = fourComponents(text);
    return {c[0], c[1], c[2], c[3]};
}

QXMargin valueWithMarginFromString(const std::string* text) {
    return text ? valueWithMarginFromString(std::string_view(*text)) : QXMargin{};
}

QXMargin valueWithMarginFromString(std::string_view text) {
    const auto c = fourComponents(text);
    return {c[0], c[1], c[2], c[3]};
}

QXMargin marginFromRectValue(const platform::Rect& rect) {
    return {narrowToFloat(rect.origin.x), narrowToFloat(rect.origin.y),
            narrowToFloat(rect.size.width), narrowToFloat(rect.size.height)};
}

std::string stringFromPointValue(platform::Point point) {
    return joined({narrowToFloat(point.x), narrowToFloat(point.y)}, ",");
}

std::string stringFromSizeValue(platform::Size size) {
    return joined({narrowToFloat(size.width), narrowToFloat(size.height)}, ",");
}

std::string stringFromRectValue(const platform::Rect& rect) {
    return joined({narrowToFloat(rect.origin.x), narrowToFloat(rect.origin.y),
                   narrowToFloat(rect.size.width), narrowToFloat(rect.size.height)},
                  ",");
}

std::string stringFromMarginValue(const QXMargin& margin) {
    // The margin's fields are already floats, so unlike the other writers they need no narrowing.
    // Example: left 1, right 2, top 3, bottom 4 gives "(1.0, 2.0, 3.0, 4.0)".
    return joined({margin.left, margin.right, margin.top, margin.bottom}, ", ");
}
