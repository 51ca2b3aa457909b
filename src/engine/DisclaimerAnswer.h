#pragma once

#include <optional>
#include <string>

class PhoneService;

// Sends the user's answer to the emergency disclaimer where the configuration reports it
// ("disclaimerAcceptUrl" or "disclaimerRejectUrl", the engine's macros filled in). A network
// whose emergency service takes the answers itself (configuration "disclaimerAnswersInNetwork":
// the demo's) gets it, and the log says so; otherwise the address is returned for the desktop
// to open. Nothing to open either way when no address is configured.
std::optional<std::string> answerEmergencyDisclaimer(PhoneService& phone, bool accepted);
