/*
 * Keeps a call's remote parties and their owning conversation in step. Each Participant setter
 * stores a value and, where delegates are registered, tells them of the change. Conversation
 * removes, separates, merges and adds parties, and recomputes whether it is a conference.
 * Participant actions such as im, sms, separate, cancel and hangUp first check their can-method,
 * then act through the owning conversation or the IM service reached via the engine context's
 * phone. A consultation is a pair of links: the consultation's consultedFor_ and the consulted
 * call's related_ pointing back at it, and both are always cleared together.
 */
#include "engine/ConversationService.h"
#include "engine/AutoCompleteIndex.h"
#include "engine/EngineContext.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"

#include <algorithm>
#include <cctype>

// The remote parties of calls: what each can do, the changes told to its delegates, local
// conferences taken apart again, consultation calls merged or split off, and the parties a
// conference server reports.

void OVAddress::setMatches(std::vector<std::shared_ptr<OVEntity>> matches) {
    // The contact state is read before and after the list is replaced. A switch between contact
    // and non-contact sends only ovadIsContactUpdate, any other change of the list sends
    // ovadAddressUpdate, and an identical list sends nothing.
    const bool was = isContact();
    const bool changed = matches != matches_;
    matches_ = std::move(matches);
    if (was != isContact()) {
        const bool now = isContact();
        notifyDelegates([&](OVAddressPro& d) { d.ovadIsContactUpdate(now); });
    } else if (changed) {
        notifyDelegates([](OVAddressPro& d) { d.ovadAddressUpdate(); });
    }
}

// False when the party has no conversation; otherwise mirrors the call's local hold.
bool Participant::holdingLocally() const {
    auto call = conversation();
    return call && call->isHoldingLocally();
}

void Participant::setConnectionStatus(int status) {
    // An equal status returns early, so delegates hear each change once.
    if (status == connectionStatus_) {
        return;
    }
    connectionStatus_ = status;
    // Never told while the party is being made (nobody listens yet, and it has no owner).
    if (delegates().empty()) {
        return;
    }
    // Delegates receive the party as its space participant, fetched once before the loop.
    auto self = getSpaceParticipant();
    notifyDelegates([&](OVParticipantPro& d) { d.connectionStatusChanged(self, status); });
}

void Participant::setTransferStatus(int status, const std::string& target) {
    // There is no equality check here: each call stores the pair and, with delegates registered,
    // tells them even when status and target are unchanged.
    transferStatus_ = status;
    transferTarget_ = target;
    if (delegates().empty()) {
        return;
    }
    auto self = getSpaceParticipant();
    notifyDelegates([&](OVParticipantPro& d) { d.transferStatusChanged(self, status, target); });
}

void Participant::setAudioOnly(bool audioOnly) {
    if (audioOnly == audioOnly_) {
        return;
    }
    audioOnly_ = audioOnly;
    // Told without the empty-delegates check; with none registered the loop simply reaches nobody.
    notifyDelegates([](OVParticipantPro& d) { d.audioOnlyUpdate(); });
}

void Participant::setHoldingRemotely(bool holding) {
    if (holding == holdingRemotely_) {
        return;
    }
    holdingRemotely_ = holding;
    if (delegates().empty()) {
        return;
    }
    auto self = getSpaceParticipant();
    notifyDelegates([&](OVParticipantPro& d) { d.isHoldingRemotelyChanged(self, holding); });
}

void Participant::setInConference(bool inConference) {
    if (inConference == inConference_) {
        return;
    }
    inConference_ = inConference;
    notifyDelegates([&](OVParticipantPro& d) { d.isConferenceChange(inConference); });
}

bool Participant::canSeparate() const {
    // Separating needs a live local conference. It is false for a server-hosted conference (remote
    // focus), for a call with one party or none, and while this party is not connected.
    auto call = conversation();
    return call && call->isLive() && call->isConference() && !call->isRemoteConferenceFocus() &&
           call->participants().size() > 1 && connectionStatus_ == statusConnected;
}

