/*
 * Runs a preferences pane for call automation: auto answer, third-party video, the DTMF method,
 * the no-media timer, silence suppression and DTMF playback. `view()` builds four stacked boxes
 * once. `viewWillShow` points the controls at `settingChanged` and calls `setup`, which makes new
 * `SettingBindings` tying most controls to setting paths, then runs `layOut`. `layOut` hides the
 * boxes and controls whose features are off and shortens the pane by the height removed.
 * `settingChanged` does only the work the bindings don't: enabling the seconds field and splitting
 * the DTMF choice into three flags. `viewDidHide` drops the bindings.
 */
#include "app/preferences/PrefsCallAutomationController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/preferences/PrefsPaneKit.h"
#include "engine/SettingBlock.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"

using Kind = SettingBindings::Kind;
using prefs_pane::leaf;

namespace {

// Every box is inset by kMargin from the pane's sides and from its neighbours.
constexpr double kWidth = 520, kHeight = 520, kMargin = 10;
constexpr std::string_view kChanged = "settingChanged:";

// Controls in a box keep their distance to its top when the box gets shorter.
template <class V>
std::shared_ptr<V> inBox(platform::Box& box, std::shared_ptr<V> view) {
    view->setAutoresizingMask(platform::ViewMinYMargin);
    box.contentView()->addSubview(view);
    return view;
}

// Y grows upward, so the content height is the y of the content's top edge, where rows start.
double contentTop(const platform::Box& box) {
    return box.contentView()->frame().height();
}

} // namespace

PrefsCallAutomationController::PrefsCallAutomationController() = default;
PrefsCallAutomationController::~PrefsCallAutomationController() = default;

// Built once and kept. `layOut` later moves and hides the parts.
std::shared_ptr<platform::View> PrefsCallAutomationController::view() {
    if (!_view)
        buildView();
    return _view;
}

