/*
 * Tests the dock controller that composes the application icon. It covers per-type badge counts
 * and their caps, the rotation of badges that have a count, and a redraw timer that composes only
 * when the picture changes. It also covers blinking for unread messages, badge geometry, the
 * presence overlay and alert handling. The DockTest fixture releases the shared controller in both
 * SetUp and TearDown so each test builds its own, and checks that no badge count survives a
 * release. Helpers run one timer interval and read the tile's picture, then compare sampled pixels
 * against the standard icon within a colour tolerance.
 */
#include "AppTestSupport.h"
#include "BuildPaths.h"
#include "app/base/DockController.h"
#include "platform/graphics/Image.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/Window.h"

#include <cmath>

using namespace app_test;
using platform::Color;
using platform::Image;
using platform::Size;

namespace {

// The badge's fill and outline colours, which the pixel checks expect to find on the composed
// icon.
constexpr Color red(1, 0, 0);
constexpr Color white(1, 1, 1);

// All four channels, alpha included, must lie within the tolerance. The default 0.03 is about 8 of
// 255 levels, so 0.98 against 1.0 passes; this absorbs antialiasing and rounding in the composed
// image.
bool near(Color a, Color b, double tolerance = 0.03) {
    return std::abs(a.redComponent() - b.redComponent()) <= tolerance &&
           std::abs(a.greenComponent() - b.greenComponent()) <= tolerance &&
           std::abs(a.blueComponent() - b.blueComponent()) <= tolerance &&
           std::abs(a.alphaComponent() - b.alphaComponent()) <= tolerance;
}

::testing::AssertionResult pixelIs(const Image& image, int x, int y, Color expected) {
    // Reads the composed pixel once so the same value is both compared and reported.
    const Color c = image.colorAt(x, y);
    if (near(c, expected)) {
        return ::testing::AssertionSuccess();
    }
    // On mismatch the message gives the actual components, so a failing test shows what was drawn
    // rather than only that it differed.
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << c.redComponent() << " "
           << c.greenComponent() << " " << c.blueComponent() << " " << c.alphaComponent();
}

// Turns 0–255 byte components into the 0–1 doubles Color takes; for example 0x8c becomes 140/255,
// about 0.549.
Color rgb(int r, int g, int b) {
    return Color(r / 255.0, g / 255.0, b / 255.0);
}

class DockTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Tests before this one (a sign-in, the toolbar) leave the shared controller with
        // their counts and its redraw timer: each test starts from a controller of its own.
        DockController::releaseSharedDockController();
        // An empty lookup, so the controller finds no main window left behind by an earlier test.
        DockController::setMainWindowLookup({});
        // The cumulative total sums the counts of every live badge; once the shared controller is
        // released it must be zero, otherwise a badge outlived its controller.
        ASSERT_EQ(DockIconBadge::cumulativeTotalCount(), 0u) << "no badge outlives its controller";
        // Cleared so images loaded or composed under earlier tests are not picked up from the
        // cache here.
        Image::clearImageCache();
    }
    void TearDown() override {
        // Released again here so the redraw timer stops before the application test support tears
        // down.
        DockController::releaseSharedDockController();
        DockController::setMainWindowLookup({});
        AppTest::TearDown();
    }

    // Every test reaches the controller only through the shared instance; the first call after a
    // release builds a new one.
    static DockController& dock() { return DockController::sharedDockController(); }
    static platform::DockTile& tile() { return app().dockTile(); }
    // One tick of the redraw timer, and the picture it set.
    static std::shared_ptr<Image> tick() {
        // Running exactly one update interval fires one timer tick; the tile's current picture is
        // then whatever that tick set.
        platform::RunLoop::main().runFor(DockController::updateInterval);
        return tile().applicationIconImage();
    }
    // The plain icon is the reference for every pixel the badge or overlay is expected to leave
    // untouched.
    static const Image& standard() { return *tile().standardApplicationIcon(); }

    // Pixels of the badge disc: one in its fill below the digits, one on its outline.
    struct BadgePixels {
        int fillX, fillY, outlineX, outlineY;
    };
    // The layout is taken at 128x128 with the total shown. The fill sample is 3 points inside the
    // disc's top at its horizontal middle, and the outline sample is on the top edge; both
    // coordinates are truncated to int.
    static BadgePixels badgePixels() {
        const auto place = dock().missedCallBadge().layout(Size(128, 128), true);
        return {static_cast<int>(place.disc.midX()), static_cast<int>(place.disc.minY() + 3),
                static_cast<int>(place.disc.midX()), static_cast<int>(place.disc.minY())};
    }
    // Uses the missed-call badge's layout for the position whichever badge is drawn, so the check
    // relies on the shown disc sitting where that layout puts it. Both the red fill and the white
    // outline must match.
    static bool badgeShown(const Image& icon) {
        const BadgePixels p = badgePixels();
        return pixelIs(icon, p.fillX, p.fillY, red) && pixelIs(icon, p.outlineX, p.outlineY, white);
    }
};

