/*
 * Runs the alerts and sounds preferences pane. view() builds the layout once; each viewWillShow
 * then takes the current phone's "alerts" settings branch, points the buttons at the action
 * strings, restores the built layout (hiding the alert box when the toastsEnabled feature is off),
 * and fills the row vectors that both tables read through rowsOf. Ticking a row or a master
 * checkbox writes its setting immediately. Selecting a sound row drives the file field and the
 * Play, Browse and Reset buttons. Browse opens a sheet whose result goes through soundFilesChosen,
 * and viewDidHide detaches the tables and drops the rows and the phone service.
 */
#include "app/preferences/PrefsAlertsSoundsController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/SettingPath.h"
#include "app/base/SheetsTracker.h"
#include "app/preferences/PrefsPaneKit.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/StartupService.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The origin is at the bottom, so the alert box sits at y = 404 - 10 - 150 = 244 and the sound box
// at y = 10. Its top is at 234, which leaves a 10-point gap below the alert box.
constexpr double kWidth = 520, kAlertBoxHeight = 150, kSoundBoxHeight = 224, kMargin = 10;
constexpr double kHeight = kAlertBoxHeight + kSoundBoxHeight + 3 * kMargin;
// These strings are both the buttons' actions, set in viewWillShow, and the keys of actions(), so
// each pair must match exactly.
constexpr std::string_view kEnabledChanged = "enabledSettingChanged:";
constexpr std::string_view kChoose = "chooseSoundFile:";
constexpr std::string_view kReset = "resetSound:";
constexpr std::string_view kPlay = "playSound:";

// The column identifiers "enabled" and "name" are what the data source methods compare against.
// Single selection without a header is what selectedSound relies on when it reads one selectedRow.
std::shared_ptr<platform::TableView> checkTable(double width) {
    auto table = std::make_shared<platform::TableView>(platform::Rect(0, 0, width, 100));
    auto check = std::make_shared<platform::TableColumn>("enabled");
    check->setWidth(24);
    auto cell = std::make_shared<platform::ButtonCell>();
    cell->setButtonType(platform::SwitchButton);
    cell->setTitle("");
    check->setDataCell(cell);
    check->setEditable(true);
    table->addTableColumn(check);
    auto name = std::make_shared<platform::TableColumn>("name");
    name->setWidth(width - 30);
    name->setEditable(false);
    table->addTableColumn(name);
    table->setHeaderView(nullptr);
    table->setAllowsEmptySelection(true);
    table->setAllowsMultipleSelection(false);
    return table;
}

// ViewMinYMargin keeps the view at a fixed distance from the box's top when the box changes
// height. The typed pointer is handed back so callers can store it in their own fields.
template <class V>
std::shared_ptr<V> inBox(platform::Box& box, std::shared_ptr<V> view) {
    view->setAutoresizingMask(platform::ViewMinYMargin);
    box.contentView()->addSubview(view);
    return view;
}

// Any size error or a size mismatch answers false before a byte is read. Once the sizes match, the
// three-iterator std::equal cannot read past the end of y.
bool sameBytes(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::file_size(a, error) != fs::file_size(b, error) || error)
        return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y));
}

} // namespace

PrefsAlertsSoundsController::PrefsAlertsSoundsController() = default;

// The tables can outlive this object inside the view hierarchy, so their back-pointers are
// cleared. The null check covers a pane whose view was never built.
PrefsAlertsSoundsController::~PrefsAlertsSoundsController() {
    for (auto* table : {_alertsTable.get(), _soundsTable.get()})
        if (table) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
}

// Builds the view lazily on first use; viewWillShow calls this so that every field it touches
// exists.
std::shared_ptr<platform::View> PrefsAlertsSoundsController::view() {
    if (!_view)
        buildView();
    return _view;
}

