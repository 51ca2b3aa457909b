/*
 * Adapts one Conversation into what a call panel shows: a visual-state name, a status-line
 * constant with an optional parameter, menu commands, and a mode (transferring, forwarding,
 * inviting) that decides what the number entry's Return does. create wires the number entry and
 * its suggestion list together through weak pointers and registers the model as the conversation's
 * delegate, which the destructor removes. Each conversation callback ends in refresh, which
 * recomputes state and display from the conversation and mode_ and notifies delegates only of the
 * properties whose value changed. present overwrites the same cached fields from the engine side,
 * and mode changes go through setMode, which clears the entry before refreshing.
 */
#include "engine/OVConversationModel.h"

#include "engine/AccountService.h"
#include "engine/OVAutoCompleteModel.h"
#include "engine/OVNumberEntryModel.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"

#include <algorithm>

std::shared_ptr<OVConversationModel>
OVConversationModel::create(std::shared_ptr<Conversation> conversation) {
    auto model = std::make_shared<OVConversationModel>();
    model->conversation_ = std::move(conversation);
    model->numberEntry_ = OVNumberEntryModel::create();
    // The handlers capture weak pointers, so the number entry, which the model owns, does not keep
    // the model alive through them; once the model is gone they do nothing.
    std::weak_ptr<OVConversationModel> weak = model;
    // Dial keys are tones for the other side unless the entry takes a target.
    model->numberEntry_->setKeyHandler([weak](char key) {
        if (auto self = weak.lock(); self && self->mode_ == Mode::none)
            self->conversation_->sendTone(key);
    });
    // One dial callback is shared by the number entry and the suggestion list, so both Return and
    // picking a suggestion reach dialEntered.
    auto dial = [weak] {
        if (auto self = weak.lock())
            self->dialEntered();
    };
    model->numberEntry_->setDialHandler(dial);
    // The suggestion list is built over the same number entry, and the entry's text and dismiss
    // events are forwarded to it through a weak pointer, so they stop once the list is released.
    model->autoComplete_ = OVAutoCompleteModel::create(model->numberEntry_);
    std::weak_ptr<OVAutoCompleteModel> suggestions = model->autoComplete_;
    model->numberEntry_->setTextHandler([suggestions](const std::string& text) {
        if (auto list = suggestions.lock())
            list->textChanged(text);
    });
    model->numberEntry_->setDismissHandler([suggestions] {
        if (auto list = suggestions.lock())
            list->dismiss();
    });
    model->autoComplete_->setDialHandler(dial);
    // A raw pointer is registered here, which is why the destructor must remove it before the
    // model's memory goes away.
    model->conversation_->setDelegate(model.get());
    // The cache is filled here without notifying anyone, so the first refresh reports only values
    // that really differ from this starting point.
    model->visualState_ = model->computeVisualState();
    model->display_ = model->computeDisplay(&model->displayParam_);
    return model;
}

OVConversationModel::~OVConversationModel() {
    conversation_->removeDelegate(this);
}

// Returns "" when there is no phone service, no participant, no call info or no account name, and
// reads only the first participant's call info.
std::string OVConversationModel::accountUsed() const {
    auto phone = StartupService::instance().phoneService();
    if (!phone || conversation_->participants().empty())
        return {};
    const auto info = conversation_->participants().front()->getCallInfo();
    if (!info || info->accountUsed().empty())
        return {};
    // Named when calls may go out more than one way: through the hosted service or around it,
    // or through more than one account.
    if (info->route() == CallRoute::ownAccount) {
        const auto& accounts = phone->getAccountService()->accounts();
        const auto callers = std::count_if(accounts.begin(), accounts.end(), [](const auto& a) {
            return a->isFeatureEnabled(OVAccountFeature::featureCall);
        });
        if (callers < 2)
            return {};
    }
    return info->accountUsed() + ": ";
}

