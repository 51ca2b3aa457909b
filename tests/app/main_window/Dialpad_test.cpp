/*
 * Checks the dialpad against its brand data and the calls it feeds: how brand text becomes key
 * labels, how a brand file pointing outside the bundle or holding numbers out of range is rejected
 * with a log line, and that outsized values still leave a pad with a finite frame that is drawn.
 * The docked pad joins the primary module's stack and is removed again through toggleDialpad,
 * using a push-on/push-off button as the sender; the floating pad is a shared window controller
 * that follows the main window and is destroyed on close. Key clicks are read back from the pad
 * model's log, the call entry, or the tones sent down a live call.
 */
#include "app/base/LogoView.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/DialpadViewController.h"
#include "app/main_window/DialpadWindowController.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/main_window/ToolbarController.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/TextView.h"
#include "widgets/QXAttachWindow.h"
#include "widgets/QXImageButton.h"
#include "widgets/QXSearchField.h"

#include <cmath>
#include <fstream>
#include <limits>

using namespace app_test;

namespace {

// Braces mark small text and the escapes \n and \t become a line break and a tab; large counts the
// leading characters at 17 points, all the rest being 11. For example "2{ABC}" gives "2ABC" with
// only the "2" large, and "1\n{voice}" keeps both the "1" and the line break large.
TEST(DialpadLabel, BracesMakeSmallGreyTextAndEscapesBecomeTabsAndLineBreaks) {
    struct Case {
        std::string brand, text;
        std::size_t large;
    };
    const Case cases[] = {
        {"2{ABC}", "2ABC", 1}, {"1\\n{voice}", "1\nvoice", 2}, {"\\t#", "\t#", 2}, {"*", "*", 1},
        {"{}", "", 0},
    };
    for (const auto& c : cases) {
        const auto label = DialpadViewController::labelFromBrandText(c.brand);
        EXPECT_EQ(label.string(), c.text) << c.brand;
        for (std::size_t i = 0; i < label.length(); ++i) {
            const auto font = label.attributesAtIndex(i).font;
            ASSERT_TRUE(font) << c.brand;
            EXPECT_EQ(font->pointSize(), i < c.large ? 17 : 11) << c.brand << " at " << i;
        }
    }
}

class DialpadTest : public SignInTest {
protected:
    static PrimaryModuleController& primary() {
        return PrimaryModuleController::sharedController();
    }
    // A push-on/push-off button is used as the sender so that toggleDialpad reads its state as the
    // state to go to.
    static std::shared_ptr<platform::Button> toggle(bool on) {
        auto button = std::make_shared<platform::Button>();
        button->setButtonType(platform::PushOnPushOffButton);
        button->setState(on ? platform::OnState : platform::OffState);
        return button;
    }
};

// A brand file is data: its images come from the bundle alone and no longer than a picture
// can be, and numbers that are not finite or out of range fall back to their defaults, each
// said in the log. The program starts, and the window and its dialpad keep finite sizes.
TEST_F(DialpadTest, AHostileBrandFileCannotReachOutsideTheBundleNorBreakTheLayout) {
    // A real logo is copied outside the bundle, so that a path which names an existing image is
    // still refused for lying outside.
    const auto outside = tmp / "outside.svg";
    std::filesystem::copy_file(
        std::filesystem::path(build_paths::resourcesDir()) / "images" / "LumiqLogo.svg", outside);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    // Of the five images only the last, named inside the bundle, is allowed: one is a device file,
    // one climbs out with "..", one is the path outside the bundle, and one is the oversized file
    // made below. NaN and infinity go into number entries.
    const auto bundle = bundleWithBrand([&](platform::Value& brand) {
        platform::Value logo = brand["Logo"];
        logo.setObject("Images", platform::Value(platform::Value::Array{
                                     platform::Value("/dev/zero"),
                                     platform::Value("../../../../../../../../dev/zero"),
                                     platform::Value(outside.string()), platform::Value("Huge"),
                                     platform::Value("LumiqLogo")}));
        logo.setObject("transition_time", platform::Value(nan));
        brand.setObject("Logo", std::move(logo));
        platform::Value dialpad = brand["Dialpad"];
        dialpad.setObject("verticalButtonSpace", platform::Value(inf));
        dialpad.setObject("horizontalButtonSpace", platform::Value(1e300));
        brand.setObject("Dialpad", std::move(dialpad));
    });
    // An image file far longer than any picture, in the bundle itself.
    const auto huge = bundle / "images" / "Huge.png";
    std::ofstream{huge}.close();
    // 1 << 32 bytes is 4 GiB, well above the 32 MB limit the log line states.
    std::filesystem::resize_file(huge, 1ull << 32);
    startOver(bundle);
    signInToMainView();

    const LogoView* logo = window().logoView();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->images().size(), 1u) << "only the bundle's own logo";
    // A NaN transition time is treated as no time at all, so no timer is made.
    EXPECT_EQ(logo->transitionTimer(), nullptr) << "a time that is no number is none";
    EXPECT_TRUE(logged("The resource /dev/zero is not read: its name leads out of the bundle"));
    EXPECT_TRUE(logged("The resource " + outside.string() + " is not read"));
    EXPECT_TRUE(logged("Huge.png is not read: it is longer than 32 MB"));

