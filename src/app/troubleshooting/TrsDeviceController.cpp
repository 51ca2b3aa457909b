/*
 * Runs the "Devices" troubleshooting pane, which tests the microphone and the speakers in headset
 * or speaker mode. While the pane is shown it holds the current phone service and its diagnostic
 * service and is their delegate; the diagnostic service either listens to the microphone or plays
 * a test chime, never both. Level callbacks mark each test as working, and a one-shot timer marks
 * the microphone test as failed if no working level has arrived by then. setupUI redraws captions,
 * verdict texts, indicator images and advice from these states. viewWillShow sets all this up and
 * viewDidHide undoes it, including a speaker mode switched from this pane.
 */
#include "app/troubleshooting/TrsDeviceController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Indicators.h"
#include "app/base/SettingPath.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "engine/AudioDeviceTest.h"
#include "engine/SettingLists.h"
#include "engine/StartupService.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Slider.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "support/Localization.h"

#include <algorithm>
#include <cctype>

namespace {

// The pane's fixed size. Frames below count y upward, so the caption at 310 is near the top and
// the advice at 14 near the bottom.
constexpr double kWidth = 520, kHeight = 350;

constexpr std::string_view kPlaySound = "playSound:";
constexpr std::string_view kNoSound = "noSound:";
constexpr std::string_view kSwitchMode = "switchMode:";
constexpr std::string_view kVolumeChanged = "volumeChanged:";
constexpr std::string_view kDeviceSelectionChanged = "deviceSelectionChanged:";
constexpr std::string_view kGoToDiagnostics = "goToDiagnostics:";

// Compares a lowercased copy, so "Mic (Default)" and "MIC (DEFAULT" both match and are left out of
// the pop-up.
bool containsDefaultMark(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("(default") != std::string::npos;
}

std::shared_ptr<platform::TextField> label(const std::string& text, const platform::Rect& frame) {
    return platform::TextField::labelWithString(text, frame);
}

// A label of several lines, for the advice the pane shows when a test fails.
std::shared_ptr<platform::TextField> advice(const std::string& text, const platform::Rect& frame) {
    auto field = platform::TextField::labelWithString(text, frame,
                                                      platform::Font::systemFontOfSize(11));
    // Wrapping lets the advice text run over the two lines its 32-high frame allows.
    field->cell()->setWraps(true);
    return field;
}

std::shared_ptr<platform::Button> button(const std::string& title, const platform::Rect& frame) {
    // Made with no target or action; buildView sets both afterwards.
    return platform::Button::buttonWithTitle(title, nullptr, {}, frame);
}

// Names of the indicator images that setupUI looks up with Image::imageNamed.
constexpr std::string_view kGood = "AccountConnection_Good";
constexpr std::string_view kFailed = "AccountConnection_Failed";
constexpr std::string_view kInProgress = "AccountConnection_InProgress";

// One test's result: its text, its indicator's image and whether its advice shows.
void showResult(platform::TextField& suggestions, bool suggest, std::string& imageName,
                std::string_view image, platform::TextField& text, std::string message) {
    suggestions.setHidden(!suggest);
    imageName = image;
    text.setStringValue(std::move(message));
}

} // namespace

TrsDeviceController::TrsDeviceController() = default;

// The timer is invalidated so its callback, which captures this, cannot fire after destruction;
// the controller also unhooks itself from whichever services it still holds.
TrsDeviceController::~TrsDeviceController() {
    if (_evaluationTimer)
        _evaluationTimer->invalidate();
    if (_diagnosticService)
        _diagnosticService->removeDelegate(this);
    if (_phoneService)
        _phoneService->removeDelegate(this);
}

std::shared_ptr<platform::View> TrsDeviceController::view() {
    if (!_view)
        buildView();
    return _view;
}

