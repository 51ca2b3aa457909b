#pragma once

#include "app/base/ActionTable.h"
#include "app/troubleshooting/TrsPaneParts.h"
#include "engine/Services.h"
#include "platform/kit/Control.h"
#include "widgets/QXPrefWindowController.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CallStatistics;

namespace platform {
class Box;
class Timer;
} // namespace platform

// What a statistics pane shows: its height, how often it is redrawn, the codecs whose
// presence means there are figures, the figures of its box and what it says without them.
struct TrsStatisticsConfig {
    // One row of the figures box: its caption and how the figure is read from the statistics.
    struct Figure {
        std::string_view key;
        std::string_view english;
        std::function<std::string(const CallStatistics&)> read;
    };

    double height = 0;
    double refreshInterval = 1;
    // The verdicts on sending and receiving audio and on its quality, under the connection's
    // and the registration's.
    bool judgesAudio = false;
    // The English text of a good registration (the panes spell it differently).
    std::string_view validRegistration;
    const std::string& (CallStatistics::*localCodec)() const = nullptr;
    const std::string& (CallStatistics::*remoteCodec)() const = nullptr;
    std::vector<Figure> figures;
    std::string_view noResultsKey;
    std::string_view noResultsEnglish;
};

// A pane of the troubleshooting window with the figures of the last call: verdicts on the
// internet connection and the registration (and, where configured, on the call's audio), and
// a box of figures, shown once the call had both codecs of its kind and redrawn from the
// engine at the configured interval while the pane is in view.
class TrsStatisticsPane : public QXPrefPane,
                          public TableActionTarget<TrsStatisticsPane>,
                          public OVDiagnosticServicePro {
public:
    explicit TrsStatisticsPane(TrsStatisticsConfig config);
    ~TrsStatisticsPane() override;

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
    platform::TextField* timeStamp() const { return timeStamp_.get(); }
    // The field of the configuration's figure `index`.
    platform::TextField* figure(std::size_t index) const { return figures_.at(index).get(); }
    platform::Button* diagnosticLinkButton() const { return _diagnosticLinkButton.get(); }
    platform::Timer* refreshTimer() const { return _watch.timer(); }

protected:
    // Where configured: the verdicts on the call's audio.
    const trs_pane::Verdict& sendReceiveVerdict() const { return sendReceive_; }
    const trs_pane::Verdict& qualityVerdict() const { return quality_; }

private:
    friend class TableActionTarget<TrsStatisticsPane>;
    static const ActionTable<TrsStatisticsPane>& actions();
    void buildView();
    // The audio verdicts from the service and the call's codecs.
    void judgeAudio(const DiagnosticService& service, const std::string& local,
                    const std::string& remote);

    TrsStatisticsConfig config_;
    std::shared_ptr<platform::View> view_;
    std::shared_ptr<platform::Box> results_;
    std::shared_ptr<platform::TextField> noResults_;
    trs_pane::Verdict account_;
    trs_pane::Verdict sendReceive_;
    trs_pane::Verdict quality_;
    trs_pane::Verdict connection_;
    std::shared_ptr<platform::TextField> timeStamp_;
    std::vector<std::shared_ptr<platform::TextField>> figures_;
    std::shared_ptr<platform::Button> _diagnosticLinkButton;
    // Declared last: the refresh stops before the fields it fills go.
    trs_pane::Watch _watch;
};
