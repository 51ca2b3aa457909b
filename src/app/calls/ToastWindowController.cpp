/*
 * Fills and drives the window of one engine toast. The constructor works out the notice flag and
 * the presence, then has the window built (loadWindow) and filled at once (windowDidLoad), so the
 * outlets are ready when the caller gets the controller. windowDidLoad fills each toast kind in
 * its own branch, then the parts all kinds share. Button actions reach the controller through a
 * static ActionTable, via tryToPerform and respondsToAction. Closing detaches the controller from
 * the controls, observers and the message session before the window fades, and close(sender) keeps
 * the alert-list choice before calling the owner's closing handler.
 */
#include "app/calls/ToastWindowController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/calls/CallPartyRow.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "engine/ToastService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/Event.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "support/PresenceExtensions.h"
#include "support/ValueTransformers.h"
#include "widgets/QXConstraintLayoutManager.h"
#include "widgets/QXImageButton.h"

#include <ctime>

// The base window handles the event first, and only left mouse-downs go on to the controller. Once
// close or the destructor clears _controller, clicks reach no controller.
void ToastWindow::sendEvent(const platform::Event& event) {
    QXToolWindow::sendEvent(event);
    if (event.type() == platform::EventType::LeftMouseDown && _controller)
        _controller->mouseDown(event);
}

// The IM session's delegate for a message toast, set in windowDidLoad. It holds a plain reference
// to its owner, so the owner removes it from the session in stopListeningToSession before freeing
// it, including from the destructor.
class ToastWindowController::SessionListener : public IMSessionPro {
public:
    explicit SessionListener(ToastWindowController& owner) : owner_(owner) {}
    void imMessageReceivedPlain(const std::string& plainText, const std::string& /*richText*/,
                                platform::Date /*timeStamp*/, bool firstOne,
                                const std::shared_ptr<ChatParticipant>& /*participant*/) override {
        // Only the session's first message is shown; later ones change nothing.
        if (!firstOne)
            return;
        // A line or two is all a toast shows: a long message is not laid out whole.
        if (owner_._o.message)
            owner_._o.message->setStringValue(
                std::string(platform::text_encoding::utf8Prefix(plainText, kShownBytes)));
        // The first message is all a toast shows. This ends the listener: nothing after it.
        owner_.stopListeningToSession();
    }

private:
    // The most bytes of the first message that are put into the message field.
    static constexpr std::size_t kShownBytes = 1000;
    ToastWindowController& owner_;
};

// A null toast leaves _notice false and the presence empty. A contact's default presence, when
// there is one, replaces the toast's own.
ToastWindowController::ToastWindowController(std::shared_ptr<Toast> toast, int slot)
    : _toast(std::move(toast)), _slot(slot), _phoneService(currentPhone()),
      _callButtonsLayout(std::make_unique<QXViewConstraintLayoutManager>()) {
    if (_toast) {
        // A notice is a kind above typeAlertList that carries no call info. A kind above
        // typeAlertList that does carry a call is filled as a call toast by the default branch of
        // windowDidLoad.
        _notice = _toast->type() > Toast::typeAlertList && !_toast->callInfo();
        _presence = _toast->presence();
        if (const auto contact = _toast->contact())
            if (const auto presence = contact->defaultPresence())
                _presence = presence;
    }
    loadWindow();
    windowDidLoad();
}

// Clears the window's back pointer so later clicks reach no freed controller, and unhooks the
// controls' targets. The window is force-closed here only if close never ran; close has already
// closed it, or set a timer to do so.
ToastWindowController::~ToastWindowController() {
    stopListeningToSession();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_window) {
        _window->setController(nullptr);
        if (platform::View* content = _window->contentView())
            removeMyselfAsTargetFromView(*content);
        if (!_closed)
            _window->forceClose();
    }
}

