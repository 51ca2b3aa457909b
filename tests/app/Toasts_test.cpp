/*
 * Tests how the application places, queues and closes toast windows, and how the user's settings
 * shape them. The first tests call the slot arithmetic directly: a toast's anchor is its window's
 * top-right corner, rows stack down from the screen's top-right and columns step left. `ToastTest`
 * signs in a demo engine and attaches an `AppController` to the phone's toast service. Each test
 * raises events through a `Scenario` and lets the run loop settle, then checks the shown
 * controllers, the slot flags, the waiting queue, the tones played and the Dock's attention
 * requests. `AlertListToastTest` covers alert-list toasts in a running signed-in program, checked
 * against the contact store and the contact editor.
 */
#include "AppTestSupport.h"
#include "app/contacts/ContactEditorController.h"
#include "app/core/SignInTestSupport.h"
#include "app/core/StateReport.h"
#include "app/base/DockController.h"
#include "app/calls/ToastWindowController.h"
#include "app/core/ToastSlots.h"
#include "engine/ContactStore.h"
#include "engine/ConversationService.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/Scenario.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Button.h"
#include "platform/kit/Cell.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Notifications.h"
#include "widgets/QXImageButton.h"
#include "widgets/QXToolWindow.h"

#include <algorithm>
#include <map>
#include <set>

using namespace app_test;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// Every expected anchor follows from a 1440 x 900 screen and a 300 x 60 toast: a row pitch of 60 +
// 5 = 65 and a column pitch of 300 + 5 = 305. The top row sits at 900 - 30 = 870, so slot 11 is at
// 870 - 11 * 65 = 155. Slot 49 falls in column 4, row 1: 1430 - 4 * 305 = 210 and 870 - 65 = 805.
TEST(ToastPlacement, SlotsStackDownFromTheTopRightCornerInColumns) {
    const Rect screen(0, 0, 1440, 900);
    const Size toast(300, 60);
    // Each case pairs a slot, an optional window size and a screen with the anchor it must give;
    // `name` is printed when a case fails.
    const struct {
        const char* name;
        int slot;
        std::optional<Size> window;
        Rect screen;
        Point anchor;
    } cases[] = {
        {"first slot: 10 in from the right, 30 down", 0, toast, screen, {1430, 870}},
        {"a pitch of 65 per row", 1, toast, screen, {1430, 805}},
        {"last row of the first column", 11, toast, screen, {1430, 155}},
        {"12 rows a column: the second column", 12, toast, screen, {1125, 870}},
        {"second column, second row", 13, toast, screen, {1125, 805}},
        {"third column starts at 24 (it used to land on slot 12)", 24, toast, screen, {820, 870}},
        {"the last slot", 49, toast, screen, {210, 805}},
        {"a screen beside the main one", 0, toast, Rect(1440, 100, 1280, 800), {2710, 870}},
        {"no window: a pitch of 5", 2, std::nullopt, screen, {1430, 860}},
        {"no screen: one row a column, nothing divided by zero", 3, toast, Rect(), {-925, -30}},
        {"a toast taller than half the screen: one row",
         1,
         Size(300, 60),
         Rect(0, 0, 1440, 100),
         {1125, 70}},
    };
    // With an empty screen, each column holds one row, so slot 3 is column 3: x = 0 - 10 - 3 * 305
    // = -925 and y = 0 - 30 = -30. The beside-the-main-screen case shifts by the screen's origin:
    // 1440 + 1280 - 10 = 2710 and 100 + 800 - 30 = 870.
    for (const auto& c : cases) {
        EXPECT_EQ(toast_slots::anchorForSlot(c.slot, c.window, c.screen), c.anchor) << c.name;
    }
    // 900 / 65 would be 13.8, yet only 12 rows fit a column. A height of 0, or a height below one
    // pitch, still gives one row, so the slot arithmetic never divides by zero.
    EXPECT_EQ(toast_slots::rowsPerColumn(900, 65), 12);
    EXPECT_EQ(toast_slots::rowsPerColumn(0, 65), 1);
    EXPECT_EQ(toast_slots::rowsPerColumn(100, 65), 1);
}

// Each frame is rebuilt from its anchor as the top-right corner. The 400-high toast is taller than
// half the screen, so it checks the one-row-a-column case over all 50 slots.
TEST(ToastPlacement, NoTwoOfTheFiftySlotsOverlap) {
    for (const Size toast : {Size(300, 60), Size(260, 70), Size(200, 400)}) {
        std::vector<Rect> frames;
        for (int slot = 0; slot < 50; ++slot) {
            const Point a = toast_slots::anchorForSlot(slot, toast, Rect(0, 0, 1440, 900));
            frames.push_back(
                Rect(a.x - toast.width, a.y - toast.height, toast.width, toast.height));
        }
        for (std::size_t i = 0; i < frames.size(); ++i) {
            for (std::size_t j = i + 1; j < frames.size(); ++j) {
                EXPECT_FALSE(frames[i].intersects(frames[j]))
                    << "slots " << i << " and " << j << " for height " << toast.height;
            }
        }
    }
}

// A `true` entry means the slot is taken. With every entry taken the answer is none; with 31 and 7
// freed, the lowest, 7, wins, whatever the order they were freed in.
TEST(ToastPlacement, TheFirstFreeSlotIsTheLowest) {
    std::vector<bool> slots(50, true);
    EXPECT_EQ(toast_slots::firstFreeSlot(slots), std::nullopt);
    slots[31] = false;
    slots[7] = false;
    EXPECT_EQ(toast_slots::firstFreeSlot(slots), 7);
}

