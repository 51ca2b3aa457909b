#include "app/hosted/ConnectServiceWindowController.h"
#include "app/hosted/ConnectServiceWindowParts.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "support/MenuExtensions.h"
#include "widgets/QXButton.h"
#include "widgets/QXContentView.h"
#include "widgets/QXScalableButton.h"

#include <array>
#include <optional>
#include <span>

// What each page of the window shows: the values it takes from its model, its controls in each
// state, and the model's status in words.

using namespace connect_window;

namespace {

// What a status message's text is filled with.
enum class Figures { none, phoneNumber, errorIdThenCode, errorCodeThenId };

// The words of one status of a model.
template <class Status> struct StatusText {
    Status status;
    std::string_view key;
    std::string_view english;
    Figures figures = Figures::none;
};

// The words of the model's status by the page's table; "" for a status the page does not tell.
template <class Model, class Status, std::size_t N>
std::string statusText(const Model& m, const std::array<StatusText<Status>, N>& table) {
    for (const StatusText<Status>& row : table) {
        if (row.status != m.statusMessage())
            continue;
        const std::string format = QXLS(row.key, row.english);
        switch (row.figures) {
        case Figures::none:
            return format;
        case Figures::phoneNumber:
            if constexpr (requires { m.phoneNumberFormatted(); })
                return platform::stringWithFormat(format, {m.phoneNumberFormatted()});
            return format;
        case Figures::errorIdThenCode:
            return platform::stringWithFormat(format, {m.lastErrorId(), m.lastErrorCode()});
        case Figures::errorCodeThenId:
            return platform::stringWithFormat(format, {m.lastErrorCode(), m.lastErrorId()});
        }
    }
    return {};
}

using SignUpText = StatusText<OVConnectSignUpStatus>;
using SignInText = StatusText<OVConnectSignInStatus>;
using RecoveryText = StatusText<OVConnectPasswordRecoveryStatus>;

constexpr std::array kCheckNumberTexts{
    SignUpText{SignUp::connectSignUpCheckingNumber, "msg.connect.signup.signUpCheckingNumber",
               "Checking number availability, please wait..."},
    SignUpText{SignUp::connectSignUpNumberNotAvailable, "msg.connect.signup.notAvailable",
               "%@ is already registered.", Figures::phoneNumber},
    SignUpText{SignUp::connectSignUpCheckOtherError, "msg.connect.signup.checkOtherError",
               "Sign up error. Error ID %i, Error Code %i.", Figures::errorIdThenCode},
    SignUpText{SignUp::connectSignUpInvalidPhoneNumber, "msg.connect.signup.invalidPhoneNumber",
               "The phone number must be 11 digits."},
    SignUpText{SignUp::connectSignUpInvalidExtension, "msg.connect.signup.invalidExt",
               "The extension must only consist of digits."},
    SignUpText{SignUp::connectSignUpInvalidPassword, "msg.connect.signup.invalidPassword",
               "Password must be at least 8 characters, please re-enter."},
    SignUpText{SignUp::connectSignUpOtherError, "msg.connect.signup.otherError",
               "Sign up error - %i/%i. Please try again. ", Figures::errorCodeThenId},
    SignUpText{SignUp::connectSignUpDetailsPasswordsDoNotMatch,
               "msg.connect.signup.detailsPasswordsDoNotMatch", "Passwords do not match."},
    SignUpText{SignUp::connectSignUpDetailsEmailsDoNotMatch,
               "msg.connect.signup.detailsEmailsDoNotMatch", "Email addresses must match."},
    SignUpText{SignUp::connectSignUpInvalidFirstName, "msg.connect.signup.detailsFirstnameInvalid",
               "Firstname is invalid."},
    SignUpText{SignUp::connectSignUpInvalidLastName, "msg.connect.signup.detailsLastnameInvalid",
               "Last name must be provided for registration."},
};

constexpr std::array kSignUpTexts{
    SignUpText{SignUp::connectSigningUp, "msg.connect.signup.confirming", "Sign up in progress..."},
    SignUpText{SignUp::connectSignUpInvalidPassword, "msg.connect.signup.invalidPassword",
               "The password must be at least 8 characters."},
    SignUpText{SignUp::connectSignUpInvalidEmail, "msg.connect.signup.invalidEmail",
               "A valid email address is required."},
    SignUpText{SignUp::connectSignUpEmailAlreadyExistsForAnotherUser,
               "msg.connect.signup.emailAlreadyExist",
               "This email is already in use by another user. Please specify a different "
               "email."},
    SignUpText{SignUp::connectSignUpInvalidFirstName, "msg.connect.signup.firstnameinvalid",
               "First name must be provided for registration."},
    SignUpText{SignUp::connectSignUpInvalidLastName, "msg.connect.signup.lastnameinvalid",
               "Last name must be provided for registration."},
    SignUpText{SignUp::connectSignUpOtherError, "msg.connect.signup.otherError",
               "Sign up error - %i/%i", Figures::errorCodeThenId},
    SignUpText{SignUp::connectSignUpDetailsPasswordsDoNotMatch,
               "msg.connect.signup.detailsPasswordsDoNotMatch", "Passwords do not match."},
    SignUpText{SignUp::connectSignUpDetailsEmailsDoNotMatch,
               "msg.connect.signup.detailsEmailsDoNotMatch", "Email addresses must match."},
};

constexpr std::array kConfirmationTexts{
    SignUpText{SignUp::connectSignUpConfirmationRequesting, "msg.connect.confirmation.requesting",
               "Placing call..."},
    SignUpText{SignUp::connectSignUpConfirmationRequested,
               "msg.connect.confirmation.confirmationRequested", "Dialing..."},
    SignUpText{SignUp::connectSignUpConfirmationCannotCall,
               "msg.connect.confirmation.confirmationCannotCall",
               "Your phone number is not reachable."},
    SignUpText{SignUp::connectSignUpConfirmationRequestOtherError,
               "msg.connect.confirmation.confirmationRequestOtherError",
               "Confirmation request error."},
    SignUpText{SignUp::connectSignUpConfirming, "msg.connect.confirmation.confirming",
               "Confirming..."},
    SignUpText{SignUp::connectSignUpConfirmationMisMatch,
               "msg.connect.confirmation.confirmationMisMatch", "Incorrect confirmation code."},
    SignUpText{SignUp::connectSignUpConfirmationOtherError,
               "msg.connect.confirmation.confirmationOtherError", "Confirmation error."},
};

constexpr std::array kSignInTexts{
    SignInText{SignIn::connectSignInResultCanceled, "msg.connect.signin.signupCancel",
               "Sign in cancelled."},
    SignInText{SignIn::connectSignInResultFailed, "msg.connect.signin.failed", "Sign in failed."},
    SignInText{SignIn::connectSignInResultAuthFailed, "msg.connect.signin.authFailed",
               "Invalid email or password. Sign in failed."},
    SignInText{SignIn::connectSignInResultEmailNotValidated, "msg.connect.signin.emailNotValidated",
               "You cannot sign in with this email until it has been validated."},
    SignInText{SignIn::connectSignInValidationEmailSent, "msg.connect.signin.emailSent",
               "Validation email sent. Please check your email."},
};

constexpr std::array kRecoverTexts{
    RecoveryText{Recovery::connectPasswordRecoverRequested, "msg.connect.recoverPassword.requested",
                 "Placing call..."},
    RecoveryText{Recovery::connectPasswordRecoverResultFailed, "msg.connect.recoverPassword.failed",
                 "Failed to send new reset code."},
    RecoveryText{Recovery::connectPasswordRecoverInvalidEmail,
                 "msg.connect.recoverPassword.invalidemail",
                 "A valid Corvane email address is required."},
    RecoveryText{Recovery::coonectPasswordRecoverEmailRequested,
                 "msg.connect.recoverPassword.emailrequested", "Sending password reset email..."},
    RecoveryText{Recovery::connectPasswordRecoverInvalidPhoneNumber,
                 "msg.connect.signup.invalidPhoneNumber", "The phone number must be 11 digits."},
    RecoveryText{Recovery::connectPasswordRecoverInvalidExtension,
                 "msg.connect.recoverPassword.invalidExtension",
                 "The extension must only consist of digits."},
};

constexpr std::array kResetTexts{
    RecoveryText{Recovery::connectPasswordRecoverRequested, "msg.connect.recoverPassword.requested",
                 "Placing call..."},
    RecoveryText{Recovery::connectPasswordResetResultCanceled, "msg.connect.resetPassword.cancel",
                 "Password reset canceled."},
    RecoveryText{Recovery::connectPasswordRecoverResultFailed, "msg.connect.recoverPassword.failed",
                 "Failed to send new reset code."},
    RecoveryText{Recovery::connectPasswordResetResultFailed, "msg.connect.resetPassword.failed",
                 "Password reset failed."},
    RecoveryText{Recovery::connectPasswordResetPasswordsDoNotMatch,
                 "msg.connect.resetPassword.passwordDoNotMatch", "Passwords do not match."},
    RecoveryText{Recovery::connectPasswordResetPasswordInvalidLength,
                 "msg.connect.resetPassword.invalidlength",
                 "The password must be at least 8 characters."},
};

} // namespace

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
    p.signUpCheckMessage->setStringValue(statusText(m, kCheckNumberTexts));
}

