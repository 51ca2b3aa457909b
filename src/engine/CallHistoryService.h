#pragma once

#include "engine/AutoCompleteIndex.h"
#include "engine/CallHistoryItem.h"
#include "engine/CallHistoryTable.h"
#include "engine/DelegateList.h"
#include "engine/OVAutoCompleteItem.h"
#include "platform/foundation/Object.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CallHistoryService;
class ConversationService;
class OVContactManager;
class OVEntity;
class OVPrivacyService;

// A call of the history as the interface handles it: listed, shown in the details bubble,
// redialled, dragged, blocked and deleted.
class OVModelCallHistoryItem : public CallHistoryItem {
public:
    // The call kinds of the history's filter.
    static constexpr int typeDialed = 0;
    static constexpr int typeReceived = 1;
    static constexpr int typeMissed = 2;

    OVModelCallHistoryItem(CallHistoryRecord record, std::weak_ptr<ConversationService> calls,
                           std::weak_ptr<CallHistoryService> history = {});

    const CallHistoryRecord& record() const { return record_; }
    const std::string& address() const { return record_.address; }
    const std::string& callAddress() const { return record_.address; }
    std::string addressToDisplay() const { return getSpaceItem()->addressToDisplay(); }
    OVAddressType addressType() const { return record_.addressType; }
    bool isRemotePartyAnonymous() const;
    std::shared_ptr<OVSpaceItem> getSpaceItem() const;
    // The domain of the account the call went through ("" when unknown), and its name.
    const std::string& accountDomain() const { return record_.accountDomain; }
    const std::string& account() const { return record_.account; }
    // When the call began, in seconds since 1970: the list's sort key.
    double timeInitiated() const { return record_.started; }
    // Seconds it was connected.
    double duration() const { return record_.duration; }
    // typeDialed, typeReceived or typeMissed.
    int callType() const;
    bool isDeclined() const { return record_.declined; }
    bool isVideo() const { return record_.video; }
    // The contact holding the address now, or nullptr.
    std::shared_ptr<OVEntity> contact() const;
    bool isContact() const { return contact() != nullptr; }
    // The lower-cased name and address the filter's text is looked for in.
    const std::string& searchText() const { return searchText_; }

    // Call the party again; nothing when no call may be placed now.
    void audioCall();
    void videoCall();
    void conferenceCall();
    // Blocks or unblocks the party's address.
    void block();
    void unblock();
    // Deletes the call from the history (the service reports it removed).
    void remove();

private:
    friend class CallHistoryService;
    CallHistoryRecord record_;
    mutable std::shared_ptr<OVSpaceItem> item_;
    std::weak_ptr<ConversationService> calls_;
    std::weak_ptr<CallHistoryService> history_;
    std::string searchText_;
};

// What the call history tells its delegates. Every message is optional.
class OVCallHistoryServicePro {
public:
    virtual ~OVCallHistoryServicePro() = default;
    // A call that matches the filter ended (it is in callHistoryItems now).
    virtual void callHistoryItemAdded(const std::shared_ptr<OVModelCallHistoryItem>& /*item*/) {}
    // A call was deleted.
    virtual void
    callHistoryItemRemoved(const std::shared_ptr<OVModelCallHistoryItem>& /*item*/) {}
    virtual void
    callHistoryItemUpdated(const std::shared_ptr<OVModelCallHistoryItem>& /*item*/) {}
    // callHistoryItems changed as a whole (a new filter, a new session).
    virtual void callHistoryItemAllUpdated() {}
    virtual void redialHistoryItemAdded(const std::shared_ptr<OVModelCallHistoryItem>& /*item*/) {}
    virtual void
    redialHistoryItemRemoved(const std::shared_ptr<OVModelCallHistoryItem>& /*item*/) {}
    virtual void
    redialHistoryItemUpdated(const std::shared_ptr<OVModelCallHistoryItem>& /*item*/) {}
    virtual void redialHistoryItemAllUpdated() {}
    // The count of missed calls the user has not looked at changed.
    virtual void missedCallCountUpdate(int /*count*/) {}
    // The store refused a call (a full disk): it is not listed, as it would be gone after a
    // restart. Told once, until a call is kept again; every refusal is logged.
    virtual void callHistoryNotSaved(const std::string& /*reason*/) {}
};

// The calls a history's filter lets through, newest first, as rows: the item of a row is made the
// first time it is asked for and kept while its call is kept, so a long history is listed
// without an item for every call. The rows follow the history: a view, not a copy.
class CallHistoryRows {
public:
    CallHistoryRows() = default;
    explicit CallHistoryRows(const CallHistoryService* history) : history_(history) {}

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    std::shared_ptr<OVModelCallHistoryItem> operator[](std::size_t row) const;
    std::shared_ptr<OVModelCallHistoryItem> front() const { return (*this)[0]; }
    std::shared_ptr<OVModelCallHistoryItem> back() const { return (*this)[size() - 1]; }
    // The id of the row's call (without making its item), 0 past the last row.
    long long id(std::size_t row) const;

    class Iterator {
    public:
        Iterator(const CallHistoryRows* rows, std::size_t row) : rows_(rows), row_(row) {}
        std::shared_ptr<OVModelCallHistoryItem> operator*() const { return (*rows_)[row_]; }
        Iterator& operator++() {
            ++row_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return row_ == other.row_; }

    private:
        const CallHistoryRows* rows_;
        std::size_t row_;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }
    // Every row's item, made now.
    std::vector<std::shared_ptr<OVModelCallHistoryItem>> items() const;

private:
    const CallHistoryService* history_ = nullptr;
};

