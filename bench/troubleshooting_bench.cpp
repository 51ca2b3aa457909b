// The troubleshooting and feedback windows, headless, signed in as the demo user.
//
// AudioStatisticsRefresh: during a call the Audio pane's one-second timer fires: the engine's
// figures are read, every text is redrawn and the window is drawn. The goal is 20 ms or less
// (a twentieth of the period).
//
// FeedbackPostAnsweredToWindowChanged: Submit in the feedback window posts to the loopback
// support service; its answer changes the confirmation sheet to the thanks, drawn. The time
// runs from the click to the drawn sheet, the HTTP round trip included. The goal is 100 ms or
// less.
//
// LogOf50MBShown: View Log over a standard log of 50 MB: its end read, put in the text view
// and the sheet drawn. The goal is one second or less.
//
// OpenedAndClosed: the window opened from the Help menu, drawn and closed 50 times; the heap in
// use after the first 5 and after the last is read from the allocator. The goal is no growth:
// nothing of a closed window may stay behind.
#include "BenchSession.h"
#include "app/troubleshooting/FeedbackWindowController.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "app/troubleshooting/TrsAudioController.h"
#include "app/troubleshooting/TrsDiagnosticController.h"
#include "engine/SimulatedSupportService.h"
#include "engine/SupportServiceClient.h"
#include "app/base/SettingPath.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path benchFolder(const char* name) {
    return fs::temp_directory_path() / (std::string(name) + std::to_string(getpid()));
}

bool waitOnWallClock(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        platform::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return done();
}

void clickView(platform::HeadlessScreen& screen, platform::View& view) {
    screen.click(*view.window(), view.convertPointToView(view.bounds().center(), nullptr));
}

void finish(const fs::path& folder) {
    FeedbackWindowController::releaseSharedFeedbackWindowController();
    TroubleshootingWindowController::releaseSharedController();
    SupportServiceClient::setTransport(nullptr);
    bench_session::releaseControllers();
    platform::setLogSink(nullptr);
    fs::remove_all(folder);
}

void AudioStatisticsRefresh(benchmark::State& state) {
    const fs::path folder = benchFolder("lumiq-statistics-bench-");
    platform::setLogSink([](std::string_view) {});
    auto& screen = bench_session::startFresh(folder);
    bench_session::launchAndSignIn(screen);
    auto& loop = platform::RunLoop::main();
    auto call = StartupService::instance().phoneService()->getConversationService()
                    ->audioConversation("sip:dave@sip.lumiq.example", -1);
    loop.runFor(3);
    if (!call || !call->isEstablished()) {
        state.SkipWithError("the call did not connect");
        finish(folder);
        return;
    }
    auto& troubleshooting = TroubleshootingWindowController::sharedTroubleshootingWindowController();
    troubleshooting.showWindow(nullptr);
    troubleshooting.displayViewWithIdentifier("Audio", false);
    TrsAudioController& audio = *troubleshooting.audio();
    for (auto _ : state) {
        loop.runFor(TrsAudioController::refreshInterval);
        troubleshooting.window()->display();
    }
    if (audio.audioReceived()->stringValue().empty())
        state.SkipWithError("the pane showed no figures");
    call->end();
    loop.runUntilIdle();
    finish(folder);
}
BENCHMARK(AudioStatisticsRefresh)->Unit(benchmark::kMillisecond)->Iterations(50);

void FeedbackPostAnsweredToWindowChanged(benchmark::State& state) {
    const fs::path folder = benchFolder("lumiq-feedback-bench-");
    platform::setLogSink([](std::string_view) {});
    SimulatedSupportService service;
    if (!service.start()) {
        state.SkipWithError("no loopback service");
        return;
    }
    auto& screen = bench_session::startFresh(folder);
    bench_session::launchAndSignIn(screen);
    SettingPath<std::string>("preferences/support/serviceAddress").write(service.address(), true);
    for (auto _ : state) {
        state.PauseTiming();
        FeedbackWindowController::releaseSharedFeedbackWindowController();
        auto& form = FeedbackWindowController::sharedFeedbackWindowController();
        form.showFeedbackWindow();
        clickView(screen, *form.satificationRating()->cells()[3]);
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
        clickView(screen, *form.commitButton());
        const bool answered = waitOnWallClock([&] { return form.feedback()->wasSubmitted(); });
        form.confirmPanel()->display();
        if (!answered) {
            state.SkipWithError("the service did not answer");
            break;
        }
    }
    finish(folder);
}
BENCHMARK(FeedbackPostAnsweredToWindowChanged)->Unit(benchmark::kMillisecond)->Iterations(50);

void LogOf50MBShown(benchmark::State& state) {
    const fs::path folder = benchFolder("lumiq-log-bench-");
    platform::setLogSink([](std::string_view) {});
    auto& screen = bench_session::startFresh(folder);
    bench_session::launchAndSignIn(screen);
    auto logging = StartupService::instance().phoneService()->getDiagnosticService()
                       ->getDiagnosticLogging();
    const fs::path log = fs::path(logging->loggingDirectory()) / EngineLogFiles::standardLogName;
    {
        std::ofstream out(log, std::ios::binary | std::ios::app);
        const std::string line =
            "2026-12-12 17:56:41.854 Phone Status: 4, a line of the kind the log is made of\n";
        for (std::size_t written = 0; written < 50u * 1024 * 1024; written += line.size())
            out << line;
    }
    auto& troubleshooting = TroubleshootingWindowController::sharedTroubleshootingWindowController();
    troubleshooting.showWindow(nullptr);
    troubleshooting.displayViewWithIdentifier("Diagnostics", false);
    TrsDiagnosticController& pane = *troubleshooting.diagnostics();
    for (auto _ : state) {
        pane.viewLog();
        pane.loggingPanel()->display();
        state.PauseTiming();
        pane.finishLogging();
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
    finish(folder);
}
BENCHMARK(LogOf50MBShown)->Unit(benchmark::kMillisecond)->Iterations(10);

void OpenedAndClosed(benchmark::State& state) {
    const fs::path folder = benchFolder("lumiq-open-close-bench-");
    platform::setLogSink([](std::string_view) {});
    auto& screen = bench_session::startFresh(folder);
    bench_session::launchAndSignIn(screen);
    auto& loop = platform::RunLoop::main();
    const auto heapInUseKB = [] {
        malloc_trim(0);
        return static_cast<double>(mallinfo2().uordblks) / 1024.0;
    };
    double afterFive = 0;
    int opened = 0;
    for (auto _ : state) {
        platform::Application::sharedApplication().sendAction("openTroubleshootingWindow:",
                                                              nullptr, nullptr);
        loop.runUntilIdle();
        auto* window = TroubleshootingWindowController::sharedTroubleshootingWindowController()
                           .window();
        if (!window || !window->isVisible()) {
            state.SkipWithError("the window did not open");
            break;
        }
        window->display();
        window->performClose(nullptr);
        loop.runUntilIdle();
        if (++opened == 5)
            afterFive = heapInUseKB();
    }
    const double afterLast = heapInUseKB();
    state.counters["growth_KB"] = afterLast - afterFive;
    state.counters["growth_KB_a_time"] = (afterLast - afterFive) / std::max(1, opened - 5);
    finish(folder);
}
BENCHMARK(OpenedAndClosed)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
