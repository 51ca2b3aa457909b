/*
 * Runs second-call scenarios against the simulated network: a consultation call made from a
 * connected call and then transferred, merged or split; a conference held by the server; parties
 * added to a local conference; dialpad keys; hold and mute across several calls; failed calls; and
 * the demo's scripted callers. SetUp starts a session and scripts three addresses to answer, and
 * connected() places a call and waits two seconds for it to connect. PartyLog and RelatedLog turn
 * delegate callbacks into strings, so each test can compare the exact order of events with an
 * expected list.
 */
#include "EngineTestSupport.h"
#include "engine/OVConversationModel.h"
#include "engine/OVDialpadModel.h"
#include "engine/OVRelatedConversationModel.h"
#include "engine/Scenario.h"
#include "engine/SimulatedNetwork.h"

using namespace engine_test;

namespace {

// Writes down what a party tells its listeners, and what its call tells, in one order.
struct PartyLog : OVParticipantPro, OVConversationBasePro {
    // Serves as both the party and the call delegate and writes into one vector, so party and call
    // events interleave in arrival order; a status is written as the display name followed by the
    // raw number.
    std::vector<std::string> lines;
    void connectionStatusChanged(const std::shared_ptr<Participant>& p, int status) override {
        lines.push_back(p->displayName() + " " + std::to_string(status));
    }
    void isConferenceChange(bool conference) override {
        lines.push_back(conference ? "conference" : "no conference");
    }
    void participantAdded(const std::shared_ptr<Participant>& p) override {
        lines.push_back("added " + p->displayName());
    }
    void participantRemoved(const std::shared_ptr<Participant>& p) override {
        lines.push_back("removed " + p->displayName());
    }
};

struct RelatedLog : OVRelatedConversationModelPro {
    std::vector<std::string> states;
    std::shared_ptr<OVRelatedConversationModel> model;
    // Records only changes of the visual-state property and reads the new name from model, so
    // model must be set before the delegate is installed, or the first callback dereferences null.
    void ovmdRelatedConversationPropertyChanged(const std::string& name) override {
        if (name == OVRelatedConversationModel::visualStateNameProperty)
            states.emplace_back(model->getVisualStateName());
    }
};

class SecondCallsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        startSession();
        // All three addresses are scripted to answer, so connected() can reach any of them.
        for (const char* address : {"sip:bob@x", "sip:carol@x", "sip:dave@x"})
            Scenario().callsTo(address, RemoteAnswer::answers);
    }
    static std::shared_ptr<ConversationService> service() {
        return engine().phoneService()->getConversationService();
    }
    static std::shared_ptr<Conversation> connected(const std::string& address) {
        auto call = service()->audioConversation(address, -1);
        // Two seconds cover ringing and answer for the scripted parties; a failed EXPECT is
        // reported, but the call is still returned, possibly null.
        pass(2);
        EXPECT_TRUE(call && call->wasConnected());
        return call;
    }
};

TEST_F(SecondCallsTest, AttendedTransferRunsThroughTheSecondCallsStatesAndEndsBothCalls) {
    auto call = connected("sip:bob@x");
    auto model = OVConversationModel::create(call);
    // Making the consultation call holds the first call by the next settle, before the new call
    // has connected.
    call->createRelatedConversation("sip:carol@x");
    settle();
    EXPECT_TRUE(call->isHoldingLocally()) << "the party waits on hold";
    auto related = model->getRelatedConversation();
    ASSERT_TRUE(related);
    RelatedLog log;
    log.model = related;
    related->setDelegate(&log);
    // Transfer waits for the target to answer; the two seconds that follow take the second call
    // from Connecting to Connected.
    EXPECT_FALSE(related->canAttendedTransfer()) << "not before the target answers";
    pass(2);
    EXPECT_EQ(log.states, (std::vector<std::string>{"Connecting", "Connected"}));
    ASSERT_TRUE(related->canAttendedTransfer());
    EXPECT_TRUE(related->canMerge());
    EXPECT_TRUE(related->canSplit());

    // Keys pressed on the related model are logged as +key and -key and sent as tones down the
    // second call.
    related->keyIsPressed('5');
    related->keyIsReleased('5');
    EXPECT_EQ(related->keyLog(), (std::vector<std::string>{"+5", "-5"}));
    EXPECT_EQ(related->getSpaceRelatedConversation()->tonesSent(), "5");

    // Attended transfer ends both calls: the first party records transfer status 3 with the
    // consulted address as target, the first call loses its related conversation, and no line
    // stays in use.
    related->attendedTransfer();
    settle();
    EXPECT_EQ(call->connectionStatus(), Conversation::statusEnded);
    EXPECT_EQ(related->getSpaceRelatedConversation()->connectionStatus(),
              Conversation::statusEnded);
    EXPECT_EQ(log.states.back(), "Ended");
    EXPECT_EQ(call->participants().front()->transferStatus(), 3);
    EXPECT_EQ(call->participants().front()->transferTarget(), "sip:carol@x");
    EXPECT_FALSE(model->getRelatedConversation());
    EXPECT_EQ(service()->linesInUse(), 0);
    related->removeDelegate(&log);
}

