/*
 * Checks the main application window end to end through the MainWindowTest fixture: launch()
 * starts the app and returns the window, and startOver(), given an edited bundle from bundleWith,
 * prepares a fresh launch with a changed brand. The tests cover what the window renders on start,
 * how the brand builds its modules, margins, outline path and button defaults, how frame and
 * module sizes are kept across a quit, and how display calls swap named views. They also cover
 * zoom, Control shortcuts, closing, context-menu notifications and the dialpad during miniaturize.
 * ActionRecorder and FocusableControl are small doubles, and pixelsNear and inWindow read rendered
 * pixels in window coordinates.
 */
#include "app/MainWindowTestSupport.h"
#include "app/base/Indicators.h"
#include "app/base/LogoView.h"
#include "app/main_window/DialpadWindowController.h"
#include "platform/kit/Control.h"
#include "platform/kit/Screen.h"
#include "platform/kit/ValueTransformer.h"
#include "support/Notifications.h"
#include "widgets/QXBezierButtonCell.h"
#include "widgets/QXBezierComboButtonCell.h"
#include "widgets/QXContentView.h"
#include "widgets/QXFrameView.h"
#include "widgets/QXPartitionView.h"
#include "widgets/QXScalableButton.h"

#include <cstdlib>

namespace app_test {
namespace {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::Value;

// Stands in for the application controller where the window sends its Control shortcuts.
class ActionRecorder : public platform::ApplicationDelegate, public platform::ActionTarget {
public:
    // Each shortcut adds one entry, and returning true marks it as handled, so a key that was sent
    // twice would fail the one-element comparison in the shortcut test.
    bool tryToPerform(std::string_view action, platform::Object* /*sender*/) override {
        actions.emplace_back(action);
        return true;
    }
    // Answers yes for every action, so the responder check never filters a shortcut before it
    // reaches tryToPerform.
    bool respondsToAction(std::string_view /*action*/) const override { return true; }
    // The shortcut loop clears this before each case, so every comparison sees only that case's
    // key.
    std::vector<std::string> actions;
};

// A control that can hold the keyboard focus without starting a text editor.
class FocusableControl : public platform::Control {
public:
    using Control::Control;
    // Without this override, makeFirstResponder in the context-menu test would refuse the control
    // and its ASSERT would fail.
    bool acceptsFirstResponder() const override { return true; }
};

// How many pixels of `rect` (window points, y up) are closer to `color` than `tolerance`.
int pixelsNear(const platform::Image& image, const Rect& rect, const Color& color,
               double tolerance = 0.12) {
    // Colour channels are compared one at a time with a strict less-than, and alpha is ignored. A
    // pixel counts only when all three channels fall within tolerance.
    int count = 0;
    // Rect bounds are truncated to int and the ranges are half-open. For example, Rect(0, 0, 340,
    // 4) scans rows 0 to 3 and columns 0 to 339, which is 1360 pixels.
    for (int y = static_cast<int>(rect.minY()); y < static_cast<int>(rect.maxY()); ++y) {
        for (int x = static_cast<int>(rect.minX()); x < static_cast<int>(rect.maxX()); ++x) {
            const Color c = image.colorAt(x, y);
            if (std::abs(c.redComponent() - color.redComponent()) < tolerance &&
                std::abs(c.greenComponent() - color.greenComponent()) < tolerance &&
                std::abs(c.blueComponent() - color.blueComponent()) < tolerance)
                ++count;
        }
    }
    return count;
}

// Converting to a null view gives window coordinates. pixelsNear needs these because it reads the
// snapshot in window points.
Rect inWindow(const platform::View& view) {
    return view.convertRectToView(view.bounds(), nullptr);
}

TEST_F(MainWindowTest, TheLoginViewIsWhatTheWindowShowsOnStart) {
    MainAppWindow& window = launch();
    ASSERT_EQ(window.currentViewName(), "login");
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isKeyWindow());
    EXPECT_EQ(window.title(), "Lumiq");

