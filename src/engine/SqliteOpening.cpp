#include "engine/SqliteOpening.h"

#include "platform/foundation/FileManager.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Runs every statement of `sql` through `step`; SQLITE_OK or the first failure, its message in
// `message`.
template <typename Step> int eachStatement(sqlite3* db, const char* sql, std::string& message,
                                           Step&& step) {
    const char* rest = sql;
    while (rest && *rest) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db, rest, -1, &statement, &tail);
        if (rc != SQLITE_OK) {
            message = sqlite3_errmsg(db);
            return rc;
        }
        rest = tail;
        if (!statement)
            continue; // white space or a comment
        rc = step(statement);
        if (rc != SQLITE_OK)
            message = sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

int runStatement(sqlite3_stmt* statement) {
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool isPragma(sqlite3_stmt* statement) {
    const char* sql = sqlite3_sql(statement);
    while (sql && (*sql == ' ' || *sql == '\n' || *sql == '\t' || *sql == '\r'))
        ++sql;
    return sql && sqlite3_strnicmp(sql, "PRAGMA", 6) == 0;
}

// The schema's statements in order: the pragmas it begins with alone, since they do nothing
// inside a transaction, and all the others in one transaction.
int runSchema(sqlite3* db, const char* schema, std::string& message) {
    bool began = false;
    const auto run = [&](const char* sql) {
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        if (rc != SQLITE_OK)
            message = error ? error : "";
        sqlite3_free(error);
        return rc;
    };
    int rc = eachStatement(db, schema, message, [&](sqlite3_stmt* statement) {
        if (!began && !isPragma(statement)) {
            if (const int begun = run("BEGIN IMMEDIATE"); begun != SQLITE_OK)
                return begun;
            began = true;
        }
        return runStatement(statement);
    });
    if (began && rc == SQLITE_OK)
        rc = run("COMMIT");
    if (began && rc != SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

// Whether a failure says the file is not a sound database, rather than busy or unwritable.
bool meansDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Runs `commit` ("COMMIT", "RELEASE x" of the outermost savepoint); a commit refused rolls the
// whole transaction back.
std::optional<std::string> commit(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return std::nullopt;
    std::string reason = sqlite3_errmsg(db);
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return reason;
}

std::optional<std::string> runStatements(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return std::nullopt;
    return std::string(sqlite3_errmsg(db));
}

} // namespace

std::optional<std::string> SqliteOpening::begin(sqlite3* db, bool immediate) {
    return runStatements(db, immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

std::optional<std::string> SqliteOpening::beginSavepoint(sqlite3* db, std::string_view name) {
    return runStatements(db, "SAVEPOINT " + std::string(name));
}

std::optional<std::string> SqliteOpening::end(sqlite3* db, bool done) {
    if (done)
        return commit(db, "COMMIT");
    std::string reason = sqlite3_errmsg(db);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return reason;
}

std::optional<std::string> SqliteOpening::endSavepoint(sqlite3* db, std::string_view name,
                                                       bool done) {
    if (done)
        return commit(db, "RELEASE " + std::string(name));
    std::string reason = sqlite3_errmsg(db);
    sqlite3_exec(db, ("ROLLBACK TO " + std::string(name)).c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, ("RELEASE " + std::string(name)).c_str(), nullptr, nullptr, nullptr);
    return reason;
}

SqliteOpening SqliteOpening::open(const std::string& name, const char* schema,
                                  int busyMilliseconds, bool checkFirst) {
    SqliteOpening result;
    // The file is made before the library opens it, so that it is the user's alone from the
    // start whatever the umask (the library gives its journals the database's mode), and an
    // older one readable by others is closed to them. A file that is there already is never
    // opened here: closing a descriptor of it would drop every lock this process holds on it
    // (POSIX locks belong to the process), and another program's connection closing next
    // would then take the write-ahead log from under the connections still open.
    bool madeHere = false;
    if (name != ":memory:" && !name.empty()) {
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            // Empty, unless a journal left without its database is played into it.
            madeHere = ::access((name + "-wal").c_str(), F_OK) != 0 &&
                       ::access((name + "-journal").c_str(), F_OK) != 0;
        }
        platform::restrictToOwner(name);
    }
    // A connection's page cache takes its pages one at a time, as they are read. By default the
    // library sets 20 pages aside in one block at a connection's first read and writes a
    // header into each, so that every connection maps about 80 KB at once, of which the
    // small stores use a few pages. Set before the library's first use, once a process.
    static const bool pageCacheSet = [] {
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        return true;
    }();
    (void)pageCacheSet;
    // Each of the engine's connections is used by the thread that opened it alone (the main
    // run loop's): it goes without the connection's lock, which every step and column read
    // would otherwise take and give back.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        result.failure = meansDamage(rc) ? Failure::damaged : Failure::open;
        result.error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return result;
    }
    sqlite3_busy_timeout(db, busyMilliseconds);
    // A file made empty just now (no journal beside it) holds nothing to check.
    if (checkFirst && !madeHere) {
        bool damaged = false;
        if (auto problem = integrityProblem(db, damaged)) {
            result.failure = damaged ? Failure::damaged : Failure::open;
            result.error = damaged ? "the file is damaged: " + *problem : *problem;
            sqlite3_close(db);
            return result;
        }
    }
    std::string message;
    // A file is kept with a write-ahead log, and a commit syncs the log only at checkpoints:
    // a commit is one append instead of a journal written, synced and deleted. A killed process
    // loses nothing it committed; a power cut or a crash of the system can lose the last
    // commits since the latest checkpoint (the database stays whole). The journal mode stays
    // in the file; the sync level is each connection's, so every opening sets it. A database
    // another connection holds in the old mode keeps it (the pragma answers the mode it has).
    // A file made here holds nothing yet: it is made, switched to the log and given its
    // schema without waiting for the disk (six syncs a store otherwise: the rollback journal
    // of the switch, the log's header, their folder), and synced at its first checkpoint. A
    // power cut before that leaves at worst an empty store, made again at the next opening.
    const bool onDisk = name != ":memory:" && !name.empty();
    if (onDisk)
        sqlite3_exec(db,
                     madeHere ? "PRAGMA synchronous=OFF; PRAGMA journal_mode=WAL;"
                              : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;",
                     nullptr, nullptr, nullptr);
    // The schema is written in one transaction, not one a statement; pragmas, which do nothing
    // inside a transaction, run before it.
    rc = runSchema(db, schema, message);
    if (onDisk && madeHere)
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        result.failure = meansDamage(rc) ? Failure::damaged : Failure::schema;
        result.error = !message.empty() ? message : sqlite3_errstr(rc);
        sqlite3_close(db);
        return result;
    }
    result.db = db;
    return result;
}

std::optional<std::string> SqliteOpening::integrityProblem(sqlite3* db, bool& damaged) {
    damaged = false;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &statement, nullptr);
    std::optional<std::string> problem;
    if (rc == SQLITE_OK)
        rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (!text || std::string_view(text) != "ok") {
            damaged = true;
            problem = text ? text : "unknown damage";
        }
    } else if (rc != SQLITE_DONE) {
        damaged = meansDamage(rc);
        problem = sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    return problem;
}

std::optional<std::filesystem::path> SqliteOpening::moveAside(const std::filesystem::path& file,
                                                              std::string* error) {
    namespace fs = std::filesystem;
    const fs::path aside = platform::asideName(file, "damaged");
    auto& files = platform::FileManager::defaultManager();
    if (!files.moveItemAtPath(file, aside, error))
        return std::nullopt;
    // A journal left under the old name would be played into the new database.
    std::error_code code;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        fs::path side = file;
        side += suffix;
        if (!fs::exists(fs::symlink_status(side, code)))
            continue;
        fs::path sideAside = aside;
        sideAside += suffix;
        if (!files.moveItemAtPath(side, sideAside))
            fs::remove(side, code);
    }
    return aside;
}
