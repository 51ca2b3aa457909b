#include "engine/OVContactManager.h"

#include <algorithm>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Status = OVPresenceStatus;

ContactConfig contact(std::string name, Status status, std::vector<std::string> groups = {"Team"},
                      std::map<std::string, std::string> fields = {}) {
    ContactConfig config;
    config.displayName = std::move(name);
    config.groups = std::move(groups);
    config.fields = std::move(fields);
    config.presenceStatus = status;
    return config;
}

std::vector<std::string> names(const std::vector<std::shared_ptr<OVEntity>>& entities) {
    std::vector<std::string> out;
    for (const auto& e : entities) {
        out.push_back(e->displayName());
    }
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class ContactModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager->loadContacts(
            {
                contact("bob", Status::statusBusy),
                contact("Anna Berg", Status::statusOffline, {"Team"},
                        {{"organization", "Zeta"}, {"softphone", "sip:anna@x"}}),
                contact("Carl", Status::statusAvailable, {"Team"},
                        {{"lastName", "Andersson"}, {"firstName", "Carl"}}),
                contact("Dan", Status::statusNone, {"Team"}, {{"organization", "Analytics AB"}}),
                contact("Alice", Status::statusAvailable),
            },
            "Others");
        team = manager->getVeyraRoot()->entitiesAll().front();
    }

    std::vector<std::string> search(std::string pattern) {
        auto session = manager->createSearch({{"displayName", pattern},
                                              {"firstName", pattern},
                                              {"lastName", pattern},
                                              {"organization", pattern}},
                                             {});
        session->setResolveMulticontacts(true);
        session->setEntityType(OVEntity::typePhysicalContact);
        session->start();
        return sorted(names(session->result()->entities()));
    }

    std::shared_ptr<OVContactManager> manager = std::make_shared<OVContactManager>();
    std::shared_ptr<OVEntity> team;
};

TEST_F(ContactModelTest, ShownChildrenFollowHidingAndSortOrders) {
    const std::vector<OVSortDescriptor> byName = {{"displayName", true, true}};
    const std::vector<OVSortDescriptor> byPresence = {{"presenceStatus", true, false},
                                                      {"displayName", true, true}};
    struct Case {
        bool hideOffline;
        std::vector<OVSortDescriptor> order;
        std::vector<std::string> expected;
    } cases[] = {
        {false, {}, {"bob", "Anna Berg", "Carl", "Dan", "Alice"}},
        {false, byName, {"Alice", "Anna Berg", "bob", "Carl", "Dan"}},
        {true, byName, {"Alice", "bob", "Carl"}},
        {false, byPresence, {"Alice", "Carl", "bob", "Anna Berg", "Dan"}},
        {true, byPresence, {"Alice", "Carl", "bob"}},
    };
    for (const auto& c : cases) {
        team->setHideOfflineContacts(c.hideOffline);
        team->setSortDescriptors(c.order);
        EXPECT_EQ(names(team->entities()), c.expected);
        EXPECT_EQ(team->entitiesAll().size(), 5u) << "the whole group is never filtered";
    }
}

TEST_F(ContactModelTest, PresenceAndRenamesReorderTheShownChildren) {
    team->setHideOfflineContacts(true);
    team->setSortDescriptors({{"presenceStatus", true, false}, {"displayName", true, true}});
    ASSERT_EQ(names(team->entities()), (std::vector<std::string>{"Alice", "Carl", "bob"}));

    auto anna = team->entitiesAll()[1];
    anna->defaultPresence()->update(Status::statusAvailable, "Available");
    anna->presenceChanged();
    EXPECT_EQ(names(team->entities()),
              (std::vector<std::string>{"Alice", "Anna Berg", "Carl", "bob"}));

    team->entitiesAll()[4]->setDisplayName("Zoe");
    EXPECT_EQ(names(team->entities()),
              (std::vector<std::string>{"Anna Berg", "Carl", "Zoe", "bob"}));
}

