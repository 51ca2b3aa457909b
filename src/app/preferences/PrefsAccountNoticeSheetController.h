#pragma once

#include "app/base/ActionTable.h"
#include "app/preferences/PrefsAccountSheet.h"
#include "platform/foundation/Object.h"
#include "platform/kit/Control.h"

#include <memory>

template <class Owner> class ActionTable;

namespace platform {
class Button;
class Panel;
} // namespace platform

// The sheet the Accounts pane shows instead of the editor for an account of an external
// social network: a short notice with Close and an inert Login button. It keeps no settings,
// calls nothing and reaches no network; Close leaves the account as it was.
class PrefsAccountNoticeSheetController
    : public platform::Object,
      public TableActionTarget<PrefsAccountNoticeSheetController>,
      public PrefsAccountSheet {
public:
    PrefsAccountNoticeSheetController();
    void showAccountSheet(const std::shared_ptr<OVAccount>& account, platform::Window& parent,
                          bool newAccount) override;
    void close();
    void login() {}

    platform::Panel* window() const { return _window.get(); }
    bool isShowing() const { return _showing; }
    platform::Button* closeButton() const { return _closeButton.get(); }

private:
    friend class TableActionTarget<PrefsAccountNoticeSheetController>;
    static const ActionTable<PrefsAccountNoticeSheetController>& actions();
    void accountSheetDidEnd(int returnCode);

    std::shared_ptr<platform::Panel> _window;
    std::shared_ptr<platform::Button> _closeButton;
    std::shared_ptr<platform::Button> _loginButton;
    platform::Window* _parentWindow = nullptr;
    bool _newAccount = false;
    bool _showing = false;
};
