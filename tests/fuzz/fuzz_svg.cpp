// Vector documents read by our own drawing (the plain kind of SVG). A document read has a
// finite positive size and draws, whatever its numbers, into a small bitmap.

#include "FuzzSupport.h"
#include "platform/graphics/SvgDocument.h"

#include <cairo.h>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    const auto document = platform::detail::SvgDocument::parsePlain({data, size});
    if (!document)
        return 0;
    FUZZ_CHECK(document->isPlain());
    const auto intrinsic = document->intrinsicSize();
    FUZZ_CHECK(intrinsic && std::isfinite(intrinsic->width) && intrinsic->width > 0 &&
               std::isfinite(intrinsic->height) && intrinsic->height > 0);
    cairo_t* cr = cairo_create(surface);
    document->render(cr, 16, 16);
    cairo_destroy(cr);
    return 0;
}
