/*
 * Tests the window that shows incoming presence requests, driven through a demo engine, an
 * AppController and the main window. Scenario raises requests, and the controller counts those
 * still waiting while the shared PresenceRequestWindowController shows one at a time. Each test
 * answers through the window's actions or by closing it, then checks each request's answer and
 * what the engine's contact manager now holds. The fixture signs in, wires the controller to the
 * application and main window, and releases the shared window before and after each test. Requests
 * are always followed by settle or pass before the window is read.
 */
#include "app/AppTestSupport.h"
#include "app/core/AppController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/messaging/PresenceRequestWindowController.h"
#include "engine/FeaturesService.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/Scenario.h"
#include "platform/kit/Button.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "platform/kit/WindowServer.h"

#include <optional>

using namespace app_test;

namespace {

// Chat addresses are bare user@host while the SIP one keeps its sip: scheme, and the expected
// prompt texts below repeat these strings exactly.
const std::string gina = "gina@chat.lumiq.example";
const std::string hal = "sip:hal@sip.lumiq.example";
const std::string ivy = "ivy@chat.lumiq.example";
const std::string dave = "dave@chat.lumiq.example";
// Account display names, passed to Scenario().presenceRequest and accountNamed, which also appear
// inside the expected prompt text.
constexpr const char* chatAccount = "Alice (Chat)";
constexpr const char* sipAccount = "Alice (SIP)";

// A signed-in engine whose requests reach an application controller, with the main window up.
class PresenceRequestWindowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // A window left by an earlier test would still show its request.
        PresenceRequestWindowController::releaseSharedPresenceRequestWindowController();
        platform::WindowServer::shared().reset();
        // Three groups are created here, yet the pop-up later lists Friends, Work, Family and
        // Sales, so pop-up indices follow that list, not this one.
        initializeDemoEngine({"Friends", "Family", "Work"});
        signInDemoUser();
        // If sign-in failed fatally, the test stops here instead of building a controller on an
        // engine that is not signed in.
        if (HasFatalFailure())
            return;
        controller = std::make_unique<AppController>();
        app().setDelegate(controller.get());
        mainWindow = MainAppWindow::makeFromInterfaceDefinition();
        mainWindow->awake();
        controller->setMainWindow(mainWindow.get());
        mainWindow->displayMain();
        controller->attachEventHubServices();
        // Runs the main run loop for two seconds so work queued by sign-in and attachment has run
        // before a test raises a request.
        pass(2);
    }
    void TearDown() override {
        // The shared window is released and the run loop settled before the controller and main
        // window are destroyed, so nothing left queued reaches them after they are gone.
        PresenceRequestWindowController::releaseSharedPresenceRequestWindowController();
        settle();
        controller.reset();
        mainWindow.reset();
        platform::WindowServer::shared().reset();
        AppTest::TearDown();
    }
    // Runs the main run loop for a span and then settles, for effects that arrive over time, such
    // as an account failure.
    static void pass(double seconds) {
        platform::RunLoop::main().runFor(seconds);
        settle();
    }
    // Gives the shared controller, which is made again on demand after a release; the
    // window-position test depends on that.
    static PresenceRequestWindowController& window() {
        return PresenceRequestWindowController::sharedPresenceRequestWindowController();
    }
    static std::shared_ptr<OVContactManager> contacts() {
        return engine().phoneService()->getContactManager();
    }
    // Looks up by address only, with the other two lookup arguments empty, and returns every
    // match, so a size of 1 also shows there is no duplicate.
    static std::vector<std::shared_ptr<OVEntity>> holding(const std::string& address) {
        return contacts()->lookup("", address, "");
    }
    // Sorted so that comparisons do not depend on the order of the contact's parents.
    static std::vector<std::string> groupsOf(const std::shared_ptr<OVEntity>& contact) {
        std::vector<std::string> names;
        for (const auto& parent : contact->parentEntities())
            names.push_back(parent->displayName());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::unique_ptr<AppController> controller;
    std::shared_ptr<MainAppWindow> mainWindow;
};

