/*
 * Tests the Preferences window's Devices pane over a scripted sound server, and the desk phone's
 * connect and retry flow from the main window's toolbar. The fixture installs that server as the
 * shared sound server and keeps a pointer to script it. Its open() signs in, hands the engine a
 * camera lister and has the phone service follow media devices. It then runs a hook that seeds
 * settings, opens the Devices tab and returns the pane. Settings are reached as
 * preferences/<group>/<key> under the engine's preference settings. messageText() and
 * shownMessage() read the message area under the call entry, and the last test clicks the links
 * drawn there.
 */
#include "PaneTestSupport.h"

#include "app/main_window/PrimaryModuleController.h"
#include "app/main_window/ToolbarController.h"
#include "app/preferences/PrefsDevicesController.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "engine/ConversationService.h"
#include "engine/MediaDevices.h"
#include "engine/SettingLists.h"
#include "fixtures/ScriptedSoundServer.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Slider.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "widgets/QXImageButton.h"
#include "widgets/QXLinkTextView.h"

#include <optional>

namespace app_test {
namespace {

using sound_fixture::ScriptedSoundServer;

// The Devices pane of the Preferences window over a scripted sound server, signed in as the
// demo user.
class DevicesPaneTest : public PrefsPaneTest {
protected:
    // The base fixture is set up first. The new server's ownership then goes to the shared slot,
    // and only a raw pointer is kept here.
    void SetUp() override {
        PrefsPaneTest::SetUp();
        auto owned = std::make_unique<ScriptedSoundServer>();
        server = owned.get();
        platform::SoundServer::setShared(std::move(owned));
    }
    void TearDown() override {
        // The troubleshooting window may have been opened by a test; it goes first.
        TroubleshootingWindowController::releaseSharedController();
        PrefsPaneTest::TearDown();
        // The shared server is cleared last, after the base teardown.
        platform::SoundServer::setShared(nullptr);
    }
    static std::shared_ptr<SettingBlock> setting(const char* group, const char* key) {
        // Goes down the engine's preference settings: "preferences", then the group, then the key.
        return engine().phoneService()->getPreferenceSettings()->sub("preferences")->sub(group)->sub(
            key);
    }
    // Signs in; `beforeShowing` runs once the engine has listed the devices, before the pane
    // shows.
    PrefsDevicesController& open(const std::function<void()>& beforeShowing = {}) {
        // The settings are there only once signed in, so the hook below runs after this.
        signInToMainView();
        // The lister reads `cameras` each time it is called.
        engine().phoneService()->mediaDevices().setCameraLister([this] { return cameras; });
        engine().phoneService()->followMediaDevices();
        if (beforeShowing)
            beforeShowing();
        // The hook has run by now, so the pane's first showing sees the seeded values.
        controller().openPreferenceDeviceTab(nullptr);
        settle();
        // Looked up by identifier from the window's panes and cast to the Devices controller.
        auto pane = std::dynamic_pointer_cast<PrefsDevicesController>(preferences().pane("Devices"));
        EXPECT_TRUE(pane);
        return *pane;
    }

