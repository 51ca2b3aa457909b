// The call area, headless, signed in as the demo user with the simulated engine on a manual
// clock (the demo's delays pass at once, the time measured is the program's own work).
//
// CallsPlacedAndEnded: 100 or 1,000 calls placed and ended in a row, each waited for until its
// panel has come and gone. The heap in use after the first 10 and after the last is read from
// the allocator (blocks mapped apart included), each time with the drawing caches emptied (the
// text layouts and the gradients' kept pixels let go of), so that their turnover, which depends
// on the moment, is not read as growth (growth_as_found_KB reads it with them as they were);
// the goal is a growth under 100 KB after 100 calls and
// none more after 1,000: no panel, row or delegate may stay behind, and nothing kept for reuse
// may grow with the calls (growth_second_half_KB: what the second half of the calls added).
// kept_KB and kept_second_half_KB are the same growths less SQLite's page caches, which fill up
// to their bounds, and the application icon's pictures (two at most): what the calls
// themselves keep, the history's row of each call. caches_MB is what the bounded caches held
// at the end before they were emptied (the gradients' pixels, SQLite's pages, the icon's
// pictures), layouts_kept the text layouts kept then. The counters also give what is left
// once the last call has gone.
// LUMIQ_CALLS_BENCH_EXIT_AFTER=n ends the process at once after the nth call: under a heap
// profiler, what is still held then, against a run ended after the 10th, is what the calls
// between them left, by call site.
//
// MainViewRedraw: a full redraw of the main window showing 5 call panels (two answered, one
// of them held, three ringing in). The goal is 4 ms a frame or less; a frame in which nothing
// changed should cost next to nothing.
#include "BenchSession.h"
#include "app/calls/ConversationViewController.h"
#include "app/main_window/MainAppWindow.h"
#include "engine/Scenario.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/CacheClock.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/TextLayout.h"
#include "platform/kit/Application.h"
#include "platform/kit/DockTile.h"
#include "widgets/QXCollectionView.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The signed-in program with its main view up, in settings folders of its own.
class SignedIn {
public:
    SignedIn() {
        folder_ = fs::temp_directory_path() / ("lumiq-calls-bench-" + std::to_string(getpid()));
        platform::setLogSink([](std::string_view) {});
        AppController* controller =
            bench_session::launchAndSignIn(bench_session::startFresh(folder_));
        if (!controller)
            return;
        window_ = controller->mainWindow();
        ready_ = window_ && window_->currentViewName() == "mainView" && service() &&
                 service()->newConversationAllowed();
    }
    ~SignedIn() {
        bench_session::releaseControllers();
        platform::setLogSink(nullptr);
        fs::remove_all(folder_);
    }

    bool ready() const { return ready_; }
    MainAppWindow* window() const { return window_; }
    static platform::RunLoop& loop() { return platform::RunLoop::main(); }
    static std::shared_ptr<ConversationService> service() {
        auto phone = StartupService::instance().phoneService();
        return phone ? phone->getConversationService() : nullptr;
    }
    static CallModuleController& area() { return CallModuleController::sharedController(); }

    // Places a call that is answered, waits for it to connect, ends it and waits for its
    // panel to go. False when something did not happen.
    // The parties are none the demo lists as busy or away, so each answers (no plan is set for
    // each: that would be the simulated network's memory, not the program's).
    bool placeAndEnd(const std::string& address) {
        auto call = service()->audioConversation(address, -1);
        if (!call)
            return false;
        loop().runFor(2.0);
        if (!call->wasConnected() || !area().panelOf(call.get()))
            return false;
        call->end();
        loop().runFor(3.0);
        return !area().panelOf(call.get());
    }

private:
    fs::path folder_;
    MainAppWindow* window_ = nullptr;
    bool ready_ = false;
};

// Bytes in use from the heap and in blocks of their own (a large bitmap is mapped apart).
double heapInUseMB() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// What SQLite holds, its page caches above all (at most 2 MB a connection), which fill as the
// calls are listed and the suggestions' index grows, then stay at their bounds, in MB.
double sqliteMB() {
    return static_cast<double>(sqlite3_memory_used()) / (1024.0 * 1024.0);
}

// What the gradients' kept pixels hold (at most about 4 MB), in MB.
double gradientPixelsMB() {
    return static_cast<double>(platform::detail::gradientPixelsKept()) * 4.0 / (1024.0 * 1024.0);
}

// The application icon's pictures besides the bundle's own: the icon shown (the standard one
// with the call state's overlay or a badge, made again as they change) and the picture the dock
// tile composed from it, in MB. Two icons at most, whose presence depends on the moment (a
// blinking badge, an overlay), not on the calls made.
double iconPicturesMB() {
    auto& tile = platform::Application::sharedApplication().dockTile();
    const auto standard = tile.standardApplicationIcon();
    double bytes = 0;
    const platform::Image* counted = nullptr;
    for (const auto& image : {tile.applicationIconImage(), tile.composedImage()}) {
        if (!image || image == standard || image.get() == counted) {
            continue;
        }
        counted = image.get();
        bytes += 4.0 * image->pixelsWide() * image->pixelsHigh();
    }
    return bytes / (1024.0 * 1024.0);
}

