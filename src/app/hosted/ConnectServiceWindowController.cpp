#include "app/hosted/ConnectServiceWindowController.h"

#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SecureTextField.h"
#include "app/hosted/ConnectServiceWindowParts.h"
#include "app/hosted/HostedServiceHTTPTransport.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "support/MenuExtensions.h"
#include "support/StringExtensions.h"
#include "widgets/QXButton.h"
#include "widgets/QXCollectionWindow.h"
#include "widgets/QXContentView.h"
#include "widgets/QXScalableButton.h"

#include <algorithm>
#include <array>

namespace {

std::shared_ptr<ConnectServiceWindowController>& sharedInstance() {
    static std::shared_ptr<ConnectServiceWindowController> controller;
    return controller;
}

using SetupModel = OVConnectServiceSetupModel;
using SignUp = OVConnectSignUpModel;
using SignIn = OVConnectSignInModel;
using Recovery = OVConnectPasswordRecoveryModel;
using Friends = OVConnectFindFriendsModel;

std::string trimmed(const platform::TextField* field) {
    return field ? OrvantaExtensions::whitespaceAndNewlineTrimmed(field->stringValue())
                 : std::string();
}

void shown(platform::View* view, bool visible) {
    if (view)
        view->setHidden(!visible);
}

template <class C> void enabled(const std::shared_ptr<C>& control, bool on) {
    if (control)
        control->setEnabled(on);
}

// The window lends secure fields an editor that draws bullets, as the phone window does.
class ConnectServiceWindow : public QXCollectionWindow {
public:
    using QXCollectionWindow::QXCollectionWindow;
    platform::View* fieldEditor(bool createFlag, platform::Object* client) override {
        if (dynamic_cast<SecureTextField*>(client)) {
            if (!_secureFieldEditor && createFlag)
                _secureFieldEditor = std::make_shared<SecureFieldEditor>();
            return _secureFieldEditor.get();
        }
        return QXCollectionWindow::fieldEditor(createFlag, client);
    }

private:
    std::shared_ptr<SecureFieldEditor> _secureFieldEditor;
};

// The window's pages by name, in the order they are added.
std::vector<std::pair<std::string_view, std::shared_ptr<QXContentView>>>
pageTable(const ConnectServiceWindowController::Parts& p) {
    return {
        {"checkNumber", p.checkNumberView},
        {"signup", p.registrationView},
        {"signupSuccessful", p.registrationSuccessfulView},
        {"signin", p.signInWithView},
        {"confirmation", p.confirmView},
        {"recover", p.passwordRecoverView},
        {"reset", p.passwordResetView},
        {"recoverSuccessful", p.passwordRecoverSuccessfulView},
        {"psEmailSent", p.passwordRecoverEmailSentView},
        {"lookForFriends", p.lookForFriendsView},
        {"lookingForFriends", p.lookingForFriendsView},
        {"addedFriendsList", p.addedFriendsListView},
        {"invitableFriendsList", p.invitableFriendsListView},
        {"addedFriendsSuccessful", p.addedFriendsSuccessfulView},
    };
}

// The editable fields, in the order they get the controller as delegate.
std::vector<platform::TextField*> editableFields(const ConnectServiceWindowController::Parts& p) {
    return {p.signUpCheckNumber.get(), p.signUpCheckExt.get(), p.signUpPassword.get(),
            p.signUpRepeatPassword.get(), p.signUpEmail.get(), p.signUpRepeatEmail.get(),
            p.signUpFirstName.get(), p.signUpLastName.get(), p.signInUserName.get(),
            p.signInPhone.get(), p.signInExt.get(), p.signInPassword.get(),
            p.signInPassword2.get(), p.confirmCodeTextField.get(), p.recoverNumber.get(),
            p.recoverExt.get(), p.recoverEmail.get(), p.resetCode.get(), p.resetPassword.get(),
            p.resetRepeatPassword.get()};
}

std::string signUpTitle() {
    return QXLS("msg.connect.signup.windowTitle", "Corvane Sign Up");
}
std::string recoveryTitle() {
    return QXLS("msg.connect.recoverPassword.windowTitle", "Corvane Password Recovery");
}

} // namespace

void ConnectServiceWindowController::releaseSharedController() {
    auto gone = std::move(sharedInstance());
    if (gone)
        gone->cleanup();
}

ConnectServiceWindowController* ConnectServiceWindowController::sharedController() {
    return sharedInstance().get();
}

ConnectServiceWindowController* ConnectServiceWindowController::initSharedController(
    std::shared_ptr<OVConnectServiceSetupModel> model) {
    auto& shared = sharedInstance();
    if (!shared)
        shared = std::make_shared<ConnectServiceWindowController>(std::move(model));
    return shared.get();
}

ConnectServiceWindowController::ConnectServiceWindowController(
    std::shared_ptr<OVConnectServiceSetupModel> model)
    : _parts(std::make_unique<Parts>()) {
    HostedServiceHTTPTransport::install();
    buildParts();
    auto& p = *_parts;
    // Titled and closable: the desktop moves and closes it; the skin paints the rest.
    _collectionWindow = platform::make<ConnectServiceWindow>(
        platform::Rect(0, 0, 440, 420), platform::TitledWindowMask | platform::ClosableWindowMask);
    _collectionWindow->setReleasedWhenClosed(false);
    for (const auto& [name, view] : pageTable(p))
        _collectionWindow->addView(view, std::string(name));
    if (hub::exists()) {
        // The video window's gradient and path, without its margins.
        platform::Value skin = hub::brand()["VideoWindow"];
        skin.removeObjectForKey("Margin");
        _collectionWindow->setSkinFromBrandSection(skin, false);
    }
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::WindowWillCloseNotification, _collectionWindow.get(),
        [this](const platform::Notification&) { windowWillClose(); });

    phoneService = currentPhone();
    connectService = phoneService ? phoneService->getConnectService() : nullptr;
    if (connectService)
        connectService->setDelegate(this);
    connectServiceSetupModel = std::dynamic_pointer_cast<OVConnectServiceSetupModel>(std::move(model));
    if (connectServiceSetupModel) {
        connectServiceSetupModel->setDelegate(this);
        connectSignInModel = connectServiceSetupModel->signInModel();
        connectSignUpModel = connectServiceSetupModel->signUpModel();
        connectPasswordRecoveryModel = connectServiceSetupModel->passwordRecoveryModel();
        connectSignInModel->setDelegate(this);
        connectSignUpModel->setDelegate(this);
        connectPasswordRecoveryModel->setDelegate(this);
        connectFindFriendsModel = connectServiceSetupModel->findFriendsModel();
        connectFindFriendsModel->setDelegate(this);
    }

    // The editable fields tell the controller of each change.
    for (auto* field : editableFields(p))
        field->setDelegate(this);
    updateVisuals();
}

ConnectServiceWindowController::~ConnectServiceWindowController() {
    cleanup();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_collectionWindow)
        _collectionWindow->orderOut(nullptr);
}

platform::Window* ConnectServiceWindowController::window() const {
    return _collectionWindow.get();
}