// Several requests at once: the first is shown, the others wait and come one after another,
// oldest first, whatever the answer; allowing keeps the person among the contacts, in the
// group chosen, with the address as the first choice for presence. The window hides after the
// last.
TEST_F(PresenceRequestWindowTest, RequestsAreAnsweredOneAfterAnother) {
    using Answer = PresenceRequest::Answer;
    // group is an index into the pop-up (2 is Family, 0 is Friends); message is nullptr where the
    // prompt text is not checked.
    const struct {
        std::string address;
        const char* name;
        const char* account;
        const char* action;
        long group;
        const char* message;
        Answer answer;
    } cases[] = {
        {gina, "Gina Green", chatAccount, "allow:", 2,
         "Gina Green (gina@chat.lumiq.example) wants to communicate with you and see your online "
         "status on account  Alice (Chat) (XMPP)",
         Answer::accepted},
        {hal, "", sipAccount, "allow:", 0,
         "(sip:hal@sip.lumiq.example) wants to communicate with you and see your online status "
         "on account  Alice (SIP) (SIP)",
         Answer::accepted},
        {ivy, "Ivy", chatAccount, "ignore:", 0, nullptr, Answer::ignored},
        {"sip:joe@sip.lumiq.example", "Joe", sipAccount, "block:", 0, nullptr, Answer::blocked},
    };
    // All four requests are raised before settling, so the first one is shown and the other three
    // queue behind it.
    for (const auto& c : cases)
        Scenario().presenceRequest(c.address, c.name, {}, c.account);
    settle();
    // Three, not four: the request on screen no longer counts as waiting.
    ASSERT_EQ(controller->waitingPresenceRequestCount(), 3u);
    std::vector<std::shared_ptr<PresenceRequest>> shown;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        ASSERT_TRUE(window().window()->isVisible());
        ASSERT_NE(window().request(), nullptr);
        EXPECT_EQ(window().request()->address(), c.address);
        // The request is kept because request() moves on to the next one as soon as this one is
        // answered.
        shown.push_back(window().request());
        if (c.message)
            EXPECT_EQ(window().messageText(), c.message);
        EXPECT_EQ(window().displayAsField()->stringValue(), c.name);
        // "Support" is the company's, which takes no one the user adds.
        EXPECT_EQ(window().groupsPopUp()->itemTitles(),
                  (std::vector<std::string>{"Friends", "Work", "Family", "Sales"}));
        // Selecting an item alone is not enough; groupChanged: is also sent so the controller
        // reads the new selection before the answer.
        window().groupsPopUp()->selectItemAtIndex(c.group);
        window().tryToPerform("groupChanged:", window().groupsPopUp());
        // The action is sent by its selector name; answering makes the window show the next
        // request, oldest first.
        window().tryToPerform(c.action, nullptr);
    }
    // After the fourth answer nothing is left, so the window is hidden and holds no request.
    EXPECT_FALSE(window().window()->isVisible());
    EXPECT_EQ(window().request(), nullptr);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(shown[i]->answer(), cases[i].answer) << cases[i].address;

    const auto added = holding(gina);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->displayName(), "Gina Green");
    EXPECT_EQ(groupsOf(added[0]), std::vector<std::string>{"Family"});
    ASSERT_NE(added[0]->getFieldByName(OVField::fieldJidAddr), nullptr);
    const auto sip = holding(hal);
    ASSERT_EQ(sip.size(), 1u);
    EXPECT_EQ(groupsOf(sip[0]), std::vector<std::string>{"Friends"});
    // The SIP address is kept as the softphone field and becomes the primary for both presence and
    // calls.
    const auto presence = sip[0]->getPrimary(OVField::fieldPrimaryTypePresence);
    ASSERT_NE(presence, nullptr);
    EXPECT_EQ(presence->name(), OVField::fieldSoftphone);
    EXPECT_TRUE(presence->hasType(OVField::fieldTypeIM));
    EXPECT_EQ(sip[0]->getPrimary(OVField::fieldPrimaryTypeCall)->name(), OVField::fieldSoftphone);
    EXPECT_TRUE(holding(ivy).empty()) << "ignored: not kept";
}