// Records the built height in _builtHeight so viewWillShow can undo a shrink made on an earlier
// show. _soundsPrefBox is the same box as _soundBox.
void PrefsAlertsSoundsController::buildView() {
    using namespace prefs_pane;
    _view = paneView(kWidth, kHeight);
    _builtHeight = kHeight;
    const double boxWidth = kWidth - 2 * kMargin;
    _alertBox = box(QXLS("msg.opt.alerts.title", "Alerts"),
                    platform::Rect(kMargin, kHeight - kMargin - kAlertBoxHeight, boxWidth, kAlertBoxHeight));
    _soundBox = box(QXLS("msg.opt.sounds.title", "Sounds"),
                    platform::Rect(kMargin, kMargin, boxWidth, kSoundBoxHeight));
    _soundsPrefBox = _soundBox;
    for (const auto& made : {_alertBox, _soundBox}) {
        made->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
        _view->addSubview(made);
    }
    // With boxWidth 500 this is 484, the usable width inside a box.
    const double inner = boxWidth - 16;

    // The checkbox sits 26 points below the top of the content. The 86-point table scroll view
    // sits below it, at top - 116.
    double top = _alertBox->contentView()->frame().height();
    _enableAlertButton = inBox(*_alertBox, checkBox(QXLS("msg.opt.alerts.enable", "Show alerts"),
                                                    platform::Rect(8, top - 26, 300, 20)));
    _alertsTable = checkTable(inner - 20);
    auto alertScroll = inBox(*_alertBox, scrolled(_alertsTable, platform::Rect(8, top - 30 - 86, inner - 4, 86)));
    alertScroll->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);

    top = _soundBox->contentView()->frame().height();
    _enableSoundButton = inBox(*_soundBox, checkBox(QXLS("msg.opt.sounds.enable", "Play sounds"),
                                                    platform::Rect(8, top - 26, 300, 20)));
    _soundsTable = checkTable(inner - 20);
    _soundsScrollView = inBox(*_soundBox, scrolled(_soundsTable, platform::Rect(8, top - 30 - 130, inner - 4, 130)));
    _soundsScrollView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    // The row of buttons sits 36 points under the sounds scroll view. Browse, Reset and Play start
    // at 238, 320 and 402; each is 80 wide with 2-point gaps and the last ends at 482. The file
    // field runs from 66 for 168 points, to 234.
    const double y = top - 30 - 130 - 36;
    _playSoundLable = inBox(*_soundBox, label(QXLS("msg.opt.sounds.sound", "Sound:"),
                                              platform::Rect(8, y + 2, 56, 20)));
    _soundFileTextField = inBox(*_soundBox, label({}, platform::Rect(66, y + 2, inner - 66 - 250, 20)));
    _soundFileTextField->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    // The buttons use ViewMinXMargin so they stay at the right edge while the width-sizable file
    // field stretches.
    auto button = [&](const char* key, const char* english, double x) {
        auto made = std::make_shared<platform::Button>(platform::Rect(x, y, 80, 26));
        made->setTitle(QXLS(key, english));
        made->setAutoresizingMask(platform::ViewMinXMargin | platform::ViewMinYMargin);
        _soundBox->contentView()->addSubview(made);
        return made;
    };
    _browseButton = button("msg.opt.sounds.browse", "Browse...", inner - 246);
    _resetButton = button("msg.opt.sounds.reset", "Reset", inner - 164);
    _playButton = button("msg.opt.sounds.play", "Play", inner - 82);
}

namespace {

// Answers false when there is no settings branch, as happens with no current phone.
bool boolOf(const std::shared_ptr<SettingBlock>& settings, const std::string& key) {
    return settings && settings->sub(key)->boolSetting();
}

} // namespace

// With no current phone the settings branch is null. Every checkbox then reads off, and every
// write below is skipped.
void PrefsAlertsSoundsController::viewWillShow(QXPrefWindowController&) {
    view();
    _phoneService = currentPhone();
    _alertsSoundsSettings =
        _phoneService
            ? SettingBranch::preferences("alerts").make(_phoneService->getPreferenceSettings())
            : nullptr;
    // The targets and actions are set again on every show; they all dispatch through actions().
    for (auto [button, action] : {std::pair{_enableAlertButton.get(), kEnabledChanged},
                                  std::pair{_enableSoundButton.get(), kEnabledChanged},
                                  std::pair{_browseButton.get(), kChoose},
                                  std::pair{_resetButton.get(), kReset},
                                  std::pair{_playButton.get(), kPlay}}) {
        button->setTarget(this);
        button->setAction(std::string(action));
    }
    // The layout as built, then the alerts taken out when there are none.
    const double boxWidth = _view->frame().width() - 2 * kMargin;
    // An earlier show may have shrunk the view and moved the sound box, so the built frames are
    // put back before deciding again.
    _view->setFrameSize({_view->frame().width(), _builtHeight});
    _alertBox->setHidden(false);
    _alertBox->setFrame({kMargin, _builtHeight - kMargin - kAlertBoxHeight, boxWidth, kAlertBoxHeight});
    _soundBox->setFrame({kMargin, kMargin, boxWidth, kSoundBoxHeight});
    // Both boxes are written together: the hidden one must say what is stored.
    _enableAlertButton->setState(boolOf(_alertsSoundsSettings, "enableAlerts") ? platform::OnState
                                                                              : platform::OffState);
    // The sound box origin becomes 244 + 150 - 224 = 170, so its top takes the alert box's top.
    // The view then shrinks from 404 to 264.
    if (!featureOn("toastsEnabled")) {
        const platform::Rect alert = _alertBox->frame();
        _alertBox->setHidden(true);
        _soundBox->setFrameOrigin({alert.minX(), alert.minY() + alert.height() - kSoundBoxHeight});
        // The sound box keeps its place from the top (its autoresizing) as the view shrinks.
        _view->setFrameSize({_view->frame().width(), kSoundBoxHeight + 40});
    } else {
        // When alerts are off, _allAlerts stays empty, because viewDidHide cleared it, and the
        // alerts table gets no data source.
        setupAlerts();
    }
    setupSounds();
}

