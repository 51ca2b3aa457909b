/*
 * Places, receives and runs phone calls. ConversationService keeps the list of conversations,
 * creates one for each outgoing call (place) and each incoming call (receiveCall), and opens a
 * call history row for it from the start. Each Conversation drives its own state (answering, hold,
 * video, transfers, conference, recording) through the context's backend and reports each change
 * to its delegates. Most actions check a can… predicate, post the work to the context's run loop
 * and check again inside the posted task, since the call may have changed or gone by then; posted
 * tasks and backend callbacks hold weak pointers, so they do nothing once the call is released.
 * Conversation calls back into the service (conversationChanged, conversationEnded,
 * conversationFailed, micFollowsTalkingCall), which keeps the list, line count, history, music
 * players and mic in step. A consultation call placed for an attended transfer is held as the
 * consulted call's related conversation and is not in the list.
 */
#include "engine/ConversationService.h"

#include "engine/CallHistoryService.h"
#include "engine/CallRecording.h"
#include "engine/EngineContext.h"
#include "engine/OVAutoCompleteItem.h"
#include "engine/OVConnectService.h"
#include "engine/OVPrivacyService.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/StartupService.h"
#include "engine/TonePlayer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/MediaPlayers.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace {

// Walks preferences/<group>/<key> with existingSub at each level and returns null as soon as a
// level is missing, so a missing group or key reads as not set.
std::shared_ptr<SettingBlock> preferenceLeaf(PhoneService& phone, const char* group,
                                             const char* key) {
    auto block = phone.getPreferenceSettings()->existingSub("preferences");
    block = block ? block->existingSub(group) : nullptr;
    return block ? block->existingSub(key) : nullptr;
}

// A setting that is absent counts as off, as does one whose bool value is false.
bool preferenceOn(PhoneService& phone, const char* group, const char* key) {
    const auto leaf = preferenceLeaf(phone, group, key);
    return leaf && leaf->boolSetting();
}

} // namespace

Participant::Participant(std::string address, std::string displayName,
                         std::shared_ptr<CallInfo> callInfo)
    : address_(std::move(address)), displayName_(std::move(displayName)),
      callInfo_(std::move(callInfo)) {}

// The party's address as the lists show it, with its scheme removed by
// OVSpaceItem::addressWithoutScheme.
std::string Participant::addressToDisplay() const {
    return OVSpaceItem::addressWithoutScheme(address_);
}

// An incoming call starts as statusRingingIncoming with its party ringing. An outgoing call starts
// at statusConnected while its party is still connecting, so wasConnected_ (set by the answered
// event) is what tells whether it was answered. At first the remote party is the only one in the
// list, and it is audio-only unless the kind is video, so audio and conference calls both start
// audio-only.
Conversation::Conversation(std::shared_ptr<EngineContext> context, std::string callIdentifier,
                           Kind kind, bool incoming, std::shared_ptr<Participant> remote,
                           long long entityID)
    : context_(std::move(context)), callIdentifier_(std::move(callIdentifier)), kind_(kind),
      incoming_(incoming), entityID_(entityID), participants_{std::move(remote)},
      connectionStatus_(incoming ? statusRingingIncoming : statusConnected) {
    participants_.front()->setConnectionStatus(incoming ? Participant::statusRinging
                                                        : Participant::statusConnecting);
    participants_.front()->setAudioOnly(kind != Kind::video);
}

// The call must be established, not held here, not in a transfer, have no consultation of its own
// and not be one itself. With size() < 5 a fifth party can still be added, but a sixth cannot.
bool Conversation::canCallAndAddParticipant() const {
    return isEstablished() && !holdingLocally_ && transfer_ == Transfer::none && !related_ &&
           !consultedFor_.lock() && participants_.size() < 5;
}

// A consultation call (consultedFor_ still alive) can complete the transfer while it is
// established, the consulted call is live and the consulted call still names this one as its
// related call. Any other call can start a consultation only as an established one-to-one call
// with no transfer or consultation under way, and only while the service has a free line.
bool Conversation::canAttendedTransfer() const {
    if (auto consulted = consultedFor_.lock()) {
        return isEstablished() && consulted->isLive() && consulted->related_.get() == this;
    }
    if (!isEstablished() || participants_.size() != 1 || transfer_ != Transfer::none || related_ ||
        !context_) {
        return false;
    }
    auto phone = context_->phone();
    return phone && phone->getConversationService()->newConversationAllowed();
}

void Conversation::relatedChanged() {
    // Keeps this object alive while the delegates run, in case one of them drops the last other
    // reference.
    auto self = shared_from_this();
    notifyDelegates([](OVConversationBasePro& d) { d.relatedConversationChanged(); });
}

// Places a consultation call to `target` and parks it in related_ rather than in the service's
// list, so it is reached only through this call. Nothing happens for an empty target, for a call
// that is itself a consultation, or when canAttendedTransfer refuses. Backend events reach the
// consultation through a weak pointer, so events that arrive after it is released are dropped.
void Conversation::createRelatedConversation(const std::string& target) {
    if (target.empty() || consultedFor_.lock() || !canAttendedTransfer()) {
        return;
    }
    auto service = context_->phone()->getConversationService();
    auto consultation =
        std::make_shared<Conversation>(context_, service->nextCallIdentifier(), Kind::audio, false,
                                       service->makeParticipant(target, {}, true), -1);
    // The back link makes the consultation's canAttendedTransfer, attendedTransfer and finish
    // treat it as a consultation of this call.
    consultation->consultedFor_ = weak_from_this();
    consultation->participants_.front()->setConversation(consultation);
    // Listed in the history like any call placed, from the moment it is placed.
    consultation->historyId_ = context_->phone()->getCallHistoryService()->beginCall(
        service->historyRecord(*consultation));
    // Set before the hold and the notifications, so that linesInUse already counts the
    // consultation when linesInUseChange and reportNewConversationAllowed run.
    related_ = consultation;
    // The party waits on hold while the target is consulted.
    if (!holdingLocally_) {
        setHoldingLocally(true);
    }
    relatedChanged();
    service->notifyDelegates([](OVConversationServicePro& d) { d.linesInUseChange(); });
    service->reportNewConversationAllowed();
    std::weak_ptr<Conversation> weak = consultation;
    // A consultation is always placed as audio (video false), whatever this call's kind. It takes
    // its route from the participant's call info.
    context_->backend()->placeCall(
        consultation->callIdentifier_, target, false,
        consultation->participants_.front()->getCallInfo()->overHostedService(),
        context_->guard([weak](RemoteCallEvent event) {
            if (auto c = weak.lock()) {
                c->remoteEvent(event);
            }
        }));
}

// Run on the consultation call. The consulted call's party is handed to this call's party: the
// consulted call's transfer is marked succeeded with this party's address as its target, and the
// status value 3 is set and reported on the consulted call's party. Then both legs are hung up and
// both calls finished.
void Conversation::attendedTransfer() {
    auto consulted = consultedFor_.lock();
    if (!consulted || !canAttendedTransfer()) {
        return;
    }
    auto self = shared_from_this();
    auto party = consulted->participants_.front();
    consulted->transfer_ = Transfer::succeeded;
    consulted->transferTarget_ = participants_.front()->address();
    party->setTransferStatus(3, participants_.front()->address());
    // A copy is taken because the delegate lambda captures by reference.
    const auto target = consulted->transferTarget_;
    consulted->notifyDelegates(
        [&](OVConversationBasePro& d) { d.transferStatusChanged(party, 3, target); });
    // The two parties talk to each other now; neither call stays here.
    context_->backend()->hangUp(callIdentifier_);
    context_->backend()->hangUp(consulted->callIdentifier_);
    // This call is finished first. Its finish unlinks it from the consulted call and finishes its
    // history row, so the consulted call's own finish finds no related call left to hang up and
    // goes through the service's conversationEnded as usual.
    finish(statusEnded);
    consulted->finish(statusEnded);
}

// True when this call is established and at least one other listed call is established too.
// Consultation calls are not in the list, so they never count as the other call.
bool Conversation::canMerge() const {
    if (!isEstablished() || !context_) {
        return false;
    }
    auto phone = context_->phone();
    if (!phone) {
        return false;
    }
    for (const auto& other : phone->getConversationService()->getAllConversations()) {
        if (other.get() != this && other->isEstablished()) {
            return true;
        }
    }
    return false;
}