// The order of the tests is the precedence: ended and failed win over every mode, and forwarding
// wins over ringing, so forwarding an incoming call shows ForwardBegin, while ringing wins over
// transferring and inviting. A live related conversation (attended transfer) wins over connecting,
// conference and hold.
std::string_view OVConversationModel::computeVisualState() const {
    const auto& c = *conversation_;
    if (c.connectionStatus() == Conversation::statusEnded)
        return endedVisualState;
    if (c.connectionStatus() == Conversation::statusFailed)
        return failedToConnectVisualState;
    if (mode_ == Mode::forwarding)
        return forwardBeginVisualState;
    if (c.isRinging())
        return c.isVideo() ? ringingWithVideoVisualState : ringingVisualState;
    if (mode_ == Mode::transferring)
        return transferBeginVisualState;
    if (mode_ == Mode::inviting)
        return invitingToConferenceVisualState;
    if (const auto related = c.getRelatedConversation(); related && related->isLive())
        return c.isHoldingLocally() ? transferAttendedHoldingLocallyVisualState
                                    : transferAttendedVisualState;
    if (c.isConnecting()) {
        // A first participant still at statusConnecting gives PreCalling, while any other status
        // it has while the conversation connects gives Connecting.
        const auto status = c.participants().front()->connectionStatus();
        return status == Participant::statusConnecting ? preCallingVisualState
                                                       : connectingVisualState;
    }
    if (c.isConference())
        return c.isHoldingLocally() ? isConferenceHoldingLocallyVisualState
                                    : isConferenceVisualState;
    if (c.isHoldingLocally())
        return holdingLocallyVisualState;
    if (c.isHoldingRemotely())
        return holdingRemotelyVisualState;
    return activeVisualState;
}

// param is cleared first, so only the transferring and one-party-calling displays leave a name in
// it. The transfer state is checked before everything else, so a finished or failed transfer hides
// ended, held or conference states.
int OVConversationModel::computeDisplay(std::string* param) const {
    const auto& c = *conversation_;
    param->clear();
    switch (c.transferState()) {
    case Conversation::Transfer::transferring:
        *param = c.transferTarget();
        return transferringDisplay;
    case Conversation::Transfer::succeeded:
        return transferSucceededDisplay;
    case Conversation::Transfer::failed:
        return transferFailedDisplay;
    case Conversation::Transfer::beingTransferred:
        return beingTransferredDisplay;
    case Conversation::Transfer::none:
        break;
    }
    // The target of an attended transfer being called.
    if (const auto related = c.getRelatedConversation();
        related && related->isConnecting() && !related->participants().empty()) {
        *param = related->participants().front()->displayName();
        return transferringDisplay;
    }
    if (c.connectionStatus() == Conversation::statusEnded)
        return callEndedDisplay;
    if (c.connectionStatus() == Conversation::statusFailed)
        return failedToConnectDisplay;
    if (c.isRinging())
        return incomingCallDisplay;
    if (c.isConnecting())
        return callingDisplay;
    // The multi-party branch is also taken by a plain call with more than one participant, which
    // falls back to callEstablished instead of the conference default. Example: three parties with
    // one ringing give conferenceCallingOneParticipantDisplay and that party's name, and two
    // ringing give conferenceCallingParticipantsDisplay with an empty param.
    if (c.isConference() || c.participants().size() > 1) {
        if (c.isHoldingLocally())
            return conferenceOnLocalHoldDisplay;
        std::vector<std::shared_ptr<Participant>> calling;
        for (const auto& p : c.participants())
            if (p->connectionStatus() == Participant::statusConnecting ||
                p->connectionStatus() == Participant::statusRinging)
                calling.push_back(p);
        if (calling.size() == 1) {
            *param = calling.front()->displayName();
            return conferenceCallingOneParticipantDisplay;
        }
        if (calling.size() > 1)
            return conferenceCallingParticipantsDisplay;
        return c.isConference() ? conferenceDefaultDisplay : callEstablishedDisplay;
    }
    if (c.isHoldingLocally())
        return localHoldDisplay;
    if (c.isHoldingRemotely())
        return remoteHoldDisplay;
    return callEstablishedDisplay;
}

