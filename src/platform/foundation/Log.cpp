#include "platform/foundation/Log.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// Lines standard error has not taken yet wait in memory up to this many bytes; past it a line
// is dropped and counted.
constexpr std::size_t kWaitingBytes = 1 << 20;
// At exit the lines still waiting get this long without any of them being taken before the
// process ends without them.
constexpr auto kExitPatience = std::chrono::seconds(2);

// Standard error as the log writes it, so that a reader that takes nothing (a paused pager, a
// stalled journal) never holds a writer: a pipe, a FIFO or a terminal is written through a
// description of its own, opened non-blocking (the flag on descriptor 2's description would
// reach every process sharing it, the shell's terminal included); a socket gets non-blocking
// sends; anything else (a file, /dev/null) is written as it is, it never waits for a reader.
// Only system calls that are safe in a signal handler, and no lock.
struct Output {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;
    bool own = false;
    bool socket = false;
    // A pipe or terminal that could not be opened anew: written only when it has room.
    bool pollFirst = false;
};

bool sameFile(const Output& output, const struct stat& status) {
    return output.known && output.device == status.st_dev && output.inode == status.st_ino;
}

void release(Output& output) {
    if (output.own && output.fd >= 0)
        ::close(output.fd);
    output = Output{};
}

// Describes what descriptor 2 is now; an output that still describes it is kept. A descriptor 2
// not open for writing is no standard error (the read end of a pipe that took the number of a
// closed one): nothing is written to it, nor to what its path opens anew.
void describeStandardError(Output& output) {
    struct stat status {};
    const int flags = ::fcntl(STDERR_FILENO, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(STDERR_FILENO, &status) != 0) {
        release(output);
        return;
    }
    if (sameFile(output, status))
        return;
    release(output);
    output.known = true;
    output.device = status.st_dev;
    output.inode = status.st_ino;
    output.fd = STDERR_FILENO;
    if (S_ISSOCK(status.st_mode)) {
        output.socket = true;
    } else if (S_ISFIFO(status.st_mode) || ::isatty(STDERR_FILENO)) {
        const int fd = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            output.fd = fd;
            output.own = true;
        } else {
            output.pollFirst = true;
        }
    }
}

// Writes what the output takes of `size` bytes now: their count, or -1 with errno (EAGAIN when
// it has no room).
ssize_t writeSome(const Output& output, const char* data, std::size_t size) {
    if (output.fd < 0) {
        errno = EBADF;
        return -1;
    }
    if (output.socket) {
        const ssize_t sent = ::send(output.fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0 || errno != ENOTSOCK)
            return sent;
    }
    if (output.pollFirst) {
        pollfd entry{output.fd, POLLOUT, 0};
        if (::poll(&entry, 1, 0) <= 0) {
            errno = EAGAIN;
            return -1;
        }
        if (size > PIPE_BUF)
            size = PIPE_BUF;
    }
    for (;;) {
        const ssize_t written = ::write(output.fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EWOULDBLOCK)
            errno = EAGAIN;
        return written;
    }
}

// The log's state. The lock is only ever held for calls that cannot wait.
struct LogState {
    std::mutex mutex;
    std::function<void(std::string_view)> sink;
    std::function<void(std::string_view)> observer;
    Output output;
    // Bytes standard error has not taken yet, in order, and the lines dropped since the last
    // that waited.
    std::string waiting;
    std::size_t droppedLines = 0;
    // Bytes taken since the start, for the wait at exit.
    unsigned long long taken = 0;
    bool writerRunning = false;
    // Made anew in a child of fork(): the parent's thread waiting on them is not there.
    std::condition_variable work;
    std::condition_variable progress;
};

// Never destroyed: engines let their observer go from their destructors, which may run during
// static destruction, and the writing thread outlives main.
LogState& logState();

void lockBeforeFork() {
    logState().mutex.lock();
}

void unlockInParent() {
    logState().mutex.unlock();
}

// The child has only the thread that forked: the lines waiting were the parent's to write.
void resetInChild() {
    auto& state = logState();
    state.waiting.clear();
    state.droppedLines = 0;
    state.writerRunning = false;
    new (&state.work) std::condition_variable;
    new (&state.progress) std::condition_variable;
    state.mutex.unlock();
}

LogState& logState() {
    static LogState* state = [] {
        auto* made = new LogState;
        ::pthread_atfork(lockBeforeFork, unlockInParent, resetInChild);
        return made;
    }();
    return *state;
}

