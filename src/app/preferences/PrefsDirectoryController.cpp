/*
 * Builds the directory preferences pane and keeps its controls in step with the LDAP and synch
 * setting blocks of the current phone. The view is built once, on first request. Each viewWillShow
 * fetches both blocks, refills the two pop-ups, points the controls at this controller by action
 * name and fills them through initService and its three init helpers. Each action handler finds
 * its setting by comparing the sender with the stored controls, then writes it with commit;
 * actions() resolves the action names. viewDidHide may start a directory query, then drops both
 * blocks, so the handlers do nothing until the next show.
 */
#include "app/preferences/PrefsDirectoryController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SecureTextField.h"
#include "app/base/SettingPath.h"
#include "app/base/SheetsTracker.h"
#include "engine/DirectoryService.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/Font.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"

#include <algorithm>

using platform::Rect;

namespace {

// Size of the pane's root view. Rows near the top are placed by subtracting an offset from
// paneHeight.
constexpr double paneWidth = 640;
constexpr double paneHeight = 520;

// Adds a label and an editable, bezeled text field on one row of parent and returns the field. The
// label sits 2 points above y and is labelWidth wide. The field begins 4 points to the right of
// the label and is fieldWidth wide and 22 high; for x = 20 and labelWidth = 125 it starts at x =
// 149. With secure set, the field is a SecureTextField.
std::shared_ptr<platform::TextField> field(platform::View& parent, const std::string& label,
                                           double x, double y, double labelWidth,
                                           double fieldWidth, bool secure = false) {
    parent.addSubview(platform::TextField::labelWithString(label, Rect(x, y + 2, labelWidth, 18)));
    std::shared_ptr<platform::TextField> text =
        secure ? platform::make<SecureTextField>(Rect(x + labelWidth + 4, y, fieldWidth, 22))
               : platform::make<platform::TextField>(Rect(x + labelWidth + 4, y, fieldWidth, 22));
    text->setEditable(true);
    text->setSelectable(true);
    text->setBezeled(true);
    parent.addSubview(text);
    return text;
}

// Makes a switch-type button with the given title. Unlike field, it does not add the button to a
// view, so the caller must.
std::shared_ptr<platform::Button> checkBox(const std::string& title, const Rect& frame) {
    auto box = platform::make<platform::Button>(frame);
    box->setButtonType(platform::SwitchButton);
    box->setTitle(title);
    return box;
}

} // namespace

PrefsDirectoryController::PrefsDirectoryController() = default;

PrefsDirectoryController::~PrefsDirectoryController() = default;

// Parses the leading integer of the trimmed text and forces it into 0 through 999,999,999. For
// example, 1,500,000,000 becomes 999,999,999 and -5 becomes 0.
long PrefsDirectoryController::clampedNumber(const std::string& text) {
    const std::int64_t value = platform::leadingInteger(platform::trimmedWhitespace(text));
    if (value >= 1000000000)
        return 999999999;
    return value <= 0 ? 0 : static_cast<long>(value);
}

// Builds only on the first call, so repeated calls return the same controls.
std::shared_ptr<platform::View> PrefsDirectoryController::view() {
    if (!_view)
        buildView();
    return _view;
}

