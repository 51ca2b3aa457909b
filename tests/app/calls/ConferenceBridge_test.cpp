#include "app/calls/CallDurationClock.h"
#include "app/calls/CallModuleController.h"
#include "app/calls/ConversationView.h"
#include "app/calls/ConversationViewController.h"
#include "app/calls/ServerConferenceViewController.h"
#include "app/core/AppController.h"
#include "app/core/MainWindowMenuBar.h"
#include "app/core/SignInTestSupport.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TextField.h"
#include "widgets/QXBezierButton.h"
#include "widgets/QXCollectionView.h"
#include "widgets/QXCollectionViewItem.h"
#include "widgets/QXBaseFrameView.h"
#include "widgets/QXImageButton.h"
#include "widgets/QXSearchField.h"

#include <algorithm>
#include <thread>

using namespace app_test;

namespace {

TEST(CallDurationClockText, HoursMinutesAndSecondsWithHoursNotWrapped) {
    const std::pair<long long, const char*> cases[] = {
        {0, "00:00:00"},     {59, "00:00:59"},    {60, "00:01:00"},      {3725, "01:02:05"},
        {86399, "23:59:59"}, {90000, "25:00:00"}, {360000, "100:00:00"}, {-5, "00:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(CallDurationClock::textForSeconds(seconds), text) << seconds;
}

// The conference bridge: a call to the conference server, its parties joining and leaving as
// the server reports them, its clock on a virtual time of its own.
class ConferenceBridgeTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        CallDurationClock::setVirtualTime(true);
    }
    void TearDown() override {
        SignInTest::TearDown();
        CallDurationClock::setVirtualTime(false);
    }
    static CallModuleController& area() { return CallModuleController::sharedController(); }
    static std::shared_ptr<ConversationService> service() {
        return engine().phoneService()->getConversationService();
    }
    static std::string status(const ServerConferenceViewController& panel) {
        return panel.outlets().connectionStatus->stringValue();
    }
    // Lets the clock's thread hand its text over: waits (with a bound) until the field shows
    // the text, running the main loop meanwhile.
    static std::string clockShows(ServerConferenceViewController& panel, const std::string& text) {
        for (int i = 0; i < 2000 && panel.callTimerTextField()->stringValue() != text; ++i) {
            settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return panel.callTimerTextField()->stringValue();
    }
    // Opens the bar's Calls menu as a click on its title does and chooses the item titled so.
    static void chooseFromCallsMenu(std::string_view title) {
        MainWindowMenuBar* bar = nullptr;
        for (const auto& view : window().frameView()->subviews())
            if (auto* found = dynamic_cast<MainWindowMenuBar*>(view.get()))
                bar = found;
        ASSERT_NE(bar, nullptr);
        platform::MenuItem* calls = controller().menuOutlets().appMenu->itemWithTitle("Calls");
        ASSERT_NE(calls, nullptr);
        bool chosen = false;
        const std::string wanted(title);
        platform::Menu::setTrackingHook([&](platform::Menu& menu) {
            platform::MenuItem* item = menu.itemWithTitle(wanted);
            chosen = item && item->isEnabled();
            if (chosen)
                menu.finishTrackingWithItem(item);
            else
                menu.cancelTracking();
        });
        bar->openMenuOfItem(calls);
        platform::Menu::setTrackingHook({});
        EXPECT_TRUE(chosen) << title;
    }
    // The darkest grey drawn inside the view on the window: its title's ink.
    static double darkestInk(platform::View& view) {
        window().display();
        const auto picture = window().snapshot();
        const platform::Rect r = view.convertRectToView(view.bounds(), nullptr).insetBy(4, 4);
        double darkest = 1;
        for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x)
            for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y) {
                const platform::Color c = picture->colorAt(x, y);
                darkest = std::min(
                    darkest, (c.redComponent() + c.greenComponent() + c.blueComponent()) / 3);
            }
        return darkest;
    }
    // The call panel of the call from `address`, nullptr when there is none.
    static ConversationViewController* panelFrom(std::string_view address) {
        for (const auto& panel : area().panels())
            if (const auto& call = panel->conversation();
                call && !call->participants().empty() &&
                call->participants().front()->address() == address)
                return panel.get();
        return nullptr;
    }
    static bool until(const std::function<bool()>& done, double seconds) {
        return platform::RunLoop::main().runUntil(done, seconds);
    }
    std::shared_ptr<Conversation> bridge() {
        auto call = service()->conferenceFocusConversation();
        runFor(1.5);
        settle();
        EXPECT_TRUE(call && call->wasConnected());
        EXPECT_EQ(area().conferencePanels().size(), 1u);
        return call;
    }
};

