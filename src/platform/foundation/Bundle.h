#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A string table, read once and kept flat: the table's text and the strings decoded from
// its escapes lie in two buffers, the entries are places in them, and an open-addressed index
// of the entries finds a key. Reading it allocates nothing per entry and sorts nothing.
class StringsTable {
public:
    StringsTable() = default;

    // An entry; of a key given twice, the last value holds once `index` ran.
    void add(std::string_view key, std::string_view value);
    // Makes the entries added so far findable.
    void index();

    std::optional<std::string_view> find(std::string_view key) const;
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Every entry, in key order.
    std::vector<std::pair<std::string_view, std::string_view>> entries() const;

private:
    friend StringsTable parseStringsTable(std::string text);
    struct Span {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        bool decoded = false; // in decoded_ rather than in text_
    };
    struct Entry {
        Span key;
        Span value;
    };
    std::string_view view(Span span) const {
        return std::string_view(span.decoded ? decoded_ : text_).substr(span.offset, span.length);
    }

    // The slot of `key` in slots_: the one holding its entry, or the empty one it would take.
    std::size_t slotOf(std::string_view key) const;

    std::string text_;
    std::string decoded_;
    std::vector<Entry> entries_;
    // Entry numbers plus one (0: empty), linear probing over a power of two at most half full.
    std::vector<std::uint32_t> slots_;
    std::size_t size_ = 0;
};

// The application bundle: a folder of resources with "Info.plist" and string tables
// ("<table>.strings") at its top. The main bundle is the program's resources folder, or the
// folder given with --bundle or LUMIQ_BUNDLE.
class Bundle {
public:
    static Bundle& mainBundle();
    static void setMainBundlePath(const std::filesystem::path& path);

    explicit Bundle(std::filesystem::path path);

    const std::filesystem::path& bundlePath() const { return path_; }
    const std::filesystem::path& resourcePath() const { return path_; }

    // The parsed "Info.plist" (an empty dictionary when missing).
    const Value& infoDictionary() const;
    const Value& objectForInfoDictionaryKey(std::string_view key) const;
    // "CFBundleName" and friends.
    std::string bundleName() const;
    std::string bundleIdentifier() const;

    // The path of resource `name` of type `type` (extension without dot; empty: any type),
    // searched at the top and in the images/, sounds/ and html/ folders; nullopt when missing
    // and when the name is absolute or climbs out with "..".
    std::optional<std::filesystem::path> pathForResource(std::string_view name,
                                                         std::string_view type = {}) const;

    // The text of `key` in the string table `table` (empty: "Localizable"), or `value` when
    // the key is missing (the key itself when `value` is empty too). A table is
    // "<table>.strings" in UTF-8 or UTF-16, or a property-list dictionary.
    std::string localizedStringForKey(std::string_view key, std::string_view value,
                                      std::string_view table) const;

private:
    const StringsTable& table(std::string_view name) const;
    std::filesystem::path path_;
    mutable std::optional<Value> info_;
    mutable std::map<std::string, StringsTable, std::less<>> tables_;
};

// Reads an old-style strings table: "key" = "value"; lines, with // and /* */ comments and
// the escapes \" \\ \n \t \uXXXX. Malformed entries are skipped; of a key given twice,
// the last value holds.
StringsTable parseStringsTable(std::string text);

} // namespace platform