TEST_F(SecondCallsTest, MergedSecondCallMakesAConferenceWhosePartyCanBeSeparatedAgain) {
    auto call = connected("sip:bob@x");
    call->createRelatedConversation("sip:carol@x");
    pass(2);
    auto consultation = call->getRelatedConversation();
    ASSERT_TRUE(consultation && consultation->canMergeConsultation());
    PartyLog log;
    call->setDelegate(&log);
    auto bob = call->participants().front();
    bob->setDelegate(&log);

    // Merging makes the consulted party the first call's second participant, takes the call off
    // hold, drops the consultation link and leaves one line in use.
    consultation->mergeConsultation();
    settle();
    ASSERT_EQ(call->participants().size(), 2u);
    auto carol = call->participants().back();
    EXPECT_EQ(carol->displayName(), "carol@x");
    EXPECT_TRUE(call->isConference());
    EXPECT_FALSE(call->isHoldingLocally()) << "the merged conference is talked on";
    EXPECT_TRUE(bob->inConference() && carol->inConference());
    EXPECT_EQ(carol->conversation(), call);
    EXPECT_FALSE(call->getRelatedConversation());
    EXPECT_EQ(service()->linesInUse(), 1);
    EXPECT_TRUE(carol->canSeparate());

    // Separating moves the party into a call of its own, held and established, so the service
    // lists two calls and the first is no longer a conference.
    carol->separate();
    settle();
    ASSERT_EQ(call->participants().size(), 1u);
    EXPECT_FALSE(call->isConference());
    EXPECT_FALSE(bob->inConference());
    auto own = carol->conversation();
    ASSERT_TRUE(own && own != call);
    EXPECT_TRUE(own->isHoldingLocally());
    EXPECT_TRUE(own->isEstablished());
    EXPECT_EQ(carol->connectionStatus(), Participant::statusConnected);
    EXPECT_EQ(service()->getAllConversations().size(), 2u);
    EXPECT_FALSE(bob->canSeparate()) << "one party left: nothing to separate from";
    // Each addition or removal is written before its conference flag, and each flag change appears
    // twice.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"added carol@x", "conference", "conference",
                                        "removed carol@x", "no conference", "no conference"}));
    call->removeDelegate(&log);
    bob->removeDelegate(&log);
}

TEST_F(SecondCallsTest, SplitSecondCallBecomesACallOfItsOwn) {
    auto call = connected("sip:bob@x");
    call->createRelatedConversation("sip:dave@x");
    pass(2);
    auto consultation = call->getRelatedConversation();
    ASSERT_TRUE(consultation);
    // Splitting keeps the consultation as an ordinary listed call, with no consultedFor, and
    // leaves the first call on hold; the two separate calls can then be merged.
    consultation->splitConsultation();
    settle();
    EXPECT_FALSE(call->getRelatedConversation());
    EXPECT_TRUE(call->isHoldingLocally());
    const auto all = service()->getAllConversations();
    EXPECT_NE(std::find(all.begin(), all.end(), consultation), all.end());
    EXPECT_FALSE(consultation->consultedFor()) << "no longer a consultation";
    EXPECT_FALSE(consultation->canMergeConsultation());
    EXPECT_TRUE(call->canMerge());
}

