#include "app/base/SecureTextField.h"
#include "app/core/SignInTestSupport.h"
#include "app/LoopbackHTTPServer.h"
#include "app/hosted/ConnectServiceWindowParts.h"
#include "engine/HostedServiceClient.h"
#include "engine/SimulatedHostedService.h"
#include "platform/foundation/BinaryPlistBytes.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/PopUpButton.h"
#include "widgets/QXButton.h"
#include "widgets/QXButtonCell.h"
#include "widgets/QXCollectionWindow.h"
#include "widgets/QXScalableButton.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace app_test;

namespace {

platform::Value demoAccounts() {
    platform::Value casey{platform::Value::Dictionary{}};
    casey.setObject("number", "15550100100");
    casey.setObject("email", "casey@lumiq.example");
    casey.setObject("password", "corvane123");
    platform::Value drew{platform::Value::Dictionary{}};
    drew.setObject("number", "15550100200");
    drew.setObject("email", "drew@lumiq.example");
    drew.setObject("password", "corvane456");
    drew.setObject("validated", false);
    return platform::Value(platform::Value::Array{casey, drew});
}

// Alice, signed in, opens the hosted-service window; the service is a loopback server of the
// test's own, which it can stop, slow down or make talk nonsense, and whose codes it reads.
class HostedServiceWindowTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        ASSERT_TRUE(service.start());
        auto& defaults = platform::UserDefaults::standardUserDefaults();
        defaults.setObject("connectServiceAddress", service.address());
        defaults.setObject("connectServiceTimeout", 1.0);
        setFeatures({{"connectServiceEnabled", true}});
        signInToMainView();
    }
    void TearDown() override {
        ConnectServiceWindowController::releaseSharedController();
        HostedServiceClient::setTransport(nullptr);
        service.stop();
        SignInTest::TearDown();
    }

    // Opens the window as the application menu's hosted-service item does.
    ConnectServiceWindowController& open() {
        controller().connectionServiceOperation(nullptr);
        EXPECT_TRUE(waitFor([] { return ConnectServiceWindowController::sharedController(); }));
        return *ConnectServiceWindowController::sharedController();
    }
    static ConnectServiceWindowController* window() {
        return ConnectServiceWindowController::sharedController();
    }
    static const ConnectServiceWindowController::Parts& parts() { return window()->parts(); }
    static std::string page() { return window() ? window()->currentPageName() : std::string(); }
    static std::string title() { return window() ? window()->window()->title() : std::string(); }

    // The service answers on its own thread and the models' calls take the demo's time: both
    // clocks run until `done`.
    static bool waitFor(const std::function<bool()>& done, double seconds = 10) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            platform::RunLoop::main().runFor(0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        settle();
        return done();
    }
    static bool showing(const std::shared_ptr<platform::View>& view) {
        return view && !view->isHiddenOrHasHiddenAncestor();
    }
    // What a server's access log would keep holds none of the secrets typed: every request
    // went as a POST, its URL only the operation's path.
    void expectNoSecretInRequestLines(std::initializer_list<std::string> secrets) const {
        const auto lines = service.requestLines();
        EXPECT_FALSE(lines.empty());
        for (const auto& line : lines) {
            EXPECT_EQ(line.rfind("POST /", 0), 0u) << line;
            EXPECT_EQ(line.find('?'), std::string::npos) << line;
            for (const auto& secret : secrets)
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }

    SimulatedHostedService service{demoAccounts()};
};

} // namespace

// With the hosted service on, the signed-in main window keeps the product's name, which the
// window manager shows (an empty title is an unnamed window).
TEST_F(HostedServiceWindowTest, TheMainWindowKeepsItsTitle) {
    EXPECT_EQ(view(), "mainView");
    EXPECT_EQ(controller().mainWindow()->title(), "Lumiq");
}

