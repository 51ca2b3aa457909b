#include "engine/OVContactManager.h"

#include "engine/AccountService.h"
#include "engine/ContactStore.h"
#include "engine/DialPlanService.h"
#include "engine/OVProviders.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PointerSlot.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <utility>

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// An address without its "sip:" or "xmpp:" scheme, so that both forms find the contact.
std::string_view withoutScheme(std::string_view address) {
    for (std::string_view scheme : {"sip:", "sips:", "xmpp:", "tel:"}) {
        if (address.size() > scheme.size() &&
            sameIgnoringCase(address.substr(0, scheme.size()), scheme)) {
            return address.substr(scheme.size());
        }
    }
    return address;
}

// What OVEntity::sameAddress compares of an address: equal keys, same address (an empty key
// is no address).
std::string addressKey(std::string_view address) {
    std::string key(withoutScheme(address));
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// Only A to Z: the bytes of UTF-8 text beyond ASCII stay as they are, whatever the locale.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

int compareIgnoringCase(std::string_view a, std::string_view b) {
    const auto n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(lowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

int OVField::defaultTypeForName(std::string_view name) {
    if (name == fieldSoftphone) {
        return fieldTypeVoiceVideo | fieldTypeIM | fieldTypePresence;
    }
    if (name == fieldJidAddr) {
        return fieldTypeIM | fieldTypePresence;
    }
    if (name == fieldMobileNum) {
        return fieldTypeVoiceVideo | fieldTypeSMS;
    }
    if (name == fieldHomeNum || name == fieldWorkNum || name == fieldOtherAddress) {
        return fieldTypeVoiceVideo;
    }
    if (name == fieldDisplayName || name == fieldFirstName || name == fieldLastName ||
        name == fieldOrganization) {
        return fieldTypeName;
    }
    if (name == fieldAvatar) {
        return fieldTypePhoto;
    }
    if (name == fieldGuid || name == fieldAlertEnabled || name == fieldAlertIsPersistent ||
        name == fieldBlockState || name == fieldFavourite ||
        name.substr(0, fieldPrimaryPrefix.size()) == fieldPrimaryPrefix) {
        return fieldTypeMetaData;
    }
    return fieldTypeNone;
}

bool OVField::isAddress() const {
    return contact_files::roleOfField(name_) == std::string_view("address");
}

void OVPresenceData::update(OVPresenceStatus status, std::string message) {
    const bool wasPending = std::exchange(subscriptionPending_, false);
    if (status == status_ && message == message_ && !wasPending) {
        return;
    }
    status_ = status;
    message_ = std::move(message);
    notifyDelegates([](OVPresenceDataPro& d) { d.ovpdOnPropertyChanged(); });
}

void OVPresenceData::setSubscriptionPending(bool pending) {
    if (pending == subscriptionPending_) {
        return;
    }
    subscriptionPending_ = pending;
    notifyDelegates([](OVPresenceDataPro& d) { d.ovpdOnPropertyChanged(); });
}

OVEntity::OVEntity(long long uniqueId, Type type, std::string displayName)
    : uniqueId_(uniqueId), type_(type), displayName_(std::move(displayName)) {
    if (type_ != Type::typeGroup) {
        presence_ = std::make_shared<OVPresenceData>();
        ++contactsAlive_;
    }
}

OVEntity::~OVEntity() {
    if (type_ != Type::typeGroup) {
        --contactsAlive_;
    }
}

void OVEntity::setDisplayName(std::string name) {
    displayName_ = std::move(name);
    contentChanged();
    invalidateParents();
    notifyObservers([](OVEntityObserver& o) { o.ovetOnPropertyChanged(); });
}

namespace {

// The changes changedSince knows at most, and at least after it forgets the oldest.
constexpr std::size_t kChangesKept = 2048;

} // namespace

void OVEntity::rememberChange() {
    if (changes_.size() >= kChangesKept) {
        const auto forgotten = changes_.begin() + static_cast<std::ptrdiff_t>(kChangesKept / 2);
        changesKnownAfter_ = std::prev(forgotten)->generation;
        changes_.erase(changes_.begin(), forgotten);
    }
    // An entity no shared owner holds is in no list (a list holds its children shared).
    changes_.push_back({contentGeneration_, weak_from_this()});
}

void OVEntity::rememberMembership(OVEntity& child) {
    // The child's own children are listed or not with it (a group's contacts as it joins or
    // leaves the root), and a contact's sources are its fields.
    child.rememberChange();
    for (const auto& grandchild : child.entities_) {
        grandchild->rememberChange();
    }
    if (type_ != typeGroup) {
        rememberChange();
    }
}

void OVEntity::membershipChanged(OVEntity& child) {
    ++contentGeneration_;
    rememberMembership(child);
}

void OVEntity::contentChanged() {
    ++contentGeneration_;
    rememberChange();
}

void OVEntity::contentChangedEverywhere() {
    ++contentGeneration_;
    changes_.clear();
    changesKnownAfter_ = contentGeneration_;
}

std::optional<std::vector<std::weak_ptr<OVEntity>>>
OVEntity::changedSince(unsigned long long generation) {
    if (generation < changesKnownAfter_ || generation > contentGeneration_) {
        return std::nullopt;
    }
    const auto first = std::upper_bound(
        changes_.begin(), changes_.end(), generation,
        [](unsigned long long after, const Change& change) { return after < change.generation; });
    std::vector<std::weak_ptr<OVEntity>> changed;
    changed.reserve(static_cast<std::size_t>(changes_.end() - first));
    for (auto it = first; it != changes_.end(); ++it) {
        changed.push_back(it->entity);
    }
    return changed;
}

void OVEntity::invalidateParents() const {
    for (const auto& weak : parents_) {
        if (auto parent = weak.lock()) {
            parent->childChanged(this);
        }
    }
}

void OVEntity::forgetShown() const {
    ++shownChanges_;
    shownValid_ = false;
    shownMendable_ = false;
    changed_.clear();
}

void OVEntity::childChanged(const OVEntity* child) const {
    ++shownChanges_;
    if (shownValid_) {
        shownValid_ = false;
        shownMendable_ = true;
        changed_.clear();
    }
    if (!shownMendable_) {
        return;
    }
    changed_.push_back(child);
    // Mending costs with the changes, sorting again with the children: only a list told of
    // many more changes than it has children (the same ones again and again) is sorted again.
    if (changed_.size() > 2 * entities_.size() + 64) {
        forgetShown();
    }
}

void OVEntity::setHideOfflineContacts(bool hide) {
    if (hide == hideOffline_) {
        return;
    }
    hideOffline_ = hide;
    forgetShown();
}

namespace {

bool sameOrder(const std::vector<OVSortDescriptor>& a, const std::vector<OVSortDescriptor>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const OVSortDescriptor& x, const OVSortDescriptor& y) {
                          return x.key == y.key && x.ascending == y.ascending &&
                                 x.caseInsensitive == y.caseInsensitive;
                      });
}

} // namespace

void OVEntity::setSortDescriptors(std::vector<OVSortDescriptor> descriptors) {
    if (sameOrder(descriptors, sortDescriptors_)) {
        return;
    }
    sortDescriptors_ = std::move(descriptors);
    forgetShown();
}

const std::vector<std::shared_ptr<OVEntity>>& OVEntity::entities() const {
    if (!hideOffline_ && sortDescriptors_.empty()) {
        return entities_;
    }
    if (followsPresence_) {
        takeInPresenceChanges();
    }
    if (shownValid_) {
        return shown_;
    }
    if (shownMendable_) {
        mendShown();
    } else {
        makeShown();
    }
    shownValid_ = true;
    shownMendable_ = false;
    shownPresence_ = presenceGeneration_;
    changed_.clear();
    return shown_;
}

std::optional<std::vector<const OVEntity*>>
OVEntity::presenceChangedSince(unsigned long long generation) {
    if (generation < presenceKnownAfter_) {
        return std::nullopt;
    }
    const auto first =
        std::upper_bound(presenceChanges_.begin(), presenceChanges_.end(), generation,
                         [](unsigned long long after, const PresenceChange& change) {
                             return after < change.generation;
                         });
    std::vector<const OVEntity*> changed;
    changed.reserve(static_cast<std::size_t>(presenceChanges_.end() - first));
    for (auto it = first; it != presenceChanges_.end(); ++it) {
        changed.push_back(it->entity);
    }
    return changed;
}

void OVEntity::takeInPresenceChanges() const {
    if (shownPresence_ == presenceGeneration_ || (!shownValid_ && !shownMendable_)) {
        return;
    }
    if (shownPresence_ < presenceKnownAfter_) {
        forgetShown();
        return;
    }
    const auto first =
        std::upper_bound(presenceChanges_.begin(), presenceChanges_.end(), shownPresence_,
                         [](unsigned long long after, const PresenceChange& change) {
                             return after < change.generation;
                         });
    for (auto it = first; it != presenceChanges_.end() && (shownValid_ || shownMendable_); ++it) {
        childChanged(it->entity);
    }
    shownPresence_ = presenceGeneration_;
}

namespace {

// Two names' byte order, as std::string::compare gives it, eight bytes at a time: a list's
// names often share a long beginning, and a mend compares each changed child's name with a
// dozen others.
int compareNames(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    const auto word = [](const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return __builtin_bswap64(w); // the first byte the highest
    };
    if (n >= 8) {
        // The last word may overlap the one before: bytes found equal stay equal.
        for (std::size_t k = 0;; k += 8) {
            const std::size_t at = std::min(k, n - 8);
            const auto x = word(a.data() + at);
            const auto y = word(b.data() + at);
            if (x != y) {
                return x < y ? -1 : 1;
            }
            if (at == n - 8) {
                break;
            }
        }
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            const auto x = static_cast<unsigned char>(a[k]);
            const auto y = static_cast<unsigned char>(b[k]);
            if (x != y) {
                return x < y ? -1 : 1;
            }
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The order of a group's shown children: its sort descriptors' keys in turn, then the
// children's places among all of them. Given to the standard algorithms by reference (they
// take a comparator by value, and each copy would copy the keys). Each child's keys are taken once (the name lowered
// when the order ignores case): a list of 100,000 is not asked for 1.7 million names.
struct ShownOrder {
    enum class Key { presence, name };
    std::vector<std::pair<Key, bool>> keys; // the key and whether it ascends
    bool byPresence = false;
    bool byName = false;
    bool ignoreCase = false;

    // The names as sorted, by the children's places.
    const std::vector<std::string>* names = nullptr;

    ShownOrder(const std::vector<OVSortDescriptor>& descriptors,
               const std::vector<std::string>& sortNames)
        : names(&sortNames) {
        for (const auto& descriptor : descriptors) {
            if (descriptor.key == "presenceStatus") {
                keys.emplace_back(Key::presence, descriptor.ascending);
                byPresence = true;
            } else if (descriptor.key == "displayName") {
                keys.emplace_back(Key::name, descriptor.ascending);
                byName = true;
                ignoreCase = descriptor.caseInsensitive;
            }
        }
    }

    // The child's name as the order sorts it.
    std::string sortName(const OVEntity& child) const {
        return ignoreCase ? lowered(child.displayName()) : child.displayName();
    }

    template <class Row> bool operator()(const Row& a, const Row& b) const {
        for (const auto& [key, ascending] : keys) {
            const int order = key == Key::presence ? a.presence - b.presence
                                                   : compareNames((*names)[a.index], (*names)[b.index]);
            if (order != 0) {
                return ascending ? order < 0 : order > 0;
            }
        }
        return a.index < b.index;
    }
};

bool shownWhenHidingOffline(const OVEntity& child) {
    return child.type() == OVEntity::typeGroup ||
           !OVPresenceData::isOfflineStatus(static_cast<OVPresenceStatus>(child.presenceStatus()));
}

} // namespace

void OVEntity::makeShown() const {
    const ShownOrder order(sortDescriptors_, sortNames_);
    shownPlacesValid_ = false;
    shown_.clear();
    shownKeys_.clear();
    shownKeys_.reserve(entities_.size());
    if (order.byName) {
        sortNames_.resize(entities_.size());
    }
    for (std::size_t i = 0; i < entities_.size(); ++i) {
        const OVEntity& child = *entities_[i];
        if (hideOffline_ && !shownWhenHidingOffline(child)) {
            continue;
        }
        if (order.byName) {
            sortNames_[i] = order.sortName(child);
        }
        shownKeys_.push_back({child.presenceStatus(), i});
    }
    // The children are taken (their counts raised) in the group's order, where they lie in
    // memory in turn, and moved into the sorted order afterwards.
    shown_.reserve(shownKeys_.size());
    for (const ShownKey& key : shownKeys_) {
        shown_.push_back(entities_[key.index]);
    }
    if (order.keys.empty()) {
        return;
    }
    // Children given in their order already (a search answered from the sorted index of
    // names, a narrowed search) are not sorted again.
    if (std::is_sorted(shownKeys_.begin(), shownKeys_.end(), std::cref(order))) {
        return;
    }
    std::vector<std::size_t> taken(entities_.size());
    for (std::size_t row = 0; row < shownKeys_.size(); ++row) {
        taken[shownKeys_[row].index] = row;
    }
    std::stable_sort(shownKeys_.begin(), shownKeys_.end(), std::cref(order));
    std::vector<std::shared_ptr<OVEntity>> sorted(shownKeys_.size());
    for (std::size_t row = 0; row < shownKeys_.size(); ++row) {
        sorted[row] = std::move(shown_[taken[shownKeys_[row].index]]);
    }
    shown_ = std::move(sorted);
}

void OVEntity::joinShown(std::size_t first, const std::vector<OVSortDescriptor>& order,
                         bool hideOffline, std::vector<ShownKey> keys,
                         std::vector<std::string> names,
                         std::vector<std::shared_ptr<OVEntity>> rows,
                         unsigned long long presenceSince) {
    const auto presenceChanged = presenceChangedSince(presenceSince);
    // The rows there before are merged with the new ones only when right for their children.
    if (!presenceChanged || hideOffline != hideOffline_ || !sameOrder(order, sortDescriptors_) ||
        (first > 0 && !shownValid_)) {
        forgetShown();
        return;
    }
    const ShownOrder by(sortDescriptors_, sortNames_);
    if (first == 0) {
        shownKeys_ = std::move(keys);
        shown_ = std::move(rows);
        if (by.byName) {
            sortNames_ = std::move(names);
        }
    } else {
        if (by.byName) {
            sortNames_.resize(first);
            sortNames_.insert(sortNames_.end(), std::make_move_iterator(names.begin()),
                              std::make_move_iterator(names.end()));
        }
        for (ShownKey& key : keys) {
            key.index += first;
        }
        // Equal keys keep the children's order: the new children come after the others.
        std::vector<ShownKey> mergedKeys;
        std::vector<std::shared_ptr<OVEntity>> merged;
        mergedKeys.reserve(shownKeys_.size() + keys.size());
        merged.reserve(mergedKeys.capacity());
        std::size_t old = 0;
        std::size_t joined = 0;
        while (old < shownKeys_.size() || joined < keys.size()) {
            if (joined < keys.size() &&
                (old == shownKeys_.size() || by(keys[joined], shownKeys_[old]))) {
                mergedKeys.push_back(keys[joined]);
                merged.push_back(std::move(rows[joined++]));
            } else {
                mergedKeys.push_back(shownKeys_[old]);
                merged.push_back(std::move(shown_[old++]));
            }
        }
        shownKeys_ = std::move(mergedKeys);
        shown_ = std::move(merged);
    }
    ++shownChanges_;
    shownValid_ = true;
    shownMendable_ = false;
    changed_.clear();
    shownPlacesValid_ = false;
    shownPresence_ = presenceGeneration_;
    // A presence that changed while the list was made ahead: its row is mended at the next
    // look (an entity that is not a child has none).
    for (const OVEntity* entity : *presenceChanged) {
        childChanged(entity);
    }
}

// A changed child's row is found by a binary search for the key it was sorted with (its
// presence as shown, kept by its place, and its name as sorted, kept until its row is mended),
// so a burst of changes costs its changes: a child whose keys did not change, or still fall
// between its neighbours', keeps its row, and only the others' rows are taken out and merged
// back at their places (the rows after the first of them move up or down).
void OVEntity::keepPlacesForMending() const {
    if (!childPlacesValid_) {
        // Open-addressed, at least twice the children in slots: a child listed twice has two.
        std::size_t slots = 16;
        while (slots < entities_.size() * 2) {
            slots *= 2;
        }
        childPlaces_.assign(slots, {nullptr, 0});
        for (std::size_t i = 0; i < entities_.size(); ++i) {
            for (std::size_t k = platform::pointerSlot(entities_[i].get(), slots - 1);;
                 k = (k + 1) & (slots - 1)) {
                if (!childPlaces_[k].first) {
                    childPlaces_[k] = {entities_[i].get(), i};
                    break;
                }
            }
        }
        childPlacesValid_ = true;
    }
    if (!shownPlacesValid_) {
        shownPlaces_.assign(entities_.size(), {});
        for (std::size_t row = 0; row < shownKeys_.size(); ++row) {
            shownPlaces_[shownKeys_[row].index] = {shownKeys_[row].presence,
                                                   static_cast<std::uint32_t>(row)};
        }
        shownPlacesValid_ = true;
    }
}

namespace {

// Whether `name` is `sorted` as a list ordering names with or without case keeps it.
bool sortsAs(std::string_view sorted, std::string_view name, bool ignoreCase) {
    if (!ignoreCase) {
        return sorted == name;
    }
    return sorted.size() == name.size() &&
           std::equal(sorted.begin(), sorted.end(), name.begin(),
                      [](char a, char b) { return a == lowerAscii(b); });
}

} // namespace

void OVEntity::mendShown() const {
    constexpr std::size_t noRow = ~std::size_t{0};
    const ShownOrder order(sortDescriptors_, sortNames_);
    if (order.byName && sortNames_.size() < entities_.size()) {
        sortNames_.resize(entities_.size());
    }
    keepPlacesForMending();
    // The changed children's places (a child listed twice has two), each once.
    std::sort(changed_.begin(), changed_.end());
    changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());
    std::vector<std::size_t> places;
    places.reserve(changed_.size());
    const std::size_t mask = childPlaces_.size() - 1;
    for (const OVEntity* child : changed_) {
        for (std::size_t k = platform::pointerSlot(child, mask); childPlaces_[k].first;
             k = (k + 1) & mask) {
            if (childPlaces_[k].first == child) {
                places.push_back(childPlaces_[k].second);
            }
        }
    }
    // With most children changed, sorting them all again (often in their order already) costs
    // no more than mending: still the changes' cost.
    if (places.size() * 2 > entities_.size()) {
        makeShown();
        return;
    }
    // In the children's order, which is often their shown order already.
    std::sort(places.begin(), places.end());
    // Each shown child's row, found before any row changes: where it was last placed, else
    // by the key it was sorted with, every row's key being still that one.
    std::vector<std::size_t> rows(places.size(), noRow);
    for (std::size_t k = 0; k < places.size(); ++k) {
        const std::size_t i = places[k];
        const ShownPlace place = shownPlaces_[i];
        if (place.presence == kHiddenChild) {
            continue;
        }
        if (place.row < shownKeys_.size() && shownKeys_[place.row].index == i) {
            rows[k] = place.row;
        } else {
            const ShownKey key{place.presence, i};
            rows[k] = static_cast<std::size_t>(
                std::lower_bound(shownKeys_.begin(), shownKeys_.end(), key, std::cref(order)) -
                shownKeys_.begin());
        }
    }
    // A row stays when its child is still shown and its keys did not change or still fall
    // between its neighbours' (the rows stay in order after each such change); the others go,
    // and those still shown come back with their keys, their new names kept until then.
    std::vector<std::size_t> leaving;
    std::vector<ShownKey> back;
    std::vector<std::pair<std::size_t, std::string>> renamed;
    for (std::size_t k = 0; k < places.size(); ++k) {
        const std::size_t i = places[k];
        const OVEntity& child = *entities_[i];
        const bool shown = !hideOffline_ || shownWhenHidingOffline(child);
        const ShownKey key{child.presenceStatus(), i};
        std::string name;
        const bool nameMoved =
            shown && order.byName && !sortsAs(sortNames_[i], child.displayName(), order.ignoreCase);
        if (nameMoved) {
            name = order.sortName(child);
        }
        const std::size_t row = rows[k];
        if (row != noRow && shown) {
            if (!nameMoved && (!order.byPresence || key.presence == shownKeys_[row].presence)) {
                shownKeys_[row].presence = key.presence;
                shownPlaces_[i].presence = key.presence;
                continue;
            }
            if (nameMoved) {
                std::swap(sortNames_[i], name);
            }
            if ((row == 0 || order(shownKeys_[row - 1], key)) &&
                (row + 1 == shownKeys_.size() || order(key, shownKeys_[row + 1]))) {
                shownKeys_[row] = key;
                shownPlaces_[i].presence = key.presence;
                continue;
            }
            if (nameMoved) {
                std::swap(sortNames_[i], name);
            }
        }
        if (row != noRow) {
            leaving.push_back(row);
        }
        shownPlaces_[i].presence = shown ? key.presence : kHiddenChild;
        if (shown) {
            back.push_back(key);
            if (nameMoved) {
                renamed.emplace_back(i, std::move(name));
            }
        }
    }
    if (leaving.empty() && back.empty()) {
        return;
    }
    std::sort(leaving.begin(), leaving.end());
    // The rows before the first that leaves stay; the runs between those that leave close up,
    // the keys each moved as one block, the rows swapped down one by one (a swap of two
    // pointers, where a move would also let go of what it replaces): the rows that leave end
    // up after the kept ones, and go with them.
    std::size_t kept = leaving.empty() ? shown_.size() : leaving.front();
    for (std::size_t k = 0; k < leaving.size(); ++k) {
        const std::size_t from = leaving[k] + 1;
        const std::size_t to = k + 1 < leaving.size() ? leaving[k + 1] : shown_.size();
        if (from < to) {
            const auto begin = static_cast<std::ptrdiff_t>(from);
            const auto end = static_cast<std::ptrdiff_t>(to);
            const auto dest = static_cast<std::ptrdiff_t>(kept);
            std::copy(shownKeys_.begin() + begin, shownKeys_.begin() + end,
                      shownKeys_.begin() + dest);
            for (std::size_t row = from; row < to; ++row, ++kept) {
                shown_[kept].swap(shown_[row]);
            }
        }
    }
    shown_.resize(kept);
    shownKeys_.resize(kept);
    for (auto& [i, name] : renamed) {
        sortNames_[i] = std::move(name);
    }
    if (!std::is_sorted(back.begin(), back.end(), std::cref(order))) {
        std::stable_sort(back.begin(), back.end(), std::cref(order));
    }
    // Each child that comes back goes after the kept rows ordered before it (found by a
    // binary search, so the rows between are moved, not compared); placed from the end, the
    // kept rows after each move up by the children placed before them, swapped with the empty
    // rows above them, which so come down to where the children go.
    std::vector<std::size_t> at(back.size());
    for (std::size_t j = 0; j < back.size(); ++j) {
        at[j] = static_cast<std::size_t>(
            std::upper_bound(shownKeys_.begin(), shownKeys_.end(), back[j], std::cref(order)) -
            shownKeys_.begin());
    }
    shown_.resize(kept + back.size());
    shownKeys_.resize(kept + back.size());
    std::size_t end = kept;
    for (std::size_t j = back.size(); j-- > 0;) {
        const auto pos = static_cast<std::ptrdiff_t>(at[j]);
        const auto stop = static_cast<std::ptrdiff_t>(end);
        const auto shift = static_cast<std::ptrdiff_t>(j + 1);
        for (std::size_t row = end; row-- > at[j];) {
            shown_[row + j + 1].swap(shown_[row]);
        }
        std::copy_backward(shownKeys_.begin() + pos, shownKeys_.begin() + stop,
                           shownKeys_.begin() + stop + shift);
        shown_[at[j] + j] = entities_[back[j].index];
        shownKeys_[at[j] + j] = back[j];
        shownPlaces_[back[j].index].row = static_cast<std::uint32_t>(at[j] + j);
        end = at[j];
    }
}

void OVEntity::presenceChanged() {
    // Logged for the lists that are not the contact's parents (a search's result). As many as
    // there are contacts are kept (at least 8,192): a list that missed more changes than it
    // has rows sorts them again anyway, cheaper than taking in each change.
    const std::size_t kept = std::max<std::size_t>(8192, contactsAlive_);
    if (presenceChanges_.size() >= kept) {
        const auto forgotten =
            presenceChanges_.begin() + static_cast<std::ptrdiff_t>(kept / 2);
        presenceKnownAfter_ = std::prev(forgotten)->generation;
        presenceChanges_.erase(presenceChanges_.begin(), forgotten);
    }
    presenceChanges_.push_back({++presenceGeneration_, this});
    invalidateParents();
    notifyObservers([](OVEntityObserver& o) { o.ovetOnPresencePropertyChanged(); });
}

std::vector<std::shared_ptr<OVEntity>> OVEntity::parentEntities() const {
    std::vector<std::shared_ptr<OVEntity>> parents;
    for (const auto& weak : parents_) {
        if (auto parent = weak.lock()) {
            parents.push_back(std::move(parent));
        }
    }
    return parents;
}

void OVEntity::addEntity(const std::shared_ptr<OVEntity>& child) {
    // The child's few parents say whether it is here already, without a walk over a group
    // of thousands.
    if (!child || std::any_of(child->parents_.begin(), child->parents_.end(),
                              [this](const auto& parent) { return parent.lock().get() == this; })) {
        return;
    }
    entities_.push_back(child);
    child->parents_.push_back(weak_from_this());
    childPlacesValid_ = false;
    forgetShown();
    membershipChanged(*child);
    notifyObservers([](OVEntityObserver& o) { o.ovetOnEntityCollectionChanged(); });
    // The child's parents are one of its properties.
    child->notifyObservers([](OVEntityObserver& o) { o.ovetOnPropertyChanged(); });
}

void OVEntity::removeEntity(const std::shared_ptr<OVEntity>& child) {
    auto it = std::find(entities_.begin(), entities_.end(), child);
    if (it == entities_.end()) {
        return;
    }
    entities_.erase(it);
    childPlacesValid_ = false;
    forgetShown();
    membershipChanged(*child);
    std::erase_if(child->parents_, [this](const std::weak_ptr<OVEntity>& parent) {
        auto locked = parent.lock();
        return !locked || locked.get() == this;
    });
    notifyObservers([](OVEntityObserver& o) { o.ovetOnEntityCollectionChanged(); });
    child->notifyObservers([](OVEntityObserver& o) { o.ovetOnPropertyChanged(); });
}

void OVEntity::removeAllEntities() {
    if (entities_.empty()) {
        return;
    }
    for (const auto& child : entities_) {
        std::erase_if(child->parents_, [this](const std::weak_ptr<OVEntity>& parent) {
            auto locked = parent.lock();
            return !locked || locked.get() == this;
        });
    }
    const auto children = std::move(entities_);
    entities_.clear();
    childPlacesValid_ = false;
    forgetShown();
    ++contentGeneration_;
    for (const auto& child : children) {
        rememberMembership(*child);
    }
    notifyObservers([](OVEntityObserver& o) { o.ovetOnEntityCollectionChanged(); });
    for (const auto& child : children) {
        child->notifyObservers([](OVEntityObserver& o) { o.ovetOnPropertyChanged(); });
    }
}

std::vector<std::shared_ptr<OVEntity>>
OVEntity::addEntities(const std::vector<std::shared_ptr<OVEntity>>& children, bool replace) {
    // The children there before are answered as they are: each still names this entity as a
    // parent, and hears of its leaving, only as the caller lets go of it (a list of thousands is
    // not walked in this pass).
    std::vector<std::shared_ptr<OVEntity>> left;
    if (replace) {
        left = std::exchange(entities_, {});
    }
    const std::size_t before = entities_.size();
    entities_.reserve(before + children.size());
    for (const auto& child : children) {
        if (child && std::none_of(child->parents_.begin(), child->parents_.end(),
                                  [this](const auto& parent) {
                                      return parent.lock().get() == this;
                                  })) {
            entities_.push_back(child);
            child->parents_.push_back(weak_from_this());
        }
    }
    if (left.empty() && entities_.size() == before) {
        return left;
    }
    forgetShown();
    contentChangedEverywhere();
    notifyObservers([](OVEntityObserver& o) { o.ovetOnEntityCollectionChanged(); });
    for (std::size_t i = before; i < entities_.size(); ++i) {
        entities_[i]->notifyObservers([](OVEntityObserver& o) { o.ovetOnPropertyChanged(); });
    }
    return left;
}

std::shared_ptr<OVField> OVEntity::getFieldByName(std::string_view name) const {
    auto it = std::find_if(fields_.begin(), fields_.end(),
                           [&](const auto& field) { return field->name() == name; });
    return it == fields_.end() ? nullptr : *it;
}

void OVEntity::updateField(std::string name, std::string value) {
    const int type = OVField::defaultTypeForName(name);
    updateField(std::move(name), std::move(value), type);
}

void OVEntity::updateField(std::string name, std::string value, int type) {
    auto it = std::find_if(fields_.begin(), fields_.end(),
                           [&](const auto& field) { return field->name() == name; });
    auto field = std::make_shared<OVField>(std::move(name), std::move(value), type);
    field->parent_ = weak_from_this();
    contentChanged();
    const std::string shownName = field->name() == OVField::fieldDisplayName && type_ != typeGroup
                                      ? field->valueStr()
                                      : std::string();
    if (it == fields_.end()) {
        fields_.push_back(std::move(field));
        fieldsChanged();
        notifyObservers([](OVEntityObserver& o) { o.ovetOnFieldCollectionChanged(); });
    } else {
        *it = std::move(field);
        fieldsChanged();
        notifyObservers([](OVEntityObserver& o) { o.ovetOnFieldPropertyChanged(); });
    }
    // The display-name field is the name the contact is listed under; a contact of one
    // source is listed under that source's.
    if (!shownName.empty()) {
        if (displayName_ != shownName) {
            setDisplayName(shownName);
        }
        if (type_ == typePhysicalContact) {
            if (auto parent = parentEntity();
                parent && parent->entitiesAll().size() == 1 && parent->displayName() != shownName) {
                parent->setDisplayName(shownName);
            }
        }
    }
}

void OVEntity::removeField(std::string_view name) {
    const auto removed =
        std::erase_if(fields_, [&](const auto& field) { return field->name() == name; });
    if (removed > 0) {
        fieldsChanged();
        contentChanged();
        notifyObservers([](OVEntityObserver& o) { o.ovetOnFieldCollectionChanged(); });
    }
}

namespace {

std::vector<std::shared_ptr<OVField>>
addressesWhere(const std::vector<std::shared_ptr<OVField>>& fields,
               const std::function<bool(const OVField&)>& wanted) {
    std::vector<std::shared_ptr<OVField>> out;
    for (const auto& field : fields) {
        if (field->isAddress() && !field->valueStr().empty() && wanted(*field)) {
            out.push_back(field);
        }
    }
    return out;
}

} // namespace

std::vector<std::shared_ptr<OVField>> OVEntity::addresses() const {
    return addressesWhere(fields_, [](const OVField&) { return true; });
}

std::vector<std::shared_ptr<OVField>> OVEntity::imAddresses() const {
    return addressesWhere(fields_,
                          [](const OVField& f) { return f.hasType(OVField::fieldTypeIM); });
}

std::vector<std::shared_ptr<OVField>> OVEntity::smsAddresses() const {
    return addressesWhere(fields_,
                          [](const OVField& f) { return f.hasType(OVField::fieldTypeSMS); });
}

std::vector<std::shared_ptr<OVField>> OVEntity::emailAddresses() const {
    return addressesWhere(fields_,
                          [](const OVField& f) { return f.name() == OVField::fieldEmailAddr; });
}

std::shared_ptr<OVField> OVEntity::presenceAddress() const {
    return getPrimary(OVField::fieldPrimaryTypePresence);
}

bool OVEntity::favourite() const {
    return favourite_;
}

void OVEntity::fieldsChanged() {
    const auto field = getFieldByName(OVField::fieldFavourite);
    favourite_ = field && field->valueStr() == OVField::fieldValueTrue;
}

void OVEntity::setFavourite(bool flag) {
    if (flag) {
        updateField(std::string(OVField::fieldFavourite), std::string(OVField::fieldValueTrue),
                    OVField::fieldTypeMetaData);
    } else {
        removeField(OVField::fieldFavourite);
    }
}

bool OVEntity::canBeBlocked() const {
    return type_ != Type::typeGroup && (!callableAddresses().empty() || !imAddresses().empty());
}

std::shared_ptr<OVEntity> OVEntity::parentEntity() const {
    for (const auto& weak : parents_) {
        if (auto parent = weak.lock()) {
            return parent;
        }
    }
    return nullptr;
}

std::string OVEntity::provider() const {
    if (!providerId_.empty()) {
        return providerId_;
    }
    if (std::string own = providerIdOf(*this); !own.empty()) {
        return own;
    }
    const auto manager = manager_.lock();
    return manager ? manager->storedProvider(*this) : std::string();
}

void OVEntity::setProvider(std::string providerId) {
    providerId_ = std::move(providerId);
}

std::optional<std::string> OVEntity::saveCommand() {
    editing_ = false;
    auto manager = manager_.lock();
    if (!manager) {
        return std::nullopt;
    }
    auto error = manager->saveEntity(*this);
    if (error) {
        platform::Logf("Contacts: %@ cannot be saved: %@", displayName_, *error);
    }
    return error;
}

void OVEntity::deleteCommand() {
    auto manager = manager_.lock();
    if (!manager) {
        return;
    }
    // A group goes with its contacts, a contact with its sources, a source alone.
    manager->deleteContacts({shared_from_this()});
}

std::string_view OVEntity::primaryRoleName(OVField::PrimaryType role) {
    switch (role) {
    case OVField::PrimaryType::call:
        return "call";
    case OVField::PrimaryType::sms:
        return "sms";
    case OVField::PrimaryType::presence:
        return "presence";
    case OVField::PrimaryType::avatar:
        return "avatar";
    case OVField::PrimaryType::displayName:
        return "displayName";
    }
    return "";
}

std::shared_ptr<OVField> OVEntity::getPrimary(OVField::PrimaryType role) const {
    if (auto chosen = primary_.find(role); chosen != primary_.end()) {
        if (auto field = getFieldByName(chosen->second)) {
            return field;
        }
    }
    // Without a choice, the first field with a value whose type suits the role.
    auto firstOf = [&](std::initializer_list<std::string_view> names,
                       int type = ~0) -> std::shared_ptr<OVField> {
        for (auto name : names) {
            if (auto field = getFieldByName(name);
                field && !field->valueStr().empty() && field->hasType(type)) {
                return field;
            }
        }
        return nullptr;
    };
    switch (role) {
    case OVField::PrimaryType::call:
        return firstOf({OVField::fieldSoftphone, OVField::fieldWorkNum, OVField::fieldMobileNum,
                        OVField::fieldHomeNum, OVField::fieldOtherAddress},
                       OVField::fieldTypeVoiceVideo);
    case OVField::PrimaryType::sms:
        return firstOf({OVField::fieldMobileNum});
    case OVField::PrimaryType::presence:
        return firstOf({OVField::fieldSoftphone, OVField::fieldJidAddr},
                       OVField::fieldTypePresence);
    case OVField::PrimaryType::avatar:
        return firstOf({OVField::fieldAvatar});
    case OVField::PrimaryType::displayName:
        return firstOf({OVField::fieldDisplayName});
    }
    return nullptr;
}

std::vector<std::shared_ptr<OVField>> OVEntity::callableAddresses() const {
    std::vector<std::shared_ptr<OVField>> callable;
    for (auto name : {OVField::fieldSoftphone, OVField::fieldWorkNum, OVField::fieldMobileNum,
                      OVField::fieldHomeNum, OVField::fieldOtherAddress}) {
        if (auto field = getFieldByName(name); field && !field->valueStr().empty()) {
            callable.push_back(field);
        }
    }
    return callable;
}

std::shared_ptr<OVField> OVEntity::fieldForAddress(std::string_view address) const {
    for (const auto& field : fields_) {
        const std::string& value = field->valueStr();
        if (value.size() == address.size() &&
            std::equal(value.begin(), value.end(), address.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return field;
        }
    }
    return nullptr;
}

void OVEntity::setPrimary(OVField::PrimaryType role, std::string_view fieldName) {
    primary_[role] = std::string(fieldName);
}

void OVEntity::setPrimary(const std::shared_ptr<OVField>& field, OVField::PrimaryType role) {
    if (field) {
        setPrimary(role, field->name());
    }
}

bool OVEntity::sameAddress(std::string_view a, std::string_view b) {
    const auto left = withoutScheme(a);
    return !left.empty() && sameIgnoringCase(left, withoutScheme(b));
}

bool OVEntity::hasAddress(std::string_view address) const {
    return std::any_of(fields_.begin(), fields_.end(),
                       [&](const auto& field) { return sameAddress(field->valueStr(), address); });
}

int OVEntity::presenceStatus() const {
    return static_cast<int>(presence_ ? presence_->status() : OVPresenceStatus::statusNone);
}

OVContactManager::OVContactManager(std::shared_ptr<EngineContext> context)
    : context_(std::move(context)),
      root_(std::make_shared<OVEntity>(0, OVEntity::Type::typeGroup, "")) {}

std::vector<std::shared_ptr<OVEntity>> OVContactManager::allContacts() const {
    refreshAllContacts();
    // Each is a child of a group still: none has left one since the list was made.
    std::vector<std::shared_ptr<OVEntity>> contacts;
    contacts.reserve(allContacts_.size());
    for (OVEntity* contact : allContacts_) {
        contacts.push_back(contact->shared_from_this());
    }
    return contacts;
}

void OVContactManager::refreshAllContacts() const {
    // The list of every contact is made again only after a change of the groups' children
    // (or of any entity's names): a burst of presence changes finds it made.
    if (allContactsGeneration_ != OVEntity::contentGeneration() ||
        allContactsRoot_ != root_.get()) {
        allContacts_.clear();
        std::unordered_set<const OVEntity*> seen;
        for (const auto& group : root_->entitiesAll()) {
            for (const auto& contact : group->entitiesAll()) {
                // A contact with one parent is in one group: only one in more is looked for
                // among those seen.
                if (contact->parents_.size() < 2 || seen.insert(contact.get()).second) {
                    allContacts_.push_back(contact.get());
                }
            }
        }
        allContactsGeneration_ = OVEntity::contentGeneration();
        allContactsRoot_ = root_.get();
    }
}

std::vector<std::shared_ptr<OVEntity>> OVContactManager::favouriteContacts() const {
    refreshAllContacts();
    std::vector<std::shared_ptr<OVEntity>> favourites;
    for (OVEntity* contact : allContacts_) {
        if (contact->favourite_) {
            favourites.push_back(contact->shared_from_this());
        }
    }
    return favourites;
}

namespace {

// The hash of an address's key as sameAddress compares it (without scheme, each byte as
// std::tolower has it); nullopt for an empty key, which is no address.
std::optional<std::uint64_t> addressHash(std::string_view address) {
    const std::string key = addressKey(address);
    if (key.empty()) {
        return std::nullopt;
    }
    return std::hash<std::string_view>{}(key);
}

// The contact's entries: one for each distinct hash of its fields' keys.
void appendAddressEntries(std::vector<OVContactManager::AddressEntry>& entries,
                          const std::shared_ptr<OVEntity>& contact) {
    const std::size_t first = entries.size();
    for (const auto& field : contact->fields()) {
        if (const auto hash = addressHash(field->valueStr());
            hash &&
            std::none_of(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
                         [&](const auto& entry) { return entry.hash == *hash; })) {
            entries.push_back({*hash, contact.get(), contact});
        }
    }
}

bool addressEntryBefore(const OVContactManager::AddressEntry& a,
                        const OVContactManager::AddressEntry& b) {
    return a.hash < b.hash;
}

} // namespace

std::vector<std::shared_ptr<OVEntity>>
OVContactManager::lookup(std::string_view /*lookupText*/, std::string_view address,
                         std::string_view /*display*/) const {
    std::vector<std::shared_ptr<OVEntity>> matches;
    const auto hash = addressHash(address);
    if (!hash) {
        return matches;
    }
    refreshAddressIndex();
    const auto range = std::equal_range(addressIndex_.begin(), addressIndex_.end(),
                                        AddressEntry{*hash, nullptr, {}}, addressEntryBefore);
    for (auto it = range.first; it != range.second; ++it) {
        // Another key of the same hash is told apart here.
        if (auto contact = it->contact.lock(); contact && contact->hasAddress(address)) {
            matches.push_back(std::move(contact));
        }
    }
    if (matches.size() > 1) {
        // In the order of allContacts, as a walk of every contact finds them.
        refreshAllContacts();
        std::vector<std::shared_ptr<OVEntity>> ordered;
        ordered.reserve(matches.size());
        for (OVEntity* contact : allContacts_) {
            if (std::any_of(matches.begin(), matches.end(),
                            [&](const auto& match) { return match.get() == contact; })) {
                ordered.push_back(contact->shared_from_this());
                if (ordered.size() == matches.size()) {
                    break;
                }
            }
        }
        matches = std::move(ordered);
    }
    return matches;
}

void OVContactManager::refreshAddressIndex() const {
    if (addressIndexGeneration_ == OVEntity::contentGeneration() &&
        addressIndexRoot_ == root_.get()) {
        return;
    }
    if (!mendAddressIndex()) {
        addressIndex_.clear();
        const auto contacts = allContacts();
        // Most contacts have an address or two and a few other fields.
        addressIndex_.reserve(contacts.size() * 4);
        for (const auto& contact : contacts) {
            appendAddressEntries(addressIndex_, contact);
        }
        std::sort(addressIndex_.begin(), addressIndex_.end(), addressEntryBefore);
    }
    addressIndexGeneration_ = OVEntity::contentGeneration();
    addressIndexRoot_ = root_.get();
}

bool OVContactManager::addressIndexCurrent() const {
    if (addressIndexRoot_ != root_.get()) {
        return false;
    }
    if (addressIndexGeneration_ != OVEntity::contentGeneration()) {
        if (!mendAddressIndex()) {
            return false;
        }
        addressIndexGeneration_ = OVEntity::contentGeneration();
    }
    return true;
}

bool OVContactManager::mendAddressIndex() const {
    if (addressIndexRoot_ != root_.get()) {
        return false;
    }
    const auto changed = OVEntity::changedSince(addressIndexGeneration_);
    if (!changed) {
        return false;
    }
    // The contacts whose entries may differ: those changed (fields, groups joined or left),
    // and the contacts whose sources (children that are no groups) changed. A contact gone
    // since is gone from the index too.
    const std::size_t most = addressIndex_.size() / 16 + 16;
    std::vector<std::shared_ptr<OVEntity>> contacts;
    std::unordered_set<const OVEntity*> noted;
    bool someGone = false;
    const auto note = [&](std::shared_ptr<OVEntity> entity) {
        if (noted.insert(entity.get()).second) {
            contacts.push_back(std::move(entity));
        }
    };
    for (const auto& weak : *changed) {
        auto entity = weak.lock();
        if (!entity) {
            someGone = true;
            continue;
        }
        if (entity->type() == OVEntity::typeGroup) {
            continue;
        }
        for (auto& parent : entity->parentEntities()) {
            if (parent->type() != OVEntity::typeGroup) {
                note(std::move(parent));
            }
        }
        note(std::move(entity));
        if (contacts.size() > most) {
            return false;
        }
    }
    if (contacts.empty() && !someGone) {
        return true;
    }
    std::erase_if(addressIndex_, [&](const AddressEntry& entry) {
        return noted.count(entry.entity) > 0 || (someGone && entry.contact.expired());
    });
    std::vector<AddressEntry> added;
    for (const auto& contact : contacts) {
        if (isListedContact(*contact)) {
            appendAddressEntries(added, contact);
        }
    }
    std::sort(added.begin(), added.end(), addressEntryBefore);
    const auto middle = static_cast<std::ptrdiff_t>(addressIndex_.size());
    addressIndex_.insert(addressIndex_.end(), std::make_move_iterator(added.begin()),
                         std::make_move_iterator(added.end()));
    std::inplace_merge(addressIndex_.begin(), addressIndex_.begin() + middle, addressIndex_.end(),
                       addressEntryBefore);
    return true;
}

namespace {

// Begins the key of a group the network shares; a name the user gives never begins with it.
constexpr std::string_view kSharedGroupMark = "\x01shared\x01";

} // namespace

std::string OVContactManager::sharedGroupKey(std::string_view name) {
    return std::string(kSharedGroupMark) + std::string(name);
}

std::string OVContactManager::groupKey(const OVEntity& group) {
    return group.isReadOnly() ? sharedGroupKey(group.displayName()) : group.displayName();
}

std::string OVContactManager::ownGroupName(std::string name) {
    name.erase(0, name.find_first_not_of(kSharedGroupMark.front()));
    return name;
}

std::shared_ptr<OVEntity> OVContactManager::groupNamed(const std::string& key) {
    const bool shared = key.starts_with(kSharedGroupMark);
    const std::string name = shared ? key.substr(kSharedGroupMark.size()) : key;
    for (const auto& group : root_->entitiesAll()) {
        if (group->displayName() == name && group->isReadOnly() == shared) {
            return group;
        }
    }
    auto group = std::make_shared<OVEntity>(nextUniqueId_++, OVEntity::Type::typeGroup, name);
    group->manager_ = weak_from_this();
    group->setReadOnly(shared);
    root_->addEntity(group);
    return group;
}

std::vector<std::shared_ptr<OVEntity>>
OVContactManager::addContacts(const std::vector<ContactConfig>& contacts,
                              const std::string& ungroupedGroupName) {
    std::vector<std::shared_ptr<OVEntity>> added;
    for (const auto& config : contacts) {
        auto contact = makeContact(config);
        for (const auto& group : config.groups) {
            groupNamed(group)->addEntity(contact);
        }
        if (config.groups.empty()) {
            groupNamed(ungroupedGroupName)->addEntity(contact);
        }
        added.push_back(std::move(contact));
    }
    return added;
}

std::shared_ptr<OVEntity> OVContactManager::makeContact(const ContactConfig& config) {
    auto contact = std::make_shared<OVEntity>(nextUniqueId_++, OVEntity::Type::typeLogicalContact,
                                              config.displayName);
    contact->manager_ = weak_from_this();
    std::vector<std::pair<std::string, int>> types;
    for (const auto& [name, value] : config.fields) {
        if (name.starts_with(OVField::fieldTypePrefix)) {
            try {
                types.emplace_back(name.substr(OVField::fieldTypePrefix.size()), std::stoi(value));
            } catch (const std::exception&) {
                // A damaged type leaves the field with the default of its name.
            }
        } else if (name.starts_with(OVField::fieldPrimaryPrefix)) {
            for (auto role : {OVField::PrimaryType::call, OVField::PrimaryType::sms,
                              OVField::PrimaryType::presence, OVField::PrimaryType::avatar,
                              OVField::PrimaryType::displayName}) {
                if (name.substr(OVField::fieldPrimaryPrefix.size()) ==
                    OVEntity::primaryRoleName(role)) {
                    contact->setPrimary(role, value);
                }
            }
        } else if (name != OVField::fieldBlockState) {
            contact->updateField(name, value);
        }
    }
    for (const auto& [name, type] : types) {
        if (auto field = contact->getFieldByName(name)) {
            field->type_ = type;
        }
    }
    contact->defaultPresence()->update(config.presenceStatus, config.presenceMessage);
    return contact;
}

void OVContactManager::loadContacts(const std::vector<ContactConfig>& contacts,
                                    const std::string& ungroupedGroupName) {
    const auto added = addContacts(contacts, ungroupedGroupName);
    for (std::size_t i = 0; i < added.size(); ++i) {
        meta_[added[i].get()] = ContactMeta{0, true, contacts[i].groups};
    }
    if (!added.empty()) {
        notifyDelegates([&](OVContactManagerPro& d) { d.ContactsAdded(added); });
    }
}

void OVContactManager::clear() {
    const auto removed = allContacts();
    root_ = std::make_shared<OVEntity>(0, OVEntity::Type::typeGroup, "");
    OVEntity::contentChangedEverywhere();
    meta_.clear();
    blocked_.clear();
    session_.reset();
    store_.reset();
    storeFile_.reset();
    if (!removed.empty()) {
        notifyDelegates([&](OVContactManagerPro& d) { d.ContactsRemoved(removed); });
    }
}

OVContactManager::~OVContactManager() = default;

std::shared_ptr<OVSearchSession> OVContactManager::getContacts() const {
    return createSearch({}, {});
}

std::shared_ptr<OVSearchSession>
OVContactManager::createSearch(std::map<std::string, std::string> criteria,
                               const std::vector<std::string>& /*tags*/) const {
    return std::make_shared<OVSearchSession>(weak_from_this(), std::move(criteria));
}

namespace {

using SearchEntry = OVContactManager::SearchEntry;

// Keys in order; a key's contacts in the order of their ids (then of their places in memory,
// should two share one), so that an index mended holds its entries where a fresh one does.
bool entryBefore(const SearchEntry& a, const SearchEntry& b) {
    if (const int order = a.key.compare(b.key); order != 0) {
        return order < 0;
    }
    if (a.contact->uniqueId() != b.contact->uniqueId()) {
        return a.contact->uniqueId() < b.contact->uniqueId();
    }
    return std::less<const OVEntity*>()(a.contact.get(), b.contact.get());
}

// The contact's entries: its display name and its other name fields with a value.
void appendEntries(std::vector<SearchEntry>& entries, const std::shared_ptr<OVEntity>& contact) {
    const auto add = [&](std::string_view name, std::string_view value) {
        if (!value.empty()) {
            // Written in place: one allocation a key.
            std::string key(name.size() + 1 + value.size(), '\0');
            std::copy(name.begin(), name.end(), key.begin());
            std::transform(value.begin(), value.end(), key.begin() + name.size() + 1, lowerAscii);
            entries.push_back({std::move(key), contact});
        }
    };
    add(OVField::fieldDisplayName, contact->displayName());
    for (const auto& f : contact->fields()) {
        if (f->hasType(OVField::fieldTypeName) && f->name() != OVField::fieldDisplayName) {
            add(f->name(), f->valueStr());
        }
    }
}

} // namespace

namespace {

// The first eight bytes of `text` from `at`, as a number that orders as the bytes do (zeros
// past the end).
std::uint64_t bytesAt(std::string_view text, std::size_t at) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t place = at + i;
        word = (word << 8) |
               (place < text.size() ? static_cast<unsigned char>(text[place]) : 0U);
    }
    return word;
}

// An entry's place in the sort that makes an index: its field's rank among the fields, the
// first 16 bytes of its value, its value's length, its contact's id, and its slot. Sorted in
// these small records, held side by side, the entries are compared in registers: values of 16
// bytes or fewer are whole in the record (a name shared by many contacts is ordered by their
// ids), and only longer ones that share their first 16 bytes are compared whole, by entryBefore.
struct SortRecord {
    std::uint64_t head = 0;
    std::uint64_t next = 0;
    long long id = 0;
    std::uint32_t field = 0;
    std::uint32_t length = 0;
    std::uint32_t slot = 0;
};

} // namespace

OVContactManager::SearchIndex OVContactManager::buildSearchIndex() const {
    SearchIndex index;
    const auto contacts = allContacts();
    // Most contacts have a display name and one or two other names.
    index.entries.reserve(contacts.size() * 3);
    for (const auto& contact : contacts) {
        appendEntries(index.entries, contact);
    }
    // A key is "<field>\0<value>" and no field holds a NUL, so keys order as their fields, then
    // as their values.
    std::vector<std::string_view> fields;
    for (const auto& entry : index.entries) {
        const std::string_view field(entry.key.data(), entry.key.find('\0'));
        if (std::find(fields.begin(), fields.end(), field) == fields.end()) {
            fields.push_back(field);
        }
    }
    std::sort(fields.begin(), fields.end());
    std::vector<SortRecord> records(index.entries.size());
    for (std::uint32_t slot = 0; slot < records.size(); ++slot) {
        const std::string_view key = index.entries[slot].key;
        const std::size_t end = key.find('\0');
        const std::string_view field = key.substr(0, end);
        records[slot] = {
            bytesAt(key, end + 1),
            bytesAt(key, end + 9),
            index.entries[slot].contact->uniqueId(),
            static_cast<std::uint32_t>(std::lower_bound(fields.begin(), fields.end(), field) -
                                       fields.begin()),
            static_cast<std::uint32_t>(std::min<std::size_t>(key.size() - end - 1, 17)),
            slot};
    }
    std::sort(records.begin(), records.end(),
              [&entries = index.entries](const SortRecord& a, const SortRecord& b) {
                  if (a.field != b.field) {
                      return a.field < b.field;
                  }
                  if (a.head != b.head) {
                      return a.head < b.head;
                  }
                  if (a.next != b.next) {
                      return a.next < b.next;
                  }
                  // The same first 16 bytes: values as long, and no longer, are the same.
                  if (a.length <= 16 && a.length == b.length && a.id != b.id) {
                      return a.id < b.id;
                  }
                  return entryBefore(entries[a.slot], entries[b.slot]);
              });
    index.order.resize(records.size());
    for (std::size_t at = 0; at < records.size(); ++at) {
        index.order[at] = records[at].slot;
    }
    return index;
}

bool OVContactManager::isListedContact(const OVEntity& contact) const {
    // allContacts walks the root's children's children.
    for (const auto& weak : contact.parents_) {
        if (const auto parent = weak.lock()) {
            for (const auto& grand : parent->parents_) {
                if (grand.lock() == root_) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool OVContactManager::mendSearchIndex() const {
    if (searchIndexRoot_ != root_.get()) {
        return false;
    }
    const auto changed = OVEntity::changedSince(searchIndexGeneration_);
    if (!changed) {
        return false;
    }
    // The contacts whose entries may differ: those changed, and the contacts whose sources
    // (children that are no groups) changed. One gone is not in the index, which holds every
    // contact it lists.
    auto& index = searchIndex_;
    const std::size_t most = index.order.size() / 8 + 16;
    std::vector<std::shared_ptr<OVEntity>> contacts;
    std::unordered_set<const OVEntity*> noted;
    const auto note = [&](std::shared_ptr<OVEntity> entity) {
        if (noted.insert(entity.get()).second) {
            contacts.push_back(std::move(entity));
        }
    };
    for (const auto& weak : *changed) {
        auto entity = weak.lock();
        if (!entity) {
            continue;
        }
        if (entity->type() != OVEntity::typeGroup) {
            for (auto& parent : entity->parentEntities()) {
                if (parent->type() != OVEntity::typeGroup) {
                    note(std::move(parent));
                }
            }
        }
        note(std::move(entity));
        if (contacts.size() > most) {
            return false;
        }
    }
    std::vector<const OVEntity*> redone;
    std::vector<SearchEntry> added;
    for (const auto& contact : contacts) {
        redone.push_back(contact.get());
        if (isListedContact(*contact)) {
            appendEntries(added, contact);
        }
    }
    std::sort(redone.begin(), redone.end());
    // The redone contacts' old entries go: their slots are emptied, then left out of the order.
    bool emptied = false;
    for (std::uint32_t slot = 0; slot < index.entries.size(); ++slot) {
        auto& entry = index.entries[slot];
        if (entry.contact &&
            std::binary_search(redone.begin(), redone.end(), entry.contact.get())) {
            entry = SearchEntry();
            index.freeSlots.push_back(slot);
            emptied = true;
        }
    }
    if (emptied) {
        std::erase_if(index.order,
                      [&entries = index.entries](std::uint32_t slot) { return !entries[slot].contact; });
    }
    // The new entries in free slots, or new ones.
    std::vector<std::uint32_t> slots;
    for (auto& entry : added) {
        std::uint32_t slot;
        if (!index.freeSlots.empty()) {
            slot = index.freeSlots.back();
            index.freeSlots.pop_back();
            index.entries[slot] = std::move(entry);
        } else {
            slot = static_cast<std::uint32_t>(index.entries.size());
            index.entries.push_back(std::move(entry));
        }
        slots.push_back(slot);
    }
    const auto before = [&entries = index.entries](std::uint32_t a, std::uint32_t b) {
        return entryBefore(entries[a], entries[b]);
    };
    // A few each go to their place; many are merged in one pass.
    if (slots.size() <= 16) {
        for (const std::uint32_t slot : slots) {
            index.order.insert(std::upper_bound(index.order.begin(), index.order.end(), slot, before),
                               slot);
        }
        return true;
    }
    std::sort(slots.begin(), slots.end(), before);
    std::vector<std::uint32_t> merged;
    merged.reserve(index.order.size() + slots.size());
    std::merge(index.order.begin(), index.order.end(), slots.begin(), slots.end(),
               std::back_inserter(merged), before);
    index.order = std::move(merged);
    return true;
}

namespace {

std::vector<std::shared_ptr<OVEntity>>
findWithPrefix(const std::vector<SearchEntry>& entries, const std::vector<std::uint32_t>& order,
               std::string_view field, std::string_view prefix) {
    const std::string key = std::string(field) + '\0' + lowered(prefix);
    std::vector<std::shared_ptr<OVEntity>> found;
    auto it = std::lower_bound(
        order.begin(), order.end(), key,
        [&](std::uint32_t slot, const std::string& k) { return entries[slot].key < k; });
    for (; it != order.end() && entries[*it].key.compare(0, key.size(), key) == 0; ++it) {
        found.push_back(entries[*it].contact);
    }
    return found;
}

} // namespace

std::vector<std::shared_ptr<OVEntity>>
OVContactManager::contactsWithPrefix(std::string_view field, std::string_view prefix) const {
    if (searchIndexGeneration_ != OVEntity::contentGeneration() ||
        searchIndexRoot_ != root_.get()) {
        if (!mendSearchIndex()) {
            searchIndex_ = buildSearchIndex();
            ++searchIndexBuilds_;
        }
        searchIndexGeneration_ = OVEntity::contentGeneration();
        searchIndexRoot_ = root_.get();
    }
    return findWithPrefix(searchIndex_.entries, searchIndex_.order, field, prefix);
}

std::vector<std::shared_ptr<OVEntity>>
OVContactManager::contactsWithPrefixAfresh(std::string_view field, std::string_view prefix) const {
    const auto fresh = buildSearchIndex();
    return findWithPrefix(fresh.entries, fresh.order, field, prefix);
}

std::shared_ptr<OVEntity> OVContactManager::createLogicalEntityWithFields(
    const std::vector<std::pair<std::string, std::string>>& fields) {
    auto contact =
        std::make_shared<OVEntity>(nextUniqueId_++, OVEntity::Type::typeLogicalContact, "");
    // Stored by its own saveCommand, like a blank new contact.
    contact->manager_ = weak_from_this();
    for (const auto& [name, value] : fields) {
        if (name == OVField::fieldDisplayName) {
            contact->setDisplayName(value);
        } else if (name == "groupToAdd") {
            // Not a field: the group the contact joins when it is saved.
            contact->setGroupToAdd(value);
        } else {
            contact->updateField(name, value);
        }
    }
    return contact;
}

OVSearchSession::OVSearchSession(std::weak_ptr<const OVContactManager> manager,
                                 std::map<std::string, std::string> criteria)
    : manager_(std::move(manager)), criteria_(std::move(criteria)) {}

namespace {

// A telephone number as written, without its separators: "+1 (555) 010-0" is "+15550100".
std::string withoutNumberSeparators(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c != ' ' && c != '-' && c != '(' && c != ')' && c != '.' && c != '/') {
            out += c;
        }
    }
    return out;
}

bool startsWithIgnoringCase(std::string_view value, std::string_view start) {
    return value.size() >= start.size() &&
           compareIgnoringCase(value.substr(0, start.size()), start) == 0;
}

bool holdsIgnoringCase(std::string_view value, std::string_view part) {
    return lowered(value).find(lowered(part)) != std::string::npos;
}

// A criterion's pattern taken apart: its text and whether it is found anywhere in the value
// ("%text%"), at its start ("text%", the text ending at the first "%") or as the whole value.
struct Pattern {
    enum class Kind { anywhere, start, whole };
    Kind kind;
    std::string_view text;

    explicit Pattern(std::string_view pattern) {
        if (!pattern.empty() && pattern.front() == '%') {
            kind = Kind::anywhere;
            text = pattern;
            while (!text.empty() && text.front() == '%') {
                text.remove_prefix(1);
            }
            while (!text.empty() && text.back() == '%') {
                text.remove_suffix(1);
            }
            return;
        }
        const auto wildcard = pattern.find('%');
        kind = wildcard == std::string_view::npos ? Kind::whole : Kind::start;
        text = pattern.substr(0, wildcard);
    }

    // Whether every value this pattern matches is matched by `wider` too.
    bool narrows(const Pattern& wider) const {
        switch (wider.kind) {
        case Kind::anywhere: {
            if (kind != Kind::anywhere || !holdsIgnoringCase(text, wider.text)) {
                return false;
            }
            // Numbers are compared without their separators.
            const auto needle = withoutNumberSeparators(wider.text);
            const auto ours = withoutNumberSeparators(text);
            return needle.empty() ? ours.empty() : ours.find(needle) != std::string::npos;
        }
        case Kind::start:
            return kind != Kind::anywhere && startsWithIgnoringCase(text, wider.text);
        case Kind::whole:
            return kind == Kind::whole && compareIgnoringCase(text, wider.text) == 0;
        }
        return false;
    }
};

// Whether a value holds the pattern's text anywhere, without regard to ASCII case; numbers are
// compared without their separators on either side.
bool holdsText(std::string_view value, std::string_view text, bool number) {
    if (number) {
        const auto needle = withoutNumberSeparators(text);
        return !needle.empty() && withoutNumberSeparators(value).find(needle) != std::string::npos;
    }
    return holdsIgnoringCase(value, text);
}

bool isNumberField(const OVField& field) {
    return field.hasType(OVField::fieldTypeVoiceVideo | OVField::fieldTypeSMS);
}

// Whether the contact's field holds the pattern's text anywhere ("%text%").
bool holdsAnywhere(const OVEntity& contact, std::string_view field, std::string_view text) {
    if (field == OVField::fieldDisplayName) {
        return holdsText(contact.displayName(), text, false);
    }
    return std::any_of(contact.fields().begin(), contact.fields().end(), [&](const auto& f) {
        return f->name() == field && holdsText(f->valueStr(), text, isNumberField(*f));
    });
}

// Whether the contact matches the criterion as the index of names finds it: a name field (or
// the display name) that begins with the text; a whole value compared as the first field of
// that name holds it.
bool matches(const OVEntity& contact, std::string_view field, const Pattern& pattern) {
    if (pattern.kind == Pattern::Kind::anywhere) {
        return holdsAnywhere(contact, field, pattern.text);
    }
    bool begins = false;
    if (field == OVField::fieldDisplayName) {
        begins = !contact.displayName().empty() &&
                 startsWithIgnoringCase(contact.displayName(), pattern.text);
    } else {
        begins = std::any_of(contact.fields().begin(), contact.fields().end(), [&](const auto& f) {
            return f->name() == field && f->hasType(OVField::fieldTypeName) &&
                   !f->valueStr().empty() && startsWithIgnoringCase(f->valueStr(), pattern.text);
        });
    }
    if (!begins || pattern.kind == Pattern::Kind::start) {
        return begins;
    }
    const auto* value = field == OVField::fieldDisplayName ? &contact.displayName() : nullptr;
    auto f = value ? nullptr : contact.getFieldByName(field);
    return compareIgnoringCase(value ? *value : (f ? f->valueStr() : ""), pattern.text) == 0;
}

// The contacts whose field holds the pattern's text anywhere, in the order of allContacts.
std::vector<std::shared_ptr<OVEntity>>
contactsContaining(const OVContactManager& manager, std::string_view field, std::string_view text) {
    std::vector<std::shared_ptr<OVEntity>> found;
    for (const auto& contact : manager.allContacts()) {
        if (holdsAnywhere(*contact, field, text)) {
            found.push_back(contact);
        }
    }
    return found;
}

// Appends the found contacts that are not among the rows, each once, in the order found
// (`once`: the rows are empty and the found contacts are each there once already). Found by
// address in one sorted list, not a set of nodes: a search may find every contact.
void appendNew(std::vector<std::shared_ptr<OVEntity>>& rows,
               std::vector<std::shared_ptr<OVEntity>> found, bool once) {
    if (found.empty()) {
        return;
    }
    if (once) {
        rows = std::move(found);
        return;
    }
    // Each contact by its address and its place: the rows' before the found ones'.
    std::vector<std::pair<const OVEntity*, std::size_t>> places;
    places.reserve(rows.size() + found.size());
    for (const auto& row : rows) {
        places.emplace_back(row.get(), places.size());
    }
    for (const auto& contact : found) {
        places.emplace_back(contact.get(), places.size());
    }
    std::sort(places.begin(), places.end());
    std::vector<bool> taken(found.size(), false);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const bool first = i == 0 || places[i - 1].first != places[i].first;
        if (first && places[i].second >= rows.size()) {
            taken[places[i].second - rows.size()] = true;
        }
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (taken[i]) {
            rows.push_back(std::move(found[i]));
        }
    }
}

} // namespace

void OVSearchSession::start() {
    auto result = std::make_shared<OVEntity>(-1, OVEntity::Type::typeGroup, "");
    const auto earlier = std::move(earlier_);
    narrowed_ = false;
    auto manager = manager_.lock();
    if (!manager) {
        result_ = std::move(result);
        return;
    }
    // The same search again with nothing changed since (a rebuild for presence changes) keeps
    // the earlier result: its shown order is mended for the presence changes, not made again.
    if (earlier && earlier->result_ && earlier->manager_.lock() == manager &&
        earlier->generation_ == OVEntity::contentGeneration() &&
        entityType_ != OVEntity::Type::typeGroup && earlier->entityType_ == entityType_ &&
        earlier->resolveMulticontacts_ == resolveMulticontacts_ &&
        earlier->isFavourite_ == isFavourite_ && earlier->criteria_ == criteria_) {
        result_ = earlier->result_;
        generation_ = earlier->generation_;
        narrowed_ = true;
        return;
    }
    result->followsPresence_ = true;
    std::vector<std::shared_ptr<OVEntity>> rows;
    if (earlier && canNarrow(*earlier, *manager)) {
        rows = narrow(*earlier, *result);
        narrowed_ = true;
    } else if (entityType_ == OVEntity::Type::typeGroup) {
        rows = manager->getVeyraRoot()->entitiesAll();
    } else if (isFavourite_ && criteria_.empty()) {
        rows = manager->favouriteContacts();
    } else {
        rows = searchAfresh(*manager);
    }
    // The rows narrowed are favourites already.
    if (isFavourite_ && !narrowed_) {
        std::erase_if(rows, [](const auto& contact) { return !contact->favourite(); });
    }
    generation_ = OVEntity::contentGeneration();
    // The rows are the result's children, but the result is none of their parents.
    result->entities_ = std::move(rows);
    result_ = std::move(result);
}

std::vector<std::shared_ptr<OVEntity>>
OVSearchSession::searchAfresh(const OVContactManager& manager) const {
    if (criteria_.empty()) {
        return manager.allContacts();
    }
    std::vector<std::shared_ptr<OVEntity>> rows;
    for (const auto& [field, text] : criteria_) {
        const Pattern pattern(text);
        if (pattern.kind == Pattern::Kind::anywhere) {
            // Each contact once, from the list of all.
            appendNew(rows, contactsContaining(manager, field, pattern.text), rows.empty());
            continue;
        }
        auto found = manager.contactsWithPrefix(field, pattern.text);
        if (pattern.kind == Pattern::Kind::whole) {
            std::erase_if(found, [&, &field = field](const auto& contact) {
                return !matches(*contact, field, pattern);
            });
        }
        // The index holds one display name a contact, but maybe two values of another field.
        appendNew(rows, std::move(found), rows.empty() && field == OVField::fieldDisplayName);
    }
    return rows;
}

bool OVSearchSession::canNarrow(const OVSearchSession& earlier,
                                const OVContactManager& manager) const {
    if (!earlier.result_ || earlier.manager_.lock().get() != &manager ||
        earlier.generation_ != OVEntity::contentGeneration() ||
        entityType_ == OVEntity::Type::typeGroup || earlier.entityType_ != entityType_ ||
        earlier.resolveMulticontacts_ != resolveMulticontacts_ ||
        earlier.isFavourite_ != isFavourite_ || criteria_.empty() || earlier.criteria_.empty()) {
        return false;
    }
    // Criteria are alternatives: each of ours must narrow the earlier one of its field.
    return std::all_of(criteria_.begin(), criteria_.end(), [&](const auto& criterion) {
        const auto wider = earlier.criteria_.find(criterion.first);
        return wider != earlier.criteria_.end() &&
               Pattern(criterion.second).narrows(Pattern(wider->second));
    });
}

std::vector<std::shared_ptr<OVEntity>> OVSearchSession::narrow(const OVSearchSession& earlier,
                                                               OVEntity& result) const {
    std::vector<std::pair<std::string_view, Pattern>> patterns;
    for (const auto& [field, text] : criteria_) {
        patterns.emplace_back(field, Pattern(text));
    }
    const OVEntity& before = *earlier.result_;
    constexpr std::size_t gone = ~std::size_t{0};
    // Each earlier row's place among ours, or `gone`.
    std::vector<std::size_t> placeOf(before.entities_.size(), gone);
    std::vector<std::shared_ptr<OVEntity>> rows;
    for (std::size_t i = 0; i < before.entities_.size(); ++i) {
        const auto& contact = before.entities_[i];
        if (std::any_of(patterns.begin(), patterns.end(), [&](const auto& criterion) {
                return matches(*contact, criterion.first, criterion.second);
            })) {
            placeOf[i] = rows.size();
            rows.push_back(contact);
        }
    }
    // The earlier shown order, without the rows that went, is ours as long as no shown row's
    // presence moved since (names do not move without a change of the contacts). Hidden
    // offline contacts may have come online, so a list that hides them is made again.
    result.sortDescriptors_ = before.sortDescriptors_;
    result.hideOffline_ = before.hideOffline_;
    if (!before.shownValid_ || before.hideOffline_ || before.sortDescriptors_.empty()) {
        return rows;
    }
    result.shown_.reserve(rows.size());
    result.shownKeys_.reserve(rows.size());
    for (std::size_t row = 0; row < before.shownKeys_.size(); ++row) {
        const auto& key = before.shownKeys_[row];
        const std::size_t place = placeOf[key.index];
        if (place == gone) {
            continue;
        }
        if (key.presence != rows[place]->presenceStatus()) {
            result.forgetShown();
            result.shown_.clear();
            result.shownKeys_.clear();
            return rows;
        }
        result.shown_.push_back(before.shown_[row]);
        result.shownKeys_.push_back({key.presence, place});
        if (key.index < before.sortNames_.size()) {
            result.sortNames_.resize(rows.size());
            result.sortNames_[place] = before.sortNames_[key.index];
        }
    }
    result.shownValid_ = true;
    result.shownPresence_ = OVEntity::presenceGeneration_;
    return rows;
}

ContactConfig OVContactManager::configFor(const ContactRecord& record,
                                          bool presenceSubscription) const {
    ContactConfig config;
    config.displayName = record.displayName;
    config.groups = record.groups;
    for (const auto& [name, value] : record.fields) {
        config.fields.emplace(name, value);
    }
    // A provisioned contact with one of the addresses brings the network's presence.
    config.presenceStatus =
        presenceSubscription ? OVPresenceStatus::statusOffline : OVPresenceStatus::statusNone;
    if (presenceSubscription && session_) {
        // The first provisioned value (in the map's order) that is one of the addresses.
        const auto& byAddress = session_->presenceByAddress;
        const std::pair<std::string, std::pair<OVPresenceStatus, std::string>>* first = nullptr;
        for (const auto& [name, value] : record.fields) {
            if (contact_files::roleOfField(name) != std::string_view("address"))
                continue;
            const auto found = byAddress.find(addressKey(value));
            if (found != byAddress.end() && (!first || found->second.first < first->first))
                first = &found->second;
        }
        if (first) {
            config.presenceStatus = first->second.first;
            config.presenceMessage = first->second.second;
            config.presenceKnown = true;
        }
    }
    return config;
}

void OVContactManager::loadSession(const std::string& owner,
                                   const std::vector<ContactConfig>& provisioned,
                                   const std::string& ungroupedGroupName,
                                   const std::optional<std::filesystem::path>& storeFile) {
    clear();
    Session session{owner, ungroupedGroupName, {}, provisioned, {}};
    // The network's shared groups are told from the user's own by their key.
    for (auto& config : session.provisioned) {
        for (auto& group : config.groups) {
            if (std::find(sharedGroups_.begin(), sharedGroups_.end(), group) !=
                sharedGroups_.end()) {
                group = sharedGroupKey(group);
            }
        }
    }
    for (const auto& config : provisioned) {
        for (const auto& [name, value] : config.fields) {
            session.provisionedPresence.emplace(
                value, std::make_pair(config.presenceStatus, config.presenceMessage));
        }
    }
    for (const auto& [value, presence] : session.provisionedPresence) {
        if (auto key = addressKey(value); !key.empty())
            session.presenceByAddress.emplace(std::move(key), std::make_pair(value, presence));
    }
    session_ = std::move(session);

    storeFile_ = storeFile;
    storeProblem_.reset();
    if (storeFile_) {
        if (auto error = openStore()) {
            storeProblem_ = error;
            platform::Logf("Contacts: the store cannot be used, the list stays as provisioned "
                           "until it can: %@",
                           *error);
        }
    }
    if (!store_) {
        loadContacts(session_->provisioned, ungroupedGroupName);
        return;
    }
    showStoredList();
}

void OVContactManager::showStoredList() {
    const auto removed = allContacts();
    // What the network last said of the contacts shown stays theirs.
    std::map<std::string, std::pair<OVPresenceStatus, std::string>> presence;
    for (const auto& contact : removed) {
        if (const auto address = contact->presenceAddress()) {
            const auto record = contact->defaultPresence();
            presence[lowered(withoutScheme(address->valueStr()))] = {record->status(),
                                                                     record->message()};
        }
    }
    if (!removed.empty()) {
        for (const auto& group : root_->entitiesAll()) {
            group->removeAllEntities();
        }
        meta_.clear();
        notifyDelegates([&](OVContactManagerPro& d) { d.ContactsRemoved(removed); });
    }
    // Groups without contacts are kept too.
    for (const auto& name : store_->groups(session_->owner)) {
        groupNamed(name);
    }
    const auto stored = store_->contacts(session_->owner);
    std::vector<ContactConfig> configs;
    configs.reserve(stored.size());
    for (const auto& contact : stored) {
        configs.push_back(configFor(contact.record, contact.presenceSubscription));
    }
    auto added = addContacts(configs, session_->ungroupedGroupName);
    std::map<long long, std::shared_ptr<OVEntity>> byId;
    for (std::size_t i = 0; i < added.size(); ++i) {
        meta_[added[i].get()] =
            ContactMeta{stored[i].id, stored[i].presenceSubscription, stored[i].record.groups};
        byId[stored[i].id] = added[i];
        if (const auto address = added[i]->presenceAddress()) {
            auto known = presence.find(lowered(withoutScheme(address->valueStr())));
            if (known != presence.end() && stored[i].presenceSubscription) {
                added[i]->defaultPresence()->update(known->second.first, known->second.second);
            }
        }
    }
    // Merged contacts: each head with its members, in the order of the list.
    std::map<long long, std::vector<std::shared_ptr<OVEntity>>> members;
    for (const auto& [member, head] : store_->merges(session_->owner)) {
        if (byId.count(member) && byId.count(head)) {
            members[head].push_back(byId[member]);
        }
    }
    for (const auto& [head, list] : members) {
        applyMerge(byId[head], list);
        for (const auto& member : list) {
            std::erase(added, member);
        }
    }
    blocked_.clear();
    for (const auto& [protocol, address] : store_->blocked(session_->owner)) {
        blocked_.emplace(protocol, address);
    }
    ++blockedChanges_;
    updateBlockStates();
    if (!added.empty()) {
        notifyDelegates([&](OVContactManagerPro& d) { d.ContactsAdded(added); });
    }
}

bool OVContactManager::storeUntidy() const {
    return store_ && store_->untidy();
}

long long OVContactManager::stagedStoreRows() const {
    return store_ ? store_->stagedRows() : 0;
}

namespace {

WorkPace& tidyPace() {
    static WorkPace pace;
    return pace;
}

} // namespace

void OVContactManager::setTidyPace(WorkPace pace) {
    tidyPace() = pace;
}

void OVContactManager::tidyStore() {
    if (tidyPosted_ || !store_ || !store_->untidy()) {
        return;
    }
    tidyPosted_ = true;
    std::weak_ptr<OVContactManager> weak = weak_from_this();
    platform::RunLoop::main().performInModes(
        [weak] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            self->tidyPosted_ = false;
            if (self->store_) {
                WorkSlice slice(tidyPace());
                self->store_->tidy(slice);
                self->tidyStore();
            }
        },
        platform::commonModes());
}

std::optional<std::string> OVContactManager::openStore() {
    store_ = std::make_unique<ContactStore>();
    tidyPosted_ = false;
    std::optional<std::string> error = store_->open(*storeFile_);
    if (!error) {
        tidyStore();
    }
    if (!error && !store_->hasList(session_->owner)) {
        std::vector<ContactStore::NewContact> seed;
        for (const auto& config : session_->provisioned) {
            ContactRecord record;
            record.displayName = config.displayName;
            record.groups = config.groups;
            for (const auto& [name, value] : config.fields) {
                record.fields.emplace_back(name, value);
            }
            seed.push_back({std::move(record), true});
        }
        error = store_->write(session_->owner, seed, false);
    }
    if (!error) {
        // A list kept before shared groups had keys names them as the user's groups are
        // named: the shared groups the provisioning fills take their keys, once. A group of
        // the user's that only carries a shared group's name stays the user's.
        std::vector<std::pair<std::string, std::string>> keyed;
        for (const auto& name : sharedGroups_) {
            const auto key = sharedGroupKey(name);
            if (std::any_of(session_->provisioned.begin(), session_->provisioned.end(),
                            [&](const ContactConfig& config) {
                                return std::find(config.groups.begin(), config.groups.end(),
                                                 key) != config.groups.end();
                            })) {
                keyed.emplace_back(name, key);
            }
        }
        error = store_->renameGroupsOnce(session_->owner, keyed);
    }
    if (error) {
        store_.reset();
    }
    return error;
}

namespace {

// What makes two records the same contact: the name and the fields in whatever order. Equal
// keys mean equal contacts, so that duplicates are found by hashing instead of comparing every
// record with every other.
std::string contactKey(const ContactRecord& record) {
    auto fields = record.fields;
    std::sort(fields.begin(), fields.end());
    std::string key = record.displayName;
    for (const auto& [name, value] : fields) {
        // Lengths first, so that no value can pass for a field boundary.
        key += '\0' + std::to_string(name.size()) + ':' + name + std::to_string(value.size()) +
               ':' + value;
    }
    return key;
}

} // namespace

std::variant<int, std::string>
OVContactManager::importRecords(const std::vector<ContactRecord>& records, bool eraseExisting,
                                std::optional<bool> presenceSubscription) {
    auto begun = beginImport(records, eraseExisting, presenceSubscription);
    if (auto* error = std::get_if<std::string>(&begun)) {
        return *error;
    }
    auto& batch = *std::get<std::shared_ptr<ImportBatch>>(begun);
    WorkSlice whole(WorkPace::unbounded());
    while (!importStep(batch, whole)) {
    }
    auto imported = finishImport(batch);
    // In one call, the store's rows too.
    if (store_) {
        store_->tidy(whole);
    }
    return imported;
}

namespace {

// The records an import step takes at a time: staged in one transaction, the clock looked at
// between them.
constexpr std::size_t kImportChunk = 128;

// Lets go of the items a few thousand a pass of the main loop, so that no pass frees a large
// import's contacts and records at once; `last` sees each item of a vector as it goes.
struct NothingToDo {
    template <class Item> void operator()(Item&) const {}
};
template <class Items, class Last = NothingToDo>
void releaseInSlices(Items items, Last last = NothingToDo()) {
    if (items.empty()) {
        return;
    }
    auto held = std::make_shared<Items>(std::move(items));
    constexpr std::size_t kItemsAPass = 2000;
    auto step = std::make_shared<std::function<void()>>();
    *step = [held, last, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        for (std::size_t i = 0; i < kItemsAPass && !held->empty(); ++i) {
            if constexpr (requires { held->pop_back(); }) {
                last(held->back());
                held->pop_back();
            } else {
                static_cast<void>(last);
                held->erase(held->begin());
            }
        }
        if (auto next = weakStep.lock(); next && !held->empty()) {
            platform::RunLoop::main().performInModes([next] { (*next)(); },
                                                     platform::commonModes());
        }
    };
    platform::RunLoop::main().performInModes([step] { (*step)(); }, platform::commonModes());
}

// Whether the group is the one the key names (a shared group's key is marked), as groupNamed
// finds it.
bool namesGroup(const OVEntity& group, const std::string& key) {
    const bool shared = key.starts_with(kSharedGroupMark);
    return group.type() == OVEntity::typeGroup && group.isReadOnly() == shared &&
           std::string_view(group.displayName()) ==
               std::string_view(key).substr(shared ? kSharedGroupMark.size() : 0);
}

// The root's group the key names, or nullptr.
std::shared_ptr<OVEntity> listedGroup(const OVEntity& root, const std::string& key) {
    for (const auto& group : root.entitiesAll()) {
        if (namesGroup(*group, key)) {
            return group;
        }
    }
    return nullptr;
}


} // namespace

OVContactManager::ImportBatch::~ImportBatch() { release(); }

void OVContactManager::ImportBatch::release() {
    // Only references: the contacts themselves go with made_.
    joining_ = {};
    joiningAt_ = {};
    releaseInSlices(std::exchange(meta_, {}));
    releaseInSlices(std::exchange(made_, {}));
    releaseInSlices(std::exchange(existing_, {}));
    releaseInSlices(std::exchange(records_, {}));
    releaseInSlices(std::exchange(known_, {}));
    releaseInSlices(std::exchange(addressEntries_, {}));
    for (auto& ahead : std::exchange(shownAhead_, {})) {
        releaseInSlices(std::move(ahead.names));
        releaseInSlices(std::move(ahead.rows));
    }
}

double OVContactManager::ImportBatch::fraction() const {
    const std::size_t total = existing_.size() + records_.size();
    return total == 0
               ? 1.0
               : static_cast<double>(nextExisting_ + nextRecord_) / static_cast<double>(total);
}

std::variant<std::shared_ptr<OVContactManager::ImportBatch>, std::string>
OVContactManager::beginImport(std::vector<ContactRecord> records, bool eraseExisting,
                              std::optional<bool> presenceSubscription) {
    if (!session_) {
        return std::string("no user is signed in");
    }
    // A store that could not be opened at sign-in is tried again; without it imported
    // contacts would be lost at the next restart.
    if (storeFile_ && !store_) {
        if (auto error = openStore()) {
            return "the contacts cannot be kept: " + *error;
        }
        showStoredList();
    }
    // A file's groups are the user's own, whatever their names.
    for (auto& record : records) {
        for (auto& group : record.groups) {
            group = ownGroupName(std::move(group));
        }
        std::erase(record.groups, std::string());
    }
    auto batch = std::make_shared<ImportBatch>();
    batch->manager_ = this;
    batch->store_ = store_.get();
    batch->owner_ = session_->owner;
    batch->records_ = std::move(records);
    batch->erase_ = eraseExisting;
    batch->subscription_ = presenceSubscription;
    if (!eraseExisting) {
        batch->existing_ = allContacts();
    }
    // Room for every key at once: growing would hash each key again in one pass.
    batch->known_.reserve(batch->existing_.size() + batch->records_.size());
    return batch;
}

bool OVContactManager::importStep(ImportBatch& batch, WorkSlice& slice) {
    if (batch.ended_ || batch.error_) {
        return true;
    }
    if (batch.manager_ != this || !session_ || session_->owner != batch.owner_ ||
        store_.get() != batch.store_) {
        batch.error_ = "the user signed out during the import";
        return true;
    }
    const std::size_t doneBefore = slice.done();
    do {
        // The records of the contacts there first, then the new ones a chunk at a time.
        if (batch.nextExisting_ < batch.existing_.size()) {
            const std::size_t end =
                slice.takeRun(batch.nextExisting_, batch.existing_.size(), kImportChunk * 4);
            for (; batch.nextExisting_ < end; ++batch.nextExisting_) {
                batch.known_.insert(
                    contactKey(recordOfListed(*batch.existing_[batch.nextExisting_])));
            }
            continue;
        }
        if (batch.nextRecord_ >= batch.records_.size()) {
            batch.existing_.clear();
            batch.existing_.shrink_to_fit();
            if (!batch.addressEntriesSorted_) {
                // In a step of its own: sorting them costs about as much as a slice.
                if (slice.done() > doneBefore) {
                    return false;
                }
                std::sort(batch.addressEntries_.begin(), batch.addressEntries_.end(),
                          addressEntryBefore);
                batch.addressEntriesSorted_ = true;
                return false;
            }
            return makeShownAhead(batch, slice, doneBefore);
        }
        const std::size_t end =
            slice.takeRun(batch.nextRecord_, batch.records_.size(), kImportChunk);
        std::vector<ContactStore::NewContact> add;
        std::vector<std::size_t> from;
        for (; batch.nextRecord_ < end; ++batch.nextRecord_) {
            const auto& record = batch.records_[batch.nextRecord_];
            if (!batch.known_.insert(contactKey(record)).second) {
                continue;
            }
            const bool hasAddress =
                std::any_of(record.fields.begin(), record.fields.end(), [](const auto& field) {
                    return contact_files::roleOfField(field.first) == std::string_view("address");
                });
            add.push_back({record, batch.subscription_.value_or(hasAddress)});
            from.push_back(batch.nextRecord_);
        }
        std::vector<long long> ids;
        if (store_ && !add.empty()) {
            if (batch.staging_.empty()) {
                if (auto error = store_->beginImport(batch.owner_, batch.staging_)) {
                    batch.error_ = "the contact store cannot be written: " + *error;
                    return true;
                }
            }
            if (auto error = store_->stageImport(batch.staging_, add, &ids)) {
                batch.error_ = "the contact store cannot be written: " + *error;
                return true;
            }
        }
        if (!batch.blockFacts_) {
            batch.blockFacts_ = blockFacts();
            batch.blockedChanges_ = blockedChanges_;
            // Room for the new contacts now, so that the pass that publishes them grows nothing.
            batch.meta_.reserve(batch.records_.size());
            if (!batch.erase_) {
                meta_.reserve(meta_.size() + batch.records_.size());
            }
        }
        // Each contact is made ready to be shown here, so that the pass that publishes them
        // only puts them in place.
        for (std::size_t i = 0; i < add.size(); ++i) {
            auto config = configFor(add[i].record, add[i].presenceSubscription);
            auto contact = makeContact(config);
            updateBlockState(*contact, *batch.blockFacts_);
            if (config.groups.empty()) {
                config.groups.push_back(session_->ungroupedGroupName);
            }
            for (auto& group : config.groups) {
                auto [at, isNew] = batch.joiningAt_.try_emplace(group, batch.joining_.size());
                if (isNew) {
                    // A key's list begins with its group: the one listed now, else a new one,
                    // listed as they are published.
                    auto joined = listedGroup(*root_, group);
                    if (!joined) {
                        const bool shared = group.starts_with(kSharedGroupMark);
                        joined = std::make_shared<OVEntity>(
                            nextUniqueId_++, OVEntity::Type::typeGroup,
                            shared ? group.substr(kSharedGroupMark.size()) : group);
                        joined->manager_ = weak_from_this();
                        // Ordered and filtered as the list orders the groups and filters
                        // their children, so that its shown list can be made ahead.
                        joined->sortDescriptors_ = root_->sortDescriptors_;
                        if (const auto& groups = root_->entitiesAll(); !groups.empty()) {
                            joined->hideOffline_ = groups.front()->hideOffline_;
                        }
                        joined->setReadOnly(shared);
                    }
                    batch.joining_.emplace_back(std::move(group),
                                                std::vector<std::shared_ptr<OVEntity>>{joined});
                }
                auto& joining = batch.joining_[at->second].second;
                if (joining.back() == contact) {
                    continue; // named twice
                }
                // Named its group's child already, so that publishing them only puts them in
                // place.
                contact->parents_.push_back(joining.front());
                joining.push_back(contact);
            }
            batch.meta_[contact.get()] =
                ContactMeta{i < ids.size() ? ids[i] : 0, add[i].presenceSubscription,
                            batch.records_[from[i]].groups};
            appendAddressEntries(batch.addressEntries_, contact);
            batch.made_.push_back(std::move(contact));
        }
    } while (!slice.spent());
    return false;
}

bool OVContactManager::makeShownAhead(ImportBatch& batch, WorkSlice& slice,
                                      std::size_t sliceBegun) const {
    if (!batch.shownAheadBegun_) {
        batch.shownAheadBegun_ = true;
        for (std::size_t j = 0; j < batch.joining_.size(); ++j) {
            const OVEntity& group = *batch.joining_[j].second.front();
            if (group.sortDescriptors_.empty() && !group.hideOffline_) {
                continue; // its list is its children
            }
            ImportBatch::ShownAhead ahead;
            ahead.joining = j;
            ahead.order = group.sortDescriptors_;
            ahead.hideOffline = group.hideOffline_;
            ahead.presenceSince = OVEntity::presenceGeneration();
            batch.shownAhead_.push_back(std::move(ahead));
        }
    }
    while (batch.nextShownAhead_ < batch.shownAhead_.size()) {
        auto& ahead = batch.shownAhead_[batch.nextShownAhead_];
        // The group first, then its new children.
        const auto& joining = batch.joining_[ahead.joining].second;
        const std::size_t count = joining.size() - 1;
        const ShownOrder order(ahead.order, ahead.names);
        if (!ahead.sorted) {
            if (ahead.next == 0 && order.byName) {
                ahead.names.resize(count);
            }
            const std::size_t end = slice.takeRun(ahead.next, count, kImportChunk * 4);
            for (; ahead.next < end; ++ahead.next) {
                const OVEntity& child = *joining[ahead.next + 1];
                if (ahead.hideOffline && !shownWhenHidingOffline(child)) {
                    continue;
                }
                if (order.byName) {
                    ahead.names[ahead.next] = order.sortName(child);
                }
                ahead.keys.push_back({child.presenceStatus(), ahead.next});
            }
            if (ahead.next < count) {
                if (slice.spent()) {
                    return false;
                }
                continue;
            }
            // In a step of its own: sorting them costs about as much as a slice.
            if (slice.done() > sliceBegun) {
                return false;
            }
            if (!order.keys.empty() &&
                !std::is_sorted(ahead.keys.begin(), ahead.keys.end(), std::cref(order))) {
                std::stable_sort(ahead.keys.begin(), ahead.keys.end(), std::cref(order));
            }

            ahead.sorted = true;
            ahead.next = 0;
            ahead.rows.reserve(ahead.keys.size());
            return false;
        }
        const std::size_t end = slice.takeRun(ahead.next, ahead.keys.size(), kImportChunk * 4);
        for (; ahead.next < end; ++ahead.next) {
            ahead.rows.push_back(joining[ahead.keys[ahead.next].index + 1]);
        }
        if (ahead.next < ahead.keys.size()) {
            if (slice.spent()) {
                return false;
            }
            continue;
        }
        ++batch.nextShownAhead_;
        if (slice.spent()) {
            return false;
        }
    }
    return true;
}

std::variant<int, std::string> OVContactManager::finishImport(ImportBatch& batch) {
    if (batch.ended_) {
        return std::string("the import has ended");
    }
    if (!batch.error_ && (batch.nextRecord_ < batch.records_.size() ||
                          batch.nextExisting_ < batch.existing_.size())) {
        batch.error_ = "the import has not been written whole";
    }
    if (!batch.error_ && (batch.manager_ != this || !session_ || session_->owner != batch.owner_ ||
                          store_.get() != batch.store_)) {
        batch.error_ = "the user signed out during the import";
    }
    if (!batch.error_ && store_ && batch.staging_.empty()) {
        if (auto error = store_->beginImport(batch.owner_, batch.staging_)) {
            batch.error_ = "the contact store cannot be written: " + *error;
        }
    }
    if (!batch.error_ && store_) {
        if (auto error = store_->publishImport(batch.owner_, batch.staging_, batch.erase_)) {
            batch.error_ = "the contact store cannot be written: " + *error;
        }
        tidyStore();
    }
    if (batch.error_) {
        abandonImport(batch);
        return *batch.error_;
    }
    batch.ended_ = true;
    // The address index takes the new contacts' entries as they were made, while the
    // contacts' fields are still as made (a number blocked meanwhile changes their block
    // states below): they are the whole index when they replace every contact, else they
    // join it when it is right for the contacts before them.
    const bool mergeAddresses = batch.addressEntriesSorted_ &&
                                batch.blockedChanges_ == blockedChanges_ &&
                                (batch.erase_ || addressIndexCurrent());
    // The contacts were made ready while written: here they are only put in place, every
    // group's children at once, so that the list goes from the old contacts to the new ones in
    // this pass and never shows half of them; the listeners hear it in one notification each.
    struct Filling {
        std::shared_ptr<OVEntity> group;
        // The group they name first, then the contacts (none for a group only emptied).
        std::vector<std::shared_ptr<OVEntity>> contacts;
        // The group the contacts name as their parent.
        std::shared_ptr<OVEntity> named;
        // Their shown list made ahead, if any.
        ImportBatch::ShownAhead* ahead = nullptr;
    };
    std::vector<Filling> filling;
    const bool shownAheadMade =
        batch.shownAheadBegun_ && batch.nextShownAhead_ >= batch.shownAhead_.size();
    for (std::size_t j = 0; j < batch.joining_.size(); ++j) {
        auto& [key, joining] = batch.joining_[j];
        const auto named = joining.front();
        auto group = listedGroup(*root_, key);
        if (!group && named->parentEntities().empty() && named->entitiesAll().empty()) {
            // The group made with them is listed now.
            root_->addEntity(named);
            group = named;
        }
        if (!group) {
            group = groupNamed(key);
        }
        const auto ahead =
            std::find_if(batch.shownAhead_.begin(), batch.shownAhead_.end(),
                         [&](const ImportBatch::ShownAhead& made) { return made.joining == j; });
        filling.push_back({std::move(group), std::move(joining), named,
                           shownAheadMade && ahead != batch.shownAhead_.end() ? &*ahead : nullptr});
        joining = {};
    }
    if (batch.erase_) {
        for (const auto& group : root_->entitiesAll()) {
            if (std::none_of(filling.begin(), filling.end(),
                             [&](const auto& fill) { return fill.group == group; })) {
                filling.push_back({group, {}, nullptr});
            }
        }
        meta_.swap(batch.meta_);
    } else {
        meta_.merge(batch.meta_);
    }
    // The contacts replaced: each group's children there before, once each.
    std::vector<std::shared_ptr<OVEntity>> removed;
    std::vector<std::shared_ptr<OVEntity>> emptied;
    for (auto& fill : filling) {
        const auto& group = fill.group;
        auto& contacts = fill.contacts;
        std::vector<std::shared_ptr<OVEntity>> left;
        if (!contacts.empty() && fill.named == group) {
            // They name the group already: only put in place (in the list they came in when
            // the group has no other children, rather than copied to a new one).
            if (batch.erase_) {
                left = std::exchange(group->entities_, {});
            }
            const std::size_t first = group->entities_.size();
            if (first == 0) {
                group->entities_ = std::move(contacts);
                group->entities_.erase(group->entities_.begin());
            } else {
                group->entities_.insert(group->entities_.end(),
                                        std::make_move_iterator(contacts.begin() + 1),
                                        std::make_move_iterator(contacts.end()));
            }
            group->childPlacesValid_ = false;
            if (auto* ahead = fill.ahead) {
                group->joinShown(first, ahead->order, ahead->hideOffline, std::move(ahead->keys),
                                 std::move(ahead->names), std::move(ahead->rows),
                                 ahead->presenceSince);
            } else {
                group->forgetShown();
            }
            OVEntity::contentChangedEverywhere();
            group->notifyObservers([](OVEntityObserver& o) { o.ovetOnEntityCollectionChanged(); });
        } else {
            // The group they were made for went meanwhile (another of its name took its place).
            if (!contacts.empty()) {
                contacts.erase(contacts.begin());
            }
            for (const auto& contact : contacts) {
                std::erase_if(contact->parents_, [&](const std::weak_ptr<OVEntity>& parent) {
                    const auto locked = parent.lock();
                    return !locked || locked == fill.named;
                });
            }
            left = group->addEntities(contacts, batch.erase_);
        }
        // Let go of here: the contacts are held by the group and the batch.
        contacts = {};
        if (!left.empty()) {
            emptied.push_back(group);
            removed.insert(removed.end(), std::make_move_iterator(left.begin()),
                           std::make_move_iterator(left.end()));
        }
    }
    if (emptied.size() > 1) {
        // A contact in two groups was a child of each.
        const auto byAddress = [](const auto& a, const auto& b) { return a.get() < b.get(); };
        std::sort(removed.begin(), removed.end(), byAddress);
        removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    }
    // A number blocked while the import was written shows so at once.
    if (batch.blockedChanges_ != blockedChanges_) {
        const auto facts = blockFacts();
        for (const auto& contact : batch.made_) {
            updateBlockState(*contact, facts);
        }
    }
    // Before the delegates hear of the change, which may look addresses up.
    if (mergeAddresses && (batch.erase_ || removed.empty())) {
        if (batch.erase_) {
            // Every contact there before is gone: the old entries with them.
            releaseInSlices(std::exchange(addressIndex_, std::move(batch.addressEntries_)));
        } else {
            const auto middle = static_cast<std::ptrdiff_t>(addressIndex_.size());
            addressIndex_.insert(addressIndex_.end(),
                                 std::make_move_iterator(batch.addressEntries_.begin()),
                                 std::make_move_iterator(batch.addressEntries_.end()));
            std::inplace_merge(addressIndex_.begin(), addressIndex_.begin() + middle,
                               addressIndex_.end(), addressEntryBefore);
        }
        addressIndexGeneration_ = OVEntity::contentGeneration();
        addressIndexRoot_ = root_.get();
    }
    if (!removed.empty()) {
        notifyDelegates([&](OVContactManagerPro& d) { d.ContactsRemoved(removed); });
    }
    auto added = std::exchange(batch.made_, {});
    if (!added.empty()) {
        notifyDelegates([&](OVContactManagerPro& d) { d.ContactsAdded(added); });
    }
    // The contacts replaced are let go of by slices (the batch lets go of its own, and of what
    // the manager kept of them, as it ends): each names its groups as parents, and hears of
    // its leaving them, until then.
    releaseInSlices(std::move(removed), [emptied](const std::shared_ptr<OVEntity>& contact) {
        std::erase_if(contact->parents_, [&](const std::weak_ptr<OVEntity>& parent) {
            const auto locked = parent.lock();
            return !locked || std::find(emptied.begin(), emptied.end(), locked) != emptied.end();
        });
        contact->notifyObservers([](OVEntityObserver& o) { o.ovetOnPropertyChanged(); });
    });
    const auto count = static_cast<int>(added.size());
    releaseInSlices(std::move(added));
    return count;
}

void OVContactManager::abandonImport(ImportBatch& batch) {
    if (batch.ended_) {
        return;
    }
    batch.ended_ = true;
    batch.release();
    // What was staged is deleted; had the store changed meanwhile, the next opening of the
    // old one deletes it.
    if (!batch.staging_.empty() && batch.manager_ == this && store_ &&
        store_.get() == batch.store_) {
        store_->discardImport(batch.staging_);
        tidyStore();
    }
}

ContactRecord OVContactManager::recordOfListed(const OVEntity& contact) const {
    ContactRecord record;
    record.displayName = contact.displayName();
    for (const auto& field : contact.fields()) {
        // The contact's state (favourite, alert list, block state) is no part of it.
        if (!field->hasType(OVField::fieldTypeMetaData)) {
            record.fields.emplace_back(field->name(), field->valueStr());
        }
    }
    if (auto found = meta_.find(&contact); found != meta_.end()) {
        // The names the user sees: a file or another program knows nothing of keys.
        for (const auto& key : found->second.groups) {
            record.groups.push_back(key.starts_with(kSharedGroupMark)
                                        ? key.substr(kSharedGroupMark.size())
                                        : key);
        }
    } else {
        for (const auto& parent : contact.parentEntities()) {
            record.groups.push_back(parent->displayName());
        }
    }
    return record;
}

std::vector<ContactRecord> OVContactManager::contactRecords() const {
    std::vector<ContactRecord> records;
    for (const auto& contact : allContacts()) {
        records.push_back(recordOfListed(*contact));
    }
    return records;
}

bool OVContactManager::presenceSubscription(const OVEntity& contact) const {
    auto found = meta_.find(&contact);
    return found == meta_.end() || found->second.presenceSubscription;
}

std::vector<std::shared_ptr<OVEntity>>
OVContactManager::sourcesOf(const std::shared_ptr<OVEntity>& entity) {
    if (entity->type() == OVEntity::typeLogicalContact && !entity->entitiesAll().empty()) {
        return entity->entitiesAll();
    }
    return {entity};
}

ContactRecord OVContactManager::recordOf(const OVEntity& source, const OVEntity* logical) const {
    ContactRecord record;
    record.displayName = logical ? logical->displayName() : source.displayName();
    for (const auto& field : source.fields()) {
        if (!field->hasType(OVField::fieldTypeMetaData)) {
            record.fields.emplace_back(field->name(), field->valueStr());
        }
    }
    // A type other than the default of the name (a softphone address that carries no
    // presence, for one) is kept beside the fields.
    for (const auto& field : source.fields()) {
        if (!field->hasType(OVField::fieldTypeMetaData) &&
            field->type() != OVField::defaultTypeForName(field->name())) {
            record.fields.emplace_back(std::string(OVField::fieldTypePrefix) + field->name(),
                                       std::to_string(field->type()));
        }
    }
    if (logical) {
        // What belongs to the contact as a whole goes with its first source.
        for (const auto& field : logical->fields()) {
            if (field->hasType(OVField::fieldTypeMetaData) &&
                field->name() != OVField::fieldBlockState) {
                record.fields.emplace_back(field->name(), field->valueStr());
            }
        }
        for (const auto& [role, name] : logical->primaryFields()) {
            record.fields.emplace_back(std::string(OVField::fieldPrimaryPrefix) +
                                           std::string(OVEntity::primaryRoleName(role)),
                                       name);
        }
    }
    const OVEntity* owner = logical ? logical : &source;
    if (auto found = meta_.find(owner); found != meta_.end()) {
        record.groups = found->second.groups;
    }
    return record;
}

void OVContactManager::applyMerge(const std::shared_ptr<OVEntity>& head,
                                  const std::vector<std::shared_ptr<OVEntity>>& members) {
    std::vector<std::shared_ptr<OVEntity>> sources;
    const auto takeSources = [&](const std::shared_ptr<OVEntity>& contact) {
        if (!contact->entitiesAll().empty()) {
            const auto own = contact->entitiesAll();
            contact->removeAllEntities();
            sources.insert(sources.end(), own.begin(), own.end());
            return;
        }
        // A contact of its own becomes one source, with its fields but not what belongs to
        // the contact as a whole.
        auto source = std::make_shared<OVEntity>(
            nextUniqueId_++, OVEntity::Type::typePhysicalContact, contact->displayName());
        source->manager_ = weak_from_this();
        source->provider_ = contact->provider_;
        for (const auto& field : contact->fields()) {
            if (!field->hasType(OVField::fieldTypeMetaData)) {
                source->updateField(field->name(), field->valueStr(), field->type());
            }
        }
        if (auto found = meta_.find(contact.get()); found != meta_.end()) {
            meta_[source.get()] = found->second;
        }
        sources.push_back(std::move(source));
    };
    takeSources(head);
    auto& headMeta = meta_[head.get()];
    for (const auto& member : members) {
        takeSources(member);
        for (const auto& parent : member->parentEntities()) {
            parent->removeEntity(member);
            parent->addEntity(head);
        }
        if (auto found = meta_.find(member.get()); found != meta_.end()) {
            for (const auto& group : found->second.groups) {
                if (std::find(headMeta.groups.begin(), headMeta.groups.end(), group) ==
                    headMeta.groups.end()) {
                    headMeta.groups.push_back(group);
                }
            }
            meta_.erase(found);
        }
    }
    // The contact's fields: what belongs to it as a whole, then every source's, once each.
    std::vector<std::shared_ptr<OVField>> fields;
    for (const auto& field : head->fields_) {
        if (field->hasType(OVField::fieldTypeMetaData)) {
            fields.push_back(field);
        }
    }
    for (const auto& source : sources) {
        head->addEntity(source);
        for (const auto& field : source->fields()) {
            const bool known = std::any_of(fields.begin(), fields.end(), [&](const auto& f) {
                return f->name() == field->name() && f->valueStr() == field->valueStr();
            });
            if (!known) {
                fields.push_back(field);
            }
        }
    }
    head->fields_ = std::move(fields);
    head->fieldsChanged();
    head->contentChanged();
    head->invalidateParents();
    head->notifyObservers([](OVEntityObserver& o) { o.ovetOnFieldCollectionChanged(); });
}

void OVContactManager::refreshMergedFields(OVEntity& contact) {
    // What belongs to the contact as a whole stays; every source's fields as they are now,
    // once each.
    std::vector<std::shared_ptr<OVField>> fields;
    for (const auto& field : contact.fields_) {
        if (field->hasType(OVField::fieldTypeMetaData)) {
            fields.push_back(field);
        }
    }
    for (const auto& source : contact.entitiesAll()) {
        for (const auto& field : source->fields()) {
            const bool known = std::any_of(fields.begin(), fields.end(), [&](const auto& f) {
                return f->name() == field->name() && f->valueStr() == field->valueStr();
            });
            if (!known) {
                fields.push_back(field);
            }
        }
    }
    const auto same = [](const std::shared_ptr<OVField>& a, const std::shared_ptr<OVField>& b) {
        return a == b;
    };
    if (std::equal(fields.begin(), fields.end(), contact.fields_.begin(), contact.fields_.end(),
                   same)) {
        return;
    }
    contact.fields_ = std::move(fields);
    contact.fieldsChanged();
    contact.contentChanged();
    contact.invalidateParents();
    contact.notifyObservers([](OVEntityObserver& o) { o.ovetOnFieldCollectionChanged(); });
}

std::shared_ptr<OVEntity> OVContactManager::createLogicalEntity() {
    auto contact =
        std::make_shared<OVEntity>(nextUniqueId_++, OVEntity::Type::typeLogicalContact, "");
    contact->manager_ = weak_from_this();
    return contact;
}

std::shared_ptr<OVEntity> OVContactManager::createPhysicalEntity(const std::string& providerId) {
    auto source =
        std::make_shared<OVEntity>(nextUniqueId_++, OVEntity::Type::typePhysicalContact, "");
    source->manager_ = weak_from_this();
    source->setProvider(providerId);
    return source;
}

std::string OVContactManager::storedProvider(const OVEntity& entity) const {
    if (!meta_.count(&entity)) {
        return {};
    }
    const auto phone = context_ ? context_->phone() : nullptr;
    const auto account = phone ? phone->getAccountService()->sopiPabGabAccount() : nullptr;
    return account ? account->providerId() : std::string();
}

std::optional<std::string> OVContactManager::saveEntity(OVEntity& entity) {
    if (entity.type() == OVEntity::typeGroup) {
        return std::nullopt;
    }
    if (entity.type() == OVEntity::typePhysicalContact) {
        auto parent = entity.parentEntity();
        return parent ? saveEntity(*parent) : std::nullopt;
    }
    auto contact = entity.shared_from_this();
    auto found = meta_.find(contact.get());
    if (found == meta_.end()) {
        // A new contact joins the list in its group.
        if (!session_) {
            return std::string("no user is signed in");
        }
        const std::string group = contact->groupToAdd().empty()
                                      ? session_->ungroupedGroupName
                                      : ownGroupName(contact->groupToAdd());
        ContactMeta meta{0, true, {group}};
        meta_[contact.get()] = meta;
        // A contact given a source before it was first stored is stored from that source.
        const auto firstSource =
            contact->entitiesAll().empty() ? nullptr : contact->entitiesAll().front();
        if (firstSource) {
            refreshMergedFields(*contact);
        }
        ContactRecord record = recordOf(firstSource ? *firstSource : *contact, contact.get());
        if (storeFile_ && !store_) {
            meta_.erase(contact.get());
            return std::string("the contact store is not open");
        }
        if (store_) {
            std::vector<long long> ids;
            if (auto error = store_->write(session_->owner, {{record, true}}, false, &ids)) {
                meta_.erase(contact.get());
                return error;
            }
            meta_[contact.get()].storeId = ids.empty() ? 0 : ids.front();
        }
        if (firstSource) {
            meta_[firstSource.get()] = meta_[contact.get()];
        }
        contact->setGroupToAdd({});
        // Its presence is asked for: the status the network has for the address, else
        // offline and waiting for the other side's answer.
        if (const auto address = contact->presenceAddress();
            address && contact->defaultPresence() &&
            contact->defaultPresence()->status() == OVPresenceStatus::statusNone) {
            const auto known = configFor(record, true);
            contact->defaultPresence()->update(known.presenceStatus, known.presenceMessage);
            contact->defaultPresence()->setSubscriptionPending(!known.presenceKnown);
        }
        groupNamed(group)->addEntity(contact);
        updateBlockStates();
        notifyDelegates([&](OVContactManagerPro& d) { d.ContactsAdded({contact}); });
        return std::nullopt;
    }
    if (!contact->entitiesAll().empty()) {
        refreshMergedFields(*contact);
    }
    // The groups it is kept in are those that hold it now (a contact taken out of one group
    // and put into another with the groups' own operations is kept so).
    std::vector<std::string> holding;
    for (const auto& parent : contact->parentEntities()) {
        if (parent->type() == OVEntity::typeGroup && parent != root_ &&
            std::find(holding.begin(), holding.end(), groupKey(*parent)) == holding.end()) {
            holding.push_back(groupKey(*parent));
        }
    }
    if (!holding.empty()) {
        found->second.groups = std::move(holding);
    }
    if (!store_) {
        return storeFile_ ? std::optional<std::string>("the contact store is not open")
                          : std::nullopt;
    }
    std::vector<std::pair<long long, ContactRecord>> rows;
    const long long headId = found->second.storeId;
    if (contact->entitiesAll().empty()) {
        rows.emplace_back(headId, recordOf(*contact, contact.get()));
    } else {
        for (const auto& source : contact->entitiesAll()) {
            auto meta = meta_.find(source.get());
            if (meta == meta_.end()) {
                continue;
            }
            const bool first = meta->second.storeId == headId;
            rows.emplace_back(meta->second.storeId, first ? recordOf(*source, contact.get())
                                                          : recordOf(*source, nullptr));
            if (first) {
                rows.back().second.displayName = contact->displayName();
            }
        }
    }
    return store_->update(rows);
}

std::shared_ptr<OVEntity>
OVContactManager::mergeContacts(const std::vector<std::shared_ptr<OVEntity>>& contacts) {
    std::vector<std::shared_ptr<OVEntity>> distinct;
    for (const auto& contact : contacts) {
        if (!contact || contact->type() != OVEntity::typeLogicalContact ||
            !meta_.count(contact.get())) {
            continue;
        }
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](const auto& d) { return d->isEqualToInterface(*contact); })) {
            distinct.push_back(contact);
        }
    }
    if (distinct.size() < 2) {
        return nullptr;
    }
    const auto head = distinct.front();
    const std::vector<std::shared_ptr<OVEntity>> members(distinct.begin() + 1, distinct.end());
    if (store_) {
        std::vector<long long> memberIds;
        for (const auto& contact : distinct) {
            for (const auto& source : sourcesOf(contact)) {
                if (auto meta = meta_.find(source.get()); meta != meta_.end()) {
                    memberIds.push_back(meta->second.storeId);
                }
            }
        }
        if (auto error = store_->setMerged(meta_[head.get()].storeId, memberIds)) {
            platform::Logf("Contacts: the merge cannot be kept: %@", *error);
            return nullptr;
        }
    } else if (storeFile_) {
        return nullptr;
    }
    applyMerge(head, members);
    if (store_) {
        // The head's row keeps the groups of them all.
        saveEntity(*head);
    }
    notifyDelegates([&](OVContactManagerPro& d) { d.ContactsRemoved(members); });
    return head;
}

