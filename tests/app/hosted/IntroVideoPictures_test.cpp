#include "BuildPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/Movie.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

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
// user's alone: a new one, and one left world-writable by an earlier run. The framework finds
// its cache once a process: each opening is made by this program again, in a process of its
// own, running the disabled test below.
TEST(IntroVideoPictures, DISABLED_OpensTheMovieUnderUmaskZero) {
    ::unsetenv("GST_REGISTRY");
    ::unsetenv("GST_REGISTRY_1_0");
    ::umask(0);
    std::string error;
    auto movie = platform::Movie::open(
        std::filesystem::path(build_paths::resourcesDir()) / "video" / "intro.webm", &error);
    ASSERT_TRUE(movie) << error;
}

mode_t registryFolderModeAfterOpening(const std::filesystem::path& cache) {
    const std::string filter =
        "--gtest_filter=IntroVideoPictures.DISABLED_OpensTheMovieUnderUmaskZero";
    const std::string disabled = "--gtest_also_run_disabled_tests";
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> environment{"XDG_CACHE_HOME=" + cache.string()};
    for (char** entry = environ; *entry; ++entry)
        if (std::string_view(*entry).rfind("XDG_CACHE_HOME=", 0) != 0)
            environment.emplace_back(*entry);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(filter.c_str()),
                            const_cast<char*>(disabled.c_str()), nullptr};
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    EXPECT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()),
              0);
    int status = -1;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the movie did not open";
    struct stat info {};
    EXPECT_EQ(::stat((cache / "gstreamer-1.0").c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(IntroVideoPictures, UnderUmaskZeroTheRegistryFolderIsTheUsersAlone) {
    foundation_test::TempDir home;
    EXPECT_EQ(registryFolderModeAfterOpening(home / "cache"), 0700u) << "a new one";
    struct stat info {};
    ASSERT_EQ(::stat((home / "cache").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "the cache folder made for it too";

    std::filesystem::create_directories(home / "left" / "gstreamer-1.0");
    ::chmod((home / "left" / "gstreamer-1.0").c_str(), 0777);
    EXPECT_EQ(registryFolderModeAfterOpening(home / "left"), 0700u) << "one left world-writable";
}

} // namespace
