/*
 * Runs two stages of the snapshot tour: a simulated file offer, then a simulated contact request.
 * The start method triggers the scenario, sets `_stage` and stamps `_stepStarted`. The matching
 * poll method returns false while the window it waits for is not ready, so it is called again. It
 * returns true once the stage has been dealt with, including after `fail` or a snapshot that
 * reports false. `pollFileTransfer` ends by triggering the presence request, and
 * `pollPresenceRequest` ends by starting the video call.
 */
#include "app/core/AppController.h"
#include "app/tour/SnapshotTour.h"
#include "app/messaging/FileTransferWindowController.h"
#include "app/messaging/PresenceRequestWindowController.h"
#include "engine/Scenario.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/TableView.h"

namespace {

// Current time of the main run loop, used to stamp `_stepStarted` when a stage begins.
platform::TimeInterval now() {
    return platform::RunLoop::main().now();
}

} // namespace

void SnapshotTour::startFileTransfer() {
    Scenario().fileTransferOffered("dave@chat.lumiq.example", "Dave Dunn",
                                   {"holiday-photos.zip", "minutes 2026-12-10.txt", "../plan.pdf"});
    // The stage switch routes later polls to `pollFileTransfer`; `_stepStarted` marks when the
    // wait began.
    _stage = Stage::waitForFileTransfer;
    _stepStarted = now();
}

bool SnapshotTour::pollFileTransfer() {
    AppController* controller = AppController::sharedAppController();
    FileTransferWindowController* transfer = nullptr;
    // Without an app controller the loop runs over an empty list; when several requests match, the
    // last one in the list wins.
    for (const auto& object : controller ? controller->fileTransferRequests()
                                         : std::vector<std::shared_ptr<platform::Object>>{})
        if (auto* window = dynamic_cast<FileTransferWindowController*>(object.get()))
            transfer = window;
    // Keeps waiting until the window is up and its table lists exactly the three offered files, so
    // the snapshot never shows a half-filled table.
    if (!transfer || !transfer->request() || !transfer->window()->isVisible() ||
        transfer->fileTable()->numberOfRows() != 3)
        return false;
    if (!snapshot(*transfer->window(), "file-transfer"))
        return true;
    // Save...: the sheet that asks for the folder, on the folder for received files.
    transfer->save(nullptr);
    // The folder sheet must already be visible right after `save`; if it is not, the stage fails
    // at once instead of waiting.
    platform::OpenPanel* folder = transfer->folderPanel();
    if (!folder || !folder->isVisible()) {
        fail("Save... of the file offer showed no folder sheet");
        return true;
    }
    if (!snapshot(*folder, "file-transfer-folder"))
        return true;
    // The sheet is cancelled before the offer is declined and its window closed, so nothing of
    // this stage stays on screen for the next snapshot.
    folder->tryToPerform("cancel:", nullptr);
    transfer->request()->decline();
    transfer->closeWindow(nullptr);
    Scenario().presenceRequest("gina@chat.lumiq.example", "Gina Green",
                               "Hi, it's Gina from the conference. Add me?", "Alice (Chat)");
    _stage = Stage::waitForPresenceRequest;
    _stepStarted = now();
    return true;
}

bool SnapshotTour::pollPresenceRequest() {
    // Only checks that the shared controller exists before asking for it, and waits while it does
    // not.
    if (!PresenceRequestWindowController::sharedPresenceRequestWindowControllerExists())
        return false;
    auto& requests = PresenceRequestWindowController::sharedPresenceRequestWindowController();
    if (!requests.request() || !requests.window()->isVisible())
        return false;
    if (!snapshot(*requests.window(), "presence-request"))
        return true;
    // Ignoring the request clears its window before the video call stage begins.
    requests.ignore(nullptr);
    startVideoCall();
    return true;
}
