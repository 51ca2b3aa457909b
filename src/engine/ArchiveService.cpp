#include "engine/ArchiveService.h"

#include "engine/SqliteOpening.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MarkupScan.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <string_view>
#include <sqlite3.h>

namespace {

// The words of each transcript live in a full-text table whose row id is the item's; the
// unicode61 tokenizer folds case and (with remove_diacritics 2) accents. Its second column holds
// one word naming the item's owner and party (partyWord), so that one party's search is
// answered by the index alone: the party's few rows are walked and the words' hits skipped to
// them, never every transcript holding the words.
constexpr const char* kWordsTable =
    "USING fts5(words, party, tokenize = 'unicode61 remove_diacritics 2')";
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS message_archive (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    owner TEXT NOT NULL,
    address TEXT NOT NULL,
    content TEXT NOT NULL,
    saved REAL NOT NULL,
    kind INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS message_archive_by_party ON message_archive (owner, address, id);
)";

// The party column's word for an owner's party: a letter and the 64-bit FNV-1a hash of both in
// hexadecimal, one word to the tokenizer. Two parties sharing a word would only cost the
// search a look at each other's rows: the listing's own columns decide what is found.
std::string partyWord(std::string_view owner, std::string_view key) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](std::string_view text) {
        for (const char c : text) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
    };
    mix(owner);
    mix(std::string_view("\0", 1));
    mix(key);
    static const char kDigits[] = "0123456789abcdef";
    std::string word = "p";
    for (int shift = 60; shift >= 0; shift -= 4)
        word += kDigits[(hash >> shift) & 0xF];
    return word;
}

// Statements prepared once a use; finalized on every road out.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    void bind(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(int index, long long value) { sqlite3_bind_int64(stmt_, index, value); }
    void bind(int index, double value) { sqlite3_bind_double(stmt_, index, value); }
    bool step() { return sqlite3_step(stmt_) == SQLITE_ROW; }
    bool done() { return sqlite3_step(stmt_) == SQLITE_DONE; }
    std::string text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        const int size = sqlite3_column_bytes(stmt_, column);
        return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

bool execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void appendUTF8(std::string& out, unsigned long code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        out += ' ';
    else
        platform::text_encoding::appendUtf8(out, static_cast<char32_t>(code));
}

// Decodes the character reference at html[i] ('&'); returns the length read, 0 when it is none.
std::size_t decodeReference(std::string_view html, std::size_t i, std::string& out) {
    const std::size_t semi = html.find(';', i);
    if (semi == std::string_view::npos || semi - i > 10)
        return 0;
    const std::string_view name = html.substr(i + 1, semi - i - 1);
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            return 0;
        unsigned long code = 0;
        for (char c : digits) {
            const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                              : hex && std::isxdigit(static_cast<unsigned char>(c))
                                  ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                  : -1;
            if (digit < 0)
                return 0;
            code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
            if (code > 0x10FFFF)
                code = 0x110000;
        }
        appendUTF8(out, code);
        return semi - i + 1;
    }
    static const std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    for (const auto& [entity, text] : kNamed) {
        if (name == entity) {
            out += text;
            return semi - i + 1;
        }
    }
    return 0;
}

// An index of words made before it had the party column is made again with it, in one
// transaction, from the words it holds. False when it has none and could not be given one.
bool givePartyColumn(sqlite3* db) {
    if (Statement columns(db, "SELECT party FROM message_archive_words LIMIT 0"); columns)
        return true;
    SqliteOpening::beginSavepoint(db, "archive_parties");
    bool done = execute(db, (std::string("CREATE VIRTUAL TABLE message_archive_words_parties ") +
                             kWordsTable).c_str());
    if (done) {
        Statement rows(db, "SELECT w.rowid, w.words, a.owner, a.address FROM "
                           "message_archive_words w JOIN message_archive a ON a.id = w.rowid");
        Statement insert(db, "INSERT INTO message_archive_words_parties (rowid, words, party) "
                             "VALUES (?, ?, ?)");
        done = rows && insert;
        while (done && rows.step()) {
            insert.bind(1, static_cast<long long>(sqlite3_column_int64(rows.get(), 0)));
            insert.bind(2, rows.text(1));
            insert.bind(3, partyWord(rows.text(2), rows.text(3)));
            done = insert.done();
            sqlite3_reset(insert.get());
        }
    }
    done = done && execute(db, "DROP TABLE message_archive_words") &&
           execute(db, "ALTER TABLE message_archive_words_parties RENAME TO message_archive_words");
    // The release commits: on a full disk it fails, and the old index stays as it was.
    return !SqliteOpening::endSavepoint(db, "archive_parties", done);
}

} // namespace

