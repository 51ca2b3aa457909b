/*
 * Tests the Bezier-outlined button and its cell. The areas covered are the process-wide class
 * defaults, the built-in look, the border rule, disabled and transparent drawing, image and title
 * layout, and mouse handling with an attached menu. Drawing tests render a button into a Picture,
 * sample pixels with fromTop, and compare them with fixed colours through near and the grey and
 * dark predicates. The defaults are class-wide, so each fixture clears them in both SetUp and
 * TearDown; otherwise one test's settings would carry into the next. Event tests run inside a
 * ButtonWindowTest window and replace real menu tracking with a hook.
 */
#include "ButtonTestSupport.h"
#include "platform/graphics/TextLayout.h"
#include "platform/kit/MenuItem.h"
#include "widgets/QXBezierButton.h"
#include "widgets/QXBezierButtonCell.h"
#include "widgets/QXBezierComboButtonCell.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace button_test;
using platform::CellImagePosition;
using platform::ImageScaling;
using platform::make;

// Pure primaries, so a sampled pixel can be matched to exactly one of the gradients or colours a
// test set.
const Color kRed(1, 0, 0, 1);
const Color kGreen(0, 1, 0, 1);
const Color kBlue(0, 0, 1, 1);

// Both stops have the same colour, so every pixel the gradient fills has that colour whatever the
// angle or position. Tests use this to tell which gradient was drawn.
std::shared_ptr<QXGradient> flat(const Color& color) {
    return QXGradient::linearGradientWithAngle(0, {color, color}, {0, 1});
}

// Class defaults are process-wide: every test starts from none made yet.
void forgetBezierDefaults() {
    QXBezierButtonCell::setDefaultShape(nullptr);
    QXBezierButtonCell::setDefaultNormalGradient(nullptr);
    QXBezierButtonCell::setDefaultPressedGradient(nullptr);
    QXBezierButtonCell::setDefaultHighlightGradient(nullptr);
    QXBezierButtonCell::setDefaultBorderColor(std::nullopt);
    QXBezierButtonCell::setDefaultFontColor(std::nullopt);
    QXBezierButtonCell::setDefaultShowBorder(true);
}

// True when red lies in [low, high] and green and blue each stay within 0.02 of red, meaning a
// neutral grey of that lightness. For example, (0.7, 0.71, 0.69) passes for 0.6 to 1.0, and (0.7,
// 0.5, 0.7) fails.
bool grey(const Color& c, double low, double high) {
    return c.redComponent() >= low && c.redComponent() <= high &&
           std::abs(c.redComponent() - c.greenComponent()) < 0.02 &&
           std::abs(c.redComponent() - c.blueComponent()) < 0.02;
}

// Matches title ink: all three components under 0.3. The faces used with it are lighter, so a
// non-empty rowsWhere(dark) means a title was drawn.
bool dark(const Color& c) {
    return c.redComponent() < 0.3 && c.greenComponent() < 0.3 && c.blueComponent() < 0.3;
}

class QXBezierButtonTest : public ::testing::Test {
protected:
    void SetUp() override { forgetBezierDefaults(); }
    void TearDown() override { forgetBezierDefaults(); }

    // The border flag is set here, so tests see the bordered look unless they turn it off.
    std::shared_ptr<QXBezierButton> button(const std::string& title = "Dial",
                                           Rect frame = Rect(0, 0, 100, 24)) {
        auto b = std::make_shared<QXBezierButton>(frame);
        b->setTitle(title);
        b->setBordered(true);
        return b;
    }
};

