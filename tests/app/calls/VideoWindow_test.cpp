/*
 * Drives the signed-in application through video calls and checks the shared video window: its two
 * panes, dragging the picture-in-picture, the overlay menus, docking, and how hiding the window or
 * ending a call stops the camera and the sending. Each test signs in through the fixture and then
 * reaches the window, its view and the phone service through static helpers. Calls come from the
 * scripted Scenario or from clicks on a call panel's outlets. Each step is followed by settle or
 * runFor, so the run loop can deliver the timers and notifications the checks depend on.
 */
#include "app/calls/ConversationViewController.h"
#include "app/calls/LayerMenuItem.h"
#include "app/calls/ServerConferenceViewController.h"
#include "app/calls/VideoController.h"
#include "app/calls/VideoView.h"
#include "app/calls/VideoWindow.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/ToolbarController.h"
#include "engine/CocoaCAOpenGLLayer.h"
#include "engine/OVConversationModel.h"
#include "engine/OVMenuItem.h"
#include "platform/kit/Menu.h"
#include "support/MenuExtensions.h"
#include "platform/kit/Event.h"
#include "platform/kit/Panel.h"
#include "platform/layers/TextLayer.h"
#include "widgets/QXBezierButton.h"
#include "widgets/QXImageButton.h"

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace app_test;