std::string ConnectServiceWindowController::currentPageName() const {
    return _collectionWindow ? _collectionWindow->currentViewName() : std::string();
}

void ConnectServiceWindowController::showWindow(platform::Object* /*sender*/) {
    // Opened in the middle of the screen, not in a corner (without a window manager too).
    if (!_collectionWindow->isVisible())
        _collectionWindow->center();
    _collectionWindow->makeKeyAndOrderFront(nullptr);
}

void ConnectServiceWindowController::close() {
    if (_collectionWindow && _collectionWindow->isVisible())
        _collectionWindow->close(); // tells windowWillClose
    else
        windowWillClose();
}

// The window closes: the models are cancelled and forgotten, and the shared controller goes on
// the next pass, so that the next request makes a new one.
void ConnectServiceWindowController::windowWillClose() {
    if (_closing)
        return;
    _closing = true;
    auto& p = *_parts;
    p.signInProgress->stopAnimation(nullptr);
    p.resetInProgress->stopAnimation(nullptr);
    p.findFriendsProgress->stopAnimation(nullptr);
    if (!p.invitableFriendsListView->isHidden() && currentPageName() == "invitableFriendsList")
        invitableFriendsSkip(nullptr);
    auto friends = connectFindFriendsModel;
    auto signIn = connectSignInModel;
    auto signUp = connectSignUpModel;
    auto recovery = connectPasswordRecoveryModel;
    cleanup();
    if (signIn && signIn->canCancel())
        signIn->cancel();
    if (signUp && signUp->canCancel())
        signUp->cancel();
    if (recovery && recovery->canCancel())
        recovery->cancel();
    if (friends)
        friends->cancel();
    if (sharedInstance().get() == this) {
        auto self = std::move(sharedInstance());
        platform::RunLoop::main().performInModes([self] {}, platform::commonModes());
    }
}

// Every field's delegate, then the connection's and the models'.
void ConnectServiceWindowController::cleanup() {
    if (_parts) {
        auto& p = *_parts;
        for (auto* field : editableFields(p))
            if (field)
                field->setDelegate(nullptr);
    }
    if (connectService)
        connectService->removeDelegate(this);
    if (connectServiceSetupModel)
        connectServiceSetupModel->removeDelegate(this);
    if (connectSignInModel)
        connectSignInModel->removeDelegate(this);
    if (connectSignUpModel)
        connectSignUpModel->removeDelegate(this);
    if (connectPasswordRecoveryModel)
        connectPasswordRecoveryModel->removeDelegate(this);
    if (connectFindFriendsModel)
        connectFindFriendsModel->removeDelegate(this);
}

void ConnectServiceWindowController::show(std::string_view page, const std::string& title) {
    if (!page.empty() && _collectionWindow->currentViewName() != page)
        _collectionWindow->swapViewWithName(page);
    _collectionWindow->setTitle(title);
}

// The state mapping: the set-up model picks the flow, the flow's model the page. A row with
// no sub-states stands for every other state of its flow; its page "" leaves the page as it is.
struct ConnectServiceWindowController::PageRule {
    std::string_view setupState;
    std::vector<std::string_view> states;
    void (ConnectServiceWindowController::*prepare)();
    std::string_view page;
    std::string (*title)();
};

const std::vector<ConnectServiceWindowController::PageRule>&
ConnectServiceWindowController::pageRules() {
    using C = ConnectServiceWindowController;
    static const auto signInTitle = [] {
        return QXLS("msg.connect.signin.windowTitle", "Corvane Sign In");
    };
    static const auto resetTitle = [] {
        return QXLS("msg.connect.resetPassword.windowTitle", "Corvane Password Reset");
    };
    static const auto friendsTitle = [] {
        return QXLS("msg.connect.findFriends.windowTitle", "Finding Contacts");
    };
    static const std::vector<PageRule> rules{
        {SetupModel::signInVisualState, {}, &C::fillSignIn, "signin", +signInTitle},
        {SetupModel::signUpVisualState,
         {SignUp::signUpConfirmationVisualState, SignUp::signUpConfirmationDialingVisualState,
          SignUp::signUpConfirmationWaitingVisualState, SignUp::signUpConfirmingVisualState},
         &C::fillConfirmation, "confirmation", &signUpTitle},
        {SetupModel::signUpVisualState,
         {SignUp::signUpVisualState, SignUp::signUpCheckingNumberVisualState,
          SignUp::signUpUserExistsVisualState},
         &C::fillCheckNumber, "checkNumber", &signUpTitle},
        {SetupModel::signUpVisualState,
         {SignUp::signUpDetailsVisualState, SignUp::signingUpDetailsVisualState},
         &C::configureSignUp, "signup", &signUpTitle},
        {SetupModel::signUpVisualState, {SignUp::signUpSuccessfulVisualState}, nullptr,
         "signupSuccessful", &signUpTitle},
        {SetupModel::signUpVisualState, {}, nullptr, "", &signUpTitle},
        {SetupModel::passwordRecoveryVisualState,
         {Recovery::passwordRecoverVisualState, Recovery::emailPasswordRecoverVisualState,
          Recovery::emailPasswordRecoveringVisualState,
          Recovery::emailPasswordRecoverFailVisualState},
         &C::fillRecover, "recover", &recoveryTitle},
        {SetupModel::passwordRecoveryVisualState, {Recovery::emailPasswordRecoverSentVisualState},
         nullptr, "psEmailSent", &recoveryTitle},
        {SetupModel::passwordRecoveryVisualState,
         {Recovery::passwordRecoverSuccessfulVisualState}, nullptr, "recoverSuccessful",
         &recoveryTitle},
        {SetupModel::passwordRecoveryVisualState,
         {Recovery::passwordResetVisualState, Recovery::passwordResetDialingVisualState,
          Recovery::passwordResetWaitingVisualState, Recovery::passwordResettingVisualState},
         &C::fillReset, "reset", +resetTitle},
        {SetupModel::findFriendsVisualState, {Friends::lookForFriendsVisualState},
         &C::configureLookForFriends, "lookForFriends", +friendsTitle},
        {SetupModel::findFriendsVisualState, {Friends::lookingForFriendsVisualState},
         &C::configureFindingFriends, "lookingForFriends", +friendsTitle},
        {SetupModel::findFriendsVisualState, {Friends::inviteFriendsVisualState},
         &C::configureInvitableFriendsList, "invitableFriendsList", +friendsTitle},
        {SetupModel::findFriendsVisualState, {Friends::friendsFoundVisualState},
         &C::configureAddedFriendsList, "addedFriendsList", +friendsTitle},
        {SetupModel::findFriendsVisualState, {Friends::finishedVisualState},
         &C::configureFindingFriendsFinished, "addedFriendsSuccessful", +friendsTitle},
        {SetupModel::findFriendsVisualState, {}, nullptr, "", +friendsTitle},
    };
    return rules;
}

