#pragma once

#include "engine/ContactFileFormats.h"
#include "engine/DelegateList.h"
#include "engine/EngineBackend.h"
#include "engine/OVConstants.h"
#include "engine/OVObject.h"
#include "engine/WorkSlice.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

class ContactStore;
class OVContactManager;
class EngineContext;
class OVEntity;

// Callbacks of a presence record.
class OVPresenceDataPro {
public:
    virtual ~OVPresenceDataPro() = default;
    virtual void ovpdOnPropertyChanged() {}
};

// The presence of one contact as the network last reported it.
class OVPresenceData : public OVObject, public DelegatingService<OVPresenceDataPro> {
public:
    static constexpr OVPresenceStatus statusNone = OVPresenceStatus::statusNone;
    static constexpr OVPresenceStatus statusAvailable = OVPresenceStatus::statusAvailable;
    static constexpr OVPresenceStatus statusBusy = OVPresenceStatus::statusBusy;
    static constexpr OVPresenceStatus statusAway = OVPresenceStatus::statusAway;
    static constexpr OVPresenceStatus statusIdle = OVPresenceStatus::statusIdle;
    static constexpr OVPresenceStatus statusOnThePhone = OVPresenceStatus::statusOnThePhone;
    static constexpr OVPresenceStatus statusNotAvailableForCalls =
        OVPresenceStatus::statusNotAvailableForCalls;
    static constexpr OVPresenceStatus statusDoNotDisturb = OVPresenceStatus::statusDoNotDisturb;
    static constexpr OVPresenceStatus statusOffline = OVPresenceStatus::statusOffline;

    OVPresenceStatus status() const { return status_; }
    const std::string& message() const { return message_; }
    // Whether the contact's presence was asked for and the other side has not answered yet:
    // set when the subscription starts, cleared by the first report of the network.
    bool subscriptionPending() const { return subscriptionPending_; }
    void setSubscriptionPending(bool pending);
    // Whether the status counts as offline (offline or none).
    static bool isOfflineStatus(OVPresenceStatus status) {
        return status == statusOffline || status == statusNone;
    }

    // Engine side: tells the delegates when anything changed.
    void update(OVPresenceStatus status, std::string message);

private:
    OVPresenceStatus status_ = OVPresenceStatus::statusNone;
    std::string message_;
    bool subscriptionPending_ = false;
};

// One address or property of a contact. Its name is one of the constants below (the address
// names of OVFieldNames among them); its type says what the value may be used for, as bits.
class OVField : public OVObject {
public:
    static constexpr std::string_view fieldDisplayName = "displayName";
    static constexpr std::string_view fieldFirstName = "firstName";
    static constexpr std::string_view fieldLastName = "lastName";
    static constexpr std::string_view fieldOrganization = "organization";
    static constexpr std::string_view fieldSoftphone = OVFieldNames::fieldSoftphone;
    static constexpr std::string_view fieldJidAddr = OVFieldNames::fieldJidAddr;
    static constexpr std::string_view fieldHomeNum = OVFieldNames::fieldHomeNum;
    static constexpr std::string_view fieldWorkNum = OVFieldNames::fieldWorkNum;
    static constexpr std::string_view fieldMobileNum = OVFieldNames::fieldMobileNum;
    static constexpr std::string_view fieldFaxNum = OVFieldNames::fieldFaxNum;
    static constexpr std::string_view fieldPagerNum = OVFieldNames::fieldPagerNum;
    static constexpr std::string_view fieldEmailAddr = OVFieldNames::fieldEmailAddr;
    static constexpr std::string_view fieldWebAddress = OVFieldNames::fieldWebAddr;
    static constexpr std::string_view fieldOtherAddress = OVFieldNames::fieldOtherAddr;
    static constexpr std::string_view fieldAvatar = "avatar";
    static constexpr std::string_view fieldGuid = "guid";
    static constexpr std::string_view fieldAlertEnabled = "alertEnabled";
    static constexpr std::string_view fieldAlertIsPersistent = "alertIsPersistent";
    static constexpr std::string_view fieldBlockState = "blockState";
    // Kept with the contact in the store: the favourites mark and the chosen primary fields
    // ("primary.call" holds the name of the field chosen for calls).
    static constexpr std::string_view fieldFavourite = "favourite";
    static constexpr std::string_view fieldPrimaryPrefix = "primary.";

    static constexpr std::string_view fieldValueTrue = "true";
    static constexpr std::string_view fieldValueFalse = "false";
    // Values of fieldBlockState: none, some or all of the contact's call and chat addresses
    // are blocked.
    static constexpr std::string_view stateNotBlocked = "notBlocked";
    static constexpr std::string_view statePartiallyBlocked = "partiallyBlocked";
    static constexpr std::string_view stateBlocked = "blocked";

    // Field types, bits of type().
    static constexpr int fieldTypeNone = 0;
    static constexpr int fieldTypeVoiceVideo = 1;
    static constexpr int fieldTypeIM = 2;
    static constexpr int fieldTypeSMS = 4;
    static constexpr int fieldTypePresence = 8;
    static constexpr int fieldTypeName = 16;
    static constexpr int fieldTypeMetaData = 32;
    static constexpr int fieldTypePhoto = 64;
    // The call role as a bit of a type mask: an address written with it is the one calls go
    // to first.
    static constexpr int fieldTypePrimaryCall = 128;
    // Kept with a stored contact for each field whose type is not the default of its name:
    // "type.softphone" = "3".
    static constexpr std::string_view fieldTypePrefix = "type.";