// An application controller listening to a signed-in engine's toasts, on the headless
// 1440 x 900 screen, with every alert setting on.
class ToastTest : public AppTest {
protected:
    // The order matters: the controller can attach only after sign-in has created the phone
    // services, and a failed sign-in stops here before anything uses them. The tones are cleared
    // last so sounds from sign-in don't count against a test's expected tones.
    void SetUp() override {
        AppTest::SetUp();
        initializeDemoEngine();
        signInDemoUser();
        if (HasFatalFailure())
            return;
        // The scenario is created only after sign-in, so each test's events go to the signed-in
        // engine.
        scenario_.emplace();

        controller = std::make_unique<AppController>();
        controller->attachToastService(phone()->getToastService(),
                                       phone()->getPhoneStatusService());
        for (const char* name : {"enableAlerts", "enableIncomingCallAlert", "enableNewImAlert",
                                 "enableOnlineAlert", "enableOfflineAlert", "enableSounds"}) {
            setAlert(name, true);
        }
        phone()->getTonePlayer()->clearPlayedTones();
    }
    // This also runs in the middle of a test (the alert-settings cases), so it must leave nothing
    // behind for the next `SetUp`. The controller goes before the scenario, and the shared Dock
    // controller and main-window lookup are cleared so no test sees another's window.
    void TearDown() override {
        controller.reset();
        scenario_.reset();
        DockController::releaseSharedDockController();
        DockController::setMainWindowLookup({});
        AppTest::TearDown();
    }

    static std::shared_ptr<PhoneService> phone() { return engine().phoneService(); }
    // After running the clock, `settle` lets the work the timers queued finish before the test
    // looks.
    static void pass(double seconds) {
        platform::RunLoop::main().runFor(seconds);
        settle();
    }
    // Writes one boolean under preferences/alerts in the phone's settings tree.
    static void setAlert(std::string_view name, bool on) {
        phone()
            ->getPreferenceSettings()
            ->sub("preferences")
            ->sub("alerts")
            ->sub(name)
            ->setBoolSetting(on, true);
    }
    std::size_t shown() const { return controller->toastWindowControllers().size(); }
    // Counts the slot flags that are `true`, which is not always the number of controllers shown.
    int takenSlots() const {
        const auto& slots = controller->toastSlots();
        return static_cast<int>(std::count(slots.begin(), slots.end(), true));
    }
    const ToastWindowController& toast(std::size_t i) const {
        return *controller->toastWindowControllers().at(i);
    }
    // `count` notices shown until removed, each let through the run loop.
    void notices(int count) {
        // Notices are numbered from 0, so a test can find the nth one by its title, "notice n".
        for (int i = 0; i < count; ++i) {
            scenario().otherNotice("notice " + std::to_string(i));
        }
        settle();
    }

    // A call toast whose call is not known (a call the engine let go of), with the same text
    // for name and address.
    static void ringingToast(const std::string& text) {
        // Built by hand and added straight to the toast service, this toast has no conversation
        // behind it, which is what makes its call unanswerable.
        auto toast = std::make_shared<Toast>(Toast::typeIncomingCall);
        toast->setDisplay(text, text);
        phone()->getToastService()->addToast(toast);
        settle();
    }

    Scenario& scenario() { return *scenario_; }

    std::optional<Scenario> scenario_;
    std::unique_ptr<AppController> controller;
};

// The window's top-right corner, (1430, 870), is slot 0's anchor from the placement test.
TEST_F(ToastTest, ANoticeIsShownInTheFirstSlotAtTheTopRightOfTheScreen) {
    notices(1);
    ASSERT_EQ(shown(), 1u);
    EXPECT_EQ(toast(0).slot(), 0);
    EXPECT_TRUE(controller->toastSlots()[0]);
    EXPECT_EQ(toast(0).title(), "notice 0");

    QXToolWindow* window = toast(0).window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->type(), QXToolWindow::toastType());
    EXPECT_TRUE(window->hasShadow());
    EXPECT_EQ(window->frame().maxX(), 1430);
    EXPECT_EQ(window->frame().maxY(), 870);
}

