#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Sound decoded to floating-point samples between -1 and 1, channels interleaved.
struct SoundData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;

    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
    double duration() const { return sampleRate ? double(frames()) / sampleRate : 0; }
};

// The largest sound file taken: alert sounds are short.
constexpr std::size_t kLargestSoundFile = 32 * 1024 * 1024;

// Decodes the bytes of a WAV file (PCM of 8, 16, 24 or 32 bits, floating point of 32 or 64
// bits, A-law or mu-law, plain or extensible format). Anything else answers nullopt with the
// reason, in words a user can read, in `whyNot`.
std::optional<SoundData> decodeWave(std::string_view bytes, std::string* whyNot = nullptr);

// Reads and decodes the WAV file at `path`, with the reason when it cannot.
std::optional<SoundData> readSoundFile(const std::string& path, std::string* whyNot = nullptr);

// The bytes of a 16-bit PCM WAV file holding `sound` (for tests and the tools that make the
// program's own sounds).
std::string encodeWave16(const SoundData& sound);

} // namespace platform
