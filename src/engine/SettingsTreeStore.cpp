#include "engine/SettingsTreeStore.h"

#include "engine/SettingsFileChecks.h"
#include "engine/SqliteOpening.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <sqlite3.h>
#include <utility>

namespace {

// A secret row's `secret` column: 1 in files of older versions, whose secret is kept under
// secretKey(scope, path); 2 for a secret kept under the name in the row's value ("" for none).
constexpr int kLegacySecret = 1;
constexpr int kNamedSecret = 2;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS leaves ("
    " scope TEXT NOT NULL, path TEXT NOT NULL, secret INTEGER NOT NULL DEFAULT 0,"
    " value TEXT NOT NULL, PRIMARY KEY (scope, path));"
    "CREATE TABLE IF NOT EXISTS scopes (scope TEXT PRIMARY KEY, position INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS stray_secrets (name TEXT PRIMARY KEY);";

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt != nullptr; }
    void text(int index, const std::string& value) {
        sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    std::string column(int index) const {
        const auto* text = sqlite3_column_text(stmt, index);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)))
                    : std::string();
    }
};

std::string secretKey(const std::string& scope, const std::string& path) {
    return scope + "/" + path;
}

// A name no secret had before: the leaf's key and a random tag.
std::string newSecretName(const std::string& scope, const std::string& path) {
    static std::mt19937_64 generator{std::random_device{}()};
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(generator()));
    return secretKey(scope, path) + "-" + tag;
}

// The keeper's name of the secret a row holds, "" for none.
std::string secretNameOfRow(const std::string& scope, const std::string& path, int kind,
                            const std::string& value) {
    if (kind == kLegacySecret)
        return secretKey(scope, path);
    return kind == kNamedSecret ? value : std::string();
}

// Runs `sql`: nullopt, or why it failed.
std::optional<std::string> execute(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return std::nullopt;
    std::string error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return error;
}

std::optional<settings_file::MovedAside>& lastMovedAside() {
    static std::optional<settings_file::MovedAside> moved;
    return moved;
}

// Notes names in the table of secrets to remove unless a row names them, inside the
// transaction under way; nullopt or why not.
std::optional<std::string> note(sqlite3* db, const std::vector<std::string>& names) {
    Statement insert(db, "INSERT OR IGNORE INTO stray_secrets (name) VALUES (?1)");
    for (const auto& name : names) {
        sqlite3_reset(insert.stmt);
        insert.text(1, name);
        if (!insert || sqlite3_step(insert.stmt) != SQLITE_DONE)
            return std::string(sqlite3_errmsg(db));
    }
    return std::nullopt;
}

// The same in a transaction of their own.
std::optional<std::string> noteSecretNames(sqlite3* db, const std::vector<std::string>& names) {
    if (names.empty())
        return std::nullopt;
    if (auto error = execute(db, "BEGIN IMMEDIATE"))
        return error;
    auto error = note(db, names);
    if (!error)
        error = execute(db, "COMMIT");
    if (error)
        execute(db, "ROLLBACK");
    return error;
}

// Removes from the keeper every noted secret that no row names, and forgets the notes.
void removeStraySecrets(sqlite3* db, SettingsSecretKeeper* keeper) {
    if (!db)
        return;
    std::vector<std::pair<std::string, bool>> noted; // name, still named by a row
    {
        Statement select(db, "SELECT name, EXISTS (SELECT 1 FROM leaves WHERE"
                              " (secret = 2 AND value = name) OR"
                              " (secret = 1 AND scope || '/' || path = name))"
                              " FROM stray_secrets");
        while (select && sqlite3_step(select.stmt) == SQLITE_ROW)
            noted.emplace_back(select.column(0), sqlite3_column_int(select.stmt, 1) != 0);
    }
    Statement forget(db, "DELETE FROM stray_secrets WHERE name = ?1");
    for (const auto& [name, named] : noted) {
        // A secret the keeper cannot remove now (a locked keyring) stays noted for next time.
        if (!named && keeper && !keeper->removeSecret(name) && keeper->secret(name))
            continue;
        if (!named && !keeper)
            continue;
        sqlite3_reset(forget.stmt);
        forget.text(1, name);
        sqlite3_step(forget.stmt);
    }
}

} // namespace

SettingsTreeStore::SettingsTreeStore() = default;

SettingsTreeStore::~SettingsTreeStore() {
    close();
}

