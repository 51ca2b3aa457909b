/*
 * Scans HTML as plain text: case-blind word matching, finding where a tag closes while stepping
 * over quoted attribute values, and spotting script and style elements whose contents must be
 * skipped up to their end tag.
 */
#include "platform/foundation/MarkupScan.h"

#include <cctype>

namespace platform::markup {

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view lowerWord) {
    // The first test keeps `text.size() - at` from wrapping below zero.
    if (at > text.size() || text.size() - at < lowerWord.size())
        return false;
    for (std::size_t k = 0; k < lowerWord.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(text[at + k])) != lowerWord[k])
            return false;
    }
    return true;
}

std::size_t tagEnd(std::string_view html, std::size_t open) {
    char quote = 0;
    // `quote` holds the open quote character, and a '>' counts only while no quote is open.
    for (std::size_t j = open + 1; j < html.size(); ++j) {
        if (quote) {
            if (html[j] == quote)
                quote = 0;
        } else if (html[j] == '"' || html[j] == '\'') {
            quote = html[j];
        } else if (html[j] == '>') {
            return j;
        }
    }
    return std::string_view::npos;
}

std::string_view rawTextElement(std::string_view html, std::size_t open) {
    if (startsWithNoCase(html, open + 1, "script"))
        return "script";
    if (startsWithNoCase(html, open + 1, "style"))
        return "style";
    return {};
}

std::size_t rawTextEnd(std::string_view html, std::size_t from, std::string_view element) {
    std::size_t at = from;
    // Any "</" not followed by the element name, such as "</div>" inside a script, is passed over.
    while ((at = html.find("</", at)) != std::string_view::npos &&
           !startsWithNoCase(html, at + 2, element))
        at += 2;
    return at;
}

} // namespace platform::markup