// A notice from the network is read whole: its caption says what it is, its lines wrap inside
// a toast grown to hold them, and it stays, through the logout it may announce, until the
// user closes it.
TEST_F(ToastTest, ANoticeFromTheNetworkIsShownWholeAndStaysUntilClosed) {
    // The short notice goes first so the long one lands in slot 1. Later, the long notice's window
    // can be compared with a one-line toast.
    const std::string longText =
        "Your administrator is updating your settings. Calls in progress are not affected, but "
        "you will be asked to sign in again when the new settings are ready.";
    scenario().otherNotice("Short.");
    scenario().otherNotice(longText);
    settle();
    ASSERT_EQ(shown(), 2u);
    const ToastWindowController& brief = toast(0);
    const ToastWindowController& notice = toast(1);
    EXPECT_TRUE(notice.isNotice());
    EXPECT_EQ(notice.message(), "Network notification");
    EXPECT_EQ(notice.title(), longText);
    EXPECT_EQ(notice.outlets().answer, nullptr) << "a notice is not a call";
    ASSERT_NE(notice.outlets().close, nullptr);

    // The text lies inside the toast, below its caption, as high as its wrapped lines.
    const auto& text = *notice.outlets().message;
    const Rect content = notice.window()->contentView()->bounds();
    EXPECT_TRUE(content.containsRect(text.frame()));
    EXPECT_LE(text.frame().maxY(), notice.outlets().caption->frame().minY());
    // The text is measured against a bound 1e6 high, so nothing clips it. The frame must be at
    // least that high for the whole text to show.
    const double wrapped =
        text.cell()->cellSizeForBounds(Rect(0, 0, text.frame().width(), 1e6)).height;
    EXPECT_GE(text.frame().height(), wrapped);
    // A height over three default lines shows the text really wraps, so the check above tests
    // something.
    EXPECT_GT(wrapped, 3 * text.font().defaultLineHeightForFont()) << "the long text wraps";
    EXPECT_GT(notice.window()->frame().height(), brief.window()->frame().height());

    // What the screen shows: the whole text, nothing cut.
    bool reported = false;
    // This walks every view of every window in the state report. At least one view must hold the
    // whole text and not be marked cut.
    const platform::Value state = state_report::currentState();
    for (const auto& window : *state["windows"].array())
        for (const auto& view : *window["views"].array())
            if (view["text"].stringValue() == longText) {
                reported = true;
                EXPECT_FALSE(view["cut"].boolValue());
            }
    EXPECT_TRUE(reported);

    // A toast with a timer (a device's) comes beside them; the clock runs until that timer has
    // taken it away, and the notices, which have none, are still there.
    scenario().deviceChange(Toast::DeviceEvent::headsetIn, "Headset");
    settle();
    ASSERT_EQ(shown(), 3u);
    // The run loop goes on until only the two notices remain, giving up after 60 seconds.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return shown() == 2u; }, 60))
        << "the device's toast never went";
    EXPECT_TRUE(notice.window()->isVisible() && brief.window()->isVisible())
        << "a notice has no timer";

    // A logout keeps the notices in their slots; the next session's toasts go elsewhere.
    controller->detachToastService(true);
    ASSERT_EQ(shown(), 2u);
    EXPECT_EQ(takenSlots(), 2);
    EXPECT_TRUE(notice.window()->isVisible());
    controller->attachToastService(phone()->getToastService(), phone()->getPhoneStatusService());
    scenario().otherNotice("Next session.");
    settle();
    ASSERT_EQ(shown(), 3u);
    // Slots 0 and 1 are still held by the kept notices, so the first toast of the next session
    // takes slot 2.
    EXPECT_EQ(toast(2).slot(), 2);

    // The close box lets it go and frees its slot.
    auto closing = controller->toastWindowControllers().at(1);
    closing->outlets().close->performClick(nullptr);
    // The controller leaves the list and frees its slot at once, but its window stays up until the
    // fade ends.
    EXPECT_EQ(shown(), 2u);
    EXPECT_FALSE(controller->toastSlots()[1]);
    pass(ToastWindowController::fadeDuration + 0.1);
    EXPECT_FALSE(closing->window()->isVisible());
}

// There are 50 slots, so notice 50 (the 51st) goes to the waiting queue instead of to a window.
TEST_F(ToastTest, TheFiftyFirstToastWaitsForASlotAndTakesTheFirstOneFreed) {
    notices(51);
    ASSERT_EQ(shown(), 50u);
    EXPECT_EQ(takenSlots(), 50);
    ASSERT_EQ(controller->waitingToasts().size(), 1u);
    // A slot of -1 or below would mean a controller was shown without a place.
    for (const auto& c : controller->toastWindowControllers()) {
        EXPECT_GE(c->slot(), 0) << "no toast without a slot";
    }

    // Shown toasts never overlap, across every column break.
    std::vector<Rect> frames;
    // The notices took the lowest free slot one after another, so the list index equals the slot
    // here, and `frames[17]` is slot 17's frame.
    for (const auto& c : controller->toastWindowControllers()) {
        frames.push_back(c->window()->frame());
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        for (std::size_t j = i + 1; j < frames.size(); ++j) {
            EXPECT_FALSE(frames[i].intersects(frames[j])) << i << " and " << j;
        }
    }

    // The engine takes the toast of slot 17 back: the waiting one takes that slot.
    const auto waiting = controller->waitingToasts().front();
    // The toast and window of slot 17 are read before removal, while index 17 still names that
    // controller.
    const auto taken = toast(17).toast();
    QXToolWindow* closedWindow = toast(17).window();
    phone()->getToastService()->removeToast(taken);
    EXPECT_TRUE(controller->waitingToasts().empty());
    ASSERT_EQ(shown(), 50u);
    // The waiting toast's controller is appended to the end of the list, so `back()` finds it.
    EXPECT_EQ(controller->toastWindowControllers().back()->toast(), waiting);
    EXPECT_EQ(controller->toastWindowControllers().back()->slot(), 17);
    EXPECT_EQ(controller->toastWindowControllers().back()->window()->frame(), frames[17]);
    EXPECT_EQ(takenSlots(), 50);
    (void)closedWindow;

    // Without anyone waiting, a removal just frees the slot.
    phone()->getToastService()->removeToast(toast(0).toast());
    EXPECT_FALSE(controller->toastSlots()[0]);
    EXPECT_EQ(takenSlots(), 49);
}

