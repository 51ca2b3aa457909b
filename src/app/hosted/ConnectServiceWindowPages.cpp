/*
 * Turns the state of the sign-up, sign-in and password-recovery models into what the window's
 * pages show. Each fill method copies the model's values into its page's fields and then calls
 * that page's configure method. Each configure method reads the model's visual state name and a
 * few answers into PageFacts. It then lets applyRows run the page's table of StateRows, which
 * show, hide, enable and fill controls reached through Part pointers. Last, it writes the model's
 * status in words through statusText and the page's StatusText table. The tables are built once at
 * namespace scope and are only read after that.
 */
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

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

// What each page of the window shows: the values it takes from its model, its controls in each
// state, and the model's status in words.

using namespace connect_window;

namespace {

// What a status message's text is filled with.
enum class Figures { none, phoneNumber, errorIdThenCode, errorCodeThenId };

// The words of one status of a model.
template <class Status> struct StatusText {
    // The status this row describes; statusText uses the first row that matches the model's
    // current status.
    Status status;
    // The localization key and the English text are handed together to QXLS; the English holds the
    // placeholders that figures fills.
    std::string_view key;
    std::string_view english;
    // Rows left at none put their text out as it is, with no values filled in.
    Figures figures = Figures::none;
};

// The words of the model's status by the page's table; "" for a status the page does not tell.
template <class Model, class Status, std::size_t N>
std::string statusText(const Model& m, const std::array<StatusText<Status>, N>& table) {
    // A linear scan in table order, so if a status appeared twice the earlier row would win.
    for (const StatusText<Status>& row : table) {
        if (row.status != m.statusMessage())
            continue;
        const std::string format = QXLS(row.key, row.english);
        switch (row.figures) {
        case Figures::none:
            return format;
        case Figures::phoneNumber:
            // For a model type without phoneNumberFormatted this case compiles to the bare text,
            // with its placeholder left as written.
            if constexpr (requires { m.phoneNumberFormatted(); })
                return platform::stringWithFormat(format, {m.phoneNumberFormatted()});
            return format;
        case Figures::errorIdThenCode:
            // The two error numbers go in in the order the row names. With code 5 and id 12, "Sign
            // up error - %i/%i" under errorCodeThenId reads "Sign up error - 5/12";
            // errorIdThenCode puts the id first.
            return platform::stringWithFormat(format, {m.lastErrorId(), m.lastErrorCode()});
        case Figures::errorCodeThenId:
            return platform::stringWithFormat(format, {m.lastErrorCode(), m.lastErrorId()});
        }
    }
    // A status that no row names gives an empty string, and every caller writes the result, so the
    // page's message is cleared.
    return {};
}

using SignUpText = StatusText<OVConnectSignUpStatus>;
using SignInText = StatusText<OVConnectSignInStatus>;
using RecoveryText = StatusText<OVConnectPasswordRecoveryStatus>;

// Each page has its own table, so one status can read differently by page: under the same key, an
// invalid password here asks the user to re-enter it, and on the details page it does not.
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

// The details page's statuses; the number-checking statuses are not listed here, so they leave
// this page's message empty.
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

// Words for placing the confirmation call and for checking the code it brings.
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

// Only these five sign-in statuses put words in the message; any other status clears it.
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

// The invalid-phone row reuses the sign-up page's key for the same words.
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

// Repeats the recovery page's rows for a requested call and a failed reset-code request, so both
// pages report those two statuses.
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
    // Tag 2 selects sign-in by phone and extension, tag 1 sign-in by e-mail. The one username is
    // written into both the phone and the e-mail fields, and the one password into both password
    // fields, so whichever method is picked shows the current values.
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
    // Loads the code the model already holds before the page's rules run.
    _parts->confirmCodeTextField->setStringValue(connectSignUpModel->confirmationCode());
    configureConfirmatoin();
}

