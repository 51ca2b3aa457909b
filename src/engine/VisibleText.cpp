#include "engine/VisibleText.h"

#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <vector>
#include <unicode/normalizer2.h>
#include <unicode/uscript.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace visible_text {

namespace {

template <typename Test>
std::optional<Found> firstCharacterWhere(std::string_view text, Test test) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && test(static_cast<char32_t>(c)))
            return Found{static_cast<char32_t>(c), static_cast<std::size_t>(start)};
    }
    return std::nullopt;
}

// Whether the character's compatibility form (NFKC) holds any of `marks`: a character drawn as
// one of them, such as a full-width or small form.
bool compatibilityFormHolds(char32_t c, std::initializer_list<char16_t> marks) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* compatibility = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || !compatibility)
        return false;
    icu::UnicodeString form;
    if (!compatibility->getDecomposition(static_cast<UChar32>(c), form))
        return false;
    return std::any_of(marks.begin(), marks.end(),
                       [&](char16_t mark) { return form.indexOf(mark) >= 0; });
}

} // namespace

bool isHidden(char32_t c) {
    const auto code = static_cast<UChar32>(c);
    switch (u_charType(code)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return true;
    default:
        break;
    }
    return u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           u_hasBinaryProperty(code, UCHAR_BIDI_CONTROL);
}

bool readsAsAt(char32_t c) {
    if (c == U'@' || c < 0x80)
        return false;
    if (c == 0xFF20 || c == 0xFE6B)
        return true;
    return compatibilityFormHolds(c, {u'@'});
}

bool readsAsFullStop(char32_t c) {
    if (c < 0x80)
        return false;
    if (c == 0x3002 || c == 0xFF61 || c == 0xFF0E)
        return true;
    return compatibilityFormHolds(c, {u'.'});
}

bool readsAsSlash(char32_t c) {
    if (c < 0x80)
        return false;
    switch (c) {
    case 0x2044: // fraction slash
    case 0x2215: // division slash
    case 0x2216: // set minus
    case 0x2571: // box drawings light diagonal upper right to lower left
    case 0x2572: // box drawings light diagonal upper left to lower right
    case 0x27CB: // mathematical rising diagonal
    case 0x27CD: // mathematical falling diagonal
    case 0x29F5: // reverse solidus operator
    case 0x29F8: // big solidus
    case 0x29F9: // big reverse solidus
    case 0x1735: // Philippine single punctuation
    case 0x2F03: // Kangxi radical slash
    case 0x3033: // vertical kana repeat mark upper half
        return true;
    default:
        break;
    }
    return compatibilityFormHolds(c, {u'/', u'\\'});
}

bool isSpace(char32_t c) {
    return c == U' ' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

namespace {

// Whether the Unicode name calls the character empty: its last word is BLANK or FILLER, or NULL
// stands before the thing named ("NULL NOTEHEAD"; "SYMBOL FOR NULL" draws a symbol).
bool namedAsBlank(char32_t c) {
    char buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
    if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(sizeof buffer))
        return false;
    const std::string_view name(buffer, static_cast<std::size_t>(length));
    const std::size_t lastSpace = name.rfind(' ');
    if (lastSpace == std::string_view::npos)
        return false;
    const std::string_view last = name.substr(lastSpace + 1);
    if (last == "BLANK" || last == "FILLER")
        return true;
    for (std::size_t start = 0; start < lastSpace;) {
        const std::size_t end = name.find(' ', start);
        if (name.substr(start, end - start) == "NULL")
            return true;
        start = end + 1;
    }
    return false;
}

// Whether the character draws no ink but takes room, as a space does. By its properties: a
// space of any width (Zs), or a default-ignorable letter (the Hangul fillers, which fonts give
// a width). The other characters that show nothing (format characters, controls, the line and
// paragraph separators, other default-ignorable code points) are `isHidden` and take no room.
// Some letters, marks and symbols draw nothing though no property says so (U+2800 BRAILLE
// PATTERN BLANK and U+1D159 MUSICAL SYMBOL NULL NOTEHEAD are plain symbols, U+16FE4 KHITAN
// SMALL SCRIPT FILLER a plain mark, none default-ignorable nor white space): for those the
// name is the only word on it, read as `namedAsBlank` reads it.
bool drawsAsBlank(char32_t c) {
    if (isSpace(c))
        return true;
    const auto code = static_cast<UChar32>(c);
    const auto category = U_GET_GC_MASK(code);
    if ((category & U_GC_L_MASK) && u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        return true;
    return (category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_S_MASK)) && c >= 0x80 && namedAsBlank(c);
}

} // namespace

