#pragma once

#include "engine/OVConnectServiceSetupModel.h"
#include "platform/foundation/Object.h"
#include "platform/kit/Control.h"
#include "platform/kit/Responder.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PhoneService;
namespace platform {
class AddressBook;
struct AddressBookPerson;
} // namespace platform
class QXButton;
class QXCollectionWindow;
class QXContentView;
class QXScalableButton;
namespace platform {
class Button;
class Matrix;
class PopUpButton;
class ProgressIndicator;
class TableView;
class TableViewDataSource;
class TextField;
class View;
class Window;
} // namespace platform

// The hosted service's window: one skinned window whose named pages follow the engine's
// set-up model and its sub-models (sign-up, sign-in, password recovery). Every page change
// follows a model callback; each page is filled from its model, configured, shown and titled.
// Text edits go to the model of the page, buttons to the model's operations when it allows them.
class ConnectServiceWindowController : public platform::Object,
                                       public platform::ActionTarget,
                                       public platform::ControlTextEditingDelegate,
                                       public OVConnectServicePro,
                                       public OVConnectServiceSetupModelPro,
                                       public OVConnectSignInModelPro,
                                       public OVConnectSignUpModelPro,
                                       public OVConnectPasswordRecoveryModelPro,
                                       public OVConnectFindFriendsModelPro {
public:
    // The shared controller, or null when none is open.
    static ConnectServiceWindowController* sharedController();
    // Makes the shared controller for the model unless one exists; answers the shared one.
    static ConnectServiceWindowController*
    initSharedController(std::shared_ptr<OVConnectServiceSetupModel> model);
    // Drops the shared controller at once (shutdown, tests).
    static void releaseSharedController();

    explicit ConnectServiceWindowController(std::shared_ptr<OVConnectServiceSetupModel> model);
    ~ConnectServiceWindowController() override;
    ConnectServiceWindowController(const ConnectServiceWindowController&) = delete;
    ConnectServiceWindowController& operator=(const ConnectServiceWindowController&) = delete;

    platform::Window* window() const;
    QXCollectionWindow* collectionWindow() const { return _collectionWindow.get(); }
    const std::shared_ptr<OVConnectServiceSetupModel>& model() const { return connectServiceSetupModel; }
    void showWindow(platform::Object* sender);
    // Closes the window: the models are cancelled and the shared controller goes on the next
    // run-loop pass (the close may come from the window itself).
    void close();
    // The page now shown ("" before the first).
    std::string currentPageName() const;

    void updateVisuals();

    // Actions.
    void checkNumber(platform::Object* sender);
    void signup(platform::Object* sender);
    void cancelSignUp(platform::Object* sender);
    void requestConfirmationCode(platform::Object* sender);
    void confirm(platform::Object* sender);
    void signin(platform::Object* sender);
    void cancelSignIn(platform::Object* sender);
    void validateEmailNow(platform::Object* sender);
    void showSignin(platform::Object* sender);
    void showCheckNumber(platform::Object* sender);
    void showSignUp(platform::Object* sender);
    void showForgotPassword(platform::Object* sender);
    void signupCountryChanged(platform::Object* sender);
    void switchBetween(platform::Object* sender);
    void recoverPassword(platform::Object* sender);
    void cancelRecovery(platform::Object* sender);
    void recoverTryAnotherEmail(platform::Object* sender);
    void recoverByPhone(platform::Object* sender);
    void callWithCode(platform::Object* sender);
    void resetPassword(platform::Object* sender);
    void passwordResetCloseSignIn(platform::Object* sender);
    void passwordResetClose(platform::Object* sender);
    void closeWindow(platform::Object* sender);
    void showFindFriends(platform::Object* sender);
    void startlookingForFriends(platform::Object* sender);
    void invitableFriendsContinue(platform::Object* sender);
    void invitableFriendsSkip(platform::Object* sender);
    void toggleInvitableSelect(platform::Object* sender);
    void addedFriendsContinue(platform::Object* sender);
    void makeTestCall(platform::Object* sender);
    // Opens the invitation window (by e-mail) beside this one.
    void sharePressed(platform::Object* sender);
    bool tryToPerform(std::string_view action, platform::Object* sender) override;
    bool respondsToAction(std::string_view action) const override;

    // Engine callbacks.
    void ovcsIsConnected(bool) override {}
    void ovcsIsSignedUp(bool) override {}
    void ovmdConnectSetupPropertyChanged(const std::string& propertyName) override;
    void ovmdConnectSetupFocusRequested(const std::string& propertyName) override;
    void ovmdConnectSetupCloseRequested() override;
    void ovmdConnectSignUpPropertyChanged(const std::string& propertyName) override;
    void ovmdConnectSignUpFocusRequested(const std::string& propertyName) override;
    void ovmdConnectSignUpCloseRequested() override;
    void ovmdConnectSignInPropertyChanged(const std::string& propertyName) override;
    void ovmdConnectSignInFocusRequested(const std::string& propertyName) override;
    void ovmdConnectSignInCloseRequested() override;
    void ovmdConnectPasswordRecoveryPropertyChanged(const std::string& propertyName) override;
    void ovmdConnectPasswordRecoveryFocusRequested(const std::string& propertyName) override;
    void ovmdConnectPasswordRecoveryCloseRequested() override;
    void ovmdConnectFriendsPropertyChanged(const std::string& propertyName) override;
    void ovmdConnectFriendsFocusRequested(const std::string& propertyName) override;
    void ovmdConnectFriendsCloseRequested() override;

    // Text.
    void controlTextDidChange(const platform::Notification& notification) override;

    // Configure operations: each reads its model and sets the page's controls.
    void configureCheckNumber();
    void configureSignUp();
    void configureConfirmatoin();
    void configureSignIn();
    void configureRecover();
    void configureReset();
    void configureLookForFriends();
    void configureFindingFriends();
    void configureAddedFriendsList();
    void configureInvitableFriendsList();
    void configureInvitableFriendsMessage();
    void configureFindingFriendsFinished();
    // The address book the scan reads (tests give a folder of cards); by default the user's.
    void setAddressBook(std::shared_ptr<platform::AddressBook> book) { _addressBook = std::move(book); }

    // The parts, for the tour and the tests.
    struct Parts;
    const Parts& parts() const { return *_parts; }

    std::shared_ptr<PhoneService> phoneService;
    std::shared_ptr<OVConnectService> connectService;
    std::shared_ptr<OVConnectServiceSetupModel> connectServiceSetupModel;
    std::shared_ptr<OVConnectSignInModel> connectSignInModel;
    std::shared_ptr<OVConnectSignUpModel> connectSignUpModel;
    std::shared_ptr<OVConnectPasswordRecoveryModel> connectPasswordRecoveryModel;
    std::shared_ptr<OVConnectFindFriendsModel> connectFindFriendsModel;

private:
    struct Builder;
    struct PageRule;
    static const std::vector<PageRule>& pageRules();
    // The state of the flow the set-up model shows ("" for none).
    std::string flowState() const;
    void fillSignIn();
    void fillConfirmation();
    void fillCheckNumber();
    void fillRecover();
    void fillReset();
    void buildFriendPages();
    // Makes the pages and their controls (the window's definition).
    void buildParts();
    void windowWillClose();
    void cleanup();
    void show(std::string_view page, const std::string& title);
    void focus(platform::View* field);
    void populateCountryCodes();

    std::shared_ptr<QXCollectionWindow> _collectionWindow;
    std::unique_ptr<Parts> _parts;
    bool _closing = false;
    std::shared_ptr<platform::AddressBook> _addressBook;
};

// The people of an address book as the hosted service is told of them, in the book's order:
// id, names, change date, numbers by kind, e-mail addresses, the name to show.
std::vector<std::shared_ptr<OVFriendData>>
friendDataOf(const std::vector<platform::AddressBookPerson>& people);