void PrefsDirectoryController::buildView() {
    _view = platform::make<platform::View>(Rect(0, 0, paneWidth, paneHeight));
    _view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    _view->addSubview(platform::TextField::labelWithString(
        QXLS("msg.directory.method", "Directory method:"), Rect(20, paneHeight - 34, 130, 18)));
    // Its items are added in viewWillShow, not here. Index 0 means no directory and index 1 means
    // LDAP.
    _method = platform::make<platform::PopUpButton>(Rect(154, paneHeight - 38, 140, 26));
    _view->addSubview(_method);
    _syncButton = checkBox(QXLS("msg.directory.synch", "Synchronize contacts with the directory"),
                           Rect(310, paneHeight - 36, 320, 20));
    _view->addSubview(_syncButton);
    // Shown in place of the setup view when LDAP is off.
    _naMessage = platform::TextField::labelWithString(
        QXLS("msg.directory.notconfigured",
             "No directory is configured. Choose LDAP to search a company directory."),
        Rect(20, paneHeight - 90, paneWidth - 40, 36));
    _view->addSubview(_naMessage);

    // Holds every LDAP control below the top row, so it can be hidden as a whole. It ends 50
    // points below the pane's top. Rows start at y = 440, each row moves down 26 and each section
    // gap is 34.
    const double setupHeight = paneHeight - 50;
    _setupView = platform::make<platform::View>(Rect(0, 0, paneWidth, setupHeight));
    _view->addSubview(_setupView);
    platform::View& setup = *_setupView;
    double y = setupHeight - 30;
    // Labels of the left column, and the right column's start, wide enough for the longest
    // words ("Maximum results:", "Mobile number:").
    const double labelWidth = 125, wide = 160, right = 330;
    // Adds a bold heading at the current y and moves y down one row. It captures y by reference,
    // so the rows that follow continue below it.
    auto section = [&](const std::string& title) {
        setup.addSubview(platform::TextField::labelWithString(
            title, Rect(20, y, 300, 18), platform::Font::boldSystemFontOfSize(12)));
        y -= 26;
    };
    section(QXLS("msg.directory.server", "Server"));
    _server = field(setup, QXLS("msg.directory.ldapServer", "LDAP server:"), 20, y, labelWidth,
                    wide);
    _startTLS = checkBox(QXLS("msg.directory.startTLS", "Use StartTLS"), Rect(right, y, 200, 20));
    setup.addSubview(_startTLS);
    y -= 26;
    setup.addSubview(platform::TextField::labelWithString(
        QXLS("msg.directory.authMethod", "Authentication:"), Rect(20, y + 2, labelWidth, 18)));
    // The pop-up is shifted 2 points below the label's row to line up with the taller control; its
    // items are filled in viewWillShow.
    _authMethod = platform::make<platform::PopUpButton>(Rect(20 + labelWidth + 4, y - 2, wide, 26));
    setup.addSubview(_authMethod);
    _rootDN = field(setup, QXLS("msg.directory.rootDn", "Root DN:"), right, y, 80, 170);
    y -= 26;
    _username = field(setup, QXLS("msg.directory.username", "User name:"), 20, y, labelWidth, wide);
    _password = field(setup, QXLS("msg.directory.password", "Password:"), right, y, 80, 170, true);
    y -= 34;

    section(QXLS("msg.directory.search", "Search"));
    // The radio tags 0 and 1 are what initSearchSettings selects and searchSettingsChanged reads:
    // 0 means on demand.
    _searchMethod = platform::make<platform::Matrix>(Rect(20, y - 22, 300, 44));
    _searchMethod->addRadioButton(QXLS("msg.directory.searchOnDemand", "Search on demand"), 0);
    _searchMethod->addRadioButton(
        QXLS("msg.directory.searchLoad", "Load the directory and refresh it"), 1);
    setup.addSubview(_searchMethod);
    _refreshAfter = field(setup, QXLS("msg.directory.refreshAfter", "Refresh (min):"), right,
                          y - 22, 100, 80);
    y -= 52;
    _searchExpression =
        field(setup, QXLS("msg.directory.queryExpression", "Query:"), 20, y, labelWidth, wide);
    _searchTimeout = field(setup, QXLS("msg.directory.queryTimeout", "Time-out (s):"), right, y,
                           100, 80);
    y -= 26;
    _maxResults =
        field(setup, QXLS("msg.directory.querySizeLimit", "Maximum results:"), 20, y, labelWidth, 80);
    y -= 34;

    section(QXLS("msg.directory.mapping", "Attributes"));
    // Each entry pairs a key in the LDAP block with the localisation key and default label of its
    // field. _mapping keeps the settings key for initMappingSettings and mappingSettingsChanged.
    const std::pair<const char*, std::pair<const char*, const char*>> keys[] = {
        {"displayNameKey", {"msg.directory.map.displayName", "Display name:"}},
        {"firstNameKey", {"msg.directory.map.firstName", "First name:"}},
        {"lastNameKey", {"msg.directory.map.lastName", "Last name:"}},
        {"titleKey", {"msg.directory.map.title", "Job title:"}},
        {"departmentKey", {"msg.directory.map.department", "Department:"}},
        {"locationKey", {"msg.directory.map.location", "Location:"}},
        {"workKey", {"msg.directory.map.work", "Work number:"}},
        {"phoneKey", {"msg.directory.map.home", "Home number:"}},
        {"mobileKey", {"msg.directory.map.mobile", "Mobile number:"}},
        {"sipKey", {"msg.directory.map.softphone", "Softphone:"}},
        {"emailKey", {"msg.directory.map.email", "E-mail:"}},
        {"jabberKey", {"msg.directory.map.jabber", "Jabber:"}},
    };
    // Lays the twelve fields out two to a row. Even indices go left at x = 20 and odd ones at x =
    // right, and y drops only after an odd index. That gives six rows; displayNameKey and
    // firstNameKey share the first.
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const double x = i % 2 == 0 ? 20 : right;
        _mapping.emplace_back(keys[i].first, field(setup, QXLS(keys[i].second.first,
                                                                keys[i].second.second),
                                                   x, y, 112, 150));
        if (i % 2 == 1)
            y -= 26;
    }
}

