/*
 * Serves the directory from one of three sources chosen by preference: an IP Office list or the
 * global address book, both played from a property-list file after a short delay, or an LDAP
 * server searched on Worker's thread over one kept connection. A load of the whole directory is
 * also indexed, and setFilter or setFilterExtended then narrow it through FilterWorker, either on
 * the run loop or on its thread. Loads, queries and filters each carry their own generation
 * counter; an answer whose generation is no longer the newest is dropped, and endSession bumps all
 * three. Answers from threads come back over the main run loop and are ignored once the service or
 * a dead engine is gone; results reach delegates through report.
 */
#include "engine/DirectoryService.h"

#include "engine/AccountService.h"
#include "engine/EngineContext.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// How long the played sources take to answer, as a server on the network would.
constexpr platform::TimeInterval playedLatency = 0.3;

// Walks preferences, then group, then key under the phone's preference settings; any missing link
// (no context, phone, root or branch) gives null, so the readers below fall back to false, an
// empty string or 0.
std::shared_ptr<SettingBlock> preferenceLeaf(const std::shared_ptr<EngineContext>& context,
                                             std::string_view group, std::string_view key) {
    auto phone = context ? context->phone() : nullptr;
    auto root = phone ? phone->getPreferenceSettings() : nullptr;
    auto preferences = root ? root->existingSub("preferences") : nullptr;
    auto branch = preferences ? preferences->existingSub(group) : nullptr;
    return branch ? branch->existingSub(key) : nullptr;
}

bool boolPreference(const std::shared_ptr<EngineContext>& context, std::string_view group,
                    std::string_view key) {
    auto leaf = preferenceLeaf(context, group, key);
    return leaf && leaf->boolSetting();
}

std::string stringPreference(const std::shared_ptr<EngineContext>& context, std::string_view group,
                             std::string_view key) {
    auto leaf = preferenceLeaf(context, group, key);
    return leaf ? leaf->stringSetting() : std::string();
}

// The whole number within [0, most]; 0 when it is not set.
long longPreference(const std::shared_ptr<EngineContext>& context, std::string_view group,
                    std::string_view key, long most) {
    auto leaf = preferenceLeaf(context, group, key);
    return leaf ? static_cast<long>(leaf->longSetting(0, most)) : 0;
}

std::string DirectoryEntryFields::*memberNamed(std::string_view name) {
    static const std::pair<std::string_view, std::string DirectoryEntryFields::*> table[] = {
        {"displayName", &DirectoryEntryFields::displayName},
        {"firstName", &DirectoryEntryFields::firstName},
        {"lastName", &DirectoryEntryFields::lastName},
        {"title", &DirectoryEntryFields::title},
        {"department", &DirectoryEntryFields::department},
        {"location", &DirectoryEntryFields::location},
        {"work", &DirectoryEntryFields::work},
        {"phone", &DirectoryEntryFields::phone},
        {"mobile", &DirectoryEntryFields::mobile},
        {"sipUri", &DirectoryEntryFields::sipUri},
        {"email", &DirectoryEntryFields::email},
        {"jabber", &DirectoryEntryFields::jabber},
    };
    for (const auto& [key, member] : table)
        if (key == name)
            return member;
    return nullptr;
}

} // namespace

namespace {

// A thread that runs the jobs submitted to it one at a time, in order. A job submitted while
// others wait removes those it `replaces` (a newer search makes an older one not begun
// useless); the thread is joined, the jobs not begun dropped, when it goes.
template <class Job> class JobThread {
public:
    using Replaces = std::function<bool(const Job& queued, const Job& next)>;
    using Handler = std::function<void(Job&)>;

    JobThread(Replaces replaces, Handler handler)
        : replaces_(std::move(replaces)), handler_(std::move(handler)), thread_([this] { run(); }) {
    }
    // stopping_ is set under the lock so the waiting thread cannot miss it; join waits for a job
    // already running to finish, so the handler never runs on members that are being destroyed.
    ~JobThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    void submit(Job job) {
        {
            std::lock_guard lock(mutex_);
            // Only jobs still waiting are weighed; the job running now is already off the queue
            // and is never replaced.
            std::erase_if(queue_, [&](const Job& queued) { return replaces_(queued, job); });
            queue_.push_back(std::move(job));
        }
        wake_.notify_all();
    }

private:
    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                // The predicate guards against spurious wakeups, and stopping_ is tested first, so
                // a stop wins over work still queued.
                wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (stopping_)
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            // The handler runs outside the lock, so submit can queue and replace jobs while it
            // works.
            handler_(job);
        }
    }

    Replaces replaces_;
    Handler handler_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::thread thread_; // last: it starts once everything it uses is made
};

} // namespace

