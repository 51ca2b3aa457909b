/*
 * Exercises the engine's diagnostics: call figures built from a media path the recorder is told to
 * simulate, the listening-quality formula, diagnostic and standard logging with their files and
 * permissions, log packing, and posts to the support service, feedback included. Each fixture test
 * brings the engine up through EngineTest. It then moves simulated time with pass() or drains the
 * main loop with settle() before reading anything, because figures, log lines and support replies
 * only appear as the loop runs. The support test puts in a scripted transport whose answer is set
 * case by case, and clears it at the end.
 */
#include "EngineTestSupport.h"
#include "engine/CallStatistics.h"
#include "engine/DiagnosticLogging.h"
#include "engine/LogPackage.h"
#include "engine/OVFeedback.h"
#include "engine/Scenario.h"
#include "engine/SettingLists.h"
#include "engine/SupportServiceClient.h"
#include "platform/foundation/Log.h"

#include <filesystem>
#include <fstream>

using namespace engine_test;
namespace fs = std::filesystem;

namespace {

// The callee for connectedCall and for setMediaPath, so the recorded path is the one that call's
// media takes.
constexpr const char* kDave = "sip:dave@sip.lumiq.example";

// Binary read of the whole file, so log bytes compare exactly with what comes out of the archive;
// a file that cannot be opened reads as an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each helper looks the service up again through phoneService() on every call, so after the engine
// is restarted they reach the new instances.
class DiagnosticsTest : public EngineTest {
protected:
    std::shared_ptr<PhoneService> phone() const { return engine().phoneService(); }
    DiagnosticService& diagnostics() const { return *phone()->getDiagnosticService(); }
    std::shared_ptr<CallStatistics> figures() const { return diagnostics().callStatistics(); }
    // A call to dave, answered: its media runs from the moment it connects.
    std::shared_ptr<Conversation> connectedCall(const char* address = kDave) {
        // The last argument is -1. The helper then waits in 0.1 s steps, at most 40 of them (four
        // simulated seconds), for the call to connect. A failure is reported, but the call is
        // still returned, possibly null or unconnected.
        auto call = phone()->getConversationService()->audioConversation(address, -1);
        EXPECT_TRUE(call);
        for (int i = 0; i < 40 && call && !call->isEstablished(); ++i)
            pass(0.1);
        EXPECT_TRUE(call && call->isEstablished());
        return call;
    }
    // First entry of the enabled audio codecs list, the codec both ends are expected to agree on;
    // front() needs that list to be non-empty.
    std::string firstEnabledCodec() const {
        auto block = phone()->getPreferenceSettings()->sub("preferences")->sub("audioCodecs")->sub(
            "enabledAudioCodecs");
        return stringListSetting(*block).front();
    }
};

// Packets count while the media runs (connected, not held), at fifty a second each way; the
// path's loss and jitter shape what was received, the latencies and the listening quality;
// the figures stay once the call has ended, and a call that never connects leaves them alone.
TEST_F(DiagnosticsTest, TheLastCallsFiguresFollowItsLife) {
    startSession();
    EXPECT_TRUE(figures()->localAudioCodec().empty()) << "no figures before any call";
    EXPECT_FALSE(diagnostics().audioSentReceivedOK());
    EXPECT_TRUE(diagnostics().audioQualityOK()) << "nothing known is nothing bad";

    // Set before the call, so the call's first packets already follow this path; per the assertion
    // message the first field is the jitter in milliseconds.
    diagnostics().mediaRecorder().setMediaPath(kDave, MediaPath{10, 0.02, 80, ""});
    auto call = connectedCall();
    // Four seconds in the score is still 0, since quality needs five seconds of media.
    pass(4);
    EXPECT_EQ(figures()->localAudioMosScore(), 0.0f) << "no quality before five seconds";
    pass(6);
    auto f = figures();
    EXPECT_EQ(f->localAudioCodec(), firstEnabledCodec());
    EXPECT_EQ(f->remoteAudioCodec(), f->localAudioCodec());
    EXPECT_EQ(f->localAudioCodecBandwidth(), 64000u) << "G.711 sends at 64 kbit/s";
    // Ten seconds of media at fifty packets a second gives 500 sent; a 0.02 loss share of 500
    // gives 10 lost and 490 received.
    EXPECT_EQ(f->audioPacketsSent(), 500);
    EXPECT_EQ(f->localAudioPacketsLost(), 10);
    EXPECT_EQ(f->localAudioPacketsReceived(), 490);
    EXPECT_EQ(f->localAudioPacketsDropped(), 0) << "a 10 ms jitter fits the jitter buffer";
    EXPECT_EQ(f->localAudioSpeakerLatency(), 60);
    EXPECT_EQ(f->localAudioCurrentLatency(), 50);
    // At 64 kbit/s and fifty packets a second a packet carries 160 bytes, so this bound is the
    // payload of 500 packets.
    EXPECT_GT(f->bytesSent(), 500 * 160);
    EXPECT_GT(f->localAudioMosScore(), 3.6f);
    EXPECT_LT(f->localAudioMosScore(), 4.5f);
    EXPECT_TRUE(diagnostics().audioSentReceivedOK());
    EXPECT_TRUE(diagnostics().audioQualityOK());

    // Five held seconds add nothing; two resumed seconds add 100 packets, taking the count to 600.
    call->hold();
    pass(5);
    EXPECT_EQ(figures()->audioPacketsSent(), 500) << "nothing flows while held";
    call->resume();
    pass(2);
    EXPECT_EQ(figures()->audioPacketsSent(), 600);

    // One second after the remote hangs up the count is still 600, so counting stops with the
    // call; thirty idle seconds later the figures are unchanged.
    Scenario().remoteHangsUp(call->callIdentifier());
    pass(1);
    const int ended = figures()->audioPacketsSent();
    EXPECT_EQ(ended, 600);
    EXPECT_GT(figures()->timeStamp(), 0);
    pass(30);
    EXPECT_EQ(figures()->audioPacketsSent(), ended) << "an ended call's figures stay";

    // The busy callee never connects, so there is no media and the earlier call's figures stay.
    Scenario().callsTo("sip:busy@sip.lumiq.example", RemoteAnswer::busy);
    phone()->getConversationService()->audioConversation("sip:busy@sip.lumiq.example", -1);
    pass(5);
    EXPECT_EQ(figures()->audioPacketsSent(), ended) << "a call without media replaces nothing";
}

// A bad path shows in the figures: the other side's codec differs (audio is not "OK"), heavy
// jitter drops late packets, loss lowers the quality below what the verdict calls good.
TEST_F(DiagnosticsTest, ABadPathShowsInTheVerdicts) {
    startSession();
    // Heavy jitter and heavy loss, with the far end reporting G.729; its bandwidth is reported as
    // 8000 bit/s against G.711's 64000.
    diagnostics().mediaRecorder().setMediaPath(kDave, MediaPath{80, 0.15, 300, "G.729"});
    auto call = connectedCall();
    pass(10);
    auto f = figures();
    EXPECT_EQ(f->remoteAudioCodec(), "G.729");
    EXPECT_EQ(f->remoteAudioCodecBandwidth(), 8000u);
    EXPECT_GT(f->localAudioPacketsDropped(), 0);
    EXPECT_FALSE(diagnostics().audioSentReceivedOK());
    EXPECT_FALSE(diagnostics().audioQualityOK());
    EXPECT_LT(f->localAudioMosScore(), 3.0f);
    call->end();
    pass(1);
}

// Each case bounds the score for a delay in milliseconds and a loss share, with the last two
// arguments fixed; a 2000 ms delay at total loss is pinned to exactly 1.0.
TEST_F(DiagnosticsTest, TheListeningQualityFallsWithDelayAndLoss) {
    const struct {
        double delay, loss;
        double atLeast, atMost;
    } cases[] = {
        {20, 0, 4.3, 4.5}, {150, 0, 4.1, 4.4}, {400, 0, 1.5, 3.6}, {60, 0.05, 3.5, 4.0},
        {60, 0.3, 1.0, 2.5}, {2000, 1, 1.0, 1.0},
    };
    for (const auto& c : cases) {
        const double mos = mosScore(c.delay, c.loss, 0, 25.1);
        EXPECT_GE(mos, c.atLeast) << c.delay << " ms, " << c.loss;
        EXPECT_LE(mos, c.atMost) << c.delay << " ms, " << c.loss;
    }
    // Same delay and loss; only the last two arguments change, and per the message they describe a
    // lower-rate codec.
    EXPECT_LT(mosScore(60, 0.02, 11, 19), mosScore(60, 0.02, 0, 25.1))
        << "a lower-rate codec sounds worse on the same path";
}

// Logging for a problem writes its own file next to the standard log; the state lives in the
// log folder, so an engine started again (the restart logging the start needs) goes on with it.
TEST_F(DiagnosticsTest, DiagnosticLoggingGoesOnAfterARestart) {
    initialize();
    settle();
    auto logging = diagnostics().getDiagnosticLogging();
    // Records each logging-started notification; a single true after startLogging shows that one
    // start makes one notification.
    struct Listener : OVDiagnosticLoggingPro {
        std::vector<bool> heard;
        void ovdlLoggingStartedUpdate(bool started) override { heard.push_back(started); }
    } listener;
    logging->setDelegate(&listener);
    EXPECT_EQ(fs::path(logging->loggingDirectory()), settingsFolder / "Logs");
    // The component decides which recorded details reach the file: details for the application
    // part are written, audio details are not.
    logging->setLoggingComponent(OVDiagnosticLogging::appComponentApp, "Application won't start");
    logging->startLogging();
    EXPECT_TRUE(logging->isLoggingStarted());
    EXPECT_EQ(listener.heard, std::vector<bool>{true});
    const fs::path file = logging->currentLogFile();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NE(file.filename().string().find("diagnostic-application-"), std::string::npos);
    // A line from the program's log goes both to the diagnostic file and to the standard log.
    platform::Log("A line of the program's log");
    logging->record(OVDiagnosticLogging::appComponentAudio, "an audio detail");
    logging->record(OVDiagnosticLogging::appComponentApp, "a start detail");
    std::string text = readAll(file);
    EXPECT_NE(text.find("Problem: Application won't start"), std::string::npos);
    EXPECT_NE(text.find("A line of the program's log"), std::string::npos);
    EXPECT_NE(text.find("a start detail"), std::string::npos);
    EXPECT_EQ(text.find("an audio detail"), std::string::npos) << "another part's details";
    EXPECT_NE(readAll(settingsFolder / "Logs" / EngineLogFiles::standardLogName)
                  .find("A line of the program's log"),
              std::string::npos);
    logging->removeDelegate(&listener);

    // Resetting the startup instance and setting the same user folder again makes the next
    // initialize a fresh start, which finds the logging state saved in the log folder.
    StartupService::resetInstance();
    engine().phoneService()->setUserSettingFolder(settingsFolder);
    initialize();
    settle();
    auto again = diagnostics().getDiagnosticLogging();
    EXPECT_TRUE(again->isLoggingStarted());
    EXPECT_EQ(again->loggingComponent(), OVDiagnosticLogging::appComponentApp);
    EXPECT_EQ(again->loggingDescription(), "Application won't start");
    platform::Log("A line after the restart");
    // After the restart, lines keep going to the file opened before it, not to a new one.
    EXPECT_NE(readAll(file).find("A line after the restart"), std::string::npos);
    again->stopLogging();
    EXPECT_FALSE(again->isLoggingStarted());
    platform::Log("A line after stopping");
    // Once logging is stopped, new lines no longer reach the diagnostic file.
    EXPECT_EQ(readAll(file).find("A line after stopping"), std::string::npos);
}

// The standard log shows its last megabyte from a whole line; packing keeps every byte.
TEST_F(DiagnosticsTest, TheStandardLogShowsItsEndAndPacksWhole) {
    initialize();
    settle();
    const fs::path log = settingsFolder / "Logs" / EngineLogFiles::standardLogName;
    fs::create_directories(log.parent_path());
    {
        std::ofstream out(log, std::ios::binary | std::ios::app);
        // 40000 lines of about sixty bytes each make a log of over two megabytes, so the shown
        // text must be cut down to the last megabyte.
        for (int i = 0; i < 40000; ++i)
            out << "line " << i << " of a long log, with some words to make it longer\n";
    }
    const auto standard = diagnostics().getStandardLogging();
    EXPECT_TRUE(standard->canSendLog());
    const std::string shown = standard->logContent();
    EXPECT_LE(shown.size(), OVStandardLogging::shownLimit);
    // rfind at position 0 checks that the shown text begins with "line ", so the cut falls at the
    // start of a line and not in the middle of one.
    EXPECT_EQ(shown.rfind("line ", 0), 0u) << "from the start of a line";
    EXPECT_NE(shown.find("line 39999 of a long log"), std::string::npos);

    std::string whyNot;
    const auto packed = packLogFiles({{"Lumiq.log", log}}, &whyNot);
    ASSERT_TRUE(packed) << whyNot;
    // The repetitive text must pack into less than a quarter of the log's size.
    EXPECT_LT(packed->size(), fs::file_size(log) / 4) << "compressed";
    const auto archive = gunzipped(*packed);
    ASSERT_TRUE(archive);
    // The ustar layout: the member name at offset 0, the "ustar" magic at 257, and the file's
    // bytes from 512, after the 512-byte header.
    EXPECT_EQ(archive->substr(0, 9), "Lumiq.log");
    EXPECT_EQ(archive->substr(257, 5), "ustar");
    EXPECT_EQ(archive->substr(512, fs::file_size(log)), readAll(log));
    // One unreadable source fails the whole packing, and the reason says the file cannot be read.
    EXPECT_FALSE(packLogFiles({{"gone.txt", settingsFolder / "gone.txt"}}, &whyNot));
    EXPECT_NE(whyNot.find("cannot be read"), std::string::npos);
}

// The log holds addresses and call details: its folder and files are the user's alone, whatever
// the umask, and a log an older version left open to others is closed to them.
TEST_F(DiagnosticsTest, TheLogsAreTheUsersAloneWhateverTheUmask) {
    const fs::path logs = settingsFolder / "Logs";
    const fs::path older = logs / EngineLogFiles::standardLogName;
    // With the umask at 0 nothing is masked off, so the owner-only modes checked below must come
    // from the engine itself; the previous umask is put back afterwards.
    const mode_t previous = ::umask(0);
    initialize();
    settle();
    diagnostics().getDiagnosticLogging()->startLogging();
    platform::Log("a line for the log");
    ::umask(previous);
    ASSERT_TRUE(fs::exists(older));
    EXPECT_EQ(fs::status(logs).permissions() & fs::perms::all, fs::perms::owner_all);
    // Files ending in .plist are left out; every other file in the folder must be read-write for
    // the owner only.
    for (const auto& entry : fs::directory_iterator(logs))
        if (entry.path().extension() != ".plist")
            EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write)
                << entry.path();
    diagnostics().getDiagnosticLogging()->stopLogging();