void ConnectServiceWindowController::fillCheckNumber() {
    auto& p = *_parts;
    auto& m = *connectSignUpModel;
    p.signUpCheckNumber->setStringValue(m.phoneNumber());
    p.signUpCheckExt->setStringValue(m.phoneNumberExt());
    // The code field is cleared, so a code from an earlier attempt is not shown when the number is
    // checked again.
    p.confirmCodeTextField->setStringValue("");
    // The pop-up is rebuilt before configureCheckNumber runs its rules on it.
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
    // Every item is removed first, so calling this again does not duplicate items.
    auto& popUp = *_parts->signUpCheckCountry;
    const auto& m = *connectSignUpModel;
    OrvantaExtensions::removeAllItems(*popUp.menu());
    long selected = -1, index = 0;
    for (const auto& code : m.countryCodeList()) {
        // Only CA and US get a title; any other code still gets an item, with an empty title,
        // carrying its code as the item's value.
        std::string title;
        if (code == "CA")
            title = QXLS("msg.connect.signup.ca", "Canada");
        else if (code == "US")
            title = QXLS("msg.connect.signup.us", "United States");
        OrvantaExtensions::addItemWithTitle(*popUp.menu(), title, nullptr, "", "",
                                            platform::Value(code));
        // The item whose code matches the model's is selected: for the list US, CA and the code
        // CA, that is index 1. A code not in the list leaves the rebuilt pop-up's selection
        // untouched.
        if (code == m.countryCode())
            selected = index;
        ++index;
    }
    if (selected >= 0)
        popUp.selectItemAtIndex(selected);
}

// Pages: what each state of a page does to its controls is one table of rows, applied by
// applyRows; what a table cannot say (a matrix's selected cell, a spinner) stays beside it.

