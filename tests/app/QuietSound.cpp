// The tests never reach the desktop's sound server: sounds go to SDL's silent output unless a
// test names another driver (the disk driver, to read what was played).
#include <cstdlib>

namespace {
const int quiet = ::setenv("SDL_AUDIODRIVER", "dummy", 0);
} // namespace
