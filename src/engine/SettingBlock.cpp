/*
 * Implements the settings tree. Each block holds a committed value and an optional pending one. A
 * commit gathers the branch's changed pending leaves, writes them through the store and observers
 * held by the root, and only then applies them. A refused write leaves everything pending.
 * Children reach the root through weak parent pointers.
 */
#include "engine/SettingBlock.h"

#include "engine/SettingsTreeStore.h"
#include "platform/foundation/Log.h"

SettingBlock::SettingBlock(std::string name, std::weak_ptr<SettingBlock> parent)
    : name_(std::move(name)), parent_(std::move(parent)) {}

// The root's name is left out. A child of the root returns just its own name, so
// root→"preferences"→"application" gives "preferences/application", and the root returns its own
// name.
std::string SettingBlock::path() const {
    auto parent = parent_.lock();
    if (!parent || parent->parent_.expired()) {
        return name_;
    }
    return parent->path() + "/" + name_;
}

std::shared_ptr<SettingBlock> SettingBlock::sub(std::string_view name) {
    // The transparent comparator lets find take the string_view; a std::string is built only when
    // a child is inserted.
    auto it = children_.find(name);
    if (it == children_.end()) {
        it = children_
                 .emplace(std::string(name),
                          std::make_shared<SettingBlock>(std::string(name), weak_from_this()))
                 .first;
    }
    return it->second;
}

std::shared_ptr<SettingBlock> SettingBlock::existingSub(std::string_view name) const {
    auto it = children_.find(name);
    return it == children_.end() ? nullptr : it->second;
}

const platform::Value& SettingBlock::value() const {
    // A pending value shadows the committed one for every reader.
    return pending_ ? *pending_ : committed_;
}

bool SettingBlock::setValue(platform::Value value, bool commit, std::string* error) {
    pending_ = std::move(value);
    // With commit, this runs the block's full commit, which also takes in the pending writes of
    // any children.
    return commit ? this->commit(error) : true;
}

bool SettingBlock::hasPendingChanges() const {
    if (pending_) {
        return true;
    }
    for (const auto& [name, child] : children_) {
        if (child->hasPendingChanges()) {
            return true;
        }
    }
    return false;
}

SettingBlock* SettingBlock::root() {
    SettingBlock* block = this;
    // The climb stops at the first parent that cannot be locked, so a detached branch treats its
    // top block as the root.
    while (auto parent = block->parent_.lock())
        block = parent.get();
    return block;
}

void SettingBlock::collectPending(std::vector<std::pair<std::string, platform::Value>>& leaves) const {
    // A pending value equal to the committed one is not written, though applyPending still adopts
    // it. A commit made only of such values writes nothing and does not notify the commit
    // observer.
    if (pending_ && !(*pending_ == committed_))
        leaves.emplace_back(path(), *pending_);
    for (const auto& [name, child] : children_)
        child->collectPending(leaves);
}

void SettingBlock::applyPending() {
    if (pending_) {
        committed_ = std::move(*pending_);
        pending_.reset();
    }
    for (const auto& [name, child] : children_)
        child->applyPending();
}

bool SettingBlock::commit(std::string* error) {
    std::vector<std::pair<std::string, platform::Value>> leaves;
    collectPending(leaves);
    SettingBlock* top = root();
    // Without a store, or with nothing changed, the commit goes straight to applying.
    if (!leaves.empty() && top->store_) {
        if (auto why = top->store_->write(top->scope_, leaves)) {
            // The root's path is empty, so the scope names it in the log instead.
            platform::Logf("The settings %@ cannot be saved: %@", path().empty() ? top->scope_ : path(), *why);
            if (error)
                *error = *why;
            if (top->refusalObserver_) {
                // The observer is copied before the call so it stays valid even if it replaces the
                // root's observer while running.
                auto observer = top->refusalObserver_;
                observer(*this, *why);
            }
            return false;
        }
    }
    // This runs only after a successful write, so memory never holds values the store refused.
    applyPending();
    if (!leaves.empty() && top->commitObserver_) {
        auto observer = top->commitObserver_;
        observer();
    }
    return true;
}

void SettingBlock::rollback() {
    pending_.reset();
    for (const auto& [name, child] : children_) {
        child->rollback();
    }
}

void SettingBlock::attachStore(std::shared_ptr<SettingsTreeStore> store, std::string scope) {
    store_ = std::move(store);
    scope_ = std::move(scope);
    if (!store_)
        return;
    // Each stored path is walked from this block one '/' piece at a time, creating blocks as
    // needed. For example, "a/b" lands on sub("a")->sub("b"). An empty path stays on this block
    // and is skipped. Loaded values replace committed values but leave pending ones in place.
    for (auto& [path, value] : store_->load(scope_)) {
        std::shared_ptr<SettingBlock> block = shared_from_this();
        std::string_view rest = path;
        while (block && !rest.empty()) {
            const auto slash = rest.find('/');
            block = block->sub(rest.substr(0, slash));
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        }
        if (block && block.get() != this)
            block->committed_ = std::move(value);
    }
}
