#include "engine/OVPrivacyService.h"

#include "engine/ChatInstances.h"
#include "engine/DialPlanService.h"
#include "engine/EngineContext.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/SettingLists.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>

OVPrivacyService::OVPrivacyService(std::shared_ptr<EngineContext> context) : context_(context) {}

namespace {

std::shared_ptr<OVContactManager> contactManager(const std::weak_ptr<EngineContext>& weak) {
    const auto context = weak.lock();
    const auto phone = context ? context->phone() : nullptr;
    return phone ? phone->getContactManager() : nullptr;
}

std::shared_ptr<SettingBlock> listsBranch(const std::weak_ptr<EngineContext>& weak) {
    const auto context = weak.lock();
    const auto phone = context ? context->phone() : nullptr;
    return phone ? phone->getPreferenceSettings()->sub("privacyLists") : nullptr;
}

std::string loweredDomain(std::string_view domain) {
    std::string key;
    for (char c : domain)
        if (c != ' ' && c != '\t')
            key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    while (!key.empty() && key.front() == '@')
        key.erase(key.begin());
    return key;
}

// The party an address names, as a caller from it shows: a number or a name without a domain
// is completed as the dial plan completes what is dialled. "" when it names no one.
std::string partyOf(const std::weak_ptr<EngineContext>& weak, std::string_view address) {
    const auto context = weak.lock();
    const auto phone = context ? context->phone() : nullptr;
    return phone ? phone->getDialPlanService()->resolveParty(address).address : std::string();
}

std::vector<std::string> listOf(const std::shared_ptr<SettingBlock>& branch, const char* key) {
    return branch ? stringListSetting(*branch->sub(key)) : std::vector<std::string>{};
}

void change(const std::shared_ptr<SettingBlock>& branch, const char* key,
            const std::vector<std::string>& domains, bool add) {
    if (!branch)
        return;
    auto list = listOf(branch, key);
    for (const auto& domain : domains) {
        const std::string item = loweredDomain(domain);
        if (item.empty())
            continue;
        const auto found = std::find(list.begin(), list.end(), item);
        if (add && found == list.end())
            list.push_back(item);
        else if (!add && found != list.end())
            list.erase(found);
    }
    setStringListSetting(*branch->sub(key), list, true);
}

} // namespace

void OVPrivacyService::blockAddresses(const std::vector<std::string>& addresses,
                                      OVAccountProtocol protocol) {
    if (auto manager = contactManager(context_)) {
        manager->setAddressesBlocked(addresses, protocol, true);
    }
}

// Every entry kept for the same party goes too: "1234" kept by an older version, or from a
// contact's number, is unblocked with "sip:1234@example.com" from the history.
void OVPrivacyService::unblockAddresses(const std::vector<std::string>& addresses,
                                        OVAccountProtocol protocol) {
    if (auto manager = contactManager(context_)) {
        std::vector<std::string> entries = addresses;
        std::vector<std::string> parties;
        for (const auto& address : addresses)
            if (auto party = partyOf(context_, address); !party.empty())
                parties.push_back(std::move(party));
        // And every entry that dials one of the numbers, in whatever form it was kept.
        const auto phone = context_.lock() ? context_.lock()->phone() : nullptr;
        const auto dialPlan = phone ? phone->getDialPlanService() : nullptr;
        std::vector<std::string> numbers;
        for (const auto& address : addresses)
            if (auto number = dialPlan ? dialPlan->dialledParty(address) : std::string();
                !number.empty())
                numbers.push_back(std::move(number));
        for (const auto& kept : manager->blockedAddresses()) {
            const auto party = parties.empty() ? std::string() : partyOf(context_, kept);
            if (!party.empty() &&
                std::any_of(parties.begin(), parties.end(),
                            [&](const std::string& p) { return OVEntity::sameAddress(p, party); }))
                entries.push_back(kept);
            else if (!numbers.empty() &&
                     std::find(numbers.begin(), numbers.end(), dialPlan->dialledParty(kept)) !=
                         numbers.end())
                entries.push_back(kept);
        }
        manager->setAddressesBlocked(entries, protocol, false);
    }
}

// A chat address names its party the same on every instance it is online on.
bool OVPrivacyService::isBlocked(std::string_view address) const {
    return isPartyBlocked(splitChatInstance(address).address);
}