// The base model's propertyChanged runs first, then each delegate gets a std::string copy, because
// the delegate callback takes a const std::string&, not a view.
void OVConversationModel::propertyChange(std::string_view name) {
    propertyChanged(name);
    const std::string property(name);
    notifyDelegates(
        [&](OVConversationModelPro& d) { d.ovmdConversationPropertyChanged(property); });
}

void OVConversationModel::refresh() {
    // Delegates notified below may drop the last outside reference to the model, so this local
    // pointer keeps it alive until the method returns.
    auto keep = shared_from_this();
    // Modes end with the state they belong to.
    if ((mode_ == Mode::forwarding && !conversation_->canForward()) ||
        (mode_ == Mode::transferring && !conversation_->canBlindTransfer()) ||
        (mode_ == Mode::inviting && !conversation_->isEstablished()))
        mode_ = Mode::none;
    // The new values are computed into locals and compared with the cache before it is
    // overwritten, so a property is reported only when its value really differs.
    const auto state = computeVisualState();
    std::string param;
    const int display = computeDisplay(&param);
    const bool stateChanged = state != visualState_;
    // The display also counts as changed when only param differs, for example a transfer that
    // moves to another target keeps transferringDisplay but changes the name.
    const bool displayChanged = display != display_ || param != displayParam_;
    visualState_ = state;
    display_ = display;
    displayParam_ = param;
    if (stateChanged)
        propertyChange(visualStateNameProperty);
    if (displayChanged)
        propertyChange(connectionStatusDisplayProperty);
}

// Unknown names become "Other", and known names are replaced by the model's own constants, so
// visualState_, a string_view, always points at static storage and never at the caller's buffer.
void OVConversationModel::present(std::string_view visualState, int display, std::string param) {
    auto keep = shared_from_this();
    // The names are kept as the model's own constants where they match one.
    static constexpr std::string_view known[] = {activeVisualState,
                                                 ringingVisualState,
                                                 holdingLocallyVisualState,
                                                 holdingRemotelyVisualState,
                                                 failedToConnectVisualState,
                                                 endedVisualState,
                                                 ringingWithVideoVisualState,
                                                 connectingVisualState,
                                                 preCallingVisualState,
                                                 transferBeginVisualState,
                                                 transferAttendedVisualState,
                                                 transferAttendedHoldingLocallyVisualState,
                                                 invitingToConferenceVisualState,
                                                 isConferenceVisualState,
                                                 isConferenceHoldingLocallyVisualState,
                                                 forwardBeginVisualState};
    std::string_view state = "Other";
    for (auto name : known)
        if (name == visualState)
            state = name;
    const bool stateChanged = state != visualState_;
    const bool displayChanged = display != display_ || param != displayParam_;
    visualState_ = state;
    display_ = display;
    displayParam_ = std::move(param);
    if (stateChanged)
        propertyChange(visualStateNameProperty);
    if (displayChanged)
        propertyChange(connectionStatusDisplayProperty);
}

void OVConversationModel::setMode(Mode mode) {
    // Setting the current mode again is a no-op, so the number entry is not cleared. The callbacks
    // that write mode_ directly skip this clearing on purpose, apart from
    // relatedConversationChanged, which clears the entry itself.
    if (mode_ == mode)
        return;
    mode_ = mode;
    numberEntry_->clearNumberEntered();
    refresh();
}

