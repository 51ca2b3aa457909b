/*
 * Tests directory search without an engine: case-folding text matching that returns byte ranges,
 * LDAP filter building and escaping, a prebuilt index that must agree with plain matching and can
 * narrow from an earlier answer, name sorting, and a live LDAP connection against a local slapd
 * fixture. The index test builds its expected answer by running rangesOfString over each field, so
 * the index and the matching are checked against each other across scripts. The connection tests
 * skip when libldap is missing or the fixture server does not start.
 */
#include "engine/DirectoryIndex.h"
#include "engine/DirectoryMatching.h"
#include "engine/LdapDirectory.h"
#include "fixtures/SlapdDirectory.h"

#include <array>
#include <gtest/gtest.h>

namespace {

// Each range is {byte offset, byte length}. "Иван " is four two-byte letters plus a space, so
// "смир" starts at byte 9 and runs 8 bytes. "Νίκος " puts "γεω" at 11, 6 bytes long. An ideograph
// is 3 bytes. "aaaa" gives non-overlapping {0,2} and {2,2}. An empty text or empty search finds
// nothing.
TEST(DirectoryMatchingTest, RangesAreFoundByCaseFoldingAtWordStartsOrAnywhere) {
    struct Case {
        const char* text;
        const char* search;
        bool startOfWord;
        std::vector<TextByteRange> ranges;
    };
    const std::string cyrillic = "Иван Смирнов";
    const Case cases[] = {
        {"Ada Lovelace", "love", true, {{4, 4}}},
        {"Ada Lovelace", "lace", true, {}},           // inside a word: not for names
        {"Ada Lovelace", "lace", false, {{8, 4}}},    // numbers match anywhere
        {"Иван Смирнов", "смир", true, {{9, 8}}},     // Cyrillic folds, byte ranges
        {"Νίκος Γεωργίου", "γεω", true, {{11, 6}}},   // Greek folds
        {"王伟", "伟", true, {{3, 3}}},               // each ideograph may begin a word
        {"+1 555 00042", "0004", false, {{7, 4}}},
        {"Ada", "", true, {}},
        {"", "Ada", true, {}},
        {"aaaa", "aa", false, {{0, 2}, {2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.search);
        EXPECT_EQ(rangesOfString(c.text, c.search, false, c.startOfWord), c.ranges);
    }
    // With the third argument true, lowercase "ada" no longer matches "Ada".
    EXPECT_TRUE(rangesOfString("Ada", "ada", true, true).empty());
}

// Each '*', ')' and '(' in the user's text becomes \2a, \29 and \28, the LDAP filter string
// escapes, so the whole text stays one value. The name and the phone are matched anywhere, the
// first name only as a prefix.
TEST(LdapFilterTest, TheUsersTextIsEscapedAndNeverReadAsFilterSyntax) {
    LdapSettings settings;
    settings.keys.displayName = "cn";
    settings.keys.firstName = "givenName";
    settings.keys.work = "telephoneNumber";
    LdapSearch search;
    search.kind = LdapSearch::Kind::text;
    search.text = "a*)(uid=*";
    EXPECT_EQ(LdapConnection::filterFor(settings, search),
              "(&(objectClass=person)(|(cn=*a\\2a\\29\\28uid=\\2a*)(givenName=a\\2a\\29\\28uid="
              "\\2a*)(telephoneNumber=*a\\2a\\29\\28uid=\\2a*)))");
    // A backslash becomes \5c and NUL becomes \00; the explicit length of 5 keeps the NUL in the
    // input.
    EXPECT_EQ(LdapConnection::escapedFilterValue(std::string("x\\y\0z", 5)), "x\\5cy\\00z");

    // A custom query expression is trimmed and wrapped in parentheses in place of
    // objectClass=person; a search for everything uses it alone.
    settings.queryExpression = " objectClass=inetOrgPerson ";
    search.kind = LdapSearch::Kind::all;
    EXPECT_EQ(LdapConnection::filterFor(settings, search), "(objectClass=inetOrgPerson)");

    // An extended search ANDs the expression with each filled field: the first name as a prefix,
    // the city anywhere.
    search.kind = LdapSearch::Kind::extended;
    search.firstName = "Ada";
    settings.keys.location = "l";
    search.city = "Leeds";
    EXPECT_EQ(LdapConnection::filterFor(settings, search),
              "(&(objectClass=inetOrgPerson)(givenName=Ada*)(l=*Leeds*))");
}

// The live filter's index must keep exactly the entries the engine's matching keeps, in every
// script, for one text and for the extended search's fields.
TEST(DirectoryIndexTest, KeepsWhatTheEnginesMatchingKeepsAndNarrowsFromTheLastAnswer) {
    std::vector<DirectoryEntryFields> people;
    for (int i = 0; i < 150; ++i) {
        // 150 fixture people taken at every seventh index; every ninth gets a title with a comma,
        // a hyphen and an ampersand, so that searches like "-" and "r&d" have something to find.
        const slapd_fixture::Person p = slapd_fixture::person(i * 7);
        DirectoryEntryFields f;
        f.UUID = p.uid;
        f.displayName = p.cn;
        f.firstName = p.givenName;
        f.lastName = p.sn;
        f.title = i % 9 == 0 ? "Vice-President, R&D" : p.title;
        f.department = p.department;
        f.location = p.location;
        f.work = p.work;
        f.mobile = p.mobile;
        f.group = p.department;
        people.push_back(f);
    }
    std::vector<std::shared_ptr<OVDirectoryItem>> items;
    for (const auto& f : people)
        items.push_back(std::make_shared<OVDirectoryItem>(f, std::weak_ptr<ConversationService>()));
    const std::vector<std::string> properties{"displayName", "title", "work"};
    const DirectoryIndex index(items, properties);

    // The expected answer, rebuilt from the fields: in a plain search the name and title match at
    // word starts and the work number anywhere; in an extended search every filled field must
    // match, the phone against either the work or the mobile number.
    const auto expected = [&](const DirectoryFilter& filter) {
        const auto has = [](const std::string& text, const std::string& search, bool anywhere) {
            return !rangesOfString(text, search, false, !anywhere).empty();
        };
        std::vector<std::uint32_t> kept;
        for (std::uint32_t i = 0; i < people.size(); ++i) {
            const DirectoryEntryFields& f = people[i];
            bool keep;
            if (!filter.extended)
                keep = filter.text.empty() || has(f.displayName, filter.text, false) ||
                       has(f.title, filter.text, false) || has(f.work, filter.text, true);
            else
                keep = (filter.firstName.empty() || has(f.firstName, filter.firstName, false)) &&
                       (filter.lastName.empty() || has(f.lastName, filter.lastName, false)) &&
                       (filter.department.empty() || has(f.department, filter.department, false)) &&
                       (filter.telNo.empty() || has(f.work, filter.telNo, true) ||
                        has(f.mobile, filter.telNo, true)) &&
                       (filter.city.empty() || has(f.location, filter.city, false));
            if (keep)
                kept.push_back(i);
        }
        return kept;
    };
    std::vector<DirectoryFilter> filters;
    // The texts take in empty, single letters, mixed case, Cyrillic, Greek, Chinese and
    // Devanagari, digits, spaces, punctuation, and texts that match nothing.
    for (const char* text : {"", "a", "ad", "ADA L", "lovelace", "ove", "смир", "СМИРНОВ", "γεω",
                             "王", "伟", "अनि", "शर्मा", "00", "555 0", "+1", "-", "r&d", "president",
                             "r", " ", "zzz", "Ada Lovelace 1"}) {
        DirectoryFilter filter;
        filter.text = text;
        filters.push_back(filter);
    }
    const std::vector<std::array<const char*, 4>> extended = {
        {"ada", "", "", ""}, {"", "смир", "Sales", ""}, {"", "", "", "7700"}, {"g", "h", "", "0"}};
    for (const auto& [first, last, department, tel] : extended) {
        DirectoryFilter filter;
        filter.extended = true;
        filter.firstName = first;
        filter.lastName = last;
        filter.department = department;
        filter.telNo = tel;
        filters.push_back(filter);
    }
    for (const DirectoryFilter& filter : filters) {
        SCOPED_TRACE(filter.extended ? filter.firstName + "/" + filter.lastName + "/" +
                                           filter.department + "/" + filter.telNo
                                     : "\"" + filter.text + "\"");
        // The index is built over displayName, title and work, the same three fields the plain
        // search in the expected answer checks.
        const auto all = index.matching(filter);
        EXPECT_EQ(all, expected(filter));
        // A longer text searched only among what the shorter one kept finds the same.
        DirectoryFilter longer = filter;
        (filter.extended ? longer.firstName : longer.text) += "a";
        ASSERT_TRUE(longer.narrows(filter));
        // Appending "a" (to the first name in extended filters) gives a narrower filter; matching
        // it only over the earlier result must equal a full recomputation.
        EXPECT_EQ(index.matching(longer, &all), expected(longer));
    }
    DirectoryFilter wider;
    wider.text = "ad";
    DirectoryFilter other;
    other.text = "a";
    // "a" does not narrow "ad": the shorter text can keep entries the longer one dropped.
    EXPECT_FALSE(other.narrows(wider));
}

TEST(DirectoryIndexTest, EntriesAreSortedByNameLetterCaseAside) {
    std::vector<DirectoryEntryFields> entries(5);
    const char* names[] = {"bob", "Alice", "alan", "Émile", "Bob"};
    for (int i = 0; i < 5; ++i) {
        entries[i].displayName = names[i];
        entries[i].UUID = std::to_string(i);
    }
    sortDirectoryEntries(entries);
    std::vector<std::string> sorted;
    for (const auto& entry : entries)
        sorted.push_back(entry.displayName);
    // Order ignores letter case, so "alan" comes before "Alice" and "Émile" sorts last.
    EXPECT_EQ(sorted, (std::vector<std::string>{"alan", "Alice", "bob", "Bob", "Émile"}));
}

// A server that hands out huge values, control characters in names, or more entries than
// asked for: the connection keeps no more than the size limit, no value longer than the cap
// and no control character.
TEST(LdapConnectionTest, AHostileServersValuesAreCutAndCleanedAndNoMoreThanTheLimitIsKept) {
    if (!LdapConnection::libraryAvailable())
        GTEST_SKIP() << "libldap is not installed";
    const auto folder = std::filesystem::temp_directory_path() /
                        ("lumiq-slapd-hostile-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    // Local slapd fixture; the size-limit cases below show that the directory it serves holds 301
    // entries.
    slapd_fixture::Server server(folder, 300, 0, true);
    if (!server.running())
        GTEST_SKIP() << server.whyNot();
    LdapSettings settings;
    settings.server = server.url();
    settings.rootDn = slapd_fixture::Server::base;
    settings.keys.displayName = "cn";
    settings.keys.lastName = "sn";
    settings.keys.title = "title";
    settings.keys.work = "telephoneNumber";
    LdapConnection connection;

    LdapSearch one;
    one.kind = LdapSearch::Kind::text;
    // The hostile number finds exactly one entry: its name comes back with the control character
    // dropped, and its title is cut to exactly maximumValueBytes.
    one.text = slapd_fixture::Server::hostileNumber;
    const LdapAnswer hostile = connection.search(settings, one);
    ASSERT_EQ(hostile.status, OVDirectoryStatus::statusOK) << hostile.reason;
    ASSERT_EQ(hostile.entries.size(), 1u);
    EXPECT_EQ(hostile.entries[0].displayName, "Eve Mal[31mory");
    EXPECT_EQ(hostile.entries[0].title, std::string(LdapConnection::maximumValueBytes, 'x'));

    struct Case {
        long sizeLimit;
        std::size_t kept;
        int status;
    };
    // A limit of 50 keeps 50 and reports statusTimeoutReached; a limit of 301 returns everything
    // with OK; 0 applies no limit and also returns all 301.
    const Case cases[] = {
        {50, 50, OVDirectoryStatus::statusTimeoutReached},
        {301, 301, OVDirectoryStatus::statusOK},
        {0, 301, OVDirectoryStatus::statusOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeLimit);
        settings.sizeLimit = c.sizeLimit;
        const LdapAnswer all = connection.search(settings, LdapSearch{});
        EXPECT_EQ(all.status, c.status) << all.reason;
        EXPECT_EQ(all.entries.size(), c.kept);
    }
    server.stop();
    std::filesystem::remove_all(folder);
}

TEST(LdapConnectionTest, NoServerSetIsAConnectionFailureWithItsReason) {
    LdapConnection connection;
    // The search runs before the library check, so it runs whether or not libldap is present; only
    // with the library is an empty server setting checked as a connection failure with this
    // reason.
    const LdapAnswer answer = connection.search(LdapSettings{}, LdapSearch{});
    if (!LdapConnection::libraryAvailable())
        GTEST_SKIP() << "libldap is not installed";
    EXPECT_EQ(answer.status, OVDirectoryStatus::statusConnectionFailed);
    EXPECT_EQ(answer.reason, "No directory server is set.");
}

} // namespace
