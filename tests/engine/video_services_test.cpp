/*
 * Drives the engine's video services through simulated calls and checks them two ways: by the
 * callbacks an EngineRecorder hears, and by what the display layers render over simulated time
 * passed with pass and settle. The fixture signs in, attaches the remote layer at 640 by 480 and
 * empties the camera device list before each test. video() reduces the recorded calls to the video
 * callbacks in order and clears the record, so each check sees only what happened since the last
 * one. Scenario steers the far end: incoming calls, video requests and whether they are accepted.
 */
#include "EngineRecorder.h"
#include "EngineTestSupport.h"
#include "engine/CocoaCAOpenGLLayer.h"
#include "engine/PhoneService.h"
#include "engine/Scenario.h"
#include "engine/TestPatternSource.h"

using namespace engine_test;

namespace {

// Bob has no display name in the outgoing-call test, so the name expected there is this address
// without its "sip:" scheme.
const std::string bob = "sip:bob@sip.lumiq.example";

// Signed in as the demo user with a recorder on every service and a layer for each picture.
class VideoTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        startSession();
        recorder = std::make_unique<EngineRecorder>(engine());
        remote()->setDisplayLayer(remoteLayer, 640, 480);
        local()->setDevicePaths({});
    }
    void TearDown() override {
        // The recorder is released first, while the engine it was made with still stands.
        recorder.reset();
        EngineTest::TearDown();
    }
    static std::shared_ptr<PhoneService> phone() { return engine().phoneService(); }
    static std::shared_ptr<RemoteVideoService> remote() { return phone()->getRemoteVideoService(); }
    static std::shared_ptr<LocalVideoService> local() { return phone()->getLocalVideoService(); }
    static std::shared_ptr<ConversationService> calls() {
        return phone()->getConversationService();
    }
    // The video callbacks heard so far, in order, and forgets them.
    std::string video() {
        // Keeps only entries starting "ovvs" and drops that prefix, so "ovvsSendingMyVideo:NO"
        // becomes "SendingMyVideo:NO". Every recorded call is cleared afterwards, not only the
        // video ones.
        std::string text;
        for (const auto& call : recorder->calls)
            if (call.rfind("ovvs", 0) == 0)
                text += (text.empty() ? "" : " ") + call.substr(4);
        recorder->calls.clear();
        return text;
    }
    // An established audio call to Bob.
    std::shared_ptr<Conversation> audioCall() {
        // After 1.5 simulated seconds the call must be established. The record is cleared so the
        // callbacks from setting it up do not show in the next video().
        auto call = calls()->audioConversation(bob, -1);
        pass(1.5);
        EXPECT_TRUE(call->isEstablished());
        recorder->calls.clear();
        return call;
    }

    std::unique_ptr<EngineRecorder> recorder;
    std::shared_ptr<CocoaCAOpenGLLayer> remoteLayer = CocoaCAOpenGLLayer::layer();
};

TEST_F(VideoTest, AnsweredVideoCallStreamsTheFarEndUntilItEnds) {
    auto call = calls()->videoConversation(bob, -1);
    pass(0.5);
    EXPECT_EQ(video(), "") << "no video before the other side answers";
    pass(1.0);
    ASSERT_TRUE(call->isEstablished());
    EXPECT_EQ(video(), "InitialNegotiationSucceeded RemoteDisplayNameUpdate SendingMyVideo:YES "
                       "WaitingForRemoteVideo RemoteVideoRecieived");
    EXPECT_EQ(remote()->remoteVideoDisplayName(), "bob@sip.lumiq.example")
        << "a party without a name goes by its address";
    EXPECT_TRUE(call->canStopMyVideo());
    EXPECT_FALSE(call->canStartMyVideo());
    EXPECT_FALSE(call->participants().front()->audioOnly());

    // A steady 30 frames a second, each a different picture.
    const auto before = remoteLayer->framesRendered();
    const auto first = remoteLayer->currentFrame();
    pass(1.0);
    EXPECT_NEAR(static_cast<double>(remoteLayer->framesRendered() - before), 30, 1);
    EXPECT_NEAR(remoteLayer->frameRate(), 30, 1);
    EXPECT_EQ(remoteLayer->videoWidth(), 640);
    EXPECT_EQ(remoteLayer->videoHeight(), 480);
    EXPECT_LT(remoteLayer->timeSinceLastRender(), 0.05);
    EXPECT_NE(remoteLayer->currentFrame()->pixels, first->pixels);

    // This side's picture stops and starts again without asking.
    call->stopMyVideo();
    // Checked with no time passed: stopping and starting this side's picture report at once, with
    // no exchange with the far end.
    EXPECT_EQ(video(), "SendingMyVideo:NO");
    EXPECT_TRUE(call->canStartMyVideo());
    call->startMyVideo();
    EXPECT_EQ(video(), "SendingMyVideo:YES");

    // Detached, the pictures go nowhere; the call's end stops the stream.
    remote()->setDisplayLayer(nullptr, 0, 0);
    const auto shown = remoteLayer->framesRendered();
    pass(0.5);
    EXPECT_EQ(remoteLayer->framesRendered(), shown);
    remote()->setDisplayLayer(remoteLayer, 640, 480);
    call->end();
    pass(0.5);
    EXPECT_EQ(video(), "RemoteVideoStopped");
    const auto last = remoteLayer->framesRendered();
    // After 3.5 quiet seconds no frame has come, more than 3 seconds have passed since the last
    // render, and the remote name is cleared.
    pass(3.5);
    EXPECT_EQ(remoteLayer->framesRendered(), last);
    EXPECT_GT(remoteLayer->timeSinceLastRender(), 3.0);
    EXPECT_EQ(remote()->remoteVideoDisplayName(), "");
}

