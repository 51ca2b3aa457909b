#pragma once

#include "app/base/ActionTable.h"
#include "app/preferences/PrefsAccountSheet.h"
#include "app/preferences/SettingBindings.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/kit/Control.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

template <class Owner> class ActionTable;

class SettingBlock;
namespace platform {
class Box;
class Button;
class Matrix;
class Panel;
class PopUpButton;
class TabView;
class TabViewItem;
class TextField;
class View;
} // namespace platform

// The account editor: a sheet over the Preferences window that edits one SIP or XMPP account
// as a transaction over the account's branch of the settings tree. It starts by rolling back
// what was left uncommitted there; its controls write the branch's leaves without commit; OK
// checks the identity fields, writes the use-for choices and commits the branch; Cancel rolls
// it back, and removes the account when it was made for this sheet.
//
// Its controls are declared in tables (tab, label, group and key, kind), so a setting more is
// a row more.
class PrefsAccountSheetController : public platform::Object,
                                    public TableActionTarget<PrefsAccountSheetController>,
                                    public PrefsAccountSheet {
public:
    PrefsAccountSheetController();
    ~PrefsAccountSheetController() override;

    void showAccountSheet(const std::shared_ptr<OVAccount>& account, platform::Window& parent,
                          bool newAccount) override;
    // Rolls the account's branch back, binds the controls to it and sets up the tabs.
    void initialize(const std::shared_ptr<OVAccount>& account);

    void ok();
    void cancel();
    // The field to focus when the account may not be saved (after showing why), else null.
    platform::TextField* accountSanityCheck();
    // Writes the use-for choices and commits; false with the reason when nothing was saved.
    bool applySetting(std::string* reason = nullptr);

    platform::Panel* window() const { return _window.get(); }
    bool isShowing() const { return _showing; }
    const std::shared_ptr<OVAccount>& account() const { return _account; }
    bool restart() const { return _restart; }

    // Controls, for the pane's tests and the tour: by "group/key" of the account's branch.
    platform::View* controlForKey(std::string_view key, bool xmpp = false) const;
    platform::TabView* sipTabView() const { return _ibAccountTab.get(); }
    platform::TabView* xmppTabView() const { return _ibAccountXMPPTab.get(); }
    platform::Button* okButton() const { return _okButton.get(); }
    platform::Button* cancelButton() const { return _cancelButton.get(); }
    platform::Button* useForCall() const { return _ibUseForCall.get(); }
    platform::Button* useForPresence() const { return _ibUseForPresence.get(); }
    platform::Button* useForSMS() const { return _ibUseForSMS.get(); }
    platform::PopUpButton* transportPopUp() const { return _ibSignalingTransportPopup.get(); }
    platform::Matrix* mediaEncryptionMatrix() const { return _ibMediaEncryptionMatrix.get(); }
    platform::PopUpButton* storageMethodPopUp() const { return _ibStorageMethodPopup.get(); }
    platform::Button* ipv6Button() const { return _ibIPv6Button.get(); }
    platform::Box* tlsBox() const { return _ibTLSBox.get(); }
    // A label of the storage tab, by its key (the root-URL label is "storage/rootUrl").
    platform::View* labelForKey(std::string_view key) const;

private:
    friend class TableActionTarget<PrefsAccountSheetController>;
    static const ActionTable<PrefsAccountSheetController>& actions();
    void buildWindow();
    std::shared_ptr<platform::View> buildTab(const std::string& identifier,
                                             const std::string& label, bool xmpp);
    void genericAccountControlChange(platform::Object* sender);
    void textChanged(const platform::Object* sender);
    void accountSheetDidEnd(int returnCode);
    void hideShowTab(std::string_view feature, const std::shared_ptr<platform::TabViewItem>& tab);
    void applyStorageRules();
    void applyStorageCredentials();
    void colourFirewallServerField();
    std::shared_ptr<SettingBlock> leaf(const std::string& key, bool xmpp) const;
    void restoreTabs();

    std::shared_ptr<platform::Panel> _window;
    std::shared_ptr<OVAccount> _account;
    platform::Window* _parentWindow = nullptr;
    bool _newAccount = false;
    bool _restart = false;
    bool _showing = false;

    SettingBindings _sipBindings{false};
    SettingBindings _xmppBindings{false};
    std::map<std::string, std::shared_ptr<platform::View>, std::less<>> _sipControls;
    std::map<std::string, std::shared_ptr<platform::View>, std::less<>> _xmppControls;
    std::map<std::string, std::shared_ptr<platform::TextField>, std::less<>> _labels;
    std::shared_ptr<platform::TextField> _pollTimeUnitLabel;

    std::shared_ptr<platform::TabView> _ibAccountTab;
    std::shared_ptr<platform::TabView> _ibAccountXMPPTab;
    // Every SIP tab in its order, to put back the tabs an earlier account had removed.
    std::vector<std::shared_ptr<platform::TabViewItem>> _sipTabs;
    std::shared_ptr<platform::TabViewItem> _bAccountGeneralTab, _bAccountVoiceMailTab,
        _bAccountStorageTab, _ibPresenceTabViewItem, _bAccountTopologyTab, _bAccountTransportTab,
        _bAccountAdvancedTab;
    std::shared_ptr<platform::TextField> _ibUseForLabel;
    std::shared_ptr<platform::Button> _ibUseForCall, _ibUseForPresence, _ibUseForSMS;
    std::shared_ptr<platform::View> _useForBox;
    std::shared_ptr<platform::PopUpButton> _ibSignalingTransportPopup;
    std::shared_ptr<platform::Matrix> _ibMediaEncryptionMatrix;
    std::shared_ptr<platform::PopUpButton> _ibStorageMethodPopup;
    std::shared_ptr<platform::Button> _ibIPv6Button;
    std::shared_ptr<platform::Box> _ibTLSBox;
    platform::Rect _ipv6Frame;
    std::shared_ptr<platform::TextField> _reasonField;
    std::shared_ptr<platform::Button> _okButton, _cancelButton;
};
