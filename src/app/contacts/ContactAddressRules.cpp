/*
 * Checks, completes and takes apart the addresses typed into the contact editor, using ICU regular
 * expressions. The patterns are built as strings from Unicode property classes, and matchesWhole
 * compiles one per call through C functions found in ICU's i18n library at first use. When that
 * library or any of the four functions is missing, every match fails. validationMessage picks the
 * email pattern or the user and host patterns by field name, and completedValue trims the text and
 * adds a domain. softphoneStoredValue and userPart add or strip a scheme with a case-insensitive
 * prefix test that expects lowercase prefixes.
 */
#include "app/contacts/ContactAddressRules.h"

#include "engine/OVContactManager.h"
#include "support/Localization.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/SharedLibrary.h"

#include <string>
#include <unicode/uchar.h>
#include <unicode/uregex.h>
#include <unicode/unistr.h>
#include <unicode/uvernum.h>

namespace contact_rules {

namespace {

// Letters and digits of every script; the editor's patterns are built on them.
constexpr std::string_view kWord = "\\p{L}\\p{M}\\p{Nd}";

// "\\", "]", "[", "^", "-" and "&" are taken literally inside a set.
std::string literalInSet(std::string_view characters) {
    std::string out;
    for (char c : characters) {
        // Each listed character gets a backslash, so "_.-" becomes "_.\-" and the hyphen is not
        // read as a range.
        if (std::string_view("\\[]^-&").find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

} // namespace

namespace {

// The regular expressions are in ICU's i18n library, which nothing else at start needs: it is
// loaded at the first match and called through its C functions (their names carry the
// library's version).
struct RegexLibrary {
    // Each pointer has the exact type of the ICU function it stands for, so calls through it check
    // their arguments as direct calls would.
    decltype(&uregex_open) open = nullptr;
    decltype(&uregex_setText) setText = nullptr;
    decltype(&uregex_matches) matches = nullptr;
    decltype(&uregex_close) close = nullptr;
};

const RegexLibrary* regexLibrary() {
    // The file name and every symbol carry U_ICU_VERSION_SHORT from the headers the code is built
    // against, so only the matching ICU release is looked up.
    static const std::string name = std::string("libicui18n.so.") + U_ICU_VERSION_SHORT;
    return platform::loadOnce<RegexLibrary>(
        {name.c_str()},
        [](const platform::SharedLibrary& shared, RegexLibrary& library) {
            const std::string suffix = std::string("_") + U_ICU_VERSION_SHORT;
            // The finder reports failure as soon as one of the four functions is missing.
            return shared.find(library.open, ("uregex_open" + suffix).c_str()) &&
                   shared.find(library.setText, ("uregex_setText" + suffix).c_str()) &&
                   shared.find(library.matches, ("uregex_matches" + suffix).c_str()) &&
                   shared.find(library.close, ("uregex_close" + suffix).c_str());
        },
        [] { platform::Log("The regular expression library could not be loaded: " + name); });
}

} // namespace

bool matchesWhole(std::string_view pattern, std::string_view value) {
    const RegexLibrary* regex = regexLibrary();
    // Without the library nothing matches, so validationMessage rejects every email, softphone and
    // IM address, and consistsOf answers false.
    if (!regex) {
        return false;
    }
    // ICU works in UTF-16, so both strings are converted from UTF-8. The text's buffer must live
    // until close, because the compiled expression reads it in place.
    const icu::UnicodeString pattern16 = icu::UnicodeString::fromUTF8(
        icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(value.data(), static_cast<int32_t>(value.size())));
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    // Flags 0 means no options. A pattern that fails to compile just answers false; the parse
    // error position is not used.
    URegularExpression* compiled =
        regex->open(pattern16.getBuffer(), pattern16.length(), 0, &where, &status);
    if (U_FAILURE(status) || !compiled) {
        return false;
    }
    regex->setText(compiled, text.getBuffer(), text.length(), &status);
    // A start of -1 tests the whole input against the pattern rather than a prefix, so the
    // patterns need no anchors.
    const bool matched = U_SUCCESS(status) && regex->matches(compiled, -1, &status);
    // Closed on every path after a successful open, before the UTF-16 strings go out of scope.
    regex->close(compiled);
    return U_SUCCESS(status) && matched;
}

bool consistsOf(std::string_view value, Characters kind, std::string_view extra) {
    // For example, decimalDigits with extra "+-" gives "[\p{Nd}+\-]*". The star lets an empty
    // value pass.
    const std::string base = kind == Characters::alphanumerics ? std::string(kWord) : "\\p{Nd}";
    return matchesWhole("[" + base + literalInSet(extra) + "]*", value);
}

namespace {

std::string emailPattern() {
    const std::string local = "[" + std::string(kWord) + "!#$%&'*+/=?^_`{|}~-]+";
    const std::string label = "[" + std::string(kWord) + "](?:[" + std::string(kWord) + "-]*[" +
                              std::string(kWord) + "])?";
    return local + "(?:\\." + local + ")*@(?:" + label + "\\.)+" + label;
}

// The user part of an address written "user@host": letters and digits of any script and
// "_.-#", after an optional "+".
std::string userPattern(bool leadingPlus) {
    // With leadingPlus a "+" may open the user part, so "+4930123@pbx" passes as a softphone
    // address; an IM user part may not start with "+".
    return std::string(leadingPlus ? "(\\+)?" : "") + "[" + std::string(kWord) + "_.\\-#]+";
}

// A host: labels of letters and digits (with inner hyphens) joined by single dots, and an
// optional port. "l2." and "a..b" are not hosts.
std::string hostPattern() {
    const std::string label = "[" + std::string(kWord) + "](?:[" + std::string(kWord) + "-]*[" +
                              std::string(kWord) + "])?";
    // A single label is a host, so "ann@localhost" passes here. The port is one to five ASCII
    // digits: "pbx.example:5060" passes and "pbx:" fails.
    return label + "(?:\\." + label + ")*(?::[0-9]{1,5})?";
}

std::string framed(std::string_view value, const std::string& message) {
    // Messages read "value : message", as in "bob : Email format invalid, please re-enter."
    return std::string(value) + " : " + message;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only the text is lowered, one byte at a time, so the prefix must be given in lowercase
        // ASCII; "SIPS:x" then matches "sips:".
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string trimmed(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    int32_t begin = 0;
    int32_t end = u.length();
    while (begin < end && u_isUWhiteSpace(u.char32At(begin))) {
        begin = u.moveIndex32(begin, 1);
    }
    while (end > begin) {
        const int32_t previous = u.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(u.char32At(previous))) {
            break;
        }
        end = previous;
    }
    std::string out;
    u.tempSubStringBetween(begin, end).toUTF8String(out);
    return out;
}

std::optional<std::string> validationMessage(std::string_view fieldName, std::string_view value) {
    const bool hasAt = value.find('@') != std::string_view::npos;
    if (fieldName == OVField::fieldEmailAddr) {
        if (!matchesWhole(emailPattern(), value)) {
            return framed(value, QXLS("msg.contact.validation.email_invalid",
                                      "Email format invalid, please re-enter."));
        }
    } else if (fieldName == OVField::fieldSoftphone || fieldName == OVField::fieldJidAddr) {
        // The softphone flag governs both the scheme stripping and the optional leading "+".
        const bool softphone = fieldName == OVField::fieldSoftphone;
        // A softphone address may carry its scheme; what follows it is checked.
        std::string_view address = value;
        if (softphone) {
            for (std::string_view scheme : {"sip:", "sips:"}) {
                if (startsWithNoCase(address, scheme)) {
                    address.remove_prefix(scheme.size());
                    break;
                }
            }
        }
        // Both parts need an "@": the user is before the first one and the host after it, so
        // "a@b@c" fails on the host "b@c".
        const auto at = address.find('@');
        const bool hostValid =
            at != std::string_view::npos && matchesWhole(hostPattern(), address.substr(at + 1));
        const bool userValid = at != std::string_view::npos &&
                               matchesWhole(userPattern(softphone), address.substr(0, at));
        if (!hostValid || !userValid) {
            // hasAt looks at the whole value. "@example.com" fails on the user and gets the
            // user-id message, while "alice" and "alice@" get the domain message.
            const bool userMissing = hasAt && !userValid;
            if (softphone) {
                return framed(value,
                              userMissing
                                  ? QXLS("msg.contact.validation.softphone_invalid_userid",
                                         "Softphone format invalid. Address must include user "
                                         "id, please re-enter.")
                                  : QXLS("msg.contact.validation.softphone_invalid",
                                         "Softphone format invalid. Address must include domain, "
                                         "please re-enter."));
            }
            return framed(value, userMissing
                                     ? QXLS("msg.contact.validation.jabber_invalid_userid",
                                            "Instant Message format invalid. Address must include "
                                            "user id, please re-enter.")
                                     : QXLS("msg.contact.validation.jabber_invalid",
                                            "Instant Message format invalid. Address must include "
                                            "domain, please re-enter."));
        }
    }
    return std::nullopt;
}

std::string completedValue(std::string_view fieldName, std::string_view shown,
                           std::string_view previous, std::string_view defaultDomain) {
    const std::string text = trimmed(shown);
    // Only a non-empty softphone or IM value without "@" is completed; every other value comes
    // back trimmed.
    if (text.empty() ||
        (fieldName != OVField::fieldSoftphone && fieldName != OVField::fieldJidAddr) ||
        text.find('@') != std::string::npos) {
        return text;
    }
    if (const auto at = previous.find('@'); at != std::string_view::npos) {
        return text + std::string(previous.substr(at));
    }
    if (!defaultDomain.empty()) {
        return text + "@" + std::string(defaultDomain);
    }
    return text;
}

std::string softphoneStoredValue(std::string_view value) {
    // "alice@pbx" is stored as "sip:alice@pbx", while "SIPS:alice@pbx" keeps its own scheme.
    if (startsWithNoCase(value, "sip:") || startsWithNoCase(value, "sips:")) {
        return std::string(value);
    }
    return "sip:" + std::string(value);
}

std::string userPart(std::string_view address) {
    std::string_view text = address;
    // The scheme goes, whatever its case: "sips:alice@x", "SIP:alice@x", "tel:+15550100".
    for (std::string_view scheme : {"sip:", "sips:", "tel:", "xmpp:", "im:", "callto:"}) {
        if (startsWithNoCase(text, scheme)) {
            text.remove_prefix(scheme.size());
            break;
        }
    }
    // The user ends at the first "@" and then at the first ":" or ";". "sip:bob:5060@pbx" gives
    // "bob", and text with none of these is kept whole after its scheme.
    text = text.substr(0, text.find('@'));
    // A port ("bob:5060") or parameters (";user=phone") are no part of the user.
    text = text.substr(0, text.find_first_of(":;"));
    return std::string(text);
}

} // namespace contact_rules