// Does nothing when no listener is set. Otherwise it takes the listener off the session's
// delegates before freeing it. When the toast is already gone, the listener is just freed.
void ToastWindowController::stopListeningToSession() {
    if (!_sessionListener)
        return;
    if (const auto session = _toast ? _toast->imSession() : nullptr)
        session->removeDelegate(_sessionListener.get());
    _sessionListener.reset();
}

// Filling the window.

void ToastWindowController::windowDidLoad() {
    // A controller made without a toast is filled as an incoming call.
    const int type = _toast ? _toast->type() : Toast::typeIncomingCall;
    switch (type) {
    case Toast::typeNewIM: {
        const auto session = _toast->imSession();
        if (session) {
            _sessionListener = std::make_unique<SessionListener>(*this);
            session->setDelegate(_sessionListener.get());
        }
        std::string name;
        // The caption name and the contact come from the first chat participant. The contact
        // lookup uses only the address, passes empty strings for the other two keys and takes the
        // first match.
        if (session && !session->chatParticipants().empty()) {
            const auto& participant = session->chatParticipants().front();
            name = participant->displayName();
            if (_phoneService) {
                const auto matches =
                    _phoneService->getContactManager()->lookup("", participant->address(), "");
                if (!matches.empty())
                    _contact = matches.front();
            }
        }
        // With no participant, the caption is still set, with an empty name.
        _o.caption->setStringValue(platform::formatString(QXLS("msg.toast.say", "%@ Says:"), name));
        break;
    }
    case Toast::typeContactOnline:
    case Toast::typeContactOffline:
        _contact = _toast->contact();
        _o.caption->setStringValue(QXLS("msg.toast.PresenceNotification", "Presence notification"));
        _o.presenceStatusText->setStringValue(type == Toast::typeContactOnline
                                                  ? QXLS("msg.presence.status.online", "Online")
                                                  : QXLS("msg.presence.status.offline", "Offline"));
        if (_contact)
            _o.presenceStatusIcon->setImage(OrvantaExtensions::image(
                static_cast<OVPresenceStatus>(_contact->presenceStatus())));
        _o.presenceLabel->setStringValue(_toast->display());
        break;
    case Toast::typeDevice: {
        _o.caption->setStringValue(
            QXLS("msg.toast.DeviceChangeNotification", "Device change notification"));
        // Joins output and input with a slash and puts placeholders for empty sides. For example,
        // output "Speakers" and input "" give "Speakers/Input not set".
        const auto pair = [](const std::string& output, const std::string& input) {
            return (output.empty() ? QXLS("msg.toast.Output_not_set", "Output not set") : output) +
                   "/" + (input.empty() ? QXLS("msg.toast.Input_not_set", "Input not set") : input);
        };
        _o.headsetText->setStringValue(pair(_toast->headsetOut(), _toast->headsetIn()));
        _o.speakerphoneText->setStringValue(
            pair(_toast->speakerPhoneOut(), _toast->speakerPhoneIn()));
        // Only the device toast can turn video on. Every other kind leaves _videoEnabled false, so
        // the shared code below hides the camera lines.
        _videoEnabled = featureOn("allow_video");
        break;
    }
    case Toast::typeAlertList: {
        _contact = _toast->contact();
        // Stamps the toast with the local time of filling, such as "03:05 PM" for 15:05. The AM or
        // PM chosen from tm_hour is then replaced by its localized string, at its last occurrence.
        // If %p gave other letters, nothing is replaced.
        char stamp[64] = "";
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%m/%d/%y %I:%M %p", &local);
        std::string when = stamp;
        // The formatter's own AM and PM symbols.
        if (const auto at = when.rfind(local.tm_hour < 12 ? "AM" : "PM"); at != std::string::npos)
            when.replace(at, 2,
                         local.tm_hour < 12 ? QXLS("msg.timestamp.am", "AM")
                                            : QXLS("msg.timestamp.pm", "PM"));
        _o.caption->setStringValue(platform::formatString(
            QXLS("msg.toast.AlertListNotification", "Alert List Notification: %@"), when));
        const auto persistent =
            _contact ? _contact->getFieldByName(OVField::fieldAlertIsPersistent) : nullptr;
        // The box is on only when the persistent field exists and holds the true value; a missing
        // field or contact means off.
        _o.keepOnAlertList->setState(persistent && persistent->valueStr() == OVField::fieldValueTrue
                                         ? platform::OnState
                                         : platform::OffState);
        const auto presence = _contact ? _contact->defaultPresence() : nullptr;
        const bool pab = featureOn("allow_pab");
        // A presence message takes precedence: it is shown only when allow_pab is on, and without
        // allow_pab the text is left as loaded. An available presence reads "Connected" under
        // allow_pab and "Available" without it. Any other status leaves the text untouched.
        if (presence && !presence->message().empty()) {
            if (pab)
                _o.presenceStatusText->setStringValue(presence->message());
        } else if (presence && presence->status() == OVPresenceStatus::statusAvailable) {
            _o.presenceStatusText->setStringValue(
                pab ? QXLS("msg.presence.status.connected", "Connected")
                    : QXLS("msg.presence.status.available", "Available"));
        } else if (presence && presence->status() == OVPresenceStatus::statusOffline) {
            _o.presenceStatusText->setStringValue(QXLS("msg.presence.status.offline", "Offline"));
        }
        break;
    }
    // Covers incoming calls, kinds above typeAlertList and a missing toast.
    default:
        if (_notice)
            _o.caption->setStringValue(
                QXLS("msg.toast.NetworkNotification", "Network notification"));
        else
            fillCallToast();
        break;
    }

    // Every kind.
    updateAvatar();
    // Shared by every kind; each outlet is checked because a kind's layout may lack it.
    const EmptyDeviceTransformer devices;
    if (_toast && _o.ringerText)
        _o.ringerText->setStringValue(
            devices.transformedValue(platform::Value(_toast->ringer())).stringValue());
    if (_o.cameraCaption)
        _o.cameraCaption->setHidden(!_videoEnabled);
    if (_o.cameraText) {
        _o.cameraText->setHidden(!_videoEnabled);
        if (_toast)
            _o.cameraText->setStringValue(
                devices.transformedValue(platform::Value(_toast->camera())).stringValue());
    }
    // Anonymous applies only to an incoming call, or to a kind above typeAlertList, whose call
    // info says the remote party is anonymous. In that case the toast's display name and address
    // are not written, so fillCallToast's withheld-identity texts stay.
    const bool anonymous = _toast && _toast->callInfo() &&
                           _toast->callInfo()->isRemotePartyAnonymous() &&
                           (type == Toast::typeIncomingCall || type > Toast::typeAlertList);
    if (_toast && _o.displayNameText && !anonymous)
        _o.displayNameText->setStringValue(_toast->display());
    if (_toast && _o.addressText) {
        if (!anonymous)
            _o.addressText->setStringValue(_toast->addressToDisplay());
        // The address line hides when it equals the name line. For example, name "1234" and
        // address "1234" hide it, and an empty address with no name field hides it too.
        _o.addressText->setHidden(_o.addressText->stringValue() ==
                                  (_o.displayNameText ? _o.displayNameText->stringValue() : ""));
    }
    if (_o.accountUsedText && _toast && _toast->callInfo())
        _o.accountUsedText->setStringValue(_toast->callInfo()->accountUsed());
    _window->setLevel(platform::PopUpMenuWindowLevel);
    // Refreshes the avatar on any contact change. close and the destructor remove this observer.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, ContactChangedNotification, nullptr,
        [this](const platform::Notification&) { updateAvatar(); });
}