// The directory's own thread: searches and loads, one connection to the server.
struct DirectoryService::Worker {
    struct Job {
        bool loadAll;
        int generation;
        LdapSettings settings;
        LdapSearch search;
        std::function<void(int, LdapAnswer)> done;
        // Only loads the client library: it replaces nothing, and a search replaces it while it
        // has not begun.
        bool prepareOnly = false;
    };

    // A newer search replaces one of its kind that has not begun; a load of the whole
    // directory and a search do not replace each other.
    void submit(Job job) { jobs.submit(std::move(job)); }

    // Made and used on the thread only; it goes after the thread is joined.
    std::optional<LdapConnection> connection;
    JobThread<Job> jobs{
        [](const Job& queued, const Job& next) {
            // Loading the library replaces no search; a search replaces it (it loads it too).
            return !next.prepareOnly && queued.loadAll == next.loadAll;
        },
        [this](Job& job) {
            // prepareLdap leaves done empty, so returning here is what keeps it from being called.
            if (job.prepareOnly) {
                LdapConnection::libraryAvailable();
                return;
            }
            if (!connection)
                connection.emplace();
            // The connection is made on the first real search and kept for later ones; done runs
            // on this thread with the job's generation, and the caller uses that generation to
            // drop stale answers.
            job.done(job.generation, connection->search(job.settings, job.search));
        }};
};

// The live filter. A filter that narrows the last one answered searches only what that one
// kept. One that looks at few entries is answered at once on the run loop, since a hand-over to
// a thread and back costs a loaded machine several times the search; one that looks at more
// runs on the filter's thread, the newest replacing one not begun.
struct DirectoryService::FilterWorker {
    // The most entries a filter looks at on the run loop: about a millisecond's work.
    static constexpr std::size_t inlineEntries = 20000;

    struct Job {
        int generation = 0;
        std::shared_ptr<const DirectoryIndex> index;
        std::vector<std::string> properties;
        DirectoryFilter filter;
        std::function<void(int, std::shared_ptr<const Results>,
                           std::shared_ptr<const DirectoryIndex>)>
            done;
    };

    // Whether the job looks at few enough entries to be answered on the run loop (an index to
    // be made anew for new filter properties never is).
    bool small(const Job& job) {
        if (job.index->properties() != job.properties)
            return false;
        std::lock_guard lock(mutex);
        // Example: the last filter "jo" kept 300 of 50,000 entries, and "joh" narrows it, so only
        // 300 are looked at and the job stays on the run loop; a fresh "x" would look at all
        // 50,000 and go to the thread.
        const auto within = narrowed(job);
        return (within ? within->size() : job.index->items().size()) <= inlineEntries;
    }

    void submit(Job job) { jobs.submit(std::move(job)); }

