/*
 * Builds every page of the hosted-service window in code: fixed 440 by 420 pages whose y axis
 * grows upward, so rows are counted down from the title and buttons sit near y 16. File-local
 * helpers make a styled label, field, push button, link, radio pair or spinner, add it to a page
 * and return it so it can be stored in Parts. Builder::build runs the page builders in a fixed
 * order, and each control is given the controller as target and a named action. Some pages stack
 * two buttons or two groups in one place, so the visibility of each page's controls must be
 * settled after it is built. The friend tables read the controller's find-friends model through
 * FriendListSource at every query, so they show nothing while that model is null.
 */
#include "app/base/Hub.h"
#include "app/base/SecureTextField.h"
#include "app/hosted/ConnectServiceWindowParts.h"
#include "platform/graphics/Font.h"
#include "platform/kit/Button.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TableView.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "support/BrandText.h"
#include "support/ButtonExtensions.h"
#include "support/Localization.h"
#include "widgets/QXButton.h"
#include "widgets/QXButtonCell.h"
#include "widgets/QXContentView.h"
#include "widgets/QXScalableButton.h"
#include "widgets/QXTextFieldNoCopyPaste.h"

using platform::Rect;

namespace {

// Every page is exactly this size; coordinates run from the bottom-left corner, so a larger y is
// higher on the page.
constexpr double kWidth = 440, kHeight = 420;
// Rows of label and field, from the top.
constexpr double kLabelX = 20, kFieldX = 170, kFieldWidth = 250, kRow = 34;

// Row 0 starts 130 points below the top edge and each row is 34 lower: row 0 gives 290, row 1
// gives 256, row 4 gives 154, and row -1 gives 324, one row above row 0.
double rowY(int row) {
    return kHeight - 130 - row * kRow;
}

// Setting the same minimum and maximum size fixes the page at 440 by 420.
std::shared_ptr<QXContentView> makePage() {
    auto page = platform::make<QXContentView>(Rect(0, 0, kWidth, kHeight));
    page->setMinimumSize({kWidth, kHeight});
    page->setMaximumSize({kWidth, kHeight});
    return page;
}

// Makes a wrapping, non-editable label in white, adds it to the page and returns it so its text
// can be changed later; the font size defaults to 12.
std::shared_ptr<platform::TextField> label(platform::View& page, const Rect& frame,
                                           std::string text, double size = 12) {
    auto field = platform::TextField::labelWithString(std::move(text), frame,
                                                      platform::Font::systemFontOfSize(size));
    field->setTextColor(platform::Color::whiteColor()); // on the skin's dark gradient
    field->cell()->setWraps(true);
    page.addSubview(field);
    return field;
}

// A title line at the top of the page and a message line above the buttons.
std::shared_ptr<platform::TextField> title(platform::View& page, std::string text) {
    // The title is 26 points high at y 370, so it spans 370 to 396 near the top edge.
    return label(page, Rect(20, kHeight - 50, kWidth - 40, 26), std::move(text), 15);
}
// The info block spans y 316 to 366, between the title at 370 and the top of a row-0 field at 314,
// and starts empty.
std::shared_ptr<platform::TextField> info(platform::View& page) {
    return label(page, Rect(20, kHeight - 104, kWidth - 40, 50), "");
}
// The message line spans y 58 to 94, just above the bottom buttons, which span 16 to 46; it starts
// empty.
std::shared_ptr<platform::TextField> message(platform::View& page) {
    return label(page, Rect(20, 58, kWidth - 40, 36), "");
}

// F selects the field class, such as a secure or no-copy-paste field, but the result is returned
// as a plain TextField pointer. By default the field spans x 170 to 420, which leaves 20 points at
// the right edge.
template <class F = platform::TextField>
std::shared_ptr<platform::TextField> field(platform::View& page, int row, double x = kFieldX,
                                           double width = kFieldWidth) {
    auto made = std::make_shared<F>(Rect(x, rowY(row), width, 24));
    made->setEditable(true);
    made->setSelectable(true);
    made->setBezeled(true);
    made->setDrawsBackground(true);
    page.addSubview(made);
    return made;
}

// The label is 142 wide (170 - 20 - 8), which leaves 8 points before the field. It sits 2 points
// higher than the field, so a 20-high label lines up with a 24-high field.
std::shared_ptr<platform::TextField> rowLabel(platform::View& page, int row, std::string text) {
    return label(page, Rect(kLabelX, rowY(row) + 2, kFieldX - kLabelX - 8, 20), std::move(text));
}

// The action is a named selector string that is sent to target. The target is not owned, and the
// title is drawn in black.
std::shared_ptr<QXScalableButton> button(platform::View& page, const Rect& frame, std::string text,
                                         std::string action, platform::ActionTarget* target) {
    auto made = std::make_shared<QXScalableButton>(frame);
    made->setTitle(std::move(text));
    made->setAction(std::move(action));
    made->setTarget(target);
    OrvantaExtensions::setTextColor(*made, platform::Color::blackColor());
    page.addSubview(made);
    return made;
}
// The two buttons at the bottom right: the first on the right.
Rect rightButton(int index) {
    // Index 0 gives x 310 and index 1 gives x 192; with a width of 110, this leaves an 8-point gap
    // between the two buttons.
    return Rect(kWidth - 130 - index * 118, 16, 110, 30);
}

// Links read on the window's skin: the brand's "VideoWindow" "LinkColor", else a light blue
// that reads on a dark gradient.
platform::Color linkColor() {
    // The brand is consulted only when the hub exists; if the key has no string value, the fixed
    // light blue below is used.
    if (hub::exists())
        if (const std::string* text = hub::brand()["VideoWindow"]["LinkColor"].string())
            return colorWithRGBAfromString(text);
    return platform::Color(0.55, 0.78, 1.0, 1.0);
}

std::shared_ptr<QXButton> link(platform::View& page, const Rect& frame, std::string text,
                               std::string action, platform::ActionTarget* target) {
    auto made = std::make_shared<QXButton>(frame);
    made->setButtonType(QXButtonTypeHyperlink);
    // The link colour is applied only when the button has a QXButtonCell.
    if (QXButtonCell* cell = made->qxCell())
        cell->setHyperlinkColor(linkColor());
    made->setTitle(std::move(text));
    made->setAction(std::move(action));
    made->setTarget(target);
    page.addSubview(made);
    return made;
}

// The matrix is 42 high and its top edge matches the top of the given frame. For rowY(2) = 222
// with a height of 24, it spans y 204 to 246, so it reaches into the row below.
std::shared_ptr<platform::Matrix> matrix(platform::View& page, const Rect& frame,
                                         const std::string& first, const std::string& second,
                                         platform::ActionTarget* target) {
    // Two rows of radio buttons from the top of the row given; the next row stays free.
    auto made = std::make_shared<platform::Matrix>(
        Rect(frame.minX(), frame.minY() + frame.height() - 42, frame.width(), 42));
    // Tags 1 and 2 identify the first and second choice.
    made->addRadioButton(first, 1);
    made->addRadioButton(second, 2);
    for (const auto& radio : made->buttons())
        OrvantaExtensions::setTextColor(*radio, platform::Color::whiteColor()); // on the dark skin
    // Every radio matrix sends the same action, so the controller has to tell from the sender
    // which matrix changed.
    made->setAction("switchBetween:");
    made->setTarget(target);
    page.addSubview(made);
    return made;
}

// The spinner sits at the left of its group, from x 0 to 20; callers put the text label at x 26,
// just to its right.
std::shared_ptr<platform::ProgressIndicator> spinner(platform::View& group) {
    auto made = std::make_shared<platform::ProgressIndicator>(Rect(0, 2, 20, 20));
    made->setStyle(platform::ProgressIndicatorStyle::Spinning);
    made->setIndeterminate(true);
    group.addSubview(made);
    return made;
}

} // namespace

