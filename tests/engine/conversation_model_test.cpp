/*
 * Drives the call-area models against the engine's simulated phone. A test places, receives,
 * holds, transfers, merges, records or pushes calls through the conversation service, then lets
 * the simulation run with pass or settle. It then checks what the collection model and each call's
 * model show. CallListener stands where the call area would: it subscribes to the collection, to
 * every call model the collection announces and to that model's conversation, and logs state
 * names, display codes and recording events as text that tests compare in order. Scenario objects
 * script how remote parties and the network answer before a call is made, and CallRouteTest
 * repeats the setup in a session with two call accounts to check each call's route and named
 * account.
 */
#include "EngineTestSupport.h"
#include "engine/AccountService.h"
#include "engine/CallRecording.h"
#include "engine/FeaturesService.h"
#include "engine/OVConnectService.h"
#include "engine/OVContactManager.h"
#include "engine/OVConversationsModel.h"
#include "engine/OVIMService.h"
#include "engine/OVNumberEntryModel.h"
#include "engine/PhoneService.h"
#include "engine/Scenario.h"
#include "engine/SimulatedNetwork.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace engine_test;

namespace {

using Model = OVConversationModel;

// Hears the conversations model and every conversation model it hands out, as the call area and
// its panels do; keeps what it heard as text.
class CallListener : public OVConversationsModelPro,
                     public OVConversationModelPro,
                     public OVConversationBasePro {
public:
    // Each added model is kept in models, which holds it alive and lets current() reach it. The
    // listener then subscribes to both the model and its conversation, so events raised by either
    // reach this object.
    void ovmdConversationCollectionAdded(
        const std::vector<std::shared_ptr<OVConversationModel>>& added) override {
        for (const auto& model : added) {
            models.push_back(model);
            model->setDelegate(this);
            model->getSpaceConversation()->setDelegate(this);
            // The entry records the state the model already has when it is announced, for example
            // "added PreCalling" for a call just placed.
            heard.push_back("added " + model->getVisualStateName());
        }
    }
    // Unsubscribes from both, but the model stays in models, so current() and indexes taken
    // earlier still work after a call leaves the collection.
    void ovmdConversationCollectionRemoved(
        const std::vector<std::shared_ptr<OVConversationModel>>& removed) override {
        for (const auto& model : removed) {
            model->removeDelegate(this);
            model->getSpaceConversation()->removeDelegate(this);
            heard.push_back("removed");
        }
    }
    // Only these two properties are logged. The value is read from current(), the last model
    // added, not from the model that raised the change, so the log only describes a call exactly
    // when that call is the newest one.
    void ovmdConversationPropertyChanged(const std::string& name) override {
        if (name == Model::visualStateNameProperty)
            heard.push_back(current()->getVisualStateName());
        else if (name == Model::connectionStatusDisplayProperty)
            heard.push_back("display " + std::to_string(current()->connectionStatusDisplay()));
    }
    void recordingStarted() override { heard.push_back("recordingStarted"); }
    void recordingStopped(const std::string& folder, const std::string& name,
                          const std::string& extension) override {
        // The extension carries its own dot (".wav" in the recording tests), so name and extension
        // are joined directly. The full path is kept so a test can open the file afterwards.
        recorded = std::filesystem::path(folder) / (name + extension);
        heard.push_back("recordingStopped " + extension);
    }
    void startRecordingFailed() override { heard.push_back("startRecordingFailed"); }

    // The model being heard: the single one, or the last added.
    std::shared_ptr<OVConversationModel> current() const { return models.back(); }
    std::vector<std::shared_ptr<OVConversationModel>> models;
    std::vector<std::string> heard;
    std::filesystem::path recorded;
};

class ConversationModelTest : public EngineTest {
protected:
    // The listener is attached in SetUp, before any test places a call, so every test hears the
    // first add of the collection.
    void SetUp() override {
        EngineTest::SetUp();
        startSession();
        calls = OVConversationsModel::create();
        calls->setDelegate(&listener);
    }
    // Detaches before releasing the model, so no later callback can reach the listener, and runs
    // the base teardown last.
    void TearDown() override {
        calls->removeDelegate(&listener);
        calls.reset();
        EngineTest::TearDown();
    }
    static std::shared_ptr<ConversationService> service() {
        return engine().phoneService()->getConversationService();
    }
    // A placed call the other side has answered.
    std::shared_ptr<Conversation> connectedCall(const std::string& address) {
        // Waiting 1.5 leaves room for the answer: in the first test a placed call reaches Active
        // after 0.3 plus 1.0. The EXPECT records a failure but still returns the call, so callers
        // must not rely on it being connected when that check fails.
        auto call = service()->audioConversation(address, -1);
        pass(1.5);
        EXPECT_TRUE(call && call->wasConnected());
        return call;
    }
    std::vector<std::string> heardSince(std::size_t from) const {
        // from is an index into heard taken earlier and must not exceed its size. The cast turns
        // it into the iterator's signed offset, and the copy holds only the entries heard after
        // that point.
        return {listener.heard.begin() + static_cast<long>(from), listener.heard.end()};
    }
    std::shared_ptr<OVConversationsModel> calls;
    CallListener listener;
};

// A call placed with nothing scripted for the party. The expected log below writes each display
// change as a number, so it also pins callEstablishedDisplay to 4 and localHoldDisplay to 9.
TEST_F(ConversationModelTest, AnOutgoingCallGoesThroughItsStatesAndLeavesTheCollection) {
    auto call = service()->audioConversation("sip:dave@sip.lumiq.example", -1);
    ASSERT_TRUE(call);
    settle();
    ASSERT_EQ(listener.models.size(), 1u);
    auto model = listener.current();
    EXPECT_EQ(model->getSpaceConversation(), call);
    EXPECT_EQ(model->getVisualStateName(), Model::preCallingVisualState);
    EXPECT_EQ(model->connectionStatusDisplay(), Model::callingDisplay);
    EXPECT_EQ(call->connectionStatus(), 0) << "a call being placed is in progress";
    EXPECT_EQ(call->participants().front()->connectionStatus(), Participant::statusConnecting);

    // 0.3 is enough for the party to reach the connecting step, and 1.0 more is enough for it to
    // reach the connected one.
    pass(0.3);
    EXPECT_EQ(call->participants().front()->connectionStatus(), 1);
    EXPECT_EQ(model->getVisualStateName(), Model::connectingVisualState);
    pass(1.0);
    EXPECT_EQ(call->participants().front()->connectionStatus(), 4);
    EXPECT_EQ(model->getVisualStateName(), Model::activeVisualState);
    EXPECT_EQ(model->connectionStatusDisplay(), Model::callEstablishedDisplay);

    // Hold and resume are one toggle. Each press is settled before the state is read, because the
    // change arrives asynchronously.
    model->toggleHoldResume();
    settle();
    EXPECT_EQ(call->connectionStatus(), 2);
    EXPECT_EQ(model->getVisualStateName(), Model::holdingLocallyVisualState);
    EXPECT_EQ(model->connectionStatusDisplay(), Model::localHoldDisplay);
    model->toggleHoldResume();
    settle();
    EXPECT_EQ(call->connectionStatus(), 0);

    // 0.1 is enough for the end to be processed and for the model to leave the collection, which
    // the final "removed" entry shows.
    call->end();
    pass(0.1);
    EXPECT_EQ(call->connectionStatus(), 4);
    EXPECT_EQ(call->participants().front()->connectionStatus(), 6);
    // No display entry follows Connecting, so the calling display stays from PreCalling until
    // Active.
    EXPECT_EQ(listener.heard,
              (std::vector<std::string>{"added PreCalling", "Connecting", "Active", "display 4",
                                        "HoldingLocally", "display 9", "Active", "display 4",
                                        "Ended", "display 7", "removed"}));
    EXPECT_TRUE(calls->getConversations().empty());
}

TEST_F(ConversationModelTest, ScenarioEventsDriveEveryStateOfTheCall) {
    // Each case scripts one remote address, places a call, fires one remote event and checks the
    // visual state, display code and conversation status the event leaves behind.
    const struct {
        const char* name;
        bool connectFirst;
        std::function<void(Scenario&, const std::string&)> event;
        std::string_view state;
        int display;
        int status;
    } cases[] = {
        {"rejected", false, [](Scenario& s, const auto& id) { s.remoteRejects(id); },
         Model::failedToConnectVisualState, Model::failedToConnectDisplay, 3},
        {"held remotely", true, [](Scenario& s, const auto& id) { s.remoteHolds(id); },
         Model::holdingRemotelyVisualState, Model::remoteHoldDisplay, 0},
        {"held and resumed", true,
         [](Scenario& s, const auto& id) {
             // Passing false undoes the hold, so after the pair the expected state is back to
             // Active with the established display.
             s.remoteHolds(id);
             s.remoteHolds(id, false);
         },
         Model::activeVisualState, Model::callEstablishedDisplay, 0},
        {"transferred", true, [](Scenario& s, const auto& id) { s.remoteTransfers(id); },
         Model::activeVisualState, Model::beingTransferredDisplay, 0},
        {"hung up", true, [](Scenario& s, const auto& id) { s.remoteHangsUp(id); },
         Model::endedVisualState, Model::callEndedDisplay, 4},
    };
    for (const auto& c : cases) {
        // A fresh Scenario is used each round. The party answers only in cases that need a
        // connected call, so the rejection arrives while the call is still unanswered.
        Scenario scenario;
        scenario.callsTo("sip:erin@sip.lumiq.example",
                         c.connectFirst ? RemoteAnswer::answers : RemoteAnswer::noAnswer);
        auto call = service()->audioConversation("sip:erin@sip.lumiq.example", -1);
        // 1.5 lets an answering party connect; 0.5 leaves the unanswered call still being placed
        // when the event fires.
        pass(c.connectFirst ? 1.5 : 0.5);
        // The conversation is mapped back to its model in the collection; a null result means the
        // call never entered the collection.
        auto model = calls->modelOf(call.get());
        ASSERT_TRUE(model) << c.name;
        // The call identifier ties the scripted event to this call rather than to any other.
        c.event(scenario, call->callIdentifier());
        settle();
        EXPECT_EQ(model->getVisualStateName(), c.state) << c.name;
        EXPECT_EQ(model->connectionStatusDisplay(), c.display) << c.name;
        EXPECT_EQ(call->connectionStatus(), c.status) << c.name;
        // A rejected or hung-up call is no longer live, so only the other calls are ended here.
        // Waiting 0.2 lets that end finish before the next case reuses the same address.
        if (call->isLive())
            call->end();
        pass(0.2);
    }
    // Busy, unreachable: failed at once, the party failed to connect (5).
    Scenario().callsTo("sip:busy@sip.lumiq.example", RemoteAnswer::busy);
    // The Scenario temporary is destroyed at the end of its statement, yet its busy answer still
    // applies to this call. The script therefore lives outside the Scenario object.
    auto busy = service()->audioConversation("sip:busy@sip.lumiq.example", -1);
    pass(0.5);
    EXPECT_EQ(busy->connectionStatus(), 3);
    EXPECT_EQ(busy->participants().front()->connectionStatus(), 5);
}

TEST_F(ConversationModelTest, IncomingCallsRingWaitAndForward) {
    Scenario scenario;
    scenario.incomingCall("sip:bob@sip.lumiq.example", "Bob");
    // The third argument makes the second incoming call ring in the with-video state instead of
    // the plain ringing one.
    scenario.incomingCall("sip:carol@sip.lumiq.example", "Carol", true);
    settle();
    ASSERT_EQ(listener.models.size(), 2u);
    auto bob = listener.models[0];
    auto carol = listener.models[1];
    EXPECT_EQ(bob->getVisualStateName(), Model::ringingVisualState);
    EXPECT_EQ(bob->connectionStatusDisplay(), Model::incomingCallDisplay);
    EXPECT_EQ(carol->getVisualStateName(), Model::ringingWithVideoVisualState);
    EXPECT_EQ(bob->getSpaceConversation()->connectionStatus(), 1);

    // Answering goes through the conversation, and the model follows it once settled.
    bob->getSpaceConversation()->answer();
    settle();
    EXPECT_EQ(bob->getVisualStateName(), Model::activeVisualState);
    // A third call arrives while the answered one is connected.
    scenario.incomingCall("sip:dave@sip.lumiq.example", "Dave");
    settle();
    auto dave = listener.current();
    EXPECT_EQ(dave->getSpaceConversation()->connectionStatus(), 5)
        << "a call coming in while one is connected waits";

    // Forwarding: only a ringing call; the mode shows, cancels, and a target ends the call here.
    EXPECT_FALSE(bob->canForwardBegin());
    // Forwarding is offered for the waiting call but not for the answered one. forwardBegin and
    // forwardCancel only switch the model's mode, back to ringing.
    ASSERT_TRUE(dave->canForwardBegin());
    dave->forwardBegin();
    EXPECT_EQ(dave->getVisualStateName(), Model::forwardBeginVisualState);
    dave->forwardCancel();
    EXPECT_EQ(dave->getVisualStateName(), Model::ringingVisualState);
    // The forward itself goes through the conversation. Once it is settled the call is over on
    // this phone, and the collection keeps only the first two calls.
    dave->getSpaceConversation()->forward("sip:frank@sip.lumiq.example");
    settle();
    EXPECT_FALSE(dave->getSpaceConversation()->isLive());
    EXPECT_EQ(calls->getConversations().size(), 2u);
}

TEST_F(ConversationModelTest, BlindTransferSucceedsOrFailsByTheTarget) {
    auto call = connectedCall("sip:dave@sip.lumiq.example");
    auto model = calls->modelOf(call.get());
    // transferBegin only enters the transfer mode, and transferCancel returns the model to Active
    // without touching the call.
    ASSERT_TRUE(model->canTransferBegin());
    model->transferBegin();
    EXPECT_EQ(model->getVisualStateName(), Model::transferBeginVisualState);
    ASSERT_TRUE(model->canTransferCancel());
    model->transferCancel();
    EXPECT_EQ(model->getVisualStateName(), Model::activeVisualState);

    // A target that is busy: the failure shows and the call stays.
    Scenario().callsTo("sip:busy@x", RemoteAnswer::busy);
    // The busy answer scripted just above applies to this transfer's target.
    model->transferBegin();
    // blindTransfer shows its effect at once, before any network answer: the display becomes
    // transferring with the target as its parameter, and the model leaves the transfer mode.
    call->blindTransfer("sip:busy@x");
    EXPECT_EQ(model->connectionStatusDisplay(), Model::transferringDisplay);
    EXPECT_EQ(model->connectionStatusDisplayParam(), "sip:busy@x");
    EXPECT_EQ(model->getVisualStateName(), Model::activeVisualState) << "the mode ends";
    // After 1.0 the busy answer has arrived. The failure shows on the display, and the call stays
    // live with the transfer offered again.
    pass(1.0);
    EXPECT_EQ(model->connectionStatusDisplay(), Model::transferFailedDisplay);
    EXPECT_TRUE(call->isLive());
    EXPECT_TRUE(call->canBlindTransfer()) << "a failed transfer may be tried again";

    // A second attempt to a target that answers completes: the call leaves this phone and the
    // collection.
    call->blindTransfer("sip:frank@sip.lumiq.example");
    pass(1.0);
    EXPECT_FALSE(call->isLive());
    EXPECT_EQ(call->participants().front()->transferStatus(), 3);
    EXPECT_TRUE(calls->getConversations().empty());
}

// An attended transfer: the party waits on hold while the target is called on a consultation
// call that has no place of its own in the list; then the party is handed over, or the
// consultation ends one way or another and the party is still there, on hold.
TEST_F(ConversationModelTest, ConsultationCallsTheTargetBeforeTheCallIsHandedOver) {
    // The last two endings remove a call themselves, so their cases skip the checks shared by the
    // others.
    enum class Ending { handedOver, userEndsConsultation, targetBusy, targetHangsUp, partyHangsUp };
    const struct {
        const char* name;
        Ending ending;
    } cases[] = {
        {"handed over", Ending::handedOver},
        {"the user ends the consultation", Ending::userEndsConsultation},
        {"the target is busy", Ending::targetBusy},
        {"the target hangs up", Ending::targetHangsUp},
        {"the waiting party hangs up", Ending::partyHangsUp},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        auto call = connectedCall("sip:dave@sip.lumiq.example");
        auto model = calls->modelOf(call.get());
        const std::string target =
            t.ending == Ending::targetBusy ? "sip:busy@x" : "sip:frank@sip.lumiq.example";
        Scenario().callsTo(target, t.ending == Ending::targetBusy ? RemoteAnswer::busy
                                                                  : RemoteAnswer::answers);
        // The line count is taken before the consultation, so the test can check that it takes
        // exactly one more line and gives it back.
        const int linesBefore = service()->linesInUse();
        ASSERT_TRUE(call->canAttendedTransfer());

        // Begun as a transfer, then "Call" from the transfer button's menu.
        model->transferBegin();
        // The entered number is padded with blanks, and the consultation's party address is
        // expected to equal the bare target, so the blanks are dropped on the way.
        model->getNumberEntryModel()->setNumberEntered(" " + target + " ");
        // If several attended-transfer items were offered, the last one found is used.
        std::shared_ptr<OVMenuItem> callFirst;
        for (const auto& item : model->getMenuItems())
            if (item->getType() == Model::menuItemAttendedTransfer)
                callFirst = item;
        ASSERT_TRUE(callFirst);
        callFirst->executeCommand();
        settle();
        // The consultation is reachable from the conversation, and from the call's model as a
        // related-conversation model, but it never appears as an entry in the collection.
        auto consultation = call->getRelatedConversation();
        ASSERT_TRUE(consultation);
        ASSERT_TRUE(model->getRelatedConversation());
        EXPECT_EQ(model->getRelatedConversation()->getSpaceRelatedConversation(), consultation);
        EXPECT_EQ(consultation->participants().front()->address(), target);
        EXPECT_TRUE(call->isHoldingLocally()) << "the party waits on hold";
        EXPECT_EQ(model->getVisualStateName(), Model::transferAttendedHoldingLocallyVisualState);
        EXPECT_EQ(calls->getConversations().size(), 1u) << "no panel for the consultation";
        EXPECT_EQ(service()->linesInUse(), linesBefore + 1) << "but it takes a line";
        EXPECT_FALSE(call->canBlindTransfer());
        EXPECT_FALSE(call->canAttendedTransfer()) << "one consultation at a time";
        EXPECT_FALSE(consultation->canAttendedTransfer()) << "not before the target answers";
        // These checks are made only when the target answers, so the busy case leaves them out.
        if (t.ending != Ending::targetBusy) {
            EXPECT_EQ(model->connectionStatusDisplay(), Model::transferringDisplay);
            EXPECT_EQ(model->getRelatedConversation()->getVisualStateName(),
                      OVRelatedConversationModel::preCallingVisualState);
        }
        // 1.5 lets an answering target connect; a busy target has refused by then.
        pass(1.5);

        // The cases that end the original call continue past the shared checks below, and the
        // others break into them.
        switch (t.ending) {
        case Ending::handedOver:
            ASSERT_TRUE(consultation->isEstablished());
            EXPECT_EQ(model->getRelatedConversation()->getVisualStateName(),
                      OVRelatedConversationModel::connectedVisualState);
            ASSERT_TRUE(model->getRelatedConversation()->canAttendedTransfer());
            // The hand-over is made from the related model. Afterwards both calls are gone, the
            // transfer status shows success, and no line stays in use.
            model->getRelatedConversation()->attendedTransfer();
            settle();
            EXPECT_FALSE(call->isLive());
            EXPECT_FALSE(consultation->isLive());
            EXPECT_EQ(call->participants().front()->transferStatus(), 3);
            EXPECT_EQ(call->transferState(), Conversation::Transfer::succeeded);
            EXPECT_TRUE(calls->getConversations().empty());
            EXPECT_EQ(service()->linesInUse(), 0);
            continue;
        case Ending::userEndsConsultation:
            // Escape, or Cancel: the consultation ends, the party stays.
            ASSERT_TRUE(model->canTransferCancel());
            // Cancelling in consultation ends the consultation call; waiting 1.0 lets that end
            // settle.
            model->transferCancel();
            pass(1.0);
            break;
        case Ending::targetBusy:
            break;
        case Ending::targetHangsUp:
            Scenario().remoteHangsUp(consultation->callIdentifier());
            settle();
            break;
        case Ending::partyHangsUp:
            // The party's hang-up is scripted on the original call's identifier, not the
            // consultation's.
            Scenario().remoteHangsUp(call->callIdentifier());
            settle();
            EXPECT_FALSE(call->isLive());
            EXPECT_FALSE(consultation->isLive()) << "the consultation ends with the call";
            EXPECT_EQ(service()->linesInUse(), 0);
            continue;
        }
        // This is the shared outcome of the three endings that keep the party. The consultation is
        // over and unlinked from both sides, the call is live and still held, the line count is
        // back where it started, and another transfer may be tried.
        EXPECT_FALSE(consultation->isLive());
        EXPECT_FALSE(call->getRelatedConversation());
        EXPECT_FALSE(model->getRelatedConversation());
        EXPECT_TRUE(call->isLive());
        EXPECT_TRUE(call->isHoldingLocally());
        EXPECT_EQ(model->getVisualStateName(), Model::holdingLocallyVisualState);
        EXPECT_EQ(service()->linesInUse(), linesBefore);
        EXPECT_TRUE(call->canAttendedTransfer()) << "another transfer may be tried";
        // Ending the call and waiting 1.0 clears the collection before the next case starts.
        call->end();
        pass(1.0);
    }
}

TEST_F(ConversationModelTest, MergeAndAddedPartiesMakeAConference) {
    // Connecting the second call puts the first on hold, which the check below relies on.
    auto first = connectedCall("sip:dave@sip.lumiq.example");
    auto second = connectedCall("sip:erin@sip.lumiq.example");
    auto model = calls->modelOf(first.get());
    // Reads the menu's item types in order, so the comparisons below check both which items are
    // offered and their order.
    auto types = [&] {
        std::vector<int> found;
        for (const auto& item : model->getMenuItems())
            found.push_back(item->getType());
        return found;
    };
    // The first call waits on hold while the second is talked on: it can be merged, not
    // extended.
    EXPECT_TRUE(first->isHoldingLocally());
    // While the first call is held with another connected, its menu offers merge, message, text
    // and recording, but not add-to-conference.
    EXPECT_EQ(types(), (std::vector<int>{Model::menuItemMerge, Model::menuItemSendIM,
                                         Model::menuItemSendSMS, Model::menuItemStartRecording}));
    // Runs the merge command from the menu. The checks right after it expect the merge to take
    // effect without a settle.
    for (const auto& item : model->getMenuItems())
        if (item->getType() == Model::menuItemMerge)
            item->executeCommand();
    EXPECT_EQ(types(), (std::vector<int>{Model::menuItemAddToConferenceBegin,
                                         Model::menuItemStartRecording}))
        << "no message or text goes to a conference from its menu";
    EXPECT_TRUE(first->isConference());
    EXPECT_EQ(first->participants().size(), 2u);
    // The second call is folded into the first, leaving one collection entry and one line in use.
    EXPECT_EQ(calls->getConversations().size(), 1u) << "the merged call leaves the collection";
    EXPECT_EQ(model->getVisualStateName(), Model::isConferenceVisualState);
    EXPECT_EQ(model->connectionStatusDisplay(), Model::conferenceDefaultDisplay);
    EXPECT_EQ(service()->linesInUse(), 1);

    // Inviting one more: the invitation shows, the party being called is named.
    model->addToConferenceBegin();
    // Beginning to add a party only switches the model into the inviting state.
    EXPECT_EQ(model->getVisualStateName(), Model::invitingToConferenceVisualState);
    // Calling the new party returns the model to the conference state at once. The display names
    // the party by its contact's name, because the address belongs to a contact.
    first->callAndAddParticipant("sip:frank@sip.lumiq.example", -1);
    EXPECT_EQ(model->getVisualStateName(), Model::isConferenceVisualState);
    EXPECT_EQ(model->connectionStatusDisplay(), Model::conferenceCallingOneParticipantDisplay);
    EXPECT_EQ(model->connectionStatusDisplayParam(), "Frank Ford") << "the party is a contact";
    // After 1.5 the third party has joined, and the display returns to the conference default.
    pass(1.5);
    EXPECT_EQ(first->participants().size(), 3u);
    EXPECT_EQ(first->participants().back()->connectionStatus(), 4);
    EXPECT_EQ(model->connectionStatusDisplay(), Model::conferenceDefaultDisplay);
    model->toggleHoldResume();
    settle();
    EXPECT_EQ(model->getVisualStateName(), Model::isConferenceHoldingLocallyVisualState);
    EXPECT_EQ(model->connectionStatusDisplay(), Model::conferenceOnLocalHoldDisplay);
}

// The commands of the call's menu that reach the other party: a message while the party can take
// one, a text while it has a number for texts (its contact's mobile, else its own address when
// that is a number), each opening the session it names; neither for a caller who withheld who
// they are.
TEST_F(ConversationModelTest, TheMenuOffersAMessageAndATextAsThePartyCanTakeThem) {
    const auto im = engine().phoneService()->getIMService();
    const struct {
        const char* name;
        const char* party;
        bool incoming;
        bool message;
        // Where a text goes, "" when none is offered; and the name its session shows.
        const char* text;
        const char* textName;
    } cases[] = {
        {"a contact with a mobile number", "sip:gabriel@sip.lumiq.example", false, true,
         "+15550137", "Gabriel Silva"},
        {"a contact without one", "sip:erin@sip.lumiq.example", false, true, "", ""},
        {"a number nobody keeps", "tel:+15550199", false, true, "tel:+15550199", "+15550199"},
        {"a caller who withheld who they are", "sip:anonymous@anonymous.invalid", true, false, "",
         ""},
    };
    // The session of that kind with the address (a chat and a text may go to one number).
    const auto sessionWith = [&](const std::string& address, bool sms) {
        // Returns the first session of the requested kind with that remote address, or an empty
        // pointer when there is none.
        for (const auto& session : im->sessions())
            if (session->isSms() == sms && session->remoteAddress() == address)
                return session;
        return std::shared_ptr<IMSession>();
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        std::shared_ptr<Conversation> call;
        // A caller who withheld their identity can only come in as an incoming call. It rings, is
        // answered, and its model is the last one the listener added.
        if (t.incoming) {
            Scenario().incomingCall(t.party, "Anonymous");
            settle();
            call = listener.current()->getSpaceConversation();
            call->answer();
            settle();
        } else {
            call = connectedCall(t.party);
        }
        ASSERT_TRUE(call && call->isEstablished());
        auto model = calls->modelOf(call.get());
        ASSERT_TRUE(model);
        // Returns the first menu item of the given type, or an empty pointer when the menu does
        // not offer one.
        const auto offered = [&](int type) {
            for (const auto& item : model->getMenuItems())
                if (item->getType() == type)
                    return item;
            return std::shared_ptr<OVMenuItem>();
        };
        const auto message = offered(Model::menuItemSendIM);
        const auto text = offered(Model::menuItemSendSMS);
        EXPECT_EQ(message != nullptr, t.message);
        // *t.text != 0 is true when the expected text address is non-empty, so an empty string in
        // a case means no text is offered.
        EXPECT_EQ(text != nullptr, *t.text != 0);
        if (message) {
            message->executeCommand();
            settle();
            // The chat session is looked up by the party's own address.
            EXPECT_TRUE(sessionWith(t.party, false)) << "no chat with the party";
        }
        if (text) {
            text->executeCommand();
            settle();
            // The text session is looked up at the expected text address, which for a contact is
            // the mobile number. For a tel address the session keeps the tel: form, but its
            // display name is the bare number.
            const auto session = sessionWith(t.text, true);
            ASSERT_TRUE(session) << "no text-message session with " << t.text;
            EXPECT_EQ(session->remoteDisplayName(), t.textName);
        }
        EXPECT_TRUE(call->isLive()) << "the call goes on beside the session";
        call->end();
        // Waiting until the collection is empty makes the next case's call the only one. The
        // second argument bounds how long runUntil waits.
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return calls->getConversations().empty(); }, 30));
    }

    // A number for texts given to the party's contact during the call is offered at once.
    auto call = connectedCall("sip:erin@sip.lumiq.example");
    // The same menu reader is used for a call to a contact who has no mobile number yet.
    auto model = calls->modelOf(call.get());
    const auto types = [&] {
        std::vector<int> found;
        for (const auto& item : model->getMenuItems())
            found.push_back(item->getType());
        return found;
    };
    const auto before = types();
    EXPECT_EQ(std::count(before.begin(), before.end(), Model::menuItemSendSMS), 0);
    const auto erin =
        engine().phoneService()->getContactManager()->lookup("", "sip:erin@sip.lumiq.example", "");
    ASSERT_FALSE(erin.empty());
    // No settle follows the update. The menu and the participant's text address must therefore
    // reflect the new mobile number as soon as the field changes.
    erin.front()->updateField(std::string(OVField::fieldMobileNum), "+15550105");
    const auto now = types();
    EXPECT_EQ(std::count(now.begin(), now.end(), Model::menuItemSendSMS), 1);
    EXPECT_EQ(call->participants().front()->textMessageAddress(), "+15550105");
}

