/*
 * Shows the workgroups window as one shared instance, made on first use through
 * sharedWindowController and destroyed by releaseSharedController. When a phone is current,
 * building the controller registers it as the delegate of that phone's workgroup service and asks
 * the service to subscribe again. Destroying it undoes this in reverse order and closes the sheets
 * it opened.
 */
#include "app/messaging/WorkgroupWindowController.h"

#include "app/base/Features.h"
#include "app/base/SharedWindowController.h"
#include "app/base/SheetsTracker.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "support/Localization.h"

namespace {

std::unique_ptr<WorkgroupWindowController>& sharedInstance() {
    static std::unique_ptr<WorkgroupWindowController> controller;
    return controller;
}

} // namespace

WorkgroupWindowController& WorkgroupWindowController::sharedController() {
    return sharedWindowController(sharedInstance());
}

void WorkgroupWindowController::releaseSharedController() {
    sharedInstance().reset();
}

WorkgroupWindowController::WorkgroupWindowController()
    : _window(platform::make<platform::Window>(platform::Rect(0, 0, 360, 420),
                                               platform::TitledWindowMask |
                                                   platform::ClosableWindowMask |
                                                   platform::MiniaturizableWindowMask)) {
    // The window is kept after the close box, so showWindow can bring the same window back.
    _window->setReleasedWhenClosed(false);
    _window->setTitle(QXLS("msg.workgroup.title", "Workgroups"));
    _phoneService = currentPhone();
    // Without a current phone, the window opens with no service behind it. The destructor checks
    // the same pointer.
    if (_phoneService) {
        _workgroupService = _phoneService->getWorkgroupService();
        _workgroupService->setDelegate(this);
        _workgroupService->retrySubscription();
    }
}

WorkgroupWindowController::~WorkgroupWindowController() {
    // Sheets registered with this controller as their creator go first, before the service stops
    // and the window is ordered out.
    SheetsTracker::sharedController().closeSheetsForCreator(this);
    if (_workgroupService) {
        _workgroupService->stop();
        _workgroupService->removeDelegate(this);
    }
    _window->orderOut(nullptr);
}

void WorkgroupWindowController::showWindow(platform::Object* /*sender*/) {
    _window->makeKeyAndOrderFront(nullptr);
}