// The window's definition: its pages and their controls, with the controller as owner.
struct ConnectServiceWindowController::Builder {
    // Dereferences c._parts, so _parts must already hold a Parts before this runs. The friend
    // pages are built last, by the controller itself.
    static void build(ConnectServiceWindowController& c) {
        auto& p = *c._parts;
        buildCheckNumber(p, c);
        buildSignUp(p, c);
        buildSignIn(p, c);
        buildConfirmation(p, c);
        buildRecover(p, c);
        buildReset(p, c);
        c.buildFriendPages();
    }

    // The page where sign-up starts, with a country, a phone number, a direct-line or extension
    // choice and an extension field.
    static void buildCheckNumber(Parts& p, ConnectServiceWindowController& c) {
        p.checkNumberView = makePage();
        auto& v = *p.checkNumberView;
        title(v, QXLS("msg.connect.signup.title", "Sign up for Corvane"));
        // Uses the same frame as info(), but is created with its text already set.
        p.signupCheckInfoMessage =
            label(v, Rect(20, kHeight - 104, kWidth - 40, 50),
                  QXLS("msg.connect.signup.checkInfo",
                       "Enter the phone number you want to use with Corvane."));
        rowLabel(v, 0, QXLS("msg.connect.signup.country", "Country:"));
        p.signUpCheckCountry = std::make_shared<platform::PopUpButton>(
            Rect(kFieldX, rowY(0), kFieldWidth, 24));
        // Changing the country sends signupCountryChanged: to the controller.
        p.signUpCheckCountry->setTarget(&c);
        p.signUpCheckCountry->setAction("signupCountryChanged:");
        v.addSubview(p.signUpCheckCountry);
        rowLabel(v, 1, QXLS("msg.connect.signup.number", "Phone number:"));
        p.signUpCheckNumber = field(v, 1);
        p.signUpDirectLine =
            matrix(v, Rect(kFieldX, rowY(2), kFieldWidth, 24),
                   QXLS("msg.connect.signup.directLine", "Direct line"),
                   QXLS("msg.connect.signup.withExtension", "With extension"), &c);
        // The extension goes on row 4 because the radio matrix at row 2 reaches down into row 3.
        p.signUpCheckExtLabel = rowLabel(v, 4, QXLS("msg.connect.signup.extension", "Extension:"));
        p.signUpCheckExt = field(v, 4, kFieldX, 100);
        p.signUpCheckMessage = message(v);
        // The sign-in link spans x 20 to 220, which covers the "Try again / or / sign in" links
        // below, so only one of these two sets should be visible at a time.
        p.signUpCheckShowLoginButton =
            link(v, Rect(20, 20, 200, 22),
                 QXLS("msg.connect.signup.showLogin", "Already signed up? Sign in"), "showSignin:",
                 &c);
        p.signUpCheckTryAgainButton = link(v, Rect(20, 20, 90, 22),
                                           QXLS("msg.connect.signup.tryAgain", "Try again"),
                                           "cancelSignUp:", &c);
        p.signUpOr = label(v, Rect(112, 22, 24, 20), QXLS("msg.connect.signup.or", "or"));
        p.signUpCheckSignInButton = link(v, Rect(138, 20, 90, 22),
                                         QXLS("msg.connect.signup.signIn", "sign in"),
                                         "showSignin:", &c);
        p.signUpCheckButton = button(v, rightButton(0), QXLS("msg.connect.signup.check", "Continue"),
                                     "checkNumber:", &c);
        // Pressing Return triggers Continue.
        p.signUpCheckButton->setKeyEquivalent("\r");
    }

