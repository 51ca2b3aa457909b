/*
 * Stores call history as fixed-size rows plus one shared text buffer. rowWithTexts appends a
 * call's four texts back to back and notes where they start and how long each is, and text() finds
 * one again by adding up the lengths before it. rowOf and record convert between a
 * CallHistoryRecord and a row. insert, erase, truncate and sortNewestFirst only move or drop rows,
 * so each row's offset into the buffer stays valid.
 */
#include "engine/CallHistoryTable.h"

#include <algorithm>

void CallHistoryTable::clear() {
    rows_.clear();
    // Clearing alone keeps the capacity, so shrink_to_fit is what releases the memory of a long
    // history.
    rows_.shrink_to_fit();
    texts_.clear();
    texts_.shrink_to_fit();
}

CallHistoryTable::Row CallHistoryTable::rowWithTexts(std::string_view address,
                                                     std::string_view display,
                                                     std::string_view account,
                                                     std::string_view accountDomain) {
    Row row;
    // The offset is taken before anything is appended, so it points at this row's first text.
    row.text = texts_.size();
    const std::string_view texts[textCount] = {address, display, account, accountDomain};
    for (int which = 0; which < textCount; ++which) {
        // Each length is kept as 32 bits beside the single offset, which keeps the row at a fixed
        // size.
        row.lengths[which] = static_cast<std::uint32_t>(texts[which].size());
        texts_.append(texts[which]);
    }
    return row;
}

CallHistoryTable::Row CallHistoryTable::rowOf(const CallHistoryRecord& record) {
    Row row = rowWithTexts(record.address, record.display, record.account, record.accountDomain);
    row.id = record.id;
    row.started = record.started;
    row.duration = record.duration;
    row.entityID = record.entityID;
    row.addressType = record.addressType;
    row.set(incoming, record.incoming);
    row.set(missed, record.missed);
    row.set(video, record.video);
    row.set(declined, record.declined);
    row.set(reviewed, record.reviewed);
    row.set(ended, record.ended);
    row.set(blocked, record.blocked);
    return row;
}

void CallHistoryTable::insert(std::size_t place, const Row& row) {
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(place), row);
}

void CallHistoryTable::erase(std::size_t place) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(place));
}

void CallHistoryTable::sortNewestFirst() {
    const auto newer = [](const Row& a, const Row& b) { return a.isNewerThan(b); };
    // When the rows already run newest first, the sort is skipped.
    if (!std::is_sorted(rows_.begin(), rows_.end(), newer))
        std::sort(rows_.begin(), rows_.end(), newer);
}

std::string_view CallHistoryTable::text(const Row& row, Text which) const {
    std::size_t from = row.text;
    // The texts lie in enum order, so the start is the offset plus every earlier length: with
    // offset 100 and lengths {5, 3, ...}, account begins at 100 + 5 + 3 = 108.
    for (int before = 0; before < which; ++before)
        from += row.lengths[before];
    // The view points into the buffer, so a later append that reallocates it, or clear(), can
    // leave the view dangling.
    return std::string_view(texts_).substr(from, row.lengths[which]);
}

CallHistoryRecord CallHistoryTable::record(std::size_t place) const {
    const Row& row = rows_[place];
    CallHistoryRecord record;
    record.id = row.id;
    record.address = text(row, address);
    record.display = text(row, display);
    record.addressType = row.addressType;
    record.entityID = row.entityID;
    record.incoming = row.has(incoming);
    record.missed = row.has(missed);
    record.video = row.has(video);
    record.started = row.started;
    record.duration = row.duration;
    record.account = text(row, account);
    record.accountDomain = text(row, accountDomain);
    record.declined = row.has(declined);
    record.reviewed = row.has(reviewed);
    record.ended = row.has(ended);
    record.blocked = row.has(blocked);
    return record;
}
