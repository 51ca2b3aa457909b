#pragma once

#include "engine/SettingBlock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

// The running phone's preference settings; nullptr without a phone.
std::shared_ptr<SettingBlock> preferenceSettings();

// The setting that holds the address of web tab `number` (1 to 4) for the signed-in user: the
// user's own ("webBrowser/urlN" of the phone's user settings, as the hosted service sets it
// for its user) while it holds one, else the shared "preferences/webBrowser/urlN". A change of
// the tab's address is written to the setting it reads from. nullptr without a phone.
std::shared_ptr<SettingBlock> webTabAddressSetting(int number);

// A block of the phone's preference tree named by its slash-separated path
// ("preferences/privacy"): found without making anything, or made where missing. The root is
// the running phone's preference settings unless one is given. A pane that edits a whole group
// keeps the group's block; one setting is read and written through SettingPath below.
//
//   const auto privacy = SettingBranch("preferences/privacy").make(phone->getPreferenceSettings());
class SettingBranch {
public:
    explicit SettingBranch(std::string path) : path_(std::move(path)) {}

    // The preference group `group` ("preferences/<group>"), or its setting `key`.
    static SettingBranch preferences(std::string_view group) {
        return SettingBranch("preferences/" + std::string(group));
    }
    static SettingBranch preferences(std::string_view group, std::string_view key) {
        return SettingBranch("preferences/" + std::string(group) + "/" + std::string(key));
    }

    const std::string& path() const { return path_; }

    // The block at the path when every block on the way exists, else nullptr.
    std::shared_ptr<SettingBlock> find(const std::shared_ptr<SettingBlock>& root) const {
        auto block = root;
        forEachPart([&](std::string_view part) {
            block = block ? block->existingSub(part) : nullptr;
        });
        return block;
    }
    std::shared_ptr<SettingBlock> find() const { return find(preferenceSettings()); }

    // The block at the path, made where missing; nullptr only without a root.
    std::shared_ptr<SettingBlock> make(const std::shared_ptr<SettingBlock>& root) const {
        auto block = root;
        forEachPart([&](std::string_view part) {
            if (block)
                block = block->sub(part);
        });
        return block;
    }
    std::shared_ptr<SettingBlock> make() const { return make(preferenceSettings()); }

private:
    template <class F> void forEachPart(F&& visit) const {
        std::string_view rest = path_;
        while (!rest.empty()) {
            const auto slash = rest.find('/');
            visit(rest.substr(0, slash));
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        }
    }

    std::string path_;
};

// One setting of the phone's preference tree named by its slash-separated path
// ("preferences/application/dialpadExpanded"), read and written as a bool, a whole number or
// a string: reading walks the blocks that exist and makes none; writing makes the path.
//
//   const SettingPath<bool> dialpadExpanded{"preferences/application/dialpadExpanded"};
//   if (dialpadExpanded.read()) ...;
//   dialpadExpanded.write(true, /*commit=*/true);
//   if (SettingPath<bool>::preference("LDAP", "enableLdap").read()) ...;
template <class T> class SettingPath : public SettingBranch {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> ||
                      std::is_same_v<T, std::string>,
                  "a setting is a bool, a std::int64_t or a std::string");

public:
    explicit SettingPath(std::string path) : SettingBranch(std::move(path)) {}

    // The setting `key` of the preference group `group` ("preferences/<group>/<key>").
    static SettingPath preference(std::string_view group, std::string_view key) {
        return SettingPath("preferences/" + std::string(group) + "/" + std::string(key));
    }

    // The setting's value (its pending one when written without commit); `fallback` when it
    // does not exist or there is no root.
    T read(const std::shared_ptr<SettingBlock>& root, T fallback = T()) const {
        const auto block = find(root);
        if (!block)
            return fallback;
        if constexpr (std::is_same_v<T, bool>)
            return block->boolSetting();
        else if constexpr (std::is_same_v<T, std::int64_t>)
            return block->longSetting();
        else
            return block->stringSetting();
    }
    T read() const { return read(preferenceSettings()); }

    // Writes the value, pending until a commit of a branch that holds it unless `commit`.
    // False without a root.
    bool write(const std::shared_ptr<SettingBlock>& root, const T& value,
               bool commit = false) const {
        const auto block = make(root);
        if (!block)
            return false;
        if constexpr (std::is_same_v<T, bool>)
            block->setBoolSetting(value, commit);
        else if constexpr (std::is_same_v<T, std::int64_t>)
            block->setLongSetting(value, commit);
        else
            block->setStringSetting(value, commit);
        return true;
    }
    bool write(const T& value, bool commit = false) const {
        return write(preferenceSettings(), value, commit);
    }
};

// The settings read or written in more than one place.
namespace setting_paths {
inline const SettingPath<bool> dialpadExpanded{"preferences/application/dialpadExpanded"};
inline const SettingPath<std::int64_t> defaultCallAction{
    "preferences/application/defaultCallAction"};
} // namespace setting_paths
