#include "app/ThroughMenu.h"
#include "app/calls/CallModuleController.h"
#include "app/calls/ConversationViewController.h"
#include "app/calls/ServerConferenceViewController.h"
#include "app/calls/VideoView.h"
#include "app/calls/VideoWindow.h"
#include "app/core/MainWindowMenuBar.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/messaging/IMWindowController.h"
#include "engine/OVConnectService.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "engine/Scenario.h"
#include "engine/SimulatedNetwork.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextView.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/WebView.h"
#include "widgets/QXBaseFrameView.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXImageButton.h"

#include <functional>
#include <string>
#include <string_view>

using namespace app_test;

namespace {

// What the demo's parties do of their own accord while the user chats or talks with them, and
// what the demo's network does to a user on a flaky connection, each met the user's way: a
// sign-in, a typed address, a message, a menu.
class DemoPartyHabitsTest : public SignInTest {
protected:
    // Runs the manual clock in small steps until `done`, for at most `seconds` of it.
    static bool within(double seconds, const std::function<bool()>& done) {
        for (double passed = 0; passed < seconds && !done(); passed += 0.1) {
            platform::RunLoop::main().runFor(0.1);
            settle();
        }
        return done();
    }
    static CallModuleController& area() { return CallModuleController::sharedController(); }
    static PrimaryModuleController& primary() {
        return PrimaryModuleController::sharedController();
    }

    // Types the address into the call entry and presses Return; the call's panel once placed.
    ConversationViewController* call(std::string_view address) {
        typeInto(*primary().getCallEntryField(), address);
        screen->key(U'\r');
        if (!within(3, [] { return !area().panels().empty(); }))
            return nullptr;
        return area().panels().back().get();
    }
    // Opens a chat with the address from the dial button's menu; the chat's window.
    IMWindowController* openChat(std::string_view address) {
        typeInto(*primary().getCallEntryField(), address);
        settle();
        const std::string shown = throughMenu(
            [&] {
                auto& button = *primary().dialButton();
                const platform::Rect b = button.bounds();
                screen->click(*button.window(),
                              button.convertPointToView({b.maxX() - 5, b.midY()}, nullptr));
            },
            "Send Instant Message");
        EXPECT_NE(shown.find("Send Instant Message"), std::string::npos) << shown;
        IMWindowController* chat = nullptr;
        within(1, [&] { return (chat = chatWith(address)) != nullptr; });
        return chat;
    }
    static IMWindowController* chatWith(std::string_view address) {
        for (const auto& object : controller().imWindowControllers())
            if (auto* chat = dynamic_cast<IMWindowController*>(object.get());
                chat && chat->imSession() &&
                OVEntity::sameAddress(chat->imSession()->remoteAddress(), std::string(address)))
                return chat;
        return nullptr;
    }
    // Types the text into the chat's input and presses Return.
    void write(IMWindowController& chat, std::string_view text) {
        click(*chat.inputView());
        screen->typeText(text);
        screen->key(U'\r');
        settle();
    }
    // Chooses the item titled so from one of the chat's pull-downs, by the mouse.
    void choose(platform::PopUpButton& pullDown, const std::string& title) {
        throughMenu(
            [&] {
                screen->click(*pullDown.window(),
                              pullDown.convertPointToView(pullDown.bounds().center(), nullptr));
            },
            title);
        settle();
    }
    static platform::DOMElement paragraphs(IMWindowController& chat) {
        return chat.webView()->mainFrameDocument().getElementById("paras");
    }
    // Opens a menu of the bar as a click on its title does and chooses the item so titled.
    static bool chooseFromBar(std::string_view menuTitle, std::string_view title) {
        MainWindowMenuBar* bar = nullptr;
        for (const auto& view : window().frameView()->subviews())
            if (auto* found = dynamic_cast<MainWindowMenuBar*>(view.get()))
                bar = found;
        platform::MenuItem* menu = controller().menuOutlets().appMenu->itemWithTitle(menuTitle);
        if (!bar || !menu)
            return false;
        bool chosen = false;
        const std::string wanted(title);
        platform::Menu::setTrackingHook([&](platform::Menu& shown) {
            platform::MenuItem* item = shown.itemWithTitle(wanted);
            chosen = item && item->isEnabled();
            if (chosen)
                shown.finishTrackingWithItem(item);
            else
                shown.cancelTracking();
        });
        bar->openMenuOfItem(menu);
        platform::Menu::setTrackingHook({});
        settle();
        return chosen;
    }
};

} // namespace

