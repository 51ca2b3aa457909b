/*
 * Builds and runs the one details bubble for a call-history row: a fixed-size view of labels, an
 * avatar, a status icon and two buttons, placed in a tool window that has this controller as its
 * delegate. openForCallItem fills every field from the item, and from its contact when there is
 * one, then shows the bubble at the given point and makes it the key window. Losing key status,
 * the Done button and a finished Call click all lead to hide, which only orders the window out.
 * The shared instance is made on first use and lives until reset, which force-closes the window
 * before releasing the controller. Button actions are found by name through the action table, so
 * the selectors set in buildView must match its entries.
 */
#include "app/history/HistoryDetailsController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "engine/CallHistoryService.h"
#include "engine/ConversationService.h"
#include "engine/OVContactManager.h"
#include "engine/OVPrivacyService.h"
#include "engine/PhoneService.h"
#include "engine/PhoneStatusService.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/ValueTransformer.h"
#include "support/Localization.h"
#include "support/ValueTransformers.h"
#include "widgets/QXToolWindow.h"

#include <span>

namespace {

// The content view's size. Every frame in buildView is an offset from it: the labels under the
// name stand 20 points apart, from kHeight - 84 down to kHeight - 164, and both buttons sit at y =
// 8.
constexpr double kWidth = 280;
constexpr double kHeight = 196;
// A phone status with this value disables the Call button, even when audio conversations are
// possible.
constexpr int kNetworkDown = 8;

// Holds the shared controller. As a function-local static it is built empty on first use and keeps
// the controller until reset clears it.
std::unique_ptr<HistoryDetailsController>& sharedInstance() {
    static std::unique_ptr<HistoryDetailsController> instance;
    return instance;
}

// Makes a label with empty text in the system font at `size` (11 unless given), with a flexible
// bottom margin, and adds it to `parent`. The caller keeps the pointer so it can set the text
// later.
std::shared_ptr<platform::TextField> label(platform::View& parent, platform::Rect frame,
                                           double size = 11) {
    auto field = platform::TextField::labelWithString("", frame);
    field->setFont(platform::Font::systemFontOfSize(size));
    field->setAutoresizingMask(platform::ViewMinYMargin);
    parent.addSubview(field);
    return field;
}

} // namespace

// Creates the controller on first call. Later calls return the same object until reset destroys
// it; the next call after that builds a fresh one.
HistoryDetailsController& HistoryDetailsController::sharedHistoryDetailsController() {
    auto& instance = sharedInstance();
    if (!instance)
        instance = std::make_unique<HistoryDetailsController>();
    return *instance;
}

// Lets callers check for the bubble without creating it.
bool HistoryDetailsController::sharedHistoryDetailsControllerExists() {
    return sharedInstance() != nullptr;
}

// Force-closes the window first, so it drops its delegate pointer before the controller is
// destroyed. With no instance it does nothing.
void HistoryDetailsController::reset() {
    if (auto& instance = sharedInstance()) {
        instance->forceClose();
        instance.reset();
    }
}

// buildView must run first because the bubble's content view is the _view it creates. Being the
// window's delegate is how the controller hears windowDidResignKey.
HistoryDetailsController::HistoryDetailsController() {
    buildView();
    _theBubble = platform::make<QXToolWindow>();
    _theBubble->setDelegate(this);
    _theBubble->setType(QXToolWindow::autoBubbleType());
    _theBubble->setContentView(_view);
    _theBubble->setHasShadow(true);
}

// Clears the window's delegate before closing it, so no callback reaches a half-destroyed
// controller. It also clears the buttons' targets, which point at this object.
HistoryDetailsController::~HistoryDetailsController() {
    if (_theBubble) {
        _theBubble->setDelegate(nullptr);
        _theBubble->forceClose();
    }
    _ibCall->setTarget(nullptr);
    _ibDone->setTarget(nullptr);
}

