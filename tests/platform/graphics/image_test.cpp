#include "BuildPaths.h"
#include "GraphicsTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PictureDrawing.h"
#include "platform/graphics/PictureSize.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform;
using graphics_test::Canvas;
using graphics_test::colorNear;
using graphics_test::TempDir;

namespace {

// A 30 x 30 image of nine 10 x 10 cells, each its own colour; cells[row][column] with row 0
// at the top.
const Color cells[3][3] = {
    {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1)},
    {Color(1, 1, 0, 1), Color(0, 1, 1, 1), Color(1, 0, 1, 1)},
    {Color(0.5, 0, 0, 1), Color(0, 0.5, 0, 1), Color(0, 0, 0.5, 1)},
};

std::shared_ptr<Image> gridImage() {
    auto image = std::make_shared<Image>(Size(30, 30));
    image->lockFocus();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            cells[row][column].setFill();
            RectFill({column * 10.0, (2 - row) * 10.0, 10, 10});
        }
    }
    image->unlockFocus();
    return image;
}

std::shared_ptr<Image> slice(const Image& source, int row, int column) {
    auto part = std::make_shared<Image>(Size(10, 10));
    part->lockFocus();
    source.drawInRect({0, 0, 10, 10}, {column * 10.0, (2 - row) * 10.0, 10, 10},
                      CompositingOperation::Copy, 1.0);
    part->unlockFocus();
    return part;
}

const char* svgText = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">
<rect x="0" y="0" width="10" height="10" fill="#ff0000"/>
<rect x="10" y="0" width="10" height="10" fill="#0000ff"/></svg>)";

} // namespace

TEST(Image, DrawingIntoAnImageUsesItsOwnUnflippedCoordinates) {
    const auto image = gridImage();
    EXPECT_EQ(image->size(), Size(30, 30));
    EXPECT_TRUE(colorNear(image->colorAt(5, 25), cells[0][0])); // top left
    EXPECT_TRUE(colorNear(image->colorAt(25, 5), cells[2][2])); // bottom right
    EXPECT_EQ(GraphicsContext::currentContext(), nullptr);      // focus was given back
    EXPECT_TRUE(colorNear(image->colorAt(-1, 0), Color::clearColor()));
}

TEST(Image, SourceRectangleLandsUprightInTheDestination) {
    const auto image = gridImage();
    Canvas canvas(40, 40);
    image->drawInRect({0, 0, 20, 20}, {10, 10, 20, 20}, CompositingOperation::SourceOver, 1.0);
    // The source (the top two rows of the right two columns) keeps its top row on top.
    EXPECT_TRUE(colorNear(canvas.at(5, 15), cells[0][1]));
    EXPECT_TRUE(colorNear(canvas.at(15, 15), cells[0][2]));
    EXPECT_TRUE(colorNear(canvas.at(15, 5), cells[1][2]));
    EXPECT_TRUE(colorNear(canvas.at(5, 5), cells[1][1]));
    EXPECT_TRUE(colorNear(canvas.at(25, 5), Color::clearColor()));
}

TEST(Image, FlippedContextsTurnImagesOverUnlessFlippingIsRespected) {
    const auto image = gridImage();
    {
        Canvas canvas(30, 30, true);
        image->drawInRect({0, 0, 30, 30}, ZeroRect, CompositingOperation::SourceOver, 1.0);
        // Without respectFlipped: upside down on the screen.
        EXPECT_TRUE(colorNear(canvas.at(5, 25), cells[2][0]));
    }
    {
        Canvas canvas(30, 30, true);
        image->drawInRect({0, 0, 30, 30}, ZeroRect, CompositingOperation::SourceOver, 1.0, true);
        EXPECT_TRUE(colorNear(canvas.at(5, 25), cells[0][0]));
    }
    {
        Canvas canvas(30, 30, true);
        image->compositeToPoint({0, 30}, CompositingOperation::SourceOver);
        EXPECT_TRUE(colorNear(canvas.at(5, 25), cells[0][0]));
    }
}

TEST(Image, SourceAtopTintsOnlyWhereTheImageHasInk) {
    Image icon(Size(10, 10));
    icon.lockFocus();
    Color(1, 0, 0, 0.5).setFill();
    RectFill({2, 2, 4, 4});
    Color::blueColor().setFill();
    RectFillUsingOperation({0, 0, 10, 10}, CompositingOperation::SourceAtop);
    icon.unlockFocus();
    EXPECT_TRUE(colorNear(icon.colorAt(3, 3), Color(0, 0, 1, 0.5)));
    EXPECT_TRUE(colorNear(icon.colorAt(8, 8), Color::clearColor()));
}

