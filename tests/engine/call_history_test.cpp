#include "EngineTestSupport.h"
#include "engine/AutoCompleteIndex.h"
#include "engine/CallHistoryService.h"
#include "engine/ConversationService.h"
#include "engine/PhoneService.h"
#include "engine/Scenario.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sqlite3.h>
#include <tuple>

using namespace engine_test;

namespace {

// Writes down what the history tells its delegates.
class HistoryListener : public OVCallHistoryServicePro {
public:
    void callHistoryItemAdded(const std::shared_ptr<OVModelCallHistoryItem>& item) override {
        heard.push_back("added " + item->display());
    }
    void callHistoryItemRemoved(const std::shared_ptr<OVModelCallHistoryItem>& item) override {
        heard.push_back("removed " + item->display());
    }
    void callHistoryItemAllUpdated() override { heard.push_back("all"); }
    void missedCallCountUpdate(int count) override {
        heard.push_back("missed " + std::to_string(count));
    }
    std::vector<std::string> heard;
};

class CallHistoryTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        startSession();
        history()->setDelegate(&listener);
    }
    void TearDown() override {
        history()->removeDelegate(&listener);
        EngineTest::TearDown();
    }

    static std::shared_ptr<PhoneService> phone() { return engine().phoneService(); }
    static std::shared_ptr<CallHistoryService> history() {
        return phone()->getCallHistoryService();
    }
    static std::shared_ptr<ConversationService> calls() {
        return phone()->getConversationService();
    }
    static std::shared_ptr<Conversation> lastCall() {
        const auto all = calls()->getAllConversations();
        return all.empty() ? nullptr : all.back();
    }
    // The listed calls as "kind name[ declined]".
    static std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (const auto& item : history()->callHistoryItems()) {
            const char* kinds[] = {"dialed", "received", "missed"};
            out.push_back(std::string(kinds[item->callType()]) + " " + item->display() +
                          (item->isDeclined() ? " declined" : ""));
        }
        return out;
    }
    void restart() {
        history()->removeDelegate(&listener);
        engine().logout(StartupService::LogoutReason::user);
        pass(1);
        StartupService::resetInstance();
        engine().phoneService()->setUserSettingFolder(settingsFolder);
        startSession();
        history()->setDelegate(&listener);
    }
    // An incoming call from `name` that `handle` answers, turns away or leaves ringing.
    void incoming(const std::string& name, const std::function<void(Conversation&)>& handle) {
        Scenario(engine()).incomingCall("sip:" + name + "@x.example", name);
        settle();
        auto call = lastCall();
        ASSERT_TRUE(call && call->isRinging());
        handle(*call);
        pass(0.5);
    }

    HistoryListener listener;
};

TEST_F(CallHistoryTest, EveryCallIsListedAsItEndsWithItsKindDurationAndAccount) {
    // Placed: kept from its placing for redialling, listed only once it is over.
    calls()->audioConversation("sip:dave@sip.lumiq.example", -1);
    pass(2);
    auto placed = lastCall();
    ASSERT_TRUE(placed && placed->isEstablished());
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(history()->redialHistoryItems().size(), 1u);
    pass(7);
    placed->end();
    pass(0.5);

    incoming("erin", [](Conversation& c) { c.answer(); });
    pass(3);
    lastCall()->end();
    pass(0.5);
    incoming("dave", [](Conversation& c) { c.decline(); });
    incoming("carol", [](Conversation& c) {
        Scenario(engine()).remoteHangsUp(c.callIdentifier());
    });

    EXPECT_EQ(listed(), (std::vector<std::string>{"missed carol", "received dave declined",
                                                  "received erin", "dialed Dave Dunn"}))
        << "newest first; only the call nobody answered is missed";
    const auto& items = history()->callHistoryItems();
    EXPECT_NEAR(items[2]->duration(), 3, 0.6);
    EXPECT_EQ(items[0]->duration(), 0);
    const auto& dialed = *items.back();
    EXPECT_NEAR(dialed.duration(), 7, 1.1);
    EXPECT_FALSE(dialed.account().empty());
    EXPECT_EQ(dialed.accountDomain(), "sip.lumiq.example");
    EXPECT_EQ(history()->missedCallCount(), 1);
    EXPECT_EQ(std::count(listener.heard.begin(), listener.heard.end(), "missed 1"), 1);
}

