#pragma once

#include "engine/OVDirectoryItem.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the live filter narrows a loaded directory by: one text over the filter properties, or
// the extended search's texts field by field.
struct DirectoryFilter {
    bool extended = false;
    std::string text;
    std::string firstName, lastName, title, department, telNo, city;

    bool empty() const;
    // Whether every entry this filter keeps is also kept by `wider` (each text of this one
    // begins with the same text of `wider`), so that this filter need only look at what
    // `wider` kept.
    bool narrows(const DirectoryFilter& wider) const;
};

// Entries grouped by their group (the ungrouped under DirectoryService::ungroupedGroupID()),
// each group in the order of the entries given.
using DirectoryResults = std::map<std::string, std::vector<std::shared_ptr<OVDirectoryItem>>>;
DirectoryResults groupedDirectoryItems(const std::vector<std::shared_ptr<OVDirectoryItem>>& items,
                                       const std::string& ungrouped);

// Sorts entries by name, case folded (then by their UUID, so that the order is the same
// every time).
void sortDirectoryEntries(std::vector<DirectoryEntryFields>& entries);

// A loaded directory prepared for filtering as the user types: every entry's texts case
// folded once, in one block, with a mark before each start of a word, so that a keystroke
// is a plain search of bytes and never decodes or folds the directory again. Matching is the
// engine's rangesOfString: names, titles and places match at the start of a word, numbers
// anywhere. Built once a load (off the run loop) and never changed: threads share it.
class DirectoryIndex {
public:
    // `properties`: the entry properties ("displayName", "title", "work", ...) that a one-text
    // filter matches; none: the names, title, work and mobile number.
    DirectoryIndex(std::vector<std::shared_ptr<OVDirectoryItem>> items,
                   std::vector<std::string> properties);

    const std::vector<std::shared_ptr<OVDirectoryItem>>& items() const { return items_; }
    const std::vector<std::string>& properties() const { return properties_; }
    // The positions (in items()) of the entries the filter keeps, in order. `within`, when
    // given, holds the positions of every entry that may be kept (the answer of a filter this
    // one narrows).
    std::vector<std::uint32_t> matching(const DirectoryFilter& filter,
                                        const std::vector<std::uint32_t>* within = nullptr) const;

    // The folded form a text is searched in: a mark (a byte no name holds) before each start
    // of a word when `words` (as rangesOfString's startOfWord finds them).
    static std::string folded(std::string_view text, bool words);

private:
    enum Field : std::uint8_t {
        displayName,
        firstName,
        lastName,
        title,
        department,
        location,
        work,
        phone,
        mobile,
        sipUri,
        email,
        jabber,
        fieldCount
    };
    static bool isNumber(Field field) { return field == work || field == phone || field == mobile; }
    std::string_view text(std::size_t item, Field field) const;
    bool keeps(std::size_t item, const std::vector<std::pair<Field, std::string>>& any,
               const std::vector<std::vector<std::pair<Field, std::string>>>& all) const;

    std::vector<std::shared_ptr<OVDirectoryItem>> items_;
    std::vector<std::string> properties_;
    std::vector<Field> searched_;
    // The folded texts of every entry's fields, one after another; starts_[item * fieldCount +
    // field] is where one begins, the next one's start where it ends.
    std::string block_;
    std::vector<std::size_t> starts_;
};