    // Runs the job where it is called: on the run loop or on the thread.
    void filter(Job& job) {
        // The filter properties changed since the load: the same entries, indexed anew.
        if (job.index->properties() != job.properties)
            job.index = std::make_shared<const DirectoryIndex>(job.index->items(), job.properties);
        // narrowed is asked again under the lock, because the last answer may have changed since
        // small was asked.
        std::shared_ptr<const std::vector<std::uint32_t>> within;
        {
            std::lock_guard lock(mutex);
            within = narrowed(job);
        }
        auto kept = std::make_shared<const std::vector<std::uint32_t>>(
            job.index->matching(job.filter, within.get()));
        std::vector<std::shared_ptr<OVDirectoryItem>> items;
        items.reserve(kept->size());
        // kept holds positions into the index's items in ascending order, so the entries keep the
        // name order prepare sorted them into.
        for (std::uint32_t at : *kept)
            items.push_back(job.index->items()[at]);
        auto results = std::make_shared<const Results>(
            groupedDirectoryItems(items, DirectoryService::ungroupedGroupID()));
        {
            // The run loop and the thread both read and write these fields, so they change
            // together under the lock.
            std::lock_guard lock(mutex);
            lastIndex = job.index;
            lastFilter = job.filter;
            lastKept = std::move(kept);
        }
        job.done(job.generation, std::move(results), job.index);
    }

    // What the last filter kept, when the job's filter narrows it on the same index.
    std::shared_ptr<const std::vector<std::uint32_t>> narrowed(const Job& job) const {
        // Indexes are compared by pointer: a reloaded or re-indexed directory never matches. An
        // expired lastIndex locks to null, which never equals the job's live index.
        return job.index == lastIndex.lock() && job.filter.narrows(lastFilter) ? lastKept : nullptr;
    }

    // The last filter answered, on the run loop or the thread (either is a sound start for a
    // narrower one). Not kept alive here: a reloaded directory's old index goes at once.
    std::mutex mutex;
    std::weak_ptr<const DirectoryIndex> lastIndex;
    DirectoryFilter lastFilter;
    std::shared_ptr<const std::vector<std::uint32_t>> lastKept;
    // Every waiting filter is replaced by a newer one, so at most one waits behind the running
    // one.
    JobThread<Job> jobs{[](const Job&, const Job&) { return true; },
                        [this](Job& job) { filter(job); }};
};

const std::string& DirectoryService::ungroupedGroupID() {
    static const std::string identifier = "__ungrouped__";
    return identifier;
}

DirectoryService::DirectoryService(std::shared_ptr<EngineContext> context)
    : context_(std::move(context)),
      fixtureFile_(platform::Bundle::mainBundle().resourcePath() / "engine" / "directory.plist") {}

DirectoryService::~DirectoryService() {
    if (pollTimer_)
        pollTimer_->invalidate();
}

// Bumping each generation and marking it answered makes every load, query or filter still in
// flight mismatch and be dropped. results_ becomes an empty map rather than null, so itemWithUUID
// can still walk it.
void DirectoryService::endSession() {
    if (pollTimer_)
        pollTimer_->invalidate();
    pollTimer_.reset();
    loadAnswered_ = ++loadGeneration_;
    queryAnswered_ = ++queryGeneration_;
    filterAnswered_ = ++filterGeneration_;
    loaded_.reset();
    loadedResults_.reset();
    loadedLimitedAt_ = 0;
    results_ = std::make_shared<const Results>();
    limitedAt_ = 0;
}

// The IP Office preference wins over LDAP; with neither set, the global address book is used.
DirectoryService::Source DirectoryService::source() const {
    if (boolPreference(context_, "IPODirectory", "enableIPODirectory"))
        return Source::ipoDirectory;
    if (boolPreference(context_, "LDAP", "enableLdap"))
        return Source::ldap;
    return Source::globalAddressBook;
}

long DirectoryService::sizeLimit() const {
    const long limit = longPreference(context_, "LDAP", "querySizeLimit", mostSizeLimit);
    // An unset preference reads as 0 and becomes defaultSizeLimit.
    return limit > 0 ? limit : defaultSizeLimit;
}

