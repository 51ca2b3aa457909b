/*
 * Handles contact groups for the manager: listing them through a search session, creating and
 * renaming them, and moving contacts between them. When both store_ and session_ are present,
 * group names are written to the store under the session owner before the in-memory tree under
 * root_ changes. Per-contact group lists live in meta_ and are kept in step with those names.
 */
#include "engine/ContactStore.h"
#include "engine/OVContactManager.h"
#include "platform/foundation/Log.h"

#include <algorithm>

std::shared_ptr<OVSearchSession> OVContactManager::getGroups() const {
    // The session is built with empty arguments, then limited to group entities by its entity
    // type.
    auto session = createSearch({}, {});
    session->setEntityType(OVEntity::typeGroup);
    return session;
}

void OVContactManager::keepGroups(const std::vector<std::string>& names) {
    // Missing store, missing session or an empty list all return quietly; a store failure is only
    // logged, so callers never see it.
    if (!store_ || !session_ || names.empty()) {
        return;
    }
    if (auto error = store_->addGroups(session_->owner, names)) {
        platform::Logf("Contacts: the groups cannot be kept: %@", *error);
    }
}

std::shared_ptr<OVEntity> OVContactManager::createGroup(const std::string& given) {
    const std::string name = ownGroupName(given);
    if (name.empty()) {
        return nullptr;
    }
    // A writable group with the same name is returned rather than duplicated; a read-only group of
    // that name does not match, so a new one is made beside it.
    for (const auto& group : root_->entitiesAll()) {
        if (group->displayName() == name && !group->isReadOnly()) {
            return group;
        }
    }
    // A store file with no open store means the group cannot be kept, so none is created; with no
    // store file at all, the group exists only in memory.
    if (storeFile_ && !store_) {
        return nullptr;
    }
    if (store_ && session_) {
        if (auto error = store_->addGroups(session_->owner, {name})) {
            platform::Logf("Contacts: the group %@ cannot be kept: %@", name, *error);
            return nullptr;
        }
    }
    // Each group made here takes the current nextUniqueId_ and advances it, so ids are not reused.
    auto group = std::make_shared<OVEntity>(nextUniqueId_++, OVEntity::Type::typeGroup, name);
    group->manager_ = weak_from_this();
    root_->addEntity(group);
    return group;
}

std::optional<std::string> OVContactManager::renameGroup(const std::shared_ptr<OVEntity>& group,
                                                         const std::string& given) {
    const std::string name = ownGroupName(given);
    if (!group || group->type() != OVEntity::typeGroup || group->isReadOnly() || name.empty()) {
        return std::string("the group cannot be renamed");
    }
    const std::string from = group->displayName();
    // Renaming to the same name succeeds without touching the store.
    if (from == name) {
        return std::nullopt;
    }
    if (storeFile_ && !store_) {
        return std::string("the contact store is not open");
    }
    if (store_ && session_) {
        // The store is renamed first, so memory changes only after the stored rename succeeds.
        if (auto error = store_->renameGroup(session_->owner, from, name)) {
            return error;
        }
    }
    // Every contact's group list swaps the old name for the new one.
    for (auto& [entity, meta] : meta_) {
        std::replace(meta.groups.begin(), meta.groups.end(), from, name);
    }
    if (session_ && session_->ungroupedGroupName == from) {
        // The contacts in no group showed here; they are in this group now.
        for (const auto& contact : group->entitiesAll()) {
            if (auto meta = meta_.find(contact.get());
                meta != meta_.end() && meta->second.groups.empty()) {
                meta->second.groups = {name};
                saveEntity(*contact);
            }
        }
    }
    group->setDisplayName(name);
    root_->notifyObservers([](OVEntityObserver& o) { o.ovetOnEntityCollectionChanged(); });
    return std::nullopt;
}

std::optional<std::string>
OVContactManager::moveContacts(const std::vector<std::shared_ptr<OVEntity>>& contacts,
                               const std::shared_ptr<OVEntity>& sourceParent,
                               const std::shared_ptr<OVEntity>& destParent) {
    if (!destParent || destParent->type() != OVEntity::typeGroup || destParent->isReadOnly()) {
        return std::string("the contacts cannot go into that group");
    }
    // Both groups stay after a restart, even when the source is left empty.
    std::vector<std::string> kept{groupKey(*destParent)};
    // The root is never kept as a group name.
    if (sourceParent && sourceParent->type() == OVEntity::typeGroup &&
        sourceParent != getVeyraRoot()) {
        kept.push_back(groupKey(*sourceParent));
    }
    keepGroups(kept);
    for (const auto& contact : contacts) {
        if (!contact || contact->type() != OVEntity::typeLogicalContact) {
            continue;
        }
        // The groups it stays in, a shared one too.
        std::vector<std::string> groups;
        // For a contact in A, B and the source, moved to D, groups becomes the keys of A, B, then
        // D.
        for (const auto& parent : contact->parentEntities()) {
            if (parent->type() == OVEntity::typeGroup && parent != sourceParent &&
                parent != root_ && parent != destParent) {
                groups.push_back(groupKey(*parent));
            }
        }
        groups.push_back(groupKey(*destParent));
        // The first failure stops the loop; contacts handled before it stay moved.
        if (auto error = setContactGroupKeys(contact, groups)) {
            return error;
        }
    }
    return std::nullopt;
}