TEST_F(CallHistoryTest, FiltersByKindAndTextAndDeletionsAndReviewsOutliveTheSession) {
    for (const char* name : {"anna", "ben", "bettina"}) {
        incoming(name, [](Conversation& c) {
            Scenario(engine()).remoteHangsUp(c.callIdentifier());
        });
    }
    incoming("bert", [](Conversation& c) { c.answer(); });
    lastCall()->end();
    pass(0.5);
    ASSERT_EQ(history()->missedCallCount(), 3);

    struct Case {
        const char* text;
        int kind;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"", -1, {"received bert", "missed bettina", "missed ben", "missed anna"}},
        {"BE", -1, {"received bert", "missed bettina", "missed ben"}},
        {"bet", -1, {"missed bettina"}},
        {"be", 2, {"missed bettina", "missed ben"}},
        {"x.example", 1, {"received bert"}},
        {"zzz", -1, {}},
        {"", 0, {}},
    };
    for (const auto& c : cases) {
        listener.heard.clear();
        history()->applyFilter(c.text, c.kind);
        EXPECT_EQ(listed(), c.shown) << c.text << " " << c.kind;
        EXPECT_EQ(listener.heard, std::vector<std::string>{"all"});
    }

    history()->applyFilter("", -1);
    const auto ben = history()->callHistoryItems()[2];
    listener.heard.clear();
    ben->remove();
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"removed ben", "missed 2"}));
    history()->setReviewedAll();
    incoming("cleo", [](Conversation& c) {
        Scenario(engine()).remoteHangsUp(c.callIdentifier());
    });
    ASSERT_EQ(history()->missedCallCount(), 1);

    restart();
    EXPECT_EQ(listed(), (std::vector<std::string>{"missed cleo", "received bert",
                                                  "missed bettina", "missed anna"}));
    EXPECT_EQ(history()->missedCallCount(), 1) << "only the call missed after the review";
}

// Calls kept out of order land in their place, under a filter too, and deletions keep the rest
// in place; a row's item stays one object while its call is kept (a selection holds it).
TEST_F(CallHistoryTest, RowsFollowCallsKeptAndDeletedInTheMiddleUnderAFilter) {
    const auto keep = [](const char* name, double started, bool missed) {
        CallHistoryRecord record;
        record.address = std::string("sip:") + name + "@x.example";
        record.display = name;
        record.incoming = true;
        record.missed = missed;
        record.started = started;
        history()->addCall(record);
    };
    keep("amy", 1000, true);
    keep("bob", 3000, false);
    history()->applyFilter("", OVModelCallHistoryItem::typeMissed);
    keep("cat", 2000, true);
    keep("dan", 2500, false);
    keep("eve", 4000, true);
    EXPECT_EQ(listed(), (std::vector<std::string>{"missed eve", "missed cat", "missed amy"}));
    const auto cat = history()->callHistoryItems()[1];
    EXPECT_EQ(history()->callHistoryItems()[1], cat);
    EXPECT_EQ(history()->rowOf(*cat), 1u);

    history()->callHistoryItems()[2]->remove();
    history()->applyFilter("", -1);
    EXPECT_EQ(listed(), (std::vector<std::string>{"missed eve", "received bob", "received dan",
                                                  "missed cat"}));
    EXPECT_EQ(history()->callHistoryItems()[3], cat);
    history()->callHistoryItems()[1]->remove();
    EXPECT_EQ(listed(), (std::vector<std::string>{"missed eve", "received dan", "missed cat"}));
    history()->applyFilter("CAT", -1);
    EXPECT_EQ(listed(), std::vector<std::string>{"missed cat"});
    EXPECT_EQ(history()->callHistoryItems()[0], cat);
    EXPECT_EQ(history()->callHistoryItems()[1], nullptr) << "past the last row";
}