// The shown list is mended after presence changes and renames rather than sorted again: after
// every run of changes it equals the children filtered and stably sorted afresh, equal names
// keeping the order the children were added in, whether one child changed or most of them,
// whether a change moved its row, left it where it was or (a presence the order does not
// look at, a name still between its neighbours') changed it in place, and whatever the order
// looks at: presence and names, names alone with or without case, presence alone, nothing.
TEST(ContactModel, ShownChildrenMendedAfterChangesMatchAFreshSort) {
    auto manager = std::make_shared<OVContactManager>();
    std::vector<ContactConfig> configs;
    const Status statuses[] = {Status::statusAvailable, Status::statusBusy, Status::statusAway,
                               Status::statusOffline, Status::statusNone};
    for (int i = 0; i < 60; ++i) {
        // Few names, in both cases, so that many children sort equal.
        configs.push_back(contact((i % 2 ? "n" : "N") + std::to_string(i % 7), statuses[i % 5],
                                  i % 4 ? std::vector<std::string>{"Team"}
                                        : std::vector<std::string>{"Team", "Other"}));
    }
    manager->loadContacts(configs, "Others");
    auto team = manager->getVeyraRoot()->entitiesAll().front();
    ASSERT_EQ(team->displayName(), "Team");
    const auto children = team->entitiesAll();

    struct Case {
        bool hideOffline;
        bool byPresence;
        bool byName;
        bool descending;
        bool ignoreCase;
    };
    const auto fresh = [&](const Case& c) {
        std::vector<std::shared_ptr<OVEntity>> rows;
        for (const auto& child : children) {
            if (!c.hideOffline || !OVPresenceData::isOfflineStatus(
                                    static_cast<Status>(child->presenceStatus()))) {
                rows.push_back(child);
            }
        }
        const auto key = [&c](std::string name) {
            if (c.ignoreCase) {
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char ch) { return std::tolower(ch); });
            }
            return name;
        };
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            if (c.byPresence && a->presenceStatus() != b->presenceStatus()) {
                return a->presenceStatus() < b->presenceStatus();
            }
            if (!c.byName) {
                return false;
            }
            return c.descending ? key(a->displayName()) > key(b->displayName())
                                : key(a->displayName()) < key(b->displayName());
        });
        return rows;
    };

    const Case cases[] = {
        // hide offline, by presence, by name, descending, ignoring case
        {true, true, true, false, true},   {false, true, true, false, true},
        {true, false, true, true, true},   {false, false, true, false, true},
        {false, false, true, false, false}, {true, true, true, true, false},
        {false, true, false, false, false}, {true, false, false, false, false},
    };
    unsigned seed = 12345;
    const auto next = [&seed](unsigned bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (const auto& c : cases) {
        std::vector<OVSortDescriptor> order;
        if (c.byPresence) {
            order.push_back({"presenceStatus", true, false});
        }
        if (c.byName) {
            order.push_back({"displayName", !c.descending, c.ignoreCase});
        }
        team->setHideOfflineContacts(c.hideOffline);
        team->setSortDescriptors(order);
        const std::string what = std::string(c.hideOffline ? "offline hidden" : "offline shown") +
                                 (c.byPresence ? ", by presence" : "") +
                                 (c.byName ? (c.ignoreCase ? ", by name" : ", by name with case")
                                           : "") +
                                 (c.descending ? ", descending" : "");
        ASSERT_EQ(team->entities(), fresh(c)) << what;
        // Runs of 1 to 40 changes mend the list, whether few children changed or most; a run
        // of many more changes than children sorts it again.
        for (unsigned run : {1u, 2u, 3u, 5u, 1u, 8u, 13u, 40u, 2u, 1u, 250u, 3u}) {
            for (unsigned change = 0; change < run; ++change) {
                const auto& child = children[next(children.size())];
                if (next(6) == 0) {
                    child->setDisplayName((next(2) ? "n" : "N") + std::to_string(next(9)));
                } else {
                    child->defaultPresence()->update(statuses[next(5)], "");
                    child->presenceChanged();
                }
            }
            ASSERT_EQ(names(team->entities()), names(fresh(c)))
                << what << ", after a run of " << run;
            ASSERT_EQ(team->entities(), fresh(c)) << what;
        }
    }
}

