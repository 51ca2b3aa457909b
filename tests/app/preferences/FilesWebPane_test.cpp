/*
 * Tests that drive the Files/Web pane, registered under the identifier "Advanced", as a signed-in
 * user. The fixture swaps the desktop launcher for one that records each argument list. show()
 * opens the window on the pane, and leave() moves to the Accounts pane. The tests check that
 * default folders replace the stored values when the pane is shown, and that feature flags hide
 * boxes and move the boxes below them up. Typed web addresses are stored trimmed at once and only
 * get a scheme, and blank titles a name, when the pane is left. Folders are chosen in a panel, and
 * a missing one is made before it is handed to the launcher.
 */
#include "app/base/Hub.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/preferences/PrefsAdvancedController.h"
#include "engine/SettingBlock.h"
#include "platform/kit/Box.h"
#include "platform/kit/OpenPanel.h"
#include "support/StringExtensions.h"

using namespace app_test;

namespace {

// Signed in, with the Preferences window open on "Files/Web".
class FilesWebPaneTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        // The launcher records each argument list in launched and reports success, so a test can
        // check what would have been opened.
        OrvantaExtensions::setDesktopLauncher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        });
        signInToMainView();
    }
    void TearDown() override {
        // The lambda captures this, so it is reset to empty before the fixture is destroyed.
        OrvantaExtensions::setDesktopLauncher({});
        SignInTest::TearDown();
    }

    static PrefsWindowController& preferences() {
        return PrefsWindowController::sharedPreferncesWindowController();
    }
    static PrefsAdvancedController& pane() {
        // The Files/Web pane is the controller behind the "Advanced" identifier, and this cast
        // reaches its box and field members.
        return *std::dynamic_pointer_cast<PrefsAdvancedController>(preferences().pane("Advanced"));
    }
    static std::shared_ptr<SettingBlock> group(std::string_view name) {
        return engine().phoneService()->getPreferenceSettings()->sub("preferences")->sub(name);
    }
    static std::string stored(std::string_view group_, std::string_view key) {
        return group(group_)->sub(key)->stringSetting();
    }
    static void show() {
        preferences().showWindow(nullptr);
        preferences().displayViewWithIdentifier("Advanced", false);
        settle();
    }
    // Leaves the pane for another one, as a click on the toolbar does.
    static void leave() {
        preferences().displayViewWithIdentifier("Accounts", false);
        settle();
    }
    // typeInto alone stores nothing (see the folder test), so the Return key is what commits the
    // field.
    void typeAndReturn(platform::TextField& field, std::string_view text) {
        typeInto(field, text);
        screen->key('\r');
        settle();
    }

    std::vector<std::vector<std::string>> launched;
};

TEST_F(FilesWebPaneTest, FoldersStandInForTheDefaultAndTheBoxesCloseUp) {
    // A placeholder path and an empty transfer location are stored first, so that showing the pane
    // must put the default folders in their place.
    group("application")->sub("callRecordPath")->setStringSetting("%user_HOME_folder%", true);
    group("advanced")->sub("fileTransferLocation")->setStringSetting("", true);
    setFeatures({{"callRecordingEnabled", true}, {"xmpp_filetransfer", true}});
    show();
    const std::string folder = PrefsAdvancedController::defaultRecordingFolder();
    EXPECT_TRUE(folder.ends_with("/Recordings/")) << folder;
    EXPECT_EQ(stored("application", "callRecordPath"), folder);
    EXPECT_EQ(stored("advanced", "fileTransferLocation"),
              PrefsAdvancedController::defaultTransferFolder());
    EXPECT_EQ(pane()._callRecordPathTextField->stringValue(), folder);
    // The heights and positions are measured with every box shown, as the base for the moves
    // checked below.
    const double recordingHeight = pane()._callRecordingBox->frame().height();
    const double transferHeight = pane()._fileTransferBox->frame().height();
    const double transferY = pane()._fileTransferBox->frame().minY();
    const double webY = pane()._webPageBox->frame().minY();
    leave();

    // Recording off: the transfer box and the web box move up by its height and 8.
    setFeatures({{"callRecordingEnabled", false}});
    show();
    EXPECT_TRUE(pane()._callRecordingBox->isHidden());
    // A larger minY means higher, so with recording hidden, both lower boxes rise by the recording
    // box's height plus an 8-point gap.
    EXPECT_EQ(pane()._fileTransferBox->frame().minY(), transferY + recordingHeight + 8);
    EXPECT_EQ(pane()._webPageBox->frame().minY(), webY + recordingHeight + 8);
    leave();
    // Shown again, nothing moves again; then transfers go too: 13 more.
    show();
    EXPECT_EQ(pane()._fileTransferBox->frame().minY(), transferY + recordingHeight + 8);
    leave();
    setFeatures({{"xmpp_filetransfer", false}});
    show();
    EXPECT_TRUE(pane()._fileTransferBox->isHidden());
    // With transfers hidden too, the web box rises by both box heights plus 21 in all: the earlier
    // 8 and 13 more.
    EXPECT_EQ(pane()._webPageBox->frame().minY(), webY + recordingHeight + transferHeight + 21);
    leave();
    setFeatures({{"web_panel_prefs", false}});
    show();
    EXPECT_TRUE(pane()._webPageBox->isHidden());
}