// Many calls deleted at once (a selection, "Delete All Calls") go in one pass: exactly those
// calls leave the rows (under a filter, shown or not), the rest keep their order and their
// items, the missed count drops by the unreviewed ones among them, and the store forgets them.
TEST_F(CallHistoryTest, ManyCallsDeletedAtOnceAreExactlyThoseAndStayDeleted) {
    const auto keep = [](const std::string& name, double started, bool incoming, bool missed) {
        CallHistoryRecord record;
        record.address = "sip:" + name + "@x.example";
        record.display = name;
        record.incoming = incoming;
        record.missed = missed;
        record.started = started;
        history()->addCall(record);
    };
    // Kept out of the order they began in, so that a row's place is not its id's.
    keep("amy", 1000, true, true);
    keep("bob", 6000, false, false);
    keep("cat", 3000, true, true);
    keep("dan", 2000, true, false);
    keep("eve", 5000, true, true);
    keep("fay", 4000, false, false);
    keep("gus", 7000, true, true);
    ASSERT_EQ(history()->missedCallCount(), 4);
    const auto id = [](const char* name) {
        for (const auto& item : history()->callHistoryItems())
            if (item->display() == name)
                return item->record().id;
        return 0LL;
    };
    const auto gus = history()->callHistoryItems()[0];

    history()->applyFilter("", OVModelCallHistoryItem::typeMissed);
    ASSERT_EQ(listed(), (std::vector<std::string>{"missed gus", "missed eve", "missed cat",
                                                  "missed amy"}));
    history()->applyFilter("", -1);
    const std::vector<long long> doomed{id("eve"), id("bob"), id("amy"), id("eve"), 999999};
    history()->applyFilter("", OVModelCallHistoryItem::typeMissed);
    listener.heard.clear();
    EXPECT_EQ(history()->remove(doomed), 3u) << "each held call once; an unknown id is none";
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"all", "missed 2"}));
    EXPECT_EQ(listed(), (std::vector<std::string>{"missed gus", "missed cat"}));
    EXPECT_EQ(history()->callHistoryItems()[0], gus) << "a kept call keeps its item";
    EXPECT_EQ(history()->rowOf(*gus), 0u);

    history()->applyFilter("", -1);
    const std::vector<std::string> left{"missed gus", "dialed fay", "missed cat",
                                        "received dan"};
    EXPECT_EQ(listed(), left);
    restart();
    EXPECT_EQ(listed(), left);
    EXPECT_EQ(history()->missedCallCount(), 2);

    // Every call at once: nothing is left, in the store either.
    std::vector<long long> all;
    for (std::size_t row = 0; row < history()->callHistoryItems().size(); ++row)
        all.push_back(history()->callHistoryItems().id(row));
    EXPECT_EQ(history()->remove(all), 4u);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(history()->missedCallCount(), 0);
    restart();
    EXPECT_TRUE(listed().empty());
}

