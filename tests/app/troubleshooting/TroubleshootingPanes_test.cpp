#include "app/AppTestSupport.h"
#include "app/LoopbackHTTPServer.h"
#include "app/base/SettingPath.h"
#include "app/troubleshooting/FeedbackWindowController.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "app/troubleshooting/TrsAudioController.h"
#include "app/troubleshooting/TrsDiagnosticController.h"
#include "app/troubleshooting/TrsNetworkController.h"
#include "app/troubleshooting/TrsVideoController.h"
#include "engine/LogPackage.h"
#include "engine/Scenario.h"
#include "engine/SupportServiceClient.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Cell.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/OutlineView.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/WindowServer.h"
#include "platform/kit/Workspace.h"
#include "platform/screen/HeadlessScreen.h"
#include "support/DateFormatting.h"
#include "support/Notifications.h"
#include "widgets/QXHyperlinkButton.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <fstream>
#include <thread>

namespace app_test {
namespace {

namespace fs = std::filesystem;
constexpr const char* kDave = "sip:dave@sip.lumiq.example";
const std::string kAccepted = "<plist><dict><key>result</key><string>ok</string>"
                              "<key>reference</key><string>LQ-4242</string></dict></plist>";

// The troubleshooting and feedback windows on the headless screen, signed in as the demo user,
// with the support service at a loopback server.
class TroubleshootingPanesTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        screen = &platform::HeadlessScreen::install();
        initializeDemoEngine();
        signInDemoUser();
        useService(server.url(""));
        SettingPath<std::int64_t>("preferences/support/timeout").write(2, true);
    }
    void TearDown() override {
        FeedbackWindowController::releaseSharedFeedbackWindowController();
        TroubleshootingWindowController::releaseSharedController();
        SupportServiceClient::setTransport(nullptr);
        platform::WindowServer::shared().reset();
        platform::setScreenBackend(nullptr);
        AppTest::TearDown();
    }
    static void useService(const std::string& address) {
        SettingPath<std::string>("preferences/support/serviceAddress").write(address, true);
    }
    static TroubleshootingWindowController& window() {
        return TroubleshootingWindowController::sharedTroubleshootingWindowController();
    }
    static TroubleshootingWindowController& showing(const char* identifier) {
        auto& w = window();
        w.showWindow(nullptr);
        w.displayViewWithIdentifier(identifier, false);
        return w;
    }
    // The service answers on its own thread: both clocks run until `done`.
    static bool waitFor(const std::function<bool()>& done, double seconds = 10) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            platform::RunLoop::main().runFor(0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        settle();
        return done();
    }
    static void pass(double seconds) {
        platform::RunLoop::main().runFor(seconds);
        settle();
    }
    static std::shared_ptr<Conversation> connectedCall(bool video = false) {
        auto service = engine().phoneService()->getConversationService();
        auto call = video ? service->videoConversation(kDave, -1)
                          : service->audioConversation(kDave, -1);
        for (int i = 0; i < 40 && call && !call->isEstablished(); ++i)
            pass(0.1);
        EXPECT_TRUE(call && call->isEstablished());
        return call;
    }
    static bool visible(const platform::View* view) {
        return view && !view->isHiddenOrHasHiddenAncestor();
    }
    static std::string text(const trs_pane::Verdict& verdict) {
        return verdict.text->stringValue();
    }
    void click(platform::View& view) {
        screen->click(*view.window(), view.convertPointToView(view.bounds().center(), nullptr));
    }
    // The button of `view` with the title `title`.
    static platform::Button& button(platform::View& view, std::string_view title) {
        for (const auto& sub : view.subviews())
            if (auto* b = dynamic_cast<platform::Button*>(sub.get()); b && b->title() == title)
                return *b;
        ADD_FAILURE() << "no button " << title;
        throw std::runtime_error("no button");
    }

    platform::HeadlessScreen* screen = nullptr;
    LoopbackHTTPServer server;
};

