#pragma once

#include <dlfcn.h>

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

// A shared library opened at run time, so that a feature's library is loaded when the feature
// is first used and not at start. It stays loaded for the life of the process (its functions
// may be held anywhere), so it is never closed.
class SharedLibrary {
public:
    explicit SharedLibrary(const char* name) : handle_(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}

    bool loaded() const { return handle_ != nullptr; }

    // Points `function` at the library's symbol `name`; false when there is none.
    template <typename Function>
    bool find(Function& function, const char* name) const {
        function = handle_ ? reinterpret_cast<Function>(::dlsym(handle_, name)) : nullptr;
        return function != nullptr;
    }

private:
    void* handle_;
};

namespace detail {

// The one table of each type, and whether it was filled.
template <typename Table>
struct LoadedTable {
    static inline Table table{};
    static inline bool loaded = false;
    static inline std::once_flag once;
};

struct NothingToSay {
    void operator()() const {}
};

} // namespace detail

// The table of a library's functions, found at the first call and kept for the life of the
// process. The first of `names` that opens is handed to `fill(const SharedLibrary&, Table&)`,
// which points the table's members at the functions and answers whether it found them all;
// when it did not, the next name is tried. Null, from the first call on, when no name gives a
// full table; `missing` is then called, once. There is one table per Table type, so each user
// keeps its own type.
template <typename Table, typename Fill, typename Missing = detail::NothingToSay>
const Table* loadOnce(std::initializer_list<const char*> names, Fill&& fill,
                      Missing&& missing = {}) {
    using Loaded = detail::LoadedTable<Table>;
    std::call_once(Loaded::once, [&] {
        for (const char* name : names) {
            const SharedLibrary shared(name);
            if (shared.loaded() && fill(shared, Loaded::table)) {
                Loaded::loaded = true;
                return;
            }
        }
        missing();
    });
    return Loaded::loaded ? &Loaded::table : nullptr;
}

// Where one of the program's own modules (a shared library built beside it) was found: its
// entry function, or what failed. A caller keeps one, static, a module.
struct ModuleEntrySlot {
    void* entry = nullptr;
    std::string failure;
    std::once_flag once;
};

// The entry function `symbol` of the module `fileName`, found at the first call and kept, with
// the module, for the life of the process (what the module made lives in it). The module is
// looked for beside the program, then in the build's module folder (for programs run from
// elsewhere), then wherever the loader looks. Null, from the first call on, when none opens or
// it has no entry: `why` (when given) then says why, the loader's
// message or "<what> cannot be loaded" / "<what> has no entry", and `failed` is called once
// with it.
void* moduleEntry(ModuleEntrySlot& slot, const char* fileName, const char* symbol,
                  std::string_view what, std::string* why,
                  const std::function<void(const std::string&)>& failed = {});

// Opens the module `fileName` on a thread of its own and keeps it open, so that the first
// moduleEntry for it finds it loaded (its libraries mapped, its symbols bound, its objects
// made) and only looks its entry up. For a feature the program is about to show, opened while
// the user waits on something else. A module that does not open there is left to
// moduleEntry, which tells why. The program waits for the thread when it ends.
void openModuleInBackground(const char* fileName);

} // namespace platform