    // Not owned: the shared sound server owns it from SetUp on.
    ScriptedSoundServer* server = nullptr;
    // What the camera lister returns. The camera popup shows them after "None".
    std::vector<std::string> cameras{"Integrated Camera", "USB Camera"};
};

TEST_F(DevicesPaneTest, ThePopUpsListTheMachinesDevicesAndStoreTheChoices) {
    PrefsDevicesController& pane = open([] {
        // The first choice is a device that exists, the second one names no device, and the third
        // is empty.
        setting("devices", "headsetModeLineInChoice")->setStringSetting("USB Headset Microphone", true);
        setting("devices", "speakerModeLineOutChoice")->setStringSetting("Unplugged Speaker", true);
        setting("devices", "phoneRingLineOutChoice")->setStringSetting("", true);
    });
    // The input popup lists the scripted server's microphones.
    EXPECT_EQ(pane.headsetIn()->itemTitles(),
              (std::vector<std::string>{"Desk Microphone", "USB Headset Microphone"}));
    EXPECT_EQ(pane.headsetIn()->titleOfSelectedItem(), "USB Headset Microphone");
    // A choice no longer there: the first device is shown and stored.
    EXPECT_EQ(pane.speakerOut()->titleOfSelectedItem(), "Desk Speakers");
    // Showing the pane wrote the first device back in place of the missing one.
    EXPECT_EQ(setting("devices", "speakerModeLineOutChoice")->stringSetting(), "Desk Speakers");
    // The ringer offers "None" first, and an empty choice shows it.
    EXPECT_EQ(pane.ringer()->itemTitles(),
              (std::vector<std::string>{"None", "Desk Speakers", "USB Headset"}));
    EXPECT_EQ(pane.ringer()->titleOfSelectedItem(), "None");
    // The camera popup also offers "None" before the lister's names.
    EXPECT_EQ(pane.camera()->itemTitles(),
              (std::vector<std::string>{"None", "Integrated Camera", "USB Camera"}));
    // The HID popup is off and empty.
    EXPECT_FALSE(pane.headsetHid()->isEnabled());
    EXPECT_EQ(pane.headsetHid()->numberOfItems(), 0);

    chooseItem(*pane.headsetOut(), "USB Headset");
    EXPECT_EQ(setting("devices", "headsetModeLineOutChoice")->stringSetting(), "USB Headset");
    EXPECT_EQ(setting("devices", "headsetModeLineOutChoice")->committedValue().stringValue(),
              "USB Headset");
    chooseItem(*pane.ringer(), "USB Headset");
    chooseItem(*pane.ringer(), "None");
    // Choosing "None" stores the word "None", not an empty string.
    EXPECT_EQ(setting("devices", "phoneRingLineOutChoice")->stringSetting(), "None");
    chooseItem(*pane.camera(), "USB Camera");
    EXPECT_EQ(setting("devices", "cameraChoice")->stringSetting(), "USB Camera");
    pane.ringerVolume()->setDoubleValue(35);
    // Setting the slider's value in code sends no action, so the handler is called by hand.
    pane.ringerVolumeChanged(pane.ringerVolume());
    EXPECT_EQ(setting("devices", "ringVolume")->longSetting(), 35);

    // A microphone plugged in while the pane shows joins both modes' lists.
    server->plugInput({"mic-9", "Conference Microphone"});
    // The new microphone is appended, and each mode keeps the device it had chosen.
    EXPECT_EQ(pane.speakerIn()->itemTitles().back(), "Conference Microphone");
    EXPECT_EQ(pane.headsetIn()->titleOfSelectedItem(), "USB Headset Microphone");

    // The check boxes write every mode's key.
    click(*pane.reduceEcho());
    // The state is read after the click, so the test does not depend on where the box started.
    const bool echo = pane.reduceEcho()->state() == platform::OnState;
    EXPECT_EQ(setting("media", "headsetReduceEcho")->boolSetting(), echo);
    EXPECT_EQ(setting("media", "speakerReduceEcho")->boolSetting(), echo);
    click(*pane.enableAutoGainControl());
    const bool gain = pane.enableAutoGainControl()->state() == platform::OnState;
    for (const char* key : {"enableAutoGainControl", "headsetEnableAutoGainControl",
                            "speakerEnableAutoGainControl"})
        EXPECT_EQ(setting("media", key)->boolSetting(), gain) << key;
    click(*pane.reduceBackgroundNoise());
    EXPECT_EQ(setting("media", "headsetReduceNoise")->boolSetting(),
              pane.reduceBackgroundNoise()->state() == platform::OnState);
    click(*pane.zeroTouch());
    // One click turns zero-touch configuration on.
    EXPECT_TRUE(setting("devices", "zeroTouchConfig")->boolSetting());

    // The device test opens on its pane.
    click(*pane.testDevices());
    // ASSERT, because the lines below dereference the shared controller.
    ASSERT_TRUE(TroubleshootingWindowController::sharedControllerExists());
    auto& troubleshooting = TroubleshootingWindowController::sharedTroubleshootingWindowController();
    EXPECT_TRUE(troubleshooting.window()->isVisible());
    EXPECT_EQ(troubleshooting.currentIdentifier(), std::optional<std::string>("Devices"));
}

TEST_F(DevicesPaneTest, CaptureSizesByIndexAndBack) {
    // Each row is a size, whether HD is on, and the index it gets. 352×288 is 1 and 720×480 is 2.
    // 1280×720 is 0 without HD and 3 with it. Sizes not listed, such as 640×480, fall to 0, the
    // same index as 176×144.
    const struct {
        long width, height;
        bool hd;
        long index;
    } shown[] = {{352, 288, false, 1}, {720, 480, false, 2}, {1280, 720, false, 0},
                 {1280, 720, true, 3}, {640, 480, true, 0},  {176, 144, false, 0}};
    for (const auto& s : shown)
        EXPECT_EQ(PrefsDevicesController::indexForCaptureSize(s.width, s.height, s.hd), s.index)
            << s.width << "x" << s.height;
    // Index back to size. -1 and 7 are out of range and give 352×288, the same as index 1.
    const struct {
        long index, width, height;
    } written[] = {{0, 176, 144}, {1, 352, 288}, {2, 720, 480}, {3, 1280, 720}, {-1, 352, 288},
                   {7, 352, 288}};
    for (const auto& w : written) {
        const auto size = PrefsDevicesController::captureSizeForIndex(w.index);
        EXPECT_EQ(size.width, w.width);
        EXPECT_EQ(size.height, w.height);
    }

    // HD adds a fourth resolution to the popup.
    setFeatures({{"high_definition_video_enabled", true}});
    PrefsDevicesController& pane = open([] {
        setting("media", "videoCaptureWidth")->setLongSetting(1280, true);
        setting("media", "videoCaptureHeight")->setLongSetting(720, true);
    });
    EXPECT_EQ(pane.cameraResolution()->numberOfItems(), 4);
    // 1280×720 with HD on is index 3.
    EXPECT_EQ(pane.cameraResolution()->titleOfSelectedItem(), "HD widescreen");
    chooseItem(*pane.cameraResolution(), "High resolution");
    // "High resolution" writes index 2's size, 720×480.
    EXPECT_EQ(setting("media", "videoCaptureWidth")->longSetting(), 720);
    EXPECT_EQ(setting("media", "videoCaptureHeight")->longSetting(), 480);
}

TEST_F(DevicesPaneTest, WithoutVideoOrDevicesShowingThePaneWritesNothing) {
    setFeatures({{"allow_video", false}});
    // No output devices at all for this test.
    server->outputDevices.clear();
    PrefsDevicesController& pane = open([] {
        setting("media", "videoCaptureWidth")->setLongSetting(720, true);
        setting("media", "videoCaptureHeight")->setLongSetting(480, true);
        setting("devices", "cameraChoice")->setStringSetting("Integrated Camera", true);
        setting("devices", "headsetModeLineOutChoice")->setStringSetting("", true);
    });
    // The camera box is hidden, and its popups are off and empty.
    EXPECT_TRUE(pane.cameraBox()->isHidden());
    EXPECT_FALSE(pane.camera()->isEnabled());
    EXPECT_EQ(pane.camera()->numberOfItems(), 0);
    EXPECT_FALSE(pane.cameraResolution()->isEnabled());
    // The seeded size and camera are left as they were.
    EXPECT_EQ(setting("media", "videoCaptureWidth")->longSetting(), 720);
    EXPECT_EQ(setting("media", "videoCaptureHeight")->longSetting(), 480);
    EXPECT_EQ(setting("devices", "cameraChoice")->stringSetting(), "Integrated Camera");
    EXPECT_EQ(pane.headsetOut()->numberOfItems(), 0);
    // With no output device the empty choice stays empty. Compare the missing speaker above, which
    // was replaced by the first device.
    EXPECT_EQ(setting("devices", "headsetModeLineOutChoice")->stringSetting(), "");
}

TEST_F(DevicesPaneTest, TheDeskPhoneAddressIsKeptCommitted) {
    setFeatures({{"deskphoneEnabled", true}});
    PrefsDevicesController& pane = open(
        [] { setting("devices", "deskphoneSubscriptionUri")->setStringSetting("sip:100@pbx", true); });
    ASSERT_FALSE(pane.deskPhoneSetup()->isHidden());
    auto conversations = engine().phoneService()->getConversationService();
    platform::Window& window = *preferences().window();

    click(*pane.deskPhoneSetup());
    // The setup sheet hangs on the Preferences window.
    ASSERT_EQ(window.attachedSheet(), pane.deskPhoneSetupSheet());
    EXPECT_EQ(pane.deskPhoneUriTextField()->stringValue(), "sip:100@pbx");
    pane.deskPhoneUriTextField()->setStringValue("sip:200@pbx");
    // Cancel closes the sheet without storing the edited address.
    pane.deskPhoneSetupsCancel(nullptr);
    EXPECT_EQ(window.attachedSheet(), nullptr);
    EXPECT_EQ(setting("devices", "deskphoneSubscriptionUri")->stringSetting(), "sip:100@pbx");

    conversations->setUseDeskphone(true);
    ASSERT_TRUE(conversations->usingDeskphone());
    click(*pane.deskPhoneSetup());
    typeInto(*pane.deskPhoneUriTextField(), "sip:300@pbx");
    // Return ends the sheet like its OK button: the typed address is committed.
    screen->key(U'\r');
    settle();
    EXPECT_EQ(window.attachedSheet(), nullptr);
    EXPECT_EQ(setting("devices", "deskphoneSubscriptionUri")->committedValue().stringValue(),
              "sip:300@pbx");
    // Still using the desk phone: a non-empty address keeps it on.
    EXPECT_TRUE(conversations->usingDeskphone());

    click(*pane.deskPhoneSetup());
    pane.deskPhoneUriTextField()->setStringValue("");
    // OK with an empty field.
    pane.deskPhoneSetupOK(nullptr);
    EXPECT_EQ(setting("devices", "deskphoneSubscriptionUri")->committedValue().stringValue(), "");
    EXPECT_FALSE(conversations->usingDeskphone()) << "an empty address stops using the desk phone";
}

// The text the message area under the call entry shows ("" when none), and a click on its
// link of the action.
QXLinkTextView* messageText() {
    // The first link text view among the area's direct subviews is taken. It is returned only
    // while it sits in a window. No area means an empty list and so null.
    platform::View* area = PrimaryModuleController::sharedController().messageView();
    for (const auto& view : area ? area->subviews() : std::vector<std::shared_ptr<platform::View>>{})
        if (auto* text = dynamic_cast<QXLinkTextView*>(view.get()))
            return text->window() ? text : nullptr;
    return nullptr;
}
std::string shownMessage() {
    const auto* text = messageText();
    // An empty string when no message shows.
    std::string shown = text ? text->string() : std::string();
    // The centred paragraph ends with its line break.
    if (!shown.empty() && shown.back() == '\n')
        shown.pop_back();
    return shown;
}

// owen's desk phone, from the toolbar's Deskphone button: it connects and lets go; an address
// on a host nobody serves fails with its two links, retried as it is and then configured
// through its link and retried with the address mended.
TEST_F(DevicesPaneTest, TheDeskphoneButtonConnectsAndAFailedDeskphoneIsRetriedAndConfigured) {
    // Signs in as a user whose account shows the Deskphone button.
    signInToMainView("owen", "handset");
    QXImageButton* button =
        ToolbarController::sharedController().button(ToolbarController::deskPhoneTag);
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->isHidden()) << "his switch and his address on file show it";
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(button->state(), platform::OffState);
    // Scans the view's bounds every 3 points across and 2 down for a point whose link is `action`,
    // then clicks it in window coordinates.
    const auto clickLink = [&](const std::string& action) {
        QXLinkTextView* text = messageText();
        ASSERT_NE(text, nullptr) << "no message shows";
        std::optional<platform::Point> onLink;
        const platform::Rect b = text->bounds();
        for (double y = 1; y < b.height() && !onLink; y += 2)
            for (double x = 1; x < b.width() && !onLink; x += 3)
                if (text->linkAtPoint({x, y}) == action)
                    onLink = platform::Point{x, y};
        ASSERT_TRUE(onLink) << action << " is not drawn in: " << text->string();
        screen->click(*text->window(), text->convertPointToView(*onLink, nullptr));
        settle();
    };
    // The failure text: two lines, a blank line, then the two link lines.
    const std::string failed = "Cannot make or receive calls at this time\nFailed to connect to "
                               "Deskphone\n\nClick here to retry\nClick here to configure";