// Uses the call outlets without checks, so the call layout must provide them. A video request
// shows the video and audio-only buttons and hides plain answer. A toast that cannot be answered
// hides all four buttons.
void ToastWindowController::fillCallToast() {
    const auto info = _toast ? _toast->callInfo() : nullptr;
    _contact = info ? info->contact() : nullptr;
    _o.caption->setStringValue(QXLS("msg.toast.IncomingCall", "Incoming Call"));
    const bool video = _toast && _toast->videoRequestedIncomingCall();
    _o.video->setHidden(!video);
    _o.answerWithAudioOnly->setHidden(!video);
    _o.answer->setHidden(video);
    if (!_toast || !_toast->canAnswer())
        for (const auto& button : {_o.answer, _o.video, _o.answerWithAudioOnly, _o.decline})
            button->setHidden(true);
    if (info && info->isRemotePartyAnonymous()) {
        _o.displayNameText->setStringValue(
            QXLS("msg.toast.Anonymous", "Caller has withheld identity"));
        _o.addressText->setStringValue(
            QXLS("msg.toast.Anonymous.PhoneNotAvailable", "Phone number not available"));
    }
    // Counts the accounts that are enabled and can call. The account line shows only when there
    // are two or more of them.
    int callingAccounts = 0;
    if (_phoneService)
        for (const auto& account : _phoneService->getAccountService()->accounts())
            if (account->status() == OVAccount::statusEnabled &&
                account->isFeatureEnabled(OVAccountFeature::featureCall))
                ++callingAccounts;
    _o.accountUsedText->setHidden(callingAccounts < 2);
    // Lays out the call buttons again after their hidden states change.
    _callButtonsLayout->layout();
    hub::clearCallEntrySuggestion();
}

