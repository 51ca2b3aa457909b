/*
 * Resolves the call panel's buttons, look, layout and status line from the conversation and its
 * model's visual state. The small predicates compare the model's current visual state name against
 * one state each, so at most one of the entry-state checks holds at a time. updateCallButtons is
 * the single redraw path that the action and number-entry handlers call after any change. The
 * hold, conference and connection callbacks update the look and the status line, and may swap the
 * panel for its collapsed hold view.
 */
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/calls/CallButtonStates.h"
#include "app/calls/CallModuleController.h"
#include "app/calls/ConversationView.h"
#include "app/calls/ConversationViewController.h"
#include "app/calls/panel/CallPanelButtonLayout.h"
#include "app/calls/panel/CallPanelLook.h"
#include "app/calls/panel/CallPanelMenus.h"
#include "app/calls/panel/CallPanelStatusLine.h"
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
    // Both attended-transfer states count, so a consultation that holds locally still keeps the
    // transfer UI in place.
    return state == Model::transferAttendedVisualState ||
           state == Model::transferAttendedHoldingLocallyVisualState;
}

bool ConversationViewController::isLocalOnHold() const {
    return _conversation && _conversation->isHoldingLocally();
}

// One redraw: the buttons' states are resolved, then the look, the actions menu, the rows and
// the places follow them.
void ConversationViewController::updateCallButtons() {
    // Without a conversation, a model or a view there is nothing to resolve, so the panel keeps
    // its last drawn state.
    if (!_conversation || !_conversationModel || !_o.conversationView)
        return;
    const auto& c = *_conversation;
    // What the row hid for room is read as its state left it.
    _layout->showWhatGaveWay();
    auto buttons = CallButtonStates::current(_o);
    // The engine's per-conversation defaults are taken first; the visual state then overrides
    // them.
    buttons.takeEngineDefaults(c);
    showMicMuteState();
    buttons.applyVisualState(
        _conversationModel->getVisualStateName(), c,
        _numberEntryModel && !_numberEntryModel->realizedNumberEntered().empty(),
        textEditor() != nullptr);
    _look->showIncoming(buttons.incoming);
    // The actions menu is refilled before applyTo, so the item count it receives matches what the
    // menu will show. With no menu the count is 0.
    if (auto menu = _menus->actions())
        menuNeedsUpdate(*menu);
    _menus->followFeatures();
    _layout->showNumberEntry(buttons.numberEntry,
                             _numberEntryModel ? _numberEntryModel->numberEntered() : "");
    const auto actionsMenu = _menus->actions();
    buttons.applyTo(_o, c, actionsMenu ? actionsMenu->numberOfItems() : 0);
    // Layout runs after visibility is settled, since the row's spacing depends on which buttons
    // remain.
    _layout->layout();
    _o.conversationView->setNeedsDisplay(true);
}

void ConversationViewController::conversationViewWidthChanged() {
    if (_layout)
        _layout->layout();
}

void ConversationViewController::updateConnectionMessage() {
    if (!_conversationModel)
        return;
    const int display = _conversationModel->connectionStatusDisplay();
    const std::string param = _conversationModel->connectionStatusDisplayParam();
    // This runs each time the status reports an established call. callEstablished relies on its
    // own flag, so the conference leg is started only once.
    if (display == Model::callEstablishedDisplay)
        callEstablished();
    _statusLine->showConnection(_conversationModel->accountUsed(), display, param,
                                _conversation.get());
}

// The call was the first leg of a conference: the next party is invited now. A quit that
// asked for confirmation gives way to the call.
void ConversationViewController::callEstablished() {
    // The flag is cleared before the invitation begins, so a later repeat of the established
    // status does not start a second invitation.
    if (_startCallWithConference) {
        _startCallWithConference = false;
        _conversationModel->addToConferenceBegin();
    }
    hub::endQuitConfirmation();
}

void ConversationViewController::updateParticipantInfo() {
    if (_conversation)
        _statusLine->showParties(*_conversation);
}

void ConversationViewController::isHoldingLocallyChange(bool holding) {
    _look->showHold(holding);
    auto* collection = _viewItem ? _viewItem->collectionView() : nullptr;
    // Collapsing needs the user setting, a hosting collection view and a hold view. The swap
    // animates over one second.
    if (_collapseOnHold && collection && _o.conversationHoldView) {
        collection->setAnimationDuration(1.0);
        // A held call collapses only when no transfer is open or pending, so the transfer target
        // entry and the consultation state stay visible.
        if (holding && !isTransfering() && !attendedTransferPending()) {
            collection->swapView(_o.conversationHoldView, _viewItem);
        } else if (_viewItem->view() != _o.conversationView) {
            collection->swapView(_o.conversationView, _viewItem);
            collection->makeKeyItem(_viewItem.get());
        }
    }
    if (_o.micIndicator)
        _o.micIndicator->setHidden(holding);
    // The transfer, a quick one too, waits while the call is held.
    for (const auto& button : {_o.transfer, _o.quickTransfer})
        if (button)
            button->setEnabled(!holding);
    if (holding) {
        // Giving up the first responder stops the held panel from taking key presses. During a
        // transfer it is kept so the number field keeps working.
        if (!isTransfering() && _o.conversationView && _o.conversationView->window() &&
            _o.conversationView->window()->firstResponder() == _o.conversationView.get())
            _o.conversationView->window()->makeFirstResponder(nullptr);
    } else if (collection && _viewItem) {
        collection->makeKeyItem(_viewItem.get());
    }
    updateParticipantInfo();
}

void ConversationViewController::isConferenceChange(bool conference) {
    _look->showConference(conference);
    updateParticipantInfo();
}