    // The button turns on as soon as it is clicked, before the connection is made.
    click(*button);
    settle();
    EXPECT_EQ(shownMessage(), "Connecting to Deskphone, please wait...");
    EXPECT_EQ(button->state(), platform::OnState);
    // The scripted connection completes after a second.
    runFor(1);
    settle();
    EXPECT_EQ(shownMessage(), "Deskphone connected");
    runFor(7.5);
    settle();
    // 7.5 seconds after "Deskphone connected" the status message is empty.
    EXPECT_EQ(PrimaryModuleController::sharedController().statusMessage().string(), "")
        << "the connected message goes by itself after 7 seconds";
    // The session's first message stays 2 seconds longer on the screen.
    runFor(2.5);
    settle();
    EXPECT_EQ(shownMessage(), "");
    // The message has gone, but the desk phone stays chosen.
    EXPECT_EQ(button->state(), platform::OnState);

    click(*button);
    settle();
    EXPECT_EQ(shownMessage(), "Disconnecting Deskphone, please wait...");
    // Disconnecting turns the button off at once.
    EXPECT_EQ(button->state(), platform::OffState);
    runFor(1);
    settle();
    EXPECT_EQ(shownMessage(), "Deskphone disconnected");

    // An address on a host the demo refuses, typed into the Devices pane's sheet.
    screen->key(U',', platform::CommandKeyMask);
    // Command-comma opens Preferences, and the Devices pane is chosen from there.
    PrefsDevicesController& pane = choose<PrefsDevicesController>("Devices");
    click(*pane.deskPhoneSetup());
    ASSERT_EQ(preferences().window()->attachedSheet(), pane.deskPhoneSetupSheet());
    // The sheet starts from the user's address on file.
    EXPECT_EQ(pane.deskPhoneUriTextField()->stringValue(), "sip:desk-owen@pbx.lumiq.example");
    // An address on a host that fails to connect.
    typeAndReturn(*pane.deskPhoneUriTextField(), "sip:desk-owen@nowhere");
    // Closing the window is what gets the new address used below.
    preferences().window()->performClose(nullptr);
    settle();

