#include "app/base/URLEntry.h"

#include "engine/DialString.h"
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

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

URLEntryResult refuse(std::string reason) {
    return {std::nullopt, std::move(reason)};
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
        // The parameters and headers written plainly are gone; escaped ones would come back
        // when the dial plan decodes the target, and reach the call as a maddr or a header.
        const std::string& decoded = dial.text();
        const auto at = decoded.rfind('@');
        if (decoded.find_first_of(";?", at == std::string::npos ? 0 : at) != std::string::npos) {
            return refuse("the link's target hides URI parameters or headers in escapes");
        }
    }
    return {URLCommand{kind, std::string(target)}, {}};
}

// Why the link must not be read at all, or "".
std::string unreadable(std::string_view url) {
    if (url.empty()) {
        return "the link is empty";
    }
    if (const auto bad = platform::text_encoding::firstInvalidUtf8(url)) {
        return "the link is not valid UTF-8 (byte " + std::to_string(*bad + 1) + ")";
    }
    if (std::any_of(url.begin(), url.end(), isControlCharacter)) {
        return "the link holds control characters";
    }
    return {};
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
// become part of what is dialled. A SIP user part may hold ";" itself, so its parameters
// begin after the "@".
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
