#include "app/core/AppController.h"
#include "app/tour/SnapshotTour.h"
#include "app/troubleshooting/FeedbackWindowController.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "app/troubleshooting/TrsDiagnosticController.h"
#include "app/troubleshooting/TrsNetworkController.h"
#include "platform/kit/OutlineView.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"

void SnapshotTour::startTroubleshooting() {
    _stage = Stage::troubleshooting;
    _troubleshootingStep = 0;
    _stepStarted = platform::RunLoop::main().now();
}

// After the tour's calls: the Audio and Video panes over the video call just ended, the
// Diagnostics pane with its problem sheet, the standard log shown and sent to the demo's
// support service, the network pane on a window of its own, then the feedback window filled
// in and posted.
bool SnapshotTour::pollTroubleshooting() {
    AppController* app = AppController::sharedAppController();
    const auto next = [this] {
        ++_troubleshootingStep;
        _stepStarted = platform::RunLoop::main().now();
        return true;
    };
    auto& troubleshooting = TroubleshootingWindowController::sharedTroubleshootingWindowController();
    const auto& diagnostics = troubleshooting.diagnostics();
    switch (_troubleshootingStep) {
    case 0: {
        if (!app)
            return false;
        app->openTroubleshootingAudioTab(nullptr);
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
            return next() && next();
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
        return next();
    }
    case 1: {
        // The demo's support service has answered.
        platform::View* step = diagnostics->currentStep();
        if (step != diagnostics->sendLogSucceededView() && step != diagnostics->sendLogFailedView())
            return false;
        if (!snapshot(*diagnostics->loggingPanel(), "troubleshooting-log-sent"))
            return false;
        diagnostics->finishLogging();
        return next();
    }
    case 2: {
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
        return next();
    }
    case 3: {
        FeedbackWindowController* feedback = FeedbackWindowController::lastController();
        if (!feedback)
            return false;
        if (feedback->feedback()->isSubmitting())
            return false;
        if (!snapshot(*feedback->confirmPanel(), "feedback-sent"))
            return false;
        feedback->close(feedback->confirmButton());
        startPersonalAddressBook();
        return true;
    }
    default:
        return false;
    }
}