    static void buildSignUp(Parts& p, ConnectServiceWindowController& c) {
        p.registrationView = makePage();
        auto& v = *p.registrationView;
        title(v, QXLS("msg.connect.signup.detailsTitle", "Your Corvane account"));
        // Row -1 (y 324) sits above the six input rows. The number is shown as an empty label that
        // is filled in later and cannot be edited here.
        rowLabel(v, -1, QXLS("msg.connect.signup.number", "Phone number:"));
        p.signUpNumber = label(v, Rect(kFieldX, rowY(-1) + 2, kFieldWidth, 20), "");
        // Each entry pairs a label text with the Parts member that receives the field, so the loop
        // can place them on rows 0 to 5 in this order.
        const std::pair<std::string, std::shared_ptr<platform::TextField>*> rows[] = {
            {QXLS("msg.connect.signup.email", "E-mail:"), &p.signUpEmail},
            {QXLS("msg.connect.signup.repeatEmail", "Repeat e-mail:"), &p.signUpRepeatEmail},
            {QXLS("msg.connect.signup.password", "Password:"), &p.signUpPassword},
            {QXLS("msg.connect.signup.repeatPassword", "Repeat password:"), &p.signUpRepeatPassword},
            {QXLS("msg.connect.signup.firstName", "First name:"), &p.signUpFirstName},
            {QXLS("msg.connect.signup.lastName", "Last name:"), &p.signUpLastName},
        };
        int row = 0;
        for (const auto& [text, slot] : rows) {
            rowLabel(v, row, text);
            // The field class is chosen by which member is being filled: the repeated e-mail
            // cannot be pasted into, both passwords are secure, and the rest are plain fields.
            if (slot == &p.signUpRepeatEmail)
                *slot = field<QXTextFieldNoCopyPaste>(v, row);
            else if (slot == &p.signUpPassword || slot == &p.signUpRepeatPassword)
                *slot = field<SecureTextField>(v, row);
            else
                *slot = field(v, row);
            ++row;
        }
        // Row 5 sits at y 120, and this message line spans 50 to 80 below it.
        p.signUpMessage = label(v, Rect(20, 50, kWidth - 40, 30), "");
        p.signUpButton = button(v, rightButton(0), QXLS("msg.connect.signup.signUp", "Sign Up"),
                                "signup:", &c);
        p.signUpButton->setKeyEquivalent("\r");
        p.signUpCancelButton = button(v, rightButton(1),
                                      QXLS("msg.opt.dialog.button.cancel", "Cancel"),
                                      "cancelSignUp:", &c);

        // The success page's second button, Find Contacts, is not kept in Parts; only its action
        // links it to the controller.
        p.registrationSuccessfulView = makePage();
        auto& done = *p.registrationSuccessfulView;
        title(done, QXLS("msg.connect.signup.successTitle", "Welcome to Corvane"));
        label(done, Rect(20, kHeight - 130, kWidth - 40, 60),
              QXLS("msg.connect.signup.success",
                   "Your phone number is confirmed and your account is ready. Sign in to start "
                   "using Corvane."));
        p.signupDoneButton = button(done, rightButton(0),
                                    QXLS("msg.connect.signup.done", "Sign In"), "showSignin:", &c);
        button(done, rightButton(1), QXLS("msg.connect.signup.findFriends", "Find Contacts"),
               "showFindFriends:", &c);
        p.signupDoneButton->setKeyEquivalent("\r");
    }

