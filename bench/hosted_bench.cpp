// The hosted service's windows, headless.
//
// EngineStartToProvisioningWindow: emma (whose line needs an emergency address) presses Return
// in the login view of a first start; the engine signs in and starts, and the provisioning page
// is shown in the main window with her addresses read, and drawn. The demo's delays pass at
// once (manual clock), so the time is the program's own work. The goal is 200 ms or less.
//
// RequestAnsweredToPageChanged: in the hosted-service window, Continue on the number page sends
// the check to the loopback service; its answer changes the page to the details page, drawn.
// The time runs from the click to the drawn page, the HTTP round trip included. The goal is
// 100 ms or less.
#include "BenchSession.h"
#include "app/hosted/ConnectServiceWindowController.h"
#include "app/hosted/ConnectServiceWindowParts.h"
#include "app/hosted/E911ProvisioningController.h"
#include "app/main_window/MainAppWindow.h"
#include "engine/HostedServiceClient.h"
#include "engine/OVConnectService.h"
#include "engine/SimulatedHostedService.h"
#include "platform/foundation/Log.h"
#include "widgets/QXScalableButton.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path benchFolder(const char* name) {
    return fs::temp_directory_path() / (std::string(name) + std::to_string(getpid()));
}

void clickView(platform::HeadlessScreen& screen, platform::View& view) {
    screen.click(*view.window(), view.convertPointToView(view.bounds().center(), nullptr));
}

void typeInto(platform::HeadlessScreen& screen, platform::TextField& field, const char* text) {
    field.setStringValue("");
    clickView(screen, field);
    screen.typeText(text);
}

void EngineStartToProvisioningWindow(benchmark::State& state) {
    const fs::path folder = benchFolder("lumiq-e911-bench-");
    platform::setLogSink([](std::string_view) {});
    for (auto _ : state) {
        state.PauseTiming();
        // The application first: its controller still points at the provisioning controller.
        bench_session::releaseControllers();
        E911ProvisioningController::releaseInstance();
        auto& screen = bench_session::startFresh(folder);
        registerMainMenuInterfaceDefinition();
        auto& application = platform::Application::sharedApplication();
        application.loadMainInterfaceDefinition("MainMenu");
        application.finishLaunching();
        auto& loop = platform::RunLoop::main();
        loop.runUntilIdle();
        AppController* app = AppController::sharedAppController();
        if (!app || !app->loginController()) {
            state.SkipWithError("no login view");
            break;
        }
        LoginController& login = *app->loginController();
        typeInto(screen, *login.username(), "emma");
        typeInto(screen, *login.password(), "firstaid");
        state.ResumeTiming();

        screen.key(U'\r');
        const bool shown = loop.runUntil(
            [app] {
                if (app->mainWindow()->currentViewName() != "e911provision" ||
                    !E911ProvisioningController::instanceExists())
                    return false;
                auto& p = E911ProvisioningController::instance();
                return p.provisioningModel() && p.provisionStatus()->stringValue().empty();
            },
            LoginController::kLoginDelay + 30);
        app->mainWindow()->display();
        if (!shown) {
            state.SkipWithError("the provisioning page did not come");
            break;
        }
    }
    bench_session::releaseControllers();
    E911ProvisioningController::releaseInstance();
    platform::setLogSink(nullptr);
    fs::remove_all(folder);
}
BENCHMARK(EngineStartToProvisioningWindow)->Unit(benchmark::kMillisecond)->Iterations(20);

bool waitOnWallClock(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        platform::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return done();
}

void RequestAnsweredToPageChanged(benchmark::State& state) {
    const fs::path folder = benchFolder("lumiq-hosted-bench-");
    platform::setLogSink([](std::string_view) {});
    SimulatedHostedService service;
    if (!service.start()) {
        state.SkipWithError("no loopback service");
        return;
    }
    auto& screen = bench_session::startFresh(folder);
    platform::UserDefaults::standardUserDefaults().setObject("connectServiceAddress",
                                                             service.address());
    bench_session::launchAndSignIn(screen);
    // As the hosted-service menu item does (the demo's switches leave the item out).
    OVConnectAccountModel::create()->signIn();
    platform::RunLoop::main().runFor(1);
    auto* window = ConnectServiceWindowController::sharedController();
    if (!window) {
        state.SkipWithError("no hosted-service window");
        return;
    }
    const auto& p = window->parts();
    clickView(screen, *p.noAccountButton);
    platform::RunLoop::main().runUntilIdle();
    typeInto(screen, *p.signUpCheckNumber, "15550107777");
    for (auto _ : state) {
        clickView(screen, *p.signUpCheckButton);
        const bool changed = waitOnWallClock([window] { return window->currentPageName() == "signup"; });
        window->window()->display();
        state.PauseTiming();
        if (!changed) {
            state.SkipWithError("the page did not change");
            break;
        }
        clickView(screen, *p.signUpCancelButton);
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
    ConnectServiceWindowController::releaseSharedController();
    HostedServiceClient::setTransport(nullptr);
    bench_session::releaseControllers();
    platform::setLogSink(nullptr);
    fs::remove_all(folder);
}
BENCHMARK(RequestAnsweredToPageChanged)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
