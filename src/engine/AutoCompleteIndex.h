#pragma once

#include "engine/OVConstants.h"
#include "engine/OVContactManager.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CallHistoryTable;

// One call of the history as the store keeps it.
struct CallHistoryRecord {
    long long id = 0;
    std::string address;
    std::string display;
    OVAddressType addressType = OVAddressType::softphone;
    // The contact's unique id in the session that made the call, -1 for none.
    long long entityID = -1;
    bool incoming = false;
    bool missed = false;
    bool video = false;
    // Seconds since 1970.
    double started = 0;
    // Seconds the call was connected; 0 for a call never answered.
    double duration = 0;
    // The account the call went through, and its domain.
    std::string account;
    std::string accountDomain;
    // An incoming call the user turned away (declined or forwarded) while it rang.
    bool declined = false;
    // A call turned away unheard because the caller is blocked (declined too).
    bool blocked = false;
    // A missed call the user has looked at.
    bool reviewed = true;
    // The call is over (a placed call is kept from the moment it is placed, for redialling).
    bool ended = true;

    // The history's order: newer calls first, calls of the same moment by the order they were
    // kept.
    static bool newerFirst(const CallHistoryRecord& a, const CallHistoryRecord& b) {
        return newerFirst(a.started, a.id, b.started, b.id);
    }
    static bool newerFirst(double aStarted, long long aId, double bStarted, long long bId) {
        return aStarted != bStarted ? aStarted > bStarted : aId > bId;
    }
};

// One suggestion for typed text: a contact's callable address, or an address of the history.
struct SuggestionRecord {
    std::string displayName;
    std::string address;
    OVAddressType addressType = OVAddressType::softphone;
    long long entityID = -1;
    bool isContact = false;
    // When the address was last called or heard from (history only; 0 for contacts).
    double lastUsed = 0;
};

// The engine's index for suggestions and the call history, in SQLite. The history is kept per
// user in the engine's database file (table call_history with its search terms); the contacts'
// search terms are derived from the session's contacts and kept in memory, in a map ordered by
// term, while the index is open. Every term is a lower-cased word of a name or an address, so a
// prefix is a range scan of an index whatever the size of the lists. It follows the contact manager it is
// made a delegate of.
class AutoCompleteIndex : public OVContactManagerPro {
public:
    AutoCompleteIndex();
    ~AutoCompleteIndex() override;
    AutoCompleteIndex(const AutoCompleteIndex&) = delete;
    AutoCompleteIndex& operator=(const AutoCompleteIndex&) = delete;

    // Opens the database file (created with its tables when missing), or a private in-memory
    // one without a file. nullopt on success, else why it cannot be used.
    std::optional<std::string> open(const std::optional<std::filesystem::path>& file);
    void close();
    bool isOpen() const;
    // Whose history is read and written.
    void setOwner(std::string owner) { owner_ = std::move(owner); }

    // The contacts' callable addresses under their names' and addresses' terms. Many at once
    // (an import, a long list at sign-in) are indexed a slice a pass through the poster, so
    // that no pass of the run loop waits for all of them; suggestions catch up first.
    void addContacts(const std::vector<std::shared_ptr<OVEntity>>& contacts);
    void removeContacts(const std::vector<long long>& entityIDs);
    void clearContacts();
    void ContactsAdded(const std::vector<std::shared_ptr<OVEntity>>& contacts) override {
        addContacts(contacts);
    }
    // How work is run on a later pass of the run loop; without one, every contact added is
    // indexed at once.
    void setPoster(std::function<void(std::function<void()>)> post) { post_ = std::move(post); }
    // Whether contacts added are still waiting to be indexed, or removed to be taken out.
    bool indexing() const {
        return pendingNext_ < pending_.size() || removingNext_ < removing_.size();
    }
    // Contacts indexed or taken out at once, and a slice a pass beyond that.
    static constexpr std::size_t kContactsIndexedAPass = 1000;
    void ContactsRemoved(const std::vector<std::shared_ptr<OVEntity>>& contacts) override;

    // Appends a call to the owner's history; its id, or nullopt when it could not be written.
    std::optional<long long> addCall(const CallHistoryRecord& record);
    // Appends calls in one transaction: all of them are written, or none (false).
    bool addCalls(const std::vector<CallHistoryRecord>& records);
    // The call `id` is over: its duration and outcome are written and it counts as ended.
    bool finishCall(const CallHistoryRecord& record);
    // Deletes the call and its search terms; false when it could not be written.
    bool removeCall(long long id);
    // Deletes the calls and their terms in one transaction: all of them, or none (false).
    bool removeCalls(const std::vector<long long>& ids);
    // Every missed call counts as looked at.
    bool setReviewedAll();
    // Calls left unended by an earlier run (it stopped during a call) end now, unanswered.
    void endUnfinishedCalls();
    // Every ended call of the owner, newest first, into `calls` (emptied first).
    // Only the fields the history's list shows are read (the rows say detailsUnread).
    void readEndedCalls(CallHistoryTable& calls) const;
    // The fields of the call `record.id` that readEndedCalls leaves out, into `record`; false
    // when the store does not hold it.
    bool readCallDetails(CallHistoryRecord& record) const;
    std::vector<CallHistoryRecord> endedCalls() const;
    // The owner's calls, newest first; outgoing only when asked, one per address when
    // `distinctAddresses`.
    std::vector<CallHistoryRecord> recentCalls(int limit, bool outgoingOnly,
                                               bool distinctAddresses) const;

    // Contacts, then history addresses no contact holds, whose names or addresses have a
    // word beginning with the text (without regard to case; digits also match inside phone
    // numbers written with separators). At most `limit` of each kind.
    std::vector<SuggestionRecord> suggestions(std::string_view text, int limit) const;

    // The lower-cased words a name or address is found by.
    static std::vector<std::string> termsOf(std::string_view text);

    // Why the last write of the history (a call added, ended, deleted or looked at) was
    // refused, in SQLite's words (a full disk); empty after one that was written. A write is
    // committed or rolled back whole, never left open for later ones to join.
    const std::string& lastWriteFailure() const { return writeFailure_; }

private:
    // Begins a transaction, noting the outcome; answers whether it was begun.
    bool beginWrite();
    // Ends the transaction begun: committed when `ok`, else rolled back; notes the outcome and
    // answers whether it was written.
    bool endWrite(bool ok);
    // Notes the outcome of a write of its own (one statement).
    bool noteWrite(bool ok);
    std::optional<long long> insertCall(const CallHistoryRecord& record);
    // Whether the store's calls, of every user, are exactly the owner's calls `sortedIds`
    // (ascending, each once).
    bool holdsExactlyCalls(const std::vector<long long>& sortedIds);
    // Takes out the contacts removed, then indexes those waiting: at most `most` of them in
    // all (every one for none).
    void indexPending(std::optional<std::size_t> most) const;
    void unindexContact(long long entityID) const;
    void postIndexing();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string owner_;
    std::string writeFailure_;
    // Contacts added but not yet indexed, from pendingNext_ on; the suggestions, which are
    // const to their callers, index them first.
    mutable std::vector<std::shared_ptr<OVEntity>> pending_;
    mutable std::size_t pendingNext_ = 0;
    // Contacts removed whose terms are still indexed, from removingNext_ on.
    mutable std::vector<long long> removing_;
    mutable std::size_t removingNext_ = 0;
    std::function<void(std::function<void()>)> post_;
    bool indexingPosted_ = false;
    // Work posted holds this weakly: an index gone meanwhile is not reached.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};
