/*
 * Runs the panel for a conference hosted on a server: it builds the panel's views in code from a
 * registered interface definition, mirrors the conversation's state into a status line and the
 * buttons, and passes button actions to the conversation or the phone service. The constructor
 * registers the controller as the conversation's delegate, instantiate loads the definition (which
 * hands the outlets back through setOutlets), and only then does awakeFromNib set button targets
 * and the first texts. Engine callbacks all lead into updateStatusMessage, which also refreshes
 * the buttons. When the conversation ends, a one-shot timer later asks the call module to remove
 * the panel. A shared _alive flag, cleared in cleanup, keeps the duration clock and that timer
 * from reaching a panel that has been cleaned up.
 */
#include "app/calls/ServerConferenceViewController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/Labels.h"
#include "app/calls/CallModuleController.h"
#include "app/calls/ConversationView.h"
#include "engine/AccountService.h"
#include "engine/Services.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/Event.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"
#include "widgets/QXBezierButton.h"
#include "widgets/QXCollectionViewItem.h"
#include "widgets/QXGradient.h"

#include <algorithm>
#include <iterator>

using platform::Rect;

namespace {

// Name the definition is registered under and loaded by; registering only when absent lets every
// instantiate reuse it.
constexpr std::string_view kDefinition = "ServerConferenceConversationView";
// How long an ended conference stays before its panel goes.
constexpr platform::TimeInterval kRemovalDelay = 4.0;
// Gives each panel's collection item its own identifier, "call 0", "call 1" and so on; it only
// grows.
int gConferencePanelCounter = 0;

} // namespace

void ServerConferenceViewController::registerDefinition() {
    if (!platform::InterfaceDefinition::isRegistered(kDefinition))
        platform::InterfaceDefinition::registerDefinition(
            std::string(kDefinition), &ServerConferenceViewController::buildDefinition);
}

// Lays out a 330 by 128 panel: title and timer along the top, the wrapped description below them,
// status and recording marks at y 40, buttons at y 8. When the load's owner is not a
// ServerConferenceViewController, the views are still built and kept as a top-level object, but no
// controller gets the outlets.
void ServerConferenceViewController::buildDefinition(platform::InterfaceDefinitionLoad& load) {
    auto* owner = dynamic_cast<ServerConferenceViewController*>(load.owner());
    constexpr double width = 330;
    constexpr double height = 128;
    ServerConferenceOutlets o;
    o.conversationView = std::make_shared<ConversationView>(Rect(0, 0, width, height));
    auto& panel = *o.conversationView;
    // Fields with this mask stretch with the panel's width and leave the bottom margin free.
    const auto top = platform::ViewWidthSizable | platform::ViewMinYMargin;
    o.title = plainLabel(Rect(10, height - 24, 200, 18), 13, true);
    o.callTimer = plainLabel(Rect(width - 80, height - 24, 70, 18), 12, false);
    o.callTimer->setAlignment(platform::TextAlignment::Right);
    o.callTimer->setAutoresizingMask(platform::ViewMinXMargin | platform::ViewMinYMargin);
    o.description = plainLabel(Rect(10, height - 66, width - 20, 40), 10, false);
    o.description->cell()->setWraps(true); // three lines at most in the panel's width
    o.connectionStatus = plainLabel(Rect(10, 40, width - 110, 15), 10, false);
    o.connectionStatus->setTextColor(platform::Color(0.3, 0.33, 0.4, 1));
    for (const auto& field : {o.title, o.description, o.connectionStatus})
        field->setAutoresizingMask(top);
    o.recordingProgress =
        std::make_shared<platform::ProgressIndicator>(Rect(width - 96, 40, 14, 14));
    o.recordingLabel = recordingLabel(Rect(width - 80, 40, 34, 14));
    o.recordingStop = std::make_shared<platform::Button>(Rect(width - 44, 38, 18, 16));
    // The stop button's title is a single square glyph, and its action leads to stopRecording.
    o.recordingStop->setTitle("\u25a0");
    o.recordingStop->setAction("stopRecording:");
    // Makes a bezier button 24 high at y 8 and adds it to the panel; mute is built apart because
    // it is a plain toggle button.
    auto button = [&](std::string title, std::string action, double x, double w) {
        auto b = platform::make<QXBezierButton>(Rect(x, 8, w, 24));
        b->setTitle(std::move(title));
        b->setAction(std::move(action));
        panel.addSubview(b);
        return b;
    };
    o.mute = std::make_shared<platform::Button>(Rect(10, 8, 52, 24));
    o.mute->setTitle(QXLS("msg.call.button.mute", "Mute"));
    o.mute->setAction("muteMic:");
    // A push-on/push-off button flips its state on each click, and muteMic reads that state.
    o.mute->setButtonType(platform::PushOnPushOffButton);
    panel.addSubview(o.mute);
    // Hold and Resume share x 66; updateCallButtons hides whichever one the conversation cannot
    // do.
    o.hold = button(QXLS("msg.call.button.hold", "Hold"), "hold:", 66, 52);
    o.resume = button(QXLS("msg.call.button.resume", "Resume"), "resume:", 66, 64);
    o.addCalls = button(QXLS("msg.call.button.add_calls", "Add Calls"), "addCalls:", 134, 76);
    // End starts 60 from the right edge (x 270), and its mask keeps it pinned there when the panel
    // widens.
    o.end = button(QXLS("msg.call.button.end", "End"), "end:", width - 60, 50);
    o.end->setAutoresizingMask(platform::ViewMinXMargin);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             o.title, o.callTimer, o.description, o.connectionStatus, o.recordingProgress,
             o.recordingLabel, o.recordingStop})
        panel.addSubview(view);
    load.addTopLevelObject(o.conversationView);
    if (owner)
        owner->setOutlets(std::move(o));
}

