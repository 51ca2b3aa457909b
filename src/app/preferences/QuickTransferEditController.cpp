/*
 * Runs one shared modal panel for adding or editing a single quick transfer. sharedController
 * builds the panel once with buildWindow and keeps it until cleanupShared runs. runModal fills the
 * fields, remembers the key window the panel came over, and blocks in the application's modal run
 * until ok or cancel calls end; end stops the run, hides the panel and makes that earlier window
 * key again. While the panel is up, text-change notifications keep OK enabled only when both
 * trimmed fields hold text. OK writes the entry through QuickTransferList::updateEntry and posts
 * QuickTransferRefreshNotification.
 */
#include "app/preferences/QuickTransferEditController.h"

#include "app/base/ActionTable.h"
#include "app/base/SheetsTracker.h"
#include "app/preferences/PrefsPaneKit.h"
#include "app/preferences/QuickTransferList.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/Control.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "support/StringExtensions.h"

namespace {

// A function-local static that holds the single instance; it is null until sharedController first
// runs, and null again after cleanupShared.
std::unique_ptr<QuickTransferEditController>& shared() {
    static std::unique_ptr<QuickTransferEditController> controller;
    return controller;
}

// These are the action strings the buttons send, and actions() maps the same strings to ok and
// cancel, so the two places must match.
constexpr std::string_view kOK = "ok:";
constexpr std::string_view kCancel = "cancel:";

} // namespace

QuickTransferEditController& QuickTransferEditController::sharedController() {
    if (!shared())
        shared() = std::make_unique<QuickTransferEditController>();
    return *shared();
}

bool QuickTransferEditController::sharedControllerExists() {
    return shared() != nullptr;
}

// cleanup stops a modal run and hides the window before reset destroys the controller.
void QuickTransferEditController::cleanupShared() {
    if (shared()) {
        shared()->cleanup();
        shared().reset();
    }
}

QuickTransferEditController::QuickTransferEditController() {
    buildWindow();
}

// Clears the window delegate, the notification observer and the button targets before the members
// are released, so nothing calls back into a destroyed controller.
QuickTransferEditController::~QuickTransferEditController() {
    if (_window)
        _window->setDelegate(nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    for (platform::Button* button : {_ibOKButton.get(), _ibCancelButton.get()})
        if (button)
            button->setTarget(nullptr);
    if (_window)
        _window->orderOut(nullptr);
}

void QuickTransferEditController::buildWindow() {
    using namespace prefs_pane;
    auto panel = platform::make<platform::Panel>(platform::Rect{0, 0, 460, 160},
                                                 platform::TitledWindowMask);
    panel->setTitle(QXLS("msg.quicktransfer.edit.title", "Quick Transfer"));
    // Closing only hides the panel, so each later runModal reuses the same panel.
    panel->setReleasedWhenClosed(false);
    // Modal: it stays above the program's other windows while it waits for its answer.
    panel->setLevel(platform::ModalPanelWindowLevel);
    platform::View* content = panel->contentView();
    // The two fields share one column, right of the longer label.
    content->addSubview(label(QXLS("msg.quicktransfer.edit.name", "Name:"), platform::Rect{16, 118, 134, 20}));
    _ibDisplayName = std::make_shared<platform::TextField>(platform::Rect{150, 116, 290, 22});
    content->addSubview(_ibDisplayName);
    content->addSubview(label(QXLS("msg.quicktransfer.edit.number", "Number or address:"),
                              platform::Rect{16, 86, 134, 20}));
    _ibNumber = std::make_shared<platform::TextField>(platform::Rect{150, 84, 290, 22});
    content->addSubview(_ibNumber);
    _ibDefaultCheckBox = checkBox(QXLS("msg.quicktransfer.edit.default", "Use as the default transfer"),
                                  platform::Rect{148, 54, 222, 20});
    content->addSubview(_ibDefaultCheckBox);
    // Each button sends its action string to this controller; the key equivalents "\r" and "\x1b"
    // make Return press OK and Escape press Cancel.
    auto button = [&](const platform::Rect& frame, std::string title, std::string_view action,
                      std::string key) {
        auto made = std::make_shared<platform::Button>(frame);
        made->setTitle(std::move(title));
        made->setTarget(this);
        made->setAction(std::string(action));
        made->setKeyEquivalent(std::move(key));
        content->addSubview(made);
        return made;
    };
    _ibOKButton = button({360, 12, 80, 28}, QXLS("msg.opt.dialog.button.ok", "OK"), kOK, "\r");
    _ibCancelButton = button({270, 12, 80, 28}, QXLS("msg.opt.dialog.button.cancel", "Cancel"), kCancel, "\x1b");
    _window = panel;
    _window->setDelegate(this);
}

void QuickTransferEditController::runModal(const std::string& name, const std::string& number,
                                           bool isDefault, long row) {
    // A call that arrives while the dialog is already running returns at once instead of nesting a
    // second modal run.
    if (!_window || _running)
        return;
    // The nullptr object filter means a text change in any control triggers the check; ok, end,
    // cleanup and the destructor remove this observer.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::ControlTextDidChangeNotification, nullptr,
        [this](const platform::Notification&) { textChanged(); });
    // Only a key window other than the panel itself is remembered, so that end has somewhere to
    // give focus back to.
    if (platform::Window* key = platform::Application::sharedApplication().keyWindow(); key && key != _window.get())
        _cameOver = key->weak_from_this();
    _window->center();
    _window->makeKeyAndOrderFront(this);
    _ibDisplayName->setStringValue(name);
    _ibNumber->setStringValue(number);
    _ibDefaultCheckBox->setState(isDefault ? platform::OnState : platform::OffState);
    _rowIndex = row;
    // ok checks the trimmed values again, so a blank entry passed in here still cannot be written.
    _ibOKButton->setEnabled(!name.empty() && !number.empty());
    _window->makeFirstResponder(_ibDisplayName.get());
    // Only the window it opens over gives up its sheets: one open on another window (a
    // contact being edited) waits for the dialog to end instead of being ended unanswered.
    if (const auto over = _cameOver.lock())
        SheetsTracker::sharedController().closeSheetsOnWindow(*over);
    _running = true;
    // The window may be answered and taken off the screen inside the modal run.
    const auto window = _window;
    platform::Application::sharedApplication().runModalForWindow(*window);
    // This line is reached after end or cleanup stops the run; clearing the flag lets the next
    // runModal start.
    _running = false;
}

