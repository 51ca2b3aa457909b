/*
 * Drives the phone service's device lists, microphone test and test sound against a scripted sound
 * server installed as the shared platform server, and checks the level formula on its own. Each
 * fixture test puts a ScriptedSoundServer in place before it reads the phone service, points the
 * camera lister at the fixture's own vector and registers a Listener, so device changes and level
 * reports land in fields the tests read. Device lists are read back from the preferences/devices
 * settings block, while the server is made to plug, pull, break or hear devices so the tests can
 * see the engine follow.
 */
#include "engine/EngineTestSupport.h"
#include "engine/AudioDeviceTest.h"
#include "engine/MediaDevices.h"
#include "engine/PhoneService.h"
#include "engine/SettingLists.h"
#include "fixtures/ScriptedSoundServer.h"

#include <cmath>
#include <numbers>

namespace engine_test {
namespace {

using sound_fixture::ScriptedSoundServer;

// Hears the phone service's device and level callbacks.
struct Listener : OVPhoneServicePro {
    // Counts mediaDevicesChanged callbacks; the two vectors keep every reported level in arrival
    // order.
    int devicesChanged = 0;
    std::vector<int> mic, speaker;
    void mediaDevicesChanged() override { ++devicesChanged; }
    void microphoneInputLevelChanged(int level) override { mic.push_back(level); }
    void speakerOutputLevelChanged(int level) override { speaker.push_back(level); }
};

class MediaDevicesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The raw pointer is kept before ownership moves into setShared, so the tests can still
        // script the server the platform now owns.
        auto owned = std::make_unique<ScriptedSoundServer>();
        server = owned.get();
        platform::SoundServer::setShared(std::move(owned));
        phone = engine().phoneService();
        // The lister returns the cameras vector by value on each call, so a test that edits
        // cameras and then makes the server tell sees the new list.
        phone->mediaDevices().setCameraLister([this] { return cameras; });
        phone->setDelegate(&listener);
    }
    void TearDown() override {
        // The delegate is removed while phone is still set; the shared server is cleared only
        // after EngineTest::TearDown, so it stays installed through the engine's own teardown.
        phone->removeDelegate(&listener);
        phone = nullptr;
        EngineTest::TearDown();
        platform::SoundServer::setShared(nullptr);
    }
    std::shared_ptr<SettingBlock> devices(const char* key) {
        // Walks preferences, then devices, then key on every call, so it always reads the block
        // the phone service holds at that moment.
        return phone->getPreferenceSettings()->sub("preferences")->sub("devices")->sub(key);
    }
    std::vector<std::string> list(const char* key) { return stringListSetting(*devices(key)); }

    ScriptedSoundServer* server = nullptr;
    std::shared_ptr<PhoneService> phone;
    std::vector<std::string> cameras{"Integrated Camera"};
    Listener listener;
};

TEST_F(MediaDevicesTest, TheMachinesDevicesFillTheListsAndFollowTheServer) {
    EXPECT_EQ(server->connects, 0) << "nothing is connected before a device is asked for";
    phone->followMediaDevices();
    // Both microphone lists carry the inputs and all three output lists the outputs, in the
    // server's order, and filling them counts as one change.
    const std::vector<std::string> inputs{"Desk Microphone", "USB Headset Microphone"};
    const std::vector<std::string> outputs{"Desk Speakers", "USB Headset"};
    EXPECT_EQ(list("headsetModeLineInList"), inputs);
    EXPECT_EQ(list("speakerModeLineInList"), inputs);
    for (const char* key : {"headsetModeLineOutList", "speakerModeLineOutList",
                            "phoneRingLineOutList"})
        EXPECT_EQ(list(key), outputs) << key;
    EXPECT_EQ(list("cameraList"), cameras);
    EXPECT_EQ(listener.devicesChanged, 1);

    // Listing again with nothing new tells nobody; a device that comes or goes is told.
    phone->followMediaDevices();
    EXPECT_EQ(listener.devicesChanged, 1);
    // The second follow reuses the first connection, so connects stays at 1.
    EXPECT_EQ(server->connects, 1);
    server->plugInput({"mic-3", "Webcam Microphone"});
    EXPECT_EQ(list("headsetModeLineInList").back(), "Webcam Microphone");
    EXPECT_EQ(listener.devicesChanged, 2);
    // mic-1 is the Desk Microphone, so pulling it leaves the headset and webcam microphones; each
    // plug or pull counts one more change.
    server->pullInput("mic-1");
    EXPECT_EQ(list("speakerModeLineInList"),
              (std::vector<std::string>{"USB Headset Microphone", "Webcam Microphone"}));
    EXPECT_EQ(listener.devicesChanged, 3);
    cameras.clear();
    // tell makes the server report a change, which lists the cameras again from the now empty
    // vector.
    server->tell();
    EXPECT_TRUE(list("cameraList").empty());
}

