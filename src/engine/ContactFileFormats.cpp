/*
 * Converts contact records to and from CSV and vCard 3.0 text. CSV reading runs through
 * CSVContactReader, whose State first makes the bytes UTF-8 one slice per read, then picks the
 * delimiter, splits rows after RFC 4180 and maps each header title to a ColumnTarget, by its exact
 * key or by its words; every later row becomes a ContactRecord through assignField. vCard reading
 * hands each parsed card's properties to applyProperty. Both readers fall back to
 * fallbackDisplayName and cut values to the record's limit, and the writers' columns and
 * properties are among those the readers map back.
 */
#include "engine/ContactFileFormats.h"

#include "engine/OVConstants.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/VCard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace {

using contact_files::fieldFirstName;
using contact_files::fieldLastName;
using contact_files::fieldOrganization;

// The fields roleOfField calls addresses; assignField lets a second, different value of one of
// them go to the other-address field instead of dropping it.
constexpr std::array<std::string_view, 10> kAddressFields = {
    OVFieldNames::fieldSoftphone, OVFieldNames::fieldJidAddr,   OVFieldNames::fieldHomeNum,
    OVFieldNames::fieldWorkNum,   OVFieldNames::fieldMobileNum, OVFieldNames::fieldEmailAddr,
    OVFieldNames::fieldFaxNum,    OVFieldNames::fieldPagerNum,  OVFieldNames::fieldWebAddr,
    OVFieldNames::fieldOtherAddr};

using platform::equalsIgnoringCase;
using platform::lowercase;
using platform::splitVCardValue;
using platform::startsWithIgnoringCase;

// Passes only space and tab as the characters to trim, so a line break kept inside a quoted CSV
// value is not one of them.
std::string trimmed(std::string_view text) {
    return platform::trimmedWhitespace(text, " \t");
}
using platform::unescapedVCardValue;
using platform::VCardProperty;
using platform::text_encoding::firstInvalidUtf8;
using platform::text_encoding::utf8SequenceLength;

// ---- CSV ------------------------------------------------------------------------------------

// What a CSV column holds: a field, the display name or the groups.
// Google's "Phone 1 - Value" takes its field from "Phone 1 - Type" of the same row; both carry
// the number 1 as `pair`.
struct ColumnTarget {
    // A typedPhone column takes its field from the phoneType column with the same pair number in
    // the same row; phoneType columns are read only for that and never stored.
    enum class Kind { displayName, field, groups, typedPhone, phoneType } kind = Kind::field;
    std::string_view field;
    // 0 for every kind but typedPhone and phoneType.
    int pair = 0;
};

constexpr std::string_view kDisplayNameColumn = "Display Name";
constexpr std::string_view kGroupsColumn = "Groups";

// The columns written, in order, with the field each holds.
const std::vector<std::pair<std::string_view, std::string_view>>& csvFieldColumns() {
    // Besides fixing the written order, each title and each field name here is also accepted as a
    // header name by columnTarget.
    static const std::vector<std::pair<std::string_view, std::string_view>> columns = {
        {"First Name", fieldFirstName},
        {"Last Name", fieldLastName},
        {"Organization", fieldOrganization},
        {"Softphone", OVFieldNames::fieldSoftphone},
        {"IM Address", OVFieldNames::fieldJidAddr},
        {"Work Phone", OVFieldNames::fieldWorkNum},
        {"Home Phone", OVFieldNames::fieldHomeNum},
        {"Mobile Phone", OVFieldNames::fieldMobileNum},
        {"Fax", OVFieldNames::fieldFaxNum},
        {"Pager", OVFieldNames::fieldPagerNum},
        {"Email", OVFieldNames::fieldEmailAddr},
        {"Web Page", OVFieldNames::fieldWebAddr},
        {"Other", OVFieldNames::fieldOtherAddr},
    };
    return columns;
}

// A header's name reduced to lower-case letters and digits, so that "E-mail Address",
// "email_address" and "EmailAddress" meet.
std::string columnKey(std::string_view header) {
    // Bytes of 0x80 and above are kept as they are, so a title in another script still gives a key
    // instead of an empty one; spaces and punctuation drop out.
    std::string key;
    for (char c : header) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) {
            key.push_back(static_cast<char>(std::tolower(u)));
        } else if (u >= 0x80) {
            key.push_back(c);
        }
    }
    return key;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The number field for a phone of the given kind ("Work Fax", "* Mobile", "Business Phone 2"),
// from its words.
std::string_view phoneFieldOfKind(std::string_view kind) {
    // The words are tested in this order and the first match wins: "Work Fax" gives the fax field
    // because fax is tested before work, and a kind with none of the words, an empty one included,
    // gives the other-address field.
    const std::string key = columnKey(kind);
    if (contains(key, "fax")) {
        return OVFieldNames::fieldFaxNum;
    }
    if (contains(key, "pager")) {
        return OVFieldNames::fieldPagerNum;
    }
    if (contains(key, "mobile") || contains(key, "cell")) {
        return OVFieldNames::fieldMobileNum;
    }
    if (contains(key, "business") || contains(key, "work")) {
        return OVFieldNames::fieldWorkNum;
    }
    if (contains(key, "home")) {
        return OVFieldNames::fieldHomeNum;
    }
    return OVFieldNames::fieldOtherAddr;
}

