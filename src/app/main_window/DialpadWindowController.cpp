/*
 * Keeps at most one floating dialpad window, a borderless attach window whose content is a
 * DialpadViewController's view and whose size is taken from that view. The instance lives in a
 * function-local unique_ptr: sharedController creates it on first use, releaseSharedController and
 * close destroy it, and dialpadExist asks about it without creating one. The skin and the
 * attachment to the main window both come from the brand's "Dialpad" section.
 */
#include "app/main_window/DialpadWindowController.h"

#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/main_window/DialpadViewController.h"
#include "app/main_window/MainAppWindow.h"
#include "engine/StartupService.h"
#include "platform/kit/View.h"
#include "widgets/QXAttachWindow.h"

#include <memory>

namespace {

std::unique_ptr<DialpadWindowController>& sharedInstance() {
    static std::unique_ptr<DialpadWindowController> controller;
    return controller;
}

const platform::Value& brandSection() {
    static const platform::Value empty;
    return hub::brand()["Dialpad"];
}

} // namespace

DialpadWindowController::DialpadWindowController()
    : _dialpad(std::make_shared<DialpadViewController>()) {
    // The phone status service is kept only when a current phone exists; otherwise it stays empty.
    if (const auto phone = currentPhone())
        _phoneStatusService = phone->getPhoneStatusService();
    const platform::Rect content({0, 0}, _dialpad->view()->frame().size);
    _myWindow = platform::make<QXAttachWindow>(content, platform::BorderlessWindowMask);
    // The controller owns the window through _myWindow, so closing it must not also free it.
    _myWindow->setReleasedWhenClosed(false);
    _myWindow->setContentView(_dialpad->view());
    // The window is built in code, so its setup is called here directly, after the content view is
    // set.
    awakeFromNib();
}

// Undocked first, so that going away never slides.
DialpadWindowController::~DialpadWindowController() {
    if (_myWindow) {
        _myWindow->setAttachWindow(nullptr);
        _myWindow->orderOut(nullptr);
    }
}

void DialpadWindowController::awakeFromNib() {
    const platform::Value& brand = brandSection();
    _myWindow->setSkinFromBrandSection(brand);
    // The window is attached only when the main window really is a MainAppWindow.
    if (auto* main = dynamic_cast<MainAppWindow*>(hub::mainWindow()))
        _myWindow->setAttachWindow(main);
    _myWindow->setAttachmentFromBrandSection(brand);
}

bool DialpadWindowController::dialpadExist() {
    return sharedInstance() != nullptr;
}

DialpadWindowController& DialpadWindowController::sharedController() {
    auto& shared = sharedInstance();
    // The first call builds the controller; later calls return that same one until it is released.
    if (!shared)
        shared = std::make_unique<DialpadWindowController>();
    return *shared;
}

void DialpadWindowController::releaseSharedController() {
    sharedInstance().reset();
}

bool DialpadWindowController::isVisible() const {
    // This is false both when no window exists and when it is hidden.
    return _myWindow && _myWindow->isVisible();
}

void DialpadWindowController::showWindow(platform::Object* sender) {
    _myWindow->orderFront(sender);
}

// Slides back behind the main window, then the window goes with the controller; the next use
// builds a fresh one, and nothing of this one is touched afterwards.
void DialpadWindowController::close() {
    _myWindow->close();
    releaseSharedController();
}
