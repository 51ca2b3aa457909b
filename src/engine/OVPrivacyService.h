#pragma once

#include "engine/DelegateList.h"
#include "engine/OVConstants.h"
#include "platform/foundation/Object.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class EngineContext;

class OVPrivacyServicePro {
public:
    virtual ~OVPrivacyServicePro() = default;
};

// The addresses the user blocked, per protocol, kept in the contact store of the session.
// A contact shows how many of its call and chat addresses are blocked in its block state
// field (OVField::stateNotBlocked, statePartiallyBlocked, stateBlocked).
class OVPrivacyService : public platform::Object, public DelegatingService<OVPrivacyServicePro> {
public:
    static constexpr std::string_view stateNotBlocked = "notBlocked";
    static constexpr std::string_view statePartiallyBlocked = "partiallyBlocked";
    static constexpr std::string_view stateBlocked = "blocked";

    explicit OVPrivacyService(std::shared_ptr<EngineContext> context = nullptr);

    void blockAddresses(const std::vector<std::string>& addresses, OVAccountProtocol protocol);
    void unblockAddresses(const std::vector<std::string>& addresses, OVAccountProtocol protocol);
    // Whether the address is blocked for any protocol (scheme and case do not matter).
    bool isBlocked(std::string_view address) const;
    std::vector<std::string> blockedAddresses() const;
    // Whether calls and messages from the address are turned away: it is blocked, or, while
    // preferences/privacy/blockNonContacts is on, no contact holds it and its domain is not
    // white-listed.
    bool refuses(std::string_view address) const;
    // Whether what the address sends (`what`: "message", "file offer") is dropped unseen, as
    // refuses() says; a dropping is logged.
    bool dropsFrom(std::string_view address, std::string_view what) const;

    // Blocked domains, and the domains white-listed with the contact group their people join.
    // Kept in the user's settings tree (its "privacyLists" branch, committed at once).
    std::vector<std::string> blockedDomains() const;
    void blockDomains(const std::vector<std::string>& domains);
    void unblockDomains(const std::vector<std::string>& domains);
    std::vector<std::string> whitelistedDomains() const;
    void whitelistDomains(const std::vector<std::string>& domains);
    void unwhitelistDomains(const std::vector<std::string>& domains);
    void setDefaultGroupForDomain(const std::string& domain, const std::string& group);
    std::string getDefaultGroupForDomain(const std::string& domain) const;

private:
    // isBlocked() for an address without its chat instance.
    bool isPartyBlocked(std::string_view address) const;
    std::weak_ptr<EngineContext> context_;
};
