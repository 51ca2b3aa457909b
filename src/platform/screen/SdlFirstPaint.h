#pragma once

#include <optional>

// The start-up measurement: with LUMIQ_EXIT_AFTER_FIRST_PAINT=1 in the environment the SDL
// backend ends the process as soon as the first window's pixels reached the X server, after
// printing one line:
//   first-paint-ms=<ms since the process started> peak-rss-kb=<kB> page-faults=<n>
// With LUMIQ_EXIT_AFTER_FIRST_PAINT=main the first window's paint prints the same line and the
// process goes on; it ends at the first paint after the program said its main view is up
// (awaitMainViewPaint), printing the line once more. The page faults are the process's minor
// and major ones so far.
// LUMIQ_LAUNCH_US (microseconds since the epoch, taken by whoever launched the process) gives
// a finer start than the kernel's process start time, which counts in clock ticks.
namespace platform {

enum class PaintToReport { None, FirstWindow, MainView };
PaintToReport paintToReport();
// True when the measurement ends at the first window's paint.
bool sdlFirstPaintRequested();
// The program's main view is up: the next paint ends the measurement (with
// LUMIQ_EXIT_AFTER_FIRST_PAINT=main; nothing otherwise).
void awaitMainViewPaint();
bool mainViewPaintAwaited();
// Milliseconds since the process started, when that can be read.
std::optional<double> millisecondsSinceProcessStart();
// Prints the line (and, under valgrind's callgrind, dumps the counts so far under the label
// "first-paint").
void reportFirstPaint();
// Prints the line and ends the process at once (no destructors: the measurement is over).
[[noreturn]] void reportFirstPaintAndExit();

} // namespace platform
