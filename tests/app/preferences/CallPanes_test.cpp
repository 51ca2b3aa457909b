/*
 * Drives the call-related preference panes (call automation, network, bandwidth saver, codecs and
 * contact storage) through the fixture's click, type and choose helpers, then checks what the
 * controls show and what the setting leaves hold. Most tests call open(), take a pane with
 * choose<T>(identifier), act on its controls and read leaf(key)->committedValue() or
 * hasPendingChanges(). Choosing Codecs and then CallAutomation again re-shows the same pane
 * object, and that is how a test makes a pane re-read values it wrote into the store directly.
 * checkRowsSurviveARestart takes rows of a label, an action, a key and an expected value. A row
 * can instead carry an empty value and a function that gives the value when the row is checked.
 * The codecs test reloads from what was stored through startOver() followed by open().
 */
#include "app/base/Indicators.h"
#include "app/preferences/PaneTestSupport.h"
#include "app/preferences/PrefsCallAutomationController.h"
#include "app/preferences/PrefsCodecsController.h"
#include "app/preferences/PrefsContactStorageController.h"
#include "app/preferences/PrefsNetworkController.h"
#include "app/preferences/PrefsWindowController.h"
#include "engine/SettingLists.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Slider.h"
#include "platform/kit/TabView.h"
#include "platform/kit/TabViewItem.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Toolbar.h"

#include <functional>