TEST_F(MediaDevicesTest, WithoutASoundServerTheDevicesAreSimulated) {
    // With the server not answering, each list holds just the one simulated device name.
    server->answers = false;
    phone->followMediaDevices();
    EXPECT_EQ(list("headsetModeLineInList"),
              std::vector<std::string>{MediaDevices::simulatedInput});
    EXPECT_EQ(list("phoneRingLineOutList"),
              std::vector<std::string>{MediaDevices::simulatedOutput});

    // The simulated microphone hears a quiet room for a second, then someone speaking.
    phone->enableReportingAudioDeviceLevels(true);
    phone->getDiagnosticService()->startTestMicrophone();
    EXPECT_TRUE(phone->deviceTest().microphoneSimulated());
    // 0.98 s stays inside the quiet second and, at about fifty levels a second, yields some 49
    // levels, each under 16; 0.5 s more reaches the speech, so the peak rises to 16 or above.
    pass(0.98);
    ASSERT_FALSE(listener.mic.empty());
    EXPECT_LT(*std::max_element(listener.mic.begin(), listener.mic.end()), 16);
    EXPECT_GE(listener.mic.size(), 45u) << "about fifty levels a second";
    pass(0.5);
    EXPECT_GE(*std::max_element(listener.mic.begin(), listener.mic.end()), 16);

    phone->getDiagnosticService()->stopTestMicrophone();
    // The count at stop is the baseline that a further second must leave unchanged.
    const auto heard = listener.mic.size();
    pass(1);
    EXPECT_EQ(listener.mic.size(), heard) << "a stopped test measures nothing";
}

TEST_F(MediaDevicesTest, TheTestUsesTheDevicesChosenForTheMode) {
    phone->followMediaDevices();
    // The speaker is off, so headset mode is in force and its choice, the USB Headset Microphone,
    // which the server calls mic-2, is the device opened.
    devices("headsetModeLineInChoice")->setStringSetting("USB Headset Microphone", true);
    devices("speakerModeLineInChoice")->setStringSetting("Desk Microphone", true);
    auto diagnostics = phone->getDiagnosticService();
    diagnostics->startTestMicrophone();
    ASSERT_NE(server->openInput(), nullptr);
    EXPECT_EQ(server->openInput()->device, "mic-2");

    // A new choice, the other mode, or a choice no longer there: the measuring follows.
    devices("headsetModeLineInChoice")->setStringSetting("Desk Microphone", true);
    EXPECT_EQ(server->openInput()->device, "mic-1");
    devices("headsetModeLineInChoice")->setStringSetting("USB Headset Microphone", true);
    // Turning the speaker on switches to the speaker-mode choice, the Desk Microphone (mic-1);
    // turning it off again returns to the headset choice.
    phone->enableSpeaker(true);
    EXPECT_EQ(server->openInput()->device, "mic-1");
    phone->enableSpeaker(false);
    // Pulling the chosen mic-2 falls back to the empty device name; only one stream remains open,
    // so each switch closed the stream before opening the next.
    server->pullInput("mic-2");
    EXPECT_EQ(server->openInput()->device, "") << "the server's default";
    EXPECT_EQ(server->streams().size(), 1u);

    // Levels reach the delegates only while reporting is on.
    server->hear(40);
    EXPECT_TRUE(listener.mic.empty());
    phone->enableReportingAudioDeviceLevels(true);
    server->hear(40);
    EXPECT_EQ(listener.mic, std::vector<int>{40});

    // A device that cannot be opened is simulated instead of leaving the meter dead.
    server->broken.insert("mic-1");
    devices("headsetModeLineInChoice")->setStringSetting("Desk Microphone", true);
    EXPECT_TRUE(phone->deviceTest().microphoneSimulated());
    diagnostics->stopTestMicrophone();
    EXPECT_TRUE(server->streams().empty());
}

