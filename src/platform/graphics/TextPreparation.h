#pragma once

namespace platform {

// Waits until the text set up on a thread of its own by prepareTextInBackground (Font.h) is
// ready; at once when none is under way. A program that ends before it drew any text calls
// it first: the libraries that thread is in free their tables at exit, under its feet.
void finishPreparingText();

} // namespace platform
