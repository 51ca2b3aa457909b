#include "app/core/SignInTestSupport.h"
#include "app/main_window/ToolbarController.h"
#include "app/messaging/FakeIdleTime.h"
#include "engine/PresenceService.h"
#include "engine/SettingBlock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Application.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"

#include <limits>

using namespace app_test;

namespace {

// Signed in as the demo user, with presence allowed: tests choose statuses from the toolbar's
// pop-up and read what the engine was told to publish.
class PresenceTest : public SignInTest {
protected:
    void signInToMainView() {
        SignInTest::signInToMainView();
        ASSERT_TRUE(presence()->presenceAllowed());
    }
    void TearDown() override {
        platform::Menu::setTrackingHook({});
        platform::Alert::setPresentationHook({});
        SignInTest::TearDown();
    }
    static PrimaryModuleController& primary() {
        return PrimaryModuleController::sharedController();
    }
    static std::shared_ptr<PresenceService> presence() {
        return engine().phoneService()->getPresenceService();
    }
    static std::shared_ptr<PresenceInfoModifier> self() { return presence()->getSelfPresence(); }
    static platform::PopUpButton& popUp() { return ToolbarController::sharedController().status(); }
    static platform::MenuItem* item(long tag) { return popUp().menu()->itemWithTag(tag); }
    static std::optional<int> published() {
        const auto status = self()->publishedStatus();
        return status ? std::optional<int>(static_cast<int>(*status)) : std::nullopt;
    }
    // Chooses the item as the pop-up's action does, and lets the engine answer.
    void choose(platform::MenuItem* chosen) {
        ASSERT_NE(chosen, nullptr);
        controller().presenceChanged(chosen);
        runFor(1);
        settle();
    }
    // Alerts shown as sheets from now on, to answer with answerAlert.
    void watchAlerts() {
        platform::Alert::setPresentationHook([this](platform::Alert& alert) { alert_ = &alert; });
    }
    bool alertShown() const { return alert_ != nullptr; }
    void answerAlert(std::size_t button) {
        ASSERT_NE(alert_, nullptr);
        platform::Alert* alert = alert_;
        alert_ = nullptr;
        alert->pressButtonForTesting(button);
        runFor(1);
        settle();
    }
    static std::shared_ptr<SettingBlock> applicationSettings() {
        return engine()
            .phoneService()
            ->getPreferenceSettings()
            ->sub("preferences")
            ->sub("application");
    }

private:
    platform::Alert* alert_ = nullptr;
};

TEST_F(PresenceTest, StatusesThatSilenceCallsAskFirstAndNoLeavesThePresenceAsItWas) {
    signInToMainView();
    setFeatures({{"dnd_presence", true},
                 {"not_available_for_calls_presence", true},
                 {"dnd_state_reject_calls", true},
                 {"nafc_state_reject_calls", true}});
    ToolbarController::sharedController().updatePresenceMenuItems();
    watchAlerts();
    auto& defaults = platform::UserDefaults::standardUserDefaults();

    choose(item(1)); // busy: no question
    EXPECT_FALSE(alertShown());
    EXPECT_EQ(published(), 1);
    EXPECT_EQ(defaults.integerForKey("mainPhone.presence.status"), 1);

    struct Case {
        long tag;
        std::size_t answer; // 0 Yes, 1 No
        int publishedAfter;
    };
    for (const Case c : {Case{6, 1, 1}, Case{6, 0, 6}, Case{5, 1, 6}, Case{5, 0, 5}}) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " answer " << c.answer);
        choose(item(c.tag));
        ASSERT_TRUE(alertShown());
        answerAlert(c.answer);
        EXPECT_EQ(published(), c.publishedAfter);
        EXPECT_EQ(defaults.integerForKey("mainPhone.presence.status"), c.publishedAfter);
    }

    // Do not disturb while already in it does not ask again.
    choose(item(6));
    answerAlert(0);
    ASSERT_EQ(published(), 6);
    choose(item(6));
    EXPECT_FALSE(alertShown());
    EXPECT_EQ(published(), 6);
}