TEST_F(FilesWebPaneTest, TypedAddressesAreTrimmedAndGetTheirSchemeWhenThePaneIsLeft) {
    show();
    // The reload count before and after an untouched visit must be equal, so leaving with no edits
    // rebuilds no tab.
    const int reloads = FunctionModuleController::sharedController().reloadTabsCount();
    leave();
    EXPECT_EQ(FunctionModuleController::sharedController().reloadTabsCount(), reloads)
        << "leaving untouched rebuilds no tab";

    show();
    // Controls are 0-based while keys are 1-based: clicking [1] once turns enable2 on, and
    // clicking [2] twice turns enable3 on and then off again.
    click(*pane()._webBrowserEnabled[1]);
    click(*pane()._webBrowserEnabled[2]);
    click(*pane()._webBrowserEnabled[2]);
    EXPECT_TRUE(group("webBrowser")->sub("enable2")->boolSetting());
    EXPECT_FALSE(group("webBrowser")->sub("enable3")->boolSetting());
    EXPECT_TRUE(pane()._webBrowserUrl[1]->isEnabled());
    EXPECT_FALSE(pane()._webBrowserUrl[2]->isEnabled());
    // Return stores the address trimmed of spaces at once, but adds no scheme yet.
    typeAndReturn(*pane()._webBrowserUrl[1], "  intranet.example/home  ");
    EXPECT_EQ(stored("webBrowser", "url2"), "intranet.example/home") << "stored trimmed";
    // The title is set without Return, so the blanks count only when the pane is left.
    pane()._webBrowserTitle[1]->setStringValue("   ");
    const std::string userTab = hub::selectedFunctionTab();
    ASSERT_FALSE(userTab.empty());
    leave();

    EXPECT_EQ(stored("webBrowser", "url2"), "http://intranet.example/home");
    EXPECT_EQ(pane()._webBrowserUrl[1]->stringValue(), "http://intranet.example/home");
    // The enabled second tab had a blank title, so it is named "Browser 2", while the disabled
    // third keeps its empty title.
    EXPECT_EQ(stored("webBrowser", "title2"), "Browser 2") << "an enabled tab of blanks gets a name";
    EXPECT_EQ(hub::selectedFunctionTab(), userTab) << "the main window stays on the user's tab";
    EXPECT_EQ(stored("webBrowser", "title3"), "") << "a disabled one does not";
    auto& tabs = FunctionModuleController::sharedController();
    // Leaving after edits rebuilds the tabs, and browser2 shows with its new label.
    EXPECT_GT(tabs.reloadTabsCount(), reloads);
    EXPECT_TRUE(tabs.isTabShowing("browser2"));
    const auto shown = tabs.shownTabs();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "browser2"), shown.end());
    EXPECT_EQ(tabs.records().at("browser2").item->label(), "Browser 2");

    // An address with a scheme stays; blanks alone store nothing and get nothing.
    show();
    typeAndReturn(*pane()._webBrowserUrl[1], "ftp://files.example");
    // An address of blanks alone is trimmed to nothing, so url1 stays empty and gets no scheme.
    typeAndReturn(*pane()._webBrowserUrl[0], "   ");
    leave();
    EXPECT_EQ(stored("webBrowser", "url2"), "ftp://files.example");
    EXPECT_EQ(stored("webBrowser", "url1"), "");
}

TEST_F(FilesWebPaneTest, FoldersAreChosenInAPanelAndOpenedMadeIfMissing) {
    setFeatures({{"callRecordingEnabled", true}});
    show();
    const std::string before = stored("application", "callRecordPath");
    typeInto(*pane()._fileTransferPathTextField, "/typed");
    // Text typed without Return must not reach the stored transfer location.
    EXPECT_NE(stored("advanced", "fileTransferLocation"), "/typed") << "typing stores nothing";

    const std::filesystem::path chosen = tmp / "recordings";
    std::filesystem::create_directories(chosen);
    click(*pane()._callRecordBrowseButton);
    ASSERT_NE(pane().folderPanel(), nullptr);
    EXPECT_EQ(pane().folderPanel()->message(), "Select folder for recorded calls:");
    // Cancel in the folder panel must leave the stored recording path as it was before.
    pane().folderPanel()->cancelButton()->performClick(nullptr);
    settle();
    EXPECT_EQ(stored("application", "callRecordPath"), before) << "Cancel changes nothing";

    click(*pane()._callRecordBrowseButton);
    ASSERT_NE(pane().folderPanel(), nullptr);
    // OK with the made folder stores its path and shows it in the recording field.
    pane().folderPanel()->setDirectory(chosen);
    pane().folderPanel()->okButton()->performClick(nullptr);
    settle();
    EXPECT_EQ(stored("application", "callRecordPath"), chosen.string());
    EXPECT_EQ(pane()._callRecordPathTextField->stringValue(), chosen.string());

    // A folder that is missing is made, then handed to the file manager.
    const std::filesystem::path missing = tmp / "new" / "files";
    // The path is two levels deep and absent: opening it must first create both folders.
    pane()._fileTransferPathTextField->setStringValue(missing.string());
    click(*pane()._fileTransferPathOpenButton);
    EXPECT_TRUE(std::filesystem::is_directory(missing));
    ASSERT_EQ(launched.size(), 1u);
    // The launcher must be called exactly once, with xdg-open and the new folder's path.
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", missing.string()}));
}

} // namespace
