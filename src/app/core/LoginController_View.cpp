/*
 * Drives the login view from the controller's state. Each click, edit or setter here ends in
 * updateVisuals, which refreshes the bottom, middle and top modules and then resizes the view to
 * fit. The modules read the selected login profile and the _loggingIn and _autoLoginInProgress
 * flags. From these they choose which fields show, which are read-only, and what the login button
 * says. Field visibility and enabling go through numeric states that the registered transformers
 * turn into flags. textChanged, run from the top module, enables the login button and remember
 * boxes only when the required fields are filled, and keeps a missing-field error in step with the
 * typing.
 */
#include "app/core/LoginController.h"

#include "app/core/LoginControllerParts.h"
#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Indicators.h"
#include "app/base/PasswordStore.h"
#include "app/base/SecureTextField.h"
#include "app/core/AppController.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"
#include "widgets/QXButton.h"
#include "widgets/QXButtonCell.h"
#include "widgets/QXCollectionWindow.h"
#include "widgets/QXValueTransformers.h"

#include <algorithm>
#include <cmath>

using namespace login_parts;

// What the login view shows in each state (fields, messages, modules, layout) and what the
// user's clicks and edits ask of it.

void LoginController::openBrandURL(std::string_view key) {
    AppController* controller = AppController::sharedAppController();
    // Without a shared controller the lookup falls to a null value, so no address is found and the
    // opener is given nullopt.
    const Value& help =
        controller ? controller->brandDict()["Menus"]["Help"] : platform::Value::null();
    const std::string* address = help[key].string();
    urlOpener()(
        TranslateUrlMacros(address ? std::optional<std::string_view>(*address) : std::nullopt));
    // Opening a link clears any error message, and the reflow then hides the emptied error field.
    if (_errorMsg)
        _errorMsg->setStringValue("");
    updateVisuals();
}

void LoginController::help(platform::Object* /*sender*/) {
    openBrandURL("login_help_url");
}

void LoginController::forgotPassword(platform::Object* /*sender*/) {
    openBrandURL("forgot_password_url");
}

void LoginController::createAccount(platform::Object* /*sender*/) {
    // Clearing the flag keeps textChanged from replacing this message with a missing-field one on
    // the next edit.
    _errorNamesMissingField = false;
    if (_errorMsg)
        _errorMsg->setStringValue(
            "The create account feature is not avilable. This button will be romoved in future. "
            "It currently serves as error message test button.");
    updateVisuals();
}

void LoginController::checkBoxChanged(platform::Object* /*sender*/) {
    updateVisuals();
}

void LoginController::controlTextDidChange(const platform::Notification& /*notification*/) {
    updateVisuals();
}

bool LoginController::controlTextViewDoCommandBySelector(platform::Control& /*control*/,
                                                         platform::TextView& /*textView*/,
                                                         std::string_view selector) {
    // Return signs in only when a username is typed, but the command is always consumed so the
    // field inserts no newline.
    if (selector == "insertNewline:") {
        if (_username && !_username->stringValue().empty())
            login(nullptr);
        return true;
    }
    // Escape is consumed too; returning false leaves every other command to the text view's own
    // handling.
    return selector == "cancelOperation:";
}

const ActionTable<LoginController>& LoginController::actions() {
    // Maps each action selector to its handler; the table is built once, on the first call, and
    // shared after that.
    static const ActionTable<LoginController> table{
        {"login:", &LoginController::login},
        {"help:", &LoginController::help},
        {"forgotPassword:", &LoginController::forgotPassword},
        {"createAccount:", &LoginController::createAccount},
        {"checkBoxChanged:", &LoginController::checkBoxChanged},
        {"updateVisuals",
         [](LoginController& c, platform::Object* sender) {
             // A pop-up item with an action of its own becomes the selection before the action
             // is sent, as the menu's owner would do.
             if (auto* item = dynamic_cast<platform::MenuItem*>(sender);
                 item && c._profilesMenu && c._profilesMenu->indexOfItem(item) >= 0)
                 c._profilesMenu->selectItem(item);
             c.updateVisuals();
         }},
    };
    return table;
}

platform::TextField* LoginController::password() const {
    return _password.get();
}

platform::Button* LoginController::helpButton() const {
    return _helpButton.get();
}

platform::Button* LoginController::loginButton() const {
    return _loginButton.get();
}

platform::Button* LoginController::forgotPasswordButton() const {
    return _forgotPasswordButton.get();
}

void LoginController::setHasForgotPassword(bool flag) {
    // The flag is stored even when the button is not loaded; only an existing button is shown or
    // hidden now.
    _hasForgotPassword = flag;
    if (_forgotPasswordButton)
        _forgotPasswordButton->setHidden(!flag);
}