// A chat contact already there is not added twice: a typed name renames it and it is filed
// into the chosen group as well. An allow for an account that is down answers nothing and
// moves on.
TEST_F(PresenceRequestWindowTest, AllowKeepsOneContactAndNeedsAnEnabledAccount) {
    // Dave already exists in the demo contacts, so allowing must reuse that contact rather than
    // add a second one.
    ASSERT_EQ(holding(dave).size(), 1u);
    Scenario().presenceRequest(dave, "Dave", "Hello again", chatAccount);
    settle();
    EXPECT_FALSE(window().inviteText()->isHidden()) << "a chat request's message is shown";
    EXPECT_EQ(window().inviteText()->stringValue(), "Hello again");
    // Surrounding blanks are typed on purpose; the saved name below has them trimmed.
    window().displayAsField()->setStringValue("  Dave from chat ");
    // Index 1 is Work; the contact keeps Friends and gains Work, which gives two groups.
    window().groupsPopUp()->selectItemAtIndex(1);
    window().groupChanged(window().groupsPopUp());
    auto request = window().request();
    window().allow(nullptr);
    EXPECT_EQ(request->answer(), PresenceRequest::Answer::accepted);
    const auto matches = holding(dave);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0]->displayName(), "Dave from chat");
    EXPECT_EQ(groupsOf(matches[0]), (std::vector<std::string>{"Friends", "Work"}));

    Scenario().presenceRequest(ivy, "Ivy", "Hi", chatAccount);
    Scenario().presenceRequest(hal, "Hal", "not shown for SIP", sipAccount);
    settle();
    // The chat account fails while Ivy's request is on screen, and pass(1) lets that failure
    // arrive before allow is tried.
    Scenario().accountFails(chatAccount, OVAccountFailureCause::failureConnectionError);
    pass(1);
    request = window().request();
    ASSERT_EQ(request->address(), ivy);
    window().allow(nullptr);
    // The answer is an optional that stays empty: allowing on a failed account neither accepts nor
    // ignores.
    EXPECT_FALSE(request->answer().has_value()) << "left unanswered";
    EXPECT_TRUE(holding(ivy).empty());
    ASSERT_NE(window().request(), nullptr);
    EXPECT_EQ(window().request()->address(), hal) << "the next one is shown";
    EXPECT_TRUE(window().inviteText()->isHidden()) << "no invitation text for SIP";
}

// Closing the window ignores the request shown and shows the next one; it closes only with
// the last. Without a writable group the pop-up offers "Other", and allowing makes that group.
TEST_F(PresenceRequestWindowTest, ClosingIgnoresOneRequestAtATime) {
    // Every group is made read-only so that no writable group remains and the pop-up falls back to
    // Other.
    for (const auto& group : contacts()->getVeyraRoot()->entitiesAll())
        group->setReadOnly(true);
    for (const auto& who : {gina, ivy, std::string("kim@chat.lumiq.example")})
        Scenario().presenceRequest(who, "", {}, chatAccount);
    settle();
    auto first = window().request();
    // Closing answers only the shown request, with ignored; two requests remain, so the window
    // stays visible.
    window().window()->performClose(nullptr);
    settle();
    EXPECT_TRUE(window().window()->isVisible());
    EXPECT_EQ(first->answer(), PresenceRequest::Answer::ignored);
    ASSERT_EQ(window().request()->address(), ivy);
    EXPECT_EQ(window().groupsPopUp()->itemTitles(), std::vector<std::string>{"Other"});
    window().allow(nullptr);
    const auto added = holding(ivy);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(groupsOf(added[0]), std::vector<std::string>{"Other"});
    // No name was typed, so the display name comes from the user part of the address, here "ivy".
    EXPECT_EQ(added[0]->displayName(), "ivy") << "no name typed: the address's user";

    auto last = window().request();
    // Closing on the last request both ignores it and hides the window.
    window().window()->performClose(nullptr);
    settle();
    EXPECT_EQ(last->answer(), PresenceRequest::Answer::ignored);
    EXPECT_FALSE(window().window()->isVisible());
}