TEST_F(MediaDevicesTest, TheTestSoundIsPlayedAtTheSpeakerVolume) {
    phone->followMediaDevices();
    devices("headsetModeLineOutChoice")->setStringSetting("USB Headset", true);
    phone->enableReportingAudioDeviceLevels(true);
    // At volume 100, with the chime near full scale, the levels reach 80 or more; pump(2) yields
    // two levels, one per pumped block.
    phone->setSpeakerVolume(100);
    phone->getDiagnosticService()->playTestSound();
    ASSERT_NE(server->openOutput(), nullptr);
    EXPECT_EQ(server->openOutput()->device, "out-2");
    const auto loud = server->pump(2);
    ASSERT_EQ(listener.speaker.size(), 2u);
    EXPECT_GE(listener.speaker.back(), 80) << "the chime is played near full scale";

    // Half the volume halves what is heard, not the level told (the meter scales by volume).
    phone->setSpeakerVolume(50);
    const auto soft = server->pump(1);
    // Compares the largest sample magnitude of each run: at volume 50 the peak must be half the
    // volume-100 peak, within a tenth of that peak.
    double loudPeak = 0, softPeak = 0;
    for (float s : loud)
        loudPeak = std::max(loudPeak, double(std::abs(s)));
    for (float s : soft)
        softPeak = std::max(softPeak, double(std::abs(s)));
    EXPECT_NEAR(softPeak, loudPeak / 2, loudPeak * 0.1);
    EXPECT_GE(listener.speaker.back(), 80);
    phone->getDiagnosticService()->stopTestSound();
    EXPECT_EQ(server->openOutput(), nullptr);
}

// The ranges fit a level of 100 × (RMS dB + 48) / 48. 960 samples at 48000 Hz are 20 ms, twenty
// whole 1000 Hz cycles. A full-scale sine has RMS 0.707, about −3 dB, so 100 × 45/48 ≈ 93.7;
// amplitude 0.0137 gives RMS 0.0097, about −40.3 dB, so about 16; 0.0035 is near −52 dB, below the
// floor, so 0; constant ±1 is 0 dB, so 100; zeros and an empty buffer give 0.
TEST(SoundLevel, RmsInDecibelsOverFortyEightDecibels) {
    const auto sine = [](double amplitude) {
        std::vector<float> s(960);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = float(amplitude * std::sin(2 * std::numbers::pi * 1000 * double(i) / 48000));
        return s;
    };
    const struct {
        std::vector<float> samples;
        int low, high;
    } cases[] = {
        {std::vector<float>(960, 0.0f), 0, 0},
        {std::vector<float>(960, 1.0f), 100, 100},
        {std::vector<float>(960, -1.0f), 100, 100},
        {sine(1.0), 93, 94},            // -3 dB
        {sine(0.0035), 0, 0},           // below -48 dB: silence to the meter
        {sine(0.0137), 15, 17},         // about -40 dB: just loud enough to pass the test
        {{}, 0, 0},
    };
    for (const auto& c : cases) {
        const int level = platform::soundLevel(c.samples.data(), c.samples.size());
        EXPECT_GE(level, c.low);
        EXPECT_LE(level, c.high);
    }
}

} // namespace
} // namespace engine_test
