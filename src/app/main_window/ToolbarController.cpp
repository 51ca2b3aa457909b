/*
 * Builds and keeps current the main window's toolbar strip: a row of image buttons, the user's
 * name, a presence pop-up, a speaker mute button and a volume slider. A lazily made shared
 * controller builds the strip, either through the registered interface definition or by calling
 * makeToolbarView directly. setupToolbar reads the brand's button lists, hides the buttons it does
 * not name, attaches to the current phone service as its delegate, rebuilds the presence menu and
 * refreshes. Setters, delegate callbacks and notifications all funnel into updateToolbar, which
 * recomputes each control from features, settings and services and then lays the strip out for its
 * width. cleanup detaches the delegates, drops the menu items and takes back the camera button
 * lent to the video window.
 */
#include "app/main_window/ToolbarController.h"

#include "app/base/DockController.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "app/calls/VideoController.h"
#include "app/calls/VideoWindow.h"
#include "app/contacts/ContactOperations.h"
#include "app/main_window/DialpadWindowController.h"
#include "app/pab/PabContactOperations.h"
#include "engine/AccountService.h"
#include "engine/CallHistoryService.h"
#include "engine/OVConnectService.h"
#include "engine/OVConstants.h"
#include "engine/PhoneStatusService.h"
#include "engine/PresenceService.h"
#include "engine/SettingBlock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButtonCell.h"
#include "platform/kit/Slider.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "support/PresenceExtensions.h"
#include "support/ValueTransformers.h"
#include "widgets/QXImageButton.h"
#include "widgets/QXOutlinePath.h"
#include "widgets/QXPopUpButton.h"

#include <algorithm>
#include <memory>
#include <sstream>

using platform::Rect;

namespace {

// The controller sits in a function-local static: sharedController fills it on first use and
// releaseSharedController empties it, so at most one controller exists at a time.
std::unique_ptr<ToolbarController>& sharedInstance() {
    static std::unique_ptr<ToolbarController> controller;
    return controller;
}

// The strip's height: a row of image buttons along the bottom, the name, pop-up, mute button
// and slider on the line above.
constexpr double kStripWidth = 340;
constexpr double kStripHeight = 58;

// One toolbar button: its tag, image name, action selector and fallback tool-tip. The image name
// also forms the tool-tip's localization key.
struct ButtonDefinition {
    long tag;
    const char* image;
    const char* action;
    const char* toolTip;
};

// Starting frames come from the tag: x = (tag − 1) × 26, so tag 1 starts at 0 and tag 3 at 52.
// layoutButtons later moves the visible ones. The connect button's fallback tool-tip is empty
// because updateConnectButton sets its tool-tip.
constexpr ButtonDefinition kButtons[] = {
    {ToolbarController::keyPadTag, "ToolbarKeypad", "toggleDialpad:", "Dialpad"},
    {ToolbarController::cameraTag, "ToolbarCamera", "toggleVideo:", "Video"},
    {ToolbarController::speakerPhoneTag, "ToolbarSpeakerPhone",
     "toggleSpeakerPhone:", "Speakerphone"},
    {ToolbarController::messagesTag, "ToolbarVoicemail", "voicemailPressed:", "Voicemail"},
    {ToolbarController::missedCallsTag, "ToolbarMissedCalls", "missedCallPressed:", "Missed calls"},
    {ToolbarController::autoAnswerTag, "ToolbarAutoAnswer", "toggleAutoAnswer:", "Auto answer"},
    {ToolbarController::anonymousTag, "ToolbarAnonymous", "toggleAnonymous:", "Anonymous calling"},
    {ToolbarController::lettersToDigitsTag, "ToolbarLettersToDigits",
     "toggleLettersToNumbers:", "Letters to digits"},
    {ToolbarController::deskPhoneTag, "ToolbarDeskphone", "toggleDeskphone:", "Deskphone"},
    {ToolbarController::accountsTag, "ToolbarAccounts", "selectAccounts:", "Account for calls"},
    {ToolbarController::connectTag, "ButtonLumiqConnectService", "toggleConnect:", ""},
    {ToolbarController::grabCallTag, "ToolbarGrabCall", "grabCall:", "Pull call"},
    {ToolbarController::moreTag, "ToolbarMore", "showMore:", "More"},
};

// The tokens of a comma-separated list, blanks around each dropped.
std::vector<std::string> tokensOf(const std::string& list) {
    std::vector<std::string> tokens;
    std::stringstream stream(list);
    std::string token;
    while (std::getline(stream, token, ',')) {
        // A token of blanks only becomes an empty string instead of being dropped, so " 3 , ,fs"
        // gives "3", "", "fs". getline yields no token after a trailing comma and none for empty
        // input, which is why callers test both for no tokens and for an empty first token.
        const auto first = token.find_first_not_of(" \t");
        const auto last = token.find_last_not_of(" \t");
        tokens.push_back(first == std::string::npos ? std::string()
                                                    : token.substr(first, last - first + 1));
    }
    return tokens;
}

const platform::Value& brand() {
    return hub::brand();
}

// The settings group "preferences" of the engine's settings tree.
std::shared_ptr<SettingBlock> preferences() {
    return SettingPath<bool>("preferences").make();
}

} // namespace

