#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The audio file a recorded call leaves: 16-bit mono PCM WAV at 8 kHz, one file per
// recording, named after the other party and the time it was made.
class CallRecording {
public:
    static constexpr int sampleRate = 8000;

    // Writes a recording of `seconds` (at least a quarter of a second, at most ten minutes)
    // into the folder, made when missing (0700). The file is new, readable by the user alone
    // (0600), and numbered (" 2") when its name is taken. Its path, or nullopt when it could
    // not be written whole (a partial file is removed).
    static std::optional<std::filesystem::path> write(const std::filesystem::path& folder,
                                                      const std::string& party, double seconds);

    // A name usable as a file name on every file system: ASCII letters, digits, spaces, dots
    // and dashes kept, other ASCII becomes "_"; then what received file names go through
    // (visible_text::safeNamePart: no slash look-alike, one blank for a run of them, nothing
    // hidden); at most 60 bytes, cut at a whole character; never empty, never "." or "..".
    static std::string safeName(const std::string& text);
};
