/*
 * Tests the engine's chat sessions: one-to-one chat, SMS text limits, archived transcripts and
 * group rooms. Each test opens a session through the phone service's IM service and attaches a
 * recording window as its delegate. The window turns each callback it gets into a string in
 * `heard`. The test then advances simulated time with pass or settle and compares those strings,
 * the session's state and the requests the simulated network saw. SetUp clears the network's
 * scripted replies, so only a test that sets replies gets answers. Every window is removed as
 * delegate before it goes out of scope.
 */
#include "EngineRecorder.h"
#include "EngineTestSupport.h"
#include "engine/ArchiveService.h"
#include "engine/Scenario.h"
#include "engine/SimulatedNetwork.h"

#include <algorithm>

using namespace engine_test;

namespace {

// Writes down what a chat window would hear.
struct ChatWindow : IMSessionPro {
    std::vector<std::string> heard;
    void imMessageReceivedPlain(const std::string& plain, const std::string& rich, platform::Date,
                                bool firstOne, const std::shared_ptr<ChatParticipant>&) override {
        // One entry per message: for example "message:Sure :-)|Sure :-)|first", with "|first"
        // added only when the engine flags the first message.
        heard.push_back("message:" + plain + "|" + rich + (firstOne ? "|first" : ""));
    }
    void remoteChatStateUpdate(int state) override {
        heard.push_back("typing:" + std::to_string(state));
    }
    void imRemoteNotSupportHTML() override { heard.push_back("plainOnly"); }
    void archiveItemAdded(const std::shared_ptr<ArchiveItem>& item) override {
        heard.push_back("archive:" + item->content());
    }
};

class ChatSessionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        recorder = std::make_unique<EngineRecorder>(engine());
        startSession("alice", "wonderland");
        // With no replies scripted, a sent message gets no answer unless a test sets replies
        // itself.
        network().setMessageReplies({});
    }
    void TearDown() override {
        recorder.reset();
        EngineTest::TearDown();
    }
    std::shared_ptr<PhoneService> phone() const { return engine().phoneService(); }
    SimulatedNetwork& network() const { return *Scenario().network(); }
    // The delegate is set before settle so that events the engine sends as the session opens reach
    // the window, such as the archive announcement checked in the transcript test.
    std::shared_ptr<IMSession> open(const std::string& address, ChatWindow& window) {
        auto session = phone()->getIMService()->newIMSession(address, true, false);
        session->setDelegate(&window);
        settle();
        return session;
    }
    std::unique_ptr<EngineRecorder> recorder;
};

TEST_F(ChatSessionTest, TheDemosPartiesTypeThenAnswerEveryDeliveredMessage) {
    network().setMessageReplies({"Sure :-)", "Bye"});
    ChatWindow window;
    auto session = open("dave@chat.lumiq.example", window);
    session->sendMessage("a<b", "<span>a&lt;b</span>");
    // The rich text is stored exactly as given, with its existing entity left alone rather than
    // escaped again.
    EXPECT_EQ(session->messages().back().html, "<span>a&lt;b</span>");
    pass(0.9);
    // By 0.9 s only the remote typing state has arrived; the scripted reply "Sure :-)" comes once
    // a further 2 s have passed.
    EXPECT_EQ(window.heard, (std::vector<std::string>{"typing:1"}));
    pass(2);
    EXPECT_EQ(window.heard.back(), "message:Sure :-)|Sure :-)|first");

    network().setMessageDelivery(false);
    session->sendMessage("lost", "lost");
    pass(3);
    // Two entries: the typing state and the first reply. The undelivered message adds neither
    // typing nor the second reply.
    EXPECT_EQ(window.heard.size(), 2u) << "nobody answers a message that did not arrive";
    // The session holds the window by raw pointer, so it must be detached before the local window
    // is destroyed.
    session->removeDelegate(&window);
}

TEST_F(ChatSessionTest, RichAndPlainMessagesTypingAndPlainTextPeersReachTheWindow) {
    ChatWindow window;
    auto session = open("dave@chat.lumiq.example", window);
    Scenario scenario;
    scenario.remoteTyping("dave@chat.lumiq.example", 1);
    scenario.incomingRichMessage("dave@chat.lumiq.example", "bold", "<b>bold</b>");
    scenario.incomingMessage("dave@chat.lumiq.example", "1 < 2 & \"3\"\nfour");
    scenario.remotePlainTextOnly("dave@chat.lumiq.example");
    settle();
    // A plain incoming message gets a rich form built by escaping &, < and the double quote and
    // turning the newline into <br/>. Only the first message carries "|first".
    EXPECT_EQ(window.heard, (std::vector<std::string>{
                                "typing:1", "message:bold|<b>bold</b>|first",
                                "message:1 < 2 & \"3\"\nfour|1 &lt; 2 &amp; &quot;3&quot;<br/>four",
                                "plainOnly"}));
    session->removeDelegate(&window);
}