std::optional<std::string> SettingsTreeStore::open(const std::filesystem::path& file) {
    close();
    std::error_code ignored;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ignored);
    // The file is small and read whole first: a damaged page is found now, before anything is
    // written to it, not when a setting on it is read or written.
    SqliteOpening opening = SqliteOpening::open(file.string(), kSchema, 2000, true);
    if (opening.failure == SqliteOpening::Failure::damaged) {
        // Kept for whoever can mend it; the settings start from their defaults in a new file.
        std::string why;
        const auto aside = SqliteOpening::moveAside(file, &why);
        if (!aside)
            return opening.error + "; the file cannot be moved aside: " + why;
        platform::Logf("The settings file was damaged (%@): moved to %@, the settings start "
                       "from their defaults",
                       opening.error, aside->string());
        settings_file::noteDamagedFileMovedAside({*aside, opening.error});
        opening = SqliteOpening::open(file.string(), kSchema, 2000, true);
    }
    if (opening.failure != SqliteOpening::Failure::none)
        return opening.error;
    db_ = opening.db;
    file_ = file;
    removeStraySecrets(db_, keeper_.get());
    return std::nullopt;
}

void SettingsTreeStore::close() {
    if (db_)
        sqlite3_close(db_);
    db_ = nullptr;
}

bool settings_file::isStorablePath(std::string_view path) {
    std::size_t depth = 0;
    while (true) {
        const auto slash = path.find('/');
        if (slash == 0 || path.empty() || ++depth > maximumPathDepth)
            return false;
        if (slash == std::string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
    }
}

std::optional<settings_file::MovedAside> settings_file::takeDamagedFileMovedAside() {
    return std::exchange(lastMovedAside(), std::nullopt);
}

void settings_file::noteDamagedFileMovedAside(MovedAside moved) {
    lastMovedAside() = std::move(moved);
}

bool SettingsTreeStore::isSecretPath(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string key = slash == std::string::npos ? path : path.substr(slash + 1);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key.find("password") != std::string::npos;
}

std::optional<std::string> SettingsTreeStore::exec(const char* sql) {
    return execute(db_, sql);
}

std::vector<SettingsTreeStore::Leaf> SettingsTreeStore::load(const std::string& scope) {
    std::vector<Leaf> leaves;
    if (!db_)
        return leaves;
    // Read from the table itself, never through the primary key's index: an index damaged in
    // a way no check at opening finds (an entry naming a row that is not there) would stop the
    // read part way, or hide a row written since. Of two rows with one path (which only such
    // an index lets in), the later one is the value.
    Statement select(db_, "SELECT path, secret, value FROM leaves NOT INDEXED WHERE scope = ?1 "
                          "ORDER BY path, rowid");
    if (!select)
        return leaves;
    select.text(1, scope);
    std::size_t leftOut = 0;
    int rc;
    while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
        std::string path = select.column(0);
        if (!settings_file::isStorablePath(path)) {
            ++leftOut;
            continue;
        }
        if (const int kind = sqlite3_column_int(select.stmt, 1)) {
            const std::string name = secretNameOfRow(scope, path, kind, select.column(2));
            std::optional<std::string> secret =
                keeper_ && !name.empty() ? keeper_->secret(name) : std::nullopt;
            leaves.emplace_back(std::move(path), platform::Value(secret.value_or("")));
            continue;
        }
        if (auto value = platform::Value::fromPropertyList(select.column(2)))
            leaves.emplace_back(std::move(path), std::move(*value));
    }
    if (leftOut)
        platform::Logf("Settings: %@ rows of %@ with an empty or too deep path were left out",
                       std::to_string(leftOut), scope);
    // The file was checked whole at opening; a read that stops part way is still told, never
    // taken for the end of the scope.
    if (rc != SQLITE_DONE)
        platform::Logf("Settings: reading %@ stopped after %@ values: %@", scope,
                       std::to_string(leaves.size()), std::string(sqlite3_errmsg(db_)));
    return leaves;
}

std::vector<std::string> SettingsTreeStore::scopes(const std::string& prefix) {
    std::vector<std::string> found;
    if (!db_)
        return found;
    Statement select(db_, "SELECT scope FROM scopes ORDER BY position");
    if (!select)
        return found;
    while (sqlite3_step(select.stmt) == SQLITE_ROW) {
        std::string scope = select.column(0);
        if (scope.compare(0, prefix.size(), prefix) == 0)
            found.push_back(std::move(scope));
    }
    return found;
}