void TrsDeviceController::buildView() {
    _view = platform::make<platform::View>(platform::Rect(0, 0, kWidth, kHeight));
    _view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    // add returns its argument with its own type, so each widget is added and stored in a single
    // step.
    auto add = [this](const auto& view) {
        _view->addSubview(view);
        return view;
    };

    _setupCaption = add(platform::TextField::labelWithString(
        {}, platform::Rect(20, 310, 260, 22), platform::Font::boldSystemFontOfSize(14)));
    _switchButton = add(button({}, platform::Rect(290, 306, 210, 28)));

    add(label(QXLS("msg.diagnostics.devices.microphone", "Microphone:"),
              platform::Rect(20, 268, 100, 20)));
    _micDevices = add(std::make_shared<platform::PopUpButton>(platform::Rect(130, 264, 370, 26)));
    _micLevel = add(std::make_shared<LevelIndicator>(platform::Rect(130, 242, 370, 12)));
    // The microphone meter runs from 0 to 100, matching the raw level; the speaker meter uses
    // kSpeakerMeterMaximum instead.
    _micLevel->setMaxValue(100);
    _micIndicator = add(std::make_shared<platform::ImageView>(platform::Rect(20, 210, 20, 20)));
    _micText = add(label({}, platform::Rect(46, 210, 454, 20)));
    _micSuggestions = add(advice(
        QXLS("msg.diagnostics.devices.mic_suggestions",
             "check that the microphone is plugged in, switched on and not muted, that it is "
             "the one chosen above, then speak again."),
        platform::Rect(46, 176, 454, 32)));

    add(label(QXLS("msg.diagnostics.devices.speaker", "Speakers:"),
              platform::Rect(20, 142, 100, 20)));
    _speakerDevices =
        add(std::make_shared<platform::PopUpButton>(platform::Rect(130, 138, 370, 26)));
    _speakerLevel = add(std::make_shared<LevelIndicator>(platform::Rect(130, 116, 250, 12)));
    _speakerLevel->setMaxValue(kSpeakerMeterMaximum);
    add(label(QXLS("msg.diagnostics.devices.volume", "Volume:"),
              platform::Rect(20, 88, 100, 20)));
    _volume = add(std::make_shared<platform::Slider>(platform::Rect(130, 88, 250, 20)));
    // The chime follows the slider while it is dragged.
    _volume->setContinuous(true);
    _playButton = add(button({}, platform::Rect(390, 106, 110, 28)));
    _noSoundButton = add(button(QXLS("msg.diagnostics.devices.hear_nothing", "I Hear Nothing"),
                                platform::Rect(390, 76, 110, 28)));
    _speakerIndicator =
        add(std::make_shared<platform::ImageView>(platform::Rect(20, 50, 20, 20)));
    _speakerText = add(label({}, platform::Rect(46, 50, 454, 20)));
    _speakerSuggestions = add(advice(
        QXLS("msg.diagnostics.devices.speaker_suggestions",
             "the speakers or headset are plugged in and switched on, the volume is up, and "
             "they are the ones chosen above."),
        platform::Rect(46, 14, 330, 32)));
    _diagnosticLinkButton =
        add(button(QXLS("msg.diagnostics.devices.diagnostics_link", "Diagnostics..."),
                   platform::Rect(390, 16, 110, 28)));

    // These widgets widen with the pane; the buttons in the next loop keep their distance from the
    // right edge.
    for (platform::View* wide : std::initializer_list<platform::View*>{
             _micDevices.get(), _micLevel.get(), _micText.get(), _micSuggestions.get(),
             _speakerDevices.get(), _speakerText.get()})
        wide->setAutoresizingMask(platform::ViewWidthSizable);
    for (platform::View* right : std::initializer_list<platform::View*>{
             _switchButton.get(), _playButton.get(), _noSoundButton.get(),
             _diagnosticLinkButton.get()})
        right->setAutoresizingMask(platform::ViewMinXMargin);

    // Both pop-ups send the same action, and deviceSelectionChanged tells them apart by sender.
    for (const auto& [control, action] :
         {std::pair{std::static_pointer_cast<platform::Control>(_playButton), kPlaySound},
          std::pair{std::static_pointer_cast<platform::Control>(_noSoundButton), kNoSound},
          std::pair{std::static_pointer_cast<platform::Control>(_switchButton), kSwitchMode},
          std::pair{std::static_pointer_cast<platform::Control>(_volume), kVolumeChanged},
          std::pair{std::static_pointer_cast<platform::Control>(_micDevices),
                    kDeviceSelectionChanged},
          std::pair{std::static_pointer_cast<platform::Control>(_speakerDevices),
                    kDeviceSelectionChanged},
          std::pair{std::static_pointer_cast<platform::Control>(_diagnosticLinkButton),
                    kGoToDiagnostics}}) {
        control->setTarget(this);
        control->setAction(std::string(action));
    }
}

