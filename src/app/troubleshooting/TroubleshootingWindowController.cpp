/*
 * Builds the troubleshooting window. It registers a window definition that holds a "Place Test
 * Call" button, makes panes by name, and lists Audio, Video, Devices and Diagnostics in the
 * toolbar, with Video and Diagnostics only when their features are on. When the window loads with
 * the connectServiceEnabled feature, the controller takes the current phone's connect and
 * conversation services and becomes their delegate. Their callbacks then enable the test-call
 * button only while the service is connected and can place a test call. The button is moved into
 * the toolbar's own view at each showing, and actions are tried against a local table before the
 * base class.
 */
#include "app/troubleshooting/TroubleshootingWindowController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/troubleshooting/TrsAudioController.h"
#include "app/troubleshooting/TrsDeviceController.h"
#include "app/troubleshooting/TrsDiagnosticController.h"
#include "app/troubleshooting/TrsNetworkController.h"
#include "app/troubleshooting/TrsVideoController.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Button.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"
#include "support/Notifications.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The action name the button sends; the action table maps it to testCall.
constexpr std::string_view kTestCall = "testCall:";

void registerTroubleshootingInterfaceDefinition() {
    // The definition is registered once per process under the controller's nib name, and any later
    // controller reuses it.
    if (platform::InterfaceDefinition::isRegistered(TroubleshootingWindowController::nibName()))
        return;
    platform::InterfaceDefinition::registerDefinition(
        std::string(TroubleshootingWindowController::nibName()),
        [](platform::InterfaceDefinitionLoad& load) {
            // The window is 520 by 300, titled, closable and miniaturizable, and is not released
            // when closed.
            auto window = platform::make<platform::Window>(platform::Rect(0, 0, 520, 300),
                                                           platform::TitledWindowMask |
                                                               platform::ClosableWindowMask |
                                                               platform::MiniaturizableWindowMask);
            window->setTitle(QXLS("msg.troubleshooting.title", "Troubleshooting"));
            window->setReleasedWhenClosed(false);
            load.addTopLevelObject(window);
            // The owner is null when the load has no owner or its owner is of another class; the
            // button is still made, with a null target, and nothing is handed over.
            auto* owner = dynamic_cast<TroubleshootingWindowController*>(load.owner());
            auto button = platform::Button::buttonWithTitle(
                QXLS("msg.troubleshooting.testcall", "Place Test Call"), owner,
                std::string(kTestCall), platform::Rect(0, 0, 130, 28));
            button->setAutoresizingMask(platform::ViewMinXMargin);
            if (owner) {
                // The button is not yet in any view here; placeTestCallButton puts it into the
                // toolbar's view.
                owner->setTestCallButton(button);
                owner->setWindow(window);
            }
        });
}

} // namespace

TroubleshootingWindowController::PaneMakers TroubleshootingWindowController::defaultPaneMakers() {
    // "Network" has a maker even though setupToolbar never lists it, so that pane is made only
    // when asked for by name.
    return {
        {"Devices", [] { return std::make_shared<TrsDeviceController>(); }},
        {"Audio", [] { return std::make_shared<TrsAudioController>(); }},
        {"Video", [] { return std::make_shared<TrsVideoController>(); }},
        {"Diagnostics", [] { return std::make_shared<TrsDiagnosticController>(); }},
        {"Network", [] { return std::make_shared<TrsNetworkController>(); }},
    };
}

TroubleshootingWindowController::TroubleshootingWindowController() {
    registerTroubleshootingInterfaceDefinition();
    // The logging pane listens for the log to send from the start, shown or not.
    if (auto logging = diagnostics())
        logging->awakeFromNib();
}

TroubleshootingWindowController::~TroubleshootingWindowController() {
    // Unhooks from notifications and from both services before releasing them.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_connectService) {
        _connectService->removeDelegate(this);
        _connectService.reset();
    }
    if (_conversationService) {
        _conversationService->removeDelegate(this);
        _conversationService.reset();
    }
}

std::shared_ptr<QXPrefPane> TroubleshootingWindowController::devices() {
    return makePane("Devices");
}
std::shared_ptr<TrsNetworkController> TroubleshootingWindowController::network() {
    // dynamic_pointer_cast yields null when the "Network" maker made some other pane type; the
    // same holds for the accessors below.
    return std::dynamic_pointer_cast<TrsNetworkController>(makePane("Network"));
}
std::shared_ptr<TrsAudioController> TroubleshootingWindowController::audio() {
    return std::dynamic_pointer_cast<TrsAudioController>(makePane("Audio"));
}
std::shared_ptr<TrsVideoController> TroubleshootingWindowController::video() {
    return std::dynamic_pointer_cast<TrsVideoController>(makePane("Video"));
}
std::shared_ptr<TrsDiagnosticController> TroubleshootingWindowController::diagnostics() {
    return std::dynamic_pointer_cast<TrsDiagnosticController>(makePane("Diagnostics"));
}

