/*
 * Walks each server's room list and compares every room's "roomID" with the address, ignoring
 * case. It skips any server entry that is not an array and any room without a string id, a string
 * name or a non-empty name. The walk does not stop at a match, so a room listed twice takes the
 * last name seen.
 */
#include "engine/ChatRoomNames.h"

#include "platform/foundation/Format.h"

std::string listedRoomName(const platform::Value& chatRooms, std::string_view roomAddress) {
    std::string name;
    if (const auto* servers = chatRooms.dictionary()) {
        for (const auto& [server, rooms] : *servers) {
            const auto* list = rooms.array();
            if (!list) {
                continue;
            }
            for (const auto& room : *list) {
                const std::string* id = room["roomID"].string();
                const std::string* shown = room["name"].string();
                if (id && shown && !shown->empty() &&
                    platform::equalsIgnoringCase(*id, roomAddress)) {
                    name = *shown;
                }
            }
        }
    }
    return name;
}