// Returns null before viewWillShow loads the LDAP block or after viewDidHide drops it.
std::shared_ptr<SettingBlock> PrefsDirectoryController::ldap(std::string_view key) const {
    return _ldapSettings ? _ldapSettings->sub(key) : nullptr;
}

// Linear search over the mapping entries; returns null for any key that is not one of them.
platform::TextField* PrefsDirectoryController::mappingField(const std::string& key) const {
    for (const auto& [name, text] : _mapping)
        if (name == key)
            return text.get();
    return nullptr;
}

// Without a current phone or its preference settings, the pane stays built but is neither
// connected nor filled.
void PrefsDirectoryController::viewWillShow(QXPrefWindowController&) {
    view();
    auto phone = currentPhone();
    auto root = phone ? phone->getPreferenceSettings() : nullptr;
    if (!root)
        return;
    _ldapSettings = SettingBranch::preferences("LDAP").make(root);
    _synchSettings = SettingBranch::preferences("synch").make(root);
    // Both pop-ups are emptied before refilling, so repeated shows don't append duplicate items.
    // They must be filled before initService selects an index in them.
    _method->removeAllItems();
    _method->addItemsWithTitles(
        {QXLS("msg.directory.method.none", "None"), QXLS("msg.directory.method.ldap", "LDAP")});
    _authMethod->removeAllItems();
    _authMethod->addItemsWithTitles({QXLS("msg.directory.ldapAuthMethod.anonymous", "Anonymous"),
                                     QXLS("msg.directory.ldapAuthMethod.simple", "Simple")});
    // Sets this controller as the target, with an action name that actions() maps to a handler.
    auto connect = [this](platform::Control& control, const char* action) {
        control.setTarget(this);
        control.setAction(action);
        // What is typed is kept when the user moves on (a click elsewhere, the window closed),
        // not only on Return.
        if (auto* text = dynamic_cast<platform::TextField*>(&control))
            text->setSendsActionOnEndEditing(true);
    };
    connect(*_method, "directoryMethodChanged:");
    // The casts give the list one element type, so one loop can connect controls of different
    // classes.
    for (platform::Control* control :
         {static_cast<platform::Control*>(_server.get()), static_cast<platform::Control*>(_startTLS.get()),
          static_cast<platform::Control*>(_authMethod.get()), static_cast<platform::Control*>(_username.get()),
          static_cast<platform::Control*>(_password.get()), static_cast<platform::Control*>(_rootDN.get())})
        connect(*control, "serverSettingsChanged:");
    _searchMethod->setTarget(this);
    _searchMethod->setAction("searchSettingsChanged:");
    for (auto* control : {_searchExpression.get(), _searchTimeout.get(), _maxResults.get(),
                          _refreshAfter.get()})
        connect(*control, "searchSettingsChanged:");
    for (auto& [key, text] : _mapping)
        connect(*text, "mappingSettingsChanged:");
    connect(*_syncButton, "settingChanged:");
    // Runs last, once the items and targets are in place.
    initService();
}

// Shows either the setup controls or the not-configured message, depending on enableLdap, and
// fills the LDAP fields only when it is on. It also runs after a switch to LDAP and after the
// warning sheet, and each time re-selects the method pop-up from the stored setting.
void PrefsDirectoryController::initService() {
    if (!_ldapSettings)
        return;
    if (ldap("enableLdap")->boolSetting()) {
        _setupView->setHidden(false);
        _naMessage->setHidden(true);
        initServerSettings();
        initSearchSettings();
        initMappingSettings();
        _method->selectItemAtIndex(1);
    } else {
        _setupView->setHidden(true);
        _naMessage->setHidden(false);
        _method->selectItemAtIndex(0);
    }
    // The check box state comes from the synch block, not from the LDAP block.
    _syncButton->setState(_synchSettings->sub("synchContacts")->boolSetting() ? platform::OnState
                                                                            : platform::OffState);
    // The check box is usable only while LDAP (index 1) is selected.
    _syncButton->setEnabled(_method->indexOfSelectedItem() > 0);
}

