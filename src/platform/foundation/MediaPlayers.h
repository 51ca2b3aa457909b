#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The desktop's music and video players (MPRIS players on the session bus): those playing are
// paused while a call goes on and played again after it. The program's control is made on
// first use by the factory that main() sets; tests set their own.
class MediaPlayers {
public:
    // Gets the names of the players it paused, on the main run loop.
    using Paused = std::function<void(std::vector<std::string> players)>;

    virtual ~MediaPlayers() = default;
    // Pauses every player that is playing now, without blocking the caller.
    virtual void pausePlaying(Paused paused) = 0;
    // Plays the players again (those that are gone are skipped).
    virtual void resume(const std::vector<std::string>& players) = 0;

    // The program's control, made by the factory on first use; nullptr without one.
    static std::shared_ptr<MediaPlayers> shared();
    static void setFactory(std::function<std::unique_ptr<MediaPlayers>()> factory);
    // Puts `players` in place of the shared one (tests); nullptr forgets it.
    static void setShared(std::unique_ptr<MediaPlayers> players);
};

} // namespace platform