// The window's links read on its dark skin: they take the brand's light link colour, far
// lighter than the gradient behind them (its top is 0.22 grey).
TEST_F(HostedServiceWindowTest, TheLinksReadOnTheDarkSkin) {
    open();
    const auto& p = parts();
    for (const auto& link : {p.forgotPasswordButton, p.noAccountButton, p.validateEmailButton,
                             p.signUpCheckSignInButton, p.shareButton}) {
        ASSERT_NE(link->qxCell(), nullptr);
        const platform::Color c = link->qxCell()->hyperlinkColor();
        const double luminance =
            0.2126 * c.redComponent() + 0.7152 * c.greenComponent() + 0.0722 * c.blueComponent();
        EXPECT_GT(luminance, 0.6) << link->title();
    }
}

// The main road: a new number is checked, the details taken, the service calls with a code;
// a wrong code, a second call, the right code, then sign-in with the new account.
TEST_F(HostedServiceWindowTest, ANewUserSignsUpConfirmsTheNumberAndSignsIn) {
    auto& w = open();
    ASSERT_EQ(page(), "signin");
    EXPECT_EQ(title(), "Corvane Sign In");
    click(*parts().noAccountButton);
    ASSERT_TRUE(waitFor([] { return page() == "checkNumber"; }));
    EXPECT_EQ(title(), "Corvane Sign Up");
    const auto& p = parts();
    EXPECT_EQ(p.signUpCheckCountry->itemTitles(),
              (std::vector<std::string>{"United States", "Canada"}));
    EXPECT_FALSE(showing(p.signUpCheckExt)) << "a direct line has no extension";

    typeInto(*p.signUpCheckNumber, "555 0100");
    click(*p.signUpCheckButton);
    EXPECT_EQ(p.signUpCheckMessage->stringValue(), "The phone number must be 11 digits.");
    typeInto(*p.signUpCheckNumber, "15550109999");
    click(*p.signUpCheckButton);
    EXPECT_EQ(p.signUpCheckMessage->stringValue(), "Checking number availability, please wait...");
    EXPECT_FALSE(p.signUpCheckNumber->isEnabled());
    ASSERT_TRUE(waitFor([] { return page() == "signup"; }));
    EXPECT_EQ(service.requests("/signup/check"), 1);
    EXPECT_EQ(p.signUpNumber->stringValue(), "+1 (555) 010-9999");
    EXPECT_FALSE(p.signUpButton->isEnabled()) << "nothing typed yet";

    typeInto(*p.signUpEmail, "robin@lumiq.example");
    typeInto(*p.signUpRepeatEmail, "robin@lumiq.exampel");
    typeInto(*p.signUpPassword, "nightingale");
    typeInto(*p.signUpRepeatPassword, "nightingale");
    typeInto(*p.signUpFirstName, "Robin");
    typeInto(*p.signUpLastName, "Wren");
    click(*p.signUpButton);
    EXPECT_EQ(p.signUpMessage->stringValue(), "Email addresses must match.");
    typeInto(*p.signUpRepeatEmail, "robin@lumiq.example");
    click(*p.signUpButton);
    ASSERT_TRUE(waitFor([] { return page() == "confirmation"; }));
    EXPECT_EQ(p.confirmationInfoMessage->stringValue(),
              "We are ready to call you at +1 (555) 010-9999 to give your confirmation code.");
    EXPECT_FALSE(showing(p.confirmCodeTextField));

    // The call: dialing shows on the confirmation page, then the code is asked for.
    click(*p.confirmRequestButton);
    ASSERT_TRUE(waitFor([&] { return w.connectSignUpModel->getVisualStateName() == "ConfirmationDialing"; }));
    EXPECT_EQ(page(), "confirmation");
    EXPECT_EQ(p.confirmationInfoMessage->stringValue(), "Dialing...");
    EXPECT_FALSE(showing(p.confirmRequestButton)) << "no second call while dialing";
    ASSERT_TRUE(waitFor([&] { return showing(p.confirmCodeTextField); }));
    const std::string first = service.codeSentTo("15550109999");
    ASSERT_EQ(first.size(), 4u);

    typeInto(*p.confirmCodeTextField, first == "1111" ? "2222" : "1111");
    click(*p.confirmButton);
    ASSERT_TRUE(waitFor([&] {
        return p.confirmationMessage->stringValue() == "Incorrect confirmation code.";
    }));
    EXPECT_TRUE(showing(p.confirmCodeTextField));

    click(*p.confirmationTryCallingAgainButton);
    ASSERT_TRUE(waitFor([&] { return service.requests("/signup/call") == 2 && showing(p.confirmCodeTextField); }));
    const std::string second = service.codeSentTo("15550109999");
    EXPECT_NE(second, first) << "a new call, a new code";
    typeInto(*p.confirmCodeTextField, second);
    click(*p.confirmButton);
    ASSERT_TRUE(waitFor([] { return page() == "signupSuccessful"; }));
    EXPECT_TRUE(service.hasAccount("15550109999", "nightingale"));

    // Signing in with the number just confirmed closes the window.
    click(*p.signupDoneButton);
    ASSERT_TRUE(waitFor([] { return page() == "signin"; }));
    EXPECT_EQ(p.signInUserName->stringValue(), "15550109999");
    typeInto(*p.signInPassword, "nightingale");
    click(*p.signInWithButton);
    ASSERT_TRUE(waitFor([] { return window() == nullptr; }));
    EXPECT_TRUE(StartupService::instance().phoneService()->getConnectService()->isSignedIn());
    expectNoSecretInRequestLines({"nightingale", first, second});
}