// Creates the strip and every subview and stores them in the owner's fields. The frames given here
// are only starting points, because layoutToolbar moves the buttons, name, pop-up and speaker
// controls whenever the toolbar updates or its window resizes.
void makeToolbarView(ToolbarController& owner) {
    auto strip = std::make_shared<platform::View>(Rect(0, 0, kStripWidth, kStripHeight));
    // Width-sizable, so the strip follows the window's width. The resize observer then lays the
    // controls out again for the new width.
    strip->setAutoresizingMask(platform::ViewWidthSizable);
    owner.theView_ = strip;

    // buttons_ is keyed by tag. Every lookup later goes through button(tag), so a tag missing from
    // kButtons simply has no button.
    for (const auto& definition : kButtons) {
        auto button = std::make_shared<QXImageButton>(
            Rect(static_cast<double>(definition.tag - 1) * 26, 0, 26, 26));
        button->setTag(definition.tag);
        button->setImage(platform::Image::imageNamed(definition.image));
        button->setImagePosition(platform::CellImagePosition::ImageOnly);
        button->setAction(definition.action);
        button->setTarget(&owner);
        // The localization key is "msg.toolbar.button." followed by the image name, with the
        // table's text as fallback.
        button->setToolTip(
            QXLS(std::string("msg.toolbar.button.") + definition.image, definition.toolTip));
        strip->addSubview(button);
        owner.buttons_[definition.tag] = button;
    }

    auto name = platform::TextField::labelWithString({}, Rect(4, 34, 120, 18),
                                                     platform::Font::boldSystemFontOfSize(12));
    name->setSelectable(true);
    name->setLineBreakMode(platform::LineBreakMode::ByTruncatingTail);
    strip->addSubview(name);
    owner.username_ = name;

    // status() creates the pop-up and fills its menu on first call, so status_ is set by the time
    // it is added to the strip.
    owner.status();
    strip->addSubview(owner.status_);

    // Push-on/push-off makes the button flip its own state on each press. Its image is later
    // replaced by updateSpeakerMuteImage.
    auto mute = std::make_shared<platform::Button>(Rect(236, 33, 20, 20));
    mute->setBordered(false);
    mute->setButtonType(platform::PushOnPushOffButton);
    mute->setImagePosition(platform::CellImagePosition::ImageOnly);
    mute->setImage(platform::Image::imageNamed("speakerVolume_2"));
    mute->setAction("toggleSpeakerMute:");
    mute->setTarget(&owner);
    strip->addSubview(mute);
    owner.speakerMute_ = mute;

    // Range 0–100. updateSpeakerControls copies the phone's speaker volume into it only while the
    // speaker is not muted.
    auto slider = std::make_shared<platform::Slider>(Rect(258, 34, 80, 16));
    slider->setMinValue(0);
    slider->setMaxValue(100);
    slider->setAction("speakerVolumeChange:");
    slider->setTarget(&owner);
    strip->addSubview(slider);
    owner.volumeSlider_ = slider;
}

// Created on first request. The constructor starts observing notifications, so those can reach the
// controller before any view exists.
ToolbarController& ToolbarController::sharedController() {
    auto& shared = sharedInstance();
    if (!shared) {
        shared = std::make_unique<ToolbarController>();
    }
    return *shared;
}

// Destroying the controller removes its observers and runs cleanup. The next sharedController call
// builds a fresh one.
void ToolbarController::releaseSharedController() {
    sharedInstance().reset();
}

// Registering is idempotent: once the name is registered, later calls return at once.
void ToolbarController::registerInterfaceDefinition() {
    if (platform::InterfaceDefinition::isRegistered("ToolbarView"))
        return;
    platform::InterfaceDefinition::registerDefinition(
        "ToolbarView", [](platform::InterfaceDefinitionLoad& load) {
            // Loading without a ToolbarController as owner yields an empty strip of the same size,
            // with no buttons, name or pop-up.
            auto* owner = dynamic_cast<ToolbarController*>(load.owner());
            if (!owner) {
                auto strip =
                    std::make_shared<platform::View>(Rect(0, 0, kStripWidth, kStripHeight));
                load.addTopLevelObject(strip);
                return;
            }
            // The owner builds its subviews first, so theView() is already set when it is handed
            // to the load as its top-level object.
            makeToolbarView(*owner);
            load.addTopLevelObject(owner->theView());
        });
}

ToolbarController::ToolbarController() {
    // Observers go in before setupToolbar. updateToolbar tolerates this because it returns early
    // while buttons_ is empty.
    observeNotifications();
}

ToolbarController::~ToolbarController() {
    // The observer blocks capture this, so they are removed before cleanup and before the object
    // goes away. Otherwise a later notification could run on a destroyed controller.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    cleanup();
}

void ToolbarController::observeNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, platform::WindowDidResizeNotification, nullptr,
                       [this](const platform::Notification& note) {
                           // Only a resize of the window holding the toolbar triggers a relayout;
                           // other windows' resizes are ignored.
                           const auto* window = dynamic_cast<const platform::Window*>(note.object);
                           if (window && theView_ && theView_->window() == window)
                               layoutToolbar();
                       });
    center.addObserver(this, ApplicationNotification, nullptr,
                       [this](const platform::Notification& note) {
                           // Once the application reports itself ready, the dialpad's saved
                           // expanded state is applied again.
                           if (note.userInfo[std::string(ApplicationReady)].boolValue())
                               restoreUserInterfaceStateUsingOVSettings();
                       });
    center.addObserver(this, VoiceMailCountNotification, nullptr,
                       [this](const platform::Notification& note) {
                           setVoiceMailCount(note.userInfo[std::string(VoiceMailCount)].intValue());
                       });
}

void ToolbarController::setVoiceMailCount(int count) {
    // The count is capped at 99, so the badge shows at most two digits. −1 passes through and
    // shows "*" in updateVoicemailButton; other negatives show no badge.
    vmCount_ = std::min(count, 99);
    updateToolbar();
}

