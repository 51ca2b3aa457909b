#include "platform/graphics/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/LocalFile.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/CairoBridge.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/JpegDecoding.h"
#include "platform/graphics/PictureDrawing.h"
#include "platform/graphics/PictureSize.h"
#include "platform/graphics/SvgDocument.h"

#include <algorithm>
#include <cairo.h>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

namespace {

std::map<std::string, std::shared_ptr<Image>, std::less<>>& imageCache() {
    // Never destroyed: views torn down by static destruction at exit take their images out of
    // it, in whatever order that destruction runs.
    static auto* cache = new std::map<std::string, std::shared_ptr<Image>, std::less<>>();
    return *cache;
}

struct ByteReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
    // A stop asked for fails the next read, which ends the decode.
    const std::atomic<bool>* stop = nullptr;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<ByteReader*>(closure);
    if (reader->bytes.size() - reader->position < length ||
        (reader->stop && reader->stop->load(std::memory_order_relaxed)))
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->position, length);
    reader->position += length;
    return CAIRO_STATUS_SUCCESS;
}

constexpr std::uint64_t kMaxDecodedPixels = kMostDecodedPixels;

std::atomic<std::uint64_t> decodesStoppedCount{0};
std::atomic<std::uint64_t> bitmapResampleCount{0};
thread_local const std::atomic<bool>* decodeStopFlag = nullptr;

// Copies of a bitmap at the pixel sizes it was last drawn at, much smaller than itself (the
// most recent last), kept with the bitmap's surface, so that a large picture shown small is not
// resampled at every paint. Together they hold at most as many pixels as the bitmap.
struct ScaledCopies {
    struct Copy {
        int wide = 0;
        int high = 0;
        cairo_surface_t* surface = nullptr;
    };
    static constexpr std::size_t kMostCopies = 4;
    std::vector<Copy> copies;

    ~ScaledCopies() {
        for (Copy& copy : copies)
            cairo_surface_destroy(copy.surface);
    }
};

const cairo_user_data_key_t scaledCopiesKey{};

void destroyScaledCopies(void* copies) {
    delete static_cast<ScaledCopies*>(copies);
}

// Gives back the copies of a bitmap that is drawn into.
void dropScaledCopies(cairo_surface_t* bitmap) {
    if (bitmap && cairo_surface_get_user_data(bitmap, &scaledCopiesKey))
        cairo_surface_set_user_data(bitmap, &scaledCopiesKey, nullptr, nullptr);
}

// The bitmap to draw into `wide` x `high` pixels: a kept copy of that size when the bitmap's
// pixels are at least twice as many, else the bitmap itself.
cairo_surface_t* bitmapFor(cairo_surface_t* bitmap, int wide, int high) {
    const int ownWide = cairo_image_surface_get_width(bitmap);
    const int ownHigh = cairo_image_surface_get_height(bitmap);
    const std::uint64_t own = std::uint64_t(ownWide) * std::uint64_t(ownHigh);
    const std::uint64_t wanted =
        std::uint64_t(std::max(wide, 0)) * std::uint64_t(std::max(high, 0));
    if (wanted == 0 || 2 * wanted > own) {
        if (wanted > 0 && (wide != ownWide || high != ownHigh))
            bitmapResampleCount.fetch_add(1, std::memory_order_relaxed);
        return bitmap;
    }
    auto* kept = static_cast<ScaledCopies*>(cairo_surface_get_user_data(bitmap, &scaledCopiesKey));
    if (!kept) {
        kept = new ScaledCopies();
        if (cairo_surface_set_user_data(bitmap, &scaledCopiesKey, kept, destroyScaledCopies) !=
            CAIRO_STATUS_SUCCESS) {
            delete kept;
            bitmapResampleCount.fetch_add(1, std::memory_order_relaxed);
            return bitmap;
        }
    }
    auto& copies = kept->copies;
    for (auto it = copies.begin(); it != copies.end(); ++it) {
        if (it->wide == wide && it->high == high) {
            std::rotate(it, it + 1, copies.end());
            return copies.back().surface;
        }
    }
    std::uint64_t held = wanted;
    for (const ScaledCopies::Copy& copy : copies)
        held += std::uint64_t(copy.wide) * std::uint64_t(copy.high);
    while (!copies.empty() && (held > own || copies.size() >= ScaledCopies::kMostCopies)) {
        held -= std::uint64_t(copies.front().wide) * std::uint64_t(copies.front().high);
        cairo_surface_destroy(copies.front().surface);
        copies.erase(copies.begin());
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, wide, high);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, double(wide) / ownWide, double(high) / ownHigh);
    cairo_set_source_surface(cr, bitmap, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    bitmapResampleCount.fetch_add(1, std::memory_order_relaxed);
    copies.push_back({wide, high, surface});
    return surface;
}