    // The user shows the dialpad: its keys lie at the default spacing.
    click(*ToolbarController::sharedController().button(ToolbarController::keyPadTag));
    settle();
    auto* pad = primary().dockedDialpad();
    ASSERT_TRUE(pad);
    // Infinity is refused, and so is 1e300 because it lies above 200; both fall back to the
    // defaults.
    EXPECT_TRUE(logged("The brand entry verticalButtonSpace (inf) is not a number from 0 to 200"));
    EXPECT_TRUE(logged("The brand entry horizontalButtonSpace"));
    const auto one = pad->keyFor('1')->frame(), two = pad->keyFor('2')->frame();
    // At the default spacing the second key starts right where the first ends, with no gap between
    // them.
    EXPECT_EQ(two.minX(), one.maxX()) << "no room between keys";
    for (const platform::Size size :
         {window().minSize(), window().frame().size, pad->view()->frame().size}) {
        EXPECT_TRUE(std::isfinite(size.width) && std::isfinite(size.height))
            << platform::stringFromSize(size);
    }
}

// Keys far larger than a screen, or frame margins far out either way: the floating pad the user
// opens has a frame around its keys and is drawn (a negative margin once left it no size).
TEST_F(DialpadTest, AFloatingPadWithOutsizedBrandValuesIsStillDrawn) {
    const std::pair<const char*, const char*> cases[] = {
        {"buttonGeometry", "size[100000,100000]"},
        {"Margin", "(100000,100000,100000,100000)"},
        {"Margin", "(-100000,-100000,-100000,-100000)"},
    };
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(std::string(key) + " " + value);
        // The bindings are copied into named captures because a structured binding cannot be
        // captured directly before C++20.
        startClean(bundleWithBrand([&, key = key, value = value](platform::Value& brand) {
            platform::Value dialpad = brand["Dialpad"];
            dialpad.setObject("attachToMainWindow", platform::Value(true));
            dialpad.setObject(key, platform::Value(value));
            brand.setObject("Dialpad", std::move(dialpad));
        }));
        signInToMainView();
        click(*ToolbarController::sharedController().button(ToolbarController::keyPadTag));
        settle();
        ASSERT_TRUE(DialpadWindowController::dialpadExist());
        auto& pad = DialpadWindowController::sharedController();
        ASSERT_TRUE(pad.isVisible());
        // Outsized keys or margins must still give a finite, positive frame, or nothing would be
        // drawn.
        const auto size = pad.window()->frame().size;
        EXPECT_TRUE(std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 &&
                    size.height > 0)
            << platform::stringFromSize(size);
        const auto picture = pad.window()->snapshot();
        ASSERT_TRUE(picture);
        // The snapshot is sized to the frame rounded up to whole points.
        EXPECT_EQ(picture->size(), platform::Size(std::ceil(size.width), std::ceil(size.height)));
        // Closed at the end of each case so the next fresh start does not find it open.
        pad.close();
    }
}

TEST_F(DialpadTest, DockedPadJoinsTheStackAtTheBottomAndSendsEachKeyAsPressAndRelease) {
    signInToMainView();
    primary().toggleDialpad(toggle(true).get());
    auto* pad = primary().dockedDialpad();
    ASSERT_TRUE(pad);
    ASSERT_FALSE(primary().views().empty());
    // The pad's view must be the last of the stack's views, that is, at the bottom.
    EXPECT_EQ(primary().views().back(), pad->view()) << "at the bottom of the stack";

    // The grid: "*0#" on the bottom row, "123" on top, every key the size of "0".
    auto* zero = pad->keyFor('0');
    // Frames have y growing upward: the bottom row starts at 0, so the "1" row lies above the "4"
    // row.
    EXPECT_EQ(pad->keyFor('*')->frame().minY(), 0);
    EXPECT_GT(pad->keyFor('1')->frame().minY(), pad->keyFor('4')->frame().minY());
    EXPECT_LT(pad->keyFor('*')->frame().minX(), zero->frame().minX());
    EXPECT_EQ(pad->keyFor('#')->frame().size, zero->frame().size);
    EXPECT_EQ(zero->attributedTitle().string(), "0 +") << "the brand's label";

    for (char key : std::string("5#"))
        click(*pad->keyFor(key));
    // Each click logs a press, "+", then a release, "-", for its key.
    EXPECT_EQ(pad->model()->keyLog(), (std::vector<std::string>{"+5", "-5", "+#", "-#"}));

    // The model's pressed key is the highlighted one; a code of no key lights none.
    pad->model()->setPressedKey('9');
    EXPECT_TRUE(pad->keyFor('9')->isHighlighted());
    // A code with no key on the pad turns off the highlight of every key.
    pad->model()->setPressedKey('A');
    for (const auto& key : pad->keys())
        EXPECT_FALSE(key->isHighlighted());

    primary().toggleDialpad(toggle(false).get());
    EXPECT_FALSE(primary().dockedDialpad());
    // Removing the pad must also take it out of the stack, with no empty slot left behind.
    EXPECT_EQ(std::count(primary().views().begin(), primary().views().end(), nullptr), 0);
}

