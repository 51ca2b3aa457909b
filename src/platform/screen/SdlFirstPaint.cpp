/*
 * Reads the first-paint measurement settings from the environment and prints one report line of
 * start-up time, peak resident memory and page faults. The start time comes from a
 * launcher-supplied microsecond timestamp when that parses, otherwise from the kernel's process
 * start time in /proc/self/stat. The main-view flag is a process-wide atomic set by
 * awaitMainViewPaint and read through mainViewPaintAwaited.
 */
#include "platform/screen/SdlFirstPaint.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

// Under callgrind the counts to each reported paint are dumped apart (a client request, no
// more than a few instructions without valgrind).
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define COUNTS_AT_FIRST_PAINT() CALLGRIND_DUMP_STATS_AT("first-paint")
#else
// Expands to nothing where the callgrind header is absent, so its call compiles either way.
#define COUNTS_AT_FIRST_PAINT()
#endif

namespace platform {

namespace {

// Relaxed loads and stores suffice because the flag guards no other data.
std::atomic<bool> mainViewAwaited{false};

std::optional<double> fromLaunchTimestamp() {
    const char* value = std::getenv("LUMIQ_LAUNCH_US");
    if (!value || !*value)
        return std::nullopt;
    long long launched = 0;
    const std::string_view text(value);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), launched);
    // The whole value must be a positive integer: trailing characters, overflow or zero reject it,
    // e.g. "12abc" fails the end check.
    if (error != std::errc() || end != text.data() + text.size() || launched <= 0)
        return std::nullopt;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Both times are realtime microseconds, so the difference over 1000 is milliseconds; e.g. a
    // launch 1000000 µs before now gives 1000.0.
    const long long nowUs = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    return (nowUs - launched) / 1000.0;
}

// /proc/self/stat's start time (field 22) counts clock ticks since boot.
std::optional<double> fromProcStat() {
    std::ifstream file("/proc/self/stat");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // The command name may hold spaces; fields are counted after its closing parenthesis.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // close + 2 skips the parenthesis and the space after it, so the stream starts at field 3.
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int index = 3; rest >> field; ++index) {
        if (index == 22) {
            startTicks = std::strtoull(field.c_str(), nullptr, 10);
            break;
        }
    }
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    // A zero start means field 22 was missing or unparsable; that, or an unusable tick rate, gives
    // no answer.
    if (!startTicks || ticksPerSecond <= 0)
        return std::nullopt;
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double nowSeconds = boot.tv_sec + boot.tv_nsec / 1e9;
    // Seconds since boot minus start ticks over ticks per second is the process's age; e.g. 100
    // ticks/s, start 5000 ticks, now 52.5 s gives 2500 ms.
    return (nowSeconds - static_cast<double>(startTicks) / ticksPerSecond) * 1000.0;
}

} // namespace

PaintToReport paintToReport() {
    const char* value = std::getenv("LUMIQ_EXIT_AFTER_FIRST_PAINT");
    // Unset, empty or "0" turns the measurement off; "main" selects the main-view mode, and any
    // other value ends at the first window.
    if (!value || !*value || std::string_view(value) == "0")
        return PaintToReport::None;
    return std::string_view(value) == "main" ? PaintToReport::MainView
                                             : PaintToReport::FirstWindow;
}

bool sdlFirstPaintRequested() {
    return paintToReport() == PaintToReport::FirstWindow;
}

void awaitMainViewPaint() {
    // In any other mode the call does nothing and the flag stays false.
    if (paintToReport() == PaintToReport::MainView)
        mainViewAwaited.store(true, std::memory_order_relaxed);
}

bool mainViewPaintAwaited() {
    return mainViewAwaited.load(std::memory_order_relaxed);
}

std::optional<double> millisecondsSinceProcessStart() {
    if (auto ms = fromLaunchTimestamp())
        return ms;
    return fromProcStat();
}

void reportFirstPaint() {
    // -1 is printed when no start time can be read.
    const double ms = millisecondsSinceProcessStart().value_or(-1);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    COUNTS_AT_FIRST_PAINT();
    std::printf("first-paint-ms=%.1f peak-rss-kb=%ld page-faults=%ld\n", ms, usage.ru_maxrss,
                usage.ru_minflt + usage.ru_majflt);
    // Flushed here because reportFirstPaintAndExit ends the process through _Exit, which does not
    // flush stdio buffers.
    std::fflush(stdout);
}

void reportFirstPaintAndExit() {
    reportFirstPaint();
    std::_Exit(0);
}

} // namespace platform