TEST_F(SecondCallsTest, ServerConferencePartiesJoinAndLeaveEachSayingSoFirst) {
    // The focus call comes from the service, not from connected(); after two seconds it has its
    // first participant, so one join makes two.
    auto focus = service()->conferenceFocusConversation();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus->isRemoteConferenceFocus());
    pass(2);
    PartyLog log;
    focus->setDelegate(&log);
    Scenario().conferenceParticipantJoins(focus->callIdentifier(), "sip:erin@x", "Erin");
    settle();
    ASSERT_EQ(focus->participants().size(), 2u);
    auto erin = focus->participants().back();
    EXPECT_EQ(erin->connectionStatus(), Participant::statusConnected);
    EXPECT_TRUE(erin->inConference());
    EXPECT_FALSE(erin->canSeparate()) << "the server holds the conference";
    PartyLog erinLog;
    erin->setDelegate(&erinLog);

    // A leave for an address that never joined changes nothing; the joined party's own delegate
    // hears only its final status 6, while the call's log shows status 4 and then status 6 before
    // the removal.
    Scenario().conferenceParticipantLeaves(focus->callIdentifier(), "sip:erin@x");
    Scenario().conferenceParticipantLeaves(focus->callIdentifier(), "sip:nobody@x");
    settle();
    EXPECT_EQ(focus->participants().size(), 1u);
    EXPECT_TRUE(focus->isConference()) << "still the server's conference";
    EXPECT_EQ(erinLog.lines, (std::vector<std::string>{"Erin 6"}));
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"added Erin", "Erin 4", "Erin 6", "removed Erin"}));
    focus->removeDelegate(&log);
}

TEST_F(SecondCallsTest, PartyCommandsFollowItsStateInALocalConference) {
    auto call = connected("sip:bob@x");
    // A party added to the call is connecting and cannot be separated yet; cancelling removes it
    // from the call and clears its conversation.
    call->callAndAddParticipant("sip:carol@x", -1);
    settle();
    auto carol = call->participants().back();
    EXPECT_EQ(carol->connectionStatus(), Participant::statusConnecting);
    EXPECT_FALSE(carol->canSeparate());
    carol->cancel();
    settle();
    EXPECT_EQ(call->participants().size(), 1u);
    EXPECT_EQ(carol->connectionStatus(), Participant::statusDisconnected);
    EXPECT_FALSE(carol->conversation());

    // Once the added party answers, the call is a conference; hanging up that party leaves the
    // call live with one party, and hanging up the last one ends it within a second.
    call->callAndAddParticipant("sip:dave@x", -1);
    pass(2);
    ASSERT_EQ(call->participants().size(), 2u);
    auto dave = call->participants().back();
    EXPECT_TRUE(call->isConference());
    dave->hangUp();
    settle();
    EXPECT_EQ(call->participants().size(), 1u);
    EXPECT_TRUE(call->isLive()) << "the other party stays";
    call->participants().front()->hangUp();
    pass(1);
    EXPECT_FALSE(call->isLive()) << "the last party hung up ends the call";
}

TEST_F(SecondCallsTest, DialpadKeysArePressedAndReleasedAndGoDownTheLiveCall) {
    auto pad = OVDialpadModel::create();
    // Echo reads the pressed key on every property change, so a press reports the key and a
    // release reports 0.
    struct Echo : OVDialpadModelPro {
        std::vector<int> keys;
        OVDialpadModel* pad = nullptr;
        void ovmdDialpadPropertyChanged(const std::string&) override {
            keys.push_back(pad->getPressedKey());
        }
    } echo;
    echo.pad = pad.get();
    pad->setDelegate(&echo);
    pad->keyIsPressed('#');
    pad->keyIsReleased('#');
    EXPECT_EQ(pad->keyLog(), (std::vector<std::string>{"+#", "-#"}));
    EXPECT_EQ(echo.keys, (std::vector<int>{'#', 0}));

    auto call = connected("sip:bob@x");
    // With a live call, the standalone pad sends each key as a tone down that call, in order.
    for (char key : std::string("12*"))
        pad->keyIsPressed(key), pad->keyIsReleased(key);
    EXPECT_EQ(call->tonesSent(), "12*");
    pad->removeDelegate(&echo);
}

