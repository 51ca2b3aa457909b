/*
 * Reads the plain, tightly written XML property lists that the writer produces, and converts dates
 * between seconds since 2001-01-01 and ISO calendar text. PlainReader walks the text once with a
 * cursor, dispatching from element() to the typed readers and recursing through dictionary() and
 * array(). On anything outside its narrow form (other declarations, entities, number spellings,
 * base64 layouts, single top-level values), it returns nullopt so the caller can fall back to the
 * general reader. propertyListDateText and readPropertyListDate are inverses: both pass a fraction
 * before the reference date through complementFraction, so that calendar text always counts
 * forward from the start of a second.
 */
#include "platform/foundation/PlainXMLPropertyListReader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace platform {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // Counts years from March, so a leap day falls at the end of the counted year. For 1970-01-01
    // the year becomes 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4*146097 +
    // 135080 - 719468 = 0.
    year -= month <= 2;
    // The floor division toward minus infinity keeps negative years in the correct 400-year era.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
    // Undoes daysFromCivil: this shift makes day 0 the start of the March-based year 0, and the
    // sums are then inverted within a 146097-day era.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

// The reference date, 2001-01-01, in days since 1970.
constexpr std::int64_t kReferenceDay = 11323;
// Whole seconds beyond this are not written as calendar text (about 73 billion years).
constexpr std::int64_t kLargestSeconds = std::int64_t(1) << 61;

// 10^n - digits, as n digits: the fraction that, with the one just given, makes a whole second.
std::string complementFraction(std::string_view digits) {
    // Example: "25" becomes "75" because 100 - 25 = 75. Trailing zeros are kept, so "50" stays
    // "50" because 100 - 50 = 50.
    std::string out(digits);
    bool lastNonZero = true;
    for (std::size_t i = out.size(); i-- > 0;) {
        if (lastNonZero && out[i] == '0')
            continue;
        // The lowest non-zero digit is taken from 10 and every digit above it from 9, as in a
        // borrow.
        out[i] = static_cast<char>('0' + (lastNonZero ? 10 : 9) - (out[i] - '0'));
        lastNonZero = false;
    }
    return out;
}

std::string_view withoutTrailingZeros(std::string_view digits) {
    while (!digits.empty() && digits.back() == '0')
        digits.remove_suffix(1);
    return digits;
}

class PlainReader {
public:
    PlainReader(std::string_view text, int maxDepth) : s_(text), maxDepth_(maxDepth) {}

    // The order matters: control characters are rejected first, then each fixed prolog piece is
    // consumed, and the whole input must be used, with nothing but spaces after </plist>.
    std::optional<Value> read() {
        // Carriage returns and NULs are read in ways of their own by the general reader; a
        // list holding either is left to it.
        for (const char c : {'\r', '\0'})
            if (std::memchr(s_.data(), c, s_.size()))
                return std::nullopt;
        skipSpace();
        // The declaration and document type as written, word for word; others (the general
        // reader minds their quotes) are left to it.
        if (take("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") || take("<?xml version=\"1.0\"?>"))
            skipSpace();
        if (take("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"))
            skipSpace();
        // Only these two exact opening tags are accepted; any other attributes go to the general
        // reader.
        if (!take("<plist version=\"1.0\">") && !take("<plist>"))
            return std::nullopt;
        skipSpace();
        // A single value at the top (not a container) is read differently by the general
        // reader.
        if (!startsWith("<dict") && !startsWith("<array"))
            return std::nullopt;
        // Depth 0 is the root; each dictionary or array adds one level for its children.
        std::optional<Value> root = element(0);
        if (!root)
            return std::nullopt;
        skipSpace();
        if (!take("</plist>"))
            return std::nullopt;
        skipSpace();
        // Any text left after </plist> sends the whole list to the general reader.
        if (i_ != s_.size())
            return std::nullopt;
        return root;
    }

private:
    static constexpr std::size_t npos = std::string_view::npos;

    // substr clamps at the end of the text, so a word running past the end simply fails to match.
    bool startsWith(std::string_view word) const { return s_.substr(i_, word.size()) == word; }

