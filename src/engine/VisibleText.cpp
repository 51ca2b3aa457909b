#include "engine/VisibleText.h"

#include <cstdio>
#include <unicode/normalizer2.h>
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
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* compatibility = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || !compatibility)
        return false;
    icu::UnicodeString form;
    if (!compatibility->getDecomposition(static_cast<UChar32>(c), form))
        return false;
    return form.indexOf(static_cast<char16_t>(u'@')) >= 0;
}

std::optional<Found> firstHidden(std::string_view text) {
    return firstCharacterWhere(text, isHidden);
}

std::optional<Found> firstAtLookalike(std::string_view text) {
    return firstCharacterWhere(text, readsAsAt);
}

std::string codeOf(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return code;
}

} // namespace visible_text
