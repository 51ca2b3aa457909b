/*
 * Finds every occurrence of a search text in a UTF-8 text by decoding both into code points, each
 * with its folded value, its byte span and whether it begins a word, then comparing code point by
 * code point. After a match the scan resumes past it, so the ranges never overlap.
 */
#include "engine/DirectoryMatching.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace {

struct CodePoint {
    UChar32 folded;
    std::size_t start;
    std::size_t end;
    bool wordStart;
};

std::vector<CodePoint> decode(std::string_view text, bool caseSensitive) {
    std::vector<CodePoint> out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    bool previousWordy = false;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT still advances past ill-formed bytes; they become U+FFFD so that every byte
        // stays inside some span.
        if (c < 0)
            c = 0xFFFD;
        const bool ideograph = u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC);
        const bool wordy = u_isalnum(c);
        out.push_back({caseSensitive ? c : u_foldCase(c, U_FOLD_CASE_DEFAULT),
                       static_cast<std::size_t>(start), static_cast<std::size_t>(i),
                       ideograph || (wordy && !previousWordy)});
        previousWordy = wordy;
    }
    return out;
}

} // namespace

std::vector<TextByteRange> rangesOfString(std::string_view text, std::string_view search,
                                          bool caseSensitive, bool startOfWord) {
    std::vector<TextByteRange> ranges;
    if (text.empty() || search.empty())
        return ranges;
    const std::vector<CodePoint> haystack = decode(text, caseSensitive);
    const std::vector<CodePoint> needle = decode(search, caseSensitive);
    if (needle.size() > haystack.size())
        return ranges;
    for (std::size_t i = 0; i + needle.size() <= haystack.size();) {
        bool found = !startOfWord || haystack[i].wordStart;
        for (std::size_t k = 0; found && k < needle.size(); ++k)
            found = haystack[i + k].folded == needle[k].folded;
        if (found) {
            const std::size_t last = i + needle.size() - 1;
            // The range runs from the first matched code point's start byte to the last one's end
            // byte: "em" in "Émile" is (0, 3), since É takes two bytes.
            ranges.emplace_back(haystack[i].start, haystack[last].end - haystack[i].start);
            i += needle.size();
        } else {
            ++i;
        }
    }
    return ranges;
}