// Takes the call off its ring, held back until the posted task runs. The task checks canAnswer
// again, since the call may have been declined or ended in between. It clears the call's toasts,
// stops the ring, puts every other talking call on hold, and connects the party and then the call;
// setStatus stamps connectedAt_. A video call then starts its video, sending the user's picture.
void Conversation::answer() {
    if (!canAnswer() || !context_) {
        return;
    }
    std::weak_ptr<Conversation> weak = weak_from_this();
    context_->post([weak] {
        auto self = weak.lock();
        if (!self || !self->canAnswer()) {
            return;
        }
        auto phone = self->context_->phone();
        if (phone) {
            phone->getToastService()->removeToastsOf(self.get());
            phone->getTonePlayer()->stopRinging();
        }
        if (phone) {
            phone->getConversationService()->holdTalkingCalls(self.get());
        }
        self->participantStatus(self->participants_.front(), Participant::statusConnected);
        self->setStatus(statusConnected);
        if (self->isVideo()) {
            self->beginVideo(static_cast<int>(RemoteVideoService::Start::incomingAccepted), true);
        }
    });
}

// Each key is appended to tonesSent_ in the order pressed. It is played back to the user only when
// preferences/dtmfPlayback/playbackToUser is on.
void Conversation::sendTone(char key) {
    if (!canSendTones()) {
        return;
    }
    tonesSent_ += key;
    auto phone = context_ ? context_->phone() : nullptr;
    if (phone && preferenceOn(*phone, "dtmfPlayback", "playbackToUser")) {
        phone->getTonePlayer()->playKeyTone(key);
    }
}

// Needs an established call that is not held here, not already sending the user's picture, with no
// request pending and not a consultation. When the call already has video, only the user's picture
// is missing, so the answer is yes. Otherwise a request to add video is allowed unless the
// backend's allowVideo configuration is set to false; an absent value counts as allowed.
bool Conversation::canStartMyVideo() const {
    if (!isEstablished() || holdingLocally_ || sendingMyVideo_ || videoRequestPending_ ||
        consultedFor_.lock() || !context_) {
        return false;
    }
    if (hasVideo_) {
        return true;
    }
    auto phone = context_->phone();
    const auto allowVideo = context_->backend()->configuration("allowVideo");
    return phone && (allowVideo.isNull() || allowVideo.boolValue());
}

void Conversation::videoButtonsChanged() {
    auto self = shared_from_this();
    // Both are reported because starting and stopping the user's video become possible or
    // impossible together.
    notifyDelegates([](OVConversationBasePro& d) { d.canStartMyVideoUpdate(); });
    notifyDelegates([](OVConversationBasePro& d) { d.canStopMyVideoUpdate(); });
}

// `how` carries a RemoteVideoService::Start value as an int and is cast back here. Clears any
// pending request, marks the remote party as no longer audio-only and tells the remote video
// service whether the user's picture is sent.
void Conversation::beginVideo(int how, bool sendMine) {
    auto self = shared_from_this();
    hasVideo_ = true;
    sendingMyVideo_ = sendMine;
    videoRequestPending_ = false;
    participants_.front()->setAudioOnly(false);
    if (auto phone = context_ ? context_->phone() : nullptr) {
        phone->getRemoteVideoService()->videoStarted(
            self, static_cast<RemoteVideoService::Start>(how), sendMine);
    }
    videoButtonsChanged();
}

// With video already on, only the user's picture is turned on, without asking the other side.
// Otherwise a request goes to the backend, and the pending flag keeps canStartMyVideo false until
// the answer comes.
void Conversation::startMyVideo() {
    if (!canStartMyVideo()) {
        return;
    }
    auto phone = context_->phone();
    if (hasVideo_) {
        sendingMyVideo_ = true;
        phone->getRemoteVideoService()->sendingMyVideo(true);
        videoButtonsChanged();
        return;
    }
    videoRequestPending_ = true;
    videoButtonsChanged();
    std::weak_ptr<Conversation> weak = weak_from_this();
    // The answer is dropped when the call has ended or the request is no longer pending by the
    // time it comes. A refusal clears the flag and tells the remote video service the request
    // failed.
    context_->backend()->requestVideo(callIdentifier_, context_->guard([weak](bool accepted) {
        auto self = weak.lock();
        if (!self || !self->videoRequestPending_ || !self->isLive()) {
            return;
        }
        if (accepted) {
            self->beginVideo(static_cast<int>(RemoteVideoService::Start::requestAccepted), true);
            return;
        }
        self->videoRequestPending_ = false;
        if (auto phone = self->context_->phone()) {
            phone->getRemoteVideoService()->requestFailed();
        }
        self->videoButtonsChanged();
    }));
}

// Stops only the user's picture. hasVideo_ stays set, so the remote picture goes on, and a later
// startMyVideo sends again without a new request.
void Conversation::stopMyVideo() {
    if (!canStopMyVideo()) {
        return;
    }
    sendingMyVideo_ = false;
    if (auto phone = context_ ? context_->phone() : nullptr) {
        phone->getRemoteVideoService()->sendingMyVideo(false);
    }
    videoButtonsChanged();
}

// Ignored before the call is established or once it has video. The remote side's video starts
// without the user's picture; the user can send it later with startMyVideo.
void Conversation::remoteAddsVideo() {
    if (!isEstablished() || hasVideo_) {
        return;
    }
    auto self = shared_from_this();
    notifyDelegates([](OVConversationBasePro& d) { d.videoRequestedByRemote(); });
    beginVideo(static_cast<int>(RemoteVideoService::Start::requestedByRemote), false);
}

// Turns the call into an audio one, with the remote party marked audio-only, before answering it.
void Conversation::answerWithAudioOnly() {
    if (canAnswer()) {
        kind_ = Kind::audio;
        participants_.front()->setAudioOnly(true);
        answer();
    }
}

// Only a call at statusRingingIncoming is declined. Any other call, including one that rings while
// another is talked on, goes through end().
void Conversation::declineOrEnd() {
    if (connectionStatus() == statusRingingIncoming)
        decline();
    else
        end();
}

// turnedAway_ is set at once, so historyRecord counts an unanswered call as declined rather than
// missed. The hang-up and the finish wait for the posted task, and happen only while the call
// still rings.
void Conversation::decline() {
    if (!isRinging() || !context_) {
        return;
    }
    turnedAway_ = true;
    std::weak_ptr<Conversation> weak = weak_from_this();
    context_->post([weak] {
        if (auto self = weak.lock(); self && self->isRinging()) {
            self->context_->backend()->hangUp(self->callIdentifier_);
            self->finish(statusEnded);
        }
    });
}

void Conversation::end() {
    // A failed call stays listed while its failure is shown (see conversationFailed); ending it
    // removes it from the list at once.
    if (callFailed() && context_) {
        if (auto phone = context_->phone()) {
            phone->getConversationService()->conversationEnded(shared_from_this());
        }
        return;
    }
    if (!isLive() || !context_) {
        return;
    }
    // The hang-up goes out now. The finish follows after the backend's "callEnd" latency, unless
    // the call finished in between, for instance through the remote side's ended event.
    context_->backend()->hangUp(callIdentifier_);
    std::weak_ptr<Conversation> weak = weak_from_this();
    context_->post(context_->backend()->latency("callEnd"), [weak] {
        if (auto self = weak.lock(); self && self->isLive()) {
            self->finish(statusEnded);
        }
    });
}

// Both hold and resume check their predicate again in the posted task, since the call's state may
// have changed by the time it runs.
void Conversation::hold() {
    if (!canHold() || !context_) {
        return;
    }
    std::weak_ptr<Conversation> weak = weak_from_this();
    context_->post([weak] {
        if (auto self = weak.lock(); self && self->canHold()) {
            self->setHoldingLocally(true);
        }
    });
}

void Conversation::resume() {
    if (!canResume() || !context_) {
        return;
    }
    std::weak_ptr<Conversation> weak = weak_from_this();
    context_->post([weak] {
        if (auto self = weak.lock(); self && self->canResume()) {
            // The call talked on until now waits on hold while this one is taken back.
            if (auto phone = self->context_->phone()) {
                phone->getConversationService()->holdTalkingCalls(self.get());
            }
            self->setHoldingLocally(false);
        }
    });
}

