#pragma once

#include <string>
#include <string_view>

class FileTransferRequest;
class OVEntity;

// The chat instances (XMPP resources) the engine knows of, kept beside the contacts and the
// transfers by their identity, for the session.
//
// A contact's instance is the one its chat presence was last reported from: the part after
// the "/" of "bob@chat.example/desk". It is empty for a softphone's presence, for a report
// without one and while the contact is offline. A file sent to the contact is addressed to it.
std::string presenceResourceOf(const OVEntity& contact);
void setPresenceResourceOf(const OVEntity& contact, std::string resource);
// Every contact's instance is forgotten (a new session).
void forgetPresenceResources();

// The other side's instance an outgoing file offer is addressed to; empty for any.
std::string remoteInstanceOf(const FileTransferRequest& request);
void setRemoteInstanceOf(const FileTransferRequest& request, std::string instance);

// A chat address reported with its instance, split in two: {"bob@chat.example", "desk"}; an
// address without one comes back whole with an empty instance.
struct AddressWithInstance {
    std::string address;
    std::string instance;
};
AddressWithInstance splitChatInstance(std::string_view reported);
