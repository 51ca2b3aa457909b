#include "app/base/Features.h"
#include "app/core/AppController.h"
#include "app/core/AutoUpdateController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/hosted/ConnectInviteFriendsWindowController.h"
#include "app/hosted/ConnectServiceWindowController.h"
#include "app/hosted/ConnectServiceWindowParts.h"
#include "app/hosted/ConnectVideoController.h"
#include "app/messaging/ScreenShareWindowController.h"
#include "app/tour/SnapshotTour.h"
#include "engine/EngineBackend.h"
#include "engine/OVConnectService.h"
#include "engine/OVConnectServiceSetupModel.h"
#include "engine/PhoneService.h"
#include "engine/SimulatedHostedService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Button.h"
#include "platform/kit/TextField.h"
#include "platform/system/AddressBook.h"
#include "support/Localization.h"
#include "widgets/QXCollectionWindow.h"

namespace {

using Window = ConnectServiceWindowController;

// Types into a field as the user does: the text, then the change told to the window.
void type(Window& w, platform::TextField& field, const std::string& text) {
    field.setStringValue(text);
    w.controlTextDidChange(platform::Notification{});
}

// The demo's service, whose codes the tour reads as the user hears them.
std::string codeSentTo(const std::string& number) {
    const auto phone = currentPhone();
    const auto context = phone ? phone->getConnectService()->context() : nullptr;
    if (!context)
        return {};
    return SimulatedHostedService::demo(context->backend()->configuration("hostedService")["accounts"])
        .codeSentTo(number);
}

constexpr const char* kNumber = "15550108888";
// The demo user whose update server offers a new version.
constexpr const char* kUpdatedUser = "dave";
constexpr const char* kUpdatedPassword = "diver";

struct TourVideo {
    std::shared_ptr<QXCollectionWindow> window;
    std::shared_ptr<ConnectVideoController> controller;
};
TourVideo& tourVideo() {
    static TourVideo video;
    return video;
}

} // namespace

// Every page of the hosted-service window, against the demo's loopback service: sign-in,
// sign-up with its number check, details and confirmation call, then password recovery by
// mail (failed, then sent) and by phone, to the new password; then finding friends, inviting
// them, the intro video and the shared-screen viewer.
bool SnapshotTour::pollHostedService() {
    if (_hostedStep < 7)
        return pollHostedSignUp();
    if (_hostedStep < 17)
        return pollHostedRecovery();
    if (_hostedStep < 22)
        return pollHostedFriends();
    return pollHostedOtherWindows();
}

bool SnapshotTour::nextHostedStep() {
    ++_hostedStep;
    _stepStarted = platform::RunLoop::main().now();
    return true;
}

// Sign-in, then sign-up: the number check, the details, the confirmation call and its code.
bool SnapshotTour::pollHostedSignUp() {
    AppController* app = AppController::sharedAppController();
    Window* w = Window::sharedController();
    const std::string page = w ? w->currentPageName() : std::string();
    const auto next = [this] { return nextHostedStep(); };
    const auto picture = [&](const char* name) { return w && snapshot(*w->window(), name); };
    switch (_hostedStep) {
    case 0:
        // As the hosted-service menu item does (shown only where the service is switched on).
        if (!app)
            return false;
        OVConnectAccountModel::create()->signIn();
        return next();
    case 1:
        if (page != "signin" || !picture("hosted-signin"))
            return false;
        w->showSignUp(nullptr);
        return next();
    case 2:
        if (page != "checkNumber")
            return false;
        type(*w, *w->parts().signUpCheckNumber, kNumber);
        if (!picture("hosted-check-number"))
            return false;
        w->checkNumber(nullptr);
        return next();
    case 3: {
        if (page != "signup")
            return false;
        const auto& p = w->parts();
        type(*w, *p.signUpEmail, "robin@lumiq.example");
        type(*w, *p.signUpRepeatEmail, "robin@lumiq.example");
        type(*w, *p.signUpPassword, "nightingale");
        type(*w, *p.signUpRepeatPassword, "nightingale");
        type(*w, *p.signUpFirstName, "Robin");
        type(*w, *p.signUpLastName, "Wren");
        if (!picture("hosted-signup"))
            return false;
        w->signup(nullptr);
        return next();
    }
    case 4:
        if (page != "confirmation" || !picture("hosted-confirmation"))
            return false;
        w->requestConfirmationCode(nullptr);
        return next();
    case 5:
        if (w->connectSignUpModel->getVisualStateName() !=
                OVConnectSignUpModel::signUpConfirmationWaitingVisualState ||
            codeSentTo(kNumber).empty())
            return false;
        type(*w, *w->parts().confirmCodeTextField, codeSentTo(kNumber));
        if (!picture("hosted-confirmation-code"))
            return false;
        w->confirm(nullptr);
        return next();
    case 6:
        if (page != "signupSuccessful" || !picture("hosted-signup-successful"))
            return false;
        w->showSignin(nullptr);
        return next();
    default:
        return false;
    }
}

