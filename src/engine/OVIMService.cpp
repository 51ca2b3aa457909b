/*
 * Runs messaging sessions and the service that tracks them: one-to-one chats, text-message
 * sessions and group-chat rooms. OVIMService creates each session through addSession, keeps it in
 * sessions_, and finds the active one by address and kind; messages, room events and invitations
 * from the network enter through the service and are routed to the matching session. The session
 * records its transcript and tells its IMSessionPro delegates. Sends go to the engine backend
 * through callbacks wrapped by the context's guard that hold the session weakly, so a session that
 * is gone is left alone. Ending posts terminate, which marks the session inactive, tells its
 * delegates and asks the service to drop it.
 */
#include "engine/OVIMService.h"

#include "engine/ArchiveService.h"
#include "engine/ChatRoomNames.h"
#include "engine/EngineContext.h"
#include "engine/EngineEvents.h"
#include "engine/OVPrivacyService.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>

namespace {

// Plain text as the HTML a transcript shows: markup characters escaped, line breaks kept.
std::string htmlFromPlainText(std::string_view text) {
    // Each character is copied or replaced by its entity, so "a<b\n" becomes "a&lt;b<br/>"; single
    // quotes pass through unchanged.
    std::string html;
    // The extra 16 bytes only size the buffer up front; more escapes than that just let the string
    // grow.
    html.reserve(text.size() + 16);
    for (const char c : text) {
        switch (c) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        case '\n':
            html += "<br/>";
            break;
        default:
            html += c;
        }
    }
    return html;
}

