/*
 * Keeps each owner's contact list in an SQLite file: contacts in list order with their fields and
 * groups, merges of contacts under a head, the owner's group names and blocked addresses. Most
 * writes run in one transaction each and return an error message, or nullopt on success. Imports
 * take three steps: beginImport adds a contact_imports row and names a staging list after it,
 * stageImport appends contacts under that name, and publishImport records the owner, whether the
 * old list is replaced, and the position the new rows start after. tidy then moves those rows, or
 * deletes discarded staging rows, a bounded slice at a time. settle finishes the moves before
 * contacts, merges, write, publishImport and renameGroup, and open requeues whatever an earlier
 * process left.
 */
#include "engine/ContactStore.h"

#include "engine/SqliteOpening.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <map>
#include <sqlite3.h>
#include <string_view>
#include <variant>

namespace {

constexpr const char* kSchema = R"(
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS contact_lists (
    owner TEXT PRIMARY KEY
);
CREATE TABLE IF NOT EXISTS contacts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    owner TEXT NOT NULL,
    position INTEGER NOT NULL,
    display_name TEXT NOT NULL,
    presence_subscription INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS contacts_by_owner ON contacts (owner, position);
CREATE TABLE IF NOT EXISTS contact_fields (
    contact_id INTEGER NOT NULL REFERENCES contacts (id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    type TEXT NOT NULL,
    role TEXT NOT NULL,
    value TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS contact_fields_by_contact ON contact_fields (contact_id);
CREATE TABLE IF NOT EXISTS contact_groups (
    contact_id INTEGER NOT NULL REFERENCES contacts (id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    name TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS contact_groups_by_contact ON contact_groups (contact_id);
CREATE TABLE IF NOT EXISTS contact_merges (
    member_id INTEGER PRIMARY KEY REFERENCES contacts (id) ON DELETE CASCADE,
    head_id INTEGER NOT NULL REFERENCES contacts (id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS group_names (
    owner TEXT NOT NULL,
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    PRIMARY KEY (owner, name)
);
CREATE TABLE IF NOT EXISTS contact_imports (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    owner TEXT NOT NULL,
    erase INTEGER NOT NULL DEFAULT 0,
    base INTEGER NOT NULL DEFAULT 0,
    published INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS group_names_renamed (
    owner TEXT PRIMARY KEY
);
CREATE TABLE IF NOT EXISTS blocked_addresses (
    owner TEXT NOT NULL,
    protocol INTEGER NOT NULL,
    address TEXT NOT NULL,
    PRIMARY KEY (owner, protocol, address)
);
)";

// A prepared statement that finalises itself.
class Statement {
public:
    // A failed prepare leaves stmt_ null, which ok() reports; callers check ok() before binding or
    // stepping.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            stmt_ = nullptr;
        }
    }
    // sqlite3_finalize accepts a null statement, so a failed prepare needs no special case.
    ~Statement() { sqlite3_finalize(stmt_); }
    // Not copyable: two copies would finalise the same statement.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    void bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be passed; the
        // explicit length keeps any embedded NUL bytes.
        sqlite3_bind_text(stmt_, index, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(int index, long long number) { sqlite3_bind_int64(stmt_, index, number); }
    // True only while a row is ready; both completion and errors give false, so loops over rows
    // end either way.
    bool step() { return sqlite3_step(stmt_) == SQLITE_ROW; }
    // Rewinds the statement and drops its bindings so it can be bound again, as open's staging
    // scan does on each turn.
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    // For statements that return no rows: true only when execution reached SQLITE_DONE. It always
    // rewinds and clears bindings, so the same statement can run again for the next item in a
    // loop.
    bool run() {
        const bool done = sqlite3_step(stmt_) == SQLITE_DONE;
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return done;
    }
    std::string text(int column) const {
        // A NULL column gives an empty string; the byte count from sqlite3_column_bytes keeps any
        // embedded NUL.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return data ? std::string(data,
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                    : std::string();
    }
    long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    // The connection's latest message, so it must be read before another statement runs on db_.
    std::string error() const { return sqlite3_errmsg(db_); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The prefix of the staging lists imports write their slices to before they are published:
// no user's name holds it. A staging list is the prefix and its import's row in
// contact_imports (older stores named it by the prefix and the owner).
constexpr std::string_view kStagingPrefix = "\x01import\x01";

// Example: import row 7 gives the prefix followed by "7".
std::string stagingList(long long import) {
    return std::string(kStagingPrefix) + std::to_string(import);
}

// The import row of a staging list, 0 for a list of an older store.
long long importOfStaging(const std::string& staging) {
    // The name must be at least as long as the prefix, as every staging name is; the rest is read
    // as the row id. Nothing, more than 18 digits, or any non-digit (as in an older store's owner
    // name after the prefix) gives 0. Eighteen digits always fit a long long, so std::stoll cannot
    // overflow. Example: the prefix and "42" give 42.
    const std::string_view digits = std::string_view(staging).substr(kStagingPrefix.size());
    if (digits.empty() || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    return std::stoll(std::string(digits));
}

} // namespace

// State of an open store: the connection and the two queues tidy works through, the published
// queue before the clearing one.
struct ContactStore::Impl {
    sqlite3* db = nullptr;
    // A published import whose rows are still moved: the owner's rows before `base` are
    // deleted (when it replaced them), then the staging list's rows become the owner's.
    struct Publication {
        // The contact_imports row id, deleted once all of the import's rows are moved.
        long long import = 0;
        std::string owner;
        std::string staging;
        // Cleared once the owner's rows below base are all deleted; from then on, tidy moves rows.
        bool erase = false;
        // The owner's next position at publication. The owner's older rows sit below it, and
        // staged rows move to their staging position plus it. Example: an owner with positions 0
        // to 4 gets base 5, so staged positions 0 to 2 become 5 to 7.
        long long base = 0;
    };
    // Worked front first; each entry matches a contact_imports row with published = 1.
    std::vector<Publication> published;
    // Staging lists whose rows are deleted.
    std::vector<std::string> clearing;
};

ContactStore::ContactStore() : impl_(std::make_unique<Impl>()) {}

// Closing leaves published imports marked in the file, so their moves resume at the next open.
ContactStore::~ContactStore() {
    close();
}

// Any earlier file is closed first, which drops its queues. On success the queues are rebuilt from
// the file and nullopt is returned. On failure the message names the file and says whether it
// could not be opened or could not be written.
std::optional<std::string> ContactStore::open(const std::filesystem::path& file) {
    close();
    // The engine's own connection may hold the file for a moment (the opening waits 2 s).
    SqliteOpening opening = SqliteOpening::open(file.string(), kSchema);
    if (!opening.db)
        return (opening.failure == SqliteOpening::Failure::open ? "cannot open "
                                                                : "cannot write ") +
               file.string() + ": " + opening.error;
    impl_->db = opening.db;
    // Imports published before the process ended are moved on; what imports cut short by its
    // end staged was never published and is deleted, both by tidy.
    {
        Statement query(impl_->db,
                        "SELECT id, owner, erase, base FROM contact_imports WHERE published = 1 "
                        "ORDER BY id");
        // Published imports come in id order, so older ones move first; their staging names are
        // rebuilt from the row id.
        while (query.ok() && query.step()) {
            impl_->published.push_back({query.integer(0), query.text(1), stagingList(query.integer(0)),
                                        query.integer(2) != 0, query.integer(3)});
        }
    }
    // Each staging list found with one look in the owner index, whatever its length.
    Statement next(impl_->db, "SELECT owner FROM contacts WHERE owner > ? AND owner < ? "
                              "ORDER BY owner LIMIT 1");
    // after starts at the bare prefix, and end is the prefix with its last byte raised by one.
    // Every name that begins with the prefix therefore sorts strictly between them, and no other
    // name does.
    std::string after(kStagingPrefix);
    std::string end(kStagingPrefix);
    end.back() = static_cast<char>(end.back() + 1);
    while (next.ok()) {
        next.bind(1, after);
        next.bind(2, end);
        if (!next.step()) {
            break;
        }
        // Each step asks for the smallest staging name above the last one found, so the scan skips
        // all of a list's rows at once.
        after = next.text(0);
        // Rewound before the next bind, since the statement still holds the current row.
        next.reset();
        const bool moving =
            std::any_of(impl_->published.begin(), impl_->published.end(),
                        [&](const Impl::Publication& publication) {
                            return publication.staging == after;
                        });
        // A staging list that is not being moved belongs to an unpublished import or uses an older
        // store's naming; its rows are queued for deletion.
        if (!moving) {
            impl_->clearing.push_back(after);
        }
    }
    // Unpublished import rows are deleted after the scan, which has already queued their staging
    // rows. When tidy later forgets such a row, the delete finds nothing.
    Statement unpublished(impl_->db, "DELETE FROM contact_imports WHERE published = 0");
    if (unpublished.ok()) {
        unpublished.run();
    }
    return std::nullopt;
}

// The queues are emptied before the connection goes, so untidy() and tidy() do nothing on a closed
// store.
void ContactStore::close() {
    impl_->published.clear();
    impl_->clearing.clear();
    if (impl_->db) {
        sqlite3_close(impl_->db);
        impl_->db = nullptr;
    }
}

bool ContactStore::isOpen() const {
    return impl_->db != nullptr;
}

// True only when a contact_lists row exists. write and publishImport add that row and stageImport
// never does, so staging names have no list. Runs no settle.
bool ContactStore::hasList(const std::string& owner) const {
    if (!impl_->db) {
        return false;
    }
    Statement query(impl_->db, "SELECT 1 FROM contact_lists WHERE owner = ?");
    if (!query.ok()) {
        return false;
    }
    query.bind(1, owner);
    return query.step();
}

// Empty when closed or when settle fails. Builds the contacts in list order (ties broken by id),
// then adds fields and groups through the id-to-index map, each in stored position order.
std::vector<ContactStore::StoredContact> ContactStore::contacts(const std::string& owner) const {
    std::vector<StoredContact> result;
    if (!impl_->db || settle()) {
        return result;
    }
    // Maps each contact id to its index in result, so each field and group row finds its contact
    // with one lookup.
    std::map<long long, std::size_t> index;
    {
        Statement query(impl_->db, "SELECT id, display_name, presence_subscription FROM contacts "
                                   "WHERE owner = ? ORDER BY position, id");
        if (!query.ok()) {
            return result;
        }
        query.bind(1, owner);
        while (query.step()) {
            StoredContact contact;
            contact.id = query.integer(0);
            contact.record.displayName = query.text(1);
            contact.presenceSubscription = query.integer(2) != 0;
            index[contact.id] = result.size();
            result.push_back(std::move(contact));
        }
    }
    {
        Statement query(impl_->db, "SELECT f.contact_id, f.type, f.value FROM contact_fields f "
                                   "JOIN contacts c ON c.id = f.contact_id WHERE c.owner = ? "
                                   "ORDER BY f.contact_id, f.position");
        if (query.ok()) {
            query.bind(1, owner);
            while (query.step()) {
                // A row whose contact is not in the map is skipped.
                auto found = index.find(query.integer(0));
                if (found != index.end()) {
                    result[found->second].record.fields.emplace_back(query.text(1), query.text(2));
                }
            }
        }
    }
    {
        Statement query(impl_->db, "SELECT g.contact_id, g.name FROM contact_groups g "
                                   "JOIN contacts c ON c.id = g.contact_id WHERE c.owner = ? "
                                   "ORDER BY g.contact_id, g.position");
        if (query.ok()) {
            query.bind(1, owner);
            while (query.step()) {
                auto found = index.find(query.integer(0));
                if (found != index.end()) {
                    result[found->second].record.groups.push_back(query.text(1));
                }
            }
        }
    }
    return result;
}

namespace {

// Runs `work` in a transaction: committed when it answers nullopt, else rolled back.
template <class Work> std::optional<std::string> inTransaction(sqlite3* db, Work work) {
    // A closed store gives an error without touching SQLite.
    if (!db) {
        return std::string("the contact store is not open");
    }
    if (auto error = SqliteOpening::begin(db, true)) {
        return error;
    }
    const std::optional<std::string> error = work();
    const auto ended = SqliteOpening::end(db, !error);
    // The work's own error takes precedence; otherwise a failed commit's message is returned.
    return error ? error : ended;
}

// Writes the record's fields and groups, in order, as the contact `id`'s, through the two
// insert statements (contact_fields' and contact_groups').
std::optional<std::string> writeFieldsAndGroups(Statement& field, Statement& group, long long id,
                                                const ContactRecord& record) {
    // Positions restart at 0 for fields and again for groups, following the record's order; each
    // field's role comes from contact_files::roleOfField on its type. The first failing insert
    // stops the work, and the caller's transaction rolls all of it back.
    long long position = 0;
    for (const auto& [type, value] : record.fields) {
        field.bind(1, id);
        field.bind(2, position++);
        field.bind(3, type);
        field.bind(4, std::string(contact_files::roleOfField(type)));
        field.bind(5, value);
        if (!field.run()) {
            return field.error();
        }
    }
    position = 0;
    for (const auto& name : record.groups) {
        group.bind(1, id);
        group.bind(2, position++);
        group.bind(3, name);
        if (!group.run()) {
            return group.error();
        }
    }
    return std::nullopt;
}

// Appends the contacts to the owner's list from `position` on, with their fields and groups;
// their ids are appended to `ids`. Runs inside the caller's transaction.
std::optional<std::string> insertContacts(sqlite3* db, const std::string& owner, long long position,
                                          const std::vector<ContactStore::NewContact>& add,
                                          std::vector<long long>& ids) {
    Statement contact(db, "INSERT INTO contacts (owner, position, display_name, "
                          "presence_subscription) VALUES (?, ?, ?, ?)");
    Statement field(db, "INSERT INTO contact_fields (contact_id, position, type, role, "
                        "value) VALUES (?, ?, ?, ?, ?)");
    Statement group(db, "INSERT INTO contact_groups (contact_id, position, name) VALUES (?, ?, ?)");
    if (!contact.ok() || !field.ok() || !group.ok()) {
        return sqlite3_errmsg(db);
    }
    // Positions run on from `position`: starting at 5, three contacts get 5, 6 and 7.
    for (const auto& entry : add) {
        contact.bind(1, owner);
        contact.bind(2, position++);
        contact.bind(3, entry.record.displayName);
        contact.bind(4, entry.presenceSubscription ? 1LL : 0LL);
        if (!contact.run()) {
            return contact.error();
        }
        // Read right after the insert, before the field and group inserts change the last rowid.
        const long long id = sqlite3_last_insert_rowid(db);
        if (auto error = writeFieldsAndGroups(field, group, id, entry.record)) {
            return error;
        }
        ids.push_back(id);
    }
    return std::nullopt;
}

// The position after the last of the owner's contacts.
std::variant<long long, std::string> nextPosition(sqlite3* db, const std::string& owner) {
    // MAX over no rows is NULL, so an empty list gives -1 + 1 = 0; a list whose highest position
    // is 7 gives 8. Gaps left by removals are not reused.
    Statement last(db, "SELECT COALESCE(MAX(position), -1) FROM contacts WHERE owner = ?");
    if (!last.ok()) {
        return last.error();
    }
    last.bind(1, owner);
    return last.step() ? last.integer(0) + 1 : 0LL;
}

// Runs a statement whose one parameter is `value`; why it failed, or nullopt.
std::optional<std::string> runWith(sqlite3* db, const char* sql, const std::string& value) {
    // Prepared and run on each call, which suits statements run once per call.
    Statement statement(db, sql);
    if (!statement.ok()) {
        return statement.error();
    }
    statement.bind(1, value);
    if (!statement.run()) {
        return statement.error();
    }
    return std::nullopt;
}

// The owner's list is there, emptied of its contacts and group names when `erase` asks.
std::optional<std::string> makeList(sqlite3* db, const std::string& owner, bool erase) {
    // INSERT OR IGNORE keeps an existing list row, so calling this again has no effect.
    if (auto error = runWith(db, "INSERT OR IGNORE INTO contact_lists (owner) VALUES (?)", owner)) {
        return error;
    }
    if (erase) {
        // Deleting the contacts takes their fields, groups and merge rows with them through the
        // schema's cascades; the list row itself stays.
        for (const char* sql : {"DELETE FROM contacts WHERE owner = ?",
                                "DELETE FROM group_names WHERE owner = ?"}) {
            if (auto error = runWith(db, sql, owner)) {
                return error;
            }
        }
    }
    return std::nullopt;
}

// In one transaction: the owner's list made (emptied first when `erase` asks) unless it is a
// staging one, and the contacts appended after its last; their ids are added to `ids` once
// the whole is written.
std::optional<std::string> appendContacts(sqlite3* db, const std::string& owner, bool staging,
                                          const std::vector<ContactStore::NewContact>& add,
                                          bool erase, std::vector<long long>* ids) {
    // The ids go to a local vector and reach `ids` only after the commit, so a rolled-back call
    // adds none.
    std::vector<long long> newIds;
    const auto error = inTransaction(db, [&]() -> std::optional<std::string> {
        // Staging names get no contact_lists row and are never erased.
        if (!staging) {
            if (auto failure = makeList(db, owner, erase)) {
                return failure;
            }
        }
        // Read inside the transaction after any erase, so an erased list starts again at 0.
        const auto position = nextPosition(db, owner);
        if (const auto* failure = std::get_if<std::string>(&position)) {
            return *failure;
        }
        return insertContacts(db, owner, std::get<long long>(position), add, newIds);
    });
    if (!error && ids) {
        ids->insert(ids->end(), newIds.begin(), newIds.end());
    }
    return error;
}

} // namespace

// Settles first so that rows of published imports already have their final positions. Otherwise
// the next position here would ignore them, and the later move could give out the same positions
// twice.
std::optional<std::string> ContactStore::write(const std::string& owner,
                                               const std::vector<NewContact>& add,
                                               bool eraseExisting, std::vector<long long>* ids) {
    if (auto error = settle()) {
        return error;
    }
    return appendContacts(impl_->db, owner, false, add, eraseExisting, ids);
}

// Needs an open store. On success `staging` holds the new import's staging list name. The import
// row starts unpublished, so if the process ends before publishImport, open deletes both the row
// and its staged contacts.
std::optional<std::string> ContactStore::beginImport(const std::string& owner,
                                                     std::string& staging) {
    return inTransaction(impl_->db, [&]() -> std::optional<std::string> {
        if (auto error = runWith(impl_->db, "INSERT INTO contact_imports (owner) VALUES (?)",
                                 owner)) {
            return error;
        }
        staging = stagingList(sqlite3_last_insert_rowid(impl_->db));
        return std::nullopt;
    });
}

std::optional<std::string> ContactStore::stageImport(const std::string& staging,
                                                     const std::vector<NewContact>& add,
                                                     std::vector<long long>* ids) {
    // Appends after the staging list's last row in a transaction of its own, so an import may
    // stage many slices. Nothing appears under the owner until the rows are moved.
    return appendContacts(impl_->db, staging, true, add, false, ids);
}

std::optional<std::string> ContactStore::publishImport(const std::string& owner,
                                                       const std::string& staging,
                                                       bool eraseExisting) {
    // Pending moves finish first, so base is taken after all earlier imports' rows are in place.
    if (auto error = settle()) {
        return error;
    }
    // The import id comes from the staging name. A name with no id gives 0, no row matches, and
    // the check on sqlite3_changes below rolls the whole call back.
    Impl::Publication publication{importOfStaging(staging), owner, staging, eraseExisting, 0};
    auto error = inTransaction(impl_->db, [&]() -> std::optional<std::string> {
        // The list, emptied of its group names when replaced; its rows go a slice at a time.
        if (auto failure = makeList(impl_->db, owner, false)) {
            return failure;
        }
        if (eraseExisting) {
            if (auto failure =
                    runWith(impl_->db, "DELETE FROM group_names WHERE owner = ?", owner)) {
                return failure;
            }
        }
        const auto position = nextPosition(impl_->db, owner);
        if (const auto* failure = std::get_if<std::string>(&position)) {
            return *failure;
        }
        // Example: an owner whose highest position is 4 gets base 5; rows 0 to 4 are the ones a
        // replacing import later deletes.
        publication.base = std::get<long long>(position);
        Statement mark(impl_->db, "UPDATE contact_imports SET published = 1, erase = ?, base = ? "
                                  "WHERE id = ?");
        if (!mark.ok()) {
            return mark.error();
        }
        mark.bind(1, eraseExisting ? 1LL : 0LL);
        mark.bind(2, publication.base);
        mark.bind(3, publication.import);
        if (!mark.run()) {
            return mark.error();
        }
        // Exactly one import row must be marked; zero means the staging name matches no import
        // row.
        if (sqlite3_changes(impl_->db) != 1) {
            return std::string("the import's staging is not in the store");
        }
        return std::nullopt;
    });
    // Queued only after the commit, so memory matches the row's published flag.
    if (!error) {
        impl_->published.push_back(std::move(publication));
    }
    return error;
}

// Only queued: tidy deletes the rows later, and deletes the import row once none are left.
void ContactStore::discardImport(const std::string& staging) {
    impl_->clearing.push_back(staging);
}

// A closed store is never untidy.
bool ContactStore::untidy() const {
    return impl_->db && (!impl_->published.empty() || !impl_->clearing.empty());
}

namespace {

// Runs `sql`, its parameters bound by `bind` with the rows the slice allows, in a transaction
// of its own, and counts the rows it changed in the slice; the rows changed, or -1 when it
// failed.
template <class Bind>
long long runSlice(sqlite3* db, const char* sql, WorkSlice& slice, Bind bind) {
    // Stays -1 only when the transaction fails before the statement's changes are read.
    long long changed = -1;
    const auto error = inTransaction(db, [&]() -> std::optional<std::string> {
        Statement statement(db, sql);
        if (!statement.ok()) {
            return statement.error();
        }
        // A slice without a bound on its pieces goes by a few hundred rows between looks at
        // the clock.
        constexpr std::size_t kRowsBetweenLooks = 512;
        // Example: a slice with 100 left deletes or moves at most 100 rows; one with thousands
        // left takes 512.
        bind(statement, static_cast<long long>(std::min(slice.left(), kRowsBetweenLooks)));
        if (!statement.run()) {
            return statement.error();
        }
        // Read inside the transaction, right after the run and before the commit.
        changed = sqlite3_changes(db);
        return std::nullopt;
    });
    if (error) {
        platform::Logf("Contacts: an import's rows cannot be moved or deleted now: %@", *error);
        return -1;
    }
    // A run that changed nothing still counts as one, so even empty runs use up the slice.
    slice.count(static_cast<std::size_t>(changed > 0 ? changed : 1));
    return changed;
}

// Deletes an import row once its rows are all moved or deleted; a failure is not reported.
void forgetImport(sqlite3* db, long long import) {
    Statement done(db, "DELETE FROM contact_imports WHERE id = ?");
    if (done.ok()) {
        done.bind(1, import);
        done.run();
    }
}

} // namespace

// Works the published queue first, then the clearing queue, until both are empty or the slice is
// spent; returns true when nothing is left. Each statement is a transaction of its own, so work
// finished before the process ends stays done.
bool ContactStore::tidy(WorkSlice& slice) {
    sqlite3* db = impl_->db;
    while (untidy() && !slice.spent()) {
        if (!impl_->published.empty()) {
            auto& publication = impl_->published.front();
            long long changed = 0;
            if (publication.erase) {
                // The rows it replaces first: the owner's before its own.
                changed = runSlice(db,
                                   "DELETE FROM contacts WHERE id IN (SELECT id FROM contacts "
                                   "WHERE owner = ? AND position < ? LIMIT ?)",
                                   slice, [&](Statement& statement, long long rows) {
                                       statement.bind(1, publication.owner);
                                       statement.bind(2, publication.base);
                                       statement.bind(3, rows);
                                   });
                // Nothing is left below base, so the replaced rows are gone and the next pass
                // starts moving.
                if (changed == 0) {
                    publication.erase = false;
                }
            } else {
                // Moved rows leave the staging name, so each pass takes the next ones, and after a
                // restart the rest continue at the same base. Moved positions stay at or above
                // base, so a repeated delete of the rows below base after a restart never reaches
                // them.
                changed = runSlice(db,
                                   "UPDATE contacts SET owner = ?, position = position + ? "
                                   "WHERE id IN (SELECT id FROM contacts WHERE owner = ? "
                                   "LIMIT ?)",
                                   slice, [&](Statement& statement, long long rows) {
                                       statement.bind(1, publication.owner);
                                       statement.bind(2, publication.base);
                                       statement.bind(3, publication.staging);
                                       statement.bind(4, rows);
                                   });
                // Nothing is left under the staging name: the import is finished and its row
                // forgotten.
                if (changed == 0) {
                    forgetImport(db, publication.import);
                    impl_->published.erase(impl_->published.begin());
                    continue;
                }
            }
            // A store that cannot be written now moves the rest at its next open.
            if (changed < 0) {
                impl_->published.erase(impl_->published.begin());
            }
            continue;
        }
        // Copied, since the entry may be erased below.
        const std::string staging = impl_->clearing.front();
        const long long changed =
            runSlice(db,
                     "DELETE FROM contacts WHERE id IN (SELECT id FROM contacts WHERE owner = ? "
                     "LIMIT ?)",
                     slice, [&](Statement& statement, long long rows) {
                         statement.bind(1, staging);
                         statement.bind(2, rows);
                     });
        // Done when nothing is left or the delete failed. After a failure the rows stay, and the
        // next open finds and queues them again.
        if (changed <= 0) {
            // An older store's name gives 0, since it has no import row to forget; an import row
            // is forgotten only once its rows are really gone.
            if (const long long import = importOfStaging(staging); import > 0 && changed == 0) {
                forgetImport(db, import);
            }
            impl_->clearing.erase(impl_->clearing.begin());
        }
    }
    return !untidy();
}

// Counts contacts under every staging name at once, using the same bounds as open's scan; 0 when
// closed or when the query cannot be prepared.
long long ContactStore::stagedRows() const {
    if (!impl_->db) {
        return 0;
    }
    Statement count(impl_->db, "SELECT COUNT(*) FROM contacts WHERE owner > ? AND owner < ?");
    if (!count.ok()) {
        return 0;
    }
    std::string end(kStagingPrefix);
    end.back() = static_cast<char>(end.back() + 1);
    count.bind(1, std::string(kStagingPrefix));
    count.bind(2, end);
    return count.step() ? count.integer(0) : 0;
}

// Finishes every published move with an unbounded slice. The clearing queue is set aside so that
// tidy stops once the publications are done, and is restored afterwards. Returns an error when a
// pass leaves as many publications queued as before.
std::optional<std::string> ContactStore::settle() const {
    // Whatever is left of the published imports' moves, in one go.
    WorkSlice all(WorkPace::unbounded());
    while (!impl_->published.empty()) {
        const std::size_t before = impl_->published.size();
        auto clearing = std::move(impl_->clearing);
        impl_->clearing.clear();
        // The const_cast lets const readers such as contacts and merges run the moves through
        // tidy.
        const_cast<ContactStore*>(this)->tidy(all);
        impl_->clearing = std::move(clearing);
        if (impl_->published.size() >= before && !impl_->published.empty()) {
            return std::string("the store cannot be written");
        }
    }
    return std::nullopt;
}

std::optional<std::string>
ContactStore::update(const std::vector<std::pair<long long, ContactRecord>>& contacts) {
    // For each contact, the display name is set and the fields and groups are replaced by the
    // record's, in order; owner, position and presence subscription stay. Either all the contacts
    // change or none do.
    return inTransaction(impl_->db, [&]() -> std::optional<std::string> {
        Statement name(impl_->db, "UPDATE contacts SET display_name = ? WHERE id = ?");
        Statement clearFields(impl_->db, "DELETE FROM contact_fields WHERE contact_id = ?");
        Statement clearGroups(impl_->db, "DELETE FROM contact_groups WHERE contact_id = ?");
        Statement field(impl_->db, "INSERT INTO contact_fields (contact_id, position, type, role, "
                                   "value) VALUES (?, ?, ?, ?, ?)");
        Statement group(impl_->db,
                        "INSERT INTO contact_groups (contact_id, position, name) VALUES (?, ?, ?)");
        if (!name.ok() || !clearFields.ok() || !clearGroups.ok() || !field.ok() || !group.ok()) {
            return std::string(sqlite3_errmsg(impl_->db));
        }
        for (const auto& [id, record] : contacts) {
            name.bind(1, record.displayName);
            name.bind(2, id);
            clearFields.bind(1, id);
            clearGroups.bind(1, id);
            if (!name.run() || !clearFields.run() || !clearGroups.run()) {
                return std::string(sqlite3_errmsg(impl_->db));
            }
            if (auto error = writeFieldsAndGroups(field, group, id, record)) {
                return error;
            }
        }
        return std::nullopt;
    });
}

// Deleting a contact removes its fields, groups and merge rows (as member or as head) through the
// schema's cascades. An id that is not there deletes nothing and is no error.
std::optional<std::string> ContactStore::remove(const std::vector<long long>& ids) {
    return inTransaction(impl_->db, [&]() -> std::optional<std::string> {
        Statement erase(impl_->db, "DELETE FROM contacts WHERE id = ?");
        if (!erase.ok()) {
            return erase.error();
        }
        for (long long id : ids) {
            erase.bind(1, id);
            if (!erase.run()) {
                return erase.error();
            }
        }
        return std::nullopt;
    });
}

std::optional<std::string> ContactStore::setMerged(long long head,
                                                   const std::vector<long long>& members) {
    // Replaces the head's members with `members`. member_id is the key, so INSERT OR REPLACE moves
    // a contact already under another head to this one. The head itself is skipped, so it never
    // points at itself, and an empty list just clears the head's members.
    return inTransaction(impl_->db, [&]() -> std::optional<std::string> {
        Statement clear(impl_->db, "DELETE FROM contact_merges WHERE head_id = ?");
        Statement add(impl_->db, "INSERT OR REPLACE INTO contact_merges (member_id, head_id) "
                                 "VALUES (?, ?)");
        if (!clear.ok() || !add.ok()) {
            return std::string(sqlite3_errmsg(impl_->db));
        }
        clear.bind(1, head);
        if (!clear.run()) {
            return clear.error();
        }
        for (long long member : members) {
            if (member == head) {
                continue;
            }
            add.bind(1, member);
            add.bind(2, head);
            if (!add.run()) {
                return add.error();
            }
        }
        return std::nullopt;
    });
}

// Maps each member id to its head id, for heads in the owner's list; empty when closed or when
// settle fails.
std::map<long long, long long> ContactStore::merges(const std::string& owner) const {
    std::map<long long, long long> result;
    if (!impl_->db || settle()) {
        return result;
    }
    Statement query(impl_->db, "SELECT m.member_id, m.head_id FROM contact_merges m "
                               "JOIN contacts c ON c.id = m.head_id WHERE c.owner = ?");
    if (!query.ok()) {
        return result;
    }
    query.bind(1, owner);
    while (query.step()) {
        result[query.integer(0)] = query.integer(1);
    }
    return result;
}

std::optional<std::string> ContactStore::setBlocked(const std::string& owner, int protocol,
                                                    const std::vector<std::string>& addresses,
                                                    bool blocked) {
    // Blocking ignores addresses already blocked; unblocking an address that is not blocked
    // changes nothing. Either way, all the addresses change in one transaction.
    return inTransaction(impl_->db, [&]() -> std::optional<std::string> {
        Statement change(impl_->db,
                         blocked ? "INSERT OR IGNORE INTO blocked_addresses (owner, protocol, "
                                   "address) VALUES (?, ?, ?)"
                                 : "DELETE FROM blocked_addresses WHERE owner = ? AND protocol = ? "
                                   "AND address = ?");
        if (!change.ok()) {
            return change.error();
        }
        for (const auto& address : addresses) {
            change.bind(1, owner);
            change.bind(2, static_cast<long long>(protocol));
            change.bind(3, address);
            if (!change.run()) {
                return change.error();
            }
        }
        return std::nullopt;
    });
}

std::vector<std::pair<int, std::string>> ContactStore::blocked(const std::string& owner) const {
    std::vector<std::pair<int, std::string>> result;
    if (!impl_->db) {
        return result;
    }
    Statement query(
        impl_->db, "SELECT protocol, address FROM blocked_addresses WHERE owner = ? ORDER BY 1, 2");
    if (!query.ok()) {
        return result;
    }
    query.bind(1, owner);
    while (query.step()) {
        result.emplace_back(static_cast<int>(query.integer(0)), query.text(1));
    }
    return result;
}

// The owner's group names in list order; tidy never touches this table, so no settle runs.
std::vector<std::string> ContactStore::groups(const std::string& owner) const {
    std::vector<std::string> names;
    if (!impl_->db) {
        return names;
    }
    Statement query(impl_->db, "SELECT name FROM group_names WHERE owner = ? ORDER BY position");
    if (!query.ok()) {
        return names;
    }
    query.bind(1, owner);
    while (query.step()) {
        names.push_back(query.text(0));
    }
    return names;
}

std::optional<std::string> ContactStore::addGroups(const std::string& owner,
                                                   const std::vector<std::string>& names) {
    return inTransaction(impl_->db, [&]() -> std::optional<std::string> {
        // MAX over the owner's names is worked out anew for each name, so new names take
        // consecutive positions after the last: with 0 and 1 taken, two new names get 2 and 3. The
        // aggregate yields a row even when the owner has no names, so the first name gets 0.
        // Through INSERT OR IGNORE, a name already listed, or repeated in `names`, keeps its first
        // position.
        Statement add(impl_->db, "INSERT OR IGNORE INTO group_names (owner, position, name) "
                                 "SELECT ?, COALESCE(MAX(position), -1) + 1, ? FROM group_names "
                                 "WHERE owner = ?");
        if (!add.ok()) {
            return add.error();
        }
        for (const auto& name : names) {
            add.bind(1, owner);
            add.bind(2, name);
            add.bind(3, owner);
            if (!add.run()) {
                return add.error();
            }
        }
        return std::nullopt;
    });
}

std::optional<std::string> ContactStore::renameGroup(const std::string& owner,
                                                     const std::string& from,
                                                     const std::string& to) {
    // Settles first, so that published rows already belong to the owner and their groups are
    // renamed too.
    if (auto error = settle()) {
        return error;
    }
    return inTransaction(impl_->db, [&]() -> std::optional<std::string> {
        Statement known(impl_->db, "INSERT OR IGNORE INTO group_names (owner, position, name) "
                                   "SELECT ?, COALESCE(MAX(position), -1) + 1, ? FROM "
                                   "group_names WHERE owner = ?");
        Statement drop(impl_->db, "DELETE FROM group_names WHERE owner = ? AND name = ?");
        Statement rename(impl_->db, "UPDATE group_names SET name = ? WHERE owner = ? AND name = ?");
        Statement members(impl_->db,
                          "UPDATE contact_groups SET name = ? WHERE name = ? AND contact_id IN "
                          "(SELECT id FROM contacts WHERE owner = ?)");
        if (!known.ok() || !drop.ok() || !rename.ok() || !members.ok()) {
            return std::string(sqlite3_errmsg(impl_->db));
        }
        // The old name is listed first, so that the group keeps its place under the new one.
        known.bind(1, owner);
        known.bind(2, from);
        known.bind(3, owner);
        drop.bind(1, owner);
        // Any entry already named `to` is dropped before the rename, so the rename meets no key
        // conflict and `to` takes `from`'s place.
        drop.bind(2, to);
        rename.bind(1, to);
        rename.bind(2, owner);
        rename.bind(3, from);
        members.bind(1, to);
        members.bind(2, from);
        members.bind(3, owner);
        // Runs in this order: list `from`, drop `to`, rename, then the owner's contacts' group
        // rows; each run clears its own bindings afterwards.
        if (!known.run() || !drop.run() || !rename.run() || !members.run()) {
            return std::string(sqlite3_errmsg(impl_->db));
        }
        return std::nullopt;
    });
}

std::optional<std::string>
ContactStore::renameGroupsOnce(const std::string& owner,
                               const std::vector<std::pair<std::string, std::string>>& renames) {
    // Applies the renames once per owner, decided by the marker row in group_names_renamed. The
    // marker is written in the same transaction, so a failed rename rolls it back and the renames
    // run again next time.
    return inTransaction(impl_->db, [&]() -> std::optional<std::string> {
        Statement mark(impl_->db,
                       "INSERT OR IGNORE INTO group_names_renamed (owner) VALUES (?)");
        Statement listed(impl_->db,
                         "UPDATE OR REPLACE group_names SET name = ? WHERE owner = ? AND name = ?");
        Statement members(impl_->db,
                          "UPDATE contact_groups SET name = ? WHERE name = ? AND contact_id IN "
                          "(SELECT id FROM contacts WHERE owner = ?)");
        if (!mark.ok() || !listed.ok() || !members.ok()) {
            return std::string(sqlite3_errmsg(impl_->db));
        }
        mark.bind(1, owner);
        if (!mark.run()) {
            return mark.error();
        }
        // The transaction still commits, with nothing changed.
        if (sqlite3_changes(impl_->db) == 0) {
            return std::nullopt; // renamed before
        }
        // Renames run in the given order, so a later pair sees earlier results: a to b, then b to
        // c, leaves both a and b as c. UPDATE OR REPLACE deletes any entry already named `to`, so
        // the renamed entry keeps `from`'s position.
        for (const auto& [from, to] : renames) {
            listed.bind(1, to);
            listed.bind(2, owner);
            listed.bind(3, from);
            members.bind(1, to);
            members.bind(2, from);
            members.bind(3, owner);
            if (!listed.run() || !members.run()) {
                return std::string(sqlite3_errmsg(impl_->db));
            }
        }
        return std::nullopt;
    });
}

std::optional<std::string> ContactStore::removeGroup(const std::string& owner,
                                                     const std::string& name) {
    // Only the listed name goes; contacts' group rows that name it stay. A name that is not listed
    // deletes nothing and is no error.
    return inTransaction(impl_->db, [&]() -> std::optional<std::string> {
        Statement drop(impl_->db, "DELETE FROM group_names WHERE owner = ? AND name = ?");
        if (!drop.ok()) {
            return drop.error();
        }
        drop.bind(1, owner);
        drop.bind(2, name);
        if (!drop.run()) {
            return drop.error();
        }
        return std::nullopt;
    });
}