// While the user works in another window of the application, a request goes beside that
// window, behind it, and the focus stays where it was. The block button shows only with
// privacy on.
TEST_F(PresenceRequestWindowTest, ARequestWaitsBehindTheWindowInUse) {
    mainWindow->makeKeyAndOrderFront(nullptr);
    settle();
    ASSERT_TRUE(mainWindow->isKeyWindow());
    // Preconditions: the main window has the keyboard and the controller does not want new windows
    // brought to the front.
    ASSERT_FALSE(controller->shouldOrderWindowFront());
    Scenario().presenceRequest(gina, "Gina", {}, chatAccount);
    settle();
    auto* shown = window().window();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(mainWindow->isKeyWindow()) << "the focus stays";
    // The request window is placed 20 points left of the main window's right edge; for example, a
    // main window at x 100 and 800 wide puts it at 880.
    EXPECT_DOUBLE_EQ(shown->frame().origin.x,
                     mainWindow->frame().origin.x + mainWindow->frame().size.width - 20);
    const auto& order = platform::WindowServer::shared().orderedWindows();
    const auto position = [&](const platform::Window* w) {
        return std::find(order.begin(), order.end(), w) - order.begin();
    };
    // An index one greater than the main window's in the window server's order means it sits
    // directly behind it.
    EXPECT_EQ(position(shown), position(mainWindow.get()) + 1) << "just behind it";
    EXPECT_FALSE(window().blockButton()->isHidden()) << "privacy is on in the demo";

    // Made again, the window comes back where it was last put.
    const auto origin = shown->frame().origin;
    // Releasing and then asking window() again makes a new controller, which must restore the
    // saved origin.
    PresenceRequestWindowController::releaseSharedPresenceRequestWindowController();
    engine().featuresService()->setFeatureAvailable("privacyEnabled", true);
    EXPECT_FALSE(window().blockButton()->isHidden());
    EXPECT_FALSE(window().blockText()->isHidden());
    EXPECT_DOUBLE_EQ(window().window()->frame().origin.x, origin.x);
    EXPECT_DOUBLE_EQ(window().window()->frame().origin.y, origin.y);
}

// With two chat accounts, a contact allowed from a request belongs to the roster of the
// account the request came to, whichever account is the first.
TEST_F(PresenceRequestWindowTest, AnAllowedChatContactBelongsToTheRequestsAccount) {
    auto accounts = engine().phoneService()->getAccountService();
    accounts->addAccount(AccountConfig{90, "Work chat", OVAccountProtocol::XMPPprotocol, "alice",
                                       "work.lumiq.example", false, true, ""});
    const auto work = accounts->accountNamed("Work chat");
    const auto chat = accounts->accountNamed(chatAccount);
    ASSERT_TRUE(work && chat);
    work->enable();
    // Waits on the run loop until the new account is enabled; if it never is, the assertion fails
    // after the timeout of 30.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return work->status() == OVAccount::statusEnabled; }, 30));
    const struct {
        std::string address;
        std::shared_ptr<OVAccount> account;
    } cases[] = {
        {"lena@work.lumiq.example", work},
        {gina, chat},
    };
    // The added work account comes first, so the check shows the request's own account is used,
    // not whichever chat account is first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Scenario().presenceRequest(c.address, "", {}, c.account->accountName());
        settle();
        ASSERT_NE(window().request(), nullptr);
        ASSERT_EQ(window().request()->address(), c.address);
        window().allow(nullptr);
        const auto added = holding(c.address);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0]->providerProtocol(), OVProviderProtocol::protocolXmpp);
        // The contact's provider must be the providerId of the account the request arrived on.
        EXPECT_EQ(added[0]->provider(), c.account->providerId());
        const auto address = added[0]->getFieldByName(OVField::fieldJidAddr);
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(address->valueStr(), c.address);
    }
}

} // namespace
