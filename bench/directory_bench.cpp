// The Directory tab over a real directory: slapd on loopback holding 10,000 or 100,000 people
// in several scripts (tests/fixtures/SlapdDirectory.h). The program runs as in use, signed in,
// the tab shown in the main window:
// - the first on-demand query: the search typed, Return, until the results are drawn (the
//   connection made and bound on the way; the client library, which the tab loads on its
//   thread when first shown, is waited for before, as a user looks at the tab before typing,
//   and its CPU counted apart); goal 300 ms or less, 100 ms CPU;
// - a keystroke in the search field while the whole directory is loaded for live filtering
//   (the size limit set to the directory's size), until the narrowed results are drawn, the
//   filter's answer waited for wherever it is made; goal under 16 ms at 10,000 people and
//   under 50 ms at 100,000. The keys alternate: "d" after "A" (a narrower text) and Backspace
//   (a wider one).

#include "BenchSession.h"
#include "app/main_window/DirectoryTabViewController.h"
#include "engine/DirectoryService.h"
#include "engine/LdapDirectory.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "fixtures/SlapdDirectory.h"
#include "platform/kit/Window.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <time.h>

namespace {

// The calling thread's or the process's CPU time, in milliseconds.
double cpuMs(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
double threadCpuMs() {
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}
double processCpuMs() {
    return cpuMs(CLOCK_PROCESS_CPUTIME_ID);
}

slapd_fixture::Server& server(int people = 10000) {
    static std::map<int, std::unique_ptr<slapd_fixture::Server>> servers;
    auto& server = servers[people];
    if (!server)
        server = std::make_unique<slapd_fixture::Server>(
            std::filesystem::temp_directory_path() /
                ("lumiq-bench-slapd-" + std::to_string(::getpid()) + "-" + std::to_string(people)),
            people);
    return *server;
}

struct SignedIn {
    SignedIn() {
        screen = &bench_session::startFresh(std::filesystem::temp_directory_path() /
                                            "lumiq-bench-directory");
        app = bench_session::launchAndSignIn(*screen);
    }
    ~SignedIn() { bench_session::releaseControllers(); }
    platform::HeadlessScreen* screen = nullptr;
    AppController* app = nullptr;

    void useServer(bool onDemand, int people = 10000) {
        auto ldap = StartupService::instance()
                        .phoneService()
                        ->getPreferenceSettings()
                        ->sub("preferences")
                        ->sub("LDAP");
        ldap->sub("enableLdap")->setBoolSetting(true, true);
        ldap->sub("ldapServer")->setStringSetting(server(people).url(), true);
        ldap->sub("querySizeLimit")->setLongSetting(people, true);
        ldap->sub("rootDn")->setStringSetting(slapd_fixture::Server::base, true);
        ldap->sub("searchOnDemand")->setBoolSetting(onDemand, true);
        FunctionModuleController::sharedController().displayTab("directory", true);
        FunctionModuleController::sharedController().reloadTabs();
    }
    static bool searching() {
        return StartupService::instance().phoneService()->getDirectoryService()->isSearching();
    }
    // Waits as the program does, without spinning: the CPU counted is the program's work.
    static void waitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        platform::RunLoop::main().runUntilIdle();
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            platform::RunLoop::main().runUntilIdle();
        }
        platform::RunLoop::main().runUntilIdle();
    }
    static void waitWhileSearching() {
        waitUntil([] { return !searching(); });
    }
    void focusSearchField() {
        auto* field = DirectoryTabViewController::sharedController()->searchField();
        field->setStringValue({});
        screen->click(*field->window(), field->convertPointToView(field->bounds().center(), nullptr));
    }
    static void draw() { app_window()->display(); }
    static platform::Window* app_window() {
        return DirectoryTabViewController::sharedController()->tableView()->window();
    }
};

void BM_FirstOnDemandQuery(benchmark::State& state) {
    if (!server().running()) {
        state.SkipWithError(server().whyNot().c_str());
        return;
    }
    SignedIn session;
    session.useServer(true);
    // The user looks at the tab before typing: the library the tab loads when first shown is
    // ready by then. Its CPU is counted apart.
    const double prepareStart = processCpuMs();
    session.waitUntil([] { return LdapConnection::libraryReady(); });
    const double prepareCpu = processCpuMs() - prepareStart;
    double mainCpu = 0;
    for (auto _ : state) {
        const double mainBefore = threadCpuMs();
        session.focusSearchField();
        session.screen->typeText("Lovelace");
        session.screen->key(U'\r');
        session.waitWhileSearching();
        session.draw();
        mainCpu += threadCpuMs() - mainBefore;
    }
    // The run loop's part of the process's CPU (typing, the answer laid out and drawn); the
    // rest is the directory's thread (the library loaded, the connection, the search).
    state.counters["main_cpu_ms"] = mainCpu / static_cast<double>(state.iterations());
    state.counters["prepare_cpu_ms"] = prepareCpu;
    state.counters["rows"] = static_cast<double>(
        DirectoryTabViewController::sharedController()->tableView()->numberOfRows());
}
// CPU of the whole process: the client library is loaded and the connection made on the
// directory's own thread.
BENCHMARK(BM_FirstOnDemandQuery)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_KeystrokeToResultsDrawn(benchmark::State& state) {
    const int people = static_cast<int>(state.range(0));
    if (!server(people).running()) {
        state.SkipWithError(server(people).whyNot().c_str());
        return;
    }
    SignedIn session;
    session.useServer(false, people);
    session.waitWhileSearching();
    session.focusSearchField();
    session.screen->typeText("A");
    session.waitWhileSearching();
    bool type = true;
    for (auto _ : state) {
        // One key: "d" after "A" (Ada...), then Backspace back to "A".
        if (type)
            session.screen->typeText("d");
        else
            session.screen->key(U'\x7f');
        type = !type;
        session.waitWhileSearching();
        session.draw();
    }
    state.counters["rows"] = static_cast<double>(
        DirectoryTabViewController::sharedController()->tableView()->numberOfRows());
    state.counters["loaded"] = static_cast<double>(people);
}
BENCHMARK(BM_KeystrokeToResultsDrawn)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