void ToastWindowController::updateAvatar() {
    if (!_o.avatar)
        return;
    // Without a contact, the avatar is hidden once. The name and address lines are stretched left
    // to the avatar's left edge while keeping their right edge. For example, an avatar at x 10 and
    // a line at x 60 with width 200 give a line at x 10 with width 250. The isHidden check keeps
    // later calls from widening the lines again.
    if (!_contact) {
        if (!_o.avatar->isHidden()) {
            _o.avatar->setHidden(true);
            const double left = _o.avatar->frame().minX();
            for (const auto& line : {_o.displayNameText, _o.addressText}) {
                if (!line)
                    continue;
                platform::Rect frame = line->frame();
                frame.size.width += frame.minX() - left;
                frame.origin.x = left;
                line->setFrame(frame);
            }
        }
        return;
    }
    // Reloaded each time, which is how a ContactChangedNotification shows a new picture.
    _o.avatar->setImage(call_party::contactPicture(_contact));
}

// Actions.

// A call answered from its toast while the main window is away (the program hidden, the
// window closed) brings the window back: its panel is where the call is held and ended.
void ToastWindowController::showCallPanels() {
    if (platform::Window* main = hub::mainWindow(); main && !main->isVisible())
        hub::performCommand("showMainWindow:", nullptr);
}

void ToastWindowController::answer(platform::Object* /*sender*/) {
    if (!_toast)
        return;
    _toast->answer();
    showCallPanels();
}

void ToastWindowController::answerWithAudioOnly(platform::Object* /*sender*/) {
    if (!_toast)
        return;
    // Falls back to a plain answer when audio-only is not possible.
    if (_toast->canAnswerWithAudioOnly())
        _toast->answerWithAudioOnly();
    else
        _toast->answer();
    showCallPanels();
}

void ToastWindowController::decline(platform::Object* /*sender*/) {
    if (_toast)
        _toast->decline();
}

void ToastWindowController::showDevicePreference(platform::Object* /*sender*/) {
    hub::showPreferencesPane(this, "Devices");
}