TEST(Image, FractionAndCopyOperation) {
    Image dot(Size(4, 4));
    dot.lockFocus();
    Color::redColor().setFill();
    RectFill({0, 0, 4, 4});
    dot.unlockFocus();

    Canvas canvas(8, 4);
    Color::whiteColor().setFill();
    RectFill({0, 0, 8, 4});
    dot.drawInRect({0, 0, 4, 4}, ZeroRect, CompositingOperation::SourceOver, 0.5);
    dot.drawInRect({4, 0, 4, 4}, ZeroRect, CompositingOperation::Copy, 0.5);
    EXPECT_TRUE(colorNear(canvas.at(1, 1), Color(1, 0.5, 0.5, 1)));
    // Copy replaces the white with translucent red.
    EXPECT_TRUE(colorNear(canvas.at(6, 1), Color(1, 0, 0, 0.5)));
}

TEST(Image, NinePartDrawingKeepsCornersAtTheirSize) {
    const auto grid = gridImage();
    std::shared_ptr<Image> parts[3][3];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            parts[row][column] = slice(*grid, row, column);

    for (const bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "unflipped");
        Canvas canvas(100, 60, flipped);
        DrawNinePartImage({0, 0, 100, 60}, parts[0][0].get(), parts[0][1].get(), parts[0][2].get(),
                          parts[1][0].get(), parts[1][1].get(), parts[1][2].get(),
                          parts[2][0].get(), parts[2][1].get(), parts[2][2].get(),
                          CompositingOperation::SourceOver, 1.0, flipped);
        // Pixel rows count from the bottom: the top row of the screen is y 59.
        EXPECT_TRUE(colorNear(canvas.at(0, 59), cells[0][0]));
        EXPECT_TRUE(colorNear(canvas.at(9, 50), cells[0][0]));
        EXPECT_TRUE(colorNear(canvas.at(10, 50), cells[0][1]));
        EXPECT_TRUE(colorNear(canvas.at(90, 59), cells[0][2]));
        EXPECT_TRUE(colorNear(canvas.at(89, 59), cells[0][1]));
        EXPECT_TRUE(colorNear(canvas.at(0, 0), cells[2][0]));
        EXPECT_TRUE(colorNear(canvas.at(99, 9), cells[2][2]));
        EXPECT_TRUE(colorNear(canvas.at(50, 0), cells[2][1]));
        EXPECT_TRUE(colorNear(canvas.at(0, 30), cells[1][0]));
        EXPECT_TRUE(colorNear(canvas.at(99, 30), cells[1][2]));
        EXPECT_TRUE(colorNear(canvas.at(50, 30), cells[1][1]));
        EXPECT_TRUE(colorNear(canvas.at(10, 10), cells[1][1]));
        EXPECT_TRUE(colorNear(canvas.at(89, 49), cells[1][1]));
    }
}

