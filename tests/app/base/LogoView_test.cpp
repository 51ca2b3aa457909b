/*
 * Checks a logo view built from a settings dictionary: where it sits on its host, whether a
 * repeating timer swaps its images, and how each swap fades the view out and back in. Every test
 * runs on a main run loop driven by a manual clock, so runFor advances simulated seconds and fires
 * due timers and animation marks in order without real waiting. logoSection builds the dictionary
 * the view reads, and paintedPixels renders the view offscreen, so a fade can be checked by what
 * is drawn as well as by its alpha.
 */
#include "BuildPaths.h"
#include "app/base/LogoView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using platform::Rect;
using platform::Value;

// Builds the settings the view reads: align and placement are always set, Images keeps the given
// order, and transition_time is left out entirely when no value is given, which is the "missing"
// case below.
Value logoSection(std::vector<std::string> images, std::optional<double> transition,
                  std::string placement = "(10,5,100,40)", std::string align = "left") {
    Value logo;
    logo.setObject("align", Value(align));
    logo.setObject("placement", Value(placement));
    Value::Array names;
    for (auto& name : images)
        names.emplace_back(name);
    logo.setObject("Images", Value(names));
    if (transition)
        logo.setObject("transition_time", Value(*transition));
    return logo;
}

// Records where and when the fade reports its marks.
class RecordingLogoView : public LogoView {
public:
    using LogoView::LogoView;
    // Records the calling thread before forwarding, so the base class still drives the fade as it
    // would in a plain view.
    void animationDidReachProgressMark(platform::Animation& animation, double progress) override {
        threads.push_back(std::this_thread::get_id());
        LogoView::animationDidReachProgressMark(animation, progress);
    }
    std::vector<std::thread::id> threads;
};

class LogoViewTest : public ::testing::Test {
protected:
    // The clock starts at 1000 and is handed to the main loop; the bundle path lets image names
    // resolve against the test resources, and the 500-wide host is what right-aligned placements
    // are measured from.
    void SetUp() override {
        clock = std::make_shared<platform::ManualClock>(1000);
        platform::RunLoop::resetMain(clock);
        platform::Bundle::setMainBundlePath(build_paths::resourcesDir());
        host = std::make_shared<platform::View>(Rect(0, 0, 500, 300));
    }
    // Resetting the main loop drops any timers a test left behind, so none can fire into the next
    // test.
    void TearDown() override { platform::RunLoop::resetMain(); }

    // The opacity-weighted picture of the logo: how many of its pixels are not transparent.
    static int paintedPixels(LogoView& view) {
        const Rect b = view.bounds();
        auto picture = std::make_shared<platform::Image>(b.size);
        // Drawing between lockFocus and unlockFocus lands in the offscreen image; pixels with
        // alpha at or below 0.05 count as blank, so a nearly faded view counts as 0.
        picture->lockFocus();
        view.drawRect(b);
        picture->unlockFocus();
        int painted = 0;
        for (int y = 0; y < picture->pixelsHigh(); ++y)
            for (int x = 0; x < picture->pixelsWide(); ++x)
                painted += picture->colorAt(x, y).alphaComponent() > 0.05 ? 1 : 0;
        return painted;
    }

    std::shared_ptr<platform::ManualClock> clock;
    std::shared_ptr<platform::View> host;
};

TEST_F(LogoViewTest, PlacementFollowsTheAlignment) {
    auto left = LogoView::initOnView(*host, logoSection({"LumiqLogo"}, std::nullopt));
    EXPECT_EQ(left->frame(), Rect(10, 5, 100, 40));
    EXPECT_EQ(left->superview(), host.get());
    EXPECT_FALSE(left->autoresizingMask() & platform::ViewMinXMargin);

    auto right = LogoView::initOnView(
        *host, logoSection({"LumiqLogo"}, std::nullopt, "(10,5,100,40)", "right"));
    // Right alignment measures the placement x from the host's right edge: 500 - 10 - 100 = 390;
    // the flexible left margin then keeps the 10-point gap when the host widens to 600, giving 600
    // - 10 - 100 = 490.
    EXPECT_EQ(right->frame(), Rect(390, 5, 100, 40));
    EXPECT_TRUE(right->autoresizingMask() & platform::ViewMinXMargin);
    host->setFrameSize({600, 300});
    EXPECT_EQ(right->frame().minX(), 490) << "keeps its distance from the right edge";

    // A settings value with no entries gives an empty frame and leaves the view fully opaque.
    auto nowhere = LogoView::initOnView(*host, Value());
    EXPECT_EQ(nowhere->frame(), Rect());
    EXPECT_EQ(nowhere->alpha(), 1.0f);
}

TEST_F(LogoViewTest, TheTransitionTimeDecidesWhetherAndHowOftenTheImagesChange) {
    const struct {
        const char* name;
        std::optional<double> transition;
        double expectedInterval; // 0: no timer
    } cases[] = {
        {"missing", std::nullopt, 0},
        {"zero", 0, 0},
        {"negative", -4, 0},
        {"below the minimum is raised", 5, 15},
        {"above the minimum is kept", 40, 40},
    };
    // A fresh view is built for each case on the same host; a transition of 5 is raised to 15, 40
    // is kept, and missing, zero or negative times give no timer.
    for (const auto& c : cases) {
        auto view = LogoView::initOnView(*host, logoSection({"LumiqLogo", "Splash"}, c.transition));
        if (c.expectedInterval == 0) {
            EXPECT_EQ(view->transitionTimer(), nullptr) << c.name;
        } else {
            ASSERT_NE(view->transitionTimer(), nullptr) << c.name;
            EXPECT_EQ(view->transitionTimer()->timeInterval(), c.expectedInterval) << c.name;
            EXPECT_TRUE(view->transitionTimer()->repeats()) << c.name;
        }
    }
}

