/*
 * Holds the methods of Value, a variant of null, bool, integer, real, string, data, date, array,
 * dictionary and object handle: typed accessors, loose conversions between the kinds, old-style
 * property-list text for description, and reading and writing property lists. Reading sends binary
 * lists to BinaryPropertyListReader, then tries the plain XML reader, and only then loads libplist
 * for the remaining XML. libplist keeps dates as 32-bit seconds plus microseconds, so reading
 * swaps in the exact dates of the text when each one matches. Writing always goes through
 * libplist: XML dates go out as index marks that withExactDates replaces with their exact text.
 * Date counts seconds from 2001-01-01 UTC.
 */
#include "platform/foundation/Value.h"

#include "platform/foundation/BinaryPropertyListReader.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PlainXMLPropertyListReader.h"
#include "platform/foundation/SharedLibrary.h"
#include "platform/foundation/TextEncoding.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <fmt/format.h>
#include <limits>
#include <plist/plist.h>
#include <vector>

namespace platform {

namespace {

// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDateOffset = 978307200.0;
// Property lists from outside may nest deeply; stop long before the stack would.
constexpr int kMaxDepth = 512;

// NaN gives 0 and anything at or past a bound gives that bound, so the cast below never sees an
// out-of-range value. For int32_t, 3e9 gives 2147483647; for int64_t, max converts to exactly
// 2^63, so 2^63 itself takes the first branch.
template <class T> T clampToIntegral(double d) {
    if (std::isnan(d))
        return 0;
    if (d >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (d <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(d);
}

std::string realDescription(double d) {
    if (std::isnan(d))
        return "nan";
    if (std::isinf(d))
        return d > 0 ? "inf" : "-inf";
    // fmt's default is the shortest text that reads back to the same double ("0.5", "1").
    return fmt::format("{}", d);
}

// A string stays bare only when every byte is a letter, a digit, one of "_$./:-" or a byte of 0x80
// and up (any UTF-8 multi-byte character). The empty string is quoted so it still shows as "". For
// example, "path/to:x" stays bare, while "a b" is quoted because of its blank.
bool needsQuotes(const std::string& s) {
    if (s.empty())
        return true;
    for (unsigned char c : s) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '.' || c == '/' ||
                           c == ':' || c == '-' || c >= 0x80;
        if (!plain)
            return true;
    }
    return false;
}

// Only the quote, the backslash, line feed, tab and carriage return are escaped; every other byte
// is copied as it is. For example, he said "hi" becomes "he said \"hi\"".
std::string quoted(const std::string& s) {
    if (!needsQuotes(s))
        return s;
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string dateDescription(const Date& date) {
    // floor, not truncation, so that -0.5 seconds before a minute shows the previous second
    // (23:59:59 rather than 00:00:00 of the next day). The range test below is false for NaN, so
    // NaN also gives "".
    const double unix = std::floor(date.unixTime());
    // Outside what a time_t holds (NaN and the infinities included) there is no calendar date.
    constexpr double limit = 0x1p63;
    if (!(unix >= -limit && unix < limit))
        return "";
    const std::time_t seconds = static_cast<std::time_t>(unix);
    std::tm tm{};
    // gmtime_r fails when the year does not fit the tm fields; the description is then empty.
    // Date{0}, for example, becomes "2001-01-01 00:00:00 +0000".
    if (!gmtime_r(&seconds, &tm))
        return "";
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buffer;
}

// Gives lower-case hex with a blank after every fourth byte: the bytes 1, 2, 3, 4, 5 become
// "<01020304 05>".
std::string dataDescription(const Value::Data& data) {
    static const char* digits = "0123456789abcdef";
    std::string out = "<";
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0xF];
    }
    out += '>';
    return out;
}

std::string nestedDescription(const Value& value, int indent);

// Inside a collection, strings are quoted and nested collections carry the indent on, whereas
// description() returns a top-level string bare.
std::string elementDescription(const Value& value, int indent) {
    if (value.isString())
        return quoted(*value.string());
    if (value.isArray() || value.isDictionary())
        return nestedDescription(value, indent);
    return value.description();
}

// The old-style property-list text of a collection, each level indented four blanks.
std::string nestedDescription(const Value& value, int indent) {
    const std::string outer(static_cast<std::size_t>(indent) * 4, ' ');
    const std::string inner(static_cast<std::size_t>(indent + 1) * 4, ' ');
    std::string out;
    // For example, the array [1, "a b"] at indent 0 becomes "(\n    1,\n    \"a b\"\n)": every
    // element but the last ends in a comma, and each dictionary entry ends in ";" in the
    // dictionary's own order.
    if (const Value::Array* array = value.array()) {
        out = "(\n";
        for (std::size_t i = 0; i < array->size(); ++i) {
            out += inner + elementDescription((*array)[i], indent + 1);
            out += i + 1 < array->size() ? ",\n" : "\n";
        }
        out += outer + ")";
    } else if (const Value::Dictionary* dictionary = value.dictionary()) {
        out = "{\n";
        for (const auto& [key, element] : *dictionary)
            out += inner + quoted(key) + " = " + elementDescription(element, indent + 1) + ";\n";
        out += outer + "}";
    }
    return out;
}

// libplist, loaded when a list first needs it (a list written, or one the direct reader does
// not take): the lists read at start do not. Null when it cannot be loaded.
// clang-format off
#define LUMIQ_PLIST_FUNCTIONS(X) \
    X(get_node_type) X(get_bool_val) X(get_uint_val) X(get_uid_val) X(get_real_val) \
    X(get_string_ptr) X(get_data_ptr) X(get_date_val) X(array_get_size) X(array_get_item) \
    X(dict_new_iter) X(dict_next_item) X(new_bool) X(new_uint) X(new_real) X(new_string) \
    X(new_data) X(new_date) X(new_array) X(array_append_item) X(new_dict) X(dict_set_item) \
    X(from_xml) X(free) X(to_bin) X(to_bin_free) X(to_xml) X(to_xml_free)
// clang-format on

struct PlistLibrary {
// One function pointer per libplist function, typed by libplist's own declaration; each stays null
// until it is found.
#define LUMIQ_PLIST_MEMBER(name) decltype(&plist_##name) name = nullptr;
    LUMIQ_PLIST_FUNCTIONS(LUMIQ_PLIST_MEMBER)
#undef LUMIQ_PLIST_MEMBER
};

const PlistLibrary* plistLibrary() {
    // The sonames are tried in this order. The second lambda fills the members, and the third logs
    // when the library cannot be used.
    return loadOnce<PlistLibrary>(
        {"libplist-2.0.so.4", "libplist-2.0.so.3"},
        [](const SharedLibrary& shared, PlistLibrary& library) {
            bool found = true;
// Because found short-circuits, no lookups are made after the first missing symbol, and the whole
// load then counts as failed.
#define LUMIQ_PLIST_FIND(name) found = found && shared.find(library.name, "plist_" #name);
            LUMIQ_PLIST_FUNCTIONS(LUMIQ_PLIST_FIND)
#undef LUMIQ_PLIST_FIND
            return found;
        },
        [] {
            Log("libplist cannot be loaded: property lists cannot be written, nor read in "
                "the forms only it reads");
        });
}

// The dates of an XML text as it writes them, in the order they stand, for the values libplist
// reads: it keeps whole seconds of 32 bits and microseconds, where the text says a date exactly.
struct ExactDates {
    // The text's dates in the order they stand; next is the index of the one the next libplist
    // date is compared with.
    std::vector<double> seconds;
    std::size_t next = 0;
    // Whether every date libplist read matched the text's next one.
    bool matched = true;
};

// Each "<date>...</date>" of the text, read exactly; nullopt when one does not read.
std::optional<std::vector<double>> exactDatesOf(std::string_view xml) {
    static constexpr std::string_view open = "<date>";
    static constexpr std::string_view close = "</date>";
    std::vector<double> dates;
    // An unclosed or unreadable date gives nullopt for the whole text, so the caller keeps
    // libplist's dates instead.
    for (std::size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at)) {
        const std::size_t start = at + open.size();
        const std::size_t end = xml.find(close, start);
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::optional<double> seconds = readPropertyListDate(xml.substr(start, end - start));
        if (!seconds)
            return std::nullopt;
        dates.push_back(*seconds);
        // The search resumes past the closing tag, so each date is read once.
        at = end + close.size();
    }
    return dates;
}

// Converts a libplist node recursively. Past kMaxDepth, or on a node of a kind not handled below,
// the whole tree is refused. Each date met takes the text's next date, so exact dates hold only
// when this walk meets the dates in the text's order; otherwise matched turns false and the caller
// converts again without them.
std::optional<Value> fromPlist(const PlistLibrary& plist, plist_t node, int depth,
                               ExactDates* exact) {
    if (!node || depth > kMaxDepth)
        return std::nullopt;
    switch (plist.get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist.get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist.get_uint_val(node, &u);
        // Negative integers come back as their two's complement.
        return Value(static_cast<long long>(static_cast<std::int64_t>(u)));
    }
    case PLIST_UID: {
        uint64_t u = 0;
        // A UID becomes a plain integer; the property-list read does not keep it apart.
        plist.get_uid_val(node, &u);
        return Value(static_cast<long long>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist.get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* text = plist.get_string_ptr(node, &length);
        // A null pointer reads as an empty string; the length is used, so NUL bytes inside the
        // string are kept.
        return Value(std::string(text ? text : "", text ? length : 0));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist.get_data_ptr(node, &length);
        const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
        return Value(bytes ? Value::Data(begin, begin + length) : Value::Data{});
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist.get_date_val(node, &sec, &usec);
        // libplist hands out the fraction without its sign; it belongs with the seconds'.
        const double fraction = static_cast<double>(usec < 0 ? -usec : usec) / 1e6;
        // For example, sec -2 with usec 500000 (or -500000) gives -2.5.
        const double read = sec < 0 ? sec - fraction : sec + fraction;
        // The text's own date, when it is this one: libplist's is within a second of it,
        // clamped to 32 bits, or the Unix epoch libplist gives a text it cannot read (a
        // fraction of many digits).
        if (exact && exact->matched && exact->next < exact->seconds.size()) {
            const double text = exact->seconds[exact->next++];
            // libplist pins a date past 32 bits to the bound, so a text date at least as far from
            // 2001 is taken. For example, a text date of 1e10 seconds against sec 2147483647 is
            // accepted.
            const bool clamped = sec == std::numeric_limits<int32_t>::max() ||
                                 sec == std::numeric_limits<int32_t>::min();
            // Seconds since 2001 equal to minus the offset are exactly the Unix epoch, which is
            // what libplist gives a date text it could not read.
            const bool unread = read == -kReferenceDateOffset;
            if (std::fabs(text - read) <= 1.0 || unread ||
                (clamped && std::fabs(text) >= std::fabs(read)))
                return Value(Date{text});
        }
        // After the first mismatch, no later date is matched, and fromPropertyList discards this
        // conversion.
        if (exact)
            exact->matched = false;
        return Value(Date{read});
    }
    case PLIST_ARRAY: {
        Value::Array array;
        const uint32_t size = plist.array_get_size(node);
        array.reserve(size);
        for (uint32_t i = 0; i < size; ++i) {
            // One element that does not convert fails the whole array, and so the whole list.
            auto element = fromPlist(plist, plist.array_get_item(node, i), depth + 1, exact);
            if (!element)
                return std::nullopt;
            array.push_back(std::move(*element));
        }
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        Value::Dictionary dictionary;
        // Without an iterator, the dictionary converts as empty.
        plist_dict_iter iter = nullptr;
        plist.dict_new_iter(node, &iter);
        if (!iter)
            return Value(std::move(dictionary));
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist.dict_next_item(node, iter, &key, &item);
            if (!item) {
                // The key is freed on each way out of an iteration: at the end, on failure and
                // after insertion.
                std::free(key);
                break;
            }
            auto element = fromPlist(plist, item, depth + 1, exact);
            if (!element) {
                std::free(key);
                ok = false;
                break;
            }
            // A repeated key keeps its last value; a null key becomes "".
            dictionary.insert_or_assign(std::string(key ? key : ""), std::move(*element));
            std::free(key);
        }
        // The iterator is freed on both the success and the failure path.
        std::free(iter);
        if (!ok)
            return std::nullopt;
        return Value(std::move(dictionary));
    }
    default:
        return std::nullopt;
    }
}