// Every party types before answering; then each answers their way. Priya writes in rich text
// (her answer shows bold and coloured), Yara leaves once she has answered (the chat says the
// session ended and takes no more input), Keiko's client reads plain text only (what the user
// writes her next loses its colour, while Carol's keeps it).
TEST_F(DemoPartyHabitsTest, ChatPartiesTypeThenAnswerInTheirOwnWay) {
    signInToMainView("alice", "wonderland");
    const struct {
        const char* address;
        bool richAnswer;
        bool leaves;
        bool keepsColour;
    } parties[] = {
        {"priya@sip.lumiq.example", true, false, true},
        {"yara@sip.lumiq.example", false, true, true},
        {"keiko@sip.lumiq.example", false, false, false},
        {"carol@sip.lumiq.example", false, false, true},
    };
    for (const auto& party : parties) {
        SCOPED_TRACE(party.address);
        auto* chat = openChat(party.address);
        ASSERT_NE(chat, nullptr);
        write(*chat, "Hello there");
        ASSERT_TRUE(within(2, [&] {
            return chat->chatStateText().find("is typing") != std::string::npos;
        })) << chat->chatStateText();
        // The answer: the second message of the transcript, after the user's own.
        const auto answered = [&] {
            return paragraphs(*chat).textContent().find("Hi! Good to hear from you.") !=
                       std::string::npos ||
                   paragraphs(*chat).textContent().find("Sounds good") != std::string::npos ||
                   paragraphs(*chat).textContent().find("Let me check") != std::string::npos ||
                   paragraphs(*chat).textContent().find("call me when") != std::string::npos;
        };
        ASSERT_TRUE(within(4, answered)) << paragraphs(*chat).textContent();

        const auto bold = chat->webView()->mainFrameDocument().getElementsByTagName("b");
        const bool boldAnswer = std::any_of(bold.begin(), bold.end(), [](const auto& b) {
            return !b.textContent().empty() &&
                   b.parentElement().getAttribute("style").find("#1f5fa6") != std::string::npos;
        });
        EXPECT_EQ(boldAnswer, party.richAnswer) << paragraphs(*chat).innerHTML();

        runFor(4);
        settle();
        const bool ended =
            paragraphs(*chat).textContent().find("Session terminated.") != std::string::npos;
        EXPECT_EQ(ended, party.leaves) << paragraphs(*chat).textContent();
        EXPECT_EQ(chat->inputView()->isEditable(), !party.leaves);
        if (party.leaves) {
            chat->window()->performClose(nullptr);
            settle();
            continue;
        }

        // The user's next message in red: kept so where the other side reads rich text.
        choose(*chat->colorButton(), "Red");
        write(*chat, "In red");
        ASSERT_TRUE(within(1, [&] {
            return paragraphs(*chat).textContent().find("In red") != std::string::npos;
        }));
        const std::string html = paragraphs(*chat).innerHTML();
        const auto mine = html.rfind("In red");
        const auto red = html.rfind("#ff0000", mine);
        const auto previous = html.rfind("Hello there", mine);
        EXPECT_EQ(red != std::string::npos && red > previous, party.keepsColour) << html;
        chat->window()->performClose(nullptr);
        settle();
    }
}