struct ArchiveService::Impl {
    explicit Impl(sqlite3* db) : db(db) {}
    ~Impl() { sqlite3_close(db); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    sqlite3* db;
    // The listing index is there: a search reads its hits' listing columns from it instead of
    // their rows, whose transcripts lie in the way of the columns after them.
    bool listingIndex = false;
    // The index of words has the party column (an archive made before it is given one when
    // opened; should that fail, its words are kept and searched without it).
    bool partyColumn = false;
    // Writes the words of a transcript, and its party's word, under the item's id.
    bool indexWords(long long id, std::string_view owner, std::string_view key,
                    std::string_view content) const;

    // The owner's items' listing columns in the order of ids, read once and again only after
    // the archive changed (through this connection or another), so that a word search with
    // thousands of hits joins them in memory instead of looking each one up.
    struct Listed {
        long long id;
        std::size_t address;
        double saved;
        int kind;
    };
    std::vector<Listed> listing;
    std::vector<std::string> addresses;
    bool listingRead = false;
    long long listingDataVersion = 0;
    long long listingChanges = 0;
    const std::vector<Listed>& listingFor(const std::string& owner);
};

bool ArchiveService::Impl::indexWords(long long id, std::string_view owner, std::string_view key,
                                      std::string_view content) const {
    Statement insert(db, partyColumn ? "INSERT INTO message_archive_words (rowid, words, party) "
                                       "VALUES (?, ?, ?)"
                                     : "INSERT INTO message_archive_words (rowid, words) "
                                       "VALUES (?, ?)");
    if (!insert)
        return false;
    insert.bind(1, id);
    insert.bind(2, ArchiveService::plainText(content));
    if (partyColumn)
        insert.bind(3, partyWord(owner, key));
    return insert.done();
}

const std::vector<ArchiveService::Impl::Listed>&
ArchiveService::Impl::listingFor(const std::string& owner) {
    long long dataVersion = -1;
    if (Statement version(db, "PRAGMA data_version"); version && version.step())
        dataVersion = sqlite3_column_int64(version.get(), 0);
    const long long changes = sqlite3_total_changes64(db);
    if (listingRead && dataVersion == listingDataVersion && changes == listingChanges)
        return listing;
    listing.clear();
    addresses.clear();
    listingRead = false;
    Statement select(db, listingIndex
                             ? "SELECT id, address, saved, kind FROM message_archive INDEXED BY "
                               "message_archive_listing WHERE owner = ? ORDER BY id"
                             : "SELECT id, address, saved, kind FROM message_archive "
                               "WHERE owner = ? ORDER BY id");
    if (!select)
        return listing;
    select.bind(1, owner);
    std::map<std::string, std::size_t, std::less<>> known;
    while (select.step()) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1));
        const std::string_view address(text ? text : "",
                                       static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 1)));
        auto found = known.find(address);
        if (found == known.end()) {
            found = known.emplace(std::string(address), addresses.size()).first;
            addresses.emplace_back(address);
        }
        listing.push_back({sqlite3_column_int64(select.get(), 0), found->second,
                           sqlite3_column_double(select.get(), 2),
                           sqlite3_column_int(select.get(), 3)});
    }
    listingRead = true;
    listingDataVersion = dataVersion;
    listingChanges = changes;
    return listing;
}

const std::string& ArchiveItem::content() const {
    if (!content_) {
        const auto service = service_.lock();
        content_ = service ? service->contentOf(id_) : std::string();
    }
    return *content_;
}

