/*
 * Works out, for one redraw of a call panel, whether each button shows and is enabled, then writes
 * that onto the panel's views. current() reads the flags the views have now. takeEngineDefaults()
 * overwrites some of them with what the Conversation allows. applyVisualState() resets the
 * incoming and number-entry flags and hands the model's visual-state name to one row method, which
 * changes a few flags. applyTo() adds the feature gates and pushes everything to the outlets. Each
 * step overwrites only the flags it names, so the result depends on running the steps in that
 * order.
 */
#include "app/calls/CallButtonStates.h"

#include "app/base/Features.h"
#include "app/calls/ConversationViewController.h"
#include "platform/kit/Button.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXImageButton.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

using Model = OVConversationModel;
using Flags = CallButtonStates::Flags;

// A missing outlet reads as the Flags defaults, hidden and enabled. A view that is not a Control
// counts as enabled, since it has no enabled state to read.
Flags currentOf(const std::shared_ptr<platform::View>& view) {
    if (!view)
        return {};
    auto* control = dynamic_cast<platform::Control*>(view.get());
    return {!view->isHidden(), control ? control->isEnabled() : true};
}

// Null outlets are skipped. Only a Control takes the enabled flag; a plain view is only shown or
// hidden.
void apply(const std::shared_ptr<platform::View>& view, bool shown, bool enabled) {
    if (!view)
        return;
    view->setHidden(!shown);
    if (auto* control = dynamic_cast<platform::Control*>(view.get()))
        control->setEnabled(enabled);
}

// Used for the hold row's inert views, whose enabled state this class leaves alone.
void applyShown(const std::shared_ptr<platform::View>& view, bool shown) {
    if (view)
        view->setHidden(!shown);
}

} // namespace

CallButtonStates CallButtonStates::current(const ConversationViewOutlets& o) {
    CallButtonStates s;
    s.answer = currentOf(o.answer);
    s.answerVideo = currentOf(o.answerVideo);
    s.decline = currentOf(o.decline);
    s.addContact = currentOf(o.addContact);
    s.add = currentOf(o.add);
    s.startVideo = currentOf(o.startVideo);
    s.stopVideo = currentOf(o.stopVideo);
    s.transfer = currentOf(o.transfer);
    s.transferNow = currentOf(o.transferNow);
    s.callForward = currentOf(o.callForward);
    s.forwardNow = currentOf(o.forwardNow);
    s.close = currentOf(o.close);
    s.muteMic = currentOf(o.muteMic);
    s.actions = currentOf(o.actionMenuButton);
    s.im = currentOf(o.im);
    s.resume = currentOf(o.resume);
    s.hold = currentOf(o.hold);
    // The hold row is read from its Mute view alone, whose visibility applyTo sets straight from
    // holdRow.shown. Its enabled flag is fixed at true.
    s.holdRow = {o.mute && !o.mute->isHidden(), true};
    s.answerAudioShown = o.answerAudio && !o.answerAudio->isHidden();
    return s;
}

// Overwrites only the shown flags the engine decides, plus the enabled flags of Resume and Hold;
// every other flag keeps what current() read. Answer Video and Answer Audio both follow
// canAnswer().
void CallButtonStates::takeEngineDefaults(const Conversation& c) {
    answer.shown = c.canAnswer();
    answerVideo.shown = answerAudioShown = c.canAnswer();
    decline.shown = c.canDecline();
    callForward.shown = forwardNow.shown = c.canForward();
    close.shown = c.canEnd();
    hold.shown = c.canHold();
    // While the call has a related conversation both video buttons hide, even if canStartMyVideo()
    // is true.
    const bool noRelated = !c.getRelatedConversation();
    startVideo.shown = c.canStartMyVideo() && noRelated;
    stopVideo.shown = c.canStopMyVideo() && noRelated;
    im.shown = c.canIm();
    resume.enabled = c.canResume();
    hold.enabled = c.canHold();
}

