// An import as the user runs it: the signed-in program (headless, on a manual clock), the import
// sheet given the file, then the main loop run one pass at a time until the result is shown and
// the store has moved or deleted the import's rows. Each pass is put to the step it served, by
// what the importer reported during it: reading (the file's bytes, cards or rows), writing,
// publishing (the pass that answers), cancelling (the pass that answers a Cancel), the
// store's tidying after the answer (rows moved, replaced or discarded rows deleted) and what
// comes after (the lists that heard of the change rebuilt once their delay has passed, what the
// import let go of freed by slices, the suggestions' index brought up to date). The
// measures: each step's longest pass (what the window waits for at worst), by the clock and in
// the main thread's CPU time (which a loaded machine does not lengthen), the median pass, the
// passes and the whole import. Each case runs alone in a fresh program: run one a process,
// --benchmark_filter='ImportSteps/<case>$' (bench/contact_import_steps.sh does).
//
// The cases: 100,000 cards (10 MB) replacing 100,010 contacts; the same cancelled half-way
// through the writing; 100,000 ordinary CSV rows; 9 MB of CSV whose fields hold quoted line
// breaks; one card with a NOTE line of 15 MB (near the largest file imported), and that note
// folded; 16 MB of CSV rows in Latin-1, in Windows-1252 full of curly quotes and in UTF-16, made
// UTF-8 a slice a pass, and 16 MB of cards in each of the three; a card whose folded note is 15
// MB of Latin-1; and the clean-up, at the next opening of the store, of 100,000 rows an import
// left staged when its process ended.

#include "BenchSession.h"
#include "app/core/ContactImportExportController.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/kit/Button.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum ImportCase {
    kReplaceCards,
    kCancelledCards,
    kCSVRows,
    kCSVLineBreaks,
    kLongNoteLine,
    kLongFoldedNote,
    kLatin1CSV,
    kCp1252CSV,
    kUtf16CSV,
    kLatin1Cards,
    kCp1252Cards,
    kUtf16Cards,
    kLatin1Note,
    kLeftoversAtOpen,
};

// About 16 MB (the largest file imported) of contacts with accented names and companies: in
// Latin-1, whose UTF-8 is an eighth longer (rows) or a sixteenth (cards), or in Windows-1252
// with curly quotes as well. CSV rows, or cards.
std::string eightBitText(bool cards, bool curlyQuotes) {
    const std::string name =
        curlyQuotes ? "\x93Ren\xE9" "e\x94 O\x92" "Br\xEF" "en " : "Zo\xEB \xC5ngstr\xF6m M\xFCller ";
    const std::string company = "Irm\xE3os Concei\xE7\xE3o A\xE7\xE3o P\xE3o Ltda";
    std::string text = cards ? "" : "Name,Company,Mobile Phone\r\n";
    for (int i = 0; text.size() < (16u << 20) - 4096; ++i) {
        const std::string n = std::to_string(i);
        const std::string phone = "+1 555 " + std::to_string(1000000 + i);
        text += cards ? "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + n + "\r\nORG:" + company +
                            "\r\nTEL;TYPE=CELL:" + phone + "\r\nEMAIL:p" + n +
                            "@x.example\r\nEND:VCARD\r\n"
                      : name + n + "," + company + "," + phone + "\r\n";
    }
    return text;
}

// The same contacts (half as many) in UTF-16 with its mark: 16 MB.
std::string utf16Text(bool cards) {
    const std::string text = eightBitText(cards, false);
    const std::string_view end = cards ? "END:VCARD\r\n" : "\r\n";
    std::string wide = "\xFF\xFE";
    const std::size_t half = text.find(end, (8u << 20) - 4096) + end.size();
    for (const char c : std::string_view(text).substr(0, half)) {
        // Latin-1 is the first 256 code points of Unicode.
        wide += c;
        wide += '\0';
    }
    return wide;
}

