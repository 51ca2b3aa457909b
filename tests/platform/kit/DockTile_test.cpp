/*
 * Tests the application's dock tile: the icon it starts from, the picture it composes from icon,
 * content image and badge label, which composed pictures reach the screen backend, and attention
 * requests. The fixture points the main bundle at the build resources, clears the image cache and
 * resets the shared application, so each test gets a fresh tile; TearDown removes any installed
 * backend. filled makes solid test images, expectColor compares every channel within 0.02, and
 * IconRecordingBackend appends each icon the tile sends into a vector owned by the test.
 */
#include "BuildPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Application.h"
#include "platform/kit/DockTile.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using platform::Application;
using platform::Color;
using platform::DockTile;
using platform::Image;
using platform::Rect;
using platform::RequestUserAttentionType;
using platform::Size;

std::shared_ptr<Image> filled(Size size, Color color) {
    auto image = std::make_shared<Image>(size);
    // Locking focus makes the image the current graphics context, so the fill below paints into
    // it; unlocking ends that before the image is returned.
    image->lockFocus();
    platform::GraphicsContext::currentContext()->setFillColor(color);
    platform::GraphicsContext::currentContext()->fillRect(Rect({}, size));
    image->unlockFocus();
    return image;
}

void expectColor(const Image& image, int x, int y, Color expected, const char* what) {
    const Color c = image.colorAt(x, y);
    EXPECT_NEAR(c.redComponent(), expected.redComponent(), 0.02) << what;
    EXPECT_NEAR(c.greenComponent(), expected.greenComponent(), 0.02) << what;
    EXPECT_NEAR(c.blueComponent(), expected.blueComponent(), 0.02) << what;
    EXPECT_NEAR(c.alphaComponent(), expected.alphaComponent(), 0.02) << what;
}

// Keeps the pictures the tile hands to the screen.
class IconRecordingBackend : public platform::ScreenBackend {
public:
    explicit IconRecordingBackend(std::vector<std::shared_ptr<Image>>* icons) : icons_(icons) {}
    std::string name() const override { return "icon-recorder"; }
    // One 800×600 screen whose visible frame is the whole screen.
    std::vector<platform::ScreenDescription> screens() const override {
        platform::ScreenDescription screen;
        screen.frame = screen.visibleFrame = Rect(0, 0, 800, 600);
        return {screen};
    }
    void applicationIconChanged(std::shared_ptr<Image> icon) override {
        icons_->push_back(std::move(icon));
    }

private:
    std::vector<std::shared_ptr<Image>>* icons_;
};

class DockTileTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setMainBundlePath(build_paths::resourcesDir());
        Image::clearImageCache();
        Application::resetSharedApplication();
    }
    void TearDown() override {
        platform::setScreenBackend(nullptr);
        Application::resetSharedApplication();
    }
};

// The standard icon is the bundle's "AppIcon" at 128×128, and nothing is composed until the first
// display. Setting an image, via the application or the tile, composes at once and never changes
// the standard icon. Setting nullptr falls back to the standard icon, and the two sets account for
// a display count of 2.
TEST_F(DockTileTest, StartsFromTheBundlesIconWhichSettingAnImageNeverChanges) {
    DockTile& tile = Application::sharedApplication().dockTile();
    const auto standard = tile.standardApplicationIcon();
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard, Image::imageNamed("AppIcon"));
    EXPECT_EQ(standard->size(), Size(128, 128));
    EXPECT_EQ(tile.applicationIconImage(), standard);
    EXPECT_EQ(tile.composedImage(), nullptr) << "nothing composed before the first display";

    const auto green = filled(Size(64, 64), Color(0, 1, 0));
    Application::sharedApplication().setApplicationIconImage(green);
    EXPECT_EQ(Application::sharedApplication().applicationIconImage(), green);
    EXPECT_EQ(tile.standardApplicationIcon(), standard);
    ASSERT_TRUE(tile.composedImage());
    EXPECT_EQ(tile.composedImage()->size(), Size(64, 64));
    expectColor(*tile.composedImage(), 63, 63, Color(0, 1, 0), "the set image is shown at once");

    tile.setApplicationIconImage(nullptr);
    EXPECT_EQ(tile.applicationIconImage(), standard);
    EXPECT_EQ(tile.composedImage()->size(), Size(128, 128));
    EXPECT_EQ(tile.displayCount(), 2);
}

