#pragma once

#include <string>

// What the engine tells of the way out to the internet: the kind of firewall (NAT) in front
// of this computer, as its address checks found it, and the computer's own address.
enum class OVFirewallType { unknown, block, symmetric, nonSymmetric, portRestricted };

// The firewall type a configuration word names ("block", "symmetric", "nonSymmetric",
// "portRestricted"); unknown for anything else.
OVFirewallType firewallTypeNamed(const std::string& word);

// The first IPv4 address of an interface that is up and not the loopback, else the first IPv6
// one, else "" (no network).
std::string localIPAddress();
