/*
 * Tests the contact manager reached through the engine's phone service: presence cycling, merging,
 * splitting, deleting, favourites, blocks, shared groups and address lookup. Most tests start a
 * session, change contacts through the manager or the entities it returns, then sign out, advance
 * time with pass() and start again to prove the store kept the change. The fixture's helpers find
 * contacts by display name and read their default presence. Small free functions turn addresses,
 * group lines, favourites and lookup results into string lists, so one expectation compares a
 * whole state. Two tests call loadSession directly, with provisioned configs and their own files
 * under tmp instead of startSession.
 */
#include "EngineTestSupport.h"
#include "engine/ContactStore.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <gtest/gtest.h>

using namespace engine_test;

namespace {

// Fixture whose static helpers always re-fetch the manager from the engine, so they see the
// manager's current state after logouts and fresh sessions.
class ContactStoreTest : public EngineTest {
protected:
    // Fetched anew on each call rather than cached, so no test keeps a pointer from before a
    // sign-out.
    static std::shared_ptr<OVContactManager> manager() {
        return engine().phoneService()->getContactManager();
    }
    // Linear search by exact display name that returns the first match. Returns nullptr when no
    // contact has that name, which is how the tests assert that a contact is gone.
    static std::shared_ptr<OVEntity> contactNamed(std::string_view name) {
        for (const auto& contact : manager()->allContacts()) {
            if (contact->displayName() == name) {
                return contact;
            }
        }
        return nullptr;
    }
    // Reads status and message from the contact's default presence so one EXPECT_EQ can compare
    // both.
    static std::pair<OVPresenceStatus, std::string> presenceOf(std::string_view name) {
        const auto contact = contactNamed(name);
        if (!contact) {
            // ADD_FAILURE is non-fatal. The test goes on, and the default-constructed pair
            // returned below then fails the caller's comparison as well.
            ADD_FAILURE() << "no contact " << name;
            return {};
        }
        return {contact->defaultPresence()->status(), contact->defaultPresence()->message()};
    }
};

} // namespace

// Drives the timed presence cycle of the demo contacts. One contact starts available with an empty
// message and another starts busy; the steps land 4 s apart.
TEST_F(ContactStoreTest, TheDemoContactsTakeTurnsThroughTheirPresenceCycles) {
    startSession();
    // A few dozen contacts, online and offline.
    EXPECT_GE(manager()->allContacts().size(), 30u);
    using P = std::pair<OVPresenceStatus, std::string>;
    EXPECT_EQ(presenceOf("Grace Hall"), (P{OVPresenceStatus::statusAvailable, ""}));
    EXPECT_EQ(presenceOf("Henry Irwin"), (P{OVPresenceStatus::statusBusy, "In a meeting"}));

    // Every 4 s the next contact with a cycle moves one step; those without one stay.
    pass(4.05);
    // At 4.05 s only the first contact with a cycle has stepped; the busy one must still be
    // unchanged here.
    EXPECT_EQ(presenceOf("Grace Hall"), (P{OVPresenceStatus::statusOnThePhone, "On the phone"}));
    EXPECT_EQ(presenceOf("Henry Irwin"), (P{OVPresenceStatus::statusBusy, "In a meeting"}));
    pass(4);
    // At 8.05 s the busy contact has taken its turn. The other two checks show contacts that keep
    // their presence.
    EXPECT_EQ(presenceOf("Henry Irwin"), (P{OVPresenceStatus::statusAvailable, "Available"}));
    EXPECT_EQ(presenceOf("Dave Dunn"), (P{OVPresenceStatus::statusAvailable, "Available"}));
    EXPECT_EQ(presenceOf("Lars Nilsson").first, OVPresenceStatus::statusOffline);

    // Signed out, nothing more is reported, and a new session starts its turns afresh.
    engine().logout(OVLogoutReason::user);
    // 20 s spans five cycle steps. After the logout the list is empty, so no step may bring
    // contacts back.
    pass(20);
    EXPECT_TRUE(manager()->allContacts().empty());
    startSession();
    EXPECT_EQ(presenceOf("Grace Hall").first, OVPresenceStatus::statusAvailable);
    // 3.05 s after the new start the first contact has already stepped, which pins the timing of
    // the first turn in a fresh session.
    pass(3.05);
    EXPECT_EQ(presenceOf("Grace Hall").first, OVPresenceStatus::statusOnThePhone);
}

