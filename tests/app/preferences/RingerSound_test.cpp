#include "PaneTestSupport.h"

#include "app/preferences/PrefsDevicesController.h"
#include "engine/ConversationService.h"
#include "engine/TonePlayer.h"
#include "fixtures/PulseNullSink.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Slider.h"
#include "platform/system/SoundServerPulse.h"

#include <cmath>

namespace app_test {
namespace {

using sound_fixture::PulseNullSink;
using sound_fixture::waitInRealTime;

// A call rings on a real sound server of the test's own: the ringer and its volume are chosen
// in the Devices pane, and what each speaker played is recorded from its monitor.
class RingerSoundTest : public PrefsPaneTest {
protected:
    static constexpr const char* ringer = "Ringer Speaker";
    static constexpr const char* ringerName = "ringer";

    void SetUp() override {
        PrefsPaneTest::SetUp();
        sink = std::make_unique<PulseNullSink>(tmp / "pulse");
        if (!sink->running())
            GTEST_SKIP() << "no real sound server for this test: " << sink->whyNot();
        ASSERT_TRUE(sink->pactl(std::string("load-module module-null-sink sink_name=") +
                                ringerName + " sink_properties=device.description=" +
                                "\"'" + ringer + "'\""));
        platform::SoundServer::setShared(platform::makeDesktopSoundServer());
    }
    void TearDown() override {
        PrefsPaneTest::TearDown();
        platform::SoundServer::setShared(nullptr);
        sink.reset();
    }

    // The levels a speaker plays, one a 20 ms block, recorded from its monitor.
    struct Recording {
        std::vector<int> levels;
        std::unique_ptr<platform::SoundStream> stream;
        int loudest() const {
            return levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
        }
        long heardBlocks() const {
            return std::count_if(levels.begin(), levels.end(), [](int l) { return l > 0; });
        }
    };
    std::unique_ptr<Recording> record(const std::string& speakerName) {
        auto recording = std::make_unique<Recording>();
        std::string whyNot;
        recording->stream = platform::SoundServer::shared()->measureInput(
            speakerName + ".monitor",
            [r = recording.get()](int level) { r->levels.push_back(level); }, &whyNot);
        EXPECT_NE(recording->stream, nullptr) << whyNot;
        return recording;
    }

    // Presses the slider at `fraction` of its width, as a user sets the ring volume.
    void pressSlider(platform::Slider& slider, double fraction) {
        const platform::Rect b = slider.bounds();
        const platform::Point at{b.minX() + fraction * b.width(), b.midY()};
        screen->click(*slider.window(), slider.convertPointToView(at, nullptr));
        settle();
    }

    std::unique_ptr<PulseNullSink> sink;
};

TEST_F(RingerSoundTest, ACallRingsOnTheRingerAtItsVolumeFromTheFirstSampleToTheLast) {
    open();
    auto& pane = choose<PrefsDevicesController>("Devices");
    chooseItem(*pane.ringer(), ringer);
    ASSERT_EQ(pane.ringer()->titleOfSelectedItem(), ringer);
    auto tones = engine().phoneService()->getTonePlayer();

    // The program's ring: two bursts of a tone at level 70 at full volume, 1.8 s in all, of
    // which 1.6 s sound.
    constexpr int kFullLevel = 70;
    constexpr long kSoundingBlocks = 80;
    const struct {
        double slider;
        long volume;
    } cases[] = {{0.001, 0}, {0.999, 100}, {0.5, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE("ring volume " + std::to_string(c.volume));
        pressSlider(*pane.ringerVolume(), c.slider);
        ASSERT_EQ(leaf("devices/ringVolume")->longSetting(), c.volume);

        auto ringed = record(ringerName);
        auto other = record(PulseNullSink::speakerName);
        Scenario().incomingCall("sip:dave@sip.lumiq.example", "Dave Dunn");
        settle();
        ASSERT_TRUE(tones->isRinging());
        const std::string playing = sink->pactlOutput("list sink-inputs");
        EXPECT_NE(playing.find("media.name = \"Ringtone\""), std::string::npos) << playing;

        // The ring ends by itself once the server has played it, however long that takes.
        ASSERT_TRUE(waitInRealTime([&] { return !tones->isRinging(); }, 30)) << "the ring never ended";
        // What the speaker played reaches its monitor a few blocks later.
        if (c.volume > 0)
            waitInRealTime([&] { return ringed->heardBlocks() >= kSoundingBlocks - 2; }, 5);
        waitInRealTime([&] { return false; }, 0.2);
        EXPECT_EQ(sink->pactlOutput("list short sink-inputs"), "") << "the stream is gone";

        if (c.volume == 0) {
            EXPECT_EQ(ringed->loudest(), 0) << "not a sample is heard at volume 0";
        } else {
            // Every sounding block was played: none was cut short at either end.
            EXPECT_GE(ringed->heardBlocks(), kSoundingBlocks - 2);
            EXPECT_LE(ringed->heardBlocks(), kSoundingBlocks + 4);
            // The level falls with the volume: 20 log10(volume) dB, 48 dB to 100 levels.
            const double expected =
                kFullLevel + 20 * std::log10(double(c.volume) / 100) * 100.0 / 48.0;
            EXPECT_NEAR(ringed->loudest(), expected, 3);
        }
        EXPECT_EQ(other->loudest(), 0) << "the call's own speaker stays quiet";
        engine().phoneService()->getConversationService()->endAll();
        runFor(1);
    }
}

} // namespace
} // namespace app_test