namespace app_test {
namespace {

// Adds nothing to PrefsPaneTest; it only gives these tests their own suite name.
class CallPanesTest : public PrefsPaneTest {};

// Checks the Calls pane's first showing against the defaults, then has each row act and checks the
// key against its value.
TEST_F(CallPanesTest, EveryControlOfTheCallsPaneIsCommittedAndKept) {
    open();
    auto& pane = choose<PrefsCallAutomationController>("CallAutomation");
    // The window's title follows the pane that is chosen.
    EXPECT_EQ(preferences().window()->title(), "Preferences - Calls");
    // Shown from the product's defaults.
    EXPECT_EQ(pane.autoAnswerWaitTimePopup()->selectedItem()->tag(), 5);
    // Tag 0 is the out-of-band cell, which shows when the out-of-band and in-band flags are both
    // on (see the DTMF table test).
    EXPECT_EQ(pane.dtmfMatrix()->selectedTag(), 0);
    // The seconds field is off until the RTP timer check box is clicked, yet it already shows its
    // value.
    EXPECT_FALSE(pane.enableRTPTimerTextField()->isEnabled());
    EXPECT_EQ(pane.enableRTPTimerTextField()->stringValue(), "30");
    // A row whose action is empty checks another key written by the row before it. Clicking DTMF
    // cell 4 writes all three flags. The RTP row types 120000, which is clamped to 99999 seconds
    // and stored as 99999 × 1000 = 99999000 milliseconds.
    checkRowsSurviveARestart({
        {"delay", [&] { chooseItem(*pane.autoAnswerWaitTimePopup(), "10 seconds"); },
         "callAutomation/autoAnswerWaitTime", platform::Value(10)},
        {"answer with video", [&] { clickCell(*pane.autoAnswerWithVideoMatrix(), 1); },
         "callAutomation/autoAnswerWithVideo", platform::Value(true)},
        {"third party video", [&] { clickCell(*pane.autoAnswerThirdPartyMatrix(), 1); },
         "callAutomation/thirdPartyAllowVideo", platform::Value(true)},
        {"preserve bandwidth", [&] { click(*pane.preserveBandwidthButton()); },
         "media/preserveBandwidth", platform::Value(true)},
        {"DTMF in band and SIP INFO", [&] { clickCell(*pane.dtmfMatrix(), 4); },
         "dtmfStrategy/dtmfInBand", platform::Value(true)},
        {"... out of band off", [] {}, "dtmfStrategy/dtmfOutOfBand", platform::Value(false)},
        {"... SIP INFO on", [] {}, "dtmfStrategy/dtmfSipInfo", platform::Value(true)},
        {"RTP timer", [&] { click(*pane.enableRTPTimerButton()); }, "advanced/enableRTPTimer",
         platform::Value(true)},
        {"RTP seconds above the most", [&] { typeAndReturn(*pane.enableRTPTimerTextField(), "120000"); },
         "advanced/RTPInactivityTime", platform::Value(99999000)},
        {"playback", [&] { click(*pane.playDTMFButton()); }, "dtmfPlayback/playbackToUser",
         platform::Value(false)},
    });
    // Showing the pane again reads back every committed value.
    auto& again = choose<PrefsCallAutomationController>("CallAutomation");
    EXPECT_EQ(again.autoAnswerWaitTimePopup()->selectedItem()->tag(), 10);
    EXPECT_EQ(again.dtmfMatrix()->selectedTag(), 4);
    // Enabled because the timer row turned the timer on.
    EXPECT_TRUE(again.enableRTPTimerTextField()->isEnabled());
    // 99999000 milliseconds shows as 99999 seconds.
    EXPECT_EQ(again.enableRTPTimerTextField()->stringValue(), "99999");
}

// The RTP field's text becomes a whole number of seconds within 0 to 99999 (empty: 10).
TEST_F(CallPanesTest, TheRTPFieldClampsWhatIsTyped) {
    open();
    auto& pane = choose<PrefsCallAutomationController>("CallAutomation");
    // The field takes typing only once the timer is on.
    click(*pane.enableRTPTimerButton());
    // The cases run as follows. "-5" clamps to 0. Empty text gives 10 s, which is 10000 ms.
    // "12abc" keeps its leading digits, 12 s and so 12000 ms. "abc" has no digits and gives 0.
    for (auto [typed, shown, stored] : {std::tuple{"-5", "0", 0}, std::tuple{"", "10", 10000},
                                        std::tuple{"90", "90", 90000}, std::tuple{"12abc", "12", 12000},
                                        std::tuple{"abc", "0", 0}}) {
        typeAndReturn(*pane.enableRTPTimerTextField(), typed);
        EXPECT_EQ(pane.enableRTPTimerTextField()->stringValue(), shown) << typed;
        // The store holds milliseconds: the shown seconds times 1000.
        EXPECT_EQ(leaf("advanced/RTPInactivityTime")->committedValue().integerValue(), stored) << typed;
    }
    // Stored milliseconds show as whole seconds.
    choose<PrefsCodecsController>("Codecs");
    // Written straight into the leaf while another pane shows, so that the Calls pane reloads it
    // on its next showing.
    leaf("advanced/RTPInactivityTime")->setLongSetting(90500, true);
    choose<PrefsCallAutomationController>("CallAutomation");
    // 90500 ms is 90.5 s and shows as "90": the fraction is dropped, not rounded up.
    EXPECT_EQ(pane.enableRTPTimerTextField()->stringValue(), "90");
}

// A store with none of the DTMF flags becomes SIP INFO when the pane shows; two flags show the
// out-of-band cell, and choosing it again clears the in-band flag.
TEST_F(CallPanesTest, DtmfFlagsReadAndWrittenByTheTable) {
    // Every flag is cleared before the pane first shows.
    open();
    for (const char* key : {"dtmfStrategy/dtmfOutOfBand", "dtmfStrategy/dtmfInBand", "dtmfStrategy/dtmfSipInfo"})
        leaf(key)->setBoolSetting(false, true);
    auto& pane = choose<PrefsCallAutomationController>("CallAutomation");
    // Tag 1 is the SIP INFO cell. With no flag set, showing the pane picks it and writes
    // dtmfSipInfo on.
    EXPECT_EQ(pane.dtmfMatrix()->selectedTag(), 1);
    EXPECT_TRUE(leaf("dtmfStrategy/dtmfSipInfo")->committedValue().boolValue());
    // Each row maps a set of flags to the cell shown. Out-of-band with in-band gives 0, all three
    // give 3, in-band alone gives 2, in-band with SIP INFO gives 4, and SIP INFO alone gives 1.
    const struct {
        bool outOfBand, inBand, sipInfo;
        long tag;
    } cases[] = {{true, true, false, 0}, {true, true, true, 3}, {false, true, false, 2},
                 {false, true, true, 4}, {false, false, true, 1}};
    for (const auto& c : cases) {
        leaf("dtmfStrategy/dtmfOutOfBand")->setBoolSetting(c.outOfBand, true);
        leaf("dtmfStrategy/dtmfInBand")->setBoolSetting(c.inBand, true);
        leaf("dtmfStrategy/dtmfSipInfo")->setBoolSetting(c.sipInfo, true);
        // Leaving and re-choosing the pane makes it read the flags just written.
        choose<PrefsCodecsController>("Codecs");
        choose<PrefsCallAutomationController>("CallAutomation");
        EXPECT_EQ(pane.dtmfMatrix()->selectedTag(), c.tag);
    }
    // Puts the store back to out-of-band plus in-band, which shows cell 0, and then clicks that
    // same cell.
    leaf("dtmfStrategy/dtmfInBand")->setBoolSetting(true, true);
    leaf("dtmfStrategy/dtmfOutOfBand")->setBoolSetting(true, true);
    leaf("dtmfStrategy/dtmfSipInfo")->setBoolSetting(false, true);
    choose<PrefsCodecsController>("Codecs");
    choose<PrefsCallAutomationController>("CallAutomation");
    // ASSERT, because the click below only means something if it starts from cell 0.
    ASSERT_EQ(pane.dtmfMatrix()->selectedTag(), 0);
    clickCell(*pane.dtmfMatrix(), 0);
    // Choosing the out-of-band cell keeps only its own flag, so the in-band flag written before is
    // cleared.
    EXPECT_FALSE(leaf("dtmfStrategy/dtmfInBand")->committedValue().boolValue());
    EXPECT_TRUE(leaf("dtmfStrategy/dtmfOutOfBand")->committedValue().boolValue());
}

// Boxes whose features are off are hidden and closed up; showing the pane again lays it out
// the same way, not twice.
TEST_F(CallPanesTest, TheCallsPaneCollapsesTheSameWayOnEveryShowing) {
    // Auto-answer is off, third-party is on and the other-settings feature is off for this layout.
    open();
    setFeatures({{"auto_answer_enabled", false}, {"third_party_call_automation_prefs", true},
                 {"other_call_settings_in_advanced_prefs", false}});
    // A pane of its own, never shown, so its frames are the heights the view was made with.
    PrefsCallAutomationController pane;
    const double fullHeight = pane.view()->frame().height();
    const double autoAnswerTop = pane.autoAnswerBox()->frame().maxY();
    const double autoAnswerHeight = pane.autoAnswerBox()->frame().height();
    const double dtmfHeight = pane.dtmfBox()->frame().height();
    // Through the window: the same pane object is shown each time.
    auto* shown = &choose<PrefsCallAutomationController>("CallAutomation");
    // The three numbers that move when boxes are closed up: the view's height and the bottoms of
    // the third-party and other boxes.
    auto layout = [&] {
        return std::vector<double>{shown->view()->frame().height(), shown->thirdPartyBox()->frame().minY(),
                                   shown->otherBox()->frame().minY()};
    };
    const auto first = layout();
    EXPECT_TRUE(shown->autoAnswerBox()->isHidden());
    EXPECT_TRUE(shown->dtmfBox()->isHidden());
    EXPECT_FALSE(shown->thirdPartyBox()->isHidden());
    // The view shrinks by exactly the heights of the two hidden boxes.
    EXPECT_EQ(first[0], fullHeight - autoAnswerHeight - dtmfHeight);
    // The third-party box's top edge is where the auto-answer box's was, from the top.
    EXPECT_EQ(first[0] - shown->thirdPartyBox()->frame().maxY(), fullHeight - autoAnswerTop);
    // The third-party box sits 10 points above the other box.
    EXPECT_EQ(shown->thirdPartyBox()->frame().minY() - shown->otherBox()->frame().maxY(), 10);
    // Two more showings must give the same numbers. Closing the gaps again would shrink the view a
    // second time.
    for (int i = 0; i < 2; ++i) {
        choose<PrefsCodecsController>("Codecs");
        choose<PrefsCallAutomationController>("CallAutomation");
        EXPECT_EQ(layout(), first) << "showing " << i + 2;
    }
    // Without video the auto-answer box keeps only its delay and gets shorter.
    setFeatures({{"auto_answer_enabled", true}, {"allow_video", false}});
    PrefsCallAutomationController noVideo;
    // Loads the view, so the frames below are measured before viewWillShow lays the pane out.
    noVideo.view();
    const double matrixHeight = noVideo.autoAnswerWithVideoMatrix()->frame().height();
    const double boxTop = noVideo.autoAnswerBox()->frame().maxY();
    const double height = noVideo.view()->frame().height();
    // Called by hand: nothing else shows this pane.
    noVideo.viewWillShow(preferences());
    EXPECT_TRUE(noVideo.autoAnswerWithVideoMatrix()->isHidden());
    EXPECT_FALSE(noVideo.autoAnswerWaitTimePopup()->isHidden());
    // The view loses the video matrix's height and the DTMF box's height.
    EXPECT_EQ(noVideo.view()->frame().height(), height - matrixHeight - dtmfHeight);
    // The box's top stays the same distance from the view's top, so the height is taken from below
    // it.
    EXPECT_EQ(height - boxTop, noVideo.view()->frame().height() - noVideo.autoAnswerBox()->frame().maxY());
}

// Preset 2 is shown at first. The sending slider stays off until the custom cell (tag 4) is
// chosen.
TEST_F(CallPanesTest, TheNetworkPaneCommitsItsPresetsAndSliders) {
    open();
    auto& pane = choose<PrefsNetworkController>("Network");
    EXPECT_EQ(pane.connectionSpeedMatrix()->selectedTag(), 2);
    EXPECT_FALSE(pane.sendingBitrate()->isEnabled());
    // Preset 3 writes its two bandwidths as well. Custom keeps whatever was last stored, here
    // preset 3's 1024000. The slider row has no fixed value: its lambda reads the slider when the
    // row is checked.
    checkRowsSurviveARestart({
        {"preset 3", [&] { clickCell(*pane.connectionSpeedMatrix(), 3); }, "network/connectionType",
         platform::Value(3)},
        {"preset 3 up", [] {}, "network/upstreamBandwidth", platform::Value(1024000)},
        {"preset 3 down", [] {}, "network/downstreamBandwidth", platform::Value(5120000)},
        {"custom keeps the values", [&] { clickCell(*pane.connectionSpeedMatrix(), 4); },
         "network/connectionType", platform::Value(4)},
        {"custom up", [] {}, "network/upstreamBandwidth", platform::Value(1024000)},
        {"slider at its middle",
         [&] {
             EXPECT_TRUE(pane.sendingBitrate()->isEnabled());
             // A click lands at the slider's middle, moving it away from the stored value.
             click(*pane.sendingBitrate());
             settle();
             // The field shows the slider's value as a whole number.
             EXPECT_EQ(pane.sendingBitrateTextField()->stringValue(),
                       std::to_string(static_cast<long long>(pane.sendingBitrate()->objectValue().doubleValue())));
         },
         "network/upstreamBandwidth", {},
         [&] { return platform::Value(static_cast<long long>(pane.sendingBitrate()->objectValue().doubleValue())); }},
    });
    // After the rows, custom stays chosen with the slider on.
    auto& again = choose<PrefsNetworkController>("Network");
    EXPECT_EQ(again.connectionSpeedMatrix()->selectedTag(), 4);
    EXPECT_TRUE(again.sendingBitrate()->isEnabled());
    // The upstream value now comes from the slider, not the preset. Downstream keeps preset 3's
    // 5120000.
    EXPECT_NE(again.sendingBitrateTextField()->stringValue(), "1024000");
    EXPECT_EQ(again.receivingBitrateTextField()->stringValue(), "5120000");
}

// "Not Now" hides the window without its commit: the network pane's choices are kept anyway.
TEST_F(CallPanesTest, NotNowLosesNoNetworkChoice) {
    open();
    auto& pane = choose<PrefsNetworkController>("Network");
    // Preset 1 commits at once.
    clickCell(*pane.connectionSpeedMatrix(), 1);
    // With a restart pending, closing the window raises the restart alert.
    preferences().setRestart(true);
    preferences().window()->performClose(nullptr);
    ASSERT_NE(preferences().restartAlert(), nullptr);
    // Button index 1 is "Not Now".
    preferences().restartAlert()->pressButtonForTesting(1); // Not Now
    EXPECT_FALSE(preferences().window()->isVisible());
    // Preset 1's values are 256000 up and 512000 down. They are committed, with no pending change
    // left.
    for (auto [key, value] : {std::pair{"network/connectionType", 1}, std::pair{"network/upstreamBandwidth", 256000},
                              std::pair{"network/downstreamBandwidth", 512000}}) {
        EXPECT_FALSE(leaf(key)->hasPendingChanges()) << key;
        EXPECT_EQ(leaf(key)->committedValue().integerValue(), value) << key;
    }
}

TEST_F(CallPanesTest, TheBandwidthSaverPaneTakesThePlaceOfNetworkAndCodecs) {
    open();
    // The feature is set after the window exists, so the window has to be built again.
    setFeatures({{"bandwidth_saver_prefs_page", true}});
    // Drops the window controller so that Command-comma builds a new one that reads the feature.
    PrefsWindowController::releaseSharedController();
    screen->key(U',', platform::CommandKeyMask);
    const auto& ids = preferences().prefIdentifiers();
    // Neither pane is offered while the bandwidth saver pane is.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "Network"), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "Codecs"), 0);
    auto& pane = choose<PrefsBandwidthSaverController>("BandwidthSaver");
    // Quality 1 is shown at first. Clicking cell 2 commits 2 with nothing left pending.
    EXPECT_EQ(pane.bandwidthMatrix()->selectedTag(), 1);
    clickCell(*pane.bandwidthMatrix(), 2);
    EXPECT_EQ(leaf("bandwidthSaver/currentQuality")->committedValue().integerValue(), 2);
    EXPECT_FALSE(leaf("bandwidthSaver/currentQuality")->hasPendingChanges());
}

TEST_F(CallPanesTest, CodecsMoveBetweenTheTablesAndShowTheEngineFacts) {
    open();
    auto& pane = choose<PrefsCodecsController>("Codecs");
    using Names = std::vector<std::string>;
    // The enabled table lists the stored order, and that order is the priority.
    EXPECT_EQ(pane.audioEnabled(), (Names{"G.711 a-law", "G.711 u-law", "G.722", "Opus"}));
    EXPECT_EQ(pane.audioDisabled(), (Names{"G.729", "GSM", "Speex", "iLBC"}));
    // The enable button stays off until a row of the disabled table is chosen.
    EXPECT_FALSE(pane.audioEnableButton()->isEnabled());
    // The facts of the codec chosen, from the engine's catalogue.
    clickRow(*pane.audioDisabledCodecsTable(), 1); // GSM
    EXPECT_EQ(pane.audioDescription()->stringValue(), "GSM");
    // The range shows as "min - max"; GSM's two values are equal.
    EXPECT_EQ(pane.audioBitrateRange()->stringValue(), "13200 - 13200");
    EXPECT_EQ(pane.audioFidelity()->stringValue(), "8000");
    // The meter is the quality score scaled by 22.22: here a score of 3.5. NEAR, because the
    // product is a floating-point number.
    EXPECT_NEAR(pane.audioPESQ()->doubleValue(), 3.5 * 22.22, 1e-9);
    EXPECT_TRUE(pane.audioEnableButton()->isEnabled());
    // Enabling appends GSM at the end and does not sort it in.
    click(*pane.audioEnableButton());
    settle();
    // Appended, written committed.
    const Names stored{"G.711 a-law", "G.711 u-law", "G.722", "Opus", "GSM"};
    EXPECT_EQ(pane.audioEnabled(), stored);
    EXPECT_EQ(stringListSetting(*leaf("audioCodecs/enabledAudioCodecs")), stored);
    EXPECT_FALSE(leaf("audioCodecs/enabledAudioCodecs")->hasPendingChanges());
    // Choosing in one table clears the other's choice.
    clickRow(*pane.audioEnabledCodecsTable(), 0);
    EXPECT_EQ(pane.audioDisabledCodecsTable()->selectedRow(), -1);
    // Row 0, G.711 a-law, leaves the front of the stored list.
    click(*pane.audioDisableButton());
    settle();
    EXPECT_EQ(stringListSetting(*leaf("audioCodecs/enabledAudioCodecs")),
              (Names{"G.711 u-law", "G.722", "Opus", "GSM"}));

    // The video tab: its meters from the catalogue.
    platform::TabView& tabs = *pane.codecsTabView();
    // The tab's rectangle is turned into window coordinates, because screen->click takes a point
    // in the window.
    const platform::Rect videoTab = tabs.tabRectForItemAtIndex(1);
    screen->click(*tabs.window(), tabs.convertPointToView(videoTab.center(), nullptr));
    settle();
    ASSERT_EQ(tabs.selectedTabViewItem()->identifier(), "video");
    EXPECT_EQ(pane.videoEnabled(), (Names{"H.264", "VP8"}));
    clickRow(*pane.videoEnabledCodecsTable(), 1); // VP8
    // VP8's CPU and quality meters come straight from the video catalogue lists.
    EXPECT_EQ(pane.videoCpu()->doubleValue(), 50);
    EXPECT_EQ(pane.videoQuality()->doubleValue(), 75);
    click(*pane.videoDisableButton());
    settle();
    EXPECT_EQ(stringListSetting(*leaf("videoCodecs/enabledVideoCodecs")), Names{"H.264"});
    // The last codec on stays on.
    clickRow(*pane.videoEnabledCodecsTable(), 0);
    // H.264 is the only video codec left on, so its disable button stays off. The click below then
    // changes nothing.
    EXPECT_FALSE(pane.videoDisableButton()->isEnabled());
    click(*pane.videoDisableButton());
    EXPECT_EQ(stringListSetting(*leaf("videoCodecs/enabledVideoCodecs")), Names{"H.264"});

    // Starts over from what was stored, to show the order survives.
    startOver();
    open();
    auto& again = choose<PrefsCodecsController>("Codecs");
    EXPECT_EQ(again.audioEnabled(), (Names{"G.711 u-law", "G.722", "Opus", "GSM"}))
        << "in the order stored: their priority";
    EXPECT_EQ(stringListSetting(*leaf("videoCodecs/enabledVideoCodecs")), Names{"H.264"});
}

// The tabs take the width the window has (the widest pane sets it); the codecs that are on keep
// to the right edge.
TEST_F(CallPanesTest, TheCodecsTabsFollowTheWindowsWidth) {
    open();
    auto& pane = choose<PrefsCodecsController>("Codecs");
    platform::TabView& tabs = *pane.codecsTabView();
    // The pane has taken the window's width.
    const double width = pane.view()->frame().width();
    EXPECT_GT(width, 560) << "the window is wider than the pane was made";
    // The tab view keeps a 10-point inset on each side.
    EXPECT_EQ(tabs.frame().width(), width - 20);
    auto rightMargin = [&] {
        // The table's scroll view (its clip view's superview).
        platform::View* scroll = pane.audioEnabledCodecsTable()->superview()->superview();
        // The gap between the enabled table's scroll view and the right edge of the tab's view.
        return tabs.selectedTabViewItem()->view()->frame().width() - scroll->frame().maxX();
    };
    const double margin = rightMargin();
    // The scroll view's right edge is near the tab's right edge.
    EXPECT_LT(margin, 40);
    // Widening the content by 100 widens the tabs by 100 too, keeping the 20-point inset: width +
    // 80.
    preferences().window()->setContentSize({width + 100, preferences().window()->contentView()->frame().height()});
    EXPECT_EQ(tabs.frame().width(), width + 80);
    // The margin is unchanged, so the enabled table moved with the right edge.
    EXPECT_EQ(rightMargin(), margin);
}

// The catalogue's lists are parallel to the names; a list that ends early shows nothing for
// the codecs it misses, and a name turned on that the catalogue lacks is dropped.
TEST_F(CallPanesTest, ShortCatalogueListsShowZeroNotGarbage) {
    open();
    // Three names, while "Ghost" is on but has no name in the catalogue.
    setStringListSetting(*leaf("audioCodecs/audioCodecNames"), {"Alpha", "Beta", "Gamma"}, true);
    setStringListSetting(*leaf("audioCodecs/enabledAudioCodecs"), {"Alpha", "Ghost"}, true);
    auto list = [](std::initializer_list<long long> values) {
        platform::Value::Array array;
        for (long long v : values)
            array.emplace_back(v);
        return platform::Value(std::move(array));
    };
    // Each list covers fewer codecs than there are names: minimum 1, maximum 2, sample rates 0,
    // PESQ 1.
    leaf("audioCodecs/audioCodecMinBandwidths")->setValue(list({8000}), true);
    leaf("audioCodecs/audioCodecMaxBandwidths")->setValue(list({16000, 32000}), true);
    leaf("audioCodecs/audioCodecSampleRates")->setValue(list({}), true);
    leaf("audioCodecs/audioCodecPESQs")->setValue(platform::Value(platform::Value::Array{platform::Value(4.0)}), true);
    setStringListSetting(*leaf("videoCodecs/videoCodecNames"), {"V1", "V2"}, true);
    // Video has two names, one CPU value and no quality values.
    leaf("videoCodecs/videoCodecCpuUsages")->setValue(list({40}), true);
    leaf("videoCodecs/videoCodecPictureQualities")->setValue(list({}), true);
    auto& pane = choose<PrefsCodecsController>("Codecs");
    // The enabled table drops "Ghost" and keeps only the names the catalogue has.
    EXPECT_EQ(pane.audioEnabled(), std::vector<std::string>{"Alpha"});
    const struct {
        const char* name;
        const char* range;
        const char* rate;
        double meter;
    } cases[] = {{"Beta", "0 - 32000", "0", 0}, {"Gamma", "0 - 0", "0", 0}};
    for (const auto& c : cases) {
        const auto& rows = pane.audioDisabled();
        // Each row is found by its name, so the test does not rely on the disabled table's order.
        const long row = std::find(rows.begin(), rows.end(), c.name) - rows.begin();
        clickRow(*pane.audioDisabledCodecsTable(), row);
        EXPECT_EQ(pane.audioDescription()->stringValue(), c.name);
        EXPECT_EQ(pane.audioBitrateRange()->stringValue(), c.range) << c.name;
        EXPECT_EQ(pane.audioFidelity()->stringValue(), c.rate) << c.name;
        EXPECT_EQ(pane.audioPESQ()->doubleValue(), c.meter) << c.name;
    }
    // Gamma is still chosen from the loop's last pass, so that is the codec enabled.
    click(*pane.audioEnableButton());
    EXPECT_EQ(stringListSetting(*leaf("audioCodecs/enabledAudioCodecs")),
              (std::vector<std::string>{"Alpha", "Gamma"}))
        << "the unknown name is not written back";
    platform::TabView& tabs = *pane.codecsTabView();
    // Selected in code rather than by a click on the tab.
    tabs.selectTabViewItemWithIdentifier("video");
    clickRow(*pane.videoDisabledCodecsTable(), 1); // V2
    // V2 is index 1. The CPU list holds one value and the quality list none, so both meters show
    // 0.
    EXPECT_EQ(pane.videoCpu()->doubleValue(), 0);
    EXPECT_EQ(pane.videoQuality()->doubleValue(), 0);
}

// Not in the window's toolbar: the contact storage pane on a window of its own.
TEST_F(CallPanesTest, TheContactStoragePaneOnItsOwn) {
    signInToMainView();
    // Built outside the Preferences window; the test hosts it in a window of its own.
    PrefsContactStorageController pane;
    auto window = platform::make<platform::Window>(pane.view()->frame(), platform::TitledWindowMask);
    // The test closes this window itself while still holding it.
    window->setReleasedWhenClosed(false);
    window->setContentView(pane.view());
    // Called by hand, since no preferences window shows this pane.
    pane.viewWillShow(preferences());
    window->makeKeyAndOrderFront(nullptr);
    settle();
    EXPECT_TRUE(pane.webDavBox()->isHidden());
    EXPECT_TRUE(pane.xcapBox()->isHidden());
    // "Local" hides both boxes, and no restart is asked yet.
    EXPECT_EQ(pane.method()->titleOfSelectedItem(), "Local");
    EXPECT_FALSE(preferences().restart());

    // Choosing a method commits its stored name at once, here "webdav", and asks for a restart.
    chooseItem(*pane.method(), "WebDAV");
    EXPECT_EQ(leaf("contactStorage/method")->committedValue().stringValue(), "webdav");
    EXPECT_FALSE(pane.webDavBox()->isHidden());
    EXPECT_TRUE(preferences().restart());
    // Cleared, so the check below shows that the typing alone sets it again.
    preferences().setRestart(false);
    typeAndReturn(*pane.webDavUsername(), "carol");
    typeAndReturn(*pane.webDavPath(), "/dav/contacts");
    EXPECT_TRUE(preferences().restart()) << "typing asks for the restart";
    // The poll time is kept within 10 to 999. The cases: "0" gives 10, "5000" gives 999, empty
    // gives 10, and "30" stays 30.
    for (auto [typed, stored] : {std::pair{"0", 10}, std::pair{"5000", 999}, std::pair{"", 10},
                                 std::pair{"30", 30}}) {
        typeAndReturn(*pane.webDavPolltime(), typed);
        EXPECT_EQ(leaf("contactStorage/polltime")->committedValue().integerValue(), stored) << typed;
    }
    // The XCAP box edits the same values.
    chooseItem(*pane.method(), "XCAP");
    // The XCAP box shows in place of the WebDAV box, filled from the same username and path keys.
    EXPECT_TRUE(pane.webDavBox()->isHidden());
    EXPECT_FALSE(pane.xcapBox()->isHidden());
    EXPECT_EQ(pane.xcapUsername()->stringValue(), "carol");
    EXPECT_EQ(pane.xcapPath()->stringValue(), "/dav/contacts");
    // Both of these methods hide the two boxes.
    for (const char* method : {"Mac Address Book", "Custom"}) {
        chooseItem(*pane.method(), method);
        EXPECT_TRUE(pane.webDavBox()->isHidden() && pane.xcapBox()->isHidden()) << method;
    }
    // Called by hand to pair the viewWillShow above.
    pane.viewDidHide(preferences());
    window->close();
    EXPECT_EQ(leaf("contactStorage/username")->committedValue().stringValue(), "carol");
    // The last method chosen, "Custom", is stored as "custom_sdk".
    EXPECT_EQ(leaf("contactStorage/method")->committedValue().stringValue(), "custom_sdk");
}

} // namespace
} // namespace app_test