    bool take(std::string_view word) {
        if (!startsWith(word))
            return false;
        i_ += word.size();
        return true;
    }

    // Carriage returns never reach here, because read() rejected them.
    void skipSpace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n'))
            ++i_;
    }

    // The text up to `close`, which is consumed too; nullopt when it holds markup.
    std::optional<std::string_view> text(std::string_view close) {
        // The next '<' must begin `close` itself, so comments, CDATA and nested tags all fail.
        const std::size_t end = s_.find('<', i_);
        if (end == npos || s_.substr(end, close.size()) != close)
            return std::nullopt;
        const std::string_view inside = s_.substr(i_, end - i_);
        // A bare '>' in text is also left to the general reader.
        if (inside.find('>') != npos)
            return std::nullopt;
        i_ = end + close.size();
        return inside;
    }

    // A key's or string's text with the five named entities replaced; nullopt for any other
    // ampersand (numeric references among them), left to the general reader.
    static std::optional<std::string> decoded(std::string_view raw) {
        std::size_t amp = raw.find('&');
        if (amp == npos)
            return std::string(raw);
        static constexpr std::pair<std::string_view, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        std::string out;
        out.reserve(raw.size());
        std::size_t from = 0;
        // Each '&' must start one of the five entities. For "a&lt;b", out becomes "a<b".
        while (amp != npos) {
            out.append(raw.substr(from, amp - from));
            bool known = false;
            for (const auto& [name, character] : kEntities) {
                if (raw.substr(amp, name.size()) == name) {
                    out += character;
                    from = amp + name.size();
                    known = true;
                    break;
                }
            }
            if (!known)
                return std::nullopt;
            amp = raw.find('&', from);
        }
        out.append(raw.substr(from));
        return out;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Decimal digits without a superfluous leading zero (which would read as octal).
    static bool plainDigits(std::string_view digits) {
        // A 19-digit limit keeps from_chars within uint64_t, whose largest value has 20 digits. A
        // leading zero is refused, but "0" alone is allowed.
        if (digits.empty() || digits.size() > 19 || (digits.size() > 1 && digits[0] == '0'))
            return false;
        for (char c : digits)
            if (!isDigit(c))
                return false;
        return true;
    }

    // Any 64-bit integer, the smallest included; larger magnitudes are left to the general
    // reader.
    std::optional<Value> integer() {
        auto body = text("</integer>");
        if (!body || body->empty())
            return std::nullopt;
        // "-0" is accepted and yields 0.
        const bool negative = body->front() == '-';
        const std::string_view digits = body->substr(negative ? 1 : 0);
        if (!plainDigits(digits))
            return std::nullopt;
        std::uint64_t magnitude = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        // Negative values may reach 2^63, the magnitude of the smallest 64-bit integer; positive
        // values stop one short.
        constexpr std::uint64_t largest = std::uint64_t(1) << 63;
        if (magnitude > (negative ? largest : largest - 1))
            return std::nullopt;
        // For a magnitude of 2^63, the unsigned 0 - magnitude is 2^63 again, which converts to the
        // smallest long long.
        return Value(static_cast<long long>(negative ? 0 - magnitude : magnitude));
    }

    // A decimal with an optional fraction and exponent, or an infinity, as the writer writes
    // them.
    std::optional<Value> real() {
        auto body = text("</real>");
        // Forty characters bound any form the checks below allow, since the whole part has at most
        // 18 digits.
        if (!body || body->empty() || body->size() > 40)
            return std::nullopt;
        std::string_view rest = *body;
        if (rest.front() == '-' || rest.front() == '+')
            rest.remove_prefix(1);
        // "infinity" may carry a sign; any other word, "nan" among them, goes to the general
        // reader.
        if (rest != "infinity") {
            const auto run = [&rest] {
                std::size_t n = 0;
                while (n < rest.size() && isDigit(rest[n]))
                    ++n;
                rest.remove_prefix(n);
                return n;
            };
            const std::size_t whole = run();
            if (whole == 0 || whole > 18)
                return std::nullopt;
            if (!rest.empty() && rest.front() == '.') {
                rest.remove_prefix(1);
                if (run() == 0)
                    return std::nullopt;
            }
            // Only a lower-case 'e' is taken; "1E5" is left to the general reader.
            if (!rest.empty() && rest.front() == 'e') {
                rest.remove_prefix(1);
                if (!rest.empty() && (rest.front() == '-' || rest.front() == '+'))
                    rest.remove_prefix(1);
                if (run() == 0)
                    return std::nullopt;
            }
            if (!rest.empty())
                return std::nullopt;
        }
        // Read the way the general reader reads it, in the same locale.
        const std::string copy(*body);
        // strtod reads the decimal point of the C locale in use, as the general reader does.
        return Value(std::strtod(copy.c_str(), nullptr));
    }

    // Base64 in groups of four, padded, with blanks and line breaks between; anything else
    // is left to the general reader.
    std::optional<Value> data() {
        auto body = text("</data>");
        if (!body)
            return std::nullopt;
        const auto sextet = [](char c) -> int {
            if (c >= 'A' && c <= 'Z')
                return c - 'A';
            if (c >= 'a' && c <= 'z')
                return c - 'a' + 26;
            if (isDigit(c))
                return c - '0' + 52;
            if (c == '+')
                return 62;
            if (c == '/')
                return 63;
            return -1;
        };
        Value::Data bytes;
        // Reserves about three bytes for every four characters; blanks only make this estimate
        // larger.
        bytes.reserve(body->size() / 4 * 3);
        int group[4];
        int filled = 0;
        int padding = 0;
        for (const char c : *body) {
            if (c == ' ' || c == '\t' || c == '\n')
                continue;
            // After a '=' only more '=' may come, and after a group that was padded nothing at
            // all, since padding is then 3.
            if (padding > 0 && c != '=')
                return std::nullopt;
            if (c == '=') {
                // Padding only ends the last group, after two or three characters.
                if (filled < 2)
                    return std::nullopt;
                ++padding;
                // Padding counts as a zero sextet so that the group still fills to four.
                group[filled++] = 0;
            } else {
                const int value = sextet(c);
                if (value < 0)
                    return std::nullopt;
                group[filled++] = value;
            }
            if (filled == 4) {
                const std::uint32_t bits = static_cast<std::uint32_t>(
                    group[0] << 18 | group[1] << 12 | group[2] << 6 | group[3]);
                bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
                // Two '=' keep one byte and one '=' keeps two; for example, "QUI=" yields two
                // bytes.
                if (padding < 2)
                    bytes.push_back(static_cast<std::uint8_t>(bits >> 8 & 0xff));
                if (padding < 1)
                    bytes.push_back(static_cast<std::uint8_t>(bits & 0xff));
                filled = 0;
                if (padding > 0)
                    padding = 3; // nothing but padding may follow
            }
        }
        // Characters left over after the last full group make the data invalid.
        if (filled != 0)
            return std::nullopt;
        return Value(std::move(bytes));
    }

    std::optional<Value> date() {
        auto body = text("</date>");
        // The date text is checked by readPropertyListDate, so a date this reader accepts is one
        // the writer could produce.
        const std::optional<double> seconds = body ? readPropertyListDate(*body) : std::nullopt;
        if (!seconds)
            return std::nullopt;
        return Value(Date{*seconds});
    }

    std::optional<Value> element(int depth) {
        // Nesting deeper than maxDepth_ is refused before anything is consumed.
        if (depth > maxDepth_)
            return std::nullopt;
        if (take("<date>"))
            return date();
        if (take("<string>")) {
            auto body = text("</string>");
            auto string = body ? decoded(*body) : std::nullopt;
            if (!string)
                return std::nullopt;
            return Value(std::move(*string));
        }
        if (take("<dict>"))
            return dictionary(depth);
        if (take("<array>"))
            return array(depth);
        if (take("<data>"))
            return data();
        if (take("<integer>"))
            return integer();
        if (take("<real>"))
            return real();
        if (take("<true/>"))
            return Value(true);
        if (take("<false/>"))
            return Value(false);
        // Empty element forms are tried after their open-tag forms; "<string/>" never matches
        // "<string>", so the order is safe.
        if (take("<string/>"))
            return Value(std::string());
        if (take("<dict/>"))
            return Value(Value::Dictionary{});
        if (take("<array/>"))
            return Value(Value::Array{});
        return std::nullopt;
    }

    std::optional<Value> dictionary(int depth) {
        Value::Dictionary entries;
        // The position after the entry just written is offered as the place for the next.
        auto hint = entries.end();
        for (;;) {
            skipSpace();
            if (take("</dict>"))
                return Value(std::move(entries));
            if (!take("<key>"))
                return std::nullopt;
            auto body = text("</key>");
            auto key = body ? decoded(*body) : std::nullopt;
            if (!key)
                return std::nullopt;
            skipSpace();
            // A value must follow each key directly, with only spaces between them.
            auto item = element(depth + 1);
            if (!item)
                return std::nullopt;
            // A key given twice keeps its last value, as the general reader does.
            hint = std::next(entries.insert_or_assign(hint, std::move(*key), std::move(*item)));
        }
    }

    std::optional<Value> array(int depth) {
        Value::Array items;
        for (;;) {
            skipSpace();
            if (take("</array>"))
                return Value(std::move(items));
            auto item = element(depth + 1);
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
    int maxDepth_;
};

} // namespace

std::optional<Value> readPlainXMLPropertyList(std::string_view text, int maxDepth) {
    return PlainReader(text, maxDepth).read();
}

std::optional<std::string> propertyListDateText(double seconds) {
    // Infinite and NaN seconds have no calendar text.
    if (!std::isfinite(seconds))
        return std::nullopt;
    // The shortest decimal that reads back as the same number, split into its whole seconds
    // and the digits of its fraction.
    char buffer[400];
    // Without a precision, to_chars writes the shortest digits that read back the same. Fixed
    // format writes every integer digit, which 400 bytes cover up to the largest double.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, seconds,
                                       std::chars_format::fixed);
    if (written.ec != std::errc())
        return std::nullopt;
    std::string_view number(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const bool negative = number.starts_with('-');
    if (negative)
        number.remove_prefix(1);
    const std::size_t point = number.find('.');
    const std::string_view wholeDigits = number.substr(0, point);
    std::string fraction(withoutTrailingZeros(
        point == std::string_view::npos ? std::string_view() : number.substr(point + 1)));
    // At most 18 digits, so from_chars cannot overflow int64_t.
    if (wholeDigits.size() > 18)
        return std::nullopt;
    std::int64_t whole = 0;
    std::from_chars(wholeDigits.data(), wholeDigits.data() + wholeDigits.size(), whole);
    if (whole > kLargestSeconds)
        return std::nullopt;
    // Calendar text counts forward from the second's start: before the reference date a
    // fraction belongs to the second before.
    if (negative) {
        // For -0.25, whole becomes -1 and the fraction "75", which gives 23:59:59.75 on the day
        // before the reference date.
        whole = -whole;
        if (!fraction.empty()) {
            whole -= 1;
            fraction = complementFraction(fraction);
        }
    }
    std::int64_t days = whole / 86400;
    std::int64_t inDay = whole % 86400;
    // C++ division truncates toward zero; this moves a negative remainder into the previous day,
    // so inDay stays between 0 and 86399.
    if (inDay < 0) {
        inDay += 86400;
        days -= 1;
    }
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days + kReferenceDay, year, month, day);
    char text[96];
    // The sign rule matches the reader: "-" for negative years and "+" only past 9999, with years
    // of four digits or more.
    const char* sign = year < 0 ? "-" : year > 9999 ? "+" : "";
    std::snprintf(text, sizeof text, "%s%04lld-%02d-%02dT%02d:%02d:%02d", sign,
                  static_cast<long long>(year < 0 ? -year : year), month, day,
                  static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                  static_cast<int>(inDay % 60));
    std::string out = text;
    if (!fraction.empty())
        out += "." + fraction;
    out += 'Z';
    return out;
}