// Checks two things: the first cell fills only the defaults still unset, and the defaults are
// built once.
TEST_F(QXBezierButtonTest, TheFirstCellBuildsTheMissingDefaultsAndKeepsThoseAlreadySet) {
    EXPECT_EQ(QXBezierButtonCell::defaults().shape, nullptr);
    // Set before any cell exists, so the check on normalGradient below shows that building the
    // defaults keeps a preset value.
    auto preset = flat(kRed);
    QXBezierButtonCell::setDefaultNormalGradient(preset);

    auto cell = make<QXBezierButtonCell>("One");
    const QXBezierButtonDefaults& d = QXBezierButtonCell::defaults();
    ASSERT_NE(d.shape, nullptr);
    // The built-in outline has nine data points. The combo's right-part outline, checked in the
    // combo tests, has six.
    EXPECT_EQ(d.shape->dataPoints().size(), 9u);
    EXPECT_EQ(d.normalGradient, preset);
    ASSERT_NE(d.pressedGradient, nullptr);
    EXPECT_EQ(d.pressedGradient->numberOfColorStops(), 3u);
    EXPECT_FLOAT_EQ(d.pressedGradient->angle(), 90);
    // No built-in highlight gradient is made. It stays null unless set.
    EXPECT_EQ(d.highlightGradient, nullptr);
    EXPECT_EQ(d.borderColor, Color(0.6, 0.6, 0.6, 1));
    EXPECT_EQ(d.fontColor, Color(0, 0, 0, 1));
    EXPECT_TRUE(d.showBorder);
    // The cell's own look starts empty and the combo's defaults are a set of their own.
    EXPECT_EQ(cell->shape(), nullptr);
    EXPECT_EQ(cell->normalGradient(), nullptr);
    EXPECT_FALSE(cell->borderColor().has_value());
    EXPECT_NE(QXBezierComboButtonCell::defaults().normalGradient, preset);

    // Built once: a later cell leaves the defaults alone.
    const auto shape = d.shape;
    // The result is discarded; constructing a second cell is the whole step.
    make<QXBezierButtonCell>("Two");
    EXPECT_EQ(QXBezierButtonCell::defaults().shape, shape);
}

TEST_F(QXBezierButtonTest, TheBuiltInShapeIsTheRoundedRectangleInsetByHalfAPoint) {
    auto b = button();
    Picture p(*b, Size(100, 24));
    // The cell has no shape of its own, so this answers the class default. Drawing the Picture
    // first lays the shape out for the 100 x 24 frame.
    QXOutlinePath* shape = b->bezierCell()->effectiveShape();
    const Rect bounds = shape->bezierPath().bounds();
    EXPECT_NEAR(bounds.minX(), 0.5, 1e-9);
    EXPECT_NEAR(bounds.maxX(), 99.5, 1e-9);
    EXPECT_NEAR(bounds.minY(), 0.5, 1e-9);
    EXPECT_NEAR(bounds.maxY(), 23.5, 1e-9);
    // The first segment's point lies 3 points before the inset right edge (99.5 − 3 = 96.5), where
    // the top-right corner begins.
    EXPECT_EQ(shape->bezierPath().elementAtIndex(1).points[0], Point(96.5, 0.5));
}

TEST_F(QXBezierButtonTest, TheBuiltInLookIsAGreyFaceAGreyBorderAndABlackTitle) {
    auto b = button("Call");
    const Picture p(*b, Size(100, 24));
    // The border runs along the half-point line, so the edge pixel is half border grey.
    EXPECT_TRUE(grey(p.fromTop(50, 0), 0.6, 1.0)) << p.fromTop(50, 0).description();
    EXPECT_FALSE(near(p.fromTop(50, 0), kBackdrop));
    // Face: between the gradient's 0.59 and 0.86, lighter at the top of the screen.
    EXPECT_TRUE(grey(p.fromTop(5, 3), 0.59, 0.87));
    EXPECT_TRUE(grey(p.fromTop(5, 20), 0.58, 0.87));
    // A higher red value in the top row than in the bottom row shows the gradient runs lighter at
    // the top of the screen.
    EXPECT_GT(p.fromTop(5, 3).redComponent(), p.fromTop(5, 20).redComponent());
    // The black title "Call" leaves dark rows on the grey face.
    EXPECT_FALSE(p.rowsWhere(dark).empty());
    // The corners are rounded: the corner pixel is left alone.
    EXPECT_TRUE(near(p.fromTop(0, 0), kBackdrop, 0.1));
}

// The border needs both the cell's bordered flag and the class-wide showBorder flag; clearing
// either one removes it.
TEST_F(QXBezierButtonTest, BorderNeedsTheCellBorderedAndTheClassFlag) {
    auto b = button("");
    b->setNormalGradient(flat(kRed));
    b->setBorderColor(kBlue);
    // A one-point border on the half-point line covers the top row of pixels; without it
    // that row is half face (red) and half backdrop.
    const auto edge = [&] { return Picture(*b, Size(100, 24)).fromTop(50, 0); };
    // With both flags on, the blue border covers the whole top pixel row.
    EXPECT_TRUE(near(edge(), kBlue));
    QXBezierButtonCell::setDefaultShowBorder(false);
    // With the class flag off, the red face shows through at the edge.
    EXPECT_GT(edge().redComponent(), 0.4);
    QXBezierButtonCell::setDefaultShowBorder(true);
    b->setBordered(false);
    // The class flag is back on, but the cell itself is not bordered, so the face again shows
    // through.
    EXPECT_GT(edge().redComponent(), 0.4);
}

