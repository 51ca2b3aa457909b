/*
 * Tests the device-test pane of the troubleshooting window against a scripted sound server: its
 * microphone verdicts and their ten-second timer, its device pop-ups, its speaker test and meter,
 * its headset and speaker modes, and the toolbar's test-call button. Each case signs in and opens
 * the window on the "Devices" pane through the fixture's open(). The case then drives the pane by
 * changing the scripted server's devices or levels, or by clicking controls, and lets time pass
 * with runFor() or settle(). The fixture owns no server: it hands it to the shared sound server
 * slot and keeps only a raw pointer to script it.
 */
#include "app/base/Indicators.h"
#include "app/core/SignInTestSupport.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "app/troubleshooting/TrsDeviceController.h"
#include "engine/AudioDeviceTest.h"
#include "engine/ConversationService.h"
#include "engine/SettingLists.h"
#include "fixtures/ScriptedSoundServer.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Slider.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Toolbar.h"

namespace app_test {
namespace {

using sound_fixture::ScriptedSoundServer;

// The troubleshooting window and its device test, signed in as the demo user, over a sound
// server the test scripts.
class DeviceTestPaneTest : public SignInTest {
protected:
    // Every case starts with a scripted server that has an extra input whose description ends in
    // "(Default)", so the pop-up tests can check that such a name is not offered.
    void SetUp() override {
        SignInTest::SetUp();
        auto owned = std::make_unique<ScriptedSoundServer>();
        // The raw pointer stays valid only while the shared slot holds the server, which lasts
        // until the end of TearDown.
        server = owned.get();
        server->inputDevices.push_back({"mic-0", "Built-in Microphone (Default)"});
        platform::SoundServer::setShared(std::move(owned));
    }
    // The order matters: the menu hook is cleared and the window controller released while the
    // scripted server is still shared, and the server is dropped from the slot only after the
    // signed-in session is torn down.
    void TearDown() override {
        platform::Menu::setTrackingHook({});
        TroubleshootingWindowController::releaseSharedController();
        SignInTest::TearDown();
        platform::SoundServer::setShared(nullptr);
    }
    static TroubleshootingWindowController& troubleshooting() {
        return TroubleshootingWindowController::sharedTroubleshootingWindowController();
    }
    static std::shared_ptr<PhoneService> phone() { return engine().phoneService(); }
    // Reads one entry of the preference tree under preferences/devices, such as
    // "headsetModeLineInChoice", which the pane writes when a pop-up choice is made.
    static std::shared_ptr<SettingBlock> devices(const char* key) {
        return phone()->getPreferenceSettings()->sub("preferences")->sub("devices")->sub(key);
    }
    // Signs in and opens the window on the device test from the Help menu's command.
    TrsDeviceController& open() {
        signInToMainView();
        controller().openTroubleshootingWindow(nullptr);
        // The pane is chosen without animation, and settle() then lets the posted work of showing
        // it finish before the pane is fetched.
        troubleshooting().displayViewWithIdentifier("Devices", false);
        settle();
        // If the pane is not a TrsDeviceController the EXPECT fails, but the null pointer is still
        // dereferenced on return, so callers rely on this cast succeeding.
        auto pane = std::dynamic_pointer_cast<TrsDeviceController>(troubleshooting().devices());
        EXPECT_TRUE(pane);
        EXPECT_EQ(troubleshooting().currentIdentifier(), std::optional<std::string>("Devices"));
        return *pane;
    }
    // Makes a pop-up choice without a real menu: while the click tracks the menu, the hook picks
    // the item whose title matches, or cancels when no item has that title.
    void chooseItem(platform::PopUpButton& popUp, const std::string& title) {
        platform::Menu::setTrackingHook([title](platform::Menu& menu) {
            const long at = menu.indexOfItemWithTitle(title);
            if (at >= 0)
                menu.finishTrackingWithItem(menu.itemAtIndex(at));
            else
                menu.cancelTracking();
        });
        click(popUp);
        // The hook is removed straight after the click so that later clicks in the case are not
        // scripted by this title.
        platform::Menu::setTrackingHook({});
        settle();
    }

