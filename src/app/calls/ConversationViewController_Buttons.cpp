#include "app/base/Features.h"
#include "app/calls/CallButtonStates.h"
#include "app/calls/CallModuleController.h"
#include "app/calls/ConversationView.h"
#include "app/calls/ConversationViewController.h"
#include "app/core/AppController.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXCollectionView.h"
#include "widgets/QXCollectionViewItem.h"
#include "widgets/QXImageButton.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

using Model = OVConversationModel;

} // namespace

bool ConversationViewController::isEnding() const {
    return _conversationModel &&
           _conversationModel->getVisualStateName() == Model::endedVisualState;
}

bool ConversationViewController::isTransfering() const {
    return _conversationModel &&
           _conversationModel->getVisualStateName() == Model::transferBeginVisualState;
}

bool ConversationViewController::invitingToConference() const {
    return _conversationModel &&
           _conversationModel->getVisualStateName() == Model::invitingToConferenceVisualState;
}

bool ConversationViewController::callForwardInProgress() const {
    return _conversationModel &&
           _conversationModel->getVisualStateName() == Model::forwardBeginVisualState;
}

bool ConversationViewController::attendedTransferPending() const {
    if (!_conversationModel)
        return false;
    const auto state = _conversationModel->getVisualStateName();
    return state == Model::transferAttendedVisualState ||
           state == Model::transferAttendedHoldingLocallyVisualState;
}

bool ConversationViewController::isLocalOnHold() const {
    return _conversation && _conversation->isHoldingLocally();
}

void ConversationViewController::updateCallButtons() {
    if (!_conversation || !_conversationModel || !_o.conversationView)
        return;
    const auto& c = *_conversation;
    auto buttons = CallButtonStates::current(_o);
    buttons.takeEngineDefaults(c);
    showMicMuteState();
    buttons.applyVisualState(
        _conversationModel->getVisualStateName(), c,
        _numberEntryModel && !_numberEntryModel->realizedNumberEntered().empty(),
        textEditor() != nullptr);
    // The look, the actions menu and the rows.
    _o.conversationView->setIncomming(buttons.incoming);
    if (_o.conversationHoldView)
        _o.conversationHoldView->setIncomming(buttons.incoming);
    if (_actionsMenu)
        menuNeedsUpdate(*_actionsMenu);
    setHiddenNumberEntryField(!buttons.numberEntry);
    buttons.applyTo(_o, c, _actionsMenu ? _actionsMenu->numberOfItems() : 0);
    // Close up the rows.
    _callButtonsLayout.layout();
    fitNumberEntryField();
    _o.conversationView->setNeedsDisplay(true);
}

// The in-call number entry takes the row's room left of its shown button and Cancel, so that
// neither covers the other and the field shows as much of its text as the row allows.
void ConversationViewController::fitNumberEntryField() {
    if (!_o.numberEntryTextField || !_o.numberEntryView || _o.numberEntryView->isHidden())
        return;
    auto& field = *_o.numberEntryTextField;
    double right = _o.numberEntryView->bounds().maxX() - 8;
    if (_o.cancel && !_o.cancel->isHidden())
        right = _o.cancel->frame().minX() - 8;
    double buttons = 0;
    for (const auto& [button, gap] : {std::pair{std::shared_ptr<platform::View>(_o.transferNow), 8.0},
                                      std::pair{std::shared_ptr<platform::View>(_o.add), 5.0},
                                      std::pair{std::shared_ptr<platform::View>(_o.forwardNow), 5.0}})
        if (button && !button->isHidden())
            buttons = std::max(buttons, button->frame().width() + gap);
    const double width = std::max(80.0, right - buttons - field.frame().minX());
    if (width == field.frame().width())
        return;
    field.setFrameSize({width, field.frame().height()});
    _callButtonsLayout.layout();
}

// Mute mic, the hold view's Mute and the hold row's Mute show the phone's mute.
void ConversationViewController::showMicMuteState() {
    const bool muted = _phoneService && _phoneService->micMuted();
    for (const auto& button : {_o.muteMic, _o.muteOnHold, _o.mute})
        if (button)
            button->setState(muted ? 1 : 0);
    updateMicMuteImage(0);
}

