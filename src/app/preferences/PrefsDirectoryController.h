#pragma once

#include "app/base/ActionTable.h"
#include "platform/kit/Control.h"
#include "widgets/QXPrefWindowController.h"

#include <memory>
#include <string>
#include <vector>

template <class Owner> class ActionTable;

namespace platform {
class Alert;
class Button;
class Matrix;
class PopUpButton;
class TextField;
class View;
} // namespace platform
class SettingBlock;

// The Directory pane: the directory method (none or LDAP), the LDAP server and how to sign in
// to it, how searches run, which attributes feed the directory's fields, and whether contacts
// are synchronised with it. Every control writes its setting at once, with commit. Turning
// LDAP on shows the Directory tab and re-applies its search options; turning it off asks
// first (the link between contacts and the directory is lost) and hides the tab.
class PrefsDirectoryController : public QXPrefPane,
                                 public TableActionTarget<PrefsDirectoryController> {
public:
    PrefsDirectoryController();
    ~PrefsDirectoryController() override;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;
    // Ends the typing under way, whose field then keeps its setting.
    void commitEditing() override;

    void directoryMethodChanged(platform::Object* sender);
    void serverSettingsChanged(platform::Object* sender);
    void searchSettingsChanged(platform::Object* sender);
    void mappingSettingsChanged(platform::Object* sender);
    void settingChanged(platform::Object* sender);
    void warningDidEnd(int returnCode);

    // The normalised number of a numeric field: blank 0, at most 999,999,999, never negative.
    static long clampedNumber(const std::string& text);

    // For tests and the tour.
    platform::PopUpButton* method() const { return _method.get(); }
    platform::View* setupView() const { return _setupView.get(); }
    platform::TextField* naMessage() const { return _naMessage.get(); }
    platform::Button* syncButton() const { return _syncButton.get(); }
    platform::TextField* server() const { return _server.get(); }
    platform::Button* startTLS() const { return _startTLS.get(); }
    platform::PopUpButton* authMethod() const { return _authMethod.get(); }
    platform::TextField* username() const { return _username.get(); }
    platform::TextField* password() const { return _password.get(); }
    platform::TextField* rootDN() const { return _rootDN.get(); }
    platform::Matrix* searchMethod() const { return _searchMethod.get(); }
    platform::TextField* searchExpression() const { return _searchExpression.get(); }
    platform::TextField* searchTimeout() const { return _searchTimeout.get(); }
    platform::TextField* maxResults() const { return _maxResults.get(); }
    platform::TextField* refreshAfter() const { return _refreshAfter.get(); }
    platform::TextField* mappingField(const std::string& key) const;
    platform::Alert* warning() const { return _warning.get(); }

private:
    friend class TableActionTarget<PrefsDirectoryController>;
    static const ActionTable<PrefsDirectoryController>& actions();
    void buildView();
    void initService();
    void initServerSettings();
    void initSearchSettings();
    void initMappingSettings();
    std::shared_ptr<SettingBlock> ldap(std::string_view key) const;

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::View> _setupView;
    std::shared_ptr<platform::TextField> _naMessage;
    std::shared_ptr<platform::PopUpButton> _method;
    std::shared_ptr<platform::Button> _syncButton;
    std::shared_ptr<platform::TextField> _server;
    std::shared_ptr<platform::Button> _startTLS;
    std::shared_ptr<platform::PopUpButton> _authMethod;
    std::shared_ptr<platform::TextField> _username;
    std::shared_ptr<platform::TextField> _password;
    std::shared_ptr<platform::TextField> _rootDN;
    std::shared_ptr<platform::TextField> _searchExpression;
    std::shared_ptr<platform::Matrix> _searchMethod;
    std::shared_ptr<platform::TextField> _searchTimeout;
    std::shared_ptr<platform::TextField> _maxResults;
    std::shared_ptr<platform::TextField> _refreshAfter;
    // The twelve attribute-mapping fields, each with its settings key.
    std::vector<std::pair<std::string, std::shared_ptr<platform::TextField>>> _mapping;
    std::shared_ptr<SettingBlock> _ldapSettings;
    std::shared_ptr<SettingBlock> _synchSettings;
    std::shared_ptr<platform::Alert> _warning;
};
