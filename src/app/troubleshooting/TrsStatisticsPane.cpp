/*
 * Builds and refreshes a statistics pane whose layout and figures come entirely from a
 * TrsStatisticsConfig. The pane has verdict rows at the top, a "Last call" box with a time stamp
 * and one caption-and-figure row per configured figure, a message shown instead of the box, and a
 * Diagnostics link. viewWillShow starts a Watch that registers the pane as the service's delegate
 * and calls onTimer every refreshInterval, and viewDidHide stops it. refresh reads the latest call
 * statistics and either fills figures_, which lines up index by index with config_.figures, or
 * hides the box and shows the message.
 */
#include "app/troubleshooting/TrsStatisticsPane.h"

#include "app/base/Features.h"
#include "engine/CallStatistics.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "support/Localization.h"

namespace {
// Only the width is fixed here; the height comes from the configuration.
constexpr double kWidth = 480;
constexpr std::string_view kGoToDiagnostics = "goToDiagnostics:";
} // namespace

TrsStatisticsPane::TrsStatisticsPane(TrsStatisticsConfig config) : config_(std::move(config)) {}

TrsStatisticsPane::~TrsStatisticsPane() = default;

std::shared_ptr<platform::View> TrsStatisticsPane::view() {
    if (!view_)
        buildView();
    return view_;
}

void TrsStatisticsPane::buildView() {
    const double height = config_.height;
    view_ = platform::make<platform::View>(platform::Rect(0, 0, kWidth, height));
    view_->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    double y = height - 36;
    // Pointers to the members, so the loop below assigns each built row into its field.
    std::vector<trs_pane::Verdict*> verdicts{&connection_, &account_};
    if (config_.judgesAudio)
        verdicts.insert(verdicts.end(), {&sendReceive_, &quality_});
    for (trs_pane::Verdict* verdict : verdicts) {
        *verdict = trs_pane::verdictRow(*view_, y, kWidth);
        y -= 40;
    }
    // The box's top is 14 above where the next verdict would go. For example, at height 330 the
    // verdicts sit at 294 and 254, y ends at 214, and the box spans 44 to 228.
    const double boxTop = y + 14;
    results_ = std::make_shared<platform::Box>(platform::Rect(12, 44, kWidth - 24, boxTop - 44));
    results_->setTitle(QXLS("msg.diagnostics.audio.results", "Last call"));
    view_->addSubview(results_);
    platform::View& box = *results_->contentView();
    double row = box.frame().height() - 26;
    timeStamp_ = platform::TextField::labelWithString({}, platform::Rect(8, row, kWidth - 48, 18));
    box.addSubview(timeStamp_);
    // Keeps figures_ the same length as config_.figures if the view is ever built again.
    figures_.clear();
    for (const auto& figure : config_.figures) {
        row -= 22;
        figures_.push_back(trs_pane::figureRow(box, row, QXLS(figure.key, figure.english)));
    }
    // Placed near the top of the box's area, because the box is hidden whenever this message
    // shows.
    noResults_ = trs_pane::wrappingLabel(QXLS(config_.noResultsKey, config_.noResultsEnglish),
                                         platform::Rect(24, boxTop - 60, kWidth - 48, 36));
    view_->addSubview(noResults_);
    _diagnosticLinkButton = trs_pane::diagnosticLinkButton(platform::Rect(16, 12, 220, 20), this);
    view_->addSubview(_diagnosticLinkButton);
}

void TrsStatisticsPane::viewWillShow(QXPrefWindowController&) {
    view();
    // The callback captures this; viewDidHide and the Watch's destructor both stop the timer.
    _watch.start(*this, config_.refreshInterval, [this] { onTimer(); });
    _diagnosticLinkButton->setHidden(!featureOn("advanced_logging"));
    refresh();
}

void TrsStatisticsPane::viewDidHide(QXPrefWindowController&) {
    _watch.stop();
}

void TrsStatisticsPane::refresh() {
    view();
    // With no service (hidden, or the engine not yet running), only the message is shown.
    if (!_watch.service()) {
        // Nothing to read before the engine runs: the figures wait for a call.
        results_->setHidden(true);
        noResults_->setHidden(false);
        return;
    }
    const DiagnosticService& service = *_watch.service();
    const auto statistics = service.callStatistics();
    // The configuration picks the audio or video codec readers.
    const std::string& local = ((*statistics).*config_.localCodec)();
    const std::string& remote = ((*statistics).*config_.remoteCodec)();
    trs_pane::showNetworkVerdict(connection_, service);
    trs_pane::showAccountVerdict(account_, service, config_.validRegistration);
    // The verdicts are updated before the codec check, so they stay current even when no figures
    // are shown.
    if (config_.judgesAudio)
        judgeAudio(service, local, remote);
    // If either codec is empty, the pane shows the no-results message in place of the box.
    if (local.empty() || remote.empty()) {
        results_->setHidden(true);
        noResults_->setHidden(false);
        return;
    }
    results_->setHidden(false);
    noResults_->setHidden(true);
    timeStamp_->setStringValue(trs_pane::statisticsTime(statistics->timeStamp()));
    // i indexes both vectors, which have the same length because figures_ was built from
    // config_.figures.
    for (std::size_t i = 0; i < figures_.size(); ++i)
        figures_[i]->setStringValue(config_.figures[i].read(*statistics));
}

// Tried in order: the service's OK wins. Otherwise a non-empty local codec that differs from the
// remote one gives the mismatch warning, e.g. local "X" and remote "" gives a mismatch. Otherwise
// two equal non-empty codecs mean failure, and anything else means no data.
void TrsStatisticsPane::judgeAudio(const DiagnosticService& service, const std::string& local,
                                   const std::string& remote) {
    // Shown again first, since an earlier no-data refresh may have hidden it.
    quality_.setHidden(false);
    if (service.audioSentReceivedOK()) {
        sendReceive_.show("AccountConnection_Good", QXLS("msg.diagnostics.audio_send_receive.valid",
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
    // Written even when hidden, so it is current once shown.
    if (service.audioQualityOK())
        quality_.show("AccountConnection_Good",
                      QXLS("msg.diagnostics.audio_quality.good", "Your audio quality is good"));
    else
        quality_.show("AccountConnection_InProgress",
                      QXLS("msg.diagnostics.audio_quality.poor", "Your audio quality is poor"));
}

void TrsStatisticsPane::goToDiagnostics() {
    trs_pane::goToDiagnostics();
}

// Built once on first use; maps the link's action string to goToDiagnostics.
const ActionTable<TrsStatisticsPane>& TrsStatisticsPane::actions() {
    static const ActionTable<TrsStatisticsPane> table{
        {kGoToDiagnostics, &TrsStatisticsPane::goToDiagnostics},
    };
    return table;
}
