/*
 * Tests how the user's call preferences change what the engine does with incoming calls, messages,
 * requests, tones and background music. Each test sets values in the phone's preference tree
 * through the fixture, then drives events with Scenario. It lets the run loop settle or time pass,
 * and checks calls, call history, toasts, tone records and delegate counters. A scripted sound
 * server is installed as the shared server before the session starts, so ring streams can be
 * inspected. ScriptedPlayers stands in for the desktop's media players so pause and resume
 * requests can be counted.
 */
#include "EngineTestSupport.h"
#include "engine/CallHistoryService.h"
#include "engine/AccountService.h"
#include "engine/FileTransferService.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/OVPrivacyService.h"
#include "engine/PhoneService.h"
#include "engine/PresenceService.h"
#include "engine/Scenario.h"
#include "engine/SettingLists.h"
#include "engine/ToastService.h"
#include "engine/TonePlayer.h"
#include "fixtures/ScriptedSoundServer.h"
#include "platform/foundation/MediaPlayers.h"

#include <utility>

using namespace engine_test;

namespace {

using sound_fixture::ScriptedSoundServer;

// What the user's call preferences do to the calls and messages that come in: who is turned
// away, where and how loud a call rings, and a call answered by itself.
class CallPreferencesTest : public EngineTest {
protected:
    // The scripted server must be shared before startSession so the session's tone player opens
    // its streams on it. Ownership passes to SoundServer and the fixture keeps only a raw pointer.
    // Played tones are cleared so each test starts with none recorded from startup.
    void SetUp() override {
        EngineTest::SetUp();
        auto owned = std::make_unique<ScriptedSoundServer>();
        server = owned.get();
        platform::SoundServer::setShared(std::move(owned));
        startSession();
        phone = engine().phoneService();
        phone->getTonePlayer()->clearPlayedTones();
    }
    // The phone is released before the base teardown, and the shared server is dropped last. After
    // that the raw server pointer must not be used.
    void TearDown() override {
        phone = nullptr;
        EngineTest::TearDown();
        platform::SoundServer::setShared(nullptr);
    }
    // Walks preferences/group/key under the phone's preference settings, e.g.
    // preferences/privacy/blockNonContacts.
    std::shared_ptr<SettingBlock> preference(const char* group, const char* key) {
        return phone->getPreferenceSettings()->sub("preferences")->sub(group)->sub(key);
    }
    std::vector<std::shared_ptr<Conversation>> calls() {
        return phone->getConversationService()->getAllConversations();
    }
    // Treats the front of the history list as the latest entry, and gives nullptr when there is no
    // history at all.
    std::shared_ptr<OVModelCallHistoryItem> lastHistoryItem() {
        auto items = phone->getCallHistoryService()->historyItems();
        return items.empty() ? nullptr : items.front();
    }

    ScriptedSoundServer* server = nullptr;
    std::shared_ptr<PhoneService> phone;
};

TEST_F(CallPreferencesTest, BlockedPartiesNeitherRingNorWrite) {
    // What reaches the interface of a party's requests: presence requests and chat-room
    // invitations through the delegates, file offers as requests of the service.
    struct Requests : OVPresenceServicePro, OVIMServicePro {
        // Counters bumped by the delegate callbacks; the test compares them before and after each
        // case, never as absolute values.
        int presence = 0;
        int invitations = 0;
        void presenceRequest(const std::shared_ptr<PresenceRequest>&) override { ++presence; }
        void newChatInvitation(const std::shared_ptr<ChatInvitation>&) override { ++invitations; }
    } requests;
    phone->getPresenceService()->setDelegate(&requests);
    phone->getIMService()->setDelegate(&requests);
    auto privacy = phone->getPrivacyService();
    // Erin is blocked by name, the spam domain as a whole, and the partner domain is whitelisted
    // so it passes even when non-contacts are blocked.
    privacy->blockAddresses({"sip:erin@sip.lumiq.example"}, OVAccount::SIPprotocol);
    privacy->blockDomains({"spam.example"});
    privacy->whitelistDomains({"partner.example"});
    const struct {
        const char* address;
        bool blockNonContacts;
        bool turnedAway;
        // Asking to become a contact is refused only to those blocked by name or domain.
        bool requestDropped;
    } cases[] = {
        {"sip:erin@sip.lumiq.example", false, true, true},
        {"sip:offers@SPAM.example", false, true, true},
        {"sip:stranger@sip.lumiq.example", false, false, false},
        {"sip:stranger@sip.lumiq.example", true, true, false},
        {"sip:frank@sip.lumiq.example", true, false, false},
        {"sip:pat@partner.example", true, false, false},
    };
    // State carries over between cases (toasts, history, sessions), so every check below compares
    // against a count taken just before the case. The uppercase SPAM.example case expects the
    // domain block to match regardless of letter case.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) +
                     (c.blockNonContacts ? " (non-contacts blocked)" : ""));
        ASSERT_TRUE(
            preference("privacy", "blockNonContacts")->setBoolSetting(c.blockNonContacts, true));
        const auto toastsBefore = phone->getToastService()->toasts().size();
        const int missedBefore = phone->getCallHistoryService()->unreviewedMissedCalls();
        // Reports 0 when no session is found for the address, so a party never heard from counts
        // as having no messages.
        const auto messagesFrom = [&] {
            auto session = phone->getIMService()->findSession(c.address, false);
            return session ? session->messages().size() : 0u;
        };
        const auto messagesBefore = messagesFrom();