// The call handed to the user's mobile: offered only in a session that hands calls to the
// mobile, on a call answered, with one party and no transfer under way. It is a transfer to
// the handoff address: the call leaves this phone once the mobile takes it, and stays, saying
// so, when the mobile cannot.
TEST_F(ConversationModelTest, PushingTheCallToTheMobileHandsItOverOrKeepsIt) {
    // Finds the push-to-mobile item in a model's menu, or returns an empty pointer.
    const auto push = [](OVConversationModel& model) {
        for (const auto& item : model.getMenuItems())
            if (item->getType() == Model::menuItemPushCallToMobile)
                return item;
        return std::shared_ptr<OVMenuItem>();
    };
    const std::string handoff = "sip:handoff@sip.lumiq.example";
    {
        // Before the feature is turned on, an answered call offers no push.
        auto call = connectedCall("sip:dave@sip.lumiq.example");
        EXPECT_FALSE(push(*calls->modelOf(call.get())))
            << "alice's session hands no call to a mobile";
        call->end();
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return calls->getConversations().empty(); }, 30));
    }
    // Once the feature is on, a call that is still ringing must not offer it yet. That call is
    // declined, and the collection is left empty before the cases run.
    engine().featuresService()->setFeatureAvailable("pullFromMobile", true);
    Scenario().incomingCall("sip:erin@sip.lumiq.example", "Erin");
    settle();
    EXPECT_FALSE(push(*listener.current())) << "not before the call is answered";
    listener.current()->getSpaceConversation()->decline();
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return calls->getConversations().empty(); }, 30));

    const struct {
        const char* name;
        RemoteAnswer mobile;
        bool stays;
    } cases[] = {
        {"the mobile takes it", RemoteAnswer::answers, false},
        {"the mobile cannot", RemoteAnswer::unreachable, true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // The handoff address is scripted per case: an answering mobile completes the transfer,
        // and an unreachable one makes it fail.
        Scenario().callsTo(handoff, t.mobile);
        auto call = connectedCall("sip:dave@sip.lumiq.example");
        auto model = calls->modelOf(call.get());
        const auto command = push(*model);
        ASSERT_TRUE(command);
        command->executeCommand();
        settle();
        // The push shows as a transfer to the handoff address, and while it is under way the item
        // is withdrawn.
        EXPECT_EQ(model->connectionStatusDisplay(), Model::transferringDisplay);
        EXPECT_EQ(model->connectionStatusDisplayParam(), handoff);
        EXPECT_FALSE(push(*model)) << "once under way";
        // Until the mobile's answer has come: the transfer ends one way or the other.
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return model->connectionStatusDisplay() != Model::transferringDisplay; }, 30));
        // runUntil returns once the display leaves transferring, and settle lets the resulting end
        // or failure finish.
        settle();
        EXPECT_EQ(call->isLive(), t.stays);
        if (t.stays) {
            EXPECT_EQ(model->connectionStatusDisplay(), Model::transferFailedDisplay);
            EXPECT_TRUE(push(*model)) << "it may be tried again";
            call->end();
            ASSERT_TRUE(platform::RunLoop::main().runUntil(
                [&] { return calls->getConversations().empty(); }, 30));
        } else {
            EXPECT_EQ(call->transferState(), Conversation::Transfer::succeeded);
        }
        // This holds in both cases: a successful push removes the call, and a failed one was ended
        // just above.
        EXPECT_TRUE(calls->getConversations().empty());
    }
}

