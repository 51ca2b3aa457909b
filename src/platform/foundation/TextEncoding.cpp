#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace platform {

namespace {

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::size_t characterStart(std::string_view text, std::size_t index) {
    if (index >= text.size())
        return text.size();
    while (index > 0 && isContinuation(text[index]))
        --index;
    return index;
}

std::size_t characterEnd(std::string_view text, std::size_t index) {
    if (index >= text.size())
        return text.size();
    std::size_t end = index + 1;
    while (end < text.size() && isContinuation(text[end]))
        ++end;
    return end;
}

} // namespace platform

namespace platform::text_encoding {

std::string_view utf8Prefix(std::string_view text, std::size_t limit) {
    return text.substr(0, characterStart(text, limit));
}

std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

std::optional<std::size_t> firstInvalidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // Plain ASCII, most of any text, eight bytes at a time.
        if (text.size() - i >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, text.data() + i, sizeof eight);
            if (!(eight & 0x8080808080808080ULL)) {
                i += 8;
                continue;
            }
        }
        const auto length = utf8SequenceLength(text, i);
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return std::nullopt;
}

bool isUtf8(std::string_view text) {
    return !firstInvalidUtf8(text).has_value();
}

bool isDamagedUtf8(std::string_view text) {
    std::size_t valid = 0;
    std::size_t bad = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto length = utf8SequenceLength(text, i);
        if (length == 0) {
            ++bad;
            ++i;
            continue;
        }
        valid += length > 1;
        i += length;
    }
    return valid > bad;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool cutUtf8(std::string& text, std::size_t mostBytes) {
    if (text.size() <= mostBytes)
        return false;
    text.resize(utf8Prefix(text, mostBytes).size());
    return true;
}

std::string repairedUtf8(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        const auto length = utf8SequenceLength(text, i);
        if (length == 0) {
            result += "\xEF\xBF\xBD";
            ++i;
        } else {
            result.append(text.substr(i, length));
            i += length;
        }
    }
    return result;
}

bool isUtf8Name(std::string_view charset) {
    std::string name;
    for (char c : charset) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return name == "utf8" || name == "usascii" || name == "ascii";
}

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

} // namespace

Utf8Conversion::Utf8Conversion(std::string_view charset)
    : converter_(iconv_open("UTF-8", std::string(charset).c_str())) {}

Utf8Conversion::~Utf8Conversion() {
    if (known())
        iconv_close(static_cast<iconv_t>(converter_));
}

bool Utf8Conversion::known() const {
    return static_cast<iconv_t>(converter_) != kNoConverter;
}

Utf8Conversion::Step Utf8Conversion::step(std::string_view bytes, std::size_t mostBytes) {
    if (!known() || failed_ || converted_ > bytes.size()) {
        failed_ = true;
        return Step::Failed;
    }
    const iconv_t converter = static_cast<iconv_t>(converter_);
    // No character of any charset is longer than this: a step always converts one.
    const std::size_t take =
        std::min(std::max<std::size_t>(mostBytes, 64), bytes.size() - converted_);
    const bool last = converted_ + take == bytes.size();
    // iconv reads its input through a pointer to non-const, but never writes it.
    char* in = const_cast<char*>(bytes.data()) + converted_;
    std::size_t inLeft = take;
    const std::size_t textBefore = text_.size();
    // Room for the longest text the bytes can make, at once: its pages are touched only as it
    // is written, and growing it would copy all that the steps before wrote in one step. The
    // sets a whole file is converted from (UTF-16, the 8-bit sets, Shift_JIS) make no more than
    // three bytes of UTF-8 of a byte; a rarer set's text that outgrows the room grows as any
    // string does.
    if (converted_ == 0)
        text_.reserve(bytes.size() * 3);
    // The text is written into a small buffer and appended from there, so that no room for
    // the worst case of the whole slice is made (and filled) first.
    char buffer[16 * 1024];
    for (;;) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(converter, inLeft ? &in : nullptr, &inLeft, &out, &outLeft);
        const int error = errno;
        text_.append(buffer, sizeof buffer - outLeft);
        if (rc != static_cast<std::size_t>(-1)) {
            if (inLeft == 0)
                break;
            continue;
        }
        if (error == E2BIG)
            continue;
        // A character cut by the slice's end is converted by the next step; at the end of the
        // bytes, or anything else, the bytes are not text in the charset.
        if (error == EINVAL && !last)
            break;
        failed_ = true;
        return Step::Failed;
    }
    converted_ = static_cast<std::size_t>(in - bytes.data());
    if (!isUtf8(std::string_view(text_).substr(textBefore))) {
        failed_ = true;
        return Step::Failed;
    }
    // A byte-order mark the conversion kept is not part of the text.
    if (!markLookedFor_ && (text_.size() >= 3 || converted_ == bytes.size())) {
        markLookedFor_ = true;
        if (text_.starts_with("\xEF\xBB\xBF"))
            text_.erase(0, 3);
    }
    if (converted_ < bytes.size())
        return Step::More;
    // The shift state a stateful charset may still hold ends the text.
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(converter, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        failed_ = true;
        return Step::Failed;
    }
    text_.append(buffer, sizeof buffer - outLeft);
    return Step::Done;
}

