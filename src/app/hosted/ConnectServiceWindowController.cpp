/*
 * Drives the hosted service's setup window: one skinned window holding named pages, with the
 * controller registered as delegate of the connection service, the set-up model, its four
 * sub-models and every editable field. Each model callback ends in updateVisuals, which reads the
 * set-up model's state and the active flow's state and walks a rule table to one page, its fill or
 * configure step and its title. A single shared controller sits in a function-local static slot.
 * Closing stops progress, removes every delegate and then cancels the models, so the cancels run
 * without this controller as their delegate. The shared slot is emptied at once, but the object is
 * freed only on a later run-loop pass.
 */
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

// The hosted service's window: its life, its pages by the models' states, and what the models
// ask of it. What each page shows is in ConnectServiceWindowPages.cpp, what the user's actions
// and edits ask of the models in ConnectServiceWindowActions.cpp.

using namespace connect_window;

namespace {

// The window lends secure fields an editor that draws bullets, as the phone window does.
class ConnectServiceWindow : public QXCollectionWindow {
public:
    using QXCollectionWindow::QXCollectionWindow;
    // Every secure field in this window gets the same bullet-drawing editor, made on the first
    // request that allows creation; with createFlag false and none made yet, the answer is null.
    // Other clients get the base window's editor.
    platform::View* fieldEditor(bool createFlag, platform::Object* client) override {
        if (dynamic_cast<SecureTextField*>(client)) {
            if (!_secureFieldEditor && createFlag)
                _secureFieldEditor = std::make_shared<SecureFieldEditor>();
            return _secureFieldEditor.get();
        }
        return QXCollectionWindow::fieldEditor(createFlag, client);
    }

private:
    // Made lazily and kept for the window's life, so focus moving between secure fields reuses one
    // editor.
    std::shared_ptr<SecureFieldEditor> _secureFieldEditor;
};

// The window's pages by name, in the order they are added.
std::vector<std::pair<std::string_view, std::shared_ptr<QXContentView>>>
pageTable(const ConnectServiceWindowController::Parts& p) {
    // These names are the strings that pageRules, show and currentPageName compare against, so
    // renaming a page here without changing the rules leaves swapViewWithName asking for a page
    // that does not exist.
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
    // The constructor and cleanup both use this one list, so a field added here gets its delegate
    // set and cleared.
    return {p.signUpCheckNumber.get(), p.signUpCheckExt.get(), p.signUpPassword.get(),
            p.signUpRepeatPassword.get(), p.signUpEmail.get(), p.signUpRepeatEmail.get(),
            p.signUpFirstName.get(), p.signUpLastName.get(), p.signInUserName.get(),
            p.signInPhone.get(), p.signInExt.get(), p.signInPassword.get(),
            p.signInPassword2.get(), p.confirmCodeTextField.get(), p.recoverNumber.get(),
            p.recoverExt.get(), p.recoverEmail.get(), p.resetCode.get(), p.resetPassword.get(),
            p.resetRepeatPassword.get()};
}

// A plain function rather than a lambda, so the page rules can store its address as a title.
std::string signUpTitle() {
    return QXLS("msg.connect.signup.windowTitle", "Corvane Sign Up");
}
std::string recoveryTitle() {
    return QXLS("msg.connect.recoverPassword.windowTitle", "Corvane Password Recovery");
}

} // namespace

// One slot for the whole program, returned by reference so callers can move the controller out of
// it and leave it null.
std::shared_ptr<ConnectServiceWindowController>& connect_window::sharedInstance() {
    static std::shared_ptr<ConnectServiceWindowController> controller;
    return controller;
}

// Moving out first leaves the slot null while cleanup runs. The controller is destroyed when gone
// goes out of scope if it held the last owner, and the destructor runs cleanup again.
void ConnectServiceWindowController::releaseSharedController() {
    auto gone = std::move(sharedInstance());
    if (gone)
        gone->cleanup();
}

ConnectServiceWindowController* ConnectServiceWindowController::sharedController() {
    return sharedInstance().get();
}

