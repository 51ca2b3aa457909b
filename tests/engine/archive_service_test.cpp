/*
 * Tests the chat-transcript archive kept in one SQLite file. Each test opens an ArchiveService for
 * an owner on a fresh file, saves HTML transcripts, and checks word search, per-party listing,
 * updates, deletion, change notices and file permissions. Several tests open further services or
 * raw sqlite3 connections on the same file. These check what reached the disk, that owners stay
 * apart, and that an older layout is brought up to date on open. Notices go to a Listener, and
 * answers that come on a later pass are drained with settle().
 */
#include "engine/ArchiveService.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <gtest/gtest.h>
#include <chrono>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Records every notice as one string of its kind and the address or item id, so a test can compare
// the whole sequence, in order, with one expectation.
struct Listener : OVArchiveServicePro, OVArchiveContactPro {
    std::vector<std::string> heard;
    void onArchiveContactAdded(const std::shared_ptr<ArchiveContact>& c) override {
        heard.push_back("contactAdded:" + c->address());
    }
    void onArchiveContactRemoved(const std::shared_ptr<ArchiveContact>& c) override {
        heard.push_back("contactRemoved:" + c->address());
    }
    void onArchiveContactAllUpdated() override { heard.push_back("contactsAll"); }
    void onArchiveItemAdded(const std::shared_ptr<ArchiveItem>& i) override {
        heard.push_back("itemAdded:" + std::to_string(i->itemID()));
    }
    void onArchiveItemRemoved(const std::shared_ptr<ArchiveItem>& i) override {
        heard.push_back("itemRemoved:" + std::to_string(i->itemID()));
    }
    void onArchiveItemAllUpdated() override { heard.push_back("itemsAll"); }
};

// Each test starts with an empty folder and a service already opened on it for the owner "alice".
class ArchiveServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named by process id, so test processes running at once use different
        // files; remove_all first drops whatever an earlier run with the same id left behind.
        folder = fs::temp_directory_path() / ("lumiq-archive-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "engine.sqlite";
        archive = std::make_shared<ArchiveService>();
        // open returns an optional error (other tests compare it with nullopt), so ASSERT_FALSE
        // means the open succeeded.
        ASSERT_FALSE(archive->open(file, "alice"));
    }
    void TearDown() override {
        // The service is released before the folder is deleted, so its connection to the database
        // is gone first.
        archive.reset();
        fs::remove_all(folder);
    }
    // Keeps the order the items came in, so each comparison also checks the order of the results.
    std::vector<long long> ids(const std::vector<std::shared_ptr<ArchiveItem>>& items) const {
        std::vector<long long> out;
        for (const auto& item : items)
            out.push_back(item->itemID());
        return out;
    }
    // Runs every task posted to the main run loop, which is where queryContacts and filter answers
    // are delivered.
    void settle() { platform::RunLoop::main().runUntilIdle(); }

    fs::path folder;
    fs::path file;
    std::shared_ptr<ArchiveService> archive;
};

