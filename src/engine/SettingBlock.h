#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A node of the engine's settings tree. The phone service's getPreferenceSettings gives the
// root; sub(name) gives a child, made on first use and kept for the life of the tree. A leaf
// holds a committed value and, after a write without commit, a pending one that reads see
// until commit or rollback of a branch that holds it.
//
// A root may be kept on disk (attachStore): a commit then writes the branch's pending leaves
// in one transaction of the settings file before they become the committed values, so a
// commit that cannot be written changes nothing and says so.
class SettingsTreeStore;
class SettingBlock : public platform::Object, public std::enable_shared_from_this<SettingBlock> {
public:
    // Make blocks with std::make_shared: children find their parent through it.
    explicit SettingBlock(std::string name = {}, std::weak_ptr<SettingBlock> parent = {});

    const std::string& name() const { return name_; }
    // The slash-separated path from the root ("preferences/application/dialpadExpanded").
    std::string path() const;
    std::shared_ptr<SettingBlock> sub(std::string_view name);
    // The child of that name when it exists, without making it.
    std::shared_ptr<SettingBlock> existingSub(std::string_view name) const;

    const platform::Value& value() const;
    // The value last committed, whatever is pending.
    const platform::Value& committedValue() const { return committed_; }
    bool boolSetting() const { return value().boolValue(); }
    std::int64_t longSetting() const { return value().integerValue(); }
    // The whole number within [least, most]: a settings file edited by hand, provisioned or
    // damaged may hold any, and a number out of range reads as its nearest bound.
    std::int64_t longSetting(std::int64_t least, std::int64_t most) const {
        return std::clamp(longSetting(), least, most);
    }
    std::string stringSetting() const { return value().stringValue(); }

    // With commit, the leaf alone is committed at once (false when it could not be written,
    // with the reason in `error`).
    bool setValue(platform::Value value, bool commit, std::string* error = nullptr);
    bool setBoolSetting(bool value, bool commit = false) {
        return setValue(platform::Value(value), commit);
    }
    bool setLongSetting(std::int64_t value, bool commit = false) {
        return setValue(platform::Value(static_cast<long long>(value)), commit);
    }
    bool setStringSetting(std::string_view value, bool commit = false) {
        return setValue(platform::Value(value), commit);
    }

    bool hasPendingChanges() const;
    // Apply or drop the pending writes of this block and every block below it. A commit that
    // cannot be written to the settings file keeps them pending and answers false, with the
    // reason in `error`.
    bool commit(std::string* error = nullptr);
    void rollback();

    // Root only. Keeps the tree in `store` under `scope`: the values the scope holds are read
    // in as committed values (over the defaults already there), and every later commit writes
    // there. A null store stops the writing.
    void attachStore(std::shared_ptr<SettingsTreeStore> store, std::string scope);
    const std::shared_ptr<SettingsTreeStore>& store() const { return store_; }
    const std::string& scope() const { return scope_; }
    // Root only: told after every commit below the root that changed something.
    void setCommitObserver(std::function<void()> observer) {
        commitObserver_ = std::move(observer);
    }
    // Root only: told when a commit below the root cannot be saved, with the block whose
    // commit was refused (its writes stay pending) and the store's reason. A writer that does
    // not look at what its commit answered is still heard this way.
    using RefusalObserver = std::function<void(SettingBlock& block, const std::string& why)>;
    void setRefusalObserver(RefusalObserver observer) { refusalObserver_ = std::move(observer); }

    std::string description() const override { return path(); }

private:
    SettingBlock* root();
    void collectPending(std::vector<std::pair<std::string, platform::Value>>& leaves) const;
    void applyPending();

    std::string name_;
    std::shared_ptr<SettingsTreeStore> store_;
    std::string scope_;
    std::function<void()> commitObserver_;
    RefusalObserver refusalObserver_;
    std::weak_ptr<SettingBlock> parent_;
    platform::Value committed_;
    std::optional<platform::Value> pending_;
    std::map<std::string, std::shared_ptr<SettingBlock>, std::less<>> children_;
};