void OVContactManager::splitContact(const std::shared_ptr<OVEntity>& contact) {
    if (!contact || contact->type() != OVEntity::typeLogicalContact ||
        contact->entitiesAll().size() < 2 || !meta_.count(contact.get())) {
        return;
    }
    const long long headId = meta_[contact.get()].storeId;
    if (store_) {
        if (auto error = store_->setMerged(headId, {})) {
            platform::Logf("Contacts: the split cannot be kept: %@", *error);
            return;
        }
    } else if (storeFile_) {
        return;
    }
    const auto sources = contact->entitiesAll();
    contact->removeAllEntities();
    // The first source stays the contact; each other one becomes a contact of its own.
    std::shared_ptr<OVEntity> first = sources.front();
    for (const auto& source : sources) {
        if (auto meta = meta_.find(source.get());
            meta != meta_.end() && meta->second.storeId == headId) {
            first = source;
        }
    }
    std::vector<std::shared_ptr<OVField>> fields;
    for (const auto& field : contact->fields_) {
        if (field->hasType(OVField::fieldTypeMetaData)) {
            fields.push_back(field);
        }
    }
    for (const auto& field : first->fields()) {
        field->parent_ = contact;
        fields.push_back(field);
    }
    contact->fields_ = std::move(fields);
    contact->fieldsChanged();
    meta_.erase(first.get());
    std::vector<std::shared_ptr<OVEntity>> added;
    for (const auto& source : sources) {
        if (source == first) {
            continue;
        }
        auto meta = meta_.count(source.get()) ? meta_[source.get()] : ContactMeta{};
        meta_.erase(source.get());
        ContactConfig config;
        config.displayName = source->displayName();
        config.groups = meta.groups;
        for (const auto& field : source->fields()) {
            config.fields.emplace(field->name(), field->valueStr());
        }
        ContactRecord record;
        record.fields.assign(config.fields.begin(), config.fields.end());
        const auto presence = configFor(record, meta.presenceSubscription);
        config.presenceStatus = presence.presenceStatus;
        config.presenceMessage = presence.presenceMessage;
        auto made = addContacts({config}, session_ ? session_->ungroupedGroupName : "");
        for (const auto& entity : made) {
            meta_[entity.get()] = meta;
            added.push_back(entity);
        }
    }
    contact->contentChanged();
    contact->invalidateParents();
    contact->notifyObservers([](OVEntityObserver& o) { o.ovetOnFieldCollectionChanged(); });
    updateBlockStates();
    if (!added.empty()) {
        notifyDelegates([&](OVContactManagerPro& d) { d.ContactsAdded(added); });
    }
}

