/*
 * Keeps a small key/value table in an SQLite file inside a private folder. open creates the
 * folder, opens or creates the database with its engine_facts table and a schema_version row, and
 * holds the handle in Impl. setValue and value then write and read one row each through a prepared
 * statement. While no database is open they return false or nullopt. close is also called by open
 * and by the destructor, and it releases the handle only once.
 */
#include "engine/EngineStore.h"

#include "engine/SqliteOpening.h"
#include "platform/foundation/FileManager.h"

#include <sqlite3.h>
#include <system_error>

struct EngineStore::Impl {
    sqlite3* db = nullptr;
};

EngineStore::EngineStore() : impl_(std::make_unique<Impl>()) {}

EngineStore::~EngineStore() {
    close();
}

// Returns nullopt on success, or a message naming what failed. A store that is already open is
// closed first, so a failed open leaves the store closed.
std::optional<std::string> EngineStore::open(const std::filesystem::path& folder) {
    close();
    // The engine's folder holds the user's messages, contacts and calls: no one else's to
    // read, whatever the umask.
    std::string why;
    if (!platform::createPrivateFolder(folder, &why)) {
        return "cannot create the folder " + folder.string() + ": " + why;
    }
    file_ = folder / fileName;
    SqliteOpening opening = SqliteOpening::open(
        file_.string(),
        "CREATE TABLE IF NOT EXISTS engine_facts (key TEXT PRIMARY KEY, value TEXT);"
        "INSERT OR REPLACE INTO engine_facts VALUES ('schema_version', '1');");
    // The prefix tells a file that could not be opened apart from one whose setup statements
    // failed, as SqliteOpening reports it.
    if (!opening.db)
        return (opening.failure == SqliteOpening::Failure::open ? "cannot open "
                                                                : "cannot write ") +
               file_.string() + ": " + opening.error;
    impl_->db = opening.db;
    return std::nullopt;
}

void EngineStore::close() {
    if (impl_->db) {
        sqlite3_close(impl_->db);
        impl_->db = nullptr;
    }
}

bool EngineStore::isOpen() const {
    return impl_->db != nullptr;
}

bool EngineStore::setValue(const std::string& key, const std::string& value) {
    if (!impl_->db) {
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(impl_->db, "INSERT OR REPLACE INTO engine_facts VALUES (?, ?)", -1,
                           &stmt, nullptr) != SQLITE_OK) {
        return false;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on key staying
    // alive until the step.
    sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, value.c_str(), -1, SQLITE_TRANSIENT);
    // INSERT OR REPLACE on the primary key means setting a key that already exists overwrites its
    // row instead of failing.
    const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return ok;
}

std::optional<std::string> EngineStore::value(const std::string& key) const {
    if (!impl_->db) {
        return std::nullopt;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(impl_->db, "SELECT value FROM engine_facts WHERE key = ?", -1, &stmt,
                           nullptr) != SQLITE_OK) {
        return std::nullopt;
    }
    sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<std::string> result;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(stmt, 0);
        // A stored SQL NULL comes back as an empty string, so only a missing key yields nullopt.
        result = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(stmt);
    return result;
}