// Google's numbered columns: "Phone 3 - Value" gives 3 for the prefix "phone" and suffix
// "value"; 0 when the key is not of that form.
int numberedColumn(std::string_view key, std::string_view prefix, std::string_view suffix) {
    // At least one character must lie between prefix and suffix, so "phonevalue" gives 0.
    if (key.size() <= prefix.size() + suffix.size() || key.substr(0, prefix.size()) != prefix ||
        !endsWith(key, suffix)) {
        return 0;
    }
    const auto digits = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
    int number = 0;
    for (char c : digits) {
        // A non-digit, or a number already above 1000, gives 0 so a long run of digits cannot
        // overflow; "phone0value" also gives 0, which callers take as no match.
        if (c < '0' || c > '9' || number > 1000) {
            return 0;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

// A column the exact names do not know, by its words: the e-mail, phone, web and chat columns
// of the mail programs' exports ("Primary Email", "E-mail 2 Address", "Business Phone 2",
// "Mobile Number", "Website Home Page", "IM Jabber"). Columns that give a value's kind or
// label, not the value, are left out.
std::optional<ColumnTarget> columnByWords(const std::string& key) {
    using Kind = ColumnTarget::Kind;
    // Numbered phone columns are tested before the filter below, which would otherwise reject
    // "phone1type" for ending in "type".
    if (const int pair = numberedColumn(key, "phone", "value")) {
        return ColumnTarget{Kind::typedPhone, {}, pair};
    }
    if (const int pair = numberedColumn(key, "phone", "type")) {
        return ColumnTarget{Kind::phoneType, {}, pair};
    }
    // Keys ending in type, label or rel, or holding displayname anywhere, describe a value instead
    // of holding one: "email1type" is left out instead of being read as an e-mail.
    for (std::string_view notAValue : {"type", "label", "rel", "displayname"}) {
        if (endsWith(key, notAValue) || (notAValue == "displayname" && contains(key, notAValue))) {
            return std::nullopt;
        }
    }
    // The e-mail test comes first, so a key holding both mail and phone goes to the e-mail field.
    if (contains(key, "email") || contains(key, "mail")) {
        return ColumnTarget{Kind::field, OVFieldNames::fieldEmailAddr};
    }
    // phoneFieldOfKind then chooses the number field by the other words: "businessphone2" gives
    // the work number, "phone" alone the other address.
    if (contains(key, "phone") || contains(key, "fax") || contains(key, "pager") ||
        contains(key, "mobile")) {
        return ColumnTarget{Kind::field, phoneFieldOfKind(key)};
    }
    if (contains(key, "website") || contains(key, "webpage") || contains(key, "homepage")) {
        return ColumnTarget{Kind::field, OVFieldNames::fieldWebAddr};
    }
    if (contains(key, "jabber") || contains(key, "xmpp")) {
        return ColumnTarget{Kind::field, OVFieldNames::fieldJidAddr};
    }
    return std::nullopt;
}

std::optional<ColumnTarget> columnTarget(std::string_view header) {
    using Kind = ColumnTarget::Kind;
    // Built once on the first call. emplace keeps the first target added for a key, so the
    // display-name and groups names, then the written columns, win over later aliases that reduce
    // to the same key.
    static const std::map<std::string, ColumnTarget> targets = [] {
        std::map<std::string, ColumnTarget> map;
        const auto add = [&](std::initializer_list<std::string_view> names, ColumnTarget target) {
            for (auto name : names) {
                map.emplace(columnKey(name), target);
            }
        };
        add({kDisplayNameColumn, "Name", "Full Name", "FN"}, {Kind::displayName, {}});
        add({kGroupsColumn, "Group", "Categories", "Group Membership"}, {Kind::groups, {}});
        for (const auto& [title, field] : csvFieldColumns()) {
            // Both the title and the raw field name are keys, so a header that uses the field
            // names themselves is read too.
            add({title, field}, {Kind::field, field});
        }
        add({"Given Name"}, {Kind::field, fieldFirstName});
        add({"Surname", "Family Name"}, {Kind::field, fieldLastName});
        add({"Organisation", "Company", "Organization 1 - Name"}, {Kind::field, fieldOrganization});
        add({"SIP", "SIP Address", "SIP URI"}, {Kind::field, OVFieldNames::fieldSoftphone});
        add({"JID", "Jabber", "XMPP", "IM"}, {Kind::field, OVFieldNames::fieldJidAddr});
        add({"Business Phone", "Work"}, {Kind::field, OVFieldNames::fieldWorkNum});
        add({"Home"}, {Kind::field, OVFieldNames::fieldHomeNum});
        add({"Mobile", "Cell", "Cell Phone"}, {Kind::field, OVFieldNames::fieldMobileNum});
        add({"Fax Number", "Business Fax", "Home Fax"}, {Kind::field, OVFieldNames::fieldFaxNum});
        add({"E-mail", "E-mail Address", "Email Address", "Mail"},
            {Kind::field, OVFieldNames::fieldEmailAddr});
        add({"Web", "Website", "URL"}, {Kind::field, OVFieldNames::fieldWebAddr});
        add({"Other Phone"}, {Kind::field, OVFieldNames::fieldOtherAddr});
        return map;
    }();
    // Exact names win; only keys missing from the table go to the word rules.
    const std::string key = columnKey(header);
    if (auto found = targets.find(key); found != targets.end()) {
        return found->second;
    }
    return columnByWords(key);
}

// line is the file line the row began on, used in error messages.
struct CSVRow {
    int line = 0;
    std::vector<std::string> fields;
};

// The delimiter of the header row: the one of comma, semicolon and tab that occurs most often
// outside quotes (comma when none does).
// The delimiter the header row uses most, judged by its first 64 KB.
char sniffDelimiter(std::string_view text) {
    // Only the first line is counted: the scan stops at the first line break outside quotes, and a
    // quote toggles the quoted state so delimiters inside quoted titles do not count. A tie
    // between semicolon and tab goes to the semicolon: "a;b\tc" has one of each and no comma, and
    // gives ';'.
    std::size_t comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (char c : text.substr(0, 64 * 1024)) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == '\n' || c == '\r')) {
            break;
        } else if (!quoted) {
            comma += c == ',';
            semicolon += c == ';';
            tab += c == '\t';
        }
    }
    if (semicolon > comma && semicolon >= tab) {
        return ';';
    }
    if (tab > comma && tab > semicolon) {
        return '\t';
    }
    return ',';
}

