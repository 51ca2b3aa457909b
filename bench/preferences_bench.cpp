// The Preferences window, headless, signed in as the demo user with 50 accounts (the demo's
// two and 48 more the user added, kept in the settings file).
//
// OpenOnAccounts: the Preferences window made, shown on the Accounts pane and drawn, from no
// window at all. The goal is 100 ms or less.
//
// EditorOK: OK in the account editor after a change of one field: the check, the commit of
// the account's branch to the settings file and the table's reload, drawn. The goal is 16 ms
// or less.
//
// PaneSwitch: from one pane to the next of Network, Codecs and Calls (the panes leave the
// settings they bound, the next one binds and lays itself out) and the window drawn; and
// UserPaneSwitch through Application, Privacy, Quick Transfer and Alerts. The goal is 50 ms or
// less.
//
// PlayToFirstSample: Play of an alert sound up to its first samples at the audio device. The
// goal is 100 ms or less.
#include "BenchSession.h"
#include "app/preferences/PrefsAccountSheetController.h"
#include "app/preferences/PrefsAccountsController.h"
#include "app/preferences/PrefsWindowController.h"
#include "engine/AccountService.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "engine/TonePlayer.h"
#include "platform/audio/AudioOutput.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr int kAccounts = 50;

class SignedIn {
public:
    SignedIn() {
        // The shared window's slot is made first, so that it outlives the session, whose end
        // releases the window: made later it is destroyed first at exit, leaving the release
        // a freed window.
        PrefsWindowController::sharedControllerExists();
        // Sounds go to SDL's silent output unless a driver is named.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        folder_ = fs::temp_directory_path() / ("lumiq-prefs-bench-" + std::to_string(getpid()));
        platform::setLogSink([](std::string_view) {});
        app_ = bench_session::launchAndSignIn(bench_session::startFresh(folder_));
        auto phone = StartupService::instance().phoneService();
        if (!app_ || !phone)
            return;
        auto accounts = phone->getAccountService();
        for (int i = static_cast<int>(accounts->viewableAccounts().size()); i < kAccounts; ++i) {
            auto account = accounts->addAccount(OVAccount::SIPprotocol);
            auto branch = account->getSettings()->sub("sipAccount")->sub("account");
            branch->sub("accountName")->setStringSetting("Account " + std::to_string(i));
            branch->sub("userName")->setStringSetting("user" + std::to_string(i));
            branch->sub("domain")->setStringSetting("sip.lumiq.example");
            account->getSettings()->commit();
        }
        ready_ = static_cast<int>(accounts->viewableAccounts().size()) == kAccounts;
    }
    ~SignedIn() {
        PrefsWindowController::releaseSharedController();
        bench_session::releaseControllers();
        platform::setLogSink(nullptr);
        fs::remove_all(folder_);
    }
    bool ready() const { return ready_; }
    AppController& app() { return *app_; }

private:
    fs::path folder_;
    AppController* app_ = nullptr;
    bool ready_ = false;
};

SignedIn& session() {
    static SignedIn signedIn;
    return signedIn;
}

void OpenOnAccounts(benchmark::State& state) {
    auto& s = session();
    if (!s.ready()) {
        state.SkipWithError("not signed in with 50 accounts");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        PrefsWindowController::releaseSharedController();
        state.ResumeTiming();
        s.app().openPreferenceAccountTab(nullptr);
        auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
        preferences.window()->display();
    }
}
BENCHMARK(OpenOnAccounts)->Unit(benchmark::kMillisecond);

void EditorOK(benchmark::State& state) {
    auto& s = session();
    if (!s.ready()) {
        state.SkipWithError("not signed in with 50 accounts");
        return;
    }
    s.app().openPreferenceAccountTab(nullptr);
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    auto pane = std::dynamic_pointer_cast<PrefsAccountsController>(preferences.pane("Accounts"));
    if (!pane) {
        state.SkipWithError("no Accounts pane");
        return;
    }
    long n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto account = pane->rows()[static_cast<std::size_t>(n % kAccounts)];
        pane->editor().showAccountSheet(account, *preferences.window(), false);
        auto* field = dynamic_cast<platform::TextField*>(
            pane->editor().controlForKey("account/displayName"));
        field->setStringValue("Display " + std::to_string(n++));
        state.ResumeTiming();
        pane->editor().ok();
        preferences.window()->display();
    }
}
BENCHMARK(EditorOK)->Unit(benchmark::kMillisecond);

void PaneSwitch(benchmark::State& state) {
    auto& s = session();
    if (!s.ready()) {
        state.SkipWithError("not signed in with 50 accounts");
        return;
    }
    s.app().openPreferenceAccountTab(nullptr);
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    const char* const panes[] = {"Network", "Codecs", "CallAutomation"};
    long n = 0;
    for (auto _ : state) {
        preferences.displayViewWithIdentifier(panes[n++ % 3], false);
        preferences.window()->display();
    }
}
BENCHMARK(PaneSwitch)->Unit(benchmark::kMillisecond);

// The same through the panes of the application, privacy, quick transfers and alerts (the
// alerts pane builds its two tables of rows at each showing).
void UserPaneSwitch(benchmark::State& state) {
    auto& s = session();
    if (!s.ready()) {
        state.SkipWithError("not signed in with 50 accounts");
        return;
    }
    s.app().openPreferenceAccountTab(nullptr);
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    const char* const panes[] = {"Application", "Privacy", "QuickTransfer", "Alerts"};
    long n = 0;
    for (auto _ : state) {
        preferences.displayViewWithIdentifier(panes[n++ % 4], false);
        preferences.window()->display();
    }
}
BENCHMARK(UserPaneSwitch)->Unit(benchmark::kMillisecond);

// Play in the Alerts pane up to the first samples of the sound handed to the audio device:
// the sound file read and decoded, converted to the device's rate and mixed in. The device is
// the desktop's (SDL_AUDIODRIVER as set, SDL's dummy output when nothing is set). The goal is
// 100 ms or less.
void PlayToFirstSample(benchmark::State& state) {
    auto& s = session();
    if (!s.ready()) {
        state.SkipWithError("not signed in");
        return;
    }
    auto player = StartupService::instance().phoneService()->getTonePlayer();
    auto& output = platform::AudioOutput::shared();
    std::mutex mutex;
    std::condition_variable handed;
    bool started = false;
    output.setFirstSamplesHook([&] {
        std::lock_guard lock(mutex);
        started = true;
        handed.notify_one();
    });
    for (auto _ : state) {
        output.stopAll();
        {
            std::lock_guard lock(mutex);
            started = false;
        }
        const auto begin = std::chrono::steady_clock::now();
        if (!player->playAlertTone(TonePlayer::newIMType)) {
            state.SkipWithError(("no sound output: " + output.lastError()).c_str());
            break;
        }
        std::unique_lock lock(mutex);
        if (!handed.wait_for(lock, std::chrono::seconds(2), [&] { return started; })) {
            state.SkipWithError("the device took no samples");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    output.setFirstSamplesHook({});
    output.stopAll();
}
BENCHMARK(PlayToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