    click(*button);
    settle();
    EXPECT_EQ(shownMessage(), "Connecting to Deskphone, please wait...");
    runFor(1);
    settle();
    EXPECT_EQ(shownMessage(), failed);
    runFor(10);
    settle();
    // Unlike the connected message, the failure is still there 10 seconds later.
    EXPECT_EQ(shownMessage(), failed) << "a failure stays";
    EXPECT_EQ(button->state(), platform::OnState) << "the desk phone stays chosen";

    // The retry link tries the same address again, and it fails again.
    clickLink("retryDeskphone");
    EXPECT_EQ(shownMessage(), "Connecting to Deskphone, please wait...");
    runFor(1);
    settle();
    EXPECT_EQ(shownMessage(), failed);

    // The configure link opens Preferences on the Devices pane.
    clickLink("configureDeskphone");
    ASSERT_TRUE(preferences().window()->isVisible());
    EXPECT_EQ(preferences().currentIdentifier(), std::optional<std::string>("Devices"));
    auto devices = std::dynamic_pointer_cast<PrefsDevicesController>(preferences().pane("Devices"));
    ASSERT_TRUE(devices);
    click(*devices->deskPhoneSetup());
    // The sheet shows the failing address typed earlier.
    EXPECT_EQ(devices->deskPhoneUriTextField()->stringValue(), "sip:desk-owen@nowhere");
    // Puts back the address on file.
    typeAndReturn(*devices->deskPhoneUriTextField(), "sip:desk-owen@pbx.lumiq.example");
    preferences().window()->performClose(nullptr);
    settle();
    // Retried through the failure message's link, this time with the mended address.
    clickLink("retryDeskphone");
    EXPECT_EQ(shownMessage(), "Connecting to Deskphone, please wait...");
    runFor(1);
    settle();
    EXPECT_EQ(shownMessage(), "Deskphone connected");
    // The button has stayed on through the failures and the retries.
    EXPECT_EQ(button->state(), platform::OnState);
}

} // namespace
} // namespace app_test
