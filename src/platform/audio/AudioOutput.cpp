/*
 * Plays decoded sounds through one SDL audio device that is opened lazily on the first play, mixed
 * on SDL's audio thread and paused from the main run loop once quiet. play converts each sound to
 * the fixed 48 kHz stereo float format and appends it as a Voice under mutex_. SDL calls fill,
 * which hands the buffer to mix, which sums and clamps the voices, drops finished ones and runs
 * the first-samples hook. mutex_ guards voices_ and the hook, the state shared by the main and
 * audio threads. Before SDL's audio first starts, SDL's messages and the ALSA library's messages
 * are routed to the log.
 */
#include "platform/audio/AudioOutput.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedLibrary.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fmt/format.h>

namespace platform {
namespace {

// The one format the device is opened with and every voice is converted to, so mix only ever adds
// samples of the same rate and channel layout.
constexpr int kRate = 48000;
constexpr int kChannels = 2;
// A failed opening is tried again after this many seconds, at the next play.
constexpr double kRetryAfter = 5;

// Seconds on the steady clock, which wall-clock changes cannot move, so the retry delay measures
// real elapsed time.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The sound library under SDL's audio prints its errors ("cannot find card") to standard error
// itself by default, from whatever thread opened the device, the main thread among them: a
// reader that takes nothing would hold it. Its handler is set to the log's before SDL's audio
// first opens it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
struct AlsaFunctions {
    int (*setErrorHandler)(AlsaErrorHandler handler) = nullptr;
    const char* (*errorText)(int error) = nullptr;
};

// The table counts as loaded only when both symbols resolve; without them the ALSA handler is not
// installed.
const AlsaFunctions* alsa() {
    return loadOnce<AlsaFunctions>(
        {"libasound.so.2"}, [](const SharedLibrary& library, AlsaFunctions& table) {
            return library.find(table.setErrorHandler, "snd_lib_error_set_handler") &&
                   library.find(table.errorText, "snd_strerror");
        });
}

extern "C" [[gnu::format(printf, 5, 6)]] void
logAlsaError(const char* file, int line, const char* function, int error, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    const char* reason = error != 0 && alsa() ? alsa()->errorText(error) : nullptr;
    Log(fmt::format("ALSA lib {}:{}:({}) {}{}{}", file ? file : "", line, function ? function : "",
                    text, reason ? ": " : "", reason ? reason : ""));
}

// SDL prints what it logs to standard error too.
void logSdlMessage(void*, int, SDL_LogPriority, const char* message) {
    Log(message);
}

void sendSoundLibraryMessagesToLog() {
    // The static local's initializer runs once even when several threads reach it together, so the
    // handlers are installed a single time.
    static const bool sent = [] {
        SDL_LogSetOutputFunction(logSdlMessage, nullptr);
        if (const AlsaFunctions* functions = alsa())
            functions->setErrorHandler(logAlsaError);
        return true;
    }();
    (void)sent;
}

} // namespace

AudioOutput& AudioOutput::shared() {
    // Never destroyed: the audio thread may still be running when static destruction begins.
    static AudioOutput* output = new AudioOutput();
    return *output;
}

bool AudioOutput::open() {
    if (device_)
        return true;
    // A lastFailure_ of -1 means no failure is pending. Example: a failure at 100 s makes a play
    // at 103 s return false at once, and a play at 106 s tries again.
    if (lastFailure_ >= 0 && monotonicSeconds() - lastFailure_ < kRetryAfter)
        return false;
    sendSoundLibraryMessagesToLog();
    // Each failure path records the reason in lastError_ for the caller and the time, so the retry
    // delay applies.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        lastError_ = std::string("no sound output: ") + SDL_GetError();
        Log(lastError_);
        lastFailure_ = monotonicSeconds();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = 1024;
    want.callback = &AudioOutput::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // SDL converts to what the device takes, so the mixer always works on one format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // The subsystem is quit on failure so that each successful SDL_InitSubSystem stays paired with
    // the SDL_QuitSubSystem in close.
    if (!device_) {
        lastError_ = std::string("no sound output: ") + SDL_GetError();
        Log(lastError_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        lastFailure_ = monotonicSeconds();
        return false;
    }
    // Set from the constants rather than from `have`, since SDL converts to the device's own
    // format behind the spec asked for.
    rate_ = kRate;
    channels_ = kChannels;
    lastError_.clear();
    lastFailure_ = -1;
    return true;
}

// Closing the device first stops the callback, so clearing voices_ afterwards leaves nothing for
// mix to resume; the failure time is reset so the next play opens at once.
void AudioOutput::close() {
    if (!device_)
        return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard lock(mutex_);
    voices_.clear();
    lastFailure_ = -1;
}

bool AudioOutput::play(const SoundData& sound) {
    if (sound.samples.empty() || sound.channels < 1)
        return false;
    if (!open())
        return false;
    Voice voice;
    // A sound already at the device's rate and channel count is copied as is; any other goes
    // through an SDL_AudioStream that resamples and remixes it.
    if (sound.sampleRate == rate_ && sound.channels == channels_) {
        voice.samples = sound.samples;
    } else {
        SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(sound.channels),
                                                     sound.sampleRate, AUDIO_F32SYS,
                                                     static_cast<Uint8>(channels_), rate_);
        if (!stream) {
            lastError_ = std::string("the sound cannot be converted: ") + SDL_GetError();
            Log(lastError_);
            return false;
        }
        SDL_AudioStreamPut(stream, sound.samples.data(),
                           static_cast<int>(sound.samples.size() * sizeof(float)));
        // Flushing makes the stream hand out the samples it still holds back, so the tail of the
        // sound is not lost.
        SDL_AudioStreamFlush(stream);
        voice.samples.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)) / sizeof(float));
        const int got = SDL_AudioStreamGet(stream, voice.samples.data(),
                                           static_cast<int>(voice.samples.size() * sizeof(float)));
        // Shrinks to what was actually returned; a negative result leaves the voice empty, which
        // is refused below.
        voice.samples.resize(got > 0 ? static_cast<std::size_t>(got) / sizeof(float) : 0);
        SDL_FreeAudioStream(stream);
    }
    if (voice.samples.empty())
        return false;
    // Length in seconds of interleaved samples: 96000 samples at 2 channels and 48000 Hz is 1
    // second, so the pause check runs after 1.5 s.
    const double seconds = double(voice.samples.size()) / (channels_ * rate_);
    {
        std::lock_guard lock(mutex_);
        voices_.push_back(std::move(voice));
    }
    SDL_PauseAudioDevice(device_, 0);
    pauseWhenQuiet(seconds + 0.5);
    return true;
}

