// The chat window's two costs that users feel: one more message in a transcript of 10,000
// (written by the transcript into the page, laid out alone, repainted; goal 2 ms), and opening
// a chat window on a session whose 100 to 10,000 messages are waiting for it (page loaded,
// every message written, first paint with the newest messages; goal 100 ms for 1,000). The page
// lays out the older messages a moment after the first paint: the last bench counts that as well.
// And what any party can send: one message of tables nested 20 deep, or one as long as the
// transcript shows (of line breaks, links, words or small tables), written into a transcript,
// laid out and drawn (goal 50 ms each); messages of pictures past a message's bound (one of
// 8000 x 8000 pixels, three of 4000 x 4000, a grey one of 4400 x 4400), of 16,000 smileys, or
// of a picture within the bound, or of the largest after a blank, appended to a chat of 10,000
// (goal: the append's 2 ms, and the process's peak memory near what it was before them). And
// 100 messages of two megapixel pictures each received in an open chat (goal: the pixels held
// within the transcript's picture budget, the peak memory far below the 800 MB of all of them).
//
// Under callgrind started with --collect-atstart=no, the hostile appends alone are counted: a
// chat's first such message, its append and the pass after it, the work `first_ms` times
// (bench/callgrind_counts.sh prints the count).

#include "BuildPaths.h"
#include "CallgrindCounting.h"
#include "app/messaging/ChatMessageHTML.h"
#include "app/messaging/ChatTranscript.h"
#include "app/messaging/IMWindowController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/kit/Window.h"
#include "platform/web/WebView.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <sys/resource.h>

