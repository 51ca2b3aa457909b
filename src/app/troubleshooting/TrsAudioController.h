#pragma once

#include "app/base/ActionTable.h"
#include "app/troubleshooting/TrsPaneParts.h"
#include "engine/Services.h"
#include "platform/kit/Control.h"
#include "widgets/QXPrefWindowController.h"

#include <memory>

template <class Owner> class ActionTable;

namespace platform {
class Box;
class Timer;
} // namespace platform

// The "Audio" pane of the troubleshooting window: verdicts on the internet connection, the
// registration, sending and receiving audio and its quality, and the last call's audio
// figures, redrawn from the engine every second while the pane is in view.
class TrsAudioController : public QXPrefPane,
                           public TableActionTarget<TrsAudioController>,
                           public OVDiagnosticServicePro {
public:
    static constexpr double refreshInterval = 1.0;

    TrsAudioController();
    ~TrsAudioController() override;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    void refresh();
    void onTimer() { refresh(); }
    void goToDiagnostics();

    // The outlets.
    platform::Box* results() const { return results_.get(); }
    platform::TextField* noResults() const { return noResults_.get(); }
    const trs_pane::Verdict& connection() const { return connection_; }
    const trs_pane::Verdict& account() const { return account_; }
    const trs_pane::Verdict& sendReceive() const { return sendReceive_; }
    const trs_pane::Verdict& quality() const { return quality_; }
    platform::TextField* timeStamp() const { return timeStamp_.get(); }
    platform::TextField* incomingBandwidth() const { return incomingBandwidth_.get(); }
    platform::TextField* outgoingBandwidth() const { return outgoingBandwidth_.get(); }
    platform::TextField* localAudioCodec() const { return localAudioCodec_.get(); }
    platform::TextField* remoteAudioCodec() const { return remoteAudioCodec_.get(); }
    platform::TextField* receivedMOS() const { return receivedMOS_.get(); }
    platform::TextField* audioLayerLatency() const { return audioLayerLatency_.get(); }
    platform::TextField* networkLayerLatency() const { return networkLayerLatency_.get(); }
    platform::TextField* audioReceived() const { return audioReceived_.get(); }
    platform::TextField* audioLost() const { return audioLost_.get(); }
    platform::TextField* audioDropped() const { return audioDropped_.get(); }
    platform::Button* diagnosticLinkButton() const { return _diagnosticLinkButton.get(); }
    platform::Timer* refreshTimer() const { return _watch.timer(); }

private:
    friend class TableActionTarget<TrsAudioController>;
    static const ActionTable<TrsAudioController>& actions();
    void buildView();
    std::shared_ptr<platform::View> view_;
    std::shared_ptr<platform::Box> results_;
    std::shared_ptr<platform::TextField> noResults_;
    trs_pane::Verdict account_;
    trs_pane::Verdict sendReceive_;
    trs_pane::Verdict quality_;
    trs_pane::Verdict connection_;
    std::shared_ptr<platform::TextField> timeStamp_;
    std::shared_ptr<platform::TextField> incomingBandwidth_;
    std::shared_ptr<platform::TextField> outgoingBandwidth_;
    std::shared_ptr<platform::TextField> localAudioCodec_;
    std::shared_ptr<platform::TextField> remoteAudioCodec_;
    std::shared_ptr<platform::TextField> receivedMOS_;
    std::shared_ptr<platform::TextField> audioLayerLatency_;
    std::shared_ptr<platform::TextField> networkLayerLatency_;
    std::shared_ptr<platform::TextField> audioReceived_;
    std::shared_ptr<platform::TextField> audioLost_;
    std::shared_ptr<platform::TextField> audioDropped_;
    std::shared_ptr<platform::Button> _diagnosticLinkButton;
    // Declared last: the refresh stops before the fields it fills go.
    trs_pane::Watch _watch;
};