std::optional<std::string> toUtf8(std::string_view bytes, std::string_view charset) {
    if (isUtf8Name(charset)) {
        return isUtf8(bytes) ? std::optional<std::string>(std::string(bytes)) : std::nullopt;
    }
    Utf8Conversion conversion(charset);
    if (!conversion.known())
        return std::nullopt;
    for (;;) {
        switch (conversion.step(bytes, bytes.size())) {
        case Utf8Conversion::Step::Done:
            return std::move(conversion.text());
        case Utf8Conversion::Step::Failed:
            return std::nullopt;
        case Utf8Conversion::Step::More:
            break;
        }
    }
}

std::string_view utf16Encoding(std::string_view bytes) {
    if (bytes.size() >= 2) {
        if (bytes[0] == '\xFF' && bytes[1] == '\xFE') {
            return "UTF-16LE";
        }
        if (bytes[0] == '\xFE' && bytes[1] == '\xFF') {
            return "UTF-16BE";
        }
    }
    // Without a mark: text of mostly Latin characters has a zero in every other byte.
    const std::size_t sample = std::min<std::size_t>(bytes.size(), 512) & ~std::size_t{1};
    if (sample < 4) {
        return {};
    }
    std::size_t evenZeros = 0, oddZeros = 0;
    for (std::size_t i = 0; i < sample; i += 2) {
        evenZeros += bytes[i] == '\0';
        oddZeros += bytes[i + 1] == '\0';
    }
    const std::size_t pairs = sample / 2;
    if (oddZeros * 2 > pairs && evenZeros * 10 < pairs) {
        return "UTF-16LE";
    }
    if (evenZeros * 2 > pairs && oddZeros * 10 < pairs) {
        return "UTF-16BE";
    }
    return {};
}

std::size_t EightBitGuess::look(std::string_view bytes, std::size_t from, std::size_t to) {
    const auto western = [this](unsigned char byte) {
        if (byte < 0xA0) {
            windowsBytes_ = true;
            windowsUndefined_ = windowsUndefined_ || byte == 0x81 || byte == 0x8D ||
                                byte == 0x8F || byte == 0x90 || byte == 0x9D;
        }
    };
    std::size_t i = from;
    while (i < to) {
        // Once Shift_JIS is ruled out, only the bytes above ASCII matter: plain ASCII, most of
        // any text, eight bytes at a time.
        if (!shiftJisFits_ && to - i >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, bytes.data() + i, sizeof eight);
            if (!(eight & 0x8080808080808080ULL)) {
                i += 8;
                continue;
            }
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            if ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') {
                wordHasLetters_ = true;
            } else {
                endWord();
            }
            ++i;
            continue;
        }
        western(byte);
        if (!shiftJisFits_) {
            ++i;
            continue;
        }
        const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xEF);
        const auto trail = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        if (!lead || trail < 0x40 || trail == 0x7F || trail > 0xFC) {
            shiftJisFits_ = false;
            ++i;
            continue;
        }
        if (trail >= 0x80) {
            western(trail);
            ++highTrails_;
        }
        ++doubles_;
        wordHasDoubles_ = true;
        i += 2;
    }
    return i;
}

void EightBitGuess::endWord() {
    if (wordHasDoubles_) {
        ++(wordHasLetters_ ? mixedWords_ : doubleWords_);
    }
    wordHasLetters_ = false;
    wordHasDoubles_ = false;
}

std::string_view EightBitGuess::charset() const {
    // The last word, which no byte after it has ended.
    const bool lastDoubles = wordHasDoubles_ && !wordHasLetters_;
    const bool lastMixed = wordHasDoubles_ && wordHasLetters_;
    const std::size_t doubleWords = doubleWords_ + lastDoubles;
    const std::size_t mixedWords = mixedWords_ + lastMixed;
    if (shiftJisFits_ && doubles_ > 0 && highTrails_ * 2 >= doubles_ && doubleWords > mixedWords) {
        return "Shift_JIS";
    }
    return western();
}

std::string_view EightBitGuess::western() const {
    return windowsBytes_ && !windowsUndefined_ ? "Windows-1252" : "ISO-8859-1";
}

std::string undeclaredToUtf8(std::string_view bytes) {
    EightBitGuess guess;
    guess.look(bytes, 0, bytes.size());
    if (auto text = toUtf8(bytes, guess.charset())) {
        return *text;
    }
    if (auto text = toUtf8(bytes, guess.western())) {
        return *text;
    }
    return std::string(bytes);
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace platform::text_encoding