// The status changes between statusConnected and statusHeld only for a call in one of those two
// states, so a ringing or ended call keeps its status. The mic setting then follows whichever call
// is now talked on.
void Conversation::setHoldingLocally(bool holding) {
    holdingLocally_ = holding;
    auto self = shared_from_this();
    notifyDelegates([&](OVConversationBasePro& d) { d.isHoldingLocallyChange(holding); });
    if (connectionStatus_ == statusConnected || connectionStatus_ == statusHeld) {
        setStatus(holding ? statusHeld : statusConnected);
    }
    if (auto phone = context_ ? context_->phone() : nullptr) {
        phone->getConversationService()->micFollowsTalkingCall();
    }
}

// Each party gets isConference(), not the raw flag. The loop runs over a copy of the list, so it
// is not disturbed if the list changes while the parties are told.
void Conversation::setConference(bool conference) {
    if (conference_ == conference) {
        return;
    }
    conference_ = conference;
    for (const auto& party : std::vector(participants_)) {
        party->setInConference(isConference());
    }
    notifyDelegates([&](OVConversationBasePro& d) { d.isConferenceChange(conference); });
}

void Conversation::participantStatus(const std::shared_ptr<Participant>& participant, int status) {
    // A status that does not change reports nothing.
    if (participant->connectionStatus() == status) {
        return;
    }
    participant->setConnectionStatus(status);
    notifyDelegates(
        [&](OVConversationBasePro& d) { d.connectionStatusChanged(participant, status); });
}

// The party is listed, bound to this conversation and told whether the call is a conference before
// delegates hear of it.
void Conversation::addParticipant(const std::shared_ptr<Participant>& participant) {
    participants_.push_back(participant);
    participant->setConversation(shared_from_this());
    participant->setInConference(isConference());
    notifyDelegates([&](OVConversationBasePro& d) { d.participantAdded(participant); });
}

// Marks the call turned away, so the history lists it as declined, and hangs it up at once. The
// posted finish runs only if the call still rings by then.
void Conversation::forward(const std::string& target) {
    if (!canForward() || target.empty() || !context_) {
        return;
    }
    turnedAway_ = true;
    context_->backend()->hangUp(callIdentifier_);
    std::weak_ptr<Conversation> weak = weak_from_this();
    context_->post([weak] {
        if (auto self = weak.lock(); self && self->isRinging()) {
            self->finish(statusEnded);
        }
    });
}

// Reports status 1 with the target on the remote party, then decides the outcome now from the
// backend's remoteAnswerFor(target) and applies it after the "callAnswer" latency. The task does
// nothing if the call ended or its transfer state changed in between.
void Conversation::blindTransfer(const std::string& target) {
    if (!canBlindTransfer() || target.empty() || !context_) {
        return;
    }
    transfer_ = Transfer::transferring;
    transferTarget_ = target;
    auto remote = participants_.front();
    remote->setTransferStatus(1, target);
    notifyDelegates([&](OVConversationBasePro& d) { d.transferStatusChanged(remote, 1, target); });
    // The other side is handed over when the target answers; a target that cannot take calls
    // leaves the call as it was, the failure said.
    auto backend = context_->backend();
    std::weak_ptr<Conversation> weak = weak_from_this();
    const auto answer = backend->remoteAnswerFor(target);
    context_->post(backend->latency("callAnswer"), [weak, answer] {
        auto self = weak.lock();
        if (!self || !self->isLive() || self->transfer_ != Transfer::transferring) {
            return;
        }
        // On success, status 3 is reported and the call is hung up and finished. Otherwise status
        // 4 is reported, then the transfer returns to none and the party's status to 0, so another
        // transfer can be tried.
        const bool done = answer == RemoteAnswer::answers;
        self->transfer_ = done ? Transfer::succeeded : Transfer::failed;
        auto party = self->participants_.front();
        party->setTransferStatus(done ? 3 : 4, self->transferTarget_);
        const auto target = self->transferTarget_;
        self->notifyDelegates([&](OVConversationBasePro& d) {
            d.transferStatusChanged(party, done ? 3 : 4, target);
        });
        if (done) {
            self->context_->backend()->hangUp(self->callIdentifier_);
            self->finish(statusEnded);
        } else {
            self->transfer_ = Transfer::none;
            party->setTransferStatus(0);
        }
    });
}

// Needs what a blind transfer needs, and the service must hand calls to mobile.
bool Conversation::canPushToMobile() const {
    auto phone = context_ ? context_->phone() : nullptr;
    return canBlindTransfer() && phone && phone->getConversationService()->handsCallsToMobile();
}

void Conversation::pushToMobile() {
    if (canPushToMobile()) {
        // A blind transfer to the configured handoff address, or to "handoff" when none is set.
        blindTransfer(context_->phone()->getConversationService()->mobileHandoffAddress());
    }
}

// Adds a party to this call on a leg of its own. The party is listed at once as connecting, before
// the backend answers. A leg is named after the call and a counter: for a call "call-7" with
// nextLeg_ at 0, the leg is "call-7.0" and the next one "call-7.1".
void Conversation::callAndAddParticipant(const std::string& address, long long /*entityID*/) {
    if (!canCallAndAddParticipant() || address.empty() || !context_) {
        return;
    }
    auto phone = context_->phone();
    if (!phone) {
        return;
    }
    auto party = phone->getConversationService()->makeParticipant(address, {}, true);
    party->setConnectionStatus(Participant::statusConnecting);
    addParticipant(party);
    const std::string leg = callIdentifier_ + "." + std::to_string(nextLeg_++);
    std::weak_ptr<Conversation> weak = weak_from_this();
    std::weak_ptr<Participant> weakParty = party;
    context_->backend()->placeCall(
        leg, address, false, party->getCallInfo()->overHostedService(),
        context_->guard([weak, weakParty](RemoteCallEvent event) {
            // Events are dropped once the call or the party is released, or the call is over.
            auto self = weak.lock();
            auto party = weakParty.lock();
            if (!self || !party || !self->isLive()) {
                return;
            }
            switch (event) {
            case RemoteCallEvent::ringing:
                self->participantStatus(party, Participant::statusRinging);
                break;
            // An answer from an added party turns the call into a conference.
            case RemoteCallEvent::answered:
                self->participantStatus(party, Participant::statusConnected);
                self->setConference(true);
                break;
            case RemoteCallEvent::busy:
            case RemoteCallEvent::unreachable:
            case RemoteCallEvent::rejected:
            // A failed or ended leg marks the party failed or disconnected and removes it from the
            // list. The conference flag then stays on only while more than one party is left.
            case RemoteCallEvent::ended: {
                self->participantStatus(party, event == RemoteCallEvent::ended
                                                   ? Participant::statusDisconnected
                                                   : Participant::statusFailedToConnect);
                auto& parties = self->participants_;
                auto it = std::find(parties.begin(), parties.end(), party);
                // The last party is never removed, because other methods read the call's party
                // through participants_.front().
                if (it != parties.end() && parties.size() > 1) {
                    parties.erase(it);
                    self->notifyDelegates(
                        [&](OVConversationBasePro& d) { d.participantRemoved(party); });
                    self->setConference(parties.size() > 1);
                }
                break;
            }
            default:
                break;
            }
        }));
}

// Folds every other established listed call into this one. Each such call has its recording
// stopped, its history carried onto its first party, its video taken over and its parties moved
// here. It is then emptied and removed from the list through conversationMoved, not
// conversationEnded, so its history row stays open. Those rows are finished when this call ends
// (conversationEnded calls finishCarriedHistory for each party). Afterwards this call is resumed
// if it was held, and it becomes a conference when it has more than one party.
void Conversation::merge() {
    if (!canMerge()) {
        return;
    }
    auto service = context_->phone()->getConversationService();
    auto self = shared_from_this();
    for (const auto& other : service->getAllConversations()) {
        if (other == self || !other->isEstablished()) {
            continue;
        }
        // The recording must stop before the parties move, because stopRecordingNow names the file
        // after that call's first party.
        if (other->recording_) {
            other->stopRecordingNow();
        }
        // Must run before the parties are moved: carryHistoryOf stores the record on the first
        // party and does nothing for an empty list.
        service->carryHistoryOf(*other);
        takeVideoOf(*other);
        for (const auto& party : other->participants_) {
            addParticipant(party);
        }
        other->participants_.clear();
        other->holdingLocally_ = false;
        // Set directly rather than through setStatus or finish, so that none of the ended
        // notifications or history of a finished call follow. conversationMoved then takes it out
        // of the list.
        other->connectionStatus_ = statusEnded;
        service->conversationMoved(other);
    }
    if (holdingLocally_) {
        setHoldingLocally(false);
    }
    setConference(participants_.size() > 1);
    videoJoinedConference();
}

