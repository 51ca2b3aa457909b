/*
 * Builds and runs the Devices preferences pane on top of the phone engine's settings. view()
 * builds the widgets once. viewWillShow takes the current phone service, registers this pane as
 * its delegate, fills each pop-up from an engine list setting, and wires every control to a named
 * action that actions() maps to a member function. Each action writes one or more settings through
 * setting(), which yields nothing while no service is held, so writes happen only between
 * viewWillShow and viewDidHide. mediaDevicesChanged refills the lists when the engine reports new
 * devices, and the desk-phone sheet runs from setupDeskPhone to deskPhoneSetupSheetDidEnd.
 */
#include "app/preferences/PrefsDevicesController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "app/base/SheetsTracker.h"
#include "app/preferences/PrefsPaneKit.h"
#include "engine/SettingLists.h"
#include "engine/StartupService.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Slider.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"
#include "support/Localization.h"

namespace {

constexpr double kWidth = 560, kHeight = 520;

// Action names carry a trailing colon, so "cameraChanged" becomes "cameraChanged:", the form the
// keys of actions() use; each name passed to setAction must match one of those keys.
std::string actionName(const char* name) {
    return std::string(name) + ":";
}

// Every control in the pane targets this controller; the action string is what tryToPerform and
// the action table resolve later.
void setAction(platform::Control& control, platform::ActionTarget* target, const char* name) {
    control.setTarget(target);
    control.setAction(actionName(name));
}

// Width-sizable, so the pop-up stretches with its box when the pane widens.
std::shared_ptr<platform::PopUpButton> popUpIn(platform::Box& box, const platform::Rect& frame) {
    auto popUp = std::make_shared<platform::PopUpButton>(frame);
    popUp->setAutoresizingMask(platform::ViewWidthSizable);
    box.contentView()->addSubview(popUp);
    return popUp;
}

// Returns the label so callers that later enable or disable it can keep a handle to it.
std::shared_ptr<platform::TextField> labelIn(platform::Box& box, const std::string& text,
                                             const platform::Rect& frame) {
    auto field = prefs_pane::label(text, frame);
    box.contentView()->addSubview(field);
    return field;
}

// The capture sizes in item order: key, English title, width, height.
struct SizeItem {
    const char* key;
    const char* title;
    long width, height;
};
// The order is the item order of the picture pop-up: captureSizeForIndex reads entries by index,
// and setupOtherDevices adds the first three, or all four when HD is on. Moving an entry changes
// what each item stores.
constexpr SizeItem kSizes[] = {
    {"msg.devices.cameraResolution.low", "Low resolution", 176, 144},
    {"msg.devices.cameraResolution.standard", "Standard", 352, 288},
    {"msg.devices.cameraResolution.high", "High resolution", 720, 480},
    {"msg.devices.cameraResolution.HD", "HD widescreen", 1280, 720},
};

} // namespace

PrefsDevicesController::PrefsDevicesController() = default;

// If the pane is destroyed while still shown, viewDidHide has not cleared the service, so the
// delegate registration is dropped here.
PrefsDevicesController::~PrefsDevicesController() {
    if (_phoneService)
        _phoneService->removeDelegate(this);
}

// Items 0, 2 and 3 take their table size. Any other index, including 1 and a -1 for no selection,
// gives 352 by 288, which is also item 1's size. For example, index 3 yields 1280 by 720.
PrefsDevicesController::CaptureSize PrefsDevicesController::captureSizeForIndex(long index) {
    if (index == 0 || index == 2 || index == 3)
        return {kSizes[index].width, kSizes[index].height};
    return {352, 288};
}

// Matches on the pixel product only, so a swapped 288 by 352 also selects item 1. The numbers are
// the table products: 352×288 = 101376, 720×480 = 345600 and 1280×720 = 921600. A stored 1280×720
// with no HD item falls to 0, the low entry, as does 176×144.
long PrefsDevicesController::indexForCaptureSize(long width, long height, bool hdItem) {
    const long pixels = width * height;
    if (pixels == 101376)
        return 1;
    if (pixels == 345600)
        return 2;
    if (pixels == 921600 && hdItem)
        return 3;
    return 0;
}

// Built lazily on first request; later calls return the same view, so the widget members stay the
// same across shows.
std::shared_ptr<platform::View> PrefsDevicesController::view() {
    if (!_view)
        buildView();
    return _view;
}

