/*
 * Implements the call history the interface lists, on top of the store in AutoCompleteIndex.
 * CallHistoryService keeps every ended call in all_, newest first, with a parallel vector of weak
 * item pointers (items_) and filtered_, the ascending places in all_ that the filter lets through.
 * CallHistoryRows is a view that maps a row through filtered_ to a place and makes the item on
 * demand. OVModelCallHistoryItem wraps one record and forwards calls, blocking and deletion to
 * services it holds weakly. Each change is written to the store first and only then applied to the
 * list; a placed call goes through beginCall and then endCall, and a received one through addCall.
 */
#include "engine/CallHistoryService.h"

#include "engine/ConversationService.h"
#include "engine/OVContactManager.h"
#include "engine/OVPrivacyService.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Each byte goes through unsigned char so tolower gets a value in its defined range; folding is
// per byte, so only single-byte letters change case.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The name a call is listed under: the one it was made with, else its address.
std::string displayOf(const CallHistoryRecord& record) {
    // Example: display "" and address "sip:ann@host" is listed under the address with its scheme
    // taken off by OVSpaceItem.
    return record.display.empty() ? OVSpaceItem::addressWithoutScheme(record.address)
                                  : record.display;
}

// The lower-cased name and address a filter's text is looked for in, into `out`.
void searchTextOf(std::string_view display, std::string_view address, std::string& out) {
    // Produces the shown name (or the address without its scheme), a newline, then the full
    // address, all lower-cased; e.g. "Ann" and "sip:bob@x" give "ann\nsip:bob@x". The newline
    // stops a match from spanning the end of the name and the start of the address. Writing into
    // `out` lets matchesFilter reuse one buffer's capacity.
    if (display.empty())
        out = OVSpaceItem::addressWithoutScheme(address);
    else
        out.assign(display);
    out += '\n';
    out += address;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}

// Wall-clock seconds since the epoch, fraction kept, matching CallHistoryRecord::started.
double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// How many of the latest calls are searched for one that ends: calls under way at once.
constexpr int kCallsUnderWay = 200;

// typeDialed, typeReceived or typeMissed.
int kindOf(bool incoming, bool missed) {
    // An outgoing call is always typeDialed, even when its missed flag is set.
    if (!incoming)
        return OVModelCallHistoryItem::typeDialed;
    return missed ? OVModelCallHistoryItem::typeMissed : OVModelCallHistoryItem::typeReceived;
}

} // namespace

std::size_t CallHistoryRows::size() const {
    // A default-made view, with no history, has no rows.
    return history_ ? history_->filtered_.size() : 0;
}

std::shared_ptr<OVModelCallHistoryItem> CallHistoryRows::operator[](std::size_t row) const {
    // Out of range gives nullptr rather than failing; the row is mapped through filtered_ to its
    // place in all_.
    if (!history_ || row >= history_->filtered_.size())
        return nullptr;
    return history_->itemOf(history_->filtered_[row]);
}

long long CallHistoryRows::id(std::size_t row) const {
    if (!history_ || row >= history_->filtered_.size())
        return 0;
    // Reads the table row directly, so no item is made just to learn the id.
    return history_->all_[history_->filtered_[row]].id;
}

std::vector<std::shared_ptr<OVModelCallHistoryItem>> CallHistoryRows::items() const {
    std::vector<std::shared_ptr<OVModelCallHistoryItem>> result;
    // Every row's item is made here, one itemOf each.
    result.reserve(size());
    for (auto item : *this)
        result.push_back(std::move(item));
    return result;
}

OVModelCallHistoryItem::OVModelCallHistoryItem(CallHistoryRecord record,
                                               std::weak_ptr<ConversationService> calls,
                                               std::weak_ptr<CallHistoryService> history)
    : CallHistoryItem(displayOf(record), record.blocked), record_(std::move(record)),
      calls_(std::move(calls)), history_(std::move(history)) {
    // Computed once: the filter text of a listed item does not follow later changes to its record.
    searchTextOf(record_.display, record_.address, searchText_);
}

