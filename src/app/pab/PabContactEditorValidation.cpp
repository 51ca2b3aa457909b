/*
 * Checks the address book's contact form field by field and gives the message for the first entry
 * the user must change. Every rule trims the value first. Only the nickname and the softphone
 * address may not be empty. Non-empty values are limited to a set of characters for each kind, and
 * e-mail addresses are left to contact_rules. validateFields runs the rules in form order, moves
 * focus to the first field that fails and returns its message, or nullopt when every field passes.
 */
#include "app/pab/PabContactEditorValidation.h"

#include "app/contacts/ContactAddressRules.h"
#include "app/pab/PabContactEditorController.h"
#include "engine/OVContactManager.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"

namespace pab_rules {

namespace {

// One message serves every character-set failure; the focused field shows which entry it means.
std::string invalidEntry() {
    return QXLS("msg.opt.dialog.message.contacteditor.field.invalid",
                "Invalid entry. Please change the highlighted field.");
}

} // namespace

// Example: "Ann (work)" passes only as a nickname, since the parentheses are allowed there alone.
// An empty first or last name passes.
std::optional<std::string> validateNameField(std::string_view value, bool isNickName) {
    const std::string text = contact_rules::trimmed(value);
    if (text.empty()) {
        if (isNickName) {
            return QXLS("msg.opt.dialog.message.contacteditor.nickname.field.missing",
                        "Nickname field cannot be empty, please enter a value.");
        }
        return std::nullopt;
    }
    if (!contact_rules::consistsOf(text, contact_rules::Characters::alphanumerics,
                                   isNickName ? "@.-_ +()" : "@.-_ ")) {
        return invalidEntry();
    }
    return std::nullopt;
}

std::optional<std::string> validateAddrField(std::string_view value, Address kind) {
    const std::string text = contact_rules::trimmed(value);
    switch (kind) {
    case Address::softphone:
        if (text.empty()) {
            return QXLS("msg.opt.dialog.message.contacteditor.softphone.field.missing",
                        "Softphone field cannot be empty, please enter a value.");
        }
        // The colon is allowed here alone, so "sip:bob@host" passes.
        if (!contact_rules::consistsOf(text, contact_rules::Characters::alphanumerics,
                                       "@.-_:+()")) {
            return invalidEntry();
        }
        return std::nullopt;
    case Address::email:
        // The message is the value, " : " and what is wrong with it.
        return text.empty() ? std::nullopt
                            : contact_rules::validationMessage(OVField::fieldEmailAddr, text);
    case Address::number:
        // Example: "+1 (555) 123-4567" passes, but "555-1234 x2" fails on the x.
        if (!text.empty() &&
            !contact_rules::consistsOf(text, contact_rules::Characters::decimalDigits, "@.-+() ")) {
            return invalidEntry();
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace pab_rules

std::optional<std::string> PabContactEditorController::validateFields() {
    using pab_rules::Address;
    struct Check {
        const std::optional<std::string>& value;
        platform::TextField& field;
        // Both arguments are taken so that name and address rules share one pointer type; each
        // rule ignores the one it does not use.
        std::optional<std::string> (*rule)(std::string_view, bool, Address);
        bool nickName;
        Address kind;
    };
    // Captureless, so it converts to the plain function pointer that Check::rule holds.
    const auto name = [](std::string_view v, bool nick, Address) {
        return pab_rules::validateNameField(v, nick);
    };
    const auto address = [](std::string_view v, bool, Address kind) {
        return pab_rules::validateAddrField(v, kind);
    };
    // In this order; the first field that fails is the one the user is sent to.
    const Check checks[] = {
        {_nickName, *_nickNameField, name, true, Address::number},
        {_firstName, *_firstNameField, name, false, Address::number},
        {_lastName, *_lastNameField, name, false, Address::number},
        {_softphone, *_softphoneField, address, false, Address::softphone},
        {_email, *_emailField, address, false, Address::email},
        {_businessNum, *_businessNumField, address, false, Address::number},
        {_homeNum, *_homeNumField, address, false, Address::number},
        {_mobileNum, *_mobileNumField, address, false, Address::number},
        {_pagerNum, *_pagerNumField, address, false, Address::number},
        {_faxNum, *_faxNumField, address, false, Address::number},
    };
    for (const auto& check : checks) {
        // An absent value is checked as empty: a missing nickname or softphone address fails,
        // while other absent fields pass.
        if (auto message = check.rule(check.value.value_or(""), check.nickName, check.kind)) {
            _window->makeFirstResponder(&check.field);
            return message;
        }
    }
    return std::nullopt;
}
