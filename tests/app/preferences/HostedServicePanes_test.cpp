#include "app/main_window/ToolbarController.h"
#include "app/preferences/PaneTestSupport.h"
#include "app/preferences/PrefsHostedServicePanes.h"
#include "engine/OVConnectService.h"
#include "engine/PresenceService.h"
#include "platform/kit/Cell.h"
#include "widgets/QXImageButton.h"

namespace app_test {
namespace {

// The two panes the hosted service adds, driven as a user would: signed in as the demo user
// with the hosted service's feature on.
class HostedServicePanesTest : public PrefsPaneTest {
protected:
    // Starts on a bundle with the hosted service's feature on, signs in and opens the window.
    void openWithHostedService() {
        if (bundle.empty()) {
            bundle = copyBundle(tmp / "hosted-bundle");
            const auto file = bundle / "engine" / "features.plist";
            auto features = platform::Value::readPropertyListFile(file);
            ASSERT_TRUE(features);
            features->setObject("connectServiceEnabled", true);
            ASSERT_TRUE(features->writePropertyListFile(file));
        }
        startOver(bundle);
        platform::UserDefaults::standardUserDefaults().setBool("login.remember.autosignin", false);
        signInToMainView();
        screen->key(U',', platform::CommandKeyMask);
        ASSERT_TRUE(PrefsWindowController::sharedControllerExists());
    }
    std::filesystem::path bundle;
    static std::shared_ptr<OVConnectService> connect() {
        return engine().phoneService()->getConnectService();
    }
    static ToolbarController& toolbar() { return ToolbarController::sharedController(); }
    // The statuses the presence pop-up offers.
    static std::vector<std::string> offeredStatuses() {
        std::vector<std::string> titles;
        for (const auto& item : toolbar().status().menu()->itemArray())
            if (!item->isHidden() && !item->isSeparatorItem())
                titles.push_back(item->title());
        return titles;
    }
};

// What others may see of the user decides the statuses the presence pop-up offers, at once,
// and the choice is kept over a restart.
TEST_F(HostedServicePanesTest, PrivacyOptionsDecideTheOfferedStatusesAndAreKept) {
    openWithHostedService();
    auto& pane = choose<PrefsPrivacyOptionsController>("PrivacyOptions");
    EXPECT_EQ(pane.visibilityMatrix()->selectedTag(), 0);
    const auto everything = offeredStatuses();
    EXPECT_GT(everything.size(), 3u);
    const struct {
        long tag;
        std::vector<std::string> offered;
    } cases[] = {
        {2, {"Offline"}},
        {1, {"Available", "Offline"}},
        {0, everything},
        {2, {"Offline"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        clickCell(*pane.visibilityMatrix(), c.tag);
        const auto stored = leaf("privacy/presenceVisibility");
        EXPECT_EQ(stored->longSetting(), c.tag);
        EXPECT_FALSE(stored->hasPendingChanges()) << "written committed";
        EXPECT_EQ(offeredStatuses(), c.offered);
    }

    // Quit with the window open, start again: the choice is back, on the pane and in the menu.
    openWithHostedService();
    EXPECT_EQ(leaf("privacy/presenceVisibility")->longSetting(), 2);
    auto& again = choose<PrefsPrivacyOptionsController>("PrivacyOptions");
    EXPECT_EQ(again.visibilityMatrix()->selectedTag(), 2);
    EXPECT_EQ(offeredStatuses(), (std::vector<std::string>{"Offline"}));
}

// A choice that no longer shows the user's status takes the user to a status it shows: only
// Offline makes an available user offline, and a later choice that shows Offline too leaves
// the user offline.
TEST_F(HostedServicePanesTest, PrivacyOptionsTakeTheStatusToOneTheyShow) {
    openWithHostedService();
    auto& pane = choose<PrefsPrivacyOptionsController>("PrivacyOptions");
    platform::PopUpButton& popUp = toolbar().status();
    const auto ownStatus = [] {
        return engine().phoneService()->getPresenceService()->getSelfPresence()->status();
    };
    ASSERT_TRUE(popUp.isEnabled());
    ASSERT_EQ(popUp.titleOfSelectedItem(), "Available");
    using S = OVPresenceStatus;
    const struct {
        long visibility;
        const char* shown;
        S status;
    } cases[] = {
        {2, "Offline", S::statusOffline},
        {0, "Offline", S::statusOffline},
        {1, "Offline", S::statusOffline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.visibility);
        clickCell(*pane.visibilityMatrix(), c.visibility);
        EXPECT_EQ(popUp.titleOfSelectedItem(), c.shown);
        EXPECT_EQ(ownStatus(), c.status);
    }

    // Over a restart the stored choice decides the status the user signs in with, whatever
    // status the last session stored.
    const struct {
        long visibility;
        int stored;
        const char* storedTitle;
        const char* shown;
        S status;
    } restarts[] = {
        {2, 7, "Offline", "Offline", S::statusOffline},
        {2, 1, "Busy", "Offline", S::statusOffline},
        {1, 1, "Busy", "Available", S::statusAvailable},
    };
    for (const auto& r : restarts) {
        SCOPED_TRACE(std::to_string(r.visibility) + " " + r.storedTitle);
        clickCell(*choose<PrefsPrivacyOptionsController>("PrivacyOptions").visibilityMatrix(),
                  r.visibility);
        auto& defaults = platform::UserDefaults::standardUserDefaults();
        defaults.setInteger("mainPhone.presence.status", r.stored);
        defaults.setObject("mainPhone.presence.message", platform::Value(r.storedTitle));
        openWithHostedService();
        EXPECT_EQ(toolbar().status().titleOfSelectedItem(), r.shown);
        EXPECT_EQ(ownStatus(), r.status);
    }
}

// The route of calls is the hosted service's own switch, the one the toolbar's button turns:
// offered while signed in, shown on the button when chosen here, read again when the pane is
// shown after a turn there, and back to the service at the next sign-in.
// Dave's service-mode session shows Privacy Options without the hosted service, where the
// choice would narrow nothing: the pane says so and takes no choice. Casey's session brings the
// service, and the same pane takes one and says what it does.
TEST_F(HostedServicePanesTest, PrivacyOptionsSayWhenTheyApplyAndTakeNoChoiceWhenTheyDoNot) {
    const struct {
        const char* user;
        const char* password;
        bool applies;
        const char* said;
    } cases[] = {
        {"dave", "diver", false, "Applies only where your sign-in includes Corvane"},
        {"casey", "lighthouse", true, "Your status menu offers only the statuses chosen here."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        startClean();
        signInToMainView(c.user, c.password);
        screen->key(U',', platform::CommandKeyMask);
        ASSERT_TRUE(PrefsWindowController::sharedControllerExists());
        auto& pane = choose<PrefsPrivacyOptionsController>("PrivacyOptions");
        EXPECT_NE(pane.note()->stringValue().find(c.said), std::string::npos)
            << pane.note()->stringValue();
        EXPECT_FALSE(pane.note()->isHiddenOrHasHiddenAncestor());
        // The whole note shows: laid out in its width, it needs no more height than it has,
        // and it lies clear of the choice.
        const platform::Rect note = pane.note()->frame();
        const platform::Size needed =
            pane.note()->cell()->cellSizeForBounds({0, 0, note.width(), 1e6});
        EXPECT_LE(needed.width, note.width() + 0.5);
        EXPECT_LE(needed.height, note.height() + 0.5);
        EXPECT_FALSE(note.intersects(pane.visibilityMatrix()->frame()));
        EXPECT_EQ(pane.visibilityMatrix()->isEnabled(), c.applies);
        const auto before = offeredStatuses();
        clickCell(*pane.visibilityMatrix(), 2);
        if (c.applies) {
            EXPECT_EQ(pane.visibilityMatrix()->selectedTag(), 2);
            EXPECT_EQ(offeredStatuses(), std::vector<std::string>{"Offline"});
        } else {
            EXPECT_EQ(pane.visibilityMatrix()->selectedTag(), 0) << "a click takes nothing";
            EXPECT_EQ(offeredStatuses(), before);
            EXPECT_GT(before.size(), 3u);
        }
        PrefsWindowController::releaseSharedController();
    }
}

TEST_F(HostedServicePanesTest, TheCallRouteFollowsTheServiceAndTheToolbarButton) {
    openWithHostedService();
    auto& pane = choose<PrefsDiallingController>("DiallingPreferences");
    EXPECT_FALSE(pane.routeMatrix()->isEnabled()) << "not signed in to the service";
    EXPECT_NE(pane.note()->stringValue().find("Sign in"), std::string::npos);
    clickCell(*pane.routeMatrix(), PrefsDiallingController::kOverOwnAccount);
    EXPECT_FALSE(connect()->byPassConnectAccountForCall());

    connect()->setState(true, true);
    settle();
    EXPECT_TRUE(pane.routeMatrix()->isEnabled());
    EXPECT_EQ(pane.routeMatrix()->selectedTag(), PrefsDiallingController::kOverService);

    QXImageButton& button = *toolbar().button(ToolbarController::connectTag);
    clickCell(*pane.routeMatrix(), PrefsDiallingController::kOverOwnAccount);
    EXPECT_TRUE(connect()->byPassConnectAccountForCall());
    EXPECT_EQ(button.state(), platform::OnState);
    EXPECT_NE(button.toolTip().find("your own SIP account"), std::string::npos);

    // Turned back on the toolbar, the pane shows it when it is shown again.
    click(button);
    settle();
    EXPECT_FALSE(connect()->byPassConnectAccountForCall());
    choose<PrefsPrivacyOptionsController>("PrivacyOptions");
    choose<PrefsDiallingController>("DiallingPreferences");
    EXPECT_EQ(pane.routeMatrix()->selectedTag(), PrefsDiallingController::kOverService);

    // A new sign-in starts over the service.
    clickCell(*pane.routeMatrix(), PrefsDiallingController::kOverOwnAccount);
    connect()->setState(false, false);
    settle();
    EXPECT_FALSE(pane.routeMatrix()->isEnabled());
    connect()->setState(true, true);
    settle();
    EXPECT_FALSE(connect()->byPassConnectAccountForCall());
    EXPECT_EQ(pane.routeMatrix()->selectedTag(), PrefsDiallingController::kOverService);
    EXPECT_EQ(button.state(), platform::OffState);
}

} // namespace
} // namespace app_test
