// The floor of the start-up bench: the least a program of this kind does to show a window with
// text, and nothing of ours. A plain SDL2 window whose surface Cairo paints (a background and one
// line of text laid out by Pango), presented once. With LUMIQ_EXIT_AFTER_FIRST_PAINT=1 it prints
// the same line as the application's backend once the pixels went to the X server and ends;
// bench/startup_to_first_paint.sh runs it under a virtual X server.
#include "platform/screen/SdlFirstPaint.h"

#include <SDL.h>
#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <pango/pangocairo.h>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;

bool paint(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->format->BytesPerPixel != 4)
        return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return false;
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(surface->pixels), CAIRO_FORMAT_RGB24, surface->w, surface->h,
        surface->pitch);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 0.93, 0.95, 0.97);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 13px");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "First paint", -1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 20, 24);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    return SDL_UpdateWindowSurface(window) == 0;
}

} // namespace

int main() {
    // The window's surface is Cairo's pixels shown as they are, without a GL renderer behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "first_paint: no display to open a window on\n");
        return 2;
    }
    SDL_Window* window = SDL_CreateWindow("First paint", 200, 200, kWidth, kHeight, SDL_WINDOW_SHOWN);
    if (!window) {
        std::fprintf(stderr, "first_paint: %s\n", SDL_GetError());
        return 2;
    }
    SDL_PumpEvents();
    if (!paint(window)) {
        std::fprintf(stderr, "first_paint: the window was not painted\n");
        return 1;
    }
    if (platform::sdlFirstPaintRequested())
        platform::reportFirstPaintAndExit();
    // Otherwise the window stays up for a moment to be looked at.
    const Uint32 until = SDL_GetTicks() + 10000;
    SDL_Event event;
    while (SDL_GetTicks() < until)
        if (SDL_WaitEventTimeout(&event, 100) && event.type == SDL_QUIT)
            break;
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