    static void buildSignIn(Parts& p, ConnectServiceWindowController& c) {
        p.signInWithView = makePage();
        auto& v = *p.signInWithView;
        title(v, QXLS("msg.connect.signin.title", "Sign in to Corvane"));
        // The sign-in method radios start at row 0 and span y 272 to 314.
        p.signInMethod = matrix(v, Rect(kFieldX, rowY(0), kFieldWidth, 24),
                                QXLS("msg.connect.signin.byEmail", "E-mail"),
                                QXLS("msg.connect.signin.byPhone", "Phone and extension"), &c);
        // Two groups in the same place: e-mail and password, or phone, extension and password.
        const Rect groupFrame(0, rowY(4) - 4, kWidth, 2 * kRow + 30);
        // Both groups get the same frame and overlap, so only one of them should be unhidden at a
        // time.
        p.signInWithEmailPhone = std::make_shared<platform::View>(groupFrame);
        p.signInWithPhoneExt = std::make_shared<platform::View>(groupFrame);
        const double top = groupFrame.height() - 28;
        {
            auto& g = *p.signInWithEmailPhone;
            label(g, Rect(kLabelX, top + 2, 140, 20), QXLS("msg.connect.signin.email", "E-mail:"));
            // These fields use group-relative frames, so they are built directly instead of
            // through field(); the loop further down gives them the same editable look.
            p.signInUserName = std::make_shared<platform::TextField>(Rect(kFieldX, top, kFieldWidth, 24));
            label(g, Rect(kLabelX, top - kRow + 2, 140, 20),
                  QXLS("msg.connect.signin.password", "Password:"));
            p.signInPassword = std::make_shared<SecureTextField>(Rect(kFieldX, top - kRow, kFieldWidth, 24));
            g.addSubview(p.signInUserName);
            g.addSubview(p.signInPassword);
        }
        {
            auto& g = *p.signInWithPhoneExt;
            label(g, Rect(kLabelX, top + 2, 140, 20), QXLS("msg.connect.signin.phone", "Phone:"));
            p.signInPhone = std::make_shared<platform::TextField>(Rect(kFieldX, top, 150, 24));
            p.signInExt = std::make_shared<platform::TextField>(Rect(kFieldX + 160, top, 90, 24));
            label(g, Rect(kLabelX, top - kRow + 2, 140, 20),
                  QXLS("msg.connect.signin.password", "Password:"));
            p.signInPassword2 = std::make_shared<SecureTextField>(Rect(kFieldX, top - kRow, kFieldWidth, 24));
            g.addSubview(p.signInPhone);
            g.addSubview(p.signInExt);
            g.addSubview(p.signInPassword2);
        }
        // Repeats field()'s settings for the five group fields; every one of them must already
        // exist when this loop runs.
        for (auto* f : {p.signInUserName.get(), p.signInPassword.get(), p.signInPhone.get(),
                        p.signInExt.get(), p.signInPassword2.get()}) {
            f->setEditable(true);
            f->setSelectable(true);
            f->setBezeled(true);
            f->setDrawsBackground(true);
        }
        v.addSubview(p.signInWithEmailPhone);
        v.addSubview(p.signInWithPhoneExt);
        p.signInMessage = message(v);
        // The two links share row y 120, and the validation link sits just below at 96, above the
        // message line that ends at 94.
        p.forgotPasswordButton = link(v, Rect(20, 120, 180, 22),
                                      QXLS("msg.connect.signin.forgot", "Forgot your password?"),
                                      "showForgotPassword:", &c);
        p.noAccountButton = link(v, Rect(210, 120, 200, 22),
                                 QXLS("msg.connect.signin.noAccount", "No account yet? Sign up"),
                                 "showSignUp:", &c);
        p.validateEmailButton = link(v, Rect(20, 96, 220, 22),
                                     QXLS("msg.connect.signin.validateNow",
                                          "Send the validation e-mail again"),
                                     "validateEmailNow:", &c);
        // The "Signing in..." indicator sits at the bottom left, clear of the right-hand buttons.
        p.signInProgressView = std::make_shared<platform::View>(Rect(20, 18, 160, 24));
        p.signInProgress = spinner(*p.signInProgressView);
        label(*p.signInProgressView, Rect(26, 2, 130, 20),
              QXLS("msg.connect.signin.signingIn", "Signing in..."));
        v.addSubview(p.signInProgressView);
        p.signInWithButton = button(v, rightButton(0), QXLS("msg.connect.signin.signIn", "Sign In"),
                                    "signin:", &c);
        p.signInWithButton->setKeyEquivalent("\r");
    }

