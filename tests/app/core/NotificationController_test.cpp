/*
 * Tests that NotificationController turns each kind of notice into an alert sheet on a window,
 * records the pressed button as the notice's answer, and marks the notice handled. Each test
 * starts from a fresh main run loop on a manual clock, a reset application and window server, and
 * a titled main window ordered front. A presentation hook collects every alert shown, so sheet()
 * can tell whether the newest one is the sheet the window has attached. The later tests move time
 * with performAfterDelay and runFor to check that a notice waits behind a modal window and is
 * retried every NotificationController::retryInterval until it can show.
 */
#include "BuildPaths.h"
#include "app/core/NotificationController.h"
#include "app/base/SheetsTracker.h"
#include "engine/PhoneService.h"
#include "engine/Scenario.h"
#include "engine/StartupService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/Value.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"
#include "support/Localization.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Alert;
using platform::Rect;
using platform::RunLoop;
using platform::Window;
using Answer = Notification::Answer;

// A main window on an empty window server, a manual clock, and every alert that is shown.
class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual clock lets the tests move time themselves with runFor and runUntilIdle
        // instead of waiting in real time.
        RunLoop::resetMain(std::make_shared<platform::ManualClock>());
        platform::Application::resetSharedApplication();
        platform::WindowServer::shared().reset();
        platform::Bundle::setMainBundlePath(build_paths::resourcesDir());
        resetLocalizationCache();
        window = platform::make<Window>(Rect(100, 100, 400, 300), platform::TitledWindowMask);
        window->orderFront(nullptr);
        // The hook keeps a shared reference to each presented alert, so an alert stays alive after
        // its sheet has ended and the tests can still check its window and answer.
        Alert::setPresentationHook(
            [this](Alert& alert) { shown.push_back(alert.shared_from_this()); });
    }
    void TearDown() override {
        // Open sheets are closed while the hook, the alerts and the window are still held, before
        // any of them is dropped.
        SheetsTracker::sharedController().closeAllSheets();
        Alert::setPresentationHook({});
        shown.clear();
        window.reset();
        // Drops the engine that the engine test builds, so the next test does not inherit its
        // services or delegates.
        StartupService::resetInstance();
        platform::WindowServer::shared().reset();
        platform::Application::resetSharedApplication();
        RunLoop::resetMain();
        // The program's own brand again, for whatever runs next.
        platform::Bundle::setMainBundlePath(build_paths::resourcesDir());
        resetLocalizationCache();
    }

    static NotificationController& controller() {
        return NotificationController::sharedController();
    }
    static std::shared_ptr<Notification> notice(Notification::Type type, std::string extra = {}) {
        return std::make_shared<Notification>(type, std::move(extra));
    }
    // The sheet on the window now, if it is an alert.
    Alert* sheet() const {
        // Only the newest shown alert counts, and only while it is what the window has attached;
        // an older alert or a sheet from elsewhere gives nullptr.
        if (shown.empty() || window->attachedSheet() != shown.back()->window()) {
            return nullptr;
        }
        return shown.back().get();
    }
    // Button titles in the order of buttons(), which is the index that pressButtonForTesting
    // takes.
    static std::vector<std::string> titles(const Alert& alert) {
        std::vector<std::string> result;
        for (const auto& button : alert.buttons()) {
            result.push_back(button->title());
        }
        return result;
    }

    std::shared_ptr<Window> window;
    std::vector<std::shared_ptr<Alert>> shown;
};

// The program's resources under another brand: the product and its maker renamed.
void useRenamedBrand(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    // Every resource except Info.plist is linked into the folder, so the localized texts are the
    // program's own and only the names in Info.plist change.
    const fs::path resources = build_paths::resourcesDir();
    for (const auto& entry : fs::directory_iterator(resources))
        if (entry.path().filename() != "Info.plist")
            fs::create_symlink(entry.path(), folder / entry.path().filename());
    // ASSERT_TRUE in a void helper only returns from the helper, which is why the caller wraps it
    // in ASSERT_NO_FATAL_FAILURE.
    auto info = platform::Value::readPropertyListFile(resources / "Info.plist");
    ASSERT_TRUE(info);
    info->setObject("CFBundleName", "Brightline");
    info->setObject("CompanyName", "Northwind");
    foundation_test::writeFile(folder / "Info.plist", info->toPropertyList());
    // The bundle points at the new folder and the localization cache is emptied, so texts are
    // looked up again with the new product and maker names.
    platform::Bundle::setMainBundlePath(folder);
    resetLocalizationCache();
}

