#pragma once

namespace platform::detail {

// The caches of drawing work (text layouts, gradients' pixels) date their entries by the main
// run loop's clock and let go of an entry left unused for `kDrawingCacheUnusedFor` seconds, so
// that what no window shows any more (a call's panel gone, a toast closed) does not stay until
// the cache is full. On any other thread nothing is dated (0) and only the caches' bounds hold.
double drawingCacheNow();
inline constexpr double kDrawingCacheUnusedFor = 60.0;

// Lets go of every text layout and gradient's pixels the calling thread's caches keep, so that
// a bench reads the heap with them in a known state; each cache's part, in its own module.
void letGoOfDrawingCaches();
void letGoOfTextLayouts();
void letGoOfGradientPixels();

} // namespace platform::detail