namespace {

// The field values of a contact, as "name=value", in field order, metadata left out.
std::vector<std::string> addressesOf(const std::shared_ptr<OVEntity>& contact) {
    // Fields come out in the contact's own order, so callers can compare whole vectors and tell a
    // reorder from a loss.
    std::vector<std::string> out;
    for (const auto& field : contact->addresses()) {
        out.push_back(field->name() + "=" + field->valueStr());
    }
    return out;
}

} // namespace

// One session of edits, two restarts. Every merge, block, favourite, primary-field and delete
// change must read back the same from the store.
TEST_F(ContactStoreTest, MergeSplitDeleteFavouritesAndBlocksAreKeptByTheStore) {
    startSession();
    auto dave = contactNamed("Dave Dunn");
    auto erin = contactNamed("Erin Evans");
    ASSERT_TRUE(dave && erin);
    const auto before = manager()->allContacts().size();

    // A contact given twice is one: no merge of fewer than two distinct contacts.
    EXPECT_EQ(manager()->mergeContacts({dave, dave}), nullptr);
    // The rejected merge must not have attached any sources to the contact.
    EXPECT_TRUE(dave->entitiesAll().empty());

    // The merged contact is the first one passed in; the second disappears from the list and
    // becomes one of its sources.
    const auto merged = manager()->mergeContacts({dave, erin});
    ASSERT_EQ(merged, dave);
    EXPECT_EQ(dave->entitiesAll().size(), 2u) << "one source each";
    EXPECT_EQ(contactNamed("Erin Evans"), nullptr);
    // Merging two contacts into one shortens the list by exactly one.
    EXPECT_EQ(manager()->allContacts().size(), before - 1);
    const auto mergedAddresses = addressesOf(dave);
    EXPECT_NE(std::find(mergedAddresses.begin(), mergedAddresses.end(),
                        "softphone=sip:erin@sip.lumiq.example"),
              mergedAddresses.end());
    // In Dave's group and in Erin's.
    std::vector<std::string> groups;
    // parentEntities order isn't asserted, so the group names are sorted before comparing.
    for (const auto& parent : dave->parentEntities())
        groups.push_back(parent->displayName());
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<std::string>{"Friends", "Work"}));

    auto frank = contactNamed("Frank Ford");
    frank->setFavourite(true);
    // The alert flag is stored as a metadata-typed field, which addressesOf leaves out. Only
    // getFieldByName sees it.
    frank->updateField(std::string(OVField::fieldAlertEnabled),
                       std::string(OVField::fieldValueTrue), OVField::fieldTypeMetaData);
    frank->setPrimary(OVField::fieldPrimaryTypeCall, OVField::fieldSoftphone);
    frank->saveCommand();
    // Blocking goes through the privacy service by address, yet its effect shows as a block-state
    // field on the contact that holds the address.
    engine().phoneService()->getPrivacyService()->blockAddresses({"sip:frank@sip.lumiq.example"},
                                                                 OVAccountProtocol::SIPprotocol);
    EXPECT_EQ(frank->getFieldByName(OVField::fieldBlockState)->valueStr(), OVField::stateBlocked);
    contactNamed("Grace Hall")->deleteCommand();
    EXPECT_EQ(contactNamed("Grace Hall"), nullptr);

    // A restart reads it all back from the store.
    engine().logout(OVLogoutReason::user);
    // Sign-out, a one-second pass, then a new session: everything below is read back from the
    // store, not from the old objects.
    pass(1);
    startSession();
    dave = contactNamed("Dave Dunn");
    ASSERT_NE(dave, nullptr);
    EXPECT_EQ(dave->entitiesAll().size(), 2u);
    // The merged address list must come back in the same order, not only with the same entries.
    EXPECT_EQ(addressesOf(dave), mergedAddresses);
    EXPECT_EQ(contactNamed("Erin Evans"), nullptr);
    EXPECT_EQ(contactNamed("Grace Hall"), nullptr);
    frank = contactNamed("Frank Ford");
    EXPECT_TRUE(frank->favourite());
    EXPECT_EQ(frank->getFieldByName(OVField::fieldAlertEnabled)->valueStr(),
              OVField::fieldValueTrue);
    EXPECT_EQ(frank->getFieldByName(OVField::fieldBlockState)->valueStr(), OVField::stateBlocked);
    EXPECT_TRUE(frank->primaryFields().count(OVField::fieldPrimaryTypeCall));

    // Split: Erin is herself again, also after a restart.
    manager()->splitContact(dave);
    // Splitting clears the merged contact's sources in place; the same object stays in the list.
    EXPECT_TRUE(dave->entitiesAll().empty());
    ASSERT_NE(contactNamed("Erin Evans"), nullptr);
    EXPECT_EQ(addressesOf(contactNamed("Erin Evans")),
              (std::vector<std::string>{"jid=erin@chat.lumiq.example",
                                        "softphone=sip:erin@sip.lumiq.example"}));
    // The unblock uses a different case for the scheme and user. The block-state field is gone
    // after the restart, so matching here ignores case.
    engine().phoneService()->getPrivacyService()->unblockAddresses({"SIP:Frank@sip.lumiq.example"},
                                                                   OVAccountProtocol::SIPprotocol);
    engine().logout(OVLogoutReason::user);
    pass(1);
    startSession();
    // Only a fresh contactNamed lookup is used after the restart, because the earlier pointers
    // belong to the previous session.
    EXPECT_TRUE(contactNamed("Dave Dunn")->entitiesAll().empty());
    ASSERT_NE(contactNamed("Erin Evans"), nullptr);
    EXPECT_EQ(contactNamed("Frank Ford")->getFieldByName(OVField::fieldBlockState), nullptr);
    // Still one short of the start: the deleted contact stays gone, while the split gave back the
    // merged one.
    EXPECT_EQ(manager()->allContacts().size(), before - 1);
}

