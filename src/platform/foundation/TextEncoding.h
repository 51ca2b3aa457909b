#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Character boundaries of UTF-8 text: the start of the character containing `index`, and the
// end of the character starting at or containing it (past the end, the text's length).
std::size_t characterStart(std::string_view text, std::size_t index);
std::size_t characterEnd(std::string_view text, std::size_t index);

} // namespace platform

// Turning the bytes of files written elsewhere into UTF-8: conversion from any character set
// iconv knows, and the guesses for text that does not say what it is in.
namespace platform::text_encoding {

// The value of a hexadecimal digit (either case), or -1 when `c` is none.
int hexDigitValue(char c);

// Length of the UTF-8 sequence starting at text[i], or 0 when it is not valid there.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);
// Offset of the first byte that is not UTF-8, if any.
std::optional<std::size_t> firstInvalidUtf8(std::string_view text);
bool isUtf8(std::string_view text);
// Whether text that is not valid UTF-8 is damaged UTF-8 rather than text in an 8-bit character
// set: its valid multi-byte sequences outnumber its bad bytes (8-bit text forms such sequences
// only by chance, and rarely).
bool isDamagedUtf8(std::string_view text);
// The text with each byte that is not UTF-8 replaced by U+FFFD.
std::string repairedUtf8(std::string_view text);
// The longest beginning of `text` of at most `limit` bytes that ends at a whole character.
std::string_view utf8Prefix(std::string_view text, std::size_t limit);
// Cuts UTF-8 text to at most `mostBytes`, at the start of a character; whether it was longer.
bool cutUtf8(std::string& text, std::size_t mostBytes);
// Appends the code point as UTF-8; one past U+10FFFF appends nothing.
void appendUtf8(std::string& out, char32_t codePoint);

// The bytes in `charset` (a name iconv knows, such as "ISO-8859-1", "Windows-1252" or
// "Shift_JIS", in any case) as UTF-8; nullopt when the charset is unknown or the bytes are not
// valid in it.
std::optional<std::string> toUtf8(std::string_view bytes, std::string_view charset);

// The conversion of toUtf8 a slice at a time, for a text of many megabytes that must not hold
// its thread: each step converts at most the given number of bytes more of the same bytes
// (a character cut by the slice's end waits for the next step). What it converts into is
// appended in place, with no buffer the size of the whole text besides it.
class Utf8Conversion {
public:
    enum class Step { More, Done, Failed };

    explicit Utf8Conversion(std::string_view charset);
    ~Utf8Conversion();
    Utf8Conversion(const Utf8Conversion&) = delete;
    Utf8Conversion& operator=(const Utf8Conversion&) = delete;

    // Whether iconv knows the charset; a conversion of an unknown one fails at its first step.
    bool known() const;
    // Converts up to `mostBytes` more of `bytes`: Done once all of them are converted, Failed
    // when they hold a sequence that is not valid in the charset (or end inside one).
    Step step(std::string_view bytes, std::size_t mostBytes);
    // The bytes converted so far, and their text (without the byte-order mark the conversion
    // may keep); the text is the caller's to take once the conversion is done.
    std::size_t converted() const { return converted_; }
    std::string& text() { return text_; }

private:
    void* converter_;
    std::size_t converted_ = 0;
    std::string text_;
    bool markLookedFor_ = false;
    bool failed_ = false;
};

// "UTF-16LE" or "UTF-16BE" for text that is UTF-16 by its byte-order mark or, without one, by
// its zero bytes; "" otherwise. The mark itself is left for the conversion to drop.
std::string_view utf16Encoding(std::string_view bytes);

// The guess for text in an 8-bit character set that does not say which, made over all of the
// text, a slice at a time if need be. Shift_JIS when the text reads as Japanese: every byte
// above ASCII begins a valid double-byte character (half-width katakana excluded, which Latin
// capitals misread would give), most of those characters have a second byte above ASCII, and
// more of its words are made of such characters alone than hold ASCII letters beside them (the
// accented letters of a Latin name may pair up as well, "Concei\xE7\xE3o", but inside a word of
// ASCII letters). Otherwise a Western set: Windows-1252, the set of the programs that write
// such files, for text that uses its own characters (curly quotes, the euro sign), and
// ISO-8859-1 for text that uses none of them or a byte Windows-1252 leaves undefined.
class EightBitGuess {
public:
    // Looks at the bytes from `from` to `to` (a double-byte character begun before `to` is
    // looked at whole); where it stopped.
    std::size_t look(std::string_view bytes, std::size_t from, std::size_t to);
    // Once all of the text is looked at: the character set to read it by, and the Western one
    // for text the guess cannot read after all (a character Shift_JIS does not define).
    std::string_view charset() const;
    std::string_view western() const;

private:
    void endWord();

    bool shiftJisFits_ = true;
    std::size_t doubles_ = 0;
    std::size_t highTrails_ = 0;
    // Words of double-byte characters alone, and words that hold ASCII letters beside them.
    std::size_t doubleWords_ = 0;
    std::size_t mixedWords_ = 0;
    bool wordHasLetters_ = false;
    bool wordHasDoubles_ = false;
    // Whether the text holds bytes 0x80-0x9F, and one of them Windows-1252 leaves undefined.
    bool windowsBytes_ = false;
    bool windowsUndefined_ = false;
};

// Text in an 8-bit character set that does not say which, as UTF-8, read by the guess of
// EightBitGuess.
std::string undeclaredToUtf8(std::string_view bytes);

// Whether the charset name means UTF-8 (or its ASCII subset).
bool isUtf8Name(std::string_view charset);

} // namespace platform::text_encoding
