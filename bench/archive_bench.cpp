// Searching the message archive: 10,000 archived conversations with 200 parties, each a
// transcript of a dozen formatted messages; a search for one word, for two words and for a
// word that begins many words, each with the first hit's transcript read as the window shows
// it. Goal: 50 ms or less for a search.
#include "engine/ArchiveService.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <random>

namespace {

constexpr int kConversations = 10'000;

const char* const kWords[] = {"meeting",  "tomorrow", "lunch",   "project", "deadline", "report",
                              "coffee",   "call",     "budget",  "review",  "release",  "invoice",
                              "customer", "travel",   "hotel",   "flight",  "café",     "résumé",
                              "schedule", "agenda",   "minutes", "draft",   "design",   "numbers"};

std::string transcript(std::mt19937& random, int index) {
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    std::string html;
    for (int message = 0; message < 12; ++message) {
        html += "<div class=\"message\"><span class=\"name\">Party</span> <font face=\"Sans\" "
                "color=\"#333333\">";
        for (int w = 0; w < 10; ++w) {
            html += kWords[word(random)];
            html += ' ';
        }
        if (message == 0 && index % 500 == 0)
            html += "zeppelin ";
        html += "</font></div>";
    }
    return html;
}

struct Archive {
    explicit Archive(int conversations = kConversations) {
        // In memory: filling a file would wait for the disk once a conversation.
        service = std::make_shared<ArchiveService>();
        service->open(std::nullopt, "bench");
        std::mt19937 random(7);
        for (int i = 0; i < conversations; ++i)
            service->save("party" + std::to_string(i % 200) + "@example.com", transcript(random, i),
                          platform::Date::fromUnixTime(1'700'000'000 + i));
    }
    std::shared_ptr<ArchiveService> service;
};

Archive& archive() {
    static Archive shared;
    return shared;
}

void search(benchmark::State& state, const std::string& text) {
    auto& service = *archive().service;
    std::size_t found = 0;
    for (auto _ : state) {
        // As the window does: the hits listed, the first one's transcript shown.
        const auto items = service.search(text);
        found = items.size();
        if (!items.empty())
            benchmark::DoNotOptimize(items.front()->content().size());
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_SearchRareWord(benchmark::State& state) {
    search(state, "Zeppelin");
}
void BM_SearchTwoWords(benchmark::State& state) {
    search(state, "cafe resume");
}
void BM_SearchCommonPrefix(benchmark::State& state) {
    search(state, "re");
}
void BM_SearchOneParty(benchmark::State& state) {
    auto& service = *archive().service;
    for (auto _ : state)
        benchmark::DoNotOptimize(service.search("deadline", "party7@example.com").size());
}

// One party's search in archives of 1,000 to 100,000 conversations, 200 parties each: the
// party's share grows with the archive, so linear is the most a search should grow.
void BM_SearchOnePartyGrowth(benchmark::State& state) {
    static std::map<int, std::unique_ptr<Archive>> archives;
    const int conversations = static_cast<int>(state.range(0));
    auto& slot = archives[conversations];
    if (!slot)
        slot = std::make_unique<Archive>(conversations);
    auto& service = *slot->service;
    std::size_t found = 0;
    for (auto _ : state) {
        found = service.search("deadline", "party7@example.com").size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
}

BENCHMARK(BM_SearchRareWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCommonPrefix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchOneParty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchOnePartyGrowth)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

} // namespace