// An address at a blocked domain is blocked too. Entries and callers are compared as the
// parties they name: a number kept without a domain (by an older version, or from a contact's
// number) blocks that number calling from the calling account's domain, and a phone number
// whose international form the dial plan tells blocks it in every form, from any server
// (OVContactManager::isAddressBlocked).
bool OVPrivacyService::isPartyBlocked(std::string_view address) const {
    const auto manager = contactManager(context_);
    if (manager && manager->isAddressBlocked(address))
        return true;
    if (const std::string party = manager ? partyOf(context_, address) : std::string();
        !party.empty()) {
        if (manager->isAddressBlocked(party))
            return true;
        // Only an entry without a domain can name the party otherwise than as kept.
        for (const auto& kept : manager->blockedAddresses())
            if (kept.find('@') == std::string::npos &&
                OVEntity::sameAddress(partyOf(context_, kept), party))
                return true;
    }
    const auto at = address.rfind('@');
    if (at == std::string_view::npos)
        return false;
    const auto domains = listOf(listsBranch(context_), "blockedDomains");
    return std::find(domains.begin(), domains.end(), loweredDomain(address.substr(at + 1))) != domains.end();
}

bool OVPrivacyService::refuses(std::string_view reported) const {
    const std::string address = splitChatInstance(reported).address;
    if (isPartyBlocked(address))
        return true;
    const auto context = context_.lock();
    const auto phone = context ? context->phone() : nullptr;
    if (!phone)
        return false;
    const auto privacy = phone->getPreferenceSettings()->existingSub("preferences");
    const auto leaf = privacy && privacy->existingSub("privacy")
                          ? privacy->existingSub("privacy")->existingSub("blockNonContacts")
                          : nullptr;
    if (!leaf || !leaf->boolSetting())
        return false;
    if (!phone->getContactManager()->lookup("", address, "").empty())
        return false;
    const auto at = address.rfind('@');
    if (at == std::string_view::npos)
        return true;
    const auto allowed = whitelistedDomains();
    return std::find(allowed.begin(), allowed.end(), loweredDomain(address.substr(at + 1))) ==
           allowed.end();
}

bool OVPrivacyService::dropsFrom(std::string_view address, std::string_view what) const {
    if (!refuses(address))
        return false;
    platform::Log("A " + std::string(what) + " from a blocked party was dropped");
    return true;
}

std::vector<std::string> OVPrivacyService::blockedAddresses() const {
    const auto manager = contactManager(context_);
    return manager ? manager->blockedAddresses() : std::vector<std::string>{};
}

std::vector<std::string> OVPrivacyService::blockedDomains() const {
    return listOf(listsBranch(context_), "blockedDomains");
}

void OVPrivacyService::blockDomains(const std::vector<std::string>& domains) {
    change(listsBranch(context_), "blockedDomains", domains, true);
}

void OVPrivacyService::unblockDomains(const std::vector<std::string>& domains) {
    change(listsBranch(context_), "blockedDomains", domains, false);
}

std::vector<std::string> OVPrivacyService::whitelistedDomains() const {
    return listOf(listsBranch(context_), "whitelistedDomains");
}

void OVPrivacyService::whitelistDomains(const std::vector<std::string>& domains) {
    change(listsBranch(context_), "whitelistedDomains", domains, true);
}

void OVPrivacyService::unwhitelistDomains(const std::vector<std::string>& domains) {
    change(listsBranch(context_), "whitelistedDomains", domains, false);
}

void OVPrivacyService::setDefaultGroupForDomain(const std::string& domain, const std::string& group) {
    auto branch = listsBranch(context_);
    const std::string key = loweredDomain(domain);
    if (!branch || key.empty())
        return;
    auto leaf = branch->sub("domainGroups");
    platform::Value::Dictionary groups;
    if (const auto* stored = leaf->value().dictionary())
        groups = *stored;
    groups[key] = platform::Value(group);
    leaf->setValue(platform::Value(std::move(groups)), true);
}

std::string OVPrivacyService::getDefaultGroupForDomain(const std::string& domain) const {
    auto branch = listsBranch(context_);
    if (!branch)
        return {};
    return branch->sub("domainGroups")->value()[loweredDomain(domain)].stringValue();
}