std::string ConnectServiceWindowController::flowState() const {
    const std::string setup = connectServiceSetupModel->getVisualStateName();
    if (setup == SetupModel::signInVisualState && connectSignInModel)
        return connectSignInModel->getVisualStateName();
    if (setup == SetupModel::signUpVisualState && connectSignUpModel)
        return connectSignUpModel->getVisualStateName();
    if (setup == SetupModel::passwordRecoveryVisualState && connectPasswordRecoveryModel)
        return connectPasswordRecoveryModel->getVisualStateName();
    if (setup == SetupModel::findFriendsVisualState && connectFindFriendsModel)
        return connectFindFriendsModel->getVisualStateName();
    return {};
}

void ConnectServiceWindowController::updateVisuals() {
    if (!connectServiceSetupModel || !_collectionWindow)
        return;
    const std::string setup = connectServiceSetupModel->getVisualStateName();
    const std::string state = flowState();
    // A sign-in that succeeded closes the window; nothing else happens.
    if (setup == SetupModel::signInVisualState &&
        state == SignIn::signInSuccessfulVisualState) {
        close();
        return;
    }
    for (const PageRule& rule : pageRules()) {
        if (rule.setupState != setup)
            continue;
        if (!rule.states.empty() &&
            std::find(rule.states.begin(), rule.states.end(), state) == rule.states.end())
            continue;
        if (rule.prepare)
            (this->*rule.prepare)();
        show(rule.page, rule.title());
        return;
    }
}

// What each page takes from its model before it is configured.
void ConnectServiceWindowController::fillSignIn() {
    auto& p = *_parts;
    auto& m = *connectSignInModel;
    p.signInMethod->selectCellWithTag(m.isPhoneNumberWithExtension() ? 2 : 1);
    p.signInPhone->setStringValue(m.username());
    p.signInUserName->setStringValue(m.username());
    p.signInExt->setStringValue(m.phoneNumberExt());
    p.signInPassword->setStringValue(m.password());
    p.signInPassword2->setStringValue(m.password());
    configureSignIn();
}

void ConnectServiceWindowController::fillConfirmation() {
    _parts->confirmCodeTextField->setStringValue(connectSignUpModel->confirmationCode());
    configureConfirmatoin();
}

void ConnectServiceWindowController::fillCheckNumber() {
    auto& p = *_parts;
    auto& m = *connectSignUpModel;
    p.signUpCheckNumber->setStringValue(m.phoneNumber());
    p.signUpCheckExt->setStringValue(m.phoneNumberExt());
    p.confirmCodeTextField->setStringValue("");
    populateCountryCodes();
    configureCheckNumber();
}

void ConnectServiceWindowController::fillRecover() {
    auto& p = *_parts;
    auto& m = *connectPasswordRecoveryModel;
    p.recoverEmail->setStringValue(m.email());
    p.recoverNumber->setStringValue(m.phoneNumber());
    p.recoverExt->setStringValue(m.phoneNumberExt());
    configureRecover();
}

void ConnectServiceWindowController::fillReset() {
    auto& p = *_parts;
    auto& m = *connectPasswordRecoveryModel;
    p.resetCode->setStringValue(m.confirmationCode());
    p.resetPassword->setStringValue(m.password());
    p.resetRepeatPassword->setStringValue(m.passwordRepeat());
    configureReset();
}

// Country pop-up: one item a code, titled for the two countries the service names.
void ConnectServiceWindowController::populateCountryCodes() {
    auto& popUp = *_parts->signUpCheckCountry;
    const auto& m = *connectSignUpModel;
    OrvantaExtensions::removeAllItems(*popUp.menu());
    long selected = -1, index = 0;
    for (const auto& code : m.countryCodeList()) {
        std::string title;
        if (code == "CA")
            title = QXLS("msg.connect.signup.ca", "Canada");
        else if (code == "US")
            title = QXLS("msg.connect.signup.us", "United States");
        OrvantaExtensions::addItemWithTitle(*popUp.menu(), title, nullptr, "", "",
                                            platform::Value(code));
        if (code == m.countryCode())
            selected = index;
        ++index;
    }
    if (selected >= 0)
        popUp.selectItemAtIndex(selected);
}

// Pages.

void ConnectServiceWindowController::configureCheckNumber() {
    if (!connectSignUpModel)
        return;
    auto& p = *_parts;
    const auto& m = *connectSignUpModel;
    const std::string state = m.getVisualStateName();
    const bool direct = m.isPhoneNumberDirectLine();
    if (state == SignUp::signUpVisualState) {
        enabled(p.signUpDirectLine, true);
        enabled(p.signUpCheckNumber, true);
        enabled(p.signUpCheckCountry, true);
        enabled(p.signUpCheckExt, !direct);
        shown(p.signUpCheckExt.get(), !direct);
        shown(p.signUpCheckExtLabel.get(), !direct);
        p.signUpDirectLine->selectCellWithTag(direct ? 1 : 2);
        shown(p.signUpCheckButton.get(), true);
        enabled(p.signUpCheckButton, m.canCheckNumberAvailability());
        shown(p.signUpCheckShowLoginButton.get(), true);
        shown(p.signUpCheckTryAgainButton.get(), false);
        shown(p.signUpCheckSignInButton.get(), false);
        shown(p.signUpOr.get(), false);
    } else if (state == SignUp::signUpCheckingNumberVisualState ||
               state == SignUp::signUpUserExistsVisualState) {
        const bool exists = state == SignUp::signUpUserExistsVisualState;
        enabled(p.signUpDirectLine, false);
        enabled(p.signUpCheckNumber, false);
        enabled(p.signUpCheckCountry, false);
        enabled(p.signUpCheckExt, false);
        enabled(p.signUpCheckButton, false);
        shown(p.signUpCheckButton.get(), !exists);
        shown(p.signUpCheckShowLoginButton.get(), false);
        if (exists) {
            shown(p.signUpCheckTryAgainButton.get(), true);
            shown(p.signUpCheckSignInButton.get(), true);
            shown(p.signUpOr.get(), true);
        }
    }
    std::string text;
    switch (m.statusMessage()) {
    case SignUp::connectSignUpCheckingNumber:
        text = QXLS("msg.connect.signup.signUpCheckingNumber",
                    "Checking number availability, please wait...");
        break;
    case SignUp::connectSignUpNumberNotAvailable:
        text = platform::stringWithFormat(QXLS("msg.connect.signup.notAvailable",
                                               "%@ is already registered."),
                                          {m.phoneNumberFormatted()});
        break;
    case SignUp::connectSignUpCheckOtherError:
        text = platform::stringWithFormat(QXLS("msg.connect.signup.checkOtherError",
                                               "Sign up error. Error ID %i, Error Code %i."),
                                          {m.lastErrorId(), m.lastErrorCode()});
        break;
    case SignUp::connectSignUpInvalidPhoneNumber:
        text = QXLS("msg.connect.signup.invalidPhoneNumber", "The phone number must be 11 digits.");
        break;
    case SignUp::connectSignUpInvalidExtension:
        text = QXLS("msg.connect.signup.invalidExt", "The extension must only consist of digits.");
        break;
    case SignUp::connectSignUpInvalidPassword:
        text = QXLS("msg.connect.signup.invalidPassword",
                    "Password must be at least 8 characters, please re-enter.");
        break;
    case SignUp::connectSignUpOtherError:
        text = platform::stringWithFormat(QXLS("msg.connect.signup.otherError",
                                               "Sign up error - %i/%i. Please try again. "),
                                          {m.lastErrorCode(), m.lastErrorId()});
        break;
    case SignUp::connectSignUpDetailsPasswordsDoNotMatch:
        text = QXLS("msg.connect.signup.detailsPasswordsDoNotMatch", "Passwords do not match.");
        break;
    case SignUp::connectSignUpDetailsEmailsDoNotMatch:
        text = QXLS("msg.connect.signup.detailsEmailsDoNotMatch", "Email addresses must match.");
        break;
    case SignUp::connectSignUpInvalidFirstName:
        text = QXLS("msg.connect.signup.detailsFirstnameInvalid", "Firstname is invalid.");
        break;
    case SignUp::connectSignUpInvalidLastName:
        text = QXLS("msg.connect.signup.detailsLastnameInvalid",
                    "Last name must be provided for registration.");
        break;
    default:
        break;
    }
    p.signUpCheckMessage->setStringValue(text);
}

