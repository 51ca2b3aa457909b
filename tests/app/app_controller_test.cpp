/*
 * Tests the application controller through the AppTest fixture: registration with the engine and
 * removal on destruction, the brand dictionary loaded with the main menu, engine initialisation
 * during launch, the copy of an older settings folder, when the crash reporter starts,
 * brand-driven support links, the key tone on deactivation, and the dialpad across hide and
 * unhide. The usual path is loadMainMenu, then the application's lifecycle calls, then settle so
 * deferred engine answers run before the checks. Table-driven tests call reset at the top of each
 * case, so defaults, bundles and shared controllers from one case never reach the next.
 */
#include "AppTestSupport.h"
#include "BuildPaths.h"
#include "app/BrandTestSupport.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "app/troubleshooting/TrsDiagnosticController.h"
#include "platform/foundation/FileManager.h"
#include "widgets/QXHyperlinkButton.h"

using namespace app_test;
namespace fs = std::filesystem;

namespace {

TEST_F(AppTest, ConstructionLeavesEveryToastSlotFreeAndListensToTheEngine) {
    {
        AppController controller;
        // Fifty slots, all false: no toast holds any position right after construction.
        EXPECT_EQ(controller.toastSlots(), std::vector<bool>(50, false));
        EXPECT_TRUE(engine().delegates().contains(&controller));
        EXPECT_EQ(controller.logoutReason(), StartupService::LogoutReason::user);
        EXPECT_FALSE(controller.isAppTerminating());
    }
    // The inner scope has ended here, so the controller's destructor must have taken it off the
    // engine's delegate list; a stale pointer left there would outlive the object.
    EXPECT_TRUE(engine().delegates().empty());
}

TEST_F(AppTest, TheMainMenuMakesTheControllerTheApplicationsDelegateWithItsBrand) {
    AppController& controller = loadMainMenu();
    EXPECT_EQ(app().delegate(), &controller);
    // The expected counts and values are those of the test bundle's brand file, read once the main
    // menu is loaded.
    EXPECT_EQ(controller.brandDict()["MainWindowFrame"]["Modules"].count(), 4u);
    EXPECT_EQ(controller.brandDict()["PresenceIconSet"]["dock"].intValue(), 3);
    EXPECT_TRUE(controller.brandDict()["HockeyappIdentifier"].isString());
}

TEST_F(AppTest, LaunchInitialisesTheEngineWithTheLastUserAndTheLocalisedGroups) {
    // The three cases separate an absent default (nullopt, nothing written) from a written but
    // empty one; the engine must receive the empty string as such, not as no name.
    const struct {
        const char* name;
        std::optional<std::string> lastUser;
    } cases[] = {
        {"first launch: no user name", std::nullopt},
        {"a remembered user", "alice"},
        {"a user name not remembered", ""},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh fixture, so a user name written by the previous case
        // cannot leak into a case that writes none.
        reset(build_paths::resourcesDir());
        platform::setCurrentLocaleIdentifier("fr_CA");
        if (c.lastUser) {
            platform::UserDefaults::standardUserDefaults().setString("login.last_value.username",
                                                                     *c.lastUser);
        }
        AppController& controller = loadMainMenu();

        controller.applicationWillFinishLaunching({});
        ASSERT_TRUE(engine().initializeArguments()) << c.name;
        const auto& arguments = *engine().initializeArguments();
        EXPECT_EQ(arguments.userName, c.lastUser) << c.name;
        // The expected group names are the same for every case; only the user name varies.
        EXPECT_EQ(arguments.defaultGroups, (std::vector<std::string>{"Friends", "Family", "Work"}));
        EXPECT_EQ(arguments.upgroupedGrouopName, "Others");
        EXPECT_EQ(arguments.addedFriendsGrouopName, "Added Contacts");
        EXPECT_EQ(engine().culture(), "fr_CA") << "the platform's identifier first";

        // applicationDidFinishLaunching rewrites the culture from the platform's underscore form
        // to the hyphen form, e.g. fr_CA becomes fr-CA.
        controller.applicationDidFinishLaunching({});
        EXPECT_EQ(engine().culture(), "fr-CA") << "then the address form";

        EXPECT_FALSE(logged("Engine initialisation completed")) << "the engine answers later";
        // Initialisation completes asynchronously, so the completion line and the store file only
        // appear once settle has run the pending work.
        settle();
        EXPECT_TRUE(logged("Engine initialisation completed")) << c.name;
        EXPECT_TRUE(fs::exists(tmp / "data" / "Orvanta" / "Lumiq" / EngineStore::fileName));
    }
}

TEST_F(AppTest, AnEngineThatCannotOpenItsStoreEndsTheApplicationWithAFailureStatus) {
    // A plain file written where the settings folder should be makes the engine unable to create
    // its store there.
    writeFile(tmp / "data" / "Orvanta" / "Lumiq", "a file where the settings folder belongs");
    loadMainMenu();
    // finishLaunching drives the whole launch; the failure is reported only after settle, and it
    // ends with termination and a non-zero exit status.
    app().finishLaunching();
    settle();

    EXPECT_TRUE(logged("Engine initialisation failed"));
    EXPECT_TRUE(app().isTerminated());
    EXPECT_NE(app().exitStatus(), 0);
}

// A plain test with its own TempDir: moveSettingsFolder is static and needs no fixture.
TEST(SettingsFolderMove, CopiesTheOldFolderOnlyWhenTheNewOneIsMissing) {
    struct Case {
        const char* name;
        bool oldExists;
        enum { Missing, Folder, File } newPath;
        bool copied;
    };
    const Case cases[] = {
        {"only the old folder exists", true, Case::Missing, true},
        {"the new folder exists", true, Case::Folder, false},
        {"the new path is a plain file", true, Case::File, false},
        {"neither exists", false, Case::Missing, false},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const fs::path oldFolder = tmp / "config/Orvanta/Lumiq";
        const fs::path newFolder = tmp / "data/Orvanta/Lumiq";
        // The old folder holds a nested file as well, so finding logs/today.log in the new folder
        // shows the copy took subfolders too.
        if (c.oldExists) {
            writeFile(oldFolder / "engine.sqlite", "old store");
            writeFile(oldFolder / "logs/today.log", "old log");
        }
        if (c.newPath == Case::Folder) {
            writeFile(newFolder / "engine.sqlite", "new store");
        } else if (c.newPath == Case::File) {
            writeFile(newFolder, "plain file");
        }

        AppController::moveSettingsFolder(oldFolder, newFolder);

        // No case ever writes logs/today.log into the new folder, so its presence there proves a
        // copy happened.
        EXPECT_EQ(fs::exists(newFolder / "logs/today.log"), c.copied) << c.name;
        if (c.copied) {
            EXPECT_EQ(foundation_test::readFile(newFolder / "engine.sqlite"), "old store");
        }
        if (c.newPath == Case::Folder) {
            EXPECT_EQ(foundation_test::readFile(newFolder / "engine.sqlite"), "new store");
        }
        if (c.newPath == Case::File) {
            // A plain file at the new path is neither replaced nor turned into a folder.
            EXPECT_EQ(foundation_test::readFile(newFolder), "plain file") << c.name;
        }
        // With neither folder present, nothing is created at the new path.
        if (c.newPath == Case::Missing && !c.oldExists) {
            EXPECT_FALSE(fs::exists(newFolder)) << c.name;
        }
        // The old store survives in every case where it existed: the folder is copied, never
        // removed.
        EXPECT_EQ(fs::exists(oldFolder / "engine.sqlite"), c.oldExists) << "the old one stays";
    }
}

TEST_F(AppTest, LaunchMovesTheSettingsFolderOfAnOlderVersion) {
    writeFile(tmp / "config" / "Orvanta" / "Lumiq" / "accounts.xml", "<accounts/>");
    AppController& controller = loadMainMenu();
    // The copy happens inside applicationWillFinishLaunching, so the file is readable right after
    // that call without settle, and the old copy remains.
    controller.applicationWillFinishLaunching({});
    EXPECT_EQ(foundation_test::readFile(tmp / "data" / "Orvanta" / "Lumiq" / "accounts.xml"),
              "<accounts/>");
    EXPECT_TRUE(fs::exists(tmp / "config" / "Orvanta" / "Lumiq" / "accounts.xml"));
}

TEST_F(AppTest, TheCrashReporterStartsOnlyWithItsFeatureAndAnIdentifier) {
    const struct {
        const char* name;
        bool feature;
        std::optional<platform::Value> identifier;
        bool started;
    } cases[] = {
        {"feature and identifier", true, platform::Value("a1b2c3"), true},
        {"no feature", false, platform::Value("a1b2c3"), false},
        {"empty identifier", true, platform::Value(""), false},
        {"absent identifier", true, std::nullopt, false},
        {"identifier that is not a string", true, platform::Value(7), false},
    };
    for (const auto& c : cases) {
        // Every case works on its own copy of the bundle, so editing brand.plist in one case
        // leaves the others untouched.
        const fs::path bundle = copyBundle(tmp / ("bundle-" + std::string(c.name)));
        auto brand = platform::Value::readPropertyListFile(bundle / "brand.plist");
        ASSERT_TRUE(brand);
        // The key is removed first so the absent case truly lacks it; the other cases set it back
        // with their own value.
        brand->removeObjectForKey("HockeyappIdentifier");
        if (c.identifier) {
            brand->setObject("HockeyappIdentifier", *c.identifier);
        }
        ASSERT_TRUE(brand->writePropertyListFile(bundle / "brand.plist"));
        reset(bundle);
        // The feature switch is set on the engine before the main menu loads, so the controller
        // sees it when launching.
        engine().featuresService()->setFeatureAvailable("hockeyappCcrashReportingEnabled",
                                                        c.feature);
        AppController& controller = loadMainMenu();

        app().finishLaunching();

        const auto& manager = platform::BITHockeyManager::sharedHockeyManager();
        EXPECT_EQ(manager.isStarted(), c.started) << c.name;
        if (c.started) {
            // The reporter is configured in this order, with start last, so every option is in
            // place before it starts.
            EXPECT_EQ(manager.calls(),
                      (std::vector<std::string>{
                          "configureWithIdentifier", "setExceptionInterceptionEnabled",
                          "setLoggingEnabled", "setAskUserDetails", "startManager"}));
            EXPECT_EQ(manager.identifier(), "a1b2c3");
            EXPECT_EQ(manager.companyName(), "Orvanta");
            // The controller itself is the crash-report delegate, reached through its delegate
            // base class.
            EXPECT_EQ(manager.crashReportManagerDelegate(),
                      static_cast<platform::BITCrashReportManagerDelegate*>(&controller));
            EXPECT_TRUE(manager.exceptionInterceptionEnabled());
            EXPECT_FALSE(manager.loggingEnabled());
            EXPECT_TRUE(manager.askUserDetails());
        } else {
            // If the feature is off or the identifier is empty, absent or not a string, the
            // reporter receives no call at all, not even configuration.
            EXPECT_TRUE(manager.calls().empty()) << c.name;
        }
    }
}

// The support links of the diagnostics pane lead where a rebranded build's "Hyperlinks" says;
// without the entry they keep the product's own addresses.
TEST_F(AppTest, TheBrandsHyperlinksLeadTheSupportLinks) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, platform::Value>> entries;
        const char* faq;
        const char* support;
    } cases[] = {
        {"the product's brand",
         {},
         "https://www.lumiq.example/support/faq",
         "https://www.lumiq.example/support"},
        {"a rebranded build",
         {{"Hyperlinks/diagnosticsSupportFAQ", platform::Value("https://help.rebrand.example/faq")},
          {"Hyperlinks/diagnosticsSupport", platform::Value("https://help.rebrand.example/")}},
         "https://help.rebrand.example/faq",
         "https://help.rebrand.example/"},
    };
    std::vector<std::string> opened;
    // Clicks are captured into `opened` instead of opening a browser; the opener is static, so it
    // is cleared again after the loop.
    QXHyperlinkButton::setURLOpener([&](const std::string& url) { opened.push_back(url); });
    for (const auto& c : cases) {
        // The folder name comes from the case index (&c - cases), e.g. brand-0 and brand-1, so
        // each case gets its own bundle.
        reset(bundleWithBrandEntries(tmp / ("brand-" + std::to_string(&c - cases)), c.entries));
        loadMainMenu();
        auto& troubleshooting =
            TroubleshootingWindowController::sharedTroubleshootingWindowController();
        troubleshooting.showWindow(nullptr);
        troubleshooting.displayViewWithIdentifier("Diagnostics", false);
        TrsDiagnosticController& pane = *troubleshooting.diagnostics();
        // Cleared after the window is shown, so only this case's two clicks are compared.
        opened.clear();
        pane.supportFaqLinkBtn()->performClick(nullptr);
        pane.logsucceededSupBtn()->performClick(nullptr);
        EXPECT_EQ(opened, (std::vector<std::string>{c.faq, c.support})) << c.name;
        // The shared window is released so the next case builds a new one from its own brand.
        TroubleshootingWindowController::releaseSharedController();
    }
    QXHyperlinkButton::setURLOpener({});
}