// The store is read back in the order calls were kept, which is not always the order they
// began in: a received call is kept when it ends, after a call placed while it rang.
TEST_F(CallHistoryTest, ASessionReadsCallsBackNewestFirstWhateverOrderTheyWereKeptIn) {
    const auto keep = [](const char* name, double started, bool incoming) {
        CallHistoryRecord record;
        record.address = std::string("sip:") + name + "@x.example";
        record.display = name;
        record.incoming = incoming;
        record.started = started;
        history()->addCall(record);
    };
    keep("amy", 1000, true);
    keep("bob", 3000, true);
    keep("cat", 2000, true);
    keep("dan", 3000, false); // the same moment as bob's, kept after it
    CallHistoryRecord placed;
    placed.address = "sip:eve@x.example";
    placed.display = "eve";
    placed.started = 5000;
    ASSERT_NE(history()->beginCall(placed), 0); // still under way when the run stops
    keep("fay", 4000, true);
    const std::vector<std::string> newestFirst{"received fay", "dialed dan", "received bob",
                                               "received cat", "received amy"};
    EXPECT_EQ(listed(), newestFirst);

    restart();
    EXPECT_EQ(listed(), (std::vector<std::string>{"dialed eve", "received fay", "dialed dan",
                                                  "received bob", "received cat",
                                                  "received amy"}))
        << "the call left under way is ended and listed at its start";
    history()->applyFilter("y", -1);
    EXPECT_EQ(listed(), (std::vector<std::string>{"received fay", "received amy"}));
}

// A call comes back from the store with every field as it was kept, its texts whole whatever
// their lengths (none, short, long, not ASCII), next to calls kept in between.
TEST_F(CallHistoryTest, ASessionReadsEveryFieldOfEveryCallBack) {
    const auto fields = [](const CallHistoryRecord& r) {
        return std::make_tuple(r.id, r.address, r.display, static_cast<int>(r.addressType),
                               r.entityID, r.incoming, r.missed, r.video, r.started, r.duration,
                               r.account, r.accountDomain, r.declined, r.reviewed, r.ended);
    };
    CallHistoryRecord full;
    full.address = "sip:zo\xc3\xab.with-an-address-longer-than-any-short-string@voice.x.example";
    full.display = "Zo\xc3\xab Zimmer";
    full.addressType = OVAddressType::work;
    full.entityID = 42;
    full.incoming = true;
    full.missed = true;
    full.video = true;
    full.started = 1.7e9 + 0.25;
    full.account = "zoe";
    full.accountDomain = "voice.x.example";
    full.declined = true;
    CallHistoryRecord bare; // no name, no account: listed under its address
    bare.address = "tel:+15551234";
    bare.started = 1.7e9 - 10;
    bare.duration = 12.5;
    CallHistoryRecord placed;
    placed.address = "sip:al@x.example";
    placed.display = "Al";
    placed.addressType = OVAddressType::mobile;
    placed.started = 1.7e9 - 5;
    placed.duration = 3;
    for (const auto& record : {full, bare, placed})
        history()->addCall(record);
    std::vector<decltype(fields(full))> kept;
    for (const auto& item : history()->callHistoryItems())
        kept.push_back(fields(item->record()));
    ASSERT_EQ(kept.size(), 3u);

    restart();
    std::vector<decltype(fields(full))> read;
    for (const auto& item : history()->callHistoryItems())
        read.push_back(fields(item->record()));
    EXPECT_EQ(read, kept);
    EXPECT_EQ(listed(), (std::vector<std::string>{"missed Zo\xc3\xab Zimmer declined", "dialed Al",
                                                  "dialed +15551234"}));
    EXPECT_EQ(history()->missedCallCount(), 1);
    history()->applyFilter("15551", -1);
    EXPECT_EQ(listed(), std::vector<std::string>{"dialed +15551234"});
}