void ConnectServiceWindowController::configureSignUp() {
    if (!connectSignUpModel)
        return;
    auto& p = *_parts;
    const auto& m = *connectSignUpModel;
    const std::string state = m.getVisualStateName();
    const std::array fields{p.signUpEmail, p.signUpRepeatEmail, p.signUpPassword,
                            p.signUpRepeatPassword, p.signUpFirstName, p.signUpLastName};
    if (state == SignUp::signUpDetailsVisualState) {
        for (const auto& f : fields)
            enabled(f, true);
        p.signUpNumber->setStringValue(m.phoneNumberFormatted());
        enabled(p.signUpButton, m.canSignUp());
    } else if (state == SignUp::signingUpDetailsVisualState) {
        for (const auto& f : fields)
            enabled(f, false);
        enabled(p.signUpButton, false);
    }
    std::string text;
    switch (m.statusMessage()) {
    case SignUp::connectSigningUp:
        text = QXLS("msg.connect.signup.confirming", "Sign up in progress...");
        break;
    case SignUp::connectSignUpInvalidPassword:
        text = QXLS("msg.connect.signup.invalidPassword",
                    "The password must be at least 8 characters.");
        break;
    case SignUp::connectSignUpInvalidEmail:
        text = QXLS("msg.connect.signup.invalidEmail", "A valid email address is required.");
        break;
    case SignUp::connectSignUpEmailAlreadyExistsForAnotherUser:
        text = QXLS("msg.connect.signup.emailAlreadyExist",
                    "This email is already in use by another user. Please specify a different "
                    "email.");
        break;
    case SignUp::connectSignUpInvalidFirstName:
        text = QXLS("msg.connect.signup.firstnameinvalid",
                    "First name must be provided for registration.");
        break;
    case SignUp::connectSignUpInvalidLastName:
        text = QXLS("msg.connect.signup.lastnameinvalid",
                    "Last name must be provided for registration.");
        break;
    case SignUp::connectSignUpOtherError:
        text = platform::stringWithFormat(
            QXLS("msg.connect.signup.otherError", "Sign up error - %i/%i"),
            {m.lastErrorCode(), m.lastErrorId()});
        break;
    case SignUp::connectSignUpDetailsPasswordsDoNotMatch:
        text = QXLS("msg.connect.signup.detailsPasswordsDoNotMatch", "Passwords do not match.");
        break;
    case SignUp::connectSignUpDetailsEmailsDoNotMatch:
        text = QXLS("msg.connect.signup.detailsEmailsDoNotMatch", "Email addresses must match.");
        break;
    default:
        break;
    }
    p.signUpMessage->setStringValue(text);
}

void ConnectServiceWindowController::configureConfirmatoin() {
    if (!connectSignUpModel)
        return;
    auto& p = *_parts;
    const auto& m = *connectSignUpModel;
    const std::string state = m.getVisualStateName();
    if (state == SignUp::signUpConfirmationVisualState) {
        p.confirmationInfoMessage->setStringValue(platform::stringWithFormat(
            QXLS("msg.connect.confirmation.readytocall",
                 "We are ready to call you at %@ to give your confirmation code."),
            {m.phoneNumberFormatted()}));
        shown(p.confirmCodeLabel.get(), false);
        enabled(p.confirmCodeTextField, false);
        shown(p.confirmCodeTextField.get(), false);
        shown(p.confirmRequestButton.get(), true);
        enabled(p.confirmRequestButton,
                m.statusMessage() != SignUp::connectSignUpConfirmationRequesting);
        shown(p.confirmButton.get(), false);
        shown(p.confirmationTryCallingAgainButton.get(), false);
    } else if (state == SignUp::signUpConfirmationDialingVisualState) {
        p.confirmationInfoMessage->setStringValue(
            QXLS("msg.connect.confirmation.confirmationRequested", "Dialing..."));
        shown(p.confirmRequestButton.get(), false);
    } else if (state == SignUp::signUpConfirmationWaitingVisualState) {
        p.confirmationInfoMessage->setStringValue(
            QXLS("msg.connect.confirmation.enternumber",
                 "Enter your confirmation code in the field below and then click Continue to "
                 "start using Corvane"));
        shown(p.confirmCodeLabel.get(), true);
        shown(p.confirmCodeTextField.get(), true);
        enabled(p.confirmCodeTextField, true);
        shown(p.confirmRequestButton.get(), false);
        shown(p.confirmButton.get(), true);
        enabled(p.confirmButton, m.canConfirmSignUp());
        shown(p.confirmationTryCallingAgainButton.get(), true);
    } else {
        enabled(p.confirmCodeTextField, false);
        shown(p.confirmRequestButton.get(), false);
        enabled(p.confirmButton, false);
    }
    std::string text;
    switch (m.statusMessage()) {
    case SignUp::connectSignUpConfirmationRequesting:
        text = QXLS("msg.connect.confirmation.requesting", "Placing call...");
        break;
    case SignUp::connectSignUpConfirmationRequested:
        text = QXLS("msg.connect.confirmation.confirmationRequested", "Dialing...");
        break;
    case SignUp::connectSignUpConfirmationCannotCall:
        text = QXLS("msg.connect.confirmation.confirmationCannotCall",
                    "Your phone number is not reachable.");
        break;
    case SignUp::connectSignUpConfirmationRequestOtherError:
        text = QXLS("msg.connect.confirmation.confirmationRequestOtherError",
                    "Confirmation request error.");
        platform::Logf("confirmation error %i, %i", m.lastErrorId(), m.lastErrorCode());
        break;
    case SignUp::connectSignUpConfirming:
        text = QXLS("msg.connect.confirmation.confirming", "Confirming...");
        break;
    case SignUp::connectSignUpConfirmationMisMatch:
        text = QXLS("msg.connect.confirmation.confirmationMisMatch", "Incorrect confirmation code.");
        break;
    case SignUp::connectSignUpConfirmationOtherError:
        text = QXLS("msg.connect.confirmation.confirmationOtherError", "Confirmation error.");
        break;
    default:
        break;
    }
    p.confirmationMessage->setStringValue(text);
}

