/*
 * Builds and runs a preferences pane for settings that apply to the whole program. `view()` builds
 * the controls once, in two stacked boxes. Each `viewWillShow` then takes the "application"
 * settings block from the current phone, points every control at a selector name that `actions()`
 * maps to a member, refills the double-click pop-up for the enabled features, and calls `setup()`
 * to load stored values into the controls. Control actions reach `settingChanged`, which writes
 * one leaf per sender. `viewDidHide` drops the block, so later actions do nothing until the pane
 * is shown again.
 */
#include "app/preferences/PrefsApplicationController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "app/preferences/PrefsPaneKit.h"
#include "engine/LoginProfileItem.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/StartupService.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"

#include <cstdlib>

namespace {

// The pane is 340 high: 200 for General, 110 for Messaging, and three 10-point margins above,
// between and below the boxes.
constexpr double kWidth = 520, kGeneralHeight = 200, kMessagingHeight = 110, kMargin = 10;
constexpr double kHeight = kGeneralHeight + kMessagingHeight + 3 * kMargin;
constexpr std::string_view kChanged = "settingChanged:";
constexpr std::string_view kResetLogin = "resetLoginOptions:";
constexpr std::string_view kDefaultSoftphone = "setDefaultSoftphone:";
// Stored in "doubleClickAction" to mean the feature is off. The pop-up's item tags are 0 to 3, so
// 4 never matches an item.
constexpr long kNoDoubleClickAction = 4;

template <class V>
std::shared_ptr<V> inBox(platform::Box& box, std::shared_ptr<V> view) {
    // A flexible bottom margin keeps the control at its distance from the box's top if the box
    // changes height.
    view->setAutoresizingMask(platform::ViewMinYMargin);
    box.contentView()->addSubview(view);
    return view;
}

// Called after the idle minutes or the idle switch are written, so the new value takes effect at
// once.
void refreshIdleInterval() {
    // The main window's module watches the idle time; there is none to tell before sign-in.
    if (hub::mainWindow())
        hub::refreshIdleInterval();
}

} // namespace

PrefsApplicationController::PrefsApplicationController() = default;
PrefsApplicationController::~PrefsApplicationController() = default;

// Only the leading number counts. "15 min" gives 15, "1500" gives 999, "-3" and "abc" give 10,
// because `strtoll` returns 0 when it finds no digits.
long PrefsApplicationController::normalisedIdleTime(const std::string& text) {
    if (text.empty())
        return 10;
    // `strtoll` skips leading spaces and stops at the first non-digit. On overflow it gives
    // LLONG_MAX, which the next test turns into 999.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value >= 1000)
        return 999;
    if (value <= 0)
        return 10;
    return static_cast<long>(value);
}

// Built on first use and kept across showings. Only the settings block is dropped on hide.
std::shared_ptr<platform::View> PrefsApplicationController::view() {
    if (!_view)
        buildView();
    return _view;
}

