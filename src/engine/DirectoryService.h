#pragma once

#include "engine/DelegateList.h"
#include "engine/DirectoryIndex.h"
#include "engine/LdapDirectory.h"
#include "engine/OVDirectoryItem.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EngineContext;
class OVEntity;

// What an add-or-update of directory entries made: the contacts added or updated.
class OVDirectoryAddOrUpdateResult : public platform::Object {
public:
    std::vector<std::shared_ptr<OVEntity>> entities;
};

class OVDirectoryServicePro {
public:
    virtual ~OVDirectoryServicePro() = default;
    // New results (or none) with the status of the search that gave them.
    virtual void ovdsResultsReady(int /*status*/) {}
    // An on-demand search ended, after its results.
    virtual void ovdsSearchComplete() {}
    virtual void ovdsAddOrUpdateComplete(const std::shared_ptr<OVDirectoryAddOrUpdateResult>&) {}
};

// The corporate directory. Its source follows the settings: the IP Office directory
// (preferences/IPODirectory/enableIPODirectory), else an LDAP server (preferences/LDAP), else
// the global address book of the account that serves it. The first and the last are played by
// the engine from the bundle's "engine/directory.plist"; LDAP is a real server, searched on a
// worker thread, so that no search ever holds up the run loop.
//
// Two ways to search: performQuery loads the whole directory (and, with a poll time, again
// every so many minutes), which setFilter then narrows as the user types; or each search asks
// the source (performOnDemandQuery). Every answer arrives through ovdsResultsReady on the run
// loop; an answer overtaken by a newer search is dropped. No search or load brings more than
// sizeLimit() entries; one that was cut there (or at the server's own limit) keeps what came,
// with statusTimeoutReached, and limitedAt() says so. Results come sorted by name.
//
// The loaded directory is held once, with an index of its folded texts (DirectoryIndex) made
// on the search's thread; a filter that extends the last one's text only looks at what the
// last one kept. A filter that looks at few entries is answered before setFilter returns; one
// that looks at many runs on a thread of its own against the index, a newer filter replacing
// one not begun.
class DirectoryService : public platform::Object,
                         public DelegatingService<OVDirectoryServicePro>,
                         public std::enable_shared_from_this<DirectoryService> {
public:
    static constexpr int statusOK = OVDirectoryStatus::statusOK;
    static constexpr int statusAutoUpdate = OVDirectoryStatus::statusAutoUpdate;
    static constexpr int statusLoading = OVDirectoryStatus::statusLoading;
    static constexpr int statusConnectionFailed = OVDirectoryStatus::statusConnectionFailed;
    static constexpr int statusAuthenticationFailed =
        OVDirectoryStatus::statusAuthenticationFailed;
    static constexpr int statusTimeoutReached = OVDirectoryStatus::statusTimeoutReached;
    static constexpr int statusEmptyResult = OVDirectoryStatus::statusEmptyResult;
    static constexpr int statusOtherError = OVDirectoryStatus::statusOtherError;

    using Results = DirectoryResults;
    // The most entries a search or a load brings when the settings name no limit.
    static constexpr long defaultSizeLimit = 10000;
    // The most each LDAP number of the settings is read as, whatever the file holds: a search's
    // time limit in seconds (0: ten seconds), its size limit in entries (0: defaultSizeLimit)
    // and the minutes between loads of the directory (0: none).
    static constexpr long mostTimeout = 3600;
    static constexpr long mostSizeLimit = 1000000;
    static constexpr long mostPollMinutes = 7 * 24 * 60;
    enum class Source { globalAddressBook, ldap, ipoDirectory };

    // The group of the entries that belong to no group.
    static const std::string& ungroupedGroupID();

    explicit DirectoryService(std::shared_ptr<EngineContext> context = nullptr);
    ~DirectoryService() override;

    // The entry properties ("displayName", "title", "work", ...) that setFilter matches;
    // nullopt (none) at teardown.
    void setFilterProperties(std::optional<std::vector<std::string>> properties);
    void setFilter(const std::string& text);
    void setFilterExtended(const std::string& firstName, const std::string& lastname,
                           const std::string& title, const std::string& department,
                           const std::string& telNo, const std::string& city);
    void performQuery();
    void performOnDemandQuery(const std::string& text);
    void performOnDemandQueryExtended(const std::string& firstName, const std::string& lastname,
                                      const std::string& title, const std::string& department,
                                      const std::string& telNo, const std::string& city);
    const Results& results() const { return *results_; }
    // The number of entries that came when the shown results were cut by a size or time limit
    // (this program's or the server's): more match than are shown. 0 when every match came.
    std::size_t limitedAt() const { return limitedAt_; }
    // The most entries one search or load brings: preferences/LDAP/querySizeLimit, or
    // defaultSizeLimit when that is 0.
    long sizeLimit() const;
    // Adds the entries of these UUIDs (from the loaded list or the last results) to the group
    // as contacts, or updates the contacts already made from them; answers with
    // ovdsAddOrUpdateComplete.
    void performAddOrUpdate(const std::shared_ptr<OVEntity>& group,
                            const std::vector<std::string>& guids);

    // Why the last search failed, in the source's words ("" after a success).
    const std::string& lastFailureReason() const { return reason_; }
    Source source() const;
    // Loads the LDAP client library on the directory's thread when LDAP is the source, so
    // that the first search does not wait for it (the directory tab calls it when first shown).
    void prepareLdap();
    // Whether a search is on its way.
    bool isSearching() const {
        return loadAnswered_ < loadGeneration_ || queryAnswered_ < queryGeneration_ ||
               filterAnswered_ < filterGeneration_;
    }
    // The LDAP settings as the settings tree holds them now.
    LdapSettings ldapSettings() const;
    // Engine side: the session ended; answers still on their way are dropped.
    void endSession();
    // Engine side: the fixture file of the played sources (tests point it elsewhere).
    void setFixtureFile(std::filesystem::path file) { fixtureFile_ = std::move(file); }

private:
    struct Worker;
    struct FilterWorker;
    // An answer made ready for the run loop: its entries sorted and grouped, and, for a load,
    // indexed.
    struct Prepared {
        int status = statusOtherError;
        std::string reason;
        std::shared_ptr<const Results> grouped;
        std::shared_ptr<const DirectoryIndex> index;
        std::size_t count = 0;
        bool cut = false; // a limit stopped it: more entries match than came
    };
    static Prepared prepare(LdapAnswer answer, const std::weak_ptr<ConversationService>& calls,
                            bool indexed, const std::vector<std::string>& properties);
    void search(LdapSearch search, bool loadAll, bool autoUpdate);
    void answer(int generation, Prepared answer, bool loadAll, bool autoUpdate, bool onDemand);
    void filtered(int generation, std::shared_ptr<const Results> results,
                  std::shared_ptr<const DirectoryIndex> index);
    std::weak_ptr<ConversationService> conversations() const;
    std::vector<DirectoryEntryFields> fixture(Source source) const;
    LdapAnswer playedSearch(Source source, const LdapSearch& search) const;
    void applyFilter();
    std::shared_ptr<OVDirectoryItem> itemWithUUID(const std::string& uuid) const;
    void schedulePoll();
    void report(int status);

    std::shared_ptr<EngineContext> context_;
    std::unique_ptr<Worker> worker_;
    std::unique_ptr<FilterWorker> filterWorker_;
    std::vector<std::string> filterProperties_{"displayName"};
    DirectoryFilter filter_;
    // The loaded directory, its entries grouped, and how many came when a limit cut it.
    std::shared_ptr<const DirectoryIndex> loaded_;
    std::shared_ptr<const Results> loadedResults_;
    std::size_t loadedLimitedAt_ = 0;
    std::shared_ptr<const Results> results_ = std::make_shared<const Results>();
    std::size_t limitedAt_ = 0;
    std::string reason_;
    // Loads of the whole directory and searches are counted apart: a search does not drop the
    // answer of a load on its way, nor the other way round.
    int loadGeneration_ = 0;
    int loadAnswered_ = 0;
    int queryGeneration_ = 0;
    int queryAnswered_ = 0;
    int filterGeneration_ = 0;
    int filterAnswered_ = 0;
    std::filesystem::path fixtureFile_;
    std::shared_ptr<platform::Timer> pollTimer_;
};
