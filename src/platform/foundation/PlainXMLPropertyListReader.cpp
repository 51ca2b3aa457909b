#include "platform/foundation/PlainXMLPropertyListReader.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace platform {

namespace {

class PlainReader {
public:
    PlainReader(std::string_view text, int maxDepth) : s_(text), maxDepth_(maxDepth) {}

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
        if (!take("<plist version=\"1.0\">") && !take("<plist>"))
            return std::nullopt;
        skipSpace();
        // A single value at the top (not a container) is read differently by the general
        // reader.
        if (!startsWith("<dict") && !startsWith("<array"))
            return std::nullopt;
        std::optional<Value> root = element(0);
        if (!root)
            return std::nullopt;
        skipSpace();
        if (!take("</plist>"))
            return std::nullopt;
        skipSpace();
        if (i_ != s_.size())
            return std::nullopt;
        return root;
    }

private:
    static constexpr std::size_t npos = std::string_view::npos;

    bool startsWith(std::string_view word) const { return s_.substr(i_, word.size()) == word; }

    bool take(std::string_view word) {
        if (!startsWith(word))
            return false;
        i_ += word.size();
        return true;
    }

    void skipSpace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n'))
            ++i_;
    }

    // The text up to `close`, which is consumed too; nullopt when it holds markup.
    std::optional<std::string_view> text(std::string_view close) {
        const std::size_t end = s_.find('<', i_);
        if (end == npos || s_.substr(end, close.size()) != close)
            return std::nullopt;
        const std::string_view inside = s_.substr(i_, end - i_);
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

    // Decimal digits without a superfluous leading zero (which would read as octal), at most
    // eighteen so that the number fits.
    static bool plainDigits(std::string_view digits) {
        if (digits.empty() || digits.size() > 18 || (digits.size() > 1 && digits[0] == '0'))
            return false;
        for (char c : digits)
            if (!isDigit(c))
                return false;
        return true;
    }

    std::optional<Value> integer() {
        auto body = text("</integer>");
        if (!body || body->empty())
            return std::nullopt;
        const bool negative = body->front() == '-';
        const std::string_view digits = body->substr(negative ? 1 : 0);
        if (!plainDigits(digits))
            return std::nullopt;
        long long value = 0;
        for (char c : digits)
            value = value * 10 + (c - '0');
        return Value(negative ? -value : value);
    }

    std::optional<Value> real() {
        auto body = text("</real>");
        if (!body || body->empty())
            return std::nullopt;
        std::string_view rest = body->substr(body->front() == '-' ? 1 : 0);
        const std::size_t point = rest.find('.');
        const std::string_view whole = rest.substr(0, point);
        if (whole.empty() || whole.size() > 18 || rest.size() > 40)
            return std::nullopt;
        for (char c : rest)
            if (!isDigit(c) && c != '.')
                return std::nullopt;
        if (point != npos && (point + 1 == rest.size() || rest.find('.', point + 1) != npos))
            return std::nullopt;
        // Read the way the general reader reads it, in the same locale.
        const std::string copy(*body);
        return Value(std::strtod(copy.c_str(), nullptr));
    }

    std::optional<Value> element(int depth) {
        if (depth > maxDepth_)
            return std::nullopt;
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
        if (take("<integer>"))
            return integer();
        if (take("<real>"))
            return real();
        if (take("<true/>"))
            return Value(true);
        if (take("<false/>"))
            return Value(false);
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

} // namespace platform