// Password recovery: by mail to an unknown address, then a known one, then by phone to the
// new password.
bool SnapshotTour::pollHostedRecovery() {
    Window* w = Window::sharedController();
    const std::string page = w ? w->currentPageName() : std::string();
    const auto next = [this] { return nextHostedStep(); };
    const auto picture = [&](const char* name) { return w && snapshot(*w->window(), name); };
    switch (_hostedStep) {
    case 7:
        if (page != "signin")
            return false;
        w->showForgotPassword(nullptr);
        return next();
    case 8:
        if (page != "recover")
            return false;
        type(*w, *w->parts().recoverEmail, "nobody@lumiq.example");
        if (!picture("hosted-recover"))
            return false;
        w->recoverPassword(nullptr);
        return next();
    case 9:
        if (w->connectPasswordRecoveryModel->getVisualStateName() !=
                OVConnectPasswordRecoveryModel::emailPasswordRecoverFailVisualState ||
            !picture("hosted-recover-failed"))
            return false;
        w->recoverTryAnotherEmail(nullptr);
        return next();
    case 10:
        if (w->connectPasswordRecoveryModel->getVisualStateName() !=
            OVConnectPasswordRecoveryModel::emailPasswordRecoverVisualState)
            return false;
        type(*w, *w->parts().recoverEmail, "casey@lumiq.example");
        w->recoverPassword(nullptr);
        return next();
    case 11:
        if (page != "psEmailSent" || !picture("hosted-recover-mail-sent"))
            return false;
        w->showSignin(nullptr);
        return next();
    case 12:
        if (page != "signin")
            return false;
        w->showForgotPassword(nullptr);
        type(*w, *w->parts().recoverEmail, "nobody@lumiq.example");
        w->recoverPassword(nullptr);
        return next();
    case 13:
        if (w->connectPasswordRecoveryModel->getVisualStateName() !=
            OVConnectPasswordRecoveryModel::emailPasswordRecoverFailVisualState)
            return false;
        w->recoverByPhone(nullptr);
        type(*w, *w->parts().recoverNumber, "15550100100");
        if (!picture("hosted-recover-by-phone"))
            return false;
        w->recoverPassword(nullptr);
        return next();
    case 14:
        if (page != "reset")
            return false;
        type(*w, *w->parts().resetPassword, "mockingbird");
        type(*w, *w->parts().resetRepeatPassword, "mockingbird");
        if (!picture("hosted-reset"))
            return false;
        w->callWithCode(nullptr);
        return next();
    case 15:
        if (w->connectPasswordRecoveryModel->getVisualStateName() !=
                OVConnectPasswordRecoveryModel::passwordResetWaitingVisualState ||
            codeSentTo("15550100100").empty())
            return false;
        type(*w, *w->parts().resetCode, codeSentTo("15550100100"));
        if (!picture("hosted-reset-code"))
            return false;
        w->resetPassword(nullptr);
        return next();
    case 16:
        if (page != "recoverSuccessful" || !picture("hosted-reset-successful"))
            return false;
        w->passwordResetClose(nullptr);
        return next();
    default:
        return false;
    }
}

// Finding friends: the search, those already on the service, those who can be invited.
bool SnapshotTour::pollHostedFriends() {
    Window* w = Window::sharedController();
    const std::string page = w ? w->currentPageName() : std::string();
    const auto next = [this] { return nextHostedStep(); };
    const auto picture = [&](const char* name) { return w && snapshot(*w->window(), name); };
    switch (_hostedStep) {
    case 17: {
        // Finding friends, over a small card folder of the program's own: one of them is on
        // the service, two can be invited.
        if (w)
            return false;
        const auto phone = currentPhone();
        auto model = std::make_shared<OVConnectServiceSetupModel>(
            phone ? phone->getConnectService() : nullptr,
            OVConnectServiceSetupModel::findFriendsVisualState);
        model->findFriendsModel()->setDisplayName("Robin Wren");
        Window* friends = Window::initSharedController(model);
        friends->setAddressBook(platform::AddressBook::vCardFolder(
            platform::Bundle::mainBundle().resourcePath() / "engine" / "hosted-address-book"));
        friends->showWindow(nullptr);
        return next();
    }
    case 18:
        if (page != "lookForFriends" || !picture("hosted-look-for-friends"))
            return false;
        w->startlookingForFriends(nullptr);
        return next();
    case 19:
        if (page != "addedFriendsList" || !picture("hosted-added-friends"))
            return false;
        w->addedFriendsContinue(nullptr);
        return next();
    case 20:
        if (page != "invitableFriendsList" || !picture("hosted-invitable-friends"))
            return false;
        w->invitableFriendsContinue(nullptr);
        return next();
    case 21:
        if (page != "addedFriendsSuccessful" || !picture("hosted-friends-finished"))
            return false;
        w->close();
        return next();
    default:
        return false;
    }
}