    static void buildConfirmation(Parts& p, ConnectServiceWindowController& c) {
        p.confirmView = makePage();
        auto& v = *p.confirmView;
        title(v, QXLS("msg.connect.confirmation.title", "Confirm your phone number"));
        p.confirmationInfoMessage = info(v);
        p.confirmCodeLabel = rowLabel(v, 1, QXLS("msg.connect.confirmation.code", "Confirmation code:"));
        // The code field is 120 wide on row 1 (y 256), and the "Call me again" link sits on row 2
        // (y 222).
        p.confirmCodeTextField = field(v, 1, kFieldX, 120);
        // This link and confirmRequestButton send the same action, requestConfirmationCode:.
        p.confirmationTryCallingAgainButton =
            link(v, Rect(kFieldX, rowY(2), 200, 22),
                 QXLS("msg.connect.confirmation.tryAgain", "Call me again"),
                 "requestConfirmationCode:", &c);
        p.confirmationMessage = message(v);
        // confirmRequestButton and confirmButton are both placed at rightButton(0), and Return is
        // bound only to confirmButton.
        p.confirmRequestButton = button(v, rightButton(0),
                                        QXLS("msg.connect.confirmation.callMe", "Call Me Now"),
                                        "requestConfirmationCode:", &c);
        p.confirmButton = button(v, rightButton(0),
                                 QXLS("msg.connect.confirmation.continue", "Continue"), "confirm:",
                                 &c);
        p.confirmButton->setKeyEquivalent("\r");
        p.confirmationCancelButton = button(v, rightButton(1),
                                            QXLS("msg.opt.dialog.button.cancel", "Cancel"),
                                            "cancelSignUp:", &c);
    }

    static void buildRecover(Parts& p, ConnectServiceWindowController& c) {
        p.passwordRecoverView = makePage();
        auto& v = *p.passwordRecoverView;
        // The title starts empty and is filled in at run time.
        p.recoverTitle = title(v, "");
        p.recoverInfo = info(v);
        p.recoverEmailLabel = rowLabel(v, 0, QXLS("msg.connect.recoverPassword.email", "E-mail:"));
        p.recoverEmail = field(v, 0);
        // The radios start at row 1 (y 256) and span y 238 to 280, so the phone number goes on row
        // 3 and the extension on row 4.
        p.recoverDirectLine =
            matrix(v, Rect(kFieldX, rowY(1), kFieldWidth, 24),
                   QXLS("msg.connect.signup.directLine", "Direct line"),
                   QXLS("msg.connect.signup.withExtension", "With extension"), &c);
        p.recoverNumberLabel =
            rowLabel(v, 3, QXLS("msg.connect.recoverPassword.number", "Phone number:"));
        p.recoverNumber = field(v, 3);
        p.recoverExtLabel =
            rowLabel(v, 4, QXLS("msg.connect.recoverPassword.extension", "Extension:"));
        p.recoverExt = field(v, 4, kFieldX, 100);
        p.recoverMessage = message(v);
        p.recoverButton = button(v, rightButton(0),
                                 QXLS("msg.connect.recoverPassword.recover", "Recover"),
                                 "recoverPassword:", &c);
        p.recoverButton->setKeyEquivalent("\r");
        p.recoverCancelButton = button(v, rightButton(1),
                                       QXLS("msg.opt.dialog.button.cancel", "Cancel"),
                                       "cancelRecovery:", &c);
        // This button shares recoverButton's frame, and the next one shares recoverCancelButton's,
        // so each pair needs only one member visible.
        p.recoverResetViaPhone = button(v, rightButton(0),
                                        QXLS("msg.connect.recoverPassword.byPhone", "Reset by Phone"),
                                        "recoverByPhone:", &c);
        p.recoverTryAnotherEmailButton =
            button(v, rightButton(1),
                   QXLS("msg.connect.recoverPassword.anotherEmail", "Another E-mail"),
                   "recoverTryAnotherEmail:", &c);

        // The page shown after a recovery e-mail has been sent; its only button goes back to
        // sign-in.
        p.passwordRecoverEmailSentView = makePage();
        auto& sent = *p.passwordRecoverEmailSentView;
        title(sent, QXLS("msg.connect.recoverPassword.sentTitle", "Check your e-mail"));
        label(sent, Rect(20, kHeight - 130, kWidth - 40, 60),
              QXLS("msg.connect.recoverPassword.sent",
                   "We have sent you an e-mail with a link to choose a new password."));
        p.recoverEmailSentSignInButton = button(sent, rightButton(0),
                                                QXLS("msg.connect.signin.signIn", "Sign In"),
                                                "showSignin:", &c);
    }