// Each notice, under a brand whose names are not the program's own: the texts name the
// product and its maker as the brand does.
TEST_F(NoticeTest, EachKindOfNoticeShowsItsSheetAndTheButtonPressedAnswersIt) {
    // The folder lives only as long as the test body; TearDown points the bundle back at the real
    // resources.
    const foundation_test::TempDir bundle;
    ASSERT_NO_FATAL_FAILURE(useRenamedBrand(bundle.path()));
    const std::string title = "Login information:";
    // One row per notice: what is passed in, what the sheet must show, which button index is
    // pressed and what answer that must leave on the notice.
    const struct {
        const char* name;
        Notification::Type type;
        std::string extra;
        std::string message;
        std::string information;
        std::vector<std::string> buttons;
        platform::AlertStyle style;
        std::size_t pressed;
        // std::nullopt where pressing the button leaves no answer, as for both forced-out config
        // update rows, whose only button is Okay.
        std::optional<Answer> answer;
    } cases[] = {
        {"another instance was forced out",
         Notification::typeResourceConflict_AnotherInstanceWasForcedOut,
         "",
         title,
         "Ready to Call. Another instance of Brightline was automatically logged out.",
         {"Okay"},
         platform::AlertStyle::Warning,
         0,
         Answer::dismiss},
        {"another instance forced us out",
         Notification::typeResourceConflict_AnotherInstanceForcedUsOut,
         "",
         "You have been logged out by another instance of Brightline.",
         "",
         {"Okay"},
         platform::AlertStyle::Warning,
         0,
         Answer::dismiss},
        {"on a call: Yes",
         Notification::typeResourceConflict_AnotherInstanceIsOnACall,
         "",
         title,
         "Another instance of Brightline is on a phone call. Would you like to log out that "
         "other instance and terminate the call?",
         {"Yes", "No"},
         platform::AlertStyle::Warning,
         0,
         Answer::yes},
        {"on a call: No",
         Notification::typeResourceConflict_AnotherInstanceIsOnACall,
         "",
         title,
         "Another instance of Brightline is on a phone call. Would you like to log out that "
         "other instance and terminate the call?",
         {"Yes", "No"},
         platform::AlertStyle::Warning,
         1,
         Answer::no},
        {"emergency call",
         Notification::typeResourceConflict_AnotherInstanceIsOnAnEmergencyCall,
         "",
         title,
         "Cannot log in at this time. Another instance of Brightline is on an emergency phone "
         "call.",
         {"Okay"},
         platform::AlertStyle::Critical,
         0,
         Answer::dismiss},
        {"network forced us out",
         Notification::typeConfigUpdate_ForcedOut,
         "Your administrator changed your settings.",
         "You have been logged out:",
         "Your administrator changed your settings.",
         {"Okay"},
         platform::AlertStyle::Warning,
         0,
         std::nullopt},
        {"network forced us out, no reason given",
         Notification::typeConfigUpdate_ForcedOut,
         "",
         "You have been logged out:",
         "You have been logged out by the Northwind network.",
         {"Okay"},
         platform::AlertStyle::Warning,
         0,
         std::nullopt},
    };
    // All rows reuse the same window; each row checks at its end that its sheet is gone, so
    // sheet() sees the next row's alert.
    for (const auto& c : cases) {
        auto n = notice(c.type, c.extra);
        controller().doNotificationForWindow(n, window.get());
        Alert* alert = sheet();
        ASSERT_NE(alert, nullptr) << c.name;
        EXPECT_EQ(alert->messageText(), c.message) << c.name;
        EXPECT_EQ(alert->informativeText(), c.information) << c.name;
        EXPECT_EQ(titles(*alert), c.buttons) << c.name;
        EXPECT_EQ(alert->alertStyle(), c.style) << c.name;
        // While its sheet is up, the controller has exactly one sheet registered with
        // SheetsTracker under itself as creator.
        EXPECT_EQ(SheetsTracker::sharedController().sheetsForCreator(&controller()).size(), 1u)
            << c.name;

        // Index 0 is the first button; the "on a call: No" row presses index 1 to get Answer::no.
        alert->pressButtonForTesting(c.pressed);
        EXPECT_EQ(n->answer(), c.answer) << c.name;
        EXPECT_TRUE(n->hasBeenHandled()) << c.name;
        // After the press the sheet is detached, its window hidden, and the tracker holds no sheet
        // for the controller.
        EXPECT_EQ(window->attachedSheet(), nullptr) << c.name;
        EXPECT_FALSE(alert->window()->isVisible()) << c.name;
        EXPECT_TRUE(SheetsTracker::sharedController().sheetsForCreator(&controller()).empty())
            << c.name;
    }
}