// Layout runs from the top down: each box's y is its top value minus its height. With kHeight 520,
// the headset box spans 400 to 512, the speaker box 284 to 396, ringing 196 to 280 and camera 108
// to 192, which leaves the check boxes below 100.
void PrefsDevicesController::buildView() {
    using namespace prefs_pane;
    _view = paneView(kWidth, kHeight);
    // boxWidth is 528 and popUpWidth is 378, so each pop-up, starting at x 130, ends at 508 within
    // its box.
    const double boxWidth = kWidth - 32;
    const double popUpWidth = boxWidth - 150;

    // One box a mode: input, output and the control-device row, which is always disabled.
    auto modeBox = [&](const std::string& title, double top, std::shared_ptr<platform::PopUpButton>& in,
                       std::shared_ptr<platform::PopUpButton>& out,
                       std::shared_ptr<platform::TextField>& hidLabel,
                       std::shared_ptr<platform::PopUpButton>& hid,
                       std::shared_ptr<platform::Button>& hidSetup) {
        // The lambda fills the caller's members through its reference parameters, which is how the
        // two calls below set the headset and the speaker widgets.
        auto made = box(title, platform::Rect(16, top - 112, boxWidth, 112));
        made->setAutoresizingMask(platform::ViewWidthSizable);
        _view->addSubview(made);
        labelIn(*made, QXLS("msg.devices.input", "Input:"), platform::Rect(8, 62, 120, 20));
        in = popUpIn(*made, platform::Rect(130, 58, popUpWidth, 26));
        labelIn(*made, QXLS("msg.devices.output", "Output:"), platform::Rect(8, 34, 120, 20));
        out = popUpIn(*made, platform::Rect(130, 30, popUpWidth, 26));
        hidLabel = labelIn(*made, QXLS("msg.devices.control", "Call control:"),
                           platform::Rect(8, 6, 120, 20));
        // The control pop-up is 90 narrower, so the Set Up button fits at x 424 (130 + 378 - 84),
        // leaving a 6-point gap after the pop-up ends at 418. ViewMinXMargin holds the button at
        // the right edge on resize.
        hid = popUpIn(*made, platform::Rect(130, 2, popUpWidth - 90, 26));
        hidSetup = platform::Button::buttonWithTitle(QXLS("msg.devices.setup", "Set Up..."),
                                                     nullptr, {},
                                                     platform::Rect(130 + popUpWidth - 84, 1, 84, 28));
        hidSetup->setAutoresizingMask(platform::ViewMinXMargin);
        made->contentView()->addSubview(hidSetup);
    };
    modeBox(QXLS("msg.devices.headset", "Headset"), kHeight - 8, _headsetIn, _headsetOut,
            _headsetHidLabel, _headsetHid, _headsetHidSetup);
    modeBox(QXLS("msg.devices.speakerphone", "Speaker phone"), kHeight - 124, _speakerIn,
            _speakerOut, _speakerHidLabel, _speakerHid, _speakerHidSetup);

    auto ringing = box(QXLS("msg.devices.ringing", "Ringing"),
                       platform::Rect(16, kHeight - 240 - 84, boxWidth, 84));
    ringing->setAutoresizingMask(platform::ViewWidthSizable);
    _view->addSubview(ringing);
    labelIn(*ringing, QXLS("msg.devices.ringer", "Ring on:"), platform::Rect(8, 34, 120, 20));
    _ringer = popUpIn(*ringing, platform::Rect(130, 30, popUpWidth, 26));
    labelIn(*ringing, QXLS("msg.devices.ringVolume", "Ring volume:"),
            platform::Rect(8, 6, 120, 20));
    // The 0 to 100 range is the scale in which setupOtherDevices shows the ringVolume setting and
    // ringerVolumeChanged writes it.
    _ringerVolume = std::make_shared<platform::Slider>(platform::Rect(130, 6, popUpWidth, 20));
    _ringerVolume->setMinValue(0);
    _ringerVolume->setMaxValue(100);
    _ringerVolume->setAutoresizingMask(platform::ViewWidthSizable);
    ringing->contentView()->addSubview(_ringerVolume);

    // Kept as a member, unlike the other boxes, because setupOtherDevices hides it when video is
    // off.
    _cameraBox = box(QXLS("msg.devices.cameraBox", "Camera"),
                     platform::Rect(16, kHeight - 328 - 84, boxWidth, 84));
    _cameraBox->setAutoresizingMask(platform::ViewWidthSizable);
    _view->addSubview(_cameraBox);
    _cameraLabel =
        labelIn(*_cameraBox, QXLS("msg.devices.camera", "Camera:"), platform::Rect(8, 34, 120, 20));
    _camera = popUpIn(*_cameraBox, platform::Rect(130, 30, popUpWidth, 26));
    _cameraResolutionLabel = labelIn(*_cameraBox, QXLS("msg.devices.cameraResolution", "Picture:"),
                                     platform::Rect(8, 6, 120, 20));
    _cameraResolution = popUpIn(*_cameraBox, platform::Rect(130, 2, popUpWidth, 26));

    // checks is 100, so the left column of check boxes sits at 76, 52 and 28.
    const double checks = kHeight - 420;
    _reduceEcho = checkBox(QXLS("msg.devices.reduceEcho", "Reduce echo"),
                           platform::Rect(20, checks - 24, 250, 20));
    _reduceBackgroundNoise =
        checkBox(QXLS("msg.devices.reduceNoise", "Reduce background noise"),
                 platform::Rect(20, checks - 48, 250, 20));
    _enableAutoGainControl =
        checkBox(QXLS("msg.devices.autoGain", "Adjust microphone level automatically"),
                 platform::Rect(20, checks - 72, 290, 20));
    _zeroTouch = checkBox(QXLS("msg.devices.zeroTouch", "Zero-touch configuration"),
                          platform::Rect(316, checks - 24, 220, 20));
    // The check boxes are only placed here; their state and action come later, in viewWillShow and
    // setupSpeakerMode.
    for (const auto& check : {_reduceEcho, _reduceBackgroundNoise, _enableAutoGainControl, _zeroTouch})
        _view->addSubview(check);
    _deskPhoneSetup = platform::Button::buttonWithTitle(
        QXLS("msg.devices.deskPhone", "Desk Phone..."), nullptr, {},
        platform::Rect(316, checks - 54, 104, 28));
    _testDevices = platform::Button::buttonWithTitle(
        QXLS("msg.devices.testDevices", "Test Devices..."), nullptr, {},
        platform::Rect(424, checks - 54, 120, 28));
    // The right-hand column stays pinned to the right edge on resize, while the boxes above
    // stretch.
    for (const auto& right : {std::static_pointer_cast<platform::View>(_zeroTouch),
                              std::static_pointer_cast<platform::View>(_deskPhoneSetup),
                              std::static_pointer_cast<platform::View>(_testDevices)})
        right->setAutoresizingMask(platform::ViewMinXMargin);
    _view->addSubview(_deskPhoneSetup);
    _view->addSubview(_testDevices);
    // The sheet is built with the view, but its OK and Cancel actions are wired only when
    // setupOtherDevices finds the desk-phone feature on.
    buildDeskPhoneSheet();
}

