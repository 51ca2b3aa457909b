#include "platform/graphics/JpegDecoding.h"
#include "platform/graphics/PictureSize.h"

#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

namespace platform {

namespace {

// The bytes libpng reads, and how far it has read.
struct PngSource {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

void readPngSource(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->bytes.size() - source->position < length)
        png_error(png, "the file ends early");
    std::memcpy(data, source->bytes.data() + source->position, length);
    source->position += length;
}

// libpng's errors jump back to the check, which gives up; warnings are dropped.
[[noreturn]] void pngCheckFailed(png_structp png, png_const_charp /*message*/) {
    png_longjmp(png, 1);
}

void pngCheckWarned(png_structp /*png*/, png_const_charp /*message*/) {}

// Whether the bytes decode whole as a PNG file: every row of every pass read through one row's
// buffer, and the chunks after the picture read to its end.
bool pngDecodesWhole(std::span<const std::uint8_t> bytes) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngCheckFailed, pngCheckWarned);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    png_infop end = info ? png_create_info_struct(png) : nullptr;
    // Everything the jump may skip lives outside the protected part.
    PngSource source{bytes};
    std::vector<png_byte> row;
    if (!end || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &end);
        return false;
    }
    png_set_read_fn(png, &source, readPngSource);
    png_set_user_limits(png, 16384, 16384);
    png_read_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (static_cast<std::uint64_t>(png_get_image_width(png, info)) * height >
        kMostDecodedPixels)
        png_error(png, "the picture is too large");
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, row.data(), nullptr);
    png_read_end(png, end);
    png_destroy_read_struct(&png, &info, &end);
    return true;
}

} // namespace

std::optional<std::string_view> decodedPictureType(std::span<const std::uint8_t> bytes) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), signature, 8) == 0)
        return pngDecodesWhole(bytes) ? std::optional<std::string_view>("png") : std::nullopt;
    if (isJPEG(bytes))
        return jpegDecodesWhole(bytes, kMostDecodedPixels) ? std::optional<std::string_view>("jpg")
                                                           : std::nullopt;
    return std::nullopt;
}

} // namespace platform