std::shared_ptr<OVSpaceItem> OVModelCallHistoryItem::getSpaceItem() const {
    // Made on first use: a long history is listed without one for every call.
    if (!item_)
        item_ = std::make_shared<OVSpaceItem>(record_.display, record_.address,
                                              record_.addressType, record_.entityID,
                                              record_.entityID >= 0);
    return item_;
}

// Empty addresses and any containing "anonymous" count; calling and blocking do nothing for them.
bool OVModelCallHistoryItem::isRemotePartyAnonymous() const {
    return record_.address.empty() || record_.address.find("anonymous") != std::string::npos;
}

int OVModelCallHistoryItem::callType() const {
    return kindOf(record_.incoming, record_.missed);
}

std::shared_ptr<OVEntity> OVModelCallHistoryItem::contact() const {
    // Looked up on every call, isContact included, so a contact added or deleted since the call
    // was listed is reflected.
    const auto history = history_.lock();
    const auto contacts = history ? history->contactManager() : nullptr;
    if (!contacts || isRemotePartyAnonymous())
        return nullptr;
    const auto found = contacts->lookup("", record_.address, "");
    return found.empty() ? nullptr : found.front();
}

void OVModelCallHistoryItem::audioCall() {
    // Nothing happens once the conversation service is gone or the party is anonymous.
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
    // The service deletes it from the store and the list and tells delegates.
    if (const auto history = history_.lock())
        history->remove(*this);
}

std::shared_ptr<OVModelCallHistoryItem> CallHistoryService::makeItem(CallHistoryRecord record) {
    // Not made with make_shared: the list keeps a weak pointer to every item it made, and an
    // item made with its count in one block would keep its whole block while that pointer
    // lasts, a call's record for every call ever listed.
    return std::shared_ptr<OVModelCallHistoryItem>(
        new OVModelCallHistoryItem(std::move(record), calls_, weak_from_this()));
}

std::shared_ptr<OVModelCallHistoryItem> CallHistoryService::itemOf(std::size_t place) const {
    // The live item is reused so every holder sees one object per call; otherwise the record is
    // rebuilt from the table row, filling the fields the list leaves out from the store when the
    // row is marked detailsUnread. const_cast lets the const view make items.
    if (auto item = items_[place].lock())
        return item;
    auto record = all_.record(place);
    if (all_[place].has(CallHistoryTable::detailsUnread) && index_)
        index_->readCallDetails(record);
    auto item = const_cast<CallHistoryService*>(this)->makeItem(std::move(record));
    items_[place] = item;
    // The last ones made stay while a list draws its rows (each asked for once a column).
    if (recentItems_.size() < kRecentItems)
        recentItems_.push_back(item);
    else
        recentItems_[nextRecentItem_] = item;
    // A ring of kRecentItems (64) slots: the 64th item made fills slot 63 and wraps the index to
    // 0, which triggers the sweep below.
    nextRecentItem_ = (nextRecentItem_ + 1) % kRecentItems;
    // Each time the held ones have all been replaced, the pointers to items nobody holds any
    // more let go of their counts.
    if (nextRecentItem_ == 0)
        for (auto& made : items_)
            if (made.expired())
                made.reset();
    return item;
}

std::size_t CallHistoryService::rowOf(const OVModelCallHistoryItem& item) const {
    // filtered_ is ascending in places of a newest-first table, so it is sorted by newerFirst too;
    // the binary search gives the row the item holds, or would take if it passed the filter.
    return static_cast<std::size_t>(
        std::lower_bound(filtered_.begin(), filtered_.end(), item.record(),
                         [this](std::size_t place, const CallHistoryRecord& record) {
                             const auto& row = all_[place];
                             return CallHistoryRecord::newerFirst(row.started, row.id,
                                                                  record.started, record.id);
                         }) -
        filtered_.begin());
}

