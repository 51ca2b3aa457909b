#include "BuildPaths.h"
#include "platform/graphics/SvgDocument.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using platform::detail::SvgDocument;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The document drawn as the images draw it: its intrinsic size scaled by `scale`.
struct Raster {
    int wide = 0, high = 0;
    std::vector<std::uint8_t> pixels;
};

Raster rasterOf(const SvgDocument& document, double scale) {
    const auto size = document.intrinsicSize();
    Raster out;
    if (!size)
        return out;
    out.wide = static_cast<int>(std::ceil(size->width * scale));
    out.high = static_cast<int>(std::ceil(size->height * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.wide, out.high);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, out.wide / size->width, out.high / size->height);
    document.render(cr, size->width, size->height);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < out.high; ++y)
        out.pixels.insert(out.pixels.end(), data + y * stride, data + y * stride + out.wide * 4);
    cairo_surface_destroy(surface);
    return out;
}

// The largest difference of one channel of one pixel between our drawing and the library's.
::testing::AssertionResult drawsAsTheLibrary(const std::vector<std::uint8_t>& bytes) {
    const auto plain = SvgDocument::parsePlain(bytes);
    const auto library = SvgDocument::parseWithLibrary(bytes);
    if (!plain)
        return ::testing::AssertionFailure() << "not of the plain kind";
    if (!library)
        return ::testing::AssertionFailure() << "the library cannot read it";
    if (plain->intrinsicSize() != library->intrinsicSize())
        return ::testing::AssertionFailure() << "the sizes differ";
    for (const double scale : {1.0, 2.5}) {
        const Raster a = rasterOf(*plain, scale), b = rasterOf(*library, scale);
        int most = 0;
        for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
            most = std::max(most, std::abs(a.pixels[i] - b.pixels[i]));
        // One step of rounding where antialiased edges meet.
        if (most > 1 || a.pixels.size() != b.pixels.size())
            return ::testing::AssertionFailure() << "at scale " << scale << " a channel differs by "
                                                 << most;
    }
    return ::testing::AssertionSuccess();
}

std::string document(std::string_view body, std::string_view root = R"svg(width="20" height="20")svg") {
    return std::string(R"svg(<svg xmlns="http://www.w3.org/2000/svg" )svg") + std::string(root) + ">" +
           std::string(body) + "</svg>";
}

} // namespace

// Every bundled icon of the plain kind is drawn pixel for pixel as the SVG library draws it,
// and the icons a start shows (the login window's buttons, the application's icon, the
// toolbar's) are all of that kind, so that a start never loads the library.
TEST(SvgDocument, BundledIconsDrawAsTheLibraryDrawsThem) {
    const std::filesystem::path images = std::filesystem::path(build_paths::resourcesDir()) / "images";
    int plain = 0;
    for (const auto& entry : std::filesystem::directory_iterator(images)) {
        if (entry.path().extension() != ".svg")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const auto bytes = fileBytes(entry.path());
        if (!SvgDocument::parsePlain(bytes)) {
            EXPECT_TRUE(SvgDocument::parse(bytes)) << "neither renderer reads it";
            continue;
        }
        ++plain;
        EXPECT_TRUE(drawsAsTheLibrary(bytes));
    }
    EXPECT_GT(plain, 0);
    for (const char* name : {"GenericBtnNormal", "GenericBtnPressed", "AppIcon", "ToolbarAccounts"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SvgDocument::parsePlain(fileBytes(images / (std::string(name) + ".svg"))));
    }
}