void PrefsCallAutomationController::buildView() {
    using namespace prefs_pane;
    _view = paneView(kWidth, kHeight);
    const double boxWidth = kWidth - 2 * kMargin;
    double top = kHeight - kMargin;
    // Boxes are laid top-down from y 510. Auto Answer gets y 400 and height 110, Third Party y
    // 310, DTMF y 80 and Playback y 20, each gap 10.
    auto nextBox = [&](const char* key, const char* english, double height) {
        auto made = box(QXLS(key, english), platform::Rect(kMargin, top - height, boxWidth, height));
        top -= height + kMargin;
        // Only the width follows the pane. `layOut` places the boxes vertically itself.
        made->setAutoresizingMask(platform::ViewWidthSizable);
        _view->addSubview(made);
        return made;
    };
    _autoAnswerBox = nextBox("msg.preferences.calls.autoAnswer", "Auto Answer", 110);
    _thirdPartyBox = nextBox("msg.preferences.calls.thirdParty", "Third Party Call Control", 80);
    _dtmfBox = nextBox("msg.preferences.calls.dtmf", "DTMF and Other Call Settings", 220);
    _otherBox = nextBox("msg.preferences.calls.other", "Playback", 50);

    double y = contentTop(*_autoAnswerBox) - 26;
    inBox(*_autoAnswerBox, label(QXLS("msg.preferences.calls.answerAfter", "Answer calls after:"),
                                 platform::Rect(8, y + 2, 160, 20)));
    // Each item's tag is its number of seconds, with 0 for Immediately.
    _autoAnswerWaitTimePopup = inBox(
        *_autoAnswerBox,
        popUp(platform::Rect(172, y, 180, 24),
              {{QXLS("msg.preferences.calls.immediately", "Immediately"), 0},
               {QXLS("msg.preferences.calls.seconds3", "3 seconds"), 3},
               {QXLS("msg.preferences.calls.seconds5", "5 seconds"), 5},
               {QXLS("msg.preferences.calls.seconds10", "10 seconds"), 10},
               {QXLS("msg.preferences.calls.seconds20", "20 seconds"), 20}}));
    _autoAnswerWithVideoMatrix = inBox(
        *_autoAnswerBox,
        radioMatrix(platform::Rect(172, y - 48, 300, 42),
                    {{QXLS("msg.preferences.calls.answerAudio", "Answer with audio only"), 0},
                     {QXLS("msg.preferences.calls.answerVideo", "Answer with video"), 1}}));

    y = contentTop(*_thirdPartyBox) - 24;
    _autoAnswerThirdPartyLabel = inBox(
        *_thirdPartyBox, label(QXLS("msg.preferences.calls.thirdPartyVideo", "Calls placed for me:"),
                               platform::Rect(8, y, 160, 20)));
    _autoAnswerThirdPartyMatrix = inBox(
        *_thirdPartyBox,
        radioMatrix(platform::Rect(172, y - 22, 300, 42),
                    {{QXLS("msg.preferences.calls.thirdPartyAudio", "Start with audio only"), 0},
                     {QXLS("msg.preferences.calls.thirdPartyVideoOn", "Allow video"), 1}}));

    y = contentTop(*_dtmfBox) - 24;
    _dtmfLabel = inBox(*_dtmfBox, label(QXLS("msg.preferences.calls.dtmfMethod", "Send DTMF:"),
                                        platform::Rect(8, y, 160, 20)));
    // Tags 0 to 4 are the values that `dtmfTag` and `dtmfFlags` convert to and from the three DTMF
    // flags.
    _dtmfMatrix = inBox(
        *_dtmfBox,
        radioMatrix(platform::Rect(172, y - 88, 300, 108),
                    {{QXLS("msg.preferences.calls.dtmfRfc", "Out of band (RFC 2833)"), 0},
                     {QXLS("msg.preferences.calls.dtmfInfo", "SIP INFO"), 1},
                     {QXLS("msg.preferences.calls.dtmfInBand", "In band"), 2},
                     {QXLS("msg.preferences.calls.dtmfRfcInfo", "Out of band and SIP INFO"), 3},
                     {QXLS("msg.preferences.calls.dtmfInBandInfo", "In band and SIP INFO"), 4}}));
    y -= 116;
    _enableRTPTimerButton = inBox(
        *_dtmfBox, checkBox(QXLS("msg.preferences.calls.rtpTimer", "End calls without media after"),
                            platform::Rect(8, y, 230, 20)));
    // An empty, zero-width label that `layOut` shows and hides together with the other timer
    // controls.
    _rtpTimeLabel = inBox(*_dtmfBox, label({}, platform::Rect(238, y, 0, 20)));
    _enableRTPTimerTextField =
        inBox(*_dtmfBox, std::make_shared<platform::TextField>(platform::Rect(242, y - 1, 70, 22)));
    // The field also sends its action when editing ends, which `commitEditing` uses to save a
    // typed value.
    _enableRTPTimerTextField->setSendsActionOnEndEditing(true);
    _rtpSecondLabel = inBox(*_dtmfBox, label(QXLS("msg.preferences.calls.seconds", "seconds"),
                                             platform::Rect(318, y, 80, 20)));
    y -= 28;
    _preserveBandwidthButton = inBox(
        *_dtmfBox, checkBox(QXLS("msg.preferences.calls.preserveBandwidth",
                                 "Preserve bandwidth (silence suppression)"),
                            platform::Rect(8, y, 400, 20)));

    _playDTMFButton = inBox(
        *_otherBox, checkBox(QXLS("msg.preferences.calls.playDtmf", "Play DTMF tones to me"),
                             platform::Rect(8, contentTop(*_otherBox) - 24, 400, 20)));
}

void PrefsCallAutomationController::viewWillShow(QXPrefWindowController&) {
    // The controls must exist before they are wired below.
    view();
    // The controls' own action runs after their value is written.
    for (platform::Control* control :
         {static_cast<platform::Control*>(_autoAnswerWaitTimePopup.get()),
          static_cast<platform::Control*>(_preserveBandwidthButton.get()),
          static_cast<platform::Control*>(_enableRTPTimerButton.get()),
          static_cast<platform::Control*>(_enableRTPTimerTextField.get()),
          static_cast<platform::Control*>(_playDTMFButton.get())}) {
        control->setTarget(this);
        control->setAction(std::string(kChanged));
    }
    for (platform::Matrix* matrix : {_autoAnswerWithVideoMatrix.get(),
                                     _autoAnswerThirdPartyMatrix.get(), _dtmfMatrix.get()}) {
        matrix->setTarget(this);
        matrix->setAction(std::string(kChanged));
    }
    setup();
}

void PrefsCallAutomationController::viewDidHide(QXPrefWindowController&) {
    // Releases the bindings built by the last `setup`.
    _bindings.reset();
}