    static void buildReset(Parts& p, ConnectServiceWindowController& c) {
        p.passwordResetView = makePage();
        auto& v = *p.passwordResetView;
        title(v, QXLS("msg.connect.resetPassword.title", "Reset your password"));
        p.resetInfoMessage = info(v);
        p.resetPasswordLabel =
            rowLabel(v, 0, QXLS("msg.connect.resetPassword.password", "New password:"));
        // Both new-password fields are secure; the reset code goes on row 2, with the call-again
        // link on row 3.
        p.resetPassword = field<SecureTextField>(v, 0);
        p.resetRepeatPasswordLabel =
            rowLabel(v, 1, QXLS("msg.connect.resetPassword.repeat", "Repeat password:"));
        p.resetRepeatPassword = field<SecureTextField>(v, 1);
        p.resetCodeLabel = rowLabel(v, 2, QXLS("msg.connect.resetPassword.code", "Reset code:"));
        p.resetCode = field(v, 2, kFieldX, 120);
        // This link and resetCallMeNowButton send the same action, callWithCode:.
        p.resetTryCallingAgainButton =
            link(v, Rect(kFieldX, rowY(3), 200, 22),
                 QXLS("msg.connect.confirmation.tryAgain", "Call me again"), "callWithCode:", &c);
        p.resetMessage = message(v);
        p.resetProgressView = std::make_shared<platform::View>(Rect(20, 18, 160, 24));
        p.resetInProgress = spinner(*p.resetProgressView);
        label(*p.resetProgressView, Rect(26, 2, 130, 20),
              QXLS("msg.connect.resetPassword.resetting", "Resetting..."));
        v.addSubview(p.resetProgressView);
        // resetCallMeNowButton and resetButton share rightButton(0), and Return is bound only to
        // resetButton.
        p.resetCallMeNowButton = button(v, rightButton(0),
                                        QXLS("msg.connect.confirmation.callMe", "Call Me Now"),
                                        "callWithCode:", &c);
        p.resetButton = button(v, rightButton(0),
                               QXLS("msg.connect.confirmation.continue", "Continue"),
                               "resetPassword:", &c);
        p.resetButton->setKeyEquivalent("\r");
        p.resetCancelButton = button(v, rightButton(1),
                                     QXLS("msg.opt.dialog.button.cancel", "Cancel"),
                                     "cancelRecovery:", &c);

        // The two buttons send different actions: passwordResetCloseSignIn: and
        // passwordResetClose:.
        p.passwordRecoverSuccessfulView = makePage();
        auto& done = *p.passwordRecoverSuccessfulView;
        title(done, QXLS("msg.connect.resetPassword.successTitle", "Password changed"));
        label(done, Rect(20, kHeight - 130, kWidth - 40, 60),
              QXLS("msg.connect.resetPassword.success",
                   "Your new password is set. Sign in with it now, or close this window."));
        p.resetSuccessfulSigninButton = button(done, rightButton(0),
                                               QXLS("msg.connect.signin.signIn", "Sign In"),
                                               "passwordResetCloseSignIn:", &c);
        p.resetSuccessfulCancelButton = button(done, rightButton(1),
                                               QXLS("msg.connect.close", "Close"),
                                               "passwordResetClose:", &c);
    }
};

