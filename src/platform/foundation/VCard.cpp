#include "platform/foundation/VCard.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// Splits "item1.TEL;TYPE=work,voice;PREF=1:+1 555" into its name, parameters and value.
// Parameter values may be quoted; a bare parameter (vCard 2.1 "TEL;CELL") is a TYPE.
std::optional<VCardProperty> parseProperty(std::string_view text) {
    VCardProperty property;
    std::size_t i = 0;
    while (i < text.size() && text[i] != ';' && text[i] != ':') {
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    std::string name(text.substr(0, i));
    if (const auto dot = name.rfind('.'); dot != std::string::npos) {
        name = name.substr(dot + 1);
    }
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    property.name = trimmedWhitespace(name, " \t");
    while (i < text.size() && text[i] == ';') {
        ++i;
        std::string parameter;
        bool quoted = false;
        while (i < text.size() && (quoted || (text[i] != ';' && text[i] != ':'))) {
            if (text[i] == '"') {
                quoted = !quoted;
            } else {
                parameter.push_back(text[i]);
            }
            ++i;
        }
        const auto equals = parameter.find('=');
        const std::string key =
            equals == std::string::npos
                ? "type"
                : lowercase(trimmedWhitespace(parameter.substr(0, equals), " \t"));
        const std::string values =
            equals == std::string::npos ? parameter : parameter.substr(equals + 1);
        std::size_t start = 0;
        while (start <= values.size()) {
            auto comma = values.find(',', start);
            if (comma == std::string::npos) {
                comma = values.size();
            }
            auto value = lowercase(
                trimmedWhitespace(std::string_view(values).substr(start, comma - start), " \t"));
            if (!value.empty()) {
                property.parameters[key].push_back(std::move(value));
            }
            start = comma + 1;
        }
    }
    if (i >= text.size() || text[i] != ':') {
        return std::nullopt;
    }
    property.value = std::string(text.substr(i + 1));
    return property;
}

std::string decodeQuotedPrintable(std::string_view text) {
    std::string decoded;
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

// A property's value as UTF-8 text: quoted-printable undone (ENCODING=QUOTED-PRINTABLE or the
// bare 2.1 parameter), then converted from the property's CHARSET, else the file's (declared,
// or guessed: a value the file's guess cannot read is read by the guess for its own bytes).
// nullopt when the file's own bytes are damaged UTF-8 or not in the charset it declares; a
// quoted-printable value, whose bytes the writer chose one by one, has bytes that fit no
// character replaced instead.
std::optional<std::string> decodedValueWithNul(const VCardProperty& property,
                                               const std::string& charset, bool guessed) {
    std::string value = property.value;
    const bool quotedPrintable = property.hasParameter("encoding", "quoted-printable") ||
                                 property.hasParameter("type", "quoted-printable");
    if (quotedPrintable) {
        value = decodeQuotedPrintable(value);
    }
    if (auto declared = property.parameters.find("charset");
        declared != property.parameters.end() && !declared->second.empty()) {
        if (auto converted = text_encoding::toUtf8(value, declared->second.front())) {
            return converted;
        }
        if (text_encoding::isUtf8Name(declared->second.front())) {
            return text_encoding::repairedUtf8(value);
        }
    }
    if (text_encoding::isUtf8(value)) {
        return value;
    }
    if (charset.empty() || (quotedPrintable && text_encoding::isUtf8Name(charset))) {
        return text_encoding::undeclaredToUtf8(value);
    }
    if (auto converted = text_encoding::toUtf8(value, charset)) {
        return converted;
    }
    if (guessed) {
        return text_encoding::undeclaredToUtf8(value);
    }
    return std::nullopt;
}

// The value as decodedValueWithNul reads it, without NUL characters: "=00" in a
// quoted-printable value (or a NUL of UTF-16) is no text, and no field may hold one, since
// the card's own export could not be read back.
std::optional<std::string> decodedValue(const VCardProperty& property, const std::string& charset,
                                        bool guessed) {
    auto value = decodedValueWithNul(property, charset, guessed);
    if (value) {
        std::erase(*value, '\0');
    }
    return value;
}

} // namespace

bool VCardProperty::hasParameter(std::string_view key, std::string_view parameterValue) const {
    auto found = parameters.find(std::string(key));
    return found != parameters.end() && std::find(found->second.begin(), found->second.end(),
                                                  parameterValue) != found->second.end();
}

std::vector<std::string> VCardProperty::types() const {
    auto found = parameters.find("type");
    return found != parameters.end() ? found->second : std::vector<std::string>();
}

std::string VCardError::description() const {
    return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

bool isVCardContactProperty(std::string_view name) {
    static constexpr std::string_view read[] = {"FN",       "N",          "ORG",
                                                "TEL",      "EMAIL",      "IMPP",
                                                "X-JABBER", "X-SIP",      VCardSoftphoneProperty,
                                                "URL",      "CATEGORIES", VCardOtherProperty,
                                                "NICKNAME"};
    return std::find(std::begin(read), std::end(read), name) != std::end(read);
}

int lineOfTextOffset(std::string_view text, std::size_t offset) {
    const char end = text.find('\n') != std::string_view::npos ? '\n' : '\r';
    const auto before = text.substr(0, offset);
    return 1 + static_cast<int>(std::count(before.begin(), before.end(), end));
}

std::optional<VCardError> prepareVCardBytes(std::string& text) {
    if (const auto utf16 = text_encoding::utf16Encoding(text); !utf16.empty()) {
        auto converted = text_encoding::toUtf8(text, utf16);
        if (!converted) {
            return VCardError{0, "the file is " + std::string(utf16) +
                                     " but holds a sequence that is not"};
        }
        text = std::move(*converted);
    }
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        text.erase(0, 3);
    }
    if (const auto nul = text.find('\0'); nul != std::string::npos) {
        return VCardError{lineOfTextOffset(text, nul),
                          "the file holds a NUL character; it is not text"};
    }
    return std::nullopt;
}

// The preparation goes through these stages in turn, each a slice at a time; `at` is where the
// stage has come to in the text.
struct ContactFileText::State {
    enum class Stage {
        Utf16,     // converting UTF-16 text
        Nul,       // looking for a NUL character
        Utf8,      // looking for the first byte that is not UTF-8
        Charset,   // (vCard) looking for a character set a property declares
        Damage,    // counting the bad bytes and the multi-byte characters
        Guess,     // guessing the character set of 8-bit text
        Convert,   // (UTF-8 goal) converting 8-bit text by the guess
        LineFeeds, // (vCard) looking whether the lines end in "\n"
        ErrorLine, // counting the lines before the error's offset
        Ready,
        Failed,
    };

    Goal goal;
    std::string text;
    Stage stage = Stage::Nul;
    std::size_t start = 0;
    std::size_t at = 0;
    std::size_t worked = 0;
    std::string charset;
    bool charsetGuessed = false;
    // The encoding the text was read in (the UTF-16 one is `utf16`).
    std::string encoding;
    bool lineFeeds = false;
    std::unique_ptr<text_encoding::Utf8Conversion> conversion;
    std::string utf16;
    // The first byte that is not UTF-8; the valid multi-byte characters and bad bytes seen.
    std::size_t firstBad = 0;
    std::size_t multiByte = 0;
    std::size_t bad = 0;
    // The guess of 8-bit text's character set, and the sets a conversion tries in turn (the
    // last first).
    text_encoding::EightBitGuess guess;
    std::vector<std::string> guesses;
    // The error waiting for its line, and the line ends counted before its offset.
    std::size_t errorOffset = 0;
    std::string errorMessage;
    std::size_t lineFeedsBefore = 0;
    std::size_t returnsBefore = 0;
    bool pastError = false;
    std::optional<VCardError> error;

    void fail(std::size_t offset, std::string message) {
        errorOffset = offset;
        errorMessage = std::move(message);
        stage = Stage::ErrorLine;
        at = 0;
    }
    void begin(Stage next, std::size_t from) {
        stage = next;
        at = from;
    }
    void finishError(std::size_t lineEndsBefore) {
        error = VCardError{1 + static_cast<int>(lineEndsBefore), std::move(errorMessage)};
        text = {};
        stage = Stage::Failed;
    }
    // The stage after the text is known to be without NUL characters.
    void afterNul() { begin(Stage::Utf8, start); }
    // Does the stage's work on at most `budget` bytes; the bytes it looked at.
    std::size_t work(std::size_t budget);
};

std::size_t ContactFileText::State::work(std::size_t budget) {
    const std::string_view view(text);
    const std::size_t end = std::min(view.size(), at + std::min(budget, view.size() - at));
    switch (stage) {
    case Stage::Utf16: {
        const std::size_t before = conversion->converted();
        const auto step = conversion->step(view, budget);
        const std::size_t done = conversion->converted() - before;
        if (step == text_encoding::Utf8Conversion::Step::Failed) {
            text = {};
            conversion.reset();
            error = VCardError{0, "the file is " + utf16 + " but holds a sequence that is not"};
            stage = Stage::Failed;
        } else if (step == text_encoding::Utf8Conversion::Step::Done) {
            text = std::move(conversion->text());
            conversion.reset();
            start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
            begin(Stage::Nul, start);
        }
        return std::max<std::size_t>(done, 1);
    }
    case Stage::Nul: {
        const auto found = view.substr(0, end).find('\0', at);
        if (found != std::string_view::npos) {
            const std::size_t looked = found + 1 - at;
            fail(found, "the file holds a NUL character; it is not text");
            return looked;
        }
        const std::size_t looked = end - at;
        at = end;
        if (at == view.size())
            afterNul();
        return looked;
    }
    case Stage::Utf8: {
        const std::size_t from = at;
        std::size_t i = at;
        while (i < end) {
            // Plain ASCII, most of any text, eight bytes at a time.
            if (view.size() - i >= 8) {
                std::uint64_t eight;
                std::memcpy(&eight, view.data() + i, sizeof eight);
                if (!(eight & 0x8080808080808080ULL)) {
                    i += 8;
                    continue;
                }
            }
            const auto length = text_encoding::utf8SequenceLength(view, i);
            if (length == 0) {
                firstBad = i;
                if (goal == Goal::VCard) {
                    begin(Stage::Charset, start);
                } else {
                    begin(Stage::Damage, i);
                }
                return std::max<std::size_t>(i - from, 1);
            }
            multiByte += length > 1;
            i += length;
        }
        at = i;
        if (at >= view.size()) {
            encoding = "UTF-8";
            if (goal == Goal::VCard) {
                charset = "UTF-8";
                begin(Stage::LineFeeds, 0);
            } else {
                stage = Stage::Ready;
            }
        }
        return std::max<std::size_t>(i - from, 1);
    }
    case Stage::Charset: {
        static constexpr std::string_view declaration = ";charset=";
        // A name longer than this is none iconv knows.
        static constexpr std::size_t kLongestCharsetName = 64;
        const std::size_t from = at;
        // Asking iconv about a name costs more than a look at a byte.
        std::size_t asked = 0;
        std::size_t i = at;
        for (; i < end; ++i) {
            if (view[i] != ';' || view.size() - i < declaration.size() ||
                !equalsIgnoringCase(view.substr(i, declaration.size()), declaration)) {
                continue;
            }
            const std::size_t nameStart = i + declaration.size();
            const auto stop = view.substr(nameStart, kLongestCharsetName).find_first_of(";:,\r\n");
            std::string name = trimmedWhitespace(
                view.substr(nameStart, stop == std::string_view::npos ? kLongestCharsetName : stop),
                " \t");
            std::erase(name, '"');
            asked += 256;
            if (!name.empty() && !text_encoding::isUtf8Name(name) &&
                text_encoding::Utf8Conversion(name).known()) {
                charset = std::move(name);
                encoding = charset;
                begin(Stage::LineFeeds, 0);
                return i + 1 - from + asked;
            }
            if (i + 1 - from + asked >= budget) {
                ++i;
                break;
            }
        }
        at = i;
        if (at >= view.size()) {
            begin(Stage::Damage, firstBad);
        }
        return std::max<std::size_t>(i - from + asked, 1);
    }
    case Stage::Damage: {
        const std::size_t from = at;
        std::size_t i = at;
        while (i < end) {
            const auto length = text_encoding::utf8SequenceLength(view, i);
            if (length == 0) {
                ++bad;
                ++i;
                continue;
            }
            multiByte += length > 1;
            i += length;
        }
        at = i;
        if (at >= view.size()) {
            const bool damaged = multiByte > bad;
            if (goal == Goal::VCard && damaged) {
                charset = encoding = "UTF-8";
                begin(Stage::LineFeeds, 0);
            } else if (damaged) {
                fail(firstBad, "the text is not valid UTF-8");
            } else {
                begin(Stage::Guess, start);
            }
        }
        return std::max<std::size_t>(i - from, 1);
    }
    case Stage::Guess: {
        const std::size_t from = at;
        at = guess.look(view, at, end);
        // What was looked at, counted before the next stage starts again from its own place.
        const std::size_t looked = std::max<std::size_t>(at - from, 1);
        if (at >= view.size()) {
            if (goal == Goal::VCard) {
                charset = encoding = std::string(guess.charset());
                charsetGuessed = true;
                begin(Stage::LineFeeds, 0);
            } else {
                // The guess, then the Western set should the text not be in it after all.
                guesses.emplace_back(guess.western());
                if (guess.charset() != guess.western()) {
                    guesses.emplace_back(guess.charset());
                }
                encoding = guesses.back();
                conversion = std::make_unique<text_encoding::Utf8Conversion>(encoding);
                guesses.pop_back();
                begin(Stage::Convert, start);
            }
        }
        return looked;
    }
    case Stage::Convert: {
        const std::string_view bytes = view.substr(start);
        const std::size_t before = conversion->converted();
        const auto step = conversion->step(bytes, budget);
        const std::size_t done = conversion->converted() - before;
        if (step == text_encoding::Utf8Conversion::Step::Done) {
            text = std::move(conversion->text());
            conversion.reset();
            start = 0;
            stage = Stage::Ready;
        } else if (step == text_encoding::Utf8Conversion::Step::Failed) {
            conversion.reset();
            if (guesses.empty()) {
                stage = Stage::Ready; // none fits: the bytes as they are
            } else {
                encoding = guesses.back();
                conversion = std::make_unique<text_encoding::Utf8Conversion>(encoding);
                guesses.pop_back();
            }
        }
        return std::max<std::size_t>(done, 1);
    }
    case Stage::LineFeeds: {
        if (view.substr(0, end).find('\n', at) != std::string_view::npos) {
            lineFeeds = true;
            stage = Stage::Ready;
        } else if (end >= view.size()) {
            stage = Stage::Ready;
        }
        const std::size_t looked = end - at;
        at = end;
        return std::max<std::size_t>(looked, 1);
    }
    case Stage::ErrorLine: {
        // As lineOfTextOffset counts: the line feeds before the offset in text that has any,
        // else the carriage returns.
        const std::size_t from = at;
        if (!pastError) {
            const std::size_t stopAt = std::min(end, errorOffset);
            for (std::size_t i = at; i < stopAt; ++i) {
                lineFeedsBefore += view[i] == '\n';
                returnsBefore += view[i] == '\r';
            }
            at = std::max(at, stopAt);
            if (at >= errorOffset) {
                pastError = true;
                if (lineFeedsBefore > 0) {
                    finishError(lineFeedsBefore);
                }
            }
            return std::max<std::size_t>(at - from, 1);
        }
        const bool lineFeedAfter = view.substr(0, end).find('\n', at) != std::string_view::npos;
        at = end;
        if (lineFeedAfter) {
            finishError(0);
        } else if (at >= view.size()) {
            finishError(returnsBefore);
        }
        return std::max<std::size_t>(end - from, 1);
    }
    case Stage::Ready:
    case Stage::Failed:
        break;
    }
    return 0;
}

ContactFileText::ContactFileText(std::string bytes, Goal goal) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.goal = goal;
    s.text = std::move(bytes);
    // The look at the text's first bytes that tells UTF-16 is no pass over it.
    if (const auto utf16 = text_encoding::utf16Encoding(s.text); !utf16.empty()) {
        s.utf16 = std::string(utf16);
        s.conversion = std::make_unique<text_encoding::Utf8Conversion>(utf16);
        s.stage = State::Stage::Utf16;
        return;
    }
    s.start = s.text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    s.begin(State::Stage::Nul, s.start);
}