// Acts only for an alert-list toast whose contact has parent entities and whose window has the
// checkbox. Under allow_pab, it also needs the personal contact to allow alerts. Both alert fields
// take the checkbox's value.
void ToastWindowController::keepOnAlertList(platform::Object* /*sender*/) {
    if (!_toast || _toast->type() != Toast::typeAlertList || !_contact ||
        !_contact->hasParentEntities() || !_o.keepOnAlertList)
        return;
    if (featureOn("allow_pab") && !hub::personalContactAllowsAlerts(_contact))
        return;
    const std::string value(_o.keepOnAlertList->state() == platform::OnState
                                ? OVField::fieldValueTrue
                                : OVField::fieldValueFalse);
    // Each entity is stored as the contact editor stores it, when this changes it.
    const auto mark = [&value](OVEntity& entity) {
        bool changed = false;
        for (std::string_view name :
             {OVField::fieldAlertEnabled, OVField::fieldAlertIsPersistent}) {
            const auto field = entity.getFieldByName(name);
            if (field && field->valueStr() == value)
                continue;
            entity.updateField(std::string(name), value, OVField::fieldTypeMetaData);
            changed = true;
        }
        if (changed)
            entity.saveCommand();
    };
    // Marks the non-group parents of every entity of the contact, then the contact itself.
    for (const auto& child : _contact->entitiesAll())
        for (const auto& parent : child->parentEntities())
            if (parent->type() != OVEntity::typeGroup)
                mark(*parent);
    mark(*_contact);
}

bool ToastWindowController::canAudioCall() const {
    // Needs a primary call field on the contact and a conversation service that allows audio
    // conversations.
    if (!_contact || _contact->getPrimary(OVField::fieldPrimaryTypeCall) == nullptr)
        return false;
    const auto conversations = _phoneService ? _phoneService->getConversationService() : nullptr;
    return conversations && conversations->canAudioConversation();
}

void ToastWindowController::audioCall(platform::Object* sender) {
    const auto field = _contact ? _contact->getPrimary(OVField::fieldPrimaryTypeCall) : nullptr;
    const auto conversations = _phoneService ? _phoneService->getConversationService() : nullptr;
    if (field && conversations)
        conversations->audioConversation(field->valueStr(), _contact->uniqueId());
    // The toast closes even when no call could be placed.
    close(sender);
}

namespace {

// The address and the network a message to the contact goes over: the presence field's.
std::optional<std::pair<std::string, bool>>
messageAddress(const std::shared_ptr<OVEntity>& contact) {
    // A JID presence field gives its address with true, and a softphone field gives false. Any
    // other field name, or no field, gives nothing, so canSendIM is false and sendIM only closes
    // the toast.
    const auto field = contact ? contact->getPrimary(OVField::fieldPrimaryTypePresence) : nullptr;
    if (!field)
        return std::nullopt;
    if (field->name() == OVField::fieldJidAddr)
        return std::make_pair(field->valueStr(), true);
    if (field->name() == OVField::fieldSoftphone)
        return std::make_pair(field->valueStr(), false);
    return std::nullopt;
}

} // namespace

bool ToastWindowController::canSendIM() const {
    const auto address = messageAddress(_contact);
    return address && _phoneService &&
           _phoneService->getIMService()->canNewIMSession(address->first, address->second, false);
}

void ToastWindowController::sendIM(platform::Object* sender) {
    if (const auto address = messageAddress(_contact); address && _phoneService)
        _phoneService->getIMService()->newIMSession(address->first, address->second, false);
    close(sender);
}

// Clicks on other kinds of toast do nothing.
void ToastWindowController::mouseDown(const platform::Event& event) {
    if (!_toast)
        return;
    if (_toast->type() == Toast::typeNewIM) {
        hub::showChatWindowOf(_toast->imSession());
    } else if (_toast->type() == Toast::typeAlertList) {
        // A click on the box or the close button is theirs alone.
        platform::View* root = _window->rootView();
        platform::View* hit = root ? root->hitTest(event.locationInWindow()) : nullptr;
        // A miss by the hit test gives null, which also opens the editor.
        if (!dynamic_cast<platform::Button*>(hit))
            editContactWithEvent(nullptr);
    }
}

void ToastWindowController::editContactWithEvent(platform::Object* sender) {
    if (!_contact)
        return;
    // The contact as the lists know it: the logical contact it belongs to, when there is one.
    std::shared_ptr<OVEntity> shown = _contact;
    // If several parents are logical contacts, the last one found is the one edited.
    for (const auto& parent : _contact->parentEntities())
        if (parent->type() == OVEntity::typeLogicalContact)
            shown = parent;
    hub::editContact(shown);
    close(sender);
}