// Deletes a whole group and then one source of a merged contact, checking both in memory and after
// a restart.
TEST_F(ContactStoreTest, DeletingAGroupTakesItsContactsAndASourceLeavesTheRest) {
    startSession();
    // Groups are the direct children of the root entity, looked up by display name.
    const auto groupNamed = [](std::string_view name) -> std::shared_ptr<OVEntity> {
        for (const auto& group : manager()->getVeyraRoot()->entitiesAll())
            if (group->displayName() == name)
                return group;
        return nullptr;
    };
    const auto family = groupNamed("Family");
    ASSERT_NE(family, nullptr);
    // Frank is in Family and Friends: he goes with the group, from both.
    manager()->deleteContacts({family});
    // Deleting a group also removes its members from the whole list, even a member that was in
    // another group too.
    EXPECT_EQ(groupNamed("Family"), nullptr);
    EXPECT_EQ(contactNamed("Frank Ford"), nullptr);
    EXPECT_EQ(contactNamed("Gabriel Silva"), nullptr);

    // A merged contact losing one source keeps the other, in the store too.
    auto merged = manager()->mergeContacts({contactNamed("Mei Lin"), contactNamed("Lars Nilsson")});
    ASSERT_NE(merged, nullptr);
    // front() is the source that came from the first contact passed to the merge. Deleting it
    // leaves the merged contact with only the other source's fields.
    merged->entitiesAll().front()->deleteCommand();
    // The merged contact keeps its display name even though the address behind that name has left.
    EXPECT_TRUE(contactNamed("Mei Lin") == merged);
    EXPECT_EQ(merged->entitiesAll().size(), 1u);
    EXPECT_EQ(addressesOf(merged),
              (std::vector<std::string>{"softphone=sip:lars@sip.lumiq.example"}));
    engine().logout(OVLogoutReason::user);
    pass(1);
    startSession();
    EXPECT_EQ(contactNamed("Frank Ford"), nullptr);
    EXPECT_EQ(contactNamed("Gabriel Silva"), nullptr);
    const auto kept = contactNamed("Mei Lin");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(addressesOf(kept),
              (std::vector<std::string>{"softphone=sip:lars@sip.lumiq.example"}));
}

