/*
 * Runs the diagnostic microphone and speaker tests. Each start sets its running flag, asks the
 * devices to follow changes, and opens a stream on the device chosen in the preferences. When the
 * sound server is missing or refuses, a repeating main-loop timer simulates the stream at block
 * pace instead. Both paths hand levels to the phone service. A shared alive flag keeps stream
 * callbacks from reaching a destroyed test.
 */
#include "engine/AudioDeviceTest.h"

#include "engine/EngineContext.h"
#include "engine/MediaDevices.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Length of one block in seconds; simulated timers tick at this pace, so their levels arrive as
// often as real ones.
constexpr double kBlockSeconds =
    double(platform::SoundServer::blockFrames) / platform::SoundServer::sampleRate;
// The chime: two notes of a quarter second each, then a quarter second of rest.
constexpr double kNoteSeconds = 0.25;
// Frequencies in hertz of note 0 and note 1 of the chime, indexed by toneSamples.
constexpr double kNotes[] = {659.25, 880.0};
constexpr double kToneAmplitude = 0.6;

} // namespace

AudioDeviceTest::AudioDeviceTest(std::shared_ptr<EngineContext> context, MediaDevices& devices)
    : context_(std::move(context)), devices_(devices) {}

// The flag is cleared first, so a stream callback still running on another thread stops reporting
// before the streams and timers are torn down.
AudioDeviceTest::~AudioDeviceTest() {
    *alive_ = false;
    stopMicrophone();
    stopSound();
}

void AudioDeviceTest::toneSamples(std::uint64_t frame, float* samples, std::size_t count) {
    const auto rate = double(platform::SoundServer::sampleRate);
    // A cycle is three note lengths: note 0, note 1, then silence. With N frames per note, frame
    // 2.5N gives note 2, which is the rest.
    const auto noteFrames = static_cast<std::uint64_t>(kNoteSeconds * rate);
    const std::uint64_t cycle = 3 * noteFrames;
    for (std::size_t i = 0; i < count; ++i, ++frame) {
        const std::uint64_t at = frame % cycle;
        const std::uint64_t note = at / noteFrames;
        if (note >= 2) {
            samples[i] = 0;
            continue;
        }
        // A short rise and fall keeps the notes from clicking.
        const double within = double(at % noteFrames);
        // Ramps 0 to 1 over the first 240 frames of a note and back over the last 240; within =
        // 120 gives 0.5. The phase uses the absolute frame, so the sine stays continuous across
        // calls.
        const double edge = std::min({1.0, within / 240.0, (double(noteFrames) - within) / 240.0});
        samples[i] = static_cast<float>(kToneAmplitude * edge *
                                        std::sin(2 * std::numbers::pi * kNotes[note] *
                                                 double(frame) / rate));
    }
}

int AudioDeviceTest::simulatedMicrophoneLevel(std::uint64_t block) {
    const double t = double(block) * kBlockSeconds;
    // A quiet room for the first second (never 16 or more), then syllables.
    const int noise = 4 + int(block * 7 % 5);
    if (t < 1.0)
        return noise;
    // After the first second, speech repeats every 0.45 s: 0.3 s voiced, then 0.15 s of noise. At
    // syllable 0.15 the level peaks at 40 + 25 = 65.
    const double syllable = std::fmod(t - 1.0, 0.45);
    if (syllable > 0.3)
        return noise;
    return 40 + static_cast<int>(25 * std::sin(std::numbers::pi * syllable / 0.3));
}

std::string AudioDeviceTest::chosen(bool input) const {
    // Without a context or phone service the answer is empty, which names the server's default
    // device.
    auto phone = context_ ? context_->phone() : nullptr;
    if (!phone)
        return {};
    const bool speaker = phone->speakerEnabled();
    // The preference key depends on direction and on whether the speaker mode is on; the stored
    // choice is then mapped to the server's name for the device.
    const char* key = input ? (speaker ? "speakerModeLineInChoice" : "headsetModeLineInChoice")
                            : (speaker ? "speakerModeLineOutChoice" : "headsetModeLineOutChoice");
    const std::string choice =
        phone->getPreferenceSettings()->sub("preferences")->sub("devices")->sub(key)->stringSetting();
    return input ? devices_.inputNamed(choice) : devices_.outputNamed(choice);
}

void AudioDeviceTest::reportMicrophone(int level) {
    if (auto phone = context_ ? context_->phone() : nullptr)
        phone->reportMicrophoneLevel(level);
}

void AudioDeviceTest::reportSpeaker(int level) {
    if (auto phone = context_ ? context_->phone() : nullptr)
        phone->reportSpeakerLevel(level);
}

