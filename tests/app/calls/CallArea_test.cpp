#include "app/calls/ConversationView.h"
#include "app/calls/ConversationViewController.h"
#include "app/calls/ParticipantViewController.h"
#include "app/messaging/IMWindowController.h"
#include "app/ThroughMenu.h"
#include "app/core/SignInTestSupport.h"
#include "engine/OVConversationsModel.h"
#include "engine/SimulatedNetwork.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Screen.h"
#include "platform/kit/ValueTransformer.h"
#include "support/AlertExtensions.h"
#include "support/Notifications.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXCollectionScrollView.h"
#include "widgets/QXCollectionViewItem.h"
#include "widgets/QXImageButton.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sys/stat.h>

using namespace app_test;

namespace {

using Model = OVConversationModel;

// The application signed in as the demo user: calls come and go through the simulated network
// and the user works the panels with the headless screen's mouse and keys.
class CallAreaTest : public SignInTest {
protected:
    static CallModuleController& area() { return CallModuleController::sharedController(); }
    static ConversationViewController& panel(std::size_t index) {
        return *area().panels().at(index);
    }
    static std::shared_ptr<ConversationService> service() {
        return engine().phoneService()->getConversationService();
    }
    static std::string status(ConversationViewController& p) {
        return p.callStatus()->stringValue();
    }
    static bool shows(const std::shared_ptr<platform::View>& view) {
        if (!view || view->isHidden())
            return false;
        for (auto* parent = view->superview(); parent; parent = parent->superview())
            if (parent->isHidden())
                return false;
        return view->window() != nullptr || view->superview() != nullptr;
    }
    // The titles of the buttons a panel shows, in a fixed order; the inert buttons of the hold
    // row in brackets, the row of the number entry after "|".
    static std::string buttons(ConversationViewController& p) {
        const auto& o = p.outlets();
        std::string text;
        auto add = [&](const std::shared_ptr<platform::View>& view, bool inert = false) {
            auto* button = dynamic_cast<platform::Button*>(view.get());
            if (!button || !shows(view))
                return;
            if (!text.empty())
                text += " ";
            text += inert ? "(" + button->title() + ")" : button->title();
            if (!button->isEnabled() && !inert)
                text += "-";
        };
        for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
                 o.answer, o.answerVideo, o.answerAudio, o.callForward, o.decline, o.muteMic,
                 o.hold})
            add(view);
        add(o.mute, true);
        add(o.resume);
        add(o.transferInert, true);
        add(o.video, true);
        for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
                 o.transfer, o.quickTransfer, o.startVideo, o.stopVideo, o.close,
                 o.actionMenuButton, o.im})
            add(view);
        if (p.isNumberEntryShown()) {
            text += text.empty() ? "|" : " |";
            for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
                     o.transferNow, o.forwardNow, o.add, o.cancel})
                add(view);
        }
        return text;
    }
    // What is wrong with the panel's buttons row as drawn: a shown button outside the row,
    // over another one, or too narrow for its title on one line. Empty when nothing is.
    static std::string rowFaults(ConversationViewController& p) {
        return rowFaults(p.outlets().buttonsView);
    }
    static std::string rowFaults(const std::shared_ptr<platform::View>& row) {
        std::vector<platform::View*> shown;
        for (const auto& view : row->subviews())
            if (shows(view))
                shown.push_back(view.get());
        std::string faults;
        for (auto* view : shown) {
            auto* button = dynamic_cast<QXImageButton*>(view);
            const std::string name = button ? button->title() : "?";
            const platform::Rect frame = view->frame();
            if (frame.minX() < 0 || frame.maxX() > row->bounds().maxX())
                faults += name + " outside the row; ";
            for (auto* other : shown)
                if (other != view && other->frame().minX() < frame.maxX() &&
                    frame.minX() < other->frame().maxX())
                    faults += name + " over another button; ";
            if (button && button->imageCell()) {
                const auto& m = button->imageCell()->margins();
                const auto title = button->attributedTitle();
                if (title.size().width > frame.width() - m.left - m.right - 1)
                    faults += name + " broken over lines; ";
            }
        }
        return faults;
    }
    static platform::Responder* focus() { return window().firstResponder(); }
    // A placed call the other side answered, with its panel.
    std::shared_ptr<Conversation> connectedCall(const std::string& address) {
        Scenario().callsTo(address, RemoteAnswer::answers);
        auto call = service()->audioConversation(address, -1);
        runFor(1.5);
        settle();
        EXPECT_TRUE(call && call->wasConnected() && area().panelOf(call.get()));
        return call;
    }
};

TEST_F(CallAreaTest, OutgoingRoadTypedCallRingsConnectsHoldsMutesAndEnds) {
    signInToMainView();
    auto& field = *PrimaryModuleController::sharedController().getCallEntryField();
    click(field);
    screen->typeText("5551234");
    screen->key(U'\r');
    settle();
    ASSERT_EQ(area().panels().size(), 1u) << "the placed call gets its panel";
    auto& first = panel(0);
    EXPECT_EQ(status(first), "Calling");
    EXPECT_EQ(buttons(first), "End") << "only the end while the call is being set up";
    runFor(0.35);
    settle();
    EXPECT_EQ(first.conversationModel()->getVisualStateName(), Model::connectingVisualState);
    EXPECT_EQ(buttons(first), "End");
    runFor(1.0);
    settle();
    EXPECT_EQ(status(first), "Call Established");
    EXPECT_EQ(buttons(first), "Mute Hold Transfer ▾ Video End …");

    // The microphone is muted for this call.
    click(*first.outlets().muteMic);
    settle();
    EXPECT_TRUE(engine().phoneService()->micMuted());
    EXPECT_EQ(first.outlets().muteMic->state(), 1);

    // A second call, answered too: two panels in the order the calls came. The first waits
    // on hold meanwhile, and the second is not muted.
    auto second = connectedCall("sip:erin@sip.lumiq.example");
    ASSERT_EQ(area().panels().size(), 2u);
    EXPECT_EQ(panel(1).conversation(), second);
    EXPECT_EQ(status(first), "Call on Hold");
    EXPECT_EQ(first.conversation()->connectionStatus(), 2);
    EXPECT_EQ(buttons(first), "(Mute) Resume Transfer- ▾- End …");
    EXPECT_FALSE(engine().phoneService()->micMuted());
    EXPECT_EQ(panel(1).outlets().muteMic->state(), 0);

    // Taking the first back holds the second; the first's mute comes back with it.
    click(*first.outlets().resume);
    settle();
    EXPECT_EQ(status(first), "Call Established");
    EXPECT_EQ(buttons(first), "Mute Hold Transfer ▾ Video End …");
    EXPECT_EQ(status(panel(1)), "Call on Hold");
    EXPECT_TRUE(engine().phoneService()->micMuted());
    EXPECT_EQ(first.outlets().muteMic->state(), 1);
    click(*first.outlets().muteMic);
    settle();
    EXPECT_FALSE(engine().phoneService()->micMuted());

    // Clicking the panel gives it the focus; ending it leaves the held call, which takes no
    // focus, so the call entry gets it.
    click(*first.conversationView());
    EXPECT_EQ(focus(), first.conversationView());
    auto firstCall = first.conversation();
    click(*first.outlets().close);
    runFor(0.2);
    settle();
    EXPECT_FALSE(firstCall->isLive());
    ASSERT_EQ(area().panels().size(), 1u);
    EXPECT_EQ(area().panels().front()->conversation(), second);
    EXPECT_NE(focus(), panel(0).conversationView());
    EXPECT_EQ(area().collectionView()->viewItems().size(), 1u);
    // Taken back, it is talked on again.
    click(*panel(0).outlets().resume);
    settle();
    EXPECT_EQ(status(panel(0)), "Call Established");
}