// Deleting calls in the store, which two users share: every call of one user at once (taken
// as a whole when the store holds nothing else) leaves exactly the others' calls, a call still
// going on, and no search terms of the calls gone, and ids are not given again.
TEST_F(CallHistoryTest, TheStoreDeletesExactlyTheCallsAskedForWhoeverElseItHolds) {
    const auto file = engine().store().file().parent_path() / "two-users.sqlite";
    std::filesystem::remove(file);
    AutoCompleteIndex store;
    ASSERT_EQ(store.open(file), std::nullopt);
    const auto call = [](const std::string& name, bool ended) {
        CallHistoryRecord record;
        record.address = "sip:" + name + "@x.example";
        record.display = name;
        record.started = 1000;
        record.ended = ended;
        return record;
    };
    // The ids of the owner's ended calls, and the terms left in the whole store.
    const auto ids = [&](const std::string& owner) {
        store.setOwner(owner);
        std::vector<long long> out;
        for (const auto& record : store.endedCalls())
            out.push_back(record.id);
        return out;
    };
    const auto terms = [&] {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM call_history_terms", -1, &count, nullptr);
        sqlite3_step(count);
        const auto n = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
        sqlite3_close(db);
        return n;
    };
    store.setOwner("ann");
    ASSERT_TRUE(store.addCalls({call("amy", true), call("abe", true)}));
    store.setOwner("ben");
    ASSERT_TRUE(store.addCalls({call("bea", true), call("bob", true)}));
    const auto annTerms = terms();

    struct Step {
        const char* what;
        std::string owner;
        std::function<std::vector<long long>()> doomed;
        std::vector<std::string> annLeft, benLeft;
    } steps[] = {
        {"every call of one user, the other's kept", "ann", [&] { return ids("ann"); }, {},
         {"bea", "bob"}},
        {"another user's ids are not the owner's", "ann", [&] { return ids("ben"); }, {},
         {"bea", "bob"}},
        {"every call in the store, one id twice", "ben",
         [&] {
             auto all = ids("ben");
             all.push_back(all.front());
             return all;
         },
         {}, {}},
    };
    const auto left = [&](const std::string& owner) {
        store.setOwner(owner);
        std::vector<std::string> out;
        for (const auto& record : store.endedCalls())
            out.push_back(record.display);
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const auto& step : steps) {
        const auto doomed = step.doomed();
        store.setOwner(step.owner);
        EXPECT_TRUE(store.removeCalls(doomed)) << step.what;
        EXPECT_EQ(left("ann"), step.annLeft) << step.what;
        EXPECT_EQ(left("ben"), step.benLeft) << step.what;
    }
    EXPECT_LT(terms(), annTerms);
    EXPECT_EQ(terms(), 0) << "no term outlives its call";

    // A call still going on is no ended call: deleting every ended one leaves it.
    store.setOwner("ann");
    const auto going = store.addCall(call("ivy", false));
    ASSERT_TRUE(going);
    ASSERT_TRUE(store.addCalls({call("joe", true), call("kim", true)}));
    EXPECT_GT(*going, 4) << "ids are not given again";
    EXPECT_TRUE(store.removeCalls(ids("ann")));
    store.setOwner("ann");
    store.endUnfinishedCalls();
    EXPECT_EQ(left("ann"), std::vector<std::string>{"ivy"});
    store.close();
    std::filesystem::remove(file);
}