    // The window takes the view's computed size plus the skin's top and bottom margins.
    const Size content = login().myView()->minimumSize();
    // A minimum equal to the maximum means the login view has exactly one size. The zoom test
    // depends on this when it expects zoom to be refused on login.
    EXPECT_EQ(login().myView()->maximumSize(), content);
    // Height is content plus 24 top and 8 bottom. For example, a 300-point view gives a 332-point
    // window, while the width is unchanged.
    EXPECT_EQ(window.frame().size, Size(content.width, content.height + 24 + 8));
    // The view starts 8 points up, which is the bottom margin, so the top 24 points remain free
    // for the logo strip.
    EXPECT_EQ(login().myView()->frame(), Rect(0, 8, content.width, content.height));

    window.displayIfNeeded();
    auto picture = screen->snapshotWindow(window);
    ASSERT_TRUE(picture);
    // This checks one pixel per point, so the window-point rects below can index the snapshot
    // directly.
    EXPECT_EQ(picture->pixelsWide(), static_cast<int>(window.frame().width()));

    // The skin's gradient at the bottom, the logo in the top strip at the right, the white
    // user-name field and the drawn Login button.
    EXPECT_GT(pixelsNear(*picture, Rect(0, 0, content.width, 4), Color(0.80, 0.83, 0.88), 0.03),
              static_cast<int>(content.width) * 3);
    const Rect logo = inWindow(*window.logoView());
    // The logo's bottom lies above the content's top, which is content height plus the 8-point
    // bottom margin, so it sits in the 24-point top strip.
    EXPECT_GT(logo.minY(), content.height + 8) << "above the content";
    EXPECT_NEAR(logo.maxX(), window.frame().width() - 8, 0.01);
    EXPECT_GT(pixelsNear(*picture, logo, Color(0.16, 0.45, 0.73)), 20);
    const Rect field = inWindow(*login().username());
    // Insetting by 4 skips the field's border. More than four rows' worth of near-white pixels
    // must remain inside.
    EXPECT_GT(pixelsNear(*picture, field.insetBy(4, 4), Color(1, 1, 1), 0.02),
              static_cast<int>(field.width()) * 4);
    const Rect button = inWindow(*login().loginButton());
    // Under a quarter of the button's inset area may match the skin gradient, which shows that the
    // button paints over the background.
    EXPECT_LT(pixelsNear(*picture, button.insetBy(3, 3), Color(0.80, 0.83, 0.88), 0.05),
              static_cast<int>(button.width() * button.height()) / 4);

    // The folder comes from an environment variable when it is set, and from the system temp
    // directory otherwise. create_directories stops a missing folder from making the write fail.
    const char* root = std::getenv("LUMIQ_TEST_TMP");
    const std::filesystem::path folder = root ? root : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(screen->writeWindowPNG(window, folder / "main-window-login.png"));
    // Set when the picture in the documentation is made again.
    if (const char* shots = std::getenv("LUMIQ_SCREENSHOT_DIR")) {
        EXPECT_TRUE(
            screen->writeWindowPNG(window, std::filesystem::path(shots) / "main-window-login.png"));
    }
}

TEST_F(MainWindowTest, TheWindowIsAssembledFromTheBrand) {
    MainAppWindow& window = launch();
    std::vector<std::string> modules;
    for (const auto& module : window.mainView()->modules())
        modules.push_back(module->name());
    EXPECT_EQ(modules,
              (std::vector<std::string>{"primary", "functional", "calls", "advertisement"}));
    // Module 0 must be the primary controller's own view instance, not a copy of it.
    EXPECT_EQ(window.mainView()->getModuleView(0),
              PrimaryModuleController::sharedController().theView().get());

    for (const char* name : {"mainView", "splash", "importing", "login"})
        EXPECT_GE(window.indexOfViewNamed(name), 0) << name;
    // Only the main view is checked to remember its size. The login and splash views have fixed
    // sizes.
    EXPECT_TRUE(window.viewRemembersSize(window.indexOfViewNamed("mainView")));
    ASSERT_NE(window.splashScreenView(), nullptr);
    EXPECT_EQ(window.splashScreenView()->minimumSize(), Size(340, 420)) << "the splash image";
    EXPECT_EQ(window.splashScreenView()->maximumSize(), Size(340, 420));
    EXPECT_TRUE(window.views()[window.indexOfViewNamed("mainView")]->hasToolbar());

    auto* frame = dynamic_cast<QXFrameView*>(window.frameView());
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame->gradient(), nullptr);
    // With no outline path, the frame view paints the whole window instead of clipping to a shape.
    EXPECT_EQ(frame->outlinePath(), nullptr) << "no path: the whole window is painted";
    EXPECT_EQ(frame->topMargin(), 24);
    EXPECT_EQ(frame->bottomMargin(), 8);
    EXPECT_TRUE(window.isExcludedFromWindowsMenu());
    EXPECT_TRUE(window.autorecalculatesKeyViewLoop());