ContactFileText::~ContactFileText() = default;
ContactFileText::ContactFileText(ContactFileText&&) noexcept = default;
ContactFileText& ContactFileText::operator=(ContactFileText&&) noexcept = default;

std::optional<VCardError> ContactFileText::step(std::size_t mostBytes) {
    State& s = *state_;
    std::size_t budget = std::max<std::size_t>(mostBytes, 1);
    while (s.stage != State::Stage::Ready && s.stage != State::Stage::Failed && budget > 0) {
        const std::size_t looked = s.work(budget);
        s.worked += looked;
        budget -= std::min(looked, budget);
    }
    if (s.stage == State::Stage::Failed) {
        return s.error;
    }
    return std::nullopt;
}

bool ContactFileText::ready() const {
    return state_->stage == State::Stage::Ready;
}

std::string& ContactFileText::text() {
    return state_->text;
}

std::size_t ContactFileText::start() const {
    return state_->start;
}

const std::string& ContactFileText::charset() const {
    return state_->charset;
}

bool ContactFileText::charsetGuessed() const {
    return state_->charsetGuessed;
}

const std::string& ContactFileText::encoding() const {
    return state_->utf16.empty() ? state_->encoding : state_->utf16;
}

bool ContactFileText::hasLineFeeds() const {
    return state_->lineFeeds;
}

