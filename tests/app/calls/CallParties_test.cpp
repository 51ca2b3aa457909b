/*
 * Drives a call panel's party rows and its second-call strip in a signed-in session, while the
 * simulated network answers, hangs up or calls in. The fixture's helpers reach the shared call
 * area, place a call that is answered or build a two-party conference, and read a row's lines or a
 * menu's titles. Each helper runs the main loop and then settles, so the UI has caught up before
 * anything is checked. Menus are brought up to date before they are read or used. Tests act either
 * through controller methods or through clicks and keys on the screen, then check rows, strips,
 * panels and the calls' states.
 */
#include "app/calls/CallModuleController.h"
#include "app/calls/ConversationView.h"
#include "app/calls/ConversationViewController.h"
#include "app/calls/ParticipantViewController.h"
#include "app/calls/RelatedConversationView.h"
#include "app/calls/RelatedConversationViewController.h"
#include "app/contacts/ContactEditorController.h"
#include "app/ThroughMenu.h"
#include "app/core/SignInTestSupport.h"
#include "platform/kit/Button.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TextField.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXImageButton.h"

using namespace app_test;

namespace {

// The rows of a call's parties and the strip of its second call, worked with the headless
// screen's mouse and keys while the simulated network plays the other side.
class CallPartiesTest : public SignInTest {
protected:
    static CallModuleController& area() { return CallModuleController::sharedController(); }
    // Uses at(), so an index past the panels throws std::out_of_range, which gtest reports as a
    // failure instead of reading past the end.
    static ConversationViewController& panel(std::size_t index) {
        return *area().panels().at(index);
    }
    static std::shared_ptr<ConversationService> service() {
        return engine().phoneService()->getConversationService();
    }
    static platform::Responder* focus() { return window().firstResponder(); }
    // The Scenario has to be told that the address answers before the call is placed. The 1.5 s of
    // loop lets it ring and connect, and settle() then lets the panel catch up.
    std::shared_ptr<Conversation> connectedCall(const std::string& address) {
        Scenario().callsTo(address, RemoteAnswer::answers);
        auto call = service()->audioConversation(address, -1);
        runFor(1.5);
        settle();
        EXPECT_TRUE(call && call->wasConnected() && area().panelOf(call.get()));
        return call;
    }
    // Bob's call with Carol added: a local conference of two parties.
    std::shared_ptr<Conversation> conference() {
        // Carol's answer is primed the same way, before she is added, so she joins as the
        // conference's second party.
        auto call = connectedCall("sip:bob@sip.lumiq.example");
        Scenario().callsTo("sip:carol@sip.lumiq.example", RemoteAnswer::answers);
        call->callAndAddParticipant("sip:carol@sip.lumiq.example", -1);
        runFor(1.5);
        settle();
        EXPECT_TRUE(call->isConference());
        return call;
    }
    // Both helpers read the current text of a row's outlet fields, as last drawn.
    static std::string caller(const ParticipantViewController& row) {
        return row.outlets().callerLine->stringValue();
    }
    static std::string number(const ParticipantViewController& row) {
        return row.outlets().numberLine->stringValue();
    }
    // The titles of a menu after it was brought up to date, "|" between items.
    template <class Controller> static std::string menuTitles(Controller& controller) {
        // menuNeedsUpdate fills or refreshes the items, so the titles reflect the current call
        // state and not a stale menu.
        auto menu = controller.actionsMenu();
        controller.menuNeedsUpdate(*menu);
        std::string titles;
        // The separator goes before every item except the first. If the first item's title is
        // empty, the result starts with "|": items "", Separate, Send Instant Message, End Call
        // give "|Separate|Send Instant Message|End Call".
        for (std::size_t i = 0; i < menu->itemArray().size(); ++i)
            titles += (i == 0 ? "" : "|") + menu->itemArray()[i]->title();
        return titles;
    }
    // Refreshes the menu like menuTitles, then sends the first item with a matching title through
    // tryToPerform, with the item as sender. With no match it records a non-fatal failure and
    // returns.
    template <class Controller> static void choose(Controller& controller, std::string_view title) {
        auto menu = controller.actionsMenu();
        controller.menuNeedsUpdate(*menu);
        for (const auto& item : menu->itemArray())
            if (item->title() == title) {
                controller.tryToPerform(item->action(), item.get());
                return;
            }
        ADD_FAILURE() << "no menu item " << title;
    }
    // Visible here means non-null, not hidden itself and attached to a superview. Hidden ancestors
    // are not checked.
    static bool shows(const std::shared_ptr<platform::View>& view) {
        return view && !view->isHidden() && view->superview();
    }
};

TEST_F(CallPartiesTest, EachPartyHasItsRowThatComesAndGoesWithItAndThePanelFollows) {
    signInToMainView();
    auto call = connectedCall("sip:bob@sip.lumiq.example");
    auto& p = panel(0);
    // One row per party: Bob alone in a plain call.
    ASSERT_EQ(p.participantRows().size(), 1u);
    auto& bob = *p.participantRows().front();
    EXPECT_EQ(bob.view()->superview(), p.conversationView());
    EXPECT_FALSE(shows(bob.outlets().actionMenuButton)) << "no menu outside a conference";
    // Kept so that growth with a second row, and the exact shrink back, can be compared.
    const double single = p.conversationView()->frame().height();

    Scenario().callsTo("sip:carol@sip.lumiq.example", RemoteAnswer::answers);
    call->callAndAddParticipant("sip:carol@sip.lumiq.example", -1);
    // A settle, without running the loop, is enough for the row to appear while Carol is still
    // being called.
    settle();
    ASSERT_EQ(p.participantRows().size(), 2u) << "a row while the party is being called";
    runFor(1.5);
    settle();
    auto& carol = *p.participantRows().back();
    EXPECT_TRUE(shows(carol.outlets().actionMenuButton));
    EXPECT_TRUE(shows(bob.outlets().actionMenuButton)) << "both are in the conference now";
    EXPECT_GT(p.conversationView()->frame().height(), single);
    // Bob's row has the greater minY yet is called the one on top, so y grows upward in these
    // frames.
    EXPECT_GT(bob.view()->frame().minY(), carol.view()->frame().minY()) << "first party on top";
    EXPECT_EQ(menuTitles(carol), "|Separate|Send Instant Message|End Call");

    // Carol hangs up: her row first cleans itself up (it is no longer her listener), then
    // the panel still finds it by her and lets it go.
    auto carolParty = carol.participant();
    Scenario().participantHangsUp(call->callIdentifier(), "sip:carol@sip.lumiq.example");
    settle();
    // An empty delegate list shows the row has unregistered itself from the party.
    EXPECT_TRUE(carolParty->delegates().empty());
    ASSERT_EQ(p.participantRows().size(), 1u);
    EXPECT_EQ(p.participantRows().front()->participant()->address(), "sip:bob@sip.lumiq.example");
    EXPECT_EQ(p.participantRowFor(carolParty), nullptr);
    EXPECT_DOUBLE_EQ(p.conversationView()->frame().height(), single) << "the panel shrank back";
    EXPECT_FALSE(shows(bob.outlets().actionMenuButton));
}

// Once the call has ended, a party the engine still reports gone leaves its row where it is:
// the panel shows the call as it was until the panel itself goes. The report comes while the
// engine tells of the end, when the panel has heard it and is still in the call area.
TEST_F(CallPartiesTest, AnEndedCallKeepsItsPartiesRowsUntilItsPanelGoes) {
    signInToMainView();
    auto call = conference();
    auto& p = panel(0);
    ASSERT_EQ(p.participantRows().size(), 2u);
    // A call delegate that plays the engine reporting a party gone from inside conversationEnded,
    // when the call is already ended. It records the panel's row count and height before and after
    // that report.
    struct LateReport : OVConversationBasePro {
        ConversationViewController* panel = nullptr;
        std::shared_ptr<Conversation> call;
        std::shared_ptr<Participant> party;
        std::size_t rowsBefore = 0, rowsAfter = 0;
        double heightBefore = 0, heightAfter = 0;
        bool rowShown = false, heard = false;
        void conversationEnded() override {
            heard = true;
            // Acts only while this panel is still the call's panel in the area. Otherwise the
            // fields stay at zero, and the assertion on rowsBefore fails with its message.
            if (CallModuleController::sharedController().panelOf(call.get()) != panel)
                return;
            rowsBefore = panel->participantRows().size();
            heightBefore = panel->conversationView()->frame().height();
            panel->participantRemoved(party);
            rowsAfter = panel->participantRows().size();
            heightAfter = panel->conversationView()->frame().height();
            const auto* row = panel->participantRowFor(party);
            rowShown = row && row->view() && row->view()->superview() && !row->view()->isHidden();
        }
    } report;
    report.panel = &p;
    report.call = call;
    report.party = p.participantRows().back()->participant();
    // The delegate is a stack object, so it is removed again before the test returns and the call
    // never keeps a pointer to it.
    call->setDelegate(&report);
    call->end();
    // Polls in 0.05 s steps, at most 100 of them (5 s of loop), and stops as soon as the end was
    // heard.
    for (int i = 0; i < 100 && !report.heard; ++i)
        runFor(0.05);
    call->removeDelegate(&report);
    ASSERT_TRUE(report.heard);
    ASSERT_EQ(call->connectionStatus(), Conversation::statusEnded);
    ASSERT_EQ(report.rowsBefore, 2u) << "the ended panel was still in the call area";
    EXPECT_EQ(report.rowsAfter, 2u);
    EXPECT_TRUE(report.rowShown);
    EXPECT_DOUBLE_EQ(report.heightAfter, report.heightBefore);
}

TEST_F(CallPartiesTest, CallerLineSuffixesShowOnceHoweverOftenTheLineIsRedrawn) {
    signInToMainView();
    auto call = conference();
    auto& row = *panel(0).participantRows().front();
    auto party = row.participant();
    struct Case {
        bool video, remoteHold;
        std::string line;
    };
    const Case cases[] = {
        {false, false, "sip:bob@sip.lumiq.example"},
        {true, false, "sip:bob@sip.lumiq.example - Video"},
        {false, true, "sip:bob@sip.lumiq.example - Remote Hold"},
        {true, true, "sip:bob@sip.lumiq.example - Video - Remote Hold"},
    };
    const std::string name = party->displayName();
    for (const auto& c : cases) {
        party->setAudioOnly(!c.video);
        party->setHoldingRemotely(c.remoteHold);
        // Redrawing twice and then initializing must not append a suffix again each time.
        row.updateDisplayName();
        row.updateDisplayName();
        row.initialize();
        EXPECT_EQ(caller(row),
                  name + c.line.substr(std::string("sip:bob@sip.lumiq.example").size()))
            << c.video << c.remoteHold;
    }
    // Out of the conference a remote hold is no suffix.
    Scenario().participantHangsUp(call->callIdentifier(), "sip:carol@sip.lumiq.example");
    settle();
    party->setAudioOnly(true);
    row.updateDisplayName();
    EXPECT_EQ(caller(row), name);
}

TEST_F(CallPartiesTest, NumberLineByWhatTheContactsKnowAndWhetherTheCallerIsWithheld) {
    struct Case {
        const char* address;
        const char* name;
        bool contactsEnabled;
        std::string number;
        bool numberShown, addButton;
    };
    // With contacts enabled, an unknown caller's number is wrapped as "[Other: …]". Without them
    // it is the bare address minus "sip:". The anonymous address shows the withheld text and
    // offers no Add button.
    const Case cases[] = {
        {"sip:5551234@sip.lumiq.example", "Pat Stranger", true,
         "[Other: 5551234@sip.lumiq.example]", true, true},
        {"sip:5551234@sip.lumiq.example", "Pat Stranger", false, "5551234@sip.lumiq.example", true,
         true},
        // Named by its address only: the line still says the caller is no contact.
        {"sip:5551234@sip.lumiq.example", "", true, "[Other: 5551234@sip.lumiq.example]", true,
         true},
        {"sip:5551234@sip.lumiq.example", "", false, "5551234@sip.lumiq.example", false, true},
        {"sip:anonymous@sip.lumiq.example", "Anonymous", true, "Caller has withheld identity", true,
         false},
    };
    signInToMainView();
    for (const auto& c : cases) {
        // Set before each incoming call, so the new panel is built with this case's feature value.
        setFeatures({{"contactsEnabled", c.contactsEnabled}});
        Scenario().incomingCall(c.address, c.name);
        settle();
        ASSERT_FALSE(area().panels().empty());
        // back() is the panel of the call that has just come in.
        auto& p = *area().panels().back();
        ASSERT_EQ(p.participantRows().size(), 1u);
        auto& row = *p.participantRows().front();
        EXPECT_EQ(number(row), c.number) << c.address;
        EXPECT_EQ(shows(row.outlets().numberLine), c.numberShown) << c.address;
        EXPECT_EQ(shows(row.outlets().addContactButton), c.addButton) << c.address;
        EXPECT_FALSE(shows(row.outlets().avatar));
        // Declining and running the loop ends this call before the next case begins.
        p.conversation()->decline();
        runFor(0.5);
        settle();
    }
}

TEST_F(CallPartiesTest, AddingAStrangerAsAContactOpensOneEditorForItsAddress) {
    signInToMainView();
    Scenario().incomingCall("sip:5551234@sip.lumiq.example", "Pat Stranger");
    settle();
    ASSERT_FALSE(area().panels().empty());
    auto& p = *area().panels().back();
    ASSERT_EQ(p.participantRows().size(), 1u);
    // The panel's button and the row's both add the caller; the second finds the first editor.
    p.addContact(nullptr);
    p.participantRows().front()->addToContactList(nullptr);
    settle();
    // A single open editor shows that the second request found the first one rather than opening
    // another.
    ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
    EXPECT_TRUE(ContactEditorController::findControllerForAddress("sip:5551234@sip.lumiq.example"));
    EXPECT_TRUE(p.outlets().addContact->isHidden());
    ContactEditorController::cleanup();
    p.conversation()->decline();
    runFor(0.5);
    settle();
}

TEST_F(CallPartiesTest, PartyThatFailedIsHungUpFourSecondsLaterUnlessItsRowWentFirst) {
    signInToMainView();
    auto call = conference();
    auto& p = panel(0);
    auto carol = call->participants().back();
    // Setting the status directly is what starts the row's four-second end timer.
    carol->setConnectionStatus(Participant::statusFailedToConnect);
    ASSERT_TRUE(p.participantRowFor(carol)->callEndTimerRunning());
    // 3.9 s and then 0.2 s more straddle the four-second mark: the party is still there before it
    // and gone after it.
    runFor(3.9);
    settle();
    EXPECT_EQ(call->participants().size(), 2u) << "not yet";
    runFor(0.2);
    settle();
    EXPECT_EQ(call->participants().size(), 1u);
    EXPECT_EQ(p.participantRows().size(), 1u);

    // Again, but the call area is cleaned up (as at logout) before the time is up: the row
    // went with it and nothing is hung up.
    Scenario().callsTo("sip:dave@sip.lumiq.example", RemoteAnswer::answers);
    // With Carol gone, Bob and Dave make two participants, and that count must survive the
    // cleanup.
    call->callAndAddParticipant("sip:dave@sip.lumiq.example", -1);
    runFor(1.5);
    settle();
    auto dave = call->participants().back();
    dave->setConnectionStatus(Participant::statusFailedToConnect);
    // Cleaning up the area drops Dave's row, and its timer with it, before the four seconds are
    // up.
    area().cleanup();
    runFor(5);
    settle();
    EXPECT_EQ(call->participants().size(), 2u);
    EXPECT_TRUE(dave->delegates().empty());
    // Sets the call area up again, so the shared controller works for what comes after.
    area().setupServices();
}

TEST_F(CallPartiesTest, AttendedTransferEndToEndThroughTheSecondCallStrip) {
    // With unattended transfers off, Transfer Now places a second call that shows in the panel's
    // strip.
    setFeatures({{"transfersEnabled", true}, {"un_attended_transfers", false}});
    signInToMainView();
    auto call = connectedCall("sip:erin@sip.lumiq.example");
    auto& p = panel(0);
    click(*p.outlets().transfer);
    settle();
    // The typed address goes to the field that received focus when Transfer was clicked.
    screen->typeText("sip:frank@sip.lumiq.example");
    settle();
    click(*p.outlets().transferNow);
    settle();
    auto* strip = p.relatedConversationStrip();
    ASSERT_TRUE(strip) << "the second call shows in its strip";
    const auto& s = strip->outlets();
    EXPECT_EQ(strip->view()->superview(), p.conversationView());
    EXPECT_EQ(s.connectionStatusLine->stringValue(), "Calling");
    EXPECT_EQ(s.numberLine->cell()->lineBreakMode(), platform::LineBreakMode::ByTruncatingTail)
        << "a line wider than the strip ends in an ellipsis";
    EXPECT_FALSE(shows(s.transfer)) << "nothing to hand over before the target answers";
    EXPECT_TRUE(shows(s.cancel));
    // The +1 allows the strip's top to touch the buttons' bottom. With y growing upward, this
    // places the strip below them.
    EXPECT_LT(strip->view()->frame().maxY(), p.outlets().buttonsView->frame().minY() + 1)
        << "below the panel's own buttons";
    runFor(1.5);
    settle();
    EXPECT_EQ(s.connectionStatusLine->stringValue(), "Call Established");
    EXPECT_TRUE(shows(s.transfer));
    EXPECT_TRUE(shows(s.hold));
    EXPECT_EQ(focus(), strip->view().get()) << "the answered second call takes the keys";

    // Keys typed on it go to the second call; a letter does not; Command lets shortcuts by.
    screen->typeText("5");
    screen->typeText("a");
    screen->key(U'7', platform::CommandKeyMask);
    // The digit is logged as a press "+5" and a release "-5". The letter and the Command-7
    // shortcut add nothing.
    EXPECT_EQ(strip->relatedConversationModel()->keyLog(), (std::vector<std::string>{"+5", "-5"}));

    // Held, the strip refuses the focus and its resume shows.
    click(*s.hold);
    settle();
    EXPECT_EQ(s.connectionStatusLine->stringValue(), "Call on Hold");
    EXPECT_TRUE(shows(s.resume) && s.resume->isEnabled());
    EXPECT_FALSE(shows(s.hold));
    EXPECT_FALSE(strip->view()->acceptsFirstResponder());
    click(*s.resume);
    settle();
    EXPECT_EQ(s.connectionStatusLine->stringValue(), "Call Established");

    // Transfer hands Erin to Frank, so both calls end and the panel goes with them.
    click(*s.transfer);
    runFor(0.5);
    settle();
    EXPECT_FALSE(call->isLive());
    EXPECT_TRUE(area().panels().empty()) << "both calls went, and the panel with them";
}

TEST_F(CallPartiesTest, MergingTheSecondCallMakesRowsAndSeparatingGivesThePartyItsOwnPanel) {
    setFeatures({{"transfersEnabled", true},
                 {"un_attended_transfers", false},
                 {"conferencingEnabled", true}});
    signInToMainView();
    auto call = connectedCall("sip:erin@sip.lumiq.example");
    Scenario().callsTo("sip:frank@sip.lumiq.example", RemoteAnswer::answers);
    // Started directly on the call, not through the Transfer button, and primed to be answered.
    call->createRelatedConversation("sip:frank@sip.lumiq.example");
    settle();
    auto& p = panel(0);
    ASSERT_TRUE(p.relatedConversationStrip());
    // An empty string means the menu has no items at all while the second call rings.
    EXPECT_EQ(menuTitles(*p.relatedConversationStrip()), "") << "nothing to merge while calling";
    runFor(1.5);
    settle();
    EXPECT_EQ(menuTitles(*p.relatedConversationStrip()), "|Merge Calls|Separate");
    // The held first call shows one Mute: the hold row's stands in for the call row's.
    int mutes = 0;
    for (const auto& view : {p.outlets().muteMic, p.outlets().mute})
        if (view && !view->isHiddenOrHasHiddenAncestor())
            ++mutes;
    EXPECT_EQ(mutes, 1);
    // menuTitles rebuilds the menu each time, so switching conferencing off drops Merge Calls at
    // once.
    setFeatures({{"conferencingEnabled", false}});
    EXPECT_EQ(menuTitles(*p.relatedConversationStrip()), "|Separate");
    setFeatures({{"conferencingEnabled", true}});

    choose(*p.relatedConversationStrip(), "Merge Calls");
    settle();
    EXPECT_FALSE(p.relatedConversationStrip()) << "the strip went with the second call";
    ASSERT_EQ(p.participantRows().size(), 2u);
    EXPECT_TRUE(call->isConference());
    EXPECT_FALSE(call->isHoldingLocally());
    EXPECT_EQ(area().panels().size(), 1u);

    auto& frank = *p.participantRows().back();
    EXPECT_EQ(frank.participant()->address(), "sip:frank@sip.lumiq.example");
    // Separating Frank's row gives him his own panel, at index 1, with his call held.
    choose(frank, "Separate");
    settle();
    ASSERT_EQ(area().panels().size(), 2u) << "Frank's call has its own panel";
    EXPECT_EQ(p.participantRows().size(), 1u);
    auto& own = panel(1);
    EXPECT_TRUE(own.conversation()->isHoldingLocally());
    ASSERT_EQ(own.participantRows().size(), 1u);
    EXPECT_EQ(own.participantRows().front()->participant()->address(),
              "sip:frank@sip.lumiq.example");
    EXPECT_FALSE(call->isConference());
}

// The user's road to Merge Calls and Separate: a call to Bob, Transfer, Carol's address typed
// and Return. Once Carol answers, the strip's ▾ and a right-click on the strip both offer them.
TEST_F(CallPartiesTest, TheSecondCallStripsMenuOpensFromItsButtonAndFromARightClick) {
    setFeatures({{"transfersEnabled", true},
                 {"un_attended_transfers", false},
                 {"conferencingEnabled", true}});
    signInToMainView();
    const std::string carol = "sip:carol@sip.lumiq.example";
    // Clicks Transfer on the call's panel, primes Carol's answer, and types her address and
    // Return. It returns the strip, or null if none appeared.
    const auto consultCarol = [&](const std::shared_ptr<Conversation>& call) {
        auto& p = *area().panelOf(call.get());
        click(*p.outlets().transfer);
        settle();
        Scenario().callsTo(carol, RemoteAnswer::answers);
        screen->typeText(carol);
        screen->key(U'\r');
        settle();
        return p.relatedConversationStrip();
    };
    // Returns a closure that right-clicks the centre of the view, converted with a null target
    // into the coordinates rightClick takes for the window.
    const auto rightClick = [this](platform::View& view) {
        return [this, target = &view] {
            screen->rightClick(window(),
                               target->convertPointToView(target->bounds().center(), nullptr));
        };
    };

    auto call = connectedCall("sip:bob@sip.lumiq.example");
    auto* strip = consultCarol(call);
    ASSERT_TRUE(strip);
    EXPECT_FALSE(shows(strip->outlets().actionMenuButton)) << "nothing to merge while it rings";
    // throughMenu reports "no menu" when the right-click opens nothing while Carol's call rings.
    EXPECT_EQ(throughMenu(rightClick(*strip->outlets().numberLine)), "no menu");
    runFor(1.5);
    settle();
    ASSERT_TRUE(shows(strip->outlets().actionMenuButton));
    // Given an item title, throughMenu returns the titles the menu offered and chooses that item.
    EXPECT_EQ(throughMenu([&] { click(*strip->outlets().actionMenuButton); }, "Merge Calls"),
              "Merge Calls|Separate");
    auto& p = *area().panelOf(call.get());
    EXPECT_FALSE(p.relatedConversationStrip());
    EXPECT_EQ(p.participantRows().size(), 2u);
    EXPECT_TRUE(call->isConference());
    // Ends every call and runs 5 s, so the second round starts with no calls or panels left.
    service()->endAll();
    runFor(5);
    settle();

    // Again, and Separate from a right-click on the strip's status line.
    call = connectedCall("sip:bob@sip.lumiq.example");
    strip = consultCarol(call);
    ASSERT_TRUE(strip);
    runFor(1.5);
    settle();
    EXPECT_EQ(throughMenu(rightClick(*strip->outlets().connectionStatusLine), "Separate"),
              "Merge Calls|Separate");
    EXPECT_FALSE(area().panelOf(call.get())->relatedConversationStrip());
    // Bob's panel and Carol's own make two.
    EXPECT_EQ(area().panels().size(), 2u) << "Carol's call has its own panel";
    service()->endAll();
    runFor(5);
    settle();
}

TEST_F(CallPartiesTest, SplitSecondCallGetsItsOwnPanelAndTheStripGoes) {
    setFeatures({{"transfersEnabled", true}, {"un_attended_transfers", false}});
    signInToMainView();
    auto call = connectedCall("sip:erin@sip.lumiq.example");
    Scenario().callsTo("sip:frank@sip.lumiq.example", RemoteAnswer::answers);
    call->createRelatedConversation("sip:frank@sip.lumiq.example");
    runFor(1.5);
    settle();
    auto& p = panel(0);
    ASSERT_TRUE(p.relatedConversationStrip());
    choose(*p.relatedConversationStrip(), "Separate");
    settle();
    EXPECT_FALSE(p.relatedConversationStrip());
    ASSERT_EQ(area().panels().size(), 2u);
    // After the split, the first call stays held on its own panel.
    EXPECT_TRUE(call->isHoldingLocally());
    EXPECT_EQ(panel(1).conversation()->participants().front()->address(),
              "sip:frank@sip.lumiq.example");
}

} // namespace
namespace {

// Two calls of their own, as the user has them after taking a second call: the panel's
// actions drop-down (on in the shipped features) merges them, and the party row separates
// them again.
TEST_F(CallPartiesTest, TwoCallsMergeFromThePanelsActionsButtonAndSeparateFromTheRow) {
    signInToMainView();
    // No setFeatures here: the drop-down must be reachable with the default features.
    ASSERT_TRUE(engine().featuresService()->featureAvailable("call_panel_dropdown"))
        << "the shipped features reach Merge Calls";
    auto erin = connectedCall("sip:erin@sip.lumiq.example");
    // Placing the second call holds the first, as the next check shows.
    auto frank = connectedCall("sip:frank@sip.lumiq.example");
    ASSERT_EQ(area().panels().size(), 2u);
    EXPECT_TRUE(erin->isHoldingLocally()) << "the new call held the first";
    auto& second = *area().panelOf(frank.get());
    ASSERT_TRUE(shows(second.outlets().actionMenuButton));
    EXPECT_FALSE(shows(second.outlets().im)) << "IM moved into the drop-down";

    std::vector<std::string> titles;
    // The hook replaces interactive tracking. It records the visible titles, then chooses Merge
    // Calls if offered and cancels otherwise. It is cleared right after the click so later menus
    // track normally.
    platform::Menu::setTrackingHook([&](platform::Menu& menu) {
        titles.clear();
        for (const auto& item : menu.itemArray())
            if (!item->isHidden())
                titles.push_back(item->title());
        for (const auto& item : menu.itemArray())
            if (item->title() == "Merge Calls") {
                menu.finishTrackingWithItem(item.get());
                return;
            }
        menu.cancelTracking();
    });
    click(*second.outlets().actionMenuButton);
    settle();
    platform::Menu::setTrackingHook({});
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Merge Calls"), titles.end());
    // Unlike the strip's menu read through menuTitles, this drop-down must show no blank visible
    // item.
    EXPECT_EQ(std::find(titles.begin(), titles.end(), ""), titles.end()) << "no empty row";
    runFor(0.5);
    settle();
    // The merge leaves one panel holding both parties as a conference.
    ASSERT_EQ(area().panels().size(), 1u) << "one call with both parties";
    auto& merged = panel(0);
    ASSERT_EQ(merged.participantRows().size(), 2u);
    EXPECT_TRUE(merged.conversation()->isConference());

    // Separate, from the party's row: its own panel again.
    choose(*merged.participantRows().front(), "Separate");
    runFor(0.5);
    settle();
    EXPECT_EQ(area().panels().size(), 2u);
    // Ends both calls and runs 5 s, so no call outlives the test.
    service()->endAll();
    runFor(5);
    settle();
}

} // namespace