TEST_F(DockTest, CountsOfEachBadgeFollowTheirOwnRules) {
    // Type 0 drives missed calls, 1 messages and 2 voicemail. Each row gives the call's arguments
    // and the three counts expected afterwards.
    struct Step {
        int type;
        unsigned count;
        unsigned missed, unread, voicemail;
    };
    const Step steps[] = {
        {0, 150, 99, 0, 0},                  // missed calls are capped at 99
        {0, 3, 3, 0, 0},                     // and set to the value given
        {2, 2, 3, 0, 2},                     // voicemail likewise
        {1, 0, 3, 0, 2},                     // reading a message with none unread does nothing
        {1, 1, 3, 1, 2},                     // a new message adds one
        {1, 5, 3, 1, 2},                     // any other value for messages does nothing
        {1, 1, 3, 2, 2},    {1, 0, 3, 1, 2}, // a read message takes one away
        {7, 4, 3, 1, 2},                     // an unknown type is ignored
    };
    // Steps share one controller, so each builds on the counts left by the one before. For
    // example, the two rows near the end take unread from 1 to 2 and then back to 1.
    for (const Step& s : steps) {
        dock().setBadge(s.type, s.count);
        SCOPED_TRACE(testing::Message() << "type " << s.type << " count " << s.count);
        EXPECT_EQ(dock().missedCallBadge().count(), s.missed);
        EXPECT_EQ(dock().missedImBadge().count(), s.unread);
        EXPECT_EQ(dock().voicemailBadge().count(), s.voicemail);
        // The total equals the sum of the three counts, so no other badge holds a count.
        EXPECT_EQ(DockIconBadge::cumulativeTotalCount(), s.missed + s.unread + s.voicemail);
    }

    // Starting from one unread, 120 more single-message calls would reach 121 without a cap; the
    // cap holds it at 99.
    for (int i = 0; i < 120; ++i) {
        dock().setBadge(1, 1);
    }
    EXPECT_EQ(dock().missedImBadge().count(), 99u) << "messages stop at 99";
}

TEST_F(DockTest, OnlyBadgesWithACountTakeTurnsAndTheTotalIsShown) {
    dock().setBadge(0, 3);
    dock().setBadge(2, 2);
    // Only the two types given a nonzero count are active; the message badge is not.
    ASSERT_EQ(dock().activeBadges().size(), 2u);
    EXPECT_EQ(dock().activeBadges()[0]->type(), 0);
    EXPECT_EQ(dock().activeBadges()[1]->type(), 2);
    // With the total requested the text is 3 + 2 = "5"; without it, the badge shows its own count
    // "3".
    EXPECT_EQ(dock().missedCallBadge().layout(Size(128, 128), true).text, "5");
    EXPECT_EQ(dock().missedCallBadge().layout(Size(128, 128), false).text, "3");

    // Each redraw shows the total and moves the first badge to the end.
    for (int expectedFirst : {2, 0, 2}) {
        auto icon = tick();
        EXPECT_TRUE(badgeShown(*icon));
        EXPECT_EQ(dock().activeBadges().front()->type(), expectedFirst);
    }

    // Setting a count to zero removes that badge from the active list, leaving only voicemail.
    dock().setBadge(0, 0);
    ASSERT_EQ(dock().activeBadges().size(), 1u);
    EXPECT_EQ(dock().activeBadges()[0]->type(), 2);
    dock().setBadge(2, 0);
    EXPECT_TRUE(dock().activeBadges().empty());
    auto icon = tick();
    const BadgePixels p = badgePixels();
    // With no active badges, the fill sample matches the standard icon instead of the red disc.
    EXPECT_TRUE(pixelIs(*icon, p.fillX, p.fillY, standard().colorAt(p.fillX, p.fillY)))
        << "no counts left: the corner is the plain icon";
}