// Defaults set after the cells exist still take effect where a cell has no value of its own,
// because the value is looked up at draw time.
TEST_F(QXBezierButtonTest, DefaultsSetLaterRestyleCellsWithoutTheirOwnValue) {
    auto plain = button("");
    auto own = button("");
    own->setNormalGradient(flat(kGreen));
    QXBezierButtonCell::setDefaultNormalGradient(flat(kRed));
    EXPECT_TRUE(near(Picture(*plain, Size(100, 24)).fromTop(50, 12), kRed));
    EXPECT_TRUE(near(Picture(*own, Size(100, 24)).fromTop(50, 12), kGreen));

    // Held: the pressed gradient (own, else default); the title keeps its colour.
    QXBezierButtonCell::setDefaultPressedGradient(flat(kBlue));
    // The plain cell has no pressed gradient of its own, so the blue default is drawn while it is
    // held.
    plain->highlight(true);
    EXPECT_TRUE(near(Picture(*plain, Size(100, 24)).fromTop(50, 12), kBlue));
    own->setPressedGradient(flat(Color(1, 1, 0, 1)));
    own->highlight(true);
    EXPECT_TRUE(near(Picture(*own, Size(100, 24)).fromTop(50, 12), Color(1, 1, 0, 1)));

    // The highlight gradient is kept and answered, never drawn.
    own->setHighlightGradient(flat(kBlue));
    EXPECT_NE(own->highlightGradient(), nullptr);
    own->highlight(false);
    // Released again, the cell draws its own green normal gradient, not the blue highlight
    // gradient set above.
    EXPECT_TRUE(near(Picture(*own, Size(100, 24)).fromTop(50, 12), kGreen));
}

TEST_F(QXBezierButtonTest, DisabledVeilsItsFaceAndGreysItsTitle) {
    auto b = button("Call");
    b->setNormalGradient(flat(Color(0.2, 0.2, 0.2, 1)));
    b->setFontColor(kRed);
    const Picture enabled(*b, Size(100, 24));
    // Matches only strongly red pixels (red more than 0.5 above green), which here means title ink
    // in its enabled colour.
    const auto red = [](const Color& c) { return c.redComponent() > c.greenComponent() + 0.5; };
    EXPECT_FALSE(enabled.rowsWhere(red).empty());
    b->setEnabled(false);
    const Picture disabled(*b, Size(100, 24));
    // Grey 0.6 to 0.7 at alpha 0.2 over grey 0.2: about 0.29 to 0.31.
    EXPECT_TRUE(grey(disabled.fromTop(5, 12), 0.27, 0.33)) << disabled.fromTop(5, 12).description();
    // The title is drawn greyed (red blended 0.8 of the way to grey), then veiled.
    EXPECT_TRUE(near(QXBezierDisabledFontColor(kRed), Color(0.6, 0.4, 0.4, 1), 1e-9));
    EXPECT_TRUE(disabled.rowsWhere(red).empty()) << "no title in its enabled colour";
    const auto greyedRed = [](const Color& c) {
        return c.redComponent() > 0.5 && c.redComponent() > c.greenComponent() + 0.1;
    };
    // A weaker test for reddish ink, which catches the greyed title that red above no longer
    // matches.
    EXPECT_FALSE(disabled.rowsWhere(greyedRed).empty()) << "the title is still drawn";
    // Nothing is veiled outside the face.
    EXPECT_TRUE(near(disabled.fromTop(0, 0), enabled.fromTop(0, 0), 0.01));

    // The built-in black title turns mid grey: plainly lighter than enabled.
    auto plain = button("Call");
    // Scans the interior (x 6 to 93, y 4 to 19) for the lowest red value, which is the darkest
    // title ink, staying clear of the border and corners.
    const auto darkest = [&] {
        double d = 1;
        const Picture p(*plain, Size(100, 24));
        for (int x = 6; x < 94; ++x)
            for (int y = 4; y < 20; ++y)
                d = std::min(d, p.at(x, y).redComponent());
        return d;
    };
    const double enabledInk = darkest();
    plain->setEnabled(false);
    // The disabled title ink must be at least 0.3 lighter than the enabled ink.
    EXPECT_GT(darkest(), enabledInk + 0.3);
}