// An answered call merged into another (Merge Calls, or a bridge's Add Calls) stays answered in
// the stored history, and its row counts the whole time its party talked: until the party
// leaves, the call it joined ends, or it is separated again and its own call ends. One row a
// call: a separated party's call goes on in the row it had.
TEST_F(CallHistoryTest, AMergedAnsweredCallKeepsItsAnswerAndWholeDurationInTheStoredRow) {
    struct StoredRow {
        int incoming;
        int missed;
        double duration;
    };
    const auto storedRowsOf = [](const std::string& address) {
        std::vector<StoredRow> rows;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(engine().store().file().string().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT incoming, missed, duration FROM call_history WHERE address = ?",
                           -1, &query, nullptr);
        sqlite3_bind_text(query, 1, address.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(query) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int(query, 0), sqlite3_column_int(query, 1),
                            sqlite3_column_double(query, 2)});
        sqlite3_finalize(query);
        sqlite3_close(db);
        return rows;
    };
    enum class Join { merge, bridge };
    enum class Leave { callEnds, partyHangsUp, separatedThenEnds };
    const struct {
        const char* caller;
        Join join;
        Leave leave;
    } cases[] = {
        {"erin", Join::merge, Leave::callEnds},
        {"frank", Join::merge, Leave::partyHangsUp},
        {"gina", Join::merge, Leave::separatedThenEnds},
        {"hugo", Join::bridge, Leave::callEnds},
        {"ivan", Join::bridge, Leave::partyHangsUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caller);
        const std::string address = "sip:" + std::string(c.caller) + "@x.example";
        // The call the caller's call joins: a bridge, or a call placed after answering.
        std::shared_ptr<Conversation> host;
        if (c.join == Join::bridge) {
            host = calls()->conferenceFocusConversation();
            pass(2);
        }
        const auto now = [] { return platform::RunLoop::main().now(); };
        Scenario(engine()).incomingCall(address, c.caller);
        settle();
        auto answered = lastCall();
        ASSERT_TRUE(answered && answered->isRinging());
        answered->answer();
        settle();
        ASSERT_TRUE(answered->isEstablished());
        const double answeredAt = now();
        pass(2);
        if (c.join == Join::merge) {
            host = calls()->audioConversation("sip:dave@sip.lumiq.example", -1);
            pass(2);
            ASSERT_TRUE(host->isEstablished());
            host->merge();
        } else {
            ASSERT_TRUE(host->canAddCallsToConference());
            host->addCallsToConference();
        }
        settle();
        std::shared_ptr<Participant> party;
        for (const auto& p : host->participants())
            if (p->address() == address)
                party = p;
        ASSERT_TRUE(party) << "the caller talks in the other call";
        pass(3);
        double leftAt = now();
        switch (c.leave) {
        case Leave::callEnds:
            host->end();
            break;
        case Leave::partyHangsUp:
            party->hangUp();
            settle();
            pass(1);
            host->end();
            break;
        case Leave::separatedThenEnds:
            party->separate();
            settle();
            pass(2);
            host->end();
            pass(1);
            ASSERT_TRUE(party->conversation());
            leftAt = now();
            party->conversation()->end();
            break;
        }
        pass(1);
        const auto rows = storedRowsOf(address);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].incoming, 1);
        EXPECT_EQ(rows[0].missed, 0);
        EXPECT_NEAR(rows[0].duration, leftAt - answeredAt, 0.6);
        EXPECT_TRUE(calls()->getAllConversations().empty());
    }
}

