#pragma once

#include "app/base/ActionTable.h"
#include "platform/kit/TableView.h"
#include "widgets/QXPrefWindowController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

template <class Owner> class ActionTable;

class LevelIndicator;
namespace platform {
class Button;
class TabView;
class TabViewItem;
class TextField;
class View;
} // namespace platform

// The "Codecs" pane: an audio and a video tab, each with a table of the codecs that are off
// and one of those that are on, buttons that move the selected codec across, and the facts of
// the selected codec from the engine's catalogue (audio: name, bandwidth range, sample rate and
// a quality meter; video: processor-load and picture-quality meters). The catalogue is parallel
// lists in the settings, by the position of the codec's name; a list shorter than the names
// shows nothing (0) for the codecs it misses. Only the list of codecs on is written, committed.
class PrefsCodecsController : public QXPrefPane,
                              public TableActionTarget<PrefsCodecsController>,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate {
public:
    PrefsCodecsController();
    ~PrefsCodecsController() override;

    // The quality meter's value for a PESQ score (4.5 nearly fills the 0 to 100 meter).
    static constexpr double kPESQScale = 22.22;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    void setupAudioCodec();
    void setupVideoCodec();
    void enablingCodecChanged(platform::Object* sender);
    void refreshCodecList(platform::TableView* table);

    platform::TabView* codecsTabView() const { return _codecsTabView.get(); }
    platform::TableView* audioDisabledCodecsTable() const { return _audioDisabledCodecsTable.get(); }
    platform::TableView* audioEnabledCodecsTable() const { return _audioEnabledCodecsTable.get(); }
    platform::TableView* videoDisabledCodecsTable() const { return _videoDisabledCodecsTable.get(); }
    platform::TableView* videoEnabledCodecsTable() const { return _videoEnabledCodecsTable.get(); }
    platform::Button* audioEnableButton() const { return _audioEnableButton.get(); }
    platform::Button* audioDisableButton() const { return _audioDisableButton.get(); }
    platform::Button* videoEnableButton() const { return _videoEnableButton.get(); }
    platform::Button* videoDisableButton() const { return _videoDisableButton.get(); }
    platform::TextField* audioDescription() const { return _audioDescription.get(); }
    platform::TextField* audioBitrateRange() const { return _audioBitrateRange.get(); }
    platform::TextField* audioFidelity() const { return _audioFidelity.get(); }
    LevelIndicator* audioPESQ() const { return _audioPESQ.get(); }
    LevelIndicator* videoCpu() const { return _videoCpu.get(); }
    LevelIndicator* videoQuality() const { return _videoQuality.get(); }
    const std::vector<std::string>& audioEnabled() const { return _allAudioEnabledCodecs; }
    const std::vector<std::string>& audioDisabled() const { return _allAudioDisabledCodecs; }
    const std::vector<std::string>& videoEnabled() const { return _allVideoEnabledCodecs; }
    const std::vector<std::string>& videoDisabled() const { return _allVideoDisabledCodecs; }

    long numberOfRowsInTableView(platform::TableView& tableView) override;
    platform::Value tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                       platform::TableColumn* column,
                                                       long row) override;
    void tableViewSelectionDidChange(const platform::Notification& notification) override;

private:
    friend class TableActionTarget<PrefsCodecsController>;
    static const ActionTable<PrefsCodecsController>& actions();
    struct Tab;
    void buildView();
    std::shared_ptr<platform::View> buildTab(bool audio);
    std::vector<std::string>* rowsOf(const platform::TableView* table);
    void setupTab(bool audio);
    void clearFacts(bool audio);
    void showFacts(bool audio, const std::string& name);

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::TabView> _codecsTabView;
    std::shared_ptr<platform::TabViewItem> _audioCodecTabViewItem;
    std::shared_ptr<platform::TableView> _audioDisabledCodecsTable, _audioEnabledCodecsTable;
    std::shared_ptr<platform::Button> _audioEnableButton, _audioDisableButton;
    std::shared_ptr<platform::TextField> _audioDescription, _audioBitrateRange, _audioFidelity;
    std::shared_ptr<LevelIndicator> _audioPESQ;
    std::shared_ptr<platform::TabViewItem> _videoCodecTabViewItem;
    std::shared_ptr<platform::TableView> _videoDisabledCodecsTable, _videoEnabledCodecsTable;
    std::shared_ptr<platform::Button> _videoEnableButton, _videoDisableButton;
    std::shared_ptr<platform::TextField> _videoDescription;
    std::shared_ptr<LevelIndicator> _videoCpu, _videoQuality;
    std::vector<std::string> _allAudioEnabledCodecs, _allAudioDisabledCodecs;
    std::vector<std::string> _allVideoEnabledCodecs, _allVideoDisabledCodecs;
    bool _shown = false;
};