TEST(Image, PngAndSvgLoadFromFilesAndTheBundle) {
    TempDir dir;
    const auto grid = gridImage();
    ASSERT_TRUE(grid->writePNG(dir.path() / "images" / "grid.png") ||
                (std::filesystem::create_directories(dir.path() / "images"),
                 grid->writePNG(dir.path() / "images" / "grid.png")));
    std::ofstream(dir.path() / "images" / "shape.svg") << svgText;
    std::ofstream(dir.path() / "broken.png") << "not a picture";

    auto png = Image::imageWithContentsOfFile(dir.path() / "images" / "grid.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), Size(30, 30));
    EXPECT_TRUE(colorNear(png->colorAt(5, 25), cells[0][0]));
    EXPECT_FALSE(Image::imageWithContentsOfFile(dir.path() / "broken.png"));
    EXPECT_FALSE(Image::imageWithContentsOfFile(dir.path() / "missing.png"));

    const auto previous = Bundle::mainBundle().bundlePath();
    Bundle::setMainBundlePath(dir.path());
    Image::clearImageCache();
    const auto named = Image::imageNamed("grid");
    const auto svg = Image::imageNamed("shape");
    const auto again = Image::imageNamed("grid");
    const auto missing = Image::imageNamed("nothing");
    Bundle::setMainBundlePath(previous);
    Image::clearImageCache();

    ASSERT_TRUE(named);
    EXPECT_EQ(named, again);
    EXPECT_EQ(named->name(), "grid");
    EXPECT_FALSE(missing);
    ASSERT_TRUE(svg);
    EXPECT_EQ(svg->size(), Size(20, 10));
    EXPECT_TRUE(colorNear(svg->colorAt(2, 5), Color::redColor()));

    // A vector image is drawn sharply at any size.
    Canvas canvas(80, 40);
    svg->drawInRect({0, 0, 80, 40});
    EXPECT_TRUE(colorNear(canvas.at(38, 20), Color::redColor()));
    EXPECT_TRUE(colorNear(canvas.at(41, 20), Color::blueColor()));
}

// A FIFO is refused without being opened: nothing ever writes to this one, and reading it
// would wait for a writer for ever. Should the read wait, a writer is let in and out so that
// the test ends and fails rather than hangs.
TEST(Image, AFifoIsRefusedAtOnce) {
    TempDir dir;
    const auto fifo = dir.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reading =
        std::async(std::launch::async, [&] { return Image::imageWithContentsOfFile(fifo); });
    const bool answered = reading.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!answered) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    EXPECT_TRUE(answered);
    EXPECT_FALSE(reading.get());
}

TEST(Image, NamesRegisterAndCopiesAreIndependent) {
    auto image = std::make_shared<Image>(Size(2, 2));
    image->setName("lumiq-test-registered");
    EXPECT_EQ(Image::imageNamed("lumiq-test-registered"), image);
    auto copy = image->copy();
    copy->lockFocus();
    Color::redColor().setFill();
    RectFill({0, 0, 2, 2});
    copy->unlockFocus();
    EXPECT_TRUE(colorNear(image->colorAt(0, 0), Color::clearColor()));
    EXPECT_TRUE(colorNear(copy->colorAt(0, 0), Color::redColor()));
    Image::clearImageCache();

    Image empty;
    EXPECT_FALSE(empty.isValid());
    Canvas canvas(4, 4);
    empty.drawInRect({0, 0, 4, 4});
    EXPECT_TRUE(colorNear(canvas.at(1, 1), Color::clearColor()));
}

namespace {

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(Image, JpegFilesLoadAndDamagedOnesAreRefused) {
    const auto fixtures = std::filesystem::path(build_paths::sourceDir()) / "tests/fixtures";
    const Color red(220 / 255.0, 10 / 255.0, 10 / 255.0, 1);
    const Color blue(10 / 255.0, 10 / 255.0, 220 / 255.0, 1);
    const Color light(230 / 255.0, 230 / 255.0, 230 / 255.0, 1);
    const Color dark(20 / 255.0, 20 / 255.0, 20 / 255.0, 1);
    // (x, y) from the bottom-left pixel.
    const struct {
        const char* file;
        int x0, y0;
        Color first;
        int x1, y1;
        Color second;
    } cases[] = {
        {"red_blue_60x40.jpg", 10, 20, red, 50, 20, blue},
        {"grey_progressive_60x40.jpg", 30, 35, light, 30, 5, dark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto image = Image::imageWithContentsOfFile(fixtures / c.file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), Size(60, 40));
        EXPECT_TRUE(colorNear(image->colorAt(c.x0, c.y0), c.first, 0.05));
        EXPECT_TRUE(colorNear(image->colorAt(c.x1, c.y1), c.second, 0.05));

        // Cut off in the middle of its data, or only its first bytes: no picture at all.
        auto bytes = fileBytes(fixtures / c.file);
        for (std::size_t keep : {bytes.size() / 2, std::size_t(3), std::size_t(40)}) {
            const std::vector<std::uint8_t> cut(bytes.begin(),
                                                bytes.begin() + static_cast<long>(keep));
            EXPECT_FALSE(Image::imageWithData(cut)) << keep;
        }
    }
    // The JPEG signature in front of anything else.
    const std::vector<std::uint8_t> fake{0xFF, 0xD8, 0xFF, 'n', 'o', 't', ' ', 'j', 'p', 'g'};
    EXPECT_FALSE(Image::imageWithData(fake));
}

TEST(Image, PngRepresentationReadsBackAsTheSamePicture) {
    const auto grid = gridImage();
    const auto bytes = grid->pngRepresentation();
    ASSERT_FALSE(bytes.empty());
    const auto back = Image::imageWithData(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), Size(30, 30));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_TRUE(
                colorNear(back->colorAt(column * 10 + 5, (2 - row) * 10 + 5), cells[row][column]));
    EXPECT_TRUE(Image().pngRepresentation().empty());
}

