// A vCard import as the user runs it: the signed-in program (headless, on a manual clock), the
// import sheet given the file and the option to replace the contacts, then the main loop run
// one pass at a time until the result is shown. The measures: the longest pass (what the
// window waits for at worst: the last, which publishes the contacts in one transaction), the
// median and ninetieth-percentile pass (a slice), and the whole import; for 100,000 cards of
// about 100 bytes (10 MB), one card whose NOTE is a line of 50 MB, and the same note folded
// into lines of 75 bytes.

#include "BenchSession.h"
#include "app/core/ContactImportExportController.h"
#include "platform/kit/Button.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum ImportFile { kHundredThousandCards, kLongNoteLine, kLongFoldedNote };

void writeImportFile(const fs::path& file, long which) {
    std::ofstream out(file, std::ios::binary);
    if (which == kHundredThousandCards) {
        for (int i = 0; i < 100000; ++i) {
            out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " << i << "\r\nN:" << i
                << ";Person;;;\r\nTEL;TYPE=CELL:+1 555 " << 1000000 + i << "\r\nEMAIL:p" << i
                << "@x.example\r\nEND:VCARD\r\n";
        }
        return;
    }
    constexpr std::size_t kNote = 50u << 20;
    out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Noted\r\nNOTE:";
    std::string line(which == kLongNoteLine ? kNote : 74, 'n');
    if (which == kLongNoteLine) {
        out << line;
    } else {
        out << line;
        for (std::size_t written = 74; written < kNote; written += 74) {
            out << "\r\n " << line;
        }
    }
    out << "\r\nTEL:+1 555 0100\r\nEND:VCARD\r\n";
}

void ImportVCardLongestPass(benchmark::State& state) {
    const fs::path folder =
        fs::temp_directory_path() / ("lumiq-import-bench-" + std::to_string(getpid()));
    platform::HeadlessScreen& screen = bench_session::startFresh(folder);
    AppController* app = bench_session::launchAndSignIn(screen);
    if (!app) {
        state.SkipWithError("the program did not sign in");
        return;
    }
    const fs::path file = folder / "cards.vcf";
    writeImportFile(file, state.range(0));
    auto& sheets = app->contactImportExportController();
    auto& loop = platform::RunLoop::main();
    double longest = 0;
    double passes = 0;
    std::vector<double> took;
    for (auto _ : state) {
        sheets.importContacts(nullptr);
        auto* format = sheets.importFromPopupButton();
        format->selectItemWithTag(OVContactImporterExporter::formatVCard);
        format->sendAction(format->action(), format->target());
        sheets.importLocationTextField()->setStringValue(file.string());
        // Replacing the contacts, so that every pass imports every card.
        for (const auto& button : sheets.importContactOptionMatrix()->buttons()) {
            if (button->tag() == 0) {
                button->performClick(nullptr);
            }
        }
        sheets.contactImportOK(nullptr);
        passes = 0;
        longest = 0;
        took.clear();
        while (sheets.importing()) {
            const auto begun = std::chrono::steady_clock::now();
            loop.runMode(platform::DefaultRunLoopMode, loop.now());
            const std::chrono::duration<double, std::milli> pass =
                std::chrono::steady_clock::now() - begun;
            longest = std::max(longest, pass.count());
            took.push_back(pass.count());
            ++passes;
        }
        state.PauseTiming();
        SheetsTracker::sharedController().closeAllSheets();
        loop.runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["longest_pass_ms"] = longest;
    state.counters["passes"] = passes;
    // The slices' own length: the median pass and the tenth longest in a hundred.
    std::sort(took.begin(), took.end());
    if (!took.empty()) {
        state.counters["median_pass_ms"] = took[took.size() / 2];
        state.counters["p90_pass_ms"] = took[took.size() * 9 / 10];
    }
    bench_session::releaseControllers();
    fs::remove_all(folder);
}
BENCHMARK(ImportVCardLongestPass)
    ->Arg(kHundredThousandCards)
    ->Arg(kLongNoteLine)
    ->Arg(kLongFoldedNote)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