// The shapes, path commands and paints the plain kind reads, each drawn as the library draws
// it: the smooth curves reflect the previous control point, relative commands start from the
// current point, pairs after a move are lines, radii are clamped and inherited styles reach
// the shapes of a group.
TEST(SvgDocument, ShapesPathsAndPaintsDrawAsTheLibraryDrawsThem) {
    const char* bodies[] = {
        R"svg(<rect x="2" y="3" width="14" height="9" rx="20" fill="#c03"/>)svg",
        R"svg(<rect x="2" y="3" width="14" height="9" ry="3" fill="none" stroke="#123456" stroke-width="1.5"/>)svg",
        R"svg(<ellipse cx="10" cy="9" rx="8" ry="4" fill="#0a0" fill-opacity="0.35"/>)svg",
        R"svg(<circle cx="10" cy="10" r="7" fill="#00f" stroke="#f80" stroke-width="2" opacity="0.5"/>)svg",
        R"svg(<path d="M2 2 L18 2 18 18 Z m3 3 h6 v6 h-6 z" fill-rule="evenodd" fill="#333"/>)svg",
        R"svg(<path d="M2 10 C2 2 8 2 10 10 S18 18 18 10" fill="none" stroke="#000" stroke-linecap="round"/>)svg",
        R"svg(<path d="M2 10 Q6 0 10 10 T18 10 t-4 4" fill="none" stroke="#09c" stroke-linejoin="round" stroke-width="2"/>)svg",
        R"svg(<path d="m4,4 l12,0 l-6,12 z" fill="#808" stroke="#fff" stroke-linejoin="bevel"/>)svg",
        R"svg(<path d="M3 17 L10 3 L17 17" fill="none" stroke="#000" stroke-width="3" stroke-miterlimit="10"/>)svg",
        R"svg(<g fill="#402000" stroke="#ccc" opacity="0.7"><circle cx="6" cy="6" r="4"/><rect x="9" y="9" width="8" height="8" stroke="none"/></g>)svg",
        R"svg(<defs><linearGradient id="a" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#fdfdfd"/><stop offset="50%" stop-color="#f0f0f0" stop-opacity="0.5"/><stop offset="0.2" stop-color="#dcdcdc"/></linearGradient></defs><rect x="1" y="1" width="18" height="12" rx="4" fill="url(#a)" stroke="url(#a)"/>)svg",
        R"svg(<linearGradient id="d" x1="10%" x2="90%"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f"/></linearGradient><circle cx="10" cy="10" r="8" fill="url(#d)"/>)svg",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_TRUE(drawsAsTheLibrary(bytesOf(document(body))));
    }
    // A view box other than the size: fitted in and centred.
    EXPECT_TRUE(drawsAsTheLibrary(bytesOf(
        document(R"svg(<rect x="-5" y="0" width="10" height="5" fill="#f00"/>)svg",
                 R"svg(width="30px" height="20" viewBox="-5 0 10 5")svg"))));
}

// Documents outside the plain kind are left to the library, which draws them; documents nobody
// can read are refused with the reason.
TEST(SvgDocument, OtherDocumentsGoToTheLibraryAndDamagedOnesAreRefused) {
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "<g>";
    deep += R"svg(<rect width="10" height="10" fill="#f00"/>)svg";
    for (int i = 0; i < 100; ++i)
        deep += "</g>";
    const std::string others[] = {
        // Nesting no icon has (drawing it ourselves would recurse as deep).
        document(deep),
        document(R"svg(<text x="2" y="12">A</text>)svg"),
        document(R"svg(<path d="M2 10 a4 4 0 0 1 8 0" stroke="#000"/>)svg"),
        document(R"svg(<rect width="10" height="10" transform="rotate(10)"/>)svg"),
        document(R"svg(<rect width="10" height="10" style="fill:red"/>)svg"),
        document(R"svg(<rect width="10" height="10" fill="red"/>)svg"),
        document(R"svg(<rect width="100%" height="10" fill="#f00"/>)svg"),
        document(R"svg(<rect width="10" height="10" fill="url(#missing)"/>)svg"),
        document(R"svg(<rect width="10" height="10" fill="#f00"/>)svg", R"svg(viewBox="0 0 20 20")svg"),
        document(R"svg(<rect width="10" height="10" fill="#f00"/>)svg", R"svg(width="2cm" height="2cm")svg"),
    };
    for (const std::string& text : others) {
        SCOPED_TRACE(text);
        const auto bytes = bytesOf(text);
        EXPECT_FALSE(SvgDocument::parsePlain(bytes));
        const auto parsed = SvgDocument::parse(bytes);
        ASSERT_TRUE(parsed);
        EXPECT_FALSE(parsed->isPlain());
    }

    const char* damaged[] = {
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect </svg>)svg",
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><g><rect/></svg>)svg",
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)svg",
        "not a picture",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(SvgDocument::parse(bytesOf(text), &error));
        EXPECT_FALSE(error.empty());
    }
}

// A comment, an XML declaration and blanks around the root are read; a path whose data breaks
// off draws what came before, as the library does, only through the library.
TEST(SvgDocument, DeclarationsCommentsAndBrokenPathData) {
    const std::string wrapped = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- icon -->\n" +
                                document(R"svg(<!-- a square --><rect width="10" height="10" fill="#0f0"></rect>)svg") +
                                "\n<!-- end -->\n";
    EXPECT_TRUE(drawsAsTheLibrary(bytesOf(wrapped)));
    const auto broken = SvgDocument::parse(bytesOf(document(R"svg(<path d="M2 2 L10 x" stroke="#000"/>)svg")));
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->isPlain());
}