LdapSettings DirectoryService::ldapSettings() const {
    LdapSettings settings;
    auto text = [&](std::string_view key) { return stringPreference(context_, "LDAP", key); };
    settings.server = text("ldapServer");
    settings.startTLS = boolPreference(context_, "LDAP", "useStartTLS");
    // Only authMethod 1 selects a simple bind; any other value, an unset one (0) included, does
    // not.
    settings.simpleBind =
        longPreference(context_, "LDAP", "authMethod", std::numeric_limits<long>::max()) == 1;
    settings.username = text("username");
    settings.password = text("password");
    settings.rootDn = text("rootDn");
    settings.queryExpression = text("queryExpression");
    settings.timeout = longPreference(context_, "LDAP", "queryTimeout", mostTimeout);
    settings.sizeLimit = sizeLimit();
    DirectoryEntryFields& keys = settings.keys;
    keys.displayName = text("displayNameKey");
    keys.firstName = text("firstNameKey");
    keys.lastName = text("lastNameKey");
    keys.title = text("titleKey");
    keys.department = text("departmentKey");
    keys.location = text("locationKey");
    keys.work = text("workKey");
    keys.phone = text("phoneKey");
    keys.mobile = text("mobileKey");
    keys.sipUri = text("sipKey");
    keys.email = text("emailKey");
    keys.jabber = text("jabberKey");
    return settings;
}

void DirectoryService::setFilterProperties(std::optional<std::vector<std::string>> properties) {
    // No properties and an empty list are the same: DirectoryIndex then uses its default fields.
    filterProperties_ = properties ? std::move(*properties) : std::vector<std::string>{};
}

void DirectoryService::setFilter(const std::string& text) {
    // Each call replaces the whole filter, so any extended fields set before are cleared.
    filter_ = DirectoryFilter{};
    filter_.text = text;
    applyFilter();
}

void DirectoryService::setFilterExtended(const std::string& firstName, const std::string& lastname,
                                         const std::string& title, const std::string& department,
                                         const std::string& telNo, const std::string& city) {
    filter_ = DirectoryFilter{true, {}, firstName, lastname, title, department, telNo, city};
    applyFilter();
}

void DirectoryService::performQuery() {
    // A default search with loadAll set: its answer becomes the loaded directory that the live
    // filter narrows.
    LdapSearch all;
    search(all, true, false);
}

void DirectoryService::performOnDemandQuery(const std::string& text) {
    LdapSearch one;
    one.kind = LdapSearch::Kind::text;
    one.text = text;
    // On-demand queries count in queryGeneration_, so a query and a load never drop each other's
    // answers.
    search(std::move(one), false, false);
}

void DirectoryService::performOnDemandQueryExtended(
    const std::string& firstName, const std::string& lastname, const std::string& title,
    const std::string& department, const std::string& telNo, const std::string& city) {
    LdapSearch extended{
        LdapSearch::Kind::extended, {}, firstName, lastname, title, department, telNo, city};
    search(std::move(extended), false, false);
}

std::weak_ptr<ConversationService> DirectoryService::conversations() const {
    auto phone = context_ ? context_->phone() : nullptr;
    return phone ? phone->getConversationService() : nullptr;
}

DirectoryService::Prepared
DirectoryService::prepare(LdapAnswer answer, const std::weak_ptr<ConversationService>& calls,
                          bool indexed, const std::vector<std::string>& properties) {
    // Uses only its arguments, never the service's state, so it can run on the worker's thread.
    Prepared prepared;
    prepared.status = answer.status;
    prepared.reason = std::move(answer.reason);
    // Entries that came before a size or time limit stopped the answer are shown, with word
    // that more exist; a failure shows none.
    const bool kept = answer.status == statusOK || answer.status == statusEmptyResult ||
                      (answer.status == statusTimeoutReached && !answer.entries.empty());
    if (!kept)
        answer.entries.clear();
    prepared.cut = answer.status == statusTimeoutReached && kept;
    // Sorting comes before grouping and indexing, so both hold entries in name order.
    sortDirectoryEntries(answer.entries);
    std::vector<std::shared_ptr<OVDirectoryItem>> items;
    items.reserve(answer.entries.size());
    for (auto& fields : answer.entries)
        items.push_back(std::make_shared<OVDirectoryItem>(std::move(fields), calls));
    // Each entry was moved into an item; this releases the husks.
    answer.entries = {};
    prepared.count = items.size();
    prepared.grouped =
        std::make_shared<const Results>(groupedDirectoryItems(items, ungroupedGroupID()));
    // Only whole-directory loads are indexed; query answers are only grouped.
    if (indexed)
        prepared.index = std::make_shared<const DirectoryIndex>(std::move(items), properties);
    return prepared;
}