TEST_F(PresenceTest, TheCustomSheetSetsAStatusWithTheUsersOwnText) {
    signInToMainView();
    platform::TextField& text = *primary().customPresenceTextField();
    platform::PopUpButton& sheetStatus = *primary().customPresencePopupButton();
    platform::Button& ok = *primary().customPresenceOKButton();

    choose(ToolbarController::sharedController().setCustomStatusMenuItem());
    ASSERT_TRUE(primary().customPresenceSheetVisible());

    // Names of statuses the menu shows, and the idle word, cannot be custom texts.
    for (const auto& [typed, allowed] :
         std::vector<std::pair<std::string, bool>>{{"Busy", false},
                                                   {"Idle", false},
                                                   {"  Busy  ", false},
                                                   {"busy", true},
                                                   {"", true},
                                                   {"At the dentist", true}}) {
        SCOPED_TRACE(typed);
        text.setStringValue(typed);
        primary().textChanged({});
        EXPECT_EQ(ok.isEnabled(), allowed);
    }

    text.setStringValue("  At the dentist\n");
    sheetStatus.selectItemWithTag(1);
    primary().customPresenceOK(nullptr);
    runFor(1);
    settle();
    EXPECT_FALSE(primary().customPresenceSheetVisible());
    platform::MenuItem* custom = primary().customStatusMenuItem();
    ASSERT_NE(custom, nullptr);
    EXPECT_FALSE(custom->isHidden());
    EXPECT_EQ(custom->title(), "At the dentist");
    EXPECT_EQ(custom->tag(), 1);
    EXPECT_EQ(popUp().menu()->itemArray().back().get(), custom) << "the custom item stands last";
    EXPECT_EQ(published(), 1);
    EXPECT_EQ(self()->publishedMessage(), "At the dentist");
    ASSERT_EQ(presence()->getCustomPresences().size(), 1u);
    EXPECT_EQ(presence()->getCustomPresences().front()->message(), "At the dentist");
    EXPECT_EQ(
        platform::UserDefaults::standardUserDefaults().stringForKey("mainPhone.presence.message"),
        "At the dentist");

    // OK with no text clears the custom status and applies the status chosen on the sheet.
    choose(ToolbarController::sharedController().setCustomStatusMenuItem());
    EXPECT_EQ(text.stringValue(), "At the dentist") << "the sheet opens on the shown custom text";
    text.setStringValue("");
    sheetStatus.selectItemWithTag(2);
    primary().customPresenceOK(nullptr);
    runFor(1);
    settle();
    EXPECT_TRUE(custom->isHidden());
    EXPECT_TRUE(presence()->getCustomPresences().empty());
    EXPECT_EQ(published(), 2);

    // Cancel changes nothing.
    choose(ToolbarController::sharedController().setCustomStatusMenuItem());
    text.setStringValue("Gone fishing");
    primary().customPresenceCancel(nullptr);
    runFor(1);
    settle();
    EXPECT_EQ(published(), 2);
    EXPECT_TRUE(presence()->getCustomPresences().empty());
}

TEST_F(PresenceTest, TheCustomSheetTypedIntoAndAnsweredWithOKSetsTheStatus) {
    signInToMainView();
    choose(ToolbarController::sharedController().setCustomStatusMenuItem());
    ASSERT_TRUE(primary().customPresenceSheetVisible());
    EXPECT_EQ(primary().customPresenceSheet()->title(), "Set custom status");
    // The user types the text, picks Away on the sheet and clicks OK.
    platform::TextField& text = *primary().customPresenceTextField();
    click(text);
    screen->typeText("Back at three");
    settle();
    EXPECT_TRUE(primary().customPresenceOKButton()->isEnabled());
    // The sheet's pop-up offers every status, and the one clicked is taken.
    platform::PopUpButton& sheetStatus = *primary().customPresencePopupButton();
    std::vector<std::string> offered;
    platform::Menu::setTrackingHook([&](platform::Menu& menu) {
        for (const auto& entry : menu.itemArray())
            if (entry->isEnabled() && !entry->isHidden())
                offered.push_back(entry->title());
        menu.finishTrackingWithItem(menu.itemWithTitle("Away"));
    });
    click(sheetStatus);
    settle();
    platform::Menu::setTrackingHook({});
    EXPECT_EQ(offered, (std::vector<std::string>{"Available", "Busy", "Away", "On the phone",
                                                 "Do not disturb"}));
    EXPECT_EQ(sheetStatus.selectedItem()->tag(), static_cast<long>(OVPresenceStatus::statusAway));
    click(*primary().customPresenceOKButton());
    runFor(1);
    settle();
    EXPECT_FALSE(primary().customPresenceSheetVisible());
    EXPECT_EQ(published(), static_cast<int>(OVPresenceStatus::statusAway));
    EXPECT_EQ(self()->publishedMessage(), "Back at three");
    ASSERT_NE(primary().customStatusMenuItem(), nullptr);
    EXPECT_EQ(primary().customStatusMenuItem()->title(), "Back at three");
    EXPECT_EQ(popUp().titleOfSelectedItem(), "Back at three");
}

