// The contact list against its size: a 320 x 600 off-screen window holding the Contacts tab
// over 1,000 to 100,000 contacts. Its set-up (the list built and drawn once),
// a keystroke in the filter (the search and the redrawn list), a screen of the list drawn, and
// a burst of 1,000 presence reports coalesced into one rebuild and drawn. The run loop's clock
// is a manual one, so the 0.01 s coalescing delay costs no waiting. Under callgrind started
// with --collect-atstart=no, only the bursts are counted (instructions a burst: the total over
// the iterations).

#include "ContactListBench.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define COUNT_UNDER_CALLGRIND() CALLGRIND_TOGGLE_COLLECT
#else
#define COUNT_UNDER_CALLGRIND()
#endif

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

// 1,000 presence reports with offline contacts hidden (so the rows change): one rebuild and
// one frame.
void ContactListPresenceBurst(benchmark::State& state) {
    ContactsTabWindow fixture(state.range(0));
    fixture.list->contextFilterShowOffline();
    fixture.settle();
    bool online = true;
    for (auto _ : state) {
        COUNT_UNDER_CALLGRIND();
        fixture.presenceBurst(online);
        online = !online;
        fixture.settle();
        COUNT_UNDER_CALLGRIND();
    }
    state.counters["rebuilds"] = fixture.list->rebuildCount();
}
BENCHMARK(ContactListPresenceBurst)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

} // namespace