// The longest image file read: a picture file of any use is far smaller, and a name that
// leads to an endless file (/dev/zero) must not hold the program.
constexpr std::size_t kMaxImageFileBytes = 32u << 20;

// The bytes of an image file; nullopt when it cannot be read, is no regular file or is too
// long (logged).
std::optional<std::string> imageFileBytes(const std::filesystem::path& path) {
    LocalReadResult read = readLocalFile(path.string(), kMaxImageFileBytes);
    if (read.status == LocalReadResult::Status::TooLarge)
        Logf("The image %@ is not read: it is longer than %@ MB", path.string(),
             kMaxImageFileBytes >> 20);
    if (read.status != LocalReadResult::Status::Loaded)
        return std::nullopt;
    return std::move(read.bytes);
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool isPNG(std::span<const std::uint8_t> bytes) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() >= 8 && std::equal(signature, signature + 8, bytes.begin());
}

// An ARGB32 copy of any image surface, so every bitmap has one pixel format.
cairo_surface_t* toARGB32(cairo_surface_t* source) {
    const int w = cairo_image_surface_get_width(source);
    const int h = cairo_image_surface_get_height(source);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
}

// The size a vector document's root element gives in plain numbers ("20", "20px") for both its
// width and its height, read from the start tag alone; nothing when it gives it otherwise (units,
// percentages, only a view box) or the bytes do not start that way.
std::optional<Size> plainSvgSize(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                                std::min<std::size_t>(bytes.size(), 4096));
    const auto open = text.find("<svg");
    if (open == std::string_view::npos || open + 4 >= text.size() ||
        !std::isspace(static_cast<unsigned char>(text[open + 4])))
        return std::nullopt;
    const auto close = text.find('>', open);
    if (close == std::string_view::npos)
        return std::nullopt;
    const std::string_view tag = text.substr(open, close - open);
    const auto attribute = [&](std::string_view name) -> double {
        for (std::size_t at = tag.find(name); at != std::string_view::npos;
             at = tag.find(name, at + 1)) {
            if (!std::isspace(static_cast<unsigned char>(tag[at - 1])) ||
                tag.substr(at + name.size(), 2) != "=\"")
                continue;
            const auto start = at + name.size() + 2;
            const auto end = tag.find('"', start);
            if (end == std::string_view::npos)
                return 0;
            std::string_view value = tag.substr(start, end - start);
            if (value.size() > 2 && value.substr(value.size() - 2) == "px")
                value.remove_suffix(2);
            if (value.empty() || value.size() > 12 ||
                value.find_first_not_of("0123456789.") != std::string_view::npos)
                return 0;
            return std::strtod(std::string(value).c_str(), nullptr);
        }
        return 0;
    };
    const double width = attribute("width"), height = attribute("height");
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return std::nullopt;
    return Size(width, height);
}

int pixelsFor(double points) {
    if (!(points > 0) || !std::isfinite(points))
        return 0;
    return static_cast<int>(std::min(std::ceil(points - 1e-9), 32768.0));
}

} // namespace

struct Image::Impl {
    cairo_surface_t* bitmap = nullptr;
    std::shared_ptr<const detail::SvgDocument> svg;
    // A vector document not parsed yet (an icon from the bundle, whose root element gave its
    // size): parsed when first drawn or copied. One that then cannot be read is not valid.
    std::shared_ptr<const std::string> unparsed;
    Size size;
    bool flipped = false;
    std::string name;
    std::vector<std::unique_ptr<GraphicsContext>> focus;