void ConnectServiceWindowController::configureSignIn() {
    if (!connectSignInModel)
        return;
    auto& p = *_parts;
    const auto& m = *connectSignInModel;
    shown(p.validateEmailButton.get(), false);
    if (m.getVisualStateName() == SignIn::signingInVisualState) {
        enabled(p.signInMethod, false);
        for (const auto& f : {p.signInUserName, p.signInPassword, p.signInPhone, p.signInExt,
                              p.signInPassword2})
            enabled(f, false);
        enabled(p.signInWithButton, false);
        p.signInProgress->startAnimation(nullptr);
        shown(p.signInProgressView.get(), true);
    } else {
        enabled(p.signInMethod, true);
        p.signInProgress->stopAnimation(nullptr);
        shown(p.signInProgressView.get(), false);
        const bool phone = m.isPhoneNumberWithExtension();
        p.signInMethod->selectCellWithTag(phone ? 2 : 1);
        shown(p.signInWithEmailPhone.get(), !phone);
        shown(p.signInWithPhoneExt.get(), phone);
        enabled(p.signInPhone, phone);
        enabled(p.signInExt, phone);
        enabled(p.signInPassword2, phone);
        enabled(p.signInUserName, !phone);
        enabled(p.signInPassword, !phone);
        enabled(p.signInWithButton, m.canSignIn());
    }
    std::string text;
    switch (m.statusMessage()) {
    case SignIn::connectSignInResultCanceled:
        text = QXLS("msg.connect.signin.signupCancel", "Sign in cancelled.");
        enabled(p.signInWithButton, false);
        break;
    case SignIn::connectSignInResultFailed:
        text = QXLS("msg.connect.signin.failed", "Sign in failed.");
        break;
    case SignIn::connectSignInResultAuthFailed:
        text = QXLS("msg.connect.signin.authFailed", "Invalid email or password. Sign in failed.");
        break;
    case SignIn::connectSignInResultEmailNotValidated:
        text = QXLS("msg.connect.signin.emailNotValidated",
                    "You cannot sign in with this email until it has been validated.");
        shown(p.validateEmailButton.get(), true);
        break;
    case SignIn::connectSignInValidationEmailSent:
        text = QXLS("msg.connect.signin.emailSent", "Validation email sent. Please check your email.");
        break;
    default:
        break;
    }
    p.signInMessage->setStringValue(text);
}

void ConnectServiceWindowController::configureRecover() {
    if (!connectPasswordRecoveryModel)
        return;
    auto& p = *_parts;
    const auto& m = *connectPasswordRecoveryModel;
    const std::string state = m.getVisualStateName();
    if (state != Recovery::emailPasswordRecoverFailVisualState)
        p.recoverTitle->setStringValue(
            QXLS("msg.connect.recoverPassword.title", "Uh Oh! Can't remember your password?"));
    const auto commonEnding = [&] {
        shown(p.recoverButton.get(), true);
        shown(p.recoverCancelButton.get(), true);
        shown(p.recoverResetViaPhone.get(), false);
        shown(p.recoverTryAnotherEmailButton.get(), false);
        p.resetPassword->setStringValue("");
        p.resetRepeatPassword->setStringValue("");
        p.resetCode->setStringValue("");
        enabled(p.recoverButton, m.canRecoverPassword());
    };
    if (state == Recovery::emailPasswordRecoverVisualState) {
        p.recoverInfo->setStringValue(QXLS("msg.connect.recoverPassword.recoverbyemail",
                                           "To recover your password, enter your email address"));
        shown(p.recoverEmailLabel.get(), true);
        shown(p.recoverEmail.get(), true);
        enabled(p.recoverEmail, true);
        shown(p.recoverDirectLine.get(), false);
        shown(p.recoverNumberLabel.get(), false);
        shown(p.recoverNumber.get(), false);
        enabled(p.recoverNumber, false);
        shown(p.recoverExtLabel.get(), false);
        shown(p.recoverExt.get(), false);
        enabled(p.recoverExt, false);
        commonEnding();
    } else if (state == Recovery::emailPasswordRecoveringVisualState) {
        enabled(p.recoverEmail, false);
        enabled(p.recoverButton, false);
    } else if (state == Recovery::emailPasswordRecoverSentVisualState) {
        // Only the title.
    } else if (state == Recovery::emailPasswordRecoverFailVisualState) {
        p.recoverTitle->setStringValue(QXLS("msg.connect.recoverPassword.recoverfailed.title",
                                            "Sorry, could not recover your password"));
        p.recoverInfo->setStringValue(platform::stringWithFormat(
            QXLS("msg.connect.recoverPassword.recoverfailed",
                 "The password recovery email could not be sent to %@. Try another email "
                 "address, or reset your password via phone call."),
            {trimmed(p.recoverEmail.get())}));
        shown(p.recoverEmailLabel.get(), false);
        shown(p.recoverEmail.get(), false);
        shown(p.recoverButton.get(), false);
        shown(p.recoverCancelButton.get(), false);
        shown(p.recoverResetViaPhone.get(), true);
        shown(p.recoverTryAnotherEmailButton.get(), true);
    } else if (state == Recovery::passwordRecoverVisualState) {
        const bool direct = m.isPhoneNumberDirectLine();
        p.recoverInfo->setStringValue(QXLS("msg.connect.recoverPassword.recoverbyphone",
                                           "To recover your password, enter your phone number."));
        shown(p.recoverEmailLabel.get(), false);
        shown(p.recoverEmail.get(), false);
        enabled(p.recoverEmail, false);
        shown(p.recoverDirectLine.get(), true);
        p.recoverDirectLine->selectCellWithTag(direct ? 1 : 2);
        shown(p.recoverNumberLabel.get(), true);
        shown(p.recoverNumber.get(), true);
        enabled(p.recoverNumber, true);
        shown(p.recoverExtLabel.get(), !direct);
        shown(p.recoverExt.get(), !direct);
        enabled(p.recoverExt, !direct);
        commonEnding();
    } else {
        enabled(p.recoverEmail, false);
        enabled(p.recoverNumber, false);
        enabled(p.recoverExt, false);
    }
    std::string text;
    switch (m.statusMessage()) {
    case Recovery::connectPasswordRecoverRequested:
        text = QXLS("msg.connect.recoverPassword.requested", "Placing call...");
        break;
    case Recovery::connectPasswordRecoverResultFailed:
        text = QXLS("msg.connect.recoverPassword.failed", "Failed to send new reset code.");
        break;
    case Recovery::connectPasswordRecoverInvalidEmail:
        text = QXLS("msg.connect.recoverPassword.invalidemail",
                    "A valid Corvane email address is required.");
        break;
    case Recovery::coonectPasswordRecoverEmailRequested:
        text = QXLS("msg.connect.recoverPassword.emailrequested", "Sending password reset email...");
        break;
    case Recovery::connectPasswordRecoverInvalidPhoneNumber:
        text = QXLS("msg.connect.signup.invalidPhoneNumber", "The phone number must be 11 digits.");
        break;
    case Recovery::connectPasswordRecoverInvalidExtension:
        text = QXLS("msg.connect.recoverPassword.invalidExtension",
                    "The extension must only consist of digits.");
        break;
    default:
        break;
    }
    p.recoverMessage->setStringValue(text);
}