    auto transports =
        platform::ValueTransformer::valueTransformerForName("TransportListTransformer");
    ASSERT_NE(transports, nullptr);
    // The brand's transport transformer maps names to numbers both ways: "UDP" becomes 2, and 3
    // becomes "TLS".
    EXPECT_EQ(transports->transformedValue(Value("UDP")).intValue(), 2);
    EXPECT_EQ(transports->reverseTransformedValue(Value(3)), Value("TLS"));
}

TEST_F(MainWindowTest, BrandVariantsOfModulesMarginAndPath) {
    // These four commands form one outline. Only the first case passes it, which tests that an
    // array Path yields a frame outline.
    Value path;
    for (const char* command : {"m p(0.5,0.5) a(0,0)", "l p(-0.5,0.5) a(1,0)",
                                "l p(-0.5,-0.5) a(1,1)", "l p(0.5,-0.5) a(0,1)"})
        path.append(Value(command));
    // A module list that names no module is a mistake of the brand: the defaults stand in.
    const std::vector<std::string> defaults = {"primary", "functional", "calls", "advertisement"};
    // An absent Modules key expects no modules, while a malformed one, such as a number, a string,
    // an empty array or entries without a name, expects the defaults.
    const struct {
        const char* name;
        Value modules;
        Value margin;
        Value path;
        std::vector<std::string> expectedModules;
        float top, bottom;
    } cases[] = {
        {"unknown names are skipped, order kept",
         Value(Value::Array{Value(Value::Dictionary{{"name", Value("calls")}}),
                            Value(Value::Dictionary{{"name", Value("sidebar")}}),
                            Value(Value::Dictionary{{"name", Value("primary")}})}),
         Value("(1,2,3,4)"),
         path,
         {"calls", "primary"},
         3,
         4},
        {"nothing given", Value(), Value(), Value(), {}, 0, 0},
        {"unparsable margin, an empty module list", Value(Value::Array{}), Value("wide"), Value(),
         defaults, 0, 0},
        {"modules as a number", Value(7), Value(), Value(), defaults, 0, 0},
        {"modules as a text", Value("calls"), Value(), Value(), defaults, 0, 0},
        {"modules naming none", Value(Value::Array{Value("calls"), Value(3)}), Value(), Value(),
         defaults, 0, 0},
    };
    for (const auto& c : cases) {
        // Each case rewrites MainWindowFrame in a fresh bundle, so no brand edit leaks from one
        // case into the next.
        startOver(bundleWith([&](Value& brand, Value&) {
            Value frame = brand["MainWindowFrame"];
            frame.setObject("Modules", c.modules);
            frame.setObject("Margin", c.margin);
            frame.setObject("Path", c.path);
            // A null value removes the key entirely. This makes "nothing given" test a missing key
            // rather than a stored null, and the two give different module lists.
            if (c.modules.isNull())
                frame.removeObjectForKey("Modules");
            brand.setObject("MainWindowFrame", frame);
            // Removing the logo lets every case expect a zero-size logo view.
            brand.removeObjectForKey("Logo");
        }));
        MainAppWindow& window = launch();
        std::vector<std::string> modules;
        for (const auto& module : window.mainView()->modules())
            modules.push_back(module->name());
        EXPECT_EQ(modules, c.expectedModules) << c.name;
        auto* frame = dynamic_cast<QXFrameView*>(window.frameView());
        // Left and right stay 0 in every case, even with margin "(1,2,3,4)", where only top 3 and
        // bottom 4 come through. An unparsable margin such as "wide" leaves all four at 0.
        EXPECT_EQ(frame->leftMargin(), 0) << c.name;
        EXPECT_EQ(frame->rightMargin(), 0) << c.name;
        EXPECT_EQ(frame->topMargin(), c.top) << c.name;
        EXPECT_EQ(frame->bottomMargin(), c.bottom) << c.name;
        // An outline path exists exactly when the brand's Path is an array.
        EXPECT_EQ(frame->outlinePath() != nullptr, c.path.isArray()) << c.name;
        EXPECT_EQ(window.logoView()->frame().size, Size()) << "no logo in the brand";
        EXPECT_EQ(window.currentViewName(), "login") << c.name;
    }
}