// Received text as UTF-8: bytes that are no character replaced, NUL characters left out.
std::string receivedText(std::string_view text) {
    // Valid UTF-8 is copied as it is; only invalid input pays for the repair.
    std::string repaired = platform::text_encoding::isUtf8(text)
                               ? std::string(text)
                               : platform::text_encoding::repairedUtf8(text);
    // NULs are removed after the repair, so a NUL the repair produced or kept never reaches a
    // window or the archive.
    std::erase(repaired, '\0');
    return repaired;
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which is one per code point:
// "héllo" is 6 bytes, but é's second byte 0xA9 is a continuation, so the count is 5.
std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

// The first call is always recorded, even for the initial active state; after that only a change
// is. So active(), active(), composing() leaves told_ as [active, composing].
void ChatState::set(State state) {
    if (told_.empty() || state != state_) {
        told_.push_back(state);
    }
    state_ = state;
}

IMSession::IMSession(std::shared_ptr<EngineContext> context, std::string sessionId,
                     std::string address, std::string displayName, bool viaXMPP, bool viaSms,
                     bool groupChat)
    : context_(std::move(context)), sessionId_(std::move(sessionId)), address_(std::move(address)),
      displayName_(std::move(displayName)), viaXMPP_(viaXMPP), viaSms_(viaSms),
      groupChat_(groupChat) {
    // Without a context or phone, the user's own participant gets an empty name, and
    // localDisplayName then shows "Me".
    auto phone = context_ ? context_->phone() : nullptr;
    // The user's own participant is always first in participants_. participantLeft removes only
    // non-self participants found by participantWithAddress, so front() stays the user.
    participants_.push_back(
        std::make_shared<ChatParticipant>("", phone ? phone->userName() : "", true));
    // A room's participants are those who come in; the room itself is none of them.
    if (!groupChat_) {
        participants_.push_back(std::make_shared<ChatParticipant>(address_, displayName_, false));
    }
    // Only one-to-one chat sessions track a typing state; chatState() is null for text messages
    // and rooms.
    if (!viaSms_ && !groupChat_) {
        chatState_ = std::make_shared<ChatState>();
    }
}

std::string IMSession::localDisplayName() const {
    const auto& self = participants_.front()->displayName();
    return self.empty() ? std::string("Me") : self;
}

IMAccount IMSession::account() const {
    IMAccount account;
    auto phone = context_ ? context_->phone() : nullptr;
    if (phone) {
        account.userName = phone->userName();
    }
    if (const auto at = address_.find('@'); at != std::string::npos) {
        account.domain = address_.substr(at + 1);
    }
    return account;
}

// Counts code points, not bytes. "hello" leaves 155, and text of 160 or more characters leaves 0,
// never a negative number.
int IMSession::textLeft(std::string_view text) const {
    if (!viaSms_) {
        return -1;
    }
    const auto used = characterCount(text);
    return used >= static_cast<std::size_t>(maxTextMessageLength)
               ? 0
               : maxTextMessageLength - static_cast<int>(used);
}

// forEach visits every delegate, but only the first one seen is kept.
IMSessionPro* IMSession::delegate() const {
    IMSessionPro* first = nullptr;
    delegates().forEach([&](IMSessionPro& d) {
        if (!first) {
            first = &d;
        }
    });
    return first;
}

bool IMSession::canSendMessage() const {
    return active_ && context_ && context_->started();
}

// Without a context nothing happens, not even a failure report.
void IMSession::sendMessage(const std::string& text, const std::string& html) {
    if (!context_) {
        return;
    }
    std::weak_ptr<IMSession> weak = weak_from_this();
    // The failure is posted rather than told at once, so the caller returns before delegates hear
    // of it. The text is not added to the transcript.
    if (!canSendMessage()) {
        context_->post([weak, text] {
            if (auto self = weak.lock()) {
                self->notifyDelegates([&](IMSessionPro& d) { d.imSendMessageFailure(text); });
            }
        });
        return;
    }
    // The message is recorded as delivered before the backend answers, and is marked undelivered
    // only if that answer says so.
    messages_.push_back(IMMessage{false, text, platform::Date::now(), true, html});
    // messages_ is only ever appended to, so this index still points at this message when the
    // callback runs.
    const std::size_t index = messages_.size() - 1;
    auto backend = context_->backend();
    auto context = context_;
    backend->sendMessage(
        address_, text, context_->guard([weak, index, text, backend, context](bool delivered) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (!delivered) {
                self->messages_[index].delivered = false;
                self->notifyDelegates([&](IMSessionPro& d) { d.imSendMessageFailure(text); });
                return;
            }
            // The room's echo is told as a received message from the user's own participant, with
            // firstOne false. It is not appended to messages_ again, because the sent message is
            // already there.
            if (self->groupChat_ && self->active_) {
                // The room hands what the user wrote back to everyone, the user too.
                const auto me = self->participants_.front();
                const auto stamp = platform::Date::now();
                const IMMessage sent = self->messages_[index];
                const std::string shown =
                    sent.html.empty() ? htmlFromPlainText(sent.text) : sent.html;
                self->notifyDelegates([&](IMSessionPro& d) {
                    d.imMessageReceivedPlain(sent.text, shown, stamp, false, me);
                });
                return;
            }
            // The session ended while the send was in flight: no reply is awaited.
            if (!self->active_) {
                return;
            }
            // A one-to-one chat then waits for the party: typing states come through the first
            // callback, and the reply through the second.
            backend->awaitReply(
                self->address_, context->guard([weak](int state) {
                    if (auto session = weak.lock()) {
                        session->remoteTypingStateChanged(state);
                    }
                }),
                context->guard([weak, backend, context, text](const std::string& reply) {
                    auto session = weak.lock();
                    if (!session) {
                        return;
                    }
                    // The reply arrives as plain text, so receiveMessage builds its HTML by
                    // escaping the text.
                    session->receiveMessage(reply);
                    // Then, now and again, the party does more of their own.
                    if (auto initiative = backend->initiativeAfterReply(session->address_, text)) {
                        if (initiative->displayName.empty()) {
                            initiative->displayName = session->displayName_;
                        }
                        raiseInitiative(*context, weak, *initiative,
                                        backend->latency("initiative"));
                    }
                }));
        }));
}

bool IMSession::canSave() const {
    return context_ && context_->phone();
}

