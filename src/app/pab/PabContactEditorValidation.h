#pragma once

#include <optional>
#include <string>
#include <string_view>

// The rules of the address book's contact form, field by field. Values are checked as typed,
// trimmed of white space at both ends; letters and digits are those of every script, through
// the ordinary contact editor's rules (ContactAddressRules), which check its e-mail addresses
// the same way.
namespace pab_rules {

// A name: letters, marks and digits and "@.-_ " (and "+()" for the nickname). A nickname may
// not be empty. The message, or nullopt.
std::optional<std::string> validateNameField(std::string_view value, bool isNickName);

// The kinds of address the form holds.
enum class Address { softphone, email, number };
// A softphone address (required: letters, digits and "@.-_:+()"), an e-mail address (the
// ordinary editor's pattern) or a number (decimal digits and "@.-+() "). The message, or
// nullopt.
std::optional<std::string> validateAddrField(std::string_view value, Address kind);

} // namespace pab_rules