    // Opens the standard log to group and others; writing the next line must narrow it back to
    // owner read-write.
    fs::permissions(older, fs::perms::owner_read | fs::perms::owner_write |
                               fs::perms::group_read | fs::perms::others_read);
    platform::Log("another line");
    EXPECT_EQ(fs::status(older).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A transport that answers as told, for the support service's outcomes.
class ScriptedTransport : public SupportServiceTransport {
public:
    struct Post {
        std::string url, contentType, body;
    };
    // Records the post, then answers on the main loop after a zero delay, so the reply never
    // arrives inside post() itself. The answer is copied when the post is made, so setting a new
    // one affects only later posts.
    void post(const std::string& url, const std::string& contentType, std::string body, double,
              std::function<void(double)>, std::function<void(Response)> done) override {
        posts.push_back({url, contentType, std::move(body)});
        platform::RunLoop::main().performAfterDelay(0, [done, answer = answer] { done(answer); });
    }
    Response answer;
    std::vector<Post> posts;
};

TEST_F(DiagnosticsTest, SupportPostsTellEachOutcomeAndFeedbackMaySubmitAgainAfterAFailure) {
    initialize();
    settle();
    phone()->getPreferenceSettings()->sub("preferences")->sub("support")->sub("serviceAddress")
        ->setStringSetting("http://support.example/", true);
    auto transport = std::make_shared<ScriptedTransport>();
    SupportServiceClient::setTransport(transport);
    const std::string ok = "<plist><dict><key>result</key><string>ok</string><key>reference</key>"
                           "<string>LQ-7</string></dict></plist>";
    const std::string no = "<plist><dict><key>result</key><string>no</string></dict></plist>";
    // Mapping by case: with both flags false the post is unreachable, code -1; with the second
    // flag set it timed out, -2; a 500 is refused and keeps 500; a 200 whose result is "no" is
    // refused and keeps 200; a plist cut short is unreadable, -3.
    const struct {
        SupportServiceTransport::Response response;
        SupportReply::Outcome outcome;
        int code;
    } cases[] = {
        {{true, false, 200, ok}, SupportReply::Outcome::accepted, 200},
        {{false, false, 0, ""}, SupportReply::Outcome::unreachable, -1},
        {{false, true, 0, ""}, SupportReply::Outcome::timedOut, -2},
        {{true, false, 500, ""}, SupportReply::Outcome::refused, 500},
        {{true, false, 200, no}, SupportReply::Outcome::refused, 200},
        {{true, false, 200, "<plist><dict><key>res"}, SupportReply::Outcome::unreadable, -3},
    };
    for (const auto& c : cases) {
        transport->answer = c.response;
        std::optional<SupportReply> reply;
        SupportServiceClient::post(engine().context(), "/feedback", "application/xml", "x",
                                   nullptr, [&](SupportReply r) { reply = r; });
        // The scripted answer was only queued on the main loop; settle runs it so the reply is
        // there to check.
        settle();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->outcome, c.outcome) << c.response.body;
        EXPECT_EQ(reply->code(), c.code) << c.response.body;
    }
    EXPECT_EQ(transport->posts.back().url, "http://support.example/feedback");

    auto feedback = OVFeedback::create();
    EXPECT_FALSE(feedback->canSubmit()) << "nothing answered yet";
    // A score of 4 is enough to submit; setting 9 resets the score to none, so submitting is
    // barred again.
    feedback->feedbackItems()[0]->setScore(4);
    EXPECT_TRUE(feedback->canSubmit());
    feedback->feedbackItems()[0]->setScore(9);
    EXPECT_EQ(feedback->feedbackItems()[0]->score(), OVFeedbackItem::feedbackItemScoreNone);
    EXPECT_FALSE(feedback->canSubmit());
    feedback->setFeedbackType(3);
    feedback->setComments("Calls drop on Wi-Fi");
    // The first submit fails as unreachable (-1). While it is in flight canSubmit is false, and
    // afterwards it is true again. The second submit succeeds with 200, and after that submitting
    // is barred.
    transport->answer = {false, false, 0, ""};
    struct Listener : OVFeedbackPro {
        std::vector<std::pair<bool, int>> heard;
        void ovfbSubmitComplete(bool success, int code) override { heard.emplace_back(success, code); }
    } listener;
    feedback->setDelegate(&listener);
    feedback->submit();
    EXPECT_TRUE(feedback->isSubmitting());
    EXPECT_FALSE(feedback->canSubmit()) << "not twice at once";
    settle();
    EXPECT_EQ(listener.heard.back(), std::make_pair(false, -1));
    EXPECT_TRUE(feedback->canSubmit()) << "a failed post may be tried again";
    transport->answer = {true, false, 200, ok};
    feedback->submit();
    settle();
    EXPECT_EQ(listener.heard.back(), std::make_pair(true, 200));
    EXPECT_FALSE(feedback->canSubmit()) << "sent once";
    // The posted body is read back as a property list; the comments and the type must appear as
    // they were set.
    const auto posted = platform::Value::fromPropertyList(transport->posts.back().body);
    ASSERT_TRUE(posted);
    EXPECT_EQ((*posted)["comments"].stringValue(), "Calls drop on Wi-Fi");
    EXPECT_EQ((*posted)["type"].intValue(), 3);
    EXPECT_EQ((*posted)["productSatisfaction"].intValue(), 0);
    feedback->removeDelegate(&listener);
    SupportServiceClient::setTransport(nullptr);
}

} // namespace
