#include "platform/foundation/Log.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex& logMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::function<void(std::string_view)>& logSink() {
    static std::function<void(std::string_view)> sink;
    return sink;
}

// Never destroyed: engines let their observer go from their destructors, which may run during
// static destruction.
std::function<void(std::string_view)>& logObserver() {
    static auto* observer = new std::function<void(std::string_view)>;
    return *observer;
}

} // namespace

void Log(std::string_view line) {
    std::function<void(std::string_view)> sink;
    std::function<void(std::string_view)> observer;
    {
        std::lock_guard lock(logMutex());
        observer = logObserver();
    }
    if (observer)
        observer(line);
    {
        std::lock_guard lock(logMutex());
        sink = logSink();
        if (!sink) {
            // One write per line keeps lines from different threads whole.
            std::string text(line);
            if (text.empty() || text.back() != '\n')
                text.push_back('\n');
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
            return;
        }
    }
    sink(line);
}

void setLogObserver(std::function<void(std::string_view)> observer) {
    std::lock_guard lock(logMutex());
    logObserver() = std::move(observer);
}

void setLogSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(logMutex());
    logSink() = std::move(sink);
}

} // namespace platform