namespace {

using Parts = ConnectServiceWindowController::Parts;

// One control of the parts: its view (to show or hide) and, for a control, its enabling.
struct Part {
    // Gives the control as a bare view pointer for showing or hiding; the shared pointer in the
    // parts keeps ownership.
    platform::View* (*view)(const Parts&);
    // Enables or disables the control; for a member that cannot be enabled it does nothing.
    void (*enable)(const Parts&, bool);
};

// Makes one Part per member pointer at compile time. The enabling code is compiled only for
// members whose type has setEnabled, so a rule that enables a label or a plain view is accepted
// and has no effect.
template <auto member>
constexpr Part part{[](const Parts& p) -> platform::View* { return (p.*member).get(); },
                    [](const Parts& p, bool on) {
                        if constexpr (requires { (p.*member)->setEnabled(on); })
                            enabled(p.*member, on);
                    }};

// What a state does to a control's being shown or enabled: leaves it, sets it, or follows the
// page's choice (a direct line, a sign-in by phone number) or whether the model allows what the
// state's main button does.
enum class Is : std::uint8_t { kept, on, off, chosen, notChosen, allowed };

struct ControlRule {
    // Both settings default to kept, so a rule written {part, notChosen} sets showing only and
    // leaves enabling as it is.
    Part control;
    Is shown = Is::kept;
    Is enabled = Is::kept;
};

// What a state writes in one of the page's texts: words, words around the page's figure (a
// phone number, an address), the figure alone, or nothing.
enum class Fill : std::uint8_t { words, wordsWithFigure, figure, cleared };

struct TextRule {
    // The field is named as a member pointer, so a table can name it before any parts exist; a
    // field that is null when the row runs is skipped.
    std::shared_ptr<platform::TextField> Parts::*field;
    Fill fill = Fill::words;
    // Key and English are read only by words and wordsWithFigure; figure and cleared ignore them.
    std::string_view key = {};
    std::string_view english = {};
};

// One row of a page's table. In order, every "always" row applies, the first row that names
// the state, and the "otherwise" rows when no row names it.
struct StateRow {
    // Always rows run every time, named rows run only for their states, and otherwise rows run
    // only when no named row matched.
    enum Match : std::uint8_t { always, named, otherwise };
    Match match;
    // The visual state names the row answers to; it is empty for always and otherwise rows.
    std::vector<std::string_view> states;
    std::vector<ControlRule> controls;
    std::vector<TextRule> texts = {};
};

// What the page's model answers now, for the rows that follow it.
struct PageFacts {
    // Filled in order as {chosen, allowed, figure}: pages without a choice pass false, and pages
    // without a figure leave it empty.
    bool chosen = false;
    bool allowed = false;
    std::string figure = {};
};

// Turns a rule into on or off for these facts. Both kept and off give false, and applyRow never
// asks about kept.
bool holds(Is is, const PageFacts& facts) {
    switch (is) {
    case Is::on:
        return true;
    case Is::chosen:
        return facts.chosen;
    case Is::notChosen:
        return !facts.chosen;
    case Is::allowed:
        return facts.allowed;
    case Is::kept:
    case Is::off:
        break;
    }
    return false;
}

void applyRow(const Parts& p, const StateRow& row, const PageFacts& facts) {
    // A row's rules run in order, and each sets enabling before showing, so a later rule for the
    // same control overrides an earlier one; joined rows rely on this.
    for (const ControlRule& rule : row.controls) {
        if (rule.enabled != Is::kept)
            rule.control.enable(p, holds(rule.enabled, facts));
        if (rule.shown != Is::kept)
            shown(rule.control.view(p), holds(rule.shown, facts));
    }
    for (const TextRule& text : row.texts) {
        const auto& field = p.*text.field;
        if (!field)
            continue;
        switch (text.fill) {
        case Fill::words:
            // With wordsWithFigure the figure fills the text's single placeholder.
            field->setStringValue(QXLS(text.key, text.english));
            break;
        case Fill::wordsWithFigure:
            field->setStringValue(
                platform::stringWithFormat(QXLS(text.key, text.english), {facts.figure}));
            break;
        case Fill::figure:
            field->setStringValue(facts.figure);
            break;
        case Fill::cleared:
            field->setStringValue("");
            break;
        }
    }
}

// Rows run in table order. With the sign-in table in the signing-in state, the always row hides
// the validate button, the named row matches and sets the flag, and the otherwise row is skipped;
// in any other state the named row does not match, so the otherwise row runs. After one named row
// has matched, later named rows are skipped even if they list the state. The flag only covers rows
// after the match, so each table keeps its otherwise row last.
void applyRows(const Parts& p, const std::vector<StateRow>& rows, std::string_view state,
               const PageFacts& facts) {
    bool named = false;
    for (const StateRow& row : rows) {
        if (row.match == StateRow::named) {
            if (named || std::ranges::find(row.states, state) == row.states.end())
                continue;
            named = true;
        } else if (row.match == StateRow::otherwise && named) {
            continue;
        }
        applyRow(p, row, facts);
    }
}

using P = Parts;
using enum StateRow::Match;
// Short names, so the tables read as words.
constexpr Is on = Is::on, off = Is::off, kept = Is::kept, chosen = Is::chosen,
             notChosen = Is::notChosen, allowed = Is::allowed;

// The second parameter's type is kept out of deduction, so a braced list of rules can be passed
// and T comes from the first argument alone. The shared rules come first, so the page's own rules,
// applied after them, win for the same control.
template <class T>
std::vector<T> joined(std::vector<T> rules, const std::type_identity_t<std::vector<T>>& more) {
    rules.insert(rules.end(), more.begin(), more.end());
    return rules;
}

// The check-number page: the number, its country and extension, then the check.
const std::vector<ControlRule> kCheckNumberFieldsOff{{part<&P::signUpDirectLine>, kept, off},
                                                     {part<&P::signUpCheckNumber>, kept, off},
                                                     {part<&P::signUpCheckCountry>, kept, off},
                                                     {part<&P::signUpCheckExt>, kept, off}};

// The shared off-rules lock the number, country, line type and extension while the number is
// checked or found taken. In the entry state the extension and its label are shown only for a
// number that is not a direct line, and Check is enabled by the model's availability answer. There
// is no otherwise row, so any other state leaves the controls as the last named state set them.
const std::vector<StateRow> kCheckNumberRows{
    {named,
     {SignUp::signUpVisualState},
     {{part<&P::signUpDirectLine>, kept, on},
      {part<&P::signUpCheckNumber>, kept, on},
      {part<&P::signUpCheckCountry>, kept, on},
      {part<&P::signUpCheckExt>, notChosen, notChosen},
      {part<&P::signUpCheckExtLabel>, notChosen},
      {part<&P::signUpCheckButton>, on, allowed},
      {part<&P::signUpCheckShowLoginButton>, on},
      {part<&P::signUpCheckTryAgainButton>, off},
      {part<&P::signUpCheckSignInButton>, off},
      {part<&P::signUpOr>, off}}},
    {named,
     {SignUp::signUpCheckingNumberVisualState},
     joined(kCheckNumberFieldsOff,
            {{part<&P::signUpCheckButton>, on, off}, {part<&P::signUpCheckShowLoginButton>, off}})},
    {named,
     {SignUp::signUpUserExistsVisualState},
     joined(kCheckNumberFieldsOff, {{part<&P::signUpCheckButton>, off, off},
                                    {part<&P::signUpCheckShowLoginButton>, off},
                                    {part<&P::signUpCheckTryAgainButton>, on},
                                    {part<&P::signUpCheckSignInButton>, on},
                                    {part<&P::signUpOr>, on}})},
};

// The sign-up page: the person's details, then Sign Up.
std::vector<ControlRule> signUpControls(Is editable) {
    // With editable on, the six fields are enabled and Sign Up follows allowed; with off, all
    // seven controls are disabled, the button included.
    return {{part<&P::signUpEmail>, kept, editable},
            {part<&P::signUpRepeatEmail>, kept, editable},
            {part<&P::signUpPassword>, kept, editable},
            {part<&P::signUpRepeatPassword>, kept, editable},
            {part<&P::signUpFirstName>, kept, editable},
            {part<&P::signUpLastName>, kept, editable},
            {part<&P::signUpButton>, kept, editable == on ? allowed : off}};
}

// The details state writes the formatted phone number (the figure) into signUpNumber, and while
// signing up every control is locked; any other state changes nothing.
const std::vector<StateRow> kSignUpRows{
    {named,
     {SignUp::signUpDetailsVisualState},
     signUpControls(on),
     {{&P::signUpNumber, Fill::figure}}},
    {named, {SignUp::signingUpDetailsVisualState}, signUpControls(off)},
};

// The confirmation page: the call that brings the code, then the code.
const std::vector<StateRow> kConfirmationRows{
    {named,
     {SignUp::signUpConfirmationVisualState},
     {{part<&P::confirmCodeLabel>, off},
      {part<&P::confirmCodeTextField>, off, off},
      {part<&P::confirmRequestButton>, on, allowed},
      {part<&P::confirmButton>, off},
      {part<&P::confirmationTryCallingAgainButton>, off}},
     {{&P::confirmationInfoMessage, Fill::wordsWithFigure, "msg.connect.confirmation.readytocall",
       "We are ready to call you at %@ to give your confirmation code."}}},
    {named,
     {SignUp::signUpConfirmationDialingVisualState},
     {{part<&P::confirmRequestButton>, off}},
     {{&P::confirmationInfoMessage, Fill::words, "msg.connect.confirmation.confirmationRequested",
       "Dialing..."}}},
    {named,
     {SignUp::signUpConfirmationWaitingVisualState},
     {{part<&P::confirmCodeLabel>, on},
      {part<&P::confirmCodeTextField>, on, on},
      {part<&P::confirmRequestButton>, off},
      {part<&P::confirmButton>, on, allowed},
      {part<&P::confirmationTryCallingAgainButton>, on}},
     {{&P::confirmationInfoMessage, Fill::words, "msg.connect.confirmation.enternumber",
       "Enter your confirmation code in the field below and then click Continue to start using "
       "Corvane"}}},
    {otherwise,
     {},
     {{part<&P::confirmCodeTextField>, kept, off},
      {part<&P::confirmRequestButton>, off},
      {part<&P::confirmButton>, kept, off}}},
};

// The sign-in page: by e-mail address, or by phone number and extension (the choice).
const std::vector<StateRow> kSignInRows{
    {always, {}, {{part<&P::validateEmailButton>, off}}},
    {named,
     {SignIn::signingInVisualState},
     {{part<&P::signInMethod>, kept, off},
      {part<&P::signInUserName>, kept, off},
      {part<&P::signInPassword>, kept, off},
      {part<&P::signInPhone>, kept, off},
      {part<&P::signInExt>, kept, off},
      {part<&P::signInPassword2>, kept, off},
      {part<&P::signInWithButton>, kept, off},
      {part<&P::signInProgressView>, on}}},
    {otherwise,
     {},
     {{part<&P::signInMethod>, kept, on},
      {part<&P::signInProgressView>, off},
      {part<&P::signInWithEmailPhone>, notChosen},
      {part<&P::signInWithPhoneExt>, chosen},
      {part<&P::signInPhone>, kept, chosen},
      {part<&P::signInExt>, kept, chosen},
      {part<&P::signInPassword2>, kept, chosen},
      {part<&P::signInUserName>, kept, notChosen},
      {part<&P::signInPassword>, kept, notChosen},
      {part<&P::signInWithButton>, kept, allowed}}},
};

// The recovery page: by e-mail address, or by phone number (the choice: a direct line) when
// the mail cannot be sent, under a title that says so. The figure is the address typed.
const std::vector<ControlRule> kRecoverReady{{part<&P::recoverButton>, on, allowed},
                                             {part<&P::recoverCancelButton>, on},
                                             {part<&P::recoverResetViaPhone>, off},
                                             {part<&P::recoverTryAnotherEmailButton>, off}};
// Cleared whenever a recovery entry page opens, so the reset page keeps no code or new password
// from an earlier reset.
const std::vector<TextRule> kResetCleared{{&P::resetPassword, Fill::cleared},
                                          {&P::resetRepeatPassword, Fill::cleared},
                                          {&P::resetCode, Fill::cleared}};

// The always row restores the usual title on every call; because it runs before the named rows,
// the failure state's title replaces it. The sent state has a named row with no rules: it matches,
// which keeps the otherwise row from disabling the fields, and so leaves the page as the previous
// state set it. Phone recovery shows the extension only for a number that is not a direct line.
const std::vector<StateRow> kRecoverRows{
    {always,
     {},
     {},
     {{&P::recoverTitle, Fill::words, "msg.connect.recoverPassword.title",
       "Uh Oh! Can't remember your password?"}}},
    {named,
     {Recovery::emailPasswordRecoverVisualState},
     joined(kRecoverReady, {{part<&P::recoverEmailLabel>, on},
                            {part<&P::recoverEmail>, on, on},
                            {part<&P::recoverDirectLine>, off},
                            {part<&P::recoverNumberLabel>, off},
                            {part<&P::recoverNumber>, off, off},
                            {part<&P::recoverExtLabel>, off},
                            {part<&P::recoverExt>, off, off}}),
     joined(kResetCleared,
            {{&P::recoverInfo, Fill::words, "msg.connect.recoverPassword.recoverbyemail",
              "To recover your password, enter your email address"}})},
    {named,
     {Recovery::emailPasswordRecoveringVisualState},
     {{part<&P::recoverEmail>, kept, off}, {part<&P::recoverButton>, kept, off}}},
    {named, {Recovery::emailPasswordRecoverSentVisualState}, {}},
    {named,
     {Recovery::emailPasswordRecoverFailVisualState},
     {{part<&P::recoverEmailLabel>, off},
      {part<&P::recoverEmail>, off},
      {part<&P::recoverButton>, off},
      {part<&P::recoverCancelButton>, off},
      {part<&P::recoverResetViaPhone>, on},
      {part<&P::recoverTryAnotherEmailButton>, on}},
     {{&P::recoverTitle, Fill::words, "msg.connect.recoverPassword.recoverfailed.title",
       "Sorry, could not recover your password"},
      {&P::recoverInfo, Fill::wordsWithFigure, "msg.connect.recoverPassword.recoverfailed",
       "The password recovery email could not be sent to %@. Try another email address, or "
       "reset your password via phone call."}}},
    {named,
     {Recovery::passwordRecoverVisualState},
     joined(kRecoverReady, {{part<&P::recoverEmailLabel>, off},
                            {part<&P::recoverEmail>, off, off},
                            {part<&P::recoverDirectLine>, on},
                            {part<&P::recoverNumberLabel>, on},
                            {part<&P::recoverNumber>, on, on},
                            {part<&P::recoverExtLabel>, notChosen},
                            {part<&P::recoverExt>, notChosen, notChosen}}),
     joined(kResetCleared,
            {{&P::recoverInfo, Fill::words, "msg.connect.recoverPassword.recoverbyphone",
              "To recover your password, enter your phone number."}})},
    {otherwise,
     {},
     {{part<&P::recoverEmail>, kept, off},
      {part<&P::recoverNumber>, kept, off},
      {part<&P::recoverExt>, kept, off}}},
};

// The reset page: the new password and the call that brings the code, then the code.
std::vector<ControlRule> resetControls(bool ready) {
    // True is the entry state, where the passwords are editable and Call Me Now follows allowed;
    // false is the dialing state, where the same controls stay shown but are disabled.
    return {{part<&P::resetCodeLabel>, off},
            {part<&P::resetCode>, off},
            {part<&P::resetPassword>, on, ready ? on : off},
            {part<&P::resetRepeatPassword>, on, ready ? on : off},
            {part<&P::resetPasswordLabel>, on},
            {part<&P::resetRepeatPasswordLabel>, on},
            {part<&P::resetButton>, off},
            {part<&P::resetCallMeNowButton>, on, ready ? allowed : off},
            {part<&P::resetTryCallingAgainButton>, off}};
}

// The figure is the formatted phone number the call goes to.
constexpr TextRule kResetInfo{&P::resetInfoMessage, Fill::wordsWithFigure,
                              "msg.connect.resetpassword.info",
                              "We are ready to call you at %@ with your password reset code. "
                              "Specify your new password and click Call Me Now."};

// The always row hides the progress view on every call, and only the resetting state shows it
// again. There is no otherwise row, so an unlisted state leaves the controls as they were.
const std::vector<StateRow> kResetRows{
    {always, {}, {{part<&P::resetProgressView>, off}}},
    {named, {Recovery::passwordResetVisualState}, resetControls(true), {kResetInfo}},
    {named, {Recovery::passwordResetDialingVisualState}, resetControls(false), {kResetInfo}},
    {named,
     {Recovery::passwordResetWaitingVisualState},
     {{part<&P::resetCodeLabel>, on},
      {part<&P::resetCode>, on, on},
      {part<&P::resetPassword>, off},
      {part<&P::resetRepeatPassword>, off},
      {part<&P::resetPasswordLabel>, off},
      {part<&P::resetRepeatPasswordLabel>, off},
      {part<&P::resetButton>, on, allowed},
      {part<&P::resetCallMeNowButton>, off},
      {part<&P::resetTryCallingAgainButton>, on}},
     {{&P::resetInfoMessage, Fill::words, "msg.connect.resetpassword.final",
       "Final step. Enter your password reset code then click Continue."}}},
    {named,
     {Recovery::passwordResettingVisualState},
     {{part<&P::resetCode>, kept, off},
      {part<&P::resetButton>, kept, off},
      {part<&P::resetTryCallingAgainButton>, off},
      {part<&P::resetProgressView>, on}}},
};

} // namespace