void LoginController::setHideAllowRemember(bool flag) {
    // One flag governs both remember boxes; configureMiddleModule can still hide auto sign-in on
    // its own.
    _hideAllowRemember = flag;
    if (_remPassword)
        _remPassword->setHidden(flag);
    if (_remAutoSignIn)
        _remAutoSignIn->setHidden(flag);
}

void LoginController::setLoginButtonText(std::string text) {
    _loginButtonText = std::move(text);
    if (_loginButton)
        _loginButton->setTitle(_loginButtonText);
}

void LoginController::setNoLoginMessage(std::string text) {
    _noLoginMessage = std::move(text);
    if (_noLoginText)
        _noLoginText->setStringValue(_noLoginMessage);
}

void LoginController::setLoginStatusMsg(std::string text) {
    _loginStatusMsg = std::move(text);
    if (_loginStatusMessage)
        _loginStatusMessage->setStringValue(_loginStatusMsg);
}

void LoginController::applyFieldState(TextField* field, TextField* label, int state) {
    // The registered state transformers turn the number into the two flags, as the
    // interface's bindings do.
    const bool hidden = QXisHiddenState().transformedValue(Value(state)).boolValue();
    const bool enabled = QXisEnabledState().transformedValue(Value(state)).boolValue();
    // A label is only hidden, never disabled, so a read-only field keeps its label visible.
    if (field) {
        // Disabling a field ends its editing without taking the typed text, so the text is
        // taken first.
        if (!enabled)
            field->validateEditing();
        field->setHidden(hidden);
        field->setEnabled(enabled);
    }
    if (label)
        label->setHidden(hidden);
}

void LoginController::setServerState(int state) {
    _serverState = state;
    // The server field has no label, so only the field itself changes.
    applyFieldState(_server.get(), nullptr, state);
}

void LoginController::setUsernameState(int state) {
    _usernameState = state;
    applyFieldState(_username.get(), _usernameLabel.get(), state);
}

void LoginController::setPasswordState(int state) {
    _passwordState = state;
    applyFieldState(_password.get(), _passwordLabel.get(), state);
}

void LoginController::setDisplayNameState(int state) {
    _displayNameState = state;
    applyFieldState(_displayName.get(), _displayNameLabel.get(), state);
}

void LoginController::setAuthNameState(int state) {
    _authNameState = state;
    applyFieldState(_authName.get(), _authNameLabel.get(), state);
}

void LoginController::updateVisuals() {
    configureBottomModule();
    configureMiddleModule();
    // configureTopModule ends in textChanged, which may call updateVisuals again when the error
    // text changes. The second pass finds the text already equal, so the recursion stops after one
    // extra round.
    configureTopModule();

    const double width = _myView ? _myView->frame().width() : 0;
    // The top part keeps its own width and asks only for its minimum height.
    if (_topView)
        _layoutManager.setRequiredSize(
            {_topView->frame().width(), _layoutManager.minimumSizeOfView(_topView.get()).height},
            _topView.get());
    // The help link hides while a sign-in is under way, but its room is kept: the window keeps
    // its size, and so is not drawn whole again, until the sign-in ends.
    const auto requiredHeightOf = [this](platform::View& part) {
        const bool keepHelpRoom = &part == _mainView.get() && _loggingIn && _helpButton &&
                                  _helpButton->isHidden() && !loginHelpURL().empty();
        if (keepHelpRoom)
            _helpButton->setHidden(false);
        const double height = _layoutManager.minimumSizeOfView(&part).height;
        if (keepHelpRoom)
            _helpButton->setHidden(true);
        return height;
    };
    // The main and bottom parts take the view's full width.
    for (const auto& part : {_mainView, _bottomView})
        if (part)
            _layoutManager.setRequiredSize({width, requiredHeightOf(*part)}, part.get());

    // The width stays the view's current one; only the height follows the parts' required total.
    const Size size{width, _layoutManager.calculateRequiredSize().height};
    layoutSubviews();
    if (_myView) {
        // Equal minimum and maximum sizes pin the view, so the user cannot resize it.
        _myView->setMinimumSize(size);
        _myView->setMaximumSize(size);
        // In a window the content size changes, which also resizes the view; otherwise the frame
        // is set directly.
        if (QXBaseWindow* window = _myView->window())
            window->setContentSize(size);
        else
            _myView->setFrameSize(size);
    }
    if (_profilesMenu)
        _profilesMenu->setEnabled(!_loggingIn);
}