// Before any call the pane says it has too little to go on and shows no figures; a call's
// figures then come in with the one-second refresh, in the pane's words and units; hiding the
// pane stops its timer.
TEST_F(TroubleshootingPanesTest, TheAudioPaneFillsFromTheCallAndRefreshesWhileShown) {
    auto& w = showing("Audio");
    TrsAudioController& audio = *w.audio();
    EXPECT_EQ(text(audio.connection()), "You are connected to the internet");
    EXPECT_EQ(text(audio.account()), "You are successfully registered with a SIP server.");
    EXPECT_EQ(text(audio.sendReceive()), "Not enough data available for audio diagnostics.");
    EXPECT_FALSE(visible(audio.quality().text.get())) << "no quality row without data";
    EXPECT_TRUE(visible(audio.noResults()));
    EXPECT_FALSE(visible(audio.results()));

    engine().phoneService()->getDiagnosticService()->mediaRecorder().setMediaPath(
        kDave, MediaPath{10, 0.02, 80, ""});
    auto call = connectedCall();
    pass(3);
    EXPECT_TRUE(visible(audio.results())) << "the timer redrew the pane during the call";
    EXPECT_EQ(audio.receivedMOS()->stringValue(), "Unavailable") << "too early for a quality";
    pass(7);
    EXPECT_EQ(text(audio.sendReceive()), "Audio sent and received OK.");
    EXPECT_TRUE(visible(audio.quality().text.get()));
    EXPECT_EQ(text(audio.quality()), "Your audio quality is good");
    EXPECT_EQ(audio.incomingBandwidth()->stringValue(), "64 kbps");
    EXPECT_EQ(audio.outgoingBandwidth()->stringValue(), "64 kbps");
    EXPECT_EQ(audio.audioLayerLatency()->stringValue(), "60 ms");
    EXPECT_EQ(audio.networkLayerLatency()->stringValue(), "50 ms");
    audio.refresh();
    const auto figures = engine().phoneService()->getDiagnosticService()->callStatistics();
    EXPECT_EQ(audio.audioReceived()->stringValue(),
              std::to_string(figures->localAudioPacketsReceived()) + " packets");
    EXPECT_EQ(audio.receivedMOS()->stringValue(),
              platform::formatString("%.1f", figures->localAudioMosScore()));
    EXPECT_EQ(audio.timeStamp()->stringValue().rfind("Call statistics from: ", 0), 0u);

    ASSERT_TRUE(audio.refreshTimer());
    EXPECT_DOUBLE_EQ(audio.refreshTimer()->timeInterval(), 1.0);
    auto timer = audio.refreshTimer()->shared_from_this();
    w.displayViewWithIdentifier("Devices", false);
    EXPECT_FALSE(timer->isValid()) << "a hidden pane refreshes nothing";
    call->end();
    settle();
}

// The verdict on sending and receiving follows the codecs: different ones are a warning.
TEST_F(TroubleshootingPanesTest, DifferentCodecsOnTheTwoSidesAreAWarning) {
    engine().phoneService()->getDiagnosticService()->mediaRecorder().setMediaPath(
        kDave, MediaPath{10, 0, 80, "G.729"});
    auto call = connectedCall();
    pass(6);
    auto& w = showing("Audio");
    TrsAudioController& audio = *w.audio();
    EXPECT_EQ(text(audio.sendReceive()),
              "The sending and receiving codecs are different on this call, which may affect "
              "audio quality.");
    EXPECT_EQ(audio.incomingBandwidth()->stringValue(), "8 kbps");
    call->end();
    settle();
}

TEST_F(TroubleshootingPanesTest, TheVideoPaneShowsTheVideoOfAVideoCall) {
    engine().featuresService()->setFeatureAvailable("allow_video", true);
    auto& w = showing("Video");
    TrsVideoController& video = *w.video();
    EXPECT_TRUE(visible(video.noResults()));
    auto call = connectedCall(true);
    pass(4);
    EXPECT_TRUE(visible(video.results()));
    EXPECT_FALSE(video.localVideoCodec()->stringValue().empty());
    EXPECT_NE(video.videoReceived()->stringValue().find(" packets"), std::string::npos);
    EXPECT_DOUBLE_EQ(video.refreshTimer()->timeInterval(), 2.0);
    call->end();
    settle();
}