// Builder is a nested type, so it can reach the controller's private _parts.
void ConnectServiceWindowController::buildParts() {
    Builder::build(*this);
}

namespace {

// A table of friends: one column of names (and their address), no header.
std::shared_ptr<platform::TableView> friendTable(platform::View& page, const Rect& frame,
                                                 platform::TableViewDataSource* source) {
    // The table goes inside a vertically scrolling, bezelled view, but only the table is returned.
    // The source pointer is passed on without being owned.
    auto scroll = std::make_shared<platform::ScrollView>(frame);
    scroll->setHasVerticalScroller(true);
    scroll->setBorderType(platform::BorderType::BezelBorder);
    // The table is 2 points narrower than the scroll view, and the column is 20 narrower, which
    // leaves room for the bezel and the scroller.
    auto table = platform::make<platform::TableView>(Rect(0, 0, frame.width() - 2, frame.height()));
    auto name = std::make_shared<platform::TableColumn>("display");
    name->setWidth(frame.width() - 20);
    name->setEditable(false);
    table->addTableColumn(name);
    // Removing the header view leaves only the rows.
    table->setHeaderView(nullptr);
    table->setRowHeight(20);
    table->setDataSource(source);
    scroll->setDocumentView(table);
    page.addSubview(scroll);
    return table;
}

// Each friend on one line: the name, then the e-mail address in brackets when there is one.
class FriendListSource : public platform::TableViewDataSource {
public:
    using List = const std::vector<std::shared_ptr<OVFriendData>>& (OVConnectFindFriendsModel::*)()
        const;
    // Keeps a reference to the controller, so the controller must outlive this source; Parts holds
    // the source inside the controller.
    FriendListSource(ConnectServiceWindowController& owner, List list)
        : owner_(owner), list_(list) {}
    long numberOfRowsInTableView(platform::TableView&) override {
        auto& model = owner_.connectFindFriendsModel;
        // The model is read on each call, so a null model gives 0 rows and the row count follows
        // any changes to the list.
        return model ? static_cast<long>(((*model).*list_)().size()) : 0;
    }
    platform::Value tableViewObjectValueForTableColumn(platform::TableView&, platform::TableColumn*,
                                                       long row) override {
        auto& model = owner_.connectFindFriendsModel;
        // A null model, a negative or out-of-range row, or a null entry each yield an empty value
        // instead of failing.
        if (!model || row < 0)
            return {};
        const auto& list = ((*model).*list_)();
        if (static_cast<std::size_t>(row) >= list.size() || !list[static_cast<std::size_t>(row)])
            return {};
        const auto& person = list[static_cast<std::size_t>(row)];
        const std::string email = person->email();
        // A person named "Ann" with the e-mail "a@b" shows as "Ann <a@b>". If the e-mail is empty
        // or equal to the name, only "Ann" is shown.
        return email.empty() || email == person->displayName()
                   ? person->displayName()
                   : person->displayName() + " <" + email + ">";
    }

private:
    // A reference, not an owner.
    ConnectServiceWindowController& owner_;
    List list_;
};

} // namespace