// The call history: every call placed or received, kept in the engine's store as it ends, the
// calls the filter lets through, and the count of missed calls the user has not looked at.
// Every call of the session is held in memory, newest first, as a row of a flat table, so that a
// filter is a walk over them without touching the store; the item the interface handles is made
// for a call when it is first asked for (a shown row, a reported change) and kept beside its row.
class CallHistoryService : public platform::Object,
                           public DelegatingService<OVCallHistoryServicePro>,
                           public std::enable_shared_from_this<CallHistoryService> {
public:
    explicit CallHistoryService(std::weak_ptr<ConversationService> calls = {})
        : calls_(std::move(calls)) {}

    int unreviewedMissedCalls() const { return unreviewed_; }
    int missedCallCount() const { return unreviewed_; }
    bool isReviewedAll() const { return unreviewed_ == 0; }
    // Every missed call counts as looked at, in the store too.
    void setReviewedAll();

    // The calls the filter lets through, newest first.
    CallHistoryRows callHistoryItems() const { return CallHistoryRows(this); }
    // Whether the filter lets the call through, and the row it has (or would have) among those
    // it lets through.
    bool passesFilter(const OVModelCallHistoryItem& item) const {
        return matchesFilter(item.record());
    }
    std::size_t rowOf(const OVModelCallHistoryItem& item) const;
    // Filters by text only (every kind), or by text and kind (typeDialed, typeReceived,
    // typeMissed; below 0 every kind). The text is looked for, without regard to case, in the
    // name and the address. Reported through callHistoryItemAllUpdated.
    void applyFilter(std::string_view text) { applyFilter(text, -1); }
    void applyFilter(std::string_view text, int kind);
    const std::string& filterText() const { return filterText_; }
    int filterKind() const { return filterKind_; }
    // Deletes the call (known by its id, whichever item stands for it) from the store and the
    // list; false when the store refused or the history does not hold it.
    bool remove(const OVModelCallHistoryItem& call);
    // Deletes the calls of these ids from the store and the list in one go (one transaction,
    // one pass over the rows), reported as callHistoryItemAllUpdated; a single call is deleted
    // as remove() does. The number deleted: 0 when the store refused (nothing is deleted then).
    std::size_t remove(std::vector<long long> ids);

    // The addresses last called, newest first, each once.
    std::vector<std::shared_ptr<OVModelCallHistoryItem>> redialHistoryItems() const;
    // Every call kept, newest first (calls under way included), at most `limit`.
    std::vector<std::shared_ptr<OVModelCallHistoryItem>> historyItems(int limit = 500) const;

    static constexpr int redialListLength = 20;

    // Engine side: the store the history lives in (nullptr when none), where contacts and
    // blocked addresses are looked up.
    void setIndex(AutoCompleteIndex* index) { index_ = index; }
    void setContactManager(std::weak_ptr<OVContactManager> contacts) {
        contacts_ = std::move(contacts);
    }
    void setPrivacyService(std::weak_ptr<OVPrivacyService> privacy) {
        privacy_ = std::move(privacy);
    }
    std::shared_ptr<OVContactManager> contactManager() const { return contacts_.lock(); }
    std::shared_ptr<OVPrivacyService> privacyService() const { return privacy_.lock(); }
    // A session began (or ended, with no store): the calls are read again.
    void reload();
    // Keeps a call that is over (a received or missed one); a placed call is kept with
    // beginCall as it is placed and ended with endCall.
    void addCall(CallHistoryRecord record);
    // A call under way: kept for redialling and suggestions, listed once it ends. Its id, or
    // 0 when it could not be kept.
    long long beginCall(CallHistoryRecord record);
    void endCall(CallHistoryRecord record);
    // One more missed call not looked at, without a record (the count only).
    void addMissedCall() { setUnreviewed(unreviewed_ + 1); }

private:
    friend class CallHistoryRows;
    void setUnreviewed(int count);
    // A call the store refused: logged, and told once until one is kept again.
    void callNotSaved(const CallHistoryRecord& record);
    std::shared_ptr<OVModelCallHistoryItem> makeItem(CallHistoryRecord record);
    // The item of the call at `place` in all_: the one someone still holds, or made anew.
    std::shared_ptr<OVModelCallHistoryItem> itemOf(std::size_t place) const;
    bool matchesFilter(int kind, std::string_view display, std::string_view address) const;
    bool matchesFilter(const CallHistoryRecord& record) const;
    bool matchesFilter(std::size_t place) const;
    void listEndedCall(CallHistoryRecord record);
    std::vector<std::shared_ptr<OVModelCallHistoryItem>> items(int limit, bool outgoingOnly,
                                                               bool distinct) const;
    std::weak_ptr<ConversationService> calls_;
    std::weak_ptr<OVContactManager> contacts_;
    std::weak_ptr<OVPrivacyService> privacy_;
    AutoCompleteIndex* index_ = nullptr;
    int unreviewed_ = 0;
    bool notSavedTold_ = false;
    // Every ended call, newest first, the item of each while someone holds it (a list's row,
    // a menu: nothing is kept for a call nobody looks at), and the places in it of those the
    // filter lets through (ascending, so newest first too).
    CallHistoryTable all_;
    mutable std::vector<std::weak_ptr<OVModelCallHistoryItem>> items_;
    // The items made last, held: more than a list shows at once.
    static constexpr std::size_t kRecentItems = 64;
    mutable std::vector<std::shared_ptr<OVModelCallHistoryItem>> recentItems_;
    mutable std::size_t nextRecentItem_ = 0;
    std::vector<std::size_t> filtered_;
    std::string filterText_;
    int filterKind_ = -1;
};