// The network pane, which no toolbar item shows, in a window of its own: the demo's firewall
// lets calls through; a dropped network blocks them, and the pane checks again by itself.
TEST_F(TroubleshootingPanesTest, TheNetworkPaneChecksAgainWhenTheNetworkGoes) {
    auto& w = window();
    TrsNetworkController& network = *w.network();
    auto own = platform::make<platform::Window>(network.view()->frame(), platform::TitledWindowMask);
    own->setReleasedWhenClosed(false);
    own->setContentView(network.view());
    network.viewWillShow(w);
    EXPECT_EQ(text(network.firewall()), "Your firewall is setup for calling");
    EXPECT_EQ(network.resultType()->stringValue(), "Port restricted NAT");
    EXPECT_FALSE(network.resultDate()->stringValue().empty());

    Scenario().dropNetwork();
    settle();
    EXPECT_EQ(text(network.connection()), "There is a problem connecting to the internet");
    EXPECT_EQ(text(network.firewall()),
              "You are behind a blocking firewall, you will not be able to place or receive "
              "calls.");
    EXPECT_EQ(network.resultType()->stringValue(), "Blocking NAT");
    EXPECT_EQ(network.resultIP()->stringValue(), "");
    network.viewDidHide(w);
    Scenario().restoreNetwork();
    settle();
    EXPECT_EQ(network.resultType()->stringValue(), "Blocking NAT") << "a hidden pane hears nothing";
}