TEST_F(VideoTest, AnsweringAnIncomingVideoCallWithOrWithoutVideo) {
    Scenario().incomingCall(bob, "Bob", true);
    settle();
    auto call = recorder->lastConversation;
    ASSERT_TRUE(call && call->isRinging());
    EXPECT_FALSE(call->canStartMyVideo()) << "not before it is answered";
    call->answer();
    settle();
    EXPECT_EQ(video(), "IncomingVideoCallAccepted RemoteDisplayNameUpdate SendingMyVideo:YES "
                       "WaitingForRemoteVideo");
    // The remote picture arrives only after a further 0.1 seconds, not within the answer's own
    // settle.
    pass(0.1);
    EXPECT_EQ(video(), "RemoteVideoRecieived");
    EXPECT_EQ(remote()->remoteVideoDisplayName(), "Bob");
    call->end();
    pass(0.5);
    EXPECT_EQ(video(), "RemoteVideoStopped");

    Scenario().incomingCall("sip:carol@sip.lumiq.example", "Carol", true);
    settle();
    // An incoming video call answered with audio only produces no video callbacks and has no
    // video.
    recorder->lastConversation->answerWithAudioOnly();
    pass(0.5);
    EXPECT_EQ(video(), "");
    EXPECT_FALSE(recorder->lastConversation->hasVideo());
}

TEST_F(VideoTest, VideoAskedForOnAnAudioCallIsAcceptedOrRefused) {
    auto call = audioCall();
    ASSERT_TRUE(call->canStartMyVideo());
    call->startMyVideo();
    // Once a request is made, another cannot be started until the far end answers.
    EXPECT_FALSE(call->canStartMyVideo()) << "asked once while the answer is awaited";
    pass(1.0);
    EXPECT_EQ(video(), "VideoRequestAcceptebByRemote RemoteDisplayNameUpdate SendingMyVideo:YES "
                       "WaitingForRemoteVideo RemoteVideoRecieived");
    EXPECT_TRUE(call->hasVideo());
    call->end();
    pass(0.5);
    video();

    Scenario().acceptVideoRequests(false);
    call = audioCall();
    call->startMyVideo();
    pass(1.0);
    EXPECT_EQ(video(), "VideoRequestFailed");
    EXPECT_FALSE(call->hasVideo());
    EXPECT_TRUE(call->canStartMyVideo()) << "the user may ask again";
    EXPECT_FALSE(remote()->isReceiving());

    // A held call cannot start video; a call that ends while the answer is awaited hears none.
    call->hold();
    settle();
    EXPECT_FALSE(call->canStartMyVideo());
    call->resume();
    settle();
    Scenario().acceptVideoRequests(true);
    call->startMyVideo();
    call->end();
    pass(1.5);
    EXPECT_EQ(video(), "");
}

TEST_F(VideoTest, TheOtherPartyAddsVideoToTheCallBeingTalkedOn) {
    Scenario().remoteVideoRequest();
    pass(0.1);
    EXPECT_EQ(video(), "") << "no call, nothing to add video to";

    auto call = audioCall();
    // The far end's picture arrives, but this side sends nothing (SendingMyVideo:NO) until the
    // user starts it.
    Scenario().remoteVideoRequest();
    pass(0.1);
    EXPECT_EQ(video(), "VideoRequestedByRemote RemoteDisplayNameUpdate SendingMyVideo:NO "
                       "WaitingForRemoteVideo RemoteVideoRecieived");
    EXPECT_TRUE(call->hasVideo());
    EXPECT_TRUE(call->canStartMyVideo()) << "this side's picture waits for the user";
    EXPECT_GT(remoteLayer->framesRendered(), 0u);
}

