/*
 * Creates group chats in rooms of their own and recognises the rooms made that way.
 * newGroupChatSession names a room "chat-", a counter, "-", the current time in seconds, then
 * "@conference." and the default IM account's domain; isStartedRoom accepts an address of that
 * shape. The new room is joined through joinGroupSession, and each address is then invited with
 * the same message.
 */
#include "engine/AccountService.h"
#include "engine/EngineContext.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace {

constexpr std::string_view kStartedRoomPrefix = "chat-";

} // namespace

bool OVIMService::isStartedRoom(std::string_view address) {
    // A scheme such as "xmpp:" is dropped only when its colon comes before the "@", so
    // "xmpp:chat-3-42@host" is checked as "chat-3-42@host".
    if (const auto colon = address.find(':');
        colon != std::string_view::npos && colon < address.find('@')) {
        address.remove_prefix(colon + 1);
    }
    const auto at = address.find('@');
    if (at == std::string_view::npos || !address.substr(0, at).starts_with(kStartedRoomPrefix)) {
        return false;
    }
    // "chat-" a number "-" a number.
    const std::string_view rest = address.substr(kStartedRoomPrefix.size(),
                                                 at - kStartedRoomPrefix.size());
    // Both sides of the first dash must be non-empty and all digits: "chat-3-42" passes, while
    // "chat-3-" and "chat-x-42" fail.
    const auto dash = rest.find('-');
    const auto digits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(),
                                             [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string_view::npos && digits(rest.substr(0, dash)) &&
           digits(rest.substr(dash + 1));
}

std::shared_ptr<IMSession>
OVIMService::newGroupChatSession(const std::vector<std::string>& addresses,
                                 const std::string& inviteMessage) {
    if (addresses.empty() || !newIMAllowed()) {
        return nullptr;
    }
    auto phone = context_ ? context_->phone() : nullptr;
    auto account =
        phone ? phone->getAccountService()->defaultAccount(OVAccountFeature::featureIM) : nullptr;
    if (!account) {
        return nullptr;
    }
    // A room of its own for every chat started here.
    static std::atomic<unsigned> next{0};
    // The counter is incremented before use, so the first room of a run gets 1. The seconds tell
    // apart rooms from different runs whose counters restart.
    const std::string room = std::string(kStartedRoomPrefix) + std::to_string(++next) + "-" +
                             std::to_string(static_cast<long long>(std::time(nullptr))) +
                             "@conference." + account->domain();
    auto session = joinGroupSession(room, true);
    if (!session) {
        return nullptr;
    }
    // Invitations go out only after the room was joined, and all of them carry the same message.
    for (const auto& address : addresses) {
        session->addChatParticipant(address, inviteMessage, "");
    }
    return session;
}