// A short screen under a window manager's title bar: calls grow the window only as far as the
// screen shows it, title bar included; then the call area scrolls, the newest call in sight,
// and the wheel brings the first back.
TEST_F(CallAreaTest, CallsBeyondTheScreensHeightScrollInsideTheWindow) {
    screen->setScreenSize({1280, 640});
    const platform::EdgeInsets titleBar{24, 1, 1, 1};
    screen->setWindowDecorations(titleBar);
    signInToMainView();
    for (const char* who : {"sip:erin@sip.lumiq.example", "sip:frank@sip.lumiq.example",
                            "sip:grace@sip.lumiq.example", "sip:henry@sip.lumiq.example",
                            "sip:ida@sip.lumiq.example"})
        connectedCall(who);
    ASSERT_EQ(area().panels().size(), 5u);

    auto& main = window();
    const platform::Rect visible = main.screen()->visibleFrame();
    const platform::Rect frame = main.frame();
    EXPECT_LE(frame.maxY() + titleBar.top, visible.maxY()) << "the title bar stays on the screen";
    EXPECT_GE(frame.minY() - titleBar.bottom, visible.minY()) << "the bottom stays on the screen";

    auto* scroll = dynamic_cast<QXCollectionScrollView*>(area().theView().get());
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->collectionView()->frame().height(), scroll->contentSize().height)
        << "the panels want more room than the window gives them";
    ASSERT_NE(scroll->verticalScroller(), nullptr);
    EXPECT_FALSE(scroll->verticalScroller()->isHidden());
    const auto frameOf = [](ConversationViewController& p) {
        return p.conversationViewItem()->view()->frame();
    };
    EXPECT_TRUE(scroll->documentVisibleRect().containsRect(frameOf(panel(4))))
        << "the newest call is in sight";
    EXPECT_FALSE(scroll->documentVisibleRect().containsRect(frameOf(panel(0))));

    const platform::Rect callArea = scroll->convertRectToView(scroll->bounds(), nullptr);
    screen->scroll(main, callArea.center(), 0, 200);
    settle();
    EXPECT_TRUE(scroll->documentVisibleRect().containsRect(frameOf(panel(0))))
        << "the wheel scrolls back to the first call";
}

// Typed as the user reads it: the busy party's call fails, its panel says "Busy" a moment,
// then goes by itself; the unanswered party rings on.
TEST_F(CallAreaTest, ABusyPartysPanelSaysBusyAMomentThenGoes) {
    signInToMainView();
    auto& field = *PrimaryModuleController::sharedController().getCallEntryField();
    typeInto(field, "busy@sip.lumiq.example");
    screen->key(U'\r');
    settle();
    ASSERT_EQ(area().panels().size(), 1u);
    auto& busy = panel(0);
    runFor(0.5);
    settle();
    EXPECT_EQ(status(busy), "Busy");
    EXPECT_FALSE(busy.conversation()->isLive());
    // Named as the user typed it, with no Hold that could never act.
    ASSERT_EQ(busy.participantRows().size(), 1u);
    EXPECT_EQ(busy.participantRows().front()->outlets().callerLine->stringValue(),
              "busy@sip.lumiq.example");
    EXPECT_FALSE(busy.participantRows().front()->outlets().numberLine->isHidden());
    EXPECT_EQ(busy.participantRows().front()->outlets().numberLine->stringValue(),
              "[Other: busy@sip.lumiq.example]")
        << "named by the address alone, the caller is still shown as no contact";
    EXPECT_EQ(buttons(busy).find("Hold"), std::string::npos) << buttons(busy);
    runFor(3);
    settle();
    EXPECT_EQ(area().panels().size(), 1u) << "still saying why";
    runFor(2);
    settle();
    EXPECT_TRUE(area().panels().empty());

    typeInto(field, "nobody@sip.lumiq.example");
    screen->key(U'\r');
    runFor(3);
    settle();
    ASSERT_EQ(area().panels().size(), 1u);
    EXPECT_EQ(status(panel(0)), "Calling");
    EXPECT_TRUE(panel(0).conversation()->isLive());
}

TEST_F(CallAreaTest, IncomingRoadAnswerByHotKeyDeclineByButtonAndRingingOrder) {
    signInToMainView();
    Scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob");
    settle();
    ASSERT_EQ(area().panels().size(), 1u);
    auto& bob = panel(0);
    EXPECT_EQ(status(bob), "Incoming call");
    EXPECT_EQ(buttons(bob), "Answer Decline");
    EXPECT_TRUE(bob.conversationView()->isIncomming());

    screen->key(U'n', platform::ControlKeyMask);
    settle();
    EXPECT_EQ(bob.conversation()->connectionStatus(), 0);
    EXPECT_EQ(focus(), bob.conversationView()) << "the answered panel takes the focus";
    EXPECT_FALSE(bob.conversationView()->isIncomming());

    // Carol rings in while Bob is connected (status 5); Bob ends; Dave rings in (status 1).
    Scenario().incomingCall("sip:carol@sip.lumiq.example", "Carol");
    settle();
    auto carol = panel(1).conversation();
    EXPECT_EQ(carol->connectionStatus(), 5);
    click(*bob.outlets().close);
    runFor(0.2);
    settle();
    Scenario().incomingCall("sip:dave@sip.lumiq.example", "Dave");
    settle();
    ASSERT_EQ(area().panels().size(), 2u);
    auto dave = panel(1).conversation();
    EXPECT_EQ(dave->connectionStatus(), 1);

    // The answer key takes the first ringing panel in order, whatever its status.
    screen->key(U'n', platform::ControlKeyMask);
    settle();
    EXPECT_EQ(carol->connectionStatus(), 0);
    EXPECT_EQ(dave->connectionStatus(), 1);
    EXPECT_EQ(focus(), panel(0).conversationView());

    // Dave is declined from his panel's button: his panel goes, Carol's stays.
    click(*panel(1).outlets().decline);
    settle();
    EXPECT_FALSE(dave->isLive());
    ASSERT_EQ(area().panels().size(), 1u);
    EXPECT_EQ(area().panels().front()->conversation(), carol);
}