void PrefsDirectoryController::initServerSettings() {
    _server->setStringValue(ldap("ldapServer")->stringSetting());
    _startTLS->setState(ldap("useStartTLS")->boolSetting() ? platform::OnState
                                                          : platform::OffState);
    _username->setStringValue(ldap("username")->stringSetting());
    _password->setStringValue(ldap("password")->stringSetting());
    _rootDN->setStringValue(ldap("rootDn")->stringSetting());
    // A stored authMethod of 1 selects Simple; any other value shows Anonymous.
    _authMethod->selectItemAtIndex(ldap("authMethod")->longSetting() == 1 ? 1 : 0);
}

void PrefsDirectoryController::initSearchSettings() {
    const bool onDemand = ldap("searchOnDemand")->boolSetting();
    // The refresh interval matters only when the directory is loaded, so it is disabled for
    // on-demand search.
    _searchMethod->selectCellWithTag(onDemand ? 0 : 1);
    _refreshAfter->setEnabled(!onDemand);
    _searchExpression->setStringValue(ldap("queryExpression")->stringSetting());
    // Stored numbers are shown as decimal text and are clamped again by clampedNumber when edited.
    _searchTimeout->setStringValue(std::to_string(ldap("queryTimeout")->longSetting()));
    _maxResults->setStringValue(std::to_string(ldap("querySizeLimit")->longSetting()));
    _refreshAfter->setStringValue(std::to_string(ldap("queryPolltime")->longSetting()));
}

void PrefsDirectoryController::initMappingSettings() {
    for (auto& [key, text] : _mapping)
        text->setStringValue(ldap(key)->stringSetting());
}

// Ignores other senders. It also returns when the selection already matches enableLdap, so
// reselecting the current item does nothing.
void PrefsDirectoryController::directoryMethodChanged(platform::Object* sender) {
    if (sender != _method.get() || !_ldapSettings)
        return;
    const long index = _method->indexOfSelectedItem();
    const bool enabled = ldap("enableLdap")->boolSetting();
    if ((index == 0 && !enabled) || (index == 1 && enabled))
        return;
    // Choosing LDAP commits at once, shows the setup controls and the directory tab, and
    // re-applies the search options. Choosing None only opens a warning sheet; the setting changes
    // later, in warningDidEnd.
    if (index == 1) {
        ldap("enableLdap")->setBoolSetting(true, true);
        initService();
        hub::showDirectoryTab(true);
        hub::setupDirectorySearchOptions();
    } else {
        _warning = OrvantaExtensions::sheetOKCancel(
            _view->window(),
            [this](platform::Alert&, int code) { warningDidEnd(code); },
            QXLS("msg.opt.dialog.caption.WARNING", "Warning"),
            QXLS("msg.opt.dialog.message.ldap_none",
                 "Changing your directory type will cause the link between contacts and the "
                 "directory to be broken."),
            platform::AlertStyle::Warning);
        // The tracker receives a pointer to the sheet window that shares ownership with _warning,
        // through shared_ptr's aliasing constructor, so the alert lives as long as that
        // registration does.
        if (_warning && _warning->window())
            SheetsTracker::sharedController().registerSheet(
                std::shared_ptr<platform::Window>(_warning, _warning->window()), this);
    }
    // While the warning is open the pop-up shows None, so the sync box stays disabled until the
    // sheet ends.
    _syncButton->setEnabled(_method->indexOfSelectedItem() > 0);
}

// Deregisters the sheet first. Only a return code of 1000 turns LDAP off and hides the tab; any
// other code leaves the setting on. Either way, initService then re-selects the pop-up from the
// setting, which moves it back to LDAP when the setting stayed on.
void PrefsDirectoryController::warningDidEnd(int returnCode) {
    if (_warning && _warning->window())
        SheetsTracker::sharedController().deRegisterSheet(_warning->window(), this);
    if (returnCode == 1000) {
        ldap("enableLdap")->setBoolSetting(false, true);
        hub::showDirectoryTab(false);
    }
    initService();
}