TEST_F(ContactModelTest, SearchMatchesTheStartOfAnyNameFieldWithoutRegardToCase) {
    struct Case {
        std::string pattern;
        std::vector<std::string> expected;
    } cases[] = {
        // Display name, last name and organisation; the offline and presence-less included.
        {"an%", {"Anna Berg", "Carl", "Dan"}},
        {"AN%", {"Anna Berg", "Carl", "Dan"}},
        {"anna b%", {"Anna Berg"}},
        {"carl%", {"Carl"}},
        {"berg%", {}}, // the middle of a name is not its start
        {"x%", {}},
        {"%", {"Alice", "Anna Berg", "Carl", "Dan", "bob"}},
        {"dan", {"Dan"}}, // without "%" the whole value
        {"da", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(search(c.pattern), c.expected) << c.pattern;
    }
}

TEST_F(ContactModelTest, SearchFollowsChangesAndIsNoParentOfItsRows) {
    EXPECT_EQ(search("q%"), std::vector<std::string>{});
    team->entitiesAll()[0]->setDisplayName("Quentin");
    team->entitiesAll()[2]->updateField("organization", "quartz");
    EXPECT_EQ(search("q%"), (std::vector<std::string>{"Carl", "Quentin"}));

    auto session = manager->getContacts();
    session->start();
    EXPECT_EQ(session->result()->entities().size(), 5u);
    for (const auto& row : session->result()->entities()) {
        EXPECT_EQ(names(row->parentEntities()), std::vector<std::string>{"Team"});
    }
    manager->clear();
    EXPECT_EQ(search("%"), std::vector<std::string>{});
}

// A list's search as the user types: each search narrows the one before it where it can. The
// rows and their shown order (by presence, then name) must be those of a fresh search, whatever
// changed between the keys; narrowing is only allowed where it cannot lose a contact.
TEST_F(ContactModelTest, ANarrowedSearchShowsWhatAFreshOneWould) {
    const std::vector<OVSortDescriptor> order = {{"presenceStatus", true, false},
                                                 {"displayName", true, true}};
    using Criteria = std::map<std::string, std::string>;
    // The text as a beginning of the display name or the last name.
    const auto beginning = [](const std::string& text) {
        return Criteria{{"displayName", text + "%"}, {"lastName", text + "%"}};
    };
    const auto run = [&](Criteria criteria, std::shared_ptr<OVSearchSession> earlier) {
        auto session = manager->createSearch(std::move(criteria), {});
        session->setResolveMulticontacts(true);
        session->setEntityType(OVEntity::typePhysicalContact);
        session->narrowFrom(std::move(earlier));
        session->start();
        session->result()->setSortDescriptors(order);
        return session;
    };
    const auto shown = [](const std::shared_ptr<OVSearchSession>& session) {
        return names(session->result()->entities());
    };
    const auto named = [&](const std::string& name) {
        for (const auto& c : manager->allContacts()) {
            if (c->displayName() == name) {
                return c;
            }
        }
        return std::shared_ptr<OVEntity>();
    };
    const auto presence = [&](const std::string& name, Status status) {
        return [=] {
            auto c = named(name);
            c->defaultPresence()->update(status, "");
            c->presenceChanged();
        };
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        Criteria criteria;
        bool narrowed;
        std::vector<std::string> expected;
    } steps[] = {
        {"first letter", {}, beginning("a"), false, {"Alice", "Carl", "Anna Berg"}},
        {"a letter more", {}, beginning("an"), true, {"Carl", "Anna Berg"}},
        {"upper case", {}, beginning("AND"), true, {"Carl"}},
        {"shortened", {}, beginning("a"), false, {"Alice", "Carl", "Anna Berg"}},
        {"a presence moved", presence("Anna Berg", Status::statusAvailable),
         beginning("an"), true, {"Anna Berg", "Carl"}},
        {"the same search, a presence moved", presence("Anna Berg", Status::statusBusy),
         beginning("an"), true, {"Carl", "Anna Berg"}},
        {"renamed into the hits", [&] { named("bob")->setDisplayName("Anders"); },
         beginning("and"), false, {"Carl", "Anders"}},
        {"a contact added", [&] { manager->loadContacts({contact("Andy", Status::statusBusy)},
                                                       "Others"); },
         beginning("and"), false, {"Carl", "Anders", "Andy"}},
        {"a field that was not searched", {},
         {{"displayName", "andy%"}, {"organization", "an%"}}, false, {"Andy", "Dan"}},
        {"a whole value", {}, {{"displayName", "andy"}, {"organization", "anx%"}}, true,
         {"Andy"}},
        {"anywhere in the value", {}, {{"displayName", "%nn%"}}, false, {"Anna Berg"}},
        {"a longer part", {}, {{"displayName", "%nna%"}}, true, {"Anna Berg"}},
        {"the contacts cleared", [&] { manager->clear(); }, {{"displayName", "%nna b%"}}, false,
         {}},
    };
    std::shared_ptr<OVSearchSession> earlier;
    for (const auto& step : steps) {
        if (step.change) {
            step.change();
        }
        auto session = run(step.criteria, earlier);
        EXPECT_EQ(session->narrowed(), step.narrowed) << step.what;
        EXPECT_EQ(shown(session), step.expected) << step.what;
        EXPECT_EQ(shown(session), shown(run(step.criteria, nullptr))) << step.what;
        earlier = session;
    }
}

// The index of names is kept across searches and mended for the contacts that changed: after
// each change, every prefix finds exactly what an index made afresh finds, in its order; small
// changes mend it, a change of the whole list makes it again.
TEST_F(ContactModelTest, TheKeptNameIndexFindsWhatAFreshOneFinds) {
    const auto named = [&](const std::string& name) {
        for (const auto& c : manager->allContacts()) {
            if (c->displayName() == name) {
                return c;
            }
        }
        return std::shared_ptr<OVEntity>();
    };
    const auto group = [&](const std::string& name) {
        for (const auto& g : manager->getVeyraRoot()->entitiesAll()) {
            if (g->displayName() == name) {
                return g;
            }
        }
        return std::shared_ptr<OVEntity>();
    };
    std::shared_ptr<OVEntity> friends;
    struct Step {
        const char* what;
        std::function<void()> change;
        bool mended;
    } steps[] = {
        {"renamed", [&] { named("bob")->setDisplayName("Anders"); }, true},
        {"renamed back", [&] { named("Anders")->setDisplayName("bob"); }, true},
        {"a name field added", [&] { named("Dan")->updateField("lastName", "Andrews"); }, true},
        {"a name field changed", [&] { named("Carl")->updateField("lastName", "Berglund"); },
         true},
        {"a name field removed", [&] { named("Dan")->removeField("lastName"); }, true},
        {"a field that is no name", [&] { named("Alice")->updateField("softphone", "sip:a@x"); },
         true},
        {"a contact added in a new group",
         [&] {
             manager->loadContacts({contact("Andy", Status::statusBusy, {"Friends"},
                                            {{"lastName", "Anderson"}})},
                                   "Others");
             friends = group("Friends");
         },
         true},
        {"moved to another group",
         [&] { manager->moveContacts({named("Dan")}, team, friends); }, true},
        {"in a second group", [&] { friends->addEntity(named("Alice")); }, true},
        {"out of one of its two groups", [&] { team->removeEntity(named("Alice")); }, true},
        {"out of its last group", [&] { friends->removeEntity(named("Alice")); }, true},
        {"a group out of the root",
         [&] { manager->getVeyraRoot()->removeEntity(friends); }, true},
        {"the group back", [&] { manager->getVeyraRoot()->addEntity(friends); }, true},
        {"renamed in the group", [&] { named("Andy")->setDisplayName("Bert"); }, true},
        {"deleted", [&] { manager->deleteContacts({named("Anna Berg")}); }, true},
        {"a group deleted with its contacts", [&] { manager->deleteContacts({friends}); }, true},
        {"many contacts added",
         [&] {
             std::vector<ContactConfig> many;
             for (int i = 0; i < 40; ++i) {
                 many.push_back(contact("Ann " + std::to_string(i), Status::statusNone,
                                        {"Group " + std::to_string(i % 3)}));
             }
             manager->loadContacts(many, "Others");
         },
         false},
        {"one of many renamed", [&] { named("Ann 7")->setDisplayName("Anx"); }, true},
        {"a score of them renamed",
         [&] {
             for (int i = 10; i < 30; ++i) {
                 named("Ann " + std::to_string(i))->setDisplayName("Bo " + std::to_string(i));
             }
         },
         true},
        {"every contact cleared",
         [&] {
             manager->clear();
             manager->loadContacts({contact("Anna", Status::statusNone)}, "Others");
         },
         false},
    };
    const std::pair<const char*, const char*> probes[] = {
        {"displayName", ""}, {"displayName", "a"}, {"displayName", "AN"},
        {"displayName", "b"}, {"lastName", "a"},   {"lastName", "berg"},
        {"organization", ""},
    };
    const auto check = [&](const char* what) {
        for (const auto& [field, prefix] : probes) {
            EXPECT_EQ(names(manager->contactsWithPrefix(field, prefix)),
                      names(manager->contactsWithPrefixAfresh(field, prefix)))
                << what << ": " << field << " " << prefix;
        }
    };
    check("at first");
    for (const auto& step : steps) {
        const auto builds = manager->searchIndexBuilds();
        step.change();
        check(step.what);
        EXPECT_EQ(manager->searchIndexBuilds() == builds, step.mended) << step.what;
    }
}

// The index of names is sorted on its keys' first bytes, then whole: names equal or alike
// there and beyond must still come in byte order of the lower-cased name, then by contact id
// (here, the order they were loaded in), and each prefix must find exactly its names.
TEST(ContactModel, TheNameIndexOrdersNamesAlikeInTheirFirstBytes) {
    const std::vector<std::string> loaded = {
        "Margaret Fitzgerald-Smith B", // 16 bytes and more shared
        "margaret fitzgerald-smith a",
        "Margaret Fitzgerald-Smitha",
        "Margaret Fitzgerald-Smith",   // a prefix of the others
        "Margaret Fitzgeral",          // differs at the 18th byte
        "Margaret Fitzge",             // 15 bytes
        "Margaret Fitzgf",
        "ANNA",                        // equal to the next once lower-cased: by id
        "anna",
        "Anna",
        "Ann",
        "\xc3\x84ngel",                // beyond ASCII: after z in byte order
        "Zoe",
        "Margaret",                    // 8 bytes exactly
        "Margarets",
    };
    auto manager = std::make_shared<OVContactManager>();
    std::vector<ContactConfig> configs;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        // Every third one also has a last name, so that a second field is in the index.
        configs.push_back(contact(loaded[i], Status::statusNone, {"Group " + std::to_string(i % 2)},
                                  i % 3 ? std::map<std::string, std::string>{}
                                        : std::map<std::string, std::string>{
                                              {"lastName", loaded[loaded.size() - 1 - i]}}));
    }
    manager->loadContacts(configs, "Others");
    const auto lower = [](std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return text;
    };
    // The expected order: lower-cased bytes, then the order of loading.
    std::vector<std::size_t> order(loaded.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return lower(loaded[a]) < lower(loaded[b]);
    });
    for (const std::string prefix : {"", "m", "MARGARET FITZGERALD-SMITH", "margaret fitzge",
                                     "Margaret Fitzgeral", "anna", "ann", "\xc3\x84", "x"}) {
        std::vector<std::string> expected;
        for (const std::size_t i : order) {
            if (lower(loaded[i]).compare(0, prefix.size(), lower(prefix)) == 0) {
                expected.push_back(loaded[i]);
            }
        }
        EXPECT_EQ(names(manager->contactsWithPrefix("displayName", prefix)), expected)
            << "\"" << prefix << "\"";
    }
    // The last names: a field of its own, in its own order.
    std::vector<std::string> lastNames;
    for (const auto& found : manager->contactsWithPrefix("lastName", "")) {
        lastNames.push_back(lower(found->getFieldByName("lastName")->valueStr()));
    }
    EXPECT_TRUE(std::is_sorted(lastNames.begin(), lastNames.end()));
    EXPECT_EQ(lastNames.size(), 5U);
}