// Seeds a store with provisioned presences and checks the rule that picks, for each stored
// contact, the presence of the first matching provisioned value.
TEST_F(ContactStoreTest, StoredContactsTakeThePresenceOfTheFirstProvisionedValueOfTheirAddresses) {
    // The network reports presence by provisioned value; a stored contact takes the first of
    // those values, in sorted order, that is one of its addresses whatever the scheme and case.
    const auto config = [](std::string name, std::map<std::string, std::string> fields,
                           OVPresenceStatus status, std::string message) {
        ContactConfig c;
        c.displayName = std::move(name);
        c.fields = std::move(fields);
        c.presenceStatus = status;
        c.presenceMessage = std::move(message);
        c.presenceKnown = true;
        return c;
    };
    // Sorted, the values run "+1 555 0101", "sip:ann@…", "sip:carl@…", "sip:zed@…", "xmpp:ANN@…",
    // "xmpp:zed@…"; '+' sorts before any letter. So Dora's only number is matched first and takes
    // the presence of the first contact holding it, Ann Desk.
    const std::vector<ContactConfig> provisioned = {
        config("Ann Chat", {{"jid", "xmpp:ANN@Example.com"}}, OVPresenceStatus::statusAway,
               "Back soon"),
        config("Ann Desk", {{"softphone", "sip:ann@example.com"}, {"mobile", "+1 555 0101"}},
               OVPresenceStatus::statusAvailable, "Lunch"),
        config("Carl", {{"softphone", "sip:carl@example.com"}, {"jid", "xmpp:zed@example.com"}},
               OVPresenceStatus::statusBusy, "Busy"),
        config("Dora", {{"work", "+1 555 0101"}}, OVPresenceStatus::statusOnThePhone, "Calling"),
        config("Zed", {{"softphone", "sip:zed@example.com"}}, OVPresenceStatus::statusAvailable,
               ""),
    };
    using P = std::pair<OVPresenceStatus, std::string>;
    // Each case pairs a display name with the status and message presenceOf must return.
    const struct {
        const char* name;
        P presence;
    } cases[] = {
        // "sip:ann@example.com" sorts before "xmpp:ANN@Example.com": both Anns take Ann Desk's.
        {"Ann Chat", {OVPresenceStatus::statusAvailable, "Lunch"}},
        {"Ann Desk", {OVPresenceStatus::statusAvailable, "Lunch"}},
        // A value provisioned twice keeps the presence of the first contact holding it.
        {"Dora", {OVPresenceStatus::statusAvailable, "Lunch"}},
        // "sip:carl@..." sorts before "sip:zed@..." (Zed's, equal to Carl's chat address), which
        // sorts before Carl's own "xmpp:zed@...".
        {"Carl", {OVPresenceStatus::statusBusy, "Busy"}},
        {"Zed", {OVPresenceStatus::statusAvailable, ""}},
    };
    // A first start seeds the store; a later one reads it back: the same presences.
    for (int start = 0; start < 2; ++start) {
        // Both passes use the same file. Pass 0 writes it and pass 1 reads it back, and both must
        // give the same presences.
        manager()->loadSession("zoe", provisioned, "Others", tmp / "presence.sqlite");
        ASSERT_EQ(manager()->allContacts().size(), 5u);
        for (const auto& c : cases)
            EXPECT_EQ(presenceOf(c.name), c.presence) << c.name << ", start " << start;
    }
}

