#pragma once

#include "platform/foundation/VCard.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// A contact as the import and export files carry it: the display name, fields by their field
// name ("firstName", "softphone", "mobile" ...), one value a name, and the groups it is in.
struct ContactRecord {
    std::string displayName;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::string> groups;
    // Values the file gave that the contact had no field left for, as "email x@example.com";
    // read from a file only, so that the import can say what it left out.
    std::vector<std::string> dropped;
    // What of the file's values was cut or refused, and why ("name cut to 1 KB", "photo not an
    // image"); read from a file only, so that the import can say it.
    std::vector<std::string> refused = {};

    // The longest name, value or group a record keeps, in bytes (as the directory keeps its
    // values): a longer one from a file is cut at a character and noted in `refused`.
    static constexpr std::size_t maximumValueBytes = 1024;

    // The value of a field, or nullptr when the record has none.
    const std::string* field(std::string_view name) const;
    // Sets the field when the record has no value of that name yet; a second value goes to
    // "other" when that is still free and is otherwise noted in `dropped`, since a contact
    // holds one value a field. Empty values and values the record already holds are ignored.
    void assignField(std::string_view name, std::string value);
    // Cuts the display name and the groups to maximumValueBytes (values are cut as they are
    // assigned), noting each cut in `refused`.
    void cutNameAndGroups();

    friend bool operator==(const ContactRecord&, const ContactRecord&) = default;
};

// Where and why a file could not be read. The line is 1-based, 0 when it is not known.
struct ContactFileError {
    int line = 0;
    std::string message;

    // "line 7: a quoted field is never closed" (the message alone without a line).
    std::string description() const;
};

using ContactParseResult = std::variant<std::vector<ContactRecord>, ContactFileError>;

namespace contact_files {

// Field names besides the address fields of OVFieldNames.
inline constexpr std::string_view fieldFirstName = "firstName";
inline constexpr std::string_view fieldLastName = "lastName";
inline constexpr std::string_view fieldOrganization = "organization";

// How the store classes a field: "name" for the name parts, "address" for the ten address
// fields, "property" for anything else.
std::string_view roleOfField(std::string_view fieldName);

// A display name for a record that came without one: first and last name, else the
// organisation, else the first address; "" when the record holds nothing.
std::string fallbackDisplayName(const ContactRecord& record);

// Makes a file's bytes UTF-8 text: UTF-16 (with or without a byte-order mark) is converted,
// a UTF-8 byte-order mark dropped, and text in an 8-bit character set converted by the guess
// of text_encoding::undeclaredToUtf8. Refuses NUL characters and damaged UTF-8 (bad bytes
// beside valid multi-byte characters), the error naming the line of the first bad byte.
std::optional<ContactFileError> prepareText(std::string& text);

// CSV after RFC 4180: a header row naming the columns (recognised without regard to case,
// spaces and punctuation, with the usual aliases and the columns the common mail programs
// export, such as "Primary Email", "E-mail 2 Address" or Google's "Phone 1 - Value" with its
// "Phone 1 - Type"), quoted fields with doubled quotes, delimiters and line breaks inside
// quotes, CRLF or LF line ends. `delimiter` is one character; empty picks comma, semicolon or
// tab from the header row. Unknown columns are ignored, blank rows skipped; a row longer than
// the header is an error, except by one trailing empty field.
ContactParseResult parseCSV(std::string text, std::string_view delimiter = {});

// The same reading a slice at a time, for a file of any length: each read looks at no more
// than `bytes` of the text (a row may span reads: a field of many megabytes is read across
// them) and makes no more than `rows` records, so that a pass of the main loop stays short.
// A field is kept up to 64 KB (a contact keeps 1 KB of a value); the rest is looked at, not
// copied. The records and errors are parseCSV's.
class CSVContactReader {
public:
    CSVContactReader(std::string text, std::string_view delimiter = {});
    ~CSVContactReader();
    CSVContactReader(CSVContactReader&&) noexcept;
    CSVContactReader& operator=(CSVContactReader&&) noexcept;

    // Reads on, appending to `records`; the error that ends the reading, if any.
    std::optional<ContactFileError> read(std::vector<ContactRecord>& records, std::size_t rows,
                                         std::size_t bytes);
    // Whether all of the text is read (or the reading failed).
    bool atEnd() const;
    // The share of the text read, from 0 to 1.
    double fractionRead() const;
    // The bytes of the text's preparation (platform::ContactFileText) done so far: the first
    // reads make the text UTF-8, each looking at or converting no more than its `bytes`.
    std::size_t preparedBytes() const;
    // Once the text is UTF-8: the encoding it was read in ("UTF-8", "UTF-16LE", the guess for
    // 8-bit text such as "Windows-1252").
    const std::string& encoding() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
// The header row and one row a contact, comma-separated, CRLF line ends, UTF-8.
std::string writeCSV(const std::vector<ContactRecord>& records);

// vCard 2.1, 3.0 and 4.0, as platform::readVCards reads the cards (folded lines, escapes,
// TYPE parameters in every spelling, quoted-printable values and their CHARSET, 8-bit and
// UTF-16 text); each card that gives a name or a field is a record. A photo is no part of a
// record; one that is not a picture is noted in `refused`. The whole text at once, for the tests
// and the fuzzer only: the import reads a file a few cards at a time (recordOfCard).
ContactParseResult parseVCard(std::string text);
// A card reader's error as a contact file's.
ContactFileError fileErrorOf(platform::VCardError error);
// The record of one card, as parseVCard makes it: nullopt for a card that gives no name and
// no field. For cards read a few at a time with platform::VCardReader.
std::optional<ContactRecord> recordOfCard(const platform::VCardCard& card);
// One vCard 3.0 card, lines folded at 75 octets, CRLF line ends.
std::string writeVCard(const ContactRecord& record);
// A file name for the contact's card: its display name made safe for a file name, or
// "contact" when nothing of it is left, with ".vcf".
std::string vCardFileName(const ContactRecord& record);

} // namespace contact_files