std::size_t ContactFileText::worked() const {
    return state_->worked;
}

std::vector<std::string> splitVCardValue(std::string_view value, char separator) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            if (next == 'n' || next == 'N') {
                parts.back().push_back('\n');
            } else if (next == '\\' || next == ',' || next == ';' || next == ':') {
                parts.back().push_back(next);
            } else {
                parts.back().push_back('\\');
                parts.back().push_back(next);
            }
        } else if (separator != 0 && c == separator) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

std::string unescapedVCardValue(std::string_view value) {
    return splitVCardValue(value, 0).front();
}

int VCardReader::LogicalLine::lineAt(std::size_t offset) const {
    int found = line;
    for (const auto& [start, number] : pieces) {
        if (start <= offset) {
            found = number;
        }
    }
    return found;
}

// In text with line feeds a line ends in "\n" with any carriage returns before it ("\r\r\n"
// is one line end, as some phones write), and a lone "\r" is part of the line; in text without
// line feeds each "\r" ends one.
VCardReader::VCardReader(std::string text)
    : preparation_(std::in_place, std::move(text), ContactFileText::Goal::VCard) {}

std::size_t VCardReader::preparedBytes() const {
    return preparation_ ? preparation_->worked() : prepared_;
}

std::optional<std::string_view> VCardReader::physicalLine(std::size_t& at) const {
    if (at >= text_.size()) {
        return std::nullopt;
    }
    const std::string_view text(text_);
    const auto found = text.find(lineEnd_, at);
    const std::size_t end = found == std::string_view::npos ? text.size() : found;
    std::size_t stop = end;
    while (lineEnd_ == '\n' && stop > at && text[stop - 1] == '\r') {
        --stop;
    }
    const auto line = text.substr(at, stop - at);
    at = found == std::string_view::npos ? text.size() : found + 1;
    return line;
}

