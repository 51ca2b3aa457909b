#include "app/core/AppController.h"
#include "app/preferences/PrefsWindowController.h"
#include "app/tour/SnapshotTour.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "app/troubleshooting/TrsDeviceController.h"
#include "platform/kit/Window.h"

namespace {

enum Step { open, verdict, devicesPane };

} // namespace

void SnapshotTour::startTroubleshooting() {
    _stage = Stage::troubleshooting;
    _troubleshootingStep = open;
    _stepStarted = platform::RunLoop::main().now();
}

// The tour's devices are simulated: the microphone hears someone speak after a second, and the
// test sound's levels reach the speaker meter as it plays.
bool SnapshotTour::pollTroubleshooting() {
    AppController* app = AppController::sharedAppController();
    if (!app)
        return false;
    auto& troubleshooting =
        TroubleshootingWindowController::sharedTroubleshootingWindowController();
    auto pane = std::dynamic_pointer_cast<TrsDeviceController>(troubleshooting.devices());
    if (!pane) {
        fail("the troubleshooting window has no device test");
        return true;
    }
    switch (_troubleshootingStep) {
    case open: {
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
    case verdict:
        if (pane->micState() != 1)
            return false;
        if (!pane->playing())
            pane->playSound(nullptr);
        if (pane->speakerState() != 1)
            return false;
        if (!snapshot(*troubleshooting.window(), "troubleshooting-devices-verdict"))
            return true;
        pane->playSound(nullptr);
        troubleshooting.window()->performClose(nullptr);
        _troubleshootingStep = devicesPane;
        _stepStarted = platform::RunLoop::main().now();
        return true;
    case devicesPane: {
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
