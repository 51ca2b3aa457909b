/*
 * Chooses and plays the sound for each alert event, rings calls on a sound-server device when a
 * ring output is set, and builds the dialpad's dual tones. A per-event table gives each event's
 * setting key and built-in file, and soundFileFor prefers a plain-named user file that exists in
 * the user sounds folder. playAlertTone reads the chosen file and falls back to the built-in one.
 * It then routes incoming-call and call-waiting sounds to ring() and every other sound to the
 * desktop output. Played events and key tones are recorded before any output is tried.
 */
#include "engine/TonePlayer.h"

#include "engine/SettingBlock.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/SoundFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SoundServer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include <system_error>

namespace {

struct ToneFacts {
    TonePlayer::ToneType type;
    std::string_view fileSetting;
    std::string_view builtIn;
};

constexpr ToneFacts kTones[] = {
    {TonePlayer::incomingCallType, "incomingCallSoundFile", "IncomingCall.wav"},
    {TonePlayer::callwaitingType, "callWaitingSoundFile", "CallWaiting.wav"},
    {TonePlayer::autoAnswerType, "autoAnswerSoundFile", "AutoAnswer.wav"},
    {TonePlayer::hangUpType, "hangupSoundFile", "Hangup.wav"},
    {TonePlayer::newIMType, "newImSoundFile", "NewMessage.wav"},
    {TonePlayer::contactOnlineType, "onlineSoundFile", "ContactOnline.wav"},
    {TonePlayer::contactOfflineType, "offlineSoundFile", "ContactOffline.wav"},
};

const ToneFacts& factsOf(TonePlayer::ToneType type) {
    for (const ToneFacts& facts : kTones)
        if (facts.type == type)
            return facts;
    // A type missing from the table gets the incoming-call entry; each of the seven enumerators
    // has a row.
    return kTones[0];
}

} // namespace

std::string_view TonePlayer::fileSettingOf(ToneType type) {
    return factsOf(type).fileSetting;
}

std::filesystem::path TonePlayer::builtInSoundOf(ToneType type) {
    return platform::Bundle::mainBundle().resourcePath() / "sounds" / factsOf(type).builtIn;
}

std::filesystem::path TonePlayer::userSoundsFolder(const std::filesystem::path& userSettingFolder) {
    return userSettingFolder / "Media" / "Sounds";
}

std::filesystem::path TonePlayer::soundFileFor(ToneType type) const {
    if (settings_ && !folder_.empty()) {
        const std::string name = settings_->sub("preferences")
                                     ->sub("alerts")
                                     ->sub(std::string(fileSettingOf(type)))
                                     ->stringSetting();
        // Only a plain name is taken: the setting never leads outside the sounds folder.
        const std::filesystem::path file(name);
        // A name with a folder part fails filename() == file: "x.wav" passes, while "sub/x.wav"
        // and "/x.wav" do not. A name for a missing or non-regular file also falls back to the
        // built-in sound.
        if (!name.empty() && file.filename() == file && name != "." && name != "..") {
            const auto path = userSoundsFolder(folder_) / file;
            std::error_code error;
            if (std::filesystem::is_regular_file(path, error))
                return path;
        }
    }
    return builtInSoundOf(type);
}

TonePlayer::TonePlayer() = default;

TonePlayer::~TonePlayer() {
    stopRinging();
}

bool TonePlayer::playAlertTone(ToneType type) {
    played_.push_back(type);
    std::string whyNot;
    auto sound = platform::readSoundFile(soundFileFor(type).string(), &whyNot);
    // A user's file spoilt since it was chosen falls back to the program's own sound.
    if (!sound)
        sound = platform::readSoundFile(builtInSoundOf(type).string(), &whyNot);
    // The error is cleared only after both reads, so a failure reports the built-in file's reason.
    lastError_.clear();
    if (!sound) {
        lastError_ = whyNot;
        return false;
    }
    if (ringOutput_ && (type == incomingCallType || type == callwaitingType))
        return ring(std::move(*sound));
    return playOnDesktopOutput(*sound);
}

bool TonePlayer::playOnDesktopOutput(const platform::SoundData& sound) {
    auto& output = platform::AudioOutput::shared();
    if (output.play(sound))
        return true;
    lastError_ = output.lastError();
    return false;
}