namespace {

// The longest logical line the reading keeps, in bytes. A contact keeps 1 KB a value at most
// and a photo is judged by its beginning, so what lies beyond is skipped, neither joined nor
// copied nor decoded: a note of 50 MB costs a look for its line ends.
constexpr std::size_t kLongestLogicalLine = 64 * 1024;

// Appends `piece` to `text` up to kLongestLogicalLine, cut before a character (never inside
// one of UTF-8); false when it was cut.
bool appendBounded(std::string& text, std::string_view piece) {
    if (text.size() + piece.size() <= kLongestLogicalLine) {
        text.append(piece);
        return true;
    }
    std::size_t take = kLongestLogicalLine - std::min(text.size(), kLongestLogicalLine);
    while (take > 0 && (static_cast<unsigned char>(piece[take]) & 0xC0) == 0x80) {
        --take;
    }
    text.append(piece.substr(0, take));
    return false;
}

} // namespace

// A logical line: folded lines (a line starting with a space or tab continues the one before)
// and the soft line breaks of quoted-printable values (a line ending in "=") joined, up to
// kLongestLogicalLine bytes.
std::optional<VCardReader::LogicalLine> VCardReader::logicalLine() {
    auto first = physicalLine(position_);
    if (!first) {
        return std::nullopt;
    }
    LogicalLine logical{++lineNumber_, {}, {}};
    bool whole = appendBounded(logical.text, *first);
    // Whether the head (before the first ":") declares quoted-printable, looked for in what
    // each piece adds, so that a long line is not lowered again for each of its pieces.
    std::size_t searched = 0;
    bool headEnded = false;
    bool quotedPrintable = false;
    const auto declaresQuotedPrintableSoFar = [&] {
        if (headEnded) {
            return quotedPrintable;
        }
        const std::string_view text(logical.text);
        const auto colon = text.find(':', searched);
        const std::size_t from = std::min(searched > 15 ? searched - 15 : 0, text.size());
        const auto head =
            text.substr(from, (colon == std::string_view::npos ? text.size() : colon) - from);
        quotedPrintable =
            quotedPrintable || lowercase(head).find("quoted-printable") != std::string::npos;
        searched = text.size();
        headEnded = colon != std::string_view::npos;
        return quotedPrintable;
    };
    // A soft break: the physical line ends in "=" in a quoted-printable line. The "=" goes.
    const auto softBreak = [&](std::string_view piece) {
        if (piece.empty() || piece.back() != '=' || !declaresQuotedPrintableSoFar()) {
            return false;
        }
        if (whole) {
            logical.text.pop_back();
        }
        return true;
    };
    for (bool continues = softBreak(*first);;) {
        std::size_t after = position_;
        const auto next = physicalLine(after);
        if (!next) {
            break;
        }
        std::string_view piece;
        if (continues) {
            piece = *next;
        } else if (!next->empty() && ((*next)[0] == ' ' || (*next)[0] == '\t')) {
            piece = next->substr(1);
        } else {
            break;
        }
        whole = false;
        if (logical.text.size() < kLongestLogicalLine) {
            logical.pieces.emplace_back(logical.text.size(), lineNumber_ + 1);
            whole = appendBounded(logical.text, piece);
        }
        position_ = after;
        ++lineNumber_;
        continues = softBreak(piece);
    }
    return logical;
}