// An existing controller is never replaced: a second call with a different model answers the first
// controller, which stays bound to the first model.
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
    // Must come before the dereference below, because every later step reads the parts it builds.
    buildParts();
    auto& p = *_parts;
    // Titled and closable: the desktop moves and closes it; the skin paints the rest.
    _collectionWindow = platform::make<ConnectServiceWindow>(
        platform::Rect(0, 0, 440, 420), platform::TitledWindowMask | platform::ClosableWindowMask);
    // The window outlives a close, so close and showWindow can still reach it through
    // _collectionWindow afterwards.
    _collectionWindow->setReleasedWhenClosed(false);
    // Pages are added in pageTable's order, and show later swaps among them by name.
    for (const auto& [name, view] : pageTable(p))
        _collectionWindow->addView(view, std::string(name));
    // Without a hub the window keeps the collection window's default look.
    if (hub::exists()) {
        // The video window's gradient and path, without its margins.
        platform::Value skin = hub::brand()["VideoWindow"];
        skin.removeObjectForKey("Margin");
        _collectionWindow->setSkinFromBrandSection(skin, false);
    }
    // The title bar's close button sends this notification, so closing from the window takes the
    // same path through windowWillClose as close() does.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::WindowWillCloseNotification, _collectionWindow.get(),
        [this](const platform::Notification&) { windowWillClose(); });

    // With no current phone, connectService stays null and no connection delegate is set.
    phoneService = currentPhone();
    connectService = phoneService ? phoneService->getConnectService() : nullptr;
    if (connectService)
        connectService->setDelegate(this);
    // A null model leaves every model pointer null, and updateVisuals then returns at once.
    connectServiceSetupModel = std::dynamic_pointer_cast<OVConnectServiceSetupModel>(std::move(model));
    if (connectServiceSetupModel) {
        connectServiceSetupModel->setDelegate(this);
        connectSignInModel = connectServiceSetupModel->signInModel();
        connectSignUpModel = connectServiceSetupModel->signUpModel();
        connectPasswordRecoveryModel = connectServiceSetupModel->passwordRecoveryModel();
        // The sub-models are used without null checks, so a set-up model must supply sign-in,
        // sign-up and recovery models (and a friends model below).
        connectSignInModel->setDelegate(this);
        connectSignUpModel->setDelegate(this);
        connectPasswordRecoveryModel->setDelegate(this);
        connectFindFriendsModel = connectServiceSetupModel->findFriendsModel();
        connectFindFriendsModel->setDelegate(this);
    }

    // The editable fields tell the controller of each change.
    for (auto* field : editableFields(p))
        field->setDelegate(this);
    // Chooses the first page from whatever states the models are already in.
    updateVisuals();
}

// Removes the observer and hides the window with orderOut rather than close.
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
    // A visible window's close raises the will-close notification, which reaches windowWillClose
    // through the observer. A hidden window has nothing to close, so the close logic is called
    // directly so the models are still cancelled.
    if (_collectionWindow && _collectionWindow->isVisible())
        _collectionWindow->close(); // tells windowWillClose
    else
        windowWillClose();
}

// The window closes: the models are cancelled and forgotten, and the shared controller goes on
// the next pass, so that the next request makes a new one.
void ConnectServiceWindowController::windowWillClose() {
    // Close can arrive twice, for example close() followed by the notification. The flag is never
    // reset, so a controller closes only once and reopening needs a new controller.
    if (_closing)
        return;
    _closing = true;
    auto& p = *_parts;
    p.signInProgress->stopAnimation(nullptr);
    p.resetInProgress->stopAnimation(nullptr);
    p.findFriendsProgress->stopAnimation(nullptr);
    // Closing while the invitable-friends list is showing counts as skipping it.
    if (!p.invitableFriendsListView->isHidden() && currentPageName() == "invitableFriendsList")
        invitableFriendsSkip(nullptr);
    // Local owners keep each model alive through the cancels below.
    auto friends = connectFindFriendsModel;
    auto signIn = connectSignInModel;
    auto signUp = connectSignUpModel;
    auto recovery = connectPasswordRecoveryModel;
    // Delegates are removed before the cancels, so the models are cancelled while this controller
    // is no longer their delegate.
    cleanup();
    // Sign-in, sign-up and recovery are cancelled only when they allow it; the friends model is
    // always cancelled.
    if (signIn && signIn->canCancel())
        signIn->cancel();
    if (signUp && signUp->canCancel())
        signUp->cancel();
    if (recovery && recovery->canCancel())
        recovery->cancel();
    if (friends)
        friends->cancel();
    if (sharedInstance().get() == this) {
        // The slot is emptied now, so the next initSharedController makes a fresh controller. The
        // queued block holds the last owner, so destruction happens on a later pass, not while
        // this method, which may be running inside the window's own notification, is still on the
        // stack.
        auto self = std::move(sharedInstance());
        platform::RunLoop::main().performInModes([self] {}, platform::commonModes());
    }
}

