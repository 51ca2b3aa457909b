/*
 * Drives one party's row in a call panel: its view is built in code, filled from the participant
 * and its call info, and kept current as the party and its contact change. instantiate() registers
 * and loads the definition; buildDefinition hands the outlets back through setOutlets, and
 * awakeFromNib then wires the buttons and the actions menu and runs initialize(). Participant,
 * address and contact notifications re-run initialize() or updateDisplayName(). A party that fails
 * to connect is hung up after kCallEndDelay by a one-shot timer. cleanup() on disconnect, or the
 * destructor, detaches every delegate, the observer and the timer.
 */
#include "app/calls/ParticipantViewController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/Labels.h"
#include "app/calls/CallPartyRow.h"
#include "app/calls/ConversationViewController.h"
#include "app/calls/VideoWindow.h"
#include "engine/OVContactManager.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "support/MenuExtensions.h"
#include "support/Notifications.h"
#include "support/ValueTransformers.h"

#include <algorithm>
#include <span>

using platform::Rect;

namespace {

constexpr std::string_view kDefinition = "ParticipantView";
// How long a party that failed to connect stays before it is hung up.
constexpr platform::TimeInterval kCallEndDelay = 4.0;

} // namespace

void ParticipantViewController::registerDefinition() {
    // Registration is done once per process, so it is safe for every row to call this.
    if (!platform::InterfaceDefinition::isRegistered(kDefinition))
        platform::InterfaceDefinition::registerDefinition(
            std::string(kDefinition), &ParticipantViewController::buildDefinition);
}

void ParticipantViewController::buildDefinition(platform::InterfaceDefinitionLoad& load) {
    // The owner can be a non-row object, or null; then the views are still built but no outlets
    // are handed over, and instantiate() fails.
    auto* owner = dynamic_cast<ParticipantViewController*>(load.owner());
    constexpr double width = 330;
    ParticipantViewOutlets o;
    // The row is 330 by 38 and stretches in width. The two text lines are 220 wide (330 - 110) and
    // stretch with it.
    o.participantView = std::make_shared<ParticipantView>(Rect(0, 0, width, 38));
    o.participantView->setAutoresizingMask(platform::ViewWidthSizable);
    o.avatar = std::make_shared<platform::ImageView>(Rect(8, 3, 32, 32));
    o.callerLine = plainLabel(Rect(46, 19, width - 110, 17), 13, true, platform::ViewWidthSizable);
    o.numberLine = plainLabel(Rect(46, 3, width - 110, 15), 10, false, platform::ViewWidthSizable);
    o.numberLine->setTextColor(platform::Color(0.3, 0.33, 0.4, 1));
    o.addContactButton = std::make_shared<platform::Button>(Rect(width - 60, 8, 24, 22));
    o.addContactButton->setTitle("+");
    o.addContactButton->setAction("addToContactList:");
    o.actionMenuButton = std::make_shared<platform::Button>(Rect(width - 32, 8, 24, 22));
    o.actionMenuButton->setTitle("\u25be");
    // A minimum-X margin keeps the two buttons pinned to the right edge as the row widens.
    for (const auto& button : {o.addContactButton, o.actionMenuButton})
        button->setAutoresizingMask(platform::ViewMinXMargin);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             o.avatar, o.callerLine, o.numberLine, o.addContactButton, o.actionMenuButton})
        o.participantView->addSubview(view);
    load.addTopLevelObject(o.participantView);
    if (owner)
        owner->setOutlets(std::move(o));
}

ParticipantViewController::ParticipantViewController(std::shared_ptr<Participant> participant,
                                                     ConversationViewController* parentController)
    : _participant(std::move(participant)), _parentController(parentController) {
    // The row becomes the participant's delegate at construction; cleanup() and the destructor
    // remove it again.
    _participant->setDelegate(this);
}