        Scenario().incomingCall(c.address, "Caller");
        settle();
        EXPECT_EQ(calls().empty(), c.turnedAway);
        // A call that gets through raises a toast; a turned-away call leaves the toast count
        // unchanged.
        EXPECT_EQ(phone->getToastService()->toasts().size() == toastsBefore, c.turnedAway);
        auto item = lastHistoryItem();
        if (c.turnedAway) {
            ASSERT_TRUE(item);
            EXPECT_EQ(item->address(), c.address);
            // Turned-away calls must not raise the unreviewed missed-call count, only add a
            // declined history entry.
            EXPECT_TRUE(item->isDeclined()) << "kept as a call turned away, not a missed one";
            EXPECT_EQ(phone->getCallHistoryService()->unreviewedMissedCalls(), missedBefore);
        }
        // Ending all calls and passing a second keeps a live call from leaking into the message
        // part or the next case.
        phone->getConversationService()->endAll();
        pass(1);

        Scenario().incomingMessage(c.address, "hello");
        settle();
        EXPECT_EQ(messagesFrom() == messagesBefore, c.turnedAway);

        // The chat side names the party without a scheme, on one of its instances.
        const std::string chatAddress = std::string(c.address).substr(4) + "/laptop";
        const int presenceBefore = requests.presence, invitationsBefore = requests.invitations;
        const auto offersBefore = phone->getFileTransferService()->requests().size();
        Scenario().presenceRequest(chatAddress, "Caller", "Add me?");
        Scenario().chatInvitation("room@conference.lumiq.example", chatAddress, "Caller");
        Scenario().fileTransferOffered(c.address, "Caller", {"notes.txt"});
        settle();
        // Presence requests follow requestDropped while invitations and file offers follow
        // turnedAway, so a stranger with non-contacts blocked loses invitations and offers yet can
        // still ask to become a contact.
        EXPECT_EQ(requests.presence == presenceBefore, c.requestDropped);
        EXPECT_EQ(requests.invitations == invitationsBefore, c.turnedAway);
        EXPECT_EQ(phone->getFileTransferService()->requests().size() == offersBefore, c.turnedAway);
    }
    // The delegates point at a stack object, so they are removed before it goes out of scope.
    phone->getPresenceService()->removeDelegate(&requests);
    phone->getIMService()->removeDelegate(&requests);
}