TEST_F(ConferenceBridgeTest, PartiesJoinAndLeaveAndTheStatusLineCountsThem) {
    signInToMainView();
    auto call = bridge();
    EXPECT_TRUE(area().panels().empty()) << "no ordinary panel for the bridge";
    auto& panel = *area().conferencePanels().front();
    EXPECT_EQ(panel.outlets().title->stringValue(), "Conference Bridge");
    EXPECT_EQ(panel.conversationViewItem()->view(), panel.outlets().conversationView);
    EXPECT_EQ(status(panel), "Conference in progress");
    ASSERT_TRUE(panel.callDurationClock()) << "the clock runs once the server answered";

    // The bridge is the call's first party; the line counts the people on it and the user.
    Scenario().conferenceParticipantJoins(call->callIdentifier(), "sip:grace@x", "Grace");
    settle();
    EXPECT_EQ(status(panel), "Conference call 2 participants");
    Scenario().conferenceParticipantJoins(call->callIdentifier(), "sip:heidi@x", "Heidi");
    settle();
    EXPECT_EQ(status(panel), "Conference call 3 participants");
    Scenario().conferenceParticipantLeaves(call->callIdentifier(), "sip:grace@x");
    settle();
    EXPECT_EQ(call->participants().size(), 2u);
    EXPECT_EQ(status(panel), "Conference call 2 participants");
    Scenario().conferenceParticipantLeaves(call->callIdentifier(), "sip:heidi@x");
    settle();
    EXPECT_EQ(status(panel), "Conference in progress");

    // A party being called shows by name while it is the last to come.
    call->serverParticipantJoins("sip:ivan@x", "Ivan");
    EXPECT_EQ(status(panel), "Conference: calling Ivan");
}

TEST_F(ConferenceBridgeTest, ClockTextFollowsTheVirtualSecondsAndStopsWhenTheConferenceEnds) {
    signInToMainView();
    auto call = bridge();
    auto& panel = *area().conferencePanels().front();
    auto* clock = panel.callDurationClock();
    ASSERT_TRUE(clock);
    clock->advance(59);
    EXPECT_EQ(clockShows(panel, "00:00:59"), "00:00:59");
    clock->advance(3725 - 59);
    EXPECT_EQ(clockShows(panel, "01:02:05"), "01:02:05");
    clock->advance(360000 - 3725);
    EXPECT_EQ(clockShows(panel, "100:00:00"), "100:00:00");

    // A second party reaching the line starts no second clock.
    Scenario().conferenceParticipantJoins(call->callIdentifier(), "sip:grace@x", "Grace");
    settle();
    EXPECT_EQ(panel.callDurationClock(), clock);

    clock->advance(1);
    call->end();
    runFor(0.5);
    settle();
    EXPECT_FALSE(panel.callDurationClock()) << "stopped with the conference";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    settle();
    const std::string last = panel.callTimerTextField()->stringValue();
    EXPECT_TRUE(last == "100:00:00" || last == "100:00:01") << last;
    EXPECT_EQ(status(panel), "Conference call 2 participants")
        << "with a party on the bridge the line counts it and the user, ended or not";
    EXPECT_FALSE(panel.outlets().end->isEnabled());
}

TEST_F(ConferenceBridgeTest, EndedPanelGoesFourSecondsLaterEvenAfterTheCallAreaWasCleanedUp) {
    signInToMainView();
    auto call = bridge();
    call->end();
    runFor(0.5);
    settle();
    ASSERT_EQ(area().conferencePanels().size(), 1u);
    EXPECT_TRUE(area().conferencePanels().front()->removalPending());
    runFor(3.0);
    settle();
    EXPECT_EQ(area().conferencePanels().size(), 1u) << "not yet";
    runFor(1.0);
    settle();
    EXPECT_TRUE(area().conferencePanels().empty());
    EXPECT_TRUE(area().collectionView()->viewItems().empty());

    // The call area is cleaned up (logout) while an ended bridge waits to go: the panel is
    // let go with it and its timer does nothing later.
    auto second = bridge();
    second->end();
    runFor(0.5);
    settle();
    std::weak_ptr<ServerConferenceViewController> gone = area().conferencePanels().front();
    area().cleanup();
    EXPECT_TRUE(gone.expired());
    runFor(5);
    settle();
    area().setupServices();
}