// The road from the engine: a notice the network sends reaches the controller through the
// notification service, and the answer lands on the engine's own notice object.
class EngineNotices : public OVNotificationServicePro {
public:
    explicit EngineNotices(Window& window) : window_(window) {}
    // Each delivered notice is kept, so the test can read the answer on the engine's own object,
    // and is passed straight to the controller for the held window.
    void ovnsNewNotification(const std::shared_ptr<Notification>& notification) override {
        received.push_back(notification);
        NotificationController::sharedController().doNotificationForWindow(notification, &window_);
    }
    std::vector<std::shared_ptr<Notification>> received;

private:
    Window& window_;
};

TEST_F(NoticeTest, TheAnswerToAnEngineNoticeReachesTheEngine) {
    // Two rounds with the same notice: button 0 must yield Answer::yes and button 1 Answer::no.
    for (const auto& [button, answer] : {std::pair{0u, Answer::yes}, std::pair{1u, Answer::no}}) {
        // Each round builds a new StartupService instance and takes its notification service.
        StartupService::resetInstance();
        auto service = StartupService::instance().phoneService()->getNotificationService();
        EngineNotices delegate(*window);
        service->setDelegate(&delegate);

        // The scenario posts the notice through the engine; runUntilIdle lets its delivery to the
        // delegate run on the main loop before the checks.
        Scenario().notice(Notification::typeResourceConflict_AnotherInstanceIsOnACall);
        RunLoop::main().runUntilIdle();
        ASSERT_EQ(delegate.received.size(), 1u);
        ASSERT_NE(sheet(), nullptr);
        sheet()->pressButtonForTesting(button);
        EXPECT_EQ(delegate.received[0]->answer(), answer);
        EXPECT_TRUE(delegate.received[0]->hasBeenHandled());
        // The service is given a raw pointer, so the delegate is removed before it goes out of
        // scope at the end of the round.
        service->removeDelegate(&delegate);
    }
}

TEST_F(NoticeTest, ANoticeWaitsBehindAModalWindowAndIsShownWithinHalfASecondOfItsEnd) {
    // A sheet of someone else is open and will be closed before the notice shows.
    auto other = platform::make<Window>(Rect(0, 0, 300, 200), platform::TitledWindowMask);
    other->orderFront(nullptr);
    auto otherSheet = Alert::alert();
    otherSheet->addButtonWithTitle("OK");
    std::optional<int> otherCode;
    otherSheet->beginSheetModalForWindow(*other, [&](int code) { otherCode = code; });
    int creator = 0;
    // Registering the other sheet with SheetsTracker under a local creator puts it among the
    // sheets that are closed before the notice shows, as checked at the end.
    SheetsTracker::sharedController().registerSheet(otherSheet->window()->sharedWindow(), &creator);
    // Forgets the other alert, so sheet() can only return the notice's alert.
    shown.clear();

    auto dialog = platform::make<platform::Panel>(Rect(0, 0, 200, 100), platform::TitledWindowMask);
    auto n = notice(Notification::typeResourceConflict_AnotherInstanceForcedUsOut);
    RunLoop& loop = RunLoop::main();
    std::vector<bool> sheetWhileModal;
    // These actions are scheduled in ModalPanelRunLoopMode so they fire while runModalForWindow
    // runs the loop; the notice arrives at 0.3 s, during the modal loop.
    loop.performAfterDelay(0.3, [&] { controller().doNotificationForWindow(n, window.get()); },
                           {platform::ModalPanelRunLoopMode});
    // Samples at 0.9, 1.4 and 1.9 s, all while the dialog is modal, so none may find a sheet on
    // the window.
    for (double at : {0.9, 1.4, 1.9}) {
        loop.performAfterDelay(
            at, [&] { sheetWhileModal.push_back(window->attachedSheet() != nullptr); },
            {platform::ModalPanelRunLoopMode});
    }
    // At 2.0 s the modal loop stops and runModalForWindow returns.
    loop.performAfterDelay(2.0, [] { platform::Application::sharedApplication().stopModal(); },
                           {platform::ModalPanelRunLoopMode});
    platform::Application::sharedApplication().runModalForWindow(*dialog);

    EXPECT_EQ(sheetWhileModal, (std::vector<bool>{false, false, false}));
    // The other sheet is left untouched for as long as the notice waits.
    EXPECT_FALSE(otherCode);
    // Still queued right after the modal loop, shown on the retry's next firing.
    EXPECT_EQ(window->attachedSheet(), nullptr);
    // One more retry interval lets the pending retry fire now that no modal window is open.
    loop.runFor(NotificationController::retryInterval);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(otherCode, platform::RunStoppedResponse) << "open sheets are closed first";
    EXPECT_EQ(other->attachedSheet(), nullptr);
}