// Null values and object handles have no property-list form and are left out. With `dates`,
// each date is written as a mark (its index there, in seconds) for the caller to replace with
// the date's exact text: libplist writes whole seconds of 32 bits.
plist_t toPlist(const PlistLibrary& plist, const Value& value, std::vector<double>* dates) {
    switch (value.type()) {
    case Value::Type::Bool:
        return plist.new_bool(value.boolValue() ? 1 : 0);
    case Value::Type::Integer:
        // Negative integers go out as their two's complement (-1 as 0xFFFFFFFFFFFFFFFF), which the
        // PLIST_UINT case turns back into -1.
        return plist.new_uint(static_cast<uint64_t>(value.integerValue()));
    case Value::Type::Real:
        return plist.new_real(value.doubleValue());
    case Value::Type::String:
        return plist.new_string(value.string()->c_str());
    case Value::Type::Data: {
        const Value::Data& data = *value.data();
        return plist.new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    case Value::Type::Date: {
        const double seconds = value.date()->secondsSinceReferenceDate;
        if (dates) {
            dates->push_back(seconds);
            // The mark is the date's index in `dates` as whole seconds: the third date goes out as
            // 2 seconds past 2001, and withExactDates reads 2 back to find it.
            return plist.new_date(static_cast<int32_t>(dates->size() - 1), 0);
        }
        double whole = std::floor(seconds);
        // Rounding can reach a full second: 10.9999997 gives whole 10 and micro 1000000, carried
        // to 11 and 0.
        double micro = std::round((seconds - whole) * 1e6);
        if (micro >= 1e6) {
            whole += 1;
            micro -= 1e6;
        }
        // Dates beyond 32-bit seconds are pinned to the int32 bounds here.
        return plist.new_date(clampToIntegral<int32_t>(whole), static_cast<int32_t>(micro));
    }
    case Value::Type::Array: {
        plist_t array = plist.new_array();
        // Null and object elements give no node and are dropped: [1, null, 2] is written with two
        // items.
        for (const Value& element : *value.array())
            if (plist_t item = toPlist(plist, element, dates))
                plist.array_append_item(array, item);
        return array;
    }
    case Value::Type::Dictionary: {
        plist_t dictionary = plist.new_dict();
        for (const auto& [key, element] : *value.dictionary())
            if (plist_t item = toPlist(plist, element, dates))
                plist.dict_set_item(dictionary, key.c_str(), item);
        return dictionary;
    }
    case Value::Type::Null:
    case Value::Type::Object:
        return nullptr;
    }
    return nullptr;
}

// The XML with each date mark toPlist wrote replaced by the exact text of its date.
std::string withExactDates(std::string xml, const std::vector<double>& dates) {
    static constexpr std::string_view open = "<date>";
    static constexpr std::string_view close = "</date>";
    // Each date's text is read back as a mark. A mark that is an index of `dates` is replaced by
    // that date's exact text, and any other date text stays as libplist wrote it.
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
        const std::size_t start = at + open.size();
        const std::size_t end = xml.find(close, start);
        if (end == std::string::npos)
            break;
        const std::optional<double> mark =
            readPropertyListDate(std::string_view(xml).substr(start, end - start));
        std::string text;
        if (mark && *mark >= 0 && *mark < static_cast<double>(dates.size())) {
            const double seconds = dates[static_cast<std::size_t>(*mark)];
            // Past any calendar text: the farthest date one holds, on the same side.
            std::optional<std::string> exact = propertyListDateText(seconds);
            if (!exact)
                exact = propertyListDateText(std::isnan(seconds) ? 0.0
                                                                 : std::copysign(0x1p61, seconds));
            text = exact.value_or("2001-01-01T00:00:00Z");
        }
        if (!text.empty())
            xml.replace(start, end - start, text);
        // The next search starts past the closing tag, found again because the replacement may
        // have changed the text's length.
        at = xml.find(close, start) + close.size();
    }
    return xml;
}

} // namespace

