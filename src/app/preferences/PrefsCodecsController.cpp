/*
 * Builds the Codecs pane and keeps its audio and video tabs in step with the codec settings.
 * view() builds every control once; viewWillShow then removes the tab of any feature that is off
 * (nothing here adds a removed tab back), wires the move buttons and, through setupTab, fills the
 * in-memory name lists that the tables read as their data source. Each change of selection goes
 * through refreshCodecList, which shows the selected codec's facts and enables the one button that
 * can act on it. A button press reaches enablingCodecChanged through the action table; it moves
 * the name, writes the list of codecs on and reloads both tables. viewDidHide detaches the tables
 * and empties the lists, so each showing reloads from the settings.
 */
#include "app/preferences/PrefsCodecsController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Indicators.h"
#include "app/preferences/PrefsPaneKit.h"
#include "engine/SettingLists.h"
#include "engine/StartupService.h"
#include "platform/kit/Button.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TabView.h"
#include "platform/kit/TabViewItem.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"

#include <algorithm>
#include <cstdio>

using prefs_pane::leaf;

namespace {

// The pane's size; the tab view is inset 10 on each side, and each tab's content is 40 narrower
// and 60 shorter, which makes it 520 by 270.
constexpr double kWidth = 560, kHeight = 330;
// The selector that the move buttons send; actions() maps the same string to enablingCodecChanged,
// so the two must stay equal.
constexpr std::string_view kChanged = "enablingCodecChanged:";

// The value at `index` of a parallel list, or the type's zero when the list is too short.
template <class T>
T at(const std::vector<T>& list, std::size_t index) {
    // For example, index 3 in a two-element list gives 0, as does index == size(), which is what
    // showFacts passes for a name it cannot find.
    return index < list.size() ? list[index] : T{};
}

// A one-column, read-only table in which at most one row can be selected; an empty selection is
// allowed, and refreshCodecList treats it as "no facts, button off".
std::shared_ptr<platform::TableView> codecTable() {
    auto table = std::make_shared<platform::TableView>(platform::Rect(0, 0, 178, 170));
    auto column = std::make_shared<platform::TableColumn>("name");
    column->setWidth(176);
    column->setEditable(false);
    table->addTableColumn(column);
    table->setAllowsEmptySelection(true);
    table->setAllowsMultipleSelection(false);
    // The label above the table names it.
    table->setHeaderView(nullptr);
    return table;
}

} // namespace

PrefsCodecsController::PrefsCodecsController() = default;

// Tables that are still held elsewhere stop calling back into this object; the null check covers a
// pane whose view was never built.
PrefsCodecsController::~PrefsCodecsController() {
    for (auto* table : {_audioDisabledCodecsTable.get(), _audioEnabledCodecsTable.get(),
                        _videoDisabledCodecsTable.get(), _videoEnabledCodecsTable.get()})
        if (table) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
}

// Built on the first call and reused afterwards, so every caller gets the same controls.
std::shared_ptr<platform::View> PrefsCodecsController::view() {
    if (!_view)
        buildView();
    return _view;
}

void PrefsCodecsController::buildView() {
    _view = prefs_pane::paneView(kWidth, kHeight);
    _codecsTabView = std::make_shared<platform::TabView>(platform::Rect(10, 10, kWidth - 20, kHeight - 20));
    // The tabs take the window's width (another pane may have made it wider).
    _codecsTabView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    // The identifiers "audio" and "video" name the items; the labels come from localization.
    _audioCodecTabViewItem = std::make_shared<platform::TabViewItem>("audio");
    _audioCodecTabViewItem->setLabel(QXLS("msg.preferences.codecs.audio", "Audio"));
    _audioCodecTabViewItem->setView(buildTab(true));
    _videoCodecTabViewItem = std::make_shared<platform::TabViewItem>("video");
    _videoCodecTabViewItem->setLabel(QXLS("msg.preferences.codecs.video", "Video"));
    _videoCodecTabViewItem->setView(buildTab(false));
    _codecsTabView->addTabViewItem(_audioCodecTabViewItem);
    _codecsTabView->addTabViewItem(_videoCodecTabViewItem);
    _view->addSubview(_codecsTabView);
}