// Every field's delegate, then the connection's and the models'.
void ConnectServiceWindowController::cleanup() {
    // Guards against cleanup running on a controller without parts.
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
    // An empty page name keeps the current page, and a page already shown is not swapped again.
    // The title is set in every case.
    if (!page.empty() && _collectionWindow->currentViewName() != page)
        _collectionWindow->swapViewWithName(page);
    _collectionWindow->setTitle(title);
}

// The state mapping: the set-up model picks the flow, the flow's model the page. A row with
// no sub-states stands for every other state of its flow; its page "" leaves the page as it is.
struct ConnectServiceWindowController::PageRule {
    // Compared against the set-up model's state name.
    std::string_view setupState;
    // The flow states this row matches; an empty list matches every state of the flow.
    std::vector<std::string_view> states;
    // Optional member to run before the page is shown.
    void (ConnectServiceWindowController::*prepare)();
    std::string_view page;
    // A plain function pointer, so captureless lambdas must be converted with unary plus.
    std::string (*title)();
};

// First match wins, so each catch-all row with an empty state list must come after the specific
// rows for the same set-up state. Example: a sign-up state listed in no row reaches the sign-up
// row with page "", so only the title is set.
const std::vector<ConnectServiceWindowController::PageRule>&
ConnectServiceWindowController::pageRules() {
    using C = ConnectServiceWindowController;
    // The lambdas are static and captureless, so the + below turns each into a function pointer
    // that stays valid.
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

// Expects a set-up model, because it is dereferenced without a check. A set-up state outside the
// four flows, or a flow with a null model, gives an empty string.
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
    // Example: set-up state sign-up with flow state signUpDetailsVisualState skips the
    // confirmation and check-number rows and matches the third sign-up row. That runs
    // configureSignUp, shows "signup" and sets signUpTitle.
    for (const PageRule& rule : pageRules()) {
        if (rule.setupState != setup)
            continue;
        if (!rule.states.empty() &&
            std::find(rule.states.begin(), rule.states.end(), state) == rule.states.end())
            continue;
        // Filling comes before the swap, so the page has its values when it appears.
        if (rule.prepare)
            (this->*rule.prepare)();
        show(rule.page, rule.title());
        // When no row matches, for example a set-up state outside all four flows, the page and
        // title stay as they are.
        return;
    }
}

// Model callbacks.

void ConnectServiceWindowController::ovmdConnectSetupPropertyChanged(const std::string& name) {
    // The status message is matched by its literal name rather than a model constant.
    if (name == SetupModel::visualStateNameProperty || name == "StatusMessage")
        updateVisuals();
}

void ConnectServiceWindowController::ovmdConnectSetupFocusRequested(const std::string&) {
    // The requested property is ignored, and null is passed as the first responder.
    focus(nullptr);
}

void ConnectServiceWindowController::ovmdConnectSetupCloseRequested() {
    close();
}

void ConnectServiceWindowController::ovmdConnectSignUpPropertyChanged(const std::string& name) {
    if (name == SignUp::visualStateNameProperty) {
        // The page is swapped before focus moves, so the focused field is already on screen.
        updateVisuals();
        const std::string state = connectSignUpModel ? connectSignUpModel->getVisualStateName() : "";
        // States are compared with literal names here, and any other state leaves focus where it
        // is.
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
    // An unknown property passes null to focus.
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
    // Any property other than the state refreshes the recover page's controls, while the reset
    // page is refreshed only while it is shown.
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
    // Does nothing once the window is gone.
    if (_collectionWindow)
        _collectionWindow->makeFirstResponder(field);
}