// A phone never leaves one party listening in on another: the call talked on waits on hold
// whenever another call is placed, answered or taken back, and a mute stays with its call.
TEST_F(SecondCallsTest, TheCallTalkedOnIsHeldForTheNextOneAndKeepsItsOwnMute) {
    auto phone = engine().phoneService();
    auto bob = connected("sip:bob@x");
    phone->muteMic(true);
    // The tenth of a second lets the mute take effect before it is read.
    pass(0.1);
    EXPECT_TRUE(phone->micMuted());

    // Placing the next call holds the first at settle and shows the new call's microphone unmuted,
    // while the first call keeps its own mute.
    auto carol = service()->audioConversation("sip:carol@x", -1);
    settle();
    EXPECT_TRUE(bob->isHoldingLocally()) << "held as soon as the next call is placed";
    EXPECT_FALSE(phone->micMuted()) << "the next call's microphone is not muted silently";
    pass(2);
    ASSERT_TRUE(carol->wasConnected());
    EXPECT_FALSE(carol->isHoldingLocally());

    // Taking Bob back holds Carol; Bob's mute comes back with him.
    bob->resume();
    settle();
    EXPECT_FALSE(bob->isHoldingLocally());
    EXPECT_TRUE(carol->isHoldingLocally());
    EXPECT_TRUE(phone->micMuted());

    // A call answered while Bob talks holds him too.
    Scenario().incomingCall("sip:dave@x", "Dave");
    settle();
    auto dave = service()->getAllConversations().back();
    ASSERT_EQ(dave->connectionStatus(), Conversation::statusRingingWaiting);
    EXPECT_FALSE(bob->isHoldingLocally()) << "ringing alone holds nobody";
    dave->answer();
    settle();
    EXPECT_TRUE(bob->isHoldingLocally());
    EXPECT_FALSE(dave->isHoldingLocally());
    EXPECT_FALSE(phone->micMuted());

    // With every call ended the microphone is free again.
    bob->resume();
    settle();
    EXPECT_TRUE(phone->micMuted());
    for (const auto& call : {bob, carol, dave})
        call->end();
    pass(1);
    EXPECT_FALSE(phone->micMuted());
}

// A placed call that fails keeps its place a moment, holding no line, and says why.
TEST_F(SecondCallsTest, AFailedCallStaysAMomentToSayWhyThenGoes) {
    const struct {
        RemoteAnswer answer;
        Conversation::Failure failure;
    } cases[] = {{RemoteAnswer::busy, Conversation::Failure::busy},
                 {RemoteAnswer::unreachable, Conversation::Failure::unreachable}};
    // For busy and for unreachable, the call is failed within half a second, still listed with its
    // cause and holding no line, and gone within six more seconds.
    for (const auto& c : cases) {
        Scenario().callsTo("sip:erin@x", c.answer);
        auto call = service()->audioConversation("sip:erin@x", -1);
        pass(0.5);
        EXPECT_EQ(call->connectionStatus(), Conversation::statusFailed);
        EXPECT_EQ(call->failure(), c.failure);
        EXPECT_EQ(service()->getAllConversations().size(), 1u) << "still listed";
        EXPECT_EQ(service()->linesInUse(), 0);
        pass(6);
        EXPECT_TRUE(service()->getAllConversations().empty()) << "gone after a moment";
    }
    // Its party hung up, or the call ended, it goes at once.
    Scenario().callsTo("sip:erin@x", RemoteAnswer::busy);
    auto call = service()->audioConversation("sip:erin@x", -1);
    pass(0.5);
    // Hanging up its party, or ending it, removes the failed call with no time passing: the list
    // is empty at once.
    call->participants().front()->hangUp();
    EXPECT_TRUE(service()->getAllConversations().empty());
    call = service()->audioConversation("sip:erin@x", -1);
    pass(0.5);
    call->end();
    EXPECT_TRUE(service()->getAllConversations().empty());
}