void PrefsDirectoryController::serverSettingsChanged(platform::Object* sender) {
    if (!_ldapSettings)
        return;
    // Each branch commits one setting. The auth pop-up stores its index, 0 or 1, which
    // initServerSettings reads back.
    if (sender == _server.get())
        ldap("ldapServer")->setStringSetting(_server->stringValue(), true);
    else if (sender == _username.get())
        ldap("username")->setStringSetting(_username->stringValue(), true);
    else if (sender == _password.get())
        ldap("password")->setStringSetting(_password->stringValue(), true);
    else if (sender == _rootDN.get())
        ldap("rootDn")->setStringSetting(_rootDN->stringValue(), true);
    else if (sender == _authMethod.get())
        ldap("authMethod")->setLongSetting(_authMethod->indexOfSelectedItem(), true);
    else if (sender == _startTLS.get())
        ldap("useStartTLS")->setBoolSetting(_startTLS->state() == platform::OnState, true);
}

void PrefsDirectoryController::searchSettingsChanged(platform::Object* sender) {
    if (!_ldapSettings)
        return;
    // A search-method change also re-applies the directory search options, then returns before the
    // numeric checks.
    if (sender == _searchMethod.get()) {
        const bool onDemand = _searchMethod->selectedTag() == 0;
        ldap("searchOnDemand")->setBoolSetting(onDemand, true);
        _refreshAfter->setEnabled(!onDemand);
        hub::setupDirectorySearchOptions();
        return;
    }
    if (sender == _searchExpression.get()) {
        ldap("queryExpression")->setStringSetting(_searchExpression->stringValue(), true);
        return;
    }
    // A numeric field gets its clamped value written back before it is stored, so the field shows
    // what was saved. Typing 2000000000 leaves 999999999 in both.
    const std::pair<platform::TextField*, const char*> numbers[] = {
        {_searchTimeout.get(), "queryTimeout"},
        {_maxResults.get(), "querySizeLimit"},
        {_refreshAfter.get(), "queryPolltime"}};
    for (const auto& [text, key] : numbers)
        if (sender == text) {
            const long value = clampedNumber(text->stringValue());
            text->setStringValue(std::to_string(value));
            ldap(key)->setLongSetting(value, true);
        }
}

void PrefsDirectoryController::mappingSettingsChanged(platform::Object* sender) {
    if (!_ldapSettings)
        return;
    // Only the mapping field that sent the action is committed.
    for (auto& [key, text] : _mapping)
        if (sender == text.get())
            ldap(key)->setStringSetting(text->stringValue(), true);
}

void PrefsDirectoryController::settingChanged(platform::Object* sender) {
    // Writes to the synch block, so it works whether or not LDAP is on.
    if (sender == _syncButton.get() && _synchSettings)
        _synchSettings->sub("synchContacts")
            ->setBoolSetting(_syncButton->state() == platform::OnState, true);
}

// Clearing the first responder ends any edit under way. Fields send their action when editing
// ends, so the typed value reaches its handler and is stored.
void PrefsDirectoryController::commitEditing() {
    if (_view && _view->window())
        _view->window()->makeFirstResponder(nullptr);
}

void PrefsDirectoryController::viewDidHide(QXPrefWindowController&) {
    // When the directory is loaded rather than searched on demand, a query runs so that the loaded
    // entries follow the settings just edited.
    if (_ldapSettings && !ldap("searchOnDemand")->boolSetting())
        if (auto phone = currentPhone())
            phone->getDirectoryService()->performQuery();
    // Dropped so that any action arriving while hidden writes nothing.
    _ldapSettings.reset();
    _synchSettings.reset();
}

// The names must match exactly the strings passed to setAction in viewWillShow.
const ActionTable<PrefsDirectoryController>& PrefsDirectoryController::actions() {
    static const ActionTable<PrefsDirectoryController> table{
        {"directoryMethodChanged:", &PrefsDirectoryController::directoryMethodChanged},
        {"serverSettingsChanged:", &PrefsDirectoryController::serverSettingsChanged},
        {"searchSettingsChanged:", &PrefsDirectoryController::searchSettingsChanged},
        {"mappingSettingsChanged:", &PrefsDirectoryController::mappingSettingsChanged},
        {"settingChanged:", &PrefsDirectoryController::settingChanged},
    };
    return table;
}
