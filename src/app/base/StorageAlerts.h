#pragma once

#include <filesystem>
#include <optional>
#include <string>

class CallHistoryService;

// Failures to keep the user's data that must reach the user, not only the log.
namespace StorageAlerts {

// From now on a failure to save the settings (disk full, folder not writable) shows a warning
// on the next pass of the run loop: once, until a save succeeds again.
void reportSettingsSaveFailures();

// From now on a call the history could not keep (a full disk) shows a warning on the next pass
// of the run loop: once, until a call is kept again (the history tells it so).
void reportCallHistoryFailures(CallHistoryService& history);

// Tells the user that the settings file was damaged and moved to `aside` for `reason`, and
// that the settings start from their defaults: a warning on the next pass of the run loop.
void tellSettingsMovedAside(const std::filesystem::path& aside, const std::string& reason);

// Asks what to do about the engine's store `storeFile` that cannot be opened, showing
// `reason`. When the file exists the user may move it aside and start afresh: then it is
// moved and the answer is true. False means quit (also when the move fails, after saying why).
bool offerToStartAfresh(const std::string& reason, const std::filesystem::path& storeFile);

// Tells the user that the data folder (or the store in it) cannot be written, where and why,
// and asks whether to try again once they have seen to it: true to try again, false to quit.
// Nothing is moved: a permission is no damage.
bool offerToTryAgain(const std::filesystem::path& where, const std::string& reason);

// Renames a store with its journal files to "<name>.damaged-<date and time>[-n]" next to it, so
// that the next open starts afresh and nothing of the old one is lost. Answers the new name,
// or nullopt with the reason in `error`.
std::optional<std::filesystem::path> moveStoreAside(const std::filesystem::path& storeFile,
                                                    std::string* error = nullptr);

} // namespace StorageAlerts
