#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct sqlite3;

// The new messages of each user's voicemail box, as the demo's voicemail server keeps them:
// one table of the engine's database, a row by user and box, so that messages stay new over a
// restart until the box is heard. Without a file (or one that cannot be opened) they are kept
// in memory, for the run.
class VoiceMailStore {
public:
    VoiceMailStore() = default;
    ~VoiceMailStore();
    VoiceMailStore(const VoiceMailStore&) = delete;
    VoiceMailStore& operator=(const VoiceMailStore&) = delete;

    // nullopt when the file is used, else why not (the store then keeps its rows in memory).
    std::optional<std::string> open(const std::optional<std::filesystem::path>& file);
    void close();

    // The box's new messages on file, nullopt when none was ever kept for the user's box.
    std::optional<int> newMessages(const std::string& user, const std::string& box) const;
    // False when the count could not be written (told in the log).
    bool setNewMessages(const std::string& user, const std::string& box, int count);

private:
    sqlite3* db_ = nullptr;
};