// Lays out every widget once. openForCallItem only changes their contents and visibility. The
// buttons dispatch by selector name, and actions() resolves those names.
void HistoryDetailsController::buildView() {
    _view = platform::make<platform::View>(platform::Rect(0, 0, kWidth, kHeight));
    _ibAvatar = platform::make<platform::ImageView>(platform::Rect(12, kHeight - 60, 48, 48));
    _ibAvatar->setImageScaling(platform::ImageScaling::ProportionallyUpOrDown);
    _view->addSubview(_ibAvatar);
    _ibDisplayName = label(*_view, {68, kHeight - 32, kWidth - 80, 20}, 13);
    _statusImage = platform::make<platform::ImageView>(platform::Rect(68, kHeight - 54, 16, 16));
    _view->addSubview(_statusImage);
    _statusMessage = label(*_view, {88, kHeight - 54, kWidth - 100, 16});
    _ibNumber = label(*_view, {12, kHeight - 84, kWidth - 24, 18});
    _ibDate = label(*_view, {12, kHeight - 104, kWidth - 24, 18});
    _ibType = label(*_view, {12, kHeight - 124, kWidth - 24, 18});
    _ibDuration = label(*_view, {12, kHeight - 144, kWidth - 24, 18});
    _ibAccount = label(*_view, {12, kHeight - 164, kWidth - 24, 18});
    _ibCall = platform::make<platform::Button>(platform::Rect(kWidth - 172, 8, 76, 24));
    _ibCall->setTitle(QXLS("msg.callhistory.details.call", "Call"));
    _ibCall->setTarget(this);
    _ibCall->setAction("call:");
    _view->addSubview(_ibCall);
    _ibDone = platform::make<platform::Button>(platform::Rect(kWidth - 88, 8, 76, 24));
    _ibDone->setTitle(QXLS("msg.callhistory.details.done", "Done"));
    _ibDone->setTarget(this);
    _ibDone->setAction("done:");
    _view->addSubview(_ibDone);
}

// A null item leaves the bubble as it was. Otherwise the previous bubble is hidden and every field
// is reset and refilled, so nothing from the last item stays. The bubble is then shown at pos and
// made key.
void HistoryDetailsController::openForCallItem(const std::shared_ptr<OVModelCallHistoryItem>& item,
                                               platform::Window* window, platform::Point pos) {
    if (!item)
        return;
    _callHistoryItem = item;
    const auto phone = currentPhone();
    _addressToDisplay = item->addressToDisplay();
    // A blocked party's address gets a localized suffix: address A shows as "A (Blocked)".
    if (item->isBlocked())
        _addressToDisplay = platform::formatString("%@ (%@)", item->addressToDisplay(),
                                                   QXLS("msg.contact.blocked", "Blocked"));
    hide();

    // With no phone, both values are null and calling is refused. A missing status object alone
    // does not block calling; the conversation service's audio check decides.
    const auto calls = phone ? phone->getConversationService() : nullptr;
    const auto status = phone ? phone->getPhoneStatusService()->status() : nullptr;
    _allowToCall = calls && calls->canAudioConversation() &&
                   !(status && status->value() == kNetworkDown);
    _ibCall->setEnabled(_allowToCall);

    // Resets to the state for an item with no contact: status hidden, placeholder avatar, no
    // presence. The contact branch below turns these back on.
    _statusMessage->setHidden(true);
    _statusImage->setHidden(true);
    _ibAvatar->setImage(platform::Image::imageNamed("AvatarSample"));
    _contact = item->contact();
    _presenceData.reset();
    _ibAvatar->setHidden(!_contact);
    _ibNumber->setStringValue(_addressToDisplay);
    // For a contact, the avatar is the primary avatar field's bytes decoded as an image; if
    // decoding fails, the placeholder stays. The number label becomes "(T) A", with T the address
    // type's text, while _addressToDisplay keeps the plain or blocked form.
    if (_contact) {
        if (const auto avatar = _contact->getPrimary(OVField::fieldPrimaryTypeAvatar)) {
            const auto& bytes = avatar->valueStr();
            if (auto image = platform::Image::imageWithData(std::span<const std::uint8_t>(
                    reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())))
                _ibAvatar->setImage(image);
        }
        // The status text and the icon both come from the same numeric status value. The icon
        // transformer is looked up by its registered name, and the icon is skipped when that name
        // is not registered.
        _presenceData = _contact->defaultPresence();
        if (_presenceData) {
            const platform::Value presence(static_cast<long long>(_presenceData->status()));
            _statusMessage->setStringValue(
                PresenceStatusMessageTransformer().transformedValue(presence).stringValue());
            if (auto icons =
                    platform::ValueTransformer::valueTransformerForName("PresenceStatusIconTransformer"))
                _statusImage->setImage(platform::imageFromValue(icons->transformedValue(presence)));
            _statusMessage->setHidden(false);
            _statusImage->setHidden(false);
        }
        const std::string typeLabel =
            ContactAddressStringTransformer()
                .transformedValue(platform::Value(static_cast<long long>(item->addressType())))
                .stringValue();
        _ibNumber->setStringValue(
            platform::formatString("(%@) %@", typeLabel, item->addressToDisplay()));
    }
    // An anonymous party replaces any earlier address text, in both the label and
    // _addressToDisplay, and hides the Call button.
    if (item->isRemotePartyAnonymous()) {
        _addressToDisplay = QXLS("msg.history.item.anonymous", "Anonymous");
        _ibNumber->setStringValue(_addressToDisplay);
    }
    _ibCall->setHidden(item->isRemotePartyAnonymous());

    _ibDisplayName->setStringValue(
        HistoryNameDisplayTransformer().transformedValue(platform::Value(item)).stringValue());
    _ibDate->setStringValue(
        DateTransformer()
            .transformedValue(platform::Value(platform::Date::fromUnixTime(item->timeInitiated())))
            .stringValue());
    _ibType->setStringValue(
        item->isDeclined()
            ? QXLS("msg.calltype.declined", "Declined")
            : CallHistoryTypeTransformer()
                  .transformedValue(platform::Value(static_cast<long long>(item->callType())))
                  .stringValue());
    // The duration is rounded to a whole number by adding 0.5 and then truncating: 12.5 becomes 13
    // and 12.4 becomes 12.
    _ibDuration->setStringValue(
        TimeTransformer()
            .transformedValue(platform::Value(static_cast<long long>(item->duration() + 0.5)))
            .stringValue());
    _ibAccount->setStringValue(item->account());

    // The bubble type, content view and shadow are set again before each show, with the same
    // values as in the constructor.
    _theBubble->setType(QXToolWindow::autoBubbleType());
    _theBubble->setContentView(_view);
    _theBubble->setHasShadow(true);
    _theBubble->showForWindow(window, pos);
    _theBubble->makeKeyWindow();
}