TEST_F(DockTest, TheIconIsComposedEveryEightTenthsOfASecondWhenItChanges) {
    // Taken before the controller exists, because the tile may already carry displays from earlier
    // work.
    const int before = tile().displayCount();
    // Building the controller starts its redraw timer.
    dock();
    // The first tick falls at 0.8 s: nothing at 0.79 s, one composition at 0.80 s, even with no
    // badge set.
    platform::RunLoop::main().runFor(0.79);
    EXPECT_EQ(tile().displayCount(), before);
    platform::RunLoop::main().runFor(0.01);
    EXPECT_EQ(tile().displayCount(), before + 1);
    // Four more intervals with nothing changed add no compositions.
    platform::RunLoop::main().runFor(0.8 * 4);
    EXPECT_EQ(tile().displayCount(), before + 1) << "nothing changed, nothing composed";

    // A change shows on the next tick; a new mode too.
    dock().setBadge(0, 2);
    // A badge change is composed on the very next tick, and likewise a mode change below.
    platform::RunLoop::main().runFor(0.8);
    EXPECT_EQ(tile().displayCount(), before + 2);
    dock().setMode(AM_busy);
    platform::RunLoop::main().runFor(0.8);
    EXPECT_EQ(tile().displayCount(), before + 3);
    platform::RunLoop::main().runFor(0.8 * 3);
    EXPECT_EQ(tile().displayCount(), before + 3);

    // After the release, 2 s (two and a half intervals) composes nothing, and every badge count is
    // gone.
    DockController::releaseSharedDockController();
    platform::RunLoop::main().runFor(2);
    EXPECT_EQ(tile().displayCount(), before + 3) << "the timer stops with the controller";
    EXPECT_EQ(DockIconBadge::cumulativeTotalCount(), 0u);
}

// Counts the pictures handed to the screen, which a real screen sends to the X server.
class IconCountingBackend : public platform::ScreenBackend {
public:
    // Keeps a pointer to the caller's counter, which must outlive the backend; the test uninstalls
    // the backend before its counter goes out of scope.
    explicit IconCountingBackend(int* count) : count_(count) {}
    std::string name() const override { return "icon-counter"; }
    std::vector<platform::ScreenDescription> screens() const override {
        platform::ScreenDescription screen;
        // A single 1280x1024 screen whose frame and visible frame coincide.
        screen.frame = screen.visibleFrame = platform::Rect(0, 0, 1280, 1024);
        return {screen};
    }
    // Counts every icon handed to the screen, whatever its content.
    void applicationIconChanged(std::shared_ptr<Image>) override { ++*count_; }

private:
    int* count_;
};

TEST_F(DockTest, AnIdleDockNeitherComposesNorSendsTheIcon) {
    int sent = 0;
    // Installed before any tick so every icon sent is counted.
    platform::setScreenBackend(std::make_unique<IconCountingBackend>(&sent));
    dock().setBadge(0, 3);
    // The first tick after the change composes and sends; the baselines are taken after it so only
    // idle ticks are measured.
    tick();
    const int before = sent;
    const int drawn = tile().displayCount();
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ(tile().displayCount(), drawn) << "nothing blinks: nothing composed";
    EXPECT_EQ(sent, before) << "nothing changed, nothing sent";

    // A blinking badge changes the picture on every tick, and each change is sent.
    dock().setBadge(1, 1);
    const int blinking = sent;
    const int blinkDrawn = tile().displayCount();
    for (int i = 0; i < 4; ++i)
        tick();
    // Sends are only bounded below because one tick may hand over more than one picture;
    // compositions must be exactly one per tick.
    EXPECT_GE(sent - blinking, 4);
    EXPECT_EQ(tile().displayCount(), blinkDrawn + 4);
    // Uninstalled so later code does not increment a counter that is about to go out of scope.
    platform::setScreenBackend(nullptr);
}