// Groups in one CSV cell: names separated by ";", a ";" or "\" inside a name escaped by "\".
std::string joinGroups(const std::vector<std::string>& groups) {
    // splitGroups with ';' reverses this: the names "a;b" and "c" become a\;b;c, which reads back
    // as the same two names.
    std::string joined;
    for (const auto& group : groups) {
        if (!joined.empty()) {
            joined.push_back(';');
        }
        for (char c : group) {
            if (c == ';' || c == '\\') {
                joined.push_back('\\');
            }
            joined.push_back(c);
        }
    }
    return joined;
}

// Names are trimmed, empty ones dropped and repeats kept once, in first-seen order; a backslash as
// the last byte is kept as a character, since the escape needs a byte after it.
std::vector<std::string> splitGroups(std::string_view text, char separator) {
    std::vector<std::string> groups;
    std::string current;
    const auto flush = [&] {
        auto name = trimmed(current);
        if (!name.empty() && std::find(groups.begin(), groups.end(), name) == groups.end()) {
            groups.push_back(std::move(name));
        }
        current.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            current.push_back(text[++i]);
        } else if (text[i] == separator) {
            flush();
        } else {
            current.push_back(text[i]);
        }
    }
    flush();
    return groups;
}

// Google's exports put several values of one column into a cell, separated by " ::: ".
constexpr std::string_view kGoogleSeparator = " ::: ";

// A cell without the separator comes back whole and untrimmed, even when empty; otherwise the
// parts are trimmed and empty ones dropped, so "a ::: b" gives {"a", "b"}.
std::vector<std::string> splitGoogleValues(std::string_view text) {
    if (text.find(kGoogleSeparator) == std::string_view::npos) {
        return {std::string(text)};
    }
    std::vector<std::string> values;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(kGoogleSeparator, start);
        auto value = trimmed(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (!value.empty()) {
            values.push_back(std::move(value));
        }
        if (at == std::string_view::npos) {
            return values;
        }
        start = at + kGoogleSeparator.size();
    }
}

// Google's "Group Membership": its own groups are marked "* " ("* My Contacts").
std::vector<std::string> splitGoogleGroups(std::string_view text) {
    auto groups = splitGoogleValues(text);
    for (auto& group : groups) {
        // The marker is stripped only at the start of a value, and what follows is trimmed again.
        if (group.rfind("* ", 0) == 0) {
            group = trimmed(std::string_view(group).substr(2));
        }
    }
    return groups;
}

std::string csvQuoted(std::string_view value) {
    // Quotes any value holding a comma, semicolon or tab (every delimiter the reader may sniff), a
    // quote or a line break, or with a space at either end; inner quotes are doubled, so ab"c
    // becomes "ab""c".
    const bool needsQuotes = value.find_first_of(",\"\r\n;\t") != std::string_view::npos ||
                             (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needsQuotes) {
        return std::string(value);
    }
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') {
            quoted.push_back('"');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// ---- vCard ----------------------------------------------------------------------------------

std::string escaped(std::string_view value) {
    // Backslash, comma, semicolon and newline are escaped as vCard text needs them; carriage
    // returns are dropped, so a CRLF inside a value becomes one \n.
    std::string result;
    for (char c : value) {
        switch (c) {
        case '\\':
            result += "\\\\";
            break;
        case ',':
            result += "\\,";
            break;
        case ';':
            result += "\\;";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            break;
        default:
            result.push_back(c);
        }
    }
    return result;
}

// Folds a content line at 75 octets, never inside a UTF-8 sequence; each continuation line
// starts with a space.
void appendFolded(std::string& out, std::string_view line) {
    // After a break, used starts at 1 because the leading space counts toward the 75 octets. A
    // length of 0 from utf8SequenceLength is taken as one byte so the loop always advances.
    constexpr std::size_t limit = 75;
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t length = utf8SequenceLength(line, i);
        if (length == 0) {
            length = 1;
        }
        if (used + length > limit) {
            out += "\r\n ";
            used = 1;
        }
        out.append(line.substr(i, length));
        used += length;
        i += length;
    }
    out += "\r\n";
}

// The field a TEL property goes to, from its types.
std::string_view telephoneField(const VCardProperty& property) {
    // The types are tested in this order and the first match wins: TYPE=WORK,FAX goes to the fax
    // field, and a TEL with none of these types goes to the other-address field.
    const auto is = [&](std::string_view type) { return property.hasParameter("type", type); };
    if (is("fax")) {
        return OVFieldNames::fieldFaxNum;
    }
    if (is("pager")) {
        return OVFieldNames::fieldPagerNum;
    }
    if (is("cell") || is("mobile") || is("iphone")) {
        return OVFieldNames::fieldMobileNum;
    }
    if (is("work")) {
        return OVFieldNames::fieldWorkNum;
    }
    if (is("home")) {
        return OVFieldNames::fieldHomeNum;
    }
    return OVFieldNames::fieldOtherAddr;
}

