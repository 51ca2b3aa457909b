/*
 * Maps configuration words to firewall types and finds this computer's own address. It walks the
 * system's interface list once, keeps the first usable IPv4 and IPv6 address as text, and prefers
 * IPv4 when both are found.
 */
#include "engine/NetworkCheck.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

// Matching is exact and case-sensitive, so for example "Block" or "port restricted" gives unknown.
OVFirewallType firewallTypeNamed(const std::string& word) {
    if (word == "block")
        return OVFirewallType::block;
    if (word == "symmetric")
        return OVFirewallType::symmetric;
    if (word == "nonSymmetric")
        return OVFirewallType::nonSymmetric;
    if (word == "portRestricted")
        return OVFirewallType::portRestricted;
    return OVFirewallType::unknown;
}

std::string localIPAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::string v4, v6;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Entries with no address, interfaces that are down and the loopback are skipped.
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (entry->ifa_addr->sa_family == AF_INET && v4.empty()) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
                v4 = text;
        } else if (entry->ifa_addr->sa_family == AF_INET6 && v6.empty()) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            // Link-local IPv6 addresses (fe80::/10) are skipped, so an interface that has only
            // such an address leaves v6 empty.
            if (!IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr) &&
                ::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text))
                v6 = text;
        }
    }
    ::freeifaddrs(list);
    return v4.empty() ? v6 : v4;
}