std::shared_ptr<SettingBlock> TrsDeviceController::devicesBlock() const {
    // Null without a phone service, and every caller checks for that.
    if (!_phoneService)
        return nullptr;
    return SettingBranch::preferences("devices").make(_phoneService->getPreferenceSettings());
}

bool TrsDeviceController::evaluationPending() const {
    // True from resetTest until the timer fires, is invalidated or is dropped.
    return _evaluationTimer && _evaluationTimer->isValid();
}

void TrsDeviceController::viewWillShow(QXPrefWindowController&) {
    view();
    _phoneService = currentPhone();
    // Without a current phone the pane stays as built, and the actions and callbacks that need the
    // service do nothing.
    if (!_phoneService)
        return;
    // The machine's devices are listed before the lists are read.
    _phoneService->followMediaDevices();
    _diagnosticService = _phoneService->getDiagnosticService();
    _phoneService->setDelegate(this);
    if (_diagnosticService) {
        _diagnosticService->setDelegate(this);
        // The microphone test starts at once; playSound later switches between it and the chime.
        _diagnosticService->startTestMicrophone();
    }
    _phoneService->enableReportingAudioDeviceLevels(true);
    // Flags from an earlier showing are cleared, so a chime stopped when the pane hid is not taken
    // as still playing.
    _playing = false;
    _showingNoSoundSug = false;
    _volume->setMinValue(0.0);
    _volume->setMaxValue(100.0);
    // The slider runs from 0 to 100 and starts at the service's current volume.
    _volume->setDoubleValue(_phoneService->speakerVolume());
    _micLevel->setDoubleValue(0);
    _speakerLevel->setDoubleValue(0);
    populateDeviceLists();
    _diagnosticLinkButton->setHidden(!featureOn("advanced_logging"));
    // Puts both tests back to evaluating and starts the evaluation timer.
    resetTest();
}

void TrsDeviceController::viewDidHide(QXPrefWindowController&) {
    // The timer goes first, so no verdict can land after the pane has hidden.
    if (_evaluationTimer) {
        _evaluationTimer->invalidate();
        _evaluationTimer = nullptr;
    }
    if (!_phoneService)
        return;
    // Only a mode switched in this pane is switched back, and only once.
    if (_phoneService->speakerEnabled() && _turnOffSpeakerPhone)
        _phoneService->enableSpeaker(false);
    _turnOffSpeakerPhone = false;
    // Both the microphone test and the chime are stopped, whichever one was running.
    if (_diagnosticService) {
        _diagnosticService->stopTestMicrophone();
        _diagnosticService->stopTestSound();
        _diagnosticService->removeDelegate(this);
        _diagnosticService = nullptr;
    }
    _playing = false;
    _phoneService->enableReportingAudioDeviceLevels(false);
    _phoneService->removeDelegate(this);
    _phoneService = nullptr;
}

bool TrsDeviceController::fillPopUp(platform::PopUpButton& popUp, const char* listKey,
                                    const char* choiceKey) {
    // The pop-up is emptied first, so with no settings block it is left empty and the method
    // returns false.
    popUp.removeAllItems();
    auto block = devicesBlock();
    if (!block)
        return false;
    const auto names = stringListSetting(*block->sub(listKey));
    for (const auto& name : names)
        if (!containsDefaultMark(name))
            popUp.addItemWithTitle(name);
    // The stored choice is selected by title among the names kept.
    popUp.selectItemWithTitle(block->sub(choiceKey)->stringSetting());
    // Reports whether the stored list had any name at all, default-marked names included, even
    // though those are not shown.
    return !names.empty();
}

