/*
 * Formats printf-style text and reads numbers out of text without depending on the user's locale.
 * stringWithFormat walks the format, parses each directive into a Directive, and takes width,
 * precision and value from the argument list in that order. convert then coerces the FormatArg to
 * the kind the conversion needs (asInteger, asReal or asText). Numbers go through printNumber,
 * which runs snprintf under a shared C numeric locale, and texts are padded by code point in pad.
 * leadingDouble and leadingInteger read a text argument given to a numeric conversion; the ASCII
 * case helpers and trimming stand on their own.
 */
#include "platform/foundation/Format.h"

#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <limits>
#include <locale.h>

namespace platform {

namespace {

// Widths and precisions beyond this are typing mistakes, not layouts; cap them so a bad
// format cannot ask for gigabytes.
constexpr int kMaxWidth = 1024;

// Space plus the ASCII range tab, newline, vertical tab, form feed and carriage return: the C
// isspace set, with no locale involved.
bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// NaN and infinities get fixed spellings; a finite value gets fmt's shortest text that reads back
// to the same double, so 0.1 prints as "0.1".
std::string realText(double d) {
    if (std::isnan(d))
        return "nan";
    if (std::isinf(d))
        return d > 0 ? "inf" : "-inf";
    return fmt::format("{}", d);
}

// Casting a double at or beyond 2^63 to int64 is undefined, so those saturate and NaN becomes 0;
// values in between truncate toward zero, so -2.7 gives -2.
std::int64_t clampedInteger(double d) {
    if (std::isnan(d))
        return 0;
    if (d >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// Unsigned values are kept as int64 bits, so one above INT64_MAX comes back negative here; text
// reads its leading integer, so "42abc" gives 42 and "abc" gives 0.
std::int64_t asInteger(const FormatArg& arg) {
    switch (arg.kind()) {
    case FormatArg::Kind::Integer:
    case FormatArg::Kind::Unsigned:
        return arg.integer();
    case FormatArg::Kind::Real:
        return clampedInteger(arg.real());
    case FormatArg::Kind::Text:
        return leadingInteger(arg.text());
    }
    return 0;
}

// Unsigned reinterprets the stored bits as uint64, so 2^64-1 becomes about 1.8e19 rather than -1.
double asReal(const FormatArg& arg) {
    switch (arg.kind()) {
    case FormatArg::Kind::Integer:
        return static_cast<double>(arg.integer());
    case FormatArg::Kind::Unsigned:
        return static_cast<double>(static_cast<std::uint64_t>(arg.integer()));
    case FormatArg::Kind::Real:
        return arg.real();
    case FormatArg::Kind::Text:
        return leadingDouble(arg.text());
    }
    return 0;
}

// Unsigned is printed from its uint64 bits for the same reason as in asReal.
std::string asText(const FormatArg& arg) {
    switch (arg.kind()) {
    case FormatArg::Kind::Integer:
        return std::to_string(arg.integer());
    case FormatArg::Kind::Unsigned:
        return std::to_string(static_cast<std::uint64_t>(arg.integer()));
    case FormatArg::Kind::Real:
        return realText(arg.real());
    case FormatArg::Kind::Text:
        return arg.text();
    }
    return {};
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" (two bytes) counts 1;
// pad uses this as the width of a text.
std::size_t codePointCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// The first `count` characters of a UTF-8 text, never cutting one in half.
std::string_view firstCodePoints(std::string_view s, std::size_t count) {
    // Stops at the lead byte of code point count+1. For "aéb" and count 2: 'a' makes seen 1, é's
    // lead byte makes it 2, its continuation byte is skipped, and at 'b' seen equals 2, so "aé" is
    // returned. With fewer code points the whole text is returned.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == count)
                return s.substr(0, i);
            ++seen;
        }
    }
    return s;
}

// Created once, even when first called from several threads, and never freed; a null result makes
// callers keep the thread's current locale.
locale_t cLocale() {
    static locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// -1 in width or precision means not given; flags holds each flag character at most once;
// longModifier is set by any length modifier except 'h'.
struct Directive {
    std::string flags;
    int width = -1;
    int precision = -1;
    bool longModifier = false;
    char conversion = 0;
};

// Width is counted in code points, not bytes: width 5 on "é" adds 4 spaces. Fill is always spaces,
// on the right only with the '-' flag.
std::string pad(std::string text, const Directive& d) {
    const std::size_t length = codePointCount(text);
    if (d.width < 0 || length >= static_cast<std::size_t>(d.width))
        return text;
    const std::string fill(static_cast<std::size_t>(d.width) - length, ' ');
    return d.flags.find('-') != std::string::npos ? text + fill : fill + text;
}

// snprintf does the numeric work; the directive text is rebuilt from parsed parts only, so no
// part of the caller's format reaches it unchecked.
template <class T>
std::string printNumber(const Directive& d, const char* lengthAndConversion, T value) {
    // Flags 0, width 5, precision 2 and "f" rebuild as "%05.2f"; widths and precisions were capped
    // at kMaxWidth when parsed.
    std::string spec(1, '%');
    spec += d.flags;
    if (d.width >= 0)
        spec += std::to_string(d.width);
    if (d.precision >= 0) {
        spec += '.';
        spec += std::to_string(d.precision);
    }
    spec += lengthAndConversion;
    // Brand texts are read back with "." as the decimal point, whatever the user's locale.
    const locale_t c = cLocale();
    // uselocale switches only the calling thread, and the previous locale is put back before
    // returning.
    const locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    char small[128];
    std::string out;
    // A result that fits the 128-byte stack buffer is copied from it; a longer one is formatted
    // again into a string of needed+1 bytes, then the terminator is cut. A negative count leaves
    // the result empty.
    const int needed = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (needed >= 0 && static_cast<std::size_t>(needed) < sizeof small) {
        out.assign(small, static_cast<std::size_t>(needed));
    } else if (needed >= 0) {
        out.assign(static_cast<std::size_t>(needed) + 1, '\0');
        std::snprintf(out.data(), out.size(), spec.c_str(), value);
        out.resize(static_cast<std::size_t>(needed));
    }
    if (c)
        uselocale(previous);
    return out;
}

// Each conversion decides how the argument is coerced: d and i read it as an integer, f to A as a
// double, and s, S and @ as text.
std::string convert(const Directive& d, const FormatArg& arg) {
    switch (d.conversion) {
    case 'd':
    case 'i':
        return printNumber(d, "lld", static_cast<long long>(asInteger(arg)));
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        std::int64_t i = asInteger(arg);
        std::uint64_t u = static_cast<std::uint64_t>(i);
        // A negative int printed without a length modifier shows its 32 bits, as in C.
        if (!d.longModifier && arg.kind() != FormatArg::Kind::Unsigned && i < 0 &&
            i >= std::numeric_limits<std::int32_t>::min())
            u = static_cast<std::uint32_t>(i);
        // The value is always passed as unsigned long long, so the conversion gets "ll" whatever
        // modifier the format had.
        const char conversion[] = {'l', 'l', d.conversion, '\0'};
        return printNumber(d, conversion, static_cast<unsigned long long>(u));
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
        // A double matches the floating conversions without a length modifier.
        const char conversion[] = {d.conversion, '\0'};
        return printNumber(d, conversion, asReal(arg));
    }
    case 'c':
    case 'C': {
        std::string text;
        // A text gives its first code point; a number is encoded as UTF-8 only in 1..0x10FFFF, so
        // 0 or a negative number gives an empty text, which is still padded.
        if (arg.kind() == FormatArg::Kind::Text) {
            text = std::string(firstCodePoints(arg.text(), 1));
        } else {
            const std::int64_t cp = asInteger(arg);
            if (cp > 0 && cp < 0x110000)
                text_encoding::appendUtf8(text, static_cast<char32_t>(cp));
        }
        return pad(text, d);
    }
    case 'p':
        // Only the '-' flag and width affect %p; precision and the other flags are ignored.
        return pad(fmt::format("0x{:x}", static_cast<std::uint64_t>(asInteger(arg))), d);
    case '@':
    case 's':
    case 'S': {
        // Precision counts code points: "%.2s" on "héllo" gives "hé".
        std::string text = asText(arg);
        if (d.precision >= 0)
            text = std::string(firstCodePoints(text, static_cast<std::size_t>(d.precision)));
        return pad(std::move(text), d);
    }
    // Reached only by a conversion isConversion rejects, and stringWithFormat never passes one
    // here.
    default:
        return {};
    }
}

// Must list the same letters as convert's switch: a letter only here produces nothing, and one
// only there is shown as literal text.
bool isConversion(char c) {
    switch (c) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
    case 'c':
    case 'C':
    case 's':
    case 'S':
    case '@':
    case 'p':
        return true;
    default:
        return false;
    }
}

// Reads past every digit but stops accumulating once the value passes kMaxWidth, so it cannot
// overflow; "2000" becomes 1024.
int readNumber(std::string_view format, std::size_t& j) {
    long long n = 0;
    while (j < format.size() && isDigit(format[j])) {
        if (n <= kMaxWidth)
            n = n * 10 + (format[j] - '0');
        ++j;
    }
    return static_cast<int>(std::min<long long>(n, kMaxWidth));
}

} // namespace

// Bool and Integer values travel as Integer, Real as Real, and any other type as its description
// text.
FormatArg::FormatArg(const Value& v) : kind_(Kind::Text) {
    switch (v.type()) {
    case Value::Type::Bool:
    case Value::Type::Integer:
        kind_ = Kind::Integer;
        integer_ = v.integerValue();
        break;
    case Value::Type::Real:
        kind_ = Kind::Real;
        real_ = v.doubleValue();
        break;
    default:
        text_ = v.description();
        break;
    }
}

std::string stringWithFormat(std::string_view format, std::initializer_list<FormatArg> args) {
    const FormatArg* argv = args.begin();
    const std::size_t argc = args.size();
    std::size_t nextArg = 0;
    std::string out;
    // The capacity is a guess of format length plus 16 bytes per argument; std::string grows past
    // it when needed.
    out.reserve(format.size() + 16 * argc);

    std::size_t i = 0;
    while (i < format.size()) {
        const std::size_t percent = format.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, percent - i));
        std::size_t j = percent + 1;
        // A lone '%' at the very end is kept as written.
        if (j >= format.size()) {
            out += '%';
            break;
        }
        // "%%" yields one '%' and takes no argument.
        if (format[j] == '%') {
            out += '%';
            i = j + 1;
            continue;
        }