ParticipantViewController::~ParticipantViewController() {
    // The _observing flag prevents a second removal after cleanup() has already stopped observing.
    if (_observing)
        platform::NotificationCenter::defaultCenter().removeObserver(this);
    stopCallEndTimer();
    if (_callAddress)
        _callAddress->removeDelegate(this);
    if (_participant)
        _participant->removeDelegate(this);
    call_party::closeActionsMenu(_actionsMenu);
}

bool ParticipantViewController::instantiate() {
    registerDefinition();
    const auto loaded = platform::InterfaceDefinition::load(kDefinition, this);
    // Fails when the load fails or when buildDefinition produced no view for this owner.
    if (!loaded || !_o.participantView)
        return false;
    awakeFromNib();
    return true;
}

void ParticipantViewController::awakeFromNib() {
    for (const auto& button : {_o.addContactButton, _o.actionMenuButton})
        if (button)
            button->setTarget(this);
    _actionsMenu = call_party::makeActionsMenu(this, _o.actionMenuButton);
    // The avatar starts hidden; initialize() shows it only for a known contact.
    if (_o.avatar)
        _o.avatar->setHidden(true);
    initialize();
    // Any contact change re-runs initialize(), so names, labels and pictures follow edits to the
    // contact list.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, ContactChangedNotification, nullptr,
        [this](const platform::Notification&) { initialize(); });
    _observing = true;
}

void ParticipantViewController::initialize() {
    if (!_participant)
        return;
    // 1. The party's texts; the call info and its address are fetched once.
    const std::string displayName = _participant->displayName();
    const std::string address = _participant->addressToDisplay();
    // The call info is fetched only the first time, but the call address is retaken on every run.
    if (!_callInfo)
        _callInfo = _participant->getCallInfo();
    call_party::takeCallAddress(_callInfo, _callAddress, this);
    const bool isContact = _callAddress && _callAddress->isContact();
    const bool anonymous = _callInfo && _callInfo->isRemotePartyAnonymous();
    std::string number;
    bool numberHidden = false;
    // Three cases set the number line: a contact shows its typed number, an unknown party with
    // contacts enabled shows "Other", and otherwise the bare address is shown. The bare address is
    // hidden when it only repeats the name.
    if (isContact) {
        // 2. A contact's number, labelled by its type; the contact's picture.
        const ContactAddressStringTransformer labels;
        const std::string label =
            labels
                .transformedValue(platform::Value(static_cast<int>(
                    _callInfo ? _callInfo->addressType() : OVAddressType::softphone)))
                .stringValue();
        number = platform::formatString("[%@: %@]", label, address);
        if (_o.avatar)
            _o.avatar->setImage(call_party::contactPicture(_callAddress->contact()));
    } else if (featureOn("contactsEnabled")) {
        // 3. Someone the contacts do not hold: the line says so even when the name is only
        // the address again.
        number = platform::formatString("[%@: %@]", QXLS("msg.shared.cm.other", "Other"), address);
    } else {
        number = address;
        numberHidden = address == displayName;
    }
    // 4. A withheld identity says so instead.
    if (anonymous) {
        number = QXLS("msg.call.anonymous.display", "Caller has withheld identity");
        numberHidden = false;
    }
    if (_o.numberLine) {
        _o.numberLine->setStringValue(number);
        _o.numberLine->setHidden(numberHidden);
    }
    // 5-8.
    updateDisplayName();
    if (_o.addContactButton)
        _o.addContactButton->setHidden(!call_party::offersAddToContacts(_callAddress, anonymous));
    if (_o.avatar)
        _o.avatar->setHidden(!isContact);
    if (_o.actionMenuButton)
        _o.actionMenuButton->setHidden(!_participant->inConference());
}

void ParticipantViewController::updateDisplayName() {
    if (!_participant || !_o.callerLine)
        return;
    // The call info's display text wins over the participant's own name when it is not empty.
    const std::string display = _callInfo && !_callInfo->display().empty()
                                    ? _callInfo->display()
                                    : _participant->displayName();
    // Setting plain text first discards earlier suffixes, so repeated updates never stack them.
    _o.callerLine->setStringValue(display);
    if (!_participant->audioOnly())
        appendDisplayName(QXLS("msg.call.suffix.withVideo", "- Video"));
    if (_participant->holdingRemotely() && _participant->inConference())
        appendDisplayName(QXLS("msg.call.suffix.withRemoteHold", "- Remote Hold"));
}