    // Primary roles: which field a contact uses first for a purpose.
    enum class PrimaryType { call, sms, presence, avatar, displayName };
    static constexpr PrimaryType fieldPrimaryTypeCall = PrimaryType::call;
    static constexpr PrimaryType fieldPrimaryTypeSMS = PrimaryType::sms;
    static constexpr PrimaryType fieldPrimaryTypePresence = PrimaryType::presence;
    static constexpr PrimaryType fieldPrimaryTypeAvatar = PrimaryType::avatar;
    static constexpr PrimaryType fieldPrimaryTypeDisplayName = PrimaryType::displayName;

    // The type a field of that name has unless it is given one.
    static int defaultTypeForName(std::string_view name);

    OVField(std::string name, std::string value)
        : name_(std::move(name)), value_(std::move(value)), type_(defaultTypeForName(name_)) {}
    OVField(std::string name, std::string value, int type)
        : name_(std::move(name)), value_(std::move(value)), type_(type) {}
    const std::string& name() const { return name_; }
    const std::string& valueStr() const { return value_; }
    const std::string& valueStrToDisplay() const { return value_; }
    int type() const { return type_; }
    bool hasType(int bits) const { return (type_ & bits) != 0; }
    // Whether the field holds an address (softphone, numbers, chat, e-mail, web, other).
    bool isAddress() const;
    // The contact the field belongs to (a merged contact's source for a source's field).
    std::shared_ptr<OVEntity> parentEntity() const { return parent_.lock(); }
    // Makes the field its contact's default for the types (fieldTypePresence: the address
    // presence is watched on).
    void setDefault(int types) { defaultTypes_ |= types; }
    bool isDefault(int types) const { return (defaultTypes_ & types) != 0; }

private:
    friend class OVEntity;
    friend class OVContactManager;
    std::string name_;
    std::string value_;
    int type_;
    int defaultTypes_ = 0;
    std::weak_ptr<OVEntity> parent_;
};

// Where a contact comes from: the user's own list, a chat roster, the desktop's address book
// or a directory. Contacts of the address book are never merged.
enum class OVProviderProtocol { protocolLocal, protocolXmpp, protocolMacAddressBook, protocolLdap };

// How a list of entities is ordered: by "presenceStatus" or "displayName".
struct OVSortDescriptor {
    std::string key;
    bool ascending = true;
    bool caseInsensitive = false;
};

// Callbacks of an entity, for its observers; none has arguments.
class OVEntityObserver {
public:
    virtual ~OVEntityObserver() = default;
    virtual void ovetOnPropertyChanged() {}
    virtual void ovetOnEntityCollectionChanged() {}
    virtual void ovetOnFieldCollectionChanged() {}
    virtual void ovetOnPresenceLocatorCollectionChanged() {}
    virtual void ovetOnPresencePropertyChanged() {}
    virtual void ovetOnFieldPropertyChanged() {}
};

// A node of the contact store: a group, or a contact with its fields and presence. The store
// is small here; it knows the groups and contacts of the session's provisioning.
class OVEntity : public OVObject, public std::enable_shared_from_this<OVEntity> {
public:
    enum class Type { typeGroup, typeLogicalContact, typePhysicalContact };
    static constexpr Type typeGroup = Type::typeGroup;
    static constexpr Type typeLogicalContact = Type::typeLogicalContact;
    static constexpr Type typePhysicalContact = Type::typePhysicalContact;

    OVEntity(long long uniqueId, Type type, std::string displayName);
    ~OVEntity() override;
    OVEntity(const OVEntity&) = delete;
    OVEntity& operator=(const OVEntity&) = delete;

    long long uniqueId() const { return uniqueId_; }
    Type type() const { return type_; }
    const std::string& displayName() const { return displayName_; }
    void setDisplayName(std::string name);

    // The children as shown: without offline contacts when told to hide them, in the order of
    // the sort descriptors (else as added). Kept until the children, their names or their
    // presence change.
    const std::vector<std::shared_ptr<OVEntity>>& entities() const;
    // Counts the times the shown children were due to be made again or mended (children
    // added or removed, a child's sort keys or presence changed, the hiding or order set):
    // while it stays the same, entities() answers the same children in the same order.
    unsigned long long shownChanges() const {
        if (followsPresence_) {
            takeInPresenceChanges();
        }
        return shownChanges_;
    }
    // Every child, as added, whatever is hidden.
    const std::vector<std::shared_ptr<OVEntity>>& entitiesAll() const { return entities_; }
    void setHideOfflineContacts(bool hide);
    bool hideOfflineContacts() const { return hideOffline_; }
    void setSortDescriptors(std::vector<OVSortDescriptor> descriptors);
    std::vector<std::shared_ptr<OVEntity>> parentEntities() const;
    bool hasParentEntities() const { return !parentEntities().empty(); }
    void addEntity(const std::shared_ptr<OVEntity>& child);
    void removeEntity(const std::shared_ptr<OVEntity>& child);
    // Removes every child at once, with one notification.
    void removeAllEntities();
    // Engine side: many children at once (a large import's), with one notification, after
    // the children there before when `replace`. Those are answered, no longer its children,
    // and left as they are: each still names this entity among its parents, and hears of its
    // leaving, only when the caller lets go of it (a list of thousands is not walked in the
    // pass). A child here already is not added twice. What it changes counts as a change of
    // every entity (changedSince), as a list of that size is made again anyway.
    std::vector<std::shared_ptr<OVEntity>>
    addEntities(const std::vector<std::shared_ptr<OVEntity>>& children, bool replace);