// The pop-up widens to the status it shows, picture and title whole, up to the speaker
// controls: a custom text is never cut while the line has room for it.
TEST_F(PresenceTest, ThePopUpShowsTheChosenStatusWholeUpToTheSpeakerControls) {
    signInToMainView();
    ToolbarController& toolbar = ToolbarController::sharedController();
    const auto fitsWhole = [&] {
        const platform::MenuItem* shown = popUp().selectedItem();
        EXPECT_NE(shown, nullptr);
        if (!shown)
            return false;
        platform::TextAttributes attributes;
        attributes.font = popUp().font();
        // Bezel insets, the picture and its gap, the title and the arrow.
        double needed = 12 + platform::sizeWithAttributes(shown->title(), attributes).width + 18;
        // The picture is drawn no taller than the bezel's inside, and so narrower.
        if (const auto picture = shown->image()) {
            const platform::Size size = picture->size();
            const double inside = popUp().frame().height() - 4;
            needed += (size.height > inside ? size.width * inside / size.height : size.width) + 4;
        }
        return popUp().frame().width() >= needed;
    };
    EXPECT_TRUE(fitsWhole()) << popUp().titleOfSelectedItem() << " in " << popUp().frame().width();

    const double room = toolbar.speakerMute()->frame().minX() - 20 - popUp().frame().minX();
    for (const auto& [typed, whole] : std::vector<std::pair<std::string, bool>>{
             {"In a meeting", true},
             {"Back soon", true},
             {"In a meeting with the whole design team until half past four", false}}) {
        SCOPED_TRACE(typed);
        choose(toolbar.setCustomStatusMenuItem());
        ASSERT_TRUE(primary().customPresenceSheetVisible());
        primary().customPresenceTextField()->setStringValue(typed);
        primary().customPresenceOK(nullptr);
        runFor(1);
        settle();
        ASSERT_EQ(popUp().titleOfSelectedItem(), typed);
        const double width = popUp().frame().width();
        EXPECT_EQ(fitsWhole(), whole) << width;
        if (whole)
            EXPECT_LE(width, room + 0.001);
        else
            EXPECT_NEAR(width, room, 0.001) << "cut only where the line ends";
    }
}

TEST_F(PresenceTest, IdlenessMakesAnAvailableUserIdleUntilInputComesBack) {
    auto source = std::make_shared<FakeIdleTime>();
    struct Case {
        long chosenTag;
        int publishedWhileIdle;
        bool awayReadsIdle;
    };
    signInToMainView();
    primary().setIdleTimeSource(source);
    applicationSettings()->sub("enableIdleTimer")->setBoolSetting(true, true);
    applicationSettings()->sub("setIdleTimer")->setLongSetting(0, true);
    for (const Case c : {Case{0, 3, true}, Case{1, 1, false}}) {
        SCOPED_TRACE(c.chosenTag);
        source->units = 0;
        choose(item(c.chosenTag));
        primary().refreshIdleInterval();
        EXPECT_EQ(applicationSettings()->sub("setIdleTimer")->longSetting(), 10)
            << "no interval means ten minutes";
        ASSERT_TRUE(primary().idleTimer());
        const std::string chosenMessage = self()->publishedMessage();

        source->units = 599;
        runFor(598);
        EXPECT_EQ(published(), static_cast<int>(c.chosenTag)) << "not idle before ten minutes";
        source->units = 601;
        runFor(3);
        settle();
        EXPECT_EQ(published(), c.publishedWhileIdle);
        platform::MenuItem* away = ToolbarController::sharedController().idleAwayMenuItem();
        ASSERT_NE(away, nullptr);
        EXPECT_EQ(away->title(), c.awayReadsIdle ? "Idle" : "Away");
        if (c.awayReadsIdle)
            EXPECT_EQ(self()->publishedMessage(), "Idle");

        source->units = 0;
        runFor(2);
        settle();
        EXPECT_EQ(published(), static_cast<int>(c.chosenTag)) << "the saved status comes back";
        EXPECT_EQ(self()->publishedMessage(), chosenMessage);
        EXPECT_EQ(away->title(), "Away");
        EXPECT_EQ(platform::UserDefaults::standardUserDefaults().integerForKey(
                      "mainPhone.presence.status"),
                  c.chosenTag)
            << "idling leaves the remembered choice alone";
    }
}

