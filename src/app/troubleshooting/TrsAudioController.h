#pragma once

#include "app/troubleshooting/TrsStatisticsPane.h"

// The "Audio" pane of the troubleshooting window: the statistics pane with verdicts on the
// internet connection, the registration, sending and receiving audio and its quality, and the
// last call's audio figures, redrawn from the engine every second while the pane is in view.
class TrsAudioController : public TrsStatisticsPane {
public:
    static constexpr double refreshInterval = 1.0;

    TrsAudioController();

    const trs_pane::Verdict& sendReceive() const { return sendReceiveVerdict(); }
    const trs_pane::Verdict& quality() const { return qualityVerdict(); }
    platform::TextField* localAudioCodec() const { return figure(0); }
    platform::TextField* remoteAudioCodec() const { return figure(1); }
    platform::TextField* incomingBandwidth() const { return figure(2); }
    platform::TextField* outgoingBandwidth() const { return figure(3); }
    platform::TextField* receivedMOS() const { return figure(4); }
    platform::TextField* audioLayerLatency() const { return figure(5); }
    platform::TextField* networkLayerLatency() const { return figure(6); }
    platform::TextField* audioReceived() const { return figure(7); }
    platform::TextField* audioLost() const { return figure(8); }
    platform::TextField* audioDropped() const { return figure(9); }
};