namespace {

// A 48 KB picture claiming 20,000 pixels square (1.6 GB as a bitmap) is refused unread; one
// of an ordinary size from the same kind of file still loads.
TEST(Image, PicturesLargerThanAnyShownAreRefusedBeforeDecoding) {
    const auto fixtures = std::filesystem::path(build_paths::sourceDir()) / "tests/fixtures";
    std::ifstream in(fixtures / "huge_20000x20000.png", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(Image::imageWithData(bytes), nullptr);
    std::ifstream jpeg(fixtures / "red_blue_60x40.jpg", std::ios::binary);
    const std::vector<std::uint8_t> small((std::istreambuf_iterator<char>(jpeg)),
                                          std::istreambuf_iterator<char>());
    EXPECT_NE(Image::imageWithData(small), nullptr);
}

// What a picture would cost is read from its header before anything is decoded: the size a
// PNG's header or a JPEG's frame gives, whatever the rest of the file holds; nothing for what
// is no bitmap or has no header to read.
TEST(Image, TheSizeOfABitmapIsReadFromItsHeaderAlone) {
    const auto fixtures = std::filesystem::path(build_paths::sourceDir()) / "tests/fixtures";
    std::vector<std::uint8_t> claiming = fileBytes(fixtures / "red_blue_60x40.jpg");
    // The frame header claims 8000 x 7000: the size read is the claim, the picture undecodable.
    for (std::size_t at = 0; at + 9 < claiming.size(); ++at) {
        if (claiming[at] == 0xFF && claiming[at + 1] == 0xC0) {
            claiming[at + 5] = 7000 >> 8;
            claiming[at + 6] = 7000 & 0xFF;
            claiming[at + 7] = 8000 >> 8;
            claiming[at + 8] = 8000 & 0xFF;
            break;
        }
    }
    const std::vector<std::uint8_t> png = fileBytes(fixtures / "bilevel_8000x8000.png");
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="9000" height="9000"/>)";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        long wide, high; // 0: no size
    };
    const Case cases[] = {
        {"a PNG", fileBytes(fixtures / "bilevel_1000x1000.png"), 1000, 1000},
        {"a PNG claiming 20000 x 20000", fileBytes(fixtures / "huge_20000x20000.png"), 20000,
         20000},
        {"a PNG's header alone", {png.begin(), png.begin() + 33}, 8000, 8000},
        {"a JPEG", fileBytes(fixtures / "red_blue_60x40.jpg"), 60, 40},
        {"a progressive JPEG", fileBytes(fixtures / "grey_progressive_60x40.jpg"), 60, 40},
        {"a JPEG claiming 8000 x 7000", claiming, 8000, 7000},
        {"a PNG cut inside its header", {png.begin(), png.begin() + 20}, 0, 0},
        {"a JPEG cut before its frame", {claiming.begin(), claiming.begin() + 20}, 0, 0},
        {"a vector drawing", {svg.begin(), svg.end()}, 0, 0},
        {"nothing", {}, 0, 0},
    };
    for (const Case& c : cases) {
        const auto size = platform::bitmapPixelSize(c.bytes);
        EXPECT_EQ(size.has_value(), c.wide > 0) << c.what;
        if (size && c.wide > 0) {
            EXPECT_EQ(size->wide, c.wide) << c.what;
            EXPECT_EQ(size->high, c.high) << c.what;
        }
    }
}