void ConnectServiceWindowController::configureCheckNumber() {
    if (!connectSignUpModel)
        return;
    auto& p = *_parts;
    const auto& m = *connectSignUpModel;
    const std::string state = m.getVisualStateName();
    const bool direct = m.isPhoneNumberDirectLine();
    // Facts are {direct line, whether the number may be checked}; the page has no figure.
    applyRows(p, kCheckNumberRows, state, {direct, m.canCheckNumberAvailability()});
    // The line-type matrix is set only in the entry state: tag 1 for a direct line, tag 2
    // otherwise.
    if (state == SignUp::signUpVisualState)
        p.signUpDirectLine->selectCellWithTag(direct ? 1 : 2);
    p.signUpCheckMessage->setStringValue(statusText(m, kCheckNumberTexts));
}

void ConnectServiceWindowController::configureSignUp() {
    if (!connectSignUpModel)
        return;
    auto& p = *_parts;
    const auto& m = *connectSignUpModel;
    // The sign-up page has no choice; its figure is the formatted phone number.
    applyRows(p, kSignUpRows, m.getVisualStateName(),
              {false, m.canSignUp(), m.phoneNumberFormatted()});
    p.signUpMessage->setStringValue(statusText(m, kSignUpTexts));
}

void ConnectServiceWindowController::configureConfirmatoin() {
    if (!connectSignUpModel)
        return;
    auto& p = *_parts;
    const auto& m = *connectSignUpModel;
    const std::string state = m.getVisualStateName();
    // The state's button: Call Me while no call is being placed, Continue once the code may go.
    const bool allowed = state == SignUp::signUpConfirmationWaitingVisualState
                             ? m.canConfirmSignUp()
                             : m.statusMessage() != SignUp::connectSignUpConfirmationRequesting;
    applyRows(p, kConfirmationRows, state, {false, allowed, m.phoneNumberFormatted()});
    // The request error is also logged with both numbers, because its row in the table fills in no
    // values.
    if (m.statusMessage() == SignUp::connectSignUpConfirmationRequestOtherError)
        platform::Logf("confirmation error %i, %i", m.lastErrorId(), m.lastErrorCode());
    p.confirmationMessage->setStringValue(statusText(m, kConfirmationTexts));
}

