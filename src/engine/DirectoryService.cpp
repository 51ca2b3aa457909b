#include "engine/DirectoryService.h"

#include "engine/AccountService.h"
#include "engine/DirectoryMatching.h"
#include "engine/EngineContext.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// How long the played sources take to answer, as a server on the network would.
constexpr platform::TimeInterval playedLatency = 0.3;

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

std::string stringPreference(const std::shared_ptr<EngineContext>& context,
                             std::string_view group, std::string_view key) {
    auto leaf = preferenceLeaf(context, group, key);
    return leaf ? leaf->stringSetting() : std::string();
}

long longPreference(const std::shared_ptr<EngineContext>& context, std::string_view group,
                    std::string_view key) {
    auto leaf = preferenceLeaf(context, group, key);
    return leaf ? static_cast<long>(leaf->longSetting()) : 0;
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

const std::string* property(const DirectoryEntryFields& fields, std::string_view name) {
    auto member = memberNamed(name);
    return member ? &(fields.*member) : nullptr;
}

bool isNumberProperty(std::string_view name) {
    return name == "work" || name == "phone" || name == "mobile";
}

// A name or title matches at the start of a word; a number anywhere.
bool contains(const std::string& value, const std::string& text, bool anywhere) {
    return !rangesOfString(value, text, false, !anywhere).empty();
}

} // namespace

struct DirectoryService::Worker {
    struct Job {
        bool loadAll;
        int generation;
        LdapSettings settings;
        LdapSearch search;
        std::function<void(int, LdapAnswer)> done;
    };