TEST_F(NoticeTest, TheRetryRepeatsEveryHalfSecondWhileAModalWindowIsOpen) {
    auto dialog = platform::make<platform::Panel>(Rect(0, 0, 200, 100), platform::TitledWindowMask);
    auto& server = platform::WindowServer::shared();
    // The modal session is begun directly on the window server, without a modal run loop, so time
    // is moved by runFor on the main loop.
    const auto session = server.beginModalSessionForWindow(*dialog);
    auto n = notice(Notification::typeResourceConflict_AnotherInstanceWasForcedOut);
    controller().doNotificationForWindow(n, window.get());
    // Each firing finds the modal window and schedules the next one, half a second later.
    for (int retry = 0; retry < 4; ++retry) {
        // Exactly one retry is pending at each firing, so retries do not pile up while the modal
        // window stays open.
        EXPECT_EQ(RunLoop::main().pendingCount(), 1u) << retry;
        RunLoop::main().runFor(NotificationController::retryInterval);
        EXPECT_EQ(window->attachedSheet(), nullptr) << retry;
    }
    server.endModalSession(session);
    // The retry scheduled by the last firing is due half a second later: 0.49 s falls just short
    // of it and the extra 0.01 s reaches it.
    RunLoop::main().runFor(0.49);
    EXPECT_EQ(window->attachedSheet(), nullptr);
    RunLoop::main().runFor(0.01);
    EXPECT_NE(sheet(), nullptr);
}

TEST_F(NoticeTest, HandledNoticesAreNeitherShownNorAnsweredAgain) {
    // Handled before it arrives.
    auto early = notice(Notification::typeResourceConflict_AnotherInstanceIsOnACall);
    // A notice already handled on arrival shows no sheet.
    early->makeHasBeenHandled();
    controller().doNotificationForWindow(early, window.get());
    EXPECT_EQ(window->attachedSheet(), nullptr);

    // Handled while it waits behind a modal window.
    auto dialog = platform::make<platform::Panel>(Rect(0, 0, 200, 100), platform::TitledWindowMask);
    auto& server = platform::WindowServer::shared();
    const auto session = server.beginModalSessionForWindow(*dialog);
    auto queued = notice(Notification::typeResourceConflict_AnotherInstanceIsOnACall);
    controller().doNotificationForWindow(queued, window.get());
    // Handled while queued: once the modal session ends and a second passes, nothing is shown and
    // no retry remains scheduled.
    queued->makeHasBeenHandled();
    server.endModalSession(session);
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_EQ(RunLoop::main().pendingCount(), 0u) << "no retry is left";

    // Handled while its sheet is up: the button press gives no answer.
    auto shownNotice = notice(Notification::typeResourceConflict_AnotherInstanceIsOnACall);
    controller().doNotificationForWindow(shownNotice, window.get());
    ASSERT_NE(sheet(), nullptr);
    // Handled while its sheet is up: answer() stays empty after the press.
    shownNotice->makeHasBeenHandled();
    sheet()->pressButtonForTesting(0);
    EXPECT_FALSE(shownNotice->answer());
}

TEST_F(NoticeTest, ASheetEndedFromOutsideGivesNoAnswerButHandlesTheNotice) {
    // A second notice for the same window closes the first one's sheet before it shows.
    auto first = notice(Notification::typeResourceConflict_AnotherInstanceIsOnACall);
    controller().doNotificationForWindow(first, window.get());
    Alert* firstSheet = sheet();
    ASSERT_NE(firstSheet, nullptr);
    auto second = notice(Notification::typeConfigUpdate_ForcedOut);
    // A second notice for the same window ends the first one's sheet, which leaves the first
    // notice handled but with no answer.
    controller().doNotificationForWindow(second, window.get());
    EXPECT_FALSE(first->answer());
    EXPECT_TRUE(first->hasBeenHandled());
    EXPECT_FALSE(firstSheet->window()->isVisible());
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->messageText(), "You have been logged out:");

    // Logout or quit closes every sheet.
    SheetsTracker::sharedController().closeAllSheets();
    EXPECT_TRUE(second->hasBeenHandled());
    EXPECT_FALSE(second->answer());
    EXPECT_EQ(window->attachedSheet(), nullptr);
}

TEST_F(NoticeTest, ANoticeOfAnUnknownKindShowsNothing) {
    // typeOther shows no sheet and leaves the notice unhandled.
    auto n = notice(Notification::Type::typeOther);
    controller().doNotificationForWindow(n, window.get());
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_FALSE(n->hasBeenHandled());
}

} // namespace