// Sign-in refused: each answer of the service shows its text; an address not validated offers
// the validation e-mail.
TEST_F(HostedServiceWindowTest, SignInAnswersShowTheirTexts) {
    open();
    const auto& p = parts();
    const struct {
        const char* user;
        const char* password;
        const char* text;
    } cases[] = {
        {"casey@lumiq.example", "wrong-one", "Invalid email or password. Sign in failed."},
        {"drew@lumiq.example", "corvane456",
         "You cannot sign in with this email until it has been validated."},
    };
    for (const auto& c : cases) {
        typeInto(*p.signInUserName, c.user);
        typeInto(*p.signInPassword, c.password);
        EXPECT_TRUE(p.signInWithButton->isEnabled()) << c.user;
        click(*p.signInWithButton);
        EXPECT_TRUE(showing(p.signInProgressView)) << c.user;
        ASSERT_TRUE(waitFor([&] { return p.signInMessage->stringValue() == c.text; })) << c.user;
        EXPECT_FALSE(showing(p.signInProgressView));
        EXPECT_EQ(page(), "signin");
    }
    ASSERT_TRUE(showing(p.validateEmailButton));
    click(*p.validateEmailButton);
    ASSERT_TRUE(waitFor([&] {
        return p.signInMessage->stringValue() == "Validation email sent. Please check your email.";
    }));
    click(*p.signInWithButton);
    ASSERT_TRUE(waitFor([] { return window() == nullptr; })) << "validated now";
    expectNoSecretInRequestLines({"wrong-one", "corvane456"});
}