// Adds one property of a card, its value decoded, to the record being built.
void applyProperty(const VCardProperty& property, const std::string& value, ContactRecord& record,
                   bool& haveFN) {
    // Properties not named here are ignored. N, ORG and CATEGORIES are split with splitVCardValue
    // on the raw value; the others are unescaped whole.
    const auto& name = property.name;
    if (name == "FN") {
        record.displayName = unescapedVCardValue(value);
        haveFN = true;
    } else if (name == "N") {
        auto parts = splitVCardValue(value, ';');
        // Padding to two parts lets a bare "N:Smith" set the last name while the empty first name
        // is skipped by assignField.
        parts.resize(std::max<std::size_t>(parts.size(), 2));
        record.assignField(fieldLastName, parts[0]);
        record.assignField(fieldFirstName, parts[1]);
    } else if (name == "ORG") {
        // Only the first component is kept; units after a ';' are ignored.
        record.assignField(fieldOrganization, splitVCardValue(value, ';').front());
    } else if (name == "TEL") {
        auto number = trimmed(unescapedVCardValue(value));
        if (startsWithIgnoringCase(number, "tel:")) {
            number = number.substr(4);
        }
        record.assignField(telephoneField(property), std::move(number));
    } else if (name == "EMAIL") {
        auto address = trimmed(unescapedVCardValue(value));
        if (startsWithIgnoringCase(address, "mailto:")) {
            address = address.substr(7);
        }
        record.assignField(OVFieldNames::fieldEmailAddr, std::move(address));
    } else if (name == "IMPP") {
        auto address = unescapedVCardValue(value);
        if (startsWithIgnoringCase(address, "xmpp:")) {
            record.assignField(OVFieldNames::fieldJidAddr, address.substr(5));
        } else if (startsWithIgnoringCase(address, "sip:") ||
                   startsWithIgnoringCase(address, "sips:")) {
            // A sip or sips IMPP fills the softphone field only while it is still empty.
            if (!record.field(OVFieldNames::fieldSoftphone)) {
                record.assignField(OVFieldNames::fieldSoftphone, std::move(address));
            }
        } else {
            record.assignField(OVFieldNames::fieldOtherAddr, std::move(address));
        }
    } else if (name == "X-JABBER") {
        record.assignField(OVFieldNames::fieldJidAddr, unescapedVCardValue(value));
    } else if (name == platform::VCardSoftphoneProperty || name == "X-SIP") {
        // The softphone address written by us is exact; it replaces an IMPP form read before.
        std::erase_if(record.fields,
                      [](const auto& f) { return f.first == OVFieldNames::fieldSoftphone; });
        record.assignField(OVFieldNames::fieldSoftphone, unescapedVCardValue(value));
    } else if (name == platform::VCardOtherProperty) {
        record.assignField(OVFieldNames::fieldOtherAddr, unescapedVCardValue(value));
    } else if (name == "URL") {
        record.assignField(OVFieldNames::fieldWebAddr, unescapedVCardValue(value));
    } else if (name == "CATEGORIES") {
        // Groups are trimmed and kept once each across every CATEGORIES line of the card.
        for (auto& group : splitVCardValue(value, ',')) {
            auto trimmedGroup = trimmed(group);
            if (!trimmedGroup.empty() && std::find(record.groups.begin(), record.groups.end(),
                                                   trimmedGroup) == record.groups.end()) {
                record.groups.push_back(std::move(trimmedGroup));
            }
        }
    }
}

