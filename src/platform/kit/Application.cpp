#include "platform/kit/Application.h"
#include "platform/kit/Window.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/Menu.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

// Never destroyed: an exit() from anywhere (Xlib's fatal-error handler, a fatal start-up
// error) runs static destructors in an order nobody chose, and the application's objects
// would then be torn down after the services they use. main() lets it go itself.
std::unique_ptr<Application>& sharedHolder() {
    static auto* application = new std::unique_ptr<Application>();
    return *application;
}

// The write end of the signal pipe; the handler may only touch lock-free atomics.
std::atomic<int> signalWriteFd{-1};

extern "C" void onTerminationSignal(int signo) {
    const int savedErrno = errno;
    const int fd = signalWriteFd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signo);
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

// How much processor time the main thread may spend after a signal without taking up its quit
// before the process ends without it. Counted in the main thread's own time, not the clock's: a
// main thread starved on a loaded machine is slow, not busy, and still quits in order.
constexpr int kSignalGraceMilliseconds = 700;
// How often the signal thread looks at the main thread's time while it waits.
constexpr int kSignalLookMilliseconds = 50;
// A main thread that neither runs nor takes up the quit for this long (blocked, not busy) is
// ended too.
constexpr int kSignalBlockedMilliseconds = 10'000;

// The processor time a thread has spent, in milliseconds; -1 when it cannot be read.
long long threadMilliseconds(clockid_t clock) {
    timespec spent{};
    if (::clock_gettime(clock, &spent) != 0)
        return -1;
    return static_cast<long long>(spent.tv_sec) * 1000 + spent.tv_nsec / 1'000'000;
}

long long wallMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The next byte on the signal pipe within `milliseconds`: a signal's number, 0 when the watcher
// ends, -1 when none came.
int nextSignalWithin(int fd, int milliseconds) {
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, milliseconds);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        unsigned char byte = 0;
        const auto n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        return n <= 0 ? 0 : byte;
    }
}

// A log line put together without allocating: the signal thread may end the process while
// another thread holds the allocator's or the log's lock.
class EndingLine {
public:
    EndingLine& operator<<(std::string_view text) {
        const std::size_t room = sizeof text_ - size_;
        const std::size_t count = text.size() < room ? text.size() : room;
        std::memcpy(text_ + size_, text.data(), count);
        size_ += count;
        return *this;
    }
    EndingLine& operator<<(long long number) {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, number);
        return *this << std::string_view(digits, static_cast<std::size_t>(written.ptr - digits));
    }
    std::string_view text() const { return {text_, size_}; }

private:
    char text_[256];
    std::size_t size_ = 0;
};

// Why the signal thread ends the process without the main thread's quit.
enum class EndReason { Busy, Blocked, SecondSignal };

// Ends the process from the signal thread while the main thread has not taken up the quit.
// Nothing of the main thread's is touched, it may be in the middle of changing it: the stores
// are made to survive a process that stops anywhere (a database's unfinished transaction is
// rolled back when it is next opened, files are replaced whole by a rename), and only what was
// not yet saved is lost. The road to _exit takes no lock and never waits: the main thread may
// hold the log, standard error may be a pipe nobody drains.
[[noreturn]] void endAtOnce(EndReason reason, int signo, int firstSigno) {
    EndingLine line;
    switch (reason) {
    case EndReason::Busy:
        line << "The program did not take up the quit for signal " << firstSigno << " within "
             << kSignalGraceMilliseconds
             << " ms of its main thread's time (its main thread is busy); it ends now.";
        break;
    case EndReason::Blocked:
        line << "The program did not take up the quit for signal " << firstSigno << " within "
             << kSignalBlockedMilliseconds / 1000
             << " s (its main thread is blocked); it ends now.";
        break;
    case EndReason::SecondSignal:
        line << "A second signal (" << signo
             << ") came before the program took up the quit for signal " << firstSigno
             << "; it ends now.";
        break;
    }
    LogAtOnce(line.text());
    ::_exit(128 + signo);
}

} // namespace

// A self-pipe: the signal handler writes the signal's number, a small thread reads it and
// hands a terminate() to the main run loop. A zero byte tells the thread to end.
struct Application::SignalWatcher {
    int fds[2] = {-1, -1};
    std::thread thread;
    struct sigaction previousInt {};
    struct sigaction previousTerm {};
    bool installed = false;

