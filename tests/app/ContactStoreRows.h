#pragma once

#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

namespace app_test {

// The rows of the contact store at `file`: the owner's contacts, and every contact row (what an
// import left staged counts there too); -1 for a count that could not be read.
inline std::pair<long long, long long> storedContactRows(const std::filesystem::path& file,
                                                         const std::string& owner) {
    std::pair<long long, long long> counts{-1, -1};
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        for (auto [sql, count] :
             {std::pair{"SELECT COUNT(*) FROM contacts WHERE owner = ?", &counts.first},
              std::pair{"SELECT COUNT(*) FROM contacts", &counts.second}}) {
            sqlite3_stmt* select = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &select, nullptr) == SQLITE_OK) {
                if (sqlite3_bind_parameter_count(select) > 0)
                    sqlite3_bind_text(select, 1, owner.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(select) == SQLITE_ROW)
                    *count = sqlite3_column_int64(select, 0);
            }
            sqlite3_finalize(select);
        }
    }
    sqlite3_close(db);
    return counts;
}

// The addresses of the ended calls the store at `file` keeps in its call history, as "address
// duration" with the duration in whole seconds, oldest first; empty when it cannot be read.
inline std::vector<std::string> storedCallRows(const std::filesystem::path& file) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT address, duration FROM call_history ORDER BY rowid", -1,
                               &select, nullptr) == SQLITE_OK)
            while (sqlite3_step(select) == SQLITE_ROW) {
                const auto* address = sqlite3_column_text(select, 0);
                rows.push_back(std::string(address ? reinterpret_cast<const char*>(address) : "") +
                               " " + std::to_string(sqlite3_column_int64(select, 1)));
            }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return rows;
}

} // namespace app_test
