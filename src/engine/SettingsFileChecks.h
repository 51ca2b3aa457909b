#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What the engine makes sure of in the settings file (settings.sqlite) beyond what its store
// reads and writes.
namespace settings_file {

// Rows deeper than this are none the program writes: they are left out when loading.
inline constexpr std::size_t maximumPathDepth = 32;

// Whether the program could have written the path: no empty segment, at most
// maximumPathDepth of them. Rows of other paths are left out when loading, so that a hostile
// file cannot build a tree deep enough to overflow the stack.
bool isStorablePath(std::string_view path);

// Where a damaged settings file was moved at the latest opening by the engine, and why.
struct MovedAside {
    std::filesystem::path file;
    std::string reason;
};
// Told to the user once: taking it forgets it.
std::optional<MovedAside> takeDamagedFileMovedAside();
void noteDamagedFileMovedAside(MovedAside moved);

} // namespace settings_file