TEST_F(LogoViewTest, WithoutImagesItDrawsNothingAndNeverFades) {
    for (const auto& images :
         {std::vector<std::string>{}, std::vector<std::string>{"NoSuchImage"}}) {
        // Even with a transition time of 5, which with images would give a 15-second timer, no
        // timer is made when no image could be loaded.
        auto view = LogoView::initOnView(*host, logoSection(images, 5));
        EXPECT_TRUE(view->images().empty());
        EXPECT_EQ(view->transitionTimer(), nullptr) << "nothing to change";
        EXPECT_EQ(paintedPixels(*view), 0);
        // A fade started by hand still has nothing to index.
        view->timeout();
        // Seven seconds covers the whole 6-second fade, so a fade started by timeout has had time
        // to reach its midpoint and its end.
        platform::RunLoop::main().runFor(7);
        EXPECT_EQ(view->currentIndex(), 0);
        EXPECT_EQ(view->animation(), nullptr);
        EXPECT_EQ(paintedPixels(*view), 0);
    }
    // A name the bundle lacks is skipped; the others keep their order.
    auto mixed = LogoView::initOnView(*host, logoSection({"NoSuchImage", "LumiqLogo"}, 5));
    ASSERT_EQ(mixed->images().size(), 1u);
    EXPECT_GT(paintedPixels(*mixed), 0);
}

TEST_F(LogoViewTest, TheFadeRunsOnTheMainLoopAndChangesTheImageHalfWay) {
    auto built = LogoView::initOnView(*host, logoSection({"LumiqLogo", "Splash"}, 5));
    ASSERT_EQ(built->images().size(), 2u);

    platform::RunLoop& loop = platform::RunLoop::main();
    // Transition 5 is raised to 15, so at 14.9 simulated seconds the timer has not fired and at
    // 15.0 it has started the fade.
    loop.runFor(14.9);
    EXPECT_EQ(built->animation(), nullptr) << "the first change comes after 15 seconds";
    loop.runFor(0.1);
    ASSERT_NE(built->animation(), nullptr);
    EXPECT_EQ(built->alpha(), 1.0f);

    // Alpha falls from 1 to 0 over the first 3 of the 6 fade seconds, so at 1.5 seconds it is
    // about 0.5; at 3.05 it is near 0 and the index has moved on, and at 1.5 + 1.55 + 2.95 = 6 it
    // is back to 1.
    loop.runFor(1.5);
    EXPECT_NEAR(built->alpha(), 0.5, 0.02) << "a quarter of the way: half faded";
    EXPECT_EQ(built->currentIndex(), 0);
    loop.runFor(1.55);
    EXPECT_LT(built->alpha(), 0.01);
    EXPECT_EQ(built->currentIndex(), 1) << "the next image at the darkest point";
    loop.runFor(2.95);
    EXPECT_EQ(built->alpha(), 1.0f);
    EXPECT_EQ(built->animation(), nullptr) << "released at the end of the 6-second fade";
    EXPECT_EQ(built->currentIndex(), 1);

    // The next change wraps round to the first image.
    loop.runFor(15);
    // With two images the fire at 30 seconds moves index 1 on to (1 + 1) mod 2 = 0, and by 36
    // seconds that fade has finished.
    EXPECT_EQ(built->currentIndex(), 0);
}

TEST_F(LogoViewTest, EveryProgressMarkArrivesOnTheMainThread) {
    // Built directly with only a frame and added to the host; timeout starts one fade by hand, and
    // running exactly kFadeDuration must deliver kProgressMarks marks, each on the thread running
    // the loop.
    auto view = std::make_shared<RecordingLogoView>(Rect(0, 0, 72, 18));
    host->addSubview(view);
    view->timeout();
    platform::RunLoop::main().runFor(LogoView::kFadeDuration);
    EXPECT_EQ(view->threads.size(), static_cast<std::size_t>(LogoView::kProgressMarks));
    for (const auto& id : view->threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(view->animation(), nullptr);
}

// Transition 15 stays 15. At 15 + 3 seconds the fade is at its midpoint: the only image is chosen
// again as index 0 and nothing is drawn; 3 seconds later the fade ends and the earlier pixel count
// returns.
TEST_F(LogoViewTest, ASingleImageFadesOutAndBackIn) {
    auto view = LogoView::initOnView(*host, logoSection({"LumiqLogo"}, 15));
    const int opaque = paintedPixels(*view);
    ASSERT_GT(opaque, 0);
    platform::RunLoop::main().runFor(15 + 3);
    EXPECT_EQ(view->currentIndex(), 0);
    EXPECT_EQ(paintedPixels(*view), 0) << "fully faded at the turn";
    platform::RunLoop::main().runFor(3);
    EXPECT_EQ(paintedPixels(*view), opaque);
}

TEST_F(LogoViewTest, GoingAwayMidFadeStopsTheTimerAndTheAnimation) {
    auto view = LogoView::initOnView(*host, logoSection({"LumiqLogo", "Splash"}, 15));
    platform::RunLoop::main().runFor(16);
    ASSERT_NE(view->animation(), nullptr);
    // The timer is watched through a weak pointer, so the test itself holds no strong reference
    // that would keep it alive after the view goes.
    std::weak_ptr<platform::Timer> timer = view->transitionTimer()->shared_from_this();
    view->removeFromSuperview();
    view.reset();
    EXPECT_TRUE(timer.expired() || !timer.lock()->isValid());
    // Thirty more seconds give any timer fire or animation mark still scheduled for the released
    // view the chance to run.
    platform::RunLoop::main().runFor(30);
}

} // namespace
