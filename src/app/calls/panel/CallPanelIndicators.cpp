/*
 * Keeps a call panel's indicators current: speaker and microphone levels, mute state, recording
 * and encryption. observeLevels subscribes to the default notification center for both level
 * notifications and turns each percentage into a level image. stopObservingLevels, also run by the
 * destructor, removes the observer only if observeLevels ran. The mute buttons of the call row and
 * the hold row are always updated together.
 */
#include "app/calls/panel/CallPanelIndicators.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "support/Notifications.h"
#include "widgets/QXImageButton.h"

#include <algorithm>
#include <initializer_list>
#include <string>

using platform::Rect;

namespace {

std::shared_ptr<platform::Image> levelImage(int level) {
    return platform::Image::imageNamed("SpeakerOutputLevel" + std::to_string(level));
}

// The microphone with its level as a green dot in a grey ring at the image's top left.
std::shared_ptr<platform::Image> micWithLevel(int level) {
    auto mic = platform::Image::imageNamed("mic");
    if (!mic)
        return nullptr;
    const auto size = mic->size();
    auto image = std::make_shared<platform::Image>(size);
    image->lockFocus();
    mic->drawAtPoint({0, 0}, {}, platform::CompositingOperation::Copy, 1.0);
    // A 10×10 square at the image's top left, which holds both the grey ring and the green dot.
    const Rect square(0, size.height - 10, 10, 10);
    auto ring = platform::BezierPath::bezierPathWithOvalInRect(square);
    platform::Color(0.5, 0.5, 0.5, 1).setFill();
    platform::Color(0.5, 0.5, 0.5, 1).setStroke();
    ring.fill();
    ring.stroke();
    // The level is clamped to 0..100 before it sizes the dot.
    const double d = CallPanelIndicators::micIndicatorDiameter(std::clamp(level, 0, 100));
    auto dot = platform::BezierPath::bezierPathWithOvalInRect(
        Rect(5 - d / 2, size.height - 5 - d / 2, d, d));
    platform::Color(0.1, 0.75, 0.2, 1).setFill();
    platform::Color(0.1, 0.75, 0.2, 1).setStroke();
    dot.fill();
    dot.stroke();
    image->unlockFocus();
    return image;
}

} // namespace

CallPanelIndicators::~CallPanelIndicators() {
    stopObservingLevels();
}

void CallPanelIndicators::observeLevels() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, UpdateSpeakerOutputLevelNotification, nullptr,
                       [this](const platform::Notification& n) {
                           setSpeakerLevelPercentage(n.userInfo[EntryPercent].intValue());
                       });
    center.addObserver(this, UpdateMicOutputLevelNotification, nullptr,
                       [this](const platform::Notification& n) {
                           setMicLevelPercentage(n.userInfo[EntryPercent].intValue());
                       });
    _observing = true;
}

void CallPanelIndicators::stopObservingLevels() {
    if (!_observing)
        return;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    _observing = false;
}

void CallPanelIndicators::setSpeakerLevelPercentage(int percent) {
    // Percent is clamped, then divided by 8 in integers, giving levels 0 to 12: 55 gives 6, so the
    // image is "SpeakerOutputLevel6".
    _speakerLevel = std::clamp(percent, 0, 100) / 8;
    if (_o.speakerIndicator)
        _o.speakerIndicator->setImage(levelImage(_speakerLevel));
}

void CallPanelIndicators::setMicLevelPercentage(int percent) {
    // The microphone indicator uses the same level image set as the speaker.
    _micLevel = std::clamp(percent, 0, 100) / 8;
    if (_o.micIndicator)
        _o.micIndicator->setImage(levelImage(_micLevel));
}

void CallPanelIndicators::showMicMuted(bool muted) {
    for (const auto& button : {_o.muteMic, _o.muteOnHold, _o.mute})
        if (button)
            button->setState(muted ? 1 : 0);
    // Unmuting always shows level 0 until a new mic level arrives.
    showMicLevel(muted, 0);
}

void CallPanelIndicators::showMicLevel(bool muted, int level) {
    _micShownMuted = muted;
    // One image object is built and given to all three mute buttons.
    const auto image = muted ? platform::Image::imageNamed("mute_mic") : micWithLevel(level);
    for (const auto& button : {_o.muteMic, _o.muteOnHold, _o.mute})
        if (button)
            button->setImage(image);
}

void CallPanelIndicators::showRecording(bool recording) {
    for (const auto& indicator : {_o.recordingProgress, _o.recordingProgressOnHold})
        if (indicator) {
            indicator->setHidden(!recording);
            // Both rows' spinners animate only while recording; when it stops they are hidden and
            // their animation halted.
            recording ? indicator->startAnimation(nullptr) : indicator->stopAnimation(nullptr);
        }
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _o.recordingLabel, _o.recordingLabelOnHold, _o.recordingStop, _o.recordingStopOnHold})
        if (view)
            view->setHidden(!recording);
}

void CallPanelIndicators::showSecure(bool secure) {
    if (_o.encryptedIndicator)
        _o.encryptedIndicator->setHidden(!secure);
}