// Sixty toasts over the fifty places: ten wait, and each takes, in the order they came, the
// place the next shown toast gives up, wherever it is; none is lost and none overlaps.
TEST_F(ToastTest, SixtyToastsShareTheFiftyPlacesInTurn) {
    // Ten notices wait, 50 through 59, in the order they were raised.
    notices(60);
    ASSERT_EQ(shown(), 50u);
    ASSERT_EQ(controller->waitingToasts().size(), 10u);
    // The freed slots cross both ends and every column break (11/12, 23/24, 36), so each waiter
    // must take exactly the place given up.
    const int freed[] = {49, 0, 23, 24, 11, 12, 36, 5, 48, 30};
    // Each place's frame is recorded by slot before anything moves, so each taker can be checked
    // against it.
    std::map<int, Rect> places;
    for (const auto& c : controller->toastWindowControllers())
        places[c->slot()] = c->window()->frame();
    for (int n = 0; n < 10; ++n) {
        const auto& list = controller->toastWindowControllers();
        // The holder is looked up by slot, not by index, because each taker is appended to the end
        // and list positions shift.
        const auto holder = std::find_if(list.begin(), list.end(),
                                         [&](const auto& c) { return c->slot() == freed[n]; });
        ASSERT_NE(holder, list.end()) << "slot " << freed[n];
        phone()->getToastService()->removeToast((*holder)->toast());
        settle();
        const auto& taker = *controller->toastWindowControllers().back();
        // Each time one place is freed, the oldest waiter, notice 50 + n, takes it.
        EXPECT_EQ(taker.title(), "notice " + std::to_string(50 + n)) << "in the order they came";
        EXPECT_EQ(taker.slot(), freed[n]);
        EXPECT_EQ(taker.window()->frame(), places[freed[n]]);
        EXPECT_EQ(controller->waitingToasts().size(), static_cast<std::size_t>(9 - n));
        EXPECT_EQ(takenSlots(), 50);
    }
    std::vector<Rect> frames;
    std::set<int> slots;
    for (const auto& c : controller->toastWindowControllers()) {
        // Only visible windows are compared for overlap, but every controller's slot counts toward
        // one toast a place.
        if (c->window()->isVisible())
            frames.push_back(c->window()->frame());
        slots.insert(c->slot());
    }
    EXPECT_EQ(slots.size(), 50u) << "one toast a place";
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (std::size_t j = i + 1; j < frames.size(); ++j)
            EXPECT_FALSE(frames[i].intersects(frames[j])) << i << " and " << j;

    // Taken back one by one, the toasts leave every place free.
    for (int n = 0; n < 60 && shown() > 0; ++n)
        if (const auto taken = controller->toastWindowControllers().front()->toast())
            phone()->getToastService()->removeToast(taken);
    settle();
    EXPECT_EQ(takenSlots(), 0);
    EXPECT_TRUE(controller->waitingToasts().empty());
}

// The 51 notices leave one waiting, so the test can see who takes the freed slot.
TEST_F(ToastTest, AToastClosedFromItsWindowFreesItsSlot) {
    notices(51);
    const auto waiting = controller->waitingToasts().front();

    // A contact list's change closes it (close: with nil) just as a click would.
    auto closing = controller->toastWindowControllers().at(3);
    // `close(nullptr)` takes the same path as a click on the close box.
    closing->close(nullptr);
    EXPECT_EQ(closing->toast(), nullptr) << "detached from the engine's toast";
    ASSERT_EQ(shown(), 50u);
    EXPECT_EQ(controller->toastWindowControllers().back()->toast(), waiting);
    // The waiter takes slot 3, the one the closed toast gave up.
    EXPECT_EQ(controller->toastWindowControllers().back()->slot(), 3);

    // Its window fades and goes.
    EXPECT_TRUE(closing->window()->isVisible());
    // The window is still visible right after the close and stays up for the fade; a tenth of a
    // second more lets it finish.
    pass(ToastWindowController::fadeDuration + 0.1);
    EXPECT_FALSE(closing->window()->isVisible());

    // An engine toast taken back while it waited is never shown.
    scenario().otherNotice("late");
    settle();
    ASSERT_EQ(controller->waitingToasts().size(), 1u);
    // Removing the waiting toast from the service must take it out of the queue. No window opens
    // and the shown count stays 50.
    phone()->getToastService()->removeToast(controller->waitingToasts().front());
    EXPECT_TRUE(controller->waitingToasts().empty());
    EXPECT_EQ(shown(), 50u);
}

// Message and device toasts last 5 seconds, online and offline ones 3. Each case checks one tenth
// of a second before its end and again at its end.
TEST_F(ToastTest, TimedToastsHideThemselvesAndFreeTheirSlot) {
    const struct {
        const char* name;
        std::function<void(Scenario&)> raise;
        double seconds;
        bool devicesNotice;
    } cases[] = {
        {"message", [](Scenario& s) { s.incomingMessage("dave@chat.lumiq.example", "hi"); }, 5,
         false},
        {"online",
         [](Scenario& s) {
             s.presenceChange("erin@chat.lumiq.example", OVPresenceStatus::statusAvailable);
         },
         3, false},
        {"offline",
         [](Scenario& s) {
             s.presenceChange("dave@chat.lumiq.example", OVPresenceStatus::statusOffline);
         },
         3, false},
        {"device", [](Scenario& s) { s.deviceChange(Toast::DeviceEvent::headsetIn, "Headset"); }, 5,
         true},
    };
    int devicesNotices = 0;
    // The observer counts device-change notifications. Only the device case must post one, while
    // its toast is shown.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, MediaDevicesChangedNotification, nullptr,
        [&](const platform::Notification&) { ++devicesNotices; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.raise(scenario());
        settle();
        ASSERT_EQ(shown(), 1u);
        const int before = devicesNotices;
        pass(c.seconds - 0.1);
        EXPECT_EQ(shown(), 1u);
        pass(0.1);
        EXPECT_EQ(shown(), 0u);
        EXPECT_EQ(takenSlots(), 0);
        EXPECT_EQ(devicesNotices - before, c.devicesNotice ? 1 : 0);
    }
    // The observer's lambda captures a local by reference, so it is removed before that local goes
    // out of scope.
    platform::NotificationCenter::defaultCenter().removeObserver(this);

    // A toast shown until removed has no timer.
    scenario().alertListNotice("dave@chat.lumiq.example");
    settle();
    pass(60);
    EXPECT_EQ(shown(), 1u);
}