namespace {

// The groups of the list as "name" or "name (read only)" with their members, sorted:
// "Support (read only): Ann".
std::vector<std::string> groupLines(const OVContactManager& manager) {
    // One string per group so the tests compare a whole group layout at once. An empty group
    // renders as "Support:" with no trailing space.
    std::vector<std::string> lines;
    for (const auto& group : manager.getVeyraRoot()->entitiesAll()) {
        std::vector<std::string> names;
        for (const auto& contact : group->entitiesAll())
            names.push_back(contact->displayName());
        std::sort(names.begin(), names.end());
        // The marker is part of the string, so two groups with the same name stay apart in the
        // sorted output.
        std::string line = group->displayName() + (group->isReadOnly() ? " (read only):" : ":");
        // The first name gets a leading space and later ones a comma: {"ann","bob"} becomes " ann,
        // bob".
        for (std::size_t i = 0; i < names.size(); ++i)
            line += (i ? ", " : " ") + names[i];
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

// The company shares "Support" with everyone. Only the group its provisioning fills is read
// only: a group of the user's own called so, made, renamed to it or brought by a file, stays
// the user's over a restart, beside the company's where both are there. A list kept by an
// earlier version (which named both alike) is read the same way.
TEST_F(ContactStoreTest, ASharedGroupIsReadOnlyByWhereItComesFromNotByItsName) {
    // The softphone address is built from the name, so each person gets a unique address matching
    // their display name.
    const auto person = [](std::string name, std::vector<std::string> groups) {
        ContactConfig c;
        c.displayName = name;
        c.fields = {{"softphone", "sip:" + name + "@example.com"}};
        c.groups = std::move(groups);
        return c;
    };
    // Kay's provisioning fills the company's group; Fay's has none of it.
    const std::vector<ContactConfig> companys = {person("ann", {"Support"}),
                                                 person("bob", {"Work", "Support"})};
    const std::vector<ContactConfig> own = {person("cat", {"Work"}), person("dan", {"Family"})};
    const auto record = [](std::string name, std::vector<std::string> groups) {
        ContactRecord r;
        r.displayName = std::move(name);
        r.fields = {{"softphone", "sip:" + r.displayName + "@example.com"}};
        r.groups = std::move(groups);
        return r;
    };
    // Finds a group by both name and read-only flag, so the company's "Support" and the user's own
    // "Support" can be told apart.
    const auto group = [&](std::string_view name, bool readOnly) -> std::shared_ptr<OVEntity> {
        for (const auto& g : manager()->getVeyraRoot()->entitiesAll())
            if (g->displayName() == name && g->isReadOnly() == readOnly)
                return g;
        return nullptr;
    };
    // Each case holds its provisioning by reference. The vectors outlive the array, since they are
    // locals declared above it.
    struct Case {
        const char* what;
        const std::vector<ContactConfig>& provisioned;
        std::function<void()> act;
        std::vector<std::string> after;
    } cases[] = {
        {"a group made with the name", own,
         [&] { ASSERT_NE(manager()->createGroup("Support"), nullptr); },
         {"Family: dan", "Support:", "Work: cat"}},
        {"a group renamed to it", own,
         [&] { ASSERT_EQ(manager()->renameGroup(group("Work", false), "Support"), std::nullopt); },
         {"Family: dan", "Support: cat"}},
        {"the name typed for a contact's groups", own,
         [&] {
             auto dan = contactNamed("dan");
             ASSERT_EQ(manager()->setContactGroups(dan, {"Family", "Support"}), std::nullopt);
         },
         {"Family: dan", "Support: dan", "Work: cat"}},
        {"the company's, untouched", companys, [] {},
         {"Support (read only): ann, bob", "Work: bob"}},
        {"a file's group of the name, beside the company's", companys,
         [&] {
             ASSERT_EQ(std::get<int>(
                           manager()->importRecords({record("eve", {"Support"})}, false, false)),
                       1);
         },
         {"Support (read only): ann, bob", "Support: eve", "Work: bob"}},
        {"a contact of the company's group filed into another group too", companys,
         [&] {
             auto ann = contactNamed("ann");
             ASSERT_EQ(manager()->setContactGroups(ann, {"Support", "Family"}), std::nullopt);
         },
         {"Family: ann", "Support (read only): ann, bob", "Work: bob"}},
        {"a contact moved between the user's groups keeps the company's", companys,
         [&] {
             ASSERT_NE(manager()->createGroup("Family"), nullptr);
             ASSERT_EQ(manager()->moveContacts({contactNamed("bob")}, group("Work", false),
                                               group("Family", false)),
                       std::nullopt);
         },
         {"Family: bob", "Support (read only): ann, bob", "Work:"}},
    };
    // n gives each case its own store file, shared0 to shared6, so no case reads another's groups.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = tmp / ("shared" + std::to_string(n++) + ".sqlite");
        // Set before every load, also before the reload below, so the restart sees the same shared
        // names as the first start.
        manager()->setSharedGroups({"Support"});
        manager()->loadSession("kay", c.provisioned, "Others", file);
        c.act();
        // An ASSERT inside the lambda returns only from the lambda, so a fatal failure there is
        // checked and stops the test here.
        if (HasFatalFailure())
            return;
        EXPECT_EQ(groupLines(*manager()), c.after);
        manager()->setSharedGroups({"Support"});
        manager()->loadSession("kay", c.provisioned, "Others", file);
        EXPECT_EQ(groupLines(*manager()), c.after) << "after a restart";
        // The user's own group of the name takes renames and new members; the company's not.
        if (auto mine = group("Support", false)) {
            // Renaming back restores the layout, so the user's group really takes renames. The
            // company's must refuse, so a non-nullopt result is expected for it.
            EXPECT_EQ(manager()->renameGroup(mine, "Helpdesk"), std::nullopt);
            EXPECT_EQ(manager()->renameGroup(group("Helpdesk", false), "Support"), std::nullopt);
        }
        if (auto company = group("Support", true)) {
            EXPECT_NE(manager()->renameGroup(company, "Mine"), std::nullopt);
            EXPECT_NE(manager()->moveContacts({contactNamed("bob")}, nullptr, company),
                      std::nullopt);
        }
    }

    // Lists kept by an earlier version: both kinds of "Support" were stored by their name.
    for (const auto* provisioned : {&companys, &own}) {
        // Identity comparison of addresses picks which of the two provisionings this pass uses.
        const bool company = provisioned == &companys;
        SCOPED_TRACE(company ? "an earlier list with the company's group"
                             : "an earlier list with the user's group");
        const auto file = tmp / (company ? "earlier-company.sqlite" : "earlier-own.sqlite");
        {
            // Scoped so the earlier-format store object is gone before the manager opens the same
            // file.
            ContactStore earlier;
            ASSERT_EQ(earlier.open(file), std::nullopt);
            // Rows are made only from names, fields and group names. Both kinds of "Support" are
            // stored alike, with no read-only mark.
            std::vector<ContactStore::NewContact> rows;
            for (const auto& p : *provisioned) {
                ContactRecord r = record(p.displayName, p.groups);
                rows.push_back({r, true});
            }
            if (!company)
                rows.push_back({record("eve", {"Support"}), true});
            // Success is reported as nullopt; a failure here stops the test before any load.
            ASSERT_EQ(earlier.write("kay", rows, false), std::nullopt);
        }
        const std::vector<std::string> expected =
            company ? std::vector<std::string>{"Support (read only): ann, bob", "Work: bob"}
                    : std::vector<std::string>{"Family: dan", "Support: eve", "Work: cat"};
        // Two loads on the same file: the first converts the earlier list and the second reads
        // what it left, and both must match.
        for (int start = 0; start < 2; ++start) {
            manager()->setSharedGroups({"Support"});
            manager()->loadSession("kay", *provisioned, "Others", file);
            EXPECT_EQ(groupLines(*manager()), expected) << "start " << start;
        }
    }
}

namespace {

// The names the favourites' search lists, sorted.
std::vector<std::string> favouriteNames(const std::shared_ptr<OVContactManager>& manager) {
    // A search with no criteria but the favourite flag. The test reads the result right after
    // start(), so the result is expected to be ready by then.
    auto session = std::make_shared<OVSearchSession>(manager, std::map<std::string, std::string>{});
    session->setIsFavourite(true);
    session->start();
    std::vector<std::string> names;
    for (const auto& contact : session->result()->entitiesAll()) {
        names.push_back(contact->displayName());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The names of the contacts whose favourite field holds true, read from their fields.
std::vector<std::string> namesMarkedFavourite(const std::shared_ptr<OVContactManager>& manager) {
    std::vector<std::string> names;
    for (const auto& contact : manager->allContacts()) {
        // A contact with no favourite field, or one holding anything but the true value, is not
        // counted.
        const auto field = contact->getFieldByName(OVField::fieldFavourite);
        if (field && field->valueStr() == OVField::fieldValueTrue) {
            names.push_back(contact->displayName());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Linear membership test; the lists here are short.
bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

TEST_F(ContactStoreTest, TheFavouritesFollowMarksMergesSplitsAndDeletes) {
    startSession();
    const auto m = manager();
    // After every step the search's favourites must equal those read from the fields. A search
    // index that keeps stale entries fails here.
    const auto check = [&](std::string_view step) {
        EXPECT_EQ(favouriteNames(m), namesMarkedFavourite(m)) << step;
    };
    check("at the start");
    auto dave = contactNamed("Dave Dunn");
    auto erin = contactNamed("Erin Evans");
    auto frank = contactNamed("Frank Ford");
    ASSERT_TRUE(dave && erin && frank);

    erin->setFavourite(true);
    frank->setFavourite(true);
    check("marked");
    EXPECT_TRUE(contains(favouriteNames(m), "Erin Evans"));
    EXPECT_TRUE(contains(favouriteNames(m), "Frank Ford"));

    // Merging and splitting make the contacts' fields again.
    dave->setFavourite(true);
    // Both merged contacts were marked, and only the surviving contact may appear; the absorbed
    // one must drop out of the search.
    ASSERT_EQ(m->mergeContacts({dave, erin}), dave);
    check("merged");
    EXPECT_TRUE(contains(favouriteNames(m), "Dave Dunn"));
    EXPECT_FALSE(contains(favouriteNames(m), "Erin Evans"));
    // Splitting makes the contacts' fields again, so the search must follow the rebuilt fields
    // too.
    m->splitContact(dave);
    check("split");
    ASSERT_NE(contactNamed("Erin Evans"), nullptr);

    contactNamed("Erin Evans")->setFavourite(true);
    check("marked again");
    EXPECT_TRUE(contains(favouriteNames(m), "Erin Evans"));
    contactNamed("Erin Evans")->setFavourite(false);
    // The favourite contact is deleted while still marked, so its search entry must go with it.
    frank->deleteCommand();
    check("unmarked and deleted");
    EXPECT_FALSE(contains(favouriteNames(m), "Erin Evans"));
    EXPECT_FALSE(contains(favouriteNames(m), "Frank Ford"));
}

namespace {

// Each contact's name and the contacts a walk over every contact finds for the address.
std::vector<std::string> walkedNames(const OVContactManager& manager, std::string_view address) {
    // Collects the names of contacts for which hasAddress says yes, in allContacts order; this is
    // the reference that the lookup must match.
    std::vector<std::string> found;
    for (const auto& contact : manager.allContacts()) {
        if (contact->hasAddress(address)) {
            found.push_back(contact->displayName());
        }
    }
    return found;
}

std::vector<std::string> foundNames(const OVContactManager& manager, std::string_view address) {
    std::vector<std::string> found;
    // Only the middle argument carries the address; the other two are left empty.
    for (const auto& contact : manager.lookup("", address, "")) {
        found.push_back(contact->displayName());
    }
    return found;
}

std::string upperCased(std::string text) {
    // Converted through unsigned char, since std::toupper is undefined for negative char values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

// The contacts found by an address follow every change of the contacts: after each step, every
// address any contact held at any step (so also those of contacts gone or changed) finds what a
// walk over every contact finds, in its order.
TEST_F(ContactStoreTest, AnAddressFindsWhatAWalkFindsAfterEveryChange) {
    startSession();
    const auto m = manager();
    std::vector<std::string> probes;
    // probes only grows. Addresses of contacts that were deleted or edited stay in it, so lookup
    // must stop finding them once the walk does.
    const auto check = [&](std::string_view step) {
        // Every field value is taken as a probe, not only address fields, so values that are not
        // addresses are checked too.
        for (const auto& contact : m->allContacts()) {
            for (const auto& field : contact->fields()) {
                if (std::find(probes.begin(), probes.end(), field->valueStr()) == probes.end()) {
                    probes.push_back(field->valueStr());
                }
            }
        }
        // Each probe is also tried upper-cased, so lookup and hasAddress must agree on case
        // handling as well.
        for (const auto& probe : probes) {
            EXPECT_EQ(foundNames(*m, probe), walkedNames(*m, probe)) << step << ": " << probe;
            EXPECT_EQ(foundNames(*m, upperCased(probe)), walkedNames(*m, upperCased(probe)))
                << step << ": " << probe;
        }
    };
    using Names = std::vector<std::string>;
    check("signed in");
    EXPECT_EQ(foundNames(*m, "xmpp:Erin@chat.lumiq.example"), Names{"Erin Evans"});

    // Aggregate-initialised with name, fields and groups; the last member is left empty.
    ContactRecord imported{"Ivy Imported",
                           {{"softphone", "sip:ivy@sip.lumiq.example"}, {"mobile", "+4670111"}},
                           {"Work"},
                           {}};
    // std::get throws if importRecords returns its other alternative, so this line also requires
    // the import to succeed; 1 is the count expected back.
    ASSERT_EQ(std::get<int>(m->importRecords({imported}, false, false)), 1);
    check("imported");
    EXPECT_EQ(foundNames(*m, "+4670111"), Names{"Ivy Imported"});

    auto dave = contactNamed("Dave Dunn");
    ASSERT_NE(m->mergeContacts({dave, contactNamed("Erin Evans")}), nullptr);
    check("merged");
    EXPECT_EQ(foundNames(*m, "sip:erin@sip.lumiq.example"), Names{"Dave Dunn"});

    m->splitContact(dave);
    check("split");
    EXPECT_EQ(foundNames(*m, "sip:erin@sip.lumiq.example"), Names{"Erin Evans"});

    auto ivy = contactNamed("Ivy Imported");
    ivy->updateField("softphone", "sip:ivy.new@sip.lumiq.example");
    ivy->removeField("mobile");
    // saveCommand returns a falsy value on success; the edits reach the lookup only after it.
    ASSERT_FALSE(ivy->saveCommand());
    check("edited");
    EXPECT_EQ(foundNames(*m, "sip:ivy@sip.lumiq.example"), Names{});
    EXPECT_EQ(foundNames(*m, "+4670111"), Names{});
    EXPECT_EQ(foundNames(*m, "sip:ivy.new@sip.lumiq.example"), Names{"Ivy Imported"});

    auto merged = m->mergeContacts({contactNamed("Mei Lin"), contactNamed("Lars Nilsson")});
    ASSERT_NE(merged, nullptr);
    check("merged again");
    // The source chosen to leave is the first in the merged contact's list. Its softphone value is
    // taken from its own fields, since the test does not fix which address it holds.
    const auto leaving = merged->entitiesAll().front();
    std::string leavingAddress;
    for (const auto& field : leaving->fields()) {
        if (field->name() == "softphone") {
            leavingAddress = field->valueStr();
        }
    }
    ASSERT_FALSE(leavingAddress.empty());
    // Deleting one source must drop only that source's address from lookup; the merged contact
    // stays findable by the other source's address.
    leaving->deleteCommand();
    check("a source left");
    EXPECT_EQ(foundNames(*m, leavingAddress), Names{});
    EXPECT_EQ(foundNames(*m, "sip:lars@sip.lumiq.example"), Names{"Mei Lin"});

    contactNamed("Frank Ford")->deleteCommand();
    check("deleted");
    EXPECT_EQ(foundNames(*m, "sip:frank@sip.lumiq.example"), Names{});

    engine().logout(OVLogoutReason::user);
    pass(1);
    // After sign-out the list is empty, so for every probe the walk finds nothing and lookup must
    // find nothing too.
    check("signed out");
    EXPECT_EQ(foundNames(*m, "sip:erin@sip.lumiq.example"), Names{});
    // The new session reads the store back, so the edited address is found and the old and deleted
    // ones are not.
    startSession();
    check("signed in again");
    EXPECT_EQ(foundNames(*m, "sip:ivy.new@sip.lumiq.example"), Names{"Ivy Imported"});
    EXPECT_EQ(foundNames(*m, "sip:frank@sip.lumiq.example"), Names{});
}
