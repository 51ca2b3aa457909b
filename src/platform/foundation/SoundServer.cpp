/*
 * Keeps the program's one shared sound server behind a mutex: shared() makes it from the factory
 * on first call, setFactory installs a new factory, and setShared puts a server in place directly.
 * soundLevel turns a block of samples into a 0 to 100 meter level.
 */
#include "platform/foundation/SoundServer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform {
namespace {

constexpr double kFloorDecibels = 48.0;

struct Shared {
    std::mutex mutex;
    std::function<std::unique_ptr<SoundServer>()> factory;
    std::shared_ptr<SoundServer> server;
    // Set once the factory has run, so a factory that returned null is not called again until
    // setFactory or setShared(nullptr).
    bool made = false;
};

Shared& state() {
    static Shared shared;
    return shared;
}

} // namespace

std::shared_ptr<SoundServer> SoundServer::shared() {
    Shared& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.server && !s.made && s.factory) {
        s.made = true;
        s.server = s.factory();
    }
    return s.server;
}

void SoundServer::setFactory(std::function<std::unique_ptr<SoundServer>()> factory) {
    Shared& s = state();
    std::lock_guard lock(s.mutex);
    s.factory = std::move(factory);
    s.made = false;
}

void SoundServer::setShared(std::unique_ptr<SoundServer> server) {
    Shared& s = state();
    // The replaced server is released here, after the lock is dropped, so its destructor never
    // runs under the mutex.
    std::shared_ptr<SoundServer> old;
    {
        std::lock_guard lock(s.mutex);
        old = std::move(s.server);
        s.server = std::move(server);
        s.made = s.server != nullptr;
    }
}

int soundLevel(const float* samples, std::size_t count) {
    if (!samples || count == 0)
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / double(count));
    if (!(rms > 0))
        return 0;
    const double decibels = 20.0 * std::log10(rms);
    // -48 dB maps to 0 and 0 dB to 100; an RMS of 0.5 is about -6.02 dB, giving 87.46, rounded to
    // 87.
    const double level = (decibels + kFloorDecibels) / kFloorDecibels * 100.0;
    return static_cast<int>(std::clamp(std::lround(level), 0L, 100L));
}

} // namespace platform