// The notice in slot 0 puts the first device toast in slot 1, so keeping that slot shows the
// takeover.
TEST_F(ToastTest, SomeToastsTakeOverTheOneAlreadyShown) {
    // A second device toast takes the first one's slot and closes it.
    notices(1);
    scenario().deviceChange(Toast::DeviceEvent::headsetIn, "Headset");
    settle();
    const auto firstDevice = controller->toastWindowControllers().back();
    EXPECT_EQ(firstDevice->slot(), 1);
    scenario().deviceChange(Toast::DeviceEvent::headsetOut, "Headset");
    settle();
    ASSERT_EQ(shown(), 2u);
    EXPECT_EQ(toast(1).slot(), 1);
    // The new device toast sits in the old one's slot but wraps a different engine toast; the
    // first one's window is closed.
    EXPECT_NE(toast(1).toast(), firstDevice->toast());
    EXPECT_FALSE(firstDevice->window()->isVisible());
    EXPECT_TRUE(controller->toastSlots()[1]) << "the slot stays with the new toast";

    // So does a second alert-list notice for the same contact, but not one for another.
    scenario().alertListNotice("dave@chat.lumiq.example");
    settle();
    // The first alert-list notice for this contact lands in the next free slot. The second for the
    // same contact must replace it there.
    const int daveSlot = controller->toastWindowControllers().back()->slot();
    scenario().alertListNotice("dave@chat.lumiq.example");
    scenario().alertListNotice("erin@chat.lumiq.example");
    settle();
    ASSERT_EQ(shown(), 4u);
    EXPECT_EQ(toast(2).slot(), daveSlot);
    // Slots 0, 1 and the first contact's slot are taken, so the other contact's notice goes to
    // slot 3.
    EXPECT_EQ(toast(3).slot(), 3);

    // A second offline toast of the same contact shows nothing and plays nothing.
    scenario().presenceChange("dave@chat.lumiq.example", OVPresenceStatus::statusOffline);
    settle();
    ASSERT_EQ(shown(), 5u);
    EXPECT_EQ(phone()->getTonePlayer()->playedTones().size(), 1u);
    const auto firstOffline = controller->toastWindowControllers().back()->toast();
    // A copy of the shown offline toast is given to the controller. As a duplicate, it adds no
    // window and plays no second tone.
    controller->toastAdded(std::make_shared<Toast>(*firstOffline));
    EXPECT_EQ(shown(), 5u);
    EXPECT_EQ(phone()->getTonePlayer()->playedTones().size(), 1u);
}