    const std::vector<std::shared_ptr<OVField>>& fields() const { return fields_; }
    std::shared_ptr<OVField> getFieldByName(std::string_view name) const;
    void updateField(std::string name, std::string value);
    void updateField(std::string name, std::string value, int type);
    void removeField(std::string_view name);
    // Address fields with a value, in field order: every one, those for chats, for text
    // messages, and the e-mail addresses. (callableAddresses is below.)
    std::vector<std::shared_ptr<OVField>> addresses() const;
    std::vector<std::shared_ptr<OVField>> imAddresses() const;
    std::vector<std::shared_ptr<OVField>> smsAddresses() const;
    std::vector<std::shared_ptr<OVField>> emailAddresses() const;
    // The field presence is watched on.
    std::shared_ptr<OVField> presenceAddress() const;

    bool favourite() const;
    void setFavourite(bool flag);
    // Groups the user may not change (rename, delete, add to).
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool flag) { readOnly_ = flag; }
    OVProviderProtocol providerProtocol() const { return provider_; }
    void setProviderProtocol(OVProviderProtocol protocol) { provider_ = protocol; }
    // Whether the privacy service can block the contact: it has an address for calls or chats.
    bool canBeBlocked() const;
    // The group a new contact goes into when it is first saved.
    const std::string& groupToAdd() const { return groupToAdd_; }
    void setGroupToAdd(std::string group) { groupToAdd_ = std::move(group); }
    // The first parent, or nullptr.
    std::shared_ptr<OVEntity> parentEntity() const;
    // The same contact: equal identities (a contact shown in two groups is one).
    using OVObject::isEqualToInterface;
    bool isEqualToInterface(const OVEntity& other) const { return uniqueId_ == other.uniqueId_; }
    // Writes the contact (its names, fields, favourites mark, primary fields and groups) to
    // the contact store of its manager: nullopt once it is kept, else why the store refused it
    // (a full disk, a store that could not be opened), which is also logged. The contact keeps
    // the changes in memory either way.
    std::optional<std::string> saveCommand();
    // Deletes the contact from the store and its groups.
    void deleteCommand();
    // Begins an edit of the contact; its saveCommand ends it. An edit given up leaves the
    // contact as the store has it.
    void editCommand() { editing_ = true; }
    bool isBeingEdited() const { return editing_; }
    // The provider the entity comes from: one set on it, else the personal address book's
    // account's for what the contact store keeps, else "" (a contact not stored yet, or no
    // book in the session).
    std::string provider() const;
    void setProvider(std::string providerId);
    // The field holding the role: the one set with setPrimary, else the first field whose
    // type suits the role (softphone before the numbers for calls); nullptr when none does.
    std::shared_ptr<OVField> getPrimary(OVField::PrimaryType role) const;
    void setPrimary(OVField::PrimaryType role, std::string_view fieldName);
    // The field (by its name) holds the role.
    void setPrimary(const std::shared_ptr<OVField>& field, OVField::PrimaryType role);
    // The fields that can be called, in the order calls prefer them (softphone, work, mobile,
    // home, other), each with a value.
    std::vector<std::shared_ptr<OVField>> callableAddresses() const;
    // The field whose value is the address (without regard to ASCII case), or nullptr.
    std::shared_ptr<OVField> fieldForAddress(std::string_view address) const;
    void clearPrimaryFields() { primary_.clear(); }
    // The roles set with setPrimary, by the field names they chose.
    const std::map<OVField::PrimaryType, std::string>& primaryFields() const { return primary_; }
    static std::string_view primaryRoleName(OVField::PrimaryType role);
    // Whether one of the address fields holds the address (without regard to case).
    bool hasAddress(std::string_view address) const;
    // Whether two addresses name the same party: equal without regard to case, with or
    // without a "sip:", "sips:", "xmpp:" or "tel:" scheme.
    static bool sameAddress(std::string_view a, std::string_view b);

    // The contact's presence, nullptr for a group.
    std::shared_ptr<OVPresenceData> defaultPresence() const { return presence_; }
    int presenceStatus() const;
    // Engine side: the presence record changed; the lists holding the contact re-sort and
    // the observers hear ovetOnPresencePropertyChanged.
    void presenceChanged();
    // Presence changes counted so far, and the entities whose presence changed after
    // `generation` (such a count), in the order of their changes, maybe more than once;
    // nullopt when they are not all known any more. An entity is for comparing only: it may
    // be gone.
    static unsigned long long presenceGeneration() { return presenceGeneration_; }
    static std::optional<std::vector<const OVEntity*>>
    presenceChangedSince(unsigned long long generation);

    // Changes of any entity's names, fields or children, counted, so that indexes over the
    // contacts know when to rebuild.
    static unsigned long long contentGeneration() { return contentGeneration_; }
    // The entities whose names or fields changed after `generation` (a count above), the
    // children that joined or left a parent with their own children, and the contacts whose
    // sources joined or left them, in the order of their changes (maybe more than once).
    // nullopt when they are not all known any more: too many changes since, or a change whose
    // entities were not told (every contact then counts as changed).
    static std::optional<std::vector<std::weak_ptr<OVEntity>>>
    changedSince(unsigned long long generation);

    void addObserver(OVEntityObserver* observer) { observers_.add(observer); }
    void removeObserver(OVEntityObserver* observer) { observers_.remove(observer); }
    // Engine side.
    template <class F> void notifyObservers(F&& f) const { observers_.forEach(std::forward<F>(f)); }

    std::string description() const override { return displayName_; }