TEST_F(ConferenceBridgeTest, EndDeclinesWhileTheBridgeRingsAndEndsOtherwise) {
    signInToMainView();
    auto call = bridge();
    auto& panel = *area().conferencePanels().front();
    EXPECT_TRUE(panel.outlets().end->isEnabled());
    EXPECT_FALSE(panel.outlets().hold->isHidden());
    panel.hold(nullptr);
    settle();
    EXPECT_TRUE(panel.isLocalOnHold());
    EXPECT_EQ(status(panel), "Conference on Hold");
    EXPECT_FALSE(panel.outlets().resume->isHidden());
    panel.resume(nullptr);
    settle();
    panel.end(nullptr);
    runFor(0.5);
    settle();
    EXPECT_TRUE(panel.isEnding());
}

TEST_F(ConferenceBridgeTest, EscapeLeavesAConferenceUnderWayAndAnEndedPanelLetsItsBodyGo) {
    signInToMainView();
    auto call = bridge();
    auto& panel = *area().conferencePanels().front();
    auto body = panel.outlets().conversationView;
    ASSERT_EQ(body->controller(), &panel) << "the body reaches its panel";
    window().makeFirstResponder(body.get());
    screen->key(U'\x1b');
    runFor(0.5);
    settle();
    EXPECT_FALSE(panel.isEnding()) << "Escape alone never ends a conference the user is in";
    EXPECT_TRUE(call->isLive());
    panel.end(nullptr);
    runFor(0.5);
    settle();
    EXPECT_TRUE(panel.isEnding());
    EXPECT_EQ(body->controller(), nullptr) << "an ended panel takes no more keys or drops";
}

// A bridge that comes while a call is up goes first in the list and takes the keyboard; the
// Calls menu's hang-up and hold keys count it as a call: the lone bridge, or the focused one,
// is the one they act on, and the menu offers them for it.
TEST_F(ConferenceBridgeTest, TheBridgeGoesFirstTakesTheKeyboardAndTheCallKeysCountIt) {
    signInToMainView();
    Scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob");
    settle();
    ASSERT_EQ(area().panels().size(), 1u);
    screen->key(U'n', platform::ControlKeyMask);
    settle();
    auto bob = area().panels().front()->conversation();
    ASSERT_TRUE(bob && bob->isEstablished());

    auto call = bridge();
    auto& panel = *area().conferencePanels().front();
    const auto& items = area().collectionView()->viewItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], panel.conversationViewItem()) << "the bridge goes first";
    EXPECT_EQ(items[1], area().panels().front()->conversationViewItem());
    EXPECT_EQ(window().firstResponder(), panel.outlets().conversationView.get())
        << "the bridge is the key item";

    const auto menuOffers = [&](std::string_view action) {
        platform::MenuItem item("item", std::string(action), "");
        return AppController::sharedAppController()->validateMenuItem(item).value_or(false);
    };
    // Focused, the bridge is the one the keys act on: Bob's call stays as it is.
    const bool bobHeld = bob->isHoldingLocally();
    EXPECT_TRUE(menuOffers("toggleHoldActiveCall:"));
    screen->key(U'h', platform::ControlKeyMask);
    settle();
    EXPECT_TRUE(call->isHoldingLocally());
    EXPECT_EQ(bob->isHoldingLocally(), bobHeld);
    screen->key(U'h', platform::ControlKeyMask);
    settle();
    EXPECT_FALSE(call->isHoldingLocally());
    EXPECT_EQ(bob->isHoldingLocally(), bobHeld);

    // With Bob's call focused, the keys act on it.
    window().makeFirstResponder(area().panels().front()->conversationView());
    screen->key(U'h', platform::ControlKeyMask);
    settle();
    EXPECT_NE(bob->isHoldingLocally(), bobHeld);
    screen->key(U'e', platform::ControlKeyMask);
    runFor(0.5);
    settle();
    EXPECT_FALSE(bob->isLive()) << "the focused call ended";
    EXPECT_TRUE(call->isLive());
    ASSERT_TRUE(area().panels().empty());

    // The lone bridge, focused or not, is the call the keys and the menu act on.
    window().makeFirstResponder(nullptr);
    settle();
    EXPECT_TRUE(menuOffers("hangUpOrEndTransferActiveCall:"));
    EXPECT_TRUE(menuOffers("toggleHoldActiveCall:"));
    screen->key(U'e', platform::ControlKeyMask);
    runFor(0.5);
    settle();
    EXPECT_TRUE(panel.isEnding());
    EXPECT_FALSE(call->isLive());
}

