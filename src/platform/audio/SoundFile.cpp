/*
 * Turns the bytes of a RIFF WAVE file into interleaved float samples between -1 and 1, and turns
 * such samples back into a 16-bit PCM file. readSoundFile checks the file's size and reads it
 * whole, then decodeWave walks the chunks for the format and data, validates the format and
 * converts each sample with sampleAt. sampleAt in turn uses the little-endian readers and the
 * A-law and mu-law expanders. Every refusal goes through refuse, which fills the optional reason
 * and answers nullopt. encodeWave16 writes the plain 44-byte header followed by the samples.
 */
#include "platform/audio/SoundFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {
namespace {

// Little-endian, as every WAV field is: bytes 01 00 00 00 give 1. The caller must ensure four
// bytes exist at `at`.
std::uint32_t u32(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// Little-endian 16 bits: bytes 10 27 give 0x2710, which is 10000.
std::uint16_t u16(std::string_view b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

// Expands one A-law byte to a magnitude on the 16-bit scale, then to a float. Example: 0xD5
// becomes 0x80 after the XOR, segment 0 makes t 8, and the set top bit keeps it positive, giving 8
// / 32768.
float alaw(std::uint8_t byte) {
    byte ^= 0x55;
    int t = (byte & 0x0f) << 4;
    const int seg = (byte & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else
        t = (t + 0x108) << (seg - 1);
    return float((byte & 0x80) ? t : -t) / 32768.0f;
}

// Expands one mu-law byte after inverting it. Example: 0xFF inverts to 0, t is 0x84 with no shift,
// and 0x84 less 0x84 gives 0.
float mulaw(std::uint8_t byte) {
    byte = ~byte;
    int t = ((byte & 0x0f) << 3) + 0x84;
    t <<= (byte & 0x70) >> 4;
    return float((byte & 0x80) ? 0x84 - t : t - 0x84) / 32768.0f;
}

// The reason is stored only when the caller asked for one; the answer is always nullopt.
std::optional<SoundData> refuse(std::string* whyNot, std::string reason) {
    if (whyNot)
        *whyNot = std::move(reason);
    return std::nullopt;
}

// Format codes as the fmt chunk gives them; extensible means the real code lies further into the
// chunk.
enum Encoding : std::uint16_t { pcm = 1, ieeeFloat = 3, aLaw = 6, muLaw = 7, extensible = 0xFFFE };

// One sample at `p`, as a value from -1 to 1.
float sampleAt(const char* p, std::uint16_t encoding, std::uint16_t bits) {
    float value = 0;
    if (encoding == pcm) {
        switch (bits) {
        case 8:
            // Eight-bit PCM is unsigned around 128: byte 0 gives -1, 128 gives 0 and 255 gives
            // about 0.992.
            value = (float(std::uint8_t(p[0])) - 128.0f) / 128.0f;
            break;
        case 16:
            value = float(std::int16_t(u16(std::string_view(p, 2), 0))) / 32768.0f;
            break;
        case 24: {
            std::int32_t v = std::int32_t(std::uint8_t(p[0])) | std::int32_t(std::uint8_t(p[1])) << 8 |
                             std::int32_t(std::uint8_t(p[2])) << 16;
            // Sign extension from 24 bits: bytes FF FF FF give 0xFFFFFF, whose top bit is set, so
            // v becomes -1.
            if (v & 0x800000)
                v -= 0x1000000;
            value = float(v) / 8388608.0f;
            break;
        }
        // Only 32-bit PCM reaches here, since decodeWave allows no other PCM size; the division is
        // done in double before narrowing.
        default:
            value = float(double(std::int32_t(u32(std::string_view(p, 4), 0))) / 2147483648.0);
        }
    } else if (encoding == ieeeFloat) {
        if (bits == 32) {
            std::uint32_t raw = u32(std::string_view(p, 4), 0);
            std::memcpy(&value, &raw, 4);
        } else {
            // A 64-bit float is assembled from two little-endian halves, the low half first.
            std::uint64_t raw = u32(std::string_view(p, 4), 0) |
                                std::uint64_t(u32(std::string_view(p + 4, 4), 0)) << 32;
            double d;
            std::memcpy(&d, &raw, 8);
            value = float(d);
        }
        // Nothing louder than full scale reaches the speakers, nor anything not a number.
        value = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
    } else {
        // decodeWave passes only A-law or mu-law here, so anything not A-law is treated as mu-law.
        value = encoding == aLaw ? alaw(std::uint8_t(p[0])) : mulaw(std::uint8_t(p[0]));
    }
    return value;
}

} // namespace

std::optional<SoundData> decodeWave(std::string_view bytes, std::string* whyNot) {
    if (bytes.empty())
        return refuse(whyNot, "The file is empty.");
    if (bytes.size() > kLargestSoundFile)
        return refuse(whyNot, "The file is too large for an alert sound.");
    // Twelve bytes hold the RIFF tag, its size and the WAVE tag; the RIFF size itself is not read,
    // and the chunks are walked up to the end of the bytes instead.
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return refuse(whyNot, "It is not a WAV sound file.");
    std::uint16_t encoding = 0, channels = 0, bits = 0, blockAlign = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    std::string_view data;
    bool haveData = false;
    // Each chunk is an 8-byte header (id and little-endian size) followed by its body; an odd size
    // is followed by one pad byte, so a 5-byte body puts the next chunk at body + 6.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string_view id = bytes.substr(at, 4);
        const std::uint32_t size = u32(bytes, at + 4);
        const std::size_t body = at + 8;
        const std::size_t available = bytes.size() - body;
        if (id == "fmt ") {
            // The basic fields lie at fixed offsets in the first 16 bytes, which both the declared
            // size and the bytes present must cover. A later fmt chunk overwrites an earlier one.
            if (size < 16 || available < 16)
                return refuse(whyNot, "The WAV file's format description is cut short.");
            encoding = u16(bytes, body);
            channels = u16(bytes, body + 2);
            rate = u32(bytes, body + 4);
            blockAlign = u16(bytes, body + 12);
            bits = u16(bytes, body + 14);
            // The extensible form keeps the actual format code at byte 24 of its body, so 40 bytes
            // are needed.
            if (encoding == extensible) {
                if (size < 40 || available < 40)
                    return refuse(whyNot, "The WAV file's format description is cut short.");
                encoding = u16(bytes, body + 24);
            }
            haveFormat = true;
        } else if (id == "data") {
            // The walk stops at the first data chunk, so the format must already be known, and any
            // chunk after it is ignored.
            if (!haveFormat)
                return refuse(whyNot, "The WAV file's sound comes before its format description.");
            // A data chunk cut short (a recording that was stopped) keeps what is there.
            data = bytes.substr(body, std::min<std::size_t>(size, available));
            haveData = true;
            break;
        }
        // A chunk claiming more bytes than remain ends the walk rather than jumping past the end.
        if (size > available)
            break;
        at = body + size + (size & 1);
    }
    if (!haveFormat)
        return refuse(whyNot, "The WAV file has no format description.");
    if (!haveData)
        return refuse(whyNot, "The WAV file holds no sound.");
    if (channels < 1 || channels > 8)
        return refuse(whyNot, "The WAV file has " + std::to_string(channels) +
                                  " channels; sounds of 1 to 8 channels are played.");
    if (rate < 1000 || rate > 384000)
        return refuse(whyNot, "The WAV file's sample rate of " + std::to_string(rate) +
                                  " Hz is not supported.");
    bool supported = false;
    switch (encoding) {
    case pcm:
        supported = bits == 8 || bits == 16 || bits == 24 || bits == 32;
        break;
    case ieeeFloat:
        supported = bits == 32 || bits == 64;
        break;
    case aLaw:
    case muLaw:
        supported = bits == 8;
        break;
    default:
        // An unknown code is reported by its number, e.g. "(format 2)."
        return refuse(whyNot, "The WAV file is compressed in a format that is not supported "
                              "(format " + std::to_string(encoding) + ").");
    }
    if (!supported)
        return refuse(whyNot, "The WAV file's samples of " + std::to_string(bits) +
                                  " bits are not supported.");
    // Example: 24-bit stereo gives 3 bytes a sample and 6 a frame. A blockAlign of 0 is tolerated;
    // any other value must match.
    const std::size_t bytesPerSample = bits / 8;
    const std::size_t frameSize = bytesPerSample * channels;
    if (blockAlign != 0 && blockAlign != frameSize)
        return refuse(whyNot, "The WAV file's format description contradicts itself.");
    // A partial trailing frame is dropped: 13 bytes of 16-bit stereo give 3 frames, and the last
    // byte is ignored.
    const std::size_t frames = data.size() / frameSize;
    if (frames == 0)
        return refuse(whyNot, "The WAV file holds no sound.");

    SoundData sound;
    sound.sampleRate = static_cast<int>(rate);
    sound.channels = channels;
    sound.samples.resize(frames * channels);
    const char* p = data.data();
    // p steps one sample at a time through the interleaved frames, so the samples keep the file's
    // channel order.
    for (std::size_t i = 0; i < sound.samples.size(); ++i, p += bytesPerSample)
        sound.samples[i] = sampleAt(p, encoding, bits);
    return sound;
}

std::optional<SoundData> readSoundFile(const std::string& path, std::string* whyNot) {
    std::error_code error;
    // The size is checked before anything is read, so an oversized file is refused without being
    // allocated.
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return refuse(whyNot, "The file cannot be read (" + error.message() + ").");
    if (size > kLargestSoundFile)
        return refuse(whyNot, "The file is too large for an alert sound.");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return refuse(whyNot, "The file cannot be read.");
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // A short read, such as from a file that shrank after its size was taken, is refused rather
    // than decoded with zero padding.
    if (static_cast<std::uintmax_t>(in.gcount()) != size)
        return refuse(whyNot, "The file cannot be read.");
    return decodeWave(bytes, whyNot);
}

std::string encodeWave16(const SoundData& sound) {
    auto put32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto put16 = [](std::string& out, std::uint16_t v) {
        out.push_back(char(v & 0xff));
        out.push_back(char(v >> 8));
    };
    const std::uint32_t dataSize = static_cast<std::uint32_t>(sound.samples.size() * 2);
    std::string out = "RIFF";
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the data.
    put32(out, 36 + dataSize);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, pcm);
    put16(out, static_cast<std::uint16_t>(sound.channels));
    put32(out, static_cast<std::uint32_t>(sound.sampleRate));
    // Byte rate and block align for 16-bit samples: one second of 48000 Hz mono gives a byte rate
    // of 96000 and a block align of 2.
    put32(out, static_cast<std::uint32_t>(sound.sampleRate * sound.channels * 2));
    put16(out, static_cast<std::uint16_t>(sound.channels * 2));
    put16(out, 16);
    out += "data";
    put32(out, dataSize);
    // Each sample is clamped, scaled by 32767 and rounded, then stored as two's complement: 1
    // gives 32767, -1 gives -32767 and 0.5 gives 16384.
    for (float s : sound.samples)
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(
                       std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
    return out;
}

} // namespace platform