// Takes the current phone and registers as the conversation's delegate before any view exists.
ServerConferenceViewController::ServerConferenceViewController(
    std::shared_ptr<Conversation> conversation)
    : _phoneService(currentPhone()), _conversation(std::move(conversation)) {
    _conversation->setDelegate(this);
    _viewItem =
        std::make_shared<QXCollectionViewItem>("call " + std::to_string(gConferencePanelCounter++));
    // No outlets are set yet, so this pass mainly records _baseParticipantStatus, which later
    // passes read back.
    updateStatusMessage(nullptr);
}

// Cleanup checks its state at each step, so running it here after an earlier explicit call is
// harmless.
ServerConferenceViewController::~ServerConferenceViewController() {
    cleanup();
}

// Fails when loading fails or when the definition produced no conversation view; awakeFromNib
// therefore runs only once the outlets are in place.
bool ServerConferenceViewController::instantiate() {
    registerDefinition();
    const auto loaded = platform::InterfaceDefinition::load(kDefinition, this);
    if (!loaded || !_o.conversationView)
        return false;
    awakeFromNib();
    return true;
}

void ServerConferenceViewController::awakeFromNib() {
    _viewItem->setAlignment(3);
    _viewItem->setMargin(1, 1, 1, 1);
    _viewItem->setView(_o.conversationView);
    // The item asks for the size the definition built, 330 by 128.
    _viewItem->setRequestedSize(_o.conversationView->frame().size);
    static const platform::Value empty;
    // A gradient is applied only where the brand entry holds a string; otherwise End keeps its
    // default look.
    const platform::Value& look = hub::brand()["ConversationView"]["ButtonEnd"];
    if (_o.end) {
        if (const auto* text = look["GradientEnd"].string())
            _o.end->setNormalGradient(QXGradient::gradientFromString(*text));
        if (const auto* text = look["GradientPressed"].string())
            _o.end->setPressedGradient(QXGradient::gradientFromString(*text));
    }
    // Timer and status stay blank until the first clock tick and status update.
    for (const auto& field : {_o.connectionStatus, _o.callTimer})
        if (field)
            field->setStringValue("");
    if (_o.title)
        _o.title->setStringValue(QXLS("msg.call.serverConference.title", "Conference Bridge"));
    if (_o.description)
        _o.description->setStringValue(
            QXLS("msg.call.serverConference.description",
                 "Welcome to the conference bridge.\nUse ${PRODUCT_NAME} to call participants and "
                 "click Add Calls to join them into conference."));
    // The definition set only actions; pointing each button's target here sends those actions to
    // this controller.
    for (const auto& button : std::initializer_list<std::shared_ptr<platform::Button>>{
             _o.hold, _o.resume, _o.end, _o.addCalls, _o.mute, _o.recordingStop})
        if (button)
            button->setTarget(this);
    // participantAdded ignores its argument and re-reads the whole list, so this is a refresh now
    // that the outlets exist.
    if (!_conversation->participants().empty())
        participantAdded(_conversation->participants().front());
    // Making the view first responder lets keyboard events reach it.
    _o.conversationView->setController(this);
    if (auto* w = _o.conversationView->window())
        w->makeFirstResponder(_o.conversationView.get());
    setRecordingMarksVisible(false);
    updateCallButtons();
}