// Y grows upward from the pane's bottom edge. The General box sits at y 130 and Messaging at y 10,
// each with a 10-point margin.
void PrefsApplicationController::buildView() {
    using namespace prefs_pane;
    _view = paneView(kWidth, kHeight);
    const double boxWidth = kWidth - 2 * kMargin;
    _generalBox = box(QXLS("msg.preferences.application.general", "General"),
                      platform::Rect(kMargin, kHeight - kMargin - kGeneralHeight, boxWidth, kGeneralHeight));
    _messagingBox = box(QXLS("msg.preferences.application.messaging", "Messaging"),
                        platform::Rect(kMargin, kHeight - 2 * kMargin - kGeneralHeight - kMessagingHeight,
                                       boxWidth, kMessagingHeight));
    // Both boxes widen with the pane and keep their distance to its top when it grows taller.
    for (const auto& made : {_generalBox, _messagingBox}) {
        made->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
        _view->addSubview(made);
    }
    // Rows start 28 below the content's top and step down 30 each. The step before the 28-high
    // button is 40.
    double y = _generalBox->contentView()->frame().height() - 28;
    _enableIdle = inBox(*_generalBox, checkBox(QXLS("msg.preferences.application.idle",
                                                    "Show me as away when idle for"),
                                               platform::Rect(8, y, 230, 20)));
    _idleTimerText = inBox(*_generalBox, std::make_shared<platform::TextField>(platform::Rect(242, y - 1, 50, 22)));
    // The field also sends its action when editing ends, not only on Return. `commitEditing`
    // relies on this to save a half-typed value.
    _idleTimerText->setSendsActionOnEndEditing(true);
    inBox(*_generalBox, label(QXLS("msg.preferences.application.minutes", "minutes"),
                              platform::Rect(298, y, 80, 20)));
    y -= 30;
    _pauseBackgroundMusic = inBox(
        *_generalBox, checkBox(QXLS("msg.preferences.application.pauseMusic",
                                    "Pause music players during calls"),
                               platform::Rect(8, y, 400, 20)));
    y -= 30;
    _enableDoubleClickAction = inBox(
        *_generalBox, checkBox(QXLS("msg.preferences.application.doubleClick",
                                    "Double-clicking a contact starts:"),
                               platform::Rect(8, y, 230, 20)));
    // Left empty here. `viewWillShow` fills and tags the items on each showing.
    _doubleClickAction = inBox(*_generalBox, std::make_shared<platform::PopUpButton>(platform::Rect(242, y - 3, 140, 26)));
    y -= 30;
    _defaultSoftphone = inBox(
        *_generalBox, checkBox(QXLS("msg.preferences.application.defaultPhone",
                                    "Open sip, tel and callto links with ${PRODUCT_NAME}"),
                               platform::Rect(8, y, 460, 20)));
    y -= 40;
    _enableLogin = inBox(*_generalBox, std::make_shared<platform::Button>(platform::Rect(8, y, 220, 28)));
    _enableLogin->setTitle(QXLS("msg.preferences.application.forgetLogin", "Forget Sign-in Details"));

    y = _messagingBox->contentView()->frame().height() - 26;
    inBox(*_messagingBox, label(QXLS("msg.preferences.application.enterKey", "The Return key:"),
                                platform::Rect(8, y, 120, 20)));
    // Tag 1 is "Sends the message". `settingChanged` stores `selectedTag() != 0` as "enterAction",
    // so tag 1 writes true.
    _enterActionMatrix = inBox(
        *_messagingBox,
        radioMatrix(platform::Rect(132, y - 22, 340, 42),
                    {{QXLS("msg.preferences.application.enterSends", "Sends the message"), 1},
                     {QXLS("msg.preferences.application.enterNewLine", "Starts a new line"), 0}}));
    y -= 52;
    _showTimeStamp = inBox(*_messagingBox, checkBox(QXLS("msg.preferences.application.timestamps",
                                                         "Show the time of each message in chats"),
                                                    platform::Rect(8, y, 400, 20)));
}

// Gives null while no settings block is held: before the first showing, after `viewDidHide`, or
// when there was no phone at show time.
std::shared_ptr<SettingBlock> PrefsApplicationController::setting(const char* key) const {
    return _appSettings ? _appSettings->sub(key) : nullptr;
}

void PrefsApplicationController::viewWillShow(QXPrefWindowController&) {
    // The controls must exist before they are wired and filled below.
    view();
    auto phone = currentPhone();
    // With no phone the block stays null. `setup` then shows defaults (10 minutes, switches off)
    // and `settingChanged` ignores edits.
    _appSettings =
        phone ? SettingBranch::preferences("application").make(phone->getPreferenceSettings())
              : nullptr;
    _enterActionMatrix->setTarget(this);
    _enterActionMatrix->setAction(std::string(kChanged));
    // The action is a selector name, resolved through `actions()`. Every listed control goes to
    // the same handler, which tells them apart by sender.
    for (platform::Control* control :
         {static_cast<platform::Control*>(_idleTimerText.get()), static_cast<platform::Control*>(_enableIdle.get()),
          static_cast<platform::Control*>(_pauseBackgroundMusic.get()),
          static_cast<platform::Control*>(_showTimeStamp.get()),
          static_cast<platform::Control*>(_enableDoubleClickAction.get()),
          static_cast<platform::Control*>(_doubleClickAction.get())}) {
        control->setTarget(this);
        control->setAction(std::string(kChanged));
    }
    _enableLogin->setTarget(this);
    _enableLogin->setAction(std::string(kResetLogin));
    _defaultSoftphone->setTarget(this);
    _defaultSoftphone->setAction(std::string(kDefaultSoftphone));

    // Rebuilt on every showing so the list follows the features enabled at that moment. CALL is
    // always the first item.
    _doubleClickAction->removeAllItems();
    _doubleClickAction->addItemWithTitle(QXLS("msg.contextmenuitem.call", "CALL"));
    if (featureOn("instantMessagingEnabled"))
        _doubleClickAction->addItemWithTitle(QXLS("msg.default.double.action.im", "IM"));
    if (featureOn("textMessagingEnabled"))
        _doubleClickAction->addItemWithTitle(QXLS("msg.default.double.action.SMS", "SMS"));
    if (featureOn("sendEmailEnabled"))
        _doubleClickAction->addItemWithTitle(QXLS("msg.contact.address_type.email", "Email"));
    // Tags are given by matching titles, so each item keeps its tag whatever its position. For
    // example, without IM the SMS item is second but still gets tag 2.
    const std::pair<std::string, long> tags[] = {
        {QXLS("msg.contextmenuitem.call", "CALL"), 0},
        {QXLS("msg.default.double.action.im", "IM"), 1},
        {QXLS("msg.default.double.action.SMS", "SMS"), 2},
        {QXLS("msg.contact.address_type.email", "Email"), 3}};
    for (const auto& item : _doubleClickAction->itemArray())
        for (const auto& [title, tag] : tags)
            if (item->title() == title)
                item->setTag(tag);
    // Runs after tagging so that `setup` can select the stored action by tag.
    setup();
}

