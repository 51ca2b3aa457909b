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

// The "Video" pane of the troubleshooting window: verdicts on the internet connection and the
// registration, and the last call's video figures, redrawn every two seconds while in view.
class TrsVideoController : public QXPrefPane,
                           public TableActionTarget<TrsVideoController>,
                           public OVDiagnosticServicePro {
public:
    static constexpr double refreshInterval = 2.0;

    TrsVideoController();
    ~TrsVideoController() override;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    void refresh();
    void onTimer() { refresh(); }
    void goToDiagnostics();

    platform::Box* results() const { return results_.get(); }
    platform::TextField* noResults() const { return noResults_.get(); }
    const trs_pane::Verdict& connection() const { return connection_; }
    const trs_pane::Verdict& account() const { return account_; }
    platform::TextField* timeStamp() const { return timeStamp_.get(); }
    platform::TextField* incomingBandwidth() const { return incomingBandwidth_.get(); }
    platform::TextField* outgoingBandwidth() const { return outgoingBandwidth_.get(); }
    platform::TextField* localVideoCodec() const { return localVideoCodec_.get(); }
    platform::TextField* remoteVideoCodec() const { return remoteVideoCodec_.get(); }
    platform::TextField* videoReceived() const { return videoReceived_.get(); }
    platform::TextField* videoLost() const { return videoLost_.get(); }
    platform::Button* diagnosticLinkButton() const { return _diagnosticLinkButton.get(); }
    platform::Timer* refreshTimer() const { return _watch.timer(); }

private:
    friend class TableActionTarget<TrsVideoController>;
    static const ActionTable<TrsVideoController>& actions();
    void buildView();
    std::shared_ptr<platform::View> view_;
    std::shared_ptr<platform::Box> results_;
    std::shared_ptr<platform::TextField> noResults_;
    trs_pane::Verdict account_;
    trs_pane::Verdict connection_;
    std::shared_ptr<platform::TextField> timeStamp_;
    std::shared_ptr<platform::TextField> incomingBandwidth_;
    std::shared_ptr<platform::TextField> outgoingBandwidth_;
    std::shared_ptr<platform::TextField> localVideoCodec_;
    std::shared_ptr<platform::TextField> remoteVideoCodec_;
    std::shared_ptr<platform::TextField> videoReceived_;
    std::shared_ptr<platform::TextField> videoLost_;
    std::shared_ptr<platform::Button> _diagnosticLinkButton;
    // Declared last: the refresh stops before the fields it fills go.
    trs_pane::Watch _watch;
};