bool ArchiveItem::remove() {
    auto service = service_.lock();
    return service && service->removeItem(*this);
}

void ArchiveContact::filterForItemsOfType(int type, const std::string& text) {
    auto service = service_.lock();
    if (!service)
        return;
    const std::uint64_t generation = ++filterGeneration_;
    auto items = service->search(text, address_, type);
    // Answered like every engine answer, on a later pass; a newer filter supersedes it, and a
    // contact removed meanwhile hears nothing.
    std::weak_ptr<ArchiveContact> weak = weak_from_this();
    platform::RunLoop::main().performAfterDelay(
        0,
        [weak, generation, items = std::move(items)]() mutable {
            auto self = weak.lock();
            auto service = self ? self->service_.lock() : nullptr;
            if (!service || self->filterGeneration_ != generation)
                return;
            const auto& contacts = service->archiveContacts();
            if (std::find(contacts.begin(), contacts.end(), self) == contacts.end())
                return;
            self->items_ = std::move(items);
            self->notifyDelegates([](OVArchiveContactPro& d) { d.onArchiveItemAllUpdated(); });
        },
        {platform::DefaultRunLoopMode, platform::ModalPanelRunLoopMode,
         platform::EventTrackingRunLoopMode});
}

bool ArchiveContact::remove() {
    auto service = service_.lock();
    return service && service->removeContact(*this);
}

ArchiveService::ArchiveService() = default;
ArchiveService::~ArchiveService() = default;

std::optional<std::string> ArchiveService::open(const std::optional<std::filesystem::path>& file,
                                                std::string owner) {
    close();
    owner_ = std::move(owner);
    SqliteOpening opening =
        SqliteOpening::open(file ? file->string() : std::string(":memory:"),
                            (std::string(kSchema) +
                             "CREATE VIRTUAL TABLE IF NOT EXISTS message_archive_words " +
                             kWordsTable + ";")
                                .c_str());
    if (!opening.db)
        return opening.error;
    impl_ = std::make_unique<Impl>(opening.db);
    // Archives written before items had a kind hold instant messages only.
    if (Statement columns(impl_->db, "SELECT kind FROM message_archive LIMIT 0"); !columns)
        execute(impl_->db,
                "ALTER TABLE message_archive ADD COLUMN kind INTEGER NOT NULL DEFAULT 1");
    // Made after the kind column, which it holds. Without it a search reads every hit's row.
    impl_->listingIndex =
        execute(impl_->db, "CREATE INDEX IF NOT EXISTS message_archive_listing ON "
                           "message_archive (id, owner, address, saved, kind)");
    impl_->partyColumn = givePartyColumn(impl_->db);
    indexMissingWords();
    return std::nullopt;
}

// Also the start of open(): a refusal of the archive closed is no failure of the next.
void ArchiveService::close() {
    impl_.reset();
    contacts_.clear();
    writeFailure_.clear();
}

bool ArchiveService::isOpen() const {
    return impl_ != nullptr;
}

// Transcripts kept before the words were indexed get their words now.
void ArchiveService::indexMissingWords() {
    Statement missing(impl_->db, "SELECT id, owner, address, content FROM message_archive WHERE "
                                 "id NOT IN (SELECT rowid FROM message_archive_words)");
    if (!missing)
        return;
    struct Row {
        long long id;
        std::string owner, address, content;
    };
    std::vector<Row> rows;
    while (missing.step())
        rows.push_back({sqlite3_column_int64(missing.get(), 0), missing.text(1), missing.text(2),
                        missing.text(3)});
    if (rows.empty())
        return;
    SqliteOpening::beginSavepoint(impl_->db, "archive_words");
    bool done = true;
    for (const auto& row : rows) {
        done = impl_->indexWords(row.id, row.owner, row.address, row.content);
        if (!done)
            break;
    }
    // Words still missing are looked for again at the next opening.
    endWrite("archive_words", done, "the search words of older transcripts");
}