// Null for a tag with no button. Every helper below checks for null, so a missing button is
// skipped rather than dereferenced.
QXImageButton* ToolbarController::button(long tag) const {
    const auto found = buttons_.find(tag);
    return found == buttons_.end() ? nullptr : found->second.get();
}

void ToolbarController::setupToolbar() {
    ++setupCount_;
    const platform::Value& brandDict = brand();
    // When true, updateMoreAndKeyPadButtons makes the keypad button's state mirror whether the
    // dialpad window is visible.
    dialpadAsFlyout_ = brandDict["Dialpad"]["attachToMainWindow"].boolValue();
    const platform::Value& section = brandDict["ToolBar"];
    buttonOrder_ = section["buttonOrder"].stringValue();
    moreOptions_ = section["moreOptions"].stringValue();
    // A button stays only if its tag appears in either list. Matching is textual against
    // std::to_string(tag), so tag 3 matches "3" (blanks are trimmed) but not "03".
    std::vector<std::string> wanted = tokensOf(buttonOrder_);
    for (auto& token : tokensOf(moreOptions_))
        wanted.push_back(std::move(token));

    for (const auto& [tag, imageButton] : buttons_) {
        if (std::find(wanted.begin(), wanted.end(), std::to_string(tag)) != wanted.end()) {
            imageButton->setAlternateImage(nullptr);
            for (const char* key :
                 {"buttonGeometry", "buttonBorderColors", "buttonImageFraction", "buttonGradients"})
                if (const std::string* properties = section[key].string())
                    imageButton->setProperties(*properties);
            if (section["buttonShape"].isArray())
                imageButton->setShape(section["buttonShape"]);
            if (section["badgeShape"].isArray())
                imageButton->setBadgeShape(section["badgeShape"]);
        } else {
            imageButton->setHidden(true);
        }
        // Every button starts in the off state. The update helpers set the real states afterwards.
        imageButton->setState(platform::OffState);
    }

    // The phone service is attached only once. Later setups keep the first service and its
    // delegates until cleanup resets them.
    if (!phoneService_) {
        phoneService_ = currentPhone();
        if (phoneService_) {
            phoneService_->setDelegate(this);
            presenceService_ = phoneService_->getPresenceService();
            conversationService_ = phoneService_->getConversationService();
            if (conversationService_)
                conversationService_->setDelegate(this);
        }
    }
    // Setting presenceMenuOption_ to 0 after the sweep guarantees updatePresenceMenuItems treats
    // the menu kind as changed, since the option it computes is always 1 or 2, so the menu is
    // rebuilt from scratch.
    vmCount_ = 0;
    sweepPresenceMenuItems();
    presenceMenuOption_ = 0;
    updatePresenceMenuItems();
    // The dialpad state is restored before the refresh, so updateToolbar already sees the keypad's
    // state.
    restoreUserInterfaceStateUsingOVSettings();
    if (auto* popUp = dynamic_cast<QXPopUpButton*>(&status()))
        popUp->resizeToFitContent(false);
    updateToolbar();
}

// Delegates are removed while the service pointers are still held, and only then are the pointers
// reset.
void ToolbarController::cleanup() {
    if (phoneService_)
        phoneService_->removeDelegate(this);
    if (conversationService_)
        conversationService_->removeDelegate(this);
    phoneService_.reset();
    conversationService_.reset();
    presenceService_.reset();
    sweepPresenceMenuItems();
    takeBackVideoButton();
}

void ToolbarController::setDisplayName(std::string name) {
    displayName_ = std::move(name);
    // username_ is null until the view is built. The name is still kept in displayName_.
    if (username_)
        username_->setStringValue(displayName_);
    updateToolbar();
}

void ToolbarController::setVideoState(bool on) {
    if (auto* camera = button(cameraTag))
        camera->setState(on ? platform::OnState : platform::OffState);
    updateToolbar();
}

// Lends the camera button to the video window's controller and registers this controller as the
// window's toolbar. The flag lets takeBackVideoButton undo this exactly once.
void ToolbarController::setupToolbarVideoButton() {
    VideoWindow& window = VideoWindow::sharedVideoWindow();
    if (const auto& controller = window.controller())
        controller->setVideoButton(button(cameraTag));
    window.setToolBar(this);
    videoButtonHandedOver_ = true;
}

// Does nothing unless the button was handed over. It checks that the video window exists before
// asking for the shared one.
void ToolbarController::takeBackVideoButton() {
    if (!videoButtonHandedOver_)
        return;
    videoButtonHandedOver_ = false;
    if (!VideoWindow::videoWindowExist())
        return;
    VideoWindow& window = VideoWindow::sharedVideoWindow();
    // Both links are cleared only if they still point at this controller and its camera button, so
    // another owner's registration is left alone.
    if (window.toolBar() == this)
        window.setToolBar(nullptr);
    const auto& controller = window.controller();
    if (controller && controller->videoButton() == button(cameraTag))
        controller->setVideoButton(nullptr);
}

// Needs both the preferences block and the keypad button. It sets the keypad's state from the
// saved flag and then sends toggleDialpad: with the keypad as sender, so the dialpad itself
// follows that state.
void ToolbarController::restoreUserInterfaceStateUsingOVSettings() {
    const auto settings = preferences();
    auto* keyPad = button(keyPadTag);
    if (!settings || !keyPad)
        return;
    const bool expanded = setting_paths::dialpadExpanded.read();
    keyPad->setState(expanded ? platform::OnState : platform::OffState);
    tryToPerform("toggleDialpad:", keyPad);
}