std::vector<std::shared_ptr<OVModelCallHistoryItem>>
CallHistoryService::items(int limit, bool outgoingOnly, bool distinct) const {
    std::vector<std::shared_ptr<OVModelCallHistoryItem>> result;
    // These items come fresh from the store (calls under way included) and are not shared with the
    // list's rows.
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
    if (index_ && index_->isOpen()) {
        // Calls left under way are ended first, so readEndedCalls picks them up.
        index_->endUnfinishedCalls();
        index_->readEndedCalls(all_); // newest first, whatever the store's order
    }
    int unreviewed = 0;
    for (const auto& row : all_)
        if (row.has(CallHistoryTable::missed) && !row.has(CallHistoryTable::reviewed))
            ++unreviewed;
    items_.assign(all_.size(), {});
    recentItems_.clear();
    nextRecentItem_ = 0;
    filterText_.clear();
    filterKind_ = -1;
    filtered_.resize(all_.size());
    for (std::size_t place = 0; place < all_.size(); ++place)
        filtered_[place] = place;
    notifyDelegates([](OVCallHistoryServicePro& d) { d.callHistoryItemAllUpdated(); });
    notifyDelegates([](OVCallHistoryServicePro& d) { d.redialHistoryItemAllUpdated(); });
    // -1 is never a count, so setUnreviewed always tells delegates after a reload, even when the
    // count is unchanged.
    unreviewed_ = -1;
    setUnreviewed(unreviewed);
}

bool CallHistoryService::matchesFilter(int kind, std::string_view display,
                                       std::string_view address) const {
    // The kind is checked first, as it needs no text to be built.
    if (filterKind_ >= 0 && kind != filterKind_)
        return false;
    if (filterText_.empty())
        return true;
    // One buffer per thread, reused across the walk over every call.
    thread_local std::string text;
    searchTextOf(display, address, text);
    return text.find(filterText_) != std::string::npos;
}

bool CallHistoryService::matchesFilter(const CallHistoryRecord& record) const {
    return matchesFilter(kindOf(record.incoming, record.missed), record.display, record.address);
}

bool CallHistoryService::matchesFilter(std::size_t place) const {
    const auto& row = all_[place];
    return matchesFilter(
        kindOf(row.has(CallHistoryTable::incoming), row.has(CallHistoryTable::missed)),
        all_.text(row, CallHistoryTable::display), all_.text(row, CallHistoryTable::address));
}

void CallHistoryService::applyFilter(std::string_view text, int kind) {
    const std::string wanted = lowered(text);
    // Every negative kind becomes -1, so -5 then -1 counts as the same filter.
    const int wantedKind = kind < 0 ? -1 : kind;
    // Typing on narrows what is shown already; anything else walks every call.
    const bool narrows = wantedKind == filterKind_ && wanted.size() > filterText_.size() &&
                         wanted.compare(0, filterText_.size(), filterText_) == 0;
    filterText_ = wanted;
    filterKind_ = wantedKind;
    std::vector<std::size_t> result;
    if (narrows) {
        result.reserve(filtered_.size());
        for (const std::size_t place : filtered_)
            if (matchesFilter(place))
                result.push_back(place);
    } else {
        result.reserve(all_.size());
        for (std::size_t place = 0; place < all_.size(); ++place)
            if (matchesFilter(place))
                result.push_back(place);
    }
    filtered_ = std::move(result);
    notifyDelegates([](OVCallHistoryServicePro& d) { d.callHistoryItemAllUpdated(); });
}