    // Bitmaps of the vector drawing at the pixel sizes it was last drawn at (the most recent
    // last), so that drawing an icon again costs a copy of pixels, not a parse of its document.
    struct Raster {
        int wide = 0;
        int high = 0;
        cairo_surface_t* surface = nullptr;
    };
    static constexpr std::size_t kMostRasters = 4;
    std::vector<Raster> rasters;

    ~Impl() {
        dropRasters();
        if (bitmap)
            cairo_surface_destroy(bitmap);
    }

    // Parses the waiting vector document, if any.
    void parse() {
        if (!unparsed)
            return;
        const auto bytes = std::move(unparsed);
        unparsed.reset();
        std::string error;
        svg = detail::SvgDocument::parse(asBytes(*bytes), &error);
        if (!svg) {
            Log("the image " + name + " could not be read: " + error);
            size = {};
        }
    }

    void dropRasters() {
        for (Raster& raster : rasters)
            cairo_surface_destroy(raster.surface);
        rasters.clear();
    }

    // The vector drawing's whole box as `wide` x `high` pixels.
    cairo_surface_t* rasterAt(int wide, int high) {
        for (auto it = rasters.begin(); it != rasters.end(); ++it) {
            if (it->wide == wide && it->high == high) {
                std::rotate(it, it + 1, rasters.end());
                return rasters.back().surface;
            }
        }
        if (rasters.size() >= kMostRasters) {
            cairo_surface_destroy(rasters.front().surface);
            rasters.erase(rasters.begin());
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, wide, high);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, wide / size.width, high / size.height);
        svg->render(cr, size.width, size.height);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        rasters.push_back({wide, high, surface});
        return surface;
    }

    int pixelsWide() const {
        return bitmap ? cairo_image_surface_get_width(bitmap) : pixelsFor(size.width);
    }
    int pixelsHigh() const {
        return bitmap ? cairo_image_surface_get_height(bitmap) : pixelsFor(size.height);
    }

    // A bitmap of the vector drawing at the current size.
    void rasterize() {
        parse();
        if (bitmap || !svg)
            return;
        bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsFor(size.width),
                                            pixelsFor(size.height));
        cairo_t* cr = cairo_create(bitmap);
        svg->render(cr, pixelsFor(size.width), pixelsFor(size.height));
        cairo_destroy(cr);
    }
};

Image::Image() : impl_(std::make_unique<Impl>()) {}

Image::Image(Size size) : impl_(std::make_unique<Impl>()) {
    impl_->size = {std::max(0.0, size.width), std::max(0.0, size.height)};
    impl_->bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsFor(size.width),
                                               pixelsFor(size.height));
}

Image::~Image() = default;

std::shared_ptr<Image> Image::adoptSurface(cairo_surface_t* surface, Size size) {
    auto image = std::make_shared<Image>();
    image->impl_->bitmap = surface;
    image->impl_->size = size;
    return image;
}

std::shared_ptr<Image> Image::imageWithPixels(int width, int height, int stride,
                                              std::span<const std::uint8_t> pixels) {
    if (width <= 0 || height <= 0 || stride < width * 4 ||
        pixels.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(height))
        return nullptr;
    cairo_surface_t* bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(bitmap) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(bitmap);
        return nullptr;
    }
    cairo_surface_flush(bitmap);
    unsigned char* rows = cairo_image_surface_get_data(bitmap);
    const int rowBytes = cairo_image_surface_get_stride(bitmap);
    for (int y = 0; y < height; ++y)
        std::memcpy(rows + static_cast<std::size_t>(y) * rowBytes,
                    pixels.data() + static_cast<std::size_t>(y) * stride,
                    static_cast<std::size_t>(width) * 4);
    cairo_surface_mark_dirty(bitmap);
    return adoptSurface(bitmap, Size(width, height));
}