private:
    friend class OVSearchSession;
    friend class OVContactManager;
    // The child's sort keys or presence changed: the parents' shown lists are out of date for
    // it alone, and are mended on the next look (see childChanged).
    void invalidateParents() const;
    // The shown list is to be made again from every child (the children or the order changed).
    void forgetShown() const;
    // The shown list is right but for this child: unless too many changed, the next look
    // takes the changed children out and merges back those still shown at their places.
    void childChanged(const OVEntity* child) const;
    void makeShown() const;
    void mendShown() const;
    void keepPlacesForMending() const;
    // In shownPlaces_: the child has no row.
    static constexpr int kHiddenChild = std::numeric_limits<int>::min();
    // Counts a change of the entity's names or fields and remembers the entity, for
    // changedSince.
    void contentChanged();
    // Counts the child's joining or leaving this entity and remembers what it changes.
    void membershipChanged(OVEntity& child);
    void rememberMembership(OVEntity& child);
    // Counts a change whose entities are not told: changedSince knows nothing before it.
    static void contentChangedEverywhere();
    void rememberChange();

    long long uniqueId_;
    Type type_;
    std::string displayName_;
    std::vector<std::shared_ptr<OVEntity>> entities_;
    bool hideOffline_ = false;
    std::vector<OVSortDescriptor> sortDescriptors_;
    mutable std::vector<std::shared_ptr<OVEntity>> shown_;
    // The shown children's sort keys, in shown order; a child's place among entities_ orders
    // equal keys (so sorting is stable). Plain data, so that the rows after a change move as
    // blocks of memory: a child's name as sorted (lowered when the order ignores case) is kept
    // by its place, in sortNames_.
    struct ShownKey {
        int presence = 0;
        std::size_t index = 0;
    };
    mutable std::vector<ShownKey> shownKeys_;
    mutable std::vector<std::string> sortNames_;
    // The children from `first` on have just joined, with their shown list made ahead under
    // `order` and `hideOffline` (their keys by their places from `first`, their names as
    // sorted alike, their rows), while presence changes were counted past `presenceSince`.
    // The children before them keep their rows, which the new ones are merged among; when the
    // list was not right for them, or the order or the hiding changed since, the next look
    // sorts every child again.
    void joinShown(std::size_t first, const std::vector<OVSortDescriptor>& order, bool hideOffline,
                   std::vector<ShownKey> keys, std::vector<std::string> names,
                   std::vector<std::shared_ptr<OVEntity>> rows, unsigned long long presenceSince);
    mutable bool shownValid_ = false;
    mutable unsigned long long shownChanges_ = 0;
    // shown_ and shownKeys_ are right but for the children in changed_.
    mutable bool shownMendable_ = false;
    mutable std::vector<const OVEntity*> changed_;
    // For mending, by each child's place among entities_, made from shownKeys_ at the first
    // mend after shown_ was made: the presence its row holds in shownKeys_ (kHiddenChild: no
    // row), which with its name in sortNames_ is the row's key, so that a changed child's row
    // is found by a binary search; and the row it had when last placed, tried first (rows move
    // when others before them come or go). And the children's places by address
    // (open-addressed), made at the first mend after the children changed.
    struct ShownPlace {
        int presence = kHiddenChild;
        std::uint32_t row = 0;
    };
    mutable std::vector<ShownPlace> shownPlaces_;
    mutable bool shownPlacesValid_ = false;
    mutable std::vector<std::pair<const OVEntity*, std::size_t>> childPlaces_;
    mutable bool childPlacesValid_ = false;
    // A list that is not its children's parent (a search's result) hears of their presence
    // changes from the log below: the count of changes its shown list has taken in.
    bool followsPresence_ = false;
    mutable unsigned long long shownPresence_ = 0;
    // Takes in the presence changes logged since the shown list was right, as childChanged.
    void takeInPresenceChanges() const;
    // The last presence changes, each with the count after it; every change after
    // presenceKnownAfter_ is there. An entry's entity is compared, never read (it may be gone).
    struct PresenceChange {
        unsigned long long generation;
        const OVEntity* entity;
    };
    static inline unsigned long long presenceGeneration_ = 0;
    static inline std::vector<PresenceChange> presenceChanges_;
    // The contacts (not groups) alive: the log's bound.
    static inline std::size_t contactsAlive_ = 0;
    static inline unsigned long long presenceKnownAfter_ = 0;
    std::map<OVField::PrimaryType, std::string> primary_;
    static inline unsigned long long contentGeneration_ = 0;
    // The last changes' entities, each with the count after its change; changedSince knows
    // every change after changesKnownAfter_. Kept short: a weak reference keeps an entity's
    // memory (not the entity) until it is let go of.
    struct Change {
        unsigned long long generation;
        std::weak_ptr<OVEntity> entity;
    };
    static inline std::vector<Change> changes_;
    static inline unsigned long long changesKnownAfter_ = 0;
    std::vector<std::weak_ptr<OVEntity>> parents_;
    std::vector<std::shared_ptr<OVField>> fields_;
    // Whether the first field named favourite holds true: set again whenever fields_ changes,
    // so that a walk over every contact for the favourites reads no field.
    bool favourite_ = false;
    void fieldsChanged();
    std::shared_ptr<OVPresenceData> presence_;
    DelegateList<OVEntityObserver> observers_;
    bool readOnly_ = false;
    OVProviderProtocol provider_ = OVProviderProtocol::protocolLocal;
    std::string groupToAdd_;
    bool editing_ = false;
    std::string providerId_;
    std::weak_ptr<OVContactManager> manager_;
};

class OVContactManager;