TEST_F(CallAreaTest, VisualStatesAndDisplaysDecideButtonsTitlesAndStatusLine) {
    // Without video on the network the video buttons stay out of the rows.
    useConfiguration("allowVideo", platform::Value(false));
    setFeatures({{"transfersEnabled", true},
                 {"forwardEnabled", true},
                 {"quickTransferEnabled", false},
                 {"call_panel_dropdown", false}});
    signInToMainView();
    Scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob");
    settle();
    auto& ringing = panel(0);
    auto call = connectedCall("sip:erin@sip.lumiq.example");
    auto& connected = *area().panelOf(call.get());
    // Rows run in order on one panel: a button a state leaves alone keeps what the row
    // before gave it. Both parties can take messages, so the panel's own IM button shows
    // (the drop-down is off) in every row but the ended one.
    const struct {
        ConversationViewController* panel;
        std::string_view state;
        int display;
        const char* param;
        const char* buttons;
        const char* line;
    } rows[] = {
        {&ringing, Model::ringingVisualState, Model::incomingCallDisplay, "",
         "Answer Forward Decline IM", "Incoming call"},
        {&ringing, Model::ringingWithVideoVisualState, Model::incomingCallDisplay, "",
         "Video Audio only Forward Decline IM", "Incoming call"},
        {&ringing, Model::forwardBeginVisualState, Model::incomingCallDisplay, "",
         "| Forward- Cancel", "Incoming call"},
        {&connected, Model::activeVisualState, Model::callEstablishedDisplay, "",
         "Mute Hold Transfer End IM", "Call Established"},
        {&connected, Model::holdingRemotelyVisualState, Model::remoteHoldDisplay, "",
         "Mute Hold Transfer End IM", "Placed on hold by other party"},
        {&connected, Model::holdingLocallyVisualState, Model::localHoldDisplay, "",
         "(Mute) Resume- (Video) Transfer End IM", "Call on Hold"},
        {&connected, Model::transferBeginVisualState, Model::transferringDisplay, "sip:frank@x",
         "| Transfer- Cancel", "Transfer: calling sip:frank@x"},
        {&connected, Model::transferAttendedVisualState, Model::transferFailedDisplay, "", "Hold IM",
         "Sorry, transfer cannot be completed"},
        {&connected, Model::transferAttendedHoldingLocallyVisualState,
         Model::transferSucceededDisplay, "", "(Mute) Resume- (Transfer) (Video) IM",
         "Transfer Succeeded"},
        {&connected, Model::invitingToConferenceVisualState,
         Model::conferenceCallingParticipantsDisplay, "", "| Add- Cancel",
         "Conference: calling more participants"},
        {&connected, Model::isConferenceVisualState, Model::conferenceDefaultDisplay, "",
         "Mute Hold End IM", "Conference call 2 participants"},
        {&connected, Model::isConferenceHoldingLocallyVisualState,
         Model::conferenceOnLocalHoldDisplay, "", "Mute Hold Resume- End IM", "Conference on Hold"},
        {&connected, Model::isConferenceHoldingLocallyVisualState,
         Model::conferenceCallingOneParticipantDisplay, "Frank", "Mute Hold Resume- End IM",
         "Conference: calling Frank"},
        {&connected, Model::connectingVisualState, Model::callingDisplay, "", "Mute End IM",
         "Calling"},
        {&connected, Model::preCallingVisualState, Model::beingTransferredDisplay, "", "Mute End IM",
         "You are being transferred..."},
        {&connected, Model::failedToConnectVisualState, Model::failedToConnectDisplay, "",
         "Mute Transfer End IM", "Call failed to connect"},
        {&connected, Model::endedVisualState, Model::callEndedDisplay, "", "Mute- Hold End-",
         "Call ended"},
        // A name the panel does not know changes nothing: the ended look stays.
        {&connected, "SomethingElse", 99, "", "Mute- Hold End- IM-", ""},
    };
    for (const auto& row : rows) {
        row.panel->conversationModel()->present(row.state, row.display, row.param);
        settle();
        EXPECT_EQ(buttons(*row.panel), row.buttons) << row.state << " / " << row.display;
        EXPECT_EQ(status(*row.panel), row.line) << row.state << " / " << row.display;
    }
    // The engine's own next change replaces what was stated.
    call->hold();
    settle();
    EXPECT_EQ(status(connected), "Call on Hold");

    // Without transfers no transfer button shows, whatever the engine allows.
    setFeatures({{"transfersEnabled", false}});
    connected.conversationModel()->present(Model::activeVisualState, Model::callEstablishedDisplay);
    settle();
    EXPECT_EQ(buttons(connected).find("Transfer"), std::string::npos) << buttons(connected);
}

TEST_F(CallAreaTest, PanelLayoutLevelMetersAndMuteTransformer) {
    signInToMainView();
    auto call = connectedCall("sip:erin@sip.lumiq.example");
    auto& p = *area().panelOf(call.get());
    const auto& o = p.outlets();
    // The row closes up: Hold 3 points after Mute, End at the row's right edge.
    EXPECT_DOUBLE_EQ(o.hold->frame().minX(), o.muteMic->frame().maxX() + 3);
    EXPECT_DOUBLE_EQ(o.close->frame().maxX(), o.buttonsView->bounds().maxX() - 8);
    EXPECT_EQ(p.conversationViewItem()->itemTag().rfind("call ", 0), 0u);
    // Whatever the state, the shown buttons sit side by side in the row, each title whole.
    Scenario().incomingCall("sip:carol@sip.lumiq.example", "Carol Chen");
    settle();
    auto& ringing = *area().panels().back();
    EXPECT_EQ(buttons(ringing), "Answer Decline");
    // The answer and end buttons' titles take the brand's colour (white) on their gradients.
    for (const auto& button : {ringing.outlets().answer, ringing.outlets().decline, o.close}) {
        ASSERT_TRUE(button->imageCell()->fontColor()) << button->title();
        EXPECT_EQ(*button->imageCell()->fontColor(), platform::Color(1, 1, 1, 1));
    }
    EXPECT_EQ(rowFaults(ringing), "") << "ringing";
    EXPECT_DOUBLE_EQ(ringing.outlets().answer->frame().minX(), 8) << "the row's margin";
    EXPECT_EQ(rowFaults(p), "") << "connected";
    call->hold();
    settle();
    EXPECT_EQ(buttons(p), "(Mute) Resume Transfer- ▾- End …");
    EXPECT_EQ(rowFaults(p), "") << "held";
    call->resume();
    ringing.conversation()->decline();
    runFor(0.5);
    settle();
    // Transfer clicked: the number-entry row, its field as wide as the row leaves it and its
    // placeholder whole, nothing over anything.
    click(*o.transfer);
    settle();
    ASSERT_TRUE(p.isNumberEntryShown());
    EXPECT_EQ(rowFaults(o.numberEntryView), "") << "transfer";
    const auto& field = *o.numberEntryTextField;
    ASSERT_TRUE(field.placeholderString());
    EXPECT_GE(field.frame().width(), field.placeholderString()->size().width + 36)
        << "the placeholder is shown whole beside the caret and the field's button: "
        << field.frame().width() << " for " << field.placeholderString()->size().width;
    click(*o.cancel);
    settle();
    EXPECT_FALSE(p.isNumberEntryShown());
    // In a video call the longer Stop Video fits beside "..." in the window's first width; the
    // buttons have their widths back once it goes.
    const double holdWidth = o.hold->frame().width();
    call->startMyVideo();
    runFor(1);
    settle();
    ASSERT_TRUE(shows(o.stopVideo)) << buttons(p);
    EXPECT_EQ(rowFaults(p), "") << "video: " << buttons(p);
    call->stopMyVideo();
    runFor(1);
    settle();
    EXPECT_EQ(rowFaults(p), "") << "video stopped: " << buttons(p);
    EXPECT_DOUBLE_EQ(o.hold->frame().width(), holdWidth);

    const struct {
        int percent;
        int image;
    } levels[] = {{0, 0}, {7, 0}, {8, 1}, {100, 12}};
    for (const auto& level : levels) {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            UpdateSpeakerOutputLevelNotification, nullptr,
            platform::Value(platform::Value::Dictionary{
                {std::string(EntryPercent), platform::Value(level.percent)}}));
        platform::NotificationCenter::defaultCenter().postNotificationName(
            UpdateMicOutputLevelNotification, nullptr,
            platform::Value(platform::Value::Dictionary{
                {std::string(EntryPercent), platform::Value(level.percent)}}));
        EXPECT_EQ(p.speakerLevelImage(), level.image) << level.percent;
        EXPECT_EQ(p.micLevelImage(), level.image) << level.percent;
    }
    for (auto [level, diameter] : {std::pair{1, 1}, {10, 1}, {11, 2}, {100, 10}})
        EXPECT_EQ(ConversationViewController::micIndicatorDiameter(level), diameter);
    engine().phoneService()->muteMic(true);
    settle();
    EXPECT_TRUE(p.micShownMuted());
    auto transformer = platform::ValueTransformer::valueTransformerForName("MicMuteTransformer");
    ASSERT_TRUE(transformer);
    EXPECT_EQ(transformer->transformedValue(platform::Value(true)).intValue(), 1);
    EXPECT_EQ(transformer->transformedValue(platform::Value()).intValue(), 0);
    EXPECT_EQ(transformer->reverseTransformedValue(platform::Value(5)).intValue(), 1);
}

