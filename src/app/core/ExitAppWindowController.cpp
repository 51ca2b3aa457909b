/*
 * Builds a small modal panel that asks whether to exit, shows it over the main window and reports
 * the answer. ExitAppBuilder is the builder registered under "ExitApp". The constructor registers
 * it once and loads it with the controller as owner, and the builder stores the panel, message and
 * buttons in the controller's fields. runModal places the panel, fills in the message and runs it
 * modally. OK and Cancel reach ok and cancel through the action table, and both go through finish,
 * which records the answer, ends the modal run and hides the panel.
 */
#include "app/core/ExitAppWindowController.h"

#include "app/base/ActionTable.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "support/Localization.h"

#include <array>
#include <utility>

namespace {

// The one name used both to register the builder and to load it, so the two steps always refer to
// the same definition.
constexpr std::string_view interfaceName = "ExitApp";

} // namespace

// The interface definition "ExitApp": a titled panel with the message over OK and Cancel,
// OK the default button, Cancel answering Escape.
struct ExitAppBuilder {
    static void build(platform::InterfaceDefinitionLoad& load) {
        // A load with an owner of another type gives null here. The panel is still built, but its
        // buttons have a null target and no fields are stored.
        auto* owner = dynamic_cast<ExitAppWindowController*>(load.owner());
        auto panel = platform::make<platform::Panel>(platform::Rect{0, 0, 360, 110},
                                                     platform::TitledWindowMask);
        panel->setTitle(platform::Bundle::mainBundle().bundleName());
        platform::View* content = panel->contentView();

        // Starts empty, and runModal sets the text. Wrapping lets a long message use both lines of
        // the 44-point-high label.
        auto message = platform::TextField::labelWithString({}, platform::Rect{20, 50, 320, 44});
        message->cell()->setWraps(true);
        content->addSubview(message);

        // Each button targets the owner and sends an action string that actions() maps to a member
        // function. The lambda captures owner and content by reference, so it is only valid inside
        // build.
        auto button = [&](const platform::Rect& frame, std::string title, std::string action,
                          std::string key) {
            auto result = std::make_shared<platform::Button>(frame);
            result->setTitle(std::move(title));
            result->setAction(std::move(action));
            result->setTarget(owner);
            result->setKeyEquivalent(std::move(key));
            content->addSubview(result);
            return result;
        };
        // The "\r" key equivalent makes OK answer Return, and "\x1b" below makes Cancel answer
        // Escape. OK spans x 260 to 340, leaving a 20-point margin on the 360-wide panel, and
        // Cancel spans 170 to 250, 10 points to its left.
        auto ok = button({260, 12, 80, 28}, QXLS("msg.opt.dialog.button.ok", "OK"), "ok:", "\r");
        auto cancel = button({170, 12, 80, 28}, QXLS("msg.opt.dialog.button.cancel", "Cancel"),
                             "cancel:", "\x1b");

        // Added before the owner check, so the load keeps the panel even when no controller
        // receives it.
        load.addTopLevelObject(panel);
        if (!owner)
            return;
        owner->_window = panel;
        owner->_ibMessage = message;
        owner->_okButton = ok;
        owner->_cancelButton = cancel;
    }
};

void ExitAppWindowController::registerInterfaceDefinition() {
    // The guard keeps repeated constructions from registering the builder again.
    if (!platform::InterfaceDefinition::isRegistered(interfaceName))
        platform::InterfaceDefinition::registerDefinition(std::string(interfaceName),
                                                          &ExitAppBuilder::build);
}

ExitAppWindowController::ExitAppWindowController() {
    registerInterfaceDefinition();
    // Passing this as owner is what lets the builder fill _window and the other fields. If the
    // load fails, the failure is only logged, _window stays null and runModal answers false.
    if (!platform::InterfaceDefinition::load(interfaceName, this))
        platform::Log("The exit window cannot be loaded");
}

ExitAppWindowController::~ExitAppWindowController() {
    // Clears the buttons' targets so that a button still alive after the controller cannot send it
    // an action.
    if (_okButton)
        _okButton->setTarget(nullptr);
    if (_cancelButton)
        _cancelButton->setTarget(nullptr);
    if (_window)
        _window->orderOut(nullptr);
}

bool ExitAppWindowController::runModal(const std::string& message) {
    // Without a panel there is nothing to ask, and the answer is false, the same as Cancel.
    if (!_window)
        return false;
    // Top edge on the main window's top edge, centred on it horizontally.
    platform::Point topLeft;
    // Without a main window, topLeft keeps its default value. Example: a main frame at origin
    // (100, 200) sized 800×600 and a panel 360 wide give x = 100 + 400 − 180 = 320 and y = 200 +
    // 600 = 800.
    if (platform::Window* main = platform::Application::sharedApplication().mainWindow()) {
        const platform::Rect frame = main->frame();
        topLeft = {frame.origin.x + frame.size.width / 2 - _window->frame().size.width / 2,
                   frame.origin.y + frame.size.height};
    }
    _window->setFrameTopLeftPoint(topLeft);
    _window->makeKeyAndOrderFront(this);
    if (_ibMessage)
        _ibMessage->setStringValue(message);
    // The window may be answered and taken off the screen inside the modal run.
    const auto window = _window;
    // Returns once finish calls abortModal, and by then finish has already stored the answer in
    // _exit.
    platform::Application::sharedApplication().runModalForWindow(*window);
    return _exit;
}

void ExitAppWindowController::ok(platform::Object* /*sender*/) {
    finish(true);
}

void ExitAppWindowController::cancel(platform::Object* /*sender*/) {
    finish(false);
}

void ExitAppWindowController::finish(bool exit) {
    // The answer is stored before the modal run is aborted, so runModal reads the new value as
    // soon as the run returns.
    _exit = exit;
    platform::Application::sharedApplication().abortModal();
    if (_window)
        _window->orderOut(this);
}

// The keys must match the action strings the builder gives the buttons. The table is a
// function-local static, built on first call.
const ActionTable<ExitAppWindowController>& ExitAppWindowController::actions() {
    static const ActionTable<ExitAppWindowController> table{
        {"ok:", &ExitAppWindowController::ok},
        {"cancel:", &ExitAppWindowController::cancel},
    };
    return table;
}
