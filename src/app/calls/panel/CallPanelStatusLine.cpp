/*
 * Turns a call's state into the panel's two text lines. showConnection puts the account in front
 * of connectionText's wording for the model's display code, and writes the result to both the
 * panel's status label and the hold view's status label. showParties joins the call's parties into
 * the hold participant label. connectionText hands both failure displays to failureText, which
 * reads the call's failure reason. Both static helpers accept a null call.
 */
#include "app/calls/panel/CallPanelStatusLine.h"

#include "engine/ConversationService.h"
#include "engine/OVConversationModel.h"
#include "platform/foundation/Format.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"

using Model = OVConversationModel;

void CallPanelStatusLine::showConnection(const std::string& account, int display,
                                         const std::string& param, const Conversation* call) {
    // The account is joined to the text with no separator, so a display without text leaves just
    // the account.
    const std::string line = account + connectionText(display, param, call);
    // Either label may be absent from the outlets; a null one is skipped.
    for (const auto& field : {_o.connectionStatus, _o.connectionStatusHoldView})
        if (field)
            field->setStringValue(line);
}

void CallPanelStatusLine::showParties(const Conversation& call) {
    std::string line;
    for (const auto& party : call.participants()) {
        if (!line.empty())
            line += ", ";
        const std::string& name = party->displayName();
        const std::string address = party->addressToDisplay();
        if (name.empty()) {
            line += address;
        } else {
            line += name;
            const auto info = party->getCallInfo();
            // The address follows the name only when it adds something: it must not be empty, must
            // differ from the name, and the call info must not report an anonymous remote party. A
            // party without call info still gets its address.
            if (!address.empty() && address != name && !(info && info->isRemotePartyAnonymous()))
                line += " [" + address + "]";
        }
        if (!party->audioOnly())
            line += " (" + QXLS("msg.video.caption", "Video") + ")";
    }
    // Only the parties' label is written here; the status labels are left to showConnection.
    if (_o.holdParticipant)
        _o.holdParticipant->setStringValue(line);
}

std::string CallPanelStatusLine::failureText(const Conversation* call) {
    // A null call is read as no failure and so gets the generic text.
    switch (call ? call->failure() : Conversation::Failure::none) {
    case Conversation::Failure::busy:
        return QXLS("msg.call.connection_status.busy", "Busy");
    case Conversation::Failure::unreachable:
        return QXLS("msg.call.connection_status.unreachable", "Not reachable");
    case Conversation::Failure::declined:
        return QXLS("msg.call.connection_status.declined", "Call declined");
    // No reported reason falls through to the generic message after the switch.
    case Conversation::Failure::none:
        break;
    }
    return QXLS("msg.call.connection_status.fialed", "Call failed to connect");
}

std::string CallPanelStatusLine::connectionText(int display, const std::string& param,
                                                const Conversation* call) {
    // Display codes without a case get the empty string, which showConnection shows as the account
    // alone.
    switch (display) {
    case Model::transferSucceededDisplay:
        return QXLS("msg.participant.transfer_status.transfersucceeded", "Transfer Succeeded");
    case Model::beingTransferredDisplay:
        return QXLS("msg.participant.transfer_status.beingtransfering",
                    "You are being transferred...");
    case Model::transferringDisplay:
        // param fills the %@, and the same holds for the conference case that calls one
        // participant.
        return platform::formatString(
            QXLS("msg.participant.transfer_status.calling", "Transfer: calling %@"), param);
    case Model::transferFailedDisplay:
        return QXLS("msg.participant.transfer_status.transferfailed",
                    "Sorry, transfer cannot be completed");
    case Model::callEstablishedDisplay:
        return QXLS("msg.participant.connection_status.connected", "Call Established");
    case Model::callingDisplay:
        return QXLS("msg.participant.connection_status.connecting", "Calling");
    case Model::incomingCallDisplay:
        return QXLS("msg.call.connection_status.ringing", "Incoming call");
    case Model::callEndedDisplay:
        return QXLS("msg.call.connection_status.end", "Call ended");
    case Model::failedToConnectDisplay:
    case Model::conferenceInviteFailedDisplay:
        return failureText(call);
    case Model::localHoldDisplay:
        return QXLS("msg.participant.connection_status.onhold", "Call on Hold");
    case Model::remoteHoldDisplay:
        return QXLS("msg.call.connection_status.holding", "Placed on hold by other party");
    case Model::conferenceCallingParticipantsDisplay:
        return QXLS("msg.call.conference.calling_more_participants",
                    "Conference: calling more participants");
    case Model::conferenceCallingOneParticipantDisplay:
        return platform::formatString(
            QXLS("msg.call.conference.calling_participant", "Conference: calling %@"), param);
    case Model::conferenceOnLocalHoldDisplay:
        return QXLS("msg.call.conference.onhold", "Conference on Hold");
    case Model::conferenceDefaultDisplay:
        return platform::formatString(
            QXLS("msg.call.conference.status", "Conference call %i participants"),
            static_cast<int>(call ? call->participants().size() + 1 : 1));
    default:
        return {};
    }
}