void ConnectServiceWindowController::configureSignUp() {
    if (!connectSignUpModel)
        return;
    auto& p = *_parts;
    const auto& m = *connectSignUpModel;
    const std::string state = m.getVisualStateName();
    const std::array fields{p.signUpEmail,          p.signUpRepeatEmail, p.signUpPassword,
                            p.signUpRepeatPassword, p.signUpFirstName,   p.signUpLastName};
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
    p.signUpMessage->setStringValue(statusText(m, kSignUpTexts));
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
    if (m.statusMessage() == SignUp::connectSignUpConfirmationRequestOtherError)
        platform::Logf("confirmation error %i, %i", m.lastErrorId(), m.lastErrorCode());
    p.confirmationMessage->setStringValue(statusText(m, kConfirmationTexts));
}

void ConnectServiceWindowController::configureSignIn() {
    if (!connectSignInModel)
        return;
    auto& p = *_parts;
    const auto& m = *connectSignInModel;
    shown(p.validateEmailButton.get(), false);
    if (m.getVisualStateName() == SignIn::signingInVisualState) {
        enabled(p.signInMethod, false);
        for (const auto& f :
             {p.signInUserName, p.signInPassword, p.signInPhone, p.signInExt, p.signInPassword2})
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
    if (m.statusMessage() == SignIn::connectSignInResultCanceled)
        enabled(p.signInWithButton, false);
    else if (m.statusMessage() == SignIn::connectSignInResultEmailNotValidated)
        shown(p.validateEmailButton.get(), true);
    p.signInMessage->setStringValue(statusText(m, kSignInTexts));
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
    p.recoverMessage->setStringValue(statusText(m, kRecoverTexts));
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
    p.resetMessage->setStringValue(statusText(m, kResetTexts));
}