// Both a red image and a black title are set; a transparent cell must draw neither.
TEST_F(QXBezierButtonTest, ATransparentCellDrawsOnlyTheFaintFace) {
    auto b = button("Call");
    b->setTransparent(true);
    b->setImage(solidImage(Size(10, 10), kRed));
    b->setImagePosition(CellImagePosition::ImageLeft);
    const Picture p(*b, Size(100, 24));
    // Every pixel is checked. A red image pixel would fail the red bound and a black title pixel
    // would fail the green bound.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 100; ++x) {
            // White to grey 0.9 at alpha 0.1 over the backdrop, nothing else.
            const Color c = p.fromTop(x, y);
            ASSERT_LT(c.redComponent(), 0.11) << x << "," << y;
            ASSERT_GT(c.greenComponent(), 0.98) << x << "," << y;
        }
}

TEST_F(QXBezierButtonTest, HeldWithAnAlternateImageShowsItAndImageOnlyDrawsNoTitle) {
    auto b = button("Call", Rect(0, 0, 60, 30));
    b->setNormalGradient(flat(Color(1, 1, 1, 1)));
    b->setImage(solidImage(Size(10, 10), kRed));
    b->setImagePosition(CellImagePosition::ImageOnly);
    // Image only: centred across the content (3, 2, 54, 26), from its top in a flipped view.
    Picture p(*b, Size(60, 30));
    // The sample point lies inside the red image, and the white face guarantees no dark pixels
    // unless a title is drawn.
    EXPECT_TRUE(near(p.fromTop(30, 5), kRed));
    EXPECT_TRUE(p.rowsWhere(dark).empty());
    b->highlight(true);
    // Held, with no alternate image set, the normal image is still shown.
    EXPECT_TRUE(near(Picture(*b, Size(60, 30)).fromTop(30, 5), kRed)); // no alternate
    b->setAlternateImage(solidImage(Size(10, 10), kBlue));
    // Once an alternate image exists, the held button shows it in place of the normal image.
    EXPECT_TRUE(near(Picture(*b, Size(60, 30)).fromTop(30, 5), kBlue));
    b->highlight(false);
    b->setImagePosition(CellImagePosition::ImageLeft);
    // Switching from ImageOnly to ImageLeft brings the dark title back.
    EXPECT_FALSE(Picture(*b, Size(60, 30)).rowsWhere(dark).empty());
}

// Each row of the table gives an image size, a scaling mode and a position, along with the
// rectangles that QXBezierLayoutContent must answer when given content rectangle k.
TEST(QXBezierLayout, ImageScalingAndPositionTable) {
    // Content K = (3, 2, 94, 20): aspect of a 40 x 10 image is 4, of 10 x 40 is 0.25.
    const Rect k(3, 2, 94, 20);
    // Centring, worked through. For ImageOnly, x = 3 + (94 − 80) / 2 = 10. For ImageOverlaps, x =
    // 3 + (94 − 5) / 2 = 47.5. For the last row, an unscaled 10 x 8 image lands at x = 3 + (94 −
    // 10) / 2 = 45 and y = 2 + 20 − 8 = 14, which leaves the title 20 − 8 = 12 high.
    const struct {
        Size image;
        ImageScaling scaling;
        CellImagePosition position;
        Rect imageRect;
        Rect titleRect;
    } cases[] = {
        // Down: 40 x 10 fits; 200 x 50 -> width 94, height 23.5 -> height 20, width 80.
        {{40, 10},
         ImageScaling::ProportionallyDown,
         CellImagePosition::ImageLeft,
         {3, 2, 40, 10},
         {43, 2, 54, 20}},
        {{200, 50},
         ImageScaling::ProportionallyDown,
         CellImagePosition::ImageRight,
         {17, 2, 80, 20},
         {3, 2, 14, 20}},
        // Up or down: 40 x 10 -> 94 x 23.5 -> 80 x 20.
        {{40, 10},
         ImageScaling::ProportionallyUpOrDown,
         CellImagePosition::ImageOnly,
         {10, 2, 80, 20},
         {3, 2, 94, 20}},
        // Up or down with a tall image: 10 x 40 -> 94 x 376 -> 5 x 20.
        {{10, 40},
         ImageScaling::ProportionallyUpOrDown,
         CellImagePosition::ImageOverlaps,
         {47.5, 2, 5, 20},
         {3, 2, 94, 20}},
        // None cuts the rectangle.
        {{200, 5},
         ImageScaling::None,
         CellImagePosition::ImageBelow,
         {3, 2, 94, 5},
         {3, 7, 94, 15}},
        {{10, 8},
         ImageScaling::AxesIndependently,
         CellImagePosition::ImageAbove,
         {3, 2, 94, 20},
         {3, 2, 94, 0}},
        {{10, 8},
         ImageScaling::None,
         CellImagePosition::ImageAbove,
         {45, 14, 10, 8},
         {3, 2, 94, 12}},
    };
    for (const auto& c : cases) {
        // Labels each failure with the row that produced it.
        SCOPED_TRACE(testing::Message() << c.image.width << "x" << c.image.height << " scaling "
                                        << int(c.scaling) << " position " << int(c.position));
        platform::ButtonCell cell("T");
        cell.setImageScaling(c.scaling);
        cell.setImagePosition(c.position);
        auto image = solidImage(c.image, kRed);
        // k is passed as both rectangle arguments.
        const QXBezierContentLayout layout = QXBezierLayoutContent(cell, image.get(), k, k);
        ASSERT_TRUE(layout.drawsImage);
        EXPECT_EQ(layout.imageRect, c.imageRect);
        EXPECT_EQ(layout.titleRect, c.titleRect);
    }
    // No image, or the position "no image": the title keeps the rectangle it was given.
    platform::ButtonCell cell("T");
    cell.setImagePosition(CellImagePosition::NoImage);
    auto image = solidImage(Size(10, 10), kRed);
    // An image is present, but NoImage stops it from being drawn.
    EXPECT_FALSE(QXBezierLayoutContent(cell, image.get(), k, k).drawsImage);
    cell.setImagePosition(CellImagePosition::ImageLeft);
    // With no image, nothing is drawn and the title rectangle comes back unchanged as k.
    EXPECT_FALSE(QXBezierLayoutContent(cell, nullptr, k, k).drawsImage);
    EXPECT_EQ(QXBezierLayoutContent(cell, nullptr, k, k).titleRect, k);
}