// False when there is no conversation; true only for statusEnded.
bool ServerConferenceViewController::isEnding() const {
    return _conversation && _conversation->connectionStatus() == Conversation::statusEnded;
}

bool ServerConferenceViewController::isLocalOnHold() const {
    return _conversation && _conversation->isHoldingLocally();
}

// Builds a short status s and a detail d, and shows d when two or more parties exist, otherwise s.
// Step 1 sets s from the conversation's status, step 2 lets the last party's status override s and
// set d, and step 3 may append an account name. The final s is kept in _baseParticipantStatus and
// reused by later passes.
void ServerConferenceViewController::updateStatusMessage(
    const std::shared_ptr<Participant>& participant) {
    if (!_conversation)
        return;
    const auto& c = *_conversation;
    const auto& parties = c.participants();
    const bool heldHere = c.isHoldingLocally();
    const std::string onHold = QXLS("msg.call.conference.onhold", "Conference on Hold");
    // 1. By the conference's own state.
    std::string s;
    // Statuses other than 0 to 4 leave s empty at this step.
    switch (c.connectionStatus()) {
    case 0:
        // With fewer than two parties and no local hold, the previous status text carries over.
        if (parties.size() < 2)
            s = heldHere ? onHold : _baseParticipantStatus;
        else
            s = QXLS("msg.call.connection_status.conference.active", "Conference in progress");
        break;
    case 1:
        s = QXLS("msg.call.connection_status.ringing", "Incoming call");
        break;
    case 2:
        s = heldHere ? onHold
                     : QXLS("msg.call.connection_status.holding", "Placed on hold by other party");
        break;
    case 3:
        s = QXLS("msg.call.connection_status.fialed", "Call failed to connect");
        break;
    case 4:
        s = _callFailed ? QXLS("msg.call.connection_status.fialed", "Call failed to connect")
                        : QXLS("msg.call.connection_status.end", "Call ended");
        break;
    default:
        break;
    }
    // 2. By the last party's state.
    std::string d;
    const int count = static_cast<int>(parties.size());
    // Parties in statusConnecting: one gives a text naming it, several give a general text, none
    // gives an empty string.
    auto callingText = [&]() -> std::string {
        std::vector<std::shared_ptr<Participant>> calling;
        for (const auto& p : parties)
            if (p->connectionStatus() == Participant::statusConnecting)
                calling.push_back(p);
        if (calling.size() == 1)
            return platform::formatString(
                QXLS("msg.call.conference.calling_participant", "Conference: calling %@"),
                calling.front()->displayName());
        if (calling.size() > 1)
            return QXLS("msg.call.conference.calling_more_participants",
                        "Conference: calling more participants");
        return {};
    };
    // The server's call lists the bridge itself first; the line counts the people on the
    // bridge (its other parties) and the user.
    const int people = count > 0 && c.isRemoteConferenceFocus() ? count - 1 : count;
    // Example: 3 parties with the server as focus gives people 2, shown as 3 participants (the
    // user added); without a focus, 3 parties are shown as 4.
    const std::string participantsText = platform::formatString(
        QXLS("msg.call.conference.status", "Conference call %i participants"), people + 1);
    if (!parties.empty()) {
        // The last party in the list decides; statuses outside 0 to 6 leave step 1's text.
        switch (parties.back()->connectionStatus()) {
        case 0:
            s = " ";
            break;
        case 1:
            s = QXLS("msg.participant.connection_status.ringing", "Incoming call");
            break;
        case 2:
            s = heldHere ? onHold : QXLS("msg.participant.connection_status.connecting", "Calling");
            // While held here, both lines show the on-hold text.
            d = heldHere ? onHold : callingText();
            break;
        case 3:
            s = QXLS("msg.participant.connection_status.transferconnecting", "Transfer Connecting");
            break;
        case 4: {
            // When the conversation status is 2 or it is held here, step 1's text stays.
            if (c.connectionStatus() != 2 && !heldHere)
                s = QXLS("msg.call.connection_status.conference.active", "Conference in progress");
            d = participantsText;
            // Any calling text replaces the participant count, and a local hold on a conference
            // replaces both.
            if (const auto calling = callingText(); !calling.empty())
                d = calling;
            if (c.isConference() && heldHere)
                d = onHold;
            // startCallTimer ignores repeat calls, so every update reaching this case can call it.
            startCallTimer();
            auto calls = _phoneService ? _phoneService->getConversationService() : nullptr;
            // hub::toggleAnonymousCalling is called on any pass that reaches this case while the
            // conversation service reports anonymous calling and the feature flag is off.
            if (calls && calls->anonymous() && !featureOn("anonymous_calling_persist"))
                hub::toggleAnonymousCalling();
            break;
        }
        case 5:
            s = QXLS("msg.participant.connection_status.failedtoconnect", "Failed to Connect");
            // Only connectionStatusChanged passes a party; with nullptr, d stays empty.
            if (participant)
                d = platform::formatString(
                    QXLS("msg.participant.connection_status.connect_failed_to",
                         "Conference: failed to connect to %@"),
                    participant->displayName());
            break;
        case 6:
            // An earlier text, when there is one, is kept rather than cleared.
            if (!_baseParticipantStatus.empty())
                s = _baseParticipantStatus;
            d = participantsText;
            break;
        default:
            break;
        }
    }
    // 3. One party on another account than the default one says so.
    if (count == 1 && !heldHere && _phoneService) {
        const auto info = parties.front()->getCallInfo();
        const auto account =
            _phoneService->getAccountService()->defaultAccount(OVAccount::featureCall);
        const std::string used = info ? info->accountUsed() : std::string();
        if (!used.empty() && (!account || account->accountName() != used))
            s = platform::formatString("%@ - on %@", s, used);
    }
    // 4-5.
    _baseParticipantStatus = s;
    // Example: 3 parties show d; 1 party shows s.
    if (_o.connectionStatus)
        _o.connectionStatus->setStringValue(count >= 2 ? d : s);
    updateCallButtons();
}