void ConnectServiceWindowController::configureReset() {
    if (!connectPasswordRecoveryModel)
        return;
    auto& p = *_parts;
    const auto& m = *connectPasswordRecoveryModel;
    const std::string state = m.getVisualStateName();
    p.resetInProgress->stopAnimation(nullptr);
    shown(p.resetProgressView.get(), false);
    const auto passwords = [&](bool visible, std::optional<bool> editable) {
        for (auto* v : {p.resetPassword.get(), p.resetRepeatPassword.get(),
                        p.resetPasswordLabel.get(), p.resetRepeatPasswordLabel.get()})
            shown(v, visible);
        if (editable) {
            enabled(p.resetPassword, *editable);
            enabled(p.resetRepeatPassword, *editable);
        }
    };
    const auto code = [&](bool visible) {
        shown(p.resetCodeLabel.get(), visible);
        shown(p.resetCode.get(), visible);
    };
    if (state == Recovery::passwordResetVisualState ||
        state == Recovery::passwordResetDialingVisualState) {
        const bool ready = state == Recovery::passwordResetVisualState;
        p.resetInfoMessage->setStringValue(platform::stringWithFormat(
            QXLS("msg.connect.resetpassword.info",
                 "We are ready to call you at %@ with your password reset code. Specify your new "
                 "password and click Call Me Now."),
            {m.phoneNumberFormatted()}));
        code(false);
        passwords(true, ready);
        shown(p.resetButton.get(), false);
        shown(p.resetCallMeNowButton.get(), true);
        enabled(p.resetCallMeNowButton, ready && m.canCallWithCode() &&
                                            !p.resetPassword->stringValue().empty() &&
                                            !p.resetRepeatPassword->stringValue().empty());
        shown(p.resetTryCallingAgainButton.get(), false);
    } else if (state == Recovery::passwordResetWaitingVisualState) {
        p.resetInfoMessage->setStringValue(QXLS("msg.connect.resetpassword.final",
                                                "Final step. Enter your password reset code then "
                                                "click Continue."));
        code(true);
        enabled(p.resetCode, true);
        passwords(false, std::nullopt);
        shown(p.resetButton.get(), true);
        enabled(p.resetButton, m.canResetPassword());
        shown(p.resetCallMeNowButton.get(), false);
        shown(p.resetTryCallingAgainButton.get(), true);
    } else if (state == Recovery::passwordResettingVisualState) {
        enabled(p.resetCode, false);
        enabled(p.resetButton, false);
        shown(p.resetTryCallingAgainButton.get(), false);
        shown(p.resetProgressView.get(), true);
        p.resetInProgress->startAnimation(nullptr);
    }
    std::string text;
    switch (m.statusMessage()) {
    case Recovery::connectPasswordRecoverRequested:
        text = QXLS("msg.connect.recoverPassword.requested", "Placing call...");
        break;
    case Recovery::connectPasswordResetResultCanceled:
        text = QXLS("msg.connect.resetPassword.cancel", "Password reset canceled.");
        break;
    case Recovery::connectPasswordRecoverResultFailed:
        text = QXLS("msg.connect.recoverPassword.failed", "Failed to send new reset code.");
        break;
    case Recovery::connectPasswordResetResultFailed:
        text = QXLS("msg.connect.resetPassword.failed", "Password reset failed.");
        break;
    case Recovery::connectPasswordResetPasswordsDoNotMatch:
        text = QXLS("msg.connect.resetPassword.passwordDoNotMatch", "Passwords do not match.");
        break;
    case Recovery::connectPasswordResetPasswordInvalidLength:
        text = QXLS("msg.connect.resetPassword.invalidlength",
                    "The password must be at least 8 characters.");
        break;
    default:
        break;
    }
    p.resetMessage->setStringValue(text);
}

// Model callbacks.

void ConnectServiceWindowController::ovmdConnectSetupPropertyChanged(const std::string& name) {
    if (name == SetupModel::visualStateNameProperty || name == "StatusMessage")
        updateVisuals();
}

void ConnectServiceWindowController::ovmdConnectSetupFocusRequested(const std::string&) {
    focus(nullptr);
}

void ConnectServiceWindowController::ovmdConnectSetupCloseRequested() {
    close();
}

void ConnectServiceWindowController::ovmdConnectSignUpPropertyChanged(const std::string& name) {
    if (name == SignUp::visualStateNameProperty) {
        updateVisuals();
        const std::string state = connectSignUpModel ? connectSignUpModel->getVisualStateName() : "";
        if (state == "SignUpDetails")
            focus(_parts->signUpEmail.get());
        else if (state == "ConfirmationWaiting")
            focus(_parts->confirmCodeTextField.get());
    } else if (name == SignUp::statusMessageProperty) {
        updateVisuals();
    }
}

void ConnectServiceWindowController::ovmdConnectSignUpFocusRequested(const std::string& name) {
    auto& p = *_parts;
    platform::View* field = nullptr;
    if (name == SignUp::emailProperty)
        field = currentPageName() == "checkNumber" ? p.signUpCheckNumber.get() : p.signUpEmail.get();
    else if (name == SignUp::phoneNumberProperty)
        field = p.signUpCheckNumber.get();
    else if (name == SignUp::passwordProperty)
        field = p.signUpPassword.get();
    else if (name == SignUp::confirmationCodeProperty)
        field = p.confirmCodeTextField.get();
    else if (name == SignUp::phoneNumberExtProperty)
        field = p.signUpCheckExt.get();
    focus(field);
}

void ConnectServiceWindowController::ovmdConnectSignUpCloseRequested() {
    close();
}

void ConnectServiceWindowController::ovmdConnectSignInPropertyChanged(const std::string& name) {
    if (name == SignIn::visualStateNameProperty)
        updateVisuals();
    else
        configureSignIn();
}

void ConnectServiceWindowController::ovmdConnectSignInFocusRequested(const std::string& name) {
    auto& p = *_parts;
    platform::View* field = nullptr;
    if (name == SignIn::passwordProperty)
        field = p.signInWithEmailPhone->isHidden() ? p.signInPassword2.get()
                                                   : p.signInPassword.get();
    else if (name == SignIn::phoneNumberExtProperty)
        field = p.signInExt.get();
    else if (name == SignIn::phoneNumberProperty)
        field = p.signInPhone.get();
    else if (name == SignIn::emailProperty || name == SignIn::usernameProperty)
        field = p.signInUserName.get();
    focus(field);
}

void ConnectServiceWindowController::ovmdConnectSignInCloseRequested() {
    close();
}

void ConnectServiceWindowController::ovmdConnectPasswordRecoveryPropertyChanged(
    const std::string& name) {
    if (name == Recovery::visualStateNameProperty) {
        updateVisuals();
        return;
    }
    configureRecover();
    // The reset page shows the model's status too: a status that changes without the state
    // (a call placed, passwords refused) must reach it.
    if (currentPageName() == "reset")
        configureReset();
}