namespace {

std::shared_ptr<OVIMService> imServiceOf(const std::shared_ptr<Conversation>& call,
                                         const std::shared_ptr<EngineContext>& context) {
    (void)call;
    auto phone = context ? context->phone() : nullptr;
    return phone ? phone->getIMService() : nullptr;
}

bool looksLikeNumber(const std::string& text) {
    // Accepts only digits, '+', '-' and space, and rejects empty text: '+1 555-0100' passes, while
    // 'alice' or '(555)' fails.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isdigit(c) || c == '+' || c == '-' || c == ' ';
    });
}

} // namespace

bool Conversation::isSecure() const {
    // Secure only when the call is established, has at least one party, and every party's call
    // info is present and encrypted. An empty party list counts as not secure rather than
    // vacuously true.
    return isEstablished() && !participants_.empty() &&
           std::all_of(participants_.begin(), participants_.end(), [](const auto& party) {
               const auto info = party->getCallInfo();
               return info && info->encrypted();
           });
}

void Conversation::tellSecurity() {
    // secureTold_ remembers the last value sent, so delegates hear only changes, however often
    // this is called.
    const bool secure = isSecure();
    if (secure != secureTold_) {
        secureTold_ = secure;
        notifyDelegates([secure](OVConversationBasePro& d) { d.isSecureUpdate(secure); });
    }
}

bool Participant::canIm() const {
    auto call = conversation();
    // Anonymous parties and parties without an address are never offered IM.
    if (!call || callInfo_->isRemotePartyAnonymous() || address_.empty()) {
        return false;
    }
    auto im = imServiceOf(call, call->context_);
    return im && im->canNewIMSession(address_, false, false);
}

// The SMS number comes first from the first matching contact with a non-empty primary SMS field.
// Failing that, it is the address itself when its displayed form looks like a number. Otherwise it
// is empty, which canSms reads as no SMS.
std::string Participant::textMessageAddress() const {
    auto call = conversation();
    if (!call || callInfo_->isRemotePartyAnonymous() || address_.empty()) {
        return {};
    }
    // Asked of the contacts as they are now: a number added to the contact during the call
    // counts.
    if (auto phone = call->context_ ? call->context_->phone() : nullptr) {
        for (const auto& contact : phone->getContactManager()->lookup("", address_, "")) {
            if (const auto field = contact->getPrimary(OVField::fieldPrimaryTypeSMS);
                field && !field->valueStr().empty()) {
                return field->valueStr();
            }
        }
    }
    // Example: a displayed '+1 555 0100' returns address_ itself, not the displayed text, while a
    // displayed name returns empty.
    return looksLikeNumber(addressToDisplay()) ? address_ : std::string();
}

bool Participant::canSms() const {
    const auto address = textMessageAddress();
    if (address.empty()) {
        return false;
    }
    auto im = imServiceOf(conversation(), conversation()->context_);
    // The final true asks for an SMS session rather than IM, to the number textMessageAddress
    // picked.
    return im && im->canNewIMSession(address, false, true);
}

// A chat opened from a call is titled with the name the call shows (the chat names a party
// the contacts know by the contact, as always).
void Participant::im() {
    // Both im and sms re-run their can-check, so a request made after the state changed does
    // nothing.
    if (canIm()) {
        imServiceOf(conversation(), conversation()->context_)
            ->newIMSessionWithName(address_, chatName(), false, false);
    }
}

void Participant::sms() {
    if (canSms()) {
        imServiceOf(conversation(), conversation()->context_)
            ->newIMSessionWithName(textMessageAddress(), chatName(), false, true);
    }
}

// Empty means no explicit title. That is the case for a party matched to a contact, and for one
// whose display name is only its address.
std::string Participant::chatName() const {
    if (callInfo_ && callInfo_->contact()) {
        return {};
    }
    return displayName_ == address_ ? std::string() : displayName_;
}

void Participant::separate() {
    if (auto call = conversation(); call && canSeparate()) {
        call->separateParticipant(getSpaceParticipant());
    }
}

void Participant::cancel() {
    auto call = conversation();
    // Cancel applies only while connecting or ringing; a connected party goes through hangUp.
    if (!call || (connectionStatus_ != statusConnecting && connectionStatus_ != statusRinging)) {
        return;
    }
    // Cancelling the last party ends the whole call rather than leaving an empty conversation.
    if (call->participants().size() == 1) {
        call->end();
        return;
    }
    call->removeParticipant(getSpaceParticipant(), statusDisconnected);
}