// Whichever buttons a call shows, its row is made of those alone: none lies over another, each
// takes a click at its middle, and Decline and End keep their whole titles. Walked with the
// actions drop-down and with the call's own IM button, for a party that takes messages and for
// a withheld caller, who takes none.
TEST_F(CallAreaTest, TheButtonRowHoldsTheButtonsThatShowSideBySideInEveryState) {
    signInToMainView();
    const auto check = [&](ConversationViewController& p, const std::string& state,
                           const char* expected) {
        SCOPED_TRACE(state);
        EXPECT_EQ(buttons(p), expected);
        EXPECT_EQ(rowFaults(p), "") << buttons(p);
        for (const auto& view : p.outlets().buttonsView->subviews()) {
            if (!shows(view))
                continue;
            const auto middle = view->convertPointToView(view->bounds().center(), nullptr);
            platform::View* hit = view->window()->contentView()->hitTest(middle);
            while (hit && hit != view.get())
                hit = hit->superview();
            auto* button = dynamic_cast<platform::Button*>(view.get());
            EXPECT_EQ(hit, view.get()) << (button ? button->title() : "?") << " in "
                                       << buttons(p);
        }
    };
    const struct {
        bool dropdown;
        const char* caller;
        const char* name;
        const char* ringing;
        const char* ringingWithVideo;
        const char* talking;
        const char* held;
        const char* sendingVideo;
    } rows[] = {
        {true, "sip:erin@sip.lumiq.example", "Erin Evans", "Answer Decline",
         "Video Audio only Decline", "Mute Hold Transfer ▾ Video End …",
         "(Mute) Resume Transfer- ▾- End …", "Mute Hold Transfer Stop Video End …"},
        {false, "sip:erin@sip.lumiq.example", "Erin Evans", "Answer Decline IM",
         "Video Audio only Decline IM", "Mute Hold Transfer ▾ Video End IM",
         "(Mute) Resume Transfer- ▾- End IM", "Mute Hold Transfer Stop Video End IM"},
        {true, "sip:anonymous@anonymous.invalid", "Anonymous", "Answer Decline",
         "Video Audio only Decline", "Mute Hold Transfer ▾ Video End …",
         "(Mute) Resume Transfer- ▾- End …", "Mute Hold Transfer Stop Video End …"},
        {false, "sip:anonymous@anonymous.invalid", "Anonymous", "Answer Decline",
         "Video Audio only Decline", "Mute Hold Transfer ▾ Video End",
         "(Mute) Resume (Video) Transfer- ▾- End", "Mute Hold Transfer ▾ Stop Video End"},
    };
    for (const auto& row : rows) {
        const std::string name = std::string(row.dropdown ? "drop-down, " : "IM button, ") +
                                 row.name;
        setFeatures({{"call_panel_dropdown", row.dropdown}});
        Scenario().incomingCall(row.caller, row.name, true);
        settle();
        auto& videoCall = *area().panels().back();
        check(videoCall, name + " ringing with video", row.ringingWithVideo);
        click(*videoCall.outlets().decline);
        runFor(0.5);
        settle();
        ASSERT_TRUE(area().panels().empty());

        Scenario().incomingCall(row.caller, row.name);
        settle();
        auto& p = *area().panels().back();
        check(p, name + " ringing", row.ringing);
        click(*p.outlets().answer);
        settle();
        check(p, name + " talking", row.talking);
        click(*p.outlets().hold);
        settle();
        check(p, name + " held", row.held);
        click(*p.outlets().resume);
        settle();
        p.conversation()->startMyVideo();
        runFor(1);
        settle();
        check(p, name + " sending video", row.sendingVideo);
        click(*p.outlets().close);
        runFor(0.5);
        settle();
        ASSERT_TRUE(area().panels().empty());
    }
    // Ringing out: only End, at the row's right edge, whichever the party.
    for (const bool dropdown : {true, false}) {
        setFeatures({{"call_panel_dropdown", dropdown}});
        Scenario().callsTo("sip:nobody@sip.lumiq.example", RemoteAnswer::noAnswer);
        auto call = service()->audioConversation("sip:nobody@sip.lumiq.example", -1);
        runFor(1);
        settle();
        auto& p = *area().panelOf(call.get());
        check(p, dropdown ? "ringing out, drop-down" : "ringing out, IM button",
              dropdown ? "End" : "End IM");
        click(*p.outlets().close);
        runFor(0.5);
        settle();
    }
}

// A held call's row is the same however the hold came: from the call talked on, from its
// open transfer field (empty or with a target typed), or by a second call placed meanwhile.
// The greyed transfer arrow and "…" stay, and "…" offers Merge Calls once two calls are up.
TEST_F(CallAreaTest, AHeldCallsRowIsTheSameHoweverTheHoldCame) {
    setFeatures({{"transfersEnabled", true},
                 {"quickTransferEnabled", true},
                 {"call_panel_dropdown", true}});
    signInToMainView();
    auto call = connectedCall("sip:erin@sip.lumiq.example");
    auto& p = *area().panelOf(call.get());
    const std::string held = "(Mute) Resume Transfer- ▾- End …";
    const struct {
        const char* road;
        const char* typed;
    } roads[] = {{"from the call talked on", nullptr},
                 {"from the open transfer field", ""},
                 {"from the transfer field holding a target", "sip:frank@sip.lumiq.example"}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        window().makeFirstResponder(p.conversationView());
        if (road.typed) {
            screen->key(U't', platform::ControlKeyMask);
            settle();
            ASSERT_TRUE(p.isTransfering());
            screen->typeText(road.typed);
            settle();
        }
        screen->key(U'h', platform::ControlKeyMask);
        platform::RunLoop::main().runUntil([&] { return call->isHoldingLocally(); }, 5);
        settle();
        ASSERT_TRUE(call->isHoldingLocally());
        EXPECT_FALSE(p.isNumberEntryShown());
        EXPECT_EQ(buttons(p), held);
        EXPECT_EQ(rowFaults(p), "") << buttons(p);
        click(*p.outlets().resume);
        platform::RunLoop::main().runUntil([&] { return !call->isHoldingLocally(); }, 5);
        settle();
        ASSERT_FALSE(call->isHoldingLocally());
    }

    // A second call placed while the transfer field is open holds the first.
    window().makeFirstResponder(p.conversationView());
    screen->key(U't', platform::ControlKeyMask);
    settle();
    ASSERT_TRUE(p.isTransfering());
    connectedCall("sip:frank@sip.lumiq.example");
    ASSERT_TRUE(call->isHoldingLocally());
    EXPECT_EQ(buttons(p), held);
    const std::string menu = throughMenu([&] { click(*p.outlets().actionMenuButton); });
    EXPECT_NE(menu.find("Merge Calls"), std::string::npos) << menu;
}

// The states a call's row takes and the pictures it carries, walked below.
enum class CallPhase { ringingIn, ringingOut, talking, heldHere, heldThere, transferring };
enum class CallVideo { off, sending, receiving };

