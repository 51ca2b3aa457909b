// Presence reports as the engine takes them in, without any list drawn: each report found by
// its address among 1,000 to 100,000 contacts (in 20 groups, a third of them available, one in
// 50 a favourite), the contact's presence changed, its online or offline toast made and the
// listeners told, and then each group's shown contacts (offline ones hidden, in the order of
// their names, as the Contacts tab asks for them) mended for the burst. The run loop's clock
// is a manual one; what the reports posted runs after each burst, uncounted.
//
// The bursts counted are steady ones: two go before them untimed (the first after set-up
// makes the address index and the groups' places that the later ones find made). `burst_ms`
// is the median CPU time of the counted bursts and `report_us` that over the reports. Under
// callgrind started with --collect-atstart=no the bursts alone are counted, as in
// contact_list_bench (bench/callgrind_counts.sh, LUMIQ_CALLGRIND_CASES naming
// "presence_bench:PresenceReports").

#include "CallgrindCounting.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/PresenceService.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct PresenceEngine {
    explicit PresenceEngine(long count) {
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>(100.0));
        phone = std::make_shared<PhoneService>();
        phone->context()->setPhone(phone);
        std::vector<ContactConfig> contacts;
        for (long i = 0; i < count; ++i) {
            ContactConfig contact;
            contact.displayName = "Contact " + std::to_string(10000 + i);
            contact.groups = {"Group " + std::to_string(i % 20)};
            addresses.push_back("sip:c" + std::to_string(i) + "@x.example");
            contact.fields = {{"softphone", addresses.back()},
                              {"organization", "Company " + std::to_string(i % 97)}};
            if (i % 50 == 0) {
                contact.fields.emplace(std::string(OVField::fieldFavourite),
                                       std::string(OVField::fieldValueTrue));
            }
            contact.presenceStatus =
                i % 3 ? OVPresenceStatus::statusOffline : OVPresenceStatus::statusAvailable;
            contacts.push_back(std::move(contact));
        }
        phone->getContactManager()->loadContacts(contacts, "Others");
        groups = phone->getContactManager()->getVeyraRoot()->entitiesAll();
        for (const auto& group : groups) {
            group->setHideOfflineContacts(true);
            group->setSortDescriptors({{"displayName", true, true}});
            group->entities();
        }
    }

    // `changes` reports over the contacts in the order they were made (so every group is
    // reached), then each group's shown contacts as a list asks for them.
    std::size_t burst(bool online, std::size_t changes) {
        const auto presence = phone->getPresenceService();
        const auto status =
            online ? OVPresenceStatus::statusAvailable : OVPresenceStatus::statusOffline;
        for (std::size_t i = 0; i < changes; ++i) {
            presence->contactPresenceChanged(addresses[i % addresses.size()], status, "");
        }
        std::size_t shown = 0;
        for (const auto& group : groups) {
            shown += group->entities().size();
        }
        return shown;
    }

    std::shared_ptr<PhoneService> phone;
    std::vector<std::string> addresses;
    std::vector<std::shared_ptr<OVEntity>> groups;
};

void PresenceReports(benchmark::State& state) {
    PresenceEngine engine(state.range(0));
    const auto changes = static_cast<std::size_t>(state.range(1));
    bool online = true;
    for (int warm = 0; warm < 2; ++warm) {
        engine.burst(online, changes);
        platform::RunLoop::main().runFor(0.1);
        online = !online;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const double start = threadCpuMs();
        COUNT_UNDER_CALLGRIND();
        benchmark::DoNotOptimize(engine.burst(online, changes));
        COUNT_UNDER_CALLGRIND();
        times.push_back(threadCpuMs() - start);
        state.PauseTiming();
        platform::RunLoop::main().runFor(0.1);
        state.ResumeTiming();
        online = !online;
    }
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0.0 : times[times.size() / 2];
    state.counters["burst_ms"] = median;
    state.counters["report_us"] = median * 1e3 / static_cast<double>(changes);
    const std::string label = "PresenceReports/contacts:" + std::to_string(state.range(0)) +
                              "/changes:" + std::to_string(changes) +
                              " count=" + std::to_string(state.iterations());
    DUMP_UNDER_CALLGRIND(label.c_str());
}
BENCHMARK(PresenceReports)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 1000}})
    ->ArgNames({"contacts", "changes"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

} // namespace
