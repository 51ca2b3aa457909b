/*
 * Scripts events inside calls. withCall defers an action to the engine's context and runs it only
 * on a conversation that still exists and is live at that moment. Conference joins are posted as
 * two events in a row, and a participant hanging up either leaves the call or ends it, depending
 * on how many remain.
 */
#include "engine/ConversationService.h"
#include "engine/EngineContext.h"
#include "engine/PhoneService.h"
#include "engine/Scenario.h"
#include "engine/StartupService.h"

// The conversation is looked up when the task runs. The action is dropped silently if there is no
// phone service, no conversation with that ID, or the call is no longer live.
void Scenario::withCall(std::string callIdentifier, std::function<void(Conversation&)> action) {
    StartupService* engine = &engine_;
    engine_.context()->post([engine, id = std::move(callIdentifier), action = std::move(action)] {
        auto phone = engine->phoneService();
        auto call = phone ? phone->getConversationService()->conversation(id) : nullptr;
        if (call && call->isLive()) {
            action(*call);
        }
    });
}

void Scenario::conferenceParticipantJoins(std::string callIdentifier, std::string address,
                                          std::string displayName) {
    // Called first; on the line on the next pass.
    send([id = callIdentifier, address, displayName](EngineEvents& e) {
        e.conferencePartyJoined(id, address, displayName, false);
    });
    // The first send copied the three strings because this one moves them. Reversing the two would
    // hand the first event moved-from strings.
    send([id = std::move(callIdentifier), address = std::move(address),
          displayName = std::move(displayName)](EngineEvents& e) {
        e.conferencePartyJoined(id, address, displayName, true);
    });
}

void Scenario::conferenceParticipantLeaves(std::string callIdentifier, std::string address) {
    send([id = std::move(callIdentifier), address = std::move(address)](EngineEvents& e) {
        e.conferencePartyLeft(id, address);
    });
}

// An address not in the call does nothing. With two or more participants only that one is removed,
// as disconnected. The last one ends the whole call.
void Scenario::participantHangsUp(std::string callIdentifier, std::string address) {
    withCall(std::move(callIdentifier), [address = std::move(address)](Conversation& c) {
        if (auto party = c.participantWithAddress(address)) {
            if (c.participants().size() > 1) {
                c.removeParticipant(party, Participant::statusDisconnected);
            } else {
                c.terminate();
            }
        }
    });
}