void OVContactManager::detach(const std::shared_ptr<OVEntity>& contact) {
    for (const auto& parent : contact->parentEntities()) {
        parent->removeEntity(contact);
    }
    for (const auto& source : contact->entitiesAll()) {
        meta_.erase(source.get());
    }
    meta_.erase(contact.get());
}

std::optional<std::string>
OVContactManager::setContactGroups(const std::shared_ptr<OVEntity>& contact,
                                   const std::vector<std::string>& groups) {
    if (!contact || !meta_.count(contact.get())) {
        return std::string("the contact is not stored");
    }
    // A name is each group of that name holding the contact, else the user's own group.
    std::vector<std::string> keys;
    const auto add = [&](std::string key) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(std::move(key));
        }
    };
    for (const auto& given : groups) {
        const std::string name = ownGroupName(given);
        if (name.empty()) {
            continue;
        }
        bool held = false;
        for (const auto& parent : contact->parentEntities()) {
            if (parent->type() == OVEntity::typeGroup && parent != root_ &&
                parent->displayName() == name) {
                add(groupKey(*parent));
                held = true;
            }
        }
        if (!held) {
            add(name);
        }
    }
    return setContactGroupKeys(contact, keys);
}

std::optional<std::string>
OVContactManager::setContactGroupKeys(const std::shared_ptr<OVEntity>& contact,
                                      const std::vector<std::string>& keys) {
    auto meta = contact ? meta_.find(contact.get()) : meta_.end();
    if (meta == meta_.end() || keys.empty()) {
        return std::string("the contact is not stored");
    }
    const auto holds = [&](const OVEntity& group) {
        const auto& members = group.entitiesAll();
        return std::find(members.begin(), members.end(), contact) != members.end();
    };
    for (const auto& group : std::vector<std::shared_ptr<OVEntity>>(root_->entitiesAll())) {
        if (holds(*group) &&
            std::find(keys.begin(), keys.end(), groupKey(*group)) == keys.end()) {
            group->removeEntity(contact);
        }
    }
    std::vector<std::string> kept;
    for (const auto& key : keys) {
        auto target = groupNamed(key);
        if (!holds(*target)) {
            // A shared group takes nobody the user adds.
            if (target->isReadOnly()) {
                continue;
            }
            target->addEntity(contact);
        }
        kept.push_back(key);
    }
    if (kept.empty()) {
        groupNamed(session_ ? session_->ungroupedGroupName : std::string())->addEntity(contact);
    }
    meta->second.groups = kept;
    return saveEntity(*contact);
}