void DirectoryService::prepareLdap() {
    // Nothing to do unless LDAP is the source and its client library is not yet ready; the loading
    // itself happens on the worker's thread.
    if (source() != Source::ldap || LdapConnection::libraryReady())
        return;
    if (!worker_)
        worker_ = std::make_unique<Worker>();
    Worker::Job job;
    job.loadAll = false;
    // No answer comes back for this job, so its generation is never compared.
    job.generation = 0;
    job.prepareOnly = true;
    worker_->submit(std::move(job));
}

void DirectoryService::search(LdapSearch search, bool loadAll, bool autoUpdate) {
    // The generation is taken first, so that this search's answer can later be told apart from an
    // older one's.
    const int generation = loadAll ? ++loadGeneration_ : ++queryGeneration_;
    // A background poll does not report statusLoading, so delegates keep the list they already
    // show.
    if (!autoUpdate)
        report(statusLoading);
    const Source from = source();
    if (from != Source::ldap) {
        // The played answer is computed now, on the run loop, and handed over after playedLatency,
        // like a network reply.
        LdapAnswer played = playedSearch(from, search);
        auto work = [weak = weak_from_this(), generation, loadAll, autoUpdate,
                     played = std::move(played)]() mutable {
            // The service is held weakly: if it is gone when the delay ends, the answer is
            // dropped.
            if (auto self = weak.lock())
                self->answer(generation,
                             prepare(std::move(played), self->conversations(), loadAll,
                                     self->filterProperties_),
                             loadAll, autoUpdate, !loadAll);
        };
        if (context_)
            context_->post(playedLatency, std::move(work));
        else
            platform::RunLoop::main().performAfterDelay(playedLatency, std::move(work));
        return;
    }
    if (!worker_)
        worker_ = std::make_unique<Worker>();
    std::weak_ptr<DirectoryService> weak = weak_from_this();
    // Only weak references cross to the thread; a service or engine gone by the time of the answer
    // drops it.
    std::weak_ptr<EngineContext> context = context_;
    // The answer is sorted, made into entries and indexed on the search's thread: a load of
    // the whole directory costs the run loop nothing but the hand-over.
    worker_->submit({loadAll, generation, ldapSettings(), std::move(search),
                     [weak, context, loadAll, autoUpdate, calls = conversations(),
                      properties = filterProperties_](int done, LdapAnswer answer) {
                         // The settings, conversation service and filter properties were captured
                         // on the run loop, so the worker's thread never touches the service
                         // itself.
                         Prepared prepared = prepare(std::move(answer), calls, loadAll, properties);
                         platform::RunLoop::main().postFromAnyThread(
                             [weak, context, done, loadAll, autoUpdate,
                              prepared = std::move(prepared)]() mutable {
                                 auto engine = context.lock();
                                 // With no context at all, engine is null and the answer still
                                 // goes through; only an engine that exists but is no longer alive
                                 // stops it.
                                 if (engine && !engine->alive())
                                     return;
                                 if (auto self = weak.lock())
                                     self->answer(done, std::move(prepared), loadAll, autoUpdate,
                                                  !loadAll);
                             });
                     }});
}

