/*
 * Plays the remote side of file transfers and of what a party does after the user replies.
 * offerFiles logs each offer in requests_ and answers later with the fileOffersAccepted_ setting.
 * Offered content comes from what setOfferedFileContent stored, or else from generated text.
 * fileDelivered records what arrived, and fileTransferBreaks hands out a one-shot break.
 * initiativeAfterReply picks an initiative from keywords in the user's sent text, or from a count
 * of replies to each party, fills it in by kind, and logs it in requests_.
 */
#include "engine/SimulatedNetwork.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>

void SimulatedNetwork::offerFiles(const std::string& address, const std::vector<std::string>& names,
                                  std::function<void(bool accepted)> answer) {
    // The logged line reads "offerFiles <address> <name> <name>…", with single spaces between the
    // parts.
    std::string request = "offerFiles " + address;
    for (const auto& name : names) {
        request += " " + name;
    }
    requests_.push_back(std::move(request));
    // The setting is read now, so changing it after the call does not alter this answer.
    const bool accepted = fileOffersAccepted_;
    later("fileTransfer", [answer = std::move(answer), accepted] { answer(accepted); });
}

std::string SimulatedNetwork::offeredFileContent(const std::string& address,
                                                 const std::string& name) const {
    // Content is keyed by the address and name together, so the same name from two parties stays
    // separate.
    if (auto it = offeredFiles_.find({address, name}); it != offeredFiles_.end()) {
        return it->second;
    }
    // Something a person might send: a few lines that say what the file is.
    std::string content;
    for (int line = 1; line <= 40; ++line) {
        content += name + " from " + address + ", line " + std::to_string(line) + "\n";
    }
    return content;
}

void SimulatedNetwork::setOfferedFileContent(const std::string& address, const std::string& name,
                                             std::string content) {
    offeredFiles_[{address, name}] = std::move(content);
}

void SimulatedNetwork::fileDelivered(const std::string& address, const std::string& name,
                                     const std::string& content) {
    requests_.push_back("fileDelivered " + address + " " + name);
    deliveredFiles_.push_back(DeliveredFile{address, name, content});
}

bool SimulatedNetwork::fileTransferBreaks() {
    // Reading clears the flag, so setting it breaks only the next transfer that asks.
    const bool breaks = breakNextFileTransfer_;
    breakNextFileTransfer_ = false;
    return breaks;
}

std::optional<EngineBackend::PartyInitiative>
SimulatedNetwork::initiativeAfterReply(const std::string& address, const std::string& sent) {
    using Kind = PartyInitiative::Kind;
    std::string lowered = sent;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A screen is offered only where the viewer has an address to join at.
    const std::string joinUrl = configuration("screenShareViewerJoinUrl").stringValue();
    std::optional<Kind> kind;
    // Keywords are tested in this order and the first one found wins, so "send the file to the
    // room" gives a file offer. They are matched as substrings of the lower-cased text, so
    // "profile" counts as "file". A screen share also needs a join URL.
    if (lowered.find("file") != std::string::npos) {
        kind = Kind::fileOffer;
    } else if (lowered.find("room") != std::string::npos) {
        kind = Kind::roomInvitation;
    } else if (lowered.find("friend") != std::string::npos) {
        kind = Kind::presenceRequest;
    } else if (lowered.find("screen") != std::string::npos && !joinUrl.empty()) {
        kind = Kind::screenShare;
    } else if (++repliesByParty_[address] % 4 == 0) {
        kind = static_cast<Kind>(nextInitiative_++ % 3);
    }
    if (!kind) {
        return std::nullopt;
    }
    PartyInitiative initiative;
    initiative.kind = *kind;
    switch (*kind) {
    case Kind::fileOffer:
        initiative.address = address;
        initiative.subject = "meeting-notes.txt";
        break;
    case Kind::presenceRequest: {
        // Someone new each time, who heard of the user from the party.
        static const char* const names[][2] = {
            {"gina", "Gina Green"}, {"hugo", "Hugo Hill"}, {"ines", "Ines Ivy"}};
        // newcomers_ walks the three entries in order and starts over after the third.
        const auto& who = names[newcomers_++ % 3];
        initiative.address = std::string("sip:") + who[0] + "@sip.lumiq.example";
        initiative.displayName = who[1];
        initiative.message =
            std::string("Hi, it's ") + who[1] + ". " + "We talked about you just now. Add me?";
        break;
    }
    case Kind::screenShare: {
        // The session is named by 17 characters after the viewer's address.
        char session[24];
        // The format gives 's' and 16 hex digits, which is 17 characters plus the terminator and
        // fits in 24. The same address gives the same session name within a run.
        std::snprintf(session, sizeof session, "s%016llx",
                      static_cast<unsigned long long>(std::hash<std::string>{}(address)));
        initiative.address = address;
        initiative.message = "I would like to share my screen with you " + joinUrl + session;
        break;
    }
    case Kind::roomInvitation: {
        initiative.address = address;
        initiative.subject = "lobby@rooms.chat.lumiq.example";
        // The roomID of the first configured room replaces the default subject; if there is no
        // room or no roomID, the default stays.
        if (const auto* rooms = demo_["configuration"]["chatRooms"]["chat.lumiq.example"].array();
            rooms && !rooms->empty()) {
            if (const auto* room = rooms->front()["roomID"].string()) {
                initiative.subject = *room;
            }
        }
        initiative.message = "Come and join us in the room!";
        break;
    }
    }
    // The kind is logged as its integer value.
    requests_.push_back("initiative " + address + " " + std::to_string(static_cast<int>(*kind)));
    return initiative;
}
