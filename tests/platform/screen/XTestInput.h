#pragma once

#include <string>

// Xlib's display, declared here so that its macros stay out of the tests.
struct _XDisplay;

namespace sdltest {

// Input on an X server as a user's would arrive, through XTest, loaded at run time (only its
// library is installed).
class XTestInput {
public:
    XTestInput() = default;
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    // False with the reason in `why` when XTest cannot be used on the display.
    bool open(const std::string& display, std::string& why);
    // Moves the pointer to a point of the root window.
    void move(int x, int y);
    // Moves the pointer from one point of the root window to another along the straight line
    // between them as a hand moves it: a pixel or two at a time, trembling, each move taken by
    // the server (and stamped with its time) some milliseconds after the one before, however
    // busy the test is meanwhile. Returns once the server has taken the last move.
    void glide(int fromX, int fromY, int toX, int toY);
    // A left click at a point of the root window.
    void click(int x, int y);
    // A right-button click, as for a context menu.
    void rightClick(int x, int y);
    // Turns the wheel where the pointer is, a notch at a time: towards the user (the rows
    // below come into sight) for positive notches, away for negative ones.
    void wheel(int notches);
    // Two left clicks in quick succession.
    void doubleClick(int x, int y);
    // Presses the left button at one point, moves with it held to the other and lets go.
    void drag(int fromX, int fromY, int toX, int toY);
    // The left button pressed at a point, and released where the pointer is (a drag between).
    void press(int x, int y);
    void release();
    // Presses and releases the key of an X keysym name ("Return", "Tab", "Escape", "a"),
    // with Shift held when the keysym lies on the key's shifted level; "Control_L+w" holds
    // the first key while the second is pressed.
    void key(const std::string& keysymName);
    // Types printable ASCII text key by key.
    void type(const std::string& text);
    // The connection the input goes through, for a test that asks the server what it has.
    _XDisplay* display() const { return display_; }

private:
    using Motion = int (*)(_XDisplay*, int, int, int, unsigned long);
    using Button = int (*)(_XDisplay*, unsigned, int, unsigned long);
    using Key = int (*)(_XDisplay*, unsigned, int, unsigned long);
    void pressKeysym(unsigned long keysym);
    void* library_ = nullptr;
    _XDisplay* display_ = nullptr;
    Motion motion_ = nullptr;
    Button button_ = nullptr;
    Key key_ = nullptr;
};

} // namespace sdltest