// The bytes that base64 text begins with, up to `most` of them; nullopt when the text holds
// anything but the base64 alphabet, padding and blanks.
std::optional<std::string> leadingBase64Bytes(std::string_view text, std::size_t most) {
    // Both the standard and the URL-safe alphabet are accepted: '+' or '-' for 62, '/' or '_' for
    // 63.
    const auto sextet = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') {
            return c - 'A';
        }
        if (c >= 'a' && c <= 'z') {
            return c - 'a' + 26;
        }
        if (c >= '0' && c <= '9') {
            return c - '0' + 52;
        }
        return c == '+' || c == '-' ? 62 : c == '/' || c == '_' ? 63 : -1;
    };
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        // Padding and blanks are skipped wherever they stand, not only at the end.
        if (c == '=' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        const int value = sextet(c);
        if (value < 0) {
            return std::nullopt;
        }
        // Once `most` bytes are decoded, nothing more is decoded, but the rest is still scanned,
        // so a foreign character anywhere still gives nullopt.
        if (bytes.size() >= most) {
            continue;
        }
        // bits only grows to the left; only the 8 bits just above count are taken, so older bits
        // that fall off the top do not matter. Four characters give 24 bits and emit a byte after
        // the second, third and fourth.
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

// Whether the bytes begin as a PNG, JPEG, GIF, BMP, TIFF, WebP, HEIF or AVIF file does.
bool beginsAsPicture(std::string_view bytes) {
    const auto starts = [&](std::string_view prefix, std::size_t at = 0) {
        return bytes.size() >= at + prefix.size() && bytes.substr(at, prefix.size()) == prefix;
    };
    using namespace std::string_view_literals;
    // mayBePicture passes at most 16 decoded bytes, which covers every check here; the deepest,
    // the WebP tag at offset 8, needs 12.
    return starts("\x89PNG\r\n\x1a\n"sv) || starts("\xFF\xD8\xFF"sv) || starts("GIF87a"sv) ||
           starts("GIF89a"sv) || starts("BM"sv) || starts("II*\0"sv) || starts("MM\0*"sv) ||
           (starts("RIFF"sv) && starts("WEBP"sv, 8)) || starts("ftyp"sv, 4);
}

// Whether a photo, as its card gives it, may be a picture: base64 (ENCODING=b or BASE64, or a
// "data:image/...;base64," address) that begins as a picture file does. A link elsewhere is
// never fetched, and may be one.
bool mayBePicture(const VCardProperty& photo) {
    // Leading spaces and tabs are skipped before any check.
    std::string_view value = photo.value;
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    constexpr std::size_t kSignature = 16;
    if (startsWithIgnoringCase(value, "data:")) {
        const auto comma = value.find(',');
        // The head is compared in lower case, so DATA:IMAGE/PNG;BASE64 passes; a data address of
        // another media type or without base64 is refused.
        const std::string head = lowercase(value.substr(0, comma));
        if (comma == std::string_view::npos || !head.starts_with("data:image/") ||
            head.find(";base64") == std::string::npos) {
            return false;
        }
        const auto bytes = leadingBase64Bytes(value.substr(comma + 1), kSignature);
        return bytes && beginsAsPicture(*bytes);
    }
    if (photo.hasParameter("encoding", "b") || photo.hasParameter("encoding", "base64") ||
        photo.hasParameter("type", "base64")) {
        const auto bytes = leadingBase64Bytes(value, kSignature);
        return bytes && beginsAsPicture(*bytes);
    }
    // A value that begins with letters and a colon counts as a link and is accepted unchecked; any
    // other value must itself begin as a picture file, as raw bytes.
    const auto colon = value.find(':');
    const bool link =
        colon != std::string_view::npos && colon > 0 &&
        std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(colon),
                    [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    return link || beginsAsPicture(value);
}

} // namespace

// Linear search giving the first value stored under the name, or null; the pointer stays valid
// only until fields changes.
const std::string* ContactRecord::field(std::string_view name) const {
    for (const auto& [fieldName, value] : fields) {
        if (fieldName == name) {
            return &value;
        }
    }
    return nullptr;
}

namespace {

// Cuts the value to the record's limit, noting what was cut.
void cutToLimit(std::string& value, std::string_view what, std::vector<std::string>& refused) {
    // A note such as "name cut to 1 KB" is added only when cutUtf8 reports that it cut.
    if (platform::text_encoding::cutUtf8(value, ContactRecord::maximumValueBytes)) {
        refused.push_back(std::string(what) + " cut to 1 KB");
    }
}

} // namespace

// Field values are cut as assignField stores them; the name and groups are set directly, so this
// must run once they are final.
void ContactRecord::cutNameAndGroups() {
    cutToLimit(displayName, "name", refused);
    for (auto& group : groups) {
        cutToLimit(group, "group", refused);
    }
}

// Empty values are ignored. A further value for a field is kept only when it differs and the field
// is an address; it then goes to the other-address field while that is free, otherwise it is
// listed in dropped as "name value". Two different work numbers: the second becomes the other
// address, and a third is dropped.
void ContactRecord::assignField(std::string_view name, std::string value) {
    if (value.empty()) {
        return;
    }
    cutToLimit(value, name, refused);
    const auto* present = field(name);
    if (!present) {
        fields.emplace_back(std::string(name), std::move(value));
        return;
    }
    const bool address = contact_files::roleOfField(name) == std::string_view("address");
    const auto* other = field(OVFieldNames::fieldOtherAddr);
    // The value is compared after cutting; a repeat of the stored value, or of the other-address
    // value for an address, is ignored without a note.
    if (*present == value || (address && other && *other == value)) {
        return;
    }
    if (address && !other) {
        fields.emplace_back(std::string(OVFieldNames::fieldOtherAddr), std::move(value));
    } else {
        dropped.push_back(std::string(name) + " " + value);
    }
}

std::string ContactFileError::description() const {
    return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

namespace contact_files {

// First and last name give "name", the ten fields of kAddressFields "address", and anything else,
// organization included, "property".
std::string_view roleOfField(std::string_view fieldName) {
    if (fieldName == fieldFirstName || fieldName == fieldLastName) {
        return "name";
    }
    if (std::find(kAddressFields.begin(), kAddressFields.end(), fieldName) !=
        kAddressFields.end()) {
        return "address";
    }
    return "property";
}

// Tries, in order, first and last name joined by a space, then the organization, then the first
// non-empty address in the record's field order; "" when none is there. A record with only the
// last name Smith gives "Smith".
std::string fallbackDisplayName(const ContactRecord& record) {
    std::string name;
    for (auto part : {fieldFirstName, fieldLastName}) {
        if (const auto* value = record.field(part); value && !value->empty()) {
            name += (name.empty() ? "" : " ") + *value;
        }
    }
    if (!name.empty()) {
        return name;
    }
    if (const auto* organization = record.field(fieldOrganization)) {
        return *organization;
    }
    for (const auto& [fieldName, value] : record.fields) {
        if (roleOfField(fieldName) == std::string_view("address") && !value.empty()) {
            return value;
        }
    }
    return {};
}

// Invalid UTF-8 is an error, at the line of the first bad byte, only when isDamagedUtf8 says so;
// otherwise the text is converted from an undeclared encoding.
std::optional<ContactFileError> prepareText(std::string& text) {
    if (auto error = platform::prepareVCardBytes(text)) {
        return fileErrorOf(std::move(*error));
    }
    if (const auto bad = firstInvalidUtf8(text)) {
        if (platform::text_encoding::isDamagedUtf8(text)) {
            return ContactFileError{platform::lineOfTextOffset(text, *bad),
                                    "the text is not valid UTF-8"};
        }
        text = platform::text_encoding::undeclaredToUtf8(text);
    }
    return std::nullopt;
}

namespace {

// The longest field a CSV reading keeps, in bytes: a contact keeps 1 KB of a value, so what
// lies beyond is looked at, not copied.
constexpr std::size_t kLongestCSVField = 64 * 1024;

} // namespace

// The splitting after RFC 4180, between reads. Quoted fields may hold delimiters, doubled
// quotes and line breaks; a quote in an unquoted field or text after a closing quote is an
// error, so that a damaged file is reported instead of read into shifted columns.
struct CSVContactReader::State {
    // The bytes made UTF-8 text a slice a read, before the first row is read.
    std::optional<platform::ContactFileText> preparation;
    // Kept after preparation is reset, so preparedBytes still reports the work done.
    std::size_t prepared = 0;
    std::string encoding;
    // Empty means the delimiter is sniffed; otherwise only its first character is used.
    std::string givenDelimiter;
    std::string text;
    // Offset of the next byte to split, set from the preparation's start once the text is ready.
    std::size_t at = 0;
    // Chosen once, on the read that finishes preparation.
    char delimiter = ',';
    // Once set, every later read returns it.
    std::optional<ContactFileError> error;
    bool ended = false;
    // The header's columns, once its row is read.
    bool haveHeader = false;
    // Later rows may have fewer fields than this, the missing cells simply absent, but not more.
    std::size_t headerFields = 0;
    std::vector<std::optional<ColumnTarget>> columns;
    // The row being read.
    CSVRow row;
    std::string field;
    int line = 1;
    bool quoted = false;       // inside a quoted field
    bool wasQuoted = false;    // the field being read was quoted and is closed
    bool fieldStarted = false; // anything of this field has been read
    // The line where the open quoted field began, for the unclosed-quote error.
    int quoteLine = 0;

    void keep(char c) {
        // Bytes past the limit are dropped while the field is still parsed to its end, so the
        // row's columns stay aligned.
        if (field.size() < kLongestCSVField) {
            field.push_back(c);
        }
    }
    void endField() {
        row.fields.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
        fieldStarted = false;
    }
    // Ends the row: a record made when it is one, the header taken when it is the first;
    // false when it ends the reading with an error.
    bool endRow(std::vector<ContactRecord>& records, std::size_t& made);
    std::optional<ContactRecord> recordOfRow(CSVRow row) const;
};

// The first pass collects each pair's phone type so a typed value finds its type whatever the
// column order. A value whose type column is absent or empty gets the type "", which
// phoneFieldOfKind sends to the other-address field.
std::optional<ContactRecord> CSVContactReader::State::recordOfRow(CSVRow row) const {
    ContactRecord record;
    std::map<int, std::string> phoneTypes;
    for (std::size_t c = 0; c < row.fields.size(); ++c) {
        if (columns[c] && columns[c]->kind == ColumnTarget::Kind::phoneType) {
            phoneTypes[columns[c]->pair] = row.fields[c];
        }
    }
    for (std::size_t c = 0; c < row.fields.size(); ++c) {
        if (!columns[c]) {
            continue;
        }
        const std::string& value = row.fields[c];
        switch (columns[c]->kind) {
        case ColumnTarget::Kind::displayName:
            // The first non-empty display-name column wins.
            if (record.displayName.empty()) {
                record.displayName = value;
            }
            break;
        case ColumnTarget::Kind::groups:
            // The Google form is used when the cell holds the " ::: " separator or starts with "*
            // "; otherwise names split at ';' with the escapes of joinGroups.
            for (auto& group :
                 value.find(kGoogleSeparator) != std::string::npos || value.rfind("* ", 0) == 0
                     ? splitGoogleGroups(value)
                     : splitGroups(value, ';')) {
                if (std::find(record.groups.begin(), record.groups.end(), group) ==
                    record.groups.end()) {
                    record.groups.push_back(std::move(group));
                }
            }
            break;
        case ColumnTarget::Kind::field:
            for (auto& part : splitGoogleValues(value)) {
                record.assignField(columns[c]->field, std::move(part));
            }
            break;
        case ColumnTarget::Kind::typedPhone:
            for (auto& part : splitGoogleValues(value)) {
                record.assignField(phoneFieldOfKind(phoneTypes[columns[c]->pair]),
                                   std::move(part));
            }
            break;
        case ColumnTarget::Kind::phoneType:
            break;
        }
    }
    if (record.displayName.empty()) {
        record.displayName = fallbackDisplayName(record);
    }
    // A row with neither a name nor a field is no contact.
    if (record.displayName.empty() && record.fields.empty()) {
        return std::nullopt;
    }
    // Field values were already cut by assignField; this cuts the name and the groups.
    record.cutNameAndGroups();
    return record;
}

bool CSVContactReader::State::endRow(std::vector<ContactRecord>& records, std::size_t& made) {
    endField();
    CSVRow done = std::move(row);
    row = CSVRow{};
    // A row that is one empty unquoted field is a blank line.
    if (done.fields.size() == 1 && done.fields[0].empty()) {
        return true;
    }
    if (!haveHeader) {
        haveHeader = true;
        headerFields = done.fields.size();
        bool known = false;
        for (const auto& title : done.fields) {
            // Every title, known or not, gets a slot, so columns lines up with the fields by
            // index.
            columns.push_back(columnTarget(trimmed(title)));
            known = known || columns.back().has_value();
        }
        if (!known) {
            error = ContactFileError{done.line, "the header row names no known column (such as \"" +
                                                    std::string(kDisplayNameColumn) +
                                                    "\" or \"Email\")"};
            return false;
        }
        return true;
    }
    // Mail programs end each row with a delimiter, some without ending the header so.
    if (done.fields.size() == headerFields + 1 && done.fields.back().empty()) {
        done.fields.pop_back();
    }
    // With a header of 3, the row a,b,c, loses its empty last field and passes, while a,b,c,d is
    // an error.
    if (done.fields.size() > headerFields) {
        error = ContactFileError{done.line, "the row has " + std::to_string(done.fields.size()) +
                                                " fields, the header " +
                                                std::to_string(headerFields)};
        return false;
    }
    // made counts rows read, not records kept, so a row that gives no contact still uses up the
    // rows budget of this read.
    ++made;
    if (auto record = recordOfRow(std::move(done))) {
        records.push_back(std::move(*record));
    }
    return true;
}

CSVContactReader::CSVContactReader(std::string text, std::string_view delimiterText)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    // Lines count from 1, and nothing is read until read is called.
    s.row.line = 1;
    s.givenDelimiter = std::string(delimiterText);
    // The text is made UTF-8 by the first reads, a slice each; one that cannot be is said by
    // the read that finds it.
    s.preparation.emplace(std::move(text), platform::ContactFileText::Goal::Utf8);
}

CSVContactReader::~CSVContactReader() = default;
CSVContactReader::CSVContactReader(CSVContactReader&&) noexcept = default;
CSVContactReader& CSVContactReader::operator=(CSVContactReader&&) noexcept = default;

bool CSVContactReader::atEnd() const {
    return state_->ended;
}

std::size_t CSVContactReader::preparedBytes() const {
    return state_->preparation ? state_->preparation->worked() : state_->prepared;
}

const std::string& CSVContactReader::encoding() const {
    return state_->encoding;
}

// 0 while the text is still being prepared, then the share of the prepared text split so far, and
// 1 once ended or when the text is empty.
double CSVContactReader::fractionRead() const {
    if (state_->preparation && !state_->ended) {
        return 0.0;
    }
    return state_->text.empty() || state_->ended
               ? 1.0
               : static_cast<double>(state_->at) / static_cast<double>(state_->text.size());
}

// Each call does one kind of work: while preparing, one preparation step given `bytes`; the call
// that finishes preparation also picks the delimiter and returns without splitting; later calls
// split up to `bytes` bytes and `rows` rows. Callers loop until atEnd.
std::optional<ContactFileError> CSVContactReader::read(std::vector<ContactRecord>& records,
                                                       std::size_t rows, std::size_t bytes) {
    State& s = *state_;
    // After an error or the end, reads return the same error or nothing and leave the reader
    // ended.
    if (s.ended || s.error) {
        s.ended = true;
        return s.error;
    }
    if (s.preparation) {
        auto error = s.preparation->step(bytes);
        s.prepared = s.preparation->worked();
        if (error) {
            s.preparation.reset();
            s.error = fileErrorOf(std::move(*error));
            s.ended = true;
            return s.error;
        }
        if (!s.preparation->ready()) {
            return std::nullopt;
        }
        s.text = std::move(s.preparation->text());
        s.at = s.preparation->start();
        s.encoding = s.preparation->encoding();
        s.preparation.reset();
        // The delimiter is sniffed from the prepared start, once the whole text is UTF-8.
        s.delimiter = s.givenDelimiter.empty()
                          ? sniffDelimiter(std::string_view(s.text).substr(s.at))
                          : s.givenDelimiter.front();
        return std::nullopt;
    }
    const std::string_view text(s.text);
    // Written so that s.at + bytes is never computed when bytes covers the rest, because parseCSV
    // passes the largest size_t.
    const std::size_t stop = bytes >= text.size() - s.at ? text.size() : s.at + bytes;
    std::size_t made = 0;
    std::size_t i = s.at;
    // A failure records the error, ends the reader and clears the text, so every later read
    // returns that error.
    const auto failed = [&](ContactFileError error) {
        s.error = std::move(error);
        s.ended = true;
        s.text = {};
        return s.error;
    };
    // The loop may stop inside a row; the field, row and quote state in State carry over to the
    // next read.
    for (; i < stop && made < rows; ++i) {
        const char c = text[i];
        const bool lineBreak = c == '\n' || c == '\r';
        // A CRLF counts as one break; its \n is skipped by advancing i by breakLength - 1.
        const std::size_t breakLength =
            c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        if (s.quoted) {
            if (c == '"') {
                // Inside a quoted field, a doubled quote is one quote character and a single quote
                // closes the field.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    s.keep('"');
                    ++i;
                } else {
                    s.quoted = false;
                    s.wasQuoted = true;
                }
            } else if (lineBreak) {
                // A line break inside quotes is kept as a single \n whatever its form, and still
                // counts a line for error messages.
                s.keep('\n');
                i += breakLength - 1;
                ++s.line;
            } else {
                s.keep(c);
            }
            continue;
        }
        if (c == s.delimiter) {
            s.endField();
        } else if (lineBreak) {
            i += breakLength - 1;
            if (!s.endRow(records, made)) {
                return failed(*s.error);
            }
            ++s.line;
            // The next row's line is set only after its break, so a row spanning quoted lines is
            // reported from its first line.
            s.row.line = s.line;
        } else if (s.wasQuoted) {
            // Only a delimiter or a line break may follow a closing quote: "ab"c fails here.
            return failed({s.line, "text follows the closing quote of a field"});
        } else if (c == '"') {
            if (s.fieldStarted) {
                return failed({s.line, "a quote inside a field that is not quoted"});
            }
            s.quoted = true;
            s.quoteLine = s.line;
            s.fieldStarted = true;
        } else {
            s.keep(c);
            s.fieldStarted = true;
        }
    }
    s.at = i;
    // The text's end is not yet reached, since the rows or bytes budget ran out; the next read
    // continues from here.
    if (s.at < text.size()) {
        return std::nullopt;
    }
    if (s.quoted) {
        return failed({s.quoteLine, "the quoted field that begins here is never closed"});
    }
    // A last row without a final line break is ended here; an empty last line adds nothing.
    if (s.fieldStarted || s.wasQuoted || !s.row.fields.empty()) {
        if (!s.endRow(records, made)) {
            return failed(*s.error);
        }
    }
    // No header means the text held only blank lines or nothing.
    if (!s.haveHeader) {
        return failed({0, "the file is empty"});
    }
    s.ended = true;
    s.text = {};
    return std::nullopt;
}

ContactParseResult parseCSV(std::string text, std::string_view delimiterText) {
    CSVContactReader reader(std::move(text), delimiterText);
    std::vector<ContactRecord> records;
    // Both budgets at their maximum, so each read is limited only by the reader's own phases.
    const auto all = static_cast<std::size_t>(-1);
    while (!reader.atEnd()) {
        if (auto error = reader.read(records, all, all)) {
            return *error;
        }
    }
    return records;
}

// Writes the header even when there are no records, with the display name first and the groups
// last, and ends every row with CRLF; groups are joined with the escapes splitGroups undoes.
std::string writeCSV(const std::vector<ContactRecord>& records) {
    const auto& columns = csvFieldColumns();
    std::string out = csvQuoted(kDisplayNameColumn);
    for (const auto& [title, field] : columns) {
        out += "," + csvQuoted(title);
    }
    out += "," + csvQuoted(kGroupsColumn) + "\r\n";
    for (const auto& record : records) {
        out += csvQuoted(record.displayName);
        for (const auto& [title, field] : columns) {
            const auto* value = record.field(field);
            out += "," + csvQuoted(value ? *value : std::string());
        }
        out += "," + csvQuoted(joinGroups(record.groups)) + "\r\n";
    }
    return out;
}

ContactFileError fileErrorOf(platform::VCardError error) {
    return ContactFileError{error.line, std::move(error.message)};
}

// A parse error anywhere in the text is returned alone; cards that give no contact are skipped
// without a note.
ContactParseResult parseVCard(std::string text) {
    auto cards = platform::readVCards(std::move(text));
    if (auto* error = std::get_if<platform::VCardError>(&cards)) {
        return fileErrorOf(std::move(*error));
    }
    std::vector<ContactRecord> records;
    for (const auto& card : std::get<std::vector<platform::VCardCard>>(cards)) {
        if (auto record = recordOfCard(card)) {
            records.push_back(std::move(*record));
        }
    }
    return records;
}

// PHOTO properties are only checked, never stored; however many of them may not be pictures, one
// "photo not an image" note is added.
std::optional<ContactRecord> recordOfCard(const platform::VCardCard& card) {
    ContactRecord record;
    bool haveFN = false;
    bool pictureRefused = false;
    for (const auto& property : card.properties) {
        if (property.name == platform::VCardPhotoProperty) {
            pictureRefused = pictureRefused || !mayBePicture(property);
            continue;
        }
        // A carriage return standing alone in a line is no text of a contact's: the writer
        // could not keep it, so a name of carriage returns would be lost on export and the
        // name read back would be another.
        std::string value = property.value;
        std::erase(value, '\r');
        applyProperty(property, value, record, haveFN);
    }
    // A card without FN and one with an empty FN both take the fallback name.
    if (!haveFN || record.displayName.empty()) {
        record.displayName = fallbackDisplayName(record);
    }
    if (record.displayName.empty() && record.fields.empty()) {
        return std::nullopt;
    }
    record.cutNameAndGroups();
    if (pictureRefused) {
        record.refused.push_back("photo not an image");
    }
    return record;
}

// Each line is folded by appendFolded and ends with CRLF; N always carries its five components,
// and a missing field writes no line at all.
std::string writeVCard(const ContactRecord& record) {
    std::string out;
    const auto line = [&](std::string_view text) { appendFolded(out, text); };
    const auto value = [&](std::string_view field) {
        const auto* found = record.field(field);
        return found ? *found : std::string();
    };
    line("BEGIN:VCARD");
    line("VERSION:3.0");
    line("FN:" + escaped(record.displayName));
    line("N:" + escaped(value(fieldLastName)) + ";" + escaped(value(fieldFirstName)) + ";;;");
    const std::pair<std::string_view, std::string_view> lines[] = {
        {fieldOrganization, "ORG"},
        {OVFieldNames::fieldWorkNum, "TEL;TYPE=WORK,VOICE"},
        {OVFieldNames::fieldHomeNum, "TEL;TYPE=HOME,VOICE"},
        {OVFieldNames::fieldMobileNum, "TEL;TYPE=CELL"},
        {OVFieldNames::fieldFaxNum, "TEL;TYPE=FAX"},
        {OVFieldNames::fieldPagerNum, "TEL;TYPE=PAGER"},
        {OVFieldNames::fieldEmailAddr, "EMAIL;TYPE=INTERNET"},
        {OVFieldNames::fieldWebAddr, "URL"},
        {OVFieldNames::fieldOtherAddr, platform::VCardOtherProperty},
    };
    for (const auto& [field, property] : lines) {
        if (const auto* found = record.field(field)) {
            line(std::string(property) + ":" + escaped(*found));
        }
    }
    if (const auto* jid = record.field(OVFieldNames::fieldJidAddr)) {
        // Written as an xmpp IMPP, which applyProperty reads back into the chat-address field.
        line("IMPP:xmpp:" + escaped(*jid));
    }
    if (const auto* softphone = record.field(OVFieldNames::fieldSoftphone)) {
        // Other programs read the SIP address as IMPP; the exact value, with or without its
        // scheme, travels in a property of our own.
        if (startsWithIgnoringCase(*softphone, "sip:") ||
            startsWithIgnoringCase(*softphone, "sips:")) {
            line("IMPP:" + escaped(*softphone));
        }
        // Written after the IMPP line, so on reading the exact value replaces the softphone value
        // taken from the IMPP.
        line(std::string(platform::VCardSoftphoneProperty) + ":" + escaped(*softphone));
    }
    if (!record.groups.empty()) {
        std::string categories;
        for (const auto& group : record.groups) {
            // Groups are escaped one by one and joined with bare commas, matching the split at ','
            // on reading.
            categories += (categories.empty() ? "" : ",") + escaped(group);
        }
        line("CATEGORIES:" + categories);
    }
    line("END:VCARD");
    return out;
}

// Control bytes, DEL, slash, backslash and colon become '_'; any other character is appended whole
// only while the name stays within 120 bytes, and is otherwise skipped instead of split. "A/B"
// gives "A_B.vcf".
std::string vCardFileName(const ContactRecord& record) {
    std::string name;
    for (std::size_t i = 0; i < record.displayName.size();) {
        auto length = utf8SequenceLength(record.displayName, i);
        if (length == 0) {
            length = 1;
        }
        const auto c = static_cast<unsigned char>(record.displayName[i]);
        if (length == 1 && (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')) {
            name.push_back('_');
        } else if (name.size() + length <= 120) {
            name.append(record.displayName, i, length);
        }
        i += length;
    }
    // Spaces and tabs left at either end are trimmed after the cut.
    name = trimmed(name);
    // A name of dots alone would be the folder itself or its parent, or hidden.
    while (!name.empty() && name.front() == '.') {
        name.erase(0, 1);
    }
    // An empty name, or one of dots alone, gives "contact.vcf".
    if (name.empty()) {
        name = "contact";
    }
    return name + ".vcf";
}

} // namespace contact_files
