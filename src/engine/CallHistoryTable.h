#pragma once

#include "engine/AutoCompleteIndex.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Calls of the history held flat: one fixed-size row a call, and the texts of every call one
// after another in one buffer, so that a long history is kept without a record, a heap block or
// a string a call. A row keeps where its texts are while rows are inserted, erased or sorted;
// the texts of erased rows stay in the buffer until clear().
class CallHistoryTable {
public:
    // A call's texts, in the order they follow one another in the buffer.
    enum Text { address, display, account, accountDomain, textCount };
    enum Flag : std::uint8_t {
        incoming = 1,
        missed = 2,
        video = 4,
        declined = 8,
        reviewed = 16,
        ended = 32,
        // Only the fields the list shows were read (the address and name, the kind, when it
        // began and whether it was looked at): the others are read when the call's item is made.
        detailsUnread = 64,
        blocked = 128,
    };
    struct Row {
        long long id = 0;
        double started = 0;
        double duration = 0;
        long long entityID = -1;
        // Where the call's texts begin in the buffer, and their lengths.
        std::size_t text = 0;
        std::uint32_t lengths[textCount] = {};
        OVAddressType addressType = OVAddressType::softphone;
        std::uint8_t flags = 0;

        bool has(Flag flag) const { return (flags & flag) != 0; }
        void set(Flag flag, bool on) {
            flags = static_cast<std::uint8_t>(on ? flags | flag : flags & ~flag);
        }
        bool isNewerThan(const Row& other) const {
            return CallHistoryRecord::newerFirst(started, id, other.started, other.id);
        }
    };

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const Row& operator[](std::size_t place) const { return rows_[place]; }
    Row& operator[](std::size_t place) { return rows_[place]; }
    auto begin() const { return rows_.begin(); }
    auto end() const { return rows_.end(); }
    void clear();

    // A row holding the texts (written into the buffer now); its other fields are the caller's.
    Row rowWithTexts(std::string_view address, std::string_view display, std::string_view account,
                     std::string_view accountDomain);
    Row rowOf(const CallHistoryRecord& record);
    void append(const Row& row) { rows_.push_back(row); }
    void insert(std::size_t place, const Row& row);
    void erase(std::size_t place);
    // Keeps the first `count` rows.
    void truncate(std::size_t count) { rows_.resize(count); }
    // The rows in the history's order, newest first (sorted only when they are not).
    void sortNewestFirst();

    std::string_view text(const Row& row, Text which) const;
    std::string_view text(std::size_t place, Text which) const { return text(rows_[place], which); }
    CallHistoryRecord record(std::size_t place) const;

private:
    std::vector<Row> rows_;
    std::string texts_;
};