void CallButtonStates::applyVisualState(std::string_view state, const Conversation& c,
                                        bool targetEntered, bool editing) {
    // Cleared first, so a state whose row does not set them drops the incoming look and the number
    // entry.
    incoming = numberEntry = false;
    // transferCapable folds attended and blind transfer into one flag for the rows.
    const Context x{c, c.canAttendedTransfer() || c.canBlindTransfer(), targetEntered, editing};
    using Row = void (CallButtonStates::*)(const Context&);
    // Built once, on the first call. Each name maps to one row method, found by a linear search
    // after the three talking states have been tested.
    static const std::pair<std::string_view, Row> rows[] = {
        {Model::ringingVisualState, &CallButtonStates::ringing},
        {Model::holdingLocallyVisualState, &CallButtonStates::holdingLocally},
        {Model::endedVisualState, &CallButtonStates::ended},
        {Model::ringingWithVideoVisualState, &CallButtonStates::ringingWithVideo},
        {Model::connectingVisualState, &CallButtonStates::connecting},
        {Model::preCallingVisualState, &CallButtonStates::preCalling},
        {Model::transferBeginVisualState, &CallButtonStates::transferBegin},
        {Model::transferAttendedVisualState, &CallButtonStates::transferAttended},
        {Model::transferAttendedHoldingLocallyVisualState,
         &CallButtonStates::transferAttendedHoldingLocally},
        {Model::invitingToConferenceVisualState, &CallButtonStates::invitingToConference},
        {Model::isConferenceVisualState, &CallButtonStates::conference},
        {Model::isConferenceHoldingLocallyVisualState, &CallButtonStates::conferenceHoldingLocally},
        {Model::forwardBeginVisualState, &CallButtonStates::forwardBegin},
    };
    // Active, held remotely and failed-to-connect share the talking row, told apart only by the
    // failed flag.
    if (state == Model::activeVisualState || state == Model::holdingRemotelyVisualState ||
        state == Model::failedToConnectVisualState) {
        talking(x, state == Model::failedToConnectVisualState);
    } else if (auto row = std::find_if(std::begin(rows), std::end(rows),
                                       [&](const auto& entry) { return entry.first == state; });
               row != std::end(rows)) {
        (this->*row->second)(x);
    } else {
        // A name no row knows: the number entry while its field is being edited.
        numberEntry = editing;
    }
    // The hold row's inert Mute stands in for Mute mic: never both in one row.
    if (holdRow.shown)
        muteMic.shown = false;
}

// Add is hidden and disabled, and the hold row and Resume are hidden, so a call coming back from
// hold drops them. Transfer and Transfer Now follow transferCapable here; the feature gate comes
// later, in applyTo.
void CallButtonStates::talking(const Context& x, bool failed) {
    transfer.shown = transferNow.shown = x.transferCapable;
    actions.shown = true;
    add = {false, false};
    muteMic.shown = true;
    holdRow.shown = false;
    resume.shown = false;
    // A call that failed to connect shows why, not a Hold it can never use.
    hold.shown = !failed;
}

// The incoming look: Hold, Close, Add, Answer Video and Answer Audio are hidden. Answer and
// Decline are left as the engine set them.
void CallButtonStates::ringing(const Context&) {
    incoming = true;
    hold.shown = close.shown = false;
    answerVideo.shown = answerAudioShown = false;
    add.shown = false;
}

// Unlike ringing, this hides Answer and keeps Answer Video; the actions menu goes too.
void CallButtonStates::ringingWithVideo(const Context&) {
    incoming = true;
    hold.shown = close.shown = answer.shown = actions.shown = false;
}

void CallButtonStates::holdingLocally(const Context& x) {
    // A held call shows one row whichever state the hold came from (a transfer being entered
    // hides Transfer and the actions): the talking call's, Resume and the hold row in place
    // of Hold and Mute mic.
    talking(x, false);
    muteMic.shown = false;
    holdRow.shown = true;
    resume.shown = true;
    hold.shown = false;
}

// The loop disables every listed button, but the enabled flags of Transfer Now and Hold stay. Only
// the transfer, forwarding, IM, actions, Resume and hold-row buttons are hidden; anything else
// still shown stays visible, greyed.
void CallButtonStates::ended(const Context&) {
    actions.shown = transfer.shown = callForward.shown = forwardNow.shown = im.shown =
        transferNow.shown = resume.shown = holdRow.shown = false;
    for (Flags* f : {&answer, &answerVideo, &decline, &addContact, &add, &startVideo, &stopVideo,
                     &transfer, &callForward, &forwardNow, &close, &muteMic, &actions, &im,
                     &resume})
        f->enabled = false;
}

// The video buttons stay only if the engine already showed them and the call has at most one
// party; two participants hide Start Video. Resume shows while the call is held here.
void CallButtonStates::connecting(const Context& x) {
    const bool oneParty = x.call.participants().size() < 2;
    resume.shown = x.call.isHoldingLocally();
    startVideo.shown = startVideo.shown && oneParty;
    stopVideo.shown = stopVideo.shown && oneParty;
    close.shown = true;
    hold.shown = actions.shown = false;
}

// Before the call goes out, answering, holding, transferring, forwarding and the actions menu are
// all hidden.
void CallButtonStates::preCalling(const Context&) {
    hold.shown = answer.shown = answerVideo.shown = answerAudioShown = false;
    actions.shown = transfer.shown = callForward.shown = forwardNow.shown = false;
}

// Transfer is hidden but enabled. Transfer Now shows when the call can transfer but enables only
// once a target is entered: with an empty field it shows greyed.
void CallButtonStates::transferBegin(const Context& x) {
    numberEntry = true;
    transfer = {false, true};
    transferNow = {x.transferCapable, x.targetEntered};
    holdRow.shown = resume.shown = close.shown = actions.shown = false;
}

// An attended transfer with the consult call active shows Hold; Resume and the hold row wait for a
// local hold.
void CallButtonStates::transferAttended(const Context&) {
    hold.shown = true;
    resume.shown = close.shown = holdRow.shown = false;
}