TEST_F(ChatSessionTest, TypingStatesAndTheTextMessageCounter) {
    ChatWindow window;
    auto chat = open("dave@chat.lumiq.example", window);
    ASSERT_TRUE(chat->chatState());
    chat->chatState()->composing();
    chat->chatState()->composing();
    chat->chatState()->paused();
    EXPECT_EQ(chat->chatState()->told(), (std::vector<ChatState::State>{ChatState::State::composing,
                                                                        ChatState::State::paused}));
    // A chat session reports -1 here, where the SMS session below reports a count.
    EXPECT_EQ(chat->textLeft(""), -1);

    auto sms = phone()->getIMService()->newIMSession("+15550100", false, true);
    ASSERT_TRUE(sms);
    EXPECT_FALSE(sms->chatState());
    EXPECT_EQ(sms->textLeft(""), 160);
    // The text is 6 bytes but 5 characters, so 160 - 5 = 155.
    EXPECT_EQ(sms->textLeft("h\xC3\xA9llo"), 155) << "characters, not bytes";
    // Two hundred characters exceed the 160 allowed, and the result stops at 0 rather than going
    // negative.
    EXPECT_EQ(sms->textLeft(std::string(200, 'x')), 0);
    settle();
    chat->removeDelegate(&window);
}

TEST_F(ChatSessionTest, ASavedTranscriptIsKeptPerUserAndPartyAndAnnouncedToTheNextChat) {
    ChatWindow first;
    auto session = open("Dave@chat.lumiq.example", first);
    EXPECT_TRUE(first.heard.empty()) << "nothing archived yet";
    session->save("<font>one</font>");
    // An empty save adds no item: the archive holds one entry below, not two.
    session->save("");
    session->removeDelegate(&first);
    session->end();
    settle();

    auto archive = phone()->getArchiveService();
    // The session was opened as "Dave@…", yet its item is found under the lower-cased address with
    // an "xmpp:" scheme.
    ASSERT_EQ(archive->itemsFor("xmpp:dave@chat.lumiq.example").size(), 1u);
    EXPECT_TRUE(archive->itemsFor("erin@chat.lumiq.example").empty());

    ChatWindow second;
    auto again = open("dave@chat.lumiq.example", second);
    // The next chat with the same party is told of the saved item as soon as it opens.
    EXPECT_EQ(second.heard, (std::vector<std::string>{"archive:<font>one</font>"}));
    again->removeDelegate(&second);

    // The store is the engine's database: another user does not see it.
    EXPECT_TRUE(archive->isOpen());
    // Reopens the same store file under another user, bob. The nullopt branch applies only if the
    // archive was not open.
    archive->open(archive->isOpen() ? std::optional<std::filesystem::path>(engine().store().file())
                                    : std::nullopt,
                  "bob");
    EXPECT_TRUE(archive->itemsFor("dave@chat.lumiq.example").empty());
}

// Writes down what a group chat's window would hear of its room.
struct RoomWindow : IMSessionPro {
    std::vector<std::string> heard;
    void imMessageReceivedPlain(const std::string& plain, const std::string&, platform::Date, bool,
                                const std::shared_ptr<ChatParticipant>& from) override {
        // A message with no sender gives an empty address, as in "said::text".
        heard.push_back("said:" + (from ? from->address() : std::string()) + ":" + plain);
    }
    void chatParticipantAdded(const std::shared_ptr<ChatParticipant>& who) override {
        heard.push_back("joined:" + who->address());
    }
    void chatParticipantRemoved(const std::shared_ptr<ChatParticipant>& who) override {
        heard.push_back("left:" + who->address());
    }
    void chatStatusUpdate(int code, const std::string& info, const std::string&) override {
        // The ready status is left out, so `heard` holds only other codes, such as the refusal
        // "status:14:Dave Dunn".
        if (code != IMSession::statusReady)
            heard.push_back("status:" + std::to_string(code) + ":" + info);
    }
    bool heardThat(const std::string& entry) const {
        return std::find(heard.begin(), heard.end(), entry) != heard.end();
    }
};

// Skips the user's own row, so only the other members' addresses are compared.
std::vector<std::string> addressesIn(const IMSession& session) {
    std::vector<std::string> out;
    for (const auto& p : session.chatParticipants())
        if (!p->isSelf())
            out.push_back(p->address());
    return out;
}