TEST(ContactModel, TenThousandContactsSearchAndSort) {
    auto manager = std::make_shared<OVContactManager>();
    std::vector<ContactConfig> configs;
    for (int i = 0; i < 10000; ++i) {
        configs.push_back(contact("Contact " + std::to_string(10000 + i),
                                  i % 3 ? Status::statusOffline : Status::statusAvailable,
                                  {"Group " + std::to_string(i % 10)}));
    }
    manager->loadContacts(configs, "Others");
    ASSERT_EQ(manager->allContacts().size(), 10000u);
    auto session = manager->createSearch({{"displayName", "contact 1999%"}}, {});
    session->start();
    EXPECT_EQ(names(session->result()->entities()),
              (std::vector<std::string>{"Contact 19990", "Contact 19991", "Contact 19992",
                                        "Contact 19993", "Contact 19994", "Contact 19995",
                                        "Contact 19996", "Contact 19997", "Contact 19998",
                                        "Contact 19999"}));
    auto group = manager->getVeyraRoot()->entitiesAll().front();
    group->setHideOfflineContacts(true);
    EXPECT_EQ(group->entities().size(), 334u);
}

TEST(ContactModel, FieldTypesAndPrimaryRoles) {
    OVEntity contact(1, OVEntity::typeLogicalContact, "Eve");
    contact.updateField("mobile", "+1555");
    contact.updateField("home", "+1666");
    contact.updateField("jid", "eve@chat");
    EXPECT_TRUE(contact.getFieldByName("mobile")->hasType(OVField::fieldTypeSMS));
    EXPECT_TRUE(contact.getFieldByName("jid")->hasType(OVField::fieldTypeIM));
    EXPECT_FALSE(contact.getFieldByName("home")->hasType(OVField::fieldTypeIM));

    EXPECT_EQ(contact.getPrimary(OVField::fieldPrimaryTypeCall)->name(), "mobile");
    EXPECT_EQ(contact.getPrimary(OVField::fieldPrimaryTypePresence)->name(), "jid");
    EXPECT_EQ(contact.getPrimary(OVField::fieldPrimaryTypeAvatar), nullptr);
    contact.updateField("softphone", "sip:eve@x");
    EXPECT_EQ(contact.getPrimary(OVField::fieldPrimaryTypeCall)->name(), "softphone");
    contact.setPrimary(OVField::fieldPrimaryTypeCall, "home");
    EXPECT_EQ(contact.getPrimary(OVField::fieldPrimaryTypeCall)->valueStr(), "+1666");
    contact.clearPrimaryFields();
    EXPECT_EQ(contact.getPrimary(OVField::fieldPrimaryTypeCall)->name(), "softphone");
}

} // namespace