// The type a picture's bytes decode as is read by decoding them to their end, whatever their
// header claims: a picture that decodes whole is a PNG or a JPEG; a cut-off or damaged one, a
// frame claiming more than its data holds, or another format is none.
TEST(Image, ThePictureTypeIsWhatTheBytesDecodeWholeAs) {
    const auto fixtures = std::filesystem::path(build_paths::sourceDir()) / "tests/fixtures";
    const std::vector<std::uint8_t> png = fileBytes(fixtures / "bilevel_1000x1000.png");
    const std::vector<std::uint8_t> jpeg = fileBytes(fixtures / "red_blue_60x40.jpg");
    std::vector<std::uint8_t> claiming = jpeg;
    for (std::size_t at = 0; at + 9 < claiming.size(); ++at) {
        if (claiming[at] == 0xFF && claiming[at + 1] == 0xC0) {
            claiming[at + 5] = 3000 >> 8;
            claiming[at + 6] = 3000 & 0xFF;
            break;
        }
    }
    std::vector<std::uint8_t> damaged = png;
    damaged[damaged.size() - 20] ^= 0x55; // inside the picture's data: its check sum fails
    const std::string gif = "GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff;";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* type; // nullptr: none
    };
    const Case cases[] = {
        {"a PNG", png, "png"},
        {"a PNG of 8000 x 8000, read a row at a time", fileBytes(fixtures / "bilevel_8000x8000.png"),
         "png"},
        {"a JPEG", jpeg, "jpg"},
        {"a progressive JPEG", fileBytes(fixtures / "grey_progressive_60x40.jpg"), "jpg"},
        {"a PNG claiming 20000 x 20000", fileBytes(fixtures / "huge_20000x20000.png"), nullptr},
        {"a PNG cut off", {png.begin(), png.begin() + static_cast<long>(png.size() / 2)}, nullptr},
        {"a PNG's header alone", {png.begin(), png.begin() + 33}, nullptr},
        {"a PNG whose data is damaged", damaged, nullptr},
        {"a JPEG cut off", {jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)},
         nullptr},
        {"a JPEG claiming more lines than its data holds", claiming, nullptr},
        {"a GIF", {gif.begin(), gif.end()}, nullptr},
        {"nothing", {}, nullptr},
    };
    for (const Case& c : cases) {
        const auto type = platform::decodedPictureType(c.bytes);
        EXPECT_EQ(type.value_or("none"), std::string_view(c.type ? c.type : "none")) << c.what;
    }
    // Decoded into a picture, a JPEG whose data ends early is refused too, never shown half grey.
    EXPECT_FALSE(Image::imageWithData(claiming));
}

} // namespace

// Bundle icons are parsed when first drawn when their root element gives the size; the size
// read from the tag must agree with the parsed document's, and a document that cannot be read
// must still draw nothing and stop being valid.
TEST(Image, BundleIconsParsedOnFirstDrawKeepTheirSizeAndFaults) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "images");
    const struct {
        const char* name;
        const char* root;
        Size size;
    } cases[] = {
        {"plain", R"(width="20" height="10")", Size(20, 10)},
        {"pixels", R"(width="20px" height="10.5px" viewBox="0 0 20 10")", Size(20, 10.5)},
        {"boxed", R"(viewBox="0 0 40 20")", Size(40, 20)},
        {"stroked", R"(stroke-width="3" width="20" height="10")", Size(20, 10)},
    };
    for (const auto& c : cases)
        std::ofstream(dir.path() / "images" / (std::string(c.name) + ".svg"))
            << R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" )" << c.root
            << R"(><rect width="100%" height="100%" fill="#ff0000"/></svg>)";
    std::ofstream(dir.path() / "images" / "damaged.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect </svg>)";

    std::vector<std::string> logged;
    setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    const auto previous = Bundle::mainBundle().bundlePath();
    Bundle::setMainBundlePath(dir.path());
    Image::clearImageCache();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto icon = Image::imageNamed(c.name);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->size(), c.size);
        const auto copy = icon->copy();
        Canvas canvas(40, 20);
        copy->drawInRect({0, 0, 40, 20});
        EXPECT_TRUE(colorNear(canvas.at(20, 10), Color::redColor()));
        EXPECT_TRUE(colorNear(icon->colorAt(1, 1), Color::redColor()));
    }
    const auto damaged = Image::imageNamed("damaged");
    ASSERT_TRUE(damaged);
    Canvas canvas(40, 20);
    damaged->drawInRect({0, 0, 40, 20});
    EXPECT_EQ(canvas.at(20, 10).alphaComponent(), 0);
    EXPECT_FALSE(damaged->isValid());
    Bundle::setMainBundlePath(previous);
    Image::clearImageCache();
    setLogSink(nullptr);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("damaged"), std::string::npos);
}

