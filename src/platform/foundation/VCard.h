#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// Where and why a card's text could not be read. The line is 1-based, 0 when it is not known.
struct VCardError {
    int line = 0;
    std::string message;

    // "line 7: a card begins before the one on line 2 has ended" (the message alone without a
    // line).
    std::string description() const;
};

// One property of a card as the card gives it.
struct VCardProperty {
    // Upper case, without its group ("item1.TEL" is "TEL").
    std::string name;
    // Lower-case parameter names and values; a bare parameter (vCard 2.1 "TEL;CELL") is a TYPE.
    std::map<std::string, std::vector<std::string>> parameters;
    // The value as UTF-8 text, quoted-printable and the character set undone; the escapes of
    // the value ("\,", "\;", "\n") are kept, since structured values split at them.
    std::string value;

    bool hasParameter(std::string_view key, std::string_view parameterValue) const;
    // The TYPE values, lower case, in the card's order.
    std::vector<std::string> types() const;
};

// A card: the line of its BEGIN:VCARD and the properties read of it, in the card's order.
struct VCardCard {
    int line = 0;
    std::vector<VCardProperty> properties;
};

using VCardReadResult = std::variant<std::vector<VCardCard>, VCardError>;

// The product's own properties: the exact softphone address, and a value without a place of
// its own.
inline constexpr std::string_view VCardSoftphoneProperty = "X-LUMIQ-SOFTPHONE";
inline constexpr std::string_view VCardOtherProperty = "X-LUMIQ-OTHER";
// The contact's picture, kept by the readers as the card gives it.
inline constexpr std::string_view VCardPhotoProperty = "PHOTO";

// Whether a property is one a contact is made of (names, numbers, addresses, groups); these
// are the properties readVCards keeps.
bool isVCardContactProperty(std::string_view name);

// The byte-level work every reader of contact text does before lines: UTF-16 (with or without
// a byte-order mark) is converted, a UTF-8 byte-order mark dropped and NUL characters refused.
std::optional<VCardError> prepareVCardBytes(std::string& text);
// The 1-based line of a byte offset: lines end in "\n" in text that has any, else in "\r".
int lineOfTextOffset(std::string_view text, std::size_t offset);

// A contacts file's bytes made ready for its lines to be read, a slice at a time, so that a
// file of many megabytes never holds its thread long: the work of prepareVCardBytes, then for
// a vCard file the character set its values are read by where they do not say (the first one
// a property declares, UTF-8, or for text in an 8-bit character set the guess of
// text_encoding::EightBitGuess made over the whole text), for any other the whole text made
// UTF-8 (text in an 8-bit character set converted by that guess, damaged UTF-8, with bad bytes
// beside valid multi-byte characters, refused).
class ContactFileText {
public:
    enum class Goal { VCard, Utf8 };

    ContactFileText(std::string bytes, Goal goal);
    ~ContactFileText();
    ContactFileText(ContactFileText&&) noexcept;
    ContactFileText& operator=(ContactFileText&&) noexcept;

    // Does the next part of the work, looking at or converting about `mostBytes` bytes (a
    // character set named in the text counts as 256 bytes); the error that ends it, if any.
    std::optional<VCardError> step(std::size_t mostBytes);
    bool ready() const;
    // Once ready: the text, where its first line starts (past a UTF-8 byte-order mark), the
    // vCard character set, and whether its lines end in "\n" (else in "\r").
    std::string& text();
    std::size_t start() const;
    const std::string& charset() const;
    // Whether that character set is the guess (else declared, or UTF-8).
    bool charsetGuessed() const;
    // The encoding the file's text was read in, for the user to see: "UTF-8", "UTF-16LE" or
    // "UTF-16BE", the character set the first property declares, or the guess ("Windows-1252").
    const std::string& encoding() const;
    bool hasLineFeeds() const;
    // The bytes looked at or converted so far, over all the steps.
    std::size_t worked() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// vCard 2.1, 3.0 and 4.0: one or more cards, folded lines, the soft line breaks of
// quoted-printable values, parameters in every spelling, quoted-printable values and their
// CHARSET. A text in an 8-bit character set is read by the charset it declares, else by one
// guess for the whole file (text_encoding::EightBitGuess); a value that declares its own
// CHARSET is read by that. Only the contact properties are kept and need to be text,
// and the photo, whose value stays as the card gives it: anything else between BEGIN:VCARD
// and END:VCARD is skipped, whatever bytes it holds.
VCardReadResult readVCards(std::string text);

// The same reading a few cards at a time, for a reader that must not hold its thread long (a
// long file read across passes of the main loop).
class VCardReader {
public:
    explicit VCardReader(std::string text);

    // Reads on until `mostCards` more cards are appended to `cards` or the text ends. An error
    // ends the reading; the cards appended before it are the file's first ones. Until the text
    // is ready (ContactFileText), a read does a step of that work of `mostPreparedBytes` and
    // appends no card.
    std::optional<VCardError> read(std::vector<VCardCard>& cards, std::size_t mostCards,
                                   std::size_t mostPreparedBytes);
    // The bytes of the text's preparation done so far (ContactFileText::worked).
    std::size_t preparedBytes() const;
    bool atEnd() const { return done_; }
    // How much of the text is read, from 0 to 1.
    double fractionRead() const;
    // Once the text is ready: the encoding it was read in (ContactFileText::encoding).
    const std::string& encoding() const { return encoding_; }

private:
    struct LogicalLine {
        int line = 0;
        std::string text;
        // Where each folded piece starts in `text`, and its physical line.
        std::vector<std::pair<std::size_t, int>> pieces;

        int lineAt(std::size_t offset) const;
    };
    // The physical line at `at`, which moves past its end.
    std::optional<std::string_view> physicalLine(std::size_t& at) const;
    std::optional<LogicalLine> logicalLine();

    std::optional<ContactFileText> preparation_;
    std::size_t prepared_ = 0;
    // Whether a line of the text holds more than blanks.
    bool sawText_ = false;
    std::string text_;
    std::optional<VCardError> error_;
    std::string charset_;
    bool charsetGuessed_ = false;
    std::string encoding_;
    char lineEnd_ = '\n';
    std::size_t position_ = 0;
    int lineNumber_ = 0;
    std::optional<VCardCard> card_;
    bool done_ = false;
};

// Splits a value at unescaped separators and undoes the escapes of each part: "\n" and "\N"
// are line breaks, "\\", "\,", "\;" and "\:" the character itself. A separator of 0 splits
// nothing.
std::vector<std::string> splitVCardValue(std::string_view value, char separator);
// The value with its escapes undone.
std::string unescapedVCardValue(std::string_view value);

} // namespace platform