// Jamal puts an answered call on hold a few seconds and comes back; Nadia adds video to an
// audio call a moment after answering, which brings the video window with her picture.
TEST_F(DemoPartyHabitsTest, CallPartiesHoldTheCallOrAddVideo) {
    signInToMainView("alice", "wonderland");
    auto* panel = call("jamal");
    ASSERT_NE(panel, nullptr);
    const auto jamal = panel->conversation();
    ASSERT_TRUE(within(5, [&] { return jamal->isEstablished(); }));
    ASSERT_TRUE(within(2, [&] { return panel->callStatus()->stringValue() == "Call Established"; }))
        << panel->callStatus()->stringValue();
    ASSERT_TRUE(within(7, [&] {
        return panel->callStatus()->stringValue() == "Placed on hold by other party";
    })) << panel->callStatus()->stringValue();
    EXPECT_TRUE(jamal->isLive());
    ASSERT_TRUE(within(10, [&] {
        return panel->callStatus()->stringValue() == "Call Established";
    })) << panel->callStatus()->stringValue();
    click(*panel->outlets().close);
    ASSERT_TRUE(within(2, [&] { return !jamal->isLive(); }));
    runFor(6);
    settle();

    auto* nadiaPanel = call("nadia");
    ASSERT_NE(nadiaPanel, nullptr);
    const auto nadia = nadiaPanel->conversation();
    ASSERT_TRUE(within(5, [&] { return nadia->isEstablished(); }));
    EXPECT_FALSE(VideoWindow::videoWindowExist() && VideoWindow::sharedVideoWindow().isVisible())
        << "an audio call, until she adds video";
    ASSERT_TRUE(within(5, [] {
        return VideoWindow::videoWindowExist() && VideoWindow::sharedVideoWindow().isVisible();
    }));
    EXPECT_TRUE(VideoWindow::sharedVideoWindow().videoView()->hasRemote());
}

// "seeme" declines a call and rings back with video: its panel offers Video and Audio only in
// place of Answer. Audio only answers without video; Video brings the video window with the
// caller's picture.
TEST_F(DemoPartyHabitsTest, TheVideoCallerRingsBackToBeAnsweredWithOrWithoutVideo) {
    signInToMainView("alice", "wonderland");
    const struct {
        const char* answer;
        bool video;
    } answers[] = {{"Audio only", false}, {"Video", true}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.answer);
        auto* placed = call("seeme");
        ASSERT_NE(placed, nullptr);
        const auto declined = placed->conversation();
        ConversationViewController* ringing = nullptr;
        ASSERT_TRUE(within(8, [&] {
            for (const auto& panel : area().panels())
                if (panel->conversation() != declined && panel->conversation()->isRinging())
                    ringing = panel.get();
            return ringing != nullptr;
        }));
        const auto call = ringing->conversation();
        EXPECT_TRUE(call->isVideo());
        const auto& o = ringing->outlets();
        EXPECT_TRUE(!o.answerVideo->isHiddenOrHasHiddenAncestor() && o.answerVideo->isEnabled());
        EXPECT_TRUE(!o.answerAudio->isHiddenOrHasHiddenAncestor() && o.answerAudio->isEnabled());
        EXPECT_TRUE(o.answer->isHiddenOrHasHiddenAncestor())
            << "Answer gives way to Video and Audio only";
        click(a.video ? *o.answerVideo : *o.answerAudio);
        ASSERT_TRUE(within(3, [&] { return call->isEstablished(); }));
        const bool windowShown =
            VideoWindow::videoWindowExist() && VideoWindow::sharedVideoWindow().isVisible();
        EXPECT_EQ(windowShown, a.video);
        EXPECT_EQ(call->hasVideo(), a.video);
        if (a.video) {
            EXPECT_TRUE(VideoWindow::sharedVideoWindow().videoView()->hasRemote());
            EXPECT_EQ(VideoWindow::sharedVideoWindow().title(), "Video call with See Me");
        }
        click(*ringing->outlets().close);
        ASSERT_TRUE(within(2, [&] { return !call->isLive(); }));
        // The declined call's panel goes after saying why.
        ASSERT_TRUE(within(8, [] { return area().panels().empty(); }));
    }
}

// A conference called from Calls > Start Conference fills up: the demo's guests are called by
// the bridge, come on the line one after another, and one leaves again; the bridge's status
// line follows.
TEST_F(DemoPartyHabitsTest, GuestsComeOntoTheConferenceAndOneLeaves) {
    signInToMainView("alice", "wonderland");
    ASSERT_TRUE(chooseFromBar("Calls", "Start Conference"));
    ASSERT_TRUE(within(3, [] {
        return !area().conferencePanels().empty() &&
               area().conferencePanels().front()->conversation()->wasConnected();
    }));
    auto& panel = *area().conferencePanels().front();
    const auto status = [&] { return panel.outlets().connectionStatus->stringValue(); };
    EXPECT_EQ(status(), "Conference in progress");
    std::vector<std::string> seen;
    const auto saw = [&](const std::string& text) {
        return within(45, [&] {
            if (seen.empty() || seen.back() != status())
                seen.push_back(status());
            return status() == text;
        });
    };
    EXPECT_TRUE(saw("Conference: calling Lars Nilsson"));
    EXPECT_TRUE(saw("Conference call 2 participants"));
    EXPECT_TRUE(saw("Conference call 3 participants"));
    EXPECT_TRUE(saw("Conference call 2 participants")) << "Lars left";
    EXPECT_EQ(panel.conversation()->participants().size(), 2u);
    std::string all;
    for (const auto& s : seen)
        all += s + " | ";
    EXPECT_NE(all.find("calling Wendy Zhou"), std::string::npos) << all;
}

