#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

// A connection to one of the engine's SQLite databases, or why there is none.
struct SqliteOpening {
    // `damaged`: the file is no SQLite database, or a damaged one (never a busy or unwritable
    // one, which must not be taken for damage).
    enum class Failure { none, open, schema, damaged };
    // How long a connection waits for another one holding the database (a program still
    // ending while the next one starts, a backup tool) before it fails with "database is
    // locked". Every connection to the engine's database waits as long: one that gave up
    // sooner than the others would leave its part (the message archive, the call history) in
    // memory for the whole session while the rest is kept.
    static constexpr int kPatienceMilliseconds = 5000;
    sqlite3* db = nullptr; // the caller's to close
    Failure failure = Failure::none;
    std::string error;

    // Opens the database (created when missing; ":memory:" for one in memory) for the calling
    // thread alone (the connection takes no lock of its own), lets other
    // connections hold it for up to `busyMilliseconds`, and runs `schema`: writing it proves the
    // file is a database we can write, not only open. On failure nothing stays open.
    // With `checkFirst`, SQLite's integrity check reads the whole file before anything is
    // written to it (for small files): damage found fails the opening as `damaged`, the file as
    // it was. The whole check, not the quick one: an index that disagrees with its table passes
    // the quick check, and a value written through it is then not found again.
    // A file this opening made (empty, no journal beside it) is not checked.
    static SqliteOpening open(const std::string& name, const char* schema,
                              int busyMilliseconds = kPatienceMilliseconds,
                              bool checkFirst = false);

    // What SQLite's integrity check finds wrong with the open database, nullopt when nothing;
    // `damaged` tells damage found from a check that could not run (a busy or unreadable
    // file). It reads the whole file: for small ones.
    static std::optional<std::string> integrityProblem(sqlite3* db, bool& damaged);

    // A write of several statements, made whole or not at all. begin() opens it as a
    // transaction ("BEGIN IMMEDIATE" with `immediate`, which takes the write lock at once, else
    // "BEGIN"); beginSavepoint() as the savepoint `name` (which nests in a transaction already
    // open). nullopt when begun, else SQLite's reason.
    static std::optional<std::string> begin(sqlite3* db, bool immediate = false);
    static std::optional<std::string> beginSavepoint(sqlite3* db, std::string_view name);
    // Ends the write begun: when `done` commits it ("COMMIT", the "RELEASE" of the savepoint),
    // else rolls it back. A commit SQLite refuses (a full disk) rolls the whole transaction
    // back, so that no later write joins one left open and is lost with it. nullopt when
    // written, else SQLite's reason: for a write not `done`, that of its statement that failed.
    static std::optional<std::string> end(sqlite3* db, bool done);
    static std::optional<std::string> endSavepoint(sqlite3* db, std::string_view name, bool done);

    // Renames a database with its journal files to "<name>.damaged-<date and time>[-n]" next
    // to it, so that the next opening starts afresh and nothing of the old one is lost.
    // Answers the new name, or nullopt with the reason in `error`.
    static std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file,
                                                          std::string* error = nullptr);
};
