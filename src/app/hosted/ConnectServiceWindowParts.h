/*
 * Holds shared pointers to the hosted-service window's fourteen page views and the controls on
 * them, grouped by the page they sit on, plus the two data sources behind the friend tables. The
 * window's Builder and buildFriendPages create these controls and store them here, and each
 * control sends its named action to the controller. The namespace adds short aliases for the
 * window's model types, access to the shared controller, and helpers that accept a null control:
 * trimmed then returns an empty string, while shown and enabled do nothing.
 */
#pragma once

#include "app/hosted/ConnectServiceWindowController.h"
#include "platform/kit/TextField.h"
#include "support/StringExtensions.h"

#include <memory>
#include <string>

// The controls of the hosted-service window, by page, as the window's definition makes them.
struct ConnectServiceWindowController::Parts {
    // Every control is held by shared ownership, so a member stays valid for as long as Parts
    // holds it, whatever happens to the page it was added to.
    template <class T> using P = std::shared_ptr<T>;
    using Field = platform::TextField;

    // One content view per page, each made at a fixed size; the controls below are children of
    // these views or of groups inside them.
    P<QXContentView> checkNumberView, registrationView, registrationSuccessfulView,
        signInWithView, confirmView, passwordRecoverView, passwordResetView,
        passwordRecoverSuccessfulView, passwordRecoverEmailSentView, lookForFriendsView,
        lookingForFriendsView, addedFriendsListView, invitableFriendsListView,
        addedFriendsSuccessfulView;

    // "checkNumber"
    P<platform::Matrix> signUpDirectLine;
    // Labels and message lines are typed as text fields too, so their text can be changed at run
    // time in the same way as an input's.
    P<Field> signUpCheckNumber, signUpCheckExtLabel, signUpCheckExt, signUpCheckMessage,
        signupCheckInfoMessage, signUpOr;
    P<platform::PopUpButton> signUpCheckCountry;
    // QXButton members are made as hyperlink-style links, while QXScalableButton members are the
    // push buttons along the bottom of a page.
    P<QXButton> signUpCheckShowLoginButton, signUpCheckTryAgainButton, signUpCheckSignInButton;
    P<QXScalableButton> signUpCheckButton;

    // "signup"
    P<Field> signUpNumber, signUpPassword, signUpRepeatPassword, signUpFirstName, signUpLastName,
        signUpEmail, signUpRepeatEmail, signUpMessage;
    P<QXScalableButton> signUpButton, signUpCancelButton;

    // "signupSuccessful"
    P<QXScalableButton> signupDoneButton;

    // "signin"
    P<platform::Matrix> signInMethod;
    // The two sign-in groups share one frame, so only one of them should be unhidden at a time.
    P<platform::View> signInWithEmailPhone, signInWithPhoneExt, signInProgressView;
    // signInPassword belongs to the e-mail group and signInPassword2 to the phone group, so which
    // one to read depends on the chosen sign-in method.
    P<Field> signInUserName, signInPassword, signInPhone, signInExt, signInPassword2, signInMessage;
    P<QXButton> forgotPasswordButton, noAccountButton, validateEmailButton;
    P<platform::ProgressIndicator> signInProgress;
    P<QXScalableButton> signInWithButton;

    // "confirmation"
    P<Field> confirmCodeLabel, confirmCodeTextField, confirmationInfoMessage, confirmationMessage;
    P<QXButton> confirmationTryCallingAgainButton;
    // confirmRequestButton and confirmButton are placed on the same frame, so only one should be
    // visible at a time.
    P<QXScalableButton> confirmationCancelButton, confirmButton, confirmRequestButton;

    // "recover", "psEmailSent"
    P<Field> recoverTitle, recoverInfo, recoverNumber, recoverNumberLabel, recoverExt,
        recoverExtLabel, recoverEmail, recoverEmailLabel, recoverMessage;
    P<platform::Matrix> recoverDirectLine;
    // recoverButton and recoverResetViaPhone share a frame, as do recoverCancelButton and
    // recoverTryAnotherEmailButton.
    P<QXScalableButton> recoverButton, recoverCancelButton, recoverTryAnotherEmailButton,
        recoverResetViaPhone, recoverEmailSentSignInButton;

    // "reset", "recoverSuccessful"
    P<Field> resetCode, resetCodeLabel, resetPassword, resetPasswordLabel, resetRepeatPassword,
        resetRepeatPasswordLabel, resetInfoMessage, resetMessage;
    P<platform::View> resetProgressView;
    P<platform::ProgressIndicator> resetInProgress;
    P<QXButton> resetTryCallingAgainButton;
    // resetCallMeNowButton and resetButton share a frame, as do the two successful-reset buttons
    // with the others in their slots.
    P<QXScalableButton> resetCallMeNowButton, resetButton, resetCancelButton,
        resetSuccessfulSigninButton, resetSuccessfulCancelButton;

    // "lookForFriends", "lookingForFriends", "invitableFriendsList", "addedFriendsList",
    // "addedFriendsSuccessful"
    P<Field> lookForFriendsTitle, invitableFriendsTitle, addedFriendsTitle, findFriendFinishTitle,
        findFriendFinishMessage;
    // The tables are given raw pointers to the two sources held at the end of this struct, so
    // those sources must stay here for as long as the tables can ask for rows.
    P<platform::TableView> invitableFriendsTableView, addedFriendsTableView;
    P<platform::Button> invitableToggleSelectedButton;
    P<platform::ProgressIndicator> findFriendsProgress;
    P<platform::View> testCallView;
    P<QXScalableButton> lookForFriendsButton, invitableFriendsContinueButton,
        invitableFriendsSkipButton, addedFriendsContinueButton, findFriendsDoneButton,
        testCallButton;
    // Opens the invitation window.
    P<QXButton> shareButton;
    // What the two friend tables show: the model's lists.
    std::shared_ptr<platform::TableViewDataSource> addedFriendsSource, invitableFriendsSource;
};

// What the window's pages and actions do to their controls.
namespace connect_window {

using SetupModel = OVConnectServiceSetupModel;
using SignUp = OVConnectSignUpModel;
using SignIn = OVConnectSignInModel;
using Recovery = OVConnectPasswordRecoveryModel;
using Friends = OVConnectFindFriendsModel;

// The shared controller (null when none is open).
std::shared_ptr<ConnectServiceWindowController>& sharedInstance();

// The field's text without blanks and line ends at either end.
inline std::string trimmed(const platform::TextField* field) {
    // A null field yields an empty string rather than a failed call, so callers can pass a control
    // that was never made.
    return field ? OrvantaExtensions::whitespaceAndNewlineTrimmed(field->stringValue())
                 : std::string();
}

// Shows the view when visible is true and hides it otherwise; a null view is ignored.
inline void shown(platform::View* view, bool visible) {
    if (view)
        view->setHidden(!visible);
}

// Works for any control type that has setEnabled; a null pointer is ignored.
template <class C>
void enabled(const std::shared_ptr<C>& control, bool on) {
    if (control)
        control->setEnabled(on);
}

} // namespace connect_window
