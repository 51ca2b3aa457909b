#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

// The pixels across and down a bitmap picture's bytes say it has (a PNG's header, a JPEG's
// frame header), read without decoding it: what decoding it would cost in time and memory.
struct PixelSize {
    long wide = 0;
    long high = 0;
};
// nullopt for bytes that are no PNG or JPEG with a readable header (a vector drawing has the
// size it is drawn at).
std::optional<PixelSize> bitmapPixelSize(std::span<const std::uint8_t> bytes);

// The most pixels a picture decoded from bytes may have (256 MB of bitmap); a larger one is not
// decoded (Image::imageWithData).
constexpr std::uint64_t kMostDecodedPixels = 64u << 20;

// The type of picture the bytes decode as, "png" or "jpg" (the extension a file of it takes):
// decoded to their end a row at a time, nothing of the picture kept (a huge one costs a row of
// memory), within the pixels the program decodes. nullopt for bytes that do not decode whole
// as one (another format, a damaged or cut-off file, a picture past kMostDecodedPixels).
std::optional<std::string_view> decodedPictureType(std::span<const std::uint8_t> bytes);

} // namespace platform
