/*
 * Tests the WAV decoder, the 16-bit encoder and the shared audio output. put16 and put32 write
 * little-endian integers, and wave() wraps raw sample bytes in a RIFF container whose format chunk
 * comes after an odd-sized LIST chunk, so every decode case also checks that an unknown chunk and
 * its pad byte are skipped. The decode cases compare samples scaled to full scale, and the refusal
 * cases compare the exact reason text. The output test sends SDL to its disk driver through
 * environment variables set before the first play, then reads the written file back.
 */
#include "platform/audio/AudioOutput.h"
#include "platform/audio/SoundFile.h"
#include "platform/foundation/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

using foundation_test::TempDir;

// Low byte first, as RIFF numbers are little-endian: 0x1234 becomes the bytes 0x34 then 0x12.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}
// Byte i carries bits 8i to 8i+7, so 8000 (0x1F40) becomes 0x40 0x1F 0x00 0x00.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

// A WAV file of the given encoding around `data`, with an unknown chunk before the format.
std::string wave(std::uint16_t encoding, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                 const std::string& data, bool extensible = false) {
    // The format chunk's fields, in order: encoding tag, channel count, sample rate, byte rate,
    // block size and bits per sample.
    std::string fmt;
    // An extensible file puts 0xFFFE here and carries the real encoding in the extension written
    // below, which the decoder must read instead.
    put16(fmt, extensible ? 0xFFFE : encoding);
    put16(fmt, channels);
    put32(fmt, rate);
    // The byte rate follows from the other fields: 8000 Hz, 2 channels and 16 bits give 32000
    // bytes a second.
    put32(fmt, rate * channels * bits / 8);
    // The block size is one frame's bytes: 2 channels of 16 bits give 4.
    put16(fmt, static_cast<std::uint16_t>(channels * bits / 8));
    put16(fmt, bits);
    if (extensible) {
        // An extension size of 22 covers the valid bits (2 bytes), the channel mask (4) and the
        // 16-byte subformat, whose first two bytes are the encoding and whose other 14 are zeros.
        put16(fmt, 22);
        put16(fmt, bits);
        put32(fmt, 0);
        put16(fmt, encoding);
        fmt += std::string(14, '\0');
    }
    std::string body = "WAVE";
    // A reader that ignores the pad after this 3-byte chunk would land one byte short of the
    // format chunk.
    body += "LIST";
    put32(body, 3);
    body += "abc";
    body.push_back('\0'); // a chunk of odd size is padded
    body += "fmt ";
    put32(body, static_cast<std::uint32_t>(fmt.size()));
    body += fmt;
    body += "data";
    // The data size is the sample bytes as given, so an empty string yields a well-formed chunk
    // with no frames.
    put32(body, static_cast<std::uint32_t>(data.size()));
    body += data;
    std::string out = "RIFF";
    // The RIFF size counts everything after the size field, starting with the WAVE tag.
    put32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

// The values are chosen so the expected results are easy to check: 16384 of 32768 is 0.5, and
// -32768 is full-scale -1.0.
TEST(SoundFile, DecodesTheEncodingsOfWavFiles) {
    std::string pcm16, pcm24, pcm8, float32, alaw, mulaw;
    put16(pcm16, 16384);
    put16(pcm16, static_cast<std::uint16_t>(-32768));
    pcm24 = std::string("\x00\x00\x40", 3) + std::string("\x00\x00\xc0", 3);
    pcm8 = std::string("\xc0\x40", 2);
    // Floats are stored as their raw IEEE bits. -2.0 lies beyond full scale, and the case below
    // expects it clamped to -1.0.
    for (float f : {0.25f, -2.0f}) {
        std::uint32_t raw;
        std::memcpy(&raw, &f, 4);
        put32(float32, raw);
    }
    alaw = std::string("\xd5\x55", 2);  // silence on both sides of zero
    mulaw = std::string("\xff\x7f", 2); // likewise
    const struct {
        const char* what;
        std::string bytes;
        std::vector<float> samples;
        int channels;
    } cases[] = {
        {"16-bit", wave(1, 2, 8000, 16, pcm16), {0.5f, -1.0f}, 2},
        {"24-bit", wave(1, 1, 8000, 24, pcm24), {0.5f, -0.5f}, 1},
        {"8-bit", wave(1, 1, 8000, 8, pcm8), {0.5f, -0.5f}, 1},
        {"float, louder than full scale clamped", wave(3, 1, 8000, 32, float32), {0.25f, -1.0f}, 1},
        {"extensible 16-bit", wave(1, 1, 8000, 16, pcm16, true), {0.5f, -1.0f}, 1},
        {"A-law", wave(6, 1, 8000, 8, alaw), {0.000244f, -0.000244f}, 1},
        {"mu-law", wave(7, 1, 8000, 8, mulaw), {0.0f, 0.0f}, 1},
    };
    for (const auto& c : cases) {
        std::string whyNot;
        auto sound = platform::decodeWave(c.bytes, &whyNot);
        // The reason is printed only on failure, so a refused file shows why it was refused.
        ASSERT_TRUE(sound) << c.what << ": " << whyNot;
        EXPECT_EQ(sound->channels, c.channels) << c.what;
        EXPECT_EQ(sound->sampleRate, 8000) << c.what;
        // ASSERT rather than EXPECT: with a wrong count the loop below would index past the
        // decoded samples, so the test stops here.
        ASSERT_EQ(sound->samples.size(), c.samples.size()) << c.what;
        for (std::size_t i = 0; i < c.samples.size(); ++i)
            EXPECT_NEAR(sound->samples[i], c.samples[i], 1e-3) << c.what << " sample " << i;
    }
}

// Each refusal must give exactly this wording, so a change to a decoder message has to be made
// here too.
TEST(SoundFile, RefusesWhatIsNoSoundWithItsReason) {
    std::string pcm16;
    put16(pcm16, 1);
    // A RIFF header whose only chunk is an empty data chunk, with no format chunk before it. The
    // size of 12 covers WAVE, the data tag and the data size.
    std::string noFormat = "RIFF";
    put32(noFormat, 12);
    noFormat += "WAVEdata";
    put32(noFormat, 0);
    // A good file cut to 40 bytes: 12 bytes of RIFF header, 12 of padded LIST chunk and 8 of fmt
    // chunk header leave only 8 of the 16 format bytes.
    std::string cut = wave(1, 1, 8000, 16, pcm16);
    cut.resize(40);
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "The file is empty."},
        {"text", "hello, this is not a sound", "It is not a WAV sound file."},
        {"data before format", noFormat, "The WAV file's sound comes before its format description."},
        {"compressed", wave(2, 1, 8000, 4, pcm16), "The WAV file is compressed in a format that is not supported (format 2)."},
        {"12-bit samples", wave(1, 1, 8000, 12, pcm16), "The WAV file's samples of 12 bits are not supported."},
        {"no channels", wave(1, 0, 8000, 16, pcm16), "The WAV file has 0 channels; sounds of 1 to 8 channels are played."},
        {"absurd rate", wave(1, 1, 5, 16, pcm16), "The WAV file's sample rate of 5 Hz is not supported."},
        {"no samples", wave(1, 1, 8000, 16, ""), "The WAV file holds no sound."},
        {"format cut short", cut, "The WAV file's format description is cut short."},
    };
    for (const auto& c : cases) {
        std::string whyNot;
        EXPECT_FALSE(platform::decodeWave(c.bytes, &whyNot)) << c.what;
        EXPECT_EQ(whyNot, c.reason) << c.what;
    }
    TempDir tmp;
    std::string whyNot;
    // A missing file fails in readSoundFile before any decoding. Only the opening words of the
    // reason are checked.
    EXPECT_FALSE(platform::readSoundFile((tmp.path() / "missing.wav").string(), &whyNot));
    EXPECT_EQ(whyNot.rfind("The file cannot be read (", 0), 0u) << whyNot;
}