void ConversationViewController::setHiddenNumberEntryField(bool hide) {
    if (!_o.numberEntryView || !_o.buttonsView || !_o.conversationView)
        return;
    auto& panel = *_o.conversationView;
    auto frame = panel.frame();
    const double entryHeight = _o.numberEntryView->frame().height();
    const double buttonsHeight = _o.buttonsView->frame().height();
    if (hide && _numberEntryShown) {
        frame.size.height = frame.height() - entryHeight + buttonsHeight;
        panel.setFrameSize(frame.size);
        _o.numberEntryView->setHidden(true);
        _o.buttonsView->setHidden(false);
        _numberEntryShown = false;
    } else if (!hide && !_numberEntryShown) {
        frame.size.height = frame.height() + entryHeight - buttonsHeight;
        panel.setFrameSize(frame.size);
        _o.numberEntryView->setHidden(false);
        _o.buttonsView->setHidden(true);
        _numberEntryShown = true;
        if (_o.numberEntryTextField) {
            _o.numberEntryTextField->setStringValue(
                _numberEntryModel ? _numberEntryModel->numberEntered() : std::string());
            if (auto* window = panel.window())
                window->makeFirstResponder(_o.numberEntryTextField.get());
        }
    } else if (hide) {
        _o.numberEntryView->setHidden(true);
        _o.buttonsView->setHidden(false);
    }
    relayoutItem();
}

std::string ConversationViewController::failureText() const {
    switch (_conversation ? _conversation->failure() : Conversation::Failure::none) {
    case Conversation::Failure::busy:
        return QXLS("msg.call.connection_status.busy", "Busy");
    case Conversation::Failure::unreachable:
        return QXLS("msg.call.connection_status.unreachable", "Not reachable");
    case Conversation::Failure::declined:
        return QXLS("msg.call.connection_status.declined", "Call declined");
    case Conversation::Failure::none:
        break;
    }
    return QXLS("msg.call.connection_status.fialed", "Call failed to connect");
}

void ConversationViewController::updateConnectionMessage() {
    if (!_conversationModel)
        return;
    const int display = _conversationModel->connectionStatusDisplay();
    const std::string& param = _conversationModel->connectionStatusDisplayParam();
    std::string text;
    switch (display) {
    case Model::transferSucceededDisplay:
        text = QXLS("msg.participant.transfer_status.transfersucceeded", "Transfer Succeeded");
        break;
    case Model::beingTransferredDisplay:
        text = QXLS("msg.participant.transfer_status.beingtransfering",
                    "You are being transferred...");
        break;
    case Model::transferringDisplay:
        text = platform::formatString(
            QXLS("msg.participant.transfer_status.calling", "Transfer: calling %@"), param);
        break;
    case Model::transferFailedDisplay:
        text = QXLS("msg.participant.transfer_status.transferfailed",
                    "Sorry, transfer cannot be completed");
        break;
    case Model::callEstablishedDisplay:
        if (_startCallWithConference) {
            // The call was the first leg of a conference: invite the next party now.
            _startCallWithConference = false;
            _conversationModel->addToConferenceBegin();
        }
        // A quit that asked for confirmation gives way to the call.
        if (auto* controller = AppController::sharedAppController();
            controller && controller->quitAlert())
            if (platform::Panel* sheet = controller->quitAlert()->window())
                platform::Application::sharedApplication().endSheet(*sheet);
        text = QXLS("msg.participant.connection_status.connected", "Call Established");
        break;
    case Model::callingDisplay:
        text = QXLS("msg.participant.connection_status.connecting", "Calling");
        break;
    case Model::incomingCallDisplay:
        text = QXLS("msg.call.connection_status.ringing", "Incoming call");
        break;
    case Model::callEndedDisplay:
        text = QXLS("msg.call.connection_status.end", "Call ended");
        break;
    case Model::failedToConnectDisplay:
    case Model::conferenceInviteFailedDisplay:
        text = failureText();
        break;
    case Model::localHoldDisplay:
        text = QXLS("msg.participant.connection_status.onhold", "Call on Hold");
        break;
    case Model::remoteHoldDisplay:
        text = QXLS("msg.call.connection_status.holding", "Placed on hold by other party");
        break;
    case Model::conferenceCallingParticipantsDisplay:
        text = QXLS("msg.call.conference.calling_more_participants",
                    "Conference: calling more participants");
        break;
    case Model::conferenceCallingOneParticipantDisplay:
        text = platform::formatString(
            QXLS("msg.call.conference.calling_participant", "Conference: calling %@"), param);
        break;
    case Model::conferenceOnLocalHoldDisplay:
        text = QXLS("msg.call.conference.onhold", "Conference on Hold");
        break;
    case Model::conferenceDefaultDisplay:
        text = platform::formatString(
            QXLS("msg.call.conference.status", "Conference call %i participants"),
            static_cast<int>(_conversation ? _conversation->participants().size() + 1 : 1));
        break;
    default:
        break;
    }
    const std::string line = _conversationModel->accountUsed() + text;
    for (const auto& field : {_o.connectionStatus, _o.connectionStatusHoldView})
        if (field)
            field->setStringValue(line);
}

