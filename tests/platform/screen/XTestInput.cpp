#include "XTestInput.h"

#include "XClientErrors.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>

namespace sdltest {

bool XTestInput::open(const std::string& display, std::string& why) {
    library_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        why = "libXtst cannot be loaded";
        return false;
    }
    motion_ = reinterpret_cast<Motion>(dlsym(library_, "XTestFakeMotionEvent"));
    button_ = reinterpret_cast<Button>(dlsym(library_, "XTestFakeButtonEvent"));
    key_ = reinterpret_cast<Key>(dlsym(library_, "XTestFakeKeyEvent"));
    display_ = XOpenDisplay(display.c_str());
    surviveGoneWindows(display_);
    if (!motion_ || !button_ || !key_ || !display_) {
        why = "XTest is not usable on the virtual server";
        return false;
    }
    return true;
}

XTestInput::~XTestInput() {
    if (display_)
        XCloseDisplay(display_);
    if (library_)
        dlclose(library_);
}

void XTestInput::move(int x, int y) {
    motion_(display_, -1, x, y, 0);
    XFlush(display_);
}

void XTestInput::glide(int fromX, int fromY, int toX, int toY) {
    // Two pixels along the way every four milliseconds, 500 pixels a second; the server holds
    // each move back by the pause before it takes it, so the pace is its own. A hand trembles:
    // each move lies up to a pixel off the straight line, either way, so that some go straight
    // down or across, back, or nowhere. The last lands on the point.
    constexpr int stride = 2;
    constexpr unsigned long pauseMs = 4;
    static constexpr int tremble[] = {0, 1, 1, 0, -1, -1, 0, 1, 0, -1, 0, 0, 1};
    constexpr int period = sizeof tremble / sizeof tremble[0];
    const int steps = std::max(1, std::max(std::abs(toX - fromX), std::abs(toY - fromY)) / stride);
    for (int i = 1; i <= steps; ++i) {
        int x = fromX + (toX - fromX) * i / steps;
        int y = fromY + (toY - fromY) * i / steps;
        if (i < steps) {
            x += tremble[i % period];
            y += tremble[(i + 5) % period];
        }
        motion_(display_, -1, x, y, pauseMs);
    }
    XSync(display_, False);
}

void XTestInput::click(int x, int y) {
    motion_(display_, -1, x, y, 0);
    button_(display_, 1, 1, 0);
    button_(display_, 1, 0, 0);
    XFlush(display_);
}

void XTestInput::rightClick(int x, int y) {
    motion_(display_, -1, x, y, 0);
    button_(display_, 3, 1, 0);
    button_(display_, 3, 0, 0);
    XFlush(display_);
}

void XTestInput::wheel(int notches) {
    const unsigned button = notches > 0 ? 5 : 4;
    for (int notch = 0; notch < std::abs(notches); ++notch) {
        button_(display_, button, 1, 0);
        button_(display_, button, 0, 0);
    }
    XFlush(display_);
}

void XTestInput::doubleClick(int x, int y) {
    motion_(display_, -1, x, y, 0);
    // A hand's pace between the clicks, well inside the double-click interval: clicks of the
    // same millisecond of the server's clock are not told apart from one.
    for (int i = 0; i < 2; ++i) {
        button_(display_, 1, 1, 0);
        XFlush(display_);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        button_(display_, 1, 0, 0);
        XFlush(display_);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

void XTestInput::drag(int fromX, int fromY, int toX, int toY) {
    // A hand's pace: the program sees the press, a few moves with the button down, then the
    // release over the target.
    const auto pause = [this] {
        XFlush(display_);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    motion_(display_, -1, fromX, fromY, 0);
    pause();
    button_(display_, 1, 1, 0);
    pause();
    constexpr int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        motion_(display_, -1, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, 0);
        pause();
    }
    button_(display_, 1, 0, 0);
    XFlush(display_);
}

void XTestInput::press(int x, int y) {
    motion_(display_, -1, x, y, 0);
    button_(display_, 1, 1, 0);
    XFlush(display_);
}

void XTestInput::release() {
    button_(display_, 1, 0, 0);
    XFlush(display_);
}

void XTestInput::pressKeysym(unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0)
        return;
    const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym &&
                         XkbKeycodeToKeysym(display_, code, 0, 1) == keysym;
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    // A typist's pace: keys pressed within the same millisecond of the server's clock look
    // like the key repeating to the client. The pause is counted once the server has taken
    // the key (and stamped it with its time): a busy server would otherwise take two keys sent
    // apart in one go.
    const auto send = [this](KeyCode key, bool down) {
        key_(display_, key, down ? 1 : 0, 0);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    };
    if (shifted)
        send(shift, true);
    send(code, true);
    send(code, false);
    if (shifted)
        send(shift, false);
}

void XTestInput::key(const std::string& keysymName) {
    // "Control_L+w": the keys before the last are held while it is pressed.
    const auto plus = keysymName.rfind('+');
    if (plus == std::string::npos || plus == 0 || plus + 1 == keysymName.size()) {
        pressKeysym(XStringToKeysym(keysymName.c_str()));
        return;
    }
    const KeyCode held = XKeysymToKeycode(display_, XStringToKeysym(keysymName.substr(0, plus).c_str()));
    if (held == 0)
        return;
    key_(display_, held, 1, 0);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
    pressKeysym(XStringToKeysym(keysymName.substr(plus + 1).c_str()));
    key_(display_, held, 0, 0);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
}

void XTestInput::type(const std::string& text) {
    // Printable ASCII characters are their own keysyms.
    for (const char c : text)
        if (c >= 0x20 && c < 0x7f)
            pressKeysym(static_cast<unsigned long>(static_cast<unsigned char>(c)));
}

} // namespace sdltest
