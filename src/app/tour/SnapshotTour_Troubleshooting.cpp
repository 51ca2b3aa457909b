#include "app/core/AppController.h"
#include "app/preferences/PrefsWindowController.h"
#include "app/tour/SnapshotTour.h"
#include "app/troubleshooting/FeedbackWindowController.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "app/troubleshooting/TrsDeviceController.h"
#include "app/troubleshooting/TrsDiagnosticController.h"
#include "app/troubleshooting/TrsNetworkController.h"
#include "platform/kit/OutlineView.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"

#include <algorithm>

namespace {

// The steps: the panes over the calls just made, the log sent, the network pane and the
// feedback window; then the device test and the Preferences window's Devices pane.
enum Step { panes, logSent, networkAndFeedback, feedbackSent, open, verdict, devicesPane };

} // namespace

void SnapshotTour::startTroubleshooting() {
    _stage = Stage::troubleshooting;
    _troubleshootingStep = panes;
    _stepStarted = platform::RunLoop::main().now();
}

// After the tour's calls: the Audio and Video panes over the video call just ended, the
// Diagnostics pane with its problem sheet, the standard log shown and sent to the demo's
// support service, the network pane on a window of its own, then the feedback window filled
// in and posted. Then the device test over the tour's simulated devices, the same on every
// machine: it says that nothing is heard, and after Play that nothing was played; and the
// Preferences window's Devices pane.
bool SnapshotTour::pollTroubleshooting() {
    AppController* app = AppController::sharedAppController();
    const auto next = [this] { return nextTroubleshootingStep(); };
    auto& troubleshooting = TroubleshootingWindowController::sharedTroubleshootingWindowController();
    const auto& diagnostics = troubleshooting.diagnostics();
    switch (_troubleshootingStep) {
    case panes:
        return app && snapshotTroubleshootingPanes(*app);
    case logSent: {
        // The demo's support service has answered.
        platform::View* step = diagnostics->currentStep();
        if (step != diagnostics->sendLogSucceededView() && step != diagnostics->sendLogFailedView())
            return false;
        if (!snapshot(*diagnostics->loggingPanel(), "troubleshooting-log-sent"))
            return false;
        diagnostics->finishLogging();
        return next();
    }
    case networkAndFeedback:
        return snapshotNetworkAndFeedback();
    case feedbackSent: {
        FeedbackWindowController* feedback = FeedbackWindowController::lastController();
        if (!feedback)
            return false;
        if (feedback->feedback()->isSubmitting())
            return false;
        if (!snapshot(*feedback->confirmPanel(), "feedback-sent"))
            return false;
        feedback->close(feedback->confirmButton());
        return next();
    }
    case open: {
        if (!app)
            return false;
        app->openTroubleshootingWindow(nullptr);
        troubleshooting.displayViewWithIdentifier("Devices", false);
        platform::Window* window = troubleshooting.window();
        if (!window || troubleshooting.currentIdentifier() != std::optional<std::string>("Devices")) {
            fail("the troubleshooting window does not show its device test");
            return true;
        }
        if (!snapshot(*window, "troubleshooting-devices"))
            return true;
        _troubleshootingStep = verdict;
        _stepStarted = platform::RunLoop::main().now();
        return true;
    }
    case verdict: {
        auto pane = std::dynamic_pointer_cast<TrsDeviceController>(troubleshooting.devices());
        if (!pane) {
            fail("the troubleshooting window has no device test");
            return true;
        }
        // Play pressed: the simulated speakers play nothing, and the pane says so.
        if (!pane->nothingPlayed()) {
            pane->playSound(nullptr);
            return false;
        }
        if (!snapshot(*troubleshooting.window(), "troubleshooting-devices-verdict"))
            return true;
        troubleshooting.window()->performClose(nullptr);
        _troubleshootingStep = devicesPane;
        _stepStarted = platform::RunLoop::main().now();
        return true;
    }
    case devicesPane: {
        if (!app)
            return false;
        app->openPreferenceDeviceTab(nullptr);
        auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
        platform::Window* window = preferences.window();
        if (!window || preferences.currentIdentifier() != std::optional<std::string>("Devices")) {
            fail("the Preferences window does not show its Devices pane");
            return true;
        }
        if (!snapshot(*window, "preferences-devices"))
            return true;
        window->performClose(nullptr);
        startPersonalAddressBook();
        return true;
    }
    default:
        return false;
    }
}

bool SnapshotTour::nextTroubleshootingStep() {
    ++_troubleshootingStep;
    _stepStarted = platform::RunLoop::main().now();
    return true;
}

// The Audio and Video panes, the Diagnostics pane with its problem sheet, the log shown and
// sent.
bool SnapshotTour::snapshotTroubleshootingPanes(AppController& app) {
    auto& troubleshooting = TroubleshootingWindowController::sharedTroubleshootingWindowController();
    const auto& diagnostics = troubleshooting.diagnostics();
    app.openTroubleshootingAudioTab(nullptr);
    platform::Window* window = troubleshooting.window();
    if (!window || !snapshot(*window, "troubleshooting-audio"))
        return false;
    const auto& panes = troubleshooting.prefIdentifiers();
    if (std::find(panes.begin(), panes.end(), "Video") != panes.end()) {
        troubleshooting.displayViewWithIdentifier("Video", false);
        if (!snapshot(*window, "troubleshooting-video"))
            return false;
    }
    if (std::find(panes.begin(), panes.end(), "Diagnostics") == panes.end())
        return nextTroubleshootingStep() && nextTroubleshootingStep();
    troubleshooting.displayViewWithIdentifier("Diagnostics", false);
    if (!snapshot(*window, "troubleshooting-diagnostics"))
        return false;
    diagnostics->start();
    platform::OutlineView* problems = diagnostics->categoriesTable();
    problems->expandItem(problems->itemAtRow(1));
    problems->selectRowIndexes({2}, false);
    if (!snapshot(*diagnostics->loggingPanel(), "troubleshooting-logging-problems"))
        return false;
    diagnostics->finishLogging();
    diagnostics->viewLog();
    if (!snapshot(*diagnostics->loggingPanel(), "troubleshooting-log"))
        return false;
    diagnostics->sendLog();
    return nextTroubleshootingStep();
}

// The network pane on a window of its own, then the feedback window filled in and posted.
bool SnapshotTour::snapshotNetworkAndFeedback() {
    auto& troubleshooting = TroubleshootingWindowController::sharedTroubleshootingWindowController();
    TrsNetworkController& network = *troubleshooting.network();
    auto own = platform::make<platform::Window>(network.view()->frame(),
                                                platform::TitledWindowMask);
    own->setReleasedWhenClosed(false);
    own->setTitle("Network");
    own->setContentView(network.view());
    network.viewWillShow(troubleshooting);
    const bool pictured = snapshot(*own, "troubleshooting-network");
    network.viewDidHide(troubleshooting);
    own->close();
    if (!pictured)
        return false;
    troubleshooting.close();

    auto& feedback = FeedbackWindowController::sharedFeedbackWindowController();
    feedback.showFeedbackWindow();
    feedback.satificationRating()->selectCellAtColumn(3);
    feedback.feedbackChanged(feedback.satificationRating());
    feedback.accomplishmentRating()->selectCellAtColumn(4);
    feedback.feedbackChanged(feedback.accomplishmentRating());
    feedback.feedTypeButton()->selectItemAtIndex(4);
    feedback.typeChanged();
    feedback.commentText()->setString("Calls sound clear; the video window could remember "
                                      "its size.");
    if (!snapshot(*feedback.window(), "feedback"))
        return false;
    feedback.submit();
    return nextTroubleshootingStep();
}
