#pragma once

#include "app/base/ActionTable.h"
#include "app/preferences/SettingBindings.h"
#include "widgets/QXPrefWindowController.h"

#include <memory>

template <class Owner> class ActionTable;

namespace platform {
class Box;
class Button;
class Matrix;
class PopUpButton;
class TextField;
class View;
} // namespace platform

// The "Calls" pane: four boxes stacked from the top (auto answer, third-party video, DTMF and
// other call settings, and playback), each box or control shown only while its feature is on;
// a hidden box is collapsed so that the boxes below move up and the pane gets shorter. Every
// control writes its setting at once, committed.
class PrefsCallAutomationController : public QXPrefPane,
                                      public TableActionTarget<PrefsCallAutomationController> {
public:
    PrefsCallAutomationController();
    ~PrefsCallAutomationController() override;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;
    // Ends the typing in a field, which writes it.
    void commitEditing() override;

    // Loads the controls from the settings and lays the boxes out for the features.
    void setup();
    void settingChanged(platform::Object* sender);

    // The DTMF cell for the three flags, and the flags of a cell.
    static long dtmfTag(bool outOfBand, bool inBand, bool sipInfo);
    struct DtmfFlags {
        bool outOfBand, inBand, sipInfo;
    };
    static DtmfFlags dtmfFlags(long tag);

    platform::PopUpButton* autoAnswerWaitTimePopup() const { return _autoAnswerWaitTimePopup.get(); }
    platform::Matrix* autoAnswerWithVideoMatrix() const { return _autoAnswerWithVideoMatrix.get(); }
    platform::Matrix* autoAnswerThirdPartyMatrix() const { return _autoAnswerThirdPartyMatrix.get(); }
    platform::Box* autoAnswerBox() const { return _autoAnswerBox.get(); }
    platform::Box* thirdPartyBox() const { return _thirdPartyBox.get(); }
    platform::Box* dtmfBox() const { return _dtmfBox.get(); }
    platform::Box* otherBox() const { return _otherBox.get(); }
    platform::Button* playDTMFButton() const { return _playDTMFButton.get(); }
    platform::Button* enableRTPTimerButton() const { return _enableRTPTimerButton.get(); }
    platform::TextField* enableRTPTimerTextField() const { return _enableRTPTimerTextField.get(); }
    platform::Matrix* dtmfMatrix() const { return _dtmfMatrix.get(); }
    platform::Button* preserveBandwidthButton() const { return _preserveBandwidthButton.get(); }

private:
    friend class TableActionTarget<PrefsCallAutomationController>;
    static const ActionTable<PrefsCallAutomationController>& actions();
    void buildView();
    void layOut();

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::PopUpButton> _autoAnswerWaitTimePopup;
    std::shared_ptr<platform::Matrix> _autoAnswerWithVideoMatrix;
    std::shared_ptr<platform::TextField> _autoAnswerThirdPartyLabel;
    std::shared_ptr<platform::Matrix> _autoAnswerThirdPartyMatrix;
    std::shared_ptr<platform::Box> _autoAnswerBox;
    std::shared_ptr<platform::Box> _thirdPartyBox;
    std::shared_ptr<platform::Box> _dtmfBox;
    std::shared_ptr<platform::Box> _otherBox;
    std::shared_ptr<platform::Button> _playDTMFButton;
    std::shared_ptr<platform::Button> _enableRTPTimerButton;
    std::shared_ptr<platform::TextField> _enableRTPTimerTextField;
    std::shared_ptr<platform::TextField> _rtpTimeLabel, _rtpSecondLabel;
    std::shared_ptr<platform::TextField> _dtmfLabel;
    std::shared_ptr<platform::Matrix> _dtmfMatrix;
    std::shared_ptr<platform::Button> _preserveBandwidthButton;
    std::unique_ptr<SettingBindings> _bindings;
};