        Directive d;
        std::size_t position = 0;
        {
            // Digits count as a position only when '$' follows and the number is above 0, so
            // "%2$d" takes argument 2. In "%05d" the digits are read again below as flag and
            // width.
            std::size_t k = j;
            const int n = readNumber(format, k);
            if (k > j && k < format.size() && format[k] == '$' && n > 0) {
                position = static_cast<std::size_t>(n);
                j = k + 1;
            }
        }
        // Duplicate flags collapse, so "%--5d" keeps a single '-'.
        while (j < format.size() &&
               std::string_view("-+ #0'").find(format[j]) != std::string_view::npos) {
            // Grouping would follow the C locale anyway; drop it rather than pass it on.
            if (format[j] != '\'' && d.flags.find(format[j]) == std::string::npos)
                d.flags += format[j];
            ++j;
        }
        bool widthFromArg = false;
        bool precisionFromArg = false;
        // '*' takes the width from the next argument in order, before the value.
        if (j < format.size() && format[j] == '*') {
            widthFromArg = true;
            ++j;
        } else if (j < format.size() && isDigit(format[j])) {
            d.width = readNumber(format, j);
        }
        if (j < format.size() && format[j] == '.') {
            ++j;
            if (j < format.size() && format[j] == '*') {
                precisionFromArg = true;
                ++j;
            } else {
                d.precision = readNumber(format, j);
            }
        }
        // Any number of length modifiers in any order are accepted; since numbers are always
        // passed as long long or double, they only affect the 32-bit view of negative values.
        while (j < format.size() &&
               std::string_view("hlqLzjt").find(format[j]) != std::string_view::npos) {
            if (format[j] != 'h')
                d.longModifier = true;
            ++j;
        }
        // The text shown runs through the character that ended parsing, so "%5k" is copied whole
        // and scanning resumes after 'k'.
        if (j >= format.size() || !isConversion(format[j])) {
            // Not a directive after all: show the text as it was written.
            const std::size_t end = std::min(j + 1, format.size());
            out.append(format.substr(percent, end - percent));
            i = end;
            continue;
        }
        d.conversion = format[j];
        i = j + 1;

