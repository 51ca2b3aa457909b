#pragma once

#include "app/base/ActionTable.h"
#include "app/preferences/SettingBindings.h"
#include "widgets/QXPrefWindowController.h"

#include <memory>

template <class Owner> class ActionTable;

namespace platform {
class Box;
class PopUpButton;
class TextField;
class View;
} // namespace platform

// A pane for where the engine keeps the contact list: locally, or on a WebDAV or XCAP server
// with a user name, password and path (and, for WebDAV, a poll time). Each change is written
// committed and asks the Preferences window for a restart at close, as the engine reads these
// only when it starts. The Preferences window holds no toolbar item for it: it is built and
// tested on its own.
class PrefsContactStorageController : public QXPrefPane,
                                      public TableActionTarget<PrefsContactStorageController> {
public:
    PrefsContactStorageController();
    ~PrefsContactStorageController() override;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;
    // Ends the typing in a field, which writes it.
    void commitEditing() override;

    void setup();
    void methodChanged();
    void settingChanged(platform::Object* sender);

    platform::PopUpButton* method() const { return _method.get(); }
    platform::Box* webDavBox() const { return _webDavBox.get(); }
    platform::Box* xcapBox() const { return _xcapBox.get(); }
    platform::TextField* webDavUsername() const { return _webDavUsername.get(); }
    platform::TextField* webDavPassword() const { return _webDavPassword.get(); }
    platform::TextField* webDavPath() const { return _webDavPath.get(); }
    platform::TextField* webDavPolltime() const { return _webDavPolltime.get(); }
    platform::TextField* xcapUsername() const { return _xcapUsername.get(); }
    platform::TextField* xcapPassword() const { return _xcapPassword.get(); }
    platform::TextField* xcapPath() const { return _xcapPath.get(); }

private:
    friend class TableActionTarget<PrefsContactStorageController>;
    static const ActionTable<PrefsContactStorageController>& actions();
    void buildView();
    void showBoxes();
    void askForRestart();

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::PopUpButton> _method;
    std::shared_ptr<platform::Box> _webDavBox;
    std::shared_ptr<platform::TextField> _webDavUsername, _webDavPassword, _webDavPath, _webDavPolltime;
    std::shared_ptr<platform::Box> _xcapBox;
    std::shared_ptr<platform::TextField> _xcapUsername, _xcapPassword, _xcapPath;
    std::unique_ptr<SettingBindings> _bindings;
    bool _observing = false;
};
