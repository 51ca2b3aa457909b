#include "engine/DirectoryMatching.h"
#include "engine/LdapDirectory.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_TRUE(rangesOfString("Ada", "ada", true, true).empty());
}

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
    EXPECT_EQ(LdapConnection::escapedFilterValue(std::string("x\\y\0z", 5)), "x\\5cy\\00z");

    settings.queryExpression = " objectClass=inetOrgPerson ";
    search.kind = LdapSearch::Kind::all;
    EXPECT_EQ(LdapConnection::filterFor(settings, search), "(objectClass=inetOrgPerson)");

    search.kind = LdapSearch::Kind::extended;
    search.firstName = "Ada";
    settings.keys.location = "l";
    search.city = "Leeds";
    EXPECT_EQ(LdapConnection::filterFor(settings, search),
              "(&(objectClass=inetOrgPerson)(givenName=Ada*)(l=*Leeds*))");
}

TEST(LdapConnectionTest, NoServerSetIsAConnectionFailureWithItsReason) {
    LdapConnection connection;
    const LdapAnswer answer = connection.search(LdapSettings{}, LdapSearch{});
    if (!LdapConnection::libraryAvailable())
        GTEST_SKIP() << "libldap is not installed";
    EXPECT_EQ(answer.status, OVDirectoryStatus::statusConnectionFailed);
    EXPECT_EQ(answer.reason, "No directory server is set.");
}

} // namespace
