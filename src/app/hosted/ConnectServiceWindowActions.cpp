/*
 * Routes the service window's text edits and button actions to the sign-up, sign-in and
 * password-recovery models. controlTextDidChange works out which page is shown from the set-up
 * model's visual state, and then from the sub-model's own state. It copies that page's fields into
 * the model and calls the matching configure method to redraw. Each action checks that its model
 * exists and that the model's can… check passes before calling it. The kActions table maps
 * selector names to member functions, and tryToPerform and respondsToAction both look actions up
 * in it.
 */
#include "app/hosted/ConnectServiceWindowController.h"

#include "app/hosted/ConnectServiceWindowParts.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"

// What the user's actions and edits in the window ask of the set-up models.

using namespace connect_window;

// Text edits go to the model of the page shown.
void ConnectServiceWindowController::controlTextDidChange(const platform::Notification&) {
    // With no set-up model there is nowhere to send the edit, so it is dropped.
    if (!connectServiceSetupModel)
        return;
    auto& p = *_parts;
    // The page is chosen from the set-up state first. If the sub-model for that state is null, the
    // edit is ignored.
    const std::string setup = connectServiceSetupModel->getVisualStateName();
    if (setup == SetupModel::signUpVisualState && connectSignUpModel) {
        auto& m = *connectSignUpModel;
        const std::string state = m.getVisualStateName();
        // All three confirmation states read only the confirmation code field, so typing while the
        // code is checked keeps the model in step.
        if (state == SignUp::signUpConfirmationVisualState ||
            state == SignUp::signUpConfirmationWaitingVisualState ||
            state == SignUp::signUpConfirmingVisualState) {
            m.setConfirmationCode(trimmed(p.confirmCodeTextField.get()));
            configureConfirmatoin();
        } else if (state == SignUp::signUpVisualState ||
                   state == SignUp::signUpCheckingNumberVisualState ||
                   state == SignUp::signUpUserExistsVisualState) {
            // The extension is set only when the line is not direct. A direct line leaves whatever
            // extension the model already holds.
            if (!m.isPhoneNumberDirectLine())
                m.setPhoneNumberExt(trimmed(p.signUpCheckExt.get()));
            m.setPhoneNumber(trimmed(p.signUpCheckNumber.get()));
            configureCheckNumber();
        } else if (state == SignUp::signUpDetailsVisualState ||
                   state == SignUp::signingUpDetailsVisualState ||
                   state == SignUp::signUpSuccessfulVisualState) {
            // Every keystroke in these states copies all six detail fields. The two passwords are
            // taken from stringValue as typed, while the other four go through trimmed.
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
        // The sign-in page has two layouts: phone plus extension (signInPhone, signInExt,
        // signInPassword2) or user name (signInUserName, signInPassword). The model's flag, set in
        // switchBetween, decides which fields are read.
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
            // Only visible fields are copied, so a hidden field's stale text never overwrites the
            // model's value.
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
            // A hidden resetCode field means the new-password fields are shown. Otherwise only the
            // code is read.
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
    // Nothing happens when the model is null or refuses the action. The button press is ignored
    // without any message.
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
    // configureCheckNumber runs even when cancel is refused, so the page is redrawn in either
    // case.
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
    // The "confirming" text is shown only after confirmSignUp has been asked for. It is never
    // shown when the guard above returned early.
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
    // Focus is cleared before the page change is asked for.
    focus(nullptr);
    // The sign-up model is tried first. The recovery model is asked only when the sign-up model is
    // absent or cannot go to sign-in.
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

// showSignUp is kept as a second selector name for the same step as showCheckNumber.
void ConnectServiceWindowController::showSignUp(platform::Object* sender) {
    showCheckNumber(sender);
}

void ConnectServiceWindowController::showForgotPassword(platform::Object*) {
    focus(nullptr);
    if (connectSignInModel && connectSignInModel->canGoToRecoverPassword())
        connectSignInModel->goToRecoverPassword();
}

void ConnectServiceWindowController::signupCountryChanged(platform::Object*) {
    // The country code is the represented object's string value. With no selected item or no
    // model, nothing changes.
    const auto* item = _parts->signUpCheckCountry->selectedItem();
    if (connectSignUpModel && item)
        connectSignUpModel->setCountryCode(item->representedObject().stringValue());
}

void ConnectServiceWindowController::switchBetween(platform::Object* sender) {
    auto& p = *_parts;
    if (sender == p.signUpDirectLine.get() && connectSignUpModel) {
        // Tag 1 means a direct line, and any other tag means a line with an extension.
        connectSignUpModel->setIsPhoneNumberDirectLine(p.signUpDirectLine->selectedTag() == 1);
        configureCheckNumber();
    } else if (sender == p.signInMethod.get() && connectSignInModel) {
        auto& m = *connectSignInModel;
        // Tag 1 selects the user-name layout, and any other tag selects phone plus extension. The
        // newly shown fields are filled from the model, so text typed in one layout carries over
        // to the other.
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
        // The extension field is refilled from the model after the direct-line flag changes.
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
    // The recovery is cancelled only if allowed. Unlike cancelRecovery, configureRecover is not
    // called here.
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
    // The code is read with stringValue, not trimmed, and stored before canResetPassword is
    // checked, so the check sees the current text.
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
    // This is reached through the "performClose:" selector in kActions.
    close();
}

namespace {

using Action = void (ConnectServiceWindowController::*)(platform::Object*);
// Each selector name, including its trailing colon, must match the action string exactly. The
// lookups take the first matching entry, so a duplicate name would never be reached.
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

// Scans kActions in order. It returns true as soon as a name matches, even if the action's own
// guard did nothing, and false if no name matches.
bool ConnectServiceWindowController::tryToPerform(std::string_view action,
                                                  platform::Object* sender) {
    // keep is a strong reference only when this is the shared instance. It lasts until the return
    // below, so the object outlives a call that releases the shared controller.
    for (const auto& [name, function] : kActions)
        if (name == action) {
            // An action may close the window and release the shared controller.
            auto keep = sharedInstance().get() == this ? sharedInstance() : nullptr;
            (this->*function)(sender);
            return true;
        }
    return false;
}

// Uses the same table as tryToPerform, so an action is reported as handled exactly when
// tryToPerform would run it.
bool ConnectServiceWindowController::respondsToAction(std::string_view action) const {
    for (const auto& entry : kActions)
        if (entry.first == action)
            return true;
    return false;
}