void ConnectServiceWindowController::ovmdConnectPasswordRecoveryFocusRequested(
    const std::string& name) {
    auto& p = *_parts;
    platform::View* field = nullptr;
    if (name == Recovery::confirmationCodeProperty)
        field = p.resetCode.get();
    else if (name == Recovery::passwordProperty)
        field = p.resetPassword.get();
    else if (name == Recovery::passwordRepeatProperty)
        field = p.resetRepeatPassword.get();
    else if (name == Recovery::phoneNumberProperty)
        field = p.recoverNumber.get();
    else if (name == Recovery::emailProperty)
        field = p.recoverEmail.get();
    focus(field);
}

void ConnectServiceWindowController::ovmdConnectPasswordRecoveryCloseRequested() {
    close();
}

void ConnectServiceWindowController::focus(platform::View* field) {
    if (_collectionWindow)
        _collectionWindow->makeFirstResponder(field);
}

// Text edits go to the model of the page shown.
void ConnectServiceWindowController::controlTextDidChange(const platform::Notification&) {
    if (!connectServiceSetupModel)
        return;
    auto& p = *_parts;
    const std::string setup = connectServiceSetupModel->getVisualStateName();
    if (setup == SetupModel::signUpVisualState && connectSignUpModel) {
        auto& m = *connectSignUpModel;
        const std::string state = m.getVisualStateName();
        if (state == SignUp::signUpConfirmationVisualState ||
            state == SignUp::signUpConfirmationWaitingVisualState ||
            state == SignUp::signUpConfirmingVisualState) {
            m.setConfirmationCode(trimmed(p.confirmCodeTextField.get()));
            configureConfirmatoin();
        } else if (state == SignUp::signUpVisualState ||
                   state == SignUp::signUpCheckingNumberVisualState ||
                   state == SignUp::signUpUserExistsVisualState) {
            if (!m.isPhoneNumberDirectLine())
                m.setPhoneNumberExt(trimmed(p.signUpCheckExt.get()));
            m.setPhoneNumber(trimmed(p.signUpCheckNumber.get()));
            configureCheckNumber();
        } else if (state == SignUp::signUpDetailsVisualState ||
                   state == SignUp::signingUpDetailsVisualState ||
                   state == SignUp::signUpSuccessfulVisualState) {
            m.setEmail(trimmed(p.signUpEmail.get()));
            m.setEmailRepeat(trimmed(p.signUpRepeatEmail.get()));
            m.setPassword(p.signUpPassword->stringValue());
            m.setPasswordRepeat(p.signUpRepeatPassword->stringValue());
            m.setFirstName(trimmed(p.signUpFirstName.get()));
            m.setLastName(trimmed(p.signUpLastName.get()));
            configureSignUp();
        }
    } else if (setup == SetupModel::signInVisualState && connectSignInModel) {
        auto& m = *connectSignInModel;
        if (m.isPhoneNumberWithExtension()) {
            m.setUsername(trimmed(p.signInPhone.get()));
            m.setPhoneNumberExt(trimmed(p.signInExt.get()));
            m.setPassword(p.signInPassword2->stringValue());
        } else {
            m.setUsername(trimmed(p.signInUserName.get()));
            m.setPassword(p.signInPassword->stringValue());
        }
        configureSignIn();
    } else if (setup == SetupModel::passwordRecoveryVisualState && connectPasswordRecoveryModel) {
        auto& m = *connectPasswordRecoveryModel;
        const std::string state = m.getVisualStateName();
        if (state == Recovery::passwordRecoverVisualState ||
            state == Recovery::emailPasswordRecoverVisualState) {
            if (!p.recoverEmail->isHidden())
                m.setEmail(trimmed(p.recoverEmail.get()));
            if (!p.recoverNumber->isHidden())
                m.setPhoneNumber(trimmed(p.recoverNumber.get()));
            if (!p.recoverExt->isHidden())
                m.setPhoneNumberExt(trimmed(p.recoverExt.get()));
            configureRecover();
        } else if (state == Recovery::passwordResetVisualState ||
                   state == Recovery::passwordResetDialingVisualState ||
                   state == Recovery::passwordResetWaitingVisualState) {
            if (p.resetCode->isHidden()) {
                m.setPassword(p.resetPassword->stringValue());
                m.setPasswordRepeat(p.resetRepeatPassword->stringValue());
            } else {
                m.setConfirmationCode(trimmed(p.resetCode.get()));
            }
            configureReset();
        }
    }
}

// Actions.

void ConnectServiceWindowController::checkNumber(platform::Object*) {
    if (connectSignUpModel && connectSignUpModel->canCheckNumberAvailability())
        connectSignUpModel->checkNumberAvailability();
}

void ConnectServiceWindowController::signup(platform::Object*) {
    if (connectSignUpModel && connectSignUpModel->canSignUp())
        connectSignUpModel->signUp();
}

void ConnectServiceWindowController::cancelSignUp(platform::Object*) {
    if (!connectSignUpModel)
        return;
    if (connectSignUpModel->canCancel())
        connectSignUpModel->cancel();
    configureCheckNumber();
}

void ConnectServiceWindowController::requestConfirmationCode(platform::Object*) {
    if (connectSignUpModel && connectSignUpModel->canConfirmRequest())
        connectSignUpModel->confirmRequest();
}

void ConnectServiceWindowController::confirm(platform::Object*) {
    if (!connectSignUpModel || !connectSignUpModel->canConfirmSignUp())
        return;
    connectSignUpModel->confirmSignUp();
    _parts->confirmationMessage->setStringValue(
        QXLS("msg.connect.confirmation.confirming", "Confirming code, please wait..."));
}

void ConnectServiceWindowController::signin(platform::Object*) {
    if (connectSignInModel && connectSignInModel->canSignIn())
        connectSignInModel->signIn();
}

void ConnectServiceWindowController::cancelSignIn(platform::Object*) {
    if (connectSignInModel && connectSignInModel->canCancel())
        connectSignInModel->cancel();
}

void ConnectServiceWindowController::validateEmailNow(platform::Object*) {
    if (connectSignInModel && connectSignInModel->canSendValidationEmail())
        connectSignInModel->sendValidationEmail();
}

void ConnectServiceWindowController::showSignin(platform::Object*) {
    focus(nullptr);
    if (connectSignUpModel && connectSignUpModel->canGoToSignIn())
        connectSignUpModel->goToSignIn();
    else if (connectPasswordRecoveryModel && connectPasswordRecoveryModel->canGoToSignIn())
        connectPasswordRecoveryModel->goToSignIn();
}

void ConnectServiceWindowController::showCheckNumber(platform::Object*) {
    focus(nullptr);
    if (connectSignInModel && connectSignInModel->canGoToSignUp())
        connectSignInModel->goToSignUp();
}

void ConnectServiceWindowController::showSignUp(platform::Object* sender) {
    showCheckNumber(sender);
}