// Assumes viewWillShow built the view first, since the tables are not null-checked. The next show
// reloads everything from the then-current phone.
void PrefsAlertsSoundsController::viewDidHide(QXPrefWindowController&) {
    for (auto* table : {_alertsTable.get(), _soundsTable.get()}) {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
    }
    _allAlerts.clear();
    _allSounds.clear();
    _phoneService.reset();
    _alertsSoundsSettings.reset();
}

// Holds one to four rows. The incoming call row is always present, the message row needs instant
// or text messaging, and the online and offline pair needs presence.
void PrefsAlertsSoundsController::setupAlerts() {
    const bool messages = featureOn("instantMessagingEnabled") || featureOn("textMessagingEnabled");
    const bool presence = featureOn("presenceEnabled");
    _allAlerts.clear();
    auto add = [&](const char* key, const char* english, const char* setting) {
        Row row;
        row.name = QXLS(key, english);
        row.enabled = boolOf(_alertsSoundsSettings, setting);
        row.setting = setting;
        _allAlerts.push_back(std::move(row));
    };
    add("msg.opt.alerts.incoming_call", "For an incoming call", "enableIncomingCallAlert");
    if (messages)
        add("msg.opt.alerts.incoming_im", "For an incoming Message", "enableNewImAlert");
    if (presence) {
        add("msg.opt.alerts.contact_online", "When a contact comes online", "enableOnlineAlert");
        add("msg.opt.alerts.contact_offline", "When a contact goes offline", "enableOfflineAlert");
    }
    const bool on = boolOf(_alertsSoundsSettings, "enableAlerts");
    _enableAlertButton->setState(on ? platform::OnState : platform::OffState);
    _alertsTable->setDataSource(this);
    _alertsTable->setDelegate(this);
    // Clears the selection before reloading so that an old index cannot point into the new row
    // list.
    _alertsTable->deselectAll(nullptr);
    _alertsTable->reloadData();
    // While alerts are off the table stays visible with its stored ticks but cannot be edited.
    _alertsTable->setEnabled(on);
}

