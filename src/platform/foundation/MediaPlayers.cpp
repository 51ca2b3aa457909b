/*
 * Keeps one process-wide MediaPlayers behind a mutex: shared() builds it lazily from the factory,
 * setFactory() replaces the factory, and setShared() installs an instance directly.
 */
#include "platform/foundation/MediaPlayers.h"

#include <mutex>

namespace platform {
namespace {

struct Shared {
    std::mutex mutex;
    std::function<std::unique_ptr<MediaPlayers>()> factory;
    std::shared_ptr<MediaPlayers> players;
    // Stops the factory from being called again, even when it returned nullptr, until setFactory
    // or setShared clears or sets it.
    bool made = false;
};

Shared& state() {
    static Shared shared;
    return shared;
}

} // namespace

std::shared_ptr<MediaPlayers> MediaPlayers::shared() {
    Shared& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.players && !s.made && s.factory) {
        s.made = true;
        // Made under the lock, so concurrent first callers share one instance.
        s.players = s.factory();
    }
    return s.players;
}

void MediaPlayers::setFactory(std::function<std::unique_ptr<MediaPlayers>()> factory) {
    Shared& s = state();
    std::lock_guard lock(s.mutex);
    s.factory = std::move(factory);
    s.made = false;
}

void MediaPlayers::setShared(std::unique_ptr<MediaPlayers> players) {
    Shared& s = state();
    std::shared_ptr<MediaPlayers> old;
    {
        std::lock_guard lock(s.mutex);
        // The old instance is moved into `old` and released when the function returns, after the
        // lock is gone, so its destructor never runs while the mutex is held. Passing nullptr
        // clears `made`, so the factory is used again on the next shared().
        old = std::move(s.players);
        s.players = std::move(players);
        s.made = s.players != nullptr;
    }
}

} // namespace platform