void LoginController::configureBottomModule() {
    if (_loginButton)
        _loginButton->setHidden(false);
    if (_errorMsg) {
        // An empty error hides its field; a non-empty one is shown with its height fitted to the
        // text.
        if (_errorMsg->stringValue().empty()) {
            _errorMsg->setHidden(true);
        } else {
            _errorMsg->setHidden(false);
            _errorMsg->setFrameSize(calculateMessageSize(*_errorMsg));
        }
    }
    const std::shared_ptr<LoginProfileItem> profile = loginProfile();
    // A no-login profile always reads Continue, even while busy; otherwise a sign-in or auto-login
    // countdown reads Cancel.
    if (profile && profile->type() == LoginProfileItem::NO_LOGIN)
        setLoginButtonText(QXLS("msg.login.CONTINUE", "Continue"));
    else if (_loggingIn || _autoLoginInProgress)
        setLoginButtonText(QXLS("msg.login.CANCEL", "Cancel"));
    else
        setLoginButtonText(QXLS("msg.login.LOGIN", "Login"));
}

void LoginController::configureMiddleModule() {
    const std::shared_ptr<LoginProfileItem> profile = loginProfile();
    // A no-login profile swaps the form for the no-login view and returns early, so the field
    // states, remember boxes and spinner keep their last settings.
    if (profile && profile->type() == LoginProfileItem::NO_LOGIN) {
        if (_mainView)
            _mainView->setHidden(true);
        if (_noLoginView)
            _noLoginView->setHidden(false);
        setHasAccountCreation(false);
        if (_errorMsg)
            _errorMsg->setStringValue("");
        return;
    }

    if (_mainView)
        _mainView->setHidden(false);
    updateHelpButton(true);
    if (_noLoginView)
        _noLoginView->setHidden(true);

    const bool busy = _loggingIn || _autoLoginInProgress;
    // During the countdown any error is cleared, and the level and message show the remaining
    // seconds.
    if (_autoLoginInProgress) {
        if (_errorMsg)
            _errorMsg->setStringValue("");
        if (_autoLoginLevel)
            _autoLoginLevel->setHidden(false);
        if (_autoLoginMessage) {
            _autoLoginMessage->setHidden(false);
            _autoLoginMessage->setStringValue(
                platform::formatString(QXLS("msg.login.countdown", "Logging-in in %d seconds..."),
                                       static_cast<int>(_loginCountdown)));
        }
        const int timeout = profile ? profile->autoLoginTimeout() : 0;
        // The level runs from 10 at the full countdown down to 0. For example, 5 seconds left of a
        // 10-second timeout gives 5 * 10.0 / 10 = 5.0. A zero timeout gives 0.0 instead of
        // dividing by zero.
        if (_autoLoginLevel)
            _autoLoginLevel->setDoubleValue(
                _loginCountdown > 0 && timeout > 0 ? _loginCountdown * 10.0 / timeout : 0.0);
    } else {
        if (_autoLoginLevel)
            _autoLoginLevel->setHidden(true);
        if (_autoLoginMessage)
            _autoLoginMessage->setHidden(true);
    }

    // A field the profile does not ask for is hidden, one asked for while busy is read-only, and
    // any other is editable; a null profile hides all three.
    auto stateFor = [busy](bool asks) {
        return !asks ? kStateHidden : busy ? kStateReadOnly : kStateEditable;
    };
    setUsernameState(stateFor(profile && profile->askUsername()));
    setDisplayNameState(stateFor(profile && profile->askDisplayName()));
    setAuthNameState(stateFor(profile && profile->askAuthName()));

    // The password branch also disables every field, the server included, while busy.
    // validateEditing runs first so the typed text is kept.
    if (!(profile && profile->askPassword())) {
        setPasswordState(kStateHidden);
    } else if (busy) {
        for (TextField* field : {static_cast<TextField*>(_password.get()), _username.get(),
                                 _authName.get(), _displayName.get(), _server.get()}) {
            if (field) {
                field->validateEditing();
                field->setEnabled(false);
            }
        }
        setPasswordState(kStateReadOnly);
    } else {
        setPasswordState(kStateEditable);
        // The server field is not re-enabled here; configureTopModule sets its state afterwards.
        for (TextField* field : {static_cast<TextField*>(_password.get()), _username.get(),
                                 _authName.get(), _displayName.get()})
            if (field)
                field->setEnabled(true);
    }

    if (_remAutoSignIn) {
        // A negative timeout disables and hides auto sign-in. A non-negative one only enables it,
        // without unhiding it.
        if (profile && profile->autoLoginTimeout() < 0) {
            _remAutoSignIn->setEnabled(false);
            _remAutoSignIn->setHidden(true);
        } else {
            _remAutoSignIn->setEnabled(true);
        }
    }
    // Remembering the password needs the username remembered, and unticking the password also
    // unticks auto sign-in.
    if (_remPassword)
        _remPassword->setEnabled(_remUsername && _remUsername->state() == platform::OnState);
    if (_remPassword && _remPassword->state() == platform::OffState && _remAutoSignIn)
        _remAutoSignIn->setState(platform::OffState);

    // The spinner and its text show while a request is under way.
    if (_loginProgressIndicator) {
        _loginProgressIndicator->setHidden(!_loggingIn);
        if (_loggingIn)
            _loginProgressIndicator->startAnimation(nullptr);
        else
            _loginProgressIndicator->stopAnimation(nullptr);
    }
    if (_loginStatusMessage)
        _loginStatusMessage->setHidden(!_loggingIn);
}