// Saves only while the toolbar's window exists and is visible, so a hidden or closing window does
// not overwrite the saved dialpad state.
void ToolbarController::saveUserSetting() {
    const auto settings = preferences();
    auto* keyPad = button(keyPadTag);
    if (!settings || !keyPad || !theView_ || !theView_->window() ||
        !theView_->window()->isVisible())
        return;
    setting_paths::dialpadExpanded.write(keyPad->state() == platform::OnState, true);
}

// Yields 0 when any link in the chain is missing: no phone, no status service or no status.
int ToolbarController::phoneStatusValue() const {
    const auto phone = phoneService_ ? phoneService_ : currentPhone();
    const auto service = phone ? phone->getPhoneStatusService() : nullptr;
    const auto status = service ? service->status() : nullptr;
    return status ? status->value() : 0;
}

// With the connect feature on and the connect service connected, only status 8 counts as not
// ready. Otherwise 1, 5, 6, 7 and 8 all do: status 5 is ready when connected and not ready
// otherwise.
bool ToolbarController::isPhoneReady() const {
    const int value = phoneStatusValue();
    const auto phone = phoneService_ ? phoneService_ : currentPhone();
    const auto connect = phone ? phone->getConnectService() : nullptr;
    if (featureOn("connectServiceEnabled") && connect && connect->isConnected())
        return value != 8;
    return value != 1 && value != 5 && value != 6 && value != 7 && value != 8;
}

// An empty text clears the badge. Otherwise the font size depends on the text: "*" uses 15.5, a
// single character 11.5, and two or more characters 9.5 (for example "12").
void ToolbarController::setBadge(QXImageButton& target, const std::string& text) {
    if (text.empty()) {
        target.setBadgeText({});
        return;
    }
    double size = 11.5;
    if (text == "*")
        size = 15.5;
    else if (text.size() > 1)
        size = 9.5;
    platform::TextAttributes attributes;
    attributes.font = platform::Font::fontWithName("Arial Narrow Bold", size);
    attributes.foregroundColor = platform::Color::colorWithCalibratedRed(1, 1, 1, 1);
    target.setBadgeText(platform::AttributedString(text, attributes));
}

void ToolbarController::updateToolbar() {
    ++updateCount_;
    // Nothing can be updated before makeToolbarView fills buttons_. This also makes early
    // notifications harmless.
    if (buttons_.empty())
        return;
    // Falls back to currentPhone() when no service is attached yet, so updates before setupToolbar
    // still reflect the phone.
    const auto phone = phoneService_ ? phoneService_ : currentPhone();
    const bool ready = isPhoneReady();
    updateFeatureButtons(phone);
    // The number of enabled call accounts returned here feeds the enabling of the call-option
    // buttons below.
    const int enabledCallAccounts = updateAccountsButton(phone, ready);
    updateMissedCallsButton(phone);
    updateMoreAndKeyPadButtons();
    updateVoicemailButton(ready);
    updateCallOptionButtons(phone, ready, enabledCallAccounts);
    updatePresencePopUp(phone, ready);
    updateSpeakerControls(phone);
    // Layout comes last, because the steps above hide and show the buttons it places.
    layoutToolbar();
}

// These three helpers ignore tags that have no button.
void ToolbarController::hideButton(long tag, bool hidden) {
    if (auto* target = button(tag))
        target->setHidden(hidden);
}

void ToolbarController::enableButton(long tag, bool enabled) {
    if (auto* target = button(tag))
        target->setEnabled(enabled);
}

void ToolbarController::setButtonState(long tag, bool on) {
    if (auto* target = button(tag))
        target->setState(on ? platform::OnState : platform::OffState);
}

// Features first, whether or not the order names the button.
void ToolbarController::updateFeatureButtons(const std::shared_ptr<PhoneService>& /*phone*/) {
    // The lambda reads the string setting "group/key", such as "devices/deskphoneSubscriptionUri",
    // from preferences. An empty value hides the matching button even when its feature is on.
    const auto settings = preferences();
    const auto setting = [&](const char* group, const char* key) {
        return SettingPath<std::string>(std::string(group) + "/" + key).read(settings);
    };
    hideButton(cameraTag, !featureOn("allow_video"));
    // The camera button shows whether the video window is up, whoever brought it up (a call
    // answered with video, a menu), so that a press always turns it over.
    setButtonState(cameraTag,
                   VideoWindow::videoWindowExist() && VideoWindow::sharedVideoWindow().isVisible());
    hideButton(speakerPhoneTag, !(featureOn("allow_speakerphone_device") &&
                                  !setting("devices", "speakerModeLineOutChoice").empty()));
    hideButton(deskPhoneTag, !(featureOn("deskphoneEnabled") &&
                               !setting("devices", "deskphoneSubscriptionUri").empty()));
    hideButton(autoAnswerTag, !featureOn("auto_answer_enabled"));
    hideButton(anonymousTag, !featureOn("anonymous_calling"));
    hideButton(lettersToDigitsTag, !featureOn("lettersToNumbers"));
    hideButton(connectTag, !featureOn("connectServiceEnabled"));
    hideButton(grabCallTag, !featureOn("handover_pull"));
}

// The accounts button: enabled with two enabled call accounts, hidden with fewer than two
// counted. Answers the number of enabled call accounts.
int ToolbarController::updateAccountsButton(const std::shared_ptr<PhoneService>& phone,
                                            bool ready) {
    // Only accounts with the call feature that are not disabled are counted; those whose status is
    // enabled are also counted separately. For example, two call accounts, one enabled and one in
    // another status, keep the button visible but disabled.
    int callAccounts = 0;
    int enabledCallAccounts = 0;
    if (const auto accounts = phone ? phone->getAccountService() : nullptr) {
        for (const auto& account : accounts->accounts()) {
            if (!account->isFeatureEnabled(OVAccountFeature::featureCall) ||
                account->status() == OVAccount::statusDisabled)
                continue;
            ++callAccounts;
            if (account->status() == OVAccount::statusEnabled)
                ++enabledCallAccounts;
        }
    }
    // Enabling needs two enabled call accounts and a ready phone.
    enableButton(accountsTag, enabledCallAccounts >= 2 && ready);
    // Set once, so that an update that leaves it as it was draws nothing.
    hideButton(accountsTag, !featureOn("multipleSipEnabled") || callAccounts < 2);
    return enabledCallAccounts;
}