// The consultation call of an attended transfer is a call the user placed: however it ends,
// it is listed once, dialled, as long as it was talked on, and kept for redialling from the
// moment it is placed.
TEST_F(CallHistoryTest, AConsultationCallIsListedOnceHoweverItEnds) {
    Scenario(engine()).callsTo("sip:bob@x.example", RemoteAnswer::answers);
    Scenario(engine()).callsTo("sip:carol@x.example", RemoteAnswer::answers);
    Scenario(engine()).callsTo("sip:nobody@x.example", RemoteAnswer::unreachable);
    const auto rowsOf = [](const std::string& address) {
        std::vector<std::shared_ptr<OVModelCallHistoryItem>> rows;
        for (const auto& item : history()->callHistoryItems())
            if (item->address() == address)
                rows.push_back(item);
        return rows;
    };
    enum class End { transferred, cancelled, withItsCall, separatedThenEnded, merged, failed };
    const struct {
        const char* name;
        End end;
        bool talked;
    } cases[] = {
        {"transferred", End::transferred, true},
        {"cancelled", End::cancelled, true},
        {"ended with the call it was placed for", End::withItsCall, true},
        {"separated into a call of its own, then ended", End::separatedThenEnded, true},
        {"merged into the call, then ended with it", End::merged, true},
        {"never reached", End::failed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = c.end == End::failed ? "sip:nobody@x.example"
                                                         : "sip:carol@x.example";
        const std::size_t before = rowsOf(target).size();
        auto call = calls()->audioConversation("sip:bob@x.example", -1);
        pass(2);
        ASSERT_TRUE(call && call->isEstablished());
        call->createRelatedConversation(target);
        settle();
        const auto redials = history()->redialHistoryItems();
        ASSERT_FALSE(redials.empty());
        EXPECT_EQ(redials.front()->address(), target) << "the latest to redial once placed";
        pass(2);
        auto consultation = call->getRelatedConversation();
        ASSERT_TRUE(consultation || c.end == End::failed);
        ASSERT_EQ(consultation && consultation->isEstablished(), c.talked);
        pass(3);
        switch (c.end) {
        case End::transferred:
            consultation->attendedTransfer();
            break;
        case End::cancelled:
            consultation->end();
            settle();
            call->end();
            break;
        case End::withItsCall:
            call->end();
            break;
        case End::separatedThenEnded:
            consultation->splitConsultation();
            settle();
            call->end();
            consultation->end();
            break;
        case End::merged:
            consultation->mergeConsultation();
            settle();
            call->end();
            break;
        case End::failed:
            pass(5);
            call->end();
            break;
        }
        pass(2);
        const auto rows = rowsOf(target);
        ASSERT_EQ(rows.size(), before + 1);
        EXPECT_EQ(rows.front()->callType(), 0) << "dialled";
        if (c.talked) {
            // Answered within the first two seconds, talked on three more.
            EXPECT_GE(rows.front()->duration(), 2.9);
            EXPECT_LE(rows.front()->duration(), 5.1);
        } else
            EXPECT_EQ(rows.front()->duration(), 0);
        EXPECT_TRUE(calls()->getAllConversations().empty());
    }
}

TEST_F(CallHistoryTest, AHistoryWrittenBeforeCallsHadDurationsOpensWithItsCalls) {
    engine().logout(StartupService::LogoutReason::user);
    pass(1);
    const auto file = engine().store().file();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP TABLE IF EXISTS call_history_terms; DROP TABLE call_history;"
                           "CREATE TABLE call_history (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "owner TEXT NOT NULL, address TEXT NOT NULL, display TEXT NOT NULL, "
                           "address_type INTEGER NOT NULL, entity_id INTEGER NOT NULL, incoming "
                           "INTEGER NOT NULL, missed INTEGER NOT NULL, video INTEGER NOT NULL, "
                           "started REAL NOT NULL);"
                           "INSERT INTO call_history VALUES (1, 'alice', 'sip:old@x.example', "
                           "'Old', 0, -1, 1, 1, 0, 1000);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    restart();
    EXPECT_EQ(listed(), std::vector<std::string>{"missed Old"});
    EXPECT_EQ(history()->missedCallCount(), 0) << "calls of before count as looked at";
}

} // namespace

namespace {

// The history keeps every call, but a call's item only while someone holds it (besides the few
// made last, which a list drawing its rows asks for once a column): a day of calls keeps no item
// a call. A held item is the one the list gives for its row, and is told that it was looked at.
TEST_F(CallHistoryTest, ACallsItemIsKeptOnlyWhileSomeoneHoldsIt) {
    const auto missedCall = [](int i) {
        CallHistoryRecord record;
        record.address = "sip:caller" + std::to_string(i) + "@x.example";
        record.display = "Caller " + std::to_string(i);
        record.incoming = true;
        record.missed = true;
        record.started = 1000 + i;
        return record;
    };
    history()->addCall(missedCall(0));
    const std::shared_ptr<OVModelCallHistoryItem> held = history()->callHistoryItems()[0];
    history()->addCall(missedCall(1));
    const std::weak_ptr<OVModelCallHistoryItem> unheld = history()->callHistoryItems()[0];
    for (int i = 2; i < 200; ++i)
        history()->addCall(missedCall(i));
    pass(0.5);

    const auto rows = history()->callHistoryItems();
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_TRUE(unheld.expired());
    EXPECT_EQ(rows[198]->display(), "Caller 1"); // made again when asked for
    EXPECT_EQ(rows[199], held);
    EXPECT_FALSE(held->record().reviewed);
    history()->setReviewedAll();
    EXPECT_TRUE(held->record().reviewed);
    EXPECT_TRUE(rows[198]->record().reviewed);
}

} // namespace
