#pragma once

// A video file decoded by the desktop's media framework (GStreamer), for the program to draw
// into its own windows. The framework lives in a module of its own, loaded the first time a
// movie is opened: its libraries and plug-ins are large and most sessions never show a video.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One decoded picture: rows of 32-bit pixels, blue, green, red and alpha bytes in that order
// (what Cairo's ARGB32 is on this machine), the alpha opaque.
struct MovieFrame {
    int width = 0;
    int height = 0;
    int stride = 0;
    double time = 0; // seconds from the start
    std::vector<std::uint8_t> pixels;
};

class Movie {
public:
    virtual ~Movie() = default;

    // Opens the file and shows its first picture, not playing; nullptr with why in `error`
    // when the framework cannot be loaded or the file cannot be played.
    static std::shared_ptr<Movie> open(const std::filesystem::path& file, std::string* error);
    // Whether the framework's module could be loaded (it is loaded by this call).
    static bool available(std::string* error = nullptr);

    // Seconds; 0 when the file does not say.
    virtual double duration() const = 0;
    virtual double currentTime() const = 0;
    // Moves to `seconds` (clamped to the movie); playing goes on from there.
    virtual void setCurrentTime(double seconds) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    // Shows the last picture and stops; the end is not told for it.
    virtual void gotoEnd() = 0;
    // The picture to show now (null before the first).
    virtual std::shared_ptr<const MovieFrame> currentFrame() const = 0;
    // Pictures decoded while playing, and pictures lost before the program took them
    // (dropped). Pictures wait in order until the main run loop takes them, one a pass, so a
    // loop that is late shows them late rather than losing any; a seek discards those of the
    // old place, which does not count.
    virtual std::uint64_t framesDecoded() const = 0;
    virtual std::uint64_t framesDropped() const = 0;

    // Both run on the main run loop: a new picture is there; playing reached the end of the
    // file (or the file broke off: `error` says why, else empty).
    std::function<void()> onFrame;
    std::function<void(const std::string& error)> onEnd;
};

// What the module borrows from the program.
struct MovieModuleHooks {
    // Runs the task on the program's main run loop, from any thread.
    void (*postToMain)(std::function<void()> task);
    // A line for the program's log, from any thread.
    void (*log)(const std::string& line);
};
using MovieModuleOpen = Movie* (*)(const MovieModuleHooks* hooks, const char* file,
                                   std::string* error);
inline constexpr const char* kMovieModuleOpenSymbol = "lumiq_movie_open";
inline constexpr const char* kMovieModuleName = "liblumiq_movie.so";

} // namespace platform