// Hands standard error what it takes of the waiting bytes. A failure other than want of room
// (a reader gone, a full disk) loses them: nobody can read them there.
void writeWaiting(LogState& state) {
    while (!state.waiting.empty()) {
        const ssize_t written = writeSome(state.output, state.waiting.data(), state.waiting.size());
        if (written < 0 && errno == EAGAIN)
            return;
        if (written <= 0) {
            state.taken += state.waiting.size();
            state.waiting.clear();
        } else {
            state.waiting.erase(0, static_cast<std::size_t>(written));
            state.taken += static_cast<unsigned long long>(written);
        }
        state.progress.notify_all();
    }
}

// Gives the waiting bytes to standard error as it finds room for them.
void writeLater() {
    auto& state = logState();
    std::unique_lock lock(state.mutex);
    for (;;) {
        state.work.wait(lock, [&] { return !state.waiting.empty(); });
        const int fd = state.output.fd;
        lock.unlock();
        pollfd entry{fd, POLLOUT, 0};
        // Bounded: standard error may be replaced meanwhile.
        ::poll(&entry, 1, 200);
        lock.lock();
        describeStandardError(state.output);
        writeWaiting(state);
    }
}

std::string droppedNotice(std::size_t lines) {
    return std::to_string(lines) +
           " lines of the log were dropped: standard error took nothing for a while.\n";
}

// The lines still waiting get the time it takes, while standard error takes some of them;
// the count of those dropped comes last.
void waitForWriterAtExit() {
    auto& state = logState();
    std::unique_lock lock(state.mutex);
    if (state.droppedLines > 0) {
        state.waiting += droppedNotice(state.droppedLines);
        state.droppedLines = 0;
        writeWaiting(state);
        state.work.notify_one();
    }
    while (!state.waiting.empty()) {
        const unsigned long long before = state.taken;
        if (!state.progress.wait_for(lock, kExitPatience, [&] {
                return state.waiting.empty() || state.taken != before;
            }))
            return;
    }
}

void startWriter(LogState& state) {
    if (state.writerRunning)
        return;
    try {
        std::thread(writeLater).detach();
    } catch (const std::system_error&) {
        return;
    }
    state.writerRunning = true;
    static const bool waitsAtExit = std::atexit(waitForWriterAtExit) == 0;
    (void)waitsAtExit;
}

// One line, with the lock held: written at once when nothing waits before it and standard
// error takes it, else left for the writing thread, else dropped.
void writeLine(LogState& state, std::string text) {
    describeStandardError(state.output);
    if (state.output.fd < 0)
        return;
    const std::string notice = state.droppedLines > 0 ? droppedNotice(state.droppedLines) : "";
    if (state.waiting.size() + notice.size() + text.size() > kWaitingBytes) {
        ++state.droppedLines;
        return;
    }
    state.droppedLines = 0;
    state.waiting += notice;
    state.waiting += text;
    writeWaiting(state);
    if (!state.waiting.empty()) {
        startWriter(state);
        state.work.notify_one();
    }
}

} // namespace

void Log(std::string_view line) {
    auto& state = logState();
    std::function<void(std::string_view)> sink;
    std::function<void(std::string_view)> observer;
    {
        std::lock_guard lock(state.mutex);
        observer = state.observer;
    }
    if (observer)
        observer(line);
    {
        std::lock_guard lock(state.mutex);
        sink = state.sink;
        if (!sink) {
            // One write per line keeps lines from different threads whole.
            std::string text(line);
            if (text.empty() || text.back() != '\n')
                text.push_back('\n');
            writeLine(state, std::move(text));
            return;
        }
    }
    sink(line);
}

void LogAtOnce(std::string_view line) {
    char text[512];
    std::size_t size = line.size() < sizeof text - 1 ? line.size() : sizeof text - 1;
    std::memcpy(text, line.data(), size);
    if (size == 0 || text[size - 1] != '\n')
        text[size++] = '\n';
    Output output;
    describeStandardError(output);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = writeSome(output, text + done, size - done);
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    release(output);
}

void setLogObserver(std::function<void(std::string_view)> observer) {
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    state.observer = std::move(observer);
}

void setLogSink(std::function<void(std::string_view)> sink) {
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    state.sink = std::move(sink);
}

} // namespace platform
