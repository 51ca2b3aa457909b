#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a link opened from another program asks for. The schemes are the call links "sip:",
// "tel:" and "callto", and the program's own "kelvosip:" with "call?to=", "videocall?to=" and
// "sms?to=", schemes in any case. The target is kept as it came (no percent-decoding), but for
// the parameters and headers of a "sip:", "tel:" or "callto" link, which are left out.
struct URLCommand {
    enum class Kind { audioCall, videoCall, sms };
    Kind kind;
    std::string target;

    bool operator==(const URLCommand&) const = default;
};

// The command of a link, or why the link is refused (empty, not UTF-8, malformed, naming
// nobody or nothing the dial plan can dial, a scheme or command this program does not handle).
// Refused links are never dialled.
struct URLEntryResult {
    std::optional<URLCommand> command;
    std::string refusal;
};

URLEntryResult commandForURL(std::string_view url);

// The call a "sip:", "sips:", "callto:" or "tel:" link of a web page places (scheme in any case,
// with or without "//"), by the rules of a link from another program: parameters and headers
// left out, nothing dialled that the dial plan refuses or that hides them in escapes. The kind
// is always an audio call; the caller chooses how to call. A "tel:" link's target keeps "tel:",
// so that the dial plan reads it as a phone number or nothing.
URLEntryResult callForPageLink(std::string_view url);

// A link as a log line or a message shows it: one longer than 256 bytes cut at a character,
// with its length ("sip:aaa... (71702 bytes)").
std::string shownLink(std::string_view link);

// "audio call", "video call" or "text message", for log lines.
std::string_view describeURLCommandKind(URLCommand::Kind kind);