void PrefsDevicesController::buildDeskPhoneSheet() {
    _deskPhoneSetupSheet = platform::make<platform::Panel>(platform::Rect(0, 0, 420, 120),
                                                           platform::TitledWindowMask);
    // The panel is kept after closing, since the same sheet object is shown again on each open and
    // only ordered out when it ends.
    _deskPhoneSetupSheet->setReleasedWhenClosed(false);
    _deskPhoneSetupSheet->setTitle(QXLS("msg.devices.deskPhone.title", "Desk Phone"));
    platform::View* content = _deskPhoneSetupSheet->contentView();
    content->addSubview(prefs_pane::label(
        QXLS("msg.devices.deskPhone.address", "Desk phone address (for example sip:1234@pbx):"),
        platform::Rect(16, 84, 388, 20)));
    _deskPhoneUriTextField = std::make_shared<platform::TextField>(platform::Rect(16, 54, 388, 24));
    content->addSubview(_deskPhoneUriTextField);
    _deskPhoneSetupCancel = platform::Button::buttonWithTitle(
        QXLS("msg.opt.dialog.button.cancel", "Cancel"), nullptr, {},
        platform::Rect(220, 12, 90, 28));
    _deskPhoneSetupOK = platform::Button::buttonWithTitle(QXLS("msg.opt.dialog.button.ok", "OK"),
                                                          nullptr, {},
                                                          platform::Rect(314, 12, 90, 28));
    // Return triggers OK and Escape triggers Cancel.
    _deskPhoneSetupOK->setKeyEquivalent("\r");
    _deskPhoneSetupCancel->setKeyEquivalent("\x1b");
    content->addSubview(_deskPhoneSetupCancel);
    content->addSubview(_deskPhoneSetupOK);
}