std::shared_ptr<Image> Image::imageNamed(std::string_view name) {
    if (name.empty())
        return nullptr;
    auto& cache = imageCache();
    if (auto it = cache.find(name); it != cache.end())
        return it->second;

    const Bundle& bundle = Bundle::mainBundle();
    std::optional<std::filesystem::path> path;
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        path = bundle.pathForResource(name.substr(0, dot), name.substr(dot + 1));
    if (!path)
        path = bundle.pathForResource(name, "png");
    if (!path)
        path = bundle.pathForResource(name, "svg");
    if (!path)
        path = bundle.pathForResource(name, "");
    if (!path)
        return nullptr;
    std::shared_ptr<Image> image;
    if (path->extension() == ".svg") {
        // An icon of the bundle whose root element gives its size is parsed when first drawn:
        // most of those the interface names at start are not shown then.
        auto read = imageFileBytes(*path);
        auto bytes = std::make_shared<std::string>(read ? std::move(*read) : std::string());
        if (!bytes->empty()) {
            if (const auto size = plainSvgSize(asBytes(*bytes))) {
                image = std::make_shared<Image>();
                image->impl_->unparsed = std::move(bytes);
                image->impl_->size = *size;
            }
        }
    }
    if (!image)
        image = imageWithContentsOfFile(*path);
    if (!image)
        return nullptr;
    image->impl_->name = std::string(name);
    cache.emplace(std::string(name), image);
    return image;
}

void Image::clearImageCache() {
    imageCache().clear();
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::filesystem::path& path) {
    const auto bytes = imageFileBytes(path);
    return bytes ? imageWithData(asBytes(*bytes)) : nullptr;
}

std::optional<PixelSize> bitmapPixelSize(std::span<const std::uint8_t> bytes) {
    if (isPNG(bytes)) {
        // The first chunk is the header: its width and height, four bytes each, big-endian.
        static const std::uint8_t header[4] = {'I', 'H', 'D', 'R'};
        if (bytes.size() < 24 || !std::equal(header, header + 4, bytes.begin() + 12))
            return std::nullopt;
        const auto field = [&](std::size_t at) {
            return static_cast<long>((std::uint32_t{bytes[at]} << 24) |
                                     (std::uint32_t{bytes[at + 1]} << 16) |
                                     (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3]);
        };
        const PixelSize size{field(16), field(20)};
        if (size.wide <= 0 || size.high <= 0)
            return std::nullopt;
        return size;
    }
    PixelSize size;
    if (readJPEGSize(bytes, size.wide, size.high))
        return size;
    return std::nullopt;
}

PictureDecodeStop::PictureDecodeStop(const std::atomic<bool>& stop)
    : previous_(decodeStopFlag) {
    decodeStopFlag = &stop;
}

PictureDecodeStop::~PictureDecodeStop() {
    decodeStopFlag = previous_;
}

std::uint64_t pictureDecodesStopped() {
    return decodesStoppedCount.load();
}

std::uint64_t bitmapResamples() {
    return bitmapResampleCount.load();
}

cairo_surface_t* picturePixelsFor(const Image& image, double wide, double high, int& pixelsWide,
                                  int& pixelsHigh) {
    cairo_surface_t* surface = image.cairoSurface();
    if (wide >= 0.5 && high >= 0.5 && cairo_image_surface_get_width(surface) > 0)
        surface = bitmapFor(surface, static_cast<int>(std::lround(wide)),
                            static_cast<int>(std::lround(high)));
    pixelsWide = cairo_image_surface_get_width(surface);
    pixelsHigh = cairo_image_surface_get_height(surface);
    return surface;
}