void PrefsApplicationController::setup() {
    // A missing leaf reads as false.
    auto read = [&](const char* key) {
        auto leaf = setting(key);
        return leaf && leaf->boolSetting();
    };
    auto idle = setting("setIdleTimer");
    // An unset value shows 10, the same fallback `normalisedIdleTime` uses.
    _idleTimerText->setStringValue(std::to_string(idle && !idle->value().isNull() ? idle->longSetting() : 10));
    auto enter = setting("enterAction");
    // A stored true selects tag 1, "Sends the message". A missing or false value selects "Starts a
    // new line".
    _enterActionMatrix->selectCellWithTag(enter && enter->boolSetting() ? 1 : 0);
    const bool idleOn = read("enableIdleTimer");
    _enableIdle->setState(idleOn ? platform::OnState : platform::OffState);
    _pauseBackgroundMusic->setState(read("pauseBackgroundMusic") ? platform::OnState : platform::OffState);
    _showTimeStamp->setState(read("imShowTimestamps") ? platform::OnState : platform::OffState);
    // The minutes field can only be edited while the idle switch is on; `settingChanged` keeps
    // this in step.
    _idleTimerText->setEnabled(idleOn);

    // The whole Messaging box is hidden unless presence is enabled.
    _messagingBox->setHidden(!featureOn("presenceEnabled"));

    auto phone = currentPhone();
    // Shows what the phone reports at this moment, not a stored preference.
    _defaultSoftphone->setState(phone && phone->areWeTheDefaultPhoneApplication() ? platform::OnState
                                                                                  : platform::OffState);
    _defaultSoftphone->setHidden(!featureOn("commandLineInterfaceEnabled"));

    const auto profile = hub::loginProfile();
    const bool noLogin = profile && profile->type() == LoginProfileItem::NO_LOGIN;
    // Shown only when the sign-in feature is on and the current login profile is of type NO_LOGIN.
    // It is re-enabled each time because `resetLoginOptions` disables it.
    _enableLogin->setHidden(!(featureOn("loginEnabled") && noLogin));
    _enableLogin->setEnabled(true);

    auto action = setting("doubleClickAction");
    // An unset value reads as 0 (CALL), so the double-click action starts out on, with CALL
    // chosen.
    const long stored = action && !action->value().isNull() ? static_cast<long>(action->longSetting()) : 0;
    // Any stored value other than 4 counts as on, including tags whose item is no longer in the
    // list.
    if (stored != kNoDoubleClickAction) {
        _enableDoubleClickAction->setState(platform::OnState);
        _doubleClickAction->setEnabled(true);
        // A choice whose feature has gone since shows no item.
        if (!_doubleClickAction->selectItemWithTag(stored))
            _doubleClickAction->selectItem(nullptr);
    } else {
        _enableDoubleClickAction->setState(platform::OffState);
        // The pop-up is only disabled. Its selection is kept and is stored again if the switch is
        // turned back on.
        _doubleClickAction->setEnabled(false);
    }
}

void PrefsApplicationController::viewDidHide(QXPrefWindowController&) {
    // Releasing the block makes `setting()` return null and `settingChanged` return at once until
    // the next showing.
    _appSettings.reset();
}

void PrefsApplicationController::commitEditing() {
    // Clearing the first responder ends editing in the idle field, which then sends its action and
    // saves the typed value.
    if (_view && _view->window())
        _view->window()->makeFirstResponder(nullptr);
}

