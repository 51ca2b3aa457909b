#pragma once

#include "app/base/ActionTable.h"
#include "app/preferences/SettingBindings.h"
#include "widgets/QXPrefWindowController.h"

#include <memory>

template <class Owner> class ActionTable;

class SettingBlock;
namespace platform {
class Box;
class Button;
class Matrix;
class PopUpButton;
class TextField;
class View;
} // namespace platform

// The "Application" pane: the idle timer, what Return does in a message, what a double click
// on a contact does, pausing music during calls, time stamps in chats, the program as the
// desktop's handler of phone links, and forgetting the remembered sign-in. Each setting is
// written to preferences/application at once, committed.
class PrefsApplicationController : public QXPrefPane,
                                   public TableActionTarget<PrefsApplicationController> {
public:
    PrefsApplicationController();
    ~PrefsApplicationController() override;

    // The idle time the field's text stands for: 1 to 999, 10 when empty or not positive.
    static long normalisedIdleTime(const std::string& text);

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;
    void commitEditing() override;

    void setup();
    void settingChanged(platform::Object* sender);
    void resetLoginOptions();
    void setDefaultSoftphone();

    platform::Matrix* enterActionMatrix() const { return _enterActionMatrix.get(); }
    platform::TextField* idleTimerText() const { return _idleTimerText.get(); }
    platform::Button* enableLogin() const { return _enableLogin.get(); }
    platform::Button* defaultSoftphone() const { return _defaultSoftphone.get(); }
    platform::Button* enableDoubleClickAction() const { return _enableDoubleClickAction.get(); }
    platform::Button* pauseBackgroundMusic() const { return _pauseBackgroundMusic.get(); }
    platform::Button* enableIdle() const { return _enableIdle.get(); }
    platform::PopUpButton* doubleClickAction() const { return _doubleClickAction.get(); }
    platform::Box* messagingBox() const { return _messagingBox.get(); }
    platform::Button* showTimeStamp() const { return _showTimeStamp.get(); }

private:
    friend class TableActionTarget<PrefsApplicationController>;
    static const ActionTable<PrefsApplicationController>& actions();
    void buildView();
    std::shared_ptr<SettingBlock> setting(const char* key) const;

    std::shared_ptr<platform::View> _view;
    // Answers that come back after the pane is gone find nothing.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::shared_ptr<platform::Matrix> _enterActionMatrix;
    std::shared_ptr<platform::TextField> _idleTimerText;
    std::shared_ptr<platform::Button> _enableLogin;
    std::shared_ptr<platform::Button> _defaultSoftphone;
    std::shared_ptr<platform::Button> _enableDoubleClickAction;
    std::shared_ptr<platform::Button> _pauseBackgroundMusic;
    std::shared_ptr<platform::Button> _enableIdle;
    std::shared_ptr<platform::PopUpButton> _doubleClickAction;
    std::shared_ptr<platform::Box> _generalBox;
    std::shared_ptr<platform::Box> _messagingBox;
    std::shared_ptr<platform::Button> _showTimeStamp;
    std::shared_ptr<SettingBlock> _appSettings;
};
