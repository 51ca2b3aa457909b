#include "XClientErrors.h"

#include <atomic>

// Xlib last: its macros (None, Bool, Status) must not reach the other headers.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace sdltest {

namespace {

std::atomic<std::uint64_t> gone{0};

// Xlib asks a connection's own hook for an error code before the process's handler; False
// means the error was dealt with.
Bool letGo(Display* /*display*/, XErrorEvent* /*error*/, xError* /*wire*/) {
    ++gone;
    return False;
}

} // namespace

void surviveGoneWindows(Display* display) {
    if (!display)
        return;
    XESetWireToError(display, BadWindow, letGo);
    XESetWireToError(display, BadDrawable, letGo);
}

std::uint64_t goneWindowErrors() {
    return gone.load();
}

} // namespace sdltest
