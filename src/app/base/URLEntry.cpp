#include "app/base/URLEntry.h"

#include "app/base/InstanceChannel.h"
#include "engine/DialString.h"
#include "engine/VisibleText.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace {

constexpr std::string_view customScheme = "kelvosip:";

bool isControlCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// The marks that turn the direction of the text around them (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069): shown, an address holding one can read as another.
bool holdsBidirectionalControl(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (lead == 0xD8 && next == 0x9C)
            return true;
        if (lead != 0xE2 || i + 2 >= text.size())
            continue;
        const auto last = static_cast<unsigned char>(text[i + 2]);
        if ((next == 0x80 && (last == 0x8E || last == 0x8F || (last >= 0xAA && last <= 0xAE))) ||
            (next == 0x81 && last >= 0xA6 && last <= 0xA9))
            return true;
    }
    return false;
}

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

URLEntryResult refuse(std::string reason) {
    return {std::nullopt, std::move(reason)};
}

// Why the text would show as something it is not, or "": a character that shows nothing or
// turns the text around, or another "@". `where` names the text ("the link").
std::string misleading(std::string_view text, std::string_view where) {
    if (holdsBidirectionalControl(text)) {
        return std::string(where) + " holds bidirectional control characters";
    }
    if (const auto hidden = visible_text::firstHidden(text)) {
        return std::string(where) + " holds a character that cannot be seen (" +
               visible_text::codeOf(hidden->character) + ")";
    }
    if (const auto at = visible_text::firstAtLookalike(text)) {
        return std::string(where) + " holds a character that reads as \"@\" (" +
               visible_text::codeOf(at->character) + ")";
    }
    // Domain names map these to ".": "bob@evil\uFF0Eexample" reaches evil.example.
    if (const auto stop = visible_text::firstFullStopLookalike(text)) {
        return std::string(where) + " holds a character that reads as \".\" (" +
               visible_text::codeOf(stop->character) + ")";
    }
    return {};
}