void LoginController::configureTopModule() {
    // The primary message's height is refitted to its current text each time.
    if (_primaryMsg)
        _primaryMsg->setFrameSize(calculateMessageSize(*_primaryMsg));
    const std::shared_ptr<LoginProfileItem> profile = loginProfile();
    // The server field shows only for manual profiles, and is read-only during a sign-in.
    if (profile && isManual(profile->type()))
        setServerState(_loggingIn ? kStateReadOnly : kStateEditable);
    else
        setServerState(kStateHidden);
    if (_profilesMenu) {
        // The profile pop-up is hidden with fewer than two profiles or during an auto-login
        // countdown.
        _profilesMenu->setHidden(_profilesMenu->numberOfItems() < 2 || _autoLoginInProgress);
        _profilesMenu->setEnabled(!_loggingIn && !_autoLoginInProgress);
    }
    // Run last, so the enabling of the button and boxes reflects the field states just set.
    textChanged(nullptr);
}

void LoginController::textChanged(const platform::Notification* /*notification*/) {
    // Names are trimmed, so whitespace alone counts as empty; the password is not trimmed, so
    // spaces count as typed.
    const std::string user =
        _username ? platform::trimmedWhitespace(_username->stringValue()) : std::string();
    const std::string display =
        _displayName ? platform::trimmedWhitespace(_displayName->stringValue()) : std::string();
    const std::string auth =
        _authName ? platform::trimmedWhitespace(_authName->stringValue()) : std::string();
    const std::string pass = _password ? _password->stringValue() : std::string();

    if (_username)
        _username->setPlaceholderString(
            user.empty() ? QXLS("msg.login.username.placeHolder", "Username or Phone Number")
                         : std::string());

    const std::shared_ptr<LoginProfileItem> profile = loginProfile();
    bool complete = true;
    // A null or no-login profile counts as complete, so Continue stays enabled.
    if (profile && profile->type() != LoginProfileItem::NO_LOGIN) {
        complete = !(profile->requiresUsername() && user.empty()) &&
                   !(profile->requiresDisplayName() && display.empty()) &&
                   !(profile->requiresAuthName() && auth.empty()) &&
                   !(profile->requiresPassword() && pass.empty());
    }
    // During a sign-in nothing below runs: the error text and the controls' enabled states stay as
    // they were.
    if (_loggingIn)
        return;
    // An error that named a missing field follows the typing: it names the field still
    // missing, or goes once nothing is.
    if (_errorNamesMissingField && _errorMsg) {
        const std::string missing = missingFieldMessage();
        // The flag stays set only while some field is still missing.
        _errorNamesMissingField = !missing.empty();
        if (_errorMsg->stringValue() != missing) {
            _errorMsg->setStringValue(missing);
            updateVisuals();
        }
    }
    for (platform::Control* control : std::initializer_list<platform::Control*>{
             _loginButton.get(), _remPassword.get(), _remAutoSignIn.get()})
        if (control)
            control->setEnabled(complete);
}

Size LoginController::calculateMessageSize(const TextField& field) const {
    // Ten points are left as a margin; without a superview the -10 is clamped to zero below.
    const double width = field.superview() ? field.superview()->frame().width() - 10 : -10;
    platform::AttributedString text(field.stringValue(),
                                    platform::TextAttributes{.font = field.font()});
    // The very tall bound lets the text wrap to its full height at that width.
    const Rect used = text.boundingRectWithSize({std::max(width, 0.0), 10000000});
    // The width is kept and only the height changes. For example, text measured 31.2 high gives
    // ceil 32 + 3 = 35.
    return {field.frame().width(), std::ceil(used.height()) + 3};
}

void LoginController::layoutSubviews() {
    if (!_myView)
        return;
    // The parts are stacked top-down first, then each lays out its own contents; the main view
    // uses its own manager.
    _layoutManager.arrangeAllViewsTopDownInSuperview(*_myView);
    _layoutManager.layoutView(_topView.get());
    _layoutManagerMainView.layout();
    _layoutManager.layoutView(_bottomView.get());
}

bool LoginController::qxcvWillResizeSubviews() {
    // Relayout on every resize, and returning true lets the resize go ahead.
    layoutSubviews();
    return true;
}