std::optional<double> readPropertyListDate(std::string_view text) {
    std::size_t i = 0;
    // Reads between `least` and `most` digits at the cursor; nullopt when there are fewer than
    // `least`.
    const auto digits = [&](std::size_t least, std::size_t most) -> std::optional<std::int64_t> {
        std::size_t n = 0;
        std::int64_t value = 0;
        while (i < text.size() && n < most && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i++] - '0');
            ++n;
        }
        if (n < least)
            return std::nullopt;
        return value;
    };
    const auto take = [&](char c) {
        if (i < text.size() && text[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    const bool negativeYear = take('-');
    const bool expandedYear = !negativeYear && take('+');
    const std::size_t yearStart = i;
    // At most 11 year digits keep `whole` below about 3.2e18, within int64_t, before the range
    // check.
    const auto year = digits(4, 11);
    // A year is written in four digits unless signed; "+" only for years past 9999.
    if (!year || (!negativeYear && !expandedYear && i - yearStart != 4) ||
        (expandedYear && *year <= 9999) || (negativeYear && *year == 0) || !take('-'))
        return std::nullopt;
    const auto month = digits(2, 2);
    if (!month || !take('-'))
        return std::nullopt;
    const auto day = digits(2, 2);
    if (!day || !take('T'))
        return std::nullopt;
    const auto hour = digits(2, 2);
    if (!hour || !take(':'))
        return std::nullopt;
    const auto minute = digits(2, 2);
    if (!minute || !take(':'))
        return std::nullopt;
    const auto second = digits(2, 2);
    if (!second)
        return std::nullopt;
    std::string_view fraction;
    if (take('.')) {
        const std::size_t start = i;
        while (i < text.size() && i - start < 1200 && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i == start)
            return std::nullopt;
        // Trailing zeros are dropped, so ".500" and ".5" read alike; at most 1200 fraction digits
        // are scanned.
        fraction = withoutTrailingZeros(text.substr(start, i - start));
    }
    if (!take('Z') || i != text.size())
        return std::nullopt;
    const std::int64_t signedYear = negativeYear ? -*year : *year;
    // The day limit follows the Gregorian leap rule on the signed year, so year 0 and -400 are
    // leap years.
    std::int64_t dayLimit = 31;
    if (*month == 4 || *month == 6 || *month == 9 || *month == 11)
        dayLimit = 30;
    else if (*month == 2)
        dayLimit = (signedYear % 4 == 0 && (signedYear % 100 != 0 || signedYear % 400 == 0)) ? 29
                                                                                            : 28;
    if (*month < 1 || *month > 12 || *day < 1 || *day > dayLimit || *hour > 23 || *minute > 59 ||
        *second > 59)
        return std::nullopt;
    // Counts whole seconds from 2001-01-01T00:00:00Z. For example, 2001-01-02T00:00:01Z gives
    // 86401.
    const std::int64_t whole =
        (daysFromCivil(signedYear, static_cast<int>(*month), static_cast<int>(*day)) -
         kReferenceDay) * 86400 +
        *hour * 3600 + *minute * 60 + *second;
    // The same bound the writer uses, so every accepted date can be written back.
    if (whole > kLargestSeconds || whole < -kLargestSeconds - 1)
        return std::nullopt;
    if (fraction.empty())
        return static_cast<double>(whole);
    // The exact decimal of the seconds, read once, so that no rounding comes between.
    std::string number;
    // A negative whole plus a fraction is rewritten as one signed decimal. For whole -1 and
    // fraction "75", the number is "-0.25".
    if (whole >= 0)
        number = std::to_string(whole) + "." + std::string(fraction);
    else
        number = "-" + std::to_string(-(whole + 1)) + "." + complementFraction(fraction);
    double seconds = 0;
    // from_chars must use the whole number, and the decimal is rounded to a double only once.
    const auto read = std::from_chars(number.data(), number.data() + number.size(), seconds);
    if (read.ec != std::errc() || read.ptr != number.data() + number.size())
        return std::nullopt;
    return seconds;
}

} // namespace platform