std::optional<std::string> SettingsTreeStore::write(const std::string& scope,
                                                    const std::vector<Leaf>& leaves) {
    if (!db_)
        return std::string("the settings file is not open");
    // Each secret goes to the keeper under a new name before the branch is written; the names
    // are noted first, so that a process killed before the branch names them removes them at
    // its next start.
    std::map<std::string, std::string> names; // path -> the new secret's name, "" for none
    std::vector<std::string> added;
    for (const auto& [path, value] : leaves) {
        if (!isSecretPath(path))
            continue;
        if (!keeper_)
            return std::string("no secret store for ") + path;
        names[path] = value.stringValue().empty() ? std::string() : newSecretName(scope, path);
        if (!names[path].empty())
            added.push_back(names[path]);
    }
    if (auto error = noteSecretNames(db_, added))
        return error;
    for (const auto& [path, value] : leaves) {
        const auto name = names.find(path);
        if (name == names.end() || name->second.empty())
            continue;
        std::string error;
        if (!keeper_->setSecret(name->second, value.stringValue(), &error)) {
            removeStraySecrets(db_, keeper_.get());
            return error.empty() ? std::string("the secret store refused ") + path : error;
        }
    }
    if (auto error = exec("BEGIN IMMEDIATE")) {
        removeStraySecrets(db_, keeper_.get());
        return error;
    }
    auto fail = [&](std::string error) {
        exec("ROLLBACK");
        removeStraySecrets(db_, keeper_.get());
        return std::optional<std::string>(std::move(error));
    };
    // The secrets the rows name now are the ones to remove once the new ones are named.
    std::vector<std::string> replaced;
    {
        Statement previous(db_, "SELECT secret, value FROM leaves WHERE scope = ?1 AND path = ?2");
        for (const auto& [path, name] : names) {
            sqlite3_reset(previous.stmt);
            previous.text(1, scope);
            previous.text(2, path);
            if (previous && sqlite3_step(previous.stmt) == SQLITE_ROW) {
                std::string old = secretNameOfRow(scope, path,
                                                  sqlite3_column_int(previous.stmt, 0),
                                                  previous.column(1));
                if (!old.empty() && old != name)
                    replaced.push_back(std::move(old));
            }
        }
    }
    {
        Statement position(db_, "INSERT OR IGNORE INTO scopes (scope, position) VALUES "
                                "(?1, (SELECT COALESCE(MAX(position), 0) + 1 FROM scopes))");
        if (!position)
            return fail(sqlite3_errmsg(db_));
        position.text(1, scope);
        if (sqlite3_step(position.stmt) != SQLITE_DONE)
            return fail(sqlite3_errmsg(db_));
    }
    Statement insert(db_, "INSERT OR REPLACE INTO leaves (scope, path, secret, value) "
                          "VALUES (?1, ?2, ?3, ?4)");
    if (!insert)
        return fail(sqlite3_errmsg(db_));
    for (const auto& [path, value] : leaves) {
        const auto name = names.find(path);
        const bool secret = name != names.end();
        sqlite3_reset(insert.stmt);
        insert.text(1, scope);
        insert.text(2, path);
        sqlite3_bind_int(insert.stmt, 3, secret ? kNamedSecret : 0);
        insert.text(4, secret ? name->second : value.toPropertyList());
        if (sqlite3_step(insert.stmt) != SQLITE_DONE)
            return fail(sqlite3_errmsg(db_));
        if (rowWritten_)
            rowWritten_();
    }
    if (auto error = note(db_, replaced))
        return fail(*error);
    if (auto error = exec("COMMIT"))
        return fail(*error);
    // The branch names the new secrets: the old ones go.
    removeStraySecrets(db_, keeper_.get());
    return std::nullopt;
}

std::optional<std::string> SettingsTreeStore::removeScope(const std::string& scope) {
    if (!db_)
        return std::string("the settings file is not open");
    if (auto error = exec("BEGIN IMMEDIATE"))
        return error;
    // The scope's secrets are noted in the same transaction that forgets the rows naming them.
    for (const char* sql :
         {"INSERT OR IGNORE INTO stray_secrets (name) SELECT CASE secret WHEN 1 THEN"
          " scope || '/' || path ELSE value END FROM leaves"
          " WHERE scope = ?1 AND secret != 0 AND (secret = 1 OR value != '')",
          "DELETE FROM leaves WHERE scope = ?1", "DELETE FROM scopes WHERE scope = ?1"}) {
        Statement statement(db_, sql);
        statement.text(1, scope);
        if (!statement || sqlite3_step(statement.stmt) != SQLITE_DONE) {
            std::string error = sqlite3_errmsg(db_);
            exec("ROLLBACK");
            return error;
        }
    }
    if (auto error = exec("COMMIT")) {
        exec("ROLLBACK");
        return error;
    }
    removeStraySecrets(db_, keeper_.get());
    return std::nullopt;
}