std::shared_ptr<Image> Image::imageWithData(std::span<const std::uint8_t> bytes) {
    // The calling thread's flag, when a view waits for this decode (PictureDecodeStop).
    const std::atomic<bool>* stop = decodeStopFlag;
    const auto givenUp = [stop] {
        if (stop && stop->load())
            decodesStoppedCount.fetch_add(1, std::memory_order_relaxed);
    };
    if (bytes.empty())
        return nullptr;
    if (isPNG(bytes)) {
        // The header says how large the bitmap will be: one that would take more memory than
        // any picture shown needs (a few bytes claiming 60,000 pixels square) is not made.
        if (bytes.size() < 24)
            return nullptr;
        const auto field = [&](std::size_t at) {
            return (std::uint64_t{bytes[at]} << 24) | (std::uint64_t{bytes[at + 1]} << 16) |
                   (std::uint64_t{bytes[at + 2]} << 8) | std::uint64_t{bytes[at + 3]};
        };
        const std::uint64_t width = field(16), height = field(20);
        if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
            width * height > kMaxDecodedPixels)
            return nullptr;
        ByteReader reader{bytes, 0, stop};
        cairo_surface_t* loaded = cairo_image_surface_create_from_png_stream(readBytes, &reader);
        if (cairo_surface_status(loaded) != CAIRO_STATUS_SUCCESS) {
            givenUp();
            cairo_surface_destroy(loaded);
            return nullptr;
        }
        cairo_surface_t* bitmap = loaded;
        if (cairo_image_surface_get_format(loaded) != CAIRO_FORMAT_ARGB32) {
            bitmap = toARGB32(loaded);
            cairo_surface_destroy(loaded);
        }
        const Size size(cairo_image_surface_get_width(bitmap),
                        cairo_image_surface_get_height(bitmap));
        return adoptSurface(bitmap, size);
    }
    if (isJPEG(bytes)) {
        cairo_surface_t* bitmap = decodeJPEG(bytes, stop);
        if (!bitmap) {
            givenUp();
            return nullptr;
        }
        const Size size(cairo_image_surface_get_width(bitmap),
                        cairo_image_surface_get_height(bitmap));
        return adoptSurface(bitmap, size);
    }
    auto document = detail::SvgDocument::parse(bytes);
    const std::optional<Size> size = document ? document->intrinsicSize() : std::nullopt;
    if (!size)
        return nullptr;
    auto image = std::make_shared<Image>();
    image->impl_->svg = std::move(document);
    image->impl_->size = *size;
    return image;
}

std::shared_ptr<Image> Image::copy() const {
    auto image = std::make_shared<Image>();
    image->impl_->size = impl_->size;
    image->impl_->flipped = impl_->flipped;
    if (impl_->unparsed) {
        image->impl_->unparsed = impl_->unparsed;
    } else if (impl_->svg) {
        image->impl_->svg = impl_->svg;
    } else if (impl_->bitmap) {
        cairo_surface_flush(impl_->bitmap);
        image->impl_->bitmap = toARGB32(impl_->bitmap);
    }
    return image;
}

bool Image::isValid() const {
    return (impl_->bitmap || impl_->svg || impl_->unparsed) && impl_->size.width > 0 &&
           impl_->size.height > 0;
}

Size Image::size() const {
    return impl_->size;
}

void Image::setSize(Size size) {
    if (size == impl_->size)
        return;
    impl_->size = {std::max(0.0, size.width), std::max(0.0, size.height)};
    impl_->dropRasters();
    // A vector drawing is drawn again at the new size; a bitmap keeps its pixels and scales.
    if (impl_->svg && impl_->bitmap) {
        cairo_surface_destroy(impl_->bitmap);
        impl_->bitmap = nullptr;
    }
}

int Image::pixelsWide() const {
    return impl_->pixelsWide();
}

int Image::pixelsHigh() const {
    return impl_->pixelsHigh();
}

const std::string& Image::name() const {
    return impl_->name;
}

void Image::setName(std::string_view name) {
    auto& cache = imageCache();
    if (!impl_->name.empty()) {
        auto it = cache.find(impl_->name);
        if (it != cache.end() && it->second.get() == this)
            cache.erase(it);
    }
    impl_->name = std::string(name);
    if (name.empty())
        return;
    if (auto self = weak_from_this().lock())
        cache[impl_->name] = self;
}

bool Image::isFlipped() const {
    return impl_->flipped;
}

void Image::setFlipped(bool flipped) {
    impl_->flipped = flipped;
}

