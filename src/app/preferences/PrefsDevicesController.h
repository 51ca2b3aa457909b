#pragma once

#include "app/base/ActionTable.h"
#include "engine/PhoneService.h"
#include "platform/kit/Control.h"
#include "widgets/QXPrefWindowController.h"

#include <memory>
#include <string>
#include <string_view>

template <class Owner> class ActionTable;

namespace platform {
class Box;
class Button;
class PopUpButton;
class Slider;
class TextField;
class View;
class Window;
} // namespace platform

// The "Devices" pane: the input and output device of each audio mode (headset and speaker
// phone), the ringing device and its volume, the camera and its capture size, echo and noise
// reduction and automatic gain, zero-touch configuration, the desk-phone subscription address
// and a button that opens the device test. The device lists are the engine's (the machine's
// devices, which it follows as they come and go); every change is written committed, the
// desk-phone address too.
//
// On showing, a pop-up with items and nothing selected gets its first item, stored as the
// choice; an empty or disabled pop-up (no devices, no video) writes nothing.
class PrefsDevicesController : public QXPrefPane,
                               public TableActionTarget<PrefsDevicesController>,
                               public OVPhoneServicePro {
public:
    // The capture sizes by item index.
    struct CaptureSize {
        long width, height;
    };
    static CaptureSize captureSizeForIndex(long index);
    // The item a stored size selects: 1 for 101376 pixels, 2 for 345600, 3 for 921600 only
    // when the HD item exists, 0 for anything else.
    static long indexForCaptureSize(long width, long height, bool hdItem);

    PrefsDevicesController();
    ~PrefsDevicesController() override;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    void setupHeadsetMode();
    void setupSpeakerMode();
    void setupOtherDevices();

    // Actions.
    void headsetInputChanged(platform::Object* sender);
    void headsetOutputChanged(platform::Object* sender);
    void speakerInputChanged(platform::Object* sender);
    void speakerOutputChanged(platform::Object* sender);
    void ringerOutputChanged(platform::Object* sender);
    void ringerVolumeChanged(platform::Object* sender);
    void cameraChanged(platform::Object* sender);
    void cameraResolutionChanged(platform::Object* sender);
    void zeroTouchChanged(platform::Object* sender);
    void settingChanged(platform::Object* sender);
    void headsetReduceNoiseChanged(platform::Object* sender);
    void autoGainChanged(platform::Object* sender);
    void setupDeskPhone(platform::Object* sender);
    void deskPhoneSetupOK(platform::Object* sender);
    void deskPhoneSetupsCancel(platform::Object* sender);
    void openDeviceTroubleshooting(platform::Object* sender);

    void mediaDevicesChanged() override;

    platform::PopUpButton* headsetIn() const { return _headsetIn.get(); }
    platform::PopUpButton* headsetOut() const { return _headsetOut.get(); }
    platform::PopUpButton* headsetHid() const { return _headsetHid.get(); }
    platform::PopUpButton* speakerIn() const { return _speakerIn.get(); }
    platform::PopUpButton* speakerOut() const { return _speakerOut.get(); }
    platform::PopUpButton* speakerHid() const { return _speakerHid.get(); }
    platform::PopUpButton* ringer() const { return _ringer.get(); }
    platform::Slider* ringerVolume() const { return _ringerVolume.get(); }
    platform::Box* cameraBox() const { return _cameraBox.get(); }
    platform::PopUpButton* camera() const { return _camera.get(); }
    platform::PopUpButton* cameraResolution() const { return _cameraResolution.get(); }
    platform::Button* deskPhoneSetup() const { return _deskPhoneSetup.get(); }
    platform::Window* deskPhoneSetupSheet() const { return _deskPhoneSetupSheet.get(); }
    platform::TextField* deskPhoneUriTextField() const { return _deskPhoneUriTextField.get(); }
    platform::Button* zeroTouch() const { return _zeroTouch.get(); }
    platform::Button* enableAutoGainControl() const { return _enableAutoGainControl.get(); }
    platform::Button* testDevices() const { return _testDevices.get(); }
    platform::Button* reduceBackgroundNoise() const { return _reduceBackgroundNoise.get(); }
    platform::Button* reduceEcho() const { return _reduceEcho.get(); }

private:
    friend class TableActionTarget<PrefsDevicesController>;
    static const ActionTable<PrefsDevicesController>& actions();
    void buildView();
    void buildDeskPhoneSheet();
    void deskPhoneSetupSheetDidEnd(int returnCode);
    std::shared_ptr<SettingBlock> setting(const char* group, const char* key) const;
    void fillPopUp(platform::PopUpButton& popUp, const char* listKey, const char* choiceKey,
                   bool withNone);
    void writeChoice(platform::PopUpButton& popUp, const char* choiceKey);
    void writeEach(std::initializer_list<const char*> mediaKeys, bool on);

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::PopUpButton> _headsetIn, _headsetOut;
    std::shared_ptr<platform::TextField> _headsetHidLabel;
    std::shared_ptr<platform::PopUpButton> _headsetHid;
    std::shared_ptr<platform::Button> _headsetHidSetup;
    std::shared_ptr<platform::PopUpButton> _speakerIn, _speakerOut;
    std::shared_ptr<platform::TextField> _speakerHidLabel;
    std::shared_ptr<platform::PopUpButton> _speakerHid;
    std::shared_ptr<platform::Button> _speakerHidSetup;
    std::shared_ptr<platform::PopUpButton> _ringer;
    std::shared_ptr<platform::Slider> _ringerVolume;
    std::shared_ptr<platform::TextField> _cameraLabel;
    std::shared_ptr<platform::Box> _cameraBox;
    std::shared_ptr<platform::PopUpButton> _camera;
    std::shared_ptr<platform::TextField> _cameraResolutionLabel;
    std::shared_ptr<platform::PopUpButton> _cameraResolution;
    std::shared_ptr<platform::Button> _deskPhoneSetup;
    std::shared_ptr<platform::Window> _deskPhoneSetupSheet;
    std::shared_ptr<platform::TextField> _deskPhoneUriTextField;
    std::shared_ptr<platform::Button> _deskPhoneSetupOK, _deskPhoneSetupCancel;
    std::shared_ptr<platform::Button> _zeroTouch;
    std::shared_ptr<platform::Button> _enableAutoGainControl;
    std::shared_ptr<platform::Button> _testDevices;
    std::shared_ptr<platform::Button> _reduceBackgroundNoise;
    std::shared_ptr<platform::Button> _reduceEcho;
    std::shared_ptr<PhoneService> _phoneService;
};