TEST_F(AppTest, GoingToTheBackgroundStopsAKeyToneOnlyOnceTheEngineHasStarted) {
    for (bool started : {false, true}) {
        reset(build_paths::resourcesDir());
        loadMainMenu();
        app().finishLaunching();
        settle();
        if (started) {
            // Only this pass starts the engine; settle lets the start complete before the tone
            // plays.
            engine().start("alice");
            settle();
        }
        auto dtmf = engine().phoneService()->getDTMFService();
        dtmf->startTone('5');

        app().deactivate();

        // Deactivation stops the tone only once the engine has started; before that it keeps
        // playing.
        EXPECT_EQ(dtmf->isPlayingTone(), !started) << (started ? "started" : "not started");
    }
}

TEST_F(AppTest, TheDialpadIsHiddenWithTheApplicationAndComesBack) {
    const struct {
        const char* name;
        bool dialpadExists;
        bool visible;
        bool terminating;
        bool shownAfterUnhide;
    } cases[] = {
        {"visible dialpad", true, true, false, true},
        {"dialpad closed", true, false, false, false},
        {"no dialpad", false, false, false, false},
        {"visible dialpad while quitting", true, true, true, false},
    };
    for (const auto& c : cases) {
        reset(build_paths::resourcesDir());
        AppController& controller = loadMainMenu();
        app().finishLaunching();
        if (c.dialpadExists) {
            // sharedController makes the dialpad; in the "no dialpad" case it is never called, so
            // the hide must not make one either.
            auto& dialpad = DialpadWindowController::sharedController();
            if (c.visible) {
                dialpad.showWindow(nullptr);
            }
        }
        auto expanded = engine()
                            .phoneService()
                            ->getPreferenceSettings()
                            ->sub("preferences")
                            ->sub("application")
                            ->sub("dialpadExpanded");
        // The setting is preset to the opposite of the visibility, so a matching value afterwards
        // shows that hiding wrote it.
        expanded->setBoolSetting(!c.visible, true);

        app().hide(nullptr);

        // The controller remembers whether the dialpad was visible, which decides whether unhide
        // shows it again.
        EXPECT_EQ(controller.dialPadVisibleBeforeHide(), c.visible) << c.name;
        if (c.dialpadExists) {
            EXPECT_FALSE(DialpadWindowController::sharedController().isVisible()) << c.name;
            EXPECT_EQ(expanded->boolSetting(), c.visible) << c.name;
            EXPECT_FALSE(expanded->hasPendingChanges()) << "committed";
        } else {
            EXPECT_FALSE(DialpadWindowController::dialpadExist()) << "not made by hiding";
        }

        // A controller marked as terminating does not bring the dialpad back on unhide, even if it
        // was visible before the hide.
        controller.setAppShouldBeTerminating(c.terminating);
        app().unhide(nullptr);

        EXPECT_EQ(DialpadWindowController::dialpadExist() &&
                      DialpadWindowController::sharedController().isVisible(),
                  c.shownAfterUnhide)
            << c.name;
        // The toolbar is updated exactly once, and only when the dialpad is shown again.
        EXPECT_EQ(ToolbarController::sharedController().updateCount(), c.shownAfterUnhide ? 1 : 0)
            << c.name;
    }
}

} // namespace