// Startup and the started flag are checked when the delayed call fires, not when it is scheduled,
// so an engine stopped in the meantime raises nothing.
void IMSession::raiseInitiative(EngineContext& context, std::weak_ptr<IMSession> session,
                                const EngineBackend::PartyInitiative& initiative,
                                platform::TimeInterval delay) {
    using Kind = EngineBackend::PartyInitiative::Kind;
    context.post(delay, context.guard([&context, session = std::move(session), initiative] {
        StartupService* startup = context.startup();
        if (!startup || !context.started()) {
            return;
        }
        switch (initiative.kind) {
        // The subject is passed as the only entry of the offered list.
        case Kind::fileOffer:
            startup->events().fileTransferOffered(initiative.address, initiative.displayName,
                                                  {initiative.subject});
            break;
        case Kind::presenceRequest:
            startup->events().presenceRequested(initiative.address, initiative.displayName, -1,
                                                initiative.message);
            break;
        case Kind::roomInvitation:
            startup->events().chatInvitationReceived(initiative.subject, initiative.address,
                                                     initiative.displayName, initiative.message);
            break;
        // A screen-share invitation needs the session to still exist; the other kinds go to the
        // startup service's events without it.
        case Kind::screenShare:
            // An invitation to a shared screen is one more message of theirs.
            if (auto open = session.lock()) {
                open->receiveMessage(initiative.message);
            }
            break;
        }
    }));
}

// Returns nullopt both on success and when there is no phone or no HTML to keep, so the caller
// tells a refusal only by a returned string.
std::optional<std::string> IMSession::save(const std::string& html) {
    auto phone = context_ ? context_->phone() : nullptr;
    if (!phone || html.empty()) {
        return std::nullopt;
    }
    auto archive = phone->getArchiveService();
    // An update that fails with no failure text means the item is gone, so control falls through
    // and saves a new item.
    if (archivedItemID_ != 0) {
        if (archive->update(archivedItemID_, html, platform::Date::now())) {
            return std::nullopt;
        }
        if (!archive->lastWriteFailure().empty()) {
            return archive->lastWriteFailure();
        }
    }
    // The first save, or the item was deleted meanwhile: what the chat holds is kept anew.
    const int kind = groupChat_ ? ArchiveItem::groupChat
                     : viaSms_  ? ArchiveItem::textMessage
                                : ArchiveItem::instantMessage;
    // The new item's ID is remembered so the next save updates this item instead of adding
    // another.
    if (auto item = archive->save(address_, html, platform::Date::now(), kind)) {
        archivedItemID_ = item->itemID();
        return std::nullopt;
    }
    // Without a refusal there is no archive to keep it in (none opened): nothing to tell.
    if (archive->lastWriteFailure().empty()) {
        return std::nullopt;
    }
    return archive->lastWriteFailure();
}

// Typing news for a session that has ended is dropped.
void IMSession::remoteTypingStateChanged(int state) {
    if (active_) {
        notifyDelegates([&](IMSessionPro& d) { d.remoteChatStateUpdate(state); });
    }
}

void IMSession::remoteDoesNotSupportHTML() {
    if (active_) {
        notifyDelegates([&](IMSessionPro& d) { d.imRemoteNotSupportHTML(); });
    }
}

// Group chats announce no earlier transcript.
void IMSession::announceArchive() {
    auto phone = context_ ? context_->phone() : nullptr;
    if (!phone || groupChat_) {
        return;
    }
    // The last chat before this one: this session's own transcript, archived as it grows,
    // is not "the last chat".
    auto items = phone->getArchiveService()->itemsFor(address_);
    // Trailing items that are this session's own transcript are skipped. With items [7, 9] and
    // archivedItemID_ 9, item 7 is announced.
    while (!items.empty() && archivedItemID_ != 0 && items.back()->itemID() == archivedItemID_) {
        items.pop_back();
    }
    // An item with empty content is not announced.
    if (auto item = items.empty() ? nullptr : items.back(); item && !item->content().empty()) {
        notifyDelegates([&](IMSessionPro& d) { d.archiveItemAdded(item); });
    }
}

// terminate is posted, so end returns before delegates or the service hear of it. The weak capture
// does not keep the session alive until then.
void IMSession::end() {
    if (!active_ || !context_) {
        return;
    }
    std::weak_ptr<IMSession> weak = weak_from_this();
    context_->post([weak] {
        if (auto self = weak.lock()) {
            self->terminate();
        }
    });
}