namespace {

// The contacts a walk over every contact finds for the address, as lookup found them before it
// had an index: each contact holding a field the same as the address.
std::vector<std::string> walkedFor(const OVContactManager& manager, std::string_view address) {
    std::vector<std::string> found;
    for (const auto& contact : manager.allContacts()) {
        if (contact->hasAddress(address)) {
            found.push_back(contact->displayName());
        }
    }
    return found;
}

} // namespace

// The address index answers what a walk over every contact answers, for each form an address
// comes in: with or without a scheme, in any case, with parameters, with a chat instance, a
// number in its national and its international form, and strings that are no address.
TEST(ContactModel, TheAddressIndexFindsWhatAWalkFinds) {
    auto manager = std::make_shared<OVContactManager>();
    manager->loadContacts(
        {
            contact("Anna", Status::statusAvailable, {"Team"},
                    {{"softphone", "sip:Anna.Berg@Example.com"},
                     {"jid", "anna@chat.example"},
                     {"mobile", "+46701234567"}}),
            contact(
                "Bert", Status::statusOffline, {"Team", "Friends"},
                {{"softphone", "sip:+15551234@pbx.example;user=phone"}, {"work", "0701234567"}}),
            // The same address as Anna's in another form: both are found, in the list's order.
            contact("Cleo", Status::statusNone, {"Friends"},
                    {{"softphone", "SIPS:anna.berg@example.com"}, {"organization", "Zeta"}}),
            contact("Dag", Status::statusNone, {"Friends"}, {{"softphone", "sip:"}}),
        },
        "Others");
    struct Case {
        const char* address;
        std::vector<std::string> found;
    } cases[] = {
        {"sip:anna.berg@example.com", {"Anna", "Cleo"}},
        {"ANNA.BERG@EXAMPLE.COM", {"Anna", "Cleo"}},
        {"xmpp:anna.berg@example.com", {"Anna", "Cleo"}},
        {"tel:anna.berg@example.com", {"Anna", "Cleo"}},
        {"sip:anna.berg@example.com;transport=tls", {}},
        {"anna@chat.example", {"Anna"}},
        {"xmpp:Anna@Chat.Example", {"Anna"}},
        {"anna@chat.example/desk", {}},
        {"+46701234567", {"Anna"}},
        {"tel:+46701234567", {"Anna"}},
        {"0701234567", {"Bert"}},
        {"sip:+15551234@pbx.example;user=phone", {"Bert"}},
        {"+15551234@PBX.example;USER=PHONE", {"Bert"}},
        {"sip:+15551234@pbx.example", {}},
        {"+15551234", {}},
        // Every field's value is compared, as lookup always compared them.
        {"zeta", {"Cleo"}},
        {"sip:", {"Dag"}},
        {"", {}},
        // A scheme alone is kept whole, so one scheme before it is taken off.
        {"sip:sip:", {"Dag"}},
        {"nobody@example.com", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(manager->lookup("", c.address, "")), c.found) << c.address;
        EXPECT_EQ(names(manager->lookup("", c.address, "")), walkedFor(*manager, c.address))
            << c.address;
    }
}
