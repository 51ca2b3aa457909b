// The History tab against the length of the history: a 320 x 600 off-screen window holding the
// tab over 100,000 calls (the engine's index in memory). A keystroke in the filter field (the
// engine's filter over every call and the redrawn list), and the set-up a sign-in pays (the
// calls read back from the store, the list made and drawn once), and every call deleted at
// once.

#include "app/history/HistoryListController.h"
#include "engine/CallHistoryService.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

using platform::Rect;

struct HistoryWindow {
    explicit HistoryWindow(long count) {
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>(100.0));
        StartupService::resetInstance();
        phone = StartupService::instance().phoneService();
        auto& index = phone->autoCompleteIndex();
        index.setOwner("bench");
        index.open(std::nullopt);
        std::vector<CallHistoryRecord> records;
        for (long i = 0; i < count; ++i) {
            CallHistoryRecord record;
            record.address = "sip:c" + std::to_string(i) + "@x.example";
            record.display = "Caller " + std::to_string(10000 + i);
            record.incoming = i % 2;
            record.missed = i % 5 == 0;
            record.started = 1.7e9 + static_cast<double>(i) * 60;
            record.duration = record.missed ? 0 : 30;
            records.push_back(std::move(record));
        }
        index.addCalls(records);
    }
    // What a sign-in pays: the engine reads the calls back, the list is made, listens and is
    // drawn once.
    void open() {
        phone->getCallHistoryService()->reload();
        list = std::make_unique<HistoryListController>("History");
        list->startListening();
        window =
            platform::make<platform::Window>(Rect{100, 100, 320, 600}, platform::TitledWindowMask);
        list->historyView()->setFrame({0, 0, 320, 600});
        window->setContentView(list->historyView());
        window->display();
    }
    ~HistoryWindow() {
        list.reset();
        window.reset();
        phone.reset();
        StartupService::resetInstance();
    }

    std::shared_ptr<PhoneService> phone;
    std::unique_ptr<HistoryListController> list;
    std::shared_ptr<platform::Window> window;
};

// One keystroke: the filter grows or shrinks by a letter, the engine filters every call and
// the list is drawn again.
void HistoryFilterKeystroke(benchmark::State& state) {
    HistoryWindow fixture(state.range(0));
    fixture.open();
    const char* texts[] = {"caller 1", "caller 12", "caller 123", "caller 12", "caller 1", "c"};
    std::size_t next = 0;
    for (auto _ : state) {
        fixture.list->filterTextField()->setStringValue(texts[next++ % 6]);
        fixture.list->filterTextChanged(fixture.list->filterTextField());
        fixture.window->displayIfNeeded();
    }
    state.counters["rows"] = static_cast<double>(fixture.list->arrangedObjects().size());
}
BENCHMARK(HistoryFilterKeystroke)->Arg(100000)->Unit(benchmark::kMillisecond);

// The set-up as a sign-in pays it: the calls read back from the store, the list made,
// listening and drawn once. Writing the calls into the store and the teardown are not counted.
void HistorySetUp(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<HistoryWindow>(state.range(0));
        state.ResumeTiming();
        fixture->open();
        benchmark::DoNotOptimize(fixture->list.get());
        state.PauseTiming();
        state.counters["rows"] = static_cast<double>(fixture->list->arrangedObjects().size());
        fixture.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(HistorySetUp)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The read of the calls alone, as each sign-in pays it: every ended call from the store into the
// engine's rows, with neither the list nor its drawing.
void HistoryStoreRead(benchmark::State& state) {
    HistoryWindow fixture(state.range(0));
    const auto history = fixture.phone->getCallHistoryService();
    for (auto _ : state)
        history->reload();
    state.counters["rows"] = static_cast<double>(history->callHistoryItems().size());
}
BENCHMARK(HistoryStoreRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Every call selected and deleted, as the Delete key does: the calls leave the store and the
// list, and the list is drawn again. Making and filling the store is not counted.
void HistoryDeleteAll(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<HistoryWindow>(state.range(0));
        fixture->open();
        auto* table = fixture->list->callHistoryTable();
        table->selectAll(nullptr);
        state.ResumeTiming();
        fixture->list->deleteSelection(nullptr);
        fixture->window->displayIfNeeded();
        state.PauseTiming();
        if (!fixture->list->arrangedObjects().empty()) {
            state.SkipWithError("calls are left");
            break;
        }
        fixture.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(HistoryDeleteAll)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