        // A negative width left-justifies: -3 adds '-' and gives width 3. Clamping before negating
        // keeps INT64_MIN from overflowing. Without an argument the width stays unset.
        if (widthFromArg) {
            if (nextArg < argc) {
                const std::int64_t w = asInteger(argv[nextArg++]);
                if (w < 0 && d.flags.find('-') == std::string::npos)
                    d.flags += '-';
                d.width = static_cast<int>(std::min<std::int64_t>(
                    w < 0 ? -std::max<std::int64_t>(w, -kMaxWidth) : w, kMaxWidth));
            }
        }
        // A negative precision counts as none given.
        if (precisionFromArg && nextArg < argc) {
            const std::int64_t p = asInteger(argv[nextArg++]);
            d.precision = p < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(p, kMaxWidth));
        }
        // A position is 1-based and does not advance nextArg, so '*' arguments and later
        // unpositioned directives still take the next ones in order. i has already moved past the
        // directive, so a missing argument just moves scanning on.
        const std::size_t index = position > 0 ? position - 1 : nextArg++;
        if (index >= argc)
            continue;
        out += convert(d, argv[index]);
    }
    return out;
}

// Scans sign, digits, an optional fraction and exponent: "  -1.5e3x" gives -1500, " .5" gives 0.5,
// and "." gives 0 because no digit was seen.
double leadingDouble(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    // An exponent counts only when digits follow it: "2e" reads as 2.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t k = i + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-'))
            ++k;
        if (k < text.size() && isDigit(text[k])) {
            while (k < text.size() && isDigit(text[k]))
                ++k;
            i = k;
        }
    }
    // The number is read where it stands, with "." as its decimal point whatever the user's
    // locale says; both readings below round it correctly, to the same value.
    std::size_t from = start;
    // from_chars rejects a leading '+' but takes '-'; indexing is in range because at least one
    // digit follows start.
    if (text[from] == '+')
        ++from;
    double value = 0.0;
    // Parses exactly the scanned span; out of range it reports an error and leaves value at 0.
    const auto read = std::from_chars(text.data() + from, text.data() + i, value);
    if (read.ec == std::errc())
        return value;
    // Beyond a double's range: strtod's infinity or zero, as before.
    const std::string number(text.substr(start, i - start));
    // The copy gives strtod the terminated text it needs; it returns ±HUGE_VAL on overflow and a
    // tiny or zero value on underflow.
    if (locale_t locale = cLocale())
        return strtod_l(number.c_str(), nullptr, locale);
    return std::strtod(number.c_str(), nullptr);
}

