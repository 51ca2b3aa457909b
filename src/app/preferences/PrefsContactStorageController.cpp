/*
 * Builds the contact-storage pane: a pop-up of storage methods above two boxes in the same frame
 * (WebDAV and XCAP), of which only the one for the stored method is shown. On each showing the
 * fields are wired and bound to their settings through a new SettingBindings object. The user
 * name, password and path fields of the two boxes share one setting each, and settingChanged
 * copies a written value into the twin field. Changing the method, ending an edit or typing in any
 * field of the pane marks the preferences window as needing a restart. The typing observer is
 * added once per showing and removed on hide and in the destructor.
 */
#include "app/preferences/PrefsContactStorageController.h"

#include "app/base/ActionTable.h"
#include "app/base/SecureTextField.h"
#include "app/preferences/PrefsPaneKit.h"
#include "app/preferences/PrefsWindowController.h"
#include "engine/SettingBlock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Box.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"
#include "support/ValueTransformers.h"

using Kind = SettingBindings::Kind;
using prefs_pane::leaf;

namespace {
// The pane's size; both boxes take the area below the pop-up, inset 10 at the sides and 20 at the
// bottom.
constexpr double kWidth = 520, kHeight = 300;
// These selectors must match the strings mapped in actions().
constexpr std::string_view kMethodChanged = "methodChanged:";
constexpr std::string_view kSettingChanged = "settingChanged:";
// The stored method names, in pop-up order. The pop-up shows their transformed titles and is
// matched by title in both directions. "custom_mac" and "custom_sdk" have no box, so both boxes
// are hidden for them.
const char* const kMethods[] = {"local", "webdav", "xcap", "custom_mac", "custom_sdk"};
} // namespace

PrefsContactStorageController::PrefsContactStorageController() = default;

PrefsContactStorageController::~PrefsContactStorageController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<platform::View> PrefsContactStorageController::view() {
    if (!_view)
        buildView();
    return _view;
}

void PrefsContactStorageController::buildView() {
    using namespace prefs_pane;
    _view = paneView(kWidth, kHeight);
    _view->addSubview(label(QXLS("msg.preferences.contactStorage.method", "Keep contacts:"),
                            platform::Rect(16, kHeight - 36, 150, 20)));
    _method = std::make_shared<platform::PopUpButton>(platform::Rect(170, kHeight - 38, 220, 24));
    StorageMethodTransformer names;
    for (const char* method : kMethods)
        _method->addItemWithTitle(names.transformedValue(platform::Value(method)).stringValue());
    _view->addSubview(_method);
    // Both boxes in one place: one at most is shown.
    const platform::Rect boxFrame(10, 20, kWidth - 20, kHeight - 70);
    // Adds a label at x 8 and a field at x 142, one point lower and 22 high. Because the field
    // sends its action when editing ends, leaving the field writes it, not just pressing Return.
    auto field = [](const std::shared_ptr<platform::Box>& box, double y, const char* key,
                    const char* english, bool secure, double width = 280) {
        box->contentView()->addSubview(label(QXLS(key, english), platform::Rect(8, y, 130, 20)));
        std::shared_ptr<platform::TextField> made =
            secure ? std::make_shared<SecureTextField>(platform::Rect(142, y - 1, width, 22))
                   : std::make_shared<platform::TextField>(platform::Rect(142, y - 1, width, 22));
        made->setSendsActionOnEndEditing(true);
        box->contentView()->addSubview(made);
        return made;
    };
    _webDavBox = box(QXLS("msg.storagemethod.webdav", "WebDAV"), boxFrame);
    // Rows run 30 apart, down from 30 below the top of the box's content area.
    double y = _webDavBox->contentView()->frame().height() - 30;
    _webDavUsername = field(_webDavBox, y, "msg.preferences.contactStorage.user", "User name:", false);
    _webDavPassword = field(_webDavBox, y - 30, "msg.preferences.contactStorage.password", "Password:", true);
    _webDavPath = field(_webDavBox, y - 60, "msg.preferences.contactStorage.path", "Path:", false);
    _webDavPolltime = field(_webDavBox, y - 90, "msg.preferences.contactStorage.polltime",
                            "Check every (min):", false, 60);
    _xcapBox = box(QXLS("msg.storagemethod.xcap", "XCAP"), boxFrame);
    y = _xcapBox->contentView()->frame().height() - 30;
    _xcapUsername = field(_xcapBox, y, "msg.preferences.contactStorage.user", "User name:", false);
    _xcapPassword = field(_xcapBox, y - 30, "msg.preferences.contactStorage.password", "Password:", true);
    _xcapPath = field(_xcapBox, y - 60, "msg.preferences.contactStorage.path", "Path:", false);
    _view->addSubview(_webDavBox);
    _view->addSubview(_xcapBox);
}