namespace {

// The nine cells of gridImage at 300 x 300 pixels.
std::shared_ptr<Image> largeGridImage() {
    auto image = std::make_shared<Image>(Size(300, 300));
    image->lockFocus();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            cells[row][column].setFill();
            RectFill({column * 100.0, (2 - row) * 100.0, 100, 100});
        }
    }
    image->unlockFocus();
    return image;
}

} // namespace

TEST(Image, ABitmapDrawnSmallIsResampledOnceAtEachSizeWithinItsBound) {
    const auto image = largeGridImage();
    Canvas canvas(300, 300);
    struct Case {
        const char* what;
        double side;
        std::uint64_t resamples;
    };
    // The copies of one bitmap hold at most as many pixels as it (90,000), four sizes at most.
    const Case cases[] = {
        {"drawn at 30 x 30: a copy made", 30, 1},
        {"at 30 x 30 again: the copy drawn", 30, 0},
        {"at 100 x 100: a second copy", 100, 1},
        {"at 30 x 30 once more: still kept", 30, 0},
        {"at 220 x 220 (more than half its pixels): resampled at each paint", 220, 1},
        {"at 220 x 220 again", 220, 1},
        {"at its own size: no resample", 300, 0},
        {"at 212 x 212, half its pixels: a copy", 212, 1},
        {"at 212 x 212 again: the copy drawn", 212, 0},
        {"at 200 x 200: a copy, the oldest (100 x 100) given back to stay within the bound",
         200, 1},
        {"at 30 x 30: still kept", 30, 0},
        {"at 100 x 100: given back before, made again", 100, 1},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = bitmapResamples();
        image->drawInRect({0, 0, c.side, c.side});
        EXPECT_EQ(bitmapResamples() - before, c.resamples) << c.what;
        canvas.touch();
        // Drawn from the copy or not, the cells are where they are.
        const int third = static_cast<int>(c.side / 3);
        EXPECT_TRUE(colorNear(canvas.at(third / 2, static_cast<int>(c.side) - third / 2 - 1),
                              cells[0][0], 0.05))
            << c.what;
        EXPECT_TRUE(colorNear(canvas.at(static_cast<int>(c.side) - third / 2 - 1, third / 2),
                              cells[2][2], 0.05))
            << c.what;
    }
    // Drawing into the bitmap gives its copies back: the next small paint shows the change.
    image->lockFocus();
    Color(0, 0, 0, 1).setFill();
    RectFill({0, 200, 100, 100});
    image->unlockFocus();
    const std::uint64_t before = bitmapResamples();
    image->drawInRect({0, 0, 30, 30});
    EXPECT_EQ(bitmapResamples() - before, 1u);
    canvas.touch();
    EXPECT_TRUE(colorNear(canvas.at(5, 25), Color(0, 0, 0, 1), 0.05));
}

TEST(Image, ADecodeAskedToStopGivesUpWithoutAPicture) {
    const auto fixtures = std::filesystem::path(build_paths::sourceDir()) / "tests/fixtures";
    struct Case {
        const char* file;
    };
    const Case cases[] = {{"gradient_progressive_1448x1448.jpg"},
                          {"red_blue_60x40.jpg"},
                          {"bilevel_1000x1000.png"}};
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = fileBytes(fixtures / c.file);
        std::atomic<bool> stop{false};
        const PictureDecodeStop watched(stop);
        EXPECT_NE(Image::imageWithData(bytes), nullptr) << c.file;
        stop = true;
        const std::uint64_t before = pictureDecodesStopped();
        EXPECT_EQ(Image::imageWithData(bytes), nullptr) << c.file;
        EXPECT_EQ(pictureDecodesStopped() - before, 1u) << c.file;
    }
    // Asked while it decodes, from another thread: the progressive picture is given up at its
    // next row or pass, not decoded to its end; a thread without a flag decodes as before.
    const std::vector<std::uint8_t> bytes =
        fileBytes(fixtures / "gradient_progressive_1448x1448.jpg");
    std::atomic<bool> stop{false};
    const std::uint64_t before = pictureDecodesStopped();
    auto decode = std::async(std::launch::async, [&] {
        const PictureDecodeStop watched(stop);
        return Image::imageWithData(bytes);
    });
    stop = true;
    EXPECT_EQ(decode.get(), nullptr);
    EXPECT_EQ(pictureDecodesStopped() - before, 1u);
    EXPECT_NE(Image::imageWithData(bytes), nullptr);
}