// Holds three to seven rows, in this order: incoming call, call waiting, auto answer
// (feature-gated), hangup, message, online, offline. A row's tick is the inverse of its disable
// setting.
void PrefsAlertsSoundsController::setupSounds() {
    const bool messages = featureOn("instantMessagingEnabled") || featureOn("textMessagingEnabled");
    const bool presence = featureOn("presenceEnabled");
    _allSounds.clear();
    auto add = [&](const char* key, const char* english, const char* setting, const char* defaultKey,
                   const char* defaultEnglish, TonePlayer::ToneType type) {
        // The aggregate fields follow Row's declaration order: name, enabled, setting,
        // fileSetting, defaultString, type.
        Row row{QXLS(key, english), !boolOf(_alertsSoundsSettings, setting), setting,
                std::string(TonePlayer::fileSettingOf(type)), QXLS(defaultKey, defaultEnglish), type};
        _allSounds.push_back(std::move(row));
    };
    add("msg.opt.sounds.incoming_call", "For an incoming call", "disableIncomingCallSound",
        "msg.opt.sounds.default_incoming_call", "Incoming Call [Default]", TonePlayer::incomingCallType);
    add("msg.opt.sounds.call_waiting", "For call waiting", "disableCallWaitingSound",
        "msg.opt.sounds.default_call_waiting", "Call waiting [Default]", TonePlayer::callwaitingType);
    if (featureOn("auto_answer_enabled"))
        add("msg.opt.sounds.auto_answer", "For auto answer", "disableAutoAnswerSound",
            "msg.opt.sounds.default_auto_answer", "Auto answer [Default]", TonePlayer::autoAnswerType);
    add("msg.opt.sounds.hangup", "For hangup", "disableHangupSound", "msg.opt.sounds.default_hangup",
        "Hangup [Default]", TonePlayer::hangUpType);
    if (messages)
        add("msg.opt.sounds.incoming_im", "For an incoming Message", "disableNewImSound",
            "msg.opt.sounds.default_incoming_im", "New Incoming Message [Default]", TonePlayer::newIMType);
    if (presence) {
        add("msg.opt.sounds.contact_online", "When a contact comes online", "disableOnlineSound",
            "msg.opt.sounds.default_contact_online", "Contact comes online [Default]",
            TonePlayer::contactOnlineType);
        add("msg.opt.sounds.contact_offline", "When a contact goes offline", "disableOfflineSound",
            "msg.opt.sounds.default_contact_offline", "Contact goes offline [Default]",
            TonePlayer::contactOfflineType);
    }
    const bool on = boolOf(_alertsSoundsSettings, "enableSounds");
    _enableSoundButton->setState(on ? platform::OnState : platform::OffState);
    _soundsTable->setDataSource(this);
    _soundsTable->setDelegate(this);
    _soundsTable->deselectAll(nullptr);
    _soundsTable->reloadData();
    _soundsTable->setEnabled(on);
    // With no row selected there is no file to show or act on. tableViewSelectionDidChange enables
    // the buttons again once a row is picked.
    _soundFileTextField->setStringValue("");
    for (platform::Button* button : {_playButton.get(), _browseButton.get(), _resetButton.get()})
        button->setEnabled(false);
}

// Both stored flags are written from both buttons' states whichever one was clicked. Each table's
// enabled state then follows its button.
void PrefsAlertsSoundsController::enabledSettingChanged(platform::Object* sender) {
    if (sender != _enableAlertButton.get() && sender != _enableSoundButton.get())
        return;
    const bool alerts = _enableAlertButton->state() == platform::OnState;
    const bool sounds = _enableSoundButton->state() == platform::OnState;
    if (_alertsSoundsSettings) {
        _alertsSoundsSettings->sub("enableAlerts")->setBoolSetting(alerts, true);
        _alertsSoundsSettings->sub("enableSounds")->setBoolSetting(sounds, true);
    }
    if (sender == _enableSoundButton.get())
        _soundsTable->deselectAll(nullptr);
    _alertsTable->setEnabled(alerts);
    _soundsTable->setEnabled(sounds);
}

// Answers null for any other table, so the data source methods report no rows or refuse edits.
std::vector<PrefsAlertsSoundsController::Row>*
PrefsAlertsSoundsController::rowsOf(const platform::TableView& table) {
    if (&table == _alertsTable.get())
        return &_allAlerts;
    if (&table == _soundsTable.get())
        return &_allSounds;
    return nullptr;
}

long PrefsAlertsSoundsController::numberOfRowsInTableView(platform::TableView& tableView) {
    auto* rows = rowsOf(tableView);
    return rows ? static_cast<long>(rows->size()) : 0;
}

// An out-of-range row or an unknown column answers an empty value. The switch cell takes 1 or 0.
platform::Value PrefsAlertsSoundsController::tableViewObjectValueForTableColumn(
    platform::TableView& tableView, platform::TableColumn* column, long row) {
    auto* rows = rowsOf(tableView);
    if (!rows || !column || row < 0 || row >= static_cast<long>(rows->size()))
        return {};
    const Row& entry = (*rows)[static_cast<std::size_t>(row)];
    if (column->identifier() == "enabled")
        return platform::Value(entry.enabled ? 1 : 0);
    if (column->identifier() == "name")
        return platform::Value(entry.name);
    return {};
}