// Out of band wins over in band, and SIP INFO picks the combined variant. So (true, true, false)
// gives 0, and none set or only SIP INFO gives 1.
long PrefsCallAutomationController::dtmfTag(bool outOfBand, bool inBand, bool sipInfo) {
    if (outOfBand)
        return sipInfo ? 3 : 0;
    if (inBand)
        return sipInfo ? 4 : 2;
    return 1;
}

// The inverse of `dtmfTag` for tags 0 to 4. Any other tag clears all three flags.
PrefsCallAutomationController::DtmfFlags PrefsCallAutomationController::dtmfFlags(long tag) {
    switch (tag) {
    case 0:
        return {true, false, false};
    case 1:
        return {false, false, true};
    case 2:
        return {false, true, false};
    case 3:
        return {true, false, true};
    case 4:
        return {false, true, true};
    default:
        return {false, false, false};
    }
}

void PrefsCallAutomationController::setup() {
    // The leaves of the moment: the pane keeps none between showings.
    _bindings = std::make_unique<SettingBindings>(true);
    // Each row ties a control to a setting path with the kind of value it shows.
    prefs_pane::bindRows(*_bindings,
                         {{_autoAnswerWaitTimePopup, Kind::popUpTag, "callAutomation/autoAnswerWaitTime"},
                          {_autoAnswerWithVideoMatrix, Kind::matrixBool, "callAutomation/autoAnswerWithVideo"},
                          {_autoAnswerThirdPartyMatrix, Kind::matrixBool, "callAutomation/thirdPartyAllowVideo"},
                          {_preserveBandwidthButton, Kind::check, "media/preserveBandwidth"},
                          {_enableRTPTimerButton, Kind::check, "advanced/enableRTPTimer"},
                          {_enableRTPTimerTextField, Kind::number, "advanced/RTPInactivityTime"},
                          {_playDTMFButton, Kind::check, "dtmfPlayback/playbackToUser"}});
    // Whole seconds in the field, milliseconds in the setting.
    _bindings->setNumberRule(_enableRTPTimerTextField.get(), {0, 99999, 0, 10, 1000});
    // Runs on every showing, after the bindings exist.
    layOut();
}