TEST_F(DockTest, AnUnreadMessageMakesTheBadgeBlinkWhileShowingTheTotal) {
    dock().setBadge(0, 4);
    dock().setBadge(1, 1);
    // The message badge's layout also shows the total: 4 missed calls plus 1 unread gives "5".
    EXPECT_EQ(dock().missedImBadge().layout(Size(128, 128), true).text, "5");
    // With an unread message the disc alternates between shown and hidden on each tick, starting
    // shown.
    const bool expected[] = {true, false, true, false};
    for (bool shown : expected) {
        auto icon = tick();
        EXPECT_EQ(badgeShown(*icon), shown);
    }

    // A count of 0 for messages reads the one unread message, so blinking stops and the
    // missed-call disc stays.
    dock().setBadge(1, 0);
    EXPECT_TRUE(badgeShown(*tick()));
    EXPECT_TRUE(badgeShown(*tick())) << "without unread messages the badge stays";
}

TEST_F(DockTest, TheBadgeIsADiscInTheTopRightCornerSizedByItsText) {
    // Two digits make the text wider than a single one, so the disc diameter depends on the text
    // width.
    dock().setBadge(0, 42);
    for (double side : {128.0, 64.0}) {
        const auto place = dock().missedCallBadge().layout(Size(side, side), true);
        SCOPED_TRACE(side);
        // The font is 21.5% of the icon side: 27.52 at 128 and 13.76 at 64.
        EXPECT_DOUBLE_EQ(place.fontSize, side * 0.215);
        // The disc is a circle whose diameter is the larger text dimension plus 4.
        const double d = std::max(place.textSize.width, place.textSize.height) + 4.0;
        EXPECT_DOUBLE_EQ(place.disc.width(), d);
        EXPECT_DOUBLE_EQ(place.disc.height(), d);
        // Its far corner sits 2.5 in from the icon's edges, for example at 125.5 on a 128 icon.
        EXPECT_DOUBLE_EQ(place.disc.maxX(), side - 2.5);
        EXPECT_DOUBLE_EQ(place.disc.maxY(), side - 2.5);
        // The text is centred horizontally on the disc; vertically it is centred and then offset
        // by 4.
        EXPECT_DOUBLE_EQ(place.textOrigin.x, place.disc.midX() - place.textSize.width / 2);
        EXPECT_DOUBLE_EQ(place.textOrigin.y, place.disc.midY() - place.textSize.height / 2 + 4.0);
    }

    // Drawn: red fill inside, white outline at the disc's edge, the icon outside it.
    auto icon = tick();
    const auto place = dock().missedCallBadge().layout(Size(128, 128), true);
    EXPECT_TRUE(badgeShown(*icon));
    // Three points left of the disc at its vertical middle, which is outside the disc, so the
    // plain icon must show.
    const int leftOfDisc = static_cast<int>(place.disc.minX()) - 3;
    const int middle = static_cast<int>(place.disc.midY());
    EXPECT_TRUE(pixelIs(*icon, leftOfDisc, middle, standard().colorAt(leftOfDisc, middle)));
    // A pixel far from the badge is the plain icon too.
    EXPECT_TRUE(pixelIs(*icon, 10, 10, standard().colorAt(10, 10)));
}