void ToolbarController::updateMissedCallsButton(const std::shared_ptr<PhoneService>& phone) {
    const auto history = phone ? phone->getCallHistoryService() : nullptr;
    // Without a call-history service the count is 0, which disables the button and clears both
    // badges.
    const int missed = history ? history->missedCallCount() : 0;
    auto* missedCalls = button(missedCallsTag);
    if (!missedCalls)
        return;
    if (missed < 1) {
        missedCalls->setEnabled(false);
        setBadge(*missedCalls, {});
        DockController::sharedDockController().setBadge(DockIconBadge::typeMissedCalls, 0);
    } else {
        // The badge text is not capped, so counts of two or more digits use the smallest badge
        // font.
        setBadge(*missedCalls, std::to_string(missed));
        missedCalls->setEnabled(true);
        DockController::sharedDockController().setBadge(DockIconBadge::typeMissedCalls,
                                                        static_cast<unsigned>(missed));
    }
}

void ToolbarController::updateMoreAndKeyPadButtons() {
    // The more button hides when the more-options list is empty or starts with a blank token, as
    // in "" or ",x".
    const auto more = tokensOf(moreOptions_);
    hideButton(moreTag, more.empty() || more.front().empty());
    // Only in flyout mode does the keypad button mirror the dialpad window. Otherwise its state
    // stays as restored or toggled.
    if (dialpadAsFlyout_)
        setButtonState(keyPadTag, DialpadWindowController::dialpadExist() &&
                                      DialpadWindowController::sharedController().isVisible());
}

void ToolbarController::updateVoicemailButton(bool ready) {
    auto* messages = button(messagesTag);
    if (!messages)
        return;
    // The dock badge shows the count when it is positive, 1 when the count is −1 (badge "*"), and
    // 0 otherwise.
    unsigned dockCount = 0;
    if (vmCount_ > 0) {
        setBadge(*messages, std::to_string(vmCount_));
        dockCount = static_cast<unsigned>(vmCount_);
    } else if (vmCount_ == -1) {
        setBadge(*messages, "*");
        dockCount = 1;
    } else {
        setBadge(*messages, {});
    }
    DockController::sharedDockController().setBadge(DockIconBadge::typeVoicemail, dockCount);
    // Enabling needs both a callable voicemail account and a ready phone.
    messages->setEnabled(!callableVoicemailAccounts().empty() && ready);
}

// The call options (auto-answer, anonymous, letters to digits, desk phone, speaker phone and
// the hosted service's button): usable only on a ready phone with a call account.
void ToolbarController::updateCallOptionButtons(const std::shared_ptr<PhoneService>& phone,
                                               bool ready, int enabledCallAccounts) {
    const auto calls = phone ? phone->getConversationService() : nullptr;
    const bool deskphoneInUse = calls && calls->usingDeskphone();
    // Each button is enabled or not once, so that an update that changes nothing draws nothing.
    const bool optionsUsable = ready && !deskphoneInUse && enabledCallAccounts > 0;
    for (long tag : {autoAnswerTag, anonymousTag, lettersToDigitsTag})
        enableButton(tag, optionsUsable);
    // The desk phone and connect buttons need only a ready phone, so the desk phone can still be
    // turned off while in use.
    enableButton(deskPhoneTag, ready);
    enableButton(connectTag, ready);
    setButtonState(speakerPhoneTag, phone && phone->speakerEnabled());
    setButtonState(deskPhoneTag, deskphoneInUse);
    // The option states are refreshed only while the options are usable. Otherwise the disabled
    // buttons keep their last states.
    if (optionsUsable) {
        setButtonState(autoAnswerTag, calls && calls->autoAnswer());
        setButtonState(anonymousTag, calls && calls->anonymous());
        setButtonState(lettersToDigitsTag, calls && calls->lettersToNumbers());
    }
}

// The presence pop-up and the user's name, with the hosted service's button between the two
// enablings of the pop-up.
void ToolbarController::updatePresencePopUp(const std::shared_ptr<PhoneService>& phone,
                                            bool ready) {
    const auto connect = phone ? phone->getConnectService() : nullptr;
    const bool presenceOn = featureOn("presenceEnabled");
    platform::PopUpButton& popUp = status();
    popUp.setHidden(!presenceOn);
    const bool presenceAvailable = presenceService_ && presenceService_->isAvailable();
    const bool connected = connect && connect->isConnected();
    // Captured before either enabling below, so it reflects the final state left by the previous
    // update.
    const bool wasEnabled = popUp.isEnabled();
    // presenceService_ is dereferenced without a null check. Both call sites run it only when
    // presenceAvailable is true, which requires the service. If the transformer's result is not a
    // string, nothing is selected.
    const auto selectOwnPresence = [&] {
        const auto self = presenceService_->getSelfPresence();
        const platform::Value title = PresenceMessageStringTransformer().transformedValue(
            platform::Value(self ? self->message() : std::string()));
        if (const std::string* text = title.string())
            popUp.selectItemWithTitle(*text);
    };
    popUp.setEnabled(presenceAvailable && connected);
    if (presenceAvailable && connected)
        selectOwnPresence();
    if (username_)
        username_->setHidden(!presenceOn);

    // Thanks to the short-circuit, byPassConnectAccountForCall is asked only when connected is
    // true, and that requires a connect service.
    updateConnectButton(connected && connect->byPassConnectAccountForCall(), connected);

    // This enabling replaces the one above: presence must be available and the phone ready or in
    // status 7. So status 7 keeps the pop-up usable even though isPhoneReady says not ready.
    const bool popUpEnabled = presenceAvailable && (ready || phoneStatusValue() == 7);
    popUp.setEnabled(popUpEnabled);
    if (popUpEnabled) {
        updatePresenceMenuItems();
        // While it was disabled the pop-up said "Offline"; enabled, it shows the user's own
        // presence again rather than keep claiming the user is offline.
        if (!wasEnabled)
            selectOwnPresence();
    }
}

