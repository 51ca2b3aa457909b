/*
 * Filters and orders directory entries for search. Each item's fields are case-folded once into
 * one shared text block, and a query is folded the same way and looked for as a substring. Name
 * fields get a word mark before each word start. A query's word form begins with the mark only
 * when the query starts at a word, so it matches names only at word starts. Fields for which
 * isNumber holds are folded without marks and match anywhere. matching can search within earlier
 * results.
 */
#include "engine/DirectoryIndex.h"

#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <numeric>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace {

// Before each start of a word in a folded text; names never hold it (the directory drops
// control characters from what it reads).
constexpr char wordMark = '\x01';

} // namespace

bool DirectoryFilter::empty() const {
    return text.empty() && firstName.empty() && lastName.empty() && title.empty() &&
           department.empty() && telNo.empty() && city.empty();
}

// This filter narrows the wider one when each of its texts extends the wider one's text, as "ann"
// extends "an"; between plain and extended search, only an empty wider filter qualifies.
bool DirectoryFilter::narrows(const DirectoryFilter& wider) const {
    if (extended != wider.extended)
        return wider.empty();
    const auto begins = [](const std::string& text, const std::string& start) {
        return text.starts_with(start);
    };
    return begins(text, wider.text) && begins(firstName, wider.firstName) &&
           begins(lastName, wider.lastName) && begins(title, wider.title) &&
           begins(department, wider.department) && begins(telNo, wider.telNo) &&
           begins(city, wider.city);
}

DirectoryResults groupedDirectoryItems(const std::vector<std::shared_ptr<OVDirectoryItem>>& items,
                                       const std::string& ungrouped) {
    // Items without a group go under the given ungrouped name, and each group keeps its items in
    // their given order.
    DirectoryResults groups;
    for (const auto& item : items)
        groups[item->fields().group.empty() ? ungrouped : item->fields().group].push_back(item);
    return groups;
}

void sortDirectoryEntries(std::vector<DirectoryEntryFields>& entries) {
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const auto& entry : entries)
        keys.push_back(DirectoryIndex::folded(entry.displayName, false));
    // Sorting indexes lets each key be folded only once; items with equal folded display names are
    // ordered by UUID.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (keys[a] != keys[b])
            return keys[a] < keys[b];
        return entries[a].UUID < entries[b].UUID;
    });
    std::vector<DirectoryEntryFields> sorted;
    sorted.reserve(entries.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

std::string DirectoryIndex::folded(std::string_view text, bool words) {
    std::string out;
    out.reserve(text.size() + 4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    bool previousWordy = false;
    while (i < length) {
        UChar32 c;
        // U8_NEXT gives a negative value for a malformed byte, which is then folded as U+FFFD.
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            c = 0xFFFD;
        const bool wordy = u_isalnum(c);
        // A mark goes before every ideograph and before a letter or digit that follows anything
        // else: "Mary-Ann" folds to mark, "mary-", mark, "ann".
        if (words && (u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC) || (wordy && !previousWordy)))
            out += wordMark;
        previousWordy = wordy;
        platform::text_encoding::appendUtf8(out,
                                            static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)));
    }
    return out;
}

DirectoryIndex::DirectoryIndex(std::vector<std::shared_ptr<OVDirectoryItem>> items,
                               std::vector<std::string> properties)
    : items_(std::move(items)), properties_(std::move(properties)) {
    static const std::pair<std::string_view, Field> names[] = {
        {"displayName", displayName}, {"firstName", firstName}, {"lastName", lastName},
        {"title", title},             {"department", department}, {"location", location},
        {"work", work},               {"phone", phone},           {"mobile", mobile},
        {"sipUri", sipUri},           {"email", email},           {"jabber", jabber},
    };
    // Property names become fields in the order given, with unknown names and repeats dropped;
    // with no properties a default set is searched.
    for (const std::string& property : properties_)
        for (const auto& [name, field] : names)
            if (name == property && std::find(searched_.begin(), searched_.end(), field) ==
                                        searched_.end())
                searched_.push_back(field);
    if (properties_.empty())
        searched_ = {displayName, firstName, lastName, title, work, mobile};

    // starts_ holds offsets into block_: fieldCount per item in field order, plus one final end,
    // so each field's text runs up to the next offset.
    starts_.reserve(items_.size() * fieldCount + 1);
    for (const auto& item : items_) {
        const DirectoryEntryFields& f = item->fields();
        const std::string* values[fieldCount] = {
            &f.displayName, &f.firstName, &f.lastName, &f.title,  &f.department, &f.location,
            &f.work,        &f.phone,     &f.mobile,   &f.sipUri, &f.email,      &f.jabber};
        for (int field = 0; field < fieldCount; ++field) {
            starts_.push_back(block_.size());
            // Name fields carry word marks; fields for which isNumber holds are folded plain.
            block_ += folded(*values[field], !isNumber(static_cast<Field>(field)));
        }
    }
    starts_.push_back(block_.size());
    block_.shrink_to_fit();
}

