#include "engine/CallHistoryService.h"

#include "engine/ConversationService.h"
#include "engine/OVContactManager.h"
#include "engine/OVPrivacyService.h"

#include <algorithm>
#include <chrono>

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// How many of the latest calls are searched for one that ends: calls under way at once.
constexpr int kCallsUnderWay = 200;

// The history's order: newer calls first, calls of the same moment by the order they were kept.
bool newerFirst(const std::shared_ptr<OVModelCallHistoryItem>& a,
                const std::shared_ptr<OVModelCallHistoryItem>& b) {
    if (a->timeInitiated() != b->timeInitiated())
        return a->timeInitiated() > b->timeInitiated();
    return a->record().id > b->record().id;
}

void insertSorted(std::vector<std::shared_ptr<OVModelCallHistoryItem>>& items,
                  const std::shared_ptr<OVModelCallHistoryItem>& item) {
    items.insert(std::upper_bound(items.begin(), items.end(), item, newerFirst), item);
}

// Takes the call out of the list; the item that was listed for it, or nullptr.
std::shared_ptr<OVModelCallHistoryItem>
eraseCall(std::vector<std::shared_ptr<OVModelCallHistoryItem>>& items, long long id) {
    const auto found = std::find_if(items.begin(), items.end(),
                                    [id](const auto& entry) { return entry->record().id == id; });
    if (found == items.end())
        return nullptr;
    auto item = *found;
    items.erase(found);
    return item;
}

} // namespace

OVModelCallHistoryItem::OVModelCallHistoryItem(CallHistoryRecord record,
                                               std::weak_ptr<ConversationService> calls,
                                               std::weak_ptr<CallHistoryService> history)
    : CallHistoryItem(record.display.empty() ? OVSpaceItem::addressWithoutScheme(record.address)
                                             : record.display,
                      false),
      record_(std::move(record)), calls_(std::move(calls)), history_(std::move(history)),
      searchText_(lowered(display() + "\n" + record_.address)) {}

std::shared_ptr<OVSpaceItem> OVModelCallHistoryItem::getSpaceItem() const {
    // Made on first use: a long history is listed without one for every call.
    if (!item_)
        item_ = std::make_shared<OVSpaceItem>(record_.display, record_.address,
                                              record_.addressType, record_.entityID,
                                              record_.entityID >= 0);
    return item_;
}

bool OVModelCallHistoryItem::isRemotePartyAnonymous() const {
    return record_.address.empty() || record_.address.find("anonymous") != std::string::npos;
}

int OVModelCallHistoryItem::callType() const {
    if (!record_.incoming)
        return typeDialed;
    return record_.missed ? typeMissed : typeReceived;
}

std::shared_ptr<OVEntity> OVModelCallHistoryItem::contact() const {
    const auto history = history_.lock();
    const auto contacts = history ? history->contactManager() : nullptr;
    if (!contacts || isRemotePartyAnonymous())
        return nullptr;
    const auto found = contacts->lookup("", record_.address, "");
    return found.empty() ? nullptr : found.front();
}

void OVModelCallHistoryItem::audioCall() {
    if (auto calls = calls_.lock(); calls && !isRemotePartyAnonymous())
        calls->audioConversation(record_.address, record_.entityID);
}

void OVModelCallHistoryItem::videoCall() {
    if (auto calls = calls_.lock(); calls && !isRemotePartyAnonymous())
        calls->videoConversation(record_.address, record_.entityID);
}

void OVModelCallHistoryItem::conferenceCall() {
    if (auto calls = calls_.lock(); calls && !isRemotePartyAnonymous())
        calls->conferenceConversation(record_.address, record_.entityID);
}

void OVModelCallHistoryItem::block() {
    const auto history = history_.lock();
    if (const auto privacy = history ? history->privacyService() : nullptr;
        privacy && !isRemotePartyAnonymous())
        privacy->blockAddresses({record_.address}, OVAccountProtocol::SIPprotocol);
}

void OVModelCallHistoryItem::unblock() {
    const auto history = history_.lock();
    if (const auto privacy = history ? history->privacyService() : nullptr)
        privacy->unblockAddresses({record_.address}, OVAccountProtocol::SIPprotocol);
}

void OVModelCallHistoryItem::remove() {
    if (const auto history = history_.lock())
        history->remove(*this);
}

std::shared_ptr<OVModelCallHistoryItem> CallHistoryService::makeItem(CallHistoryRecord record) {
    return std::make_shared<OVModelCallHistoryItem>(std::move(record), calls_, weak_from_this());
}

std::vector<std::shared_ptr<OVModelCallHistoryItem>>
CallHistoryService::items(int limit, bool outgoingOnly, bool distinct) const {
    std::vector<std::shared_ptr<OVModelCallHistoryItem>> result;
    if (!index_)
        return result;
    auto* self = const_cast<CallHistoryService*>(this);
    for (auto& record : index_->recentCalls(limit, outgoingOnly, distinct))
        result.push_back(self->makeItem(std::move(record)));
    return result;
}

std::vector<std::shared_ptr<OVModelCallHistoryItem>>
CallHistoryService::redialHistoryItems() const {
    return items(redialListLength, true, true);
}