namespace {

using platform::Rect;

std::string messageHTML(long n) {
    platform::TextAttributes bold;
    bold.font = platform::Font::fontWithName("Arial", 13).fontWithBold(true);
    platform::AttributedString text("Message number " + std::to_string(n) + ", ");
    text.appendAttributedString(platform::AttributedString("some words :-)", bold));
    text.appendAttributedString(platform::AttributedString(" in a line of chat."));
    return chat_html::formSimpleHTML(text);
}

void prepare() {
    platform::Bundle::setMainBundlePath(build_paths::resourcesDir());
}

// A chat window's transcript of 10,000 messages, laid out and drawn with its pictures.
struct ChatOf10000 {
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::WebView> web;
    std::unique_ptr<ChatTranscript> transcript;
};

ChatOf10000 chatOf10000(benchmark::State& state) {
    prepare();
    ChatOf10000 chat;
    chat.window =
        platform::make<platform::Window>(Rect{100, 100, 480, 460}, platform::TitledWindowMask);
    chat.web = platform::make<platform::WebView>(Rect{0, 0, 480, 460});
    auto& window = chat.window;
    auto& web = chat.web;
    window->setContentView(web);
    chat.transcript = std::make_unique<ChatTranscript>(*web);
    auto& transcript = *chat.transcript;
    transcript.loadPage();
    platform::RunLoop::main().runUntilIdle();
    transcript.pageLoaded();
    // The first 10,000 go in as one piece of markup, as they would look written one by one.
    std::string entries;
    for (long i = 0; i < 10000; ++i) {
        entries += "<div class=\"" + std::string(i % 2 ? "user" : "buddy") + "\">" +
                   ChatTranscript::tidyupHTMLString(messageHTML(i)) +
                   "<p class=\"spaceabove\"><div class=\"username_buddy\">Bob &nbsp;</div>"
                   "<div class=\"timestamp_buddy\">3:14 AM</div></p></div>";
    }
    web->mainFrameDocument().getElementById("paras").setInnerHTML(entries);
    web->updateLayout();
    window->display();
    // The page's pictures (the smileys, the program's own) are read as it is laid out; any
    // other would arrive later and lay the whole page out again.
    platform::RunLoop::main().runUntil([&] { return !web->isLoadingImages(); }, 10.0);
    platform::RunLoop::main().runUntilIdle();
    web->updateLayout();
    window->display();
    if (web->isLoadingImages())
        state.SkipWithError("the page's pictures did not arrive");
    return chat;
}

void BM_AppendMessageToChatTranscriptOf10000(benchmark::State& state) {
    ChatOf10000 chat = chatOf10000(state);
    auto& window = chat.window;
    auto& web = chat.web;
    auto& transcript = *chat.transcript;
    long n = 10000;
    for (auto _ : state) {
        transcript.addMessage(messageHTML(n), "Bob", n % 2 == 0, platform::Date::now());
        ++n;
        // The pass that follows a message, as in the program: the transcript writes only so
        // many messages a pass, and without the pass the rest would wait unwritten.
        platform::RunLoop::main().runUntilIdle();
        web->updateLayout();
        window->displayIfNeeded();
    }
    const std::size_t written = web->mainFrameDocument().getElementById("paras").children().size();
    if (written != static_cast<std::size_t>(n))
        state.SkipWithError("the messages were not all written");
    state.counters["messages"] = static_cast<double>(written);
}
BENCHMARK(BM_AppendMessageToChatTranscriptOf10000)->Unit(benchmark::kMillisecond);

void openChatWindowOnWaitingMessages(benchmark::State& state, bool wholePage) {
    prepare();
    std::vector<std::string> messages;
    for (long i = 0; i < state.range(0); ++i) {
        messages.push_back(messageHTML(i));
    }
    auto bob = std::make_shared<ChatParticipant>("sip:bob@sip.lumiq.example", "Bob", false);
    for (auto _ : state) {
        auto session = std::make_shared<IMSession>(nullptr, "im-1", "sip:bob@sip.lumiq.example",
                                                   "Bob", false, false, false);
        auto chat = std::make_shared<IMWindowController>(session);
        for (const auto& html : messages) {
            chat->imMessageReceivedPlain("", html, platform::Date::now(), false, bob);
        }
        platform::RunLoop::main().runUntilIdle();
        chat->window()->displayIfNeeded();
        if (wholePage) {
            chat->webView()->updateLayout();
            chat->window()->displayIfNeeded();
        }
        benchmark::DoNotOptimize(chat->webView()->mainFrameDocument().body());
        state.PauseTiming();
        chat.reset();
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
}

// The first paint of a chat window opened on N waiting messages (the goal: on 10,000 within
// 1.5 times that on 100).
void BM_OpenChatWindowOnWaitingMessages(benchmark::State& state) {
    openChatWindowOnWaitingMessages(state, false);
}
BENCHMARK(BM_OpenChatWindowOnWaitingMessages)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

void BM_OpenChatWindowOnWaitingMessagesAllLaidOut(benchmark::State& state) {
    openChatWindowOnWaitingMessages(state, true);
}
BENCHMARK(BM_OpenChatWindowOnWaitingMessagesAllLaidOut)->Arg(1000)->Unit(benchmark::kMillisecond);

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// `piece` repeated to the size limit of a message.
std::string atTheLimit(std::string_view piece) {
    return repeated(piece, ChatTranscript::kMessageLimit / piece.size());
}

void BM_HostileMessageLaidOutAndDrawn(benchmark::State& state, const std::string& html) {
    prepare();
    auto window =
        platform::make<platform::Window>(Rect{100, 100, 480, 460}, platform::TitledWindowMask);
    auto web = platform::make<platform::WebView>(Rect{0, 0, 480, 460});
    window->setContentView(web);
    for (auto _ : state) {
        state.PauseTiming();
        auto transcript = std::make_unique<ChatTranscript>(*web);
        transcript->loadPage();
        platform::RunLoop::main().runUntilIdle();
        transcript->pageLoaded();
        transcript->addMessage(messageHTML(1), "Bob", true, platform::Date::now());
        platform::RunLoop::main().runUntilIdle();
        web->updateLayout();
        window->display();
        state.ResumeTiming();
        transcript->addMessage(html, "Mallory", true, platform::Date::now());
        platform::RunLoop::main().runUntilIdle();
        web->updateLayout();
        window->displayIfNeeded();
        state.PauseTiming();
        transcript.reset();
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_HostileMessageLaidOutAndDrawn, tables_20_deep,
                  repeated("<table><tr><td>", 20) + "deep")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileMessageLaidOutAndDrawn, line_breaks_at_the_limit, atTheLimit("<br>"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileMessageLaidOutAndDrawn, links_at_the_limit,
                  atTheLimit("<a href=\"https://x.example/\">l</a> "))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileMessageLaidOutAndDrawn, words_at_the_limit, atTheLimit("word "))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileMessageLaidOutAndDrawn, tables_at_the_limit,
                  atTheLimit("<table><tr><td>a</td><td>b</td></tr></table>"))
    ->Unit(benchmark::kMillisecond);

// The CPU time of the process's threads so far, in milliseconds.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The process's peak resident memory so far, in kilobytes.
long peakResidentKB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A picture of tests/fixtures as a message carries it, its address after `before` (blanks a
// party may put there) and with `parameter` (which makes another address of the same picture).
std::string pictureElement(const std::string& name, const std::string& before = "",
                           const std::string& parameter = "") {
    std::ifstream in(build_paths::sourceDir() + "/tests/fixtures/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return "<img src=\"" + before + "data:image/png" + parameter + ";base64," +
           foundation_test::base64(bytes) + "\">";
}

// One message appended to a chat of 10,000 and the pass after it, as the append bench; then
// the pictures decoded on a thread arrive and the page is drawn with them. Counters: the
// growth of the process's peak memory over what the chat held, and the pixels decoded.
void BM_HostileMessageAppendedToChatOf10000(benchmark::State& state, const char* name,
                                            const std::string& html) {
    ChatOf10000 chat = chatOf10000(state);
    const long peakBefore = peakResidentKB();
    // The chat's first such message, which finds nothing of it kept, is timed apart
    // (`first_ms`, the process's CPU time as the mean's) and is what callgrind counts.
    double firstMs = 0;
    bool first = true;
    for (auto _ : state) {
        const double start = processCpuMs();
        if (first) {
            COUNT_UNDER_CALLGRIND();
        }
        chat.transcript->addMessage(html, "Mallory", true, platform::Date::now());
        platform::RunLoop::main().runUntilIdle();
        chat.web->updateLayout();
        chat.window->displayIfNeeded();
        if (first) {
            COUNT_UNDER_CALLGRIND();
            firstMs = processCpuMs() - start;
            first = false;
        }
    }
    state.counters["first_ms"] = firstMs;
    const std::string label =
        std::string("BM_HostileMessageAppendedToChatOf10000/") + name + " count=1";
    DUMP_UNDER_CALLGRIND(label.c_str());
    platform::RunLoop::main().runUntil([&] { return !chat.web->isLoadingImages(); }, 120.0);
    platform::RunLoop::main().runUntilIdle();
    chat.web->updateLayout();
    chat.window->displayIfNeeded();
    state.counters["peak_growth_MB"] = static_cast<double>(peakResidentKB() - peakBefore) / 1024;
    state.counters["peak_MB"] = static_cast<double>(peakResidentKB()) / 1024;
    state.counters["pixels_held_M"] = static_cast<double>(chat.web->picturePixelsHeld()) / 1e6;
}
BENCHMARK_CAPTURE(BM_HostileMessageAppendedToChatOf10000, one_8000x8000, "one_8000x8000",
                  "eight " + pictureElement("bilevel_8000x8000.png"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileMessageAppendedToChatOf10000, one_8000x8000_after_a_tab,
                  "one_8000x8000_after_a_tab",
                  "tab " + pictureElement("bilevel_8000x8000.png", "&#9;"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileMessageAppendedToChatOf10000, one_8000x8000_after_a_space,
                  "one_8000x8000_after_a_space",
                  "space " + pictureElement("bilevel_8000x8000.png", " "))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileMessageAppendedToChatOf10000, three_4000x4000, "three_4000x4000",
                  "three " + repeated(pictureElement("bilevel_4000x4000.png"), 3))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileMessageAppendedToChatOf10000, grey_4400x4400, "grey_4400x4400",
                  "grey " + pictureElement("grey_4400x4400.png"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileMessageAppendedToChatOf10000, smileys_16000, "smileys_16000",
                  "smile " + repeated(":D", 15'990))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileMessageAppendedToChatOf10000, megapixel_within_the_bound,
                  "megapixel_within_the_bound", "fine " + pictureElement("bilevel_1000x1000.png"))
    ->Unit(benchmark::kMillisecond);

// 100 messages received in an open chat, each with two different pictures of a megapixel (a
// message's bound), each written, laid out and drawn at the bottom as it comes, then every
// picture decoded: the transcript's picture budget holds what stays decoded. Counters: the
// process's peak memory and its growth, and the pixels the view holds at the end.
void BM_HundredPictureMessagesReceived(benchmark::State& state) {
    prepare();
    std::vector<std::string> messages;
    for (int i = 0; i < 100; ++i)
        messages.push_back("pictures " +
                           pictureElement("bilevel_1000x1000.png", "",
                                          ";n=" + std::to_string(2 * i)) +
                           pictureElement("bilevel_1000x1000.png", "",
                                          ";n=" + std::to_string(2 * i + 1)));
    auto window =
        platform::make<platform::Window>(Rect{100, 100, 480, 460}, platform::TitledWindowMask);
    auto web = platform::make<platform::WebView>(Rect{0, 0, 480, 460});
    window->setContentView(web);
    const long peakBefore = peakResidentKB();
    std::uint64_t held = 0;
    for (auto _ : state) {
        auto transcript = std::make_unique<ChatTranscript>(*web);
        transcript->loadPage();
        platform::RunLoop::main().runUntilIdle();
        transcript->pageLoaded();
        for (const auto& html : messages) {
            transcript->addMessage(html, "Mallory", true, platform::Date::now());
            platform::RunLoop::main().runUntilIdle();
            web->updateLayout();
            window->displayIfNeeded();
        }
        platform::RunLoop::main().runUntil([&] { return !web->isLoadingImages(); }, 300.0);
        platform::RunLoop::main().runUntilIdle();
        web->updateLayout();
        window->display();
        held = web->picturePixelsHeld();
        state.PauseTiming();
        transcript.reset();
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["peak_growth_MB"] = static_cast<double>(peakResidentKB() - peakBefore) / 1024;
    state.counters["peak_MB"] = static_cast<double>(peakResidentKB()) / 1024;
    state.counters["pixels_held_M"] = static_cast<double>(held) / 1e6;
}
BENCHMARK(BM_HundredPictureMessagesReceived)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