void AudioDeviceTest::startMicrophone() {
    // A second start while running does nothing; the flag is set before opening so
    // devicesMayHaveChanged sees the test as running.
    if (micRunning_)
        return;
    micRunning_ = true;
    devices_.follow();
    openMicrophone();
}

void AudioDeviceTest::openMicrophone() {
    // The old stream and timer go first, so a reopen never leaves two sources reporting.
    micStream_.reset();
    if (micTimer_) {
        micTimer_->invalidate();
        micTimer_ = nullptr;
    }
    micDevice_ = chosen(true);
    if (platform::SoundServer* server = devices_.server()) {
        std::weak_ptr<bool> alive = alive_;
        std::string whyNot;
        micStream_ = server->measureInput(
            micDevice_,
            [this, alive](int level) {
                if (auto living = alive.lock(); living && *living)
                    reportMicrophone(level);
            },
            &whyNot);
        if (micStream_)
            return;
        platform::Logf("Sound: the microphone cannot be measured (%@); simulated instead",
                       whyNot);
    }
    // The block count restarts, so the simulated microphone begins again with its quiet second.
    simulatedBlocks_ = 0;
    micTimer_ = platform::Timer::scheduledTimerWithTimeInterval(
        kBlockSeconds, true,
        [this](platform::Timer&) { reportMicrophone(simulatedMicrophoneLevel(simulatedBlocks_++)); });
}

void AudioDeviceTest::stopMicrophone() {
    micRunning_ = false;
    micStream_.reset();
    if (micTimer_) {
        micTimer_->invalidate();
        micTimer_ = nullptr;
    }
}

void AudioDeviceTest::playSound() {
    if (soundRunning_)
        return;
    soundRunning_ = true;
    devices_.follow();
    openSound();
}

void AudioDeviceTest::openSound() {
    soundStream_.reset();
    if (soundTimer_) {
        soundTimer_->invalidate();
        soundTimer_ = nullptr;
    }
    soundDevice_ = chosen(false);
    if (platform::SoundServer* server = devices_.server()) {
        std::weak_ptr<bool> alive = alive_;
        std::string whyNot;
        // The frame count lives with the stream's thread.
        auto frame = std::make_shared<std::uint64_t>(0);
        platform::PlayOptions options;
        options.name = "Test sound";
        // The current gain is applied at opening, so a reopened stream keeps the volume.
        options.gain = gain_;
        soundStream_ = server->play(
            soundDevice_,
            [frame](float* samples, std::size_t count) {
                toneSamples(*frame, samples, count);
                *frame += count;
            },
            [this, alive](int level) {
                if (auto living = alive.lock(); living && *living)
                    reportSpeaker(level);
            },
            &whyNot, std::move(options));
        if (soundStream_)
            return;
        platform::Logf("Sound: the test sound cannot be played (%@); simulated instead", whyNot);
    }
    simulatedFrames_ = 0;
    soundTimer_ = platform::Timer::scheduledTimerWithTimeInterval(
        kBlockSeconds, true, [this](platform::Timer&) {
            // The simulated speaker measures a real tone block at full loudness, so its levels do
            // not follow the volume.
            std::vector<float> block(platform::SoundServer::blockFrames);
            toneSamples(simulatedFrames_, block.data(), block.size());
            simulatedFrames_ += block.size();
            reportSpeaker(platform::soundLevel(block.data(), block.size()));
        });
}

void AudioDeviceTest::stopSound() {
    soundRunning_ = false;
    soundStream_.reset();
    if (soundTimer_) {
        soundTimer_->invalidate();
        soundTimer_ = nullptr;
    }
}

void AudioDeviceTest::setVolume(int volume) {
    // Out-of-range volumes are clamped: 150 gives gain 1.0, and -5 gives 0.
    gain_ = float(std::clamp(volume, 0, 100)) / 100.0f;
    if (soundStream_)
        soundStream_->setGain(gain_);
}

void AudioDeviceTest::devicesMayHaveChanged() {
    // Reopens only when the chosen device differs from the one in use.
    if (micRunning_ && chosen(true) != micDevice_)
        openMicrophone();
    if (soundRunning_ && chosen(false) != soundDevice_)
        openSound();
}

// These forwarders do nothing when there is no device test.
void DiagnosticService::startTestMicrophone() {
    if (deviceTest_)
        deviceTest_->startMicrophone();
}

void DiagnosticService::stopTestMicrophone() {
    if (deviceTest_)
        deviceTest_->stopMicrophone();
}

void DiagnosticService::playTestSound() {
    if (deviceTest_)
        deviceTest_->playSound();
}

void DiagnosticService::stopTestSound() {
    if (deviceTest_)
        deviceTest_->stopSound();
}
