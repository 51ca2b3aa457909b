// The hosted service's intro video and find-friends flow, headless.
//
// IntroVideoFirstFrame: the video page is made (the movie opened, the first time with the
// media framework's module loaded) and put in a window; the time runs to its first picture
// drawn. The goal is 500 ms or less.
//
// IntroVideoPlayback: the program's 640x360 video at 25 pictures a second plays from half a
// second in to its end; the counters say how many pictures were decoded, how many the
// program got (shown) and how many were lost before it took them (dropped), and how late the
// latest was taken after its time in the video (lateMs, the largest) and how many were taken
// more than one picture's time (40 ms) late. The goal is none dropped.
//
// FindFriendsFiveThousandCards: a vCard file of 5,000 people is read, turned into friend
// records and matched by the loopback service, to the page of the friends found. The goal is
// 1 s or less.
#include "BenchSession.h"
#include "BuildPaths.h"
#include "app/hosted/ConnectServiceWindowController.h"
#include "app/hosted/ConnectServiceWindowParts.h"
#include "app/hosted/ConnectVideoController.h"
#include "app/hosted/HostedServiceHTTPTransport.h"
#include "engine/HostedServiceClient.h"
#include "engine/SimulatedHostedService.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/system/AddressBook.h"
#include "platform/system/Movie.h"
#include "widgets/QXCollectionWindow.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path benchFolder(const char* name) {
    return fs::temp_directory_path() / (std::string(name) + std::to_string(getpid()));
}

// Real time passes (the media framework and the service have their own threads) while the
// loop takes what they post.
bool waitInRealTime(const std::function<bool()>& done, double seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
        platform::RunLoop::main().runFor(0.001);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
}

const fs::path kVideo = fs::path(build_paths::resourcesDir()) / "video" / "intro.webm";

void IntroVideoFirstFrame(benchmark::State& state) {
    bench_session::startFresh(benchFolder("lumiq-video-bench-"));
    platform::setLogSink([](std::string_view) {});
    for (auto _ : state) {
        auto window = platform::make<QXCollectionWindow>(platform::Rect(0, 0, 660, 430),
                                                         platform::TitledWindowMask);
        auto video = std::make_shared<ConnectVideoController>(kVideo);
        video->initializeWithWindow(*window);
        window->swapViewWithName("connectVideo");
        window->makeKeyAndOrderFront(nullptr);
        if (!waitInRealTime([&] { return video->movieView()->picturesShown() > 0; })) {
            state.SkipWithError(video->openError().empty() ? "no picture" : video->openError().c_str());
            break;
        }
        window->display();
        state.PauseTiming();
        video->discard(*window);
        video.reset();
        window->orderOut(nullptr);
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
    platform::setLogSink(nullptr);
}
BENCHMARK(IntroVideoFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void IntroVideoPlayback(benchmark::State& state) {
    bench_session::startFresh(benchFolder("lumiq-video-bench-"));
    std::uint64_t decoded = 0, dropped = 0, shown = 0, late = 0;
    double lateMost = 0;
    for (auto _ : state) {
        std::string error;
        auto movie = platform::Movie::open(kVideo, &error);
        if (!movie) {
            state.SkipWithError(error.c_str());
            break;
        }
        bool ended = false, playing = false;
        std::shared_ptr<platform::Image> image;
        double lastTime = -1;
        std::chrono::steady_clock::time_point start;
        movie->onFrame = [&] {
            auto frame = movie->currentFrame();
            image = platform::Image::imageWithPixels(frame->width, frame->height, frame->stride,
                                                     frame->pixels);
            if (!playing || frame->time <= lastTime)
                return;
            if (lastTime < 0) // the first picture of the play sets the start
                start = std::chrono::steady_clock::now() -
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(frame->time - 0.5));
            lastTime = frame->time;
            ++shown;
            const double due =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double lateness = due - (frame->time - 0.5);
            lateMost = std::max(lateMost, lateness);
            if (lateness > 0.040)
                ++late;
        };
        movie->onEnd = [&](const std::string&) { ended = true; };
        movie->setCurrentTime(0.5);
        movie->play();
        playing = true;
        waitInRealTime([&] { return ended; });
        decoded += movie->framesDecoded();
        dropped += movie->framesDropped();
    }
    state.counters["decoded"] = static_cast<double>(decoded);
    state.counters["dropped"] = static_cast<double>(dropped);
    state.counters["shown"] = static_cast<double>(shown);
    state.counters["late"] = static_cast<double>(late);
    state.counters["lateMs"] = lateMost * 1000;
}
BENCHMARK(IntroVideoPlayback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void FindFriendsFiveThousandCards(benchmark::State& state) {
    const fs::path folder = benchFolder("lumiq-friends-bench-");
    bench_session::startFresh(folder);
    platform::setLogSink([](std::string_view) {});
    fs::create_directories(folder);
    const fs::path book = folder / "book.vcf";
    {
        std::ofstream out(book, std::ios::binary);
        for (int n = 0; n < 5000; ++n)
            out << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:p" << n << "\r\nFN:Person" << n
                << " Smith\r\nN:Smith;Person" << n << ";;;\r\nTEL;TYPE=CELL:+1 555 02"
                << 10000 + n << "\r\nEMAIL:person" << n << "@mail.lumiq.example\r\n"
                << (n == 77 ? "EMAIL:casey@lumiq.example\r\n" : "") << "END:VCARD\r\n";
    }
    platform::Value casey{platform::Value::Dictionary{}};
    casey.setObject("number", "15550100100");
    casey.setObject("email", "casey@lumiq.example");
    casey.setObject("password", "corvane123");
    SimulatedHostedService service(platform::Value(platform::Value::Array{casey}));
    if (!service.start()) {
        state.SkipWithError("no loopback service");
        return;
    }
    platform::UserDefaults::standardUserDefaults().setObject("connectServiceAddress",
                                                             service.address());
    HostedServiceHTTPTransport::install();
    for (auto _ : state) {
        auto model = std::make_shared<OVConnectServiceSetupModel>(
            nullptr, OVConnectServiceSetupModel::findFriendsVisualState);
        auto* w = ConnectServiceWindowController::initSharedController(model);
        w->setAddressBook(platform::AddressBook::vCardFolder(book));
        w->showWindow(nullptr);
        w->startlookingForFriends(nullptr);
        if (!waitInRealTime([&] { return w->currentPageName() == "addedFriendsList"; })) {
            state.SkipWithError("the friends were not found");
            break;
        }
        w->window()->display();
        state.PauseTiming();
        ConnectServiceWindowController::releaseSharedController();
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
    HostedServiceClient::setTransport(nullptr);
    service.stop();
    platform::setLogSink(nullptr);
}
BENCHMARK(FindFriendsFiveThousandCards)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