// The find-friends pages: the greeting, the search, the friends found, those to invite and the
// end.
void ConnectServiceWindowController::buildFriendPages() {
    auto& p = *_parts;
    // The controller is the target of every control on these pages.
    auto* c = this;
    // The sources are created before the tables, because friendTable receives their raw pointers
    // from get().
    p.addedFriendsSource =
        std::make_shared<FriendListSource>(*this, &OVConnectFindFriendsModel::addedFriends);
    p.invitableFriendsSource =
        std::make_shared<FriendListSource>(*this, &OVConnectFindFriendsModel::invitableFriends);

    p.lookForFriendsView = makePage();
    {
        auto& v = *p.lookForFriendsView;
        // The title starts empty and is filled in at run time.
        p.lookForFriendsTitle = title(v, "");
        label(v, Rect(20, kHeight - 150, kWidth - 40, 90),
              QXLS("msg.connect.lookForFriends.info",
                   "Find out which people in your address book already use Corvane: they are "
                   "added to your contacts, and you can invite the others."));
        p.lookForFriendsButton = button(v, rightButton(0),
                                        QXLS("msg.connect.lookForFriends.find", "Find Contacts"),
                                        "startlookingForFriends:", c);
        p.lookForFriendsButton->setKeyEquivalent("\r");
        // The Close button is not kept in Parts; performClose: is sent to the controller.
        button(v, rightButton(1), QXLS("msg.connect.close", "Close"), "performClose:", c);
    }

    p.lookingForFriendsView = makePage();
    {
        auto& v = *p.lookingForFriendsView;
        title(v, QXLS("msg.connect.lookingForFriends.title", "Looking for your contacts..."));
        // The spinner and its text are grouped at y 280 to 304, below the title.
        auto group = std::make_shared<platform::View>(Rect(20, kHeight - 140, kWidth - 40, 24));
        p.findFriendsProgress = spinner(*group);
        label(*group, Rect(26, 2, kWidth - 70, 20),
              QXLS("msg.connect.lookingForFriends.info",
                   "Reading your address book and asking Corvane..."));
        v.addSubview(group);
    }

    p.addedFriendsListView = makePage();
    {
        auto& v = *p.addedFriendsListView;
        p.addedFriendsTitle = title(v, "");
        // The table spans y 60 to 350, between the bottom buttons and the title at 370.
        p.addedFriendsTableView = friendTable(v, Rect(20, 60, kWidth - 40, kHeight - 130),
                                              p.addedFriendsSource.get());
        p.addedFriendsContinueButton = button(v, rightButton(0),
                                              QXLS("msg.connect.findFriends.continue", "Continue"),
                                              "addedFriendsContinue:", c);
        p.addedFriendsContinueButton->setKeyEquivalent("\r");
    }

    p.invitableFriendsListView = makePage();
    {
        auto& v = *p.invitableFriendsListView;
        p.invitableFriendsTitle = title(v, "");
        // The "invite all" checkbox sits at y 336; the table below is 266 high, spanning 60 to
        // 326, so the two do not overlap.
        p.invitableToggleSelectedButton = std::make_shared<platform::Button>(
            Rect(20, kHeight - 84, kWidth - 40, 22));
        p.invitableToggleSelectedButton->setButtonType(platform::SwitchButton);
        p.invitableToggleSelectedButton->setTitle(
            QXLS("msg.connect.findFriends.inviteAll", "Invite them all to Corvane"));
        OrvantaExtensions::setTextColor(*p.invitableToggleSelectedButton,
                                        platform::Color::whiteColor()); // on the dark skin
        p.invitableToggleSelectedButton->setTarget(c);
        p.invitableToggleSelectedButton->setAction("toggleInvitableSelect:");
        v.addSubview(p.invitableToggleSelectedButton);
        p.invitableFriendsTableView = friendTable(v, Rect(20, 60, kWidth - 40, kHeight - 154),
                                                  p.invitableFriendsSource.get());
        p.invitableFriendsContinueButton =
            button(v, rightButton(0), QXLS("msg.connect.findFriends.invite", "Invite"),
                   "invitableFriendsContinue:", c);
        p.invitableFriendsContinueButton->setKeyEquivalent("\r");
        p.invitableFriendsSkipButton = button(v, rightButton(1),
                                              QXLS("msg.connect.findFriends.skip", "Skip"),
                                              "invitableFriendsSkip:", c);
    }

    p.addedFriendsSuccessfulView = makePage();
    {
        auto& v = *p.addedFriendsSuccessfulView;
        p.findFriendFinishTitle = title(v, "");
        p.findFriendFinishMessage = label(v, Rect(20, kHeight - 160, kWidth - 40, 100), "");
        // The test-call group spans y 110 to 170, with its text at 34 inside the group and the
        // button at its bottom.
        p.testCallView = std::make_shared<platform::View>(Rect(20, 110, kWidth - 40, 60));
        label(*p.testCallView, Rect(0, 34, kWidth - 40, 22),
              QXLS("msg.connect.findFriends.testCallInfo", "Try a call to check your sound:"));
        p.testCallButton = button(*p.testCallView, Rect(0, 0, 150, 30),
                                  QXLS("msg.connect.findFriends.testCall", "Make a Test Call"),
                                  "makeTestCall:", c);
        v.addSubview(p.testCallView);
        // The share link sits at the bottom left, opposite the Done button.
        p.shareButton = link(v, Rect(20, 20, 220, 22),
                             QXLS("msg.connect.findFriends.share", "Invite friends by e-mail..."),
                             "sharePressed:", c);
        // Done sends performClose: to the controller, like the Close button on the first friends
        // page.
        p.findFriendsDoneButton = button(v, rightButton(0), QXLS("msg.connect.done", "Done"),
                                         "performClose:", c);
        p.findFriendsDoneButton->setKeyEquivalent("\r");
    }
}