namespace {

// The party every test's call is with; the incoming call pairs it with the display name "Bob",
// which the window title is expected to show.
const std::string bob = "sip:bob@sip.lumiq.example";

// The signed-in application with the shared video window; the camera is the test picture.
class VideoWindowTest : public SignInTest {
protected:
    // The shared window is released before the base teardown, so the next test does not start with
    // this test's window.
    void TearDown() override {
        VideoWindow::sharedVideoWindowRelease();
        SignInTest::TearDown();
    }
    // Clears the local video service's device list once signed in; tests that start from their own
    // bundle call this after startClean, startOver or startWithVideoSection.
    void signIn() {
        signInToMainView();
        phone()->getLocalVideoService()->setDevicePaths({});
    }
    static std::shared_ptr<PhoneService> phone() { return engine().phoneService(); }
    static VideoWindow& window() { return VideoWindow::sharedVideoWindow(); }
    // videoView() is dereferenced unchecked, so every caller needs the window to have its view.
    static VideoView& view() { return *window().videoView(); }
    static bool cameraRunning() { return phone()->getLocalVideoService()->started(); }
    // A point of the view in window coordinates.
    static platform::Point inWindow(platform::Point point) {
        // A nullptr target converts into the window's own coordinates, which the screen's click
        // and drag helpers and the mouse event take.
        return view().convertPointToView(point, nullptr);
    }
    // The centre of button `index` of a menu layer, in the view's coordinates.
    static platform::Point menuButton(platform::Layer& menu, std::size_t index, std::size_t count) {
        const platform::Rect frame = menu.frame();
        // The buttons are taken as equal slices of the menu's width, and the point is the centre
        // of one slice: for a 200-wide menu of 4 buttons, button 2 is at x = 200 / 4 × 2.5 = 125,
        // at half the menu's height.
        const double x = frame.width() / static_cast<double>(count) * (index + 0.5);
        return menu.convertPointToLayer({x, frame.height() / 2}, nullptr);
    }
    void moveMouse(platform::Point point) {
        // The event goes straight to the view's mouseMoved, not through the window. That handler
        // is what the overlay test relies on to show a menu and restart its hide timer.
        view().mouseMoved(platform::Event::mouseEvent(platform::EventType::MouseMoved,
                                                      inWindow(point), 0, &window()));
    }
    // Answers Bob's incoming video call from its panel's video button.
    std::shared_ptr<Conversation> answerVideoCall() {
        // settle lets the incoming call create its panel; panels().at(0) throws std::out_of_range
        // if none exists yet.
        Scenario().incomingCall(bob, "Bob", true);
        settle();
        auto& panel = *CallModuleController::sharedController().panels().at(0);
        click(*panel.outlets().answerVideo);
        settle();
        runFor(0.05);
        return panel.conversation();
    }
    // A brand whose "VideoWindow" section is `section`.
    void startWithVideoSection(platform::Value::Dictionary section) {
        // The bundle is copied before brand.plist is rewritten, so the shared bundle stays
        // untouched. The ASSERT_TRUE returns only from this helper, so a failed write still lets
        // the caller go on after the failure is recorded.
        const auto folder = copyBundle(tmp / "bundle-video");
        auto brand = platform::Value::readPropertyListFile(folder / "brand.plist");
        brand->setObject("VideoWindow", platform::Value(std::move(section)));
        ASSERT_TRUE(brand->writePropertyListFile(folder / "brand.plist"));
        startClean(folder);
    }
};

TEST_F(VideoWindowTest, AnsweredVideoCallShowsTheWindowWithMovingPicturesAndStatistics) {
    signIn();
    auto call = answerVideoCall();
    ASSERT_TRUE(VideoWindow::videoWindowExist());
    ASSERT_TRUE(window().isVisible());
    EXPECT_EQ(window().title(), "Video call with Bob");
    EXPECT_TRUE(cameraRunning());
    EXPECT_TRUE(view().hasRemote());
    EXPECT_FALSE(view().remoteWaitingLayer().isHidden()) << "waiting for the first pictures";

    // Pictures flow into both panes at 30 a second and the waiting texts fade away.
    const auto remote = view().remoteLayer();
    const auto local = view().localLayer();
    const auto remoteBefore = remote->framesRendered();
    const auto picture = window().snapshot();
    // At 30 pictures a second, one second of running should render about 30 far-end frames; the
    // tolerance of 2 absorbs frames at the edges of runFor. The local pane is only held to more
    // than 20.
    runFor(1.0);
    EXPECT_NEAR(static_cast<double>(remote->framesRendered() - remoteBefore), 30, 2);
    EXPECT_GT(local->framesRendered(), 20u);
    // 3.5 s after answering, both waiting texts must be gone.
    runFor(2.5);
    EXPECT_TRUE(view().remoteWaitingLayer().isHidden());
    EXPECT_TRUE(view().localWaitingLayer().isHidden());
    const auto later = window().snapshot();
    // Colours at the far end's centre in the snapshots taken before and after the waits must
    // differ, which only moving pictures give.
    const auto centre = view().remotePane().frame().center();
    EXPECT_NE(picture->colorAt(static_cast<int>(centre.x), static_cast<int>(centre.y)),
              later->colorAt(static_cast<int>(centre.x), static_cast<int>(centre.y)))
        << "the far end's picture moves";

    // The picture-in-picture: a third of the view, at the bottom left inside the margins.
    const double m = 6.665;
    // m is the horizontal inset the checks expect on each side of the far end's pane: the
    // picture-in-picture's left edge is 5 past it, at 11.665, and its bottom at 10.
    const auto size = view().bounds().size;
    const auto pip = view().localPane().frame();
    EXPECT_NEAR(pip.width(), 0.33 * size.width, 0.01);
    EXPECT_NEAR(pip.height(), 0.33 * size.height, 0.01);
    EXPECT_NEAR(pip.minX(), 5 + m, 0.01);
    EXPECT_NEAR(pip.minY(), 10, 0.01);

    // The statistics strips say what comes and what is shown, refreshed every 0.3 s.
    const std::string remoteShown = std::to_string(static_cast<int>(size.width - 2 * m)) + "x" +
                                    std::to_string(static_cast<int>(size.height - 10));
    EXPECT_EQ(view().remoteInfoText(),
              "Remote Video (4:3): received (640x480 @ 30.0Hz) , displayed (" + remoteShown + ")");
    // The local strip's displayed size is the picture-in-picture's frame, truncated to whole
    // points.
    EXPECT_EQ(view().localInfoText(),
              "c: 640x480 @ 30.0Hz, d: " + std::to_string(static_cast<int>(pip.width())) + "x" +
                  std::to_string(static_cast<int>(pip.height())));

    // This side stops sending: the picture-in-picture says so and dims.
    call->stopMyVideo();
    settle();
    EXPECT_FALSE(view().localMessageLayer().isHidden());
    // 0.5 is exact in binary, so the opacity can be compared with EXPECT_EQ.
    EXPECT_EQ(view().localPane().sublayerNamed("localVideo")->opacity(), 0.5);

    // The call ends: the far end's pane goes and, with the last call that carried video, the
    // window with it.
    call->end();
    // Half a second lets the far end's pane go and the window hide once the call has ended.
    runFor(0.5);
    EXPECT_FALSE(view().hasRemote());
    EXPECT_FALSE(window().isVisible());
}

TEST_F(VideoWindowTest, ThePictureInPictureIsDraggedInsideTheFarEndAndSnapsToItsEdges) {
    signIn();
    answerVideoCall();
    const auto start = view().localPane().frame();
    const auto remote = view().remotePane().frame();

    // Dropped in the middle it stays where it was dropped.
    screen->drag(window(), inWindow(start.center()), inWindow(start.center().offsetBy(200, 150)));
    settle();
    auto pip = view().localPane().frame();
    EXPECT_NEAR(pip.minX(), start.minX() + 200, 0.01);
    EXPECT_NEAR(pip.minY(), start.minY() + 150, 0.01);
    EXPECT_FALSE(view().isMovingPiP());
    EXPECT_EQ(*view().localPane().shadowColor(), platform::Color::whiteColor());

    // Dragged past the far end's right and top edges it stops at them and snaps there.
    screen->drag(window(), inWindow(pip.center()), inWindow(pip.center().offsetBy(900, 900)));
    settle();
    pip = view().localPane().frame();
    EXPECT_NEAR(pip.maxX(), remote.maxX() - 5, 0.01);
    EXPECT_NEAR(pip.maxY(), remote.maxY() - 5, 0.01);
    EXPECT_TRUE(remote.containsRect(pip));

    // And past the left and bottom ones, 5 points inside the margins.
    screen->drag(window(), inWindow(pip.center()), inWindow(pip.center().offsetBy(-900, -900)));
    settle();
    pip = view().localPane().frame();
    EXPECT_NEAR(pip.minX(), 5 + 6.665, 0.01);
    EXPECT_NEAR(pip.minY(), 10, 0.01);

    // A drag that starts on the far end moves nothing.
    screen->drag(window(), inWindow(remote.center()), inWindow(remote.center().offsetBy(50, 50)));
    settle();
    EXPECT_EQ(view().localPane().frame(), pip);
}

TEST_F(VideoWindowTest, OverlayButtonsMirrorFlipShowStatisticsAndSwitchTo16By9) {
    signIn();
    answerVideoCall();
    window().makeKeyWindow();
    runFor(3);
    // The point lies 100 right of and 100 above the far end's centre, so the hover falls on the
    // far end and only its menu shows.
    const auto remoteCentre = view().remotePane().frame().center().offsetBy(100, 100);
    moveMouse(remoteCentre);
    runFor(0.1);
    EXPECT_FALSE(view().remoteMenuLayer().isHidden());
    EXPECT_TRUE(view().localMenuLayer().isHidden());
    const auto remoteItems = view().remoteMenuItems();
    ASSERT_EQ(remoteItems.size(), 4u);
    EXPECT_EQ(view().localMenuItems().size(), 3u) << "the 4:3/16:9 button moved to the far end";

    // Clicks the centre of one of the far end's buttons, counting the slices over the four items
    // found.
    auto press = [&](std::size_t index) {
        const auto point = menuButton(view().remoteMenuLayer(), index, remoteItems.size());
        screen->click(window(), inWindow(point));
        settle();
    };
    press(0);
    EXPECT_TRUE(view().remoteLayer()->mirrored());
    EXPECT_TRUE(view().localLayer()->mirrored()) << "the camera starts mirrored, untouched";
    press(1);
    EXPECT_TRUE(view().remoteLayer()->flipped());
    // The statistics button shows the info strip. None of the buttons remains pressed afterwards.
    press(3);
    EXPECT_FALSE(view().remoteInfoLayer().isHidden());
    for (const auto* item : remoteItems)
        EXPECT_FALSE(item->pressed());

    // 16:9 widens the window to the new aspect around its centre.
    const auto before = window().frame();
    // After 16:9, the window's width-to-height ratio must be within 0.01 of 16 / 9 and its centre
    // within a point of where it was.
    press(2);
    runFor(1);
    EXPECT_TRUE(view().displayHD());
    EXPECT_TRUE(remoteItems[2]->selected()) << "it shows the 4:3 picture now";
    const auto after = window().frame();
    EXPECT_NEAR(after.width() / after.height(), 1.7777, 0.01)
        << before.width() << "x" << before.height() << " -> " << after.width() << "x"
        << after.height();
    EXPECT_NEAR(after.midX(), before.midX(), 1);

    // The menus hide 1.5 s after the pointer last moved.
    moveMouse(remoteCentre);
    runFor(1.0);
    EXPECT_FALSE(view().remoteMenuLayer().isHidden());
    runFor(0.9);
    EXPECT_TRUE(view().remoteMenuLayer().isHidden());
}

TEST_F(VideoWindowTest, APressOnAMenuWithoutButtonsDoesNothing) {
    const auto folder = copyBundle(tmp / "bundle-no-buttons");
    // With these five images gone, the view builds no menu buttons, which menus().empty() confirms
    // below.
    for (const auto* name : {"video_mirror", "video_flip", "video_HD", "video_SD", "video_info"})
        std::filesystem::remove(folder / "images" / (std::string(name) + ".png"));
    startOver(folder);
    signIn();
    // No call brings the window up here, so it is ordered front and made key by hand before the
    // hover.
    window().orderFront(nullptr);
    window().makeKeyWindow();
    settle();
    ASSERT_TRUE(view().menus().empty());
    const auto centre = view().localPane().frame().center();
    moveMouse(centre);
    // The menu layer still shows on hover, so the click below lands on a menu that has no buttons.
    ASSERT_FALSE(view().localMenuLayer().isHidden());
    const auto mirrored = view().localLayer()->mirrored();
    screen->click(window(), inWindow(centre));
    settle();
    EXPECT_EQ(view().localLayer()->mirrored(), mirrored);
    EXPECT_FALSE(view().isMovingPiP());
}

TEST_F(VideoWindowTest, HidingStopsTheCameraWhereverTheWindowDocks) {
    // Each case is a VideoWindow brand section and whether the window should then dock. An
    // attachPosition without attachToMainWindow does not dock, and attachToMainWindow alone does.
    const struct {
        const char* name;
        platform::Value::Dictionary section;
        bool docked;
    } cases[] = {
        {"free", {}, false},
        {"free, side keys ignored", {{"attachPosition", "left"}}, false},
        {"docked right", {{"attachToMainWindow", true}, {"attachPosition", "right"}}, true},
        {"docked, no side", {{"attachToMainWindow", true}}, true},
        {"docked left",
         {{"attachToMainWindow", true}, {"attachPosition", "left"}, {"attachOffset.x", 4}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Releasing first and restarting with the case's bundle makes window() reach a window that
        // was made under that case's brand.
        VideoWindow::sharedVideoWindowRelease();
        startWithVideoSection(c.section);
        signIn();
        auto& w = window();
        EXPECT_EQ(w.attachWindow() != nullptr, c.docked);
        EXPECT_EQ(w.isDocked(), c.docked);
        w.orderFront(nullptr);
        runFor(0.5);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(cameraRunning());
        w.orderOut(nullptr);
        runFor(0.5);
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(cameraRunning());
        // Showing again starts the camera once.
        w.orderFront(nullptr);
        runFor(0.5);
        EXPECT_TRUE(cameraRunning());
    }
}

// Docked on the left, the toolbar's camera button slides the window closed: nobody sees the
// picture any more, so it is neither taken nor sent.
TEST_F(VideoWindowTest, TheCameraButtonClosingADockedWindowStopsTheCameraAndTheSending) {
    // The same docked-left section as the last entry of the docking table.
    startWithVideoSection(
        {{"attachToMainWindow", true}, {"attachPosition", "left"}, {"attachOffset.x", 4}});
    signIn();
    auto call = answerVideoCall();
    runFor(0.5);
    ASSERT_TRUE(window().isVisible());
    ASSERT_TRUE(call->isSendingMyVideo());
    // The toolbar button may be missing or hidden, hence the check before it is used.
    auto* camera = ToolbarController::sharedController().button(ToolbarController::cameraTag);
    ASSERT_TRUE(camera && !camera->isHidden());
    EXPECT_EQ(camera->state(), platform::OnState) << "the button follows the window";
    // Pressed, the toggle turns off and asks for the window to go.
    camera->setState(platform::OffState);
    AppController::sharedAppController()->performEventHubAction("toggleVideo:", camera);
    // Half a second lets the docked window slide closed before the checks.
    runFor(0.5);
    settle();
    EXPECT_FALSE(window().isVisible());
    EXPECT_FALSE(cameraRunning());
    EXPECT_FALSE(call->isSendingMyVideo());
}

TEST_F(VideoWindowTest, HidingTheWindowStopsSendingVideoInTheCalls) {
    signIn();
    auto call = answerVideoCall();
    ASSERT_TRUE(call->isSendingMyVideo());
    window().orderOut(nullptr);
    settle();
    EXPECT_FALSE(call->isSendingMyVideo());
    EXPECT_FALSE(cameraRunning());
    // Hiding stops only the sending; the call keeps the means to start it again.
    EXPECT_TRUE(call->canStartMyVideo()) << "the panel can start it again";
}

TEST_F(VideoWindowTest, VideoAskedForAndRefusedOrAddedByTheOtherParty) {
    signIn();
    // The audio call is placed from here and needs 1.5 s to be established before video is asked
    // for.
    phone()->getConversationService()->audioConversation(bob, -1);
    runFor(1.5);
    auto& panel = *CallModuleController::sharedController().panels().at(0);
    auto call = panel.conversation();
    ASSERT_TRUE(call->isEstablished());

    // The far end refuses the request. The window still comes up, with no far-end pane and with a
    // sheet attached, checked by casting it to a Panel.
    Scenario().acceptVideoRequests(false);
    click(*panel.outlets().startVideo);
    runFor(1.0);
    ASSERT_TRUE(VideoWindow::videoWindowExist());
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(view().hasRemote());
    auto* sheet = dynamic_cast<platform::Panel*>(window().attachedSheet());
    ASSERT_NE(sheet, nullptr);
    settle();

    // The other party adds video: the far end shows, this side's picture waits for the user.
    SheetsTracker::sharedController().closeAllSheets();
    Scenario().remoteVideoRequest();
    runFor(0.2);
    EXPECT_TRUE(view().hasRemote());
    EXPECT_FALSE(view().localMessageLayer().isHidden()) << "not sending video";
    // The panel's Start Video button now starts this side's picture, and the waiting message goes
    // away.
    click(*panel.outlets().startVideo);
    settle();
    EXPECT_TRUE(call->isSendingMyVideo());
    EXPECT_TRUE(view().localMessageLayer().isHidden());
}

TEST_F(VideoWindowTest, VideoAddedByTheOtherPartyToAnAudioCallBringsTheWindow) {
    signIn();
    phone()->getConversationService()->audioConversation(bob, -1);
    runFor(1.5);
    auto call = CallModuleController::sharedController().panels().at(0)->conversation();
    ASSERT_TRUE(call->isEstablished());
    // && short-circuits, so window() is reached only when a window already exists.
    ASSERT_FALSE(VideoWindow::videoWindowExist() && window().isVisible());

    Scenario().remoteVideoRequest();
    runFor(0.2);
    ASSERT_TRUE(VideoWindow::videoWindowExist());
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(view().hasRemote()) << "the far end's picture shows";
}

TEST_F(VideoWindowTest, StartVideoFromAPanelsMenuShowsTheWindowBeforeTheCommandRuns) {
    signIn();
    phone()->getConversationService()->audioConversation(bob, -1);
    runFor(1.5);
    auto& panel = *CallModuleController::sharedController().panels().at(0);
    ASSERT_TRUE(panel.conversation()->isEstablished());
    ASSERT_FALSE(VideoWindow::videoWindowExist() && window().isVisible());

    // A panel without its own Start Video button offers the engine's command in its menu.
    bool windowUpWhenRun = false;
    // The command notes whether the window was already up when it ran, then starts the video
    // itself.
    auto command = std::make_shared<OVMenuItem>(OVConversationModel::menuItemStartVideo, [&] {
        windowUpWhenRun = VideoWindow::videoWindowExist() && window().isVisible();
        panel.conversation()->startMyVideo();
    });
    platform::Menu menu("actions");
    // The engine's command rides on the menu item as its value, with the panel as target and
    // "contextCommand:" as its action, so performing the item runs it through the panel.
    auto item = OrvantaExtensions::addItemWithTitle(menu, "Start Video", &panel, "contextCommand:",
                                                    "", platform::Value(command));
    menu.performActionForItemAtIndex(menu.indexOfItem(item.get()));
    settle();
    EXPECT_TRUE(windowUpWhenRun) << "this side's picture shows while the other side answers";
    EXPECT_TRUE(window().isVisible());
}

// However a video call ends, the window that shows it goes from the screen with it, the camera
// and the far end's picture stop, and the toolbar's camera button goes out.
TEST_F(VideoWindowTest, TheWindowGoesWithItsCallHoweverTheCallEnds) {
    // The transfer target, set up to answer when the transfer reaches it.
    const std::string carol = "sip:carol@sip.lumiq.example";
    // Both lambdas query again on each call, because every road restarts the application and with
    // it the services and panels.
    const auto service = [] { return phone()->getConversationService(); };
    const auto areaPanel = [] { return CallModuleController::sharedController().panels().at(0); };
    // Answers the alert that asks before calls are ended by a sign-out or a quit.
    const auto confirm = [] {
        // The ASSERT_NE returns only from this lambda; the road goes on and fails on the later
        // checks.
        platform::Alert* alert = controller().quitAlert();
        ASSERT_NE(alert, nullptr) << "the question before the calls end";
        alert->pressButtonForTesting(0);
    };
    using Road = std::function<void(const std::shared_ptr<Conversation>&)>;
    const struct {
        const char* name;
        // Placed here to an unreachable party rather than answered.
        bool placedUnreachable;
        Road end;
    } roads[] = {
        {"hung up here", false,
         [&](const auto&) { click(*areaPanel()->outlets().close); }},
        {"the far end hangs up", false,
         [](const auto& call) { Scenario().remoteHangsUp(call->callIdentifier()); }},
        {"merged into a conference whose bridge is then ended", false,
         [&](const auto& call) {
             // Asking for the conference bridge places it; 1.5 s lets it connect before its
             // panel's Add Calls merges this call.
             auto bridge = service()->conferenceFocusConversation();
             runFor(1.5);
             settle();
             ASSERT_TRUE(bridge && bridge->wasConnected());
             auto& panel = *CallModuleController::sharedController().conferencePanels().at(0);
             ASSERT_TRUE(panel.outlets().addCalls->isEnabled());
             click(*panel.outlets().addCalls);
             runFor(0.5);
             settle();
             ASSERT_FALSE(call->isLive()) << "the call joined the conference";
             EXPECT_TRUE(window().isVisible()) << "the picture goes on in the conference";
             click(*panel.outlets().end);
         }},
        {"transferred away", false,
         [&](const auto& call) {
             Scenario().callsTo(carol, RemoteAnswer::answers);
             call->blindTransfer(carol);
         }},
        {"failed", true, [](const auto&) {}},
        {"quit", false,
         [&](const auto&) {
             app().terminate(nullptr);
             confirm();
         }},
        {"signed out", false,
         [&](const auto&) {
             controller().logout(nullptr);
             runFor(0.5);
             confirm();
         }},
        {"signed out by the server", false,
         [&](const auto&) {
             Scenario().serverForcedLogout();
             runFor(0.5);
             confirm();
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        // Each road starts a fresh application, so no call, window or sign-out of an earlier road
        // carries over.
        startClean();
        signIn();
        std::shared_ptr<Conversation> call;
        if (road.placedUnreachable) {
            // A video call from the call entry: the window comes up at once, the party is
            // never reached.
            Scenario().callsTo(bob, RemoteAnswer::unreachable);
            // Typing into the call entry and calling places the video call the unreachable road
            // needs; isVideo confirms the kind.
            typeInto(*PrimaryModuleController::sharedController().getCallEntryField(), "bob");
            PrimaryModuleController::sharedController().call(1);
            settle();
            call = areaPanel()->conversation();
            ASSERT_TRUE(call && call->isVideo());
        } else {
            call = answerVideoCall();
            runFor(0.5);
        }
        auto* camera = ToolbarController::sharedController().button(ToolbarController::cameraTag);
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(window().isVisible());
        ASSERT_EQ(camera->state(), platform::OnState);
        ASSERT_TRUE(cameraRunning());
        // The far-end layer is kept before the call ends, so its frame count can still be read
        // once the window is gone.
        const auto remote = view().remoteLayer();

        road.end(call);
        // Five seconds covers the slowest road: the unreachable call failing, the transfer, and
        // the sign-outs with their confirmations.
        runFor(5);
        settle();

        const auto shown = platform::WindowServer::shared().orderedWindows();
        // Checking the window server's ordered list as well as isVisible catches a window that
        // reports hidden but is still on screen.
        EXPECT_EQ(std::find(shown.begin(), shown.end(), &window()), shown.end())
            << "the video window is still on the screen";
        EXPECT_FALSE(window().isVisible());
        EXPECT_FALSE(call->isLive());
        EXPECT_FALSE(cameraRunning());
        EXPECT_EQ(camera->state(), platform::OffState) << "the camera button still lit";
        // The far end's picture stops moving.
        const auto frames = remote->framesRendered();
        runFor(1);
        EXPECT_EQ(remote->framesRendered(), frames) << "the far end's picture still moves";
        // After a quit or a sign-out the phone service may no longer exist, so the remote video
        // check runs only when it does.
        if (auto p = engine().phoneService())
            EXPECT_EQ(p->getRemoteVideoService()->videoConversation(), nullptr);
    }
}

} // namespace