void ParticipantViewController::appendDisplayName(const std::string& text) {
    if (!_o.callerLine || text.empty())
        return;
    auto line = _o.callerLine->attributedStringValue();
    // A suffix already on the line is not added twice.
    if (line.string().find(text) != std::string::npos)
        return;
    // The suffix takes the number line's look; the name keeps its own.
    platform::TextAttributes look;
    if (_o.numberLine) {
        const auto number = _o.numberLine->attributedStringValue();
        // The look is taken from the number line's first character when it has text. Otherwise the
        // line's own colour and font fill in what is missing.
        if (!number.empty())
            look = number.attributesAtIndex(0);
        if (!look.foregroundColor)
            look.foregroundColor = _o.numberLine->textColor();
        if (!look.font)
            look.font = _o.numberLine->font();
    }
    // A space keeps the suffix ("- Video") off the name it follows.
    const std::string& shown = line.string();
    // For example, "Ann" and "- Video" become "Ann - Video". No space is added after an empty
    // line, after a trailing space, or before text that already starts with one.
    const bool spaced = shown.empty() || shown.back() == ' ' || text.front() == ' ';
    line.appendAttributedString(platform::AttributedString(spaced ? text : " " + text, look));
    _o.callerLine->setAttributedStringValue(std::move(line));
}

void ParticipantViewController::menuNeedsUpdate(platform::Menu& menu) {
    // Only this row's own actions menu is rebuilt, and it is rebuilt from scratch each time it
    // opens.
    if (&menu != _actionsMenu.get() || !_participant)
        return;
    menu.removeAllItems();
    // The pull-down's title item: it never shows as a row.
    menu.addItemWithTitle("", "", "")->setHidden(true);
    auto add = [&](std::string title, std::string action) {
        auto item = menu.addItemWithTitle(std::move(title), std::move(action), "");
        item->setTarget(this);
    };
    if (_participant->canSeparate())
        add(QXLS("msg.menuitem.call_action.separate", "Separate"), "contextSeparate:");
    if (_participant->canIm())
        add(QXLS("msg.menuitem.call_action.im", "Send Instant Message"), "contextSendIM:");
    if (_participant->canSms())
        add(QXLS("msg.menuitem.call_action.sms", "Send Mobile Text Message"), "contextSendSMS:");
    // End Call is always offered, while the other items depend on what the party allows.
    add(QXLS("msg.menuitem.call_action.end", "End Call"), "contextEnd:");
}

void ParticipantViewController::addToContactList(platform::Object*) {
    call_party::addToContacts(_participant);
}

void ParticipantViewController::contextSeparate(platform::Object*) {
    if (_participant)
        _participant->separate();
}

void ParticipantViewController::contextSendIM(platform::Object*) {
    if (_participant)
        _participant->im();
}

void ParticipantViewController::contextSendSMS(platform::Object*) {
    if (_participant)
        _participant->sms();
}

void ParticipantViewController::contextEnd(platform::Object*) {
    if (!_participant)
        return;
    // A party still connecting is cancelled; any other party is hung up.
    if (_participant->connectionStatus() == Participant::statusConnecting)
        _participant->cancel();
    else
        _participant->hangUp();
}

void ParticipantViewController::contextStartVideo(platform::Object* sender) {
    // The video window is shown before the request, so the local picture appears at once.
    hub::showVideoWindow(sender);
    if (_participant)
        _participant->startMyVideo();
}

void ParticipantViewController::contextStopVideo(platform::Object*) {
    if (_participant)
        _participant->stopMyVideo();
}

