#pragma once

#include "platform/foundation/Format.h"

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The system log: one line on standard error.
void Log(std::string_view line);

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
