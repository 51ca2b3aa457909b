#pragma once

#include "platform/audio/SoundFile.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// The desktop's sound output (the sound server, PulseAudio or PipeWire, through SDL's audio).
// The device is opened on the first play, not at start, and paused while nothing sounds;
// sounds played together are mixed. A device that cannot be opened is reported once in the
// log and tried again at a later play.
class AudioOutput {
public:
    static AudioOutput& shared();

    // Starts the sound; false (with the reason in lastError) when there is no device.
    bool play(const SoundData& sound);
    // Silences every sound playing.
    void stopAll();
    // Closes the device and the audio subsystem; the next play opens them again (and reads
    // SDL_AUDIODRIVER again).
    void close();

    bool isOpen() const { return device_ != 0; }
    bool isPlaying() const;
    const std::string& lastError() const { return lastError_; }
    // The device's rate and channels once open.
    int sampleRate() const { return rate_; }
    int channels() const { return channels_; }

    // Runs on the audio thread when the first samples of a played sound are handed to the
    // device (the benchmark of Play measures up to there).
    void setFirstSamplesHook(std::function<void()> hook);

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

private:
    AudioOutput() = default;
    struct Voice {
        std::vector<float> samples;
        std::size_t position = 0;
        bool started = false;
    };
    bool open();
    void pauseWhenQuiet(double after);
    static void fill(void* self, unsigned char* stream, int length);
    void mix(float* out, std::size_t count);

    unsigned device_ = 0;
    int rate_ = 0, channels_ = 0;
    std::string lastError_;
    double lastFailure_ = -1;
    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::function<void()> firstSamplesHook_;
};

} // namespace platform
