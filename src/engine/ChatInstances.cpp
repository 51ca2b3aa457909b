/*
 * Keeps two program-wide tables in function-local statics: a contact's chat instance keyed by its
 * unique id, and an outgoing file offer's remote instance keyed by the request's address. Setting
 * an empty string erases the entry, so a cleared entry and one never set both read back as "".
 * splitChatInstance only parses a reported address and touches neither table.
 */
#include "engine/ChatInstances.h"

#include "engine/FileTransferRequest.h"
#include "engine/OVContactManager.h"

#include <map>

namespace {

// Built on first use and shared by every caller in this file for the rest of the program.
std::map<long long, std::string>& contactResources() {
    static std::map<long long, std::string> table;
    return table;
}

// Keyed by the request object's address; the shown code removes an entry only when an empty
// instance is set for that request.
std::map<const FileTransferRequest*, std::string>& transferInstances() {
    static std::map<const FileTransferRequest*, std::string> table;
    return table;
}

} // namespace

std::string presenceResourceOf(const OVEntity& contact) {
    const auto it = contactResources().find(contact.uniqueId());
    return it == contactResources().end() ? std::string() : it->second;
}

void setPresenceResourceOf(const OVEntity& contact, std::string resource) {
    if (resource.empty())
        contactResources().erase(contact.uniqueId());
    else
        contactResources()[contact.uniqueId()] = std::move(resource);
}

void forgetPresenceResources() {
    contactResources().clear();
}

std::string remoteInstanceOf(const FileTransferRequest& request) {
    const auto it = transferInstances().find(&request);
    return it == transferInstances().end() ? std::string() : it->second;
}

void setRemoteInstanceOf(const FileTransferRequest& request, std::string instance) {
    if (instance.empty())
        transferInstances().erase(&request);
    else
        transferInstances()[&request] = std::move(instance);
}

AddressWithInstance splitChatInstance(std::string_view reported) {
    const auto at = reported.find('@');
    const auto slash = at == std::string_view::npos ? at : reported.find('/', at);
    if (slash == std::string_view::npos)
        return {std::string(reported), {}};
    return {std::string(reported.substr(0, slash)), std::string(reported.substr(slash + 1))};
}
