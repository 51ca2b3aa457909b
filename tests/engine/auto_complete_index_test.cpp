#include "engine/AutoCompleteIndex.h"
#include "engine/OVContactManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::shared_ptr<OVEntity> contact(long long id, std::string name,
                                  std::vector<std::pair<std::string, std::string>> fields) {
    auto entity = std::make_shared<OVEntity>(id, OVEntity::typeLogicalContact, std::move(name));
    for (auto& [field, value] : fields)
        entity->updateField(std::move(field), std::move(value));
    return entity;
}

// The contacts suggested for the text, as "id name <address>", in the order given.
std::vector<std::string> suggested(const AutoCompleteIndex& index, std::string_view text,
                                   int limit = 10) {
    std::vector<std::string> out;
    for (const auto& s : index.suggestions(text, limit))
        if (s.isContact)
            out.push_back(std::to_string(s.entityID) + " " + s.displayName + " <" + s.address +
                          ">");
    return out;
}

} // namespace

TEST(AutoCompleteIndex, ContactsAreFoundByTheirTermsUntilRemovedOrCleared) {
    AutoCompleteIndex index;
    ASSERT_EQ(index.open(std::nullopt), std::nullopt);
    index.addContacts({
        contact(1, "Bob Builder", {{"softphone", "sip:bob@sip.example"}, {"mobile", "+1 555 0101"}}),
        contact(2, "Bobby Tables", {{"work", "+1 555 0102"}, {"email", "bobby@mail.example"}}),
        // The same address as Bob's: offered once, as the contact whose term comes first.
        contact(3, "Robert Builder", {{"softphone", "SIP:BOB@sip.example"}}),
        std::make_shared<OVEntity>(4, OVEntity::typeGroup, "Bob's group"),
    });

    const struct {
        const char* typed;
        std::vector<std::string> expected;
    } cases[] = {
        // By term, then in the order the terms were added.
        {"bob", {"1 Bob Builder <sip:bob@sip.example>", "1 Bob Builder <+1 555 0101>",
                 "2 Bobby Tables <+1 555 0102>"}},
        {"bu", {"1 Bob Builder <sip:bob@sip.example>", "1 Bob Builder <+1 555 0101>"}},
        {"rob bu", {"3 Robert Builder <SIP:BOB@sip.example>"}},
        {"15550102", {"2 Bobby Tables <+1 555 0102>"}},
        {"1555010", {"1 Bob Builder <+1 555 0101>", "2 Bobby Tables <+1 555 0102>"}},
        {"mail", {}}, // e-mail is no callable field
        {"group", {}},
        {"zed", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(suggested(index, c.typed), c.expected) << c.typed;
    EXPECT_EQ(suggested(index, "bob", 1),
              std::vector<std::string>{"1 Bob Builder <sip:bob@sip.example>"})
        << "at most the limit";

    index.removeContacts({1, 99});
    EXPECT_EQ(suggested(index, "bob"), (std::vector<std::string>{
                                           "3 Robert Builder <SIP:BOB@sip.example>",
                                           "2 Bobby Tables <+1 555 0102>"}))
        << "the removed contact's terms are gone, Robert's address is his own now";
    index.ContactsRemoved({contact(2, "Bobby Tables", {})});
    EXPECT_EQ(suggested(index, "bob"),
              std::vector<std::string>{"3 Robert Builder <SIP:BOB@sip.example>"});

    // Added again under a new name, a contact is found by that name only.
    index.addContacts({contact(1, "Wendy Builder", {{"softphone", "sip:wendy@sip.example"}})});
    EXPECT_EQ(suggested(index, "wen"),
              std::vector<std::string>{"1 Wendy Builder <sip:wendy@sip.example>"});
    EXPECT_EQ(suggested(index, "bob"),
              std::vector<std::string>{"3 Robert Builder <SIP:BOB@sip.example>"});

    index.clearContacts();
    EXPECT_TRUE(suggested(index, "b").empty());
    index.addContacts({contact(5, "Ann", {{"softphone", "sip:ann@sip.example"}})});
    EXPECT_EQ(suggested(index, "ann"), std::vector<std::string>{"5 Ann <sip:ann@sip.example>"});

    // The contacts belong to the open index: closed or opened again, it holds none.
    ASSERT_EQ(index.open(std::nullopt), std::nullopt);
    EXPECT_TRUE(suggested(index, "ann").empty());
    index.close();
    index.addContacts({contact(6, "Ann", {{"softphone", "sip:ann@sip.example"}})});
    EXPECT_TRUE(index.suggestions("ann", 10).empty());
}

TEST(AutoCompleteIndex, OnlyTheLimitTimesFourDistinctContactAddressesAreLookedAtAWord) {
    // Twelve addresses under "acme", of which only the last four match every typed word: with
    // a limit of 2 the index looks at the first eight under "acme" and finds none of them, then
    // finds the Zulus under "zu"; with 3, at all twelve under "acme".
    AutoCompleteIndex index;
    ASSERT_EQ(index.open(std::nullopt), std::nullopt);
    std::vector<std::shared_ptr<OVEntity>> contacts;
    for (int i = 0; i < 12; ++i)
        contacts.push_back(contact(i + 1, i < 8 ? "Acme Desk" : "Acme Zulu",
                                   {{"softphone", "sip:desk" + std::to_string(10 + i) +
                                                      "@acme.example"}}));
    index.addContacts(contacts);
    EXPECT_EQ(suggested(index, "acme zu", 2),
              (std::vector<std::string>{"9 Acme Zulu <sip:desk18@acme.example>",
                                        "10 Acme Zulu <sip:desk19@acme.example>"}));
    EXPECT_EQ(suggested(index, "acme zu", 3).size(), 3u);
    EXPECT_EQ(suggested(index, "zulu acme", 10).size(), 4u);
}

// A word that begins thousands of names and a rare one ("person 4242"): the rare word's range
// finds the contact the common word's first candidates did not hold.
TEST(AutoCompleteIndex, ARareWordFindsWhatACommonWordsFirstCandidatesMiss) {
    AutoCompleteIndex index;
    ASSERT_EQ(index.open(std::nullopt), std::nullopt);
    std::vector<std::shared_ptr<OVEntity>> people;
    for (int i = 0; i < 5000; ++i)
        people.push_back(contact(i + 1, "Person " + std::to_string(i),
                                 {{"mobile", "+1 555 " + std::to_string(1000000 + i)}}));
    index.addContacts(people);
    EXPECT_EQ(suggested(index, "person 4242", 3),
              std::vector<std::string>{"4243 Person 4242 <+1 555 1004242>"});
    EXPECT_EQ(suggested(index, "4242 person", 3),
              std::vector<std::string>{"4243 Person 4242 <+1 555 1004242>"});
}

// Many contacts at once (an import) are indexed a slice a pass through the poster; a
// suggestion asked meanwhile finds all of them, a contact removed while waiting is never
// indexed, and work posted for an index gone is dropped.
TEST(AutoCompleteIndex, ManyContactsAreIndexedASliceAPassAndFoundMeanwhile) {
    std::vector<std::function<void()>> posted;
    auto index = std::make_unique<AutoCompleteIndex>();
    ASSERT_EQ(index->open(std::nullopt), std::nullopt);
    index->setPoster([&posted](std::function<void()> work) { posted.push_back(std::move(work)); });
    const auto many = [](long long first, std::size_t count) {
        std::vector<std::shared_ptr<OVEntity>> made;
        for (std::size_t i = 0; i < count; ++i) {
            const long long id = first + static_cast<long long>(i);
            made.push_back(contact(id, "Person " + std::to_string(id),
                                   {{"softphone", "sip:p" + std::to_string(id) + "@sip.example"}}));
        }
        return made;
    };

    index->addContacts(many(1, 10));
    EXPECT_FALSE(index->indexing()) << "a few are indexed at once";
    EXPECT_TRUE(posted.empty());

    const std::size_t count = AutoCompleteIndex::kContactsIndexedAPass * 2 + 500;
    index->ContactsAdded(many(1000, count));
    EXPECT_TRUE(index->indexing());
    ASSERT_EQ(posted.size(), 1u);
    auto pass = std::move(posted.front());
    posted.clear();
    pass();
    EXPECT_TRUE(index->indexing()) << "a slice a pass";
    ASSERT_EQ(posted.size(), 1u) << "and the next one posted";

    // Removed while waiting: never found, however the passes go on.
    const long long last = 1000 + static_cast<long long>(count) - 1;
    index->removeContacts({last});
    EXPECT_EQ(suggested(*index, "person 1000"),
              std::vector<std::string>{"1000 Person 1000 <sip:p1000@sip.example>"});
    EXPECT_EQ(suggested(*index, "p" + std::to_string(last - 1) + "@"),
              std::vector<std::string>{std::to_string(last - 1) + " Person " +
                                       std::to_string(last - 1) + " <sip:p" +
                                       std::to_string(last - 1) + "@sip.example>"})
        << "a suggestion catches up with every contact waiting";
    EXPECT_TRUE(suggested(*index, "p" + std::to_string(last) + "@").empty());
    EXPECT_FALSE(index->indexing());

    // A pass posted before the index went finds nothing to do, and no index.
    index->ContactsAdded(many(5000, count));
    ASSERT_FALSE(posted.empty());
    index.reset();
    for (auto& work : posted)
        work();
}

// Many contacts removed at once (a list an import replaces) leave the index a slice a pass as
// well, before any added after them is indexed: a suggestion asked meanwhile offers none of
// them, and one removed and then added again is found.
TEST(AutoCompleteIndex, ManyContactsRemovedLeaveASliceAPassAndAreNeverSuggested) {
    std::vector<std::function<void()>> posted;
    AutoCompleteIndex index;
    ASSERT_EQ(index.open(std::nullopt), std::nullopt);
    index.setPoster([&posted](std::function<void()> work) { posted.push_back(std::move(work)); });
    const auto runPosted = [&posted] {
        int passes = 0;
        while (!posted.empty() && passes < 1000) {
            auto work = std::move(posted.front());
            posted.erase(posted.begin());
            work();
            ++passes;
        }
        return passes;
    };
    std::vector<std::shared_ptr<OVEntity>> old;
    const std::size_t count = AutoCompleteIndex::kContactsIndexedAPass * 2 + 500;
    for (std::size_t i = 0; i < count; ++i) {
        const auto id = std::to_string(i + 1);
        old.push_back(contact(static_cast<long long>(i + 1), "Old " + id,
                              {{"softphone", "sip:o" + id + "@sip.example"}}));
    }
    index.addContacts(old);
    runPosted();
    ASSERT_FALSE(index.indexing());
    ASSERT_EQ(suggested(index, "o2500@").size(), 1u);

    index.ContactsRemoved(old);
    index.addContacts({contact(90000, "New One", {{"softphone", "sip:new@sip.example"}})});
    EXPECT_TRUE(index.indexing()) << "not taken out in one go";
    EXPECT_EQ(runPosted(), 3) << "a slice a pass, the one added after them in the last";
    EXPECT_TRUE(suggested(index, "old").empty());
    EXPECT_EQ(suggested(index, "new"),
              std::vector<std::string>{"90000 New One <sip:new@sip.example>"});

    index.addContacts(old);
    runPosted();
    index.ContactsRemoved(old);
    index.addContacts({old[1]});
    EXPECT_TRUE(index.indexing());
    EXPECT_EQ(suggested(index, "old"), std::vector<std::string>{"2 Old 2 <sip:o2@sip.example>"})
        << "a suggestion catches up: the rest gone, the one added again found";
    EXPECT_FALSE(index.indexing());
}
