#pragma once

#include "app/base/ActionTable.h"
#include "engine/OVConnectFriends.h"
#include "platform/foundation/Object.h"
#include "platform/kit/Responder.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <class Owner> class ActionTable;

class QXCollectionWindow;
class QXContentView;
class QXScalableButton;
namespace platform {
class TextField;
class TextView;
class View;
class Window;
} // namespace platform

// One invitee row: a name field and an e-mail field that show and edit the invitee.
class ConnectInviteFriendDetailsController : public platform::Object {
public:
    static constexpr double kHeight = 32;

    ConnectInviteFriendDetailsController(std::shared_ptr<OVConnectServiceInviteeModel> model,
                                         double width);
    ~ConnectInviteFriendDetailsController() override;

    const std::shared_ptr<platform::View>& view() const { return _view; }
    platform::TextField* nameTextField() const { return _nameTextField.get(); }
    platform::TextField* emailTextField() const { return _emailTextField.get(); }
    const std::shared_ptr<OVConnectServiceInviteeModel>& model() const { return _model; }
    // The fields show the invitee as it is now.
    void refresh();

private:
    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::TextField> _nameTextField;
    std::shared_ptr<platform::TextField> _emailTextField;
    std::shared_ptr<OVConnectServiceInviteeModel> _model;
};

// The hosted service's invite-friends window: rows of name and e-mail address (one to start
// with, up to ten), the invitation text, and the pages the sending goes through ("invite",
// "sending", "failed", "sent"). The engine's invite model sends the invitations.
class ConnectInviteFriendsWindowController
    : public platform::Object,
      public TableActionTarget<ConnectInviteFriendsWindowController>,
      public OVConnectInviteServiceModelPro {
public:
    static constexpr std::size_t kMaximumRows = 10;

    // Made on first use.
    static ConnectInviteFriendsWindowController& sharedInviteWindowController();
    static bool sharedInviteWindowControllerExists();
    // Drops the shared controller at once (shutdown, tests).
    static void releaseSharedInviteWindowController();

    ConnectInviteFriendsWindowController();
    ~ConnectInviteFriendsWindowController() override;
    ConnectInviteFriendsWindowController(const ConnectInviteFriendsWindowController&) = delete;
    ConnectInviteFriendsWindowController&
    operator=(const ConnectInviteFriendsWindowController&) = delete;

    platform::Window* window() const;
    QXCollectionWindow* collectionWindow() const { return _collectionWindow.get(); }
    void showWindow(platform::Object* sender);
    // Fills the first empty row with the person, or adds a row; a person listed already with
    // the same name and address is not listed again.
    void invite(const std::string& name, const std::string& email);
    // The rows as name and e-mail address.
    std::vector<std::pair<std::string, std::string>> invitees() const;
    // Orders the window out and ends the shared controller on the next run-loop pass.
    void close();

    // Actions: "sendInvites:", "inviteMore:", "showInvitees:" (back from the failed page).
    void sendInvites(platform::Object* sender);
    void inviteMore(platform::Object* sender);
    void showInvitees(platform::Object* sender);

    // The first invalid e-mail address (trimmed, as sent) as "address : why", one too long by
    // its length, or that no row has one.
    std::optional<std::string> validate();
    // Whether the text is an e-mail address the service takes (at most kMaximumEmailLength
    // characters; checked in one pass, whatever its length).
    static bool isValidEmail(std::string_view email);
    static constexpr std::size_t kMaximumEmailLength = 254;

    // Engine callbacks.
    void ovmdConnectInvitePropertyChanged(const std::string& propertyName) override;
    void ovmdConnectSetupFocusRequested(const std::string& propertyName) override;
    void ovmdConnectInvitesCollectionAdded(
        const std::vector<std::shared_ptr<OVConnectServiceInviteeModel>>& invitees) override;
    void ovmdConnectInviteesCollectionRemoved() override;

    // For the tour and the tests.
    const std::vector<std::shared_ptr<ConnectInviteFriendDetailsController>>& rows() const {
        return _friendDetailsViewControllers;
    }
    QXScalableButton* inviteMoreButton() const { return _inviteMoreButton.get(); }
    QXScalableButton* sendInviteButton() const { return _sendInviteButton.get(); }
    platform::TextField* errorMessage() const { return _errorMessage.get(); }
    platform::TextField* failedMessage() const { return _failedMessage.get(); }
    platform::TextView* inviteMessage() const { return _inviteMessage.get(); }
    std::string currentPageName() const;
    const std::shared_ptr<OVConnectInviteServiceModel>& inviteServiceModel() const {
        return _inviteServiceModel;
    }

private:
    friend class TableActionTarget<ConnectInviteFriendsWindowController>;
    static const ActionTable<ConnectInviteFriendsWindowController>& actions();
    void buildPages();
    void addRow(const std::shared_ptr<OVConnectServiceInviteeModel>& invitee);
    void configureCollecting();
    void updateVisuals();
    void readRows();

    std::shared_ptr<QXCollectionWindow> _collectionWindow;
    std::shared_ptr<QXContentView> _inviteView, _sendingView, _sentView, _failedView;
    std::shared_ptr<platform::TextView> _inviteMessage;
    std::shared_ptr<platform::TextField> _name, _number, _errorMessage, _failedMessage;
    std::shared_ptr<QXScalableButton> _inviteMoreButton, _sendInviteButton;
    std::vector<std::shared_ptr<platform::View>> _topViews;
    std::vector<std::shared_ptr<ConnectInviteFriendDetailsController>> _friendDetailsViewControllers;
    std::shared_ptr<OVConnectInviteServiceModel> _inviteServiceModel;
    bool _closed = false;
};