void QuickTransferEditController::textChanged() {
    // For example, a name of "  " with a number of "204" leaves OK disabled, because the name is
    // empty once trimmed.
    _ibOKButton->setEnabled(!OrvantaExtensions::whitespaceAndNewlineTrimmed(_ibDisplayName->stringValue()).empty() &&
                            !OrvantaExtensions::whitespaceAndNewlineTrimmed(_ibNumber->stringValue()).empty());
}

void QuickTransferEditController::end() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // stopModal is called only for a run that runModal started; otherwise end just hides the
    // window.
    if (_running)
        platform::Application::sharedApplication().stopModal();
    _window->orderOut(this);
    // Focus goes back only to a window that still exists and is visible.
    if (auto over = _cameOver.lock(); over && over->isVisible())
        over->makeKeyAndOrderFront(nullptr);
    _cameOver.reset();
}

void QuickTransferEditController::ok(platform::Object*) {
    // Return reaches OK while a field is still being typed in: its text is taken first.
    _window->makeFirstResponder(nullptr);
    const std::string name = OrvantaExtensions::whitespaceAndNewlineTrimmed(_ibDisplayName->stringValue());
    const std::string number = OrvantaExtensions::whitespaceAndNewlineTrimmed(_ibNumber->stringValue());
    // The key equivalent reaches OK also while it is disabled.
    if (name.empty() || number.empty())
        return;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // A _rowIndex of -1, or any row past the end of the list, appends a new entry; a true default
    // flag clears the default on every other row.
    QuickTransferList::updateEntry(name, number, _ibDefaultCheckBox->state() == platform::OnState,
                                   _rowIndex);
    // Listeners reload their view of the shared list when this notification arrives.
    platform::NotificationCenter::defaultCenter().postNotificationName(QuickTransferRefreshNotification);
    end();
}

void QuickTransferEditController::cancel(platform::Object*) {
    end();
}

// Returning false stops the window from closing itself; cancel has already stopped the run and
// hidden the panel through end.
bool QuickTransferEditController::windowShouldClose(platform::Window&) {
    cancel(nullptr);
    return false;
}

void QuickTransferEditController::cleanup() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The modal run is stopped only when this panel is the application's current modal window.
    if (_window && platform::Application::sharedApplication().modalWindow() == _window.get())
        platform::Application::sharedApplication().stopModal();
    if (_window)
        _window->orderOut(this);
}

// The table is built once; TableActionTarget, a friend of this class, uses it to dispatch the
// buttons' action strings.
const ActionTable<QuickTransferEditController>& QuickTransferEditController::actions() {
    static const ActionTable<QuickTransferEditController> table{
        {kOK, &QuickTransferEditController::ok},
        {kCancel, &QuickTransferEditController::cancel},
    };
    return table;
}