// A blocked number turns its caller away whatever form either is written in: compared by the
// number they dial, in the calling account's dial plan (national and international forms, URI
// parameters dropped). An extension still belongs to the calling account's server. A
// contact's block state (its "Blocked" badge) compares the same way.
TEST_F(CallPreferencesTest, ABlockedNumberIsComparedByTheNumberItDials) {
    const auto account = phone->getAccountService()->defaultAccount(OVAccountFeature::featureCall);
    ASSERT_NE(account, nullptr);
    // The dial-plan string under the account's SIP settings, rewritten per case before blocking.
    const auto dialPlan = account->getSettings()->sub("sipAccount")->sub("account")->sub("dialPlan");
    auto privacy = phone->getPrivacyService();
    auto contacts = phone->getContactManager();
    const struct {
        const char* plan;
        const char* blocked; // as kept: typed in the preferences, a contact's number, older
        const char* caller;
        bool turnedAway;
    } cases[] = {
        // Typed "555 010 0142" in the preferences keeps it at the account's server.
        {"", "sip:5550100142@sip.lumiq.example", "sip:+15550100142@sip.lumiq.example", true},
        {"", "sip:5550100142@sip.lumiq.example", "sip:+15550100142@sip.lumiq.example;user=phone",
         true},
        {"", "555 010 0142", "sip:15550100142@gateway.example;user=phone", true},
        {"", "+1 (555) 010-0142", "tel:555-010-0142", true},
        {"", "5550100142", "sip:01115550100142@sip.lumiq.example", true},
        {"+1", "1-555-010-0142", "SIP:+15550100142@Sip.Lumiq.Example", true},
        {"", "555 010 0142", "sip:+15550100143@sip.lumiq.example", false},
        {"", "555 010 0142", "sip:+445550100142@sip.lumiq.example", false},
        // Another country's plan: its own trunk "0" and international "00".
        {"+44", "020 7946 0018", "sip:+442079460018@sip.lumiq.example;user=phone", true},
        {"44", "020 7946 0018", "sip:00442079460018@gateway.example", true},
        {"+44", "020 7946 0018", "sip:+12079460018@sip.lumiq.example", false},
        // An extension is one at the calling account's server.
        {"", "1234", "sip:1234@sip.lumiq.example;user=phone", true},
        {"", "1234", "sip:1234@elsewhere.example", false},
    };
    // Example: plan "+44" with "020 7946 0018" blocked matches "+442079460018" once the trunk "0"
    // goes, but not "+12079460018", whose country code differs.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.blocked) + " / " + c.caller + " / plan " + c.plan);
        ASSERT_TRUE(dialPlan->setStringSetting(c.plan, true));
        privacy->blockAddresses({c.blocked}, OVAccount::SIPprotocol);
        // A contact whose mobile is the caller's form; importRecords must report exactly one
        // record imported.
        ContactRecord record;
        record.displayName = "Caller Contact";
        record.fields = {{"mobile", c.caller}};
        ASSERT_EQ(std::get<int>(contacts->importRecords({record}, false, true)), 1);
        // The contact is found again by its display name; the previous case deleted its own, so
        // only this one matches.
        std::shared_ptr<OVEntity> contact;
        for (const auto& each : contacts->allContacts())
            if (each->displayName() == "Caller Contact")
                contact = each;
        ASSERT_NE(contact, nullptr);
        const auto state = contact->getFieldByName(OVField::fieldBlockState);
        // A contact with no block-state field counts as not blocked.
        EXPECT_EQ(state ? state->valueStr() : std::string(OVField::stateNotBlocked),
                  c.turnedAway ? OVField::stateBlocked : OVField::stateNotBlocked)
            << "the contact's badge";

        Scenario().incomingCall(c.caller, "Caller");
        settle();
        EXPECT_EQ(calls().empty(), c.turnedAway);
        phone->getConversationService()->endAll();
        pass(1);

        // Unblocked by the caller's form, every form kept for the number goes.
        if (c.turnedAway) {
            // Unblocking by the caller's form must empty the blocked list even when the stored
            // form differs, e.g. "555 010 0142" against a full SIP URI.
            privacy->unblockAddresses({c.caller}, OVAccount::SIPprotocol);
            EXPECT_TRUE(privacy->blockedAddresses().empty());
        }
        // Clears any blocks left by cases that were not turned away, so the next case starts with
        // an empty list.
        privacy->unblockAddresses(privacy->blockedAddresses(), OVAccount::SIPprotocol);
        ASSERT_EQ(contacts->deleteContacts({contact}), std::nullopt);
    }
}

