#pragma once

#include <string>
#include <sys/types.h>

struct _XDisplay;

namespace sdltest {

// What a window manager's close button does to `window`: under a manager, the request a task
// bar makes of it (_NET_CLOSE_WINDOW); without one, the message the manager would send.
void closeAsTheManagerWould(_XDisplay* display, unsigned long window, bool managed);

// A window manager (openbox) on a test's virtual X server, as the desktop a user has; stopped
// with the object. Its settings come from a folder of its own, not from the user's.
class WindowManagerProcess {
public:
    WindowManagerProcess() = default;
    ~WindowManagerProcess() { stop(); }
    WindowManagerProcess(const WindowManagerProcess&) = delete;
    WindowManagerProcess& operator=(const WindowManagerProcess&) = delete;

    // Starts it on `display` and waits until it manages the screen; false with the reason in
    // `why` when it is not installed or does not come up.
    bool start(const std::string& display, const std::string& home, std::string& why);
    void stop();

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace sdltest
