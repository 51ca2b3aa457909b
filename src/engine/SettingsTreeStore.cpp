#include "engine/SettingsTreeStore.h"

#include "engine/SqliteOpening.h"

#include <algorithm>
#include <cctype>
#include <sqlite3.h>

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS leaves ("
    " scope TEXT NOT NULL, path TEXT NOT NULL, secret INTEGER NOT NULL DEFAULT 0,"
    " value TEXT NOT NULL, PRIMARY KEY (scope, path));"
    "CREATE TABLE IF NOT EXISTS scopes (scope TEXT PRIMARY KEY, position INTEGER NOT NULL);";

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
    SqliteOpening opening = SqliteOpening::open(file.string(), kSchema);
    if (opening.failure != SqliteOpening::Failure::none)
        return opening.error;
    db_ = opening.db;
    file_ = file;
    return std::nullopt;
}

void SettingsTreeStore::close() {
    if (db_)
        sqlite3_close(db_);
    db_ = nullptr;
}

bool SettingsTreeStore::isSecretPath(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string key = slash == std::string::npos ? path : path.substr(slash + 1);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key.find("password") != std::string::npos;
}

std::optional<std::string> SettingsTreeStore::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return std::nullopt;
    std::string error = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return error;
}

std::vector<SettingsTreeStore::Leaf> SettingsTreeStore::load(const std::string& scope) {
    std::vector<Leaf> leaves;
    if (!db_)
        return leaves;
    Statement select(db_, "SELECT path, secret, value FROM leaves WHERE scope = ?1 ORDER BY path");
    if (!select)
        return leaves;
    select.text(1, scope);
    while (sqlite3_step(select.stmt) == SQLITE_ROW) {
        std::string path = select.column(0);
        if (sqlite3_column_int(select.stmt, 1)) {
            std::optional<std::string> secret =
                keeper_ ? keeper_->secret(secretKey(scope, path)) : std::nullopt;
            leaves.emplace_back(std::move(path), platform::Value(secret.value_or("")));
            continue;
        }
        if (auto value = platform::Value::fromPropertyList(select.column(2)))
            leaves.emplace_back(std::move(path), std::move(*value));
    }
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
    // Secrets first: should the secret store refuse one, nothing at all is written.
    for (const auto& [path, value] : leaves) {
        if (!isSecretPath(path))
            continue;
        const std::string text = value.stringValue();
        std::string error;
        if (!keeper_)
            return std::string("no secret store for ") + path;
        if (text.empty())
            keeper_->removeSecret(secretKey(scope, path));
        else if (!keeper_->setSecret(secretKey(scope, path), text, &error))
            return error.empty() ? std::string("the secret store refused ") + path : error;
    }
    if (auto error = exec("BEGIN IMMEDIATE"))
        return error;
    auto fail = [&](std::string error) {
        exec("ROLLBACK");
        return std::optional<std::string>(std::move(error));
    };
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
        const bool secret = isSecretPath(path);
        sqlite3_reset(insert.stmt);
        insert.text(1, scope);
        insert.text(2, path);
        sqlite3_bind_int(insert.stmt, 3, secret ? 1 : 0);
        insert.text(4, secret ? std::string() : value.toPropertyList());
        if (sqlite3_step(insert.stmt) != SQLITE_DONE)
            return fail(sqlite3_errmsg(db_));
        if (rowWritten_)
            rowWritten_();
    }
    if (auto error = exec("COMMIT"))
        return fail(*error);
    return std::nullopt;
}

std::optional<std::string> SettingsTreeStore::removeScope(const std::string& scope) {
    if (!db_)
        return std::string("the settings file is not open");
    if (keeper_) {
        for (const auto& [path, value] : load(scope))
            if (isSecretPath(path))
                keeper_->removeSecret(secretKey(scope, path));
    }
    if (auto error = exec("BEGIN IMMEDIATE"))
        return error;
    for (const char* sql : {"DELETE FROM leaves WHERE scope = ?1", "DELETE FROM scopes WHERE scope = ?1"}) {
        Statement remove(db_, sql);
        remove.text(1, scope);
        if (!remove || sqlite3_step(remove.stmt) != SQLITE_DONE) {
            std::string error = sqlite3_errmsg(db_);
            exec("ROLLBACK");
            return error;
        }
    }
    if (auto error = exec("COMMIT")) {
        exec("ROLLBACK");
        return error;
    }
    return std::nullopt;
}