// Ruth's connection drops now and again: the message area says the network is down and calls
// cannot be made, and once it is back her account registers again and the phone is ready.
TEST_F(DemoPartyHabitsTest, AFlakyConnectionTakesTheNetworkAwayAndBringsItBack) {
    signInToMainView("ruth", "roaming");
    const auto message = [] { return primary().statusMessage().string(); };
    ASSERT_TRUE(within(25, [&] { return message() == "Network Down."; })) << message();
    EXPECT_EQ(controller().conversationServiceAvailabilityMessage(), "There is a network problem");
    ASSERT_TRUE(within(12, [&] {
        return message().find("The phone is ready") != std::string::npos;
    })) << message();
    EXPECT_EQ(controller().conversationServiceAvailabilityMessage(), "Ready to Call");
    // And again a couple of minutes later.
    ASSERT_TRUE(within(125, [&] { return message() == "Network Down."; })) << message();
}

// Casey's hosted-service connection drops once, 20 seconds after she signed in to the service:
// her chat ends and its window closes while she stays signed in, and 15 seconds later the
// connection is back by itself; it does not drop again in the session.
TEST_F(DemoPartyHabitsTest, TheHostedServicesConnectionDropsOnceAfterItsSignInAndClosesTheChats) {
    signInToMainView("casey", "lighthouse");
    IMWindowController* chat = openChat("sip:priya@sip.lumiq.example");
    ASSERT_TRUE(chat);
    ASSERT_TRUE(chat->window()->isVisible());
    const auto service = StartupService::instance().phoneService()->getConnectService();
    // No drop before she signs in to the service.
    EXPECT_FALSE(within(30, [&] { return controller().imWindowControllers().empty(); }));
    Scenario().hostedServiceSignIn(true);
    ASSERT_TRUE(within(2, [&] { return service->isSignedIn() && service->isConnected(); }));
    ASSERT_TRUE(within(25, [&] { return !service->isConnected(); }));
    EXPECT_TRUE(service->isSignedIn());
    EXPECT_TRUE(within(1, [] { return controller().imWindowControllers().empty(); }))
        << "the chat's window closed";
    EXPECT_TRUE(within(20, [&] { return service->isConnected(); })) << "the connection back";
    EXPECT_TRUE(service->isSignedIn());
    EXPECT_FALSE(within(60, [&] { return !service->isConnected(); })) << "one drop a session";
}

// The outages belong to Ruth's session: signed out while her network is down, and Alice
// signed in instead, Alice's phone is ready and her network never goes.
TEST_F(DemoPartyHabitsTest, AFlakyConnectionEndsWithItsSession) {
    signInToMainView("ruth", "roaming");
    ASSERT_TRUE(within(25, [] { return primary().statusMessage().string() == "Network Down."; }));
    ASSERT_TRUE(chooseFromBar("Lumiq", "Logout"));
    letTheEngineAnswer();
    ASSERT_EQ(view(), "login");
    signIn("alice", "wonderland");
    letTheEngineAnswer();
    ASSERT_EQ(view(), "mainView");
    EXPECT_TRUE(within(3, [] {
        return controller().conversationServiceAvailabilityMessage() == "Ready to Call";
    })) << controller().conversationServiceAvailabilityMessage();
    EXPECT_FALSE(within(150, [] {
        return primary().statusMessage().string() == "Network Down." ||
               controller().conversationServiceAvailabilityMessage() ==
                   "There is a network problem";
    })) << primary().statusMessage().string();
}