// A reading of the heap with the drawing caches emptied.
struct HeapReading {
    double asFoundMB = 0; // in use before the drawing caches were emptied
    double heapMB = 0;    // in use, blocks mapped apart included
    double countedMB = 0; // of it, SQLite's and the application icon's pictures
};

HeapReading readHeap() {
    malloc_trim(0);
    const double asFound = heapInUseMB();
    platform::detail::letGoOfDrawingCaches();
    malloc_trim(0);
    return {asFound, heapInUseMB(), sqliteMB() + iconPicturesMB()};
}

void CallsPlacedAndEnded(benchmark::State& state) {
    for (auto _ : state) {
        SignedIn program;
        if (!program.ready()) {
            state.SkipWithError("the main view did not come up ready for calls");
            return;
        }
        HeapReading afterTen;
        HeapReading afterHalf;
        const int calls = static_cast<int>(state.range(0));
        const char* exitValue = std::getenv("LUMIQ_CALLS_BENCH_EXIT_AFTER");
        const int exitAfter = exitValue ? std::atoi(exitValue) : 0;
        for (int i = 0; i < calls; ++i) {
            if (!program.placeAndEnd("sip:party" + std::to_string(i) + "@sip.lumiq.example")) {
                state.SkipWithError("a call did not connect or its panel did not go");
                return;
            }
            if (exitAfter > 0 && i + 1 == exitAfter) {
                platform::detail::letGoOfDrawingCaches();
                malloc_trim(0);
                std::_Exit(0);
            }
            if (i == 9) {
                afterTen = readHeap();
            }
            if (i == calls / 2 - 1) {
                afterHalf = readHeap();
            }
        }
        // What the caches hold before they are emptied for the last reading.
        const double cachesAtEnd = gradientPixelsMB() + sqliteMB() + iconPicturesMB();
        const double iconPicturesAtEnd = iconPicturesMB();
        const auto layoutsAtEnd = platform::detail::textLayoutsKept();
        const HeapReading afterLast = readHeap();
        state.counters["heap_after_10_MB"] = afterTen.heapMB;
        state.counters["heap_after_last_MB"] = afterLast.heapMB;
        state.counters["growth_KB"] = (afterLast.heapMB - afterTen.heapMB) * 1024.0;
        // The same with the drawing caches as they were found: their turnover read with it.
        state.counters["growth_as_found_KB"] = (afterLast.asFoundMB - afterTen.asFoundMB) * 1024.0;
        // Flat: what the second half of the calls added.
        state.counters["growth_second_half_KB"] = (afterLast.heapMB - afterHalf.heapMB) * 1024.0;
        // The same less SQLite's pages and the icon's pictures: what the calls keep.
        const auto kept = [&afterLast](const HeapReading& from) {
            return ((afterLast.heapMB - afterLast.countedMB) - (from.heapMB - from.countedMB)) *
                   1024.0;
        };
        state.counters["kept_KB"] = kept(afterTen);
        state.counters["kept_second_half_KB"] = kept(afterHalf);
        state.counters["caches_MB"] = cachesAtEnd;
        state.counters["icon_pictures_KB"] = iconPicturesAtEnd * 1024.0;
        // The main thread's text layouts kept (at most 1,024, none unused for a minute).
        state.counters["layouts_kept"] = static_cast<double>(layoutsAtEnd);
        state.counters["panels_left"] = static_cast<double>(SignedIn::area().panels().size());
        state.counters["items_left"] =
            static_cast<double>(SignedIn::area().collectionView()->viewItems().size());
        state.counters["calls_left"] =
            static_cast<double>(SignedIn::service()->getAllConversations().size());
        state.counters["service_delegates"] =
            static_cast<double>(SignedIn::service()->delegates().size());
        auto phone = StartupService::instance().phoneService();
        state.counters["phone_delegates"] = static_cast<double>(phone->delegates().size());
    }
}
BENCHMARK(CallsPlacedAndEnded)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void MainViewRedraw(benchmark::State& state) {
    SignedIn program;
    if (!program.ready()) {
        state.SkipWithError("the main view did not come up ready for calls");
        return;
    }
    auto service = SignedIn::service();
    for (const char* name : {"dave", "erin"}) {
        const std::string address = std::string("sip:") + name + "@sip.lumiq.example";
        Scenario().callsTo(address, RemoteAnswer::answers);
        service->audioConversation(address, -1);
    }
    SignedIn::loop().runFor(2.0);
    service->getAllConversations().at(1)->hold();
    for (const char* name : {"carol", "frank", "grace"})
        Scenario().incomingCall(std::string("sip:") + name + "@sip.lumiq.example", name);
    SignedIn::loop().runFor(0.5);
    if (SignedIn::area().panels().size() != 5) {
        state.SkipWithError("the five call panels did not come up");
        return;
    }
    platform::Window& window = *program.window();
    if (state.range(0) == 0) {
        for (auto _ : state)
            window.display();
    } else {
        // A steady frame: nothing changed, so nothing should be drawn again.
        window.display();
        for (auto _ : state)
            window.displayIfNeeded();
    }
    state.counters["panels"] = static_cast<double>(SignedIn::area().panels().size());
    service->endAll();
    SignedIn::loop().runFor(3.0);
}
// 0: every view drawn again; 1: a frame in which nothing changed.
BENCHMARK(MainViewRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