TEST(SoundFile, WhatIsWrittenReadsBack) {
    platform::SoundData sound{22050, 2, {0.0f, 0.5f, -0.5f, 0.25f}};
    // Round trip through the 16-bit encoder. The 1e-4 tolerance is above one 16-bit step (1/32768,
    // about 3e-5), and the rate and channel count must come back from the header.
    auto back = platform::decodeWave(platform::encodeWave16(sound));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sampleRate, 22050);
    EXPECT_EQ(back->channels, 2);
    for (std::size_t i = 0; i < sound.samples.size(); ++i)
        EXPECT_NEAR(back->samples[i], sound.samples[i], 1e-4);
}

// Played through SDL's disk driver: the samples reach the output file as they were, after
// whatever silence the device wrote before them.
TEST(AudioOutput, PlaysThroughTheDeviceOpenedOnFirstUse) {
    TempDir tmp;
    const auto out = tmp.path() / "out.raw";
    auto& output = platform::AudioOutput::shared();
    // The shared output is closed first, so the device is opened again on the next play, after the
    // driver variables below are set.
    output.close();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    EXPECT_FALSE(output.isOpen()) << "nothing is opened before a sound plays";
    platform::SoundData sound{48000, 2, {}};
    // 4800 stereo frames at 48 kHz make a tenth of a second. The +0.01 makes the first sample 0.01
    // rather than zero, so the silence skip below stops exactly where the sound begins.
    for (int i = 0; i < 4800; ++i) {
        const float v = 0.5f * std::sin(float(i) * 0.05f) + 0.01f;
        sound.samples.push_back(v);
        sound.samples.push_back(-v);
    }
    std::atomic<bool> handed{false};
    // Records that the output handed over its first samples. The flag is checked only after
    // playback has been found in the file.
    output.setFirstSamplesHook([&] { handed = true; });
    ASSERT_TRUE(output.play(sound)) << output.lastError();
    EXPECT_TRUE(output.isOpen());
    // The disk driver writes in real time: wait (at most 10 s) for the sound's length.
    std::vector<float> written;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t start = 0;
    bool found = false;
    // Polls every 20 ms and rereads the whole file each time, because the driver keeps appending
    // while it plays.
    while (!found && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(out, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The division drops trailing bytes that do not make a whole float.
        written.resize(bytes.size() / sizeof(float));
        std::memcpy(written.data(), bytes.data(), written.size() * sizeof(float));
        start = 0;
        // Skips the zero floats the device wrote before the sound.
        while (start < written.size() && written[start] == 0.0f)
            ++start;
        // Found once the file holds all 9600 samples (4800 frames times 2) after the leading
        // silence.
        found = start + sound.samples.size() <= written.size();
    }
    // Cleanup runs before the assertions, so a failure cannot leave the hook, the open device or
    // the driver variables behind for later tests.
    output.setFirstSamplesHook({});
    output.close();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_TRUE(found) << written.size() << " samples written";
    EXPECT_TRUE(handed);
    // The 1e-6 tolerance requires the samples to reach the file as floats without conversion or
    // resampling.
    for (std::size_t i = 0; i < sound.samples.size(); ++i)
        ASSERT_NEAR(written[start + i], sound.samples[i], 1e-6) << "sample " << i;
}

} // namespace
