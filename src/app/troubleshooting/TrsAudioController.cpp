/*
 * Builds and refreshes the "Audio" troubleshooting pane: four verdict rows at the top, a "Last
 * call" box of audio figures, a note shown in place of the box when there are no call figures, and
 * a link to the Diagnostics pane shown only with the advanced_logging feature. The view is built
 * on first use. Each time the pane is shown, a watch is started with refreshInterval and onTimer,
 * and it is stopped when the pane hides. refresh reads the call statistics of the watch's
 * diagnostic service and sets the verdicts and figure strings, hiding the box whenever either
 * codec is unknown.
 */
#include "app/troubleshooting/TrsAudioController.h"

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
// The pane is 480 wide and 520 high, and the layout in buildView is computed from these sizes.
constexpr double kWidth = 480, kHeight = 520;
constexpr std::string_view kGoToDiagnostics = "goToDiagnostics:";
} // namespace

TrsAudioController::TrsAudioController() = default;

TrsAudioController::~TrsAudioController() = default;

// Built lazily, then kept for the life of the controller.
std::shared_ptr<platform::View> TrsAudioController::view() {
    if (!view_)
        buildView();
    return view_;
}

void TrsAudioController::buildView() {
    view_ = platform::make<platform::View>(platform::Rect(0, 0, kWidth, kHeight));
    view_->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    // Rows stack down from the top. y starts at 520 − 36 = 484, so the four verdicts sit at 484,
    // 444, 404 and 364, and y ends at 324.
    double y = kHeight - 36;
    for (trs_pane::Verdict* verdict : {&connection_, &account_, &sendReceive_, &quality_}) {
        *verdict = trs_pane::verdictRow(*view_, y, kWidth);
        y -= 40;
    }
    // boxTop is 324 + 14 = 338, so the box spans y 44 to 338, 294 high, just under the last
    // verdict row.
    const double boxTop = y + 14;
    results_ = std::make_shared<platform::Box>(platform::Rect(12, 44, kWidth - 24, boxTop - 44));
    results_->setTitle(QXLS("msg.diagnostics.audio.results", "Last call"));
    view_->addSubview(results_);
    platform::View& box = *results_->contentView();
    // Rows are placed down from the top of the box's content view: the timestamp at height − 26,
    // and each figure 22 below the one before.
    double row = box.frame().height() - 26;
    timeStamp_ = platform::TextField::labelWithString({}, platform::Rect(8, row, kWidth - 48, 18));
    box.addSubview(timeStamp_);
    // Pairs each figure member with its localization key and English fallback, so one loop makes
    // the ten figure rows in this order.
    const struct {
        std::shared_ptr<platform::TextField>* field;
        const char* key;
        const char* english;
    } rows[] = {
        {&localAudioCodec_, "msg.diagnostics.audio.local_codec", "Sending codec:"},
        {&remoteAudioCodec_, "msg.diagnostics.audio.remote_codec", "Receiving codec:"},
        {&incomingBandwidth_, "msg.diagnostics.audio.incoming", "Incoming bandwidth:"},
        {&outgoingBandwidth_, "msg.diagnostics.audio.outgoing", "Outgoing bandwidth:"},
        {&receivedMOS_, "msg.diagnostics.audio.mos", "Received quality (MOS):"},
        {&audioLayerLatency_, "msg.diagnostics.audio.audio_latency", "Audio layer latency:"},
        {&networkLayerLatency_, "msg.diagnostics.audio.network_latency",
         "Network layer latency:"},
        {&audioReceived_, "msg.diagnostics.audio.received", "Received:"},
        {&audioLost_, "msg.diagnostics.audio.lost", "Lost:"},
        {&audioDropped_, "msg.diagnostics.audio.dropped", "Dropped:"},
    };
    for (const auto& r : rows) {
        row -= 22;
        *r.field = trs_pane::figureRow(box, row, QXLS(r.key, r.english));
    }
    // The note sits 60 below the box top, in the space the box fills when it is shown.
    noResults_ = trs_pane::wrappingLabel(
        QXLS("msg.diagnostics.audio.no_results",
             "Call statistics are shown here after your first call."),
        platform::Rect(24, boxTop - 60, kWidth - 48, 36));
    view_->addSubview(noResults_);
    _diagnosticLinkButton =
        trs_pane::diagnosticLinkButton(platform::Rect(16, 12, 220, 20), this);
    view_->addSubview(_diagnosticLinkButton);
}

void TrsAudioController::viewWillShow(QXPrefWindowController&) {
    view();
    // The watch is started on every showing and stopped in viewDidHide. refresh runs at once, so
    // the first figures do not wait for the first tick.
    _watch.start(*this, refreshInterval, [this] { onTimer(); });
    _diagnosticLinkButton->setHidden(!featureOn("advanced_logging"));
    refresh();
}