// Only the checkbox column is editable. Ticking "For hangup", for example, stores
// disableHangupSound = false, while entry.enabled keeps the shown state, true.
bool PrefsAlertsSoundsController::tableViewSetObjectValue(platform::TableView& tableView,
                                                          const platform::Value& value,
                                                          platform::TableColumn* column, long row) {
    auto* rows = rowsOf(tableView);
    if (!rows || !column || column->identifier() != "enabled" || row < 0 ||
        row >= static_cast<long>(rows->size()))
        return false;
    Row& entry = (*rows)[static_cast<std::size_t>(row)];
    const bool on = value.intValue() != 0;
    if (_alertsSoundsSettings)
        // A sound row's setting says the sound is off.
        _alertsSoundsSettings->sub(entry.setting)->setBoolSetting(&tableView == _soundsTable.get() ? !on : on, true);
    entry.enabled = on;
    return true;
}

// Answers -1 as the row when there is no table or no selection. The pointer is good only until
// _allSounds is cleared or rebuilt.
const PrefsAlertsSoundsController::Row* PrefsAlertsSoundsController::selectedSound() const {
    const long row = _soundsTable ? _soundsTable->selectedRow() : -1;
    if (row < 0 || row >= static_cast<long>(_allSounds.size()))
        return nullptr;
    return &_allSounds[static_cast<std::size_t>(row)];
}

// Only the sounds table drives the file field. An empty stored file shows the row's default text,
// and Reset is enabled only when a custom file is stored.
void PrefsAlertsSoundsController::tableViewSelectionDidChange(const platform::Notification& notification) {
    if (notification.object != _soundsTable.get())
        return;
    const Row* row = selectedSound();
    if (!row) {
        _soundFileTextField->setStringValue("");
        for (platform::Button* button : {_playButton.get(), _browseButton.get(), _resetButton.get()})
            button->setEnabled(false);
        return;
    }
    _playButton->setEnabled(true);
    _browseButton->setEnabled(true);
    const std::string file =
        _alertsSoundsSettings ? _alertsSoundsSettings->sub(row->fileSetting)->stringSetting() : std::string();
    _soundFileTextField->setStringValue(file.empty() ? row->defaultString : file);
    _resetButton->setEnabled(!file.empty());
}

// Plays the row's tone type through the phone's tone player. A false answer brings a warning with
// the player's lastError.
void PrefsAlertsSoundsController::playSound() {
    const Row* row = selectedSound();
    if (!row || !_phoneService)
        return;
    // Silence is no answer: without a sound output the user is told why.
    auto player = _phoneService->getTonePlayer();
    if (!player->playAlertTone(row->defaultSoundType))
        showWarning(QXLS("msg.opt.sounds.notPlayed", "The sound cannot be played."),
                    player->lastError());
}

// Storing an empty file name means no custom file, which is the same case
// tableViewSelectionDidChange shows as the default text.
void PrefsAlertsSoundsController::resetSound() {
    const Row* row = selectedSound();
    if (!row)
        return;
    if (_alertsSoundsSettings)
        _alertsSoundsSettings->sub(row->fileSetting)->setStringSetting("", true);
    _soundFileTextField->setStringValue(row->defaultString);
    _resetButton->setEnabled(false);
}

// Uses the alerts table's window when that table is in a view hierarchy, otherwise the pane's
// window. An open panel blocks a second one, and only .wav files can be picked.
void PrefsAlertsSoundsController::chooseSoundFile() {
    platform::Window* window = _alertsTable->superview() ? _alertsTable->window() : nullptr;
    if (!window)
        window = _view ? _view->window() : nullptr;
    if (!window || _openPanel)
        return;
    _openPanel = platform::OpenPanel::openPanel();
    _openPanel->setCanChooseFiles(true);
    _openPanel->setCanChooseDirectories(false);
    _openPanel->setMessage(QXLS("msg.opt.sounds.select_file", "Select Sound File:"));
    _openPanel->setAllowedFileTypes({"wav"});
    _openPanel->beginSheetModalForWindow(*window, [this](int result) {
        // Reads the filenames before the panel is moved out. After the move _openPanel is null, so
        // Browse can open a new panel at once.
        const auto chosen = _openPanel->filenames();
        // The panel goes on the next pass, after its own call has returned.
        platform::RunLoop::main().performAfterDelay(0, [panel = std::move(_openPanel)] {});
        if (result == platform::FileHandlingPanelOKButton && !chosen.empty())
            soundFilesChosen(chosen);
    });
}