// Before the end, Hold and Resume are shown or hidden, and Add Calls and End are enabled or
// disabled, from the conversation's answers. End stays enabled while it can end or is ringing.
// After the end, Hold, Resume, Mute, Add Calls and End are disabled.
void ServerConferenceViewController::updateCallButtons() {
    if (!_conversation)
        return;
    const auto& c = *_conversation;
    if (c.connectionStatus() != Conversation::statusEnded) {
        if (_o.hold)
            _o.hold->setHidden(!c.canHold());
        if (_o.resume)
            _o.resume->setHidden(!c.canResume());
        if (_o.addCalls)
            _o.addCalls->setEnabled(c.canAddCallsToConference());
        if (_o.end)
            _o.end->setEnabled(c.canEnd() || c.isRinging());
        return;
    }
    for (const auto& button : std::initializer_list<std::shared_ptr<platform::Button>>{
             _o.hold, _o.resume, _o.mute, _o.addCalls, _o.end})
        if (button)
            button->setEnabled(false);
}

void ServerConferenceViewController::startCallTimer() {
    // One clock per panel, started and stopped on the interface thread only.
    if (_callTimer || _ended)
        return;
    // The clock captures a raw field pointer and a weak flag: its text is written only while the
    // flag exists and is true, so ticks after cleanup are dropped.
    platform::TextField* field = _o.callTimer.get();
    std::weak_ptr<bool> alive = _alive;
    _callTimer = std::make_unique<CallDurationClock>([field, alive](const std::string& text) {
        if (auto on = alive.lock(); on && *on && field)
            field->setStringValue(text);
    });
}

