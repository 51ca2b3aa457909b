/*
 * Lets a later start of the program hand a request to the instance already running, over a Unix
 * stream socket in the runtime directory named from the bundle identifier and the user. The
 * listening side holds an exclusive flock on a ".lock" file beside the socket and runs a watcher
 * thread. That thread accepts a connection, checks the peer's user, reads the request until the
 * peer shuts its writing side, and posts it to the main run loop. There the handler's reply is
 * written back as a binary property list. The sender connects, checks the peer, writes, shuts down
 * writing and waits for the reply.
 */
#include "app/base/InstanceChannel.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// How long a connection may take to deliver its request before the server gives up on it.
constexpr int requestReadTimeoutMs = 2000;

// Owns one descriptor and closes it when destroyed; it can only be moved, and -1 stands for none.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // The self-move guard keeps the descriptor from being closed under itself.
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // After reset the descriptor is -1, so a second reset closes nothing.
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Looks up the effective user's name reentrantly, into a 16 KiB buffer.
std::string userName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    std::string name;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name) {
        name = found->pw_name;
    }
    // The name becomes part of a file name: anything unusual falls back to the number.
    const bool usable =
        !name.empty() &&
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") == std::string::npos;
    // Example: a name holding a space is not usable, so the numeric user id, such as "1000", is
    // used instead.
    return usable ? name : std::to_string(::geteuid());
}

std::optional<sockaddr_un> socketAddress(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // sun_path also needs room for the terminating zero, so a path as long as the field itself is
    // refused.
    if (text.size() >= sizeof(address.sun_path)) {
        return std::nullopt;
    }
    // Copies the terminating zero as well.
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

bool peerIsSameUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // SO_PEERCRED gives the credentials of the process at the other end; a failed query counts as
    // another user.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::geteuid();
}

// Reads until the peer has finished writing, the limit is passed or the time is up.
std::optional<std::string> readAll(int fd, int timeoutMs, std::size_t limit) {
    // One deadline covers the whole read, so many small chunks cannot stretch it past timeoutMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string data;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return std::nullopt;
        }
        pollfd p{fd, POLLIN, 0};
        // After EINTR the loop recomputes the time left from the same deadline.
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A timeout (0) or any other poll error gives up.
        if (ready <= 0) {
            return std::nullopt;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        // Zero bytes means the peer shut down its writing side, so the message is complete; a peer
        // that sent nothing yields an empty string.
        if (got == 0) {
            return data;
        }
        data.append(buffer, static_cast<std::size_t>(got));
        // The limit is checked after appending. Example: with a limit of 100, a first 4096-byte
        // chunk fails at once.
        if (data.size() > limit) {
            return std::nullopt;
        }
    }
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL makes a closed peer show up as an error rather than as SIGPIPE.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        // A send of zero bytes is treated as failure, so the loop cannot spin.
        if (sent <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// On failure this returns an empty descriptor and stores the errno of the failing step; on success
// it stores 0. The error pointer must not be null.
FileDescriptor connectTo(const sockaddr_un& address, int* error) {
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        *error = errno;
        return {};
    }
    int result;
    do {
        result = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        *error = errno;
        return {};
    }
    *error = 0;
    return fd;
}

// One accepted connection waiting for its answer on the main thread.
struct Connection {
    // The connection is shared so that the posted task can be copied; the socket closes when the
    // last owner lets go.
    FileDescriptor fd;
    std::string request;
};

} // namespace

struct InstanceChannel::Impl {
    // The handler sits behind a shared_ptr, and posted tasks keep only a weak_ptr to it, so a task
    // that runs after stop() sends no reply.
    struct State {
        Handler handler;
    };

    ~Impl() { stop(); }

    // The watcher is woken and joined before anything it uses is closed. The lock goes last, so
    // another instance can take over only after this socket file is gone.
    void stop() {
        if (watcher.joinable()) {
            // One byte in the pipe ends the watcher's poll through its second descriptor.
            const char byte = 0;
            [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite.get(), &byte, 1);
            watcher.join();
        }
        state.reset();
        if (listenFd) {
            listenFd.reset();
            // Another instance may have taken the name over since; only our own file goes.
            struct stat now {};
            // Compared with the device and inode recorded at bind.
            if (::stat(path.c_str(), &now) == 0 && now.st_dev == boundDevice &&
                now.st_ino == boundInode) {
                ::unlink(path.c_str());
            }
        }
        wakeRead.reset();
        wakeWrite.reset();
        lockFd.reset();
    }