// Forgotten password: an unknown e-mail address fails (quoted as trimmed), a known one is sent
// a mail; by phone the service calls with a reset code, a wrong code fails, the right one sets
// the new password, which then signs in.
TEST_F(HostedServiceWindowTest, APasswordIsRecoveredByMailOrResetByPhone) {
    open();
    const auto& p = parts();
    click(*p.forgotPasswordButton);
    ASSERT_TRUE(waitFor([] { return page() == "recover"; }));
    EXPECT_EQ(title(), "Corvane Password Recovery");
    EXPECT_EQ(p.recoverTitle->stringValue(), "Uh Oh! Can't remember your password?");
    EXPECT_FALSE(showing(p.recoverNumber));

    typeInto(*p.recoverEmail, "  nobody@lumiq.example ");
    click(*p.recoverButton);
    ASSERT_TRUE(waitFor([&] {
        return p.recoverTitle->stringValue() == "Sorry, could not recover your password";
    }));
    EXPECT_EQ(p.recoverInfo->stringValue(),
              "The password recovery email could not be sent to nobody@lumiq.example. Try "
              "another email address, or reset your password via phone call.");
    EXPECT_FALSE(showing(p.recoverButton));
    click(*p.recoverTryAnotherEmailButton);
    ASSERT_TRUE(waitFor([&] { return showing(p.recoverEmail); }));
    typeInto(*p.recoverEmail, "casey@lumiq.example");
    click(*p.recoverButton);
    ASSERT_TRUE(waitFor([] { return page() == "psEmailSent"; }));
    click(*p.recoverEmailSentSignInButton);
    ASSERT_TRUE(waitFor([] { return page() == "signin"; }));

    // By phone, after a failed e-mail.
    click(*p.forgotPasswordButton);
    ASSERT_TRUE(waitFor([] { return page() == "recover"; }));
    typeInto(*p.recoverEmail, "nobody@lumiq.example");
    click(*p.recoverButton);
    ASSERT_TRUE(waitFor([&] { return showing(p.recoverResetViaPhone); }));
    click(*p.recoverResetViaPhone);
    ASSERT_TRUE(waitFor([&] { return showing(p.recoverNumber); }));
    EXPECT_EQ(p.recoverInfo->stringValue(), "To recover your password, enter your phone number.");
    typeInto(*p.recoverNumber, "15550100100");
    click(*p.recoverButton);
    ASSERT_TRUE(waitFor([] { return page() == "reset"; }));
    EXPECT_EQ(title(), "Corvane Password Reset");
    EXPECT_FALSE(showing(p.resetCode));
    typeInto(*p.resetPassword, "mockingbird");
    // Edited in the editor that draws bullets, never the password.
    EXPECT_NE(dynamic_cast<SecureFieldEditor*>(window()->window()->firstResponder()), nullptr);
    EXPECT_FALSE(p.resetCallMeNowButton->isEnabled()) << "the repeat is not typed yet";
    typeInto(*p.resetRepeatPassword, "mockingbird");
    EXPECT_TRUE(p.resetCallMeNowButton->isEnabled());
    click(*p.resetCallMeNowButton);
    EXPECT_EQ(p.resetMessage->stringValue(), "Placing call...");
    ASSERT_TRUE(waitFor([&] { return showing(p.resetCode); }));
    EXPECT_EQ(p.resetInfoMessage->stringValue(),
              "Final step. Enter your password reset code then click Continue.");
    const std::string code = service.codeSentTo("15550100100");
    typeInto(*p.resetCode, code == "1111" ? "2222" : "1111");
    click(*p.resetButton);
    ASSERT_TRUE(waitFor([&] { return p.resetMessage->stringValue() == "Password reset failed."; }));
    typeInto(*p.resetCode, code);
    click(*p.resetButton);
    ASSERT_TRUE(waitFor([] { return page() == "recoverSuccessful"; }));
    EXPECT_TRUE(service.hasAccount("15550100100", "mockingbird"));
    click(*p.resetSuccessfulSigninButton);
    ASSERT_TRUE(waitFor([] { return page() == "signin"; }));
    click(*p.signInWithButton);
    ASSERT_TRUE(waitFor([] { return window() == nullptr; })) << "signed in with the new password";
    expectNoSecretInRequestLines({"mockingbird", code});
}