bool ArchiveService::endWrite(const char* savepoint, bool done, std::string_view what) {
    const auto failure = SqliteOpening::endSavepoint(impl_->db, savepoint, done);
    if (!failure) {
        writeFailure_.clear();
        return true;
    }
    if (writeFailure_.empty())
        platform::Logf("Archive: %@ cannot be saved: %@", std::string(what), *failure);
    writeFailure_ = failure->empty() ? std::string("the archive cannot be written") : *failure;
    return false;
}

std::string ArchiveService::archiveKey(std::string_view address) {
    if (const auto colon = address.find(':');
        colon != std::string_view::npos && address.find('@') > colon) {
        address.remove_prefix(colon + 1);
    }
    if (const auto cut = address.find_first_of(";?"); cut != std::string_view::npos) {
        address = address.substr(0, cut);
    }
    std::string key(address);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

std::string ArchiveService::plainText(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '&') {
            if (const std::size_t read = decodeReference(html, i, out)) {
                i += read;
                continue;
            }
            out += c;
            ++i;
            continue;
        }
        if (c != '<') {
            out += c;
            ++i;
            continue;
        }
        if (html.compare(i, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            out += ' ';
            continue;
        }
        // A tag: skipped to its closing '>'.
        const std::size_t end = platform::markup::tagEnd(html, i);
        const std::string_view raw = platform::markup::rawTextElement(html, i);
        i = end == std::string_view::npos ? html.size() : end + 1;
        out += ' ';
        if (!raw.empty()) {
            // A script's or style's text is no reading matter: skip to its end tag.
            const std::size_t close = platform::markup::rawTextEnd(html, i, raw);
            i = close == std::string_view::npos ? html.size() : close;
        }
    }
    return out;
}

namespace {

// Whether a word of a search holds anything the full-text index keeps: a letter or a digit.
// The index splits text at punctuation, symbols (emoji among them) and spaces, so a word made
// only of those (":)", "-") is in no transcript and is no part of the search.
bool hasWordCharacter(std::string_view word) {
    for (std::size_t i = 0; i < word.size();) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (c < 0x80) {
            if (std::isalnum(c)) {
                return true;
            }
            ++i;
            continue;
        }
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        char32_t code = c >= 0xF0 ? c & 0x07 : c >= 0xE0 ? c & 0x0F : c & 0x1F;
        for (std::size_t k = 1; k < length && i + k < word.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(word[i + k]) & 0x3F);
        }
        i += length;
        const bool punctuationOrSymbol =
            (code >= 0x80 && code <= 0xBF) || code == 0xD7 || code == 0xF7 ||
            (code >= 0x2000 && code <= 0x2BFF) || (code >= 0x3000 && code <= 0x303F) ||
            (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF0F) ||
            (code >= 0x1F000 && code <= 0x1FAFF);
        if (!punctuationOrSymbol) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string ArchiveService::matchQuery(std::string_view text) {
    std::string query;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        std::size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        if (end > i && hasWordCharacter(text.substr(i, end - i))) {
            // Each word is a quoted string (quotes doubled), so nothing typed is query syntax;
            // the star lets it match the words it begins, in the transcript's words only.
            std::string word = "words : \"";
            for (char c : text.substr(i, end - i))
                word += c == '"' ? std::string("\"\"") : std::string(1, c);
            word += "\"*";
            query += query.empty() ? word : " AND " + word;
        }
        i = end;
    }
    return query;
}

std::shared_ptr<ArchiveItem> ArchiveService::makeItem(long long id, std::string address,
                                                      std::optional<std::string> content,
                                                      platform::Date date, int type) const {
    auto item = std::make_shared<ArchiveItem>(id, std::move(address), std::string(), date, type);
    item->content_ = std::move(content);
    item->service_ = std::const_pointer_cast<ArchiveService>(weak_from_this().lock());
    return item;
}

std::string ArchiveService::contentOf(long long id) const {
    if (!impl_)
        return {};
    Statement select(impl_->db, "SELECT content FROM message_archive WHERE id = ?");
    if (!select)
        return {};
    select.bind(1, id);
    return select.step() ? select.text(0) : std::string();
}

