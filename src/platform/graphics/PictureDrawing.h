#pragma once

#include <atomic>
#include <cstdint>

struct _cairo_surface;

namespace platform {

class Image;

// The pixels to fill `wide` x `high` device pixels with the whole image: a copy at that size
// when the bitmap has at least twice as many pixels (kept with the bitmap for the next paints;
// an image's copies hold at most as many pixels as the bitmap, four sizes at most, and go
// when it is drawn into), else the image's own pixels (Image::cairoSurface). `pixelsWide` and
// `pixelsHigh` say the surface's size. Owned by the image.
_cairo_surface* picturePixelsFor(const Image& image, double wide, double high, int& pixelsWide,
                                 int& pixelsHigh);
// The times a bitmap was resampled to be drawn at another size since the process started (a
// kept copy drawn again is none).
std::uint64_t bitmapResamples();

// While one lives, the PNG and JPEG decodes of the calling thread look at `stop` as they go
// (between the rows, and the passes of a progressive file) and give up with no picture once it
// is set: a thread decoding for a view that closed is not waited for to the picture's end.
class PictureDecodeStop {
public:
    explicit PictureDecodeStop(const std::atomic<bool>& stop);
    ~PictureDecodeStop();
    PictureDecodeStop(const PictureDecodeStop&) = delete;
    PictureDecodeStop& operator=(const PictureDecodeStop&) = delete;

private:
    const std::atomic<bool>* previous_;
};
// The decodes given up since the process started because their flag was set.
std::uint64_t pictureDecodesStopped();

} // namespace platform
