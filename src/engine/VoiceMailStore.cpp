/*
 * Keeps a count of new voicemail messages for each user and box in one SQLite table, which is
 * created when missing. open() closes any earlier database and tries the file, or memory when no
 * file is given. If the file fails, it falls back to an in-memory database and returns the reason.
 * newMessages() reads a row and setNewMessages() inserts or replaces it. Each of these prepares,
 * binds and finalizes its own statement, so db_ is the only state shared between calls.
 */
#include "engine/VoiceMailStore.h"

#include "engine/SqliteOpening.h"
#include "platform/foundation/Log.h"

#include <algorithm>

#include <sqlite3.h>

namespace {

// The primary key on (user, box) keeps one row per box, and the ON CONFLICT target of the write
// depends on it.
constexpr const char* kVoiceMailSchema =
    "CREATE TABLE IF NOT EXISTS voicemail_boxes (user TEXT NOT NULL, box TEXT NOT NULL, "
    "new_messages INTEGER NOT NULL, PRIMARY KEY (user, box));";

} // namespace

VoiceMailStore::~VoiceMailStore() {
    close();
}

std::optional<std::string> VoiceMailStore::open(const std::optional<std::filesystem::path>& file) {
    // Closing first means that opening again never leaks the earlier handle.
    close();
    SqliteOpening opening =
        SqliteOpening::open(file ? file->string() : ":memory:", kVoiceMailSchema);
    if (opening.db) {
        db_ = opening.db;
        return std::nullopt;
    }
    const std::string why =
        opening.error.empty() ? std::string("the database cannot be opened") : opening.error;
    // If this in-memory open fails too, db_ stays null: reads then give nullopt and writes give
    // false.
    db_ = SqliteOpening::open(":memory:", kVoiceMailSchema).db;
    return why;
}

void VoiceMailStore::close() {
    if (db_)
        sqlite3_close(db_);
    db_ = nullptr;
}

std::optional<int> VoiceMailStore::newMessages(const std::string& user,
                                               const std::string& box) const {
    sqlite3_stmt* query = nullptr;
    if (!db_ || sqlite3_prepare_v2(db_,
                                   "SELECT new_messages FROM voicemail_boxes "
                                   "WHERE user = ?1 AND box = ?2",
                                   -1, &query, nullptr) != SQLITE_OK) {
        sqlite3_finalize(query);
        return std::nullopt;
    }
    sqlite3_bind_text(query, 1, user.c_str(), static_cast<int>(user.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(query, 2, box.c_str(), static_cast<int>(box.size()), SQLITE_TRANSIENT);
    std::optional<int> count;
    if (sqlite3_step(query) == SQLITE_ROW)
        count = std::max(0, sqlite3_column_int(query, 0));
    sqlite3_finalize(query);
    // Returns nullopt both when no row exists and when the statement cannot be prepared.
    return count;
}

bool VoiceMailStore::setNewMessages(const std::string& user, const std::string& box, int count) {
    sqlite3_stmt* write = nullptr;
    bool done = db_ && sqlite3_prepare_v2(db_,
                                          "INSERT INTO voicemail_boxes (user, box, new_messages) "
                                          "VALUES (?1, ?2, ?3) ON CONFLICT (user, box) "
                                          "DO UPDATE SET new_messages = excluded.new_messages",
                                          -1, &write, nullptr) == SQLITE_OK;
    if (done) {
        sqlite3_bind_text(write, 1, user.c_str(), static_cast<int>(user.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(write, 2, box.c_str(), static_cast<int>(box.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(write, 3, std::max(0, count));
        done = sqlite3_step(write) == SQLITE_DONE;
    }
    // sqlite3_errmsg needs db_, so a store with no database fails without a log line.
    if (!done && db_)
        platform::Log(std::string("Engine: the voicemail box cannot be kept: ") +
                      sqlite3_errmsg(db_));
    sqlite3_finalize(write);
    return done;
}