Date Date::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return fromUnixTime(std::chrono::duration<double>(since).count());
}

// For example, fromUnixTime(978307200) gives Date{0}.
Date Date::fromUnixTime(double secondsSince1970) {
    return Date{secondsSince1970 - kReferenceDateOffset};
}

double Date::unixTime() const {
    return secondsSinceReferenceDate + kReferenceDateOffset;
}

// The storage alternatives must stand in this order; any index past 8 is the object handle.
Value::Type Value::type() const {
    switch (storage_.index()) {
    case 0:
        return Type::Null;
    case 1:
        return Type::Bool;
    case 2:
        return Type::Integer;
    case 3:
        return Type::Real;
    case 4:
        return Type::String;
    case 5:
        return Type::Data;
    case 6:
        return Type::Date;
    case 7:
        return Type::Array;
    case 8:
        return Type::Dictionary;
    default:
        return Type::Object;
    }
}

bool Value::isNumber() const {
    const Type t = type();
    return t == Type::Bool || t == Type::Integer || t == Type::Real;
}

// Bools give 1 or 0, strings their leading number by leadingDouble, and every other kind 0.
double Value::doubleValue() const {
    if (const bool* b = std::get_if<bool>(&storage_))
        return *b ? 1.0 : 0.0;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&storage_))
        return static_cast<double>(*i);
    if (const double* d = std::get_if<double>(&storage_))
        return *d;
    if (const std::string* s = std::get_if<std::string>(&storage_))
        return leadingDouble(*s);
    return 0.0;
}