void DirectoryService::answer(int generation, Prepared answer, bool loadAll, bool autoUpdate,
                              bool onDemand) {
    // A newer search has been asked for: its answer is the one the user waits for.
    if (generation != (loadAll ? loadGeneration_ : queryGeneration_))
        return;
    (loadAll ? loadAnswered_ : queryAnswered_) = generation;
    // prepare sets cut only when a timeout left entries, so a cut answer is shown even though its
    // status is not OK.
    const bool shown =
        answer.status == statusOK || answer.status == statusEmptyResult || answer.cut;
    // A limit that cut the answer is told as such, not in the library's words.
    reason_ = shown ? std::string() : answer.reason;
    // For example, 120 entries cut by a limit give limitedAt 120; an answer that was not cut gives
    // 0.
    const std::size_t limitedAt = answer.cut ? answer.count : 0;

    if (loadAll) {
        if (shown) {
            loaded_ = answer.index;
            loadedResults_ = answer.grouped;
            loadedLimitedAt_ = limitedAt;
            // Every shown load re-arms the poll timer.
            schedulePoll();
            // A filter typed before the load arrived is applied to the new directory rather than
            // showing the whole of it.
            if (!filter_.empty()) {
                applyFilter();
                return;
            }
            // Bumping the filter generation drops any filter answer still in flight for the old
            // index.
            filterAnswered_ = ++filterGeneration_;
            results_ = loadedResults_;
            limitedAt_ = loadedLimitedAt_;
            // A background refresh reports statusAutoUpdate even when it was cut.
            report(autoUpdate ? statusAutoUpdate : answer.cut ? statusTimeoutReached : statusOK);
            return;
        }
        if (autoUpdate) {
            // A refresh that failed keeps the list the user has; the next one may succeed.
            schedulePoll();
            return;
        }
        // A failed manual load empties everything and reports the failure status, with its reason
        // kept in reason_.
        loaded_.reset();
        loadedResults_.reset();
        loadedLimitedAt_ = 0;
        filterAnswered_ = ++filterGeneration_;
        results_ = std::make_shared<const Results>();
        limitedAt_ = 0;
        report(answer.status);
        return;
    }
    // A query answer replaces results_ only; loaded_ is left alone, so a later applyFilter returns
    // to the loaded directory.
    results_ = shown ? answer.grouped : std::make_shared<const Results>();
    limitedAt_ = limitedAt;
    report(answer.status);
    if (onDemand)
        notifyDelegates([](OVDirectoryServicePro& d) { d.ovdsSearchComplete(); });
}

void DirectoryService::schedulePoll() {
    if (pollTimer_)
        pollTimer_->invalidate();
    pollTimer_.reset();
    const long minutes = longPreference(context_, "LDAP", "queryPolltime", mostPollMinutes);
    // Polling stays off when the interval is unset or 0, when LDAP is not the source, or when the
    // directory is searched on demand.
    if (minutes <= 0 || source() != Source::ldap ||
        boolPreference(context_, "LDAP", "searchOnDemand"))
        return;
    std::weak_ptr<DirectoryService> weak = weak_from_this();
    pollTimer_ = platform::Timer::scheduledTimerWithTimeInterval(
        static_cast<double>(minutes) * 60.0, false, [weak](platform::Timer&) {
            if (auto self = weak.lock())
                self->search(LdapSearch{}, true, true);
        });
}

void DirectoryService::report(int status) {
    notifyDelegates([status](OVDirectoryServicePro& d) { d.ovdsResultsReady(status); });
}

std::vector<DirectoryEntryFields> DirectoryService::fixture(Source source) const {
    std::vector<DirectoryEntryFields> entries;
    // The file is read again on every played search; an unreadable file or a missing list gives no
    // entries.
    const auto plist = platform::Value::readPropertyListFile(fixtureFile_);
    if (!plist)
        return entries;
    const platform::Value& list =
        (*plist)[source == Source::ipoDirectory ? "ipoDirectory" : "globalAddressBook"];
    const auto* array = list.array();
    if (!array)
        return entries;
    for (const platform::Value& person : *array) {
        DirectoryEntryFields fields;
        for (const char* name :
             {"displayName", "firstName", "lastName", "title", "department", "location", "work",
              "phone", "mobile", "sipUri", "email", "jabber"})
            fields.*memberNamed(name) = person[name].stringValue();
        fields.UUID = person["UUID"].stringValue();
        // An entry without a UUID falls back to its display name, so sorting and itemWithUUID
        // still have a key.
        if (fields.UUID.empty())
            fields.UUID = fields.displayName;
        // The address book groups people by department; the IP Office list is flat.
        if (source == Source::globalAddressBook)
            fields.group = fields.department;
        entries.push_back(std::move(fields));
    }
    return entries;
}