// A paused device costs the sound server nothing; the check runs on the main loop after the
// sound should have ended.
void AudioOutput::pauseWhenQuiet(double after) {
    // The check runs in the modal-panel and event-tracking modes too, so a sound that ends under
    // an open panel or during a drag still pauses the device.
    RunLoop::main().performAfterDelay(after, [this] {
        if (device_ && !isPlaying())
            SDL_PauseAudioDevice(device_, 1);
    }, {DefaultRunLoopMode, ModalPanelRunLoopMode, EventTrackingRunLoopMode});
}

// The device stays unpaused until a pause check already scheduled by a play finds no voices.
void AudioOutput::stopAll() {
    std::lock_guard lock(mutex_);
    voices_.clear();
}

// A voice stays in voices_ until mix has handed out its last samples, so this turns false only
// after the audio thread drains it.
bool AudioOutput::isPlaying() const {
    std::lock_guard lock(mutex_);
    return !voices_.empty();
}

void AudioOutput::setFirstSamplesHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    firstSamplesHook_ = std::move(hook);
}

// SDL's C callback: userdata is the AudioOutput set in open, and the byte length becomes a count
// of floats, so 8192 bytes for 1024 stereo frames give 2048.
void AudioOutput::fill(void* self, unsigned char* stream, int length) {
    static_cast<AudioOutput*>(self)->mix(reinterpret_cast<float*>(stream),
                                         static_cast<std::size_t>(length) / sizeof(float));
}

void AudioOutput::mix(float* out, std::size_t count) {
    // SDL requires the callback to fill the whole buffer, so it starts as silence and the voices
    // are added onto it.
    std::fill(out, out + count, 0.0f);
    std::lock_guard lock(mutex_);
    bool first = false;
    for (Voice& voice : voices_) {
        // A voice with fewer samples left than the buffer adds only those; the rest of the buffer
        // keeps the other voices or silence.
        const std::size_t n = std::min(count, voice.samples.size() - voice.position);
        for (std::size_t i = 0; i < n; ++i)
            out[i] += voice.samples[voice.position + i];
        voice.position += n;
        // first becomes true when any voice contributes for the first time in this buffer.
        first = first || !voice.started;
        voice.started = true;
    }
    // Summed voices can pass full scale: two voices at 0.8 add to 1.6, which is clamped to 1.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [](const Voice& v) { return v.position >= v.samples.size(); }),
                  voices_.end());
    // The hook runs on the audio thread with mutex_ held, so it must not call isPlaying, stopAll
    // or setFirstSamplesHook, which lock the same mutex.
    if (first && firstSamplesHook_)
        firstSamplesHook_();
}

} // namespace platform