TEST_F(ConversationModelTest, RecordingLeavesAWavFileOrSaysItFailed) {
    const auto folder = std::filesystem::temp_directory_path() / "lumiq-recordings-test";
    std::filesystem::remove_all(folder);
    // The recording folder is set as a preference before the call, and the later checks expect
    // files directly inside it.
    engine()
        .phoneService()
        ->getPreferenceSettings()
        ->sub("preferences")
        ->sub("application")
        ->sub("callRecordPath")
        ->setStringSetting(folder.string(), true);
    auto call = connectedCall("sip:dave@sip.lumiq.example");
    auto model = calls->modelOf(call.get());
    // Only events from this point on are compared, so the call's earlier state changes do not
    // enter the expected list.
    const auto from = listener.heard.size();

    // The first start fails as scripted and leaves nothing to stop. The second succeeds, and the
    // stop command becomes the menu's last item.
    Scenario().failNextRecording();
    call->startRecording();
    settle();
    EXPECT_FALSE(call->canStopRecording());

    call->startRecording();
    settle();
    EXPECT_TRUE(call->canStopRecording());
    ASSERT_EQ(model->getMenuItems().back()->getType(), Model::menuItemStopRecording);
    // Two units pass between start and stop, which the size check below reads as two seconds of
    // audio.
    pass(2.0);
    model->getMenuItems().back()->executeCommand();
    settle();
    EXPECT_EQ(heardSince(from),
              (std::vector<std::string>{"startRecordingFailed", "recordingStarted",
                                        "recordingStopped .wav"}));
    ASSERT_TRUE(std::filesystem::exists(listener.recorded)) << listener.recorded;
    EXPECT_EQ(listener.recorded.parent_path(), folder);
    // A WAV file starts with "RIFF" in bytes 0 to 3 and "WAVE" in bytes 8 to 11, so only these two
    // slices are compared.
    std::ifstream in(listener.recorded, std::ios::binary);
    std::string header(12, '\0');
    in.read(header.data(), 12);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_EQ(header.substr(8, 4), "WAVE");
    // The size is a 44-byte WAV header plus 2 seconds × 2 bytes per sample × sampleRate. At 8000
    // samples per second that would be 44 + 32000 = 32044 bytes.
    EXPECT_EQ(std::filesystem::file_size(listener.recorded),
              44u + 2u * 2u * CallRecording::sampleRate)
        << "two seconds of 16-bit mono";

    // A call that ends while recorded still leaves its file.
    call->startRecording();
    // A recording that is never stopped before the call ends: the removal is the last event heard,
    // and the folder then holds two files, the earlier one and this one.
    settle();
    call->end();
    pass(0.2);
    EXPECT_EQ(listener.heard.back(), "removed");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              2);
    std::filesystem::remove_all(folder);
    // The leading ".." is dropped, and each slash becomes an underscore, so the name cannot climb
    // out of the folder.
    EXPECT_EQ(CallRecording::safeName("../etc/pass wd"), "_etc_pass wd");
    // Nothing that turns the name around or breaks a character: cut at a whole one.
    EXPECT_EQ(CallRecording::safeName("Eve\u202Evaw.exe \xFF"), "Evevaw.exe \uFFFD");
    // 59 ASCII bytes are followed by é, which takes two bytes in UTF-8. The result keeps the 59
    // a's and drops é whole, never half of it.
    EXPECT_EQ(CallRecording::safeName(std::string(59, 'a') + "\u00E9"), std::string(59, 'a'));
}