constexpr const char* kRoomDave = "dave@chat.lumiq.example";
constexpr const char* kRoomErin = "erin@chat.lumiq.example";

// The demo's rooms: Dave and Erin come in a moment apart (1.5 s), then each says something,
// then Erin leaves.
TEST_F(ChatSessionTest, AMemberRemovedFromARoomTheUserMadeLeavesItAndDoesNoMoreThere) {
    auto im = phone()->getIMService();
    auto session = im->newGroupChatSession({"carol@chat.lumiq.example"}, "Join us");
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->host()) << "the user made the room";
    EXPECT_FALSE(session->isPersistent());
    RoomWindow window;
    session->setDelegate(&window);
    pass(3.2);
    // After 3.2 s Dave and Erin have both joined, giving the order Dave, carol, Erin.
    ASSERT_EQ(addressesIn(*session),
              (std::vector<std::string>{kRoomDave, "carol@chat.lumiq.example", kRoomErin}));

    // Erin, removed before she speaks, leaves; Dave still talks, and Erin says nothing.
    network().clearRequests();
    // Removal waits for the room: after settle all three remain, and after 0.5 s more Erin is
    // gone. A single removeFromRoom request is sent.
    session->removeChatParticipant(session->participantWithAddress(kRoomErin));
    settle();
    EXPECT_EQ(addressesIn(*session).size(), 3u) << "gone when the room says so";
    pass(0.5);
    EXPECT_EQ(addressesIn(*session), (std::vector<std::string>{kRoomDave, "carol@chat.lumiq.example"}));
    EXPECT_EQ(network().requests(),
              std::vector<std::string>{"removeFromRoom " + session->groupChatId() + " " + kRoomErin});
    pass(6);
    EXPECT_TRUE(window.heardThat("said:dave@chat.lumiq.example:Hello everyone!"));
    EXPECT_EQ(std::count_if(window.heard.begin(), window.heard.end(),
                            [](const std::string& e) { return e.rfind("said:erin", 0) == 0; }),
              0);
    EXPECT_EQ(std::count(window.heard.begin(), window.heard.end(), "left:" + std::string(kRoomErin)),
              1);
    // Erin's removal is allowed here, so no refusal status for her is heard.
    EXPECT_FALSE(window.heardThat("status:14:Erin Evans"));

    // The user's own row, and someone already gone, are no request.
    network().clearRequests();
    // front() is taken as the user's own row; neither this call nor the next sends a request.
    session->removeChatParticipant(session->chatParticipants().front());
    // A new participant object for Erin, who has already left the room.
    session->removeChatParticipant(std::make_shared<ChatParticipant>(kRoomErin, "Erin Evans", false));
    pass(0.5);
    EXPECT_TRUE(network().requests().empty());
    session->removeDelegate(&window);
}

// Where removing is not the user's to do, the room keeps the member and says so.
TEST_F(ChatSessionTest, ARoomTheServerKeepsOrTheUserWasInvitedToRefusesToRemove) {
    auto im = phone()->getIMService();
    struct Case {
        const char* room;
        bool kept;
    } cases[] = {{"lobby@rooms.chat.lumiq.example", true},
                 {"Support@rooms.chat.lumiq.example", true},
                 {"attic@conference.chat.lumiq.example", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        auto session = im->openGroupSession(c.room);
        ASSERT_TRUE(session);
        EXPECT_FALSE(session->host()) << "joined, not made";
        EXPECT_EQ(session->isPersistent(), c.kept);
        RoomWindow window;
        session->setDelegate(&window);
        // 1.6 s is enough for Dave to have joined each room.
        pass(1.6);
        ASSERT_TRUE(session->participantWithAddress(kRoomDave));
        network().clearRequests();
        session->removeChatParticipant(session->participantWithAddress(kRoomDave));
        pass(0.5);
        EXPECT_TRUE(session->participantWithAddress(kRoomDave));
        // The refusal comes back as status 14 with Dave's display name. No "left" entry follows
        // and the network is never asked.
        EXPECT_TRUE(window.heardThat("status:14:Dave Dunn"));
        EXPECT_FALSE(window.heardThat("left:dave@chat.lumiq.example"));
        EXPECT_TRUE(network().requests().empty()) << "refused before asking the room";
        session->removeDelegate(&window);
        // Each room is ended and settled before the next case opens its own room.
        session->end();
        settle();
    }
    // The server lists the room under that name: kept whatever the case of its address.
    EXPECT_TRUE(network().keepsRoom("LOBBY@rooms.chat.lumiq.example"));
    // The same local part under another domain is not a kept room.
    EXPECT_FALSE(network().keepsRoom("lobby@conference.chat.lumiq.example"));
}

} // namespace