void TrsAudioController::viewDidHide(QXPrefWindowController&) {
    _watch.stop();
}

void TrsAudioController::refresh() {
    view();
    // Without a service, only the note is shown; the verdict rows keep whatever they showed
    // before.
    if (!_watch.service()) {
        // Nothing to read before the engine runs: the figures wait for a call.
        results_->setHidden(true);
        noResults_->setHidden(false);
        return;
    }
    const DiagnosticService& service = *_watch.service();
    const auto statistics = service.callStatistics();
    const std::string& local = statistics->localAudioCodec();
    const std::string& remote = statistics->remoteAudioCodec();
    // The quality row is unhidden on every refresh because the no-data branch below hides it.
    quality_.setHidden(false);
    trs_pane::showNetworkVerdict(connection_, service);
    trs_pane::showAccountVerdict(account_, service,
                                 "You are successfully registered with a SIP server.");
    // The branches are tried in order: the engine's own OK first; then a known sending codec that
    // differs from the receiving one; then both codecs known, which reports failure; otherwise
    // there is too little data.
    if (service.audioSentReceivedOK()) {
        sendReceive_.show("AccountConnection_Good",
                          QXLS("msg.diagnostics.audio_send_receive.valid",
                               "Audio sent and received OK."));
    } else if (!local.empty() && local != remote) {
        sendReceive_.show("AccountConnection_InProgress",
                          QXLS("msg.diagnostics.audio_send_receive.mismatched_codec",
                               "The sending and receiving codecs are different on this call, "
                               "which may affect audio quality."));
    } else if (!local.empty() && !remote.empty()) {
        sendReceive_.show("AccountConnection_Failed",
                          QXLS("msg.diagnostics.audio_send_receive.failed",
                               "There is a problem with sending and receiving audio."));
    } else {
        sendReceive_.show("AccountConnection_Offline",
                          QXLS("msg.diagnostics.audio_send_receive.no_data",
                               "Not enough data available for audio diagnostics."));
        quality_.setHidden(true);
    }
    // The quality verdict is set in every case, good or poor, from the engine's flag alone.
    if (service.audioQualityOK())
        quality_.show("AccountConnection_Good",
                      QXLS("msg.diagnostics.audio_quality.good", "Your audio quality is good"));
    else
        quality_.show("AccountConnection_InProgress",
                      QXLS("msg.diagnostics.audio_quality.poor", "Your audio quality is poor"));

    // The figures need both codec names; with either one empty, the note replaces the box.
    if (local.empty() || remote.empty()) {
        results_->setHidden(true);
        noResults_->setHidden(false);
        return;
    }
    results_->setHidden(false);
    noResults_->setHidden(true);
    timeStamp_->setStringValue(trs_pane::statisticsTime(statistics->timeStamp()));
    localAudioCodec_->setStringValue(local);
    remoteAudioCodec_->setStringValue(remote);
    const std::string kbps = QXLS("msg.diagnostics.audio.kbps", "%i kbps");
    // Bandwidths are divided by 1000 to give kbps, so 64000 shows as "64 kbps".
    incomingBandwidth_->setStringValue(
        platform::formatString(kbps, statistics->remoteAudioCodecBandwidth() / 1000));
    outgoingBandwidth_->setStringValue(
        platform::formatString(kbps, statistics->localAudioCodecBandwidth() / 1000));
    // A positive score is shown with one decimal, so 3.74 shows as "3.7"; zero or a negative score
    // shows "Unavailable".
    const float mos = statistics->localAudioMosScore();
    receivedMOS_->setStringValue(
        mos > 0 ? platform::formatString("%.1f", mos)
                : QXLS("msg.diagnostics.audio.unavailable", "Unavailable"));
    const std::string ms = QXLS("msg.diagnostics.audio.time_ms", "%i ms");
    audioLayerLatency_->setStringValue(
        platform::formatString(ms, statistics->localAudioSpeakerLatency()));
    networkLayerLatency_->setStringValue(
        platform::formatString(ms, statistics->localAudioCurrentLatency()));
    // The three packet counts share one localized format.
    const std::string packets = QXLS("msg.diagnostics.audio.num_packets", "%i packets");
    audioReceived_->setStringValue(
        platform::formatString(packets, statistics->localAudioPacketsReceived()));
    audioLost_->setStringValue(platform::formatString(packets, statistics->localAudioPacketsLost()));
    audioDropped_->setStringValue(
        platform::formatString(packets, statistics->localAudioPacketsDropped()));
}

void TrsAudioController::goToDiagnostics() {
    trs_pane::goToDiagnostics();
}

// Maps the link button's action name to goToDiagnostics.
const ActionTable<TrsAudioController>& TrsAudioController::actions() {
    static const ActionTable<TrsAudioController> table{
        {kGoToDiagnostics, &TrsAudioController::goToDiagnostics},
    };
    return table;
}