TEST_F(ArchiveServiceTest, SearchFindsWordsOfTheTextFoldedForCaseAndAccentsNeverMarkup) {
    // All four transcripts share one date, and each expected list names them in the order they
    // were saved.
    const platform::Date when = platform::Date::fromUnixTime(1'700'000'000);
    const long long hello =
        archive->save("sip:Dave@example.com", "<font>Hello World, see you</font>", when)->itemID();
    // One accent comes as a numeric character reference and one as a literal character; "cafe"
    // must find both forms.
    const long long cafe =
        archive
            ->save("dave@example.com", "<font face=\"Serif\">Caf&#233; or Café au LAIT?</font>",
                   when)
            ->itemID();
    // Carries words only inside an attribute, a decoded "&amp;" reference and an HTML comment, and
    // is typed as a text message.
    const long long link = archive
                               ->save("erin@example.com",
                                      "<font>Meet at <a href=\"http://tram.example/x\">the "
                                      "station</a> &amp; wait</font><!-- hidden note -->",
                                      when, ArchiveItem::textMessage)
                               ->itemID();
    // Carries words only in a style attribute and a style sheet besides "plain", and is typed as a
    // group chat.
    const long long styled =
        archive
            ->save("erin@example.com",
                   "<span style=\"color: red\">plain</span><style>p { margin: 0 }</style>", when,
                   ArchiveItem::groupChat)
            ->itemID();

    struct Case {
        std::string text;
        std::vector<long long> found;
    };
    // Each case pairs a query with the ids it must find, in save order; an empty list means no
    // match.
    const std::vector<Case> cases = {
        {"hello", {hello}},
        {"HeLLo", {hello}},                   // case
        {"cafe", {cafe}},                     // accents folded on both sides
        {"CAFÉ lait", {cafe}},                // several words, in any order of the text
        {"world hello", {hello}},             // several words, order does not matter
        {"hello station", {}},                // every word must be in one transcript
        {"stat", {link}},                     // a word matches the words it begins
        {"tram", {}},                         // only inside an attribute
        {"font", {}},                         // a tag name
        {"color", {}},                        // a style attribute
        {"margin", {}},                       // a style sheet
        {"hidden", {}},                       // a comment
        {"wait", {link}},                     // after a decoded reference
        {"\"hello\" OR", {}},                 // query syntax is typed text
        {"   ", {hello, cafe, link, styled}}, // no word: everything
        // Words of punctuation or symbols alone are in no index: the others decide.
        {"hello :)", {hello}},
        {"see - you", {hello}},
        {"wait & …", {link}},
        {"cafe 🎉 ?", {cafe}},
        {":) -", {hello, cafe, link, styled}},
    };
    // The streamed message names the query, so a failing case can be told apart from the others.
    for (const auto& c : cases)
        EXPECT_EQ(ids(archive->search(c.text)), c.found) << "searching for '" << c.text << "'";

    // An empty query with an address lists all that party's items.
    EXPECT_EQ(ids(archive->search("", "DAVE@example.com")), (std::vector<long long>{hello, cafe}));
    // A filter code is the item type plus one, as the later test spells out with
    // ArchiveItem::textMessage + 1; code 0 filters nothing.
    EXPECT_EQ(ids(archive->search("plain", "erin@example.com", 3)), std::vector<long long>{styled})
        << "filter code 3 is group chats";
    EXPECT_EQ(ids(archive->search("", "erin@example.com", 4)), std::vector<long long>{link})
        << "filter code 4 is text messages";
    // Code 2 matches neither of erin's two items, a text message and a group chat, so nothing is
    // found.
    EXPECT_TRUE(archive->search("", "erin@example.com", 2).empty());
}

TEST_F(ArchiveServiceTest, DeletingSurvivesARestartAndLeavesNoWordsBehind) {
    const platform::Date when = platform::Date::fromUnixTime(1'700'000'000);
    archive->save("dave@example.com", "<font>first apple</font>", when);
    const auto second = archive->save("dave@example.com", "<font>second apple</font>", when);
    archive->save("erin@example.com", "<font>erin's apple</font>", when);
    archive->save("frank@example.com", "<font>frank's pear</font>", when);
    // The contact list is filled on a later pass, so settle() must run before archiveContacts() is
    // read.
    archive->queryContacts();
    settle();
    ASSERT_EQ(archive->archiveContacts().size(), 3u);

    second->remove();
    // The list holds dave, erin and frank in that order (the addresses checked later keep it), so
    // index 1 is erin.
    archive->archiveContacts()[1]->remove(); // erin, by name
    // Removing a contact shrinks the list at once, with no settle needed.
    ASSERT_EQ(archive->archiveContacts().size(), 2u);

    // Another owner's archive is not touched.
    archive->open(file, "bob");
    archive->save("erin@example.com", "<font>bob's apple</font>", when);

    // A new service sees only what reached the file.
    archive = std::make_shared<ArchiveService>();
    ASSERT_FALSE(archive->open(file, "alice"));
    EXPECT_EQ(archive->itemsFor("dave@example.com").size(), 1u);
    EXPECT_TRUE(archive->itemsFor("erin@example.com").empty());
    EXPECT_FALSE(archive->inArchive("erin@example.com"));
    // Only dave's first transcript is left with "apple": erin's was removed and frank's says
    // "pear". "second" belonged to the removed item, so its words must be gone.
    EXPECT_EQ(archive->search("apple").size(), 1u);
    EXPECT_EQ(archive->search("second").size(), 0u);
    archive->queryContacts();
    settle();
    std::vector<std::string> addresses;
    for (const auto& contact : archive->archiveContacts())
        addresses.push_back(contact->address());
    EXPECT_EQ(addresses, (std::vector<std::string>{"dave@example.com", "frank@example.com"}));
    ASSERT_FALSE(archive->open(file, "bob"));
    // bob's own erin transcript is still there.
    EXPECT_EQ(archive->search("apple").size(), 1u);
    // Released before raw access, so only the connection below touches the file.
    archive.reset();

    // Every transcript kept has its words, and no words are left of a deleted one.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Yields -1 when the statement gives no row, so a missing table fails the comparison instead
    // of reading a bad column.
    auto count = [&](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        const int n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return n;
    };
    // Three rows remain: dave's first, frank's pear and bob's apple. alice's erin item and the
    // removed "second" are gone.
    EXPECT_EQ(count("SELECT count(*) FROM message_archive"), 3);
    // One word row for each kept transcript, so deletion left no orphaned words.
    EXPECT_EQ(count("SELECT count(*) FROM message_archive_words"), 3);
    sqlite3_close(db);
}

TEST_F(ArchiveServiceTest, ListenersHearPartiesAndFiltersOnALaterPassTheNewestFilterWins) {
    const platform::Date when = platform::Date::fromUnixTime(1'700'000'000);
    // Gives a display name for erin only; every other address resolves to an empty name.
    archive->setNameResolver(
        [](const std::string& address) { return address == "erin@example.com" ? "Erin" : ""; });
    const auto one = archive->save("dave@example.com", "<font>one lemon</font>", when);
    const auto two = archive->save("dave@example.com", "<font>two lemons</font>", when);
    Listener listener;
    archive->setDelegate(&listener);
    archive->queryContacts();
    // Nothing is delivered inside queryContacts itself.
    EXPECT_TRUE(listener.heard.empty()) << "answers come on a later pass";
    settle();
    EXPECT_EQ(listener.heard, std::vector<std::string>{"contactsAll"});

    auto dave = archive->archiveContacts().front();
    dave->setDelegate(&listener);
    // Two filters are issued before any answer. "two" would match only the second item, but
    // "lemon" matches both as a prefix of "lemons", so getting both ids shows the later filter
    // won.
    dave->filterForItemsOfType(0, "two");
    dave->filterForItemsOfType(0, "lemon");
    settle();
    EXPECT_EQ(listener.heard.back(), "itemsAll");
    EXPECT_EQ(std::count(listener.heard.begin(), listener.heard.end(), "itemsAll"), 1)
        << "the superseded filter is not answered";
    EXPECT_EQ(ids(dave->archiveItems()), (std::vector<long long>{one->itemID(), two->itemID()}));

    listener.heard.clear();
    const auto three = archive->save("dave@example.com", "<font>three</font>", when);
    archive->save("erin@example.com", "<font>hi</font>", when);
    // erin is last in the list, and her display name comes from the resolver set above.
    EXPECT_EQ(archive->archiveContacts().back()->nameToDisplay(), "Erin");
    one->remove();
    EXPECT_EQ(ids(dave->archiveItems()), std::vector<long long>{two->itemID()});
    dave->removeDelegate(&listener);
    two->remove();
    three->remove();
    // Saving "three" is heard twice because the listener is both the service's and dave's
    // delegate; erin's item is heard once, then erin as a new party. The ids of consecutive saves
    // differ by one. After dave's delegate is removed, removing his last item drops dave as a
    // party.
    EXPECT_EQ(listener.heard,
              (std::vector<std::string>{"itemAdded:" + std::to_string(three->itemID()),
                                        "itemAdded:" + std::to_string(three->itemID()),
                                        "itemAdded:" + std::to_string(three->itemID() + 1),
                                        "contactAdded:erin@example.com",
                                        "itemRemoved:" + std::to_string(one->itemID()),
                                        "contactRemoved:dave@example.com"}));

    // A filter of a party removed before the answer comes is not answered.
    auto erin = archive->archiveContacts().front();
    // With dave gone, erin is the first and only party.
    erin->setDelegate(&listener);
    listener.heard.clear();
    // The filter is still waiting for its answer when erin is removed; only the removal may be
    // heard.
    erin->filterForItemsOfType(0, "");
    erin->remove();
    settle();
    EXPECT_EQ(listener.heard, std::vector<std::string>{"contactRemoved:erin@example.com"});
    // The listener lives on the stack but the service outlives it until TearDown, so it is
    // detached first.
    archive->removeDelegate(&listener);
}

TEST_F(ArchiveServiceTest, AnArchiveWrittenBeforeWordsWereKeptIsIndexedWhenOpened) {
    archive.reset();
    // The fixture's file is deleted so the table can be made by hand in a layout with no type
    // column and no word table.
    fs::remove(file);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE message_archive (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "owner TEXT NOT NULL, address TEXT NOT NULL, content TEXT NOT NULL, "
                           "saved REAL NOT NULL);"
                           "INSERT INTO message_archive (owner, address, content, saved) VALUES "
                           "('alice', 'dave@example.com', '<font>old news</font>', 0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    archive = std::make_shared<ArchiveService>();
    ASSERT_FALSE(archive->open(file, "alice"));
    // Opening built the word index for the row inserted by hand.
    ASSERT_EQ(archive->search("news").size(), 1u);
    // A row with no stored type reads back as an instant message.
    EXPECT_EQ(archive->search("news").front()->type(), ArchiveItem::instantMessage);
    archive->save("dave@example.com", "<font>new news</font>", platform::Date::now());
    // Items saved after the upgrade are indexed alongside the old one.
    EXPECT_EQ(archive->search("news").size(), 2u);
}

// One party's search is answered through the party's word in the index of words. An archive
// whose index was made without it gets it when opened, and searches the same.
TEST_F(ArchiveServiceTest, OnePartysSearchFindsThatPartysTranscriptsOnlyInANewOrAnOlderIndex) {
    const auto at = [](double t) { return platform::Date::fromUnixTime(t); };
    struct Saved {
        const char* owner;
        const char* address;
        const char* html;
        int type;
    };
    // Five transcripts from two owners. Their position in this list is the index used in each
    // case's expected list.
    const std::vector<Saved> saved = {
        {"alice", "sip:Dave@example.com", "<p>lunch at noon</p>", ArchiveItem::instantMessage},
        {"alice", "dave@example.com", "<p>Café later</p>", ArchiveItem::textMessage},
        {"alice", "erin@example.com", "<p>lunch with erin</p>", ArchiveItem::instantMessage},
        {"mallory", "dave@example.com", "<p>lunch secret</p>", ArchiveItem::instantMessage},
        {"alice", "dave@example.com", "<p>dinner</p>", ArchiveItem::instantMessage},
    };
    struct Case {
        std::string text;
        std::string address;
        int filter;
        std::vector<std::size_t> found; // indexes in `saved`
    };
    // Addresses match regardless of scheme, case or ";transport=tls" parameters. Words match as
    // prefixes ("lat"). A filter of type plus one keeps only that type.
    const std::vector<Case> cases = {
        {"lunch", "dave@example.com", 0, {0}},
        {"LUNCH", "sip:dave@Example.com;transport=tls", 0, {0}},
        {"cafe lat", "dave@example.com", 0, {1}},
        {"cafe", "dave@example.com", ArchiveItem::instantMessage + 1, {}},
        {"cafe", "dave@example.com", ArchiveItem::textMessage + 1, {1}},
        {"lunch", "erin@example.com", 0, {2}},
        {"dinner", "erin@example.com", 0, {}},
        {"lunch", "frank@example.com", 0, {}},
        {"", "dave@example.com", 0, {0, 1, 4}},
    };
    // Opens one service per owner. Every id of both owners is gathered and sorted, so id[i] is the
    // i-th transcript saved, given that ids grow with each save.
    const auto check = [&](const char* when) {
        std::map<std::string, std::shared_ptr<ArchiveService>> byOwner;
        for (const char* owner : {"alice", "mallory"}) {
            byOwner[owner] = std::make_shared<ArchiveService>();
            ASSERT_FALSE(byOwner[owner]->open(file, owner));
        }
        // The items' ids in the order saved.
        std::vector<long long> id = ids(byOwner["alice"]->search(""));
        for (const long long mallorys : ids(byOwner["mallory"]->search("")))
            id.push_back(mallorys);
        std::sort(id.begin(), id.end());
        // The streamed label tells which state of the index failed.
        ASSERT_EQ(id.size(), saved.size()) << when;
        for (const auto& c : cases) {
            std::vector<long long> expected;
            for (const std::size_t i : c.found)
                expected.push_back(id[i]);
            EXPECT_EQ(ids(byOwner["alice"]->search(c.text, c.address, c.filter)), expected)
                << when << ": '" << c.text << "' with " << c.address;
        }
        // mallory's search for dave finds only her own transcript, never alice's.
        EXPECT_EQ(ids(byOwner["mallory"]->search("lunch", "dave@example.com")),
                  std::vector<long long>{id[3]})
            << when;
    };

    // Each save goes through its own service and connection, opened for that transcript's owner.
    for (const auto& s : saved) {
        auto service = std::make_shared<ArchiveService>();
        ASSERT_FALSE(service->open(file, s.owner));
        ASSERT_TRUE(service->save(s.address, s.html, at(100), s.type));
    }
    // The fixture's alice connection is released before the checks open their own.
    archive.reset();
    check("made with the party's word");

    // The party's word is no word of a transcript: searching for it finds nothing.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // Reads the stored party word from the index itself, without decoding it.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT party FROM message_archive_words LIMIT 1", -1, &stmt,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const std::string partyWord = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    {
        auto alice = std::make_shared<ArchiveService>();
        ASSERT_FALSE(alice->open(file, "alice"));
        // The party word is kept in its own column, apart from the transcript words, so a text
        // search for it matches nothing.
        EXPECT_TRUE(alice->search(partyWord).empty()) << partyWord;
    }

    // The index as it was made before it held the parties' words.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE VIRTUAL TABLE old_words USING fts5(words, tokenize = "
                           "'unicode61 remove_diacritics 2');"
                           "INSERT INTO old_words (rowid, words) SELECT rowid, words FROM "
                           "message_archive_words;"
                           "DROP TABLE message_archive_words;"
                           "ALTER TABLE old_words RENAME TO message_archive_words;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // Opening must give the older index its party words, so every case answers the same as before.
    check("made before the party's word");
}

} // namespace

namespace {

TEST_F(ArchiveServiceTest, ATranscriptArchivedAsItGrowsStaysOneItemFoundByItsNewWords) {
    Listener listener;
    archive->setDelegate(&listener);
    // Saved with a "sip:" prefix; the address reads back without it.
    const auto first = archive->save("sip:bob@example.com", "<div><font>hello</font></div>",
                                     platform::Date::fromUnixTime(100));
    ASSERT_TRUE(first);
    // Rewrites the item under the same id with longer content and a later date, and returns the
    // item.
    const auto grown =
        archive->update(first->itemID(), "<div><font>hello</font><font>lunch tomorrow</font></div>",
                        platform::Date::fromUnixTime(200));
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->itemID(), first->itemID());
    EXPECT_EQ(grown->address(), "bob@example.com");
    const auto items = archive->itemsFor("bob@example.com");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NE(items[0]->content().find("lunch tomorrow"), std::string::npos);
    EXPECT_DOUBLE_EQ(items[0]->date().unixTime(), 200);
    // Both the new word and the old one are found through the single item.
    EXPECT_EQ(ids(archive->search("lunch")), std::vector<long long>{first->itemID()});
    EXPECT_EQ(ids(archive->search("hello")), std::vector<long long>{first->itemID()});
    // The last notice heard is still the save's.
    EXPECT_EQ(listener.heard.back(), "itemAdded:" + std::to_string(first->itemID()))
        << "an update is not a new item";

    // The words follow the transcript, not what it said before; a restart keeps it all.
    archive->update(first->itemID(), "<div><font>dinner</font></div>",
                    platform::Date::fromUnixTime(300));
    // The index follows the current content, so "lunch" from the previous version is gone.
    EXPECT_TRUE(archive->search("lunch").empty());
    archive->removeDelegate(&listener);
    archive = std::make_shared<ArchiveService>();
    ASSERT_FALSE(archive->open(file, "alice"));
    EXPECT_EQ(ids(archive->search("dinner")), std::vector<long long>{first->itemID()});

    // Gone or another owner's: nothing is written.
    EXPECT_FALSE(archive->update(first->itemID() + 100, "x", platform::Date::fromUnixTime(1)));
    auto other = std::make_shared<ArchiveService>();
    ASSERT_FALSE(other->open(file, "mallory"));
    // Another owner cannot rewrite alice's item, and the content check after it shows nothing
    // changed.
    EXPECT_FALSE(other->update(first->itemID(), "x", platform::Date::fromUnixTime(1)));
    EXPECT_NE(archive->itemsFor("bob@example.com")[0]->content().find("dinner"), std::string::npos);
}

// A word search joins its hits to listing columns it keeps between searches: whatever changed
// the archive since, through this service or another connection to the file, is seen.
TEST_F(ArchiveServiceTest, AWordSearchSeesEveryChangeMadeSinceTheLastOne) {
    const auto at = [](double t) { return platform::Date::fromUnixTime(t); };
    const auto lunch = archive->save("bob@example.com", "<p>lunch at noon</p>", at(100));
    const auto text = archive->save("carol@example.com", "<p>lunch by text</p>", at(110),
                                    ArchiveItem::textMessage);
    ASSERT_TRUE(lunch && text);
    EXPECT_EQ(ids(archive->search("lunch")), (std::vector<long long>{lunch->itemID(), text->itemID()}));
    // An empty address means no party filter; the type filter alone keeps the text message.
    EXPECT_EQ(ids(archive->search("lunch", {}, ArchiveItem::textMessage + 1)),
              std::vector<long long>{text->itemID()});

    // Saved, grown and removed through this service.
    const auto dave = archive->save("Dave@Example.com", "<p>lunch again</p>", at(120));
    archive->update(lunch->itemID(), "<p>lunch moved</p>", at(130));
    archive->removeItem(*text);
    const auto found = archive->search("lunch");
    // The order follows the ids, not the dates: lunch, moved to 130, still comes before dave at
    // 120.
    ASSERT_EQ(ids(found), (std::vector<long long>{lunch->itemID(), dave->itemID()}));
    EXPECT_DOUBLE_EQ(found[0]->date().unixTime(), 130);
    EXPECT_EQ(found[0]->address(), "bob@example.com");
    EXPECT_EQ(found[1]->address(), "dave@example.com");
    EXPECT_EQ(found[1]->type(), ArchiveItem::instantMessage);
    EXPECT_EQ(found[1]->content(), "<p>lunch again</p>");

    // Written by another connection (another service on the file; another owner's items
    // never show).
    auto other = std::make_shared<ArchiveService>();
    ASSERT_FALSE(other->open(file, "alice"));
    const auto erin = other->save("erin@example.com", "<p>lunch elsewhere</p>", at(140));
    auto mallory = std::make_shared<ArchiveService>();
    ASSERT_FALSE(mallory->open(file, "mallory"));
    // mallory's lunch must never show in alice's results.
    mallory->save("bob@example.com", "<p>lunch secret</p>", at(150));
    // Rewritten by the other connection; the next search must show the new date, 160.
    other->update(dave->itemID(), "<p>lunch later</p>", at(160));
    EXPECT_EQ(ids(archive->search("lunch")),
              (std::vector<long long>{lunch->itemID(), dave->itemID(), erin->itemID()}));
    EXPECT_DOUBLE_EQ(archive->search("later")[0]->date().unixTime(), 160);
    // Removing bob through the other service takes alice's bob transcript out of the first
    // service's results.
    ASSERT_TRUE(other->removeContact(*std::make_shared<ArchiveContact>(other, "bob@example.com",
                                                                      "Bob")));
    EXPECT_EQ(ids(archive->search("lunch")),
              (std::vector<long long>{dave->itemID(), erin->itemID()}));
}

// The program before this one can still hold the database while it ends: the archive waits
// for it as long as the engine's store does, rather than keeping the session's chats in memory
// where a kill loses them.
TEST_F(ArchiveServiceTest, OpeningWaitsForTheProgramStillEndingAndKeepsChatsInTheFile) {
    // The fixture's connection is closed, so only the raw connection below holds the file.
    archive->close();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // An exclusive transaction locks the database against the open that follows.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Held longer than a short wait would last, well within the store's.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    // Must wait through the lock rather than fail or fall back to memory.
    const auto error = archive->open(file, "alice");
    release.join();
    EXPECT_EQ(error, std::nullopt) << "the archive gave up on a database held for a moment";
    ASSERT_TRUE(archive->save("bob@example.com", "Dinner at eight?", platform::Date::now()));
    // What a later start reads: the chat is in the file.
    sqlite3_stmt* rows = nullptr;
    // Read through the other connection, so the count reflects what is on disk.
    ASSERT_EQ(sqlite3_prepare_v2(other,
                                 "SELECT count(*) FROM message_archive WHERE content LIKE "
                                 "'%Dinner at eight%'",
                                 -1, &rows, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(rows), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(rows, 0), 1);
    sqlite3_finalize(rows);
    sqlite3_close(other);
}

TEST_F(ArchiveServiceTest, TheDatabaseIsTheUsersAloneWhateverTheUmask) {
    archive.reset();
    fs::remove(file);
    // With umask 0, a file created with default modes would be readable by everyone; the umask is
    // process-wide and is restored right after the open.
    const mode_t old = ::umask(0);
    archive = std::make_shared<ArchiveService>();
    const auto error = archive->open(file, "alice");
    ::umask(old);
    ASSERT_FALSE(error);
    archive->save("bob@example.com", "<font>secret</font>", platform::Date::fromUnixTime(1));
    // After a save the file has exactly owner read and write.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // An older database readable by others is closed to them when opened.
    archive.reset();
    // Group and other read are added, and reopening must take them away.
    fs::permissions(file, fs::perms::others_read | fs::perms::group_read, fs::perm_options::add);
    archive = std::make_shared<ArchiveService>();
    ASSERT_FALSE(archive->open(file, "alice"));
    EXPECT_EQ(fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
}

} // namespace