// Lays out one tab from its top edge down (top is 270): the off list on the left at x 10, the on
// list on the right at x 320, the move buttons between them at x 200, and the facts rows below
// from top - 180. The audio flag picks which members are filled.
std::shared_ptr<platform::View> PrefsCodecsController::buildTab(bool audio) {
    using namespace prefs_pane;
    auto tab = std::make_shared<platform::View>(platform::Rect(0, 0, kWidth - 40, kHeight - 60));
    const double top = tab->frame().height();
    // References to the members, so the same code fills either the audio set or the video set.
    auto& disabled = audio ? _audioDisabledCodecsTable : _videoDisabledCodecsTable;
    auto& enabled = audio ? _audioEnabledCodecsTable : _videoEnabledCodecsTable;
    disabled = codecTable();
    enabled = codecTable();
    // x tells the two columns apart; each title sits 24 below the top, and its scroll view spans
    // from top - 150 to top - 26.
    for (auto [table, x, key, english] :
         {std::tuple{disabled, 10.0, "msg.preferences.codecs.disabled", "Disabled codecs"},
          std::tuple{enabled, 320.0, "msg.preferences.codecs.enabled", "Enabled codecs"}}) {
        auto title = label(QXLS(key, english), platform::Rect(x, top - 24, 180, 18));
        auto scroll = std::make_shared<platform::ScrollView>(platform::Rect(x, top - 150, 180, 124));
        scroll->setHasVerticalScroller(true);
        scroll->setDocumentView(table);
        // The codecs on keep to the right edge as the tab widens.
        if (x > 10)
            for (platform::View* view : {static_cast<platform::View*>(title.get()), static_cast<platform::View*>(scroll.get())})
                view->setAutoresizingMask(platform::ViewMinXMargin | platform::ViewMinYMargin);
        tab->addSubview(title);
        tab->addSubview(scroll);
    }
    auto& enable = audio ? _audioEnableButton : _videoEnableButton;
    auto& disable = audio ? _audioDisableButton : _videoDisableButton;
    // Enable sits at top - 80 and Disable 32 lower, both across the gap between the lists (190 to
    // 320).
    enable = std::make_shared<platform::Button>(platform::Rect(200, top - 80, 110, 26));
    enable->setTitle(QXLS("msg.preferences.codecs.enable", "Enable >"));
    disable = std::make_shared<platform::Button>(platform::Rect(200, top - 112, 110, 26));
    disable->setTitle(QXLS("msg.preferences.codecs.disable", "< Disable"));
    // Flexible margins on both sides keep the buttons centred between the two lists as the tab
    // widens.
    for (const auto& button : {enable, disable}) {
        button->setAutoresizingMask(platform::ViewMinXMargin | platform::ViewMaxXMargin | platform::ViewMinYMargin);
        tab->addSubview(button);
    }

    // Each meter runs from 0 to 100, sits right of the label column at x 150, and is 4 points
    // above the row's baseline so that it lines up with the label text.
    auto meter = [&](double y) {
        auto indicator = std::make_shared<LevelIndicator>(platform::Rect(150, y + 4, 200, 12));
        indicator->setMinValue(0);
        indicator->setMaxValue(100);
        tab->addSubview(indicator);
        return indicator;
    };
    double y = top - 180;
    // Audio puts three text rows 22 apart, then the quality meter; with top 270 these land at y
    // 90, 68 and 46, and the meter at 24.
    if (audio) {
        for (auto [field, key, english] :
             {std::tuple{&_audioDescription, "msg.preferences.codecs.name", "Codec:"},
              std::tuple{&_audioBitrateRange, "msg.preferences.codecs.bitrate", "Bandwidth (bit/s):"},
              std::tuple{&_audioFidelity, "msg.preferences.codecs.sampleRate", "Sample rate (Hz):"}}) {
            tab->addSubview(label(QXLS(key, english), platform::Rect(10, y, 136, 18)));
            *field = label({}, platform::Rect(150, y, 300, 18));
            tab->addSubview(*field);
            y -= 22;
        }
        tab->addSubview(label(QXLS("msg.preferences.codecs.quality", "Quality:"),
                              platform::Rect(10, y, 136, 18)));
        _audioPESQ = meter(y);
    } else {
        // Video has no name label; the name line spans the label column on its own.
        _videoDescription = label({}, platform::Rect(10, y, 300, 18));
        tab->addSubview(_videoDescription);
        y -= 22;
        tab->addSubview(label(QXLS("msg.preferences.codecs.cpu", "Processor load:"),
                              platform::Rect(10, y, 136, 18)));
        _videoCpu = meter(y);
        y -= 22;
        tab->addSubview(label(QXLS("msg.preferences.codecs.picture", "Picture quality:"),
                              platform::Rect(10, y, 136, 18)));
        _videoQuality = meter(y);
    }
    // Everything keeps its distance to the tab's top edge as the tab takes its size.
    for (const auto& view : tab->subviews())
        view->setAutoresizingMask(view->autoresizingMask() | platform::ViewMinYMargin);
    return tab;
}