// Each item's action holds only a weak pointer and does nothing once the model is gone. The items
// follow the order of the tests below.
std::vector<std::shared_ptr<OVMenuItem>> OVConversationModel::getMenuItems() {
    std::vector<std::shared_ptr<OVMenuItem>> items;
    std::weak_ptr<OVConversationModel> weak = weak_from_this();
    // command captures items by reference, so it is used only inside this call.
    auto command = [&](int type, auto work) {
        items.push_back(std::make_shared<OVMenuItem>(type, [weak, work] {
            if (auto self = weak.lock())
                work(*self);
        }));
    };
    const auto& c = *conversation_;
    if (c.canCallAndAddParticipant() && mode_ == Mode::none)
        command(menuItemAddToConferenceBegin,
                [](OVConversationModel& m) { m.addToConferenceBegin(); });
    if (c.canMerge())
        command(menuItemMerge, [](OVConversationModel& m) { m.conversation_->merge(); });
    if (c.canIm())
        command(menuItemSendIM, [](OVConversationModel& m) { m.conversation_->im(); });
    if (c.canSms())
        command(menuItemSendSMS, [](OVConversationModel& m) { m.conversation_->sms(); });
    if (c.canStartRecording())
        command(menuItemStartRecording,
                [](OVConversationModel& m) { m.conversation_->startRecording(); });
    if (c.canStopRecording())
        command(menuItemStopRecording,
                [](OVConversationModel& m) { m.conversation_->stopRecording(); });
    if (c.canPushToMobile())
        command(menuItemPushCallToMobile,
                [](OVConversationModel& m) { m.conversation_->pushToMobile(); });
    // While a transfer is being begun: call the target first, then hand the party over.
    if (mode_ == Mode::transferring && c.canAttendedTransfer())
        command(menuItemAttendedTransfer, [](OVConversationModel& m) {
            // The entry is trimmed of surrounding spaces, tabs and line breaks, so "  123 "
            // becomes "123". An all-blank entry becomes "", which this path passes on as it is.
            std::string target = m.numberEntry_->realizedNumberEntered();
            const auto first = target.find_first_not_of(" \t\r\n");
            const auto last = target.find_last_not_of(" \t\r\n");
            target =
                first == std::string::npos ? std::string() : target.substr(first, last - first + 1);
            m.conversation_->createRelatedConversation(target);
        });
    return items;
}

// The entry is trimmed the same way. An empty result or one beginning with '@' is ignored, and in
// Mode::none Return does nothing, since the keys then go out as tones.
void OVConversationModel::dialEntered() {
    auto keep = shared_from_this();
    std::string target = numberEntry_->realizedNumberEntered();
    const auto first = target.find_first_not_of(" \t\r\n");
    const auto last = target.find_last_not_of(" \t\r\n");
    target = first == std::string::npos ? std::string() : target.substr(first, last - first + 1);
    if (target.empty() || target.front() == '@')
        return;
    auto& c = *conversation_;
    switch (mode_) {
    case Mode::forwarding:
        if (c.canForward()) {
            c.forward(target);
            // After forwarding, forwardCancel returns to Mode::none, which clears the entry and
            // refreshes.
            forwardCancel();
        }
        break;
    case Mode::transferring:
        // Return calls the target first; the party is handed over from the second-call strip.
        if (c.canAttendedTransfer())
            c.createRelatedConversation(target);
        else if (c.canBlindTransfer())
            c.blindTransfer(target);
        break;
    case Mode::inviting:
        if (c.canCallAndAddParticipant()) {
            // A picked directory object passes its entityID, and a typed target passes -1.
            const auto object = numberEntry_->objectEntered();
            c.callAndAddParticipant(target, object ? object->entityID() : -1);
        }
        break;
    case Mode::none:
        break;
    }
}

void OVConversationModel::toggleHoldResume() {
    if (conversation_->canHold() || conversation_->canResume())
        conversation_->toggleHoldResume();
}

void OVConversationModel::addToConferenceBegin() {
    if (conversation_->canCallAndAddParticipant())
        setMode(Mode::inviting);
}

void OVConversationModel::addToConferenceCancel() {
    if (canAddToConferenceCancel())
        setMode(Mode::none);
}

