// The device test and the Devices pane, headless, signed in as the demo user, against a real
// sound server: a private PulseAudio whose virtual microphone hears its virtual speaker
// (tests/fixtures/PulseNullSink.h). Without pulseaudio the benches say so and skip.
//
// SoundToMeter: a tone starts playing to the virtual speaker; the time until the device
// test's microphone meter shows it (16 or more). The goal is 100 ms or less; the counter
// meter_updates_per_s is how often the meter moves while it hears the tone (goal: 20 or
// more).
//
// LevelToMeter: the program's own part of it, over a scripted server: a level measured at the
// input to the meter and the verdict drawn. Microseconds.
//
// DeviceListing: the machine's devices listed again from the server (sources, sinks and the
// defaults, cameras) and the Devices pane shown with them. The goal is 200 ms or less.
#include "BenchSession.h"
#include "app/base/Indicators.h"
#include "app/preferences/PrefsWindowController.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "app/troubleshooting/TrsDeviceController.h"
#include "engine/MediaDevices.h"
#include "engine/PhoneService.h"
#include "fixtures/PulseNullSink.h"
#include "fixtures/ScriptedSoundServer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SoundServer.h"
#include "platform/system/SoundServerPulse.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using sound_fixture::PulseNullSink;

// The program signed in with the device test on show, over the server `server` makes.
class DeviceTestSession {
public:
    explicit DeviceTestSession(std::unique_ptr<platform::SoundServer> server,
                               const char* microphone) {
        folder_ = fs::temp_directory_path() / ("lumiq-devices-bench-" + std::to_string(getpid()));
        platform::setLogSink([](std::string_view) {});
        platform::SoundServer::setShared(std::move(server));
        app_ = bench_session::launchAndSignIn(bench_session::startFresh(folder_));
        auto phone = StartupService::instance().phoneService();
        if (!app_ || !phone)
            return;
        phone->followMediaDevices();
        phone->getPreferenceSettings()
            ->sub("preferences")
            ->sub("devices")
            ->sub("headsetModeLineInChoice")
            ->setStringSetting(microphone, true);
        auto& window = TroubleshootingWindowController::sharedTroubleshootingWindowController();
        window.showWindow(nullptr);
        window.displayViewWithIdentifier("Devices", false);
        pane_ = std::dynamic_pointer_cast<TrsDeviceController>(window.devices());
    }
    ~DeviceTestSession() {
        pane_.reset();
        TroubleshootingWindowController::releaseSharedController();
        PrefsWindowController::releaseSharedController();
        bench_session::releaseControllers();
        platform::SoundServer::setShared(nullptr);
        platform::setLogSink(nullptr);
        fs::remove_all(folder_);
    }
    TrsDeviceController* pane() const { return pane_.get(); }
    AppController* app() const { return app_; }

private:
    fs::path folder_;
    AppController* app_ = nullptr;
    std::shared_ptr<TrsDeviceController> pane_;
};

// Runs the main loop until `done` or `seconds` of real time pass.
template <class Done> bool spin(Done done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::microseconds(static_cast<long>(seconds * 1e6));
    while (std::chrono::steady_clock::now() < deadline) {
        platform::RunLoop::main().runUntilIdle();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

platform::SoundServer::Fill tone() {
    return [frame = std::uint64_t{0}](float* samples, std::size_t count) mutable {
        for (std::size_t i = 0; i < count; ++i, ++frame)
            samples[i] = float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(frame) /
                                              platform::SoundServer::sampleRate));
    };
}

void BM_SoundToMeter(benchmark::State& state) {
    PulseNullSink sink(fs::temp_directory_path() / ("lumiq-pulse-bench-" + std::to_string(getpid())));
    if (!sink.running()) {
        state.SkipWithError(("no real sound server: " + sink.whyNot()).c_str());
        return;
    }
    DeviceTestSession session(platform::makeDesktopSoundServer(), PulseNullSink::microphone);
    TrsDeviceController* pane = session.pane();
    if (!pane) {
        state.SkipWithError("the device test did not open");
        return;
    }
    struct Counter : OVPhoneServicePro {
        int levels = 0;
        void microphoneInputLevelChanged(int) override { ++levels; }
    } counter;
    auto phone = StartupService::instance().phoneService();
    phone->setDelegate(&counter);
    platform::SoundServer& server = *platform::SoundServer::shared();

    // Meter updates while it hears a tone, over one second.
    {
        auto playing = server.play(PulseNullSink::speakerName, tone(), nullptr);
        spin([pane] { return pane->micLevel()->doubleValue() > 0; }, 2.0);
        counter.levels = 0;
        const auto start = std::chrono::steady_clock::now();
        spin([] { return false; }, 1.0);
        const double listened =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["meter_updates_per_s"] = counter.levels / listened;
    }
    spin([pane] { return pane->micLevel()->doubleValue() < 5; }, 2.0);

    for (auto _ : state) {
        auto playing = server.play(PulseNullSink::speakerName, tone(), nullptr);
        const bool moved = spin(
            [pane] { return pane->micLevel()->doubleValue() >= TrsDeviceController::kWorkingLevel; },
            2.0);
        state.PauseTiming();
        playing.reset();
        spin([pane] { return pane->micLevel()->doubleValue() < 5; }, 2.0);
        state.ResumeTiming();
        if (!moved) {
            state.SkipWithError("the meter did not move within 2 s");
            break;
        }
    }
    phone->removeDelegate(&counter);
}
BENCHMARK(BM_SoundToMeter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_LevelToMeter(benchmark::State& state) {
    auto owned = std::make_unique<sound_fixture::ScriptedSoundServer>();
    auto* server = owned.get();
    DeviceTestSession session(std::move(owned), "Desk Microphone");
    TrsDeviceController* pane = session.pane();
    if (!pane) {
        state.SkipWithError("the device test did not open");
        return;
    }
    auto& window = *TroubleshootingWindowController::sharedTroubleshootingWindowController().window();
    int level = 0;
    for (auto _ : state) {
        level = level == 40 ? 10 : 40;
        server->hear(level);
        window.displayIfNeeded();
        benchmark::DoNotOptimize(pane->micLevel()->doubleValue());
    }
}
BENCHMARK(BM_LevelToMeter)->Unit(benchmark::kMicrosecond);

void BM_DeviceListing(benchmark::State& state) {
    PulseNullSink sink(fs::temp_directory_path() / ("lumiq-pulse-bench-" + std::to_string(getpid())));
    if (!sink.running()) {
        state.SkipWithError(("no real sound server: " + sink.whyNot()).c_str());
        return;
    }
    DeviceTestSession session(platform::makeDesktopSoundServer(), PulseNullSink::microphone);
    if (!session.app()) {
        state.SkipWithError("no session");
        return;
    }
    auto phone = StartupService::instance().phoneService();
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    preferences.showWindow(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        preferences.displayViewWithIdentifier("Advanced", false);
        state.ResumeTiming();
        phone->mediaDevices().refresh();
        preferences.displayViewWithIdentifier("Devices", false);
        preferences.window()->displayIfNeeded();
    }
}
BENCHMARK(BM_DeviceListing)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