std::vector<std::shared_ptr<OVModelCallHistoryItem>>
CallHistoryService::historyItems(int limit) const {
    return items(limit, false, false);
}

void CallHistoryService::reload() {
    all_.clear();
    int unreviewed = 0;
    if (index_ && index_->isOpen()) {
        index_->endUnfinishedCalls();
        auto records = index_->endedCalls();
        all_.reserve(records.size());
        for (auto& record : records) {
            if (record.missed && !record.reviewed)
                ++unreviewed;
            all_.push_back(makeItem(std::move(record)));
        }
    }
    filterText_.clear();
    filterKind_ = -1;
    filtered_ = all_;
    notifyDelegates([](OVCallHistoryServicePro& d) { d.callHistoryItemAllUpdated(); });
    notifyDelegates([](OVCallHistoryServicePro& d) { d.redialHistoryItemAllUpdated(); });
    unreviewed_ = -1;
    setUnreviewed(unreviewed);
}

bool CallHistoryService::matchesFilter(const OVModelCallHistoryItem& item) const {
    if (filterKind_ >= 0 && item.callType() != filterKind_)
        return false;
    return filterText_.empty() || item.searchText().find(filterText_) != std::string::npos;
}

void CallHistoryService::applyFilter(std::string_view text, int kind) {
    const std::string wanted = lowered(text);
    const int wantedKind = kind < 0 ? -1 : kind;
    // Typing on narrows what is shown already; anything else walks every call.
    const bool narrows = wantedKind == filterKind_ && wanted.size() > filterText_.size() &&
                         wanted.compare(0, filterText_.size(), filterText_) == 0;
    filterText_ = wanted;
    filterKind_ = wantedKind;
    const auto& source = narrows ? filtered_ : all_;
    std::vector<std::shared_ptr<OVModelCallHistoryItem>> result;
    result.reserve(source.size());
    for (const auto& item : source)
        if (matchesFilter(*item))
            result.push_back(item);
    filtered_ = std::move(result);
    notifyDelegates([](OVCallHistoryServicePro& d) { d.callHistoryItemAllUpdated(); });
}

bool CallHistoryService::remove(const OVModelCallHistoryItem& call) {
    const long long id = call.record().id;
    if (index_ && !index_->removeCall(id))
        return false;
    const auto item = eraseCall(all_, id);
    eraseCall(filtered_, id);
    if (!item)
        return false;
    notifyDelegates([&](OVCallHistoryServicePro& d) { d.callHistoryItemRemoved(item); });
    if (!item->record().incoming)
        notifyDelegates([](OVCallHistoryServicePro& d) { d.redialHistoryItemAllUpdated(); });
    if (item->record().missed && !item->record().reviewed)
        setUnreviewed(std::max(0, unreviewed_ - 1));
    return true;
}

void CallHistoryService::setReviewedAll() {
    if (index_)
        index_->setReviewedAll();
    for (const auto& item : all_)
        item->record_.reviewed = true;
    setUnreviewed(0);
}

void CallHistoryService::listEndedCall(CallHistoryRecord record) {
    const bool unreviewed = record.missed && !record.reviewed;
    auto item = makeItem(std::move(record));
    insertSorted(all_, item);
    if (matchesFilter(*item)) {
        insertSorted(filtered_, item);
        notifyDelegates([&](OVCallHistoryServicePro& d) { d.callHistoryItemAdded(item); });
    }
    if (unreviewed)
        setUnreviewed(unreviewed_ + 1);
}

void CallHistoryService::addCall(CallHistoryRecord record) {
    if (record.started == 0)
        record.started = secondsSince1970();
    record.ended = true;
    record.reviewed = !record.missed;
    if (index_) {
        const auto id = index_->addCall(record);
        if (!id)
            return;
        record.id = *id;
    }
    listEndedCall(std::move(record));
}

long long CallHistoryService::beginCall(CallHistoryRecord record) {
    if (record.started == 0)
        record.started = secondsSince1970();
    record.ended = false;
    const auto id = index_ ? index_->addCall(record) : std::nullopt;
    if (id && !record.incoming)
        notifyDelegates([](OVCallHistoryServicePro& d) { d.redialHistoryItemAllUpdated(); });
    return id.value_or(0);
}

void CallHistoryService::endCall(CallHistoryRecord record) {
    record.ended = true;
    record.reviewed = !record.missed;
    if (record.id == 0 || !index_ || !index_->finishCall(record)) {
        // Never kept as it began (no store then): kept now, whole.
        record.id = 0;
        addCall(std::move(record));
        return;
    }
    // The call began when it was kept; it is among the latest calls of the store.
    for (const auto& kept : index_->recentCalls(kCallsUnderWay, false, false)) {
        if (kept.id == record.id) {
            record.started = kept.started;
            break;
        }
    }
    if (record.started == 0)
        record.started = secondsSince1970();
    listEndedCall(std::move(record));
}

void CallHistoryService::setUnreviewed(int count) {
    if (count != unreviewed_) {
        unreviewed_ = count;
        notifyDelegates([&](OVCallHistoryServicePro& d) { d.missedCallCountUpdate(count); });
    }
}