TEST_F(CallPreferencesTest, ACallRingsOnTheChosenDeviceAtTheChosenVolume) {
    // The call's own sound goes to Desk Speakers in both speaker and headset mode, which is where
    // a ring with no ringer of its own is expected.
    phone->followMediaDevices();
    preference("devices", "speakerModeLineOutChoice")->setStringSetting("Desk Speakers", true);
    preference("devices", "headsetModeLineOutChoice")->setStringSetting("Desk Speakers", true);
    const struct {
        const char* ringOn;
        long long volume;
        const char* device;
    } cases[] = {
        {"USB Headset", 40, "out-2"},
        {"Desk Speakers", 100, "out-1"},
        // Without a ringer of its own, the call rings where its sound goes.
        {"None", 65, "out-1"},
        {"", 30, "out-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ringOn);
        // In the scripted server's terms, USB Headset is expected as out-2 and Desk Speakers as
        // out-1.
        preference("devices", "phoneRingLineOutChoice")->setStringSetting(c.ringOn, true);
        preference("devices", "ringVolume")->setLongSetting(c.volume, true);
        ASSERT_TRUE(phone->getTonePlayer()->playAlertTone(TonePlayer::incomingCallType));
        auto* stream = server->openOutput();
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->device, c.device);
        // Ring volume is a percentage turned into gain, e.g. 40 gives 0.4 and 100 gives 1.0.
        EXPECT_FLOAT_EQ(stream->gain, float(c.volume) / 100.0f);
        EXPECT_EQ(stream->name, "Ringtone");
        // What is played is the ring itself, not silence.
        int loudest = 0;
        // Fifty pumped blocks keep the loudest level, so a silent lead-in does not fail the check.
        for (int block = 0; block < 50; ++block) {
            const std::vector<float> samples = server->pump();
            loudest = std::max(loudest, platform::soundLevel(samples.data(), samples.size()));
        }
        EXPECT_GT(loudest, 0);
        phone->getTonePlayer()->stopRinging();
        // Stopping the ring must close the stream on the server.
        EXPECT_EQ(server->openOutput(), nullptr);
    }
    // Other sounds are no ring: they keep to the desktop's output.
    phone->getTonePlayer()->playAlertTone(TonePlayer::newIMType);
    EXPECT_EQ(server->openOutput(), nullptr);
}

TEST_F(CallPreferencesTest, AutoAnswerTakesTheCallAfterTheDelayWithTheChosenMedia) {
    auto service = phone->getConversationService();
    service->setAutoAnswer(true);
    preference("alerts", "enableSounds")->setBoolSetting(true, true);
    preference("alerts", "disableAutoAnswerSound")->setBoolSetting(false, true);
    // Video is kept only when both the call offers it and answering with video is chosen, as in
    // the last case.
    const struct {
        long long wait;
        bool video;
        bool withVideo;
        bool keepsVideo;
    } cases[] = {
        {3, false, false, false},
        {0, false, true, false},
        {5, true, false, false},
        {3, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("after " + std::to_string(c.wait) + " s" + (c.video ? ", video call" : "") +
                     (c.withVideo ? ", answer with video" : ""));
        preference("callAutomation", "autoAnswerWaitTime")->setLongSetting(c.wait, true);
        preference("callAutomation", "autoAnswerWithVideo")->setBoolSetting(c.withVideo, true);
        phone->getTonePlayer()->clearPlayedTones();
        Scenario().incomingCall("sip:dave@sip.lumiq.example", "Dave", c.video);
        settle();
        ASSERT_EQ(calls().size(), 1u);
        auto call = calls().front();
        if (c.wait > 0) {
            // Example: wait 3 checks at 2.5 s that the call still rings, then the extra second
            // below reaches 3.5 s, when it must be connected. A wait of 0 skips the ringing check.
            pass(double(c.wait) - 0.5);
            EXPECT_TRUE(call->isRinging()) << "not before the delay";
        }
        pass(1);
        EXPECT_TRUE(call->wasConnected());
        EXPECT_EQ(call->isVideo(), c.keepsVideo);
        const auto& played = phone->getTonePlayer()->playedTones();
        // With sounds on and the auto-answer sound not disabled, the auto-answer tone must be
        // among those played.
        EXPECT_NE(std::find(played.begin(), played.end(), TonePlayer::autoAnswerType),
                  played.end());
        service->endAll();
        pass(1);
    }

    // Turned off while the call rings, nothing answers it.
    preference("callAutomation", "autoAnswerWaitTime")->setLongSetting(3, true);
    Scenario().incomingCall("sip:dave@sip.lumiq.example", "Dave");
    settle();
    service->setAutoAnswer(false);
    // Four seconds is past the three-second delay, so a connection here would mean the switch-off
    // came too late.
    pass(4);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_FALSE(calls().front()->wasConnected());
}

} // namespace