std::string ArchiveService::nameFor(const std::string& key) const {
    if (nameResolver_) {
        if (std::string name = nameResolver_(key); !name.empty())
            return name;
    }
    return key;
}

std::shared_ptr<ArchiveContact> ArchiveService::contactFor(const std::string& key, bool* made) {
    for (const auto& contact : contacts_) {
        if (contact->address() == key) {
            *made = false;
            return contact;
        }
    }
    *made = true;
    auto contact = std::make_shared<ArchiveContact>(weak_from_this(), key, nameFor(key));
    contacts_.push_back(contact);
    return contact;
}

std::shared_ptr<ArchiveItem> ArchiveService::save(const std::string& address,
                                                  const std::string& content, platform::Date date,
                                                  int type) {
    if (!impl_)
        return nullptr;
    const std::string key = archiveKey(address);
    SqliteOpening::beginSavepoint(impl_->db, "archive_save");
    Statement insert(impl_->db,
                     "INSERT INTO message_archive (owner, address, content, saved, kind) "
                     "VALUES (?, ?, ?, ?, ?)");
    bool done = false;
    long long id = 0;
    if (insert) {
        insert.bind(1, owner_);
        insert.bind(2, key);
        insert.bind(3, content);
        insert.bind(4, date.unixTime());
        insert.bind(5, static_cast<long long>(type));
        done = insert.done();
        id = sqlite3_last_insert_rowid(impl_->db);
    }
    done = done && impl_->indexWords(id, owner_, key, content);
    if (!endWrite("archive_save", done, "the transcript with " + key))
        return nullptr;
    auto item = makeItem(id, key, content, date, type);
    notifyDelegates([&](OVArchiveServicePro& d) { d.onArchiveItemAdded(item); });
    // Lists already read hear of the new item or party.
    if (!contacts_.empty()) {
        bool made = false;
        auto contact = contactFor(key, &made);
        if (made) {
            notifyDelegates([&](OVArchiveServicePro& d) { d.onArchiveContactAdded(contact); });
        } else {
            contact->notifyDelegates([&](OVArchiveContactPro& d) { d.onArchiveItemAdded(item); });
        }
    }
    return item;
}

std::shared_ptr<ArchiveItem> ArchiveService::update(long long itemID, const std::string& content,
                                                    platform::Date date) {
    if (!impl_)
        return nullptr;
    std::string key;
    int type = ArchiveItem::instantMessage;
    {
        Statement select(impl_->db,
                         "SELECT address, kind FROM message_archive WHERE id = ? AND owner = ?");
        if (!select)
            return nullptr;
        select.bind(1, itemID);
        select.bind(2, owner_);
        // Nothing to write: no refusal of an earlier write stands for this one.
        if (!select.step()) {
            writeFailure_.clear();
            return nullptr;
        }
        key = select.text(0);
        type = sqlite3_column_int(select.get(), 1);
    }
    SqliteOpening::beginSavepoint(impl_->db, "archive_update");
    bool done = false;
    if (Statement change(impl_->db,
                         "UPDATE message_archive SET content = ?, saved = ? WHERE id = ?");
        change) {
        change.bind(1, content);
        change.bind(2, date.unixTime());
        change.bind(3, itemID);
        done = change.done();
    }
    if (done) {
        Statement old(impl_->db, "DELETE FROM message_archive_words WHERE rowid = ?");
        done = old && (old.bind(1, itemID), old.done());
    }
    done = done && impl_->indexWords(itemID, owner_, key, content);
    if (!endWrite("archive_update", done, "the transcript with " + key))
        return nullptr;
    auto item = makeItem(itemID, key, content, date, type);
    notifyDelegates([&](OVArchiveServicePro& d) { d.onArchiveItemUpdated(item); });
    for (const auto& contact : contacts_) {
        if (contact->address() == key)
            contact->notifyDelegates([&](OVArchiveContactPro& d) { d.onArchiveItemUpdated(item); });
    }
    return item;
}