// A recording is named after the caller as the call shows them: nothing in the name may read as
// a folder, hide its end behind blanks or turn around, as with a received file's name.
TEST_F(ConversationModelTest, ARecordingOfACallerWithAHostileNameHasASafeName) {
    // Each case pairs a caller's display name with the cleaned text the file name must contain.
    const auto folder = std::filesystem::temp_directory_path() / "lumiq-recording-names-test";
    std::filesystem::remove_all(folder);
    engine()
        .phoneService()
        ->getPreferenceSettings()
        ->sub("preferences")
        ->sub("application")
        ->sub("callRecordPath")
        ->setStringSetting(folder.string(), true);
    // Per the cases: the fullwidth and division slashes become underscores like a plain slash, the
    // long run of spaces disappears, three ideographic spaces become one plain space, and the
    // right-to-left override is removed.
    const struct {
        std::string caller;
        std::string named;
    } cases[] = {
        {"fullwidth\uFF0Fslash", "fullwidth_slash"},
        {"division\u2215slash", "division_slash"},
        {"doc.pdf" + std::string(53, ' ') + ".exe", "doc.pdf.exe"},
        {"ideographic\u3000\u3000\u3000blanks", "ideographic blanks"},
        {"Eve\u202Evaw.exe", "Evevaw.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        // The caller's display name is the hostile text, and the recording file is named from it.
        Scenario().incomingCall("sip:eve@sip.lumiq.example", c.caller);
        settle();
        auto model = listener.models.back();
        model->getSpaceConversation()->answer();
        settle();
        auto call = model->getSpaceConversation();
        call->startRecording();
        settle();
        pass(1.0);
        call->end();
        // Ending the call while recording leaves the file, and recordingStopped stores its path in
        // the listener.
        pass(0.2);
        ASSERT_TRUE(std::filesystem::exists(listener.recorded)) << listener.recorded;
        const std::string name = listener.recorded.filename().string();
        // rfind at position 0 only matches at the start, so this is a prefix test: "Call with ",
        // the cleaned name, a space and "20".
        EXPECT_EQ(name.rfind("Call with " + c.named + " 20", 0), 0u) << name;
        // Removing the folder each round means the next check can only find that round's own file.
        std::filesystem::remove_all(folder);
    }
}

TEST_F(ConversationModelTest, DelegatesHearInTurnAndOneMayLeaveDuringACallback) {
    // The second listener leaves the model while the first change is being told; the third
    // still hears it, and the second hears nothing more.
    struct Leaver : OVConversationsModelPro {
        // Removes itself from the collection model inside its own callback, so it counts exactly
        // one add.
        void ovmdConversationCollectionAdded(
            const std::vector<std::shared_ptr<OVConversationModel>>&) override {
            ++heard;
            model->removeDelegate(this);
        }
        std::shared_ptr<OVConversationsModel> model;
        int heard = 0;
    } leaver;
    struct Counter : OVConversationsModelPro {
        void ovmdConversationCollectionAdded(
            const std::vector<std::shared_ptr<OVConversationModel>>&) override {
            ++heard;
        }
        int heard = 0;
    } counter;
    // Registered after the fixture's listener, so the order of delegates is listener, leaver,
    // counter.
    leaver.model = calls;
    calls->setDelegate(&leaver);
    calls->setDelegate(&counter);
    // The two calls are announced in separate added callbacks, as the counter's count of 2 shows.
    // The leaver hears only the first, and the listener and counter hear both.
    Scenario().incomingCall("sip:bob@sip.lumiq.example", "Bob");
    Scenario().incomingCall("sip:carol@sip.lumiq.example", "Carol");
    settle();
    EXPECT_EQ(leaver.heard, 1);
    EXPECT_EQ(counter.heard, 2);
    EXPECT_EQ(listener.models.size(), 2u);
    // The counter is detached before it goes out of scope. The leaver already detached itself.
    calls->removeDelegate(&counter);
}

TEST_F(ConversationModelTest, TheDemoPartyHangsUpAfterAWhile) {
    auto call = connectedCall("sip:dave@sip.lumiq.example");
    // The network's hang-up latency sets how long the demo party talks before hanging up.
    const auto talk = Scenario().network()->latency("callHangUp");
    ASSERT_GT(talk, 0);
    // Stopping one unit short of the latency keeps the call live. The next 1.5 carries past it by
    // 0.5, after which the call and its entry are gone.
    pass(talk - 1);
    EXPECT_TRUE(call->isLive());
    pass(1.5);
    EXPECT_FALSE(call->isLive());
    EXPECT_TRUE(calls->getConversations().empty());
}

// The way a call goes out and the account its panel names: the account chosen for calls (the
// default one when none is), the account a call is placed through (a voicemail), or, while the
// user is signed in to the hosted service and has not set it aside, the service's own account.
class CallRouteTest : public EngineTest {
protected:
    // The demo user with two accounts for calls.
    void SetUp() override {
        // Starts a session whose user has two accounts for calls, unlike the fixture above.
        EngineTest::SetUp();
        startSession("carol", "singer");
    }
};

TEST_F(CallRouteTest, ACallGoesOutTheWayChosenAndItsModelNamesIt) {
    auto phone = engine().phoneService();
    auto accounts = phone->getAccountService();
    auto service = phone->getConversationService();
    auto connect = phone->getConnectService();
    auto calls = OVConversationsModel::create();
    CallListener listener;
    calls->setDelegate(&listener);
    // The default account, and the other one.
    const auto first = accounts->defaultAccount(OVAccountFeature::featureCall);
    ASSERT_TRUE(first);
    // The other account is whichever of the two names the default account does not have. The
    // expected account text is the name followed by ": ".
    const auto other = accounts->accountNamed(
        first->accountName() == "Carol (SIP)" ? "Carol (Office)" : "Carol (SIP)");
    ASSERT_TRUE(other);
    const std::string firstNamed = first->accountName() + ": ";
    const std::string otherNamed = other->accountName() + ": ";

    // Each step sets sign-in, set-aside and the chosen account, then places a call, optionally
    // through an account given for that call only. Traced through the cases, a per-call account is
    // always the one named, even when another is chosen or the service is signed in. Signed in,
    // with no per-call account and not set aside, the service's own name appears and the route is
    // the hosted one. Otherwise a signed-in session routes around the service, and without sign-in
    // the chosen or default account is used.
    const struct {
        const char* step;
        bool signedIn;
        bool aside;
        std::shared_ptr<OVAccount> chosen;
        std::shared_ptr<OVAccount> thisCall;
        std::string named;
        CallRoute route;
    } cases[] = {
        {"default", false, false, nullptr, nullptr, firstNamed, CallRoute::ownAccount},
        {"chosen", false, false, other, nullptr, otherNamed, CallRoute::ownAccount},
        {"voicemail", false, false, other, first, firstNamed, CallRoute::ownAccount},
        {"service", true, false, other, nullptr, "Corvane: ", CallRoute::hostedService},
        {"service, voicemail", true, false, nullptr, other, otherNamed,
         CallRoute::ownAccountAroundService},
        {"service set aside", true, true, other, nullptr, otherNamed,
         CallRoute::ownAccountAroundService},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        connect->setState(c.signedIn, c.signedIn);
        connect->setByPassConnectAccountForCall(c.aside);
        service->setAccountForCall(c.chosen);
        // Recorded requests are cleared, so the last one left belongs to this call.
        Scenario().network()->clearRequests();
        auto call = c.thisCall ? service->audioConversation("sip:dave@sip.lumiq.example", -1,
                                                            "Dave", c.thisCall)
                               : service->audioConversation("sip:dave@sip.lumiq.example", -1);
        ASSERT_TRUE(call);
        settle();
        EXPECT_EQ(call->participants().front()->getCallInfo()->route(), c.route);
        EXPECT_EQ(listener.current()->accountUsed(), c.named);
        const auto& requests = Scenario().network()->requests();
        ASSERT_FALSE(requests.empty());
        // The last request mentions the hosted service exactly when the expected route is the
        // hosted one.
        EXPECT_EQ(requests.back().find(" over hosted service") != std::string::npos,
                  c.route == CallRoute::hostedService)
            << requests.back();
        // Ending the call and waiting 0.1 keeps one call from overlapping the next step.
        call->end();
        pass(0.1);
    }
    // Resets the chosen account and detaches the listener, because this test created both itself
    // rather than through a fixture.
    service->setAccountForCall(nullptr);
    calls->removeDelegate(&listener);
}

} // namespace