void IMSession::receiveMessage(const std::string& rawText, const std::string& rawHTML) {
    // After terminate, incoming text is dropped and is not recorded.
    if (!active_) {
        return;
    }
    // What comes off the network is repaired to UTF-8 here, before any window or the archive
    // sees it.
    const std::string text = receivedText(rawText);
    const std::string html = receivedText(rawHTML);
    // firstOne is true only while no incoming message has been recorded, which makes it true for
    // exactly the first received message.
    const bool first = std::none_of(messages_.begin(), messages_.end(),
                                    [](const IMMessage& m) { return m.incoming; });
    // Plain-text messages get escaped HTML, so delegates always receive a non-empty rich text.
    const std::string richText = html.empty() ? htmlFromPlainText(text) : html;
    messages_.push_back(IMMessage{true, text, platform::Date::now(), true, richText});
    // For a one-to-one chat, back() is the other party added by the constructor.
    const auto remote = participants_.back();
    const auto stamp = messages_.back().timeStamp;
    notifyDelegates(
        [&](IMSessionPro& d) { d.imMessageReceivedPlain(text, richText, stamp, first, remote); });
}

// The user's own participant is never returned. Addresses are compared with OVEntity::sameAddress,
// not as raw strings.
std::shared_ptr<ChatParticipant> IMSession::participantWithAddress(std::string_view address) const {
    const auto it = std::find_if(participants_.begin(), participants_.end(), [&](const auto& p) {
        return !p->isSelf() && OVEntity::sameAddress(p->address(), std::string(address));
    });
    return it == participants_.end() ? nullptr : *it;
}

void IMSession::addChatParticipant(const std::string& address, const std::string& inviteMessage,
                                   const std::string& displayName) {
    if (!groupChat_ || !active_ || address.empty()) {
        return;
    }
    // Status reports name the invitee by display name, or by address when none is given.
    const std::string name = displayName.empty() ? address : displayName;
    // Only members already in the room are refused. An address invited before but not yet joined
    // is invited again and added to invited_ once more.
    if (participantWithAddress(address)) {
        roomStatus(statusAlreadyInvited, name, "");
        return;
    }
    invited_.push_back(address);
    // Without a context no invitation goes out, yet statusInviteSent is still reported.
    if (context_) {
        context_->backend()->inviteToRoom(address_, address, inviteMessage);
    }
    roomStatus(statusInviteSent, name, "");
}

void IMSession::joinConference(const std::string& nickname, const std::string& password) {
    if (groupChat_ && active_ && context_) {
        context_->backend()->joinRoomAgain(address_, nickname, password);
    }
}

void IMSession::removeChatParticipant(const std::shared_ptr<ChatParticipant>& participant) {
    if (!groupChat_ || !active_ || !participant || participant->isSelf() ||
        !participantWithAddress(participant->address())) {
        return;
    }
    const std::string address = participant->address();
    const std::string name = participant->displayName();
    std::weak_ptr<IMSession> weak = weak_from_this();
    // The member goes when the room says they left; a refusal leaves them in and is told.
    const auto answered = [weak, address, name](bool removed) {
        auto self = weak.lock();
        if (self && !removed && self->participantWithAddress(address)) {
            self->roomStatus(statusError, name, "");
        }
    };
    // Without a context the request ends here with no answer at all.
    if (!context_) {
        return;
    }
    if (!host_ || persistent_) {
        // Only the room's maker removes, and nobody is removed from a kept room.
        context_->post([answered] { answered(false); });
        return;
    }
    // A successful removal is not acted on here: the member goes when the room reports them
    // leaving, through participantLeft.
    context_->backend()->removeFromRoom(address_, address, context_->guard(answered));
}