std::vector<std::shared_ptr<ArchiveItem>>
ArchiveService::itemsFor(const std::string& address) const {
    if (archiveKey(address).empty())
        return {};
    return search({}, address);
}

std::shared_ptr<ArchiveItem> ArchiveService::latestFor(const std::string& address) const {
    auto items = itemsFor(address);
    return items.empty() ? nullptr : items.back();
}

std::vector<std::shared_ptr<ArchiveItem>>
ArchiveService::search(const std::string& text, const std::string& address, int filterType) const {
    std::vector<std::shared_ptr<ArchiveItem>> items;
    if (!impl_)
        return items;
    const std::string query = matchQuery(text);
    if (!query.empty() && address.empty()) {
        // The index of words answers in the order of ids, as the listing is kept: the hits are
        // joined to their listing columns in one walk of both.
        std::vector<long long> hits;
        {
            Statement select(impl_->db, "SELECT rowid FROM message_archive_words "
                                        "WHERE words MATCH ? ORDER BY rowid");
            if (!select)
                return items;
            select.bind(1, query);
            while (select.step())
                hits.push_back(sqlite3_column_int64(select.get(), 0));
        }
        if (hits.empty())
            return items;
        const std::vector<Impl::Listed>& listing = impl_->listingFor(owner_);
        const auto self = std::const_pointer_cast<ArchiveService>(weak_from_this().lock());
        items.reserve(hits.size());
        auto at = listing.begin();
        for (const long long id : hits) {
            at = std::lower_bound(at, listing.end(), id, [](const Impl::Listed& listed, long long id) {
                return listed.id < id;
            });
            if (at == listing.end())
                break;
            if (at->id != id ||
                (filterType != ArchiveContact::allTypes && at->kind != filterType - 1))
                continue;
            auto item = std::make_shared<ArchiveItem>(at->id, impl_->addresses[at->address],
                                                      std::string(),
                                                      platform::Date::fromUnixTime(at->saved),
                                                      at->kind);
            item->content_.reset();
            item->service_ = self;
            items.push_back(std::move(item));
        }
        return items;
    }
    // One party's search with words: the index of words answers for the party's word and the
    // words together, skipping from one of the party's rows to the next (the party's share of
    // the archive is walked, not every transcript holding the words), and each hit's listing
    // columns are read by its id. The index is asked once: the other way round it would be
    // asked once a transcript, which for a prefix costs a whole scan of its terms every time.
    // Without the party column the party's rows are joined to the set of hits.
    std::string sql = "SELECT a.id, a.address, a.saved, a.kind FROM ";
    std::string match = query;
    if (!query.empty() && impl_->partyColumn) {
        match = "party : " + partyWord(owner_, archiveKey(address)) + " AND (" + query + ")";
        sql += "message_archive_words CROSS JOIN message_archive a ON a.id = "
               "message_archive_words.rowid WHERE message_archive_words MATCH ?3 AND "
               "a.owner = ?1 AND a.address = ?2";
    } else if (!query.empty())
        sql += "message_archive a WHERE a.owner = ?1 AND a.address = ?2 AND a.id IN "
               "(SELECT rowid FROM message_archive_words WHERE words MATCH ?3)";
    else
        sql += "message_archive a WHERE a.owner = ?1";
    if (!address.empty() && query.empty())
        sql += " AND a.address = ?2";
    if (filterType != ArchiveContact::allTypes)
        sql += " AND a.kind = ?4";
    sql += " ORDER BY a.id";
    Statement select(impl_->db, sql.c_str());
    if (!select)
        return items;
    select.bind(1, owner_);
    if (!address.empty())
        select.bind(2, archiveKey(address));
    if (!query.empty())
        select.bind(3, match);
    select.bind(4, static_cast<long long>(filterType - 1));
    while (select.step()) {
        items.push_back(
            makeItem(sqlite3_column_int64(select.get(), 0), select.text(1), std::nullopt,
                     platform::Date::fromUnixTime(sqlite3_column_double(select.get(), 2)),
                     sqlite3_column_int(select.get(), 3)));
    }
    return items;
}