// A service that is down, too slow or talking nonsense gives the page's error text, and the
// window stays usable (the check can be tried again).
TEST_F(HostedServiceWindowTest, AServiceDownSlowOrTalkingNonsenseGivesTheErrorText) {
    const struct {
        const char* name;
        std::function<void(SimulatedHostedService&)> spoil;
        const char* text;
    } cases[] = {
        {"down", [](SimulatedHostedService& s) { s.stop(); },
         "Sign up error. Error ID 0, Error Code -1."},
        {"slow", [](SimulatedHostedService& s) { s.setBehaviour(SimulatedHostedService::Behaviour::slow, 4); },
         "Sign up error. Error ID 0, Error Code -2."},
        {"nonsense", [](SimulatedHostedService& s) { s.setBehaviour(SimulatedHostedService::Behaviour::nonsense); },
         "Sign up error. Error ID 200, Error Code -3."},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(service.start());
        service.setBehaviour(SimulatedHostedService::Behaviour::normal);
        platform::UserDefaults::standardUserDefaults().setObject("connectServiceAddress",
                                                                 service.address());
        open();
        const auto& p = parts();
        click(*p.noAccountButton);
        ASSERT_TRUE(waitFor([] { return page() == "checkNumber"; })) << c.name;
        c.spoil(service);
        typeInto(*p.signUpCheckNumber, "15550104444");
        click(*p.signUpCheckButton);
        ASSERT_TRUE(waitFor([&] { return p.signUpCheckMessage->stringValue() == c.text; }))
            << c.name << ": " << p.signUpCheckMessage->stringValue();
        EXPECT_EQ(page(), "checkNumber") << c.name;
        EXPECT_TRUE(p.signUpCheckButton->isEnabled()) << c.name << ": it can be tried again";
        EXPECT_TRUE(p.signUpCheckNumber->isEnabled()) << c.name;
        window()->close();
        ASSERT_TRUE(waitFor([] { return window() == nullptr; })) << c.name;
        service.stop();
    }

    // Sign-in against the service gone.
    open();
    typeInto(*parts().signInUserName, "casey@lumiq.example");
    typeInto(*parts().signInPassword, "corvane123");
    click(*parts().signInWithButton);
    ASSERT_TRUE(waitFor([] { return parts().signInMessage->stringValue() == "Sign in failed."; }));
}

// An answer of a few hundred references to shared objects that would make gigabytes of values
// (three levels of 250 references to one number, in an answer of 256 KB) comes through the
// HTTP road and is refused as it is read, its reason in the log: the window shows it as any
// answer that cannot be read, and the check can be tried again.
TEST_F(HostedServiceWindowTest, AnAnswerOfSharedObjectsPastItsMemoryIsRefusedWithTheReason) {
    LoopbackHTTPServer server;
    server.setPage("/signup/check", foundation_test::bplist::sharedNumbers(3, 250, 256 << 10),
                   "application/xml");
    platform::UserDefaults::standardUserDefaults().setObject("connectServiceAddress",
                                                             server.url(""));
    open();
    const auto& p = parts();
    click(*p.noAccountButton);
    ASSERT_TRUE(waitFor([] { return page() == "checkNumber"; }));
    typeInto(*p.signUpCheckNumber, "15550104444");
    click(*p.signUpCheckButton);

    ASSERT_TRUE(waitFor([&] {
        return p.signUpCheckMessage->stringValue() == "Sign up error. Error ID 200, Error Code -3.";
    })) << p.signUpCheckMessage->stringValue();
    EXPECT_EQ(server.requests("/signup/check"), 1);
    EXPECT_EQ(page(), "checkNumber");
    EXPECT_TRUE(p.signUpCheckButton->isEnabled()) << "it can be tried again";
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("Hosted service: the answer to /signup/check cannot be read: ", 0) == 0 &&
               line.find("shared objects expand past the 32 MB of memory a list of") !=
                   std::string::npos;
    })) << "the refusal's reason is not in the log";
}

// Closing the window while a request is under way cancels it: its late answer changes nothing
// and the next request opens a new window.
TEST_F(HostedServiceWindowTest, ClosingWhileARequestIsUnderWay) {
    open();
    service.setBehaviour(SimulatedHostedService::Behaviour::slow, 0.5);
    typeInto(*parts().signInUserName, "casey@lumiq.example");
    typeInto(*parts().signInPassword, "corvane123");
    click(*parts().signInWithButton);
    auto model = window()->connectSignInModel;
    window()->close();
    ASSERT_TRUE(waitFor([] { return window() == nullptr; }));
    EXPECT_EQ(model->getVisualStateName(), "SignIn") << "cancelled";
    waitFor([] { return false; }, 1.0);
    EXPECT_FALSE(StartupService::instance().phoneService()->getConnectService()->isSignedIn());
    open();
    EXPECT_EQ(page(), "signin");
}