namespace {

TEST_F(CallPreferencesTest, KeysPressedInACallAreHeardOnlyWithPlayback) {
    auto call =
        phone->getConversationService()->audioConversation("sip:dave@sip.lumiq.example", -1);
    // An outgoing call is given 1.5 s to connect before any keys are sent.
    pass(1.5);
    ASSERT_TRUE(call && call->wasConnected());
    auto tones = phone->getTonePlayer();
    // Each case gives the playback preference, the keys sent, and the keys expected to be heard
    // locally.
    for (const auto& [playback, keys, heard] :
         {std::tuple{true, "12#", "12#"}, std::tuple{false, "*0", ""}}) {
        SCOPED_TRACE(playback ? "with playback" : "without playback");
        preference("dtmfPlayback", "playbackToUser")->setBoolSetting(playback, true);
        const std::string before = tones->playedKeyTones();
        const std::string sentBefore = call->tonesSent();
        for (const char* key = keys; *key; ++key)
            call->sendTone(*key);
        EXPECT_EQ(call->tonesSent(), sentBefore + keys) << "the call gets them either way";
        EXPECT_EQ(tones->playedKeyTones(), before + heard);
    }
    // Each key sounds its own pair of frequencies; a character that is no key sounds nothing.
    EXPECT_EQ(TonePlayer::keyTone('5').frames(), 48000u * 3 / 20);
    EXPECT_NE(TonePlayer::keyTone('5').samples, TonePlayer::keyTone('6').samples);
    EXPECT_TRUE(TonePlayer::keyTone('x').samples.empty());
}

} // namespace

namespace {

// The desktop's players as a test sees them: what plays, and what was asked of them.
class ScriptedPlayers : public platform::MediaPlayers {
public:
    // One player is playing at the start, so the first pause has something to hand back.
    std::vector<std::string> playing{"org.mpris.MediaPlayer2.radio"};
    int pauses = 0;
    std::vector<std::vector<std::string>> resumed;

    // The reply arrives 0.1 s later on the main run loop. std::exchange hands over the playing
    // list and leaves it empty, as a paused desktop would.
    void pausePlaying(Paused paused) override {
        ++pauses;
        // The answer comes later, on the main loop, as from the bus.
        platform::RunLoop::main().performAfterDelay(
            0.1, [this, paused] { paused(std::exchange(playing, {})); });
    }
    // Records each resume request and puts those players back into the playing list.
    void resume(const std::vector<std::string>& players) override {
        resumed.push_back(players);
        playing.insert(playing.end(), players.begin(), players.end());
    }
};

TEST_F(CallPreferencesTest, MusicPausesForTheCallsAndPlaysAfterThem) {
    auto owned = std::make_unique<ScriptedPlayers>();
    ScriptedPlayers& players = *owned;
    // Ownership passes to MediaPlayers; the test keeps a reference and clears the shared players
    // at the end.
    platform::MediaPlayers::setShared(std::move(owned));
    auto service = phone->getConversationService();
    const std::string radio = "org.mpris.MediaPlayer2.radio";

    // Off (as shipped): the players are left alone.
    preference("application", "pauseBackgroundMusic")->setBoolSetting(false, true);
    // With the preference off, a full call must not ask the players to pause.
    service->audioConversation("sip:dave@sip.lumiq.example", -1);
    pass(1.5);
    service->endAll();
    pass(1);
    EXPECT_EQ(players.pauses, 0);

    preference("application", "pauseBackgroundMusic")->setBoolSetting(true, true);
    service->audioConversation("sip:dave@sip.lumiq.example", -1);
    pass(1.5);
    Scenario().incomingCall("sip:frank@sip.lumiq.example", "Frank");
    // Half a second is past the 0.1 s reply delay, so the paused list has arrived by the checks
    // below.
    pass(0.5);
    EXPECT_EQ(players.pauses, 1) << "once for calls that overlap";
    EXPECT_TRUE(players.playing.empty());
    service->endAll();
    pass(1);
    // Resume gets exactly the list that the pause returned, once, after the last overlapping call
    // ends.
    EXPECT_EQ(players.resumed, std::vector<std::vector<std::string>>{{radio}});
    EXPECT_EQ(players.playing, std::vector<std::string>{radio});

    // A call over before the players answered: they play on at once.
    Scenario().incomingCall("sip:frank@sip.lumiq.example", "Frank");
    settle();
    service->endAll();
    pass(1);
    EXPECT_EQ(players.pauses, 2);
    // The radio must be in the playing list exactly once after the early end, with a second pause
    // counted.
    EXPECT_EQ(players.playing, std::vector<std::string>{radio});
    platform::MediaPlayers::setShared(nullptr);
}

} // namespace
