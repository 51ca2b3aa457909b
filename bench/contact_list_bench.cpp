// The contact list against its size: a 320 x 600 off-screen window holding the Contacts tab
// over 1,000 to 100,000 contacts. Its set-up (the list built and drawn once),
// a keystroke in the filter (the search and the redrawn list), a screen of the list drawn, and
// a burst of 1, 1,000 or 10,000 presence reports, taken in through the presence service as the
// network's are and heard by every list that listens in the program
// (the Contacts tab's and the favourites'), coalesced into one rebuild of each and the list's
// frame, with offline contacts hidden or (1,000 reports) shown. The run loop's clock is a
// manual one, so the 0.01 s coalescing delay costs no waiting.
//
// Under callgrind started with --collect-atstart=no, the bursts alone are counted: the bench
// turns collection on around each burst (reports, settling, rebuilds and frame) and, at the
// end of each run of a case, dumps the counts with the case's name and the bursts it counted
// ("ContactListPresenceBurst/contacts:100000/changes:1000 count=12"); bench/callgrind_counts.sh
// divides the one by the other.

#include "CallgrindCounting.h"
#include "ContactListBench.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

std::unique_ptr<ContactListController> makeContactsTab(std::shared_ptr<PhoneService> phone) {
    return std::make_unique<ContactListController>(std::move(phone));
}

struct ContactsTabWindow : ContactListWindow {
    explicit ContactsTabWindow(long count)
        : ContactListWindow(count, 20, "Contact", makeContactsTab) {}
};

// One keystroke: the filter grows or shrinks by a letter and the list is rebuilt and drawn.
void ContactListFilterKeystroke(benchmark::State& state) {
    ContactsTabWindow fixture(state.range(0));
    const char* texts[] = {"Contact 1", "Contact 12", "Contact 123", "Contact 12"};
    std::size_t next = 0;
    for (auto _ : state) {
        fixture.type(texts[next++ % 4]);
    }
}
BENCHMARK(ContactListFilterKeystroke)->Arg(10000)->Unit(benchmark::kMillisecond);

// The set-up of the list: over the engine's contacts, loaded beforehand, the list made,
// listening and drawn once; each size grows ten times, so a linear set-up takes ten times as
// long. Neither the engine's loading nor the teardown of the window and the engine is timed.
void ContactListSetUp(benchmark::State& state) {
    double heldBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<ContactListWindow>(state.range(0), 20, "Contact");
        const auto heldBefore = mallinfo2().uordblks;
        state.ResumeTiming();
        fixture->open(makeContactsTab);
        benchmark::DoNotOptimize(fixture->list.get());
        state.PauseTiming();
        heldBytes = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heldBefore);
        fixture.reset();
        malloc_trim(0); // the freed fixture's small blocks merged now, not in the next set-up
        state.ResumeTiming();
    }
    state.counters["list_MB"] = heldBytes / 1e6; // what the list holds once set up
}
BENCHMARK(ContactListSetUp)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One screen of the flat list drawn.
void ContactListDrawScreen(benchmark::State& state) {
    ContactsTabWindow fixture(state.range(0));
    fixture.list->contextFilterShowGroups();
    fixture.window->displayIfNeeded();
    for (auto _ : state) {
        fixture.list->view()->setNeedsDisplay(true);
        fixture.window->displayIfNeeded();
    }
}
BENCHMARK(ContactListDrawScreen)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// A burst of presence reports (the second argument: 1, 1,000 or 10,000), each taken in as the
// network's report is (the contact found by its address, its presence changed, the toast made,
// every listening list told), with offline contacts hidden (so the rows change), heard by the
// Contacts tab and the favourites (one contact in 50): one rebuild of each and one frame of the
// list. The bursts counted are steady ones: two go before them untimed (the first after set-up
// fills caches and logs the later ones find made). `burst_ms` is the median CPU time of the
// counted bursts, `report_us` that over the reports. `rebuilds_per_burst` counts the timed
// bursts' rebuilds alone, of both lists: 2 when each burst settles into one rebuild of each.
// With offline contacts shown (`ContactListPresenceBurstOfflineShown`) no row comes or goes:
// the Contacts tab redraws the rows in sight whose contacts changed, without a rebuild.
void presenceBurst(benchmark::State& state, const char* name, bool hideOffline) {
    ContactListWindow fixture(state.range(0), 20, "Contact", makeContactsTab, 50);
    fixture.openFavourites();
    if (hideOffline) {
        fixture.list->contextFilterShowOffline();
    }
    fixture.settle();
    const auto changes = static_cast<std::size_t>(state.range(1));
    bool online = true;
    for (int warm = 0; warm < 2; ++warm) {
        fixture.presenceBurst(online, changes);
        fixture.settle();
        online = !online;
    }
    const int before = fixture.rebuilds();
    std::vector<double> times;
    for (auto _ : state) {
        timespec start{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        COUNT_UNDER_CALLGRIND();
        fixture.presenceBurst(online, changes);
        fixture.settle();
        COUNT_UNDER_CALLGRIND();
        timespec end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        times.push_back(static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 +
                        static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6);
        online = !online;
    }
    const auto bursts = static_cast<double>(state.iterations());
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0.0 : times[times.size() / 2];
    state.counters["burst_ms"] = median;
    state.counters["report_us"] = median * 1e3 / static_cast<double>(changes);
    state.counters["rebuilds_per_burst"] = (fixture.rebuilds() - before) / bursts;
    state.counters["rows"] = static_cast<double>(fixture.list->contactOutlineView().numberOfRows());
    const std::string label = std::string(name) + "/contacts:" + std::to_string(state.range(0)) +
                              "/changes:" + std::to_string(changes) +
                              " count=" + std::to_string(state.iterations());
    DUMP_UNDER_CALLGRIND(label.c_str());
}

void ContactListPresenceBurst(benchmark::State& state) {
    presenceBurst(state, "ContactListPresenceBurst", true);
}
BENCHMARK(ContactListPresenceBurst)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 1000, 10000}})
    ->ArgNames({"contacts", "changes"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void ContactListPresenceBurstOfflineShown(benchmark::State& state) {
    presenceBurst(state, "ContactListPresenceBurstOfflineShown", false);
}
BENCHMARK(ContactListPresenceBurstOfflineShown)
    ->ArgsProduct({{1000, 10000, 100000}, {1000}})
    ->ArgNames({"contacts", "changes"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