// Nothing is done for a missing or hidden button. The normal image is set first, and only the
// not-connected branch replaces it. Status 8 disables the button with the sign-up tool-tip before
// connection is even considered.
void ToolbarController::updateConnectButton(bool bypassing, bool connected) {
    auto* connectButton = button(connectTag);
    if (!connectButton || connectButton->isHidden())
        return;
    connectButton->setImage(platform::Image::imageNamed("ButtonLumiqConnectService_n"));
    const std::string signUp =
        QXLS("msg.lumiq.button.tooltip.signup", "Sign-up or sign-in to Corvane");
    if (phoneStatusValue() == 8) {
        connectButton->setToolTip(signUp);
        connectButton->setEnabled(false);
        return;
    }
    connectButton->setEnabled(true);
    // Bypassing shows the button on, plain connected shows it off; both keep the normal image.
    if (connected && bypassing) {
        connectButton->setToolTip(QXLS("msg.lumiq.button.tooltip.bypass",
                                       "The Corvane calling is disabled. Calls will "
                                       "complete over your own SIP account."));
        connectButton->setState(platform::OnState);
    } else if (connected) {
        connectButton->setToolTip(QXLS("msg.lumiq.button.tooltip.enabled",
                                       "The Corvane calling is enabled. Calls will "
                                       "attempt to complete over Corvane."));
        connectButton->setState(platform::OffState);
    } else {
        connectButton->setImage(platform::Image::imageNamed("ButtonLumiqConnectService"));
        connectButton->setToolTip(signUp);
        connectButton->setState(platform::OffState);
    }
}

void ToolbarController::updateSpeakerControls(const std::shared_ptr<PhoneService>& phone) {
    if (volumeSlider_) {
        // The slider is disabled while muted and takes the phone's volume only when not muted.
        // Without a phone it stays enabled and its value is left as it was.
        const bool muted = phone && phone->speakerMuted();
        volumeSlider_->setEnabled(!muted);
        if (!muted && phone)
            volumeSlider_->setIntValue(phone->speakerVolume());
    }
    updateSpeakerMuteImage(0);
}

void ToolbarController::layoutToolbar() {
    if (!theView_)
        return;
    // The layout works from the strip's current bounds, so a resize gives new positions on the
    // next call.
    const double width = theView_->bounds().width();
    // What moves, shows, hides or changes redraws itself; the strip is not drawn again whole.
    layoutButtons(width);
    layoutStatusLine(width);
}

// The buttons in the brand's order: "sp" a fixed space, "fs" a flexible one sharing what the
// visible buttons leave, a number the button of that tag.
void ToolbarController::layoutButtons(double width) {
    // Two passes: the first measures the fixed widths and counts flexible spaces, the second
    // places the buttons. Tokens that are neither "fs", "sp" nor the tag of a visible button take
    // no room.
    const auto tokens = tokensOf(buttonOrder_);
    const auto visibleButton = [this](const std::string& token) -> QXImageButton* {
        // Only all-digit tokens name a button, so "fs", "sp" and blanks never reach std::stol.
        if (token.empty() || token.find_first_not_of("0123456789") != std::string::npos)
            return nullptr;
        auto* found = button(std::stol(token));
        return found && !found->isHidden() ? found : nullptr;
    };

    int flexible = 0;
    double used = 0;
    double trailingGap = 0;
    for (const auto& token : tokens) {
        if (token == "fs") {
            ++flexible;
        } else if (token == "sp") {
            used += kSpaceWidth;
            trailingGap += kSpaceWidth;
        } else if (auto* placed = visibleButton(token)) {
            used += placed->frame().width() + kButtonGap;
            // trailingGap holds the gap after the last button plus any fixed spaces after it. That
            // trailing space is left out of what the flexible spaces share, so the last button can
            // end flush with the right edge.
            trailingGap = kButtonGap;
        }
    }
    // Example: order "1,fs,2", two 26-wide buttons, width 340 and gap g. Then used = 52 + 2g,
    // trailingGap = g and share = 340 − 52 − g. Button 1 goes at 0 and button 2 at 26 + g + share
    // = 314, ending at 340. Without "fs" the share is 0 and the buttons pack from the left.
    const double share = flexible > 0 ? (width - (used - trailingGap)) / flexible : 0;
    double x = 0;
    for (const auto& token : tokens) {
        if (token == "fs") {
            x += share;
        } else if (token == "sp") {
            x += kSpaceWidth;
        } else if (auto* placed = visibleButton(token)) {
            placed->setFrameOrigin({x, 0});
            x += placed->frame().width() + kButtonGap;
        }
    }
}