double VCardReader::fractionRead() const {
    if (preparation_) {
        return 0.0;
    }
    return text_.empty() ? 1.0 : static_cast<double>(position_) / static_cast<double>(text_.size());
}

std::optional<VCardError> VCardReader::read(std::vector<VCardCard>& cards, std::size_t mostCards,
                                            std::size_t mostPreparedBytes) {
    const auto fail = [this](VCardError error) {
        done_ = true;
        return std::optional<VCardError>(std::move(error));
    };
    if (done_) {
        return std::nullopt;
    }
    if (error_) {
        return fail(*error_);
    }
    if (preparation_) {
        if (auto error = preparation_->step(mostPreparedBytes)) {
            prepared_ = preparation_->worked();
            preparation_.reset();
            return fail(std::move(*error));
        }
        if (!preparation_->ready()) {
            return std::nullopt;
        }
        prepared_ = preparation_->worked();
        text_ = std::move(preparation_->text());
        position_ = preparation_->start();
        charset_ = preparation_->charset();
        charsetGuessed_ = preparation_->charsetGuessed();
        encoding_ = preparation_->encoding();
        lineEnd_ = preparation_->hasLineFeeds() ? '\n' : '\r';
        preparation_.reset();
        return std::nullopt;
    }
    for (std::size_t added = 0; added < mostCards;) {
        const auto logical = logicalLine();
        if (!logical) {
            done_ = true;
            if (card_) {
                return fail({card_->line, "the card that begins here has no END:VCARD"});
            }
            if (!sawText_) {
                return fail({0, "the file is empty"});
            }
            return std::nullopt;
        }
        if (trimmedWhitespace(logical->text, " \t").empty()) {
            continue;
        }
        sawText_ = true;
        auto property = parseProperty(logical->text);
        if (!property) {
            return fail({logical->line, "the line has no \":\" between name and value"});
        }
        if (property->name == "BEGIN") {
            if (!equalsIgnoringCase(trimmedWhitespace(property->value, " \t"), "VCARD")) {
                if (card_) {
                    continue; // an object embedded in a card: only its frame is ignored
                }
                return fail({logical->line, "BEGIN:VCARD was expected"});
            }
            if (card_) {
                return fail({logical->line, "a card begins before the one on line " +
                                                std::to_string(card_->line) + " has ended"});
            }
            card_.emplace();
            card_->line = logical->line;
            continue;
        }
        if (!card_) {
            return fail({logical->line, "the line is outside BEGIN:VCARD and END:VCARD"});
        }
        if (property->name == "END") {
            if (!equalsIgnoringCase(trimmedWhitespace(property->value, " \t"), "VCARD")) {
                continue;
            }
            cards.push_back(std::move(*card_));
            card_.reset();
            ++added;
            continue;
        }
        if (property->name == "VERSION") {
            const auto version = trimmedWhitespace(property->value, " \t");
            if (version != "2.1" && version != "3.0" && version != "4.0" && version != "4") {
                return fail({logical->line,
                             "vCard version " + version + " is not supported (2.1, 3.0, 4.0)"});
            }
            continue;
        }
        // A photo is kept as it stands (base64, a data: address or a link), for whoever
        // reads the cards to judge.
        if (property->name == VCardPhotoProperty) {
            card_->properties.push_back(std::move(*property));
            continue;
        }
        // Only what is read must be text: a note in another encoding is no reason to refuse
        // the card.
        if (!isVCardContactProperty(property->name)) {
            continue;
        }
        auto value = decodedValue(*property, charset_, charsetGuessed_);
        if (!value) {
            const auto bad = text_encoding::firstInvalidUtf8(logical->text).value_or(0);
            return fail({logical->lineAt(bad),
                         "the text is not valid " + (charset_.empty() ? "UTF-8" : charset_)});
        }
        property->value = std::move(*value);
        card_->properties.push_back(std::move(*property));
    }
    return std::nullopt;
}

VCardReadResult readVCards(std::string text) {
    VCardReader reader(std::move(text));
    std::vector<VCardCard> cards;
    while (!reader.atEnd()) {
        const auto all = std::numeric_limits<std::size_t>::max();
        if (auto error = reader.read(cards, all, all)) {
            return *error;
        }
    }
    return cards;
}

} // namespace platform
