/*
 * Builds the Video pane of the troubleshooting window and keeps it current while it is on screen.
 * The view is built lazily on the first `view()` call: two verdict rows, a "Last call" box with a
 * time stamp and six figure rows, a label shown when there are no figures, and a diagnostics link
 * button. `viewWillShow` starts the watch, which calls `refresh` every `refreshInterval` seconds,
 * and `viewDidHide` stops it. `refresh` reads the engine's call statistics through the watch's
 * service and shows either the figures or the no-results label.
 */
#include "app/troubleshooting/TrsVideoController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "support/Localization.h"

namespace {
// Pane size in points; every frame below is laid out from the top of this height.
constexpr double kWidth = 480, kHeight = 330;
constexpr std::string_view kGoToDiagnostics = "goToDiagnostics:";
} // namespace

TrsVideoController::TrsVideoController() = default;

TrsVideoController::~TrsVideoController() = default;

// Built on the first call only, so any method that needs the fields can call this first.
std::shared_ptr<platform::View> TrsVideoController::view() {
    if (!view_)
        buildView();
    return view_;
}

void TrsVideoController::buildView() {
    view_ = platform::make<platform::View>(platform::Rect(0, 0, kWidth, kHeight));
    view_->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    // Rows are placed top-down from 36 points under the top. With a height of 330, the connection
    // row sits at 294 and the account row at 254, and y ends at 214.
    double y = kHeight - 36;
    for (trs_pane::Verdict* verdict : {&connection_, &account_}) {
        *verdict = trs_pane::verdictRow(*view_, y, kWidth);
        y -= 40;
    }
    // The box top sits 14 points above the last y, so 228 here. Its height is then 228 − 44 = 184,
    // leaving the bottom 44 points for the link button.
    const double boxTop = y + 14;
    results_ = std::make_shared<platform::Box>(platform::Rect(12, 44, kWidth - 24, boxTop - 44));
    results_->setTitle(QXLS("msg.diagnostics.audio.results", "Last call"));
    view_->addSubview(results_);
    platform::View& box = *results_->contentView();
    double row = box.frame().height() - 26;
    timeStamp_ = platform::TextField::labelWithString({}, platform::Rect(8, row, kWidth - 48, 18));
    box.addSubview(timeStamp_);
    // Each entry pairs a member field with its localized caption. The loop below fills the fields
    // in this order, 22 points apart under the time stamp.
    const struct {
        std::shared_ptr<platform::TextField>* field;
        const char* key;
        const char* english;
    } rows[] = {
        {&localVideoCodec_, "msg.diagnostics.audio.local_codec", "Sending codec:"},
        {&remoteVideoCodec_, "msg.diagnostics.audio.remote_codec", "Receiving codec:"},
        {&incomingBandwidth_, "msg.diagnostics.audio.incoming", "Incoming bandwidth:"},
        {&outgoingBandwidth_, "msg.diagnostics.audio.outgoing", "Outgoing bandwidth:"},
        {&videoReceived_, "msg.diagnostics.audio.received", "Received:"},
        {&videoLost_, "msg.diagnostics.audio.lost", "Lost:"},
    };
    for (const auto& r : rows) {
        row -= 22;
        *r.field = trs_pane::figureRow(box, row, QXLS(r.key, r.english));
    }
    // The no-results label sits inside the box's area, from 168 to 204 with the numbers above. It
    // is never shown together with the box, since `refresh` always hides one of the two.
    noResults_ = trs_pane::wrappingLabel(
        QXLS("msg.diagnostics.video.no_results",
             "Video statistics are shown here after your first video call."),
        platform::Rect(24, boxTop - 60, kWidth - 48, 36));
    view_->addSubview(noResults_);
    _diagnosticLinkButton =
        trs_pane::diagnosticLinkButton(platform::Rect(16, 12, 220, 20), this);
    view_->addSubview(_diagnosticLinkButton);
}

// `view()` comes first so the button and fields exist before the button is hidden and before the
// first tick can call `refresh`. The immediate `refresh` fills the pane at once, without waiting
// one interval.
void TrsVideoController::viewWillShow(QXPrefWindowController&) {
    view();
    _watch.start(*this, refreshInterval, [this] { onTimer(); });
    // The diagnostics link shows only when the "advanced_logging" feature is on.
    _diagnosticLinkButton->setHidden(!featureOn("advanced_logging"));
    refresh();
}

// Stopping the watch here means no redraw happens while the pane is out of view.
void TrsVideoController::viewDidHide(QXPrefWindowController&) {
    _watch.stop();
}

// Without a service neither verdict nor figure is touched. With a service, the verdicts are
// updated even when the last call had no video.
void TrsVideoController::refresh() {
    view();
    if (!_watch.service()) {
        results_->setHidden(true);
        noResults_->setHidden(false);
        return;
    }
    const DiagnosticService& service = *_watch.service();
    trs_pane::showNetworkVerdict(connection_, service);
    trs_pane::showAccountVerdict(account_, service,
                                 "You are sucessfully registered with a SIP server.");
    const auto statistics = service.callStatistics();
    const std::string& local = statistics->localVideoCodec();
    const std::string& remote = statistics->remoteVideoCodec();
    // Figures are shown only when both codecs are non-empty, so a call that sent but never
    // received video still shows the no-results label.
    if (local.empty() || remote.empty()) {
        results_->setHidden(true);
        noResults_->setHidden(false);
        return;
    }
    results_->setHidden(false);
    noResults_->setHidden(true);
    timeStamp_->setStringValue(trs_pane::statisticsTime(statistics->timeStamp()));
    localVideoCodec_->setStringValue(local);
    remoteVideoCodec_->setStringValue(remote);
    const std::string kbps = QXLS("msg.diagnostics.audio.kbps", "%i kbps");
    // Bandwidths are divided by 1000 for the "kbps" text, so 64000 shows as "64 kbps".
    incomingBandwidth_->setStringValue(
        platform::formatString(kbps, statistics->remoteVideoCodecBandwidth() / 1000));
    outgoingBandwidth_->setStringValue(
        platform::formatString(kbps, statistics->localVideoCodecBandwidth() / 1000));
    const std::string packets = QXLS("msg.diagnostics.audio.num_packets", "%i packets");
    videoReceived_->setStringValue(
        platform::formatString(packets, statistics->localVideoPacketsReceived()));
    videoLost_->setStringValue(platform::formatString(packets, statistics->localVideoPacketsLost()));
}

void TrsVideoController::goToDiagnostics() {
    trs_pane::goToDiagnostics();
}

// Maps the action name "goToDiagnostics:" to the method. The function-local static builds the
// table once, on the first call.
const ActionTable<TrsVideoController>& TrsVideoController::actions() {
    static const ActionTable<TrsVideoController> table{
        {kGoToDiagnostics, &TrsVideoController::goToDiagnostics},
    };
    return table;
}
