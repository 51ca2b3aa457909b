#pragma once

#include "platform/foundation/Format.h"

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The system log: one line on standard error. Never waits for a reader: lines standard error
// does not take at once (a pipe nobody drains) wait in memory, up to 1 MB, for a thread to write
// them, and past that are dropped and counted; at exit they get 2 s without progress. A reader
// gone or a failed write loses the line.
void Log(std::string_view line);

// For a thread about to end the process while others may hold the log: writes the line (up to
// 511 bytes) to standard error as far as it takes it now, with no lock, no allocation and only
// calls safe in a signal handler; the sink and the observer do not see it.
void LogAtOnce(std::string_view line);

template <class... Args>
void Logf(std::string_view format, const Args&... args) {
    Log(formatString(format, args...));
}

// Tests capture log lines; nullptr restores standard error.
void setLogSink(std::function<void(std::string_view)> sink);

// Also hands every line to `observer` (the engine's log files), from whatever thread logged
// it; an empty observer removes the one set before.
void setLogObserver(std::function<void(std::string_view)> observer);

} // namespace platform