void writeImportFile(const fs::path& file, long which) {
    std::ofstream out(file, std::ios::binary);
    switch (which) {
    case kReplaceCards:
    case kCancelledCards:
    case kLeftoversAtOpen:
        for (int i = 0; i < 100000; ++i) {
            out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " << i << "\r\nN:" << i
                << ";Person;;;\r\nTEL;TYPE=CELL:+1 555 " << 1000000 + i << "\r\nEMAIL:p" << i
                << "@x.example\r\nEND:VCARD\r\n";
        }
        return;
    case kCSVRows:
        out << "Name,Mobile Phone,Email\r\n";
        for (int i = 0; i < 100000; ++i) {
            out << "Person " << i << ",+1 555 " << 1000000 + i << ",p" << i << "@x.example\r\n";
        }
        return;
    case kCSVLineBreaks: {
        // Rows whose notes are 40 quoted lines each: 9 MB.
        out << "Name,Notes,Mobile Phone\r\n";
        const std::string line(60, 'n');
        std::size_t written = 0;
        for (int i = 0; written < (9u << 20); ++i) {
            std::string row = "Person " + std::to_string(i) + ",\"";
            for (int l = 0; l < 40; ++l) {
                row += line + "\r\n";
            }
            row += "\",+1 555 " + std::to_string(1000000 + i) + "\r\n";
            written += row.size();
            out << row;
        }
        return;
    }
    case kLatin1CSV:
    case kCp1252CSV:
    case kLatin1Cards:
    case kCp1252Cards:
        out << eightBitText(which == kLatin1Cards || which == kCp1252Cards,
                            which == kCp1252CSV || which == kCp1252Cards);
        return;
    case kUtf16CSV:
    case kUtf16Cards:
        out << utf16Text(which == kUtf16Cards);
        return;
    case kLatin1Note: {
        // A card whose note (not read) is 15 MB of Latin-1, folded.
        out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:S\xF6ren\r\nNOTE:";
        const std::string line(74, '\xE9');
        out << line;
        for (std::size_t written = 74; written < (15u << 20); written += 74) {
            out << "\r\n " << line;
        }
        out << "\r\nTEL:+1 555 0100\r\nEND:VCARD\r\n";
        return;
    }
    default:
        break;
    }
    constexpr std::size_t kNote = 15u << 20;
    out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Noted\r\nNOTE:";
    std::string line(which == kLongNoteLine ? kNote : 74, 'n');
    out << line;
    if (which == kLongFoldedNote) {
        for (std::size_t written = 74; written < kNote; written += 74) {
            out << "\r\n " << line;
        }
    }
    out << "\r\nTEL:+1 555 0100\r\nEND:VCARD\r\n";
}

// The CPU time the calling thread has used, in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Hears the importer, and says which step the pass under way served.
class StepRecorder : public OVContactImporterExporterPro {
public:
    void ovieSuccess(int) override { step = "publish"; }
    void ovieFailure() override { step = cancelled ? "cancel" : "failed"; }
    void ovieProgress(int, int) override { step = "read"; }
    void ovieFileProgress(int, int, double) override { step = "read"; }
    void ovieSaveProgress(double fraction) override {
        step = "write";
        written = fraction;
    }
    std::string step;
    double written = 0;
    bool cancelled = false;
};

