#include "BuildPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/Movie.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Real time passes (the media framework decodes on its own threads) until `done`, or 20 s;
// the main run loop takes what they post only when `runLoop` is set.
bool waitInRealTime(const std::function<bool()>& done, bool runLoop = true) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
        if (runLoop)
            platform::RunLoop::main().runFor(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// A main run loop that stalls while the video plays (a busy machine, a long redraw) gets
// every picture afterwards, in order and late, and the end only after the last of them. The
// pictures used to be kept one at a time, each replacing the one before it, so a stalled
// loop lost all but the newest.
TEST(IntroVideoPictures, AStalledRunLoopShowsEveryPictureLateAndTheEndAfterTheLast) {
    std::string error;
    auto movie = platform::Movie::open(
        std::filesystem::path(build_paths::resourcesDir()) / "video" / "intro.webm", &error);
    ASSERT_TRUE(movie) << error;
    std::vector<double> times;
    bool ended = false;
    std::size_t picturesAtEnd = 0;
    movie->onFrame = [&] {
        const double time = movie->currentFrame()->time;
        if (times.empty() || time > times.back())
            times.push_back(time);
    };
    movie->onEnd = [&](const std::string& why) {
        EXPECT_EQ(why, "");
        ended = true;
        picturesAtEnd = times.size();
    };
    movie->setCurrentTime(movie->duration() - 2);
    movie->play();
    ASSERT_TRUE(waitInRealTime([&] { return movie->framesDecoded() >= 6; }, false))
        << "the framework decodes while the loop stands still";
    EXPECT_TRUE(times.empty());

    ASSERT_TRUE(waitInRealTime([&] { return ended; }));
    EXPECT_EQ(movie->framesDropped(), 0u);
    ASSERT_GE(times.size(), 40u) << "two seconds at 25 pictures a second";
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_LT(times[i] - times[i - 1], 0.05) << "a picture is missing after " << times[i - 1];
    EXPECT_GT(times.back(), movie->duration() - 0.1);
    EXPECT_EQ(picturesAtEnd, times.size()) << "the end comes after the last picture";
}

// Under umask 000 the media framework would make its cache folder, which holds the registry of
// plug-ins it loads, writable by anyone. The intro movie opens with a cache folder of the
// user's alone: a new one, and one left world-writable by an earlier run. (The framework reads
// where the cache is once a process: each case is a test of its own.)
struct RegistryFolder {
    static mode_t modeAfterOpening(const std::filesystem::path& cache) {
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        ::unsetenv("GST_REGISTRY");
        ::unsetenv("GST_REGISTRY_1_0");
        const mode_t previous = ::umask(0);
        std::string error;
        auto movie = platform::Movie::open(
            std::filesystem::path(build_paths::resourcesDir()) / "video" / "intro.webm", &error);
        ::umask(previous);
        EXPECT_TRUE(movie) << error;
        struct stat info {};
        EXPECT_EQ(::stat((cache / "gstreamer-1.0").c_str(), &info), 0);
        return info.st_mode & 07777;
    }
};

TEST(IntroVideoPictures, UnderUmaskZeroANewRegistryFolderIsTheUsersAlone) {
    foundation_test::TempDir home;
    EXPECT_EQ(RegistryFolder::modeAfterOpening(home / "cache"), 0700u);
    struct stat info {};
    ASSERT_EQ(::stat((home / "cache").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "the cache folder made for it too";
}

TEST(IntroVideoPictures, UnderUmaskZeroAWorldWritableRegistryFolderBecomesTheUsersAlone) {
    foundation_test::TempDir home;
    std::filesystem::create_directories(home / "cache" / "gstreamer-1.0");
    ::chmod((home / "cache" / "gstreamer-1.0").c_str(), 0777);
    EXPECT_EQ(RegistryFolder::modeAfterOpening(home / "cache"), 0700u);
}

} // namespace