void ArchiveService::queryContacts() {
    if (impl_) {
        Statement select(impl_->db, "SELECT DISTINCT address FROM message_archive WHERE owner = ?");
        if (select) {
            select.bind(1, owner_);
            while (select.step()) {
                bool made = false;
                contactFor(select.text(0), &made);
            }
        }
    }
    std::stable_sort(contacts_.begin(), contacts_.end(), [](const auto& a, const auto& b) {
        return a->nameToDisplay() < b->nameToDisplay();
    });
    std::weak_ptr<ArchiveService> weak = weak_from_this();
    platform::RunLoop::main().performAfterDelay(
        0,
        [weak] {
            if (auto self = weak.lock())
                self->notifyDelegates(
                    [](OVArchiveServicePro& d) { d.onArchiveContactAllUpdated(); });
        },
        {platform::DefaultRunLoopMode, platform::ModalPanelRunLoopMode,
         platform::EventTrackingRunLoopMode});
}

bool ArchiveService::inArchive(const std::string& address) const {
    if (!impl_)
        return false;
    Statement select(impl_->db,
                     "SELECT 1 FROM message_archive WHERE owner = ? AND address = ? LIMIT 1");
    if (!select)
        return false;
    select.bind(1, owner_);
    select.bind(2, archiveKey(address));
    return select.step();
}

bool ArchiveService::removeItem(const ArchiveItem& item) {
    if (!impl_)
        return false;
    const long long id = item.itemID();
    const std::string address = item.address();
    SqliteOpening::beginSavepoint(impl_->db, "archive_remove");
    Statement remove(impl_->db, "DELETE FROM message_archive WHERE id = ? AND owner = ?");
    Statement words(impl_->db, "DELETE FROM message_archive_words WHERE rowid = ?");
    bool done = remove && words;
    if (done) {
        remove.bind(1, id);
        remove.bind(2, owner_);
        words.bind(1, id);
        done = remove.done() && words.done();
    }
    if (!endWrite("archive_remove", done, "the deletion of a transcript with " + address))
        return false;
    // The party's lists lose the item; a party left without items goes.
    for (const auto& contact : contacts_) {
        if (contact->address() != address)
            continue;
        auto held = contact; // the contact may go while its delegates hear of it
        auto& items = held->items_;
        std::shared_ptr<ArchiveItem> removed;
        if (auto it = std::find_if(items.begin(), items.end(),
                                   [&](const auto& i) { return i->itemID() == id; });
            it != items.end()) {
            removed = *it;
            items.erase(it);
        } else {
            removed = makeItem(id, address, item.content(), item.date(), item.type());
        }
        held->notifyDelegates([&](OVArchiveContactPro& d) { d.onArchiveItemRemoved(removed); });
        if (!inArchive(address))
            removeContact(*held);
        break;
    }
    return true;
}

bool ArchiveService::removeContact(const ArchiveContact& contact) {
    if (!impl_)
        return false;
    const std::string address = contact.address();
    SqliteOpening::beginSavepoint(impl_->db, "archive_remove");
    Statement words(impl_->db, "DELETE FROM message_archive_words WHERE rowid IN "
                               "(SELECT id FROM message_archive WHERE owner = ? AND address = ?)");
    Statement remove(impl_->db, "DELETE FROM message_archive WHERE owner = ? AND address = ?");
    bool done = remove && words;
    if (done) {
        words.bind(1, owner_);
        words.bind(2, address);
        remove.bind(1, owner_);
        remove.bind(2, address);
        done = words.done() && remove.done();
    }
    if (!endWrite("archive_remove", done, "the deletion of the transcripts with " + address))
        return false;
    auto it = std::find_if(contacts_.begin(), contacts_.end(),
                           [&](const auto& c) { return c.get() == &contact; });
    if (it != contacts_.end()) {
        auto removed = *it;
        contacts_.erase(it);
        removed->items_.clear();
        notifyDelegates([&](OVArchiveServicePro& d) { d.onArchiveContactRemoved(removed); });
    }
    return true;
}