void PrefsCallAutomationController::layOut() {
    double shrink = 0;
    // Returns the boxes after `from` in top-to-bottom order, including hidden ones.
    auto boxesBelow = [&](platform::Box* from) {
        std::vector<platform::Box*> below;
        bool after = false;
        for (platform::Box* box : {_autoAnswerBox.get(), _thirdPartyBox.get(), _dtmfBox.get(), _otherBox.get()}) {
            if (after)
                below.push_back(box);
            after = after || box == from;
        }
        return below;
    };
    // A box hidden closes its gap: the next box takes its top edge, the others follow.
    auto collapse = [&](platform::Box* box) {
        box->setHidden(true);
        // The pane shrinks by the box's height. The boxes below rise by the gap between the two
        // top edges. With Third Party collapsed first, that gap is 90 (390 − 300), while `shrink`
        // grows by 80.
        shrink += box->frame().height();
        const auto below = boxesBelow(box);
        if (below.empty())
            return;
        const double dy = box->frame().maxY() - below.front()->frame().maxY();
        for (platform::Box* other : below)
            prefs_pane::moveUp(*other, dy);
    };

    // The `isHidden` tests stop a box that an earlier showing already hid from being collapsed
    // again.
    if (!_autoAnswerBox->isHidden() && !featureOn("auto_answer_enabled"))
        collapse(_autoAnswerBox.get());
    if (!_autoAnswerBox->isHidden() && !featureOn("allow_video") &&
        !_autoAnswerWithVideoMatrix->isHidden()) {
        _autoAnswerWithVideoMatrix->setHidden(true);
        const double h = _autoAnswerWithVideoMatrix->frame().height();
        platform::Rect frame = _autoAnswerBox->frame();
        // The box loses the matrix height from its bottom while its top stays put, and the boxes
        // below rise by the same amount.
        _autoAnswerBox->setFrame({frame.minX(), frame.minY() + h, frame.width(), frame.height() - h});
        for (platform::Box* other : boxesBelow(_autoAnswerBox.get()))
            prefs_pane::moveUp(*other, h);
        shrink += h;
    }
    if (!_thirdPartyBox->isHidden() && !featureOn("third_party_call_automation_prefs"))
        collapse(_thirdPartyBox.get());

    // Each group inside the DTMF box is shown or hidden by its own feature.
    const bool bandwidth = featureOn("vad_option_in_network_prefs");
    _preserveBandwidthButton->setHidden(!bandwidth);
    const bool dtmf = featureOn("dtmf_in_advanced_prefs");
    _dtmfLabel->setHidden(!dtmf);
    _dtmfMatrix->setHidden(!dtmf);
    if (dtmf) {
        auto outOfBand = leaf("dtmfStrategy/dtmfOutOfBand");
        auto inBand = leaf("dtmfStrategy/dtmfInBand");
        auto sipInfo = leaf("dtmfStrategy/dtmfSipInfo");
        const long tag = dtmfTag(outOfBand->boolSetting(), inBand->boolSetting(), sipInfo->boolSetting());
        // A store with none of the three becomes SIP INFO.
        if (tag == 1 && !sipInfo->boolSetting())
            sipInfo->setBoolSetting(true, true);
        _dtmfMatrix->selectCellWithTag(tag);
    }
    const bool rtp = featureOn("rtp_inactivity_in_advanced_prefs");
    for (platform::View* view : {static_cast<platform::View*>(_enableRTPTimerButton.get()),
                                 static_cast<platform::View*>(_enableRTPTimerTextField.get()),
                                 static_cast<platform::View*>(_rtpTimeLabel.get()),
                                 static_cast<platform::View*>(_rtpSecondLabel.get())})
        view->setHidden(!rtp);
    if (rtp)
        _enableRTPTimerTextField->setEnabled(leaf("advanced/enableRTPTimer")->boolSetting());
    // The DTMF box collapses when none of its three groups is shown, or when its own feature is
    // off.
    if (!_dtmfBox->isHidden() &&
        (!(bandwidth || dtmf || rtp) || !featureOn("other_call_settings_in_advanced_prefs")))
        collapse(_dtmfBox.get());

    // Only the button is hidden. The Playback box keeps its place and height.
    _playDTMFButton->setHidden(!featureOn("dtmf_user_playback_control_enabled"));

    if (shrink > 0) {
        const platform::Rect frame = _view->frame();
        // The pane keeps its bottom edge and loses height at the top. Moving every box down by the
        // same amount keeps the top margin. For example, after collapsing Auto Answer (shrink
        // 110), Third Party ends with its top at 400 in a pane 410 high.
        _view->setFrame({frame.minX(), frame.minY(), frame.width(), frame.height() - shrink});
        // The boxes keep their places from the top.
        for (platform::Box* box : {_autoAnswerBox.get(), _thirdPartyBox.get(), _dtmfBox.get(), _otherBox.get()})
            prefs_pane::moveUp(*box, -shrink);
    }
}

// Senders not listed here need nothing more than their binding. The timer branch reads the leaf,
// which the binding has already written, rather than the button.
void PrefsCallAutomationController::settingChanged(platform::Object* sender) {
    if (sender == _enableRTPTimerButton.get()) {
        _enableRTPTimerTextField->setEnabled(leaf("advanced/enableRTPTimer")->boolSetting());
    } else if (sender == _dtmfMatrix.get()) {
        // For example, "In band and SIP INFO" (tag 4) writes out of band false, in band true and
        // SIP INFO true.
        const DtmfFlags flags = dtmfFlags(_dtmfMatrix->selectedTag());
        leaf("dtmfStrategy/dtmfOutOfBand")->setBoolSetting(flags.outOfBand, true);
        leaf("dtmfStrategy/dtmfInBand")->setBoolSetting(flags.inBand, true);
        leaf("dtmfStrategy/dtmfSipInfo")->setBoolSetting(flags.sipInfo, true);
    }
}

const ActionTable<PrefsCallAutomationController>& PrefsCallAutomationController::actions() {
    // Built once. Its one key is the selector that `viewWillShow` gives every control.
    static const ActionTable<PrefsCallAutomationController> table{
        {kChanged, &PrefsCallAutomationController::settingChanged},
    };
    return table;
}

void PrefsCallAutomationController::commitEditing() {
    // Clearing the first responder ends editing in the seconds field, so its value is sent before
    // the pane goes.
    if (_view && _view->window())
        _view->window()->makeFirstResponder(nullptr);
}
