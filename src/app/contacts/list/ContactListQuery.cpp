/*
 * Builds the contact list's search from the filter text. Empty text gives the flat list of all
 * contacts, or no search at all in tree mode. Other text matches the start of the name and
 * organisation fields, and, when numbers are enabled and the text looks like a number, any part of
 * the number fields.
 */
#include "app/contacts/list/ContactListQuery.h"

#include <map>

// Text passes only with at least one digit and nothing else but separators, with '+' allowed only
// first: "+1 (555) 12" passes, "1+2" fails, and "" or "--" fail because no digit was seen.
bool ContactStoreQuery::looksLikeNumber(std::string_view text) {
    bool digit = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (!(c == '+' && i == 0) && c != ' ' && c != '-' && c != '(' && c != ')' &&
                   c != '.' && c != '/') {
            return false;
        }
    }
    return digit;
}

std::shared_ptr<OVSearchSession> ContactStoreQuery::search(const std::string& text,
                                                           bool treeViewMode) {
    if (text.empty()) {
        return treeViewMode ? nullptr : _contactManager->getContacts();
    }
    // The trailing '%' makes each name criterion a prefix match: "Ann" becomes "Ann%".
    const std::string pattern = text + "%";
    std::map<std::string, std::string> criteria{
        {std::string(OVField::fieldDisplayName), pattern},
        {std::string(OVField::fieldFirstName), pattern},
        {std::string(OVField::fieldLastName), pattern},
        {std::string(OVField::fieldOrganization), pattern}};
    if (_numbers == Numbers::byAnyPart && looksLikeNumber(text)) {
        // Numbers are found by any part of them, however the user writes them.
        for (const auto field : {OVField::fieldHomeNum, OVField::fieldWorkNum,
                                 OVField::fieldMobileNum, OVField::fieldFaxNum,
                                 OVField::fieldPagerNum, OVField::fieldSoftphone,
                                 OVField::fieldOtherAddress}) {
            // Wrapped in '%' on both sides, "555" matches a number with 555 anywhere in it.
            criteria.emplace(std::string(field), "%" + text + "%");
        }
    }
    return _contactManager->createSearch(std::move(criteria), {});
}