// Stops the clock before destroying it.
void ServerConferenceViewController::stopCallTimer() {
    if (_callTimer) {
        _callTimer->stop();
        _callTimer.reset();
    }
}

// The progress indicator animates only while shown; label and stop button follow the same
// visibility.
void ServerConferenceViewController::setRecordingMarksVisible(bool visible) {
    if (_o.recordingProgress) {
        _o.recordingProgress->setHidden(!visible);
        if (visible)
            _o.recordingProgress->startAnimation(nullptr);
        else
            _o.recordingProgress->stopAnimation(nullptr);
    }
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _o.recordingLabel, _o.recordingStop})
        if (view)
            view->setHidden(!visible);
}

// Buttons refresh right away; engine callbacks refresh them again when the state really changes.
void ServerConferenceViewController::hold(platform::Object*) {
    if (_conversation)
        _conversation->hold();
    updateCallButtons();
}

void ServerConferenceViewController::resume(platform::Object*) {
    if (_conversation)
        _conversation->resume();
    updateCallButtons();
}

// Escape ends only ringing or connecting conversations; a connected conference stays.
void ServerConferenceViewController::escapeKeyPressed() {
    if (_conversation && (_conversation->isRinging() || _conversation->isConnecting()))
        end(nullptr);
}

void ServerConferenceViewController::end(platform::Object*) {
    if (_conversation)
        _conversation->declineOrEnd();
}

void ServerConferenceViewController::addCalls(platform::Object*) {
    if (_conversation)
        _conversation->addCallsToConference();
}

void ServerConferenceViewController::muteMic(platform::Object*) {
    // The toggle's state after the click decides: on mutes, off unmutes.
    if (_phoneService && _o.mute)
        _phoneService->muteMic(_o.mute->state() == platform::OnState);
}

void ServerConferenceViewController::startRecording(platform::Object*) {
    if (_conversation)
        _conversation->startRecording();
}

void ServerConferenceViewController::stopRecording(platform::Object*) {
    if (_conversation)
        _conversation->stopRecording();
}

// Built once on first use; maps the action strings given to the buttons to methods, and
// startRecording stays answerable though no button sends it.
const ActionTable<ServerConferenceViewController>& ServerConferenceViewController::actions() {
    static const ActionTable<ServerConferenceViewController> table{
        {"hold:", &ServerConferenceViewController::hold},
        {"resume:", &ServerConferenceViewController::resume},
        {"end:", &ServerConferenceViewController::end},
        {"addCalls:", &ServerConferenceViewController::addCalls},
        {"muteMic:", &ServerConferenceViewController::muteMic},
        {"startRecording:", &ServerConferenceViewController::startRecording},
        {"stopRecording:", &ServerConferenceViewController::stopRecording},
    };
    return table;
}

bool ServerConferenceViewController::respondsToAction(std::string_view action) const {
    return actions().responds(action);
}

bool ServerConferenceViewController::tryToPerform(std::string_view action,
                                                  platform::Object* sender) {
    return actions().perform(*this, action, sender);
}

// The party is ignored; the whole list is re-read.
void ServerConferenceViewController::participantAdded(const std::shared_ptr<Participant>&) {
    updateStatusMessage(nullptr);
}

void ServerConferenceViewController::participantRemoved(const std::shared_ptr<Participant>&) {
    updateStatusMessage(nullptr);
}

void ServerConferenceViewController::connectionStatusChanged(
    const std::shared_ptr<Participant>& participant, int) {
    updateStatusMessage(participant);
}

// The failure flag sticks: status 4 later shows the failed-to-connect text instead of the ended
// text.
void ServerConferenceViewController::connectionStatusChange(int status) {
    if (status == Conversation::statusFailed)
        _callFailed = true;
    updateStatusMessage(nullptr);
    hub::updateToolbar();
}

