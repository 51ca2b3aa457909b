#pragma once

#include <cstdint>

// Xlib's, without its macros.
struct _XDisplay;

namespace sdltest {

// A test's own X client (the other program a drag is dropped on, the user's hand, the eyes
// that read the screen) shares the process with the program, and Xlib has one error handler
// for the whole process: the program's while its screen is up, Xlib's own before and after,
// which ends the process. A request of the test's that names another client's window can
// cross that window's destruction; on a connection given here such an error (an unknown
// window or drawable) is counted and goes no further, whatever handler the process has. Other
// errors still reach the handler.
void surviveGoneWindows(_XDisplay* display);
// How many errors about gone windows the test's connections have let go.
std::uint64_t goneWindowErrors();

} // namespace sdltest