// With y growing upward (the probe at (10, 10) is bottom left), the 28×28 block from (100, 100) is
// the top-right corner, and more than 50 pure-red pixels there show the disc.
TEST_F(DockTileTest, TheBadgeLabelIsDrawnInTheTopRightCornerOverTheIcon) {
    DockTile& tile = Application::sharedApplication().dockTile();
    tile.setApplicationIconImage(filled(Size(128, 128), Color(0, 0, 1)));
    tile.setBadgeLabel("7");
    EXPECT_EQ(tile.badgeLabel(), "7");
    const auto& picture = *tile.composedImage();

    // The disc's red shows near the corner, away from the digit in its middle; the rest of
    // the icon is untouched.
    int red = 0;
    for (int y = 100; y < 128; ++y) {
        for (int x = 100; x < 128; ++x) {
            const Color c = picture.colorAt(x, y);
            red += c.redComponent() > 0.9 && c.greenComponent() < 0.1 && c.blueComponent() < 0.1;
        }
    }
    EXPECT_GT(red, 50);
    expectColor(picture, 10, 10, Color(0, 0, 1), "bottom left");
    expectColor(picture, 64, 64, Color(0, 0, 1), "middle");

    const int before = tile.displayCount();
    tile.setBadgeLabel("7");
    // Repeating the same label must not trigger another display.
    EXPECT_EQ(tile.displayCount(), before) << "the same label changes nothing";
    tile.setBadgeLabel("");
    expectColor(*tile.composedImage(), 120, 120, Color(0, 0, 1), "no label, no disc");
}

// A content image is only composed on an explicit display(), yet size() already reports its 48×48
// before that.
TEST_F(DockTileTest, AContentImageReplacesTheIconOnlyOnDisplay) {
    DockTile& tile = Application::sharedApplication().dockTile();
    tile.setApplicationIconImage(filled(Size(32, 32), Color(0, 0, 1)));
    tile.setContentImage(filled(Size(48, 48), Color(1, 1, 0)));
    expectColor(*tile.composedImage(), 5, 5, Color(0, 0, 1), "not shown before display");
    EXPECT_EQ(tile.size(), Size(48, 48));

    tile.display();
    EXPECT_EQ(tile.composedImage()->size(), Size(48, 48));
    expectColor(*tile.composedImage(), 5, 5, Color(1, 1, 0), "shown after display");

    tile.setContentImage(nullptr);
    tile.display();
    expectColor(*tile.composedImage(), 5, 5, Color(0, 0, 1), "the icon again");
}