// Finds the control by comparing `sender` with each held control. Each branch writes the leaf that
// control stands for.
void PrefsApplicationController::settingChanged(platform::Object* sender) {
    if (!_appSettings)
        return;
    if (sender == _idleTimerText.get()) {
        const long minutes = normalisedIdleTime(_idleTimerText->stringValue());
        // The clamped value is written back into the field, so a typed "1500" then reads "999".
        _idleTimerText->setStringValue(std::to_string(minutes));
        setting("setIdleTimer")->setLongSetting(minutes, true);
        refreshIdleInterval();
    } else if (sender == _enterActionMatrix.get()) {
        setting("enterAction")->setBoolSetting(_enterActionMatrix->selectedTag() != 0, true);
    } else if (sender == _enableIdle.get()) {
        // Besides storing the switch, this enables or disables the minutes field to match.
        const bool on = _enableIdle->state() == platform::OnState;
        setting("enableIdleTimer")->setBoolSetting(on, true);
        _idleTimerText->setEnabled(on);
        refreshIdleInterval();
    } else if (sender == _pauseBackgroundMusic.get()) {
        setting("pauseBackgroundMusic")->setBoolSetting(_pauseBackgroundMusic->state() == platform::OnState, true);
    } else if (sender == _showTimeStamp.get()) {
        auto leaf = setting("imShowTimestamps");
        leaf->setBoolSetting(_showTimeStamp->state() == platform::OnState, true);
        // The only branch that also calls `commit()` on its leaf.
        leaf->commit();
    } else if (sender == _enableDoubleClickAction.get()) {
        const bool on = _enableDoubleClickAction->state() == platform::OnState;
        const platform::MenuItem* item = _doubleClickAction->selectedItem();
        // Turning on stores the selected item's tag, or 0 (CALL) if nothing is selected; turning
        // off stores 4. With SMS selected, turning on stores 2.
        setting("doubleClickAction")->setLongSetting(on ? (item ? item->tag() : 0) : kNoDoubleClickAction, true);
        _doubleClickAction->setEnabled(on);
    } else if (sender == _doubleClickAction.get()) {
        // With no item selected nothing is written.
        if (const platform::MenuItem* item = _doubleClickAction->selectedItem())
            setting("doubleClickAction")->setLongSetting(item->tag(), true);
    }
}

// Clears the remembered sign-in in user defaults: the last profile ID becomes 0, the remember
// flags false and the last values empty. `synchronize` writes them out, and the button stays
// disabled until the next `setup`.
void PrefsApplicationController::resetLoginOptions() {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setInteger("login.lastProfileID", 0);
    for (const char* key : {"login.remember.username", "login.remember.displayname", "login.remember.authname",
                            "login.remember.password", "login.remember.autosignin"})
        defaults.setBool(key, false);
    for (const char* key : {"login.last_value.username", "login.last_value.displayname",
                            "login.last_value.authname", "login.last_value.password", "login.last_value.server"})
        defaults.setString(key, "");
    defaults.synchronize();
    _enableLogin->setEnabled(false);
}

// By this point the click has already toggled the box, so its state gives the request: on asks to
// become the handler, off asks to stop.
void PrefsApplicationController::setDefaultSoftphone() {
    auto phone = currentPhone();
    if (!phone)
        return;
    // The box waits for the desktop's answer, then shows what the desktop says: a desktop
    // without the program's entry keeps it off; a change that failed is told.
    _defaultSoftphone->setEnabled(false);
    // The weak pointer to `_alive` expires when the controller is destroyed, so a late answer
    // returns before touching `this`.
    auto done = [this, alive = std::weak_ptr<bool>(_alive)](bool ok) {
        auto phone = currentPhone();
        if (!alive.lock() || !phone)
            return;
        _defaultSoftphone->setEnabled(true);
        // The box shows the state the phone reports after the request, not the state that was
        // asked for.
        _defaultSoftphone->setState(phone->areWeTheDefaultPhoneApplication() ? platform::OnState
                                                                             : platform::OffState);
        // The warning is shown only if the pane is in a window.
        if (!ok)
            if (platform::Window* window = _view ? _view->window() : nullptr)
                OrvantaExtensions::sheetOK(
                    window, QXLS("msg.preferences.application.linksNotChanged",
                                 "The desktop's handler of call links could not be changed."),
                    "", platform::AlertStyle::Warning);
    };
    if (_defaultSoftphone->state() == platform::OnState)
        phone->makeUsTheDefaultPhoneApplication(std::move(done));
    else
        phone->clearDefaultPhoneApplication(std::move(done));
}

// Built once. The keys are the same selector strings given to the controls in `viewWillShow`.
const ActionTable<PrefsApplicationController>& PrefsApplicationController::actions() {
    static const ActionTable<PrefsApplicationController> table{
        {kChanged, &PrefsApplicationController::settingChanged},
        {kResetLogin, &PrefsApplicationController::resetLoginOptions},
        {kDefaultSoftphone, &PrefsApplicationController::setDefaultSoftphone},
    };
    return table;
}
