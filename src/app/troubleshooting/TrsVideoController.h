#pragma once

#include "app/troubleshooting/TrsStatisticsPane.h"

// The "Video" pane of the troubleshooting window: the statistics pane with verdicts on the
// internet connection and the registration, and the last call's video figures, redrawn every
// two seconds while in view.
class TrsVideoController : public TrsStatisticsPane {
public:
    static constexpr double refreshInterval = 2.0;

    TrsVideoController();

    platform::TextField* localVideoCodec() const { return figure(0); }
    platform::TextField* remoteVideoCodec() const { return figure(1); }
    platform::TextField* incomingBandwidth() const { return figure(2); }
    platform::TextField* outgoingBandwidth() const { return figure(3); }
    platform::TextField* videoReceived() const { return figure(4); }
    platform::TextField* videoLost() const { return figure(5); }
};