TEST_F(MainWindowTest, TheBrandSetsTheButtonClassesDefaults) {
    // The button defaults are class-wide statics. The destructor restores them at scope exit,
    // including an early return from a failed ASSERT, so later tests start from the usual values.
    struct Restore {
        ~Restore() {
            for (auto set : {&QXBezierButtonCell::setDefaultShowBorder,
                             &QXBezierComboButtonCell::setDefaultShowBorder})
                set(true);
            QXBezierButtonCell::setDefaultBorderColor(std::nullopt);
            QXBezierComboButtonCell::setDefaultBorderColor(std::nullopt);
            QXBezierButtonCell::setDefaultFontColor(std::nullopt);
            QXBezierComboButtonCell::setDefaultFontColor(std::nullopt);
            QXScalableButton::setDefaultFontColor(std::nullopt);
        }
    } restore;
    // Set before launch because the brand leaves defaultFontColor out. The final check proves
    // launch kept this value.
    QXBezierButtonCell::setDefaultFontColor(Color(0, 1, 0, 1));
    startOver(bundleWith([](Value& brand, Value&) {
        Value buttons = brand["Buttons"];
        buttons.setObject("defaultBorderColor", Value("(1,0,0,1)"));
        buttons.setObject("showBorder", Value(false));
        buttons.removeObjectForKey("defaultFontColor");
        brand.setObject("Buttons", buttons);
    }));
    launch();
    // Both cell classes must receive the brand's border settings along with a shape and both
    // gradients.
    for (const QXBezierButtonDefaults* d :
         {&QXBezierButtonCell::defaults(), &QXBezierComboButtonCell::defaults()}) {
        EXPECT_EQ(d->borderColor, Color(1, 0, 0, 1));
        EXPECT_FALSE(d->showBorder);
        EXPECT_NE(d->shape, nullptr);
        EXPECT_NE(d->normalGradient, nullptr);
        EXPECT_NE(d->pressedGradient, nullptr);
    }
    // Only the combo cell has a right-hand shape.
    EXPECT_NE(QXBezierComboButtonCell::defaults().shapeRight, nullptr);
    EXPECT_EQ(QXBezierButtonCell::defaults().fontColor, Color(0, 1, 0, 1))
        << "a key the brand leaves out changes nothing";
}

TEST_F(MainWindowTest, TheProductNameReplacesThePlaceholderInTheMainMenu) {
    auto bar = std::make_shared<platform::Menu>("MainMenu");
    auto application = std::make_shared<platform::Menu>("NewApplication");
    for (const char* title : {"About NewApplication", "Hide NewApplication", "Preferences..."})
        application->addItemWithTitle(title, "", "");
    // Builds a bar whose application menu uses the placeholder name, then installs it before
    // launch so the window can rename its items.
    bar->setSubmenu(application, bar->addItemWithTitle("NewApplication", "", "").get());
    platform::Menu::setMainMenu(bar);
    launch();
    std::vector<std::string> titles;
    for (const auto& item : application->itemArray())
        titles.push_back(item->title());
    // The exact titles are checked only if the app kept this bar as the main menu. The loop below
    // checks whichever menu is active.
    if (platform::Menu::mainMenu() == bar.get()) {
        EXPECT_EQ(titles,
                  (std::vector<std::string>{"About Lumiq", "Hide Lumiq", "Preferences..."}));
    }
    // Top-level items without a submenu are skipped, and only submenu item titles are searched for
    // the placeholder.
    for (const auto& top : platform::Menu::mainMenu()->itemArray()) {
        if (!top->submenu())
            continue;
        for (const auto& item : top->submenu()->itemArray()) {
            EXPECT_EQ(item->title().find("NewApplication"), std::string::npos) << item->title();
        }
    }
}