// The bridge's own road: Calls > Start Conference, a participant called from the call entry
// (which holds the bridge), then a demo party calling in and answered (which holds the
// participant too; the demo's parties hang up after three minutes, so the one that rings back
// at once is the one to take). Add Calls is offered on the held bridge; clicked, both calls
// join and the bridge comes off hold. Disabled, its title is drawn plainly greyed.
TEST_F(ConferenceBridgeTest, AddCallsOnTheHeldBridgeJoinsTheTalkingAndTheHeldCalls) {
    signInToMainView();
    chooseFromCallsMenu("Start Conference");
    ASSERT_TRUE(until(
        [] {
            return !area().conferencePanels().empty() &&
                   area().conferencePanels().front()->conversation()->wasConnected();
        },
        10));
    auto& panel = *area().conferencePanels().front();
    const auto call = panel.conversation();
    auto& addCalls = *panel.outlets().addCalls;
    EXPECT_FALSE(addCalls.isEnabled()) << "no other call to add yet";
    const double disabledInk = darkestInk(addCalls);

    // A participant called from the call entry: the bridge waits on hold meanwhile.
    constexpr std::string_view bobAddress = "sip:bob@sip.lumiq.example";
    click(*PrimaryModuleController::sharedController().getCallEntryField());
    screen->typeText("bob");
    screen->key(U'\r');
    ASSERT_TRUE(until(
        [&] {
            auto* p = panelFrom(bobAddress);
            return p && p->conversation()->isEstablished();
        },
        10));
    const auto bob = panelFrom(bobAddress)->conversation();
    settle();
    EXPECT_TRUE(call->isHoldingLocally());
    EXPECT_EQ(status(panel), "Conference on Hold");
    EXPECT_TRUE(addCalls.isEnabled()) << "the held bridge offers to take the call in";
    const double enabledInk = darkestInk(addCalls);
    EXPECT_GT(disabledInk, enabledInk + 0.25)
        << "a disabled title is plainly greyed: " << disabledInk << " against " << enabledInk;

    // Call Me declines a call and rings straight back, as the demo's parties do; answered,
    // the call holds Bob.
    constexpr std::string_view callMeAddress = "sip:callme@sip.lumiq.example";
    click(*PrimaryModuleController::sharedController().getCallEntryField());
    screen->typeText("callme");
    screen->key(U'\r');
    const auto ringingIn = [&]() -> ConversationViewController* {
        auto* p = panelFrom(callMeAddress);
        return p && p->conversation()->isIncoming() && p->conversation()->isRinging() ? p
                                                                                      : nullptr;
    };
    ASSERT_TRUE(until([&] { return ringingIn() != nullptr; }, 10)) << "Call Me rings back";
    auto& ringing = *ringingIn();
    const auto callMe = ringing.conversation();
    EXPECT_TRUE(addCalls.isEnabled()) << "Bob's call still waits to be added";
    const auto& o = ringing.outlets();
    click(o.answer->isHiddenOrHasHiddenAncestor() ? *o.answerOnHold : *o.answer);
    ASSERT_TRUE(until([&] { return callMe->isEstablished(); }, 5));
    settle();
    EXPECT_TRUE(bob->isHoldingLocally());
    EXPECT_TRUE(call->isHoldingLocally());
    EXPECT_EQ(status(panel), "Conference on Hold");
    EXPECT_TRUE(addCalls.isEnabled());

    click(addCalls);
    settle();
    EXPECT_FALSE(call->isHoldingLocally()) << "the bridge comes off hold as the calls join";
    EXPECT_FALSE(panel.isLocalOnHold());
    EXPECT_TRUE(area().panels().empty()) << "no call left apart";
    EXPECT_FALSE(bob->isLive());
    EXPECT_FALSE(callMe->isLive());
    std::vector<std::string> parties;
    for (const auto& party : call->participants())
        parties.push_back(party->address());
    EXPECT_NE(std::find(parties.begin(), parties.end(), bobAddress), parties.end());
    EXPECT_NE(std::find(parties.begin(), parties.end(), callMeAddress), parties.end());
    EXPECT_EQ(status(panel), "Conference call 3 participants");
    EXPECT_FALSE(addCalls.isEnabled()) << "nothing left to add";
    EXPECT_FALSE(panel.outlets().hold->isHidden());
    EXPECT_TRUE(panel.outlets().resume->isHidden());
}

} // namespace