// Wires the pop-up and all seven fields each time the pane is shown, adds the typing observer
// once, then loads the values.
void PrefsContactStorageController::viewWillShow(QXPrefWindowController&) {
    view();
    _method->setTarget(this);
    _method->setAction(std::string(kMethodChanged));
    for (platform::TextField* text : {_webDavUsername.get(), _webDavPassword.get(), _webDavPath.get(),
                                      _webDavPolltime.get(), _xcapUsername.get(), _xcapPassword.get(),
                                      _xcapPath.get()}) {
        text->setTarget(this);
        text->setAction(std::string(kSettingChanged));
    }
    // Typing in the pane (not elsewhere) asks for the restart too.
    if (!_observing) {
        platform::NotificationCenter::defaultCenter().addObserver(
            this, platform::ControlTextDidChangeNotification, nullptr,
            [this](const platform::Notification& n) {
                const auto* view = dynamic_cast<const platform::View*>(n.object);
                if (view && _view && view->isDescendantOf(_view.get()))
                    askForRestart();
            });
        _observing = true;
    }
    setup();
}

void PrefsContactStorageController::setup() {
    // A new SettingBindings replaces the one from the last showing; the twin fields of each box
    // are bound to the same key.
    _bindings = std::make_unique<SettingBindings>(true);
    prefs_pane::bindRows(*_bindings, {{_webDavUsername, Kind::text, "contactStorage/username"},
                                      {_xcapUsername, Kind::text, "contactStorage/username"},
                                      {_webDavPassword, Kind::text, "contactStorage/password"},
                                      {_xcapPassword, Kind::text, "contactStorage/password"},
                                      {_webDavPath, Kind::text, "contactStorage/path"},
                                      {_xcapPath, Kind::text, "contactStorage/path"},
                                      {_webDavPolltime, Kind::number, "contactStorage/polltime"}});
    _bindings->setNumberRule(_webDavPolltime.get(), {1, 999, 10, 10});
    StorageMethodTransformer names;
    _method->selectItemWithTitle(
        names.transformedValue(platform::Value(leaf("contactStorage/method")->stringSetting())).stringValue());
    showBoxes();
}

// Resigning first responder ends any open edit, which sends the field's action and writes the
// value. This must happen before _bindings is reset.
void PrefsContactStorageController::viewDidHide(QXPrefWindowController&) {
    if (_view && _view->window())
        _view->window()->makeFirstResponder(nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    _observing = false;
    _bindings.reset();
}

// Reads the stored setting rather than the pop-up, so methodChanged has to write the setting
// first.
void PrefsContactStorageController::showBoxes() {
    const std::string method = leaf("contactStorage/method")->stringSetting();
    _webDavBox->setHidden(method != "webdav");
    _xcapBox->setHidden(method != "xcap");
}

void PrefsContactStorageController::askForRestart() {
    PrefsWindowController::sharedPreferncesWindowController().setRestart(true);
}

void PrefsContactStorageController::methodChanged() {
    StorageMethodTransformer names;
    // A null selected item gives an empty title to the reverse transform.
    const auto* item = _method->selectedItem();
    const std::string method =
        names.reverseTransformedValue(platform::Value(item ? item->title() : std::string())).stringValue();
    leaf("contactStorage/method")->setStringSetting(method, true);
    showBoxes();
    askForRestart();
}

// The value is written by the bindings before this runs; the other box's field of the same
// setting shows it too.
void PrefsContactStorageController::settingChanged(platform::Object* sender) {
    // The fields of both boxes that share a setting; polltime has no twin because only WebDAV has
    // it.
    const std::pair<platform::TextField*, platform::TextField*> twins[] = {
        {_webDavUsername.get(), _xcapUsername.get()},
        {_webDavPassword.get(), _xcapPassword.get()},
        {_webDavPath.get(), _xcapPath.get()}};
    for (const auto& [webDav, xcap] : twins) {
        if (sender == webDav)
            xcap->setStringValue(webDav->stringValue());
        else if (sender == xcap)
            webDav->setStringValue(xcap->stringValue());
    }
    askForRestart();
}

const ActionTable<PrefsContactStorageController>& PrefsContactStorageController::actions() {
    static const ActionTable<PrefsContactStorageController> table{
        {kMethodChanged, &PrefsContactStorageController::methodChanged},
        {kSettingChanged, &PrefsContactStorageController::settingChanged},
    };
    return table;
}

// Ending the open edit makes its field send its action and write its value.
void PrefsContactStorageController::commitEditing() {
    if (_view && _view->window())
        _view->window()->makeFirstResponder(nullptr);
}
