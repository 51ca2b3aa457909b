// The personal address book's list at the size the book is built for: 5,000 contacts in 100
// groups, in a 320 x 600 off-screen window. A keystroke in the filter (the search, the list
// rebuilt and drawn; goal 16 ms or less), a burst of 1,000 presence reports with offline
// contacts hidden: the rows redrawn on the next pass, then, once the burst has settled, one
// rebuild and a frame (goal 50 ms or less), 1,000 selected contacts deleted: one rebuild and a
// frame (goal 200 ms or less), and a keystroke after one contact's rename. The settling delay
// itself is not counted: the run loop's clock is a manual one. Neither is a fixture's making
// or teardown.

#include "ContactListBench.h"
#include "app/base/ContactWithGroup.h"
#include "app/pab/PabContactListController.h"
#include "widgets/QXOutlineView.h"

#include <benchmark/benchmark.h>

namespace {

struct AddressBookWindow : ContactListWindow {
    explicit AddressBookWindow(long count)
        : ContactListWindow(count, 100, "Person", [](std::shared_ptr<PhoneService> phone) {
              return std::make_unique<PabContactListController>(std::move(phone));
          }) {}
};

// One keystroke: the filter grows or shrinks by a letter and the list is rebuilt and drawn.
void PabFilterKeystroke(benchmark::State& state) {
    AddressBookWindow fixture(state.range(0));
    const char* texts[] = {"Person 1", "Person 12", "Person 123", "Person 12"};
    std::size_t next = 0;
    for (auto _ : state) {
        fixture.type(texts[next++ % 4]);
    }
}
BENCHMARK(PabFilterKeystroke)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same keystroke in the tree of 100 groups, all open: the first letter turns the tree
// into the flat list of hits and the last one back; at 1,000 and 10,000 too, so that its
// growth shows.
void PabFilterKeystrokeFromTheTree(benchmark::State& state) {
    AddressBookWindow fixture(state.range(0));
    const char* texts[] = {"P", ""};
    std::size_t next = 0;
    for (auto _ : state) {
        fixture.type(texts[next++ % 2]);
    }
}
BENCHMARK(PabFilterKeystrokeFromTheTree)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

// One contact renamed (as a saved edit renames it), then a keystroke: the search after a change
// of the contacts, which finds the names through the engine's index of them, at 1,000 and
// 10,000 so that its growth shows; beside it the same keystrokes without the rename.
void PabRenameThenKeystroke(benchmark::State& state) {
    AddressBookWindow fixture(state.range(0));
    const bool rename = state.range(1) != 0;
    fixture.type("Person 1");
    const auto contacts = fixture.phone->getContactManager()->allContacts();
    const auto& renamed = contacts[contacts.size() / 2];
    const std::string name = renamed->displayName();
    const char* texts[] = {"Person 10", "Person 1"};
    std::size_t next = 0;
    for (auto _ : state) {
        if (rename) {
            renamed->setDisplayName(next % 2 ? name : "Person 1 renamed");
        }
        fixture.type(texts[next++ % 2]);
    }
}
BENCHMARK(PabRenameThenKeystroke)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"contacts", "renamed"})
    ->Unit(benchmark::kMillisecond);

// 1,000 presence reports with offline contacts hidden (so rows come and go): the redraw on the
// next pass, then one rebuild and one frame.
void PabPresenceBurst(benchmark::State& state) {
    AddressBookWindow fixture(state.range(0));
    fixture.list->contextFilterShowOffline();
    fixture.settle();
    bool online = true;
    const int before = fixture.list->rebuildCount();
    for (auto _ : state) {
        fixture.presenceBurst(online);
        online = !online;
        fixture.settle();
    }
    state.counters["rebuildsPerBurst"] =
        static_cast<double>(fixture.list->rebuildCount() - before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(PabPresenceBurst)->Arg(5000)->Unit(benchmark::kMillisecond);

// 1,000 contacts selected in the flat list and deleted, as the delete question's Yes does:
// the engine's callbacks for each, the rows redrawn on the next pass and one rebuild with its
// frame once they have settled.
void PabDeleteSelection(benchmark::State& state) {
    double rebuilds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<AddressBookWindow>(state.range(0));
        if (fixture->list->isTreeViewMode()) {
            fixture->list->contextFilterShowGroups();
        }
        fixture->settle();
        auto& outline = fixture->list->contactOutlineView();
        platform::IndexSet rows;
        for (long row = 0; row < 1000; ++row) {
            rows.insert(row);
        }
        outline.selectRowIndexes(rows, false);
        std::vector<std::shared_ptr<OVEntity>> selected;
        for (const long row : outline.selectedRowIndexes()) {
            if (auto entity = std::dynamic_pointer_cast<ContactWithGroup>(outline.itemAtRow(row))) {
                selected.push_back(entity->contact());
            }
        }
        const int before = fixture->list->rebuildCount();
        const long rowsBefore = outline.numberOfRows();
        state.ResumeTiming();
        fixture->phone->getContactManager()->deleteContacts(selected);
        fixture->settle();
        state.PauseTiming();
        rebuilds += fixture->list->rebuildCount() - before;
        if (outline.numberOfRows() != rowsBefore - 1000) {
            state.SkipWithError("the deleted rows are still shown");
            break;
        }
        fixture.reset();
        state.ResumeTiming();
    }
    state.counters["rebuildsPerDelete"] = rebuilds / static_cast<double>(state.iterations());
}
BENCHMARK(PabDeleteSelection)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