// The user's name at most half the width, the presence pop-up after it as wide as its title
// (up to the speaker controls), and the volume slider with the mute button on the right, all
// on the name's line.
void ToolbarController::layoutStatusLine(double width) {
    platform::PopUpButton& popUp = status();
    // Without a name label, the line's centre stays at the pop-up's current middle.
    double centre = popUp.frame().midY();
    Rect name;
    if (username_) {
        username_->sizeToFit();
        name = username_->frame();
        // The name is clipped to half the strip's width, for example to 170 on a 340-wide strip.
        if (name.width() > width / 2)
            name.size.width = width / 2;
        username_->setFrame(name);
        centre = name.midY();
    }
    // The speaker controls first: the pop-up's room ends where they now begin.
    if (volumeSlider_) {
        const Rect slider = volumeSlider_->frame();
        // The slider sits flush right, 2 points above the line's centre.
        volumeSlider_->setFrameOrigin({width - slider.width(), centre - slider.height() / 2 - 2.0});
        if (speakerMute_) {
            const Rect mute = speakerMute_->frame();
            speakerMute_->setFrameOrigin(
                {volumeSlider_->frame().minX() - mute.width() - 2.5, centre - mute.height() / 2});
        }
    }
    if (username_) {
        const double after = name.maxX();
        const double muteX = speakerMute_ ? speakerMute_->frame().minX() : width;
        const double height = popUp.frame().height();
        const auto* cell = dynamic_cast<platform::PopUpButtonCell*>(popUp.cell());
        const platform::MenuItem* shown = popUp.selectedItem();
        // The pop-up takes the width of its selected item plus 4, or 100 when it has no standard
        // cell or no selection. It is capped to end 20 before the mute button and never goes below
        // 0: a name ending at 120 with the mute button at 236 allows at most 96.
        double popUpWidth = cell && shown ? cell->widthShowingItem(*shown, height) + 4.0 : 100.0;
        popUpWidth = std::min(popUpWidth, muteX - after - 20.0);
        popUp.setFrame(Rect(after, centre - height / 2, std::max(0.0, popUpWidth), height));
    }
}

// status_ is assigned before the menu is filled because updatePresenceMenuItems calls status()
// itself. With status_ already set, that inner call returns the new pop-up instead of creating
// another.
platform::PopUpButton& ToolbarController::status() {
    if (!status_) {
        auto popUp = std::make_shared<QXPopUpButton>(Rect(128, 33, 100, 20));
        popUp->setMenu(std::make_shared<platform::Menu>("status"));
        popUp->setFont(platform::Font::systemFontOfSize(11));
        status_ = popUp;
        updatePresenceMenuItems();
    }
    return *status_;
}

std::shared_ptr<platform::MenuItem>
ToolbarController::createPresenceMenuItemWithTitle(const std::string& title, int status, long tag) {
    auto item = std::make_shared<platform::MenuItem>(title, "presenceChanged:", "");
    item->setTag(tag);
    if (status >= 0)
        item->setImage(OrvantaExtensions::image(static_cast<OVPresenceStatus>(status)));
    return item;
}

// Clearing the menu alone is not enough. Items are created only when their member is null, so the
// members are reset too, and the next update recreates every item.
void ToolbarController::sweepPresenceMenuItems() {
    if (status_)
        status_->menu()->removeAllItems();
    for (auto* item : {&availableMenuItem_, &idleAwayMenuItem_, &busyMenuItem_, &dndStatusMenuItem_,
                       &onPhoneMenuItem_, &notAvailableForCallStatusMenuItem_, &offlineMenuItem_,
                       &separatorMenuItem_, &setCustomStatusMenuItem_, &onVacationMenuItem_,
                       &outToLunchMenuItem_})
        item->reset();
}

// The items of the menu's kind (the phone's statuses, or the address book's where it is
// allowed), made once each; then, with the connect service, those the privacy setting shows.
void ToolbarController::updatePresenceMenuItems() {
    using S = OVPresenceStatus;
    using T = ToolbarController;
    // Static tables built once. Each row names the member that holds its item, the word to
    // translate, the status used for the image and tag, and an optional feature that must be on
    // for the item to appear.
    static const std::vector<PresenceRow> phoneStatuses = {
        {&T::availableMenuItem_, "Available", S::statusAvailable},
        {&T::busyMenuItem_, "Busy", S::statusBusy},
        {&T::idleAwayMenuItem_, "Away", S::statusAway},
        {&T::onPhoneMenuItem_, "On the phone", S::statusOnThePhone},
        {&T::dndStatusMenuItem_, "Do not disturb", S::statusDoNotDisturb, "dnd_presence"},
        {&T::notAvailableForCallStatusMenuItem_, "Not available for calls",
         S::statusNotAvailableForCalls, "not_available_for_calls_presence"},
        {&T::offlineMenuItem_, "Offline", S::statusOffline},
    };
    static const std::vector<PresenceRow> addressBookStatuses = {
        {&T::availableMenuItem_, "Connected", S::statusAvailable},
        {&T::idleAwayMenuItem_, "Away", S::statusAway},
        {&T::outToLunchMenuItem_, "Out To Lunch", S::statusAway},
        {&T::busyMenuItem_, "Busy", S::statusBusy},
        {&T::onVacationMenuItem_, "On Vacation", S::statusBusy},
        {&T::dndStatusMenuItem_, "Do not disturb", S::statusDoNotDisturb, "dnd_presence"},
        {&T::offlineMenuItem_, "Offline", S::statusOffline},
    };
    platform::Menu& menu = *status().menu();
    // The menu kind is 2 with the address-book feature on and 1 otherwise. A change of kind sweeps
    // every item, including the custom-status pair, so no item of the other kind remains.
    const int option = featureOn("allow_pab") ? 2 : 1;
    if (option != presenceMenuOption_)
        sweepPresenceMenuItems();
    presenceMenuOption_ = option;
    if (option == 1) {
        addStatusItems(menu, ContactOperations::instance(), phoneStatuses);
        addCustomStatusItem(menu);
    } else {
        addStatusItems(menu, PabContactOperations::instance(), addressBookStatuses);
    }
    if (featureOn("connectServiceEnabled"))
        showPresenceItemsForVisibility(menu);
}