// A call with video merged with another, whichever of the two takes the other in, or with its
// own consultation call: the picture goes on, and the window hears that it is now the
// conference's; it stops with the conference.
TEST_F(VideoTest, AVideoCallMergedWithAnotherShowsTheConferencesPicture) {
    const std::string carol = "sip:carol@sip.lumiq.example";
    enum class Road { videoCallMerges, otherCallMerges, consultationMerged };
    for (const Road road : {Road::videoCallMerges, Road::otherCallMerges, Road::consultationMerged}) {
        SCOPED_TRACE(static_cast<int>(road));
        auto withVideo = calls()->videoConversation(bob, -1);
        pass(1.5);
        ASSERT_TRUE(withVideo->isEstablished());
        std::shared_ptr<Conversation> other;
        if (road == Road::consultationMerged) {
            withVideo->createRelatedConversation(carol);
            pass(2);
            other = withVideo->getRelatedConversation();
            ASSERT_TRUE(other && other->canMergeConsultation());
        } else {
            other = calls()->audioConversation(carol, -1);
            pass(1.5);
            ASSERT_TRUE(other->isEstablished());
        }
        // Clears the setup callbacks so that only the merge's callbacks are compared.
        video();
        switch (road) {
        case Road::videoCallMerges: withVideo->merge(); break;
        case Road::otherCallMerges: other->merge(); break;
        case Road::consultationMerged: other->mergeConsultation(); break;
        }
        pass(0.1);
        // The conference is the call that merge was called on for the two direct roads. For a
        // merged consultation, it is the original video call.
        auto conference = road == Road::otherCallMerges ? other : withVideo;
        EXPECT_TRUE(conference->isConference());
        EXPECT_TRUE(conference->hasVideo());
        EXPECT_EQ(video(), "RemoteDisplayNameUpdate");
        const auto shown = remoteLayer->framesRendered();
        pass(0.5);
        EXPECT_GT(remoteLayer->framesRendered(), shown) << "the picture goes on";
        conference->end();
        pass(0.5);
        EXPECT_EQ(video(), "RemoteVideoStopped");
        const auto last = remoteLayer->framesRendered();
        pass(0.5);
        EXPECT_EQ(remoteLayer->framesRendered(), last) << "the picture stopped with the conference";
    }
}

TEST_F(VideoTest, TheCameraWithoutADeviceShowsTheTestPicture) {
    auto layer = CocoaCAOpenGLLayer::layer();
    // Neither path yields a camera, so the test pattern is used. The second start adds no
    // callback: only one StateChangedTo:1 is heard, and state 2, RECEIVING, follows after 0.1
    // seconds.
    local()->setDevicePaths({"/dev/null", tmp / "no-such-camera"});
    local()->setDisplayLayer(layer);
    local()->start();
    local()->start();
    EXPECT_EQ(video(), "StateChangedTo:1");
    EXPECT_EQ(local()->cameraDescription(), "test picture");
    pass(0.1);
    EXPECT_EQ(video(), "StateChangedTo:2");
    EXPECT_EQ(local()->state(), LocalVideoService::RECEIVING);
    pass(1.0);
    EXPECT_NEAR(layer->frameRate(), 30, 1);

    local()->pause(true);
    EXPECT_EQ(local()->state(), LocalVideoService::PAUSED);
    const auto paused = layer->framesRendered();
    pass(0.5);
    EXPECT_EQ(layer->framesRendered(), paused);
    local()->pause(false);
    pass(0.5);
    EXPECT_GT(layer->framesRendered(), paused);

    local()->stop();
    local()->stop();
    // The 3 and the 2 come from the pause and the resume above; the 0 comes from the first stop.
    // The second stop adds nothing.
    EXPECT_EQ(video(), "StateChangedTo:3 StateChangedTo:2 StateChangedTo:0");
    const auto stopped = layer->framesRendered();
    pass(0.5);
    EXPECT_EQ(layer->framesRendered(), stopped);
    EXPECT_FALSE(local()->started());
}

TEST(TestPatternSource, FramesMoveAndCountThemselves) {
    TestPatternSource source(320, 240, 30, TestPatternSource::Style::camera);
    VideoFrame a(320, 240), b(320, 240), again(320, 240);
    // Drawing is determined by the frame number: frame 1 drawn again gives the same pixels.
    source.drawFrame(1, a);
    source.drawFrame(2, b);
    source.drawFrame(1, again);
    EXPECT_NE(a.pixels, b.pixels);
    EXPECT_EQ(a.pixels, again.pixels);
    // The bottom strip holds the frame number in binary, lowest bit first.
    const int markWidth = 320 / 32;
    // A sample from the bottom row (y 239) of each 10-pixel-wide strip, one column in. Frame 1 is
    // binary 1 (bit 0 white, bit 1 not); frame 2 is binary 10 (the reverse).
    const auto mark = [&](const VideoFrame& f, int bit) {
        return f.pixels[static_cast<std::size_t>(239) * 320 + bit * markWidth + 1] == 0xffffffffu;
    };
    EXPECT_TRUE(mark(a, 0));
    EXPECT_FALSE(mark(a, 1));
    EXPECT_FALSE(mark(b, 0));
    EXPECT_TRUE(mark(b, 1));
    // Every pixel is opaque and a frame of another size is made to fit.
    VideoFrame odd(3, 3);
    source.drawFrame(5, odd);
    EXPECT_EQ(odd.width, 320);
    for (auto pixel : odd.pixels)
        ASSERT_EQ(pixel >> 24, 0xffu);
}

} // namespace
