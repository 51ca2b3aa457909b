#include "platform/graphics/CacheClock.h"

#include "platform/foundation/RunLoop.h"

#include <unistd.h>

namespace platform::detail {

double drawingCacheNow() {
    // The main loop's clock is read on the main thread only (a test may change it there).
    thread_local const bool mainThread = gettid() == getpid();
    return mainThread ? RunLoop::main().now() : 0.0;
}

void letGoOfDrawingCaches() {
    letGoOfTextLayouts();
    letGoOfGradientPixels();
}

} // namespace platform::detail