const ActionTable<ParticipantViewController>& ParticipantViewController::actions() {
    static const ActionTable<ParticipantViewController> table{
        {"addToContactList:", &ParticipantViewController::addToContactList},
        {"contextSeparate:", &ParticipantViewController::contextSeparate},
        {"contextSendIM:", &ParticipantViewController::contextSendIM},
        {"contextSendSMS:", &ParticipantViewController::contextSendSMS},
        {"contextEnd:", &ParticipantViewController::contextEnd},
        {"contextStartVideo:", &ParticipantViewController::contextStartVideo},
        {"contextStopVideo:", &ParticipantViewController::contextStopVideo},
    };
    return table;
}

bool ParticipantViewController::respondsToAction(std::string_view action) const {
    return actions().responds(action);
}

bool ParticipantViewController::tryToPerform(std::string_view action, platform::Object* sender) {
    return actions().perform(*this, action, sender);
}

void ParticipantViewController::isConferenceChange(bool inConference) {
    if (_o.actionMenuButton)
        _o.actionMenuButton->setHidden(!inConference);
    // initialize() also sets the button's visibility and refreshes the name from the new
    // conference state.
    initialize();
    updateDisplayName();
}

void ParticipantViewController::transferStatusChanged(const std::shared_ptr<Participant>&,
                                                      int status, const std::string&) {
    if (status == 4)
        initialize();
}

void ParticipantViewController::connectionStatusChanged(const std::shared_ptr<Participant>&,
                                                        int status) {
    switch (status) {
    case Participant::statusRinging:
    case Participant::statusConnected:
        initialize();
        break;
    case Participant::statusFailedToConnect: {
        // A failure while a timer is already pending is ignored, so only one delayed hang-up is
        // scheduled.
        if (_callEndTimer)
            break;
        // The timer holds the row weakly: a row cleaned up and let go meanwhile is not touched.
        std::weak_ptr<Participant> weakParty = _participant;
        ParticipantViewController* self = this;
        // The shared flag is set false by stopCallEndTimer, which cleanup and the destructor call.
        // A callback that fires after that returns without touching the row through self.
        auto alive = std::make_shared<bool>(true);
        _callEndAlive = alive;
        _callEndTimer = platform::Timer::scheduledTimerWithTimeInterval(
            kCallEndDelay, false, [self, alive, weakParty](platform::Timer&) {
                if (!*alive)
                    return;
                // The timer handle is cleared before the hang-up, so a later failure can schedule
                // a new one.
                self->_callEndTimer.reset();
                if (auto party = weakParty.lock())
                    party->hangUp();
            });
        break;
    }
    case Participant::statusDisconnected:
        // A disconnected party's row stops observing and detaches at once; its view stays but its
        // buttons are disabled.
        cleanup();
        break;
    default:
        break;
    }
}

void ParticipantViewController::isHoldingRemotelyChanged(const std::shared_ptr<Participant>&,
                                                         bool onHold) {
    if (_parentController)
        _parentController->connectionStatusChange(onHold ? 2 : 0);
    updateDisplayName();
}

void ParticipantViewController::audioOnlyUpdate() {
    updateDisplayName();
}

void ParticipantViewController::beingRedirected(const std::shared_ptr<Participant>&,
                                                const std::string&) {
    initialize();
}

void ParticipantViewController::ovadIsContactUpdate(bool) {
    initialize();
}

void ParticipantViewController::ovadAddressUpdate() {
    initialize();
}

void ParticipantViewController::stopCallEndTimer() {
    // The flag is cleared before the timer is invalidated, so a callback that is already queued
    // sees the row as gone.
    if (_callEndAlive) {
        *_callEndAlive = false;
        _callEndAlive.reset();
    }
    if (_callEndTimer) {
        _callEndTimer->invalidate();
        _callEndTimer.reset();
    }
}

void ParticipantViewController::cleanup() {
    // Disabling the buttons keeps a finished party's row from sending further actions.
    for (const auto& button : {_o.addContactButton, _o.actionMenuButton})
        if (button)
            button->setEnabled(false);
    if (_observing) {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        _observing = false;
    }
    if (_callAddress)
        _callAddress->removeDelegate(this);
    if (_participant)
        _participant->removeDelegate(this);
    stopCallEndTimer();
}
