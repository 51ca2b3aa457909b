/*
 * Turns typed text into the address a call goes to, and into a normalised number or party for
 * comparisons. DialString classifies the text, and the default calling account supplies the domain
 * and the country code. resolve chooses by kind: refused text keeps its reason, a number keeps its
 * digits, a scheme-less user@host gains "sip:", and a bare name becomes a SIP address at the
 * calling domain. The static dialledNumber and dialledParty take the country code and domain as
 * arguments; the instance overloads read them from the account.
 */
#include "engine/DialPlanService.h"

#include "engine/AccountService.h"
#include "engine/DialString.h"
#include "engine/EngineContext.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"

#include <cctype>

bool DialPlanService::isPhoneNumber(std::string_view text) {
    return DialString::isPhoneNumber(text);
}

DialPlanService::Resolution DialPlanService::resolve(std::string_view text) const {
    const DialString dial(text);
    switch (dial.kind()) {
    case DialString::Kind::nothing:
        return {{}, dial.whyNot()};
    case DialString::Kind::phoneNumber:
        return {dial.text(), {}};
    case DialString::Kind::address:
        // A user at a domain typed without a scheme is a SIP address, as on any phone.
        if (const auto at = dial.text().find('@');
            at != 0 && at != std::string::npos &&
            (dial.text().find(':') == std::string::npos || at < dial.text().find(':')))
            return {"sip:" + dial.text(), {}};
        return {dial.text(), {}};
    case DialString::Kind::name:
        break;
    }
    // A name alone is a user at the calling account's domain.
    const std::string domain = callingDomain();
    if (domain.empty())
        return {dial.text(), {}};
    return {"sip:" + dial.text() + "@" + domain, {}};
}

DialPlanService::Resolution DialPlanService::resolveParty(std::string_view text) const {
    Resolution resolved = resolve(text);
    // Only phone numbers gain the domain here; addresses and names already leave resolve in their
    // final form.
    if (resolved && DialString(text).kind() == DialString::Kind::phoneNumber)
        if (const std::string domain = callingDomain(); !domain.empty())
            resolved.address = "sip:" + resolved.address + "@" + domain;
    return resolved;
}

std::string DialPlanService::dialledNumber(std::string_view text) const {
    return dialledNumber(text, countryCode());
}

std::string DialPlanService::dialledNumber(std::string_view text, std::string_view countryCode) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // An address's user part: what comes before the host, without the user's parameters.
    const auto schemeEnd = text.find(':');
    std::string_view scheme = schemeEnd == std::string_view::npos ? "" : text.substr(0, schemeEnd);
    std::string lowerScheme(scheme);
    for (char& c : lowerScheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowerScheme == "sip" || lowerScheme == "sips")
        text.remove_prefix(schemeEnd + 1);
    if (const auto at = text.find('@'); at != std::string_view::npos) {
        if (lowerScheme == "tel")
            return {};
        text = text.substr(0, at);
        text = text.substr(0, text.find(';'));
    } else if (lowerScheme == "sip" || lowerScheme == "sips") {
        return {};
    }
    const DialString dial(text);
    if (dial.kind() != DialString::Kind::phoneNumber)
        return {};
    const std::string& digits = dial.text();
    // An international form, or a service code with "*" or "#", comes back as its digits
    // unchanged.
    if (digits.empty() || digits.front() == '+' ||
        digits.find_first_of("*#") != std::string::npos)
        return digits;
    const bool northAmerica = countryCode == "1";
    const std::string_view international = northAmerica ? "011" : "00";
    const std::string_view trunk = northAmerica ? "1" : "0";
    // The shortest national numbers that a trunk prefix goes before.
    constexpr std::size_t kShortestNational = 6;
    // More than four digits must follow the international prefix: "01115550100142" in country 1
    // gives "+15550100142", while "00123" elsewhere stays as typed.
    if (digits.starts_with(international) && digits.size() > international.size() + 4)
        return "+" + digits.substr(international.size());
    if (northAmerica) {
        // Eleven digits after a "1", or ten beginning with 2 to 9, are national numbers:
        // "5550100142" gives "+15550100142"; shorter ones such as extensions stay as digits.
        if (digits.size() == 11 && digits.front() == '1')
            return "+" + digits;
        if (digits.size() == 10 && digits.front() >= '2')
            return "+1" + digits;
        return digits;
    }
    // Elsewhere a leading "0" on more than six digits gives way to the country code: "02079460000"
    // in country 44 gives "+442079460000", while "01234" stays.
    if (digits.starts_with(trunk) && digits.size() > kShortestNational)
        return "+" + std::string(countryCode) + digits.substr(trunk.size());
    return digits;
}

std::string DialPlanService::dialledParty(std::string_view text) const {
    return dialledParty(text, countryCode(), callingDomain());
}

std::string DialPlanService::dialledParty(std::string_view text, std::string_view countryCode,
                                          std::string_view callingDomain) {
    std::string number = dialledNumber(text, countryCode);
    if (number.empty() || number.front() == '+')
        return number;
    std::string_view domain = callingDomain;
    if (const auto at = text.find('@'); at != std::string_view::npos) {
        domain = text.substr(at + 1);
        domain = domain.substr(0, domain.find_first_of(";?:>"));
    }
    std::string party = number + "@";
    for (char c : domain)
        party.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return party;
}

std::string DialPlanService::countryCode() const {
    const auto phone = context_ ? context_->phone() : nullptr;
    const auto account =
        phone ? phone->getAccountService()->defaultAccount(OVAccountFeature::featureCall) : nullptr;
    std::string plan;
    auto leaf = account ? account->getSettings() : nullptr;
    // The plan sits under the account's settings, then the sub-setting named by its settings kind,
    // then "account", then "dialPlan"; any missing step leaves the plan empty.
    for (const std::string& name : {account ? account->settingsKind() : std::string(),
                                    std::string("account"), std::string("dialPlan")})
        leaf = leaf ? leaf->existingSub(name) : nullptr;
    if (leaf)
        plan = leaf->stringSetting();
    std::string code;
    // Digits are collected and "+" and blanks skipped, so "+44" and "+ 44" give "44". Any other
    // character, an empty plan, more than three digits or a leading zero gives "1".
    for (char c : plan) {
        if (c >= '0' && c <= '9')
            code.push_back(c);
        else if (c != '+' && c != ' ')
            return "1"; // not a country code
    }
    return code.empty() || code.size() > 3 || code.front() == '0' ? "1" : code;
}

std::string DialPlanService::callingDomain() const {
    const auto phone = context_ ? context_->phone() : nullptr;
    const auto account =
        phone ? phone->getAccountService()->defaultAccount(OVAccountFeature::featureCall) : nullptr;
    return account ? account->domain() : std::string();
}

bool DialPlanService::isNumberCallable(std::string_view text) {
    if (dialString(text).empty())
        return false;
    if (context_) {
        std::weak_ptr<DialPlanService> weak = weak_from_this();
        // The notice runs on a later pass and holds the service weakly, so a service destroyed
        // first sends nothing; without a context the answer comes with no notice.
        context_->post([weak] {
            if (auto self = weak.lock())
                self->notifyDelegates([](OVDialPlanServicePro& d) { d.ovdsReadyToDial(); });
        });
    }
    return true;
}