// Only a call with video hands anything over. The user's picture stays on here if it was sent in
// either call, and the other call's video state is cleared, so its later removal does not end this
// picture.
void Conversation::takeVideoOf(Conversation& other) {
    if (!other.hasVideo_) {
        return;
    }
    // The party's picture goes on in this call and ends with it, as its history does.
    hasVideo_ = true;
    sendingMyVideo_ = sendingMyVideo_ || other.sendingMyVideo_;
    other.hasVideo_ = false;
    other.sendingMyVideo_ = false;
    other.videoRequestPending_ = false;
    videoButtonsChanged();
}

// The remote video service is told only when the merged call has video and counts as a conference.
void Conversation::videoJoinedConference() {
    auto phone = context_ ? context_->phone() : nullptr;
    if (phone && hasVideo_ && isConference()) {
        phone->getRemoteVideoService()->joinedConference(shared_from_this());
    }
}

// Whether it fails is decided now: no service, a failure the service had kept
// (takeRecordingFailure), no folder, or a folder that cannot be made. The posted task checks
// canStartRecording again before it reports either outcome. On success the start time is taken
// from the main run loop's clock.
void Conversation::startRecording() {
    if (!canStartRecording() || !context_) {
        return;
    }
    auto phone = context_->phone();
    auto service = phone ? phone->getConversationService() : nullptr;
    const auto folder = service ? service->recordingsFolder() : std::filesystem::path();
    // The folder made for recordings is the user's alone (0700) whatever the umask; one that
    // is there already keeps the rights the user gave it.
    const bool failed = !service || service->takeRecordingFailure() || folder.empty() ||
                        !platform::createMissingPrivateFolders(folder);
    std::weak_ptr<Conversation> weak = weak_from_this();
    context_->post([weak, failed] {
        auto self = weak.lock();
        if (!self || !self->canStartRecording()) {
            return;
        }
        if (failed) {
            self->notifyDelegates([](OVConversationBasePro& d) { d.startRecordingFailed(); });
            return;
        }
        self->recording_ = true;
        self->recordingStarted_ = platform::RunLoop::main().now();
        self->notifyDelegates([](OVConversationBasePro& d) { d.recordingStarted(); });
    });
}

void Conversation::stopRecording() {
    // Nothing is recorded when the call does not record. The stop itself waits for the posted
    // task.
    if (!recording_ || !context_) {
        return;
    }
    std::weak_ptr<Conversation> weak = weak_from_this();
    context_->post([weak] {
        if (auto self = weak.lock(); self && self->recording_) {
            self->stopRecordingNow();
        }
    });
}

// Ends the recording at once and writes it to the recordings folder, named after the first party's
// display name, or "call" when the call has no parties (as after a merge moved them away). The
// length is measured from recordingStarted_ on the main run loop's clock. A file that cannot be
// written is reported as startRecordingFailed.
void Conversation::stopRecordingNow() {
    recording_ = false;
    auto phone = context_ ? context_->phone() : nullptr;
    if (!phone) {
        return;
    }
    const auto folder = phone->getConversationService()->recordingsFolder();
    const double seconds = platform::RunLoop::main().now() - recordingStarted_;
    const auto file = CallRecording::write(
        folder, participants_.empty() ? std::string("call") : participants_.front()->displayName(),
        seconds);
    if (!file) {
        notifyDelegates([](OVConversationBasePro& d) { d.startRecordingFailed(); });
        return;
    }
    // The path is split for the delegates: for "Recordings/party.wav" the folder is "Recordings",
    // the name "party" and the extension ".wav" with its dot.
    const std::string name = file->stem().string();
    const std::string extension = file->extension().string();
    const std::string where = file->parent_path().string();
    notifyDelegates([&](OVConversationBasePro& d) { d.recordingStopped(where, name, extension); });
}

// Applies a backend event to a live call; events for a call that has ended are dropped.
void Conversation::remoteEvent(RemoteCallEvent event) {
    if (!isLive()) {
        return;
    }
    auto self = shared_from_this();
    // A consultation call's every change shows on the consulted call's panel.
    struct TellConsulted {
        std::weak_ptr<Conversation> consulted;
        ~TellConsulted() {
            if (auto call = consulted.lock(); call && call->related_) {
                call->relatedChanged();
            }
        }
    } tell{consultedFor_};
    auto remote = participants_.front();
    switch (event) {
    case RemoteCallEvent::ringing:
        participantStatus(remote, Participant::statusRinging);
        break;
    case RemoteCallEvent::answered:
        // A repeated answered event is ignored.
        if (wasConnected_) {
            break;
        }
        participantStatus(remote, Participant::statusConnected);
        wasConnected_ = true;
        connectedAt_ = platform::RunLoop::main().now();
        // An outgoing call is already at statusConnected, so setStatus would see no change. The
        // notifications it would send are therefore sent here, with status 0.
        if (connectionStatus_ == statusConnected) {
            // Still 0, as while the call was placed: tell the change of state all the same.
            notifyDelegates(
                [&](OVConversationBasePro& d) { d.conversationStatusChanged(self, 0); });
            notifyDelegates([](OVConversationBasePro& d) { d.connectionStatusChange(0); });
            tellSecurity();
            if (auto phone = context_ ? context_->phone() : nullptr) {
                phone->getConversationService()->conversationChanged(self);
            }
        } else {
            setStatus(statusConnected);
        }
        // A consultation call never starts video.
        if (isVideo() && !consultedFor_.lock()) {
            beginVideo(static_cast<int>(RemoteVideoService::Start::negotiated), true);
        }
        break;
    case RemoteCallEvent::busy:
    case RemoteCallEvent::unreachable:
    case RemoteCallEvent::rejected:
        // busy and unreachable map to failures of their own names; rejected maps to declined.
        failure_ = event == RemoteCallEvent::busy          ? Failure::busy
                   : event == RemoteCallEvent::unreachable ? Failure::unreachable
                                                           : Failure::declined;
        participantStatus(remote, Participant::statusFailedToConnect);
        finish(statusFailed);
        break;
    case RemoteCallEvent::ended:
        // A caller who gives up before the call was answered leaves a missed call, which the
        // history counts as it keeps the call.
        finish(statusEnded);
        break;
    case RemoteCallEvent::heldByRemote:
    case RemoteCallEvent::resumedByRemote: {
        const bool held = event == RemoteCallEvent::heldByRemote;
        // Hold and resume before the call was answered, or ones that repeat the current state, are
        // ignored.
        if (!wasConnected_ || holdingRemotely_ == held) {
            break;
        }
        holdingRemotely_ = held;
        remote->setHoldingRemotely(held);
        notifyDelegates([&](OVConversationBasePro& d) { d.isHoldingRemotelyChange(held); });
        break;
    }
    case RemoteCallEvent::transferredByRemote:
        // A transfer by the remote side before the call was answered is ignored. Status 2 is
        // reported without a target.
        if (!wasConnected_) {
            break;
        }
        transfer_ = Transfer::beingTransferred;
        remote->setTransferStatus(2);
        notifyDelegates(
            [&](OVConversationBasePro& d) { d.transferStatusChanged(remote, 2, std::string()); });
        break;
    }
}

// Moves the call to `status` and tells the delegates, the security state and the service. The
// first move to statusConnected stamps connectedAt_, which the history's duration counts from. A
// call being transferred by the remote side returns to no transfer once it is connected again.
void Conversation::setStatus(int status) {
    if (status == connectionStatus_) {
        return;
    }
    connectionStatus_ = status;
    if (!wasConnected_ && status == statusConnected) {
        wasConnected_ = true;
        connectedAt_ = platform::RunLoop::main().now();
    }
    if (status == statusConnected && transfer_ == Transfer::beingTransferred) {
        transfer_ = Transfer::none;
    }
    auto self = shared_from_this();
    notifyDelegates([&](OVConversationBasePro& d) { d.conversationStatusChanged(self, status); });
    notifyDelegates([&](OVConversationBasePro& d) { d.connectionStatusChange(status); });
    tellSecurity();
    if (auto phone = context_ ? context_->phone() : nullptr) {
        phone->getConversationService()->conversationChanged(self);
        phone->getConversationService()->micFollowsTalkingCall();
    }
}

