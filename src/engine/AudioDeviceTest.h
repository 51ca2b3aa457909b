#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SoundServer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class EngineContext;
class MediaDevices;

// The microphone and speaker test behind the diagnostic service: the microphone's level is
// measured on the input device chosen for the current audio mode, and the test sound is played
// on the chosen output device at the speaker volume. Levels reach the phone service's
// delegates (microphoneInputLevelChanged, speakerOutputLevelChanged) while it reports them.
//
// Where the sound server has no such device, or there is no sound server, the streams are
// simulated on the main run loop at the same pace: a microphone that hears a quiet room for a
// second and then someone speaking, and the test sound's own levels.
class AudioDeviceTest {
public:
    AudioDeviceTest(std::shared_ptr<EngineContext> context, MediaDevices& devices);
    ~AudioDeviceTest();
    AudioDeviceTest(const AudioDeviceTest&) = delete;
    AudioDeviceTest& operator=(const AudioDeviceTest&) = delete;

    void startMicrophone();
    void stopMicrophone();
    void playSound();
    void stopSound();
    bool measuringMicrophone() const { return micRunning_; }
    bool playingSound() const { return soundRunning_; }
    // Whether the running streams are simulated rather than the sound server's.
    bool microphoneSimulated() const { return micRunning_ && !micStream_; }
    bool soundSimulated() const { return soundRunning_ && !soundStream_; }
    // The server's names of the devices in use ("" for its default).
    const std::string& microphoneDevice() const { return micDevice_; }
    const std::string& speakerDevice() const { return soundDevice_; }

    // 0 to 100; the test sound follows it at once.
    void setVolume(int volume);
    // The chosen devices, the audio mode or the machine's devices changed: running streams
    // move to the devices chosen now.
    void devicesMayHaveChanged();

    // The test sound: a two-note chime, then a rest, over and over. `frame` counts from the
    // start of the sound; the samples are at full loudness, before the volume.
    static void toneSamples(std::uint64_t frame, float* samples, std::size_t count);
    // What the simulated microphone hears in the block numbered `block` (of blockFrames).
    static int simulatedMicrophoneLevel(std::uint64_t block);

private:
    std::string chosen(bool input) const;
    void openMicrophone();
    void openSound();
    void reportMicrophone(int level);
    void reportSpeaker(int level);


    std::shared_ptr<EngineContext> context_;
    MediaDevices& devices_;
    bool micRunning_ = false;
    bool soundRunning_ = false;
    std::string micDevice_;
    std::string soundDevice_;
    std::unique_ptr<platform::SoundStream> micStream_;
    std::unique_ptr<platform::SoundStream> soundStream_;
    std::shared_ptr<platform::Timer> micTimer_;
    std::shared_ptr<platform::Timer> soundTimer_;
    std::uint64_t simulatedBlocks_ = 0;
    std::uint64_t simulatedFrames_ = 0;
    float gain_ = 0.5f;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