void Image::lockFocus() {
    impl_->parse();
    dropScaledCopies(impl_->bitmap);
    if (impl_->svg) {
        // Drawing turns the picture into a bitmap of its current size.
        impl_->dropRasters();
        impl_->rasterize();
        impl_->svg.reset();
    } else if (!impl_->bitmap) {
        impl_->bitmap = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, pixelsFor(impl_->size.width), pixelsFor(impl_->size.height));
    }
    impl_->focus.push_back(GraphicsContext::contextWithImage(*this, impl_->flipped));
    GraphicsContext::pushContext(impl_->focus.back().get());
}

void Image::unlockFocus() {
    if (impl_->focus.empty())
        return;
    GraphicsContext::popContext();
    impl_->focus.back()->flush();
    impl_->focus.pop_back();
    cairo_surface_mark_dirty(impl_->bitmap);
    dropScaledCopies(impl_->bitmap);
}

cairo_surface_t* Image::cairoSurface() const {
    impl_->rasterize();
    if (!impl_->bitmap)
        impl_->bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    cairo_surface_flush(impl_->bitmap);
    return impl_->bitmap;
}

void Image::drawImpl(cairo_t* cr, const Rect& inRect, const Rect& fromRect,
                     CompositingOperation operation, double fraction, bool topAtMinY) const {
    if (!isValid() || inRect.isEmpty())
        return;
    impl_->parse();
    if (!isValid())
        return;
    const Size size = impl_->size;
    const Rect src = fromRect.isEmpty() ? Rect(0, 0, size.width, size.height) : fromRect;
    if (src.isEmpty())
        return;

    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, inRect.minX(), inRect.minY(), inRect.width(), inRect.height());
    cairo_clip(cr);

    // From here on: the source rectangle's own box, in image points with y downwards from its
    // top edge, mapped onto the destination.
    if (topAtMinY) {
        cairo_translate(cr, inRect.minX(), inRect.minY());
        cairo_scale(cr, inRect.width() / src.width(), inRect.height() / src.height());
    } else {
        cairo_translate(cr, inRect.minX(), inRect.maxY());
        cairo_scale(cr, inRect.width() / src.width(), -inRect.height() / src.height());
    }
    // Image box coordinates: x as in the image, y downwards from the image's top.
    cairo_translate(cr, -src.minX(), -(size.height - src.maxY()));

    // The device pixels one image point covers, when the drawing is not turned or skewed.
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    double deviceX = 1, deviceY = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &deviceX, &deviceY);
    const double wide = std::abs(matrix.xx * deviceX) * size.width;
    const double high = std::abs(matrix.yy * deviceY) * size.height;
    constexpr double kLargestRaster = 2048;
    if (impl_->svg && matrix.xy == 0 && matrix.yx == 0 && wide >= 0.5 && high >= 0.5 &&
        wide <= kLargestRaster && high <= kLargestRaster) {
        // A bitmap of the vector drawing made at the pixel size it covers, kept for the next
        // draw: sharp at that size, and the document is not rendered again.
        const int pixelsWide = static_cast<int>(std::lround(wide));
        const int pixelsHigh = static_cast<int>(std::lround(high));
        cairo_surface_t* raster = impl_->rasterAt(pixelsWide, pixelsHigh);
        cairo_scale(cr, size.width / pixelsWide, size.height / pixelsHigh);
        cairo_set_source_surface(cr, raster, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
    } else if (impl_->svg) {
        // The vector drawing itself, so it stays sharp at any size and turn.
        cairo_push_group(cr);
        impl_->svg->render(cr, size.width, size.height);
        cairo_pop_group_to_source(cr);
    } else {
        cairo_surface_t* bitmap = cairoSurface();
        // Drawn much smaller than its pixels and not turned: a copy at the size it covers,
        // kept for the next paint.
        if (matrix.xy == 0 && matrix.yx == 0 && wide >= 0.5 && high >= 0.5)
            bitmap = bitmapFor(bitmap, static_cast<int>(std::lround(wide)),
                               static_cast<int>(std::lround(high)));
        else if (std::lround(wide) != impl_->pixelsWide() || std::lround(high) != impl_->pixelsHigh())
            bitmapResampleCount.fetch_add(1, std::memory_order_relaxed);
        const double px = cairo_image_surface_get_width(bitmap) / size.width;
        const double py = cairo_image_surface_get_height(bitmap) / size.height;
        cairo_scale(cr, 1 / px, 1 / py);
        cairo_set_source_surface(cr, bitmap, 0, 0);
        // Inside the image the edge pixels continue, so that scaling never fades a slice's
        // border; a source reaching outside the image shows transparency there.
        const bool inside = src.minX() >= 0 && src.minY() >= 0 && src.maxX() <= size.width &&
                            src.maxY() <= size.height;
        cairo_pattern_set_extend(cairo_get_source(cr),
                                 inside ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    }
    detail::paintWithOperation(cr, operation, fraction);
    cairo_restore(cr);
}

void Image::drawInRect(const Rect& inRect, const Rect& fromRect, CompositingOperation operation,
                       double fraction, bool respectFlipped) const {
    auto* context = GraphicsContext::currentContext();
    if (!context)
        return;
    const bool topAtMinY = impl_->flipped != (respectFlipped && context->isFlipped());
    drawImpl(context->cairo(), inRect, fromRect, operation, fraction, topAtMinY);
}

void Image::drawInRect(const Rect& inRect) const {
    drawInRect(inRect, ZeroRect, CompositingOperation::SourceOver, 1.0, true);
}

void Image::drawAtPoint(Point point, const Rect& fromRect, CompositingOperation operation,
                        double fraction) const {
    const Rect src = fromRect.isEmpty() ? Rect(ZeroPoint, size()) : fromRect;
    drawInRect(Rect(point, src.size), src, operation, fraction, false);
}

void Image::compositeToPoint(Point point, CompositingOperation operation, double fraction) const {
    auto* context = GraphicsContext::currentContext();
    if (!context || !isValid())
        return;
    cairo_t* cr = context->cairo();
    double x = point.x, y = point.y;
    cairo_user_to_device(cr, &x, &y);
    const double scale = context->backingScaleFactor();
    const double w = size().width * scale, h = size().height * scale;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // Device space has y downwards: the image's top row goes at the smaller y.
    drawImpl(cr, Rect(x, y - h, w, h), ZeroRect, operation, fraction, true);
    cairo_restore(cr);
}

std::vector<std::uint8_t> Image::pngRepresentation() const {
    std::vector<std::uint8_t> out;
    if (!isValid())
        return out;
    const auto append = [](void* closure, const unsigned char* data, unsigned int length) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    };
    if (cairo_surface_write_to_png_stream(cairoSurface(), append, &out) != CAIRO_STATUS_SUCCESS)
        out.clear();
    return out;
}

