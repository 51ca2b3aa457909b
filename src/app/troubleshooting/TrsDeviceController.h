#pragma once

#include "app/base/ActionTable.h"
#include "engine/PhoneService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Control.h"
#include "widgets/QXPrefWindowController.h"

#include <memory>
#include <string>

template <class Owner> class ActionTable;

class LevelIndicator;
namespace platform {
class Button;
class ImageView;
class PopUpButton;
class Slider;
class TextField;
class View;
} // namespace platform

// The troubleshooting window's "Devices" pane: a live test of the microphone and the speaker
// of the current audio mode (headset or speaker phone). While it is in view the engine
// measures the microphone: a level of 16 or more declares it working, and ten seconds without
// one declare it failed. The user plays the test sound and watches the speaker meter, or says
// that nothing is heard. The pane also chooses the mode's input and output device (the keys
// of the Devices preference pane), switches the mode and sets the speaker volume.
//
// One evaluation timer runs at a time: a restart of the test cancels the one before, and
// hiding the pane cancels it. A mode switched here is switched back when the pane hides, once.
class TrsDeviceController : public QXPrefPane,
                            public TableActionTarget<TrsDeviceController>,
                            public OVPhoneServicePro,
                            public OVDiagnosticServicePro {
public:
    static constexpr int kWorkingLevel = 16;
    static constexpr platform::TimeInterval kEvaluationSeconds = 10.0;
    // The speaker meter shows the volume times the level over 20: 500 at full volume and level.
    static constexpr double kSpeakerMeterMaximum = 500;

    TrsDeviceController();
    ~TrsDeviceController() override;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    // Actions.
    void playSound(platform::Object* sender);
    void noSound(platform::Object* sender);
    void switchMode(platform::Object* sender);
    void volumeChanged(platform::Object* sender);
    void deviceSelectionChanged(platform::Object* sender);
    void goToDiagnostics(platform::Object* sender);

    // Engine callbacks.
    void speakerOutputLevelChanged(int level) override;
    void microphoneInputLevelChanged(int level) override;
    void speakerEnabledChanged(bool enabled) override;
    void mediaDevicesChanged() override;

    void resetTest();
    void evaluateTest();
    void populateDeviceLists();
    void setupUI();

    // The outlets, and the state the pane draws.
    LevelIndicator* micLevel() const { return _micLevel.get(); }
    LevelIndicator* speakerLevel() const { return _speakerLevel.get(); }
    platform::ImageView* micIndicator() const { return _micIndicator.get(); }
    platform::ImageView* speakerIndicator() const { return _speakerIndicator.get(); }
    platform::TextField* micSuggestions() const { return _micSuggestions.get(); }
    platform::TextField* speakerSuggestions() const { return _speakerSuggestions.get(); }
    platform::PopUpButton* micDevices() const { return _micDevices.get(); }
    platform::PopUpButton* speakerDevices() const { return _speakerDevices.get(); }
    platform::Button* playButton() const { return _playButton.get(); }
    platform::Button* noSoundButton() const { return _noSoundButton.get(); }
    platform::Button* switchButton() const { return _switchButton.get(); }
    platform::Button* diagnosticLinkButton() const { return _diagnosticLinkButton.get(); }
    platform::TextField* setupCaption() const { return _setupCaption.get(); }
    platform::TextField* micText() const { return _micText.get(); }
    platform::TextField* speakerText() const { return _speakerText.get(); }
    platform::Slider* volume() const { return _volume.get(); }
    int micState() const { return _micState; }
    int speakerState() const { return _speakerState; }
    bool playing() const { return _playing; }
    bool turnOffSpeakerPhone() const { return _turnOffSpeakerPhone; }
    bool showingNoSoundSug() const { return _showingNoSoundSug; }
    bool hasOutput() const { return _hasOutput; }
    // The last Play reached no sound device.
    bool nothingPlayed() const { return _nothingPlayed; }
    // The image name each indicator shows.
    const std::string& micImageName() const { return _micImageName; }
    const std::string& speakerImageName() const { return _speakerImageName; }
    // The evaluation timer while one is pending.
    bool evaluationPending() const;
    // Whether the microphone measured, or the chime played, is none of the sound server's
    // devices (their levels made up).
    bool microphoneSimulated() const;
    bool soundSimulated() const;

private:
    friend class TableActionTarget<TrsDeviceController>;
    static const ActionTable<TrsDeviceController>& actions();
    void buildView();
    std::shared_ptr<SettingBlock> devicesBlock() const;
    // Fills a pop-up from its list; false when the machine has no such device at all.
    bool fillPopUp(platform::PopUpButton& popUp, const char* listKey, const char* choiceKey);

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<LevelIndicator> _micLevel;
    std::shared_ptr<LevelIndicator> _speakerLevel;
    std::shared_ptr<PhoneService> _phoneService;
    std::shared_ptr<DiagnosticService> _diagnosticService;
    std::shared_ptr<platform::ImageView> _micIndicator;
    std::shared_ptr<platform::ImageView> _speakerIndicator;
    std::shared_ptr<platform::TextField> _micSuggestions;
    std::shared_ptr<platform::TextField> _speakerSuggestions;
    std::shared_ptr<platform::PopUpButton> _micDevices;
    std::shared_ptr<platform::PopUpButton> _speakerDevices;
    std::shared_ptr<platform::Button> _playButton;
    std::shared_ptr<platform::Button> _noSoundButton;
    std::shared_ptr<platform::Button> _switchButton;
    std::shared_ptr<platform::Button> _diagnosticLinkButton;
    std::shared_ptr<platform::TextField> _setupCaption;
    std::shared_ptr<platform::TextField> _micText;
    std::shared_ptr<platform::TextField> _speakerText;
    std::shared_ptr<platform::Slider> _volume;
    int _micState = 0;
    int _speakerState = 0;
    bool _playing = false;
    bool _turnOffSpeakerPhone = false;
    bool _showingNoSoundSug = false;
    // Whether the machine has any microphone / any sound output; without one the pane says so
    // instead of a verdict.
    bool _hasInput = true;
    bool _hasOutput = true;
    // The last Play reached no sound device: nothing was played.
    bool _nothingPlayed = false;
    std::string _micImageName;
    std::string _speakerImageName;
    std::shared_ptr<platform::Timer> _evaluationTimer;
};