TEST_F(MainWindowTest, PlaceAndSizeSurviveARestart) {
    {
        // The inner scope ends the first run's window reference before startOver, so the second
        // run never touches it.
        MainAppWindow& window = launch();
        EXPECT_EQ(window.mainView()->frame().size, Size(340, 100))
            << "nothing saved: the definition's width and a height of 100";
        EXPECT_EQ(window.frame().minX(), MainAppWindow::kDefinitionContentRect.minX());
        // The top-left corner is set in y-up coordinates, and terminate stores it as "{321, 765}".
        window.setFrameTopLeftPoint({321, 765});
        window.mainView()->setFrameSize({340, 333});
        app().terminate(nullptr);
        ASSERT_TRUE(app().isTerminated());
    }
    EXPECT_EQ(defaults().stringForKey("mainPhone.locationTopLeft"), "{321, 765}");

    startOver();
    MainAppWindow& window = launch();
    EXPECT_EQ(window.frame().minX(), 321);
    // With y up, the window's maxY is its top edge, so it must equal the stored 765.
    EXPECT_EQ(window.frame().maxY(), 765) << "the top edge stays where the user left it";
    EXPECT_EQ(window.mainView()->frame().size, Size(340, 333));
    EXPECT_EQ(window.currentViewName(), "login");
}

TEST_F(MainWindowTest, TheModuleStackIsBuiltWhenFirstNeededAndAQuitBeforeKeepsItsSize) {
    // The share of the height the user gave the modules when the main view last showed.
    const std::string saved = "{{0, 0}, {340, 333}}";
    // Stored before the first launch, this models a size left by an earlier run that reached the
    // main view.
    defaults().setString("mainPhone.appSize", saved);
    {
        MainAppWindow& window = launch();
        ASSERT_EQ(window.currentViewName(), "login");
        // The module stack is built lazily, so a run that stays on login never builds it.
        EXPECT_FALSE(window.mainViewBuilt()) << "the login window does not wait for the modules";
        app().terminate(nullptr);
        ASSERT_TRUE(app().isTerminated());
    }
    // Because the modules were never built, terminating must leave the stored string exactly as it
    // was.
    EXPECT_EQ(defaults().stringForKey("mainPhone.appSize"), saved)
        << "a quit from the login view keeps the size the modules were given";

    startOver();
    MainAppWindow& window = launch();
    window.displayMain();
    EXPECT_TRUE(window.mainViewBuilt());
    EXPECT_EQ(window.currentViewName(), "mainView");
    // The user share is read back from the size part of the stored rect, {340, 333}.
    EXPECT_EQ(window.mainView()->userShare(), Size(340, 333));
    EXPECT_FALSE(window.mainView()->modules().empty());
}

TEST_F(MainWindowTest, TheAlwaysOnTopSettingChoosesTheLevel) {
    MainAppWindow& window = launch();
    // With the setting unset, the window uses the normal level. The level changes only when
    // applyAlwaysOnTopSetting is called again.
    window.applyAlwaysOnTopSetting();
    EXPECT_EQ(window.level(), platform::NormalWindowLevel);
    defaults().setBool("mainPhone.ui.alwaysOnTop", true);
    window.applyAlwaysOnTopSetting();
    EXPECT_EQ(window.level(), platform::FloatingWindowLevel);
}