LdapAnswer DirectoryService::playedSearch(Source from, const LdapSearch& search) const {
    LdapAnswer answer;
    if (from == Source::globalAddressBook) {
        auto phone = context_ ? context_->phone() : nullptr;
        auto account = phone ? phone->getAccountService()->sopiPabGabAccount() : nullptr;
        // The address book is served only while its account is enabled; otherwise the search fails
        // like a connection would.
        if (!account || account->status() != OVAccount::statusEnabled) {
            answer.status = statusConnectionFailed;
            answer.reason = "The account that serves the address book is not signed in.";
            return answer;
        }
    }
    DirectoryFilter filter;
    filter.extended = search.kind == LdapSearch::Kind::extended;
    filter.text = search.text;
    filter.firstName = search.firstName;
    filter.lastName = search.lastName;
    filter.title = search.title;
    filter.department = search.department;
    filter.telNo = search.telNo;
    filter.city = search.city;
    std::vector<DirectoryEntryFields> people = fixture(from);
    std::vector<std::shared_ptr<OVDirectoryItem>> probes;
    for (const DirectoryEntryFields& fields : people)
        probes.push_back(
            std::make_shared<OVDirectoryItem>(fields, std::weak_ptr<ConversationService>()));
    // The fixture is indexed with the current filter properties, so a played search matches
    // entries the same way the live filter does.
    const DirectoryIndex index(std::move(probes), filterProperties_);
    const std::size_t limit = static_cast<std::size_t>(sizeLimit());
    for (std::uint32_t at :
         search.kind == LdapSearch::Kind::all ? index.matching({}) : index.matching(filter)) {
        // Example: with a limit of 100, a 101st match stops the search with statusTimeoutReached
        // and 100 entries. Exactly 100 matches end the loop normally with statusOK.
        if (answer.entries.size() == limit) {
            answer.status = statusTimeoutReached;
            return answer;
        }
        // The probes were made in the same order as people, so an index position is also a
        // position in people.
        answer.entries.push_back(std::move(people[at]));
    }
    answer.status = answer.entries.empty() ? statusEmptyResult : statusOK;
    return answer;
}

void DirectoryService::applyFilter() {
    // With nothing loaded the filter only waits in filter_; answer applies it once a load arrives.
    if (!loaded_)
        return;
    const int generation = ++filterGeneration_;
    // An empty filter shows the loaded results without any search.
    if (filter_.empty()) {
        filterAnswered_ = generation;
        results_ = loadedResults_;
        limitedAt_ = loadedLimitedAt_;
        report(statusOK);
        return;
    }
    if (!filterWorker_)
        filterWorker_ = std::make_unique<FilterWorker>();
    FilterWorker::Job job{generation, loaded_, filterProperties_, filter_, {}};
    // done is filled in only after small has chosen where the job runs.
    if (filterWorker_->small(job)) {
        // On the run loop done is called from within filter, synchronously, so it can capture
        // this.
        job.done = [this](int done, std::shared_ptr<const Results> results,
                          std::shared_ptr<const DirectoryIndex> index) {
            filtered(done, std::move(results), std::move(index));
        };
        filterWorker_->filter(job);
        return;
    }
    job.done = [weak = weak_from_this(), context = std::weak_ptr<EngineContext>(context_)](
                   int done, std::shared_ptr<const Results> results,
                   std::shared_ptr<const DirectoryIndex> index) {
        // On the thread the answer is posted back to the run loop and checked against the engine
        // and the service, as LDAP answers are.
        platform::RunLoop::main().postFromAnyThread([weak, context, done, results, index] {
            auto engine = context.lock();
            if (engine && !engine->alive())
                return;
            if (auto self = weak.lock())
                self->filtered(done, results, index);
        });
    };
    filterWorker_->submit(std::move(job));
}

void DirectoryService::filtered(int generation, std::shared_ptr<const Results> results,
                                std::shared_ptr<const DirectoryIndex> index) {
    // A filter overtaken by a newer one, a load or endSession is dropped.
    if (generation != filterGeneration_)
        return;
    filterAnswered_ = generation;
    // Indexed again for new filter properties: later filters use that index.
    loaded_ = std::move(index);
    results_ = std::move(results);
    // A filter narrows the loaded directory, so the load's cut count still applies.
    limitedAt_ = loadedLimitedAt_;
    report(statusOK);
}