void TrsDeviceController::populateDeviceLists() {
    if (!_phoneService)
        return;
    const bool speaker = _phoneService->speakerEnabled();
    // Speaker mode and headset mode keep separate lists and choices, so the keys follow the
    // current mode.
    _hasInput = fillPopUp(*_micDevices, speaker ? "speakerModeLineInList" : "headsetModeLineInList",
                          speaker ? "speakerModeLineInChoice" : "headsetModeLineInChoice");
    _hasOutput =
        fillPopUp(*_speakerDevices, speaker ? "speakerModeLineOutList" : "headsetModeLineOutList",
                  speaker ? "speakerModeLineOutChoice" : "headsetModeLineOutChoice");
    // The last output gone while the sound plays: nothing can be heard, so it stops.
    if (!_hasOutput && _playing)
        playSound(nullptr);
}

// The microphone test goes back to evaluating, while the speaker test stays working if a chime is
// already playing.
void TrsDeviceController::resetTest() {
    _nothingPlayed = false;
    _micState = 0;
    _speakerState = _playing ? 1 : 0;
    setupUI();
    // One verdict at a time: an earlier timer would fail the new test early.
    if (_evaluationTimer)
        _evaluationTimer->invalidate();
    // A one-shot timer. Its callback clears the pointer before evaluating, so evaluationPending
    // reads false from then on.
    _evaluationTimer = platform::Timer::scheduledTimerWithTimeInterval(
        kEvaluationSeconds, false, [this](platform::Timer&) {
            _evaluationTimer = nullptr;
            evaluateTest();
        });
}

// Only an undecided microphone is failed: a microphone already working stays working. The speaker
// is never failed by the timer.
void TrsDeviceController::evaluateTest() {
    if (_micState == 0)
        _micState = 2;
    setupUI();
}

bool TrsDeviceController::microphoneSimulated() const {
    return _phoneService && _phoneService->deviceTest().microphoneSimulated();
}

bool TrsDeviceController::soundSimulated() const {
    return _phoneService && _phoneService->deviceTest().soundSimulated();
}

void TrsDeviceController::microphoneInputLevelChanged(int level) {
    // Made-up levels of a microphone nobody measures move nothing (the pane said so when the
    // test began).
    if (microphoneSimulated())
        return;
    _micLevel->setDoubleValue(level);
    // A level of kWorkingLevel or more marks the microphone as working, and it stays so until the
    // next reset; lower levels only move the meter.
    if (level >= kWorkingLevel) {
        _micState = 1;
        setupUI();
    }
}

void TrsDeviceController::speakerOutputLevelChanged(int level) {
    // The chime reached no device (it moved there while playing): it stops, and the pane
    // says so.
    if (_playing && soundSimulated()) {
        playSound(nullptr);
        _nothingPlayed = true;
        setupUI();
        return;
    }
    const int volume = _phoneService ? _phoneService->speakerVolume() : 0;
    // Integer arithmetic scales the level by the volume: volume 50 and level 8 give 50 × 8 / 20 =
    // 20.
    _speakerLevel->setDoubleValue(volume * level / 20);
    // Like the microphone, the speaker is marked working at kWorkingLevel and stays so until a
    // reset.
    if (level >= kWorkingLevel) {
        _speakerState = 1;
        setupUI();
    }
}

// Toggles the chime. Internal callers pass a null sender. Starting needs an output device, but
// stopping is always allowed.
void TrsDeviceController::playSound(platform::Object*) {
    if (!_diagnosticService)
        return;
    if (!_playing && !_hasOutput)
        return;
    // Stopping hands the device back to the microphone test and zeroes the speaker meter.
    if (_playing) {
        _playing = false;
        _diagnosticService->stopTestSound();
        _diagnosticService->startTestMicrophone();
        _speakerLevel->setDoubleValue(0);
    } else {
        _playing = true;
        _showingNoSoundSug = false;
        // The microphone test is paused while the chime plays, so its meter is zeroed.
        _diagnosticService->stopTestMicrophone();
        _diagnosticService->playTestSound();
        _micLevel->setDoubleValue(0);
        // No device of the sound server took the chime: nothing plays, and the pane says so
        // instead of a meter that moves for nothing.
        _nothingPlayed = soundSimulated();
        // The attempt is rolled back at once, leaving the microphone test running and only
        // _nothingPlayed set.
        if (_nothingPlayed) {
            _playing = false;
            _diagnosticService->stopTestSound();
            _diagnosticService->startTestMicrophone();
        }
    }
    setupUI();
}