// Ends the call's own state in this order: it unlinks any consultation in either direction, stops
// recording, clears the hold, disconnects the parties, removes toasts, ends video, sets the status
// and tells the delegates. Only then does the history row close or the service drop the call.
void Conversation::finish(int status) {
    auto self = shared_from_this();
    // Still the consultation of a call (neither merged into it nor split off as a call of its
    // own): no list holds it, so its history row is finished here.
    const bool consultation = consultedFor_.lock() != nullptr;
    // A consultation ends with the call it was placed for; a consultation that ends leaves
    // that call on hold, free for another transfer.
    if (auto consultation = std::move(related_)) {
        related_.reset();
        // A consultation that has already ended is neither hung up nor finished again.
        if (consultation->isLive()) {
            if (context_) {
                context_->backend()->hangUp(consultation->callIdentifier_);
            }
            consultation->finish(statusEnded);
        }
    }
    // A consultation ending on its own frees the consulted call, which stays on hold, and the
    // service recounts lines because the consultation no longer holds one.
    if (auto consulted = consultedFor_.lock(); consulted && consulted->related_ == self) {
        consulted->related_.reset();
        consultedFor_.reset();
        consulted->relatedChanged();
        if (auto phone = context_ ? context_->phone() : nullptr) {
            auto service = phone->getConversationService();
            service->notifyDelegates([](OVConversationServicePro& d) { d.linesInUseChange(); });
            service->reportNewConversationAllowed();
        }
    }
    if (recording_) {
        stopRecordingNow();
    }
    holdingLocally_ = false;
    // A party that could not be reached keeps saying so.
    if (status != statusFailed) {
        for (const auto& party : participants_) {
            participantStatus(party, Participant::statusDisconnected);
        }
    }
    auto phone = context_ ? context_->phone() : nullptr;
    if (phone) {
        phone->getToastService()->removeToastsOf(this);
    }
    // A video call placed here that ended before its picture came (failed, given up) ends
    // its video all the same: the window that came up for it goes with it.
    const bool hadVideo = hasVideo_ || (isVideo() && !incoming_);
    hasVideo_ = false;
    sendingMyVideo_ = false;
    videoRequestPending_ = false;
    // setStatus runs after the hold and video flags are cleared, so the service and delegates see
    // the call already without them.
    setStatus(status);
    if (hadVideo && phone) {
        phone->getRemoteVideoService()->videoStopped(*this);
    }
    notifyDelegates([](OVConversationBasePro& d) { d.conversationEnded(); });
    // A consultation is not in the service's list, so its history row is finished here. A row
    // opened by beginCall (non-zero id) is ended; otherwise the record is added whole.
    if (phone && consultation) {
        // Transferred, cancelled, ended with its call or failed: its history row is finished
        // as any placed call's.
        auto record = phone->getConversationService()->historyRecord(*this);
        if (record.id != 0)
            phone->getCallHistoryService()->endCall(std::move(record));
        else
            phone->getCallHistoryService()->addCall(std::move(record));
    } else if (phone) {
        // A failed call goes to conversationFailed, which may keep it listed for a while to show
        // the failure.
        if (status == statusFailed) {
            phone->getConversationService()->conversationFailed(self);
        } else {
            phone->getConversationService()->conversationEnded(self);
        }
    }
}

ConversationService::ConversationService(std::shared_ptr<EngineContext> context)
    : context_(std::move(context)) {}

// The first listed call that is established and not held here, or null.
std::shared_ptr<Conversation> ConversationService::getLiveConversation() const {
    for (const auto& c : conversations_) {
        if (c->isEstablished() && !c->isHoldingLocally()) {
            return c;
        }
    }
    return nullptr;
}

// Counts each live listed call and each live consultation under one. For example, one live call
// that has a live consultation uses 2 lines.
int ConversationService::linesInUse() const {
    int lines = 0;
    for (const auto& c : conversations_) {
        lines += c->isLive() ? 1 : 0;
        // A consultation call has no place in the list but holds a line of its own.
        const auto related = c->getRelatedConversation();
        lines += related && related->isLive() ? 1 : 0;
    }
    return lines;
}

// Returns a copy, so callers can iterate it while calls join or leave the list.
std::vector<std::shared_ptr<Conversation>> ConversationService::getAllConversations() const {
    return conversations_;
}

bool ConversationService::hasConference() const {
    return std::any_of(conversations_.begin(), conversations_.end(),
                       [](const auto& c) { return c->isConference() && c->isLive(); });
}

// A new call needs the service to be available and a line free below maximumLines, with
// consultations counted.
bool ConversationService::newConversationAllowed() const {
    return isAvailable() && linesInUse() < maximumLines;
}

bool ConversationService::canVideoConversation() const {
    if (!newConversationAllowed()) {
        return false;
    }
    const auto allowVideo = context_->backend()->configuration("allowVideo");
    return allowVideo.isNull() || allowVideo.boolValue();
}

// False until the context has started. After that it is true when the backend configuration's
// pullFromMobile is on, or when the startup's features service makes pullFromMobile available.
bool ConversationService::handsCallsToMobile() const {
    if (!context_ || !context_->started()) {
        return false;
    }
    // The provisioning turns it on for everyone, or the network's switch for the session.
    auto* startup = context_->startup();
    return context_->backend()->configuration("pullFromMobile").boolValue() ||
           (startup && startup->featuresService()->featureAvailable("pullFromMobile"));
}

// Falls back to "handoff" when pullFromMobileAddress is empty or there is no context.
std::string ConversationService::mobileHandoffAddress() const {
    const auto address =
        context_ ? context_->backend()->configuration("pullFromMobileAddress").stringValue()
                 : std::string();
    return address.empty() ? "handoff" : address;
}

bool ConversationService::canPullFromMobile() const {
    return handsCallsToMobile() && newConversationAllowed();
}

std::shared_ptr<Conversation> ConversationService::audioConversation(const std::string& address,
                                                                     long long entityID) {
    return place(address, entityID, Conversation::Kind::audio);
}

std::shared_ptr<Conversation>
ConversationService::audioConversation(const std::string& address, long long entityID,
                                       const std::string& displayName,
                                       const std::shared_ptr<OVAccount>& account) {
    return place(address, entityID, Conversation::Kind::audio, displayName, false, account);
}

std::shared_ptr<Conversation> ConversationService::videoConversation(const std::string& address,
                                                                     long long entityID) {
    // A video call is refused (null) when no new call is allowed or the backend turns allowVideo
    // off.
    if (!canVideoConversation()) {
        return nullptr;
    }
    return place(address, entityID, Conversation::Kind::video);
}

std::shared_ptr<Conversation>
ConversationService::videoConversation(const std::string& address, long long entityID,
                                       const std::string& displayName,
                                       const std::shared_ptr<OVAccount>& account) {
    if (!canVideoConversation()) {
        return nullptr;
    }
    return place(address, entityID, Conversation::Kind::video, displayName, false, account);
}

std::shared_ptr<Conversation>
ConversationService::conferenceConversation(const std::string& address, long long entityID,
                                            const std::string& displayName) {
    return place(address, entityID, Conversation::Kind::conference, displayName);
}

bool ConversationService::canConferenceFocusConversation() const {
    return context_ && newConversationAllowed() &&
           !context_->backend()->configuration("conferenceFocusAddress").stringValue().empty();
}

// Places an audio conference call to the configured conferenceFocusAddress, marked as a remote
// conference focus with no entity (-1). Without a context or an address it returns null.
std::shared_ptr<Conversation> ConversationService::conferenceFocusConversation() {
    if (!context_) {
        return nullptr;
    }
    const auto focus = context_->backend()->configuration("conferenceFocusAddress").stringValue();
    if (focus.empty()) {
        return nullptr;
    }
    return place(focus, -1, Conversation::Kind::conference, {}, true);
}

// The call to pull from mobile goes to the handoff address, with no entity (-1).
std::shared_ptr<Conversation> ConversationService::pullFromMobile(const std::string& displayName) {
    if (!canPullFromMobile()) {
        return nullptr;
    }
    return place(mobileHandoffAddress(), -1, Conversation::Kind::audio, displayName);
}

