#include "engine/AutoCompleteIndex.h"

#include "engine/CallHistoryTable.h"
#include "engine/SqliteOpening.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <sqlite3.h>

namespace {

constexpr const char* kSchema = R"(
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS call_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    owner TEXT NOT NULL,
    address TEXT NOT NULL,
    display TEXT NOT NULL,
    address_type INTEGER NOT NULL,
    entity_id INTEGER NOT NULL,
    incoming INTEGER NOT NULL,
    missed INTEGER NOT NULL,
    video INTEGER NOT NULL,
    started REAL NOT NULL,
    duration REAL NOT NULL DEFAULT 0,
    account TEXT NOT NULL DEFAULT '',
    account_domain TEXT NOT NULL DEFAULT '',
    declined INTEGER NOT NULL DEFAULT 0,
    reviewed INTEGER NOT NULL DEFAULT 1,
    ended INTEGER NOT NULL DEFAULT 1,
    blocked INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS call_history_by_owner ON call_history (owner, started);
CREATE TABLE IF NOT EXISTS call_history_terms (
    owner TEXT NOT NULL,
    term TEXT NOT NULL,
    call_id INTEGER NOT NULL REFERENCES call_history (id) ON DELETE CASCADE
);
DROP INDEX IF EXISTS call_history_terms_by_term;
CREATE INDEX IF NOT EXISTS call_history_terms_by_prefix ON call_history_terms (owner, term, call_id);
CREATE INDEX IF NOT EXISTS call_history_terms_by_call ON call_history_terms (call_id);
)";

// The fields a call can be placed to.
bool isCallableField(std::string_view name) {
    using namespace OVFieldNames;
    return name == fieldSoftphone || name == fieldHomeNum || name == fieldWorkNum ||
           name == fieldMobileNum || name == fieldOtherAddr;
}