    Worker() : thread([this] { run(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    // A newer search replaces one of its kind that has not begun; a load of the whole
    // directory and a search do not replace each other.
    void submit(Job job) {
        {
            std::lock_guard lock(mutex);
            std::erase_if(queue, [&](const Job& queued) { return queued.loadAll == job.loadAll; });
            queue.push_back(std::move(job));
        }
        wake.notify_all();
    }

    void run() {
        LdapConnection connection;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (stopping)
                    return;
                job = std::move(queue.front());
                queue.pop_front();
            }
            LdapAnswer answer = connection.search(job.settings, job.search);
            job.done(job.generation, std::move(answer));
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    bool stopping = false;
    std::thread thread;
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

void DirectoryService::endSession() {
    if (pollTimer_)
        pollTimer_->invalidate();
    pollTimer_.reset();
    loadAnswered_ = ++loadGeneration_;
    queryAnswered_ = ++queryGeneration_;
    loaded_.clear();
    hasLoaded_ = false;
    results_.clear();
}

bool DirectoryService::Filter::empty() const {
    return text.empty() && firstName.empty() && lastName.empty() && title.empty() &&
           department.empty() && telNo.empty() && city.empty();
}

DirectoryService::Source DirectoryService::source() const {
    if (boolPreference(context_, "IPODirectory", "enableIPODirectory"))
        return Source::ipoDirectory;
    if (boolPreference(context_, "LDAP", "enableLdap"))
        return Source::ldap;
    return Source::globalAddressBook;
}

LdapSettings DirectoryService::ldapSettings() const {
    LdapSettings settings;
    auto text = [&](std::string_view key) { return stringPreference(context_, "LDAP", key); };
    settings.server = text("ldapServer");
    settings.startTLS = boolPreference(context_, "LDAP", "useStartTLS");
    settings.simpleBind = longPreference(context_, "LDAP", "authMethod") == 1;
    settings.username = text("username");
    settings.password = text("password");
    settings.rootDn = text("rootDn");
    settings.queryExpression = text("queryExpression");
    settings.timeout = longPreference(context_, "LDAP", "queryTimeout");
    settings.sizeLimit = longPreference(context_, "LDAP", "querySizeLimit");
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
    filterProperties_ = properties ? std::move(*properties) : std::vector<std::string>{};
}

void DirectoryService::setFilter(const std::string& text) {
    filter_ = Filter{};
    filter_.text = text;
    applyFilter();
}

void DirectoryService::setFilterExtended(const std::string& firstName, const std::string& lastname,
                                         const std::string& title, const std::string& department,
                                         const std::string& telNo, const std::string& city) {
    filter_ = Filter{true, {}, firstName, lastname, title, department, telNo, city};
    applyFilter();
}

void DirectoryService::performQuery() {
    LdapSearch all;
    search(all, true, false);
}

void DirectoryService::performOnDemandQuery(const std::string& text) {
    LdapSearch one;
    one.kind = LdapSearch::Kind::text;
    one.text = text;
    search(std::move(one), false, false);
}

void DirectoryService::performOnDemandQueryExtended(const std::string& firstName,
                                                   const std::string& lastname,
                                                   const std::string& title,
                                                   const std::string& department,
                                                   const std::string& telNo,
                                                   const std::string& city) {
    LdapSearch extended{LdapSearch::Kind::extended, {}, firstName, lastname, title,
                        department,                 telNo, city};
    search(std::move(extended), false, false);
}

void DirectoryService::search(LdapSearch search, bool loadAll, bool autoUpdate) {
    const int generation = loadAll ? ++loadGeneration_ : ++queryGeneration_;
    if (!autoUpdate)
        report(statusLoading);
    const Source from = source();
    if (from != Source::ldap) {
        LdapAnswer played = playedSearch(from, search);
        auto work = [weak = weak_from_this(), generation, loadAll, autoUpdate,
                     played = std::move(played)]() mutable {
            if (auto self = weak.lock())
                self->answer(generation, std::move(played), loadAll, autoUpdate, !loadAll);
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
    std::weak_ptr<EngineContext> context = context_;
    worker_->submit({loadAll, generation, ldapSettings(), std::move(search),
                     [weak, context, loadAll, autoUpdate](int done, LdapAnswer answer) {
                         platform::RunLoop::main().postFromAnyThread(
                             [weak, context, done, loadAll, autoUpdate,
                              answer = std::move(answer)]() mutable {
                                 auto engine = context.lock();
                                 if (engine && !engine->alive())
                                     return;
                                 if (auto self = weak.lock())
                                     self->answer(done, std::move(answer), loadAll, autoUpdate,
                                                  !loadAll);
                             });
                     }});
}

void DirectoryService::answer(int generation, LdapAnswer answer, bool loadAll, bool autoUpdate,
                              bool onDemand) {
    // A newer search has been asked for: its answer is the one the user waits for.
    if (generation != (loadAll ? loadGeneration_ : queryGeneration_))
        return;
    (loadAll ? loadAnswered_ : queryAnswered_) = generation;
    reason_ = answer.status == statusOK || answer.status == statusEmptyResult ? std::string()
                                                                               : answer.reason;
    std::weak_ptr<ConversationService> calls;
    if (auto phone = context_ ? context_->phone() : nullptr)
        calls = phone->getConversationService();
    std::vector<std::shared_ptr<OVDirectoryItem>> items;
    items.reserve(answer.entries.size());
    for (auto& fields : answer.entries)
        items.push_back(std::make_shared<OVDirectoryItem>(std::move(fields), calls));

    if (loadAll) {
        if (answer.status == statusOK || answer.status == statusEmptyResult) {
            loaded_ = std::move(items);
            hasLoaded_ = true;
            schedulePoll();
            results_ = grouped(loaded_);
            if (!filter_.empty())
                applyFilter();
            else
                report(autoUpdate ? statusAutoUpdate : statusOK);
            return;
        }
        if (autoUpdate) {
            // A refresh that failed keeps the list the user has; the next one may succeed.
            schedulePoll();
            return;
        }
        loaded_.clear();
        results_.clear();
        report(answer.status);
        return;
    }
    results_ = answer.status == statusOK ? grouped(items) : Results{};
    report(answer.status);
    if (onDemand)
        notifyDelegates([](OVDirectoryServicePro& d) { d.ovdsSearchComplete(); });
}

void DirectoryService::schedulePoll() {
    if (pollTimer_)
        pollTimer_->invalidate();
    pollTimer_.reset();
    const long minutes = longPreference(context_, "LDAP", "queryPolltime");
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
        for (const char* name : {"displayName", "firstName", "lastName", "title", "department",
                                 "location", "work", "phone", "mobile", "sipUri", "email",
                                 "jabber"})
            fields.*memberNamed(name) = person[name].stringValue();
        fields.UUID = person["UUID"].stringValue();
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
        if (!account || account->status() != OVAccount::statusEnabled) {
            answer.status = statusConnectionFailed;
            answer.reason = "The account that serves the address book is not signed in.";
            return answer;
        }
    }
    Filter filter;
    filter.extended = search.kind == LdapSearch::Kind::extended;
    filter.text = search.text;
    filter.firstName = search.firstName;
    filter.lastName = search.lastName;
    filter.title = search.title;
    filter.department = search.department;
    filter.telNo = search.telNo;
    filter.city = search.city;
    for (DirectoryEntryFields& fields : fixture(from)) {
        const OVDirectoryItem probe(fields, {});
        if (search.kind == LdapSearch::Kind::all || filter.empty() || matches(probe, filter))
            answer.entries.push_back(std::move(fields));
    }
    answer.status = answer.entries.empty() ? statusEmptyResult : statusOK;
    return answer;
}

bool DirectoryService::matches(const OVDirectoryItem& item, const Filter& filter) const {
    const DirectoryEntryFields& fields = item.fields();
    if (!filter.extended) {
        if (filter.text.empty())
            return true;
        static const std::vector<std::string> everything{"displayName", "firstName", "lastName",
                                                         "title", "work", "mobile"};
        const auto& names = filterProperties_.empty() ? everything : filterProperties_;
        return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            const std::string* value = property(fields, name);
            return value && contains(*value, filter.text, isNumberProperty(name));
        });
    }
    auto field = [](const std::string& value, const std::string& text, bool anywhere) {
        return text.empty() || contains(value, text, anywhere);
    };
    return field(fields.firstName, filter.firstName, false) &&
           field(fields.lastName, filter.lastName, false) &&
           field(fields.title, filter.title, false) &&
           field(fields.department, filter.department, false) &&
           (filter.telNo.empty() || contains(fields.work, filter.telNo, true) ||
            contains(fields.mobile, filter.telNo, true) ||
            contains(fields.phone, filter.telNo, true)) &&
           field(fields.location, filter.city, false);
}

void DirectoryService::applyFilter() {
    if (!hasLoaded_)
        return;
    if (filter_.empty()) {
        results_ = grouped(loaded_);
    } else {
        std::vector<std::shared_ptr<OVDirectoryItem>> kept;
        for (const auto& item : loaded_)
            if (matches(*item, filter_))
                kept.push_back(item);
        results_ = grouped(kept);
    }
    report(statusOK);
}

DirectoryService::Results
DirectoryService::grouped(const std::vector<std::shared_ptr<OVDirectoryItem>>& items) const {
    Results groups;
    for (const auto& item : items)
        groups[item->fields().group.empty() ? ungroupedGroupID() : item->fields().group]
            .push_back(item);
    return groups;
}

std::shared_ptr<OVDirectoryItem> DirectoryService::itemWithUUID(const std::string& uuid) const {
    for (const auto& [group, items] : results_)
        for (const auto& item : items)
            if (item->UUID() == uuid)
                return item;
    for (const auto& item : loaded_)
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
        auto callAccount = phone->getAccountService()->defaultAccount(OVAccountFeature::featureCall);
        const auto contacts = manager->allContacts();
        for (const std::string& uuid : guids) {
            auto item = itemWithUUID(uuid);
            if (!item)
                continue;
            const DirectoryEntryFields& fields = item->fields();
            std::string softphone = fields.sipUri;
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
            for (const auto& existing : contacts)
                if (auto guid = existing->getFieldByName(OVField::fieldGuid);
                    guid && guid->valueStr() == uuid)
                    contact = existing;
            if (contact) {
                contact->setDisplayName(fields.displayName);
                for (const auto& [name, value] : values)
                    if (value.empty())
                        contact->removeField(name);
                    else
                        contact->updateField(name, value);
            } else {
                std::vector<std::pair<std::string, std::string>> made = {
                    {std::string(OVField::fieldDisplayName), fields.displayName},
                    {std::string(OVField::fieldGuid), uuid}};
                for (const auto& pair : values)
                    if (!pair.second.empty())
                        made.push_back(pair);
                contact = manager->createLogicalEntityWithFields(made);
                if (group)
                    contact->setGroupToAdd(group->displayName());
            }
            if (!manager->saveEntity(*contact))
                result->entities.push_back(contact);
        }
    }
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