bool mixesScripts(std::string_view text) {
    // The scripts every letter so far could be written in; empty before the first letter.
    std::vector<UScriptCode> shared;
    bool seenLetter = false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            continue;
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode codes[64];
        const int32_t count = uscript_getScriptExtensions(c, codes, 64, &status);
        if (U_FAILURE(status) || count <= 0)
            continue;
        std::vector<UScriptCode> scripts(codes, codes + count);
        if (std::ranges::find(scripts, USCRIPT_COMMON) != scripts.end() ||
            std::ranges::find(scripts, USCRIPT_INHERITED) != scripts.end())
            continue;
        // The writing systems that join scripts: Japanese, Korean, Han with Bopomofo.
        const auto add = [&scripts](std::initializer_list<UScriptCode> more) {
            for (UScriptCode code : more)
                if (std::ranges::find(scripts, code) == scripts.end())
                    scripts.push_back(code);
        };
        for (UScriptCode code : std::vector<UScriptCode>(scripts)) {
            if (code == USCRIPT_HAN)
                add({USCRIPT_HAN_WITH_BOPOMOFO, USCRIPT_JAPANESE, USCRIPT_KOREAN});
            else if (code == USCRIPT_HIRAGANA || code == USCRIPT_KATAKANA)
                add({USCRIPT_JAPANESE});
            else if (code == USCRIPT_HANGUL)
                add({USCRIPT_KOREAN});
            else if (code == USCRIPT_BOPOMOFO)
                add({USCRIPT_HAN_WITH_BOPOMOFO});
        }
        if (!seenLetter) {
            shared = std::move(scripts);
            seenLetter = true;
            continue;
        }
        std::erase_if(shared, [&scripts](UScriptCode code) {
            return std::ranges::find(scripts, code) == scripts.end();
        });
        if (shared.empty())
            return true;
    }
    return false;
}

std::optional<Found> firstHidden(std::string_view text) {
    return firstCharacterWhere(text, isHidden);
}

std::optional<Found> firstAtLookalike(std::string_view text) {
    return firstCharacterWhere(text, readsAsAt);
}

std::optional<Found> firstFullStopLookalike(std::string_view text) {
    return firstCharacterWhere(text, readsAsFullStop);
}

std::string codeOf(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return code;
}

std::string safeNamePart(std::string_view text) {
    const std::string repaired = platform::text_encoding::repairedUtf8(text);
    // Controls become "_", so that the words on either side stay apart; direction marks,
    // zero-width and other characters that show nothing go.
    // A slash, or a character drawn as one ("a\uFF0Fb"), would read as a folder: "_" too.
    // Spaces of any width, and characters drawn as blanks, become one space, so that no run of
    // them pushes the end of the name ("doc.pdf", 200 spaces or blank Braille cells, ".exe") out
    // of sight.
    std::string name;
    for (std::size_t i = 0; i < repaired.size();) {
        const std::size_t length = platform::text_encoding::utf8SequenceLength(repaired, i);
        const std::string_view character = std::string_view(repaired).substr(i, length);
        i += length;
        const auto found = firstHidden(character);
        UChar32 decoded = 0;
        int32_t at = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), at,
                static_cast<int32_t>(character.size()), decoded);
        const char32_t code = decoded < 0 ? 0xFFFD : static_cast<char32_t>(decoded);
        if (drawsAsBlank(code)) {
            // Before the hidden ones: a filler is ignorable but still drawn as a blank.
            if (name.empty() || name.back() != ' ')
                name += ' ';
        } else if (found) {
            if (found->character < 0x20 || (found->character >= 0x7F && found->character < 0xA0))
                name += '_';
        } else if (code == '/' || code == '\\' || readsAsSlash(code)) {
            name += '_';
        } else {
            name += character;
        }
    }
    // A leading dot would hide the file ("../.bashrc"); blanks around the name are not seen.
    const auto first = name.find_first_not_of(". ");
    name.erase(0, first == std::string::npos ? name.size() : first);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    // Nor a blank before the extension: it would set the real one apart ("doc.pdf .exe").
    if (const auto dot = name.find_last_of('.');
        dot != std::string::npos && dot > 0 && name[dot - 1] == ' ')
        name.erase(dot - 1, 1);
    return name;
}

} // namespace visible_text
