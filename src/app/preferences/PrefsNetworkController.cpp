/*
 * Builds and runs the Network and Bandwidth Saver panes. Each pane builds its view once, on the
 * first call to view(). On show, the Network pane points its radio matrix and both sliders at this
 * object's actions, then binds them in a fresh SettingBindings to network/connectionType,
 * network/upstreamBandwidth and network/downstreamBandwidth, and drops the bindings on hide.
 * Choosing a preset writes both bandwidth leaves from preset() and redraws the pane; the sliders
 * can be used only while Custom is chosen, and each slider move refreshes its number field from
 * its leaf. The Bandwidth Saver pane only binds its one matrix to bandwidthSaver/currentQuality
 * while it is shown.
 */
#include "app/preferences/PrefsNetworkController.h"

#include "app/base/ActionTable.h"
#include "app/preferences/PrefsPaneKit.h"
#include "engine/SettingBlock.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/Slider.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"

using Kind = SettingBindings::Kind;
using prefs_pane::leaf;

namespace {
// Points; rows are placed down from kHeight, since y grows upward.
constexpr double kWidth = 520, kHeight = 260;
// These selector strings are both set on the controls and looked up in actions(), so each pair
// must match exactly.
constexpr std::string_view kSpeedChanged = "connectionSpeedChanged:";
constexpr std::string_view kBitrateChanged = "bitrateChanged:";
// Top of both sliders in bit/s; the largest preset value, 5120000, lies well inside it.
constexpr double kMostBandwidth = 10'000'000;
} // namespace

PrefsNetworkController::PrefsNetworkController() = default;
PrefsNetworkController::~PrefsNetworkController() = default;

// Tags 0 to 3 map to (upstream, downstream); for example tag 2 gives 512000 up and 2048000 down.
// kCustom (4) and any unknown tag give nullopt, so the stored bandwidths are left as they are.
std::optional<std::pair<std::int64_t, std::int64_t>> PrefsNetworkController::preset(long connectionType) {
    switch (connectionType) {
    case 0:
        return std::pair<std::int64_t, std::int64_t>{32000, 32000};
    case 1:
        return std::pair<std::int64_t, std::int64_t>{256000, 512000};
    case 2:
        return std::pair<std::int64_t, std::int64_t>{512000, 2048000};
    case 3:
        return std::pair<std::int64_t, std::int64_t>{1024000, 5120000};
    default:
        return std::nullopt;
    }
}

std::shared_ptr<platform::View> PrefsNetworkController::view() {
    if (!_view)
        buildView();
    return _view;
}

void PrefsNetworkController::buildView() {
    using namespace prefs_pane;
    _view = paneView(kWidth, kHeight);
    _view->addSubview(label(QXLS("msg.preferences.network.connection", "Connection speed:"),
                            platform::Rect(16, kHeight - 36, 160, 20)));
    // Five rows of 20 points fit in the 108-point height; tags 0 to 3 must match the cases in
    // preset(), and Custom uses kCustom.
    _connectionSpeedMatrix = radioMatrix(
        platform::Rect(180, kHeight - 126, 320, 108),
        {{QXLS("msg.preferences.network.dialup", "Dial-up (up to 56 kbit/s)"), 0},
         {QXLS("msg.preferences.network.dsl", "DSL or cable, slow"), 1},
         {QXLS("msg.preferences.network.broadband", "Broadband"), 2},
         {QXLS("msg.preferences.network.fast", "Fast broadband or office network"), 3},
         {QXLS("msg.preferences.network.custom", "Custom"), kCustom}});
    _view->addSubview(_connectionSpeedMatrix);
    // First slider row at y 90, the second at 54 after the 36-point step.
    double y = kHeight - 170;
    // The tuples hold pointers to the members, so one loop body fills both slider/field pairs.
    for (auto [slider, field, key, english] :
         {std::tuple{&_sendingBitrate, &_sendingBitrateTextField, "msg.preferences.network.upstream",
                     "Sending (bit/s):"},
          std::tuple{&_receivingBitrate, &_receivingBitrateTextField,
                     "msg.preferences.network.downstream", "Receiving (bit/s):"}}) {
        _view->addSubview(label(QXLS(key, english), platform::Rect(16, y, 160, 20)));
        *slider = std::make_shared<platform::Slider>(platform::Rect(180, y, 220, 20));
        (*slider)->setMinValue(0);
        (*slider)->setMaxValue(kMostBandwidth);
        _view->addSubview(*slider);
        *field = label({}, platform::Rect(408, y, 100, 20));
        _view->addSubview(*field);
        y -= 36;
    }
}

// Makes sure the controls exist before they are wired.
void PrefsNetworkController::viewWillShow(QXPrefWindowController&) {
    view();
    _connectionSpeedMatrix->setTarget(this);
    _connectionSpeedMatrix->setAction(std::string(kSpeedChanged));
    // Target and action are set before setupNetwork binds, because bindRows runs each control's
    // own action after the bound value is written.
    for (platform::Slider* slider : {_sendingBitrate.get(), _receivingBitrate.get()}) {
        slider->setTarget(this);
        slider->setAction(std::string(kBitrateChanged));
    }
    setupNetwork();
}