void ConnectServiceWindowController::configureSignIn() {
    if (!connectSignInModel)
        return;
    auto& p = *_parts;
    const auto& m = *connectSignInModel;
    // Chosen means signing in by phone number with extension.
    const bool signingIn = m.getVisualStateName() == SignIn::signingInVisualState;
    const bool phone = m.isPhoneNumberWithExtension();
    applyRows(p, kSignInRows, m.getVisualStateName(), {phone, m.canSignIn()});
    // The spinner runs only while signing in; every other state also resets the method matrix from
    // the model.
    if (signingIn) {
        p.signInProgress->startAnimation(nullptr);
    } else {
        p.signInProgress->stopAnimation(nullptr);
        p.signInMethod->selectCellWithTag(phone ? 2 : 1);
    }
    // These run after the rows, so they override them: a cancelled sign-in disables the button
    // whatever canSignIn said, and an unvalidated e-mail shows the button the always row had just
    // hidden.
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
    const bool direct = m.isPhoneNumberDirectLine();
    // The figure is the trimmed text of the e-mail field, not the model's address, so the failure
    // message names what was typed.
    applyRows(p, kRecoverRows, state,
              {direct, m.canRecoverPassword(), trimmed(p.recoverEmail.get())});
    // As on the check-number page, the line-type matrix is set only in the phone-recovery entry
    // state, with tag 1 for a direct line.
    if (state == Recovery::passwordRecoverVisualState)
        p.recoverDirectLine->selectCellWithTag(direct ? 1 : 2);
    p.recoverMessage->setStringValue(statusText(m, kRecoverTexts));
}

void ConnectServiceWindowController::configureReset() {
    if (!connectPasswordRecoveryModel)
        return;
    auto& p = *_parts;
    const auto& m = *connectPasswordRecoveryModel;
    const std::string state = m.getVisualStateName();
    // The state's button: Call Me Now once both passwords are typed, Continue once the code may go.
    const bool allowed = state == Recovery::passwordResetWaitingVisualState
                             ? m.canResetPassword()
                             : m.canCallWithCode() && !p.resetPassword->stringValue().empty() &&
                                   !p.resetRepeatPassword->stringValue().empty();
    // The spinner is stopped first and started again only in the resetting state, so any other
    // state leaves it stopped. Outside the waiting state, allowed reads the two password fields as
    // they are when this runs.
    p.resetInProgress->stopAnimation(nullptr);
    applyRows(p, kResetRows, state, {false, allowed, m.phoneNumberFormatted()});
    if (state == Recovery::passwordResettingVisualState)
        p.resetInProgress->startAnimation(nullptr);
    p.resetMessage->setStringValue(statusText(m, kResetTexts));
}
