/*
 * A randomized check of FlatTable against std::map used as the reference. Forty rounds each insert
 * 25 pseudo-random keys, sweep out the keys divisible by a random divisor, and erase three keys.
 * After every round, the table's iteration, its size and a lookup of every key from 0 to 199 must
 * agree with the map. The same run repeats under each of three hashes.
 */
#include "app/contacts/list/FlatTable.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct Entry {
    int key = 0;
    int value = 0;
    bool used = false;
};

// Hashes that spread the keys, send them all home to one slot, or to the last slots so that
// runs wrap round the end: sweeping closes gaps across all of them.
struct Spread {
    std::size_t operator()(int key) const { return static_cast<std::size_t>(key) * 2654435761u; }
};
struct OneHome {
    std::size_t operator()(int) const { return 5; }
};
struct AtTheEnd {
    std::size_t operator()(int key) const { return key % 2 ? ~std::size_t{0} : ~std::size_t{1}; }
};

template <class Hash> void insertSweepAndFind() {
    FlatTable<Entry, Hash> table;
    std::map<int, int> expected;
    unsigned seed = 7;
    // A fixed-seed linear congruential generator, so that every run and any failure repeat
    // exactly.
    const auto next = [&seed](unsigned bound) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % bound);
    };
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 25; ++i) {
            const int key = next(200);
            // For a key already present, insert is expected to return the existing entry with
            // added false, and that entry's value is then overwritten.
            auto [entry, added] = table.insert(key);
            EXPECT_EQ(added, !expected.contains(key)) << key;
            entry->value = key * 3 + round;
            expected[key] = entry->value;
        }
        // The divisor is 2, 3 or 4. For example, with 3 every key divisible by 3 is swept out of
        // both the table and the map.
        const int divisor = 2 + next(3);
        table.sweep([&](const Entry& entry) { return entry.key % divisor != 0; });
        std::erase_if(expected, [&](const auto& kv) { return kv.first % divisor == 0; });
        for (int i = 0; i < 3; ++i) {
            const int key = next(200);
            table.erase(key);
            expected.erase(key);
        }
        std::map<int, int> seen;
        table.forEach([&](const Entry& entry) { seen[entry.key] = entry.value; });
        ASSERT_EQ(seen, expected) << "round " << round;
        ASSERT_EQ(table.size(), expected.size());
        for (int key = 0; key < 200; ++key) {
            const Entry* entry = table.find(key);
            ASSERT_EQ(entry != nullptr, expected.contains(key)) << "key " << key;
            if (entry) {
                EXPECT_EQ(entry->value, expected[key]);
            }
        }
    }
}

TEST(FlatTable, SweptAndErasedEntriesLeaveTheOthersFindable) {
    insertSweepAndFind<Spread>();
    insertSweepAndFind<OneHome>();
    insertSweepAndFind<AtTheEnd>();
}

} // namespace