std::optional<std::string>
OVContactManager::deleteContacts(const std::vector<std::shared_ptr<OVEntity>>& entities) {
    std::vector<std::shared_ptr<OVEntity>> contacts;
    std::vector<std::shared_ptr<OVEntity>> sources;
    std::vector<std::shared_ptr<OVEntity>> groups;
    const auto addContact = [&](const std::shared_ptr<OVEntity>& contact) {
        if (std::find(contacts.begin(), contacts.end(), contact) == contacts.end()) {
            contacts.push_back(contact);
        }
    };
    for (const auto& entity : entities) {
        if (!entity) {
            continue;
        }
        switch (entity->type()) {
        case OVEntity::typeGroup:
            groups.push_back(entity);
            for (const auto& member : entity->entitiesAll()) {
                addContact(member);
            }
            break;
        case OVEntity::typeLogicalContact:
            addContact(entity);
            break;
        case OVEntity::typePhysicalContact:
            sources.push_back(entity);
            break;
        }
    }
    std::vector<long long> ids;
    for (const auto& contact : contacts) {
        for (const auto& source : sourcesOf(contact)) {
            if (auto meta = meta_.find(source.get()); meta != meta_.end() && meta->second.storeId) {
                ids.push_back(meta->second.storeId);
            }
        }
        if (auto meta = meta_.find(contact.get()); meta != meta_.end() && meta->second.storeId) {
            ids.push_back(meta->second.storeId);
        }
    }
    for (const auto& source : sources) {
        if (auto meta = meta_.find(source.get()); meta != meta_.end() && meta->second.storeId) {
            ids.push_back(meta->second.storeId);
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (store_ && !ids.empty()) {
        if (auto error = store_->remove(ids)) {
            platform::Logf("Contacts: the contacts cannot be deleted: %@", *error);
            return error;
        }
    } else if (storeFile_ && !store_ && !ids.empty()) {
        return std::string("the contact store is not open");
    }
    for (const auto& contact : contacts) {
        detach(contact);
    }
    for (const auto& group : groups) {
        if (store_ && session_) {
            if (auto error = store_->removeGroup(session_->owner, groupKey(*group))) {
                platform::Logf("Contacts: the group cannot be deleted: %@", *error);
            }
        }
        root_->removeEntity(group);
    }
    for (const auto& source : sources) {
        auto contact = source->parentEntity();
        if (!contact || std::find(contacts.begin(), contacts.end(), contact) != contacts.end()) {
            continue;
        }
        const bool wasFirst = meta_.count(source.get()) && meta_.count(contact.get()) &&
                              meta_[source.get()].storeId == meta_[contact.get()].storeId;
        contact->removeEntity(source);
        meta_.erase(source.get());
        const auto rest = contact->entitiesAll();
        if (wasFirst && !rest.empty() && meta_.count(rest.front().get())) {
            // The next source's row carries the contact from now on.
            meta_[contact.get()].storeId = meta_[rest.front().get()].storeId;
            if (store_) {
                std::vector<long long> others;
                for (const auto& other : rest) {
                    others.push_back(meta_[other.get()].storeId);
                }
                store_->setMerged(meta_[contact.get()].storeId, others);
            }
        }
        std::erase_if(contact->fields_, [&](const auto& field) {
            return !field->hasType(OVField::fieldTypeMetaData) && field->parentEntity() == source;
        });
        contact->fieldsChanged();
        contact->contentChanged();
        contact->invalidateParents();
        contact->notifyObservers([](OVEntityObserver& o) { o.ovetOnFieldCollectionChanged(); });
        // A contact not stored yet is stored by its own saveCommand, not by losing a source.
        if (store_ && meta_.count(contact.get())) {
            saveEntity(*contact);
        }
    }
    if (!contacts.empty()) {
        notifyDelegates([&](OVContactManagerPro& d) { d.ContactsRemoved(contacts); });
    }
    return std::nullopt;
}

void OVContactManager::setAddressesBlocked(const std::vector<std::string>& addresses,
                                           OVAccountProtocol protocol, bool blocked) {
    std::vector<std::string> keys;
    for (const auto& address : addresses) {
        auto key = lowered(withoutScheme(address));
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(std::move(key));
        }
    }
    if (store_ && session_) {
        if (auto error =
                store_->setBlocked(session_->owner, static_cast<int>(protocol), keys, blocked)) {
            platform::Logf("Contacts: the blocked addresses cannot be kept: %@", *error);
            return;
        }
    }
    for (const auto& key : keys) {
        if (blocked) {
            blocked_.emplace(static_cast<int>(protocol), key);
        } else {
            blocked_.erase({static_cast<int>(protocol), key});
        }
    }
    ++blockedChanges_;
    updateBlockStates();
}

OVContactManager::DialPlanFacts OVContactManager::dialPlanFacts() const {
    const auto phone = context_ ? context_->phone() : nullptr;
    const auto plan = phone ? phone->getDialPlanService() : nullptr;
    return plan ? DialPlanFacts{plan->countryCode(), plan->callingDomain()}
                : DialPlanFacts{"1", ""};
}

std::unordered_set<std::string> OVContactManager::blockedNumbers(const DialPlanFacts& plan) const {
    std::unordered_set<std::string> numbers;
    for (const auto& entry : blocked_) {
        if (auto party = DialPlanService::dialledParty(entry.second, plan.country, plan.domain);
            !party.empty())
            numbers.insert(std::move(party));
    }
    return numbers;
}

bool OVContactManager::isAddressBlocked(std::string_view address) const {
    const auto key = lowered(withoutScheme(address));
    if (std::any_of(blocked_.begin(), blocked_.end(),
                    [&](const auto& entry) { return entry.second == key; })) {
        return true;
    }
    // A phone number in any of its forms: the number dialled is compared (an international one
    // from any server, an extension at its server).
    const auto plan = dialPlanFacts();
    const auto party = DialPlanService::dialledParty(address, plan.country, plan.domain);
    return !party.empty() && blockedNumbers(plan).count(party) > 0;
}

std::vector<std::string> OVContactManager::blockedAddresses() const {
    std::vector<std::string> addresses;
    addresses.reserve(blocked_.size());
    for (const auto& entry : blocked_)
        addresses.push_back(entry.second);
    // Sorted, so that an address kept for both protocols comes once however long the list.
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

OVContactManager::BlockFacts OVContactManager::blockFacts() const {
    BlockFacts facts;
    for (const auto& entry : blocked_) {
        facts.addresses.insert(entry.second);
    }
    facts.plan = dialPlanFacts();
    facts.numbers = blockedNumbers(facts.plan);
    return facts;
}

void OVContactManager::updateBlockState(OVEntity& contact, const BlockFacts& facts) {
    int all = 0;
    int blocked = 0;
    std::vector<std::string> seen;
    auto count = [&](const std::vector<std::shared_ptr<OVField>>& fields) {
        for (const auto& field : fields) {
            // One number in two forms counts once.
            auto number = facts.numbers.empty()
                              ? std::string()
                              : DialPlanService::dialledParty(field->valueStr(), facts.plan.country,
                                                              facts.plan.domain);
            auto key = !number.empty() ? number : lowered(withoutScheme(field->valueStr()));
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
                continue;
            }
            seen.push_back(key);
            ++all;
            blocked += facts.addresses.count(key) > 0 || facts.numbers.count(key) > 0 ? 1 : 0;
        }
    };
    count(contact.callableAddresses());
    count(contact.imAddresses());
    const std::string_view state = blocked == 0     ? OVField::stateNotBlocked
                                   : blocked == all ? OVField::stateBlocked
                                                    : OVField::statePartiallyBlocked;
    const auto field = contact.getFieldByName(OVField::fieldBlockState);
    if (field ? field->valueStr() != state : blocked > 0) {
        contact.updateField(std::string(OVField::fieldBlockState), std::string(state),
                            OVField::fieldTypeMetaData);
    }
}

void OVContactManager::updateBlockStates() {
    const auto facts = blockFacts();
    for (const auto& contact : allContacts()) {
        updateBlockState(*contact, facts);
    }
}
