#pragma once

#include "engine/OVContactManager.h"

#include <memory>
#include <string>

// Which entities a contact list shows: a search for the filter text or for the flat list, or
// the tree of groups when no search is needed.
class ContactListQuery {
public:
    virtual ~ContactListQuery() = default;
    // The search that lists the rows for the filter text (trimmed, maybe empty), or nullptr
    // when the list shows the tree.
    virtual std::shared_ptr<OVSearchSession> search(const std::string& text,
                                                    bool treeViewMode) = 0;
    // The root whose children are the groups, when no search lists the rows.
    virtual std::shared_ptr<OVEntity> tree() = 0;
};

// The engine's contact store: a filter finds contacts by the beginning of their names or
// organisation, and, when told to, by any part of a number when the text can only be a
// number; the flat list is all contacts.
class ContactStoreQuery final : public ContactListQuery {
public:
    enum class Numbers { byAnyPart, no };
    explicit ContactStoreQuery(std::shared_ptr<OVContactManager> contactManager,
                               Numbers numbers = Numbers::byAnyPart)
        : _contactManager(std::move(contactManager)), _numbers(numbers) {}

    std::shared_ptr<OVSearchSession> search(const std::string& text, bool treeViewMode) override;
    std::shared_ptr<OVEntity> tree() override { return _contactManager->getVeyraRoot(); }

    // Filter text that can only be (part of) a telephone number: a digit at least, and nothing
    // but digits, a leading "+" and the usual separators.
    static bool looksLikeNumber(std::string_view text);

private:
    std::shared_ptr<OVContactManager> _contactManager;
    Numbers _numbers;
};
