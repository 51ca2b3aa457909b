/*
 * Tests the device list and the device test against a real sound server: a private PulseAudio
 * daemon started by the fixture, whose virtual microphone hears what is played to its virtual
 * speaker. Each case is skipped when that daemon cannot run. Otherwise the shared sound server
 * slot gets the desktop sound server, which the cases use both directly and through the
 * troubleshooting pane. These cases wait in real time, with limits of a few seconds, because
 * levels and device changes arrive from the daemon.
 */
#include "app/base/Indicators.h"
#include "app/core/SignInTestSupport.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "app/troubleshooting/TrsDeviceController.h"
#include "engine/SettingLists.h"
#include "fixtures/PulseNullSink.h"
#include "platform/kit/TextField.h"
#include "platform/system/SoundServerPulse.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace app_test {
namespace {

using sound_fixture::PulseNullSink;

using sound_fixture::waitInRealTime;

// Keeps only the descriptions, in the server's order, since the expected names are descriptions.
std::vector<std::string> descriptions(const std::vector<platform::SoundDevice>& devices) {
    std::vector<std::string> names;
    for (const auto& d : devices)
        names.push_back(d.description);
    return names;
}

// The device test against a real sound server: a PulseAudio daemon of the test's own whose
// virtual microphone hears what is played to its virtual speaker.
class RealSoundServerTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        // The daemon's files are kept under the test's temporary directory.
        sink = std::make_unique<PulseNullSink>(tmp / "pulse");
        if (!sink->running())
            GTEST_SKIP() << "no real sound server for this test: " << sink->whyNot();
        platform::SoundServer::setShared(platform::makeDesktopSoundServer());
    }
    void TearDown() override {
        TroubleshootingWindowController::releaseSharedController();
        SignInTest::TearDown();
        platform::SoundServer::setShared(nullptr);
        // The daemon is stopped only after the controller and the shared sound server that use it
        // are gone.
        sink.reset();
    }
    static platform::SoundServer& server() { return *platform::SoundServer::shared(); }

    std::unique_ptr<PulseNullSink> sink;
};

TEST_F(RealSoundServerTest, TheServersDevicesAreListedAndFollowed) {
    std::string whyNot;
    ASSERT_TRUE(server().connect(&whyNot)) << whyNot;
    EXPECT_EQ(descriptions(server().inputs()),
              std::vector<std::string>{PulseNullSink::microphone})
        << "the speaker's monitor is no microphone";
    EXPECT_EQ(descriptions(server().outputs()), std::vector<std::string>{PulseNullSink::speaker});
    EXPECT_EQ(server().defaultOutput(), PulseNullSink::speakerName);

    int changes = 0;
    server().watchDevices([&] { ++changes; });
    // Loading a second null sink adds an output and should fire the watcher within five seconds.
    ASSERT_TRUE(sink->pactl("load-module module-null-sink sink_name=second "
                            "sink_properties=device.description=Second"));
    EXPECT_TRUE(waitInRealTime([&] { return changes > 0; }, 5)) << "a device that comes is told";
    EXPECT_EQ(descriptions(server().outputs()),
              (std::vector<std::string>{PulseNullSink::speaker, "Second"}));
    // The watcher captures a local counter by reference, so it is removed before the case returns.
    server().watchDevices(nullptr);

    std::string openWhyNot;
    // An unknown source gives no stream, and the reason is written to openWhyNot.
    EXPECT_EQ(server().measureInput("no_such_source", [](int) {}, &openWhyNot), nullptr);
    EXPECT_FALSE(openWhyNot.empty());
}

TEST_F(RealSoundServerTest, ATonePlayedToTheVirtualSpeakerPassesAndSilenceFails) {
    signInToMainView();
    auto phone = engine().phoneService();
    // The phone service is told to follow the media devices, which fills headsetModeLineInList
    // from the daemon.
    phone->followMediaDevices();
    auto devices = phone->getPreferenceSettings()->sub("preferences")->sub("devices");
    EXPECT_EQ(stringListSetting(*devices->sub("headsetModeLineInList")),
              std::vector<std::string>{PulseNullSink::microphone});
    devices->sub("headsetModeLineInChoice")->setStringSetting(PulseNullSink::microphone, true);

    // Silence: the meter hears it (levels arrive) but nothing reaches 16; ten seconds on, the
    // microphone has failed.
    auto& troubleshooting = TroubleshootingWindowController::sharedTroubleshootingWindowController();
    troubleshooting.showWindow(nullptr);
    troubleshooting.displayViewWithIdentifier("Devices", false);
    auto pane = std::dynamic_pointer_cast<TrsDeviceController>(troubleshooting.devices());
    ASSERT_TRUE(pane);
    int heard = 0;
    // A delegate that counts microphone level reports and keeps the loudest one, to show that
    // levels keep arriving even in silence.
    struct Counter : OVPhoneServicePro {
        int* heard;
        int loudest = 0;
        void microphoneInputLevelChanged(int level) override {
            ++*heard;
            loudest = std::max(loudest, level);
        }
    } counter;
    counter.heard = &heard;
    phone->setDelegate(&counter);
    EXPECT_TRUE(waitInRealTime([&] { return heard >= 10; }, 5)) << "levels of silence arrive";
    EXPECT_LT(counter.loudest, TrsDeviceController::kWorkingLevel);
    // Engine time runs past the evaluation period by 0.1 seconds, and the silent microphone must
    // then be failed.
    runFor(TrsDeviceController::kEvaluationSeconds + 0.1);
    EXPECT_EQ(pane->micState(), 2);

    // A tone played to the speaker: the microphone's meter moves and it works.
    auto tone = server().play(
        PulseNullSink::speakerName,
        [frame = std::uint64_t{0}](float* samples, std::size_t count) mutable {
            for (std::size_t i = 0; i < count; ++i, ++frame)
                samples[i] = float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(frame) /
                                                  platform::SoundServer::sampleRate));
        },
        nullptr);
    ASSERT_NE(tone, nullptr);
    EXPECT_TRUE(waitInRealTime([&] { return pane->micState() == 1; }, 5));
    EXPECT_GE(pane->micLevel()->doubleValue(), TrsDeviceController::kWorkingLevel);
    EXPECT_EQ(pane->micText()->stringValue(), "Your microphone works.");
    // The delegate is a local object, so it is removed before it goes out of scope. Resetting the
    // tone stops playback before the daemon is torn down.
    phone->removeDelegate(&counter);
    tone.reset();
}

} // namespace
} // namespace app_test