TEST(QXBezierLayout, TheTitleIsCentredVerticallyInItsRectangle) {
    auto context = platform::GraphicsContext::bitmapContext(100, 40);
    platform::ContextScope scope(*context);
    const platform::AttributedString title("Call");
    const double used = platform::TextLayout(title, 80).usedRect().height();
    // The rectangle returned is the one the text actually uses. Its height is the laid-out height,
    // and its top is the given top plus half the spare height: 5 + (30 − used) / 2.
    const Rect r = QXBezierDrawTitle(title, Rect(10, 5, 80, 30), Color(0, 0, 0, 1));
    EXPECT_DOUBLE_EQ(r.height(), used);
    EXPECT_DOUBLE_EQ(r.minY(), 5 + (30 - used) * 0.5);
    EXPECT_EQ(r.minX(), 10);
    // With an empty string the used height is 0, so the rectangle collapses to the middle line: y
    // = 5 + 30 / 2 = 20.
    EXPECT_EQ(QXBezierDrawTitle(platform::AttributedString(), Rect(10, 5, 80, 30), Color()),
              Rect(10, 20, 80, 0));
}

// Puts a titled button at (20, 20) in a test window, with an action aimed at the recorder. The
// point (50, 30) used below falls inside it.
class QXBezierButtonEventsTest : public ButtonWindowTest {
protected:
    void SetUp() override {
        ButtonWindowTest::SetUp();
        forgetBezierDefaults();
        b = std::make_shared<QXBezierButton>(Rect(20, 20, 100, 24));
        b->setTitle("Accounts");
        b->setTarget(&target);
        b->setAction("press:");
        add(b);
    }
    void TearDown() override {
        b.reset();
        forgetBezierDefaults();
        ButtonWindowTest::TearDown();
    }
    // A menu whose first item is the pull-down's hidden title.
    std::shared_ptr<platform::Menu> menuWithItem() {
        auto menu = std::make_shared<platform::Menu>("accounts");
        // Because this placeholder item comes first, itemAtIndex(1) is "Alice".
        menu->addItemWithTitle("title", "", "");
        auto item = menu->addItemWithTitle("Alice", "chooseAccount:", "");
        item->setTarget(&target);
        return menu;
    }

    ActionRecorder target;
    std::shared_ptr<QXBezierButton> b;
};