TEST_F(MainWindowTest, DisplayOperationsSwapTheNamedViewsAndBringTheWindowForward) {
    MainAppWindow& window = launch();
    // Registers a 300×200 view under each name, so the display methods below have a view to swap
    // in.
    for (const char* name :
         {"e911provision", "e911addressConfirmation", "e911disclaimer", "connectVideo"})
        window.addView(platform::make<QXContentView>(Rect(0, 0, 300, 200)), name);
    const struct {
        void (MainAppWindow::*display)();
        const char* view;
        const char* title;
    } cases[] = {
        {&MainAppWindow::displaySplashScreen, "splash", "Lumiq"},
        {&MainAppWindow::displayImporting, "importing", nullptr},
        {&MainAppWindow::displayE911Provision, "e911provision", nullptr},
        {&MainAppWindow::displayE911AddressConfirmation, "e911addressConfirmation", nullptr},
        {&MainAppWindow::displayE911Disclaimer, "e911disclaimer", nullptr},
        {&MainAppWindow::displayConnectVideo, "connectVideo", "Welcome to Lumiq"},
        {&MainAppWindow::displayLogin, "login", nullptr},
        {&MainAppWindow::displayMain, "mainView", "Lumiq"},
    };
    for (const auto& c : cases) {
        // Resetting the title and hiding the window before each call proves that the display call
        // itself sets the title and brings the window forward.
        window.setTitle("something else");
        window.orderOut(nullptr);
        (window.*c.display)();
        EXPECT_EQ(window.currentViewName(), c.view);
        EXPECT_TRUE(window.isVisible()) << c.view;
        // A null title means this case does not check the title.
        if (c.title) {
            EXPECT_EQ(window.title(), c.title) << c.view;
        }
    }
    EXPECT_TRUE(window.toolbarVisible()) << "the main view shows its toolbar";
    // After displayMain, the window width matches the main view's 340.
    EXPECT_EQ(window.frame().width(), 340);
}

TEST_F(MainWindowTest, ZoomTogglesBetweenTheLargestFrameOnTheScreenAndTheUsersFrame) {
    MainAppWindow& window = launch();
    window.setAllowsZoom();
    // The login view's fixed size leaves nothing to zoom between.
    EXPECT_FALSE(window.allowsZoom()) << "the login view has one size";

    window.displayMain();
    QXPartitionView& modules = *window.mainView();
    for (long i = 0; i < static_cast<long>(modules.moduleCount()); ++i)
        modules.setModuleConstraints(i, {100, 40}, {10000, 150});
    window.setAllowsZoom();
    ASSERT_TRUE(window.allowsZoom());
    const double largest = window.largestHeight();
    const double smallest = window.smallestHeight();
    // A gap of more than one point ensures that zoom visibly changes the height.
    ASSERT_GT(largest, smallest + 1);

    const Rect before = window.frame();
    ASSERT_TRUE(window.canZoom());
    window.zoom(nullptr);
    // Runs the loop for a moment so the frame change completes before the frame is read.
    runFor(1);
    EXPECT_DOUBLE_EQ(window.frame().height(), largest);
    // As large as the modules allow, from the top of the screen's visible area.
    const platform::Rect visible = window.screen()->visibleFrame();
    // The zoomed frame hangs from the top of the screen's visible area and fits within it.
    EXPECT_DOUBLE_EQ(window.frame().maxY(), visible.maxY());
    EXPECT_TRUE(visible.containsRect(window.frame()));
    EXPECT_LE(window.frame().width(), window.maxSize().width) << "within its size limits";
    // Zoomed again: back where the user had it.
    window.zoom(nullptr);
    runFor(1);
    // The second zoom returns to the exact frame saved before, not to a recomputed one.
    EXPECT_EQ(window.frame(), before);
}

TEST_F(MainWindowTest, ControlShortcutsGoToTheApplicationsDelegate) {
    MainAppWindow& window = launch();
    // With nothing focused, key events reach the window's own handling.
    ASSERT_EQ(window.firstResponder(), &window) << "an empty user name leaves nothing focused";
    ActionRecorder recorder;
    // The real controller is saved and set back as delegate at the end, so later tests do not send
    // actions to the recorder.
    AppController* appController = &controller();
    app().setDelegate(&recorder);
    const struct {
        char32_t key;
        platform::EventModifierFlags flags;
        bool repeat;
        const char* action; // nullptr: nothing sent
    } cases[] = {
        {U'n', platform::ControlKeyMask, false, "answerIncomingCall:"},
        {U'd', platform::ControlKeyMask, false, "declineIncomingCall:"},
        {U'e', platform::ControlKeyMask, false, "hangUpOrEndTransferActiveCall:"},
        {U'h', platform::ControlKeyMask, false, "toggleHoldActiveCall:"},
        {U'm', platform::ControlKeyMask, false, "toggleMicMute:"},
        {U'p', platform::ControlKeyMask, false, "placeCall:"},
        {U'r', platform::ControlKeyMask, false, "redial:"},
        {U't', platform::ControlKeyMask, false, "performTransferActiveCall:"},
        {U'9', platform::ControlKeyMask, false, "openTroubleshootingAudioTab:"},
        {U'n', platform::ControlKeyMask, true, nullptr},
        {U'x', platform::ControlKeyMask, false, nullptr},
        {U'n', 0, false, nullptr},
        {U'n', platform::CommandKeyMask | platform::ControlKeyMask, false, nullptr},
    };
    for (const auto& c : cases) {
        recorder.actions.clear();
        // The up event follows each down, so no key is left held for the next case.
        screen->keyDown(c.key, c.flags, c.repeat);
        screen->keyUp(c.key, c.flags);
        if (c.action) {
            EXPECT_EQ(recorder.actions, std::vector<std::string>{c.action}) << c.action;
        } else {
            EXPECT_TRUE(recorder.actions.empty()) << static_cast<char>(c.key);
        }
    }
    app().setDelegate(appController);
}