// No digits gives 0; "12x" gives 12.
std::int64_t leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so the most negative value fits; saturate on overflow.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool overflow = false;
    while (i < text.size() && isDigit(text[i])) {
        const int digit = text[i] - '0';
        if (!overflow) {
            // value*10-digit would pass INT64_MIN exactly when value < (INT64_MIN+digit)/10: at
            // -922337203685477580, digit 8 lands on INT64_MIN and digit 9 overflows.
            if (value < (lowest + digit) / 10)
                overflow = true;
            else
                value = value * 10 - digit;
        }
        ++i;
    }
    if (overflow)
        return negative ? lowest : std::numeric_limits<std::int64_t>::max();
    if (negative)
        return value;
    // "9223372036854775808" accumulates to INT64_MIN without overflow, and its negation is out of
    // range, so it saturates to INT64_MAX.
    return value == lowest ? std::numeric_limits<std::int64_t>::max() : -value;
}

// An empty or all-blank text gives an empty string; last is the index of the last kept character,
// hence the +1.
std::string trimmedWhitespace(std::string_view text, std::string_view blanks) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

namespace {

// Only 'A'..'Z' change; bytes at or above 0x80 stay as they are, so UTF-8 sequences survive.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string lowercase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = asciiLower(c);
    return result;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are checked first because this form of std::equal reads b for as many characters
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

// An empty prefix always matches.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

} // namespace platform