// The time of the check shows whole, seconds and all, however long the zone's name and the
// date's words, at the pane's own width and at the troubleshooting window's: the fullest form
// that fits its field, never one cut at the field's edge.
TEST_F(TroubleshootingPanesTest, TheCheckedTimeShowsWholeWithItsSeconds) {
    const std::optional<std::string> savedZone =
        std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
    // A Wednesday in September, 59 seconds past the minute in every zone.
    setCurrentDateProvider([] { return platform::Date::fromUnixTime(1790773199); });
    auto& w = window();
    TrsNetworkController& network = *w.network();
    for (const char* zone : {"UTC", "America/Argentina/Buenos_Aires", "Australia/Lord_Howe",
                             "Pacific/Chatham", "America/North_Dakota/New_Salem"}) {
        setenv("TZ", zone, 1);
        tzset();
        for (const double width : {network.view()->frame().width(), 520.0, 760.0}) {
            auto own = platform::make<platform::Window>(
                platform::Rect(0, 0, width, network.view()->frame().height()),
                platform::TitledWindowMask);
            own->setReleasedWhenClosed(false);
            own->contentView()->setAutoresizesSubviews(true);
            network.view()->setFrameSize({width, network.view()->frame().height()});
            own->contentView()->addSubview(network.view());
            network.viewWillShow(w);
            settle();
            platform::TextField& date = *network.resultDate();
            const std::string shown = date.stringValue();
            EXPECT_NE(shown.find(":59"), std::string::npos) << zone << " " << width << ": " << shown;
            EXPECT_LE(date.cell()->cellSize().width, date.bounds().width())
                << zone << " " << width << ": " << shown << " is cut";
            const platform::Rect inWindow = date.convertRectToView(date.bounds(), nullptr);
            EXPECT_LE(inWindow.maxX(), own->contentView()->bounds().width())
                << zone << " " << width << ": the field runs past the window";
            if (width >= 760)
                EXPECT_NE(shown.find(" at "), std::string::npos)
                    << zone << ": room for the full date, " << shown;
            network.viewDidHide(w);
            network.view()->removeFromSuperview();
            own->close();
        }
    }
    if (savedZone)
        setenv("TZ", savedZone->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    setCurrentDateProvider({});
}

TEST_F(TroubleshootingPanesTest, TheProblemCategoriesFollowTheFeatures) {
    const struct {
        bool im, sms, video;
        std::string messaging;
        std::vector<std::string> messagingProblems;
    } cases[] = {
        {true, false, true, "Messaging/Online Status",
         {"I cannot communicate using instant messages",
          "I am experiencing one way instant message", "Group chat doesn't work correctly",
          "File transfer doesn't work correctly", "My online status doesn't display correctly",
          "Contact online status doesn't display correctly", "Another problem"}},
        {false, true, false, "Messaging",
         {"I cannot communicate using mobile text messaging", "Group chat doesn't work correctly",
          "File transfer doesn't work correctly", "My online status doesn't display correctly",
          "Contact online status doesn't display correctly", "Another problem"}},
        {false, false, false, "", {}},
    };
    for (const auto& c : cases) {
        auto features = engine().featuresService();
        features->setFeatureAvailable("instantMessagingEnabled", c.im);
        features->setFeatureAvailable("textMessagingEnabled", c.sms);
        features->setFeatureAvailable("allow_video", c.video);
        features->setFeatureAvailable("groupChatEnabled", true);
        features->setFeatureAvailable("xmpp_filetransfer", true);
        features->setFeatureAvailable("presenceEnabled", true);
        showing("Diagnostics");
        const auto& categories = window().diagnostics()->categories();
        std::vector<std::string> names;
        std::shared_ptr<TrsCategory> messaging;
        for (const auto& category : categories) {
            names.push_back(category->name);
            if (category->type == OVDiagnosticLogging::appComponentMessaging)
                messaging = category;
        }
        EXPECT_EQ(names.front(), "Starting the application");
        EXPECT_EQ(names.back(), "Other");
        EXPECT_EQ(std::count(names.begin(), names.end(), "Video"), c.video ? 1 : 0);
        if (c.messaging.empty()) {
            EXPECT_FALSE(messaging) << "no messaging without instant or text messages";
            window().close();
            continue;
        }
        ASSERT_TRUE(messaging);
        EXPECT_EQ(messaging->name, c.messaging);
        std::vector<std::string> problems;
        for (const auto& p : messaging->subCategory)
            problems.push_back(p->text);
        EXPECT_EQ(problems, c.messagingProblems);
        window().close();
    }
}

// Choosing a problem: a category row starts nothing; a problem of the start of the program
// asks for a restart; "Later" closes the sheet with logging running, which the pane's Stop
// button ends. Other problems need no restart.
TEST_F(TroubleshootingPanesTest, ChoosingAProblemStartsLoggingForItsPart) {
    engine().featuresService()->setFeatureAvailable("advanced_logging", true);
    auto& w = showing("Diagnostics");
    TrsDiagnosticController& pane = *w.diagnostics();
    platform::NotificationCenter::defaultCenter().postNotificationName(
        SendDiagnosticLogNotification);
    ASSERT_TRUE(pane.loggingPanel()->isSheet()) << "the notification opens the problem sheet";
    EXPECT_EQ(pane.currentStep(), pane.categoriesView());
    platform::OutlineView& problems = *pane.categoriesTable();
    problems.selectRowIndexes({0}, false);
    EXPECT_FALSE(pane.startLoggingButton()->isEnabled()) << "a category is no problem";
    pane.startLogging();
    auto logging = engine().phoneService()->getDiagnosticService()->getDiagnosticLogging();
    EXPECT_FALSE(logging->isLoggingStarted());

    problems.expandItem(problems.itemAtRow(0));
    problems.selectRowIndexes({2}, false);
    ASSERT_TRUE(pane.startLoggingButton()->isEnabled());
    click(*pane.startLoggingButton());
    EXPECT_TRUE(logging->isLoggingStarted());
    EXPECT_EQ(logging->loggingComponent(), OVDiagnosticLogging::appComponentApp);
    EXPECT_EQ(logging->loggingDescription(), "I cannot log on");
    EXPECT_EQ(pane.currentStep(), pane.restartView());
    EXPECT_EQ(pane.restartViewText()->stringValue(),
              "Logging has started. Lumiq needs to restart to collect diagnostic information.");
    EXPECT_TRUE(fs::exists(logging->currentLogFile()));
    pane.finishLogging();
    EXPECT_FALSE(pane.loggingPanel()->isSheet());
    EXPECT_TRUE(logging->isLoggingStarted()) << "Later leaves logging on";
    EXPECT_TRUE(visible(pane.stopLoggingButton()));
    EXPECT_FALSE(pane.sendReportButton()->isEnabled());
    click(*pane.stopLoggingButton());
    EXPECT_FALSE(logging->isLoggingStarted());
    EXPECT_FALSE(visible(pane.stopLoggingButton()));

    pane.start();
    problems.expandItem(problems.itemAtRow(1));
    problems.selectRowIndexes({2}, false);
    pane.startLogging();
    EXPECT_EQ(logging->loggingComponent(), OVDiagnosticLogging::appComponentAudio);
    EXPECT_EQ(pane.currentStep(), pane.finishView()) << "no restart for a call problem";
    w.displayViewWithIdentifier("Audio", false);
    EXPECT_FALSE(pane.loggingPanel()->isSheet()) << "leaving the pane ends its sheet";
    logging->stopLogging();
}

// The standard log is shown, then sent to the service, which gives a reference; a service
// that refuses leads to the failed step, and a report file that cannot be sent says so.
TEST_F(TroubleshootingPanesTest, TheLogIsShownSentAndAFailureIsTold) {
    platform::Log("A line the user will see in the log");
    server.setPage("/logs", kAccepted, "application/xml");
    auto& w = showing("Diagnostics");
    TrsDiagnosticController& pane = *w.diagnostics();
    pane.viewLog();
    ASSERT_EQ(pane.currentStep(), pane.sendLogView());
    EXPECT_NE(pane.logContentTextView()->string().find("A line the user will see in the log"),
              std::string::npos);
    ASSERT_TRUE(pane.sendLogButton()->isEnabled());
    click(*pane.sendLogButton());
    EXPECT_EQ(pane.currentStep(), pane.logSendingView());
    EXPECT_EQ(pane.sendingLogProgressBar()->doubleValue(), 0);
    ASSERT_TRUE(waitFor([&] { return pane.currentStep() == pane.sendLogSucceededView(); }));
    EXPECT_EQ(pane.sendingLogProgressBar()->doubleValue(), 1) << "the bar followed the upload";
    EXPECT_EQ(pane.logRefTextView()->stringValue(), "LQ-4242");
    EXPECT_EQ(pane.logsucceededSupBtn()->title(), "Contact Orvanta Support");
    const std::string posted = server.lastBody("/logs");
    ASSERT_GT(posted.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(posted[0]), 0x1f) << "a gzip stream";
    pane.finishLogging();

    useService(server.url("/refusing"));
    pane.viewLog();
    pane.sendLog();
    ASSERT_TRUE(waitFor([&] { return pane.currentStep() == pane.sendLogFailedView(); }));
    pane.finishLogging();

    // The advanced report: a file posted to a service that is not there.
    useService("http://127.0.0.1:1");
    auto logging = engine().phoneService()->getDiagnosticService()->getDiagnosticLogging();
    std::ofstream(fs::path(logging->loggingDirectory()) / "report.txt") << "what happened\n";
    pane.sendAdvancedReport();
    ASSERT_TRUE(pane.reportPanel()) << "the file panel opens on the log folder";
    const auto names = pane.reportPanel()->listedNames();
    const auto row = std::find(names.begin(), names.end(), "report.txt") - names.begin();
    ASSERT_LT(row, static_cast<long>(names.size()));
    pane.reportPanel()->fileTable()->selectRowIndexes({static_cast<long>(row)}, false);
    click(*pane.reportPanel()->okButton());
    EXPECT_EQ(pane.uploadStatusTextField()->stringValue(), "Uploading file, please wait...");
    ASSERT_TRUE(waitFor([&] { return !logging->isUploading(); }));
    EXPECT_EQ(pane.uploadStatusTextField()->stringValue(),
              "Unable to connect to the remote server. Check your connection, try again later "
              "or ask your administrator if the problem continues.");
    EXPECT_TRUE(visible(pane.uploadStatusTextField()));
}

// Every step of the logging sheet answers the keys: Escape ends the sheet as its Cancel, Later,
// Hide or Close button does; Return presses Start Logging, Send, OK and Close, and never
// Restart.
TEST_F(TroubleshootingPanesTest, TheLoggingSheetAnswersReturnAndEscape) {
    platform::Log("A line to send");
    server.setPage("/logs", kAccepted, "application/xml");
    auto& w = showing("Diagnostics");
    TrsDiagnosticController& pane = *w.diagnostics();
    auto logging = engine().phoneService()->getDiagnosticService()->getDiagnosticLogging();
    auto problemChosen = [&](long row) {
        pane.start();
        platform::OutlineView& problems = *pane.categoriesTable();
        problems.expandItem(problems.itemAtRow(row));
        problems.selectRowIndexes({row + 1}, false);
        ASSERT_TRUE(pane.startLoggingButton()->isEnabled());
    };

    pane.start();
    screen->key(U'\x1b');
    EXPECT_FALSE(pane.loggingPanel()->isSheet()) << "Escape is Cancel";

    problemChosen(1); // a call problem
    screen->key(U'\r');
    EXPECT_TRUE(logging->isLoggingStarted()) << "Return is Start Logging";
    EXPECT_EQ(pane.currentStep(), pane.finishView());
    screen->key(U'\r');
    EXPECT_FALSE(pane.loggingPanel()->isSheet()) << "Return is OK";
    logging->stopLogging();

    problemChosen(0); // the start of the program
    screen->key(U'\r');
    ASSERT_EQ(pane.currentStep(), pane.restartView());
    screen->key(U'\r');
    EXPECT_EQ(pane.currentStep(), pane.restartView()) << "Return does not restart";
    EXPECT_TRUE(pane.loggingPanel()->isSheet());
    screen->key(U'\x1b');
    EXPECT_FALSE(pane.loggingPanel()->isSheet()) << "Escape is Later";
    logging->stopLogging();

    pane.viewLog();
    ASSERT_TRUE(pane.sendLogButton()->isEnabled());
    screen->key(U'\r');
    EXPECT_EQ(pane.currentStep(), pane.logSendingView()) << "Return is Send";
    ASSERT_TRUE(waitFor([&] { return pane.currentStep() == pane.sendLogSucceededView(); }));
    EXPECT_EQ(pane.logRefTextView()->stringValue(), "LQ-4242");
    screen->key(U'\r');
    EXPECT_FALSE(pane.loggingPanel()->isSheet()) << "Return is Close";
}

// A post under way cannot be called back, so hiding its sheet or closing its window only stops
// the showing: the failure that comes later brings the sheet back with why, and the feedback
// form with what was typed.
TEST_F(TroubleshootingPanesTest, APostHiddenWhileItGoesStillTellsItsResult) {
    platform::Log("A line to send");
    useService(server.url("/silent"));
    auto& w = showing("Diagnostics");
    TrsDiagnosticController& pane = *w.diagnostics();
    auto standard = engine().phoneService()->getDiagnosticService()->getStandardLogging();
    pane.viewLog();
    ASSERT_TRUE(pane.sendLogButton()->isEnabled());
    click(*pane.sendLogButton());
    ASSERT_EQ(pane.currentStep(), pane.logSendingView());
    click(button(*pane.logSendingView(), "Hide"));
    EXPECT_FALSE(pane.loggingPanel()->isSheet());
    w.window()->performClose(nullptr);
    settle();
    EXPECT_FALSE(w.window()->isVisible());
    ASSERT_TRUE(standard->isUploading());
    ASSERT_TRUE(waitFor([&] { return !standard->isUploading(); }));
    ASSERT_TRUE(waitFor([&] { return pane.loggingPanel()->isSheet(); }))
        << "the result is told: the window came back with its sheet";
    EXPECT_TRUE(w.window()->isVisible());
    EXPECT_EQ(w.currentIdentifier(), "Diagnostics");
    EXPECT_EQ(pane.currentStep(), pane.sendLogFailedView());
    click(button(*pane.sendLogFailedView(), "Close"));
    EXPECT_FALSE(pane.loggingPanel()->isSheet());

    auto& form = FeedbackWindowController::sharedFeedbackWindowController();
    form.showFeedbackWindow();
    click(*form.satificationRating()->cells()[3]);
    click(*form.commentText());
    screen->typeText("Calls drop after ten minutes.");
    ASSERT_EQ(form.commentText()->string(), "Calls drop after ten minutes.");
    ASSERT_TRUE(form.commitButton()->isEnabled());
    click(*form.commitButton());
    ASSERT_TRUE(form.confirmPanel()->isSheet());
    EXPECT_EQ(form.confirmButton()->title(), "Hide");
    screen->key(U'\x1b');
    EXPECT_FALSE(form.confirmPanel()->isSheet()) << "Escape is Hide";
    EXPECT_TRUE(form.window()->isVisible()) << "hiding the sheet keeps the form";
    EXPECT_FALSE(form.commitButton()->isEnabled()) << "not twice while it goes";
    form.window()->performClose(nullptr);
    settle();
    EXPECT_FALSE(form.window()->isVisible());
    ASSERT_EQ(FeedbackWindowController::lastController(), &form) << "kept while it goes";
    ASSERT_TRUE(waitFor([&] { return !form.feedback()->isSubmitting(); }));
    ASSERT_TRUE(waitFor([&] { return form.confirmPanel()->isSheet(); }));
    EXPECT_TRUE(form.window()->isVisible()) << "the failure brings the form back";
    EXPECT_NE(form.confirmText()->stringValue().find("did not answer in time"), std::string::npos)
        << form.confirmText()->stringValue();
    EXPECT_EQ(form.commentText()->string(), "Calls drop after ten minutes.");
    EXPECT_EQ(form.confirmButton()->title(), "Back to the Form");
    EXPECT_GE(form.confirmButton()->frame().size.width,
              form.confirmButton()->cell()->cellSize().width)
        << "the whole title shows";
    screen->key(U'\r');
    EXPECT_FALSE(form.confirmPanel()->isSheet()) << "Return is Back to the Form";
    EXPECT_TRUE(form.window()->isVisible()) << "the form stays to try again";
}

// Send Report of the prompt after the restart posts the notification while the session runs:
// the pane offers that log to send (it used to open the problem sheet, whose Start could do
// nothing, so no report was ever sent from there). The post carries the session's file.
TEST_F(TroubleshootingPanesTest, SendReportWhileASessionRunsSendsItsLog) {
    engine().featuresService()->setFeatureAvailable("advanced_logging", true);
    server.setPage("/logs", kAccepted, "application/xml");
    auto& w = showing("Diagnostics");
    TrsDiagnosticController& pane = *w.diagnostics();
    auto logging = engine().phoneService()->getDiagnosticService()->getDiagnosticLogging();
    logging->setLoggingComponent(OVDiagnosticLogging::appComponentAudio,
                                 "The other side cannot hear me");
    logging->startLogging();
    ASSERT_TRUE(logging->isLoggingStarted());
    platform::Log("A line of the session the report carries");

    platform::NotificationCenter::defaultCenter().postNotificationName(
        SendDiagnosticLogNotification);
    ASSERT_TRUE(pane.loggingPanel()->isSheet());
    ASSERT_EQ(pane.currentStep(), pane.sendLogView());
    ASSERT_TRUE(pane.sendLogButton()->isEnabled());
    click(*pane.sendLogButton());
    ASSERT_TRUE(waitFor([&] { return pane.currentStep() == pane.sendLogSucceededView(); }));
    EXPECT_EQ(pane.logRefTextView()->stringValue(), "LQ-4242");
    const std::string session = fs::path(logging->currentLogFile()).filename().string();
    const auto posted = gunzipped(server.lastBody("/logs"));
    ASSERT_TRUE(posted);
    EXPECT_NE(posted->find(session), std::string::npos) << "the session's file is in the package";
    pane.finishLogging();
    logging->stopLogging();

    // Without a session it is the problem sheet, to start one.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        SendDiagnosticLogNotification);
    EXPECT_EQ(pane.currentStep(), pane.categoriesView());
    pane.finishLogging();
}

// Open Log Folder on a desktop that cannot open folders (no file manager) used to do nothing
// at all; the pane now says why and where the folder is.
TEST_F(TroubleshootingPanesTest, ALogFolderTheDesktopCannotOpenIsTold) {
    const fs::path opener = tmp / "opener";
    std::ofstream(opener) << "#!/bin/sh\necho \"no method available for opening '$1'\" >&2\nexit 3\n";
    fs::permissions(opener, fs::perms::owner_all);
    platform::Workspace::sharedWorkspace().setOpenerProgram(opener.string());
    auto& w = showing("Diagnostics");
    TrsDiagnosticController& pane = *w.diagnostics();
    EXPECT_FALSE(visible(pane.uploadStatusTextField()));
    pane.openLoggingFolder();
    const bool told = waitFor([&] { return visible(pane.uploadStatusTextField()); });
    platform::Workspace::sharedWorkspace().setOpenerProgram({});
    ASSERT_TRUE(told);
    const std::string said = pane.uploadStatusTextField()->stringValue();
    auto logging = engine().phoneService()->getDiagnosticService()->getDiagnosticLogging();
    EXPECT_NE(said.find(logging->loggingDirectory()), std::string::npos) << said;
    EXPECT_NE(said.find("no program to open it with is installed"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_directory(logging->loggingDirectory()));
}

// A new controller (and engine object) each opening; ratings show the item's score and a
// click sets it; a service that is down, silent or talks nonsense gives a clear message and
// leaves the form as it was to try again; one that takes it thanks the user.
TEST_F(TroubleshootingPanesTest, FeedbackIsPostedAndEveryFailureIsTold) {
    auto& first = FeedbackWindowController::sharedFeedbackWindowController();
    auto& second = FeedbackWindowController::sharedFeedbackWindowController();
    EXPECT_NE(&first, &second);
    EXPECT_NE(first.feedback(), second.feedback());
    second.feedback()->feedbackItems()[0]->setScore(3);
    second.showFeedbackWindow();
    EXPECT_EQ(second.satificationRating()->selectedColumn(), 2);
    EXPECT_EQ(second.accomplishmentRating()->selectedColumn(), -1);
    EXPECT_EQ(second.feedTypeButton()->numberOfItems(), 7);
    EXPECT_EQ(second.privacy1()->hyperlink(), second.feedback()->privacyPolicyUrl());
    first.showFeedbackWindow();
    first.window()->close();
    settle();
    EXPECT_EQ(FeedbackWindowController::lastController(), &second) << "a closed one goes";

    auto& form = second;
    EXPECT_TRUE(form.commitButton()->isEnabled());
    click(*form.accomplishmentRating()->cells()[0]);
    EXPECT_EQ(form.feedback()->feedbackItems()[1]->score(), 1);
    form.feedTypeButton()->selectItemAtIndex(3);
    form.typeChanged();
    EXPECT_EQ(form.feedback()->feedbackType(), 3);
    form.commentText()->setString("The dialpad could be larger.");

    const struct {
        std::string address;
        std::string says;
    } failures[] = {
        {"http://127.0.0.1:1", "cannot be reached"},
        {server.url("/silent"), "did not answer in time"},
        {server.url("/nonsense"), "could not be used (-3)"},
        {server.url("/missing"), "could not be used (500)"},
    };
    server.setPage("/nonsense/feedback", "<plist><dict><key>res", "application/xml");
    for (const auto& f : failures) {
        useService(f.address);
        click(*form.commitButton());
        ASSERT_TRUE(form.confirmPanel()->isSheet()) << f.address;
        EXPECT_FALSE(form.commitButton()->isEnabled()) << "not twice while sending";
        ASSERT_TRUE(waitFor([&] { return !form.feedback()->isSubmitting(); })) << f.address;
        EXPECT_NE(form.confirmText()->stringValue().find(f.says), std::string::npos)
            << form.confirmText()->stringValue();
        click(*form.confirmButton());
        EXPECT_FALSE(form.confirmPanel()->isSheet());
        EXPECT_TRUE(form.window()->isVisible()) << "the form stays for another try";
        EXPECT_EQ(form.commentText()->string(), "The dialpad could be larger.");
        EXPECT_TRUE(form.commitButton()->isEnabled());
    }

    useService(server.url(""));
    server.setPage("/feedback", kAccepted, "application/xml");
    click(*form.commitButton());
    ASSERT_TRUE(waitFor([&] { return !form.feedback()->isSubmitting(); }));
    EXPECT_EQ(form.confirmText()->stringValue(), "Thank you. Your feedback has been sent.");
    const auto posted = platform::Value::fromPropertyList(server.lastBody("/feedback"));
    ASSERT_TRUE(posted);
    EXPECT_EQ((*posted)["comments"].stringValue(), "The dialpad could be larger.");
    EXPECT_EQ((*posted)["productSatisfaction"].intValue(), 3);
    EXPECT_EQ((*posted)["usefulness"].intValue(), 1);
    platform::Window* shown = form.window();
    click(*form.confirmButton());
    EXPECT_FALSE(shown->isVisible()) << "Close after thanks closes the window";
    settle();
    EXPECT_FALSE(FeedbackWindowController::sharedFeedbackWindowControllerExists());
}

} // namespace
} // namespace app_test
