#include "WindowManagerProcess.h"

#include "XClientErrors.h"

#include "platform/screen/X11WindowManager.h"

#include <X11/Xlib.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sdltest {

namespace {

bool managed(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    surviveGoneWindows(connection);
    if (!connection)
        return false;
    const bool running = platform::x11::WindowManager(connection).running();
    XCloseDisplay(connection);
    return running;
}

// A manager that has just claimed the screen may still be loading its theme and menus, and a
// window mapped in that time can stay unmapped for good (seen with openbox under load: the map
// request never reached it as a window to manage). It is ready once it manages a window of
// ours: a probe mapped, again while it is not taken, until the manager has framed it (its
// parent is no longer the root).
bool managesWindows(const std::string& display, std::chrono::steady_clock::time_point deadline) {
    Display* connection = XOpenDisplay(display.c_str());
    surviveGoneWindows(connection);
    if (!connection)
        return false;
    const ::Window root = DefaultRootWindow(connection);
    const ::Window probe = XCreateSimpleWindow(connection, root, 0, 0, 1, 1, 0, 0, 0);
    bool framed = false;
    while (!framed && std::chrono::steady_clock::now() < deadline) {
        XMapWindow(connection, probe);
        XSync(connection, False);
        const auto retry = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!framed && std::chrono::steady_clock::now() < std::min(retry, deadline)) {
            ::Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(connection, probe, &rootReturn, &parent, &children, &count)) {
                framed = parent != root;
                if (children)
                    XFree(children);
            }
            if (!framed)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!framed)
            XUnmapWindow(connection, probe);
    }
    XDestroyWindow(connection, probe);
    XCloseDisplay(connection);
    return framed;
}

// The properties a manager leaves on the root when it goes: the next one's support window can
// be given the same id, so a stale _NET_SUPPORTING_WM_CHECK would name it before it is ready.
void forgetTheLastManager(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    surviveGoneWindows(connection);
    if (!connection)
        return;
    XDeleteProperty(connection, DefaultRootWindow(connection),
                    XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", False));
    XDeleteProperty(connection, DefaultRootWindow(connection),
                    XInternAtom(connection, "_NET_ACTIVE_WINDOW", False));
    XCloseDisplay(connection);
}

} // namespace

void closeAsTheManagerWould(Display* display, unsigned long window, bool managed) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.format = 32;
    event.xclient.window = window;
    if (managed) {
        event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
        event.xclient.data.l[1] = 2;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    XFlush(display);
}

bool WindowManagerProcess::start(const std::string& display, const std::string& home,
                                 std::string& why) {
    if (access("/usr/bin/openbox", X_OK) != 0) {
        why = "openbox is not installed (scripts/setup installs it)";
        return false;
    }
    forgetTheLastManager(display);
    const pid_t pid = fork();
    if (pid < 0) {
        why = "openbox cannot be started";
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    pid_ = pid;
    display_ = display;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (managed(display)) {
            if (managesWindows(display, deadline))
                return true;
            break;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why = "openbox exited at start";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    why = "openbox did not manage windows within 30 s";
    return false;
}

void WindowManagerProcess::stop() {
    if (pid_ <= 0)
        return;
    // Openbox in the middle of something (a drag another program left unfinished) can let a
    // SIGTERM wait for good: it gets some seconds, then SIGKILL.
    kill(pid_, SIGTERM);
    int status = 0;
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= patience) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    // The next test's program must not see a manager that is on its way out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (managed(display_) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace sdltest