bool OVConversationModel::canForwardBegin() const {
    return conversation_->canForward() && mode_ != Mode::forwarding;
}

void OVConversationModel::forwardBegin() {
    if (canForwardBegin())
        setMode(Mode::forwarding);
}

void OVConversationModel::forwardCancel() {
    if (canForwardCancel())
        setMode(Mode::none);
}

bool OVConversationModel::canTransferBegin() const {
    // Unlike canForwardBegin, which only excludes forwarding itself, a transfer can begin only
    // when no mode is active.
    return conversation_->canBlindTransfer() && mode_ == Mode::none;
}

void OVConversationModel::transferBegin() {
    if (canTransferBegin())
        setMode(Mode::transferring);
}

// Cancel first leaves a transfer still being begun. Only when none is under way does it end the
// consultation call held in related_.
void OVConversationModel::transferCancel() {
    if (mode_ == Mode::transferring)
        setMode(Mode::none);
    else if (related_)
        // The consultation call ends; the party stays on hold.
        related_->end();
}

void OVConversationModel::requestFocus() {
    auto keep = shared_from_this();
    // The focus request carries an empty property name.
    notifyDelegates([](OVConversationModelPro& d) { d.ovmdConversationFocusRequested({}); });
}

// Every status change is handled by recomputing everything, so the status value itself is not
// used.
void OVConversationModel::connectionStatusChange(int /*status*/) {
    refresh();
}

void OVConversationModel::connectionStatusChanged(const std::shared_ptr<Participant>&, int) {
    refresh();
}

void OVConversationModel::participantAdded(const std::shared_ptr<Participant>&) {
    // A party called into the conference ends the invitation.
    if (mode_ == Mode::inviting)
        mode_ = Mode::none;
    refresh();
}

void OVConversationModel::participantRemoved(const std::shared_ptr<Participant>&) {
    refresh();
}

void OVConversationModel::isHoldingLocallyChange(bool holding) {
    // A held call cannot be transferred: the transfer's number entry goes with the hold
    // (another call placed or answered, Hold pressed), as Cancel takes it.
    if (holding && mode_ == Mode::transferring) {
        // setMode already refreshes, so returning here avoids a second refresh.
        setMode(Mode::none);
        return;
    }
    refresh();
}

void OVConversationModel::isHoldingRemotelyChange(bool) {
    refresh();
}

void OVConversationModel::isConferenceChange(bool) {
    refresh();
}

void OVConversationModel::transferStatusChanged(const std::shared_ptr<Participant>&, int,
                                                const std::string&) {
    // Any transfer status report ends a transfer still being begun. It writes mode_ directly, so
    // the typed target stays in the entry.
    if (mode_ == Mode::transferring)
        mode_ = Mode::none;
    refresh();
}

void OVConversationModel::conversationEnded() {
    // Ending resets every mode, then rechecks the related conversation, which also refreshes.
    mode_ = Mode::none;
    relatedConversationChanged();
}

void OVConversationModel::relatedConversationChanged() {
    auto keep = shared_from_this();
    const auto related = conversation_->getRelatedConversation();
    // The new related conversation is compared by pointer with the one the current wrapper holds.
    // A new wrapper is made only when they differ, so repeated callbacks for the same consultation
    // call keep the same model object.
    const bool changed = (related_ ? related_->getSpaceRelatedConversation() : nullptr) != related;
    if (changed) {
        related_ = related ? std::make_shared<OVRelatedConversationModel>(related) : nullptr;
        // The consultation call placed ends the transfer being begun.
        if (related && mode_ == Mode::transferring) {
            mode_ = Mode::none;
            numberEntry_->clearNumberEntered();
        }
        // The property is reported only when the wrapper changed, but refresh still runs every
        // time.
        propertyChange(myRelatedConversationModelProperty);
    }
    refresh();
}