// However a placed call ends (the user hangs up, gives up before an answer, the party is busy
// or unreachable, or hangs up first), the network keeps nothing of it: no call in progress and
// no step of the other side still waiting. More calls made leave no more behind.
TEST_F(SecondCallsTest, AnEndedCallLeavesNothingWaitingOnTheNetwork) {
    SimulatedNetwork* network = Scenario().network();
    ASSERT_NE(network, nullptr);
    // One round: a call ended while its hang-up takes 180 on the network, a call given up on
    // before any answer, a busy call and an unreachable call, then a call that ends without a
    // local end after the hang-up latency drops to 3; pass(7) outlasts the failed calls'
    // lingering.
    const auto callEachWay = [&] {
        network->setLatency("callHangUp", 180);
        connected("sip:bob@x")->end();
        Scenario().callsTo("sip:erin@x", RemoteAnswer::noAnswer);
        auto call = service()->audioConversation("sip:erin@x", -1);
        pass(2);
        call->end();
        for (const auto answer : {RemoteAnswer::busy, RemoteAnswer::unreachable}) {
            Scenario().callsTo("sip:erin@x", answer);
            auto refused = service()->audioConversation("sip:erin@x", -1);
            // Waits up to 60 for the refused call to stop being live, then settles whatever it
            // left queued.
            ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !refused->isLive(); }, 60))
                << "the busy or unreachable call let its line go";
            settle();
        }
        network->setLatency("callHangUp", 3);
        call = connected("sip:carol@x");
        platform::RunLoop::main().runUntil(
            [&] { return call->connectionStatus() == Conversation::statusEnded; }, 60);
        settle();
        EXPECT_EQ(call->connectionStatus(), Conversation::statusEnded) << "the party hung up";
        pass(7);
    };
    callEachWay();
    // The pending count after one round is the baseline; four more rounds must leave the same
    // count, no listed calls and no calls in progress on the network.
    const std::size_t waitingAfterOneRound = platform::RunLoop::main().pendingCount();
    for (int round = 0; round < 4; ++round)
        callEachWay();
    EXPECT_TRUE(service()->getAllConversations().empty());
    EXPECT_EQ(network->callsInProgress(), 0u);
    EXPECT_EQ(platform::RunLoop::main().pendingCount(), waitingAfterOneRound);
}

// The demo's parties call the user as people do: one declines and rings straight back, one
// calls back a while after the user gave up calling them, one calls now and then.
TEST_F(SecondCallsTest, TheDemosPartiesCallTheUser) {
    // Collects the address of the first party of each ringing call.
    const auto ringing = [] {
        std::vector<std::string> callers;
        for (const auto& call : service()->getAllConversations())
            if (call->isRinging())
                callers.push_back(call->participants().front()->address());
        return callers;
    };
    // The demo address declines at once and rings back within the next three seconds, not
    // immediately.
    auto call = service()->audioConversation("callme@sip.lumiq.example", -1);
    pass(0.5);
    EXPECT_EQ(call->failure(), Conversation::Failure::declined);
    EXPECT_TRUE(ringing().empty());
    pass(3);
    EXPECT_EQ(ringing(), (std::vector<std::string>{"sip:callme@sip.lumiq.example"}));
    service()->endAll();

    // Given up on before answering, Nobody calls back half a minute later; not at once.
    call = service()->audioConversation("sip:nobody@sip.lumiq.example", -1);
    pass(2);
    call->end();
    pass(20);
    EXPECT_TRUE(ringing().empty());
    pass(11);
    EXPECT_EQ(ringing(), (std::vector<std::string>{"sip:nobody@sip.lumiq.example"}));
    service()->endAll();

    // Erin calls every quarter of an hour; not after the session ended.
    pass(900);
    EXPECT_EQ(ringing(), (std::vector<std::string>{"sip:erin@sip.lumiq.example"}));
    service()->endAll();
    engine().logout(StartupService::LogoutReason::user);
    pass(1000);
    EXPECT_TRUE(ringing().empty());
}

} // namespace