// Yields a setting leaf under the engine's preference settings, or nullptr while no phone service
// is held. Writers check the result; readers run only after viewWillShow has a service.
std::shared_ptr<SettingBlock> PrefsDevicesController::setting(const char* group,
                                                              const char* key) const {
    if (!_phoneService)
        return nullptr;
    return SettingBranch::preferences(group, key).make(_phoneService->getPreferenceSettings());
}

void PrefsDevicesController::viewWillShow(QXPrefWindowController&) {
    // Builds the widgets first in case the window shows the pane before asking for its view, since
    // the setup calls below fill them.
    view();
    _phoneService = currentPhone();
    // With no current phone, nothing is refilled or wired, and every action writes nothing.
    if (!_phoneService)
        return;
    // The machine's devices are listed before the lists are read.
    _phoneService->followMediaDevices();
    // Registering as delegate is what routes mediaDevicesChanged here while the pane is shown.
    _phoneService->setDelegate(this);
    setupHeadsetMode();
    setupSpeakerMode();
    setupOtherDevices();
    _zeroTouch->setState(setting("devices", "zeroTouchConfig")->boolSetting() ? platform::OnState
                                                                               : platform::OffState);
    setAction(*_zeroTouch, this, "zeroTouchChanged");
    setAction(*_testDevices, this, "openDeviceTroubleshooting");
    // The noise check box shows the speaker value, but when clicked, settingChanged writes both
    // the headset and the speaker key.
    _reduceBackgroundNoise->setState(setting("media", "speakerReduceNoise")->boolSetting()
                                         ? platform::OnState
                                         : platform::OffState);
    setAction(*_reduceBackgroundNoise, this, "headsetReduceNoiseChanged");
    _enableAutoGainControl->setState(setting("media", "enableAutoGainControl")->boolSetting()
                                         ? platform::OnState
                                         : platform::OffState);
    setAction(*_enableAutoGainControl, this, "autoGainChanged");

    // A pop-up with items and none chosen stores its first; one with nothing to offer, or
    // switched off, writes nothing (it would store an empty camera and a made-up size).
    for (platform::PopUpButton* popUp : {_headsetIn.get(), _headsetOut.get(), _speakerIn.get(),
                                         _speakerOut.get(), _ringer.get(), _camera.get(),
                                         _cameraResolution.get()}) {
        // Runs after the three setup calls, so every pop-up is filled and has its action. The
        // resolution pop-up gets a selection from indexForCaptureSize, so it is normally skipped.
        if (popUp->indexOfSelectedItem() >= 0 || popUp->numberOfItems() == 0 ||
            !popUp->isEnabled())
            continue;
        popUp->selectItemAtIndex(0);
        // Dispatches the pop-up's own action to this controller, so the first item is written just
        // as if the user had chosen it.
        tryToPerform(popUp->action(), popUp);
    }
}

// Clearing the service also makes setting() return nullptr, so any action that arrives after the
// pane hides writes nothing.
void PrefsDevicesController::viewDidHide(QXPrefWindowController&) {
    hub::updateToolbar();
    if (_phoneService) {
        _phoneService->removeDelegate(this);
        _phoneService = nullptr;
    }
}

void PrefsDevicesController::fillPopUp(platform::PopUpButton& popUp, const char* listKey,
                                       const char* choiceKey, bool withNone) {
    // Emptied first, so a refill after a device change does not append duplicates.
    popUp.removeAllItems();
    const std::string none = QXLS("msg.devices.no_choice", "None");
    if (withNone)
        popUp.addItemWithTitle(none);
    for (const auto& name : stringListSetting(*setting("devices", listKey)))
        popUp.addItemWithTitle(name);
    const std::string choice = setting("devices", choiceKey)->stringSetting();
    // With withNone, an empty stored choice selects the None item; otherwise the stored title is
    // passed as is. For example, a ringer list {A, B} with an empty choice shows None. A pop-up
    // left with no selection is handled by the loop in viewWillShow.
    popUp.selectItemWithTitle(withNone && choice.empty() ? none : choice);
}