// The idle minutes of a settings file edited by hand or damaged are read within what
// Preferences takes (1 to 999, none meaning ten): a negative number does not make an active
// user idle at once, and a huge one still lets idleness come, after 999 minutes. (The user's
// idleness is followed through the ten minutes; the 999 are sixteen hours of the demo's
// people coming and going, so that case is read from the idle watch's interval.)
TEST_F(PresenceTest, IdleMinutesOutOfRangeInTheSettingsFileAreReadWithinTheirBounds) {
    const struct {
        std::int64_t stored;
        long minutes;
        bool followed;
    } cases[] = {{-1, 10, true}, {std::numeric_limits<std::int64_t>::max(), 999, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        startClean();
        writeSettingsFile({{"preferences/application/enableIdleTimer", platform::Value(true)},
                           {"preferences/application/setIdleTimer", platform::Value(c.stored)}});
        auto source = std::make_shared<FakeIdleTime>();
        signInToMainView();
        primary().setIdleTimeSource(source);
        choose(item(0));
        primary().refreshIdleInterval();
        ASSERT_NE(primary().idleTimer(), nullptr);
        EXPECT_EQ(primary().idleTimer()->timeInterval(), c.minutes * 60.0);
        if (!c.followed)
            continue;
        source->units = c.minutes * 60 - 2;
        runFor(c.minutes * 60 - 3);
        settle();
        EXPECT_EQ(published(), 0) << "not idle before its time";
        source->units = c.minutes * 60 + 2;
        runFor(4);
        settle();
        EXPECT_EQ(published(), 3) << "idle once its time came";
    }
}

// The status the user chose last comes back at the next sign-in, after signing out and after
// quitting, with every status shown: the new session resets the user's presence as it begins,
// and the stored one is set after that.
TEST_F(PresenceTest, TheStatusChosenLastComesBackAtTheNextSignIn) {
    signInToMainView();
    engine().phoneService()->getPreferenceSettings()->sub("preferences")->sub("privacy")->sub(
        "presenceVisibility")->setLongSetting(0, true);
    long pick = 0;
    platform::Menu::setTrackingHook([&pick](platform::Menu& menu) {
        menu.finishTrackingWithItem(menu.itemWithTag(pick));
    });
    const auto signInAgain = [this] {
        signIn("alice", "wonderland");
        letTheEngineAnswer();
        runFor(1);
        settle();
        ASSERT_EQ(view(), "mainView");
    };
    struct Case {
        long status;
        bool quit; // else signed out
    };
    for (const Case c : {Case{7, false}, Case{1, false}, Case{2, true}, Case{7, true},
                         Case{4, false}, Case{0, true}}) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << (c.quit ? " quit" : " out"));
        // Chosen from the toolbar's pop-up with a click.
        pick = c.status;
        click(popUp());
        runFor(1);
        settle();
        ASSERT_EQ(published(), c.status);
        if (c.quit) {
            platform::UserDefaults::standardUserDefaults().synchronize();
            startOver();
            platform::UserDefaults::standardUserDefaults().setBool("login.remember.autosignin",
                                                                   false);
            launch();
        } else {
            controller().logout(nullptr);
            ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return view() == "login"; }, 30));
        }
        ASSERT_NO_FATAL_FAILURE(signInAgain());
        EXPECT_EQ(published(), c.status);
        EXPECT_EQ(static_cast<long>(self()->status()), c.status);
        ASSERT_NE(popUp().selectedItem(), nullptr);
        EXPECT_EQ(popUp().selectedItem()->tag(), c.status);
    }
}

// A custom status comes back after quitting, start after start: the session that has not shown
// its custom item yet shows the text kept, and never puts Available in its place.
TEST_F(PresenceTest, ACustomStatusComesBackAfterQuittingStartAfterStart) {
    signInToMainView();
    choose(ToolbarController::sharedController().setCustomStatusMenuItem());
    ASSERT_TRUE(primary().customPresenceSheetVisible());
    click(*primary().customPresenceTextField());
    screen->typeText("In a meeting");
    settle();
    click(*primary().customPresenceOKButton());
    runFor(1);
    settle();
    ASSERT_EQ(popUp().titleOfSelectedItem(), "In a meeting");
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        platform::UserDefaults::standardUserDefaults().synchronize();
        startOver();
        platform::UserDefaults::standardUserDefaults().setBool("login.remember.autosignin", false);
        ASSERT_NO_FATAL_FAILURE(SignInTest::signInToMainView());
        EXPECT_EQ(popUp().titleOfSelectedItem(), "In a meeting");
        EXPECT_EQ(self()->publishedMessage(), "In a meeting");
        EXPECT_EQ(platform::UserDefaults::standardUserDefaults().stringForKey(
                      "mainPhone.presence.message"),
                  std::optional<std::string>("In a meeting"));
    }
}

TEST_F(PresenceTest, AnEmptyReportedMessageRepublishesAvailable) {
    signInToMainView();
    choose(item(1));
    ASSERT_EQ(published(), 1);
    self()->setStatus(2);
    self()->setMessage("");
    primary().selfPresenceChanged(self());
    runFor(1);
    settle();
    EXPECT_EQ(published(), 0);
    EXPECT_EQ(popUp().titleOfSelectedItem(), item(0)->title());
}

} // namespace