// A search over the contacts: after start, result() is an entity whose entities are the
// matching contacts (it is not their parent). Criteria map field names (displayName among
// them) to LIKE patterns: text matched from the field's start without regard to ASCII case,
// "%" standing for any rest; a pattern that starts with "%" ("%555%") finds its text anywhere
// in the value, numbers compared without their separators (" -()./"); no criteria match every
// contact.
//
// A search may narrow an earlier one (narrowFrom): when every criterion of it can only match
// contacts the earlier one's criterion of the same field matched (its text begins with the
// earlier text, or holds it), with the same settings, and no contact was added, removed or
// changed since the earlier one started, start() looks only at the earlier one's rows, kept
// in their order, and its result takes the earlier result's shown order (filtered) instead of
// sorting its children again. Otherwise it searches every contact, as without it.
class OVSearchSession : public OVObject {
public:
    OVSearchSession(std::weak_ptr<const OVContactManager> manager,
                    std::map<std::string, std::string> criteria);
    void setResolveMulticontacts(bool flag) { resolveMulticontacts_ = flag; }
    bool resolveMulticontacts() const { return resolveMulticontacts_; }
    void setEntityType(OVEntity::Type type) { entityType_ = type; }
    // Only the contacts the user marked as favourites.
    void setIsFavourite(bool flag) { isFavourite_ = flag; }
    bool isFavourite() const { return isFavourite_; }
    // The search before this one, for start() to narrow when it can; let go of by start().
    void narrowFrom(std::shared_ptr<const OVSearchSession> earlier) {
        earlier_ = std::move(earlier);
    }
    void start();
    void stop() {}
    std::shared_ptr<OVEntity> result() const { return result_; }
    // Whether the last start() narrowed the earlier search rather than searching afresh.
    bool narrowed() const { return narrowed_; }

private:
    // Whether the earlier search's rows hold every contact this one can match.
    bool canNarrow(const OVSearchSession& earlier, const OVContactManager& manager) const;
    std::vector<std::shared_ptr<OVEntity>> searchAfresh(const OVContactManager& manager) const;
    // The earlier search's rows that match, and the earlier result's shown order kept for
    // them when it still holds.
    std::vector<std::shared_ptr<OVEntity>> narrow(const OVSearchSession& earlier,
                                                  OVEntity& result) const;

    std::weak_ptr<const OVContactManager> manager_;
    std::map<std::string, std::string> criteria_;
    bool resolveMulticontacts_ = false;
    bool isFavourite_ = false;
    OVEntity::Type entityType_ = OVEntity::Type::typeLogicalContact;
    std::shared_ptr<OVEntity> result_;
    std::shared_ptr<const OVSearchSession> earlier_;
    bool narrowed_ = false;
    // The count of the contacts' changes when start() ran.
    unsigned long long generation_ = 0;
};

// Callbacks of the contact manager.
class OVContactManagerPro {
public:
    virtual ~OVContactManagerPro() = default;
    virtual void ContactsAdded(const std::vector<std::shared_ptr<OVEntity>>& /*contacts*/) {}
    virtual void ContactsRemoved(const std::vector<std::shared_ptr<OVEntity>>& /*contacts*/) {}
};