void IMSession::participantJoined(const std::string& address, const std::string& displayName) {
    // A second join of the same address is ignored, so each member appears once.
    if (!groupChat_ || !active_ || participantWithAddress(address)) {
        return;
    }
    auto participant = std::make_shared<ChatParticipant>(
        address, displayName.empty() ? address : displayName, false);
    participants_.push_back(participant);
    notifyDelegates([&](IMSessionPro& d) { d.chatParticipantAdded(participant); });
}

void IMSession::participantLeft(const std::string& address) {
    // Nothing is removed or told unless the address belongs to a current non-self member of an
    // active group chat.
    auto participant = groupChat_ && active_ ? participantWithAddress(address) : nullptr;
    if (!participant) {
        return;
    }
    std::erase(participants_, participant);
    notifyDelegates([&](IMSessionPro& d) { d.chatParticipantRemoved(participant); });
}

void IMSession::roomMessage(const std::string& address, const std::string& rawText) {
    if (!groupChat_ || !active_) {
        return;
    }
    const std::string text = receivedText(rawText);
    // A sender who is not a listed member gets a participant made just for this message; it is not
    // added to participants_.
    auto from = participantWithAddress(address);
    if (!from) {
        from = std::make_shared<ChatParticipant>(address, address, false);
    }
    const bool first = std::none_of(messages_.begin(), messages_.end(),
                                    [](const IMMessage& m) { return m.incoming; });
    const std::string html = htmlFromPlainText(text);
    messages_.push_back(IMMessage{true, text, platform::Date::now(), true, html});
    const auto stamp = messages_.back().timeStamp;
    notifyDelegates(
        [&](IMSessionPro& d) { d.imMessageReceivedPlain(text, html, stamp, first, from); });
}

void IMSession::roomStatus(int code, const std::string& info, const std::string& reason) {
    if (groupChat_ && active_) {
        notifyDelegates([&](IMSessionPro& d) { d.chatStatusUpdate(code, info, reason); });
    }
}

// active_ is cleared before anyone is told, so a repeated or reentrant terminate returns at once.
void IMSession::terminate() {
    if (!active_) {
        return;
    }
    active_ = false;
    // The shared_ptr keeps the session alive while the service erases its own reference. The
    // session must therefore be owned by a shared_ptr when this is called.
    auto self = shared_from_this();
    notifyDelegates([&](IMSessionPro& d) { d.imSessionEnded(self); });
    // Removal goes through the phone's IM service; without a context or phone the session stays in
    // any list that holds it.
    if (auto phone = context_ ? context_->phone() : nullptr) {
        phone->getIMService()->sessionEnded(self);
    }
}

void ChatInvitation::accept() {
    if (answered_ || !context_) {
        return;
    }
    // Marked answered before the join is posted, so a second accept, or a decline, does nothing.
    answered_ = true;
    context_->post([context = context_, room = roomAddress_] {
        if (auto phone = context->phone()) {
            phone->getIMService()->openGroupSession(room);
        }
    });
}

void ChatInvitation::decline(const std::string& reason) {
    // Only the first answer counts: a decline after an accept or an earlier decline keeps the
    // earlier state and reason.
    if (!answered_) {
        answered_ = true;
        declineReason_ = reason;
    }
}

OVIMService::OVIMService(std::shared_ptr<EngineContext> context) : context_(std::move(context)) {}

// Requires a started engine, a phone, and a default account that has the IM feature.
bool OVIMService::newIMAllowed() const {
    if (!context_ || !context_->started()) {
        return false;
    }
    auto phone = context_->phone();
    return phone && phone->getAccountService()->defaultAccount(OVAccountFeature::featureIM);
}

bool OVIMService::canNewIMSession(const std::string& address, bool /*viaXMPP*/, bool viaSms) const {
    if (address.empty() || !newIMAllowed()) {
        return false;
    }
    auto phone = context_->phone();
    // A text-message session also needs a default account with the SMS feature; the XMPP flag
    // plays no part.
    return !viaSms || phone->getAccountService()->defaultAccount(OVAccountFeature::featureSMS);
}

