#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One device of the sound server: its name on the server and the words the user reads.
struct SoundDevice {
    std::string name;
    std::string description;
    bool operator==(const SoundDevice&) const = default;
};

// A running stream of the sound server; it stops when it is destroyed.
class SoundStream {
public:
    virtual ~SoundStream() = default;
    // A played stream is made this much louder (0 to 1) after its level is measured, so the
    // level tells what was played and the gain how loud it is heard.
    virtual void setGain(float /*gain*/) {}
};

// How a sound is played: its name where the desktop lists what is playing, how loud it is from
// its first sample, and, for a sound of a known length, what runs once it has been heard.
struct PlayOptions {
    std::string name = "Sound";
    // 0 to 1; the stream's setGain changes it later.
    float gain = 1;
    // The sound's length in frames; 0 for a sound that plays until its stream is destroyed.
    // After that many frames nothing more is asked of the fill, the server plays out what it
    // holds, and then `finished` runs on the main run loop (unless the stream went first).
    std::size_t frames = 0;
    std::function<void()> finished;
};

// The desktop's sound server: the machine's microphones and speakers, a level meter on an
// input and a tone played to an output. The program's server is made on first use by the
// factory that main() sets (the desktop's sound server); tests set a scripted one.
//
// Levels are whole numbers from 0 (silence) to 100 (full scale), one a block of `blockFrames`
// frames, and every handler runs on the main run loop.
class SoundServer {
public:
    static constexpr int sampleRate = 48000;
    // 20 ms: the meters move 50 times a second.
    static constexpr std::size_t blockFrames = 960;

    using LevelHandler = std::function<void(int level)>;
    // Fills `frames` mono samples from -1 to 1 for playing.
    using Fill = std::function<void(float* samples, std::size_t frames)>;

    virtual ~SoundServer() = default;

    // Connects on first use; false, with the reason, when no server answers.
    virtual bool connect(std::string* whyNot = nullptr) = 0;
    virtual std::vector<SoundDevice> inputs() = 0;
    virtual std::vector<SoundDevice> outputs() = 0;
    // The server's own choice of device ("" when it has none).
    virtual std::string defaultInput() = 0;
    virtual std::string defaultOutput() = 0;
    // `changed` runs whenever a device comes or goes, or a default changes; nullptr stops it.
    virtual void watchDevices(std::function<void()> changed) = 0;
    // Measures what the input device (by name; "" for the default) hears: `level` gets the
    // level of each block until the stream is destroyed. nullptr, with the reason, when it
    // cannot be opened.
    virtual std::unique_ptr<SoundStream> measureInput(const std::string& device,
                                                      LevelHandler level,
                                                      std::string* whyNot = nullptr) = 0;
    // Plays what `fill` makes on the output device until the stream is destroyed (or, with
    // `options.frames`, until the sound is played out); `level` gets the level of each block as
    // `fill` made it, before the gain. `fill` runs on the server's thread.
    virtual std::unique_ptr<SoundStream> play(const std::string& device, Fill fill,
                                              LevelHandler level, std::string* whyNot = nullptr,
                                              PlayOptions options = {}) = 0;

    // The program's server, made by the factory on first use; nullptr without one. Holders
    // keep it alive after it is replaced.
    static std::shared_ptr<SoundServer> shared();
    static void setFactory(std::function<std::unique_ptr<SoundServer>()> factory);
    // Puts `server` in place of the shared one (tests); nullptr forgets it, so the factory
    // makes the next.
    static void setShared(std::unique_ptr<SoundServer> server);
};

// The level of a block of samples: its RMS in decibels below full scale, mapped so that 48 dB
// below full scale or quieter is 0 and full scale is 100.
int soundLevel(const float* samples, std::size_t count);

} // namespace platform
