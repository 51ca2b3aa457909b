#pragma once

#include "app/base/ActionTable.h"
#include "app/preferences/SettingBindings.h"
#include "engine/OVConnectService.h"
#include "widgets/QXPrefWindowController.h"

#include <memory>

template <class Owner> class ActionTable;

namespace platform {
class Matrix;
class TextField;
class View;
} // namespace platform

// The panes the hosted service adds to the Preferences window.

// "Dialing Preferences": which way calls go while the hosted service is signed in, over the
// service or over the user's own SIP account. It is the hosted-service connection's own choice,
// the one the toolbar's hosted-service button turns; like that button it is for the session (a
// new sign-in goes back to the service). The choice is offered while the user is signed in;
// otherwise the pane says why it is not. The pane reads the switch when it is shown and when
// the service signs in or out.
class PrefsDiallingController : public QXPrefPane,
                                public TableActionTarget<PrefsDiallingController>,
                                public OVConnectServicePro {
public:
    PrefsDiallingController();
    ~PrefsDiallingController() override;

    // The cells' tags.
    static constexpr long kOverService = 0;
    static constexpr long kOverOwnAccount = 1;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    void routeChanged();
    // Shows the connection's choice, and whether it can be made now.
    void showRoute();

    void ovcsIsConnected(bool connected) override;
    void ovcsIsSignedIn(bool signedIn) override;

    platform::Matrix* routeMatrix() const { return _routeMatrix.get(); }
    platform::TextField* note() const { return _note.get(); }

private:
    friend class TableActionTarget<PrefsDiallingController>;
    static const ActionTable<PrefsDiallingController>& actions();
    void stopWatching();

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::Matrix> _routeMatrix;
    std::shared_ptr<platform::TextField> _note;
    std::shared_ptr<OVConnectService> _connectService;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// "Privacy Options": which statuses the user shows others, preferences/privacy/
// "presenceVisibility" written committed: every status (0), only Available and Offline (1), or
// only Offline (2). The presence menu offers only those, at once, and a status it no longer
// offers gives way: to Offline with only Offline, else to Available.
class PrefsPrivacyOptionsController : public QXPrefPane,
                                      public TableActionTarget<PrefsPrivacyOptionsController> {
public:
    PrefsPrivacyOptionsController();
    ~PrefsPrivacyOptionsController() override;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    void visibilityChanged();

    platform::Matrix* visibilityMatrix() const { return _visibilityMatrix.get(); }
    // The line under the choice that says when it applies.
    platform::TextField* note() const { return _note.get(); }

private:
    friend class TableActionTarget<PrefsPrivacyOptionsController>;
    static const ActionTable<PrefsPrivacyOptionsController>& actions();

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::Matrix> _visibilityMatrix;
    std::shared_ptr<platform::TextField> _note;
    std::unique_ptr<SettingBindings> _bindings;
};
