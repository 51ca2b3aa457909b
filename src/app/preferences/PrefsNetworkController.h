#pragma once

#include "app/base/ActionTable.h"
#include "app/preferences/SettingBindings.h"
#include "widgets/QXPrefWindowController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

template <class Owner> class ActionTable;

namespace platform {
class Matrix;
class Slider;
class TextField;
class View;
} // namespace platform

// The "Network" pane: a connection-speed preset that sets the sending and receiving
// bandwidths, or custom values from two sliders. Each choice is written committed, so that
// closing the window by quitting, or hiding it with "Not Now", loses nothing.
class PrefsNetworkController : public QXPrefPane, public TableActionTarget<PrefsNetworkController> {
public:
    PrefsNetworkController();
    ~PrefsNetworkController() override;

    static constexpr long kCustom = 4;
    // Upstream and downstream bit/s of a preset (0 to 3); none for custom.
    static std::optional<std::pair<std::int64_t, std::int64_t>> preset(long connectionType);

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    void setupNetwork();
    void connectionSpeedChanged();
    void bitrateChanged(platform::Object* sender);

    platform::Matrix* connectionSpeedMatrix() const { return _connectionSpeedMatrix.get(); }
    platform::Slider* sendingBitrate() const { return _sendingBitrate.get(); }
    platform::Slider* receivingBitrate() const { return _receivingBitrate.get(); }
    platform::TextField* sendingBitrateTextField() const { return _sendingBitrateTextField.get(); }
    platform::TextField* receivingBitrateTextField() const { return _receivingBitrateTextField.get(); }

private:
    friend class TableActionTarget<PrefsNetworkController>;
    static const ActionTable<PrefsNetworkController>& actions();
    void buildView();
    void showStored();

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::Matrix> _connectionSpeedMatrix;
    std::shared_ptr<platform::Slider> _sendingBitrate;
    std::shared_ptr<platform::Slider> _receivingBitrate;
    std::shared_ptr<platform::TextField> _sendingBitrateTextField;
    std::shared_ptr<platform::TextField> _receivingBitrateTextField;
    std::unique_ptr<SettingBindings> _bindings;
};

// The "Bandwidth Saver" pane: one choice of call quality, its cell's tag written committed.
class PrefsBandwidthSaverController : public QXPrefPane {
public:
    PrefsBandwidthSaverController();
    ~PrefsBandwidthSaverController() override;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    platform::Matrix* bandwidthMatrix() const { return _bandwidthMatrix.get(); }

private:
    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::Matrix> _bandwidthMatrix;
    std::unique_ptr<SettingBindings> _bindings;
};
