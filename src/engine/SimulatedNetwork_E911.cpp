/*
 * Checks an emergency address typed by the user against the demo data and answers as the emergency
 * service would. emergencyAddressAnswer trims each field, collects the fields that are missing or
 * malformed, and then looks the street up in the refused streets and the ambiguous addresses under
 * "emergencyService". If none of those catch it, the address is accepted. checkEmergencyAddress
 * and provisionEmergencyAddress both take that verdict and pass it back through later. Streets and
 * cities are compared only after folding.
 */
#include "engine/SimulatedNetwork.h"

#include <algorithm>
#include <cctype>

namespace {

std::string trimmed(std::string_view text) {
    // The classification and case functions take the character as unsigned char, because passing a
    // negative char is undefined; that is why the casts appear throughout.
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

// Streets and cities compare as the service reads them: case and runs of blanks do not count.
std::string folded(std::string_view text) {
    std::string out;
    bool blank = false;
    // Example: "  Main   ST " trims to "Main   ST", and the run of blanks collapses to one space,
    // giving "main st".
    for (unsigned char c : trimmed(text)) {
        if (std::isspace(c)) {
            blank = true;
            continue;
        }
        // A space is written only before the next non-blank character and never at the start, so
        // the result has no leading or trailing space.
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Five digits, or five and four joined by a hyphen.
bool validPostalCode(std::string_view code) {
    // "12345" passes, and so does "12345-6789", which is ten characters with the hyphen at index
    // 5; "1234" and "12345 6789" fail.
    if (code.size() == 5)
        return allDigits(code);
    return code.size() == 10 && code[5] == '-' && allDigits(code.substr(0, 5)) &&
           allDigits(code.substr(6));
}

// A street line starts with the house number.
bool hasHouseNumber(std::string_view street) {
    // Only the first character is looked at, so "12B Elm" passes and "Elm 12" fails.
    return !street.empty() && std::isdigit(static_cast<unsigned char>(street.front()));
}

E911AddressFields fieldsFrom(const platform::Value& v) {
    return {v["address1"].stringValue(), v["address2"].stringValue(), v["community"].stringValue(),
            v["state"].stringValue(), v["postalCode"].stringValue()};
}

} // namespace

bool SimulatedNetwork::emergencyAddressRequired(const std::string& loginName) const {
    const auto* users = demo_["emergencyService"]["users"].array();
    // A missing "users" list means no login needs an address; names must match exactly, with case
    // counted.
    return users && std::any_of(users->begin(), users->end(), [&](const platform::Value& user) {
               return user.stringValue() == loginName;
           });
}

E911CheckAnswer SimulatedNetwork::emergencyAddressAnswer(const E911AddressFields& typed) const {
    using Outcome = E911CheckAnswer::Outcome;
    // Checks and the answer use the trimmed fields, so the accepted address comes back without
    // surrounding blanks.
    E911AddressFields address{trimmed(typed.address1), trimmed(typed.address2),
                              trimmed(typed.community), trimmed(typed.state),
                              trimmed(typed.postalCode)};
    // Every failing field is gathered before returning, so one answer can mark them all.
    std::vector<E911InvalidField> wrong;
    if (!hasHouseNumber(address.address1))
        wrong.push_back(E911InvalidField::houseNumber);
    if (address.community.empty())
        wrong.push_back(E911InvalidField::city);
    if (address.state.empty())
        wrong.push_back(E911InvalidField::state);
    if (!validPostalCode(address.postalCode))
        wrong.push_back(E911InvalidField::postalCode);
    if (!wrong.empty())
        return {Outcome::invalid, {}, std::move(wrong)};
    const platform::Value& service = demo_["emergencyService"];
    // A refused street is decided on the street line alone and wins over any ambiguous entry.
    if (const auto* refused = service["refusedStreets"].array())
        for (const auto& street : *refused)
            if (folded(street.stringValue()) == folded(address.address1))
                return {Outcome::refused, {}, {}};
    if (const auto* ambiguous = service["ambiguousAddresses"].array())
        for (const auto& entry : *ambiguous) {
            // An ambiguous entry applies only when both street and city match after folding; state
            // and postal code play no part.
            if (folded(entry["address1"].stringValue()) != folded(address.address1) ||
                folded(entry["community"].stringValue()) != folded(address.community))
                continue;
            E911CheckAnswer answer{Outcome::choose, {}, {}};
            if (const auto* matches = entry["matches"].array())
                for (const auto& match : *matches) {
                    E911AddressFields found = fieldsFrom(match);
                    // A candidate with no second line of its own keeps the one the user typed.
                    if (found.address2.empty())
                        found.address2 = address.address2;
                    answer.matches.push_back(std::move(found));
                }
            // An entry whose matches are missing or empty is skipped, and the search goes on to
            // the next entry and finally to acceptance.
            if (!answer.matches.empty())
                return answer;
        }
    return {Outcome::accepted, {address}, {}};
}

void SimulatedNetwork::checkEmergencyAddress(const E911AddressFields& address,
                                             std::function<void(const E911CheckAnswer&)> done) {
    // The answer is worked out at call time, and only its delivery goes through later.
    later("e911Check", [answer = emergencyAddressAnswer(address), done = std::move(done)] {
        done(answer);
    });
}

void SimulatedNetwork::provisionEmergencyAddress(const E911AddressFields& address,
                                                 std::function<void(bool provisioned)> done) {
    // Only a refused street counts as not provisioned; invalid or ambiguous input still yields
    // true.
    const bool provisioned =
        emergencyAddressAnswer(address).outcome != E911CheckAnswer::Outcome::refused;
    later("e911Provision", [provisioned, done = std::move(done)] { done(provisioned); });
}