const char* nameOf(CallPhase phase) {
    static const char* names[] = {"ringing in", "ringing out", "talking",
                                  "held here",  "held there",  "transferring"};
    return names[static_cast<int>(phase)];
}

const char* nameOf(CallVideo video) {
    static const char* names[] = {"no video", "sending video", "receiving video"};
    return names[static_cast<int>(video)];
}

// One walk of the call row: a state of the call at one width of the main window.
struct RowWalk {
    CallPhase phase;
    double width;
};

void PrintTo(const RowWalk& walk, std::ostream* out) {
    *out << nameOf(walk.phase) << " at " << walk.width;
}

// Every state a call's row takes (ringing in and out, talking, held here and by the other
// party, transferring), with no video, this side's picture sent or only the other's received,
// with the call's own IM button or the actions drop-down, at the main window's least width and
// two wider: no shown control lies over another, and a click at each shown button's middle,
// through the window, does what the button says. A state the engine has no call for (video
// sent before the call is answered, or received before this side rings out) is left out.
// Each button is clicked on a call of its own, so a walk is one state at one width.
class CallRowTest : public CallAreaTest, public ::testing::WithParamInterface<RowWalk> {
protected:
    static constexpr const char* erin = "sip:erin@sip.lumiq.example";
    static IMWindowController* chatWithErin() {
        for (const auto& object : controller().imWindowControllers())
            if (auto* chat = dynamic_cast<IMWindowController*>(object.get());
                chat && chat->imSession() &&
                OVEntity::sameAddress(chat->imSession()->remoteAddress(), erin))
                return chat;
        return nullptr;
    }
    // No call, no chat, the microphone open: the next case starts from nothing. An ended
    // call's panel shows how the call ended for a moment before it goes; and the walk takes
    // long enough for the demo's own callers to ring meanwhile, who are declined too.
    void clear() {
        platform::RunLoop::main().runUntil(
            [] {
                for (const auto& p : std::vector(area().panels()))
                    if (p->conversation() && p->conversation()->isLive())
                        p->conversation()->declineOrEnd();
                return area().panels().empty();
            },
            10);
        settle();
        engine().phoneService()->muteMic(false);
        if (auto* chat = chatWithErin(); chat && chat->window()->isVisible())
            chat->window()->close();
        settle();
    }
    // A fresh call of the phase and video, through the engine as the other party acts, waited
    // for until the engine has it so: the pictures cost most of a walk while they run.
    ConversationViewController* reach(CallPhase phase, CallVideo video) {
        const auto until = [](const std::function<bool()>& done) {
            platform::RunLoop::main().runUntil(done, 1);
            settle();
        };
        std::shared_ptr<Conversation> call;
        if (phase == CallPhase::ringingIn) {
            Scenario().incomingCall(erin, "Erin Evans", video == CallVideo::receiving);
            settle();
            call = area().panels().empty() ? nullptr : area().panels().back()->conversation();
        } else if (phase == CallPhase::ringingOut) {
            Scenario().callsTo(erin, RemoteAnswer::noAnswer);
            call = video == CallVideo::sending ? service()->videoConversation(erin, -1)
                                               : service()->audioConversation(erin, -1);
            until([&] {
                auto* p = call ? area().panelOf(call.get()) : nullptr;
                return p &&
                       p->conversationModel()->getVisualStateName() == Model::connectingVisualState;
            });
        } else {
            call = connectedCall(erin);
            if (video == CallVideo::sending)
                call->startMyVideo();
            else if (video == CallVideo::receiving)
                Scenario().remoteVideoRequest();
            until([&] {
                return call->hasVideo() == (video != CallVideo::off) &&
                       call->isSendingMyVideo() == (video == CallVideo::sending);
            });
            if (phase == CallPhase::heldHere) {
                call->hold();
                until([&] { return call->isHoldingLocally(); });
            } else if (phase == CallPhase::heldThere) {
                Scenario().remoteHolds(call->callIdentifier());
                until([&] { return call->isHoldingRemotely(); });
            }
        }
        auto* p = call ? area().panelOf(call.get()) : nullptr;
        if (p && phase == CallPhase::transferring) {
            p->conversationModel()->transferBegin();
            settle();
        }
        return p;
    }
    // The case's row as walked, then each of its shown buttons clicked on a call of its own.
    void walk(CallPhase phase, CallVideo video, const std::string& name);
};

void CallRowTest::walk(CallPhase phase, CallVideo video, const std::string& name) {
    auto* p = reach(phase, video);
    ASSERT_NE(p, nullptr);
    const auto call = p->conversation();
    if (phase == CallPhase::ringingIn || phase == CallPhase::ringingOut)
        ASSERT_EQ(call->isVideo(), video != CallVideo::off);
    else
        ASSERT_TRUE(call->hasVideo() == (video != CallVideo::off) &&
                    call->isSendingMyVideo() == (video == CallVideo::sending))
            << "the call's video as asked";
    const auto row =
        p->isNumberEntryShown() ? p->outlets().numberEntryView : p->outlets().buttonsView;
    const std::string faults = rowFaults(row);
    EXPECT_EQ(faults, "") << buttons(*p);
    // The table as walked, a line a state, for the reader of the test's output.
    std::cout << "[call row] " << name << ": " << buttons(*p) << " | "
              << (faults.empty() ? "clear" : faults) << '\n';
    // The shown buttons, in the row's order; each is clicked on a call of its own.
    std::vector<std::pair<std::string, std::size_t>> shown;
    const auto subviews = row->subviews();
    for (std::size_t i = 0; i < subviews.size(); ++i)
        if (auto* button = dynamic_cast<platform::Button*>(subviews[i].get());
            button && shows(subviews[i]))
            shown.emplace_back(button->title(), i);
    ASSERT_FALSE(shown.empty()) << buttons(*p);
    for (std::size_t n = 0; n < shown.size(); ++n) {
        if (n > 0) {
            clear();
            p = reach(phase, video);
            ASSERT_NE(p, nullptr);
        }
        // A copy: an ended call's panel goes with its outlets.
        const ConversationViewOutlets o = p->outlets();
        const auto current = p->conversation();
        const auto model = p->conversationModel();
        const auto view = (p->isNumberEntryShown() ? o.numberEntryView : o.buttonsView)
                              ->subviews()
                              .at(shown[n].second);
        auto& button = dynamic_cast<platform::Button&>(*view);
        const std::string title = shown[n].first;
        SCOPED_TRACE(title + " in " + buttons(*p));
        const std::string stateBefore = model->getVisualStateName();
        const bool mutedBefore = engine().phoneService()->micMuted();
        const bool sendingBefore = current->isSendingMyVideo();
        const bool enabled = button.isEnabled();
        const auto state = [&] {
            return current->isLive() ? model->getVisualStateName() : std::string();
        };
        std::string menu;
        // What the button brings about, waited for through the second the engine may take; a
        // greyed button is given that second to show that it does nothing.
        std::function<bool()> done = [] { return false; };
        if (!enabled) {
            // The whole second passes.
        } else if (view == o.answer) {
            done = [&] { return current->isEstablished(); };
        } else if (view == o.answerVideo) {
            done = [&] { return current->isEstablished() && current->hasVideo(); };
        } else if (view == o.answerAudio) {
            done = [&] { return current->isEstablished() && !current->hasVideo(); };
        } else if (view == o.decline || view == o.close) {
            done = [&] { return !current->isLive(); };
        } else if (view == o.muteMic) {
            done = [&] { return engine().phoneService()->micMuted(); };
        } else if (view == o.hold) {
            done = [&] { return current->isHoldingLocally(); };
        } else if (view == o.resume) {
            done = [&] { return !current->isHoldingLocally(); };
        } else if (view == o.transfer) {
            done = [&] { return state() == Model::transferBeginVisualState; };
        } else if (view == o.cancel) {
            done = [&] { return current->isLive() && state() != Model::transferBeginVisualState; };
        } else if (view == o.startVideo) {
            done = [&] { return current->isSendingMyVideo(); };
        } else if (view == o.stopVideo) {
            done = [&] { return !current->isSendingMyVideo() && current->isLive(); };
        } else if (view == o.quickTransfer || view == o.actionMenuButton) {
            done = [&] { return menu != "no menu"; };
        } else if (view == o.im) {
            done = [&] {
                const auto* chat = chatWithErin();
                return chat && chat->window()->isVisible();
            };
        }
        menu = throughMenu([&] { click(button); });
        platform::RunLoop::main().runUntil(done, 1);
        settle();
        const std::string stateAfter = state();
        if (!enabled) {
            // A greyed button takes the click and does nothing.
            EXPECT_EQ(menu, "no menu");
            EXPECT_TRUE(current->isLive());
            EXPECT_EQ(stateAfter, stateBefore);
            EXPECT_EQ(engine().phoneService()->micMuted(), mutedBefore);
            EXPECT_EQ(current->isSendingMyVideo(), sendingBefore);
        } else if (view == o.answer) {
            EXPECT_TRUE(current->isEstablished());
        } else if (view == o.answerVideo) {
            EXPECT_TRUE(current->isEstablished() && current->hasVideo());
        } else if (view == o.answerAudio) {
            EXPECT_TRUE(current->isEstablished() && !current->hasVideo());
        } else if (view == o.decline || view == o.close) {
            EXPECT_FALSE(current->isLive());
        } else if (view == o.muteMic) {
            EXPECT_TRUE(engine().phoneService()->micMuted());
        } else if (view == o.hold) {
            EXPECT_TRUE(current->isHoldingLocally());
        } else if (view == o.resume) {
            EXPECT_FALSE(current->isHoldingLocally());
        } else if (view == o.transfer) {
            EXPECT_EQ(stateAfter, Model::transferBeginVisualState);
        } else if (view == o.cancel) {
            EXPECT_TRUE(current->isLive());
            EXPECT_NE(stateAfter, Model::transferBeginVisualState);
        } else if (view == o.startVideo) {
            EXPECT_TRUE(current->isSendingMyVideo());
        } else if (view == o.stopVideo) {
            EXPECT_FALSE(current->isSendingMyVideo());
            EXPECT_TRUE(current->isLive());
        } else if (view == o.quickTransfer || view == o.actionMenuButton) {
            EXPECT_NE(menu, "no menu");
            EXPECT_EQ(stateAfter, stateBefore);
        } else if (view == o.im) {
            const auto* chat = chatWithErin();
            EXPECT_TRUE(chat && chat->window()->isVisible());
            EXPECT_TRUE(current->isLive()) << "the call goes on beside the chat";
        } else {
            ADD_FAILURE() << "no telling what " << title << " does";
        }
    }
    clear();
    ASSERT_TRUE(area().panels().empty());
}