TEST_F(MainWindowTest, ClosingOnlyHidesTheWindow) {
    MainAppWindow& window = launch();
    window.performClose(nullptr);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(app().isTerminated());
    // The controller still holds the same window after it is closed.
    EXPECT_EQ(controller().mainWindow(), &window);
    window.displayLogin();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowTest, TheFocusedListGetsTheContextMenuRequest) {
    MainAppWindow& window = launch();
    auto focus = std::make_shared<FocusableControl>(Rect(0, 0, 10, 10));
    login().myView()->addSubview(focus);
    auto menu = std::make_shared<platform::Menu>("context");
    std::vector<std::string> posted;
    // The observer listens to every notification name and keeps only those whose userInfo carries
    // this menu, so unrelated posts do not count.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, "", nullptr, [&](const platform::Notification& n) {
            if (n.userInfo[ContextMenu].object() == menu)
                posted.emplace_back(n.name);
        });
    // Tags 201 to 204 each map to one list's update notification, and tag 205 maps to none.
    const std::pair<long, std::string_view> cases[] = {
        {201, ContextMenuUpdateContactList},
        {202, ContextMenuUpdateHistoryList},
        {203, ContextMenuUpdateFavoriteList},
        {204, ContextMenuUpdateDirectoryList},
        {205, ""},
    };
    for (const auto& [tag, name] : cases) {
        posted.clear();
        focus->setTag(tag);
        // The control must hold the focus, because the request depends on the first responder's
        // tag.
        ASSERT_TRUE(window.makeFirstResponder(focus.get()));
        window.addFocusContextualItems(*menu);
        if (name.empty()) {
            EXPECT_TRUE(posted.empty());
        } else {
            EXPECT_EQ(posted, std::vector<std::string>{std::string(name)}) << tag;
        }
    }
    // With no first responder, no notification is posted.
    window.makeFirstResponder(nullptr);
    posted.clear();
    window.addFocusContextualItems(*menu);
    EXPECT_TRUE(posted.empty()) << "no control has the focus";
    // The observer's lambda captures locals by reference, so it must be removed before they go out
    // of scope.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(MainWindowTest, AVisibleDialpadGoesAndComesBackWithTheWindow) {
    MainAppWindow& window = launch();
    // With no dialpad shown, miniaturizing records that nothing was visible.
    window.miniaturize(nullptr);
    EXPECT_FALSE(window.dialPadVisibleBeforeHide()) << "no dialpad";
    window.deminiaturize(nullptr);

    DialpadWindowController::sharedController().showWindow(nullptr);
    window.miniaturize(nullptr);
    // Miniaturizing records that the dialpad was visible, hides it and sets the dialpadExpanded
    // preference. Deminiaturizing then shows it again.
    EXPECT_TRUE(window.dialPadVisibleBeforeHide());
    EXPECT_FALSE(DialpadWindowController::sharedController().isVisible());
    EXPECT_TRUE(engine()
                    .phoneService()
                    ->getPreferenceSettings()
                    ->sub("preferences")
                    ->sub("application")
                    ->sub("dialpadExpanded")
                    ->boolSetting());
    window.deminiaturize(nullptr);
    EXPECT_TRUE(DialpadWindowController::sharedController().isVisible());
}

} // namespace
} // namespace app_test
