#pragma once

#include <algorithm>
#include <mutex>
#include <sqlite3.h>
#include <vector>

namespace engine_test {

// A full disk for the SQLite databases this process has open (the engine's stores among
// them), without root: while filled, each connection may not make its file any larger than it
// is (SQLite's max_page_count), so a write that needs another page is refused with "database
// or disk is full" as on a disk with no room left, at the statement or at the commit. The
// connections are known from when they open: make one before the stores are opened (a
// fixture's member). Connections opened while the disk is full are not held back.
class FullDisk {
public:
    FullDisk() {
        std::lock_guard lock(mutex());
        if (!registered()) {
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(&noteConnection));
            registered() = true;
        }
    }
    ~FullDisk() { release(); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // No room from now on. A limit below the file's size leaves it at its size.
    void fill() { limitEach("PRAGMA max_page_count = 1"); }
    // Room again.
    void release() { limitEach("PRAGMA max_page_count = 4294967294"); }

private:
    static std::mutex& mutex() {
        static std::mutex made;
        return made;
    }
    static bool& registered() {
        static bool made = false;
        return made;
    }
    static std::vector<sqlite3*>& connections() {
        static std::vector<sqlite3*> open;
        return open;
    }
    static void limitEach(const char* sql) {
        std::lock_guard lock(mutex());
        for (sqlite3* db : connections())
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }
    // Every new connection is noted, and forgotten when it closes: SQLite drops a function
    // of the connection then, calling its destructor.
    static int noteConnection(sqlite3* db, const char**, const void*) {
        std::lock_guard lock(mutex());
        connections().push_back(db);
        sqlite3_create_function_v2(
            db, "lumiq_full_disk_watch", 0, SQLITE_UTF8, db,
            [](sqlite3_context*, int, sqlite3_value**) {}, nullptr, nullptr, [](void* closed) {
                std::lock_guard lock(mutex());
                std::erase(connections(), static_cast<sqlite3*>(closed));
            });
        return SQLITE_OK;
    }
};

} // namespace engine_test