// Once held locally, Resume and the hold row replace Hold, and Close goes.
void CallButtonStates::transferAttendedHoldingLocally(const Context&) {
    holdRow.shown = resume.shown = true;
    close.shown = hold.shown = false;
}

// Close is hidden but enabled. Add shows, and enables only with a target entered and the engine
// able to add a participant.
void CallButtonStates::invitingToConference(const Context& x) {
    numberEntry = true;
    resume.shown = x.call.isHoldingLocally();
    close = {false, true};
    add = {true, x.targetEntered && x.call.canCallAndAddParticipant()};
    transfer.shown = transferNow.shown = false;
}

// Close is shown and enabled outright, overriding what the engine said.
void CallButtonStates::conference(const Context&) {
    muteMic.shown = add.shown = true;
    holdRow.shown = resume.shown = false;
    close = {true, true};
    actions.shown = true;
    transfer.shown = transferNow.shown = false;
}

// The number entry follows the edit state, as it does for a state no row knows.
void CallButtonStates::conferenceHoldingLocally(const Context& x) {
    close.shown = resume.shown = true;
    holdRow.shown = false;
    numberEntry = x.editing;
}

// Forward Now shows, enabled once a target is entered. Answer, Decline and Call Forward hide, so
// only the forward path remains.
void CallButtonStates::forwardBegin(const Context& x) {
    numberEntry = true;
    forwardNow = {true, x.targetEntered};
    decline.shown = callForward.shown = answer.shown = answerVideo.shown = answerAudioShown =
        false;
}

// The feature gates are read on each call, so a switched feature takes effect at the next redraw.
void CallButtonStates::applyTo(const ConversationViewOutlets& o, const Conversation& c,
                               long actionItems) const {
    const bool transfers = featureOn("transfersEnabled");
    const bool quick = featureOn("quickTransferEnabled");
    const bool forwarding = featureOn("forwardEnabled");
    const bool dropdown = featureOn("call_panel_dropdown");
    apply(o.answer, answer.shown, answer.enabled);
    apply(o.answerOnHold, answer.shown, answer.enabled);
    apply(o.answerVideo, answerVideo.shown, answerVideo.enabled);
    apply(o.answerAudio, answerVideo.shown, answerVideo.shown);
    apply(o.resume, resume.shown, resume.enabled);
    apply(o.resumeOnHold, resume.shown, resume.enabled);
    applyShown(o.mute, holdRow.shown);
    // The hold row's inert Transfer stands in for the real one only while that is not shown.
    applyShown(o.transferInert, holdRow.shown && !(transfers && transfer.shown && o.transfer));
    // So does its inert Video for Start or Stop Video: a held call that still sends its picture
    // shows the Stop Video that acts, in the same place. Where the row is short of room for the
    // rest, its layout decides what gives way.
    const bool quickShown = quick && transfers && transfer.shown && o.quickTransfer;
    applyShown(o.video, holdRow.shown && !(startVideo.shown && o.startVideo) &&
                            !(stopVideo.shown && o.stopVideo));
    apply(o.decline, decline.shown, decline.enabled);
    apply(o.declineOnHold, decline.shown, decline.enabled);
    // Add Contact is only enabled or disabled here; its visibility is not touched.
    if (o.addContact)
        o.addContact->setEnabled(addContact.enabled);
    // Hold's enabled flag comes from the engine at apply time, not from hold.enabled.
    apply(o.hold, hold.shown, c.canHold());
    apply(o.add, add.shown, add.enabled);
    apply(o.startVideo, startVideo.shown, startVideo.enabled);
    apply(o.stopVideo, stopVideo.shown, stopVideo.enabled);
    apply(o.transfer, transfers && transfer.shown, transfers && transfer.enabled);
    apply(o.forwardOnHold, transfers && transfer.shown, transfers && transfer.enabled);
    apply(o.quickTransfer, quickShown, quick && transfers && transfer.enabled);
    // With transfers off, Transfer Now is hidden, but its enabled flag is applied ungated.
    apply(o.transferNow, transfers && transferNow.shown, transferNow.enabled);
    apply(o.callForward, forwarding && callForward.shown, forwarding && callForward.enabled);
    apply(o.forwardNow, forwarding && forwardNow.shown, forwarding && forwardNow.enabled);
    apply(o.close, close.shown, close.enabled);
    apply(o.closeOnHold, close.shown, close.enabled);
    apply(o.muteMic, muteMic.shown, muteMic.enabled);
    // Needs at least two menu items, one real item besides the title. With the title alone, the
    // button stays hidden.
    apply(o.actionMenuButton, dropdown && actions.shown && actionItems >= 2,
          dropdown && actions.enabled);
    // IM and the dropdown exclude each other: with the dropdown feature on, the IM button hides
    // and is disabled.
    apply(o.im, im.shown && !dropdown, !dropdown && im.enabled);
    // While on hold the transfer waits, a quick one too.
    if (c.isHoldingLocally())
        for (const auto& button : {o.transfer, o.quickTransfer})
            if (button)
                button->setEnabled(false);
}