bool CallHistoryService::remove(const OVModelCallHistoryItem& call) {
    const long long id = call.record().id;
    // Store first: when it refuses, the list stays as it was. With no store, only the list
    // changes.
    if (index_ && !index_->removeCall(id))
        return false;
    const auto found = std::find_if(
        all_.begin(), all_.end(), [id](const CallHistoryTable::Row& row) { return row.id == id; });
    if (found == all_.end())
        return false;
    const auto place = static_cast<std::size_t>(found - all_.begin());
    // Made before the row is erased, so delegates get an item even for a row nobody was holding.
    const auto item = itemOf(place);
    all_.erase(place);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(place));
    // The places after it move up by one.
    std::erase(filtered_, place);
    for (std::size_t& listed : filtered_)
        if (listed > place)
            --listed;
    notifyDelegates([&](OVCallHistoryServicePro& d) { d.callHistoryItemRemoved(item); });
    if (!item->record().incoming)
        notifyDelegates([](OVCallHistoryServicePro& d) { d.redialHistoryItemAllUpdated(); });
    // The unreviewed count is clamped at 0.
    if (item->record().missed && !item->record().reviewed)
        setUnreviewed(std::max(0, unreviewed_ - 1));
    return true;
}

std::size_t CallHistoryService::remove(std::vector<long long> ids) {
    // Sorted and deduplicated for binary_search; `held` then follows the table's newest-first
    // order.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const auto doomed = [&ids](long long id) {
        return std::binary_search(ids.begin(), ids.end(), id);
    };
    // The ids the history holds, in its order.
    std::vector<long long> held;
    for (const auto& row : all_)
        if (doomed(row.id))
            held.push_back(row.id);
    if (held.empty())
        return 0;
    if (held.size() == 1) {
        const auto place = static_cast<std::size_t>(
            std::find_if(all_.begin(), all_.end(),
                         [&](const CallHistoryTable::Row& row) { return row.id == held[0]; }) -
            all_.begin());
        // A single call goes through remove(item), so delegates get callHistoryItemRemoved for it.
        return remove(*itemOf(place)) ? 1 : 0;
    }
    // One transaction: if it fails, nothing is removed from the list and 0 is returned.
    if (index_ && !index_->removeCalls(held))
        return 0;
    // One pass: the rows kept move up over the deleted ones, and each place of the filtered
    // rows is moved as its row was.
    constexpr auto gone = static_cast<std::size_t>(-1);
    // Old place to new place, or gone. Example: places 0 to 4 with 1 and 3 deleted give moved =
    // [0, gone, 1, gone, 2], and filtered_ [1, 2, 4] becomes [1, 2].
    std::vector<std::size_t> moved(all_.size(), gone);
    bool outgoing = false;
    int unreviewed = unreviewed_;
    std::size_t kept = 0;
    for (std::size_t place = 0; place < all_.size(); ++place) {
        const auto& row = all_[place];
        if (doomed(row.id)) {
            outgoing = outgoing || !row.has(CallHistoryTable::incoming);
            if (row.has(CallHistoryTable::missed) && !row.has(CallHistoryTable::reviewed))
                --unreviewed;
            continue;
        }
        moved[place] = kept;
        if (kept != place) {
            all_[kept] = row;
            items_[kept] = std::move(items_[place]);
        }
        ++kept;
    }
    all_.truncate(kept);
    items_.resize(kept);
    std::size_t listed = 0;
    for (const std::size_t place : filtered_)
        if (moved[place] != gone)
            filtered_[listed++] = moved[place];
    filtered_.resize(listed);
    notifyDelegates([](OVCallHistoryServicePro& d) { d.callHistoryItemAllUpdated(); });
    if (outgoing)
        notifyDelegates([](OVCallHistoryServicePro& d) { d.redialHistoryItemAllUpdated(); });
    setUnreviewed(std::max(0, unreviewed));
    return held.size();
}

void CallHistoryService::setReviewedAll() {
    // The store's answer is not checked; the list is marked reviewed either way.
    if (index_)
        index_->setReviewedAll();
    for (std::size_t place = 0; place < all_.size(); ++place) {
        all_[place].set(CallHistoryTable::reviewed, true);
        // Held items are updated as well, so the rows shown now read as reviewed.
        if (const auto item = items_[place].lock())
            item->record_.reviewed = true;
    }
    setUnreviewed(0);
}