// Only active sessions match, and the group flag must agree, so a room and a one-to-one chat with
// the same address are never mixed up.
std::shared_ptr<IMSession> OVIMService::findSession(const std::string& address,
                                                    bool groupChat) const {
    auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& s) {
        return s->isActive() && s->isGroupChat() == groupChat &&
               OVEntity::sameAddress(s->remoteAddress(), address);
    });
    return it == sessions_.end() ? nullptr : *it;
}

std::shared_ptr<IMSession> OVIMService::addSession(const std::string& address,
                                                   const std::string& displayName, bool viaXMPP,
                                                   bool viaSms, bool groupChat) {
    // The name is resolved as the given name, then the first matching contact, then the address
    // itself.
    std::string name = displayName;
    if (name.empty() && context_) {
        if (auto phone = context_->phone()) {
            const auto matches = phone->getContactManager()->lookup("", address, "");
            name = matches.empty() ? address : matches.front()->displayName();
        }
    }
    auto session =
        std::make_shared<IMSession>(context_, "im-" + std::to_string(nextSession_++), address,
                                    name.empty() ? address : name, viaXMPP, viaSms, groupChat);
    sessions_.push_back(session);
    return session;
}

std::shared_ptr<IMSession> OVIMService::newIMSession(const std::string& address, bool viaXMPP,
                                                     bool viaSms) {
    return newIMSessionWithName(address, "", viaXMPP, viaSms);
}

std::shared_ptr<IMSession> OVIMService::newIMSessionWithName(const std::string& address,
                                                             const std::string& name, bool viaXMPP,
                                                             bool viaSms) {
    if (!canNewIMSession(address, viaXMPP, viaSms)) {
        return nullptr;
    }
    std::weak_ptr<IMSession> weak;
    bool existing = false;
    auto session = findSession(address, false);
    // An open session is reused only if it matches on SMS. Otherwise a second session with the
    // same address is added beside it.
    if (session && session->isSms() == viaSms) {
        existing = true;
    } else {
        session = addSession(address, name, viaXMPP, viaSms, false);
        // The user started this one; a session the other party starts is not ours to host.
        session->setHost(true);
    }
    weak = session;
    auto context = context_;
    // The notification is posted so the caller has the returned session before delegates hear of
    // it. If the session was released by then, nobody is told.
    context_->post([context, weak, existing] {
        auto phone = context->phone();
        auto session = weak.lock();
        if (!phone || !session) {
            return;
        }
        auto service = phone->getIMService();
        service->notifyDelegates([&](OVIMServicePro& d) {
            existing ? d.existingIMSession(session) : d.imSessionAdded(session);
        });
        // Only a new session announces the last archived chat; a reused one already has.
        if (!existing) {
            session->announceArchive();
        }
    });
    return session;
}

std::shared_ptr<IMSession> OVIMService::receiveMessage(const std::string& address,
                                                       const std::string& displayName,
                                                       const std::string& text, bool viaSms,
                                                       const std::string& html) {
    if (!context_ || !context_->started()) {
        return nullptr;
    }
    // A blocked party's messages are dropped unseen.
    if (auto phone = context_->phone();
        phone && phone->getPrivacyService()->dropsFrom(address, "message")) {
        return nullptr;
    }
    // The search ignores the SMS flag, so a message joins any active one-to-one session with the
    // address.
    auto session = findSession(address, false);
    if (!session) {
        session = addSession(address, displayName, !viaSms, viaSms, false);
        // Delegates hear of a new session before the message is recorded, so a window opened here
        // sees the message arrive.
        notifyDelegates([&](OVIMServicePro& d) { d.imSessionAdded(session); });
        session->announceArchive();
    }
    session->receiveMessage(text, html);
    if (auto phone = context_->phone()) {
        // A toast is raised for every received message, whether the session is new or not, but
        // only when there is a phone.
        auto toast = std::make_shared<Toast>(Toast::typeNewIM);
        const auto matches = phone->getContactManager()->lookup("", address, "");
        toast->setContact(matches.empty() ? nullptr : matches.front());
        toast->setIMSession(session);
        toast->setDisplay(session->remoteDisplayName(), address);
        phone->getToastService()->addToast(toast);
    }
    return session;
}

