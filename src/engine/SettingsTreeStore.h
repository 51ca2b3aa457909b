#pragma once

#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

// Where secret leaves of the settings tree (passwords) are kept instead of the settings file:
// the desktop's secret store, as the application provides it. Keys are "<scope>/<path>".
class SettingsSecretKeeper {
public:
    virtual ~SettingsSecretKeeper() = default;
    virtual std::optional<std::string> secret(const std::string& key) = 0;
    // False with the reason in `error` when the secret could not be kept.
    virtual bool setSecret(const std::string& key, const std::string& value,
                           std::string* error) = 0;
    virtual bool removeSecret(const std::string& key) = 0;
};

// The settings tree on disk: an SQLite file of committed leaf values, grouped by scope (the
// global preferences are one scope, each account's branch another). A commit of a branch is
// one transaction, so a process killed during it leaves the old values or the new, never a
// mix. Secret leaves (a key holding "password") never reach the file: their value goes to the
// secret keeper under a name of its own, which the file holds. A new value gets a new name and
// the old one goes once the branch naming the new one is committed, so that a killed commit
// leaves the old secret with the old branch or the new with the new; names on their way are
// noted in the file, and what a killed commit left in the keeper goes at the next opening. A
// damaged file is moved aside at opening (see SettingsFileChecks.h).
class SettingsTreeStore {
public:
    static constexpr const char* fileName = "settings.sqlite";

    SettingsTreeStore();
    ~SettingsTreeStore();
    SettingsTreeStore(const SettingsTreeStore&) = delete;
    SettingsTreeStore& operator=(const SettingsTreeStore&) = delete;

    // nullopt on success, else why the file cannot be used.
    std::optional<std::string> open(const std::filesystem::path& file);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    const std::filesystem::path& file() const { return file_; }

    void setSecretKeeper(std::shared_ptr<SettingsSecretKeeper> keeper) {
        keeper_ = std::move(keeper);
    }
    const std::shared_ptr<SettingsSecretKeeper>& secretKeeper() const { return keeper_; }
    // Whether the leaf of that path holds a secret.
    static bool isSecretPath(const std::string& path);

    using Leaf = std::pair<std::string, platform::Value>;
    // Every committed leaf of the scope, paths relative to the branch.
    std::vector<Leaf> load(const std::string& scope);
    // The scopes beginning with `prefix`, in the order they were first written.
    std::vector<std::string> scopes(const std::string& prefix);
    // Writes the leaves into the scope in one transaction; nullopt on success, else why
    // nothing was written.
    std::optional<std::string> write(const std::string& scope, const std::vector<Leaf>& leaves);
    // Forgets the scope and its secrets.
    std::optional<std::string> removeScope(const std::string& scope);

    // Tests: called inside the transaction after each row is written.
    void setRowWrittenHook(std::function<void()> hook) { rowWritten_ = std::move(hook); }

private:
    std::optional<std::string> exec(const char* sql);
    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
    std::shared_ptr<SettingsSecretKeeper> keeper_;
    std::function<void()> rowWritten_;
};