// While held, the view is marked and loses first responder, so keys do not reach it; resuming
// gives it back.
void ServerConferenceViewController::isHoldingLocallyChange(bool holding) {
    _holdingLocally = holding;
    if (_o.conversationView) {
        _o.conversationView->setHold(holding);
        if (auto* w = _o.conversationView->window())
            w->makeFirstResponder(holding ? nullptr : _o.conversationView.get());
    }
    updateStatusMessage(nullptr);
}

void ServerConferenceViewController::isHoldingRemotelyChange(bool) {
    updateStatusMessage(nullptr);
    updateCallButtons();
}

void ServerConferenceViewController::isConferenceChange(bool) {
    updateCallButtons();
}

// Recording marks appear only on the engine's word, not when the action is sent.
void ServerConferenceViewController::recordingStarted() {
    setRecordingMarksVisible(true);
}

// Marks hide, and the file's folder, name and extension go to the call module's prompt when that
// module exists.
void ServerConferenceViewController::recordingStopped(const std::string& folder,
                                                      const std::string& name,
                                                      const std::string& extension) {
    setRecordingMarksVisible(false);
    if (CallModuleController::sharedControllerExists())
        CallModuleController::sharedController().addCallRecordingPrompt(folder, name, extension);
}

// The warning sheet attaches to the panel's window, or to none when the panel has no view.
void ServerConferenceViewController::startRecordingFailed() {
    auto* window = _o.conversationView ? _o.conversationView->window() : nullptr;
    OrvantaExtensions::sheetOK(
        window, QXLS("msg.opt.dialog.caption.WARNING", "Warning"),
        QXLS("msg.opt.dialog.message.call_recording_failed",
             "Failed to start call recording. Make sure you have enough disk space and the "
             "reocording path has proper write permission."),
        platform::AlertStyle::Critical);
}

// Setting _ended first keeps the status update at the end of this method from starting a new
// clock. The tone stops, mute hides, the view lets go of this controller, and removal is scheduled
// once.
void ServerConferenceViewController::conversationEnded() {
    _ended = true;
    if (_phoneService)
        _phoneService->getDTMFService()->stopTone();
    if (_o.mute)
        _o.mute->setHidden(true);
    if (_o.conversationView)
        _o.conversationView->setController(nullptr);
    stopCallTimer();
    if (_viewItem)
        _viewItem->setRepresentedObject(nullptr);
    if (!_callEndTimer) {
        // The timer holds the panel through a flag that its clean-up clears: a call area
        // cleaned up (and the panel let go) meanwhile is never reached.
        std::weak_ptr<bool> alive = _alive;
        ServerConferenceViewController* self = this;
        // A one-shot timer of kRemovalDelay seconds, 4.
        _callEndTimer = platform::Timer::scheduledTimerWithTimeInterval(
            kRemovalDelay, false, [self, alive](platform::Timer&) {
                if (auto on = alive.lock(); on && *on)
                    self->conversationEndedCallBack();
            });
    }
    updateStatusMessage(nullptr);
}

// Stops the removal timer and stops listening before handing the panel's item to the call module
// for removal.
void ServerConferenceViewController::conversationEndedCallBack() {
    if (_callEndTimer) {
        _callEndTimer->invalidate();
        _callEndTimer.reset();
    }
    if (_conversation)
        _conversation->removeDelegate(this);
    // The call area lets this panel go in removeCall: nothing of it is touched afterwards.
    auto view = _o.conversationView;
    const auto item = _viewItem;
    if (CallModuleController::sharedControllerExists())
        CallModuleController::sharedController().removeCall(item);
    // The local copy keeps the view alive for this call even when removeCall has let the panel go.
    if (view)
        view->flagsChanged(platform::Event());
}

// Clears the _alive flag first so pending clock ticks and removal callbacks do nothing, then stops
// both timers, detaches the view only if it still points here, and stops listening to the
// conversation.
void ServerConferenceViewController::cleanup() {
    if (_alive)
        *_alive = false;
    stopCallTimer();
    if (_callEndTimer) {
        _callEndTimer->invalidate();
        _callEndTimer.reset();
    }
    if (_o.conversationView && _o.conversationView->controller() == this)
        _o.conversationView->setController(nullptr);
    if (_conversation)
        _conversation->removeDelegate(this);
}