void ImportSteps(benchmark::State& state) {
    const fs::path folder =
        fs::temp_directory_path() / ("lumiq-import-bench-" + std::to_string(getpid()));
    platform::HeadlessScreen& screen = bench_session::startFresh(folder);
    AppController* app = bench_session::launchAndSignIn(screen);
    if (!app) {
        state.SkipWithError("the program did not sign in");
        return;
    }
    const long which = state.range(0);
    const bool csv = which == kCSVRows || which == kCSVLineBreaks || which == kLatin1CSV ||
                     which == kCp1252CSV || which == kUtf16CSV;
    const fs::path file = folder / (csv ? "cards.csv" : "cards.vcf");
    writeImportFile(file, which);
    auto& sheets = app->contactImportExportController();
    auto& loop = platform::RunLoop::main();
    const auto phone = StartupService::instance().phoneService();
    const auto manager = phone->getContactManager();
    // The list the cards replace: 100,010 contacts.
    if (which == kReplaceCards || which == kCancelledCards) {
        std::vector<ContactRecord> present;
        for (int i = 0; i < 100010; ++i) {
            present.push_back({"Present " + std::to_string(i),
                               {{"mobilePhone", "+1 555 " + std::to_string(2000000 + i)}},
                               {},
                               {}});
        }
        manager->importRecords(present, true, false);
        loop.runUntilIdle();
    }
    StepRecorder recorder;
    phone->getContactImporterExporter()->setDelegate(&recorder);
    std::map<std::string, double> longest;
    std::map<std::string, double> longestCpu;
    std::map<std::string, int> passes;
    std::vector<double> took;
    const auto runPass = [&](const std::string& otherwise) {
        recorder.step = otherwise;
        const auto begun = std::chrono::steady_clock::now();
        const double cpuBegun = threadCpuMs();
        const bool handled = loop.runMode(platform::DefaultRunLoopMode, loop.now());
        const double cpu = threadCpuMs() - cpuBegun;
        const std::chrono::duration<double, std::milli> pass =
            std::chrono::steady_clock::now() - begun;
        longest[recorder.step] = std::max(longest[recorder.step], pass.count());
        longestCpu[recorder.step] = std::max(longestCpu[recorder.step], cpu);
        ++passes[recorder.step];
        // The median and the longest pass are the import's own (after it, most passes have
        // nothing to do; the longest of them is longest_after_ms).
        if (recorder.step != "after") {
            took.push_back(pass.count());
        }
        return handled;
    };
    for (auto _ : state) {
        if (which == kLeftoversAtOpen) {
            // An import staged whole, then the process ends before it is published.
            std::vector<ContactRecord> records;
            for (int i = 0; i < 100000; ++i) {
                records.push_back(
                    {"Staged " + std::to_string(i), {{"mobilePhone", std::to_string(i)}}, {}, {}});
            }
            auto begun = manager->beginImport(std::move(records), false, std::nullopt);
            auto batch = std::get<std::shared_ptr<OVContactManager::ImportBatch>>(begun);
            WorkSlice whole(WorkPace::unbounded());
            while (!manager->importStep(*batch, whole)) {
            }
            state.PauseTiming();
            batch.reset();
            // The store opens again as at the next start (the list read whole is not timed).
            manager->loadSession("alice", {}, "Others", StartupService::instance().store().file());
            state.ResumeTiming();
            while (manager->storeUntidy()) {
                runPass("tidy");
            }
            continue;
        }
        sheets.importContacts(nullptr);
        auto* format = sheets.importFromPopupButton();
        format->selectItemWithTag(csv ? OVContactImporterExporter::formatCSV
                                      : OVContactImporterExporter::formatVCard);
        format->sendAction(format->action(), format->target());
        sheets.importLocationTextField()->setStringValue(file.string());
        // Replacing the contacts, so that every pass imports every card.
        for (const auto& button : sheets.importContactOptionMatrix()->buttons()) {
            if (button->tag() == 0) {
                button->performClick(nullptr);
            }
        }
        sheets.contactImportOK(nullptr);
        while (sheets.importing()) {
            runPass("other");
            if (which == kCancelledCards && recorder.written >= 0.5 && !recorder.cancelled) {
                recorder.cancelled = true;
                sheets.cancelImport(nullptr);
            }
        }
        while (manager->storeUntidy()) {
            runPass("tidy");
        }
        // The lists that heard of the change (the Contacts tab's, the favourites) rebuild once
        // their delay has passed, and what the import let go of is freed by slices: the passes
        // until nothing is left to do.
        loop.manualClock()->advance(5.0);
        for (int pass = 0; pass < 2000 && runPass("after"); ++pass) {
        }
        state.PauseTiming();
        SheetsTracker::sharedController().closeAllSheets();
        loop.runUntilIdle();
        state.ResumeTiming();
    }
    phone->getContactImporterExporter()->removeDelegate(&recorder);
    for (const auto& [step, ms] : longest) {
        state.counters["longest_" + step + "_ms"] = ms;
        state.counters["longest_" + step + "_cpu_ms"] = longestCpu[step];
        state.counters[step + "_passes"] = passes[step];
    }
    std::sort(took.begin(), took.end());
    if (!took.empty()) {
        state.counters["median_pass_ms"] = took[took.size() / 2];
        state.counters["longest_pass_ms"] = took.back();
    }
    bench_session::releaseControllers();
    fs::remove_all(folder);
}
BENCHMARK(ImportSteps)
    ->DenseRange(kReplaceCards, kLeftoversAtOpen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
