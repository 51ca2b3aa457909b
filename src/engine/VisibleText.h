#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Text from other parties that is shown to the user or becomes a name: which characters would
// let it show as something it is not.
namespace visible_text {

// Whether the character shows nothing of its own or changes how the text around it shows:
// controls (C0, DEL, C1), format characters (the direction marks, embeddings, overrides and
// isolates, U+061C, the zero-width ones, the byte-order mark), other default-ignorable code
// points (fillers, variation selectors) and the line and paragraph separators.
bool isHidden(char32_t c);
// Whether the character is another "@" (full-width U+FF20, small U+FE6B and any whose
// compatibility form holds one); "@" itself is not.
bool readsAsAt(char32_t c);

// Whether the character is another full stop: one whose compatibility form holds a "." (the
// full-width U+FF0E, the small U+FE52, the leaders) or one that international domain names map
// to "." (the ideographic U+3002 and its half-width U+FF61); "." itself is not.
bool readsAsFullStop(char32_t c);
// Whether the character is another "/" or "\\": one whose compatibility form holds either
// (the full-width U+FF0F and U+FF3C, the small U+FE68) or one drawn as a slash (the division,
// fraction and big solidus, the set minus, the box-drawing diagonals); the two are not.
bool readsAsSlash(char32_t c);
// Whether the character is a space of any width (U+0020, U+00A0, U+3000, U+2000 to U+200A...).
bool isSpace(char32_t c);
// Whether the UTF-8 text mixes letters of scripts that no one writes together (a Cyrillic "o"
// among Latin letters). Characters common to all scripts (digits, punctuation) and marks
// count for none; Han with kana (Japanese), with Hangul (Korean) or with Bopomofo is one.
bool mixesScripts(std::string_view text);

// The first hidden character of UTF-8 text, and its offset; bytes that are not UTF-8 are
// skipped.
struct Found {
    char32_t character;
    std::size_t offset;
};
std::optional<Found> firstHidden(std::string_view text);
std::optional<Found> firstAtLookalike(std::string_view text);
std::optional<Found> firstFullStopLookalike(std::string_view text);

// Another party's text made fit to stand in a file name of ours (a received file's, a
// recording's), showing what it is: bytes that are not UTF-8 replaced by U+FFFD, controls and
// slashes (both, and the characters drawn as one, U+FF0F) replaced by "_", characters that show
// nothing or turn the text around left out, each run of spaces of any width one space, no
// leading dot (a hidden file) or blank, no trailing blank and no blank before the extension.
// Characters that draw no ink but take room count as spaces: the default-ignorable letters (the
// Hangul fillers) and the letters, marks and symbols whose Unicode name calls them blank, a
// filler or null (the braille blank, the Khitan filler, the null notehead), which no other
// property marks.
// May be empty. The same text comes out of its result again.
std::string safeNamePart(std::string_view text);

// "U+202E", for messages.
std::string codeOf(char32_t c);

} // namespace visible_text