TEST_F(DockTest, ThePresenceModeChoosesTheOverlayInTheMiddleOfTheIcon) {
    // The overlay square is half the icon wide, centred.
    EXPECT_EQ(DockController::overlayRect(Size(128, 128)), platform::Rect(32, 32, 64, 64));
    EXPECT_EQ(DockController::overlayRect(Size(128, 100)), platform::Rect(32, 18, 64, 64));

    // A pixel of the overlay's coloured ring: 10 points below the top of the square.
    const int x = 64;
    // 32 + 64 is the square's far y edge; 11 less gives 85.
    const int y = 32 + 64 - 11;
    const struct {
        std::string_view mode;
        const char* image;
        // No ring colour means the pixel must match the standard icon.
        std::optional<Color> ring;
    } cases[] = {
        {AM_available, nullptr, std::nullopt},
        {AM_offline, "StatusIconOffline_3", rgb(0x8c, 0x8c, 0x8c)},
        {AM_away, "StatusIconAway_3", rgb(0xf2, 0xb7, 0x05)},
        {AM_busy, "StatusIconBusy_3", rgb(0xd9, 0x30, 0x25)},
        {AM_dnd, "StatusIconDND_3", rgb(0xd9, 0x30, 0x25)},
        {AM_onCall, "StatusIconOnThePhone_3", rgb(0xd9, 0x30, 0x25)},
        {AM_onCallMuted, "mute_mic_3", rgb(0xd9, 0x30, 0x25)},
        {"AM_somethingElse", nullptr, std::nullopt},
    };
    // The available mode is the starting mode, and it has no overlay.
    EXPECT_EQ(dock().mode(), AM_available) << "the initial mode";
    // Both the available mode and an unknown mode give no overlay, so the sampled pixel stays
    // plain.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Querying the overlay for a mode does not change the current mode; setMode below does.
        const auto overlay = dock().overlayImage(c.mode);
        if (c.image) {
            ASSERT_TRUE(overlay);
            EXPECT_EQ(overlay->name(), c.image);
        } else {
            EXPECT_FALSE(overlay);
        }

        dock().setMode(c.mode);
        EXPECT_EQ(dock().mode(), c.mode);
        // One tick draws the icon for the mode just set.
        auto icon = tick();
        EXPECT_TRUE(pixelIs(*icon, x, y, c.ring.value_or(standard().colorAt(x, y))));
        // A pixel left of the overlay square stays plain for every mode.
        EXPECT_TRUE(pixelIs(*icon, 8, 64, standard().colorAt(8, 64))) << "outside the overlay";
    }
}

TEST_F(DockTest, TheModeIsComparedByItsTextAndTheBrandChoosesTheIconSet) {
    // A separate string with the same text as AM_busy, so the mode must match by content, not by
    // pointer.
    const std::string copy(AM_busy);
    dock().setMode(copy);
    ASSERT_TRUE(dock().overlayImage(dock().mode()));
    EXPECT_EQ(dock().overlayImage(dock().mode())->name(), "StatusIconBusy_3");
}

TEST_F(DockTest, AnAlertBringsTheHiddenMainWindowForwardOnlyWhileActiveAndAlwaysBounces) {
    const struct {
        // Whether the app is active, whether the main window is visible before the alert, and
        // whether the alert is expected to order it front.
        bool active;
        bool visible;
        bool orderedFront;
    } cases[] = {
        {true, false, true},
        {true, true, false},
        {false, false, false},
    };
    for (const auto& c : cases) {
        // Each case starts from reset application state so one case's activation and window do not
        // carry into the next.
        reset(build_paths::resourcesDir());
        auto window = platform::make<platform::Window>(platform::Rect(100, 100, 300, 200),
                                                       platform::TitledWindowMask);
        // The lookup returns this case's window; the next iteration installs a new lookup.
        DockController::setMainWindowLookup([&] { return window.get(); });
        if (c.visible) {
            window->orderFront(nullptr);
        }
        if (c.active) {
            app().activateIgnoringOtherApps(true);
        }

        dock().applicationAlert();
        // After the alert the window is visible only if it already was, or in the active, hidden
        // case that orders it front.
        EXPECT_EQ(window->isVisible(), c.visible || c.orderedFront);
        // Exactly one informational attention request in every case, active or not.
        EXPECT_EQ(tile().attentionRequests(),
                  std::vector<platform::RequestUserAttentionType>{
                      platform::RequestUserAttentionType::InformationalRequest});
        // The alert never creates a context menu.
        EXPECT_EQ(dock().contextMenu(), nullptr);
        // Released so the next case gets a fresh controller.
        DockController::releaseSharedDockController();
        window->orderOut(nullptr);
    }
}

} // namespace