// The two sets send two pictures. Ten more displays raise displayCount to 12 (2 + 10) but send
// nothing, because the composed picture is unchanged.
TEST_F(DockTileTest, OnlyChangedPicturesGoToTheScreenBackend) {
    std::vector<std::shared_ptr<Image>> icons;
    platform::setScreenBackend(std::make_unique<IconRecordingBackend>(&icons));
    DockTile& tile = Application::sharedApplication().dockTile();

    tile.setApplicationIconImage(filled(Size(16, 16), Color(1, 0, 0)));
    tile.setBadgeLabel("3");
    ASSERT_EQ(icons.size(), 2u);
    expectColor(*icons.front(), 2, 2, Color(1, 0, 0), "the first picture");

    // A redraw on every tick of the Dock's timer, nothing changing: composed, not sent.
    for (int tick = 0; tick < 10; ++tick)
        tile.display();
    EXPECT_EQ(tile.displayCount(), 12);
    EXPECT_EQ(icons.size(), 2u);

    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"another badge", [&] { tile.setBadgeLabel("4"); }},
        {"same size, other pixels",
         [&] { tile.setApplicationIconImage(filled(Size(16, 16), Color(0, 1, 0))); }},
        {"another size",
         [&] { tile.setApplicationIconImage(filled(Size(32, 32), Color(0, 1, 0))); }},
        {"a new backend",
         [&] {
             platform::setScreenBackend(std::make_unique<IconRecordingBackend>(&icons));
             tile.display();
         }},
    };
    // Every change must send exactly one picture, the current composed image, and a following
    // unchanged display must send none. A freshly installed backend gets the current picture on
    // the next display even though the picture itself did not change.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        const std::size_t before = icons.size();
        c.apply();
        ASSERT_EQ(icons.size(), before + 1);
        EXPECT_EQ(icons.back(), tile.composedImage());
        tile.display();
        EXPECT_EQ(icons.size(), before + 1);
    }
}

TEST_F(DockTileTest, AttentionRequestsAreRecordedUntilCancelled) {
    Application& app = Application::sharedApplication();
    const int first = app.requestUserAttention(RequestUserAttentionType::InformationalRequest);
    const int second = app.requestUserAttention(RequestUserAttentionType::CriticalRequest);
    // Request ids are positive and distinct, so 0 and 99 below match no request and cancelling
    // them changes nothing.
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(app.dockTile().attentionRequests(),
              (std::vector<RequestUserAttentionType>{RequestUserAttentionType::InformationalRequest,
                                                     RequestUserAttentionType::CriticalRequest}));

    app.cancelUserAttentionRequest(first);
    app.cancelUserAttentionRequest(0);
    app.cancelUserAttentionRequest(99);
    // attentionRequests keeps every request made, while pendingAttentionRequests holds only the
    // ids not yet cancelled.
    EXPECT_EQ(app.dockTile().pendingAttentionRequests(), std::vector<int>{second});

    Application::resetSharedApplication();
    EXPECT_TRUE(Application::sharedApplication().dockTile().attentionRequests().empty())
        << "a fresh application has a fresh tile";
}

// While the user works in another program, the program's attention requests mark its main
// window on the screen; while it is active, the request is only recorded.
TEST_F(DockTileTest, WhileInactiveTheMainWindowAsksTheScreenForAttention) {
    class AttentionBackend : public IconRecordingBackend {
    public:
        using IconRecordingBackend::IconRecordingBackend;
        void windowWantsAttention(platform::Window& window) override { asked.push_back(&window); }
        std::vector<platform::Window*> asked;
    };
    std::vector<std::shared_ptr<Image>> icons;
    auto owned = std::make_unique<AttentionBackend>(&icons);
    // The reference is taken before ownership moves into the backend slot, so the test can still
    // read what was recorded.
    AttentionBackend& backend = *owned;
    platform::setScreenBackend(std::move(owned));
    platform::WindowServer::shared().reset();
    Application& app = Application::sharedApplication();
    auto window = platform::make<platform::Window>(Rect(10, 10, 200, 100), platform::TitledWindowMask);
    window->makeKeyAndOrderFront(nullptr);
    // While the application is active, a request is only recorded and the backend is not asked.
    app.activateIgnoringOtherApps(true);
    app.requestUserAttention(RequestUserAttentionType::InformationalRequest);
    EXPECT_TRUE(backend.asked.empty());
    app.deactivate();
    app.requestUserAttention(RequestUserAttentionType::InformationalRequest);
    // After deactivate, the request marks the key window through the backend, and both requests
    // are in the tile's record.
    EXPECT_EQ(backend.asked, std::vector<platform::Window*>{window.get()});
    EXPECT_EQ(app.dockTile().attentionRequests().size(), 2u);
    window->orderOut(nullptr);
    platform::setScreenBackend(nullptr);
    platform::WindowServer::shared().reset();
}

} // namespace