void PrefsNetworkController::viewDidHide(QXPrefWindowController&) {
    // The bindings live only while the pane is shown; the next viewWillShow makes new ones.
    _bindings.reset();
}

// Every write is committed (the choice and the sliders too): the window's commit at close
// does not run when the program quits with it open, nor after "Not Now".
void PrefsNetworkController::setupNetwork() {
    _bindings = std::make_unique<SettingBindings>(true);
    // Each control now shows its leaf; a change writes the leaf first, then calls the action set
    // in viewWillShow.
    prefs_pane::bindRows(*_bindings, {{_connectionSpeedMatrix, Kind::matrixTag, "network/connectionType"},
                                      {_sendingBitrate, Kind::slider, "network/upstreamBandwidth"},
                                      {_receivingBitrate, Kind::slider, "network/downstreamBandwidth"}});
    showStored();
}

// Refreshes the controls from their leaves, puts the stored numbers in the fields, and enables the
// sliders only for Custom; with connectionType 2 the sliders are disabled and the fields read
// 512000 and 2048000.
void PrefsNetworkController::showStored() {
    _bindings->refresh();
    _sendingBitrateTextField->setStringValue(
        std::to_string(leaf("network/upstreamBandwidth")->longSetting()));
    _receivingBitrateTextField->setStringValue(
        std::to_string(leaf("network/downstreamBandwidth")->longSetting()));
    const bool custom = leaf("network/connectionType")->longSetting() == kCustom;
    _sendingBitrate->setEnabled(custom);
    _receivingBitrate->setEnabled(custom);
}

// The binding has already stored the chosen tag. A preset then overwrites both bandwidth leaves
// with committed writes, and showStored moves the sliders to match; Custom leaves the values for
// the sliders.
void PrefsNetworkController::connectionSpeedChanged() {
    if (auto values = preset(_connectionSpeedMatrix->selectedTag())) {
        leaf("network/upstreamBandwidth")->setLongSetting(values->first, true);
        leaf("network/downstreamBandwidth")->setLongSetting(values->second, true);
    }
    showStored();
}

// Reads the leaf, which the binding has already written, rather than the slider; a sender that is
// neither slider changes nothing.
void PrefsNetworkController::bitrateChanged(platform::Object* sender) {
    if (sender == _sendingBitrate.get())
        _sendingBitrateTextField->setStringValue(
            std::to_string(leaf("network/upstreamBandwidth")->longSetting()));
    else if (sender == _receivingBitrate.get())
        _receivingBitrateTextField->setStringValue(
            std::to_string(leaf("network/downstreamBandwidth")->longSetting()));
}

// Built once, on the first call.
const ActionTable<PrefsNetworkController>& PrefsNetworkController::actions() {
    static const ActionTable<PrefsNetworkController> table{
        {kSpeedChanged, &PrefsNetworkController::connectionSpeedChanged},
        {kBitrateChanged, &PrefsNetworkController::bitrateChanged},
    };
    return table;
}

PrefsBandwidthSaverController::PrefsBandwidthSaverController() = default;
PrefsBandwidthSaverController::~PrefsBandwidthSaverController() = default;

std::shared_ptr<platform::View> PrefsBandwidthSaverController::view() {
    if (!_view) {
        using namespace prefs_pane;
        // Same width as the Network pane, with a fixed height of 160.
        _view = paneView(kWidth, 160);
        _view->addSubview(label(QXLS("msg.preferences.bandwidthSaver.quality", "Call quality:"),
                                platform::Rect(16, 124, 160, 20)));
        // The tags are the engine's quality values, from the least bandwidth up.
        _bandwidthMatrix = radioMatrix(
            platform::Rect(180, 58, 320, 84),
            {{QXLS("msg.preferences.bandwidthSaver.saver", "Save bandwidth (lower quality)"), 0},
             {QXLS("msg.preferences.bandwidthSaver.balanced", "Balanced"), 1},
             {QXLS("msg.preferences.bandwidthSaver.best", "Best quality (more bandwidth)"), 2}});
        _view->addSubview(_bandwidthMatrix);
    }
    return _view;
}

void PrefsBandwidthSaverController::viewWillShow(QXPrefWindowController&) {
    view();
    // Same lifetime as the Network pane's bindings: made on show, reset on hide.
    _bindings = std::make_unique<SettingBindings>(true);
    prefs_pane::bindRows(*_bindings, {{_bandwidthMatrix, Kind::matrixTag, "bandwidthSaver/currentQuality"}});
}

void PrefsBandwidthSaverController::viewDidHide(QXPrefWindowController&) {
    _bindings.reset();
}