void TrsDeviceController::noSound(platform::Object*) {
    // The advice stays until a new chime starts, since playSound clears this flag.
    _showingNoSoundSug = true;
    setupUI();
}

void TrsDeviceController::switchMode(platform::Object*) {
    if (!_phoneService)
        return;
    // Play is hidden in speaker mode, and setupUI hides it on the same rule.
    if (_phoneService->speakerEnabled()) {
        _phoneService->enableSpeaker(false);
        _playButton->setHidden(false);
    } else {
        _phoneService->enableSpeaker(true);
        _playButton->setHidden(true);
    }
    // Set on any switch, so viewDidHide turns the speaker off if it is still on when the pane
    // hides.
    _turnOffSpeakerPhone = true;
}

void TrsDeviceController::volumeChanged(platform::Object*) {
    // The slider is limited to 0 to 100 in viewWillShow, so the volume written stays within that
    // range.
    if (_phoneService)
        _phoneService->setSpeakerVolume(_volume->intValue());
}

// Only the pop-up the user changed is written: the other may show no selection (its device
// unplugged), and writing that would forget the device the user chose for when it returns.
void TrsDeviceController::deviceSelectionChanged(platform::Object* sender) {
    auto block = devicesBlock();
    if (!block)
        return;
    // _phoneService is non-null here, since devicesBlock returned a block.
    const bool speaker = _phoneService->speakerEnabled();
    for (const auto& [popUp, key] :
         {std::pair{_speakerDevices.get(),
                    speaker ? "speakerModeLineOutChoice" : "headsetModeLineOutChoice"},
          std::pair{_micDevices.get(),
                    speaker ? "speakerModeLineInChoice" : "headsetModeLineInChoice"}})
        if (sender == popUp && popUp->indexOfSelectedItem() >= 0)
            block->sub(key)->setStringSetting(popUp->titleOfSelectedItem(), true);
    // A new device restarts both tests, and the slider is set again from the service.
    resetTest();
    _volume->setDoubleValue(_phoneService->speakerVolume());
}

void TrsDeviceController::goToDiagnostics(platform::Object*) {
    // Brings the shared troubleshooting window to its Diagnostics pane.
    TroubleshootingWindowController::sharedTroubleshootingWindowController()
        .displayViewWithIdentifier("Diagnostics", true);
}

void TrsDeviceController::speakerEnabledChanged(bool) {
    if (!_phoneService)
        return;
    // A chime playing in the old mode is stopped, and the microphone test resumes.
    if (_playing) {
        _playing = false;
        if (_diagnosticService) {
            _diagnosticService->stopTestSound();
            _diagnosticService->startTestMicrophone();
        }
    }
    _volume->setDoubleValue(_phoneService->speakerVolume());
    setupUI();
    // The lists are read again under the new mode's keys before the tests restart.
    populateDeviceLists();
    resetTest();
}

void TrsDeviceController::mediaDevicesChanged() {
    // populateDeviceLists may stop the chime when the last output disappears, so the redraw comes
    // after it.
    populateDeviceLists();
    setupUI();
}