// Does nothing before the context has started, without a phone, or when the deskphone is already
// in use. The option change is reported before the deskphone service connects.
void ConversationService::useDeskphone() {
    auto phone = context_ && context_->started() ? context_->phone() : nullptr;
    if (!phone || usingDeskphone_) {
        return;
    }
    usingDeskphone_ = true;
    reportCallOptionsChanged();
    phone->getDeskphoneService()->connect();
}

// Undoes useDeskphone: the option change is reported and the deskphone service disconnected.
void ConversationService::useLocalAccountForCall() {
    if (!usingDeskphone_) {
        return;
    }
    usingDeskphone_ = false;
    reportCallOptionsChanged();
    if (auto phone = context_ ? context_->phone() : nullptr) {
        phone->getDeskphoneService()->disconnect();
    }
}

// Each setter reports only a real change.
void ConversationService::setAutoAnswer(bool on) {
    if (on != autoAnswer_) {
        autoAnswer_ = on;
        reportCallOptionsChanged();
    }
}

void ConversationService::setAnonymous(bool on) {
    if (on != anonymous_) {
        anonymous_ = on;
        reportCallOptionsChanged();
    }
}

void ConversationService::setLettersToNumbers(bool on) {
    if (on != lettersToNumbers_) {
        lettersToNumbers_ = on;
        reportCallOptionsChanged();
    }
}

// With a context, the report is posted and runs later on the run loop, once for each change.
// Without a context the delegates are told at once.
void ConversationService::reportCallOptionsChanged() {
    if (!context_) {
        notifyDelegates([](OVConversationServicePro& d) { d.callOptionsChanged(); });
        return;
    }
    std::weak_ptr<ConversationService> weak = weak_from_this();
    context_->post([weak] {
        if (auto self = weak.lock()) {
            self->notifyDelegates([](OVConversationServicePro& d) { d.callOptionsChanged(); });
        }
    });
}

// Numbers increase for the service's lifetime and are shared by outgoing, incoming and
// consultation calls: "call-0", "call-1", and so on.
std::string ConversationService::nextCallIdentifier() {
    return "call-" + std::to_string(nextCall_++);
}

// Picks the route and the account of an outgoing call. Without a phone it is the user's own
// account with none chosen. When the connect service carries calls and no account was asked for,
// the call goes over the hosted service with no account. Otherwise the account is the one asked
// for, else accountForCall_, else the default call account. The call then goes around the connect
// service while that service is signed in and connected, else through the user's own account.
std::pair<CallRoute, std::shared_ptr<OVAccount>>
ConversationService::routeOfNewCall(const std::shared_ptr<OVAccount>& account) const {
    auto phone = context_ ? context_->phone() : nullptr;
    if (!phone)
        return {CallRoute::ownAccount, nullptr};
    const auto service = phone->getConnectService();
    if (service && service->carriesCalls() && !account)
        return {CallRoute::hostedService, nullptr};
    auto chosen = account ? account : accountForCall_.lock();
    if (!chosen)
        chosen = phone->getAccountService()->defaultAccount(OVAccountFeature::featureCall);
    const bool aroundService = service && service->isSignedIn() && service->isConnected();
    return {aroundService ? CallRoute::ownAccountAroundService : CallRoute::ownAccount, chosen};
}

// Builds the party of a call together with its CallInfo. The contact is the first lookup match for
// the address. Its address type comes from the first of that contact's fields holding the same
// address; without a match it stays softphone. The account comes from routeOfNewCall for an
// outgoing call, or is the default call account for an incoming one. It decides encryption and the
// account name, which over the hosted service is that service's call account name. Without a phone
// all of these keep their defaults.
std::shared_ptr<Participant>
ConversationService::makeParticipant(const std::string& address, const std::string& displayName,
                                     bool outgoing,
                                     const std::shared_ptr<OVAccount>& accountOfThisCall) const {
    auto phone = context_ ? context_->phone() : nullptr;
    std::shared_ptr<OVEntity> contact;
    OVAddressType type = OVAddressType::softphone;
    std::string accountUsed;
    CallRoute route = CallRoute::ownAccount;
    bool encrypted = false;
    if (phone) {
        const auto matches = phone->getContactManager()->lookup("", address, "");
        if (!matches.empty()) {
            contact = matches.front();
            for (const auto& field : contact->fields()) {
                if (OVEntity::sameAddress(field->valueStr(), address)) {
                    type = addressTypeOfFieldName(field->name());
                    break;
                }
            }
        }
        std::shared_ptr<OVAccount> account;
        if (outgoing)
            std::tie(route, account) = routeOfNewCall(accountOfThisCall);
        else
            account = phone->getAccountService()->defaultAccount(OVAccountFeature::featureCall);
        encrypted = account && account->encryptsCalls();
        // The account the call goes out through names it; over the hosted service, that
        // service's own account.
        accountUsed = account ? account->accountName()
                      : route == CallRoute::hostedService
                          ? phone->getConnectService()->callAccountName()
                          : std::string();
    }
    // An empty address, or one that contains "anonymous" anywhere, marks the caller anonymous.
    const bool anonymous = address.empty() || address.find("anonymous") != std::string::npos;
    std::string name = displayName;
    if (name.empty()) {
        // A party the contacts do not know is named by its address without the scheme, as
        // the other lists show it.
        name = contact ? contact->displayName() : OVSpaceItem::addressWithoutScheme(address);
    }
    auto info = std::make_shared<CallInfo>(type, contact, anonymous, accountUsed);
    info->setRoute(route);
    info->setEncrypted(encrypted);
    info->setDisplay(name);
    std::vector<std::shared_ptr<OVEntity>> matches;
    // Looked up again so that the call address carries every match, not only the contact chosen
    // above.
    if (phone) {
        matches = phone->getContactManager()->lookup("", address, "");
    }
    info->setCallAddress(std::make_shared<OVAddress>(address, std::move(matches)));
    return std::make_shared<Participant>(address, name, std::move(info));
}

// Starts an outgoing call. It returns null without a context, for an empty address, or when no new
// call is allowed. Every talking call is put on hold first. The new call is listed and its history
// row opened at once, so lines and history count it from now. The delegates hear of it and the
// backend places it only in the posted task, which does nothing if the call has ended by then.
std::shared_ptr<Conversation>
ConversationService::place(const std::string& address, long long entityID, Conversation::Kind kind,
                           const std::string& displayName, bool remoteConferenceFocus,
                           const std::shared_ptr<OVAccount>& account) {
    if (!context_ || address.empty() || !newConversationAllowed()) {
        return nullptr;
    }
    holdTalkingCalls(nullptr);
    auto conversation = std::make_shared<Conversation>(
        context_, nextCallIdentifier(), kind, false,
        makeParticipant(address, displayName, true, account), entityID);
    conversation->remoteConferenceFocus_ = remoteConferenceFocus;
    conversation->participants().front()->setConversation(conversation);
    conversations_.push_back(conversation);
    if (auto phone = context_->phone()) {
        conversation->historyId_ =
            phone->getCallHistoryService()->beginCall(historyRecord(*conversation));
    }
    reportNewConversationAllowed();
    std::weak_ptr<ConversationService> weakService = weak_from_this();
    std::weak_ptr<Conversation> weak = conversation;
    context_->post([weakService, weak] {
        auto service = weakService.lock();
        auto conversation = weak.lock();
        if (!service || !conversation || !conversation->isLive()) {
            return;
        }
        const bool focus = conversation->isRemoteConferenceFocus();
        service->notifyDelegates(
            [&](OVConversationServicePro& d) { d.conversationAdded(conversation, false, focus); });
        service->notifyDelegates([](OVConversationServicePro& d) { d.linesInUseChange(); });
        service->notifyDelegates([&](OVConversationServicePro& d) {
            d.onActiveOrRingingConversationChange(conversation);
        });
        auto& context = *service->context_;
        const auto& party = conversation->participants().front();
        context.backend()->placeCall(
            conversation->callIdentifier(), party->address(), conversation->isVideo(),
            party->getCallInfo()->overHostedService(), context.guard([weak](RemoteCallEvent event) {
                if (auto c = weak.lock()) {
                    c->remoteEvent(event);
                }
            }));
    });
    return conversation;
}