std::string_view DirectoryIndex::text(std::size_t item, Field field) const {
    // Item 2's field 3 begins at the offset stored at index 2 times fieldCount plus 3 and ends at
    // the following one.
    const std::size_t at = item * fieldCount + field;
    return std::string_view(block_).substr(starts_[at], starts_[at + 1] - starts_[at]);
}

bool DirectoryIndex::keeps(std::size_t item, const std::vector<std::pair<Field, std::string>>& any,
                           const std::vector<std::vector<std::pair<Field, std::string>>>& all) const {
    const auto found = [&](const std::vector<std::pair<Field, std::string>>& alternatives) {
        for (const auto& [field, needle] : alternatives)
            if (text(item, field).find(needle) != std::string_view::npos)
                return true;
        return false;
    };
    // A plain search keeps the item on any hit among its alternatives, and an extended one needs a
    // hit in every condition's group; with neither, every item is kept.
    if (!any.empty())
        return found(any);
    for (const auto& alternatives : all)
        if (!found(alternatives))
            return false;
    return true;
}

std::vector<std::uint32_t> DirectoryIndex::matching(const DirectoryFilter& filter,
                                                    const std::vector<std::uint32_t>* within) const {
    std::vector<std::uint32_t> kept;
    // The texts searched, in the form of the field they are searched in; a text that cannot
    // begin a word matches no name.
    const auto needles = [](const std::vector<Field>& fields, const std::string& text) {
        std::vector<std::pair<Field, std::string>> out;
        const std::string numbers = folded(text, false);
        // "-smith" folds to "-", mark, "smith", which does not begin with the mark, so it yields
        // needles only for number fields.
        const std::string words = folded(text, true);
        for (Field field : fields) {
            if (isNumber(field))
                out.emplace_back(field, numbers);
            else if (!words.empty() && words.front() == wordMark)
                out.emplace_back(field, words);
        }
        return out;
    };
    std::vector<std::pair<Field, std::string>> any;
    std::vector<std::vector<std::pair<Field, std::string>>> all;
    if (filter.empty()) {
        // Everything.
    } else if (!filter.extended) {
        any = needles(searched_, filter.text);
        // No needle at all means nothing can match, so the search ends empty.
        if (any.empty())
            return kept;
    } else {
        // Each filled condition becomes a group of fields, any of which may hold its text; the
        // phone number is sought in the work, mobile and phone fields.
        const std::pair<const std::string*, std::vector<Field>> conditions[] = {
            {&filter.firstName, {firstName}},   {&filter.lastName, {lastName}},
            {&filter.title, {title}},           {&filter.department, {department}},
            {&filter.telNo, {work, mobile, phone}}, {&filter.city, {location}},
        };
        for (const auto& [text, fields] : conditions) {
            if (text->empty())
                continue;
            all.push_back(needles(fields, *text));
            if (all.back().empty())
                return kept;
        }
    }
    const auto consider = [&](std::uint32_t item) {
        if (keeps(item, any, all))
            kept.push_back(item);
    };
    // Earlier results are searched in their own order, skipping indexes past the item count;
    // otherwise items are visited in index order.
    if (within) {
        for (std::uint32_t item : *within)
            if (item < items_.size())
                consider(item);
    } else {
        for (std::uint32_t item = 0; item < items_.size(); ++item)
            consider(item);
    }
    return kept;
}
