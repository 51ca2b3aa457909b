// The personal address book's operations over a large selection, signed in as the demo user
// whose book it is, with 1,000 more contacts in her book: the context menu of all of them
// selected (call, chat, text message and edit parts with their counts; goal 50 ms or less), and
// deleting them all, which ends with one rebuild of the list (goal 200 ms or less; the list's
// settling delay passes on the manual clock and is not counted).

#include "BenchSession.h"
#include "app/pab/PabContactListController.h"
#include "app/pab/PabContactOperations.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Menu.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr int kContacts = 1000;

class FionasBook {
public:
    FionasBook() {
        folder_ = fs::temp_directory_path() / ("lumiq-pab-ops-bench-" + std::to_string(getpid()));
        platform::setLogSink([](std::string_view) {});
        app_ =
            bench_session::launchAndSignIn(bench_session::startFresh(folder_), "fiona", "foxglove");
        ready_ = app_ && StartupService::instance().phoneService() &&
                 PabContactListController::sharedController();
    }
    ~FionasBook() {
        bench_session::releaseControllers();
        platform::setLogSink(nullptr);
        fs::remove_all(folder_);
    }
    bool ready() const { return ready_; }

    static std::shared_ptr<OVContactManager> manager() {
        return StartupService::instance().phoneService()->getContactManager();
    }
    // 1,000 more people in ten groups, each with a softphone, a chat address and a number.
    static ContactSelection addPeople() {
        std::vector<ContactRecord> records;
        for (int i = 0; i < kContacts; ++i) {
            ContactRecord record;
            record.displayName = "Person " + std::to_string(10000 + i);
            const std::string user = "p" + std::to_string(i);
            record.fields = {{"softphone", "sip:" + user + "@sip.lumiq.example"},
                             {"jid", user + "@chat.lumiq.example"},
                             {"mobile", "+1555" + std::to_string(100000 + i)},
                             {"Show Availability", "true"}};
            record.groups = {"Crowd " + std::to_string(i % 10)};
            records.push_back(std::move(record));
        }
        manager()->importRecords(records, false, true);
        settle();
        ContactSelection people;
        for (const auto& contact : manager()->allContacts())
            if (contact->displayName().starts_with("Person "))
                people.push_back(contact);
        return people;
    }
    static void settle() {
        auto& loop = platform::RunLoop::main();
        loop.runFor(PabContactListController::sharedController()->configuration().refreshDelay +
                    0.01);
        loop.runUntilIdle();
    }

private:
    fs::path folder_;
    AppController* app_ = nullptr;
    bool ready_ = false;
};

void PabContextMenuOfAThousand(benchmark::State& state) {
    FionasBook book;
    if (!book.ready()) {
        state.SkipWithError("fiona did not sign in");
        return;
    }
    const auto people = FionasBook::addPeople();
    if (people.size() != static_cast<std::size_t>(kContacts)) {
        state.SkipWithError("the people were not added");
        return;
    }
    auto& operations = ContactOperations::inUse();
    long items = 0;
    for (auto _ : state) {
        auto menu = std::make_shared<platform::Menu>();
        operations.callMenuForContacts(people, menu);
        operations.IMMenuForContacts(people, menu);
        operations.SMSMenuForContacts(people, menu);
        operations.editMenuForEntities(people, menu);
        items = menu->numberOfItems();
        benchmark::DoNotOptimize(menu);
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(PabContextMenuOfAThousand)->Unit(benchmark::kMillisecond);

void PabDeleteAThousand(benchmark::State& state) {
    FionasBook book;
    if (!book.ready()) {
        state.SkipWithError("fiona did not sign in");
        return;
    }
    auto* list = PabContactListController::sharedController();
    int rebuilds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto people = FionasBook::addPeople();
        const int before = list->rebuildCount();
        state.ResumeTiming();
        // What Yes in the delete question does with the selection, then the list settles.
        FionasBook::manager()->deleteContacts(people);
        FionasBook::settle();
        rebuilds += list->rebuildCount() - before;
    }
    state.counters["rebuildsPerDelete"] =
        static_cast<double>(rebuilds) / static_cast<double>(state.iterations());
}
BENCHMARK(PabDeleteAThousand)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