    bool start() {
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        // Started on the main thread: its processor time tells busy from starved.
        clockid_t mainClock = CLOCK_MONOTONIC;
        if (::pthread_getcpuclockid(::pthread_self(), &mainClock) != 0) {
            mainClock = CLOCK_MONOTONIC;
        }
        thread = std::thread([readFd = fds[0], mainClock] {
            // Set once the main run loop has taken up the quit a signal asked for.
            auto taken = std::make_shared<std::atomic<bool>>(false);
            for (;;) {
                unsigned char byte = 0;
                const auto n = ::read(readFd, &byte, 1);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0 || byte == 0) {
                    return;
                }
                taken->store(false);
                RunLoop::main().postFromAnyThread([taken] {
                    taken->store(true);
                    Application::sharedApplication().terminateForSignal();
                });
                // A main thread busy with one long task never reads the quit: unless it takes
                // it up before it has spent the grace of its own time, or a second signal
                // comes, the process ends here.
                const long long startedSpent = threadMilliseconds(mainClock);
                const long long startedWall = wallMilliseconds();
                for (;;) {
                    const int next = nextSignalWithin(readFd, kSignalLookMilliseconds);
                    if (next == 0) {
                        return;
                    }
                    if (next > 0) {
                        endAtOnce(EndReason::SecondSignal, next, byte);
                    }
                    if (taken->load()) {
                        break;
                    }
                    const long long spent = threadMilliseconds(mainClock);
                    const long long waited = wallMilliseconds() - startedWall;
                    const long long used =
                        startedSpent < 0 || spent < 0 ? waited : spent - startedSpent;
                    if (used >= kSignalGraceMilliseconds) {
                        endAtOnce(EndReason::Busy, byte, byte);
                    }
                    if (waited >= kSignalBlockedMilliseconds) {
                        endAtOnce(EndReason::Blocked, byte, byte);
                    }
                }
            }
        });
        signalWriteFd.store(fds[1]);
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previousInt);
        sigaction(SIGTERM, &action, &previousTerm);
        installed = true;
        return true;
    }

    ~SignalWatcher() {
        if (installed) {
            sigaction(SIGINT, &previousInt, nullptr);
            sigaction(SIGTERM, &previousTerm, nullptr);
        }
        signalWriteFd.store(-1);
        if (thread.joinable()) {
            const unsigned char quit = 0;
            [[maybe_unused]] const auto written = ::write(fds[1], &quit, 1);
            thread.join();
        }
        for (int fd : fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
};

Application& Application::sharedApplication() {
    auto& holder = sharedHolder();
    if (!holder) {
        holder = std::make_unique<Application>();
    }
    return *holder;
}

void Application::resetSharedApplication() {
    // Moved out first, so that objects torn down with it that ask for the shared application
    // get a fresh one instead of the one being destroyed.
    auto old = std::move(sharedHolder());
    old.reset();
}

Application::Application() = default;

Application::~Application() {
    stopHandlingTerminationSignals();
    releaseTopLevelObjects();
}

bool Application::loadMainInterfaceDefinition(std::string_view name) {
    auto objects = InterfaceDefinition::load(name, this);
    if (!objects) {
        return false;
    }
    topLevelObjects_.insert(topLevelObjects_.end(), objects->begin(), objects->end());
    return true;
}

void Application::releaseTopLevelObjects() {
    auto objects = std::move(topLevelObjects_);
    topLevelObjects_.clear();
    objects.clear();
}

void Application::post(std::string_view name,
                       void (ApplicationDelegate::*function)(const Notification&)) {
    const Notification notification{std::string(name), this, {}};
    if (delegate_) {
        (delegate_->*function)(notification);
    }
    NotificationCenter::defaultCenter().postNotification(notification);
}

void Application::finishLaunching() {
    if (launched_) {
        return;
    }
    launched_ = true;
    post(ApplicationWillFinishLaunchingNotification,
         &ApplicationDelegate::applicationWillFinishLaunching);
    post(ApplicationDidFinishLaunchingNotification,
         &ApplicationDelegate::applicationDidFinishLaunching);
    activateIgnoringOtherApps(true);
}

void Application::run() {
    finishLaunching();
    running_ = true;
    stopRequested_ = false;
    auto& loop = RunLoop::main();
    while (!terminated_ && !stopRequested_) {
        loop.run();
        // Under a test's manual clock the loop returns once nothing is due in its mode.
        if (loop.manualClock()) {
            break;
        }
    }
    running_ = false;
}

void Application::stop(Object* /*sender*/) {
    stopRequested_ = true;
    RunLoop::main().stop();
}

void Application::terminate(Object* /*sender*/) {
    if (terminated_ || awaitingReply_) {
        return;
    }
    // An open menu's tracking loop would hold the quit (and its wait for the delegate) up
    // until the user closed the menu.
    Menu::cancelAllTracking();
    const TerminateReply reply =
        delegate_ ? delegate_->applicationShouldTerminate(*this) : TerminateReply::Now;
    // The delegate may itself have asked to terminate again and settled it.
    if (terminated_ || awaitingReply_) {
        return;
    }
    switch (reply) {
    case TerminateReply::Cancel:
        return;
    case TerminateReply::Now:
        finishTermination();
        return;
    case TerminateReply::Later:
        break;
    }

    awaitingReply_ = true;
    auto& loop = RunLoop::main();
    while (awaitingReply_ && !terminated_) {
        const bool answered = loop.runUntil([this] { return !awaitingReply_ || terminated_; },
                                            3600.0, ModalPanelRunLoopMode);
        // Under a test's manual clock nothing can answer once nothing is due in the mode;
        // the reply may still come later from outside the wait.
        if (!answered && loop.manualClock()) {
            return;
        }
    }
    // A stop requested from inside the wait may have ended only the wait's own loop.
    if (terminated_) {
        loop.stop();
    }
}

void Application::terminateForSignal() {
    const bool saved = terminatingForSignal_;
    terminatingForSignal_ = true;
    if (awaitingReply_ && !terminated_ && delegate_) {
        // A quit already waits for its answer (the user's confirmation, say): a signal cannot
        // wait for the user, so the delegate is asked again. Later leaves the answer to the
        // wait under way.
        if (delegate_->applicationShouldTerminate(*this) == TerminateReply::Now)
            finishTermination();
    } else {
        terminate(nullptr);
    }
    terminatingForSignal_ = saved;
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
    if (!awaitingReply_) {
        return;
    }
    awaitingReply_ = false;
    if (shouldTerminate) {
        finishTermination();
    }
}

void Application::finishTermination() {
    if (terminated_) {
        return;
    }
    terminated_ = true;
    awaitingReply_ = false;
    post(ApplicationWillTerminateNotification, &ApplicationDelegate::applicationWillTerminate);
    // Changes wait for the next pass of the loop, which is not coming.
    UserDefaults::standardUserDefaults().synchronize();
    RunLoop::main().stop();
}

void Application::hide(Object* /*sender*/) {
    if (hidden_) {
        return;
    }
    deactivate();
    post(ApplicationWillHideNotification, &ApplicationDelegate::applicationWillHide);
    hidden_ = true;
    post(ApplicationDidHideNotification, &ApplicationDelegate::applicationDidHide);
}

void Application::unhide(Object* /*sender*/) {
    if (!hidden_) {
        return;
    }
    post(ApplicationWillUnhideNotification, &ApplicationDelegate::applicationWillUnhide);
    hidden_ = false;
    post(ApplicationDidUnhideNotification, &ApplicationDelegate::applicationDidUnhide);
    activateIgnoringOtherApps(true);
}

void Application::activateIgnoringOtherApps(bool /*flag*/) {
    if (active_) {
        return;
    }
    post(ApplicationWillBecomeActiveNotification,
         &ApplicationDelegate::applicationWillBecomeActive);
    active_ = true;
    post(ApplicationDidBecomeActiveNotification, &ApplicationDelegate::applicationDidBecomeActive);
}

void Application::deactivate() {
    if (!active_) {
        return;
    }
    // The user went to another program or to the desktop: an open menu closes, as a click
    // outside it would, instead of tracking on with its windows hidden (they are panels).
    Menu::cancelAllTracking();
    post(ApplicationWillResignActiveNotification,
         &ApplicationDelegate::applicationWillResignActive);
    active_ = false;
    post(ApplicationDidResignActiveNotification, &ApplicationDelegate::applicationDidResignActive);
}

void Application::handleTerminationSignals() {
    if (signalWatcher_) {
        return;
    }
    auto watcher = std::make_unique<SignalWatcher>();
    if (!watcher->start()) {
        Log("Termination signals cannot be watched: no pipe");
        return;
    }
    signalWatcher_ = std::move(watcher);
}

void Application::stopHandlingTerminationSignals() {
    signalWatcher_.reset();
}

DockTile& Application::dockTile() {
    if (!dockTile_)
        dockTile_ = std::make_unique<DockTile>();
    return *dockTile_;
}

std::shared_ptr<Image> Application::applicationIconImage() const {
    if (!dockTile_)
        dockTile_ = std::make_unique<DockTile>();
    return dockTile_->applicationIconImage();
}

void Application::setApplicationIconImage(std::shared_ptr<Image> image) {
    dockTile().setApplicationIconImage(std::move(image));
}

int Application::requestUserAttention(RequestUserAttentionType type) {
    // While the user works in another program, the desktop marks the window the user left
    // the program in.
    if (!active_) {
        Window* window = mainWindow() ? mainWindow() : keyWindow();
        if (window)
            window->requestUserAttention();
    }
    return dockTile().requestUserAttention(type);
}

void Application::cancelUserAttentionRequest(int request) {
    dockTile().cancelUserAttentionRequest(request);
}

} // namespace platform