// The contact store: the root's children are the groups, a group's children its contacts.
class OVContactManager : public platform::Object,
                         public DelegatingService<OVContactManagerPro>,
                         public std::enable_shared_from_this<OVContactManager> {
public:
    explicit OVContactManager(std::shared_ptr<EngineContext> context = nullptr);
    ~OVContactManager() override;

    std::shared_ptr<OVEntity> getVeyraRoot() const { return root_; }
    // Every contact, each once, in the order of the groups.
    std::vector<std::shared_ptr<OVEntity>> allContacts() const;
    // The favourites among allContacts(), in its order.
    std::vector<std::shared_ptr<OVEntity>> favouriteContacts() const;
    // Contacts holding the address (a field the same as OVEntity::sameAddress has it), in the
    // order of allContacts; the lookup text and display name are not used here. Found through
    // an index of every field's value by its address key, mended for the contacts changed
    // since it was right (or made again when they are many or unknown), so that a report does
    // not walk every contact.
    std::vector<std::shared_ptr<OVEntity>>
    lookup(std::string_view lookupText, std::string_view address, std::string_view display) const;

    // A search over every contact (made by shared owners of the manager only).
    std::shared_ptr<OVSearchSession> getContacts() const;
    // A search whose result's entities are the groups, in the root's order.
    std::shared_ptr<OVSearchSession> getGroups() const;
    // A new group without contacts, kept in the store so that it is there after a restart;
    // the writable group of that name when there is one. nullptr when the store cannot keep
    // it (nothing changes then).
    std::shared_ptr<OVEntity> createGroup(const std::string& name);
    // Renames a writable group, in the store too (the contacts in it with it). Answers why it
    // could not be, or nullopt.
    std::optional<std::string> renameGroup(const std::shared_ptr<OVEntity>& group,
                                           const std::string& name);
    // Moves stored contacts from the group they leave to the group they join (a contact
    // already in the target only leaves the source). Answers why it could not be, or nullopt.
    std::optional<std::string> moveContacts(const std::vector<std::shared_ptr<OVEntity>>& contacts,
                                            const std::shared_ptr<OVEntity>& sourceParent,
                                            const std::shared_ptr<OVEntity>& destParent);
    std::shared_ptr<OVSearchSession> createSearch(std::map<std::string, std::string> criteria,
                                                  const std::vector<std::string>& tags) const;
    // The contacts whose field (or display name) starts with `prefix`, without regard to
    // ASCII case, through a sorted index of the name fields (contacts with equal values in the
    // order of their unique ids). After changes the index is mended for the contacts that
    // changed (added, removed, renamed, moved), or made again when they are many or unknown.
    std::vector<std::shared_ptr<OVEntity>> contactsWithPrefix(std::string_view field,
                                                              std::string_view prefix) const;
    // The same from an index made afresh from every contact, as a check of the kept one.
    std::vector<std::shared_ptr<OVEntity>> contactsWithPrefixAfresh(std::string_view field,
                                                                    std::string_view prefix) const;
    // How many times the kept index was made whole (mending it is not counted).
    unsigned long searchIndexBuilds() const { return searchIndexBuilds_; }
    // An entry of that index: "<field>\0<lower-cased value>" with its contact.
    struct SearchEntry {
        std::string key;
        std::shared_ptr<OVEntity> contact;
    };
    // An entry of the address index: the hash of a field's address key with its contact, held
    // weakly (the index keeps no contact that has gone), and its address to tell it by.
    struct AddressEntry {
        std::uint64_t hash = 0;
        const OVEntity* entity = nullptr;
        std::weak_ptr<OVEntity> contact;
    };
    // A new contact in no group, not stored, with one field a key (displayName names it;
    // "groupToAdd" names the group it joins when saved).
    std::shared_ptr<OVEntity>
    createLogicalEntityWithFields(const std::vector<std::pair<std::string, std::string>>& fields);

    // Engine side: the session's contacts (those in no group go into the group of that
    // name), and an empty store after it.
    void loadContacts(const std::vector<ContactConfig>& contacts,
                      const std::string& ungroupedGroupName);
    void clear();

    // Engine side: the session of `owner`. With a store file (the engine's database) the
    // contacts are the owner's stored list, seeded from `provisioned` the first time; without
    // one, `provisioned` alone, kept in memory. When the file cannot be used the list shows
    // `provisioned` too, but nothing can be added to it until the store opens: an import
    // tries the store again and fails with its reason rather than keep contacts that would be
    // gone after a restart. Provisioned contacts bring the presence the network reports for
    // their addresses.
    void loadSession(const std::string& owner, const std::vector<ContactConfig>& provisioned,
                     const std::string& ungroupedGroupName,
                     const std::optional<std::filesystem::path>& storeFile);
    // Engine side, before loadSession: the groups the server keeps for everyone (a company's
    // shared lists). The user sees their contacts but may not rename, delete or add to them.
    void setSharedGroups(std::vector<std::string> names) { sharedGroups_ = std::move(names); }
    // Whether a session's contacts are loaded (from loadSession until clear).
    bool hasSession() const { return session_.has_value(); }
    // Why the session's store could not be opened at sign-in (nullopt when it was, or when
    // the session keeps its contacts in memory only).
    const std::optional<std::string>& storeProblem() const { return storeProblem_; }
    // Adds contacts to the store and the list, all or nothing, after removing the present
    // ones when `eraseExisting`. A record equal to a contact already there (name and fields)
    // is skipped. The subscription: forced on or off, or (nullopt) on for contacts with an
    // address. Answers the number added, or why nothing was (the store cannot be opened or
    // written: then nothing is added, removed or lost).
    std::variant<int, std::string> importRecords(const std::vector<ContactRecord>& records,
                                                 bool eraseExisting,
                                                 std::optional<bool> presenceSubscription);
    // The same import done a slice at a time, so that no pass of the main loop is held long:
    // importStep works on (duplicates found, the new contacts staged in the store where no
    // reading sees them, and made in memory) for a slice, and finishImport publishes them in
    // one short transaction and shows them, all or nothing (the store then moves the rows a
    // slice a pass, after the answer: see tidyStore). abandonImport (or an import let
    // go of unfinished) leaves the store and the list as they were. beginImport answers why
    // the import cannot begin (no user signed in, a store that cannot be opened).
    class ImportBatch;
    std::variant<std::shared_ptr<ImportBatch>, std::string>
    beginImport(std::vector<ContactRecord> records, bool eraseExisting,
                std::optional<bool> presenceSubscription);
    // True once finishImport can run (or the import failed: finishImport then says why).
    bool importStep(ImportBatch& batch, WorkSlice& slice);
    std::variant<int, std::string> finishImport(ImportBatch& batch);
    void abandonImport(ImportBatch& batch);
    // Every contact as a record, in the order of allContacts.
    std::vector<ContactRecord> contactRecords() const;
    // The store's chores after an import (its published rows moved, its discarded or
    // left-over staged rows deleted) go a slice a pass of the main loop at this pace, from the
    // store's opening and each import's end until none is left. One pace for the process, so
    // that a test sets it before the store opens.
    static void setTidyPace(WorkPace pace);
    // Whether the store has such chores left.
    bool storeUntidy() const;
    // The store's rows still staged (for tests and benches).
    long long stagedStoreRows() const;

    // A new blank contact, in no group and not stored until its saveCommand.
    std::shared_ptr<OVEntity> createLogicalEntity();
    // A new empty physical contact of the provider, in no contact. Added to a contact that is
    // not stored yet, it becomes the source the contact is stored from at its saveCommand
    // (what the contact held of its own, besides what belongs to it as a whole, is left).
    std::shared_ptr<OVEntity> createPhysicalEntity(const std::string& providerId);
    // The provider of what the contact store keeps: the personal address book's account's
    // for a stored contact or source, "" for anything else.
    std::string storedProvider(const OVEntity& entity) const;
    // Writes the contact to the store (a new one is added, in its groupToAdd or the
    // ungrouped group). Answers why it could not be, or nullopt.
    std::optional<std::string> saveEntity(OVEntity& contact);
    // Merges two or more distinct contacts into the first: its sources (physical contacts)
    // are then every source of them all, its groups theirs together. nullptr when fewer than
    // two distinct contacts are given or the store cannot be written; nothing changes then.
    std::shared_ptr<OVEntity> mergeContacts(const std::vector<std::shared_ptr<OVEntity>>& contacts);
    // A merged contact becomes again one contact for each of its sources.
    void splitContact(const std::shared_ptr<OVEntity>& contact);
    // Deletes contacts (each with every source) and groups (with every contact in them).
    // Answers why the store refused (nothing is deleted then), or nullopt.
    std::optional<std::string>
    deleteContacts(const std::vector<std::shared_ptr<OVEntity>>& entities);
    // Puts a stored contact into exactly the groups of these names and keeps that in the
    // store: a shared group it is in keeps it when named (and takes nobody new); any other
    // name is the user's own group, made when there is none. Answers why it could not be
    // stored, or nullopt.
    std::optional<std::string> setContactGroups(const std::shared_ptr<OVEntity>& contact,
                                                const std::vector<std::string>& groups);

    // The addresses the user blocked, for the privacy service: per protocol, kept in the
    // store. Every contact holding one of them gets its block state field.
    void setAddressesBlocked(const std::vector<std::string>& addresses, OVAccountProtocol protocol,
                             bool blocked);
    bool isAddressBlocked(std::string_view address) const;
    // Every blocked address (for any protocol), once, sorted.
    std::vector<std::string> blockedAddresses() const;
    // Whether the contact's presence is watched (imported without subscription it is not).
    bool presenceSubscription(const OVEntity& contact) const;

private:
    struct ContactMeta {
        long long storeId = 0;
        bool presenceSubscription = true;
        // The groups as stored; a contact in none shows in the ungrouped group.
        std::vector<std::string> groups;
    };
    // Makes `head` the merged contact of itself and `members` (all shown contacts of the
    // list): one source each, their fields together, their groups together.
    void applyMerge(const std::shared_ptr<OVEntity>& head,
                    const std::vector<std::shared_ptr<OVEntity>>& members);
    // A merged contact's fields again from its sources (after a source was changed).
    void refreshMergedFields(OVEntity& contact);
    // The source entities of a contact: its physical contacts, or itself when it has none.
    static std::vector<std::shared_ptr<OVEntity>> sourcesOf(const std::shared_ptr<OVEntity>& e);
    ContactRecord recordOf(const OVEntity& source, const OVEntity* logical) const;
    void updateBlockStates();
    // What blocked numbers are compared by: the calling account's country code and domain.
    struct DialPlanFacts {
        std::string country;
        std::string domain;
    };
    DialPlanFacts dialPlanFacts() const;
    // The blocked addresses that are phone numbers, as the parties they dial
    // (DialPlanService::dialledParty).
    std::unordered_set<std::string> blockedNumbers(const DialPlanFacts& plan) const;
    // What a contact's block state is found from, gathered once for many contacts.
    struct BlockFacts {
        std::unordered_set<std::string> addresses;
        DialPlanFacts plan;
        std::unordered_set<std::string> numbers;
    };
    BlockFacts blockFacts() const;
    void updateBlockState(OVEntity& contact, const BlockFacts& facts);
    // Counts the changes of the blocked addresses (an import made meanwhile looks again).
    unsigned long blockedChanges_ = 0;
    void detach(const std::shared_ptr<OVEntity>& contact);
    struct Session {
        std::string owner;
        std::string ungroupedGroupName;
        std::map<std::string, std::pair<OVPresenceStatus, std::string>> provisionedPresence;
        std::vector<ContactConfig> provisioned;
        // provisionedPresence by address without scheme, lower-cased: the first (smallest) of
        // the values that read as that address, with its presence.
        std::unordered_map<std::string,
                           std::pair<std::string, std::pair<OVPresenceStatus, std::string>>>
            presenceByAddress;
    };
    // A group as the store and the contacts' group lists name it: one of the user's own by
    // its name, one of the groups the network shares (read only) by its name after a mark
    // that no name the user or a file gives can begin with. So a group of the user's may
    // carry a shared group's name and stay the user's.
    static std::string groupKey(const OVEntity& group);
    static std::string sharedGroupKey(std::string_view name);
    // A group name given by the user or a file, without anything that would read as the mark.
    static std::string ownGroupName(std::string name);
    // setContactGroups by the groups' keys.
    std::optional<std::string> setContactGroupKeys(const std::shared_ptr<OVEntity>& contact,
                                                   const std::vector<std::string>& keys);
    // The group of that key, made (empty) when there is none.
    std::shared_ptr<OVEntity> groupNamed(const std::string& key);
    std::vector<std::string> sharedGroups_;
    // Lists the groups in the store (it keeps those without contacts); logs a failure.
    void keepGroups(const std::vector<std::string>& names);
    // Opens the session's store and seeds the owner's list when it has none; nullopt on
    // success, else the reason (the store is then closed).
    std::optional<std::string> openStore();
    // Shows the owner's stored list in place of what the list holds.
    void showStoredList();
    std::vector<std::shared_ptr<OVEntity>> addContacts(const std::vector<ContactConfig>& contacts,
                                                       const std::string& ungroupedGroupName);
    // A contact of the config, in no group yet.
    std::shared_ptr<OVEntity> makeContact(const ContactConfig& config);
    // The listed contact as a record (its fields without the contact's state, its groups).
    ContactRecord recordOfListed(const OVEntity& contact) const;
    ContactConfig configFor(const ContactRecord& record, bool presenceSubscription) const;
    std::shared_ptr<EngineContext> context_;
    std::shared_ptr<OVEntity> root_;
    long long nextUniqueId_ = 1;
    std::optional<Session> session_;
    std::unique_ptr<ContactStore> store_;
    // The session's store file while one is meant to keep the list, open or not.
    std::optional<std::filesystem::path> storeFile_;
    std::optional<std::string> storeProblem_;
    std::unordered_map<const OVEntity*, ContactMeta> meta_;
    // Blocked addresses (without scheme, lower-cased) by protocol.
    std::set<std::pair<int, std::string>> blocked_;
    // The prefix index: its entries in slots that stay where they were made (an empty slot has
    // no contact and is free for a new entry), and the slots in the order of their keys, so that
    // mending moves slot numbers, not entries.
    struct SearchIndex {
        std::vector<SearchEntry> entries;
        std::vector<std::uint32_t> order;
        std::vector<std::uint32_t> freeSlots;
    };
    SearchIndex buildSearchIndex() const;
    // Mends the index for the contacts changed since it was right; false when it is to be made
    // whole instead (the changes unknown, or too many).
    bool mendSearchIndex() const;
    // Whether the contact is one of allContacts: a child of a child of the root.
    bool isListedContact(const OVEntity& contact) const;
    mutable SearchIndex searchIndex_;
    mutable unsigned long long searchIndexGeneration_ = ~0ull;
    mutable const OVEntity* searchIndexRoot_ = nullptr;
    mutable unsigned long searchIndexBuilds_ = 0;
    // Makes allContacts_ again when a change since it was made may have changed it.
    void refreshAllContacts() const;
    // allContacts as it was at a count of the contacts' changes, under that root.
    mutable std::vector<OVEntity*> allContacts_;
    // Posts the store's next chores slice unless one is posted.
    void tidyStore();
    // Moves the import's shown lists made ahead (ImportBatch::shownAhead_) on within the
    // slice; true once they are all made. `sliceBegun` is the slice's count when the pass's
    // import step began: a sort runs only in a step of its own.
    bool makeShownAhead(ImportBatch& batch, WorkSlice& slice, std::size_t sliceBegun) const;
    bool tidyPosted_ = false;
    mutable unsigned long long allContactsGeneration_ = ~0ull;
    mutable const OVEntity* allContactsRoot_ = nullptr;
    // The address index: for each listed contact, the hash of each of its fields' address keys
    // (without scheme, lower-cased; an empty key is no address), sorted by hash. A hash finds
    // the contacts that may hold the address; each is asked whether it does.
    // Brings the index up to the contacts' changes.
    void refreshAddressIndex() const;
    // Mends the index for the contacts changed since it was right; false when it is to be made
    // whole instead (the changes unknown, or too many).
    bool mendAddressIndex() const;
    // Whether the index is right for the contacts now, mended if need be; false when only
    // making it whole would bring it up to date.
    bool addressIndexCurrent() const;
    mutable std::vector<AddressEntry> addressIndex_;
    mutable unsigned long long addressIndexGeneration_ = ~0ull;
    mutable const OVEntity* addressIndexRoot_ = nullptr;
};