void TroubleshootingWindowController::windowDidLoad() {
    // The services are fetched at most once per controller, and only with the feature and a
    // current phone; otherwise both stay null.
    if (!_connectService && featureOn("connectServiceEnabled")) {
        if (auto phone = currentPhone()) {
            _connectService = phone->getConnectService();
            _conversationService = phone->getConversationService();
            if (_connectService)
                _connectService->setDelegate(this);
            if (_conversationService)
                _conversationService->setDelegate(this);
        }
    }
    // Without a connect service the button is hidden, not disabled, and it stays hidden, since
    // showWindow only updates a visible button. Only canTestCall counts here; the connection state
    // is added in updateTestCallButton.
    if (_testCallButton && _connectService)
        _testCallButton->setEnabled(_connectService->canTestCall());
    else if (_testCallButton)
        _testCallButton->setHidden(true);
    QXPrefWindowController::windowDidLoad();
}

void TroubleshootingWindowController::setupToolbar() {
    // Every gate is written out: GCC 12 leaves the empty gate's constructor undefined when the
    // member's own default fills it here.
    static const std::vector<PaneRow> rows = {
        {"Audio", [] { return QXLS("msg.troubleshooting.audio.caption", "Audio"); }, nullptr},
        {"Video", [] { return QXLS("msg.video.caption", "Video"); },
         [] { return featureOn("allow_video"); }},
        {"Devices", [] { return QXLS("msg.troubleshooting.devices.caption", "Devices"); },
         nullptr},
        {"Diagnostics",
         [] { return QXLS("msg.troubleshooting.diagnostics.caption", "Diagnostics"); },
         [] { return featureOn("loggingEnabled"); }},
    };
    addPanes(rows);
}

void TroubleshootingWindowController::showWindow(platform::Object* sender) {
    // With no window nothing is shown and the button is left untouched.
    if (!window())
        return;
    if (_testCallButton && !_testCallButton->isHidden() && _connectService)
        _testCallButton->setEnabled(_connectService->canTestCall());
    QXPrefWindowController::showWindow(sender);
    // The button is placed again on every showing, after the base class has shown the window.
    placeTestCallButton();
}

// The button sits at the right end of the toolbar, whichever pane is shown.
void TroubleshootingWindowController::placeTestCallButton() {
    platform::Window* window = this->window();
    // Does nothing when the button, the window or its toolbar is missing, or when the toolbar has
    // no view.
    if (!_testCallButton || !window || !window->toolbar())
        return;
    platform::View* strip = window->toolbar()->toolbarView();
    if (!strip)
        return;
    // The button is added once; later showings only move it.
    if (_testCallButton->superview() != strip)
        strip->addSubview(_testCallButton);
    const platform::Rect bounds = strip->bounds();
    const platform::Size size = _testCallButton->frame().size;
    // The button sits 12 from the strip's right edge, centred vertically and rounded down. For
    // example, a 520 by 40 strip and a 130 by 28 button give the origin (378, 6).
    _testCallButton->setFrameOrigin(
        {bounds.width() - size.width - 12, std::floor((bounds.height() - size.height) / 2)});
}

void TroubleshootingWindowController::updateTestCallButton() {
    // Both conditions must hold. The two delegate callbacks below ignore their argument and
    // re-read both conditions from the service.
    if (_testCallButton && _connectService)
        _testCallButton->setEnabled(_connectService->isConnected() &&
                                    _connectService->canTestCall());
}

void TroubleshootingWindowController::ovcsIsConnected(bool) {
    updateTestCallButton();
}

void TroubleshootingWindowController::newConversationAllowed(bool) {
    updateTestCallButton();
}

void TroubleshootingWindowController::testCall(platform::Object* sender) {
    hub::makeTestCall(sender);
}

const ActionTable<TroubleshootingWindowController>& TroubleshootingWindowController::actions() {
    // A single entry maps the button's action name to testCall.
    static const ActionTable<TroubleshootingWindowController> table{
        {kTestCall, &TroubleshootingWindowController::testCall},
    };
    return table;
}

bool TroubleshootingWindowController::respondsToAction(std::string_view action) const {
    // Local actions answer first; any other action falls through to the base controller.
    return actions().responds(action) || QXPrefWindowController::respondsToAction(action);
}

bool TroubleshootingWindowController::tryToPerform(std::string_view action,
                                                   platform::Object* sender) {
    return actions().perform(*this, action, sender) ||
           QXPrefWindowController::tryToPerform(action, sender);
}
