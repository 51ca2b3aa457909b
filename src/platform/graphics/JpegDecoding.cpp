#include "platform/graphics/JpegDecoding.h"

#include <cairo.h>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace platform {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to
// the decoder, which gives up.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void failed(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(errors->jump, 1);
}

// Messages are not written anywhere, but warnings are counted as the library's own reporter
// counts them: a damaged or cut-off file is told by them.
void quiet(j_common_ptr info, int level) {
    if (level < 0) {
        ++info->err->num_warnings;
    }
}

// Called by the library as it goes (each row of blocks it reads or writes, each pass of a
// progressive file): a stop asked for ends the decode through the fatal error's jump.
struct StopWatch {
    jpeg_progress_mgr base;
    const std::atomic<bool>* stop;
};

void lookAtStop(j_common_ptr info) {
    const auto* watch = reinterpret_cast<const StopWatch*>(info->progress);
    if (watch->stop->load(std::memory_order_relaxed))
        info->err->error_exit(info);
}

// The decoder's errors go to `errors`: fatal ones jump back, warnings are dropped.
void reportErrorsTo(jpeg_decompress_struct& info, ErrorManager& errors) {
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = failed;
    errors.base.emit_message = quiet;
}

} // namespace

bool isJPEG(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool readJPEGSize(std::span<const std::uint8_t> bytes, long& pixelsWide, long& pixelsHigh) {
    if (!isJPEG(bytes)) {
        return false;
    }
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    reportErrorsTo(info, errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    const bool read = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    pixelsWide = read ? static_cast<long>(info.image_width) : 0;
    pixelsHigh = read ? static_cast<long>(info.image_height) : 0;
    jpeg_destroy_decompress(&info);
    return read && pixelsWide > 0 && pixelsHigh > 0;
}

_cairo_surface* decodeJPEG(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop) {
    if (!isJPEG(bytes) || (stop && stop->load())) {
        return nullptr;
    }
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    reportErrorsTo(info, errors);
    StopWatch watch{{}, stop};
    watch.base.progress_monitor = lookAtStop;
    // Everything the jump may skip lives outside the protected part.
    cairo_surface_t* surface = nullptr;
    std::vector<JSAMPLE> line;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface) {
            cairo_surface_destroy(surface);
        }
        return nullptr;
    }
    jpeg_create_decompress(&info);
    if (stop)
        info.progress = &watch.base;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    // As for other pictures: at most 64 million pixels (256 MB of bitmap).
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > (64u << 20)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int components = static_cast<int>(info.output_components);
    line.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(components));
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW row = line.data();
        jpeg_read_scanlines(&info, &row, 1);
        auto* out =
            reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const JSAMPLE* in = line.data() + static_cast<std::ptrdiff_t>(x) * components;
            std::uint32_t r = 0, g = 0, b = 0;
            if (cmyk) {
                // Adobe's files store the inks inverted: the value is already 255 - ink.
                const std::uint32_t k = in[3];
                r = in[0] * k / 255;
                g = in[1] * k / 255;
                b = in[2] * k / 255;
            } else if (components >= 3) {
                r = in[0];
                g = in[1];
                b = in[2];
            } else {
                r = g = b = in[0];
            }
            out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    // A file cut off in its data makes libjpeg fill the rest with grey and warn; such a
    // picture is not taken.
    const bool damaged = errors.base.num_warnings > 0;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    if (damaged) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

bool jpegDecodesWhole(std::span<const std::uint8_t> bytes, std::uint64_t mostPixels) {
    if (!isJPEG(bytes)) {
        return false;
    }
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    reportErrorsTo(info, errors);
    std::vector<JSAMPLE> line;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        static_cast<std::uint64_t>(info.image_width) * info.image_height > mostPixels ||
        info.image_width == 0 || info.image_height == 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    line.resize(static_cast<std::size_t>(info.output_width) *
                static_cast<std::size_t>(info.output_components));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = line.data();
        jpeg_read_scanlines(&info, &row, 1);
    }
    // A file cut off in its data makes libjpeg fill the rest with grey and warn.
    const bool damaged = errors.base.num_warnings > 0;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return !damaged;
}

} // namespace platform