void TrsDeviceController::setupUI() {
    // Without a phone service this counts as headset mode.
    const bool speaker = _phoneService && _phoneService->speakerEnabled();
    _playButton->setTitle(_playing ? QXLS("msg.diagnostics.devices.stop", "Stop")
                                   : QXLS("msg.diagnostics.devices.play", "Play"));
    _playButton->setHidden(speaker);
    if (speaker) {
        _switchButton->setTitle(QXLS("msg.diagnostics.devices.switch_to_headset",
                                     "Switch to \"Headset Setup\""));
        _setupCaption->setStringValue(
            QXLS("msg.diagnostics.devices.setup_speaker", "Speaker Setup"));
    } else {
        _switchButton->setTitle(QXLS("msg.diagnostics.devices.switch_to_speaker",
                                     "Switch to \"Speaker Setup\""));
        _setupCaption->setStringValue(
            QXLS("msg.diagnostics.devices.setup_headset", "Headset Setup"));
    }

    // Each lambda binds one side's widgets, so each branch below names only whether advice shows,
    // the image and the text.
    const auto micResult = [this](bool suggest, std::string_view image, std::string message) {
        showResult(*_micSuggestions, suggest, _micImageName, image, *_micText, std::move(message));
    };
    const auto speakerResult = [this](bool suggest, std::string_view image, std::string message) {
        showResult(*_speakerSuggestions, suggest, _speakerImageName, image, *_speakerText,
                   std::move(message));
    };
    // With no microphone at all, or none the sound server opens, no level can be believed:
    // the pane says what is missing.
    if (!_hasInput)
        micResult(false, kFailed,
                  QXLS("msg.diagnostics.devices.no_input",
                       "No microphone was found. Connect one to test it."));
    else if (microphoneSimulated())
        micResult(false, kFailed,
                  QXLS("msg.diagnostics.devices.no_input_device",
                       "No sound input device: nothing was heard."));
    else if (_micState == 1)
        micResult(false, kGood,
                  QXLS("msg.diagnostics.devices.mic_working", "Your microphone works."));
    else if (_micState == 2)
        micResult(
            true, kFailed,
            QXLS("msg.diagnostics.devices.mic_failed", "Your voice was not detected, please"));
    else
        micResult(false, kInProgress,
                  QXLS("msg.diagnostics.devices.eval_mic",
                       "Evaluating, please speak into the microphone."));
    _micIndicator->setImage(platform::Image::imageNamed(_micImageName));

    // The speaker verdict also goes by priority: no output, then a chime that reached no device,
    // then the user's "I Hear Nothing", then working, otherwise evaluating.
    if (!_hasOutput)
        speakerResult(
            false, kFailed,
            QXLS("msg.diagnostics.devices.no_output",
                 "No sound output was found. Connect speakers or a headset to test them."));
    else if (_nothingPlayed)
        speakerResult(false, kFailed,
                      QXLS("msg.diagnostics.devices.no_output_device",
                           "No sound output device: nothing was played."));
    else if (_showingNoSoundSug)
        speakerResult(
            true, kFailed,
            QXLS("msg.diagnostics.devices.no_sound", "If you can not hear sound, check if"));
    else if (_speakerState == 1)
        speakerResult(false, kGood,
                      QXLS("msg.diagnostics.devices.speaker_working", "Your speakers work."));
    else
        speakerResult(false, kInProgress,
                      speaker ? QXLS("msg.diagnostics.devices.evaluating", "Evaluating...")
                              : QXLS("msg.diagnostics.devices.test_sound",
                                     "Evaluating, please play the test sound."));
    // Play stays enabled while a chime plays even with no output, so the chime can still be
    // stopped.
    _playButton->setEnabled(_hasOutput || _playing);
    _noSoundButton->setEnabled(_hasOutput);
    _speakerIndicator->setImage(platform::Image::imageNamed(_speakerImageName));
}

const ActionTable<TrsDeviceController>& TrsDeviceController::actions() {
    // Maps each action name that buildView sets to its handler; both pop-ups share
    // deviceSelectionChanged.
    static const ActionTable<TrsDeviceController> table{
        {kPlaySound, &TrsDeviceController::playSound},
        {kNoSound, &TrsDeviceController::noSound},
        {kSwitchMode, &TrsDeviceController::switchMode},
        {kVolumeChanged, &TrsDeviceController::volumeChanged},
        {kDeviceSelectionChanged, &TrsDeviceController::deviceSelectionChanged},
        {kGoToDiagnostics, &TrsDeviceController::goToDiagnostics},
    };
    return table;
}