// Builds the view if needed, then decides the tabs from the feature flags. The backdoor start
// turns both tabs on, and the video tab also needs "allow_video". A tab whose feature is off is
// removed; a tab that is still present gets its buttons wired and its lists loaded.
void PrefsCodecsController::viewWillShow(QXPrefWindowController&) {
    view();
    const bool backdoor = StartupService::instance().isBackdoor();
    const bool audio = backdoor || featureOn("audio_codecs_prefs_page");
    const bool video = backdoor || featureOn("video_codecs_prefs_page");
    if (audio) {
        // indexOfTabViewItem is negative once the item has been removed, so a tab removed on an
        // earlier showing is neither wired nor loaded.
        if (_codecsTabView->indexOfTabViewItem(_audioCodecTabViewItem.get()) >= 0) {
            for (platform::Button* button : {_audioEnableButton.get(), _audioDisableButton.get()}) {
                button->setTarget(this);
                button->setAction(std::string(kChanged));
            }
            setupAudioCodec();
        }
    } else if (_codecsTabView->indexOfTabViewItem(_audioCodecTabViewItem.get()) >= 0) {
        _codecsTabView->removeTabViewItem(_audioCodecTabViewItem.get());
    }
    if (video && featureOn("allow_video")) {
        if (_codecsTabView->indexOfTabViewItem(_videoCodecTabViewItem.get()) >= 0) {
            for (platform::Button* button : {_videoEnableButton.get(), _videoDisableButton.get()}) {
                button->setTarget(this);
                button->setAction(std::string(kChanged));
            }
            setupVideoCodec();
        }
    } else if (_codecsTabView->indexOfTabViewItem(_videoCodecTabViewItem.get()) >= 0) {
        _codecsTabView->removeTabViewItem(_videoCodecTabViewItem.get());
    }
    // Audio is preferred when it is on. If audio is off and video is on but "allow_video" is off,
    // the video item has already been removed, and the index check keeps it from being selected.
    if (audio || video) {
        auto* item = audio ? _audioCodecTabViewItem.get() : _videoCodecTabViewItem.get();
        if (_codecsTabView->indexOfTabViewItem(item) >= 0)
            _codecsTabView->selectTabViewItem(item);
    }
    _shown = true;
}

// Assumes that viewWillShow has built the view, because the tables are used without a null check.
// Emptying the lists makes numberOfRowsInTableView report 0 until setupTab runs again.
void PrefsCodecsController::viewDidHide(QXPrefWindowController&) {
    for (auto* table : {_audioDisabledCodecsTable.get(), _audioEnabledCodecsTable.get(),
                        _videoDisabledCodecsTable.get(), _videoEnabledCodecsTable.get()}) {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
    }
    _allAudioEnabledCodecs.clear();
    _allAudioDisabledCodecs.clear();
    _allVideoEnabledCodecs.clear();
    _allVideoDisabledCodecs.clear();
    _shown = false;
}

void PrefsCodecsController::setupAudioCodec() {
    setupTab(true);
}

void PrefsCodecsController::setupVideoCodec() {
    setupTab(false);
}

// Rebuilds one tab's lists from the settings. For example, with the catalogue {G711, Opus, G722}
// and the stored list {Opus, X, Opus}, the on list becomes {Opus}: X is not in the catalogue and
// the second Opus is a duplicate. The off list becomes {G711, G722}.
void PrefsCodecsController::setupTab(bool audio) {
    const auto names = stringListSetting(*leaf(audio ? "audioCodecs/audioCodecNames" : "videoCodecs/videoCodecNames"));
    const auto on = stringListSetting(*leaf(audio ? "audioCodecs/enabledAudioCodecs" : "videoCodecs/enabledVideoCodecs"));
    auto& enabled = audio ? _allAudioEnabledCodecs : _allVideoEnabledCodecs;
    auto& disabled = audio ? _allAudioDisabledCodecs : _allVideoDisabledCodecs;
    enabled.clear();
    disabled.clear();
    // The codecs on keep their stored order, which is their priority in a call; a name the
    // catalogue does not hold is dropped. Those off are listed alphabetically.
    for (const auto& name : on)
        if (std::find(names.begin(), names.end(), name) != names.end() &&
            std::find(enabled.begin(), enabled.end(), name) == enabled.end())
            enabled.push_back(name);
    for (const auto& name : names)
        if (std::find(on.begin(), on.end(), name) == on.end())
            disabled.push_back(name);
    // std::sort compares the strings byte by byte, so upper-case names come before lower-case
    // ones.
    std::sort(disabled.begin(), disabled.end());
    platform::TableView* const tables[] = {
        audio ? _audioDisabledCodecsTable.get() : _videoDisabledCodecsTable.get(),
        audio ? _audioEnabledCodecsTable.get() : _videoEnabledCodecsTable.get()};
    // The tables get this object as their data source and delegate again here, because viewDidHide
    // cleared both.
    for (platform::TableView* table : tables) {
        table->setDataSource(this);
        table->setDelegate(this);
        table->deselectAll(nullptr);
        table->reloadData();
    }
    // Nothing chosen: no facts, neither button.
    refreshCodecList(audio ? _audioDisabledCodecsTable.get() : _videoDisabledCodecsTable.get());
    // Each table sets its own button: the off table sets Enable and the on table sets Disable.
    refreshCodecList(audio ? _audioEnabledCodecsTable.get() : _videoEnabledCodecsTable.get());
}