// The windows around the service: inviting friends, the intro video and the shared-screen
// viewer.
bool SnapshotTour::pollHostedOtherWindows() {
    const Window* w = Window::sharedController();
    const auto next = [this] { return nextHostedStep(); };
    switch (_hostedStep) {
    case 22: {
        // The invite-friends window with two people, one address mistyped.
        if (w)
            return false;
        auto& invite = ConnectInviteFriendsWindowController::sharedInviteWindowController();
        invite.showWindow(nullptr);
        invite.invite("Jun Park", "jun@mail.lumiq.example");
        invite.invite("Ines Duarte", "ines@@mail.lumiq.example");
        invite.sendInvites(nullptr);
        return next();
    }
    case 23: {
        auto& invite = ConnectInviteFriendsWindowController::sharedInviteWindowController();
        if (!snapshot(*invite.window(), "hosted-invite-friends"))
            return false;
        invite.close();
        return next();
    }
    case 24: {
        // The intro video's page, as the main window shows it before the engine starts.
        auto& video = tourVideo();
        video.window = platform::make<QXCollectionWindow>(platform::Rect(0, 0, 660, 430),
                                                          platform::TitledWindowMask);
        video.window->setTitle(QXLS("msg.product.videoWindow.title", "Welcome to ${PRODUCT_NAME}"));
        video.controller = std::make_shared<ConnectVideoController>(
            StartupService::instance().introVideoFile());
        video.controller->initializeWithWindow(*video.window);
        video.window->swapViewWithName("connectVideo");
        video.window->makeKeyAndOrderFront(nullptr);
        return next();
    }
    case 25: {
        auto& video = tourVideo();
        // A few pictures in, or at once when the video cannot be played.
        if (video.controller->openError().empty() &&
            video.controller->movieView()->picturesShown() < 5)
            return false;
        if (!snapshot(*video.window, "intro-video"))
            return false;
        video.controller->discard(*video.window);
        video.window->orderOut(nullptr);
        video = {};
        return next();
    }
    case 26:
        if (!snapshotPanels())
            return true;
        // The shared-screen viewer, which a chat's invitation opens, on a party whose screen
        // is not there: it says so in the window.
        ScreenShareWindowController::sharedScreenShareWindowController().loadURL(
            "http://127.0.0.1:1/shared-screen", "Dave Dunn");
        return next();
    case 27: {
        auto& viewer = ScreenShareWindowController::sharedScreenShareWindowController();
        if (viewer.failureText().empty() || !viewer.window())
            return false;
        const bool pictured = snapshot(*viewer.window(), "screen-share");
        viewer.window()->performClose(nullptr);
        if (!pictured)
            return true;
        // Signed in again as the user whose update server offers a new version.
        if (AppController* app = AppController::sharedAppController())
            app->logout(nullptr);
        return next();
    }
    case kHostedUpdateStep:
        return signInAs(kUpdatedUser, kUpdatedPassword) && next();
    case 29: {
        AppController* app = AppController::sharedAppController();
        const MainAppWindow* main = app ? app->mainWindow() : nullptr;
        if (!main || main->currentViewName() != "mainView" || !phoneReady())
            return false;
        // As Help, Check for updates... does.
        app->checkForUpdates(nullptr);
        return next();
    }
    case 30: {
        AutoUpdateController* update = AutoUpdateController::sharedAutoUpdateController();
        if (!update || update->currentContentView() != update->newVersionView())
            return false;
        if (!snapshot(*update->window(), "update-offer"))
            return true;
        update->laterButton()->performClick(nullptr);
        finish();
        return true;
    }
    default:
        return false;
    }
}