TEST_F(QXBezierButtonEventsTest, AClickSendsTheActionThenPopsTheMenuUp) {
    input->click(Point(50, 30));
    EXPECT_EQ(target.actions, std::vector<std::string>{"press:"});

    b->setMenu(menuWithItem());
    std::vector<std::string> actionsWhenOpen;
    platform::Rect menuFrame;
    // Replaces real menu tracking. The hook records the actions sent so far and the menu window's
    // frame, then chooses "Alice".
    platform::Menu::setTrackingHook([&](platform::Menu& menu) {
        actionsWhenOpen = target.actions;
        menuFrame = menu.trackingWindow()->frame();
        menu.finishTrackingWithItem(menu.itemAtIndex(1));
    });
    target.actions.clear();
    input->click(Point(50, 30));
    // The button's own action was already sent when the menu opened, so the action comes first and
    // the menu second.
    EXPECT_EQ(actionsWhenOpen, std::vector<std::string>{"press:"});
    EXPECT_EQ(target.actions, (std::vector<std::string>{"press:", "chooseAccount:"}));
    // Dropped from the frame moved 3 points left and down: its top edge at the screen's
    // y of 100 + 20 - 3.
    EXPECT_DOUBLE_EQ(menuFrame.minX(), 100 + 20 - 3);
    EXPECT_DOUBLE_EQ(menuFrame.maxY(), 100 + 20 - 3);
    // The highlight is cleared once the click and the menu have finished.
    EXPECT_FALSE(b->cell()->isHighlighted());
}

TEST_F(QXBezierButtonEventsTest, ARightClickAndADisabledButtonDoNothing) {
    b->setMenu(menuWithItem());
    int opened = 0;
    platform::Menu::setTrackingHook([&](platform::Menu& menu) {
        ++opened;
        menu.cancelTracking();
    });
    input->rightClick(Point(50, 30));
    EXPECT_TRUE(target.actions.empty());
    EXPECT_EQ(opened, 0);
    b->setEnabled(false);
    input->click(Point(50, 30));
    EXPECT_TRUE(target.actions.empty());
    EXPECT_EQ(opened, 0);
    // Released outside: no action, still the menu under the button.
    b->setEnabled(true);
    // The press starts inside the button and the release lands outside it. The action is skipped,
    // but the menu still opens once.
    input->post(EventType::LeftMouseDown, Point(50, 30));
    input->post(EventType::LeftMouseUp, Point(250, 150));
    input->dispatch();
    EXPECT_TRUE(target.actions.empty());
    EXPECT_EQ(opened, 1);
}

// Press and release are delivered as separate events. The cell stays highlighted in between, and
// the menu opens only on release.
TEST_F(QXBezierButtonEventsTest, APressHeldAcrossEventsOpensTheMenuOnRelease) {
    b->setMenu(menuWithItem());
    int opened = 0;
    platform::Menu::setTrackingHook([&](platform::Menu& menu) {
        ++opened;
        menu.cancelTracking();
    });
    input->mouseDown(Point(50, 30));
    EXPECT_TRUE(b->cell()->isHighlighted());
    EXPECT_EQ(opened, 0);
    input->mouseUp(Point(50, 30));
    EXPECT_EQ(target.actions, std::vector<std::string>{"press:"});
    EXPECT_EQ(opened, 1);
}

// Converting a decoded plain cell keeps its title, key equivalent and bordered flag. Creating the
// Bezier cell also builds the class defaults.
TEST(QXBezierButton, AButtonFromAnInterfaceDefinitionGetsTheBezierCell) {
    forgetBezierDefaults();
    auto plain = std::make_shared<platform::ButtonCell>("Accounts");
    plain->setKeyEquivalent("a");
    plain->setBordered(true);
    auto b = QXBezierButton::initWithCoder(Rect(0, 0, 80, 24), plain);
    ASSERT_NE(b->bezierCell(), nullptr);
    EXPECT_EQ(b->bezierCell()->title(), "Accounts");
    EXPECT_EQ(b->bezierCell()->keyEquivalent(), "a");
    EXPECT_TRUE(b->isBordered());
    EXPECT_NE(QXBezierButtonCell::defaults().shape, nullptr);

    // With another cell the look accessors answer nothing and the setters do nothing.
    b->setCell(std::make_shared<platform::ButtonCell>("x"));
    b->setNormalGradient(flat(kRed));
    EXPECT_EQ(b->normalGradient(), nullptr);
    EXPECT_FALSE(b->fontColor().has_value());
    // This plain TEST has no fixture, so it clears the defaults itself before leaving.
    forgetBezierDefaults();
}

} // namespace