// Fills the two headset pop-ups, then empties and disables the call-control row on every call,
// refills included.
void PrefsDevicesController::setupHeadsetMode() {
    if (!_phoneService)
        return;
    fillPopUp(*_headsetIn, "headsetModeLineInList", "headsetModeLineInChoice", false);
    setAction(*_headsetIn, this, "headsetInputChanged");
    fillPopUp(*_headsetOut, "headsetModeLineOutList", "headsetModeLineOutChoice", false);
    setAction(*_headsetOut, this, "headsetOutputChanged");
    _headsetHidLabel->setEnabled(false);
    _headsetHid->removeAllItems();
    _headsetHid->setEnabled(false);
    _headsetHidSetup->setEnabled(false);
}

void PrefsDevicesController::setupSpeakerMode() {
    if (!_phoneService)
        return;
    fillPopUp(*_speakerIn, "speakerModeLineInList", "speakerModeLineInChoice", false);
    setAction(*_speakerIn, this, "speakerInputChanged");
    fillPopUp(*_speakerOut, "speakerModeLineOutList", "speakerModeLineOutChoice", false);
    setAction(*_speakerOut, this, "speakerOutputChanged");
    _speakerHidLabel->setEnabled(false);
    _speakerHid->removeAllItems();
    _speakerHid->setEnabled(false);
    _speakerHidSetup->setEnabled(false);
    // The echo check box sits with the speaker mode, but its action, settingChanged, writes the
    // headset key too.
    _reduceEcho->setState(setting("media", "speakerReduceEcho")->boolSetting() ? platform::OnState
                                                                               : platform::OffState);
    setAction(*_reduceEcho, this, "settingChanged");
}

void PrefsDevicesController::setupOtherDevices() {
    if (!_phoneService)
        return;
    // Of the audio pop-ups, only the ringer is built with a None item.
    fillPopUp(*_ringer, "phoneRingLineOutList", "phoneRingLineOutChoice", true);
    setAction(*_ringer, this, "ringerOutputChanged");
    // The stored long goes straight into the 0 to 100 slider.
    _ringerVolume->setDoubleValue(double(setting("devices", "ringVolume")->longSetting()));
    setAction(*_ringerVolume, this, "ringerVolumeChanged");

    // Cleared before the feature check, so a hidden camera box never holds stale items from an
    // earlier fill.
    _camera->removeAllItems();
    _cameraResolution->removeAllItems();
    if (featureOn("allow_video")) {
        _cameraBox->setHidden(false);
        fillPopUp(*_camera, "cameraList", "cameraChoice", true);
        // The None item means the camera pop-up is never empty, so the list itself decides. With
        // no cameras, the pop-up is disabled and gets no action, and viewWillShow skips it.
        const bool cameras = !stringListSetting(*setting("devices", "cameraList")).empty();
        _camera->setEnabled(cameras);
        if (cameras)
            setAction(*_camera, this, "cameraChanged");
        const bool hd = featureOn("high_definition_video_enabled");
        // Three items without HD and four with it, which stays within the four entries of kSizes.
        for (long i = 0; i < (hd ? 4 : 3); ++i)
            _cameraResolution->addItemWithTitle(QXLS(kSizes[i].key, kSizes[i].title));
        // For example, a stored 720×480 selects item 2.
        _cameraResolution->selectItemAtIndex(
            indexForCaptureSize(setting("media", "videoCaptureWidth")->longSetting(),
                                setting("media", "videoCaptureHeight")->longSetting(), hd));
        _cameraResolution->setEnabled(true);
        setAction(*_cameraResolution, this, "cameraResolutionChanged");
    } else {
        _camera->setEnabled(false);
        _cameraResolution->setEnabled(false);
        _cameraBox->setHidden(true);
    }

    // Wiring happens on every refill. With the feature off, the button is hidden and the sheet's
    // buttons get no action here.
    if (featureOn("deskphoneEnabled")) {
        _deskPhoneSetup->setHidden(false);
        setAction(*_deskPhoneSetup, this, "setupDeskPhone");
        setAction(*_deskPhoneSetupOK, this, "deskPhoneSetupOK");
        setAction(*_deskPhoneSetupCancel, this, "deskPhoneSetupsCancel");
    } else {
        _deskPhoneSetup->setHidden(true);
    }
}