TEST_F(DialpadTest, FloatingPadSlidesOutBesideTheMainWindowAndIsGoneAfterClose) {
    signInToMainView();
    // Nothing exists until sharedController is first asked for.
    EXPECT_FALSE(DialpadWindowController::dialpadExist());
    auto& pad = DialpadWindowController::sharedController();
    ASSERT_TRUE(pad.window() && pad.dialpad());
    EXPECT_EQ(pad.window()->attachWindow(), &window()) << "docked to the main window";
    EXPECT_EQ(pad.window()->contentView(), pad.dialpad()->view().get());
    EXPECT_FALSE(pad.isVisible()) << "collapsed behind the main window until shown";

    pad.showWindow(nullptr);
    settle();
    EXPECT_TRUE(pad.isVisible());
    // Out on the main window's right (the brand's side), top edges level, the pad's full size.
    const auto main = window().frame();
    const auto frame = pad.window()->frame();
    // The pad sits with its left edge on the main window's right edge and its top level with the
    // main window's top.
    EXPECT_DOUBLE_EQ(frame.minX(), main.maxX());
    EXPECT_DOUBLE_EQ(frame.maxY(), main.maxY());
    EXPECT_EQ(frame.size,
              pad.window()->frameRectForContentRect(pad.dialpad()->view()->frame()).size);
    // It follows the main window.
    window().setFrameOrigin({main.minX() + 40, main.minY()});
    settle();
    // Moving the main window 40 points right moves the pad by the same amount.
    EXPECT_DOUBLE_EQ(pad.window()->frame().minX(), main.maxX() + 40);

    auto* seven = pad.dialpad()->keyFor('7');
    click(*seven);
    EXPECT_EQ(pad.dialpad()->model()->keyLog(), (std::vector<std::string>{"+7", "-7"}));

    // A weak pointer shows whether the window outlives its controller once the controller is
    // closed.
    std::weak_ptr<platform::Window> shown = pad.window()->sharedWindow();
    pad.close();
    EXPECT_FALSE(DialpadWindowController::dialpadExist());
    EXPECT_TRUE(shown.expired()) << "the window goes with its controller";
    EXPECT_FALSE(DialpadWindowController::sharedController().isVisible()) << "a fresh one";
    // The fresh controller made by the check above is released, so it does not carry over into
    // later tests.
    DialpadWindowController::releaseSharedController();
}

TEST_F(DialpadTest, KeysWithNoCallAreTypedIntoTheCallEntryWhichTakesTheFocus) {
    signInToMainView();
    primary().toggleDialpad(toggle(true).get());
    auto* pad = primary().dockedDialpad();
    ASSERT_TRUE(pad);
    // The focus is cleared first, so the test can show that pressing a key gives the focus to the
    // call entry.
    window().makeFirstResponder(nullptr);
    for (char key : std::string("555*1"))
        click(*pad->keyFor(key));
    settle();
    EXPECT_EQ(primary().numberEntryModel()->numberEntered(), "555*1");
    EXPECT_EQ(primary().getCallEntryField()->stringValue(), "555*1");
    auto* field = primary().getCallEntryField();
    // The entry may hold the keyboard itself or through its field editor while one is active.
    EXPECT_TRUE(window().firstResponder() == field ||
                (field->currentEditor() && window().firstResponder() == field->currentEditor()))
        << "the call entry has the keyboard";

    // In a call the keys are tones down the call and leave the entry alone.
    primary().numberEntryModel()->clearNumberEntered();
    auto call = engine().phoneService()->getConversationService()->audioConversation(
        "sip:bob@sip.lumiq.example", -1);
    // Time is run so the call can connect before keys are sent to it.
    runFor(3.0);
    settle();
    ASSERT_TRUE(call->isLive() && call->wasConnected());
    click(*pad->keyFor('9'));
    settle();
    EXPECT_EQ(primary().numberEntryModel()->numberEntered(), "");
    // During a live call a key becomes a tone sent on the call, and the entry stays empty.
    EXPECT_EQ(call->tonesSent(), "9");
    call->end();
    settle();
}

} // namespace
