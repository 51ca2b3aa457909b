#pragma once

#include <atomic>
#include <cstdint>
#include <span>

struct _cairo_surface;

namespace platform {

// Whether the bytes start like a JPEG file.
bool isJPEG(std::span<const std::uint8_t> bytes);

// The pixels across and down a JPEG file's frame header gives, read without decoding the
// picture; false when the header cannot be read.
bool readJPEGSize(std::span<const std::uint8_t> bytes, long& pixelsWide, long& pixelsHigh);

// Decodes a JPEG file (baseline or progressive, grey, RGB or CMYK) into a new ARGB32 Cairo
// image surface; nullptr when the data is not a readable JPEG (a corrupt or cut-off file
// gives nullptr, never a half-read picture). The caller owns the surface.
// With `stop`, the decoder looks at the flag as it goes (between the rows and the passes of
// a progressive file) and gives up with nullptr once it is set.
_cairo_surface* decodeJPEG(std::span<const std::uint8_t> bytes,
                           const std::atomic<bool>* stop = nullptr);

// Whether the bytes decode whole as a JPEG file of at most `mostPixels` pixels, decoded a line
// at a time and nothing kept; a damaged or cut-off file does not.
bool jpegDecodesWhole(std::span<const std::uint8_t> bytes, std::uint64_t mostPixels);

} // namespace platform