    // Checks a pane whose levels are made up because no device could be reached. The mic verdict
    // must say nothing was heard, the meters must stay at 0, and Play must end on its own.
    void expectNothingHeardOrPlayed(TrsDeviceController& pane) {
        ASSERT_TRUE(pane.playButton()->isEnabled());
        // 1.5 seconds is enough for the pane to give its "nothing was heard" text, well before the
        // ten-second verdict.
        runFor(1.5);
        EXPECT_EQ(pane.micText()->stringValue(), "No sound input device: nothing was heard.");
        EXPECT_EQ(pane.micImageName(), "AccountConnection_Failed");
        EXPECT_EQ(pane.micLevel()->doubleValue(), 0) << "a made-up voice moved the meter";
        click(*pane.playButton());
        runFor(0.5);
        // Playing to no device ends within half a second, and the button goes back to "Play".
        EXPECT_FALSE(pane.playing());
        EXPECT_EQ(pane.playButton()->title(), "Play");
        EXPECT_EQ(pane.speakerText()->stringValue(), "No sound output device: nothing was played.");
        EXPECT_EQ(pane.speakerImageName(), "AccountConnection_Failed");
        EXPECT_EQ(pane.speakerLevel()->doubleValue(), 0);
        // The verdict's time passes: still no word of working devices.
        runFor(10.5);
        // By this point 1.5 + 0.5 + 10.5 = 12.5 seconds have passed, past the ten-second verdict,
        // and neither text has been replaced by a working or failed verdict.
        EXPECT_EQ(pane.micText()->stringValue(), "No sound input device: nothing was heard.");
        EXPECT_EQ(pane.speakerText()->stringValue(), "No sound output device: nothing was played.");
    }

