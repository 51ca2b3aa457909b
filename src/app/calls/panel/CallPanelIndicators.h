#pragma once

#include "app/calls/panel/CallPanelOutlets.h"

// A call panel's indicators: the speaker and microphone level meters (from the level
// notifications while observing), the microphone's mute or level on the Mute buttons, the
// recording marks and the lock of a secure call.
class CallPanelIndicators {
public:
    explicit CallPanelIndicators(ConversationViewOutlets& outlets) : _o(outlets) {}
    ~CallPanelIndicators();
    CallPanelIndicators(const CallPanelIndicators&) = delete;
    CallPanelIndicators& operator=(const CallPanelIndicators&) = delete;

    // The meters follow the level notifications until stopObservingLevels().
    void observeLevels();
    void stopObservingLevels();

    // The meters show image "SpeakerOutputLevel<n>", n = percent / 8; -1 before any.
    void setSpeakerLevelPercentage(int percent);
    void setMicLevelPercentage(int percent);
    int speakerLevelImage() const { return _speakerLevel; }
    int micLevelImage() const { return _micLevel; }

    // The Mute buttons (the call row's, the hold view's and the hold row's) pressed when muted,
    // with the microphone's image at no level.
    void showMicMuted(bool muted);
    // The Mute buttons' image: muted, or the microphone with a dot of the level.
    void showMicLevel(bool muted, int level);
    bool micShownMuted() const { return _micShownMuted; }
    // The diameter of the mic level dot drawn at the level.
    static int micIndicatorDiameter(int level) { return (level + 9) / 10; }

    void showRecording(bool recording);
    void showSecure(bool secure);

private:
    ConversationViewOutlets& _o;
    bool _observing = false;
    bool _micShownMuted = false;
    int _speakerLevel = -1;
    int _micLevel = -1;
};
