#include "platform/foundation/SharedLibrary.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using platform::loadOnce;
using platform::SharedLibrary;

namespace {

constexpr const char* kMissingLibrary = "liblumiq-no-such-library.so.0";

// Each test keeps its own table type: there is one table per type for the life of the process.
struct StringTable {
    decltype(&std::strlen) length = nullptr;
    decltype(&std::strcmp) compare = nullptr;
};

TEST(LoadOnce, FillsTheTableAtTheFirstCallOnlyAndKeepsIt) {
    int fills = 0;
    int missing = 0;
    auto load = [&] {
        return loadOnce<StringTable>(
            {"libc.so.6"},
            [&](const SharedLibrary& shared, StringTable& table) {
                ++fills;
                return shared.find(table.length, "strlen") && shared.find(table.compare, "strcmp");
            },
            [&] { ++missing; });
    };
    const StringTable* first = load();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->length("four"), 4u);
    EXPECT_EQ(load(), first);
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(missing, 0);
}

struct AbsentTable {
    decltype(&std::strlen) length = nullptr;
};

TEST(LoadOnce, AMissingLibraryIsNullEveryTimeAndSaidOnce) {
    int fills = 0;
    int missing = 0;
    auto load = [&] {
        return loadOnce<AbsentTable>(
            {kMissingLibrary},
            [&](const SharedLibrary& shared, AbsentTable& table) {
                ++fills;
                return shared.find(table.length, "strlen");
            },
            [&] { ++missing; });
    };
    EXPECT_EQ(load(), nullptr);
    EXPECT_EQ(load(), nullptr);
    EXPECT_EQ(fills, 0);
    EXPECT_EQ(missing, 1);
}

struct PartTable {
    decltype(&std::strlen) length = nullptr;
    decltype(&std::strlen) absent = nullptr;
};

TEST(LoadOnce, ALibraryWithoutEveryFunctionIsNull) {
    int missing = 0;
    const PartTable* table = loadOnce<PartTable>(
        {"libc.so.6"},
        [](const SharedLibrary& shared, PartTable& t) {
            return shared.find(t.length, "strlen") &&
                   shared.find(t.absent, "lumiq_no_such_function");
        },
        [&] { ++missing; });
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(missing, 1);
}

struct FallbackTable {
    decltype(&std::strlen) length = nullptr;
};

TEST(LoadOnce, TriesTheNextNameWhenOneDoesNotOpen) {
    int opened = 0;
    const FallbackTable* table = loadOnce<FallbackTable>(
        {kMissingLibrary, "libc.so.6"}, [&](const SharedLibrary& shared, FallbackTable& t) {
            ++opened;
            return shared.find(t.length, "strlen");
        });
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->length("abc"), 3u);
    EXPECT_EQ(opened, 1);
}

// The program's own modules: found by file name (the loader's own search stands in for "beside
// the program" here), their entry kept, a failure said once and given to every caller.
TEST(ModuleEntry, FindsTheEntryOnceAndSaysAFailureOnceToEveryCaller) {
    platform::ModuleEntrySlot libc;
    std::string why = "untouched";
    void* entry = platform::moduleEntry(libc, "libc.so.6", "strlen", "libc", &why);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(reinterpret_cast<decltype(&std::strlen)>(entry)("four"), 4u);
    EXPECT_EQ(why, "untouched");

    struct Case {
        const char* file;
        const char* symbol;
        const char* expected; // the start of the reason given
    };
    const Case cases[] = {
        {kMissingLibrary, "entry", kMissingLibrary}, // the loader's message names the file
        {"libc.so.6", "lumiq_no_such_entry", "the module has no entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        platform::ModuleEntrySlot slot;
        int said = 0;
        std::string first;
        std::string second;
        auto failed = [&](const std::string&) { ++said; };
        EXPECT_EQ(platform::moduleEntry(slot, c.file, c.symbol, "the module",
                                        &first, failed),
                  nullptr);
        EXPECT_EQ(platform::moduleEntry(slot, c.file, c.symbol, "the module",
                                        &second, failed),
                  nullptr);
        EXPECT_EQ(said, 1);
        EXPECT_NE(first.find(c.expected), std::string::npos) << first;
        EXPECT_EQ(second, first);
    }
}


// A module opened on a thread of its own is there for the first caller that asks for its
// entry; one that does not open is told by moduleEntry as before.
TEST(ModuleEntry, AModuleOpenedInTheBackgroundIsFoundAndAFailureStillSaid) {
    constexpr const char* kModule = "libbz2.so.1.0";
    if (void* already = ::dlopen(kModule, RTLD_NOW | RTLD_NOLOAD)) {
        ::dlclose(already);
        GTEST_SKIP() << kModule << " is loaded already";
    }
    platform::openModuleInBackground(kModule);
    platform::openModuleInBackground(kModule); // a second request starts nothing more
    void* loaded = nullptr;
    while (!(loaded = ::dlopen(kModule, RTLD_NOW | RTLD_NOLOAD)))
        std::this_thread::yield();
    ::dlclose(loaded);
    platform::ModuleEntrySlot slot;
    EXPECT_NE(platform::moduleEntry(slot, kModule, "BZ2_bzlibVersion", "bzip2", nullptr),
              nullptr);

    platform::openModuleInBackground(kMissingLibrary);
    platform::ModuleEntrySlot missing;
    std::string why;
    EXPECT_EQ(platform::moduleEntry(missing, kMissingLibrary, "entry", "the module", &why),
              nullptr);
    EXPECT_NE(why.find(kMissingLibrary), std::string::npos) << why;
}

} // namespace