namespace {

// The sound as the server plays it: one channel at its rate.
std::vector<float> serverSamples(const platform::SoundData& sound) {
    std::vector<float> mono;
    const std::size_t frames = sound.frames();
    if (!frames || sound.sampleRate <= 0)
        return mono;
    // step is source frames per server sample. A 44100 Hz sound with a 48000 Hz server gives a
    // step of 0.91875, so 44100 frames become 48000 samples, each taken from the nearest earlier
    // frame.
    const double step = double(sound.sampleRate) / platform::SoundServer::sampleRate;
    const auto count = static_cast<std::size_t>(double(frames) / step);
    mono.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The min keeps rounding from indexing past the last frame; the channels of that frame are
        // averaged into one sample.
        const auto frame = std::min(frames - 1, static_cast<std::size_t>(double(i) * step));
        float sum = 0;
        for (int c = 0; c < sound.channels; ++c)
            sum += sound.samples[frame * std::size_t(sound.channels) + std::size_t(c)];
        mono.push_back(sum / float(sound.channels));
    }
    return mono;
}

} // namespace

bool TonePlayer::ring(platform::SoundData sound) {
    RingOutput output = ringOutput_();
    // lastRing_ records the clamped volume before any stream starts, and stopRinging() ends an
    // earlier ring so that only one ring stream exists.
    output.volume = std::clamp(output.volume, 0, 100);
    const float gain = float(output.volume) / 100.0f;
    lastRing_ = output;
    stopRinging();
    if (output.server) {
        // The samples and the read position are shared with the callback, which outlives this call
        // and pads with silence once they run out.
        auto samples = std::make_shared<std::vector<float>>(serverSamples(sound));
        auto position = std::make_shared<std::size_t>(0);
        platform::PlayOptions options;
        options.name = "Ringtone";
        // Quiet from the first sample: a ring at volume 0 is not heard at all.
        options.gain = gain;
        // The ring lasts as long as its sound, however late the server plays it.
        options.frames = std::max<std::size_t>(samples->size(), 1);
        // When the server finishes, the stream is dropped, so isRinging() turns false.
        options.finished = [this] { ringStream_.reset(); };
        std::string whyNot;
        ringStream_ = output.server->play(
            output.device,
            [samples, position](float* out, std::size_t count) {
                for (std::size_t i = 0; i < count; ++i)
                    out[i] = *position < samples->size() ? (*samples)[(*position)++] : 0.0f;
            },
            nullptr, &whyNot, std::move(options));
        if (ringStream_)
            return true;
        platform::Logf("Sound: the ring cannot be played on its device (%@)", whyNot);
    }
    // Without a server, or when the server refuses, the volume is applied to the samples
    // themselves and the sound goes to the desktop, which leaves isRinging() false.
    for (float& sample : sound.samples)
        sample *= gain;
    return playOnDesktopOutput(sound);
}

void TonePlayer::stopRinging() {
    ringStream_.reset();
}

bool TonePlayer::testSoundFile(const std::string& path, std::string* whyNot) const {
    return platform::readSoundFile(path, whyNot).has_value();
}

// The keypad's tones: a low frequency by row and a high one by column.
platform::SoundData TonePlayer::keyTone(char key, int sampleRate) {
    static constexpr std::string_view kKeys = "123A456B789C*0#D";
    static constexpr double kLow[] = {697, 770, 852, 941};
    static constexpr double kHigh[] = {1209, 1336, 1477, 1633};
    platform::SoundData tone{sampleRate, 1, {}};
    const auto at = kKeys.find(static_cast<char>(std::toupper(static_cast<unsigned char>(key))));
    if (at == std::string_view::npos || sampleRate <= 0)
        return tone;
    // Keys form a four-by-four grid: '5' is at index 5, which is row 1 and column 1, giving 770
    // and 1336 Hz. A lower-case letter finds its upper-case key.
    const double low = kLow[at / 4], high = kHigh[at % 4];
    // Three twentieths of a second: 7200 frames at 48000 Hz.
    const int frames = sampleRate * 3 / 20;
    constexpr double kTwoPi = 6.283185307179586;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / sampleRate;
        // Short ramps at both ends keep the tone from clicking.
        const double ramp = std::min({1.0, double(i) / 240.0, double(frames - i) / 240.0});
        // Each frequency has amplitude 0.25, so the sum stays within plus or minus 0.5; the
        // 240-frame ramps last 5 ms at 48000 Hz.
        tone.samples.push_back(
            float(0.25 * ramp * (std::sin(kTwoPi * low * t) + std::sin(kTwoPi * high * t))));
    }
    return tone;
}

bool TonePlayer::playKeyTone(char key) {
    auto tone = keyTone(key);
    if (tone.samples.empty())
        return false;
    // Only keys that produce a tone are recorded, and they are recorded before the output is
    // tried.
    playedKeys_ += key;
    return playOnDesktopOutput(tone);
}