std::shared_ptr<IMSession> OVIMService::openGroupSession(const std::string& roomAddress) {
    return joinGroupSession(roomAddress, false);
}

std::shared_ptr<IMSession> OVIMService::joinGroupSession(const std::string& roomAddress,
                                                         bool started) {
    // An open room is reported as existing and returned without joining it again.
    if (auto existing = findSession(roomAddress, true)) {
        notifyDelegates([&](OVIMServicePro& d) { d.existingIMSession(existing); });
        return existing;
    }
    // The room goes by the name its server lists it under, when it is listed.
    std::string name =
        context_ ? listedRoomName(context_->backend()->configuration("chatRooms"), roomAddress)
                 : std::string();
    if (name.empty()) {
        name = roomAddress;
    }
    auto session = addSession(roomAddress, name, true, false, true);
    // What the room is to the user is known before its window opens.
    session->setHost(started);
    session->setPersistent(context_ && context_->backend()->keepsRoom(roomAddress));
    notifyDelegates([&](OVIMServicePro& d) { d.imSessionAdded(session); });
    if (context_) {
        // The network keeps the room's callback: it holds the engine weakly.
        std::weak_ptr<EngineContext> weak = context_;
        // The callback goes through the phone's IM service rather than this object, so room events
        // find the session through findSession there.
        context_->backend()->joinRoom(roomAddress, [weak](const GroupChatEvent& event) {
            auto context = weak.lock();
            if (auto phone = context ? context->phone() : nullptr) {
                phone->getIMService()->groupChatEvent(event);
            }
        });
    }
    return session;
}

void OVIMService::receiveInvitation(std::shared_ptr<ChatInvitation> invitation) {
    // A blocked party's invitations are dropped unseen, as its messages are.
    if (auto phone = context_ ? context_->phone() : nullptr;
        phone && phone->getPrivacyService()->dropsFrom(invitation->remoteAddress(),
                                                       "chat-room invitation")) {
        return;
    }
    notifyDelegates([&](OVIMServicePro& d) { d.newChatInvitation(invitation); });
}

void OVIMService::groupChatEvent(const GroupChatEvent& event) {
    // Events for a room with no active group session are dropped.
    auto session = findSession(event.room, true);
    if (!session) {
        return;
    }
    switch (event.kind) {
    case GroupChatEvent::Kind::joined:
        session->participantJoined(event.address, event.displayName);
        break;
    case GroupChatEvent::Kind::left:
        session->participantLeft(event.address);
        break;
    case GroupChatEvent::Kind::message:
        session->roomMessage(event.address, event.text);
        break;
    case GroupChatEvent::Kind::status:
        session->roomStatus(event.code, event.info, event.reason);
        break;
    }
}

// The session is found by pointer identity. A session not in the list is ignored, so
// imSessionRemoved is told at most once per session.
void OVIMService::sessionEnded(const std::shared_ptr<IMSession>& session) {
    auto it = std::find(sessions_.begin(), sessions_.end(), session);
    if (it == sessions_.end()) {
        return;
    }
    sessions_.erase(it);
    notifyDelegates([&](OVIMServicePro& d) { d.imSessionRemoved(session); });
}

void OVIMService::endAll() {
    // The loop walks a copy, because terminate can erase from sessions_ through the phone's IM
    // service. clear then drops whatever is left, such as sessions with no phone to remove them.
    const auto sessions = sessions_;
    for (const auto& session : sessions) {
        session->terminate();
    }
    sessions_.clear();
}

void OVIMService::participantPresenceChanged(const std::string& address) {
    // A copy again, since a delegate told of a presence change may end a session and change the
    // list.
    const auto sessions = sessions_;
    for (const auto& session : sessions) {
        if (!session->isGroupChat() && !session->isEnded()) {
            session->participantPresenceChanged(address);
        }
    }
}

// Only a non-self participant with the address triggers an update; for other addresses nothing is
// told.
void IMSession::participantPresenceChanged(const std::string& address) {
    if (auto participant = participantWithAddress(address)) {
        notifyDelegates([&](IMSessionPro& d) { d.chatParticipantPresenceUpdate(participant); });
    }
}