bool HistoryDetailsController::isVisible() const {
    return _theBubble && _theBubble->isVisible();
}

void HistoryDetailsController::hide() {
    if (_theBubble && _theBubble->isVisible())
        _theBubble->orderOut();
}

// Marks the window to be released when closed and detaches the delegate before closing it. Once
// _theBubble is dropped, isVisible and hide do nothing, and openForCallItem must not be called on
// this controller again.
void HistoryDetailsController::forceClose() {
    if (_theBubble) {
        _theBubble->setReleasedWhenClosed(true);
        _theBubble->setDelegate(nullptr);
        _theBubble->forceClose();
    }
    _theBubble.reset();
}

// The setting is read on every click: 1 places a video call and brings up the video window, 0
// places an audio call, and any other value places a conference call. With no item, the bubble
// just hides.
void HistoryDetailsController::call(platform::Object* sender) {
    if (const auto item = _callHistoryItem) {
        switch (setting_paths::defaultCallAction.read()) {
        case 1:
            item->videoCall();
            hub::showVideoWindow(sender);
            break;
        case 0:
            item->audioCall();
            break;
        default:
            item->conferenceCall();
            break;
        }
    }
    hide();
}

void HistoryDetailsController::done(platform::Object* /*sender*/) {
    hide();
}

// When another window takes key status, the bubble hides.
void HistoryDetailsController::windowDidResignKey(platform::Window& /*window*/) {
    hide();
}

// These names must match the strings that buildView passes to setAction.
const ActionTable<HistoryDetailsController>& HistoryDetailsController::actions() {
    static const ActionTable<HistoryDetailsController> table{
        {"call:", &HistoryDetailsController::call},
        {"done:", &HistoryDetailsController::done},
    };
    return table;
}

// The text accessors read back what the labels show, so they reflect the last openForCallItem.
std::string HistoryDetailsController::displayName() const {
    return _ibDisplayName->stringValue();
}
std::string HistoryDetailsController::number() const {
    return _ibNumber->stringValue();
}
std::string HistoryDetailsController::date() const {
    return _ibDate->stringValue();
}
std::string HistoryDetailsController::account() const {
    return _ibAccount->stringValue();
}
std::string HistoryDetailsController::duration() const {
    return _ibDuration->stringValue();
}
std::string HistoryDetailsController::type() const {
    return _ibType->stringValue();
}
// Returns empty while the status label is hidden (for an item with no contact or no presence),
// even though the label still holds older text.
std::string HistoryDetailsController::statusMessage() const {
    return _statusMessage->isHidden() ? std::string() : _statusMessage->stringValue();
}
bool HistoryDetailsController::avatarShown() const {
    return !_ibAvatar->isHidden();
}