void Participant::hangUp() {
    auto call = conversation();
    if (call && call->callFailed()) {
        // The failed call's panel has said why long enough.
        call->end();
        return;
    }
    // Otherwise only a live call can lose a party, and a single remaining party ends the call, as
    // in cancel.
    if (!call || !call->isLive()) {
        return;
    }
    if (call->participants().size() == 1) {
        call->end();
        return;
    }
    call->removeParticipant(getSpaceParticipant(), statusDisconnected);
}

void Participant::startMyVideo() {
    if (auto call = conversation()) {
        call->startMyVideo();
    }
}

void Participant::stopMyVideo() {
    if (auto call = conversation()) {
        call->stopMyVideo();
    }
}

std::shared_ptr<Participant>
Conversation::participantWithAddress(const std::string& address) const {
    // Exact string match: the first party with that address is returned, or null when none has it.
    for (const auto& party : participants_) {
        if (party->address() == address) {
            return party;
        }
    }
    return nullptr;
}

void Conversation::removeParticipant(const std::shared_ptr<Participant>& participant,
                                     int finalStatus) {
    // Holding self keeps this conversation alive until the method returns, whatever the delegate
    // callbacks release.
    auto self = shared_from_this();
    auto it = std::find(participants_.begin(), participants_.end(), participant);
    if (it == participants_.end()) {
        return;
    }
    // The party says it is gone first; its row cleans itself up, then the call lets it go.
    participantStatus(participant, finalStatus);
    // Searched again because participantStatus runs callbacks that may already have removed the
    // party; if so, nothing is left to do.
    it = std::find(participants_.begin(), participants_.end(), participant);
    if (it == participants_.end()) {
        return;
    }
    participants_.erase(it);
    // The party loses its back-link before the service finishes any history row it carries.
    participant->setConversation(nullptr);
    if (auto phone = context_ ? context_->phone() : nullptr) {
        phone->getConversationService()->finishCarriedHistory(*participant);
    }
    notifyDelegates([&](OVConversationBasePro& d) { d.participantRemoved(participant); });
    // Only an ad-hoc call recomputes its conference flag from the party count; a server-focused
    // call or one made as a conference keeps its flag. Example: three parties down to two stays a
    // conference, two down to one does not.
    if (!remoteConferenceFocus_ && kind_ != Kind::conference) {
        setConference(participants_.size() > 1);
    }
}

// No final status is sent here and the party keeps its state. It only leaves the list, then gets a
// held call of its own through callOfItsOwn.
void Conversation::separateParticipant(const std::shared_ptr<Participant>& participant) {
    if (!context_ || participants_.size() < 2 ||
        std::find(participants_.begin(), participants_.end(), participant) == participants_.end()) {
        return;
    }
    auto self = shared_from_this();
    auto phone = context_->phone();
    if (!phone) {
        return;
    }
    auto service = phone->getConversationService();
    participants_.erase(std::find(participants_.begin(), participants_.end(), participant));
    notifyDelegates([&](OVConversationBasePro& d) { d.participantRemoved(participant); });
    // Here the conference flag is recomputed whatever the call's kind.
    setConference(participants_.size() > 1);
    service->callOfItsOwn(participant);
}

bool Conversation::canMergeConsultation() const {
    // Merging needs several things: the consulted call live and still linking back to this one,
    // this consultation established and not held locally, and the consulted call holding fewer
    // than five parties before the merge.
    auto consulted = consultedFor_.lock();
    return consulted && consulted->isLive() && consulted->related_.get() == this &&
           isEstablished() && !holdingLocally_ && consulted->participants_.size() < 5;
}

void Conversation::mergeConsultation() {
    if (!canMergeConsultation()) {
        return;
    }
    auto self = shared_from_this();
    auto consulted = consultedFor_.lock();
    // The consultation's party joins the consulted call; the consultation itself is over.
    consulted->related_.reset();
    consultedFor_.reset();
    if (auto phone = context_->phone()) {
        // The consultation's history is carried before its parties leave it.
        phone->getConversationService()->carryHistoryOf(*this);
    }
    consulted->takeVideoOf(*this);
    // This call is left with no parties and marked ended, and its parties are added one by one to
    // the consulted call.
    auto parties = std::move(participants_);
    participants_.clear();
    connectionStatus_ = statusEnded;
    consulted->relatedChanged();
    for (const auto& party : parties) {
        consulted->addParticipant(party);
    }
    // A merged call never stays on local hold.
    if (consulted->holdingLocally_) {
        consulted->setHoldingLocally(false);
    }
    // Recomputed after the additions: one original party plus one consultation party makes two,
    // which is a conference.
    consulted->setConference(consulted->participants_.size() > 1);
    consulted->videoJoinedConference();
    if (auto phone = context_->phone()) {
        auto service = phone->getConversationService();
        // The service's delegates hear that lines in use changed, because one call has ended.
        service->notifyDelegates([](OVConversationServicePro& d) { d.linesInUseChange(); });
        service->reportNewConversationAllowed();
    }
}