std::string_view withoutScheme(std::string_view text) {
    for (std::string_view scheme : {"sip:", "sips:", "tel:", "xmpp:"}) {
        if (text.size() >= scheme.size()) {
            std::string lower(text.substr(0, scheme.size()));
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (lower == scheme) {
                return text.substr(scheme.size());
            }
        }
    }
    return text;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Bytes of multi-byte characters count as letters, so words in any script stay whole.
bool isWordByte(unsigned char c) {
    return std::isalnum(c) || c >= 0x80;
}

// Matching history terms from which walking the history newest first beats sorting them.
constexpr long long kManyMatches = 400;

// The end of a prefix range: every text starting with `prefix` sorts below it (no byte of
// UTF-8 text is 0xFF).
std::string rangeEnd(const std::string& prefix) {
    return prefix + '\xff';
}

// Columns the history gained after its first release; a database written before has them added
// with the defaults of the table above.
constexpr const char* kAddedColumns[] = {
    "ALTER TABLE call_history ADD COLUMN duration REAL NOT NULL DEFAULT 0",
    "ALTER TABLE call_history ADD COLUMN account TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE call_history ADD COLUMN account_domain TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE call_history ADD COLUMN declined INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE call_history ADD COLUMN reviewed INTEGER NOT NULL DEFAULT 1",
    "ALTER TABLE call_history ADD COLUMN ended INTEGER NOT NULL DEFAULT 1",
    "ALTER TABLE call_history ADD COLUMN blocked INTEGER NOT NULL DEFAULT 0",
};

constexpr const char* kCallColumns =
    "id, address, display, address_type, entity_id, incoming, missed, video, started, duration, "
    "account, account_domain, declined, reviewed, ended, blocked";

class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
            SQLITE_OK) {
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    // Starts a new use: the previous results and bindings are dropped.
    Statement& use() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return *this;
    }
    Statement& bind(int index, std::string_view text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, long long number) {
        sqlite3_bind_int64(stmt_, index, number);
        return *this;
    }
    Statement& bind(int index, double number) {
        sqlite3_bind_double(stmt_, index, number);
        return *this;
    }
    bool row() { return sqlite3_step(stmt_) == SQLITE_ROW; }
    bool done() {
        const bool ok = sqlite3_step(stmt_) == SQLITE_DONE;
        sqlite3_reset(stmt_);
        return ok;
    }
    std::string text(int column) const { return std::string(view(column)); }
    // The column's text as SQLite holds it: valid until the next step or reset.
    std::string_view view(int column) const {
        const auto* bytes = sqlite3_column_text(stmt_, column);
        return bytes ? std::string_view(reinterpret_cast<const char*>(bytes),
                                        static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                     : std::string_view();
    }
    long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    double real(int column) const { return sqlite3_column_double(stmt_, column); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace

struct AutoCompleteIndex::Impl {
    explicit Impl(sqlite3* database) : db(database) {}
    ~Impl() {
        statements.clear();
        sqlite3_close(db);
    }

    bool exec(const char* sql) const {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Statements are prepared once and kept: the query runs on every keystroke.
    Statement& statement(const char* sql) {
        for (auto& [text, stmt] : statements) {
            if (text == sql) {
                return *stmt;
            }
        }
        statements.emplace_back(sql, std::make_unique<Statement>(db, sql));
        return *statements.back().second;
    }

    sqlite3* db;
    std::vector<std::pair<const char*, std::unique_ptr<Statement>>> statements;

    // The session's contacts by their terms, in memory: they are derived from the contact
    // list at every start and never stored. Equal terms keep the order they were added in.
    struct ContactTerm {
        long long entityID = 0;
        std::string displayName;
        std::string address;
        OVAddressType addressType = OVAddressType::softphone;
    };
    using ContactTerms = std::multimap<std::string, ContactTerm, std::less<>>;
    ContactTerms contactTerms;
    std::unordered_map<long long, std::vector<ContactTerms::iterator>> contactTermsOf;
};

AutoCompleteIndex::AutoCompleteIndex() = default;
AutoCompleteIndex::~AutoCompleteIndex() = default;

std::optional<std::string>
AutoCompleteIndex::open(const std::optional<std::filesystem::path>& file) {
    close();
    SqliteOpening opening =
        SqliteOpening::open(file ? file->string() : std::string(":memory:"), kSchema);
    if (!opening.db)
        return opening.error;
    impl_ = std::make_unique<Impl>(opening.db);
    std::set<std::string> columns;
    sqlite3_exec(
        impl_->db, "PRAGMA table_info(call_history)",
        [](void* found, int, char** values, char**) {
            static_cast<std::set<std::string>*>(found)->insert(values[1] ? values[1] : "");
            return 0;
        },
        &columns, nullptr);
    for (const char* alter : kAddedColumns) {
        const std::string_view text(alter);
        const auto name = text.substr(text.find("COLUMN ") + 7);
        if (!columns.count(std::string(name.substr(0, name.find(' '))))) {
            impl_->exec(alter);
        }
    }
    // The calls a run left unended, found without reading the history (made after the column
    // it names).
    impl_->exec("CREATE INDEX IF NOT EXISTS call_history_unended ON call_history (owner) "
                "WHERE ended = 0");
    return std::nullopt;
}

void AutoCompleteIndex::close() {
    clearContacts();
    impl_.reset();
}

bool AutoCompleteIndex::isOpen() const {
    return impl_ != nullptr;
}

std::vector<std::string> AutoCompleteIndex::termsOf(std::string_view text) {
    const std::string lower = lowered(withoutScheme(text));
    std::set<std::string> terms;
    std::string word;
    std::string digits;
    bool phoneLike = !lower.empty();
    for (unsigned char c : lower) {
        if (isWordByte(c)) {
            word += static_cast<char>(c);
        } else if (!word.empty()) {
            terms.insert(std::move(word));
            word.clear();
        }
        if (std::isdigit(c)) {
            digits += static_cast<char>(c);
        } else if (std::string_view("+-(). ").find(static_cast<char>(c)) ==
                   std::string_view::npos) {
            phoneLike = false;
        }
    }
    if (!word.empty()) {
        terms.insert(std::move(word));
    }
    // The whole address finds "bob@sip..." as typed; a phone number is also found by its
    // digits alone, whatever separators it was written with.
    if (lower.find_first_of("@.") != std::string::npos) {
        terms.insert(lower);
    }
    if (phoneLike && !digits.empty()) {
        terms.insert(digits);
    }
    return {terms.begin(), terms.end()};
}

void AutoCompleteIndex::addContacts(const std::vector<std::shared_ptr<OVEntity>>& contacts) {
    if (!impl_) {
        return;
    }
    pending_.insert(pending_.end(), contacts.begin(), contacts.end());
    if (!post_ || (removingNext_ == removing_.size() &&
                   pending_.size() - pendingNext_ <= kContactsIndexedAPass)) {
        indexPending(std::nullopt);
        return;
    }
    postIndexing();
}

void AutoCompleteIndex::postIndexing() {
    if (indexingPosted_) {
        return;
    }
    indexingPosted_ = true;
    post_([this, alive = std::weak_ptr<char>(alive_)] {
        if (!alive.lock()) {
            return;
        }
        indexingPosted_ = false;
        indexPending(kContactsIndexedAPass);
        if (indexing()) {
            postIndexing();
        }
    });
}

void AutoCompleteIndex::indexPending(std::optional<std::size_t> most) const {
    if (!impl_) {
        pending_.clear();
        pendingNext_ = 0;
        removing_.clear();
        removingNext_ = 0;
        return;
    }
    // The contacts removed leave first (one of those waiting may have been removed and added
    // again), out of the same share of the pass.
    const std::size_t removedEnd =
        most ? std::min(removing_.size(), removingNext_ + *most) : removing_.size();
    const std::size_t removed = removedEnd - removingNext_;
    for (; removingNext_ < removedEnd; ++removingNext_) {
        unindexContact(removing_[removingNext_]);
    }
    if (removingNext_ < removing_.size()) {
        return;
    }
    removing_.clear();
    removingNext_ = 0;
    if (most) {
        *most -= std::min(*most, removed);
    }
    const std::size_t end =
        most ? std::min(pending_.size(), pendingNext_ + *most) : pending_.size();
    for (; pendingNext_ < end; ++pendingNext_) {
        const auto contact = std::move(pending_[pendingNext_]);
        if (!contact || contact->type() == OVEntity::typeGroup) {
            continue;
        }
        const auto nameTerms = termsOf(contact->displayName());
        for (const auto& field : contact->fields()) {
            if (!isCallableField(field->name()) || field->valueStr().empty()) {
                continue;
            }
            auto terms = nameTerms;
            for (auto& term : termsOf(field->valueStr())) {
                terms.push_back(std::move(term));
            }
            std::sort(terms.begin(), terms.end());
            terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
            auto& ofContact = impl_->contactTermsOf[contact->uniqueId()];
            for (auto& term : terms) {
                ofContact.push_back(impl_->contactTerms.emplace(
                    std::move(term),
                    Impl::ContactTerm{contact->uniqueId(), contact->displayName(),
                                      field->valueStr(), addressTypeOfFieldName(field->name())}));
            }
        }
    }
    if (pendingNext_ == pending_.size()) {
        pending_.clear();
        pendingNext_ = 0;
    }
}

void AutoCompleteIndex::removeContacts(const std::vector<long long>& entityIDs) {
    if (!impl_) {
        return;
    }
    if (pendingNext_ < pending_.size()) {
        const std::unordered_set<long long> gone(entityIDs.begin(), entityIDs.end());
        std::erase_if(pending_, [&gone](const std::shared_ptr<OVEntity>& contact) {
            return contact && gone.contains(contact->uniqueId());
        });
        // What was indexed before stays before the next one waiting.
        pendingNext_ = std::min(pendingNext_, pending_.size());
    }
    // Many at once (a list replaced by an import) leave a slice a pass, as they came.
    removing_.insert(removing_.end(), entityIDs.begin(), entityIDs.end());
    if (!post_ || (pendingNext_ == pending_.size() &&
                   removing_.size() - removingNext_ <= kContactsIndexedAPass)) {
        indexPending(std::nullopt);
        return;
    }
    postIndexing();
}

void AutoCompleteIndex::unindexContact(long long entityID) const {
    const auto found = impl_->contactTermsOf.find(entityID);
    if (found == impl_->contactTermsOf.end()) {
        return;
    }
    for (const auto& term : found->second) {
        impl_->contactTerms.erase(term);
    }
    impl_->contactTermsOf.erase(found);
}

void AutoCompleteIndex::ContactsRemoved(const std::vector<std::shared_ptr<OVEntity>>& contacts) {
    std::vector<long long> ids;
    for (const auto& contact : contacts)
        if (contact)
            ids.push_back(contact->uniqueId());
    removeContacts(ids);
}

void AutoCompleteIndex::clearContacts() {
    pending_.clear();
    pendingNext_ = 0;
    removing_.clear();
    removingNext_ = 0;
    if (impl_) {
        impl_->contactTerms.clear();
        impl_->contactTermsOf.clear();
    }
}

bool AutoCompleteIndex::noteWrite(bool ok) {
    if (ok) {
        writeFailure_.clear();
    } else {
        writeFailure_ = sqlite3_errmsg(impl_->db);
    }
    return ok;
}

bool AutoCompleteIndex::beginWrite() {
    return noteWrite(!SqliteOpening::begin(impl_->db));
}

bool AutoCompleteIndex::endWrite(bool ok) {
    if (auto failure = SqliteOpening::end(impl_->db, ok)) {
        writeFailure_ = *failure;
        return false;
    }
    return noteWrite(true);
}

std::optional<long long> AutoCompleteIndex::addCall(const CallHistoryRecord& record) {
    if (!impl_ || !beginWrite()) {
        return std::nullopt;
    }
    // The call and its terms are written together or not at all, and the id is the call's
    // only once they are.
    const auto id = insertCall(record);
    return endWrite(id.has_value()) ? id : std::nullopt;
}

bool AutoCompleteIndex::addCalls(const std::vector<CallHistoryRecord>& records) {
    if (!impl_ || !beginWrite()) {
        return false;
    }
    const bool ok = std::all_of(records.begin(), records.end(), [this](const CallHistoryRecord& r) {
        return insertCall(r).has_value();
    });
    return endWrite(ok);
}

std::optional<long long> AutoCompleteIndex::insertCall(const CallHistoryRecord& record) {
    auto& insert = impl_->statement(
        "INSERT INTO call_history (owner, address, display, address_type, entity_id, incoming, "
        "missed, video, started, duration, account, account_domain, declined, reviewed, ended, "
        "blocked) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    if (!insert.use()
             .bind(1, owner_)
             .bind(2, record.address)
             .bind(3, record.display)
             .bind(4, static_cast<long long>(record.addressType))
             .bind(5, record.entityID)
             .bind(6, static_cast<long long>(record.incoming))
             .bind(7, static_cast<long long>(record.missed))
             .bind(8, static_cast<long long>(record.video))
             .bind(9, record.started)
             .bind(10, record.duration)
             .bind(11, record.account)
             .bind(12, record.accountDomain)
             .bind(13, static_cast<long long>(record.declined))
             .bind(14, static_cast<long long>(record.reviewed))
             .bind(15, static_cast<long long>(record.ended))
             .bind(16, static_cast<long long>(record.blocked))
             .done()) {
        return std::nullopt;
    }
    const long long id = sqlite3_last_insert_rowid(impl_->db);
    auto terms = termsOf(record.display);
    for (auto& term : termsOf(record.address)) {
        terms.push_back(std::move(term));
    }
    std::sort(terms.begin(), terms.end());
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    auto& addTerm = impl_->statement(
        "INSERT INTO call_history_terms (owner, term, call_id) VALUES (?1, ?2, ?3)");
    for (const auto& term : terms) {
        if (!addTerm.use().bind(1, owner_).bind(2, term).bind(3, id).done()) {
            return std::nullopt;
        }
    }
    return id;
}

namespace {

template <class Query> CallHistoryRecord recordAt(const Query& query) {
    CallHistoryRecord record;
    record.id = query.integer(0);
    record.address = query.text(1);
    record.display = query.text(2);
    record.addressType = static_cast<OVAddressType>(query.integer(3));
    record.entityID = query.integer(4);
    record.incoming = query.integer(5) != 0;
    record.missed = query.integer(6) != 0;
    record.video = query.integer(7) != 0;
    record.started = query.real(8);
    record.duration = query.real(9);
    record.account = query.text(10);
    record.accountDomain = query.text(11);
    record.declined = query.integer(12) != 0;
    record.reviewed = query.integer(13) != 0;
    record.ended = query.integer(14) != 0;
    record.blocked = query.integer(15) != 0;
    return record;
}

} // namespace

std::vector<CallHistoryRecord> AutoCompleteIndex::recentCalls(int limit, bool outgoingOnly,
                                                              bool distinctAddresses) const {
    std::vector<CallHistoryRecord> calls;
    if (!impl_ || limit <= 0) {
        return calls;
    }
    static const std::string sql =
        std::string("SELECT ") + kCallColumns +
        " FROM call_history WHERE owner = ?1 AND (?2 = 0 OR incoming = 0) "
        "ORDER BY started DESC, id DESC";
    auto& query = impl_->statement(sql.c_str());
    query.use().bind(1, owner_).bind(2, static_cast<long long>(outgoingOnly));
    std::set<std::string> seen;
    while (static_cast<int>(calls.size()) < limit && query.row()) {
        if (distinctAddresses && !seen.insert(lowered(query.text(1))).second) {
            continue;
        }
        calls.push_back(recordAt(query));
    }
    query.use();
    return calls;
}

void AutoCompleteIndex::readEndedCalls(CallHistoryTable& calls) const {
    calls.clear();
    if (!impl_) {
        return;
    }
    // The table is read in one pass from its end, without the index of start times, which
    // would look every row up again; calls are kept as they begin or end, so the newest id is
    // nearly always the latest start, and the few out of place are put in order here. Each
    // call goes straight into the table's row and buffer: no record, no string a call. Only
    // what the list shows and filters on is read; a row's other fields are read when its call
    // is looked at (readCallDetails).
    static const std::string sql =
        "SELECT id, address, display, incoming, missed, started, reviewed, blocked "
        "FROM call_history NOT INDEXED WHERE owner = ?1 AND ended != 0 ORDER BY id DESC";
    auto& query = impl_->statement(sql.c_str());
    query.use().bind(1, owner_);
    while (query.row()) {
        auto row = calls.rowWithTexts(query.view(1), query.view(2), {}, {});
        row.id = query.integer(0);
        row.started = query.real(5);
        row.flags = CallHistoryTable::ended | CallHistoryTable::detailsUnread;
        row.set(CallHistoryTable::incoming, query.integer(3) != 0);
        row.set(CallHistoryTable::missed, query.integer(4) != 0);
        row.set(CallHistoryTable::reviewed, query.integer(6) != 0);
        row.set(CallHistoryTable::blocked, query.integer(7) != 0);
        calls.append(row);
    }
    query.use();
    calls.sortNewestFirst();
}

bool AutoCompleteIndex::readCallDetails(CallHistoryRecord& record) const {
    if (!impl_) {
        return false;
    }
    auto& query = impl_->statement("SELECT address_type, entity_id, video, duration, account, "
                                   "account_domain, declined FROM call_history WHERE id = ?1");
    query.use().bind(1, record.id);
    const bool found = query.row();
    if (found) {
        record.addressType = static_cast<OVAddressType>(query.integer(0));
        record.entityID = query.integer(1);
        record.video = query.integer(2) != 0;
        record.duration = query.real(3);
        record.account = query.view(4);
        record.accountDomain = query.view(5);
        record.declined = query.integer(6) != 0;
    }
    query.use();
    return found;
}

std::vector<CallHistoryRecord> AutoCompleteIndex::endedCalls() const {
    CallHistoryTable table;
    readEndedCalls(table);
    std::vector<CallHistoryRecord> calls;
    calls.reserve(table.size());
    for (std::size_t place = 0; place < table.size(); ++place) {
        calls.push_back(table.record(place));
        readCallDetails(calls.back());
    }
    return calls;
}

bool AutoCompleteIndex::finishCall(const CallHistoryRecord& record) {
    if (!impl_) {
        return false;
    }
    auto& update = impl_->statement(
        "UPDATE call_history SET duration = ?2, missed = ?3, declined = ?4, reviewed = ?5, "
        "ended = 1 WHERE id = ?1");
    return noteWrite(update.use()
                         .bind(1, record.id)
                         .bind(2, record.duration)
                         .bind(3, static_cast<long long>(record.missed))
                         .bind(4, static_cast<long long>(record.declined))
                         .bind(5, static_cast<long long>(record.reviewed))
                         .done()) &&
           sqlite3_changes(impl_->db) == 1;
}

bool AutoCompleteIndex::removeCall(long long id) {
    return removeCalls({id});
}

bool AutoCompleteIndex::holdsExactlyCalls(const std::vector<long long>& sortedIds) {
    // Both walk in id order; the first call that is not among them (or not the owner's), or an
    // id past the last call, ends the walk: a few rows are read unless they are every call.
    auto& calls = impl_->statement("SELECT id, owner = ?1 FROM call_history ORDER BY id");
    calls.use().bind(1, owner_);
    std::size_t next = 0;
    while (calls.row()) {
        if (next == sortedIds.size() || calls.integer(0) != sortedIds[next] ||
            calls.integer(1) == 0) {
            calls.use();
            return false;
        }
        ++next;
    }
    calls.use();
    return next == sortedIds.size();
}

bool AutoCompleteIndex::removeCalls(const std::vector<long long>& ids) {
    if (!impl_) {
        return false;
    }
    std::vector<long long> sorted(ids);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Every call the store holds (of any user) goes: both tables are emptied whole, at a cost
    // of their pages rather than of a search of three trees per call. SQLite empties a table
    // whole only without foreign keys to keep, and their setting holds outside a transaction
    // only; the calls are looked at again inside it.
    const bool whole = sorted.size() > 1 && holdsExactlyCalls(sorted);
    if (whole && !noteWrite(impl_->exec("PRAGMA foreign_keys = OFF;"))) {
        return false;
    }
    if (!beginWrite()) {
        if (whole) {
            impl_->exec("PRAGMA foreign_keys = ON;");
        }
        return false;
    }
    bool ok = true;
    if (whole && holdsExactlyCalls(sorted)) {
        ok = impl_->exec("DELETE FROM call_history_terms; DELETE FROM call_history;");
    } else {
        // Each call's terms are found through the index of call ids, and so is the cascade's
        // check of the row: a deletion costs the same in a history of any length.
        auto& terms = impl_->statement("DELETE FROM call_history_terms WHERE call_id = ?1");
        auto& remove = impl_->statement("DELETE FROM call_history WHERE owner = ?1 AND id = ?2");
        for (const long long id : ids) {
            ok = terms.use().bind(1, id).done() && remove.use().bind(1, owner_).bind(2, id).done();
            if (!ok) {
                break;
            }
        }
    }
    ok = endWrite(ok);
    if (whole) {
        impl_->exec("PRAGMA foreign_keys = ON;");
    }
    return ok;
}

bool AutoCompleteIndex::setReviewedAll() {
    if (!impl_) {
        return false;
    }
    auto& update =
        impl_->statement("UPDATE call_history SET reviewed = 1 WHERE owner = ?1 AND reviewed = 0");
    return noteWrite(update.use().bind(1, owner_).done());
}

void AutoCompleteIndex::endUnfinishedCalls() {
    if (impl_) {
        impl_->statement("UPDATE call_history SET ended = 1 WHERE owner = ?1 AND ended = 0")
            .use()
            .bind(1, owner_)
            .done();
    }
}

std::vector<SuggestionRecord> AutoCompleteIndex::suggestions(std::string_view text,
                                                             int limit) const {
    indexPending(std::nullopt);
    std::vector<SuggestionRecord> found;
    const auto words = termsOf(text);
    if (!impl_ || words.empty() || limit <= 0) {
        return found;
    }
    // The index finds candidates by a typed word; every other word must begin a word of the
    // candidate's name or address too ("bob bu" finds Bob Builder).
    const auto key =
        *std::max_element(words.begin(), words.end(),
                          [](const auto& a, const auto& b) { return a.size() < b.size(); });
    auto matchesAll = [&](const std::string& name, const std::string& address) {
        if (words.size() == 1) {
            return true;
        }
        auto terms = termsOf(name);
        for (auto& term : termsOf(address)) {
            terms.push_back(std::move(term));
        }
        return std::all_of(words.begin(), words.end(), [&](const std::string& word) {
            return std::any_of(terms.begin(), terms.end(),
                               [&](const std::string& t) { return t.rfind(word, 0) == 0; });
        });
    };

    // Contacts by the terms in each typed word's range, the longest word first (each distinct
    // contact address looked at once), at most four times the limit of them a word: a word
    // that begins many names ("person 4242") leaves the others to find what it missed.
    std::vector<std::string> keys = words;
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::set<std::string> addresses;
    std::set<std::tuple<long long, std::string_view, std::string_view, OVAddressType>> seen;
    const auto maxCandidates = static_cast<std::size_t>(limit) * 4;
    for (const auto& wordKey : keys) {
        const std::string end = rangeEnd(wordKey);
        std::size_t lookedAt = 0;
        for (auto it = impl_->contactTerms.lower_bound(wordKey);
             it != impl_->contactTerms.end() && it->first < end &&
             static_cast<int>(found.size()) < limit && lookedAt < maxCandidates;
             ++it) {
            const auto& term = it->second;
            if (!seen.emplace(term.entityID, term.displayName, term.address, term.addressType)
                     .second) {
                continue;
            }
            ++lookedAt;
            if (!matchesAll(term.displayName, term.address) ||
                !addresses.insert(lowered(withoutScheme(term.address))).second) {
                continue;
            }
            SuggestionRecord record;
            record.entityID = term.entityID;
            record.displayName = term.displayName;
            record.address = term.address;
            record.addressType = term.addressType;
            record.isContact = true;
            found.push_back(std::move(record));
        }
    }

    // History addresses, most recently used first. Few matching calls are grouped by address
    // and sorted; many (a scheme or a digit run every address shares) are found faster by
    // walking the history newest first until enough addresses have turned up.
    auto& count = impl_->statement("SELECT count(*) FROM (SELECT 1 FROM call_history_terms "
                                   "WHERE owner = ?1 AND term >= ?2 AND term < ?3 LIMIT ?4)");
    count.use().bind(1, owner_).bind(2, key).bind(3, rangeEnd(key)).bind(4, kManyMatches);
    const bool many = count.row() && count.integer(0) >= kManyMatches;
    count.use();
    auto& history = impl_->statement(
        many ? "SELECT h.address, h.display, h.address_type, h.started FROM call_history h "
               "WHERE h.owner = ?1 AND +h.id IN (SELECT call_id FROM call_history_terms "
               "WHERE owner = ?1 AND term >= ?2 AND term < ?3) "
               "ORDER BY h.started DESC, h.id DESC"
             : "SELECT h.address, h.display, h.address_type, MAX(h.started) AS last "
               "FROM call_history_terms t JOIN call_history h ON h.id = t.call_id "
               "WHERE t.owner = ?1 AND t.term >= ?2 AND t.term < ?3 "
               "GROUP BY h.address ORDER BY last DESC LIMIT ?4");
    history.use().bind(1, owner_).bind(2, key).bind(3, rangeEnd(key));
    if (!many) {
        history.bind(4, static_cast<long long>(limit) * 4);
    }
    std::set<std::string> seenAddresses;
    int fromHistory = 0;
    while (fromHistory < limit && history.row()) {
        SuggestionRecord record;
        record.address = history.text(0);
        if (many && !seenAddresses.insert(record.address).second) {
            continue; // an older call of an address already looked at
        }
        record.displayName = history.text(1);
        // A contact's address is offered once, as the contact.
        if (!matchesAll(record.displayName, record.address) ||
            !addresses.insert(lowered(withoutScheme(record.address))).second) {
            continue;
        }
        record.addressType = static_cast<OVAddressType>(history.integer(2));
        record.lastUsed = history.real(3);
        found.push_back(std::move(record));
        ++fromHistory;
    }
    history.use();
    return found;
}