// Takes a call from the network. It returns null before the context has started, and also for a
// blocked caller, who is never listed. `busy` is decided before the new call exists and means that
// some listed call is established and at statusConnected, that is, talked on rather than held.
std::shared_ptr<Conversation> ConversationService::receiveCall(const std::string& address,
                                                               const std::string& displayName,
                                                               bool video) {
    if (!context_ || !context_->started()) {
        return nullptr;
    }
    const bool busy = std::any_of(conversations_.begin(), conversations_.end(), [](const auto& c) {
        return c->isEstablished() && c->connectionStatus() == Conversation::statusConnected;
    });
    auto conversation = std::make_shared<Conversation>(
        context_, nextCallIdentifier(),
        video ? Conversation::Kind::video : Conversation::Kind::audio, true,
        makeParticipant(address, displayName, false), -1);
    conversation->participants().front()->setConversation(conversation);
    // A blocked caller is turned away unheard: no ring, no panel, only the history's record
    // of a call declined.
    if (auto phone = context_->phone(); phone && phone->getPrivacyService()->refuses(address)) {
        conversation->turnedAway_ = true;
        auto record = historyRecord(*conversation);
        record.blocked = true;
        phone->getCallHistoryService()->addCall(record);
        context_->backend()->hangUp(conversation->callIdentifier());
        return nullptr;
    }
    if (busy) {
        // Done before the call is listed, so the conversationChanged inside setStatus finds no
        // listed call and reports nothing. The delegates hear of it below through
        // conversationAdded.
        conversation->setStatus(Conversation::statusRingingWaiting);
    }
    conversations_.push_back(conversation);
    // Kept from its first ring, so that the history dates it from then.
    if (auto phone = context_->phone()) {
        conversation->historyId_ =
            phone->getCallHistoryService()->beginCall(historyRecord(*conversation));
    }
    reportNewConversationAllowed();
    notifyDelegates(
        [&](OVConversationServicePro& d) { d.conversationAdded(conversation, true, false); });
    notifyDelegates([](OVConversationServicePro& d) { d.linesInUseChange(); });
    notifyDelegates(
        [&](OVConversationServicePro& d) { d.onActiveOrRingingConversationChange(conversation); });
    if (auto phone = context_->phone()) {
        auto toast = std::make_shared<Toast>(Toast::typeIncomingCall);
        const auto remote = conversation->participants().front();
        toast->setConversation(conversation);
        toast->setContact(remote->getCallInfo()->contact());
        toast->setDisplay(remote->displayName(), remote->addressToDisplay());
        phone->getToastService()->addToast(toast);
    }
    // A call that rings while another is talked on is never answered automatically.
    if (autoAnswer_ && !busy)
        scheduleAutoAnswer(conversation);
    return conversation;
}

// Answered after the delay of preferences/callAutomation/autoAnswerWaitTime (seconds) when it
// still rings then and no other call is being talked on; a video call keeps its picture only
// with autoAnswerWithVideo. The auto-answer sound tells the user the call was taken.
void ConversationService::scheduleAutoAnswer(const std::shared_ptr<Conversation>& conversation) {
    // The wait is read with longSetting(0, 600); a missing setting means no wait, and the call is
    // then answered on the run loop's next turn. The posted task gives up if auto-answer has been
    // turned off or the call no longer rings as statusRingingIncoming, as when it was declined,
    // answered or ended meanwhile.
    auto phone = context_->phone();
    if (!phone)
        return;
    const auto wait = preferenceLeaf(*phone, "callAutomation", "autoAnswerWaitTime");
    const double delay = wait ? double(wait->longSetting(0, 600)) : 0;
    std::weak_ptr<ConversationService> weakService = weak_from_this();
    std::weak_ptr<Conversation> weak = conversation;
    context_->post(delay, [weakService, weak] {
        auto service = weakService.lock();
        auto call = weak.lock();
        if (!service || !call || !service->autoAnswer_ ||
            call->connectionStatus() != Conversation::statusRingingIncoming)
            return;
        auto phone = service->context_->phone();
        if (!phone)
            return;
        if (call->isVideo() && !preferenceOn(*phone, "callAutomation", "autoAnswerWithVideo"))
            call->answerWithAudioOnly();
        else
            call->answer();
        if (preferenceOn(*phone, "alerts", "enableSounds") &&
            !preferenceOn(*phone, "alerts", "disableAutoAnswerSound"))
            phone->getTonePlayer()->playAlertTone(TonePlayer::autoAnswerType);
    });
}

// Finds a listed call by its identifier, or a consultation through the call it was placed for;
// null when none matches.
std::shared_ptr<Conversation>
ConversationService::conversation(const std::string& callIdentifier) const {
    for (const auto& c : conversations_) {
        if (c->callIdentifier() == callIdentifier) {
            return c;
        }
        // A consultation call is found through the call it was placed for.
        if (auto related = c->getRelatedConversation();
            related && related->callIdentifier() == callIdentifier) {
            return related;
        }
    }
    return nullptr;
}

// Calls that are not listed, such as consultations and calls merged away, are not reported.
void ConversationService::conversationChanged(const std::shared_ptr<Conversation>& conversation) {
    if (std::find(conversations_.begin(), conversations_.end(), conversation) ==
        conversations_.end()) {
        return;
    }
    notifyDelegates(
        [&](OVConversationServicePro& d) { d.onActiveOrRingingConversationChange(conversation); });
}

// Takes the call out of the list, then finishes its history row: it is ended when beginCall opened
// one (non-zero id), else added whole. It also finishes the rows of calls merged into it, carried
// by its parties. Unlisted calls are ignored, so a second end does not record twice.
void ConversationService::conversationEnded(const std::shared_ptr<Conversation>& conversation) {
    auto it = std::find(conversations_.begin(), conversations_.end(), conversation);
    if (it == conversations_.end()) {
        return;
    }
    conversations_.erase(it);
    if (auto phone = context_ ? context_->phone() : nullptr) {
        auto record = historyRecord(*conversation);
        if (conversation->historyId_ != 0) {
            phone->getCallHistoryService()->endCall(std::move(record));
        } else {
            phone->getCallHistoryService()->addCall(std::move(record));
        }
        // The calls merged into this one end with it.
        for (const auto& party : conversation->participants()) {
            finishCarriedHistory(*party);
        }
    }
    notifyDelegates(
        [&](OVConversationServicePro& d) { d.conversationRemoved(conversation, false); });
    notifyDelegates([](OVConversationServicePro& d) { d.linesInUseChange(); });
    reportNewConversationAllowed();
    micFollowsTalkingCall();
}

// The failed call stays listed for the backend's "callFailedShown" latency so its failure can be
// seen, and is removed afterwards. With no context or a latency of zero or less, it is removed at
// once. Lines and the new-call allowance are reported again right away.
void ConversationService::conversationFailed(const std::shared_ptr<Conversation>& conversation) {
    if (std::find(conversations_.begin(), conversations_.end(), conversation) ==
        conversations_.end()) {
        return;
    }
    const auto shown = context_ ? context_->backend()->latency("callFailedShown") : 0.0;
    if (shown <= 0) {
        conversationEnded(conversation);
        return;
    }
    notifyDelegates([](OVConversationServicePro& d) { d.linesInUseChange(); });
    reportNewConversationAllowed();
    std::weak_ptr<ConversationService> weakService = weak_from_this();
    std::weak_ptr<Conversation> weak = conversation;
    context_->post(shown, [weakService, weak] {
        auto service = weakService.lock();
        if (auto call = weak.lock(); service && call) {
            service->conversationEnded(call);
        }
    });
}

// The first live listed call that neither rings nor is held here, or null.
std::shared_ptr<Conversation> ConversationService::talkingCall() const {
    for (const auto& c : conversations_) {
        if (c->isLive() && !c->isRinging() && !c->isHoldingLocally()) {
            return c;
        }
    }
    return nullptr;
}

// Holds every listed call that canHold allows, except `except`; with null, none is spared. It
// iterates a copy, since each hold calls back into this service.
void ConversationService::holdTalkingCalls(const Conversation* except) {
    for (const auto& c : std::vector(conversations_)) {
        if (c.get() != except && c->canHold()) {
            c->setHoldingLocally(true);
        }
    }
}

