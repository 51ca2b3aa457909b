#pragma once

#include "engine/OVObject.h"

#include <memory>
#include <string>
#include <vector>

class ConversationService;

// What a directory knows of one person, as its attribute mapping fills it.
struct DirectoryEntryFields {
    std::string UUID; // the directory's own identifier of the entry
    std::string group;
    std::string displayName;
    std::string firstName;
    std::string lastName;
    std::string title;
    std::string department;
    std::string location;
    std::string work;
    std::string phone;
    std::string mobile;
    std::string sipUri;
    std::string email;
    std::string jabber;

    friend bool operator==(const DirectoryEntryFields&, const DirectoryEntryFields&) = default;
};

// One result of a directory search: a person with the addresses the directory gives for them.
class OVDirectoryItem : public OVObject {
public:
    OVDirectoryItem(std::string displayName, std::vector<std::string> callableAddresses,
                    std::weak_ptr<ConversationService> calls)
        : addresses_(std::move(callableAddresses)), calls_(std::move(calls)) {
        fields_.displayName = std::move(displayName);
        fields_.UUID = fields_.displayName;
    }
    // An entry the directory service made: its callable addresses are the work number, the
    // softphone address, the mobile and the other number that it has, in that order.
    OVDirectoryItem(DirectoryEntryFields fields, std::weak_ptr<ConversationService> calls);

    const std::string& displayName() const { return fields_.displayName; }
    const std::string& title() const { return fields_.title; }
    const std::string& work() const { return fields_.work; }
    const std::string& sipUri() const { return fields_.sipUri; }
    const std::string& mobile() const { return fields_.mobile; }
    const std::string& phone() const { return fields_.phone; }
    const std::string& email() const { return fields_.email; }
    const std::string& UUID() const { return fields_.UUID; }
    const DirectoryEntryFields& fields() const { return fields_; }
    bool canCall() const { return !addresses_.empty(); }
    const std::vector<std::string>& callableAddresses() const { return addresses_; }
    // Entries are the same entry across searches when the directory names them alike.
    bool isEqualToInterface(const OVDirectoryItem& other) const { return UUID() == other.UUID(); }

    // Calls the first callable address, the party named as the directory names the person;
    // nothing without an address or when no call may be placed.
    void call();
    void videoCall();
    void conferenceCall();

    std::string description() const override { return fields_.displayName; }

private:
    DirectoryEntryFields fields_;
    std::vector<std::string> addresses_;
    std::weak_ptr<ConversationService> calls_;
};