// Each case lists the alert settings it changes from the defaults, the event it raises, and the
// expected toast, tones and Dock attention. Only incoming calls request the Dock's attention, even
// when their toast is off.
TEST_F(ToastTest, TheAlertSettingsDecideWhatIsShownAndHeard) {
    const auto incomingCall = [](Scenario& s) { s.incomingCall("sip:bob@sip.lumiq.example"); };
    const auto online = [](Scenario& s) {
        s.presenceChange("erin@chat.lumiq.example", OVPresenceStatus::statusAvailable);
    };
    const auto message = [](Scenario& s) { s.incomingMessage("dave@chat.lumiq.example", "hello"); };
    const struct {
        const char* name;
        std::vector<std::pair<const char*, bool>> settings;
        std::function<void(Scenario&)> raise;
        bool toastShown;
        std::vector<TonePlayer::ToneType> tones;
        bool dockAlert;
    } cases[] = {
        {"incoming call", {}, incomingCall, true, {TonePlayer::incomingCallType}, true},
        {"alerts off: the Dock still alerts and the call still sounds",
         {{"enableAlerts", false}},
         incomingCall,
         false,
         {TonePlayer::incomingCallType},
         true},
        {"incoming-call alert off",
         {{"enableIncomingCallAlert", false}},
         incomingCall,
         false,
         {TonePlayer::incomingCallType},
         true},
        {"incoming-call sound off", {{"disableIncomingCallSound", true}}, incomingCall, true, {}, true},
        {"online with sound", {}, online, true, {TonePlayer::contactOnlineType}, false},
        {"online sound off", {{"disableOnlineSound", true}}, online, true, {}, false},
        {"sounds off", {{"enableSounds", false}}, online, true, {}, false},
        {"online alert off: only the sound",
         {{"enableOnlineAlert", false}},
         online,
         false,
         {TonePlayer::contactOnlineType},
         false},
        {"alerts off: only the sound",
         {{"enableAlerts", false}},
         online,
         false,
         {TonePlayer::contactOnlineType},
         false},
        {"message while in the background", {}, message, true, {}, false},
        {"message alert off", {{"enableNewImAlert", false}}, message, false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the product's settings: the last case's are kept on disk.
        const auto settings = std::filesystem::path(phone()->getUserSettingFolder()) / "settings.sqlite";
        // Tearing down, deleting the stored settings and setting up again gives each case default
        // settings plus its own changes only.
        TearDown();
        std::filesystem::remove(settings);
        SetUp();
        for (const auto& [name, on] : c.settings) {
            setAlert(name, on);
        }
        c.raise(scenario());
        settle();
        EXPECT_EQ(shown(), c.toastShown ? 1u : 0u);
        EXPECT_EQ(phone()->getTonePlayer()->playedTones(), c.tones);
        EXPECT_EQ(app().dockTile().attentionRequests().size(), c.dockAlert ? 1u : 0u);
    }
}

// The lookup makes this window the main window. With it in front and the application active, an
// incoming message raises no toast.
TEST_F(ToastTest, AMessageShowsNoToastWhileTheMainWindowIsInFront) {
    auto window =
        platform::make<platform::Window>(Rect(100, 100, 300, 400), platform::TitledWindowMask);
    DockController::setMainWindowLookup([&] { return window.get(); });
    window->orderFront(nullptr);
    app().activateIgnoringOtherApps(true);

    scenario().incomingMessage("dave@chat.lumiq.example", "hello");
    settle();
    EXPECT_EQ(shown(), 0u);

    // Once the main window is ordered out, the next message is shown.
    window->orderOut(nullptr);
    scenario().incomingMessage("dave@chat.lumiq.example", "again");
    settle();
    EXPECT_EQ(shown(), 1u);
}

// Two contact notices and one without a contact take slots 0, 1 and 2.
TEST_F(ToastTest, ToastsOfContactsThatLeftTheirGroupCloseOnUpdate) {
    scenario().alertListNotice("dave@chat.lumiq.example");
    scenario().alertListNotice("erin@chat.lumiq.example");
    scenario().otherNotice("no contact");
    settle();
    ASSERT_EQ(shown(), 3u);

    const auto dave = toast(0).toast()->contact();
    ASSERT_TRUE(dave);
    // The contact is removed from every group it belongs to.
    for (const auto& group : dave->parentEntities()) {
        group->removeEntity(dave);
    }
    // `updateToasts` closes only the toast whose contact no longer has a group. The notice with no
    // contact stays, and slot 0 is freed.
    controller->updateToasts();
    ASSERT_EQ(shown(), 2u);
    EXPECT_EQ(toast(0).toast()->contact()->displayName(), "Erin Evans");
    EXPECT_EQ(toast(1).toast()->contact(), nullptr);
    EXPECT_FALSE(controller->toastSlots()[0]);
}

// The device toast is raised after the 51 notices, so the test covers shown, waiting and timed
// toasts all at once.
TEST_F(ToastTest, DetachingClosesEveryToastAndStopsListening) {
    notices(51);
    scenario().deviceChange(Toast::DeviceEvent::camera, "Camera");
    settle();
    // Without the keep argument, detaching closes every toast, empties the queue and frees every
    // slot.
    controller->detachToastService();
    EXPECT_EQ(shown(), 0u);
    EXPECT_TRUE(controller->waitingToasts().empty());
    EXPECT_EQ(takenSlots(), 0);
    // A notice raised after detaching is never shown, even after ten seconds of run loop.
    notices(1);
    pass(10);
    EXPECT_EQ(shown(), 0u);
}

// Which call buttons a ringing toast shows, by what the caller asks and whether the call can
// still be answered.
TEST_F(ToastTest, ACallToastShowsTheAnswerButtonsTheCallAllows) {
    // `answer`, `videoButton`, `audioOnly` and `decline` give which buttons must be visible.
    struct Case {
        bool video;
        bool answerable;
        bool answer, videoButton, audioOnly, decline;
    };
    // An answerable audio call shows answer and decline. A video call shows video, audio-only and
    // decline. A call the engine no longer has shows no buttons.
    for (const Case c :
         {Case{false, true, true, false, false, true}, Case{true, true, false, true, true, true},
          Case{false, false, false, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "video " << c.video << " answerable " << c.answerable);
        if (c.answerable)
            scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob", c.video);
        else
            ringingToast("a call no longer there");
        // A second of run loop lets the toast come up and lay out its buttons.
        pass(1);
        ASSERT_EQ(shown(), 1u);
        const auto& o = toast(0).outlets();
        EXPECT_EQ(!o.answer->isHidden(), c.answer);
        EXPECT_EQ(!o.video->isHidden(), c.videoButton);
        EXPECT_EQ(!o.answerWithAudioOnly->isHidden(), c.audioOnly);
        EXPECT_EQ(!o.decline->isHidden(), c.decline);
        if (c.answerable) {
            // The shown answer buttons close up from the left; decline keeps to the right.
            if (c.video) {
                EXPECT_EQ(o.video->frame().minX(), 0);
                // The audio-only button sits 5 points to the right of the video button.
                EXPECT_EQ(o.answerWithAudioOnly->frame().minX(), o.video->frame().maxX() + 5);
            } else {
                EXPECT_LE(o.answer->frame().minX(), 5);
            }
            EXPECT_GT(o.decline->frame().minX(),
                      (c.video ? o.answerWithAudioOnly : o.answer)->frame().maxX());
            EXPECT_EQ(toast(0).message(), "Incoming Call");
            EXPECT_EQ(o.addressText->isHidden(), false);
        }
        // The toasts are removed and every conversation is declined, and two seconds pass. Each
        // case then starts with nothing shown.
        phone()->getToastService()->removeAll();
        for (const auto& conversation : phone()->getConversationService()->getAllConversations())
            conversation->decline();
        pass(2);
        ASSERT_EQ(shown(), 0u);
    }
}

TEST_F(ToastTest, TheToastsButtonsAnswerAndDeclineTheCall) {
    const auto conversations = phone()->getConversationService();
    scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob", true);
    pass(1);
    ASSERT_EQ(shown(), 1u);
    ASSERT_EQ(conversations->getAllConversations().size(), 1u);
    const auto call = conversations->getAllConversations().front();
    // A click on the audio-only button of a video call answers it without video.
    toast(0).outlets().answerWithAudioOnly->performClick(nullptr);
    pass(1);
    EXPECT_TRUE(call->isLive());
    EXPECT_FALSE(call->canAnswer());
    EXPECT_EQ(shown(), 0u) << "the engine takes the toast back once the call is answered";
    // The first call is ended before the second rings, so only one conversation is left when the
    // test takes `front()`.
    call->end();
    pass(2);

    scenario().incomingCall("sip:carol@sip.lumiq.example", "Carol");
    pass(1);
    ASSERT_EQ(shown(), 1u);
    const auto second = conversations->getAllConversations().front();
    toast(0).outlets().decline->performClick(nullptr);
    pass(2);
    EXPECT_FALSE(second->isLive());
    EXPECT_EQ(shown(), 0u);
}

TEST_F(ToastTest, EachKindFillsItsOwnLines) {
    scenario().deviceChange(Toast::DeviceEvent::headsetOut, "USB Headset");
    pass(0.5);
    ASSERT_EQ(shown(), 1u);
    EXPECT_EQ(toast(0).message(), "Device change notification");
    // Headset and speakerphone lines show each device as output/input, with "not set" for a side
    // not given.
    EXPECT_EQ(toast(0).outlets().headsetText->stringValue(), "USB Headset/Input not set");
    EXPECT_EQ(toast(0).outlets().speakerphoneText->stringValue(), "Output not set/Input not set");
    // Six seconds is past the device toast's five.
    pass(6);
    ASSERT_EQ(shown(), 0u) << "a device toast goes after five seconds";

    // A caption that names no one twice: an address equal to the name is not shown.
    ringingToast("same");
    pass(0.5);
    ASSERT_EQ(shown(), 1u);
    EXPECT_EQ(toast(0).title(), "same");
    EXPECT_TRUE(toast(0).outlets().addressText->isHidden());
    // The line for the account used is hidden exactly when fewer than two accounts are both
    // enabled and able to make calls.
    EXPECT_EQ(toast(0).outlets().accountUsedText->isHidden(),
              std::count_if(phone()->getAccountService()->accounts().begin(),
                            phone()->getAccountService()->accounts().end(), [](const auto& a) {
                                return a->status() == OVAccount::statusEnabled &&
                                       a->isFeatureEnabled(OVAccountFeature::featureCall);
                            }) < 2);
    EXPECT_TRUE(toast(0).outlets().avatar->isHidden()) << "no contact, no picture";
    // With the picture hidden, the name moves left to start where the picture would.
    EXPECT_EQ(toast(0).outlets().displayNameText->frame().minX(),
              toast(0).outlets().avatar->frame().minX())
        << "the name takes the picture's place";
}

TEST_F(ToastTest, KeepingAContactOnTheAlertListMarksItsEntries) {
    scenario().alertListNotice("sip:dave@sip.lumiq.example");
    pass(0.5);
    ASSERT_EQ(shown(), 1u);
    const auto dave = toast(0).contact();
    ASSERT_TRUE(dave);
    ASSERT_TRUE(dave->hasParentEntities());
    EXPECT_NE(toast(0).message().find("Alert List Notification: "), std::string::npos);
    platform::Button& keep = *toast(0).outlets().keepOnAlertList;
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        keep.setState(on ? platform::OnState : platform::OffState);
        // The handler is called straight after setting the box. `const_cast` is needed because
        // `toast()` hands back a const reference.
        const_cast<ToastWindowController&>(toast(0)).keepOnAlertList(&keep);
        for (const char* name : {"alertEnabled", "alertIsPersistent"}) {
            const auto field = dave->getFieldByName(name);
            ASSERT_TRUE(field);
            // Both fields follow the box: "true" when it is on, "false" when it is off.
            EXPECT_EQ(field->valueStr(), on ? "true" : "false");
        }
    }
    // Closing the toast keeps the choice.
    keep.setState(platform::OnState);
    // The box is turned on before the close, so the check shows that closing keeps the stored
    // value.
    toast(0).outlets().close->performClick(nullptr);
    pass(2);
    EXPECT_EQ(shown(), 0u);
    EXPECT_EQ(dave->getFieldByName("alertIsPersistent")->valueStr(), "true");
}

// Alert-list notices in the running program: a watched contact who becomes available is
// announced, the toast's box is kept in the contact store, and a click on the toast opens the
// contact's editor.
class AlertListToastTest : public SignInTest {
protected:
    // Looks the contact up by its SIP address alone; returns null when no contact has it.
    static std::shared_ptr<OVEntity> dave() {
        const auto found = engine().phoneService()->getContactManager()->lookup(
            "", "sip:dave@sip.lumiq.example", "");
        return found.empty() ? nullptr : found.front();
    }
    static std::vector<std::shared_ptr<ToastWindowController>> alertToasts() {
        std::vector<std::shared_ptr<ToastWindowController>> alerts;
        // Controllers whose engine toast is gone are skipped, and so is every toast type other
        // than alert list.
        for (const auto& toast : controller().toastWindowControllers())
            if (toast->toast() && toast->toast()->type() == Toast::typeAlertList)
                alerts.push_back(toast);
        return alerts;
    }
    // Dave's presence goes offline, then available.
    static void daveComesOnline() {
        // Going offline first makes the second change a real move to available, the only change
        // that is announced.
        for (const auto status : {OVPresenceStatus::statusOffline, OVPresenceStatus::statusAvailable})
            Scenario().presenceChange("dave@chat.lumiq.example", status);
        runFor(0.5);
        settle();
    }
    // Dave's alert fields as the contact store keeps them ("" for a field not kept).
    static std::string storedAlertFields() {
        // The store is opened again from its file, so the fields read are the ones saved to disk
        // and not the engine's copies in memory.
        ContactStore store;
        EXPECT_EQ(store.open(engine().store().file()), std::nullopt);
        std::string fields;
        for (const auto& contact : store.contacts("alice"))
            if (contact.record.displayName == "Dave Dunn")
                for (const char* name : {"alertEnabled", "alertIsPersistent"}) {
                    const std::string* value = contact.record.field(name);
                    // Fields are joined as "name=value" with one space between, for example
                    // "alertEnabled=true alertIsPersistent=true".
                    fields += std::string(fields.empty() ? "" : " ") + name + "=" +
                              (value ? *value : "");
                }
        return fields;
    }
    void clickOn(ToastWindowController& toast, platform::View& view) {
        // The click lands at the center of the view, converted to window coordinates.
        screen->click(*toast.window(), view.convertPointToView(view.bounds().center(), nullptr));
        settle();
    }
};

TEST_F(AlertListToastTest, AWatchedContactComingOnlineIsAnnouncedAndTheToastActsOnTheContact) {
    signInToMainView();
    auto contact = dave();
    ASSERT_TRUE(contact);
    daveComesOnline();
    EXPECT_TRUE(alertToasts().empty()) << "Dave is not on the alert list yet";

    // `alertEnabled` is set to true and `alertIsPersistent` to false, then saved. A null result
    // from `saveCommand` means the save worked.
    for (const char* name : {"alertEnabled", "alertIsPersistent"})
        contact->updateField(name, name == std::string("alertEnabled") ? "true" : "false",
                             OVField::fieldTypeMetaData);
    ASSERT_EQ(contact->saveCommand(), std::nullopt);
    daveComesOnline();
    ASSERT_EQ(alertToasts().size(), 1u) << "on the list, Dave's coming online is announced";
    auto toast = alertToasts().front();
    EXPECT_EQ(toast->contact(), contact);
    EXPECT_EQ(toast->outlets().presenceStatusText->stringValue(), "Available");
    // Away and busy are not announcements, so the list of alert toasts stays at one.
    Scenario().presenceChange("dave@chat.lumiq.example", OVPresenceStatus::statusAway);
    Scenario().presenceChange("dave@chat.lumiq.example", OVPresenceStatus::statusBusy);
    settle();
    EXPECT_EQ(alertToasts().size(), 1u) << "only becoming available is announced";

    // The box keeps Dave on the list: a click on it is stored at once, and opens nothing.
    auto& keep = *toast->outlets().keepOnAlertList;
    EXPECT_EQ(keep.state(), platform::OffState);
    // A real click through the window, not a call to the handler, turns the box on and stores both
    // fields as true straight away.
    clickOn(*toast, keep);
    EXPECT_EQ(keep.state(), platform::OnState);
    EXPECT_EQ(storedAlertFields(), "alertEnabled=true alertIsPersistent=true");
    EXPECT_TRUE(ContactEditorController::openControllers().empty());

    // A click on the toast itself opens Dave in the editor, and the toast goes.
    clickOn(*toast, *toast->outlets().displayNameText);
    ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
    EXPECT_TRUE(ContactEditorController::openControllers().front()->contact()->isEqualToInterface(
        *contact));
    EXPECT_TRUE(alertToasts().empty());
    ContactEditorController::cleanup();

    // Closed with the box off, Dave leaves the list, in the store too, and is not announced
    // again.
    daveComesOnline();
    ASSERT_EQ(alertToasts().size(), 1u);
    toast = alertToasts().front();
    // On this new toast one click leaves the box off. Closing then stores both fields as false and
    // opens no editor.
    clickOn(*toast, *toast->outlets().keepOnAlertList);
    EXPECT_EQ(toast->outlets().keepOnAlertList->state(), platform::OffState);
    clickOn(*toast, *toast->outlets().close);
    EXPECT_TRUE(alertToasts().empty());
    EXPECT_TRUE(ContactEditorController::openControllers().empty());
    EXPECT_EQ(storedAlertFields(), "alertEnabled=false alertIsPersistent=false");
    // Now off the list, the contact coming online again raises no toast.
    daveComesOnline();
    EXPECT_TRUE(alertToasts().empty());
}

} // namespace