// Stores the selected item's title, not its index, under the given devices key; nothing is written
// without a phone service.
void PrefsDevicesController::writeChoice(platform::PopUpButton& popUp, const char* choiceKey) {
    if (auto leaf = setting("devices", choiceKey))
        leaf->setStringSetting(popUp.titleOfSelectedItem(), true);
}

void PrefsDevicesController::headsetInputChanged(platform::Object*) {
    writeChoice(*_headsetIn, "headsetModeLineInChoice");
}
void PrefsDevicesController::headsetOutputChanged(platform::Object*) {
    writeChoice(*_headsetOut, "headsetModeLineOutChoice");
}
void PrefsDevicesController::speakerInputChanged(platform::Object*) {
    writeChoice(*_speakerIn, "speakerModeLineInChoice");
}
void PrefsDevicesController::speakerOutputChanged(platform::Object*) {
    writeChoice(*_speakerOut, "speakerModeLineOutChoice");
}
void PrefsDevicesController::ringerOutputChanged(platform::Object*) {
    writeChoice(*_ringer, "phoneRingLineOutChoice");
}
void PrefsDevicesController::cameraChanged(platform::Object*) {
    writeChoice(*_camera, "cameraChoice");
}

// The slider's integer value, 0 to 100, becomes the stored ringVolume.
void PrefsDevicesController::ringerVolumeChanged(platform::Object*) {
    if (auto leaf = setting("devices", "ringVolume"))
        leaf->setLongSetting(_ringerVolume->intValue(), true);
}

void PrefsDevicesController::zeroTouchChanged(platform::Object*) {
    if (auto leaf = setting("devices", "zeroTouchConfig"))
        leaf->setBoolSetting(_zeroTouch->state() == platform::OnState, true);
}

void PrefsDevicesController::cameraResolutionChanged(platform::Object*) {
    // With nothing selected the index is -1, so 352 by 288 is stored. Width and height are written
    // as two separate settings, each checked on its own.
    const CaptureSize size = captureSizeForIndex(_cameraResolution->indexOfSelectedItem());
    if (auto width = setting("media", "videoCaptureWidth"))
        width->setLongSetting(size.width, true);
    if (auto height = setting("media", "videoCaptureHeight"))
        height->setLongSetting(size.height, true);
}

// Writes the same value to every listed media key, skipping any key for which setting() returns
// nothing.
void PrefsDevicesController::writeEach(std::initializer_list<const char*> mediaKeys, bool on) {
    for (const char* key : mediaKeys)
        if (auto leaf = setting("media", key))
            leaf->setBoolSetting(on, true);
}

// Picks the branch by the sender's identity, so one check box can drive two or three keys; a
// sender that matches none writes nothing.
void PrefsDevicesController::settingChanged(platform::Object* sender) {
    if (sender == _reduceEcho.get())
        writeEach({"headsetReduceEcho", "speakerReduceEcho"},
                  _reduceEcho->state() == platform::OnState);
    else if (sender == _reduceBackgroundNoise.get())
        writeEach({"headsetReduceNoise", "speakerReduceNoise"},
                  _reduceBackgroundNoise->state() == platform::OnState);
    else if (sender == _enableAutoGainControl.get())
        writeEach({"enableAutoGainControl", "headsetEnableAutoGainControl",
                   "speakerEnableAutoGainControl"},
                  _enableAutoGainControl->state() == platform::OnState);
}

// Forwards with the noise check box as the sender, so settingChanged takes that branch whatever
// object sent the action.
void PrefsDevicesController::headsetReduceNoiseChanged(platform::Object*) {
    settingChanged(_reduceBackgroundNoise.get());
}

// Forwards with the gain check box as the sender, for the same reason.
void PrefsDevicesController::autoGainChanged(platform::Object*) {
    settingChanged(_enableAutoGainControl.get());
}