// The state of an import done in slices (OVContactManager::beginImport).
class OVContactManager::ImportBatch {
public:
    // How far the import is, from 0 to 1.
    double fraction() const;
    // The records given, as they were read.
    const std::vector<ContactRecord>& records() const { return records_; }
    // What it holds is let go of by slices of the main loop.
    ~ImportBatch();

private:
    friend class OVContactManager;
    void release();
    const OVContactManager* manager_ = nullptr;
    const ContactStore* store_ = nullptr;
    std::string owner_;
    std::vector<ContactRecord> records_;
    bool erase_ = false;
    std::optional<bool> subscription_;
    // The contacts there before, whose records an imported one must not repeat.
    std::vector<std::shared_ptr<OVEntity>> existing_;
    std::size_t nextExisting_ = 0;
    std::unordered_set<std::string> known_;
    std::size_t nextRecord_ = 0;
    // The contacts made, in the order of their records, ready to be shown at once: what the
    // manager keeps of each, the groups (by key, in the order first named) they join (each
    // contact names a group that was there when it was made as its parent already), their
    // block states as of blockedChanges_.
    std::vector<std::shared_ptr<OVEntity>> made_;
    std::unordered_map<const OVEntity*, ContactMeta> meta_;
    std::vector<std::pair<std::string, std::vector<std::shared_ptr<OVEntity>>>> joining_;
    std::unordered_map<std::string, std::size_t> joiningAt_;
    std::optional<BlockFacts> blockFacts_;
    unsigned long blockedChanges_ = 0;
    // The address index's entries of the contacts made, sorted once they are all made (a
    // step of its own), so that publishing them merges them into the index rather than the
    // next look-up making it again from every contact.
    std::vector<AddressEntry> addressEntries_;
    bool addressEntriesSorted_ = false;
    // For each group the contacts join whose list is sorted or hides offline contacts, the
    // contacts' shown list as the group orders them, made a slice at a time once they are all
    // made (their keys and names, sorted in a step of their own, then their rows), so that
    // publishing them hands the group its list rather than its next look sorting them all.
    struct ShownAhead {
        std::size_t joining = 0; // its place in joining_
        std::vector<OVSortDescriptor> order;
        bool hideOffline = false;
        unsigned long long presenceSince = 0;
        std::vector<OVEntity::ShownKey> keys;
        std::vector<std::string> names;
        std::vector<std::shared_ptr<OVEntity>> rows;
        std::size_t next = 0; // the next contact keyed, then the next row taken
        bool sorted = false;
    };
    std::vector<ShownAhead> shownAhead_;
    std::size_t nextShownAhead_ = 0;
    bool shownAheadBegun_ = false;
    // The store's staging list of the import, once it has one.
    std::string staging_;
    bool ended_ = false;
    std::optional<std::string> error_;
};