void ToolbarController::addStatusItems(platform::Menu& menu,
                                       const PresenceMessageTranslator& words,
                                       const std::vector<PresenceRow>& rows) {
    // Rows whose item already exists are skipped, so repeated updates add only missing items, for
    // example one whose feature has just been turned on. Such an item is appended after the
    // existing ones.
    for (const PresenceRow& row : rows) {
        std::shared_ptr<platform::MenuItem>& item = this->*row.item;
        if (item || (row.feature && !featureOn(row.feature)))
            continue;
        item = createPresenceMenuItemWithTitle(words.translatePresenceMessage(row.word),
                                               static_cast<int>(row.status),
                                               static_cast<long>(row.status));
        menu.addItem(item);
    }
}

void ToolbarController::addCustomStatusItem(platform::Menu& menu) {
    // The separator and the custom-status item (tag 99) are made once and stay until the next
    // sweep.
    if (!separatorMenuItem_) {
        separatorMenuItem_ = platform::MenuItem::separatorItem();
        menu.addItem(separatorMenuItem_);
    }
    if (!setCustomStatusMenuItem_) {
        setCustomStatusMenuItem_ = createPresenceMenuItemWithTitle(
            QXLS("msg.presence.status.setcustomstatus", "Set custom status..."), -1, 99);
        menu.addItem(setCustomStatusMenuItem_);
    }
}

// Visible to everybody: every status shows. Otherwise only Available, and not even that when
// the user is visible to nobody.
void ToolbarController::showPresenceItemsForVisibility(platform::Menu& menu) {
    const auto settings = preferences();
    // Visibility 0 shows everything, 1 keeps only Available, and 2 shows none of these items. The
    // offline item is never hidden here.
    const long visibility =
        static_cast<long>(SettingPath<std::int64_t>("privacy/presenceVisibility").read(settings));
    const auto show = [](const std::shared_ptr<platform::MenuItem>& item, bool shown) {
        if (item)
            item->setHidden(!shown);
    };
    const auto& items = menu.itemArray();
    // The pop-up's last item is the custom status once the primary module has made it.
    std::shared_ptr<platform::MenuItem> last;
    // last stays null when there is no custom-status item or when that item is already the menu's
    // last, and show() then ignores it.
    if (setCustomStatusMenuItem_ && !items.empty() && items.back() != setCustomStatusMenuItem_)
        last = items.back();
    if (visibility == 0) {
        for (const auto* item :
             {&availableMenuItem_, &busyMenuItem_, &idleAwayMenuItem_, &onPhoneMenuItem_})
            show(*item, true);
        show(notAvailableForCallStatusMenuItem_, featureOn("not_available_for_calls_presence"));
        show(dndStatusMenuItem_, featureOn("dnd_presence"));
        show(separatorMenuItem_, true);
        show(setCustomStatusMenuItem_, true);
        show(last, true);
    } else {
        show(availableMenuItem_, visibility != 2);
        for (const auto* item : {&busyMenuItem_, &idleAwayMenuItem_, &onPhoneMenuItem_,
                                 &notAvailableForCallStatusMenuItem_, &dndStatusMenuItem_,
                                 &separatorMenuItem_, &setCustomStatusMenuItem_})
            show(*item, false);
        show(last, false);
    }
    // Once items are hidden, a selection that became hidden is moved to one that still shows.
    takeShownStatus(visibility);
}

// Maps a status to what visibility lets others see: with visibility 2 everything reads offline,
// with 1 everything except offline reads available (busy becomes available), and with 0 the status
// is unchanged.
int ToolbarController::shownStatus(int status) {
    const long visibility = static_cast<long>(
        SettingPath<std::int64_t>("privacy/presenceVisibility").read(preferences()));
    const int offline = static_cast<int>(OVPresenceStatus::statusOffline);
    const int available = static_cast<int>(OVPresenceStatus::statusAvailable);
    if (visibility == 2)
        return offline;
    if (visibility == 1 && status != offline)
        return available;
    return status;
}

void ToolbarController::takeShownStatus(long visibility) {
    platform::PopUpButton& popUp = status();
    const platform::MenuItem* selected = popUp.selectedItem();
    // Acts only under restricted visibility, with the pop-up enabled and its selected item now
    // hidden.
    if (visibility == 0 || !popUp.isEnabled() || !selected || !selected->isHidden())
        return;
    // Visibility 2 moves the selection to the offline item and 1 to the available item. Nothing
    // happens if that item was never made or is itself hidden.
    const auto& shown = visibility == 2 ? offlineMenuItem_ : availableMenuItem_;
    if (!shown || shown->isHidden())
        return;
    // Selected first, so that the engine's report of the new status finds it shown.
    popUp.selectItem(shown.get());
    // Sends the same action the menu item carries, with the item as sender, as if the user had
    // chosen it.
    hub::performCommand("presenceChanged:", shown.get());
}

void ToolbarController::speakerMutedChanged(bool /*muted*/) {
    updateToolbar();
}

// Only the mute image follows the output level; the other controls are left alone.
void ToolbarController::speakerOutputLevelChanged(int level) {
    updateSpeakerMuteImage(level);
}

void ToolbarController::callOptionsChanged() {
    updateToolbar();
}