    // Runs on the watcher thread and blocks in poll with no timeout.
    void watch() {
        for (;;) {
            pollfd fds[2] = {{listenFd.get(), POLLIN, 0}, {wakeRead.get(), POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            // The wake pipe is checked first: any event on it ends the loop even while a
            // connection waits.
            if (fds[1].revents) {
                return;
            }
            if (!(fds[0].revents & POLLIN)) {
                continue;
            }
            FileDescriptor client(::accept4(listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client) {
                continue;
            }
            // Another user's process has no business starting calls for this one.
            if (!peerIsSameUser(client.get())) {
                continue;
            }
            // Clients are read one at a time on this thread, so one that sends nothing delays the
            // next accept by up to requestReadTimeoutMs.
            auto request = readAll(client.get(), requestReadTimeoutMs, maximumMessageSize);
            if (!request) {
                continue;
            }
            auto connection =
                std::make_shared<Connection>(Connection{std::move(client), std::move(*request)});
            std::weak_ptr<State> weakState = state;
            // The handler runs on the main thread; the watcher goes back to accepting at once.
            platform::RunLoop::main().postFromAnyThread([weakState, connection] {
                auto live = weakState.lock();
                if (!live) {
                    return;
                }
                platform::Value reply;
                std::string why;
                // An unreadable request gets a reply whose "refused" key holds the reason, instead
                // of reaching the handler.
                if (auto value = platform::Value::fromPropertyList(connection->request, &why)) {
                    reply = live->handler(*value);
                } else {
                    platform::Logf(
                        "A request from another start of the program was not readable: %@", why);
                    reply.setObject("refused", "the request is not a property list (" + why + ")");
                }
                // Once this task ends, the connection is released and its socket closes, which the
                // sender reads as the end of the reply.
                writeAll(connection->fd.get(),
                         reply.toPropertyList(platform::PropertyListFormat::Binary));
            });
        }
    }

    fs::path path;
    FileDescriptor lockFd;
    FileDescriptor listenFd;
    FileDescriptor wakeRead;
    FileDescriptor wakeWrite;
    // The identity of the socket file as bound, so that stop() removes only that file.
    dev_t boundDevice = 0;
    ino_t boundInode = 0;
    std::shared_ptr<State> state;
    std::thread watcher;
};

fs::path InstanceChannel::socketPath() {
    return platform::runtimeDirectory() /
           (platform::Bundle::mainBundle().bundleIdentifier() + "-" + userName() + ".socket");
}

InstanceChannel::SendResult InstanceChannel::sendToRunningInstance(const platform::Value& request,
                                                                   double timeout) {
    // Until a connection is made the status keeps SendResult's default; every error after that
    // reports failed.
    SendResult result;
    const auto address = socketAddress(socketPath());
    if (!address) {
        result.error = "the socket's path is too long";
        return result;
    }
    int error = 0;
    FileDescriptor fd = connectTo(*address, &error);
    if (!fd) {
        // Nobody listens (no file, or the file of an instance that has gone).
        result.error = std::strerror(error);
        return result;
    }
    result.status = SendStatus::failed;
    if (!peerIsSameUser(fd.get())) {
        result.error = "the socket belongs to another user";
        return result;
    }
    const std::string bytes = request.toPropertyList(platform::PropertyListFormat::Binary);
    if (bytes.size() > maximumMessageSize) {
        result.error = "the request is too large";
        return result;
    }
    // Shutting the writing side tells the server's readAll that the request is complete.
    if (!writeAll(fd.get(), bytes) || ::shutdown(fd.get(), SHUT_WR) != 0) {
        result.error = "the request could not be sent";
        return result;
    }
    // The timeout is given in seconds. Example: 1.5 waits 1500 ms.
    const auto reply = readAll(fd.get(), static_cast<int>(timeout * 1000), maximumReplySize);
    // An empty reply counts as no answer.
    if (!reply || reply->empty()) {
        result.error = "the running instance did not answer";
        return result;
    }
    auto value = platform::Value::fromPropertyList(*reply);
    if (!value) {
        result.error = "the running instance's answer was not readable";
        return result;
    }
    result.status = SendStatus::delivered;
    result.reply = std::move(*value);
    return result;
}

InstanceChannel::InstanceChannel() : impl_(std::make_unique<Impl>()) {}

InstanceChannel::~InstanceChannel() = default;

// Listening means the watcher thread is running.
bool InstanceChannel::isListening() const {
    return impl_->watcher.joinable();
}

bool InstanceChannel::listen(Handler handler) {
    // A repeated call keeps the first handler and ignores the new one.
    if (isListening()) {
        return true;
    }
    auto& impl = *impl_;
    impl.path = socketPath();
    const auto address = socketAddress(impl.path);
    if (!address) {
        platform::Logf("Links from other programs are not received: the path %@ is too long",
                       impl.path.string());
        return false;
    }
    std::error_code ignored;
    // Errors are ignored here; a missing folder shows up later as a failed bind.
    fs::create_directories(impl.path.parent_path(), ignored);

    // The lock tells a live instance from a socket file left by one that crashed; it goes
    // with the process, however that ends.
    const fs::path lockPath = impl.path.string() + ".lock";
    impl.lockFd = FileDescriptor(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // LOCK_NB returns at once when another live process holds the lock, which this takes as an
    // instance already running.
    if (!impl.lockFd || ::flock(impl.lockFd.get(), LOCK_EX | LOCK_NB) != 0) {
        platform::Logf("Links from other programs go to the instance already running (%@)",
                       impl.path.string());
        impl.lockFd.reset();
        return false;
    }
    ::unlink(impl.path.c_str());

    // The old socket file was unlinked above because bind fails on an existing path; only the lock
    // holder does this.
    impl.listenFd = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int pipeFds[2];
    struct stat bound {};
    // The chained steps stop at the first failure, whose errno is logged. The watcher has not
    // started yet, so stop() only closes what was opened.
    if (!impl.listenFd ||
        ::bind(impl.listenFd.get(), reinterpret_cast<const sockaddr*>(&*address),
               sizeof(*address)) != 0 ||
        ::chmod(impl.path.c_str(), 0600) != 0 || ::listen(impl.listenFd.get(), 16) != 0 ||
        ::stat(impl.path.c_str(), &bound) != 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        platform::Logf("Links from other programs are not received: %@ (%@)",
                       std::string(std::strerror(errno)), impl.path.string());
        impl.stop();
        return false;
    }
    // Recorded after a successful stat so that stop() can recognize this file.
    impl.boundDevice = bound.st_dev;
    impl.boundInode = bound.st_ino;
    impl.wakeRead = FileDescriptor(pipeFds[0]);
    impl.wakeWrite = FileDescriptor(pipeFds[1]);
    impl.state = std::make_shared<Impl::State>(Impl::State{std::move(handler)});
    // The thread captures impl by reference; ~Impl calls stop(), which joins the thread before the
    // members go.
    impl.watcher = std::thread([&impl] { impl.watch(); });
    return true;
}