const ActionTable<ToastWindowController>& ToastWindowController::actions() {
    static const ActionTable<ToastWindowController> table{
        {"answer:", &ToastWindowController::answer},
        {"answerWithAudioOnly:", &ToastWindowController::answerWithAudioOnly},
        {"decline:", &ToastWindowController::decline},
        {"close:", [](ToastWindowController& c, platform::Object* sender) { c.close(sender); }},
        {"showDevicePreference:", &ToastWindowController::showDevicePreference},
        {"keepOnAlertList:", &ToastWindowController::keepOnAlertList},
        {"audioCall:", &ToastWindowController::audioCall},
        {"sendIM:", &ToastWindowController::sendIM},
    };
    return table;
}

bool ToastWindowController::respondsToAction(std::string_view action) const {
    return actions().responds(action);
}

bool ToastWindowController::tryToPerform(std::string_view action, platform::Object* sender) {
    return actions().perform(*this, action, sender);
}

// Ending.

void ToastWindowController::removeMyselfAsTargetFromView(platform::View& view) {
    // Works depth first and clears only the targets that point at this controller; other targets
    // stay.
    for (const auto& subview : view.subviews()) {
        removeMyselfAsTargetFromView(*subview);
        if (auto* control = dynamic_cast<platform::Control*>(subview.get());
            control && control->target() == this)
            control->setTarget(nullptr);
    }
}

void ToastWindowController::disableButtons() {
    for (const auto& button : {_o.answer, _o.video, _o.answerWithAudioOnly, _o.decline})
        if (button)
            button->setEnabled(false);
    // Null outlets, from kinds whose layout lacks a button, are skipped.
    for (const auto& button : {_o.keepOnAlertList, _o.close, _o.configureDevice})
        if (button)
            button->setEnabled(false);
}

void ToastWindowController::cleanUp() {
    // Runs while _toast is still set, because keepOnAlertList needs the toast's type. The toast is
    // released last, and the window stays open.
    keepOnAlertList(nullptr);
    stopListeningToSession();
    _window->makeFirstResponder(nullptr);
    disableButtons();
    if (platform::View* content = _window->contentView())
        removeMyselfAsTargetFromView(*content);
    _toast.reset();
}

void ToastWindowController::close() {
    // Runs once; later calls return at once. A window not on screen is closed straight away.
    if (_closed)
        return;
    _closed = true;
    if (platform::View* content = _window->contentView())
        removeMyselfAsTargetFromView(*content);
    disableButtons();
    _window->setDelegate(nullptr);
    _window->setController(nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    stopListeningToSession();
    if (!_window->isVisible()) {
        _window->forceClose();
        return;
    }
    // A toast fades and stays in, transparent, until its owner closes it; the timer keeps the
    // window alive for that long even when this controller has gone.
    _window->orderOut(this);
    // The timer captures the window's shared pointer, so the window outlives the controller until
    // fadeDuration (1.5 s) passes.
    platform::Timer::scheduledTimerWithTimeInterval(
        fadeDuration, false, [window = _window](platform::Timer&) { window->forceClose(); });
}

void ToastWindowController::close(platform::Object* sender) {
    // Keeps the alert-list choice before close, while the toast and checkbox are still in place.
    keepOnAlertList(sender);
    close();
    // The handler may drop this controller; nothing here is touched after it.
    if (auto handler = std::move(_closingHandler))
        handler(*this);
}

std::string ToastWindowController::title() const {
    // The name line wins when the window has one. Otherwise a notice gives its message text, and
    // anything else gives an empty string.
    if (_o.displayNameText)
        return _o.displayNameText->stringValue();
    return isNotice() && _o.message ? _o.message->stringValue() : std::string();
}

std::string ToastWindowController::message() const {
    return _o.caption ? _o.caption->stringValue() : std::string();
}

bool ToastWindowController::isNotice() const {
    return _notice;
}
