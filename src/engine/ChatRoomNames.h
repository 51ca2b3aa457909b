#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

// The name a server lists the room under in the network's "chatRooms" configuration (servers,
// each with its rooms' "roomID" and "name"), or "" for a room no server lists.
std::string listedRoomName(const platform::Value& chatRooms, std::string_view roomAddress);
