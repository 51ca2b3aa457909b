// Every store that commits, on a full disk: what a write answers is what the next opening
// finds. A write answered as done is in the file; a refused one says why and leaves the file
// as it was, and no refused commit leaves a transaction open for later writes to vanish into.
// A disk is full in two ways: SQLite's page limit (anywhere), and a small disk of its own
// filled to the last byte (where the test may mount one), on which the commit itself fails.
#include "FullDisk.h"
#include "app/SmallDisk.h"
#include "engine/ArchiveService.h"
#include "engine/AutoCompleteIndex.h"
#include "engine/CallHistoryItem.h"
#include "engine/E911Service.h"
#include "engine/OVE911ModelBase.h"
#include "platform/foundation/Log.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine_test::FullDisk;

// One way of filling the disk under `folder`; false from `available` when it cannot be had.
class Disk {
public:
    virtual ~Disk() = default;
    virtual bool available(std::string& why) const = 0;
    virtual void fill() = 0;
    virtual void release() = 0;
};

class PageLimit : public Disk {
public:
    bool available(std::string&) const override { return true; }
    void fill() override { limit_.fill(); }
    void release() override { limit_.release(); }

private:
    FullDisk limit_;
};

class SmallFilesystem : public Disk {
public:
    explicit SmallFilesystem(const fs::path& folder) : disk_(folder, 4u << 20) {}
    bool available(std::string& why) const override {
        why = disk_.error();
        return disk_.mounted();
    }
    void fill() override { disk_.fill(); }
    void release() override { disk_.release(); }

private:
    app_test::SmallDisk disk_;
};

// One store: opened on a file, written to while the disk is full, and what it answered
// compared with what a new opening finds.
struct Store {
    const char* name;
    // Opens the store on `file` (again after `close`).
    std::function<void(const fs::path& file)> open;
    std::function<void()> close;
    // One write of round `n`; records what the store answered.
    std::function<void(int n)> write;
    // Why the last write was refused, empty when it was written.
    std::function<std::string()> refusal;
    // What the store answered it holds, and what it holds as opened now.
    std::function<std::string()> answered;
    std::function<std::string()> found;
};

std::string words(int n) {
    return "message " + std::to_string(n) + " about plums" + std::to_string(n * 7919) + " and " +
           std::string(static_cast<std::size_t>(20 + n % 40), 'w');
}

class StoresOnAFullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("lumiq-full-disk-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        platform::setLogSink([this](std::string_view line) { log.emplace_back(line); });
    }
    void TearDown() override {
        platform::setLogSink({});
        fs::remove_all(folder);
    }

    // The archive: transcripts saved, grown and deleted.
    Store archiveStore() {
        auto state = std::make_shared<std::map<long long, std::string>>();
        auto archive = std::make_shared<std::shared_ptr<ArchiveService>>();
        const std::string bob = "sip:bob@sip.lumiq.example";
        const auto now = platform::Date::fromUnixTime(1'700'000'000);
        return {
            "archive",
            [=](const fs::path& file) {
                *archive = std::make_shared<ArchiveService>();
                ASSERT_FALSE((*archive)->open(file, "alice"));
            },
            [=] { archive->reset(); },
            [=](int n) {
                auto& service = **archive;
                if (n % 5 == 3 && !state->empty()) {
                    const long long id = state->begin()->first;
                    if (auto item = service.update(id, "<p>" + words(n) + "</p>", now))
                        (*state)[id] = item->content();
                } else if (n % 7 == 6 && !state->empty()) {
                    const long long id = state->rbegin()->first;
                    ArchiveItem item(id, "bob@sip.lumiq.example", {}, now);
                    if (service.removeItem(item))
                        state->erase(id);
                } else if (auto item = service.save(bob, "<p>" + words(n) + "</p>", now)) {
                    (*state)[item->itemID()] = item->content();
                }
            },
            [=] { return (*archive)->lastWriteFailure(); },
            [=] {
                std::string out;
                for (const auto& [id, content] : *state)
                    out += std::to_string(id) + ": " + content + "\n";
                return out;
            },
            [=] {
                std::string out;
                for (const auto& item : (*archive)->itemsFor(bob))
                    out += std::to_string(item->itemID()) + ": " + item->content() + "\n";
                // The words are kept with their transcript: a search finds exactly them.
                std::set<long long> searched;
                for (const auto& item : (*archive)->search("plums"))
                    searched.insert(item->itemID());
                std::set<long long> listed;
                for (const auto& item : (*archive)->itemsFor(bob))
                    listed.insert(item->itemID());
                if (searched != listed)
                    out += "the words index differs from the transcripts\n";
                return out;
            },
        };
    }

    // The call history: calls added.
    Store historyStore() {
        auto kept = std::make_shared<std::set<long long>>();
        auto index = std::make_shared<std::unique_ptr<AutoCompleteIndex>>();
        return {
            "call history",
            [=](const fs::path& file) {
                *index = std::make_unique<AutoCompleteIndex>();
                ASSERT_EQ((*index)->open(file), std::nullopt);
                (*index)->setOwner("alice");
            },
            [=] { index->reset(); },
            [=](int n) {
                CallHistoryRecord call;
                call.address = "sip:caller" + std::to_string(n) + "@x.example";
                call.display = "Caller " + std::to_string(n) + " " + words(n);
                call.started = 1'700'000'000 + n;
                call.ended = true;
                if (const auto id = (*index)->addCall(call))
                    kept->insert(*id);
            },
            [=] { return (*index)->lastWriteFailure(); },
            [=] {
                std::string out;
                for (const long long id : *kept)
                    out += std::to_string(id) + "\n";
                return out;
            },
            [=] {
                std::set<long long> ids;
                for (const auto& call : (*index)->endedCalls())
                    ids.insert(call.id);
                std::string out;
                for (const long long id : ids)
                    out += std::to_string(id) + "\n";
                return out;
            },
        };
    }

    // The emergency addresses: addresses kept, one of them made the line's.
    Store emergencyStore() {
        auto statuses = std::make_shared<std::map<long long, std::string>>();
        auto service = std::make_shared<std::unique_ptr<E911Service>>();
        return {
            "emergency addresses",
            [=](const fs::path& file) {
                *service = std::make_unique<E911Service>(nullptr);
                ASSERT_EQ((*service)->beginSession("alice", file), std::nullopt);
            },
            [=] { service->reset(); },
            [=](int n) {
                auto& addresses = **service;
                if (n % 2 == 1 && !statuses->empty()) {
                    // Each address in turn becomes the line's.
                    auto chosen = statuses->begin();
                    std::advance(chosen, n / 2 % static_cast<int>(statuses->size()));
                    if (addresses.makeProvisioned(chosen->first)) {
                        for (auto& [id, status] : *statuses)
                            if (status == E911Service::provisionedStatus)
                                status = E911Service::geocodedStatus;
                        chosen->second = E911Service::provisionedStatus;
                    }
                    return;
                }
                E911AddressFields fields{std::to_string(n) + " " + words(n), "", "Springfield",
                                         "IL", "62701"};
                if (const auto id = addresses.keep(fields, E911Service::geocodedStatus))
                    (*statuses)[*id] = E911Service::geocodedStatus;
            },
            [=] {
                // The service answers false and logs why; the log is the reason here.
                return std::string();
            },
            [=] {
                std::string out;
                for (const auto& [id, status] : *statuses)
                    out += std::to_string(id) + " " + status + "\n";
                return out;
            },
            [=] {
                std::string out;
                for (const auto& address : (*service)->addresses())
                    out += std::to_string(address->identifier()) + " " + address->status() + "\n";
                return out;
            },
        };
    }

    fs::path folder;
    std::vector<std::string> log;
};

TEST_F(StoresOnAFullDisk, WhatAWriteAnswersIsWhatTheNextOpeningFinds) {
    const struct {
        const char* name;
        bool smallFilesystem;
    } disks[] = {{"SQLite's page limit", false}, {"a small disk filled up", true}};
    for (const auto& kind : disks) {
        for (Store store : {archiveStore(), historyStore(), emergencyStore()}) {
            SCOPED_TRACE(std::string(store.name) + " on " + kind.name);
            const fs::path place = folder / (std::string(store.name) + " " + kind.name);
            fs::create_directories(place);
            std::unique_ptr<Disk> disk;
            if (kind.smallFilesystem)
                disk = std::make_unique<SmallFilesystem>(place);
            else
                disk = std::make_unique<PageLimit>();
            if (std::string why; !disk->available(why)) {
                std::cout << "skipped on " << kind.name << ": " << why << "\n";
                continue;
            }
            const fs::path file = place / "engine.sqlite";
            log.clear();
            store.open(file);
            for (int n = 0; n < 4; ++n)
                store.write(n);
            ASSERT_TRUE(store.refusal().empty()) << store.refusal();

            disk->fill();
            int refused = 0;
            for (int n = 4; n < 200; ++n) {
                store.write(n);
                if (!store.refusal().empty())
                    ++refused;
            }
            // Why: in the store's answer (the history tells its user from it), or the log.
            const bool toldWhy =
                refused > 0 || std::any_of(log.begin(), log.end(), [](const std::string& line) {
                    return line.find("cannot be saved") != std::string::npos;
                });
            EXPECT_TRUE(toldWhy) << "a refusal says why";
            const std::string answered = store.answered();
            EXPECT_EQ(store.found(), answered) << "as this opening sees it";
            disk->release();
            store.close();
            store.open(file);
            EXPECT_EQ(store.found(), answered) << "after a restart";
            // Room again: writes are kept again.
            store.write(200);
            store.write(201);
            EXPECT_TRUE(store.refusal().empty()) << store.refusal();
            const std::string later = store.answered();
            store.close();
            store.open(file);
            EXPECT_EQ(store.found(), later) << "kept once there is room";
            store.close();
            if (store.name != std::string("emergency addresses"))
                EXPECT_GT(refused, 0) << "the disk was full";
        }
    }
}

} // namespace