std::shared_ptr<OVDirectoryItem> DirectoryService::itemWithUUID(const std::string& uuid) const {
    // The shown results are searched first, then the whole loaded directory, so an entry filtered
    // out of view can still be found.
    for (const auto& [group, items] : *results_)
        for (const auto& item : items)
            if (item->UUID() == uuid)
                return item;
    if (loaded_)
        for (const auto& item : loaded_->items())
            if (item->UUID() == uuid)
                return item;
    return nullptr;
}

void DirectoryService::performAddOrUpdate(const std::shared_ptr<OVEntity>& group,
                                          const std::vector<std::string>& guids) {
    auto phone = context_ ? context_->phone() : nullptr;
    auto result = std::make_shared<OVDirectoryAddOrUpdateResult>();
    if (phone) {
        auto manager = phone->getContactManager();
        auto callAccount =
            phone->getAccountService()->defaultAccount(OVAccountFeature::featureCall);
        const auto contacts = manager->allContacts();
        // UUIDs not found in the directory are skipped without a word in the result.
        for (const std::string& uuid : guids) {
            auto item = itemWithUUID(uuid);
            if (!item)
                continue;
            const DirectoryEntryFields& fields = item->fields();
            std::string softphone = fields.sipUri;
            // A SIP address without a domain takes the default call account's: "1234" becomes
            // "1234@" plus that domain.
            if (!softphone.empty() && softphone.find('@') == std::string::npos && callAccount)
                softphone += "@" + callAccount->domain();
            const std::vector<std::pair<std::string, std::string>> values = {
                {std::string(OVField::fieldFirstName), fields.firstName},
                {std::string(OVField::fieldLastName), fields.lastName},
                {std::string(OVField::fieldSoftphone), softphone},
                {std::string(OVField::fieldJidAddr), fields.jabber},
                {std::string(OVField::fieldHomeNum), fields.phone},
                {std::string(OVField::fieldWorkNum), fields.work},
                {std::string(OVField::fieldMobileNum), fields.mobile},
                {std::string(OVField::fieldEmailAddr), fields.email},
            };
            std::shared_ptr<OVEntity> contact;
            // A contact whose GUID field equals the UUID is updated; if several do, the last one
            // in the list is used.
            for (const auto& existing : contacts)
                if (auto guid = existing->getFieldByName(OVField::fieldGuid);
                    guid && guid->valueStr() == uuid)
                    contact = existing;
            if (contact) {
                contact->setDisplayName(fields.displayName);
                // On an existing contact an empty directory value removes the field, so the
                // contact follows the directory exactly.
                for (const auto& [name, value] : values)
                    if (value.empty())
                        contact->removeField(name);
                    else
                        contact->updateField(name, value);
            } else {
                std::vector<std::pair<std::string, std::string>> made = {
                    {std::string(OVField::fieldDisplayName), fields.displayName},
                    {std::string(OVField::fieldGuid), uuid}};
                // A new contact gets only the fields that have values, plus its display name and
                // GUID.
                for (const auto& pair : values)
                    if (!pair.second.empty())
                        made.push_back(pair);
                contact = manager->createLogicalEntityWithFields(made);
                if (group)
                    contact->setGroupToAdd(group->displayName());
            }
            // Each contact whose save fails is added to the result's entities.
            if (!manager->saveEntity(*contact))
                result->entities.push_back(contact);
        }
    }
    // The delegates are told from a posted job, so they hear of it only after this call has
    // returned, with or without a context.
    auto work = [weak = weak_from_this(), result] {
        if (auto self = weak.lock())
            self->notifyDelegates(
                [&](OVDirectoryServicePro& d) { d.ovdsAddOrUpdateComplete(result); });
    };
    if (context_)
        context_->post(std::move(work));
    else
        platform::RunLoop::main().performAfterDelay(0, std::move(work));
}
