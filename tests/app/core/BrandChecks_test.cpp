#include "app/core/BrandChecks.h"
#include "platform/foundation/Log.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIQ_ALLOCATION_HOOKS 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

// The bytes allocated while counting is on, seen through the sanitizer's allocation hooks (in
// a build without them, through this program's own operator new).
namespace {

std::atomic<bool> countingAllocations{false};
std::atomic<std::size_t> allocatedBytes{0};

void countAllocation(std::size_t size) {
    if (countingAllocations.load(std::memory_order_relaxed))
        allocatedBytes.fetch_add(size, std::memory_order_relaxed);
}

#ifdef LUMIQ_ALLOCATION_HOOKS
void onMalloc(const volatile void*, std::size_t size) {
    countAllocation(size);
}
void onFree(const volatile void*) {}
#endif

// The bytes `work` allocates, whether or not it frees them again.
template <typename Work> std::size_t bytesAllocatedBy(Work&& work) {
#ifdef LUMIQ_ALLOCATION_HOOKS
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    if (!hooked)
        return 0;
#endif
    allocatedBytes = 0;
    countingAllocations = true;
    work();
    countingAllocations = false;
    return allocatedBytes;
}

} // namespace

#ifndef LUMIQ_ALLOCATION_HOOKS
void* operator new(std::size_t size) {
    countAllocation(size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

namespace {

using platform::Value;

class BrandChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setLogSink([this](std::string_view line) { logged.emplace_back(line); });
    }
    void TearDown() override { platform::setLogSink(nullptr); }
    std::vector<std::string> logged;
};

// Texts are cut to 1 KB at a whole character wherever they stand, in sections and in lists;
// shorter ones and other values are left as they are.
TEST_F(BrandChecksTest, LongTextsAreCutAtAWholeCharacter) {
    const std::string euro = "\u20AC"; // three bytes
    const std::string straddling = std::string(1023, 'a') + euro + "tail";
    Value brand(Value::Dictionary{
        {"Dialpad", Value(Value::Dictionary{
                        {"labels", Value(Value::Dictionary{{"1", Value(straddling)}})},
                        {"Gradient", Value("short")},
                        {"horizontalButtonSpace", Value(4)}})},
        {"Buttons", Value(Value::Dictionary{
                        {"defaultShape", Value(Value::Array{Value(std::string(5000, 'm')),
                                                            Value("ok")})}})},
        {"HockeyappIdentifier", Value(std::string(1024, 'h'))}});

    brand_checks::makeUsable(brand, nullptr);

    EXPECT_EQ(*brand["Dialpad"]["labels"]["1"].string(), std::string(1023, 'a'));
    EXPECT_EQ(*brand["Dialpad"]["Gradient"].string(), "short");
    EXPECT_EQ(brand["Dialpad"]["horizontalButtonSpace"].intValue(), 4);
    EXPECT_EQ(*brand["Buttons"]["defaultShape"][0].string(), std::string(1024, 'm'));
    EXPECT_EQ(*brand["Buttons"]["defaultShape"][1].string(), "ok");
    EXPECT_EQ(brand["HockeyappIdentifier"].string()->size(), 1024u) << "at the limit: kept";
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "Warning: the brand's /Buttons/defaultShape/0 is 5000 bytes long; only "
                          "its first 1024 bytes are used.",
                          "Warning: the brand's /Dialpad/labels/1 is 1030 bytes long; only its "
                          "first 1023 bytes are used."}));
}

// However many texts are cut, the log names the first twenty and counts the rest.
TEST_F(BrandChecksTest, ManyCutsAreLoggedInBoundedLines) {
    Value::Dictionary labels;
    for (int i = 0; i < 1000; ++i)
        labels.emplace("key" + std::to_string(i), Value(std::string(2000, 'x')));
    Value brand(Value::Dictionary{{"Dialpad", Value(Value::Dictionary{{"labels", Value(labels)}})}});

    brand_checks::makeUsable(brand, nullptr);

    ASSERT_EQ(logged.size(), 21u);
    EXPECT_EQ(logged.back(), "Warning: 980 more brand texts were cut to 1024 bytes.");
}

// A brand nested as deep as the reader allows, with a long text at each level, is walked in
// place: the check allocates a small part of what the brand holds, where copying each level on
// the way down allocated the brand's size once for each level (some hundred times).
TEST_F(BrandChecksTest, ADeepBrandIsCheckedWithoutCopies) {
    constexpr int kLevels = 500;
    constexpr std::size_t kTextBytes = 2000;
    Value leaf(Value::Dictionary{{"text", Value(std::string(kTextBytes, 'z'))}});
    for (int level = kLevels - 1; level > 0; --level) {
        Value::Dictionary entries;
        entries.emplace("text", Value(std::string(kTextBytes, 't')));
        entries.emplace("deeper", std::move(leaf));
        leaf = Value(std::move(entries));
    }
    Value brand;
    brand.setObject("Dialpad", std::move(leaf));
    const std::size_t brandBytes = kLevels * kTextBytes;

    const std::size_t allocated =
        bytesAllocatedBy([&] { brand_checks::makeUsable(brand, nullptr); });

    // The cut texts themselves (1 KB each), their lines and the path down: about half the
    // brand, nothing of it copied again.
    EXPECT_LT(allocated, brandBytes * 3 / 4) << "allocated " << allocated << " bytes";
    const Value* level = &brand["Dialpad"];
    for (int depth = 1; depth < kLevels; ++depth) {
        ASSERT_EQ(*(*level)["text"].string(), std::string(1024, 't')) << depth;
        level = &(*level)["deeper"];
    }
    EXPECT_EQ(*(*level)["text"].string(), std::string(1024, 'z'));
    ASSERT_EQ(logged.size(), 21u);
    EXPECT_EQ(logged.back(), "Warning: 480 more brand texts were cut to 1024 bytes.");
    // A line names the levels at either end of a deep path, with the count of those between
    // (the deepest text is met first).
    std::string seven;
    for (int i = 0; i < 7; ++i)
        seven += "/deeper";
    EXPECT_EQ(logged[0], "Warning: the brand's /Dialpad" + seven + "/(485 levels)" + seven +
                             "/text is 2000 bytes long; only its first 1024 bytes are used.");
}

// A section the windows read as keys but given as another type falls back whole to its
// default; a missing one stays missing, and entries that are no section are left alone.
TEST_F(BrandChecksTest, ASectionOfTheWrongTypeFallsBackToItsDefault) {
    const struct {
        const char* section;
        Value value;
        Value expected;
    } cases[] = {
        {"MainWindowFrame", Value("a text"),
         Value(Value::Dictionary{{"Modules", Value(Value::Array{Value("m")})}})},
        {"Dialpad", Value(Value::Array{Value(1)}), Value(Value::Dictionary{})},
        {"VideoWindow", Value(12), Value(Value::Dictionary{})},
        {"Logo", Value(true), Value(Value::Dictionary{})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        logged.clear();
        Value brand(Value::Dictionary{{c.section, c.value}, {"HockeyappIdentifier", Value(3)}});

        brand_checks::makeUsable(brand, [](std::string_view section) {
            return section == "MainWindowFrame"
                       ? Value(Value::Dictionary{{"Modules", Value(Value::Array{Value("m")})}})
                       : Value();
        });

        EXPECT_EQ(brand[c.section], c.expected);
        EXPECT_EQ(brand["HockeyappIdentifier"].intValue(), 3);
        EXPECT_TRUE(brand["ContactList"].isNull());
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].rfind("Warning: the brand's " + std::string(c.section) + " is ", 0), 0u)
            << logged[0];
    }
}

} // namespace
