// WAV sound files the user chooses for alerts: any bytes. The decoder answers a sound or a
// reason; a sound has 1 to 8 channels, whole frames and samples within full scale, and what
// the program writes of it decodes again to the same shape.

#include "FuzzSupport.h"
#include "platform/audio/SoundFile.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string whyNot;
    const auto sound = platform::decodeWave(bytes, &whyNot);
    if (!sound) {
        FUZZ_CHECK(!whyNot.empty());
        return 0;
    }
    FUZZ_CHECK(sound->channels >= 1 && sound->channels <= 8);
    FUZZ_CHECK(sound->sampleRate >= 1000 && sound->sampleRate <= 384000);
    FUZZ_CHECK(!sound->samples.empty() && sound->samples.size() % sound->channels == 0);
    for (float sample : sound->samples)
        FUZZ_CHECK(std::isfinite(sample) && sample >= -1.0f && sample <= 1.0f);
    const auto again = platform::decodeWave(platform::encodeWave16(*sound));
    FUZZ_CHECK(again && again->channels == sound->channels && again->samples.size() == sound->samples.size());
    return 0;
}