TEST_P(CallRowTest, EveryCallStateKeepsItsRowClearAndEachButtonDoesWhatItSays) {
    const auto [phase, width] = GetParam();
    setFeatures({{"transfersEnabled", true}, {"quickTransferEnabled", true}});
    signInToMainView();
    const platform::Rect f = window().frame();
    platform::WindowServer::shared().windowMovedByScreen(
        window(), platform::Rect(f.minX(), f.minY(), width, f.height()));
    settle();
    ASSERT_EQ(window().frame().width(), width);
    for (const bool im : {true, false}) {
        setFeatures({{"call_panel_dropdown", !im}});
        for (const CallVideo video : {CallVideo::off, CallVideo::sending, CallVideo::receiving}) {
            if ((phase == CallPhase::ringingIn && video == CallVideo::sending) ||
                (phase == CallPhase::ringingOut && video == CallVideo::receiving))
                continue;
            const std::string name = std::string(nameOf(phase)) + ", " + nameOf(video) +
                                     (im ? ", IM button, " : ", drop-down, ") +
                                     std::to_string(static_cast<int>(width));
            SCOPED_TRACE(name);
            walk(phase, video, name);
            if (HasFatalFailure())
                return;
        }
    }
}

// The main window's least width and two wider, for each state.
std::vector<RowWalk> rowWalks() {
    std::vector<RowWalk> walks;
    for (const double width : {340.0, 420.0, 560.0})
        for (const CallPhase phase :
             {CallPhase::ringingIn, CallPhase::ringingOut, CallPhase::talking, CallPhase::heldHere,
              CallPhase::heldThere, CallPhase::transferring})
            walks.push_back({phase, width});
    return walks;
}

INSTANTIATE_TEST_SUITE_P(Walks, CallRowTest, ::testing::ValuesIn(rowWalks()),
                         [](const ::testing::TestParamInfo<RowWalk>& info) {
                             std::string name = nameOf(info.param.phase);
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name + "_" + std::to_string(static_cast<int>(info.param.width));
                         });

TEST_F(CallAreaTest, TransferForwardAndEscapeFromThePanel) {
    setFeatures(
        {{"transfersEnabled", true}, {"forwardEnabled", true}, {"un_attended_transfers", true}});
    signInToMainView();
    // Forward: the button enters forward mode; an empty or "@" target does nothing.
    Scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob");
    settle();
    auto& bob = panel(0);
    auto bobCall = bob.conversation();
    // The incoming call's toast lies over the main window: the buttons are pressed in place.
    bob.outlets().callForward->performClick(nullptr);
    settle();
    EXPECT_TRUE(bob.callForwardInProgress());
    EXPECT_TRUE(bob.isNumberEntryShown());
    bob.forward(nullptr);
    bob.numberEntryModel()->setNumberEntered("@frank");
    settle();
    bob.forward(nullptr);
    settle();
    EXPECT_TRUE(bobCall->isLive());
    bob.numberEntryModel()->setNumberEntered("  sip:frank@sip.lumiq.example ");
    settle();
    bob.outlets().forwardNow->performClick(nullptr);
    settle();
    EXPECT_FALSE(bobCall->isLive());
    EXPECT_TRUE(area().panels().empty());

    // Transfer: Control-T on the focused panel, a target typed into its number entry.
    auto call = connectedCall("sip:erin@sip.lumiq.example");
    auto& p = panel(0);
    window().makeFirstResponder(p.conversationView());
    screen->key(U't', platform::ControlKeyMask);
    settle();
    ASSERT_TRUE(p.isTransfering());
    EXPECT_EQ(focus(), p.outlets().numberEntryTextField->currentEditor())
        << "the number entry takes the keyboard";
    screen->typeText("sip:frank@sip.lumiq.example");
    settle();
    EXPECT_TRUE(p.outlets().transferNow->isEnabled());
    click(*p.outlets().transferNow);
    settle();
    EXPECT_EQ(status(p), "Transfer: calling sip:frank@sip.lumiq.example");
    runFor(1.1);
    settle();
    EXPECT_FALSE(call->isLive());
    EXPECT_TRUE(area().panels().empty());

}