bool Conversation::canSplitConsultation() const {
    auto consulted = consultedFor_.lock();
    // Splitting needs only the mutual link and an established consultation; liveness, hold and
    // party count are not checked.
    return consulted && consulted->related_.get() == this && isEstablished();
}

void Conversation::splitConsultation() {
    if (!canSplitConsultation() || !context_) {
        return;
    }
    auto self = shared_from_this();
    auto consulted = consultedFor_.lock();
    // Once the links are cleared, the consultation becomes an ordinary call in the service's list.
    consulted->related_.reset();
    consultedFor_.reset();
    consulted->relatedChanged();
    if (auto phone = context_->phone()) {
        phone->getConversationService()->adoptConversation(self);
    }
}

void Conversation::serverParticipantJoins(const std::string& address,
                                          const std::string& displayName) {
    // Only a live, server-focused call takes reported joins, and an address already present is
    // ignored, so a repeated join adds nobody.
    if (!remoteConferenceFocus_ || !isLive() || !context_ || participantWithAddress(address)) {
        return;
    }
    auto phone = context_->phone();
    if (!phone) {
        return;
    }
    auto party = phone->getConversationService()->makeParticipant(address, displayName, false);
    // The party starts as connecting; serverParticipantConnected moves it on.
    party->setConnectionStatus(Participant::statusConnecting);
    addParticipant(party);
}

void Conversation::serverParticipantConnected(const std::string& address) {
    if (auto party = participantWithAddress(address); party && isLive()) {
        participantStatus(party, Participant::statusConnected);
    }
}

void Conversation::serverParticipantLeaves(const std::string& address) {
    if (auto party = participantWithAddress(address);
        party && isLive() && party != participants_.front()) {
        removeParticipant(party, Participant::statusDisconnected);
    }
}

void ConversationService::adoptConversation(const std::shared_ptr<Conversation>& conversation) {
    // Null or already listed conversations are ignored, so each call is added once.
    if (!conversation || std::find(conversations_.begin(), conversations_.end(), conversation) !=
                             conversations_.end()) {
        return;
    }
    conversations_.push_back(conversation);
    notifyDelegates(
        [&](OVConversationServicePro& d) { d.conversationAdded(conversation, false, false); });
    notifyDelegates([](OVConversationServicePro& d) { d.linesInUseChange(); });
    reportNewConversationAllowed();
}

std::shared_ptr<Conversation>
ConversationService::callOfItsOwn(const std::shared_ptr<Participant>& party) {
    if (!context_ || !party) {
        return nullptr;
    }
    // A party that came from a call of its own takes that call's history row back: the call
    // goes on, answered when it was and as long as it lasts.
    const auto carried = party->carriedHistory();
    // Read before being dropped, so the party no longer carries the history into any later call.
    party->dropCarriedHistory();
    auto call = std::make_shared<Conversation>(context_, nextCallIdentifier(),
                                               Conversation::Kind::audio,
                                               carried && carried->incoming, party, -1);
    // Made as a call placed, the party was set to being called: it is talking still.
    party->setConnectionStatus(Participant::statusConnected);
    party->setConversation(call);
    party->setInConference(false);
    call->wasConnected_ = true;
    // The connected time is the carried start when history came along, otherwise now.
    call->connectedAt_ = carried ? party->carriedConnectedAt() : platform::RunLoop::main().now();
    if (carried) {
        call->historyId_ = carried->id;
    }
    // Hold and status are set as plain fields before adoptConversation announces the call.
    call->holdingLocally_ = true;
    call->connectionStatus_ = Conversation::statusHeld;
    adoptConversation(call);
    return call;
}