// Tries "ring.wav", then "ring 2.wav" up to "ring 999.wav". The first free name is copied to. An
// existing file that is the very same file, or has the same bytes, is reused without a copy.
std::optional<std::string>
PrefsAlertsSoundsController::copyIntoSoundsFolder(const fs::path& file, const fs::path& folder,
                                                  std::string* whyNot) {
    std::error_code error;
    // Succeeds without error when the folder already exists; only a real failure stops here.
    fs::create_directories(folder, error);
    if (error) {
        if (whyNot)
            *whyNot = "The sounds folder cannot be made (" + error.message() + ").";
        return std::nullopt;
    }
    const std::string stem = file.stem().string();
    const std::string extension = file.extension().string();
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? file.filename().string()
                                        : stem + " " + std::to_string(n) + extension;
        const fs::path target = folder / name;
        if (fs::exists(target, error)) {
            if (fs::equivalent(file, target, error) || sameBytes(file, target))
                return name;
            continue;
        }
        fs::copy_file(file, target, error);
        if (error) {
            if (whyNot)
                *whyNot = "The file cannot be copied into the sounds folder (" + error.message() + ").";
            return std::nullopt;
        }
        return name;
    }
    if (whyNot)
        *whyNot = "The sounds folder holds too many sounds of that name.";
    return std::nullopt;
}

// Each file is tested, copied and then stored as a name inside the user sounds folder, not as a
// full path. When several arrive, each overwrites the setting, so the last good one stays.
void PrefsAlertsSoundsController::soundFilesChosen(const std::vector<fs::path>& files) {
    if (!_phoneService)
        return;
    auto player = _phoneService->getTonePlayer();
    const fs::path folder = TonePlayer::userSoundsFolder(_phoneService->getUserSettingFolder());
    for (const fs::path& file : files) {
        std::string whyNot;
        if (!player->testSoundFile(file.string(), &whyNot)) {
            showWarning(QXLS("msg.opt.sounds.invalidFormat",
                             "This file cannot be read or the format is not supported."),
                        whyNot);
            continue;
        }
        // A good sound that cannot be kept says so, not that the file was bad.
        const auto name = copyIntoSoundsFolder(file, folder, &whyNot);
        if (!name) {
            showWarning(QXLS("msg.opt.sounds.notCopied", "The sound could not be kept."), whyNot);
            continue;
        }
        // The row is checked after the copy, so with no selection the file still lands in the
        // folder but no setting names it.
        const Row* row = selectedSound();
        if (!row)
            continue;
        if (_alertsSoundsSettings)
            _alertsSoundsSettings->sub(row->fileSetting)->setStringSetting(*name, true);
        _soundFileTextField->setStringValue(*name);
        _resetButton->setEnabled(true);
    }
}

// Shows one warning at a time; a second one while a sheet is up is dropped. The reason goes on its
// own line under the text.
void PrefsAlertsSoundsController::showWarning(std::string text, const std::string& reason) {
    platform::Window* window = _view ? _view->window() : nullptr;
    if (!window || _warning)
        return;
    _warning = platform::Alert::alert();
    _warning->setMessageText(QXLS("msg.opt.dialog.caption.WARNING", "Warning"));
    if (!reason.empty())
        text += "\n" + reason;
    _warning->setInformativeText(text);
    _warning->setAlertStyle(platform::AlertStyle::Critical);
    _warning->beginSheetModalForWindow(*window, [this](int) {
        // Moving the alert out clears _warning before it is deregistered, which lets the next
        // warning through.
        auto alert = std::move(_warning);
        if (alert && alert->window())
            SheetsTracker::sharedController().deRegisterSheet(alert->window(), this);
    });
    // The aliasing shared_ptr shares the alert's ownership but points at its panel, so the tracker
    // keeps the alert alive while it holds the window.
    if (platform::Panel* panel = _warning ? _warning->window() : nullptr)
        SheetsTracker::sharedController().registerSheet(
            std::shared_ptr<platform::Window>(_warning, static_cast<platform::Window*>(panel)), this);
}

// Built once on first call. TableActionTarget looks up an action string here and calls the
// matching member function.
const ActionTable<PrefsAlertsSoundsController>& PrefsAlertsSoundsController::actions() {
    static const ActionTable<PrefsAlertsSoundsController> table{
        {kEnabledChanged, &PrefsAlertsSoundsController::enabledSettingChanged},
        {kChoose, &PrefsAlertsSoundsController::chooseSoundFile},
        {kReset, &PrefsAlertsSoundsController::resetSound},
        {kPlay, &PrefsAlertsSoundsController::playSound},
    };
    return table;
}