void ConnectServiceWindowController::showForgotPassword(platform::Object*) {
    focus(nullptr);
    if (connectSignInModel && connectSignInModel->canGoToRecoverPassword())
        connectSignInModel->goToRecoverPassword();
}

void ConnectServiceWindowController::signupCountryChanged(platform::Object*) {
    const auto* item = _parts->signUpCheckCountry->selectedItem();
    if (connectSignUpModel && item)
        connectSignUpModel->setCountryCode(item->representedObject().stringValue());
}

void ConnectServiceWindowController::switchBetween(platform::Object* sender) {
    auto& p = *_parts;
    if (sender == p.signUpDirectLine.get() && connectSignUpModel) {
        connectSignUpModel->setIsPhoneNumberDirectLine(p.signUpDirectLine->selectedTag() == 1);
        configureCheckNumber();
    } else if (sender == p.signInMethod.get() && connectSignInModel) {
        auto& m = *connectSignInModel;
        if (p.signInMethod->selectedTag() == 1) {
            m.setIsPhoneNumberWithExtension(false);
            p.signInUserName->setStringValue(m.username());
            p.signInPassword->setStringValue(m.password());
        } else {
            m.setIsPhoneNumberWithExtension(true);
            p.signInPhone->setStringValue(m.username());
            p.signInExt->setStringValue(m.phoneNumberExt());
            p.signInPassword2->setStringValue(m.password());
        }
        configureSignIn();
    } else if (sender == p.recoverDirectLine.get() && connectPasswordRecoveryModel) {
        auto& m = *connectPasswordRecoveryModel;
        m.setIsPhoneNumberDirectLine(p.recoverDirectLine->selectedTag() == 1);
        p.recoverExt->setStringValue(m.phoneNumberExt());
        configureRecover();
    }
}

void ConnectServiceWindowController::recoverPassword(platform::Object*) {
    if (connectPasswordRecoveryModel && connectPasswordRecoveryModel->canRecoverPassword())
        connectPasswordRecoveryModel->recoverPassword();
}

void ConnectServiceWindowController::cancelRecovery(platform::Object*) {
    if (!connectPasswordRecoveryModel)
        return;
    if (connectPasswordRecoveryModel->canCancel())
        connectPasswordRecoveryModel->cancel();
    configureRecover();
}

void ConnectServiceWindowController::recoverTryAnotherEmail(platform::Object*) {
    if (connectPasswordRecoveryModel && connectPasswordRecoveryModel->canCancel())
        connectPasswordRecoveryModel->cancel();
}

void ConnectServiceWindowController::recoverByPhone(platform::Object*) {
    if (!connectPasswordRecoveryModel)
        return;
    if (connectPasswordRecoveryModel->canTogglePasswordRecoverMethod())
        connectPasswordRecoveryModel->togglePasswordRecoverMethod();
    configureRecover();
}

void ConnectServiceWindowController::callWithCode(platform::Object*) {
    if (connectPasswordRecoveryModel && connectPasswordRecoveryModel->canCallWithCode())
        connectPasswordRecoveryModel->callWithCode();
}

void ConnectServiceWindowController::resetPassword(platform::Object*) {
    if (!connectPasswordRecoveryModel)
        return;
    connectPasswordRecoveryModel->setConfirmationCode(_parts->resetCode->stringValue());
    if (connectPasswordRecoveryModel->canResetPassword())
        connectPasswordRecoveryModel->resetPassword();
}

void ConnectServiceWindowController::passwordResetCloseSignIn(platform::Object*) {
    if (connectPasswordRecoveryModel && connectPasswordRecoveryModel->canSignIn())
        connectPasswordRecoveryModel->signIn();
}

void ConnectServiceWindowController::passwordResetClose(platform::Object*) {
    if (connectPasswordRecoveryModel)
        connectPasswordRecoveryModel->close();
}

void ConnectServiceWindowController::closeWindow(platform::Object*) {
    close();
}

namespace {

using Action = void (ConnectServiceWindowController::*)(platform::Object*);
constexpr std::pair<std::string_view, Action> kActions[] = {
    {"checkNumber:", &ConnectServiceWindowController::checkNumber},
    {"signup:", &ConnectServiceWindowController::signup},
    {"cancelSignUp:", &ConnectServiceWindowController::cancelSignUp},
    {"requestConfirmationCode:", &ConnectServiceWindowController::requestConfirmationCode},
    {"confirm:", &ConnectServiceWindowController::confirm},
    {"signin:", &ConnectServiceWindowController::signin},
    {"cancelSignIn:", &ConnectServiceWindowController::cancelSignIn},
    {"validateEmailNow:", &ConnectServiceWindowController::validateEmailNow},
    {"showSignin:", &ConnectServiceWindowController::showSignin},
    {"showCheckNumber:", &ConnectServiceWindowController::showCheckNumber},
    {"showSignUp:", &ConnectServiceWindowController::showSignUp},
    {"showForgotPassword:", &ConnectServiceWindowController::showForgotPassword},
    {"signupCountryChanged:", &ConnectServiceWindowController::signupCountryChanged},
    {"switchBetween:", &ConnectServiceWindowController::switchBetween},
    {"recoverPassword:", &ConnectServiceWindowController::recoverPassword},
    {"cancelRecovery:", &ConnectServiceWindowController::cancelRecovery},
    {"recoverTryAnotherEmail:", &ConnectServiceWindowController::recoverTryAnotherEmail},
    {"recoverByPhone:", &ConnectServiceWindowController::recoverByPhone},
    {"callWithCode:", &ConnectServiceWindowController::callWithCode},
    {"resetPassword:", &ConnectServiceWindowController::resetPassword},
    {"passwordResetCloseSignIn:", &ConnectServiceWindowController::passwordResetCloseSignIn},
    {"passwordResetClose:", &ConnectServiceWindowController::passwordResetClose},
    {"performClose:", &ConnectServiceWindowController::closeWindow},
    {"showFindFriends:", &ConnectServiceWindowController::showFindFriends},
    {"startlookingForFriends:", &ConnectServiceWindowController::startlookingForFriends},
    {"invitableFriendsContinue:", &ConnectServiceWindowController::invitableFriendsContinue},
    {"invitableFriendsSkip:", &ConnectServiceWindowController::invitableFriendsSkip},
    {"toggleInvitableSelect:", &ConnectServiceWindowController::toggleInvitableSelect},
    {"addedFriendsContinue:", &ConnectServiceWindowController::addedFriendsContinue},
    {"makeTestCall:", &ConnectServiceWindowController::makeTestCall},
    {"sharePressed:", &ConnectServiceWindowController::sharePressed},
};

} // namespace

bool ConnectServiceWindowController::tryToPerform(std::string_view action,
                                                  platform::Object* sender) {
    for (const auto& [name, function] : kActions)
        if (name == action) {
            // An action may close the window and release the shared controller.
            auto keep = sharedInstance().get() == this ? sharedInstance() : nullptr;
            (this->*function)(sender);
            return true;
        }
    return false;
}

bool ConnectServiceWindowController::respondsToAction(std::string_view action) const {
    for (const auto& entry : kActions)
        if (entry.first == action)
            return true;
    return false;
}
