/*
 * Holds the one process-wide screen backend and, when it is swapped, brings the main run loop's
 * source, the existing windows and the screen list in line with it. A generation counter rises on
 * each swap, so callers can notice a new backend. compositeScreenImage rebuilds a picture of the
 * screen from each window's backing pixels, painted back to front.
 */
#include "platform/kit/ScreenBackend.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Screen.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace platform {

namespace {

// Never destroyed, like the shared application: an exit() from inside an X error handler
// must not close windows on the display; main() removes the backend itself.
std::unique_ptr<ScreenBackend>& backendSlot() {
    static auto* backend = new std::unique_ptr<ScreenBackend>();
    return *backend;
}

// Rises on every setScreenBackend call, removal included.
std::uint64_t& backendGeneration() {
    static std::uint64_t generation = 0;
    return generation;
}

} // namespace

void setScreenBackend(std::unique_ptr<ScreenBackend> backend) {
    auto& slot = backendSlot();
    // The old backend's source is detached only while it is still the main loop's, so a source
    // installed by others stays.
    if (slot && RunLoop::main().source() == slot->runLoopSource())
        RunLoop::main().setSource(nullptr);
    slot = std::move(backend);
    ++backendGeneration();
    if (slot) {
        if (RunLoopSource* source = slot->runLoopSource())
            RunLoop::main().setSource(source);
        // A new backend learns of windows made before it: each is announced as created, and
        // visible ones also as ordered in.
        for (Window* window : WindowServer::shared().windows()) {
            slot->windowCreated(*window);
            if (window->isVisible())
                slot->windowOrderedIn(*window);
        }
    }
    // Runs for every swap, removal included.
    screensChanged();
}

ScreenBackend* screenBackend() {
    return backendSlot().get();
}

bool screenKeepsMiniaturizedWindows() {
    const ScreenBackend* backend = screenBackend();
    // With no backend, miniaturized windows count as kept.
    return !backend || backend->keepsMiniaturizedWindows();
}

std::uint64_t screenBackendGeneration() {
    return backendGeneration();
}

Window* ScreenBackend::windowUnderPointer() const {
    return WindowServer::shared().windowAtPoint(mouseLocation());
}

std::shared_ptr<Image> ScreenBackend::snapshotScreen() {
    Screen* main = Screen::mainScreen();
    // Without a main screen, a 1440x900 frame at the origin is used.
    return compositeScreenImage(main ? main->frame() : Rect(0, 0, 1440, 900));
}

std::shared_ptr<Image> compositeScreenImage(const Rect& screenFrame) {
    // Rounded up and at least one pixel: a width of 0.4 gives 1.
    const int width = std::max(1, static_cast<int>(std::ceil(screenFrame.width())));
    const int height = std::max(1, static_cast<int>(std::ceil(screenFrame.height())));
    auto context = GraphicsContext::bitmapContext(width, height);
    cairo_t* cr = context->cairo();
    auto windows = WindowServer::shared().orderedWindows();
    // Reversed so that painting with OVER leaves the first window of orderedWindows on top.
    std::reverse(windows.begin(), windows.end());
    for (Window* window : windows) {
        WindowPixels pixels = window->backingPixels();
        // Windows with no pixels or no opacity are skipped.
        if (!pixels.data || window->alphaValue() <= 0)
            continue;
        // Wraps the window's pixels without copying; the surface is destroyed after each paint.
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            const_cast<unsigned char*>(pixels.data), CAIRO_FORMAT_ARGB32, pixels.width,
            pixels.height, pixels.stride);
        const Rect frame = window->frame();
        // Screen coordinates grow upwards, pixel rows downwards.
        const double x = frame.minX() - screenFrame.minX();
        // Screen 0 to 900 high, window frame y 700 to 800: 900 - 800 = 100 rows from the top.
        const double y = screenFrame.maxY() - frame.maxY();
        cairo_save(cr);
        // Each window starts from an untransformed, unclipped state, which cairo_restore undoes
        // afterwards.
        cairo_identity_matrix(cr);
        cairo_reset_clip(cr);
        cairo_translate(cr, x, y);
        // Pixels at scale 2 are drawn at half size, so that a window covers its frame in points.
        cairo_scale(cr, 1.0 / pixels.scale, 1.0 / pixels.scale);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_paint_with_alpha(cr, std::clamp(window->alphaValue(), 0.0, 1.0));
        cairo_restore(cr);
        cairo_surface_destroy(surface);
    }
    context->flush();
    return context->makeImage();
}

} // namespace platform
