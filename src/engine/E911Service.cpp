/*
 * Keeps each signed-in user's emergency addresses in one SQLite table whose rows are keyed by
 * owner, and derives from them and from the backend the session's emergency feature switches.
 * beginSession opens a connection, to the given file or in memory, that Impl holds and closes when
 * endSession or the next session drops it. Every query and change binds owner_, so a session reads
 * and writes only its own user's rows. Statement wraps each prepared statement for a single use.
 * makeProvisioned moves the provisioned status inside one transaction.
 */
#include "engine/E911Service.h"

#include "engine/OVE911ModelBase.h"
#include "engine/SqliteOpening.h"
#include "platform/foundation/Log.h"

#include <sqlite3.h>
#include <string_view>

namespace {

// Both statements use IF NOT EXISTS, so running the schema again on a file that has the table
// changes nothing; the owner index serves every query, since each one filters by owner.
constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS e911_addresses ("
                                "id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL, "
                                "address1 TEXT NOT NULL, address2 TEXT NOT NULL, "
                                "community TEXT NOT NULL, state TEXT NOT NULL, "
                                "postal_code TEXT NOT NULL, status TEXT NOT NULL);"
                                "CREATE INDEX IF NOT EXISTS e911_addresses_owner "
                                "ON e911_addresses(owner);";

// A statement prepared for one use; finalized on every road out.
class Statement {
public:
    // sqlite3_prepare_v2 leaves stmt_ null when it fails, so step and run then answer false and
    // the caller sees the failure; the reason is logged here.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            platform::Log(std::string("Engine: emergency addresses: ") + sqlite3_errmsg(db));
    }
    // sqlite3_finalize on a null statement does nothing, so a failed prepare needs no special
    // case.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt_ != nullptr; }
    void bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string such as
        // std::string(geocodedStatus) may be bound.
        sqlite3_bind_text(stmt_, index, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(int index, long long value) { sqlite3_bind_int64(stmt_, index, value); }
    bool step() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }
    // For writes: true only when the statement ran to its end (SQLITE_DONE).
    bool run() { return stmt_ && sqlite3_step(stmt_) == SQLITE_DONE; }
    std::string text(int column) const {
        const auto* value = sqlite3_column_text(stmt_, column);
        // A NULL column reads as an empty string.
        return value ? reinterpret_cast<const char*>(value) : "";
    }
    long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Logs why the store refused a change, in SQLite's words (a full disk).
void logRefusal(sqlite3* db, std::string_view what, const std::string& reason = {}) {
    platform::Log("Engine: emergency addresses: " + std::string(what) + " cannot be saved: " +
                  (reason.empty() ? std::string(sqlite3_errmsg(db)) : reason));
}

} // namespace

struct E911Service::Impl {
    explicit Impl(sqlite3* database) : db(database) {}
    // Impl owns the connection: resetting impl_ closes the database.
    ~Impl() { sqlite3_close(db); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    sqlite3* db;
};

E911Service::E911Service(std::shared_ptr<EngineContext> context) : context_(std::move(context)) {}

E911Service::~E911Service() = default;

std::optional<std::string>
E911Service::beginSession(const std::string& owner,
                          const std::optional<std::filesystem::path>& file) {
    // The previous session's connection is closed and its owner replaced first, so no rows of the
    // earlier user are read or written by this one.
    endSession();
    owner_ = owner;
    SqliteOpening opening = SqliteOpening::open(file ? file->string() : ":memory:", kSchema);
    if (!opening.db) {
        // When the file cannot be opened, the session falls back to memory and its addresses are
        // lost when it ends; should that fail too, impl_ stays null and every method answers
        // empty, false or nullopt.
        opening = SqliteOpening::open(":memory:", kSchema);
        if (opening.db)
            impl_ = std::make_unique<Impl>(opening.db);
        return opening.error.empty() ? std::string("the database cannot be opened")
                                     : opening.error;
    }
    impl_ = std::make_unique<Impl>(opening.db);
    return std::nullopt;
}

bool E911Service::forgetAddresses(const std::string& owner, const std::filesystem::path& file) {
    // A connection of its own, apart from impl_, so this works with or without a session.
    SqliteOpening opening = SqliteOpening::open(file.string(), kSchema);
    if (!opening.db)
        return false;
    bool done = false;
    {
        // Finalized before the connection closes, which it would otherwise keep open.
        Statement erase(opening.db, "DELETE FROM e911_addresses WHERE owner = ?1");
        erase.bind(1, owner);
        done = erase.run();
    }
    sqlite3_close(opening.db);
    return done;
}

void E911Service::endSession() {
    impl_.reset();
    owner_.clear();
    provisioningModel_.reset();
}

bool E911Service::addressRequired() const {
    const auto network = backend();
    // False without a backend, and before beginSession or after endSession, when owner_ is empty.
    return network && !owner_.empty() && network->emergencyAddressRequired(owner_);
}

bool E911Service::hasProvisionedAddress() const {
    for (const auto& address : addresses())
        if (address->status() == provisionedStatus)
            return true;
    return false;
}

std::map<std::string, bool> E911Service::sessionFeatures() const {
    if (!addressRequired())
        return {};
    const bool onFile = hasProvisionedAddress();
    // For example, a required line with a PROVISIONED row gets use_dash_e911_provisioning false
    // and show_e911_address_confirmation_dialog true; with no such row the two are swapped.
    return {{"e911Enabled", true},
            {"use_dash_e911_provisioning", !onFile},
            {"show_e911_address_confirmation_dialog", onFile},
            {"disclaimer_display_reject_button", true}};
}

std::vector<std::shared_ptr<OVE911Address>> E911Service::addresses() const {
    std::vector<std::shared_ptr<OVE911Address>> list;
    if (!impl_)
        return list;
    Statement rows(impl_->db, "SELECT id, address1, address2, community, state, postal_code, "
                              "status FROM e911_addresses WHERE owner = ?1 ORDER BY id");
    rows.bind(1, owner_);
    while (rows.step())
        list.push_back(std::make_shared<OVE911Address>(
            rows.integer(0),
            E911AddressFields{rows.text(1), rows.text(2), rows.text(3), rows.text(4),
                              rows.text(5)},
            rows.text(6)));
    return list;
}

std::optional<long long> E911Service::keep(const E911AddressFields& fields,
                                           const std::string& status,
                                           std::optional<long long> replacing) {
    if (!impl_)
        return std::nullopt;
    if (replacing) {
        // The owner in the WHERE clause keeps an id belonging to another user from being changed.
        Statement update(impl_->db,
                         "UPDATE e911_addresses SET address1 = ?1, address2 = ?2, community = ?3, "
                         "state = ?4, postal_code = ?5, status = ?6 WHERE id = ?7 AND owner = ?8");
        update.bind(1, fields.address1);
        update.bind(2, fields.address2);
        update.bind(3, fields.community);
        update.bind(4, fields.state);
        update.bind(5, fields.postalCode);
        update.bind(6, status);
        update.bind(7, *replacing);
        update.bind(8, owner_);
        if (!update.run()) {
            logRefusal(impl_->db, "a changed address");
            return std::nullopt;
        }
        // A statement that ran but touched no row means the id is not this owner's; that answers
        // nullopt without a log.
        if (sqlite3_changes(impl_->db) == 1)
            return replacing;
        return std::nullopt;
    }
    Statement insert(impl_->db, "INSERT INTO e911_addresses (owner, address1, address2, "
                                "community, state, postal_code, status) VALUES (?1, ?2, ?3, ?4, "
                                "?5, ?6, ?7)");
    insert.bind(1, owner_);
    insert.bind(2, fields.address1);
    insert.bind(3, fields.address2);
    insert.bind(4, fields.community);
    insert.bind(5, fields.state);
    insert.bind(6, fields.postalCode);
    insert.bind(7, status);
    if (!insert.run()) {
        logRefusal(impl_->db, "a new address");
        return std::nullopt;
    }
    // The row id is the id column, since that column is INTEGER PRIMARY KEY.
    return sqlite3_last_insert_rowid(impl_->db);
}

bool E911Service::remove(long long identifier) {
    if (!impl_)
        return false;
    Statement erase(impl_->db, "DELETE FROM e911_addresses WHERE id = ?1 AND owner = ?2");
    erase.bind(1, identifier);
    erase.bind(2, owner_);
    if (!erase.run()) {
        logRefusal(impl_->db, "the removal of an address");
        return false;
    }
    // True only when exactly one of this owner's rows went; an unknown id gives false without a
    // log.
    return sqlite3_changes(impl_->db) == 1;
}

// Answers true even when no row matched; makeProvisioned checks the row count itself.
bool E911Service::setStatus(long long identifier, const std::string& status) {
    Statement update(impl_->db,
                     "UPDATE e911_addresses SET status = ?1 WHERE id = ?2 AND owner = ?3");
    update.bind(1, status);
    update.bind(2, identifier);
    update.bind(3, owner_);
    if (!update.run()) {
        logRefusal(impl_->db, "the status of an address");
        return false;
    }
    return true;
}

bool E911Service::makeProvisioned(long long identifier) {
    if (!impl_)
        return false;
    // The line has one emergency address: the change of both rows is written whole or not.
    if (auto failure = SqliteOpening::begin(impl_->db)) {
        logRefusal(impl_->db, "the line's emergency address", *failure);
        return false;
    }
    // The withdrawal comes first, so a row that was already provisioned gets the status back.
    // sqlite3_changes counts the rows of setStatus's update, the last statement, so an unknown id
    // leaves done false and end is told not to keep the change.
    const bool done = withdrawProvisioned() && setStatus(identifier, provisionedStatus) &&
                      sqlite3_changes(impl_->db) == 1;
    // A statement refused was logged as it failed; only a refused commit is logged here.
    if (auto failure = SqliteOpening::end(impl_->db, done)) {
        if (done)
            logRefusal(impl_->db, "the line's emergency address", *failure);
        return false;
    }
    return true;
}

bool E911Service::withdrawProvisioned() {
    if (!impl_)
        return false;
    // Every provisioned row of the owner goes back to GEOCODED; no such row is still success.
    Statement update(impl_->db, "UPDATE e911_addresses SET status = ?1 WHERE owner = ?2 AND "
                                "status = ?3");
    update.bind(1, std::string(geocodedStatus));
    update.bind(2, owner_);
    update.bind(3, std::string(provisionedStatus));
    if (!update.run()) {
        logRefusal(impl_->db, "the withdrawal of the line's address");
        return false;
    }
    return true;
}
