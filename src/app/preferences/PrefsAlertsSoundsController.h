#pragma once

#include "app/base/ActionTable.h"
#include "engine/TonePlayer.h"
#include "platform/kit/TableView.h"
#include "widgets/QXPrefWindowController.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

template <class Owner> class ActionTable;

class PhoneService;
class SettingBlock;
namespace platform {
class Alert;
class Box;
class Button;
class OpenPanel;
class TextField;
class View;
} // namespace platform

// The "Alerts" pane ("Sounds" without pop-up alerts): pop-up alerts and event sounds on and
// off, each event on its own row, and the sound of an event replaced by a WAV file of the
// user's, reset to the program's own, or played. Every change is written at once, committed,
// to preferences/alerts. A chosen file is decoded before it is copied into the sounds folder;
// one that is not a sound the program can play is refused with the reason.
class PrefsAlertsSoundsController : public QXPrefPane,
                                    public TableActionTarget<PrefsAlertsSoundsController>,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate {
public:
    PrefsAlertsSoundsController();
    ~PrefsAlertsSoundsController() override;

    // One row of a table: its title, whether the event is on, and its settings.
    struct Row {
        std::string name;
        bool enabled = false;
        std::string setting;
        // Sounds only: the file setting, the text without a file, the program's own sound.
        std::string fileSetting;
        std::string defaultString;
        TonePlayer::ToneType defaultSoundType = TonePlayer::incomingCallType;
    };

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    void setupAlerts();
    void setupSounds();
    void enabledSettingChanged(platform::Object* sender);
    void chooseSoundFile();
    void resetSound();
    void playSound();
    // Takes the chosen files as the open panel's OK does (the sheet's end).
    void soundFilesChosen(const std::vector<std::filesystem::path>& files);
    // Copies a sound into the sounds folder and answers the name it has there: the same name
    // when the folder has no file of that name or the very same file, else a new name, so a
    // different sound of the same name neither vanishes nor replaces one in use.
    static std::optional<std::string> copyIntoSoundsFolder(const std::filesystem::path& file,
                                                           const std::filesystem::path& folder,
                                                           std::string* whyNot);

    const std::vector<Row>& alerts() const { return _allAlerts; }
    const std::vector<Row>& sounds() const { return _allSounds; }
    platform::TableView* alertsTable() const { return _alertsTable.get(); }
    platform::TableView* soundsTable() const { return _soundsTable.get(); }
    platform::Button* enableSoundButton() const { return _enableSoundButton.get(); }
    platform::Button* enableAlertButton() const { return _enableAlertButton.get(); }
    platform::Button* browseButton() const { return _browseButton.get(); }
    platform::Button* resetButton() const { return _resetButton.get(); }
    platform::Button* playButton() const { return _playButton.get(); }
    platform::TextField* soundFileTextField() const { return _soundFileTextField.get(); }
    platform::Box* alertBox() const { return _alertBox.get(); }
    platform::Box* soundBox() const { return _soundBox.get(); }
    platform::OpenPanel* openPanel() const { return _openPanel.get(); }
    platform::Alert* warning() const { return _warning.get(); }

    long numberOfRowsInTableView(platform::TableView& tableView) override;
    platform::Value tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                       platform::TableColumn* column,
                                                       long row) override;
    bool tableViewSetObjectValue(platform::TableView& tableView, const platform::Value& value,
                                 platform::TableColumn* column, long row) override;
    void tableViewSelectionDidChange(const platform::Notification& notification) override;

private:
    friend class TableActionTarget<PrefsAlertsSoundsController>;
    static const ActionTable<PrefsAlertsSoundsController>& actions();
    void buildView();
    std::vector<Row>* rowsOf(const platform::TableView& table);
    const Row* selectedSound() const;
    // A critical sheet: `text`, and the reason beneath it.
    void showWarning(std::string text, const std::string& reason);

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::TableView> _alertsTable;
    std::shared_ptr<platform::TableView> _soundsTable;
    std::shared_ptr<platform::View> _soundsScrollView;
    std::shared_ptr<platform::Button> _enableSoundButton;
    std::shared_ptr<platform::Button> _enableAlertButton;
    std::shared_ptr<platform::Button> _browseButton;
    std::shared_ptr<platform::Button> _resetButton;
    std::shared_ptr<platform::Button> _playButton;
    std::shared_ptr<platform::TextField> _soundFileTextField;
    std::shared_ptr<platform::TextField> _playSoundLable;
    std::shared_ptr<platform::Box> _alertBox;
    std::shared_ptr<platform::Box> _soundBox;
    std::shared_ptr<platform::Box> _soundsPrefBox;
    std::vector<Row> _allAlerts;
    std::vector<Row> _allSounds;
    std::shared_ptr<PhoneService> _phoneService;
    std::shared_ptr<SettingBlock> _alertsSoundsSettings;
    std::shared_ptr<platform::OpenPanel> _openPanel;
    std::shared_ptr<platform::Alert> _warning;
    // The layout as built, so that hiding the alerts does not move the sounds twice.
    double _builtHeight = 0;
};