// Strings go through leadingInteger rather than the double path; reals and bools are clamped from
// doubleValue.
int Value::intValue() const {
    // A number too wide for an int saturates rather than wrapping to a different sign.
    const std::int64_t* integer = std::get_if<std::int64_t>(&storage_);
    if (integer || isString()) {
        const std::int64_t i = integer ? *integer : leadingInteger(*string());
        // For example, 3000000000 gives INT_MAX and -3000000000 gives INT_MIN.
        if (i > INT_MAX)
            return INT_MAX;
        if (i < INT_MIN)
            return INT_MIN;
        return static_cast<int>(i);
    }
    return clampToIntegral<int>(doubleValue());
}

std::int64_t Value::integerValue() const {
    if (const std::int64_t* i = std::get_if<std::int64_t>(&storage_))
        return *i;
    if (const std::string* s = std::get_if<std::string>(&storage_))
        return leadingInteger(*s);
    // Reals beyond the int64 range saturate (1e30 gives INT64_MAX) and NaN gives 0.
    return clampToIntegral<std::int64_t>(doubleValue());
}

bool Value::boolValue() const {
    if (const bool* b = std::get_if<bool>(&storage_))
        return *b;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&storage_))
        return *i != 0;
    if (const double* d = std::get_if<double>(&storage_))
        return *d != 0.0;
    // Skips leading blanks (space, or \t to \r), one sign and any leading zeros; the value is true
    // when the next character is Y, y, T, t or 1 to 9. For example, "  yes" and "007" are true,
    // while "-0", "0.5" and "" are false.
    if (const std::string* s = std::get_if<std::string>(&storage_)) {
        std::size_t i = 0;
        while (i < s->size() && ((*s)[i] == ' ' || ((*s)[i] >= '\t' && (*s)[i] <= '\r')))
            ++i;
        if (i < s->size() && ((*s)[i] == '+' || (*s)[i] == '-'))
            ++i;
        while (i < s->size() && (*s)[i] == '0')
            ++i;
        if (i >= s->size())
            return false;
        const char c = (*s)[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

// Bools show as "1" or "0" and other numbers as their description; data, dates, collections,
// objects and null give the empty string.
std::string Value::stringValue() const {
    if (const std::string* s = std::get_if<std::string>(&storage_))
        return *s;
    if (isNumber())
        return description();
    return {};
}

const std::string* Value::string() const {
    return std::get_if<std::string>(&storage_);
}
const Value::Array* Value::array() const {
    return std::get_if<Array>(&storage_);
}
const Value::Dictionary* Value::dictionary() const {
    return std::get_if<Dictionary>(&storage_);
}
const Value::Data* Value::data() const {
    return std::get_if<Data>(&storage_);
}
const Date* Value::date() const {
    return std::get_if<Date>(&storage_);
}

Value::ObjectHandle Value::object() const {
    if (const ObjectHandle* o = std::get_if<ObjectHandle>(&storage_))
        return *o;
    return nullptr;
}

Value::Array* Value::mutableArray() {
    return std::get_if<Array>(&storage_);
}
Value::Dictionary* Value::mutableDictionary() {
    return std::get_if<Dictionary>(&storage_);
}

// A missing key or a value that is not a dictionary gives the shared null, so chained lookups such
// as v["a"]["b"] always return a reference.
const Value& Value::operator[](std::string_view key) const {
    if (const Dictionary* d = dictionary()) {
        auto it = d->find(key);
        if (it != d->end())
            return it->second;
    }
    return null();
}

const Value& Value::operator[](std::size_t index) const {
    if (const Array* a = array(); a && index < a->size())
        return (*a)[index];
    return null();
}

std::size_t Value::count() const {
    if (const Array* a = array())
        return a->size();
    if (const Dictionary* d = dictionary())
        return d->size();
    return 0;
}

// A null value becomes an empty dictionary first; any other kind that is not a dictionary ignores
// the call, and an existing key is overwritten.
void Value::setObject(std::string_view key, Value value) {
    if (isNull())
        storage_ = Dictionary{};
    if (Dictionary* d = mutableDictionary())
        d->insert_or_assign(std::string(key), std::move(value));
}

void Value::removeObjectForKey(std::string_view key) {
    if (Dictionary* d = mutableDictionary()) {
        auto it = d->find(key);
        if (it != d->end())
            d->erase(it);
    }
}

// As with setObject, null becomes an empty array first, and any other kind that is not an array
// ignores the call.
void Value::append(Value value) {
    if (isNull())
        storage_ = Array{};
    if (Array* a = mutableArray())
        a->push_back(std::move(value));
}

std::string Value::description() const {
    switch (type()) {
    case Type::Null:
        return "(null)";
    case Type::Bool:
        return std::get<bool>(storage_) ? "1" : "0";
    case Type::Integer:
        return std::to_string(std::get<std::int64_t>(storage_));
    case Type::Real:
        return realDescription(std::get<double>(storage_));
    case Type::String:
        return std::get<std::string>(storage_);
    case Type::Data:
        return dataDescription(std::get<Data>(storage_));
    case Type::Date:
        return dateDescription(std::get<Date>(storage_));
    case Type::Array:
    case Type::Dictionary:
        return nestedDescription(*this, 0);
    case Type::Object: {
        const ObjectHandle& o = std::get<ObjectHandle>(storage_);
        // An empty handle shows as "(null)", like a null value.
        return o ? o->description() : "(null)";
    }
    }
    return {};
}

bool Value::operator==(const Value& other) const {
    // Numbers compare by value across their kinds: 1, 1.0 and true are equal.
    if (isNumber() && other.isNumber()) {
        const Type a = type();
        const Type b = other.type();
        // When neither side is real, they compare as int64, so 2^53 and 2^53+1 stay unequal; a
        // real on either side makes both doubles.
        if (a != Type::Real && b != Type::Real)
            return integerValue() == other.integerValue();
        return doubleValue() == other.doubleValue();
    }
    // Values that are not both numbers compare by kind and content, so the string "1" does not
    // equal the integer 1.
    return storage_ == other.storage_;
}


std::optional<Value> Value::fromPropertyList(std::span<const std::uint8_t> bytes,
                                             std::string* whyNot) {
    // Each refusal puts its reason in whyNot, when one is given, and returns nullopt.
    const auto refuse = [whyNot](std::string why) -> std::optional<Value> {
        if (whyNot)
            *whyNot = std::move(why);
        return std::nullopt;
    };
    if (bytes.empty())
        return refuse("the property list is empty");
    // The binary form is read here, never by libplist, whose reader aborts or misbehaves on
    // some malformed lists; libplist reads only XML.
    if (BinaryPropertyListReader::looksBinary(bytes)) {
        BinaryPropertyListReader reader(bytes);
        std::optional<Value> value = reader.read();
        if (!value)
            return refuse("binary property list: " + reader.error());
        return value;
    }
    // Checked after the binary branch because libplist's XML reader takes a 32-bit length.
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        return refuse("the property list is too large");
    // libplist's XML reader lets text that is not UTF-8 through, and its writer alters it.
    if (!text_encoding::isUtf8(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return refuse("the property list is not UTF-8 text");
    // The lists the program ships and writes are read directly into values; anything else
    // goes through libplist.
    if (std::optional<Value> plain = readPlainXMLPropertyList(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kMaxDepth))
        return plain;
    const PlistLibrary* plist = plistLibrary();
    if (!plist)
        return refuse("the property list cannot be read without libplist");
    plist_t root = nullptr;
    plist->from_xml(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return refuse("not a property list");
    // Dates as the text says them, when each one libplist read is the text's next.
    std::optional<Value> value;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Exact dates are tried only when the text has dates. If any date libplist read did not match,
    // or some text dates were left unused, the tree is converted again with libplist's dates.
    if (auto dates = exactDatesOf(text); dates && !dates->empty()) {
        ExactDates exact{std::move(*dates)};
        value = fromPlist(*plist, root, 0, &exact);
        if (!exact.matched || exact.next != exact.seconds.size())
            value.reset();
    }
    if (!value)
        value = fromPlist(*plist, root, 0, nullptr);
    // The tree is freed only after both conversion attempts, which read from it.
    plist->free(root);
    if (!value)
        return refuse("the property list holds an unknown kind of value or is nested too deeply");
    return value;
}

// Views the same bytes as unsigned, without copying them.
std::optional<Value> Value::fromPropertyList(std::string_view bytes, std::string* whyNot) {
    return fromPropertyList(std::span<const std::uint8_t>(
                                reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                            whyNot);
}

std::optional<Value> Value::readPropertyListFile(const std::filesystem::path& path,
                                                 std::string* whyNot) {
    auto contents = FileManager::defaultManager().contentsAtPath(path);
    if (!contents) {
        if (whyNot)
            *whyNot = "the file cannot be read";
        return std::nullopt;
    }
    return fromPropertyList(std::string_view(*contents), whyNot);
}

// Returns an empty string when libplist cannot be loaded or the value gives no node (a top-level
// null or object handle). Date marks are collected only for XML; binary lists keep libplist's
// seconds and microseconds.
std::string Value::toPropertyList(PropertyListFormat format) const {
    const PlistLibrary* plist = plistLibrary();
    if (!plist)
        return {};
    std::vector<double> dates;
    plist_t root = toPlist(*plist, *this, format == PropertyListFormat::XML ? &dates : nullptr);
    if (!root)
        return {};
    char* bytes = nullptr;
    uint32_t length = 0;
    std::string out;
    if (format == PropertyListFormat::Binary) {
        plist->to_bin(root, &bytes, &length);
        if (bytes)
            out.assign(bytes, length);
        plist->to_bin_free(bytes);
    } else {
        plist->to_xml(root, &bytes, &length);
        if (bytes)
            out.assign(bytes, length);
        plist->to_xml_free(bytes);
        if (!dates.empty())
            out = withExactDates(std::move(out), dates);
    }
    plist->free(root);
    return out;
}

bool Value::writePropertyListFile(const std::filesystem::path& path,
                                  PropertyListFormat format) const {
    const std::string bytes = toPropertyList(format);
    if (bytes.empty())
        return false;
    // An empty result counts as a failure; otherwise the file is written atomically, readable and
    // writable by its owner only (0600).
    return FileManager::defaultManager().writeAtomically(path, bytes, nullptr, 0600);
}

const Value& Value::null() {
    // One shared null, returned by reference from the lookups above.
    static const Value value;
    return value;
}

} // namespace platform
