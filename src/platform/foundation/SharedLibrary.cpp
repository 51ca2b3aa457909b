#include "platform/foundation/SharedLibrary.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

// The module beside the program, else in the build's module folder (for programs run from
// elsewhere), else wherever the loader looks; null when none opens.
void* openModule(const char* fileName) {
    void* module = nullptr;
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        module = ::dlopen((self.parent_path() / fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
#ifdef LUMIQ_MODULE_DIR
    if (!module)
        module = ::dlopen((std::filesystem::path(LUMIQ_MODULE_DIR) / fileName).c_str(),
                          RTLD_NOW | RTLD_LOCAL);
#endif
    if (!module)
        module = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    return module;
}

// The threads opening modules, waited for when the program ends: a module's objects are still
// being made while the thread runs.
class OpeningThreads {
public:
    ~OpeningThreads() {
        std::lock_guard lock(mutex_);
        for (auto& thread : threads_)
            thread.join();
    }

    void open(const char* fileName) {
        std::lock_guard lock(mutex_);
        if (!started_.insert(fileName).second)
            return;
        // The handle is never closed: the module stays for the life of the process.
        threads_.emplace_back([name = std::string(fileName)] { openModule(name.c_str()); });
    }

private:
    std::mutex mutex_;
    std::set<std::string> started_;
    std::vector<std::thread> threads_;
};

} // namespace

void openModuleInBackground(const char* fileName) {
    static OpeningThreads threads;
    threads.open(fileName);
}

void* moduleEntry(ModuleEntrySlot& slot, const char* fileName, const char* symbol,
                  std::string_view what, std::string* why,
                  const std::function<void(const std::string&)>& failed) {
    std::call_once(slot.once, [&] {
        void* module = openModule(fileName);
        if (!module) {
            const char* message = ::dlerror();
            slot.failure = message ? message : std::string(what) + " cannot be loaded";
        } else if (slot.entry = ::dlsym(module, symbol); !slot.entry) {
            slot.failure = std::string(what) + " has no entry";
        }
        if (!slot.entry && failed)
            failed(slot.failure);
    });
    if (!slot.entry && why)
        *why = slot.failure;
    return slot.entry;
}

} // namespace platform