// The text with its percent-escapes decoded once; a "%" without two hexadecimal digits stays.
std::string decodedOnce(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = i + 2 < text.size() && text[i] == '%'
                             ? platform::text_encoding::hexDigitValue(text[i + 1])
                             : -1;
        const int low = high >= 0 ? platform::text_encoding::hexDigitValue(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// How many times an escaped escape ("%2540") is decoded before the target counts as hiding
// what it is.
constexpr int deepestEscapes = 8;

// Why the target, decoded again and again until nothing changes, is not what it shows: an
// "@" that appears only at a second decoding ("%2540", which a later reader would take for
// the host's "@"), or a character that cannot be seen or reads as another at any depth.
std::string hiddenInEscapes(std::string_view target) {
    std::string text(target);
    std::ptrdiff_t ats = -1;
    std::ptrdiff_t parameters = -1;
    for (int depth = 1; depth <= deepestEscapes; ++depth) {
        std::string next = decodedOnce(text);
        if (next == text) {
            return {};
        }
        if (std::string why = misleading(next, "the link's target"); !why.empty()) {
            return why;
        }
        const auto count = std::count(next.begin(), next.end(), '@');
        if (ats >= 0 && count > ats) {
            return "the link's target hides an \"@\" in escapes within escapes";
        }
        ats = count;
        // A ";", "?" or "#" that only a second decoding shows would turn into parameters,
        // headers or a fragment for a reader that decodes again.
        const auto marks = std::count_if(next.begin(), next.end(),
                                         [](char c) { return c == ';' || c == '?' || c == '#'; });
        if (parameters >= 0 && marks > parameters) {
            return "the link's target hides URI parameters or headers in escapes within escapes";
        }
        parameters = marks;
        text = std::move(next);
    }
    return "the link's target holds escapes within escapes more than " +
           std::to_string(deepestEscapes) + " deep";
}

// Why the target, decoded once as the dial plan will, is more than the one party it names,
// or "". The parameters and headers written plainly are gone; escaped ones would come back
// there, and an escaped "@" would move the host: so the decoded address is read whole, with
// one "@" at the most and nothing after its host.
std::string notOneAddress(std::string_view target, const DialString& dial) {
    const std::string& decoded = dial.text();
    if (std::string why = misleading(decoded, "the link's target"); !why.empty()) {
        return why;
    }
    if (std::string why = hiddenInEscapes(target); !why.empty()) {
        return why;
    }
    if (dial.kind() == DialString::Kind::phoneNumber) {
        return {};
    }
    // Letters of two scripts in one name ("b\u043Eb" with a Cyrillic "o") read as another
    // party's name: the user part, and each label of the host, keep to one script.
    const auto at = decoded.rfind('@');
    if (visible_text::mixesScripts(
            std::string_view(decoded).substr(0, at == std::string::npos ? decoded.size() : at))) {
        return "the link's target mixes letters of different scripts in its user part";
    }
    if (at != std::string::npos) {
        std::string_view host = std::string_view(decoded).substr(at + 1);
        for (std::size_t start = 0; start <= host.size();) {
            const auto dot = std::min(host.find('.', start), host.size());
            if (visible_text::mixesScripts(host.substr(start, dot - start))) {
                return "the link's target mixes letters of different scripts in its host";
            }
            start = dot + 1;
        }
    }
    if (std::count(decoded.begin(), decoded.end(), '@') > 1) {
        return "the link's target names more than one \"@\" once its escapes are decoded";
    }
    if (decoded.find_first_of(";?") != std::string::npos) {
        return "the link's target holds URI parameters or headers, before its \"@\" or in "
               "escapes";
    }
    if (decoded.find('#') != std::string::npos) {
        return "the link's target holds a fragment (\"#\")";
    }
    return {};
}

// `telephone`: the target of a "tel:" link, which must name a phone number (never a SIP name).
URLEntryResult accept(URLCommand::Kind kind, std::string_view target, bool telephone = false) {
    // An empty target would dial nobody; the engine must never be asked to.
    if (target.empty() || isBlank(target)) {
        return refuse("the link names no one to reach");
    }
    // The target goes on as it came; the dial plan reads it when the call is placed. What it
    // could never dial is refused now, while whoever sent the link can still be told.
    if (kind != URLCommand::Kind::sms) {
        const DialString dial(telephone ? "tel:" + std::string(target) : std::string(target));
        if (!dial.dialable()) {
            return refuse("the link's target cannot be dialled: " + dial.whyNot());
        }
        if (std::string why = notOneAddress(target, dial); !why.empty()) {
            return refuse(std::move(why));
        }
    }
    return {URLCommand{kind, std::string(target)}, {}};
}

// Why the link must not be read at all, or "".
std::string unreadable(std::string_view url) {
    if (url.empty()) {
        return "the link is empty";
    }
    // Whatever road a link comes by (another program, a page), it is no longer than a running
    // instance takes one.
    if (url.size() > InstanceChannel::maximumMessageSize) {
        return "the link is too long (" + std::to_string(url.size()) + " bytes, at most " +
               std::to_string(InstanceChannel::maximumMessageSize) + ")";
    }
    if (const auto bad = platform::text_encoding::firstInvalidUtf8(url)) {
        return "the link is not valid UTF-8 (byte " + std::to_string(*bad + 1) + ")";
    }
    if (std::any_of(url.begin(), url.end(), isControlCharacter)) {
        return "the link holds control characters";
    }
    return misleading(url, "the link");
}

// A call link keeps what follows the first "://", or else the first ":"; a "callto" link
// without any colon is kept whole.
std::string_view callLinkTarget(std::string_view url) {
    if (const auto slashes = url.find("://"); slashes != std::string_view::npos) {
        return url.substr(slashes + 3);
    }
    if (const auto colon = url.find(':'); colon != std::string_view::npos) {
        return url.substr(colon + 1);
    }
    return url;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

// A "sip:" or "tel:" target without its headers ("?subject=...") and parameters
// (";transport=tcp", ";ext=12"): they say how to reach the party, never whom, and must not
// become part of what is dialled. Parameters begin after the "@"; a ";" before it stays, and
// the target is then refused when it is read as one address.
std::string_view withoutParameters(std::string_view url) {
    std::string_view target = callLinkTarget(url.substr(0, url.find('?')));
    const auto at = target.find('@');
    const auto semicolon = target.find(';', at == std::string_view::npos ? 0 : at);
    return target.substr(0, semicolon);
}

} // namespace

URLEntryResult commandForURL(std::string_view url) {
    if (std::string why = unreadable(url); !why.empty()) {
        return refuse(std::move(why));
    }
    // The prefixes are tested in this order; a scheme's case means nothing.
    if (startsWithNoCase(url, "sip:") || startsWithNoCase(url, "tel:") ||
        startsWithNoCase(url, "callto")) {
        return accept(URLCommand::Kind::audioCall, withoutParameters(url),
                      startsWithNoCase(url, "tel:"));
    }
    if (url.starts_with(customScheme)) {
        std::string_view rest = url.substr(customScheme.size());
        // Written as a web link ("kelvosip://call?to=..."), the command is the same.
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
        }
        static constexpr std::array<std::pair<std::string_view, URLCommand::Kind>, 3> commands{{
            {"call?to=", URLCommand::Kind::audioCall},
            {"videocall?to=", URLCommand::Kind::videoCall},
            {"sms?to=", URLCommand::Kind::sms},
        }};
        for (const auto& [prefix, kind] : commands) {
            if (rest.starts_with(prefix)) {
                return accept(kind, rest.substr(prefix.size()));
            }
        }
        return refuse("the link asks for nothing this program does");
    }
    return refuse("the program does not handle the link's scheme");
}

URLEntryResult callForPageLink(std::string_view url) {
    if (std::string why = unreadable(url); !why.empty()) {
        return refuse(std::move(why));
    }
    for (std::string_view scheme : {"sip:", "sips:", "callto:"}) {
        if (startsWithNoCase(url, scheme)) {
            return accept(URLCommand::Kind::audioCall, withoutParameters(url));
        }
    }
    // The dial plan is to read a telephone link's target as one.
    if (startsWithNoCase(url, "tel:")) {
        URLEntryResult result = accept(URLCommand::Kind::audioCall, withoutParameters(url), true);
        if (result.command) {
            result.command->target.insert(0, "tel:");
        }
        return result;
    }
    return refuse("the program does not handle the link's scheme");
}

std::string shownLink(std::string_view link) {
    constexpr std::size_t longestShown = 256;
    if (link.size() <= longestShown) {
        return std::string(link);
    }
    return std::string(platform::text_encoding::utf8Prefix(link, longestShown)) + "... (" +
           std::to_string(link.size()) + " bytes)";
}

std::string_view describeURLCommandKind(URLCommand::Kind kind) {
    switch (kind) {
    case URLCommand::Kind::audioCall:
        return "audio call";
    case URLCommand::Kind::videoCall:
        return "video call";
    case URLCommand::Kind::sms:
        return "text message";
    }
    return "";
}
