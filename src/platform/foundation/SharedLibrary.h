#pragma once

#include <dlfcn.h>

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

} // namespace platform