void PrefsDevicesController::setupDeskPhone(platform::Object*) {
    platform::Window* parent = _view ? _view->window() : nullptr;
    auto uri = setting("devices", "deskphoneSubscriptionUri");
    // Opens only when the pane is in a window, a phone service provides the address setting, and
    // no other sheet is attached to that window.
    if (!parent || !uri || parent->attachedSheet())
        return;
    // The field starts from the stored address on each open, so text left from a cancelled edit is
    // discarded.
    _deskPhoneUriTextField->setStringValue(uri->stringSetting());
    // Registered before the sheet begins and deregistered in deskPhoneSetupSheetDidEnd, so the
    // tracker knows of it for the whole time it is up.
    SheetsTracker::sharedController().registerSheet(_deskPhoneSetupSheet, this);
    // The completion callback receives the code given to endSheet: 1 from OK and -1 from Cancel.
    platform::WindowServer::shared().beginSheet(
        *_deskPhoneSetupSheet, *parent, [this](int code) { deskPhoneSetupSheetDidEnd(code); });
    _deskPhoneSetupSheet->makeFirstResponder(_deskPhoneUriTextField.get());
}

void PrefsDevicesController::deskPhoneSetupOK(platform::Object*) {
    platform::WindowServer::shared().endSheet(*_deskPhoneSetupSheet, 1);
}

void PrefsDevicesController::deskPhoneSetupsCancel(platform::Object*) {
    platform::WindowServer::shared().endSheet(*_deskPhoneSetupSheet, -1);
}

void PrefsDevicesController::deskPhoneSetupSheetDidEnd(int returnCode) {
    SheetsTracker::sharedController().deRegisterSheet(_deskPhoneSetupSheet.get(), this);
    // Ordered out rather than released, as buildDeskPhoneSheet keeps the panel for reuse.
    _deskPhoneSetupSheet->orderOut(nullptr);
    // Only a positive code, which comes from OK, saves. The service is checked again because
    // viewDidHide may have cleared it.
    if (returnCode > 0 && _phoneService) {
        const std::string text = _deskPhoneUriTextField->stringValue();
        // Committed at once: the window's commit at close does not run when the program quits
        // with it open.
        setting("devices", "deskphoneSubscriptionUri")->setStringSetting(text, true);
        // An empty address also turns desk-phone use off in the conversation service.
        if (text.empty())
            _phoneService->getConversationService()->setUseDeskphone(false);
    }
    // Runs after both OK and Cancel.
    hub::updateToolbar();
}

// Hands the sender and the "Devices" section name to the troubleshooting pane.
void PrefsDevicesController::openDeviceTroubleshooting(platform::Object* sender) {
    hub::showTroubleshootingPane(sender, "Devices");
}

// Engine delegate callback: refills all three groups from the new lists. Unlike viewWillShow, it
// does not store a first item for a pop-up left without a selection.
void PrefsDevicesController::mediaDevicesChanged() {
    setupHeadsetMode();
    setupSpeakerMode();
    setupOtherDevices();
}

const ActionTable<PrefsDevicesController>& PrefsDevicesController::actions() {
    // Built once on first use; each key is an action name with its colon, as actionName produces.
    static const ActionTable<PrefsDevicesController> table{
        {"headsetInputChanged:", &PrefsDevicesController::headsetInputChanged},
        {"headsetOutputChanged:", &PrefsDevicesController::headsetOutputChanged},
        {"speakerInputChanged:", &PrefsDevicesController::speakerInputChanged},
        {"speakerOutputChanged:", &PrefsDevicesController::speakerOutputChanged},
        {"ringerOutputChanged:", &PrefsDevicesController::ringerOutputChanged},
        {"ringerVolumeChanged:", &PrefsDevicesController::ringerVolumeChanged},
        {"cameraChanged:", &PrefsDevicesController::cameraChanged},
        {"cameraResolutionChanged:", &PrefsDevicesController::cameraResolutionChanged},
        {"zeroTouchChanged:", &PrefsDevicesController::zeroTouchChanged},
        {"settingChanged:", &PrefsDevicesController::settingChanged},
        {"headsetReduceNoiseChanged:", &PrefsDevicesController::headsetReduceNoiseChanged},
        {"autoGainChanged:", &PrefsDevicesController::autoGainChanged},
        {"setupDeskPhone:", &PrefsDevicesController::setupDeskPhone},
        {"deskPhoneSetupOK:", &PrefsDevicesController::deskPhoneSetupOK},
        {"deskPhoneSetupsCancel:", &PrefsDevicesController::deskPhoneSetupsCancel},
        {"openDeviceTroubleshooting:", &PrefsDevicesController::openDeviceTroubleshooting},
    };
    return table;
}