// The phone's mute follows the talking call's mic; with no talking call it is unmuted.
void ConversationService::micFollowsTalkingCall() {
    auto phone = context_ ? context_->phone() : nullptr;
    if (!phone) {
        return;
    }
    const auto talking = talkingCall();
    phone->followCallMute(talking && talking->isMicMuted());
}

// Used when a call is merged away: its record, with its own history id, and its connect time are
// stored on its first party, so the row can be finished when the merged call ends.
void ConversationService::carryHistoryOf(const Conversation& conversation) {
    if (conversation.participants().empty()) {
        return;
    }
    auto record = std::make_shared<CallHistoryRecord>(historyRecord(conversation));
    conversation.participants().front()->carryHistory(std::move(record),
                                                      conversation.connectedAt_);
}

// The carried record is dropped from the party before anything else, so it is finished at most
// once. Its duration runs from the carried connect time to now, and never goes below 0.
void ConversationService::finishCarriedHistory(Participant& party) {
    auto record = party.carriedHistory();
    party.dropCarriedHistory();
    auto phone = context_ ? context_->phone() : nullptr;
    if (!record || !phone) {
        return;
    }
    record->duration = std::max(0.0, platform::RunLoop::main().now() - party.carriedConnectedAt());
    phone->getCallHistoryService()->endCall(std::move(*record));
}

// Like conversationEnded but without history: the call's row was carried to its parties by merge.
// The delegates are told that it was moved (true).
void ConversationService::conversationMoved(const std::shared_ptr<Conversation>& conversation) {
    auto it = std::find(conversations_.begin(), conversations_.end(), conversation);
    if (it == conversations_.end()) {
        return;
    }
    conversations_.erase(it);
    notifyDelegates(
        [&](OVConversationServicePro& d) { d.conversationRemoved(conversation, true); });
    notifyDelegates([](OVConversationServicePro& d) { d.linesInUseChange(); });
    reportNewConversationAllowed();
}

// preferences/application/callRecordPath wins unless it is empty or reads %USER_HOME_FOLDER% in
// any case, in which case the default folder is used.
std::filesystem::path ConversationService::recordingsFolder() const {
    auto phone = context_ ? context_->phone() : nullptr;
    if (phone) {
        const auto setting = preferenceLeaf(*phone, "application", "callRecordPath");
        const std::string folder = setting ? setting->stringSetting() : std::string();
        if (!folder.empty() && !platform::equalsIgnoringCase(folder, "%USER_HOME_FOLDER%")) {
            return folder;
        }
    }
    return defaultRecordingsFolder();
}

// $HOME/Recordings; an empty path when HOME is unset or empty, which startRecording treats as a
// failure.
std::filesystem::path ConversationService::defaultRecordingsFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) / "Recordings" : std::filesystem::path();
}

// Builds the history record of a call from its first party. The display name is the contact's
// name, or the party's name unless that is just its address, in which case it is empty. The entity
// is the contact's, else the call's own. An incoming call that was never connected is missed, or
// declined when it was turned away.
CallHistoryRecord ConversationService::historyRecord(const Conversation& conversation) const {
    CallHistoryRecord record;
    const auto& remote = conversation.participants().front();
    record.id = conversation.historyId_;
    record.address = remote->address();
    const auto contact = remote->getCallInfo()->contact();
    record.display = contact ? contact->displayName()
                             : (remote->displayName() == remote->address() ? std::string()
                                                                           : remote->displayName());
    record.addressType = remote->getCallInfo()->addressType();
    record.entityID = contact ? contact->uniqueId() : conversation.entityID();
    record.incoming = conversation.isIncoming();
    const bool unanswered = conversation.isIncoming() && !conversation.wasConnected();
    record.missed = unanswered && !conversation.turnedAway_;
    record.declined = unanswered && conversation.turnedAway_;
    record.video = conversation.isVideo();
    // The duration counts from the first connection to now, so the record of a call still under
    // way has its length so far.
    if (conversation.wasConnected()) {
        record.duration =
            std::max(0.0, platform::RunLoop::main().now() - conversation.connectedAt_);
    }
    // A call over the hosted service keeps the service's name as its account, and no domain of
    // the user's accounts.
    record.account = remote->getCallInfo()->accountUsed();
    const auto phone = context_ ? context_->phone() : nullptr;
    // The domain comes from the first of the user's accounts whose name matches the record's
    // account. Calls over the hosted service get none.
    if (phone && !remote->getCallInfo()->overHostedService()) {
        for (const auto& account : phone->getAccountService()->accounts()) {
            if (account->accountName() == record.account) {
                record.accountDomain = account->domain();
                break;
            }
        }
    }
    return record;
}

// With preferences/application/pauseBackgroundMusic on, the desktop's players that are playing
// when a call comes or goes out are paused, and played again once no call is left.
void ConversationService::followMusicPlayers() {
    // Acts only when the state changes between having calls and having none; musicPaused_ holds
    // the state last acted on. When the last call goes, the players paused so far are resumed and
    // the list is emptied by std::exchange.
    const bool calls = !conversations_.empty();
    if (calls == musicPaused_)
        return;
    auto players = platform::MediaPlayers::shared();
    if (!calls) {
        musicPaused_ = false;
        if (players)
            players->resume(std::exchange(pausedPlayers_, {}));
        return;
    }
    auto phone = context_ ? context_->phone() : nullptr;
    // With the preference off, no player is paused and musicPaused_ stays false, so each later
    // report checks again.
    if (!players || !phone || !preferenceOn(*phone, "application", "pauseBackgroundMusic"))
        return;
    // Set before the players answer. If the calls end first, the list resumed then is still empty,
    // and the callback finds the flag cleared and resumes the players it paused itself.
    musicPaused_ = true;
    std::weak_ptr<ConversationService> weak = weak_from_this();
    players->pausePlaying([weak, players](std::vector<std::string> paused) {
        auto self = weak.lock();
        // The calls may be over by the time the players answer: they play on at once.
        if (!self || !self->musicPaused_) {
            players->resume(paused);
            return;
        }
        self->pausedPlayers_.insert(self->pausedPlayers_.end(), paused.begin(), paused.end());
    });
}

// Runs after each change to the list, so the music players follow it too. The delegates hear only
// when the allowance actually changes.
void ConversationService::reportNewConversationAllowed() {
    followMusicPlayers();
    const bool allowed = newConversationAllowed();
    if (reportedAllowed_ == allowed) {
        return;
    }
    reportedAllowed_ = allowed;
    notifyDelegates([&](OVConversationServicePro& d) { d.newConversationAllowed(allowed); });
}

// Hangs up and terminates each live listed call, iterating a copy, then clears the list itself
// whatever those calls did.
void ConversationService::endAll() {
    const auto conversations = conversations_;
    for (const auto& conversation : conversations) {
        if (conversation->isLive()) {
            context_->backend()->hangUp(conversation->callIdentifier());
            conversation->terminate();
        }
    }
    conversations_.clear();
    reportNewConversationAllowed();
}

// The first reason that applies is chosen: still starting (not started or no phone), network down,
// or no default call account. In the last case it is resourceRelated while some call-enabled
// account is still enabling, else accountNotReady. The delegates are told only when
// setAvailability returns true; the new-call allowance is reported again either way.
void ConversationService::updateAvailability() {
    if (!context_) {
        return;
    }
    bool available = false;
    auto reason = OVUnavailableReason::unknown;
    auto phone = context_->phone();
    if (!context_->started() || !phone) {
        reason = OVUnavailableReason::starting;
    } else if (!context_->networkUp()) {
        reason = OVUnavailableReason::networkProblem;
    } else if (phone->getAccountService()->defaultAccount(OVAccountFeature::featureCall)) {
        available = true;
    } else {
        const auto& accounts = phone->getAccountService()->accounts();
        const bool enabling = std::any_of(accounts.begin(), accounts.end(), [](const auto& a) {
            return a->isFeatureEnabled(OVAccountFeature::featureCall) &&
                   a->status() == OVAccountStatus::statusEnabling;
        });
        reason =
            enabling ? OVUnavailableReason::resourceRelated : OVUnavailableReason::accountNotReady;
    }
    if (setAvailability(available, reason)) {
        auto self = shared_from_this();
        notifyDelegates([&](OVConversationServicePro& d) { d.ovsaAvailabilityChanged(self); });
    }
    reportNewConversationAllowed();
}