void ConversationViewController::updateParticipantInfo() {
    if (!_conversation)
        return;
    std::string line;
    for (const auto& party : _conversation->participants()) {
        if (!line.empty())
            line += ", ";
        const std::string& name = party->displayName();
        const std::string address = party->addressToDisplay();
        if (name.empty()) {
            line += address;
        } else {
            line += name;
            const auto info = party->getCallInfo();
            if (!address.empty() && address != name && !(info && info->isRemotePartyAnonymous()))
                line += " [" + address + "]";
        }
        if (!party->audioOnly())
            line += " (" + QXLS("msg.video.caption", "Video") + ")";
    }
    if (_o.holdParticipant)
        _o.holdParticipant->setStringValue(line);
}

void ConversationViewController::isHoldingLocallyChange(bool holding) {
    for (auto* view : {_o.conversationView.get(), _o.conversationHoldView.get()})
        if (view)
            view->setHold(holding);
    auto* collection = _viewItem ? _viewItem->collectionView() : nullptr;
    if (_collapseOnHold && collection && _o.conversationHoldView) {
        collection->setAnimationDuration(1.0);
        if (holding && !isTransfering() && !attendedTransferPending()) {
            collection->swapView(_o.conversationHoldView, _viewItem);
        } else if (_viewItem->view() != _o.conversationView) {
            collection->swapView(_o.conversationView, _viewItem);
            collection->makeKeyItem(_viewItem.get());
        }
    }
    if (_o.micIndicator)
        _o.micIndicator->setHidden(holding);
    if (_o.transfer)
        _o.transfer->setEnabled(!holding);
    if (holding) {
        if (!isTransfering() && _o.conversationView && _o.conversationView->window() &&
            _o.conversationView->window()->firstResponder() == _o.conversationView.get())
            _o.conversationView->window()->makeFirstResponder(nullptr);
    } else if (collection && _viewItem) {
        collection->makeKeyItem(_viewItem.get());
    }
    updateParticipantInfo();
}

void ConversationViewController::isConferenceChange(bool conference) {
    if (_o.hold)
        _o.hold->setToolTip(
            conference ? QXLS("msg.call.tooltip.conference.hold", "Put this conference on hold")
                       : QXLS("msg.call.tooltip.hold", "Put call on hold"));
    for (const auto& b : {_o.resume, _o.resumeOnHold})
        if (b)
            b->setToolTip(conference ? QXLS("msg.call.tooltip.conference.resume",
                                            "Take all participants off hold")
                                     : QXLS("msg.call.tooltip.resume", "Take call off hold"));
    for (const auto& b : {_o.close, _o.closeOnHold})
        if (b)
            b->setToolTip(conference
                              ? QXLS("msg.call.tooltip.conference.end", "End conference call")
                              : QXLS("msg.call.tooltip.end", "End call"));
    updateParticipantInfo();
}
