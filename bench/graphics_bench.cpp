// Drawing and brand-text costs of a skinned window: a 320 x 600 background (a three-stop
// gradient filled in a rounded outline) rendered into an off-screen image, and the parsing of
// the brand texts it is made from; and a page's large pictures drawn small, as the page module
// draws them, resampled at every paint or drawn from the copies kept at the size drawn.

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PictureDrawing.h"
#include "widgets/QXGradient.h"
#include "widgets/QXOutlinePath.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <vector>

namespace {

const std::string gradientText = "linear@90.0:c(0.39,0.39,0.39,1.0)@0.0,"
                                 "c(0.58,0.58,0.58,1.0)@0.22,c(0.60,0.60,0.60,1.0)@1.0";

// A window outline with corners of 8 points, anchored to the frame's corners.
const std::vector<std::string> outlineCommands = {
    "m p(8,0) a(0,0)",
    "l p(-8,0) a(1,0)",
    "c p(0,8) h1(-3.6,0) h2(0,3.6) a(1,0)",
    "l p(0,-8) a(1,1)",
    "c p(-8,0) h1(0,-3.6) h2(-3.6,0) a(1,1)",
    "l p(8,0) a(0,1)",
    "c p(0,-8) h1(3.6,0) h2(0,-3.6) a(0,1)",
    "l p(0,8) a(0,0)",
    "c p(8,0) h1(0,3.6) h2(3.6,0) a(0,0)",
};

void SkinnedBackgroundFrame(benchmark::State& state) {
    auto gradient = QXGradient::gradientFromString(gradientText);
    QXOutlinePath outline(outlineCommands);
    auto context = platform::GraphicsContext::bitmapContext(320, 600);
    platform::ContextScope scope(*context);
    for (auto _ : state) {
        context->clear();
        outline.setFrame({0, 0, 320, 600});
        gradient->drawInBezierPath(outline.bezierPath());
        context->flush();
    }
    state.SetLabel("320x600, reused buffer");
}
BENCHMARK(SkinnedBackgroundFrame)->Unit(benchmark::kMicrosecond);

void SkinnedBackgroundIntoNewImage(benchmark::State& state) {
    auto gradient = QXGradient::gradientFromString(gradientText);
    QXOutlinePath outline(outlineCommands);
    for (auto _ : state) {
        platform::Image image(platform::Size(320, 600));
        image.lockFocus();
        outline.setFrame({0, 0, 320, 600});
        gradient->drawInBezierPath(outline.bezierPath());
        image.unlockFocus();
        benchmark::DoNotOptimize(image.pixelsWide());
    }
    state.SetLabel("320x600, image made per frame");
}
BENCHMARK(SkinnedBackgroundIntoNewImage)->Unit(benchmark::kMicrosecond);

// Ten 1448 x 1448 pictures drawn at state.range(0) points square into a window's buffer, each
// paint: with state.range(1) 0 the bitmap itself scaled by Cairo at every paint (the road before
// the copies were kept), with 1 the picture's pixels for that size (picturePixelsFor).
void LargePicturesDrawnSmall(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const bool kept = state.range(1) != 0;
    auto gradient = QXGradient::gradientFromString(gradientText);
    std::vector<std::shared_ptr<platform::Image>> pictures;
    for (int i = 0; i < 10; ++i) {
        auto picture = std::make_shared<platform::Image>(platform::Size(1448, 1448));
        picture->lockFocus();
        gradient->drawInRect(platform::Rect(0, 0, 1448, 1448 - i));
        picture->unlockFocus();
        pictures.push_back(std::move(picture));
    }
    auto context = platform::GraphicsContext::bitmapContext(1000, 1000);
    cairo_t* cr = context->cairo();
    const std::uint64_t resamplesBefore = platform::bitmapResamples();
    std::int64_t paints = 0;
    for (auto _ : state) {
        context->clear();
        for (const auto& picture : pictures) {
            int wide = 0;
            int high = 0;
            cairo_surface_t* surface =
                kept ? platform::picturePixelsFor(*picture, side, side, wide, high)
                     : picture->cairoSurface();
            if (!kept) {
                wide = picture->pixelsWide();
                high = picture->pixelsHigh();
            }
            cairo_save(cr);
            cairo_scale(cr, double(side) / wide, double(side) / high);
            cairo_set_source_surface(cr, surface, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        context->flush();
        ++paints;
    }
    state.counters["resamples_a_paint"] =
        paints ? double(platform::bitmapResamples() - resamplesBefore) / double(paints) : 0;
    state.SetLabel(kept ? "copies kept" : "resampled at every paint");
}
BENCHMARK(LargePicturesDrawnSmall)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({600, 0})
    ->Args({600, 1})
    ->Unit(benchmark::kMillisecond);

void ParseGradientText(benchmark::State& state) {
    for (auto _ : state) {
        auto gradient = QXGradient::gradientFromString(gradientText);
        benchmark::DoNotOptimize(gradient.get());
    }
}
BENCHMARK(ParseGradientText);

void ParseOutlineCommands(benchmark::State& state) {
    for (auto _ : state) {
        QXOutlinePath outline(outlineCommands);
        benchmark::DoNotOptimize(outline.dataPoints().data());
    }
    state.SetLabel("9 commands");
}
BENCHMARK(ParseOutlineCommands);

} // namespace
