// The web tab's two costs that users feel, headless.
//
// PageFromLoopbackToFirstDrawn: a 200 KB page served over HTTP on the loopback interface, from
// the tab being pointed at it to its first paint in an 800 x 600 window: the fetch on its
// thread, the sanitiser, the parse and the first screen drawn. Goal 300 ms.
//
// CommandLinkClickToCallPlaced: signed in as the demo user, the demo's own page in the first
// web tab; a click on its "Call Dave Dunn" link, through the screen, until the engine holds the
// call. Goal 50 ms. The call is ended between rounds, outside the time measured.
#include "../tests/app/LoopbackHTTPServer.h"
#include "BenchSession.h"
#include "app/main_window/BrowserTabViewController.h"
#include "app/main_window/MainAppWindow.h"
#include "engine/ConversationService.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Window.h"
#include "platform/web/WebView.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// About `bytes` of an ordinary portal page: headings, paragraphs, links and a table.
std::string page(std::size_t bytes) {
    std::string html = "<html><head><title>Portal</title></head><body>";
    for (long section = 0; html.size() < bytes; ++section) {
        html += "<h2>Team " + std::to_string(section) + "</h2>";
        for (int p = 0; p < 4; ++p)
            html += "<p>News item " + std::to_string(p) +
                    " with <a href=\"placecall:target=sip:dave@sip.lumiq.example\">a call "
                    "link</a>, <em>emphasis</em> and <b>bold words</b> wrapping in the tab.</p>";
        html += "<table><tr><td>Name</td><td>Number</td></tr><tr><td>Dave</td><td>" +
                std::to_string(1000 + section) + "</td></tr></table>";
    }
    return html + "</body></html>";
}

void BM_PageFromLoopbackToFirstDrawn(benchmark::State& state) {
    platform::setLogSink([](std::string_view) {});
    app_test::LoopbackHTTPServer server;
    server.setPage("/portal", page(200 * 1024));
    BrowserTabViewController tab("Portal");
    auto window =
        platform::make<platform::Window>(platform::Rect{100, 100, 800, 600}, platform::TitledWindowMask);
    window->setContentView(tab.webView());
    auto& loop = platform::RunLoop::main();
    for (auto _ : state) {
        tab.setupWith(server.url("/portal"));
        while (tab.webView()->title() != "Portal" && !tab.isShowingMessage())
            loop.runUntilIdle();
        window->displayIfNeeded();
        state.PauseTiming();
        if (tab.isShowingMessage())
            state.SkipWithError("the page did not load");
        tab.webView()->loadHTMLString("");
        window->displayIfNeeded();
        state.ResumeTiming();
    }
    platform::setLogSink(nullptr);
}
BENCHMARK(BM_PageFromLoopbackToFirstDrawn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CommandLinkClickToCallPlaced(benchmark::State& state) {
    const fs::path folder =
        fs::temp_directory_path() / ("lumiq-web-tab-bench-" + std::to_string(getpid()));
    platform::setLogSink([](std::string_view) {});
    {
        platform::HeadlessScreen& screen = bench_session::startFresh(folder);
        AppController* controller = bench_session::launchAndSignIn(screen);
        auto& tabs = FunctionModuleController::sharedController();
        const auto record = tabs.records().find("browser1");
        auto phone = StartupService::instance().phoneService();
        if (!controller || !phone || record == tabs.records().end()) {
            state.SkipWithError("not signed in");
        } else {
            tabs.displayTab("browser1", true);
            auto* tab = dynamic_cast<BrowserTabViewController*>(record->second.controller.get());
            platform::WebView& web = *tab->webView();
            controller->mainWindow()->display();
            platform::Point link{};
            for (const auto& area : web.linkAreas())
                if (area.url.find("placecall:target=sip:dave@") != std::string::npos &&
                    !area.rects.empty())
                    link = web.convertPointToView(area.rects.front().center(), nullptr);
            auto calls = phone->getConversationService();
            auto& loop = platform::RunLoop::main();
            for (auto _ : state) {
                screen.click(*web.window(), link);
                if (calls->getAllConversations().empty())
                    state.SkipWithError("no call was placed");
                state.PauseTiming();
                for (const auto& call : calls->getAllConversations())
                    call->end();
                loop.runFor(3.0);
                state.ResumeTiming();
            }
        }
        bench_session::releaseControllers();
    }
    platform::setLogSink(nullptr);
    fs::remove_all(folder);
}
BENCHMARK(BM_CommandLinkClickToCallPlaced)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