// Escape on a focused panel cancels what the panel has under way (an invitation to a
// conference), declines a call ringing in and gives up one not answered yet; a call the user
// talks on goes on. An Escape whose press went elsewhere (to a menu or a list that it closed)
// is not the panel's, even when its release reaches it.
TEST_F(CallAreaTest, EscapeOnThePanelCancelsOrEndsOnlyWhatTheUserIsNotTalkingOn) {
    signInToMainView();
    enum class Start { talking, inviting, ringingIn, calling };
    struct Case {
        const char* what;
        Start start;
        bool pressedHere;
        bool callGoesOn;
    };
    const Case cases[] = {
        {"a call under way", Start::talking, true, true},
        {"a call inviting to a conference", Start::inviting, true, true},
        {"a call ringing in", Start::ringingIn, true, false},
        {"a placed call not answered yet", Start::calling, true, false},
        {"a ringing call, Escape pressed elsewhere", Start::ringingIn, false, true},
        {"a placed call, Escape pressed elsewhere", Start::calling, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<Conversation> call;
        switch (c.start) {
        case Start::talking:
        case Start::inviting:
            call = connectedCall("sip:dave@sip.lumiq.example");
            break;
        case Start::ringingIn:
            Scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob");
            settle();
            ASSERT_EQ(area().panels().size(), 1u);
            call = panel(0).conversation();
            break;
        case Start::calling:
            Scenario().callsTo("sip:erin@sip.lumiq.example", RemoteAnswer::noAnswer);
            call = service()->audioConversation("sip:erin@sip.lumiq.example", -1);
            settle();
            break;
        }
        ASSERT_TRUE(call && call->isLive());
        ASSERT_EQ(area().panels().size(), 1u);
        auto& p = panel(0);
        if (c.start == Start::inviting) {
            p.conversationModel()->addToConferenceBegin();
            settle();
            ASSERT_TRUE(p.invitingToConference());
        }
        window().makeFirstResponder(p.conversationView());
        ASSERT_EQ(focus(), p.conversationView());
        if (c.pressedHere)
            screen->key(U'\x1b');
        else
            screen->keyUp(U'\x1b');
        runFor(0.2);
        settle();
        EXPECT_EQ(call->isLive(), c.callGoesOn);
        if (call->isLive()) {
            EXPECT_FALSE(p.invitingToConference());
            call->end();
            runFor(0.5);
            settle();
        }
        ASSERT_FALSE(call->isLive());
        ASSERT_TRUE(area().panels().empty());
    }
}

// Without blind transfers, Transfer now calls the target first: the party waits on hold in
// the same panel while the consultation call rings; Escape ends the consultation and the
// party is still there.
TEST_F(CallAreaTest, TransferWithoutBlindTransfersCallsTheTargetFirst) {
    setFeatures({{"transfersEnabled", true}, {"un_attended_transfers", false}});
    signInToMainView();
    auto call = connectedCall("sip:erin@sip.lumiq.example");
    auto& p = panel(0);
    click(*p.outlets().transfer);
    settle();
    ASSERT_TRUE(p.isTransfering());
    screen->typeText("sip:frank@sip.lumiq.example");
    settle();
    platform::MenuItem consult("Call", "createRelatedConversation:", "");
    EXPECT_EQ(p.validateMenuItem(consult), std::optional<bool>(true));
    click(*p.outlets().transferNow);
    settle();

    auto consultation = call->getRelatedConversation();
    ASSERT_TRUE(consultation);
    EXPECT_EQ(consultation->participants().front()->address(), "sip:frank@sip.lumiq.example");
    EXPECT_TRUE(call->isHoldingLocally());
    EXPECT_TRUE(p.attendedTransferPending());
    EXPECT_EQ(area().panels().size(), 1u) << "the consultation call has no panel";
    EXPECT_EQ(status(p), "Transfer: calling Frank Ford");
    EXPECT_EQ(p.validateMenuItem(consult), std::optional<bool>(false)) << "one at a time";
    runFor(1.5);
    settle();
    EXPECT_TRUE(consultation->isEstablished());
    EXPECT_EQ(area().panels().size(), 1u);

    window().makeFirstResponder(p.conversationView());
    screen->key(U'\x1b');
    runFor(0.5);
    settle();
    EXPECT_FALSE(consultation->isLive());
    EXPECT_FALSE(call->getRelatedConversation());
    EXPECT_FALSE(p.attendedTransferPending());
    EXPECT_TRUE(call->isLive()) << "Escape ended the consultation, not the call";
    EXPECT_EQ(status(p), "Call on Hold");
}

// The number entry's Transfer has a menu part only while blind transfers are on; its Call
// places the consultation call. Without them the button itself calls first, and a click on
// its right end does what a click anywhere on it does.
TEST_F(CallAreaTest, TheTransferButtonsMenuPartComesWithBlindTransfers) {
    signInToMainView();
    for (const bool blind : {true, false}) {
        SCOPED_TRACE(blind);
        setFeatures({{"transfersEnabled", true}, {"un_attended_transfers", blind}});
        auto call = connectedCall("sip:erin@sip.lumiq.example");
        auto& p = *area().panelOf(call.get());
        click(*p.outlets().transfer);
        settle();
        screen->typeText("sip:frank@sip.lumiq.example");
        settle();
        auto& button = *p.outlets().transferNow;
        const auto rightEnd = [&] {
            const platform::Rect b = button.bounds();
            screen->click(window(), button.convertPointToView({b.maxX() - 6, b.midY()}, nullptr));
        };
        EXPECT_EQ(throughMenu(rightEnd, "Call"), blind ? "Call" : "no menu");
        EXPECT_TRUE(call->getRelatedConversation()) << "Frank is called first either way";
        service()->endAll();
        runFor(5);
        settle();
    }
}

// The recording's stop square ends the recording where the user sees it: beside the call's
// status line, and in the folded row of a held call where the brand folds held calls.
TEST_F(CallAreaTest, TheRecordingsStopSquareEndsItInTheCallAndInItsFoldedHeldRow) {
    for (const bool folded : {false, true}) {
        SCOPED_TRACE(folded);
        if (folded) {
            const auto folder = copyBundle(tmp / "bundle-folded");
            auto brand = platform::Value::readPropertyListFile(folder / "brand.plist");
            platform::Value section = (*brand)["ConversationView"];
            section.setObject("CollapseOnHold", platform::Value(true));
            brand->setObject("ConversationView", std::move(section));
            ASSERT_TRUE(brand->writePropertyListFile(folder / "brand.plist"));
            startClean(folder);
        }
        signInToMainView();
        auto call = connectedCall("sip:erin@sip.lumiq.example");
        auto& p = *area().panelOf(call.get());
        EXPECT_NE(throughMenu([&] { click(*p.outlets().actionMenuButton); },
                              "Start Call Recording")
                      .find("Start Call Recording"),
                  std::string::npos);
        ASSERT_TRUE(call->canStopRecording());
        std::shared_ptr<platform::Button> stop = p.outlets().recordingStop;
        if (folded) {
            click(*p.outlets().hold);
            runFor(0.5);
            settle();
            ASSERT_TRUE(shows(p.outlets().conversationHoldView));
            stop = p.outlets().recordingStopOnHold;
            for (const auto& other : std::initializer_list<std::shared_ptr<platform::View>>{
                     p.outlets().resumeOnHold, p.outlets().closeOnHold, p.outlets().muteOnHold})
                EXPECT_FALSE(other->frame().intersects(stop->frame()))
                    << "the held row's marks stay off its buttons";
        }
        ASSERT_TRUE(shows(stop));
        click(*stop);
        settle();
        EXPECT_FALSE(call->canStopRecording());
        EXPECT_FALSE(shows(stop));
        service()->endAll();
        runFor(5);
        settle();
    }
}

// Quitting while a call is recorded says the recording will be saved.
TEST_F(CallAreaTest, QuittingWhileACallIsRecordedSaysTheRecordingWillBeSaved) {
    signInToMainView();
    auto call = connectedCall("sip:erin@sip.lumiq.example");
    auto& p = *area().panelOf(call.get());
    throughMenu([&] { click(*p.outlets().actionMenuButton); }, "Start Call Recording");
    ASSERT_TRUE(call->canStopRecording());
    app().terminate(nullptr);
    ASSERT_NE(controller().quitAlert(), nullptr);
    EXPECT_EQ(controller().quitAlert()->informativeText(),
              "All calls will end.\nAll recordings will be saved.");
    controller().quitAlert()->pressButtonForTesting(1);
    EXPECT_FALSE(app().isTerminated());
}

TEST_F(CallAreaTest, RecordingsLeaveFilesAndTheirPromptsWaitForOtherSheets) {
    signInToMainView();
    const auto folder = tmp / "recordings";
    engine()
        .phoneService()
        ->getPreferenceSettings()
        ->sub("preferences")
        ->sub("application")
        ->sub("callRecordPath")
        ->setStringSetting(folder.string(), true);
    auto call = connectedCall("sip:erin@sip.lumiq.example");
    auto& p = *area().panelOf(call.get());
    auto itemTitled = [&](const std::string& title) -> platform::MenuItem* {
        p.menuNeedsUpdate(*p.actionsMenu());
        return p.actionsMenu()->itemWithTitle(title);
    };
    ASSERT_NE(itemTitled("Start Call Recording"), nullptr);
    EXPECT_EQ(p.actionsMenu()->itemAtIndex(0)->title(), "") << "the pull-down's title item";
    p.contextCommand(itemTitled("Start Call Recording"));
    settle();
    EXPECT_TRUE(shows(p.outlets().recordingLabel));
    EXPECT_TRUE(area().recordingInProgress());
    runFor(1);
    p.contextCommand(itemTitled("Stop Call Recording"));
    settle();
    EXPECT_FALSE(shows(p.outlets().recordingLabel));
    EXPECT_EQ(area().queuedRecordingPrompts(), 1u);

    // Another sheet on the main window holds the prompt back.
    auto alert = OrvantaExtensions::sheetOK(&window(), "Busy", "", platform::AlertStyle::Warning);
    runFor(2.1);
    EXPECT_FALSE(area().recordingSaveSheet()->isVisible());
    EXPECT_EQ(area().queuedRecordingPrompts(), 1u);
    platform::Application::sharedApplication().endSheet(*alert->window());
    settle();
    runFor(1.1);
    ASSERT_TRUE(area().recordingSaveSheet()->isVisible());
    const auto file =
        std::filesystem::path(area().recordingSheetLocation()) / area().recordingSheetName();
    EXPECT_EQ(file.extension(), ".wav");
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(file.parent_path(), folder);

    // Two more, queued while the first shows: one after another, then the timer stops.
    area().addCallRecordingPrompt(folder.string(), "second", ".wav");
    area().addCallRecordingPrompt(folder.string(), "third", ".wav");
    runFor(1.1);
    EXPECT_EQ(area().queuedRecordingPrompts(), 2u) << "one sheet at a time";
    area().recordingSaveOK(nullptr);
    settle();
    EXPECT_EQ(area().recordingSheetName(), "second.wav");
    area().recordingSaveOK(nullptr);
    settle();
    EXPECT_EQ(area().recordingSheetName(), "third.wav");
    area().recordingSaveOK(nullptr);
    runFor(1.1);
    EXPECT_FALSE(area().recordingPromptTimerRunning());

    // A recording that cannot start says so in a warning sheet on the panel's window.
    Scenario().failNextRecording();
    call->startRecording();
    settle();
    ASSERT_NE(window().attachedSheet(), nullptr);
    EXPECT_FALSE(call->canStopRecording());
}

// A recording holds other people's voices: under a umask that lets everyone read and write,
// it is the user's alone (0600), and so is the folder made for it (0700). A folder of the
// user's that is there already keeps the rights the user gave it.
TEST_F(CallAreaTest, RecordingsAreTheUsersAloneWhateverTheUmask) {
    struct OpenUmask {
        mode_t previous = ::umask(0);
        ~OpenUmask() { ::umask(previous); }
    } open;
    const auto mode = [](const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    const auto shared = tmp / "shared";
    std::filesystem::create_directories(shared);
    std::filesystem::permissions(shared, std::filesystem::perms::all);
    const auto made = tmp / "made" / "recordings";
    signInToMainView();
    for (const auto& folder : {made, shared}) {
        SCOPED_TRACE(folder.string());
        engine()
            .phoneService()
            ->getPreferenceSettings()
            ->sub("preferences")
            ->sub("application")
            ->sub("callRecordPath")
            ->setStringSetting(folder.string(), true);
        auto call = connectedCall("sip:erin@sip.lumiq.example");
        auto& p = *area().panelOf(call.get());
        throughMenu([&] { click(*p.outlets().actionMenuButton); }, "Start Call Recording");
        ASSERT_TRUE(call->canStopRecording());
        runFor(1);
        throughMenu([&] { click(*p.outlets().actionMenuButton); }, "Stop Call Recording");
        runFor(1.1);
        ASSERT_TRUE(area().recordingSaveSheet()->isVisible());
        const auto file =
            std::filesystem::path(area().recordingSheetLocation()) / area().recordingSheetName();
        EXPECT_EQ(file.parent_path(), folder);
        EXPECT_EQ(mode(file), 0600u);
        area().recordingSaveOK(nullptr);
        call->end();
        settle();
    }
    EXPECT_EQ(mode(made), 0700u);
    EXPECT_EQ(mode(made.parent_path()), 0700u);
    EXPECT_EQ(mode(shared), 0777u) << "a folder the program did not make keeps its rights";
}

TEST_F(CallAreaTest, CleanupLetsGoOfBothEngineDelegates) {
    signInToMainView();
    Scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob");
    settle();
    auto* model = area().conversationsModel();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(service()->delegates().contains(&area()));
    area().cleanup();
    EXPECT_FALSE(service()->delegates().contains(&area()));
    EXPECT_TRUE(area().panels().empty());
    EXPECT_FALSE(area().hasServices());
    // Later calls reach no stale call area.
    Scenario().incomingCall("sip:carol@sip.lumiq.example", "Carol");
    settle();
    EXPECT_TRUE(area().panels().empty());
}

TEST_F(CallAreaTest, APanelThatCannotBeBuiltSkipsOnlyItsOwnCall) {
    signInToMainView();
    area().cleanup();
    Scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob");
    Scenario().incomingCall("sip:carol@sip.lumiq.example", "Carol");
    Scenario().incomingCall("sip:dave@sip.lumiq.example", "Dave");
    settle();
    // The second panel's definition gives nothing.
    int loads = 0;
    platform::InterfaceDefinition::unregisterDefinition("ConversationView");
    platform::InterfaceDefinition::registerDefinition(
        "ConversationView", [&loads](platform::InterfaceDefinitionLoad& load) {
            if (++loads != 2)
                ConversationViewController::buildDefinition(load);
        });
    // Taking the services again hands over the three calls as one batch.
    area().setupServices();
    platform::InterfaceDefinition::unregisterDefinition("ConversationView");
    ASSERT_EQ(area().panels().size(), 2u);
    EXPECT_EQ(panel(0).conversation()->participants().front()->displayName(), "Bob");
    EXPECT_EQ(panel(1).conversation()->participants().front()->displayName(), "Dave");
    EXPECT_EQ(buttons(panel(1)), "Answer Decline") << "the steps after the loop still ran";
    EXPECT_EQ(area().collectionView()->viewItems().size(), 2u);
}

} // namespace