bool Image::writePNG(const std::filesystem::path& path) const {
    if (!isValid())
        return false;
    return cairo_surface_write_to_png(cairoSurface(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

Color Image::colorAt(int x, int y) const {
    if (!isValid())
        return Color::clearColor();
    cairo_surface_t* bitmap = cairoSurface();
    const int w = cairo_image_surface_get_width(bitmap);
    const int h = cairo_image_surface_get_height(bitmap);
    if (x < 0 || y < 0 || x >= w || y >= h)
        return Color::clearColor();
    const int row = h - 1 - y;
    const unsigned char* data = cairo_image_surface_get_data(bitmap);
    const int stride = cairo_image_surface_get_stride(bitmap);
    std::uint32_t pixel;
    std::memcpy(&pixel, data + row * stride + x * 4, 4);
    const double a = ((pixel >> 24) & 0xff) / 255.0;
    if (a == 0)
        return Color::clearColor();
    auto channel = [&](int shift) { return ((pixel >> shift) & 0xff) / 255.0 / a; };
    return {std::min(1.0, channel(16)), std::min(1.0, channel(8)), std::min(1.0, channel(0)), a};
}

namespace {

// Tiles an image over a region at its natural size, starting at the region's top-left corner
// as seen on the screen.
void tileImage(cairo_t* cr, const Image* image, const Rect& region, bool topAtMinY,
               CompositingOperation operation, double alpha) {
    if (!image || !image->isValid() || region.isEmpty())
        return;
    const Size size = image->size();
    cairo_surface_t* bitmap = image->cairoSurface();
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, region.minX(), region.minY(), region.width(), region.height());
    cairo_clip(cr);
    const double sx = size.width / image->pixelsWide();
    const double sy = size.height / image->pixelsHigh();
    if (topAtMinY) {
        cairo_translate(cr, region.minX(), region.minY());
        cairo_scale(cr, sx, sy);
    } else {
        cairo_translate(cr, region.minX(), region.maxY());
        cairo_scale(cr, sx, -sy);
    }
    cairo_set_source_surface(cr, bitmap, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
    detail::paintWithOperation(cr, operation, alpha);
    cairo_restore(cr);
}

Size sizeOf(const Image* image) {
    return image && image->isValid() ? image->size() : ZeroSize;
}

} // namespace

void DrawNinePartImage(const Rect& frame, const Image* topLeftCorner, const Image* topEdgeFill,
                       const Image* topRightCorner, const Image* leftEdgeFill,
                       const Image* centerFill, const Image* rightEdgeFill,
                       const Image* bottomLeftCorner, const Image* bottomEdgeFill,
                       const Image* bottomRightCorner, CompositingOperation operation,
                       double alphaFraction, bool flipped) {
    auto* context = GraphicsContext::currentContext();
    if (!context || frame.isEmpty())
        return;
    cairo_t* cr = context->cairo();
    const Size tl = sizeOf(topLeftCorner), tr = sizeOf(topRightCorner);
    const Size bl = sizeOf(bottomLeftCorner), br = sizeOf(bottomRightCorner);
    const double topH = topEdgeFill ? sizeOf(topEdgeFill).height : std::max(tl.height, tr.height);
    const double bottomH =
        bottomEdgeFill ? sizeOf(bottomEdgeFill).height : std::max(bl.height, br.height);
    const double leftW = leftEdgeFill ? sizeOf(leftEdgeFill).width : std::max(tl.width, bl.width);
    const double rightW =
        rightEdgeFill ? sizeOf(rightEdgeFill).width : std::max(tr.width, br.width);

    // Regions laid out as if unflipped (top = max y), then mirrored within the frame when the
    // coordinates are flipped so that the top images land at the small-y edge.
    const double x0 = frame.minX(), x1 = frame.maxX(), y0 = frame.minY(), y1 = frame.maxY();
    auto place = [&](Rect r) {
        if (flipped)
            r.origin.y = y0 + (y1 - r.maxY());
        return r;
    };
    auto draw = [&](const Image* image, const Rect& r) {
        tileImage(cr, image, place(r), flipped, operation, alphaFraction);
    };
    draw(topLeftCorner, {x0, y1 - tl.height, tl.width, tl.height});
    draw(topRightCorner, {x1 - tr.width, y1 - tr.height, tr.width, tr.height});
    draw(bottomLeftCorner, {x0, y0, bl.width, bl.height});
    draw(bottomRightCorner, {x1 - br.width, y0, br.width, br.height});
    draw(topEdgeFill, {x0 + tl.width, y1 - topH, (x1 - tr.width) - (x0 + tl.width), topH});
    draw(bottomEdgeFill, {x0 + bl.width, y0, (x1 - br.width) - (x0 + bl.width), bottomH});
    draw(leftEdgeFill, {x0, y0 + bl.height, leftW, (y1 - tl.height) - (y0 + bl.height)});
    draw(rightEdgeFill, {x1 - rightW, y0 + br.height, rightW, (y1 - tr.height) - (y0 + br.height)});
    draw(centerFill,
         {x0 + leftW, y0 + bottomH, (x1 - rightW) - (x0 + leftW), (y1 - topH) - (y0 + bottomH)});
}

} // namespace platform