// Empties the facts for the tab: text to "" and meters to 0.
void PrefsCodecsController::clearFacts(bool audio) {
    if (audio) {
        _audioDescription->setStringValue("");
        _audioBitrateRange->setStringValue("");
        _audioFidelity->setStringValue("");
        _audioPESQ->setDoubleValue(0);
    } else {
        _videoDescription->setStringValue("");
        _videoCpu->setDoubleValue(0);
        _videoQuality->setDoubleValue(0);
    }
}

// The facts at the name's place in the catalogue; a list that ends before it gives 0.
void PrefsCodecsController::showFacts(bool audio, const std::string& name) {
    const auto names = stringListSetting(*leaf(audio ? "audioCodecs/audioCodecNames" : "videoCodecs/videoCodecNames"));
    const auto found = std::find(names.begin(), names.end(), name);
    // A name missing from the catalogue gets index size(), so at() gives 0 for every fact.
    const std::size_t index = found == names.end() ? names.size() : static_cast<std::size_t>(found - names.begin());
    if (audio) {
        const auto minimum = longListSetting(*leaf("audioCodecs/audioCodecMinBandwidths"));
        const auto maximum = longListSetting(*leaf("audioCodecs/audioCodecMaxBandwidths"));
        const auto rates = longListSetting(*leaf("audioCodecs/audioCodecSampleRates"));
        const auto pesq = floatListSetting(*leaf("audioCodecs/audioCodecPESQs"));
        _audioDescription->setStringValue(name);
        // Shown as "min - max", e.g. "8000 - 64000".
        _audioBitrateRange->setStringValue(std::to_string(at(minimum, index)) + " - " +
                                           std::to_string(at(maximum, index)));
        _audioFidelity->setStringValue(std::to_string(at(rates, index)));
        // For example, a PESQ score of 4.5 gives 4.5 * 22.22 = 99.99 on the 0 to 100 meter.
        _audioPESQ->setDoubleValue(at(pesq, index) * kPESQScale);
    } else {
        const auto cpu = longListSetting(*leaf("videoCodecs/videoCodecCpuUsages"));
        const auto quality = longListSetting(*leaf("videoCodecs/videoCodecPictureQualities"));
        _videoCpu->setDoubleValue(static_cast<double>(at(cpu, index)));
        _videoQuality->setDoubleValue(static_cast<double>(at(quality, index)));
    }
}

// Maps a table to the list behind it; nullptr for any other table, which every caller treats as
// having no rows.
std::vector<std::string>* PrefsCodecsController::rowsOf(const platform::TableView* table) {
    if (table == _audioDisabledCodecsTable.get())
        return &_allAudioDisabledCodecs;
    if (table == _audioEnabledCodecsTable.get())
        return &_allAudioEnabledCodecs;
    if (table == _videoDisabledCodecsTable.get())
        return &_allVideoDisabledCodecs;
    if (table == _videoEnabledCodecsTable.get())
        return &_allVideoEnabledCodecs;
    return nullptr;
}

long PrefsCodecsController::numberOfRowsInTableView(platform::TableView& tableView) {
    const auto* rows = rowsOf(&tableView);
    return rows ? static_cast<long>(rows->size()) : 0;
}

// The column is ignored because each table has only one; a row out of range gives an empty Value.
platform::Value PrefsCodecsController::tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                                         platform::TableColumn*,
                                                                         long row) {
    const auto* rows = rowsOf(&tableView);
    if (!rows || row < 0 || row >= static_cast<long>(rows->size()))
        return {};
    return platform::Value((*rows)[static_cast<std::size_t>(row)]);
}