void CallHistoryService::listEndedCall(CallHistoryRecord record) {
    const bool unreviewed = record.missed && !record.reviewed;
    const bool listed = matchesFilter(record);
    // upper_bound under newerFirst keeps all_ newest first; between equal start times the larger
    // id goes first.
    const auto at = std::upper_bound(
        all_.begin(), all_.end(), record,
        [](const CallHistoryRecord& call, const CallHistoryTable::Row& row) {
            return CallHistoryRecord::newerFirst(call.started, call.id, row.started, row.id);
        });
    const auto place = static_cast<std::size_t>(at - all_.begin());
    all_.insert(place, all_.rowOf(record));
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(place),
                  std::weak_ptr<OVModelCallHistoryItem>());
    // The places from it on move down by one.
    const auto from = std::lower_bound(filtered_.begin(), filtered_.end(), place);
    for (auto later = from; later != filtered_.end(); ++later)
        ++*later;
    if (listed) {
        filtered_.insert(from, place);
        const auto item = itemOf(place);
        notifyDelegates([&](OVCallHistoryServicePro& d) { d.callHistoryItemAdded(item); });
    }
    // Counted even when the filter hides the call.
    if (unreviewed)
        setUnreviewed(unreviewed_ + 1);
}

void CallHistoryService::addCall(CallHistoryRecord record) {
    // A start of 0 means now.
    if (record.started == 0)
        record.started = secondsSince1970();
    record.ended = true;
    // Only a missed call waits to be looked at.
    record.reviewed = !record.missed;
    if (index_) {
        const auto id = index_->addCall(record);
        if (!id) {
            // A refused call is not listed, since it would be missing after a restart.
            callNotSaved(record);
            return;
        }
        notSavedTold_ = false;
        // Without a store the record keeps its own id and lives only in memory.
        record.id = *id;
    }
    listEndedCall(std::move(record));
}

void CallHistoryService::callNotSaved(const CallHistoryRecord& record) {
    const std::string reason = index_->lastWriteFailure().empty()
                                   ? std::string("the call history cannot be written")
                                   : index_->lastWriteFailure();
    platform::Logf("History: the call with %@ cannot be saved: %@", record.address, reason);
    // exchange returns the old flag: delegates are told on the first refusal only, until a write
    // succeeds and clears it; every refusal is logged.
    if (!std::exchange(notSavedTold_, true))
        notifyDelegates([&](OVCallHistoryServicePro& d) { d.callHistoryNotSaved(reason); });
}

long long CallHistoryService::beginCall(CallHistoryRecord record) {
    if (record.started == 0)
        record.started = secondsSince1970();
    // Not ended, so readEndedCalls leaves it out; it is listed at endCall.
    record.ended = false;
    const auto id = index_ ? index_->addCall(record) : std::nullopt;
    if (id && !record.incoming)
        notifyDelegates([](OVCallHistoryServicePro& d) { d.redialHistoryItemAllUpdated(); });
    // 0 when there is no store or it refused.
    return id.value_or(0);
}

void CallHistoryService::endCall(CallHistoryRecord record) {
    record.ended = true;
    record.reviewed = !record.missed;
    // With no id, no store, or a failed finish, the call is kept whole as a new row through
    // addCall, with id 0 so the store assigns one.
    if (record.id == 0 || !index_ || !index_->finishCall(record)) {
        // Never kept as it began (no store then): kept now, whole.
        record.id = 0;
        addCall(std::move(record));
        return;
    }
    // Kept: the next refusal is told again.
    notSavedTold_ = false;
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
    // Delegates hear only real changes.
    if (count != unreviewed_) {
        unreviewed_ = count;
        notifyDelegates([&](OVCallHistoryServicePro& d) { d.missedCallCountUpdate(count); });
    }
}
