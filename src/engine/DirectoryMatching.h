#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

// Where a search text occurs in a text, as byte ranges (location, length) of the UTF-8 text:
// the engine's string extension rangesOfString:caseSensitive:startOfWord:. Without case
// sensitivity letters compare by their Unicode case folding (Cyrillic, Greek and accented
// Latin letters included). With startOfWord a range must begin a word: at the start, after a
// character that is neither a letter nor a digit, or at an ideograph (CJK names are written
// without spaces, so each ideograph may begin a word).
using TextByteRange = std::pair<std::size_t, std::size_t>;
std::vector<TextByteRange> rangesOfString(std::string_view text, std::string_view search,
                                          bool caseSensitive, bool startOfWord);
