#include "app/calls/CallModuleController.h"
#include "app/calls/ConversationViewController.h"
#include "app/history/HistoryListController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/preferences/PaneTestSupport.h"
#include "app/preferences/PrefsAlertsSoundsController.h"
#include "app/preferences/PrefsApplicationController.h"
#include "app/preferences/PrefsDirectoryController.h"
#include "app/preferences/PrefsPrivacyController.h"
#include "app/preferences/PrefsQuickTransferController.h"
#include "app/preferences/QuickTransferEditController.h"
#include "app/preferences/QuickTransferList.h"
#include "engine/OVPrivacyService.h"
#include "engine/Scenario.h"
#include "engine/SettingLists.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/SoundFile.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/TabView.h"
#include "platform/kit/TableColumn.h"
#include "support/Notifications.h"
#include "widgets/QXImageButton.h"

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

namespace app_test {
namespace {

namespace fs = std::filesystem;

// While it lives, no file of the process can grow (the kernel's file-size limit at 0), as on a
// disk that is full: writes that need room fail with "File too large".
class FullDisk {
public:
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = old_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

class UserPanesTest : public PrefsPaneTest {
protected:
    // A click on the cell of `column` at `row`, as the user's mouse does.
    void clickCell(platform::TableView& table, const char* column, long row) {
        const platform::Rect cell = table.frameOfCellAtColumn(table.columnWithIdentifier(column), row);
        screen->click(*table.window(), table.convertPointToView(cell.center(), nullptr));
        settle();
    }
    using PrefsPaneTest::clickCell;
    static bool committed(const char* groupKey, const platform::Value& value) {
        auto block = leaf(groupKey);
        return !block->hasPendingChanges() && block->committedValue() == value;
    }
    fs::path writeSound(const std::string& name, float level) {
        platform::SoundData sound{48000, 1, {}};
        for (int i = 0; i < 2400; ++i)
            sound.samples.push_back(level * std::sin(float(i) * 0.07f));
        const fs::path file = tmp / "chosen" / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << platform::encodeWave16(sound);
        return file;
    }
    // The History tab's rows as shown (the name column), newest first.
    static std::vector<std::string> historyRows() {
        FunctionModuleController::sharedController().displayTab("history", true);
        settle();
        std::vector<std::string> out;
        auto* history = HistoryListController::sharedHistoryListController();
        EXPECT_NE(history, nullptr);
        if (!history)
            return out;
        auto& table = *history->callHistoryTable();
        const long name = table.columnWithIdentifier("name");
        for (long row = 0; row < table.numberOfRows(); ++row)
            out.push_back(table.preparedCellAtColumn(name, row)->stringValue());
        return out;
    }
    // The newest row of the History tab; "" when there is none.
    static std::string latestHistoryRow() {
        const auto rows = historyRows();
        return rows.empty() ? std::string() : rows.front();
    }
    static fs::path soundsFolder() {
        return TonePlayer::userSoundsFolder(engine().phoneService()->getUserSettingFolder());
    }
};

TEST_F(UserPanesTest, EveryControlOfTheApplicationPaneIsCommittedAndKept) {
    open();
    auto& pane = choose<PrefsApplicationController>("Application");
    EXPECT_EQ(pane.enterActionMatrix()->selectedTag(), 1) << "Return sends, as shipped";
    EXPECT_FALSE(pane.idleTimerText()->isEnabled());
    EXPECT_FALSE(pane.messagingBox()->isHidden());
    EXPECT_FALSE(pane.defaultSoftphone()->isHidden());
    EXPECT_EQ(pane.doubleClickAction()->numberOfItems(), 2) << "CALL and IM in the demo";
    checkRowsSurviveARestart({
        {"idle on", [&] { click(*pane.enableIdle()); }, "application/enableIdleTimer", platform::Value(true)},
        {"idle minutes above the most", [&] { typeAndReturn(*pane.idleTimerText(), "5000"); },
         "application/setIdleTimer", platform::Value(999)},
        {"Return starts a new line", [&] { clickCell(*pane.enterActionMatrix(), 0); }, "application/enterAction",
         platform::Value(false)},
        {"pause music", [&] { click(*pane.pauseBackgroundMusic()); }, "application/pauseBackgroundMusic",
         platform::Value(true)},
        {"time stamps", [&] { click(*pane.showTimeStamp()); }, "application/imShowTimestamps",
         platform::Value(true)},
        {"double-click does nothing", [&] { click(*pane.enableDoubleClickAction()); },
         "application/doubleClickAction", platform::Value(4)},
        {"double-click on again takes the pop-up's item", [&] { click(*pane.enableDoubleClickAction()); },
         "application/doubleClickAction", platform::Value(0)},
        {"double-click chats", [&] { chooseItem(*pane.doubleClickAction(), "IM"); },
         "application/doubleClickAction", platform::Value(1)},
    });
    auto& again = choose<PrefsApplicationController>("Application");
    EXPECT_EQ(again.idleTimerText()->stringValue(), "999");
    EXPECT_TRUE(again.idleTimerText()->isEnabled());
    EXPECT_EQ(again.enterActionMatrix()->selectedTag(), 0);
    EXPECT_EQ(again.doubleClickAction()->titleOfSelectedItem(), "IM");
}

TEST_F(UserPanesTest, TheIdleFieldAndTheDoubleClickChoices) {
    for (auto [typed, minutes] : {std::pair{"", 10L}, std::pair{"0", 10L}, std::pair{"-3", 10L},
                                  std::pair{"5000", 999L}, std::pair{"999", 999L}, std::pair{"42", 42L},
                                  std::pair{"abc", 10L}, std::pair{"7 min", 7L}})
        EXPECT_EQ(PrefsApplicationController::normalisedIdleTime(typed), minutes) << typed;
    open();
    // The window opens on this pane: away and back, so that it is shown again.
    choose<PrefsPrivacyController>("Privacy");
    setFeatures({{"instantMessagingEnabled", false}, {"textMessagingEnabled", true}, {"sendEmailEnabled", true}});
    leaf("application/doubleClickAction")->setLongSetting(1, true); // chat, switched off since
    auto& pane = choose<PrefsApplicationController>("Application");
    std::vector<std::pair<std::string, long>> items;
    for (const auto& item : pane.doubleClickAction()->itemArray())
        items.emplace_back(item->title(), item->tag());
    EXPECT_EQ(items, (std::vector<std::pair<std::string, long>>{{"Call", 0}, {"SMS", 2}, {"Email", 3}}));
    EXPECT_EQ(pane.enableDoubleClickAction()->state(), platform::OnState);
    EXPECT_EQ(pane.doubleClickAction()->selectedItem(), nullptr) << "no item stands for chat now";
    // Forgetting the sign-in clears every remembered value and the button stays off.
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setBool("login.remember.password", true);
    defaults.setString("login.last_value.username", "alice");
    pane.enableLogin()->performClick(nullptr);
    EXPECT_FALSE(defaults.boolForKey("login.remember.password"));
    EXPECT_EQ(defaults.stringForKey("login.last_value.username"), std::optional<std::string>(""));
    EXPECT_FALSE(pane.enableLogin()->isEnabled());
}

TEST_F(UserPanesTest, ThePrivacyPaneBlocksForBothProtocolsAndFollowsBlocksMadeElsewhere) {
    open();
    auto& pane = choose<PrefsPrivacyController>("Privacy");
    auto privacy = engine().phoneService()->getPrivacyService();
    EXPECT_FALSE(pane.blockAddressButton()->isEnabled());
    typeInto(*pane.blockAddressTextField(), "  carol@sip.lumiq.example ");
    settle();
    EXPECT_TRUE(pane.blockAddressButton()->isEnabled());
    click(*pane.blockAddressButton());
    settle();
    EXPECT_TRUE(privacy->isBlocked("carol@sip.lumiq.example"));
    EXPECT_EQ(pane.blockedAddresses(), std::vector<std::string>{"carol@sip.lumiq.example"});
    EXPECT_EQ(pane.blockAddressTextField()->stringValue(), "");
    // A blank entry only refreshes.
    typeInto(*pane.blockDomainTextField(), "   ");
    click(*pane.blockDomainButton());
    EXPECT_TRUE(pane.blockedDomains().empty());
    typeInto(*pane.blockDomainTextField(), "Spam.example");
    click(*pane.blockDomainButton());
    settle();
    EXPECT_EQ(pane.blockedDomains(), std::vector<std::string>{"spam.example"});
    EXPECT_TRUE(privacy->isBlocked("sip:anyone@spam.example"));
    // A block made elsewhere shows at once.
    privacy->blockAddresses({"dave@sip.lumiq.example"}, OVAccount::SIPprotocol);
    platform::NotificationCenter::defaultCenter().postNotificationName(PrivacyChangedNotification);
    EXPECT_EQ(pane.blockedAddresses(),
              (std::vector<std::string>{"carol@sip.lumiq.example", "dave@sip.lumiq.example"}));
    EXPECT_EQ(pane.blockedAddressTable()->numberOfRows(), 2);
    clickCell(*pane.blockNonContactsMatrix(), 1);
    EXPECT_TRUE(committed("privacy/blockNonContacts", platform::Value(true)));

    startOver();
    open();
    auto& again = choose<PrefsPrivacyController>("Privacy");
    EXPECT_EQ(again.blockNonContactsMatrix()->selectedTag(), 1);
    EXPECT_EQ(again.blockedAddresses().size(), 2u) << "the blocks are kept";
    EXPECT_EQ(again.blockedDomains(), std::vector<std::string>{"spam.example"});
    // Both rows at once, for both protocols.
    again.blockedAddressTable()->selectRowIndexes({0, 1}, false);
    settle();
    EXPECT_TRUE(again.unblockAddressButton()->isEnabled());
    click(*again.unblockAddressButton());
    settle();
    EXPECT_TRUE(again.blockedAddresses().empty());
    EXPECT_FALSE(engine().phoneService()->getPrivacyService()->isBlocked("carol@sip.lumiq.example"));
}

// The window opens again on the pane it was left on, after a restart too.
TEST_F(UserPanesTest, TheWindowOpensOnThePaneItWasLeftOn) {
    open();
    choose<PrefsPrivacyController>("Privacy");
    preferences().window()->performClose(nullptr);
    settle();
    ASSERT_FALSE(preferences().window()->isVisible());
    screen->key(U',', platform::CommandKeyMask);
    settle();
    EXPECT_EQ(preferences().currentIdentifier(), std::optional<std::string>("Privacy"));
    choose<PrefsAlertsSoundsController>("Alerts");
    preferences().window()->performClose(nullptr);
    settle();
    platform::UserDefaults::standardUserDefaults().synchronize(); // as at quit

    startOver();
    open();
    settle();
    EXPECT_EQ(preferences().currentIdentifier(), std::optional<std::string>("Alerts"));
}

// Return in a block field blocks as the button does, and a blocked party no longer rings:
// no panel, no ring, only the history's record.
TEST_F(UserPanesTest, ReturnBlocksAndABlockedCallerDoesNotRing) {
    open();
    auto& pane = choose<PrefsPrivacyController>("Privacy");
    typeAndReturn(*pane.blockAddressTextField(), "erin@sip.lumiq.example");
    typeAndReturn(*pane.blockDomainTextField(), "spam.example");
    EXPECT_EQ(pane.blockedAddresses(), std::vector<std::string>{"erin@sip.lumiq.example"});
    EXPECT_EQ(pane.blockedDomains(), std::vector<std::string>{"spam.example"});
    EXPECT_EQ(pane.blockAddressTextField()->stringValue(), "");

    auto tones = engine().phoneService()->getTonePlayer();
    for (const char* caller : {"sip:erin@sip.lumiq.example", "sip:sales@spam.example"}) {
        SCOPED_TRACE(caller);
        tones->clearPlayedTones();
        Scenario().incomingCall(caller, "Caller");
        settle();
        EXPECT_TRUE(engine().phoneService()->getConversationService()->getAllConversations().empty());
        EXPECT_TRUE(CallModuleController::sharedController().panels().empty());
        EXPECT_TRUE(tones->playedTones().empty()) << "no ring";
    }
    // Once non-contacts are blocked, anyone not in the contacts is turned away too.
    clickCell(*pane.blockNonContactsMatrix(), 1);
    Scenario().incomingCall("sip:stranger@sip.lumiq.example", "Stranger");
    settle();
    EXPECT_TRUE(CallModuleController::sharedController().panels().empty());
    clickCell(*pane.blockNonContactsMatrix(), 0);
    Scenario().incomingCall("sip:stranger@sip.lumiq.example", "Stranger");
    settle();
    EXPECT_EQ(CallModuleController::sharedController().panels().size(), 1u);
    engine().phoneService()->getConversationService()->endAll();
    settle();
}

// What is typed into Blocked addresses is the party a call to it would reach: a name, a number
// or an extension alone is completed as the call entry completes it, and that caller is turned
// away unheard (no panel, no toast) and kept in the history marked blocked. What names no one
// is refused with the reason, and stays in the field to be mended.
TEST_F(UserPanesTest, ATypedEntryIsBlockedAsTheCallEntryCompletesIt) {
    open();
    auto& pane = choose<PrefsPrivacyController>("Privacy");
    const struct {
        const char* typed;
        const char* listed; // "" when refused
        const char* caller;
    } cases[] = {
        {"callme", "callme@sip.lumiq.example", "sip:callme@sip.lumiq.example"},
        {"1234", "1234@sip.lumiq.example", "sip:1234@sip.lumiq.example"},
        {"+1 (555) 010-0142", "+15550100142@sip.lumiq.example", "sip:+15550100142@sip.lumiq.example"},
        {"tel:555-0143", "5550143@sip.lumiq.example", "sip:5550143@sip.lumiq.example"},
        {"sip:4321@sip.lumiq.example", "4321@sip.lumiq.example", "sip:4321@sip.lumiq.example"},
        {"4322@sip.lumiq.example", "4322@sip.lumiq.example", "sip:4322@sip.lumiq.example"},
        {"7777@elsewhere.example", "7777@elsewhere.example", "sip:7777@elsewhere.example"},
        {"sip:Erin@SIP.lumiq.example", "erin@sip.lumiq.example", "sip:erin@sip.lumiq.example"},
        {"zoe@elsewhere.example", "zoe@elsewhere.example", "sip:zoe@elsewhere.example"},
        {"John Smith", "", nullptr},
        {"bob%zz", "", nullptr},
    };
    const auto textsOf = [](platform::View& view) {
        std::vector<std::string> texts;
        std::function<void(platform::View&)> walk = [&](platform::View& v) {
            if (auto* field = dynamic_cast<platform::TextField*>(&v))
                texts.push_back(field->stringValue());
            for (const auto& sub : v.subviews())
                walk(*sub);
        };
        walk(view);
        return texts;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto before = pane.blockedAddresses();
        typeAndReturn(*pane.blockAddressTextField(), c.typed);
        platform::Window* hint = preferences().window()->attachedSheet();
        if (!*c.listed) {
            ASSERT_NE(hint, nullptr) << "a text that names no one is refused, and told";
            bool why = false;
            for (const auto& text : textsOf(*hint->contentView()))
                why = why || text.find("cannot be blocked") != std::string::npos;
            EXPECT_TRUE(why);
            platform::WindowServer::shared().endSheet(*hint, 1000);
            settle();
            EXPECT_EQ(pane.blockedAddresses(), before);
            EXPECT_EQ(pane.blockAddressTextField()->stringValue(), c.typed);
            continue;
        }
        EXPECT_EQ(hint, nullptr);
        const auto listed = pane.blockedAddresses();
        EXPECT_NE(std::find(listed.begin(), listed.end(), c.listed), listed.end());
        const auto calls = historyRows().size();
        Scenario().incomingCall(c.caller, "Caller");
        settle();
        EXPECT_TRUE(CallModuleController::sharedController().panels().empty()) << "no ring";
        EXPECT_TRUE(controller().toastWindowControllers().empty()) << "no toast";
        EXPECT_EQ(historyRows().size(), calls + 1);
        // A contact's call is named by the contact (Erin Evans).
        const std::string row = latestHistoryRow();
        EXPECT_TRUE(row == "Caller (Blocked)" || row == "Erin Evans (Blocked)") << row;
    }

    // The same number at another domain is another party: it rings, with its toast and panel,
    // and the history does not call it blocked.
    Scenario().incomingCall("sip:1234@elsewhere.example", "Caller elsewhere");
    settle();
    EXPECT_EQ(CallModuleController::sharedController().panels().size(), 1u);
    EXPECT_EQ(controller().toastWindowControllers().size(), 1u);
    engine().phoneService()->getConversationService()->endAll();
    settle();
    EXPECT_EQ(latestHistoryRow(), "Caller elsewhere");
}

// An entry kept without its domain, as older versions kept a typed number and as blocking a
// contact keeps its phone numbers, blocks that number calling from the account's domain; the
// kept entry is not rewritten, and unblocking the caller's address in the history frees it.
TEST_F(UserPanesTest, AnEntryKeptWithoutItsDomainStillBlocksAndUnblocks) {
    open();
    auto privacy = engine().phoneService()->getPrivacyService();
    privacy->blockAddresses({"2345", "555-0144", "dana"}, OVAccount::SIPprotocol);
    auto& pane = choose<PrefsPrivacyController>("Privacy");
    EXPECT_EQ(pane.blockedAddresses(), (std::vector<std::string>{"2345", "555-0144", "dana"}));
    for (const char* caller : {"sip:2345@sip.lumiq.example", "tel:2345", "sip:5550144@sip.lumiq.example",
                               "sip:dana@sip.lumiq.example"}) {
        SCOPED_TRACE(caller);
        Scenario().incomingCall(caller, "Old entry");
        settle();
        EXPECT_TRUE(CallModuleController::sharedController().panels().empty()) << "no ring";
        EXPECT_EQ(latestHistoryRow(), "Old entry (Blocked)");
    }
    Scenario().incomingCall("sip:2345@elsewhere.example", "Elsewhere");
    settle();
    EXPECT_EQ(CallModuleController::sharedController().panels().size(), 1u);
    engine().phoneService()->getConversationService()->endAll();
    settle();

    // Unblock this Number on the caller's row in the history: its whole address unblocks the
    // entry kept bare.
    Scenario().incomingCall("sip:2345@sip.lumiq.example", "To unblock");
    settle();
    ASSERT_EQ(latestHistoryRow(), "To unblock (Blocked)");
    auto& table = *HistoryListController::sharedHistoryListController()->callHistoryTable();
    const platform::Point row = table.convertPointToView(table.rectOfRow(0).center(), nullptr);
    bool offered = false;
    platform::Menu::setTrackingHook([&](platform::Menu& menu) {
        const long index = menu.indexOfItemWithTitle("Unblock this Number");
        offered = index >= 0;
        if (offered)
            menu.finishTrackingWithItem(menu.itemAtIndex(index));
        else
            menu.cancelTracking();
    });
    screen->rightClick(*table.window(), row);
    platform::Menu::setTrackingHook({});
    settle();
    ASSERT_TRUE(offered);
    EXPECT_EQ(pane.blockedAddresses(), (std::vector<std::string>{"555-0144", "dana"}));
    Scenario().incomingCall("sip:2345@sip.lumiq.example", "Free again");
    settle();
    EXPECT_EQ(CallModuleController::sharedController().panels().size(), 1u);
    engine().phoneService()->getConversationService()->endAll();
    settle();
}

// A write the settings store refuses (here every file is kept from growing, as on a full
// disk) is told with the store's reason, and the pane shows what is really saved.
TEST_F(UserPanesTest, ASaveTheStoreRefusesIsToldAndNotShownAsSaved) {
    open();
    auto& pane = choose<PrefsPrivacyController>("Privacy");
    ASSERT_EQ(pane.blockNonContactsMatrix()->selectedTag(), 0);
    {
        FullDisk full;
        clickCell(*pane.blockNonContactsMatrix(), 1);
        settle();
    }
    auto* alert = preferences().refusedSaveAlert();
    ASSERT_NE(alert, nullptr) << "the refusal is told";
    EXPECT_EQ(alert->messageText(), "Your change could not be saved.");
    EXPECT_FALSE(alert->informativeText().empty()) << "the store's reason";
    EXPECT_EQ(preferences().window()->attachedSheet(), alert->window());
    auto stored = leaf("privacy/blockNonContacts");
    EXPECT_FALSE(stored->hasPendingChanges()) << "nothing waits to be lost at the next start";
    EXPECT_FALSE(stored->boolSetting());
    auto& shown = choose<PrefsPrivacyController>("Privacy");
    EXPECT_EQ(shown.blockNonContactsMatrix()->selectedTag(), 0) << "the pane shows what is saved";

    // Another refusal while the sheet is up (a writer elsewhere) adds no sheet; the store saves
    // again afterwards.
    {
        FullDisk full;
        EXPECT_FALSE(leaf("application/enableIdleTimer")->setBoolSetting(true, true));
        settle();
    }
    EXPECT_FALSE(leaf("application/enableIdleTimer")->hasPendingChanges());
    EXPECT_EQ(preferences().refusedSaveAlert(), alert);
    alert->pressButtonForTesting(0);
    settle();
    EXPECT_EQ(preferences().window()->attachedSheet(), nullptr);
    clickCell(*pane.blockNonContactsMatrix(), 1);
    EXPECT_TRUE(committed("privacy/blockNonContacts", platform::Value(true)));
    EXPECT_EQ(preferences().refusedSaveAlert(), nullptr);
}

TEST_F(UserPanesTest, WhiteListedDomainsTakeTheirGroupAndGoWithoutPresence) {
    open();
    auto& pane = choose<PrefsPrivacyController>("Privacy");
    ASSERT_GE(pane.tab()->indexOfTabViewItemWithIdentifier("2"), 0);
    pane.tab()->selectTabViewItemWithIdentifier("2");
    ASSERT_GT(pane.groupPopup()->numberOfItems(), 0);
    const std::string group = pane.groupPopup()->titleOfSelectedItem();
    typeInto(*pane.whitelistDomainTextField(), " partner.example ");
    settle();
    click(*pane.addDomainToWhitelistButton());
    settle();
    EXPECT_EQ(pane.whitelistDomains(), std::vector<std::string>{"partner.example"});
    auto* groupColumn = pane.whitelistDomainTable()->tableColumnWithIdentifier("group");
    EXPECT_EQ(pane.tableViewObjectValueForTableColumn(*pane.whitelistDomainTable(), groupColumn, 0).stringValue(),
              group);
    clickRow(*pane.whitelistDomainTable(), 0);
    click(*pane.removeDomainFromWhitelistButton());
    settle();
    EXPECT_TRUE(pane.whitelistDomains().empty());

    choose<PrefsApplicationController>("Application");
    setFeatures({{"presenceEnabled", false}});
    auto& without = choose<PrefsPrivacyController>("Privacy");
    EXPECT_LT(without.tab()->indexOfTabViewItemWithIdentifier("2"), 0);
}

TEST_F(UserPanesTest, EveryAlertAndSoundSwitchIsCommittedAndKept) {
    open();
    auto& pane = choose<PrefsAlertsSoundsController>("Alerts");
    EXPECT_EQ(preferences().window()->title(), "Preferences - Alerts");
    ASSERT_EQ(pane.alerts().size(), 4u);
    std::vector<std::string> sounds;
    for (const auto& row : pane.sounds())
        sounds.push_back(row.name);
    EXPECT_EQ(sounds, (std::vector<std::string>{"For an incoming call", "For call waiting", "For auto answer",
                                                "For hangup", "For an incoming Message",
                                                "When a contact comes online", "When a contact goes offline"}));
    checkRowsSurviveARestart({
        {"alerts off", [&] { click(*pane.enableAlertButton()); }, "alerts/enableAlerts", platform::Value(false)},
        {"alerts on", [&] { click(*pane.enableAlertButton()); }, "alerts/enableAlerts", platform::Value(true)},
        {"no alert when online", [&] { clickCell(*pane.alertsTable(), "enabled", 2); },
         "alerts/enableOnlineAlert", platform::Value(false)},
        {"no hangup sound", [&] { clickCell(*pane.soundsTable(), "enabled", 3); },
         "alerts/disableHangupSound", platform::Value(true)},
        {"sounds off", [&] { click(*pane.enableSoundButton()); }, "alerts/enableSounds", platform::Value(false)},
    });
    auto& again = choose<PrefsAlertsSoundsController>("Alerts");
    EXPECT_FALSE(again.alerts()[2].enabled);
    EXPECT_FALSE(again.sounds()[3].enabled);
    EXPECT_FALSE(again.soundsTable()->isEnabled()) << "the table follows its box";
    EXPECT_TRUE(again.alertsTable()->isEnabled());
}

TEST_F(UserPanesTest, WithoutAlertsOrPresenceThePaneShowsFewerRows) {
    open();
    setFeatures({{"toastsEnabled", false}, {"presenceEnabled", false}, {"auto_answer_enabled", false}});
    // The window takes its pane labels when it opens.
    PrefsWindowController::releaseSharedController();
    screen->key(U',', platform::CommandKeyMask);
    auto& pane = choose<PrefsAlertsSoundsController>("Alerts");
    EXPECT_EQ(preferences().window()->title(), "Preferences - Sounds");
    EXPECT_TRUE(pane.alertBox()->isHidden());
    EXPECT_EQ(pane.view()->frame().height(), pane.soundBox()->frame().height() + 40);
    EXPECT_EQ(pane.view()->frame().height() - pane.soundBox()->frame().maxY(), 10) << "at the top";
    EXPECT_EQ(pane.sounds().size(), 4u);
    // The hidden alerts box is written with the sounds box: it keeps what is stored.
    click(*pane.enableSoundButton());
    EXPECT_TRUE(committed("alerts/enableSounds", platform::Value(false)));
    EXPECT_TRUE(committed("alerts/enableAlerts", platform::Value(true)));
}

// The user's sound: decoded before it is copied, refused with its reason when it is none; a
// different sound of a name already there is kept under a new name; Reset goes back.
TEST_F(UserPanesTest, ChosenSoundsAreCheckedCopiedAndNamed) {
    open();
    auto& pane = choose<PrefsAlertsSoundsController>("Alerts");
    EXPECT_FALSE(pane.browseButton()->isEnabled());
    clickRow(*pane.soundsTable(), 4); // an incoming message
    EXPECT_EQ(pane.soundFileTextField()->stringValue(), "New Incoming Message [Default]");
    EXPECT_TRUE(pane.browseButton()->isEnabled());
    EXPECT_FALSE(pane.resetButton()->isEnabled());
    auto choose = [&](const fs::path& file) {
        click(*pane.browseButton());
        settle();
        ASSERT_NE(pane.openPanel(), nullptr);
        EXPECT_EQ(pane.openPanel()->message(), "Select Sound File:");
        typeInto(*pane.openPanel()->pathField(), file.string());
        settle();
        click(*pane.openPanel()->okButton());
        settle();
    };
    const fs::path first = writeSound("ping.wav", 0.5f);
    choose(first);
    EXPECT_TRUE(committed("alerts/newImSoundFile", platform::Value("ping.wav")));
    EXPECT_TRUE(fs::exists(soundsFolder() / "ping.wav"));
    EXPECT_EQ(pane.soundFileTextField()->stringValue(), "ping.wav");
    EXPECT_TRUE(pane.resetButton()->isEnabled());
    // The same file again: nothing new.
    choose(first);
    EXPECT_FALSE(fs::exists(soundsFolder() / "ping 2.wav"));
    // Another sound of that name: a name of its own, the first one kept.
    fs::remove_all(tmp / "chosen");
    const fs::path other = writeSound("ping.wav", 0.25f);
    choose(other);
    EXPECT_TRUE(committed("alerts/newImSoundFile", platform::Value("ping 2.wav")));
    EXPECT_TRUE(platform::readSoundFile((soundsFolder() / "ping 2.wav").string()));
    EXPECT_EQ(engine().phoneService()->getTonePlayer()->soundFileFor(TonePlayer::newIMType),
              soundsFolder() / "ping 2.wav");
    // Not a sound: refused, with why.
    const fs::path text = tmp / "chosen" / "notes.wav";
    std::ofstream(text) << "shopping list";
    choose(text);
    ASSERT_NE(pane.warning(), nullptr);
    EXPECT_EQ(pane.warning()->messageText(), "Warning");
    EXPECT_EQ(pane.warning()->informativeText(),
              "This file cannot be read or the format is not supported.\nIt is not a WAV sound file.");
    pane.warning()->pressButtonForTesting(0);
    settle();
    EXPECT_TRUE(committed("alerts/newImSoundFile", platform::Value("ping 2.wav")));
    EXPECT_FALSE(fs::exists(soundsFolder() / "notes.wav"));
    // A good sound that cannot be kept (a file stands where its folder goes) says so, not
    // that the sound is bad.
    fs::remove_all(soundsFolder());
    std::ofstream(soundsFolder()) << "in the way";
    choose(writeSound("bell.wav", 0.3f));
    ASSERT_NE(pane.warning(), nullptr);
    EXPECT_EQ(pane.warning()->informativeText().rfind("The sound could not be kept.\n", 0), 0u)
        << pane.warning()->informativeText();
    pane.warning()->pressButtonForTesting(0);
    settle();
    EXPECT_TRUE(committed("alerts/newImSoundFile", platform::Value("ping 2.wav")));
    fs::remove(soundsFolder());
    click(*pane.resetButton());
    EXPECT_TRUE(committed("alerts/newImSoundFile", platform::Value("")));
    EXPECT_EQ(pane.soundFileTextField()->stringValue(), "New Incoming Message [Default]");
    EXPECT_EQ(engine().phoneService()->getTonePlayer()->soundFileFor(TonePlayer::newIMType),
              TonePlayer::builtInSoundOf(TonePlayer::newIMType));
}

// Play sounds the chosen file through the desktop's output: with SDL's disk driver its samples
// are found in what the device wrote.
TEST_F(UserPanesTest, PlaySoundsTheAlertThroughTheAudioDevice) {
    const fs::path out = tmp / "device.raw";
    platform::AudioOutput::shared().close();
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", out.string());
    open();
    auto& pane = choose<PrefsAlertsSoundsController>("Alerts");
    clickRow(*pane.soundsTable(), 0);
    const fs::path chosen = writeSound("ring.wav", 0.5f);
    pane.soundFilesChosen({chosen});
    EXPECT_TRUE(committed("alerts/incomingCallSoundFile", platform::Value("ring.wav")));
    // A call's sound rings at the ring volume.
    leaf("devices/ringVolume")->setLongSetting(50, true);
    click(*pane.playButton());
    auto expected = platform::readSoundFile(chosen.string());
    ASSERT_TRUE(expected);
    for (float& sample : expected->samples)
        sample *= 0.5f;
    // The mono file plays on both channels of the device; wait for it in real time.
    std::vector<float> left;
    std::size_t start = 0;
    bool found = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!found && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(out, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        left.clear();
        for (std::size_t at = 0; at + 2 * sizeof(float) <= bytes.size(); at += 2 * sizeof(float)) {
            float value;
            std::memcpy(&value, bytes.data() + at, sizeof value);
            left.push_back(value);
        }
        start = 0;
        while (start < left.size() && left[start] == 0.0f)
            ++start;
        found = start + expected->samples.size() <= left.size();
    }
    platform::AudioOutput::shared().close();
    ASSERT_TRUE(found) << left.size() << " frames written";
    // The first sample of the sound is 0 (a sine from 0): line up on the second.
    ASSERT_GT(start, 0u);
    for (std::size_t i = 1; i < expected->samples.size(); ++i)
        ASSERT_NEAR(left[start - 1 + i], expected->samples[i], 1e-4) << "sample " << i;
}

// Without any sound output, Play says so instead of staying silent.
TEST_F(UserPanesTest, PlayWithoutASoundOutputTellsWhy) {
    platform::AudioOutput::shared().close();
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    open();
    auto& pane = choose<PrefsAlertsSoundsController>("Alerts");
    clickRow(*pane.soundsTable(), 3); // hang-up
    click(*pane.playButton());
    settle();
    platform::AudioOutput::shared().close();
    ASSERT_NE(pane.warning(), nullptr);
    const std::string text = pane.warning()->informativeText();
    EXPECT_EQ(text.rfind("The sound cannot be played.\n", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("The sound cannot be played.\n").size()) << "with why";
    pane.warning()->pressButtonForTesting(0);
}

TEST_F(UserPanesTest, TheQuickTransferListKeepsOneDefault) {
    open();
    QuickTransferList::reset();
    using Lists = QuickTransferList::Lists;
    auto lists = [] { return QuickTransferList::allQuickTransfers(); };
    auto same = [](const Lists& a, const Lists& b) {
        return a.select == b.select && a.display == b.display && a.number == b.number;
    };
    QuickTransferList::updateEntry("Reception", "100", false, -1);
    EXPECT_TRUE(same(lists(), Lists{{true}, {"Reception"}, {"100"}})) << "the first entry is the default";
    QuickTransferList::updateEntry("Sales", "200", true, -1);
    EXPECT_TRUE(same(lists(), Lists{{false, true}, {"Reception", "Sales"}, {"100", "200"}}));
    QuickTransferList::updateEntry("Sales desk", "201", false, 1);
    EXPECT_TRUE(same(lists(), Lists{{true, false}, {"Reception", "Sales desk"}, {"100", "201"}}))
        << "unticking the default makes the first one the default";
    QuickTransferList::removeEntry(5);
    QuickTransferList::removeEntry(-1);
    EXPECT_EQ(QuickTransferList::transferListSize(), 2);
    EXPECT_EQ(QuickTransferList::itemSummaryAt(1), "Sales desk [201]");
    EXPECT_EQ(QuickTransferList::itemSummaryAt(2), "");
    EXPECT_EQ(QuickTransferList::transferNumberAt(-1), "");
    QuickTransferList::removeEntry(0);
    EXPECT_TRUE(same(lists(), Lists{{true}, {"Sales desk"}, {"201"}}));

    // Lists of unequal length in the settings are cut to the shortest on load.
    setStringListSetting(*leaf("quickTransfer/quickTransferNames"), {"A", "B", "C"}, true);
    setStringListSetting(*leaf("quickTransfer/quickTransferAddresses"), {"1", "2"}, true);
    leaf("quickTransfer/quickTransferAsDefault")
        ->setValue(platform::Value(platform::Value::Array{platform::Value(false), platform::Value(true),
                                                          platform::Value(false), platform::Value(false)}),
                   true);
    QuickTransferList::reset();
    EXPECT_TRUE(same(lists(), Lists{{false, true}, {"A", "B"}, {"1", "2"}}));
    EXPECT_EQ(QuickTransferList::itemSummaryAt(2), "");
}

TEST_F(UserPanesTest, QuickTransfersAreEditedInTheirDialogAndOfferedByTheCallPanel) {
    open();
    auto& pane = choose<PrefsQuickTransferController>("QuickTransfer");
    EXPECT_EQ(pane.transfersTable()->numberOfRows(), 0);
    EXPECT_FALSE(pane.editButton()->isEnabled());
    bool okAtFirst = true, okWithBlanks = true, okFilled = false;
    auto& dialog = QuickTransferEditController::sharedController();
    platform::RunLoop::main().performAfterDelay(
        0,
        [&] {
            okAtFirst = dialog.okButton()->isEnabled();
            // The name and the number are typed in one column of fields.
            EXPECT_EQ(dialog.displayName()->frame().minX(), dialog.number()->frame().minX());
            EXPECT_EQ(dialog.displayName()->frame().width(), dialog.number()->frame().width());
            typeInto(*dialog.displayName(), "  Front desk ");
            typeInto(*dialog.number(), "   ");
            okWithBlanks = dialog.okButton()->isEnabled();
            typeInto(*dialog.number(), " sip:desk@sip.lumiq.example ");
            okFilled = dialog.okButton()->isEnabled();
            screen->key(U'\r'); // the default button
        },
        {platform::ModalPanelRunLoopMode});
    click(*pane.addButton());
    settle();
    EXPECT_FALSE(okAtFirst);
    EXPECT_FALSE(okWithBlanks) << "blanks count as empty";
    EXPECT_TRUE(okFilled);
    EXPECT_FALSE(dialog.window()->isVisible());
    ASSERT_EQ(pane.transfersTable()->numberOfRows(), 1);
    EXPECT_EQ(stringListSetting(*leaf("quickTransfer/quickTransferNames")), std::vector<std::string>{"Front desk"});
    EXPECT_EQ(stringListSetting(*leaf("quickTransfer/quickTransferAddresses")),
              std::vector<std::string>{"sip:desk@sip.lumiq.example"});
    EXPECT_FALSE(leaf("quickTransfer/quickTransferAsDefault")->hasPendingChanges());

    // Editing starts with OK on; Cancel changes nothing.
    clickRow(*pane.transfersTable(), 0);
    EXPECT_TRUE(pane.editButton()->isEnabled());
    bool okOnEdit = false;
    platform::RunLoop::main().performAfterDelay(
        0,
        [&] {
            okOnEdit = dialog.okButton()->isEnabled();
            typeInto(*dialog.displayName(), "Changed");
            click(*dialog.cancelButton());
        },
        {platform::ModalPanelRunLoopMode});
    click(*pane.editButton());
    settle();
    EXPECT_TRUE(okOnEdit);
    EXPECT_EQ(QuickTransferList::itemSummaryAt(0), "Front desk [sip:desk@sip.lumiq.example]");
    // Escape in a field cancels too, and the Preferences window is key again.
    platform::RunLoop::main().performAfterDelay(
        0,
        [&] {
            typeInto(*dialog.displayName(), "Changed");
            screen->key(U'\x1b');
        },
        {platform::ModalPanelRunLoopMode});
    click(*pane.editButton());
    settle();
    EXPECT_FALSE(dialog.window()->isVisible());
    EXPECT_TRUE(preferences().window()->isKeyWindow());
    EXPECT_EQ(QuickTransferList::itemSummaryAt(0), "Front desk [sip:desk@sip.lumiq.example]");
    QuickTransferList::updateEntry("Sales", "sip:sales@sip.lumiq.example", false, -1);
    platform::NotificationCenter::defaultCenter().postNotificationName(QuickTransferRefreshNotification);
    // A click in the default column makes that row the only default.
    clickCell(*pane.transfersTable(), "select", 1);
    EXPECT_EQ(leaf("quickTransfer/quickTransferAsDefault")->committedValue(),
              platform::Value(platform::Value::Array{platform::Value(false), platform::Value(true)}));

    // The call panel's transfer menu (on in the demo) offers them, and its last item opens
    // this pane.
    startOver();
    open();
    PrefsWindowController::releaseSharedController();
    Scenario().callsTo("sip:erin@sip.lumiq.example", RemoteAnswer::answers);
    auto call = engine().phoneService()->getConversationService()->audioConversation("sip:erin@sip.lumiq.example", -1);
    runFor(1.5);
    settle();
    auto* panel = CallModuleController::sharedController().panelOf(call.get());
    ASSERT_NE(panel, nullptr);
    auto& arrow = *panel->outlets().quickTransfer;
    EXPECT_TRUE(!arrow.isHidden() && arrow.isEnabled());
    EXPECT_EQ(arrow.menu(), panel->quickTransferMenu());
    // While the call is held the transfer waits, a quick one too.
    call->hold();
    settle();
    EXPECT_FALSE(arrow.isHidden());
    EXPECT_FALSE(arrow.isEnabled());
    call->resume();
    runFor(1.5);
    settle();
    EXPECT_FALSE(call->isHoldingLocally());
    EXPECT_TRUE(panel->outlets().transfer->isEnabled());
    EXPECT_TRUE(arrow.isEnabled());
    // A click on the arrow drops the menu: the targets, then the way to the list.
    auto menu = panel->quickTransferMenu();
    std::vector<std::string> titles;
    platform::Menu::setTrackingHook([&](platform::Menu& shown) {
        for (const auto& item : shown.itemArray())
            if (!item->isHidden() && !item->isSeparatorItem())
                titles.push_back(item->title());
        shown.finishTrackingWithItem(shown.itemAtIndex(shown.numberOfItems() - 1));
    });
    click(arrow);
    platform::Menu::setTrackingHook({});
    settle();
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Front desk", "Sales", "Edit quick transfer list..."}));
    ASSERT_TRUE(PrefsWindowController::sharedControllerExists());
    EXPECT_EQ(preferences().currentIdentifier(), std::optional<std::string>("QuickTransfer"));
    EXPECT_EQ(menu->itemAtIndex(1)->representedObject().stringValue(), "sip:desk@sip.lumiq.example")
        << "a target transfers to its number";
    // A call that talked ends with the hangup sound.
    auto player = engine().phoneService()->getTonePlayer();
    player->clearPlayedTones();
    call->end();
    runFor(1);
    settle();
    EXPECT_EQ(player->playedTones(), std::vector<TonePlayer::ToneType>{TonePlayer::hangUpType});
}

// What is typed in the directory's server fields is kept without Return: the click into the
// next field ends the typing in the first, and closing the window the typing in the last.
TEST_F(UserPanesTest, TheDirectoryServerFieldsKeepWhatWasTypedWithoutReturn) {
    open();
    auto& pane = choose<PrefsDirectoryController>("Directory");
    ASSERT_FALSE(pane.setupView()->isHidden()) << "the demo user's directory method is LDAP";
    typeInto(*pane.server(), "ldap://directory.lumiq.example");
    typeInto(*pane.rootDN(), "dc=lumiq,dc=example");
    settle();
    preferences().window()->performClose(nullptr);
    settle();
    const auto ldap = [](const char* key) {
        return engine().phoneService()->getPreferenceSettings()->sub("preferences")->sub("LDAP")->sub(key)
            ->stringSetting();
    };
    EXPECT_EQ(ldap("ldapServer"), "ldap://directory.lumiq.example");
    EXPECT_EQ(ldap("rootDn"), "dc=lumiq,dc=example");
}

} // namespace
} // namespace app_test