    // Not owned. It is set in SetUp from the unique_ptr moved into the shared slot.
    ScriptedSoundServer* server = nullptr;
};

// The thresholds traced here are these. A level of 15 moves the meter but leaves micState at 0
// (evaluating). After 9.9 seconds the state is still 0, and after 10.1 seconds it is 2 (failed). A
// later level of 16 makes it 1 (working).
TEST_F(DeviceTestPaneTest, TheMicrophoneIsWorkingAtSixteenAndFailedAfterTenQuietSeconds) {
    TrsDeviceController& pane = open();
    EXPECT_EQ(pane.setupCaption()->stringValue(), "Headset Setup");
    EXPECT_EQ(pane.switchButton()->title(), "Switch to \"Speaker Setup\"");
    EXPECT_EQ(pane.micText()->stringValue(), "Evaluating, please speak into the microphone.");
    EXPECT_EQ(pane.micImageName(), "AccountConnection_InProgress");
    EXPECT_EQ(pane.speakerText()->stringValue(), "Evaluating, please play the test sound.");
    EXPECT_TRUE(pane.micSuggestions()->isHidden());
    // ASSERT, because the cases below script levels into the open input stream.
    ASSERT_NE(server->openInput(), nullptr) << "the microphone is measured while the pane shows";

    server->hear(15);
    EXPECT_EQ(pane.micState(), 0);
    EXPECT_EQ(pane.micLevel()->doubleValue(), 15);
    runFor(9.9);
    EXPECT_EQ(pane.micState(), 0);
    runFor(0.2);
    EXPECT_EQ(pane.micState(), 2);
    EXPECT_EQ(pane.micImageName(), "AccountConnection_Failed");
    EXPECT_EQ(pane.micText()->stringValue(), "Your voice was not detected, please");
    EXPECT_FALSE(pane.micSuggestions()->isHidden());

    // Speaking after the verdict still turns it round.
    server->hear(16);
    // A level of 16 after the failed verdict changes the state at once, with no further waiting.
    EXPECT_EQ(pane.micState(), 1);
    EXPECT_EQ(pane.micText()->stringValue(), "Your microphone works.");
    EXPECT_EQ(pane.micImageName(), "AccountConnection_Good");
    EXPECT_TRUE(pane.micSuggestions()->isHidden());

    // Hidden, the pane measures nothing and no verdict comes.
    troubleshooting().displayViewWithIdentifier("Audio", false);
    // Hiding the pane closes every stream, cancels the pending verdict and stops the engine's
    // level reports.
    EXPECT_TRUE(server->streams().empty());
    EXPECT_FALSE(pane.evaluationPending());
    EXPECT_FALSE(phone()->reportingAudioDeviceLevels());
}

// The timer trace runs as follows. After 6 seconds a new microphone is chosen, which restarts the
// test. After 4.5 more seconds (10.5 from the first showing, but 4.5 from the restart) no verdict
// has come. After 5.6 more (10.1 from the restart) the microphone has failed.
TEST_F(DeviceTestPaneTest, ADeviceChangeRestartsTheTestWithOneTimer) {
    TrsDeviceController& pane = open();
    // The scripted server's "(Default)" input added in SetUp is left out of this list.
    EXPECT_EQ(pane.micDevices()->itemTitles(),
              (std::vector<std::string>{"Desk Microphone", "USB Headset Microphone"}))
        << "a name marked as the default is not offered";
    runFor(6);
    chooseItem(*pane.micDevices(), "USB Headset Microphone");
    // Choosing in the microphone pop-up writes only the headset-mode input key; the output key
    // keeps what its own pop-up shows.
    EXPECT_EQ(devices("headsetModeLineInChoice")->stringSetting(), "USB Headset Microphone");
    EXPECT_EQ(devices("headsetModeLineOutChoice")->stringSetting(),
              pane.speakerDevices()->titleOfSelectedItem())
        << "the speaker pop-up was not touched";
    EXPECT_EQ(server->openInput()->device, "mic-2") << "the new device is measured";
    // The first showing's timer was cancelled: no early verdict at ten seconds.
    runFor(4.5);
    EXPECT_EQ(pane.micState(), 0);
    runFor(5.6);
    EXPECT_EQ(pane.micState(), 2);

    // A device that goes away leaves its pop-up; a choice not in the list selects nothing.
    server->pullInput("mic-2");
    // pullInput only changes the scripted devices, and settle() lets the pane rebuild its pop-up
    // from the change.
    settle();
    EXPECT_EQ(pane.micDevices()->itemTitles(), std::vector<std::string>{"Desk Microphone"});
    // The stored choice still names the pulled device, which is no longer an item, so the pop-up
    // selects nothing (-1) rather than falling back to another item.
    EXPECT_EQ(pane.micDevices()->indexOfSelectedItem(), -1);
}

// A pop-up whose stored device is unplugged shows no selection; choosing in the other pop-up
// writes only that one, so the unplugged device is chosen again when it comes back.
TEST_F(DeviceTestPaneTest, AChoiceWritesOnlyItsOwnPopUp) {
    // Both cases run on the same open pane. The second case starts with the devices that the first
    // case put back.
    TrsDeviceController& pane = open();
    const struct {
        const char* what;
        const char* pulledKey;
        const char* pulledChoice;
        const char* otherKey;
        const char* otherChoice;
        bool pullInput;
    } cases[] = {
        {"microphone unplugged, speaker chosen", "headsetModeLineInChoice",
         "USB Headset Microphone", "headsetModeLineOutChoice", "USB Headset", true},
        {"speaker unplugged, microphone chosen", "headsetModeLineOutChoice", "USB Headset",
         "headsetModeLineInChoice", "Desk Microphone", false},
    };
    for (const auto& c : cases) {
        // pullInput picks which pop-up loses its device in this case: the microphone pop-up when
        // true, the speaker pop-up otherwise.
        auto& pulledPopUp = c.pullInput ? *pane.micDevices() : *pane.speakerDevices();
        auto& otherPopUp = c.pullInput ? *pane.speakerDevices() : *pane.micDevices();
        chooseItem(pulledPopUp, c.pulledChoice);
        ASSERT_EQ(devices(c.pulledKey)->stringSetting(), c.pulledChoice) << c.what;
        // The device is copied by value before it is removed, so that the same entry can be put
        // back later.
        const platform::SoundDevice pulled = c.pullInput ? server->inputDevices[1]
                                                         : server->outputDevices[1];
        // Inputs have a scripted pullInput; outputs are erased by hand and announced with tell().
        if (c.pullInput) {
            server->pullInput(pulled.name);
        } else {
            std::erase_if(server->outputDevices, [&](const auto& d) { return d.name == pulled.name; });
            server->tell();
        }
        settle();
        // ASSERT, because the rest of the case relies on the pulled pop-up having no selection.
        ASSERT_EQ(pulledPopUp.indexOfSelectedItem(), -1) << c.what;

        chooseItem(otherPopUp, c.otherChoice);
        EXPECT_EQ(devices(c.otherKey)->stringSetting(), c.otherChoice) << c.what;
        // A choice in the other pop-up must not rewrite the pulled pop-up's key from that pop-up's
        // empty selection.
        EXPECT_EQ(devices(c.pulledKey)->stringSetting(), c.pulledChoice)
            << c.what << ": the unplugged device's choice is kept";

        if (c.pullInput)
            server->plugInput(pulled);
        else {
            server->outputDevices.push_back(pulled);
            server->tell();
        }
        settle();
        // The kept choice lets the returning device be selected again by title.
        EXPECT_EQ(pulledPopUp.titleOfSelectedItem(), c.pulledChoice)
            << c.what << ": chosen again when it comes back";
    }
}

// A machine without any sound output: the speaker test says so and plays nothing; an output
// plugged in brings the test back, and the last one pulled while the sound plays stops it.
TEST_F(DeviceTestPaneTest, WithoutASoundOutputTheSpeakerTestSaysSo) {
    // The default outputs are copied before they are cleared, so the case can restore them later.
    const auto outputs = server->outputDevices;
    server->outputDevices.clear();
    TrsDeviceController& pane = open();
    const std::string noOutput =
        "No sound output was found. Connect speakers or a headset to test them.";
    EXPECT_EQ(pane.speakerText()->stringValue(), noOutput);
    EXPECT_EQ(pane.speakerImageName(), "AccountConnection_Failed");
    EXPECT_FALSE(pane.playButton()->isEnabled());
    EXPECT_FALSE(pane.noSoundButton()->isEnabled());
    // playSound is called directly because the disabled button would not take a click; even so,
    // nothing must play or open.
    pane.playSound(pane.playButton());
    EXPECT_FALSE(pane.playing());
    EXPECT_EQ(server->openOutput(), nullptr);
    EXPECT_EQ(pane.speakerText()->stringValue(), noOutput) << "never \"Your speakers work.\"";
    EXPECT_EQ(pane.micText()->stringValue(), "Evaluating, please speak into the microphone.")
        << "the microphone is tested as before";

    // Restoring the outputs and telling the pane brings back the "Evaluating" text and an enabled
    // Play button.
    server->outputDevices = outputs;
    server->tell();
    settle();
    EXPECT_EQ(pane.speakerText()->stringValue(), "Evaluating, please play the test sound.");
    ASSERT_TRUE(pane.playButton()->isEnabled());
    click(*pane.playButton());
    ASSERT_TRUE(pane.playing());
    ASSERT_NE(server->openOutput(), nullptr);

    // Removing the last output while the sound plays stops it and closes its stream.
    server->outputDevices.clear();
    server->tell();
    settle();
    EXPECT_FALSE(pane.playing());
    EXPECT_EQ(server->openOutput(), nullptr);
    EXPECT_EQ(pane.speakerText()->stringValue(), noOutput);

    // Without any microphone either, no level is taken for a working one.
    server->inputDevices.clear();
    // With the inputs also gone, the mic text says no microphone was found instead of
    // "Evaluating", and the failed image shows.
    server->tell();
    settle();
    EXPECT_EQ(pane.micText()->stringValue(), "No microphone was found. Connect one to test it.");
    EXPECT_EQ(pane.micImageName(), "AccountConnection_Failed");
}

// A test that reaches no device of the sound server (there is no server, or the chosen devices
// do not open) makes up its levels: the pane never calls that a working microphone or speaker,
// it says that nothing was heard or played, and its meters stay still.
TEST_F(DeviceTestPaneTest, WithoutASoundServerNothingIsSaidToWork) {
    // With answers off the scripted server does not respond, so the pane must fall back to made-up
    // levels.
    server->answers = false;
    expectNothingHeardOrPlayed(open());
}

TEST_F(DeviceTestPaneTest, DevicesThatDoNotOpenAreNotSaidToWork) {
    // Every input and the output in use fail to open, which must give the same outcome as having
    // no server at all.
    server->broken = {"mic-0", "mic-1", "out-1"};
    expectNothingHeardOrPlayed(open());
}

// Play is a toggle that also moves the microphone. While the sound plays the input stream is
// closed; clicking again closes the output and reopens the input.
TEST_F(DeviceTestPaneTest, TheTestSoundPlaysAndItsMeterFollowsTheVolume) {
    TrsDeviceController& pane = open();
    EXPECT_EQ(pane.playButton()->title(), "Play");
    click(*pane.playButton());
    EXPECT_TRUE(pane.playing());
    EXPECT_EQ(pane.playButton()->title(), "Stop");
    EXPECT_EQ(server->openInput(), nullptr) << "the microphone rests while the sound plays";
    ASSERT_NE(server->openOutput(), nullptr);

    const struct {
        int volume, level;
        double meter;
    } meters[] = {{50, 30, 75}, {100, 16, 80}, {0, 90, 0}, {33, 7, 11}};
    for (const auto& m : meters) {
        pane.volume()->setDoubleValue(m.volume);
        // Setting the slider's value does not fire its action, so volumeChanged is called by hand
        // to push the volume to the phone service.
        pane.volumeChanged(pane.volume());
        EXPECT_EQ(phone()->speakerVolume(), m.volume);
        pane.speakerOutputLevelChanged(m.level);
        EXPECT_EQ(pane.speakerLevel()->doubleValue(), m.meter) << m.volume << " " << m.level;
    }
    // The row with volume 0 and level 90 (and the rows with 30 or 16) count as heard even though
    // the meter shows 0, because the verdict reads the raw level.
    EXPECT_EQ(pane.speakerState(), 1) << "the raw level passed 16, whatever the volume";
    EXPECT_EQ(pane.speakerText()->stringValue(), "Your speakers work.");

    // The engine's own chime reaches the meter through the scripted server.
    pane.speakerLevel()->setDoubleValue(0);
    phone()->setSpeakerVolume(100);
    server->pump(3);
    settle();
    EXPECT_GT(pane.speakerLevel()->doubleValue(), 300);

    // A device change while it plays restarts the test with the speaker already working.
    chooseItem(*pane.speakerDevices(), "USB Headset");
    // A new output while the sound plays keeps the speaker's working verdict and restarts only the
    // microphone at 0.
    EXPECT_EQ(pane.speakerState(), 1);
    EXPECT_EQ(pane.micState(), 0);
    EXPECT_EQ(server->openOutput()->device, "out-2");

    // "No sound" swaps the speaker text for suggestions and shows them.
    click(*pane.noSoundButton());
    EXPECT_TRUE(pane.showingNoSoundSug());
    EXPECT_EQ(pane.speakerText()->stringValue(), "If you can not hear sound, check if");
    EXPECT_FALSE(pane.speakerSuggestions()->isHidden());
    click(*pane.playButton());
    EXPECT_FALSE(pane.playing());
    EXPECT_EQ(server->openOutput(), nullptr);
    EXPECT_NE(server->openInput(), nullptr);
}

// The stored speaker-mode input choice is written before switching, so the microphone pop-up in
// speaker mode shows "Desk Microphone".
TEST_F(DeviceTestPaneTest, ASwitchedModeIsSwitchedBackOnceWhenThePaneHides) {
    TrsDeviceController& pane = open();
    devices("speakerModeLineInChoice")->setStringSetting("Desk Microphone", true);
    click(*pane.switchButton());
    settle();
    EXPECT_TRUE(phone()->speakerEnabled());
    EXPECT_TRUE(pane.playButton()->isHidden());
    EXPECT_EQ(pane.setupCaption()->stringValue(), "Speaker Setup");
    EXPECT_EQ(pane.switchButton()->title(), "Switch to \"Headset Setup\"");
    EXPECT_EQ(pane.speakerText()->stringValue(), "Evaluating...");
    EXPECT_EQ(pane.micDevices()->titleOfSelectedItem(), "Desk Microphone");

    troubleshooting().displayViewWithIdentifier("Audio", false);
    settle();
    // Hiding the pane undoes a mode switch that was made in the pane.
    EXPECT_FALSE(phone()->speakerEnabled()) << "switched in the pane, switched back";

    // The user turns the speaker phone on elsewhere: showing and hiding the pane keeps it on.
    phone()->enableSpeaker(true);
    settle();
    troubleshooting().displayViewWithIdentifier("Devices", false);
    troubleshooting().displayViewWithIdentifier("Audio", false);
    settle();
    EXPECT_TRUE(phone()->speakerEnabled());
}

TEST_F(DeviceTestPaneTest, TheWindowsPanesAndItsTestCallButton) {
    // The first window is built with the connect service on and then released, so that the next
    // showWindow builds a new window from the new features.
    setFeatures({{"connectServiceEnabled", true}});
    open();
    TroubleshootingWindowController::releaseSharedController();

    setFeatures({{"connectServiceEnabled", false}, {"advanced_logging", false}});
    troubleshooting().showWindow(nullptr);
    troubleshooting().displayViewWithIdentifier("Devices", false);
    auto* button = troubleshooting().testCallButton();
    ASSERT_NE(button, nullptr);
    // The button exists in the toolbar even when hidden; with the connect service off it stays
    // hidden.
    EXPECT_TRUE(button->isHidden()) << "no hosted service, no test call";
    auto pane = std::dynamic_pointer_cast<TrsDeviceController>(troubleshooting().devices());
    // With advanced_logging off, the pane's diagnostic link is hidden.
    EXPECT_TRUE(pane->diagnosticLinkButton()->isHidden());
    TroubleshootingWindowController::releaseSharedController();

    setFeatures({{"connectServiceEnabled", true}, {"advanced_logging", true}});
    auto connect = phone()->getConnectService();
    // The button's enabled state follows the connect service's first state flag: true enables it,
    // false disables it, with the second flag left true throughout.
    connect->setState(true, true);
    troubleshooting().showWindow(nullptr);
    button = troubleshooting().testCallButton();
    EXPECT_FALSE(button->isHidden());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_NE(button->superview(), nullptr) << "it sits in the toolbar";
    connect->setState(false, true);
    EXPECT_FALSE(button->isEnabled()) << "signed in but no longer connected";
    connect->setState(true, true);
    EXPECT_TRUE(button->isEnabled());

    // Clicking it calls the service's test number.
    click(*button);
    settle();
    const auto conversations = phone()->getConversationService()->getAllConversations();
    // Exactly one conversation is started by the click.
    ASSERT_EQ(conversations.size(), 1u);
    ASSERT_FALSE(conversations.front()->participants().empty());
    EXPECT_EQ(conversations.front()->participants().front()->address(),
              "sip:echo@sip.lumiq.example");

    troubleshooting().displayViewWithIdentifier("Devices", false);
    auto devicesPane = std::dynamic_pointer_cast<TrsDeviceController>(troubleshooting().devices());
    EXPECT_FALSE(devicesPane->diagnosticLinkButton()->isHidden());
    // The link switches the same window to the "Diagnostics" pane.
    click(*devicesPane->diagnosticLinkButton());
    EXPECT_EQ(troubleshooting().currentIdentifier(), std::optional<std::string>("Diagnostics"));
}

} // namespace
} // namespace app_test