void PrefsCodecsController::tableViewSelectionDidChange(const platform::Notification& notification) {
    // dynamic_cast yields null for an object that is not a table; rowsOf then returns nullptr, and
    // refreshCodecList does nothing.
    refreshCodecList(dynamic_cast<platform::TableView*>(notification.object));
}

// Works out from the table's identity which tab it is in, whether it is the off list, its twin
// table and the button that acts on its selection.
void PrefsCodecsController::refreshCodecList(platform::TableView* table) {
    auto* rows = rowsOf(table);
    if (!rows)
        return;
    const bool audio = table == _audioDisabledCodecsTable.get() || table == _audioEnabledCodecsTable.get();
    const bool isDisabledTable = table == _audioDisabledCodecsTable.get() || table == _videoDisabledCodecsTable.get();
    platform::TableView* other = audio ? (isDisabledTable ? _audioEnabledCodecsTable.get() : _audioDisabledCodecsTable.get())
                                       : (isDisabledTable ? _videoEnabledCodecsTable.get() : _videoDisabledCodecsTable.get());
    // One selection in a tab: the table the user works in clears the other.
    if (table->window() && table->window()->firstResponder() == table && other->selectedRow() >= 0)
        other->deselectAll(nullptr);
    platform::Button* acting = isDisabledTable ? (audio ? _audioEnableButton.get() : _videoEnableButton.get())
                                               : (audio ? _audioDisableButton.get() : _videoDisableButton.get());
    const long row = table->selectedRow();
    if (row < 0 || row >= static_cast<long>(rows->size())) {
        clearFacts(audio);
        acting->setEnabled(false);
        return;
    }
    showFacts(audio, (*rows)[static_cast<std::size_t>(row)]);
    const auto& enabled = audio ? _allAudioEnabledCodecs : _allVideoEnabledCodecs;
    // Enable is allowed for any selected codec, but Disable only while more than one codec is on;
    // with on = {Opus} and Opus selected, Disable stays off.
    acting->setEnabled(isDisabledTable || enabled.size() > 1);
}

// Moves the selected codec between the lists of the tab that the sender belongs to; any other
// sender is ignored.
void PrefsCodecsController::enablingCodecChanged(platform::Object* sender) {
    const bool audio = sender == _audioEnableButton.get() || sender == _audioDisableButton.get();
    const bool video = sender == _videoEnableButton.get() || sender == _videoDisableButton.get();
    if (!audio && !video)
        return;
    const bool enable = sender == _audioEnableButton.get() || sender == _videoEnableButton.get();
    auto& enabled = audio ? _allAudioEnabledCodecs : _allVideoEnabledCodecs;
    auto& disabled = audio ? _allAudioDisabledCodecs : _allVideoDisabledCodecs;
    platform::TableView* enabledTable = audio ? _audioEnabledCodecsTable.get() : _videoEnabledCodecsTable.get();
    platform::TableView* disabledTable = audio ? _audioDisabledCodecsTable.get() : _videoDisabledCodecsTable.get();
    auto& from = enable ? disabled : enabled;
    auto& to = enable ? enabled : disabled;
    platform::TableView* fromTable = enable ? disabledTable : enabledTable;
    const long row = fromTable->selectedRow();
    // The last codec on stays on.
    if (row >= 0 && row < static_cast<long>(from.size()) && (enable || enabled.size() > 1)) {
        // The moved name goes to the end of its new list, so a newly enabled codec gets the lowest
        // priority, and a disabled codec is not sorted in until the next setupTab.
        to.push_back(from[static_cast<std::size_t>(row)]);
        from.erase(from.begin() + row);
        // Only the on list is stored, in its order, and it is written on every move.
        setStringListSetting(*leaf(audio ? "audioCodecs/enabledAudioCodecs" : "videoCodecs/enabledVideoCodecs"),
                             enabled, true);
    }
    // Clears the on table's selection after an enable; after a disable, the Disable button follows
    // the new count.
    if (enable)
        enabledTable->deselectAll(nullptr);
    else
        (audio ? _audioDisableButton : _videoDisableButton)->setEnabled(enabled.size() > 1);
    enabledTable->reloadData();
    disabledTable->reloadData();
    // refreshCodecList checks the row range, so a selection past the end of the shortened list
    // clears the facts and turns the button off.
    refreshCodecList(fromTable);
}

// The one entry that maps the buttons' selector string to enablingCodecChanged.
const ActionTable<PrefsCodecsController>& PrefsCodecsController::actions() {
    static const ActionTable<PrefsCodecsController> table{
        {kChanged, &PrefsCodecsController::enablingCodecChanged},
    };
    return table;
}
